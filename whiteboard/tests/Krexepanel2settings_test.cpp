// The pop-up settings panel's panels that act themselves: the grid and frame colours into `GridTable`
// and back, the mail text, and loading, resetting and saving the board settings through file dialogs the
// test answers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

#include "board/Obj.h"
#include "whiteboard/Boardsettings.h"
#include "whiteboard/Krexepanel2.h"
#include "whiteboard/tests/Panel2board.h"

namespace quillory::krexepanel2settings_test {
namespace {

namespace fs = std::filesystem;
using testing::Panel2Board;

// Reads the Window role of the frame's palette, so a test can compare the colour given to a shape
// without rendering it.
QColor ShapeColour(Panel2Board& t, const char* name) {
  return t.Child<QFrame>(name)->palette().color(QPalette::Window);
}

// The first index picks the kind of value, the second the use. Read against the controls below,
// row 0 is a size, rows 1 and 2 are two colours as 0x00RRGGBB, and row 3 is the number in the
// TrColor boxes. For example GridTable[0][kGridNormal] = 10 appears as "10" in GridSizeCBox3.
// Entries not assigned here keep what the settings already held.
void SetGrid(BoardSettings& s) {
  s.GridTable[0][kGridNormal] = 10;
  s.GridTable[1][kGridNormal] = 0x112233;
  s.GridTable[2][kGridNormal] = 0x445566;
  s.GridTable[3][kGridNormal] = 128;
  s.GridTable[0][kGridDrawing] = 0;
  s.GridTable[3][kGridDrawing] = 64;
  s.GridTable[1][kGridCaptured] = 0x00FF00;
  s.GridTable[2][kGridCaptured] = 0x0000FF;
  s.GridTable[3][kGridCaptured] = 192;
  s.GridTable[1][kGridPageDrag] = 0x808080;
  s.GridTable[3][kGridPageDrag] = 32;
  s.GridShown = false;
}

// Follows the values in three steps: what the controls show on opening, what edits do while the
// panel is open, and what the table holds after OK. Fields that are not edited are checked too, so
// a store that mixes up columns would fail here.
TEST(Panel2GridTest, TheControlsShowTheTableAndOkStoresTheirEdits) {
  Panel2Board t;
  SetGrid(t.engine.Settings);
  // Cleared after the settings are filled, so the cfAllChanged bits checked at the end must come
  // from pressing OK.
  t.board->SetChangeFlags(0);
  // The answer plays the user while Open is running. It has to be set before Open and may refer to
  // locals of the test.
  t.answer = [&] {
    EXPECT_EQ(t.Child<QComboBox>("GridSizeCBox3")->currentText().toStdString(), "10");
    // A size of 0 is shown as a word of its own, not as the digit.
    EXPECT_EQ(t.Child<QComboBox>("GridSizeCBox0")->currentText().toStdString(), "なし");
    EXPECT_EQ(t.Child<QComboBox>("GridTrColorCBox3")->currentText().toStdString(), "128");
    EXPECT_EQ(t.Child<QComboBox>("RectTrColorCBox6")->currentText().toStdString(), "192");
    EXPECT_EQ(ShapeColour(t, "GridColor1Shape3"), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(ShapeColour(t, "RectColor2Shape6"), QColor(0, 0, 0xFF));
    EXPECT_FALSE(t.Child<QCheckBox>("DispConnectorAtEditModeCBox")->isChecked());
    t.Child<QComboBox>("GridSizeCBox3")->setCurrentText("20");
    // This replaces the 64 of the drawing column; the stored result must be 0, not the old number.
    t.Child<QComboBox>("GridTrColorCBox0")->setCurrentText("abc");
    // The first entry of this list is stored as 255, in place of the 32 from SetGrid.
    t.Child<QComboBox>("PageDragTrColorCBox")->setCurrentIndex(0);
    // The colour editor answers with red in the lowest byte, while the table keeps red in the
    // third byte. 0x0000FF from the editor therefore has to end up as 0xFF0000 in the table;
    // without the swap it would be stored as blue.
    t.dialogs.colourAnswer = 0x0000FF;  // red in the control's order
    QTest::mouseClick(t.Child<QFrame>("GridColor1Shape3"), Qt::LeftButton);
    EXPECT_EQ(ShapeColour(t, "GridColor1Shape3"), QColor(0xFF, 0, 0)) << "the shape shows the edit at once";
    // An empty answer makes the next colour editor count as cancelled.
    t.dialogs.colourAnswer.reset();
    QTest::mouseClick(t.Child<QFrame>("RectColor2Shape6"), Qt::LeftButton);
    EXPECT_EQ(ShapeColour(t, "RectColor2Shape6"), QColor(0, 0, 0xFF)) << "a cancelled editor changes nothing";
    t.Child<QCheckBox>("DispConnectorAtEditModeCBox")->setChecked(true);
    EXPECT_EQ(t.engine.Settings.GridTable[1][kGridNormal], 0x112233) << "nothing is stored before OK";
    t.Click("GridOKBtn");
  };
  ASSERT_TRUE(t.Open(kGridMode));
  const auto& g = t.engine.Settings.GridTable;
  EXPECT_EQ(g[0][kGridNormal], 20);
  EXPECT_EQ(g[1][kGridNormal], 0xFF0000) << "stored as 0x00RRGGBB";
  EXPECT_EQ(g[2][kGridNormal], 0x445566);
  EXPECT_EQ(g[3][kGridNormal], 128);
  EXPECT_EQ(g[0][kGridDrawing], 0);
  EXPECT_EQ(g[3][kGridDrawing], 0) << "text that is no number reads as 0";
  EXPECT_EQ(g[1][kGridCaptured], 0x00FF00);
  EXPECT_EQ(g[2][kGridCaptured], 0x0000FF);
  EXPECT_EQ(g[3][kGridPageDrag], 255);
  EXPECT_TRUE(t.engine.Settings.GridShown);
  // The constant is a mask, so one bit of it being set is enough to pass.
  EXPECT_NE(t.board->changeFlags & cfAllChanged, 0) << "the board repaints";
  // Both openings are logged, the confirmed one and the cancelled one.
  EXPECT_EQ(t.log, (testing::Panel2Log{"colour editor 色設定", "colour editor 色設定"}));
}

// The first half edits a size and a colour and then cancels; the copy taken beforehand must still
// match the whole table. The second half presses the defaults button on the same board and
// compares with the built-in presets, loaded into separate settings.
TEST(Panel2GridTest, CancelKeepsTheTableAndDefaultsRefillTheControls) {
  Panel2Board t;
  SetGrid(t.engine.Settings);
  const auto before = t.engine.Settings.GridTable;
  t.answer = [&] {
    t.Child<QComboBox>("GridSizeCBox3")->setCurrentText("50");
    t.dialogs.colourAnswer = 0x0000FF;
    QTest::mouseClick(t.Child<QFrame>("GridColor2Shape0"), Qt::LeftButton);
    t.Click("CancelBtn1");
  };
  ASSERT_TRUE(t.Open(kGridMode));
  EXPECT_EQ(t.engine.Settings.GridTable, before);

  BoardSettings standard;
  LoadBuiltinPresets(standard);
  bool stayedOpen = false;
  t.answer = [&] {
    // The form is shown explicitly so that isVisible can tell whether the button closed it.
    t.form->show();
    t.Click("SetDefaultGridBtn");
    stayedOpen = t.form->isVisible();
    // The expected text follows the display rule for sizes: 0 becomes the word entry, other values
    // their decimal digits.
    EXPECT_EQ(t.Child<QComboBox>("GridSizeCBox3")->currentText().toStdString(),
              standard.GridTable[0][kGridNormal] == 0 ? "なし"
                                                      : std::to_string(standard.GridTable[0][kGridNormal]));
    // Ends the panel without pressing OK. The table still has to equal the standard one
    // afterwards, so the defaults button does not depend on OK to be stored.
    t.form->hide();
  };
  ASSERT_TRUE(t.Open(kGridMode));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(t.engine.Settings.GridTable, standard.GridTable);
}

// Each case types a new text over the stored one. OK stores it, cancel keeps the old text, and the
// standard button replaces the typed text in the editor while the panel stays open; OK then stores
// that replacement.
TEST(Panel2MemoTest, TheMailTextIsEditedStoredOnOkAndResetToTheStandard) {
  const struct {
    const char* name;
    bool standard;  // "標準に戻す" first
    const char* button;
    const char* stored;
  } cases[] = {
      {"typed and OK", false, "OKBtn", "新しい本文"},
      {"typed and cancelled", false, "CancelBtn", "本文"},
      {"standard and OK", true, "OKBtn", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new board for each case keeps a text stored by one case out of the next.
    Panel2Board t;
    t.engine.Settings.MailText = "本文";
    t.answer = [&] {
      t.form->show();
      auto* memo = t.Child<QPlainTextEdit>("Memo");
      EXPECT_EQ(memo->toPlainText().toStdString(), "本文");
      memo->setPlainText("新しい本文");
      if (c.standard) {
        t.Click("SetDefaultButton");
        EXPECT_TRUE(t.form->isVisible()) << "the standard text does not close";
        EXPECT_EQ(memo->toPlainText().toStdString(), "");
      }
      t.Click(c.button);
    };
    ASSERT_TRUE(t.Open(kMemoEditMode));
    EXPECT_EQ(t.engine.Settings.MailText, c.stored);
  }
}

// Shared ground for loading, resetting and saving: one board with its data folder, helpers that
// prepare files there, and Run, which answers the panel. Whether the 設定 subfolder exists is part
// of a test's setup, because it decides where file dialogs start.
class Panel2SettingsFileTest : public ::testing::Test {
 protected:
  std::string Data() const { return t.shell.dataFolder; }
  // A record without a board size reads back as the standard settings.
  void SizeTheBoard() {
    t.engine.Settings.BoardWidth = 200;
    t.engine.Settings.BoardHeight = 100;
  }
  // Calling this again when the folder already exists is harmless, since create_directory then
  // just returns false.
  void MakeSettingsFolder() { fs::create_directory(Data() + "/設定"); }
  // A settings file with the bar at position 7, the current settings moved on to position 3.
  std::string SavedSettings(const std::string& name) {
    SizeTheBoard();
    t.engine.Settings.ToolbarPosition = 7;
    EXPECT_TRUE(t.engine.SaveSettingsFile(Data() + "/" + name, false));
    // The test starts without a current file, so a path seen later was set by the panel or by the
    // test itself.
    t.engine.SettingsFilePath.clear();
    t.engine.Settings.ToolbarPosition = 3;
    return Data() + "/" + name;
  }
  // Opens mode `mode`, ticks `radio` (and the boxes as given) and presses `ok`.
  void Run(int32_t mode, const char* radio, const char* box, bool boxOn, const char* ok) {
    // The answer captures Run's parameters by reference and is valid only until Run returns. Set a
    // new answer before calling Open again directly.
    t.answer = [&] {
      t.form->show();
      if (radio != nullptr) t.Child<QRadioButton>(radio)->setChecked(true);
      if (box != nullptr) t.Child<QCheckBox>(box)->setChecked(boxOn);
      t.Click(ok);
    };
    // A failed ASSERT here leaves Run only; the calling test goes on with its own checks.
    ASSERT_TRUE(t.Open(mode));
  }

  Panel2Board t;
};

TEST_F(Panel2SettingsFileTest, TheLoadPanelOpensWithTheStandardResetTicked) {
  // Both start as false, so the test also fails if the answer never runs.
  bool reset = false, update = false;
  t.answer = [&] {
    reset = t.Child<QRadioButton>("ResetKRConfigRBtn")->isChecked();
    update = t.Child<QCheckBox>("UpdateSizeAndColorCBox")->isChecked();
  };
  ASSERT_TRUE(t.Open(kLoadConfigMode));
  EXPECT_TRUE(reset);
  EXPECT_TRUE(update);
}

TEST_F(Panel2SettingsFileTest, LoadingReadsTheChosenFileWithTheSettingsDialogOffTheTop) {
  MakeSettingsFolder();
  // The file lies directly in the data folder, while the dialog is expected to start in the
  // settings subfolder. The two places differ, so the initial folder cannot have been taken from
  // the chosen file.
  const std::string file = SavedSettings("mine.krs");
  t.ui.fileDialogAnswers.push_back({true, {file}});
  const int pumps = t.ui.pumps;
  Run(kLoadConfigMode, "LoadKRConfigRBtn", nullptr, false, "LoadConfigOKBtn");
  EXPECT_EQ(t.engine.Settings.ToolbarPosition, 7);
  EXPECT_EQ(t.engine.SettingsFilePath, file);
  ASSERT_EQ(t.ui.fileDialogs.size(), 1u);
  const platform::FileDialogRequest& asked = t.ui.fileDialogs[0];
  EXPECT_FALSE(asked.save);
  EXPECT_EQ(asked.title, "設定をﾌｧｲﾙから読込む");
  EXPECT_EQ(asked.filter, "設定ﾌｧｲﾙ(*.krs)|*.krs");
  EXPECT_EQ(asked.initialFolder, Data() + "/設定") << "no current file: the default file's folder";
  EXPECT_EQ(asked.fileName, "");
  EXPECT_GT(t.ui.pumps, pumps) << "the hidden form is pumped away first";
  // The settings dialog gives up its topmost place before the file dialog and gets it back
  // afterwards; the order of the two entries matters.
  EXPECT_EQ(t.log, (testing::Panel2Log{"settings dialog not topmost", "settings dialog topmost"}));
}

TEST_F(Panel2SettingsFileTest, ACancelledOrWrongFileLeavesTheSettings) {
  const std::string file = SavedSettings("mine.krs");
  const std::string other = Data() + "/notes.krs";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // panel reads it.
  std::ofstream(other) << "not settings at all";
  // With a current file set, its folder is where the dialog must start. Both failures have to
  // leave this path and position 3 as they are.
  t.engine.SettingsFilePath = file;
  const struct {
    const char* name;
    testing::RecordingUiHost::FileDialogAnswer answer;
    size_t boxes;
  } cases[] = {
      {"cancelled", {false, {}}, 0},
      {"no settings file", {true, {other}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.ui.boxes.clear();
    t.ui.fileDialogAnswers = {c.answer};
    Run(kLoadConfigMode, "LoadKRConfigRBtn", nullptr, false, "LoadConfigOKBtn");
    EXPECT_EQ(t.engine.Settings.ToolbarPosition, 3);
    EXPECT_EQ(t.engine.SettingsFilePath, file);
    EXPECT_EQ(t.ui.boxes.size(), c.boxes) << "a file that cannot be read says so";
    EXPECT_EQ(t.ui.fileDialogs.back().initialFolder, Data()) << "the current file's folder";
  }
}

// Each button maps to a preset number and to a settings file name that becomes the current one.
// The expected values come from ResetBoardSettings on separate settings, so the test does not
// repeat the preset contents.
TEST_F(Panel2SettingsFileTest, ResettingTakesThePresetOfTheTickedButton) {
  MakeSettingsFolder();
  const struct {
    const char* radio;
    int32_t preset;
    bool sizeAndColour;
    const char* presetFile;
    uint32_t backColour;
  } cases[] = {
      {"ResetKRConfigRBtn", 0, true, "標準設定.krs", 0xFFFFFF},
      {"ResetKRConfigSimpleRBtn", 1, false, "簡単操作モード 道具の自動切替なし.krs", 0x123456},
      {"ResetKRConfigNoHintRBtn", 2, true, "ヒント表示あり.krs", 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio);
    t.engine.Settings.ToolbarPosition = 3;
    // A marker colour shows whether the size and colour box was obeyed: ticked, the preset's
    // 0xFFFFFF replaces it; unticked, as in the second row, 0x123456 survives the reset.
    t.engine.Settings.BoardBackColor = 0x123456;
    Run(kLoadConfigMode, c.radio, "UpdateSizeAndColorCBox", c.sizeAndColour, "LoadConfigOKBtn");
    BoardSettings preset;
    ResetBoardSettings(preset, c.preset, nullptr);
    EXPECT_EQ(t.engine.Settings.ToolbarPosition, preset.ToolbarPosition);
    EXPECT_EQ(t.engine.Settings.OperationFlags, preset.OperationFlags);
    EXPECT_EQ(t.engine.SettingsFilePath, Data() + "/設定/" + c.presetFile);
    EXPECT_EQ(t.engine.Settings.BoardBackColor, c.backColour);
  }
  EXPECT_TRUE(t.ui.fileDialogs.empty());
}

TEST_F(Panel2SettingsFileTest, SavingToTheDefaultFileNeedsNoDialog) {
  MakeSettingsFolder();
  SizeTheBoard();
  t.engine.Settings.ToolbarPosition = 9;
  std::string caption;
  t.answer = [&] {
    caption = t.form->windowTitle().toStdString();
    EXPECT_TRUE(t.Child<QRadioButton>("SaveToDefaultRBtn")->isChecked());
    EXPECT_FALSE(t.Child<QCheckBox>("CreateShortCutCBox")->isChecked());
    t.Click("SaveConfigOKBtn");
  };
  ASSERT_TRUE(t.Open(kSaveConfigMode));
  EXPECT_EQ(caption, "設定保存 - 標準設定.krs");
  EXPECT_TRUE(fs::exists(Data() + "/設定/標準設定.krs"));
  EXPECT_TRUE(t.ui.fileDialogs.empty());
  // Moved away from 9, so that the value checked last can come only from the saved file.
  t.engine.Settings.ToolbarPosition = 1;
  ASSERT_TRUE(t.engine.LoadSettingsFile(Data() + "/設定/標準設定.krs", true));
  EXPECT_EQ(t.engine.Settings.ToolbarPosition, 9);
}

// The caption and the proposed name follow the current file if it exists, otherwise the standard
// file. The start folder is the current file's folder, then the settings subfolder, then the data
// folder when that subfolder is absent. The dialog answers plain "mine", which must become
// mine.krs in the start folder.
TEST_F(Panel2SettingsFileTest, SavingUnderANameStartsFromTheCurrentOrDefaultFile) {
  const struct {
    const char* name;
    bool settingsFolder;
    const char* current;  // under the data folder; "" none
    const char* caption;
    const char* folder;  // under the data folder
    const char* proposed;
  } cases[] = {
      {"no current file, settings folder", true, "", "設定保存 - 標準設定.krs", "/設定", "標準設定.krs"},
      {"no current file, no settings folder", false, "", "設定保存 - 標準設定.krs", "", "標準設定.krs"},
      {"current file", false, "/other.krs", "設定保存 - other.krs", "", "other.krs"},
      {"current file gone", false, "/gone.krs", "設定保存 - 標準設定.krs", "", "標準設定.krs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.settingsFolder) MakeSettingsFolder();
    if (std::string(c.current) == "/other.krs") SavedSettings("other.krs");
    // Must come after SavedSettings, which clears the path.
    t.engine.SettingsFilePath = *c.current ? Data() + c.current : "";
    t.ui.fileDialogs.clear();
    t.ui.fileDialogAnswers = {{true, {"mine"}}};
    std::string caption;
    t.answer = [&] {
      caption = t.form->windowTitle().toStdString();
      t.Child<QRadioButton>("SaveKRConfigRBtn")->setChecked(true);
      t.Child<QCheckBox>("CreateShortCutCBox")->setChecked(true);
      t.Click("SaveConfigOKBtn");
    };
    // Drops what the preparation logged, so the comparison below covers this save alone.
    t.log.clear();
    ASSERT_TRUE(t.Open(kSaveConfigMode));
    EXPECT_EQ(caption, c.caption);
    // The panel's path falls back to the standard file even when the settings subfolder does not
    // exist.
    EXPECT_EQ(KRExePanel2().SettingsPath, *c.current && fs::exists(Data() + c.current)
                                              ? Data() + c.current
                                              : Data() + "/設定/標準設定.krs");
    ASSERT_EQ(t.ui.fileDialogs.size(), 1u);
    const platform::FileDialogRequest& asked = t.ui.fileDialogs[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.title, "設定をﾌｧｲﾙに保存");
    EXPECT_EQ(asked.initialFolder, Data() + c.folder);
    EXPECT_EQ(asked.fileName, c.proposed);
    const std::string written = Data() + c.folder + "/mine.krs";
    EXPECT_TRUE(fs::exists(written));
    EXPECT_EQ(t.engine.SettingsFilePath, written);
    EXPECT_EQ(t.log, (testing::Panel2Log{"settings dialog not topmost", "settings dialog topmost",
                                         "shortcut " + written}));
    // Removes the subfolder and the written file, since the later cases expect no settings folder
    // and must not find an old mine.krs.
    fs::remove_all(Data() + "/設定");
    fs::remove(written);
  }
}

TEST_F(Panel2SettingsFileTest, ACancelledSaveDialogWritesNothing) {
  t.ui.fileDialogAnswers = {{false, {}}};
  Run(kSaveConfigMode, "SaveKRConfigRBtn", nullptr, false, "SaveConfigOKBtn");
  EXPECT_EQ(t.ui.fileDialogs.size(), 1u);
  // Neither a settings file nor the settings subfolder may appear after a cancelled dialog.
  EXPECT_TRUE(fs::is_empty(Data()));
}

}  // namespace
}  // namespace quillory::krexepanel2settings_test
