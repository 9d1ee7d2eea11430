// The board window's start-up: on the third tick of its start timer it chooses and opens the document,
// decides the process's mode flags, applies the command line, the settings and the document's options,
// asks for the password, places and shows the window and starts the run.
#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "board/Kinddata.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Procutil.h"
#include "core/Progress.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "net/Services.h"
#include "platform/Sysfile.h"
#include "platform/Tempfolder.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "player/Services.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/Shortcut.h"
#include "shell/Startvalues.h"
#include "shell/Switches.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The program files by their own names; any other name is a self-running board.
constexpr char kFullProgramName[] = "quillorypro";
constexpr char kPlayerProgramName[] = "krplayer";
constexpr char kDataFolderName[] = "Quillory";
constexpr char kSettingsFolderName[] = "設定";
constexpr char kPlayerWelcome[] =
    "KRﾌﾟﾚｰﾔｰは、記録ﾌｧｲﾙ(*.krr)やJPEG部品ﾌｧｲﾙ(*.jpeg)"
    "を再生します。\rこれらのﾌｧｲﾙをﾌｧｲﾙ上にﾄﾞﾗｯｸﾞすることでも"
    "再生出来ます。";
constexpr char kPlayerOpenTitle[] = "開く - ﾌﾟﾚｰﾔｰで再生するﾌｧｲﾙを選択して下さい。";
constexpr char kPlayerOpenFilter[] =
    "記録,JPEG部品ﾌｧｲﾙ (*.krr,*jpeg)|*.krr;*jpeg|記録ﾌｧｲﾙ (*.krr)|*.krr|JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg|";
constexpr char kPlayerCannotOpen[] = "記録ﾌｧｲﾙ、JPEG部品ﾌｧｲﾙとして開けません。\r\r";
constexpr char kOversizedPartText[] =
    "\r読み込みｴﾗｰが発生しました。\r\r"
    "サイズが10000ﾋﾟｸｾﾙを超える部品があるため、その部品の画像は表示しません。";
constexpr int32_t kMaxPictureSide = 8192;
constexpr int32_t kMaxPicturePages = 1000;
constexpr char kColourDepthQuestion[] =
    "現在の画面の色数はフルカラー(32 ﾋﾞｯﾄ)以上になっていません。\r画面の色がフルカラーでない場合は、透明"
    "モードで正しい色が表示されません。\r画面の色数を [True Color (32 ﾋﾞｯﾄ)] に設定して下さい。";

// Document option bits of the container header's first option word.
constexpr uint32_t kOptFastDrawing = 1u << 16;
constexpr uint32_t kOptShowRunErrors = 1u << 18;
constexpr uint32_t kOptStayOnTop = 1u << 19;
constexpr uint32_t kOptLayered = 1u << 21;
constexpr uint32_t kOptPassword = 1u << 24;
constexpr uint32_t kOptRunOnly = 1u << 27;
constexpr uint32_t kOptRefuseDrops = 1u << 28;
constexpr uint32_t kOptConfirmExit = 1u << 29;
constexpr uint32_t kOptPageKeys = 1u << 30;
constexpr uint32_t kOptPageKeysOff = 1u << 31;

// Counts the start timer's ticks; only the missing whiteboard engine resets it, so a next board of the
// same process starts on the first tick.
uint8_t startTicks = 0;

// What the start-up carries from one step to the next.
struct StartRun {
  std::string file;       // the file to open, or a token
  std::string extension;  // its extension, lower case
  std::unique_ptr<TObj> document;
  int32_t boardWidth = 800, boardHeight = 600;
  int32_t startPage = -2;
  // An animated GIF that became the board: its import ran before the board ran, so it could not start
  // the frames, and a click never reaches the board itself.
  bool playOnceRunning = false;
  // The file is a board that did not open as one (whatever it opened as then): it is never saved over.
  bool damagedBoard = false;
};

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }
std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }
std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

bool IsOneOf(const std::string& text, std::initializer_list<const char*> items) {
  return std::any_of(items.begin(), items.end(), [&](const char* item) { return text == item; });
}

// The program runs under its own name: the full program's, or the player's in the player.
bool RunsUnderOwnName(const std::string& programFile) {
  const std::string name = AsciiLower(FileNameOf(programFile));
  return name == (ModeFlags().player ? kPlayerProgramName : kFullProgramName);
}

uint32_t DocumentFlags(const TObj& document) {
  return document.container ? document.container->header.documentFlags : 0;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// --- Process modes and the file to open ---

// A process started with "/*" serves another one (file reading, camera capture): it stays minimised,
// never shows a board and never cleans the temporary folder.
bool EnterProcessMode(TMainForRunF& window) {
  const std::string_view line = ArgumentsAfterProgram(ProcessCommandLine());
  const size_t slash = line.find('/');
  if (slash == std::string::npos || slash + 1 >= line.size() || line[slash + 1] != '*') return false;
  window.showMinimized();
  // The file-reading helper only takes its caption; the camera capture server ("/*2") serves from the
  // board window until its last client is gone.
  if (slash + 2 < line.size() && line[slash + 2] == '1') {
    window.setWindowTitle(QString::fromUtf8("ﾌｧｲﾙ読込み"));
    QCoreApplication::setApplicationName(QString::fromUtf8("ﾌｧｲﾙ読込み"));
  }
  window.BoardClosing = true;
  Startup().ExitMode = 2;
  platform::PreparedTempFolder() = std::string();
  if (slash + 2 < line.size() && line[slash + 2] == '2') {
    const std::string_view rest = line.substr(slash + 3);
    MediaService().StartCaptureServer(std::string(rest.substr(0, rest.find(' '))), platform::IdOf(&window));
  }
  return true;
}

void ReadEditLink(TMainForRunF& window) {
  const std::string_view line = ArgumentsAfterProgram(ProcessCommandLine());
  constexpr std::string_view kMark = "/EditLink*";
  const size_t at = line.find(kMark);
  if (at == std::string_view::npos) return;
  const std::string rest(line.substr(at + kMark.size()));
  const size_t colon = rest.find(':');
  window.EditLinkName = rest.substr(0, colon);
  if (colon != std::string::npos) {
    const char* digits = rest.c_str() + colon + 1;
    window.EditLinkWindow = static_cast<int32_t>(std::strtol(digits, nullptr, 10));
  }
}

// A shortcut (a shell link or a desktop link) stands for its target; a shared-board rendezvous file is
// joined, never read as settings.
void ChooseFileToOpen(StartRun& run) {
  run.file = StartSettingsPath().empty() ? CurrentDocumentPath() : StartSettingsPath();
  if (IsOneOf(platform::LowerExtension(run.file), {".lnk", ".desktop"})) {
    ShortcutRecord shortcut;
    if (ReadShortcut(shortcut, run.file) && !shortcut.target.empty()) {
      run.file = shortcut.target;
      if (platform::LowerExtension(run.file) == ".krs") {
        StartSettingsPath() = run.file;
        CurrentDocumentPath().clear();
      } else {
        CurrentDocumentPath() = run.file;
        StartSettingsPath().clear();
      }
    }
  }
  if (platform::LowerExtension(run.file) == ".krn") {
    CurrentDocumentPath() = run.file;
    StartSettingsPath().clear();
  }
}

// The data folder and, for the full program under its own name, its subfolders, made without asking.
void PrepareDataFolder(TMainForRunF& window, const StartRun& run) {
  std::string folder = window.DocumentsFolder + "/" + kDataFolderName;
  if (!StartSettingsPath().empty()) {
    folder = FolderOf(run.file);
    if (FileNameOf(folder) == kSettingsFolderName) folder = FolderOf(folder);
  }
  Startup().DataFolder = folder;
  if (ModeFlags().player || !RunsUnderOwnName(window.ProgramFile) || !ModeFlags().EditingTools) return;
  for (const char* sub : {"", "メール送信用", kSettingsFolderName, "記録"})
    platform::MakeFolders((std::filesystem::path(folder) / sub).string());
}

// --- Opening the document ---

// The kinds whose look is a picture of the part's size, read only when that size fits.
bool ShowsPictureOfItsSize(uint8_t kind) {
  return IsPictureKind(kind) || kind == kindText || kind == kindExecution || kind == kindMetafile ||
         kind == kindTool || kind == kindShape || kind == kindRecording;
}

// Whether some part of the tree shows a picture of its size and claims more pixels a side than a part can
// have (a damaged record); such a part opens without its picture.
bool HoldsOversizedPart(const TObj& root) {
  std::vector<const TObj*> pending{&root};
  while (!pending.empty()) {
    const TObj* part = pending.back();
    pending.pop_back();
    if (ShowsPictureOfItsSize(part->kind) && !PictureSizeFits(*part)) return true;
    for (const std::unique_ptr<TObj>& child : part->children) pending.push_back(child.get());
  }
  return false;
}

bool OpensAsDocument(const std::string& extension) {
  if (ModeFlags().player) return IsOneOf(extension, {".krr", ".upv", ".jpeg", ".jpg", ".bhn", ".exe"});
  return IsOneOf(extension, {".bhn", ".jpeg", ".jpg", ".exe", ".krr", ".upic"});
}

// While the start-up opens its document no board of the user's is open yet: a signal need not wait for
// the open to end, however long it takes.
EndAtOnceOnSignal NothingToKeepYet() {
  return EndAtOnceOnSignal(platform::PreparedTempFolder().value_or(std::string()));
}

// From the start-up's first step until the window shows the composed board, nothing of the user's waits
// to be kept: a termination signal ends the program at once at whichever stage it comes (reading the
// file, copying the tree for its run, compiling its scripts, composing the first page), however long
// that stage takes. The user's first key or click lets go as well. Lives as a child of the window.
class EndAtOnceUntilShown final : public QObject {
 public:
  explicit EndAtOnceUntilShown(TMainForRunF& window) : QObject(&window), window_(window) {
    hold_.emplace(platform::PreparedTempFolder().value_or(std::string()));
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool input = type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
                       type == QEvent::TabletPress || type == QEvent::TouchBegin;
    if (hold_ && (input || (type == QEvent::Paint && window_.ShowsComposedBoard()))) {
      hold_.reset();
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  const TMainForRunF& window_;
  std::optional<EndAtOnceOnSignal> hold_;
};

void OpenDocumentFile(TMainForRunF& window, StartRun& run) {
  const EndAtOnceOnSignal nothingToKeep = NothingToKeepYet();
  SetProgressTitle("起動中", false);
  run.damagedBoard = false;
  if (OpensAsDocument(run.extension)) {
    run.document = TObj::OpenDocument(run.file);
    // The player plays recordings with their control bar.
    ModeFlags().RecordingPlayback = ModeFlags().player && IsOneOf(run.extension, {".krr", ".upv"});
    if (run.document->kind == kindShell) {
      ModeFlags().RecordingPlayback = false;
      run.document.reset();
      // A board another program holds must not name the new board nor be inserted into it.
      if (FileM().LastOpenStatus() == OpenError::InUse) run.file.clear(), run.extension.clear();
      run.damagedBoard = !run.file.empty() && HoldsBoardSignature(run.file);
    } else if (HoldsOversizedPart(*run.document)) {
      ShowErrorMessage(run.file + kOversizedPartText);
    }
  }
  // A document that refuses drops opens only as its own self-running program.
  if (run.document && (DocumentFlags(*run.document) & kOptRefuseDrops) &&
      !platform::SameFile(run.file, window.ProgramFile))
    run.document.reset();
  QCoreApplication::processEvents();
  SetProgressTitle("", false);
}

void DecideSelfRunning(const TMainForRunF& window, const StartRun& run) {
  if (!run.document || !platform::SameFile(run.file, window.ProgramFile)) return;
  BoardModeFlags& flags = ModeFlags();
  if (DocumentFlags(*run.document) & kOptRunOnly) {
    flags.EditingTools = flags.SelfRunningEditable = false;
    flags.RunOnly = true;
  } else {
    flags.EditingTools = flags.SelfRunningEditable = true;
  }
}

// Pictures open as their own picture part; oversized or overlong ones leave a new board instead.
void OpenPicture(StartRun& run) {
  if (run.document || !IsOneOf(run.extension, {".jpeg", ".jpg", ".bmp", ".dib", ".gif", ".png"})) return;
  const EndAtOnceOnSignal nothingToKeep = NothingToKeepYet();
  LoadFile(run.file, nullptr, 0, 0, 0, true, 0, 0);
  std::unique_ptr<TObj> part(Drops().PreloadedPart);
  Drops().PreloadedPart = nullptr;
  if (!part || !IsPictureKind(part->kind)) return;
  if (part->width > kMaxPictureSide || part->height > kMaxPictureSide) return;
  if (part->PageCount() >= kMaxPicturePages) return;
  run.playOnceRunning = run.extension == ".gif" && part->PageCount() > 1;
  run.document = std::move(part);
}

void ChooseDefaultBoardSize(TMainForRunF& window, StartRun& run) {
  platform::Rect monitor;
  if (GetMonitorRect(window, window.ChooseMonitor(), &monitor, nullptr) > 0 && monitor.Width() > 0 &&
      monitor.Height() > 0) {
    run.boardWidth = monitor.Width();
    run.boardHeight = monitor.Height();
  }
}

// "*****" comes from the new-board panel: "***** <width> <height> <name>".
void ReadNewBoardPanel(TMainForRunF& window, StartRun& run) {
  window.NewBoardFromPanel = true;
  const std::string_view line = ArgumentsAfterProgram(ProcessCommandLine());
  const size_t at = line.find("***** ");
  if (at == std::string_view::npos) return;
  std::string rest(line.substr(at + 6));
  const auto field = [&rest] {
    const size_t blank = rest.find(' ');
    std::string value = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return value;
  };
  const int32_t width = static_cast<int32_t>(std::strtol(field().c_str(), nullptr, 10));
  const int32_t height = static_cast<int32_t>(std::strtol(field().c_str(), nullptr, 10));
  if (TKRExeDM* engine = ExeDM()) engine->Settings.NewBoardName = rest;
  if (width > 0 && height > 0) {
    run.boardWidth = std::min(width, kMaxPictureSide);
    run.boardHeight = std::min(height, kMaxPictureSide);
  }
}

// A plain start opens the last saved board when the settings ask for it and one exists.
void OpenLastSavedBoard(StartRun& run) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr || engine->Settings.StartMode != 0) return;
  const std::string last = ReadLastSaveFileName();
  if (last.empty() || !platform::FileExists(last)) {
    engine->Settings.StartMode = 1;
    return;
  }
  run.document = TObj::OpenDocument(last);
  if (run.document->kind == kindShell) run.document.reset();
  CurrentDocumentPath() = last;
  StartSettingsPath().clear();
}

// A plain start reads the settings file named on the command line, or the standard one.
void ApplyNewBoardTokens(TMainForRunF& window, StartRun& run) {
  if (run.document) return;
  const bool plain = run.file == window.ProgramFile;
  if (!plain && run.file != "****" && run.file != "*****") return;
  if (TKRExeDM* engine = ExeDM(); engine != nullptr && run.file == "****") engine->Settings.StartMode = 2;
  if (run.file == "*****") {
    if (TKRExeDM* engine = ExeDM()) engine->Settings.StartMode = 1;
    ReadNewBoardPanel(window, run);
  }
  if (plain) {
    if (TKRExeDM* engine = ExeDM()) engine->LoadSettingsFile(StartSettingsPath(), true);
    OpenLastSavedBoard(run);
  }
  run.file = "*";
}

// The player under its own name says what it plays, or names what it could not open.
void ReportPlayerStart(const TMainForRunF& window, const StartRun& run) {
  if (run.document || !RunsUnderOwnName(window.ProgramFile)) return;
  if (run.file.empty() || run.file == window.ProgramFile || platform::SameFile(run.file, window.ProgramFile))
    ShowInfoMessage(kPlayerWelcome);
  else
    ShowErrorMessage("File can not be opened.\r" + run.file);
}

// The player under its own name without a document asks for one until a file opens; Cancel leaves it
// without one (a new board then takes files dropped on it).
void AskPlayerFile(TMainForRunF& window, StartRun& run) {
  if (run.document || !RunsUnderOwnName(window.ProgramFile)) return;
  for (;;) {
    platform::FileDialogRequest dialog;
    dialog.title = kPlayerOpenTitle;
    dialog.filter = kPlayerOpenFilter;
    dialog.filterIndex = 1;
    dialog.defaultExt = ".krr";
    std::error_code ignored;
    dialog.initialFolder = std::filesystem::current_path(ignored).string();
    if (!ExecuteCommonDialog(dialog) || dialog.files.empty()) return;
    const std::string chosen = dialog.files.front();
    run.file = chosen;
    run.extension = platform::LowerExtension(chosen);
    OpenDocumentFile(window, run);
    if (run.document) {
      CurrentDocumentPath() = chosen;
      return;
    }
    ShowErrorMessage(kPlayerCannotOpen + chosen);
  }
}

// A presentation file given as the document opens as its slide show under the board.
bool OpensAsPresentation(const StartRun& run) {
  return !ModeFlags().player && ShellService().IsPresentationFile(run.extension);
}

// A new board is named after the file it was started with; a file that is not a board goes into it
// once it runs (the file to open decides, so a sound or a picture named on the command line is kept). A
// presentation file does not: the start-up opens it, and a drop of it would end that viewer for another.
void MakeNewBoard(TMainForRunF& window, StartRun& run) {
  if (run.document) return;
  std::string name = Trimmed(StemOf(run.file));
  if (run.extension == ".krs" || name.empty() || name.starts_with('*'))
    name = ExeDM() != nullptr ? ExeDM()->Settings.NewBoardName : std::string("KR");
  run.document = TObj::CreateRoot(name, kindPicture);
  run.document->SetSize(run.boardWidth, run.boardHeight, nullptr);
  run.document->anim.pageTime = 1000;
  if (run.extension != ".krn") CurrentDocumentPath().clear();
  // The player never gains editing tools with a board of its own.
  if (!ModeFlags().player) ModeFlags().EditingTools = true;
  const bool token = run.file == window.ProgramFile || run.file == "*" || run.file == "**";
  if (!token && !run.file.empty() && run.extension != ".krs" && run.extension != ".krn" &&
      !OpensAsPresentation(run) && platform::FileExists(run.file)) {
    // The file goes in as a drop: board command 11 reads the drop list.
    Drops().PendingDropList = {run.file};
    window.PostCommand(nullptr, 0, BoardCommand::bcOpenDropped);
  }
}

void CheckProgramName(const TMainForRunF& window) {
  if (RunsUnderOwnName(window.ProgramFile)) return;
  BoardModeFlags& flags = ModeFlags();
  if (flags.EditingTools) {
    flags.SelfRunningEditable = true;
  } else {
    flags.SelfRunningEditable = false;
    flags.RunOnly = true;
  }
}

// --- Settings, password, placement ---

// A new board in a sizeable window takes the size of the monitor its settings choose, unless the new-board
// panel gave one, and forgets the saved window rectangle, as an edit-link start does; the board is then
// scaled to the size the settings hold.
void FitBoardToSettingsMonitor(const TMainForRunF& window, BoardSettings& settings, TObj& document) {
  platform::Rect monitor;
  if (!window.NewBoardFromPanel && CurrentDocumentPath().empty() && settings.WindowMode == 0 &&
      settings.Monitor > 0 && settings.Monitor <= GetMonitorRect(window, settings.Monitor - 1, &monitor, nullptr) &&
      monitor.Width() > 0 && monitor.Height() > 0 &&
      (monitor.Width() != settings.BoardWidth || monitor.Height() != settings.BoardHeight)) {
    settings.BoardWidth = std::min(monitor.Width(), kMaxPictureSide);
    settings.BoardHeight = std::min(monitor.Height(), kMaxPictureSide);
    settings.WindowRect = {};
  }
  if (!window.EditLinkName.empty()) settings.WindowRect = {};
  const bool sized = settings.BoardWidth == document.width && settings.BoardHeight == document.height;
  if (sized || settings.BoardWidth <= 0 || settings.BoardHeight <= 0 || document.width <= 0 ||
      document.height <= 0)
    return;
  document.SetScaleX(static_cast<double>(settings.BoardWidth) / document.width);
  document.SetScaleY(static_cast<double>(settings.BoardHeight) / document.height);
  document.BakeTransform(true, nullptr);
}

// The document's settings entry, a settings file named for a document that was no picture, and the
// options of a document that has its own; the settings take the document's size, and a board without a
// file their page background mode and the size of the monitor the settings choose.
void LoadSettingsForDocument(TMainForRunF& window) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  // A settings file named on the command line becomes the current one, so that a board without settings
  // of its own takes them.
  if (!StartSettingsPath().empty()) engine->LoadSettingsFile(StartSettingsPath(), true);
  engine->LoadBoardSettings(window.RootDocument);
  const BoardModeFlags& flags = ModeFlags();
  if (!flags.EditingTools || flags.RunOnly) return;
  TObj& document = *window.RootDocument;
  if (!IsPictureKind(document.kind)) {
    engine->LoadSettingsFile(StartSettingsPath(), true);
    document.ChangeKind(kindPicture, nullptr);
    document.MarkChanged();
  }
  if (window.OptionWordA == 0)
    engine->ApplySettingsToDocument();
  else
    engine->TakeDocumentOptions(window.OptionWordA, window.OptionWordB);
  engine->Settings.BoardWidth = document.width;
  engine->Settings.BoardHeight = document.height;
  window.AcceptFiles = true;
  if (CurrentDocumentPath().empty()) document.SetPageWindowMode(engine->Settings.PageBackgroundMode, nullptr);
  FitBoardToSettingsMonitor(window, engine->Settings, document);
}

// The password given with "/P", then the password step of every opening.
bool PasswordAccepted(TMainForRunF& window) {
  if (!window.PasswordRequired) return true;
  const TObj& document = *window.RootDocument;
  if (PasswordTyped(DocumentPassword(document), window.CommandLinePassword)) return true;
  // The window stays hidden while the password is asked: it is shown once the board has started.
  window.hide();
  return DocumentPasswordAccepted(document,
                                  document.container ? document.container->fileName : std::string());
}

// The sizeable window of a board with editing tools takes the start rectangle, frame included.
void PlaceSizeableWindow(TMainForRunF& window) {
  const TRect rect = window.ComputeStartWindowRect();
  const auto [frameW, frameH] = window.FrameSizes();
  window.resize(std::max(rect.Width() - frameW, 1), std::max(rect.Height() - frameH, 1));
  window.move(rect.left, rect.top);
}

// The window's place for its board, from the frame the window has now.
void FitWindow(TMainForRunF& window) {
  const TObj& document = *window.RootDocument;
  platform::Rect monitor;
  GetMonitorRect(window, window.ChooseMonitor(), &monitor, nullptr);
  const std::pair<int32_t, int32_t> frame = window.FrameSizes();
  const int32_t frameW = frame.first, frameH = frame.second;
  const auto centre = [&] {
    window.move(monitor.left + (monitor.Width() - window.width() - frameW) / 2,
                monitor.top + (monitor.Height() - window.height() - frameH) / 2);
  };
  if (!ModeFlags().EditingTools) {
    if (window.isMaximized()) {
      window.setWindowFlag(Qt::FramelessWindowHint, true);
    } else {
      window.resize(std::clamp(document.width, 1, std::max(monitor.Width() - frameW, 1)),
                    std::clamp(document.height, 1, std::max(monitor.Height() - frameH, 1)));
    }
    if (!window.LayeredBoard) centre();
  } else if (window.ListBoard) {
    window.resize(window.width(), std::max(document.height, 1));
    centre();
  } else {
    PlaceSizeableWindow(window);
  }
}

void PlaceWindow(TMainForRunF& window) {
  window.pressRemembered = false;
  TObj& document = *window.RootDocument;
  const TRect savedRect = ExeDM() != nullptr ? ExeDM()->Settings.WindowRect : TRect{};
  if (document.GetPageWindowMode(document.pageIndex) == 1 && window.WindowMode == 2)
    window.LayeredBoard = true;
  FitWindow(window);
  // A window reads as frameless until the window manager has framed it: it is fitted again then, from the
  // saved rectangle it was first fitted from, unless the window mode took its frame away or the board
  // closed meanwhile.
  platform::Ui().RefitWhenFramed(platform::IdOf(&window), [&window, savedRect] {
    if ((window.windowFlags() & Qt::FramelessWindowHint) || window.RootDocument == nullptr) return;
    if (TKRExeDM* engine = ExeDM()) engine->Settings.WindowRect = savedRect;
    FitWindow(window);
  });
}

// Depth 24 is full colour as well; a lower one asks, before the window is shown, and Yes ends the program.
bool ColourDepthAccepted(TMainForRunF& window) {
  window.DisplayBitsPerPixel = window.ScreenDepth();
  const bool fullColour = window.DisplayBitsPerPixel >= 24;
  if (!fullColour && AskYesNo(kColourDepthQuestion)) {
    window.BoardClosing = true;
    Startup().ExitMode = 2;
    window.TerminateApplication();
    return false;
  }
  window.HitAlphaLow = fullColour ? 1 : 4;
  window.HitAlphaHigh = fullColour ? 2 : 5;
  window.HitPixelLow = static_cast<uint32_t>(window.HitAlphaLow) << 24;
  window.HitPixelHigh = static_cast<uint32_t>(window.HitAlphaHigh) << 24;
  return true;
}

// A board with editing tools takes the display mode of its page's background mode, then the window mode
// of the settings: the sizeable window, the stay-on-top window or full screen.
void SetStartDisplayMode(TMainForRunF& window, const StartRun& run) {
  TObj& document = *window.RootDocument;
  ShellServices& shell = ShellService();
  if (run.file == "**") document.SetPageWindowMode(1, nullptr);
  const int32_t pageMode = document.GetPageWindowMode(document.pageIndex);
  const bool bordered = !(window.windowFlags() & Qt::FramelessWindowHint);
  if (run.file == "*" || run.file == "**")
    shell.SetPageDisplayMode(pageMode, false);
  else if (!shell.RemoveBackgroundCapture(-1, false) && !(pageMode == 1 && bordered))
    shell.SetPageDisplayMode(pageMode, false);
  const TKRExeDM* engine = ExeDM();
  window.SetWindowMode(engine != nullptr ? engine->Settings.WindowMode : 0);
}

// Every board is bound to the whiteboard engine, with or without editing tools: the engine composes the
// page with its ink and shows it, so an unbound board would never be drawn.
void StartDisplay(TMainForRunF& window, const StartRun& run) {
  if (ModeFlags().EditingTools)
    SetStartDisplayMode(window, run);
  else if (window.LayeredBoard)
    window.SetLayeredMode(true);
  if (TKRExeDM* engine = ExeDM()) engine->StartBoard(window.RootDocument);
}

// The frames start as the import starts them on a running board; a start page named on the command line
// then decides as for any board.
void StartPlayback(TObj& document, const StartRun& start) {
  RunServices& run = RunService();
  if (start.playOnceRunning) run.StartPlay(document, -1, 0, nullptr);
  const int32_t startPage = start.startPage;
  if (startPage == -2) return;
  if (startPage == -1) {
    run.StopPlay(document, nullptr);
    return;
  }
  run.GotoPage(document, startPage);
  run.StartPlay(document, -1, 0, nullptr);
}

// A presentation file as the document: its slide show opens under the board, which shows over it.
void OpenStartPresentation(TMainForRunF& window, const std::string& file) {
  SetProgressTitle("ファイルを開いています", false);
  UpdateProgress("", -25);
  window.OpenPresentation(file);
  ShellService().SetPageDisplayMode(2, true);
  SetProgressTitle("", false);
  window.PresentationShown = true;
}

}  // namespace

void TMainForRunF::StartTimerTimer() {
  if (ExeDM() == nullptr) {
    startTicks = 0;
    return;
  }
  if (!StartTimer.isActive()) return;
  if (++startTicks <= 2) return;
  StartTimer.stop();
  startingUp_ = true;
  RunStartup();
  startingUp_ = false;
}

void TMainForRunF::RunStartup() {
  StartRun run;
  bool newBoard = false;
  bool listStart = false;
  WindowMode = -1;
  hintAnchorX = -1000;
  const bool player = ModeFlags().player;
  if (!player) {
    if (EnterProcessMode(*this)) return;
    ReadEditLink(*this);
  }
  new EndAtOnceUntilShown(*this);
  // No window of the program is active yet: a long open shows its progress all the same.
  const ProgressShownWhileInactive progressShown;
  DocumentsFolder = quillory::DocumentsFolder();
  ChooseFileToOpen(run);
  if (!player) PrepareDataFolder(*this, run);
  if (run.file.empty()) run.file = CurrentDocumentPath() = ProgramFile;
  run.extension = platform::LowerExtension(run.file);

  OpenDocumentFile(*this, run);
  DecideSelfRunning(*this, run);
  ChooseDefaultBoardSize(*this, run);
  if (player) {
    ReportPlayerStart(*this, run);
    AskPlayerFile(*this, run);
    if (!run.document) run.file = "New";
  } else {
    OpenPicture(run);
    newBoard = run.file == "*****";
    const bool plainOrList = run.file == ProgramFile || run.file == "****";
    ApplyNewBoardTokens(*this, run);
    const TKRExeDM* engine = ExeDM();
    listStart = plainOrList && !run.document && engine != nullptr && engine->Settings.StartMode == 2;
  }
  MakeNewBoard(*this, run);
  CheckProgramName(*this);
  SetRootDocument(std::move(run.document));
  // A document that cannot be saved where it came from asks for a name when saved; so does a board
  // read as less than it is (a picture of it), whose file still holds what can be recovered.
  if (const TPFile* container = RootDocument->container.get();
      run.damagedBoard ||
      (container != nullptr && (container->readOnly || container->baseReadOnly || container->isProgramFile)))
    CurrentDocumentPath().clear();

  ApplyDocumentOptions();
  MergeDrawImagesIntoDrawData(*RootDocument, *RootDocument);
  ApplyCommandLineSwitches(RootDocument, run.startPage);
  if (RefuseDroppedFiles) AcceptFiles = false;
  LoadSettingsForDocument(*this);
  if (const TKRExeDM* engine = ExeDM()) {
    const BoardSettings& settings = engine->Settings;
    TabletSettings() = {settings.UsesStylus(), settings.PrefersWinTab(), settings.SelectsPenByPressure(),
                        settings.TwoFingerPinch()};
  }
  if (StylusDM) {
    StylusDM->SetRealTimeStylus(true);
    StylusDM->SetWinTab(TabletSettings().preferWinTab);
  }
  ShownDocument = RootDocument;
  // Start mode 2 (the "****" token or the settings file's start mode) shows the data folder's file list
  // where the new board would be.
  if (listStart) DocfilesService().ShowFileList();
  UpdateCaption();

  if (PasswordRequired && !PasswordAccepted(*this)) {
    FreeRootDocument();
    BoardClosing = true;
    TerminateApplication();
    return;
  }
  PasswordRequired = false;
  if (player && StayOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  PlaceWindow(*this);
  FormResize();
  UpdateViewTransform();
  if (!ColourDepthAccepted(*this)) return;

  StartDisplay(*this, run);
  // The window is shown once, in the mode it starts in. Made anew for its mode while a window manager was
  // still mapping it, it could be left unmapped by the manager's late answer to the first showing.
  show();
  QCoreApplication::processEvents();
  if (player) {
    PlayerService().PrepareRecording(*RootDocument);
    PlayerService().PreparePlayerDocument(*RootDocument);
  }
  setAcceptDrops(AcceptFiles);
  PaintState = 0;
  // What the window painted while it was placed was empty.
  update();
  if (ListBoard) DocfilesService().UpdateListThumbnails();
  if (OpensAsPresentation(run)) OpenStartPresentation(*this, run.file);
  FormResize();
  StartDocumentRun(*RootDocument);
  // The page list reopens when it was showing as the board settings were last stored.
  if (const TKRExeDM* engine = ExeDM(); !player && engine && (engine->Settings.PageListZoom & 0x100) != 0)
    PostCommand(nullptr, 0, BoardCommand::bcPageList);
  StartPlayback(*RootDocument, run);
  // The board stays in front of the slide show it started.
  if (PresentationState > 0) BringAppToFront();
  // What the start of the run changed (parts shown on their first page, a playback started) is no edit
  // of the user's: opening leaves nothing to undo. Commands it queued are cleared after their pass.
  JournalService().ClearUndoJournal();
  startCommands_ = commandQueue_.Size();
  BoardClosing = false;
  if (!player) NetService().Start(RootDocument, CurrentDocumentPath(), newBoard);
}

void TMainForRunF::ApplyDocumentOptions() {
  if (RootDocument == nullptr) return;
  const ContainerHeader* header = RootDocument->container ? &RootDocument->container->header : nullptr;
  OptionWordA = header ? header->documentFlags : 0;
  OptionWordB = header ? header->documentSettings : 0;
  const uint32_t a = OptionWordA;
  FrameStyle = static_cast<int32_t>(a & 0x0F);
  FastDrawingOption = (a & kOptFastDrawing) != 0;
  ShowRunErrors = (a & kOptShowRunErrors) != 0;
  StayOnTop = (a & kOptStayOnTop) != 0;
  LayeredBoard = (a & kOptLayered) != 0;
  PasswordRequired = (a & kOptPassword) != 0;
  RefuseDroppedFiles = (a & kOptRefuseDrops) != 0;
  ConfirmExit = (a & kOptConfirmExit) != 0;
  PageKeysA = (a & kOptPageKeys) != 0;
  PageKeysB = (a & kOptPageKeysOff) == 0;
  HintLevel = static_cast<int8_t>((OptionWordB >> 20) & 0x0F);
  AcceptFiles = true;
  SetTextSize(header ? header->textSize : 0);
}

}  // namespace quillory
