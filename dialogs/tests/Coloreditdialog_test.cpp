// The colour chooser in single-colour mode, driven as the user drives it: caption, OK and Cancel, the
// numeric boxes with their keys, presses and drags in the pictures, the previous colour, the sample grid,
// the eyedropper on a scripted screen and the page the next dialog opens on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <string>
#include <vector>

#include "core/Colors.h"
#include "dialogs/Coloreditdialog.h"
#include "dialogs/Colorpickers.h"
#include "dialogs/Formservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::coloreditdialog_test {
namespace {

// Drives the colour chooser through its controls and handlers and compares two things: the form's
// working colour and the caller's variable, which changes only on OK. Open hands the form a
// pointer to that variable, ShowPage and Type then act as the user would, and a button or Escape
// ends the dialog. The samples and the last page outlive a form, so SetUp puts both back before a
// test starts. The Eyedropper fixture adds a small scripted screen to the same setup.
class SingleColour : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetColorSamples();
    ColorDialogLastPage() = kHsbPage;
  }
  void TearDown() override { ResetColorSamples(); }

  // The form keeps the pointer and writes through it at OK, so the variable must live until the
  // dialog is finished with.
  void Open(uint32_t* colour, const std::string& caption = "") {
    form.EditColor(colour, caption);
    form.show();
  }
  template <class Widget = QWidget>
  Widget* Control(const char* name) {
    // The name is the widget's objectName; a wrong name or widget type is reported here, before
    // the caller uses the pointer.
    auto* widget = form.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void ShowPage(int32_t page) {
    // The tabs run sample, RGB, HSB, and a page number that is neither of the first two lands on
    // HSB.
    form.PageControl1->setCurrentIndex(page == kSamplePage ? 0 : page == kRgbPage ? 1 : 2);
  }
  void Type(const char* box, const char* text) {
    QLineEdit* edit = Control<QLineEdit>(box);
    edit->setFocus();
    edit->setText(QString::fromUtf8(text));
    // Return commits the number, so the tests can read the applied colour and the reformatted text
    // straight after.
    QTest::keyClick(edit, Qt::Key_Return);
  }
  std::string Text(const char* box) { return Control<QLineEdit>(box)->text().toStdString(); }

  testing::RecordingUiHost ui;
  TColorEditDialogF form{nullptr};
};

TEST_F(SingleColour, CaptionIsTheGivenTextOrTheDefault) {
  uint32_t colour = 0;
  Open(&colour);
  EXPECT_EQ(form.windowTitle().toStdString(), "色設定");
  form.EditColor(&colour, "文字色");
  EXPECT_EQ(form.windowTitle().toStdString(), "文字色");
}

TEST_F(SingleColour, OkWritesTheColourThroughAndTheClientIsThePagesWidthPlusFour) {
  uint32_t colour = 0x102030;
  Open(&colour);
  EXPECT_EQ(form.width(), form.PageControl1->width() + 4);
  EXPECT_FALSE(Control("TargetGroupBox")->isVisible());
  EXPECT_FALSE(Control("TrRateGroupBox")->isVisible());
  ShowPage(kRgbPage);
  Type("RedEdit", "200");
  EXPECT_EQ(colour, 0x102030u) << "nothing is written before OK";
  QTest::mouseClick(Control<QPushButton>("OKBtn"), Qt::LeftButton);
  // 200 is 0xC8, so only the red byte 0x10 is replaced.
  EXPECT_EQ(colour, 0xC82030u);
  EXPECT_TRUE(form.OkPressed());
}

TEST_F(SingleColour, CancelAndClosingLeaveTheColour) {
  for (bool viaEscape : {false, true}) {
    uint32_t colour = 0x102030;
    Open(&colour);
    ShowPage(kRgbPage);
    Type("GreenEdit", "99");
    // 99 is 0x63. Proving that the edit reached the form first gives the unchanged `colour` below
    // its meaning.
    ASSERT_EQ(form.CurrentColor(), 0x106330u);
    if (viaEscape)
      QTest::keyClick(&form, Qt::Key_Escape);
    else
      QTest::mouseClick(Control<QPushButton>("CancelBtn"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(colour, 0x102030u);
  }
}

TEST_F(SingleColour, BoxesClampLettersAndStepPastTheEnds) {
  uint32_t colour = 0x102030;
  Open(&colour);
  ShowPage(kRgbPage);
  const struct {
    const char* box;
    const char* typed;
    uint32_t colour;
    const char* shown;
  } cases[] = {
      {"RedEdit", "300", 0xFF2030, "255"},
      {"RedEdit", "-5", 0x002030, "  0"},
      {"BlueEdit", "x7", 0x002000, "  0"},
      {"GreenEdit", "64", 0x004000, " 64"},
  };
  // The rows build on each other, so their order matters: red goes to FF and then 00, blue to 00,
  // and green to 40. "x7" counts as 0 rather than 7.
  for (const auto& c : cases) {
    Type(c.box, c.typed);
    EXPECT_EQ(form.CurrentColor(), c.colour) << c.box << " " << c.typed;
    EXPECT_EQ(Text(c.box), c.shown) << c.box << " " << c.typed;
  }
  Type("RedEdit", "255");
  QTest::keyClick(Control<QLineEdit>("RedEdit"), Qt::Key_Up);
  EXPECT_EQ(Text("RedEdit"), "255") << "256 applies as 255";
  EXPECT_EQ(form.CurrentColor() >> 16, 255u);
  Type("RedEdit", "0");
  // A step down from 0 must not leave a hidden -1 behind: the next step up has to show 1, not 0.
  QTest::keyClick(Control<QLineEdit>("RedEdit"), Qt::Key_Down);
  EXPECT_EQ(Text("RedEdit"), "  0");
  QTest::keyClick(Control<QLineEdit>("RedEdit"), Qt::Key_Up);
  EXPECT_EQ(Text("RedEdit"), "  1");
}

TEST_F(SingleColour, HueThreeSixtyIsRedAndTheHsbBoxesRound) {
  uint32_t colour = 0x00FF00;
  Open(&colour);
  ShowPage(kHsbPage);
  EXPECT_EQ(Text("HEdit"), "120");
  EXPECT_EQ(Text("SEdit"), "100");
  Type("HEdit", "360");
  EXPECT_EQ(form.CurrentColor(), 0xFF0000u);
  // The upper half holds the hue in tenths of a degree, and 360 stays 3600 instead of wrapping to
  // 0, though both are red.
  EXPECT_EQ(form.CurrentHsv() >> 16, 3600u);
  Type("BEdit", "50");
  // 50 percent becomes 50 * 255 / 100 = 127 in whole numbers, and 127 is shown as 50 again.
  EXPECT_EQ(form.CurrentColor(), HsvToRgb(3600u << 16 | 255u << 8 | 127u));
  EXPECT_EQ(Text("BEdit"), " 50");
}

TEST_F(SingleColour, AGreyKeepsHueAndSaturationOnTheHsbPage) {
  uint32_t colour = 0x0000FF;
  Open(&colour);
  ShowPage(kHsbPage);
  Type("BEdit", "0");
  EXPECT_EQ(form.CurrentColor(), 0u);
  // Black has no hue of its own, so 240 and 100 can only come from the remembered HSV value.
  // Without it, raising the brightness again would give a grey instead of the blue.
  EXPECT_EQ(Text("HEdit"), "240");
  EXPECT_EQ(Text("SEdit"), "100");
  Type("BEdit", "100");
  EXPECT_EQ(form.CurrentColor(), 0x0000FFu);
}

TEST_F(SingleColour, DragsKeepThePressesChoiceOfPlaneOrBar) {
  uint32_t colour = 0x808080;
  Open(&colour);
  ShowPage(kRgbPage);
  QWidget* rgb = Control("RgbImage");
  const int32_t W = rgb->width(), H = rgb->height();
  // A press in the plane, then a drag into the bar: still the plane's two channels.
  form.PictureMouseDown(true, 0, 0, false);
  // Row 0 gives green 255 and column 0 gives blue 0, while red keeps its 0x80.
  EXPECT_EQ(form.CurrentColor(), 0x80FF00u);
  form.PictureMouseMove(true, W - 2, H, true);
  EXPECT_EQ(form.CurrentColor(), 0x8000FFu) << "green 0 from the row, blue 255 from the clamped column";
  form.PictureMouseUp();
  // A press in the bar keeps changing only red while moving sideways.
  form.PictureMouseDown(true, W - 2, 0, false);
  // The top of the bar sets red to 255; green 0 and blue 255 are left from the drag before.
  EXPECT_EQ(form.CurrentColor(), 0xFF00FFu);
  form.PictureMouseMove(true, 3, H, true);
  // Column 3 lies over the plane, yet only red follows the row, down to 0.
  EXPECT_EQ(form.CurrentColor(), 0x0000FFu);
  // A move without the button ends the drag.
  form.PictureMouseMove(true, 3, 0, false);
  // The button flag is set again but no press came before it, so the move must be ignored. A drag
  // still alive would take row 0 and raise a channel to 255.
  form.PictureMouseMove(true, 3, 0, true);
  EXPECT_EQ(form.CurrentColor(), 0x0000FFu);
}

TEST_F(SingleColour, ThePreviousColourSwatchReturnsToIt) {
  uint32_t colour = 0x336699;
  Open(&colour);
  ShowPage(kRgbPage);
  Type("RedEdit", "0");
  ASSERT_NE(form.CurrentColor(), 0x336699u);
  QTest::mouseClick(Control("OldColorShape2"), Qt::LeftButton);
  EXPECT_EQ(form.CurrentColor(), 0x336699u);
  EXPECT_EQ(form.PreviousColor(), 0x336699u);
}

TEST_F(SingleColour, AGridCellPicksItsSample) {
  uint32_t colour = 0;
  Open(&colour);
  ShowPage(kSamplePage);
  QWidget* grid = Control("DrawGrid1");
  // The column count follows from the width the grid was laid out with, so the expected index is
  // worked out from it.
  const int32_t columns = grid->width() / kSampleCellPitch;
  ASSERT_GT(columns, 5);
  // The point (59, 15) falls in column 5 of row 1, which is index columns + 5.
  QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(5 * 11 + 4, 1 * 11 + 4));
  EXPECT_EQ(form.SelectedSample(), 5 + columns);
  EXPECT_EQ(form.CurrentColor(), PaletteIndexToColor(5 + columns));
}

// The colour boxes of other dialogs hand over colour values (0x00BBGGRR); the chooser works in RGB.
TEST_F(SingleColour, TheServiceTakesAndGivesColourValues) {
  FormDialogsServices dialogs;
  for (bool ok : {true, false}) {
    std::vector<uint32_t> opened;
    // Runs in place of the modal loop: the service has built and filled the chooser by now, and
    // the return value is what it sees as the dialog's result.
    ui.onShowModal = [&](platform::WindowId id) {
      auto* chooser = dynamic_cast<TColorEditDialogF*>(reinterpret_cast<QWidget*>(id));
      EXPECT_NE(chooser, nullptr);
      if (chooser == nullptr) return int(platform::mrCancel);
      opened.push_back(chooser->CurrentColor());
      EXPECT_EQ(chooser->windowTitle().toStdString(), "文字色");
      // The colour is changed in both rounds, so the cancelled one shows that a change is dropped.
      chooser->PickColor(0x123456, false);
      if (ok)
        chooser->OKBtnClick();
      else
        chooser->CancelBtnClick();
      return int(ok ? platform::mrOk : platform::mrCancel);
    };
    uint32_t colour = 0x0000FF;  // red as a colour value
    EXPECT_EQ(dialogs.EditColor("文字色", colour), ok);
    EXPECT_EQ(opened, std::vector<uint32_t>{0xFF0000u});
    // The picked 0x123456 comes back with its bytes reversed as 0x563412; after Cancel the
    // caller's red is untouched.
    EXPECT_EQ(colour, ok ? 0x563412u : 0x0000FFu);
  }
}

class Eyedropper : public SingleColour {
 protected:
  void SetUp() override {
    SingleColour::SetUp();
    ui.screenOrigin = {2000, 0};
    ui.screenWidth = 2;
    // Two rows of two pixels, starting at x 2000: (2001, 0) is 0x445566 and (2000, 1) is 0x778899.
    ui.screenPixels = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  }
};

TEST_F(Eyedropper, ALeftReleaseStoresThePixelIntoTheSelectedSample) {
  uint32_t colour = 0;
  Open(&colour);
  ShowPage(kSamplePage);
  form.SelectSample(17);
  form.GetColorBtnClick();
  EXPECT_TRUE(form.SpoidActive());
  // With the mouse captured, moves and the release still reach the form when the pointer is
  // outside it.
  EXPECT_NE(ui.MouseCapture(), 0u);
  form.SpoidPanelMouseMove(2001, 0);
  EXPECT_EQ(form.CurrentColor(), 0x445566u) << "a move shows the sampled colour";
  EXPECT_EQ(SampleColor(17), PaletteIndexToColor(17)) << "only the release stores it";
  // The release is on another pixel than the last move, which shows that the colour is sampled
  // again at the release point.
  form.SpoidPanelMouseUp(true, 2000, 1);
  EXPECT_FALSE(form.SpoidActive());
  EXPECT_EQ(ui.MouseCapture(), 0u);
  EXPECT_EQ(form.CurrentColor(), 0x778899u);
  EXPECT_EQ(SampleColor(17), 0x778899u);
}

TEST_F(Eyedropper, ARightReleaseChangesNothing) {
  uint32_t colour = 0x010203;
  Open(&colour);
  ShowPage(kSamplePage);
  form.SelectSample(17);
  // Read after the sample is selected, so the comparison below covers the eyedropper alone.
  const uint32_t picked = form.CurrentColor();
  form.GetColorBtnClick();
  form.SpoidPanelMouseMove(2001, 1);
  form.SpoidPanelMouseUp(false, 2001, 1);
  EXPECT_EQ(form.CurrentColor(), picked);
  EXPECT_EQ(SampleColor(17), PaletteIndexToColor(17));
}

TEST_F(Eyedropper, WhereNothingCanBeReadNothingIsSampled) {
  uint32_t colour = 0x010203;
  Open(&colour);
  ShowPage(kRgbPage);
  form.GetColorBtnClick();
  // This point lies far outside the scripted pixels, so neither the move nor the left release may
  // alter the colour.
  form.SpoidPanelMouseMove(-5000, -5000);
  form.SpoidPanelMouseUp(true, -5000, -5000);
  EXPECT_EQ(form.CurrentColor(), 0x010203u);
}

TEST_F(Eyedropper, TheDialogsOwnSwatchesGiveTheirColours) {
  uint32_t colour = 0x010203;
  Open(&colour);
  ShowPage(kRgbPage);
  Type("RedEdit", "255");
  QWidget* old = Control("OldColorShape2");
  // The scripted screen holds nothing at the swatches, so these colours have to come from the
  // form: the old one stays 0x010203 while the current one shows red 255.
  const QPoint atOld = old->mapToGlobal(QPoint(3, 3));
  EXPECT_EQ(form.SampleScreenColor(atOld.x(), atOld.y()), 0x010203u);
  QWidget* current = Control("Image2");
  const QPoint atCurrent = current->mapToGlobal(QPoint(3, 3));
  EXPECT_EQ(form.SampleScreenColor(atCurrent.x(), atCurrent.y()), 0xFF0203u);
}

TEST_F(SingleColour, TheNextDialogOpensOnTheLastPage) {
  uint32_t colour = 0;
  Open(&colour);
  EXPECT_EQ(form.PageControl1->currentWidget()->objectName().toStdString(), "HsbSheet") << "HSB first";
  ShowPage(kSamplePage);
  form.CancelBtnClick();
  // A second form object shares nothing with the first but the process-wide last page, so the tab
  // it opens on must come from there.
  TColorEditDialogF next(nullptr);
  next.EditColor(&colour, "");
  next.show();
  EXPECT_EQ(next.PageControl1->currentWidget()->objectName().toStdString(), "PalColorSheet");
  next.CancelBtnClick();
}

}  // namespace
}  // namespace quillory::coloreditdialog_test
