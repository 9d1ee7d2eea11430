// The text editor in the full program's board window: Ctrl+Enter on the board opens the editor beside a
// new text part, what is typed in the editor shows in the part on the board, and Ctrl+Enter in the
// editor ends editing on the board window's next update pass; the new-part dialog's text part opens the
// editor too, and Delete on the board types nothing.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Vfile.h"
#include "dialogs/Formservices.h"
#include "dialogs/Services.h"
#include "dialogs/Texteditform.h"
#include "parts/Textobj.h"
#include "shell/Mainforrun.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::texteditor_test {
namespace {

struct EmptyBoard {
  static constexpr const char* kName = "typing.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    return root;
  }
};

class TextEditorProgramTest : public testing::ShownProgramBoardTest<EmptyBoard> {
 protected:
  TTextEditF* Editor() {
    auto* dialogs = dynamic_cast<FormDialogsServices*>(&DialogsService());
    EXPECT_NE(dialogs, nullptr) << "the full program installs the dialogs";
    return dialogs != nullptr ? dialogs->TextEdit() : nullptr;
  }
};

TEST_F(TextEditorProgramTest, TypedTextShowsInThePartAndCtrlEnterEndsEditingOnTheNextPass) {
  QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
  Step(3);
  TTextEditF* editor = Editor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle().toStdString().rfind(" ﾃｷｽﾄ - ", 0), 0u);
  TObj* part = editor->BoundPart();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->parent, board->document);
  EXPECT_EQ(part->kind, kindText);

  QTest::keyClicks(editor->RichEdit, "Hello");
  EXPECT_EQ(part->text, "Hello");
  Step(2);
  // The fit stored the record the board draws from.
  TVFile record(board->document->container.get(), part->GetFullPath() + "!0");
  const TextRecord stored = ReadTextRecord(record.ReadWhole().value_or(std::vector<uint8_t>{}));
  platform::RichText text;
  text.ReadRtf(std::string_view(reinterpret_cast<const char*>(stored.Rtf.data()), stored.Rtf.size()));
  EXPECT_EQ(text.PlainText(), u"Hello");

  QTest::keyClick(editor->RichEdit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(editor->isVisible()) << "the global editor closes from the update pass";
  Step(2);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(board->document->IsSelfOrDescendant(part));
  EXPECT_EQ(part->text, "Hello");
}

TEST_F(TextEditorProgramTest, NewTextPartOfTheNewPartDialogOpensTheEditorOnItWithTheTemplateTextCleared) {
  ExeDM()->InsertNewPart(1, false);
  Step(3);
  TTextEditF* editor = Editor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  TObj* part = editor->BoundPart();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->parent, board->document);
  EXPECT_EQ(part->kind, kindText);
  EXPECT_EQ(part->text, "");

  QTest::keyClicks(editor->RichEdit, "Hi");
  EXPECT_EQ(part->text, "Hi");
  QTest::keyClick(editor->RichEdit, Qt::Key_Return, Qt::ControlModifier);
  Step(2);
  EXPECT_FALSE(editor->isVisible());
}

// Delete on the board is a key alone: its press, which carries the text an X server gives it, types into no
// part and makes none (its release opens the part panel, which these steps leave out).
TEST_F(TextEditorProgramTest, DeleteOnTheBoardTypesNoCharacter) {
  const auto pressDelete = [this] {
    QTest::sendKeyEvent(QTest::Press, window, Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
  };
  pressDelete();
  Step(2);
  EXPECT_TRUE(board->document->children.empty());

  QTest::keyClicks(window, "Hi");
  Step(2);
  ASSERT_EQ(board->document->children.size(), 1u);
  TObj* typed = board->document->children[0].get();
  ASSERT_EQ(typed->text, "Hi");
  pressDelete();
  Step(2);
  EXPECT_EQ(typed->text, "Hi");
}

}  // namespace
}  // namespace quillory::texteditor_test
