// Recording sessions of the record button: the pieces of a session's end that are plain functions of
// their inputs. The session itself lives in the edit event hub (journal/Hub.h, Session.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quillory {

class TObj;

// The date part of a session's file names: "yyyy年mm月dd日hh時mm分ss秒".
std::string SessionFileStem(int64_t startSeconds);
// The duration shown in the panel's title for a count of 10 ms steps: "約 %d 秒" or "約 %d 分 %d 秒".
std::string SessionDurationText(int32_t count);
// The output size of a movie: a height above 480 becomes 480 with `limitHeight`, the width following.
std::pair<int32_t, int32_t> SessionOutputSize(int32_t width, int32_t height, bool limitHeight);
// The x of the first free slot for `clone` on `board`'s page `page`, the k-th recording of that page.
int32_t SessionSlotX(TObj& board, int32_t page, const TObj& clone, int32_t k);
// The folder the session's files go to: the resolved recording folder, or with `perDay` its day
// folder, made with its missing parents. A day folder that would lie outside the resolved folder is
// not made, and one that another user holds or a link stands for is refused with the temporary
// folder's message; the resolved folder is used instead.
std::string SessionOutputFolder(const std::string& resolved, bool perDay, int64_t startSeconds);

// The memo of a recording part placed on the board after a session.
inline constexpr char kPlacedPartMemo[] =
    "ｸﾘｯｸで再生します。角度で再生速度が変ります。\n\n左右反転時は繰返し、上下反転時は自動再生なしになります"
    "。";

}  // namespace quillory
