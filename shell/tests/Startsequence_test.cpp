// The board window's start-up as the programs run it: a window made, its start timer ticked, and what
// it opened, decided and showed. The user's folders and settings are a temporary home.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Procutil.h"
#include "core/tests/Containertest.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "net/Services.h"
#include "platform/Codepage.h"
#include "platform/Sysfile.h"
#include "platform/Tempfolder.h"
#include "platform/qt/Qtuihost.h"
#include "render/Render.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/Pixelrequests.h"
#include "tests/Scopedpath.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::startsequence_test {
namespace {

constexpr char kInkedBoard[] = QUILLORY_FIXTURES "/whiteboard/inked_board.bhn";
constexpr char kSelfRunning[] = QUILLORY_FIXTURES "/documents/selfrun.exe";
constexpr char kPartsJpeg[] = QUILLORY_FIXTURES "/documents/parts571.jpg";
constexpr char kPartsUnderBhn[] = QUILLORY_FIXTURES "/documents/jpegparts.bhn";
constexpr char kDamagedJpeg[] = QUILLORY_FIXTURES "/documents/damaged571.jpeg";
constexpr char kHugeContent[] = QUILLORY_FIXTURES "/documents/hugecontent.bhn";
constexpr char kHugeKinds[] = QUILLORY_FIXTURES "/documents/hugekinds.bhn";
constexpr char kHugeRecording[] = QUILLORY_FIXTURES "/documents/hugerecording.bhn";
// What the start-up says of a board holding a part of an impossible size.
constexpr char kOversizedPart[] =
    "\r読み込みｴﾗｰが発生しました。\r\r"
    "サイズが10000ﾋﾟｸｾﾙを超える部品があるため、その部品の画像は表示しません。";
// The fixture board's page (make_inked_board.py).
constexpr int32_t kBoardWidth = 720, kBoardHeight = 540;
// Where a container header keeps its signature, its document flags and its password.
constexpr size_t kSignatureAt = 2254, kFlagsAt = 2316, kPasswordAt = 2456;
constexpr uint32_t kRunOnlyMark = 1u << 27, kPasswordMark = 1u << 24;

// A copy of `source` at `target` with its container header's document flags ORed with `flags` and,
// when given, its stored password replaced.
void CopyWithHeader(const std::string& source, const std::string& target, uint32_t flags,
                    const std::string& password = {}) {
  std::vector<uint8_t> bytes = testing::ReadAll(source);
  const std::string signature = "Lumetrixa 021000";
  const auto found = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
  ASSERT_NE(found, bytes.end());
  const size_t header = static_cast<size_t>(found - bytes.begin()) - kSignatureAt;
  uint32_t word = 0;
  std::memcpy(&word, &bytes[header + kFlagsAt], 4);
  word |= flags;
  std::memcpy(&bytes[header + kFlagsAt], &word, 4);
  if (!password.empty()) {
    std::fill_n(&bytes[header + kPasswordAt], 32, 0);
    std::memcpy(&bytes[header + kPasswordAt], password.data(), password.size());
  }
  testing::WriteAll(target, bytes);
}

// The password dialog: answers as told and remembers what it was asked.
class PasswordDialogs final : public NullDialogsServices {
 public:
  bool AskDocumentPassword(const std::string& caption, const std::string& expected,
                           const std::string& passwordFile) override {
    asked.push_back(caption);
    askedFile = passwordFile;
    return accept && expected == "secret";
  }
  bool accept = false;
  std::vector<std::string> asked;
  std::string askedFile;
};

// The texts of the message boxes shown, in order.
std::vector<std::string> BoxTexts(const testing::RecordingUiHost& ui) {
  std::vector<std::string> texts;
  for (const auto& box : ui.boxes) texts.push_back(box.text);
  return texts;
}

class StartupTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home_.path()));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(home_ / "config"));
    savedFlags_ = ModeFlags();
    ModeFlags().EditingTools = true;
    ModeFlags().SelfRunningEditable = ModeFlags().RunOnly = false;
    Startup() = {};
    savedTempFolder_ = platform::PreparedTempFolder();
    previousDialogs_ = DialogsSlot::Install(&dialogs_);
  }

  void TearDown() override {
    DialogsSlot::Install(previousDialogs_);
    CurrentDocumentPath().clear();
    StartSettingsPath().clear();
    ModeFlags() = savedFlags_;
    // A serving process gives its temporary folder up; the next test's window takes the suite's again.
    // The end of the program removes the folder: the next window makes a new one.
    if (platform::PreparedTempFolder() && platform::PreparedTempFolder()->empty())
      platform::PreparedTempFolder() = savedTempFolder_;
    qputenv("HOME", savedHome_);
    QStandardPaths::setTestModeEnabled(false);
  }

  // A board window started as the program file `program` (the full program under its own name unless
  // given) with the document and settings file the command line named, through its start timer.
  std::unique_ptr<TMainForRunF> Start(const std::string& document, const std::string& settings = {},
                                      const std::string& program = {}) {
    auto window = std::make_unique<TMainForRunF>();
    window->ProgramFile = program.empty() ? home_ / "QuilloryPro" : program;
    CurrentDocumentPath() = document.empty() ? window->ProgramFile : document;
    StartSettingsPath() = settings;
    window->StartTimer.start();
    for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
    return window;
  }

  // A copy of the fixture board `fixture` under `name` in the temporary home.
  std::string BoardCopy(const std::string& name, const char* fixture = kInkedBoard) {
    const std::string path = home_ / name;
    testing::WriteAll(path, testing::ReadAll(fixture));
    return path;
  }

  testing::TempDir home_;
  PasswordDialogs dialogs_;

 private:
  QByteArray savedHome_;
  BoardModeFlags savedFlags_;
  std::optional<std::string> savedTempFolder_;
  DialogsServices* previousDialogs_ = nullptr;
};

// The board a successful start shows: placed, painted, bound and running.
void ExpectShownAndRunning(const TMainForRunF& window) {
  ASSERT_NE(window.RootDocument, nullptr);
  EXPECT_EQ(window.ShownDocument, window.RootDocument);
  EXPECT_EQ(ShellService().DocumentRoot(), window.RootDocument);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.PaintState, 0);
  EXPECT_FALSE(window.BoardClosing);
  EXPECT_TRUE(ModeFlags().BoardRunning);
  EXPECT_FALSE(window.ApplicationEnded);
}

// The window's picture, colour channels only.
uint32_t Colour(const QImage& picture, int32_t x, int32_t y) { return picture.pixel(x, y) & 0xFFFFFF; }

// The window's own picture once the pending update passes have run.
QImage ShownPicture(TMainForRunF& window) {
  for (int turn = 0; turn < 10 && ModeFlags().UpdateNeeded; ++turn) ShellService().RunBoardUpdateNow();
  return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// --- Timer ticks ---

// --- Timer ticks ---

// Closes the modal window as soon as one is shown.
void CloseModalWhenShown() {
  QTimer::singleShot(0, [] {
    if (QWidget* modal = QApplication::activeModalWidget())
      modal->close();
    else
      CloseModalWhenShown();
  });
}

// Counts the requests to end the program that reach the application.
class QuitRequests final : public QObject {
 public:
  QuitRequests() { qApp->installEventFilter(this); }
  ~QuitRequests() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::Quit) ++count;
    return false;
  }
  int count = 0;
};

// The program ends when its board window says so: a dialog that the start-up shows and closes while the
// board window is still hidden (the player's open dialog, the password) leaves it running.
TEST_F(StartupTest, ADialogClosedWhileTheBoardIsHiddenLeavesTheProgramRunning) {
  TMainForRunF window;
  ASSERT_FALSE(window.isVisible());
  QuitRequests quits;
  // Inside the program's event loop, as the start-up runs.
  QTimer::singleShot(0, [] {
    QDialog dialog;
    dialog.show();
    dialog.accept();
    QCoreApplication::processEvents();
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
  EXPECT_EQ(quits.count, 0);
}

TEST_F(StartupTest, RunsOnTheThirdTickOnceTheEngineExists) {
  auto window = std::make_unique<TMainForRunF>();
  window->ProgramFile = home_ / "QuilloryPro";
  CurrentDocumentPath() = window->ProgramFile;
  // A window made after the process's first one leaves its timer off: its ticks do nothing.
  EXPECT_FALSE(window->StartTimer.isActive());
  for (int tick = 0; tick < 5; ++tick) window->StartTimerTimer();
  EXPECT_EQ(window->RootDocument, nullptr);

  window->StartTimer.start();
  TKRExeDM* engine = ExeDM();
  InstallExeDM(nullptr);
  for (int tick = 0; tick < 5; ++tick) window->StartTimerTimer();
  InstallExeDM(engine);
  EXPECT_EQ(window->RootDocument, nullptr);
  // Without the engine the count starts again: two more ticks wait, the third starts.
  window->StartTimerTimer();
  window->StartTimerTimer();
  EXPECT_EQ(window->RootDocument, nullptr);
  window->StartTimerTimer();
  EXPECT_NE(window->RootDocument, nullptr);
  EXPECT_FALSE(window->StartTimer.isActive());
}

// --- Choosing the document ---

TEST_F(StartupTest, NoArgumentAndNoLastBoardMakesANewBoardOfTheMonitorSize) {
  const auto window = Start({});
  ExpectShownAndRunning(*window);
  const QRect screen = window->screen()->geometry();
  EXPECT_EQ(window->RootDocument->width, screen.width());
  EXPECT_EQ(window->RootDocument->height, screen.height());
  EXPECT_EQ(window->RootDocument->name, "KR");
  EXPECT_TRUE(ModeFlags().EditingTools);
  EXPECT_FALSE(ModeFlags().SelfRunningEditable);
  EXPECT_FALSE(ModeFlags().RunOnly);
  EXPECT_TRUE(CurrentDocumentPath().empty());
  // The full program under its own name makes its data folders.
  const std::string data = home_.path() + "/Documents/Quillory";
  EXPECT_EQ(Startup().DataFolder, data);
  EXPECT_EQ(ShellService().DataFolder(), data);
  for (const char* sub : {"", "/メール送信用", "/設定", "/記録"}) {
    struct stat st {};
    ASSERT_EQ(::stat((data + sub).c_str(), &st), 0) << sub;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << sub;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << sub;
  }
}

TEST_F(StartupTest, NoArgumentOpensTheLastSavedBoard) {
  const std::string last = BoardCopy("last.bhn");
  QSettings("Velmora", "Quillory").setValue("LastSaveFileName", QString::fromStdString(last));
  const auto window = Start({});
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->width, kBoardWidth);
  EXPECT_EQ(window->RootDocument->container->fileName, last);
  EXPECT_EQ(CurrentDocumentPath(), last);
}

TEST_F(StartupTest, ALastSavedBoardThatIsGoneLeavesANewBoard) {
  QSettings("Velmora", "Quillory").setValue("LastSaveFileName", QString::fromStdString(home_ / "gone.bhn"));
  const auto window = Start({});
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, "KR");
}

TEST_F(StartupTest, ABoardNamedOnTheCommandLineIsShownWithItsInk) {
  const std::string board = BoardCopy("lesson.bhn");
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->width, kBoardWidth);
  EXPECT_EQ(window->RootDocument->height, kBoardHeight);
  EXPECT_EQ(CurrentDocumentPath(), board);
  EXPECT_EQ(ExeDM()->Container, window->RootDocument);
  EXPECT_TRUE(Drops().PendingDropList.empty());
}

// --- The project's sample boards ---

// The boards the project ships as samples: the documents the container and board tests open, and the
// inked board. The two containers of old stream names hold streams only, no board, and the damaged
// board opens only as its picture.
std::vector<std::filesystem::path> SampleBoards() {
  std::vector<std::filesystem::path> samples = {kInkedBoard};
  for (const auto& entry : std::filesystem::directory_iterator(QUILLORY_FIXTURES "/documents")) {
    const std::string name = entry.path().filename().string();
    // Damaged boards and boards with parts past the size bound open with a message of their own.
    if (entry.path().extension() != ".py" && !name.starts_with("oldnames") && !name.starts_with("damaged") &&
        !name.starts_with("huge"))
      samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());
  return samples;
}

class SampleBoardTest : public StartupTest, public ::testing::WithParamInterface<std::filesystem::path> {};

// A user who names a sample on the command line sees its board, not a new board with the file waiting to
// go into it. The board the container reader finds in another copy tells which board that is.
TEST_P(SampleBoardTest, OpensAsTheBoardWhenNamedOnTheCommandLine) {
  testing::RecordingUiHost ui;
  const std::string name = GetParam().filename().string();
  const std::vector<uint8_t> bytes = testing::ReadAll(GetParam());
  std::filesystem::create_directory(home_ / "reference");
  testing::WriteAll(home_ / ("reference/" + name), bytes);
  const std::unique_ptr<TObj> reference = TObj::OpenDocument(home_ / ("reference/" + name));
  ASSERT_NE(reference->kind, kindShell);
  const std::string path = home_ / name;
  testing::WriteAll(path, bytes);

  const auto window = Start(path);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, reference->name);
  EXPECT_EQ(window->RootDocument->PageCount(), reference->PageCount());
  EXPECT_TRUE(Drops().PendingDropList.empty());
  for (const auto& box : ui.boxes) EXPECT_NE(box.type, platform::MsgType::Error) << box.text;
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleBoardTest, ::testing::ValuesIn(SampleBoards()),
                         [](const auto& info) { return info.param.stem().string(); });

TEST_F(StartupTest, ASettingsFileInsideASettingsFolderMakesItsParentTheDataFolder) {
  std::filesystem::create_directories(home_ / "lessons/設定");
  const std::string settings = home_ / "lessons/設定/class.krs";
  testing::WriteAll(settings, {});
  const auto window = Start({}, settings);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(Startup().DataFolder, home_ / "lessons");
  // A new board is not named after the settings file.
  EXPECT_EQ(window->RootDocument->name, "KR");
  EXPECT_TRUE(Drops().PendingDropList.empty());
}

TEST_F(StartupTest, ASettingsFileNamedAloneGivesTheNewBoardItsSettings) {
  std::filesystem::create_directories(home_ / "lessons");
  const std::string settings = home_ / "lessons/class.krs";
  testing::WriteAll(settings,
                    testing::ReadAll(std::string(QUILLORY_FIXTURES) + "/settings/current_20110831.krs"));
  const auto window = Start({}, settings);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(ExeDM()->SettingsFilePath, settings);
  EXPECT_EQ(ExeDM()->Settings.ToolbarPosition, 3);
  EXPECT_EQ(ExeDM()->Settings.NewBoardName, "Lesson");
}

TEST_F(StartupTest, ASettingsFileElsewhereMakesItsOwnFolderTheDataFolder) {
  std::filesystem::create_directories(home_ / "lessons");
  const std::string settings = home_ / "lessons/class.krs";
  testing::WriteAll(settings, {});
  const auto window = Start({}, settings);
  EXPECT_EQ(Startup().DataFolder, home_ / "lessons");
}

// The standard settings with their window mode and page background mode, the record's first word after
// the file's tag.
std::vector<uint8_t> SettingsWithModes(int32_t windowMode, int32_t pageMode) {
  std::vector<uint8_t> bytes = testing::ReadAll(std::string(QUILLORY_FIXTURES) + "/settings/standard.krs");
  constexpr size_t kModeWord = 4 + 16;
  bytes.at(kModeWord) = static_cast<uint8_t>(windowMode);
  bytes.at(kModeWord + 1) = static_cast<uint8_t>(pageMode);
  return bytes;
}

struct StartModeCase {
  const char* name;
  int32_t windowMode, pageMode;  // as the settings store them
  bool frameless, onTop, layered;
};

class StartModeTest : public StartupTest, public ::testing::WithParamInterface<StartModeCase> {};

// The showings and hidings the program asks of its top-level windows, in their order.
class WindowShowings final : public QObject {
 public:
  WindowShowings() { qApp->installEventFilter(this); }
  ~WindowShowings() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
      steps[watched].push_back(type == QEvent::Show ? "show" : "hide");
    return false;
  }
  std::map<const QObject*, std::vector<std::string>> steps;
};

// A new board opens in the window mode and the page background mode of its settings. Its window is shown
// once, in that mode: hidden and shown again while a window manager was still mapping it, it could be left
// unmapped.
TEST_P(StartModeTest, ANewBoardTakesTheSettingsWindowAndPageModes) {
  const StartModeCase& c = GetParam();
  const std::string settings = home_ / "modes.krs";
  testing::WriteAll(settings, SettingsWithModes(c.windowMode, c.pageMode));
  const WindowShowings showings;
  const auto window = Start({}, settings);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(showings.steps.at(window.get()), std::vector<std::string>{"show"});
  EXPECT_EQ(window->WindowMode, c.windowMode);
  EXPECT_EQ(window->RootDocument->GetPageWindowMode(window->RootDocument->pageIndex), c.pageMode);
  EXPECT_EQ(bool(window->windowFlags() & Qt::FramelessWindowHint), c.frameless);
  EXPECT_EQ(bool(window->windowFlags() & Qt::WindowStaysOnTopHint), c.onTop);
  EXPECT_EQ(window->LayeredBoard, c.layered);
  if (c.frameless) {
    platform::Rect monitor;
    GetMonitorRect(*window, window->MonitorIndex, &monitor, nullptr);
    EXPECT_EQ(window->geometry(), QRect(monitor.left, monitor.top, monitor.Width(), monitor.Height()));
  }
  window->FreeRootDocument();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StartModeTest,
    ::testing::Values(StartModeCase{"Standard", 0, 0, false, false, false},
                      StartModeCase{"StayOnTop", 4, 0, false, true, false},
                      StartModeCase{"FullScreen", 2, 0, true, false, false},
                      StartModeCase{"SeeThroughFullScreen", 2, 1, true, true, true},
                      StartModeCase{"FileBackground", 0, 2, false, false, false},
                      StartModeCase{"CameraBackground", 0, 3, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a window manager a window made anew is framed afresh: a fit waiting for the frame of the window's
// showing ends when the window hides, as the desktop's host has it.
class HidingEndsTheWaitForTheFrame final : public QObject {
 public:
  explicit HidingEndsTheWaitForTheFrame(testing::RecordingUiHost& ui) : ui_(ui) {
    qApp->installEventFilter(this);
  }
  ~HidingEndsTheWaitForTheFrame() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
      ui_.refits.erase(platform::IdOf(static_cast<QWidget*>(watched)));
    return false;
  }

 private:
  testing::RecordingUiHost& ui_;
};

// The board is placed before the window manager has framed its window, without the frame; once framed it
// is fitted again with it. The window in front is fitted as the standard one is, though its band changes
// meanwhile: a screen-sized board would otherwise keep the frameless size and stick out of the screen.
TEST_F(StartupTest, ABoardInFrontIsFittedWithItsFrameOnceFramedAsTheStandardOneIs) {
  for (const int32_t mode : {0, 4}) {
    testing::RecordingUiHost ui;
    const HidingEndsTheWaitForTheFrame hiding(ui);
    ui.monitors = {{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}};
    const std::string settings = home_ / "front.krs";
    testing::WriteAll(settings, SettingsWithModes(mode, 0));
    const auto window = Start({}, settings);
    ExpectShownAndRunning(*window);
    ASSERT_EQ(window->WindowMode, mode);
    // The offscreen platform frames a shown window at once; the window manager's word comes now.
    ui.Frame(platform::IdOf(window.get()), 2, 2, 2, 2);
    const auto [dx, dy] = window->FrameSizes();
    ASSERT_GT(dx, 0);
    StartWindowInput in;
    in.workArea = {0, 0, 1280, 1024};
    in.frameWidth = dx;
    in.frameHeight = dy;
    in.boardWidth = window->RootDocument->width;
    in.boardHeight = window->RootDocument->height;
    in.widen = true;
    const TRect expected = StartWindowRect(in);
    ASSERT_LE(expected.Width(), 1280);
    const auto sides = [](const TRect& r) {
      return std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom};
    };
    EXPECT_EQ(sides(window->WindowBounds()), sides(expected)) << "mode " << mode;
    EXPECT_EQ(sides(ExeDM()->Settings.WindowRect), sides(expected)) << "mode " << mode;
    window->FreeRootDocument();
  }
}

// A new board takes the size of the monitor its settings choose, which the start-up learns only with the
// settings: a board begun at the first monitor's size is scaled to the second's.
TEST_F(StartupTest, ANewBoardTakesTheSizeOfTheMonitorItsSettingsChoose) {
  testing::RecordingUiHost ui;
  ui.monitors = {{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}, {{1280, 0, 2304, 768}, {1280, 0, 2304, 728}}};
  std::filesystem::create_directories(home_ / "lessons");
  const std::string settings = home_ / "lessons/second.krs";
  testing::WriteAll(settings, testing::ReadAll(std::string(QUILLORY_FIXTURES) + "/settings/standard.krs"));
  ASSERT_TRUE(ExeDM()->LoadSettingsFile(settings, true));
  ExeDM()->Settings.Monitor = 2;
  ASSERT_TRUE(ExeDM()->SaveSettingsFile(settings, false));
  ExeDM()->Settings.Monitor = 0;
  const auto window = Start({}, settings);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(ExeDM()->SettingsFilePath, settings);
  EXPECT_EQ(ExeDM()->Settings.Monitor, 2);
  EXPECT_EQ(window->RootDocument->width, 1024);
  EXPECT_EQ(window->RootDocument->height, 768);
  window->FreeRootDocument();
}

// A file that is no board: the new board is named after it and the file goes into it once it runs.
TEST_F(StartupTest, AFileThatIsNoBoardGoesIntoANewBoardNamedAfterIt) {
  const std::string sound = home_ / "chime.wav";
  testing::WriteAll(sound, testing::ReadAll(QUILLORY_FIXTURES "/docfiles/sound.wav"));
  const auto window = Start(sound);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, "chime");
  EXPECT_EQ(Drops().PendingDropList, std::vector<std::string>{sound});
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcOpenDropped), 1);
  EXPECT_TRUE(CurrentDocumentPath().empty());
}

// A presentation file named on the command line opens its slide show once: the viewer the start-up
// started is still the one kept after the board's queued commands have run.
TEST_F(StartupTest, APresentationFileOpensItsSlideShowOnce) {
  const std::string viewer = home_ / "soffice";
  std::ofstream(viewer) << "#!/bin/sh\nexec /bin/sleep 600\n";
  ::chmod(viewer.c_str(), 0755);
  const testing::ScopedPath path(home_.path());
  const std::string deck = home_ / "deck.pptx";
  testing::WriteAll(deck, {'s'});
  const auto window = Start(deck);
  ExpectShownAndRunning(*window);
  ASSERT_EQ(window->PresentationState, 1);
  const int64_t started = window->presentationProcess->pid;
  for (int pass = 0; pass < 10 && !window->Commands().Empty(); ++pass) window->UpdatePass();
  EXPECT_TRUE(window->Commands().Empty());
  EXPECT_EQ(window->PresentationState, 1);
  ASSERT_TRUE(window->presentationProcess);
  EXPECT_EQ(window->presentationProcess->pid, started) << "the start-up's viewer was ended for another";
  window->ClosePresentation();
}

// The page-number button's digits are green while the board runs, whatever kind of file the board came
// from.
TEST_F(StartupTest, ThePageNumberShowsTheRunningBoardInGreenFromTheStart) {
  for (const char* fixture : {kInkedBoard, kPartsJpeg, kPartsUnderBhn}) {
    SCOPED_TRACE(fixture);
    const std::string board = home_ / std::filesystem::path(fixture).filename();
    testing::WriteAll(board, testing::ReadAll(fixture));
    const auto window = Start(board);
    ExpectShownAndRunning(*window);
    TKRExeDM* engine = ExeDM();
    ASSERT_NE(engine, nullptr);
    const int32_t slot = engine->FindButtonSlot(12);
    ASSERT_GE(slot, 0);
    const TImg& face = *engine->ButtonFaces[slot][0];
    const uint32_t* pixels = face.pixels();
    const uint32_t* end = pixels + static_cast<size_t>(face.width()) * face.height();
    EXPECT_NE(std::find(pixels, end, 0xFF00C000u), end) << "no green digit";
    window->FreeRootDocument();
  }
}

// A JPEG parts file that a save wrote under the ".bhn" typed into its dialog opens as its board.
TEST_F(StartupTest, AJpegPartsFileUnderABhnNameOpensAsItsBoard) {
  testing::RecordingUiHost ui;
  const std::string board = home_ / "lesson.bhn";
  testing::WriteAll(board, testing::ReadAll(kPartsUnderBhn));
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, "Board");
  EXPECT_EQ(window->RootDocument->children.size(), 1u);
  EXPECT_EQ(window->RootDocument->container->fileName, board);
  EXPECT_TRUE(ui.boxes.empty());
}

// A board whose text and metafile parts claim 60000 x 60000 pixels opens and is shown, those parts without
// their pictures, and the user is told once.
TEST_F(StartupTest, ABoardWithPartsOfImpossibleSizesOpensWithoutTheirPicturesAndSaysSo) {
  testing::RecordingUiHost ui;
  const std::string board = BoardCopy("lesson.bhn", kHugeContent);
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  ASSERT_EQ(window->RootDocument->children.size(), 3u);
  EXPECT_EQ(window->RootDocument->children[0]->width, 60000);
  EXPECT_EQ(BoxTexts(ui), std::vector<std::string>{board + kOversizedPart});
  EXPECT_EQ(CurrentDocumentPath(), board);
}

// The network's start, the start-up's last step after the board's run began (its tree copied, its
// scripts compiled): notes whether a termination signal would end the program at once there.
class StartStageWatch final : public NullNetServices {
 public:
  void Start(TObj*, const std::string&, bool) override { endsAtOnce = EndsAtOnceOnSignal(); }
  std::optional<bool> endsAtOnce;
};

// A signal ends the start-up at once at every stage, not only while the file is read: still after the
// board's run began, and until the window shows the composed board; from then on it is answered as on
// any running board.
TEST_F(StartupTest, ASignalEndsTheStartUpAtOnceUntilTheBoardIsShown) {
  StartStageWatch net;
  const platform::ScopedService<NetSlot, NetServices> installed(&net);
  ASSERT_FALSE(EndsAtOnceOnSignal());
  const auto window = Start(BoardCopy("lesson.bhn"));
  ExpectShownAndRunning(*window);
  EXPECT_EQ(net.endsAtOnce, std::optional<bool>(true));
  EXPECT_TRUE(EndsAtOnceOnSignal());
  ShownPicture(*window);
  EXPECT_FALSE(EndsAtOnceOnSignal());
}

// The user's first key lets go as well: what follows may be the user's work.
TEST_F(StartupTest, TheUsersFirstKeyEndsTheEndAtOnce) {
  const auto window = Start(BoardCopy("lesson.bhn"));
  ExpectShownAndRunning(*window);
  ASSERT_TRUE(EndsAtOnceOnSignal());
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(window.get(), &press);
  EXPECT_FALSE(EndsAtOnceOnSignal());
}

// A recording part claiming 60000 x 60000 pixels opens without its face, and the user is told, as for
// the other kinds that show a picture of their size; the small part beside it shows.
TEST_F(StartupTest, ABoardWithARecordingPartOfImpossibleSizeOpensWithoutItsFaceAndSaysSo) {
  testing::RecordingUiHost ui;
  const testing::PixelRequests store;
  const std::string board = BoardCopy("lesson.bhn", kHugeRecording);
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  ASSERT_EQ(window->RootDocument->children.size(), 2u);
  EXPECT_EQ(window->RootDocument->children[0]->kind, kindRecording);
  EXPECT_EQ(window->RootDocument->children[0]->width, 60000);
  ShownPicture(*window);
  EXPECT_EQ(BoxTexts(ui), std::vector<std::string>{board + kOversizedPart});
  EXPECT_LE(testing::PixelRequests::Largest(), size_t{32} << 20);
}

// No kind draws or renders a picture of a size its record claims beyond what a part can have: a part of
// every kind at 60000 x 60000 pixels, drawn alone, in the board's picture and as its thumbnail, asks
// for no pixel store beyond the target's and the window's.
TEST_F(StartupTest, NoKindDrawsAPictureOfAnImpossibleSize) {
  testing::RecordingUiHost ui;
  const testing::PixelRequests store;
  const std::string board = BoardCopy("lesson.bhn", kHugeKinds);
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  TObj& root = *window->RootDocument;
  std::vector<TObj*> parts;
  for (const std::unique_ptr<TObj>& part : root.children) {
    parts.push_back(part.get());
    for (const std::unique_ptr<TObj>& style : part->children) parts.push_back(style.get());
  }
  std::vector<uint8_t> kinds;
  for (TObj* part : parts) {
    kinds.push_back(part->kind);
    ASSERT_EQ(part->width, 60000) << part->name;
    testing::PixelRequests::Largest() = 0;
    TImg target(8, 8);
    DrawSelfToImage(*part, *part, target, -1, 1, 1);
    TImg thumbnail(32, 32);
    DrawThumbnail(*part, thumbnail, -1);
    EXPECT_LE(testing::PixelRequests::Largest(), size_t{1} << 20) << part->name;
  }
  EXPECT_EQ(kinds, (std::vector<uint8_t>{kindPicture, kindFigure, kindPen, kindPaint, kindRecording, kindText,
                                         kindStoredPicture, kindSound, kindMidi, kindTable, kindExecution,
                                         kindMetafile, kindTool, kindShape}));
  testing::PixelRequests::Largest() = 0;
  TImg page(kBoardWidth, kBoardHeight);
  DrawTreeToImage(root, root, page, -1, 1, 1);
  ShownPicture(*window);
  EXPECT_LE(testing::PixelRequests::Largest(), size_t{32} << 20);
  EXPECT_EQ(BoxTexts(ui), std::vector<std::string>{board + kOversizedPart});
}

// A board file that opens only as the picture in front of it: the user is told, and the next save asks
// for a name as for a new board, never writing over the file, which still holds what can be recovered.
TEST_F(StartupTest, ADamagedBoardOpensAsItsPictureSaysSoAndIsNeverSavedOver) {
  testing::RecordingUiHost ui;
  const std::string board = home_ / "lesson.jpeg";
  testing::WriteAll(board, testing::ReadAll(kDamagedJpeg));
  const std::vector<uint8_t> before = testing::ReadAll(board);
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  EXPECT_TRUE(IsPictureKind(window->RootDocument->kind));
  EXPECT_EQ(window->RootDocument->width, 16);
  std::vector<std::string> texts;
  for (const auto& box : ui.boxes) texts.push_back(box.text);
  EXPECT_EQ(texts, std::vector<std::string>{board + "\r読み込みｴﾗｰが発生しました。\r\r"
                                                    "ﾎﾞｰﾄﾞのﾃﾞｰﾀが読込めないため、画像として読み込みます。"});
  EXPECT_TRUE(CurrentDocumentPath().empty());

  ui.fileDialogAnswers.push_back({true, {home_ / "rescued"}, 0});
  EXPECT_EQ(Save(), home_ / "rescued.jpeg");
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  EXPECT_EQ(ui.fileDialogs[0].title, "保存");
  EXPECT_EQ(testing::ReadAll(board), before);
  // Saved under its new name, the board saves there from now on.
  EXPECT_EQ(Save(), home_ / "rescued.jpeg");
  EXPECT_EQ(ui.fileDialogs.size(), 1u);
  EXPECT_EQ(testing::ReadAll(board), before);
}

// --- Pictures ---

struct PictureCase {
  std::string name;
  int32_t width, height;
  bool opensAsDocument;
};

class PictureStartTest : public StartupTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureStartTest, OpensWhatFitsAndMakesANewBoardForWhatDoesNot) {
  const PictureCase& c = GetParam();
  const std::string path = home_ / (c.name + ".png");
  QImage picture(c.width, c.height, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
  const auto window = Start(path);
  ExpectShownAndRunning(*window);
  if (c.opensAsDocument) {
    EXPECT_TRUE(IsPictureKind(window->RootDocument->kind));
    EXPECT_EQ(window->RootDocument->width, c.width);
    EXPECT_TRUE(Drops().PendingDropList.empty());
  } else {
    EXPECT_EQ(window->RootDocument->name, c.name);
    EXPECT_NE(window->RootDocument->width, c.width);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureStartTest,
                         ::testing::Values(PictureCase{"Small", 64, 48, true},
                                           PictureCase{"AtTheLimit", 8192, 4, true},
                                           PictureCase{"TooWide", 9000, 100, false},
                                           PictureCase{"TooHigh", 4, 8193, false}),
                         [](const auto& info) { return info.param.name; });

// --- A file in use ---

TEST_F(StartupTest, ABoardInUseByAnotherProgramLeavesANewUnnamedBoard) {
  testing::RecordingUiHost ui;
  const std::string board = BoardCopy("busy.bhn");
  platform::OpenFailure failure{};
  const platform::UniqueFd held =
      platform::OpenShared(board, platform::FileAccess::ReadWrite, platform::FileShare::None,
                           platform::FileCreate::OpenExisting, &failure);
  ASSERT_TRUE(held.valid());
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, "KR");
  EXPECT_TRUE(Drops().PendingDropList.empty());
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.front().text,
            "ﾌｧｲﾙ " + board + " が開けません。\rこのﾌｧｲﾙは、他のｱﾌﾟﾘｹｰｼｮﾝが使用中です。");
}

// A board file that cannot be read leaves a new board named after it; the file is tried once more
// when the board runs, where the insertion tells the user.
struct RefusedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

class RefusedBoardTest : public StartupTest, public ::testing::WithParamInterface<RefusedFile> {};

std::vector<uint8_t> FixtureHead(size_t bytes) {
  std::vector<uint8_t> head = testing::ReadAll(kInkedBoard);
  head.resize(std::min(bytes, head.size()));
  return head;
}

TEST_P(RefusedBoardTest, LeavesANewBoardNamedAfterTheFile) {
  testing::RecordingUiHost ui;
  const std::string path = home_ / "refused.bhn";
  testing::WriteAll(path, GetParam().bytes);
  const auto window = Start(path);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, "refused");
  EXPECT_TRUE(window->RootDocument->container->fileName.empty());
  EXPECT_EQ(Drops().PendingDropList, std::vector<std::string>{path});
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedBoardTest,
                         ::testing::Values(RefusedFile{"Empty", {}},
                                           RefusedFile{"NotAContainer", std::vector<uint8_t>(5000, 'x')},
                                           RefusedFile{"HeaderOnly", FixtureHead(4096)},
                                           RefusedFile{"TreeCutShort", FixtureHead(4200)}),
                         [](const auto& info) { return info.param.name; });

// --- Self-running programs ---

struct SelfRunningCase {
  std::string name;
  uint32_t flags;
  bool editingTools, selfRunningEditable, runOnly;
};

class SelfRunningTest : public StartupTest, public ::testing::WithParamInterface<SelfRunningCase> {};

TEST_P(SelfRunningTest, TheRunOnlyMarkDecidesTheModeFlags) {
  const SelfRunningCase& c = GetParam();
  const std::string program = home_ / "Lesson.exe";
  CopyWithHeader(kSelfRunning, program, c.flags);
  const auto window = Start({}, {}, program);
  ExpectShownAndRunning(*window);
  EXPECT_NE(window->RootDocument->container->fileName, "");
  EXPECT_EQ(ModeFlags().EditingTools, c.editingTools);
  EXPECT_EQ(ModeFlags().SelfRunningEditable, c.selfRunningEditable);
  EXPECT_EQ(ModeFlags().RunOnly, c.runOnly);
  // A program file is never saved over: saving asks for a name.
  EXPECT_TRUE(CurrentDocumentPath().empty());
  // The board is drawn, on its board colour, with the tool bar along its bottom edge only where the
  // editing tools are: the bar is one of them.
  const QImage picture = ShownPicture(*window);
  EXPECT_EQ(Colour(picture, picture.width() / 2, picture.height() / 4), 0x336699u);
  int32_t barPixels = 0;
  for (int32_t y = picture.height() * 5 / 6; y < picture.height(); ++y)
    for (int32_t x = 0; x < picture.width(); ++x) barPixels += Colour(picture, x, y) != 0x336699u;
  EXPECT_EQ(barPixels > 0, c.editingTools) << barPixels;
}

INSTANTIATE_TEST_SUITE_P(Marks, SelfRunningTest,
                         ::testing::Values(SelfRunningCase{"Editable", 0, true, true, false},
                                           SelfRunningCase{"RunOnly", kRunOnlyMark, false, false, true}),
                         [](const auto& info) { return info.param.name; });

// --- The password ---

class PasswordTest : public StartupTest {
 protected:
  // `stored` as the document keeps it, in code page 932.
  std::string ProtectedBoard(const std::string& stored = "secret") {
    const std::string path = home_ / "locked.bhn";
    CopyWithHeader(kInkedBoard, path, kPasswordMark, stored);
    return path;
  }
  // The protected board started with `password` given on the command line ("/P", kept by the switches
  // in the window's field).
  std::unique_ptr<TMainForRunF> StartWithCommandLinePassword(const std::string& password,
                                                             const std::string& stored = "secret") {
    const std::string board = ProtectedBoard(stored);
    auto window = std::make_unique<TMainForRunF>();
    window->ProgramFile = home_ / "QuilloryPro";
    window->CommandLinePassword = password;
    CurrentDocumentPath() = board;
    window->StartTimer.start();
    for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
    return window;
  }
};

TEST_F(PasswordTest, TheRememberedPasswordFileOpensWithoutTheDialog) {
  const std::string board = ProtectedBoard();
  testing::WriteAll(PasswordFileOf(board), [] {
    const std::string text = "saved\n" + MakeMachineBoundCode("secret") + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  EXPECT_TRUE(dialogs_.asked.empty());
  EXPECT_FALSE(window->PasswordRequired);
}

TEST_F(PasswordTest, ThePasswordFileIsReadOnlyToItsLimit) {
  const std::string board = ProtectedBoard();
  std::string text(8191, ' ');
  text += MakeMachineBoundCode("secret");
  testing::WriteAll(PasswordFileOf(board), std::vector<uint8_t>(text.begin(), text.end()));
  dialogs_.accept = false;
  const auto window = Start(board);
  EXPECT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_TRUE(window->ApplicationEnded);
}

TEST_F(PasswordTest, TheDialogAsksWithTheFileNameAndOpensOnTheRightAnswer) {
  const std::string board = ProtectedBoard();
  dialogs_.accept = true;
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  EXPECT_EQ(dialogs_.asked, std::vector<std::string>{"ﾊﾟｽﾜｰﾄﾞ入力 - locked.bhn"});
  EXPECT_EQ(dialogs_.askedFile, home_ / "locked_Password.txt");
}

TEST_F(PasswordTest, AWrongPasswordFreesTheBoardAndEndsTheProgram) {
  const std::string board = ProtectedBoard();
  dialogs_.accept = false;
  const auto window = Start(board);
  EXPECT_TRUE(window->ApplicationEnded);
  EXPECT_TRUE(window->BoardClosing);
  EXPECT_EQ(window->RootDocument, nullptr);
  EXPECT_EQ(ShellService().DocumentRoot(), nullptr);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(ModeFlags().BoardRunning);
}

// Every way a protected board reaches the board window at start-up goes through the password step: the
// command line, the last saved board and the player. A refused password, and the program as it is
// installed without a password dialog, open none of them.
TEST_F(PasswordTest, EveryStartPathAsksAndNoneOpensWithoutTheAnswer) {
  const std::string board = ProtectedBoard();
  QSettings("Velmora", "Quillory").setValue("LastSaveFileName", QString::fromStdString(board));
  struct Case {
    const char* name;
    std::string document, program;
    bool player;
  };
  const Case cases[] = {{"command line", board, {}, false},
                        {"last saved board", {}, {}, false},
                        {"player", board, home_ / "KRPlayer", true}};
  NullDialogsServices missing;
  for (const bool withDialog : {true, false}) {
    DialogsServices* const shown = DialogsSlot::Install(withDialog ? &dialogs_ : &missing);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withDialog ? ", refused" : ", no dialog"));
      ModeFlags().player = c.player;
      ModeFlags().EditingTools = !c.player;
      dialogs_.asked.clear();
      const auto window = Start(c.document, {}, c.program);
      if (withDialog) {
        EXPECT_EQ(dialogs_.asked, std::vector<std::string>{"ﾊﾟｽﾜｰﾄﾞ入力 - locked.bhn"});
      }
      EXPECT_TRUE(window->ApplicationEnded);
      EXPECT_EQ(window->RootDocument, nullptr);
      EXPECT_FALSE(window->isVisible());
    }
    DialogsSlot::Install(shown);
  }
}

// The password given on the command line ("/P", kept by the switches in the window's field).
TEST_F(PasswordTest, TheCommandLinePasswordOpensWithoutTheDialog) {
  const auto window = StartWithCommandLinePassword("secret");
  ExpectShownAndRunning(*window);
  EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(PasswordTest, AJapaneseCommandLinePasswordOpensTheBoardThatStoresItInItsCodePage) {
  const auto window = StartWithCommandLinePassword("ひみつ", platform::Utf8ToCp932("ひみつ"));
  ExpectShownAndRunning(*window);
  EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(PasswordTest, ACommandLinePasswordThatDiffersStillAsks) {
  const auto window = StartWithCommandLinePassword("secreT");
  EXPECT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_TRUE(window->ApplicationEnded);
}

// --- New-board tokens ---

TEST_F(StartupTest, FourStarsMakeANewBoardEvenWithALastSavedOne) {
  QSettings("Velmora", "Quillory")
      .setValue("LastSaveFileName", QString::fromStdString(BoardCopy("last.bhn")));
  const auto window = Start("****");
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, "KR");
  EXPECT_FALSE(window->NewBoardFromPanel);
  EXPECT_TRUE(Drops().PendingDropList.empty());
}

TEST_F(StartupTest, FourStarsShowTheFileListInPlaceOfTheNewBoard) {
  const auto window = Start("****");
  ExpectShownAndRunning(*window);
  EXPECT_TRUE(window->ListBoard);
  TObj& root = *window->RootDocument;
  for (const char* entry : {"新しいボード", "透明なボード", "ファイルを開く", "設定の変更", "終了"})
    EXPECT_NE(root.FindChild(entry), nullptr) << entry;
  EXPECT_EQ(root.width, 800);
  EXPECT_NE(window->windowTitle().toStdString().find("一覧 - "), std::string::npos);
}

TEST_F(StartupTest, TheNewBoardTokenStillMakesANewBoard) {
  const auto window = Start("*");
  ExpectShownAndRunning(*window);
  EXPECT_FALSE(window->ListBoard);
}

TEST_F(StartupTest, FiveStarsWithoutSizesKeepTheMonitorSize) {
  const auto window = Start("*****");
  ExpectShownAndRunning(*window);
  EXPECT_TRUE(window->NewBoardFromPanel);
  EXPECT_EQ(window->RootDocument->width, window->screen()->geometry().width());
}

// The new-board panel's command line, read from the process command line the switches rebuild; enable
// once the rebuilt command line is in.
struct PanelCase {
  std::string name;
  std::vector<std::string> arguments;
  int32_t width, height;  // 0: the monitor's
  std::string boardName;
};

class PanelStartTest : public StartupTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelStartTest, MakesTheBoardThePanelAskedFor) {
  const PanelCase& c = GetParam();
  std::vector<std::string> words = {home_ / "QuilloryPro"};
  words.insert(words.end(), c.arguments.begin(), c.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ParseCommandLine(argv.data());
  auto window = std::make_unique<TMainForRunF>();
  window->ProgramFile = words.front();
  window->StartTimer.start();
  for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
  ExpectShownAndRunning(*window);
  const QRect screen = window->screen()->geometry();
  EXPECT_EQ(window->RootDocument->width, c.width > 0 ? c.width : screen.width());
  EXPECT_EQ(window->RootDocument->height, c.height > 0 ? c.height : screen.height());
  EXPECT_EQ(window->RootDocument->name, c.boardName);
  EXPECT_TRUE(window->NewBoardFromPanel);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, PanelStartTest,
    ::testing::Values(
        PanelCase{"Sized", {"*****", "1024", "768", "Lesson"}, 1024, 768, "Lesson"},
        PanelCase{"ZeroWidth", {"*****", "0", "768", "Lesson"}, 0, 0, "Lesson"},
        // Part names hold no blanks.
        PanelCase{"NameWithBlanks", {"*****", "640", "480", "Monday", "lesson"}, 640, 480, "Mondaylesson"}),
    [](const auto& info) { return info.param.name; });

// --- Shortcuts (read by the shortcut unit; enable once it is in) ---

// A desktop link to `target` at `path`.
void WriteLink(const std::string& path, const std::string& target) {
  const std::string text = "[Desktop Entry]\nType=Link\nName=Link\nURL=file://" + target + "\n";
  testing::WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST_F(StartupTest, AShortcutToABoardOpensTheBoard) {
  const std::string board = BoardCopy("linked.bhn");
  WriteLink(home_ / "linked.desktop", board);
  const auto window = Start(home_ / "linked.desktop");
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->container->fileName, board);
  EXPECT_EQ(CurrentDocumentPath(), board);
}

TEST_F(StartupTest, AShortcutToASettingsFileTakesItsFolderAsTheDataFolder) {
  std::filesystem::create_directories(home_ / "kept/設定");
  const std::string settings = home_ / "kept/設定/class.krs";
  testing::WriteAll(settings, {});
  WriteLink(home_ / "class.desktop", settings);
  const auto window = Start(home_ / "class.desktop");
  ExpectShownAndRunning(*window);
  EXPECT_EQ(StartSettingsPath(), settings);
  EXPECT_EQ(Startup().DataFolder, home_ / "kept");
  EXPECT_EQ(window->RootDocument->name, "KR");
}

// --- Process modes ---

TEST_F(StartupTest, AServingProcessStaysMinimisedWithoutABoard) {
  std::vector<std::string> words = {home_ / "QuilloryPro", "/*1"};
  std::vector<char*> argv = {words[0].data(), words[1].data(), nullptr};
  ParseCommandLine(argv.data());
  platform::PreparedTempFolder() = std::string(home_ / "tmp");
  auto window = std::make_unique<TMainForRunF>();
  window->ProgramFile = words.front();
  window->StartTimer.start();
  for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
  EXPECT_EQ(window->RootDocument, nullptr);
  EXPECT_TRUE(window->BoardClosing);
  EXPECT_EQ(Startup().ExitMode, 2);
  EXPECT_EQ(platform::PreparedTempFolder(), std::string());
  EXPECT_EQ(window->windowTitle().toStdString(), "ﾌｧｲﾙ読込み");
}

TEST_F(StartupTest, AnEditLinkStartKeepsTheLinkNameAndWindow) {
  std::vector<std::string> words = {home_ / "QuilloryPro", "/EditLink*Notes:4242"};
  std::vector<char*> argv = {words[0].data(), words[1].data(), nullptr};
  ParseCommandLine(argv.data());
  auto window = std::make_unique<TMainForRunF>();
  window->ProgramFile = words.front();
  window->StartTimer.start();
  for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->EditLinkName, "Notes");
  EXPECT_EQ(window->EditLinkWindow, 4242);
}

// --- The playback program ---

class PlayerStartTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    ModeFlags().player = true;
    ModeFlags().EditingTools = false;
  }
};

TEST_F(PlayerStartTest, PlaysAJpegPartsFileWithoutEditingTools) {
  const std::string parts = home_ / "lesson.jpeg";
  testing::WriteAll(parts, testing::ReadAll(kPartsJpeg));
  const auto window = Start(parts, {}, home_ / "KRPlayer");
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->container->fileName, parts);
  EXPECT_FALSE(ModeFlags().EditingTools);
  EXPECT_FALSE(ModeFlags().RunOnly);
  EXPECT_FALSE(std::filesystem::exists(home_ / "Documents/Quillory"));
}

// A recording, by its extension, is played with the control bar; the same board under another name is not.
TEST_F(PlayerStartTest, RecordingsByExtensionUseTheControlBar) {
  struct Case {
    const char* name;
    bool recording;
  };
  for (const Case& c : {Case{"lesson.krr", true}, Case{"lesson.upv", true}, Case{"LESSON.KRR", true},
                        Case{"lesson.bhn", false}}) {
    ModeFlags().RecordingPlayback = false;
    const std::string path = home_ / c.name;
    testing::WriteAll(path, testing::ReadAll(QUILLORY_FIXTURES "/documents/recording.krr"));
    const auto window = Start(path, {}, home_ / "KRPlayer");
    ExpectShownAndRunning(*window);
    EXPECT_EQ(window->RootDocument->PageCount(), 3) << c.name;
    EXPECT_EQ(ModeFlags().RecordingPlayback, c.recording) << c.name;
    EXPECT_EQ(ShellService().PlayerControlBarInUse(), c.recording) << c.name;
  }
}

// A recording chosen in the open dialog plays with the bar too.
TEST_F(PlayerStartTest, ARecordingChosenInTheOpenDialogUsesTheControlBar) {
  testing::RecordingUiHost ui;
  const std::string path = home_ / "chosen.krr";
  testing::WriteAll(path, testing::ReadAll(QUILLORY_FIXTURES "/documents/recording.krr"));
  ui.fileDialogAnswers = {{true, {path}}};
  ui.monitors = {{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}};
  const auto window = Start({}, {}, home_ / "KRPlayer");
  ExpectShownAndRunning(*window);
  EXPECT_TRUE(ModeFlags().RecordingPlayback);
}

TEST_F(PlayerStartTest, AFileItCannotPlayIsNamedAndANewBoardShown) {
  testing::RecordingUiHost ui;
  const std::string sound = home_ / "chime.wav";
  testing::WriteAll(sound, testing::ReadAll(QUILLORY_FIXTURES "/docfiles/sound.wav"));
  const auto window = Start(sound, {}, home_ / "KRPlayer");
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, "New");
  EXPECT_FALSE(ModeFlags().EditingTools);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.front().text, "File can not be opened.\r" + sound);
}

constexpr char kPlayerWelcome[] =
    "KRﾌﾟﾚｰﾔｰは、記録ﾌｧｲﾙ(*.krr)やJPEG部品ﾌｧｲﾙ(*.jpeg)を再生します。\rこれらのﾌｧｲﾙをﾌｧｲﾙ上にﾄﾞﾗｯｸﾞする"
    "ことでも再生出来ます。";

// Cancelling the open dialog leaves an empty board, which takes files dropped on it.
TEST_F(PlayerStartTest, WithoutAFileItSaysWhatItPlays) {
  testing::RecordingUiHost ui;
  const auto window = Start({}, {}, home_ / "KRPlayer");
  ExpectShownAndRunning(*window);
  EXPECT_EQ(window->RootDocument->name, "New");
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.front().text, kPlayerWelcome);
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  EXPECT_TRUE(window->AcceptFiles);
}

// --- The start-up as a user meets it ---

// tests/fixtures/whiteboard/paged_board.bhn (make_paged_board.py there): three 320 x 240 pages on the
// board colour 0x336699, each with a square of its own colour centred on its own column of row 60, whose
// click turns the board to its next page.
constexpr char kPagedBoard[] = QUILLORY_FIXTURES "/whiteboard/paged_board.bhn";
struct PageSquare {
  int32_t x;
  uint32_t colour;
};
constexpr PageSquare kPageSquares[] = {{60, 0xFF0000}, {160, 0x00FF00}, {260, 0x0000FF}};
constexpr int32_t kPageSquareRow = 60;

// The window shows page `page`: its square in its colour, the board colour where the other pages' are.
void ExpectShowsPage(TMainForRunF& window, int32_t page) {
  const QImage picture = ShownPicture(window);
  ASSERT_EQ(picture.width(), 320);
  ASSERT_EQ(picture.height(), 240);
  for (int32_t square = 0; square < 3; ++square) {
    const uint32_t expected = square == page ? kPageSquares[square].colour : 0x336699u;
    EXPECT_EQ(Colour(picture, kPageSquares[square].x, kPageSquareRow), expected)
        << "page " << page << ", square " << square;
  }
}

// The run's ticks until a page step has come to rest.
void RunPageStep(testing::ManualClock& clock) {
  for (int32_t ms = 0; ms < 3000; ms += 10) {
    clock.Advance(10);
    RunTimerTick();
  }
}

TEST_F(PlayerStartTest, ShowsEachPageAndStepsWithItsKeysAndClicks) {
  testing::ManualClock clock;
  const std::string board = home_ / "lesson.bhn";
  testing::WriteAll(board, testing::ReadAll(kPagedBoard));
  const auto window = Start(board, {}, home_ / "KRPlayer");
  ExpectShownAndRunning(*window);
  ExpectShowsPage(*window, 0);
  RunTimerTick();
  for (int32_t page : {1, 2}) {
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    RunPageStep(clock);
    ExpectShowsPage(*window, page);
  }
  QTest::keyClick(window.get(), Qt::Key_Home);
  RunPageStep(clock);
  ExpectShowsPage(*window, 0);
  // Each page's square turns the board to its next page.
  for (int32_t page : {0, 1}) {
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(kPageSquares[page].x, kPageSquareRow));
    RunPageStep(clock);
    ExpectShowsPage(*window, page + 1);
  }
}

// The open dialog comes again after a file it cannot play, until one plays.
TEST_F(PlayerStartTest, WithoutAFileItAsksForOneUntilOnePlays) {
  testing::RecordingUiHost ui;
  const std::string sound = home_ / "chime.wav";
  testing::WriteAll(sound, testing::ReadAll(QUILLORY_FIXTURES "/docfiles/sound.wav"));
  const std::string board = home_ / "lesson.bhn";
  testing::WriteAll(board, testing::ReadAll(kPagedBoard));
  ui.fileDialogAnswers = {{true, {sound}}, {true, {board}}};
  ui.monitors = {{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}};
  const auto window = Start({}, {}, home_ / "KRPlayer");
  ExpectShownAndRunning(*window);
  ASSERT_EQ(ui.fileDialogs.size(), 2u);
  for (const platform::FileDialogRequest& dialog : ui.fileDialogs) {
    EXPECT_FALSE(dialog.save);
    EXPECT_EQ(dialog.title, "開く - ﾌﾟﾚｰﾔｰで再生するﾌｧｲﾙを選択して下さい。");
    EXPECT_EQ(dialog.filter,
              "記録,JPEG部品ﾌｧｲﾙ (*.krr,*jpeg)|*.krr;*jpeg|記録ﾌｧｲﾙ (*.krr)|*.krr|JPEG部品ﾌｧｲﾙ "
              "(*.jpeg)|*.jpeg|");
    EXPECT_EQ(dialog.filterIndex, 1);
    EXPECT_EQ(dialog.defaultExt, ".krr");
    EXPECT_EQ(dialog.initialFolder, std::filesystem::current_path().string());
  }
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, kPlayerWelcome);
  EXPECT_EQ(ui.boxes[1].text, "記録ﾌｧｲﾙ、JPEG部品ﾌｧｲﾙとして開けません。\r\r" + sound);
  EXPECT_EQ(window->RootDocument->container->fileName, board);
  EXPECT_EQ(CurrentDocumentPath(), board);
  ExpectShowsPage(*window, 0);
}

TEST_F(PlayerStartTest, ShowsTheInkOfTheBoard) {
  const std::string board = home_ / "inked.bhn";
  testing::WriteAll(board, testing::ReadAll(kInkedBoard));
  const auto window = Start(board, {}, home_ / "KRPlayer");
  ExpectShownAndRunning(*window);
  const QImage picture = ShownPicture(*window);
  ASSERT_EQ(picture.width(), kBoardWidth);
  ASSERT_EQ(picture.height(), kBoardHeight);
  EXPECT_EQ(Colour(picture, 200, 120), 0xFF0000u);
  EXPECT_EQ(Colour(picture, 50, 300), 0x336699u);
}

TEST_F(StartupTest, TheStartedBoardShowsItsPageAndInkAndTheExitItemEndsIt) {
  const std::string board = BoardCopy("inked.bhn");
  const std::vector<uint8_t> before = testing::ReadAll(board);
  const auto window = Start(board);
  ExpectShownAndRunning(*window);
  for (int turn = 0; turn < 10 && ModeFlags().UpdateNeeded; ++turn) ShellService().RunBoardUpdateNow();
  const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.width(), kBoardWidth);
  ASSERT_EQ(picture.height(), kBoardHeight);
  EXPECT_EQ(Colour(picture, 200, 120), 0xFF0000u);
  EXPECT_EQ(Colour(picture, 50, 300), 0x336699u);
  window->Exit1Click();
  // The run engine's next tick stops the run, which ends the board and the program.
  RunTimerTick();
  EXPECT_TRUE(window->ApplicationEnded);
  EXPECT_FALSE(ModeFlags().BoardRunning);
  // The start-up and the end of the board never write over the document.
  EXPECT_EQ(testing::ReadAll(board), before);
}

TEST_F(StartupTest, AStartedPictureShowsItsPixels) {
  const std::string path = home_ / "halves.png";
  QImage halves(160, 120, QImage::Format_RGB32);
  halves.fill(QColor(0x20, 0xC0, 0x40));
  for (int y = 0; y < 120; ++y)
    for (int x = 80; x < 160; ++x) halves.setPixel(x, y, qRgb(0xC0, 0x20, 0x80));
  ASSERT_TRUE(halves.save(QString::fromStdString(path)));
  const auto window = Start(path);
  ExpectShownAndRunning(*window);
  for (int turn = 0; turn < 10 && ModeFlags().UpdateNeeded; ++turn) ShellService().RunBoardUpdateNow();
  const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // With editing tools a board narrower than 640 gets a window 640 wide (and as much higher): the picture
  // fills it.
  ASSERT_EQ(picture.width(), 640);
  ASSERT_EQ(picture.height(), 480);
  EXPECT_EQ(Colour(picture, 160, 240), 0x20C040u);
  EXPECT_EQ(Colour(picture, 480, 240), 0xC02080u);
}

// tests/fixtures/gif/cross.gif (make_gif.py there): 3 x 3, three frames shown 100, 200 and 100 ms, loop
// count 2; its centre pixel is red, then green, then blue.
TEST_F(StartupTest, AStartedAnimatedGifIsTheBoardAndPlaysItsFrames) {
  testing::ManualClock clock;
  const std::string path = home_ / "cross.gif";
  testing::WriteAll(path, testing::ReadAll(QUILLORY_FIXTURES "/gif/cross.gif"));
  const auto window = Start(path);
  ExpectShownAndRunning(*window);
  TObj& board = *window->RootDocument;
  ASSERT_TRUE(IsPictureKind(board.kind));
  ASSERT_EQ(board.PageCount(), 3);
  EXPECT_EQ(board.anim.mouseModes & 0x0F, 4);
  EXPECT_TRUE(board.anim.playing);
  // The page-number digits turn green while the board plays.
  EXPECT_TRUE(ExeDM()->RunIndicator);
  auto centre = [&] {
    for (int turn = 0; turn < 10 && ModeFlags().UpdateNeeded; ++turn) ShellService().RunBoardUpdateNow();
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return Colour(picture, picture.width() / 2, picture.height() / 2);
  };
  // The page shown and the window's centre whenever the page changes, with the run time it changed at.
  struct Shown {
    int32_t ms, page;
    uint32_t centre;
  };
  std::vector<Shown> shown{{0, board.pageIndex, centre()}};
  RunTimerTick();  // the run's time starts here
  for (int32_t ms = 10; ms <= 380; ms += 10) {
    clock.Advance(10);
    RunTimerTick();
    if (board.pageIndex != shown.back().page) shown.push_back({ms, board.pageIndex, centre()});
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].page, 0);
  EXPECT_EQ(shown[0].centre, 0xFF0000u);
  EXPECT_EQ(shown[1].page, 1);
  EXPECT_EQ(shown[1].centre, 0x00FF00u);
  EXPECT_GE(shown[1].ms, 100);
  EXPECT_LE(shown[1].ms, 110);
  EXPECT_EQ(shown[2].page, 2);
  EXPECT_EQ(shown[2].centre, 0x0000FFu);
  EXPECT_GE(shown[2].ms, 300);
  EXPECT_LE(shown[2].ms, 310);
}

// A GIF dropped on (or chosen for) a running board is inserted as a part of it that plays at once.
TEST_F(StartupTest, AnAnimatedGifOpenedIntoARunningBoardPlaysAtOnce) {
  testing::ManualClock clock;
  const std::string path = home_ / "cross.gif";
  testing::WriteAll(path, testing::ReadAll(QUILLORY_FIXTURES "/gif/cross.gif"));
  const auto window = Start("");
  ExpectShownAndRunning(*window);
  LoadFile(path, nullptr, 0, 100, 100, false, 0, 1);
  TObj* gif = window->RootDocument->FindChild("cross");
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(gif->PageCount(), 3);
  EXPECT_TRUE(gif->anim.playing);
  RunTimerTick();
  std::vector<int32_t> pages{gif->pageIndex};
  for (int32_t ms = 10; ms <= 380; ms += 10) {
    clock.Advance(10);
    RunTimerTick();
    if (gif->pageIndex != pages.back()) pages.push_back(gif->pageIndex);
  }
  EXPECT_EQ(pages, (std::vector<int32_t>{0, 1, 2}));
}

// --- The colour depth ---

class ShallowScreenWindow final : public TMainForRunF {
 public:
  explicit ShallowScreenWindow(int32_t depth) : depth_(depth) {}
  int32_t ScreenDepth() const override { return depth_; }

 private:
  int32_t depth_;
};

struct DepthCase {
  std::string name;
  int32_t depth;
  int answer;  // 6 Yes, 7 No; 0 not asked
  bool ends;
  int32_t hitAlphaLow;
};

class ColourDepthTest : public StartupTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(ColourDepthTest, BelowFullColourAsksAndYesEndsTheProgram) {
  const DepthCase& c = GetParam();
  testing::RecordingUiHost ui;
  if (c.answer != 0) ui.answers.push_back(c.answer);
  auto window = std::make_unique<ShallowScreenWindow>(c.depth);
  window->ProgramFile = home_ / "QuilloryPro";
  CurrentDocumentPath() = window->ProgramFile;
  window->StartTimer.start();
  for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
  EXPECT_EQ(ui.boxes.size(), c.answer != 0 ? 1u : 0u);
  EXPECT_EQ(window->ApplicationEnded, c.ends);
  EXPECT_EQ(window->isVisible(), !c.ends);
  EXPECT_EQ(window->DisplayBitsPerPixel, c.depth);
  if (!c.ends) {
    ExpectShownAndRunning(*window);
    EXPECT_EQ(window->HitAlphaLow, c.hitAlphaLow);
    EXPECT_EQ(window->HitPixelHigh, static_cast<uint32_t>(c.hitAlphaLow + 1) << 24);
    EXPECT_EQ(ShellService().MinimumFaceValue(), window->HitPixelHigh) << "the faces' floor";
  } else {
    EXPECT_TRUE(window->BoardClosing);
    EXPECT_EQ(Startup().ExitMode, 2);
    EXPECT_FALSE(ModeFlags().BoardRunning);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, ColourDepthTest,
                         ::testing::Values(DepthCase{"FullColour", 32, 0, false, 1},
                                           DepthCase{"TrueColour24", 24, 0, false, 1},
                                           DepthCase{"HighColourNo", 16, 7, false, 4},
                                           DepthCase{"HighColourYes", 16, 6, true, 0}),
                         [](const auto& info) { return info.param.name; });

// --- The end of the window ---

// Reads the part it is told to forget, so that a part already freed shows.
class ForgettingDialogs final : public NullDialogsServices {
 public:
  void FindForgetPart(TObj& part) override { forgotten.push_back(part.name); }
  std::vector<std::string> forgotten;
};

TEST_F(StartupTest, ToolWindowsLetGoOfTheBoardBeforeItIsFreed) {
  auto window = Start(BoardCopy("tools.bhn"));
  const std::string name = window->RootDocument->name;
  ForgettingDialogs dialogs;
  DialogsServices* previous = DialogsSlot::Install(&dialogs);
  window.reset();
  DialogsSlot::Install(previous);
  EXPECT_EQ(dialogs.forgotten, std::vector<std::string>{name});
  EXPECT_EQ(ShellService().DocumentRoot(), nullptr);
}

// --- Drops and the full-screen command ---

struct DropCase {
  std::string name;
  std::string link, group, text;
  bool graphic;
  std::string entry;
};

class OleDropTest : public StartupTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(OleDropTest, LeavesOneEntryAndPostsTheOpening) {
  const DropCase& c = GetParam();
  const auto window = Start({});
  Drops().PendingDropList = {"old", "older"};
  std::unique_ptr<TImg> graphic = c.graphic ? std::make_unique<TImg>(4, 3) : nullptr;
  window->OnOleDrop(c.link, c.group, std::move(graphic), c.graphic ? 2 : 0, c.text);
  EXPECT_EQ(Drops().PendingDropList, std::vector<std::string>{c.entry});
  EXPECT_EQ(window->DropSourceName, c.group);
  EXPECT_EQ(Drops().DropLinkLabel, c.group);
  EXPECT_EQ(Drops().DropBitmap != nullptr, c.graphic);
  EXPECT_EQ(window->CountQueuedCommands(window.get(), 0, BoardCommand::bcOpenDropped), 1);
  Drops() = DropState{};
}

INSTANTIATE_TEST_SUITE_P(Drops, OleDropTest,
                         ::testing::Values(DropCase{"Graphic", "http://a", "Group", "text", true, "*2"},
                                           DropCase{"Link", "http://example.org/a", "Group", "text", false,
                                                    "*1http://example.org/a"},
                                           DropCase{"Text", "", "Group", "plain words", false,
                                                    "*2plain words"},
                                           DropCase{"FileGroup", "", "Group", "", false, "*3Group"}),
                         [](const auto& info) { return info.param.name; });

// The board command dialog's mode buttons leave their request with the engine.
class ModeButtonDialogs final : public NullDialogsServices {
 public:
  void WindowModeBtnClick(const std::string& sender) override {
    clicked = sender;
    ExeDM()->PendingWindowMode = sender == "FullScreenBtn" ? 2 : 0;
  }
  std::string clicked;
};

TEST_F(StartupTest, FullScreenCommandAsksForFullScreenOnABorderedWindowAndBackOnABorderlessOne) {
  const auto window = Start({});
  ModeButtonDialogs dialogs;
  DialogsServices* previous = DialogsSlot::Install(&dialogs);
  ExeDM()->PendingPageMode = 3;
  window->FullScreenMItemClick();
  EXPECT_EQ(dialogs.clicked, "FullScreenBtn");
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 2, BoardCommand::bcWindowMode), 1);
  // The stale page request was cleared before the click.
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 3, BoardCommand::bcPageDisplayMode), 0);
  EXPECT_EQ(ExeDM()->PendingWindowMode, -1);

  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->FullScreenMItemClick();
  EXPECT_EQ(dialogs.clicked, "NormalWindowBtn");
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcWindowMode), 1);
  DialogsSlot::Install(previous);
}

// --- Opening leaves nothing to undo ---

// What a board does by itself from its start (a part or the board itself playing its pages) is no edit
// of the user's: the undo button stays off while it runs.
TEST_F(StartupTest, ABoardThatPlaysItsPagesOpensWithNothingToUndo) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Flipper", kindPicture);
  root->SetSize(320, 240, nullptr);
  TObj* flip = TObj::CreateChild(*root, "Flip", kindPicture, 0);
  flip->InsertPage(1, "", -1);
  flip->anim.dispAnim = 1;
  flip->anim.loopAnim = 1;
  flip->anim.pageTime = 50;
  ASSERT_EQ(root->SaveDocument(home_ / "flipper.bhn", false, -1), DocSaveResult::Saved);
  testing::WriteAll(home_ / "cross.gif", testing::ReadAll(QUILLORY_FIXTURES "/gif/cross.gif"));

  for (const std::string name : {"flipper.bhn", "cross.gif"}) {
    SCOPED_TRACE(name);
    testing::ManualClock clock;
    const auto window = Start(home_ / name);
    ExpectShownAndRunning(*window);
    TObj& board = *window->RootDocument;
    TObj& player = name == "cross.gif" ? board : *board.FindChild("Flip");
    const double startPos = player.pagePos;
    for (int32_t ms = 0; ms <= 200; ms += 10) {
      clock.Advance(10);
      RunTimerTick();
    }
    ASSERT_NE(player.pagePos, startPos) << "the pages play";
    EXPECT_FALSE(ExeDM()->UndoAvailable);
    EXPECT_FALSE(ExeDM()->RedoAvailable);
    StopDocumentRun(board);
  }
}

// Work the start leaves queued for the first update pass (a text part that a script names made on the
// board) is part of opening, not an edit of the user's.
TEST_F(StartupTest, WorkQueuedByTheStartLeavesNothingToUndo) {
  testing::WriteAll(home_ / "records.bhn", testing::ReadAll(QUILLORY_FIXTURES "/documents/records.bhn"));
  testing::ManualClock clock;
  const auto window = Start(home_ / "records.bhn");
  ExpectShownAndRunning(*window);
  for (int32_t ms = 0; ms <= 100; ms += 10) {
    clock.Advance(10);
    RunTimerTick();
  }
  EXPECT_FALSE(ExeDM()->UndoAvailable);
  EXPECT_FALSE(ExeDM()->RedoAvailable);
  StopDocumentRun(*window->RootDocument);
}

// The page list reopens at the start when it was showing as the settings were last stored: bit 8 of the
// word whose low byte is its zoom.
TEST_F(StartupTest, ThePageListReopensWhenItWasShowingAsTheSettingsWereStored) {
  for (const int32_t word : {0x103, 0x003}) {
    const std::string settings = home_ / ("list" + std::to_string(word) + ".krs");
    {
      TKRExeDM writer;
      writer.ResetSettings(true, -1);
      writer.Settings.PageListZoom = word;
      writer.Settings.BoardWidth = 1024;
      writer.Settings.BoardHeight = 768;
      ASSERT_TRUE(writer.SaveSettingsFile(settings, false));
    }
    const auto window = Start({}, settings);
    ExpectShownAndRunning(*window);
    EXPECT_EQ(ExeDM()->Settings.PageListZoom, word);
    EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcPageList), (word & 0x100) != 0 ? 1 : 0)
        << word;
    StopDocumentRun(*window->RootDocument);
  }
}

}  // namespace
}  // namespace quillory::startsequence_test
