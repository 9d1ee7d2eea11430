/*
 * Starts real programs from temporary folders and checks what they were given and what the caller
 * got back. The programs are small scripts that report through a pipe, so reading it collects
 * their words and also shows that they ran. Documents, addresses and folders go to a desktop
 * opener, which is replaced by such a script and put back afterwards. The argument text has its
 * own tests, because OpenWithDesktop takes one string and the program must receive separate words.
 */
#include "platform/Shellopen.h"

#include <gtest/gtest.h>

#include <thread>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/Testprograms.h"
#include "tests/Scopedpath.h"

namespace quillory::shellopen_test {
namespace {

using platform::JoinArguments;
using platform::OpenWithDesktop;
using platform::SplitArguments;
using testing::ArgumentFifo;
using testing::ProgramFolder;
using testing::RecorderBody;
using testing::WriteScript;
using Words = std::vector<std::string>;

TEST(ShellopenTest, SplitsParameterTextIntoWords) {
  // A backslash is special only in front of a quote, so the path keeps its single ones. Before a
  // quote each pair gives one backslash, and an odd one left over makes the quote a plain
  // character: three backslashes and a quote give one backslash and a quote. Quotes may open in
  // the middle of a word, and an empty pair is an empty word.
  const std::pair<std::string, Words> cases[] = {
      {"", {}},
      {"  a  b ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"C:\\dir\\x.txt", {"C:\\dir\\x.txt"}},
      {"a\\\"b", {"a\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(SplitArguments(text), words) << text;
}

TEST(ShellopenTest, JoinedWordsSplitBackExactly) {
  // Only the round trip is fixed, not the way JoinArguments quotes. Words that end in backslashes
  // matter most: a closing quote put straight after them would be read as part of the word.
  const Words cases[] = {
      {},
      {""},
      {"plain", "/S3"},
      {"a b", "\t", "\"", "a\"b", "\\", "a\\", "a\\\\", "\\\"", "x\\\"y\\"},
      {"$(touch x)", "; rm -rf ~", "`id`", "a|b&c>d", "'single'"},
  };
  for (const Words& words : cases)
    EXPECT_EQ(SplitArguments(JoinArguments(words)), words) << JoinArguments(words);
}

TEST(ShellopenTest, ProgramsGetTheirArgumentsExactlyAndShellCharactersStayInert) {
  ProgramFolder dir;
  ArgumentFifo fifo(dir / "args");
  WriteScript(dir / "prog", RecorderBody(fifo.path()));
  // A shell that evaluated this word would create the file "pwned", whose absence is checked after
  // the words have arrived. An expanded "*" or a dropped empty word would show in the comparison.
  const std::string trap = "$(touch " + (dir / "pwned") + ")";
  const Words words{"one", "two words", trap,  "`touch " + (dir / "pwned") + "`", ";", "|", "&&",
                    "*",   "",          "a\"b"};
  EXPECT_TRUE(OpenWithDesktop(dir / "prog", JoinArguments(words)).ok());
  EXPECT_EQ(fifo.Words(), words);
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(ShellopenTest, AStartedProgramIsNotWaitedFor) {
  ProgramFolder dir;
  ArgumentFifo started(dir / "started");
  ::mkfifo((dir / "gate").c_str(), 0600);
  // The program stays until the test opens the gate (or gives up after two minutes, which fails the test).
  WriteScript(dir / "prog", "printf x > '" + started.path() + "'\ntimeout 120 sh -c \"read x < '" +
                                (dir / "gate") + "'\"\nprintf x > '" + (dir / "ended") + "'\n");
  EXPECT_TRUE(OpenWithDesktop(dir / "prog", "").ok());
  // This returns once the script has written its first mark, so the program is running. Since
  // "ended" does not exist yet, the open came back without waiting for it.
  ASSERT_TRUE(started.Words().has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "ended"));
  // Opening a pipe for writing blocks until a reader has opened it, so this also waits for the
  // script to reach its read. The newline sent next completes that read.
  const int gate = ::open((dir / "gate").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(gate, 0);
  EXPECT_EQ(::write(gate, "\n", 1), 1);
  ::close(gate);
  // The program ends on its own once the gate opens; the folder goes only after it has.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(dir / "ended") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(std::filesystem::exists(dir / "ended"));
}

TEST(ShellopenTest, ProgramThatCannotStartGivesItsCode) {
  ProgramFolder dir;
  {
    // The inner block closes the stream before the file is started, because the system refuses to
    // run a file that is open for writing.
    std::ofstream out(dir / "garbage");
    // The literal is split because the "E" would otherwise be taken as a further hex digit of
    // \x7f. The bytes begin like a program file but differ at the fourth one.
    out << "\x7f"
           "ELX not a program";
  }
  ::chmod((dir / "garbage").c_str(), 0700);
  EXPECT_EQ(OpenWithDesktop(dir / "garbage", "").code, platform::kShellBadFormat);
  // StartProgram returns the system's error number, not one of the shell codes.
  EXPECT_EQ(platform::StartProgram({dir / "missing"}), ENOENT);
}

TEST(ShellopenTest, AStartedProgramsProcessIdIsGiven) {
  ProgramFolder dir;
  ArgumentFifo fifo(dir / "pid");
  // $$ is the process id of the shell that runs the script, so the id returned must belong to the
  // program itself and not to a helper in between.
  WriteScript(dir / "prog", "printf '%s\\0' $$ > '" + fifo.path() + "'\n");
  int32_t pid = 0;
  ASSERT_EQ(platform::StartProgramWithId({dir / "prog"}, pid), 0);
  EXPECT_EQ(fifo.Words(), std::optional<Words>(Words{std::to_string(pid)}));
  int32_t missing = 0;
  EXPECT_EQ(platform::StartProgramWithId({dir / "no-such-program"}, missing), ENOENT);
  // A start that fails leaves the caller's id untouched.
  EXPECT_EQ(missing, 0);
}

// The desktop's opener replaced by a recorder that ends with a chosen code.
struct OpenerCase {
  const char* name;
  std::string command;  // "{dir}" stands for the test's folder, here and below
  std::string parameters;
  int exitCode;
  std::string item;  // what the opener gets
  int code;          // what the open gives
};

class DesktopOpener : public ::testing::TestWithParam<OpenerCase> {};

// Only the first "{dir}" is replaced. The folder must come with its closing slash, because the
// cases write the file name directly behind the mark.
std::string InFolder(std::string text, const std::string& folder) {
  if (const size_t at = text.find("{dir}"); at != std::string::npos) text.replace(at, 5, folder);
  return text;
}

TEST_P(DesktopOpener, GetsTheItemAsItsOneArgument) {
  const OpenerCase& c = GetParam();
  ProgramFolder dir;
  ArgumentFifo fifo(dir / "args");
  WriteScript(dir / "opener", RecorderBody(fifo.path(), c.exitCode));
  // The opener is shared by the whole process, so the previous one is put back before the results
  // are checked.
  const std::string previous = platform::InstallDesktopOpener(dir / "opener");
  const platform::ShellResult result =
      OpenWithDesktop(InFolder(c.command, dir / ""), InFolder(c.parameters, dir / ""));
  platform::InstallDesktopOpener(previous);
  EXPECT_EQ(fifo.Words(), Words{InFolder(c.item, dir / "")});
  EXPECT_EQ(result.code, c.code);
}

// A "*" as the command opens the folder named in the parameters, while for a document the
// parameters are dropped. A name that begins with a dash gets "./" in front so that the opener
// cannot read it as an option. The last three cases fix how the opener's exit codes 2, 3 and 4
// become shell codes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopOpener,
    ::testing::Values(
        OpenerCase{"Document", "{dir}notes.txt", "ignored words", 0, "{dir}notes.txt", platform::kShellOk},
        OpenerCase{"Address", "http://example.invalid/a b?c=$(x)", "", 0, "http://example.invalid/a b?c=$(x)",
                   platform::kShellOk},
        OpenerCase{"FolderOfTheStar", "*", "{dir}some folder", 0, "{dir}some folder", platform::kShellOk},
        OpenerCase{"LeadingDashIsNoOption", "-n.txt", "", 0, "./-n.txt", platform::kShellOk},
        OpenerCase{"Missing", "{dir}none.txt", "", 2, "{dir}none.txt", platform::kShellFileNotFound},
        OpenerCase{"NoTool", "{dir}a.zzz", "", 3, "{dir}a.zzz", platform::kShellNoAssociation},
        OpenerCase{"Failed", "{dir}a.txt", "", 4, "{dir}a.txt", platform::kShellAssocIncomplete}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellopenTest, MissingOpenerMeansNoAssociation) {
  const std::string previous = platform::InstallDesktopOpener("/nonexistent/opener");
  EXPECT_EQ(OpenWithDesktop("notes.txt", "").code, platform::kShellNoAssociation);
  platform::InstallDesktopOpener(previous);
}

// Only absolute folders of PATH count: an empty or relative entry names the current folder or one below
// it, which may hold anything.
TEST(ShellopenTest, FindOnPathSearchesOnlyTheAbsoluteFoldersOfPath) {
  ProgramFolder folder;
  // The folder "with" holds a real program. The one in "plain" has no execute permission, and the
  // one in "without" is a folder.
  const std::string with = folder / "with", without = folder / "without", plain = folder / "plain";
  for (const std::string& f : {with, without, plain, folder / "here"}) std::filesystem::create_directory(f);
  WriteScript(with + "/tool", "exit 0\n");
  WriteScript(folder / "here/tool", "exit 0\n");
  WriteScript(folder / "tool", "exit 0\n");
  std::ofstream(plain + "/tool") << "not a program";
  std::filesystem::create_directory(without + "/tool");  // a folder of that name is no program either
  struct Case {
    std::string path;
    // Empty when nothing may be found.
    std::string found;
  };
  const Case cases[] = {
      {with, with + "/tool"},
      {without + ":" + with, with + "/tool"},
      {plain + ":" + without, ""},
      {"", ""},
      {":", ""},
      {"::" + without, ""},
      {without + ":", ""},
      {".", ""},
      {"here", ""},
      {"./here:" + without, ""},
      {"here:" + with, with + "/tool"},
  };
  const std::filesystem::path before = std::filesystem::current_path();
  // A tool lies in this folder and another in "here", so an empty, "." or relative entry would
  // find one if it were searched. The old folder is restored before the temporary one goes away.
  std::filesystem::current_path(folder / "");
  for (const Case& c : cases) {
    const testing::ScopedPath path(c.path);
    EXPECT_EQ(platform::FindOnPath("tool"), c.found) << '"' << c.path << '"';
  }
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace quillory::shellopen_test
