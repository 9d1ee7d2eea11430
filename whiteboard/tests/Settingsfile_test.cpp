// The engine's settings files: presets by path, loading with and without full, files that are no
// settings files, the start mode inside a file, the empty window rectangle of a saved file, the
// owner-only file of a password, the document entry of a new board and the copy into the container.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Textobj.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Fakes.h"

namespace quillory::settingsfile_test {
namespace {

namespace fs = std::filesystem;

// The bytes come back exactly as stored. A file that cannot be opened gives an empty vector, so a
// test that indexes the result asserts its size first.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// QUILLORY_FIXTURES must be defined by the build as a string naming the fixture root. Tests that
// load a fixture copy it into their own folder first, so the stored one is not written to.
std::string Fixture(const std::string& name) { return std::string(QUILLORY_FIXTURES) + "/settings/" + name; }

// The board window: a data folder of the test's own, a board area and a recorded shortcut.
class SettingsShell final : public testing::FakeShell {
 public:
  std::string DataFolder() override { return dataFolder; }
  // The shell does not own the document. Tests that set it keep the root in a local variable and
  // reset this to null before the body ends, because the shell lives longer than that local.
  TObj* DocumentRoot() override { return document; }
  bool CreateDesktopShortcut(const std::string& target, const std::string& name,
                             const std::string& description) override {
    // The call is logged before the result is chosen, so a shortcut that is told to fail still
    // leaves an entry here.
    shortcuts.push_back(target + "|" + name + "|" + description);
    return shortcutWorks;
  }
  void ApplyDocumentOptions() override { ++documentOptions; }
  std::string dataFolder;
  TObj* document = nullptr;
  std::vector<std::string> shortcuts;
  bool shortcutWorks = true;
  int32_t documentOptions = 0;
};

// Each test gets a fresh engine, set of fakes and folder. Members are destroyed in reverse order,
// so the engine goes first, while the journal, shell and message box fakes it may use still exist.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern needs a writable string
    // that ends with them.
    std::string pattern = (fs::temp_directory_path() / "qsettingsXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Set only after the folder exists: if mkdtemp fails, the fatal assertion leaves data empty
    // and TearDown has no folder to remove.
    data = pattern;
    shell.dataFolder = data;
    // This 1280 x 720 area is the board size that the test of loading without full expects in the
    // settings.
    shell.boardRect = {0, 0, 1280, 720};
  }
  void TearDown() override {
    // The error_code overload does not throw, and its result is dropped, so a failed cleanup does
    // not fail the test.
    std::error_code ignored;
    fs::remove_all(data, ignored);
  }
  // Whether this folder exists decides where a preset lives: with it the standard preset is
  // 設定/標準設定.krs under the data folder, without it 標準設定.krs directly there. Call it before the
  // first save or load that resolves a preset.
  void MakeSettingsFolder() { fs::create_directory(data + "/設定"); }
  // Copies a fixture into the test's folder under the name `as` and returns the full path. An
  // existing file is overwritten; a failed copy throws, which gtest reports as a failure.
  std::string Copy(const std::string& fixture, const std::string& as) {
    const std::string path = data + "/" + as;
    fs::copy_file(Fixture(fixture), path, fs::copy_options::overwrite_existing);
    return path;
  }

  testing::RecordingUiHost ui;
  SettingsShell shell;
  testing::FakeJournal journal;
  TKRExeDM engine;
  std::string data;
};

// One preset name and the file it must resolve to. `name` becomes the suffix of the gtest name, so
// it has to be unique and made of letters, digits and underscores.
struct PresetCase {
  const char* name;
  const char* path;
  bool settingsFolder;
  const char* file;  // under the data folder
};

class Presets : public SettingsFileTest, public ::testing::WithParamInterface<PresetCase> {};

// Saves under the short preset name but loads by the full expected path, so the name-to-file
// mapping is checked apart from the reading.
TEST_P(Presets, SaveGoesToThePresetFileAndLoadReadsItBack) {
  const PresetCase& c = GetParam();
  if (c.settingsFolder) MakeSettingsFolder();
  engine.ResetSettings(true, -1);
  // 7 differs from the standard value 11, so finding it after the second reset proves that it came
  // from the file.
  engine.Settings.ToolbarPosition = 7;
  ASSERT_TRUE(engine.SaveSettingsFile(c.path, false));
  const std::string expected = data + "/" + c.file;
  EXPECT_TRUE(fs::is_regular_file(expected)) << expected;
  // A save also makes the resolved file the current settings file, stored as a full path and not
  // as the preset name that was passed.
  EXPECT_EQ(engine.SettingsFilePath, expected);
  engine.ResetSettings(true, -1);
  ASSERT_TRUE(engine.LoadSettingsFile(expected, true));
  EXPECT_EQ(engine.Settings.ToolbarPosition, 7);
}

// An empty path means the standard preset, while "*" and "*2" choose two others. The last two
// cases repeat the first two without the settings folder, where the same file names land directly
// in the data folder.
INSTANTIATE_TEST_SUITE_P(Paths, Presets,
                         ::testing::Values(PresetCase{"standard", "", true, "設定/標準設定.krs"},
                                           PresetCase{"easy", "*", true,
                                                      "設定/簡単操作モード 道具の自動切替なし.krs"},
                                           PresetCase{"hints", "*2", true, "設定/ヒント表示あり.krs"},
                                           PresetCase{"no_settings_folder", "", false, "標準設定.krs"},
                                           PresetCase{"no_settings_folder_easy", "*", false,
                                                      "簡単操作モード 道具の自動切替なし.krs"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The standard preset is marked with HintLevel 3 and each pass resets the memory first, so reading
// 3 back shows that the preset was loaded. A path to a missing file still returns true, and the
// preset, not the missing path, becomes current.
TEST_F(SettingsFileTest, EmptyOrMissingPathLoadsTheStandardPreset) {
  MakeSettingsFolder();
  engine.ResetSettings(true, -1);
  engine.Settings.HintLevel = 3;
  ASSERT_TRUE(engine.SaveSettingsFile("", false));
  for (const std::string& path : {std::string(), data + "/missing.krs"}) {
    engine.ResetSettings(true, -1);
    EXPECT_TRUE(engine.LoadSettingsFile(path, true)) << path;
    EXPECT_EQ(engine.Settings.HintLevel, 3) << path;
    EXPECT_EQ(engine.SettingsFilePath, data + "/設定/標準設定.krs");
  }
}

TEST_F(SettingsFileTest, SavedFileHoldsAnEmptyWindowRectangleWhileMemoryKeepsIt) {
  engine.ResetSettings(true, -1);
  engine.Settings.WindowRect = {10, 20, 300, 400};
  const std::string path = data + "/mine.krs";
  ASSERT_TRUE(engine.SaveSettingsFile(path, false));
  // The rectangle is emptied only in what is written; saving must not disturb the window the
  // running engine remembers.
  EXPECT_EQ(engine.Settings.WindowRect, (TRect{10, 20, 300, 400}));
  // A third value, neither the saved one nor empty, so the check below can tell an empty rectangle
  // read from the file from a field that loading left alone.
  engine.Settings.WindowRect = {1, 1, 2, 2};
  ASSERT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_EQ(engine.Settings.WindowRect, TRect{});
  // The file starts with the header string.
  const std::vector<uint8_t> bytes = FileBytes(path);
  ASSERT_GE(bytes.size(), 20u);
  // The 16 characters of the header text fill bytes 4 to 19, after a four-byte word, which makes a
  // header of 20 bytes.
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 20), "KRConfigData 1.0");
}

// The same file is loaded twice. Without full, the toolbar position comes from the file while
// colour, window, monitor and size choice keep the values set here; with full, the file's own 800
// width, window {1, 2, 3, 4} and monitor 2 replace them.
TEST_F(SettingsFileTest, LoadingWithoutFullKeepsTheBoardAndWindowFields) {
  const std::string path = Copy("current_20110831.krs", "lesson.krs");
  engine.ResetSettings(true, -1);
  engine.Settings.BoardBackColor = 0x102030;
  engine.Settings.WindowRect = {5, 6, 7, 8};
  engine.Settings.Monitor = 1;
  engine.Settings.SizeChoice = 2;
  ASSERT_TRUE(engine.LoadSettingsFile(path, false));
  EXPECT_EQ(engine.Settings.ToolbarPosition, 3);  // read from the file
  // The file holds 800, so 1280 x 720, the size of the shell's board area, shows that its board
  // size was not taken.
  EXPECT_EQ(engine.Settings.BoardWidth, 1280);
  EXPECT_EQ(engine.Settings.BoardHeight, 720);
  EXPECT_EQ(engine.Settings.BoardBackColor, 0x102030u);
  EXPECT_EQ(engine.Settings.WindowRect, (TRect{5, 6, 7, 8}));
  EXPECT_EQ(engine.Settings.Monitor, 1);
  EXPECT_EQ(engine.Settings.SizeChoice, 2);
  ASSERT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_EQ(engine.Settings.BoardWidth, 800);
  EXPECT_EQ(engine.Settings.WindowRect, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(engine.Settings.Monitor, 2);
}

// A file with a wrong first word or another header is refused by all three entry points: loading
// returns false, the start mode reads as 0, and writing the start mode returns false and leaves
// the bytes as they were.
TEST_F(SettingsFileTest, NoSettingsFileChangesNeitherSettingsNorTheCurrentPath) {
  engine.ResetSettings(true, 0);
  const std::string current = engine.SettingsFilePath;
  for (const char* fixture : {"first_word_100.krs", "other_header.krs"}) {
    const std::string path = Copy(fixture, fixture);
    // Set again in each pass, so both fixtures start from the same value, one that differs from
    // the standard 11.
    engine.Settings.ToolbarPosition = 9;
    EXPECT_FALSE(engine.LoadSettingsFile(path, true)) << fixture;
    EXPECT_EQ(engine.Settings.ToolbarPosition, 9) << fixture;
    // A later save must not overwrite the foreign file.
    EXPECT_EQ(engine.SettingsFilePath, current) << fixture;
    EXPECT_EQ(engine.ReadStartModeFromFile(path), 0) << fixture;
    const std::vector<uint8_t> before = FileBytes(path);
    EXPECT_FALSE(engine.WriteStartModeToFile(path, 1)) << fixture;
    EXPECT_EQ(FileBytes(path), before) << fixture;
  }
}

// A short file is accepted, not refused: loading returns true and the toolbar position goes from 9
// to the standard 11 instead of keeping the old memory.
TEST_F(SettingsFileTest, ShortSettingsFileReadsAsTheStandardDefaults) {
  const std::string path = Copy("short.krs", "short.krs");
  engine.ResetSettings(true, -1);
  engine.Settings.ToolbarPosition = 9;
  EXPECT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_EQ(engine.Settings.ToolbarPosition, 11);
  // The zero marker points the current settings file at the standard preset.
  EXPECT_EQ(engine.SettingsFilePath, data + "/標準設定.krs");
}

TEST_F(SettingsFileTest, StartModeIsReadAndRewrittenInPlace) {
  engine.ResetSettings(true, -1);
  engine.Settings.StartMode = 0;
  // A marker in another field: it must still be 4 when the file is loaded after the start mode was
  // patched.
  engine.Settings.WindowMode = 4;
  const std::string path = data + "/start.krs";
  ASSERT_TRUE(engine.SaveSettingsFile(path, false));
  engine.ResetSettings(true, 0);
  // Taken after the reset and compared at the end, since reading or writing the start mode of some
  // file must not make that file the current one.
  const std::string current = engine.SettingsFilePath;
  EXPECT_EQ(engine.ReadStartModeFromFile(path), 0);
  const std::vector<uint8_t> before = FileBytes(path);
  ASSERT_TRUE(engine.WriteStartModeToFile(path, 1));
  EXPECT_EQ(engine.ReadStartModeFromFile(path), 1);
  const std::vector<uint8_t> after = FileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  // Only byte 2 of the mode word after the 20-byte header changed.
  for (size_t i = 0; i < after.size(); ++i) {
    // Offset 22 is the 20-byte header plus 2. Every other byte has to match, so the rest of the
    // record is not rewritten with different contents.
    if (i != 22) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
  EXPECT_EQ(after[22], 1);
  EXPECT_EQ(engine.SettingsFilePath, current);
  ASSERT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_EQ(engine.Settings.WindowMode, 4);
}

// Saves once without and once with a password, to separate files. The mask 0077 covers the group
// and other permission bits, which must all be clear when a password is stored.
TEST_F(SettingsFileTest, PasswordMakesTheFileOwnerOnly) {
  for (const bool password : {false, true}) {
    engine.ResetSettings(true, -1);
    engine.Settings.PasswordRequired = password;
    engine.Settings.Password = password ? "secret1" : "";
    const std::string path = data + (password ? "/locked.krs" : "/open.krs");
    ASSERT_TRUE(engine.SaveSettingsFile(path, false));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, password ? 0u : info.st_mode & 0077) << path;
    if (password) {
      // The mask above would also accept 0400 or 0700; this pins the mode to exactly owner read
      // and write.
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
}

// A symbolic link put where the settings file with the password goes is replaced, never written through.
TEST_F(SettingsFileTest, APasswordFileReplacesALinkInItsPlaceAndLeavesTheFileItNamed) {
  const std::string elsewhere = data + "/elsewhere";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before its mode is changed and the link is made.
  std::ofstream(elsewhere) << "untouched";
  ::chmod(elsewhere.c_str(), 0644);
  const std::string path = data + "/locked.krs";
  std::filesystem::create_symlink(elsewhere, path);
  engine.ResetSettings(true, -1);
  engine.Settings.PasswordRequired = true;
  engine.Settings.Password = "secret1";
  ASSERT_TRUE(engine.SaveSettingsFile(path, false));
  const std::vector<uint8_t> untouched{'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'};
  EXPECT_EQ(FileBytes(elsewhere), untouched);
  struct stat info {};
  // lstat describes the path itself. stat would follow a link that was still there and report the
  // regular file behind it, so the next check would pass wrongly.
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Cleared in memory so that the value found after loading must have come from the new file.
  engine.Settings.Password.clear();
  ASSERT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_EQ(engine.Settings.Password, "secret1");
}

// The shortcut gets the full path as target, the file name without its extension as name, and a
// description built on the name with its extension. If making it fails, saving still returns true
// and the file stays; the user is told by one message box that ends with the path.
TEST_F(SettingsFileTest, ShortcutIsMadeAndItsFailureReported) {
  const std::string path = data + "/lesson.krs";
  ASSERT_TRUE(engine.SaveSettingsFile(path, true));
  ASSERT_EQ(shell.shortcuts.size(), 1u);
  EXPECT_EQ(shell.shortcuts[0], path + "|lesson|lesson.krs へのショートカット");
  EXPECT_TRUE(ui.boxes.empty());
  shell.shortcutWorks = false;
  ASSERT_TRUE(engine.SaveSettingsFile(path, true));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ｼｮｰﾄｶｯﾄの作成に失敗しました。ﾌｧｲﾙが書き込み禁止でないか確認下さい。\r" + path);
  EXPECT_TRUE(fs::is_regular_file(path));
}

// A board without an entry takes the values of the standard preset, and loading also writes them
// into the board's container as KRExeConfig.dat. The second load, after another reset, must then
// give the same values.
TEST_F(SettingsFileTest, NewBoardTakesItsEntryFromThePresetAndReadsItBackTheSame) {
  MakeSettingsFolder();
  engine.ResetSettings(true, 0);
  engine.Settings.ToolbarPosition = 5;
  engine.Settings.PenColor[8] = 0x00FF80;
  engine.Settings.SettingsList = {{7, "q"}};
  engine.Settings.KeyStringMode = 1;
  engine.Settings.StartTool = 9;
  ASSERT_TRUE(engine.SaveSettingsFile("", false));
  engine.ResetSettings(true, -1);
  // Created after the preset is saved and the memory reset, so the root starts without an entry
  // and the marked values can reach the engine only through the files.
  auto root = TObj::CreateRoot("Board", kindPicture);
  shell.document = root.get();
  engine.LoadBoardSettings();
  EXPECT_EQ(engine.Settings.ToolbarPosition, 5);
  EXPECT_EQ(engine.Settings.PenColor[8], 0x00FF80);
  // Loading the board's settings also selects the start tool, beyond filling in the fields.
  EXPECT_EQ(engine.Tool, 9);
  const BoardSettings first = engine.Settings;
  TVFile entry(root->container.get(), "KRExeConfig.dat");
  ASSERT_GT(entry.GetSize(), 0);
  // The board's own entry now holds them: reading it again gives the same values.
  engine.ResetSettings(true, -1);
  engine.LoadBoardSettings();
  EXPECT_EQ(engine.Settings.ToolbarPosition, 5);
  EXPECT_EQ(engine.Settings.PenColor, first.PenColor);
  EXPECT_EQ(engine.Settings.SettingsList, first.SettingsList);
  // The root is freed when this body ends while the shell lives on in the fixture, so the pointer
  // is dropped first.
  shell.document = nullptr;
}

// --- The template text part carried in the settings ---

class TemplateTest : public SettingsFileTest {
 protected:
  // Runs once before the first test of this suite, so the text kind is known before a template
  // part is created and cast to its text data.
  static void SetUpTestSuite() { RegisterTextKind(); }
  // Looks up the engine's current template part on each call. Call it again after a reset or a
  // load instead of keeping the reference, as either may change the template.
  TTextObjData& Template() { return *dynamic_cast<TTextObjData*>(engine.TextTemplatePart().kindData.get()); }
  // Reads the effect stream stored beside the part, under its full path plus "!Effect". A stream
  // that cannot be read counts as empty, so a missing effect and an empty one look alike here.
  std::vector<uint8_t> Effect() {
    TObj& part = engine.TextTemplatePart();
    return TVFile(part.container.get(), part.GetFullPath() + "!Effect")
        .ReadWhole()
        .value_or(std::vector<uint8_t>{});
  }
  // Clears before writing, so a shorter effect does not keep the tail of a longer one. It writes
  // the part's stream directly and leaves engine.Settings.TemplateEffect alone.
  void SetEffect(const std::vector<uint8_t>& bytes) {
    TObj& part = engine.TextTemplatePart();
    TVFile stream(part.container.get(), part.GetFullPath() + "!Effect");
    stream.Clear();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // Reads a record of `settings` (its template streams as they are) through the engine.
  void ReadRecordOf(BoardSettings settings) {
    // The record is serialised into memory, then put into a stream of a throwaway root, because
    // the engine reads settings from a TVFile. The root is declared before the stream and so
    // outlives it.
    std::vector<uint8_t> bytes;
    VectorSink sink(bytes);
    ByteWriter out(sink);
    WriteSettingsRecord(out, settings, nullptr);
    auto scratch = TObj::CreateRoot("Temp", kindPicture);
    TVFile stream(scratch->container.get(), "Record");
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound before the engine reads it.
    stream.Seek(0);
    engine.ReadSettings(stream);
  }
};

// The effect is planted before the reset, so finding none afterwards proves that the reset removes
// it and not merely that none was there.
TEST_F(TemplateTest, ResetMakesTextAtSizeFiftyOnTheGreyBackgroundWithoutEffect) {
  SetEffect({1, 2, 3});
  engine.ResetSettings(true, -1);
  TTextObjData& data = Template();
  EXPECT_EQ(engine.TextTemplatePart().text, "TEXT");
  EXPECT_EQ(engine.TextTemplatePart().parent, nullptr);
  EXPECT_EQ(data.Size, 50);
  EXPECT_EQ(data.GrayBack, 1);
  EXPECT_FALSE(data.Rtf.empty()) << "the text data is saved with its RTF";
  EXPECT_TRUE(Effect().empty());
  EXPECT_EQ(engine.Settings.TemplateText, WriteTextRecord(data)) << "the settings hold the saved stream";
}

TEST_F(TemplateTest, ASettingsFileCarriesTheTemplateToAnotherBoard) {
  engine.ResetSettings(true, -1);
  Template().Size = 30;
  Template().Color = 0x123456;
  Template().GrayBack = 0;
  // The settings carry the template as its saved stream, so the edited fields must be saved before
  // the settings file is written.
  Template().Save(nullptr);
  SetEffect({7, 7, 7, 7});
  const std::string path = data + "/template.krs";
  ASSERT_TRUE(engine.SaveSettingsFile(path, false));
  engine.ResetSettings(true, -1);
  // Confirms that the reset undid the edit; otherwise the 30 below could be left over from memory.
  ASSERT_EQ(Template().Size, 50);
  ASSERT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_EQ(Template().Size, 30);
  EXPECT_EQ(Template().Color, 0x123456u);
  EXPECT_EQ(Template().GrayBack, 0);
  EXPECT_EQ(Effect(), (std::vector<uint8_t>{7, 7, 7, 7}));
  // New text takes the carried look.
  auto board = TObj::CreateRoot("Board", kindShell);
  engine.Container = board.get();
  TObj* text = engine.NewTextPart(*board);
  ASSERT_NE(text, nullptr);
  auto* copied = dynamic_cast<TTextObjData*>(text->kindData.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Size, 30);
  // The board is local and dies with this body, before the engine does, so the engine must let go
  // of it.
  engine.Container = nullptr;
}

// Runs all four combinations of carried streams. An empty vector in the record means that the
// stream is not carried, and the template then keeps what it had.
TEST_F(TemplateTest, ARecordReplacesOnlyTheStreamsItCarries) {
  struct Case {
    const char* name;
    bool text, effect;
  };
  for (const Case& c : {Case{"neither", false, false}, Case{"text only", true, false},
                        Case{"effect only", false, true}, Case{"both", true, true}}) {
    engine.ResetSettings(true, -1);
    BoardSettings record = engine.Settings;
    TextRecord carried;
    carried.Size = 12;
    record.TemplateText = c.text ? WriteTextRecord(carried) : std::vector<uint8_t>{};
    record.TemplateEffect = c.effect ? std::vector<uint8_t>{9, 8} : std::vector<uint8_t>{};
    // What the board held before the record is read.
    Template().Size = 40;
    Template().Save(nullptr);
    SetEffect({5});
    ReadRecordOf(record);
    // The reset gives size 50, the test then saves 40, and the record holds 12: the result is 12
    // if the text was carried and 40 if not, while 50 would mean that reading had reset the
    // template.
    EXPECT_EQ(Template().Size, c.text ? 12 : 40) << c.name;
    EXPECT_EQ(Effect(), c.effect ? (std::vector<uint8_t>{9, 8}) : (std::vector<uint8_t>{5})) << c.name;
    // In the "neither" case the record's effect is empty, yet the settings end up with {5}, taken
    // from the template that was kept.
    EXPECT_EQ(engine.Settings.TemplateEffect, Effect()) << c.name << ": the settings follow the template";
  }
}

// A zero marker makes the engine put the standard template in place first, so 40 becomes 50
// although the record carries no text. The order matters: a reset empties the effect, so the
// record's {4} would be lost if it were applied before.
TEST_F(TemplateTest, AnInvalidRecordTakesTheStandardTemplateBeforeItsOwnStreams) {
  engine.ResetSettings(true, -1);
  Template().Size = 40;
  Template().Save(nullptr);
  BoardSettings record = engine.Settings;
  record.ValidityMarker = 0;
  record.TemplateText.clear();
  record.TemplateEffect = {4};
  ReadRecordOf(record);
  EXPECT_EQ(Template().Size, 50) << "the standard template";
  EXPECT_EQ(Effect(), (std::vector<uint8_t>{4})) << "then the record's effect";
}

TEST_F(SettingsFileTest, PlayerReadsNoEntryIntoBeing) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  shell.document = root.get();
  // The mode flags live outside the fixture, so the flag is cleared right after the call; left
  // set, it would carry over into later tests.
  ModeFlags().player = true;
  engine.LoadBoardSettings();
  ModeFlags().player = false;
  TVFile entry(root->container.get(), "KRExeConfig.dat");
  EXPECT_EQ(entry.GetSize(), 0);
  // No preset was saved in the data folder, so the player ends with the standard value.
  EXPECT_EQ(engine.Settings.ToolbarPosition, 11);
  shell.document = nullptr;
}

// Fills the header with old bits first, so the checks show both which bits are replaced and which
// survive.
TEST_F(SettingsFileTest, ApplyCopiesIntoTheContainerHeader) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  shell.document = root.get();
  ContainerHeader& header = root->container->header;
  // The four low bits must survive and bit 18 must be cleared, while bits 24 and 30 are newly set
  // by the choices below.
  header.documentFlags = 0x0F | (1u << 18);
  header.documentSettings = 0x0E000000 | 0xFF;
  engine.LoadBoardSettings();  // binds the document
  engine.Settings.BoardBackColor = 0x102030;
  engine.Settings.SilenceScriptErrors = true;
  engine.Settings.ReportDivisionByZero = false;
  engine.Settings.FlagsB = 0;  // page keys on
  engine.Settings.PasswordRequired = true;
  // Two letters and sixteen double-byte characters: 34 bytes in the system code page.
  engine.Settings.Password = "abパスワードパスワードパスワードパ";
  engine.Settings.HintLevel = 5;
  engine.Settings.DocOptionFlag = true;
  engine.Settings.DocOptionByte = 0x1A5;
  engine.Settings.FontSizeIndex = 6;
  engine.ApplySettingsToDocument();
  EXPECT_EQ(header.backgroundColor, 0x102030u);
  EXPECT_EQ(header.documentFlags, 0x0Fu | (1u << 30) | (1u << 24));
  // The top 0x0E000000 stays. HintLevel 5 goes in from bit 20 up, and the old low byte FF becomes
  // A5: only the low eight bits of 0x1A5 fit, so its ninth bit is dropped.
  EXPECT_EQ(header.documentSettings, 0x0E000000u | (5u << 20) | 0x10000u | 0xA5u);
  // The header holds a text size, not the index: index 6 comes out as 15.
  EXPECT_EQ(header.textSize, 15);
  // At most 31 bytes of the system code page, never half of a double-byte character, zero-terminated.
  const std::string stored(header.password);
  // Two letters and fourteen double-byte characters make 2 + 28 = 30 bytes. A fifteenth would need
  // 32, past the limit of 31, so it is left out whole.
  EXPECT_EQ(stored.size(), 30u);
  EXPECT_EQ(stored.substr(0, 2), "ab");
  EXPECT_EQ(shell.documentOptions, 1);
  shell.document = nullptr;
}

// The three choices of the settings dialog that once lived only in memory: each is set alone, saved into
// a settings file and read back by a fresh engine state, and only it changes what the engine answers.
struct StoredChoiceCase {
  // Used as the test name suffix. `set` turns one choice on, and `changed` asks the engine whether
  // its answer now differs from the default; plain function pointers suffice because the lambdas
  // capture nothing.
  const char* name;
  void (*set)(BoardSettings&);
  bool (*changed)(TKRExeDM&);
};

class StoredChoices : public SettingsFileTest, public ::testing::WithParamInterface<StoredChoiceCase> {};

// `changed` must be false after each checked reset and true after the change and each load, so the
// choice is shown to travel through the file. Saving and loading a second time catches a bit that
// is read from one place but written to another.
TEST_P(StoredChoices, SurviveSavingAndReopening) {
  const StoredChoiceCase& c = GetParam();
  const std::string path = data + "/choices.krs";
  engine.ResetSettings(true, -1);
  ASSERT_FALSE(c.changed(engine));
  c.set(engine.Settings);
  ASSERT_TRUE(c.changed(engine));
  ASSERT_TRUE(engine.SaveSettingsFile(path, false));
  engine.ResetSettings(true, -1);
  ASSERT_FALSE(c.changed(engine));
  ASSERT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_TRUE(c.changed(engine));
  // Written again, the bit stays where it was read from.
  ASSERT_TRUE(engine.SaveSettingsFile(path, false));
  engine.ResetSettings(true, -1);
  ASSERT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_TRUE(c.changed(engine));
}

INSTANTIATE_TEST_SUITE_P(
    Bits, StoredChoices,
    ::testing::Values(StoredChoiceCase{"buttons_pressed_briefly",
                                       [](BoardSettings& s) { s.ButtonHoldOff = 1; },
                                       [](TKRExeDM& e) { return !e.ShowsButtonsPressedLonger(); }},
                      StoredChoiceCase{"no_connectors_on_calc", [](BoardSettings& s) { s.FlagsB |= 0x08; },
                                       [](TKRExeDM& e) { return !e.AddsConnectorOnCalc(); }},
                      StoredChoiceCase{"video_as_avi",
                                       [](BoardSettings& s) { s.OperationFlags |= kOptVideoAsAvi; },
                                       [](TKRExeDM& e) { return e.Settings.VideoAsAvi(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::settingsfile_test
