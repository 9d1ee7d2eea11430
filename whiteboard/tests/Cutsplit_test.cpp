// The scissors' straight line: snapping to the axes, which parts it crosses, the two pieces that take a
// crossed part's place, the page split into two grouped pictures, and what leaves the board unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "shell/Boardview.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Fakes.h"
#include "whiteboard/tests/Inkboard.h"

namespace quillory::cutsplit_test {
namespace {

using testing::FakeRun;
using testing::FakeShell;

constexpr int32_t kW = 200, kH = 100;

// --- The line ---

struct SnapCase {
  const char* name;
  double degrees;
  double x1, y1;  // the end after snapping, from (0, 0) at length 100
};

class SplitSnap : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SplitSnap, WithinFiveDegreesOfAnAxisTheLineLiesOnIt) {
  const SnapCase& c = GetParam();
  const double r = c.degrees * std::numbers::pi / 180;
  const TKRExeDM::SplitLine line = TKRExeDM::MakeSplitLine(0, 0, 100 * std::cos(r), 100 * std::sin(r));
  EXPECT_EQ(line.x1, c.x1);
  EXPECT_EQ(line.y1, c.y1);
  const double t = std::atan2(c.y1, c.x1);
  EXPECT_NEAR(line.s, std::sin(t), 1e-12);
  EXPECT_NEAR(line.c, std::cos(t), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, SplitSnap,
    ::testing::Values(SnapCase{"Flat", 0, 100, 0}, SnapCase{"JustUnderFive", 4.99, 100, 0},
                      SnapCase{"JustPastFive", 5.01, 100, 9}, SnapCase{"MinusFour", -4, 100, 0},
                      SnapCase{"MinusSix", -6, 99, -10}, SnapCase{"NearDown", 85.5, 0, 100},
                      SnapCase{"PastDown", 84.5, 10, 100}, SnapCase{"NearLeft", 176, -100, 0},
                      SnapCase{"NearUp", -93, 0, -100}, SnapCase{"Diagonal", 45, 71, 71}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitSides, ALineOfNoLengthPutsTheRowsBelowItsPointOnSideA) {
  const TKRExeDM::SplitLine line = TKRExeDM::MakeSplitLine(3, 4, 3, 4);
  EXPECT_TRUE(line.SideA(-50, 4));
  EXPECT_TRUE(line.SideA(0, 9));
  EXPECT_FALSE(line.SideA(0, 3.5));
}

// --- The board ---

class Recorder final : public NullJournalServices {
 public:
  Recorder() : installed_(this) {}
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t, TObj*) override {
    if (removed == nullptr && added != nullptr) added_.push_back(added);
  }
  void NotifyDrawLayerChanged(const TRect*, int32_t, TObj*, int32_t) override { ++inkNotices; }
  void MarkUndoStep() override { ++steps; }
  std::vector<TObj*> added_;
  int32_t inkNotices = 0;
  int32_t steps = 0;

 private:
  platform::ScopedService<JournalSlot, JournalServices> installed_;
};

class SplitEngine final : public TKRExeDM {
 public:
  using TKRExeDM::InvalidateRect;
  void InvalidateRect(const TRect&) override {}
};

// The picture stored as a picture part's current page.
std::unique_ptr<TImg> PiecePicture(TObj& part) {
  auto stream = KindTable(part.kind).GetPageImageStream;
  const std::string name = stream(*part.kindData, part.pageIndex);
  TVFile pixels(part.root->container.get(), name);
  const TRect box = CenteredRect(part.width, part.height);
  return TImg::CreateFromStreamRegion(&pixels, box, box);
}

// A 200 x 100 board shown 1:1 with its top left corner at the client's, a low-resolution ink map.
class CutSplit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterImageKinds(); }
  void SetUp() override {
    testing::StartInkBoard(engine, *root, kW, kH, false);
    ViewTransform() = BoardViewTransform{};
    ViewTransform().offsetX = -kW / 2;
    ViewTransform().offsetY = -kH / 2;
    shell.clientSize = {kW, kH};
  }
  void TearDown() override {
    ViewTransform() = BoardViewTransform{};
    engine.ink.FreeDrawDataCaches(true);
  }

  // A picture part of one colour, w x h, centred at board point (x, y) (y upward), of drag mode `mode`.
  TObj* Part(const std::string& name, int32_t w, int32_t h, double x, double y, uint8_t mode,
             uint32_t colour) {
    TObj* p = TObj::CreateChild(*root, name, kindPicture, -1);
    p->width = w;
    p->height = h;
    TImg image(w, h);
    image.Fill(colour);
    KindTable(p->kind).SetPageImage(*p->kindData, 0, image, nullptr);
    p->SetX(x);
    p->SetY(y);
    p->StoreX(false, nullptr);
    p->StoreY(false, nullptr);
    p->anim.dragFlags = static_cast<uint8_t>((p->anim.dragFlags & ~0x0F) | mode);
    return p;
  }
  // The scissors' stroke from client (x0, y0) to (x1, y1) as the release leaves it: a line of 192 in
  // the outline mask, the press and release points.
  void Stroke(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    engine.ink.CutOutlineMask = AllocInkBuffer(2 * static_cast<uint64_t>(kH + 2) * kW + 4);
    std::memset(engine.ink.CutOutlineMask.get(), 0, 2 * static_cast<size_t>(kH + 2) * kW + 4);
    engine.ink.CutOutlineWidth = kW;
    engine.ink.CutOutlineHeight = kH;
    const int32_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int32_t i = 0; i <= n; ++i) {
      const int32_t x = x0 + (n ? (x1 - x0) * i / n : 0), y = y0 + (n ? (y1 - y0) * i / n : 0);
      if (x >= 0 && x < kW && y >= 0 && y < kH)
        engine.ink.CutOutlineMask[static_cast<size_t>(y) * kW + x] = 192;
    }
    engine.PressX = x0;
    engine.PressY = y0;
    engine.ReleaseX = x1;
    engine.ReleaseY = y1;
  }
  // The parts placed on the board's current page, by name, in z order.
  std::vector<std::string> Page() {
    std::vector<std::string> names;
    if (const PlacementList* list = root->PageList(root->pageIndex))
      for (const auto& placement : *list) names.push_back(placement->part->name);
    return names;
  }
  TObj* Named(const std::string& name) {
    for (const auto& c : root->children)
      if (c->name == name) return c.get();
    return nullptr;
  }
  uint8_t& At(int32_t x, int32_t y) { return testing::InkAt(engine, x, y); }

  FakeShell shell;
  FakeRun run;
  Recorder journal;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  SplitEngine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

TEST_F(CutSplit, ACrossedPartBecomesTwoPiecesInItsPlaceWithItsNameScriptAndSettings) {
  Part("Under", 30, 30, 0, 0, 0, 0xFF00FF00);
  TObj* cut = Part("Pic", 40, 20, 0, 0, 4, 0xFFFF0000);
  cut->scriptData.script = "x = 1";
  cut->anim.mouseModes = 3;
  cut->anim.pageTime = 777;
  Part("Other", 10, 10, 70, 30, 4, 0xFF0000FF);
  // A vertical line through the board's centre, drawn downward.
  Stroke(100, 10, 103, 90);

  EXPECT_TRUE(engine.SplitPartsAlongLine(*root));

  const std::vector<std::string> page = Page();
  ASSERT_EQ(page.size(), 4u);
  EXPECT_EQ(page[0], "Under");
  EXPECT_EQ(page[3], "Other");
  TObj* right = Named(page[1]);
  TObj* left = Named(page[2]);
  ASSERT_TRUE(right && left);
  EXPECT_TRUE(right->name.starts_with("Pic"));
  EXPECT_TRUE(left->name.starts_with("Pic"));
  EXPECT_NE(right->name, left->name);
  for (TObj* piece : {left, right}) {
    SCOPED_TRACE(piece->name);
    EXPECT_EQ(piece->kind, kindPicture);
    EXPECT_EQ(piece->scriptData.script, "x = 1");
    EXPECT_EQ(piece->anim.mouseModes, 3);
    EXPECT_EQ(piece->anim.pageTime, 777);
    EXPECT_EQ(piece->anim.dragFlags & 0x0F, 4);
    EXPECT_EQ(piece->height, 20);
    EXPECT_DOUBLE_EQ(piece->y, 0);
    const std::unique_ptr<TImg> image = PiecePicture(*piece);
    ASSERT_TRUE(image->HasPixels());
    EXPECT_EQ(image->GetOpaqueBounds().Width(), piece->width);
    EXPECT_EQ(image->GetPixel(0, 0), 0xFFFF0000u);
  }
  // The two pieces cover the part's 40 columns, meeting at the line.
  EXPECT_EQ(left->width + right->width, 40);
  EXPECT_DOUBLE_EQ(left->x - left->width / 2.0, -20);
  EXPECT_DOUBLE_EQ(right->x + right->width / 2.0, 20);
  EXPECT_DOUBLE_EQ(left->x + left->width / 2.0, right->x - right->width / 2.0);
  EXPECT_EQ(run.ActivePart(), right);
  EXPECT_FALSE(engine.ink.CutOutlineMask);
  EXPECT_EQ(journal.steps, 1);
}

struct HitCase {
  const char* name;
  uint8_t modeA, modeB;  // two crossed parts
  bool splitA, splitB;   // replaced by pieces
};

class SplitHits : public CutSplit, public ::testing::WithParamInterface<HitCase> {};

TEST_P(SplitHits, OrdinaryMovablePartsGoBeforeMovableBackgroundsAndFixedPartsAreNeverHit) {
  const HitCase& c = GetParam();
  Part("A", 20, 20, -40, 0, c.modeA, 0xFFFF0000);
  Part("B", 20, 20, 40, 0, c.modeB, 0xFF00FF00);
  shell.clientSize = {600, 300};  // the line is too short for a page split
  Stroke(20, 50, 180, 52);        // horizontal across both

  const bool crossed = engine.SplitPartsAlongLine(*root);

  EXPECT_EQ(crossed, c.splitA || c.splitB);
  // A split part's name lives on in both its pieces.
  const std::vector<std::string> page = Page();
  auto named = [&](char first) {
    return std::count_if(page.begin(), page.end(), [&](const auto& n) { return n[0] == first; });
  };
  EXPECT_EQ(named('A'), c.splitA ? 2 : 1);
  EXPECT_EQ(named('B'), c.splitB ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, SplitHits,
                         ::testing::Values(HitCase{"BothOrdinary", 1, 4, true, true},
                                           HitCase{"OrdinaryAndBackground", 3, 5, true, false},
                                           HitCase{"OnlyBackground", 0, 5, false, true},
                                           HitCase{"FixedAndBackground", 6, 5, false, true},
                                           HitCase{"NeverFixed", 0, 6, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CutSplit, PiecesOfLaterPartsKeepTheirPlaceAfterEarlierPartsGrewByOne) {
  Part("A", 20, 20, -60, 0, 4, 0xFFFF0000);
  Part("M", 20, 10, 0, 30, 4, 0xFF00FF00);  // above the line
  Part("B", 20, 20, 60, 0, 4, 0xFF0000FF);
  Part("T", 10, 10, 90, 40, 4, 0xFF000000);  // topmost, above the line
  Stroke(10, 50, 190, 50);

  EXPECT_TRUE(engine.SplitPartsAlongLine(*root));

  std::string order;
  for (const std::string& name : Page()) order += name[0];
  EXPECT_EQ(order, "AAMBBT");
  // Side B, above a rightward line on the screen, lies under side A.
  const std::vector<std::string> page = Page();
  EXPECT_GT(Named(page[0])->y, 0);
  EXPECT_LT(Named(page[1])->y, 0);
  EXPECT_GT(Named(page[3])->y, 0);
  EXPECT_LT(Named(page[4])->y, 0);
}

TEST_F(CutSplit, APartWhoseTransformCannotBeInvertedIsNotHit) {
  TObj* flat = Part("Flat", 20, 20, 0, 0, 4, 0xFFFF0000);
  flat->SetScaleY(0);
  flat->StoreScaleY(false, nullptr);
  Stroke(100, 5, 100, 20);  // short: no page split either

  EXPECT_FALSE(engine.SplitPartsAlongLine(*root));
  EXPECT_EQ(Page(), std::vector<std::string>{"Flat"});
}

struct NothingCase {
  const char* name;
  bool settingOff;
  int32_t maskWidth;
  double viewScale = 1;
};

class SplitNothing : public CutSplit, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(SplitNothing, TheSettingOffAMaskOfAnotherSizeOrNoLineChangesNothingAndAnswersTrue) {
  Part("Pic", 40, 20, 0, 0, 4, 0xFFFF0000);
  At(10, 10) = 0xFF;
  Stroke(100, 10, 100, 90);
  engine.ink.CutOutlineWidth = GetParam().maskWidth;
  if (GetParam().settingOff) engine.Settings.OperationFlags |= 1 << 8;
  ViewTransform().scaleX = GetParam().viewScale;

  EXPECT_TRUE(engine.SplitPartsAlongLine(*root));
  EXPECT_EQ(Page(), std::vector<std::string>{"Pic"});
  EXPECT_EQ(At(10, 10), 0xFF);
  EXPECT_FALSE(engine.ink.CutOutlineMask);
  EXPECT_TRUE(journal.added_.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitNothing,
                         ::testing::Values(NothingCase{"SettingOff", true, kW},
                                           NothingCase{"OtherSize", false, kW - 1},
                                           NothingCase{"ViewWithoutScale", false, kW, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The page ---

TEST_F(CutSplit, APageSplitGroupsEachSideAndLeavesCapturedBackgroundsAndNoInk) {
  TObj* captured = Part("Captured", 200, 100, 0, 0, 7, 0xFF808080);
  Part("Fixed", 20, 10, -60, 0, 0, 0xFFFF0000);    // wholly left of the line
  Part("Crossing", 20, 10, 0, 20, 6, 0xFF00FF00);  // across it
  for (int32_t y = 40; y < 44; ++y) {
    for (int32_t x = 20; x < 30; ++x) At(x, y) = 0xC3;    // left ink
    for (int32_t x = 150; x < 160; ++x) At(x, y) = 0xCC;  // right ink
  }
  // A vertical line through the centre, drawn downward: the left is side A.
  Stroke(100, 2, 101, 98);

  EXPECT_FALSE(engine.SplitPartsAlongLine(*root));

  EXPECT_TRUE(std::all_of(engine.ink.ActiveInkMap, engine.ink.ActiveInkMap + kW * kH,
                          [](uint8_t b) { return b == 0; }));
  const std::vector<std::string> page = Page();
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0], "Captured");
  EXPECT_EQ(captured->width, 200);
  EXPECT_FALSE(captured->hidden);
  TObj* sideA = Named(page[1]);
  TObj* sideB = Named(page[2]);
  ASSERT_TRUE(sideA && sideB);
  for (TObj* side : {sideA, sideB}) {
    SCOPED_TRACE(side->name);
    EXPECT_TRUE(side->name.starts_with("Image"));
    EXPECT_EQ(side->anim.dragFlags & 0x0F, 4);
    EXPECT_EQ(side->anim.runFlags & 0x10, 0x10);
  }
  // Side A holds the wholly-left part, kept in size and place with drag mode 0, and the left ink.
  TObj* fixedCopy = nullptr;
  for (const auto& c : sideA->children)
    if (c->name == "Fixed") fixedCopy = c.get();
  ASSERT_NE(fixedCopy, nullptr);
  EXPECT_EQ(fixedCopy->anim.dragFlags & 0x0F, 0);
  double xs[4], ys[4];
  fixedCopy->GetCornersInAncestor(root.get(), xs, ys);
  EXPECT_NEAR(xs[0], -70, 1e-9);
  EXPECT_NEAR(xs[2], -50, 1e-9);
  EXPECT_NEAR(ys[0], -5, 1e-9);
  // Every side's content lies on its side of the line; the line's own column belongs to side A.
  for (TObj* side : {sideA, sideB}) {
    side->GetCornersInAncestor(root.get(), xs, ys);
    const double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
    if (side == sideA)
      EXPECT_LE(right, 1);
    else
      EXPECT_GE(left, 0);
  }
  EXPECT_EQ(run.ActivePart(), sideA);
  EXPECT_GE(journal.inkNotices, 1);
}

TEST_F(CutSplit, APageSplitLeavesAPartWithoutAFinitePlaceWhereItIs) {
  TObj* lost = Part("Lost", 20, 10, 0, 0, 0, 0xFFFF0000);
  lost->SetX(std::nan(""));
  lost->StoreX(false, nullptr);
  Part("Fixed", 20, 10, -60, 0, 0, 0xFF00FF00);
  Stroke(100, 2, 101, 98);

  EXPECT_FALSE(engine.SplitPartsAlongLine(*root));

  const std::vector<std::string> page = Page();
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0], "Lost");
  EXPECT_FALSE(lost->hidden);
}

TEST_F(CutSplit, AShortLineOverNoMovablePartLeavesThePage) {
  Part("Fixed", 20, 10, -60, 0, 0, 0xFFFF0000);
  At(20, 40) = 0xC3;
  Stroke(100, 30, 110, 60);  // under a third of the window both ways

  EXPECT_FALSE(engine.SplitPartsAlongLine(*root));
  EXPECT_EQ(Page(), std::vector<std::string>{"Fixed"});
  EXPECT_EQ(At(20, 40), 0xC3);
}

// Press and release points far apart on either side of the window make a long line, however far: the
// page splits.
TEST_F(CutSplit, ALineBetweenFarAwayPointsIsLong) {
  At(20, 40) = 0xC3;
  Stroke(100, 30, 110, 60);
  engine.PressX = -1;
  engine.ReleaseX = std::numeric_limits<int32_t>::max();

  EXPECT_FALSE(engine.SplitPartsAlongLine(*root));
  EXPECT_EQ(At(20, 40), 0);
}

}  // namespace
}  // namespace quillory::cutsplit_test
