// Copies of a text part in the full program's board window: whichever way the user copies a text typed on
// the board, the file that holds the copy keeps the part's own rich text, and a reader finds it again.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Services.h"
#include "parts/Textobj.h"
#include "platform/Richtext.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Partdrag.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"
#include "whiteboard/tests/Partpanelanswer.h"

namespace quillory::textcopies_test {
namespace {

// The plain text of the rich text stored for the text part at `path` of `file`.
std::u16string StoredText(TPFile& file, const std::string& path) {
  TVFile record(&file, path + "!0");
  const TextRecord stored = ReadTextRecord(record.ReadWhole().value_or(std::vector<uint8_t>{}));
  platform::RichText text;
  text.ReadRtf(std::string_view(reinterpret_cast<const char*>(stored.Rtf.data()), stored.Rtf.size()));
  return text.PlainText();
}

void CollectTextParts(TObj& part, std::vector<TObj*>& found) {
  if (part.kind == kindText) found.push_back(&part);
  for (const auto& child : part.children) CollectTextParts(*child, found);
}

// The ways a user copies the selected part.
enum class CopyWay { PanelCopyButton, CopyAndPaste, PageListDrop, ScissorsCut, DragOut };

struct CopyCase {
  const char* name;
  CopyWay way;
  size_t texts;  // the text parts in the file that holds the copy
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class TextCopiesTest : public testing::ShownProgramBoardTest<testing::EmptyBoard<640, 480>>,
                       public ::testing::WithParamInterface<CopyCase> {
 protected:
  // A text typed on the board as a user types a heading: the board makes a text part from its
  // template and the keys go into it. The part is selected.
  TObj* TypeText(const char* typed) {
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
    QTest::keyClicks(window, typed);
    Step(3);
    if (board->document->children.size() != 1) return nullptr;
    TObj* part = board->document->children[0].get();
    RunService().SetActivePart(part);
    Step(1);
    return part;
  }
  // Copies the selected text part `note` the way `way` says; the file that then holds the copy.
  std::string Copy(CopyWay way, TObj& note) {
    switch (way) {
      case CopyWay::PanelCopyButton:
        PressInPanel("DupBtn");
        QTest::keyClick(window, Qt::Key_Insert);
        Step(3);
        return SaveBoard();
      case CopyWay::CopyAndPaste:
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        Step(3);
        PressInPanel("DragBitBtnNew");
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        Step(3);
        return SaveBoard();
      case CopyWay::PageListDrop: {
        // As the board window hands a part released over the page list to the drop handling, aimed at
        // the page the part is on.
        DropState& drops = Drops();
        drops.DropSourcePart = &note;
        drops.DropSourceWindow = window;
        drops.DropTargetPage = board->document->pageIndex;
        DocfilesService().OpenDroppedFiles(PageListDropForm());
        Step(3);
        return SaveBoard();
      }
      case CopyWay::ScissorsCut: {
        ExeDM()->SwitchTool(pointer::kScissors);
        Step(2);
        const int32_t w = window->width(), h = window->height();
        Drag({QPoint(w / 10, h / 10), QPoint(9 * w / 10, h / 10), QPoint(9 * w / 10, 9 * h / 10),
              QPoint(w / 10, 9 * h / 10), QPoint(w / 10, h / 10 + 6)});
        Step(5);
        return SaveBoard();
      }
      case CopyWay::DragOut: {
        const std::string path = *dir / "dragged.jpeg";
        TDropSource source(*window, note, path);
        EXPECT_TRUE(source.DeliverFile());
        source.Retire();
        return path;
      }
    }
    return {};
  }
  // Answers the part panel once it shows by pressing its button `name`.
  void PressInPanel(const char* name) {
    testing::AnswerPartPanel(alive_,
                             [name](QDialog& panel) { panel.findChild<QPushButton*>(name)->click(); });
  }
  // The board saved as a file of its own.
  std::string SaveBoard() {
    const std::string path = *dir / (std::string(GetParam().name) + ".krb");
    EXPECT_EQ(board->document->SaveDocument(path, false, -1), DocSaveResult::Saved);
    return path;
  }

  std::shared_ptr<int> alive_ = std::make_shared<int>();
};

TEST_P(TextCopiesTest, TheFileHoldingTheCopyKeepsTheTypedText) {
  TObj* note = TypeText("abc");
  ASSERT_NE(note, nullptr);
  ASSERT_EQ(note->kind, kindText);
  ASSERT_EQ(note->text, "abc");

  const std::string path = Copy(GetParam().way, *note);
  const std::unique_ptr<TObj> saved = TObj::OpenDocument(path);
  ASSERT_NE(saved->container, nullptr);
  std::vector<TObj*> texts;
  CollectTextParts(*saved, texts);
  EXPECT_EQ(texts.size(), GetParam().texts);
  for (TObj* text : texts)
    EXPECT_EQ(StoredText(*saved->container, text->GetFullPath()), u"abc") << text->GetFullPath();
}

INSTANTIATE_TEST_SUITE_P(Ways, TextCopiesTest,
                         ::testing::Values(CopyCase{"PanelCopyButton", CopyWay::PanelCopyButton, 2},
                                           CopyCase{"CopyAndPaste", CopyWay::CopyAndPaste, 2},
                                           CopyCase{"PageListDrop", CopyWay::PageListDrop, 2},
                                           CopyCase{"ScissorsCut", CopyWay::ScissorsCut, 1},
                                           CopyCase{"DragOut", CopyWay::DragOut, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::textcopies_test
