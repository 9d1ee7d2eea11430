// The part search window driven as the user drives it: the keyword against every text of a part, the
// history, the ordered columns, the marker, the clicks that step pages, deleted parts and the keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QShowEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Findobjf.h"
#include "dialogs/Formservices.h"
#include "parts/Shapeobj.h"
#include "platform/Keys.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory {
namespace {

// Run services reduced to two plain pointers that own nothing. SetActivePart merely stores the
// part and does not tell the search window, so a test sees exactly what the window itself did.
class FindObjRun final : public NullRunServices {
 public:
  TObj* ActivePart() override { return active; }
  void SetActivePart(TObj* part) override { active = part; }
  TObj* RunningRoot() override { return root; }
  TObj* active = nullptr;
  TObj* root = nullptr;
};

// The board window as the search window's keys reach it: it records them and uses up `eaten`.
class FindObjShell final : public NullShellServices {
 public:
  void ForwardKeyDown(uint16_t& key, ShiftState) override {
    downs.push_back(key);
    // The key comes by reference, and setting it to 0 tells the caller that it is used up. Both
    // handlers share `eaten`, although downs carry key codes and presses carry characters.
    if (key == eaten) key = 0;
  }
  void ForwardKeyPress(uint16_t& key) override {
    presses.push_back(key);
    if (key == eaten) key = 0;
  }
  std::vector<uint16_t> downs;
  std::vector<uint16_t> presses;
  uint16_t eaten = 0;
};

// Fixture with a board of three pages, the fake services and a search window that is not shown
// yet. The window looks at parts by plain pointers, which decides the order in which things are
// made and released.
class FindObjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Install returns the services that were in place; they are kept so that TearDown can put them
    // back for later tests.
    previousRun_ = RunSlot::Install(&run);
    previousShell_ = ShellSlot::Install(&shell);
    ModeFlags().BoardRunning = true;
    RegisterShapeKind();
    // The loop below appends pages until the board has numbers 0 to 2, so tests can place parts on
    // a page other than the current one.
    root = TObj::CreateRoot("Board", kindPicture);
    while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
    run.root = root.get();
    form = std::make_unique<TFindObjF>();
  }
  void TearDown() override {
    // The window goes first because it still points to parts of the tree, and the services go back
    // last, when neither is left to call them.
    form.reset();
    root.reset();
    ModeFlags().BoardRunning = false;
    ShellSlot::Install(previousShell_);
    RunSlot::Install(previousRun_);
  }
  TObj& Child(TObj& parent, const std::string& name, int32_t page = 0) {
    // The part belongs to the tree under its parent. The reference is good until the part, or a
    // part above it, is destroyed.
    return *TObj::CreateChild(parent, name, kindShape, page);
  }
  void Show() {
    form->show();
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void Search(const std::string& keyword) {
    form->KeywordComboBox->setEditText(QString::fromStdString(keyword));
    // The handler is called directly, without a click on the button. It does nothing while the
    // window is hidden or follows no part, so most tests set an active part and call Show first.
    form->FindExecBtnClick();
  }
  std::vector<std::string> ShownNames() const {
    std::vector<std::string> names;
    // A null entry stands for a part deleted after the search; its place in the list is kept.
    for (const TObj* part : form->ShownList()) names.push_back(part != nullptr ? part->name : "(none)");
    return names;
  }
  std::string Cell(int row, int column) const {
    // Rows count from 0 below the header, whereas MarkedRow counts the header as row 0. A cell
    // without an item reads as an empty string.
    const QTableWidgetItem* item = form->ObjStringGrid->item(row, column);
    return item != nullptr ? item->text().toStdString() : std::string();
  }
  std::string Header(int column) const {
    return form->ObjStringGrid->horizontalHeaderItem(column)->text().toStdString();
  }
  std::string KeywordBox() const { return form->KeywordComboBox->currentText().toStdString(); }
  std::vector<std::string> History() const {
    std::vector<std::string> items;
    for (int i = 0; i < form->KeywordComboBox->count(); ++i)
      items.push_back(form->KeywordComboBox->itemText(i).toStdString());
    return items;
  }

  FindObjRun run;
  FindObjShell shell;
  std::unique_ptr<TObj> root;
  std::unique_ptr<TFindObjF> form;

 private:
  RunServices* previousRun_ = nullptr;
  ShellServices* previousShell_ = nullptr;
};

TEST_F(FindObjTest, TheFormHasItsControlsHintsAndColumns) {
  EXPECT_EQ(form->objectName(), "FindObjF");
  EXPECT_EQ(form->KeywordComboBox->objectName(), "KeywordComboBox");
  EXPECT_EQ(form->FindExecBtn->objectName(), "FindExecBtn");
  EXPECT_EQ(form->ObjStringGrid->objectName(), "ObjStringGrid");
  EXPECT_EQ(form->FindExecBtn->text().toStdString(), "検索");
  EXPECT_TRUE(form->KeywordComboBox->isEditable());
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The first seven bytes are the two characters of the caption, three bytes each in UTF-8, and
  // the line break.
  EXPECT_EQ(form->FindExecBtn->toolTip().toStdString().substr(0, 7), "検索\n");
  EXPECT_TRUE(
      form->KeywordComboBox->toolTip().startsWith(QString::fromUtf8("検索ｷｰﾜｰﾄﾞ\n検索ｷｰﾜｰﾄﾞ文字列です。")));
  EXPECT_TRUE(form->ObjStringGrid->toolTip().startsWith(QString::fromUtf8("検索結果\n検索結果の一覧です。")));
  // The loop reads header items by column, so a wrong count has to stop the test first.
  ASSERT_EQ(form->ObjStringGrid->columnCount(), 7);
  const std::vector<std::string> titles{"", "ﾃｷｽﾄ(@T)", "親部品名", "部品名", "種類", "部品ﾒﾓ", "関係式"};
  const std::vector<int> widths{16, 96, 96, 96, 48, 96, 96};
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(Header(c), titles[c]) << c;
    EXPECT_EQ(form->ObjStringGrid->columnWidth(c), widths[c]) << c;
  }
  // The marker column keeps its width, while the text column can be dragged.
  EXPECT_EQ(form->ObjStringGrid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_EQ(form->ObjStringGrid->horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
}

TEST_F(FindObjTest, TheKeywordMeetsEveryTextOfAPartIgnoringCase) {
  TObj& group = Child(*root, "Group");
  TObj& byText = Child(group, "T1");
  byText.text = "Hello World";
  TObj& byName = Child(*root, "CarrotStick");
  TObj& byMemo = Child(*root, "M1");
  byMemo.memo = "note: abc here";
  TObj& byScript = Child(*root, "S1");
  byScript.scriptData.script = "@x = QUUX + 1";
  TObj& parent = Child(*root, "xAbCx");
  Child(parent, "P1");  // found by its parent's name
  TObj& wide = Child(*root, "W1");
  wide.text = "ｆｕｌｌ ｗｉｄｔｈ";
  TObj& longMemo = Child(*root, "L1");
  // The match begins at character 600, far behind the 256 that the cell shows, so it proves that
  // the search reads the stored memo and not the grid.
  longMemo.memo = std::string(600, 'm') + "needle" + std::string(400, 'n');
  TObj& across = Child(*root, "Across");
  across.text = "left";
  // The kind name is asked for rather than written out, and it must not be empty or the last case
  // would prove nothing about it.
  const std::string kind = byName.GetKindName();
  ASSERT_FALSE(kind.empty());
  // Showing the window makes it follow the active part, and a search needs a followed part.
  run.active = &byText;
  Show();

  struct Case {
    std::string keyword;
    std::vector<std::string> found;
  };
  // The texts of a part are joined with blanks and searched as one string, with the text before
  // the name, the kind after it and the parent's name at the end. A keyword can therefore span two
  // fields, but only in that order: "left across" matches, "group t1" does not.
  const std::vector<Case> cases{
      {"world", {"T1"}},
      {"carrot", {"CarrotStick"}},
      {"ABC", {"M1", "xAbCx", "P1"}},  // the memo, the part's own name and the parent's name
      {"quux", {"S1"}},
      {"ＦＵＬＬ Ｗ", {"W1"}},        // full-width letters fold as well
      {"needle", {"L1"}},             // beyond what the cell shows
      {"left across", {"Across"}},    // the blank between text and name
      {"group t1", {}},               // the parent's name comes last, after the script
      {"t1 " + kind + "  ", {"T1"}},  // the name, a blank and the kind name
  };
  for (const Case& c : cases) {
    Search(c.keyword);
    EXPECT_EQ(ShownNames(), c.found) << c.keyword;
    EXPECT_EQ(form->windowTitle().toStdString(), "部品検索 - \"" + c.keyword + "\"") << c.keyword;
  }
  // The last case left another result in the grid, so the long memo is searched for again.
  Search("needle");
  EXPECT_EQ(Cell(0, 5).size(), 256u) << "the long memo shows its first 256 characters";
  EXPECT_EQ(Cell(0, 5), std::string(256, 'm'));
}

TEST_F(FindObjTest, AnEmptyKeywordListsTheDocumentInTreeOrder) {
  // The parts are made out of order on purpose. The list puts a parent before its children and
  // siblings by name, so B, B2, B1, A comes out as A, B, B1, B2.
  TObj& b = Child(*root, "B");
  Child(b, "B2");
  Child(b, "B1");
  Child(*root, "A");
  TObj& text = Child(*root, "C");
  text.text = "  spaced  ";
  text.memo = "memo";
  text.scriptData.script = "@a=1";
  run.active = &b;
  Show();
  Search("");
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Board", "A", "B", "B1", "B2", "C"}));
  // The root has no parent, and a slash fills that column. The row numbers used below follow the
  // expected list: 3 is "B1" and 5 is "C".
  EXPECT_EQ(Cell(0, 2), "/");
  EXPECT_EQ(Cell(0, 3), "Board");
  EXPECT_EQ(Cell(3, 2), "B");
  EXPECT_EQ(Cell(5, 1), "  spaced  ") << "cells show the texts as stored";
  EXPECT_EQ(Cell(5, 4), text.GetKindName());
  EXPECT_EQ(Cell(5, 5), "memo");
  EXPECT_EQ(Cell(5, 6), "@a=1");
  EXPECT_EQ(form->windowTitle().toStdString(), "部品検索 - \"\"");
}

TEST_F(FindObjTest, NothingFoundLeavesOneEmptyRow) {
  run.active = &Child(*root, "A");
  Show();
  Search("zzz");
  EXPECT_TRUE(form->ShownList().empty());
  // The grid keeps a blank row although the list itself is empty, so a row on screen does not
  // imply a found part.
  EXPECT_EQ(form->ObjStringGrid->rowCount(), 1);
  EXPECT_EQ(Cell(0, 3), "");
}

TEST_F(FindObjTest, TheHistoryKeepsEachKeywordOnceNewestFirstAtMostTwentyOne) {
  run.active = &Child(*root, "A");
  Show();
  Search("apple");
  Search("pear");
  // Matches "apple" when case is ignored, so the old entry moves to the front in its new spelling
  // instead of appearing twice.
  Search("APPLE");
  EXPECT_EQ(History(), (std::vector<std::string>{"APPLE", "pear"}));
  // Nineteen more keywords and the two already there fill the list to 21. "pear" is at the end
  // because "APPLE" was searched after it.
  for (int i = 0; i < 19; ++i) Search("k" + std::to_string(i));
  ASSERT_EQ(History().size(), 21u);
  EXPECT_EQ(History().back(), "pear");
  Search("new");
  ASSERT_EQ(History().size(), 21u);
  EXPECT_EQ(History().front(), "new");
  EXPECT_EQ(History().back(), "APPLE") << "the oldest keyword went";
  EXPECT_EQ(KeywordBox(), "new");
}

TEST_F(FindObjTest, AHeaderClickOrdersByItsColumnAndASecondRestoresTheFoundOrder) {
  TObj& c = Child(*root, "c");
  c.memo = "beta";
  TObj& a = Child(*root, "A");
  a.memo = "Alpha";
  TObj& b = Child(*root, "b");
  // A memo of blanks must count as empty when sorting, just like the memo the root does not have.
  b.memo = "  ";
  run.active = &a;
  Show();
  Search("");
  const std::vector<std::string> found{"Board", "A", "b", "c"};
  ASSERT_EQ(ShownNames(), found);
  // Names compare without case, so "b" comes before "Board" and "A" before both.
  form->ObjStringGridHeaderClick(3);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"A", "b", "Board", "c"}));
  EXPECT_EQ(Header(3), "部品名 ▲");
  EXPECT_EQ(Header(5), "部品ﾒﾓ");
  EXPECT_EQ(Cell(2, 3), "Board");
  form->ObjStringGridHeaderClick(3);
  // -1 means that no column orders the list.
  EXPECT_EQ(form->SortColumn(), -1);
  EXPECT_EQ(ShownNames(), found);
  EXPECT_EQ(Header(3), "部品名");
  // Blank keys (trimmed) follow in found order.
  form->ObjStringGridHeaderClick(5);
  // "Alpha" and "beta" come first. Board and "b" have blank keys and keep their found order, 0
  // before 2.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"A", "c", "Board", "b"}));
  EXPECT_EQ(Header(5), "部品ﾒﾓ ▲");
  // A click on the header does not search again: a new part stays out until the next search.
  Child(*root, "Later").memo = "aaa";
  // Clicking another column while one is sorted switches to it at once. The count stays at four,
  // since the list is reordered and not built again.
  form->ObjStringGridHeaderClick(3);
  EXPECT_EQ(ShownNames().size(), 4u);
}

TEST_F(FindObjTest, EqualKeysKeepTheFoundIndexWrittenAsDecimalText) {
  std::vector<TObj*> parts;
  // Eleven parts are needed for the found index to reach two digits. The two equal texts sit on
  // either side of that step, and the other texts all differ.
  for (int i = 0; i < 11; ++i) {
    TObj& part = Child(*root, "p" + std::string(1, static_cast<char>('a' + i)));
    part.text = i == 1 || i == 9 ? "Same" : "x" + std::string(1, static_cast<char>('a' + i));
    parts.push_back(&part);
  }
  run.active = parts[0];
  Show();
  Search("");
  // Found indexes: the root is 0, so "pb" is 2 and "pj" is 10; "same 10" sorts before "same 2".
  form->ObjStringGridHeaderClick(1);
  const std::vector<std::string> names = ShownNames();
  ASSERT_EQ(names.size(), 12u);
  // The index is compared as text and "1" sorts before "2", so the part found later comes first.
  // Comparing numbers would turn this order round.
  EXPECT_EQ(names[0], "pj");
  EXPECT_EQ(names[1], "pb");
  EXPECT_EQ(names.back(), "Board") << "the root has no text";
}

TEST_F(FindObjTest, TheMarkerFollowsThePartAndItsRowIsScrolledIntoTheMiddle) {
  std::vector<TObj*> parts;
  // Four-digit names make name order equal creation order: parts[i] has found index i + 1 and grid
  // row i + 2. With the root there are 201 rows.
  for (int i = 0; i < 200; ++i) parts.push_back(&Child(*root, "n" + std::to_string(1000 + i)));
  run.active = parts[0];
  // A fixed small size keeps most of the rows out of view, so following a part has to scroll.
  form->resize(584, 320);
  Show();
  Search("");
  ASSERT_EQ(form->MarkedRow(), 2);
  EXPECT_EQ(Cell(1, 0), "■");
  QScrollBar& bar = *form->ObjStringGrid->verticalScrollBar();
  EXPECT_EQ(bar.value(), 0);
  const int rowHeight = form->ObjStringGrid->verticalHeader()->defaultSectionSize();
  // Integer division counts the rows that fit completely.
  const int visible = form->ObjStringGrid->viewport()->height() / rowHeight;
  // At least four rows must fit for the numbers below to hold: half of them is then two or more,
  // so parts[1] at index 2 scrolls right back to 0.
  ASSERT_GT(visible, 3);

  form->FollowActivePart(parts[150]);  // row 152 of the grid, found index 151
  EXPECT_EQ(form->MarkedRow(), 152);
  EXPECT_EQ(Cell(1, 0), "") << "the old marker is cleared";
  EXPECT_EQ(Cell(151, 0), "■");
  // The scroll bar counts rows, and its value is the top one. Taking off half of the visible rows
  // puts index 151 in the middle.
  EXPECT_EQ(bar.value(), 151 - visible / 2);
  const int top = bar.value();
  form->FollowActivePart(parts[149]);  // visible already: no scrolling
  EXPECT_EQ(bar.value(), top);
  form->FollowActivePart(parts[199]);  // near the end: the last page of rows
  // Centring index 200 would run past the end, so the bar stops where the last of the 201 rows is
  // at the bottom.
  EXPECT_EQ(bar.value(), 201 - visible);
  form->FollowActivePart(parts[1]);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(Cell(2, 0), "■");
  EXPECT_EQ(Cell(200, 0), "");
}

TEST_F(FindObjTest, FollowingTheActivePartSetsTheKeywordWithoutSearching) {
  TObj& spaced = Child(*root, "Spaced");
  spaced.text = "  Hello  ";
  TObj& blank = Child(*root, "Blank");
  blank.text = " \t ";
  // The window is still hidden here; following a part works without a show.
  form->FollowActivePart(&spaced);
  EXPECT_EQ(form->FollowedPart(), &spaced);
  // The blanks around the text are trimmed for the keyword box. Trimming leaves nothing of the
  // blank part's " \t ", which is why its name is used further down.
  EXPECT_EQ(KeywordBox(), "Hello");
  EXPECT_TRUE(form->ShownList().empty()) << "no search runs";
  form->KeywordComboBox->setEditText("typed");
  form->FollowActivePart(&spaced);
  EXPECT_EQ(KeywordBox(), "typed") << "the same part changes nothing";
  form->FollowActivePart(&blank);
  EXPECT_EQ(KeywordBox(), "Blank") << "a part without text gives its name";
  form->FollowActivePart(nullptr);
  EXPECT_EQ(form->FollowedPart(), root.get()) << "no active part: the running root";
  EXPECT_EQ(KeywordBox(), "Board");
  form->SetKeywordText("BOARD");
  EXPECT_EQ(KeywordBox(), "Board") << "equal ignoring case: the box is not written";
  // Full-width letters differ from the half-width ones in the box, so this is written. Among
  // themselves they fold by case, so the next call changes nothing.
  form->SetKeywordText("Ｂｏａｒｄ");
  EXPECT_EQ(KeywordBox(), "Ｂｏａｒｄ");
  form->SetKeywordText("ｂＯＡＲＤ");
  EXPECT_EQ(KeywordBox(), "Ｂｏａｒｄ");
}

TEST_F(FindObjTest, ShowingFollowsTheActivePartAndCaptionsTheKeyword) {
  TObj& part = Child(*root, "Shown");
  run.active = &part;
  Show();
  EXPECT_EQ(form->FollowedPart(), &part);
  // The caption quotes the keyword of the last search, not the contents of the box; no search has
  // run yet, so the quotes are empty.
  EXPECT_EQ(form->windowTitle().toStdString(), "部品検索 - \"\"");
  EXPECT_EQ(KeywordBox(), "Shown");
}

// A window manager need not give a newly shown window the keyboard; here it stays with the board as the
// window shows. The show must take it into the keyword box all the same, or typing goes to the board.
TEST_F(FindObjTest, ShowingTakesTheKeyboardFromTheBoardIntoTheKeywordBox) {
  Show();
  QWidget board;
  board.show();
  board.activateWindow();
  // The board must really hold the keyboard first, or the check after the show event could pass
  // without the window having done anything.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&board));
  ASSERT_FALSE(form->isActiveWindow());
  // The show as the window system reports it once the window is mapped.
  QShowEvent shown;
  // sendEvent delivers the event at once, so the window's show handling has run by the next line.
  QCoreApplication::sendEvent(form.get(), &shown);
  EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // An editable combo box may pass its focus to a proxy, so the expected widget is the proxy where
  // there is one.
  EXPECT_EQ(QApplication::focusWidget(), form->KeywordComboBox->focusProxy() != nullptr
                                             ? form->KeywordComboBox->focusProxy()
                                             : form->KeywordComboBox);
}

TEST_F(FindObjTest, TheSearchRunsUnderTheHourglassAndGivesTheMouseBack) {
  testing::RecordingUiHost ui;
  run.active = &Child(*root, "A");
  Show();
  // Drops what the show recorded, leaving just the calls of the search.
  ui.calls.clear();
  Search("a");
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"screen-cursor:" + std::to_string(platform::crHourGlass),
                                                "screen-cursor:" + std::to_string(platform::crDefault)}));
  // No window may still hold the mouse once the search is over.
  EXPECT_EQ(ui.capture, 0u);
}

TEST_F(FindObjTest, ASearchNeedsAShownWindowAndAFollowedPart) {
  Child(*root, "A");
  // A part is followed here, so being hidden is the one reason for the search to do nothing. The
  // keyword must not enter the history either.
  form->FollowActivePart(root.get());
  Search("");
  EXPECT_TRUE(form->ShownList().empty()) << "hidden";
  EXPECT_TRUE(History().empty());
  // Without a running root, following null has nothing to fall back on, and the followed part
  // stays null even though the window is shown.
  run.root = nullptr;
  Show();
  form->FollowActivePart(nullptr);
  ASSERT_EQ(form->FollowedPart(), nullptr);
  Search("");
  EXPECT_TRUE(form->ShownList().empty()) << "nothing followed";
}

TEST_F(FindObjTest, ClicksStepTheParentThroughItsPagesAndBringAncestorsToTheirs) {
  TObj& holder = Child(*root, "Holder", 2);
  while (holder.PageCount() < 4) holder.InsertPage(holder.PageCount(), "", -1);
  TObj& part = Child(holder, "Multi", 1);
  part.text = "multi text";
  // Gives the part a second place in the holder, so it stands on pages 1 and 3 of four.
  part.EnsurePlacement(3);
  TObj& other = Child(*root, "Other", 0);
  run.active = &other;
  Show();
  Search("multi");
  ASSERT_EQ(ShownNames(), std::vector<std::string>{"Multi"});
  ASSERT_EQ(root->pageIndex, 0);

  // The window follows "Other" up to now, so the first click goes to the part's first page and
  // does not step on.
  form->ObjStringGridClick(0, 1);
  EXPECT_EQ(holder.pageIndex, 1);
  EXPECT_EQ(root->pageIndex, 2) << "the holder stands on page 2 of the board only";
  EXPECT_EQ(run.active, &part);
  EXPECT_EQ(form->FollowedPart(), &part);
  EXPECT_EQ(form->MarkedRow(), 1);
  EXPECT_EQ(KeywordBox(), "multi text") << "the clicked cell's text";
  // The part is followed now, and each further click moves to its next page, from 3 back round to
  // 1.
  for (const int expected : {3, 1, 3}) {
    form->ObjStringGridClick(0, 3);
    EXPECT_EQ(holder.pageIndex, expected);
  }
  EXPECT_EQ(KeywordBox(), "Multi");

  // A part the window does not follow yet goes to its first page.
  Search("");
  form->FollowActivePart(&other);
  // Page 2 lies between the two places. A step from here would lead to 3, so page 1 shows that a
  // part not yet followed starts over.
  holder.SetPagePos(2);
  // The row is looked up by pointer because the search for everything changed the positions.
  const auto row =
      std::find(form->ShownList().begin(), form->ShownList().end(), &part) - form->ShownList().begin();
  form->ObjStringGridClick(static_cast<int>(row), 3);
  EXPECT_EQ(holder.pageIndex, 1);

  // The root keeps its page and is no active part.
  root->SetPagePos(1);
  form->ObjStringGridClick(0, 3);
  EXPECT_EQ(form->FollowedPart(), root.get());
  EXPECT_EQ(root->pageIndex, 1);
  // Clicking the root clears the active part rather than making the root active, while the window
  // itself does follow it.
  EXPECT_EQ(run.active, nullptr);
}

TEST_F(FindObjTest, WithoutARunAClickOnlyFollowsThePart) {
  TObj& holder = Child(*root, "Holder", 2);
  TObj& part = Child(holder, "Inner", 0);
  run.active = &holder;
  Show();
  Search("inner");
  // The run ends after the search, so the list is filled but the click may touch neither the pages
  // nor the active part. The holder's page is 2, yet the board stays on 0.
  ModeFlags().BoardRunning = false;
  form->ObjStringGridClick(0, 3);
  EXPECT_EQ(form->FollowedPart(), &part);
  EXPECT_EQ(root->pageIndex, 0);
  EXPECT_EQ(run.active, &holder);
}

TEST_F(FindObjTest, SelectPartTakesThePageAtOrAfterTheCurrentOneAndLeavesTheWindowAlone) {
  TObj& holder = Child(*root, "Holder", 1);
  while (holder.PageCount() < 5) holder.InsertPage(holder.PageCount(), "", -1);
  TObj& part = Child(holder, "Multi", 1);
  part.EnsurePlacement(3);
  form->FollowActivePart(&holder);
  form->KeywordComboBox->setEditText("kept");
  struct Case {
    int32_t current;
    int32_t expected;
  };
  // The part stands on pages 1 and 3. From 2 the next one is 3, from 1 or 3 the page stays, and
  // from 4 nothing follows, so it wraps to 1.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 3}, Case{3, 3}, Case{4, 1}}) {
    holder.SetPagePos(c.current);
    // Put back each time, so that page 1 of the board, where the holder stands, shows this call's
    // work and not an earlier one's.
    root->SetPagePos(0);
    form->SelectPart(part);
    EXPECT_EQ(holder.pageIndex, c.expected) << c.current;
    EXPECT_EQ(root->pageIndex, 1) << c.current;
    EXPECT_EQ(run.active, &part);
  }
  // Unlike a click in the grid, SelectPart leaves the followed part and the keyword as they were.
  EXPECT_EQ(form->FollowedPart(), &holder);
  EXPECT_EQ(KeywordBox(), "kept");
}

// Deleting a part, the board window tells the window first; the window may be shown or hidden.
TEST_F(FindObjTest, ADeletedPartEmptiesItsRowsAndIsFollowedNoMore) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    // A new window for each pass, so no list, marker or history carries over from the first.
    form = std::make_unique<TFindObjF>();
    TObj& group = Child(*root, "Group");
    TObj& inner = Child(group, "Inner");
    TObj& keep = Child(*root, "Keep");
    run.active = &inner;
    Show();
    Search("");
    ASSERT_EQ(ShownNames(), (std::vector<std::string>{"Board", "Group", "Inner", "Keep"}));
    ASSERT_EQ(form->FollowedPart(), &inner);
    if (!shown) form->hide();
    // This has to come before Destroy, while the part and its children can still be compared with
    // the list. Forgetting the group must cover "Inner" below it, which is also the followed part.
    form->ForgetPart(group);
    TObj::Destroy(&group);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Board", "(none)", "(none)", "Keep"}));
    EXPECT_EQ(form->FollowedPart(), nullptr);
    // Row 0 is the header, so 0 means that no part is marked.
    EXPECT_EQ(form->MarkedRow(), 0);
    EXPECT_EQ(Cell(2, 0), "");
    EXPECT_EQ(Cell(2, 3), "Inner") << "the row keeps its texts";
    run.active = &keep;
    if (!shown) Show();
    // The value differs between the passes: null when the window stayed open, "Keep" when it was
    // shown again. The click must leave either one alone.
    TObj* const followed = form->FollowedPart();
    form->KeywordComboBox->setEditText("something");
    form->ObjStringGridClick(2, 3);
    EXPECT_EQ(KeywordBox(), "") << "an emptied row only empties the keyword box";
    EXPECT_EQ(run.active, &keep);
    EXPECT_EQ(form->FollowedPart(), followed);
    form->ObjStringGridHeaderClick(3);  // refilling skips the emptied entries
    // Emptied entries go behind the parts that are left when a column is sorted.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Board", "Keep", "(none)", "(none)"}));
    form->ObjStringGridHeaderClick(3);
    // Clears the board, so that the second pass finds the same four names.
    TObj::Destroy(&keep);
  }
}

TEST_F(FindObjTest, KeysGoToTheBoardWindowFirst) {
  TObj& a = Child(*root, "Alpha");
  run.active = &a;
  Show();
  QComboBox& box = *form->KeywordComboBox;
  box.setEditText("");
  QTest::keyClicks(&box, "alph");
  EXPECT_EQ(KeywordBox(), "alph");
  // Downs carry the key code, which is the capital letter, while presses carry the character
  // typed.
  EXPECT_EQ(shell.downs, (std::vector<uint16_t>{'A', 'L', 'P', 'H'}));
  EXPECT_EQ(shell.presses, (std::vector<uint16_t>{'a', 'l', 'p', 'h'}));
  // Matches the typed character and not the down code 'Z', so the key passes the first handler and
  // is stopped at the second.
  shell.eaten = 'z';
  QTest::keyClicks(&box, "z");
  EXPECT_EQ(KeywordBox(), "alph") << "a key the board window used up";
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(ShownNames(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(shell.downs.back(), vkReturn);
  EXPECT_EQ(shell.presses.back(), 'z') << "Enter searches instead of going on";

  // Space in the grid clicks the current row; Enter searches again; Ctrl+F closes.
  form->ObjStringGrid->setCurrentCell(0, 3);
  form->ObjStringGrid->setFocus();
  // Moves the window off "Alpha", so that the key press below has a visible effect.
  form->FollowActivePart(root.get());
  QTest::keyClick(form->ObjStringGrid, Qt::Key_Space);
  EXPECT_EQ(form->FollowedPart(), &a);
  EXPECT_EQ(run.active, &a);
  // The grid holds copies of the names. It shows the new one only because Return searches again,
  // with the keyword "Alpha" that the click left in the box.
  a.name = "Alphabet";
  QTest::keyClick(form->ObjStringGrid, Qt::Key_Return);
  EXPECT_EQ(Cell(0, 3), "Alphabet");
  QTest::keyClick(form->ObjStringGrid, Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(form->isVisible());
  Show();
  QTest::keyClick(&box, Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(form->isVisible());
  // Now a down code is used up, unlike the character before.
  shell.eaten = vkF(11);
  Show();
  QTest::keyClick(&box, Qt::Key_F11);
  EXPECT_EQ(shell.downs.back(), vkF(11));
}

TEST_F(FindObjTest, NoHintShowsWhileTheHistoryListIsOpen) {
  run.active = &Child(*root, "A");
  Show();
  // Puts a keyword into the history, since a combo box without entries opens no list.
  Search("one");
  auto hintOverButton = [this] {
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), form->FindExecBtn->mapToGlobal(QPoint(2, 2)));
    // The help event is sent straight to the button, so no waiting for the hover delay is needed.
    QApplication::sendEvent(form->FindExecBtn, &help);
    const bool shown = QToolTip::isVisible();
    // Hidden again so that one answer cannot leak into the next.
    QToolTip::hideText();
    return shown;
  };
  form->KeywordComboBox->showPopup();
  EXPECT_FALSE(hintOverButton());
  form->KeywordComboBox->hidePopup();
  EXPECT_TRUE(hintOverButton());
}

TEST_F(FindObjTest, TheServicesMakeTheWindowOnFirstUse) {
  FormDialogsServices dialogs;
  TObj& part = Child(*root, "Part");
  // Both calls come before anything has been shown and must be harmless, leaving no window
  // visible.
  dialogs.FindFollowActivePart(&part);
  dialogs.FindForgetPart(part);
  EXPECT_FALSE(dialogs.FindObjVisible());
  run.active = &part;
  // Showing follows the active part of the run, which is why it is set just before.
  dialogs.ShowFindObj(true);
  EXPECT_TRUE(dialogs.FindObjVisible());
  EXPECT_EQ(dialogs.FindObjForm().FollowedPart(), &part);
  dialogs.ShowFindObj(false);
  EXPECT_FALSE(dialogs.FindObjVisible());
  dialogs.FindForgetPart(part);
  EXPECT_EQ(dialogs.FindObjForm().FollowedPart(), nullptr)
      << "hidden, the window forgets the part all the same";
  // Following works on the hidden window too, so it is up to date when it is shown again.
  dialogs.FindFollowActivePart(root.get());
  EXPECT_EQ(dialogs.FindObjForm().FollowedPart(), root.get());
}

}  // namespace
}  // namespace quillory
