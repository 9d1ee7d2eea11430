// Closing the board window: the close question, the run's stop reaching the end of the board, the next
// board of a file-list board in the same window, a termination request keeping the board as its
// auto-save mode says, and the temporary folder the window prepares and removes (file dates set by hand).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Cmdline.h"
#include "core/tests/Containertest.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Pageselect.h"
#include "journal/Services.h"
#include "platform/Sysfile.h"
#include "platform/Tempfolder.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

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
    auto parts = TObj::CreateRoot("Parts", kindPicture);
    parts->SetSize(200, 100, nullptr);
    TObj::CreateChild(*parts, "Label", kindControl, -1);
    ASSERT_EQ(parts->SaveDocumentAs(PartsFile()), DocSaveResult::Saved);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  static std::string BoardFile() { return *dir / "board.bhn"; }
  // A JPEG parts board: its save writes it back without asking for a name.
  static std::string PartsFile() { return *dir / "parts.jpeg"; }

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

// --- A termination request ---

struct TerminationCase {
  const char* name;
  int32_t mode;
  bool savedBefore;  // the board is the last saved one
  enum Where { OwnFile, DatedFile, Nowhere } savedTo;
  bool player = false;
  bool changed = true;  // the board has unsaved changes
};

class TerminationTest : public ClosingTest, public ::testing::WithParamInterface<TerminationCase> {
 protected:
  void SetUp() override {
    QStandardPaths::setTestModeEnabled(true);
    QSettings("Velmora", "Quillory").remove("LastSaveFileName");
    savedDataFolder_ = Startup().DataFolder;
    Startup().DataFolder = work / "data";
    savedSettings_ = ExeDM()->Settings;
  }
  void TearDown() override {
    ExeDM()->Settings = savedSettings_;
    Startup().DataFolder = savedDataFolder_;
    QSettings("Velmora", "Quillory").remove("LastSaveFileName");
    QStandardPaths::setTestModeEnabled(false);
  }

  // The JPEG parts board copied to `file` and opened from there as the board's own file.
  testing::ShownBoard OpenCopy(const std::string& file, bool editing) {
    fs::copy_file(PartsFile(), file);
    ModeFlags().EditingTools = editing;
    std::optional<testing::ShownBoard> board = testing::OpenShownBoard(file);
    EXPECT_TRUE(board);
    CurrentDocumentPath() = file;
    return std::move(*board);
  }
  // The files below the data folder.
  std::vector<std::string> SavedInDataFolder() const {
    std::vector<std::string> files;
    std::error_code none;
    for (const auto& entry : fs::recursive_directory_iterator(work / "data", none))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
  }
  // The unsaved work: a part the user adds.
  static void AddPart(TObj& document) {
    TObj* added = TObj::CreateChild(document, "Added", kindControl, -1);
    JournalService().NotifyPartAddedOrRemoved(nullptr, added, -1, nullptr);
  }
  // Whether the board file at `path` holds the part added before the termination.
  static bool HoldsTheChange(const std::string& path) {
    const std::unique_ptr<TObj> saved = TObj::OpenDocument(path);
    return saved->kind != kindShell && saved->FindChild("Added") != nullptr;
  }

  testing::TempDir work;

 private:
  std::string savedDataFolder_;
  BoardSettings savedSettings_;
};

TEST_P(TerminationTest, TheBoardIsKeptAsTheAutoSaveModeSaysNeverOverItsFileUnasked) {
  const TerminationCase& c = GetParam();
  const std::string file = work / "lesson.jpeg";
  if (c.savedBefore) WriteLastSaveFileName(file);
  ModeFlags().player = c.player;
  testing::ShownBoard board = OpenCopy(file, !c.player);
  const std::vector<uint8_t> before = testing::ReadAll(file);
  ExeDM()->Settings.AutoSaveMode = c.mode;
  const std::string name = board.document->name;
  if (c.changed) AddPart(*board.document);

  board.window->RequestTermination();
  EngineTick();
  EXPECT_EQ(board.window->RootDocument, nullptr);
  EXPECT_EQ(Startup().ExitMode, 2);
  EXPECT_TRUE(ui.boxes.empty());

  const std::vector<std::string> dated = SavedInDataFolder();
  switch (c.savedTo) {
    case TerminationCase::OwnFile:
      EXPECT_TRUE(HoldsTheChange(file));
      EXPECT_EQ(dated, std::vector<std::string>{});
      break;
    case TerminationCase::DatedFile: {
      EXPECT_EQ(testing::ReadAll(file), before);
      ASSERT_EQ(dated.size(), 1u);
      // "<data folder>/yyyy年mm月dd日(w)/<board name> m月d日hh時mm分ss秒.jpeg"
      const fs::path saved(dated[0]);
      EXPECT_EQ(saved.parent_path().parent_path(), fs::path(work / "data"));
      EXPECT_EQ(saved.filename().string().rfind(name + " ", 0), 0u) << saved;
      EXPECT_EQ(saved.extension(), ".jpeg");
      EXPECT_TRUE(HoldsTheChange(dated[0]));
      EXPECT_EQ(ReadLastSaveFileName(), dated[0]);
      break;
    }
    case TerminationCase::Nowhere:
      EXPECT_EQ(testing::ReadAll(file), before);
      EXPECT_EQ(dated, std::vector<std::string>{});
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TerminationTest,
    ::testing::Values(
        TerminationCase{"AskingModeSavesByDate", 0, true, TerminationCase::DatedFile},
        TerminationCase{"SavingModeWritesItsOwnFile", 1, true, TerminationCase::OwnFile},
        TerminationCase{"SavingModeNeverSavedSavesByDate", 1, false, TerminationCase::DatedFile},
        TerminationCase{"OverwritingModeWritesItsOwnFile", 2, true, TerminationCase::OwnFile},
        TerminationCase{"OverwritingModeNeverSavedSavesByDate", 2, false, TerminationCase::DatedFile},
        TerminationCase{"NotSavingModeKeepsNothing", 3, true, TerminationCase::Nowhere},
        TerminationCase{"ThePlayerSavesNothing", 1, true, TerminationCase::Nowhere, true},
        // A board without unsaved changes has nothing to keep, whatever the mode would do with it.
        TerminationCase{"AskingModeUnchangedWritesNothing", 0, true, TerminationCase::Nowhere, false, false},
        TerminationCase{"SavingModeUnchangedWritesNothing", 1, true, TerminationCase::Nowhere, false, false},
        TerminationCase{"OverwritingModeNeverSavedUnchangedWritesNothing", 2, false, TerminationCase::Nowhere,
                        false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A board the user already let go (the exit panel's "end without saving") is not saved by a termination
// that arrives before it has ended.
TEST_F(TerminationTest, ABoardAlreadyClosingIsNotSavedAgain) {
  testing::ShownBoard board = OpenCopy(work / "lesson.jpeg", true);
  ExeDM()->Settings.AutoSaveMode = 0;
  AddPart(*board.document);
  board.window->BoardClosing = true;
  board.window->RequestTermination();
  EngineTick();
  EXPECT_EQ(board.window->RootDocument, nullptr);
  EXPECT_EQ(SavedInDataFolder(), std::vector<std::string>{});
}

// Today's folder in a shared save folder may be a link or another user's folder, planted before the
// save: the board that a termination keeps is not written into it. The user hears which folder is in
// the way, and the board goes into the save folder itself.
class DatedSaveTest : public TerminationTest {
 protected:
  void ExpectTheDayFolderRefused(
      const std::function<void(const fs::path& day, const fs::path& theirs)>& plant) {
    const fs::path theirs = work / "theirs";
    fs::create_directories(theirs);
    testing::ShownBoard board = OpenCopy(work / "lesson.jpeg", true);
    ExeDM()->Settings.AutoSaveMode = 0;
    AddPart(*board.document);
    const std::tm now = LocalNow();
    static const char* const kDays[] = {"日", "月", "火", "水", "木", "金", "土"};
    char name[64];
    std::snprintf(name, sizeof name, "%04d年%02d月%02d日(%s)", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, kDays[now.tm_wday % 7]);
    const fs::path day = fs::path(work / "data") / name;
    fs::create_directories(work / "data");
    plant(day, theirs);
    board.window->RequestTermination();
    EngineTick();
    EXPECT_EQ(board.window->RootDocument, nullptr);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "一時ﾌｧｲﾙの作成が出来ません。\r\r" + day.string());
    const std::vector<std::string> saved = SavedInDataFolder();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(fs::path(saved[0]).parent_path(), fs::path(work / "data"));
    EXPECT_TRUE(HoldsTheChange(saved[0]));
    EXPECT_TRUE(fs::is_empty(theirs));
  }
};

TEST_F(DatedSaveTest, ALinkAtTodaysFolderIsNotFollowed) {
  ExpectTheDayFolderRefused(
      [](const fs::path& day, const fs::path& theirs) { fs::create_directory_symlink(theirs, day); });
}

TEST_F(DatedSaveTest, AnotherUsersFolderOfTodayIsNotWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can give a folder to another user";
  ExpectTheDayFolderRefused([](const fs::path& day, const fs::path&) {
    fs::create_directory(day);
    ASSERT_EQ(::chown(day.c_str(), 4321, 4321), 0);
  });
}

// With today's folder refused, the save folder itself takes the board; there, another user may have put
// links or files at the dated names a termination is about to take. The work is never written through
// them nor lost: it goes under the next free numbered name, or into the user's own data folder when
// the save folder has none left, always as a file of the user's own, and the standard error names it.
class SharedSaveFolderTest : public TerminationTest {
 protected:
  void SetUp() override {
    TerminationTest::SetUp();
    clock.wallSeconds = std::time(nullptr);
    fs::create_directories(shared);
    fs::create_directories(work / "data");
    fs::create_directories(theirs);
    std::ofstream(theirs / "board.jpeg") << "theirs";
  }
  void TearDown() override {
    platform::SetFileChangeHook({});
    Startup().ExitStatus = 0;
    TerminationTest::TearDown();
  }

  // "<board name> m月d日hh時mm分ss秒" of the clock's time.
  std::string Stem(const std::string& board) const {
    const std::tm now = LocalTime(clock.wallSeconds);
    char time[64];
    std::snprintf(time, sizeof time, "%d月%d日%02d時%02d分%02d秒", now.tm_mon + 1, now.tm_mday, now.tm_hour,
                  now.tm_min, now.tm_sec);
    return board + " " + time;
  }
  fs::path Day() const { return shared / DayFolderName(LocalTime(clock.wallSeconds)); }
  // A link of theirs at `name`, naming their file.
  void PlantLink(const fs::path& name) const { fs::create_symlink(theirs / "board.jpeg", name); }

  // The user's own board files below the save folder and the data folder.
  std::vector<std::string> SavedFiles() const {
    std::vector<std::string> files;
    for (const fs::path& folder : {shared, fs::path(work / "data")})
      for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (platform::IsOwnFile(entry.path()) && entry.path().extension() == ".jpeg")
          files.push_back(entry.path().string());
    return files;
  }

  // Ends the program as a termination signal does, with a stroke of unsaved work on its board; what
  // the termination wrote on the standard error.
  std::string Terminate(testing::ShownBoard& board) {
    ExeDM()->Settings.SaveFolder = shared;
    ExeDM()->Settings.AutoSaveMode = 0;
    AddPart(*board.document);
    ::testing::internal::CaptureStderr();
    board.window->RequestTermination();
    EngineTick();
    return ::testing::internal::GetCapturedStderr();
  }

  testing::ManualClock clock;
  const fs::path shared = work / "shared";
  const fs::path theirs = work / "theirs";
};

TEST_F(SharedSaveFolderTest, TheWorkGoesPastWhatOthersPlantedIntoAFileOfTheUsersOwn) {
  enum Taken { kOneLink, kEveryName, kTheirFile };
  struct Case {
    const char* name;
    bool dayLink;  // today's folder a link of theirs, else a folder of theirs
    Taken taken;
  };
  std::vector<Case> cases = {{"a link at the name", true, kOneLink}, {"every name taken", true, kEveryName}};
  if (::geteuid() == 0) {  // only the administrator can give a file or folder to another user
    cases.push_back({"their folder and their file at the name", false, kTheirFile});
    cases.push_back({"their folder and every name taken", false, kEveryName});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& folder : {shared, fs::path(work / "data")}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    fs::remove(work / "lesson.jpeg");
    ui.boxes.clear();
    testing::ShownBoard board = OpenCopy(work / "lesson.jpeg", true);
    const std::string stem = Stem(board.document->name);
    if (c.dayLink) {
      fs::create_directory_symlink(theirs, Day());
    } else {
      fs::create_directory(Day());
      ASSERT_EQ(::chown(Day().c_str(), 4321, 4321), 0);
    }
    if (c.taken == kTheirFile) {
      std::ofstream(shared / (stem + ".jpeg")) << "theirs";
      ASSERT_EQ(::chown((shared / (stem + ".jpeg")).c_str(), 4321, 4321), 0);
    } else {
      PlantLink(shared / (stem + ".jpeg"));
    }
    if (c.taken == kEveryName)
      for (int n = 2; n <= 50; ++n) PlantLink(shared / (stem + "(" + std::to_string(n) + ").jpeg"));

    const std::string said = Terminate(board);
    EXPECT_EQ(board.window->RootDocument, nullptr);
    const std::string expected =
        (c.taken == kEveryName ? fs::path(work / "data") / (stem + ".jpeg") : shared / (stem + "(2).jpeg"))
            .string();
    EXPECT_EQ(SavedFiles(), std::vector<std::string>{expected}) << said;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "一時ﾌｧｲﾙの作成が出来ません。\r\r" + Day().string());
    EXPECT_TRUE(platform::IsOwnFile(expected));
    EXPECT_TRUE(HoldsTheChange(expected));
    EXPECT_NE(said.find("終了時の保存: 未保存の変更を保存しました: " + expected + "\n"), std::string::npos)
        << said;
    EXPECT_EQ(Startup().ExitStatus, 0);
    std::ifstream in(theirs / "board.jpeg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
    if (c.taken == kTheirFile) EXPECT_EQ(testing::ReadAll(shared / (stem + ".jpeg")).size(), 6u);
    fs::remove(Day());
  }
}

// Where even the user's own data folder cannot take the work, the termination says so and ends with a
// failing status: it never reports a save that did not happen.
TEST_F(SharedSaveFolderTest, AWorkSavedNowhereIsReportedAsLost) {
  testing::ShownBoard board = OpenCopy(work / "lesson.jpeg", true);
  PlantLink(shared / (Stem(board.document->name) + ".jpeg"));
  platform::SetFileChangeHook([] { return ENOSPC; });
  const std::string said = Terminate(board);
  platform::SetFileChangeHook({});
  EXPECT_EQ(board.window->RootDocument, nullptr);
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{});
  EXPECT_NE(said.find("終了時の保存: 未保存の変更をどこにも保存できませんでした。\n"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("保存しました"), std::string::npos) << said;
  EXPECT_EQ(Startup().ExitStatus, 1);
}

// A termination that arrives while a save lets waiting messages run waits for it: the save writes the
// whole board into its file, and then the program ends without writing anything more.
TEST_F(TerminationTest, ATerminationDuringASaveEndsTheProgramOnceTheSaveHasFinished) {
  const std::string file = work / "lesson.jpeg";
  WriteLastSaveFileName(file);
  testing::ShownBoard board = OpenCopy(file, true);
  ExeDM()->Settings.AutoSaveMode = 0;
  AddPart(*board.document);
  int32_t pumps = 0;
  ui.onPump = [&] {
    if (pumps++ == 0) board.window->RequestTermination();
  };
  board.window->PostCommand(nullptr, 0, BoardCommand::bcSave);
  board.window->UpdatePass();
  ui.onPump = nullptr;
  // The save ran, letting messages run, and the board is still there.
  ASSERT_GT(pumps, 0);
  EXPECT_NE(board.window->RootDocument, nullptr);

  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        EngineTick();
        return board.window->RootDocument == nullptr;
      },
      60000));
  EXPECT_EQ(Startup().ExitMode, 2);
  EXPECT_TRUE(HoldsTheChange(file));
  EXPECT_EQ(SavedInDataFolder(), std::vector<std::string>{});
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
