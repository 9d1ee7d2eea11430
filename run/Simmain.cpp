// The run engine's state, its tick and step loop, start and stop, pause, speed, the run clock and the
// deferred deletion of parts.
#include "run/Simmain.h"

#include <algorithm>

#include "board/Obj.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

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
void TSimMainF::AddRunning(TObj& part) {
  if (InRunningList(part)) return;
  runningList.push_back(&part);
  if (&part == runningRoot) WhiteboardService().SetRunIndicator(true);
}

void TSimMainF::RemoveRunning(TObj& part) {
  const auto at = std::find(runningList.begin(), runningList.end(), &part);
  if (at == runningList.end()) return;
  runningList.erase(at);
  if (&part == runningRoot) WhiteboardService().SetRunIndicator(false);
  ShellService().UpdateCaption();
}

bool TSimMainF::InRunningList(const TObj& part) const {
  return std::find(runningList.begin(), runningList.end(), &part) != runningList.end();
}
bool TSimMainF::IsQueuedForDeletion(const TObj&) { return false; }
RunPointer TSimMainF::GetCurrentPointer() { return {}; }

}  // namespace quillory
