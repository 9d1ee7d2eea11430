// The script list text file: the saved bytes, reading back into a compiled board (hand-made files in
// every encoding the reader takes, tests/fixtures/scriptlist), and files that cannot be written or read.
#include "script/Scriptlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "script/tests/Scripttree.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::scriptlist_test {
namespace {

using testing::RecordingUiHost;
using testing::ScriptTree;

// Reads in binary mode so that CR LF and the byte order mark reach the comparison unchanged. A
// file that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds a board with the children A and C, and B below A, so the paths are Board, Board/A,
// Board/A/B and Board/C. The scripts are compiled but not run before each test begins.
class ScriptListTest : public ::testing::Test {
 protected:
  // previousFileM_ is declared after fileM, so fileM is already constructed when its address is
  // installed here.
  ScriptListTest() : previousFileM_(InstallFileM(&fileM)) {
    a = &tree.Part("A", "a = 1;\r\n");
    // The trailing blanks and the extra line break are deliberate: saving strips them, so B
    // differs from its saved form while A does not.
    b = &tree.Part("B", "b = 2;  \r\n\r\n", kindControl, a);
    c = &tree.Part("C", "");
    for (TObj* part : {a, b, c}) CompilePart(*part, false);
  }
  // The body runs before the members are destroyed, so the earlier file manager is back in place
  // before fileM goes away. The player flag is shared state and would otherwise leak into the next
  // test.
  ~ScriptListTest() override {
    InstallFileM(previousFileM_);
    ModeFlags().player = false;
  }
  // Forgets every compile so far: a later compile leaves its code and the compile time.
  void ForgetCompiles() {
    // Compiled reads the code and AnyCompile the compile time, so both must be emptied together
    // for either answer to mean "since this call".
    for (TObj* part : {tree.root.get(), a, b, c}) part->scriptData.code.clear();
    TheCompileState().compileTime.clear();
  }
  static bool Compiled(const TObj& part) { return !part.scriptData.code.empty(); }
  bool AnyCompile() const { return !TheCompileState().compileTime.empty(); }
  // The order is root, A, B, C, and the expected lists in the tests follow it.
  std::vector<std::string> Scripts() const {
    return {tree.root->scriptData.script, a->scriptData.script, b->scriptData.script, c->scriptData.script};
  }
  // Queues one accepted answer, which one dialog uses up. A dialog that finds no answer queued
  // counts as cancelled.
  void Answer(const std::string& typed) { ui.fileDialogAnswers.push_back({true, {typed}, 0}); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& box : ui.boxes) out.push_back(box.text);
    return out;
  }

  ScriptTree tree;
  RecordingUiHost ui;
  testing::TempDir dir;
  TFileM fileM;
  TObj* a = nullptr;
  TObj* b = nullptr;
  TObj* c = nullptr;

 private:
  TFileM* previousFileM_;
};

TEST_F(ScriptListTest, TextListsTheTreeThenOneSectionPerPart) {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 stand for March 2024. The one-digit
  // hour shows that hours are padded with a blank, while minutes and seconds get a zero.
  std::tm now{};
  now.tm_year = 124;
  now.tm_mon = 2;
  now.tm_mday = 5;
  now.tm_hour = 9;
  now.tm_min = 7;
  now.tm_sec = 2;
  // A gets two different numbers so that a swap of width and height would show; the other parts
  // keep 32x32.
  a->width = 640;
  a->height = 48;
  const std::string colons(70, ':');
  // The fixture makes all its parts of one kind, so the name taken from A serves for the four tree
  // lines.
  const std::string kind = a->GetKindName();
  // Tree lines indent two more blanks per level. A section is its header, the script without
  // trailing blanks and breaks but with one CR LF, then an empty line; an empty script leaves just
  // that empty line.
  const std::string expected = colons + "\r\n" +
                               "::\r\n"
                               "::  関係式一覧  (2024/03/05  9:07:02)\r\n"
                               "::  \r\n"
                               "::    読込み時は、一致する \"[ 部品名 ]\" の部品に読み込まれます。\r\n"
                               "::    先頭が::の行は、読込み時に参照するため変更しないで下さい。\r\n"
                               "::\r\n"
                               "::    Board (1Page) " +
                               kind +
                               " 32x32\r\n"
                               "::      A (1Page) " +
                               kind +
                               " 640x48\r\n"
                               "::        B (1Page) " +
                               kind +
                               " 32x32\r\n"
                               "::      C (1Page) " +
                               kind +
                               " 32x32\r\n"
                               "::\r\n" +
                               colons + "\r\n" +
                               "::::::::::\"[ Board ]\"::::\r\n"
                               "\r\n"
                               "::::::::::\"[ Board/A ]\"::::\r\n"
                               "a = 1;\r\n"
                               "\r\n"
                               "::::::::::\"[ Board/A/B ]\"::::\r\n"
                               "b = 2;\r\n"
                               "\r\n"
                               "::::::::::\"[ Board/C ]\"::::\r\n"
                               "\r\n";
  // The list is asked for through B, yet it starts at the board.
  EXPECT_EQ(ScriptListText(*b, now), expected);
  EXPECT_EQ(ScriptListBytes(*b, now), "\xEF\xBB\xBF" + expected);
}

TEST_F(ScriptListTest, SaveWritesTheChosenFileAndQueuesItsOpening) {
  // The typed name has no extension; the save adds ".txt", as the path checked below shows.
  Answer(dir / "scripts");
  SaveScriptList(*b);
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  const platform::FileDialogRequest& dialog = ui.fileDialogs[0];
  EXPECT_TRUE(dialog.save);
  EXPECT_EQ(dialog.title, "全関係式の保存 - Board");
  EXPECT_EQ(dialog.fileName, "Board.txt");
  EXPECT_EQ(dialog.filter, "ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt");
  EXPECT_EQ(dialog.initialFolder, tree.root->GetDocumentFolder());
  const std::string file = dir / "scripts.txt";
  EXPECT_EQ(Bytes(file), ScriptListBytes(*tree.root, LocalNow()));
  EXPECT_EQ(fileM.commandQueue(), (std::vector<std::string>{file, ""}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ScriptListTest, FilesThatCannotBeWrittenOrReadChangeNothing) {
  // Gives two ways to fail: a path whose folder does not exist, and a path that exists but is a
  // folder.
  std::filesystem::create_directory(dir / "folder.txt");
  const std::string missing = dir / "missing/list.txt";
  const std::vector<std::string> before = Scripts();
  ForgetCompiles();
  for (const std::string& path : {missing, dir / "folder.txt"}) {
    SCOPED_TRACE(path);
    ui.boxes.clear();
    // Save and load use up one answer each, so the path is queued twice and the same message
    // appears twice.
    Answer(path);
    SaveScriptList(*a);
    Answer(path);
    LoadScriptList(*a);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ﾌｧｲﾙ " + path + " が開けません。",
                                                    "ﾌｧｲﾙ " + path + " が開けません。"}));
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.txt"));
  EXPECT_TRUE(fileM.commandQueue().empty());
  EXPECT_EQ(Scripts(), before);
  EXPECT_FALSE(AnyCompile());
}

TEST_F(ScriptListTest, CancelledDialogsAndThePlayerDoNothing) {
  // No answer is queued, so both dialogs open and come back cancelled.
  SaveScriptList(*a);
  LoadScriptList(*a);
  EXPECT_EQ(ui.fileDialogs.size(), 2u);
  EXPECT_EQ(ui.fileDialogs[1].title, "関係式の読込み");
  EXPECT_FALSE(ui.fileDialogs[1].save);
  // In the player neither call gets as far as a dialog: the count stays at 2 and the queued answer
  // is left unused.
  ModeFlags().player = true;
  Answer(dir / "x.txt");
  SaveScriptList(*a);
  LoadScriptList(*a);
  EXPECT_EQ(ui.fileDialogs.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
  EXPECT_TRUE(fileM.commandQueue().empty());
}

TEST_F(ScriptListTest, ReloadCompilesOnlyWhatDiffersFromTheReadForm) {
  Answer(dir / "list.txt");
  SaveScriptList(*a);
  ForgetCompiles();
  Answer(dir / "list.txt");
  LoadScriptList(*a);
  // B lost its trailing blanks and breaks, the empty scripts became one CR LF; A kept its form.
  EXPECT_EQ(Scripts(), (std::vector<std::string>{"\r\n", "a = 1;\r\n", "b = 2;\r\n", "\r\n"}));
  // A's text is equal to what was read, so it is not compiled again, while B's differs by its
  // trailing blanks.
  EXPECT_FALSE(Compiled(*a));
  EXPECT_TRUE(Compiled(*b));
  EXPECT_EQ(b->changeFlags & 0x10, 0x10);
  // The same file again compiles nothing.
  ForgetCompiles();
  // The scripts now hold the read form left by the first load, so the comparison finds no
  // difference in any part.
  Answer(dir / "list.txt");
  LoadScriptList(*a);
  EXPECT_FALSE(AnyCompile());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ScriptListTest, SectionsByCase) {
  const std::string head = "::::::::::\"[ ";
  // A header needs a line after it to open a section: "Board/A" as the last line leaves A alone,
  // but followed by an empty line it sets A to one CR LF.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> scripts;  // root, A, B, C afterwards
  } cases[] = {
      {"a renamed part is skipped",
       head + "Board/X ]\"::::\r\nx = 1;\r\n" + head + "Board/C ]\"::::\r\nc = 3;\r\n",
       {"", "a = 1;\r\n", "b = 2;  \r\n\r\n", "c = 3;\r\n"}},
      {"a header as the last line never ends",
       head + "Board/C ]\"::::\r\nc = 3;\r\n\r\n" + head + "Board/A ]\"::::\r\n",
       {"", "a = 1;\r\n", "b = 2;  \r\n\r\n", "c = 3;\r\n"}},
      {"colon lines inside a section are script",
       "::  tree line\r\n" + head + "Board/A/B ]\"::::\r\n:: kept\r\nb = 4;\r\n",
       {"", "a = 1;\r\n", ":: kept\r\nb = 4;\r\n", ""}},
      {"a header without a bracket ends the section and is ignored",
       head + "Board/C ]\"::::\r\nc = 3;\r\n" + head + "Board/A \"::::\r\na = 9;\r\n",
       {"", "a = 1;\r\n", "b = 2;  \r\n\r\n", "c = 3;\r\n"}},
      {"paths are trimmed and compared exactly",
       "::::::::::\"[Board/A   ]\"\r\na = 5;\n" + head + "board/C ]\"::::\r\nc = 3;\r\n",
       {"", "a = 5;\r\n", "b = 2;  \r\n\r\n", ""}},
      {"an empty section reads as one CR LF",
       head + "Board/A ]\"::::\r\n\r\n" + head + "Board/C ]\"::::",
       {"", "\r\n", "b = 2;  \r\n\r\n", ""}},
      {"text without any header is the script of the asking part",
       "p = 1;\r\n\r\n  q = 2;  \r\n\r\n",
       {"", "a = 1;\r\n", "p = 1;\r\n\r\n  q = 2;\r\n", ""}},
      {"an empty file is an empty script", "", {"", "a = 1;\r\n", "\r\n", ""}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Undoes the previous case. The root needs no reset because none of the headers names it.
    a->scriptData.script = "a = 1;\r\n";
    b->scriptData.script = "b = 2;  \r\n\r\n";
    c->scriptData.script = "";
    // B is the asking part, so text without a header lands in B.
    ApplyScriptList(*b, k.text);
    EXPECT_EQ(Scripts(), k.scripts);
  }
}

TEST_F(ScriptListTest, HandMadeFilesReadAlikeInEveryEncoding) {
  // B keeps its trailing blanks and the root stays empty, which shows that the files replace the
  // scripts of A and C alone.
  const std::vector<std::string> expected = {"",
                                             "t = \"日本語の文字列\";\r\n// 表示：①は CP932 の拡張文字\r\n",
                                             "b = 2;  \r\n\r\n", "u = \"ｶﾀｶﾅ\";\r\n"};
  for (const char* name :
       {"cp932.txt", "utf8.txt", "utf8mark.txt", "utf16le.txt", "utf16be.txt", "utf8lf.txt"}) {
    SCOPED_TRACE(name);
    // Without this reset a file that failed to load would pass on the text left by the file before
    // it.
    a->scriptData.script = "a = 1;\r\n";
    c->scriptData.script = "";
    Answer(std::string(QUILLORY_FIXTURES) + "/scriptlist/" + name);
    LoadScriptList(*a);
    EXPECT_EQ(Scripts(), expected);
    // Looks past the script text: the string must also come through the compiler and into the
    // variable intact.
    EXPECT_EQ(ScriptTree::Elements(*a, "t"), "日本語の文字列");
  }
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace quillory::scriptlist_test
