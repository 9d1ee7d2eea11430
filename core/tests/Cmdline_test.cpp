#include "core/Cmdline.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace quillory::cmdline_test {
namespace {

namespace fs = std::filesystem;

// A program folder holding the program, two boards, settings files and a subfolder.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillory-cmd-XXXXXX";
    dir = ::mkdtemp(pattern);
    for (const char* name : {"QuilloryPro", "doc.krb", "My Board.krb", "set1.krs", "set2.krs", "Up.KRS"}) {
      std::ofstream(dir + "/" + name) << "x";
    }
    fs::create_directory(dir + "/sub");
    program = dir + "/QuilloryPro";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string In(const std::string& name) const { return dir + "/" + name; }

  std::string dir, program;
};

TEST_F(CommandLine, PicksTheDocumentAndTheFirstSettingsFile) {
  const std::string p = "\"" + program + "\"";
  const struct {
    std::string line;
    std::string document;
    std::string settings;
  } cases[] = {
      {"", program, ""},
      {p, program, ""},  // a self-running program
      {p + " " + In("set1.krs"), program, In("set1.krs")},
      {p + " doc.krb", In("doc.krb"), ""},                     // relative: the working folder
      {p + " " + In("My Board.krb"), In("My Board.krb"), ""},  // unquoted, with a blank
      {p + " \"" + In("My Board.krb") + "\" doc.krb", In("My Board.krb"), ""},
      {p + " set1.krs set2.krs doc.krb", In("doc.krb"), In("set1.krs")},  // the second .krs is not taken
      {p + " Up.KRS", program, In("Up.KRS")},                             // extension in any case
      {p + " missing.krs", program, In("missing.krs")},                   // named, though missing
      {p + " /H3 /L1-3 doc.krb /S50", In("doc.krb"), ""},                 // switches are skipped
      {p + " /Wx doc.krb", In("doc.krb"), ""},
      {p + " *CaptureImage", "*CaptureImage", ""},  // the star token
      {p + " *first *second", "*second", ""},
      {p + " *first doc.krb", In("doc.krb"), ""},
      {p + " \"missing.krb\" doc.krb", In("doc.krb"), ""},
      {p + " missing.krb doc.krb", program, ""},        // an unquoted token naming nothing runs to the end
      {p + " sub", In("sub"), ""},                      // a folder
      {p + " QuilloryPro doc.krb", In("doc.krb"), ""},  // the program itself is passed over
      {p + " \"  doc.krb \t\"", In("doc.krb"), ""},     // quoted tokens are trimmed
  };
  for (const auto& c : cases) {
    const StartPaths paths = ParseCommandLineText(c.line, program, dir);
    EXPECT_EQ(paths.document, c.document) << c.line;
    EXPECT_EQ(paths.settings, c.settings) << c.line;
  }
}

// A stretch past a "/" is looked up only when the text before that "/" is a folder, and none longer than
// a path can be: a long line of tokens naming nothing is read once, not once for every token after each.
TEST_F(CommandLine, LongLinesLookUpOnlyWhatCouldBeAPath) {
  fs::create_directory(dir + "/my dir");
  std::ofstream(dir + "/my dir/doc2.krb") << "x";
  std::string slashes, plain;
  while (slashes.size() < 65536) slashes += "/x ";
  while (plain.size() < 65536) plain += "x ";
  const std::string p = "\"" + program + "\"";
  const struct {
    std::string line;
    std::string document;
  } cases[] = {
      {p + " " + slashes, program},
      {p + " " + plain, program},
      {p + " " + slashes + In("doc.krb"), In("doc.krb")},  // every "/x" a switch
      {p + " /" + std::string(5000, 'a') + " doc.krb", In("doc.krb")},
      {p + " " + In("my dir") + "/doc2.krb", In("my dir/doc2.krb")},
      {p + " " + In("sub") + "/../doc.krb", In("sub/../doc.krb")},
      {p + " /L3 " + In("my dir/doc2.krb") + " doc.krb", In("my dir/doc2.krb")},
  };
  for (const auto& c : cases) {
    const StartPaths paths = ParseCommandLineText(c.line, program, dir);
    EXPECT_EQ(paths.document, c.document) << c.line.substr(0, 200);
  }
}

// The program in a folder of its own, started from a working folder that holds boards of the same
// names: relative names, with and without a folder part, are the working folder's.
TEST_F(CommandLine, RelativeNamesAreTakenFromTheWorkingFolder) {
  const std::string bin = In("bin"), work = In("work");
  fs::create_directories(bin);
  fs::create_directories(work + "/dir");
  for (const std::string& name : {bin + "/QuilloryPro", bin + "/only.krb", work + "/rel.jpeg",
                                  work + "/dir/file.bhn", work + "/My Board.krb", work + "/set.krs"})
    std::ofstream(name) << "x";
  const std::string p = "\"" + bin + "/QuilloryPro\"";
  const struct {
    std::string line;
    std::string document;
    std::string settings;
  } cases[] = {
      {p + " rel.jpeg", work + "/rel.jpeg", ""},
      {p + " dir/file.bhn", work + "/dir/file.bhn", ""},
      {p + " ./dir/../rel.jpeg", work + "/rel.jpeg", ""},
      {p + " My Board.krb", work + "/My Board.krb", ""},
      {p + " set.krs rel.jpeg", work + "/rel.jpeg", work + "/set.krs"},
      {p + " new.krs", bin + "/QuilloryPro", work + "/new.krs"},
      {p + " only.krb", bin + "/QuilloryPro", ""},  // the program's folder is not searched
  };
  for (const auto& c : cases) {
    const StartPaths paths = ParseCommandLineText(c.line, bin + "/QuilloryPro", work);
    EXPECT_EQ(paths.document, c.document) << c.line;
    EXPECT_EQ(paths.settings, c.settings) << c.line;
  }
}

// Writable argument memory as main receives it.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> arguments) : texts_(std::move(arguments)) {
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  char** argv() { return pointers_.data(); }
  const std::string& operator[](size_t i) const { return texts_[i]; }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

TEST_F(CommandLine, ProcessArgumentsSetTheProcessWidePaths) {
  CurrentDocumentPath().clear();
  StartSettingsPath().clear();
  const std::string board = In("My Board.krb");
  const std::string settings = In("set2.krs");
  Arguments arguments({"QuilloryPro", settings, board});
  ParseCommandLine(arguments.argv());
  EXPECT_EQ(CurrentDocumentPath(), board);
  EXPECT_EQ(StartSettingsPath(), settings);

  // Started in the board's folder with its bare name, the program opens it by its full path.
  StartSettingsPath().clear();
  const fs::path started = fs::current_path();
  fs::current_path(dir);
  Arguments relative({"QuilloryPro", "set1.krs", "doc.krb"});
  ParseCommandLine(relative.argv());
  fs::current_path(started);
  EXPECT_EQ(CurrentDocumentPath(), In("doc.krb"));
  EXPECT_EQ(StartSettingsPath(), In("set1.krs"));

  StartSettingsPath().clear();
  ParseCommandLine(nullptr);
  EXPECT_EQ(CurrentDocumentPath(), ProgramPath());
  EXPECT_TRUE(StartSettingsPath().empty());
  EXPECT_FALSE(ProgramPath().empty());
  EXPECT_EQ(ProcessCommandLine(), "\"" + ProgramPath() + "\"");
}

// The line the switches are read from: a path that exists never reads as a switch, the program's own
// path included (it begins with "/" too).
TEST_F(CommandLine, TheRebuiltLineQuotesWhatWouldReadAsASwitch) {
  const std::string program = "\"" + ProgramPath() + "\"";
  const struct {
    std::vector<std::string> arguments;
    std::string line;  // after the program
  } cases[] = {
      {{}, ""},
      {{"/S50", "/Lx"}, " /S50 /Lx"},
      {{In("doc.krb")}, " \"" + In("doc.krb") + "\""},  // an existing file
      {{In("sub")}, " \"" + In("sub") + "\""},          // an existing folder
      {{In("new.krb")}, " " + In("new.krb")},           // missing: a switch, as the letter says
      {{"My Board.krb", "doc.krb"}, " \"My Board.krb\" doc.krb"},
      {{"*****", "800", "600", "name"}, " ***** 800 600 name"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts{"QuilloryPro"};
    texts.insert(texts.end(), c.arguments.begin(), c.arguments.end());
    Arguments arguments(texts);
    ParseCommandLine(arguments.argv());
    EXPECT_EQ(ProcessCommandLine(), program + c.line);
  }
}

// A board whose name holds quotes, blanks or what reads as a switch, or that begins with "/", comes
// through the rebuilt line whole, and nothing of its name reads as a switch.
TEST_F(CommandLine, ANameWithQuotesComesThroughWhole) {
  const std::vector<std::string> names = {
      "say \"hi\".krb", "\"quoted\".krb", "a\"b.krb",          "in \" /Psecret.krb",
      "end\"",          "\"\"",           "two  blanks\".krb",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::create_directories(fs::path(In(name)).parent_path());  // "in \" " is a folder
    std::ofstream(In(name)) << "x";
    for (const std::string& given : {In(name), name}) {
      CurrentDocumentPath().clear();
      StartSettingsPath().clear();
      const fs::path started = fs::current_path();
      fs::current_path(dir);
      Arguments arguments({"QuilloryPro", "/S50", given, "doc.krb"});
      ParseCommandLine(arguments.argv());
      fs::current_path(started);
      EXPECT_EQ(CurrentDocumentPath(), In(name)) << ProcessCommandLine();
      EXPECT_EQ(ParseCommandLineText(ProcessCommandLine(), ProgramPath(), dir).document, In(name));
      // What the switches are read from outside quotes: only the switch given.
      std::string outside;
      bool inside = false;
      for (const char c : ProcessCommandLine()) {
        if (c == '"')
          inside = !inside;
        else if (!inside)
          outside += c;
      }
      EXPECT_EQ(outside.find("/P"), std::string::npos) << ProcessCommandLine();
      EXPECT_NE(outside.find("/S50"), std::string::npos) << ProcessCommandLine();
    }
  }
}

// Blanking the line over a name with a quote reaches each of its bytes in the argument memory once.
TEST_F(CommandLine, BlankingANameWithQuotesReachesItsArgumentMemory) {
  Arguments arguments({"QuilloryPro", "a\"b\"c", "/V5"});
  ParseCommandLine(arguments.argv());
  const std::string& line = ProcessCommandLine();
  const size_t at = line.find("\"a\"\"b");
  ASSERT_NE(at, std::string::npos) << line;
  EXPECT_EQ(line.substr(at), "\"a\"\"b\"\"c\" /V5");
  BlankProcessCommandLine(at + 1, 4, '#');  // a, both quotes of the first pair, b
  EXPECT_EQ(line.substr(at), "\"####\"\"c\" /V5");
  EXPECT_STREQ(arguments.argv()[1], "###\"c");
  EXPECT_STREQ(arguments.argv()[2], "/V5");
}

// The arguments begin after the program's path, whole also where the path holds blanks and quotes.
TEST(ArgumentsAfterProgram, SkipsTheProgramsPathAsTheRebuiltLineWritesIt) {
  const struct {
    const char* line;
    const char* arguments;
  } cases[] = {
      {"/p/QuilloryPro /S50 doc.krb", " /S50 doc.krb"},
      {"/p/QuilloryPro", ""},
      {"", ""},
      {"\"/my p/QuilloryPro\" /*1", " /*1"},
      {"\"/my \"\"p\"\"/QuilloryPro\" /*1", " /*1"},
      {"\"/p/a\"\"\" /c", " /c"},
      {"\"/p/unclosed /c", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ArgumentsAfterProgram(c.line), c.arguments) << c.line;
}

// A secret blanked in the line leaves the argument memory it came from, across argument borders and
// quotes, and nothing outside the range changes.
TEST_F(CommandLine, BlankingReachesTheArgumentMemory) {
  Arguments arguments({"QuilloryPro", "/Psecret", "/V5", "My Board.krb"});
  ParseCommandLine(arguments.argv());
  const std::string& line = ProcessCommandLine();
  const size_t at = line.find("/Psecret");
  ASSERT_NE(at, std::string::npos);

  BlankProcessCommandLine(at + 1, 7, '-');
  EXPECT_EQ(line.substr(at), "/------- /V5 \"My Board.krb\"");
  EXPECT_STREQ(arguments.argv()[1], "/-------");
  EXPECT_STREQ(arguments.argv()[2], "/V5");

  // From the blank after "/V5" into the quoted argument: the quote is only in the line.
  BlankProcessCommandLine(at + 12, 4, '#');
  EXPECT_EQ(line.substr(at), "/------- /V5#### Board.krb\"");
  EXPECT_STREQ(arguments.argv()[3], "## Board.krb");

  // Past the end: clipped.
  const size_t size = line.size();
  BlankProcessCommandLine(size - 2, 100, '#');
  BlankProcessCommandLine(size + 5, 1, '#');
  EXPECT_EQ(line.size(), size);
  EXPECT_STREQ(arguments.argv()[3], "## Board.kr#");
  EXPECT_EQ(arguments.argv()[0], arguments[0]);  // the program's own name is not in the line
}

}  // namespace
}  // namespace quillory::cmdline_test
