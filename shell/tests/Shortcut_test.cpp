// Shortcuts read from hand-made shell links and desktop files, shortcuts written and read back, and the
// user's special folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/Services.h"
#include "shell/Shortcut.h"

namespace quillory::shortcut_test {
namespace {

namespace fs = std::filesystem;

// The closing slash lets a case append its bare file name, and an empty name then stands for the
// folder itself.
const std::string kFixtures = std::string(QUILLORY_FIXTURES) + "/shortcuts/";

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The count is of pieces, not bytes: 400 times "é" is 800 bytes in UTF-8. A count of zero or less
// gives an empty string.
std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

class ShortcutTest : public ::testing::Test {
 protected:
  ShortcutTest() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a modifiable string. Each
    // test gets a new folder of its own.
    std::string pattern = (fs::temp_directory_path() / "qshortcutXXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  ~ShortcutTest() override {
    // The player flag is shared by the whole process. Clearing it in the destructor works even
    // when an assertion ended the test early, so later tests can still create shortcuts.
    ModeFlags().player = false;
    fs::remove_all(folder_);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

// One row of the table: a file and what reading it must give. In the rows below a showCommand of 0
// goes with files that yield nothing, while readable ones give 1 or 3.
struct ReadCase {
  const char* file;
  std::string target, arguments, description, iconLocation;
  int32_t iconIndex;
  std::string workingFolder;
  int32_t showCommand;
};

TEST_F(ShortcutTest, ReadsHandMadeShortcutsFieldByField) {
  const ReadCase cases[] = {
      {"lesson.lnk", "C:\\Boards\\lesson.krs", "/S50 /V20", "Monday lesson", "C:\\Boards\\lesson.ico", 2,
       "C:\\Boards", 3},
      {"unicode_path.lnk", "C:\\教材\\授業.krs", "", "授業の板書", "", 0, "", 1},
      // A link to a shell item that has no file-system path.
      {"shell_item_only.lnk", "", "", "Panel", "", 0, "", 1},
      // Texts longer than a field are cut to it.
      {"long_arguments.lnk", "C:\\Boards\\long.krs", Repeat("a", 259), Repeat("説", 259), "", 0, "", 1},
      // A link that ends inside its item list is not read at all.
      {"truncated.lnk", "", "", "", "", 0, "", 0},
      // Nor is one whose link information claims more bytes than the file holds.
      {"oversized_info.lnk", "", "", "", "", 0, "", 0},
      {"board_link.desktop", "/home/teacher/Boards/授業 1.krs", "", "Monday lesson",
       "/usr/share/icons/board.png", 0, "/home/teacher/Boards", 1},
      // An application entry names its program by TryExec; its Exec line is never taken.
      {"application.desktop", "/opt/quillory/QuilloryPro", "", "Whiteboard", "quillory", 0, "/opt/quillory",
       1},
      {"web_link.desktop", "", "", "Online", "", 0, "", 1},
      {"no_group.txt", "", "", "", "", 0, "", 0},
      {"make_lnk.py", "", "", "", "", 0, "", 0},
      {"missing.lnk", "", "", "", "", 0, "", 0},
      // A folder is no shortcut.
      {"", "", "", "", "", 0, "", 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.file);
    ShortcutRecord record;
    // The record starts dirty, so a row of empty fields proves that the reader clears old values
    // and does not merely leave them alone. The documents folder is not part of a shortcut and
    // must survive.
    record.target = "left over";
    record.iconIndex = 9;
    record.documentsFolder = "/kept";
    // The result is true for every row, even a missing file or a folder, so it does not tell a
    // caller whether a shortcut was found.
    ASSERT_TRUE(ReadShortcut(record, kFixtures + c.file));
    EXPECT_EQ(record.target, c.target);
    EXPECT_EQ(record.arguments, c.arguments);
    EXPECT_EQ(record.description, c.description);
    EXPECT_EQ(record.iconLocation, c.iconLocation);
    EXPECT_EQ(record.iconIndex, c.iconIndex);
    EXPECT_EQ(record.workingFolder, c.workingFolder);
    EXPECT_EQ(record.showCommand, c.showCommand);
    EXPECT_EQ(record.documentsFolder, "/kept");
  }
}

TEST_F(ShortcutTest, CreatedShortcutReadsBack) {
  ShortcutRecord record;
  // Blank, # and % have meanings of their own in links, so this name comes back whole only if
  // writer and reader agree on how they are encoded.
  record.target = Path("授業 #1 100%.krs");
  record.arguments = "/S50 \"two words\"";
  // A desktop file holds one value per line and drops blanks after the equals sign. The leading
  // blank, tab, backslash and line break therefore survive only when they are escaped.
  record.description = " leading blank\tand\\backslash\nsecond line";
  record.iconLocation = Path("icon.ico");
  record.iconIndex = -3;
  record.workingFolder = folder_;
  ASSERT_TRUE(CreateShortcut(record, Path("board.desktop")));

  ShortcutRecord back;
  ASSERT_TRUE(ReadShortcut(back, Path("board.desktop")));
  EXPECT_EQ(back.target, record.target);
  EXPECT_EQ(back.arguments, record.arguments);
  EXPECT_EQ(back.description, record.description);
  EXPECT_EQ(back.iconLocation, record.iconLocation);
  EXPECT_EQ(back.iconIndex, -3);
  EXPECT_EQ(back.workingFolder, record.workingFolder);
  // The record never set showCommand; a desktop file reads back as 1.
  EXPECT_EQ(back.showCommand, 1);
}

TEST_F(ShortcutTest, CreatingOverAShellLinkReplacesItCompletely) {
  fs::copy_file(kFixtures + "lesson.lnk", Path("lesson.lnk"));
  ShortcutRecord record;
  record.target = "/home/teacher/new.krs";
  ASSERT_TRUE(CreateShortcut(record, Path("lesson.lnk")));

  const std::string bytes = ReadBytes(Path("lesson.lnk"));
  // The old link's description was "Monday lesson", so a trace of it would mean that old bytes
  // remained.
  EXPECT_EQ(bytes.find("Monday"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(bytes.rfind("[Desktop Entry]\n", 0), 0u);
  ShortcutRecord back;
  // The file is still named .lnk but now holds desktop text, so the reader has to go by content
  // and not by extension.
  ASSERT_TRUE(ReadShortcut(back, Path("lesson.lnk")));
  EXPECT_EQ(back.target, "/home/teacher/new.krs");
  EXPECT_EQ(back.description, "");
  EXPECT_EQ(back.arguments, "");
  EXPECT_EQ(back.iconIndex, 0);
}

TEST_F(ShortcutTest, CreatedFieldsAreHeldToTheRecordSize) {
  ShortcutRecord record;
  // 258 units and a character of two units: the pair does not fit and is not split.
  record.target = "/" + Repeat("b", 257) + "\U0001F4D8";
  // The limit is 259 UTF-16 units, not bytes: of 400 "é" the first 259 stay, which take 518 bytes
  // in UTF-8. The target above stops at 258 units, because its last character would make 260.
  record.arguments = Repeat("é", 400);
  ASSERT_TRUE(CreateShortcut(record, Path("long.desktop")));
  ShortcutRecord back;
  ASSERT_TRUE(ReadShortcut(back, Path("long.desktop")));
  EXPECT_EQ(back.target, "/" + Repeat("b", 257));
  EXPECT_EQ(back.arguments, Repeat("é", 259));
}

TEST_F(ShortcutTest, ThePlaybackProgramMakesNoShortcuts) {
  ModeFlags().player = true;
  ShortcutRecord record;
  record.target = "/home/teacher/a.krs";
  EXPECT_FALSE(CreateShortcut(record, Path("a.desktop")));
  // A refusal must also leave nothing on disk, so the file is checked as well as the result.
  EXPECT_FALSE(fs::exists(Path("a.desktop")));
}

TEST_F(ShortcutTest, FailedCreateLeavesTheOldFile) {
  ShortcutRecord record;
  record.target = "/home/teacher/a.krs";
  // The parent folder does not exist, and creating a shortcut fails instead of making it.
  EXPECT_FALSE(CreateShortcut(record, Path("no folder/a.desktop")));
  fs::create_directory(Path("a folder"));
  // A folder already holds this name; it must neither be replaced nor removed.
  EXPECT_FALSE(CreateShortcut(record, Path("a folder")));
  EXPECT_TRUE(fs::is_directory(Path("a folder")));
}

// The folders follow the desktop's user-folder settings.
TEST_F(ShortcutTest, SpecialFoldersComeFromTheUsersFolderSettings) {
  const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  const char* oldConfig = getenv("XDG_CONFIG_HOME");
  // The text is copied now because setenv may invalidate what getenv returned. Later the old
  // pointer is only tested for null, to tell an unset variable from an empty one.
  const std::string savedConfig = oldConfig ? oldConfig : "";
  fs::create_directories(Path("config"));
  // The stream is a temporary that closes at the end of this statement, so the settings are on
  // disk before the folders are looked up.
  std::ofstream(Path("config/user-dirs.dirs"))
      << "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\nXDG_DOCUMENTS_DIR=\"$HOME/書類\"\n";
  setenv("HOME", folder_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);

  ShortcutRecord record;
  const std::string desktop = GetDesktopFolder(record);
  const std::string documents = GetDocumentsFolder(record);

  // The environment belongs to the whole process, so it is restored before the checks, which need
  // only the stored results.
  setenv("HOME", oldHome.c_str(), 1);
  if (oldConfig)
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(desktop, Path("デスクトップ"));
  // Each lookup both returns the folder and stores it in the record, and the two must agree.
  EXPECT_EQ(record.desktopFolder, desktop);
  EXPECT_EQ(documents, Path("書類"));
  EXPECT_EQ(record.documentsFolder, documents);
}

}  // namespace
}  // namespace quillory::shortcut_test
