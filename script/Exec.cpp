#include "script/Exec.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Procutil.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "script/Codecheck.h"
#include "script/Compiler.h"
#include "script/Diagnostics.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Values.h"
#include "shell/Services.h"
#include "tables/Services.h"

namespace quillory {
namespace {

constexpr const char* kStaleEntryText = "関係式の呼び出しｴﾗｰが発生しました。";
constexpr const char* kStackOverflowText = "計算スタックオーバーフローエラー";
constexpr const char* kTimeOutText = "実行時間タイムオーバー(３０秒)エラー";

// The text of a fault, as the report of error 4 shows it after "ランタイムエラー ".
std::string FaultText(const ExecFault& fault) {
  switch (fault.kind) {
    case FaultKind::IntegerDivideByZero:
      return "ゼロ除算エラー";
    case FaultKind::InvalidOperation:
      return "浮動小数点数値演算";
    case FaultKind::OutOfRange:
      return "範囲外のパラメータ";
    case FaultKind::Overflow:
      return "浮動小数点オーバーフロー";
    case FaultKind::Underflow:
      return "浮動小数点アンダーフロー";
    case FaultKind::StackLimit:
    case FaultKind::Other:
      break;
  }
  return fault.message;
}

// The playback program has no part-information window.
bool HintEditShown() { return !ModeFlags().player && DialogsService().HintEditExists(); }

// Code that failed its check is compiled again from the part's source, without running; what the
// compile makes is checked at once. When the source has errors too, or its check fails again, the part
// runs nothing until it is compiled anew. A part whose compile is under way further up waits for it.
void RebuildFromSource(TObj& part, const std::string& fault) {
  ScriptData& sd = part.scriptData;
  LogMessage(part.GetFullPath(),
             "関係式のコードが壊れているため、ソースから再コンパイルしました。(" + fault + ")");
  sd.codeRefused = true;
  CompileState& s = TheCompileState();
  if (std::find(s.compiling.begin(), s.compiling.end(), &part) != s.compiling.end()) {
    CompileAgain(part);
    return;
  }
  const bool callerError = s.compileError;
  CompilePart(part, false);
  const bool sourceFailed = s.compileError;
  s.compileError = callerError;
  if (sourceFailed) {
    sd.codeRefused = true;
    return;
  }
  if (sd.code.empty()) return;
  CodeCheckResult again = CheckCode(part);
  if (again.ok)
    sd.statementStarts = std::move(again.statementStarts);
  else
    sd.codeRefused = true;
}

TExecDM*& Installed() {
  static TExecDM* interp = nullptr;
  return interp;
}

}  // namespace

TExecDM* TheExecDM() { return Installed(); }

void InstallExecDM(TExecDM* interp) { Installed() = interp; }

TExecDM::TExecDM() : scratch_(TObj::CreateRoot("ExecDM", kindPicture)) {
  lineDoubles_.back() = 1.0;
  for (ExecFrame& frame : frames_) frame.statement = -1;
}

TExecDM::~TExecDM() = default;

void TExecDM::Execute(TObj& part, int32_t statement, ExecOrigin origin, ExecCause cause) {
  if (!EnsureRunnable(part, statement)) return;
  if (height_ >= kStackSize) {
    RefuseFrame(part);
    return;
  }
  if (height_ > 0 && NestedTimeOut(part)) return;
  const uint32_t callerIp = ip_;
  TObj* const callerPart = part_;
  const int32_t callerN = n_;
  const int32_t callerI = i_;
  const StatementRun callerRun = run_;

  part_ = &part;
  code_ = part.scriptData.code.data();
  ip_ = static_cast<uint32_t>(statement);
  n_ = 0;
  i_ = 0;
  run_ = StatementRun{statement, 0, height_, changeCount_, part.scriptData.codeGeneration};
  const std::vector<int32_t>& starts = part.scriptData.statementStarts;
  const auto index = std::lower_bound(starts.begin(), starts.end(), statement) - starts.begin();
  run_.form = static_cast<StatementForm>(part.scriptData.statementForms[static_cast<size_t>(index)]);
  frames_[height_] = ExecFrame{&part, statement, origin, cause};
  if (RunService().TraceOn() && !(code_[statement + kHeaderWord] & StatementHeader::kRunning))
    Trace(part, statement, origin, cause);
  ++traceLevel_;
  if (height_ == 0) {
    startTick_ = TickCount();
    timeOutReported_ = false;
  }
  ++height_;
  try {
    RunLoop();
  } catch (const ExecFault& fault) {
    Fault(fault);
  } catch (const std::bad_alloc& e) {
    Fault(ExecFault{FaultKind::Other, e.what()});
  } catch (const std::length_error& e) {
    Fault(ExecFault{FaultKind::Other, e.what()});
  }
  height_ = run_.frame;
  changeCount_ = run_.changeStart;
  frames_[height_].part = nullptr;
  frames_[height_].statement = -1;
  --traceLevel_;
  run_ = callerRun;
  part_ = callerPart;
  code_ = callerPart ? callerPart->scriptData.code.data() : nullptr;
  ip_ = callerIp;
  n_ = callerN;
  i_ = callerI;
}

// Threaded dispatch: every handler ends in its own jump to the next operation's handler, which the
// branch predictor learns per operation pair rather than through one shared jump. Words past the last
// operation are skipped. An operation that can run other statements (commits, calls, events, error
// reports) may replace the part's code: the statement then ends. The pushes run nothing and skip that test.
#define QUILLORY_DISPATCH() \
  word = code_[ip_++];      \
  goto* kHandlers[std::min(word, static_cast<uint32_t>(kOpcodeCount))]
#define QUILLORY_NEXT()                                      \
  if (ip_ == kEndLoop) return;                               \
  if (part_->scriptData.codeGeneration != run_.generation) { \
    ip_ = kEndLoop;                                          \
    return;                                                  \
  }                                                          \
  QUILLORY_DISPATCH()

void TExecDM::RunLoop() {
  // The handler of each operation code, five to a row; the last one serves every word past them.
  // clang-format off
  static const void* const kHandlers[kOpcodeCount + 1] = {
      /*   0 */ &&start, &&end, &&drop, &&pushInt, &&pushNumber,
      /*   5 */ &&pushString, &&pushVariable, &&pushElement, &&pushVariable, &&compoundTarget,
      /*  10 */ &&targetElement, &&compoundTargetElement, &&declare, &&declare, &&store,
      /*  15 */ &&storeElement, &&queueStore, &&queueStoreElement, &&unary, &&unary,
      /*  20 */ &&unary, &&unary, &&print, &&binary, &&binary,
      /*  25 */ &&binary, &&binary, &&binary, &&binary, &&binary,
      /*  30 */ &&binary, &&binary, &&binary, &&binary, &&binary,
      /*  35 */ &&compare, &&compare, &&compare, &&compare, &&compare,
      /*  40 */ &&compare, &&binary, &&equation, &&guard, &&ifEnd,
      /*  45 */ &&skipIfFalse, &&skip, &&call, &&library, &&library,
      /*  50 */ &&accumulate, &&accumulate, &&accumulate, &&nop, &&accumulate,
      /*  55 */ &&draw, &&library, &&library, &&library, &&library,
      /*  60 */ &&library, &&library, &&library, &&library, &&drawWithMode,
      /*  65 */ &&accumulate, &&library, &&library, &&accumulate, &&library,
      /*  70 */ &&library, &&accumulate, &&accumulate, &&library, &&library,
      /*  75 */ &&library, &&library, &&library, &&library, &&library,
      /*  80 */ &&library, &&library, &&library, &&library, &&library,
      /*  85 */ &&library, &&library, &&library, &&library, &&library,
      /*  90 */ &&library, &&library, &&library, &&library, &&library,
      /*  95 */ &&library, &&library, &&library, &&library, &&library,
      /* 100 */ &&library, &&library, &&library, &&library, &&library,
      /* 105 */ &&library, &&library, &&library, &&library, &&library,
      /* 110 */ &&library, &&library, &&library, &&library, &&library,
      /* 115 */ &&library, &&binary, &&binary, &&library, &&library,
      /* 120 */ &&library, &&nop, &&range, &&storeFirst, &&library,
      /* 125 */ &&library, &&load, &&library, &&library, &&library,
      /* 130 */ &&library, &&nop};
  // clang-format on
  uint32_t word = 0;
  if (ip_ == kEndLoop) return;
  QUILLORY_DISPATCH();

start:
  StatementStart();
  if (ip_ != kEndLoop && run_.form != StatementForm::Plain) goto shape;
  QUILLORY_NEXT();
end:
  StatementEnd();
  if (ip_ == kEndLoop) return;
  if (part_->scriptData.codeGeneration != run_.generation) {
    ip_ = kEndLoop;
    return;
  }
  if (run_.form != StatementForm::Plain) goto shape;
  QUILLORY_DISPATCH();
shape:
  // The next repetitions in one go, ending as operation 1 does; or this one by the plain operations.
  if (RepeatShape()) goto end;
  QUILLORY_DISPATCH();
drop:
  DropValues();
  QUILLORY_NEXT();
pushInt:
  // A range between two Int constants, the usual index of a repeating statement, is built at once: the
  // same slot the two pushes and the colon make. The code check puts an operation after each operand.
  if (code_[ip_ + 1] == static_cast<uint32_t>(Opcode::IntConst) &&
      code_[ip_ + 3] == static_cast<uint32_t>(Opcode::Range) && height_ + 2 <= kStackSize) {
    StackSlot& s = Push();
    s.kind = SlotKind::Range;
    s.d = static_cast<int32_t>(code_[ip_]);
    s.rangeEnd = static_cast<int32_t>(code_[ip_ + 2]);
    s.rangeStep = 0;
    s.i = 0;
    ip_ += 4;
    QUILLORY_DISPATCH();
  }
  PushInt();
  QUILLORY_DISPATCH();
pushNumber:
  PushNumberConstant();
  QUILLORY_DISPATCH();
pushString:
  PushStringConstant();
  QUILLORY_DISPATCH();
pushVariable:
  PushReference();
  QUILLORY_DISPATCH();
pushElement:
  PushIndexedReference();
  QUILLORY_DISPATCH();
compoundTarget : {
  const uint32_t at = ip_;
  PushReference();
  ip_ = at;
  PushReference();
  QUILLORY_DISPATCH();
}
targetElement:
  PushIndexedReference();
  QUILLORY_DISPATCH();
compoundTargetElement : {
  const uint32_t at = ip_;
  PushIndexedReference();
  ip_ = at;
  PushElement();
  QUILLORY_NEXT();
}
declare:
  DeclareArray();
  QUILLORY_NEXT();
store:
  Assign(true, false);
  QUILLORY_NEXT();
storeElement:
  AssignElement(true);
  QUILLORY_NEXT();
queueStore:
  Assign(false, false);
  QUILLORY_NEXT();
queueStoreElement:
  AssignElement(false);
  QUILLORY_NEXT();
unary:
  Unary(static_cast<int32_t>(word));
  QUILLORY_NEXT();
print:
  Print();
  QUILLORY_NEXT();
binary : {
  // "+", "-" and "*" of two numbers at hand, the usual case, run here; everything else in Binary.
  StackSlot& left = At(height_ - 2);
  const StackSlot& right = Top();
  const auto op = static_cast<Opcode>(word);
  if (left.kind <= SlotKind::Int && right.kind <= SlotKind::Int &&
      (op == Opcode::Add || op == Opcode::Subtract || op == Opcode::Multiply || op == Opcode::AddNoForm)) {
    SetDouble(left, Arithmetic(op, NumberOf(left), NumberOf(right), left.kind == SlotKind::Double,
                               right.kind == SlotKind::Double));
    --height_;
    QUILLORY_DISPATCH();
  }
  Binary(static_cast<int32_t>(word));
  QUILLORY_NEXT();
}
compare:
  Compare(static_cast<int32_t>(word));
  QUILLORY_NEXT();
equation:
  CallEquation();
  QUILLORY_NEXT();
guard:
  if (TestGuard()) SkipRepetition();
  QUILLORY_NEXT();
ifEnd:
  EndIfStatement();
  QUILLORY_NEXT();
skipIfFalse:
  JumpIfFalse();
  QUILLORY_NEXT();
skip:
  Jump();
  QUILLORY_NEXT();
call:
  CallFunction();
  QUILLORY_NEXT();
accumulate:
  Accumulate(static_cast<int32_t>(word));
  QUILLORY_NEXT();
draw:
  Draw(false);
  QUILLORY_NEXT();
drawWithMode:
  Draw(true);
  QUILLORY_NEXT();
range:
  RangeColon();
  QUILLORY_NEXT();
storeFirst:
  Assign(true, true);
  QUILLORY_NEXT();
load:
  LoadFile();
  QUILLORY_NEXT();
library:
  CallLibrary(static_cast<int32_t>(word));
  QUILLORY_NEXT();
nop:
  QUILLORY_NEXT();
}

#undef QUILLORY_NEXT
#undef QUILLORY_DISPATCH

void TExecDM::StatementStart() {
  uint32_t& header = part_->scriptData.code[ip_++];
  run_.header = header;
  if (header & StatementHeader::kRunning) {
    // A statement never runs inside itself: a chain of watchers that leads back here ends.
    header |= StatementHeader::kReentered;
    ip_ = kEndLoop;
    return;
  }
  header |= StatementHeader::kRunning;
}

void TExecDM::StatementEnd() {
  if (SkipRepetition()) TimeCheck();
}

bool TExecDM::SkipRepetition() {
  if (++i_ < n_) {
    ip_ = static_cast<uint32_t>(run_.start) + 2;
    return true;
  }
  // The commit runs while the running bit is still set, so watchers cannot start this statement.
  CommitChanges(run_.changeStart);
  EndStatement(true);
  return false;
}

uint32_t TExecDM::Elapsed() const {
  const int32_t difference = static_cast<int32_t>(TickCount() - startTick_);
  return static_cast<uint32_t>(std::abs(static_cast<int64_t>(difference)));
}

bool TExecDM::TimeCheck() {
  if (i_ % 100 != 0) return true;
  const uint32_t elapsed = Elapsed();
  if (elapsed >= 1000 && HintEditShown())
    DialogsService().SetHintEditCaption("関係式実行中 [Max30秒] (" + std::to_string(i_) + "/" +
                                        std::to_string(n_) + ")");
  if (elapsed <= kTimeLimitMs) return true;
  timeOutReported_ = true;
  ReportRunTimeError(this, part_, RunErrorCode::TimeOut, kTimeOutText);
  EndStatement(true);
  ClearChangeMarks(run_.changeStart);
  return false;
}

bool TExecDM::NestedTimeOut(TObj& part) {
  if (Elapsed() <= kTimeLimitMs) return false;
  if (!timeOutReported_) {
    timeOutReported_ = true;
    ReportRunTimeError(this, &part, RunErrorCode::TimeOut, kTimeOutText);
  }
  return true;
}

void TExecDM::RefuseFrame(TObj& part) {
  // The report fires the part's error event, which would ask for a frame again.
  if (refusingFrame_) return;
  refusingFrame_ = true;
  ReportRunTimeError(this, &part, RunErrorCode::StackOverflow, kStackOverflowText);
  refusingFrame_ = false;
}

void TExecDM::EndStatement(bool restoreHeader) {
  ip_ = kEndLoop;
  ScriptData& sd = part_->scriptData;
  if (sd.codeGeneration != run_.generation) return;  // its words are gone with the old code
  // The restart pass found its own mark in the header; the statement must not keep it, or it would never
  // notify again.
  const uint32_t kept = run_.restarting ? run_.header & ~StatementHeader::kEquationOrRestart : run_.header;
  sd.code[static_cast<size_t>(run_.start) + kHeaderWord] =
      restoreHeader ? kept : kept & ~StatementHeader::kStateBits;
}

void TExecDM::ClearChangeMarks(int32_t start) {
  ScriptData& sd = part_->scriptData;
  if (sd.codeGeneration != run_.generation) return;  // the table the entries named is gone
  for (int32_t p = start; p < changeCount_; ++p) {
    const size_t pair = static_cast<size_t>(changes_[p]) / 2;
    if (pair < sd.variables.size()) sd.variables[pair].code &= ~kEntryChanged;
  }
}

void TExecDM::Fault(const ExecFault& fault) {
  // The operands are dead; the slots they held are free for the statements the report runs.
  height_ = run_.frame + 1;
  if (fault.kind == FaultKind::StackLimit)
    ReportRunTimeError(this, part_, RunErrorCode::StackOverflow, kStackOverflowText);
  else
    ReportRunTimeError(this, part_, RunErrorCode::RunTime, "ランタイムエラー " + FaultText(fault));
  EndStatement(false);
  ClearChangeMarks(run_.changeStart);
}

void TExecDM::Trace(TObj& part, int32_t statement, ExecOrigin origin, ExecCause cause) {
  std::string line;
  for (int32_t level = 0; level <= traceLevel_; ++level) line += "|-";
  line += part.GetFullPath();
  line += TrimmedText(GetStatementSource(part, statement, true, GetGuardText(part, statement)));
  line += GetExecutionCauseText(part, origin, cause);
  RunService().AddLine(line);
}

void TExecDM::CallLibrary(int32_t code) {
  const auto op = static_cast<Opcode>(code);
  if (RunBuiltin(op) || RunSetGet(op) || RunPartAction(op)) return;
  LibraryPlaceholder(code);
}

void TExecDM::LibraryPlaceholder(int32_t code) {
  const OpcodeInfo& info = InfoOf(static_cast<Opcode>(code));
  uint32_t last = 0;
  for (uint8_t k = 0; k < info.operandCount; ++k) last = Operand();
  if (info.listWord != OperandKind::None) ip_ += last;
  int32_t pops = info.pops == kPopsCounted ? static_cast<int32_t>(last) : info.pops;
  for (; pops > 0; --pops) {
    // Resolving keeps the repetition that array and range arguments ask for.
    ResolveTop();
    --height_;
  }
  for (int8_t k = 0; k < info.pushes; ++k) {
    StackSlot& slot = Push();
    slot.kind = SlotKind::Int;
    slot.i = 0;
  }
}

bool TExecDM::CodeChecked(TObj& part) {
  ScriptData& sd = part.scriptData;
  if (sd.codeRefused) return false;
  if (sd.statementStarts.empty() && !sd.code.empty()) {
    CodeCheckResult check = CheckCode(part);
    if (!check.ok) {
      RebuildFromSource(part, check.fault);
      return false;
    }
    sd.statementStarts = std::move(check.statementStarts);
    sd.codeUnverified = false;
  }
  if (sd.statementForms.size() != sd.statementStarts.size())
    sd.statementForms = ChooseStatementForms(sd.code, sd.statementStarts);
  return true;
}

bool TExecDM::IsStatementStart(TObj& part, int32_t statement) {
  if (statement < 0 || !CodeChecked(part)) return false;
  const std::vector<int32_t>& starts = part.scriptData.statementStarts;
  return std::binary_search(starts.begin(), starts.end(), statement);
}

bool TExecDM::EnsureRunnable(TObj& part, int32_t statement) {
  if (statement < 0 || !CodeChecked(part)) return false;
  const std::vector<int32_t>& starts = part.scriptData.statementStarts;
  if (std::binary_search(starts.begin(), starts.end(), statement)) return true;
  if (!ModeFlags().player) LogMessage(part.GetFullPath(), kStaleEntryText);
  return false;
}

void TExecDM::CommitChanges(int32_t start) {
  if (height_ > kCommitLimit) {
    ReportRunTimeError(this, part_, RunErrorCode::StackOverflow, kStackOverflowText);
    // Marks left set would keep these variables out of every later commit.
    ClearChangeMarks(start);
    return;
  }
  ScriptData& sd = part_->scriptData;
  for (int32_t p = start; p < changeCount_; ++p) {
    // Watchers may compile this part again; its new table owes nothing to these entries.
    if (sd.codeGeneration != run_.generation) return;
    const size_t pair = static_cast<size_t>(changes_[p]) / 2;
    if (pair >= sd.variables.size()) continue;
    VariableEntry& entry = sd.variables[pair];
    if (!(entry.code & kEntryChanged)) continue;
    entry.code &= ~kEntryChanged;
    const int32_t flags = entry.code;
    const int32_t code = EntrySysCode(flags);
    TObj* const target = entry.part;
    TValData* const value = entry.Value();
    const bool watched = HintEditShown() && DialogsService().HintEditHasWatchList();
    if (code != 0) {
      if (!target) continue;
      if (watched) DialogsService().ReportWatchedChange(*this, entry.name, flags, target, nullptr, height_);
      ApplySystemVariable(*target, static_cast<SysVarCode>(code));
      continue;
    }
    if (!value) continue;
    if (value->notifyFlags & 2) {
      JournalService().NotifyQueuedVariableChanged(*value, part_);
      if (!value->queued) {
        value->queued = true;
        RunService().QueueChangedValue(*value);
      }
    }
    if (watched) DialogsService().ReportWatchedChange(*this, entry.name, flags, nullptr, value, height_);
    if (value->notifyFlags & 1) {
      JournalService().NotifyVariableChanged(*value, part_);
      NotifyChanged(*value, ExecCause::VariableChanged);
    }
  }
}

void TExecDM::ApplySystemVariable(TObj& target, SysVarCode code) {
  TObj* const sender = scratch_.get();
  switch (code) {
    case SysVarCode::PagePos:
      target.CommitPagePos(sender, nullptr, -1);
      return;
    case SysVarCode::X:
      target.CommitX(sender, nullptr);
      return;
    case SysVarCode::Y:
      target.CommitY(sender, nullptr);
      return;
    case SysVarCode::Alpha:
      target.CommitAlpha(sender, nullptr);
      return;
    case SysVarCode::Angle:
      target.CommitAngle(sender, nullptr);
      return;
    case SysVarCode::ScaleX:
      target.CommitScaleX(sender, nullptr);
      return;
    case SysVarCode::ScaleY:
      target.CommitScaleY(sender, nullptr);
      return;
    case SysVarCode::Text:
      target.CommitText(sender, nullptr);
      return;
    case SysVarCode::Data:
      if (target.kind == kindTable && target.kindData)
        TablesService().AnnounceCells(*target.kindData, sender);
      else
        target.FireEvent(SysVarCode::Data);
      return;
    case SysVarCode::PageName:
      target.CommitPageName(sender, nullptr);
      return;
    default:
      JournalService().NotifyPropertyChanged(target, code, sender, OldValue{}, -1);
      target.FireEvent(code);
      return;
  }
}

std::string TExecDM::GetGuardText(TObj& part, int32_t statement) const {
  const ScriptData& sd = part.scriptData;
  const std::vector<uint32_t>& code = sd.code;
  const size_t at = static_cast<size_t>(statement) + 2;  // the first operation after the header
  if (statement < 0 || at + 1 >= code.size() || code[at] != static_cast<uint32_t>(Opcode::IfGuard)) return {};
  const size_t end =
      std::min(code.size(), static_cast<size_t>(statement) + StatementHeader::Length(code[at - 1]));
  const uint32_t count = code[at + 1];
  if (at + 2 > end || count > end - (at + 2)) return {};
  std::string text = "if(";
  for (uint32_t c = 0; c < count; ++c) {
    const uint32_t word = code[at + 2 + c];
    if (c > 0) text += "&&";
    if (word & 0x10000) text += "!";
    const size_t pair = (word & 0xFFFF) / 2;
    if (pair < sd.variables.size()) text += sd.variables[pair].name;
  }
  return text + "){";
}

}  // namespace quillory
