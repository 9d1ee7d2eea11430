/*
 * Encodes property values of parts and variables as words for journal entries, turns recorded
 * references back into live parts and variables, and measures and edits the entry list. An entry
 * is three integers in Entries: a reference, a code word with its wait bits, and a value word.
 * References are row numbers in PartRefs or VarRefs, whose rows pair a path with a pointer that is
 * looked up again when it is null. Larger values are appended to Doubles, Strings or Blocks, and
 * the value word carries a kind and an index, so rows already handed out must keep their
 * positions. Duration and ink bounds are worked out by walking the entries, after a build from the
 * text if the journal is empty.
 */
#include "journal/Recobj.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Binio.h"
#include "core/Clock.h"
#include "core/Vfile.h"
#include "journal/Hub.h"
#include "run/Services.h"
#include "tables/Services.h"

namespace quillory {

// Paths are relative to Target, which is the parent, or the part itself when it has no parent, so
// Target starts out non-null.
TRecObjData::TRecObjData(TObj& part)
    : Part(&part), LastPartPage(part.pageIndex), Target(part.parent ? part.parent : &part) {}

TRecObjData::~TRecObjData() {
  // A part deleted while it plays leaves no slot behind in the hub's players.
  if (TCommToLXLinkF* hub = Playing ? CommToLXLink() : nullptr) hub->RemovePlayer(*Part);
  FreePointerCopy();
}

// --- Queries ---

bool TRecObjData::IsEmpty() const {
  // Fewer than three integers do not make an entry. A single wait entry with code 0 also counts as
  // empty, whatever its wait: {kWaitRef, 0, 50} is empty.
  return Entries.size() < 3 || (Entries.size() == 3 && Entries[0] == kWaitRef && Entries[1] == 0);
}

namespace {

// The wait an entry carries: a wait entry's own (its magnitude), else the wait bits of the code word.
int64_t EntryWait(const JournalEntry& e) {
  // Widened before abs, because the magnitude of the smallest int32_t does not fit in 32 bits.
  return e.ref == kWaitRef ? std::abs(int64_t{e.value}) : CodeWait(e.code);
}

}  // namespace

// Not a pure query: on an empty journal it runs ComputeInkBounds, which builds the entries and
// also sets InkBounds.
int32_t TRecObjData::GetDurationMs() {
  // Measuring the ink builds an empty journal from its text.
  if (IsEmpty()) ComputeInkBounds();
  // Summed in 64 bits and cut to the int32_t maximum only at the end. A step is 10 ms, so waits of
  // 5 and 20 steps give 250 ms.
  int64_t steps = 0;
  for (int32_t i = 0; i < EntryCount(); ++i) steps += EntryWait(EntryAt(i));
  return static_cast<int32_t>(std::min<int64_t>(steps * 10, std::numeric_limits<int32_t>::max()));
}

void TRecObjData::GrowDoubles() { Doubles.resize(Doubles.size() + kDoubleGrowth); }

// DoubleCount, not Doubles.size(), is the number of values in use; the vector runs ahead of it in
// blocks of kDoubleGrowth.
int32_t TRecObjData::AddDoubleGrowing(double value) {
  while (static_cast<size_t>(DoubleCount) >= Doubles.size()) GrowDoubles();
  Doubles[static_cast<size_t>(DoubleCount)] = value;
  // Grows as soon as the last slot is filled, so at least one free slot remains after each call.
  if (static_cast<size_t>(++DoubleCount) == Doubles.size()) GrowDoubles();
  return DoubleCount - 1;
}

// Equal texts are not merged; each call adds a row and returns its index.
int32_t TRecObjData::AddString(const std::string& text) {
  Strings.push_back(text);
  return static_cast<int32_t>(Strings.size()) - 1;
}

// The index is not checked: the caller keeps i within 0 to EntryCount() - 1.
JournalEntry TRecObjData::EntryAt(int32_t i) const {
  const size_t at = static_cast<size_t>(i) * 3;
  return {Entries[at], Entries[at + 1], Entries[at + 2]};
}

// --- References ---

namespace {

// The name of `var` in its owner's variable table; "" when the owner does not list it.
std::string VariableName(const TValData* var) {
  // The variable is matched by address, so two owners may use the same name without being
  // confused.
  if (!var->owner) return {};
  for (const VariableEntry& entry : var->owner->scriptData.variables)
    if (entry.Value() == var) return entry.name;
  return {};
}

}  // namespace

// Only direct children get the "+/" form; a deeper descendant is named relative to Target like
// other parts. ResolvePartPath must keep reading both forms.
std::string TRecObjData::PartRefPath(TObj* part) const {
  // A child of the recording part is named from the part itself, so it still resolves after the
  // recording part moved to another parent.
  if (part->parent == Part) return "+/" + part->name;
  return part->GetRelativePath(Target);
}

TObj* TRecObjData::ResolvePartPath(const std::string& path) const {
  // Drops the two characters "+/" and searches from the recording part: "+/Lamp" looks up "Lamp"
  // there.
  if (path.size() > 1 && path[0] == '+') return Part->FindByPathOrSelf(path.substr(2));
  return Target ? Target->FindByPathOrSelf(path) : nullptr;
}

int32_t TRecObjData::FindOrAddPartRef(TObj* part) {
  // The member itself is the loop counter, so a hit leaves lastPartRef_ on the row found; after a
  // miss AddPartRef sets it to the new row.
  for (lastPartRef_ = 0; lastPartRef_ < PartRefs.size(); ++lastPartRef_)
    if (PartRefs[lastPartRef_].part == part) return static_cast<int32_t>(lastPartRef_);
  return AddPartRef(part);
}

// Adds without looking for an existing row, and needs a non-null part because the path is taken
// from it at once.
int32_t TRecObjData::AddPartRef(TObj* part) {
  PartRefs.push_back({PartRefPath(part), part});
  lastPartRef_ = PartRefs.size() - 1;
  return static_cast<int32_t>(lastPartRef_);
}

// Variable ids count rows of VarRefs, apart from the part ids, so the same number can mean a part
// in one table and a variable in the other.
int32_t TRecObjData::GetVariableRefId(TValData* var) {
  for (size_t i = 0; i < VarRefs.size(); ++i)
    if (VarRefs[i].var == var) return static_cast<int32_t>(i);
  return AddVariableRef(var);
}

// The path is the owner's path, a slash and the name: variable "n" of the child "Lamp" becomes
// "+/Lamp/n". Without an owner only "/" remains.
int32_t TRecObjData::AddVariableRef(TValData* var) {
  std::string path = var->owner ? PartRefPath(var->owner) : std::string();
  VarRefs.push_back({path + "/" + VariableName(var), var});
  return static_cast<int32_t>(VarRefs.size()) - 1;
}

// Looks the path up only when the row has no pointer and keeps the result. A failed lookup leaves
// null in the row, so the next call tries again; an id out of range gives null.
TObj* TRecObjData::ResolvePartRefPath(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= PartRefs.size()) return nullptr;
  PartRef& row = PartRefs[static_cast<size_t>(id)];
  if (!row.part) row.part = ResolvePartPath(row.path);
  return row.part;
}

TValData* TRecObjData::ResolveVariableRef(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= VarRefs.size()) return nullptr;
  VariableRef& row = VarRefs[id];
  if (row.var) return row.var;
  // The last slash splits owner from name: "+/Lamp/n" gives owner "+/Lamp" and name "n". A path
  // without a slash names a variable of the recording part's parent.
  const size_t slash = row.path.rfind('/');
  TObj* owner = slash == std::string::npos ? Part->parent : ResolvePartPath(row.path.substr(0, slash));
  row.var = FindVariable(owner, slash == std::string::npos ? row.path : row.path.substr(slash + 1));
  return row.var;
}

// Returns the first entry with that name, and null for a null part, so an owner that was not found
// needs no check by the caller.
TValData* TRecObjData::FindVariable(TObj* part, const std::string& name) {
  if (!part) return nullptr;
  for (const VariableEntry& entry : part->scriptData.variables)
    if (entry.name == name) return entry.Value();
  return nullptr;
}

// Moves references from originals to their copies through lastCopy. Rows whose part or owner has
// no copy keep both pointer and path.
void TRecObjData::RetargetToCopies() {
  for (PartRef& row : PartRefs) {
    if (!row.part || !row.part->lastCopy) continue;
    row.part = row.part->lastCopy;
    // The path is made after the pointer is switched, so that it names the copy and not the
    // original.
    row.path = PartRefPath(row.part);
  }
  for (VariableRef& row : VarRefs) {
    if (!row.var || !row.var->owner || !row.var->owner->lastCopy) continue;
    TObj* copy = row.var->owner->lastCopy;
    // The name has to be read while row.var still points at the original, since VariableName
    // searches the original owner's table.
    const std::string name = VariableName(row.var);
    // A copy without the variable keeps the row as it is.
    if (TValData* var = FindVariable(copy, name)) {
      row.path = PartRefPath(copy) + "/" + name;
      row.var = var;
    }
  }
}

// Lists a part before its children, depth first. Child paths end in a slash: an empty prefix with
// child "a" and grandchild "b" gives "", "a/" and "a/b/".
void TRecObjData::CollectPartPaths(std::vector<PartRef>& list, const std::string& prefix, TObj* part) {
  list.push_back({prefix, part});
  for (const auto& child : part->children) CollectPartPaths(list, prefix + child->name + "/", child.get());
}

// --- Values ---

JournalValue TRecObjData::AddBlock(std::unique_ptr<TRecArrayData> block) {
  // The journal takes ownership, and the block's position in Blocks becomes the index in the value
  // word.
  Blocks.push_back(std::move(block));
  return MakeValue(jvBlock, static_cast<int32_t>(Blocks.size()) - 1);
}

namespace {

// The elements a variable really holds of its type, never more than its element count.
int32_t HeldElements(const TValData& var) {
  size_t held = 0;
  if (var.type == vtInt) held = var.ints.size();
  if (var.type == vtDouble) held = var.doubles.size();
  if (var.type == vtString) held = var.texts.size();
  // A negative element count is taken as 0 and other types hold nothing. A count of 10 with 4
  // stored integers gives 4, which keeps the block copies inside the vector.
  return static_cast<int32_t>(std::min<size_t>(held, static_cast<size_t>(std::max(var.elementCount, 0))));
}

}  // namespace

JournalValue TRecObjData::EncodeSingle(const TValData& var) {
  // A variable with nothing stored is encoded as the number 0, even when its type is string.
  if (HeldElements(var) < 1) return EncodeNumber(0);
  if (var.type == vtString) return MakeValue(jvString, AddString(var.texts[0]));
  return EncodeNumber(var.type == vtInt ? var.ints[0] : var.doubles[0]);
}

JournalValue TRecObjData::EncodeVariable(TValData* var) {
  // The declared count, not the held one, decides the form: a variable of two or more elements
  // becomes a block even if fewer are stored.
  if (var->elementCount <= 1) return EncodeSingle(*var);
  const int32_t n = HeldElements(*var);
  auto block = std::make_unique<TRecArrayData>();
  switch (var->type) {
    case vtInt:
      block->SetInts(n, var->ints.data());
      break;
    case vtDouble:
      block->SetDoubles(n, var->doubles.data());
      break;
    case vtString:
      block->SetStrings(n, var->texts);
      break;
    default:
      return EncodeNumber(0);
  }
  return AddBlock(std::move(block));
}

// Encodes just the elements marked as changed, and returns the bare word 0 when there are no marks
// or none is set. The marks are read here but not cleared.
JournalValue TRecObjData::EncodeChangedElements(TValData* var) {
  // The change marks: one byte per element, non-zero where the element changed.
  if (!var->pendingMarks) return 0;
  const std::vector<uint8_t>& marks = *var->pendingMarks;
  if (var->elementCount <= 1) return !marks.empty() && marks[0] ? EncodeSingle(*var) : 0;
  // Limited by the marks as well as the stored elements, so neither array is read past its end.
  const int32_t n = std::min(HeldElements(*var), static_cast<int32_t>(marks.size()));
  auto block = std::make_unique<TRecArrayData>();
  switch (var->type) {
    case vtInt:
      block->SetChangedInts(n, marks.data(), var->ints.data());
      break;
    case vtDouble:
      block->SetChangedDoubles(n, marks.data(), var->doubles.data());
      break;
    case vtString:
      block->SetChangedStrings(n, marks.data(), var->texts);
      break;
    default:
      return 0;
  }
  // Without a changed range the block is dropped before it reaches Blocks, so no index is used up.
  if (block->Ranges.empty()) return 0;
  return AddBlock(std::move(block));
}

// Replaces the page number by the page's id and keeps the fraction, cut to 8 decimals. Position
// 2.25 on a page with id 7 gives 7.25.
double PageUidOf(TObj& part, double pos) {
  const double page = std::floor(pos);
  const double fraction = std::floor((pos - page) * 1e8) / 1e8;
  return part.GetPageId(static_cast<int32_t>(page)) + fraction;
}

namespace {

bool IsRunning() { return RunService().IsRunning(); }

// The click value: 1, for a recording part 10 to 13 by its journal's state.
double ClickValue(const TObj& part) {
  if (part.kind != kindRecording) return 1;
  const auto* journal = dynamic_cast<const TRecObjData*>(part.kindData.get());
  // A recording part whose kind data is missing or of another type is treated as jsEmpty.
  const uint8_t state = journal ? journal->State : uint8_t{jsEmpty};
  return state <= jsRecording ? 10 : 8 + state;
}

// "<r>,<s>,<c>" as page playback start sends it, r given.
std::string PlaybackText(TObj& part, int running) {
  const auto [start, count] = RunService().PagePlayback(part);
  return std::to_string(running) + "," + std::to_string(start) + "," + std::to_string(count);
}

// Geometry value `k` (0-8: page position, x, y, alpha, angle, scale x, width x scale x, scale y,
// height x scale y) of a part, or of one of its keyframes, which has the same fields; codes 1-9, 111-115
// and 121-129 count in this order.
template <class Geometry>
double GeometryValue(const Geometry& g, const TObj& part, int32_t k) {
  // k is not checked: anything outside 0 to 7 yields the scaled height. Width and height come from
  // the part even when g is a keyframe.
  switch (k) {
    case 0:
      return g.pagePos;
    case 1:
      return g.x;
    case 2:
      return g.y;
    case 3:
      return g.alpha;
    case 4:
      return g.angle;
    case 5:
      return g.scaleX;
    case 6:
      return part.width * g.scaleX;
    case 7:
      return g.scaleY;
    default:
      return part.height * g.scaleY;
  }
}

}  // namespace

std::string TRecObjData::PropertyText(TObj& part, uint8_t code) {
  switch (code) {
    case 10:
      return part.text;
    case 15:
    case 102:
      return part.GetPageName(part.pageIndex);
    case 20:
    case 21:
    case 22: {
      // The last key belongs to one target, so for any other part the text is empty.
      RunKey key = RunService().LastKey(code - 20);
      return key.target == &part ? key.text : std::string();
    }
    default:
      return PlaybackText(part, part.anim.playing ? 1 : 0);
  }
}

// Codes without a case read as 0, so an unknown code still gives a number that can be encoded.
double TRecObjData::PropertyNumber(TObj& part, uint8_t code) {
  if (code >= 1 && code <= 9) return GeometryValue(part, part, code - 1);
  if (code >= 111 && code <= 115) return GeometryValue(part, part, code - 111);
  switch (code) {
    case 11:
      return part.PageCount();
    case 13:
      return part.GetNameNumber();
    case 16: {
      const RunPointer pointer = RunService().GetCurrentPointer();
      return IsRunning() && pointer.pressed == &part ? pointer.pressValue : 0;
    }
    case 17:
      return ClickValue(part);
    case 18:
      return IsRunning() && RunService().ActivePart() == &part ? 1 : 0;
    case 19:
      return IsRunning() && RunService().GetCurrentPointer().dragged == &part ? 1 : 0;
    case 23:
      return IsRunning() && (part.anim.runFlags & 0x40) ? 1 : 0;
    case 24:
      return RunService().GetPointerPos(part).first;
    case 25:
      // The vertical pointer position is returned with its sign reversed.
      return -RunService().GetPointerPos(part).second;
    case 26:
      return IsRunning() ? 1 : 0;
    case 27:
      return IsRunning() ? RunService().StepCounter() : 0;
    case 28: {
      if (IsRunning()) return RunService().TimeValue();
      const std::tm now = LocalNow();
      // Packs the time in decimal digits: 14:05:09 becomes 140509. This clock is used only while
      // the board is not running; otherwise the run's own time value counts.
      return now.tm_hour * 10000 + now.tm_min * 100 + now.tm_sec;
    }
    case 29: {
      if (IsRunning()) return RunService().DateValue();
      const std::tm now = LocalNow();
      // tm_year counts from 1900 and tm_mon from 0, hence the two additions before packing.
      return (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
    }
    case 38:
      return part.anim.transitionTarget;
    case 51:
      return 2;
    case 96:
      // The mouse modes form the high byte and the drag flags the low one: modes 2 and flags 5
      // give 517.
      return part.anim.mouseModes * 256 + part.anim.dragFlags;
    case 97:
      return part.GetPageEffectWord();
    case 98:
      return part.anim.mouseJumpPage;
    case 99:
      // One bit per animation switch: dispAnim with loopAnim alone gives 8 + 2 = 10.
      return (part.anim.dispAnim ? 8 : 0) | (part.anim.autoZeroPage ? 4 : 0) | (part.anim.loopAnim ? 2 : 0) |
             (part.anim.stepAnim ? 1 : 0);
    case 103:
      return PageUidOf(part, part.pagePos);
    case 116:
      return part.EffectiveScaleX();
    case 117:
      return part.width * part.EffectiveScaleX();
    case 118:
      return part.EffectiveScaleY();
    case 119:
      return part.height * part.EffectiveScaleY();
    case 150:
      return RunService().SpeedValue();
    default:
      return 0;
  }
}

bool TRecObjData::IsSendBuffer() const { return !Part->parent && Part->name == "RecForSend"; }

JournalValue TRecObjData::EncodeTableData(TObj& part) {
  if (!part.kindData) return EncodeNumber(0);
  // A table fed by another part is recorded as the path of that source, a string value. The send
  // buffer skips this and stores the lines themselves as a block.
  if (!IsSendBuffer())
    if (TObj* source = TablesService().DataSourcePart(*part.kindData))
      return MakeValue(jvString, AddString(source->GetRelativePath(Target)));
  return EncodeLines(TablesService().DataLines(*part.kindData));
}

JournalValue TRecObjData::EncodeLines(const std::vector<std::string>& lines) {
  auto block = std::make_unique<TRecArrayData>();
  block->SetStrings(static_cast<int32_t>(lines.size()), lines);
  return AddBlock(std::move(block));
}

// Returns the index of the first value. The group lies in consecutive slots, so the value word
// needs only that index, and its kind tells how many doubles follow.
int32_t TRecObjData::AddDoubles(std::initializer_list<double> values) {
  const int32_t first = DoubleCount;
  for (double value : values) AddDouble(value);
  return first;
}

JournalValue TRecObjData::EncodeProperty(TObj* part, uint8_t code, Placement* other) {
  // Nearly every recorded change is one of a part's own geometry fields: read it without going through
  // the table of every numeric property.
  if (code >= 1 && code <= 9) return EncodeNumber(GeometryValue(*part, *part, code - 1));
  return EncodeOtherProperty(part, code, other);
}

// `other` matters only to the placement codes 121 to 129 and 133; the remaining cases ignore it.
JournalValue TRecObjData::EncodeOtherProperty(TObj* part, uint8_t code, Placement* other) {
  switch (code) {
    case 14:
      return part->kind == kindTable ? EncodeTableData(*part) : EncodeNumber(0);
    case 104:
      return AddConnectorBlock(part);
    case 131:
      // Code 131 stores page ids, while 132 stores the plain page position and target page number.
      return MakeValue(jvTwoDoubles,
                       AddDoubles({PageUidOf(*part, part->pagePos),
                                   static_cast<double>(part->GetPageId(part->anim.targetPage))}));
    case 132:
      return MakeValue(jvTwoDoubles, AddDoubles({part->pagePos, static_cast<double>(part->anim.targetPage)}));
    case 133:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
    case 128:
    case 129:
      return EncodePlacement(*part, code, other);
    case 10:
    case 15:
    case 20:
    case 21:
    case 22:
    case 54:
    case 102:
      return MakeValue(jvString, AddString(PropertyText(*part, code)));
    default:
      return EncodeNumber(PropertyNumber(*part, code));
  }
}

// `here` is the part's keyframe at its parent's current page and `other` is the one the caller
// supplies; either may be null, and its values then become 0.
JournalValue TRecObjData::EncodePlacement(TObj& part, uint8_t code, Placement* other) {
  TObj* parent = part.parent;
  Placement* here = parent ? part.GetPlacement(parent->pageIndex) : nullptr;
  const double parentTargetId = parent ? parent->GetPageId(parent->anim.targetPage) : 0;
  // Handled before the test for a missing keyframe, because this kind has five doubles and not
  // three. Their order is part of the format.
  if (code == 133)
    return MakeValue(jvFiveDoubles,
                     AddDoubles({other ? other->pagePos : 0, parentTargetId, here ? here->pagePos : 0,
                                 here ? static_cast<double>(here->targetPage) : 0,
                                 other ? static_cast<double>(other->targetPage) : 0}));
  // Without a parent or a keyframe there the three doubles stay 0.
  if (!here) return MakeValue(jvPlacement, AddDoubles({0, 0, 0}));
  // Codes 121 to 129 map to geometry values 0 to 8: 124 gives 3, the alpha. The order is the value
  // here, the parent's target page id, the value at the other keyframe.
  return MakeValue(jvPlacement, AddDoubles({GeometryValue(*here, part, code - 121), parentTargetId,
                                            other ? GeometryValue(*other, part, code - 121) : 0}));
}

namespace {

// The number an old value holds, whatever its type; 0 for a text or none.
double NumberIn(const OldValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  if (const auto* u = std::get_if<uint32_t>(&value)) return *u;
  if (const auto* p = std::get_if<OldPagePos>(&value)) return p->pagePos;
  return 0;
}

std::string TextIn(const OldValue& value) {
  // Copied into a string because the view does not own its characters.
  const auto* text = std::get_if<std::string_view>(&value);
  return text ? std::string(*text) : std::string();
}

// A table's data as lines: the text split at line breaks (CR LF or LF).
std::vector<std::string> LinesIn(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A closing line break adds no empty last line, while a blank line in the middle is kept:
  // "a\r\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // The test end > start keeps the look-back inside the current line.
    size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, cut - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// Encodes the value passed in instead of the part's present one. Codes such as 15, 20 to 29 and 51
// still read the present state and ignore the value.
JournalValue TRecObjData::EncodeGivenValue(TObj* part, uint32_t code, const OldValue& value) {
  // Only the low byte selects the property, so wait bits or flags higher in the code have no
  // influence.
  const uint8_t low = code & 0xFF;
  // Positions, scales, alpha, "@goto" and the mouse and animation words: the number given.
  if ((low >= 1 && low <= 9) || low == 38 || (low >= 96 && low <= 99))
    return EncodeGivenNumber(NumberIn(value));
  switch (low) {
    case 10:
    case 102:
      return MakeValue(jvString, AddString(TextIn(value)));
    case 14:
      if (part->kind == kindTable) return EncodeLines(LinesIn(TextIn(value)));
      return EncodeGivenNumber(part->kind == kindControl ? NumberIn(value) : 0);
    case 54:
      // For a part now playing the text is rebuilt with running 0; otherwise the given text is
      // used.
      return MakeValue(jvString, AddString(part->anim.playing ? PlaybackText(*part, 0) : TextIn(value)));
    case 103:
      return EncodeGivenNumber(PageUidOf(*part, NumberIn(value)));
    case 131: {
      // Only OldPagePos carries a target page; with any other type the id of page 0 is stored.
      const auto* pos = std::get_if<OldPagePos>(&value);
      const double page = pos ? pos->targetPage : 0;
      return MakeValue(jvTwoDoubles,
                       AddDoubles({PageUidOf(*part, NumberIn(value)),
                                   static_cast<double>(part->GetPageId(static_cast<int32_t>(page)))}));
    }
    case 15:
    case 20:
    case 21:
    case 22:
      return MakeValue(jvString, AddString(PropertyText(*part, low)));
    case 11:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 51:
      return EncodeGivenNumber(PropertyNumber(*part, low));
    default:
      return EncodeGivenNumber(0);
  }
}

// --- Entry-list edits ---

void TRecObjData::InsertSoundStarts(const std::vector<SoundStart>& starts) {
  // Milliseconds become steps of 10, rounded down: 57 ms is step 5. The first start is never
  // placed before step 1.
  auto targetStep = [&](size_t k) {
    const int64_t step = starts[k].ms / 10;
    return k == 0 ? std::max<int64_t>(step, 1) : step;
  };
  std::vector<int32_t> out;
  out.reserve(Entries.size() + starts.size() * 9);
  // The two entries that set a sound part to its page 1 and back to 0, `wait` steps after the last.
  auto emitStart = [&](size_t k, int64_t wait) {
    const int32_t ref = GetPartRefId(starts[k].part);
    // A wait too long for the code word's bits goes into a wait entry of its own, and the sound
    // entry then follows with wait 0.
    if (wait > kMaxCodeWait) {
      out.insert(out.end(), {kWaitRef, 0, static_cast<int32_t>(wait)});
      wait = 0;
    }
    out.insert(out.end(),
               {ref, WithCodeWait(1, static_cast<int32_t>(wait)), static_cast<int32_t>(IntegerValue(1))});
    out.insert(out.end(), {ref, 1, static_cast<int32_t>(IntegerValue(0))});
  };
  size_t next = 0;
  int64_t elapsed = 0;  // steps up to the end of the entries written so far
  for (int32_t i = 0; i < EntryCount(); ++i) {
    auto [ref, code, value] = EntryAt(i);
    int64_t wait = EntryWait({ref, code, value});
    bool split = false;
    // The strict comparison puts a start that falls exactly on an entry's time after that entry.
    // Several starts may split the same wait.
    while (next < starts.size() && elapsed + wait > targetStep(next)) {
      const int64_t before = std::max<int64_t>(targetStep(next) - elapsed, 0);
      emitStart(next++, before);
      // Splitting leaves the total time unchanged. With elapsed 10, an entry wait of 20 and a
      // start at step 18, the start gets wait 8 and the entry keeps 12, so it still falls at step
      // 30.
      elapsed += before;
      wait -= before;
      split = true;
    }
    if (split) {
      // The remaining wait goes back where the entry carries it: the value of a wait entry, the
      // code word of the others.
      if (ref == kWaitRef)
        value = static_cast<int32_t>(wait);
      else
        code = WithCodeWait(code, static_cast<int32_t>(wait));
    }
    out.insert(out.end(), {ref, code, value});
    elapsed += wait;
  }
  // Starts beyond the last entry are appended. They are taken in the order given, so one earlier
  // than its predecessor gets wait 0 and follows it directly.
  for (; next < starts.size(); ++next) {
    const int64_t target = targetStep(next);
    emitStart(next, std::max<int64_t>(target - elapsed, 0));
    elapsed = std::max(elapsed, target);
  }
  // Replaced only now, because the loop above reads the old list through EntryAt.
  Entries = std::move(out);
}

namespace {

// Widens `bounds` (left, top, right, bottom; empty before the first piece) by a row piece.
struct InkExtent {
  bool any = false;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  void Add(int64_t l, int64_t t, int64_t r, int64_t b) {
    // Empty pieces are ignored, so they neither widen the extent nor set `any`.
    if (r <= l) return;
    if (!any) {
      any = true;
      left = l, top = t, right = r, bottom = b;
      return;
    }
    left = std::min(left, l), top = std::min(top, t), right = std::max(right, r),
    bottom = std::max(bottom, b);
  }
};

// The pixels [first, end) of a w x h page, cut at row ends, in pixels from the page centre.
void AddInkRun(InkExtent& extent, int64_t first, int64_t end, int64_t w, int64_t h) {
  const int64_t halfW = w / 2, halfH = h / 2;
  // Needs w > 0 and end > first. Using end - 1 keeps a run that stops exactly at a row's end out
  // of the next row.
  const int64_t firstRow = first / w, lastRow = (end - 1) / w;
  auto piece = [&](int64_t row, int64_t a, int64_t b) {
    extent.Add(a - halfW, row - halfH, b - halfW, row - halfH + 1);
  };
  if (firstRow == lastRow) {
    piece(firstRow, first - firstRow * w, end - firstRow * w);
    return;
  }
  // With w = 10, the run 8 to 23 gives columns 8 to 9 of row 0 and 0 to 2 of row 2; row 1 is added
  // whole below.
  piece(firstRow, first - firstRow * w, w);
  piece(lastRow, 0, end - lastRow * w);
  // The full rows between span the whole width.
  if (lastRow - firstRow > 1) extent.Add(-halfW, firstRow + 1 - halfH, w - halfW, lastRow - halfH);
}

}  // namespace

// Unites the pixels touched by ink change blocks into InkBounds, measured from the page centre.
// Entries without a readable block of that type are passed over.
void TRecObjData::ComputeInkBounds() {
  if (IsEmpty()) Build();
  InkExtent extent;
  for (int32_t i = 0; i < EntryCount(); ++i) {
    const JournalEntry e = EntryAt(i);
    // Ink changes are part entries of code 50, never variable entries.
    if (e.ref == kWaitRef || (e.code & 0x800000FF) != 50) continue;
    const JournalValue value = static_cast<uint32_t>(e.value);
    if (ValueKind(value) != jvBlock) continue;
    const size_t index = static_cast<size_t>(ValueIndex(value));
    // The block must be loaded before it is looked at; an index out of range or a slot still empty
    // afterwards is skipped.
    EnsureBlockLoaded(static_cast<int32_t>(index));
    if (index >= Blocks.size() || !Blocks[index]) continue;
    const TRecArrayData& block = *Blocks[index];
    // The first four bytes hold the page width and height as 16-bit numbers, so a shorter block
    // cannot be measured.
    if (block.Type != btInkChange || block.Data.size() < 4) continue;
    const MemorySource source(std::span<const uint8_t>(block.Data.data(), 4));
    ByteReader header(source);
    const int64_t w = header.U16();
    const int64_t h = header.U16();
    // AddInkRun divides by the width.
    if (w == 0) continue;
    // Pair 0 is the header; every other pair [c, d) holds the page pixels c - 4 to d - 5.
    for (size_t r = 2; r + 1 < block.Ranges.size(); r += 2) {
      const int64_t first = int64_t{block.Ranges[r]} - 4, end = int64_t{block.Ranges[r + 1]} - 4;
      // Drops pairs that begin inside the four header bytes and pairs that are empty or reversed,
      // as AddInkRun requires.
      if (first >= 0 && end > first) AddInkRun(extent, first, end, w, h);
    }
  }
  // One pixel of margin is added on each side: ink from -5 to 5 gives -6 to 6. Without ink the
  // result is a default TRect.
  InkBounds = extent.any
                  ? TRect{static_cast<int32_t>(extent.left - 1), static_cast<int32_t>(extent.top - 1),
                          static_cast<int32_t>(extent.right + 1), static_cast<int32_t>(extent.bottom + 1)}
                  : TRect{};
}

// Returns null for a null part, another kind, or a recording part without data. The static cast
// relies on recording parts holding TRecObjData as their kind data.
TRecObjData* JournalOf(TObj* part) {
  if (!part || part->kind != kindRecording) return nullptr;
  return static_cast<TRecObjData*>(part->kindData.get());
}

}  // namespace quillory
