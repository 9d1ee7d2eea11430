// The interpreter's variable access: pushing constants and references, resolving references to values
// (elements, blocks, ranges, interpolation between elements, system variables) and storing values into
// variables, elements, blocks and system variables, with the change marks the commit reads.
//
// Index arithmetic is done in doubles and 64-bit integers: an index that is no number or lies far outside
// its array is clamped when read and refused when stored, so no index ever reaches the element arrays
// unchecked.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "core/Clock.h"
#include "core/Numbers.h"
#include "parts/Services.h"
#include "run/Services.h"
#include "script/Exec.h"
#include "script/Parser.h"
#include "script/Values.h"
#include "tables/Services.h"

namespace quillory {

namespace {

constexpr int64_t kMaxRepetitions = std::numeric_limits<int32_t>::max();
// An element store may grow an array to at most this many elements.
constexpr int64_t kGrowthLimit = 1000;
// Fractions of an index below this count as none.
constexpr double kFractionEpsilon = 1e-10;

// The system variable "@", the repetition index.
constexpr int32_t kRepetitionCode = 12;

// The run-state bits of a part that system variables read.
constexpr uint8_t kShownFlag = 0x10;
constexpr uint8_t kPointerOverFlag = 0x40;

// The shape of an accessed array: its dimension count and sizes. Dimensions beyond the counted ones
// (an index written past them) have size 1, and no size is below 1, so offsets stay inside the array.
struct Shape {
  int32_t count = 0;
  std::array<int64_t, 4> sizes{1, 1, 1, 1};

  int64_t Size(int32_t j) const { return j < count ? sizes[static_cast<size_t>(j)] : 1; }
  // The product of the sizes of dimensions `from` to the last counted one.
  int64_t Block(int32_t from) const {
    int64_t product = 1;
    for (int32_t j = from; j < count; ++j) product *= sizes[static_cast<size_t>(j)];
    return product;
  }
};

Shape ShapeOf(const TValData& v) {
  Shape shape;
  shape.count = std::min<int32_t>(v.dimCount, 4);
  for (int32_t j = 0; j < shape.count; ++j)
    shape.sizes[static_cast<size_t>(j)] = std::max<int64_t>(v.dims[static_cast<size_t>(j)], 1);
  return shape;
}

// --- Values of slots ---

void TextOf(const StackSlot& s, std::string& out) {
  switch (s.kind) {
    case SlotKind::String:
      out = s.text;
      break;
    case SlotKind::Int:
      out = std::to_string(s.i);
      break;
    case SlotKind::Double:
      out = DoubleText(s.d);
      break;
    default:
      out.clear();
      break;
  }
}

void SetText(StackSlot& s, const std::string& text) {
  s.kind = SlotKind::String;
  s.indexCount = 0;
  s.text = text;
}

// --- Elements of a value's current (or pending) copy; an element beyond its list reads as 0 or "" ---

int64_t ElementsHeld(const TValData& v, bool pending) {
  switch (v.type) {
    case vtDouble:
      return static_cast<int64_t>(pending ? v.pendingDoubles.size() : v.doubles.size());
    case vtInt:
      return static_cast<int64_t>(pending ? v.pendingInts.size() : v.ints.size());
    case vtString:
      return static_cast<int64_t>(pending ? v.pendingTexts.size() : v.texts.size());
    default:
      return 0;
  }
}

double ElementNumber(const TValData& v, bool pending, int64_t j) {
  if (j < 0 || j >= ElementsHeld(v, pending)) return 0;
  const auto at = static_cast<size_t>(j);
  switch (v.type) {
    case vtDouble:
      return pending ? v.pendingDoubles[at] : v.doubles[at];
    case vtInt:
      return pending ? v.pendingInts[at] : v.ints[at];
    default:
      return ParseNumber(pending ? v.pendingTexts[at] : v.texts[at]);
  }
}

// The element as a slot of the array's type (an untyped value reads as Double 0).
void ReadElement(const TValData& v, int64_t j, StackSlot& out) {
  const bool held = j >= 0 && j < ElementsHeld(v, false);
  const auto at = static_cast<size_t>(j);
  switch (v.type) {
    case vtInt:
      SetInt(out, held ? v.ints[at] : 0);
      break;
    case vtString:
      out.kind = SlotKind::String;
      out.indexCount = 0;
      if (held) {
        out.text = v.texts[at];
      } else {
        out.text.clear();
      }
      break;
    case vtDouble:
      SetDouble(out, held ? v.doubles[at] : 0);
      break;
    default:
      SetDouble(out, 0);
      break;
  }
}

// Stores the resolved slot into element j, converted to the element type; true when the element changed.
bool StoreElement(TValData& v, bool pending, int64_t j, const StackSlot& value) {
  if (j < 0 || j >= ElementsHeld(v, pending)) return false;
  const auto at = static_cast<size_t>(j);
  switch (v.type) {
    case vtDouble: {
      double& e = pending ? v.pendingDoubles[at] : v.doubles[at];
      const double x = NumberOf(value);
      if (e == x) return false;
      e = x;
      return true;
    }
    case vtInt: {
      int32_t& e = pending ? v.pendingInts[at] : v.ints[at];
      const int32_t x = value.kind == SlotKind::Int ? value.i : ClampedInt(NumberOf(value));
      if (e == x) return false;
      e = x;
      return true;
    }
    case vtString: {
      std::string& e = pending ? v.pendingTexts[at] : v.texts[at];
      if (value.kind == SlotKind::String) {
        if (e == value.text) return false;
        e = value.text;
        return true;
      }
      std::string text;
      TextOf(value, text);
      if (e == text) return false;
      e = std::move(text);
      return true;
    }
    default:
      return false;
  }
}

// Stores a number into element j (Int by truncation, String in its text form).
bool StoreNumber(TValData& v, bool pending, int64_t j, double x) {
  StackSlot slot;
  SetDouble(slot, x);
  return StoreElement(v, pending, j, slot);
}

// Copies element `from` of the source's current values into element `to` of the target.
bool CopyElement(TValData& target, bool pending, int64_t to, const TValData& source, int64_t from) {
  StackSlot slot;
  ReadElement(source, from, slot);
  return StoreElement(target, pending, to, slot);
}

// Stores `value` at the fractional index `at` + `fraction`: the two neighbours change so that reading
// that index afterwards gives the value. True when either changed.
bool SplitStore(TValData& array, bool pending, int64_t at, double fraction, double value) {
  double a = ElementNumber(array, pending, at);
  double b = ElementNumber(array, pending, at + 1);
  const double estimate = (1 - fraction) * a + fraction * b;
  if (std::fabs(estimate - value) < kFractionEpsilon) return false;
  const double difference = Finite(value - estimate);
  const double rest = 1 - fraction;
  if (rest < kFractionEpsilon) {
    b = Finite(b + difference);
  } else {
    const double m = Finite(difference / (fraction * fraction / rest + rest));
    a = Finite(a + m);
    b = Finite(b + m * fraction / rest);
  }
  bool changed = StoreNumber(array, pending, at, a);
  changed |= StoreNumber(array, pending, at + 1, b);
  return changed;
}

// The pending marks of a deferred store, created (all 0) when missing.
std::vector<uint8_t>& PendingMarks(TValData& v) {
  if (!v.pendingMarks) v.pendingMarks.emplace();
  v.pendingMarks->resize(static_cast<size_t>(std::max(v.elementCount, 0)), 0);
  return *v.pendingMarks;
}

void MarkPending(TValData& v, int64_t from, int64_t count) {
  std::vector<uint8_t>& marks = PendingMarks(v);
  const auto size = static_cast<int64_t>(marks.size());
  for (int64_t j = std::max<int64_t>(from, 0); j < from + count && j < size; ++j)
    marks[static_cast<size_t>(j)] = 1;
}

// --- Ranges ---

// The number of values a range runs through from `start` to `end` by `step` (never 0): at least 1, at
// most the largest repetition count.
int64_t RangeValueCount(double start, double end, double step) {
  const double count = std::trunc(std::floor((end - start) / step + 0.01) + 1);
  if (!(count >= 1)) return 1;
  return count < static_cast<double>(kMaxRepetitions) ? static_cast<int64_t>(count) : kMaxRepetitions;
}

// `RangeValueCount` through the last count of the range's stack position.
int64_t RangeCount(RangeCountCache& cache, double start, double end, double step) {
  if (start == cache.start && end == cache.end && step == cache.step) return cache.count;
  cache = {start, end, step, RangeValueCount(start, end, step)};
  return cache.count;
}

double RangeStep(double start, double end, double step) {
  if (step != 0) return step;
  return start < end ? 1 : -1;
}

// The range's value at position `at`, kept from running past its end.
double RangeValue(double start, double end, double step, int64_t at) {
  const double value = static_cast<double>(at) * step + start;
  if ((step > 0 && value > end) || (step < 0 && value < end)) return end;
  return value;
}

// --- Indices ---

// An index range over a dimension: its end (an empty end is the dimension's last index), step and
// value count.
struct IndexRange {
  double end;
  double step;
  int64_t count;
};
IndexRange CountIndexRange(const StackSlot& s, RangeCountCache& cache, int64_t size) {
  const double end = s.i != 0 ? static_cast<double>(size - 1) : s.rangeEnd;
  const double step = RangeStep(s.d, end, s.rangeStep);
  return {end, step, RangeCount(cache, s.d, end, step)};
}

// Turns the index slots [first, first + count) into their values for repetition i, the last index first:
// a Range takes the value of its repetition and stays a Range with its end in `rangeEnd` (an empty end
// is the dimension's last index); anything else becomes a Double. `caches` are the range counts of the
// slots' positions. Returns H: the block length F times the value counts of the ranges, at most the
// largest repetition count.
int64_t EvaluateIndices(StackSlot* slots, RangeCountCache* caches, int32_t count, const Shape& shape,
                        int64_t i, int64_t block) {
  int64_t h = block;
  for (int32_t j = count - 1; j >= 0; --j) {
    StackSlot& s = slots[j];
    if (s.kind != SlotKind::Range) {
      SetDouble(s, NumberOf(s));
      continue;
    }
    const auto [end, step, k] = CountIndexRange(s, caches[j], shape.Size(j));
    // Repetitions mostly stay inside the first run through the range: no division then.
    const int64_t q = h == 1 ? i : i / h;
    s.d = RangeValue(s.d, end, step, q < k ? q : q % k);
    s.rangeEnd = end;
    h = std::min(h * k, kMaxRepetitions);
  }
  return h;
}

// An index value clamped into its dimension; a value that is no number reads as 0.
double ClampIndex(double x, int64_t size) {
  if (!(x >= 0)) return 0;
  const auto last = static_cast<double>(size - 1);
  return x > last ? last : x;
}

// Reads the element at the flat offset `at` + `fraction` into `out`: a fraction interpolates between
// the element and the one a block further on, in the array's type where the result allows.
void ReadAt(const TValData& array, int64_t at, double fraction, int64_t block, StackSlot& out) {
  if (fraction == 0) {
    ReadElement(array, at, out);
    return;
  }
  const double value =
      (1 - fraction) * ElementNumber(array, false, at) + fraction * ElementNumber(array, false, at + block);
  switch (array.type) {
    case vtInt:
      if (value == std::trunc(value) && std::fabs(value) <= 2147483647.0) {
        SetInt(out, static_cast<int32_t>(value));
      } else {
        SetDouble(out, value);
      }
      break;
    case vtString:
      SetText(out, DoubleText(value));
      break;
    default:
      SetDouble(out, value);
      break;
  }
}

// --- The "@d" array: a table's cells or a part's text lines, as a String array ---

// `indices` decides a table's shape: one dimension (the cells) for fewer than 2, else columns by rows.
void LoadDataArray(TObj& part, int32_t indices, TValData& array) {
  array.type = vtString;
  array.texts = part.GetDataLines();
  const auto lines = static_cast<int32_t>(std::min<size_t>(array.texts.size(), TValData::kMaxElements));
  if (part.kind == kindTable && part.kindData && indices >= 2) {
    array.dimCount = 2;
    array.dims = {TablesService().ColumnCount(*part.kindData), TablesService().RowCount(*part.kindData), 0,
                  0};
  } else {
    array.dimCount = 1;
    array.dims = {lines, 0, 0, 0};
  }
  array.elementCount = lines;
}

void SaveDataLines(TObj& part, std::vector<std::string> lines) {
  if (part.kind == kindTable && part.kindData) {
    TablesService().StoreCells(*part.kindData, lines);
  } else {
    part.dataLines = std::move(lines);
  }
}

// --- System variables ---

int32_t ClockTime() {
  const std::tm now = LocalNow();
  return now.tm_hour * 10000 + now.tm_min * 100 + now.tm_sec;
}

int32_t ClockDate() {
  const std::tm now = LocalNow();
  return (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
}

// Stores a double member; true when it changed.
bool StoreMember(double& member, double x) {
  if (member == x) return false;
  member = x;
  return true;
}

// "@d" = value: the lines shrink to the repetition count (at least one line), then line i is set,
// appending empty lines up to it.
bool StoreDataLine(TObj& t, const std::string& text, int32_t n, int32_t i) {
  std::vector<std::string> lines = t.GetDataLines();
  bool changed = false;
  const auto keep = static_cast<size_t>(std::max(n, 1));
  if (static_cast<size_t>(n) < lines.size() && keep < lines.size()) {
    lines.resize(keep);
    changed = true;
  }
  const auto at = static_cast<size_t>(i);
  if (at < lines.size()) {
    if (lines[at] != text) {
      lines[at] = text;
      changed = true;
    }
  } else {
    lines.resize(at + 1);
    lines[at] = text;
    changed = true;
  }
  if (changed) SaveDataLines(t, std::move(lines));
  return changed;
}

// "@pagename" = text: goes to the page of that name when there is one; true whenever the name differs.
bool StorePageName(TObj& t, const std::string& written) {
  const std::string name = TrimmedText(written);
  if (name == t.GetPageName(t.pageIndex)) return false;
  for (int32_t page = 0; page < t.PageCount(); ++page) {
    if (t.GetPageName(page) != name) continue;
    if (page != t.pagePos) {
      t.StorePagePos(page);
      t.anim.targetPage = page;
    }
    break;
  }
  return true;
}

// Writes the resolved value into the system variable `code` of `t`; true when the part changed. What
// is only announced (no member behind it) counts as changed; the commit makes every change visible.
bool StoreSystemVariable(TObj& t, int32_t code, const StackSlot& value, int32_t n, int32_t i) {
  double x = NumberOf(value);
  std::string text;
  switch (static_cast<SysVarCode>(code)) {
    case SysVarCode::PagePos:
      if (t.anim.stepAnim) x = std::floor(x);
      if (x == t.pagePos) return false;
      t.StorePagePos(x);
      t.anim.targetPage = ClampedInt(x);
      return true;
    case SysVarCode::X:
      return StoreMember(t.x, x);
    case SysVarCode::Y:
      return StoreMember(t.y, x);
    case SysVarCode::Angle:
      return StoreMember(t.angle, x);
    case SysVarCode::ScaleX:
      return StoreMember(t.scaleX, x);
    case SysVarCode::ScaleY:
      return StoreMember(t.scaleY, x);
    case SysVarCode::Alpha: {
      const int32_t alpha = ClampedInt(x);
      if (alpha == t.alpha) return false;
      t.alpha = alpha;
      return true;
    }
    case SysVarCode::Text:
      TextOf(value, text);
      if (text == t.text) return false;
      t.text = std::move(text);
      if (t.kind == kindExecution) PartsService().NotifyTextChanged(t, SysVarCode::Text);
      return true;
    case SysVarCode::Data:
      TextOf(value, text);
      return StoreDataLine(t, text, n, i);
    case SysVarCode::PageName:
      TextOf(value, text);
      return StorePageName(t, text);
    case SysVarCode::Error:
      // Only the part whose error is being reported takes a new error text; "" withdraws the error.
      TextOf(value, text);
      if (RunService().ErrorPart() == &t && text != RunService().ErrorText()) RunService().SetErrorText(text);
      return false;
    default:
      break;
  }
  constexpr int32_t kMouseSelect = 18;
  constexpr int32_t kKeyDown = 20;
  if (code == kMouseSelect) {
    if (!RunService().IsRunning()) return false;
    if (x == 0) {
      RunService().SetActivePart(nullptr);
    } else if (t.parent) {
      RunService().SetActivePart(&t);
    }
    return true;
  }
  if (code == kKeyDown) {
    // Storing into "@keydown" keeps the key being handled from going further.
    RunService().SetKeyConsumed();
    return false;
  }
  return true;
}

// --- Statement shapes ---

// One operand of a statement shape as its code words give it.
struct ShapeOperand {
  enum class Kind : uint8_t { None, Int, Number, Variable, IntElement, RangeElement };
  Kind kind = Kind::None;
  int32_t k = 0;  // the variable index; Number: the constant's index
  int32_t a = 0;  // Int: the value; IntElement: the index; RangeElement: the range's start
  int32_t b = 0;  // RangeElement: the range's end
  uint32_t length = 0;
};

// The operand at `at` of `code`, its words before `end`. `element` is the operation that pushes an
// indexed variable: PushElement for a value (which may also be a constant or a plain variable),
// TargetElement for a store's target.
ShapeOperand ReadShapeOperand(std::span<const uint32_t> code, size_t at, size_t end, Opcode element) {
  using Kind = ShapeOperand::Kind;
  const auto has = [&](size_t p) { return p < end && p < code.size(); };
  const auto is = [&](size_t p, Opcode op) { return has(p) && code[p] == static_cast<uint32_t>(op); };
  const auto word = [&](size_t p) { return static_cast<int32_t>(code[p]); };
  const bool value = element == Opcode::PushElement;
  if (is(at, Opcode::IntConst) && has(at + 1)) {
    if (is(at + 2, Opcode::IntConst) && has(at + 3) && is(at + 4, Opcode::Range) && is(at + 5, element) &&
        has(at + 6) && has(at + 7) && code[at + 7] == 1)
      return {Kind::RangeElement, word(at + 6), word(at + 1), word(at + 3), 8};
    if (is(at + 2, element) && has(at + 3) && has(at + 4) && code[at + 4] == 1)
      return {Kind::IntElement, word(at + 3), word(at + 1), 0, 5};
    if (value) return {Kind::Int, 0, word(at + 1), 0, 2};
    return {};
  }
  if (value && is(at, Opcode::NumberConst) && has(at + 1)) return {Kind::Number, word(at + 1), 0, 0, 2};
  if (value && is(at, Opcode::PushVariable) && has(at + 1)) return {Kind::Variable, word(at + 1), 0, 0, 2};
  return {};
}

bool IsShapeArithmetic(uint32_t word) {
  switch (static_cast<Opcode>(word)) {
    case Opcode::Add:
    case Opcode::AddNoForm:
    case Opcode::Subtract:
    case Opcode::Multiply:
      return true;
    default:
      return false;
  }
}

// The operator of an accumulating assignment that a shape runs; none for the others.
std::optional<Opcode> ShapeAccumulation(uint32_t word) {
  switch (static_cast<Opcode>(word)) {
    case Opcode::AccumulateAdd:
      return Opcode::Add;
    case Opcode::AccumulateSubtract:
      return Opcode::Subtract;
    case Opcode::AccumulateMultiply:
      return Opcode::Multiply;
    default:
      return std::nullopt;
  }
}

// The words of a shape's statement: the target, the two operands and their operator, and the
// accumulation's operator.
struct ShapeWords {
  StatementForm form = StatementForm::Plain;
  int32_t target = 0;    // AccumulateScalar: the variable index
  ShapeOperand element;  // StoreElement: the target element
  ShapeOperand left;
  ShapeOperand right;
  Opcode op = Opcode::Add;
  Opcode accumulation = Opcode::Add;
};

// The shape of the statement at `start` of checked `code`; Plain when it has none.
ShapeWords ReadShape(std::span<const uint32_t> code, size_t start) {
  ShapeWords shape;
  if (start + kHeaderWord >= code.size()) return shape;
  const size_t end = std::min(code.size(), start + StatementHeader::Length(code[start + kHeaderWord]));
  const auto is = [&](size_t p, Opcode op) { return p < end && code[p] == static_cast<uint32_t>(op); };
  size_t p = start + 2;
  StatementForm form = StatementForm::AccumulateScalar;
  if (is(p, Opcode::CompoundTarget) && p + 1 < end) {
    shape.target = static_cast<int32_t>(code[p + 1]);
    p += 2;
  } else {
    shape.element = ReadShapeOperand(code, p, end, Opcode::TargetElement);
    if (shape.element.kind == ShapeOperand::Kind::None) return shape;
    form = StatementForm::StoreElement;
    p += shape.element.length;
  }
  shape.left = ReadShapeOperand(code, p, end, Opcode::PushElement);
  p += shape.left.length;
  shape.right = ReadShapeOperand(code, p, end, Opcode::PushElement);
  p += shape.right.length;
  if (shape.left.kind == ShapeOperand::Kind::None || shape.right.kind == ShapeOperand::Kind::None ||
      p >= end || !IsShapeArithmetic(code[p]))
    return shape;
  shape.op = static_cast<Opcode>(code[p++]);
  if (form == StatementForm::AccumulateScalar) {
    const std::optional<Opcode> accumulation = p < end ? ShapeAccumulation(code[p]) : std::nullopt;
    if (!accumulation || !is(p + 1, Opcode::StoreFirst)) return shape;
    shape.accumulation = *accumulation;
    p += 2;
  } else if (is(p, Opcode::StoreElement)) {
    ++p;
  } else {
    return shape;
  }
  // One slot dropped, the end, and the position word that closes the statement.
  if (is(p, Opcode::DropSlots) && p + 1 < end && code[p + 1] == 1 && is(p + 2, Opcode::StatementEnd) &&
      p + 4 == end)
    shape.form = form;
  return shape;
}

// An operand of a statement shape set up for reading at each repetition.
struct ShapeRead {
  enum class Kind : uint8_t { Constant, Repetition, Scalar, Element };
  Kind kind = Kind::Constant;
  double constant = 0;
  const double* doubles = nullptr;  // the elements of a Double variable; else ints holds an Int one's
  const int32_t* ints = nullptr;
  int64_t held = 0;     // elements in the list
  int64_t count = 0;    // Scalar: the element count
  int64_t size = 1;     // Element: the dimension's size
  bool ranged = false;  // Element: the index is a range
  double start = 0;     // Element: the index, or the range's start
  double end = 0;
  double step = 0;
  int64_t values = 1;  // the range's value count

  double Element(int64_t j) const {
    if (j >= held) return 0;
    return doubles ? doubles[j] : ints[j];
  }
  // An index between two Int constants, as a Range slot would give it.
  void SetRange(int32_t from, int32_t to) {
    ranged = true;
    start = from;
    end = to;
    step = RangeStep(start, end, 0);
    values = RangeValueCount(start, end, step);
  }
};

// The variable entry of variable index `k` of `sd`; none outside the table.
const VariableEntry* ShapeEntry(const ScriptData& sd, int32_t k) {
  if (k < 0 || static_cast<size_t>(k) / 2 >= sd.variables.size()) return nullptr;
  return &sd.variables[static_cast<size_t>(k) / 2];
}

// `operand` set up for reading from the constants and variables of `sd`; false where the plain
// operations must read it (a text, a system variable other than "@", an array of other dimensions).
bool PrepareRead(const ScriptData& sd, const ShapeOperand& operand, ShapeRead& read) {
  using Kind = ShapeOperand::Kind;
  if (operand.kind == Kind::Int) {
    read.constant = operand.a;
    return true;
  }
  if (operand.kind == Kind::Number) {
    if (operand.k < 0 || static_cast<size_t>(operand.k) >= sd.numberConsts.size()) return false;
    read.constant = sd.numberConsts[static_cast<size_t>(operand.k)];
    return true;
  }
  const VariableEntry* entry = ShapeEntry(sd, operand.k);
  if (entry == nullptr) return false;
  const int32_t code = EntrySysCode(entry->code);
  if (operand.kind == Kind::Variable && code == kRepetitionCode && entry->part != nullptr) {
    read.kind = ShapeRead::Kind::Repetition;
    return true;
  }
  const TValData* v = entry->Value();
  if (code != 0 || v == nullptr) return false;
  if (v->type == vtDouble) {
    read.doubles = v->doubles.data();
    read.held = static_cast<int64_t>(v->doubles.size());
  } else if (v->type == vtInt) {
    read.ints = v->ints.data();
    read.held = static_cast<int64_t>(v->ints.size());
  } else {
    return false;
  }
  if (operand.kind == Kind::Variable) {
    read.kind = ShapeRead::Kind::Scalar;
    read.count = v->elementCount;
    return true;
  }
  if (v->dimCount != 1) return false;
  read.kind = ShapeRead::Kind::Element;
  read.size = std::max<int64_t>(v->dims[0], 1);
  if (operand.kind == Kind::RangeElement)
    read.SetRange(operand.a, operand.b);
  else
    read.start = operand.a;
  return true;
}
}  // namespace

// --- Pushing ---

void TExecDM::PushStringConstant() {
  const auto index = static_cast<int32_t>(Operand());
  StackSlot& s = Push();
  s.kind = SlotKind::String;
  s.indexCount = 0;
  if (index < 0) {
    s.text.clear();
  } else {
    s.text = part_->scriptData.stringConsts[static_cast<size_t>(index)];
  }
}

void TExecDM::PushElement() {
  // The Reference the first half pushed stays with its indices; a copy of it above resolves to the
  // element's current value.
  Operand();
  Operand();
  const int32_t ref = SettleIndices(height_ - 1);
  const int32_t first = std::max(ref - stack_[ref].indexCount, run_.frame + 1);
  for (int32_t p = first; p <= ref; ++p) {
    StackSlot& copy = Push();
    const StackSlot& original = stack_[p];
    copy.kind = original.kind;
    copy.indexCount = original.indexCount;
    copy.i = original.i;
    copy.d = original.d;
    copy.rangeEnd = original.rangeEnd;
    copy.rangeStep = original.rangeStep;
    if (original.kind == SlotKind::String) copy.text = original.text;
  }
  ResolveTop();
}

// --- Dropping ---

void TExecDM::DropValues() {
  const auto n = static_cast<int32_t>(Operand());
  const int32_t floor = std::max(height_ - std::max(n, 0), run_.frame + 1);
  if (n_ == 0) {
    height_ = floor;
    return;
  }
  // In a repeating statement every dropped operand still counts its elements for the repetition.
  while (height_ > floor) {
    if (Top().kind == SlotKind::Reference || Top().kind == SlotKind::Range) ResolveTop();
    --height_;
  }
}

// --- Resolving ---

void TExecDM::ResolveSlot() {
  StackSlot& s = Top();
  if (s.kind == SlotKind::Range) {
    const double step = RangeStep(s.d, s.rangeEnd, s.rangeStep);
    const int64_t count = RangeCount(rangeCounts_[static_cast<size_t>(height_ - 1)], s.d, s.rangeEnd, step);
    if (count > 1 && count > n_) n_ = static_cast<int32_t>(count);
    SetDouble(s, RangeValue(s.d, s.rangeEnd, step, i_));
    return;
  }
  if (s.kind != SlotKind::Reference) return;
  // The common case inline: a user variable without indices.
  const VariableEntry& entry = Entry(s.i);
  const TValData* v = entry.Value();
  if (s.indexCount == 0 && EntrySysCode(entry.code) == 0 && v != nullptr) {
    const int64_t count = v->elementCount;
    if (count <= 1) {
      ReadElement(*v, 0, s);
      return;
    }
    if (count > n_) n_ = static_cast<int32_t>(count);
    ReadElement(*v, i_ < count ? i_ : count - 1, s);
    return;
  }
  if (EntrySysCode(entry.code) == kRepetitionCode && entry.part != nullptr) {
    ReadRepetition(s);
    return;
  }
  // One plain index into a one-dimensional user array.
  if (s.indexCount == 1 && EntrySysCode(entry.code) == 0 && v != nullptr && v->dimCount == 1 &&
      height_ - 2 > run_.frame && stack_[height_ - 2].kind != SlotKind::Reference) {
    ReadOneIndex(*v);
    return;
  }
  ResolveElement();
}

void TExecDM::ResolveElement() {
  const VariableEntry& entry = Entry(Top().i);
  const int32_t code = EntrySysCode(entry.code);
  if (code != 0 && code != CodeOf(SysVarCode::Data)) {
    // A system variable other than "@d" has no elements: its index slots stay where they are.
    TObj* const target = entry.part;
    --height_;
    if (target) {
      ReadSystemVariable(*target, static_cast<SysVarCode>(code));
    } else {
      SetDouble(Push(), 0);
    }
    return;
  }
  const int32_t ref = SettleIndices(height_ - 1);
  const int32_t w = std::min<int32_t>(stack_[ref].indexCount, ref - (run_.frame + 1));
  const int32_t first = ref - w;
  std::unique_ptr<TValData> data;
  const TValData* array = code == 0 ? entry.Value() : nullptr;
  if (code != 0 && entry.part) {
    data = std::make_unique<TValData>();
    LoadDataArray(*entry.part, w, *data);
    array = data.get();
  }
  if (array == nullptr) {
    // The variable or part the entry named is gone.
    height_ = first + 1;
    SetDouble(stack_[first], 0);
    return;
  }
  const Shape shape = ShapeOf(*array);
  // An index past the dimensions is dropped (the topmost one).
  const int32_t used = w > shape.count ? w - 1 : w;
  const int64_t block = shape.Block(used);
  const int64_t h =
      EvaluateIndices(&stack_[first], &rangeCounts_[static_cast<size_t>(first)], used, shape, i_, block);
  if (h > 1 && h > n_) n_ = static_cast<int32_t>(h);

  int64_t offset = 0;
  double fraction = 0;
  for (int32_t j = 0; j < used; ++j) {
    const StackSlot& index = stack_[first + j];
    const double x =
        ClampIndex(i_ >= h && index.kind == SlotKind::Range ? index.rangeEnd : index.d, shape.Size(j));
    const double whole = std::floor(x);
    offset = offset * shape.Size(j) + static_cast<int64_t>(whole);
    fraction = x - whole;
  }
  offset = i_ < h ? (block == 1 ? 0 : i_ % block) + offset * block : offset * block + block - 1;

  height_ = first + 1;
  ReadAt(*array, offset, fraction, block, stack_[first]);
}

void TExecDM::ReadOneIndex(const TValData& v) {
  StackSlot& index = stack_[height_ - 2];
  const int64_t size = std::max<int64_t>(v.dims[0], 1);
  double x = 0;
  if (index.kind == SlotKind::Range) {
    const auto [end, step, k] = CountIndexRange(index, rangeCounts_[static_cast<size_t>(height_ - 2)], size);
    if (k > 1 && k > n_) n_ = static_cast<int32_t>(k);
    x = i_ < k ? RangeValue(index.d, end, step, i_) : end;
  } else {
    x = NumberOf(index);
  }
  x = ClampIndex(x, size);
  --height_;
  const double whole = std::floor(x);
  ReadAt(v, static_cast<int64_t>(whole), x - whole, 1, index);
}

int32_t TExecDM::SettleIndices(int32_t ref) {
  const int32_t floor = run_.frame + 1;
  const int32_t w = stack_[ref].indexCount;
  int32_t top = ref - 1;
  for (int32_t j = 0; j < w && top >= floor; ++j, --top) {
    if (stack_[top].kind != SlotKind::Reference) continue;
    const int32_t above = height_;
    height_ = top + 1;
    ResolveTop();
    // The index collapsed onto its lowest slot: what lies above moves down onto the gap.
    const int32_t gap = top - (height_ - 1);
    for (int32_t p = top + 1; p < above; ++p) SwapSlots(stack_[p - gap], stack_[p]);
    height_ = above - gap;
    ref -= gap;
    top -= gap;
  }
  return ref;
}

void TExecDM::ReadSystemVariable(TObj& part, SysVarCode code) {
  StackSlot& s = Push();
  RunServices& run = RunService();
  const auto c = static_cast<int32_t>(code);
  switch (c) {
    case 1:
      SetDouble(s, part.pagePos);
      return;
    case 2:
      SetDouble(s, part.x);
      return;
    case 3:
      SetDouble(s, part.y);
      return;
    case 4:
      SetInt(s, (part.anim.runFlags & kShownFlag) ? part.alpha : -part.alpha);
      return;
    case 5:
      SetDouble(s, part.angle);
      return;
    case 6:
      SetDouble(s, part.scaleX);
      return;
    case 7:
      SetDouble(s, part.width);
      return;
    case 8:
      SetDouble(s, part.scaleY);
      return;
    case 9:
      SetDouble(s, part.height);
      return;
    case 10:
      SetText(s, part.text);
      return;
    case 11:
      SetInt(s, part.PageCount());
      return;
    case kRepetitionCode:
      ReadRepetition(s);
      return;
    case 13:
      SetInt(s, part.GetNameNumber());
      return;
    case 15:
      SetText(s, part.GetPageName(part.pageIndex));
      return;
    case 16:
    case 17: {
      const RunPointer pointer = run.GetCurrentPointer();
      const bool pressed = run.IsRunning() && pointer.pressed == &part;
      SetInt(s, !pressed ? 0 : c == 16 ? pointer.pressValue : pointer.clickValue);
      return;
    }
    case 18:
      SetInt(s, run.IsRunning() && run.ActivePart() == &part ? 1 : 0);
      return;
    case 19:
      SetInt(s, run.IsRunning() && run.GetCurrentPointer().dragged == &part ? 1 : 0);
      return;
    case 20:
    case 21:
    case 22: {
      const RunKey key = run.LastKey(c - 20);
      SetText(s, key.target == &part ? key.text : "-1");
      return;
    }
    case 23:
      SetInt(s, run.IsRunning() && (part.anim.runFlags & kPointerOverFlag) ? 1 : 0);
      return;
    case 24:
      SetDouble(s, run.GetPointerPos(part).first);
      return;
    case 25:
      // The run engine answers window-style, y downward; scripts see y upward.
      SetDouble(s, -run.GetPointerPos(part).second);
      return;
    case 26:
      SetInt(s, run.IsRunning() ? 1 : 0);
      return;
    case 27:
      SetInt(s, run.IsRunning() ? run.StepCounter() : 0);
      return;
    case 28:
      SetInt(s, run.IsRunning() ? ClampedInt(run.TimeValue()) : ClockTime());
      return;
    case 29:
      SetInt(s, run.IsRunning() ? ClampedInt(run.DateValue()) : ClockDate());
      return;
    case 36:
      SetInt(s, part.editorPageChange ? 1 : 0);
      return;
    case 43:
      SetText(s, run.ErrorPart() == &part ? run.ErrorText() : std::string());
      return;
    default:
      SetDouble(s, 0);
      return;
  }
}

int32_t TExecDM::SkipOperand(int32_t position) const {
  const int32_t floor = run_.frame + 1;
  int32_t operands = 1;
  while (operands > 0 && position >= floor) {
    --operands;
    const StackSlot& s = stack_[position];
    if (s.kind == SlotKind::Reference) operands += s.indexCount;
    --position;
  }
  return std::max(position, floor);
}

// --- Blocks ---

int32_t TExecDM::GetBlockOffset(int32_t& offset) {
  const int32_t ref = SettleIndices(height_ - 1);
  if (n_ != 0) return -1;
  const StackSlot& r = stack_[ref];
  const VariableEntry& entry = Entry(r.i);
  const TValData* v = entry.Value();
  if (EntrySysCode(entry.code) != 0 || v == nullptr) return -1;
  const int32_t w = std::min<int32_t>(r.indexCount, ref - (run_.frame + 1));
  const Shape shape = ShapeOf(*v);
  int64_t at = 0;
  for (int32_t j = 0; j < w; ++j) {
    const StackSlot& index = stack_[ref - w + j];
    if (index.kind == SlotKind::Range) return -1;
    at = at * shape.Size(j) + static_cast<int64_t>(ClampIndex(std::trunc(NumberOf(index)), shape.Size(j)));
  }
  const int64_t block = shape.Block(w);
  offset = static_cast<int32_t>(std::min<int64_t>(at * block, kMaxRepetitions));
  return static_cast<int32_t>(std::min<int64_t>(block, kMaxRepetitions));
}

int32_t TExecDM::StoreBlock(uint8_t type, TValData& target, bool pending, int32_t start, int32_t count,
                            int32_t valuePosition) {
  bool changed = false;
  const StackSlot& value = stack_[valuePosition];
  if (value.kind == SlotKind::Range) return 0;
  if (value.kind == SlotKind::Reference) {
    const VariableEntry& entry = Entry(value.i);
    const TValData* source = entry.Value();
    if (EntrySysCode(entry.code) != 0 || source == nullptr) return 0;
    int32_t offset = 0;
    const int32_t length = GetBlockOffset(offset);
    if (length < 0) return 0;
    const int32_t copied = std::min(count, length);
    for (int32_t j = 0; j < copied; ++j)
      changed |= CopyElement(target, pending, start + j, *source, offset + j);
    for (int32_t j = copied; j < count; ++j)
      changed |= CopyElement(target, pending, int64_t{start} + j, *source, int64_t{offset} + length - 1);
    return changed ? 2 : 1;
  }
  // One conversion to the element type serves every element.
  StackSlot converted;
  switch (type) {
    case vtInt:
      SetInt(converted, value.kind == SlotKind::Int ? value.i : ClampedInt(NumberOf(value)));
      break;
    case vtString:
      converted.kind = SlotKind::String;
      TextOf(value, converted.text);
      break;
    default:
      SetDouble(converted, NumberOf(value));
      break;
  }
  for (int32_t j = 0; j < count; ++j) changed |= StoreElement(target, pending, int64_t{start} + j, converted);
  return changed ? 2 : 1;
}

// --- Storing ---

void TExecDM::Assign(bool immediate, bool firstElement) {
  if (Top().kind == SlotKind::Range) ResolveTop();
  const int32_t target = Top().kind == SlotKind::Reference ? SkipOperand(height_ - 1) : height_ - 2;
  const StackSlot& t = stack_[target];
  TValData* const v = t.kind == SlotKind::Reference ? Entry(t.i).Value() : nullptr;
  const int32_t code = t.kind == SlotKind::Reference ? EntrySysCode(Entry(t.i).code) : 0;
  bool copied = false;  // a whole block was copied: the result is the source Reference
  if (code != 0) {
    const int32_t k = t.i;
    ResolveTop();
    TObj* const part = Entry(k).part;
    if (part && StoreSystemVariable(*part, code, Top(), n_, i_) && immediate) MarkChanged(k);
  } else if (v != nullptr) {
    const int32_t k = t.i;
    bool changed = false;
    if (v->autoSize) {
      ResolveTop();
      if (firstElement) {
        if (v->elementCount != 1) Grow(*v, 1, this);
      } else if (n_ != v->elementCount) {
        Grow(*v, n_, this);
        if (n_ < v->elementCount) n_ = v->elementCount;
      }
    }
    changed |= AdaptVariableType(*v, Top());
    const int32_t count = v->elementCount;
    const int32_t block =
        count >= 2 && n_ == 0 ? StoreBlock(v->type, *v, !immediate, 0, count, height_ - 1) : 0;
    if (block != 0) {
      changed |= block == 2;
      copied = Top().kind == SlotKind::Reference;
    } else {
      if (count > 1 && n_ < count) n_ = count;
      ResolveTop();
      const int32_t at = i_ != 0 && (v->dimCount == 0 || firstElement) ? 0 : i_;
      if (at < count) changed |= StoreElement(*v, !immediate, at, Top());
    }
    if (changed || !immediate) {
      MarkStored(k, *v, immediate);
      if (!immediate) MarkPending(*v, 0, v->elementCount);
    }
  }
  if (!copied) ResolveTop();
  // The assigned value (or the copied block's Reference with its indices) takes the target's place.
  for (int32_t p = target + 1; p < height_; ++p) SwapSlots(stack_[p - 1], stack_[p]);
  height_ = std::max(height_ - 1, target + 1);
}

void TExecDM::AssignElement(bool immediate) {
  if (Top().kind == SlotKind::Range) ResolveTop();
  int32_t target = Top().kind == SlotKind::Reference ? SkipOperand(height_ - 1) : height_ - 2;
  if (stack_[target].kind != SlotKind::Reference) {
    height_ = target + 1;
    return;
  }
  const int32_t k = stack_[target].i;
  VariableEntry& entry = Entry(k);
  const int32_t code = EntrySysCode(entry.code);
  const bool data = code == CodeOf(SysVarCode::Data);
  TObj* const part = data ? entry.part : nullptr;
  TValData* const v = code == 0 ? entry.Value() : nullptr;
  if (part == nullptr && v == nullptr) {
    // Only "@d" among the system variables has elements: anything else drops the value.
    height_ = target + 1;
    return;
  }

  target = SettleIndices(target);
  const int32_t w = std::min<int32_t>(stack_[target].indexCount, target - (run_.frame + 1));
  const int32_t first = target - w;
  // The lines of "@d" as an array, on the heap so that stores into user arrays set up no value.
  std::unique_ptr<TValData> lines;
  if (part) {
    lines = std::make_unique<TValData>();
    LoadDataArray(*part, w, *lines);
  }
  TValData& array = part ? *lines : *v;
  const bool pending = !immediate && v != nullptr;
  bool changed = v != nullptr && AdaptVariableType(*v, Top());

  // A whole index inside a one-dimensional user array, the usual store: what the general path below does
  // for it, without the shape arithmetic, growth and splitting it may need.
  if (v != nullptr && w == 1 && v->dimCount == 1) {
    StackSlot& index = stack_[first];
    double x = 0;
    int64_t count = 1;
    if (index.kind == SlotKind::Range) {
      const IndexRange range =
          CountIndexRange(index, rangeCounts_[static_cast<size_t>(first)], std::max<int32_t>(v->dims[0], 1));
      count = range.count;
      x = RangeValue(index.d, range.end, range.step, i_ < count ? i_ : i_ % count);
    } else {
      x = NumberOf(index);
    }
    if (x >= 0 && x < v->elementCount && x == std::trunc(x)) {
      const auto at = static_cast<int64_t>(x);
      ResolveTop();
      if (count >= 2 && count > n_) n_ = static_cast<int32_t>(count);
      changed |= StoreElement(*v, pending, at, Top());
      SwapSlots(index, Top());
      height_ = first + 1;
      if (changed || !immediate) {
        MarkStored(k, *v, immediate);
        if (!immediate) MarkPending(*v, at, 1);
      }
      return;
    }
  }

  const Shape shape = ShapeOf(array);
  const int32_t used = w > shape.count ? w - 1 : w;
  const int64_t block = shape.Block(used);
  const int64_t h =
      EvaluateIndices(&stack_[first], &rangeCounts_[static_cast<size_t>(first)], used, shape, i_, block);
  // The flat offset without clamping, in doubles so that no index can overflow it.
  double offset = 0;
  double fraction = 0;
  for (int32_t j = 0; j < used; ++j) {
    const double x = stack_[first + j].d;
    offset = offset * static_cast<double>(shape.Size(j)) + std::trunc(x);
    fraction = x - std::trunc(x);
  }
  if (used < shape.count) offset = static_cast<double>(i_ % block) + offset * static_cast<double>(block);

  bool refused = !(offset >= 0) || offset >= static_cast<double>(kMaxRepetitions);
  if (!refused && offset >= array.elementCount) {
    const int64_t lead = shape.Block(0) / shape.Size(shape.count - 1);
    int64_t needed = static_cast<int64_t>(offset) + 1 + (fraction > kFractionEpsilon ? 1 : 0);
    needed = (needed + lead - 1) / lead * lead;
    if (used != shape.count || needed > kGrowthLimit) {
      refused = true;
    } else if (part) {
      const std::string last = lines->texts.empty() ? std::string() : lines->texts.back();
      lines->texts.resize(static_cast<size_t>(needed), last);
      lines->elementCount = static_cast<int32_t>(needed);
      changed = true;
    } else {
      changed |= Grow(*v, static_cast<int32_t>(needed), this);
    }
    refused = refused || offset >= array.elementCount;
  }
  const auto at = static_cast<int64_t>(refused ? 0 : offset);
  int64_t stored = 0;  // elements a deferred store marks pending

  if (refused) {
    // The store leaves the index values and the target Reference as the statement's result.
    for (int32_t j = 0; j < used; ++j) SetInt(stack_[first + j], ClampedInt(stack_[first + j].d));
    SwapSlots(stack_[first + used], stack_[target]);
    stack_[first + used].indexCount = static_cast<uint8_t>(used);
    height_ = first + used + 1;
    if (h >= 2 && h != block && h > n_) n_ = static_cast<int32_t>(h);
  } else if (int32_t result = h >= 2 && h == block && n_ == 0
                                  ? StoreBlock(array.type, array, pending, static_cast<int32_t>(at),
                                               static_cast<int32_t>(h), height_ - 1)
                                  : 0;
             result != 0) {
    changed |= result == 2;
    stored = h;
    for (int32_t j = 0; j < used; ++j) SetDouble(stack_[first + j], stack_[first + j].d);
    SwapSlots(stack_[first + used], stack_[target]);
    stack_[first + used].indexCount = static_cast<uint8_t>(used);
    height_ = first + used + 1;
  } else {
    ResolveTop();
    if (h >= 2 && h > n_) n_ = static_cast<int32_t>(h);
    if (at == array.elementCount - 1) fraction = 0;
    stored = 1;
    if (fraction > kFractionEpsilon) {
      changed |= SplitStore(array, pending, at, fraction, NumberOf(Top()));
      // Both elements carry the stored value, so both are pending.
      stored = 2;
    } else {
      changed |= StoreElement(array, pending, at, Top());
    }
    SwapSlots(stack_[first], Top());
    height_ = first + 1;
  }

  if (part) {
    if (changed) SaveDataLines(*part, std::move(lines->texts));
    if (changed && immediate) MarkChanged(k);
    return;
  }
  if (changed || (!immediate && !refused)) {
    MarkStored(k, *v, immediate);
    if (!immediate && stored > 0) MarkPending(*v, at, stored);
  }
}

void TExecDM::MarkStored(int32_t k, TValData& v, bool immediate) {
  MarkChanged(k);
  v.notifyFlags |= immediate ? 1 : 2;
}

void TExecDM::MarkChanged(int32_t k) {
  VariableEntry& entry = Entry(k);
  if (entry.code & kEntryChanged) return;
  if (changeCount_ >= kChangeListSize) RaiseFault(FaultKind::StackLimit);
  changes_[static_cast<size_t>(changeCount_++)] = k;
  entry.code |= kEntryChanged;
  // The notify flags collect the kinds of store of one commit cycle.
  if (EntrySysCode(entry.code) == 0) {
    if (TValData* v = entry.Value()) v->notifyFlags = 0;
  }
}

// --- Statement shapes ---

std::vector<uint8_t> ChooseStatementForms(std::span<const uint32_t> code,
                                          const std::vector<int32_t>& starts) {
  std::vector<uint8_t> forms;
  forms.reserve(starts.size());
  for (const int32_t start : starts)
    forms.push_back(static_cast<uint8_t>(ReadShape(code, static_cast<size_t>(start)).form));
  return forms;
}

bool TExecDM::RepeatShape() {
  // The plain operations would hold up to seven slots at once: where they would run out, they run.
  constexpr int32_t kShapeSlots = 8;
  if (height_ + kShapeSlots > kStackSize) return false;
  const ScriptData& sd = part_->scriptData;
  const ShapeWords shape = ReadShape(sd.code, static_cast<size_t>(run_.start));
  const bool accumulating = shape.form == StatementForm::AccumulateScalar;
  if (shape.form == StatementForm::Plain) return false;
  ShapeRead left;
  ShapeRead right;
  if (!PrepareRead(sd, shape.left, left) || !PrepareRead(sd, shape.right, right)) return false;
  const int32_t k = accumulating ? shape.target : shape.element.k;
  const VariableEntry* entry = ShapeEntry(sd, k);
  TValData* const v = entry != nullptr && EntrySysCode(entry->code) == 0 ? entry->Value() : nullptr;
  if (v == nullptr || v->type != vtDouble) return false;
  // What Assign and AssignElement do for these targets: no growth, block copy or type change.
  if (accumulating ? v->autoSize || v->elementCount != 1 : v->dimCount != 1) return false;
  ShapeRead target;
  if (shape.element.kind == ShapeOperand::Kind::RangeElement)
    target.SetRange(shape.element.a, shape.element.b);
  else
    target.start = shape.element.a;
  double* const elements = v->doubles.data();
  const auto held = static_cast<int64_t>(v->doubles.size());

  const auto read = [this](const ShapeRead& r) -> double {
    switch (r.kind) {
      case ShapeRead::Kind::Constant:
        return r.constant;
      case ShapeRead::Kind::Repetition:
        if (n_ == 0) n_ = 1;
        return i_;
      case ShapeRead::Kind::Scalar:
        if (r.count <= 1) return r.Element(0);
        if (r.count > n_) n_ = static_cast<int32_t>(r.count);
        return r.Element(i_ < r.count ? i_ : r.count - 1);
      case ShapeRead::Kind::Element:
        break;
    }
    double x = r.start;
    if (r.ranged) {
      if (r.values > 1 && r.values > n_) n_ = static_cast<int32_t>(r.values);
      x = i_ < r.values ? RangeValue(r.start, r.end, r.step, i_) : r.end;
    }
    // Int bounds and steps of 1 give whole indices: no interpolation.
    return r.Element(static_cast<int64_t>(ClampIndex(x, r.size)));
  };

  // Once marked, the target stays marked until the commit: later stores only change elements.
  bool marked = false;
  // Repetitions left before the one that operation 1 follows with a time check (every 100th).
  int32_t beforeCheck = 99 - i_ % 100;
  for (;;) {
    int64_t at = 0;
    if (!accumulating) {
      // A store outside the array takes the general path, which may grow it.
      const double x = target.ranged ? RangeValue(target.start, target.end, target.step,
                                                  i_ < target.values ? i_ : i_ % target.values)
                                     : target.start;
      if (!(x >= 0 && x < v->elementCount)) return false;
      at = static_cast<int64_t>(x);
    }
    const double r = read(right);
    const double l = read(left);
    double value = Arithmetic(shape.op, l, r, true, true);
    if (accumulating) {
      // The first repetition starts the sum with the right operand.
      if (i_ != 0) value = Arithmetic(shape.accumulation, held > 0 ? elements[0] : 0, value, true, true);
    } else if (target.values >= 2 && target.values > n_) {
      n_ = static_cast<int32_t>(target.values);
    }
    if (at < held && elements[at] != value) {
      elements[at] = value;
      if (!marked) MarkStored(k, *v, true);
      marked = true;
    }
    if (i_ + 1 >= n_ || beforeCheck-- == 0) break;
    ++i_;
  }
  ip_ = static_cast<uint32_t>(run_.start) + StatementHeader::Length(run_.header) - 1;
  return true;
}

}  // namespace quillory
