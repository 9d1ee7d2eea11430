// The full program runs a board whose launcher part names a small program in the board's folder: when
// the launcher's page turns to 0 the user is asked; after Yes the program starts with the launcher's
// arguments as separate words (no shell in between), after No nothing is queued.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/tests/Programsuite.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::exelauncher_test {
namespace {

using Words = std::vector<std::string>;

class ExeLauncherTest : public testing::ProgramSuiteTest {
 protected:
  static void SetUpTestSuite() {
    ProgramSuiteTest::SetUpTestSuite();
    // The program prints each argument it gets on a line of its own, in brackets.
    {
      std::ofstream program(*dir / "echoargs");
      program << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";
    }
    std::filesystem::permissions(*dir / "echoargs", std::filesystem::perms::owner_all);
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 320;
    root->height = 240;
    TObj* launcher = TObj::CreateChild(*root, "Launcher", kindExecution, -1);
    launcher->InsertPage(1, "OPEN", -1);
    launcher->scriptData.script =
        "_CommandLine$ = \"./echoargs\";\r\n_CommandArg$ = \"one \\\"two three\\\" $HOME;x\";\r\n";
    CompilePart(*launcher, true);
    launcher->SetPagePos(1);
    ASSERT_EQ(root->SaveDocument(*dir / "board.bhn", false, -1), DocSaveResult::Saved);
  }
  // Opens the board, turns its launcher to page 0 during the run and answers the question with
  // `answer`; the command requests queued meanwhile.
  Words TurnLauncherToPageZero(int answer, testing::RecordingUiHost& ui) {
    ui.answers = {answer};
    auto board = testing::OpenShownBoard(*dir / "board.bhn");
    EXPECT_TRUE(board);
    if (!board) return {};
    EXPECT_EQ(board->document->children.size(), 1u);
    if (board->document->children.size() != 1) return {};
    TObj* launcher = board->document->children[0].get();
    EXPECT_EQ(launcher->GetVariableText("_CommandLine$"), "./echoargs");
    launcher->SetPagePos(0);
    return files->commandQueue();
  }
};

TEST_F(ExeLauncherTest, AfterNoNothingRuns) {
  testing::RecordingUiHost ui;
  EXPECT_TRUE(TurnLauncherToPageZero(platform::mrNo, ui).empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find(*dir / "echoargs"), std::string::npos) << ui.boxes[0].text;
}

TEST_F(ExeLauncherTest, AfterYesTheProgramInTheBoardsFolderGetsItsArgumentsAsWords) {
  testing::RecordingUiHost ui;
  const Words queue = TurnLauncherToPageZero(platform::mrYes, ui);
  ASSERT_EQ(ui.boxes.size(), 1u);
  ASSERT_EQ(queue, (Words{*dir / "echoargs", "one \"two three\" $HOME;x"}));
  // The command thread's opener, with the program's output going into a pipe.
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const int savedOut = ::dup(1);
  ::fflush(stdout);
  ::dup2(output[1], 1);
  const std::string result = RunService().ShellOpen(queue[0], queue[1]);
  ::dup2(savedOut, 1);
  ::close(savedOut);
  ::close(output[1]);
  EXPECT_EQ(result, "");
  std::string got;
  testing::ReadUntil(output[0], "", got);
  EXPECT_EQ(got, "[one]\n[two three]\n[$HOME;x]\n");
  ::close(output[0]);
}

}  // namespace
}  // namespace quillory::exelauncher_test
