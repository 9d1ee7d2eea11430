/*
 * Describes each operation in a constant table and uses it to measure compiled code. `InfoOf`
 * hands out a row by direct index, which works because a compile-time check ties each row's
 * position to its code. `OperationLength` reads the same rows to tell how many words one operation
 * takes, so a caller can step from operation to operation inside a statement. `CodeWalker` works
 * one level up: it ignores the table and moves from statement to statement by the length in each
 * header. Both measure against the end of the span before they accept a length, so a cut-off list
 * ends the stepping instead of causing a read past it.
 */
#include "script/Opcodes.h"

#include <array>

namespace quillory {
namespace {

using enum OperandKind;

// Indexed by code; the meanings stand beside `Opcode`. The compile-time check below keeps rows and codes
// in step.
constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodes = {{
    {Opcode::StatementStart, 1, {Header, None}, None, 0, 0},
    {Opcode::StatementEnd, 0, {None, None}, None, 0, 0},
    {Opcode::DropSlots, 1, {Count, None}, None, kPopsCounted, 0},
    {Opcode::IntConst, 1, {Value, None}, None, 0, 1},
    {Opcode::NumberConst, 1, {NumberConst, None}, None, 0, 1},
    {Opcode::StringConst, 1, {StringConst, None}, None, 0, 1},
    {Opcode::PushVariable, 1, {Variable, None}, None, 0, 1},
    {Opcode::PushElement, 2, {Variable, Count}, None, kPopsCounted, 1},
    {Opcode::TargetVariable, 1, {Variable, None}, None, 0, 1},
    {Opcode::CompoundTarget, 1, {Variable, None}, None, 0, 2},
    {Opcode::TargetElement, 2, {Variable, Count}, None, kPopsCounted, 1},
    {Opcode::CompoundTargetElement, 2, {Variable, Count}, None, kPopsCounted, 2},
    {Opcode::DeclareArray, 2, {Variable, Count}, None, kPopsCounted, 1},
    {Opcode::DeclareArrayTarget, 2, {Variable, Count}, None, kPopsCounted, 1},
    {Opcode::Store, 0, {None, None}, None, 2, 1},
    {Opcode::StoreElement, 0, {None, None}, None, 2, 1},
    {Opcode::QueueStore, 0, {None, None}, None, 2, 1},
    {Opcode::QueueStoreElement, 0, {None, None}, None, 2, 1},
    {Opcode::UnaryPlus, 0, {None, None}, None, 1, 1},
    {Opcode::Negate, 0, {None, None}, None, 1, 1},
    {Opcode::Not, 0, {None, None}, None, 1, 1},
    {Opcode::BitNot, 0, {None, None}, None, 1, 1},
    {Opcode::Print, 0, {None, None}, None, 1, 1},
    {Opcode::Multiply, 0, {None, None}, None, 2, 1},
    {Opcode::Divide, 0, {None, None}, None, 2, 1},
    {Opcode::Modulo, 0, {None, None}, None, 2, 1},
    {Opcode::AddNoForm, 0, {None, None}, None, 2, 1},
    {Opcode::Subtract, 0, {None, None}, None, 2, 1},
    {Opcode::LogicalAnd, 0, {None, None}, None, 2, 1},
    {Opcode::LogicalOr, 0, {None, None}, None, 2, 1},
    {Opcode::BitAnd, 0, {None, None}, None, 2, 1},
    {Opcode::BitXor, 0, {None, None}, None, 2, 1},
    {Opcode::BitOr, 0, {None, None}, None, 2, 1},
    {Opcode::ShiftLeft, 0, {None, None}, None, 2, 1},
    {Opcode::ShiftRight, 0, {None, None}, None, 2, 1},
    {Opcode::Equal, 0, {None, None}, None, 2, 1},
    {Opcode::NotEqual, 0, {None, None}, None, 2, 1},
    {Opcode::Greater, 0, {None, None}, None, 2, 1},
    {Opcode::Less, 0, {None, None}, None, 2, 1},
    {Opcode::GreaterEqual, 0, {None, None}, None, 2, 1},
    {Opcode::LessEqual, 0, {None, None}, None, 2, 1},
    {Opcode::Comma, 0, {None, None}, None, 2, 1},
    {Opcode::SolveEquations, 1, {Equation, None}, None, kPopsBlock, 0},
    {Opcode::IfGuard, 1, {Count, None}, Condition, 0, 0},
    {Opcode::IfVariableEnd, 1, {Condition, None}, None, 0, 0},
    {Opcode::SkipIfFalse, 1, {Skip, None}, None, 1, 0},
    {Opcode::Skip, 1, {Skip, None}, None, 0, 0},
    {Opcode::CallFunction, 2, {Variable, Count}, Variable, kPopsCounted, 1},
    {Opcode::Repetition, 1, {Count, None}, None, kPopsCounted, 1},
    {Opcode::GetImage, 1, {PartRef, None}, None, 3, 1},
    {Opcode::AccumulateAdd, 0, {None, None}, None, 2, 1},
    {Opcode::AccumulateSubtract, 0, {None, None}, None, 2, 1},
    {Opcode::AccumulateMultiply, 0, {None, None}, None, 2, 1},
    {Opcode::Nop53, 0, {None, None}, None, 0, 0},
    {Opcode::AccumulateDivide, 0, {None, None}, None, 2, 1},
    {Opcode::Draw2, 1, {PartRef, None}, None, 2, 1},
    {Opcode::Set2, 1, {PartRef, None}, None, 2, 1},
    {Opcode::Set3, 1, {PartRef, None}, None, 3, 1},
    {Opcode::Run2, 1, {PartRef, None}, None, 2, 1},
    {Opcode::Run0, 1, {PartRef, None}, None, 0, 1},
    {Opcode::Run1, 1, {PartRef, None}, None, 1, 1},
    {Opcode::Stop, 1, {PartRef, None}, None, 0, 1},
    {Opcode::Goto1, 1, {PartRef, None}, None, 1, 1},
    {Opcode::Goto2, 1, {PartRef, None}, None, 2, 1},
    {Opcode::Draw3, 1, {PartRef, None}, None, 3, 1},
    {Opcode::AccumulateModulo, 0, {None, None}, None, 2, 1},
    {Opcode::SetPageTime1, 1, {PartRef, None}, None, 1, 1},
    {Opcode::SetPageTime2, 1, {PartRef, None}, None, 2, 1},
    {Opcode::AccumulateAnd, 0, {None, None}, None, 2, 1},
    {Opcode::Str2, 0, {None, None}, None, 2, 1},
    {Opcode::StrPos2, 0, {None, None}, None, 2, 1},
    {Opcode::AccumulateOr, 0, {None, None}, None, 2, 1},
    {Opcode::AccumulateXor, 0, {None, None}, None, 2, 1},
    {Opcode::StrPos3, 0, {None, None}, None, 3, 1},
    {Opcode::Abs, 0, {None, None}, None, 1, 1},
    {Opcode::ACos, 0, {None, None}, None, 1, 1},
    {Opcode::ACosh, 0, {None, None}, None, 1, 1},
    {Opcode::ASin, 0, {None, None}, None, 1, 1},
    {Opcode::ASinh, 0, {None, None}, None, 1, 1},
    {Opcode::ATan, 0, {None, None}, None, 1, 1},
    {Opcode::ATan2, 0, {None, None}, None, 2, 1},
    {Opcode::ATanh, 0, {None, None}, None, 1, 1},
    {Opcode::Ceil, 0, {None, None}, None, 1, 1},
    {Opcode::Cos, 0, {None, None}, None, 1, 1},
    {Opcode::Cosh, 0, {None, None}, None, 1, 1},
    {Opcode::CoTan, 0, {None, None}, None, 1, 1},
    {Opcode::Exp, 0, {None, None}, None, 1, 1},
    {Opcode::Fact, 0, {None, None}, None, 1, 1},
    {Opcode::Floor, 0, {None, None}, None, 1, 1},
    {Opcode::Hypot, 0, {None, None}, None, 2, 1},
    {Opcode::Log, 0, {None, None}, None, 1, 1},
    {Opcode::Log2, 0, {None, None}, None, 1, 1},
    {Opcode::Log10, 0, {None, None}, None, 1, 1},
    {Opcode::LogN, 0, {None, None}, None, 2, 1},
    {Opcode::Pow, 0, {None, None}, None, 2, 1},
    {Opcode::RandG, 0, {None, None}, None, 2, 1},
    {Opcode::Rand1, 0, {None, None}, None, 1, 1},
    {Opcode::Rand0, 0, {None, None}, None, 0, 1},
    {Opcode::Sin, 0, {None, None}, None, 1, 1},
    {Opcode::Sinh, 0, {None, None}, None, 1, 1},
    {Opcode::Sqrt, 0, {None, None}, None, 1, 1},
    {Opcode::Tan, 0, {None, None}, None, 1, 1},
    {Opcode::Tanh, 0, {None, None}, None, 1, 1},
    {Opcode::Str1, 0, {None, None}, None, 1, 1},
    {Opcode::StrF, 0, {None, None}, None, 2, 1},
    {Opcode::StrH2, 0, {None, None}, None, 2, 1},
    {Opcode::Dollar, 0, {None, None}, None, 1, 1},
    {Opcode::Num, 0, {None, None}, None, 1, 1},
    {Opcode::CharCode, 0, {None, None}, None, 1, 1},
    {Opcode::StrH1, 0, {None, None}, None, 1, 1},
    {Opcode::SimStop, 0, {None, None}, None, 0, 1},
    {Opcode::GetDays, 0, {None, None}, None, 1, 1},
    {Opcode::GetDate, 0, {None, None}, None, 1, 1},
    {Opcode::Get1, 1, {PartRef, None}, None, 1, 1},
    {Opcode::Get2, 1, {PartRef, None}, None, 2, 1},
    {Opcode::PartNop, 1, {PartRef, None}, None, 0, 1},
    {Opcode::Add, 0, {None, None}, None, 2, 1},
    {Opcode::Concat, 0, {None, None}, None, 2, 1},
    {Opcode::GetBackImage, 1, {PartRef, None}, None, 4, 1},
    {Opcode::GetViewImage, 1, {PartRef, None}, None, 4, 1},
    {Opcode::SubString, 0, {None, None}, None, 3, 1},
    {Opcode::Nop121, 0, {None, None}, None, 0, 0},
    {Opcode::Range, 0, {None, None}, None, 2, 1},
    {Opcode::StoreFirst, 0, {None, None}, None, 2, 1},
    {Opcode::SimStart, 0, {None, None}, None, 0, 1},
    {Opcode::SimEnd, 0, {None, None}, None, 0, 1},
    {Opcode::Load, 0, {None, None}, None, 2, 1},
    {Opcode::Line2, 0, {None, None}, None, 2, 1},
    {Opcode::Line4, 0, {None, None}, None, 4, 1},
    {Opcode::Line5, 0, {None, None}, None, 5, 1},
    {Opcode::Line6, 0, {None, None}, None, 6, 1},
}};

// Also catches a row missing at the end of the table: the array would fill the gap with a zeroed
// row, whose code 0 differs from its index. A surplus row does not compile at all, as the array
// has exactly `kOpcodeCount` places.
constexpr bool RowsInCodeOrder() {
  for (int32_t i = 0; i < kOpcodeCount; ++i) {
    // If the row of IntConst (3) were left out, NumberConst (4) would sit at index 3 and the
    // comparison would fail there.
    if (static_cast<int32_t>(kOpcodes[i].code) != i) return false;
  }
  return true;
}
// A new operation therefore needs its enumerator, a higher `kOpcodeCount` and its row in the same
// change, or the build stops here.
static_assert(RowsInCodeOrder());

}  // namespace

// The index is not checked, so a raw word from a code list must be compared with `kOpcodeCount`
// before it is cast and passed in. The reference points into static storage and stays valid for
// the whole run.
const OpcodeInfo& InfoOf(Opcode code) { return kOpcodes[static_cast<size_t>(code)]; }

std::optional<uint32_t> OperationLength(std::span<const uint32_t> code, size_t at) {
  // Besides answering for an empty list or its end, this keeps the subtraction for `left` below
  // from wrapping around.
  if (at >= code.size()) return std::nullopt;
  const uint32_t word = code[at];
  // Must come before the table lookup. The comparison is unsigned, so a word with its top bit set,
  // such as a position word, counts as too large and is stepped over alone.
  if (word >= static_cast<uint32_t>(kOpcodeCount)) return 1;
  const OpcodeInfo& info = kOpcodes[word];
  const size_t left = code.size() - at - 1;
  // The fixed operands must be present before the count among them is read below.
  if (info.operandCount > left) return std::nullopt;
  size_t length = 1 + info.operandCount;
  // Only IfGuard and CallFunction have such a list. For CallFunction the count is the second
  // operand: with a count of 3 the length is 1 + 2 + 3 = 6 words.
  if (info.listWord != None) {
    const auto count = static_cast<int32_t>(code[at + info.operandCount]);
    // The sign is tested first, since a negative count would become a huge `size_t`. Comparing
    // with the words that remain, rather than adding to `at`, avoids overflow; with 5 words left
    // and 2 fixed operands, a count of 3 fits and 4 does not.
    if (count < 0 || static_cast<size_t>(count) > left - info.operandCount) return std::nullopt;
    length += static_cast<size_t>(count);
  }
  return static_cast<uint32_t>(length);
}

// Checks only the start word and the length; the operations inside the statement, its end
// operation and its position word are not looked at.
std::optional<uint32_t> CodeWalker::Next() {
  // Damage is final: further calls keep returning none, because no trustworthy length leads to a
  // next statement.
  if (damaged_ || at_ >= code_.size()) return std::nullopt;
  const size_t left = code_.size() - at_;
  // With a single word left there is no header to read; the length 0 then fails the minimum below
  // and takes the same path as other damage. `Length` masks off the state bits, so a header of
  // 0x80000007 gives 7.
  const uint32_t length = left > kHeaderWord ? StatementHeader::Length(code_[at_ + kHeaderWord]) : 0;
  // The minimum also guarantees progress, as a length of 0 would yield the same statement forever.
  // The upper limit keeps `at_` within the list, so `left` cannot wrap on the next call.
  if (code_[at_] != static_cast<uint32_t>(Opcode::StatementStart) || length < kMinStatementLength ||
      length > left) {
    damaged_ = true;
    return std::nullopt;
  }
  // Taken before the advance. Statements of 7 and 5 words yield offsets 0 and 7, and the third
  // call finds `at_` at 12, the end of the list.
  const auto offset = static_cast<uint32_t>(at_);
  at_ += length;
  return offset;
}

}  // namespace quillory
