// The find and replace dialog on a plain text editor: where each action starts, wraps and stops, what
// its caption says, Enter and Escape, what a show takes from the editor, and the editor's undo.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <string>

#include "dialogs/Findf.h"
#include "platform/qt/Qtuihost.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::findf_test {
namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

// Fixture for a dialog that works on an editor it does not own. The members are destroyed in
// reverse order, so the form goes before the editor that TargetEditor points to, and the recording
// host outlives both.
class FindDialog : public ::testing::Test {
 protected:
  // The editor holding `text` with the selection from `start` to `end`.
  void Start(const char* text, int start, int end) {
    editor.setPlainText(QString::fromUtf8(text));
    Select(start, end);
    // Setting the target directly lets the buttons work without a modal show. The test of Execute
    // is the one that goes through it.
    form.TargetEditor = &editor;
  }
  void Select(int start, int end) {
    // textCursor returns a copy, so nothing moves in the editor until setTextCursor hands the
    // changed cursor back.
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(start);
    // The anchor stays at `start` while the caret goes to `end`; equal values leave a bare caret.
    // Positions count UTF-16 units, not the bytes of the UTF-8 literals, so "ａｂｃ" after "x " spans
    // 2 to 5.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
  }
  // The lookup goes by object name and gives null for an unknown one, so these names are part of
  // what the form must keep.
  QLineEdit* Box(const char* name) { return form.findChild<QLineEdit*>(name); }
  QPushButton* Button(const char* name) { return form.findChild<QPushButton*>(name); }
  void Click(const char* find, const char* replace, const char* button) {
    Box("FindEditBox")->setText(QString::fromUtf8(find));
    Box("ReplaceEditBox")->setText(QString::fromUtf8(replace));
    // click() runs the connected slot before it returns, so text, selection and caption can be
    // checked straight after it.
    Button(button)->click();
  }
  std::string Text() const { return Utf8(editor.toPlainText()); }
  std::pair<int, int> Selection() const {
    // selectionStart is the smaller position whichever way the selection was made; a bare caret
    // gives the same number twice.
    return {editor.textCursor().selectionStart(), editor.textCursor().selectionEnd()};
  }
  std::string Caption() const { return Utf8(form.windowTitle()); }

  testing::RecordingUiHost ui;
  QPlainTextEdit editor;
  TFindF form{nullptr};
};

// One click and what it must leave behind. `ending` is the part of the caption that follows the
// quoted search text.
struct FindCase {
  const char* name;
  const char* text;
  int start, end;  // the selection before the click
  const char* find;
  const char* replace;
  const char* button;
  const char* result;
  int selStart, selEnd;  // the selection after it
  const char* ending;
};

TEST_F(FindDialog, EachActionStartsWrapsAndStopsAsItShould) {
  // The selections after the click are positions in the changed text. Replacing 3 to 5 of "ab ab
  // ab" by "X" gives "ab X ab", where the next match lies at 5 to 7. Replace All leaves a caret
  // behind its last replacement: "aXbXc" becomes "abc" with the caret at 2, where the second "X"
  // was.
  const FindCase cases[] = {
      {"find after the selection", "abc x abc x", 0, 3, "abc", "", "FindBtn", "abc x abc x", 6, 9,
       " を検索しました。"},
      {"find after the last wraps to the first", "abc x abc x", 11, 11, "abc", "", "FindBtn", "abc x abc x",
       0, 3, " を検索しました。"},
      {"letter case is ignored", "x abc", 0, 0, "ABC", "", "FindBtn", "x abc", 2, 5, " を検索しました。"},
      {"full-width letters too", "x ａｂｃ", 0, 0, "ＡＢＣ", "", "FindBtn", "x ａｂｃ", 2, 5,
       " を検索しました。"},
      {"not whole words", "xabcx", 0, 0, "abc", "", "FindBtn", "xabcx", 1, 4, " を検索しました。"},
      {"across lines", "x\nab\nab", 5, 5, "AB", "", "FindBtn", "x\nab\nab", 5, 7, " を検索しました。"},
      {"a missing text changes nothing", "abc", 1, 2, "xyz", "", "FindBtn", "abc", 1, 2,
       " が見つかりません。"},
      {"find from the start does not search twice", "abc", 0, 0, "x", "", "FindBtn", "abc", 0, 0,
       " が見つかりません。"},
      {"replace the selected one, select the next", "ab ab ab", 3, 5, "ab", "X", "ReplaceBtn", "ab X ab", 5,
       7, " を置換しました。"},
      {"replace the last one, wrap to the first", "ab ab ab", 6, 8, "AB", "X", "ReplaceBtn", "ab ab X", 0, 2,
       " を置換しました。"},
      {"replace from a caret after the last wraps", "ab ab x", 7, 7, "ab", "X", "ReplaceBtn", "X ab x", 2, 4,
       " を置換しました。"},
      {"replace the only one, caret after it", "x ab", 2, 4, "ab", "XY", "ReplaceBtn", "x XY", 4, 4,
       " を置換しました。"},
      {"replace a missing text", "abc", 1, 1, "q", "X", "ReplaceBtn", "abc", 1, 1, " が見つかりません。"},
      {"replace all starts at the top", "ab ab ab", 8, 8, "ab", "X", "ReplaceAllBtn", "X X X", 5, 5,
       " を全て置換しました。"},
      {"replace all skips what it inserted", "ab x ab", 0, 0, "ab", "abab", "ReplaceAllBtn", "abab x abab",
       11, 11, " を全て置換しました。"},
      {"replace all with nothing", "aXbXc", 0, 0, "x", "", "ReplaceAllBtn", "abc", 2, 2,
       " を全て置換しました。"},
      {"replace all of a missing text", "abc", 1, 1, "q", "X", "ReplaceAllBtn", "abc", 1, 1,
       " が見つかりません。"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one form and one editor, so text and selection are set anew before each
    // click.
    Start(c.text, c.start, c.end);
    Click(c.find, c.replace, c.button);
    EXPECT_EQ(Text(), c.result);
    EXPECT_EQ(Selection(), std::make_pair(c.selStart, c.selEnd));
    // The caption quotes the search text as typed, not as it stands in the editor: a search for
    // "ABC" that finds "abc" still shows "ABC".
    EXPECT_EQ(Caption(), std::string("検索・置換 - \"") + c.find + "\"" + c.ending);
  }
}

// An empty text would be found at every position: Replace All would never end.
TEST_F(FindDialog, AnEmptyTextIsNotFoundAndChangesNothing) {
  for (const char* button : {"FindBtn", "ReplaceBtn", "ReplaceAllBtn"}) {
    SCOPED_TRACE(button);
    // A real selection, not a caret, is set up so that a wrong replacement or a lost selection
    // would show.
    Start("abc", 1, 2);
    Click("", "X", button);
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(Selection(), std::make_pair(1, 2));
    EXPECT_EQ(Caption(), "検索・置換 - \"\" が見つかりません。");
  }
}

TEST_F(FindDialog, TheEditorsUndoTakesAReplacementBack) {
  Start("one two one", 0, 3);
  // This replaces 0 to 3 and moves the selection on to the second "one", now at 6 to 9. A single
  // undo must still bring the first one back.
  Click("one", "1", "ReplaceBtn");
  ASSERT_EQ(Text(), "1 two one");
  editor.undo();
  EXPECT_EQ(Text(), "one two one");
}

TEST_F(FindDialog, ARichTextEditorIsSearchedAsWell) {
  QTextEdit rich;
  rich.setPlainText("x Word");
  // The same pointer accepts a QTextEdit in place of the plain text editor. "Word" begins after "x
  // ", hence 2 to 6.
  form.TargetEditor = &rich;
  Click("word", "", "FindBtn");
  EXPECT_EQ(rich.textCursor().selectionStart(), 2);
  EXPECT_EQ(rich.textCursor().selectionEnd(), 6);
}

TEST_F(FindDialog, EnterInABoxRunsItsActionAndIsConsumed) {
  Start("ab ab", 0, 2);
  bool passedOn = false;
  // The flag turns true when the dialog finishes, which is what Enter would cause if it went past
  // the box and closed the dialog. Escape finishes the dialog too, so the flag is checked before
  // that key.
  QObject::connect(&form, &QDialog::finished, [&] { passedOn = true; });
  Box("FindEditBox")->setText("ab");
  Box("ReplaceEditBox")->setText("X");
  form.show();
  // Return is the main key and Enter the one on the number pad; one is tried in each box. The
  // first moves the selection from 0 to 2 on to 3 to 5, and the second then replaces exactly that
  // match.
  QTest::keyClick(Box("FindEditBox"), Qt::Key_Return);
  EXPECT_EQ(Selection(), std::make_pair(3, 5));
  EXPECT_EQ(Caption(), "検索・置換 - \"ab\" を検索しました。");
  QTest::keyClick(Box("ReplaceEditBox"), Qt::Key_Enter);
  EXPECT_EQ(Text(), "ab X");
  EXPECT_EQ(Caption(), "検索・置換 - \"ab\" を置換しました。");
  EXPECT_FALSE(passedOn);
  EXPECT_TRUE(form.isVisible());
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(FindDialog, AShowTakesTheSelectionAndKeepsTheReplacementText) {
  ui.pointer = {600, 400};
  ui.monitors = {{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}};
  const platform::WindowId id = platform::IdOf(&form);
  // The host is given the window's rectangle beforehand, so the placement has a size of 405 by 94
  // to centre.
  ui.windows[id] = {0, 0, 405, 94};
  struct Shown {
    std::string find, replace, caption, focus;
  };
  std::vector<Shown> shown;
  // The hook stands in for the modal loop: it records what the show has set up, then acts as the
  // user and returns the dialog's result.
  ui.onShowModal = [&](platform::WindowId window) {
    EXPECT_EQ(window, id);
    shown.push_back({Utf8(Box("FindEditBox")->text()), Utf8(Box("ReplaceEditBox")->text()), Caption(),
                     Utf8(form.focusWidget()->objectName())});
    // Typed during the first show, so that the second can prove the replacement text survives.
    Box("ReplaceEditBox")->setText("kept");
    Button("CancelBtn")->click();
    return int(form.result());
  };
  editor.setPlainText("alpha beta");
  // 6 to 10 is "beta", which the show must put into the find box.
  Select(6, 10);
  form.setWindowTitle("old caption");
  form.Execute(editor);
  // With a bare caret the show has nothing to take: the earlier search text stays, and the focus
  // goes to the find box instead of the find button.
  Select(3, 3);
  form.Execute(editor);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].find, "beta");
  EXPECT_EQ(shown[0].focus, "FindBtn");
  EXPECT_EQ(shown[0].caption, "検索・置換");
  EXPECT_EQ(shown[1].find, "beta");
  EXPECT_EQ(shown[1].replace, "kept");
  EXPECT_EQ(shown[1].focus, "FindEditBox");
  // Placed over the pointer: centred on it, inside the work area.
  const platform::Rect placed = ui.windows[id];
  // Integer halves: 600 - 202 gives 398 and 400 - 47 gives 353. The window fits the 1280 by 1024
  // area there, so no edge shifts it.
  EXPECT_EQ(placed.left, 600 - 405 / 2);
  EXPECT_EQ(placed.top, 400 - 94 / 2);
}

TEST_F(FindDialog, ControlsCarryTheirCaptionsHintsAndSizes) {
  EXPECT_EQ(form.size(), QSize(405, 94));
  // The ampersand belongs to the button text and marks the letter used with Alt, so it is compared
  // as well.
  const struct {
    const char* name;
    const char* caption;
    int width;
  } buttons[] = {{"FindBtn", "次を検索(&F)", 100},
                 {"ReplaceBtn", "置換して次へ(&R)", 100},
                 {"ReplaceAllBtn", "全て置換(&A)", 100},
                 {"CancelBtn", "閉じる", 77}};
  for (const auto& b : buttons) {
    // A missing button ends the test here, before the next lines dereference it.
    ASSERT_NE(Button(b.name), nullptr) << b.name;
    EXPECT_EQ(Utf8(Button(b.name)->text()), b.caption);
    EXPECT_EQ(Button(b.name)->width(), b.width);
  }
  EXPECT_EQ(Box("FindEditBox")->width(), 301);
  EXPECT_EQ(Utf8(Box("FindEditBox")->toolTip()), "検索する文字列を入れます。エンターキーで次を検索します。");
  EXPECT_EQ(Utf8(Button("CancelBtn")->toolTip()), "ﾀﾞｲｱﾛｸﾞを閉じます。");
}

}  // namespace
}  // namespace quillory::findf_test
