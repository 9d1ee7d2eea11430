// Part geometry of the engine: a drag copy keeps how its source looked, the group test, the end of a
// page slide, the button height in page units, and the two run-mode menu items.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory::krexegeometry_test {
namespace {

// Part angles are kept in radians; the tables here give degrees and are converted with this
// factor.
constexpr double kDegree = std::numbers::pi / 180;

// Stands in for the run services and records what the menu items ask for. Active stays null until
// a test sets it, which means that no part is active.
class FakeRun final : public NullRunServices {
 public:
  TObj* ActivePart() override { return active; }
  void TogglePause() override { ++pauses; }
  void CalcTextPart(TObj& part) override { calculated.push_back(&part); }
  TObj* active = nullptr;
  int pauses = 0;
  std::vector<TObj*> calculated;
};

class GeometryTest : public ::testing::Test {
 protected:
  GeometryTest() {
    root->width = 400;
    root->height = 300;
    engine.Container = root.get();
  }
  // A 40 x 20 part on page 0 of `parent`.
  TObj* Make(TObj& parent, const std::string& name, uint8_t kind, double scaleX, double scaleY,
             double degrees) {
    TObj* part = TObj::CreateChild(parent, name, kind, 0);
    part->width = 40;
    part->height = 20;
    part->scaleX = scaleX;
    part->scaleY = scaleY;
    part->angle = degrees * kDegree;
    return part;
  }
  // The bounds themselves are ignored; the call is made for the transform it writes into t, which
  // includes the groups around the part.
  static Affine OnScreen(const TObj& part) {
    DrawTransform t;
    part.GetBoundsRectUniform(nullptr, 1, &t);
    return t.toTarget;
  }

  // The order of these members matters: the run services are put into their slot before the engine
  // is built, and the engine is destroyed before the board it points to.
  FakeRun run;
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TKRExeDM engine;
};

// --- Keeping the apparent transform ---

struct CopyCase {
  const char* name;
  uint8_t kind;
  double groupDegrees;  // the source's group is scaled 2 and turned so
  double sourceScaleX;  // the source's own scale (1 in y) and angle
  double sourceDegrees;
  bool intoGroup;  // the copy lands in a group scaled 0.5 and turned -20 degrees, else on the page
  double targetDegrees;
  double scaleX, scaleY, degrees;  // the copy afterwards
  bool looksTheSame;               // on screen, as its source
};

class KeepApparent : public GeometryTest, public ::testing::WithParamInterface<CopyCase> {};

// The copy must take the product of the scales and the sum of the angles along the source's chain,
// less those of its own target group. For the second case that is 2 * 1 / 0.5 = 4 and 30 + 10 -
// (-20) = 60 degrees.
TEST_P(KeepApparent, TheCopyTakesItsSourcesScaleAndAngle) {
  const CopyCase& c = GetParam();
  TObj* group = Make(*root, "Group", kindPicture, 2, 2, c.groupDegrees);
  group->x = 50;
  TObj* source = Make(*group, "Source", c.kind, c.sourceScaleX, 1, c.sourceDegrees);
  TObj* target = c.intoGroup ? Make(*root, "Target", kindPicture, 0.5, 0.5, c.targetDegrees) : root.get();
  // The copy starts with the source's own placement values.
  TObj* copy = Make(*target, "Copy", c.kind, source->scaleX, source->scaleY, c.sourceDegrees);

  engine.KeepApparentTransform(*copy, *source);
  EXPECT_NEAR(copy->scaleX, c.scaleX, 1e-9);
  EXPECT_NEAR(copy->scaleY, c.scaleY, 1e-9);
  // The angle is compared as a plain number and not folded into one turn: 170 + 20 must give 190,
  // not -170.
  EXPECT_NEAR(copy->angle, c.degrees * kDegree, 1e-9);
  // A control ends at angle 0 and a recording icon keeps its own 5 degrees, so neither can match
  // its turned source on screen.
  if (!c.looksTheSame) return;
  const Affine want = OnScreen(*source);
  const Affine got = OnScreen(*copy);
  // Scale, turn and mirroring are compared; the position is left out, since the copy is not moved
  // onto its source.
  EXPECT_NEAR(got.a, want.a, 1e-9);
  EXPECT_NEAR(got.b, want.b, 1e-9);
  EXPECT_NEAR(got.d, want.d, 1e-9);
  EXPECT_NEAR(got.e, want.e, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, KeepApparent,
    ::testing::Values(
        CopyCase{"picture_onto_the_page", kindPicture, 30, 1, 10, false, 0, 2, 2, 40, true},
        CopyCase{"picture_into_a_turned_group", kindPicture, 30, 1, 10, true, -20, 4, 4, 60, true},
        CopyCase{"past_a_half_turn", kindPicture, 170, 1, 20, false, 0, 2, 2, 190, true},
        CopyCase{"control_loses_its_angle", kindControl, 30, 1, 10, false, 0, 2, 2, 0, false},
        CopyCase{"mirrored_sound_icon", kindSound, 0, -1, 0, false, 0, -2, 2, 0, true},
        CopyCase{"mirrored_midi_icon_into_a_group", kindMidi, 0, -1, 0, true, 0, -4, 4, 0, true},
        CopyCase{"recording_icon_keeps_its_angle", kindRecording, 30, 1, 5, false, 0, 2, 2, 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryTest, RelativeScalesAreSwitchedBackOnAfterTheCopy) {
  TObj* group = Make(*root, "Group", kindPicture, 2, 2, 0);
  TObj* source = Make(*group, "Source", kindPicture, 1, 1, 0);
  TObj* copy = Make(*root, "Copy", kindPicture, 1, 1, 0);
  TObj* child = Make(*copy, "Child", kindPicture, 1, 1, 0);
  // Both the copy and its child have the flag set beforehand, so the test notices if either is
  // left switched off.
  child->relativeScale = true;
  copy->relativeScale = true;
  engine.KeepApparentTransform(*copy, *source);
  EXPECT_TRUE(copy->relativeScale);
  EXPECT_TRUE(child->relativeScale);
  // The source has scale 1 inside a group of scale 2, so the copy on the page needs an effective
  // 2.
  EXPECT_NEAR(copy->EffectiveScaleX(), 2, 1e-9);
}

// --- Group test ---

struct HierarchyCase {
  const char* name;
  bool inGroup;
  std::vector<uint8_t> childKinds;
  // Applied to each child in the list, whatever its kind.
  bool relativeFigure;
  bool hierarchy;
};

class PartHierarchy : public GeometryTest, public ::testing::WithParamInterface<HierarchyCase> {};

TEST_P(PartHierarchy, FollowsGroupsAndChildrenBeyondStrokes) {
  const HierarchyCase& c = GetParam();
  TObj* parent = c.inGroup ? Make(*root, "Group", kindPicture, 1, 1, 0) : root.get();
  TObj* part = Make(*parent, "Part", kindPicture, 1, 1, 0);
  // An empty list leaves the part without children.
  for (uint8_t kind : c.childKinds) Make(*part, "Child", kind, 1, 1, 0)->relativeScale = c.relativeFigure;
  EXPECT_EQ(TKRExeDM::HasPartHierarchy(part), c.hierarchy);
}

// Being inside a group is enough by itself. Otherwise a child must be more than a pen or paint
// stroke, and a figure that scales with the part counts like a stroke.
INSTANTIATE_TEST_SUITE_P(
    Parts, PartHierarchy,
    ::testing::Values(HierarchyCase{"inside_a_group", true, {}, false, true},
                      HierarchyCase{"no_children", false, {}, false, false},
                      HierarchyCase{"only_strokes", false, {kindPen, kindPaint, kindPen}, false, false},
                      HierarchyCase{"a_text_child", false, {kindPen, kindText}, false, true},
                      HierarchyCase{"a_figure_with_its_own_scale", false, {kindFigure}, false, true},
                      HierarchyCase{"a_figure_scaled_with_the_part", false, {kindFigure}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryTest, NoPartOrAPartWithoutParentHasNoHierarchy) {
  EXPECT_FALSE(TKRExeDM::HasPartHierarchy(nullptr));
  EXPECT_FALSE(TKRExeDM::HasPartHierarchy(root.get()));
}

TEST_F(GeometryTest, ChildrenOnlyOnAnotherPageDoNotCount) {
  TObj* part = Make(*root, "Part", kindPicture, 1, 1, 0);
  // The text goes to page 1 of the part, while its page 0 stays empty.
  part->InsertPage(1, "", -1);
  TObj::CreateChild(*part, "Text", kindText, 1);
  EXPECT_FALSE(TKRExeDM::HasPartHierarchy(part));
}

// --- Page slide, button height, menu items ---

TEST_F(GeometryTest, EndPageSlideEndsOnlyASlideInProgress) {
  // A base page of -1 means that no slide is running, so the first call must leave ScrubPage at 7.
  // With base page 5 the second call ends the slide, taking ScrubPage from the container's
  // pageIndex, 3.
  root->pageIndex = 3;
  engine.ScrubPage = 7;
  engine.EndPageSlide();
  EXPECT_EQ(engine.ScrubPage, 7);
  EXPECT_EQ(engine.ScrubBasePage, -1);
  engine.ScrubBasePage = 5;
  engine.EndPageSlide();
  EXPECT_EQ(engine.ScrubBasePage, -1);
  EXPECT_EQ(engine.ScrubPage, 3);
}

TEST_F(GeometryTest, ButtonHeightIsTheSecondSlotsHeightInPageUnits) {
  engine.ButtonRects[0] = {0, 0, 70, 70};
  // Slot 1 is 60 - 10 = 50 high. The page of 300 units is shown on 150, so the result is 50 * 300
  // / 150 = 100; slot 0 with its 70 would give 140.
  engine.ButtonRects[1] = {70, 10, 120, 60};
  engine.BoardHeight = 150;
  EXPECT_EQ(engine.GetButtonHeightInPage(), 100);
  // A board height of 0 cannot be divided by, so 0 is returned, as it is without a container.
  engine.BoardHeight = 0;
  EXPECT_EQ(engine.GetButtonHeightInPage(), 0);
  engine.BoardHeight = 150;
  engine.Container = nullptr;
  EXPECT_EQ(engine.GetButtonHeightInPage(), 0);
}

TEST_F(GeometryTest, MenuItemsPauseTheRunAndCalculateTheActiveTextPart) {
  engine.SimPauseMItemClick();
  EXPECT_EQ(run.pauses, 1);
  // Called first with no active part and then with a picture; neither may be calculated, as the
  // list is still empty afterwards.
  engine.ObjCalcOrRunMItemClick();
  run.active = Make(*root, "Picture", kindPicture, 1, 1, 0);
  engine.ObjCalcOrRunMItemClick();
  EXPECT_TRUE(run.calculated.empty());
  run.active = Make(*root, "Text", kindText, 1, 1, 0);
  engine.ObjCalcOrRunMItemClick();
  EXPECT_EQ(run.calculated, std::vector<TObj*>{run.active});
}

}  // namespace
}  // namespace quillory::krexegeometry_test
