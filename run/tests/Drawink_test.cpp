// "@Draw": registrations and the stamping of parts into the page's ink at the next step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "run/Simmain.h"
#include "script/tests/Scripttree.h"

namespace quillory::drawink_test {
namespace {

using testing::ScriptTree;

// The run engine with the message window's lines written down.
class LineEngine final : public TSimMainF {
 public:
  // Keeps the line in a vector, so tests can check both the wording and the number of lines the
  // engine reports.
  void AddLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Opaque red; stamped at full strength it becomes the ink byte 0xC3 that the tests search for.
constexpr uint32_t kRed = 0xFFFF0000;

// A 40 x 20 board running in the engine, its page's ink map 40 x 20 (board pixels), and picture parts.
class DrawInk : public ::testing::Test {
 protected:
  // Picture fills its parts through KindTable(kindPicture), so the kinds must be registered before
  // a test body runs. The derived suites Modes and Clipping inherit this, so it runs once for each
  // suite.
  static void SetUpTestSuite() { RegisterImageKinds(); }
  void SetUp() override {
    tree.root->width = 40;
    tree.root->height = 20;
    // The page container and board size go in before LoadPageInk, and the asserts then pin the map
    // at 40 x 20. At, FillInk and Count hard-code that size, so another size would make them read
    // the wrong bytes or run past the end.
    ink.PageContainer = tree.root.get();
    ink.BoardWidth = 40;
    ink.BoardHeight = 20;
    ASSERT_NE(ink.LoadPageInk(), nullptr);
    ASSERT_EQ(ink.InkWidth, 40);
    ASSERT_EQ(ink.InkHeight, 20);
    tree.services.whiteboard.ink = &ink;
    engine.runningRoot = tree.root.get();
  }
  // The ink layer is declared after the tree and so is destroyed before it; the pointer held by
  // the tree's services is cleared first so that it cannot outlive the layer.
  void TearDown() override {
    tree.services.whiteboard.ink = nullptr;
    ink.FreeDrawDataCaches(true);
  }

  // A w x h picture part of one colour at (x, y) of the board (y up).
  TObj& Picture(const std::string& name, int32_t w, int32_t h, uint32_t colour, double x = 0, double y = 0,
                TObj* parent = nullptr) {
    TObj& part = *TObj::CreateChild(parent ? *parent : *tree.root, name, kindPicture, -1);
    part.width = w;
    part.height = h;
    part.x = x;
    part.y = y;
    TImg image(w, h);
    image.Fill(colour);
    KindTable(kindPicture).SetPageImage(*part.kindData, 0, image, nullptr);
    return part;
  }
  // Rows run downward from the top, 40 bytes each. Board (0, 0) is the middle of the map, so board
  // (x, y) lies at column 20 + x, row 10 - y.
  uint8_t& At(int32_t x, int32_t y) { return ink.ActiveInkMap[size_t(y) * 40 + x]; }
  void FillInk(uint8_t b) { std::fill_n(ink.ActiveInkMap, 800, b); }
  // The map pixels that hold `b`, as a rectangle (right and bottom exclusive); empty when none.
  TRect Holding(uint8_t b) {
    // Starts inside out, so the first match sets all four sides. With no match it stays inverted
    // and is returned as a default TRect, which compares equal to the empty rectangles of
    // ClipCase. The result is only a bounding box: holes inside it show up through Count.
    TRect r{40, 20, 0, 0};
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (At(x, y) == b)
          r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
    return r.IsEmpty() ? TRect{} : r;
  }
  int32_t Count(uint8_t b) {
    int32_t n = 0;
    for (int32_t i = 0; i < 800; ++i) n += ink.ActiveInkMap[i] == b;
    return n;
  }
  std::vector<std::string> Repaints() { return tree.services.log.Starting({"invalidate:"}); }

  // Destruction runs in reverse order: the slot goes before the engine it points to, and the tree
  // with its parts goes last.
  ScriptTree tree;
  InkLayer ink;
  LineEngine engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
};

// --- The modes ---

struct ModeCase {
  const char* name;
  int32_t mode;
  uint8_t before;  // every ink byte before
  uint8_t inside;  // every byte under the picture afterwards
};

class Modes : public DrawInk, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, StampThePictureCentredOnThePosition) {
  const ModeCase& c = GetParam();
  // The part stands elsewhere: the position given places its centre.
  TObj& part = Picture("P", 6, 4, kRed, -10, 4);
  FillInk(c.before);
  // Cleared after FillInk so that the check below can only pass if the drawing itself sets the
  // flag.
  ink.ActiveCache->dirty = false;
  engine.RegisterDraw(part, 5, 3, c.mode, &part);
  engine.DrawRegisteredParts();
  // Board (5, 3) is map (25, 7): the picture covers columns 22..27, rows 5..8.
  EXPECT_EQ(Holding(c.inside), (TRect{22, 5, 28, 9}));
  // 24 is 6 x 4: together with the bounding box it proves the rectangle is filled without gaps.
  EXPECT_EQ(Count(c.inside), 24);
  EXPECT_EQ(Count(c.before), 800 - 24);
  EXPECT_TRUE(ink.ActiveCache->dirty);
  EXPECT_TRUE(ink.InkDirty);
  // One repaint for the stamp, covering the drawn rectangle 22,5,28,9 grown by one pixel on each
  // side.
  EXPECT_EQ(Repaints(), std::vector<std::string>{"invalidate:21,4,29,10"});
  EXPECT_TRUE(engine.drawRequests.empty());
}

// The top two bits of an ink byte are its alpha and the lowest two its red. Red at half strength
// over empty ink keeps full red but drops the alpha from 3 to 2 (0x83). Over opaque blue the alpha
// stays 3 and the colours mix instead (0xD2).
INSTANTIATE_TEST_SUITE_P(DrawInk, Modes,
                         ::testing::Values(ModeCase{"Opaque", 255, 0x00, 0xC3},
                                           ModeCase{"Half", 128, 0x00, 0x83},
                                           ModeCase{"AboveOpaqueCountsAsOpaque", 300, 0x00, 0xC3},
                                           ModeCase{"HalfOverBlueInk", 128, 0xF0, 0xD2},
                                           ModeCase{"OpaqueOverBlueInk", 255, 0xF0, 0xC3},
                                           ModeCase{"EraseUnderThePicture", -1, 0xFF, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawInk, ModeZeroClearsThePartsBoxMovedByThePosition) {
  TObj& part = Picture("P", 6, 4, kRed, -10, 4);  // box: map columns 7..12, rows 4..7
  FillInk(0xFF);
  // In mode 0 the position is an offset from where the part stands, not a new centre: 5 right and
  // 3 down take columns 7..12 to 12..17 and rows 4..7 to 7..10.
  engine.RegisterDraw(part, 5, -3, 0, &part);
  engine.DrawRegisteredParts();
  EXPECT_EQ(Holding(0x00), (TRect{12, 7, 18, 11}));
  EXPECT_EQ(Count(0x00), 24);
  EXPECT_EQ(engine.drawRenders, 0);  // no picture is rendered for clearing
}

TEST_F(DrawInk, ErasingUnderThePictureSparesItsTransparentPixels) {
  TObj& part = Picture("P", 6, 4, kRed);
  TImg image(6, 4);
  // Only the left three columns are painted. Centred on map (20, 10), the picture covers columns
  // 17..22, so 17..19 lie under red and 20..22 under transparent pixels.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 3; ++x) image.Row(y)[x] = kRed;
  KindTable(kindPicture).SetPageImage(*part.kindData, 0, image, nullptr);
  FillInk(0x3F);  // colour without alpha: nothing to erase
  At(18, 9) = 0xC0;
  At(21, 9) = 0xC0;
  engine.RegisterDraw(part, 0, 0, -5, &part);
  engine.DrawRegisteredParts();
  EXPECT_EQ(At(18, 9), 0x00);  // under the opaque half
  EXPECT_EQ(At(21, 9), 0xC0);  // under the transparent half
  // All but the two bytes set by hand: ink without alpha keeps its value even under the opaque
  // half.
  EXPECT_EQ(Count(0x3F), 798);
}

// --- Clipping ---

struct ClipCase {
  const char* name;
  double x, y;
  TRect drawn;  // map pixels holding 0xC3
};

class Clipping : public DrawInk, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clipping, DrawsOnlyWhereThePictureMeetsTheMap) {
  const ClipCase& c = GetParam();
  TObj& part = Picture("P", 6, 4, kRed);
  engine.RegisterDraw(part, c.x, c.y, 255, &part);
  engine.DrawRegisteredParts();
  EXPECT_EQ(Holding(0xC3), c.drawn);
  // A stamp that misses the map must not ask for a repaint either.
  EXPECT_EQ(Repaints().size(), c.drawn.IsEmpty() ? 0u : 1u);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// RightEdge centres on column 39 and would cover 36..41, so it is cut at 40. JustOutside would
// start at column 40, the first one off the map. The huge, infinite and NaN positions have no
// usable pixel coordinate and must draw nothing.
INSTANTIATE_TEST_SUITE_P(DrawInk, Clipping,
                         ::testing::Values(ClipCase{"RightEdge", 19, 0, {36, 8, 40, 12}},
                                           ClipCase{"TopLeftCorner", -20, 10, {0, 0, 3, 2}},
                                           ClipCase{"JustOutside", 23, 0, {}},
                                           ClipCase{"FarAway", 1e300, -1e300, {}},
                                           ClipCase{"Infinite", kInf, 0, {}},
                                           ClipCase{"NotANumber", kNaN, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawInk, APartInAGroupIsPlacedThroughTheGroupsTransform) {
  TObj& group = *TObj::CreateChild(*tree.root, "G", kindControl, -1);
  group.width = 20;
  group.height = 10;
  group.x = -8;
  group.y = 2;
  group.scaleX = group.scaleY = 2;
  TObj& part = Picture("P", 2, 2, kRed, 0, 0, &group);
  engine.RegisterDraw(part, 3, 1, 255, &part);
  engine.DrawRegisteredParts();
  // Group (3, 1) is board (-8 + 6, 2 + 2) = map (18, 6); the picture keeps its size in the group.
  EXPECT_EQ(Holding(0xC3), (TRect{17, 5, 19, 7}));
}

// --- Registrations ---

TEST_F(DrawInk, AnEleventhPartIsRefusedWithALineAndTheTenAreDrawn) {
  TObj& caller = *TObj::CreateChild(*tree.root, "Caller", kindControl, -1);
  std::vector<TObj*> parts;
  for (int32_t i = 0; i < 11; ++i) parts.push_back(&Picture("P" + std::to_string(i), 1, 1, kRed));
  // The parts land on columns 5, 7, up to 25, two apart, so each one-pixel stamp stays separate
  // and Count gives the number of parts drawn.
  for (int32_t i = 0; i < 11; ++i) engine.RegisterDraw(*parts[size_t(i)], i * 2 - 15, 0, 255, &caller);
  EXPECT_EQ(engine.lines,
            std::vector<std::string>{"Board/Caller >> @Draw()関数は同時に10までしか描画出来ません。"});
  // The limit counts different parts, not calls: registering a part again while the list is full
  // moves its request from column 5 to column 1.
  engine.RegisterDraw(*parts[0], -19, 0, 255, &caller);  // one of the ten: replaced, no line
  EXPECT_EQ(engine.lines.size(), 1u);
  engine.DrawRegisteredParts();
  EXPECT_EQ(Count(0xC3), 10);
  EXPECT_EQ(At(1, 10), 0xC3);   // the replaced request
  EXPECT_EQ(At(5, 10), 0x00);   // the first request of that part
  EXPECT_EQ(At(25, 10), 0x00);  // the refused part
}

TEST_F(DrawInk, RepeatedStampsOfAPartRenderItOnce) {
  TObj& part = Picture("P", 2, 2, kRed);
  for (int32_t step = 0; step < 3; ++step) {
    engine.RegisterDraw(part, step * 4, 0, 255, &part);
    engine.DrawRegisteredParts();
  }
  // The requests are emptied by each draw but the rendered picture is kept, so three stamps, 4
  // pixels apart, need one rendering.
  EXPECT_EQ(engine.drawRenders, 1);
  EXPECT_EQ(Count(0xC3), 12);
}

TEST_F(DrawInk, ADeletedPartIsDroppedWithItsRendering) {
  TObj& kept = Picture("K", 2, 2, kRed);
  TObj* part = &Picture("P", 2, 2, kRed);
  engine.RegisterDraw(*part, 0, 0, 255, part);
  engine.DrawRegisteredParts();
  ASSERT_EQ(engine.drawImages.size(), 1u);
  // Wipes the first stamp, so a red pixel found later can only come from the second draw.
  FillInk(0);
  engine.RegisterDraw(*part, 0, 0, 255, part);
  engine.RegisterDraw(kept, 6, 0, 255, &kept);
  // Destroying the part must remove both its pending request and its kept rendering, or the next
  // draw would work with a deleted part.
  TObj::Destroy(part);
  EXPECT_EQ(engine.drawRequests.size(), 1u);
  EXPECT_EQ(engine.drawImages.size(), 0u);
  engine.DrawRegisteredParts();
  EXPECT_EQ(Holding(0xC3), (TRect{25, 9, 27, 11}));  // only the kept part
}

TEST_F(DrawInk, APartOffTheRunningBoardIsDroppedSilently) {
  auto other = TObj::CreateRoot("Other", kindControl);
  TObj& stray = *TObj::CreateChild(*other, "S", kindPicture, -1);
  stray.width = stray.height = 2;
  engine.RegisterDraw(stray, 0, 0, 255, &stray);
  engine.DrawRegisteredParts();
  EXPECT_EQ(Count(0x00), 800);
  EXPECT_TRUE(engine.drawImages.empty());
  EXPECT_TRUE(engine.lines.empty());
}

TEST_F(DrawInk, TheNextStepDrawsAndForgetsTheRegistrations) {
  TObj& part = Picture("P", 2, 2, kRed);
  engine.RegisterDraw(part, 0, 0, 255, &part);
  tree.clock.Advance(10);
  // The drawing is left to RunSteps here, which shows that a step stamps the requests and empties
  // the list by itself.
  engine.RunSteps();
  EXPECT_EQ(Count(0xC3), 4);
  EXPECT_TRUE(engine.drawRequests.empty());
}

TEST_F(DrawInk, AnOfflineRunDrawsIntoTheExportMap) {
  // Two rows longer than the 20-row board; the count over the whole buffer also shows that nothing
  // is stamped into those rows.
  std::vector<uint8_t> exported(40 * 22, 0);
  tree.services.whiteboard.objectInk = exported.data();
  engine.offlineRun = true;
  TObj& part = Picture("P", 2, 2, kRed);
  engine.RegisterDraw(part, 0, 0, 255, &part);
  engine.DrawRegisteredParts();
  engine.offlineRun = false;
  // The page's own ink stays untouched, and the same four pixels, columns 19..20 of rows 9..10,
  // appear in the export map.
  EXPECT_EQ(Count(0xC3), 0);
  EXPECT_EQ(exported[size_t(9) * 40 + 19], 0xC3);
  EXPECT_EQ(std::count(exported.begin(), exported.end(), 0xC3), 4);
  EXPECT_EQ(tree.services.log.Starting({"object-ink:"}), std::vector<std::string>{"object-ink:40x20:0"});
}

}  // namespace
}  // namespace quillory::drawink_test
