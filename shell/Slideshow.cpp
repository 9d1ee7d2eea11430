// The slide show: a snapshot of the board root's page times and the tool bar's mode is taken, the pages
// play by the board settings' slide-show word, and the snapshot is put back when the show ends.
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include "board/Obj.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The slide-show word: the low 16 bits choose the timing (0 no automatic advance, 1 each page's own
// time, n >= 2 a fixed (n - 1) x 500 ms); bit 16 keeps the window as it is.
constexpr uint32_t kTimingMask = 0xFFFF;
constexpr uint32_t kKeepWindow = 1u << 16;
constexpr int32_t kTimingStepMs = 500;
// The tool bar's display mode: 1 hidden; bit 8 set while the show runs full screen.
constexpr int32_t kToolbarHidden = 1;
constexpr int32_t kToolbarFullScreenBit = 0x100;
constexpr uint8_t kArrowTool = 4;
constexpr int32_t kFullScreenMode = 2, kWindowMode = 0;

// Every other shown window of the program closes, the menus aside.
void CloseOtherWindows(const QWidget& board) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != &board && window->isVisible() && qobject_cast<QMenu*>(window) == nullptr) window->close();
}

// A running page transition of `root` ends and its page playback stops.
void StopRootPlayback(TObj& root) {
  RunServices& run = RunService();
  run.CancelPageTransition(root);
  if (root.anim.playing != 0) run.StopPlay(root, nullptr);
}

// The root's page playback starts again from a clean state, endlessly.
void RestartRootPlayback(TObj& root) {
  RunServices& run = RunService();
  run.CancelPageTransition(root);
  if (root.anim.playing != 0) {
    run.StopPlay(root, nullptr);
  } else {
    if (IsRunPaused()) ToggleRunPause();
    // Hiding and showing the root again restarts what its kind does.
    run.HidePart(root);
    run.ShowPart(root);
    if (root.anim.loopCount != 0) {
      root.SetLoopCount(0);
      JournalService().NetSendPartInfo(root, nullptr);
    }
  }
  run.StartPlay(root, -1, 0, nullptr);
}

}  // namespace

void TMainForRunF::SavePageStates() {
  TKRExeDM* engine = ExeDM();
  const auto word = static_cast<uint32_t>(engine != nullptr ? engine->Settings.SlideShow : 0);
  const auto timing = static_cast<int32_t>(word & kTimingMask);
  const bool fullScreen = (word & kKeepWindow) == 0;

  if (SlideShowActive) RestorePageStates();
  SlideShowActive = true;
  SavedToolbarMode = engine != nullptr ? engine->Settings.ToolbarDisplayMode : 0;
  SavedPageTimes.clear();
  TObj* root = RootDocument;
  if (timing >= 2 && root != nullptr) {
    for (int32_t page = 0; page < root->PageCount(); ++page) {
      SavedPageTimes.push_back(root->GetPageId(page));
      SavedPageTimes.push_back(root->GetPageDuration(page));
    }
    for (int32_t page = 0; page < root->PageCount(); ++page)
      root->SetPageDuration(page, (timing - 1) * kTimingStepMs);
  }

  if (TrackedModalWindow != 0) {
    if (QWidget* modal = platform::WidgetOf(TrackedModalWindow)) modal->close();
    TrackedModalWindow = 0;
  }
  CloseOtherWindows(*this);
  if (engine != nullptr) engine->SwitchTool(kArrowTool);
  if (fullScreen) {
    SetWindowMode(kFullScreenMode);
    if (engine != nullptr) engine->Settings.ToolbarDisplayMode |= kToolbarFullScreenBit;
  }
  if (timing != 0 && root != nullptr) RestartRootPlayback(*root);
  if (engine != nullptr) engine->RefreshPageNumberButton();
}

void TMainForRunF::RestorePageStates() {
  if (!SlideShowActive) return;
  SlideShowActive = false;
  TObj* root = RootDocument;
  if (root != nullptr) {
    for (size_t i = 0; i + 1 < SavedPageTimes.size(); i += 2) {
      const int32_t page = root->FindPageById(SavedPageTimes[i]);
      if (page >= 0 && page < root->PageCount()) root->SetPageDuration(page, SavedPageTimes[i + 1]);
    }
  }
  if (TKRExeDM* engine = ExeDM()) {
    engine->Settings.ToolbarDisplayMode = SavedToolbarMode;
    if (SavedToolbarMode != kToolbarHidden) engine->ShowToolbar(true, false);
  }
  if (root != nullptr) StopRootPlayback(*root);
  SetWindowMode(kWindowMode);
  if (TKRExeDM* engine = ExeDM()) engine->RefreshPageNumberButton();
}

}  // namespace quillory
