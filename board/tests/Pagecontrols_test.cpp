// Page controls: making, laying out and removing the play button and the page slider, the knob's place
// per page, the mouse modes around them, and the pixels of their pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::pagecontrols_test {
namespace {

using Calls = std::vector<std::string>;

// Picture kind data that keeps a copy of every page picture stored, and enlarges its part to a larger
// picture as the picture kind does.
struct FakePicture : KindData {
  // The part is kept by reference because the SetPageImage handler has to enlarge it; the kind
  // data must not outlive its part.
  explicit FakePicture(TObj& p) : part(p) {}
  TObj& part;
  // Starts with one empty slot, since a new part already has one page for which InsertPage was not
  // called.
  std::vector<std::unique_ptr<TImg>> pages{1};
};

// Valid only for picture parts created while FakePictureKind is registered; other kind data would
// be cast to the wrong type.
FakePicture& PictureOf(const TObj& part) { return static_cast<FakePicture&>(*part.kindData); }

KindHandlers FakePictureKind() {
  KindHandlers h;
  h.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<FakePicture>(part); };
  // Keeps the slots in step with the part's pages. A new slot stays null until a picture is stored
  // for that page.
  h.InsertPage = [](KindData& d, int32_t, int32_t index) {
    auto& pages = static_cast<FakePicture&>(d).pages;
    pages.insert(pages.begin() + index, nullptr);
  };
  h.SetPageImage = [](KindData& d, int32_t page, const TImg& image, TObj*) {
    auto& f = static_cast<FakePicture&>(d);
    // The handler is given a reference, so a copy is kept for the pixel tests to read later. A
    // page outside the slots makes at() throw.
    f.pages.at(page) = TImg::CreateCopy(image);
    // The size only grows. A part smaller than 64 x 64 that receives a control picture ends at 64
    // in that direction, which the expected layout numbers build on.
    f.part.width = std::max(f.part.width, image.width());
    f.part.height = std::max(f.part.height, image.height());
  };
  return h;
}

// Saves the whole set of global mode flags and puts it back on destruction, so a test may set
// BoardRunning or player and leave early on a failed ASSERT without affecting later tests.
class ScopedModeFlags {
 public:
  ScopedModeFlags() : saved_(ModeFlags()) {}
  ~ScopedModeFlags() { ModeFlags() = saved_; }

 private:
  BoardModeFlags saved_;
};

class PageControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before any control is made, because the controls' kind data is read back as
    // FakePicture.
    previous_ = RegisterKind(kindPicture, FakePictureKind());
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "P", kindControl, 0);
    part->width = 400;
    part->height = 100;
    // Three pages with these times are the starting point of the knob numbers: the starts are 0,
    // 1000 and 4000 ms.
    SetPageTimes({1000, 3000, 1000});
    services.log.Clear();
  }
  // Parts go first, both the queued ones and the tree, while the fake kind is still registered,
  // since their kind data was made by it. The real handlers are put back last.
  void TearDown() override {
    services.DeleteQueued();
    root.reset();
    RegisterKind(kindPicture, previous_);
  }
  // Gives the part one page per time, with those display times.
  void SetPageTimes(const std::vector<int32_t>& times) {
    // Pages are added but not taken away, so a list shorter than the part leaves the extra pages
    // with their old times.
    while (part->PageCount() < static_cast<int32_t>(times.size()))
      part->InsertPage(part->PageCount(), "", -1);
    for (size_t i = 0; i < times.size(); ++i) part->SetPageDuration(static_cast<int32_t>(i), times[i]);
  }
  TObj* Slider() const { return part->FindChild("$PageSlider"); }
  TObj* Play() const { return part->FindChild("$Play"); }
  // Needs an existing slider. A page without a knob placement shows up as 9999, so a missing
  // keyframe fails the comparison instead of crashing the test.
  std::vector<double> KnobXs() const {
    std::vector<double> xs;
    for (int32_t i = 0; i < part->PageCount(); ++i) {
      const Placement* k = Slider()->GetPlacement(i);
      xs.push_back(k ? k->x : 9999);
    }
    return xs;
  }

  // Declared first and so destroyed last: the flags are restored after the parts and services are
  // gone.
  ScopedModeFlags flags_;
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;

 private:
  KindHandlers previous_;
};

TEST_F(PageControls, SliderModeMakesBothControlsWithKnobPlacedByStartTime) {
  // Standing on page 1 makes the slider's own position differ from that of its first keyframe, so
  // the checks below can tell which page was applied.
  part->SetPagePos(1);
  part->anim.mouseModes = 1;
  services.log.Clear();
  // The first argument chooses click mode and the second the slider. The click mode set above, 1,
  // is therefore cleared to 0.
  part->SetupPageControls(false, true, nullptr);

  ASSERT_NE(Slider(), nullptr);
  ASSERT_NE(Play(), nullptr);
  EXPECT_EQ(part->GetMouseMode(), 0);
  // T = 4000, kw = 64: the knob runs from -104 to 168 and page 1 starts after 1000 of the 4000 ms.
  EXPECT_EQ(KnobXs(), (std::vector<double>{-104, -36, 168}));
  // The slider itself stands at the keyframe of the current page: -104 + 272 * 1000 / 4000 = -36.
  // The last page's own time is not part of the 4000, so its start falls exactly on the right end,
  // 168.
  EXPECT_EQ(Slider()->x, -36);
  // Half the part's height is 50 and half the picture 32, with a gap of 2 above the top edge: -50
  // - 32 - 2 = -84.
  EXPECT_EQ(Slider()->y, -84);
  for (int32_t i = 0; i < 3; ++i) {
    const Placement* k = Play()->GetPlacement(i);
    ASSERT_NE(k, nullptr) << i;
    // The button is flush with the left edge, -200 + 32 = -168. Its right edge is at -136, and the
    // knob's start, -136 + 32 = -104, puts the knob directly beside it.
    EXPECT_EQ(k->x, -168) << i;
    EXPECT_EQ(k->y, -84) << i;
    EXPECT_EQ(Slider()->GetPlacement(i)->y, -84) << i;
    EXPECT_EQ(part->PageList(i)->back()->part, Slider()) << "the knob is on top of page " << i;
  }
  // The order matters: the undo state is taken before the controls are added, and the net message
  // follows once both exist. Each is sent once for the part, not once per control.
  EXPECT_EQ(
      services.log.Starting({"undo-info", "added-removed", "net-info", "compile", "notice:P"}),
      (Calls{"notice:P:96:none:260:-1", "undo-info:P:none", "compile:$Play",
             "added-removed:none:$Play:1:none", "added-removed:none:$PageSlider:1:none", "net-info:P:none"}));
}

TEST_F(PageControls, ControlsCarryTheirSettings) {
  part->UpdatePageControls(true, false, nullptr);
  const TObj& play = *Play();
  // The high hex digit is the mode towards the parent: 0x30 reads as 3 through GetMouseParentMode,
  // and the slider's 0x50 as 5.
  EXPECT_EQ(play.anim.mouseModes, 0x30);
  EXPECT_EQ(play.anim.dragFlags, 0);
  EXPECT_EQ(play.scriptData.script, "BtnImage@P=@@e;");
  // The button itself is opaque; its translucency lies in the pixels of its picture, which have
  // alpha 0x40.
  EXPECT_EQ(play.alpha, 255);
  EXPECT_EQ(play.angle, 0);
  // The button's script refers to this child by name, so the two must change together. Its page 0
  // shows the play sign and page 1 the pause sign.
  const TObj* sign = play.FindChild("BtnImage");
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->PageCount(), 2);
  EXPECT_EQ(sign->anim.mouseModes, 0);
  EXPECT_EQ(sign->anim.dragFlags, 0);
  const TObj& slider = *Slider();
  EXPECT_EQ(slider.anim.mouseModes, 0x50);
  EXPECT_EQ(slider.anim.dragFlags, 0);
  EXPECT_EQ(slider.anim.mouseJumpPage, -5);
  EXPECT_EQ(slider.memo,
            "\xEF\xBE\x8D\xEF\xBE\x9F\xEF\xBD\xB0\xEF\xBD\xBC\xEF\xBE\x9E\xEF\xBD\xBD\xEF\xBE\x97\xEF\xBD"
            "\xB2\xEF\xBE\x80\xEF\xBE\x9E\xEF\xBD\xB0\xE3\x81\xAF\xEF\xBE\x84\xEF\xBE\x9E\xEF\xBE\x97\xEF"
            "\xBD\xAF\xEF\xBD\xB8\xEF\xBE\x9E\xE3\x81\xA7\xE8\xA6\xAA\xE3\x81\xAE\xEF\xBE\x8D\xEF\xBE\x9F"
            "\xEF\xBD\xB0\xEF\xBD\xBC\xEF\xBE\x9E\xE3\x82\x92\xE5\xA4\x89\xE6\x9B\xB4\xE3\x81\x97\xE3\x81"
            "\xBE\xE3\x81\x99\xE3\x80\x82\n\n\xE9\x81\xB8\xE6\x8A\x9E\xE3\x81\x97\xE3\x81\xA6\xEF\xBE\x84"
            "\xEF\xBE\x9E\xEF\xBE\x97\xEF\xBD\xAF\xEF\xBD\xB8\xEF\xBE\x9E\xE3\x81\xA7\xEF\xBE\x8D\xEF\xBE"
            "\x9F\xEF\xBD\xB0\xEF\xBD\xBC\xEF\xBE\x9E\xE3\x81\x94\xE3\x81\xA8\xE3\x81\xAB\xE4\xBD\x8D\xE7"
            "\xBD\xAE\xE3\x82\x84\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xBA\xE3\x82\x92\xE8\xA8\xAD\xE5\xAE\x9A"
            "\xE5\x8F\xAF\xE8\x83\xBD\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82");
}

TEST_F(PageControls, ClickModeRemovesBothControls) {
  part->SetupPageControls(false, true, nullptr);
  services.log.Clear();
  // Switching to click mode takes out the slider first and then the button, and leaves no other
  // children behind.
  part->SetupPageControls(true, false, nullptr);
  EXPECT_EQ(Slider(), nullptr);
  EXPECT_EQ(Play(), nullptr);
  EXPECT_TRUE(part->children.empty());
  EXPECT_EQ(part->GetMouseMode(), 1);
  EXPECT_EQ(services.log.Starting({"added-removed"}),
            (Calls{"added-removed:$PageSlider:none:-1:none", "added-removed:$Play:none:-1:none"}));
}

TEST_F(PageControls, TheRootGetsNoControls) {
  // The second page rules out the page count as the reason: a part with several pages would
  // otherwise get its controls.
  root->InsertPage(1, "", -1);
  root->SetupPageControls(false, true, nullptr);
  EXPECT_EQ(root->FindChild("$PageSlider"), nullptr);
  EXPECT_EQ(root->FindChild("$Play"), nullptr);
}

TEST_F(PageControls, ReducingToOnePageDuringARunRemovesControlsAndLinkModes) {
  SetPageTimes({1000, 1000});
  // SetPageTimes does not remove pages, so the third one from SetUp is deleted here to leave two
  // before the controls are made.
  part->DeletePage(2, nullptr);
  part->SetupPageControls(false, true, nullptr);
  part->anim.mouseModes = 1;
  TObj* mover = TObj::CreateChild(*part, "Mover", kindControl, 0);
  mover->anim.mouseModes = 0x50;
  TObj* turner = TObj::CreateChild(*part, "Turner", kindControl, 1);
  turner->anim.mouseModes = 0x60;
  TObj* player = TObj::CreateChild(*part, "Starter", kindControl, 0);
  player->anim.mouseModes = 0x30;
  // Turner was created on page 1. Without keyframes elsewhere it would leave the tree together
  // with that page, and its mode could not be checked.
  turner->PlaceOnAllPages();
  ModeFlags().BoardRunning = true;
  // One page is left, so there is nothing to slide or turn to. The controls go, and parent modes 5
  // and 6 are cleared, while mode 3 of the third child stays.
  part->DeletePage(1, nullptr);
  EXPECT_EQ(Slider(), nullptr);
  EXPECT_EQ(Play(), nullptr);
  EXPECT_EQ(part->GetMouseMode(), 0);
  EXPECT_EQ(mover->GetMouseParentMode(), 0);
  EXPECT_EQ(turner->GetMouseParentMode(), 0);
  EXPECT_EQ(player->GetMouseParentMode(), 3);
}

TEST_F(PageControls, DeletingAPageOutsideARunLeavesTheKnobKeyframes) {
  part->SetupPageControls(false, true, nullptr);
  part->DeletePage(0, nullptr);
  // The remaining keyframes keep their old places. A new layout would have put the first page's
  // knob back at -104.
  EXPECT_EQ(KnobXs(), (std::vector<double>{-36, 168}));
}

TEST_F(PageControls, DeletingAMiddlePageDuringARunMovesTheLastKnobToTheEnd) {
  part->SetupPageControls(false, true, nullptr);
  // With the flag set, DeletePage lays the controls out again from the remaining times instead of
  // leaving the keyframes as they are.
  ModeFlags().BoardRunning = true;
  part->DeletePage(1, nullptr);
  // T = 1000 now: page 1, the old page 2, is the last and stands at the right end.
  EXPECT_EQ(KnobXs(), (std::vector<double>{-104, 168}));
}

TEST_F(PageControls, RefreshWithoutSliderChangesNothing) {
  part->SetPagePos(1.5);
  TObj::CreateChild(*part, "$Play", kindPicture, 0);
  services.log.Clear();
  // With false as first argument the call refreshes existing controls and creates none. Without a
  // slider it stops before moving the part, so position 1.5, the lone button's missing keyframe
  // and the empty log all stay as they were.
  part->UpdatePageControls(false, false, nullptr);
  EXPECT_EQ(part->pagePos, 1.5);
  EXPECT_EQ(part->children.size(), 1u);
  EXPECT_EQ(Play()->GetPlacement(1), nullptr);
  EXPECT_TRUE(services.log.calls.empty());
}

TEST_F(PageControls, RefreshMovesThePartOntoItsPageAndLaysOutTheKnobAlone) {
  part->UpdatePageControls(true, false, nullptr);
  // Page -1 stands for all pages, so the button leaves the tree. The refresh below must cope with
  // a slider on its own and not bring the button back.
  Play()->RemoveFromPage(-1, nullptr);
  part->SetPageDuration(0, 3000);
  part->SetPageDuration(1, 1000);
  part->SetPagePos(1.5);
  services.log.Clear();
  part->UpdatePageControls(false, false, nullptr);
  EXPECT_EQ(part->pagePos, 1);
  EXPECT_EQ(Play(), nullptr);
  // The starts are now 0, 3000 and 4000 ms, so page 1 stands at -104 + 272 * 3000 / 4000 = 100.
  // The part was moved from 1.5 back to page 1, and the slider takes that keyframe.
  EXPECT_EQ(KnobXs(), (std::vector<double>{-104, 100, 168}));
  EXPECT_EQ(Slider()->x, 100);
  EXPECT_EQ(services.log.Starting({"undo-info", "added-removed", "net-info"}),
            (Calls{"undo-info:P:none", "net-info:P:none"}));
}

TEST_F(PageControls, PagesWithoutPositiveTimeKeepTheKnobAtTheStart) {
  // The last page's 5000 ms does not count towards the total, which is therefore 0. There is
  // nothing to divide by, and every page gets the start position, the last one included.
  SetPageTimes({0, 0, 5000});
  part->UpdatePageControls(true, false, nullptr);
  EXPECT_EQ(KnobXs(), (std::vector<double>{-104, -104, -104}));
}

TEST_F(PageControls, ThePlayerRecordsNothingForUndo) {
  // The player flag suppresses the undo record but not the net message.
  ModeFlags().player = true;
  part->UpdatePageControls(true, false, nullptr);
  EXPECT_TRUE(services.log.Starting({"undo-info"}).empty());
  EXPECT_EQ(services.log.Starting({"net-info"}), Calls{"net-info:P:none"});
}

TEST_F(PageControls, OnlyLinkModesOfChildrenOnTheCurrentPageAloneAreCleared) {
  TObj* here = TObj::CreateChild(*part, "Here", kindControl, 0);
  here->anim.mouseModes = 0x50;
  TObj* everywhere = TObj::CreateChild(*part, "Everywhere", kindControl, 0);
  everywhere->anim.mouseModes = 0x60;
  everywhere->PlaceOnAllPages();
  // The current page is 0. Here has its only keyframe there and loses mode 5; Everywhere also
  // stands on other pages and keeps mode 6.
  part->SetupPageControls(false, false, nullptr);
  EXPECT_EQ(here->GetMouseParentMode(), 0);
  EXPECT_EQ(everywhere->GetMouseParentMode(), 6);
}

// --- Layout at the parent's scale ---

struct ScaleCase {
  const char* name;
  double scaleX, scaleY;
  // Expected scale of the controls, the inverse of the part's absolute scale: 2 gives 0.5, 0.5
  // gives 2, and -4 gives 0.25, so mirroring the part does not mirror its controls.
  double controlScaleX, controlScaleY;
  // For WideAndFlat half a picture is 16 wide and 64 high in the part's space: playX = -200 + 16 =
  // -184, y = -50 - 64 - 2 = -116, knobStart = -184 + 16 + 16 = -152 and knobEnd = 200 - 16 = 184.
  // The gap of 2 is not scaled.
  double playX, y, knobStart, knobEnd;
};

class PageControlsAtScale : public PageControls, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(PageControlsAtScale, ControlsKeepTheirBoardSizeAboveTheTopEdge) {
  const ScaleCase& c = GetParam();
  part->scaleX = c.scaleX;
  part->scaleY = c.scaleY;
  part->UpdatePageControls(true, false, nullptr);
  for (TObj* control : {Play(), Slider()}) {
    EXPECT_EQ(control->scaleX, c.controlScaleX) << control->name;
    EXPECT_EQ(control->scaleY, c.controlScaleY) << control->name;
    // Page 2 is not the current page, so this checks that the scale is written to the keyframes as
    // well as to the control itself.
    const Placement* k = control->GetPlacement(2);
    EXPECT_EQ(k->scaleX, c.controlScaleX) << control->name;
    EXPECT_EQ(k->scaleY, c.controlScaleY) << control->name;
    EXPECT_EQ(k->y, c.y) << control->name;
  }
  EXPECT_EQ(Play()->x, c.playX);
  EXPECT_EQ(Play()->y, c.y);
  EXPECT_EQ(Slider()->GetPlacement(0)->x, c.knobStart);
  EXPECT_EQ(Slider()->GetPlacement(2)->x, c.knobEnd);
}

// W = 400, H = 100, pictures 64 x 64.
INSTANTIATE_TEST_SUITE_P(Scales, PageControlsAtScale,
                         ::testing::Values(ScaleCase{"Unit", 1, 1, 1, 1, -168, -84, -104, 168},
                                           ScaleCase{"WideAndFlat", 2, 0.5, 0.5, 2, -184, -116, -152, 184},
                                           ScaleCase{"Mirrored", -4, 1, 0.25, 1, -192, -84, -176, 192}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

// --- Pictures ---

struct PixelCase {
  // Becomes the suffix of the test name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* name;
  const char* picture;  // "$Play", "BtnImage0" (play sign), "BtnImage1" (pause sign), "$PageSlider"
  int32_t x, y;         // in the picture's centred placement space
  // The alpha is in the top byte, so 0x40808080 is a grey at alpha 0x40, and 0 is fully
  // transparent.
  uint32_t pixel;
};

class PageControlPictures : public PageControls, public ::testing::WithParamInterface<PixelCase> {
 protected:
  // Builds the controls first and returns a reference to the copy held by the kind data, valid as
  // long as that part lives. Names other than the two controls select a page of the sign:
  // BtnImage0 gives page 0, others page 1.
  const TImg& Picture(const std::string& which) {
    part->UpdatePageControls(true, false, nullptr);
    if (which == "$Play") return *PictureOf(*Play()).pages.at(0);
    if (which == "$PageSlider") return *PictureOf(*Slider()).pages.at(0);
    return *PictureOf(*Play()->FindChild("BtnImage")).pages.at(which == "BtnImage0" ? 0 : 1);
  }
};

TEST_P(PageControlPictures, Pixel) {
  const PixelCase& c = GetParam();
  const TImg& image = Picture(c.picture);
  // The coordinates assume this size: with the origin in the centre, 64 pixels run from -32 to 31.
  ASSERT_EQ(image.width(), 64);
  ASSERT_EQ(image.height(), 64);
  EXPECT_EQ(image.GetPixel(c.x, c.y), c.pixel);
}

// Right and bottom bounds are exclusive. Row -22 of the play sign ends before 23 - 44 = -21, so
// -22 is its last pixel, and row -23 is empty. A diamond row runs from -(23 - |y|) up to 23 - |y|,
// so row -22 covers -1 and 0. Around the diamond the face shows, while the signs have transparent
// surroundings.
INSTANTIATE_TEST_SUITE_P(
    Recipes, PageControlPictures,
    ::testing::Values(
        // The button: a grey frame and, 6 pixels in, a light face, all at alpha 0x40.
        PixelCase{"ButtonCorner", "$Play", -32, -32, 0x40808080},
        PixelCase{"ButtonFarCorner", "$Play", 31, 31, 0x40808080},
        PixelCase{"ButtonFaceTopLeft", "$Play", -26, -26, 0x40E0E0E0},
        PixelCase{"ButtonFrameLeftOfFace", "$Play", -27, -26, 0x40808080},
        PixelCase{"ButtonFaceBottomRight", "$Play", 25, 25, 0x40E0E0E0},
        PixelCase{"ButtonFrameRightOfFace", "$Play", 26, 25, 0x40808080},
        // The play sign inside (-23, -23, 23, 23): row y runs from -23 up to 23 - 2|y|.
        PixelCase{"PlayTip", "BtnImage0", 22, 0, 0x4000C000}, PixelCase{"PlayPastTip", "BtnImage0", 23, 0, 0},
        PixelCase{"PlayLeftEdge", "BtnImage0", -23, 0, 0x4000C000},
        PixelCase{"PlayLeftOfEdge", "BtnImage0", -24, 0, 0},
        PixelCase{"PlayTopRowEmpty", "BtnImage0", -23, -23, 0},
        PixelCase{"PlaySecondRowEnd", "BtnImage0", -22, -22, 0x4000C000},
        PixelCase{"PlaySecondRowPastEnd", "BtnImage0", -21, -22, 0},
        PixelCase{"PlayLastRowEnd", "BtnImage0", -22, 22, 0x4000C000},
        PixelCase{"PlayLastRowPastEnd", "BtnImage0", -21, 22, 0},
        PixelCase{"PlayBelowRect", "BtnImage0", -23, 23, 0},
        PixelCase{"PlayRowOneEnd", "BtnImage0", 20, 1, 0x4000C000},
        PixelCase{"PlayRowOnePastEnd", "BtnImage0", 21, 1, 0},
        // The pause sign: bars (-16, -20, -4, 18) and (3, -20, 15, 18).
        PixelCase{"PauseFirstBarTopLeft", "BtnImage1", -16, -20, 0x4000C000},
        PixelCase{"PauseLeftOfFirstBar", "BtnImage1", -17, -20, 0},
        PixelCase{"PauseAboveFirstBar", "BtnImage1", -16, -21, 0},
        PixelCase{"PauseFirstBarBottomRight", "BtnImage1", -5, 17, 0x4000C000},
        PixelCase{"PauseRightOfFirstBar", "BtnImage1", -4, 17, 0},
        PixelCase{"PauseBelowFirstBar", "BtnImage1", -16, 18, 0},
        PixelCase{"PauseSecondBarLeft", "BtnImage1", 3, 0, 0x4000C000},
        PixelCase{"PauseGapBeforeSecondBar", "BtnImage1", 2, 0, 0},
        PixelCase{"PauseSecondBarBottomRight", "BtnImage1", 14, 17, 0x4000C000},
        PixelCase{"PauseRightOfSecondBar", "BtnImage1", 15, 17, 0},
        PixelCase{"PauseCentre", "BtnImage1", 0, 0, 0},
        // The knob: frame, face and a diamond in (-23, -23, 23, 23), every alpha made 0x40.
        PixelCase{"KnobCorner", "$PageSlider", -32, -32, 0x40808080},
        PixelCase{"KnobFaceTopLeft", "$PageSlider", -26, -26, 0x40E0E0E0},
        PixelCase{"KnobFrameAboveFace", "$PageSlider", -26, -27, 0x40808080},
        PixelCase{"KnobDiamondLeft", "$PageSlider", -23, 0, 0x4000C000},
        PixelCase{"KnobDiamondRight", "$PageSlider", 22, 0, 0x4000C000},
        PixelCase{"KnobPastDiamondRight", "$PageSlider", 23, 0, 0x40E0E0E0},
        PixelCase{"KnobDiamondTopRowEmpty", "$PageSlider", 0, -23, 0x40E0E0E0},
        PixelCase{"KnobDiamondTop", "$PageSlider", 0, -22, 0x4000C000},
        PixelCase{"KnobBesideDiamondTop", "$PageSlider", 1, -22, 0x40E0E0E0},
        PixelCase{"KnobDiamondTopLeft", "$PageSlider", -1, -22, 0x4000C000},
        PixelCase{"KnobLeftOfDiamondTop", "$PageSlider", -2, -22, 0x40E0E0E0},
        PixelCase{"KnobDiamondBottom", "$PageSlider", 0, 22, 0x4000C000}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

TEST_F(PageControls, EveryKnobPixelIsTranslucent) {
  part->UpdatePageControls(true, false, nullptr);
  const TImg& knob = *PictureOf(*Slider()).pages.at(0);
  const uint32_t* p = knob.pixels();
  // Looks at the alpha byte of all 4096 pixels, so a frame, face or diamond drawn opaque would be
  // caught even between the points sampled above.
  EXPECT_TRUE(std::all_of(p, p + 64 * 64, [](uint32_t v) { return (v >> 24) == 0x40; }));
}

}  // namespace
}  // namespace quillory::pagecontrols_test
