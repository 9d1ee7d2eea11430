// The animation window's model, free of widgets: the time texts and the scroll-bar mapping of page
// times, the page-time arithmetic over a selection of pages, the item lists of its boxes, the transition
// word of a part's pages, the preview of a transition, the edit bracket and the page operations add,
// move, delete and rename. The form (dialogs/Animeditform.h) shows and edits through these.
//
// Times are milliseconds. Sums and typed or scaled times are computed in 64 bits and held to the int32
// range before they are stored, so that no entry wraps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

class TImg;
class TKRExeDM;
class TObj;

// --- Time texts and scroll positions ---
// " -1:停止" for a negative time ("-1:停止" in the selection's edit box); "m'ss.hh" from one minute on;
// else seconds with three decimals.
std::string AnimTimeText(int64_t ms, bool editBox);
// A typed time: "minutes'seconds" or seconds; an unreadable text reads 0. Held to the int32 range.
int32_t ReadAnimTime(std::string_view text);
// Seconds as typed (a decimal number ending at the first character that does not fit), 0 when none.
double ReadAnimSeconds(std::string_view text);
// A count as typed: leading blanks, sign and digits ("20回" reads 20); 0 when none. Held to int32.
int32_t ReadAnimCount(std::string_view text);
constexpr int32_t kAnimScrollMax = 234;
// The scroll bars' position 0..234 as ms; 234 is the stop (-1000).
int32_t ScrollPosToTime(int32_t pos);
int32_t TimeToScrollPos(int64_t ms);

// --- Page times ---
constexpr int32_t kAnimStopTime = -1000;
// The display time of `page`: its per-page entry, else the default time.
int32_t AnimPageTime(TObj& part, int32_t page);
// The sum of the times of pages top..bottom.
int64_t SelectedTimeSum(TObj& part, int32_t top, int32_t bottom);
// The sum of the non-negative page times, -1000 when no page time is non-negative.
int64_t TotalPageTime(TObj& part);
// Pages top..bottom together last `v`: each time scaled by v / their sum, or v / rows each when the
// sum is 0. Makes the per-page list.
void ScaleSelectedTimes(TObj& part, int32_t top, int32_t bottom, int32_t v);
// Every page of top..bottom gets `v`; all pages selected change the default time and every entry.
void SetSelectedTimes(TObj& part, int32_t top, int32_t bottom, int32_t v);
// All pages together last `v` (negative: every page stops), spreading the difference by each page's
// share: up rounded up, down rounded down.
void SetTotalPageTime(TObj& part, int32_t v);
// A per-page list whose entries are all equal becomes the default time; otherwise the default is 0.
void NormalizePageTimes(TObj& part);
// The typed time stepped up or down by 100 ms (10 with Ctrl, 1000 with Shift, which wins), not below
// 0, to the nearest multiple of the step.
int32_t StepPageTime(int32_t typed, bool up, bool ctrl, bool shift);
// The wait seconds stepped by 0.1 (0.01 with Ctrl, 1 with Shift), to the nearest multiple, in 0..600.
double StepWaitSeconds(double seconds, bool up, bool ctrl, bool shift);
// Typed wait seconds held to 0..60 as ms.
uint16_t WaitSecondsToMs(double seconds);
// "%7.3f" of seconds.
std::string WaitText(double seconds);

// --- Selections of grid rows ---
struct AnimRows {
  int32_t top = 0;
  int32_t bottom = 0;
};
// Both rows held to the page indexes.
AnimRows ClampRows(const TObj& part, AnimRows rows);

// --- Item lists ---
// The count box: the 16 fixed items, and a 17th reading the count followed by "回" above 15.
std::vector<std::string> LoopCountItems(int32_t count);
extern const std::vector<std::string> kAnimTypeItems;
extern const std::vector<std::string> kParentAnimTypeItems;
extern const std::vector<std::string> kMouseDragItems;
// The text of jump page `value` shown as the box's only item.
std::string JumpPageText(int32_t value, const TObj* parent);
// The dropped list of the jump box and the item of `value`.
struct JumpPageList {
  std::vector<std::string> items;
  int32_t selected = -1;
};
JumpPageList JumpPageItems(int32_t value, const TObj* parent);
// Column 0 of a grid row: index, "(", page ID, "):" and the page name.
std::string PageRowText(TObj& part, int32_t page);

// --- Transition words ---
constexpr uint32_t kEffectAtPage = 0x80000000u;
constexpr uint32_t kEffectWindowBits = 0x0F000000u;
// The word the controls show: the current page's (window bits cleared) with a list, else the default.
uint32_t ShownEffectWord(const TObj& part);
// The part's pages have transitions of their own.
bool EffectAtPageShown(const TObj& part);
// Writes `word`: into the current page with the page bit (`atPage`), else into every page without it.
void SetEffectWord(TObj& part, uint32_t word, bool atPage);
// The variants offered for a transition mode; "なし" for modes without variants.
std::vector<std::string> EffectVariantItems(uint32_t mode);

// --- The preview ---
// The moving preview of a transition between a red "０" and a blue "１" picture.
class AnimPreview {
 public:
  AnimPreview(int32_t width, int32_t height);
  // One 200 ms step with the current page's word: false when nothing is drawn (no transition, and the
  // last picture was already the plain "０").
  bool Step(uint32_t word);
  const TImg& Image() const { return *image_; }
  double Phase() const { return phase_; }
  bool Active() const { return active_; }
  // One of the two pictures: "０" on red (`second` false) or "１" on blue.
  static std::unique_ptr<TImg> Picture(int32_t width, int32_t height, bool second);

 private:
  int32_t width_;
  int32_t height_;
  double phase_ = 0;
  bool active_ = false;
  std::unique_ptr<TImg> image_;
};

// --- Edit bracket ---
// The part is the board window's root or lies below it.
bool IsBoardPart(const TObj& part);
// Records the part's information block for undo before a change and sends it and closes the undo step
// after it, for parts of the board; nothing for others.
class AnimEditBracket {
 public:
  explicit AnimEditBracket(TObj& part);
  ~AnimEditBracket();
  AnimEditBracket(const AnimEditBracket&) = delete;
  AnimEditBracket& operator=(const AnimEditBracket&) = delete;

 private:
  TObj* part_;
};

// --- Page operations ---
// Goes to page `row` as a click on the grid does: true when the part then stands exactly on it.
bool GoToRowPage(TObj& part, int32_t row);
// Moves the selected pages one place later (`later`) or earlier by moving their neighbour across them;
// on the board's root the ink follows its pages. False when nothing moves (past either end, or the part
// is not on the board).
bool MoveSelectedPages(TKRExeDM* engine, TObj& part, AnimRows rows, bool later);
// Deletes pages top..bottom, the last first, always keeping one page; a part left with one page stops
// reacting to clicks that turn pages.
void DeletePageRange(TKRExeDM* engine, TObj& part, AnimRows rows);
// Asks for the current page's name; true when it changed (stored, announced with the old name).
bool RenamePage(TObj& part);
// The caption of the name input.
std::string RenameCaption(const TObj& part);

}  // namespace quillory
