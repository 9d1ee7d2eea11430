// The text editor window by QTest: binding, loading, the change path into the part, the deferred fit
// through the board window's queue, a new part from the first typed character, hiding, keys, formatting
// and the two ways OK ends editing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Vfile.h"
#include "dialogs/Formservices.h"
#include "dialogs/Texteditform.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Richtext.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingServices.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The board window as far as the editor reaches it: its shown document and a command queue that the
// test runs as the window's update pass would.
class EditorQueueShell final : public NullShellServices {
 public:
  // The editor pointer is kept as a bare address: it is compared and handed back, and nothing here
  // dereferences it. PostCommand leaves it null, so only PostEditorCommand ties an entry to one
  // editor.
  struct Posted {
    int32_t code;
    const void* data;
    TObj* part;
  };
  TObj* DocumentRoot() override { return root; }
  void PostCommand(int32_t code, TObj* part, int32_t) override { queue.push_back({code, part, nullptr}); }
  void PostEditorCommand(int32_t code, const void* editor, TObj* part) override {
    queue.push_back({code, editor, part});
  }
  // A command counts only when code, editor and part all match, so a fit waiting for another part
  // or another editor does not hide the need for a new one.
  int32_t CountEditorCommands(int32_t code, const void* editor, TObj* part) override {
    return static_cast<int32_t>(std::count_if(queue.begin(), queue.end(), [&](const Posted& p) {
      return p.code == code && p.data == editor && p.part == part;
    }));
  }
  // Counts by code alone, whichever editor or part the command names.
  int32_t Count(int32_t code) const {
    return static_cast<int32_t>(
        std::count_if(queue.begin(), queue.end(), [code](const Posted& p) { return p.code == code; }));
  }
  // The update pass: each queued command as the board window carries it out.
  void RunQueue() {
    // The queue is emptied before the loop because carrying out a command may post another. That
    // one waits for the next pass, and the push does not invalidate the iteration.
    std::vector<Posted> items;
    items.swap(queue);
    for (const Posted& item : items) {
      DialogsServices& dialogs = DialogsService();
      // Code 16 carries both an editor and a part; the part is passed by reference, so an entry
      // without one is skipped.
      if (item.code == 16 && item.part != nullptr)
        dialogs.FitPartToText(const_cast<void*>(item.data), *item.part);
      // Code 68 names no editor and closes the global one, while 69 hands over the address of the
      // editor it was posted for.
      if (item.code == 68) dialogs.TextEditorApplyAndClose();
      if (item.code == 69) dialogs.TextEditorCalcAndClose(const_cast<void*>(item.data));
    }
  }
  TObj* root = nullptr;
  std::vector<Posted> queue;
};

// The cast is unchecked, so the part must be of kindText; a shape or control has other kind data.
TTextObjData& DataOf(TObj& part) { return static_cast<TTextObjData&>(*part.kindData); }

// The part's text record as stored in "<path>!0", its RTF read back through the text model.
platform::RichText StoredRichText(TObj& part) {
  // A stream that cannot be read counts as no bytes, so a missing record shows up as a difference
  // in the text and not as a crash here.
  TVFile stream(part.root->container.get(), part.GetFullPath() + "!0");
  const TextRecord record = ReadTextRecord(stream.ReadWhole().value_or(std::vector<uint8_t>{}));
  platform::RichText text;
  text.ReadRtf(std::string_view(reinterpret_cast<const char*>(record.Rtf.data()), record.Rtf.size()));
  return text;
}

// The fixture builds a board of 1000 by 600 with two text parts and puts its own shell, user
// interface and dialog services into the global slots. Tests drive a real TTextEditF and then look
// at the part, at the service log and at the shell's queue. Nothing posted to that queue happens
// until the test calls RunQueue.
class TextEditForm : public ::testing::Test {
 protected:
  // The kind has to be registered before SetUp creates the first text part.
  static void SetUpTestSuite() { RegisterTextKind(); }
  void SetUp() override {
    ModeFlags().BoardRunning = true;
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 1000;
    root->height = 600;
    // The shell borrows the root; the fixture owns it.
    shell.root = root.get();
    a = MakeText("A", "hello");
    b = MakeText("B", "other");
    // The transform is global state and one test moves its offset far away, so each test starts
    // from a fresh one.
    ViewTransform() = BoardViewTransform{};
  }
  void TearDown() override {
    // The parts go here and not with the members, while the service slots of the fixture are still
    // filled.
    root.reset();
    ModeFlags().BoardRunning = false;
  }
  TObj* MakeText(const char* name, const char* text) {
    TObj* part = TObj::CreateChild(*root, name, kindText, 0);
    // AutoSize goes off before the size is set, so that the 200 by 50 the tests count on does not
    // give way to the size of the text.
    DataOf(*part).AutoSize = 0;
    part->SetSize(200, 50, nullptr);
    part->SetObjText(text);
    return part;
  }
  // The global editor, shown for `part` as the whiteboard engine shows it.
  TTextEditF& Open(TObj& part, int32_t startCode = -2) {
    // The third argument is the template part. A stands in for it in each test that opens the
    // editor this way, even when A is also the part being edited.
    dialogs.ShowTextEditor(false, part, *a, TRect{100, 100, 300, 150}, startCode);
    return *dialogs.TextEdit();
  }
  std::string Shown(TTextEditF& form) { return form.RichEdit->toPlainText().toStdString(); }

  // Each slot is declared after the object it points to. Members are destroyed in reverse order,
  // so a slot lets go of its service before that service is gone.
  testing::RecordingServices services;
  platform::QtUiHost ui;
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> uiSlot{&ui};
  EditorQueueShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  FormDialogsServices dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  std::unique_ptr<TObj> root;
  // Both point into the tree that root owns and are valid until TearDown.
  TObj* a = nullptr;
  TObj* b = nullptr;
};

TEST_F(TextEditForm, BindingTheSamePartAgainDoesNothingAnotherReportsTheFormerWithItsSnapshot) {
  TTextEditF& form = Open(*a);
  EXPECT_EQ(form.BoundPart(), a);
  EXPECT_EQ(Shown(form), "hello");
  // Opening the editor writes entries of its own; they are dropped so that only those of the next
  // SetPart are looked at.
  services.log.Clear();
  form.SetPart(a);
  EXPECT_TRUE(services.log.Starting({"added-removed:"}).empty());
  form.SetPart(b);
  EXPECT_EQ(form.BoundPart(), b);
  EXPECT_EQ(Shown(form), "other");
  // The snapshot taken when A was bound stands for its former state.
  EXPECT_EQ(services.log.Starting({"added-removed:"}), std::vector<std::string>{"added-removed:A:A:-1:none"});
}

TEST_F(TextEditForm, ANonTextPartUnbindsAndLeavesAnEmptiedCopyOfTheLastPartToTypeInto) {
  TTextEditF& form = Open(*a);
  // Vertical writing serves as the mark of A: the work part must still have it although its text
  // is gone.
  DataOf(*a).Vertical = 1;
  DataOf(*a).Save(nullptr);
  TObj* shape = TObj::CreateChild(*root, "S", kindShape, 0);
  form.SetPart(shape);
  EXPECT_EQ(form.BoundPart(), nullptr);
  ASSERT_NE(form.WorkPart(), nullptr);
  EXPECT_EQ(form.WorkPart()->text, "");
  EXPECT_EQ(DataOf(*form.WorkPart()).Vertical, 1);
  // The control may show white space for an empty text, hence the trim.
  EXPECT_TRUE(form.RichEdit->toPlainText().trimmed().isEmpty());
}

TEST_F(TextEditForm, FirstShowIsBesideThePartAtTheFirstSizeWithTheCaption) {
  TTextEditF& form = Open(*a);
  EXPECT_EQ(form.size(), QSize(642, 270));
  EXPECT_EQ(form.windowTitle().toStdString(), " ﾃｷｽﾄ - A ( 1 , 6 )");
  EXPECT_TRUE(form.OKBtn->isVisible());
  EXPECT_TRUE(form.CalcBtn->isVisible());
  // OK sits near the right edge, leaving room for little more than the calculation button: its own
  // right end is less than that button's width plus 30 pixels away from the edge.
  EXPECT_GT(form.OKBtn->x() + form.OKBtn->width(), form.width() - form.CalcBtn->width() - 30);
  EXPECT_LT(form.OKBtn->x(), form.CalcBtn->x());
}

// Whatever the panel's layout, the size box shows every size whole, in the box and in its list, and the
// font box the standard font's name.
TEST_F(TextEditForm, TheSizeAndFontBoxesShowTheirTextsWholeInBothLayouts) {
  TTextEditF& form = Open(*a);
  // The two widths lie on either side of 619 pixels, where the panel changes from one row to two.
  for (const int width : {700, 600}) {
    form.resize(width, 300);
    form.FontName->setEditText(QString::fromUtf8("ＭＳ ゴシック"));
    for (const char* size : {"8", "72", "100", "200", "999"}) {
      SCOPED_TRACE(std::to_string(width) + " " + size);
      form.FontSize->setEditText(QString::fromUtf8(size));
      // CaptionFault answers with a description of what is cut off, so an empty string means the
      // text is shown whole.
      EXPECT_EQ(testing::formlayout::CaptionFault(*form.FontSize), "");
      EXPECT_EQ(testing::formlayout::CaptionFault(*form.FontName), "");
    }
  }
}

// Every control of the editor can be read in both layouts of its panel, in the board's mode and in the
// standard mode of the settings.
TEST_F(TextEditForm, ItsControlsCanBeReadInBothLayoutsAndModes) {
  // The template is declared before the editor bound to it and so outlives it.
  std::unique_ptr<TObj> textTemplate = TObj::CreateRoot("Text", kindText);
  TTextEditF standard(nullptr);
  // The last argument selects the standard mode. SetOpening comes before SetPart throughout these
  // tests, so the mode and the template are known when the part is bound.
  standard.SetOpening(textTemplate.get(), TRect{}, 0, true);
  standard.SetPart(textTemplate.get());
  // Overlaps that belong to the design are listed by name, so that a new one still fails the test.
  const std::vector<std::string> intended = {
      // The tool buttons stand at x 47 and 68, 22 wide: these two share a column of pixels.
      "TextBkColorEditBtn overlaps ApplayMagBtn",
      // The buttons are anchored to the bottom right corner, over the text that fills the form.
      "RichEdit overlaps OKBtn",
      "RichEdit overlaps CalcBtn",
  };
  for (TTextEditF* form : {&Open(*a), &standard}) {
    form->show();
    // The layout is measured only once the window is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    for (const int width : {700, 600}) {
      SCOPED_TRACE(std::to_string(width));
      form->resize(width, 300);
      EXPECT_EQ(testing::LayoutFaultsBut(*form, intended), std::vector<std::string>{});
    }
    form->hide();
  }
}

// Pins the switch to the exact pixel. The second row adds 24 pixels: the panel grows from 28 to
// 52, and the bold button moves from y 3 to y 27.
TEST_F(TextEditForm, ThePanelTakesOneRowFrom619PixelsAndTwoBelow) {
  TTextEditF& form = Open(*a);
  form.resize(619, 300);
  EXPECT_EQ(form.Panel1->height(), 28);
  EXPECT_EQ(form.BoldBtn->pos(), QPoint(429, 3));
  form.resize(618, 300);
  EXPECT_EQ(form.Panel1->height(), 52);
  EXPECT_EQ(form.BoldBtn->pos(), QPoint(81, 27));
  EXPECT_EQ(form.GrayBtn->pos(), QPoint(81 + 158, 27));
  // The text begins right where the panel ends, so it has to move down along with it.
  EXPECT_EQ(form.RichEdit->y(), 52);
}

TEST_F(TextEditForm, ThePartsPlainTextWinsOverAStaleRtf) {
  // As a part read from a file holds it until its next rendering: its text newer than its RTF.
  DataOf(*a).Save(nullptr);
  // Both copies of the text are changed by hand without saving, which leaves the RTF at "hello".
  a->text = "changed elsewhere";
  DataOf(*a).Text = u"changed elsewhere";
  TTextEditF& form = Open(*a);
  EXPECT_EQ(Shown(form), "changed elsewhere");
}

TEST_F(TextEditForm, TypingGoesIntoThePartWithItsNoticeAndTenKeysQueueOneFit) {
  TTextEditF& form = Open(*a);
  services.log.Clear();
  QTest::keyClicks(form.RichEdit, "0123456789");
  EXPECT_EQ(a->text, "hello0123456789");
  EXPECT_EQ(DataOf(*a).Text, u"hello0123456789");
  // Each key sends its own notice although the fit is queued just once. The first notice carries
  // the text from before the change, "hello".
  const std::vector<std::string> notices = services.log.Starting({"notice:A:10"});
  ASSERT_EQ(notices.size(), 10u);
  EXPECT_EQ(notices.front(), "notice:A:10:none:hello:-1");
  // Ten keys leave one command because a fit already waiting for the same editor and part covers
  // the later keys too.
  EXPECT_EQ(shell.Count(16), 1);
  shell.RunQueue();
  EXPECT_EQ(shell.Count(16), 0);
  // The stored record reads back as what the editor shows.
  EXPECT_TRUE(StoredRichText(*a) == form.RichEdit->Content());
}

TEST_F(TextEditForm, AFitGrowsThePartButNeverShrinksItWithoutAutoSize) {
  // The height is more than one line of text needs, so a fit that shrank the part would show in
  // it.
  a->SetSize(200, 100, nullptr);
  TTextEditF& form = Open(*a);
  // Sixty wide letters cannot fit into 200 pixels, so the width has to grow.
  QTest::keyClicks(form.RichEdit, std::string(60, 'W').c_str());
  shell.RunQueue();
  EXPECT_GT(a->width, 200);
  EXPECT_EQ(a->height, 100);
  const int32_t wide = a->width;
  // With the text gone the needed width is far smaller, yet the part must keep the width it
  // reached.
  form.RichEdit->selectAll();
  QTest::keyClick(form.RichEdit, Qt::Key_Delete);
  shell.RunQueue();
  EXPECT_EQ(a->width, wide);
}

TEST_F(TextEditForm, TheEditorAndThePartKeepTheFirst2048Characters) {
  TTextEditF& form = Open(*a);
  form.RichEdit->selectAll();
  // Of the 2100 characters pasted the last 52 must be dropped, in the editor and in the part
  // alike.
  ui.SetClipboardRichText("", std::string(2100, 'x'));
  form.PasteMItemClick();
  EXPECT_EQ(form.RichEdit->toPlainText().size(), 2048);
  EXPECT_EQ(a->text.size(), 2048u);
  // The text is already at the limit, so one more key must change neither side.
  QTest::keyClick(form.RichEdit, Qt::Key_Y);
  EXPECT_EQ(form.RichEdit->toPlainText().size(), 2048);
  EXPECT_EQ(a->text, std::string(2048, 'x'));
}

TEST_F(TextEditForm, TheFirstCharacterInAnUnboundEditorMakesOneNewPartAtTheClampedPoint) {
  TTextEditF form(nullptr);
  // Binding a shape leaves the editor without a part but with a work part to type into, which is
  // the state this test starts from.
  TObj* shape = TObj::CreateChild(*root, "S", kindShape, 0);
  form.SetOpening(a, TRect{0, 0, 10, 10}, 0, false);
  form.SetPart(shape);
  form.show();
  // Counted after the shape was added, so the only growth left to see is the part made by typing.
  const size_t before = root->children.size();
  ViewTransform().offsetX = 100000;  // the pointer far right of the board
  QTest::keyClick(form.RichEdit, Qt::Key_Q);
  ASSERT_EQ(root->children.size(), before + 1);
  TObj* made = form.BoundPart();
  ASSERT_NE(made, nullptr);
  // The fit goes to the new part: the work part is on no board.
  ASSERT_EQ(shell.Count(16), 1);
  EXPECT_EQ(shell.queue.back().part, made);
  EXPECT_EQ(made->parent, root.get());
  EXPECT_EQ(made->text, "q");
  // The board is 1000 wide and the point is held to half of that, 500, however far out the pointer
  // lies.
  EXPECT_DOUBLE_EQ(made->x, 500);
  // The creation is reported once, with "none" as the former part.
  EXPECT_EQ(services.log.Starting({"added-removed:none:"}).size(), 1u);
  // The editor is bound to the new part by now, so further keys extend its text and create
  // nothing.
  QTest::keyClicks(form.RichEdit, "rs");
  EXPECT_EQ(root->children.size(), before + 1);
  EXPECT_EQ(made->text, "qrs");
  form.hide();
}

TEST_F(TextEditForm, AnEditorClosedWithNothingTypedStillTakesTypingTheNextTime) {
  TTextEditF form(nullptr);
  TObj* shape = TObj::CreateChild(*root, "S", kindShape, 0);
  form.SetOpening(a, TRect{}, 0, false);
  form.SetPart(shape);
  form.show();
  // Hiding with nothing typed must leave no part behind and must not use up the editor's ability
  // to make one.
  form.hide();
  const size_t before = root->children.size();
  // The shape is set again before the second show, just as for the first, so the editor has to get
  // ready for typing once more.
  form.SetPart(shape);
  form.show();
  QTest::keyClick(form.RichEdit, Qt::Key_Z);
  EXPECT_EQ(root->children.size(), before + 1);
  ASSERT_NE(form.BoundPart(), nullptr);
  EXPECT_EQ(form.BoundPart()->text, "z");
  form.hide();
}

TEST_F(TextEditForm, HidingRemovesAPartLeftWithBreaksOnly) {
  TTextEditF& form = Open(*a);
  // The first Return replaces the selected word and the second adds another break. The part stores
  // each break as a carriage return and a line feed, four characters in all, yet hiding counts it
  // as empty.
  form.RichEdit->selectAll();
  QTest::keyClick(form.RichEdit, Qt::Key_Return);
  QTest::keyClick(form.RichEdit, Qt::Key_Return);
  EXPECT_EQ(a->text, "\r\n\r\n");
  form.hide();
  EXPECT_EQ(form.BoundPart(), nullptr);
  // A removed part may have no pages left, or the root no list for page 0, or that list may lack
  // A; each of these counts as removed.
  EXPECT_TRUE(a->pages.empty() || root->PageList(0) == nullptr ||
              std::none_of(root->PageList(0)->begin(), root->PageList(0)->end(),
                           [this](const auto& placement) { return placement->part == a; }));
}

TEST_F(TextEditForm, OkOfTheGlobalEditorClosesOnTheNextUpdatePassAnotherClosesAtOnce) {
  TTextEditF& form = Open(*a);
  // Ctrl+Return is the key for OK. In the global editor it only posts command 68, so the window is
  // still visible until the pass has run.
  QTest::keyClick(form.RichEdit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(shell.Count(68), 1);
  shell.RunQueue();
  EXPECT_FALSE(form.isVisible());

  // This editor is not the one the dialog services hold, so its OK does not go through the queue.
  TTextEditF own(nullptr);
  own.SetOpening(a, TRect{}, -2, false);
  own.SetPart(b);
  own.show();
  QTest::keyClicks(own.RichEdit, "!");
  QTest::mouseClick(own.OKBtn, Qt::LeftButton);
  EXPECT_FALSE(own.isVisible());
  // The character typed just before OK must have reached the part although no pass was run.
  EXPECT_EQ(b->text, "other!");
}

TEST_F(TextEditForm, ACommandQueuedForAnEditorThatIsGoneDoesNothing) {
  auto gone = std::make_unique<TTextEditF>(nullptr);
  // The address stays in use after the editor is destroyed, as it would in a command still
  // waiting. Both calls may compare it with living editors but must not dereference it.
  const void* stale = gone.get();
  gone.reset();
  DialogsService().FitPartToText(const_cast<void*>(stale), *a);
  DialogsService().TextEditorCalcAndClose(const_cast<void*>(stale));
  EXPECT_EQ(a->width, 200);
}

TEST_F(TextEditForm, APartDeletedWhileBoundIsForgotten) {
  TTextEditF& form = Open(*a);
  // The dialog services are told of the deletion, and the editor must drop its pointer without
  // being closed.
  dialogs.TextEditorForgetPart(*a);
  EXPECT_EQ(form.BoundPart(), nullptr);
  // OK still has to work with no part bound, through the same queued close.
  form.OKBtnClick();
  shell.RunQueue();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(TextEditForm, KeysInsertTabAndPageDownOnTheLastPage) {
  TTextEditF& form = Open(*a);
  QTest::keyClick(form.RichEdit, Qt::Key_Insert);
  QTest::keyClick(form.RichEdit, Qt::Key_Tab);
  // The two keys together add exactly one space and no tab character.
  EXPECT_EQ(a->text, "hello ");
  // The part must belong to a running board for Page Down to post anything; the text is emptied
  // first.
  services.run.SetRunningRoot(root.get());
  form.RichEdit->selectAll();
  QTest::keyClick(form.RichEdit, Qt::Key_Delete);
  QTest::keyClick(form.RichEdit, Qt::Key_PageDown);
  EXPECT_EQ(shell.Count(47), 1);
  // With the editing tools off the same key must post nothing, so the count stays at 1. The flag
  // is global and is put back at once.
  ModeFlags().EditingTools = false;
  QTest::keyClick(form.RichEdit, Qt::Key_PageDown);
  ModeFlags().EditingTools = true;
  EXPECT_EQ(shell.Count(47), 1);
  // The service holds a plain pointer to the root, so it is cleared before TearDown destroys the
  // tree.
  services.run.SetRunningRoot(nullptr);
}

TEST_F(TextEditForm, StylesSizesAndColoursFormatTheSelection) {
  TTextEditF& form = Open(*a);
  form.RichEdit->SetSelection(0, 2);
  QTest::keyClick(form.RichEdit, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(form.BoldBtn->isChecked());
  // Size 0 is below what the editor accepts. One point is applied in its place, which the record
  // holds as 2 half-points.
  form.FontSize->setEditText("0");
  form.RichEdit->SetSelection(0, 2);
  // Ctrl with a digit of the number pad picks that entry of the colour box; entry 1 is 0xFF0000.
  QTest::keyClick(form.RichEdit, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
  shell.RunQueue();
  const platform::RichText stored = StoredRichText(*a);
  ASSERT_EQ(stored.Length(), 5);
  EXPECT_TRUE(stored.FormatAt(0).bold);
  EXPECT_FALSE(stored.FormatAt(2).bold);
  EXPECT_EQ(stored.FormatAt(1).halfPoints, 2) << "size 0 applies the smallest size";
  EXPECT_EQ(stored.FormatAt(1).colour, 0xFF0000u);
  EXPECT_EQ(stored.FormatAt(3).colour, 0u);
  EXPECT_EQ(form.ColorComboBox->currentIndex(), 1);
  // The controls show the first selected character's format.
  form.RichEdit->SetSelection(3, 0);
  // The selection is moved away and back so that the controls have to be filled again from the
  // text.
  form.RichEdit->SetSelection(0, 2);
  EXPECT_EQ(form.FontSize->currentText(), "1");
  EXPECT_TRUE(form.BoldBtn->isChecked());
  // Ctrl+Up and Ctrl+Down change the size by a point. From 1 it goes to 2, then back to 1, and the
  // second step down is held at 1.
  QTest::keyClick(form.RichEdit, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(form.FontSize->currentText(), "2");
  QTest::keyClick(form.RichEdit, Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(form.RichEdit, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(form.FontSize->currentText(), "1");
}

TEST_F(TextEditForm, VerticalWritingWithoutAutoSizeSwapsWidthAndHeight) {
  TTextEditF& form = Open(*a);
  // The part is 200 by 50, so the turn makes it 50 by 200. The fit is only queued, so the swapped
  // sizes are seen before any fit touches them.
  form.VerticalBtn->click();
  EXPECT_EQ(a->width, 50);
  EXPECT_EQ(a->height, 200);
  EXPECT_EQ(DataOf(*a).Vertical, 1);
  EXPECT_EQ(shell.Count(16), 1);
}

TEST_F(TextEditForm, ASpacingBeyondSixteenBitsIsHeldToWhatTheRecordStores) {
  TTextEditF& form = Open(*a);
  // Setting the text alone applies the value, with no Return needed. 70000 is more than a signed
  // 16-bit field holds and is cut to 32767.
  form.LineSpaceEdit->setText("70000");
  EXPECT_EQ(DataOf(*a).LineSpace, 32767);
  form.CharSpaceEdit->setText("-12");
  EXPECT_EQ(DataOf(*a).CharSpace, -12);
  // The up-down controls step within -99..99.
  form.UpDown1->stepUp();
  // UpDown1 belongs to the character spacing and follows the typed -12, so one step up gives -11
  // in the part and in the box.
  EXPECT_EQ(DataOf(*a).CharSpace, -11);
  EXPECT_EQ(form.CharSpaceEdit->text(), "-11");
  // A typed value beyond the steps puts the up-down at its end; a step goes on from there.
  EXPECT_EQ(form.UpDown2->value(), 99);
  // The typed line spacing lies beyond the steps, so the control stands at 99 and one step down
  // stores 98, not 32766.
  form.UpDown2->stepDown();
  EXPECT_EQ(DataOf(*a).LineSpace, 98);
}

TEST_F(TextEditForm, PastedRtfComesInFormattedAndPlainTextWhenTheRtfGivesNothing) {
  TTextEditF& form = Open(*a);
  platform::RichText red;
  red.SetPlainText(u"RED");
  red.ChangeFormat(0, 3, [](platform::CharFormat& f) { f.colour = 0xFF0000; });
  ui.SetClipboardRichText(red.WriteRtf(), "plain");
  form.RichEdit->selectAll();
  form.PasteMItemClick();
  EXPECT_EQ(a->text, "RED");
  EXPECT_EQ(form.RichEdit->Content().FormatAt(1).colour, 0xFF0000u);
  // This RTF is well formed but holds no text, so the paste has to fall back on the plain text
  // beside it.
  ui.SetClipboardRichText("{\\rtf1 }", "plain");
  form.RichEdit->selectAll();
  form.PasteMItemClick();
  EXPECT_EQ(a->text, "plain");
}

TEST_F(TextEditForm, CutAndCopyPutTheSelectionOnTheClipboardAsRtfAndPlainText) {
  TTextEditF& form = Open(*a);
  // Only "el" is made bold, so the copied "hel" must come back with a plain first letter and a
  // bold second one.
  form.RichEdit->SetSelection(1, 2);
  QTest::keyClick(form.RichEdit, Qt::Key_B, Qt::ControlModifier);
  form.RichEdit->SetSelection(0, 3);
  QTest::keyClick(form.RichEdit, Qt::Key_C, Qt::ControlModifier);
  platform::RichText copied;
  ASSERT_TRUE(copied.ReadRtf(ui.ClipboardRtf()));
  EXPECT_EQ(copied.PlainText(), u"hel");
  EXPECT_FALSE(copied.FormatAt(0).bold);
  EXPECT_TRUE(copied.FormatAt(1).bold);
  EXPECT_EQ(ui.ClipboardPlainText(), "hel");
  EXPECT_EQ(a->text, "hello");
  // Copying left the selection in place, so the cut takes the same three letters and leaves "lo".
  QTest::keyClick(form.RichEdit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(a->text, "lo");
  form.RichEdit->SetSelection(2, 0);
  QTest::keyClick(form.RichEdit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(a->text, "lohel");
  // The paste lands behind "lo", so position 3 is the "e" that was bold when it was cut.
  EXPECT_TRUE(form.RichEdit->Content().FormatAt(3).bold);
}

TEST_F(TextEditForm, ALoadWithoutRtfBuildsItFromThePartsText) {
  // Only the RTF is dropped; the plain text stays and is what the load builds the new RTF from.
  DataOf(*a).Rtf.clear();
  TTextEditF& form = Open(*a);
  EXPECT_EQ(Shown(form), "hello");
  EXPECT_FALSE(DataOf(*a).Rtf.empty());
  EXPECT_EQ(form.RichEdit->Content().FormatAt(0).fontName, "ＭＳ ゴシック");
}

TEST_F(TextEditForm, AlignmentKeysSetTheSelectedParagraphsAndTheButtonsFollow) {
  TTextEditF& form = Open(*a);
  // The caret ends up in the second paragraph with nothing selected, so alignment acts on the
  // paragraph that holds it.
  QTest::keyClick(form.RichEdit, Qt::Key_Return);
  QTest::keyClicks(form.RichEdit, "two");
  struct Case {
    Qt::Key key;
    platform::TextAlign align;
    QToolButton* down;
  };
  // Left comes last, so that it has to undo Right and is not met merely by the initial state.
  const Case cases[] = {{Qt::Key_E, platform::TextAlign::Center, form.CenterAlign},
                        {Qt::Key_R, platform::TextAlign::Right, form.RightAlign},
                        {Qt::Key_L, platform::TextAlign::Left, form.LeftAlign}};
  for (const Case& c : cases) {
    QTest::keyClick(form.RichEdit, c.key, Qt::ControlModifier);
    const std::vector<platform::TextLine> lines = form.RichEdit->Content().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].align, platform::TextAlign::Left) << "the first paragraph is not selected";
    EXPECT_EQ(lines[1].align, c.align);
    EXPECT_TRUE(c.down->isChecked());
  }
}

TEST_F(TextEditForm, AChosenFontSwitchesTheCharacterSetOnlyAtAnInsertionPoint) {
  TTextEditF& form = Open(*a);
  ASSERT_GT(form.FontName->count(), 0);
  int other = -1;
  // The item data of the font box holds each family's character set. The text here uses 128, so
  // the first family with another value makes the switch visible.
  for (int i = 0; i < form.FontName->count() && other < 0; ++i)
    if (form.FontName->itemData(i).toInt() != 128) other = i;
  ASSERT_GE(other, 0) << "a family of another character set is listed";
  const std::string name = form.FontName->itemText(other).toStdString();
  const int32_t charset = form.FontName->itemData(other).toInt();
  form.RichEdit->SetSelection(0, 2);
  form.FontName->setCurrentIndex(other);
  // setCurrentIndex does not emit Qt's activated signal, so the handler is called directly.
  form.FontNameSelect();
  platform::RichText content = form.RichEdit->Content();
  // With two letters selected the name changes but their character set stays at 128, and the
  // letters behind them are untouched.
  EXPECT_EQ(content.FormatAt(0).fontName, name);
  EXPECT_EQ(content.FormatAt(0).charset, 128);
  EXPECT_EQ(content.FormatAt(3).fontName, "ＭＳ ゴシック");
  form.CaretToEnd();
  form.FontName->setCurrentIndex(other);
  form.FontNameSelect();
  // At an insertion point the choice holds for what is typed next. The "!" becomes character 5 and
  // takes both the name and its character set.
  QTest::keyClicks(form.RichEdit, "!");
  content = form.RichEdit->Content();
  EXPECT_EQ(content.FormatAt(5).fontName, name);
  EXPECT_EQ(content.FormatAt(5).charset, charset);
}

TEST_F(TextEditForm, OneToOneBakesTheMagnificationIntoTheText) {
  a->SetScaleX(2);
  a->SetScaleY(2);
  TTextEditF& form = Open(*a);
  const int32_t before = form.RichEdit->Content().FormatAt(0).Points();
  // The scale of 2 moves into the part itself: the width of 200 becomes 400, the letters grow, and
  // the scale returns to 1 so the part looks the same size.
  form.ApplayMagBtn->click();
  EXPECT_DOUBLE_EQ(a->scaleX, 1);
  EXPECT_DOUBLE_EQ(a->scaleY, 1);
  EXPECT_EQ(a->width, 400);
  EXPECT_GT(form.RichEdit->Content().FormatAt(0).Points(), before) << "the editor shows the baked text";
}

TEST_F(TextEditForm, TheFontDialogFormatsTheSelectionAndThePartTakesItWithOk) {
  TTextEditF& form = Open(*a);
  form.RichEdit->SetSelection(0, 2);
  bool answered = false;
  // The key press below does not return while the dialog is open, so the answer is scheduled first
  // and runs inside the dialog's own event loop.
  QTimer::singleShot(0, &form, [&answered] {
    auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answered = true;
    QFont font = dialog->currentFont();
    font.setPointSize(30);
    font.setItalic(true);
    dialog->setCurrentFont(font);
    dialog->accept();
  });
  QTest::keyClick(form.RichEdit, Qt::Key_F, Qt::ControlModifier);
  // An assertion that fails in the lambda leaves only the lambda, so the flag shows that it really
  // got as far as the dialog.
  ASSERT_TRUE(answered);
  const platform::RichText shown = form.RichEdit->Content();
  EXPECT_TRUE(shown.FormatAt(1).italic);
  EXPECT_EQ(shown.FormatAt(1).Points(), 30);
  EXPECT_FALSE(shown.FormatAt(3).italic);
  // The part takes the font with OK.
  platform::RichText stored;
  // The RTF is taken from the part in memory, not from its stream, to show that the change has so
  // far stayed in the editor.
  stored.ReadRtf(
      std::string_view(reinterpret_cast<const char*>(DataOf(*a).Rtf.data()), DataOf(*a).Rtf.size()));
  EXPECT_FALSE(stored.FormatAt(1).italic);
  QTest::keyClick(form.RichEdit, Qt::Key_Return, Qt::ControlModifier);
  shell.RunQueue();  // OK
  shell.RunQueue();  // the fit it queued
  EXPECT_TRUE(StoredRichText(*a).FormatAt(1).italic);
}

TEST_F(TextEditForm, CalculationActsOnTheEditorItWasChosenIn) {
  TTextEditF& global = Open(*a);
  TTextEditF own(nullptr);
  own.SetOpening(a, TRect{}, -2, false);
  own.SetPart(b);
  own.show();
  services.log.Clear();
  // Shift+Return is the key for calculation. It posts command 69 with this editor's address, so
  // the pass can tell it from the global one.
  QTest::keyClick(own.RichEdit, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(own.isVisible());
  ASSERT_EQ(shell.Count(69), 1);
  shell.RunQueue();
  EXPECT_FALSE(own.isVisible());
  EXPECT_TRUE(global.isVisible());
  // Calculation and hiding both make B the active part; A, bound to the global editor, is left alone.
  EXPECT_EQ(services.log.Starting({"set-active:"}),
            (std::vector<std::string>{"set-active:B", "set-active:B"}));
}

TEST_F(TextEditForm, AutoSizeGreyAndTheirFlags) {
  TTextEditF& form = Open(*a);
  form.AutoSizeBtn->click();
  EXPECT_EQ(DataOf(*a).AutoSize, 1);
  EXPECT_EQ(shell.Count(16), 1);
  shell.RunQueue();
  EXPECT_LT(a->width, 200) << "auto size fits the part to its text";
  // The flags are cleared first, so that 0x10 can only come from the click.
  a->SetChangeFlags(0);
  form.GrayBtn->click();
  EXPECT_EQ(DataOf(*a).GrayBack, 0);
  EXPECT_NE(a->changeFlags & 0x10, 0);
  EXPECT_NE(form.RichEdit->palette().color(QPalette::Base), QColor(192, 192, 192));
  // The grey background starts switched on, so the second click brings back the colour of 192 in
  // each channel.
  form.GrayBtn->click();
  EXPECT_EQ(form.RichEdit->palette().color(QPalette::Base), QColor(192, 192, 192));
}

TEST_F(TextEditForm, ResettingWithTheTemplateKeepsTheWordsInTheTemplatesFormatAndOnePage) {
  std::unique_ptr<TObj> templateRoot = TObj::CreateRoot("Lib", kindControl);
  TObj* textTemplate = TObj::CreateChild(*templateRoot, "Text", kindText, 0);
  textTemplate->SetObjText("x");
  DataOf(*textTemplate).SetColor(0x0000FF, nullptr);
  // Saved after the colour is set, so the template's stored record carries the colour that the
  // reset has to take over.
  DataOf(*textTemplate).Save(nullptr);
  // A gets a background, a second page and an angle, each of which the reset must undo while its
  // words stay.
  DataOf(*a).SetBkColorAll(0xFF00FF00);
  a->InsertPage(1, "", -1);
  a->SetAngle(30);
  dialogs.ShowTextEditor(false, *a, *textTemplate, TRect{}, -2);
  TTextEditF& form = *dialogs.TextEdit();
  ASSERT_EQ(form.BoundPart(), a);
  form.ClrAttrBtn->click();
  EXPECT_EQ(a->text, "hello");
  EXPECT_EQ(form.RichEdit->Content().FormatAt(0).colour, 0x0000FFu);
  EXPECT_EQ(DataOf(*a).BkColorData0, nullptr);
  EXPECT_EQ(a->PageCount(), 1);
  EXPECT_EQ(a->angle, 0);
  EXPECT_EQ(form.RichEdit->SelLength(), 0);
}

TEST_F(TextEditForm, ResettingWithoutATemplatePutsEveryControlBack) {
  TTextEditF form(nullptr);
  // With no template the reset falls back on fixed values: automatic size, horizontal writing, no
  // extra spacing, 20 points, black and not bold.
  form.SetOpening(nullptr, TRect{}, -2, false);
  form.SetPart(a);
  form.show();
  // The bold, vertical and spacing changes give the reset something to undo in the text, in the
  // buttons and in the part.
  form.RichEdit->selectAll();
  QTest::keyClick(form.RichEdit, Qt::Key_B, Qt::ControlModifier);
  form.VerticalBtn->click();
  form.LineSpaceEdit->setText("7");
  form.ClrAttrBtn->click();
  EXPECT_TRUE(form.AutoSizeBtn->isChecked());
  EXPECT_FALSE(form.VerticalBtn->isChecked());
  EXPECT_EQ(DataOf(*a).Vertical, 0);
  EXPECT_EQ(DataOf(*a).LineSpace, 0);
  EXPECT_EQ(DataOf(*a).AutoSize, 1);
  const platform::RichText content = form.RichEdit->Content();
  EXPECT_FALSE(content.FormatAt(0).bold);
  EXPECT_EQ(content.FormatAt(0).Points(), 20);
  EXPECT_EQ(content.FormatAt(0).colour, 0u);
  EXPECT_EQ(a->text, "hello");
  form.hide();
}

TEST_F(TextEditForm, AutoCloseEndsEditingUnlessItsOwnDialogTakesTheActivation) {
  // The engine lives on this test's stack and is installed globally, so the previous one must be
  // put back before the test returns.
  TKRExeDM engine;
  TKRExeDM* previousEngine = ExeDM();
  InstallExeDM(&engine);
  // Switches on closing when the editor loses the activation.
  engine.Settings.OperationFlags |= 0x4000;
  TTextEditF& form = Open(*a);
  form.activateWindow();
  // A window that was never active cannot lose the activation, so the test waits for it here and
  // again after the dialog.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  bool asked = false;
  QTimer::singleShot(0, &form, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    asked = true;
    // Lets the change of activation that came with the dialog reach the editor before its
    // visibility is checked.
    QApplication::processEvents();
    EXPECT_TRUE(form.isVisible()) << "the colour dialog is the editor's own";
    dialog->close();
  });
  // Entry 8 of the colour box asks for a colour in a modal dialog. The timer is set beforehand
  // because the handler returns only when that dialog closes.
  form.ColorComboBox->setCurrentIndex(8);
  form.ColorComboBoxChange();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(form.isVisible());
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // A window that is not the editor's own: once it becomes active, the editor has to close.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(form.isVisible());
  InstallExeDM(previousEngine);
}

TEST_F(TextEditForm, TheStandardEditorFormatsTheWholeTemplateAndStoresItWhenClosed) {
  std::unique_ptr<TObj> textTemplate = TObj::CreateRoot("Text", kindText);
  textTemplate->SetObjText("テキスト");
  TTextEditF form(nullptr);
  form.SetOpening(textTemplate.get(), TRect{}, 0, true);
  form.SetPart(textTemplate.get());
  bool ran = false;
  // Runs inside ShowModal, which does not return until Ctrl+Return ends the editing.
  QTimer::singleShot(0, &form, [&] {
    ran = true;
    EXPECT_TRUE(form.isModal());
    EXPECT_FALSE(form.CalcBtn->isVisible());
    EXPECT_EQ(form.windowTitle().toStdString(), " 標準のﾃｷｽﾄ属性の設定 ( 1 , 5 )");
    // Just a caret, no selection: in this mode bold must still reach all four characters.
    form.RichEdit->SetSelection(1, 0);
    form.BoldBtn->click();
    EXPECT_EQ(form.RichEdit->SelLength(), 0) << "the selection is collapsed again";
    QTest::keyClick(form.RichEdit, Qt::Key_Return, Qt::ControlModifier);
  });
  form.ShowModal();
  ASSERT_TRUE(ran);
  EXPECT_FALSE(form.isVisible());
  // No pass of the queue was run, so the record must have been stored by closing the editor.
  const platform::RichText stored = StoredRichText(*textTemplate);
  ASSERT_EQ(stored.Length(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(stored.FormatAt(i).bold) << i;
  // Closing a board editor makes its part active, but the template is on no board and must not be.
  EXPECT_EQ(services.log.Starting({"set-active:Text"}).size(), 0u);
}

}  // namespace
}  // namespace quillory
