// The full program runs a board whose start script loads a second board: the user is asked once, and
// after Yes the program the request names is started on the second board in a process of its own, which
// shows it. The first program runs here with the programs' services; the request it queues for itself is
// handed to the built QuilloryPro, since this test program is not it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "apps/tests/Programsuite.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "platform/Sysfile.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/Childprocess.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::loadboard_test {
namespace {

using Words = std::vector<std::string>;

// Sets environment variables for its life and puts the earlier values back.
class ScopedEnvironment {
 public:
  void Set(const char* name, const std::string& value) {
    const char* before = std::getenv(name);
    saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The argument words of a process.
Words CommandLineOf(const std::string& pid) {
  std::istringstream in(testing::ProcessCommandLine(std::stol(pid)));
  Words words;
  for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
  return words;
}

// The process ids whose first argument is `program`.
std::vector<std::string> ProcessesOf(const std::string& program) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const Words words = CommandLineOf(pid);
    if (!words.empty() && words[0] == program) found.push_back(pid);
  }
  return found;
}

class LoadBoardTest : public testing::ProgramSuiteTest {
 protected:
  // The boards are saved before any board window opens (see the board-run tests). The suite's file cache
  // keeps the request "Load" queues.
  static void SetUpTestSuite() {
    ProgramSuiteTest::SetUpTestSuite();
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 320;
    root->height = 240;
    TObj* loader = TObj::CreateChild(*root, "Loader", kindControl, -1);
    loader->scriptData.script = "y = @simstart ? Load(\"second board.bhn\", \"/S3 other.bhn\") : 0;";
    CompilePart(*loader, false);
    ASSERT_EQ(root->SaveDocument(*dir / "first.bhn", false, -1), DocSaveResult::Saved);
    testing::WriteAll(*dir / "second board.bhn",
                      testing::ReadAll(QUILLORY_FIXTURES "/whiteboard/inked_board.bhn"));
  }
};

TEST_F(LoadBoardTest, StartScriptLoadsASecondBoardIntoAProcessOfItsOwnAfterYes) {
  // Should anything start this test program on the request, it runs no test.
  ScopedEnvironment environment;
  environment.Set("GTEST_FILTER", "NoTestAtAll");
  testing::RecordingUiHost ui;
  ui.answers = {platform::mrYes};
  {
    // No tick runs while the board is shown, so the request stays in the queue.
    auto board = testing::OpenShownBoard(*dir / "first.bhn");
    ASSERT_TRUE(board);
  }
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("ﾌｧｲﾙ名 : " + (*dir / "second board.bhn") + "\r引数   : /S3\r"),
            std::string::npos)
      << ui.boxes[0].text;
  const Words queue = files->commandQueue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0], ProgramPath());

  // The second program writes its readiness into a pipe that stands in for its output.
  for (const char* folder : {"home", "tmp", "run"}) std::filesystem::create_directory(*dir / folder);
  std::filesystem::permissions(*dir / "run", std::filesystem::perms::owner_all);
  environment.Set("HOME", *dir / "home");
  environment.Set("TMPDIR", *dir / "tmp");
  environment.Set("XDG_RUNTIME_DIR", *dir / "run");
  environment.Set("QT_QPA_PLATFORM", "offscreen");
  environment.Set("QUILLORY_ANNOUNCE_READY", "1");
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const int savedOut = ::dup(1);
  ::fflush(stdout);
  ::dup2(output[1], 1);
  const std::string result = RunService().ShellOpen(QUILLORY_PRO_PROGRAM, queue[1]);
  ::dup2(savedOut, 1);
  ::close(savedOut);
  ::close(output[1]);
  EXPECT_EQ(result, "");

  std::string got;
  const bool ready = testing::ReadUntil(output[0], "ready\n", got);
  // The second program holds its board: a further "Load" of it would find it in use.
  platform::OpenFailure failure = platform::OpenFailure::None;
  EXPECT_FALSE(platform::OpenShared(*dir / "second board.bhn", platform::FileAccess::ReadWrite,
                                    platform::FileShare::Read, platform::FileCreate::OpenExisting, &failure)
                   .valid());
  EXPECT_EQ(failure, platform::OpenFailure::SharingViolation);
  // Other tests may run the same program at the same time: only the one with the second board counts.
  int started = 0;
  for (const std::string& pid : ProcessesOf(QUILLORY_PRO_PROGRAM)) {
    const Words words = CommandLineOf(pid);
    if (words.size() > 1 && words[1] == *dir / "second board.bhn") {
      EXPECT_EQ(words, (Words{QUILLORY_PRO_PROGRAM, *dir / "second board.bhn", "/S3"}));
      ::kill(std::stoi(pid), SIGTERM);
      ++started;
    }
  }
  EXPECT_TRUE(ready) << got;
  // The pipe closes when the second program has ended.
  EXPECT_FALSE(testing::ReadUntil(output[0], "", got));
  ::close(output[0]);
  EXPECT_EQ(started, 1);
}

}  // namespace
}  // namespace quillory::loadboard_test
