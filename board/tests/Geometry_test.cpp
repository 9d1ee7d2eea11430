// Geometry of the part tree: frame conventions, points carried up (also at other pages), corners,
// bounding rectangles with their transforms, content, shape and tree rectangles, effective opacity, hit
// tests and selection-frame widths.
#include <gtest/gtest.h>

#include <cmath>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::geometry_test {
namespace {

// Turned parts go through sin and cos, which leave residues near 1e-16, so their results are
// compared within this tolerance. Cases without a turn can use exact comparison.
constexpr double kEps = 1e-9;

// Puts a kind's handlers in place for one test and the old ones back afterwards.
class ScopedKind {
 public:
  // RegisterKind hands back the handlers it replaces, and old_ keeps them for the destructor. The
  // guard is a local of the test body while the tree belongs to the fixture, so parts made under
  // the guard are destroyed after the old handlers have returned.
  ScopedKind(uint8_t kind, const KindHandlers& h) : kind_(kind), old_(RegisterKind(kind, h)) {}
  ~ScopedKind() { RegisterKind(kind_, old_); }

 private:
  uint8_t kind_;
  KindHandlers old_;
};

// The fake services are declared before the root, so C++ destroys the tree first, while the fakes
// still exist. Keep that order when adding members.
class Geometry : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    // The flag outlives a single test, and the opacity test leaves it on, so it is cleared both
    // before and after each test.
    ModeFlags().BoardRunning = false;
  }
  void TearDown() override { ModeFlags().BoardRunning = false; }
  // Writes the position to the part's fields only and stores nothing in its keyframe. Tests that
  // read through a page therefore still see the keyframe's own values, which the keyframe test
  // relies on.
  TObj* Child(TObj& parent, int32_t w, int32_t h, double x = 0, double y = 0) {
    TObj* c = TObj::CreateChild(parent, "P", kindControl, -1);
    c->width = w;
    c->height = h;
    c->x = x;
    c->y = y;
    return c;
  }
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
};

struct PlaceCase {
  const char* what;
  // The position is stored with y up, while the points below have y down. A part at y 10 thus puts
  // its centre at -10 in the parent.
  double x, y, sx, sy, angle;
  double u, v;              // point in the part's frame
  double expectX, expectY;  // in the parent's frame
};

TEST_F(Geometry, OneLevelScalesThenTurnsThenMovesWithStoredYUp) {
  // The order shows in the fourth row: (1, 1) is scaled to (2, 3), and the quarter turn takes (u,
  // v) to (v, -u), giving (3, -2). Turning first would give (2, -3) instead.
  const PlaceCase cases[] = {
      {"centre at y 10 lies above", 0, 10, 1, 1, 0, 0, 0, 0, -10},
      {"moved", 30, -5, 1, 1, 0, 2, 3, 32, 8},
      {"quarter turn counter-clockwise", 0, 0, 1, 1, M_PI / 2, 10, -5, -5, -10},
      {"scaled before turned", 0, 0, 2, 3, M_PI / 2, 1, 1, 3, -2},
      {"mirrored", 5, 0, -1, 1, 0, 4, 4, 1, 4},
      {"zero scale collapses", 7, 7, 0, 0, 1.0, 50, 50, 7, -7},
  };
  for (const PlaceCase& c : cases) {
    TObj* p = Child(*root, 20, 10, c.x, c.y);
    p->scaleX = c.sx;
    p->scaleY = c.sy;
    p->angle = c.angle;
    double xs[1] = {c.u}, ys[1] = {c.v};
    p->LocalToAncestor(root.get(), xs, ys, 1);
    EXPECT_NEAR(xs[0], c.expectX, kEps) << c.what;
    EXPECT_NEAR(ys[0], c.expectY, kEps) << c.what;
    p->LocalToAncestor(p, xs, ys, 1);  // the part itself as ancestor leaves the points alone
    EXPECT_NEAR(xs[0], c.expectX, kEps) << c.what;
  }
}

TEST_F(Geometry, NestedLevelsApplyFromThePartUpward) {
  TObj* outer = Child(*root, 100, 100, 10, 0);
  // The half turn and the scale of 2 sit on the outer part only, so they must also act on the
  // inner part's offset of 5. Applying the levels from the root downward would give another point.
  outer->angle = M_PI;
  outer->scaleX = outer->scaleY = 2;
  TObj* inner = Child(*outer, 10, 10, 5, 0);
  double xs[1] = {1}, ys[1] = {0};
  inner->LocalToAncestor(root.get(), xs, ys, 1);
  // (1, 0) -> (6, 0) in outer -> scaled (12, 0) -> turned half (-12, 0) -> moved (-2, 0).
  EXPECT_NEAR(xs[0], -2, kEps);
  EXPECT_NEAR(ys[0], 0, kEps);
  // LocalToAncestor overwrites its arrays, so the start point has to be set again. Stopping at the
  // outer part leaves just the inner offset: 1 + 5 = 6.
  xs[0] = 1, ys[0] = 0;
  inner->LocalToAncestor(outer, xs, ys, 1);
  EXPECT_NEAR(xs[0], 6, kEps);
}

TEST_F(Geometry, KeyframesOfAnotherPageAreInterpolated) {
  // A part's keyframes lie in its parent's page lists, so the second page is made on the root and
  // the key is added there with the part as its target.
  root->pages.resize(2);
  TObj* p = Child(*root, 10, 10);
  p->GetPlacement(0)->alpha = 200;
  auto key = std::make_unique<Placement>();
  key->part = p;
  key->x = 100;
  key->y = 40;
  key->scaleX = 3;
  key->alpha = 100;
  root->EnsurePageList(1).push_back(std::move(key));
  struct Case {
    double page, x, y, sx;
    int32_t alpha;
  };
  // Page 0.5 lies halfway between the keys: x is 50, stored y 20 becomes -20, scale (1 + 3) / 2 is
  // 2, and alpha (200 + 100) / 2 is 150.
  for (const Case& c : {Case{0, 0, 0, 1, 200}, Case{1, 100, -40, 3, 100}, Case{0.5, 50, -20, 2, 150}}) {
    // The outputs start at values no case expects, such as angle 9, so an output that is not
    // written makes the test fail.
    double xs[1] = {0}, ys[1] = {0}, sx = 0, sy = 0, angle = 9;
    int32_t alpha = 0;
    p->LocalToAncestorAtPage(root.get(), c.page, xs, ys, 1, &sx, &sy, &angle, &alpha);
    EXPECT_NEAR(xs[0], c.x, kEps) << c.page;
    EXPECT_NEAR(ys[0], c.y, kEps) << c.page;
    EXPECT_NEAR(sx, c.sx, kEps) << c.page;
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(alpha, c.alpha) << c.page;
  }
  // Without a keyframe on the page nothing is carried and the outputs stay neutral.
  p->RemoveFromPage(1, nullptr);
  // Page 2 is added empty, and the key on page 1 has just gone, so there is no later key to
  // interpolate towards.
  root->pages.resize(3);
  double xs[1] = {4}, ys[1] = {4}, sx = 0, sy = 0, angle = 9;
  int32_t alpha = 0;
  p->LocalToAncestorAtPage(root.get(), 2, xs, ys, 1, &sx, &sy, &angle, &alpha);
  EXPECT_EQ(xs[0], 4);
  EXPECT_EQ(sx, 1);
  EXPECT_EQ(alpha, 255);
  DrawTransform t;
  // Writing the field directly makes it differ from the keyframe on page 0, whose x is still 0.
  // The four null pointers show that the separate scale, angle and alpha outputs are optional.
  p->x = 9;
  p->GetDrawTransformAtPage(root.get(), 0, t, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(t.toTarget.c, 0, kEps);  // the keyframe's x, not the field
}

TEST_F(Geometry, CornersKeepApartUnderAZeroScaleAndReportTransformation) {
  TObj* p = Child(*root, 20, 10, 3, 0);
  double xs[4], ys[4];
  EXPECT_FALSE(p->GetCornersInAncestor(root.get(), xs, ys));
  // Half of 20 by 10 is 10 and 5, so corner 0 lies at 3 - 10 = -7 and -5, and corner 2 on the
  // opposite side at 3 + 10 = 13. The result is false because the part is only moved, neither
  // scaled nor turned.
  EXPECT_EQ(xs[0], -7);
  EXPECT_EQ(ys[0], -5);
  EXPECT_EQ(xs[2], 13);
  p->scaleX = 0;
  EXPECT_TRUE(p->GetCornersInAncestor(root.get(), xs, ys));
  // Corners 0 and 1 are the ends of one horizontal edge. At scale 0 they would fall together, yet
  // they must stay distinct.
  EXPECT_NE(xs[0], xs[1]);
  p->scaleX = 1;
  p->angle = 0.1;
  EXPECT_TRUE(p->GetCornersInAncestor(root.get(), xs, ys));
}

struct BoundsCase {
  const char* what;
  int32_t w, h;
  double x, y, sx, angle, zoomX, zoomY;
  TRect expected;
};

TEST_F(Geometry, BoundsRectangleInTheZoomedAncestorFrame) {
  // The first row spans 5 - 10 to 5 + 10 across and, with y up, -5 - 5 to -5 + 5 down. In the
  // fractional row the edges -1.25 and 1.75 go out to -2 and 2. In the turned row a residue just
  // above 5 is enough to reach 6, while 10 absorbs its smaller one.
  const BoundsCase cases[] = {
      {"plain", 20, 10, 5, 5, 1, 0, 1, 1, {-5, -10, 15, 0}},
      {"zoom y 0 follows zoom x", 20, 10, 0, 0, 1, 0, 2, 0, {-20, -10, 20, 10}},
      {"quarter turn (the turn's rounding residue reaches the next pixel)",
       20,
       10,
       0,
       0,
       1,
       M_PI / 2,
       1,
       1,
       {-6, -10, 6, 10}},
      {"fractions widen outward", 3, 3, 0.25, 0, 1, 0, 1, 1, {-2, -2, 2, 2}},
      {"mirrored", 20, 10, 0, 0, -1, 0, 1, 1, {-10, -5, 10, 5}},
  };
  for (const BoundsCase& c : cases) {
    TObj* p = Child(*root, c.w, c.h, c.x, c.y);
    p->scaleX = c.sx;
    p->angle = c.angle;
    EXPECT_EQ(p->GetBoundsRect(root.get(), c.zoomX, c.zoomY, nullptr), c.expected) << c.what;
  }
}

TEST_F(Geometry, BoundsAgainstItselfIsTheCentredZoomedBox) {
  TObj* p = Child(*root, 5, 8);
  DrawTransform t;
  // With the part as its own ancestor the box is cut inward, not widened: half of 5 at zoom 0.5 is
  // 1.25 and gives 1. Zoom y 0 again follows zoom x, hence 0.5 in the forward map's e and 1 / 0.5
  // = 2 in the inverse's a.
  EXPECT_EQ(p->GetBoundsRect(p, 0.5, 0, &t), (TRect{-1, -2, 1, 2}));
  EXPECT_EQ(t.toLocal.a, 2);
  EXPECT_EQ(t.toTarget.e, 0.5);
  EXPECT_EQ(p->GetBoundsRectUniform(p, 2, nullptr), (TRect{-5, -8, 5, 8}));
}

TEST_F(Geometry, TransformMapsBothWaysForTurnedMirroredAndNestedParts) {
  TObj* outer = Child(*root, 100, 100, 10, -20);
  outer->angle = 0.7;
  outer->scaleY = 1.5;
  TObj* inner = Child(*outer, 30, 10, -4, 6);
  inner->scaleX = -2;
  inner->angle = -0.3;
  DrawTransform t;
  inner->GetBoundsRect(root.get(), 2, 3, &t);
  // LocalToAncestor knows no zoom, so its result is multiplied by 2 and 3 to check the forward
  // map. The unrounded result then goes through the inverse and must return to the starting point.
  for (double u : {-15.0, 0.0, 15.0})
    for (double v : {-5.0, 5.0}) {
      double xs[1] = {u}, ys[1] = {v};
      inner->LocalToAncestor(root.get(), xs, ys, 1);
      EXPECT_NEAR(t.toTarget.X(u, v), xs[0] * 2, 1e-9);
      EXPECT_NEAR(t.toTarget.Y(u, v), ys[0] * 3, 1e-9);
      const double X = t.toTarget.X(u, v), Y = t.toTarget.Y(u, v);
      EXPECT_NEAR(t.toLocal.X(X, Y), u, 1e-9);
      EXPECT_NEAR(t.toLocal.Y(X, Y), v, 1e-9);
    }
}

TEST_F(Geometry, UntransformedPartsGetATranslationToTheirCentre) {
  TObj* p = Child(*root, 20, 10, 7, 3);
  DrawTransform t;
  p->GetBoundsRect(root.get(), 1, 1, &t);
  EXPECT_EQ(t.toTarget.a, 1);
  // The maps compute X = a u + b v + c and Y = d u + e v + f, so c and f carry the centre: 7, and
  // -3 for stored y 3. The inverse has the opposite signs.
  EXPECT_EQ(t.toTarget.c, 7);
  EXPECT_EQ(t.toTarget.f, -3);
  EXPECT_EQ(t.toLocal.c, -7);
  EXPECT_EQ(t.toLocal.f, 3);
}

TEST_F(Geometry, ZeroScaleGivesAZeroForwardMapAndAnAllZeroInverse) {
  TObj* p = Child(*root, 20, 10, 7, 3);
  p->scaleX = p->scaleY = 0;
  DrawTransform t;
  p->GetBoundsRect(root.get(), 1, 1, &t);
  EXPECT_EQ(t.toTarget.a, 0);
  EXPECT_EQ(t.toTarget.b, 0);
  EXPECT_EQ(t.toTarget.d, 0);
  EXPECT_EQ(t.toTarget.e, 0);
  EXPECT_EQ(t.toTarget.c, 7);
  // A collapsed part has no inverse, so toLocal sends each target point to (0, 0) and contains no
  // infinities. The forward map still keeps the centre in c.
  for (double v : {t.toLocal.a, t.toLocal.b, t.toLocal.c, t.toLocal.d, t.toLocal.e, t.toLocal.f})
    EXPECT_EQ(v, 0);
}

TEST_F(Geometry, ContentRectangleIsAtLeastSixteenPixels) {
  struct Case {
    int32_t w;
    TRect expected;
  };
  // Sixteen is a lower limit, not an exact size: 10 becomes 16 wide, but 11 becomes 17, from -8 to
  // 9. The height of 20 is already large enough and stays as it is.
  for (const Case& c :
       {Case{10, {-8, -10, 8, 10}}, Case{11, {-8, -10, 9, 10}}, Case{40, {-20, -10, 20, 10}}}) {
    TObj* p = Child(*root, c.w, 20);
    EXPECT_EQ(p->GetContentRect(false), c.expected) << c.w;
  }
}

TEST_F(Geometry, EmptyTextContentWithChildrenIsTheChildrensBounds) {
  KindHandlers text;
  // Only this handler is set, so the test supplies the kind data itself, because the handler takes
  // a reference to it.
  text.GetContentRect = [](KindData&) { return TRect{}; };
  ScopedKind kind(kindText, text);
  TObj* t = TObj::CreateChild(*root, "T", kindText, -1);
  t->kindData = std::make_unique<KindData>();
  Child(*t, 40, 30, 100, 0);
  // The child's centre is at 100, so its 40 by 30 box runs from 80 to 120 and -15 to 15. With
  // false the children are ignored, and the empty text falls back to the 16-pixel box around its
  // centre.
  EXPECT_EQ(t->GetContentRect(true), (TRect{80, -15, 120, 15}));
  EXPECT_EQ(t->GetContentRect(false), (TRect{-8, -8, 8, 8}));
}

TEST_F(Geometry, ShapeRectangleLeavesTheMargin) {
  KindHandlers shape;
  shape.ShapeMargin = [](KindData&) { return 3; };
  ScopedKind kind(kindShape, shape);
  TObj* s = TObj::CreateChild(*root, "S", kindShape, -1);
  s->width = 20;
  s->height = 10;
  s->kindData = std::make_unique<KindData>();
  // The margin comes off each side: -10 + 3 = -7 and -5 + 3 = -2. The control below has no margin
  // handler and keeps its full box.
  EXPECT_EQ(s->GetShapeRect(), (TRect{-7, -2, 7, 2}));
  EXPECT_EQ(Child(*root, 20, 10)->GetShapeRect(), (TRect{-10, -5, 10, 5}));
}

TEST_F(Geometry, TreeBoundsDropWhatWouldPassTenThousandPixels) {
  TObj* group = Child(*root, 20, 20);
  Child(*group, 10, 10, 20000, 0);  // too far away: left out
  EXPECT_EQ(group->GetTreeBounds(root.get(), 1, 1, false, false), (TRect{-10, -10, 10, 10}));
  // Its box runs from -10500 to -1500, so joining it to the group's bottom edge at 10 would make
  // 10510 pixels. Only this child is skipped, and the one added next still widens the result to
  // 35.
  Child(*group, 10, 9000, 0, 6000);  // would grow the height past 10000: not taken
  Child(*group, 10, 10, 30, 0);
  EXPECT_EQ(group->GetTreeBounds(root.get(), 1, 1, false, false), (TRect{-10, -10, 35, 10}));
  TObj* huge = Child(*root, 12000, 10);
  // A part too large by itself gives the 16 by 16 box around the centre, not an empty rectangle.
  EXPECT_EQ(huge->GetTreeBounds(root.get(), 1, 1, false, false), (TRect{-8, -8, 8, 8}));
  TObj* pen = TObj::CreateChild(*group, "Pen", kindPen, -1);
  pen->x = 200;
  // With the first flag set, the group's own box no longer counts, and the pen at 200 adds
  // nothing, which leaves the small child at 30 - 5 to 30 + 5.
  EXPECT_EQ(group->GetTreeBounds(root.get(), 1, 1, true, false), (TRect{25, -5, 35, 5}));
}

TEST_F(Geometry, TreeBoundsOverAllPagesTakeEachKeyframeAndRestoreTheFields) {
  TObj* group = Child(*root, 20, 20);
  group->pages.resize(2);
  TObj* c = Child(*group, 10, 10, 0, 0);
  auto key = std::make_unique<Placement>();
  key->part = c;
  key->x = 100;
  group->EnsurePageList(1).push_back(std::move(key));
  // The last flag adds the second page, where the child reaches 100 + 5 = 105. The child's field
  // must read 0 again afterwards, because the rest of the model uses it for the current page.
  EXPECT_EQ(group->GetTreeBounds(root.get(), 1, 1, false, true), (TRect{-10, -10, 105, 10}));
  EXPECT_EQ(c->x, 0);
}

struct AlphaCase {
  const char* what;
  bool running, hidden;
  int32_t tool;
  bool activeParent;
  int32_t expected;
};

TEST_F(Geometry, EffectiveOpacityByMode) {
  // Inside the active part an eighth is taken off and the rest cut to a whole number: 200 gives
  // 175, and the hidden value 99 gives 86. The group's alpha of 255 lowers nothing.
  const AlphaCase cases[] = {
      {"editing, shown", false, false, 0, false, 200},
      {"editing, hidden", false, true, 0, false, 99},
      {"running, hidden", true, true, 0, false, 0},
      {"running, hidden, scissors", true, true, 3, false, 99},
      {"running, shown, inside the active part", true, false, 0, true, 175},
      {"running, hidden, inside the active part", true, true, 0, true, 86},
  };
  for (const AlphaCase& c : cases) {
    TObj* group = Child(*root, 10, 10);
    group->alpha = 255;
    TObj* p = Child(*group, 10, 10);
    p->alpha = 200;
    p->hidden = c.hidden;
    ModeFlags().BoardRunning = c.running;
    services.whiteboard.tool = c.tool;
    services.run.active = c.activeParent ? group : nullptr;
    EXPECT_EQ(p->GetEffectiveAlpha(root.get()), c.expected) << c.what;
  }
  services.run.active = nullptr;
  ModeFlags().BoardRunning = true;
  TObj* p = Child(*root, 10, 10);
  p->hidden = true;
  // This switch lifts a hidden part from 0 to 127 while the board runs. The active part itself is
  // dimmed like its children: 255 * 7 / 8 is cut to 223.
  services.whiteboard.showsHiddenOnGrid = true;
  EXPECT_EQ(p->GetEffectiveAlpha(root.get()), 127);
  p->hidden = false;
  services.run.active = p;
  EXPECT_EQ(p->GetEffectiveAlpha(root.get()), 223);
}

struct HitCase {
  // The point is given in the part's own unzoomed frame, not the ancestor's. The clipping test
  // below depends on this.
  double x, y;
  int32_t margin;
  double zoom;
  bool hit;
};

TEST_F(Geometry, HitTestOffersAMinimumTargetAndMargins) {
  TObj* p = Child(*root, 10, 10, 0, 0);
  // Without a margin the target reaches 24 drawn pixels from the centre, so at zoom 2 the point 12
  // hits and 13 misses. A margin replaces this minimum: half the width 5 plus margin 5 reaches 10,
  // so 9 hits and 11 misses. Points on the edge count as hits, as 7 does with margin 2.
  const HitCase cases[] = {
      {20, 0, 0, 1, true}, {25, 0, 0, 1, false}, {24, -24, 0, 1, true}, {-24.5, 0, 0, 1, false},
      {12, 0, 0, 2, true}, {13, 0, 0, 2, false}, {9, 0, 5, 1, true},    {11, 0, 5, 1, false},
      {5, 5, 1, 1, true},  {0, 7, 2, 1, true},   {0, 7.5, 2, 1, false},
  };
  for (const HitCase& c : cases) {
    DrawTransform t;
    p->GetBoundsRect(root.get(), c.zoom, c.zoom, &t);
    EXPECT_EQ(p->HitTest(root.get(), c.x, c.y, c.margin, t), c.hit) << c.x << "," << c.y << " m" << c.margin;
  }
}

TEST_F(Geometry, ClippedChildIsHitOnlyInsideItsParent) {
  TObj* frame = Child(*root, 40, 40);
  TObj* c = Child(*frame, 40, 10, 20, 0);  // sticks out 20 pixels on the right
  c->clipToParent = true;
  DrawTransform t;
  c->GetBoundsRect(root.get(), 1, 1, &t);
  // The child's centre is at 20, so -10 in its frame is 10 in the parent, inside the edge at 20,
  // while 10 is 30 in the parent and is clipped.
  EXPECT_TRUE(c->HitTest(root.get(), -10, 0, 1, t));
  EXPECT_FALSE(c->HitTest(root.get(), 10, 0, 1, t));
  services.run.active = frame;  // inside the active part nothing is clipped
  EXPECT_TRUE(c->HitTest(root.get(), 10, 0, 1, t));
  services.run.active = nullptr;
  c->hidden = true;
  // Clipping is also lifted for a hidden child, even though no part is active now.
  EXPECT_TRUE(c->HitTest(root.get(), 10, 0, 1, t));
}

TEST_F(Geometry, SelectionFrameWidthsFollowTheDrawnSize) {
  struct Case {
    int32_t width;
    bool active;
    int32_t frameX;
  };
  TImg image(10, 10);
  // For the active part the width follows half of what exceeds 48, held between 0 and 24: 60 gives
  // 6, 40 gives 0, and 98 gives 25, cut to 24. Other parts get a fixed -8.
  for (const Case& c : {Case{60, true, 6}, Case{40, true, 0}, Case{98, true, 24}, Case{60, false, -8}}) {
    TObj* p = Child(*root, c.width, 200);
    services.run.active = c.active ? p : nullptr;
    // Parts from earlier rounds stay in the tree, but the call draws only p and its children, so
    // after clearing exactly one frame is expected.
    services.render.frames.clear();
    int32_t fx = 99, fy = 99;
    const TRect r = p->DrawSelectionWithChildren(&image, root.get(), 1, 1, &fx, &fy);
    EXPECT_EQ(fx, c.frameX) << c.width;
    EXPECT_EQ(fy, c.active ? 24 : -8) << c.width;
    // The returned rectangle is the plain tree bounds, although the frame itself is drawn 34
    // pixels further out.
    EXPECT_EQ(r, p->GetTreeBounds(root.get(), 1, 1, false, false));
    ASSERT_EQ(services.render.frames.size(), 1u);
    EXPECT_EQ(services.render.frames[0].rect.left, -(c.width / 2) - 34);
    EXPECT_EQ(services.render.frames[0].style, 6 + 4);  // drag mode 4
  }
  services.run.active = nullptr;
}

TEST_F(Geometry, SelectionFramesOfChildrenAndOfPartsNotShown) {
  TObj* group = Child(*root, 100, 100);
  TObj* shown = Child(*group, 10, 10, 20, 0);
  TObj* clear = Child(*group, 10, 10);
  clear->alpha = 0;
  TObj::CreateChild(*group, "Pen", kindPen, -1);
  TImg image(10, 10);
  int32_t fx = 0, fy = 0;
  group->DrawSelectionWithChildren(&image, root.get(), 1, 1, &fx, &fy);
  // The two frames are the group's and the visible child's; the child with alpha 0 and the pen get
  // none. The child's frame lies on its bounds, 20 - 5 to 20 + 5, without the outer part's 34
  // pixels.
  ASSERT_EQ(services.render.frames.size(), 2u);
  EXPECT_EQ(services.render.frames[1].part, shown);
  EXPECT_EQ(services.render.frames[1].band, -8);
  EXPECT_EQ(services.render.frames[1].rect, (TRect{15, -5, 25, 5}));
  services.render.frames.clear();
  root->pages.resize(2);
  root->pageIndex = 1;  // the group has no keyframe on this page
  // It is enough that the parent is absent from the current page: the child then draws no frame
  // and returns an empty rectangle.
  EXPECT_EQ(shown->DrawSelectionWithChildren(&image, root.get(), 1, 1, &fx, &fy), TRect{});
  EXPECT_TRUE(services.render.frames.empty());
}

}  // namespace
}  // namespace quillory::geometry_test
