// The presentation link: a presentation file opens in the office suite's slide show (started and kept
// by this window), the window under a see-through board is found and stepped with the board's pages,
// and the viewer this window started ends with the presentation.
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "media/Services.h"
#include "platform/Keys.h"
#include "platform/Shellopen.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// The office suite's program names, in the order they are looked for.
constexpr const char* kViewerNames[] = {"soffice", "libreoffice"};
// A window smaller than this share of the monitor is no host.
constexpr int64_t kHostAreaShare = 40;
// The pause before a second search for the host, and around the key press.
constexpr auto kHostRetryPause = std::chrono::milliseconds(100);
constexpr auto kKeyPause = std::chrono::milliseconds(60);

// The title of a presentation program's window.
bool IsPresentationTitle(const std::string& title) {
  std::string lower = title;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("powerpoint") != std::string::npos || lower.find("power point") != std::string::npos;
}

bool IsProgramManager(const std::string& title) {
  std::string lower = title;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("program manager") != std::string::npos;
}

int64_t Area(const platform::Rect& r) { return static_cast<int64_t>(r.Width()) * r.Height(); }

}  // namespace

void TMainForRunF::OpenPresentation(const std::string& path) {
  if (PresentationState != 0) ClosePresentation();
  PresentationState = 0;
  PresentationWindow = 0;
  if (path == "*" || !ShellService().IsPresentationFile(platform::LowerExtension(path))) return;
  associatedViewer.clear();
  std::string viewer;
  for (const char* name : kViewerNames) {
    viewer = platform::FindOnPath(name);
    if (!viewer.empty()) {
      associatedViewer = name;
      break;
    }
  }
  // No automation exists here: the associated program shows the file as a slide show.
  if (!viewer.empty()) {
    // A path that starts with "-" would read as an option of the viewer.
    const std::string file = !path.empty() && path[0] == '-' ? "./" + path : path;
    presentationProcess = platform::StartKeptProgram({viewer, "--show", file});
    if (presentationProcess) PresentationState = 1;
  }
  if (PresentationState == 0) {
    ShowErrorMessage(path +
                     " ﾌｧｲﾙの読み込みに失敗しました。\nﾌｧｲﾙをﾀﾞﾌﾞﾙｸﾘｯｸして単体で開けるかどうかを確認下さい。");
  }
  if (!isActiveWindow()) activateWindow();
}

void TMainForRunF::ClosePresentation() {
  if (PresentationState == 0) return;
  // Only the viewer this window started ends; a window of another program is never closed.
  if (presentationProcess) platform::EndKeptProgram(*presentationProcess);
  presentationProcess.reset();
  PresentationState = 0;
  PresentationWindow = 0;
}

bool TMainForRunF::IsStartedViewerWindow(const platform::DesktopWindow& window) const {
  return presentationProcess && window.processId == presentationProcess->pid;
}

platform::WindowId TMainForRunF::FindHostWindow(bool presentationOnly) {
  if (PresentationState == -1) return 0;
  platform::Rect monitor{};
  GetMonitorRect(*this, -1, &monitor, nullptr);
  const int64_t a = Area(monitor);
  for (int round = 0; round < 2; ++round) {
    if (round > 0) {
      ProcessMessagesGuarded();
      std::this_thread::sleep_for(kHostRetryPause);
      ProcessMessagesGuarded();
    }
    platform::WindowId best = 0;
    int64_t bestScore = 0;
    for (const platform::DesktopWindow& w : platform::Ui().DesktopWindows()) {
      if (w.processId == static_cast<int64_t>(::getpid()) || !w.visible || IsProgramManager(w.title)) continue;
      int64_t f = Area(w.frame);
      if (w.frame == w.client && w.client == monitor) f *= 2;
      const bool presentation = IsPresentationTitle(w.title) || IsStartedViewerWindow(w);
      if (presentationOnly) {
        if (f < a / kHostAreaShare || !presentation) continue;
        f += a;
      } else if (PresentationState == 1) {
        if (f < a / kHostAreaShare) continue;
        if (presentation) f += a;
      }
      if (f > bestScore) {
        bestScore = f;
        best = w.handle;
      }
    }
    if (best != 0) return best;
  }
  return 0;
}

bool TMainForRunF::IsLiveDesktopWindow(platform::WindowId window) {
  if (window == 0) return false;
  const std::vector<platform::DesktopWindow> windows = platform::Ui().DesktopWindows();
  return std::any_of(windows.begin(), windows.end(), [window](const auto& w) { return w.handle == window; });
}

void TMainForRunF::StepHostWindow(platform::WindowId host) {
  platform::UiHost& ui = platform::Ui();
  hostStepping = true;
  ui.ActivateDesktopWindow(host);
  {
    PumpLockGuard locked;
    ui.ProcessMessages();
    std::this_thread::sleep_for(kKeyPause);
    ui.PressDesktopKey(vkNext);
    ui.ProcessMessages();
  }
  if (!isActiveWindow()) activateWindow();
  hostStepping = false;
}

void TMainForRunF::StepHostPresentation() {
  if (PanelOpen || RunService().OfflineRunActive() || RootDocument == nullptr) return;
  const int32_t mode = RootDocument->GetPageWindowMode(RootDocument->pageIndex);
  if (mode == 0 || ShellService().RemoveBackgroundCapture(-1, false)) return;
  if (mode == 2 && LayeredBoard) {
    // No automation exists, so a presentation is never driven that way (state 2).
    if (PresentationState == 1) {
      PresentationWindow = FindHostWindow(false);
      if (PresentationWindow != 0 && IsLiveDesktopWindow(PresentationWindow)) {
        StepHostWindow(PresentationWindow);
      } else if (!isActiveWindow()) {
        activateWindow();
      }
    }
    WhiteboardService().ResetZoom();
  } else if (mode == 3) {
    MediaService().StartBackgroundCamera(*RootDocument);
  } else if (mode == 1 && LayeredBoard) {
    PresentationWindow = FindHostWindow(false);
    if (PresentationWindow != 0 && IsLiveDesktopWindow(PresentationWindow)) StepHostWindow(PresentationWindow);
  }
}

}  // namespace quillory
