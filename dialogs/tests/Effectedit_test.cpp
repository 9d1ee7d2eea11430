// The image effect editor: controls against the edited effect, OK and Cancel against the part's stored
// effect, the preview, and the widget-free ranges, zoom and colour items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Colors.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "dialogs/Effectedit.h"
#include "dialogs/Effecteditform.h"
#include "dialogs/Formservices.h"
#include "dialogs/Services.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory {
namespace {

// Runs one TEffectEditF against a text part on a small board and compares the form's edited effect
// with the one stored for the part. Open loads the part into the form. Changes to the controls go
// to the form's own copy, readable through Effect(), and OK writes that copy to the board's
// container while Cancel drops it. Previews are drawn by the ReExecTimer step, which tests call
// directly instead of waiting for the timer. The last tests check the zoom and colour functions
// without a form.
class EffectEdit : public ::testing::Test {
 protected:
  // Runs once, ahead of the first SetUp, which creates a text part and casts its kindData to the
  // text type.
  static void SetUpTestSuite() { RegisterTextKind(); }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindText, 0);
    part->SetSize(160, 60, nullptr);
    part->text = "ABC";
    auto& data = static_cast<TTextObjData&>(*part->kindData);
    // With no rich text left, the plain "ABC" is the part's content, and the flag asks for it to
    // be rendered.
    data.Rtf.clear();
    data.NeedRender = 1;
    // The last tab is shared by all editors of the class and outlives a form. Without this reset
    // the tab left by one test would decide where the next one opens.
    TEffectEditF::LastTab() = 0;
  }
  // The effect lives in the root's container under the part's full path plus "!Effect". A size of
  // 0 means none is stored.
  int64_t StoredSize() { return TVFile(root->container.get(), part->GetFullPath() + "!Effect").GetSize(); }
  // The part comes first, so the form has its effect loaded by the time it is shown. Calling this
  // again on the same form drops unsaved edits and reads the stored effect.
  void Open(TObj& which) {
    form.SetPart(&which);
    form.show();
  }
  // Declared before the form and therefore destroyed after it, so the form does not outlive the
  // part it was given.
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  TEffectEditF form{nullptr};
};

TEST_F(EffectEdit, OkStoresTheEditedEffectAndTheNextOpeningShowsIt) {
  Open(*part);
  form.ShadowCBox->setChecked(true);
  form.ShadowAngleCBox->setEditText("12");
  form.FrameLightCBox->setEditText("-40");
  QTest::mouseClick(form.OKBtn, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // Read back from the container and not from the form, so this shows that OK really wrote the
  // effect.
  const TEffect stored = effectedit::LoadPartEffect(*part);
  EXPECT_EQ(stored.Version, TEffect::kVersion);
  EXPECT_EQ(stored.Shadow, 1);
  EXPECT_EQ(stored.ShadowAngle, 12);
  EXPECT_EQ(stored.FrameLight, -40);
  // The part was rendered again under the stored effect.
  EXPECT_GT(TVFile(root->container.get(), part->GetFullPath() + "!1").GetSize(), 0);
  EXPECT_EQ(part->changeFlags & cfAllChanged, cfAllChanged);
  // The same form object is used again, so the values must come from loading the stored effect.
  Open(*part);
  EXPECT_TRUE(form.ShadowCBox->isChecked());
  EXPECT_EQ(form.ShadowAngleCBox->currentText(), "12");
  EXPECT_EQ(form.Effect().FrameLight, -40);
  // Closes the form without writing, as the other tests do at their end.
  form.CancelBtnClick();
}

TEST_F(EffectEdit, CancelWritesNothing) {
  // A stored effect that differs from the defaults is needed here. With nothing stored, a wrongly
  // written default could pass for an untouched one.
  TEffect before;
  before.Frame = 1;
  effectedit::SavePartEffect(*part, before);
  Open(*part);
  form.FrameCBox->setChecked(false);
  form.ShadeCBox->setChecked(true);
  // Confirms that the click reached the form's copy; otherwise the checks after Cancel would hold
  // for the wrong reason.
  ASSERT_FALSE(form.Effect().Frame);
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  const TEffect stored = effectedit::LoadPartEffect(*part);
  EXPECT_EQ(stored.Frame, 1);
  EXPECT_EQ(stored.Shade, 0);
}

TEST_F(EffectEdit, APicturePartClosesTheDialogAtOnceAndStaysUnchanged) {
  TObj* picture = TObj::CreateChild(*root, "P", kindPicture, 0);
  // Taken before the dialog opens, so a change made by opening it would show up too.
  const uint8_t flags = picture->changeFlags;
  Open(*picture);
  // Lets a close that was queued while the dialog was being shown run before visibility is
  // checked.
  QApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  // OK on the closed dialog must neither store an effect nor touch the part's flags.
  form.OKBtnClick();
  EXPECT_EQ(TVFile(root->container.get(), picture->GetFullPath() + "!Effect").GetSize(), 0);
  EXPECT_EQ(picture->changeFlags, flags);
}

// One row of the control table: `set` works a control as a user would, and `holds` checks the one
// field it should reach.
struct ControlCase {
  const char* name;
  std::function<void(TEffectEditF&)> set;
  std::function<bool(const TEffect&)> holds;
};

TEST_F(EffectEdit, EachControlWritesItsSetting) {
  // The values differ from what the form opens with, so a control that writes nothing is noticed.
  // Bars are numbered from 1 in the names and from 0 in the arrays, so "colour bar 3" is
  // ColorBar[2]. The text cases include a leading blank and a text without a number, which reads
  // as 0.
  const ControlCase cases[] = {
      {"shadow on", [](TEffectEditF& f) { f.ShadowCBox->setChecked(true); },
       [](const TEffect& e) { return e.Shadow == 1; }},
      {"shadow angle", [](TEffectEditF& f) { f.ShadowAngleCBox->setEditText("305"); },
       [](const TEffect& e) { return e.ShadowAngle == 305; }},
      {"shadow length", [](TEffectEditF& f) { f.ShadowLenCBox->setEditText(" 9"); },
       [](const TEffect& e) { return e.ShadowLen == 9; }},
      {"shadow opacity", [](TEffectEditF& f) { f.ShadowDrawRateCBox->setEditText("64"); },
       [](const TEffect& e) { return e.ShadowDrawRate == 64; }},
      {"shadow own colour", [](TEffectEditF& f) { f.ShadowColorCBox->setChecked(true); },
       [](const TEffect& e) { return e.ShadowColorFlag == 1; }},
      {"frame on", [](TEffectEditF& f) { f.FrameCBox->setChecked(true); },
       [](const TEffect& e) { return e.Frame == 1; }},
      {"frame outer", [](TEffectEditF& f) { f.FrameOutWidthCBox->setEditText("7"); },
       [](const TEffect& e) { return e.FrameOutWidth == 7; }},
      {"frame inner", [](TEffectEditF& f) { f.FrameInWidthCBox->setEditText("3"); },
       [](const TEffect& e) { return e.FrameInWidth == 3; }},
      {"frame light", [](TEffectEditF& f) { f.FrameLightCBox->setEditText("-100"); },
       [](const TEffect& e) { return e.FrameLight == -100; }},
      {"frame blur", [](TEffectEditF& f) { f.FrameShadeCBox->setEditText("5"); },
       [](const TEffect& e) { return e.FrameShade == 5; }},
      {"frame own colour", [](TEffectEditF& f) { f.FrameColorCBox->setChecked(true); },
       [](const TEffect& e) { return e.FrameColorFlag == 1; }},
      {"inside transparent", [](TEffectEditF& f) { f.JustFrameCBox->setChecked(true); },
       [](const TEffect& e) { return e.JustFrame == 1; }},
      {"blur on", [](TEffectEditF& f) { f.ShadeCBox->setChecked(true); },
       [](const TEffect& e) { return e.Shade == 1; }},
      {"blur radius", [](TEffectEditF& f) { f.ShadeRCBox->setEditText("6"); },
       [](const TEffect& e) { return e.ShadeR == 6; }},
      {"sharpen", [](TEffectEditF& f) { f.ShadeRateCBox->setEditText("-1"); },
       [](const TEffect& e) { return e.ShadeRate == -1; }},
      {"not a number reads 0", [](TEffectEditF& f) { f.ShadeRateCBox->setEditText("abc"); },
       [](const TEffect& e) { return e.ShadeRate == 0; }},
      {"colour change on", [](TEffectEditF& f) { f.ChangeColorCBox->setChecked(true); },
       [](const TEffect& e) { return e.ChangeColor == 1; }},
      {"colour bar 3", [](TEffectEditF& f) { f.ColorBar[2]->setValue(-17); },
       [](const TEffect& e) { return e.ColorParam[2] == -17.0; }},
      {"transform on", [](TEffectEditF& f) { f.TransCBox->setChecked(true); },
       [](const TEffect& e) { return e.Trans == 1; }},
      {"transform bar 4", [](TEffectEditF& f) { f.TransBar[3]->setValue(55); },
       [](const TEffect& e) { return e.TransParam[3] == 55.0; }},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening again for each case starts from the part's effect. As Cancel stored nothing, no case
    // sees the setting of the one before.
    Open(*part);
    c.set(form);
    // Checked before any button is pressed: the edited effect follows the control at once.
    EXPECT_TRUE(c.holds(form.Effect()));
    form.CancelBtnClick();
  }
}

TEST_F(EffectEdit, ATypeChangeRelabelsAndKeepsValuesWithinTheNewRanges) {
  Open(*part);
  form.PageControl->setCurrentIndex(1);
  // Chosen so that -200 falls outside the next type's range and 250 inside it.
  form.ColorBar[0]->setValue(-200);
  form.ColorBar[1]->setValue(250);
  form.ColorTypeComboBox->setCurrentIndex(2);
  // Called by hand after the index has changed, as the handler of a user's choice. It relabels the
  // bars, sets their ranges and reads the values back into the effect.
  form.SelectDataChange();
  EXPECT_EQ(form.ColorLabel[0]->text().toStdString(), "色相倍率");
  EXPECT_EQ(form.ColorLabel[1]->text().toStdString(), "色相増分");
  // This type uses two parameters, so the third bar has no label.
  EXPECT_TRUE(form.ColorLabel[2]->text().isEmpty());
  EXPECT_EQ(form.ColorBar[1]->maximum(), 360);
  EXPECT_EQ(form.Effect().ColorType, 2);
  // -200 is pulled up to the new lower limit of 0, while 250 fits below 360 and is kept.
  EXPECT_EQ(form.Effect().ColorParam[0], 0.0);
  EXPECT_EQ(form.Effect().ColorParam[1], 250.0);
  form.ColorTypeComboBox->setCurrentIndex(1);
  form.SelectDataChange();
  form.ResetColorBtnClick();
  // The neutral value depends on the type: reset gives 100 for this one, while the transform below
  // goes back to 0.
  for (double v : form.Effect().ColorParam) EXPECT_EQ(v, 100.0);
  form.TransTypeComboBox->setCurrentIndex(2);
  form.SelectDataChange();
  EXPECT_EQ(form.TransLabel[3]->text().toStdString(), "Ｙ振幅");
  // Gives the reset something to undo, since bars already at 0 would prove nothing.
  form.TransBar[1]->setValue(30);
  form.ResetTransBtnClick();
  for (double v : form.Effect().TransParam) EXPECT_EQ(v, 0.0);
  form.CancelBtnClick();
}

// Every tab of the editor can be read on a text part, the colour and shape tabs with the labels of each
// kind of change.
TEST_F(EffectEdit, EveryTabCanBeReadWithTheLabelsOfEachKind) {
  Open(*part);
  // Geometry is final only once the window is on screen, and the layout check measures that
  // geometry.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const struct {
    int tab;
    QComboBox* kind;
  } tabs[] = {{0, nullptr}, {1, form.ColorTypeComboBox}, {2, form.TransTypeComboBox}};
  for (const auto& t : tabs) {
    form.PageControl->setCurrentIndex(t.tab);
    // The first tab has no choice of kind and gets a single pass; the others get one for each item
    // of their box.
    for (int kind = 0; kind < (t.kind != nullptr ? t.kind->count() : 1); ++kind) {
      SCOPED_TRACE(std::to_string(t.tab) + " " + std::to_string(kind));
      if (t.kind != nullptr) {
        t.kind->setCurrentIndex(kind);
        form.SelectDataChange();
      }
      // New label texts post layout requests. Delivering them now makes the check below see the
      // settled positions instead of the ones for the previous labels.
      QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      EXPECT_EQ(testing::LayoutFaults(form), std::vector<std::string>{});
    }
  }
  form.CancelBtnClick();
}

TEST_F(EffectEdit, TheNextOpeningShowsTheLastTabAndTheChosenZoomScalesThePreview) {
  // Large enough that the fitted zoom falls below 1, which leaves room for twice that zoom.
  part->SetSize(2000, 500, nullptr);
  Open(*part);
  form.PageControl->setCurrentIndex(2);
  const double fit = form.Zoom();
  ASSERT_LT(fit, 1.0);
  form.ZoomComboBox->setCurrentIndex(1);
  form.ZoomComboBoxChange();
  // Item 1 is one step above the fit, and each step adds the fit once more, so step 1 doubles it.
  EXPECT_NEAR(form.Zoom(), 2 * fit, 1e-9);
  // The scaled width is cut to a whole pixel, so the expected value is cut the same way.
  EXPECT_EQ(form.Image->width(), static_cast<int>(part->width * form.Zoom()));
  form.CancelBtnClick();
  Open(*part);
  // The tab is remembered although the dialog was cancelled; it is not part of the effect.
  EXPECT_EQ(form.PageControl->currentIndex(), 2);
  form.CancelBtnClick();
}

TEST_F(EffectEdit, ResetPutsTheFirstTabBackAndLeavesTheOthers) {
  Open(*part);
  form.ShadowCBox->setChecked(true);
  form.ShadowLenCBox->setEditText("15");
  form.FrameOutWidthCBox->setEditText("9");
  form.ShadeRateCBox->setEditText("3");
  // Set on another tab, to show that this reset does not reach it.
  form.TransCBox->setChecked(true);
  form.ResetEffectBtnClick();
  const TEffect& e = form.Effect();
  EXPECT_EQ(e.Shadow, 0);
  // The defaults for the first tab: length 4, outer width 2 and sharpening 10. The angle of 45 was
  // not edited and must come through the reset unchanged.
  EXPECT_EQ(e.ShadowLen, 4);
  EXPECT_EQ(e.FrameOutWidth, 2);
  EXPECT_EQ(e.ShadeRate, 10);
  EXPECT_EQ(e.ShadowAngle, 45);
  EXPECT_EQ(e.Trans, 1);
  form.CancelBtnClick();
}

TEST_F(EffectEdit, AStoredYellowShadowSelectsItsFixedItem) {
  TEffect stored;
  // Stored colours are 0xRRGGBB, so this is yellow. The frame colour below matches no fixed item
  // and must select the free one while keeping its exact value.
  stored.ShadowColor = 0xFFFF00;
  stored.FrameColor = 0x123456;
  effectedit::SavePartEffect(*part, stored);
  Open(*part);
  EXPECT_EQ(form.ShadowColorComboBox->currentIndex(), 3);
  EXPECT_EQ(form.FrameColorComboBox->currentIndex(), effectedit::kFreeColorItem);
  EXPECT_EQ(form.Effect().FrameColor, 0x123456u);
  form.CancelBtnClick();
}

TEST_F(EffectEdit, ThePreviewIsRedrawnWithTheEditedEffect) {
  Open(*part);
  // Opening only schedules the preview. Calling the timer's step directly draws it now and keeps
  // the test independent of the delay.
  EXPECT_TRUE(form.ReExecTimer->isActive());
  form.ReExecTimerTimer();
  ASSERT_NE(form.PreviewImage(), nullptr);
  ASSERT_TRUE(form.PreviewImage()->HasPixels());
  EXPECT_EQ(form.PreviewImage()->width(), part->width);
  // Nothing drawn at the corner: the first check is light grey.
  EXPECT_EQ(form.PreviewImage()->Row(0)[0], 0xFFF0F0F0u);
  EXPECT_EQ(form.PreviewImage()->Row(0)[8], 0xFFFFFFFFu);
  EXPECT_FALSE(form.Image->pixmap().isNull());
  // The text is drawn over the checks.
  const uint32_t* begin = form.PreviewImage()->pixels();
  EXPECT_TRUE(std::any_of(begin, begin + part->width * part->height,
                          [](uint32_t p) { return p != 0xFFF0F0F0u && p != 0xFFFFFFFFu; }));
  // Copied out, because the next rendering replaces the preview that these pixels belong to.
  const std::vector<uint32_t> plain(form.PreviewImage()->pixels(),
                                    form.PreviewImage()->pixels() + part->width * part->height);
  form.ChangeColorCBox->setChecked(true);
  form.ColorBar[1]->setValue(255);
  // An edit has to start the timer again after the earlier step, or the preview would stay out of
  // date.
  EXPECT_TRUE(form.ReExecTimer->isActive());
  form.ReExecTimerTimer();
  const std::vector<uint32_t> changed(form.PreviewImage()->pixels(),
                                      form.PreviewImage()->pixels() + part->width * part->height);
  EXPECT_NE(plain, changed);
  EXPECT_FALSE(form.UpDateLabel->isVisible());
  form.CancelBtnClick();
}

// The bounds of the pixels `drawn` picks, as (left, top, right, bottom); all -1 when none is.
std::array<int32_t, 4> DrawnBounds(const TImg& image, const std::function<bool(uint32_t)>& drawn) {
  // Both corners are inclusive. For pixels at (5,1) and (3,2) the scan meets (5,1) first and
  // starts with 5,1,5,1, then widens to 3,1,5,2.
  std::array<int32_t, 4> b{-1, -1, -1, -1};
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x) {
      if (!drawn(image.Row(y)[x])) continue;
      if (b[0] < 0) b = {x, y, x, y};
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
  return b;
}

// The preview shows the text where the part's own rendering has it, not moved by half the part.
TEST_F(EffectEdit, ThePreviewShowsThePartsTextWhereItsRenderingHasIt) {
  Open(*part);
  form.ReExecTimerTimer();
  ASSERT_NE(form.PreviewImage(), nullptr);
  // Rendered with a default effect, the same as the form has for a part with none stored, so both
  // pictures should place the text alike.
  const auto rendered = effectedit::RenderPreview(*part, 0, TEffect());
  const auto text = DrawnBounds(*rendered, [](uint32_t p) { return (p >> 24) != 0; });
  // An empty rendering gives -1 in every place and would match an equally empty preview, so text
  // must be present first.
  ASSERT_GE(text[0], 0);
  // Bounds are compared and not colours: the rendering is transparent around the text, while the
  // preview has blended it with the background squares.
  EXPECT_EQ(
      DrawnBounds(*form.PreviewImage(), [](uint32_t p) { return p != 0xFFF0F0F0u && p != 0xFFFFFFFFu; }),
      text);
  form.CancelBtnClick();
}

// The board window's key handling, taking the keys it consumes.
class EffectKeyShell final : public NullShellServices {
 public:
  // The key is recorded before it may be set to 0, which marks it as used up, so `downs` holds
  // taken keys as well.
  void ForwardKeyDown(uint16_t& key, ShiftState) override {
    downs.push_back(key);
    if (key == taken) key = 0;
  }
  void SuspendHints(bool suspend) override { suspends.push_back(suspend); }
  uint16_t taken = 0;
  std::vector<uint16_t> downs;
  std::vector<bool> suspends;
};

TEST_F(EffectEdit, KeysGoToTheBoardWindowFirst) {
  EffectKeyShell shell;
  platform::ScopedService<ShellSlot, ShellServices> installed{&shell};
  Open(*part);
  form.ShadowLenCBox->setEditText("");
  shell.taken = '7';
  QTest::keyClick(form.ShadowLenCBox->lineEdit(), Qt::Key_7);
  // The shell took the 7, so no character may reach the box.
  EXPECT_EQ(form.ShadowLenCBox->currentText(), "");
  shell.taken = 0;
  QTest::keyClick(form.ShadowLenCBox->lineEdit(), Qt::Key_8);
  EXPECT_EQ(form.ShadowLenCBox->currentText(), "8");
  // Both keys passed through the shell, the one it took and the one it let through to the box.
  EXPECT_EQ(shell.downs, (std::vector<uint16_t>{'7', '8'}));
  EXPECT_EQ(form.Effect().ShadowLen, 8);
  // Closes the form while this shell is still installed; the form belongs to the fixture and
  // outlives it.
  form.CancelBtnClick();
}

TEST_F(EffectEdit, AnOpenListHoldsTheHintsBack) {
  EffectKeyShell shell;
  platform::ScopedService<ShellSlot, ShellServices> installed{&shell};
  Open(*part);
  // The chosen boxes cover the different uses in the form: an editable number, a colour, a type of
  // change and the zoom.
  for (QComboBox* box :
       {form.ShadowAngleCBox, form.FrameColorComboBox, form.ColorTypeComboBox, form.ZoomComboBox}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // Cleared for each box, so the pair expected below comes from that box alone.
    shell.suspends.clear();
    box->showPopup();
    box->hidePopup();
    // Opening the list suspends the hints and closing it releases them, once each and in that
    // order.
    EXPECT_EQ(shell.suspends, (std::vector<bool>{true, false}));
  }
  form.CancelBtnClick();
}

// The colour dialog answering with a colour in its own order (0x00BBGGRR).
class ColourAnsweringDialogs final : public NullDialogsServices {
 public:
  // Keeps the colour it was offered before overwriting it with the answer, so a test can check
  // what the dialog started from. Returning true means the user accepted.
  bool EditColor(const std::string&, uint32_t& colour) override {
    asked = colour;
    colour = answer;
    return true;
  }
  uint32_t asked = 0xFFFFFFFF;
  // Blue 0x56, green 0x34 and red 0x12, which the effect stores in the opposite order as 0x123456.
  uint32_t answer = 0x00563412;
};

TEST_F(EffectEdit, TheFreeColourItemTakesTheColourDialogsChoice) {
  ColourAnsweringDialogs dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> installed{&dialogs};
  Open(*part);
  form.ShadowColorComboBox->setCurrentIndex(effectedit::kFreeColorItem);
  // Setting the index from code is not a user's choice, so the handler is called directly, here
  // and below.
  form.ColorComboBoxChange(*form.ShadowColorComboBox);
  EXPECT_EQ(form.Effect().ShadowColor, 0x123456u);
  EXPECT_EQ(form.ShadowColorComboBox->currentIndex(), effectedit::kFreeColorItem);
  // The free colour stays for the next choice, and the preview was drawn at once.
  ASSERT_NE(form.PreviewImage(), nullptr);
  // Choosing the free item again must offer the colour chosen before, turned back into the
  // dialog's byte order.
  form.ColorComboBoxChange(*form.ShadowColorComboBox);
  EXPECT_EQ(dialogs.asked, 0x00563412u);
  // A fixed item sets its own colour, here blue.
  form.FrameColorComboBox->setCurrentIndex(4);
  form.ColorComboBoxChange(*form.FrameColorComboBox);
  EXPECT_EQ(form.Effect().FrameColor, 0x0000FFu);
  form.CancelBtnClick();
}

// OK and closing pressed while a preview renders (its blur pumps events) wait for the rendering.
TEST_F(EffectEdit, OkAndClosingDuringARenderingWaitForItsEnd) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "close");
    // Removes what the OK round stored, so both rounds start from a size of 0.
    TVFile(root->container.get(), part->GetFullPath() + "!Effect").Clear();
    testing::RecordingUiHost ui;
    platform::ScopedService<platform::UiHostSlot, platform::UiHost> installed{&ui};
    Open(*part);
    // The blur makes the rendering long enough to pump events, which is where the buttons can be
    // pressed in the middle of it.
    form.ShadeCBox->setChecked(true);
    int pumps = 0;
    int64_t storedDuring = -1;
    bool visibleDuring = false;
    ui.onPump = [&] {
      // The first pump is the timer step's own, before the rendering starts.
      if (++pumps != 2) return;
      if (ok)
        form.OKBtnClick();
      else
        form.close();
      // Recorded inside the callback, since by the time the timer step returns the waiting action
      // has already been carried out.
      storedDuring = StoredSize();
      visibleDuring = form.isVisible();
    };
    form.ReExecTimerTimer();
    ui.onPump = nullptr;
    // With fewer pumps nothing would have been pressed, and the values recorded during the
    // rendering would mean nothing.
    ASSERT_GE(pumps, 2);
    EXPECT_EQ(storedDuring, 0);
    EXPECT_TRUE(visibleDuring);
    // The request made during the rendering is carried out when it ends. Both ways close the form,
    // but OK alone leaves a stored effect.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(StoredSize() > 0, ok);
    if (ok) EXPECT_EQ(effectedit::LoadPartEffect(*part).Shade, 1);
  }
}

TEST_F(EffectEdit, TheDialogsServiceShowsTheEditorForThePart) {
  testing::RecordingUiHost ui;
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> uiInstalled{&ui};
  FormDialogsServices dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> installed{&dialogs};
  std::string shownTitle;
  // Replaces the modal loop: the dialog is edited and confirmed inside this call. A window of
  // another type is cancelled.
  ui.onShowModal = [&](platform::WindowId id) {
    auto* shown = dynamic_cast<TEffectEditF*>(platform::WidgetOf(id));
    if (shown == nullptr) return int{platform::mrCancel};
    shown->show();
    shownTitle = shown->windowTitle().toStdString();
    shown->FrameCBox->setChecked(true);
    shown->OKBtn->click();
    return int{platform::mrOk};
  };
  // Goes through the installed service, which supplies the dialog itself; the fixture's own form
  // is not used here.
  DialogsService().ShowEffectEditor(*part);
  EXPECT_EQ(shownTitle, "文字の枠や影の設定 - T");
  EXPECT_EQ(effectedit::LoadPartEffect(*part).Frame, 1);
}

TEST(EffectEditZoom, FitsThePartAndStepsFromTheFit) {
  // The smaller ratio wins: 400 / 2000 = 0.2 against 300 / 500 = 0.6.
  EXPECT_DOUBLE_EQ(effectedit::FitZoom(400, 300, 2000, 500), 0.2);
  // Step n multiplies the fit by n + 1, so step 2 gives 0.2 * 3 = 0.6.
  EXPECT_NEAR(effectedit::StepZoom(0.2, 2, 300, 500), 0.6, 1e-12);
  // The small part would fit at 30 and is held to the upper limit. The very wide one below would
  // need 0.004 and is raised to the lower limit.
  EXPECT_DOUBLE_EQ(effectedit::FitZoom(400, 300, 10, 10), effectedit::kMaxZoom);
  EXPECT_DOUBLE_EQ(effectedit::FitZoom(400, 300, 100000, 100), effectedit::kMinZoom);
  // A zoom above the height fit is lowered to it first.
  EXPECT_NEAR(effectedit::StepZoom(2.0, 0, 300, 500), 0.6, 1e-12);
}

TEST(EffectEditColours, FixedColoursAndTheFreeItem) {
  const struct {
    uint32_t colour;
    int32_t item;
  } cases[] = {{0x000000, 0}, {0xFF0000, 1}, {0x00FF00, 2}, {0xFFFF00, 3}, {0x0000FF, 4},
               {0xFF00FF, 5}, {0x00FFFF, 6}, {0xFFFFFF, 7}, {0x808080, 8}};
  for (const auto& c : cases) {
    // The first eight colours have items of their own, and grey stands for any other colour, which
    // falls to the free item.
    EXPECT_EQ(ColorComboIndex(c.colour), c.item) << std::hex << c.colour;
    // The way back exists for fixed items only, since the free item has no colour of its own.
    if (c.item < effectedit::kFreeColorItem) EXPECT_EQ(BasicComboColor(c.item), c.colour);
  }
}

}  // namespace
}  // namespace quillory
