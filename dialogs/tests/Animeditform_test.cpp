// The animation window driven as the user drives it: typed times with Enter and Escape, steps with the
// arrow keys, grid clicks turning the page, the boxes and buttons, the enabling for control, parentless
// and one-page parts, the captions, the keys the board window gets first, the transition controls and
// the preview timer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Pages.h"
#include "core/Img.h"
#include "dialogs/Animeditform.h"
#include "parts/Imageobj.h"
#include "platform/Keys.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The board window as the animation window meets it: its root, its posted commands and the keys it
// takes, using up `eaten`.
class AnimFormShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return root; }
  // A null part is written as "none", so the delete button's post reads "post:23:none:0" in the
  // log.
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    log.push_back("post:" + std::to_string(code) + ":" + (part ? part->name : "none") + ":" +
                  std::to_string(parameter));
  }
  void RunBoardUpdateNow() override { log.push_back("update-now"); }
  void SuspendHints(bool suspend) override {
    log.push_back(std::string("hints:") + (suspend ? "off" : "on"));
  }
  // The key comes by reference and is set to zero when used up, which is how the caller learns
  // that it must not handle the key itself.
  void ForwardKeyDown(uint16_t& key, ShiftState) override {
    log.push_back("key-down:" + std::to_string(key));
    if (key == eaten) key = 0;
  }
  void ForwardKeyPress(uint16_t& key) override {
    log.push_back("key-press:" + std::to_string(key));
    if (key == eaten) key = 0;
  }
  // Not owned. The fixture points it at its board, and tests swap it for another root or null to
  // end or remove the shown document.
  TObj* root = nullptr;
  // A key code to use up. Zero eats nothing, since a real key never matches it.
  uint16_t eaten = 0;
  std::vector<std::string> log;
};

// The engine's page commands as the buttons call them.
class AnimFormEngine final : public TKRExeDM {
 public:
  // Writes the three flags as digits in parameter order, so "010" is a new page that is gone to,
  // with neither parts nor background copied.
  void AddPage(TObj* container, bool copyParts, bool goToNewPage, bool copyBackground) override {
    calls.push_back(std::string("add-page:") + (container ? container->name : "none") + ":" +
                    std::to_string(copyParts) + std::to_string(goToNewPage) + std::to_string(copyBackground));
  }
  std::vector<std::string> calls;
};

// Gives each test a running board of four pages lasting 1, 2, 3 and 4 seconds, with the fake shell
// and engine in place. The form starts without a part; a test sets up the board's fields first and
// then calls Bind to show it.
class AnimFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterImageKinds();
    // The shell slot is global, so what was there before is kept and put back in TearDown.
    previousShell_ = ShellSlot::Install(&shell);
    ModeFlags().BoardRunning = true;
    board = TObj::CreateRoot("Board", kindPicture);
    while (board->PageCount() < 4) board->InsertPage(board->PageCount(), "", -1);
    // Four different times make it visible which page an edit touched, and their sum of 10000 ms
    // is what the total box starts from.
    board->pageAttributes.pageDurations = std::vector<int32_t>{1000, 2000, 3000, 4000};
    board->anim.pageTime = 0;
    shell.root = board.get();
    engine.Container = board.get();
    InstallExeDM(&engine);
    // Made last, once the shell, the engine and the board are all in their places.
    form = std::make_unique<TAnimEditF>();
  }
  // Takes things down in the reverse order of use: the form goes while the board it may still
  // point to is alive, and the engine slot is emptied before the board that is its Container is
  // freed.
  void TearDown() override {
    form.reset();
    InstallExeDM(nullptr);
    board.reset();
    ModeFlags().BoardRunning = false;
    ShellSlot::Install(previousShell_);
  }
  // Waits until the window is active as well as exposed, because keyboard focus goes to widgets of
  // the active window and the typed keys depend on it.
  void Bind(TObj& part) {
    form->SetPart(&part);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  // Setting the text alone commits nothing; the key sent afterwards decides what becomes of it.
  // Enter takes the value, Escape drops it, and Up or Down steps from the typed text, by an amount
  // that the modifiers choose.
  void Type(QLineEdit* edit, const char* text, Qt::Key key = Qt::Key_Return,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    edit->setFocus();
    edit->setText(QString::fromUtf8(text));
    QTest::keyClick(edit, key, modifiers);
  }
  // Asks the part page by page instead of reading the list in pageAttributes, which is absent when
  // all pages share the default time.
  std::vector<int32_t> Times(TObj& part) {
    std::vector<int32_t> times;
    for (int32_t p = 0; p < part.PageCount(); ++p) times.push_back(part.GetPageDuration(p));
    return times;
  }
  // A cell without an item reads as empty text, so a missing cell fails the comparison instead of
  // dereferencing null.
  std::string Cell(int row, int column) {
    const QTableWidgetItem* item = form->PageTimeGrid->item(row, column);
    return item ? item->text().toStdString() : std::string();
  }
  // The grid's selection becomes rows top..bottom, as a drag over them leaves it.
  void SelectRows(int top, int bottom) {
    // setRangeSelected adds to what is selected, so the old selection has to go first or its rows
    // would be edited too.
    form->PageTimeGrid->clearSelection();
    form->PageTimeGrid->setRangeSelected(QTableWidgetSelectionRange(top, 0, bottom, 1), true);
  }
  std::vector<std::string> Items(QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
  }

  testing::RecordingServices services;
  AnimFormShell shell;
  AnimFormEngine engine;
  std::unique_ptr<TObj> board;
  std::unique_ptr<TAnimEditF> form;

 private:
  ShellServices* previousShell_ = nullptr;
};

// On a 1024 x 768 screen the window, taller than that, keeps within the work area and scrolls: the
// buttons at its foot can be scrolled to.
TEST_F(AnimFormTest, OnASmallScreenTheWindowKeepsWithinTheWorkAreaAndScrolls) {
  testing::RecordingUiHost ui;
  ui.monitors = {{{0, 0, 1024, 768}, {0, 0, 1024, 768}}};
  // The form from SetUp was made before the small monitor was in place, so it is made again under
  // the fake host.
  form.reset();
  form = std::make_unique<TAnimEditF>();
  // The height the window would like, taken before it is shown and fitted to the screen.
  const int tall = form->sizeHint().height();
  Bind(*board);
  // Sixteen pixels of the screen height have to stay free, which leaves at most 752.
  EXPECT_LE(form->height(), 768 - 16);
  auto* scroll = form->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(scroll->isAncestorOf(form->CloseBtn));
  // The scroll range is checked only when the window really was cut down; where the fonts let
  // everything fit, there is nothing to scroll.
  if (tall > form->height()) EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  scroll->ensureWidgetVisible(form->CloseBtn);
  // The button's lower edge in the window's own coordinates, so the comparison holds whatever the
  // scroll position is.
  const QPoint foot = form->CloseBtn->mapTo(form.get(), QPoint(0, form->CloseBtn->height()));
  EXPECT_LE(foot.y(), form->height()) << "the close button shows once scrolled to";
}

TEST_F(AnimFormTest, TheGridShowsEveryPageWithItsTime) {
  board->SetPageName(2, "Third");
  Bind(*board);
  ASSERT_EQ(form->PageTimeGrid->rowCount(), 4);
  // A row reads as the page's index counted from zero, its id in brackets, then its name.
  EXPECT_EQ(Cell(2, 0), "2(" + std::to_string(board->GetPageId(2)) + "):Third");
  // Times are milliseconds shown as seconds, padded on the left to eight characters: 2000 becomes
  // three spaces and "2.000".
  EXPECT_EQ(Cell(1, 1), "   2.000");
  EXPECT_EQ(form->TotalPageTimeEdit->text().toStdString(), "  10.000");
  EXPECT_EQ(form->PageTimeEdit->text().toStdString(), "   1.000");
  EXPECT_EQ(form->windowTitle().toStdString(), "ｱﾆﾒｰｼｮﾝ設定 - (ボード)");
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(form->isModal());
  EXPECT_EQ(form->PageTimeGrid->objectName(), "PageTimeGrid");
  EXPECT_EQ(form->AnimTimer->interval(), 200);
}

TEST_F(AnimFormTest, ATypedPageTimeWithEnterChangesTheSelectedPageInOneUndoStep) {
  Bind(*board);
  form->PageTimeGrid->selectRow(1);
  EXPECT_EQ(board->pageIndex, 1);
  services.log.Clear();
  // Minutes stand before the apostrophe: 1 x 60 + 30.5 seconds is 90500 ms. From a minute up, the
  // grid shows two decimals instead of three and still fills eight characters.
  Type(form->PageTimeEdit, "1'30.5");
  EXPECT_EQ(Times(*board), (std::vector<int32_t>{1000, 90500, 3000, 4000}));
  EXPECT_EQ(Cell(1, 1), " 1'30.50");
  // One typed time leaves a single undo-step, after one undo-info and one net-info for the board.
  EXPECT_EQ(services.log.Starting({"undo-", "net-"}),
            (std::vector<std::string>{"undo-info:Board:none", "net-info:Board:none", "undo-step"}));
  // The size of the negative number is lost: -2 is stored as -1000, the value for a page that
  // stops, and shown as -1.
  Type(form->PageTimeEdit, "-2");
  EXPECT_EQ(board->GetPageDuration(1), -1000);
  EXPECT_EQ(Cell(1, 1), " -1:停止");
  EXPECT_EQ(form->PageTimeEdit->text().toStdString(), "-1:停止");
  // Escape takes back what was typed.
  Type(form->PageTimeEdit, "7", Qt::Key_Escape);
  EXPECT_EQ(board->GetPageDuration(1), -1000);
  EXPECT_EQ(form->PageTimeEdit->text().toStdString(), "-1:停止");
}

TEST_F(AnimFormTest, SelectedRowsScaleAndArrowsStepThem) {
  Bind(*board);
  form->PageTimeGrid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 2, 1), true);
  // With several rows selected the box holds their sum, 1 + 2 + 3 seconds.
  EXPECT_EQ(form->PageTimeEdit->text().toStdString(), "   6.000");
  // A typed sum scales the selected pages in proportion: 12 over 6 doubles each of them, and page
  // 3, outside the selection, keeps its 4000.
  Type(form->PageTimeEdit, "12");
  EXPECT_EQ(Times(*board), (std::vector<int32_t>{2000, 4000, 6000, 4000}));
  // An arrow does not scale. The text is stepped, by a whole second with Shift, and each selected
  // page gets the result: 12 + 1 gives 13000 three times.
  Type(form->PageTimeEdit, "12", Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Times(*board), (std::vector<int32_t>{13000, 13000, 13000, 4000}));
  form->PageTimeGrid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 3, 1), true);
  // Without a modifier the step is a tenth of a second, so 0.5 becomes 0.4 on all four pages.
  Type(form->PageTimeEdit, "0.5", Qt::Key_Down);
  // All pages alike: the list goes and the default time holds it.
  EXPECT_FALSE(board->pageAttributes.pageDurations);
  EXPECT_EQ(board->anim.pageTime, 400);
  // The total is shared among the four equal pages, 6000 / 4 = 1500, and goes to the default time
  // because they are still alike.
  Type(form->TotalPageTimeEdit, "6");
  EXPECT_EQ(board->anim.pageTime, 1500);
  EXPECT_EQ(form->TotalPageTimeEdit->text().toStdString(), "   6.000");
}

TEST_F(AnimFormTest, ScrollBarsSetTimesAndStops) {
  Bind(*board);
  form->PageTimeGrid->selectRow(2);
  form->TimeScrollBar->setValue(176);
  EXPECT_EQ(board->GetPageDuration(2), 180000);
  // The far part of the bar's range stands for a stop instead of a length.
  form->TimeScrollBar->setValue(234);
  EXPECT_EQ(board->GetPageDuration(2), -1000);
  form->TotalScrollBar->setValue(36);
  // The new total here is 1000 ms, shared over the timed pages, which held 1000 + 2000 + 4000 =
  // 7000. Each share is cut to whole milliseconds: 1000 / 7 gives 142, 2000 / 7 gives 285 and 4000
  // / 7 gives 571. The stopped page keeps -1000 and takes no share.
  EXPECT_EQ(Times(*board), (std::vector<int32_t>{142, 285, -1000, 571}));
}

TEST_F(AnimFormTest, GridClicksTurnThePageAndKeepThePlayingFlag) {
  board->anim.playing = 0;
  Bind(*board);
  const QRect cell = form->PageTimeGrid->visualItemRect(form->PageTimeGrid->item(3, 0));
  // The click goes to the viewport because visualItemRect gives its rectangle in viewport
  // coordinates.
  QTest::mouseClick(form->PageTimeGrid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(board->pageIndex, 3);
  EXPECT_EQ(board->anim.playing, 0);
  EXPECT_EQ(form->PageTimeEdit->text().toStdString(), "   4.000");
  // A page changed by the run moves the selection at the next refill.
  form->PageTimeGrid->clearFocus();
  board->SetPagePos(1);
  // The timer's handler is called directly, so the refill happens at once and the test need not
  // wait for an interval.
  form->AnimTimerTimer();
  EXPECT_EQ(form->PageTimeGrid->selectedRanges().front().topRow(), 1);
}

TEST_F(AnimFormTest, WaitTimesAreTypedAndSteppedWithinAMinute) {
  Bind(*board);
  Type(form->Time1Edit, "75");
  // 75 seconds is over the limit of a minute, so 60000 is stored.
  EXPECT_EQ(board->anim.animMinWaitMs, 60000);
  Type(form->Time2Edit, "59.5", Qt::Key_Up, Qt::ShiftModifier);
  // A Shift step lands on a whole second, so 59.5 goes to 61. The box shows the stepped number
  // while the stored wait is held at 60000.
  EXPECT_EQ(form->Time2Edit->text().toStdString(), " 61.000");
  EXPECT_EQ(board->anim.animMaxWaitMs, 60000);
  Type(form->Time2Edit, "1.234", Qt::Key_Down, Qt::ControlModifier);
  // Ctrl steps by a hundredth and lands on one: 1.234 goes down to 1.22.
  EXPECT_EQ(board->anim.animMaxWaitMs, 1220);
  // A part outside the shown board (the run's own root) keeps its waits.
  std::unique_ptr<TObj> outside = TObj::CreateRoot("Outside", kindPicture);
  // Being the run's root lets the form take this part although the shell shows another document;
  // the assertion below makes sure it did.
  services.run.runningRoot = outside.get();
  form->SetPart(outside.get());
  ASSERT_EQ(form->Part(), outside.get());
  Type(form->Time1Edit, "5");
  EXPECT_EQ(outside->anim.animMinWaitMs, 0);
}

TEST_F(AnimFormTest, TheCountBoxAddsAndDropsItsSeventeenthItem) {
  board->anim.loopCount = 20;
  Bind(*board);
  // Sixteen counts are always listed. 20 is not among them, so it gets an item of its own at the
  // end.
  ASSERT_EQ(form->LoopCountComboBox->count(), 17);
  EXPECT_EQ(form->LoopCountComboBox->currentText().toStdString(), "20回");
  form->LoopCountComboBox->setCurrentIndex(3);
  // Setting the index in code does not send the signal a user's choice sends, so the handler is
  // called by hand. Choosing a listed count also drops the extra item.
  form->CBoxClick(form->LoopCountComboBox);
  EXPECT_EQ(board->anim.loopCount, 3);
  EXPECT_EQ(form->LoopCountComboBox->count(), 16);
  form->LoopCountComboBox->setFocus();
  form->LoopCountComboBox->setEditText("300回");
  QTest::keyClick(form->LoopCountComboBox->lineEdit(), Qt::Key_Return);
  // The count is one byte: 300 keeps its low eight bits.
  EXPECT_EQ(board->anim.loopCount, 44);
  EXPECT_EQ(form->LoopCountComboBox->currentText().toStdString(), "44回");
}

TEST_F(AnimFormTest, BoxesWriteTheirNibblesAndSettings) {
  TObj& child = *TObj::CreateChild(*board, "A", kindPicture, 0);
  child.anim.mouseModes = 0x30;
  child.anim.dragFlags = 0x14;
  Bind(child);
  form->AnimTypeCBox->setCurrentIndex(2);
  form->CBoxClick(form->AnimTypeCBox);
  // AnimTypeCBox owns the low four bits of mouseModes and PAnimTypeCBox the high four: 0x30
  // becomes 0x32, then index 13 makes it 0xD2. Each must leave the other's half alone.
  EXPECT_EQ(child.anim.mouseModes, 0x32);
  form->PAnimTypeCBox->setCurrentIndex(13);
  form->CBoxClick(form->PAnimTypeCBox);
  EXPECT_EQ(child.anim.mouseModes, 0xD2);
  form->MouseDragCBox->setCurrentIndex(7);
  form->CBoxClick(form->MouseDragCBox);
  EXPECT_EQ(child.anim.dragFlags, 0x17);
  form->NextPageAtCursorCBox->click();
  // The check box holds bit 0x10 of dragFlags; clearing it leaves the 7 just chosen for the drag.
  EXPECT_EQ(child.anim.dragFlags, 0x07);
  form->PageMode2RBtn->click();
  EXPECT_EQ(child.anim.animMode, 2);
  form->StartAnimCBox->click();
  EXPECT_EQ(child.anim.dispAnim, 1);
  form->AutoZeroPageCBox->click();
  EXPECT_EQ(child.anim.autoZeroPage, 1);
  form->JumpPageCBoxDropDown();
  // Seven fixed entries come before the page entries, four here, so index 9 below means page 9 - 7
  // = 2.
  EXPECT_EQ(form->JumpPageCBox->count(), 7 + 4);
  form->JumpPageCBox->setCurrentIndex(9);
  form->CBoxClick(form->JumpPageCBox);
  EXPECT_EQ(child.anim.mouseJumpPage, 2);
  EXPECT_EQ(form->JumpPageCBox->itemText(0).toStdString(), "2:");
}

TEST_F(AnimFormTest, RunStatusStartsAndStopsPlayback) {
  Bind(*board);
  services.log.Clear();
  form->AnimRunStatusCBox->click();
  EXPECT_EQ(services.log.Starting({"start-play", "stop-play"}),
            (std::vector<std::string>{"start-play:Board:-1:0:none"}));
  board->anim.playing = 1;
  // setChecked does not count as a click, so this only brings the box to "on"; the click after it
  // turns it off and asks for the stop.
  form->AnimRunStatusCBox->setChecked(true);
  form->AnimRunStatusCBox->click();
  EXPECT_EQ(services.log.Starting({"stop-play"}), (std::vector<std::string>{"stop-play:Board:none"}));
}

TEST_F(AnimFormTest, ModesShowByMagnitudeAndAnOutOfRangeModeIsReset) {
  struct Case {
    uint8_t stored;
    uint8_t after;
    int shown;
  };
  // The mode is a signed byte whose size must be 1 to 3. 0xFE is -2, so it is kept and shown as 2,
  // while 7 and 0x80 (-128) are out of range and become 1.
  for (const Case c : {Case{7, 1, 1}, Case{0xFE, 0xFE, 2}, Case{3, 3, 3}, Case{0x80, 1, 1}}) {
    board->anim.animMode = c.stored;
    form->SetPart(nullptr);
    Bind(*board);
    EXPECT_EQ(board->anim.animMode, c.after) << int{c.stored};
    EXPECT_EQ(form->PageMode1RBtn->isChecked(), c.shown == 1) << int{c.stored};
    EXPECT_EQ(form->PageMode2RBtn->isChecked(), c.shown == 2) << int{c.stored};
    EXPECT_EQ(form->PageMode3RBtn->isChecked(), c.shown == 3) << int{c.stored};
    form->hide();
  }
  // A choice keeps the sign that plays backwards.
  board->anim.animMode = 0xFE;
  Bind(*board);
  form->PageMode3RBtn->click();
  // -2 with mode 3 chosen becomes -3: the size changes and the sign stays.
  EXPECT_EQ(static_cast<int8_t>(board->anim.animMode), -3);
}

TEST_F(AnimFormTest, StartSwitchesSetTheRunStatusFromTheShownBit) {
  board->anim.runFlags = 0x10;
  Bind(*board);
  services.log.Clear();
  form->StartAnimCBox->click();
  EXPECT_EQ(services.log.Starting({"start-play", "stop-play"}),
            (std::vector<std::string>{"start-play:Board:-1:0:none"}));
  board->anim.runFlags = 0;
  board->anim.dispAnim = 0;
  board->anim.playing = 1;
  // The fields were changed behind the form's back, so the boxes are refilled first; otherwise the
  // next click would toggle from an old state.
  form->UpdateDisplay(true);
  services.log.Clear();
  form->AutoAnimCBox->click();
  EXPECT_EQ(board->anim.loopAnim, 1);
  EXPECT_TRUE(services.log.Starting({"start-play", "stop-play"}).empty()) << "looping and already playing";
  form->AutoAnimCBox->click();
  // With loopAnim off again, dispAnim zero and no run flags, nothing asks for playback any more,
  // so the playing board is stopped.
  EXPECT_EQ(services.log.Starting({"stop-play"}), (std::vector<std::string>{"stop-play:Board:none"}));
}

TEST_F(AnimFormTest, StepModeTakesTheWholePage) {
  Bind(*board);
  board->StorePagePos(1.5);
  form->IntPageCBox->click();
  EXPECT_EQ(board->anim.stepAnim, 1);
  // The fraction is cut off, not rounded up: 1.5 goes back to page 1.
  EXPECT_EQ(board->pagePos, 1.0);
}

TEST_F(AnimFormTest, EnablingFollowsControlParentlessAndOnePageParts) {
  struct Case {
    const char* name;
    const char* partName;
    bool child;
    uint8_t kind;
    int32_t pages;
    bool start, mouse, drag, deleteButton;
    const char* caption;
  };
  // The board has no parent, so its mouse and drag boxes are off. A control loses the start and
  // mouse boxes but keeps drag, and a part with one page cannot delete it.
  const Case cases[] = {
      {"board", "", false, kindPicture, 4, true, false, false, true, "ｱﾆﾒｰｼｮﾝ設定 - (ボード)"},
      {"child", "A", true, kindPicture, 3, true, true, true, true, "ｱﾆﾒｰｼｮﾝ設定 - A"},
      {"one page", "B", true, kindPicture, 1, true, true, true, false, "ｱﾆﾒｰｼｮﾝ設定 - B"},
      {"control", "C", true, kindControl, 2, false, false, true, true, "ｱﾆﾒｰｼｮﾝ設定 - C"},
  };
  for (const Case& c : cases) {
    TObj* part = board.get();
    if (c.child) {
      part = TObj::CreateChild(*board, c.partName, kindPicture, 0);
      while (part->PageCount() < c.pages) part->InsertPage(part->PageCount(), "", -1);
      // The kind is set after the pages are in, and put back at the end of the round, so the part
      // is a control only while the form shows it.
      part->kind = c.kind;
    }
    Bind(*part);
    EXPECT_EQ(form->StartAnimCBox->isEnabled(), c.start) << c.name;
    EXPECT_EQ(form->LoopCountComboBox->isEnabled(), c.start) << c.name;
    EXPECT_EQ(form->Time2Edit->isEnabled(), c.start) << c.name;
    EXPECT_EQ(form->AnimTypeCBox->isEnabled(), c.mouse) << c.name;
    EXPECT_EQ(form->JumpPageCBox->isEnabled(), c.mouse) << c.name;
    EXPECT_EQ(form->MouseDragCBox->isEnabled(), c.drag) << c.name;
    EXPECT_EQ(form->DeletePageBtn->isEnabled(), c.deleteButton) << c.name;
    EXPECT_EQ(form->PageTimeGrid->rowCount(), c.pages) << c.name;
    EXPECT_EQ(form->windowTitle().toStdString(), c.caption) << c.name;
    form->hide();
    if (c.child) part->kind = kindPicture;
  }
}

TEST_F(AnimFormTest, WithoutAPartTheGroupsHide) {
  Bind(*board);
  form->hide();
  EXPECT_EQ(form->Part(), nullptr);
  ModeFlags().BoardRunning = true;
  // With neither a shown nor a run document there is nothing left for the form to bind to.
  shell.root = nullptr;
  services.run.runningRoot = nullptr;
  form->show();
  form->SetPart(nullptr);
  form->UpdateDisplay(true);
  EXPECT_EQ(form->windowTitle().toStdString(), "ｱﾆﾒｰｼｮﾝ設定 -");
  // isHidden tells whether the group itself was hidden, whatever the state of the window around
  // it.
  EXPECT_TRUE(form->BasicGroupBox->isHidden());
  EXPECT_TRUE(form->AnimEffectGroupBox->isHidden());
}

TEST_F(AnimFormTest, ButtonsAddPagesAndPostTheDelete) {
  Bind(*board);
  form->AddNewPageBtn->click();
  form->AddSamePageBtn->click();
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"add-page:Board:010", "add-page:Board:111"}));
  form->DeletePageBtn->click();
  // The button deletes nothing itself. It posts command 23, and DeleteSelectedPages does the work
  // when called.
  EXPECT_EQ(shell.log.back(), "post:23:none:0");
  form->hide();
  form->AddNewPageBtn->click();
  // Hiding has unbound the part, yet adding a page still reaches the engine, now with a null
  // container.
  EXPECT_EQ(engine.calls.back(), "add-page:none:010");
  // Without a part the page buttons that need one do nothing.
  form->MoveBtnClick(true);
  form->DeleteSelectedPages();
  EXPECT_EQ(board->PageCount(), 4);
}

TEST_F(AnimFormTest, TheDeleteCommandRemovesTheSelectedPages) {
  TObj& child = *TObj::CreateChild(*board, "A", kindPicture, 0);
  while (child.PageCount() < 5) child.InsertPage(child.PageCount(), "", -1);
  for (int32_t p = 0; p < 5; ++p) child.SetPageName(p, "c" + std::to_string(p));
  Bind(child);
  SelectRows(1, 2);
  form->DeleteSelectedPages();
  ASSERT_EQ(child.PageCount(), 3);
  EXPECT_EQ(child.GetPageName(0), "c0");
  EXPECT_EQ(child.GetPageName(1), "c3");
  EXPECT_EQ(form->PageTimeGrid->rowCount(), 3);
  // The window must take input again once the deletion is over, and the board update comes last in
  // the log.
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(shell.log.back(), "update-now");
}

TEST_F(AnimFormTest, MovesFollowTheSelectionBothWays) {
  TObj& child = *TObj::CreateChild(*board, "A", kindPicture, 0);
  while (child.PageCount() < 5) child.InsertPage(child.PageCount(), "", -1);
  for (int32_t p = 0; p < 5; ++p) child.SetPageName(p, "c" + std::to_string(p));
  Bind(child);
  SelectRows(1, 2);
  form->MoveToNextBtn->click();
  // The block c1, c2 moves one place later, which puts c3 in front of it.
  const char* later[] = {"c0", "c3", "c1", "c2", "c4"};
  for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(child.GetPageName(p), later[p]) << p;
  // The shown page goes with the block, to the new place of its first page, and comes back to 1
  // with the move the other way.
  EXPECT_EQ(child.pageIndex, 2);
  form->MoveToPrvBtn->click();
  EXPECT_EQ(child.pageIndex, 1);
}

TEST_F(AnimFormTest, RenamingFromTheGridAsksForTheName) {
  board->SetPagePos(2);
  Bind(*board);
  // The fake dialog gives this answer when the form asks for a name.
  services.dialogs.answerText = "名前";
  form->PageTimeGrid->setFocus();
  QTest::keyClick(form->PageTimeGrid, Qt::Key_Return);
  EXPECT_EQ(board->GetPageName(2), "名前");
  EXPECT_EQ(services.dialogs.caption, "ﾍﾟｰｼﾞ名の入力 - Board (2/4)");
  EXPECT_EQ(Cell(2, 0), "2(" + std::to_string(board->GetPageId(2)) + "):名前");
}

TEST_F(AnimFormTest, KeysReachTheBoardWindowFirst) {
  Bind(*board);
  Type(form->Time1Edit, "3");
  EXPECT_EQ(board->anim.animMinWaitMs, 3000);
  shell.log.clear();
  shell.eaten = vkReturn;
  Type(form->Time1Edit, "4");
  // The board window used up Enter: the edit never saw it.
  EXPECT_EQ(board->anim.animMinWaitMs, 3000);
  // A key used up on the way down brings no key-press call either.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"key-down:13"}));
  shell.eaten = 0;
  shell.log.clear();
  QTest::keyClick(form->PageTimeGrid, Qt::Key_A);
  // The two calls carry different codes: the key itself, 65, and then the character it types, a
  // lower-case a, 97.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"key-down:65", "key-press:97"}));
  // Escape neither closes the window nor presses a button.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(AnimFormTest, TransitionsPerPageOnAndOff) {
  board->pageAttributes.pageEffects.reset();
  board->anim.defaultEffect = 0x00040000;
  board->SetPagePos(2);
  Bind(*board);
  form->AnimEffectCBox->setCurrentIndex(3);
  form->CBoxClick(form->AnimEffectCBox);
  // With no list of transitions per page, the mode chosen on page 2 goes to all pages. The mode
  // sits in the third byte of the word, so index 3 gives 0x00030000.
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(board->GetPageEffectWordAt(p), 0x00030000u) << p;
  EXPECT_EQ(Items(form->AnimParamCBox).size(), 9u);
  form->AnimEffectAtPageCBox->click();
  // The top bit marks a page with its own transition; from here on, changes stay on page 2.
  EXPECT_EQ(board->GetPageEffectWordAt(2), 0x80030000u);
  form->EffectTimeTrackBar->setValue(16);
  // The time is the lowest byte, 16 being 0x10. The variant chosen further down is the byte above
  // it, so index 4 adds 0x0400.
  EXPECT_EQ(board->GetPageEffectWordAt(2), 0x80030010u);
  EXPECT_EQ(board->GetPageEffectWordAt(1), 0x00030000u);
  EXPECT_TRUE(form->AnimEffectAtPageCBox->isChecked());
  form->AnimParamCBox->setCurrentIndex(4);
  form->CBoxClick(form->AnimParamCBox);
  EXPECT_EQ(board->GetPageEffectWordAt(2), 0x80030410u);
  form->AnimEffectAtPageCBox->click();
  // Switching the box off spreads the current page's word to all pages, without the top bit.
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(board->GetPageEffectWordAt(p), 0x00030410u) << p;
}

TEST_F(AnimFormTest, AVariantTheModeLacksIsResetAtTheRefill) {
  board->pageAttributes.pageEffects.reset();
  board->anim.defaultEffect = 0x00040900;
  Bind(*board);
  // The stored variant is 9, but this mode offers five, 0 to 4, so the refill puts it back to 0.
  // The mask below leaves the top byte out of the comparison.
  EXPECT_EQ(Items(form->AnimParamCBox).size(), 5u);
  EXPECT_EQ(form->AnimParamCBox->currentIndex(), 0);
  EXPECT_EQ(board->GetPageEffectWord() & 0xFFFFFF, 0x00040000u);
}

TEST_F(AnimFormTest, ThePreviewMovesWithTheTimerAndStopsOnZero) {
  board->pageAttributes.pageEffects.reset();
  board->anim.defaultEffect = 0x00040004;
  Bind(*board);
  const double start = form->Preview().Phase();
  form->AnimTimerTimer();
  form->AnimTimerTimer();
  // Each tick moves the phase by 0.2 at this setting, and a paused run leaves it where it is.
  EXPECT_NEAR(form->Preview().Phase(), start + 0.4, 1e-9);
  EXPECT_FALSE(form->AnimImage->pixmap().isNull());
  services.run.paused = true;
  form->AnimTimerTimer();
  EXPECT_NEAR(form->Preview().Phase(), start + 0.4, 1e-9);
  services.run.paused = false;
  board->anim.defaultEffect = 0;
  form->AnimTimerTimer();
  EXPECT_FALSE(form->Preview().Active());
  EXPECT_EQ(form->Preview().Image().Row(47)[0], 0xFFFF0000u);
}

TEST_F(AnimFormTest, TheWindowLetsGoOfPartsThatLeaveAndOfAnEndedBoard) {
  TObj& child = *TObj::CreateChild(*board, "A", kindPicture, 0);
  TObj& grandchild = *TObj::CreateChild(child, "G", kindPicture, 0);
  Bind(grandchild);
  // Letting go of a part also covers what lies inside it: the bound grandchild goes with its
  // parent. The reverse does not hold, as the second half shows.
  form->ForgetPart(child);
  EXPECT_EQ(form->Part(), nullptr);
  EXPECT_EQ(form->windowTitle().toStdString(), "ｱﾆﾒｰｼｮﾝ設定 -");
  form->SetPart(&child);
  form->ForgetPart(grandchild);
  EXPECT_EQ(form->Part(), &child);
  // The board ends: its document is neither shown nor run, and the next tick reads none of it.
  std::unique_ptr<TObj> next = TObj::CreateRoot("Next", kindPicture);
  shell.root = next.get();
  form->AnimTimerTimer();
  EXPECT_EQ(form->Part(), nullptr);
}

TEST_F(AnimFormTest, AnOpenListHoldsHintsBackAndTheJumpListIsBuiltAsItOpens) {
  TObj& child = *TObj::CreateChild(*board, "A", kindPicture, 0);
  child.anim.mouseJumpPage = 6;
  Bind(child);
  EXPECT_EQ(form->JumpPageCBox->count(), 1);
  shell.log.clear();
  form->JumpPageCBox->showPopup();
  // The stored jump page 6 lies beyond the board's four pages, so the list runs on to it: seven
  // fixed entries and pages 0 to 6. Page 6 is then at index 7 + 6 = 13.
  EXPECT_EQ(form->JumpPageCBox->count(), 7 + 7);
  EXPECT_EQ(form->JumpPageCBox->currentIndex(), 13);
  form->JumpPageCBox->hidePopup();
  EXPECT_EQ(shell.log, (std::vector<std::string>{"hints:off", "hints:on"}));
  // A click on the preview puts the focus on the transition box.
  QTest::mouseClick(form->AnimImage, Qt::LeftButton);
  EXPECT_TRUE(form->AnimEffectCBox->hasFocus());
}

TEST_F(AnimFormTest, HidingUnbindsStopsTheTimerAndReleasesThePause) {
  Bind(*board);
  form->AnimTimer->start();
  // The timer and the pause are both switched on by hand, so that hiding has something to undo.
  form->SetPauseButton(true);
  services.log.Clear();
  form->hide();
  EXPECT_FALSE(form->AnimTimer->isActive());
  EXPECT_FALSE(form->PauseBtn->isChecked());
  EXPECT_EQ(form->Part(), nullptr);
}

}  // namespace
}  // namespace quillory
