// The text frame dialog as a form: opening on a part, each control against the field it writes, the
// automatic switches, per-page settings, the preview, background files, OK and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "dialogs/Colorcombo.h"
#include "dialogs/Formservices.h"
#include "dialogs/Services.h"
#include "dialogs/Textbkcolorform.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory {
namespace {

// Answers the colour dialog without a window. The returned value has red 0x40, green 0x80 and blue
// 0xFF, so the free colour case below expects the opaque field value 0xFF4080FF, with red and blue
// in swapped places.
class FrameColorAnswers : public NullDialogsServices {
 public:
  bool EditColor(const std::string&, uint32_t& colour) override {
    colour = 0x00FF8040;  // 0x00BBGGRR
    return true;
  }
};

// Each test gets a fresh board with one text part and a form that is not yet shown. Members are
// destroyed in reverse order of declaration, so the form goes first, while the part, the installed
// service and the recording host still exist. Keep the form last.
class TextBkColorForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterTextKind();
    RegisterImageKinds();
  }
  // The part starts without a background block, which is why several tests can take a null
  // BkColorData0 as proof that nothing was written. The 120 x 40 size is what the preview test
  // computes its expected sizes from.
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "Note", kindText, 0);
    part->SetSize(120, 40, nullptr);
    Data().AutoSize = 0;
    Data().SetText(u"Hi", 0, nullptr);
  }
  void TearDown() override { form.hide(); }
  // The cast is unchecked, so the part must stay of the text kind.
  TTextObjData& Data() { return static_cast<TTextObjData&>(*part->kindData); }
  // The part must be set before the form is shown, since the tests read the filled controls as
  // soon as this returns.
  void Open() {
    form.SetPart(part);
    form.show();
  }
  // Follows the page selector, so a test reads the block of the page now on screen: index 1 picks
  // the other pages' block, any other index that of page 0. The cast is needed because Work()
  // hands out a const object while Block() is called on a mutable one.
  const TTextBkColorData& Shown() {
    return const_cast<textbkcolor::TextBkColorWork&>(form.Work())
        .Block(form.PageSelectComboBox->currentIndex() == 1);
  }
  // Qt emits activated only when a user picks an item, not from setCurrentIndex, so the signal is
  // raised by hand to run the handlers tied to a real choice.
  static void Choose(QComboBox& box, int index) {
    box.setCurrentIndex(index);
    box.activated(index);
  }
  testing::RecordingUiHost ui;
  FrameColorAnswers dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> installed{&dialogs};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  TTextBkColorEditF form{nullptr};
};

TEST_F(TextBkColorForm, OpeningShowsThePartsBlockAndItsLists) {
  // The child picture supplies the third entry of the background list. Two fixed entries stand
  // before it and the load entry comes last, which makes four.
  TObj::CreateChild(*part, "Back", kindPicture, 0);
  auto block = std::make_unique<TTextBkColorData>();
  block->FrameType = 9;
  block->FrameAddSizeL = 4;
  // Adding 16777216 (0x1000000) marks a margin as a percentage, so this one is shown as 10% while
  // the left margin of 4 is a plain number. As the two differ, the form must open with individual
  // margins switched on.
  block->FrameAddSizeT = 10 + 16777216;
  // The word packs two settings: the top byte 0x80 is the characters' transparency, shown as 128,
  // and the low 16 bits hold the background type, here 2 for a named child.
  block->BkTypeWord = 0x80000002;
  block->BkObjName = "Back";
  block->ShadowLength = 0;
  Data().BkColorData0 = std::move(block);
  Open();
  EXPECT_EQ(form.windowTitle(), "ﾃｷｽﾄ枠・背景 - Note");
  EXPECT_EQ(form.FrameTypeComboBox->count(), 12);
  EXPECT_EQ(form.FrameTypeComboBox->itemText(11), "枠線11");
  ASSERT_EQ(form.BkTypeComboBox->count(), 4);
  EXPECT_EQ(form.BkTypeComboBox->itemText(2), "Back");
  EXPECT_EQ(form.BkTypeComboBox->itemText(3), "(背景の読込み)");
  EXPECT_EQ(form.FrameTypeComboBox->currentIndex(), 9);
  EXPECT_EQ(form.BkTypeComboBox->currentIndex(), 2);
  EXPECT_TRUE(form.BkDispTypeComboBox->isEnabled());
  EXPECT_EQ(form.TextTrRateComboBox->currentText(), "128");
  EXPECT_EQ(form.ShadowLengthComboBox->currentText(), "なし");
  EXPECT_EQ(form.FrameAddSizeTComboBox->currentText(), "10%");
  EXPECT_TRUE(form.NotSameLRTBSizeCheckBox->isChecked());
  EXPECT_TRUE(form.FrameAddSizeTComboBox->isEnabled());
  EXPECT_FALSE(form.UseOther0PageConfigCheckBox->isChecked());
  EXPECT_FALSE(form.PageSelectComboBox->isEnabled());
  EXPECT_EQ(form.FrameColor1ComboBox->currentIndex(), 0);
  EXPECT_EQ(form.FrameColor2ComboBox->currentIndex(), 7);
}

TEST_F(TextBkColorForm, WhileAnotherDocumentRunsNoChildIsOfferedAndNothingLoads) {
  TObj::CreateChild(*part, "Back", kindPicture, 0);
  // This flag is global to the process and outlives the test, so it has to be cleared again at the
  // end or later tests would see a running board.
  ModeFlags().BoardRunning = true;  // the run engine runs no document of this part
  Open();
  EXPECT_EQ(form.BkTypeComboBox->count(), 2);
  // Index 1 is the last entry here. In the full list the last entry opens a file dialog, but in
  // this short list it must act as the plain background type 1.
  Choose(*form.BkTypeComboBox, 1);
  EXPECT_TRUE(ui.fileDialogs.empty());
  EXPECT_EQ(Shown().BkTypeWord & 0xFFFF, 1u);
  form.CancelBtnClick();
  ModeFlags().BoardRunning = false;
}

TEST_F(TextBkColorForm, ANonTextPartClosesTheDialogAtOnce) {
  TObj* picture = TObj::CreateChild(*root, "P", kindPicture, 0);
  form.SetPart(picture);
  form.show();
  // Lets events posted while showing run, so a close that is queued rather than immediate has
  // taken effect before the checks.
  QApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Work().Copy(), nullptr);
}

// One row of the control table: act drives a single control and holds judges the working block
// afterwards. The name is printed on failure, since all rows share the same assertions.
struct FrameControlCase {
  const char* name;
  std::function<void(TTextBkColorEditF&)> act;
  std::function<bool(const TTextBkColorData&)> holds;
};

TEST_F(TextBkColorForm, EachControlWritesItsField) {
  // Colours keep transparency in their top byte, so typing 64 over white gives 0x40FFFFFF. The
  // rows also cover the automatic switches: a frame width, colour or transparency turns frame type
  // 0 into 1, a background colour or transparency sets type 1, and a shadow colour or transparency
  // gives an absent shadow the length 5. The characters' transparency must leave the background
  // type at 0.
  const FrameControlCase cases[] = {
      {"frame type", [](TTextBkColorEditF& f) { Choose(*f.FrameTypeComboBox, 6); },
       [](const TTextBkColorData& b) { return b.FrameType == 6; }},
      {"width switches the frame on",
       [](TTextBkColorEditF& f) { f.FrameLineSizeComboBox->setEditText("12"); },
       [](const TTextBkColorData& b) { return b.FrameLineSize == 12 && b.FrameType == 1; }},
      {"radius", [](TTextBkColorEditF& f) { f.FrameLineRSizeComboBox->setEditText("7"); },
       [](const TTextBkColorData& b) { return b.FrameLineRSize == 7; }},
      {"frame colour 1 fixed", [](TTextBkColorEditF& f) { Choose(*f.FrameColor1ComboBox, 1); },
       [](const TTextBkColorData& b) { return b.FrameColor1 == 0xFFFF0000 && b.FrameType == 1; }},
      {"frame colour 2 free",
       [](TTextBkColorEditF& f) { Choose(*f.FrameColor2ComboBox, colorcombo::kFreeColorItem); },
       [](const TTextBkColorData& b) { return b.FrameColor2 == 0xFF4080FF; }},
      {"frame transparency 2", [](TTextBkColorEditF& f) { f.FrameTrRate2ComboBox->setEditText("64"); },
       [](const TTextBkColorData& b) { return b.FrameColor2 == 0x40FFFFFF && b.FrameType == 1; }},
      {"margins follow the left", [](TTextBkColorEditF& f) { f.FrameAddSizeLComboBox->setEditText("12%"); },
       [](const TTextBkColorData& b) {
         // With individual margins off, the left box drives all four fields, and 12% is stored as
         // 12 + 16777216 = 16777228.
         return b.FrameAddSizeL == 12 + 16777216 && b.FrameAddSizeR == b.FrameAddSizeL &&
                b.FrameAddSizeT == b.FrameAddSizeL && b.FrameAddSizeB == b.FrameAddSizeL;
       }},
      {"background colour", [](TTextBkColorEditF& f) { Choose(*f.BkColorComboBox, 6); },
       [](const TTextBkColorData& b) { return b.BkColor == 0xFF00FFFF && (b.BkTypeWord & 0xFFFF) == 1; }},
      {"background transparency", [](TTextBkColorEditF& f) { f.BkTrRateComboBox->setEditText("32"); },
       [](const TTextBkColorData& b) { return b.BkColor >> 24 == 32 && (b.BkTypeWord & 0xFFFF) == 1; }},
      {"background type", [](TTextBkColorEditF& f) { Choose(*f.BkTypeComboBox, 1); },
       [](const TTextBkColorData& b) { return (b.BkTypeWord & 0xFFFF) == 1 && b.BkObjName.empty(); }},
      {"characters' transparency", [](TTextBkColorEditF& f) { f.TextTrRateComboBox->setEditText("16"); },
       [](const TTextBkColorData& b) { return b.BkTypeWord >> 24 == 16 && (b.BkTypeWord & 0xFFFF) == 0; }},
      {"shadow distance", [](TTextBkColorEditF& f) { f.ShadowLengthComboBox->setEditText("25"); },
       [](const TTextBkColorData& b) { return b.ShadowLength == 25; }},
      {"shadow colour switches the shadow on",
       [](TTextBkColorEditF& f) { Choose(*f.ShadowColorComboBox, 2); },
       [](const TTextBkColorData& b) { return b.ShadowColor == 0xFF00FF00 && b.ShadowLength == 5; }},
      {"shadow transparency", [](TTextBkColorEditF& f) { f.ShadowTrRateComboBox->setEditText("0"); },
       [](const TTextBkColorData& b) { return b.ShadowColor == 0x00000000 && b.ShadowLength == 5; }},
  };
  // Every case opens the form anew and cancels it, so no case builds on the edits of the one
  // before.
  for (const auto& c : cases) {
    Open();
    c.act(form);
    EXPECT_TRUE(c.holds(Shown())) << c.name;
    // An edit only starts the timer and the preview is redrawn when it fires, so an active timer
    // shows that the control asked for a redraw.
    EXPECT_TRUE(form.UpdateDispTimer->isActive()) << c.name;
    form.CancelBtnClick();
    // Cancel must drop the edit; this also guarantees that the next case starts from a part
    // without a block.
    EXPECT_EQ(Data().BkColorData0, nullptr) << c.name;
  }
}

// Transparencies are held to 0 to 255, and the corrected number is written back into the box as
// well as into the block.
TEST_F(TextBkColorForm, TypedNumbersOutsideTheirRangesAreRewritten) {
  Open();
  form.FrameTrRate1ComboBox->setEditText("300");
  EXPECT_EQ(form.FrameTrRate1ComboBox->currentText(), "255");
  form.BkTrRateComboBox->setEditText("-5");
  EXPECT_EQ(form.BkTrRateComboBox->currentText(), "0");
  EXPECT_EQ(Shown().BkColor >> 24, 0u);
  form.FrameAddSizeLComboBox->setEditText("20000%");
  // At this size the percent sign is dropped and the number is stored plain, without the 16777216
  // mark that 12% receives.
  EXPECT_EQ(form.FrameAddSizeLComboBox->currentText(), "20000");
  EXPECT_EQ(Shown().FrameAddSizeL, 20000);
  EXPECT_EQ(form.FrameAddSizeBComboBox->currentText(), "20000");
  form.FrameLineSizeComboBox->setEditText("40%");
  EXPECT_EQ(Shown().FrameLineSize, 40) << "a width takes the number";
}

TEST_F(TextBkColorForm, IndividualMarginsEnableTheOtherBoxesAndOffCopiesTheLeft) {
  Open();
  EXPECT_FALSE(form.FrameAddSizeRComboBox->isEnabled());
  form.NotSameLRTBSizeCheckBox->click();
  EXPECT_TRUE(form.FrameAddSizeRComboBox->isEnabled());
  // With individual margins on, the left value no longer spreads: the right margin stays 0 and the
  // bottom takes its own 9.
  form.FrameAddSizeLComboBox->setEditText("3");
  form.FrameAddSizeBComboBox->setEditText("9");
  EXPECT_EQ(Shown().FrameAddSizeB, 9);
  EXPECT_EQ(Shown().FrameAddSizeR, 0);
  form.NotSameLRTBSizeCheckBox->click();
  EXPECT_FALSE(form.FrameAddSizeBComboBox->isEnabled());
  // Switching individual margins off discards the 9 and copies the left margin's 3 into both the
  // field and the box.
  EXPECT_EQ(Shown().FrameAddSizeB, 3);
  EXPECT_EQ(form.FrameAddSizeBComboBox->currentText(), "3");
}

// The dialog can be read as it opens on a text part with a background part to offer, and with the other
// pages' settings switched on.
TEST_F(TextBkColorForm, ItsControlsCanBeRead) {
  TObj::CreateChild(*part, "Back", kindPicture, 0);
  Open();
  // Geometry can be measured only once the window is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(testing::LayoutFaults(form), std::vector<std::string>{});
  form.UseOther0PageConfigCheckBox->click();
  Choose(*form.PageSelectComboBox, 1);
  // Runs the pending layout requests of all widgets now, so the second measurement sees the
  // positions that follow from the newly enabled controls.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_EQ(testing::LayoutFaults(form), std::vector<std::string>{});
}

TEST_F(TextBkColorForm, PerPageSettingsEditTheOtherBlockAndOkGivesTheSecondPage) {
  Open();
  // In the colour lists item 1 is red, 2 green and 4 blue, so page 0 gets 0xFFFF0000 here and the
  // other pages get 0xFF0000FF further down.
  Choose(*form.BkColorComboBox, 1);
  form.UseOther0PageConfigCheckBox->click();
  // Switching on per-page settings also ticks the action that turns the page on a click; the test
  // never ticks it itself.
  EXPECT_TRUE(form.SetNextPageMouseActionCheckBox->isChecked());
  EXPECT_TRUE(form.PageSelectComboBox->isEnabled());
  Choose(*form.PageSelectComboBox, 1);
  EXPECT_EQ(form.BkColorComboBox->currentIndex(), 1) << "the other pages start as page 0";
  Choose(*form.BkColorComboBox, 4);
  EXPECT_EQ(Shown().BkColor, 0xFF0000FFu);
  // A click on the preview turns its page, here from the other pages back to page 0, and the
  // controls must then show page 0's colour again.
  QTest::mouseClick(form.Image, Qt::LeftButton);
  EXPECT_EQ(form.PageSelectComboBox->currentIndex(), 0);
  EXPECT_EQ(form.BkColorComboBox->currentIndex(), 1);
  form.OkBtnClick();
  EXPECT_FALSE(form.isVisible());
  ASSERT_NE(Data().BkColorData0, nullptr);
  ASSERT_NE(Data().BkColorData1, nullptr);
  EXPECT_EQ(Data().BkColorData0->BkColor, 0xFFFF0000u);
  EXPECT_EQ(Data().BkColorData1->BkColor, 0xFF0000FFu);
  // OK raises the part to two pages, so that the second block has a page to appear on, and stores
  // the click action as mouse mode 1.
  EXPECT_EQ(part->PageCount(), 2);
  EXPECT_EQ(part->GetMouseMode(), 1);
  // Opened again, the dialog shows the per-page settings and the click.
  Open();
  EXPECT_TRUE(form.UseOther0PageConfigCheckBox->isChecked());
  EXPECT_TRUE(form.SetNextPageMouseActionCheckBox->isChecked());
}

TEST_F(TextBkColorForm, TheDefaultsButtonClearsEverything) {
  auto block = std::make_unique<TTextBkColorData>();
  block->FrameType = 2;
  block->FrameAddSizeR = 5;
  Data().BkColorData0 = std::move(block);
  // The mere presence of a second block is what makes the form open with per-page settings on,
  // even though its values are all defaults.
  Data().BkColorData1 = std::make_unique<TTextBkColorData>();
  Open();
  ASSERT_TRUE(form.UseOther0PageConfigCheckBox->isChecked());
  form.SetDefaultBtn->click();
  EXPECT_FALSE(form.UseOther0PageConfigCheckBox->isChecked());
  EXPECT_FALSE(form.SetNextPageMouseActionCheckBox->isChecked());
  EXPECT_FALSE(form.NotSameLRTBSizeCheckBox->isChecked());
  EXPECT_EQ(form.FrameTypeComboBox->currentIndex(), 0);
  form.OkBtn->click();
  // Settings that are all defaults are stored as no block at all, so OK clears both pointers
  // rather than writing default blocks.
  EXPECT_EQ(Data().BkColorData0, nullptr);
  EXPECT_EQ(Data().BkColorData1, nullptr);
}

TEST_F(TextBkColorForm, CancelLeavesThePartAsItWas) {
  auto block = std::make_unique<TTextBkColorData>();
  block->ShadowLength = 4;
  Data().BkColorData0 = std::move(block);
  // Taken by value, because the part owns the block and a pointer would follow any change made to
  // it.
  const TTextBkColorData before = *Data().BkColorData0;
  Open();
  Choose(*form.FrameTypeComboBox, 3);
  // Ticking this would give the part a second page and a click action on OK, so the checks below
  // also cover the page count and the mouse mode.
  form.UseOther0PageConfigCheckBox->click();
  form.CancelBtn->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(*Data().BkColorData0, before);
  EXPECT_EQ(Data().BkColorData1, nullptr);
  EXPECT_EQ(part->PageCount(), 1);
  EXPECT_EQ(part->GetMouseMode(), 0);
  EXPECT_EQ(form.Work().Copy(), nullptr);
}

// Qt dialogs normally close on Escape and press their default button on Enter. Here both keys
// belong to the box being edited, so a stray key must not end the dialog.
TEST_F(TextBkColorForm, EnterAndEscapeStayInTheBoxes) {
  Open();
  QTest::keyClick(form.FrameLineSizeComboBox->lineEdit(), Qt::Key_Escape);
  QTest::keyClick(form.FrameLineSizeComboBox->lineEdit(), Qt::Key_Return);
  QTest::keyClick(form.PageSelectComboBox, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Data().BkColorData0, nullptr);
}

TEST_F(TextBkColorForm, ThePreviewFitsTwoHundredAndShowsTheBackground) {
  Open();
  Choose(*form.BkColorComboBox, 2);
  // Calls the timer's handler directly, so the test does not depend on waiting for the interval.
  form.UpdateDispTimerTimer();
  // The 120 x 40 part is enlarged by 200 / 120 to fit a width of 200, and the height of 66.67 is
  // cut to 66.
  EXPECT_EQ(form.Image->size(), QSize(200, 66));
  QImage shown = form.Image->pixmap().toImage();
  // A pixel next to the corner lies clear of the text, so it shows the background green. The mask
  // removes the alpha byte.
  EXPECT_EQ(shown.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
  form.DispMag1CheckBox->click();
  form.UpdateDispTimerTimer();
  EXPECT_EQ(form.Image->size(), QSize(120, 40));
  form.CancelBtnClick();
  // Cancel also resets the preview's own state, so the form, which is reused, does not open with
  // the last magnification or picture.
  EXPECT_FALSE(form.DispMag1CheckBox->isChecked());
  EXPECT_TRUE(form.Image->pixmap().isNull());
}

TEST_F(TextBkColorForm, ALoadedBackgroundFileBecomesTheBackgroundAndOkCopiesIt) {
  testing::TempDir dir;
  QImage image(10, 10, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const std::string path = dir / "Wall.png";
  image.save(QString::fromStdString(path));
  // Answers are consumed in order: the first load is cancelled and the second returns the saved
  // file.
  ui.fileDialogAnswers.push_back({false, {}, 0});
  ui.fileDialogAnswers.push_back({true, {path}, 0});
  Open();
  // The load entry is the last in the list. The index stays valid for the second attempt because a
  // cancelled load adds nothing before it.
  const int load = form.BkTypeComboBox->count() - 1;
  Choose(*form.BkTypeComboBox, load);
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  EXPECT_EQ(ui.fileDialogs[0].title, "背景ﾌｧｲﾙの読込み");
  EXPECT_EQ(
      ui.fileDialogs[0].filter,
      "部品,画像ﾌｧｲﾙ (*.bhn,*.jpeg,*.gif,*.bmp,*.dib,*.jpg,*.png)|*.bhn;*.jpeg;*.gif;*.bmp;*.dib;*.jpg;*.png|"
      "全てのﾌｧｲﾙ (*.*)|*.*|");
  EXPECT_EQ(form.BkTypeComboBox->currentIndex(), 0) << "cancelled: the block's own background";
  EXPECT_TRUE(Shown().BkObjName.empty());
  Choose(*form.BkTypeComboBox, load);
  // The background is named after the file without its folder and extension, and that name is what
  // the block stores.
  EXPECT_EQ(form.BkTypeComboBox->currentText(), "Wall");
  EXPECT_EQ(Shown().BkObjName, "Wall");
  EXPECT_TRUE(form.BkDispTypeComboBox->isEnabled());
  Choose(*form.BkDispTypeComboBox, 1);
  // Bit 16 holds the display type and the low 16 bits the background type, so 0x10002 means
  // display type 1 with a named background. The mask leaves out the transparency byte.
  EXPECT_EQ(Shown().BkTypeWord & 0x1FFFF, 0x10002u);
  form.OkBtnClick();
  // The part had no children before, so exactly one shows that the file was copied in once, and
  // its name must match the one in the block.
  ASSERT_EQ(part->children.size(), 1u);
  EXPECT_EQ(part->children[0]->name, "Wall");
  ASSERT_NE(Data().BkColorData0, nullptr);
  EXPECT_EQ(Data().BkColorData0->BkObjName, "Wall");
}

TEST_F(TextBkColorForm, TheDialogsServiceShowsTheFormModallyForThePart) {
  FormDialogsServices real;
  // Takes the place of the fixture's fake for this scope, so that the call below reaches the real
  // service and its own form.
  platform::ScopedService<DialogsSlot, DialogsServices> realInstalled{&real};
  std::string title;
  // Runs where the modal loop would, and has to do the user's work: show the form, edit it, press
  // OK and return a modal result. Both returns spell out int so that the lambda's return type is
  // deduced alike.
  ui.onShowModal = [&](platform::WindowId id) {
    auto* shown = dynamic_cast<TTextBkColorEditF*>(platform::WidgetOf(id));
    // Another window is answered with cancel; the title then stays empty and the test fails on its
    // expectation instead of on a null pointer.
    if (shown == nullptr) return int{platform::mrCancel};
    shown->show();
    title = shown->windowTitle().toStdString();
    shown->TextTrRateComboBox->setEditText("128");
    shown->OkBtn->click();
    return int{platform::mrOk};
  };
  DialogsService().ShowTextFrameEditor(*part);
  EXPECT_EQ(title, "ﾃｷｽﾄ枠・背景 - Note");
  ASSERT_NE(Data().BkColorData0, nullptr);
  // 128 in the top byte and 0 in the low word: the transparency alone was set and no background
  // was switched on.
  EXPECT_EQ(Data().BkColorData0->BkTypeWord, 128u << 24);
  // The service keeps its form after the call, so the form must not hold on to a working copy of
  // this part.
  EXPECT_EQ(real.TextFrameEditForm().Work().Copy(), nullptr);
}

TEST_F(TextBkColorForm, APartDeletedWhileTheDialogIsOpenIsNotWritten) {
  FormDialogsServices real;
  platform::ScopedService<DialogsSlot, DialogsServices> realInstalled{&real};
  // Cleared first, so that a change flag found at the end can only come from the dialog.
  part->changeFlags = 0;
  ui.onShowModal = [&](platform::WindowId id) {
    auto* shown = dynamic_cast<TTextBkColorEditF*>(platform::WidgetOf(id));
    if (shown == nullptr) return int{platform::mrCancel};
    shown->show();
    shown->ShadowLengthComboBox->setEditText("8");
    // The run engine's notice for a part about to go (its board is deleted).
    DialogsService().ColorDialogForgetPart(*root);
    shown->OkBtn->click();
    return int{platform::mrOk};
  };
  DialogsService().ShowTextFrameEditor(*part);
  EXPECT_EQ(Data().BkColorData0, nullptr);
  EXPECT_EQ(part->changeFlags & cfAllChanged, 0);
}

TEST(TextBkColorFrameRows, EachPatternRowIsDrawnInItsGrey) {
  for (int item = 1; item <= 11; ++item) {
    QImage image(120, 16, QImage::Format_ARGB32);
    // Red occurs in none of the expected colours, so a pixel the drawing left untouched fails the
    // comparison.
    image.fill(Qt::red);
    {
      // The painter lives in its own block so that it has finished with the image before the
      // pixels are read.
      QPainter painter(&image);
      DrawFrameTypeItem(painter, QRect(0, 0, 120, 16), item, "");
    }
    const std::string_view pattern = textbkcolor::FramePattern(item);
    for (int k = 0; k < 10; ++k) {
      const std::optional<uint32_t> colour = textbkcolor::PatternRowColor(pattern[k]);
      // A pattern character without a colour stands for a gap and must show the white of the
      // background.
      const uint32_t expected = colour ? *colour : 0xFFFFFFu;
      // Pattern row k is drawn at y = 2 + k, giving y from 2 to 11. Column 80 lies within the
      // sample, while 43 and 112 lie to its left and right and must stay white.
      EXPECT_EQ(image.pixel(80, 2 + k) & 0xFFFFFF, expected) << item << " row " << k;
      EXPECT_EQ(image.pixel(43, 2 + k) & 0xFFFFFF, 0xFFFFFFu) << item << " row " << k;
      EXPECT_EQ(image.pixel(112, 2 + k) & 0xFFFFFF, 0xFFFFFFu) << item << " row " << k;
    }
    // Lies below the last pattern row at y = 11, so the sample must not run on downwards.
    EXPECT_EQ(image.pixel(80, 13) & 0xFFFFFF, 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace quillory
