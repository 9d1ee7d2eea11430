// The offline run of exports: the board stepped in exact 10 ms steps up to each frame's time, the
// interactive run set aside and given back unchanged.
#include <algorithm>

#include "board/Obj.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "run/Simmain.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

void TSimMainF::BeginOfflineRun(TObj& part, double position) {
  TObj* root = &part;
  while (root->parent) root = root->parent;
  offlineRun = true;
  offlineRoot = root;
  MediaService().SetPaused(true);

  for (int i = 0; i < 4; ++i) exportView[i] = i < 2 ? 0 : 1;
  exportViewFlag = 0;
  const TObj* board = runningRoot ? runningRoot : root;
  if (exportArea.left < exportArea.right && board->width > 0 && board->height > 0) {
    exportView[0] = static_cast<double>(exportArea.left) / board->width;
    exportView[1] = static_cast<double>(exportArea.top) / board->height;
    exportView[2] = static_cast<double>(exportArea.right) / board->width;
    exportView[3] = static_cast<double>(exportArea.bottom) / board->height;
  }

  AnimSettings& a = root->anim;
  offlineSave = OfflineSave{.BoardRunning = ModeFlags().BoardRunning,
                            .paused = paused,
                            .speed = speed,
                            .runningRoot = runningRoot,
                            .runningList = std::move(runningList),
                            .stepCounter = stepCounter,
                            .rootDispAnim = a.dispAnim,
                            .rootLoopAnim = a.loopAnim,
                            .rootStepAnim = a.stepAnim,
                            .rootTransitionTarget = a.transitionTarget};
  JournalService().SetExportMode(true);
  runningList.clear();

  // The export shows one pass of the root, whole pages at a time, whatever the document asks.
  a.dispAnim = 0;
  a.loopAnim = 0;
  a.stepAnim = 1;
  a.transitionTarget = -1.0;
  stepCounter = 0;
  runningRoot = root;
  speed = 100;
  // Playback starts only on a running board; the export runs the board whether or not it ran before.
  ModeFlags().BoardRunning = true;

  root->SetPagePos(position);
  a.animPos = position;
  a.targetPage = -1;
  HidePart(*root);
  InitPartTreeForRun(*root);
  ShowPart(*root);
  StartPlay(*root, 1, 0, root);
  CollectQueuedValues(nullptr);
}

void TSimMainF::AdvanceOfflineRun(int32_t timeMs) {
  if (!offlineRun || timeMs < 0) return;
  const auto goal = static_cast<uint32_t>(timeMs / 10);
  while (stepCounter < goal) {
    ++stepCounter;
    StepWork();
    // Parts deleted by this step's scripts go now, as after an interactive tick.
    RunDeferredDeletes();
    ResetTimedParts();
  }
}

void TSimMainF::EndOfflineRun() {
  if (!offlineRun) return;
  offlineRun = false;
  OfflineSave& s = offlineSave;
  // Sound stays paused for an interactive run that is.
  if (!s.paused) MediaService().SetPaused(false);
  AnimSettings& a = offlineRoot->anim;
  a.dispAnim = s.rootDispAnim;
  a.loopAnim = s.rootLoopAnim;
  a.stepAnim = s.rootStepAnim;
  a.transitionTarget = s.rootTransitionTarget;
  offlineRoot = nullptr;
  exportViewFlag = 0;
  paused = s.paused;
  speed = s.speed;
  stepCounter = s.stepCounter;
  runningList = std::move(s.runningList);
  s.runningList.clear();
  JournalService().SetExportMode(false);
  runningRoot = s.runningRoot;
  ModeFlags().BoardRunning = s.BoardRunning;
  if (s.BoardRunning) runActive = true;
  CollectQueuedValues(nullptr);
  WhiteboardService().FreeObjectInk();
  WhiteboardService().SetRunIndicator(runningRoot && runningRoot->anim.playing);
}

bool TSimMainF::ViewZoomRect(double rect[4]) {
  if (exportViewFlag == 0) return false;
  std::copy_n(exportView, 4, rect);
  return true;
}

void TSimMainF::SetExportView(const double view[4]) {
  for (int i = 0; i < 4; ++i) exportView[i] = view[i];
  exportViewFlag = 1;
}

}  // namespace quillory
