// The colour chooser in part mode on a small board: the targets each kind offers, live writes into the
// part, "透明" and the second box, the transparency bar, OK's completion and Cancel's restoring.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "dialogs/Coloreditdialog.h"
#include "dialogs/Colorpickers.h"
#include "dialogs/Colorrecolor.h"
#include "dialogs/Colortargets.h"
#include "core/tests/Containertest.h"
#include "parts/Exeobj.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "parts/tests/Metabytes.h"
#include "platform/Serviceslot.h"
#include "render/Render.h"
#include "render/Services.h"
#include "parts/Textobj.h"
#include "shell/Services.h"
#include "tables/Tableobj.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::colortargets_test {
namespace {

// Drives the colour chooser the way a user does: a test builds parts under a small board, opens
// the form on one of them, clicks a target button, then picks a colour or moves the bar. The
// part's own data is read straight after each step, because changes are written live and not held
// back until OK. Closing is the second half of most tests: Cancel has to bring back the state from
// the opening, and OK has to keep the new one. The fixture owns the board, the form and the
// recording services, while tests that close the chooser several times make their own dialogs. The
// editing-tools flag lives outside the fixture and decides which targets are offered, so it is set
// again around each test.
TImageObjData& ImageData(TObj& part) { return dynamic_cast<TImageObjData&>(*part.kindData); }

// The copy takes its length from the vector, so pixels must match the part's size: four values,
// row by row, for the 2 x 2 parts that Child makes.
void SetPicture(TObj& part, const std::vector<uint32_t>& pixels, int32_t page = 0) {
  TImg image(part.width, part.height);
  std::copy(pixels.begin(), pixels.end(), image.pixels());
  ImageData(part).SetPageImage(page, &image, nullptr);
}

// Returns a copy, since the loaded image is freed when this function ends. A test can therefore
// hold the pixels from before a change and compare them later.
std::vector<uint32_t> Picture(TObj& part, int32_t page = 0) {
  std::unique_ptr<TImg> image = ImageData(part).PagePicture(page);
  return {image->pixels(), image->pixels() + static_cast<size_t>(image->width()) * image->height()};
}

class PartMode : public ::testing::Test {
 protected:
  PartMode() {
    // Registration comes before a test makes its children. The board is older than this body,
    // because its member initialiser has already run.
    RegisterImageKinds();
    RegisterTableKind();
    RegisterTextKind();
    RegisterMetafileKind();
    RegisterFigureKind();
    RegisterPenKind();
    RegisterPaintKind();
    RegisterExeKind();
    ModeFlags().EditingTools = true;
    board->width = 40;
    board->height = 30;
    // A borrowed pointer: the fixture's unique_ptr stays the owner of the board.
    services.shell.documentRoot = board.get();
  }
  ~PartMode() override {
    // A test may stop early with the flag off, so it is put back here for whatever runs next in
    // the same process.
    ModeFlags().EditingTools = true;
    // Removed parts wait in a queue. It is emptied here, in the destructor's body, while the board
    // and the form still exist, as members are destroyed only after the body.
    services.DeleteQueued();
  }

  // Without a parent the part goes under the board. The parent owns it, so the reference holds as
  // long as the part stays in the tree. The 2 x 2 size fixes the four pixels the picture tests
  // use.
  TObj& Child(const std::string& name, uint8_t kind, TObj* parent = nullptr) {
    TObj* part = TObj::CreateChild(parent ? *parent : *board, name, kind, 0);
    part->width = 2;
    part->height = 2;
    return *part;
  }
  // Asks PartColorTargets directly, without a dialog, and keeps the order of the entries, so the
  // comparisons also check the order of the buttons.
  std::vector<int32_t> Offered(TObj& part) {
    PartColorTargets targets(part);
    std::vector<int32_t> codes;
    for (const ColorTargetEntry& e : targets.Entries()) codes.push_back(e.code);
    return codes;
  }
  void Open(TObj& part) {
    form.EditPartColors(part);
    form.show();
  }
  // Button i belongs to entry i. A code that is not offered clicks nothing and is caught by the
  // check at the end. That check is fatal for this helper only: the calling test runs on after it
  // fails.
  void ChooseTarget(int32_t code) {
    const auto& entries = form.PartTargets()->Entries();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].code == code) form.TargetRBtns[i]->click();
    ASSERT_EQ(form.PartTargets()->CurrentCode(), code);
  }
  // rfind with position 0 tries a match at the very start only, so this is a test for "begins
  // with" and does not find the prefix further inside a call.
  std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : services.log.calls)
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }

  // The order of these members matters. They are destroyed from last to first, so the form goes
  // while the board, the UI host and the services are still there.
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
  TColorEditDialogF form{nullptr};
};

TEST_F(PartMode, EachKindOffersItsTargetsInCodeOrder) {
  TObj& picture = Child("Pic", kindPicture);
  TObj& group = Child("Group", kindPicture);
  Child("Inner", kindPicture, &group);
  TObj& sound = Child("Snd", kindSound);
  TObj& midi = Child("Midi", kindMidi);
  TObj& record = Child("Rec", kindRecording);
  TObj& text = Child("Txt", kindText);
  // The rows show three rules. The board keeps its page target without the editing tools but loses
  // the background, while a picture part without them is left with the part target alone. The
  // children target appears for Group, which has a child, and not for Pic. The kind's own targets
  // follow the part target.
  const struct {
    TObj* part;
    bool editing;
    std::vector<int32_t> codes;
  } cases[] = {
      {board.get(), true, {kPageTarget, kBackgroundTarget}},
      {board.get(), false, {kPageTarget}},
      {&picture, true, {kPartTarget, kPageTarget}},
      {&picture, false, {kPartTarget}},
      {&group, true, {kPartTarget, kChildrenTarget, kPageTarget}},
      {&sound, true, {kPartTarget, kSoundTarget}},
      {&midi, true, {kPartTarget, kMidiTarget}},
      {&record, true, {kPartTarget, kRecordTarget}},
      {&text, true, {kPartTarget, kTextTarget, kFrameTarget, kFrame2Target, kTextBackTarget, kShadowTarget}},
  };
  for (const auto& c : cases) {
    // The flag has to be set before Offered runs, as the list is built from it at that moment.
    ModeFlags().EditingTools = c.editing;
    EXPECT_EQ(Offered(*c.part), c.codes) << c.part->name << " editing " << c.editing;
  }
}

TEST_F(PartMode, TheFirstTargetIsTickedAndTheCaptionNamesPartAndTarget) {
  TObj& picture = Child("Pic", kindPicture);
  Open(picture);
  EXPECT_TRUE(form.TargetRBtns[0]->isChecked());
  EXPECT_EQ(form.TargetRBtns[0]->text().toStdString(), "部品");
  EXPECT_EQ(form.TargetRBtns[1]->text().toStdString(), "ページ");
  // Two targets are offered, so the third button is hidden. The check has weight only because Open
  // has shown the form: in Qt a widget inside a hidden window reports isVisible as false anyway.
  EXPECT_FALSE(form.TargetRBtns[2]->isVisible());
  EXPECT_EQ(form.windowTitle().toStdString(), "色 - Pic 部品");
  // The button is off for the part as a whole and turns on once the page, which has pixels to
  // compare with the background, is the target.
  EXPECT_FALSE(form.BackColotToTrColorBtn->isEnabled());
  ChooseTarget(kPageTarget);
  EXPECT_EQ(form.windowTitle().toStdString(), "色 - Pic ページ");
  EXPECT_TRUE(form.BackColotToTrColorBtn->isEnabled());
  EXPECT_EQ(form.OneColorCBox->text().toStdString(), "一色");
}

TEST_F(PartMode, APageColourRecoloursLiveAndCancelPutsThePictureBack) {
  TObj& picture = Child("Pic", kindPicture);
  // Three visible greens and one transparent white. The white stays out of the mean, so the form
  // opens on pure green.
  const std::vector<uint32_t> green = {0xFF00FF00, 0xFF00FF00, 0x8000FF00, 0x00FFFFFF};
  SetPicture(picture, green);
  Open(picture);
  ChooseTarget(kPageTarget);
  EXPECT_EQ(form.CurrentColor(), 0x00FF00u) << "the mean of the visible pixels";
  form.PickColor(0xFF0000, true);
  const std::vector<uint32_t> red = Picture(picture);
  EXPECT_EQ(red[0], 0xFFFF0000u);
  EXPECT_EQ(red[2], 0x80FF0000u) << "alpha kept";
  // The second pick tells the two possible starting points apart. Green to blue is a hue shift of
  // +1200: applied to the untouched green it gives blue, applied to the red just written it would
  // give green.
  form.PickColor(0x0000FF, true);
  EXPECT_EQ(Picture(picture)[0], 0xFF0000FFu) << "each pick starts from the working copy";
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(Picture(picture), green);
}

TEST_F(PartMode, APlainExecutionPartsPictureIsItsPage) {
  TObj& exe = Child("Exe", kindExecution);
  ASSERT_TRUE(exe.HasImagePages());
  auto& data = dynamic_cast<TExeObjData&>(*exe.kindData);
  TImg green(2, 2);
  green.Fill(0xFF00FF00);
  data.SetImage(&green);
  // Loads the picture again from the part's stream on each call, so it sees what has really been
  // written to the part. The callers mask out the alpha, which is not under test here.
  auto picture = [&] { return data.LoadImage(data.pictureStream(), CenteredRect(2, 2))->pixels()[0]; };
  ASSERT_EQ(picture() & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Offered(exe), (std::vector<int32_t>{kPartTarget, kPageTarget}));
  Open(exe);
  ChooseTarget(kPageTarget);
  form.PickColor(0xFF0000, true);
  EXPECT_EQ(picture() & 0xFFFFFF, 0xFF0000u);
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(picture() & 0xFFFFFF, 0x00FF00u);
}

TEST_F(PartMode, OkOnThePartTargetRecoloursEveryPageAndTellsTheHub) {
  TObj& picture = Child("Pic", kindPicture);
  picture.InsertPage(1, "", -1);
  SetPicture(picture, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}, 0);
  // The second page is a darker green, so that it can be seen which colour the shift is measured
  // from.
  SetPicture(picture, {0xFF008000, 0xFF008000, 0xFF008000, 0xFF008000}, 1);
  Open(picture);
  ASSERT_EQ(form.PartTargets()->CurrentCode(), kPartTarget);
  form.PickColor(0x0000FF, true);
  QTest::mouseClick(form.OKBtn, Qt::LeftButton);
  EXPECT_EQ(Picture(picture, 0)[0], 0xFF0000FFu);
  // The shift for this page runs from the first page's 0x00FF00 to blue, not from the page's own
  // colour. Both ends are equally bright, so the darker page turns blue but stays darker.
  EXPECT_EQ(Picture(picture, 1)[0] & 0xFFFFFF, RecolorOne(0x008000, 0x00FF00, 0x0000FF, false));
  // A live pick sends no such call of its own: one call in total, naming the part, is expected
  // after the pick and OK.
  ASSERT_EQ(Calls("added-removed:").size(), 1u);
  EXPECT_NE(Calls("added-removed:")[0].find(":Pic:0:"), std::string::npos) << Calls("added-removed:")[0];
  EXPECT_EQ(Picture(picture, 0)[0], 0xFF0000FFu) << "hiding after OK restores nothing";
}

TEST_F(PartMode, TheChildrenTargetRecoloursAndFadesTheChildPicturesAndCancelRestoresThem) {
  TObj& group = Child("Group", kindPicture);
  TObj& a = Child("A", kindPicture, &group);
  TObj& b = Child("B", kindPicture, &group);
  // Unequal alphas make the later steps tell one shared offset from setting both children to the
  // same value.
  a.alpha = 255;
  b.alpha = 100;
  const std::vector<uint32_t> green(4, 0xFF00FF00);
  SetPicture(a, green);
  SetPicture(b, green);
  Open(group);
  ChooseTarget(kChildrenTarget);
  EXPECT_EQ(form.CurrentColor(), 0x00FF00u);
  EXPECT_EQ(form.TrEdit->text().toStdString(), "178") << "(255 + 100 + 1) / 2";
  EXPECT_FALSE(form.Tr0CheckBox->isEnabled());
  form.PickColor(0x0000FF, true);
  EXPECT_EQ(Picture(a)[0], 0xFF0000FFu);
  EXPECT_EQ(Picture(b)[0], 0xFF0000FFu);
  // The wanted mean is 50. An offset of -156 gives 255 - 156 = 99 and 100 - 156 clamped to 0, and
  // (99 + 0 + 1) / 2 = 50. With -155 the sum 100 rounds to 50 too, so the check on a.alpha pins
  // down which offset is used.
  form.TrTrackBar->setValue(255 - 50);
  EXPECT_EQ((a.alpha + b.alpha + 1) / 2, 50);
  EXPECT_EQ(a.alpha, 99) << "one offset for all children";
  EXPECT_EQ(b.alpha, 0) << "clamped at 0";
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(Picture(a), green);
  EXPECT_EQ(Picture(b), green);
  EXPECT_EQ(a.alpha, 255);
  EXPECT_EQ(b.alpha, 100);
}

TEST_F(PartMode, TheBarShowsTheComplementOfTheAlphaAndCancelRestoresIt) {
  TObj& picture = Child("Pic", kindPicture);
  picture.alpha = 200;
  Open(picture);
  // The bar runs against the alpha: 255 - 200 = 55. The edit box beside it shows the alpha itself.
  EXPECT_EQ(form.TrTrackBar->value(), 55);
  EXPECT_EQ(form.TrEdit->text().toStdString(), "200");
  form.TrTrackBar->setValue(155);
  EXPECT_EQ(picture.alpha, 100);
  EXPECT_EQ(form.TrEdit->text().toStdString(), "100");
  form.TrEdit->setText("30");
  // Setting the text is not enough in a test. This calls the handler for leaving the box, which
  // takes over the typed value.
  form.TrEditExit();
  EXPECT_EQ(picture.alpha, 30);
  // Cancel goes back to the 200 from the opening, not to the 100 that stood before the last entry.
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(picture.alpha, 200);
}

TEST_F(PartMode, TransparentOnThePartSetsLocalClearsClipAndCancelRestoresBoth) {
  TObj& picture = Child("Pic", kindPicture);
  // Clipping starts switched on so that both its clearing and its return can be seen.
  picture.clipToParent = true;
  Open(picture);
  EXPECT_FALSE(form.Tr0CheckBox->isChecked());
  form.Tr0CheckBox->click();
  EXPECT_TRUE(picture.hidden);
  EXPECT_FALSE(picture.clipToParent);
  form.Tr0CheckBox->click();
  EXPECT_FALSE(picture.hidden);
  // Ticked a third time so that the part is hidden when Cancel comes. Otherwise hidden would
  // already be false and its restoring would go unchecked.
  form.Tr0CheckBox->click();
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_FALSE(picture.hidden);
  EXPECT_TRUE(picture.clipToParent);
}

TEST_F(PartMode, PageAlphaZeroKeepsFormerlyVisiblePixelsClickable) {
  TObj& picture = Child("Pic", kindPicture);
  SetPicture(picture, {0xFF112233, 0x80112233, 0x00112233, 0x01112233});
  Open(picture);
  ChooseTarget(kPageTarget);
  EXPECT_EQ(form.TrEdit->text().toStdString(), std::to_string((255 + 128 + 0 + 1 + 2) / 4));
  // The far end of the bar asks for a mean of 255 - 255 = 0.
  form.TrTrackBar->setValue(255);
  const std::vector<uint32_t> after = Picture(picture);
  EXPECT_EQ(after[0] >> 24, 2u);
  EXPECT_EQ(after[1] >> 24, 2u);
  EXPECT_EQ(after[2] >> 24, 0u);
  // The stored alphas 2, 2 and 0 above do not average to 0, because visible pixels are held at the
  // minimum. The tick therefore goes by the mean that was asked for, not by one read back from the
  // picture.
  EXPECT_TRUE(form.Tr0CheckBox->isChecked()) << "ticked exactly at mean 0";
}

TEST_F(PartMode, BackgroundToTransparentClearsTheBoardColourAndMovesTheBar) {
  TObj& picture = Child("Pic", kindPicture);
  board->container->header.backgroundColor = 0xFFFFFF;
  SetPicture(picture, {0xFFFFFFFF, 0xFFFF0000, 0xFFFFFFFF, 0xFFFFFFFF});
  Open(picture);
  ChooseTarget(kPageTarget);
  // The three white pixels equal the board's colour and lose their alpha, so the mean falls from
  // 255 to 64. The bar follows to 191, and that move must not fade the red pixel, which keeps its
  // full 255.
  QTest::mouseClick(form.BackColotToTrColorBtn, Qt::LeftButton);
  const std::vector<uint32_t> after = Picture(picture);
  EXPECT_EQ(after[0] >> 24, 0u);
  EXPECT_EQ(after[1], 0xFFFF0000u);
  EXPECT_EQ(form.TrEdit->text().toStdString(), "64");  // (255 + 2) / 4
  EXPECT_EQ(form.TrTrackBar->value(), 255 - 64);
}

TEST_F(PartMode, TheBoardColourChangesLiveCancelBringsItBackOkMakesItTheBoards) {
  ASSERT_NE(board->container, nullptr);
  board->container->header.backgroundColor = 0xFFFFFF;
  // Cancel comes first because it leaves the board white again, so the OK round starts from the
  // same colour. In the other order the second round would open on 0x336699.
  for (bool ok : {false, true}) {
    TColorEditDialogF dialog(nullptr);
    dialog.EditPartColors(*board);
    dialog.show();
    const auto& entries = dialog.PartTargets()->Entries();
    // The background is the last entry the board offers while the editing tools are on.
    dialog.TargetRBtns[entries.size() - 1]->click();
    ASSERT_EQ(dialog.PartTargets()->CurrentCode(), kBackgroundTarget);
    EXPECT_TRUE(dialog.Tr0CheckBox->isChecked()) << "white reads as transparent";
    dialog.PickColor(0x336699, true);
    EXPECT_EQ(board->container->header.backgroundColor, 0x336699u);
    EXPECT_FALSE(dialog.Tr0CheckBox->isChecked());
    if (ok)
      dialog.OKBtnClick();
    else
      dialog.CancelBtnClick();
    EXPECT_EQ(board->container->header.backgroundColor, ok ? 0x336699u : 0xFFFFFFu);
  }
  // One call for both rounds together: neither the live changes nor the cancelled round may report
  // a colour. The number is recorded in decimal, here 3368601.
  EXPECT_EQ(Calls("back-colour:"), std::vector<std::string>{"back-colour:" + std::to_string(0x336699)});
}

TEST_F(PartMode, SoundRunAndTransparentFollowTheMouseAndPageTimeRules) {
  TObj& sound = Child("Snd", kindSound);
  while (sound.PageCount() < 2) sound.InsertPage(sound.PageCount(), "", -1);
  // The low bits hold the mouse action, and 0x20 stands for the rest, which has to survive. The
  // steps below go from 0x23 to 0x20 and then to 0x21.
  sound.anim.mouseModes = 0x23;
  // Page 0 starts at -1, so that the 1000 expected after the box is cleared must have been written
  // by the dialog.
  sound.SetPageDuration(0, -1);
  sound.scaleX = -1;  // looping
  Open(sound);
  ChooseTarget(kSoundTarget);
  EXPECT_EQ(form.OneColorCBox->text().toStdString(), "実行");
  form.OneColorCBox->click();  // run ticked
  EXPECT_EQ(sound.anim.dispAnim, 1);
  form.Tr0CheckBox->click();  // transparent and run: the mouse action goes
  EXPECT_TRUE(sound.hidden);
  EXPECT_EQ(sound.anim.mouseModes, 0x20);
  form.Tr0CheckBox->click();  // transparent cleared on a looping sound
  EXPECT_EQ(sound.anim.mouseModes, 0x21);
  EXPECT_EQ(sound.GetPageDuration(0), 1000);
  EXPECT_EQ(sound.GetPageDuration(1), 1000);
  // Two clicks on the transparent box have rewritten the mouse action by now. Cancel must reach
  // past both to the 0x23 of the opening, and also undo the run tick.
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(sound.anim.mouseModes, 0x23);
  EXPECT_EQ(sound.anim.dispAnim, 0);
  EXPECT_FALSE(sound.hidden);
}

TEST_F(PartMode, ClearingTransparentSetsTheMouseActionAndPageTimesByKind) {
  // Playing once (scaleX 1) gives mouse action 3 and sets page 0 to -1. If page 0 had a time
  // before, page 1 becomes 200, and if it was already -1, page 1 keeps its 1000. Looping (scaleX
  // -1) gives action 1 and fills a missing page 0 time with 1000, but keeps an existing 700. A
  // recording gets action 3 and keeps both times, even with scaleX -1.
  const struct {
    const char* name;
    uint8_t kind;
    double scaleX;
    int32_t page0Before;
    uint8_t mouse;
    int32_t page0, page1;
  } cases[] = {
      {"sound once", kindSound, 1, 500, 3, -1, 200},
      {"sound once already", kindSound, 1, -1, 3, -1, 1000},
      {"sound looping", kindSound, -1, -1, 1, 1000, 1000},
      {"sound looping timed", kindSound, -1, 700, 1, 700, 1000},
      {"midi once", kindMidi, 1, 500, 3, -1, 200},
      {"midi looping", kindMidi, -1, -1, 1, 1000, 1000},
      {"recording", kindRecording, -1, 500, 3, 500, 1000},
  };
  for (const auto& c : cases) {
    TObj& part = Child(c.name, c.kind);
    while (part.PageCount() < 2) part.InsertPage(part.PageCount(), "", -1);
    // No bits of the mouse action are set at the start, so the expected value is simply 0x50 with
    // the new action added.
    part.anim.mouseModes = 0x50;
    part.scaleX = c.scaleX;
    part.SetPageDuration(0, c.page0Before);
    part.SetPageDuration(1, 1000);
    // A hidden part opens with the transparent box ticked, so the single click below is the one
    // that clears it.
    part.hidden = true;
    TColorEditDialogF dialog(nullptr);
    dialog.EditPartColors(part);
    dialog.show();
    // Index 1 is the target of the kind itself, which for sound, midi and recording comes right
    // after the part target.
    dialog.TargetRBtns[1]->click();
    ASSERT_TRUE(dialog.Tr0CheckBox->isChecked()) << c.name;
    ASSERT_FALSE(dialog.OneColorCBox->isChecked()) << c.name;
    dialog.Tr0CheckBox->click();
    EXPECT_FALSE(part.hidden) << c.name;
    EXPECT_EQ(part.anim.mouseModes, 0x50 | c.mouse) << c.name;
    EXPECT_EQ(part.GetPageDuration(0), c.page0) << c.name;
    EXPECT_EQ(part.GetPageDuration(1), c.page1) << c.name;
    // OK ends this round with the changes kept, before the dialog goes out of scope at the end of
    // the loop body.
    dialog.OKBtnClick();
  }
}

TEST_F(PartMode, APartDeletedWhileOpenIsForgottenAndCancelSkipsIt) {
  TObj& picture = Child("Pic", kindPicture);
  Open(picture);
  form.TrTrackBar->setValue(100);
  ASSERT_EQ(picture.alpha, 155);
  // The part is not really deleted. It stays alive so that the test can look at its alpha and see
  // that neither the bar nor Cancel writes to it any more.
  form.ForgetPart(picture);
  form.TrTrackBar->setValue(0);
  EXPECT_EQ(picture.alpha, 155) << "a forgotten part is not written";
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(picture.alpha, 155) << "nor restored";
}

TEST_F(PartMode, ATextPartOpensOnThePartAndItsTextColourIsUndoneByCancel) {
  TObj& text = Child("Txt", kindText);
  auto& data = dynamic_cast<TTextObjData&>(*text.kindData);
  data.SetText(u"abc", 0, nullptr);
  // A copy of the bytes. The text colour is stored inside the RTF, so comparing these bytes shows
  // both that the pick changed it and that Cancel restored it exactly.
  const std::vector<uint8_t> rtfBefore = data.Rtf;
  Open(text);
  EXPECT_EQ(form.PartTargets()->CurrentCode(), kPartTarget) << "the first offered target, not the text";
  ChooseTarget(kTextTarget);
  EXPECT_EQ(form.CurrentColor(), data.GetColor() & 0xFFFFFF);
  form.PickColor(0x00A0FF, true);
  EXPECT_NE(data.Rtf, rtfBefore) << "every character took the colour";
  EXPECT_EQ(form.CurrentColor(), 0x00A0FFu) << "the colour last written reads back";
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(data.Rtf, rtfBefore);
}

// A 20 x 10 illustration: a green box over the left half.
TObj& GreenIllustration(TObj& board, const testing::TempDir& dir) {
  testing::EmfBytes e(20, 10);
  const uint32_t green = 0x00FF00;  // a colour reference is 0x00BBGGRR; green reads the same
  // The last record draws the box from 0,0 to 10,10 on a 20 x 10 drawing. A pixel at x = 2 is
  // therefore green and one at x = 15 stays transparent, and the test below reads both.
  e.Rec(39, {1, 0, static_cast<int32_t>(green), 0})
      .Rec(37, {1})
      .Rec(38, {2, 0, 0, 0, static_cast<int32_t>(green)})
      .Rec(37, {2})
      .Rec(43, {0, 0, 10, 10});
  const std::string path = dir / "drawing.emf";
  testing::WriteAll(path, e.Finish());
  TObj* part = TObj::CreateChild(board, "Ill", kindMetafile, 0);
  // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that returns
  // void.
  EXPECT_TRUE(dynamic_cast<TWMFObjData&>(*part->kindData).LoadMetafile(path, 20, 10));
  return *part;
}

// OK turns the illustration into a picture, which changes the type behind kindData. The kind is
// looked at again on each call, and no reference to the data is kept from one call to the next.
uint32_t IllustrationPixel(TObj& part, int32_t x, int32_t y) {
  if (part.kind == kindMetafile) return dynamic_cast<TWMFObjData&>(*part.kindData).GetImage()->Row(y)[x];
  return dynamic_cast<TImageObjData&>(*part.kindData).PagePicture(0)->Row(y)[x];
}

TEST_F(PartMode, AnIllustrationIsRecolouredLiveRenderedAgainByCancelAndAPictureAfterOk) {
  // The picture part takes the illustration's look as the renderer draws it.
  TreeRenderServices renderer;
  // Declared after the renderer, so it is destroyed first and the slot stops pointing at the
  // renderer before that goes.
  platform::ScopedService<RenderSlot, RenderServices> renderSlot{&renderer};
  testing::TempDir dir;
  TObj& ill = GreenIllustration(*board, dir);
  ASSERT_EQ(IllustrationPixel(ill, 2, 2), 0xFF00FF00u);
  EXPECT_EQ(Offered(ill), (std::vector<int32_t>{kPartTarget, kIllustrationTarget}));
  // Cancel has to come first: after OK the part is a picture and has no illustration target left
  // for a second round.
  for (bool ok : {false, true}) {
    TColorEditDialogF dialog(nullptr);
    dialog.EditPartColors(ill);
    dialog.show();
    dialog.TargetRBtns[1]->click();
    ASSERT_EQ(dialog.PartTargets()->CurrentCode(), kIllustrationTarget);
    EXPECT_EQ(dialog.CurrentColor(), 0x00FF00u);
    dialog.PickColor(0xFF0000, true);
    EXPECT_EQ(IllustrationPixel(ill, 2, 2), 0xFFFF0000u);
    // Lies outside the green box. Recolouring may change colours but must not give an empty spot
    // an alpha.
    EXPECT_EQ(IllustrationPixel(ill, 15, 5) >> 24, 0u) << "transparent pixels stay transparent";
    if (ok)
      dialog.OKBtnClick();
    else
      dialog.CancelBtnClick();
    EXPECT_EQ(ill.kind, ok ? kindPicture : kindMetafile);
    EXPECT_EQ(IllustrationPixel(ill, 2, 2), ok ? 0xFFFF0000u : 0xFF00FF00u);
  }
}

TEST_F(PartMode, AFrameColourOnATextWithoutBlockMakesAnOpaqueFrameAndCancelRemovesTheBlock) {
  TObj& text = Child("Txt", kindText);
  auto& data = dynamic_cast<TTextObjData&>(*text.kindData);
  // The starting point matters: with no block there is nothing to write a frame colour into, so
  // the pick below has to create one, and Cancel has to return to no block at all instead of an
  // empty one.
  ASSERT_EQ(data.BkColorData0, nullptr);
  Open(text);
  ChooseTarget(kFrameTarget);
  EXPECT_TRUE(form.Tr0CheckBox->isChecked()) << "no frame shows yet";
  EXPECT_FALSE(form.OneColorCBox->isEnabled());
  form.PickColor(0x112233, true);
  ASSERT_NE(data.BkColorData0, nullptr);
  EXPECT_EQ(data.BkColorData0->FrameType, 1);
  EXPECT_EQ(data.BkColorData0->FrameLineSize, 3);
  // The picked colour carries no alpha. The new frame has to get 0xFF in its top byte, which is
  // also what lets the transparent box lose its tick.
  EXPECT_EQ(data.BkColorData0->FrameColor1 >> 24, 0xFFu);
  EXPECT_EQ(data.BkColorData0->FrameColor1 & 0xFFFFFF, 0x112233u);
  EXPECT_FALSE(form.Tr0CheckBox->isChecked());
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(data.BkColorData0, nullptr);
}

TEST_F(PartMode, TheBlockTargetsTransparentRows) {
  TObj& text = Child("Txt", kindText);
  auto& data = dynamic_cast<TTextObjData&>(*text.kindData);
  data.BkColorData0 = std::make_unique<TTextBkColorData>();
  TTextObjData::InitBkColorData(*data.BkColorData0);
  // A reference into the block, used to watch it through the changes. It is good only as long as
  // the dialog works on this same object, so the checks after OK go through data again.
  TTextBkColorData& b = *data.BkColorData0;
  // A frame type with no line width and a shadow of length 0: each target below has to supply the
  // size that is missing before its colour can show.
  b.FrameType = 4;
  b.FrameLineSize = 0;
  b.ShadowLength = 0;
  const TTextBkColorData before = b;
  Open(text);
  ChooseTarget(kShadowTarget);
  // Brings the box into a known state first. In Qt setChecked does not emit clicked, so the click
  // on the next line is the user's action, and it is sure to clear the box.
  form.Tr0CheckBox->setChecked(true);
  form.Tr0CheckBox->click();  // cleared on a block without shadow
  EXPECT_EQ(b.ShadowLength, 5);
  EXPECT_EQ(b.ShadowColor >> 24, 0xFFu);
  form.Tr0CheckBox->click();  // ticked
  EXPECT_EQ(b.ShadowLength, 0);
  EXPECT_EQ(b.ShadowColor >> 24, 0u);
  EXPECT_EQ(b.FrameType, 4) << "the frame stays";
  ChooseTarget(kFrame2Target);
  // The line width goes from 0 to 3, while the frame type stays as it was. Choosing a colour fills
  // in what is missing and leaves a usable setting alone.
  form.PickColor(0x445566, true);
  EXPECT_EQ(b.FrameType, 4) << "a banded frame already uses two colours";
  EXPECT_EQ(b.FrameLineSize, 3);
  ChooseTarget(kTextBackTarget);
  form.PickColor(0x778899, true);
  // Two values share this word. The pick sets the lower half to 1, and the upper half is compared
  // with the copy made before the dialog opened.
  EXPECT_EQ(b.BkTypeWord & 0xFFFF, 1u);
  EXPECT_EQ(b.BkTypeWord >> 16, before.BkTypeWord >> 16) << "the upper half stays";
  QTest::mouseClick(form.OKBtn, Qt::LeftButton);
  ASSERT_NE(data.BkColorData0, nullptr);
  EXPECT_EQ(data.BkColorData0->BkColor & 0xFFFFFF, 0x778899u) << "OK keeps the block";
}

// Gives the first child with this name, or null if there is none. The pointer is borrowed, as the
// parent's list owns the child.
TObj* ChildNamed(TObj& parent, const std::string& name) {
  for (const auto& child : parent.children)
    if (child->name == name) return child.get();
  return nullptr;
}

TEST_F(PartMode, AFigureWithoutPenGetsOneForTheDialogAndCancelTakesItAway) {
  TObj& figure = Child("Fig", kindFigure);
  Open(figure);
  const auto& entries = form.PartTargets()->Entries();
  std::vector<int32_t> codes;
  for (const ColorTargetEntry& e : entries) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{kPartTarget, kPenTarget, kPaintTarget}));
  // Opening the dialog alone has added this child. It comes hidden and with style 3, so the figure
  // looks the same until a colour is picked.
  TObj* pen = ChildNamed(figure, "Pen");
  ASSERT_NE(pen, nullptr);
  EXPECT_TRUE(pen->hidden);
  EXPECT_EQ(PenDataOf(pen)->style, 3) << "transparent while the figure draws no line";
  ChooseTarget(kPenTarget);
  EXPECT_TRUE(form.Tr0CheckBox->isChecked());
  EXPECT_EQ(form.OneColorCBox->text().toStdString(), "継承");
  form.PickColor(0x2040FF, true);
  EXPECT_EQ(PenDataOf(pen)->colour & 0xFFFFFF, 0x2040FFu);
  EXPECT_EQ(PenDataOf(pen)->style, 0) << "a colour makes the pen draw";
  EXPECT_FALSE(form.Tr0CheckBox->isChecked());
  // 255 - 55 = 200, written to the pen part's own alpha and not into the alpha byte of its colour.
  form.TrTrackBar->setValue(55);
  EXPECT_EQ(pen->alpha, 200) << "the bar holds the pen's alpha";
  ChooseTarget(kPaintTarget);
  form.Tr0CheckBox->click();
  EXPECT_NE(PaintDataOf(ChildNamed(figure, "Paint"))->subMode, 3);
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  // Cancel puts the added children in the deletion queue, so they are gone from the figure only
  // after it is emptied. The pen pointer must not be used from here on, which is why the checks
  // look the children up by name.
  services.DeleteQueued();
  EXPECT_EQ(ChildNamed(figure, "Pen"), nullptr);
  EXPECT_EQ(ChildNamed(figure, "Paint"), nullptr);
}

TEST_F(PartMode, AFiguresOwnPenIsRestoredByCancelAndOffersItsSecondColour) {
  TObj& figure = Child("Fig", kindFigure);
  TObj* pen = TObj::CreateChild(figure, "Pen", kindPen, -1);
  PenDataOf(pen)->colour = 0xFF112233;
  // The flag is what brings the second pen colour into the list: the figure in the test above,
  // whose pen the dialog made, is offered a single pen target.
  PenDataOf(pen)->backFlag = 1;
  PenDataOf(pen)->Save();
  Open(figure);
  std::vector<int32_t> codes;
  for (const ColorTargetEntry& e : form.PartTargets()->Entries()) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{kPartTarget, kPenTarget, kPen2Target, kPaintTarget}));
  ChooseTarget(kPen2Target);
  form.PickColor(0x445566, true);
  EXPECT_EQ(PenDataOf(pen)->backColour & 0xFFFFFF, 0x445566u);
  ChooseTarget(kPenTarget);
  EXPECT_EQ(form.CurrentColor(), 0x112233u);
  // Uses the second box as well, so that Cancel has more than the two colours to undo.
  form.OneColorCBox->click();
  form.PickColor(0x778899, true);
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  // Compares the pointer, not just the name: a pen the figure already had must stay the same
  // object, unlike one added for the dialog.
  EXPECT_EQ(ChildNamed(figure, "Pen"), pen);
  EXPECT_EQ(PenDataOf(pen)->colour, 0xFF112233u);
  EXPECT_EQ(PenDataOf(pen)->backColour & 0xFFFFFF, 0u);
  EXPECT_FALSE(pen->hidden);
}

// A cast to a reference throws std::bad_cast when the part is not a table, so a wrong kind ends
// the test at once instead of passing on a null pointer.
TTableObjData& TableOf(TObj& part) { return dynamic_cast<TTableObjData&>(*part.kindData); }

TEST_F(PartMode, ATableOffersItsTargetsByTheTypeOfItsFirstLayer) {
  TObj& table = Child("Tbl", kindTable);
  // Text is offered for the plain table alone. The scale needs a table, time chart or bar chart,
  // and the two line targets need one of the charts, so check box and push button are left with
  // wall and faces.
  const struct {
    int32_t type;
    std::vector<int32_t> codes;
  } cases[] = {
      {dtTable, {kPartTarget, kTextTarget, kWallTarget, kScaleTarget, kFaceTarget, kFace2Target}},
      {dtPieChart, {kPartTarget, kWallTarget, kLineTarget, kLine2Target, kFaceTarget, kFace2Target}},
      {dtCheckBox, {kPartTarget, kWallTarget, kFaceTarget, kFace2Target}},
      {dtPushButton, {kPartTarget, kWallTarget, kFaceTarget, kFace2Target}},
      {dtTimeChart, {kPartTarget, kWallTarget, kScaleTarget, kLineTarget, kLine2Target, kFaceTarget, kFace2Target}},
      {dtBarChart, {kPartTarget, kWallTarget, kScaleTarget, kLineTarget, kLine2Target, kFaceTarget, kFace2Target}},
  };
  for (const auto& c : cases) {
    // The same part changes its type in place. This works because Offered builds a new target list
    // for each row.
    TableOf(table).layers.front().disptype = c.type;
    EXPECT_EQ(Offered(table), c.codes) << c.type;
  }
}

TEST_F(PartMode, TableTargetsWriteDecimalPropertiesAndCancelPutsThemBack) {
  TObj& table = Child("Tbl", kindTable);
  TTableObjData& data = TableOf(table);
  data.layers.front().disptype = dtBarChart;
  // Copied by value, since data is a reference and will show the dialog's changes.
  const TableSettings settingsBefore = data.settings;
  const int32_t wallBefore = data.layers.front().wallcolor1;
  Open(table);
  ChooseTarget(kScaleTarget);
  form.PickColor(0x123456, true);
  // One pick on the scale writes three colours: the horizontal lines, the vertical lines and the
  // frame. They are plain RGB numbers without an alpha byte, so transparency is kept in the line
  // types, which go to 0 below.
  EXPECT_EQ(data.settings.hlinecolor, 0x123456);
  EXPECT_EQ(data.settings.vlinecolor, 0x123456);
  EXPECT_EQ(data.settings.framelinecolor, 0x123456);
  form.Tr0CheckBox->click();
  EXPECT_EQ(data.settings.hlinetype, 0);
  EXPECT_EQ(data.settings.framelinetype, 0);
  // Changing the target does not undo the scale changes, so Cancel at the end has two targets to
  // restore.
  ChooseTarget(kWallTarget);
  form.PickColor(0x00FF00, true);
  EXPECT_EQ(data.layers.front().wallcolor1, 0x00FF00);
  EXPECT_TRUE(form.OneColorCBox->isEnabled()) << "a bar chart colours its items one by one or alike";
  form.OneColorCBox->click();
  // The property runs against the box: ticked means 0, one colour for the items, and cleared means
  // 1. The expected value is read from the box, so the check does not depend on how the box stood
  // before the click.
  EXPECT_EQ(data.layers.front().changecolor1, form.OneColorCBox->isChecked() ? 0 : 1);
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  const TableSettings& after = data.settings;
  EXPECT_EQ(after.hlinecolor, settingsBefore.hlinecolor);
  EXPECT_EQ(after.vlinecolor, settingsBefore.vlinecolor);
  EXPECT_EQ(after.framelinecolor, settingsBefore.framelinecolor);
  EXPECT_EQ(after.hlinetype, settingsBefore.hlinetype);
  EXPECT_EQ(after.framelinetype, settingsBefore.framelinetype);
  EXPECT_EQ(data.layers.front().wallcolor1, wallBefore);
}

TEST_F(PartMode, APieChartsGraphTargetsDisableTheOneColourBox) {
  TObj& table = Child("Tbl", kindTable);
  TableOf(table).layers.front().disptype = dtPieChart;
  Open(table);
  // The line target on a bar chart or pie chart writes to the layer. For the pie the second box
  // falls back to its common caption and is disabled, but the colour pick still has to arrive.
  ChooseTarget(kLineTarget);
  EXPECT_FALSE(form.OneColorCBox->isEnabled());
  EXPECT_EQ(form.OneColorCBox->text().toStdString(), "一色");
  form.PickColor(0xABCDEF, true);
  EXPECT_EQ(TableOf(table).layers.front().linecolors, 0xABCDEF);
}

// The dialog can be read on every page for every target of the kinds with the most targets, each target
// giving its own caption to the second box.
TEST_F(PartMode, EveryTargetCanBeReadOnEveryPage) {
  TObj& group = Child("Group", kindPicture);
  Child("Inner", kindPicture, &group);
  TObj& figure = Child("Fig", kindFigure);
  TObj* pen = TObj::CreateChild(figure, "Pen", kindPen, -1);
  // Makes the dialog offer the second pen colour too, which gives the figure its longest list.
  PenDataOf(pen)->backFlag = 1;
  PenDataOf(pen)->Save();
  TObj& table = Child("Tbl", kindTable);
  TableOf(table).layers.front().disptype = dtBarChart;
  for (TObj* part : {board.get(), &group, &Child("Txt", kindText), &Child("Snd", kindSound), &figure, &table}) {
    Open(*part);
    // Sizes and positions are settled once the window is really on screen, so the layout must not
    // be measured before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const ColorTargetEntry& target : form.PartTargets()->Entries()) {
      ChooseTarget(target.code);
      for (int page = 0; page < form.PageControl1->count(); ++page) {
        // Adds part, target and page to the message of a failure inside this block, without which
        // a fault in the nested loops could not be placed.
        SCOPED_TRACE(part->name + " " + target.name + " " + std::to_string(page));
        form.PageControl1->setCurrentIndex(page);
        EXPECT_EQ(testing::LayoutFaults(form), std::vector<std::string>{});
      }
    }
    // The same form is opened again for the next part, so it is closed first, and the children it
    // added to the figure are removed before the next round.
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    services.DeleteQueued();
  }
}

}  // namespace
}  // namespace quillory::colortargets_test
