// The run engine's state, its tick and step loop, start and stop, pause, speed, the run clock and the
// deferred deletion of parts.
#include "run/Simmain.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>

#include "board/Obj.h"
#include "board/Scriptdata.h"
#include "board/Sysvar.h"
#include "core/Clock.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "core/Random.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "net/Services.h"
#include "parts/Services.h"
#include "platform/Uihost.h"
#include "player/Services.h"
#include "run/Carddata.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {
TSimMainF* installed = nullptr;

// Early exits at the busy guards after which the watchdog repairs them (about 5 s of ticks).
constexpr int32_t kWatchdogTicks = 500;
// A run step takes 10 ms at 100 %: elapsed ms x percent.
constexpr uint64_t kStepUnits = 1000;
// Longer gaps between ticks are a suspend or a clock change, not time to catch up.
constexpr int32_t kMaxElapsedMs = 100000;
// The operation recording stops by itself after this many steps.
constexpr int32_t kMaxRecordingSteps = 599900;
// A table's pressed button cell shows for this many steps.
constexpr uint32_t kPressedCellSteps = 10;
}  // namespace

TSimMainF* SimMain() { return installed; }
void InstallSimMain(TSimMainF* engine) { installed = engine; }

TSimMainF::TSimMainF() {
  SeedRandomFromCounter();
  lastTickTime = TickCount();
  lastHousekeepingTime = lastTickTime;
  queue.entries = std::make_unique<TValData*[]>(ValueChangeQueue::kSlots);
  queue.scratch = std::make_unique<TValData*[]>(ValueChangeQueue::kSlots + 1);
}

// The parts still queued for deletion are the engine's own; the unique pointers free them.
TSimMainF::~TSimMainF() {
  if (runActive) stopRequested = true;
}

bool TSimMainF::ModeFlagsBoardRunning() { return ModeFlags().BoardRunning; }

// --- The tick ---

void TSimMainF::SimMainLoopTimerTimer() {
  if (offlineRun) return;
  BoardModeFlags& flags = ModeFlags();
  ProgressState& progress = ProgressGlobals();
  if (++watchdogCounter >= kWatchdogTicks) {
    watchdogCounter = 0;
    // The parts keep their playing and transition flags; they are just no longer stepped.
    runningList.clear();
    progress.progressBusy = 0;
    flags.UpdateBusy = 0;
    WhiteboardService().ResetBusyCounter();
    ResetPumpLock();
    tickBusy = false;
  }
  const bool player = flags.player;
  NetServices& net = NetService();
  if (!player && net.NetFormExists() && flags.BoardRunning && !netPollBusy) {
    netPollBusy = true;
    try {
      net.PollServer();
    } catch (const std::exception&) {
      PollFailed("ネットワークのエラー(1)が発生しました。", true);
    }
    netPollBusy = false;
  }
  if (net.SerialLinkExists() && flags.BoardRunning) {
    try {
      net.PollSerial();
    } catch (const std::exception&) {
      PollFailed("USB通信エラーが発生しました。", false);
    }
  }
  if (progress.progressBusy > 0 || flags.UpdateBusy > 0 ||
      (flags.EditingTools && WhiteboardService().BusyCounter() != 0) || progress.pumpLock > 0 || tickBusy)
    return;
  watchdogCounter = 0;
  tickBusy = true;
  try {
    if (stopRequested) {
      timerEnabled = false;
      StopRun(false, false);
      tickBusy = false;
      return;
    }
    ShellServices& shell = ShellService();
    if (!player) {
      if (shell.DesktopDisplayMode()) shell.RefreshDesktopBackground();
      MediaServices& media = MediaService();
      if (media.CameraExists()) {
        try {
          media.CopyNewFrames();
        } catch (const std::exception&) {
          PollFailed("カメラのエラーが発生しました。.", false);
        }
      }
      JournalService().RunUndoRequest();
      if (net.NetFormExists() && flags.BoardRunning) {
        try {
          net.PollSession();
        } catch (const std::exception&) {
          PollFailed("ネットワークのエラー(2)が発生しました。", true);
        }
      }
    }
    const uint32_t now = TickCount();
    if (flags.RecordingPlayback && std::abs(static_cast<int32_t>(now - lastPlayerBarTime)) >= 100) {
      lastPlayerBarTime = now;
      PlayerService().ApplySeekRequest();
    }
    if (std::abs(static_cast<int32_t>(now - lastHousekeepingTime)) > 200) {
      lastHousekeepingTime = now;
      if (!player) DialogsService().RefreshPartInfo();
      shell.MouseCheckTimerTimer();
    }
    if (timingReset) {
      timingReset = false;
      accumulator = 0;
      lastTickTime = now;
      MediaService().ResetRates();
    }
    RunSteps();
    if (deferredDeletions) RunDeferredDeletes();
    FileM().FileTimerTimer();
    tickBusy = false;
    shell.UpdateCaption();
    if (flags.UpdateNeeded) {
      shell.RunBoardUpdateNow();
      flags.updatePassRan = true;
    }
    if (!player) DocfilesService().RefreshPageListStep();
  } catch (const std::exception&) {
    tickBusy = false;
    ShellService().ResetInputState();
  }
}

// The box is modal: ticks nested in its event loop that fail again must not stack more boxes.
void TSimMainF::PollFailed(const char* text, bool endSharing) {
  if (!pollBoxOpen) {
    pollBoxOpen = true;
    ShowErrorMessage(text);
    pollBoxOpen = false;
  }
  if (endSharing) NetService().StopSession();
  ShellService().ResetInputState();
}

// --- The step loop ---

int32_t TSimMainF::UnsteppedSteps() {
  const int32_t elapsed = static_cast<int32_t>(TickCount() - lastTickTime);
  if (elapsed < 0 || elapsed > kMaxElapsedMs) return 0;
  const uint64_t due = accumulator + static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(speed);
  return static_cast<int32_t>(due / kStepUnits);
}

// The remainder of the 10 ms is not slept off here: the programs' timer paces the ticks, and the
// user-interface thread must not sleep.
void TSimMainF::RunSteps() {
  const uint32_t now = TickCount();
  const bool periodChanged =
      static_cast<int64_t>(lastTickTime / 100u) != static_cast<int64_t>(static_cast<int32_t>(now) / 100);
  const int32_t elapsed = static_cast<int32_t>(now - lastTickTime);
  lastTickTime = now;
  if (elapsed < 0 || elapsed > kMaxElapsedMs) return;
  accumulator += static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(speed);
  const bool recordingClock = !ModeFlags().player;
  while (accumulator >= kStepUnits) {
    accumulator -= kStepUnits;
    ++stepCounter;
    if (recordingClock) AdvanceOperationRecording();
    if (paused) {
      JournalService().Tick();
      continue;
    }
    StepWork();
    const int32_t used = static_cast<int32_t>(TickCount() - now);
    if (std::abs(used) >= 10) break;
  }
  if (periodChanged) RunClockEvents();
  ResetTimedParts();
  IdlePump();
}

void TSimMainF::AdvanceOperationRecording() {
  ShellServices& shell = ShellService();
  int32_t time = shell.RecordingTime();
  if (time < 0) return;
  if (!JournalService().IsRecordingPaused()) shell.SetRecordingTime(++time);
  if (time % 100 == 0) WhiteboardService().DrawRecordButton(time);
  if (time >= kMaxRecordingSteps) shell.StopOperationRecording();
}

void TSimMainF::StepWork() {
  DrainChangedValues();
  // A binding may add or remove bindings: the list is read afresh for every entry.
  for (size_t i = 0; stepEvents && i < stepEvents->size(); ++i) RunEventBinding((*stepEvents)[i]);
  AnimateRunningParts();
  IdlePump();
  DragHeldParts();
  DrawRegisteredParts();
}

void TSimMainF::DragHeldParts() {
  // The list is read afresh for every contact: a drag runs scripts, which may end contacts.
  for (size_t i = 0;; ++i) {
    const std::vector<RunPointerState*> records = ShellService().StylusPointerRecords();
    if (i >= records.size()) return;
    RunPointerState* r = records[i];
    if (r != nullptr && r->DragPart != nullptr && r->Pressed != 0 && r->InGesture == 0)
      ProcessDrag(r->LastX, r->LastY, r);
  }
}

void TSimMainF::RunClockEvents() {
  if (timeEvents) {
    const std::tm local = LocalNow();
    const int32_t value = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
    if (value != lastTimeValue) {
      lastTimeValue = value;
      for (size_t i = 0; timeEvents && i < timeEvents->size(); ++i) RunEventBinding((*timeEvents)[i]);
    }
  }
  if (dateEvents) {
    const std::tm local = LocalNow();
    const int32_t value = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    if (value != lastDateValue) {
      lastDateValue = value;
      for (size_t i = 0; dateEvents && i < dateEvents->size(); ++i) RunEventBinding((*dateEvents)[i]);
    }
  }
}

void TSimMainF::ResetTimedParts() {
  for (size_t i = timedParts.size(); i-- > 0;) {
    TObj* part = timedParts[i];
    if (!part->kindData || !TablesService().ExpirePressedCell(*part->kindData, stepCounter)) continue;
    part->MarkChanged();
    timedParts.erase(timedParts.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// --- Start and stop ---

void TSimMainF::RunStartStopBindings() {
  if (!runningRoot) return;
  const auto& events = runningRoot->scriptData.events;
  // A start binding may change the list: its size is read afresh.
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].code == SysVarCode::SimStart) RunEventBinding(static_cast<int32_t>(i));
}

void TSimMainF::StartRun(TObj* part) {
  BoardModeFlags& flags = ModeFlags();
  if (flags.BoardRunning || part == nullptr) return;
  PartsService().ClearRunAnswers();
  stopRequested = false;
  runningRoot = part->root ? part->root : part;
  runningList.clear();
  runningListExists = true;
  stepCounter = 0;
  flags.BoardRunning = true;
  ShellService().RepaintChildForms();
  // The page number turns green with the run, as it turns black when the run stops.
  if (!flags.player && flags.EditingTools) WhiteboardService().RefreshPageNumberButton();
  runActive = true;
  flags.runActive = true;
  speed = rememberedSpeed;
  InitPartTreeForRun(*runningRoot);
  stepEvents.reset();
  timeEvents.reset();
  dateEvents.reset();
  const auto& events = runningRoot->scriptData.events;
  for (size_t i = 0; i < events.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    std::unique_ptr<std::vector<int32_t>>* list = nullptr;
    switch (events[i].code) {
      case SysVarCode::SimStart:
        RunEventBinding(index);
        break;
      case SysVarCode::SimTime:
        list = &stepEvents;
        break;
      case SysVarCode::NowTime:
        list = &timeEvents;
        break;
      case SysVarCode::NowDate:
        list = &dateEvents;
        break;
      default:
        break;
    }
    if (!list) continue;
    if (!*list) *list = std::make_unique<std::vector<int32_t>>();
    (*list)->push_back(index);
  }
  ShowPart(*runningRoot);
  CollectQueuedValues(runningRoot);
  DrainChangedValues();
  ShellService().RequestBoardUpdate();
  timingReset = true;
  timerEnabled = true;
}

void TSimMainF::RequestStop() {
  if (runActive && !stopRequested) stopRequested = true;
}

void TSimMainF::StopRun(bool keepTimer, bool keepDocument) {
  if (!runActive) return;
  BoardModeFlags& flags = ModeFlags();
  runActive = false;
  flags.runActive = false;
  stopRequested = false;
  if (!keepTimer) {
    LockPump();
    timerEnabled = false;
  }
  if (!flags.player) DialogsService().CloseTextEditor();
  if (deferredDeletions) RunDeferredDeletes();
  RunStartStopBindings();
  if (activePart) SetActivePart(nullptr);
  flags.BoardRunning = false;
  ShellServices& shell = ShellService();
  if (shell.RecordingTime() >= 0) shell.StopOperationRecording();
  if (runningRoot) ResetPartTreeAfterRun(*runningRoot);
  if (!flags.player) {
    if (flags.EditingTools) WhiteboardService().SetRunIndicator(false);
    shell.UpdateCaption();
  }
  if (deferredDeletions) RunDeferredDeletes();
  runningList.clear();
  runningListExists = false;
  stepEvents.reset();
  timeEvents.reset();
  dateEvents.reset();
  lastTimeValue = 0;
  lastDateValue = 19000101;
  runningRoot = nullptr;
  stopRequested = false;
  MediaService().StopOutput();
  if (!keepTimer && !keepDocument) shell.CloseDocument();
}

// The engine is no window of its own, so every activation it hears of is another window's.
void TSimMainF::FormActivate(platform::WindowId activated) {
  if (activated != 0) platform::Ui().SetStayOnTop(activated, true);
}

// --- Pause and speed ---

void TSimMainF::TogglePause() { ToggleRunPause(); }

void TSimMainF::ApplyPause() {
  paused = !paused;
  if (PrintWindow* window = PrintForm()) window->ShowPause(paused);
  DialogsService().SetAnimPauseButton(paused);
  WhiteboardService().SetPauseMenuChecked(paused);
  ShellServices& shell = ShellService();
  shell.UpdateCaption();
  if (!shell.IsClosing()) {
    shell.UpdateCaption();
    MediaService().SetPaused(paused);
  }
  timingReset = true;
}

// The speed is clamped to 0..99999 %, so that no negative speed wraps the accumulator and a long tick
// at the highest speed still counts its steps right.
void TSimMainF::SetSpeed(double percent, TObj* sender) {
  const double clamped = std::isnan(percent) ? 0.0 : std::clamp(std::trunc(percent), 0.0, 99999.0);
  if (ModeFlags().BoardRunning && clamped != speed) {
    speed = clamped;
    timingReset = true;
    if (runningRoot)
      JournalService().NotifyPropertyChanged(*runningRoot, SysVarCode::SimSpeed, sender, {}, -1);
  }
  rememberedSpeed = clamped;
  if (PrintWindow* window = PrintForm(); window != nullptr && window->IsShown()) window->ShowSpeed(clamped);
  ShellServices& shell = ShellService();
  if (shell.ShownSpeed() != -1) {
    shell.SetShownSpeed(clamped);
    shell.UpdateCaption();
  }
}

uint32_t TSimMainF::GetRunTime() {
  const uint32_t since = TickCount() - lastTickTime;
  return stepCounter +
         static_cast<uint32_t>((uint64_t{since} * static_cast<uint64_t>(speed) + accumulator) / kStepUnits);
}

// --- Deferred deletion ---

void TSimMainF::DeleteLater(std::unique_ptr<TObj>& part, TObj* sender) {
  if (!part || !ModeFlags().BoardRunning || !runningRoot) return;
  if (!deferredDeletions) deferredDeletions = std::make_unique<std::vector<DeferredDeletion>>();
  // Offered again while it waits: the list already owns it, so the caller must not free it.
  if (IsQueuedForDeletion(*part)) {
    (void)part.release();
    return;
  }
  deferredDeletions->push_back({std::move(part), sender});
}

void TSimMainF::RunDeferredDeletes() {
  // Deletions asked for while these run start a new list.
  const std::unique_ptr<std::vector<DeferredDeletion>> list = std::move(deferredDeletions);
  if (!list) return;
  for (DeferredDeletion& entry : *list) {
    TObj& part = *entry.part;
    if (activePart == &part) SetActivePart(nullptr);
    if (runningRoot && runningRoot->IsSelfOrDescendant(&part)) {
      HidePart(part);
      ShellService().ForgetPart(part, -2, entry.sender);
      part.DisconnectConnectors(entry.sender);
    }
    entry.part.reset();
  }
}

bool TSimMainF::IsQueuedForDeletion(const TObj& part) {
  if (!deferredDeletions) return false;
  return std::any_of(deferredDeletions->begin(), deferredDeletions->end(),
                     [&](const DeferredDeletion& entry) { return entry.part.get() == &part; });
}

// --- Running list ---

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

}  // namespace quillory
