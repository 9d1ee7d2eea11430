#include "core/Cmdline.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
      {p + " doc.krb", In("doc.krb"), ""},                     // relative: the program's folder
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
    const StartPaths paths = ParseCommandLineText(c.line, program);
    EXPECT_EQ(paths.document, c.document) << c.line;
    EXPECT_EQ(paths.settings, c.settings) << c.line;
  }
}

TEST_F(CommandLine, ProcessArgumentsSetTheProcessWidePaths) {
  CurrentDocumentPath().clear();
  StartSettingsPath().clear();
  const std::string board = In("My Board.krb");
  const std::string settings = In("set2.krs");
  const char* argv[] = {"QuilloryPro", settings.c_str(), board.c_str(), nullptr};
  ParseCommandLine(argv);
  EXPECT_EQ(CurrentDocumentPath(), board);
  EXPECT_EQ(StartSettingsPath(), settings);

  StartSettingsPath().clear();
  ParseCommandLine(nullptr);
  EXPECT_EQ(CurrentDocumentPath(), ProgramPath());
  EXPECT_TRUE(StartSettingsPath().empty());
  EXPECT_FALSE(ProgramPath().empty());
}

}  // namespace
}  // namespace quillory::cmdline_test
