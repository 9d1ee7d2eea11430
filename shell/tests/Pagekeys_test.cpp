// Ctrl with a digit as X11 delivers it to the real board window: the key carries the digit's text, or for
// Ctrl+3 the Escape character, and by the time the program reads it the keyboard may have let go of Ctrl.
// The key turns the page and types nothing: no text part on the board, no board dialog.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <ostream>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "shell/Commandqueue.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::pagekeys_test {
namespace {

constexpr uint8_t kPen = 6;

// A board of four empty pages and no key handlers, so that typing on it makes text parts.
struct FourPages {
  static constexpr const char* kName = "four-pages.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    for (int32_t page = 1; page < 4; ++page) root->InsertPage(page, "", -1);
    return root;
  }
};

// Lets go of the modifiers in the application's record just before the window reads a press, as when the
// keys are up by the time a quick chord's press is read; notes what the application then reports.
class LateRead final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    QKeyEvent letGo(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
    QCoreApplication::sendEvent(&elsewhere_, &letGo);
    heldAtRead = QGuiApplication::queryKeyboardModifiers();
    return false;
  }
  Qt::KeyboardModifiers heldAtRead;

 private:
  QWidget elsewhere_;
};

class PageKeysTest : public testing::ShownProgramBoardTest<FourPages> {
 protected:
  void SetUp() override {
    ShownProgramBoardTest::SetUp();
    ExeDM()->SwitchTool(kPen);
    QCursor::setPos(window->mapToGlobal(QPoint(320, 240)));
    window->installEventFilter(&lateRead_);
  }
  void TearDown() override {
    window->removeEventFilter(&lateRead_);
    ShownProgramBoardTest::TearDown();
  }

  // A press and release as the X server's events give them, the press read late.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(window, &press);
    EXPECT_EQ(lateRead_.heldAtRead, Qt::NoModifier) << "the press is read after the keys are up";
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &release);
  }
  int64_t PartCount() const { return static_cast<int64_t>(board->document->children.size()); }
  bool BoardDialogPosted() { return window->Commands().Count(nullptr, 0, static_cast<BoardCommand>(0)) != 0; }

 private:
  LateRead lateRead_;
};

TEST_F(PageKeysTest, ALetterTypedOverTheBoardMakesATextPart) {
  const int64_t before = PartCount();
  Press(Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_EQ(PartCount(), before + 1) << "typing reaches the board, so the page keys' cases below can fail";
}

// Ctrl+H types Backspace's character; while Ctrl is held, typing leaves the selected text part alone even
// when the keyboard has let go of Ctrl by the time the press is read.
TEST_F(PageKeysTest, ACtrlChordReadLateLeavesTheSelectedTextAlone) {
  TObj* text = TObj::CreateChild(*board->document, "Note", kindText, 0);
  text->text = "ab";
  RunService().SetActivePart(text);
  Press(Qt::Key_H, Qt::ControlModifier, QString(QChar(8)));
  EXPECT_EQ(text->text, "ab");
  Press(Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
  EXPECT_EQ(text->text, "a") << "Backspace alone still edits it";
}

struct DigitCase {
  std::string name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  int32_t page;
};
void PrintTo(const DigitCase& c, std::ostream* os) { *os << c.name; }

class CtrlDigitTest : public PageKeysTest, public ::testing::WithParamInterface<DigitCase> {};

TEST_P(CtrlDigitTest, TurnsThePageAndTypesNothing) {
  const DigitCase& c = GetParam();
  const int64_t before = PartCount();
  Press(c.key, c.modifiers, c.text);
  EXPECT_EQ(board->document->pageIndex, c.page);
  EXPECT_EQ(PartCount(), before) << "no text part";
  EXPECT_FALSE(BoardDialogPosted());
  ExeDM()->SwitchTool(kPen);
}

INSTANTIATE_TEST_SUITE_P(
    AsX11GivesThem, CtrlDigitTest,
    ::testing::Values(DigitCase{"Ctrl1", Qt::Key_1, Qt::ControlModifier, "1", 1},
                      DigitCase{"Ctrl3GivesEscape", Qt::Key_3, Qt::ControlModifier, QString(QChar(0x1B)), 3},
                      DigitCase{"Ctrl9PastTheLastPage", Qt::Key_9, Qt::ControlModifier, "9", 3},
                      DigitCase{"Ctrl2GivesNul", Qt::Key_2, Qt::ControlModifier, QString(QChar(0)), 2},
                      DigitCase{"CtrlKeypad1", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, "1", 1},
                      DigitCase{"CtrlShift1", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "!", 0}),
    [](const ::testing::TestParamInfo<DigitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillory::pagekeys_test
