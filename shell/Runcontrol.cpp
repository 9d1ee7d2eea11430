#include "shell/Runcontrol.h"

#include "board/Obj.h"
#include "core/Progress.h"
#include "run/Simmain.h"

namespace quillory {

void StartDocumentRun(TObj& document) {
  if (TSimMainF* engine = SimMain()) engine->StartRun(&document);
}

void StopDocumentRun(TObj& document) {
  TSimMainF* engine = SimMain();
  if (engine == nullptr || engine->RunningRoot() != &document) return;
  engine->RequestStop();
  engine->SimMainLoopTimerTimer();
  if (engine->runActive) engine->StopRun(false, false);
  // The stop holds message pumping back until a next run starts; none follows for this document.
  UnlockPump();
}

void StopRunKeepingBoard() {
  TSimMainF* engine = SimMain();
  if (engine == nullptr) return;
  engine->RequestStop();
  engine->StopRun(false, true);
}

void RunTimerTick() {
  if (TSimMainF* engine = SimMain(); engine && engine->TimerEnabled()) engine->SimMainLoopTimerTimer();
}

// --- Board window: display list ---
void ForgetRunPointerPart(const TObj& part) {
  TSimMainF* engine = SimMain();
  if (engine != nullptr && part.IsSelfOrAncestorOf(engine->mousePointer.Part))
    engine->mousePointer.Part = nullptr;
}

}  // namespace quillory
