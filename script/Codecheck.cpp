#include "script/Codecheck.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Parser.h"

namespace quillory {
namespace {

// A Reference keeps its index count in one byte of its slot.
constexpr int32_t kMaxIndexCount = 255;
// A value has at most four dimensions.
constexpr int32_t kMaxDimensions = 4;
constexpr uint32_t kTermIndexMask = 0x00FFFFFF;

bool IsOpcode(uint32_t word, Opcode op) { return word == static_cast<uint32_t>(op); }

// What the check knows of a statement's stack: its depth above the statement's own slot, and which of
// those slots surely hold a Reference that an operation pushed for a variable of the table. Bits at and
// above the depth mean nothing.
struct Stack {
  int32_t depth = 0;
  std::bitset<TExecDM::kStackSize> references;
};

// How many of the operation's pushed slots, counted from the lowest, are References.
int32_t ReferencesPushed(Opcode op) {
  switch (op) {
    case Opcode::PushVariable:
    case Opcode::PushElement:
    case Opcode::TargetVariable:
    case Opcode::TargetElement:
    case Opcode::CompoundTargetElement:  // the element's value lies above the Reference
    case Opcode::DeclareArray:
    case Opcode::DeclareArrayTarget:
      return 1;
    case Opcode::CompoundTarget:
      return 2;
    default:
      return 0;
  }
}

// The operations that store into the variable of the Reference below their value.
bool StoresIntoTarget(Opcode op) {
  switch (op) {
    case Opcode::Store:
    case Opcode::StoreElement:
    case Opcode::QueueStore:
    case Opcode::QueueStoreElement:
    case Opcode::StoreFirst:
      return true;
    default:
      return false;
  }
}

class Checker {
 public:
  explicit Checker(const TObj& part)
      : part_(part), data_(part.scriptData), code_(data_.code.data(), data_.code.size()) {}

  CodeCheckResult Run();

 private:
  bool Fail(std::string what) {
    fault_ = std::move(what);
    return false;
  }
  bool FailAt(size_t at, std::string_view what) {
    return Fail("code word " + std::to_string(at) + ": " + std::string(what));
  }

  bool Statement(size_t start);
  // Finds the operation starts of the body and checks each operation's operands.
  bool Operations(size_t body, size_t end);
  bool Operand(size_t at, Opcode op, OperandKind kind, uint32_t word);
  // Follows the stack through the body; operations are visited in code order because every jump goes
  // forward.
  bool StackEffects(size_t body, size_t end);
  // Carries `stack` to the operation at `target`, joining what other jumps carry there.
  bool JumpTo(size_t target, const Stack& stack);
  // Keeps in `stack` what it and `other`, which meet at `at`, agree on.
  bool Meet(Stack& stack, const Stack& other, size_t at);
  int32_t Pops(size_t at, const OpcodeInfo& info) const;

  bool IsVariable(uint32_t word) const {
    const auto k = static_cast<int32_t>(word);
    return k >= 0 && k % 2 == 0 && k < data_.ItemCount();
  }
  bool IsStatementStart(int32_t offset) const {
    return std::binary_search(starts_.begin(), starts_.end(), offset);
  }
  bool Entries();

  const TObj& part_;
  const ScriptData& data_;
  std::span<const uint32_t> code_;
  std::vector<int32_t> starts_;
  // Per word of the statement being checked (index from its word 0): the length of the operation that
  // starts there (0: none does).
  std::vector<uint32_t> length_;
  // The stacks that forward jumps carry to their targets (per word: an index into `joins_`, or -1).
  std::vector<int32_t> joinAt_;
  std::vector<Stack> joins_;
  size_t statement_ = 0;
  std::string fault_;
};

CodeCheckResult Checker::Run() {
  CodeWalker walker(code_);
  while (const auto start = walker.Next()) starts_.push_back(static_cast<int32_t>(*start));
  CodeCheckResult result;
  if (walker.Damaged()) {
    const size_t at =
        starts_.empty() ? 0 : starts_.back() + StatementHeader::Length(code_[starts_.back() + 1]);
    FailAt(at, "no statement starts here");
  } else {
    result.ok = std::all_of(starts_.begin(), starts_.end(),
                            [this](int32_t start) { return Statement(static_cast<size_t>(start)); }) &&
                Entries();
  }
  if (result.ok)
    result.statementStarts = std::move(starts_);
  else
    result.fault = std::move(fault_);
  return result;
}

bool Checker::Statement(size_t start) {
  statement_ = start;
  const size_t length = StatementHeader::Length(code_[start + kHeaderWord]);
  const size_t end = start + length - 2;  // the statement's operation 1
  if (!IsOpcode(code_[end], Opcode::StatementEnd)) return FailAt(end, "the statement does not end here");
  if ((code_[end + 1] & kPositionFlag) == 0) return FailAt(end + 1, "no position word");
  length_.assign(length, 0);
  return Operations(start + 2, end) && StackEffects(start + 2, end);
}

bool Checker::Operations(size_t body, size_t end) {
  const std::span<const uint32_t> words = code_.first(end);
  for (size_t at = body; at < end;) {
    const auto length = OperationLength(words, at);
    if (!length) return FailAt(at, "operands run past the statement");
    length_[at - statement_] = *length;
    const uint32_t word = code_[at];
    if (word < static_cast<uint32_t>(kOpcodeCount)) {
      const auto op = static_cast<Opcode>(word);
      if (op == Opcode::StatementStart) return FailAt(at, "a statement start inside a statement");
      const OpcodeInfo& info = InfoOf(op);
      for (size_t i = 0; i < info.operandCount; ++i)
        if (!Operand(at + 1 + i, op, info.operands[i], code_[at + 1 + i])) return false;
      for (size_t i = 1 + info.operandCount; i < *length; ++i)
        if (!Operand(at + i, op, info.listWord, code_[at + i])) return false;
    }
    at += *length;
  }
  length_[end - statement_] = 1;
  return true;
}

bool Checker::Operand(size_t at, Opcode op, OperandKind kind, uint32_t word) {
  const auto value = static_cast<int32_t>(word);
  switch (kind) {
    case OperandKind::None:
    case OperandKind::Header:
    case OperandKind::Value:
      return true;
    case OperandKind::NumberConst:
      if (value >= 0 && static_cast<size_t>(value) < data_.numberConsts.size()) return true;
      return FailAt(at, "no such number constant");
    case OperandKind::StringConst:
      if (value >= -1 && (value == -1 || static_cast<size_t>(value) < data_.stringConsts.size())) return true;
      return FailAt(at, "no such string constant");
    case OperandKind::Variable:
      if (IsVariable(word)) return true;
      return FailAt(at, "no such variable");
    case OperandKind::Count: {
      int32_t limit = std::numeric_limits<int32_t>::max();
      if (op == Opcode::PushElement || op == Opcode::TargetElement || op == Opcode::CompoundTargetElement)
        limit = kMaxIndexCount;
      else if (op == Opcode::DeclareArray || op == Opcode::DeclareArrayTarget)
        limit = kMaxDimensions;
      if (value >= 0 && value <= limit) return true;
      return FailAt(at, "count out of range");
    }
    case OperandKind::Equation:
      if (value >= 0 && static_cast<size_t>(value) < data_.equations.size()) return true;
      return FailAt(at, "no such equation block");
    case OperandKind::Skip:
      return true;  // checked with the stack effects, which follow the jump
    case OperandKind::Condition:
      if (IsVariable(word & kConditionIndexMask)) return true;
      return FailAt(at, "no such if-variable");
    case OperandKind::PartRef:
      if (value == -1 || IsVariable(word)) return true;
      return FailAt(at, "no such part reference");
  }
  return FailAt(at, "unknown operand");
}

int32_t Checker::Pops(size_t at, const OpcodeInfo& info) const {
  if (info.pops == kPopsCounted) return static_cast<int32_t>(code_[at + info.operandCount]);
  if (info.pops == kPopsBlock) {
    const auto& block = *data_.equations[code_[at + 1]];
    return block.coefficients ? static_cast<int32_t>(block.coefficients->size()) : 0;
  }
  return info.pops;
}

bool Checker::StackEffects(size_t body, size_t end) {
  joins_.clear();
  joinAt_.assign(length_.size(), -1);
  std::optional<Stack> stack{std::in_place};
  size_t afterDrop = end;  // the operation that directly follows a drop of one slot or more
  for (size_t at = body; at < end; at += length_[at - statement_]) {
    const int32_t join = joinAt_[at - statement_];
    if (join >= 0) {
      const Stack& jumped = joins_[static_cast<size_t>(join)];
      if (!stack)
        stack = jumped;
      else if (!Meet(*stack, jumped, at))
        return false;
    }
    const uint32_t word = code_[at];
    if (!stack || word >= static_cast<uint32_t>(kOpcodeCount)) continue;
    const auto op = static_cast<Opcode>(word);
    const OpcodeInfo& info = InfoOf(op);
    const int32_t pops = Pops(at, info);
    Stack& slots = *stack;
    if (pops > slots.depth) return FailAt(at, "pops below the statement's own slot");
    if (StoresIntoTarget(op) && !slots.references[static_cast<size_t>(slots.depth - 2)])
      return FailAt(at, "a store with no variable below its value");
    // The condition value is the slot just above the top, which must be the one the drop before left.
    if (op == Opcode::IfVariableEnd && (afterDrop != at || join >= 0))
      return FailAt(at, "no condition value left above the stack");
    slots.depth -= pops;
    if (slots.depth + info.pushes > TExecDM::kStackSize)
      return FailAt(at, "more values than the stack holds");
    const int32_t references = ReferencesPushed(op);
    for (int32_t i = 0; i < info.pushes; ++i)
      slots.references[static_cast<size_t>(slots.depth++)] = i < references;

    const size_t following = at + length_[at - statement_];
    afterDrop = op == Opcode::DropSlots && pops > 0 ? following : end;
    switch (op) {
      case Opcode::StatementEnd:
      case Opcode::IfVariableEnd:
        // Both end the statement or start its next repetition, as a failing guard (operation 43) does.
        // Slots left there are harmless: the end cuts the stack back, and a repetition only starts
        // higher. The compiler leaves some (a declaration list drops one slot of several), so ends need
        // not agree.
        stack.reset();
        break;
      case Opcode::SkipIfFalse:
      case Opcode::Skip: {
        const uint32_t skip = code_[at + 1];
        if (skip > end - following) return FailAt(at, "jump outside its statement");
        const size_t target = following + skip;
        if (length_[target - statement_] == 0) return FailAt(at, "jump into the middle of an operation");
        if (target < end && !JumpTo(target, slots)) return false;
        if (op == Opcode::Skip) stack.reset();
        break;
      }
      default:
        break;
    }
  }
  return true;
}

bool Checker::JumpTo(size_t target, const Stack& stack) {
  int32_t& join = joinAt_[target - statement_];
  if (join < 0) {
    join = static_cast<int32_t>(joins_.size());
    joins_.push_back(stack);
    return true;
  }
  return Meet(joins_[static_cast<size_t>(join)], stack, target);
}

bool Checker::Meet(Stack& stack, const Stack& other, size_t at) {
  if (stack.depth != other.depth) return FailAt(at, "stack depths disagree where paths join");
  stack.references &= other.references;
  return true;
}

// Equation blocks, watchers and event bindings enter the code at the statements they name.
bool Checker::Entries() {
  for (size_t b = 0; b < data_.equations.size(); ++b) {
    const TEquationData& block = *data_.equations[b];
    if (!IsStatementStart(block.codeOffset))
      return Fail("equation block " + std::to_string(b) + " names no statement start");
    for (const int32_t ref : block.variableRefs)
      if (!IsVariable(static_cast<uint32_t>(ref) & kTermIndexMask))
        return Fail("equation block " + std::to_string(b) + " names no variable");
  }
  std::vector<const TObj*> holders{&part_};
  if (part_.root) holders.push_back(part_.root);
  for (const VariableEntry& entry : data_.variables) {
    if (EntrySysCode(entry.code) != 0 && entry.part) {
      holders.push_back(entry.part);
      if (entry.part->root) holders.push_back(entry.part->root);
    }
    const TValData* value = entry.Value();
    if (!value || !value->watchers) continue;
    for (const ValueWatcher& watcher : *value->watchers)
      if (watcher.part == &part_ && watcher.codeOffset != -1 && !IsStatementStart(watcher.codeOffset))
        return Fail("a watcher of " + entry.name + " names no statement start");
  }
  std::ranges::sort(holders, std::ranges::less{});
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
  for (const TObj* holder : holders)
    for (const EventBinding& binding : holder->scriptData.events)
      if (binding.program == &part_ && binding.entry != -1 && !IsStatementStart(binding.entry))
        return Fail("an event binding on " + holder->name + " names no statement start");
  return true;
}

}  // namespace

CodeCheckResult CheckCode(const TObj& part) { return Checker(part).Run(); }

}  // namespace quillory
