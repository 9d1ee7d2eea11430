// The settings dialog's model: every option control against the setting it edits, the copy that a close
// without OK gives back byte for byte, OK's resize rules and its file-list board road, the start mode
// written only on a change, the folder browser's answers, the size list on faked monitors, and the
// controls that keep a stored value their list cannot show.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Sysvar.h"
#include "core/Binio.h"
#include "core/Vfile.h"
#include "dialogs/Krexedialog.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel2.h"
#include "whiteboard/Services.h"
#include "whiteboard/tests/Inkboard.h"

namespace quillory::krexedialog_test {
namespace {

namespace fs = std::filesystem;

// Answers the dialog's calls to the shell from plain fields a test sets, and counts or keeps what
// the dialog asks of it, so a test can check both directions without a window.
class SettingsDialogShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return document; }
  std::string DataFolder() override { return dataFolder; }
  bool IsListBoard() override { return listBoard; }
  void FitWindowToBoard() override { ++fits; }
  void FormResize() override { ++resizes; }
  void SetToolTextSize(int32_t size) override { textSize = size; }
  // Fixed at 1280 x 720, whatever size the document under test has.
  TRect GetBoardRect() override { return {0, 0, 1280, 720}; }
  TObj* PageBackgroundCamera() override { return backgroundCamera; }
  // Borrowed, not owned: a test that points it at its own root has to put it back or clear it
  // before that root is freed.
  TObj* document = nullptr;
  TObj* backgroundCamera = nullptr;
  std::string dataFolder;
  bool listBoard = false;
  // Counts the calls, so a test can tell one refit of the window from none or from two.
  int32_t fits = 0;
  int32_t resizes = 0;
  int32_t textSize = 0;
};

// Gives each test a fresh engine and dialog on a 640 x 480 board, with a data folder of its own on
// disk. Board, engine and services are real objects or recording fakes held as members, so nothing
// carries over from one test to the next.
class SettingsDialogTest : public ::testing::Test {
 protected:
  // The order matters: the data folder, the monitors and the document have to be in place before
  // the engine loads the board's settings, since the shell answers from these fields.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qsetdlgXXXXXX").string();
    // mkdtemp writes the final name over the six X's in place, so the string has to be a writable
    // one, and afterwards it holds the folder's real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    data = pattern;
    shell.dataFolder = data;
    fs::create_directory(data + "/設定");
    // One monitor. The full-screen entry of the size list takes the first rectangle, so it reads
    // 1920x1080 and not 1920x1040.
    ui.monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
    root->width = 640;
    root->height = 480;
    shell.document = root.get();
    engine.ResetSettings(true, -1);
    engine.LoadBoardSettings();
  }
  // Lets go of the document while the root still lives; the members are destroyed only after this.
  // The error code overload keeps a failed removal from throwing out of the teardown.
  void TearDown() override {
    shell.document = nullptr;
    std::error_code ignored;
    fs::remove_all(data, ignored);
  }
  // The document's copy of the settings, as the dialog keeps it.
  std::vector<uint8_t> Record() {
    // Written from a copy of the settings, so taking a record cannot alter what the test goes on
    // to compare.
    std::vector<uint8_t> bytes;
    VectorSink sink(bytes);
    ByteWriter out(sink);
    BoardSettings copy = engine.Settings;
    WriteSettingsRecord(out, copy, nullptr);
    return bytes;
  }
  // Looks an item up by its shown text, so the tests do not depend on how many full-screen entries
  // stand before it. A text that is not in the list fails the test but does not stop it: the
  // result is then the item count, one past the last item.
  int32_t ItemOf(const std::string& control, const std::string& text) {
    const std::vector<std::string> items = dialog.Items(control);
    const auto found = std::find(items.begin(), items.end(), text);
    EXPECT_NE(found, items.end()) << control << " " << text;
    return static_cast<int32_t>(found - items.begin());
  }

  // The declaration order below is also a lifetime rule. Members are destroyed from the last to
  // the first, so the dialog goes before the engine it refers to, and the shell's slot is released
  // before the shell itself.
  testing::RecordingUiHost ui;
  SettingsDialogShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
  TKRExeDM engine;
  KRExeDialog dialog{engine};
  std::string data;
};

// --- Every control and its setting ---

struct ConversionCase {
  // One control, the value it is set to, and what the settings must then hold.
  const char* control;
  int32_t value;  // check mark or item
  // The source text of the checked expression, printed on a failure, because many rows share one
  // control or one flag word.
  const char* what;
  // A plain function pointer: the lambdas that fill it capture nothing. The 64-bit result holds
  // flag words and the signed -1 of some settings alike.
  int64_t (*stored)(const BoardSettings&);
  int64_t expected;
};

// Only the low 16 bits, so whatever the upper half of the field holds does not enter a comparison.
int64_t Word1(const BoardSettings& s) { return s.OperationFlags & 0xFFFF; }
int64_t Word2(const BoardSettings& s) { return s.OptionWord2; }

class Conversions : public SettingsDialogTest, public ::testing::WithParamInterface<ConversionCase> {};

// Sets the control, checks the stored value, then fills the dialog from the settings again, so the
// value shown back comes from the setting and not from what the control still held.
TEST_P(Conversions, TheControlStoresItsSettingAndShowsItBack) {
  const ConversionCase& c = GetParam();
  // Cleared so that a row can compare a whole flag word with one bit: Word1 must be exactly 0x0020
  // after its control is changed. It comes before FormShow because a change writes every control
  // back, and controls filled from the old flags would bring their bits back too.
  engine.Settings.OperationFlags = 0;
  engine.Settings.FlagsA = 0;
  engine.Settings.FlagsB = 0;
  engine.Settings.ButtonHoldOff = 0;
  dialog.FormShow();
  dialog.SetValue(c.control, c.value);
  EXPECT_EQ(c.stored(engine.Settings), c.expected) << c.what;
  dialog.Fill();
  EXPECT_EQ(dialog.Value(c.control), c.value) << c.control << " shown back";
}

// Builds a case and keeps the expression's own text as its label. The expression is placed in a
// lambda whose parameter is named s, so every row has to call the settings s.
#define ROW(control, value, expr, expected)                                                 \
  ConversionCase {                                                                          \
    control, value, #expr, [](const BoardSettings& s) -> int64_t { return expr; }, expected \
  }

// Item and stored value often differ. The start tool is stored as item + 3 (item 0 gives 3, item 7
// gives 10), the page background's items 2 and 3 are stored as 3 and 2, and many check boxes are
// inverted, so value 0 sets the bit: UseTabletCBox at 0 stores 0x08. Changing such a mapping
// changes the meaning of settings already saved.
INSTANTIATE_TEST_SUITE_P(
    Table, Conversions,
    ::testing::Values(
        ROW("StartModeCBox", 1, s.StartMode, 1), ROW("HintDispComboBox", 5, s.HintLevel, 5),
        ROW("HintDispTimeCBox", 2, s.HintDelay, 600), ROW("HintDispTimeCBox", 6, s.HintDelay, 3000),
        ROW("HintDispTimeCBox", 13, s.HintDelay, 10000), ROW("FontSizeCBox", 15, s.FontSizeIndex, 15),
        ROW("ToolPosComboBox", 14, s.ToolbarPosition, 14),
        ROW("ToolSizeComboBox", 17, s.ButtonSizeSetting, 17),
        ROW("ToolDispCBox", 3, s.ToolbarDisplayMode & 0xFF, 3), ROW("StartToolBtnCBox", 0, s.StartTool, 3),
        ROW("StartToolBtnCBox", 7, s.StartTool, 10),
        ROW("ToolNotSelectTrRateComboBox", 10, s.ToolbarAlpha, 4),
        ROW("UsePassWordCBox", 1, s.PasswordRequired, 1), ROW("UseTabletCBox", 0, s.FlagsA & 0x08, 0x08),
        ROW("UseStylusCBox", 0, s.FlagsB & 0x20, 0x20), ROW("UseSelectToolClcikCBox", 0, Word1(s), 0x0020),
        ROW("DivZeroErrCBox", 1, s.ReportDivisionByZero, 1),
        ROW("HideExecErrMessageCBox", 1, s.SilenceScriptErrors, 1),
        ROW("EnableSpaceKeyCBox", 0, s.PageKeysDisabled(), 1), ROW("CutObjByLineCBox", 0, Word1(s), 0x0100),
        ROW("UsePointCursorCBox", 1, s.HidePointer, 1), ROW("SelectByEraserDragCBox", 0, Word1(s), 0x0400),
        ROW("ErasePageDragCBox", 0, s.SwipeEnabled, 0), ROW("EraseBtnActionCBox", 2, s.EraserButtonAction, 2),
        ROW("ObjPopUpBtnCBox", 0, Word1(s), 0x0004), ROW("UseCursorAutoHideCBox", 0, s.FlagsB & 0x80, 0x80),
        ROW("AutoSelectPenByPresserData", 0, s.FlagsA & 0x04, 0x04),
        ROW("UsePinchZoomCBox", 1, s.FlagsB & 0x04, 0x04), ROW("NotCloseTextEditCBox", 1, Word1(s), 0x4000),
        ROW("AddPageByBackModeChangeCBox", 1, Word1(s), 0x0008),
        ROW("DispLongTimeBtnDownCBox", 0, s.ButtonHoldOff, 1),
        ROW("AddConnectorInTableCBox", 0, s.FlagsB & 0x08, 0x08),
        ROW("SelectByRightBtnCBox", 0, Word1(s), 0x0010), ROW("ToolPopUpBtnCBox", 1, Word1(s), 0x0040),
        ROW("AutoSaveModeCBox", 3, s.AutoSaveMode, 3), ROW("SaveWMVCBox", 0, Word1(s), 0x2000),
        ROW("MailFileTypeCBox", 5, s.MailFileType, 5), ROW("RecOrMailGIFTrColorCBox", 1, s.TransparentGif, 1),
        ROW("RecOrMailPNGTrColorCBox", 0, s.TransparentPng, 0),
        ROW("RecOrMailLoopCountCBox", 0, s.LoopCount, 0), ROW("RecOrMailLoopCountCBox", 10, s.LoopCount, 10),
        ROW("MovieSizeAutoAddjustCBox", 0, Word1(s), 0x0200), ROW("UseX2DrawCBox", 0, s.HighResInk, 0),
        ROW("SkipFileDragDialogCBox", 1, Word2(s) & 0x20, 0),
        ROW("SkipFileDragDialogCBox", 0, Word2(s), 0x20),
        ROW("MakeRecDateFolderCBox", 0, Word2(s) & 0x08, 0x08),
        ROW("ShowRecEndDialogCBox", 0, Word1(s), 0x0800), ROW("UseRecPointerCBox", 1, s.FlagsA & 0x20, 0),
        ROW("UseRecSoundCBox", 0, s.FlagsA & 0x10, 0x10),
        ROW("ShowPasteDialogCBox", 1, Word2(s) & 0x40, 0x40),
        ROW("CopyBackImageByNextPageBtnCBox", 0, Word2(s) & 0x400, 0x400),
        ROW("MailDescTextCBox", 0, Word1(s), 0x0080), ROW("NotUseMAPICBox", 1, Word1(s), 0x0002),
        ROW("SendToEvanoteCBox", 1, Word1(s), 0x1000), ROW("Send1PageCBox", 0, Word1(s), 0x0001),
        ROW("AutoStartNetServerCBox", 0, s.NetStartService, 0),
        ROW("AutoStartNetConnectCBox", 1, s.NetConnectAtStart, 1),
        ROW("DispLinkInListCBox", 0, s.NetNotListed, 1), ROW("CreateKRNFileCBox", 1, s.NetShareFile, 1),
        ROW("PauseReciveAfterActionTimeCBox", 0, s.UpdatePause, -1),
        ROW("PauseReciveAfterActionTimeCBox", 7, s.UpdatePause, 60),
        ROW("TimeOutCheckTimeCBox", 0, s.CheckTimeout, 3),
        ROW("TimeOutCheckTimeCBox", 7, s.CheckTimeout, 120),
        ROW("TimeOuAutoConnectCheckCBox", 0, s.NetNoReconnect, 1),
        ROW("SendBackImageCBox", 0, s.NetNoBackground, 1),
        ROW("SendBackImageTImeCBox", 0, s.BackgroundInterval, 100),
        ROW("SendBackImageTImeCBox", 9, s.BackgroundInterval, 60000),
        ROW("RemoteShowDialogCBox", 1, Word2(s) & 1, 1), ROW(kMonitorBox, 1, s.Monitor, 1),
        ROW(kWindowModeBox, 1, s.WindowMode, 4), ROW(kWindowModeBox, 2, s.WindowMode, 2),
        ROW(kPageBackBox, 2, s.PageBackgroundMode, 3), ROW(kPageBackBox, 3, s.PageBackgroundMode, 2)));

#undef ROW

// Covers what the table of chosen rows leaves out: a list whose items do not all survive the trip
// to the setting and back fails here, even if no row names it.
TEST_F(SettingsDialogTest, EveryRowConvertsBothWays) {
  // Each control set to each of its values (check boxes both ways) is shown back the same after a fill.
  dialog.FormShow();
  for (const OptionRow& row : OptionRows()) {
    if (row.kind == OptionKind::Text) continue;
    // A check box has the values 0 and 1; a list of five items runs from 0 to 4. Text boxes have
    // no such range and are skipped above.
    const int32_t count = row.kind == OptionKind::Check ? 2 : static_cast<int32_t>(row.items.size());
    for (int32_t v = 0; v < count; ++v) {
      dialog.SetValue(row.name, v);
      dialog.Fill();
      EXPECT_EQ(dialog.Value(row.name), v) << row.name;
    }
  }
}

// Number settings are turned into text by the accessor, so one string comparison serves text and
// number boxes alike.
struct TextCase {
  const char* control;
  const char* text;
  std::string (*stored)(const BoardSettings&);
  const char* expected;
};

TEST_F(SettingsDialogTest, TextBoxesStoreTheirTextAndNumbersReadZeroWhenNotNumbers) {
  dialog.FormShow();
  // The two frame rate rows depend on their order: "25" leaves 25 in the setting, so the 0
  // expected after "x5" shows that the text was taken and read as zero, not that it was refused
  // and the old value kept.
  const TextCase cases[] = {
      {"FolderNameEdit", ".\\f", [](const BoardSettings& s) { return s.SaveFolder; }, ".\\f"},
      {"LoadFileFolderEdit", "", [](const BoardSettings& s) { return s.OpenFolder; }, ""},
      {"RecFileFolderEdit", "/r", [](const BoardSettings& s) { return s.RecordingFolder; }, "/r"},
      {"DefaultNameEdit", "授業", [](const BoardSettings& s) { return s.NewBoardName; }, "授業"},
      {"MailToAddressEdit", "a@b", [](const BoardSettings& s) { return s.MailAddress; }, "a@b"},
      {"MailToAddress2Edit", "c@d", [](const BoardSettings& s) { return s.ReplyAddress; }, "c@d"},
      {"LinkNameEdit", "room", [](const BoardSettings& s) { return s.LinkName; }, "room"},
      {"PassWordEdit", "pw", [](const BoardSettings& s) { return s.Password; }, "pw"},
      {"RecOrMailFPSEdit", "25", [](const BoardSettings& s) { return std::to_string(s.FramesPerSecond); },
       "25"},
      {"RecOrMailFPSEdit", "x5", [](const BoardSettings& s) { return std::to_string(s.FramesPerSecond); },
       "0"},
      {"NetPortNo0Edit", "1234", [](const BoardSettings& s) { return std::to_string(s.NetPorts[0]); },
       "1234"},
      {"RemotePortEdit", "77", [](const BoardSettings& s) { return std::to_string(s.RemotePort); }, "77"},
  };
  for (const TextCase& c : cases) {
    EXPECT_TRUE(dialog.SetText(c.control, c.text));
    EXPECT_EQ(c.stored(engine.Settings), c.expected) << c.control << " " << c.text;
  }
}

// A sharing port box takes only a port the sockets can take: any other text, a number outside 1-65535 or
// no number, is refused with the message that names it, and the box and the port stay as they were.
TEST_F(SettingsDialogTest, APortBoxRefusesAnythingButAPortFromOneTo65535) {
  dialog.FormShow();
  const struct {
    const char* text;
    bool taken;
  } cases[] = {{"1", true},      {"65535", true}, {"0", false},   {"65536", false},
               {"70000", false}, {"-1", false},   {"abc", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Every round starts from a known good port, so a refusal can be told from a change, and a
    // text taken in the round before cannot pass for the result of this one.
    ASSERT_TRUE(dialog.SetText("NetPortNo3Edit", "1234"));
    // Drops anything shown while the starting port was set; only a message about the text under
    // test may be counted.
    ui.boxes.clear();
    EXPECT_EQ(dialog.SetText("NetPortNo3Edit", c.text), c.taken);
    EXPECT_EQ(engine.Settings.NetPorts[3], c.taken ? NumberOfText(c.text) : 1234);
    EXPECT_EQ(dialog.Text("NetPortNo3Edit"), c.taken ? c.text : "1234");
    if (c.taken) {
      EXPECT_TRUE(ui.boxes.empty());
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u);
      // The refused text is put into the message as typed. For the empty text nothing stands
      // between the two parts, so two spaces meet there.
      EXPECT_EQ(ui.boxes[0].text, "ポート番号 " + std::string(c.text) +
                                      " は正しくありません。\r1～65535 の番号を指定して下さい。");
    }
  }
}

// Some controls have a rule of their own for a stored value that none of their items stands for,
// and show a certain item other than the first.
TEST_F(SettingsDialogTest, ShownBackRulesForStoredValuesOutsideTheLists) {
  struct Case {
    const char* control;
    void (*set)(BoardSettings&);
    int32_t shown;
  };
  // A timeout of 7 is shown as item 2, an interval of 250 as item 2 and a pause of 2 as item 3.
  // The first row and the loop count row hold values their lists do have. The changes pile up over
  // the loop, which does no harm, as every row sets a different setting.
  const Case cases[] = {
      {"HintDispTimeCBox", [](BoardSettings& s) { s.HintDelay = 3000; }, 6},
      {"StartToolBtnCBox", [](BoardSettings& s) { s.StartTool = 12; }, 2},
      {"ToolNotSelectTrRateComboBox", [](BoardSettings& s) { s.ToolbarAlpha = 200; }, 1},
      {"EraseBtnActionCBox", [](BoardSettings& s) { s.EraserButtonAction = 5; }, 0},
      {"TimeOutCheckTimeCBox", [](BoardSettings& s) { s.CheckTimeout = 7; }, 2},
      {"SendBackImageTImeCBox", [](BoardSettings& s) { s.BackgroundInterval = 250; }, 2},
      {"PauseReciveAfterActionTimeCBox", [](BoardSettings& s) { s.UpdatePause = 2; }, 3},
      {"RecOrMailLoopCountCBox", [](BoardSettings& s) { s.LoopCount = 0; }, 0},
      {kWheelPageBox, [](BoardSettings& s) { s.WheelMode = 9; }, 1},
  };
  for (const Case& c : cases) {
    c.set(engine.Settings);
    dialog.Fill();
    EXPECT_EQ(dialog.Value(c.control), c.shown) << c.control;
  }
}

// The item shown and the value stored may disagree here. If a write simply took the shown item,
// changing some other control would turn the stored 9 into 0 without the user having touched that
// list.
TEST_F(SettingsDialogTest, AValueOutsideItsListShowsItemZeroAndStaysUntilAnotherItemIsChosen) {
  engine.Settings.HintLevel = 9;
  engine.Settings.ToolbarPosition = 20;
  dialog.Fill();
  EXPECT_EQ(dialog.Value("HintDispComboBox"), 0);
  EXPECT_EQ(dialog.Value("ToolPosComboBox"), 0);
  // Another control's change writes every control: the kept values stay.
  dialog.SetValue("UseRecSoundCBox", 1);
  EXPECT_EQ(engine.Settings.HintLevel, 9);
  EXPECT_EQ(engine.Settings.ToolbarPosition, 20);
  // A real choice replaces the kept value, but only for this control: the toolbar position of 20
  // is still held back.
  dialog.SetValue("HintDispComboBox", 3);
  EXPECT_EQ(engine.Settings.HintLevel, 3);
  EXPECT_EQ(engine.Settings.ToolbarPosition, 20);
}

// Two boxes edit one setting: 2 with the page box checked, 0 with the zoom box checked, 1 with
// neither. Traced: 1 at the start, the page box makes it 2, the zoom box clears the page box and
// makes it 0, and clearing the zoom box returns it to 1.
TEST_F(SettingsDialogTest, TheWheelBoxesExcludeEachOther) {
  engine.Settings.WheelMode = 1;
  dialog.Fill();
  dialog.SetValue(kWheelPageBox, 1);
  EXPECT_EQ(engine.Settings.WheelMode, 2);
  dialog.SetValue(kWheelZoomBox, 1);
  EXPECT_EQ(dialog.Value(kWheelPageBox), 0);
  EXPECT_EQ(engine.Settings.WheelMode, 0);
  dialog.SetValue(kWheelZoomBox, 0);
  EXPECT_EQ(engine.Settings.WheelMode, 1);
}

// The limit is 31 bytes. A longer text is refused whole, not cut, so after the 32 letters the
// setting still holds the 31 taken before.
TEST_F(SettingsDialogTest, ThePasswordTakesNoMoreThanTheDocumentHeaderKeeps) {
  dialog.FormShow();
  EXPECT_TRUE(dialog.SetText(kPasswordEdit, std::string(31, 'a')));
  EXPECT_FALSE(dialog.SetText(kPasswordEdit, std::string(32, 'a')));
  EXPECT_EQ(engine.Settings.Password, std::string(31, 'a'));
  // Two bytes each in the stored code page: 15 fit, 16 do not.
  std::string kana;
  // Counted in the stored code page, 15 characters make 30 bytes and 16 make 32. In UTF-8 the same
  // 15 take 45 bytes, so a check on the string's own length would wrongly refuse them.
  for (int i = 0; i < 15; ++i) kana += "あ";
  EXPECT_TRUE(dialog.SetText(kPasswordEdit, kana));
  EXPECT_FALSE(dialog.SetText(kPasswordEdit, kana + "あ"));
  EXPECT_EQ(engine.Settings.Password, kana);
}

// --- Cancel ---

TEST_F(SettingsDialogTest, CancelAfterChangesOnEveryTabGivesTheRecordBackByteForByte) {
  dialog.FormShow();
  // Taken after FormShow, so that whatever showing the dialog reads into the settings, such as the
  // start mode from the file, is part of what has to come back.
  const std::vector<uint8_t> before = Record();
  // Check boxes are flipped, lists go to their last item and text boxes get "9", which also passes
  // the port boxes' check of 1 to 65535.
  for (const OptionRow& row : OptionRows()) {
    if (row.kind == OptionKind::Text) {
      dialog.SetText(row.name, "9");
    } else {
      dialog.SetValue(row.name, row.kind == OptionKind::Check ? 1 - dialog.Value(row.name)
                                                              : static_cast<int32_t>(row.items.size()) - 1);
    }
  }
  dialog.SetValue(kWheelPageBox, 1);
  dialog.SetValue(kWindowModeBox, 2);
  dialog.SetValue(kPageBackBox, 1);
  dialog.SetValue(kSizeBox, 2);
  // Guards the test itself: were nothing changed, the equality after FormHide would prove nothing.
  ASSERT_NE(Record(), before);
  // The caption ends in an asterisk while there are changes that OK has not taken.
  EXPECT_EQ(dialog.Caption().substr(dialog.Caption().size() - 2), " *");
  // Hiding without an OKBtnClick before it is the cancel: FormHide gives the kept copy back.
  dialog.FormHide();
  EXPECT_EQ(Record(), before);
  // The recording choices are kept in the record and came back with it.
  EXPECT_TRUE(engine.Settings.RecordsSound());
  EXPECT_FALSE(engine.Settings.RecordsPointer());
  // The window mode and page background boxes were changed above; after a cancel no mode may be
  // left waiting to be applied, and -1 means none is.
  EXPECT_EQ(engine.PendingWindowMode, -1);
  EXPECT_EQ(engine.PendingPageMode, -1);
}

// --- OK ---

struct ResizeCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and has
  // to be unique in the table.
  const char* name;
  const char* item;
  // The buttons the faked message box presses, in order; the number of questions expected is
  // checked separately.
  std::vector<int> answers;
  bool closes;
  int32_t width, height;
  size_t questions;
};

class Resizes : public SettingsDialogTest, public ::testing::WithParamInterface<ResizeCase> {};

// Size, question count and whether the dialog closes are checked together, since an answer of
// Cancel must leave the board as it was and the dialog open.
TEST_P(Resizes, OKResizesTheBoardByTheProportionRules) {
  const ResizeCase& c = GetParam();
  engine.Settings.SizeChoice = 0;  // the board is not full screen
  dialog.FormShow();
  // Queued before OK, because the question is put and answered inside OKBtnClick.
  for (int answer : c.answers) ui.answers.push_back(answer);
  dialog.SetValue(kSizeBox, ItemOf(kSizeBox, c.item));
  EXPECT_EQ(dialog.OKBtnClick(), c.closes);
  EXPECT_EQ(root->width, c.width);
  EXPECT_EQ(root->height, c.height);
  EXPECT_EQ(ui.boxes.size(), c.questions);
  // The window is refitted once if the size really changed and not at all otherwise. Comparing the
  // width alone is enough here, as every new size in the table is 800 wide.
  EXPECT_EQ(shell.fits, c.closes && c.width != 640 ? 1 : 0);
}

// The question depends on the proportions: 640 x 600 equals 800 x 480, so 800x600 keeps them and
// nothing is asked. For 800x450, 640 x 450 is 288000 against 384000, so the user has to choose
// between margins, scaling and staying in the dialog.
INSTANTIATE_TEST_SUITE_P(
    Rules, Resizes,
    ::testing::Values(
        ResizeCase{"same_size_nothing", "640x480", {}, true, 640, 480, 0},
        ResizeCase{"same_proportions_no_question", "800x600", {}, true, 800, 600, 0},
        ResizeCase{"yes_adds_margins", "800x450 (ワイド)", {platform::mrYes}, true, 800, 450, 1},
        ResizeCase{"no_scales", "800x450 (ワイド)", {platform::mrNo}, true, 800, 450, 1},
        ResizeCase{"cancel_stays_open", "800x450 (ワイド)", {platform::mrCancel}, false, 640, 480, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A board file without settings of its own takes them from the settings file; its background colour is
// its own all the same, and an OK that changes nothing keeps it.
TEST_F(SettingsDialogTest, OKWithoutAChangeKeepsTheColourOfABoardWithoutSettings) {
  const std::unique_ptr<TObj> blue = TObj::CreateRoot("Board", kindPicture);
  blue->width = 640;
  blue->height = 480;
  blue->container->fileName = data + "/blue.krb";
  // Set in the header before the settings are loaded, as a board opened from a file would have it.
  // The colour differs from white, so one taken from the standard settings would show.
  blue->container->header.backgroundColor = 0x0000FF;
  shell.document = blue.get();
  engine.LoadBoardSettings();
  dialog.FormShow();
  ASSERT_TRUE(dialog.OKBtnClick());
  dialog.FormHide();
  EXPECT_EQ(blue->container->header.backgroundColor, 0x0000FFu);
  EXPECT_EQ(shell.resizes, 0) << "nothing changed to show";
  // The blue root is freed when this test body ends, before TearDown runs, so the shell must not
  // go on pointing at it.
  shell.document = root.get();
}

// A new size with margins (Yes) or stretched (No) reaches the ink drawn since the last save as well as the
// stored ink, and the page shows what the board holds: the same ink after its caches are dropped.
struct InkResizeCase {
  // Names the test, under the same limits as the names of the resize cases.
  const char* name;
  int answer;
  int32_t inkX, emptyX;  // a column of the moved 64 x 48 block of ink at (0, 0), and one outside it
};

// Here the engine also serves as the whiteboard service, and the image kinds are registered once
// for the whole suite, before its first board is made.
class InkResizes : public SettingsDialogTest, public ::testing::WithParamInterface<InkResizeCase> {
 protected:
  static void SetUpTestSuite() { RegisterImageKinds(); }
  // The ink caches go first, while the document and its data folder are still there; the base
  // class then takes both away.
  void TearDown() override {
    engine.ink.FreeDrawDataCaches(true);
    SettingsDialogTest::TearDown();
  }
  // Declared in the derived class, so it is released before the engine it points to is destroyed.
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

// Checks the ink twice: in the map in memory right after the resize, then again after the map is
// dropped and read back from what the board stores. Ink resized in only one of the two places
// fails one of the checks.
TEST_P(InkResizes, TheShownInkAndTheStoredInkTakeTheNewSize) {
  const InkResizeCase& c = GetParam();
  testing::StartInkBoard(engine, *root, 640, 480, false);
  // A stored stroke on the left, and one drawn since: a block at the top left, not yet saved.
  for (int32_t y = 400; y < 448; ++y)
    for (int32_t x = 0; x < 64; ++x) testing::InkAt(engine, x, y) = 0xC3;
  // Moves the lower block into the stored ink; the upper block drawn next then exists only in the
  // map in memory.
  engine.SaveAllInk();
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) testing::InkAt(engine, x, y) = 0xC3;
  // Set by hand, because InkAt only hands out a reference to a pixel and writing through it marks
  // nothing as changed.
  engine.ink.InkDirty = true;
  engine.Settings.SizeChoice = 0;
  dialog.FormShow();
  ui.answers.push_back(c.answer);
  dialog.SetValue(kSizeBox, ItemOf(kSizeBox, "800x450 (ワイド)"));
  ASSERT_TRUE(dialog.OKBtnClick());
  dialog.FormHide();
  // An ASSERT inside a lambda leaves the lambda only, so a failed "shown" check does not keep the
  // "stored" one from running.
  const auto expectInk = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(engine.ink.ActiveInkMap, nullptr);
    ASSERT_EQ(engine.ink.InkWidth, 800);
    ASSERT_EQ(engine.ink.InkHeight, 450);
    // One row in each block: the drawn one at the top, rows 0-47 before the resize, and the saved
    // one, rows 400-447. At 450/480 these become 0-44 and 375-419, so 20 and 400 still lie inside.
    for (int32_t y : {20, 400}) {
      EXPECT_EQ(testing::InkAt(engine, c.inkX, y), 0xC3) << y;
      EXPECT_EQ(testing::InkAt(engine, c.emptyX, y), 0) << y;
    }
  };
  expectInk("shown");
  // Without dropping the caches first, the second check would look at the same map in memory
  // again.
  engine.ink.FreeDrawDataCaches(true);
  engine.LoadPageInk();
  expectInk("stored");
}

// With margins the scale is 450/480, so the page is 600 wide with 100 on either side, and the
// 64-wide block covers columns 100-159: 130 has ink, 40 is margin. Stretched, the width grows by
// 800/640 = 1.25 and the block covers columns 0-79: 40 has ink, 130 has none.
INSTANTIATE_TEST_SUITE_P(Answers, InkResizes,
                         ::testing::Values(InkResizeCase{"yes_margins", platform::mrYes, 130, 40},
                                           InkResizeCase{"no_stretched", platform::mrNo, 40, 130}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsDialogTest, OnTheFileListBoardOKSavesTheSettingsFileAndStaysOpen) {
  shell.listBoard = true;
  const std::string path = data + "/list.krs";
  // Puts a file with the unchanged settings in place, so the 7 found in it later can only have
  // been written by OK.
  ASSERT_TRUE(engine.SaveSettingsFile(path, false));
  dialog.FormShow();
  dialog.SetValue("ToolPosComboBox", 7);
  // False means the dialog stays open, though on this board OK has done its work.
  EXPECT_FALSE(dialog.OKBtnClick());
  EXPECT_EQ(shell.textSize, engine.Settings.FontSizeIndex + 9);
  // Overwritten in memory so that the 7 checked below has to come from the file.
  engine.Settings.ToolbarPosition = 0;
  ASSERT_TRUE(engine.LoadSettingsFile(path, true));
  EXPECT_EQ(engine.Settings.ToolbarPosition, 7);
}

// Two rounds of OK on one file: the first changes another setting and must leave the file alone,
// the second changes the start mode and must write it.
TEST_F(SettingsDialogTest, TheStartModeIsWrittenIntoTheSettingsFileOnlyOnAChange) {
  const std::string path = data + "/start.krs";
  ASSERT_TRUE(engine.SaveSettingsFile(path, false));
  const auto stamp = [&] { return fs::last_write_time(path); };
  // Moved an hour back, because a write within the same tick of the file system's clock would
  // otherwise leave an equal time and go unseen.
  fs::last_write_time(path, stamp() - std::chrono::hours(1));
  // Read back instead of computed, since a file system may round the time it was given.
  const auto old = stamp();
  dialog.FormShow();
  dialog.SetValue("ToolPosComboBox", 3);
  ASSERT_TRUE(dialog.OKBtnClick());
  dialog.FormHide();
  EXPECT_EQ(stamp(), old) << "unchanged start mode, file untouched";
  dialog.FormShow();
  dialog.SetValue("StartModeCBox", 1);
  ASSERT_TRUE(dialog.OKBtnClick());
  dialog.FormHide();
  EXPECT_EQ(engine.ReadStartModeFromFile(path), 1);
  dialog.FormShow();
  EXPECT_EQ(dialog.Value("StartModeCBox"), 1) << "read from the file at show";
}

// --- Folders, sizes ---

TEST_F(SettingsDialogTest, FoldersChosenAreStoredRelativeToTheDataFolderOrEmptyForTheDesktop) {
  const std::string desktop = "/home/u/Desktop";
  struct Case {
    std::string chosen;
    std::string stored;
  };
  // The near misses matter most: the data folder's name with a 2 added shares its beginning but is
  // another folder, a folder below the desktop is not the desktop, and "desktop" in small letters
  // is a different path. All three are stored as chosen.
  const Case cases[] = {{data + "/lessons/a", "./lessons/a"}, {data, "."},
                        {data + "2/x", data + "2/x"},         {desktop, ""},
                        {desktop + "/sub", desktop + "/sub"}, {"/home/u/desktop", "/home/u/desktop"}};
  for (const Case& c : cases) EXPECT_EQ(StoredFolderOf(c.chosen, data, desktop), c.stored) << c.chosen;
}

TEST_F(SettingsDialogTest, TheFolderButtonAsksForAFolderAndStoresTheAnswer) {
  dialog.FormShow();
  fs::create_directory(data + "/rec");
  ui.fileDialogAnswers.push_back({true, {data + "/rec"}, 0});
  dialog.FolderRefBtnClick("RecFileFolderEdit");
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  EXPECT_TRUE(ui.fileDialogs[0].folder);
  EXPECT_EQ(ui.fileDialogs[0].title, "フォルダを選択してください");
  EXPECT_EQ(engine.Settings.RecordingFolder, "./rec");
  EXPECT_EQ(dialog.Text("RecFileFolderEdit"), "./rec");
  // A cancelled browser changes nothing.
  ui.fileDialogAnswers.push_back({false, {}, 0});
  dialog.FolderRefBtnClick("RecFileFolderEdit");
  EXPECT_EQ(engine.Settings.RecordingFolder, "./rec");
  // The stored "./rec" is turned back into a full path before it is given to the browser as its
  // starting folder.
  EXPECT_EQ(ui.fileDialogs[1].initialFolder, data + "/rec");
}

// 19 entries are two full-screen ones, 16 fixed sizes and the custom one. The second monitor's
// size comes from its edges: 3200 - 1920 = 1280 wide, although it starts at 1920.
TEST_F(SettingsDialogTest, TheSizeListHasAFullScreenEntryPerMonitorAndTheCustomEntryLast) {
  ui.monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}}};
  dialog.FormShow();
  const std::vector<std::string> items = dialog.Items(kSizeBox);
  ASSERT_EQ(items.size(), 19u);
  EXPECT_EQ(items[0], "1920x1080 (全画面)");
  EXPECT_EQ(items[1], "1280x1024 (全画面2)");
  EXPECT_EQ(items[2], "320x240");
  EXPECT_EQ(items.back(), "640x480 (ｶｽﾀﾑ設定)");
  // The custom entry at the end also reads 640x480, but the fixed size is the one selected when
  // the board has it.
  EXPECT_EQ(dialog.Value(kSizeBox), 3) << "640x480";
  // A full-screen entry sets the monitor choice, any other clears it.
  dialog.SetValue(kSizeBox, 1);
  // The choice counts from one, item 1 giving 2, because 0 means that the board is not full
  // screen.
  EXPECT_EQ(engine.Settings.SizeChoice, 2);
  EXPECT_EQ(engine.Settings.BoardWidth, 1280);
  dialog.SetValue(kSizeBox, 4);
  EXPECT_EQ(engine.Settings.SizeChoice, 0);
  EXPECT_EQ(engine.Settings.BoardWidth, 800);
}

// "640x48" is the beginning of the text "640x480", so a comparison of only the first characters
// would select the wrong entry. The board has none of the listed sizes and gets the custom entry.
TEST_F(SettingsDialogTest, OnlyTheWholeSizeSelectsAListEntry) {
  root->width = 640;
  root->height = 48;
  dialog.FormShow();
  const std::vector<std::string> items = dialog.Items(kSizeBox);
  EXPECT_EQ(dialog.Value(kSizeBox), static_cast<int32_t>(items.size()) - 1) << "not 640x480";
  EXPECT_EQ(items.back(), "640x48 (ｶｽﾀﾑ設定)");
}

// The edit event hub: the scale notices a resize gives, in order.
class NoticeJournal final : public NullJournalServices {
 public:
  // Keeps each notice as the code and the old value, in one list shared with the text notices so
  // that their order shows. A notice whose old value is not a double makes std::get throw, which
  // fails the test.
  void NotifyPropertyChanged(TObj&, SysVarCode code, TObj*, const OldValue& old, int32_t) override {
    notices.push_back(std::to_string(static_cast<int32_t>(code)) + ":" +
                      std::to_string(std::get<double>(old)));
  }
  void NotifyTextChanged(TObj&, SysVarCode code, const std::string& text, TObj*, int32_t,
                         const std::string&) override {
    notices.push_back(std::to_string(static_cast<int32_t>(code)) + ":" + text);
  }
  std::vector<std::string> notices;
};

// The change of size goes through the root's scale: 1280/640 = 2 across and 720/480 = 1.5 down.
// The hub is told the scales from before, and at the end the new size is in the width and height
// with both scales back at 1.
TEST_F(SettingsDialogTest, AResizeTellsTheHubTheOldScalesAndBakesTheNewOnes) {
  NoticeJournal hub;
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&hub};
  engine.Settings.SizeChoice = 0;
  dialog.FormShow();
  // 640x480 and 1280x720 differ in proportions, so the question comes up; No stretches the board
  // without margins.
  ui.answers.push_back(platform::mrNo);
  dialog.SetValue(kSizeBox, ItemOf(kSizeBox, "1280x720 (ワイド)"));
  ASSERT_TRUE(dialog.OKBtnClick());
  // Three notices and no more, in this order. The numbers are old values, printed by to_string
  // with six decimals.
  EXPECT_EQ(hub.notices, (std::vector<std::string>{"6:1.000000", "8:1.000000", "61:1"}));
  EXPECT_EQ(root->scaleX, 1) << "baked";
  EXPECT_EQ(root->scaleY, 1);
  EXPECT_EQ(root->width, 1280);
  EXPECT_EQ(root->height, 720);
}

// --- Editor buttons ---

// The colour dialog: records what it was given and answers with a colour, or cancels.
class ColourDialogs final : public NullDialogsServices {
 public:
  // Notes the call before it decides, so a cancelled dialog is recorded too. The colour is passed
  // in and out by reference and stays untouched on a cancel.
  bool EditColor(const std::string& caption, uint32_t& colour) override {
    captions.push_back(caption);
    given.push_back(colour);
    if (!answer) return false;
    colour = *answer;
    return true;
  }
  std::vector<std::string> captions;
  std::vector<uint32_t> given;
  // Empty means that the user cancels.
  std::optional<uint32_t> answer;
};

// The setting holds red in the high byte, the colour dialog takes it in the low byte, so the value
// is turned round on the way in and again on the way out: 0x112233 is given as 0x332211, and the
// answer 0x0000FF is stored as 0xFF0000.
TEST_F(SettingsDialogTest, TheBackgroundColourIsEditedAsTheSystemStoresItAndKeptAsShown) {
  ColourDialogs colours;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&colours};
  engine.Settings.BoardBackColor = 0x112233;
  dialog.FormShow();
  dialog.BkColorShapeMouseDown();  // cancelled
  EXPECT_EQ(engine.Settings.BoardBackColor, 0x112233u);
  // A cancelled colour dialog must not mark the settings as changed.
  EXPECT_FALSE(engine.SettingsDirty);
  colours.answer = 0x0000FF;  // red, blue-green-red order
  dialog.BkColorShapeMouseDown();
  EXPECT_EQ(colours.captions, (std::vector<std::string>{"背景色", "背景色"}));
  EXPECT_EQ(colours.given[0], 0x332211u);
  EXPECT_EQ(engine.Settings.BoardBackColor, 0xFF0000u);
  EXPECT_TRUE(engine.SettingsDirty);
}

// Both settings are moved off their values first, and the control is checked as well as the
// setting: a reset that did not fill the dialog again would leave the old item showing, ready to
// be written back by the next change.
TEST_F(SettingsDialogTest, ResetGivesTheStandardSettingsOnAWhiteBackground) {
  engine.Settings.BoardBackColor = 0x123456;
  engine.Settings.ToolbarPosition = 3;
  dialog.FormShow();
  dialog.ResetConfigBtnClick();
  EXPECT_EQ(engine.Settings.BoardBackColor, 0xFFFFFFu);
  EXPECT_EQ(engine.Settings.ToolbarPosition, StandardSettings().ToolbarPosition);
  EXPECT_EQ(dialog.Value("ToolPosComboBox"), StandardSettings().ToolbarPosition) << "filled again";
}

TEST_F(SettingsDialogTest, OKAppliesTheToolTextSizeAndTheStartTool) {
  dialog.FormShow();
  dialog.SetValue("FontSizeCBox", 3);
  dialog.SetValue("StartToolBtnCBox", 1);
  ASSERT_TRUE(dialog.OKBtnClick());
  // The text size is the font item + 9, here 3 + 9 = 12.
  EXPECT_EQ(shell.textSize, 12);
  // Item 1 of the start tool list is tool 4, and OK switches to it at once.
  EXPECT_EQ(engine.Tool, 4);
  dialog.FormHide();
  // After OK, FormHide must not give the kept copy back as it does on a cancel.
  EXPECT_EQ(engine.Settings.FontSizeIndex, 3) << "what OK wrote is read back";
}

// --- The page-background camera ---

class BackgroundCameraMedia final : public NullMediaServices {
 public:
  // Only counts, so a case can tell that the defaults were applied once and not again.
  void ApplyCameraDefaultsToBackground() override { ++applied; }
  int applied = 0;
};

// Defaults changed in the camera dialog while the settings were open reach the page-background camera
// when the dialog hides, after OK and after Cancel alike; without that camera the flag waits for one.
TEST_F(SettingsDialogTest, HidingGivesThePageBackgroundCameraTheChangedDefaults) {
  struct Case {
    const char* name;
    bool changed, camera, ok;
    int applied;
    bool changedAfter;
  };
  const Case cases[] = {
      {"changed, camera, OK", true, true, true, 1, false},
      {"changed, camera, cancel", true, true, false, 1, false},
      {"changed, no camera", true, false, true, 0, true},
      {"unchanged, camera", false, true, true, 0, false},
  };
  // Made once outside the loop, so the same camera serves every case that has one.
  const std::unique_ptr<TObj> camera = TObj::CreateRoot("Camera", kindExecution);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New in each round, so the count starts at zero; its slot is released before it at the end of
    // the round.
    BackgroundCameraMedia media;
    const platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
    shell.backgroundCamera = c.camera ? camera.get() : nullptr;
    dialog.FormShow();
    // Set after FormShow, so the copy kept for a cancel does not have it. The cancel case
    // therefore shows that giving the copy back does not lose the change before the camera has
    // received it.
    engine.Settings.CameraDefaultsChanged = c.changed;
    if (c.ok) ASSERT_TRUE(dialog.OKBtnClick());
    dialog.FormHide();
    EXPECT_EQ(media.applied, c.applied);
    // The flag is cleared once the camera has the defaults. With no camera it stays set, even
    // after OK.
    EXPECT_EQ(engine.Settings.CameraDefaultsChanged, c.changedAfter);
  }
}

}  // namespace
}  // namespace quillory::krexedialog_test
