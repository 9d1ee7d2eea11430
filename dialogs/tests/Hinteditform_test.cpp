// The part-information window driven as the user drives it: binding, the name and page boxes, the memo,
// the fields, the expression editor and the message list, through the dialogs' services.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "dialogs/Formservices.h"
#include "dialogs/Hinteditform.h"
#include "dialogs/tests/Hinteditboard.h"
#include "parts/Soundobj.h"
#include "platform/Keys.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "tables/Tableobj.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Drives the real window over the small running board. The members depend on their order: the
// board comes first so that it outlives the window, whose form refers to its parts, and the slot
// comes last because it holds a plain pointer to the dialogs. Most tests bind a part with ShowOn,
// act on the controls as a user would, and then compare the part, the shell's recorded posts and
// the journal.
class HintEditFormTest : public ::testing::Test {
 protected:
  HintEditFormTest() { TheCompileState() = CompileState(); }
  // The service is taken out of its slot before the object behind it is destroyed, and the form
  // goes while the board is still alive. The compile state is reset last, when no window is left
  // to read it.
  ~HintEditFormTest() override {
    dialogsSlot_.reset();
    dialogs.reset();
    TheCompileState() = CompileState();
  }
  THintEditF& Form() { return dialogs->HintEditForm(); }
  // A failed assertion leaves this helper and not the test that called it, so the test goes on
  // even when the window was not exposed.
  void ShowOn(TObj* part) {
    dialogs->ShowHintEdit(part);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form()));
  }
  std::string Text(QComboBox* box) const { return box->currentText().toStdString(); }
  // The edits are stored in the order of the HintField enumerators, so the field serves as the
  // index.
  std::string Edit(HintField field) { return Form().Edits[static_cast<size_t>(field)]->text().toStdString(); }
  // Reads the texts of the list widget itself, while Messages gives the window's own records with
  // their object numbers.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < Form().MsgListBox->count(); ++i)
      lines.push_back(Form().MsgListBox->item(i)->text().toStdString());
    return lines;
  }

  // Must stay the first member: members are built in this order and destroyed in reverse.
  testing::HintEditBoard board;
  std::unique_ptr<FormDialogsServices> dialogs = std::make_unique<FormDialogsServices>();

 private:
  std::unique_ptr<platform::ScopedService<DialogsSlot, DialogsServices>> dialogsSlot_ =
      std::make_unique<platform::ScopedService<DialogsSlot, DialogsServices>>(dialogs.get());
};

// The name box has its completer removed, so typed text stays as entered and is not filled up to
// an existing name. Hints are compared by their first line alone. The minimum of 420 by 240 is the
// one that the stored size is held to further down.
TEST_F(HintEditFormTest, TheWindowHasItsControlsAndHints) {
  THintEditF& form = Form();
  EXPECT_EQ(form.windowTitle().toStdString(), "部品情報");
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(form.ObjNameCBox->isEditable());
  EXPECT_EQ(form.ObjNameCBox->completer(), nullptr);
  EXPECT_EQ(form.ObjNameCBox->maxVisibleItems(), 24);
  EXPECT_EQ(form.PageCBox->maxVisibleItems(), 24);
  EXPECT_TRUE(form.toolTip().startsWith(QString::fromUtf8("部品情報ｳｨﾝﾄﾞｳ\n")));
  EXPECT_TRUE(form.ObjNameCBox->toolTip().startsWith(QString::fromUtf8("部品名\n")));
  EXPECT_TRUE(form.EquMemo->toolTip().startsWith(QString::fromUtf8("関係式の編集\n")));
  EXPECT_EQ(form.LockChkBox->text(), "Lock");
  EXPECT_TRUE(form.LockChkBox->toolTip().startsWith(QString::fromUtf8("Lock(ﾛｯｸ)設定\n")));
  EXPECT_TRUE(
      form.findChild<QToolButton*>("XYBtn")->toolTip().startsWith(QString::fromUtf8("位置(@X , @Y)\n")));
  EXPECT_TRUE(form.IconImgPaintBox->toolTip().startsWith(QString::fromUtf8("部品画像\n")));
  EXPECT_EQ(form.Edits[static_cast<size_t>(HintField::X)]->objectName(), "PosXEdit");
  EXPECT_GE(form.minimumWidth(), 420);
  EXPECT_GE(form.minimumHeight(), 240);
}

// Every caption of the window can be read whole, for the board and for parts of the kinds with the
// longest names, at the size it opens at and at the smallest the user can make it.
TEST_F(HintEditFormTest, ItsControlsCanBeRead) {
  // Both kinds are registered before parts of them are created, as the board itself does for the
  // shape kind.
  RegisterTableKind();
  RegisterSoundKind();
  TObj* table = TObj::CreateChild(*board.root, "Tbl", kindTable, 0);
  TObj* sound = TObj::CreateChild(*board.root, "Snd", kindSound, 0);
  for (TObj* part : {board.root.get(), board.a, table, sound}) {
    ShowOn(part);
    for (const bool smallest : {false, true}) {
      SCOPED_TRACE(part->name + (smallest ? " smallest" : " opened"));
      if (smallest) Form().resize(Form().minimumSize());
      // Qt postpones layout work to posted events. Without delivering them here, the check could
      // measure the geometry from before the resize or the new captions.
      QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      // Comparing with an empty list makes a failure print the faults that were found.
      EXPECT_EQ(testing::LayoutFaults(Form()), std::vector<std::string>{});
    }
  }
}

// Hovering an item of a field's menu shows its hint: its own text, or its caption again.
TEST_F(HintEditFormTest, TheFieldMenusShowTheirItemHints) {
  THintEditF& form = Form();
  const struct {
    const char* menu;
    const char* item;
    const char* hint;
  } cases[] = {
      {"SizeMenu", "ApplyMagMItem", "拡大率を内部ｻｲｽに適用します。拡大率は１になります。"},
      {"SizeMenu", "ResizeMItem",
       "部品サイズの調整を行います。ﾀﾞｲｱﾛｸﾞには、部品の透明部分を削除したサイズが表示されます。新しいｻｲｽﾞ"
       "を入力してｻｲｽﾞの変更を行います。"},
      {"PosZMenu", "ZMFAllMItem", "全ﾍﾟｰｼﾞに対して一番手前のﾚｲﾔへ"},
      {"PosZMenu", "ZMBAllMItem", "全ﾍﾟｰｼﾞに対して一番後ろのﾚｲﾔへ"},
      {"PosZMenu", "ZFMItem", "１つ手前のﾚｲﾔへ"},
      {"AngleMenu", "AngleScaleDMItem", "角度の表示単位を度にします。"},
      {"AngleMenu", "AngleScaleRMItem", "角度の表示単位をﾗｼﾞｱﾝにします。"},
      {"AngleMenu", "Angle0MItem", "０度に戻す"},
      {"DrawRateMenu", "Tr50MItem", "50% 不透明 (128) に設定"},
  };
  for (const auto& c : cases) {
    auto* menu = form.findChild<QMenu*>(c.menu);
    ASSERT_NE(menu, nullptr) << c.menu;
    // A QMenu does not show the hints of its items unless this property is set, so a correct text
    // alone would not be enough.
    EXPECT_TRUE(menu->toolTipsVisible()) << c.menu;
    auto* item = menu->findChild<QAction*>(c.item);
    ASSERT_NE(item, nullptr) << c.item;
    EXPECT_EQ(item->toolTip().toStdString(), c.hint) << c.item;
  }
  std::vector<std::string> submenus;
  // An action that opens a submenu has no hint set for it, and Qt then gives its caption as the
  // hint. These two captions name the turn to the left and to the right.
  for (QAction* a : form.findChild<QMenu*>("AngleMenu")->actions())
    if (a->menu() != nullptr) submenus.push_back(a->toolTip().toStdString());
  EXPECT_EQ(submenus, (std::vector<std::string>{"左回転 （反時計回り）", "右回転 （時計回り）"}));
}

// Without a part the window binds the root, which has no layer, so that field is disabled until a
// child is bound. The name box shows the child with one leading space for its level.
TEST_F(HintEditFormTest, BindingFallsBackToTheRootAndFollowsTheActivePart) {
  ShowOn(nullptr);
  THintEditF& form = Form();
  EXPECT_EQ(form.GetPart(), board.root.get());
  EXPECT_EQ(form.IconName->text().toStdString(), "ﾎﾞｰﾄﾞ");
  EXPECT_FALSE(form.Edits[static_cast<size_t>(HintField::Layer)]->isEnabled());
  EXPECT_EQ(Text(form.ObjNameCBox), "Board");
  dialogs->BindPartWindows(*board.a);
  EXPECT_EQ(form.GetPart(), board.a);
  EXPECT_TRUE(dialogs->HintEditShowsPart(*board.a));
  EXPECT_TRUE(form.Edits[static_cast<size_t>(HintField::Layer)]->isEnabled());
  EXPECT_EQ(Text(form.ObjNameCBox), " A");
  EXPECT_EQ(form.windowTitle().toStdString(), "部品情報 - A");
  // The shown part goes: the next refresh shows the root.
  TObj::Destroy(board.a);
  // The destroyed part must not be reached through the fixture any more.
  board.a = nullptr;
  form.UpdateDisplay();
  EXPECT_EQ(form.GetPart(), board.root.get());
  EXPECT_EQ(form.IconName->text().toStdString(), "ﾎﾞｰﾄﾞ");
}

// The stale mark is set first so that drawing has something to clear. A click on the picture makes
// the part active and posts command 1 with the parameter 4.
TEST_F(HintEditFormTest, ThePictureShowsThePartAndItsClickAsksForTheEditPanel) {
  board.a->SetChangeFlags(board.a->changeFlags | cfIconStale);
  ShowOn(board.a);
  THintEditF& form = Form();
  EXPECT_EQ(board.a->changeFlags & cfIconStale, 0) << "drawing the picture clears its change mark";
  EXPECT_EQ(form.IconImgPaintBox->pixmap().size(), QSize(38, 38));
  QTest::mouseClick(form.IconImgPaintBox, Qt::LeftButton);
  EXPECT_EQ(board.services.run.ActivePart(), board.a);
  EXPECT_EQ(board.shell.posts, (std::vector<std::string>{"post:1:A:4"}));
}

// The stored size packs the width above the low 16 bits and the height into them. A stored 0 opens
// at the minimum, 5000 by 5000 is cut to the free screen area, and 600 by 400 is kept. A panel
// height of 0 or 5 becomes 110, while 150 stays.
TEST_F(HintEditFormTest, TheStoredSizeAndPanelHeightStayWithinTheScreenAndTheMinimum) {
  TKRExeDM engine;
  TKRExeDM* previousEngine = ExeDM();
  // The engine is a local object, so the previous one has to be put back before this test ends.
  InstallExeDM(&engine);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    int32_t size, panel;
    int width, height, shownPanel;
  };
  const Case cases[] = {
      {0, 0, 420, 240, 110},
      {5000 * 65536 + 5000, 5, work.width(), work.height(), 110},
      {600 * 65536 + 400, 150, 600, 400, 150},
  };
  ShowOn(nullptr);
  THintEditF& form = Form();
  for (const Case& c : cases) {
    engine.Settings.PartInfoSize = c.size;
    engine.Settings.MessagePanelHeight = c.panel;
    // Called directly so that the changed settings are read again without hiding the window.
    form.FormShow(false);
    EXPECT_EQ(form.width(), std::max(c.width, form.minimumWidth())) << c.size;
    // On a screen smaller than the minimum, the minimum wins; the checks therefore take the larger
    // of the two.
    EXPECT_LE(form.width(), std::max(work.width(), 420)) << c.size;
    EXPECT_LE(form.height(), std::max(work.height(), 240)) << c.size;
    EXPECT_GE(form.height(), 240) << c.size;
    EXPECT_EQ(form.Splitter1->sizes().at(1), c.shownPanel) << c.size;
  }
  InstallExeDM(previousEngine);
}

// The size the user leaves the window at is the size it opens at again, however often it is shown: the
// window manager's frame goes into neither.
TEST_F(HintEditFormTest, TheWindowOpensAgainAtTheSizeItWasLeftAt) {
  TKRExeDM engine;
  TKRExeDM* previousEngine = ExeDM();
  InstallExeDM(&engine);
  ShowOn(nullptr);
  THintEditF& form = Form();
  // On a platform without window frames the two sizes would be equal and the rounds below would
  // prove nothing.
  ASSERT_NE(form.frameGeometry().size(), form.size()) << "the window has a frame";
  form.resize(640, 420);
  const int32_t stored = engine.Settings.PartInfoSize;
  // The resize stores its size at once, as 640 times 65536 plus 420, without waiting for the
  // window to close.
  EXPECT_EQ(stored, 640 * 65536 + 420);
  // Several rounds are needed to see a drift: if the frame were counted when storing or when
  // opening, the size would change a little each time.
  for (int round = 0; round < 3; ++round) {
    form.hide();
    ShowOn(nullptr);
    EXPECT_EQ(form.size(), QSize(640, 420)) << round;
    EXPECT_EQ(engine.Settings.PartInfoSize, stored) << round;
  }
  InstallExeDM(previousEngine);
}

// The first call shows the window and binds the given part; the second hides it again.
TEST_F(HintEditFormTest, TheMenuItemTogglesTheWindow) {
  EXPECT_FALSE(dialogs->HintEditVisible());
  dialogs->ToggleHintEdit(board.b);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form()));
  EXPECT_TRUE(dialogs->HintEditVisible());
  EXPECT_EQ(Form().GetPart(), board.b);
  dialogs->ToggleHintEdit(board.b);
  EXPECT_FALSE(dialogs->HintEditVisible());
}

// Return posts the cleaned name and shows it in the box at once. The recording shell does not
// carry the rename out, so the part is still A, and Escape therefore brings back A and not B1. It
// posts nothing, which leaves the count at one.
TEST_F(HintEditFormTest, TheNameBoxRenamesWithACleanUniqueName) {
  ShowOn(board.a);
  THintEditF& form = Form();
  form.ObjNameCBox->setEditText("B");
  QTest::keyClick(form.ObjNameCBox, Qt::Key_Return);
  EXPECT_EQ(board.shell.posts.back(), "post-text:17:A:B1");
  EXPECT_EQ(Text(form.ObjNameCBox), " B1");
  form.ObjNameCBox->setEditText("Other");
  QTest::keyClick(form.ObjNameCBox, Qt::Key_Escape);
  EXPECT_EQ(Text(form.ObjNameCBox), " A");
  EXPECT_EQ(board.shell.posts.size(), 1u);
  // Every key went to the board window first.
  EXPECT_EQ(board.shell.downs.size(), 2u);
}

// The periodic refresh leaves the name box alone while it has the focus, so the user is not
// interrupted. A full UpdateDisplay replaces the text whether or not it was being edited.
TEST_F(HintEditFormTest, TypingInTheNameBoxSurvivesTheRefresh) {
  ShowOn(board.a);
  THintEditF& form = Form();
  form.activateWindow();
  form.ObjNameCBox->setFocus();
  // The rule depends on the focus, and some platforms used for tests do not grant it.
  if (!form.ObjNameCBox->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
  form.ObjNameCBox->setEditText("Typing");
  form.UpdateDispTimerTimer();
  EXPECT_EQ(Text(form.ObjNameCBox), "Typing");
  form.UpdateDisplay();
  EXPECT_EQ(Text(form.ObjNameCBox), " A");
}

// Return commits the typed entry and the box then shows the full line of the page. The three
// notices are the move to page 2, its rename and the move to page 1 by choosing it from the list.
TEST_F(HintEditFormTest, ThePageBoxMovesAndRenamesPages) {
  ShowOn(nullptr);
  THintEditF& form = Form();
  ASSERT_EQ(form.PageCBox->count(), 3);
  form.PageCBox->setEditText("2:Intro");
  QTest::keyClick(form.PageCBox, Qt::Key_Return);
  EXPECT_EQ(board.root->pagePos, 2);
  EXPECT_EQ(board.root->GetPageName(2), "Intro");
  EXPECT_EQ(Text(form.PageCBox), "2(" + std::to_string(board.root->GetPageId(2)) + ")/3:Intro");
  form.PageCBoxSelect(1);
  EXPECT_EQ(board.root->pagePos, 1);
  EXPECT_EQ(board.Journal({"notice:Board:1:", "notice:Board:102:"}).size(), 3u);
}

// Opening the list marks the page typed in the box, so 9 on a board of three pages marks index 2.
// Neither typing nor opening moves the board.
TEST_F(HintEditFormTest, ThePageListOpensOnTheTypedPageAndEndChoosesTheLast) {
  ShowOn(nullptr);
  THintEditF& form = Form();
  form.PageCBox->setEditText("9");
  form.PageCBox->showPopup();
  EXPECT_EQ(form.PageCBox->currentIndex(), 2) << "the typed page, clamped to the last";
  form.PageCBox->hidePopup();
  form.PageCBox->setEditText("1");
  form.PageCBox->showPopup();
  ASSERT_TRUE(form.PageCBox->view()->isVisible());
  EXPECT_EQ(form.PageCBox->currentIndex(), 1);
  // End chooses the last page and closes the list in one go. The one position notice checked below
  // shows that this was the single move.
  QTest::keyClick(form.PageCBox->view(), Qt::Key_End);
  EXPECT_FALSE(form.PageCBox->view()->isVisible());
  EXPECT_EQ(board.root->pagePos, 2);
  EXPECT_EQ(board.Journal({"notice:Board:1:"}).size(), 1u);
}

// Changing the text is enough to commit it, without leaving the memo. The trailing line ends are
// cut from what is stored.
TEST_F(HintEditFormTest, TheMemoCommitsWithUndoAndSend) {
  ShowOn(board.a);
  board.services.log.Clear();
  Form().ObjMemo->setPlainText("a note\n\n");
  EXPECT_EQ(board.a->memo, "a note");
  EXPECT_EQ(board.Journal({"undo-info:", "net-info:"}),
            (std::vector<std::string>{"undo-info:A:none", "net-info:A:none"}));
  // Binding another part shows its memo without storing anything.
  board.services.log.Clear();
  // Binding replaces the memo's text from code. If the window took that for typing, it would
  // record an undo step for a part that nobody edited.
  dialogs->BindPartWindows(*board.b);
  EXPECT_TRUE(Form().ObjMemo->toPlainText().isEmpty());
  EXPECT_TRUE(board.Journal({"undo-info:"}).empty());
}

// The arrow keys step the text and commit it. With Ctrl, 12.3 goes to 12.4; with Shift, 12.4 is
// first rounded to 10 and then lowered by 10 to 0. The menu command then switches the window to
// radians, so a quarter turn shows as 1.571.
TEST_F(HintEditFormTest, FieldsCommitStepAndKeepTheShownSizeUnderLock) {
  ShowOn(board.a);
  THintEditF& form = Form();
  QLineEdit& x = *form.Edits[static_cast<size_t>(HintField::X)];
  x.setText("12.3");
  QTest::keyClick(&x, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(board.a->x, 12.4);
  EXPECT_EQ(Edit(HintField::X), "   12.4");
  QTest::keyClick(&x, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(board.a->x, 0);
  form.Edits[static_cast<size_t>(HintField::Alpha)]->setText("300");
  QTest::keyClick(form.Edits[static_cast<size_t>(HintField::Alpha)], Qt::Key_Return);
  EXPECT_EQ(board.a->alpha, 255);
  form.StepField(HintField::MagX, true, false, false);
  EXPECT_DOUBLE_EQ(board.a->scaleX, 1.1);
  form.MenuItemClick("AngleScaleRMItem");
  EXPECT_TRUE(form.RadiansDisplay());
  form.MenuItemClick("Left90MItem");
  EXPECT_EQ(Edit(HintField::Angle), " 1.571");

  // A child of a scaled parent keeps its shown size when it is locked.
  TObj& c = *TObj::CreateChild(*board.a, "C", kindShape, 0);
  board.a->scaleX = 2;
  dialogs->BindPartWindows(c);
  // The shown scale is taken before the click and with the parent at 2, so that a lock which
  // changed the size would be noticed.
  const double shown = c.EffectiveScaleX();
  form.LockChkBox->click();
  EXPECT_TRUE(c.relativeScale);
  EXPECT_DOUBLE_EQ(c.EffectiveScaleX(), shown);
}

// Leaving the editor trims the text and builds only after a real change, so nothing is posted
// here. Ctrl+Enter builds even when the text is the same, and it must not add a line break to the
// text.
TEST_F(HintEditFormTest, TheEditorCommitsTrimmedAndBuildsOnCtrlEnter) {
  board.a->scriptData.script = "x = 1";
  ShowOn(board.a);
  THintEditF& form = Form();
  form.EquMemo->setPlainText("x = 1\n\n  ");
  form.EquMemoExit();
  EXPECT_EQ(form.EquMemo->toPlainText().toStdString(), "x = 1");
  EXPECT_TRUE(board.shell.posts.empty());
  QTest::keyClick(form.EquMemo, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(board.shell.posts, (std::vector<std::string>{"post-part:58:-:0:A"}));
  EXPECT_EQ(form.EquMemo->toPlainText().toStdString(), "x = 1");
  form.EquMemo->setPlainText("x = 2");
  QTest::keyClick(form.EquMemo, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(board.a->scriptData.script, "x = 2");
  EXPECT_EQ(board.shell.posts.size(), 2u);
  // Ctrl+W and Ctrl+R post the commands 28 and 29, the same two as the save and load items of the
  // editor's menu.
  QTest::keyClick(form.EquMemo, Qt::Key_W, Qt::ControlModifier);
  QTest::keyClick(form.EquMemo, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(board.shell.posts[2], "post:28:-:0");
  EXPECT_EQ(board.shell.posts[3], "post:29:-:0");
  // Keys the editor does not use reach the board window.
  const size_t downs = board.shell.downs.size();
  QTest::keyClick(form.EquMemo, Qt::Key_F5);
  EXPECT_GT(board.shell.downs.size(), downs);
}

// The script holds two characters for each line end but the editor counts one, and the kana take
// three bytes each, so neither character counts nor byte counts can be used directly. The call
// also binds the part that the place belongs to.
TEST_F(HintEditFormTest, ASourcePlaceSelectsToTheLineEndInJapaneseCrLfText) {
  board.b->scriptData.script = "a=1\r\nい=2\r\nろは=3";
  ShowOn(board.a);
  // Line 3 byte column 4 is the second character "は".
  dialogs->HintEditShowSourcePos(*board.b, 3, 4);
  THintEditF& form = Form();
  EXPECT_EQ(form.GetPart(), board.b);
  const QTextCursor cursor = form.EquMemo->textCursor();
  EXPECT_EQ(cursor.selectedText().toStdString(), "は=3");
  // Byte column 0 selects the line from its start to its end, without the line break.
  dialogs->HintEditShowSourcePos(*board.b, 2, 0);
  EXPECT_EQ(form.EquMemo->textCursor().selectedText().toStdString(), "い=2");
}

// The script has to be compiled before the window is shown for the list to have variables. They
// are sorted by name, so alpha comes before zeta, which is assigned first. The first two
// characters of a line are marks: the place of the watch mark and the sign for an assigned
// variable.
TEST_F(HintEditFormTest, TheMessageListShowsTheNoErrorLineAndTheVariables) {
  board.a->scriptData.script = "zeta = 2;\nalpha = 1;\n";
  CompilePart(*board.a, false);
  ShowOn(board.a);
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "--文法エラーはありません -- (Ctrl+Enterで構築と実行)");
  // The compiler marks the assigned variables.
  EXPECT_EQ(lines[1].substr(0, 7), " =alpha");
  EXPECT_EQ(lines[2].substr(0, 6), " =zeta");
}

// The list shows the errors of B while A is bound. Going to the error binds B and then selects in
// its script, so the part has to change before the place is looked up. The error stands in the
// second line, block 1, and the selection begins at the semicolon where the expression breaks off.
TEST_F(HintEditFormTest, AnErrorOfAnotherPartBindsThatPartAndSelectsTheLine) {
  board.b->scriptData.script = "x = 1;\ny = (;\n";
  CompilePart(*board.b, false);
  ShowOn(board.a);
  THintEditF& form = Form();
  ASSERT_GE(form.ErrorCount(), 1);
  // Eleven bytes are the two dashes and three katakana of three bytes each.
  EXPECT_EQ(Lines()[0].substr(0, 11), "--エラー");
  // The hook stands in for the board window, which would otherwise be the one to select the part.
  form.SelectPartHook = [this](TObj& part) { dialogs->BindPartWindows(part); };
  form.GoToMessage(1);
  EXPECT_EQ(form.GetPart(), board.b);
  EXPECT_EQ(form.MsgListBox->currentRow(), 1);
  const QTextCursor cursor = form.EquMemo->textCursor();
  EXPECT_EQ(form.EquMemo->document()->findBlock(cursor.selectionStart()).blockNumber(), 1) << Lines()[1];
  EXPECT_TRUE(cursor.selectedText().startsWith(';')) << cursor.selectedText().toStdString();
}

// Row 0 is the header, the errors follow, and the first variable comes after them. The watch mark
// has to survive a rebuild of the list, since the lines are made anew from the variables and the
// watch list.
TEST_F(HintEditFormTest, AWatchMarksItsLineBoldAndTheListColoursByKind) {
  board.b->scriptData.script = "y = (;\n";
  CompilePart(*board.b, false);
  board.a->scriptData.script = "v = 1;\n";
  CompilePart(*board.a, false);
  ShowOn(board.a);
  THintEditF& form = Form();
  const int row = form.ErrorCount() + 1;
  ASSERT_LT(row, form.MsgListBox->count());
  form.ToggleWatch(row);
  EXPECT_TRUE(form.HasWatchList());
  EXPECT_EQ(Lines()[static_cast<size_t>(row)][0], '?');
  form.UpdateMessageList();
  EXPECT_EQ(Lines()[static_cast<size_t>(row)][0], '?');
  // The colours are checked on the drawn picture. One pixel of the exact colour in the row is
  // enough, because smoothed edges of the letters are blended with the background.
  const QImage grab = form.MsgListBox->viewport()->grab().toImage();
  auto rowHas = [&](int r, QRgb colour) {
    const QRect rect = form.MsgListBox->visualItemRect(form.MsgListBox->item(r));
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right() && x < grab.width(); ++x)
        if ((grab.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
  };
  EXPECT_TRUE(rowHas(1, qRgb(255, 0, 0)));  // the error in red
  EXPECT_TRUE(rowHas(0, qRgb(0, 128, 0)));  // the header in green
  form.ToggleWatch(row);
  EXPECT_FALSE(form.HasWatchList());
  EXPECT_EQ(Lines()[static_cast<size_t>(row)][0], ' ');
}

// Values are changed behind the window's back, and the timer's refresh has to notice them without
// a new binding.
TEST_F(HintEditFormTest, ThePeriodicRefreshShowsChangedValuesAndNewReferrers) {
  board.a->scriptData.script = "v = 1;\nw = @x;\n";
  CompilePart(*board.a, true);
  ShowOn(board.a);
  THintEditF& form = Form();
  auto lineOf = [&form](const std::string& name) {
    for (const HintMessageLine& l : form.Messages())
      if (l.object != 0 && HintEditVariableReference(l.text) == name) return l.text;
    // A name that is not listed gives this text, which then shows up in the failure message.
    return std::string("(none)");
  };
  const std::string before = lineOf("v");
  // The value is looked up in the part's variables and written directly, so that no script run is
  // involved.
  TValData* v = nullptr;
  for (const VariableEntry& e : board.a->scriptData.variables)
    if (e.name == "v") v = e.Value();
  ASSERT_NE(v, nullptr);
  ASSERT_FALSE(v->doubles.empty());
  v->doubles[0] = 42;
  form.UpdateDispTimerTimer();
  EXPECT_NE(lineOf("v").find("42"), std::string::npos) << lineOf("v");
  board.a->x = 17;
  form.UpdateDispTimerTimer();
  EXPECT_NE(lineOf("@x").find("17"), std::string::npos) << lineOf("@x");
  // A sibling that starts to use v is listed once it is compiled.
  board.b->scriptData.script = "u = @A@v;\n";
  // Compiling B is what makes it a user of v; from then on the line of v in A names B as well.
  CompilePart(*board.b, true);
  form.UpdateDispTimerTimer();
  EXPECT_NE(lineOf("v").find("@B"), std::string::npos) << lineOf("v");
}

// Reset brings back the script stored in the part, not the text before the last edit. Deleting
// everything can be undone in the editor. Saving and loading merely post their commands, so the
// stored script stays as it was throughout.
TEST_F(HintEditFormTest, TheEditorMenuResetsDeletesAndUndoes) {
  board.a->scriptData.script = "x = 1;";
  ShowOn(board.a);
  THintEditF& form = Form();
  auto click = [&form](const char* name) {
    QAction* action = form.EquEditPopupMenu->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  };
  form.EquMemo->setPlainText("x = 2; y = 3;");
  click("EquResetMItem");
  EXPECT_EQ(form.EquMemo->toPlainText().toStdString(), "x = 1;");
  click("EquDeleteAllMItem");
  EXPECT_TRUE(form.EquMemo->toPlainText().isEmpty());
  click("EquUndoMItem");
  EXPECT_EQ(form.EquMemo->toPlainText().toStdString(), "x = 1;");
  click("SaveToFileMItem");
  click("LoadFromFileMItem");
  EXPECT_EQ(board.shell.posts, (std::vector<std::string>{"post:28:-:0", "post:29:-:0"}));
  EXPECT_EQ(board.a->scriptData.script, "x = 1;") << "the menu stores nothing by itself";
}

// The find dialog edits the editor while the window is inactive; the refresh on its activation shows the
// part's script again, which by then holds the replacements.
TEST_F(HintEditFormTest, ReplacementsOfTheFindDialogOutliveTheRefreshOnActivation) {
  testing::RecordingUiHost ui;
  board.a->scriptData.script = "x = 1; y = x;";
  ShowOn(board.a);
  THintEditF& form = Form();
  // The hook runs where the modal dialog would wait for the user. It fills in both boxes, replaces
  // and closes, and then gives the dialog's result.
  ui.onShowModal = [](platform::WindowId id) {
    QWidget* find = platform::WidgetOf(id);
    if (find == nullptr) return int{platform::mrCancel};
    find->findChild<QLineEdit*>("FindEditBox")->setText("x");
    find->findChild<QLineEdit*>("ReplaceEditBox")->setText("count");
    find->findChild<QPushButton*>("ReplaceAllBtn")->click();
    find->findChild<QPushButton*>("CancelBtn")->click();
    return int{platform::mrCancel};
  };
  form.EditorMenuClick("EquFindMItem");
  // This refresh stands for the one on activation. It fills the editor from the part again, so
  // replacements made in the editor alone would be lost here.
  form.UpdateDisplay();
  EXPECT_EQ(form.EquMemo->toPlainText().toStdString(), "count = 1; y = count;");
  EXPECT_EQ(board.a->scriptData.script, "count = 1; y = count;");
}

// Saves the scripts, changes the part and loads them back. The save is answered with a name
// without an extension and the load uses scripts.txt, so the extension is added on saving.
TEST_F(HintEditFormTest, TheBoardsScriptsGoToAFileAndBack) {
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  TFileM fileM;
  TFileM* previousFileM = InstallFileM(&fileM);
  board.a->scriptData.script = "x = 1;";
  ShowOn(board.a);
  THintEditF& form = Form();
  // The editor's text is committed before the board's scripts are written.
  form.EquMemo->setPlainText("x = 9;");
  ui.fileDialogAnswers.push_back({true, {dir / "scripts"}, 0});
  dialogs->SaveScripts();
  EXPECT_EQ(board.a->scriptData.script, "x = 9;");
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  EXPECT_TRUE(ui.fileDialogs[0].save);
  // The script is changed after saving so that the load has something to restore; equal text would
  // pass even if nothing was read.
  board.a->scriptData.script = "x = 2;";
  form.UpdateDisplay();
  ASSERT_EQ(form.EquMemo->toPlainText().toStdString(), "x = 2;");
  ui.fileDialogAnswers.push_back({true, {dir / "scripts.txt"}, 0});
  dialogs->LoadScripts();
  // The file's section keeps its line end.
  EXPECT_EQ(board.a->scriptData.script, "x = 9;\r\n");
  // The editor turns the CR LF of the stored script into a single line break.
  EXPECT_EQ(form.EquMemo->toPlainText().toStdString(), "x = 9;\n");
  // The window has to be usable again once the file dialog is done.
  EXPECT_TRUE(form.isEnabled());
  // A cancelled dialog changes nothing.
  ui.fileDialogAnswers.push_back({false, {}, 0});
  dialogs->LoadScripts();
  EXPECT_EQ(board.a->scriptData.script, "x = 9;\r\n");
  InstallFileM(previousFileM);
}

// The connector editor as the test answers it: it adds a statement to the part's script.
class HintEditConnectorDialogs final : public FormDialogsServices {
 public:
  // Records the part it was opened for and changes its script directly, as the user's work in the
  // connector editor would. The window then has to take the new text over from the part.
  void ShowConnectorEdit(TObj& part) override {
    shown.push_back(part.name);
    part.scriptData.script += "\r\ny = x;";
  }
  std::vector<std::string> shown;
};

// These dialogs take the place of the fixture's for this test, with a form of their own, so the
// test uses that form and not Form().
TEST_F(HintEditFormTest, AVariableDroppedOnTheEditorOpensTheConnectorEditorAsOneUndoStep) {
  HintEditConnectorDialogs connectorDialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> slot{&connectorDialogs};
  TKRExeDM engine;
  TKRExeDM* previousEngine = ExeDM();
  InstallExeDM(&engine);
  board.a->scriptData.script = "x = 1;";
  THintEditF& form = connectorDialogs.HintEditForm();
  connectorDialogs.ShowHintEdit(board.a);
  board.services.log.Clear();
  QMimeData data;
  // The type of the data alone makes the editor accept the drag; its content is empty here.
  data.setData(kVariableDragMime, QByteArray());
  // As the editor receives a drag: it enters, moves and drops.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.EquMemo->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.EquMemo->viewport(), &move);
  QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.EquMemo->viewport(), &drop);
  EXPECT_EQ(connectorDialogs.shown, (std::vector<std::string>{"A"}));
  // The whole visit to the connector editor leaves one undo entry for the part and one report of
  // the change.
  EXPECT_EQ(board.Journal({"undo-connectors:", "connectors-changed:"}),
            (std::vector<std::string>{"undo-connectors:A:none", "connectors-changed:A:none"}));
  EXPECT_EQ(form.EquMemo->toPlainText().toStdString(), "x = 1;\ny = x;");
  InstallExeDM(previousEngine);
  // The form belongs to the local dialogs, so it is hidden before they are destroyed at the end of
  // the test.
  form.hide();
}

TEST_F(HintEditFormTest, AVariableDroppedBackOnTheListOpensItsReferenceMenu) {
  board.a->scriptData.script = "v = 1;\n";
  CompilePart(*board.a, false);
  ShowOn(board.a);
  THintEditF& form = Form();
  ASSERT_GE(form.MsgListBox->count(), 2);
  QStringList shown;
  // Queued before the drop because the menu runs its own event loop and sendEvent does not return
  // until it is closed. The timer fires inside that loop, reads the entries and closes the menu;
  // otherwise the test would hang.
  QTimer::singleShot(0, [&shown] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* action : menu->actions()) shown << action->text();
      menu->close();
    }
  });
  QMimeData data;
  data.setData(kVariableDragMime, QByteArray());
  // Row 1 is the first variable, as row 0 holds the header.
  const QPoint at = form.MsgListBox->visualItemRect(form.MsgListBox->item(1)).center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.MsgListBox->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.MsgListBox->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The menu entry keeps the index in brackets, unlike the name that HintEditVariableReference
  // gives.
  EXPECT_EQ(shown, QStringList{QString::fromUtf8("v[1] へ移動")});
}

// A lists the variable as @B@u, seen from A. Following the reference binds B, and the same
// variable has to be found there under its own name u. So the selection can be made only after B's
// list has been filled.
TEST_F(HintEditFormTest, AReferenceMenuLineBindsThePartAndSelectsTheVariable) {
  board.b->scriptData.script = "u = 1;\n";
  CompilePart(*board.b, true);
  board.a->scriptData.script = "w = @B@u + 1;\n";
  CompilePart(*board.a, true);
  ShowOn(board.a);
  THintEditF& form = Form();
  form.SelectPartHook = [this](TObj& part) { dialogs->BindPartWindows(part); };
  int row = -1;
  for (size_t i = 0; i < form.Messages().size(); ++i)
    if (form.Messages()[i].object != 0 && HintEditVariableReference(form.Messages()[i].text) == "@B@u")
      row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  const std::vector<std::string> lines = form.ReferenceLines(row);
  ASSERT_FALSE(lines.empty());
  form.ReferenceClick(lines.front());
  EXPECT_EQ(form.GetPart(), board.b);
  const int selected = form.MsgListBox->currentRow();
  ASSERT_GE(selected, 0);
  EXPECT_EQ(HintEditVariableReference(form.Messages()[static_cast<size_t>(selected)].text), "u");
  // The jump selected the variable's use in the script.
  EXPECT_EQ(form.EquMemo->textCursor().selectedText().toStdString(), "u");
}

// The list is sorted, so v is in row 1 and w in row 2, the reverse of their order in the script.
// Each step down selects the row and then that variable's name in the editor, which keeps the two
// in step.
TEST_F(HintEditFormTest, ArrowKeysInTheListJumpToTheVariablesUse) {
  board.a->scriptData.script = "w = 2;\nv = 1;\n";
  CompilePart(*board.a, false);
  ShowOn(board.a);
  THintEditF& form = Form();
  ASSERT_GE(form.MsgListBox->count(), 3);
  form.MsgListBox->setCurrentRow(0);
  QTest::keyClick(form.MsgListBox, Qt::Key_Down);
  EXPECT_EQ(form.MsgListBox->currentRow(), 1);
  EXPECT_EQ(HintEditVariableReference(form.Messages()[1].text), "v");
  EXPECT_EQ(form.EquMemo->textCursor().selectedText().toStdString(), "v");
  QTest::keyClick(form.MsgListBox, Qt::Key_Down);
  EXPECT_EQ(form.EquMemo->textCursor().selectedText().toStdString(), "w");
  // Every key reached the board window first.
  EXPECT_GE(board.shell.downs.size(), 2u);
}

// The code offset of the last statement of `part`.
int32_t HintEditLastStatement(const TObj& part) {
  // Walks the compiled code from statement to statement and keeps the last offset, since the
  // statements cannot be found from the end. Code without statements gives -1.
  CodeWalker walker(part.scriptData.code);
  int32_t last = -1;
  while (auto at = walker.Next()) last = static_cast<int32_t>(*at);
  return last;
}

// The script writes out 1e308 in digits, because adding two of them passes the largest double,
// about 1.8e308. The chain is started by the last statement, a0 = 1, and each assignment sets off
// the next one inside itself, so the error occurs at the bottom of the nesting.
TEST_F(HintEditFormTest, ADeepRunTimeErrorTracesAtMostAHundredAndOneLevels) {
  // Each a(i) watches a(i-1): setting a0 runs the chain nested, 150 deep, and the last one overflows.
  const std::string big = "1" + std::string(308, '0');
  std::string script;
  for (int i = 1; i <= 150; ++i)
    script += "a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + 1;\n";
  script += "q = a150 + " + big + " + " + big + ";\na0 = 1;\n";
  board.a->scriptData.script = script;
  CompilePart(*board.a, false);
  ASSERT_FALSE(TheCompileState().compileError);
  // Drops whatever compiling wrote, so that the lines below come from the run alone.
  board.services.run.lines.clear();
  board.interp.Execute(*board.a, HintEditLastStatement(*board.a), ExecOrigin{}, ExecCause::Compiled);
  const std::vector<std::string>& lines = board.services.run.lines;
  std::vector<std::string> trace;
  for (const std::string& line : lines)
    if (line.rfind("? ", 0) == 0) trace.push_back(line);
  // The first line has no dash and each further one has one more, up to 101 dashes in the line
  // that ends with dots. That makes 102 lines, although the chain is 150 deep.
  ASSERT_EQ(trace.size(), 102u);
  EXPECT_EQ(trace[0].substr(0, 9), "? Board/A");
  EXPECT_EQ(trace[1].substr(0, 11), "? - Board/A");
  EXPECT_EQ(trace.back().substr(trace.back().size() - 3), "...");
  std::string indent;
  for (int i = 0; i < 101; ++i) indent += "- ";
  EXPECT_EQ(trace.back(), "? " + indent + "Board/A...");
  for (size_t i = 0; i + 1 < trace.size(); ++i)
    EXPECT_EQ(trace[i].find(" << RunTime Err >>"), std::string::npos)
        << "the message stands on the last level only";
}

// Only the last statement is run. y = 2 is not carried out, so y is still 0 and x becomes 0 plus
// 5, which is the 5 expected in the trace.
TEST_F(HintEditFormTest, AWatchedVariableTracesItsChange) {
  board.a->scriptData.script = "x = 1;\ny = 2;\nx = y + 5;\n";
  CompilePart(*board.a, false);
  ShowOn(board.a);
  THintEditF& form = Form();
  int row = -1;
  for (size_t i = 0; i < form.Messages().size(); ++i)
    if (form.Messages()[i].object != 0 && HintEditVariableReference(form.Messages()[i].text) == "x")
      row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  form.ToggleWatch(row);
  ASSERT_TRUE(dialogs->HintEditHasWatchList());
  // The lines are cleared right before the run, so the last one is sure to be its trace.
  board.services.run.lines.clear();
  board.interp.Execute(*board.a, HintEditLastStatement(*board.a), ExecOrigin{}, ExecCause::Compiled);
  ASSERT_FALSE(board.services.run.lines.empty());
  const std::string& line = board.services.run.lines.back();
  EXPECT_EQ(line.substr(0, 9), "? Board/A");
  EXPECT_NE(line.find(" ( x[1] = 5. )"), std::string::npos) << line;
  // Once the watch is off, the change writes nothing.
  form.ToggleWatch(row);
  EXPECT_FALSE(dialogs->HintEditHasWatchList());
  board.services.run.lines.clear();
  // The script is changed and compiled again so that the second run has a new statement to carry
  // out; with the watch gone it leaves the message lines empty.
  board.a->scriptData.script = "x = 1;\ny = 3;\nx = y + 5;\n";
  CompilePart(*board.a, false);
  board.interp.Execute(*board.a, HintEditLastStatement(*board.a), ExecOrigin{}, ExecCause::Compiled);
  EXPECT_TRUE(board.services.run.lines.empty());
}

}  // namespace
}  // namespace quillory
