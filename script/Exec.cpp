#include "script/Exec.h"

#include <algorithm>

#include "board/Obj.h"
#include "core/Clock.h"
#include "journal/Services.h"
#include "script/Compiler.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Values.h"

namespace quillory {

namespace {
TExecDM* installedInterp = nullptr;
}  // namespace

TExecDM* TheExecDM() { return installedInterp; }
void InstallExecDM(TExecDM* interp) { installedInterp = interp; }

TExecDM::TExecDM() : scratch_(TObj::CreateRoot("ExecDM", 1)) {}

TExecDM::~TExecDM() = default;

void TExecDM::Execute(TObj& part, int32_t statement, ExecOrigin origin, ExecCause cause) {
  if (!EnsureRunnable(part, statement)) return;
  if (height_ >= kStackSize) return;
  TObj* const callerPart = part_;
  const uint32_t* const callerCode = code_;
  const uint32_t callerIp = ip_;
  const int32_t callerN = n_;
  const int32_t callerI = i_;
  const StatementRun callerRun = run_;

  part_ = &part;
  code_ = part.scriptData.code.data();
  ip_ = static_cast<uint32_t>(statement);
  n_ = 0;
  i_ = 0;
  run_ = StatementRun{statement, 0, height_, changeCount_, part.scriptData.codeGeneration};
  frames_[height_] = ExecFrame{&part, statement, origin, cause};
  ++traceLevel_;
  if (height_ == 0) startTick_ = TickCount();
  ++height_;

  try {
    RunLoop();
  } catch (const ExecFault& fault) {
    Fault(fault);
  }

  height_ = run_.frame;
  changeCount_ = run_.changeStart;
  frames_[run_.frame].part = nullptr;
  frames_[run_.frame].statement = -1;
  --traceLevel_;
  part_ = callerPart;
  code_ = callerCode;
  ip_ = callerIp;
  n_ = callerN;
  i_ = callerI;
  run_ = callerRun;
}

void TExecDM::RunLoop() {
  while (ip_ != kEndLoop) {
    const uint32_t word = code_[ip_++];
    switch (word) {
      case 0:
        StatementStart();
        break;
      case 1:
        StatementEnd();
        break;
      case 2:
        DropValues();
        break;
      case 3:
        PushInt();
        break;
      case 4:
        PushNumberConstant();
        break;
      case 5:
        PushStringConstant();
        break;
      case 6:
      case 8:
        PushReference();
        break;
      case 7:
        PushElement(false);
        break;
      case 9: {
        const uint32_t at = ip_;
        PushReference();
        ip_ = at;
        PushReference();
        break;
      }
      case 10:
        PushIndexedReference();
        break;
      case 11: {
        const uint32_t at = ip_;
        PushIndexedReference();
        ip_ = at;
        PushElement(true);
        break;
      }
      case 12:
      case 13:
        DeclareArray();
        break;
      case 14:
        Assign(true, false);
        break;
      case 15:
        AssignElement(true);
        break;
      case 16:
        Assign(false, false);
        break;
      case 17:
        AssignElement(false);
        break;
      case 18:
      case 19:
      case 20:
      case 21:
        Unary(static_cast<int32_t>(word));
        break;
      case 22:
        Print();
        break;
      case 23:
      case 24:
      case 25:
      case 26:
      case 27:
      case 28:
      case 29:
      case 30:
      case 31:
      case 32:
      case 33:
      case 34:
      case 41:
      case 116:
      case 117:
        Binary(static_cast<int32_t>(word));
        break;
      case 35:
      case 36:
      case 37:
      case 38:
      case 39:
      case 40:
        Compare(static_cast<int32_t>(word));
        break;
      case 42:
        CallEquation();
        break;
      case 43:
        if (TestGuard()) SkipRepetition();
        break;
      case 44:
        EndIfStatement();
        break;
      case 45:
        JumpIfFalse();
        break;
      case 46:
        Jump();
        break;
      case 47:
        CallFunction();
        break;
      case 50:
      case 51:
      case 52:
      case 54:
      case 65:
      case 68:
      case 71:
      case 72:
        Accumulate(static_cast<int32_t>(word));
        break;
      case 53:
      case 121:
        break;
      case 55:
        Draw(false);
        break;
      case 64:
        Draw(true);
        break;
      case 122:
        RangeColon();
        break;
      case 123:
        Assign(true, true);
        break;
      case 126:
        LoadFile();
        break;
      default:
        if (word < static_cast<uint32_t>(kOpcodeCount)) LibraryPlaceholder(static_cast<int32_t>(word));
        break;
    }
    if (part_->scriptData.codeGeneration != run_.generation) ip_ = kEndLoop;
  }
}

void TExecDM::StatementStart() {
  uint32_t& header = part_->scriptData.code[ip_++];
  run_.header = header;
  if (header & StatementHeader::kRunning) {
    header |= StatementHeader::kReentered;
    ip_ = kEndLoop;
    return;
  }
  header |= StatementHeader::kRunning;
}

void TExecDM::StatementEnd() {
  if (++i_ < n_) {
    ip_ = static_cast<uint32_t>(run_.start) + 2;
    return;
  }
  CommitChanges(run_.changeStart);
  EndStatement(true);
}

void TExecDM::SkipRepetition() {
  if (++i_ < n_) {
    ip_ = static_cast<uint32_t>(run_.start) + 2;
    return;
  }
  CommitChanges(run_.changeStart);
  EndStatement(true);
}

void TExecDM::EndStatement(bool restoreHeader) {
  if (restoreHeader && part_->scriptData.codeGeneration == run_.generation)
    part_->scriptData.code[static_cast<size_t>(run_.start) + 1] = run_.header;
  ip_ = kEndLoop;
}

void TExecDM::CommitChanges(int32_t start) {
  for (int32_t p = start; p < changeCount_; ++p) {
    VariableEntry& entry = Entry(changes_[p]);
    if (!(entry.code & kEntryChanged)) continue;
    entry.code &= ~kEntryChanged;
    TValData* value = entry.Value();
    if (RefersToPart(entry.code) || !value) continue;
    if (value->notifyFlags & 1) {
      JournalService().NotifyVariableChanged(*value, part_);
      NotifyChanged(*value, ExecCause::VariableChanged);
    }
  }
}

void TExecDM::Fault(const ExecFault& fault) {
  ReportRunTimeError(this, part_, RunErrorCode::RunTime, "ランタイムエラー " + fault.message);
  ip_ = kEndLoop;
}

void TExecDM::LibraryPlaceholder(int32_t code) {
  const OpcodeInfo& info = InfoOf(static_cast<Opcode>(code));
  int32_t counted = 0;
  for (int32_t k = 0; k < info.operandCount; ++k) counted = static_cast<int32_t>(Operand());
  if (info.listWord != OperandKind::None) ip_ += static_cast<uint32_t>(counted);
  const int32_t pops = info.pops == kPopsCounted ? counted : info.pops;
  for (int32_t k = 0; k < pops; ++k) ResolveTop(), --height_;
  StackSlot& slot = Push();
  slot.kind = SlotKind::Int;
  slot.i = 0;
}

bool TExecDM::EnsureRunnable(TObj& part, int32_t statement) {
  ScriptData& sd = part.scriptData;
  if (sd.statementStarts.empty()) {
    CodeWalker walker(sd.code);
    while (auto at = walker.Next()) sd.statementStarts.push_back(static_cast<int32_t>(*at));
  }
  return std::binary_search(sd.statementStarts.begin(), sd.statementStarts.end(), statement);
}

}  // namespace quillory
