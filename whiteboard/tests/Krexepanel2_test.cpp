// The pop-up settings panel's form under the offscreen platform: each mode's panel, caption, controls,
// place at the pointer and answer; the recording's save caption; keys handed to the board window; the
// scissors panel's enabling, its closing by the pointer watch and its dragged buttons; and what the
// scissors' panel does with each choice.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QCursor>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "tests/Formlayout.h"
#include "whiteboard/Krexepanel2.h"
#include "whiteboard/tests/Panel2board.h"

namespace quillory::krexepanel2_test {
namespace {

using testing::Panel2Board;

// Returns the first panel that is not hidden, or null when none is shown. It does not notice a
// second visible panel.
QWidget* ShownPanel(QDialog& form) {
  for (const char* name : {"SaveTypePanel", "Panel2", "MemoEditPanel", "GridPanel", "LoadConfigPanel",
                           "SaveConfigPanel", "CutterPanel", "CameraPanel"})
    if (QWidget* panel = form.findChild<QWidget*>(name); panel != nullptr && !panel->isHidden()) return panel;
  return nullptr;
}

// Gives the page ink, a background part, or both, so that every scissors action is offered.
void GiveInk(Panel2Board& t) { t.engine.ink.ActiveInkMap[10] = 0xFF; }
TObj* GiveBackgroundPart(Panel2Board& t) {
  TObj* part = TObj::CreateChild(*t.board, "Back", kindShape, 0);
  // These drag flags make the part count as background, whereas a part with flags 2 is treated as
  // a front part further down.
  part->anim.dragFlags = 7;
  return part;
}

TEST(Panel2FormTest, EachModeShowsItsPanelWithCaptionAndControls) {
  Panel2Board t;
  GiveInk(t);
  // A null caption means that the button must exist on the panel but its text is not compared.
  const struct {
    int32_t mode;
    const char* panel;
    const char* caption;
    std::vector<std::pair<const char*, const char*>> controls;  // name, caption
  } cases[] = {
      {kSaveTypeMode,
       "SaveTypePanel",
       "別名保存",
       {{"SaveType1Btn", "別名保存 (標準形式)"},
        {"SaveType3Btn", "単体実行ファイル保存"},
        {"SaveType2Btn", "画像保存"},
        {"SaveAVITypeBtn", "動画・アニメGIF保存"},
        {"SaveCancelBtn", nullptr}}},
      {kExitMode,
       "Panel2",
       "終了",
       {{"SaveAndExitBtn", "保存して、終了"}, {"ExitBtn", "保存なしで、終了"}, {"CloseBtn", "キャンセル"}}},
      {kMemoEditMode,
       "MemoEditPanel",
       "ﾃｷｽﾄ編集",
       {{"OKBtn", nullptr}, {"SetDefaultButton", "標準に戻す"}, {"CancelBtn", nullptr}}},
      {kGridMode,
       "GridPanel",
       "ｸﾞﾘｯﾄﾞ・枠設定",
       {{"GridOKBtn", nullptr}, {"SetDefaultGridBtn", "標準に戻す"}, {"CancelBtn1", nullptr}}},
      {kLoadConfigMode,
       "LoadConfigPanel",
       "設定読込・初期化",
       {{"LoadConfigOKBtn", nullptr}, {"KRConfigCancelBtn", nullptr}}},
      {kSaveConfigMode,
       "SaveConfigPanel",
       "設定保存 - 標準設定.krs",
       {{"SaveConfigOKBtn", nullptr}, {"BitBtn2", nullptr}}},
      {kCutterMode,
       "CutterPanel",
       "はさみ",
       {{"AddRecImgBtn2", "PC画面の取り込み"},
        {"DrawToObjBtn", "描画を部品に変換"},
        {"BkToObjBtn", "背景を部品に変換  "},
        {"PageToObjBtn", "ページを部品に変換  "},
        {"CancelBtn10", nullptr}}},
      {kCameraMode,
       "CameraPanel",
       "カメラ",
       {{"AddCameraImage", "カメラ画像の取り込み"},
        {"AddCameraBtn", "部品としてカメラを追加"},
        {"SetCameraModeBtn", "背景としてカメラを追加"},
        {"ConfigCameraBtn", "カメラの設定"},
        {"Cancel5Btn", nullptr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    bool open = false;
    t.answer = [&] {
      // Read while the form is open, because the flag is already cleared again when Open returns.
      open = t.shell.panelOpen;
      t.form->show();  // the panels' own visibility is read against a shown form
      QWidget* shown = ShownPanel(*t.form);
      // A failed ASSERT inside the lambda leaves just the lambda; the rest of the test goes on.
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->objectName().toStdString(), c.panel);
      // The panel fills the form exactly from its top left corner, so nothing of the other panels
      // or empty space can show.
      EXPECT_EQ(shown->pos(), QPoint(0, 0));
      EXPECT_EQ(t.form->size(), shown->size());
      for (const auto& [name, caption] : c.controls) {
        QPushButton* button = t.Child(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(shown->isAncestorOf(button)) << name;
        if (caption != nullptr) EXPECT_EQ(button->text().toStdString(), caption) << name;
      }
      t.form->hide();
    };
    ASSERT_TRUE(t.Open(c.mode));
    EXPECT_TRUE(open) << "the board window hears that a panel is open";
    EXPECT_FALSE(t.shell.panelOpen) << "and that it closed";
    EXPECT_EQ(t.form->windowTitle().toStdString(), c.caption);
    EXPECT_TRUE(t.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }
  // A mode without a panel shows none.
  QWidget* shown = t.form;
  // Shown starts as the form itself, so finding null afterwards also proves that this callback
  // ran.
  t.answer = [&] {
    t.form->show();
    shown = ShownPanel(*t.form);
    t.form->hide();
  };
  ASSERT_TRUE(t.Open(5));
  EXPECT_EQ(shown, nullptr);
  EXPECT_EQ(t.form->windowTitle().toStdString(), "");
}

// Every panel can be read as it shows, the save panel also for a recording, with every scissors action
// offered.
TEST(Panel2FormTest, EveryPanelCanBeReadAsItShows) {
  Panel2Board t;
  GiveInk(t);
  GiveBackgroundPart(t);
  const struct {
    int32_t mode;
    const char* file;
  } cases[] = {{kSaveTypeMode, "/boards/lesson.jpg"}, {kSaveTypeMode, "/boards/lesson.krr"}, {kExitMode, ""},
               {kMemoEditMode, ""},  {kGridMode, ""},  {kLoadConfigMode, ""},  {kSaveConfigMode, ""},
               {kCutterMode, ""},    {kCameraMode, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.file);
    // The extension decides the caption and hint of the first save button, so the save panel is
    // measured with both texts.
    t.board->container->fileName = c.file;
    t.answer = [&] {
      t.form->show();
      // The layout is final once the window is exposed, so it must not be measured before.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form));
      // Comparing with an empty list makes a failure print the faults that were found.
      EXPECT_EQ(testing::LayoutFaults(*t.form), std::vector<std::string>{});
      t.form->hide();
    };
    ASSERT_TRUE(t.Open(c.mode));
  }
}

TEST(Panel2FormTest, HintsAndGlyphsComeWithTheButtons) {
  Panel2Board t;
  // The page is empty here, so hints and glyphs must be present even on buttons that are disabled.
  ASSERT_TRUE(t.Open(kCutterMode));
  EXPECT_EQ(t.Child("DrawToObjBtn")->toolTip().toStdString(),
            "描画を部品に変換\n前面の描画を部品に変換します。部品にすることでﾄﾞﾗｯｸﾞ移動や変形が可能です。"
            "削除ははさみでｸﾘｯｸして行えます。\n\n");
  EXPECT_FALSE(t.Child("DrawToObjBtn")->icon().isNull());
  EXPECT_FALSE(t.Child("AddRecImgBtn2")->icon().isNull()) << "the capture button wears the capture glyph";
  EXPECT_EQ(t.Child<QRadioButton>("SaveToDefaultRBtn")->toolTip().toStdString(),
            "標準設定として設定ファイルに保存します。標準設定は、新しいボードを作成する場合に使用されます。"
            "すでに保存済みのファイルを開く場合は保存時の設定が優先されます。");
}

TEST(Panel2FormTest, PlacedAtThePointerOrBelowItByMode) {
  const struct {
    int32_t mode;
    int32_t dx, dy;
  } cases[] = {{kSaveTypeMode, 0, 0},
               {kExitMode, 0, 25},
               {kGridMode, 0, 0},
               {kCutterMode, 0, 50},
               {kCameraMode, 0, 0}};
  // A new board is used for each mode, so that no window rectangle is carried over from the mode
  // before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Panel2Board t;
    ASSERT_TRUE(t.Open(c.mode));  // the host learns the form's rectangle
    // The form's real size is entered for its window, so that the second Open places it with a
    // known width and height.
    t.ui.windows[t.FormId()] = {0, 0, t.form->width(), t.form->height()};
    ASSERT_TRUE(t.Open(c.mode));
    const platform::Rect& r = t.ui.windows[t.FormId()];
    // The expected place comes from PlaceNear itself, so the test covers the offset and size each
    // mode hands over, not the arithmetic of PlaceNear. The point is (800, 600) in an area of 1600
    // x 1200, with 25 added in y for the exit panel and 50 for the scissors.
    const platform::Point expected =
        PlaceNear({0, 0, 1600, 1200}, {800, 600}, c.dx, c.dy, r.Width(), r.Height(), {});
    EXPECT_EQ(r.left, expected.x);
    EXPECT_EQ(r.top, expected.y);
  }
}

TEST(Panel2FormTest, EachButtonAnswersItsResult) {
  // Here -1 stands for cancel, but the OK buttons of the memo and grid panels leave it at -1 too,
  // so a caller cannot tell from the result that those were confirmed.
  const struct {
    int32_t mode;
    const char* button;
    int32_t result;
  } cases[] = {
      {kSaveTypeMode, "SaveType1Btn", 1},
      {kSaveTypeMode, "SaveType3Btn", 3},
      {kSaveTypeMode, "SaveType2Btn", 2},
      {kSaveTypeMode, "SaveAVITypeBtn", 7},
      {kSaveTypeMode, "SaveCancelBtn", -1},
      {kExitMode, "SaveAndExitBtn", 1},
      {kExitMode, "ExitBtn", 0},
      {kExitMode, "CloseBtn", -1},
      {kCutterMode, "AddRecImgBtn2", 1},
      {kCutterMode, "DrawToObjBtn", 4},
      {kCutterMode, "BkToObjBtn", 6},
      {kCutterMode, "PageToObjBtn", 7},
      {kCutterMode, "CancelBtn10", -1},
      {kCameraMode, "AddCameraImage", 5},
      {kCameraMode, "AddCameraBtn", 0},
      {kCameraMode, "SetCameraModeBtn", 1},
      {kCameraMode, "ConfigCameraBtn", 2},
      {kCameraMode, "Cancel5Btn", -1},
      {kMemoEditMode, "OKBtn", -1},
      {kGridMode, "GridOKBtn", -1},
  };
  Panel2Board t;
  // Ink and a background part enable all the scissors buttons; a disabled button would ignore the
  // click.
  GiveInk(t);
  GiveBackgroundPart(t);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // 99 is no button's result, so reading -1 inside the callback shows that opening the panel
    // resets the value.
    KRExePanel2().PanelResult = 99;
    t.answer = [&] {
      EXPECT_EQ(t.Result(), -1) << "every show starts cancelled";
      t.form->show();
      t.Click(c.button);
      EXPECT_FALSE(t.form->isVisible()) << "the button closes the form";
    };
    ASSERT_TRUE(t.Open(c.mode));
    EXPECT_EQ(t.Result(), c.result);
  }
  // Escape cancels as well.
  t.answer = [&] {
    // The form has to be visible to take the key; no button is involved, so the result stays at
    // its starting value.
    t.form->show();
    QTest::keyClick(t.form, Qt::Key_Escape);
  };
  ASSERT_TRUE(t.Open(kCameraMode));
  EXPECT_EQ(t.Result(), -1);
}

TEST(Panel2FormTest, ARecordingIsSavedAsARecordingWhateverTheExtensionsCase) {
  // Both spellings of the recording extension must give the recording texts; any other name, even
  // an empty one, gives the standard ones.
  const struct {
    const char* file;
    const char* caption;
    const char* hintStart;
  } cases[] = {
      {"/boards/lesson.KRR", "記録ファイル保存", "記録ファイル保存\nﾌﾟﾚｰﾔｰで再生する記録ﾌｧｲﾙで保存します。"},
      {"/boards/lesson.krr", "記録ファイル保存", "記録ファイル保存\n"},
      {"/boards/lesson.jpg", "別名保存 (標準形式)", "別名保存(標準形式)\n画像ファイルに部品データを含んだ"},
      {"", "別名保存 (標準形式)", "別名保存(標準形式)\n"},
  };
  Panel2Board t;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    t.board->container->fileName = c.file;
    ASSERT_TRUE(t.Open(kSaveTypeMode));
    EXPECT_EQ(t.Child("SaveType1Btn")->text().toStdString(), c.caption);
    // rfind with position 0 finds the text only at the very start, so this compares the beginning
    // of the hint and leaves the rest open.
    EXPECT_EQ(t.Child("SaveType1Btn")->toolTip().toStdString().rfind(c.hintStart, 0), 0u);
  }
}

TEST(Panel2FormTest, ASelfRunningBoardWithEditingCannotSaveOnExit) {
  Panel2Board t;
  // The same form is opened twice, first with the flag on, so the second pass shows that the
  // button is enabled again.
  for (const bool selfRunning : {true, false}) {
    ModeFlags().SelfRunningEditable = selfRunning;
    ASSERT_TRUE(t.Open(kExitMode));
    EXPECT_EQ(t.Child("SaveAndExitBtn")->isEnabled(), !selfRunning);
  }
}

TEST(Panel2FormTest, KeysGoOnToTheBoardWindow) {
  Panel2Board t;
  t.answer = [&] {
    QTest::keyClick(t.form, Qt::Key_F5);
    QTest::keyClick(t.form, Qt::Key_PageDown);
  };
  ASSERT_TRUE(t.Open(kSaveTypeMode));
  // The board window gets Windows virtual key codes, not Qt's: 0x74 is F5 and 0x22 is Page Down.
  // They arrive in the order typed.
  EXPECT_EQ(t.shell.keys, (std::vector<uint16_t>{0x74, 0x22}));
}

TEST(Panel2FormTest, ScissorsActionsAreOfferedByWhatThePageHolds) {
  // The first three flags say what is put on the page, the last three which buttons must be
  // enabled. Drawing needs ink, background needs a background part, and the whole page needs at
  // least one of the three.
  const struct {
    const char* name;
    bool ink, backgroundPart, frontPart;
    bool drawToObj, bkToObj, pageToObj;
  } cases[] = {
      {"empty page", false, false, false, false, false, false},
      {"ink only", true, false, false, true, false, true},
      {"background part only", false, true, false, false, true, true},
      {"a front part only", false, false, true, false, false, true},
      {"everything", true, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel2Board t;
    if (c.ink) GiveInk(t);
    if (c.backgroundPart) GiveBackgroundPart(t);
    if (c.frontPart) TObj::CreateChild(*t.board, "Front", kindShape, 0)->anim.dragFlags = 2;
    ASSERT_TRUE(t.Open(kCutterMode));
    // Capturing the screen does not depend on the page, so this button is enabled in each case.
    EXPECT_TRUE(t.Child("AddRecImgBtn2")->isEnabled());
    EXPECT_EQ(t.Child("DrawToObjBtn")->isEnabled(), c.drawToObj);
    EXPECT_EQ(t.Child("BkToObjBtn")->isEnabled(), c.bkToObj);
    EXPECT_EQ(t.Child("PageToObjBtn")->isEnabled(), c.pageToObj);
    EXPECT_EQ(KRExePanel2().HasNoInk, !c.ink);
  }
}

TEST(Panel2FormTest, OnlyTheScissorsPanelWatchesThePointerAndItClosesByTheWatchsRules) {
  const struct {
    const char* name;
    // Measured from the top left corner of the form, so {5, 5} is inside it wherever it was
    // placed.
    platform::Point leaveTo;
    // The value 2 is the right mouse button, 0 means that none is held.
    uint32_t buttons;
    bool closes;
  } cases[] = {
      {"pointer far outside", {2000, 2000}, 0, true},
      {"right button inside", {5, 5}, 2, true},
      {"pointer back inside", {5, 5}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel2Board t;
    bool closedByWatch = false;
    t.answer = [&] {
      t.form->show();
      const platform::Rect frame = t.ui.windows[t.FormId()];
      auto* timer = t.form->findChild<QTimer*>("DialogMouseCheckTimer");
      ASSERT_TRUE(timer->isActive());
      // The timeout signal is raised by hand, so the watch runs exactly when the test wants and no
      // real time passes.
      const auto tick = [&] { QMetaObject::invokeMethod(timer, "timeout"); };
      t.ui.pointer = {frame.left + 5, frame.top + 5};
      t.clock.Advance(800);
      tick();  // the pointer has entered
      // The pointer moves only after the tick that saw it inside, so each case tests leaving or
      // clicking after having entered.
      t.ui.pointer = {frame.left + c.leaveTo.x, frame.top + c.leaveTo.y};
      t.ui.mouseButtons = c.buttons;
      tick();
      // Must be read before the hide below, which would make the form look closed in each case.
      closedByWatch = !t.form->isVisible();
      t.form->hide();
    };
    ASSERT_TRUE(t.Open(kCutterMode));
    EXPECT_EQ(closedByWatch, c.closes);
    // Closing by the watch counts as cancelling, so the caller gets -1 and runs no action.
    EXPECT_EQ(t.Result(), -1);
    EXPECT_FALSE(t.form->findChild<QTimer*>("DialogMouseCheckTimer")->isActive()) << "stopped when hidden";
  }
  // Other panels leave the pointer alone.
  Panel2Board t;
  // Starts as true, so a callback that never ran would fail the check at the end.
  bool watching = true;
  t.answer = [&] { watching = t.form->findChild<QTimer*>("DialogMouseCheckTimer")->isActive(); };
  ASSERT_TRUE(t.Open(kCameraMode));
  EXPECT_FALSE(watching);
}

TEST(Panel2FormTest, ADraggedScissorsButtonChoosesByItsDropPoint) {
  // The dragged button gives the result, not the one under the drop point: DrawToObjBtn dropped on
  // its neighbour still answers 4. A drop outside the form cancels with -1.
  const struct {
    const char* button;
    QPoint drop;  // in the button's coordinates
    int32_t result;
  } cases[] = {
      {"DrawToObjBtn", {20, 70}, 4},    // onto the button below, still inside the form
      {"PageToObjBtn", {-100, 10}, 7},  // across to the left column
      {"DrawToObjBtn", {20, 400}, -1},  // far below the form
      {"BkToObjBtn", {-30, 10}, -1},    // left of the form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " to " + std::to_string(c.drop.x()) + "," +
                 std::to_string(c.drop.y()));
    Panel2Board t;
    GiveInk(t);
    GiveBackgroundPart(t);
    bool closed = false;
    t.answer = [&] {
      t.form->show();
      QPushButton* button = t.Child(c.button);
      // The press starts the drag; the pointer's place when it ends decides.
      QCursor::setPos(button->mapToGlobal(c.drop));
      QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
      // Read straight after the press; no release is sent, so the drag itself has to close the
      // form.
      closed = !t.form->isVisible();
    };
    ASSERT_TRUE(t.Open(kCutterMode));
    EXPECT_TRUE(closed);
    EXPECT_EQ(t.Result(), c.result);
  }
}

TEST(ShowCutActionsPanelTest, EachChoiceRunsItsAction) {
  const struct {
    int32_t result;
    std::vector<std::string> log;
    bool arrow;  // the arrow becomes the tool with the default cursor
  } cases[] = {
      {1, {"new part 5 as child, pump free"}, true},
      {5, {"camera still dialog, pump free"}, true},
      {4, {"ink to parts 1, pump locked"}, false},
      {6, {"flatten page, pump locked"}, false},
      {7, {"clear insert target", "insert 110 Board into Board at 30,40"}, false},
      {8, {}, false},
      {9, {}, false},
      {3, {}, false},
      {-1, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    Panel2Board t;
    TObj* made = TObj::CreateChild(*t.board, "Made", kindShape, 0);
    // This is the part the shell reports as inserted, so case 7 can check that it became the
    // active one.
    t.shell.inserted = made;
    // The active part starts as the board, so that a new selection can be told from the old one.
    t.run.activePart = t.board.get();
    // Tool 3 and the swipe cursor are set first, so that a change to tool 4 and the default cursor
    // is visible.
    t.engine.SwitchTool(3);
    t.shell.SetBoardCursor(ShellServices::BoardCursor::Swipe);
    // Cleared after the setup, so that any flag found later comes from the action and not from
    // creating the part.
    t.board->SetChangeFlags(0);
    const int32_t scissorsSlot = t.engine.FindButtonSlot(3);
    ASSERT_GE(scissorsSlot, 0);
    // The face is emptied beforehand; finding one afterwards proves a rebuild, which is expected
    // for results 8 and 9 alone.
    t.engine.ButtonFaces[scissorsSlot][0].reset();
    t.answer = [&] {
      EXPECT_EQ(KRExePanel2().PanelMode, kCutterMode);
      // Sets the result directly, as a button would, which also allows values that no button of
      // this panel gives.
      KRExePanel2().PanelResult = c.result;
      t.form->done(platform::mrOk);
    };
    t.engine.ShowCutActionsPanel();
    EXPECT_EQ(t.shows, 1);
    EXPECT_EQ(t.log, c.log);
    EXPECT_EQ(t.engine.Tool, c.arrow ? 4 : 3);
    EXPECT_EQ(t.shell.CurrentCursor() == ShellServices::BoardCursor::Default, c.arrow);
    if (c.result == 7) {
      EXPECT_EQ(t.run.activePart, made) << "the new part is selected";
      EXPECT_NE(t.board->changeFlags, 0) << "the board is marked changed";
    }
    EXPECT_EQ(t.engine.ButtonFaces[scissorsSlot][0] != nullptr, c.result == 8 || c.result == 9)
        << "the faces are rebuilt";
    const int before = t.ui.pumps;
    // The guarded call must reach the pump exactly once; if an action had left its lock on, the
    // count would not rise.
    ProcessMessagesGuarded();
    EXPECT_EQ(t.ui.pumps, before + 1) << "the pump is free again afterwards";
  }
}

TEST(ShowCutActionsPanelTest, ThePlayerHasNoPanel) {
  Panel2Board t;
  ModeFlags().player = true;
  // In the player the call must return before any form is shown, so the count of shows stays 0.
  t.engine.ShowCutActionsPanel();
  EXPECT_EQ(t.shows, 0);
}

}  // namespace
}  // namespace quillory::krexepanel2_test
