// The tool-bar configuration form: taking the engine's bar, adding, deleting and moving slots within the
// limits, the default bar, the key strings, OK and cancel, the widgets over the model, and the dialog
// controls that stand for buttons.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "platform/Serviceslot.h"
#include "tests/Formlayout.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krbtnconfigform.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"
#include "whiteboard/tests/Fakes.h"

namespace quillory::testing {
namespace {

// A shell whose document root the test chooses. The pointer is borrowed: the fixture's unique_ptr
// owns the object, so it stays null until the constructor sets it.
class ConfigShell : public FakeShell {
 public:
  TObj* DocumentRoot() override { return root; }
  TObj* root = nullptr;
};

// Counts the call in place of the engine's own handling, so a test can tell that OK reported one
// board change and that Cancel reported none.
class ConfigEngine : public TKRExeDM {
 public:
  void AfterBoardChange() override { ++boardChanges; }
  int32_t boardChanges = 0;
};

// Binds an engine to a 640 x 480 board with the bar 4, 6, 7 and puts the form's model on top of
// it. Most tests call the model's handlers directly, without widgets; the ones that build a
// QDialog drive the same model through it.
class BtnConfigTest : public ::testing::Test {
 protected:
  // The steps build on each other: the shell gets its root first, StartBoard binds the board,
  // ResizeView gives it its size, and the icons are built last. The form takes no bar until the
  // icons exist.
  BtnConfigTest() {
    ModeFlags() = BoardModeFlags{};
    shell.root = root.get();
    shell.clientSize = {640, 480};
    root->width = 640;
    root->height = 480;
    engine.StartBoard(root.get());
    engine.ResizeView(nullptr, {0, 0, 1, 1}, 640, 480);
    UseBar({4, 6, 7});
    engine.BuildToolIcons();
    // Cleared last, after the setup calls, so that flags found on the root later come from what
    // the test did.
    root->changeFlags = 0;
  }
  // ModeFlags() hands out state that outlives the fixture. It is reset before and after each test
  // so that no test passes its modes on to the next.
  ~BtnConfigTest() override { ModeFlags() = BoardModeFlags{}; }

  // Writes a bar straight into the engine's settings. The whole id array is zeroed first, so a
  // shorter bar leaves no ids of a longer one behind its count. The ids must fit the array, as
  // std::copy does not check it.
  void UseBar(const std::vector<int32_t>& ids) {
    engine.Settings.ButtonIds.fill(0);
    std::copy(ids.begin(), ids.end(), engine.Settings.ButtonIds.begin());
    engine.Settings.ButtonCount = static_cast<int32_t>(ids.size());
  }
  // Shows the form and lets its start timer take the bar.
  void Show() {
    config.FormShow();
    config.StartTimerTimer();
  }
  // Only the first WorkCount entries of WorkIds belong to the bar being edited; what lies behind
  // them is not compared.
  std::vector<int32_t> Slots() const {
    return {config.WorkIds.begin(), config.WorkIds.begin() + config.WorkCount};
  }
  // Sets the index and then calls the click handler by hand, as the handler is what updates the
  // state that depends on the selection. Here list index and button id are the same number, and -1
  // stands for no selection.
  void SelectButton(int32_t id) {
    config.BtnListBox.itemIndex = id;
    config.BtnListBoxClick();
  }
  // The index here is a place on the bar, not a button id: with the bar 4, 6, 7, slot 2 is button
  // 7.
  void SelectSlot(int32_t slot) {
    config.DispBtnListBox.itemIndex = slot;
    config.DispBtnListBoxClick();
  }

  // Members are destroyed in reverse order, so the form and the service slot go before the engine
  // they refer to, and the engine goes before the root it is bound to. Keep this order when adding
  // members.
  ManualClock clock;
  ConfigShell shell;
  FakeRun run;
  FakeJournal journal;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  ConfigEngine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
  TKRBtnConfigF config{engine};
};

TEST_F(BtnConfigTest, TheFormWaitsForTheToolIconsThenTakesTheBar) {
  engine.ToolIcons.clear();
  // Two stored strings: the one of blanks is dropped when the form takes them, while " abc " is
  // kept with its spaces. The model's pairs hold the string first and the id second, the other way
  // round from the engine's.
  engine.Settings.KeyStringMode = 1;
  engine.Settings.SettingsList = {{5, " \t"}, {6, " abc "}};
  config.FormShow();
  config.StartTimerTimer();
  // Without icons the tick does nothing but leave the timer running, so a later tick can try
  // again.
  EXPECT_TRUE(config.StartTimerEnabled);
  EXPECT_TRUE(config.BtnListBox.items.empty());

  engine.BuildToolIcons();
  config.StartTimerTimer();
  EXPECT_FALSE(config.StartTimerEnabled);
  EXPECT_EQ(Slots(), (std::vector<int32_t>{4, 6, 7}));
  ASSERT_EQ(config.BtnListBox.items.size(), 76u);
  EXPECT_EQ(config.BtnListBox.items[6], "ペン 0 ボタン");
  EXPECT_EQ(config.BtnListBox.objects[75], 75);
  EXPECT_EQ(config.DispBtnListBox.items,
            (std::vector<std::string>{"矢印ボタン", "ペン 0 ボタン", "ペン 1 ボタン"}));
  EXPECT_EQ(config.WorkKeyStrings, (std::vector<std::pair<std::string, int32_t>>{{" abc ", 6}}));
  EXPECT_TRUE(config.KeyStrCBoxChecked);
  // Ids run from 0 to 75, each with a 25 x 25 thumbnail; 76 is the first id past the end and
  // answers null.
  for (int32_t id = 0; id < 76; ++id) {
    const TImg* thumbnail = config.Thumbnail(id);
    ASSERT_NE(thumbnail, nullptr) << id;
    EXPECT_EQ(thumbnail->width(), 25);
    EXPECT_EQ(thumbnail->height(), 25);
  }
  EXPECT_EQ(config.Thumbnail(76), nullptr);
}

TEST_F(BtnConfigTest, ADamagedCountTakesNoMoreThanTheBarsSlots) {
  // The count claims 90 slots, but the form stops at 32. Past the three real ids the array holds
  // zeros, and they are taken as they stand.
  engine.Settings.ButtonCount = 90;
  Show();
  EXPECT_EQ(config.WorkCount, 32);
  EXPECT_EQ(config.DispBtnListBox.items.size(), 32u);
}

TEST_F(BtnConfigTest, AddingPutsTheButtonAfterTheSelectedSlotAndMovesOnToTheNextButton) {
  // No slot is selected after showing, so the first add goes to the end, slot 3. The new slot then
  // becomes the selected one, which is why the second add lands at slot 4.
  Show();
  SelectButton(10);
  config.AddBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{4, 6, 7, 10}));
  EXPECT_EQ(config.DispBtnListBox.itemIndex, 3);
  EXPECT_EQ(config.BtnListBox.itemIndex, 11);
  config.AddBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{4, 6, 7, 10, 11}));
  // With slot 0 selected, button 2 goes to slot 1 and the old slots 1 to 4 move one place down.
  SelectSlot(0);
  SelectButton(2);
  config.AddBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{4, 2, 6, 7, 10, 11}));
  EXPECT_EQ(config.DispBtnListBox.items[1], "虫眼鏡ボタン");
  EXPECT_EQ(config.DispBtnListBox.itemIndex, 1);
}

TEST_F(BtnConfigTest, AddingIsRefusedAtTheLimitForADuplicateAndWithoutASelection) {
  struct Case {
    const char* name;
    std::vector<int32_t> bar;
    int32_t selected;
    bool adds;
  };
  // Ids 0 to 31 fill all 32 slots. Button 40 is on neither long bar, so those two cases differ by
  // the limit alone and not by a duplicate.
  std::vector<int32_t> full(32);
  for (int32_t i = 0; i < 32; ++i) full[static_cast<size_t>(i)] = i;
  std::vector<int32_t> oneShort(full.begin(), full.end() - 1);
  const Case cases[] = {{"32 slots", full, 40, false},
                        {"31 slots", oneShort, 40, true},
                        {"already on the bar", {4, 6}, 6, false},
                        {"nothing selected", {4, 6}, -1, false},
                        {"the last button", {4, 6}, 75, true}};
  // The same form is shown again for each case, which reloads its working bar from the engine. The
  // button 75 case has to stay last, because the checks after the loop look at the selection it
  // leaves.
  for (const Case& c : cases) {
    UseBar(c.bar);
    Show();
    SelectButton(c.selected);
    EXPECT_EQ(config.AddBtnEnabled, c.adds) << c.name;
    // The handler is called even where the button is disabled: it must refuse by itself and not
    // rely on the widget's state.
    config.AddBtnClick();
    EXPECT_EQ(config.WorkCount, static_cast<int32_t>(c.bar.size()) + (c.adds ? 1 : 0)) << c.name;
    EXPECT_EQ(config.DispBtnListBox.items.size(), static_cast<size_t>(config.WorkCount)) << c.name;
  }
  // After the last button there is no next one to select.
  EXPECT_EQ(config.BtnListBox.itemIndex, -1);
  EXPECT_FALSE(config.AddBtnEnabled);
}

TEST_F(BtnConfigTest, DeletingKeepsTheSelectionAtItsPlaceAndLosesItAtTheEnd) {
  UseBar({4, 6, 7, 8});
  Show();
  // Nothing is selected yet, so this changes nothing.
  config.DelBtnClick();
  EXPECT_EQ(config.WorkCount, 4);
  // Deleting slot 1 takes out button 6 and button 7 moves up into its place, so the selection
  // stays at 1. Deleting the last slot leaves nothing at that index, and the selection becomes -1.
  SelectSlot(1);
  config.DelBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{4, 7, 8}));
  EXPECT_EQ(config.DispBtnListBox.itemIndex, 1);
  EXPECT_EQ(config.DispBtnListBox.items[1], "ペン 1 ボタン");
  SelectSlot(2);
  config.DelBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{4, 7}));
  EXPECT_EQ(config.DispBtnListBox.itemIndex, -1);
  EXPECT_FALSE(config.DelBtnEnabled);
}

TEST_F(BtnConfigTest, MovingSwapsWithTheNeighbourAndStopsAtTheEnds) {
  Show();
  SelectSlot(0);
  EXPECT_FALSE(config.MoveUpBtnEnabled);
  EXPECT_TRUE(config.MoveDownBtnEnabled);
  // At the top there is no neighbour to swap with, so the call leaves the bar as it was.
  config.MoveUpBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{4, 6, 7}));
  config.MoveDownBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{6, 4, 7}));
  // The selection travels with the moved button, so a second call carries button 4 on from slot 1
  // to slot 2 without selecting it again.
  config.MoveDownBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{6, 7, 4}));
  EXPECT_EQ(config.DispBtnListBox.items[2], "矢印ボタン");
  EXPECT_FALSE(config.MoveDownBtnEnabled);
  config.MoveDownBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{6, 7, 4}));
  config.MoveUpBtnClick();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{6, 4, 7}));
}

TEST_F(BtnConfigTest, TheDefaultBarThenOkLeavesFourteenButtonsAndNoKeyStrings) {
  engine.Settings.KeyStringMode = 1;
  engine.Settings.SettingsList = {{6, "abc"}};
  Show();
  // Loads the default bar into the working copy and switches the key strings off. The engine gets
  // both when OK is clicked.
  config.Button1Click();
  EXPECT_FALSE(config.KeyStrCBoxChecked);
  config.OKBtnClick();
  const std::vector<int32_t> defaults = {1, 2, 0, 66, 67, 3, 4, 5, 6, 7, 8, 11, 12, 13};
  EXPECT_EQ(engine.Settings.ButtonCount, 14);
  EXPECT_EQ(std::vector<int32_t>(engine.Settings.ButtonIds.begin(), engine.Settings.ButtonIds.begin() + 14),
            defaults);
  // The bar's slots behind the fourteenth button must hold 0 after OK.
  for (int32_t i = 14; i < 32; ++i) EXPECT_EQ(engine.Settings.ButtonIds[static_cast<size_t>(i)], 0) << i;
  EXPECT_EQ(engine.Settings.KeyStringMode, 0);
  EXPECT_TRUE(engine.Settings.SettingsList.empty());
}

TEST_F(BtnConfigTest, OkWritesTheBarAndRebuildsItWhileCancelLeavesTheEngineAlone) {
  // Entry 40 lies behind the 32 slots a bar can have. OK must leave it alone, so writing the whole
  // array back would fail the check below.
  engine.Settings.ButtonIds[40] = 9;
  Show();
  SelectButton(12);
  config.AddBtnClick();
  config.CancelBtnClick();
  EXPECT_EQ(config.ModalResult, TKRBtnConfigF::FormResult::Cancel);
  EXPECT_EQ(engine.Settings.ButtonCount, 3);
  EXPECT_EQ(engine.boardChanges, 0);

  // The next showing starts again from the engine's bar.
  Show();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{4, 6, 7}));
  SelectButton(12);
  config.AddBtnClick();
  config.OKBtnClick();
  EXPECT_EQ(config.ModalResult, TKRBtnConfigF::FormResult::OK);
  EXPECT_EQ(engine.Settings.ButtonCount, 4);
  EXPECT_EQ(engine.Settings.ButtonIds[3], 12);
  EXPECT_EQ(engine.Settings.ButtonIds[40], 9);
  EXPECT_TRUE(engine.FacesStale);
  EXPECT_EQ(engine.boardChanges, 1);
  // All five bits of the mask 0x73 must be set on the root; other bits are ignored. The fixture
  // had cleared the flags, so these come from OK.
  EXPECT_EQ(root->changeFlags & 0x73, 0x73);
}

TEST_F(BtnConfigTest, KeyStringsAreKeptPerButtonAndReachTheEngineOnlyWhenSwitchedOn) {
  Show();
  // With no button chosen the caption falls back to the general text.
  config.SelectKeyStringButton(-1);
  EXPECT_EQ(config.KeyStrLabelCaption, "キー文字列 (ボタンクリック)");
  config.KeyStrCBoxChecked = true;
  config.KeyStrCBoxClick();
  EXPECT_EQ(config.KeyStringButton, 6);
  EXPECT_EQ(config.KeyStrLabelCaption, "ペン 0 ボタン");
  config.KeyStrMemoText = "  red ";
  // Choosing another button first stores the memo under the one being left, trimmed: "  red " is
  // kept for button 6 as "red". The memo then shows the newly chosen button's string.
  SelectButton(7);
  config.KeyStrMemoText = "blue";
  SelectButton(6);
  EXPECT_EQ(config.KeyStrMemoText, "red");
  // A blank memo removes the entry. Leaving button 6 through slot 2 drops "red", so button 7 alone
  // reaches the engine.
  config.KeyStrMemoText = " ";
  SelectSlot(2);  // pen 1
  EXPECT_EQ(config.KeyStrMemoText, "blue");
  config.OKBtnClick();
  EXPECT_EQ(engine.Settings.KeyStringMode, 1);
  EXPECT_EQ(engine.Settings.SettingsList, (std::vector<std::pair<int32_t, std::string>>{{7, "blue"}}));
}

TEST_F(BtnConfigTest, TheWidgetsShowTheModelAndCarryOutItsHandlers) {
  std::unique_ptr<QDialog> form = MakeBtnConfigForm(config);
  EXPECT_EQ(form->size(), QSize(600, 457));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("ﾎﾞﾀﾝ配置設定 (ダイレクトアクセス)"));
  // Begins a showing, which starts the timer; it is done again further down to use the same dialog
  // a second time.
  BeginBtnConfigForm(*form, false);
  auto* timer = form->findChild<QTimer*>("StartTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 10);
  EXPECT_TRUE(timer->isActive());
  // Fires the timer's signal directly, so the test needs no event loop and does not wait the 10
  // ms.
  QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_FALSE(timer->isActive());

  auto* slotsList = form->findChild<QListWidget*>("DispBtnListBox");
  auto* buttons = form->findChild<QListWidget*>("BtnListBox");
  auto* moveUp = form->findChild<QPushButton*>("MoveUpBtn");
  ASSERT_TRUE(slotsList && buttons && moveUp);
  // The lists start at 8 and are 16 shorter than the button's y, so they end at y - 8 and leave a
  // gap of 8 above the button row.
  EXPECT_EQ(slotsList->geometry(), QRect(8, 8, 244, moveUp->y() - 16));
  EXPECT_EQ(buttons->geometry(), QRect(343, 8, 244, moveUp->y() - 16));
  EXPECT_EQ(buttons->count(), 76);
  EXPECT_EQ(slotsList->count(), 3);
  // Two pixels more than the 25-pixel thumbnails.
  EXPECT_EQ(buttons->visualItemRect(buttons->item(0)).height(), 27);
  // The dialog itself is not shown here, so isVisible would be false for every child. isVisibleTo
  // asks whether the control would show together with the form.
  for (const char* hidden : {"KeyStrCBox", "KeyStrLabel", "KeyStrMemo"})
    EXPECT_FALSE(form->findChild<QWidget*>(hidden)->isVisibleTo(form.get())) << hidden;
  EXPECT_TRUE(form->findChild<QPushButton*>("OKBtn")->toolTip().startsWith(QString::fromUtf8("ＯＫ\n")));

  auto* add = form->findChild<QPushButton*>("AddBtn");
  EXPECT_FALSE(add->isEnabled());
  // Changing the row must reach the model through the widget's signal, and the model's answer must
  // come back as the enabled state of the add button.
  buttons->setCurrentRow(20);
  EXPECT_TRUE(add->isEnabled());
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(slotsList->count(), 4);
  EXPECT_EQ(slotsList->item(3)->text(), QString::fromUtf8("印刷"));
  EXPECT_EQ(slotsList->currentRow(), 3);
  EXPECT_EQ(buttons->currentRow(), 21);
  slotsList->setCurrentRow(0);
  QTest::mouseClick(form->findChild<QPushButton*>("MoveDownBtn"), Qt::LeftButton);
  EXPECT_EQ(slotsList->item(1)->text(), QString::fromUtf8("矢印ボタン"));
  // The bar is now 6, 4, 7, 20 in the model alone; the engine still has its three buttons until
  // OK.
  EXPECT_EQ(engine.Settings.ButtonCount, 3);

  QTest::mouseClick(form->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(engine.Settings.ButtonCount, 4);
  EXPECT_EQ(engine.Settings.ButtonIds[0], 6);
  EXPECT_EQ(engine.Settings.ButtonIds[1], 4);
  EXPECT_EQ(engine.Settings.ButtonIds[3], 20);

  BeginBtnConfigForm(*form, false);
  QMetaObject::invokeMethod(timer, "timeout");
  slotsList->setCurrentRow(0);
  QTest::mouseClick(form->findChild<QPushButton*>("DelBtn"), Qt::LeftButton);
  EXPECT_EQ(slotsList->count(), 3);
  // Escape must take the same way as Cancel: the deleted slot is forgotten and the engine keeps
  // four buttons.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(engine.Settings.ButtonCount, 4);
}

// The form can be read once it took the bar, with a full list of buttons beside it.
TEST_F(BtnConfigTest, ItsControlsCanBeReadAsItShows) {
  std::unique_ptr<QDialog> form = MakeBtnConfigForm(config);
  BeginBtnConfigForm(*form, false);
  QMetaObject::invokeMethod(form->findChild<QTimer*>("StartTimer"), "timeout");
  form->show();
  // Waits for the window to be really on screen, so that the controls are measured as they show.
  // Comparing with an empty list makes a failure print the faults found.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  EXPECT_EQ(testing::LayoutFaults(*form), std::vector<std::string>{});
}

// The id depends on the pair of window name and control name. EraseAllBtn is 63 in TKRExePanelF
// but unknown in KRDialogF, and button 34 is reached under two names in two windows.
TEST(ButtonControls, EachDialogControlStandsForItsButton) {
  struct Case {
    const char* form;
    const char* control;
    int32_t id;
  };
  const Case cases[] = {
      {"TKRExePanelF", "EraseAllBtn", 63},   {"TKRExePanelF", "EraseBKBtn", 64},
      {"TKRExePanelF", "SwapDrawBkBtn", 65}, {"TKRExePanelF", "DeleteObjBtn", 68},
      {"TKRNewF", "NewKRBitBtn", 31},        {"TKRNewF", "OpenKRBitBtn", 32},
      {"TKRNewF", "AddObjFromCBBtn", 33},    {"TKRNewF", "AddRecImgBtn", 34},
      {"TKRNewF", "AddTextBitBtn", 35},      {"TKRNewF", "AddSoundObjBtn", 36},
      {"TKRNewF", "AddQAPageBtn", 75},       {"TKRNewF", "AddRecObjBtn", 38},
      {"TKRNewF", "AddTableObjBtn", 37},     {"KRExePanel2F", "AddRecImgBtn2", 34},
      {"KRExePanel2F", "DrawToObjBtn", 40},  {"KRExePanel2F", "BkToObjBtn", 41},
      {"KRExePanel2F", "PageToObjBtn", 42},  {"KRDialogF", "NewBtn", 14},
      {"KRDialogF", "SaveBtn", 15},          {"KRDialogF", "SaveAsBtn", 16},
      {"KRDialogF", "ExitBtn", 17},          {"KRDialogF", "OpenBtn", 18},
      {"KRDialogF", "SendBtn", 19},          {"KRDialogF", "PrintBtn", 20},
      {"KRDialogF", "ConfigBtn", 21},        {"KRDialogF", "HelpBtn", -1},
      {"KRDialogF", "EraseAllBtn", -1},      {"TKRNewF", "AddRecImgBtn2", -1},
      {"SomeOtherF", "SaveBtn", -1},
  };
  for (const Case& c : cases) {
    QDialog form;
    form.setObjectName(c.form);
    // The dialog owns the control and deletes it at the end of each round, so a raw pointer is
    // enough.
    auto* control = new QPushButton(&form);
    control->setObjectName(c.control);
    EXPECT_EQ(ButtonIdOfControl(control), c.id) << c.form << " " << c.control;
    EXPECT_EQ(IsButtonControl(control), c.id != -1) << c.form << " " << c.control;
  }
  // A known control name without a window around it is no match, and neither is a null control.
  QPushButton alone;
  alone.setObjectName("SaveBtn");
  EXPECT_EQ(ButtonIdOfControl(&alone), -1);
  EXPECT_EQ(ButtonIdOfControl(nullptr), -1);
}

TEST(ButtonControls, OnlyAButtonIdCountsAsAButtonDrag) {
  QMimeData data;
  EXPECT_EQ(ButtonIdOfDrag(data), -1);
  // The id travels as decimal text. 75 is the highest id accepted; 76, a negative number and plain
  // text all answer -1, the same as a drag without this format.
  const struct {
    QByteArray bytes;
    int32_t id;
  } cases[] = {{"34", 34}, {"0", 0}, {"75", 75}, {"76", -1}, {"-1", -1}, {"x", -1}};
  for (const auto& c : cases) {
    // setData replaces the bytes stored before under the same format, so one QMimeData serves all
    // cases.
    data.setData(kButtonIdMimeType, c.bytes);
    EXPECT_EQ(ButtonIdOfDrag(data), c.id) << c.bytes.toStdString();
  }
}

}  // namespace
}  // namespace quillory::testing
