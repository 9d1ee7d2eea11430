// The part-information window's model: what its boxes, fields, editor and message list show of a part,
// and how their entries change the part. Nothing here touches a widget, so each rule can be driven on a
// bare board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

class TExecDM;
class TObj;
class TValData;

// --- Binding ---
// `part` belongs to the running board and is not waiting for deletion.
bool HintEditIsLive(const TObj* part);
// The part a binding settles on: `part` when live, else the board window's document root (none when
// there is no running board).
TObj* HintEditBindTarget(TObj* part);

// --- Name and page boxes ---
struct HintNameLine {
  std::string text;
  TObj* part = nullptr;
};
// The ancestors from the root down, then the part's level (its parent's current-page parts, or the root
// itself) with the part's own current-page parts one blank deeper right after it. `selected` takes the
// line of the part itself.
std::vector<HintNameLine> HintEditNameLines(TObj& part, int32_t& selected);
// The part's name indented by one blank per ancestor.
std::string HintEditIndentedName(const TObj& part);
// One line per page: index(ID)/count:name.
std::vector<std::string> HintEditPageLines(TObj& part);
// The page box text: the current page's line, with the index replaced by the position ("%.2f") while
// the part stands between pages.
std::string HintEditPageBoxText(TObj& part);
// A page-box entry: a leading number moves to that page position (edit notice 1), a text after ":" or a
// text without a leading number renames the current page (edit notice 102). False when `text` is empty.
bool HintEditEnterPage(TObj& part, const std::string& text);
// Moves the part to page position `pos` with its playing flag held, and reports edit notice 1.
void HintEditGoToPage(TObj& part, double pos);
// A name-box entry for `target`: the name cleaned (with the warning) and made unique among its siblings;
// "" when the entry is the target's name already.
std::string HintEditRenameTo(TObj& target, const std::string& entered);

// --- Property fields ---
enum class HintField : int32_t { Layer, Alpha, Angle, X, Y, Width, Height, MagX, MagY };
inline constexpr int32_t kHintFieldCount = 9;
// The leading number of a text (blanks skipped); 0 when there is none, and for NaN and infinities.
double HintEditLeadingNumber(std::string_view text);
// The field's text in its format; the angle in degrees or, with `radians`, radians.
std::string HintEditFieldText(TObj& part, HintField field, bool radians);
// Applies a field's text through the part's setters and edit notices. False when the entry is refused
// (a shown size of a part whose internal size is 0); the part is then unchanged.
bool HintEditCommitField(TObj& part, HintField field, const std::string& text, bool radians);
// The text an arrow step gives: the value brought to the step's nearest multiple, then moved one step.
std::string HintEditStepText(const std::string& text, bool up, bool ctrl, bool shift, bool magnification);
// One item of the fields' menus, by its name (`PosXY0MItem`, `Left45MItem`, ...). `radians` is the angle
// display, which the two display items switch. False for an unknown item.
bool HintEditMenuCommand(TObj& part, const std::string& item, bool& radians);
// A flag box click: 0 Lock, 1 Local, 2 Clip; nothing when the part already holds `on`.
void HintEditSetFlag(TObj& part, int32_t box, bool on);
bool HintEditFlag(const TObj& part, int32_t box);

// --- Memo and expression ---
// The text without trailing blanks and line ends.
std::string HintEditTrimEnd(const std::string& text);
// The memo entry: stores the trimmed text when it differs, with an undo record and a send when
// `recorded`; true when it stored.
bool HintEditCommitMemo(TObj& part, const std::string& text, bool recorded);
// The expression entry on leaving the editor: the trimmed text is stored when it differs; a change
// beyond outer white space also marks the part and posts the build (command 58). Returns the text the
// editor shows.
std::string HintEditCommitExpression(TObj& part, const std::string& text);
// Ctrl+Enter: a changed text is stored untrimmed; the build (command 58) is posted either way.
void HintEditBuildAndRun(TObj& part, const std::string& text);
// The editor position (line breaks count one, CR none) of a compiler position: `line` from 1 and
// `byteColumn` the byte column from 1 within that line. `lineEnd` takes the position of that line's end.
int32_t HintEditEditorPosition(std::u16string_view text, int32_t line, int32_t byteColumn, int32_t& lineEnd);
// The editor characters that `byteLength` source bytes from `position` take.
int32_t HintEditCharLength(std::u16string_view text, int32_t position, int32_t byteLength);
// The help keyword at the caret (or the selection, when there is one).
std::u16string HintEditHelpKeyword(std::u16string_view text, int32_t caret, int32_t selectionLength);

// --- Message list ---
inline constexpr uint32_t kHintLineVariable = 1u << 16;
inline constexpr uint32_t kHintLineWatched = 1u << 17;
inline constexpr uint32_t kHintLineAssigned = 1u << 18;
inline constexpr uint32_t kHintRelativeBase = 0xFF00;

// Watched variables: a part held by reference with either a system code or a variable name. A watch
// whose part leaves the board is dropped, so a new part at a reused address is never taken as watched.
class HintWatchList {
 public:
  struct Watch {
    TObj* part = nullptr;
    int32_t code = 0;  // system variables; 0 for a user variable
    std::string name;  // user variables
  };
  bool Empty() const { return watches_.empty(); }
  bool Contains(const TObj* part, int32_t code, const std::string& name) const;
  // Removes the watch when present, else adds it.
  void Toggle(TObj* part, int32_t code, const std::string& name);
  // Drops the watches whose part is not live any more.
  void DropGone();
  const std::vector<Watch>& Watches() const { return watches_; }

 private:
  std::vector<Watch> watches_;
};

struct HintMessageLine {
  std::string text;
  uint32_t object = 0;
};
// The variable texts of the last list, each with a fingerprint of what it was made from: the values, the
// shown part's placement fields and the relatives' compiled tables. A periodic refresh formats again only
// what changed, as a variable's text walks every relative for its referrers. Edits that change nothing
// fingerprinted (connectors) refresh in full, which clears it.
class HintMessageCache {
 public:
  void Clear() {
    part_ = nullptr;
    entries_.clear();
  }

 private:
  friend std::vector<HintMessageLine> HintEditMessageLines(TObj&, const HintWatchList&, int32_t&,
                                                           HintMessageCache*);
  struct Entry {
    uint64_t key = 0;
    std::string text;
  };
  const TObj* part_ = nullptr;
  uint64_t relatives_ = 0;
  std::vector<Entry> entries_;  // by table pair
};
// The errors of the board (a header and the error lines, or the no-error line), then the part's
// variables sorted by text with their marks, then its conditions. `errorCount` takes the error count.
std::vector<HintMessageLine> HintEditMessageLines(TObj& part, const HintWatchList& watches,
                                                  int32_t& errorCount, HintMessageCache* cache = nullptr);
// The place of an error line: the line after the part's path and its first "(", the column after the
// next ","; both 0 when missing.
void HintEditErrorPlace(const std::string& errorText, const std::string& partPath, int32_t& line,
                        int32_t& column);
// The reference a variable line names: marks gone, cut at "=", "[" and "<", trimmed.
std::string HintEditVariableReference(const std::string& lineText);
// The reference menu of a variable line; `base` takes the bare variable name.
std::vector<std::string> HintEditReferenceLines(const std::string& lineText, std::string& base);
// The first line from `first` on whose text, after its two marks, starts with the whole name `pending`
// or, for a system variable, with "@" and `pending`; -1 when none does.
int32_t HintEditPendingLine(const std::vector<HintMessageLine>& lines, size_t first,
                            const std::string& pending);
// Resolves a reference-menu line from `bound` with the variable `base`: the part to show, and in
// `pending` the line text to select there (the variable without the "@" that joins it to a part name,
// so a system variable's line matches it with its "@" put back); none when the reference names no
// part.
TObj* HintEditResolveReference(TObj& bound, const std::string& caption, const std::string& base,
                               std::string& pending);
// The watch a message line toggles (false when the line carries none): part, code and name.
bool HintEditWatchOfLine(TObj& bound, uint32_t object, TObj*& part, int32_t& code, std::string& name);

// --- Traces ---
inline constexpr int32_t kHintTraceLevels = 100;
// Writes the nesting chain of the interpreter's frames below `depth` (at most its height) with `message`
// on the last level; at most 101 level lines and "..." after them. Returns the level lines written.
int32_t HintEditWriteTrace(const TExecDM& interp, int32_t depth, const std::string& message);

// --- Variable drag ---
struct HintVariableDrag {
  std::string name;
  TObj* part = nullptr;  // none: nothing to drop
  TValData* value = nullptr;
  int32_t sysCode = -1;
  int32_t type = 9;
  int32_t dimsFlag = 0;
  std::vector<int32_t> dims;
};
// The payload a message line gives a drag; `part` none when nothing can be dropped.
HintVariableDrag HintEditDragOfLine(TObj& bound, const HintMessageLine& line);

}  // namespace quillory
