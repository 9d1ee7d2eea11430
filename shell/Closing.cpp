// Closing the board window is a conversation with the run engine: a close asks the run to stop; once it
// has stopped, the engine's stop reaches `EndBoard` (through the shell's `CloseDocument`), which either
// opens the next board in this window or closes it for good. The temporary folder is prepared when the
// window is made and removed when it really goes.
#include <QString>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <optional>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Colors.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "media/Services.h"
#include "net/Services.h"
#include "platform/Tempfolder.h"
#include "platform/Uihost.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

constexpr char kConfirmExitText[] = "本当に、終了しますか？\r";
// The lines a termination writes on the standard error about the board's unsaved work.
constexpr char kKeptInText[] = "終了時の保存: 未保存の変更を保存しました: ";
constexpr char kNotKeptText[] = "終了時の保存: 未保存の変更をどこにも保存できませんでした。";

// This process's own temporary subfolder, held (with its lock) from the first board window to the end.
std::optional<platform::ProcessTempFolder>& OwnTempFolder() {
  static std::optional<platform::ProcessTempFolder> folder;
  return folder;
}

// File dates are the system's, so the age rule compares them with the system's clock, not the
// program's (which tests may drive).
int64_t SystemNow() { return static_cast<int64_t>(std::time(nullptr)); }

// Removes this process's temporary folder; a folder that keeps a file stays in use.
void RemoveTempFolder() {
  std::optional<platform::ProcessTempFolder>& folder = OwnTempFolder();
  if (!folder || !folder->Remove()) return;
  folder.reset();
  platform::PreparedTempFolder().reset();
}

void CleanMailFolder() {
  const std::string data = ShellService().DataFolder();
  if (!data.empty()) platform::RemoveAgedFiles(data + "/" + kMailFolderName, SystemNow());
}

}  // namespace

// The program folder is the start-up's (`ShellServices::ProgramFolder`: the running program's folder).
void TMainForRunF::PrepareTempFolder() {
  for (int32_t i = 0; i < 256; ++i) PaletteTable[i] = PaletteIndexToColor(i);
  if (platform::PreparedTempFolder()) return;
  OwnTempFolder() = platform::ProcessTempFolder::Create(platform::UserTempFolder(), SystemNow());
  // Without a folder the users of `TempFolder` do without one; nothing is reported.
  platform::PreparedTempFolder() = OwnTempFolder() ? OwnTempFolder()->path() : std::string();
}

bool TMainForRunF::FormCloseQuery() {
  if (BoardClosing) return true;
  BoardModeFlags& flags = ModeFlags();
  if (flags.EditingTools && !flags.RunOnly) {
    // The exit command saves or asks as the auto-save mode says, then ends the board.
    PostCommand(nullptr, 0, BoardCommand::bcExit);
    return false;
  }
  if (ConfirmExit && !AskYesCancel(kConfirmExitText)) return false;
  BoardClosing = true;
  RunService().RequestStop();
  flags.BoardRunning = false;
  return true;
}

TMainForRunF::CloseAction TMainForRunF::FormClose() {
  // A part another board window handed over and this one has not placed goes with the board; a part of
  // this board being dragged belongs to its document.
  if (draggedPart == sentPart.get()) draggedPart = nullptr;
  sentPart.reset();
  RunService().RequestStop();
  const CloseAction action = Startup().ExitMode == 2 ? CloseAction::Free : CloseAction::None;
  setWindowTitle(QString());
  // The folder goes only with the window: after a file-list board the next board of this process goes
  // on using it.
  if (action == CloseAction::Free) RemoveTempFolder();
  CleanMailFolder();
  // Without a run to stop no stop will end the board: it ends after this close, never inside it.
  if (action == CloseAction::None && !ModeFlags().runActive)
    QTimer::singleShot(0, this, [this] { EndBoard(); });
  return action;
}

void TMainForRunF::PrepareExit() {
  BoardClosing = true;
  ConfirmExit = false;
}

void TMainForRunF::Exit1Click() {
  PrepareExit();
  hide();
  ProcessMessagesGuarded();
  close();
}

void TMainForRunF::RequestTermination() {
  platform::Ui().RefuseModalWindows();
  if (ReadyToTerminate()) {
    Terminate();
    return;
  }
  // The refused windows return, and the operations below them finish, first.
  if (!terminationTimer_.isActive()) terminationTimer_.start();
}

void TMainForRunF::TerminationTimerTimer() {
  if (!ReadyToTerminate()) return;
  terminationTimer_.stop();
  Terminate();
}

void TMainForRunF::Terminate() {
  // A second request can arrive while the save lets waiting messages run.
  if (terminating_) return;
  terminating_ = true;
  // A board already closing was kept or let go by the user's own answer. The process is ending whatever
  // the save's result: the session that sent the request does not wait.
  if (!BoardClosing) ReportKeptBoard();
  Exit1Click();
}

void TMainForRunF::ReportKeptBoard() {
  // No window is shown any more: the one who ended the program reads where the work went on the
  // standard error.
  std::string savedTo;
  if (!KeepBoardUnasked(&savedTo)) {
    std::fprintf(stderr, "%s\n", kNotKeptText);
    Startup().ExitStatus = 1;
  } else if (!savedTo.empty()) {
    std::fprintf(stderr, "%s%s\n", kKeptInText, savedTo.c_str());
  }
  std::fflush(stderr);
}

bool TMainForRunF::ReadyToTerminate() const {
  return !platform::Ui().ModalWindowOpen() && ProgressGlobals().pumpLock == 0 && !startingUp_ &&
         !StartTimer.isActive();
}

void TMainForRunF::EndBoard() {
  BoardModeFlags& flags = ModeFlags();
  // The presentation link ends with the window (Formcreate.cpp).
  if (!flags.player) {
    // Sharing ends while its document still exists: its last polls read the shown page.
    NetService().StopSession();
    // The page-background camera leaves its server, and the still-picture dialog its camera.
    if (BackgroundCamera) {
      MediaService().CameraPartEvent(8, *BackgroundCamera);
      BackgroundCamera.reset();
    }
    MediaService().FreeCameraImageDialog();
    // Of the tool windows the text editor lets go of its part before the document is freed, and the
    // part search window and the page list are hidden. The animation editor and hint editor are not
    // built.
    DialogsServices& dialogs = DialogsService();
    dialogs.CloseTextEditor();
    if (dialogs.FindObjVisible()) dialogs.ShowFindObj(false);
    DocfilesService().HidePageList();
  }
  // The backup stream ":KRJpgFileBK.dat" is not written back over the document: nothing in the program
  // writes that stream, so a document holding one got it elsewhere, and writing it out would replace
  // the user's saved board with those bytes.
  if (ListBoard && !CurrentDocumentPath().empty()) {
    ListBoard = false;
    // The engine's draw caches go unsaved with the document, and the display list with it.
    FreeRootDocument();
    Drops().PendingDropList.clear();
    captionRefresh = false;
    flags.UpdateBusy = 0;
    flags.UpdateNeeded = false;
    flags.BoardRunning = false;
    flags.EditingTools = true;
    flags.SelfRunningEditable = false;
    flags.RunOnly = false;
    PaintState = 2;
    Speed = 100;
    Volume = 100;
    // The start-up sequence runs again and opens `CommandLineDocument` in this window.
    StartTimer.start();
    return;
  }
  setCursor(Qt::WaitCursor);
  PaintState = 2;
  // The engine's pointer to the document is cleared before the document is freed.
  FreeRootDocument();
  MediaService().CloseMidiStream();
  ProcessMessagesGuarded();
  RunService().StartQueuedPrograms();
  Startup().ExitMode = 2;
  BoardClosing = true;
  close();
}

}  // namespace quillory
