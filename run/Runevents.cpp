// Board events (run start and stop, every step, time, date), the event-index lists, showing and hiding
// parts as pages change, the run-mode active part, the pointer over parts and the pointer's target.
#include "run/Simmain.h"

namespace quillory {

void TSimMainF::RunEventBinding(int32_t) {}
void TSimMainF::RebuildEventLists() {}
void TSimMainF::RemoveEventEntry(int32_t) {}
void TSimMainF::InsertEventEntry(int32_t, int32_t) {}
void TSimMainF::InitPartTreeForRun(TObj&) {}
void TSimMainF::ResetPartTreeAfterRun(TObj&) {}
void TSimMainF::PageChanged(TObj&, int32_t) {}
void TSimMainF::HidePart(TObj&) {}
void TSimMainF::ShowPart(TObj&) {}
void TSimMainF::MarkPartShown(TObj&) {}
void TSimMainF::PartDeleted(TObj&) {}
void TSimMainF::SetActivePart(TObj*) {}
void TSimMainF::RevealAndSelectPart(TObj&) {}
void TSimMainF::RefreshPartWindows(TObj*) {}
void TSimMainF::SetPointerOver(TObj&, bool) {}
TObj* TSimMainF::FindPointerTarget(TObj*, TObj*) { return nullptr; }

}  // namespace quillory
