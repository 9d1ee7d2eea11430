// The input dialog in each of its prompts, reached as its callers reach it: values through InputName,
// passwords with the file that remembers them, sizes, page ranges and the page commands they lead to,
// and the slide-show start in both programs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/Msgbox.h"
#include "core/Procutil.h"
#include "dialogs/Formservices.h"
#include "dialogs/Inputdlg.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Pageboard.h"
#include "platform/Codepage.h"
#include "platform/Serviceslot.h"
#include "shell/Switches.h"

namespace quillory::inputdlg_test {
namespace {

using testing::Pageboard;

// The two ends of the int32 range, to which the ShuffleHuge case expects typed numbers beyond that
// range to be held.
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Reads the bytes untranslated, so the CRLF line ends of the password file compare exactly. A file
// that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- The rules ---

TEST(InputDlgRules, TheSizeListFollowsTheRootsProportions) {
  // After the three factors, each entry pairs a fixed height with the width that keeps the root's
  // proportions: 540 * 640 / 480 gives 720x540. A root height of 0 counts as 1, so 1080 * 100 / 1
  // gives 108000. The list itself does not hold widths to 32768; that happens when an item is
  // turned into a size.
  EXPECT_EQ(SizeSelectItems(640, 480), (std::vector<std::string>{"x1", "x2", "x1/2", "160x120", "320x240",
                                                                 "640x480", "720x540", "800x600",
                                                                 "1440x1080"}));
  // A root of no height still gives a list.
  EXPECT_EQ(SizeSelectItems(100, 0).back(), "108000x1080");
}

// One choice from the size list: index selects the rule, item is the entry's text, w and h are the
// size before the choice, and wantW and wantH the size after it.
struct SizeCase {
  int32_t index;
  const char* item;
  int32_t w, h;
  int32_t wantW, wantH;
};

class SizeItemTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeItemTest, EachItemGivesASizeWithinOneTo32768) {
  const SizeCase c = GetParam();
  // The root is 640x480 in these cases. Index 0 gives the root's size, 1 and 2 work from the
  // current size, and the later ones take the size from the item's text.
  EXPECT_EQ(SizeOfSelectItem(c.index, c.item, 640, 480, {c.w, c.h}), std::pair(c.wantW, c.wantH));
}

// Limits apply after the arithmetic: 20000 doubled is 40000 and becomes 32768, while 1 halved
// rounds down to 0 and becomes 1. Halving 101 gives 50. A size read from the text is limited too,
// so 99999x0 gives 32768x1, and a text with no size in it leaves 33x44 as it was.
INSTANTIATE_TEST_SUITE_P(
    Items, SizeItemTest,
    ::testing::Values(SizeCase{0, "x1", 5, 5, 640, 480}, SizeCase{1, "x2", 100, 30, 200, 60},
                      SizeCase{1, "x2", 20000, 3, 32768, 6}, SizeCase{2, "x1/2", 101, 1, 50, 1},
                      SizeCase{2, "x1/2", 0, -4, 1, 1}, SizeCase{3, "160x120", 1, 1, 160, 120},
                      SizeCase{8, "1440x1080", 1, 1, 1440, 1080}, SizeCase{8, "99999x0", 1, 1, 32768, 1},
                      SizeCase{4, "no size", 33, 44, 33, 44}));

TEST(InputDlgRules, TheSlideShowWordHoldsTheModeAndTheStayInWindowBit) {
  // The low part is the list index less one, because index 0 is the entry that starts no timed or
  // clicked show. The bit 0x10000 is set when the second argument, full screen, is false: index 12
  // in the window gives 0x10000 | 11.
  EXPECT_EQ(SlideShowWord(1, true), 0);
  EXPECT_EQ(SlideShowWord(1, false), 0x10000);
  EXPECT_EQ(SlideShowWord(2, true), 1);
  EXPECT_EQ(SlideShowWord(12, false), 0x10000 | 11);
  // The word is computed from list positions, so the order of these entries matters as much as
  // their texts. The size is asserted first because indexing a shorter list would read past its
  // end.
  ASSERT_EQ(PageTimeItems().size(), 13u);
  EXPECT_EQ(PageTimeItems()[3], "0.5秒でスライドショー");
  EXPECT_EQ(PageTimeItems()[12], "5秒でスライドショー");
}

struct TypedCase {
  const char* typed;
  bool matches;
};

class PasswordTypedTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(PasswordTypedTest, OnlyTheExactPasswordMatches) {
  // The expected password is in code page 932 while the typed text is UTF-8. Its final question
  // mark gives the euro case its point: a conversion that wrote "?" for the missing character
  // would make the two texts equal.
  const std::string expected = platform::Utf8ToCp932("Secret秘密?");
  EXPECT_EQ(PasswordTyped(expected, GetParam().typed), GetParam().matches) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(Texts, PasswordTypedTest,
                         ::testing::Values(TypedCase{"Secret秘密?", true}, TypedCase{"secret秘密?", false},
                                           TypedCase{"Secret秘密", false}, TypedCase{"Secret秘密??", false},
                                           TypedCase{"", false},
                                           // A character the code page cannot hold is no "?".
                                           TypedCase{"Secret秘密€", false}));

TEST(InputDlgRules, ThePasswordFileHoldsThreeCrLfLinesInTheSystemCodePage) {
  // The file text comes back as code page 932 bytes, so it is converted to UTF-8 before it is
  // compared with the literals here.
  const std::string text = platform::Cp932ToUtf8(PasswordFileText("secret"));
  // The third line carries the code made from the password, not the password itself, and the
  // second names the computer it was made on.
  EXPECT_EQ(text, "このファイルはパスワード保存で作成されたテキストファイルです。\r\n"
                  "コンピュータ名：" + ComputerName() + "\r\n"
                  "パスワードデータ：" + MakeMachineBoundCode("secret") + "\r\n");
  // Two Japanese characters take two bytes each in this code page, hence four bytes. In UTF-8 they
  // would take six, so this checks the raw encoding without converting back.
  EXPECT_EQ(PasswordFileText("secret").substr(0, 4), platform::Utf8ToCp932("この"));
}

// --- The form, reached through the dialogs' services ---

template <class Widget = QWidget>
Widget* Control(TInputDlgF& form, const char* name) {
  // The lookup goes by object name and widget type together, so a control of another type under
  // the same name counts as not found. Renaming a control in the form breaks the tests that name
  // it.
  auto* widget = form.findChild<Widget*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}
QLineEdit* Edit(TInputDlgF& form, const char* name) { return Control<QLineEdit>(form, name); }
QPushButton* Button(TInputDlgF& form, const char* name) { return Control<QPushButton>(form, name); }
// The edit emptied, then the text typed into it key by key.
void Type(TInputDlgF& form, const char* edit, const char* text) {
  Edit(form, edit)->clear();
  // Key clicks pass through the form's key handling, which setText would bypass. The clear before
  // them sends no key events, so the recorded calls hold just the typed keys.
  QTest::keyClicks(Edit(form, edit), QString::fromUtf8(text));
}
void Key(QWidget* widget, Qt::Key key) { QTest::keyClick(widget, key); }
// "Enter:<control>" and "Escape:<control>" press that key in the control; any other name clicks that button.
void Press(TInputDlgF& form, const std::string& what) {
  // The part after the colon is the control's name: "Enter:DelPageBtn" sends Return to DelPageBtn.
  // A text with neither prefix falls through to the click below.
  for (const auto& [prefix, key] : {std::pair{std::string("Enter:"), Qt::Key_Return},
                                    std::pair{std::string("Escape:"), Qt::Key_Escape}}) {
    if (what.starts_with(prefix)) return Key(Control<QWidget>(form, what.substr(prefix.size()).c_str()), key);
  }
  Button(form, what.c_str())->click();
}

// The board window as the dialog sees it: the keys it forwards and the commands it posts.
class DialogShell : public NullShellServices {
 public:
  // The calls are logged as text and the key, though passed by reference, is left unchanged.
  void ForwardKeyDown(uint16_t& key, ShiftState) override { calls.push_back("down:" + std::to_string(key)); }
  void ForwardKeyPress(uint16_t& key) override { calls.push_back("press:" + std::to_string(key)); }
  void PostCommand(int32_t code, TObj*, int32_t parameter) override {
    calls.push_back("post:" + std::to_string(code) + ":" + std::to_string(parameter));
  }
  // One list for all three kinds of call, so a comparison also checks their order.
  std::vector<std::string> calls;
};

// Base of the dialog tests. A test first registers the user's actions with WhileShown, then makes
// the call that opens the dialog, and afterwards checks the answer along with shown, title, the
// message boxes and the shell's calls.
class InputDialogTest : public ::testing::Test {
 protected:
  // What the user does while the dialog is shown modally; `form` is the dialog.
  void WhileShown(std::function<void(TInputDlgF& form)> act) {
    // This only stores the handler; it runs later, when something is shown modally. That is why
    // act is captured by value. It is called for message boxes as well as for the dialog, so boxes
    // are answered first and are not counted in shown.
    pb.ui.onShowModal = [this, act](platform::WindowId id) {
      // Message boxes the dialog shows get their refusing answer.
      if (const auto* box = pb.ui.FindBox(id)) return platform::RefusingAnswer(box->buttons);
      // The window id is the widget's address in disguise, and the dynamic cast turns any other
      // kind of window into null. EXPECT_NE records the failure but does not leave the function,
      // so the check after it is what prevents a null dereference.
      auto* form = dynamic_cast<TInputDlgF*>(reinterpret_cast<QWidget*>(id));
      EXPECT_NE(form, nullptr);
      if (!form) return 2;
      ++shown;
      // Kept here so that a test can check the title after the call that showed the dialog has
      // returned.
      title = form->windowTitle().toStdString();
      act(*form);
      // The modal result is whatever act left in the form, so act has to press something that
      // closes it; an open form still has the result 0.
      return form->result();
    };
  }
  // The texts of the message boxes shown so far, in order.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> texts;
    for (const auto& box : pb.ui.boxes) texts.push_back(box.text);
    return texts;
  }

  Pageboard pb{4};
  FormDialogsServices dialogs;
  // The slots point at dialogs and shell, which are declared before them. Members are destroyed in
  // reverse order, so each slot goes before the object it points to; keep that order.
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  DialogShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  QTemporaryDir folder;
  int shown = 0;
  std::string title;
};

// --- Values ---

struct ValueCase {
  const char* name;
  // Plays the user's part while the prompt is open, and has to end by closing it.
  std::function<void(TInputDlgF&)> answer;
  std::string result;  // InputName's answer for kind 2, which marks an answer without OK with "\r"
};

class ValuePromptTest : public InputDialogTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValuePromptTest, EnterAndOkReturnTheTextButOnlyOkSetsTheFlag) {
  WhileShown(GetParam().answer);
  // Kind 2 makes the missing OK flag visible as a leading "\r". Enter therefore gives "\rnew": the
  // typed text is returned, yet it is marked as not confirmed by the button.
  EXPECT_EQ(InputName("名前", "old", 2), GetParam().result);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(title, "名前");
}

// Cancel and Escape drop the typed "new" and return the caller's "old", again with the mark.
INSTANTIATE_TEST_SUITE_P(
    Answers, ValuePromptTest,
    ::testing::Values(
        ValueCase{"Enter",
                  [](TInputDlgF& f) {
                    Type(f, "NewValEdit", "new");
                    Key(Edit(f, "NewValEdit"), Qt::Key_Return);
                  },
                  "\rnew"},
        ValueCase{"Ok",
                  [](TInputDlgF& f) {
                    Type(f, "NewValEdit", "new");
                    Button(f, "OKBtn")->click();
                  },
                  "new"},
        ValueCase{"Cancel",
                  [](TInputDlgF& f) {
                    Type(f, "NewValEdit", "new");
                    Button(f, "CancelBtn")->click();
                  },
                  "\rold"},
        ValueCase{"Escape",
                  [](TInputDlgF& f) {
                    Type(f, "NewValEdit", "new");
                    Key(Edit(f, "NewValEdit"), Qt::Key_Escape);
                  },
                  "\rold"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputDialogTest, TheValuePromptShowsTheCallersTextSelectedAndItsQuestion) {
  WhileShown([](TInputDlgF& f) {
    EXPECT_EQ(Edit(f, "NewValEdit")->text().toStdString(), "old");
    // With the whole text selected, the first key typed replaces it.
    EXPECT_EQ(Edit(f, "NewValEdit")->selectedText().toStdString(), "old");
    EXPECT_FALSE(Control<QPlainTextEdit>(f, "Memo1")->toPlainText().isEmpty());
    // isVisibleTo asks whether the control would show if the form did, so the answer does not
    // depend on the form itself being on screen.
    EXPECT_TRUE(Control<QWidget>(f, "InputPanel")->isVisibleTo(&f));
    EXPECT_FALSE(Control<QWidget>(f, "PassWordPanel")->isVisibleTo(&f));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    Button(f, "OKBtn")->click();
  });
  // Kind 0 returns the bare text without the "\r" mark.
  EXPECT_EQ(InputName("名前", "old", 0), "old");
}

TEST_F(InputDialogTest, KeysTheValuePromptDoesNotUseGoToTheBoardWindow) {
  WhileShown([](TInputDlgF& f) {
    Type(f, "NewValEdit", "a");
    Button(f, "OKBtn")->click();
  });
  EXPECT_EQ(InputName("名前", "", 0), "a");
  // One typed letter reaches the board window twice: first as key code 65, the code of the A key,
  // then as character 97, a lowercase "a".
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"down:65", "press:97"}));
}

// --- Passwords ---

class PasswordPromptTest : public InputDialogTest {
 protected:
  // Only builds the path inside the temporary folder; the file does not exist until a test or the
  // dialog writes it.
  std::string PasswordFile() const { return (folder.path() + "/locked_Password.txt").toStdString(); }
};

TEST_F(PasswordPromptTest, OkIsEnabledOnlyWhileTheTypedTextIsExactlyThePassword) {
  WhileShown([](TInputDlgF& f) {
    QPushButton* ok = Button(f, "PasswordOkBtn");
    EXPECT_FALSE(ok->isEnabled());
    // Near misses on each side: wrong case, one character short, one too many, and nothing at all.
    for (const char* typed : {"Secret", "secre", "secret1", "SECRET", ""}) {
      Type(f, "MaskEdit1", typed);
      EXPECT_FALSE(ok->isEnabled()) << typed;
      // Enter does nothing while OK is disabled: the dialog stays.
      Key(Edit(f, "MaskEdit1"), Qt::Key_Return);
      // A result of 0 means that the dialog has not been closed.
      EXPECT_EQ(f.result(), 0) << typed;
    }
    Type(f, "MaskEdit1", "secret");
    EXPECT_TRUE(ok->isEnabled());
    // Cancelling with the right password typed must still refuse the document and write no file,
    // which the checks after the call confirm.
    Button(f, "CancleBtn")->click();
  });
  EXPECT_FALSE(dialogs.AskDocumentPassword("ﾊﾟｽﾜｰﾄﾞ入力 - locked.bhn", "secret", PasswordFile()));
  EXPECT_EQ(title, "ﾊﾟｽﾜｰﾄﾞ入力 - locked.bhn");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(PasswordFile())));
}

TEST_F(PasswordPromptTest, TheEditShowsStarsAndTakesNoInputMethodAndNoKeyLeavesIt) {
  WhileShown([](TInputDlgF& f) {
    QLineEdit* edit = Edit(f, "MaskEdit1");
    Type(f, "MaskEdit1", "abc");
    EXPECT_EQ(edit->displayText().toStdString(), "***");
    // With input methods off, the password is typed as plain keys and is not composed in an input
    // method's own window.
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));
    Button(f, "CancleBtn")->click();
  });
  dialogs.AskDocumentPassword("t", "secret", PasswordFile());
  // Unlike the value prompt, this one forwards no keys, so the board window gets none of the
  // password's characters.
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(PasswordPromptTest, TheRightPasswordAndEnterWriteTheFileTheOpenerAcceptsNextTime) {
  WhileShown([](TInputDlgF& f) {
    EXPECT_TRUE(Control<QCheckBox>(f, "SavePasswordTextCBox")->isVisibleTo(&f));
    EXPECT_TRUE(Control<QCheckBox>(f, "SavePasswordTextCBox")->isChecked());
    Type(f, "MaskEdit1", "secret");
    Key(Edit(f, "MaskEdit1"), Qt::Key_Return);
  });
  // A file of the old days, readable by all, is replaced.
  std::ofstream(PasswordFile()) << "old";
  ::chmod(PasswordFile().c_str(), 0644);
  // The handler above has not run yet at this point; the old file is already in place when the
  // dialog opens and writes its own.
  EXPECT_TRUE(dialogs.AskDocumentPassword("t", "secret", PasswordFile()));
  EXPECT_EQ(ReadFile(PasswordFile()), PasswordFileText("secret"));
  struct stat info {};
  ASSERT_EQ(::stat(PasswordFile().c_str(), &info), 0);
  // The mask drops the file type bits. Mode 0600 lets just the owner read and write; writing into
  // the existing file without changing its mode would have left 0644.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(PasswordFileAccepts("secret", PasswordFile()));
  // The stored code is case-sensitive, like the prompt itself.
  EXPECT_FALSE(PasswordFileAccepts("secreT", PasswordFile()));
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(PasswordPromptTest, AnUntickedBoxWritesNoFile) {
  WhileShown([](TInputDlgF& f) {
    Control<QCheckBox>(f, "SavePasswordTextCBox")->setChecked(false);
    Type(f, "MaskEdit1", "secret");
    Button(f, "PasswordOkBtn")->click();
  });
  // The box is ticked by default, so it is the handler's untick that keeps the file from being
  // written while the password is still accepted.
  EXPECT_TRUE(dialogs.AskDocumentPassword("t", "secret", PasswordFile()));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(PasswordFile())));
}

TEST_F(PasswordPromptTest, ADocumentWithoutAFileIsNotOfferedTheBox) {
  WhileShown([](TInputDlgF& f) {
    EXPECT_FALSE(Control<QCheckBox>(f, "SavePasswordTextCBox")->isVisibleTo(&f));
    EXPECT_FALSE(Control<QCheckBox>(f, "SavePasswordTextCBox")->isChecked());
    Type(f, "MaskEdit1", "secret");
    Button(f, "PasswordOkBtn")->click();
  });
  // An empty path stands for a document without a file. The folder check below shows that no file
  // was written there under some other name.
  EXPECT_TRUE(dialogs.AskDocumentPassword("t", "secret", ""));
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(PasswordPromptTest, AFileThatCannotBeWrittenIsWarnedAndThePasswordStillOpens) {
  // The parent folder is never created, so opening the file for writing fails.
  const std::string unwritable = (folder.path() + "/missing/locked_Password.txt").toStdString();
  WhileShown([](TInputDlgF& f) {
    Type(f, "MaskEdit1", "secret");
    Button(f, "PasswordOkBtn")->click();
  });
  EXPECT_TRUE(dialogs.AskDocumentPassword("t", "secret", unwritable));
  // Comparing the whole list checks that there is exactly one warning as well as its text, which
  // includes the path that failed.
  EXPECT_EQ(Warnings(), std::vector<std::string>{"ﾃｷｽﾄﾌｧｲﾙへの保存が出来ません。\n" + unwritable +
                                                 "\n\nﾊﾟｽﾜｰﾄﾞの保存は行われませんでした。"});
}

TEST_F(PasswordPromptTest, ThePlayerAsksThroughTheSameDialog) {
  PlayerDialogsServices player;
  // Takes the place of the fixture's dialogs for this test, so DialogsService() below leads to the
  // player's services.
  platform::ScopedService<DialogsSlot, DialogsServices> playerSlot{&player};
  WhileShown([](TInputDlgF& f) {
    Type(f, "MaskEdit1", "secret");
    // Key_Enter is the keypad key, where the other tests send Key_Return; both must confirm the
    // password.
    Key(Edit(f, "MaskEdit1"), Qt::Key_Enter);
  });
  EXPECT_TRUE(DialogsService().AskDocumentPassword("t", "secret", PasswordFile()));
  EXPECT_TRUE(PasswordFileAccepts("secret", PasswordFile()));
}

// --- Image sizes ---

class ImageSizePromptTest : public InputDialogTest {
 protected:
  // The form is driven directly here, without a modal show. Data has to be filled before FormShow,
  // which makes the list and the first size from it.
  ImageSizePromptTest() {
    form.Data.Mode = kInputImageSizeMode;
    form.Data.RootWidth = 640;
    form.Data.RootHeight = 480;
    form.FormShow();
  }
  void Choose(int index) {
    auto* list = Control<QComboBox>(form, "SizeSelectCBox");
    list->setCurrentIndex(index);
    // The handler is called by hand because setting the index already selected signals no change.
    // That lets a test choose the same entry twice and have it act twice.
    form.SizeSelectCBoxClick(*list);
  }
  TInputDlgF form{nullptr};
};

TEST_F(ImageSizePromptTest, TheListComesFromTheRootAndEachChoiceSetsTheEdits) {
  auto* list = Control<QComboBox>(form, "SizeSelectCBox");
  ASSERT_EQ(list->count(), 9);
  EXPECT_EQ(list->itemText(8).toStdString(), "1440x1080");
  EXPECT_EQ(form.ImageSize(), std::pair(640, 480));
  Choose(1);
  Choose(1);
  // The factors build on the size in the edits: 640x480 doubled twice is 2560x1920, and halving
  // then gives 1280x960. Entry 0 goes back to the root's size whatever the edits hold.
  EXPECT_EQ(form.ImageSize(), std::pair(2560, 1920));
  Choose(2);
  EXPECT_EQ(form.ImageSize(), std::pair(1280, 960));
  Choose(3);
  EXPECT_EQ(form.ImageSize(), std::pair(160, 120));
  Choose(0);
  EXPECT_EQ(form.ImageSize(), std::pair(640, 480));
  // The list is made again at the next show, for the root's size then.
  form.Data.RootWidth = 100;
  form.FormShow();
  // The root is now 100x480, so the width for height 120 is 120 * 100 / 480 = 25.
  EXPECT_EQ(list->itemText(3).toStdString(), "25x120");
}

TEST_F(ImageSizePromptTest, TypedSizesAreHeldToOneTo32768) {
  Edit(form, "SaveSizeWEdit")->setText("99999");
  Edit(form, "SaveSizeHEdit")->setText("0");
  EXPECT_EQ(form.ImageSize(), std::pair(32768, 1));
  Choose(1);
  // Doubling starts from the held size 32768x1, not from the typed texts: the width stays at the
  // limit and the height becomes 2.
  EXPECT_EQ(form.ImageSize(), std::pair(32768, 2));
}

TEST_F(ImageSizePromptTest, EnterOnOkSetsTheFlagAndEscapeLeavesItClear) {
  Key(Button(form, "SizeOKBtn"), Qt::Key_Return);
  EXPECT_TRUE(form.Data.OKFlag);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The same form is shown again, and FormShow must clear the flag left by the first OK. Otherwise
  // Escape would look like a confirmed size.
  form.FormShow();
  EXPECT_FALSE(form.Data.OKFlag);
  Key(Edit(form, "SaveSizeWEdit"), Qt::Key_Escape);
  EXPECT_FALSE(form.Data.OKFlag);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

// --- Page ranges ---

struct PageGroupCase {
  const char* name;
  const char* button;
  // Pairs of edit name and text, typed in this order before the button is pressed; fields not
  // listed keep the values they were shown with.
  std::vector<std::pair<const char*, const char*>> typed;
  DialogsServices::PageEditResult result;
};

class PageRangePromptTest : public InputDialogTest, public ::testing::WithParamInterface<PageGroupCase> {};

TEST_P(PageRangePromptTest, EachGroupAnswersItsOperationAndItsFields) {
  const PageGroupCase c = GetParam();
  // Capturing c by reference works because the handler runs inside the ShowPageEditDlg call below,
  // while c is still alive.
  WhileShown([&c](TInputDlgF& f) {
    for (const auto& [edit, text] : c.typed) Type(f, edit, text);
    Press(f, c.button);
  });
  // Page 3 of 10 fills the fields: the ranges start at 3, and the shuffle ends at 9, the last page
  // counted from 0.
  const DialogsServices::PageEditResult r = dialogs.ShowPageEditDlg(3, 10);
  EXPECT_EQ(title, "ページ編集");
  EXPECT_EQ(r.code, c.result.code);
  EXPECT_EQ(r.first, c.result.first);
  EXPECT_EQ(r.last, c.result.last);
  EXPECT_EQ(r.third, c.result.third);
}

// The code is 0 for move, 1 for shuffle, 2 for delete and 3 for save; -1 with zeros means no
// operation. Numbers are read from the start of the text, so "12pages" gives 12, while an empty
// text or "x" gives 0. In EnterOnAButton just the start is typed, so the end stays 3 and the
// result is {2, 1, 3, 0}.
INSTANTIATE_TEST_SUITE_P(
    Groups, PageRangePromptTest,
    ::testing::Values(
        // As shown: move 3, 3, 0; shuffle 3, 9, 1; delete and save 3, 3.
        PageGroupCase{"MoveAsShown", "MovePageBtn", {}, {0, 3, 3, 0}},
        PageGroupCase{"ShuffleAsShown", "ShufflePageBtn", {}, {1, 3, 9, 1}},
        PageGroupCase{"DeleteAsShown", "DelPageBtn", {}, {2, 3, 3, 0}},
        PageGroupCase{"SaveAsShown", "SavePageBtn", {}, {3, 3, 3, 0}},
        PageGroupCase{"MoveTyped", "MovePageBtn", {{"MoveSEdit", "1"}, {"MoveEEdit", "12pages"}, {"MoveToEdit", ""}},
                      {0, 1, 12, 0}},
        PageGroupCase{"ShuffleHuge", "ShufflePageBtn", {{"SfSEdit", "-99999999999"}, {"SfIntEdit", "99999999999"}},
                      {1, kInt32Min, 9, kInt32Max}},
        PageGroupCase{"SaveTyped", "SavePageBtn", {{"SaveSEdit", "0"}, {"SaveEEdit", "x"}}, {3, 0, 0, 0}},
        PageGroupCase{"Cancel", "CancelBtn2", {{"MoveSEdit", "1"}}, {-1, 0, 0, 0}},
        PageGroupCase{"Escape", "Escape:MoveSEdit", {{"MoveSEdit", "1"}}, {-1, 0, 0, 0}},
        // Enter in a field runs no group; Enter on a group's button runs that group.
        PageGroupCase{"EnterInAField", "Enter:DelPageSEdit", {{"DelPageSEdit", "1"}}, {-1, 0, 0, 0}},
        PageGroupCase{"EnterOnAButton", "Enter:DelPageBtn", {{"DelPageSEdit", "1"}}, {2, 1, 3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the whole path from the engine through the dialog and back to the board. Pages count from 0
// and both ends belong to the range, so deleting 1 to 2 of the four leaves p0 and p3.
TEST_F(InputDialogTest, PageEditingDeletesTheRangeTheDialogNames) {
  for (int32_t p = 0; p < 4; ++p) pb.board->SetPageName(p, "p" + std::to_string(p));
  WhileShown([](TInputDlgF& f) {
    Type(f, "DelPageSEdit", "1");
    Type(f, "DelPageEEdit", "2");
    Button(f, "DelPageBtn")->click();
  });
  pb.engine.EditPages();
  // Asserted rather than expected, because the names below are read by page number.
  ASSERT_EQ(pb.board->PageCount(), 2);
  EXPECT_EQ(pb.board->GetPageName(0), "p0");
  EXPECT_EQ(pb.board->GetPageName(1), "p3");
}

// --- The slide show ---

struct SlideCase {
  const char* name;
  // Selects which program's rules apply, through the global mode flags.
  bool player;
  int item;
  bool fullScreen;
  const char* button;
  int32_t word;  // the engine's slide-show word after the dialog (it starts as 77)
  std::vector<std::string> posted;
  // Whether the hold on page input, set before the dialog opens, is gone afterwards.
  bool holdCleared;
};

class SlideShowPromptTest : public InputDialogTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideShowPromptTest, TheStartButtonFollowsTheShareOrStartsTheShow) {
  const SlideCase c = GetParam();
  // The mode flags are shared by the whole process, so the old value is put back as soon as the
  // dialog returns, or later tests would run as the player.
  const bool wasPlayer = ModeFlags().player;
  ModeFlags().player = c.player;
  // None of the list entries gives the word 77, so finding it afterwards proves that the dialog
  // did not write the setting.
  pb.engine.Settings.SlideShow = 77;
  pb.services.net.holdsPageInput = true;
  WhileShown([&c](TInputDlgF& f) {
    auto* list = Control<QComboBox>(f, "PageTimeCBox");
    // The dialog opens on entry 0 with full screen off; the case's own choice is made after this
    // check.
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_FALSE(Control<QCheckBox>(f, "FullScreenCBox")->isChecked());
    list->setCurrentIndex(c.item);
    Control<QCheckBox>(f, "FullScreenCBox")->setChecked(c.fullScreen);
    Press(f, c.button);
  });
  dialogs.ShowSlideShowDlg();
  ModeFlags().player = wasPlayer;
  EXPECT_EQ(title, "自動ページ更新");
  EXPECT_EQ(pb.engine.Settings.SlideShow, c.word);
  EXPECT_EQ(shell.calls, c.posted);
  EXPECT_EQ(!pb.services.net.holdsPageInput, c.holdCleared);
}

// Entry 0 releases the hold and leaves the word alone, without posting a command; in the player
// even the hold stays. The other entries store the index less one, plus 0x10000 when not full
// screen: entry 3 in the window gives 0x10002. The posted parameter is 0, so the mode travels in
// the engine's setting and not in the command.
INSTANTIATE_TEST_SUITE_P(
    Items, SlideShowPromptTest,
    ::testing::Values(SlideCase{"FollowTheShare", false, 0, false, "SlideShowOKBtn", 77, {}, true},
                      SlideCase{"MouseButtonsInTheWindow", false, 1, false, "SlideShowOKBtn", 0x10000,
                                {"post:73:0"}, false},
                      SlideCase{"FiveSecondsFullScreen", false, 12, true, "SlideShowOKBtn", 11, {"post:73:0"},
                                false},
                      SlideCase{"Cancel", false, 4, true, "SlidShowCancelBtn", 77, {}, false},
                      SlideCase{"EnterOnStart", false, 3, false, "Enter:SlideShowOKBtn", 0x10002, {"post:73:0"},
                                false},
                      SlideCase{"Escape", false, 3, false, "Escape:PageTimeCBox", 77, {}, false},
                      // The player has no share to follow, and numbers the command 53.
                      SlideCase{"PlayerFollowsNothing", true, 0, false, "SlideShowOKBtn", 77, {}, false},
                      SlideCase{"PlayerPageTimes", true, 2, false, "SlideShowOKBtn", 0x10001, {"post:53:0"},
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::inputdlg_test
