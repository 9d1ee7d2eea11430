// What board windows of this user's programs say to each other over the link: the message names, the
// answers, how a text travels and which clip-object files a window reads or writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quillory {

inline constexpr char kAddActiveAppMsg[] = "Lumetrixa_AddActiveApp_Msg";
inline constexpr char kFromLumetrixaMsg[] = "Lumetrixa_FromLumetrixa_Msg";
inline constexpr char kSaveClipObjToFileMsg[] = "Lumetrixa_SaveClipObjToFile_Msg";
inline constexpr char kDropObjToWindowMsg[] = "Lumetrixa_DropObjToWindow_Msg";
inline constexpr char kMinimizeAppMsg[] = "Lumetrixa_MinimizeApp_Msg";
// Our own: a board window tells the window a part drag came from that the drag was released over it
// (the code is its window id), so that the source hands the part over.
inline constexpr char kPartDropTargetMsg[] = "Quillory_PartDropTarget_Msg";

// The link's answers; both programs use these values.
inline constexpr uint32_t LinkReplyReady = 0x4C4B5244;  // "LKRD"
inline constexpr uint32_t LinkReplyDone = 0x4C4B444E;   // "LKDN"
inline constexpr uint32_t LinkModeEditor = 0x4C4B4544;  // "LKED"
inline constexpr uint32_t LinkModeRunOnly = 0x4C4B524F; // "LKRO"

// The request codes of FromLumetrixa.
inline constexpr uint32_t kLinkModeQuery = 1;
inline constexpr uint32_t kLinkStopRun = 1799;
inline constexpr uint32_t kLinkNotice = 1808;

// How long a board window waits for a peer's answer.
inline constexpr int kBoardLinkTimeoutMs = 5000;
// Window ids run from 1 to this.
inline constexpr uint32_t kMaxBoardWindowId = 0x7FFFFFFF;

// A text cut for the link: 250 characters (UTF-16 units, a pair never split) and the rest, or the whole
// text and nothing when it is shorter.
std::pair<std::string, std::string> PackLinkText(const std::string& text);

// Sends `message` with `code` and `text` (packed) to the board window `window`; nothing when it is no
// live board window of this user or it does not answer in time.
std::optional<uint32_t> SendToBoardWindow(uint32_t window, const char* message, uint32_t code,
                                          const std::string& text);

// The clip-object files: the one a window's clip object is saved into for an asking window, and the one
// a window hands a dropped part over in. Both lie in the asking or sending process's temporary folder.
std::string ClipObjFileName(uint32_t owner);
std::string DropObjFileName(uint32_t sender);
// True when `path` names `name` directly in the per-user temporary folder or in one of its process
// folders, with no symbolic link on the way or at the file.
bool IsLinkFilePath(const std::string& path, const std::string& name);
// The sender's id of a dropped part's file name; nothing for any other name.
std::optional<uint32_t> DropObjSender(const std::string& path);

}  // namespace quillory
