// Closing the board window: the close question, the run's stop reaching the end of the board, the next
// board of a file-list board in the same window, and the temporary folder the window prepares and
// removes (file dates set by hand).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/tests/Containertest.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Pageselect.h"
#include "platform/Tempfolder.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::closing_test {
namespace {

namespace fs = std::filesystem;

class ClosingTest : public testing::ProgramServicesTest {
 protected:
  // The board file is saved before any window opens (the engine keeps the last window's document).
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 200;
    root->height = 100;
    TObj::CreateChild(*root, "Label", kindControl, -1);
    ASSERT_EQ(root->SaveDocument(BoardFile(), false, -1), DocSaveResult::Saved);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  static std::string BoardFile() { return *dir / "board.bhn"; }

  ~ClosingTest() override {
    Startup().ExitMode = 0;
    ModeFlags() = BoardModeFlags{};
    CurrentDocumentPath().clear();
  }

  // A running board in a shown window of the full program (editing tools as `editing` says).
  testing::ShownBoard Open(bool editing) {
    ModeFlags().EditingTools = editing;
    auto board = testing::OpenShownBoard(BoardFile());
    EXPECT_TRUE(board);
    EXPECT_EQ(RunService().RunningRoot(), board->document);
    return std::move(*board);
  }

  // The run engine's next tick, which carries out a stop asked for.
  static void EngineTick() { RunTimerTick(); }

  static std::string OwnTempFolder() { return platform::PreparedTempFolder().value_or(""); }

  static inline testing::TempDir* dir = nullptr;
  testing::RecordingUiHost ui;
};

TEST_F(ClosingTest, WithEditingToolsClosingPostsTheExitCommand) {
  testing::ShownBoard board = Open(true);
  board.window->close();
  EXPECT_TRUE(board.window->isVisible());
  EXPECT_EQ(board.window->CountQueuedCommands(nullptr, 0, BoardCommand::bcExit), 1);
  EXPECT_EQ(RunService().RunningRoot(), board.document);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ClosingTest, TheCloseQuestionAndItsAnswers) {
  const struct {
    const char* name;
    bool confirm;
    int answer;  // 0: none queued (the refusing answer)
    bool asked;
    bool ends;
  } cases[] = {
      {"no question", false, 0, false, true},
      {"cancelled", true, 0, true, false},
      {"confirmed", true, platform::mrYes, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Startup().ExitMode = 0;
    ui.boxes.clear();
    if (c.answer != 0) ui.answers.push_back(c.answer);
    testing::ShownBoard board = Open(false);
    board.window->ConfirmExit = c.confirm;

    board.window->close();
    ASSERT_EQ(ui.boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(ui.boxes[0].text, "本当に、終了しますか？\r");
    }
    // The window waits for the run to stop either way.
    EXPECT_TRUE(board.window->isVisible());
    EXPECT_EQ(board.window->BoardClosing, c.ends);
    EngineTick();
    if (c.ends) {
      EXPECT_EQ(RunService().RunningRoot(), nullptr);
      EXPECT_EQ(board.window->RootDocument, nullptr);
      EXPECT_FALSE(board.window->isVisible());
      // The window is freed: the application ends with it, as its last window.
      EXPECT_EQ(Startup().ExitMode, 2);
      EXPECT_TRUE(board.window->testAttribute(Qt::WA_QuitOnClose));
    } else {
      EXPECT_EQ(RunService().RunningRoot(), board.document);
      EXPECT_TRUE(board.window->isVisible());
    }
  }
}

TEST_F(ClosingTest, ExitEndsTheBoardAndRemovesOnlyTheOwnTemporaryFolder) {
  testing::ShownBoard board = Open(true);
  const std::string own = OwnTempFolder();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(ShellService().TempFolder(), own);
  std::ofstream(own + "/work.tmp") << "x";
  // Another running program's folder beside it.
  const std::string other = fs::path(own).parent_path() / ("run-1-other" + std::to_string(::getpid()));
  fs::create_directory(other);
  const platform::UniqueFd otherLock = platform::TakeLockFile(other + "/" + platform::kTempFolderLockName);
  std::ofstream(other + "/work.tmp") << "x";

  board.window->Exit1Click();
  EXPECT_TRUE(board.window->BoardClosing);
  EngineTick();
  EXPECT_EQ(board.window->RootDocument, nullptr);
  EXPECT_EQ(Startup().ExitMode, 2);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(other + "/work.tmp"));
  fs::remove_all(other);
}

TEST_F(ClosingTest, AFileThatCannotBeRemovedKeepsTheTemporaryFolder) {
  testing::ShownBoard board = Open(true);
  const std::string own = OwnTempFolder();
  ASSERT_FALSE(own.empty());
  fs::create_directory(own + "/held");
  std::ofstream(own + "/work.tmp") << "x";

  board.window->Exit1Click();
  EngineTick();
  EXPECT_TRUE(fs::is_directory(own + "/held"));
  EXPECT_FALSE(fs::exists(own + "/work.tmp"));
  EXPECT_EQ(ShellService().TempFolder(), own);
  fs::remove_all(own);
  platform::PreparedTempFolder().reset();
}

TEST_F(ClosingTest, AFileListEntryOpensInTheSameWindow) {
  testing::ShownBoard board = Open(true);
  board.window->ListBoard = true;
  board.window->Speed = 40;
  board.window->Volume = 10;
  ModeFlags().RunOnly = true;
  CurrentDocumentPath() = BoardFile();

  board.window->Exit1Click();
  EngineTick();
  EXPECT_EQ(board.window->RootDocument, nullptr);
  EXPECT_EQ(board.window->Speed, 100);
  EXPECT_EQ(board.window->Volume, 100);
  EXPECT_FALSE(ModeFlags().RunOnly);
  EXPECT_TRUE(ModeFlags().EditingTools);
  // The start-up runs again on the start timer's third tick.
  ASSERT_TRUE(board.window->StartTimer.isActive());
  for (int tick = 0; tick < 3; ++tick) board.window->StartTimerTimer();
  ASSERT_NE(board.window->RootDocument, nullptr);
  EXPECT_NE(board.window->RootDocument->FindChild("Label"), nullptr);
  EXPECT_EQ(RunService().RunningRoot(), board.window->RootDocument);
  EXPECT_FALSE(board.window->ListBoard);
  EXPECT_EQ(Startup().ExitMode, 0);
  EXPECT_FALSE(OwnTempFolder().empty());
  EXPECT_TRUE(fs::is_directory(OwnTempFolder()));
}

// The page list hides with the board window's other tool windows when the board ends, whether the
// window closes or the next board of a file list opens in it.
TEST_F(ClosingTest, ThePageListHidesWhenTheBoardEnds) {
  for (const bool nextBoard : {true, false}) {
    SCOPED_TRACE(nextBoard ? "next board" : "window closed");
    testing::ShownBoard board = Open(true);
    DocfilesService().ShowPageList();
    ASSERT_NE(PageSelectF(), nullptr);
    ASSERT_TRUE(PageSelectF()->isVisible());
    board.window->ListBoard = nextBoard;
    if (nextBoard) CurrentDocumentPath() = BoardFile();
    board.window->Exit1Click();
    EngineTick();
    EXPECT_EQ(board.window->RootDocument, nullptr);
    EXPECT_FALSE(PageSelectF() != nullptr && PageSelectF()->isVisible());
    board.window->StartTimer.stop();
    CurrentDocumentPath().clear();
    ModeFlags() = BoardModeFlags{};
  }
}

TEST_F(ClosingTest, AWindowWithoutARunningBoardEndsAfterTheClose) {
  TMainForRunF window;
  ModeFlags().EditingTools = false;
  window.show();
  window.close();
  EXPECT_TRUE(window.isVisible());
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Startup().ExitMode, 2);
}

// File dates by hand: the window's start applies the age rule to the per-user folder.
TEST_F(ClosingTest, TheAgeRuleRunsWhenTheWindowIsMade) {
  testing::TempDir tmp;
  const char* oldTmp = getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const std::string base = platform::UserTempFolder();
  const int64_t now = std::time(nullptr);
  const struct {
    const char* name;
    int64_t offset;
    bool stays;
  } cases[] = {{"old.tmp", -2 * 86400, false}, {"today.tmp", 0, true}, {"ahead.tmp", 2 * 86400, false}};
  for (const auto& c : cases) {
    const std::string path = base + "/" + c.name;
    std::ofstream(path) << "x";
    const timespec times[2] = {{static_cast<time_t>(now + c.offset), 0},
                               {static_cast<time_t>(now + c.offset), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // Forget the folder an earlier window of this test program prepared.
  platform::PreparedTempFolder().reset();

  {
    TMainForRunF window;
    for (const auto& c : cases) EXPECT_EQ(fs::exists(base + "/" + c.name), c.stays) << c.name;
    EXPECT_EQ(fs::path(OwnTempFolder()).parent_path(), base);
  }
  platform::PreparedTempFolder().reset();
  if (oldTmp)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// The user's settings of a test run, never the user's own.
TEST(LastSaveFileNameTest, KeptInTheUsersSettings) {
  QStandardPaths::setTestModeEnabled(true);
  {
    QSettings settings("Velmora", "Quillory");
    if (!settings.fileName().contains("qttest")) GTEST_SKIP() << "settings were opened outside test mode";
    settings.remove("LastSaveFileName");
  }
  EXPECT_EQ(ReadLastSaveFileName(), "");
  WriteLastSaveFileName("/home/teacher/授業/1時間目.jpeg");
  EXPECT_EQ(ReadLastSaveFileName(), "/home/teacher/授業/1時間目.jpeg");
  EXPECT_EQ(QSettings("Velmora", "Quillory").value("LastSaveFileName").toString().toStdString(),
            "/home/teacher/授業/1時間目.jpeg");
  QSettings("Velmora", "Quillory").remove("LastSaveFileName");
  QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
}  // namespace quillory::closing_test
