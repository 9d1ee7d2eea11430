// The operators of the stack machine: conversions between the value kinds, one- and two-operand
// arithmetic, comparison, logical and bit operators, the comma, the accumulating assignments, the range
// colon, the debugging print and the type a variable takes when a value is stored into it.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Diagnostics.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Values.h"
#include "whiteboard/Services.h"

namespace quillory {

void RaiseFault(FaultKind kind, std::string message) { throw ExecFault{kind, std::move(message)}; }

double Finite(double result) {
  if (std::isnan(result)) RaiseFault(FaultKind::InvalidOperation);
  if (std::isinf(result)) RaiseFault(FaultKind::Overflow);
  return result;
}

namespace {

constexpr double kZeroDivisor = 1e-100;
const char* const kDivisionByZeroText = "ゼロ除算エラー";

inline int32_t IntOf(const StackSlot& slot) {
  switch (slot.kind) {
    case SlotKind::Int:
      return slot.i;
    case SlotKind::Double:
      return WrappedInt(slot.d);
    case SlotKind::String:
      return WrappedInt(ParseNumber(slot.text));
    default:
      return 0;
  }
}

// Keeps the slot's text buffer, so repeated conversions allocate only when a text grows.
void ToText(StackSlot& slot) {
  switch (slot.kind) {
    case SlotKind::Int: {
      char buffer[16];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, slot.i).ptr;
      slot.text.assign(buffer, end);
      break;
    }
    case SlotKind::Double:
      slot.text = DoubleText(slot.d);
      break;
    case SlotKind::String:
      return;
    default:
      slot.text.clear();
      break;
  }
  slot.kind = SlotKind::String;
}

inline void ToDouble(StackSlot& slot) {
  if (slot.kind != SlotKind::Double) SetDouble(slot, NumberOf(slot));
}

inline void ToInt(StackSlot& slot) {
  if (slot.kind != SlotKind::Int) SetInt(slot, IntOf(slot));
}

inline bool IsTrue(double value) { return value >= 1; }

// A text that compares as a number: after blanks, it begins with a digit, ".", "+" or "-".
bool LooksNumeric(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= ' ') continue;
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
  }
  return false;
}

// "<<" by `n`; ">>" is the same with -n. Shifts by 32 places or more in either direction give 0.
int32_t Shift(int32_t value, int32_t n) {
  if (n >= 0) return n <= 31 ? static_cast<int32_t>(static_cast<uint32_t>(value) << n) : 0;
  return n >= -31 ? value >> -n : 0;
}

int32_t MirroredShift(int32_t value, int32_t n) {
  if (n >= 0) return n <= 31 ? value >> n : 0;
  return n >= -31 ? static_cast<int32_t>(static_cast<uint32_t>(value) << -n) : 0;
}

// The plain operator that an accumulating assignment applies from its second repetition on.
int32_t PlainOperator(int32_t code) {
  switch (static_cast<Opcode>(code)) {
    case Opcode::AccumulateAdd:
      return static_cast<int32_t>(Opcode::Add);
    case Opcode::AccumulateSubtract:
      return static_cast<int32_t>(Opcode::Subtract);
    case Opcode::AccumulateMultiply:
      return static_cast<int32_t>(Opcode::Multiply);
    case Opcode::AccumulateDivide:
      return static_cast<int32_t>(Opcode::Divide);
    case Opcode::AccumulateModulo:
      return static_cast<int32_t>(Opcode::Modulo);
    case Opcode::AccumulateAnd:
      return static_cast<int32_t>(Opcode::BitAnd);
    case Opcode::AccumulateOr:
      return static_cast<int32_t>(Opcode::BitOr);
    default:
      return static_cast<int32_t>(Opcode::BitXor);
  }
}

}  // namespace

// --- Conversions ---

void TExecDM::ResolveTopTwo() {
  if (Top().kind >= SlotKind::Reference) ResolveTop();
  if (At(height_ - 2).kind < SlotKind::Reference) return;
  if (Top().kind == SlotKind::String) {
    // The right text waits outside the stack while the left one resolves; swapping keeps the buffers.
    StackSlot right;
    SwapSlots(right, Top());
    --height_;
    ResolveSlot();
    SwapSlots(Push(), right);
    return;
  }
  // A right number waits in locals.
  const StackSlot& top = Top();
  const SlotKind kind = top.kind;
  const int32_t i = top.i;
  const double d = top.d;
  --height_;
  ResolveSlot();
  StackSlot& right = Push();
  right.kind = kind;
  right.i = i;
  right.d = d;
}

int32_t TExecDM::OperandBase(int32_t top) const {
  // Unlike `SkipOperand`, which never answers below the statement's first slot, this tells an operand
  // that begins there from one that begins just above it.
  const int32_t first = run_.frame + 1;
  int32_t open = 1;
  int32_t p = top + 1;
  while (open > 0 && p > first) {
    --p;
    --open;
    if (stack_[p].kind == SlotKind::Reference) open += stack_[p].indexCount;
  }
  return p;
}

void TExecDM::TopToInt() {
  ResolveTop();
  ToInt(Top());
}

void TExecDM::TopToDouble() {
  ResolveTop();
  ToDouble(Top());
}

void TExecDM::TopToString() {
  ResolveTop();
  ToText(Top());
}

void TExecDM::TopTwoToDouble() {
  ResolveTopTwo();
  ToDouble(At(height_ - 2));
  ToDouble(Top());
}

void TExecDM::TopTwoToString() {
  ResolveTopTwo();
  ToText(At(height_ - 2));
  ToText(Top());
}

void TExecDM::TopTwoToInt() {
  ResolveTopTwo();
  ToInt(At(height_ - 2));
  ToInt(Top());
}

void TExecDM::TextAndDouble() {
  ResolveTopTwo();
  ToText(At(height_ - 2));
  ToDouble(Top());
}

bool TExecDM::PrepareComparison() {
  ResolveTopTwo();
  StackSlot& left = At(height_ - 2);
  StackSlot& right = Top();
  if (left.kind == SlotKind::String && right.kind == SlotKind::String && !LooksNumeric(left.text) &&
      !LooksNumeric(right.text))
    return false;
  // A text that reads as the other side's exact number text takes that number, so "0.1" equals 0.1
  // even where parsing the text would round differently.
  if (left.kind == SlotKind::String)
    SetDouble(left, right.kind == SlotKind::Double && DoubleText(right.d) == left.text
                        ? right.d
                        : ParseNumber(left.text));
  else
    ToDouble(left);
  if (right.kind == SlotKind::String)
    SetDouble(right, DoubleText(left.d) == right.text ? left.d : ParseNumber(right.text));
  else
    ToDouble(right);
  return true;
}

bool TExecDM::Truth(const StackSlot& slot) { return IsTrue(NumberOf(slot)); }

// --- Operators ---

void TExecDM::Unary(int32_t code) {
  ResolveTop();
  StackSlot& slot = Top();
  switch (static_cast<Opcode>(code)) {
    case Opcode::UnaryPlus:
      ToDouble(slot);
      break;
    case Opcode::Negate:
      SetDouble(slot, -NumberOf(slot));
      break;
    case Opcode::Not:
      SetDouble(slot, IsTrue(NumberOf(slot)) ? 0 : 1);
      break;
    default:  // "~"
      SetInt(slot, ~IntOf(slot));
      break;
  }
}

void TExecDM::Binary(int32_t code) {
  const auto op = static_cast<Opcode>(code);
  if (op == Opcode::Comma) {
    // The right operand as it is, with its index slots, replaces the left one.
    const int32_t rightBase = OperandBase(height_ - 1);
    const int32_t leftBase = OperandBase(rightBase - 1);
    for (int32_t p = rightBase; p < height_; ++p) SwapSlots(At(leftBase + p - rightBase), At(p));
    height_ = leftBase + height_ - rightBase;
    return;
  }
  ResolveTopTwo();
  StackSlot& left = At(height_ - 2);
  StackSlot& right = Top();
  --height_;
  switch (op) {
    case Opcode::Add:
    case Opcode::AddNoForm:
    case Opcode::Subtract:
    case Opcode::Multiply:
      // Only a Double factor is capped; an Int or a parsed text goes in as it is.
      SetDouble(left, Arithmetic(op, NumberOf(left), NumberOf(right), left.kind == SlotKind::Double,
                                 right.kind == SlotKind::Double));
      break;
    case Opcode::Divide: {
      const double l = NumberOf(left);
      double r = NumberOf(right);
      if (r == 0) {
        // The report may run the part's error event, which nests other statements above this one.
        ReportRunTimeError(this, part_, RunErrorCode::DivisionByZero, kDivisionByZeroText);
        r = kZeroDivisor;
      }
      SetDouble(left, Checked(l / r, l, r));
      break;
    }
    case Opcode::Modulo: {
      const int32_t l = IntOf(left), r = IntOf(right);
      if (r == 0) {
        SetDouble(left, 0);
        if (!WhiteboardService().IgnoreDivisionByZero())
          ReportRunTimeError(this, part_, RunErrorCode::DivisionByZero, kDivisionByZeroText);
      } else {
        // -2147483648 % -1 has no int32 quotient; its remainder is 0.
        SetDouble(left, r == -1 ? 0 : l % r);
      }
      break;
    }
    case Opcode::Concat:
      ToText(left);
      ToText(right);
      left.text += right.text;
      break;
    case Opcode::LogicalAnd:
      SetInt(left, IsTrue(NumberOf(left)) && IsTrue(NumberOf(right)));
      break;
    case Opcode::LogicalOr:
      SetInt(left, IsTrue(NumberOf(left)) || IsTrue(NumberOf(right)));
      break;
    case Opcode::BitAnd:
      SetInt(left, IntOf(left) & IntOf(right));
      break;
    case Opcode::BitXor:
      SetInt(left, IntOf(left) ^ IntOf(right));
      break;
    case Opcode::BitOr:
      SetInt(left, IntOf(left) | IntOf(right));
      break;
    case Opcode::ShiftLeft:
      SetInt(left, Shift(IntOf(left), IntOf(right)));
      break;
    case Opcode::ShiftRight:
      SetInt(left, MirroredShift(IntOf(left), IntOf(right)));
      break;
    default:
      break;
  }
}

void TExecDM::Compare(int32_t code) {
  const bool numbers = PrepareComparison();
  const StackSlot& right = Top();
  StackSlot& left = At(height_ - 2);
  int32_t order = 0;
  bool unordered = false;
  if (numbers) {
    unordered = std::isnan(left.d) || std::isnan(right.d);
    order = left.d < right.d ? -1 : (left.d > right.d ? 1 : 0);
  } else {
    // Unsigned bytes, a proper prefix before the longer text.
    const int c = left.text.compare(right.text);
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  bool result = false;
  switch (static_cast<Opcode>(code)) {
    case Opcode::Equal:
      result = !unordered && order == 0;
      break;
    case Opcode::NotEqual:
      result = unordered || order != 0;
      break;
    case Opcode::Greater:
      result = !unordered && order > 0;
      break;
    case Opcode::Less:
      result = !unordered && order < 0;
      break;
    case Opcode::GreaterEqual:
      result = !unordered && order >= 0;
      break;
    default:  // "<="
      result = !unordered && order <= 0;
      break;
  }
  --height_;
  SetInt(left, result);
}

void TExecDM::Accumulate(int32_t code) {
  if (i_ != 0) {
    Binary(PlainOperator(code));
    return;
  }
  // The first repetition starts the accumulation with the right operand: the target's copy is dropped
  // unread, so an array target does not make the statement repeat.
  ResolveTop();
  const int32_t leftBase = OperandBase(height_ - 2);
  SwapSlots(At(leftBase), Top());
  height_ = leftBase + 1;
}

void TExecDM::RangeColon() {
  ResolveTop();
  const StackSlot& right = Top();
  const bool emptyEnd = right.kind == SlotKind::String && right.text.empty();
  const double end = NumberOf(right);
  --height_;
  if (Top().kind == SlotKind::Reference) ResolveTop();
  StackSlot& left = Top();
  if (left.kind == SlotKind::Range) {
    // A second colon gives the step: start:end:step.
    left.rangeStep = left.rangeStep != 0 ? Checked(left.rangeStep * end, left.rangeStep, end) : end;
    return;
  }
  left.d = NumberOf(left);
  left.kind = SlotKind::Range;
  left.rangeEnd = end;
  left.rangeStep = 0;
  left.i = emptyEnd ? 1 : 0;
}

void TExecDM::Print() {
  // The operand stays as it is: a copy of it, index slots included, is resolved above it.
  const int32_t base = OperandBase(height_ - 1);
  const int32_t top = height_;
  for (int32_t p = base; p < top; ++p) Push() = At(p);
  ResolveTop();
  ToText(Top());
  std::string line = part_->GetFullPath();
  line += TrimmedText(GetStatementSource(*part_, run_.start, false, std::string()));
  line += " > ";
  line += Top().text;
  height_ = top;
  RunService().AddLine(line);
}

// --- Type adaptation ---

bool TExecDM::AdaptVariableType(TValData& value, const StackSlot& slot) {
  uint8_t stored = vtDouble;
  switch (slot.kind) {
    case SlotKind::Int:
      stored = vtInt;
      break;
    case SlotKind::String:
      stored = vtString;
      break;
    case SlotKind::Reference: {
      const VariableEntry& entry = Entry(slot.i);
      const int32_t sys = EntrySysCode(entry.code);
      if (sys != 0) {
        stored = sys == CodeOf(SysVarCode::Text) || sys == CodeOf(SysVarCode::Data) ? vtString : vtDouble;
      } else {
        const TValData* source = entry.Value();
        stored = source ? source->type : static_cast<uint8_t>(vtUntyped);
      }
      break;
    }
    default:
      break;
  }
  const uint8_t current = value.type;
  if (current == stored || (value.queued && current == vtString)) return false;
  // An untyped source says nothing about the kind the variable should hold.
  if (stored == vtUntyped) return false;
  uint8_t type = current;
  if (i_ == 0)
    type = stored == vtInt ? static_cast<uint8_t>(vtDouble) : stored;
  else if (current == vtInt)
    type = stored;
  else if (current == vtDouble && stored == vtString)
    type = vtString;
  if (type == current) return false;
  return ChangeType(value, type, this);
}

}  // namespace quillory
