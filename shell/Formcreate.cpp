// The board window's life cycle: what its creation sets up once per process, what its destruction
// releases, and the full-screen command.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/Cmdline.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "platform/Shellopen.h"
#include "player/Services.h"
#include "shell/Hintwindow.h"
#include "shell/Hintwinf.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "whiteboard/Krexe.h"

namespace quillory {

StartupValues& Startup() {
  static StartupValues values;
  return values;
}

namespace {

// Only the first board window of a process starts the start-up; the end of a board re-enables it.
bool firstBoardWindow = true;
// How often a requested termination looks whether the board can close now.
constexpr int kTerminationCheckMs = 10;

}  // namespace

// The window mutex and the link messages come with the sibling link below; the network form is one of the
// program's services, made before any board window.
void TMainForRunF::FormCreate() {
  PaintState = 2;
  Volume = Speed = 100;
  hintAnchorX = -1000;
  EditLinkName.clear();
  EditLinkWindow = 0;
  BackgroundImage = TImg::CreateInRect(0, 0, 1, 1);
  ModeFlags().UpdateNeeded = false;
  Startup().ExitMode = 0;
  ViewTransform().scaleX = ViewTransform().scaleY = 1.0;

  // Relative names in settings ("." folders) are taken from the program's folder.
  ProgramFile = ProgramPath();
  const std::filesystem::path folder = std::filesystem::path(ProgramFile).parent_path();
  Startup().ProgramFolder = folder.empty() ? std::string() : folder.string() + "/";
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::current_path(folder, ignored);
  PrepareTempFolder();
  // --- Sibling-product link: peers find the window by its id from now on ---
  StartSiblingLink();
  // --- Hint windows: the program's hints go through them from now on ---
  HintWindow = std::make_unique<TMyHintWindow>(*this);
  if (!ModeFlags().player) {
    HintWinF = std::make_unique<THintWinF>(*this);
    HintWinF->SetTextSize(TextSize);
  }

  // The program ends when the board window ends it, never because the last shown window closed: the
  // start-up shows message boxes and dialogs while the board window is still hidden.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // The window stays hidden until the start-up has placed it.
  StartTimer.setInterval(10);
  QObject::connect(&StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
  if (firstBoardWindow) {
    firstBoardWindow = false;
    StartTimer.start();
  }
  terminationTimer_.setInterval(kTerminationCheckMs);
  QObject::connect(&terminationTimer_, &QTimer::timeout, this, [this] { TerminationTimerTimer(); });
}

// The drop target, the tracked modal window, the capture server, the network form and the remote
// control server do not exist yet; the document goes after the tool windows let go of its parts.
void TMainForRunF::FormDestroy() {
  StartTimer.stop();
  StopSiblingLink();
  ClosePresentation();
  Drops().PendingDropList.clear();
  Drops().DropBitmap.reset();
  if (RootDocument != nullptr) {
    DialogsService().CloseTextEditor();
    ForgetPart(RootDocument, nullptr, -1);
  }
  FreeRootDocument();
  clipObject.reset();
  // The password given on the command line leaves no copy in freed memory.
  explicit_bzero(CommandLinePassword.data(), CommandLinePassword.size());
  CommandLinePassword.clear();
}

void TMainForRunF::FullScreenMItemClick() {
  // The player switches its window itself, and its control bar with it.
  if (ModeFlags().player) {
    PlayerService().FullScreenMItemClick();
    return;
  }
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  engine->PendingWindowMode = engine->PendingPageMode = -1;
  const bool bordered = !(windowFlags() & Qt::FramelessWindowHint);
  DialogsService().WindowModeBtnClick(bordered ? "FullScreenBtn" : "NormalWindowBtn");
  if (engine->PendingWindowMode >= 0) {
    PostCommand(nullptr, engine->PendingWindowMode, BoardCommand::bcWindowMode);
    engine->PendingWindowMode = -1;
  }
  if (engine->PendingPageMode >= 0) {
    PostCommand(nullptr, engine->PendingPageMode, BoardCommand::bcPageDisplayMode);
    engine->PendingPageMode = -1;
  }
  Redraw().clientWidth = width();
  Redraw().clientHeight = height();
}

void TMainForRunF::OpenDataFolder() {
  const std::string folder = Startup().DataFolder;
  if (!platform::OpenWithDesktop("*", folder).ok()) ShowInfoMessage(folder + "\rの起動に失敗しました。");
}

int32_t TMainForRunF::ScreenDepth() const { return screen() != nullptr ? screen()->depth() : 32; }

void TMainForRunF::TerminateApplication() {
  ApplicationEnded = true;
  QCoreApplication::exit(0);
}

}  // namespace quillory
