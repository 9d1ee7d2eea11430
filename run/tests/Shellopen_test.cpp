// The run engine's opening of files and programs, and the one launch permission that a board's scripts
// ask before anything is opened for them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "platform/Shellopen.h"
#include "platform/tests/Testprograms.h"
#include "run/Simmain.h"
#include "script/tests/Scripttree.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::shellopen_test {
namespace {

using testing::ArgumentFifo;
using testing::ProgramFolder;
using testing::RecorderBody;
using testing::WriteScript;
using Words = std::vector<std::string>;

// The engine with the message window's lines written down.
class LoggingEngine final : public TSimMainF {
 public:
  void AddLine(const std::string& line) override { lines.push_back(line); }
  Words lines;
};

// A script tree with the real run engine in the run slot, a user who answers from a queue, and the
// desktop's opener replaced by a script that notes each item it gets.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest()
      : previousRun_(RunSlot::Install(&engine)),
        previousOpener_(platform::InstallDesktopOpener(dir / "opener")) {
    InstallSimMain(&engine);
    SetOpenerExit(0);
  }
  ~EngineTest() override {
    platform::InstallDesktopOpener(previousOpener_);
    InstallSimMain(nullptr);
    RunSlot::Install(previousRun_);
  }
  // The opener appends its argument and a zero byte to the file "opened" and ends with `code`.
  void SetOpenerExit(int code) {
    WriteScript(dir / "opener",
                "printf '%s\\0' \"$@\" >> '" + (dir / "opened") + "'\nexit " + std::to_string(code) + "\n");
  }
  Words Opened() const {
    std::ifstream in(dir / "opened");
    Words words;
    for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
    return words;
  }

  testing::ScriptTree tree;
  testing::RecordingUiHost ui;
  LoggingEngine engine;
  ProgramFolder dir;

 private:
  RunServices* previousRun_;
  std::string previousOpener_;
};

// --- ShellOpen ---

std::string Failure(const std::string& text, const std::string& command, const std::string& argument) {
  return "子プロセスの起動に失敗しました。\r\n" + text + "\r\rﾌｧｲﾙ名 : " + command + "\r引数   : " + argument;
}

TEST_F(EngineTest, DriversLibrariesAndEmptyCommandsOpenNothing) {
  for (const char* command : {"", "lib.dll", "x.Dll", "driver.SYS", "a.sys"})
    EXPECT_EQ(engine.ShellOpen(command, "a b"), "") << command;
  EXPECT_EQ(Opened(), Words{});
}

struct OpenerFailure {
  int exitCode;
  const char* text;
};

TEST_F(EngineTest, OpenerFailuresGiveTheTextWithCommandAndArgumentUnchanged) {
  const OpenerFailure cases[] = {
      {2, "指定されたファイルが見つかりませんでした。"},
      {3, "指定されたファイル名拡張子には､ アプリケーションが関連付けられていません。"},
      {4, "ファイル名の関連付けが不完全､ または無効です。"},
  };
  for (const OpenerFailure& c : cases) {
    SetOpenerExit(c.exitCode);
    const std::string command = dir / "a file.txt";
    EXPECT_EQ(engine.ShellOpen(command, "  x  "), Failure(c.text, command, "  x  ")) << c.exitCode;
  }
  SetOpenerExit(0);
  EXPECT_EQ(engine.ShellOpen("http://example.invalid/?q=a b", "x"), "");
  EXPECT_EQ(engine.ShellOpen("*", "/some folder"), "");
  EXPECT_EQ(Opened(), (Words{dir / "a file.txt", dir / "a file.txt", dir / "a file.txt",
                             "http://example.invalid/?q=a b", "/some folder"}));
}

TEST_F(EngineTest, ProgramThatCannotStartGivesTheSystemsTextOrReason) {
  {
    std::ofstream out(dir / "garbage");
    out << "\x7f"
           "ELX not a program";
  }
  ::chmod((dir / "garbage").c_str(), 0700);
  EXPECT_EQ(engine.ShellOpen(dir / "garbage", "a"),
            Failure(".EXEファイルが無効です (Win32 .EXEではないか､ .EXEイメージ内のエラーです)。",
                    dir / "garbage", "a"));
  // A program whose interpreter is missing counts as a missing file.
  {
    std::ofstream out(dir / "orphan");
    out << "#!" << (dir / "no-such-interpreter") << "\n";
  }
  ::chmod((dir / "orphan").c_str(), 0700);
  EXPECT_EQ(engine.ShellOpen(dir / "orphan", ""),
            Failure("指定されたファイルが見つかりませんでした。", dir / "orphan", ""));
  // A failure the system names no code for gives the system's own reason: the argument is passed whole,
  // and one word beyond the system's limit is refused rather than cut.
  WriteScript(dir / "prog", "");
  const std::string huge(200000, 'h');
  EXPECT_EQ(engine.ShellOpen(dir / "prog", huge), Failure(std::strerror(E2BIG), dir / "prog", huge));
}

struct ProgramCase {
  const char* name;
  std::string argument;
  Words words;
};

TEST_F(EngineTest, ProgramsGetTheArgumentWholeAndExactly) {
  const std::string longWord(3000, 'w');
  const ProgramCase cases[] = {
      {"BlanksOnly", "   ", {}},
      {"Words", "one \"two words\" $(touch pwned) ;|&", {"one", "two words", "$(touch", "pwned)", ";|&"}},
      {"LongerThanTheOldBuffer", "a " + longWord, {"a", longWord}},
  };
  for (const ProgramCase& c : cases) {
    ArgumentFifo fifo(dir / (std::string("args-") + c.name));
    WriteScript(dir / "prog", RecorderBody(fifo.path()));
    EXPECT_EQ(engine.ShellOpen(dir / "prog", c.argument), "") << c.name;
    EXPECT_EQ(fifo.Words(), c.words) << c.name;
  }
}

// --- The launch permission ---

TEST_F(EngineTest, ABoardIsAskedOnceAndTheAnswerHolds) {
  TObj& first = tree.Part("P", "");
  TObj& second = tree.Part("Q", "");
  ui.answers = {platform::mrYes};
  EXPECT_TRUE(engine.MayLaunch(first, "/d/sub.bhn", "/S3"));
  EXPECT_TRUE(engine.MayLaunch(second, "/d/other.bhn", ""));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].buttons, platform::MsgButtons::YesNo);
  EXPECT_EQ(ui.boxes[0].text,
            "部品 Board/P が次のファイルを開こうとしています。\r\rﾌｧｲﾙ名 : /d/sub.bhn\r引数   : /S3\r\r"
            "開くことを許可しますか?");
  EXPECT_EQ(engine.lines, Words{});
}

TEST_F(EngineTest, ARefusalHoldsAndIsLoggedEachTime) {
  TObj& part = tree.Part("P", "");
  ui.answers = {platform::mrNo, platform::mrYes};
  EXPECT_FALSE(engine.MayLaunch(part, "/d/sub.bhn", ""));
  EXPECT_FALSE(engine.MayLaunch(part, "http://x.invalid/", ""));
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(engine.lines, (Words{"Board/P >> ファイル /d/sub.bhn を開くことは許可されていません。",
                                 "Board/P >> ファイル http://x.invalid/ を開くことは許可されていません。"}));
}

TEST_F(EngineTest, ClearingOrClosingTheBoardAsksAgain) {
  ui.answers = {platform::mrYes, platform::mrNo, platform::mrYes, platform::mrYes};
  EXPECT_TRUE(engine.MayLaunch(tree.Part("P", ""), "a.bhn", ""));
  engine.ClearLaunchPermission();
  EXPECT_FALSE(engine.MayLaunch(tree.Part("Q", ""), "a.bhn", ""));
  // Another board asks for itself.
  std::unique_ptr<TObj> other = TObj::CreateRoot("Other", kindControl);
  EXPECT_TRUE(engine.MayLaunch(*other, "a.bhn", ""));
  EXPECT_EQ(engine.LaunchAnswerOf(*tree.root), TSimMainF::LaunchAnswer::Ask);
  other.reset();
  std::unique_ptr<TObj> next = TObj::CreateRoot("Next", kindControl);
  EXPECT_EQ(engine.LaunchAnswerOf(*next), TSimMainF::LaunchAnswer::Ask);
  EXPECT_TRUE(engine.MayLaunch(*next, "a.bhn", ""));
  EXPECT_EQ(ui.boxes.size(), 4u);
}

// --- "Load" with the real engine ---

TEST_F(EngineTest, LoadAsksOncePerBoardAndHandsTheProgramOnlyThePathAndSwitches) {
  TFileM files(TFileM::kMinBudget);
  TFileM* const previousFiles = InstallFileM(&files);
  tree.services.shell.dataFolder = dir / "";
  WriteScript(dir / "sub.bhn", "");
  WriteScript(dir / "two.jpeg", "");
  ui.answers = {platform::mrYes};
  tree.Run(tree.Part("P", "y = Load(\"sub.bhn\", \"/S3 other.bhn\");"));
  tree.Run(tree.Part("Q", "y = Load(\"\\\\two.jpeg\", \"/V20\");"));
  InstallFileM(previousFiles);
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(engine.lines, Words{"Board/P >> Load関数の引数 other.bhn は使えないため、無視しました。"});
  const Words queue = files.commandQueue();
  ASSERT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue[0], ProgramPath());
  EXPECT_EQ(queue[2], ProgramPath());
  // The queued requests run through the engine, a recorder standing in for this program.
  const std::pair<std::string, Words> expected[] = {{queue[1], {dir / "sub.bhn", "/S3"}},
                                                    {queue[3], {dir / "two.jpeg", "/V20"}}};
  for (const auto& [argument, words] : expected) {
    ArgumentFifo fifo(dir / "args");
    WriteScript(dir / "launcher", RecorderBody(fifo.path()));
    EXPECT_EQ(engine.ShellOpen(dir / "launcher", argument), "");
    EXPECT_EQ(fifo.Words(), words);
    std::filesystem::remove(dir / "args");
  }
}

}  // namespace
}  // namespace quillory::shellopen_test
