// The part-information window in the full program: F2 on the board toggles it, a clicked line of the
// message window shows its part and line in it, and a variable dragged from its list onto the board
// becomes the variable's table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <string>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Formservices.h"
#include "dialogs/Hintedit.h"
#include "dialogs/Hinteditform.h"
#include "run/Printform.h"
#include "run/Printlines.h"
#include "script/Compiler.h"
#include "shell/Boardview.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::partinfo_test {
namespace {

// Runs three tests on a saved board whose single shape carries a two-line script, and a fourth on
// a board built in memory under the playback flag. The first three send key, click or drop events
// to the open window, let ticks pass where the work needs them, and read the result from the
// information form or the document. That form belongs to the shared dialogs service and outlives a
// single test, so tests that show it hide it again. The fourth installs services of its own,
// because the flag must be set before they are made.
struct ScriptBoard {
  static constexpr const char* kName = "script.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    TObj& a = *TObj::CreateChild(*root, "A", kindShape, 0);
    a.scriptData.script = "v = 5;\r\nw = v + 1;";
    return root;
  }
};

class PartInfoProgramTest : public testing::ProgramBoardTest<ScriptBoard> {
 protected:
  static FormDialogsServices& Dialogs() {
    auto* dialogs = dynamic_cast<FormDialogsServices*>(&DialogsService());
    EXPECT_NE(dialogs, nullptr) << "the full program installs the dialogs";
    return *dialogs;
  }
  // Looks only at direct children and returns the first with that name, or null.
  static TObj* Child(TObj& parent, const std::string& name) {
    for (const auto& child : parent.children)
      if (child->name == name) return child.get();
    return nullptr;
  }
  // The message line of variable `name` of the shown part; -1 when none.
  static int LineOf(THintEditF& form, const std::string& name) {
    // The result is an index into Messages(), which is what BeginVariableDrag takes. Lines whose
    // object is 0 are passed over before their text is read as a variable reference.
    const auto& lines = form.Messages();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].object != 0 && HintEditVariableReference(lines[i].text) == name)
        return static_cast<int>(i);
    return -1;
  }
};

TEST_F(PartInfoProgramTest, F2OnTheBoardTogglesTheWindow) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  FormDialogsServices& dialogs = Dialogs();
  // F2 toggles, so the test holds only from a hidden window; one left open by an earlier test
  // would be closed by the first key press.
  ASSERT_FALSE(dialogs.HintEditVisible());
  QTest::keyClick(&window, Qt::Key_F2);
  Step(3);
  ASSERT_TRUE(dialogs.HintEditVisible());
  EXPECT_EQ(dialogs.HintEditForm().GetPart(), board->document) << "no active part: the board";
  QTest::keyClick(&window, Qt::Key_F2);
  Step(3);
  EXPECT_FALSE(dialogs.HintEditVisible());
}

TEST_F(PartInfoProgramTest, AClickedMessageLineShowsItsPartAndLine) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(board->window.get()));
  Step(1);
  auto* print = dynamic_cast<TPrintF*>(PrintForm());
  ASSERT_NE(print, nullptr) << "the full program makes the message window";
  print->AddLine("|-Board/A (2) w = v + 1");
  // The memo's text is read directly below, so the queued line has to be in it first.
  print->FlushQueue();
  const QTextBlock last = print->Memo1->document()->lastBlock();
  // Text that ends in a line break has an empty last block; the caret then goes one block back,
  // onto the message itself.
  QTextCursor caret(last.text().isEmpty() ? last.previous() : last);
  print->Memo1->setTextCursor(caret);
  // Placing the caret does not count as a click, so the handler is called directly once the caret
  // is on the line.
  print->Memo1Click();
  FormDialogsServices& dialogs = Dialogs();
  ASSERT_TRUE(dialogs.HintEditVisible());
  THintEditF& form = dialogs.HintEditForm();
  EXPECT_EQ(form.GetPart(), Child(*board->document, "A"));
  EXPECT_EQ(form.EquMemo->textCursor().selectedText().toStdString(), "w = v + 1;");
  form.hide();
}

TEST_F(PartInfoProgramTest, AVariableDroppedOnTheBoardBecomesItsTable) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  window.setAcceptDrops(true);  // as the start-up allows
  TObj& a = *Child(*board->document, "A");
  // Compiled before the form is shown, as the test then looks for a line about v among the form's
  // messages.
  CompilePart(a, true);
  FormDialogsServices& dialogs = Dialogs();
  dialogs.ShowHintEdit(&a);
  THintEditF& form = dialogs.HintEditForm();
  const int line = LineOf(form, "v");
  ASSERT_GE(line, 0) << (form.Messages().size() > 1 ? form.Messages()[1].text : std::string("no lines"));
  // The drag is recorded in the form, and the mime data below carries only its format with an
  // empty payload. The drop therefore depends on this call having been made first.
  ASSERT_TRUE(form.BeginVariableDrag(line));
  const size_t before = board->document->children.size();
  QMimeData data;
  data.setData(kVariableDragMime, QByteArray());
  // Away from A, on the empty board: the board is A's parent.
  const QPoint at(200, 150);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  ASSERT_TRUE(drop.isAccepted());
  Step(3);
  ASSERT_EQ(board->document->children.size(), before + 1);
  // The board starts with just the shape A, so a part of table kind can only be the dropped one.
  TObj* table = nullptr;
  for (const auto& part : board->document->children)
    if (part->kind == kindTable) table = part.get();
  ASSERT_NE(table, nullptr);
  // The table stands where it was dropped (board units from the page centre, y upward).
  const BoardViewTransform& view = ViewTransform();
  // Undoes the view transform: add the offset, divide by the scale, and negate y because pixels
  // count downward. With offsets of -320 and -240 and scales of 1, the pixel (200, 150) would be
  // the board point (-120, 90). The tolerance of 1 allows for rounding.
  EXPECT_NEAR(table->x, (at.x() + view.offsetX) / view.scaleX, 1);
  EXPECT_NEAR(table->y, -(at.y() + view.offsetY) / view.scaleY, 1);
  EXPECT_TRUE(form.VariableDrag().name.empty()) << "the drop is used up";
  // A second drop without a new drag adds nothing.
  QDropEvent again(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &again);
  EXPECT_EQ(board->document->children.size(), before + 1);
  form.hide();
}

// A plain TEST, since the fixture's services are made for the full program; here the flag is set
// first and InstallServices runs under it.
TEST(PartInfoPlayer, ThePlayerShowsNoWindowAndWritesNoTrace) {
  ModeFlags().player = true;
  {
    const std::unique_ptr<InstalledServices> services = InstallServices();
    EXPECT_EQ(dynamic_cast<FormDialogsServices*>(&DialogsService()), nullptr);
    DialogsService().ToggleHintEdit(nullptr);
    EXPECT_FALSE(DialogsService().HintEditVisible());
    auto root = TObj::CreateRoot("Board", kindPicture);
    TObj& a = *TObj::CreateChild(*root, "A", kindShape, 0);
    // Builds 1 followed by 308 zeros, or 1e308. It fits a double, whose limit is about 1.8e308,
    // but the sum of two does not, so the script overflows on valid operands.
    const std::string big = "1" + std::string(308, '0');
    a.scriptData.script = "q = " + big + " + " + big + ";";
    CompilePart(a, true);
    auto* print = dynamic_cast<TPrintF*>(PrintForm());
    ASSERT_NE(print, nullptr);
    print->FlushQueue();
    EXPECT_FALSE(print->Memo1->toPlainText().contains(QString::fromUtf8("? Board/A")))
        << print->Memo1->toPlainText().toStdString();
    root.reset();
  }
  // The flag is global, so it is put back for later tests, and only after the inner block has
  // destroyed the services made under it.
  ModeFlags().player = false;
}

}  // namespace
}  // namespace quillory::partinfo_test
