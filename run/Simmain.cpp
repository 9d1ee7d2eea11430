// The run engine's state, its tick and step loop, start and stop, pause, speed, the run clock and the
// deferred deletion of parts.
#include "run/Simmain.h"

#include "board/Obj.h"
#include "shell/Services.h"

namespace quillory {
namespace {
TSimMainF* installed = nullptr;
}  // namespace

TSimMainF* SimMain() { return installed; }
void InstallSimMain(TSimMainF* engine) { installed = engine; }

TSimMainF::TSimMainF() {
  queue.slots = std::make_unique<TValData*[]>(ValueChangeQueue::kSlots);
  queue.scratch = std::make_unique<TValData*[]>(ValueChangeQueue::kSlots + 1);
}

TSimMainF::~TSimMainF() = default;

bool TSimMainF::ModeFlagsBoardRunning() { return ModeFlags().boardRunning; }

void TSimMainF::StartRun(TObj*) {}
void TSimMainF::RequestStop() {}
void TSimMainF::StopRun(bool, bool) {}
void TSimMainF::SimMainLoopTimerTimer() {}
void TSimMainF::RunSteps() {}
void TSimMainF::TogglePause() {}
void TSimMainF::ApplyPause() {}
void TSimMainF::SetSpeed(double, TObj*) {}
uint32_t TSimMainF::GetRunTime() { return stepCounter; }
void TSimMainF::DeleteLater(std::unique_ptr<TObj>&, TObj*) {}
void TSimMainF::RunDeferredDeletes() {}
void TSimMainF::AddRunning(TObj&) {}
void TSimMainF::RemoveRunning(TObj&) {}
bool TSimMainF::InRunningList(const TObj&) const { return false; }
bool TSimMainF::IsQueuedForDeletion(const TObj&) { return false; }
RunPointer TSimMainF::GetCurrentPointer() { return {}; }

}  // namespace quillory
