// The built programs started as children under the offscreen platform with a board file: each shows its
// board (or a box that waits for an answer) and ends with code 0 on SIGTERM, SIGINT or SIGHUP, leaving no
// process, no work files and the file as it was; a board without unsaved changes is saved nowhere,
// whatever its auto-save mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QStringList>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/tests/Programprocess.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Binio.h"
#include "core/tests/Containertest.h"
#include "platform/Shellopen.h"
#include "whiteboard/Boardsettings.h"
#include "whiteboard/Krexepanel3.h"

namespace quillory::programs_test {
namespace {

struct ProgramCase {
  std::string name;
  std::string program;
  std::string fixture;
  std::string board;  // the name the board file is started under
  int signal;
  std::string waitFor;  // the announcement after which the signal is sent: "ready", or "modal" for a box
};

class ProgramTest : public ::testing::TestWithParam<ProgramCase> {};

// Regular files left anywhere below `folder`.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

TEST_P(ProgramTest, EndsOnATerminationSignalWithCodeZeroLeavingTheFileAsItWas) {
  const ProgramCase& c = GetParam();
  testing::TempDir dir;
  testing::ProgramProcess child(dir.path());
  const std::string board = dir / c.board;
  testing::WriteAll(board, testing::ReadAll(c.fixture));
  const std::vector<uint8_t> before = testing::ReadAll(board);
  ASSERT_TRUE(child.Start(c.program, {QString::fromStdString(board)}));
  // The first paint of the board, or a box waiting for an answer, is the moment to send the signal.
  ASSERT_TRUE(child.WaitForLine(c.waitFor)) << child.Errors();

  EXPECT_EQ(child.EndBySignal(c.signal), 0) << child.Errors();
  EXPECT_EQ(FilesBelow(dir / "tmp"), std::vector<std::string>{});
  EXPECT_EQ(testing::ReadAll(board), before);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramTest,
    ::testing::Values(
        ProgramCase{"QuilloryProBoard", QUILLORY_PRO_PROGRAM, QUILLORY_FIXTURES "/whiteboard/inked_board.bhn",
                    "lesson.bhn", SIGTERM, "ready"},
        ProgramCase{"QuilloryProInterrupted", QUILLORY_PRO_PROGRAM,
                    QUILLORY_FIXTURES "/whiteboard/inked_board.bhn", "lesson.bhn", SIGINT, "ready"},
        ProgramCase{"QuilloryProHungUp", QUILLORY_PRO_PROGRAM,
                    QUILLORY_FIXTURES "/whiteboard/inked_board.bhn", "lesson.bhn", SIGHUP, "ready"},
        ProgramCase{"KRPlayerHungUp", QUILLORY_PLAYER_PROGRAM, QUILLORY_FIXTURES "/documents/parts571.jpg",
                    "lesson.jpeg", SIGHUP, "ready"},
        ProgramCase{"KRPlayerJpegParts", QUILLORY_PLAYER_PROGRAM, QUILLORY_FIXTURES "/documents/parts571.jpg",
                    "lesson.jpeg", SIGTERM, "ready"},
        // A file of a kind it cannot open yet goes into a new board, which says so in a box.
        ProgramCase{"QuilloryProBoxOfAFileItCannotOpen", QUILLORY_PRO_PROGRAM,
                    QUILLORY_FIXTURES "/scriptlist/utf8.txt", "notes.xyz", SIGTERM, "modal"},
        ProgramCase{"QuilloryProBoxInterrupted", QUILLORY_PRO_PROGRAM,
                    QUILLORY_FIXTURES "/scriptlist/utf8.txt", "notes.xyz", SIGINT, "modal"},
        ProgramCase{"QuilloryProBoxHungUp", QUILLORY_PRO_PROGRAM, QUILLORY_FIXTURES "/scriptlist/utf8.txt",
                    "notes.xyz", SIGHUP, "modal"},
        // The player's start-up names a file it cannot play in a box.
        ProgramCase{"KRPlayerBoxOfAFileItCannotPlay", QUILLORY_PLAYER_PROGRAM,
                    QUILLORY_FIXTURES "/docfiles/sound.wav", "chime.wav", SIGTERM, "modal"},
        // Parts whose records claim 60000 x 60000 pixels are named in a box, not read at that size.
        ProgramCase{"QuilloryProPartsOfImpossibleSizes", QUILLORY_PRO_PROGRAM,
                    QUILLORY_FIXTURES "/documents/hugecontent.bhn", "lesson.bhn", SIGTERM, "modal"},
        ProgramCase{"KRPlayerPartsOfImpossibleSizes", QUILLORY_PLAYER_PROGRAM,
                    QUILLORY_FIXTURES "/documents/hugecontent.bhn", "lesson.bhn", SIGHUP, "modal"}),
    [](const auto& info) { return info.param.name; });

// --- A signal during a long open ---

// What the program's main thread waits in, as the kernel names it; empty when it cannot be read.
std::string WaitChannel(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string name;
  std::getline(in, name);
  return name;
}

// A board file that never finishes opening (a pipe nobody writes into) holds the start-up; a termination
// signal ends the program all the same, with code 0.
TEST(LongOpenTest, ATerminationSignalEndsTheProgramWhileItsBoardIsStillOpening) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    testing::TempDir dir;
    testing::ProgramProcess child(dir.path());
    const std::string board = dir / "lesson.bhn";
    ASSERT_EQ(::mkfifo(board.c_str(), 0600), 0);
    ASSERT_TRUE(child.Start(QUILLORY_PRO_PROGRAM, {QString::fromStdString(board)}));
    // The open of the pipe waits for a writer, a state only the kernel shows: it is read until it is
    // there, for a minute at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::string waiting;
    while (child.Pid() != 0 && (waiting = WaitChannel(child.Pid())) != "wait_for_partner") {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never waited in the open: " << waiting;
      std::this_thread::yield();
    }
    EXPECT_EQ(child.EndBySignal(signal), 0) << signal << child.Errors();
    EXPECT_EQ(FilesBelow(dir / "tmp"), std::vector<std::string>{});
  }
}

// --- A hang-up of a board without unsaved changes ---

struct HangUpCase {
  std::string name;
  std::string program;
  std::string board;  // "lesson.bhn" or "lesson.jpeg" (a board whose save writes its own file)
  int32_t autoSaveMode;
  bool savedBefore;  // the settings name the board as the last saved one
};

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {};

// A board of one labelled part, without settings of its own: it takes the data folder's standard ones.
void WriteBoard(const std::string& path) {
  const bool parts = std::filesystem::path(path).extension() == ".jpeg";
  std::unique_ptr<TObj> root = TObj::CreateRoot("lesson", parts ? kindPicture : kindControl);
  root->SetSize(320, 240, nullptr);
  TObj::CreateChild(*root, "Label", kindControl, -1);
  ASSERT_EQ(parts ? root->SaveDocumentAs(path) : root->SaveDocument(path, false, -1), DocSaveResult::Saved);
}

// The standard settings file of the data folder, with the auto-save mode `mode`.
void WriteStandardSettings(const std::string& dataFolder, int32_t mode) {
  BoardSettings settings = StandardSettings();
  settings.AutoSaveMode = mode;
  settings.BoardWidth = 320;
  settings.BoardHeight = 240;
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  out.Text("KRConfigData 1.0");
  WriteSettingsRecord(out, settings, nullptr);
  std::filesystem::create_directories(dataFolder + "/設定");
  testing::WriteAll(dataFolder + "/設定/標準設定.krs", bytes);
}

// The boards saved below the data folder.
std::vector<std::string> BoardsBelow(const std::string& folder) {
  std::vector<std::string> boards;
  for (const std::string& file : FilesBelow(folder))
    if (std::filesystem::path(file).extension() == ".jpeg") boards.push_back(file);
  return boards;
}

// Whatever the auto-save mode would do with unsaved changes, a board opened and left as it was is
// written nowhere: neither over its own file nor under a new dated name.
TEST_P(HangUpTest, ABoardWithoutUnsavedChangesIsWrittenNowhereAndTheProgramEnds) {
  const HangUpCase& c = GetParam();
  testing::TempDir dir;
  testing::ProgramProcess child(dir.path());
  const std::string data = dir / "home/Documents/Quillory";
  WriteStandardSettings(data, c.autoSaveMode);
  const std::string board = dir / c.board;
  WriteBoard(board);
  const std::vector<uint8_t> before = testing::ReadAll(board);
  if (c.savedBefore) {
    std::filesystem::create_directories(dir / "home/.config/Velmora");
    const std::string line = "[General]\nLastSaveFileName=" + board + "\n";
    testing::WriteAll(dir / "home/.config/Velmora/Quillory.conf",
                      std::vector<uint8_t>(line.begin(), line.end()));
  }
  child.environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir / "home/.config"));
  ASSERT_TRUE(child.Start(c.program, {QString::fromStdString(board)}));
  ASSERT_TRUE(child.WaitForLine("ready")) << child.Errors();

  EXPECT_EQ(child.EndBySignal(SIGHUP), 0) << child.Errors();
  EXPECT_EQ(testing::ReadAll(board), before);
  EXPECT_EQ(BoardsBelow(data), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HangUpTest,
    ::testing::Values(HangUpCase{"AskingMode", QUILLORY_PRO_PROGRAM, "lesson.bhn", 0, false},
                      HangUpCase{"SavingMode", QUILLORY_PRO_PROGRAM, "lesson.jpeg", 1, true},
                      HangUpCase{"OverwritingMode", QUILLORY_PRO_PROGRAM, "lesson.jpeg", 2, true},
                      HangUpCase{"OverwritingModeNeverSaved", QUILLORY_PRO_PROGRAM, "lesson.jpeg", 2, false},
                      HangUpCase{"ThePlayer", QUILLORY_PLAYER_PROGRAM, "lesson.jpeg", 1, true}),
    [](const auto& info) { return info.param.name; });

// The new-board panel's process: the program started with the queued arguments paints its new board and
// ends with code 0 on SIGTERM.
TEST(NewBoardProcessTest, TheQueuedArgumentsStartABoardThatEndsOnATerminationSignal) {
  testing::TempDir dir;
  testing::ProgramProcess child(dir.path());
  QStringList arguments;
  for (const std::string& word :
       platform::SplitArguments(platform::JoinArguments(NewBoardArguments(640, 480, "Lesson"))))
    arguments << QString::fromStdString(word);
  ASSERT_TRUE(child.Start(QUILLORY_PRO_PROGRAM, arguments));
  ASSERT_TRUE(child.WaitForLine("ready")) << child.Errors();
  EXPECT_EQ(child.EndBySignal(SIGTERM), 0) << child.Errors();
}

}  // namespace
}  // namespace quillory::programs_test
