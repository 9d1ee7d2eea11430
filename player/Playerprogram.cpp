/*
 * Connects the playback bar to the main window and the run engine, and prepares documents for
 * playback. The bar's requests arrive through the host methods and are passed on to the window,
 * the run service or the simulation form. PrepareRecording sets up the root's pages and then has
 * the bar build its time table. Full-screen switching changes the window flags, which FullScreen
 * reads back, so no separate state is kept for it.
 */
#include "player/Playerprogram.h"

#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Progress.h"
#include "platform/Keys.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr char kCaptureLauncher[] = "*captureimage.sys";

std::string AsciiLower(std::string text) {
  // The parameter is unsigned because std::tolower is undefined for negative values other than
  // EOF, which bytes above 0x7F would give where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

TPlayerProgram::TPlayerProgram(TMainForRunF& window)
    : window_(window), previous_(PlayerSlot::Install(this)) {}

// Puts back what the constructor replaced, so nested instances have to be destroyed in reverse
// order of creation.
TPlayerProgram::~TPlayerProgram() { PlayerSlot::Install(previous_); }

void TPlayerProgram::ReevaluateControlBar() {
  if (!ModeFlags().RecordingPlayback || !bar_.shown) return;
  // Repaints the left buttons only when the play state differs from the one last recorded by
  // DrawPlayerBar.
  if (bar_.DisplayStopped() != bar_.displayStopped) bar_.InvalidatePlayerBar(1);
}

void TPlayerProgram::FullScreenMItemClick() {
  const bool toFullScreen = !FullScreen();
  if (toFullScreen) {
    // The bounds must be read before the flags and geometry change, since they are what leaving
    // full screen restores.
    normalBounds_ = window_.geometry();
    window_.setWindowFlag(Qt::FramelessWindowHint, true);
    window_.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    platform::Rect monitor;
    GetMonitorRect(window_, -1, &monitor, nullptr);
    window_.setGeometry(monitor.left, monitor.top, monitor.Width(), monitor.Height());
    // Changing window flags hides a Qt widget, so it has to be shown again here and in the other
    // branch.
    window_.showMaximized();
  } else {
    window_.setWindowFlag(Qt::FramelessWindowHint, false);
    window_.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    window_.showNormal();
    if (normalBounds_.isValid()) window_.setGeometry(normalBounds_);
  }
  // Set before FormResize, so that code running during the resize already sees the new state.
  if (ModeFlags().RecordingPlayback) bar_.shown = !toFullScreen;
  window_.FormResize();
  if (ModeFlags().RecordingPlayback) bar_.InvalidatePlayerBar(-1);
}

void PrepareForPlayer(TObj& part, bool recording) {
  // The whole command line has to match, ignoring case. The mask clears the low four bits and
  // keeps the others: 0x35 becomes 0x30.
  if (part.kind == kindExecution &&
      AsciiLower(part.GetVariableText("_CommandLine$")) == std::string_view(kCaptureLauncher))
    part.anim.mouseModes = static_cast<uint8_t>(part.anim.mouseModes & 0xF0);
  if (recording) part.anim.dragFlags = static_cast<uint8_t>(part.anim.dragFlags & 0xF0);
  if (part.kind == kindRecording || part.kind == kindSound || part.kind == kindMidi) part.hidden = true;
  // The changes apply to the whole tree, as each child is handled the same way with the same
  // recording flag.
  for (auto& child : part.children) PrepareForPlayer(*child, recording);
}

void TPlayerProgram::PreparePlayerDocument(TObj& part) {
  PrepareForPlayer(part, ModeFlags().RecordingPlayback);
}

void TPlayerProgram::PrepareRecording(TObj& root) {
  if (!ModeFlags().RecordingPlayback) return;
  root.anim.animMode = 3;
  root.SetPagePos(0);
  // Without an engine no page is added, and the check for two pages below then leaves the
  // durations and placements alone.
  if (root.PageCount() == 1) {
    // A single page would end the recording at once: it plays for 100 ms into an empty second page.
    if (TKRExeDM* engine = ExeDM()) engine->AddPage(&root, false, false, false);
    if (root.PageCount() == 2) {
      root.SetPageDuration(0, 100);
      if (const PlacementList* list = root.PageList(0)) {
        // Collected first, so that RemoveFromPage is not called while the loop is still walking
        // the page's list. The removal then runs from the last one to the first.
        std::vector<TObj*> recordings;
        for (const auto& placement : *list)
          if (placement && placement->part && placement->part->kind == kindRecording)
            recordings.push_back(placement->part);
        for (auto it = recordings.rbegin(); it != recordings.rend(); ++it) (*it)->RemoveFromPage(0, nullptr);
      }
      root.SetPagePos(0);
      // It plays as it is shown, a whole page at a time.
      root.anim.dispAnim = 1;
      root.anim.stepAnim = 1;
    }
  }
  // Comes last so that the table includes the added page and the 100 ms duration.
  bar_.RebuildEndTimes();
}

// --- PlayerBarHost ---

TObj* TPlayerProgram::Root() { return window_.RootDocument; }
int32_t TPlayerProgram::ClientWidth() { return window_.width(); }
int32_t TPlayerProgram::ClientHeight() { return window_.height(); }
// Reads the flag that FullScreenMItemClick sets, so this changes as soon as the flag does.
bool TPlayerProgram::FullScreen() { return (window_.windowFlags() & Qt::FramelessWindowHint) != 0; }
bool TPlayerProgram::PointerPresent() { return window_.pointerActivity; }
int32_t TPlayerProgram::HeldButtons() { return window_.heldButtons; }
bool TPlayerProgram::RunPaused() { return IsRunPaused(); }
// This flips the state, so callers test RunPaused first.
void TPlayerProgram::ToggleRunPause() { RunService().TogglePause(); }

void TPlayerProgram::StartPlay(int32_t loops, int32_t wait) {
  if (TObj* root = Root()) SimMain()->StartRootPlay(*root, loops, wait);
}

void TPlayerProgram::SeekRoot(int32_t page, int32_t ms, bool feedSound) {
  SimMain()->SeekRoot(page, ms, feedSound);
}

void TPlayerProgram::SaveVideo() { window_.SaveAVIFileMItemClick(); }
void TPlayerProgram::UpdateCaption() { window_.UpdateCaption(); }
int32_t TPlayerProgram::Volume() { return window_.Volume; }
void TPlayerProgram::SetVolume(int32_t volume) { window_.SetPlayerVolume(volume); }

void TPlayerProgram::RepaintRectNow(const TRect& rect) {
  const TKRExeDM* engine = ExeDM();
  // While an update, an engine paint or a pump lock is active, the rectangle is queued and
  // UpdateNeeded set instead of painting inside that work.
  if (ModeFlags().UpdateBusy > 0 || (engine != nullptr && engine->PaintDepth > 0) ||
      ProgressGlobals().pumpLock > 0) {
    window_.AddPendingPaintRect(rect);
    ModeFlags().UpdateNeeded = true;
    return;
  }
  // The guard lives until the function returns and so covers the whole repaint.
  const PumpLockGuard pump;
  window_.RepaintRect(rect.left, rect.top, rect.right, rect.bottom);
}

void TPlayerProgram::SetCursor(int32_t cursor) {
  platform::Ui().SetWindowCursor(platform::IdOf(&window_), cursor);
}

}  // namespace quillory
