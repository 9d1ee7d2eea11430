// Baking scale and rotation into the content: the new size, scale and angle per kind, the map handed to
// the resampling kinds, and the look of the part, its children and its connectors on every page of the
// parent before and after a bake; the text-scale walk of the run engine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Progress.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::bake_test {
namespace {

using testing::CallLog;
using testing::Num;

// Tolerance for positions, angles and the scales compared exactly. Table values that are rounded,
// such as 1.4143, are compared with 1e-4 instead.
constexpr double kEps = 1e-6;

// What the fake kinds were asked; the calls go into the log the services share.
struct KindCalls {
  // The fake handlers use this pointer without a check, so SetUp has to point it at the fixture's
  // log before a part of a fake kind is baked.
  CallLog* log = nullptr;
  Affine matrix;
  // Set by the Transform handler and not cleared by it, so a test that asks whether a particular
  // bake called Transform must clear it first.
  bool transformed = false;
};

// The handlers are lambdas without captures, so they reach the recorded state through this one
// static. It outlives each fixture, which is why SetUp assigns it anew.
KindCalls& Calls() {
  static KindCalls calls;
  return calls;
}

// The only state a fake part has. BakeTextScale's behaviour depends on it through IsAutoSized, and
// TextScaleWalkPerCase changes it per case.
struct FakeData : KindData {
  bool autoSized = true;
};

// Builds a handler table that changes no content. Apart from create and IsAutoSized, each handler
// writes one log entry, so a test can compare both which steps ran and their order.
KindHandlers FakeKind() {
  KindHandlers h;
  h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakeData>(); };
  h.Transform = [](KindData&, const Affine& m, int32_t w, int32_t hh) {
    // The map is kept, not applied. ExpectSameLook applies it later to points of the new content
    // to find the old points they were sampled from.
    Calls().matrix = m;
    Calls().transformed = true;
    Calls().log->Add("transform:" + std::to_string(w) + "x" + std::to_string(hh));
  };
  h.FitSizeToBounds = [](KindData&) { Calls().log->Add("fit"); };
  h.ToggleFlip = [](KindData&, bool fx, bool fy) {
    // An entry is written even when neither axis is flipped. It then reads "flip:" with nothing
    // after it, which the metafile case of the text-scale walk expects.
    Calls().log->Add(std::string("flip:") + (fx ? "x" : "") + (fy ? "y" : ""));
  };
  h.ScaleFontsToSize = [](KindData&, int32_t w, int32_t hh, TObj*) {
    Calls().log->Add("fonts:" + std::to_string(w) + "x" + std::to_string(hh));
  };
  // The cast holds because create above makes a FakeData for each part of a kind registered with
  // this table.
  h.IsAutoSized = [](KindData& d) { return static_cast<FakeData&>(d).autoSized; };
  h.SetRenderPending = [](KindData&) { Calls().log->Add("render-pending"); };
  h.MarkChanged = [](KindData&, TObj*) { Calls().log->Add("mark-changed"); };
  h.Render = [](KindData&) { Calls().log->Add("render"); };
  h.Changed = [](KindData&, TObj*, int32_t) { Calls().log->Add("table-changed"); };
  return h;
}

// Kinds whose handlers the fixture replaces. kindControl, kindShape and the sound kinds are not in
// the list, so parts of those kinds leave no handler entries in the log.
constexpr uint8_t kFakeKinds[] = {kindPicture, kindFigure, kindText, kindTable, kindMetafile};

// The part of a keyframe that a bake changes. Angles are in radians, and a negative scale is a
// mirror on that axis.
struct Pose {
  double scaleX, scaleY, angle;
};

// Sets the part's keyframe on `page` of its parent (and its fields when that is the current page).
void Key(TObj& part, int32_t page, const Pose& p, double x = 0, double y = 0, double pagePos = 0) {
  Placement* k = part.GetPlacement(page);
  // A failed ASSERT leaves only this helper, not the calling test. The part must already be placed
  // on the page, which Part sees to.
  ASSERT_NE(k, nullptr);
  k->x = x;
  k->y = y;
  k->scaleX = p.scaleX;
  k->scaleY = p.scaleY;
  k->angle = p.angle;
  k->pagePos = pagePos;
  // The part's own fields mirror the keyframe of the current page only. Without this return,
  // keying page 1 after page 0 would overwrite the current pose with that of the other page.
  if (page != part.parent->pageIndex) return;
  part.x = x;
  part.y = y;
  part.scaleX = p.scaleX;
  part.scaleY = p.scaleY;
  part.angle = p.angle;
}

// Where `part`'s frame lies in `ancestor` on each page of the ancestor.
std::vector<Affine> FramesOnPages(const TObj& part, const TObj& ancestor) {
  std::vector<Affine> frames;
  for (int32_t i = 0; i < ancestor.PageCount(); ++i) {
    DrawTransform t;
    part.GetDrawTransformAtPage(&ancestor, i, t, nullptr, nullptr, nullptr, nullptr);
    frames.push_back(t.toTarget);
  }
  return frames;
}

// The corners of the part's box in `ancestor` on each page of the ancestor.
std::vector<std::vector<double>> CornersOnPages(const TObj& part, const TObj& ancestor) {
  std::vector<std::vector<double>> out;
  for (int32_t i = 0; i < ancestor.PageCount(); ++i) {
    // Local coordinates start at the centre of the box, so a 100x50 part has its corners at x -50
    // and 50 and y -25 and 25.
    const double hw = part.width / 2.0, hh = part.height / 2.0;
    double xs[4] = {-hw, hw, hw, -hw}, ys[4] = {-hh, -hh, hh, hh};
    // The points are converted in place: xs and ys go in as local corners and come out as
    // positions in the ancestor.
    part.LocalToAncestorAtPage(&ancestor, i, xs, ys, 4, nullptr, nullptr, nullptr, nullptr);
    out.push_back({xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3]});
  }
  return out;
}

void ExpectSameCorners(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b,
                       const std::string& what) {
  // Guards the indexing of b below. As an ASSERT in a helper it ends only this comparison, and the
  // test goes on.
  ASSERT_EQ(a.size(), b.size()) << what;
  // The outer index is reported as the page. RelativeScaleIsSwitchedOnAgainWithTheSameLook passes
  // two parts instead of two pages, so there 0 is the child and 1 the grandchild.
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[i].size(); ++j) EXPECT_NEAR(a[i][j], b[i][j], kEps) << what << " page " << i;
}

// Every pixel of the new content shows on every page where the old pixel it was sampled from showed:
// after(q) = before(S q), tried at the new content's corners and centre.
void ExpectSameLook(const std::vector<Affine>& before, const std::vector<Affine>& after, const TObj& part,
                    const Affine& s, const std::string& what) {
  ASSERT_EQ(before.size(), after.size()) << what;
  // Half of the new size, because the callers come here after the bake. The old size is not
  // needed: the map leads back to old coordinates.
  const double hw = part.width / 2.0, hh = part.height / 2.0;
  // Affine maps that agree on three points not in one line agree everywhere, so these five points
  // settle the whole content, not just its outline.
  const double qs[5][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}, {0, 0}};
  for (size_t i = 0; i < before.size(); ++i)
    for (const auto& q : qs) {
      // Only the linear part of the map is used, since both contents are measured from their
      // centres. With a = 0.5 and e = -1, the corner (100, 25) of a 200x50 picture leads back to
      // (50, -25) of the 100x50 one.
      const double ox = s.a * q[0] + s.b * q[1], oy = s.d * q[0] + s.e * q[1];
      EXPECT_NEAR(after[i].X(q[0], q[1]), before[i].X(ox, oy), kEps) << what << " page " << i;
      EXPECT_NEAR(after[i].Y(q[0], q[1]), before[i].Y(ox, oy), kEps) << what << " page " << i;
    }
}

// Gives each test a fresh root, a clean call log and fake content kinds. The handlers found at the
// start are put back at the end, because the kind table is shared by the whole program.
class Bake : public ::testing::Test {
 protected:
  void SetUp() override {
    // RegisterKind returns the handlers it replaces. They are kept with their kind so that
    // TearDown can register them again.
    for (uint8_t k : kFakeKinds) saved_.emplace_back(k, RegisterKind(k, FakeKind()));
    Calls() = KindCalls{&services.log, {}, false};
    // The progress state is global. It is reset so that a pumpLock of 0 after a bake says
    // something about that bake and not about an earlier test.
    ProgressGlobals() = ProgressState{};
    root = TObj::CreateRoot("Board", kindControl);
  }
  void TearDown() override {
    for (auto& [k, h] : saved_) RegisterKind(k, h);
  }
  // Creates a part with a keyframe on every page its parent has at that moment. Tests that need a
  // second page insert it into the parent first, so that Key finds a keyframe there. The tree owns
  // the part: assigning a new root ends the life of the returned pointer.
  TObj* Part(TObj& parent, const char* name, uint8_t kind, int32_t w, int32_t h) {
    TObj* p = TObj::CreateChild(parent, name, kind, -1);
    p->width = w;
    p->height = h;
    p->PlaceOnAllPages();
    return p;
  }
  // Declared before root, so that the tree is destroyed while the recording services still exist.
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;

 private:
  std::vector<std::pair<uint8_t, KindHandlers>> saved_;
};

TEST_F(Bake, NothingHappensWithoutAScaleOrAnAngle) {
  TObj* pic = Part(*root, "P", kindPicture, 100, 50);
  testing::BindAllEvents(*pic);
  // Creating the part and binding its events may log as well. Clearing here leaves only what the
  // two bakes do.
  services.log.Clear();
  // Scale 1 and angle 0 leave nothing to do in either mode, so neither the scale bake nor the turn
  // bake may log a call or change the size.
  pic->BakeTransform(true, nullptr);
  pic->BakeTransform(false, nullptr);
  EXPECT_TRUE(services.log.calls.empty());
  EXPECT_EQ(pic->width, 100);
  EXPECT_EQ(pic->height, 50);
  EXPECT_EQ(ProgressGlobals().pumpLock, 0);
}

// The size, pose and resampling map of the edge cases, and the part's look on every page of the parent.
struct BakeCase {
  const char* what;
  uint8_t kind;
  int32_t width, height;
  // True bakes the scale into the size and content, false bakes the angle.
  bool bakeScale;
  Pose current;  // keyframe on the parent's current page
  Pose other;    // keyframe on the parent's second page (scale 0: the parent has one page)
  // Size in pixels after the bake. It is shared by all pages, so the keyframes have to make up for
  // the differences between them.
  int32_t newWidth, newHeight;
  Pose expect;       // on the current page afterwards
  Pose expectOther;  // on the other page afterwards
  Affine s;          // handed to Transform (kinds with content only)
};

// The size follows the largest scale of any page: with 2 and 4 on a 100 wide picture it becomes
// 400, leaving scales 2/4 = 0.5 and 4/4 = 1 and a map of 100/400 = 0.25. At scale 500 the wanted
// 50000 pixels stop at 10000, so 50000/10000 = 5 stays in the scale. At 0.01 a control would be 1
// pixel, is held at 8, and keeps 1/8 = 0.125.
TEST_F(Bake, SizePoseAndMapPerCase) {
  // A square of 100 turned by a quarter of pi needs 100 * (c + s) = 141.4 pixels each way, which
  // is rounded up to 142 so that no corner is cut off.
  const double q = M_PI / 4, c = std::cos(q), s = std::sin(q);
  // clang-format off
  const BakeCase cases[] = {
      {"scale (2,-1) becomes size and a mirror in the content", kindPicture, 100, 50, true, {2, -1, 0},
       {0, 0, 0}, 200, 50, {1, 1, 0}, {0, 0, 0}, {0.5, 0, 0, 0, -1, 0}},
      {"another page four times wider keeps its resolution", kindPicture, 100, 50, true, {2, -1, 0},
       {4, -1, 0.3}, 400, 50, {0.5, 1, 0}, {1, 1, 0.3}, {0.25, 0, 0, 0, -1, 0}},
      {"a turn of a quarter of pi fills the box of the turned picture", kindPicture, 100, 100, false,
       {1, 1, q}, {0, 0, 0}, 142, 142, {1, 1, 0}, {0, 0, 0}, {c, -s, 0, s, c, 0}},
      {"scale 500 stops at 10000 pixels and the scale keeps the rest", kindPicture, 100, 100, true,
       {500, 500, 0}, {0, 0, 0}, 10000, 10000, {5, 5, 0}, {0, 0, 0}, {0.01, 0, 0, 0, 0.01, 0}},
      {"a control at 0.01 is at least 8 pixels and keeps its look", kindControl, 100, 100, true,
       {0.01, 0.01, 0}, {0, 0, 0}, 8, 8, {0.125, 0.125, 0}, {0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"a turned picture too large for the limit is resampled smaller", kindPicture, 10000, 10000, false,
       {1, 1, q}, {0, 0, 0}, 10000, 10000, {1.4143, 1.4143, 0}, {0, 0, 0},
       {c * 1.4143, -s * 1.4143, 0, s * 1.4143, c * 1.4143, 0}},
  };
  // clang-format on
  for (const BakeCase& k : cases) {
    SCOPED_TRACE(k.what);
    root = TObj::CreateRoot("Board", kindControl);
    // An other scale of 0 marks a case with a single page. The page is inserted before the part is
    // made, so that the part is placed on it too.
    if (k.other.scaleX != 0) root->InsertPage(1, "", -1);
    TObj* p = Part(*root, "P", k.kind, k.width, k.height);
    // A position off the origin shows whether the bake moves the part as well as resizing it.
    Key(*p, 0, k.current, 3, -4);
    if (k.other.scaleX != 0) Key(*p, 1, k.other, -20, 7);
    // The look has to be taken before the bake, which overwrites the size and the keyframes it is
    // computed from.
    const auto frames = FramesOnPages(*p, *root);
    const auto corners = CornersOnPages(*p, *root);
    // Clears what the previous case left, since the control case must show that Transform is not
    // called at all.
    Calls().transformed = false;

    p->BakeTransform(k.bakeScale, nullptr);

    EXPECT_EQ(p->width, k.newWidth);
    EXPECT_EQ(p->height, k.newHeight);
    EXPECT_NEAR(p->scaleX, k.expect.scaleX, 1e-4);
    EXPECT_NEAR(p->scaleY, k.expect.scaleY, 1e-4);
    EXPECT_NEAR(p->angle, k.expect.angle, kEps);
    // Tolerance 0: the field and the current page's keyframe must hold the very same number, or
    // the part would jump when the page is set again.
    EXPECT_NEAR(p->GetPlacement(0)->scaleX, p->scaleX, 0);
    if (k.other.scaleX != 0) {
      const Placement* o = p->GetPlacement(1);
      EXPECT_NEAR(o->scaleX, k.expectOther.scaleX, kEps);
      EXPECT_NEAR(o->scaleY, k.expectOther.scaleY, kEps);
      EXPECT_NEAR(o->angle, k.expectOther.angle, kEps);
    }
    if (k.kind == kindControl) {
      // Nothing to resample: the box itself stays where it was.
      EXPECT_FALSE(Calls().transformed);
      ExpectSameCorners(corners, CornersOnPages(*p, *root), k.what);
      continue;
    }
    // Ends the test here if no map was handed over, because the checks below would otherwise use
    // the matrix of an earlier case.
    ASSERT_TRUE(Calls().transformed);
    const Affine& m = Calls().matrix;
    for (auto [got, want] : {std::pair{m.a, k.s.a}, {m.b, k.s.b}, {m.d, k.s.d}, {m.e, k.s.e}})
      EXPECT_NEAR(got, want, 1e-4);
    // Uses the map the bake really handed over and not the rounded one of the table. At 5000
    // pixels from the centre an error of 1e-4 in a factor is half a pixel, far above kEps.
    ExpectSameLook(frames, FramesOnPages(*p, *root), *p, m, k.what);
    EXPECT_EQ(ProgressGlobals().pumpLock, 0);
  }
}

// The content step of each kind, in order, and the map a figure moves its points with (R, not S).
struct ContentCase {
  const char* what;
  uint8_t kind;
  // Expected log entries, limited to the prefixes the test filters by, in the order they were
  // made.
  std::vector<std::string> calls;
};

TEST_F(Bake, ContentStepsPerKind) {
  const ContentCase cases[] = {
      {"a figure moves its points and fits its size", kindFigure, {"transform:200x50", "fit", "fit", "fit"}},
      {"a metafile turns the mirror into a flip", kindMetafile, {"mark-changed", "flip:x", "render"}},
      {"a text scales its fonts to the new size", kindText, {"fonts:200x50"}},
      {"a table is told, before and after its new size", kindTable, {"table-changed", "table-changed"}},
  };
  for (const ContentCase& k : cases) {
    SCOPED_TRACE(k.what);
    root = TObj::CreateRoot("Board", kindControl);
    TObj* p = Part(*root, "P", k.kind, 100, 50);
    // Scale (-2, 1) on 100x50 gives 200x50 and a mirror in x, so each kind shows what it does with
    // a mirror: the figure gets it in its map, the metafile as a flip, the text not at all.
    Key(*p, 0, {-2, 1, 0});
    services.log.Clear();
    p->BakeTransform(true, nullptr);
    EXPECT_EQ(services.log.Starting(
                  {"transform", "fit", "fonts", "render", "table-changed", "mark-changed", "flip"}),
              k.calls);
    if (k.kind == kindFigure) {
      // The map leads from old points to new ones, so it is the scale itself. A picture would be
      // handed the way back, -1/2.
      EXPECT_EQ(Calls().matrix.a, -2);
    }
  }
}

TEST_F(Bake, ZeroScaleIsTakenAsTheSmallestAndDividesByNothing) {
  for (bool bakeScale : {true, false}) {
    SCOPED_TRACE(bakeScale ? "scale" : "turn");
    root = TObj::CreateRoot("Board", kindControl);
    TObj* p = Part(*root, "P", kindPicture, 100, 50);
    // Both factors are 0 and the angle is not, so each mode has something to bake and a plain
    // division by the scale would give infinity or NaN.
    Key(*p, 0, {0, 0, 0.5});
    p->BakeTransform(bakeScale, nullptr);
    for (double v : {p->scaleX, p->scaleY, p->angle, Calls().matrix.a, Calls().matrix.b, Calls().matrix.d,
                     Calls().matrix.e})
      EXPECT_TRUE(std::isfinite(v));
    // The size stays within 1 to 10000 pixels in both modes, even though 0 times the old size
    // would be no pixels.
    EXPECT_GE(p->width, 1);
    EXPECT_LE(p->width, 10000);
    EXPECT_GE(p->height, 1);
    EXPECT_LE(p->height, 10000);
  }
}

// The part on two pages of the parent, itself with two pages, each holding a child and the part a
// connector: after the bake everything shows where it showed before, on both pages of the parent.
struct HangCase {
  const char* what;
  bool bakeScale;
  Pose current, other;
  Pose child0, child1;  // the child on the part's pages 0 and 1
  // With unequal factors a child that is not at a right angle gets sheared, which position, scale
  // and angle cannot express. The same happens in the turn bake of a part scaled (2, 1).
  bool childExact;      // a keyframe (no shear) can hold the child's new look
};

TEST_F(Bake, KeyframesChildrenAndConnectorsKeepTheirPlacesOnEveryPage) {
  // clang-format off
  const HangCase cases[] = {
      {"scale bake, another page larger and turned", true, {2, 1.5, 0.3}, {3, 1, -0.4}, {1, 1, 0},
       {0.5, -2, M_PI / 2}, true},
      {"scale bake of a mirror", true, {-2, 1, 0.2}, {-1, 3, 1.1}, {1, 1, 0}, {2, 1, 0}, true},
      {"uniform scale bake keeps a turned child", true, {2, 2, 0.5}, {1, 1, 0}, {1, 2, 0.7}, {-1, 1, -2.0},
       true},
      {"turn bake, the other page turned the other way", false, {2, 2, M_PI / 4}, {1, 1, -0.5},
       {1, 2, 0.7}, {1, 0.5, 3.0}, true},
      {"turn bake, the other page mirrored", false, {1, 1, M_PI / 6}, {-1, 1, 0.2}, {1, 1, 0}, {2, 1, 1},
       true},
      {"turn bake, same aspect on the other page", false, {2, 1, M_PI / 3}, {4, 2, 1.0}, {1, 1, 0},
       {1, 1, 0}, false},
      {"turn bake past a half turn", false, {1, 1, 2.5}, {1, 1, 0.1}, {1, 1, 0.3}, {1, 1, 0}, true},
  };
  // clang-format on
  for (const HangCase& k : cases) {
    SCOPED_TRACE(k.what);
    root = TObj::CreateRoot("Board", kindControl);
    // Both the board and the part get their second page before anything is placed in them, so that
    // child and part have a keyframe on each.
    root->InsertPage(1, "", -1);
    TObj* p = Part(*root, "P", kindPicture, 80, 60);
    p->InsertPage(1, "", -1);
    // The last argument is the page of the part itself: board page 0 shows its page 0 and board
    // page 1 its page 1. Each of the child's two keyframes is therefore seen once.
    Key(*p, 0, k.current, 10, 5, 0);
    Key(*p, 1, k.other, -30, 20, 1);
    TObj* child = Part(*p, "C", kindShape, 20, 10);
    Key(*child, 0, k.child0, 7, -3);
    Key(*child, 1, k.child1, -12, 9);
    p->AddConnector(0, 0, nullptr);
    ASSERT_EQ(p->connectors.size(), 1u);
    // The connector lies off the centre on both axes, so that a lost mirror, turn or scale moves
    // it.
    p->connectors[0]->localX = 25;
    p->connectors[0]->localY = -11;
    const auto frames = FramesOnPages(*p, *root);
    const auto childCorners = CornersOnPages(*child, *root);
    const double kx = p->connectors[0]->localX, ky = p->connectors[0]->localY;

    p->BakeTransform(k.bakeScale, nullptr);

    const auto after = FramesOnPages(*p, *root);
    ExpectSameLook(frames, after, *p, Calls().matrix, "part");
    // The child's box is compared only where a keyframe can reproduce it. The look of the part and
    // its connectors is checked in every case.
    if (k.childExact) ExpectSameCorners(childCorners, CornersOnPages(*child, *root), "child");
    const TConnector& con = *p->connectors[0];
    for (size_t i = 0; i < frames.size(); ++i) {
      // The new local position under the new frame must meet the old local position under the old
      // frame. The local numbers themselves are expected to change.
      EXPECT_NEAR(after[i].X(con.localX, con.localY), frames[i].X(kx, ky), kEps) << "connector page " << i;
      EXPECT_NEAR(after[i].Y(con.localX, con.localY), frames[i].Y(kx, ky), kEps) << "connector page " << i;
    }
    EXPECT_EQ(ui.progress.label, "P 変換中");
    EXPECT_EQ(ProgressGlobals().pumpLock, 0);
  }
}

TEST_F(Bake, SoundMidiAndRecordingChildrenKeepTheirSignsAndAngle) {
  for (bool bakeScale : {true, false}) {
    SCOPED_TRACE(bakeScale ? "scale" : "turn");
    root = TObj::CreateRoot("Board", kindControl);
    TObj* p = Part(*root, "P", kindPicture, 80, 60);
    Key(*p, 0, {-2, 3, 0.6});
    for (uint8_t kind : {kindSound, kindMidi, kindRecording}) {
      // The kind number in the name keeps the three siblings apart in the failure messages.
      TObj* c = Part(*p, ("C" + std::to_string(kind)).c_str(), kind, 32, 32);
      Key(*c, 0, {-1, 2, 0.4}, 5, 5);
    }
    p->BakeTransform(bakeScale, nullptr);
    for (auto& c : p->children) {
      const Placement* k = c->GetPlacement(0);
      // Only the signs are checked, because the sizes of the factors may change with the parent's
      // bake. The parent's mirror in x must not turn the child's -1 into a positive factor.
      EXPECT_LT(k->scaleX, 0) << c->name;
      EXPECT_GT(k->scaleY, 0) << c->name;
      // Compared without tolerance: the angle has to be left alone, not taken apart and computed
      // again.
      EXPECT_EQ(k->angle, 0.4) << c->name;
    }
  }
}

// The current pose only, in the flat form of one entry of CornersOnPages, so that
// ExpectSameCorners can compare it.
std::vector<double> Corners(const TObj& part, const TObj& ancestor) {
  double xs[4], ys[4];
  part.GetCornersInAncestor(&ancestor, xs, ys);
  return {xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3]};
}

TEST_F(Bake, RelativeScaleIsSwitchedOnAgainWithTheSameLook) {
  TObj* p = Part(*root, "P", kindPicture, 80, 60);
  Key(*p, 0, {2, 3, 0});
  TObj* child = Part(*p, "C", kindControl, 20, 10);
  Key(*child, 0, {1, 1, 0}, 6, 2);
  TObj* grandchild = Part(*child, "G", kindControl, 4, 4);
  Key(*grandchild, 0, {1, 1, 0}, 1, 1);
  child->SetRelativeScale(true);
  grandchild->SetRelativeScale(true);
  // Taken after relative scale was switched on, so that the comparison covers the bake and not the
  // switch.
  const auto childBefore = Corners(*child, *root);
  const auto grandchildBefore = Corners(*grandchild, *root);
  p->BakeTransform(true, nullptr);
  EXPECT_TRUE(child->relativeScale);
  EXPECT_TRUE(grandchild->relativeScale);
  ExpectSameCorners({childBefore, grandchildBefore}, {Corners(*child, *root), Corners(*grandchild, *root)},
                    "relative children");
}

TEST_F(Bake, RelativeScaleGoesOffDepthFirstAChildBeforeItsChildren) {
  TObj* p = Part(*root, "P", kindControl, 80, 60);
  TObj* a = Part(*p, "A", kindControl, 10, 10);
  TObj* a1 = Part(*a, "A1", kindControl, 10, 10);
  TObj* b = Part(*p, "B", kindControl, 10, 10);
  // Never had relative scale on, so it must not appear in the list; otherwise it would wrongly be
  // switched on later.
  Part(*p, "Plain", kindControl, 10, 10);
  // The switching order differs from the expected list, which shows that the list follows the tree
  // and not the order of the calls.
  for (TObj* part : {b, a1, a}) part->SetRelativeScale(true);
  std::vector<TObj*> list;
  // Adds each part it switches off to the list, which tells the caller which parts to switch on
  // again.
  p->SwitchOffRelativeScaleBelow(list);
  EXPECT_EQ(list, (std::vector<TObj*>{a, a1, b}));
  for (TObj* part : list) EXPECT_FALSE(part->relativeScale) << part->name;
}

TEST_F(Bake, SavedConnectorCopiesOfThePartFollowUpToTheFirstOfAnotherPart) {
  TObj* p = Part(*root, "P", kindPicture, 80, 60);
  TObj* other = Part(*root, "Q", kindControl, 10, 10);
  Key(*p, 0, {2, 1, 0});
  TConnector mine, theirs, late;
  for (TConnector* k : {&mine, &theirs, &late}) k->localX = 10, k->localY = 5;
  mine.owner = late.owner = p;
  theirs.owner = other;
  // The order matters: the walk starts at the front and stops at the first copy whose owner is
  // another part.
  services.run.savedConnectorCopies = {&mine, &theirs, &late};
  p->BakeTransform(true, nullptr);
  // The local x grows with the content, 10 * 2 = 20, while y stays at 5 because its factor is 1.
  EXPECT_EQ(mine.localX, 20);
  EXPECT_EQ(mine.localY, 5);
  EXPECT_EQ(theirs.localX, 10);
  // Belongs to the baked part as well, but stands behind the copy of another part and so is not
  // reached.
  EXPECT_EQ(late.localX, 10);
}

// The text-scale walk: a control child on the current page shows whether the children were visited (it
// is baked to scale 1 when they were).
struct TextScaleCase {
  const char* what;
  uint8_t kind;
  // Applies only to the kinds with fake data. The control case has none and ignores it.
  bool autoSized;
  Pose pose;
  // A width of 0 means that the case does not check the size.
  int32_t newWidth, newHeight;
  Pose expect;
  bool childrenVisited;
  std::vector<std::string> calls;  // of the fake kinds and the edit hub, in order
};

// A text grows equally on both axes by the larger factor so that its lines keep their shape: (-2,
// 1) takes 40x20 to 80x40 and leaves -2/2 = -1 and 1/2 = 0.5. With (0.5, 1) the larger factor is
// 1, so the size stays. A metafile grows per axis, to 80x20.
TEST_F(Bake, TextScaleWalkPerCase) {
  // clang-format off
  const TextScaleCase cases[] = {
      {"a picture is not a text-scale kind", kindPicture, true, {2, 2, 0}, 40, 20, {2, 2, 0}, false, {}},
      {"a text that does not follow its text", kindText, false, {2, 2, 0}, 40, 20, {2, 2, 0}, false, {}},
      {"a text at scale 1", kindText, true, {1, 1, 0}, 40, 20, {1, 1, 0}, false, {}},
      {"a text narrower on one axis is only rendered again", kindText, true, {0.5, 1, 0}, 40, 20,
       {0.5, 1, 0}, true, {"render-pending", "load-text:P"}},
      {"a text grows by the larger factor, mirror kept", kindText, true, {-2, 1, 0}, 80, 40, {-1, 0.5, 0},
       true, {"fonts:80x40", "render-pending", "load-text:P"}},
      {"a text grows by the larger y factor", kindText, true, {2, 3, 0}, 120, 60, {2.0 / 3, 1, 0}, true,
       {"fonts:120x60", "render-pending", "load-text:P"}},
      {"a table tells the hub before its bake", kindTable, true, {2, 2, 0}, 80, 40, {1, 1, 0}, true,
       {"textnotice:P:61:2:none:-1:", "table-changed", "table-changed"}},
      {"a metafile keeps its mirror in the scale", kindMetafile, true, {-2, 1, 0}, 80, 20, {-1, 1, 0}, true,
       {"mark-changed", "flip:", "render"}},
      {"a control loses its turn as well", kindControl, true, {-2, 1, 0.3}, 0, 0, {-1, 1, 0}, true, {}},
  };
  // clang-format on
  for (const TextScaleCase& k : cases) {
    SCOPED_TRACE(k.what);
    root = TObj::CreateRoot("Board", kindControl);
    TObj* p = Part(*root, "P", k.kind, 40, 20);
    // Parts of kindControl may have no kind data, and the cast is valid only for the fake kinds.
    if (p->kindData) static_cast<FakeData&>(*p->kindData).autoSized = k.autoSized;
    Key(*p, 0, k.pose);
    TObj* child = Part(*p, "C", kindControl, 10, 10);
    // The child starts at scale 2 so that a visit can be seen: baked it ends at 1, passed over it
    // stays at 2.
    Key(*child, 0, {2, 2, 0});
    services.log.Clear();

    p->BakeTextScale(nullptr);

    if (k.newWidth != 0) {
      EXPECT_EQ(p->width, k.newWidth);
      EXPECT_EQ(p->height, k.newHeight);
    }
    EXPECT_NEAR(p->scaleX, k.expect.scaleX, kEps);
    EXPECT_NEAR(p->scaleY, k.expect.scaleY, kEps);
    EXPECT_NEAR(p->angle, k.expect.angle, kEps);
    EXPECT_EQ(child->scaleX, k.childrenVisited ? 1 : 2);
    EXPECT_EQ(services.log.Starting({"transform", "fonts", "render", "load-text", "textnotice",
                                     "table-changed", "mark-changed", "flip"}),
              k.calls);
  }
}

}  // namespace
}  // namespace quillory::bake_test
