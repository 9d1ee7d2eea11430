#include "script/Exec.h"

namespace quillory {

void TExecDM::DeclareArray() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::CallEquation() { RaiseFault(FaultKind::Other, "not built"); }
bool TExecDM::TestGuard() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::StoreIfVariable(uint32_t) { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::EndIfStatement() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::JumpIfFalse() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::Jump() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::CallFunction() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::Draw(bool) { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::LoadFile() { RaiseFault(FaultKind::Other, "not built"); }

}  // namespace quillory
