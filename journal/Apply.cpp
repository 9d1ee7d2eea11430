// Applying journal entries to the board: the table of codes shared by playback (ApplyEntry) and undo
// (UndoApplyEntry, which writes the replaced value back into the entry), the geometry and keyframe
// writers, the variable appliers, recorded ink and the view.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "journal/Inkresample.h"
#include "journal/Recobj.h"
#include "net/Services.h"
#include "parts/Shapeobj.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "script/Values.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// Bit 9 of an ink block's header item, flipped each time undo or redo exchanges the block.
constexpr int32_t kInkExchangedBit = 0x200;

// The page of `part` whose ID is the whole part of `id`; kNoPageId for none and for a number that is no
// page ID.
int32_t PageOfId(TObj& part, double id) {
  // The bounds are tested before the cast, since converting an out-of-range double to int32_t is
  // undefined; a NaN fails both comparisons. The cast drops the fraction, so 12.75 looks up page
  // ID 12, and the -1 that stands for "no target" ends as kNoPageId.
  return id >= 0 && id < 2147483647.0 ? part.FindPageById(static_cast<int32_t>(id)) : kNoPageId;
}

bool IsReceiveBuffer(const TObj* journalPart) {
  // The null test comes first so that a missing journal part can never match a receive part that
  // is itself null.
  return journalPart != nullptr && journalPart == NetService().ReceivePart();
}

// With step animation on, a part stands only on whole pages, so 2.7 becomes 2. Callers compare the
// floored value with pagePos, which keeps a fractional entry from counting as a move.
double StepFloor(const TObj& part, double pos) { return part.anim.stepAnim ? std::floor(pos) : pos; }

// A page move: the position stored and committed, the animation's target position following it.
void MovePage(TObj& part, double pos, TObj* sender) {
  // The order matters: animPos copies what StorePagePos left in pagePos rather than the requested
  // number, and the commit comes last so that its listeners see both fields already updated.
  part.StorePagePos(pos);
  part.anim.animPos = part.pagePos;
  part.CommitPagePos(sender, nullptr, -1);
}

// Sizes are compared first because this form of std::equal reads as many characters of b as a has.
// The casts to unsigned char are needed since tolower is undefined for negative char values; the
// comparison goes byte by byte.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The first `N` comma-separated numbers of `text`, whole; missing ones count 0.
template <size_t N>
std::array<int32_t, N> CommaNumbers(const std::string& text) {
  // Value initialisation supplies the zeros for missing numbers: "1" read as three numbers gives
  // {1, 0, 0}.
  std::array<int32_t, N> numbers{};
  size_t start = 0;
  // A start equal to the size is still allowed, so a text ending in a comma yields one last empty
  // field, and substr accepts that position. After the last field start becomes size + 1 and the
  // loop ends.
  for (size_t i = 0; i < N && start <= text.size(); ++i) {
    const size_t comma = std::min(text.find(',', start), text.size());
    numbers[i] = ClampedInt(ParseNumber(std::string_view(text).substr(start, comma - start)));
    start = comma + 1;
  }
  return numbers;
}

std::string RectText(const TRect& r) {
  // Four ints of at most 11 characters, three commas and the terminator need 48 bytes, so the text
  // is never cut.
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
  return text;
}

// Code 54: page playback started (flag 1) or stopped.
void ApplyRunOrStop(TObj& part, const std::array<int32_t, 3>& v, TObj* sender) {
  // v holds the flag and the two numbers handed on to StartPlay. A flag other than 1 stops
  // playback and leaves the other two unused.
  if (v[0] == 1)
    RunService().StartPlay(part, v[1], v[2], sender);
  else
    RunService().StopPlay(part, sender);
}

// Code 63: a shape is rebuilt at the rectangle's size, any other part takes the rectangle.
void ApplyResize(TObj& part, const std::string& text, TObj* sender) {
  // The numbers are left, top, right, bottom. A shape uses only their differences, so
  // "100,50,300,150" rebuilds it at 200 x 100 and its position is not taken from the rectangle.
  const auto [l, t, r, b] = CommaNumbers<4>(text);
  auto* shape = part.kind == kindShape ? dynamic_cast<TShapeObjData*>(part.kindData.get()) : nullptr;
  if (shape != nullptr)
    shape->Rebuild(r - l, b - t, sender);
  else
    part.SetBoundsRect(l, t, r, b, sender);
}

// The setters of codes 96-99 and 102: each answers the value it replaced, none when nothing changed.
std::optional<double> SetMouseWord(TObj& part, int32_t word, TObj* sender) {
  // The word packs the mouse modes in the high byte and the drag flags in the low byte: modes 2
  // with flags 5 give 2 * 256 + 5 = 517. The shifts below take it apart the same way.
  const int32_t old = part.anim.mouseModes * 256 + part.anim.dragFlags;
  if (word == old) return std::nullopt;
  part.anim.mouseModes = static_cast<uint8_t>(word >> 8);
  part.anim.dragFlags = static_cast<uint8_t>(word);
  // The notice goes out after both fields are written and carries the old word, because the
  // replaced value can no longer be read from the part at that point.
  JournalService().NotifyPropertyChanged(part, SysVarCode::MouseActionAndDrag, sender, old, -1);
  part.MarkChanged();
  return old;
}

std::optional<double> SetEffectWord(TObj& part, int32_t page, double number, TObj* sender) {
  // A page outside the part falls back to the current one; undo relies on this by passing -1.
  if (page < 0 || page >= part.PageCount()) page = part.pageIndex;
  const uint32_t old = part.GetPageEffectWordAt(page);
  // Written as a negated range test so that NaN is refused too. Without it the cast to uint32_t
  // below would be undefined for negative or oversized numbers.
  if (!(number >= 0 && number <= 4294967295.0)) return std::nullopt;
  const auto word = static_cast<uint32_t>(number);
  if (word == old) return std::nullopt;
  part.SetPageEffect(word, sender, page);
  part.MarkChanged();
  return old;
}

std::optional<double> SetJumpPage(TObj& part, double number, TObj* sender) {
  const int32_t old = part.anim.mouseJumpPage;
  // The number is narrowed to 16 bits before the comparison, so "unchanged" is judged on the value
  // that would really be stored.
  const auto page = static_cast<int16_t>(ClampedInt(number));
  if (page == old) return std::nullopt;
  part.SetMouseJumpPage(page, sender);
  part.MarkChanged();
  return old;
}

std::optional<double> SetAnimBits(TObj& part, int32_t bits, TObj* sender) {
  const AnimSettings& a = part.anim;
  // Display is worth 8, auto zero 4, loop 2 and step 1, so display with step reads 9. The tests
  // against 0 make any nonzero flag count as exactly 1 bit.
  const int32_t old =
      (a.dispAnim != 0) * 8 + (a.autoZeroPage != 0) * 4 + (a.loopAnim != 0) * 2 + (a.stepAnim != 0);
  // Only the low four bits take part; higher bits in the entry neither cause a change nor reach
  // SetAnimFlags.
  if ((bits & 15) == old) return std::nullopt;
  part.SetAnimFlags(bits >> 3 & 1, bits >> 2 & 1, bits >> 1 & 1, bits & 1, sender);
  part.MarkChanged();
  return old;
}

// Code 102: the name of the part's page `page`; answers the name it replaced, none when nothing changed.
// The notice names the page only when it is not the current one: a name without a page is the current
// page's.
std::optional<std::string> SetPageNameOf(TObj& part, int32_t page, const std::string& name, TObj* sender) {
  // The old name is kept as a copy, since SetPageName replaces it before the notice and the return
  // value need it.
  std::string old = part.GetPageName(page);
  if (name == old) return std::nullopt;
  part.SetPageName(page, name);
  JournalService().NotifyPropertyChanged(part, SysVarCode::RecChangePageName, sender, std::string_view(old),
                                         page == part.pageIndex ? -1 : page);
  part.MarkChanged();
  return old;
}

// Code 15: the page of that name (letter case aside), unless the current page has it already.
void GoToNamedPage(TObj& part, const std::string& name, TObj* sender) {
  // Testing the current page first keeps a part that stands between pages, at 2.5 for example,
  // from being pulled back to 2, and keeps it in place when an earlier page has the same name.
  if (SameIgnoringCase(part.GetPageName(part.pageIndex), name)) return;
  for (int32_t i = 0; i < part.PageCount(); ++i)
    if (SameIgnoringCase(part.GetPageName(i), name)) {
      // The first page with a matching name wins, and the part lands on its whole index. When no
      // page matches, the part stays where it is.
      MovePage(part, i, sender);
      return;
    }
}

}  // namespace

// --- Decoding values ---

TObj* TRecObjData::ApplySender() const { return State == jsRecording ? nullptr : Part; }

const double* TRecObjData::DecodeDoubles(JournalValue value, int32_t count) const {
  const int64_t first = ValueIndex(value);
  // The sum is made in 64 bits so a large index cannot wrap. A count of 0 or less is refused as
  // well, which is how a kind without doubles ends as null.
  if (count <= 0 || first + count > DoubleCount || first + count > static_cast<int64_t>(Doubles.size()))
    return nullptr;
  // The pointer leads into Doubles itself, so it must not be kept across anything that can grow
  // that array, such as AddDouble in WriteBackNumber.
  return &Doubles[static_cast<size_t>(first)];
}

std::optional<double> TRecObjData::DecodeNumber(JournalValue value) const {
  const uint32_t kind = ValueKind(value);
  // An integer sits in the value word itself and needs no lookup. For the other kinds the first
  // double is the answer, so a kind with several doubles yields its leading number;
  // SetPlacementValue uses this for jvPlacement.
  if (kind == jvInteger) return ValueInteger(value);
  const double* d = DecodeDoubles(value, DoublesOfKind(kind));
  return d ? std::optional<double>(*d) : std::nullopt;
}

std::optional<std::string> TRecObjData::DecodeText(JournalValue value) const {
  if (ValueKind(value) == jvString) {
    // The cast to size_t turns a negative index into a huge one, so the single comparison below
    // covers both ends.
    const auto index = static_cast<size_t>(ValueIndex(value));
    return index < Strings.size() ? std::optional<std::string>(Strings[index]) : std::nullopt;
  }
  // Only a single number is turned into text. Kinds that hold several doubles are refused instead
  // of being shortened to their first one.
  if (ValueKind(value) != jvInteger && ValueKind(value) != jvDouble) return std::nullopt;
  const std::optional<double> number = DecodeNumber(value);
  return number ? std::optional<std::string>(DoubleText(*number)) : std::nullopt;
}

TRecArrayData* TRecObjData::DecodeBlock(JournalValue value) {
  if (ValueKind(value) != jvBlock) return nullptr;
  const int32_t index = ValueIndex(value);
  if (static_cast<size_t>(index) >= Blocks.size()) return nullptr;
  // The block is loaded before its pointer is taken, because loading may fill the slot. The
  // journal keeps ownership, and callers must still test the result for null.
  EnsureBlockLoaded(index);
  return Blocks[static_cast<size_t>(index)].get();
}

void TRecObjData::WriteBackNumber(int32_t word, double number) {
  const auto value = static_cast<JournalValue>(Entries[static_cast<size_t>(word)]);
  // A word that already names a valid double is overwritten in its slot, so repeated undo and redo
  // do not lengthen the list. Otherwise a new double is appended and the word redirected: an
  // integer word 3 replaced by 1.5 becomes a jvDouble value with the new index. The word index
  // itself must have been checked by the caller.
  if (ValueKind(value) == jvDouble && DecodeDoubles(value, 1) != nullptr)
    Doubles[static_cast<size_t>(ValueIndex(value))] = number;
  else
    Entries[static_cast<size_t>(word)] = static_cast<int32_t>(MakeValue(jvDouble, AddDouble(number)));
}

void TRecObjData::WriteBackText(int32_t word, const std::string& text) {
  const auto value = static_cast<JournalValue>(Entries[static_cast<size_t>(word)]);
  const auto index = static_cast<size_t>(ValueIndex(value));
  // Same scheme as for numbers: reuse the string slot when the word has one, else append the text
  // and point the word at it.
  if (ValueKind(value) == jvString && index < Strings.size())
    Strings[index] = text;
  else
    Entries[static_cast<size_t>(word)] = static_cast<int32_t>(MakeValue(jvString, AddString(text)));
}

// --- The table of codes ---

void TRecObjData::ApplyEntry(TObj& part, int32_t code, JournalValue value, int32_t page) {
  // Pointer entries are handled before the limit on listed values, so their values are not subject
  // to kListedValueEnd.
  if (code == 55) return ApplyPointer(value);
  if (value >= kListedValueEnd) return;
  // While this journal is recording, changes go out without a sender; in the other states they
  // carry the journal's part as their origin. Some codes below pass Part directly and are marked
  // with it in either state.
  TObj* sender = ApplySender();
  RunServices& run = RunService();
  const auto number = [&] { return DecodeNumber(value); };
  const auto text = [&] { return DecodeText(value); };
  switch (code) {
    case 1:
      if (const auto n = number()) {
        // No peer moves an execution part's pages: its pages may start programs here.
        if (part.kind == kindExecution && IsReceiveBuffer(Part)) return;
        const double pos = StepFloor(part, *n);
        if (pos != part.pagePos) MovePage(part, pos, sender);
      }
      return;
    case 2:
      // For codes 2 to 9 the value is not read here. The field must already have been written, as
      // SetGeometryDirect and SwapGeometry do, and this call just makes the change known.
      return part.CommitX(sender, nullptr);
    case 3:
      return part.CommitY(sender, nullptr);
    case 4:
      return part.CommitAlpha(sender, nullptr);
    case 5:
      return part.CommitAngle(sender, nullptr);
    case 6:
    case 7:
      return part.CommitScaleX(sender, nullptr);
    case 8:
    case 9:
      return part.CommitScaleY(sender, nullptr);
    case 10:
      if (const auto t = text(); t && *t != part.text) {
        // Text is stored before the commit, which takes no text itself and works on the part as it
        // stands.
        part.text = *t;
        part.CommitText(sender, nullptr);
      }
      return;
    case 14:
      ApplyTableCells(part, value, sender);
      return;
    case 15:
      if (const auto t = text()) GoToNamedPage(part, *t, sender);
      return;
    case 17:
      // No peer starts a program here by clicking an execution part.
      if (part.kind == kindExecution && IsReceiveBuffer(Part)) return;
      // Numbers 1 and 2 are clicks and reach ClickPart as -1 and -2. Any other number is tried as
      // a command for a recording part, where 10 to 13 are accepted.
      if (const auto n = number(); n && (*n == 1 || *n == 2))
        run.ClickPart(part, *n == 1 ? -1 : -2, Part);
      else if (n)
        ApplyRecordingCommand(part, *n);
      return;
    case 20:
    case 21:
    case 22:
      if (const auto t = text()) {
        // The three key codes differ only in the event they fire, so one decoded text serves them
        // and exactly one of these tests succeeds.
        if (code == 20) run.FireKeyDown(part, 1, *t);
        if (code == 21) run.FireKeyPress(part, 1, *t);
        if (code == 22) run.FireKeyUp(part, 1, *t);
      }
      return;
    case 38:
      if (const auto n = number()) {
        // A page jump of a root part that arrives through the receive buffer is dropped while page
        // input is held; code 64 below releases that hold.
        if (IsReceiveBuffer(Part) && part.parent == nullptr && NetService().HoldsPageInput()) return;
        JournalServices& hub = JournalService();
        // The old position and target must be announced before GotoPage, which may change both.
        // The Goto notice follows once the jump has been made.
        hub.NotifyPropertyChanged(part, SysVarCode::PagePos, Part,
                                  OldPagePos{part.pagePos, static_cast<double>(part.anim.targetPage)}, -1);
        run.GotoPage(part, *n);
        hub.NotifyPropertyChanged(part, SysVarCode::Goto, Part, std::monostate(), -1);
      }
      return;
    case 52:
      // Four doubles are not enough on their own: the kind must be jvView, so another kind whose
      // index happens to have four doubles after it is not taken for a view.
      if (const double* d = DecodeDoubles(value, 4); d != nullptr && ValueKind(value) == jvView) {
        TObj* board = Part->parent;
        // The view applies when the recording sits directly on the current document. During an
        // offline run on the running root it sets the export view instead, and in other cases the
        // entry has no effect.
        if (board != nullptr && board == WhiteboardService().CurrentDocument()) {
          ApplyView(d[0], d[1], d[2], d[3]);
          HasViewEntries = true;
        } else if (board != nullptr && run.OfflineRunActive() && board == run.RunningRoot()) {
          double view[4] = {d[0], d[1], d[2], d[3]};
          const TRect area = run.ExportArea();
          // The whole-page view 0,0,1,1 is replaced by the export area when there is one, as
          // fractions of the board: an area from 160 to 480 on a board 640 wide gives 0.25 to
          // 0.75. The size tests keep the divisions from dividing by zero.
          if (view[0] == 0 && view[1] == 0 && view[2] == 1 && view[3] == 1 && !area.IsEmpty() &&
              board->width > 0 && board->height > 0) {
            view[0] = static_cast<double>(area.left) / board->width;
            view[1] = static_cast<double>(area.top) / board->height;
            view[2] = static_cast<double>(area.right) / board->width;
            view[3] = static_cast<double>(area.bottom) / board->height;
          }
          run.SetExportView(view);
        }
      }
      return;
    case 54:
      // Recording and execution parts are left out, so a played entry cannot start or stop them
      // through this code.
      if (const auto t = text(); t && part.kind != kindRecording && part.kind != kindExecution)
        ApplyRunOrStop(part, CommaNumbers<3>(*t), sender);
      return;
    case 61:
      // The text "0" passes false; any other text, an empty one included, passes true.
      if (const auto t = text()) part.BakeTransform(*t != "0", Part);
      return;
    case 63:
      if (const auto t = text()) ApplyResize(part, *t, Part);
      return;
    case 64:
      if (const auto n = number()) {
        // The hold is released before the page is set. The position goes to the shown document's
        // root, not to the part the entry names.
        NetService().ClearInputHold();
        if (TObj* shown = ShellService().DocumentRoot()) shown->SetPagePos(*n);
      }
      return;
    case 94:
      if (const auto t = text()) ApplyRename(part, *t, nullptr);
      return;
    case 96:
      if (const auto n = number()) SetMouseWord(part, ClampedInt(*n), sender);
      return;
    case 97:
      if (const auto n = number()) SetEffectWord(part, page, *n, sender);
      return;
    case 98:
      if (const auto n = number()) SetJumpPage(part, *n, sender);
      return;
    case 99:
      if (ValueKind(value) == jvInteger) SetAnimBits(part, ValueInteger(value), sender);
      return;
    case 102:
      // Playback renames the page that is current at that moment, while undo looks the page up by
      // the ID it is given.
      if (const auto t = text()) SetPageNameOf(part, part.pageIndex, *t, sender);
      return;
    case 103:
    case 131:
      ApplyPageUid(part, code, value, false, -1);
      return;
    case 104:
      if (TRecArrayData* block = DecodeBlock(value))
        block->ApplyConnectorData(part.root ? *part.root : part, sender);
      return;
    case 150:
      if (const auto n = number()) run.SetSpeed(*n, sender);
      return;
    default:
      return;
  }
}

int32_t TRecObjData::UndoApplyEntry(TObj& part, int32_t code, int32_t word, int32_t pageId) {
  // `word` is the first word of an entry whose value lies two words further on. Checking word + 2
  // here lets the write-back helpers index Entries without a test of their own.
  if (word < 0 || static_cast<size_t>(word) + 2 >= Entries.size()) return 1;
  const int32_t valueWord = word + 2;
  const auto value = static_cast<JournalValue>(Entries[static_cast<size_t>(valueWord)]);
  TObj* sender = Part;
  const auto number = [&] { return DecodeNumber(value); };
  const auto text = [&] { return DecodeText(value); };
  // A setter that changed nothing answers no value, and the entry then keeps its number. Otherwise
  // the entry takes the replaced value, so applying it again reverses the step.
  const auto writeBack = [&](const std::optional<double>& old) {
    if (old) WriteBackNumber(valueWord, *old);
  };
  switch (code) {
    case 1:
    case 38:
      if (const auto n = number()) {
        // The old position is read before the move and then put into the entry. With the part on
        // page 2 and 5 in the entry, undo goes to 5 and stores 2, and redo does the reverse.
        const double old = part.pagePos;
        const double pos = StepFloor(part, *n);
        if (pos == old) return 1;
        // A target left from a running page change would no longer fit the restored position, so
        // it is cleared before the move is committed.
        part.anim.targetPage = -1;
        MovePage(part, pos, sender);
        WriteBackNumber(valueWord, old);
      }
      return 1;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      ApplyEntry(part, code, 0, -1);  // the exchange wrote the field; only the commit is left
      return 1;
    case 10:
      if (const auto t = text(); t && *t != part.text) {
        // This copy has to be made before the assignment; it is what the entry holds for the
        // opposite step.
        const std::string old = part.text;
        part.text = *t;
        part.CommitText(sender, nullptr);
        WriteBackText(valueWord, old);
      }
      return 1;
    case 14:
      if (TRecArrayData* block = DecodeBlock(value);
          block != nullptr && block->Type == btStrings && part.kind == kindTable && part.kindData) {
        TablesServices& tables = TablesService();
        // A table with a push-button layer is left as it is, and so is the block, so the entry
        // stays usable.
        if (tables.HasPushButtonLayer(*part.kindData)) return 1;
        // The current lines are fetched before SetCells overwrites them and then replace the
        // block's strings. The block thereby always holds the side that is not shown.
        const std::vector<std::string> previous = tables.DataLines(*part.kindData);
        tables.SetCells(*part.kindData, block->StringData, sender);
        block->SetStrings(static_cast<int32_t>(previous.size()), previous);
      }
      return 1;
    case 15:
      if (const auto t = text()) GoToNamedPage(part, *t, sender);
      return 1;
    case 52:
      if (ValueKind(value) == jvView && DecodeDoubles(value, 4) != nullptr &&
          &part == WhiteboardService().CurrentDocument()) {
        double* d = &Doubles[static_cast<size_t>(ValueIndex(value))];
        WhiteboardServices& whiteboard = WhiteboardService();
        const auto [w, h] = whiteboard.PageSize();
        // The view in force must be read before ApplyView requests another one, since it becomes
        // the entry's new content.
        const TRect before = whiteboard.RequestedView();
        ApplyView(d[0], d[1], d[2], d[3]);
        HasViewEntries = true;
        // This is the inverse of the multiplication in ApplyView: a left edge of 200 on a page 800
        // wide is stored as 0.25. For an empty page the entry keeps its fractions, as there is
        // nothing to divide by.
        if (w > 0 && h > 0) {
          d[0] = static_cast<double>(before.left) / w;
          d[1] = static_cast<double>(before.top) / h;
          d[2] = static_cast<double>(before.right) / w;
          d[3] = static_cast<double>(before.bottom) / h;
        }
      }
      return 1;
    case 54:
      if (const auto t = text(); t && part.kind != kindRecording && part.kind != kindExecution) {
        std::array<int32_t, 3> v = CommaNumbers<3>(*t);
        ApplyRunOrStop(part, v, sender);
        // The entry is turned into its opposite while the other two numbers stay: "1,0,5" becomes
        // "0,0,5", so a later restart still has the values StartPlay needs.
        v[0] = v[0] == 1 ? 0 : 1;
        WriteBackText(valueWord,
                      std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]));
      }
      return 1;
    case 63:
      if (const auto t = text(); t && !t->empty()) {
        // The present rectangle is written in the same text form as the entry. Equal texts
        // therefore mean there is nothing to do, and the same text can be stored for the opposite
        // step.
        const std::string previous = RectText(part.GetShapeRect());
        if (*t == previous) return 1;
        ApplyResize(part, *t, sender);
        WriteBackText(valueWord, previous);
      }
      return 1;
    case 90:
      // The block exchanges its own contents with the parts, so the entry's value word needs no
      // write-back.
      if (TRecArrayData* block = DecodeBlock(value))
        block->ExchangePartData(part.root ? *part.root : part, sender);
      return 1;
    case 94:
      if (const auto t = text()) {
        std::string reverse;
        // The entry is rewritten only after a rename that really took place; a refused one leaves
        // the text for another attempt.
        if (ApplyRename(part, *t, &reverse)) WriteBackText(valueWord, reverse);
      }
      return 1;
    case 95:
      if (TRecArrayData* block = DecodeBlock(value)) block->ApplyPageList(part, sender, true);
      return 1;
    case 96:
      if (const auto n = number()) writeBack(SetMouseWord(part, ClampedInt(*n), sender));
      return 1;
    case 97:
      if (const auto n = number()) writeBack(SetEffectWord(part, -1, *n, sender));
      return 1;
    case 98:
      if (const auto n = number()) writeBack(SetJumpPage(part, *n, sender));
      return 1;
    case 99:
      // Unlike playback, undo accepts a double here, because WriteBackNumber stores the replaced
      // bits as one after the first exchange.
      if (const auto n = number()) writeBack(SetAnimBits(part, ClampedInt(*n), sender));
      return 1;
    case 102:
      // The entry names the renamed page of the part; one whose page is gone since changes nothing.
      if (const int32_t page = pageId == kNoPageId ? part.pageIndex : part.FindPageById(pageId);
          page < part.PageCount())
        if (const auto t = text())
          if (const auto old = SetPageNameOf(part, page, *t, sender)) WriteBackText(valueWord, *old);
      return 1;
    case 103:
    case 131:
      ApplyPageUid(part, code, value, true, valueWord);
      return 1;
    default:
      return 1;
  }
}

void TRecObjData::ApplyRecordingCommand(TObj& part, double command) {
  // The command works on the journal of the named part, which may be another recording than this
  // one. It takes effect only if that part is a recording on the current pages of the running
  // root.
  auto* journal = part.kind == kindRecording ? dynamic_cast<TRecObjData*>(part.kindData.get()) : nullptr;
  TObj* running = RunService().RunningRoot();
  if (journal == nullptr || running == nullptr || !running->IsOnCurrentPages(&part)) return;
  if (command < 10 || command > 13) return;
  if (command == 11 && journal->State != jsStopped) {
    // EndPlayback runs while State still has its old value, whereas BeginPlayback below runs with
    // State already set to jsPlaying. Keep these orders if either method looks at the state.
    journal->EndPlayback();
    journal->State = jsStopped;
  } else if (command == 12 && journal->State != jsPlaying) {
    journal->State = jsPlaying;
    journal->BeginPlayback();
  } else if (command == 13 && journal->State != jsPaused) {
    journal->State = jsPaused;
    journal->StopSoundChildren(false);
  }
  // Reached by any accepted number from 10 to 13, even when the recording was already in the
  // requested state.
  part.MarkChanged();
}

bool TRecObjData::ApplyTableCells(TObj& part, JournalValue value, TObj* sender) {
  if (part.kind != kindTable || !part.kindData) return false;
  TablesServices& tables = TablesService();
  std::vector<std::string> lines;
  if (ValueKind(value) == jvBlock) {
    TRecArrayData* block = DecodeBlock(value);
    // A block of any other type is refused before the table is touched, so its bytes are never
    // read as cells.
    if (block == nullptr || block->Type != btStrings) return false;
    lines = block->StringData;
  } else {
    // A text can be a literal or a part's name. Its first character decides: a space or the start
    // of a number means a literal; anything else is first looked up as a child of the recording's
    // parent.
    const std::optional<std::string> t = DecodeText(value);
    if (!t) return false;
    const char first = t->empty() ? '\0' : (*t)[0];
    bool named = false;
    if (first == ' ') {
      // The leading space is just a marker and is cut off, so " Sales" writes the cell text Sales
      // even if a part of that name exists.
      lines = {t->substr(1)};
      named = true;
    } else if (first == '+' || first == '-' || first == '.' ||
               std::isdigit(static_cast<unsigned char>(first))) {
      lines = {*t};
      named = true;
    } else if (TObj* found = Part->parent ? Part->parent->FindChild(*t) : nullptr) {
      if (found->kind == kindTable && found->kindData) {
        // A table found by name supplies its current lines at playback time, not those it had when
        // the entry was made.
        lines = tables.DataLines(*found->kindData);
        named = true;
      } else if (found->kind == kindText) {
        lines = RunService().GetPartValueLines(*found);
        // A text part without value lines does not count as a source, and the name itself is then
        // written into the cells.
        named = !lines.empty();
      }
    }
    // The fallback for an unknown name, for a part of another kind and for an empty text is the
    // text itself as a single line.
    if (!named) lines = {*t};
  }
  tables.SetCells(*part.kindData, lines, sender);
  return true;
}

bool TRecObjData::ApplyRename(TObj& part, const std::string& text, std::string* reverse) {
  if (part.parent != nullptr) return false;
  // The form is "path,new name", the path being relative to this root and empty for the root
  // itself. The split is at the first comma, so further commas belong to the new name.
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string before = text.substr(0, comma);
  TObj* named = before.empty() ? &part : part.FindByFullPath(part.name + "/" + before);
  if (named == nullptr) return false;
  const std::string oldName = named->name;
  // The name is compared as well as the result: a rename that leaves the old name sends no notice
  // and gives no reverse text.
  if (named->RenameObject(text.substr(comma + 1), false) != RenameResult::Renamed || named->name == oldName)
    return false;
  JournalService().NotifyPartRenamed(oldName, *named, Part);
  ShellService().InvalidateBoard();
  // The reverse text keeps the parent path and swaps the names: "Group/Box,Lid" gives
  // "Group/Lid,Box". Without a slash rfind answers npos, which plus 1 is 0, so the prefix is
  // empty. The name is read back from the part, so it is the one the part really got.
  if (reverse != nullptr) *reverse = before.substr(0, before.rfind('/') + 1) + named->name + "," + oldName;
  return true;
}

bool TRecObjData::ApplyPageUid(TObj& part, int32_t code, JournalValue value, bool undo, int32_t word) {
  // Code 131 needs a pair of doubles, the position and the target page's ID; code 103 has the
  // position alone. d stays null for 103, and is not null below for 131, because a missing pair
  // leaves uid empty.
  const double* d = code == 131 && ValueKind(value) == jvTwoDoubles ? DecodeDoubles(value, 2) : nullptr;
  const std::optional<double> uid =
      code == 131 ? (d ? std::optional<double>(d[0]) : std::nullopt) : DecodeNumber(value);
  if (!uid) return false;
  // The whole part is a page ID and the fraction is the way to the next page. If ID 7 is now at
  // index 2, then 7.25 becomes position 2.25, so the entry still finds its page after pages were
  // moved.
  const double whole = std::floor(*uid);
  const int32_t index = PageOfId(part, whole);
  if (index == kNoPageId) return false;
  const double pos = StepFloor(part, index + (*uid - whole));
  int32_t target = part.anim.targetPage;
  if (code == 131) {
    const double t = d[1];
    const int32_t targetIndex = PageOfId(part, t);
    // A target whose page no longer exists, or the stored -1, means no target; the position is
    // still applied.
    target = targetIndex == kNoPageId ? -1 : targetIndex;
  }
  if (!undo) {
    // During playback the page of the recording's own parent is not turned at once: its index is
    // remembered and the entry counts as applied. Undo skips these tests and moves the part
    // directly.
    if (Part != nullptr && &part == Part->parent) {
      ReturnPage = index;  // the parent goes there when playback ends
      return true;
    }
    // The recording itself and its ancestors above the parent are refused, so playback does not
    // turn the pages it stands on.
    if (part.IsSelfOrAncestorOf(Part)) return false;
    if (part.kind == kindExecution && IsReceiveBuffer(Part)) return false;
  }
  // For code 131 a different target counts as a change even when the position is the same.
  const bool moves = pos != part.pagePos || (code == 131 && target != part.anim.targetPage);
  if (!moves) return false;
  // Position and target are captured before the lines below overwrite them. The position is taken
  // as page ID plus fraction, the form the entry uses.
  const double oldUid = PageUidOf(part, part.pagePos);
  const int32_t oldTarget = part.anim.targetPage;
  TObj* sender = undo ? Part : ApplySender();
  if (code == 131) {
    // The running transition is cancelled before the new target is stored, so that the
    // cancellation cannot act on the value set in the next line.
    RunService().CancelPageTransition(part);
    part.anim.targetPage = target;
  } else if (undo) {
    part.anim.targetPage = -1;
  }
  MovePage(part, pos, sender);
  if (undo) {
    if (code == 131) {
      double* back = &Doubles[static_cast<size_t>(ValueIndex(value))];
      back[0] = oldUid;
      // The target is held in the part as an index but in the entry as a page ID, so it is
      // converted back here; -1 stays the sign for none.
      back[1] = oldTarget >= 0 ? part.GetPageId(oldTarget) : -1;
    } else if (code == 103) {
      WriteBackNumber(word, oldUid);
    }
  }
  return true;
}

// --- Geometry ---

void TRecObjData::SetGeometryDirect(TObj& part, int32_t code, JournalValue value) {
  const uint32_t kind = ValueKind(value);
  // Only the fields are written, with no commit and no notice; ApplyEntry does that for the same
  // codes. Kinds with several doubles are refused, although DecodeNumber would give their first
  // number.
  if (code < 2 || code > 9 || (kind != jvInteger && kind != jvDouble)) return;
  const std::optional<double> n = DecodeNumber(value);
  if (!n) return;
  switch (code) {
    case 2:
      part.x = *n;
      break;
    case 3:
      part.y = *n;
      break;
    case 4:
      part.alpha = ClampedInt(*n);
      break;
    case 5:
      part.angle = *n;
      break;
    case 6:
      part.scaleX = *n;
      break;
    case 7:
      // Code 7 carries a width in pixels, code 6 a scale. With a part 200 wide, 50 becomes scale
      // 0.25; a part of width 0 keeps its scale since the division has no result.
      if (part.width != 0) part.scaleX = *n / part.width;
      break;
    case 8:
      part.scaleY = *n;
      break;
    case 9:
      if (part.height != 0) part.scaleY = *n / part.height;
      break;
  }
}

void TRecObjData::SwapGeometry(TObj& part, int32_t code, JournalValue value) {
  // Only a double can be exchanged, because the old value goes back into the same slot. An integer
  // lives in the value word, which this method does not have access to.
  if (code < 2 || code > 9 || ValueKind(value) != jvDouble || DecodeDoubles(value, 1) == nullptr) return;
  double& stored = Doubles[static_cast<size_t>(ValueIndex(value))];
  const double incoming = stored;
  double* field = nullptr;
  switch (code) {
    case 2:
      field = &part.x;
      break;
    case 3:
      field = &part.y;
      break;
    case 5:
      field = &part.angle;
      break;
    case 6:
    case 7:
      field = &part.scaleX;
      break;
    case 8:
    case 9:
      field = &part.scaleY;
      break;
  }
  // Alpha is an integer field and cannot be reached through the double pointer, so it is exchanged
  // here and `field` stays null for it.
  if (code == 4) {
    stored = part.alpha;
    part.alpha = ClampedInt(incoming);
    return;
  }
  const double size = code == 7 ? part.width : code == 9 ? part.height : 1;
  if (size == 0) return;
  // The exchange is done in the entry's unit. With width 200, scaleX 0.5 and a stored width of 50,
  // current is 100; the slot takes 100 and the scale becomes 0.25. For the other codes size is 1
  // and the value passes unchanged.
  const double current = *field * size;
  stored = current;
  *field = incoming / size;
  // The commit is left to UndoApplyEntry, but the connectors are brought up to date at once, and
  // only when the value really differs.
  if (incoming != current) part.UpdateConnectors(Part);
}

// --- Keyframes ---

namespace {

// The keyframe field a code (111-119, or 1-9 after taking 110 off) writes.
void SetPlacementField(Placement& k, const TObj& part, int32_t field, double v) {
  switch (field) {
    case 1:
      k.pagePos = v;
      break;
    case 2:
      k.x = v;
      break;
    case 3:
      k.y = v;
      break;
    case 4:
      k.alpha = static_cast<int16_t>(ClampedInt(v));
      break;
    case 5:
      k.angle = v;
      break;
    case 6:
      k.scaleX = v;
      break;
    case 7:
      // Sizes are kept in the keyframe as scales, so a width is divided by the part's own width,
      // and a part without width leaves the keyframe alone.
      if (part.width != 0) k.scaleX = v / part.width;
      break;
    case 8:
      k.scaleY = v;
      break;
    case 9:
      if (part.height != 0) k.scaleY = v / part.height;
      break;
  }
}

double PlacementField(const Placement& k, int32_t field) {
  switch (field) {
    case 1:
      return k.pagePos;
    case 2:
      return k.x;
    case 3:
      return k.y;
    case 4:
      return k.alpha;
    case 5:
      return k.angle;
    case 6:
    case 7:
      // Codes for width and for scale read the same field, since SetPlacementField has already
      // turned the width into a scale. The default likewise serves 8 and 9; callers must have
      // limited the field to 1 to 9.
      return k.scaleX;
    default:
      return k.scaleY;
  }
}

}  // namespace

void TRecObjData::SetPlacementValue(TObj& part, int32_t page, int32_t code, JournalValue value) {
  // Keyframes belong to the pages of the parent, so a root part has none.
  if (part.parent == nullptr) return;
  Placement* k = part.GetPlacement(page);
  if (k == nullptr) return;
  const uint32_t kind = ValueKind(value);
  if (code == 132 || code == 133) {
    const double* d = DecodeDoubles(value, code == 132 ? 2 : 5);
    // Both the number of doubles and the exact kind must fit the code, because the doubles are
    // read by position below.
    if (d == nullptr || kind != (code == 132 ? jvTwoDoubles : jvFiveDoubles)) return;
    // Code 133 as its writer lays it out: (the other page's position, that page's ID, this page's
    // position, this page's target, the other page's target).
    k->pagePos = code == 132 ? d[0] : d[2];
    k->targetPage = static_cast<int16_t>(ClampedInt(code == 132 ? d[1] : d[3]));
    if (code == 133) {
      // The other page is stored by ID and looked up in the parent. If it is gone, or has no
      // keyframe for this part, just the first keyframe changes.
      const int32_t other = PageOfId(*part.parent, d[1]);
      if (Placement* second = other == kNoPageId ? nullptr : part.GetPlacement(other)) {
        second->pagePos = d[0];
        second->targetPage = static_cast<int16_t>(ClampedInt(d[4]));
      }
    }
  } else {
    // Three code ranges lead to one field number: 7, 117 and 127 all mean field 7. Codes 120 and
    // 130 give 10 and are refused by the next line.
    const int32_t field = code >= 121 ? code - 120 : code >= 111 ? code - 110 : code;
    if (field < 1 || field > 9) return;
    // A jvPlacement value holds this page's number, the other page's ID and the other page's
    // number. The first comes through DecodeNumber; d is needed for the remaining two.
    const double* d = kind == jvPlacement ? DecodeDoubles(value, 3) : nullptr;
    const std::optional<double> n = DecodeNumber(value);
    if (!n) return;
    SetPlacementField(*k, part, field, *n);
    // The second keyframe is written only for the codes from 121 on, and with the same field
    // conversion as the first.
    if (code >= 121 && d != nullptr) {
      const int32_t other = PageOfId(*part.parent, d[1]);
      if (Placement* second = other == kNoPageId ? nullptr : part.GetPlacement(other))
        SetPlacementField(*second, part, field, d[2]);
    }
  }
  ShellService().RequestBoardUpdate();
}

void TRecObjData::RefreshFromPlacement(TObj& part, int32_t code) {
  if (part.parent == nullptr) return;
  Placement* k = part.GetPlacement(part.parent->pageIndex);
  if (k == nullptr) return;
  // Codes 132 and 133 concern the page position, hence field 1. A plain code from 1 to 9 gives a
  // negative number here and is refused.
  int32_t field = code >= 132 ? 1 : code >= 121 ? code - 120 : code - 110;
  if (field < 1 || field > 9) return;
  const double d = part.parent->pagePos - part.parent->pageIndex;
  const Placement* next = d != 0 ? part.GetNextPlacement() : nullptr;
  const double here = PlacementField(*k, field);
  // Between two pages of the parent the shown value is a linear mix: at d = 0.25 with x going from
  // 100 to 200 it is 0.75 * 100 + 0.25 * 200 = 125. Without a next keyframe the current one holds.
  const double shown = next != nullptr ? (1 - d) * here + d * PlacementField(*next, field) : here;
  TObj* sender = Part;
  switch (field) {
    case 1:
      if (shown != part.pagePos) {
        const double whole = std::floor(shown);
        double pos = shown;
        // A fractional position is kept just below the page count, so with 3 pages it stays under
        // 3 and its whole part still names a page. Whole positions pass without this limit.
        if (shown != whole) pos = std::clamp(shown, 0.0, std::max(0.0, part.PageCount() - 1e-10));
        part.StorePagePos(pos);
        // The target comes from the keyframe of the current page and is not interpolated; it has
        // to be in place before the commit announces the position.
        part.anim.targetPage = k->targetPage;
        part.CommitPagePos(sender, nullptr, -1);
      }
      return;
    case 2:
      if (shown != part.x) {
        part.x = shown;
        part.CommitX(sender, nullptr);
      }
      return;
    case 3:
      if (shown != part.y) {
        part.y = shown;
        part.CommitY(sender, nullptr);
      }
      return;
    case 4:
      // The mix can be fractional, so it is made an integer before the comparison; otherwise alpha
      // would seem changed on every refresh.
      if (const int32_t alpha = ClampedInt(shown); alpha != part.alpha) {
        part.SetAlpha(alpha);
        part.CommitAlpha(sender, nullptr);
      }
      return;
    case 5:
      if (shown != part.angle) {
        part.angle = shown;
        part.CommitAngle(sender, nullptr);
      }
      return;
    case 6:
    case 7:
      if (shown != part.scaleX) {
        part.scaleX = shown;
        part.CommitScaleX(sender, nullptr);
      }
      return;
    default:
      if (shown != part.scaleY) {
        part.scaleY = shown;
        part.CommitScaleY(sender, nullptr);
      }
      return;
  }
}

// --- Variables ---

// The elements a variable value names: numbers or texts, with the ranges of a block (none: a single
// value for every element).
struct TRecObjData::AppliedElements {
  // isText tells which of the two lists is filled. Ranges are half-open and use up the elements in
  // order, so the list has as many entries as the ranges have indexes in total.
  bool isText = false;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  std::vector<std::pair<int32_t, int32_t>> ranges;
};

namespace {

template <class T>
void AppendNumbers(const std::vector<uint8_t>& data, size_t count, std::vector<double>& out) {
  // The caller must have checked that data holds count * sizeof(T) bytes. memcpy is used because a
  // byte vector gives no right to read its contents through a pointer to T.
  for (size_t i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, data.data() + i * sizeof(T), sizeof(T));
    out.push_back(static_cast<double>(v));
  }
}

// Stores element `i` of `e` into element `index` of the variable's values or of its pending copy; true
// when it differed.
bool StoreVariableElement(TValData& var, size_t index, const TRecObjData::AppliedElements& e, size_t i,
                          bool pending) {
  // The variable's type decides how the element is stored: numbers become text for a string
  // variable, and texts are parsed for a numeric one. An index beyond the chosen list stores
  // nothing.
  if (var.type == vtString) {
    std::vector<std::string>& texts = pending ? var.pendingTexts : var.texts;
    if (index >= texts.size()) return false;
    std::string v = e.isText ? e.texts[i] : DoubleText(e.numbers[i]);
    if (texts[index] == v) return false;
    texts[index] = std::move(v);
    return true;
  }
  const double v = e.isText ? ParseNumber(e.texts[i]) : e.numbers[i];
  if (var.type == vtInt) {
    std::vector<int32_t>& ints = pending ? var.pendingInts : var.ints;
    // The comparison uses the clamped integer, the value that would be stored, so a difference
    // only in the fraction is no change.
    if (index >= ints.size() || ints[index] == ClampedInt(v)) return false;
    ints[index] = ClampedInt(v);
    return true;
  }
  std::vector<double>& doubles = pending ? var.pendingDoubles : var.doubles;
  if (index >= doubles.size() || doubles[index] == v) return false;
  doubles[index] = v;
  return true;
}

// Visits every (variable index, element) pair the value assigns, skipping indexes beyond the variable.
template <class Visit>
void ForEachAssigned(const TValData& var, const TRecObjData::AppliedElements& e, Visit visit) {
  const auto size = static_cast<size_t>(std::max(var.elementCount, 0));
  // No ranges means a single value, and element 0 is then assigned to every index of the variable.
  if (e.ranges.empty()) {
    for (size_t index = 0; index < size; ++index) visit(index, 0);
    return;
  }
  // i also advances over indexes that are skipped, so later ranges keep their own elements. With 5
  // variable elements and the ranges 3 to 7 and 0 to 2, indexes 3 and 4 take elements 0 and 1,
  // elements 2 and 3 are dropped, and indexes 0 and 1 take elements 4 and 5.
  size_t i = 0;
  for (const auto& [start, end] : e.ranges)
    for (int64_t index = start; index < end; ++index, ++i)
      if (static_cast<size_t>(index) < size) visit(static_cast<size_t>(index), i);
}

}  // namespace

bool TRecObjData::DecodeElements(JournalValue value, AppliedElements& e) {
  switch (ValueKind(value)) {
    case jvInteger:
    case jvDouble:
      if (const auto n = DecodeNumber(value)) {
        e.numbers = {*n};
        return true;
      }
      return false;
    case jvString:
      if (const auto t = DecodeText(value)) {
        e.isText = true;
        e.texts = {*t};
        return true;
      }
      return false;
    case jvBlock:
      break;
    default:
      return false;
  }
  const TRecArrayData* block = DecodeBlock(value);
  // Ranges come in start and end pairs, so an odd count is refused. A failure further down can
  // leave `e` partly filled; callers must discard it when the answer is false.
  if (block == nullptr || block->Ranges.empty() || block->Ranges.size() % 2 != 0) return false;
  int64_t count = 0;
  for (size_t i = 0; i < block->Ranges.size(); i += 2) {
    if (block->Ranges[i] < 0 || block->Ranges[i + 1] < block->Ranges[i]) return false;
    e.ranges.emplace_back(block->Ranges[i], block->Ranges[i + 1]);
    count += block->Ranges[i + 1] - block->Ranges[i];
  }
  // From here each block type must hold at least n elements; surplus data is ignored, but a
  // shortage rejects the whole value, so no element is ever read past the data.
  const auto n = static_cast<size_t>(count);
  switch (block->Type) {
    case btInts:
      if (block->Data.size() / 4 < n) return false;
      AppendNumbers<int32_t>(block->Data, n, e.numbers);
      return true;
    case btDoubles:
      if (block->Data.size() / 8 < n) return false;
      AppendNumbers<double>(block->Data, n, e.numbers);
      return true;
    case btInkChange:
      if (block->Data.size() < n) return false;
      AppendNumbers<uint8_t>(block->Data, n, e.numbers);
      return true;
    case btStrings:
      if (block->StringData.size() < n) return false;
      e.isText = true;
      e.texts.assign(block->StringData.begin(), block->StringData.begin() + static_cast<std::ptrdiff_t>(n));
      return true;
    default:
      return false;
  }
}

void TRecObjData::ApplyVariableValue(TValData& var, JournalValue value) {
  AppliedElements e;
  if (!DecodeElements(value, e)) return;
  const uint8_t type = e.isText ? vtString : vtDouble;
  // The variable takes the type of the incoming value before anything is stored, and numbers
  // always mean vtDouble, even when the block holds integers.
  if (var.type != type) ChangeType(var, type, nullptr);
  bool changed = false;
  ForEachAssigned(var, e, [&](size_t index, size_t i) {
    // The store stands on the left of || on purpose: with the operands swapped, the first change
    // would make the remaining elements be skipped.
    changed = StoreVariableElement(var, index, e, i, false) || changed;
  });
  if (changed) NotifyChanged(var, ExecCause::RecordingPart);
}

void TRecObjData::ApplyVariableElements(TValData& var, JournalValue value) {
  AppliedElements e;
  if (!DecodeElements(value, e)) return;
  const uint8_t type = e.isText ? vtString : vtDouble;
  if (var.type != type) ChangeType(var, type, nullptr);
  const auto size = static_cast<size_t>(std::max(var.elementCount, 0));
  // Marks from an earlier entry that is still waiting are kept, and resize adds zeros only for new
  // positions, so several entries can gather in the pending copy.
  std::vector<uint8_t>& marks = var.pendingMarks ? *var.pendingMarks : var.pendingMarks.emplace();
  marks.resize(size, 0);
  ForEachAssigned(var, e, [&](size_t index, size_t i) {
    // The result is ignored: an element is marked as assigned even when its pending value was
    // already the same.
    StoreVariableElement(var, index, e, i, true);
    marks[index] = 1;
  });
  // The flag keeps the variable from being queued twice; later entries just add to the pending
  // values until the queue is worked off.
  if (!var.queued) {
    var.queued = true;
    RunService().QueueChangedValue(var);
  }
}

// --- Recorded ink ---

namespace {

// The runs of an ink block, checked against its bytes: the recorded size, and per run its first layer
// position, its length and where its bytes start in the data.
struct InkRuns {
  int32_t width = 0;
  int32_t height = 0;
  struct Run {
    int64_t position, length, offset;
  };
  std::vector<Run> runs;
  TRect bounds;  // in the recorded grid
};

std::optional<InkRuns> CheckInkBlock(const TRecArrayData& block) {
  // The first pair of ranges is the header, so at least two pairs are needed for one run. The data
  // begins with four bytes for the recorded size.
  if (block.Type != btInkChange || block.Ranges.size() < 4 || block.Ranges.size() % 2 != 0 ||
      block.Data.size() < 4)
    return std::nullopt;
  InkRuns ink;
  // Width and height are 16-bit numbers with the low byte first: the bytes 128 and 2 give 128 + 2
  // * 256 = 640.
  ink.width = block.Data[0] | block.Data[1] << 8;
  ink.height = block.Data[2] | block.Data[3] << 8;
  if (ink.width == 0 || ink.height == 0) return std::nullopt;
  const int64_t pixels = int64_t{ink.width} * ink.height;
  int64_t offset = 4;
  // The box starts inside out, so the first run sets all four sides through min and max.
  int64_t left = ink.width, top = ink.height, right = 0, bottom = 0;
  for (size_t i = 2; i < block.Ranges.size(); i += 2) {
    // Range positions count the four size bytes, so 4 is taken off to get a layer position: 14 to
    // 24 means pixels 10 to 20. The run's bytes are packed one after another, which is why
    // `offset` is kept apart from the position.
    const int64_t start = int64_t{block.Ranges[i]} - 4, end = int64_t{block.Ranges[i + 1]} - 4;
    if (start < 0 || end < start || end > pixels ||
        offset + (end - start) > static_cast<int64_t>(block.Data.size()))
      return std::nullopt;
    if (end == start) continue;
    ink.runs.push_back({start, end - start, offset});
    offset += end - start;
    // Using end - 1 gives the row of the last pixel. At width 100 the run 250 to 260 lies in row 2
    // and spans columns 50 to 60, while 290 to 310 touches rows 2 and 3 and counts as full width.
    const int64_t row0 = start / ink.width, row1 = (end - 1) / ink.width;
    top = std::min(top, row0);
    bottom = std::max(bottom, row1 + 1);
    // A run that wraps to the next row covers the whole width.
    left = std::min(left, row0 == row1 ? start % ink.width : 0);
    right = std::max(right, row0 == row1 ? (end - 1) % ink.width + 1 : int64_t{ink.width});
  }
  if (ink.runs.empty()) return std::nullopt;
  ink.bounds = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                static_cast<int32_t>(bottom)};
  return ink;
}

// The target of recorded ink: a layer of width x height with its change plane and baseline mask, each
// none when absent.
struct InkTarget {
  // The pointers are borrowed from the layer, its cache or the journal's baseline, and must not
  // outlive them.
  uint8_t* ink = nullptr;
  uint8_t* changes = nullptr;
  uint8_t* baseline = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// Equal sizes: every run's bytes into the layer, or exchanged with the layer's.
TRect PaintRunsDirect(const InkRuns& ink, TRecArrayData& block, const InkTarget& to, bool exchange) {
  // Run positions were checked against the recorded size, so they fit the layer only because the
  // caller has made sure that both sizes are equal.
  for (const InkRuns::Run& run : ink.runs) {
    uint8_t* bytes = block.Data.data() + run.offset;
    uint8_t* layer = to.ink + run.position;
    // An exchange leaves the layer's old bytes in the block, so painting the same block once more
    // with exchange restores the layer.
    if (exchange)
      std::swap_ranges(bytes, bytes + run.length, layer);
    else
      std::copy_n(bytes, run.length, layer);
    for (uint8_t* plane : {to.changes, to.baseline})
      if (plane != nullptr) std::fill_n(plane + run.position, run.length, uint8_t{1});
  }
  return ink.bounds;
}

// Other sizes: the layer under the runs resampled into the recorded grid, the runs put there (or
// exchanged with it), and the result resampled back wherever a run pixel is near. Null bounds when
// memory runs out.
std::optional<TRect> PaintRunsResampled(const InkRuns& ink, TRecArrayData& block, const InkTarget& to,
                                        bool exchange) {
  const int32_t w = ink.width, h = ink.height, W = to.width, H = to.height;
  // One allocation holds two planes of w * h bytes, the ink values and then the marks of run
  // pixels. Nothing here clears the marks, so the buffer has to arrive zeroed.
  InkBuffer grid = AllocInkBuffer(uint64_t{2} * static_cast<uint64_t>(w) * static_cast<uint64_t>(h));
  if (!grid) return std::nullopt;
  uint8_t* marks = grid.get() + int64_t{w} * h;
  // The recorded pixels that read the runs' area when resampled back lie one pixel around it.
  const TRect area = Intersect(
      {ink.bounds.left - 1, ink.bounds.top - 1, ink.bounds.right + 1, ink.bounds.bottom + 1}, {0, 0, w, h});
  // The layer's own ink is brought into the grid first. Pixels at a run's edge then blend with
  // what was there, and an exchange has old ink to hand back to the block.
  for (int32_t i = area.top; i < area.bottom; ++i)
    for (int32_t j = area.left; j < area.right; ++j)
      grid[int64_t{i} * w + j] = SampleInk2Bit(to.ink, W, InkSourcePos(W, H, w, h, i, j));
  for (const InkRuns::Run& run : ink.runs) {
    uint8_t* bytes = block.Data.data() + run.offset;
    uint8_t* cells = grid.get() + run.position;
    if (exchange)
      std::swap_ranges(bytes, bytes + run.length, cells);
    else
      std::copy_n(bytes, run.length, cells);
    std::fill_n(marks + run.position, run.length, uint8_t{1});
  }
  const auto scaled = [](int32_t v, int32_t from, int32_t onto) {
    return static_cast<int32_t>(int64_t{v} * onto / from);
  };
  // The scaled edges are cut to whole pixels, so the area is widened by one on each side. From 320
  // to 640 columns, edge 10 maps to 20 and the area starts at 19.
  const TRect target{scaled(area.left, w, W) - 1, scaled(area.top, h, H) - 1, scaled(area.right, w, W) + 1,
                     scaled(area.bottom, h, H) + 1};
  return ResampleInkMarked(grid.get(), marks, w, h, to.ink, {to.changes, to.baseline}, W, H, target);
}

// A recording part inside another part: its recorded grid lies on that part's box, scaled to it. Every
// layer pixel inside the mapped bounds of the runs is carried back through the part's transform into the
// grid and takes the 2-bit bilinear value there when one of the four recorded pixels it reads lies in a
// run. Null bounds when memory runs out.
std::optional<TRect> PaintRunsThroughParent(const InkRuns& ink, const TRecArrayData& block,
                                            const InkTarget& to, const TObj& parent, const TObj& board) {
  const int32_t w = ink.width, h = ink.height, W = to.width, H = to.height;
  // An empty rectangle says that nothing was painted; null is reserved for missing memory, and the
  // caller treats the two differently.
  if (parent.width <= 0 || parent.height <= 0) return TRect{};
  InkBuffer grid = AllocInkBuffer(uint64_t{2} * static_cast<uint64_t>(w) * static_cast<uint64_t>(h));
  if (!grid) return std::nullopt;
  uint8_t* marks = grid.get() + int64_t{w} * h;
  for (const InkRuns::Run& run : ink.runs) {
    std::copy_n(block.Data.data() + run.offset, run.length, grid.get() + run.position);
    std::fill_n(marks + run.position, run.length, uint8_t{1});
  }
  DrawTransform t;
  parent.GetBoundsRect(&board, 1, 1, &t);
  const TRect boardBox = board.GetBoundsRect(&board, 1, 1, nullptr);
  // A board without a size borrows the layer's, which makes the scale between board and layer 1
  // and avoids a division by zero.
  const double bw = board.width > 0 ? board.width : W, bh = board.height > 0 ? board.height : H;
  // Grid pixels per unit of the part: a grid 400 wide on a part 200 wide gives 2. Part coordinates
  // have their origin at the centre, so grid column 0 maps to -100 and column 400 to 100.
  const double gridX = w / static_cast<double>(parent.width), gridY = h / static_cast<double>(parent.height);
  // Grid point -> layer point, and back.
  const auto toLayer = [&](double gx, double gy, double& lx, double& ly) {
    const double px = gx / gridX - parent.width * 0.5, py = gy / gridY - parent.height * 0.5;
    lx = (t.toTarget.X(px, py) - boardBox.left) * W / bw;
    ly = (t.toTarget.Y(px, py) - boardBox.top) * H / bh;
  };
  double left = W, top = H, right = 0, bottom = 0;
  // All four corners are mapped because a turned part can have its extreme points at any of them.
  for (const auto& [gx, gy] : {std::pair<int32_t, int32_t>{ink.bounds.left, ink.bounds.top},
                               {ink.bounds.right, ink.bounds.top},
                               {ink.bounds.right, ink.bounds.bottom},
                               {ink.bounds.left, ink.bounds.bottom}}) {
    double lx = 0, ly = 0;
    toLayer(gx, gy, lx, ly);
    left = std::min(left, lx), right = std::max(right, lx), top = std::min(top, ly),
    bottom = std::max(bottom, ly);
  }
  // Rounding outwards with one more pixel keeps edge pixels whose samples still reach a run. The
  // clip to the layer is what makes the writes in the loops below stay inside it.
  const TRect area =
      Intersect({static_cast<int32_t>(std::floor(left)) - 1, static_cast<int32_t>(std::floor(top)) - 1,
                 static_cast<int32_t>(std::ceil(right)) + 1, static_cast<int32_t>(std::ceil(bottom)) + 1},
                {0, 0, W, H});
  TRect painted{W, H, 0, 0};
  for (int32_t i = area.top; i < area.bottom; ++i) {
    for (int32_t j = area.left; j < area.right; ++j) {
      // This reverses toLayer: layer pixel to board point, then through toLocal into the part, and
      // from there into the grid. Going backwards from each layer pixel leaves no holes when the
      // part is enlarged.
      const double bx = j * bw / W + boardBox.left, by = i * bh / H + boardBox.top;
      const double px = t.toLocal.X(bx, by), py = t.toLocal.Y(bx, by);
      const std::optional<InkSamplePos> at =
          InkPointPos((px + parent.width * 0.5) * gridX, (py + parent.height * 0.5) * gridY, w, h);
      // Pixels that map outside the grid, or whose samples touch no run, keep their ink; otherwise
      // the empty grid around the runs would erase the layer.
      if (!at || !AnyInkMark(marks, w, *at)) continue;
      const int64_t k = int64_t{i} * W + j;
      to.ink[k] = SampleInk2Bit(grid.get(), w, *at);
      for (uint8_t* plane : {to.changes, to.baseline})
        if (plane != nullptr) plane[k] = 1;
      painted = {std::min(painted.left, j), std::min(painted.top, i), std::max(painted.right, j + 1),
                 std::max(painted.bottom, i + 1)};
    }
  }
  return painted.IsEmpty() ? TRect{} : painted;
}

}  // namespace

void TRecObjData::PaintInk(int32_t page, TRecArrayData& block, bool exchange) {
  if (!ModeFlags().BoardRunning) return;
  const std::optional<InkRuns> ink = CheckInkBlock(block);
  if (!ink) return;
  // Undo exchanges ink on the shown board; a recording paints on its own board, through the transform
  // of the part it sits in when that is not the board.
  TObj* board = exchange ? ShellService().DocumentRoot() : Part->root;
  if (board == nullptr) return;
  // `frame` is set only for playback inside another part. An exchange never has one, which matters
  // because PaintRunsThroughParent copies and cannot exchange.
  const TObj* frame = !exchange && Part->parent != nullptr && Part->parent != board ? Part->parent : nullptr;
  RunServices& run = RunService();
  WhiteboardServices& whiteboard = WhiteboardService();
  InkTarget to;
  TKRDrawDataCache* cache = nullptr;
  if (!exchange && run.OfflineRunActive() && board == run.RunningRoot()) {
    // In an offline run the ink map is requested at the recorded size, so without a frame the
    // direct path applies. There is no cache then, and thus no change plane.
    to.ink = whiteboard.GetObjectInkMap(*board, ink->width, ink->height, page);
    to.width = ink->width;
    to.height = ink->height;
  } else {
    cache = whiteboard.GetDrawDataCache(page);
    if (cache == nullptr || cache->InkPlane() == nullptr) return;
    to.ink = cache->InkPlane();
    to.changes = cache->changePlane;
    to.width = cache->width;
    to.height = cache->height;
    if (!exchange && !InkBase.empty()) {
      if (InkWidth != cache->width || InkHeight != cache->height) ResizeBaseline(cache->width, cache->height);
      // The mask is used only if its size matches by now. ResizeBaseline may have kept the old
      // size, and run positions would then fall on the wrong mask bytes.
      if (InkWidth == cache->width && InkHeight == cache->height) to.baseline = InkMask;
    }
  }
  if (to.ink == nullptr) return;
  std::optional<TRect> painted;
  if (frame != nullptr)
    painted = PaintRunsThroughParent(*ink, block, to, *frame, *board);
  else if (ink->width == to.width && ink->height == to.height)
    painted = PaintRunsDirect(*ink, block, to, exchange);
  else
    painted = PaintRunsResampled(*ink, block, to, exchange);
  // Null means that memory ran out. The method ends before the exchanged bit is flipped, so the
  // bit keeps agreeing with the block's contents.
  if (!painted) return;
  // Ranges[1] is the header item, which CheckInkBlock has shown to exist. Two exchanges flip the
  // bit back.
  if (exchange) block.Ranges[1] ^= kInkExchangedBit;
  // Without a cache there is no view to refresh; the board is flagged instead, and the notice
  // below is skipped.
  if (cache == nullptr) {
    board->SetChangeFlags(board->changeFlags | cfExported);
    return;
  }
  if (painted->IsEmpty()) return;
  const auto toBoard = [](int32_t v, int32_t boardSide, int32_t layerSide) {
    return static_cast<int32_t>(int64_t{v} * boardSide / layerSide);
  };
  // The engine's board, whose rectangles the view and the hub take: the recording's own root may be
  // another size, and the journal that receives a share's ink is a root of its own.
  const auto [pageWidth, pageHeight] = whiteboard.PageSize();
  // A page without a size falls back to the layer's, so the bounds are then passed on unscaled.
  const int32_t bw = pageWidth > 0 ? pageWidth : to.width;
  const int32_t bh = pageHeight > 0 ? pageHeight : to.height;
  const TRect bounds{toBoard(painted->left, bw, to.width), toBoard(painted->top, bh, to.height),
                     toBoard(painted->right, bw, to.width), toBoard(painted->bottom, bh, to.height)};
  TObj* shown = ShellService().DocumentRoot();
  // Redrawing is needed only if the painted page is the one shown, with one pixel of margin for
  // the rounding in toBoard. The notice below goes out for other pages too.
  if (shown != nullptr && page == shown->pageIndex)
    whiteboard.InvalidateRect(
        whiteboard.ViewToImageRect({bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1}));
  JournalService().NotifyDrawLayerChanged(&bounds, page, Part, 1);
  cache->dirty = true;
}

void TRecObjData::ApplyDrawLayerBlock(int32_t page, TRecArrayData& block) { PaintInk(page, block, false); }

void TRecObjData::SwapDrawLayerBlock(int32_t page, TRecArrayData& block) { PaintInk(page, block, true); }

void TRecObjData::ResizeBaseline(int32_t width, int32_t height) {
  if (InkBase.empty() || (width == InkWidth && height == InkHeight)) return;
  // No plane size means the dimensions cannot be used, and the baseline stays at its old size;
  // PaintInk checks for that afterwards.
  const std::optional<uint64_t> plane = InkPlaneBytes(width, height);
  if (!plane) return;
  std::vector<uint8_t> resized;
  try {
    resized.assign(*plane * 2 + 4, 0);
  } catch (const std::bad_alloc&) {
    return;  // the old baseline stays
  }
  // Ink and mask are both resampled from the old buffer before it is replaced, since InkMask
  // points into InkBase.
  ResampleInk2Bit(InkBase.data(), InkWidth, InkHeight, resized.data(), width, height);
  ResampleInkMask(InkMask, InkWidth, InkHeight, resized.data() + *plane, width, height);
  InkBase = std::move(resized);
  // The mask starts right after the ink plane of the new size, so the pointer has to be set again
  // together with the width and height.
  InkMask = InkBase.data() + *plane;
  InkWidth = width;
  InkHeight = height;
}

// --- The view ---

void TRecObjData::ApplyView(double left, double top, double right, double bottom) {
  WhiteboardServices& whiteboard = WhiteboardService();
  const auto [w, h] = whiteboard.PageSize();
  // The arguments are fractions of the page: on a page 800 wide, 0.25 and 0.75 become 200 and 600.
  const TRect rect{ClampedInt(w * left), ClampedInt(h * top), ClampedInt(w * right), ClampedInt(h * bottom)};
  // A view that is already requested is not requested again, which also spares the redraw of the
  // whole page below.
  if (rect == whiteboard.RequestedView()) return;
  whiteboard.RequestView(rect, Part);
  whiteboard.InvalidateRect({0, 0, w, h});
}

}  // namespace quillory
