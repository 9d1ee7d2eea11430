// The interpreter `TExecDM`: the stack machine that runs one compiled statement at a time. A call of
// `Execute` runs a statement's repetitions, commits the variables it changed (which runs their watchers
// inside the call) and restores the caller's state, so calls nest through watchers, events, function
// calls and equation solving.
//
// The class's operations live in one unit per family:
//   Exec.cpp      the statement cycle, the commit, the time-out, nesting, faults and the trace;
//   Access.cpp    pushing, resolving and storing variables, elements, blocks and system variables;
//   Control.cpp   declarations, "if" guards and if-variables, "?:", script functions, equations,
//                 "@Draw" and "Load";
//   Operators.cpp conversions, operators, ranges, "??" and the type a variable takes on a store.
// Access.cpp also runs the statement shapes that `ChooseStatementForms` picks out as whole repetitions.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Scriptdata.h"
#include "board/Sysvar.h"
#include "core/Numbers.h"
#include "script/Opcodes.h"
#include "script/Services.h"

namespace quillory {

class TObj;
class TValData;

// The kinds of a value-stack slot. Reference and Range are operands not yet resolved to a value.
enum class SlotKind : uint8_t { Double = 0, Int = 1, String = 2, Reference = 3, Range = 4 };

// One slot of the value stack. Which fields hold the value depends on the kind:
//   Double     d
//   Int        i
//   String     text (UTF-8)
//   Reference  i = variable index in the current part's table, indexCount = index slots directly below
//   Range      d = start, rangeEnd, rangeStep (0: not given), i = nonzero when the end was written empty
// The text keeps its buffer when the slot is reused, so building texts allocates only when they grow.
// A slot fills one cache line.
struct alignas(64) StackSlot {
  SlotKind kind = SlotKind::Int;
  uint8_t indexCount = 0;
  int32_t i = 0;
  double d = 0;
  double rangeEnd = 0;
  double rangeStep = 0;
  std::string text;
};

// The value count of the range last counted in a stack position, with the bounds it was counted for: a
// repeating statement counts the same range again at every repetition. Beside the slots, so that a slot
// fills one cache line.
struct RangeCountCache {
  double start = 0;
  double end = 0;
  double step = 0;  // 0: nothing counted
  int64_t count = 1;
};

// --- Slot values shared by the operation families ---
// A resolved slot's value as a number: a text as `ParseNumber` reads it; 0 for an unresolved slot.
inline double NumberOf(const StackSlot& slot) {
  switch (slot.kind) {
    case SlotKind::Double:
      return slot.d;
    case SlotKind::Int:
      return slot.i;
    case SlotKind::String:
      return ParseNumber(slot.text);
    default:
      return 0;
  }
}
// Exchanges two slots. A text buffer belongs to its slot unless the slot holds a text, so the buffers
// move only when one of them does.
inline void SwapSlots(StackSlot& a, StackSlot& b) {
  if (a.kind == SlotKind::String || b.kind == SlotKind::String) a.text.swap(b.text);
  std::swap(a.kind, b.kind);
  std::swap(a.indexCount, b.indexCount);
  std::swap(a.i, b.i);
  std::swap(a.d, b.d);
  std::swap(a.rangeEnd, b.rangeEnd);
  std::swap(a.rangeStep, b.rangeStep);
}
inline void SetDouble(StackSlot& slot, double value) {
  slot.kind = SlotKind::Double;
  slot.d = value;
}
inline void SetInt(StackSlot& slot, int32_t value) {
  slot.kind = SlotKind::Int;
  slot.i = value;
}

// What made a statement run: the part that fired an event, or the variable that changed; neither after
// a compile.
struct ExecOrigin {
  TObj* part = nullptr;
  TValData* value = nullptr;
};

// What each `Execute` call leaves in the frame record of the slot it reserves; the run-time error report
// walks these for the nesting chain.
struct ExecFrame {
  TObj* part = nullptr;
  int32_t statement = -1;  // code offset of the statement's first word
  ExecOrigin origin;
  ExecCause cause = ExecCause::VariableChanged;
};

// Why an operation stops its statement. Each kind has its fixed text; `Other` carries its own.
enum class FaultKind : uint8_t {
  IntegerDivideByZero,  // "ゼロ除算エラー"
  InvalidOperation,     // "浮動小数点数値演算"
  OutOfRange,           // "範囲外のパラメータ"
  Overflow,             // "浮動小数点オーバーフロー"
  Underflow,            // "浮動小数点アンダーフロー"
  StackLimit,           // a fixed table is full: run-time error 6
  Other,
};

// Thrown by an operation, caught by the `Execute` call that runs it.
struct ExecFault {
  FaultKind kind;
  std::string message;  // for `Other`
};
[[noreturn]] void RaiseFault(FaultKind kind, std::string message = {});
// A double result that must be finite: an infinity raises Overflow, a NaN InvalidOperation.
double Finite(double result);
// A result that is not finite raises only when it came from finite operands: an infinity or NaN that a
// stored value already held goes on quietly, as it would without arithmetic traps.
inline double Checked(double result, double left, double right) {
  if (std::isfinite(result) || !std::isfinite(left) || !std::isfinite(right)) return result;
  return Finite(result);
}
// "+" (Add or AddNoForm), "-" or "*" of two numbers. A factor marked `capped` (a Double) above 1e100
// counts as 1e100.
inline double Arithmetic(Opcode op, double l, double r, bool capLeft, bool capRight) {
  constexpr double kMultiplyCap = 1e100;
  switch (op) {
    case Opcode::Subtract:
      return Checked(l - r, l, r);
    case Opcode::Multiply:
      if (capLeft && l > kMultiplyCap) l = kMultiplyCap;
      if (capRight && r > kMultiplyCap) r = kMultiplyCap;
      return Checked(l * r, l, r);
    default:
      return Checked(l + r, l, r);
  }
}

// How a statement runs. Besides the plain operations, two common shapes run whole repetitions without
// the value stack while their variables are plain Double or Int arrays:
//   AccumulateScalar  v =+= a + b  (or "=-=", "=*=") into a one-element Double variable
//   StoreElement      v[i] = a + b into a one-dimensional Double array
// where "+" may also be "-" or "*", and a and b are each a constant, a plain variable, "@", or a
// one-dimensional element with a constant index or a range between two Int constants.
enum class StatementForm : uint8_t { Plain = 0, AccumulateScalar = 1, StoreElement = 2 };
// The form of each statement of checked `code` starting at `starts`.
std::vector<uint8_t> ChooseStatementForms(std::span<const uint32_t> code, const std::vector<int32_t>& starts);

class TExecDM {
 public:
  static constexpr int32_t kStackSize = 1024;
  static constexpr int32_t kCommitLimit = 768;  // no commit runs above this stack height
  static constexpr int32_t kChangeListSize = 1024;
  static constexpr int32_t kArgumentScratchSize = 256;
  static constexpr uint32_t kTimeLimitMs = 30000;
  static constexpr uint32_t kEndLoop = 0xFFFFFFFF;  // instruction position that ends the statement loop

  TExecDM();
  ~TExecDM();
  TExecDM(const TExecDM&) = delete;
  TExecDM& operator=(const TExecDM&) = delete;

  // Runs the statement of `part`'s code that starts at `statement`. Errors are reported, never thrown.
  void Execute(TObj& part, int32_t statement, ExecOrigin origin, ExecCause cause);
  // True when `statement` starts a statement of `part`'s code, checking new code first (a failed check
  // rebuilds the code from its source); reports nothing.
  bool IsStatementStart(TObj& part, int32_t statement);
  // Commits the change-list entries from `start` on: system variables are applied, user variables
  // queued or notified.
  void CommitChanges(int32_t start);
  // Makes a system variable that a store has written visible, with the scratch part as sender.
  void ApplySystemVariable(TObj& target, SysVarCode code);
  // "if(" + the guard's conditions joined by "&&" + "){" for a statement that starts with a guard.
  std::string GetGuardText(TObj& part, int32_t statement) const;
  int32_t GetStackHeight() const { return height_; }
  const ExecFrame& Frame(int32_t index) const { return frames_[index]; }
  // The detached part "ExecDM" that is the sender of every property change a script commits.
  TObj& ScratchPart() { return *scratch_; }
  TObj* CurrentPart() const { return part_; }
  int32_t RepetitionCount() const { return n_; }
  int32_t RepetitionIndex() const { return i_; }

 private:
  // What one `Execute` call keeps of its own statement.
  struct StatementRun {
    int32_t start = 0;        // code offset of the statement's word 0
    uint32_t header = 0;      // the header as operation 0 found it
    int32_t frame = 0;        // the frame slot this call reserved
    int32_t changeStart = 0;  // the change list's length when the call began
    uint32_t generation = 0;  // the part's code generation when the statement started
    bool restarting = false;  // an if-variable statement's one restart pass
    StatementForm form = StatementForm::Plain;
  };

  // --- Exec.cpp ---
  void RunLoop();
  void StatementStart();
  void StatementEnd();
  // The next repetition (true), or after the last the commit and the end of the statement. A failed
  // guard goes straight here; operation 1 also checks the time.
  bool SkipRepetition();
  // Called at each new repetition; at every 100th: the progress caption and the time-out. False when the
  // time is up: then the error is reported and the statement ended without its commit.
  bool TimeCheck();
  void EndStatement(bool restoreHeader);
  void ClearChangeMarks(int32_t start);
  void Fault(const ExecFault& fault);
  void Trace(TObj& part, int32_t statement, ExecOrigin origin, ExecCause cause);
  // A library operation: the first family that knows `code` runs it; an operation none knows takes its
  // operands as the table says and pushes Int 0.
  void CallLibrary(int32_t code);
  void LibraryPlaceholder(int32_t code);

  // --- Builtins.cpp: math, text, date and random functions ---
  bool RunBuiltin(Opcode op);
  // "@" with `count` arguments: raises the repetition count and yields this repetition's value.
  void Repetition(uint32_t count);
  // Resolves the three operands at the top into one value slot each, in their order.
  void ResolveTopThree();
  // A math function of the C or the class library; false for any other code. A C-library error is
  // reported as error 4 and yields 0; a class-library one raises its fault.
  bool MathFunction(Opcode op);
  void Factorial();
  void RandomFunction(Opcode op);
  void TextFunction(Opcode op);
  void DateFunction(Opcode op);
  // --- Setget.cpp: "@Set", "@Get" and the tool commands ---
  bool RunSetGet(Opcode op);
  // Applies the property `name` of `part` from `value` at page or layer `index` (-1 none), or the table
  // fallback; reports a name that nothing knows and goes on. Raises the repetition count to the
  // property's count.
  void SetPropertyByName(TObj& part, const std::string& name, int32_t index, const std::string& value);
  // The text of the property `name` of `part` at `index`, or of the table fallback; "" with a report
  // for a name that nothing knows. Raises the repetition count as `SetPropertyByName` does.
  std::string GetPropertyByName(TObj& part, const std::string& name, int32_t index);
  // "tool": shows or hides the tool bar or steers one of its buttons; the player only parses it.
  void RunToolCommand(const std::string& text);
  // --- Partactions.cpp: part actions, image functions, "Line" ---
  bool RunPartAction(Opcode op);
  // The top slot popped as a Double or an Int (texts through `ParseNumber`).
  double ActionDouble();
  int32_t ActionInt();
  // The part named by the operation's part-reference operand: the running part for -1; none when the
  // entry holds no part.
  TObj* ActionTarget();
  // "@Run", "@Stop", "@Goto", "@SetPageTime" on `target` (none: only the operands are taken).
  void RunPlayback(Opcode op, TObj* target);
  void PageTimeAction(TObj& target, bool withPage, double page, double seconds);
  // "SimStop", "SimStart": the log line and the pause toggle when the run is in the other state.
  void TogglePauseBy(bool pause);
  // "@GetImage": a pixel or one byte of it; mode 5 makes the statement visit every pixel.
  int32_t GetImage(TObj* target, int32_t mode, double x, double y);
  // "@GetBackImage" (`below`) and "@GetViewImage": a statistic of the rendered pixels in a disc.
  int32_t SampleView(TObj* target, bool below, int32_t mode, double x, double y, int32_t radius);
  // "Line" with `count` arguments on the stack.
  void Line(int32_t count);
  // IsStatementStart, reporting an entry that starts no statement of checked code.
  bool EnsureRunnable(TObj& part, int32_t statement);
  // The part's code is checked and its statement forms chosen; false when nothing of it may run.
  bool CodeChecked(TObj& part);
  // Milliseconds since the outermost statement started.
  uint32_t Elapsed() const;
  // True when the outermost statement has used up its time, so a nested one must not start; the first
  // refusal reports the time-out.
  bool NestedTimeOut(TObj& part);
  // The frame records are full: error 6, once, also when the report's error event asks for a frame.
  void RefuseFrame(TObj& part);

  // --- Access.cpp ---
  void PushInt() { SetInt(Push(), static_cast<int32_t>(Operand())); }
  void PushNumberConstant() { SetDouble(Push(), part_->scriptData.numberConsts[Operand()]); }
  void PushStringConstant();
  void PushReference() {
    StackSlot& s = Push();
    s.kind = SlotKind::Reference;
    s.i = static_cast<int32_t>(Operand());
    s.indexCount = 0;
  }
  void PushIndexedReference() {
    const auto k = static_cast<int32_t>(Operand());
    const uint32_t count = Operand();
    StackSlot& s = Push();
    s.kind = SlotKind::Reference;
    s.i = k;
    s.indexCount = static_cast<uint8_t>(std::min<uint32_t>(count, 255));
  }
  // The second half of operation 11: the element's current value above the Reference and its indices.
  void PushElement();
  void DropValues();
  // The top slot to its value; a value stays as it is.
  void ResolveTop() {
    if (Top().kind >= SlotKind::Reference) ResolveSlot();
  }
  // `ResolveTop` for a Range or a Reference.
  void ResolveSlot();
  void ReadSystemVariable(TObj& part, SysVarCode code);
  // "@" into `s`: reading it makes a statement without arrays run once.
  void ReadRepetition(StackSlot& s) {
    if (n_ == 0) n_ = 1;
    SetInt(s, i_);
  }
  int32_t SkipOperand(int32_t position) const;
  int32_t GetBlockOffset(int32_t& offset);
  int32_t StoreBlock(uint8_t type, TValData& target, bool pending, int32_t start, int32_t count,
                     int32_t valuePosition);
  void Assign(bool immediate, bool firstElement);
  void AssignElement(bool immediate);
  // Enters variable index `k` in the change list unless its change mark is set; a user variable entered
  // anew starts with no notify flags. Raises StackLimit when the list is full.
  void MarkChanged(int32_t k);
  // The Reference at the top with its indices, or anything but a plain user variable, to its value.
  void ResolveElement();
  // `ResolveElement` for the Reference at the top with one index that is no Reference, into the
  // one-dimensional `v`: the same result without the general path's shape arithmetic.
  void ReadOneIndex(const TValData& v);
  // Resolves the index slots of the Reference at `ref` that are References themselves, so that each of
  // its indices is one slot; the slots above move down with it. Returns the Reference's new position.
  int32_t SettleIndices(int32_t ref);
  // A store into user variable `k` changed it (or was deferred): marks it and its notify flag.
  void MarkStored(int32_t k, TValData& value, bool immediate);
  // Runs repetitions of the current statement by its form from the repetition `i_`, stopping after the
  // last one or one whose successor is due a time check, and answers true: the statement's operation 1
  // then follows. Answers false, with nothing of repetition `i_` done but counting, when the values at
  // hand need the plain operations.
  bool RepeatShape();

  // --- Control.cpp ---
  void DeclareArray();
  void CallEquation();
  bool TestGuard();
  void StoreIfVariable(uint32_t condition);
  // Operation 44: the if-variable statement's repetition, commit, notification and restart.
  void EndIfStatement();
  void JumpIfFalse();
  void Jump();
  void CallFunction();
  // A call's argument variable takes the resolved top slot into every element, in its own type (a text
  // makes it a text variable unless its type is fixed); true when an element changed.
  bool TakeArgument(TValData& argument);
  void Draw(bool withMode);
  void LoadFile();

  // --- Operators.cpp ---
  void TopToInt();
  void TopToDouble();
  void TopToString();
  void TopTwoToDouble();
  void TopTwoToString();
  void TopTwoToInt();
  void TextAndDouble();
  bool PrepareComparison();
  void Unary(int32_t code);
  void Binary(int32_t code);
  void Compare(int32_t code);
  void Accumulate(int32_t code);
  void RangeColon();
  void Print();
  bool AdaptVariableType(TValData& value, const StackSlot& slot);
  // A resolved slot's truth: a number of 1 or more.
  static bool Truth(const StackSlot& slot);
  // Resolves the right operand, then the left one below it; both stay on the stack as values.
  void ResolveTopTwo();
  // The lowest slot of the operand whose top slot is `top`: a Reference stands on its index slots,
  // which may be References with index slots of their own. Never below the statement's first slot.
  int32_t OperandBase(int32_t top) const;

  // --- Slots and the variable table (shared by every family) ---
  StackSlot& Push() {
    if (height_ >= kStackSize) RaiseFault(FaultKind::StackLimit);
    return stack_[height_++];
  }
  StackSlot& Top() { return stack_[height_ - 1]; }
  StackSlot& At(int32_t position) { return stack_[position]; }
  uint32_t Operand() { return code_[ip_++]; }
  VariableEntry& Entry(int32_t k) { return part_->scriptData.variables[static_cast<size_t>(k) / 2]; }

  // --- State ---
  int32_t height_ = 0;
  int32_t n_ = 0;  // repetition count N
  int32_t i_ = 0;  // repetition index i
  uint32_t startTick_ = 0;
  std::array<double, 8> lineDoubles_{};  // the "Line" operations' pen state
  std::array<int32_t, 4> lineInts_{};
  std::unique_ptr<TObj> scratch_;
  std::array<ExecFrame, kStackSize> frames_{};
  TObj* part_ = nullptr;
  // The current part's code words. Anything that can run other statements (commits, calls, events) may
  // replace a part's code: the loop compares the part's code generation with the statement's after such
  // operations, ends a statement whose code is gone and reloads this pointer otherwise.
  const uint32_t* code_ = nullptr;
  uint32_t ip_ = kEndLoop;  // next word to read
  int32_t traceLevel_ = 0;
  StatementRun run_;
  std::array<StackSlot, kStackSize> stack_;
  // --- Access.cpp: the range counts of the stack positions ---
  std::array<RangeCountCache, kStackSize> rangeCounts_{};
  std::array<TValData*, kArgumentScratchSize> argumentScratch_{};
  // --- Control.cpp: the argument scratch entries in use by the function calls under way ---
  int32_t scratchTop_ = 0;
  std::array<int32_t, kChangeListSize> changes_{};
  int32_t changeCount_ = 0;
  // --- Exec.cpp ---
  bool timeOutReported_ = false;  // the outermost statement's time-out has been reported
  bool refusingFrame_ = false;    // a refused frame is being reported
};

// The one interpreter, created at start-up or by a test; none before.
TExecDM* TheExecDM();
void InstallExecDM(TExecDM* interp);

}  // namespace quillory
