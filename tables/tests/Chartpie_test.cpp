// Pie and bubble charts: slices by absolute value from 12 o'clock, colour switches, holes and degenerate
// radii, picture tiles, edges and ring outlines on transparent and opaque images, the XY scales with
// their edge cases and extremes, and bubble sizes and positions.
//
// Golden images lie in tests/fixtures/tables/ (pie_*.png, bubbles_*.png) and must match exactly: these
// pictures hold no text and every step is integer arithmetic. QUILLORY_WRITE_GOLDENS=1 writes them anew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "render/Render.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::chartpie_test {
namespace {

// Pixels read back from an image carry alpha in the top byte, so opaque white is 0xFFFFFFFF and an
// untouched pixel is 0. Layer and settings colours are plain 0xRRGGBB: a layer colour of 0x00FF00
// comes back as 0xFF00FF00.
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr int32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// The picture must equal the golden `name` pixel for pixel.
void ExpectGolden(const TImg& image, const std::string& name) {
  // With the variable set, the picture is written first and then read back and compared like any
  // other, so a writing run also checks the round trip through PNG. A failed ASSERT leaves this
  // helper but not the calling test, so the goldens that follow are still compared.
  const std::string path = std::string(QUILLORY_FIXTURES) + "/tables/" + name;
  if (std::getenv("QUILLORY_WRITE_GOLDENS")) {
    ASSERT_TRUE(image.SavePngFile(path, true));
  }
  TImg golden(1, 1);
  ASSERT_TRUE(golden.LoadPngFile(path)) << path;
  ASSERT_EQ(golden.width(), image.width());
  ASSERT_EQ(golden.height(), image.height());
  // One index walks both pixel buffers, which is sound because the sizes were asserted equal just
  // above. Counting the misses gives one failure with a total instead of one message per pixel.
  size_t misses = 0;
  for (size_t i = 0; i < static_cast<size_t>(image.width()) * image.height(); ++i)
    misses += image.pixels()[i] == golden.pixels()[i] ? 0 : 1;
  EXPECT_EQ(misses, 0u) << name;
}

// There is no bounds check here; callers keep x and y inside the image.
uint32_t At(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

// Holds one table on one part with a single layer. Tests change the fields of the part, the
// settings or the layer and then call Rendered(), which reads the part's size at that moment, so a
// new width or height must be set before it.
class PieChart : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    // The 60 x 60 part: the layer area is 59 x 59, the centre (29, 29) and the outer radius 27 with a
    // line width of 1.
    part = testing::AddTablePart(*root, 60, 60);
    table = std::make_unique<TTableObjData>(*part);
    table->settings.backtype = 0;
    // The layer must exist before the lines below, since layer() indexes layers[0].
    table->layers.assign(1, TableLayer{});
    table->SetDispType(layer(), dtPieChart);
    layer().walltype = 0;
    layer().imgcolors = kRed;
    layer().imgcolore = kBlue;
  }
  // The reference points into the layers vector, so it must not be kept across a change of that
  // vector's size.
  TableLayer& layer() { return table->layers[0]; }
  void Cells(int32_t columns, const std::vector<std::string>& byRow) {
    testing::FillByRow(*table, columns, byRow);
  }
  // Each call starts from a new image, so no pixel of an earlier case can satisfy a later check.
  std::unique_ptr<TImg> Rendered() {
    auto image = std::make_unique<TImg>(part->width, part->height);
    table->RenderLayers(*image);
    return image;
  }
  // Expected colours come from the same GradientColor the table class offers, so the slice tests
  // check which item covers a point, not the gradient's arithmetic. The ends are the kRed and
  // kBlue of SetUp; a test that changes the layer's colours can't compare with this.
  uint32_t Item(int32_t index, int32_t count) const {
    return TTableObjData::GradientColor(kRed, kBlue, index, count);
  }

  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  // Declared after root, so it is destroyed first, while the part it was built on still stands.
  std::unique_ptr<TTableObjData> table;
};

// Points at radius 20 from the centre (29, 29).
constexpr int32_t kHalfPastOneX = 43, kHalfPastOneY = 15;  // between 12 and 3 o'clock
// Image y grows downwards, so six o'clock is at y + 20 and the point at half past one is 14 right
// and 14 up, a distance of about 19.8.
constexpr int32_t kNineX = 9, kNineY = 29;                 // 9 o'clock
constexpr int32_t kSixX = 29, kSixY = 49;                  // 6 o'clock

// Each value takes its share of the sum of absolute values, clockwise. For -1 and 3 the first
// slice is 1/4 and ends at 3 o'clock, so six and nine o'clock show item 1. For thirds the
// boundaries lie at 12, 4 and 8 o'clock, which puts the three points in items 0, 1 and 2.
TEST_F(PieChart, SlicesFollowTheAbsoluteValuesFromTwelveOClock) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    uint8_t byRow;
    // Items expected at half past one, six and nine o'clock, of `count` colours.
    int32_t halfPastOne, six, nine, count;
  };
  const Case cases[] = {
      // One row is a fraction of the whole turn; the rest is the next item when colours go by row.
      {"quarter by row", {"0.25"}, 1, 0, 1, 1, 2},
      {"quarter one colour", {"0.25"}, 0, 0, 0, 0, 1},
      {"more than a turn is one slice", {"1.5"}, 1, 0, 0, 0, 2},
      // All zeros: every boundary at 12 o'clock, the ring one slice of the last item.
      {"all zero", {"0", "0", "0"}, 1, 2, 2, 2, 3},
      {"negative counts by size", {"-1", "3"}, 1, 0, 1, 1, 2},
      {"thirds", {"1", "1", "1"}, 1, 0, 1, 2, 3},
  };
  for (const Case& c : cases) {
    Cells(1, c.values);
    layer().changecolor1 = c.byRow;
    const std::unique_ptr<TImg> image = Rendered();
    EXPECT_EQ(At(*image, kHalfPastOneX, kHalfPastOneY), Item(c.halfPastOne, c.count)) << c.name;
    EXPECT_EQ(At(*image, kSixX, kSixY), Item(c.six, c.count)) << c.name;
    EXPECT_EQ(At(*image, kNineX, kNineY), Item(c.nine, c.count)) << c.name;
  }
}

// The three points lie about 1, 20 and 26 pixels from the centre, inside the outer radius of 27.
// At 50 the hole swallows the first but not the second; at 100 a thin ring must still remain at
// 26. Line type 0 keeps outlines from counting as filled.
TEST_F(PieChart, TheHoleFollowsTheAxisPosition) {
  Cells(1, {"1", "1"});
  layer().linetype = 0;
  struct Case {
    uint8_t hole;
    bool centreFilled, radius20Filled, radius26Filled;
  };
  const Case cases[] = {{0, true, true, true}, {50, false, true, true}, {100, false, false, true}};
  for (const Case& c : cases) {
    layer().ydispaxispos = c.hole;
    const std::unique_ptr<TImg> image = Rendered();
    EXPECT_EQ(At(*image, 30, 30) != 0, c.centreFilled) << int{c.hole};
    EXPECT_EQ(At(*image, 29 + 20, 29) != 0, c.radius20Filled) << int{c.hole};
    EXPECT_EQ(At(*image, 29, 29 + 26) != 0, c.radius26Filled) << int{c.hole};
  }
}

// Two equal values put the boundaries at 12 and 6 o'clock, both on column 29. The first point lies
// inside a slice and must stay fully transparent, which shows that no fill was drawn.
TEST_F(PieChart, WithoutFillOnlyEdgesAndRingsAreDrawn) {
  Cells(1, {"1", "1"});
  layer().imgtype = 0;
  layer().linetype = 1;
  const std::unique_ptr<TImg> image = Rendered();
  EXPECT_EQ(At(*image, kHalfPastOneX, kHalfPastOneY), 0u);
  EXPECT_EQ(At(*image, 29, 12), kBlack);       // the boundary at 12 o'clock
  EXPECT_EQ(At(*image, 29, 46), kBlack);       // the boundary at 6 o'clock
  EXPECT_EQ(At(*image, 29 + 27, 29), kBlack);  // the outer ring
}

TEST_F(PieChart, AnOuterRadiusBelowOneDrawsNoRing) {
  // A 10 x 10 part: the area is 9 x 9, half of it 4, less half the line width and 2.
  part->width = part->height = 10;
  Cells(1, {"1", "2"});
  // A white wall under the chart makes any stray ring or slice pixel show as a colour other than
  // white.
  layer().walltype = 1;
  layer().wallcolor1 = 0xFFFFFF;
  // In whole numbers, widths 4 and 5 give a radius of 4 - 2 - 2 = 0, and 255 gives 4 - 127 - 2 =
  // -125, so both zero and a clearly negative radius are covered.
  for (const int32_t width : {4, 5, 255}) {
    layer().linewidth = width;
    const std::unique_ptr<TImg> image = Rendered();
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(At(*image, x, y), kWhite) << width << " " << x << "," << y;
  }
}

TEST_F(PieChart, ACellTooLongToBeFiniteIsAFaultOfThePass) {
  // A 1 with 400 zeros is beyond the largest double, about 1.8e308, so no finite share of the turn
  // can be worked out from it.
  Cells(1, {"1" + std::string(400, '0'), "1"});
  EXPECT_THROW(Rendered(), TableRenderError);
}

TEST_F(PieChart, TitlesStandAboveAndLeftOfTheArea) {
  part->width = 200;
  part->height = 160;
  table->marginleft = table->margintop = 30;  // the area starts at (30, 24)
  table->settings.fontcolor = 0x0000FF;
  table->settings.framelinewidth = 2;
  Cells(1, {"1", "2"});
  layer().imgtype = 0;
  layer().linecolors = 0xFFFFFF;
  layer().xtitle = " Pie ";
  layer().xtitlesize = 8;
  layer().ytitle = "Up";
  layer().ytitlesize = 8;
  const std::unique_ptr<TImg> image = Rendered();
  // Counts pixels strong in blue and weak in red, which is the font colour. White edges fail on
  // red and untouched pixels on blue; the fill is switched off because its gradient ends in blue
  // and would be counted too. The right and lower bounds are exclusive.
  const auto inked = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        n += (At(*image, x, y) & 0xFF) > 100 && (At(*image, x, y) >> 16 & 0xFF) < 100;
    return n;
  };
  // The x title's top lies at 24 - 8 - 2 - 4 = 10; the y title's left at 30 - 8 - 2 - 5 = 15.
  EXPECT_GT(inked(30, 8, 200, 24), 10);
  EXPECT_GT(inked(13, 24, 30, 160), 10);
  EXPECT_EQ(inked(0, 0, 200, 7), 0);
}

TEST_F(PieChart, TheRingOutlineIsWholeOnLargeRings) {
  // The ring is sampled at one point per degree, rounded to the nearest pixel. At radius 290 the
  // samples lie about 5 pixels apart, and the ring still fits the image, reaching from 10 to 590.
  for (const int32_t radius : {20, 150, 250, 290}) {
    TImg image(600, 600);
    layer().linewidth = 1;
    table->DrawRing(image, 300, 300, radius, layer());
    for (int32_t degree = 0; degree < 360; ++degree) {
      const double a = degree * 3.14159265358979 / 180;
      const auto x = static_cast<int32_t>(std::lround(300 + radius * std::cos(a)));
      const auto y = static_cast<int32_t>(std::lround(300 + radius * std::sin(a)));
      ASSERT_NE(At(image, x, y), 0u) << radius << " at " << degree;
    }
  }
}

TEST_F(PieChart, EdgesRunningOffTheImageDrawWhatTheyDrawOnALargerOne) {
  // Edges of a 40 x 30 image reaching far past it along their main axis, each way; on a larger image
  // moved by (700, 600) the same edges lie wholly inside, and its window over the small one must match.
  const std::vector<TTableObjData::PieBoundary> edges = {
      {-700, 5, 300, 25}, {500, 28, -300, 2}, {10, -600, 30, 400}, {35, 900, 3, -50}, {-40, 12, 20, 14}};
  // The smallest coordinates among the edges are x = -700 and y = -600, so this shift brings them
  // to 0. The largest, 500 and 900, become 1200 and 1500, still inside the 1240 x 1530 image.
  constexpr int32_t kDx = 700, kDy = 600;
  std::vector<TTableObjData::PieBoundary> moved;
  for (const auto& e : edges) moved.push_back({e.x1 + kDx, e.y1 + kDy, e.x2 + kDx, e.y2 + kDy});
  struct Case {
    uint8_t linetype;
    int32_t linewidth;
  };
  for (const Case c : {Case{1, 1}, Case{2, 3}, Case{4, 2}, Case{5, 1}}) {
    layer().linetype = c.linetype;
    layer().linewidth = c.linewidth;
    TImg small(40, 30), large(40 + 1200, 30 + 1500);
    table->DrawPieEdges(small, edges, layer());
    table->DrawPieEdges(large, moved, layer());
    int32_t inked = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        // The comparison is exact, so whatever is skipped outside the small image must not change
        // where the pixels inside it fall.
        ASSERT_EQ(At(small, x, y), At(large, x + kDx, y + kDy)) << int{c.linetype} << " at " << x << "," << y;
        inked += At(small, x, y) != 0;
      }
    // Two blank images would match as well, so some ink is required.
    EXPECT_GT(inked, 60) << int{c.linetype};
  }
}

TEST_F(PieChart, AnEdgeAcrossTheWholeIntegerRangeEnds) {
  layer().linetype = 2;
  layer().linewidth = 2;
  TImg image(40, 30);
  // The ends are 4,000,000,000 and 4,200,000,000 apart, more than a signed 32-bit difference can
  // hold and far too many steps to walk one by one. Both edges pass close to (8, 15): the first is
  // at y = 15 halfway along, the second at x = 8.
  table->DrawPieEdges(image, {{-2000000000, 10, 2000000000, 20}, {7, 2100000000, 9, -2100000000}}, layer());
  EXPECT_NE(At(image, 8, 15), 0u);
}

TEST_F(PieChart, PicturesMatchTheirGoldens) {
  struct Case {
    const char* golden;
    int32_t columns;
    std::vector<std::string> values;
    // A plain function pointer takes lambdas without captures, so each setup is handed the layer
    // and table it changes.
    void (*setup)(TableLayer&, TTableObjData&);
  };
  const Case cases[] = {
      {"pie_byrow.png",
       1,
       {"1", "2", "3", "4"},
       [](TableLayer& l, TTableObjData&) {
         l.changecolor1 = 1;
         l.linecolors = 0x202020;
       }},
      {"pie_rings_hole.png",
       2,
       {"1", "3", "2", "2", "3", "1"},
       [](TableLayer& l, TTableObjData&) {
         // Filled by row, the first column reads 1, 2, 3 and the second 3, 2, 1. Both add up to 6,
         // so the boundaries differ between the columns while the totals agree.
         l.changecolor1 = 0;
         l.changecolor2 = 1;
         l.ydispaxispos = 30;
         l.linewidth = 3;
         l.linetype = 2;
       }},
      // Edges and rings only, over a transparent image: the partly covered pixels keep their coverage
      // as alpha.
      {"pie_edges_transparent.png",
       1,
       {"1", "1", "2"},
       [](TableLayer& l, TTableObjData&) {
         l.imgtype = 0;
         l.linewidth = 2;
         l.linecolors = 0x008000;
       }},
      {"pie_edges_opaque.png",
       1,
       {"1", "1", "2"},
       [](TableLayer& l, TTableObjData&) {
         l.imgtype = 0;
         l.walltype = 1;
         l.wallcolor1 = 0xFFFFE0;
         l.linewidth = 2;
         l.linecolors = 0x008000;
       }},
      {"pie_picture_tiles.png",
       1,
       {"1", "1", "1"},
       [](TableLayer& l, TTableObjData& t) {
         RegisterImageKinds();
         testing::AddTwoPagePicture(t.Owner(), 4, 4, 0xFF00C000, 0xFFC000C0);
         l.imgtype = 2;
         l.imgname = "pic";
         l.imgsize = 4;
         l.changecolor1 = 1;
       }},
  };
  for (const Case& c : cases) {
    // Builds the fixture anew for each case, so that line widths, holes or fill types set by one
    // case do not reach the next. The layer must be fetched after this call, as the old table is
    // gone.
    SetUp();
    Cells(c.columns, c.values);
    c.setup(layer(), *table);
    const std::unique_ptr<TImg> image = Rendered();
    ExpectGolden(*image, c.golden);
  }
}

// --- XY scales ---

class XYScales : public PieChart {
 protected:
  void SetUp() override {
    PieChart::SetUp();
    table->SetDispType(layer(), dtBubbleChart);
    // The font size bounds the number of steps, and the expected steps below are worked out for
    // 20.
    table->settings.fontsize = 20;
  }
};

// The automatic steps expected here are the range over the greatest step count, cut down to one
// leading digit: 22 / 10 = 2.2 gives 2, 2 / 3 gives 0.6, and the reversed range -10 / 3 gives -3.
// Around zero, the range of 20 is widened by 1 at each end.
TEST_F(XYScales, ScalesCoverTheValuesOrTheGivenEnds) {
  struct Case {
    const char* name;
    int32_t columns;
    std::vector<std::string> values;
    const char *xmin, *xmax, *xinc, *ymin, *ymax;
    double catmin, catmax, catstep, valmin, valmax, valstep;
  };
  // Width 600 and height 183 over fontsize 20: ten x steps and three y steps at most.
  const Case cases[] = {
      {"all x equal and positive", 2, {"5", "1", "5", "2"}, "", "", "", "0", "2", 0, 5, 0.5, 0, 2, 0.6},
      {"all zero", 2, {"0", "0", "0", "0"}, "", "", "", "", "", 0, 1, 1, 0, 1, 1},
      {"around zero", 2, {"-10", "0", "10", "0"}, "", "", "", "", "", -11, 11, 2, 0, 1, 1},
      {"too many given steps", 2, {"0", "0", "10", "0"}, "0", "10", "0.001", "", "", 0, 10, 0.1, 0, 1, 1},
      {"one column is the diagonal", 1, {"2", "6"}, "0", "10", "", "", "", 0, 10, 1, 0, 8, 2},
      {"given in reverse", 2, {"1", "1", "2", "2"}, "0", "10", "5", "10", "0", 0, 10, 5, 10, 0, -3},
  };
  for (const Case& c : cases) {
    Cells(c.columns, c.values);
    TableLayer& l = layer();
    l.xmin = c.xmin;
    l.xmax = c.xmax;
    l.xinc = c.xinc;
    l.ymin = c.ymin;
    l.ymax = c.ymax;
    // The results are left in the table's fields: x in catmin, catmax and catstep, y in valmin,
    // valmax and valstep. All five texts are set for each case, so no given end survives from the
    // one before.
    table->ComputeXYScales(table->settings, l, 600, 183);
    EXPECT_DOUBLE_EQ(table->catmin, c.catmin) << c.name;
    EXPECT_DOUBLE_EQ(table->catmax, c.catmax) << c.name;
    // Steps such as 0.1 and 0.6 have no exact binary form and come from a calculation, hence a
    // tolerance instead of the tighter comparison used for the ends.
    EXPECT_NEAR(table->catstep, c.catstep, 1e-12) << c.name;
    EXPECT_DOUBLE_EQ(table->valmin, c.valmin) << c.name;
    EXPECT_DOUBLE_EQ(table->valmax, c.valmax) << c.name;
    EXPECT_NEAR(table->valstep, c.valstep, 1e-12) << c.name;
  }
}

TEST_F(XYScales, ExtremesEitherScaleOrRaiseAFault) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    float fontsize;
    const char* xinc;
    bool faults;
  };
  // Dividing range by step shows the limits: 10 / 1e-30 is 1e31 steps, beyond any 64-bit integer,
  // and 1e200 / 1e-200 is 1e400, beyond any double. Neither is a fault; the step must still come
  // out finite.
  const Case cases[] = {
      {"near plus and minus 1e200", {"1e200", "-1e200", "-1e200", "1e200"}, 20, "", false},
      {"a cell too long to be finite", {"1" + std::string(400, '0'), "1", "2", "3"}, 20, "", true},
      {"fontsize 0", {"1", "2", "3", "4"}, 0, "", false},
      {"negative fontsize", {"1", "2", "3", "4"}, -5, "", false},
      {"fontsize a third below zero", {"1", "2", "3", "4"}, -1.0f / 3.0f, "", false},
      {"fontsize not a number", {"1", "2", "3", "4"}, std::nanf(""), "", true},
      {"a step too small for 64 bits", {"0", "0", "10", "0"}, 20, "1e-30", false},
      {"a step too small for any double", {"0", "0", "1e200", "0"}, 20, "1e-200", false},
      {"a range below 1e-10", {"1", "1", "1.00000000001", "1"}, 20, "", false},
  };
  for (const Case& c : cases) {
    Cells(2, c.values);
    table->settings.fontsize = c.fontsize;
    layer().xinc = c.xinc;
    bool faulted = false;
    // A case passes either with two finite steps or with a TableRenderError, as its flag says. An
    // exception of another type is not caught here and fails the test.
    try {
      table->ComputeXYScales(table->settings, layer(), 600, 183);
      EXPECT_TRUE(std::isfinite(table->catstep) && std::isfinite(table->valstep)) << c.name;
    } catch (const TableRenderError&) {
      faulted = true;
    }
    EXPECT_EQ(faulted, c.faults) << c.name;
  }
}

// --- Bubbles ---

TEST_F(XYScales, BubbleSizesComeFromTheThirdAndFourthColumn) {
  part->width = part->height = 200;
  table->settings.framelinetype = 0;
  // Sizes are multiples of this: 2 in the third column gives 16 pixels, and an empty third column
  // counts as 1 and gives 8. An empty fourth column repeats the width. Without a third column the
  // bubble is 80 pixels, ten times this value.
  layer().imgsize = 8;
  layer().imgcolors = 0x00FF00;
  layer().changecolor1 = 0;
  layer().linetype = 0;
  layer().xmin = layer().ymin = "0";
  layer().xmax = layer().ymax = "10";
  struct Case {
    const char* name;
    int32_t columns;
    std::vector<std::string> row;
    int32_t width, height;
  };
  const Case cases[] = {
      {"two columns", 2, {"5", "5"}, 80, 80},
      {"third column 2", 3, {"5", "5", "2"}, 16, 16},
      {"third column empty", 3, {"5", "5", ""}, 8, 8},
      {"fourth column", 4, {"5", "5", "2", "1"}, 16, 8},
      {"fourth column empty", 4, {"5", "5", "2", " "}, 16, 16},
  };
  for (const Case& c : cases) {
    Cells(c.columns, c.row);
    const std::unique_ptr<TImg> image = Rendered();
    // The bubble's extent through its centre, which lies in the middle of the plot.
    int32_t cx = -1, cy = -1;
    // Scanning from the top, the first green pixel lies on the bubble's upper edge; half the
    // expected height below it is the row through the centre. The break leaves just the inner
    // loop, so the outer one also tests cy.
    for (int32_t y = 0; y < image->height() && cy < 0; ++y)
      for (int32_t x = 0; x < image->width(); ++x)
        if (At(*image, x, y) == 0xFF00FF00) {
          cy = y + c.height / 2;
          break;
        }
    ASSERT_GE(cy, 0) << c.name;
    int32_t left = image->width(), right = -1;
    for (int32_t x = 0; x < image->width(); ++x)
      if (At(*image, x, cy) == 0xFF00FF00) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    // The middle of the measured row gives the column along which the height is then measured.
    cx = (left + right) / 2;
    int32_t top = image->height(), bottom = -1;
    for (int32_t y = 0; y < image->height(); ++y)
      if (At(*image, cx, y) == 0xFF00FF00) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    // One pixel of slack allows for how the round outline falls on whole pixels.
    EXPECT_NEAR(right - left + 1, c.width, 1) << c.name;
    EXPECT_NEAR(bottom - top + 1, c.height, 1) << c.name;
  }
}

TEST_F(XYScales, BubblesSitAtTheirValuesOnThePlot) {
  part->width = part->height = 200;
  layer().imgsize = 1;
  layer().imgcolors = 0x00FF00;
  layer().changecolor1 = 0;
  layer().linetype = 0;
  layer().xmin = layer().ymin = "0";
  layer().xmax = layer().ymax = "10";
  Cells(3, {"2", "8", "6", "9", "1", "6"});
  const std::unique_ptr<TImg> image = Rendered();
  // The plot rectangle as the axes leave it for this layer.
  TImg scratch(part->width, part->height);
  const TRect& p = scratch.placeRect();
  // The window is set before the scales and the scales before the axes, because each step leaves
  // values in the table that the later ones may read. The size 199 is the part's 200 less 1, as in
  // the pie's 59 for 60.
  table->SetLayerWindow(layer());
  table->ComputeXYScales(table->settings, layer(), 199, 199);
  const TRect plot = table->DrawAxes(scratch, table->settings, layer(), p.left, p.top, p.right - 1,
                                     p.bottom - 1, 2, nullptr);
  const double W = plot.right - plot.left, H = plot.bottom - plot.top;
  const double L = plot.left - p.left, T = plot.top - p.top;
  for (const auto& [x, y] : {std::pair{2.0, 8.0}, std::pair{9.0, 1.0}}) {
    // Rows count downwards, so y is taken from the plot's bottom. If W were 180 and L were 10, x =
    // 2 would give 36 + 10 + 0.5, cut to column 46. Adding 0.5 rounds to the nearest pixel.
    const auto px = static_cast<int32_t>(W * x / 10 + L + 0.5),
               py = static_cast<int32_t>(H - H * y / 10 + T + 0.5);
    EXPECT_EQ(At(*image, px, py), 0xFF00FF00u) << x << "," << y;
  }
}

TEST_F(XYScales, BubblesFarOffTheScaleAreHeld) {
  part->width = part->height = 100;
  layer().imgsize = 1;
  layer().xmin = layer().ymin = "0";
  layer().xmax = layer().ymax = "1";
  // On a scale from 0 to 1 these values lie about 1e150 plot widths away, and the size is as
  // large. Converting such a double to a 32-bit integer is undefined in C++, so it has to be
  // limited before the conversion.
  Cells(3, {"1e150", "-1e150", "1e150"});
  EXPECT_NO_THROW(Rendered());
}

TEST_F(XYScales, BubblesMatchTheirGolden) {
  // DrawBubbles alone, so that the axes do not enter the picture.
  TImg image(40, 30);
  layer().imgcolors = kRed;
  layer().imgcolore = kBlue;
  layer().changecolor1 = 1;
  // Three rows match the three points below, so that colouring by row has an item for each bubble.
  Cells(2, {"1", "1", "2", "2", "3", "3"});
  table->SetLayerWindow(layer());
  // Points and sizes are paired by index. The sizes cover an even circle, an odd ellipse and a
  // bubble one pixel wide, where rounding about the centre differs.
  const std::vector<TTableObjData::PixelPair> points{{8, 8}, {20, 15}, {33, 22}},
      sizes{{6, 6}, {13, 9}, {1, 12}};
  table->DrawBubbles(image, points, sizes, layer());
  ExpectGolden(image, "bubbles_plain.png");
}

}  // namespace
}  // namespace quillory::chartpie_test
