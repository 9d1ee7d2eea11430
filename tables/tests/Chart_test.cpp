// The axis charts: scales from the scale texts and the cells, faults of the data, series lines on small
// images, area and bar geometry, the time chart's lanes, and golden pictures per chart type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Render.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::chart_test {
namespace {

// Pixels carry alpha in the top byte, while the layer's colours leave it out: imgcolors 0x0000FF
// is drawn as kBlue.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Tests work on a table of their own built over the part. They either render a whole picture or
// call single steps such as ComputeScales and DrawSeriesLine and read the results from the table's
// fields. The white background keeps a drawn picture apart from the grey of a faulted one.
class Chart : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = testing::AddTablePart(*root, 200, 140);
    table = std::make_unique<TTableObjData>(*part);
    table->settings.backtype = 1;
    table->settings.backcolor1 = 0xFFFFFF;
  }
  // Each call replaces all layers by one fresh layer, so nothing set for an earlier case survives
  // in it. Settings and cells do carry over, and a reference from an earlier call must not be
  // relied on to keep its values.
  TableLayer& OnlyLayer(int32_t type) {
    table->layers.assign(1, TableLayer{});
    table->SetDispType(table->layers[0], type);
    return table->layers[0];
  }
  // The texts run row after row: with two columns, "0", "A", "1", "B" gives the columns 0, 1 and
  // A, B. The number of texts should be a multiple of columns.
  void Cells(int32_t columns, const std::vector<std::string>& byRow) {
    testing::FillByRow(*table, columns, byRow);
  }
  // The image takes the part's size at the time of the call, so a test that changes the width or
  // height must do so first.
  std::unique_ptr<TImg> Rendered() {
    auto image = std::make_unique<TImg>(part->width, part->height);
    table->RenderImage(image.get());
    return image;
  }
  // The scales of the only layer for a plot of w x h.
  void Scales(int32_t w, int32_t h) {
    // The layer's window is set before the scales are computed. Nothing is drawn: results are read
    // from valmin, valmax, valstep and the other fields, which the next call overwrites.
    table->SetLayerWindow(table->layers[0]);
    table->ComputeScales(table->settings, table->layers[0], w, h);
  }

  testing::RecordingServices services;
  testing::RecordingScriptReports reports;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  // Declared after root, so it is destroyed first, while the part it was built on still exists.
  std::unique_ptr<TTableObjData> table;
};

// --- Scales ---

struct ScaleCase {
  const char* name;
  int32_t columns;
  std::vector<std::string> cells;
  // Runs on the fresh line chart layer before the scales are computed. The time chart case sets
  // disptype directly and so keeps the other values of a line layer.
  std::function<void(TableLayer&)> setup;
  double valmin, valmax, valstep, catmax;
};

// An automatic end lies past the cells: 3, 8, 12 with step 2 reach 14. Stacking measures row sums,
// so 3 + 4 = 7 gives 8, and the -5 does not pull the lower end below 0. Given ends are kept even
// when they run downwards, with a negative step, but equal ends 5 and 5 are opened to 5 and 6.
TEST_F(Chart, ScalesFollowTheTextsAndTheCells) {
  const auto none = [](TableLayer&) {};
  const std::vector<ScaleCase> cases = {
      {"three cells", 1, {"3", "8", "12"}, none, 0, 14, 2, 2},
      {"negative cell", 1, {"-5", "10"}, none, -6, 12, 2, 1},
      {"empty table", 1, {"", ""}, none, 0, 1, 1, 1},
      {"one row", 1, {"7"}, none, 0, 7, 1, 1},
      {"given min and max equal", 1, {"1", "2"}, [](TableLayer& l) { l.ymin = l.ymax = "5"; }, 5, 6, 1, 1},
      {"downward scale",
       1,
       {"1", "2"},
       [](TableLayer& l) {
         l.ymin = "10";
         l.ymax = "0";
       },
       10,
       0,
       -1,
       1},
      {"given step 0",
       1,
       {"1", "2"},
       [](TableLayer& l) {
         l.ymin = "0";
         l.ymax = "4";
         l.yinc = "0";
       },
       0,
       4,
       1,
       1},
      {"step over 100 steps",
       1,
       {"1"},
       [](TableLayer& l) {
         l.ymin = "0";
         l.ymax = "1000";
         l.yinc = "1";
       },
       0,
       1000,
       10,
       1},
      {"tiny step",
       1,
       {"1"},
       [](TableLayer& l) {
         l.ymin = "0";
         l.ymax = "1";
         l.yinc = "1e-12";
       },
       0,
       1,
       0.01,
       1},
      {"stacked", 2, {"-5", "2", "3", "4"}, [](TableLayer& l) { l.stack = 1; }, 0, 8, 1, 1},
      {"range below 1e-10",
       1,
       {"1", "1.00000000000001"},
       [](TableLayer& l) {
         l.ymin = "1";
         l.ymax = "1.00000000000001";
       },
       1,
       1.00000000000001,
       1e-15,
       1},
      {"cells near 1e200", 1, {"1e200", "-1e200"}, none, -1.2e200, 1.2e200, 3e199, 1},
      {"time chart", 1, {"0", "1", "0"}, [](TableLayer& l) { l.disptype = dtTimeChart; }, 0, 1.1, 0.1, 3},
  };
  for (const ScaleCase& c : cases) {
    Cells(c.columns, c.cells);
    TableLayer& l = OnlyLayer(dtLineChart);
    c.setup(l);
    Scales(200, 400);
    // The small absolute part lets an expected 0 pass with rounding noise.
    EXPECT_NEAR(table->valmin, c.valmin, std::fabs(c.valmin) * 1e-9 + 1e-12) << c.name;
    EXPECT_NEAR(table->valmax, c.valmax, std::fabs(c.valmax) * 1e-9 + 1e-12) << c.name;
    // Purely relative, since an absolute allowance of 1e-12 would swallow the expected step of
    // 1e-15.
    EXPECT_NEAR(table->valstep, c.valstep, std::fabs(c.valstep) * 1e-6) << c.name;
    // The last category is the row count less one, but at least 1 for a single row. The time chart
    // draws steps instead of points, so its three rows end at 3.
    EXPECT_EQ(table->catmax, c.catmax) << c.name;
    EXPECT_EQ(table->catmin, 0) << c.name;
  }
}

// The raw step is cut down to its leading digit, not rounded to the nearest: 2.22 / 6 = 0.37 gives
// 0.3, 150 / 6 = 25 gives 20 and 630 / 6 = 105 gives 100. An even 6 / 6 = 1 comes out as 0.9, and
// that value is held here too.
TEST_F(Chart, AutomaticStepsKeepTheLeadingDigit) {
  // Height 400 at size 20 gives six steps; the raw step is the range over six.
  struct Case {
    const char* max;
    double step;
  };
  for (const Case& c : {Case{"2.22", 0.3}, Case{"150", 20}, Case{"630", 100}, Case{"6", 0.9}}) {
    Cells(1, {"1"});
    TableLayer& l = OnlyLayer(dtLineChart);
    l.ymin = "0";
    l.ymax = c.max;
    Scales(200, 400);
    EXPECT_NEAR(table->valstep, c.step, 1e-9) << c.max;
  }
}

// Rows 0 to 5 make a window of five, and the page moves it by whole windows: page 2 starts at 2 x
// 5 = 10 and ends at 10 + 5 - 1 = 14.
TEST_F(Chart, PagePositionMovesTheRowWindow) {
  std::vector<std::string> cells;
  for (int i = 0; i < 20; ++i) cells.push_back(std::to_string(i));
  Cells(1, cells);
  TableLayer& l = OnlyLayer(dtLineChart);
  l.rows = 0;
  l.rowe = 5;
  part->pagePos = 2;
  Scales(200, 400);
  EXPECT_EQ(table->firstrow, 10);
  EXPECT_EQ(table->lastrow, 14);
}

// The second column holds 0 and -1, and neither row is taken. With no rows, catmax is 0 - 1 = -1,
// and rendering must cope with that without reporting a fault.
TEST_F(Chart, ASelectionColumnWithoutRowsDrawsNothing) {
  Cells(2, {"5", "0", "6", "-1"});
  TableLayer& l = OnlyLayer(dtLineChart);
  l.selectcol = 2;
  l.cole = 1;
  Scales(200, 400);
  EXPECT_EQ(table->catmax, -1);
  const std::unique_ptr<TImg> image = Rendered();
  EXPECT_TRUE(reports.lines.empty());
}

// Faults of the data grey the part with error 4, whatever the chart.
TEST_F(Chart, NonFiniteNumbersGreyThePart) {
  struct Case {
    const char* name;
    std::string cell;
    std::function<void(TableSettings&, TableLayer&)> setup;
    const char* fault;
  };
  // A 1 and 400 zeros is 1e400, beyond the largest double of about 1.8e308, so it can't be read as
  // a finite number.
  const std::string endless = "1" + std::string(400, '0');
  const auto none = [](TableSettings&, TableLayer&) {};
  const std::vector<Case> cases = {
      {"cell too long to be finite", endless, none, "浮動小数点ｵｰﾊﾞｰﾌﾛｰ"},
      {"given maximum too long", "1", [&](TableSettings&, TableLayer& l) { l.ymax = endless; },
       "浮動小数点ｵｰﾊﾞｰﾌﾛｰ"},
      {"fontsize not a number", "1", [](TableSettings& s, TableLayer&) { s.fontsize = std::nanf(""); },
       "浮動小数点数値演算"},
      {"fontsize beyond any integer", "1", [](TableSettings& s, TableLayer&) { s.fontsize = 1e30f; },
       "浮動小数点数値演算"},
  };
  for (const int32_t type : {dtLineChart, dtAreaChart, dtBarChart, dtTimeChart})
    for (const Case& c : cases) {
      reports.lines.clear();
      // Undoes the font size of the case before: a NaN left here would fault the next chart for
      // the wrong reason.
      table->settings = TableSettings{};
      Cells(1, {c.cell, "2"});
      TableLayer& l = OnlyLayer(type);
      c.setup(table->settings, l);
      const std::unique_ptr<TImg> image = Rendered();
      // The whole list is compared, so a fault must be reported exactly once per rendering and
      // with the text that belongs to its cause.
      EXPECT_EQ(reports.lines,
                std::vector<std::string>{std::string("run-time error T 4 ﾗﾝﾀｲﾑｴﾗｰ 表ｸﾞﾗﾌ ") + c.fault})
          << c.name << " type " << type;
      EXPECT_EQ(image->GetPixel(0, 0), 0xFF808080u) << c.name;
    }
}

// The counterpart of the test above: odd but finite input must give a real picture. Only the font
// size is replaced per case; the other settings stay as SetUp left them.
TEST_F(Chart, DegenerateScalesStillDraw) {
  struct Case {
    const char* name;
    float fontsize;
    std::vector<std::string> cells;
    const char *ymin, *ymax;
    // The base of area and bar charts multiplies the scale's ends: near 1e200 that overflows.
    bool baseOverflows = false;
  };
  const std::vector<Case> cases = {
      {"fontsize 0", 0.0f, {"1", "3"}, "", ""},
      {"fontsize negative", -4.0f, {"1", "3"}, "", ""},
      {"fontsize 1", 1.0f, {"1", "3"}, "", ""},
      {"range below 1e-10", 9.0f, {"1", "1.00000000000001"}, "1", "1.00000000000001"},
      {"cells near 1e200", 9.0f, {"1e200", "-1e200"}, "", "", true},
      {"cells near 1e200, positive", 9.0f, {"1e200", "2e200"}, "", ""},
      {"cells far off a given scale", 9.0f, {"1e200", "-1e200"}, "0", "10"},
      {"one row", 9.0f, {"5"}, "", ""},
  };
  for (const int32_t type : {dtLineChart, dtAreaChart, dtBarChart, dtTimeChart})
    for (const Case& c : cases) {
      reports.lines.clear();
      table->settings.fontsize = c.fontsize;
      Cells(1, c.cells);
      TableLayer& l = OnlyLayer(type);
      l.ymin = c.ymin;
      l.ymax = c.ymax;
      l.imgtype = 1;
      const std::unique_ptr<TImg> image = Rendered();
      // Ends of -1.2e200 and 1.2e200 multiply to about -1.44e400, past every double. A scale with
      // an end at 0, such as the given 0 to 10, has a product of 0 and draws normally.
      if (c.baseOverflows && (type == dtAreaChart || type == dtBarChart)) {
        EXPECT_EQ(reports.lines,
                  std::vector<std::string>{"run-time error T 4 ﾗﾝﾀｲﾑｴﾗｰ 表ｸﾞﾗﾌ 浮動小数点ｵｰﾊﾞｰﾌﾛｰ"})
            << c.name << " type " << type;
        // The part is grey by now, so the checks for a drawn picture do not apply.
        continue;
      }
      EXPECT_TRUE(reports.lines.empty()) << c.name << " type " << type;
      EXPECT_NE(image->GetPixel(0, 0), 0xFF808080u) << c.name;
    }
}

// A given step finer than the scale can count is no fault: on the value axis one that makes more than 100
// steps becomes a hundredth of the range, however many it would make (past the 64-bit integers, past
// every double); a negative one stays, and every axis draws at most its cap of steps.
TEST_F(Chart, TinyGivenStepsFollowTheHundredStepRule) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    const char *ymin, *ymax, *yinc, *xinc;
    double valstep;
  };
  const std::vector<Case> cases = {
      {"100 steps", {"1"}, "0", "1", "0.01", "", 0.01},
      {"101 steps", {"1"}, "0", "1", "0.0099", "", 0.01},
      {"the last count 64 bits hold", {"1"}, "0", "0x7FFFFFFFFFFFFC00", "1", "", 0x7FFFFFFFFFFFFC00p0 * 0.01},
      {"one past the counts 64 bits hold", {"1"}, "0", "0x8000000000000000", "1", "", 0x1p63 * 0.01},
      {"a step far below any integer count", {"1"}, "0", "1", "1e-200", "", 0.01},
      {"a count past every double", {"1"}, "0", "1e200", "1e-200", "", 1e198},
      {"a negative step past the 64-bit counts", {"1"}, "0", "1", "-1e-20", "", -1e-20},
      {"a negative step past every double", {"1e200", "2"}, "", "", "-1e-200", "", -1e-200},
      {"a category step past the 64-bit counts", {"1", "2", "3"}, "0", "1", "", "1e-200", 0.1},
  };
  for (const Case& c : cases) {
    Cells(1, c.cells);
    TableLayer& l = OnlyLayer(dtLineChart);
    l.ymin = c.ymin;
    l.ymax = c.ymax;
    l.yinc = c.yinc;
    l.xinc = c.xinc;
    Scales(200, 400);
    // In the category step case only xinc is given, so the value step is the automatic one: 1 / 6
    // = 0.17, cut to 0.1.
    EXPECT_NEAR(table->valstep, c.valstep, std::fabs(c.valstep) * 1e-9) << c.name;
    for (const int32_t type : {dtLineChart, dtAreaChart, dtBarChart, dtTimeChart}) {
      reports.lines.clear();
      // Replaces the layer used for the scales above, which is why all four texts are set again
      // for each chart type.
      TableLayer& drawn = OnlyLayer(type);
      drawn.ymin = c.ymin;
      drawn.ymax = c.ymax;
      drawn.yinc = c.yinc;
      drawn.xinc = c.xinc;
      const std::unique_ptr<TImg> image = Rendered();
      EXPECT_TRUE(reports.lines.empty()) << c.name << " type " << type;
      EXPECT_NE(image->GetPixel(0, 0), 0xFF808080u) << c.name << " type " << type;
    }
  }
}

// --- Series lines ---

class SeriesLine : public Chart {
 protected:
  // The points are x, y pairs in image pixels, so {3, 3} is one point and {1, 2, 6, 2} one
  // segment. Returns the pixel at column x of row y, which must lie inside the image.
  uint32_t Draw(TImg& image, const std::vector<int32_t>& points, int32_t width, int32_t type, int32_t x,
                int32_t y) {
    TableLayer& l = OnlyLayer(dtLineChart);
    l.linewidth = width;
    l.linetype = static_cast<uint8_t>(type);
    l.linecolors = 0xFF0000;
    l.changecolor1 = 0;
    // No rendering has run, so the layer's window must be set here before the line is drawn.
    table->SetLayerWindow(l);
    table->DrawSeriesLine(image, points, l, 0);
    return image.Row(y)[x];
  }
};

// Half coverage shows as alpha 0x80 on a transparent image and as a mix on an opaque one: red over
// white leaves green and blue at 255 / 2 = 127, or 0x7F. The segment from (0, 0) to (7, 1) passes
// between the two rows near its middle, so pixel 4 of row 0 is only half covered.
TEST_F(SeriesLine, DotsAndEdgesOnTransparentAndOpaqueImages) {
  Cells(1, {"1", "2"});
  struct Case {
    const char* name;
    uint32_t background;
    std::vector<int32_t> points;
    int32_t width, type, x, y;
    uint32_t pixel;
  };
  const std::vector<Case> cases = {
      {"one point, width 1: half-strength centre", 0, {3, 3}, 1, 1, 3, 3, 0x80FF0000},
      {"one point on white", kWhite, {3, 3}, 1, 1, 3, 3, 0xFFFF7F7F},
      {"no line type draws nothing", 0, {3, 3, 6, 3}, 3, 0, 3, 3, 0},
      {"width 3 dot centre", 0, {3, 3}, 3, 1, 3, 3, kRed},
      {"horizontal segment, width 1", 0, {1, 2, 6, 2}, 1, 1, 4, 2, kRed},
      {"half-way segment edge", 0, {0, 0, 7, 1}, 1, 1, 4, 0, 0x80FF0000},
      {"half-way segment edge on white", kWhite, {0, 0, 7, 1}, 1, 1, 4, 0, 0xFFFF7F7F},
      {"end outside the image clipped to the last row", 0, {2, 2, 2, 100}, 1, 1, 2, 7, kRed},
      {"dash gap", 0, {0, 3, 7, 3}, 1, 3, 2, 3, 0},
      {"dash on", 0, {0, 3, 7, 3}, 1, 3, 1, 3, kRed},
  };
  for (const Case& c : cases) {
    // A new image per case, since lines blend with what is already there and a second draw would
    // deepen the half-covered pixels.
    TImg image(8, 8);
    image.Fill(c.background);
    EXPECT_EQ(Draw(image, c.points, c.width, c.type, c.x, c.y), c.pixel) << c.name;
  }
}

// The first segment runs along the diagonal through the image, with its ends far outside. The
// corner farthest from it, (15, 0), is 15 / 1.41 = 10.6 pixels away, so a wide stroke must ink all
// 256 pixels.
TEST_F(SeriesLine, FarPointsAndHugeWidthsStayInsideTheImage) {
  Cells(1, {"1", "2"});
  TImg image(16, 16);
  Draw(image, {-100000, -100000, 100000, 100000, 100000, -100000}, 1000000, 1, 0, 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(image.Row(y)[x], kRed) << x << "," << y;
}

// An outline drawn again and again settles; the draw that changes no pixel says so, and so does every
// draw after it. The time chart leaves such repeats out.
TEST_F(SeriesLine, ARepeatedOutlineSettlesAndSaysWhenItChangesNothing) {
  Cells(1, {"1", "2"});
  struct Case {
    const char* name;
    uint32_t background;
    int32_t width, type;
  };
  const std::vector<Case> cases = {
      {"thin on transparent", 0, 1, 1},  {"thin on white", kWhite, 1, 1},
      {"wide on white", kWhite, 9, 1},   {"widest on transparent", 0, 255, 1},
      {"dashed on white", kWhite, 3, 4},
  };
  // Each side is given with both its ends, so the corners appear twice and the outline closes at
  // (3, 4).
  const std::vector<int32_t> box = {3, 4, 20, 4, 20, 4, 20, 17, 20, 17, 3, 17, 3, 17, 3, 4};
  for (const Case& c : cases) {
    TImg image(24, 24);
    image.Fill(c.background);
    TableLayer& l = OnlyLayer(dtTimeChart);
    l.linewidth = static_cast<uint8_t>(c.width);
    l.linetype = static_cast<uint8_t>(c.type);
    l.linecolors = 0x3080C0;
    table->SetLayerWindow(l);
    EXPECT_TRUE(table->DrawSeriesLine(image, box, l, 0)) << c.name;
    int32_t draws = 1;
    // The first draw is already counted. Reaching 64 means the outline never settled, which the
    // check after the loop turns into a failure.
    for (; draws < 64; ++draws) {
      const std::vector<uint32_t> before(image.pixels(), image.pixels() + 24 * 24);
      const bool changed = table->DrawSeriesLine(image, box, l, 0);
      const bool same = std::equal(before.begin(), before.end(), image.pixels());
      // Tested in both directions: a change must be reported, and a report must stand for a
      // changed pixel.
      ASSERT_EQ(changed, !same) << c.name << " draw " << draws;
      if (!changed) break;
    }
    EXPECT_LT(draws, 64) << c.name;
    const std::vector<uint32_t> settled(image.pixels(), image.pixels() + 24 * 24);
    EXPECT_FALSE(table->DrawSeriesLine(image, box, l, 0)) << c.name;
    EXPECT_TRUE(std::equal(settled.begin(), settled.end(), image.pixels())) << c.name;
  }
}

// A turned or clipped label reaching past the mask's edges inks the same pixels as the same label drawn
// wholly inside a larger mask: the part inside the small mask matches the larger mask's picture there.
TEST(TurnedLabels, LabelsPastTheEdgesInkWhatTheyWouldInsideALargerMask) {
  struct Case {
    const char* name;
    int32_t x, y;  // mask pixels in the small mask
    int kind;      // 0 upwards, 1 downwards, 2 clipped to the small mask's lower right quarter, 3 plain
    bool fromEnd;  // x (upwards: y) counts from the run's far end
  };
  const Case cases[] = {
      {"upwards past the top", 10, -300, 0, false},     {"upwards past the left", -20, 10, 0, false},
      {"downwards past the bottom", 30, 40, 1, false},  {"downwards past the right", 50, -10, 1, false},
      {"clipped past the left", -150, 20, 2, false},    {"clipped far past the left", 70, 20, 2, true},
      {"plain far past the left", 30, 10, 3, true},     {"plain past the right", 30, 10, 3, false},
      {"plain past the top", 10, -25, 3, false},        {"upwards far past the top", 10, 40, 0, true},
  };
  // The shift must be even, so that it is a whole number of image pixels, 1100 / 2 = 550, and both
  // masks are reduced to image pixels on the same grid.
  constexpr int32_t kSmall = 40, kLarge = 1200, kShift = 1100;  // image pixels; the shift in mask pixels
  TableSettings settings;
  // Pairs a font kerns, and characters of another script: a run cut to what reaches the mask keeps the
  // places its characters have in the whole run.
  std::string label;
  for (int i = 0; i < 8; ++i) label += "AVTo漢W";
  // Taken by copy, because the start is moved below by a run length known only once the font is
  // set.
  for (Case c : cases) {
    TImg small(kSmall, kSmall), large(kLarge, kLarge);
    TableTextMask a, b;
    a.Begin(kSmall, kSmall, settings);
    b.Begin(kLarge, kLarge, settings);
    for (TableTextMask* m : {&a, &b}) m->SetFontHeight(-40);
    const int32_t d = kShift;
    const int32_t run = a.TextWidth(label);
    // Places the start so that only the run's far end shows: x = 30 - run leaves the last 30 mask
    // pixels inside.
    if (c.fromEnd) (c.kind == 0 ? c.y : c.x) -= run;
    switch (c.kind) {
      case 0:
        a.DrawTextUpwards(c.x, c.y, label);
        b.DrawTextUpwards(c.x + d, c.y + d, label);
        break;
      case 1:
        a.DrawTextDownwards(c.x, c.y, label);
        b.DrawTextDownwards(c.x + d, c.y + d, label);
        break;
      case 2:
        a.DrawTextClipped(c.x, c.y, label, 40, 40, 80, 80);
        b.DrawTextClipped(c.x + d, c.y + d, label, 40 + d, 40 + d, 80 + d, 80 + d);
        break;
      default:
        a.DrawText(c.x, c.y, label);
        b.DrawText(c.x + d, c.y + d, label);
    }
    a.BlendInto(small, 0x000000);
    b.BlendInto(large, 0x000000);
    int64_t inked = 0;
    for (int32_t y = 0; y < kSmall; ++y)
      for (int32_t x = 0; x < kSmall; ++x) {
        // Compares blank pixels as well, so ink that one mask has and the other lacks fails either
        // way.
        ASSERT_EQ(small.Row(y)[x], large.Row(y + kShift / 2)[x + kShift / 2])
            << c.name << " " << x << "," << y;
        inked += small.Row(y)[x] != 0 ? 1 : 0;
      }
    // Two blank pictures would also be equal; this makes sure that part of the label did reach the
    // small mask.
    EXPECT_GT(inked, 0) << c.name;
  }
}

// At sizes no label is read at, a run reaching far past the left of the mask renders only the characters
// near it: the part kept lands where the whole run puts it, at most a pixel apart.
TEST(TurnedLabels, HugeRunsPastTheLeftLandWhereTheWholeRunWould) {
  constexpr int32_t kSmall = 300, kLarge = 2400, kShift = 4000;  // image pixels; the shift in mask pixels
  TableSettings settings;
  std::string label;
  for (int i = 0; i < 6; ++i) label += "AVTo漢W";
  TImg small(kSmall, kSmall), large(kLarge, kSmall);
  TableTextMask a, b;
  a.Begin(kSmall, kSmall, settings);
  b.Begin(kLarge, kSmall, settings);
  for (TableTextMask* m : {&a, &b}) m->SetFontHeight(-400);
  const int32_t x = 500 - a.TextWidth(label);
  a.DrawText(x, 20, label);
  b.DrawText(x + kShift, 20, label);
  a.BlendInto(small, 0x000000);
  b.BlendInto(large, 0x000000);
  int64_t inked = 0, apart = 0;
  for (int32_t y = 0; y < kSmall; ++y)
    for (int32_t px = 0; px < kSmall; ++px) {
      const uint32_t here = small.Row(y)[px];
      inked += here != 0 ? 1 : 0;
      const uint32_t* row = large.Row(y) + kShift / 2;
      // A pixel counts as misplaced only if it differs from the one at its place and from both
      // neighbours in the large picture, which allows a shift of one pixel either way. At the
      // first and last column only the neighbour inside the compared width is asked.
      if (here != row[px] && (px == 0 || here != row[px - 1]) && (px + 1 == kSmall || here != row[px + 1])) ++apart;
    }
  // Without enough ink the count of misplaced pixels would be 0 for an empty picture as well.
  EXPECT_GT(inked, 1000);
  EXPECT_EQ(apart, 0);
}

// A glyph costs its whole size to render however little of it shows: no letter is drawn taller than the
// mask, or than 1024 mask pixels for a small one, whatever size a table asks for.
TEST(TextMaskFont, NoLetterIsTallerThanTheMaskOrAThousandPixels) {
  struct Case {
    int32_t imageW, imageH, asked, drawn;
  } cases[] = {
      {300, 200, -100000, -1024}, {300, 200, 100000, 1024},  {1000, 800, -100000, -2000},
      {400, 1500, -5000, -3000},  {300, 200, -53, -53},       {300, 200, -1024, -1024},
  };
  TableSettings settings;
  for (const Case& c : cases) {
    TableTextMask asked, drawn;
    asked.Begin(c.imageW, c.imageH, settings);
    drawn.Begin(c.imageW, c.imageH, settings);
    asked.SetFontHeight(c.asked);
    drawn.SetFontHeight(c.drawn);
    // Both heights pass through SetFontHeight, so the test compares a limited request with one
    // already at the limit, whatever form FontHeight reports it in.
    EXPECT_EQ(asked.FontHeight(), drawn.FontHeight()) << c.imageW << "x" << c.imageH << " " << c.asked;
  }
}

// --- Area and bar geometry ---

TEST_F(Chart, AreaSegmentsFillBetweenLineAndBase) {
  Cells(1, {"1"});
  OnlyLayer(dtAreaChart);
  struct Case {
    const char* name;
    int32_t x1, y1, x2, y2, b1, b2, x, y;
    uint32_t pixel;
  };
  const std::vector<Case> cases = {
      {"inside", 0, 2, 7, 2, 6, 6, 3, 4, kBlue},
      {"above the line", 0, 2, 7, 2, 6, 6, 3, 1, 0},
      {"backwards fills nothing", 7, 2, 0, 2, 6, 6, 3, 4, 0},
      {"one column: from the second point to its base", 3, 0, 3, 5, 7, 7, 3, 6, kBlue},
      {"one column: not above the second point", 3, 0, 3, 5, 7, 7, 3, 2, 0},
      {"far off the image", -100000, 4, 100000, 4, 100000, 100000, 7, 7, kBlue},
  };
  for (const Case& c : cases) {
    TImg image(8, 8);
    // Set by hand, since no rendering has run to choose the chart's direction.
    table->horizontal = 0;
    table->FillAreaSegment(image, nullptr, kBlue, c.x1, c.y1, c.x2, c.y2, c.b1, c.b2);
    EXPECT_EQ(image.Row(c.y)[c.x], c.pixel) << c.name;
  }
}

// The group is 50 - 2 = 48 wide and centred on the category at 50, so it starts at 26. Two series
// get 48 / 2 = 24 each and three get 48 / 3 = 16; series 1 of three therefore starts at 26 + 16 =
// 42.
TEST_F(Chart, BarsShareTheGroupWidth) {
  // catpixels 50, imgsize 2: two series give bars of 24 at c - 24 and c; three give 16 at c - 24, c - 8, c + 8.
  Cells(3, {"1", "1", "1"});
  TableLayer& l = OnlyLayer(dtBarChart);
  l.imgtype = 1;
  l.imgsize = 2;
  l.linetype = 0;
  struct Case {
    int32_t lastColumn, series, left, width;
  };
  for (const Case& c :
       {Case{2, 0, 26, 24}, Case{2, 1, 50, 24}, Case{3, 0, 26, 16}, Case{3, 1, 42, 16}, Case{3, 2, 58, 16}}) {
    l.cole = c.lastColumn;
    table->SetLayerWindow(l);
    // The category spacing is given directly because ComputeScales isn't run here.
    table->catpixels = 50;
    TImg image(100, 20);
    table->FillBars(image, {50, 2}, {18}, l, c.series, 18);
    int32_t first = -1, last = -1;
    // Row 10 lies between the bar's top at 2 and its base at 18, so it crosses the bar. The bar is
    // the only ink, which lets its first and last pixel stand for its width.
    for (int32_t x = 0; x < 100; ++x)
      if (image.Row(10)[x] != 0) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_EQ(first, c.left) << c.lastColumn << " " << c.series;
    EXPECT_EQ(last - first + 1, c.width) << c.lastColumn << " " << c.series;
  }
}

// The plot is 200 wide: a marker of size 6 around 100 covers 97 to 103, while a single value in an
// area chart has no second point and is stretched from 0 to 199.
TEST_F(Chart, OneRowSitsInTheMiddleOrSpansThePlot) {
  // Line: one marker in the middle; area: a band across the whole plot width.
  struct Case {
    int32_t type;
    int32_t leftmost, rightmost;
  };
  for (const Case& c : {Case{dtLineChart, 97, 103}, Case{dtAreaChart, 0, 199}}) {
    Cells(1, {"5"});
    TableLayer& l = OnlyLayer(c.type);
    l.imgtype = 1;
    l.imgsize = 6;
    l.imgcolors = 0x0000FF;
    l.linetype = 0;
    l.walltype = 0;
    // With scales, lattice, wall, background and lines all off, blue pixels can come only from the
    // marker or the area.
    l.xhidescale = l.yhidescale = l.xhidelattice = l.yhidelattice = 1;
    table->settings.backtype = 0;
    table->settings.framelinetype = table->settings.axislinetype = 0;
    const std::unique_ptr<TImg> image = Rendered();
    ASSERT_TRUE(reports.lines.empty());
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < 200; ++x)
      for (int32_t y = 0; y < 140; ++y)
        if (image->Row(y)[x] == kBlue) {
          if (first < 0) first = x;
          last = x;
        }
    EXPECT_NEAR(first, c.leftmost, 1) << c.type;
    EXPECT_NEAR(last, c.rightmost, 1) << c.type;
  }
}

// Every marker is larger than the image, so each covers the ones before it and the colour of row 2
// must remain everywhere. The size of a billion also checks that marker coordinates are cut to the
// image.
TEST_F(Chart, HugeMarkersCoverTheImageWithTheLastColour) {
  Cells(1, {"1", "2", "3"});
  TableLayer& l = OnlyLayer(dtLineChart);
  l.imgtype = 1;
  l.imgsize = 1000000000;
  l.linetype = 0;
  l.changecolor1 = 1;
  l.changecolor2 = 0;
  l.imgcolors = 0x0000FF;
  l.imgcolore = 0xFF0000;
  const std::unique_ptr<TImg> image = Rendered();
  ASSERT_TRUE(reports.lines.empty());
  table->SetLayerWindow(l);
  const uint32_t last = table->FillColor(l, 0, 2);
  // If the first and last row had the same colour, the picture would not show which marker was
  // drawn last.
  EXPECT_NE(last, table->FillColor(l, 0, 0));
  for (int32_t y = 0; y < image->height(); ++y)
    for (int32_t x = 0; x < image->width(); ++x) ASSERT_EQ(image->Row(y)[x], last) << x << "," << y;
}

// --- Time chart ---

TEST_F(Chart, TimeChartLevelsEdgesAndBoxes) {
  // Lane 0: 0 0 1 1 0 as levels; lane 1: A A B (blank) B as boxes.
  Cells(2, {"0", "A", "0", "A", "1", "B", "1", "", "0", "B"});
  TableLayer& l = OnlyLayer(dtTimeChart);
  l.linetype = 1;
  l.linewidth = 1;
  l.linecolors = 0xFF0000;
  l.imgtype = 1;
  l.imgsize = 4;
  l.imgcolors = 0x00FF00;
  l.changecolor2 = 0;
  l.xhidescale = l.yhidescale = 1;
  l.xhidelattice = l.yhidelattice = 1;
  l.walltype = 0;
  table->settings.backtype = 0;
  table->settings.framelinetype = 0;
  // Set before rendering, because the image takes its size from the part.
  part->width = 110;
  part->height = 60;
  const std::unique_ptr<TImg> image = Rendered();
  table->SetLayerWindow(l);
  ASSERT_TRUE(reports.lines.empty());
  const auto at = [&](int32_t x, int32_t y) { return image->Row(y)[x]; };
  // Five steps 22 pixels wide; lane 0 spans rows 0-30 with its box 4 pixels inside.
  const auto redRows = [&](int32_t x) {
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < 30; ++y)
      if (at(x, y) == kRed) rows.push_back(y);
    return rows;
  };
  const std::vector<int32_t> low = redRows(10), high = redRows(55);
  ASSERT_EQ(low.size(), 1u);
  ASSERT_EQ(high.size(), 1u);
  // Rows count downwards, so the high level has the smaller y.
  EXPECT_LT(high[0], low[0]);
  EXPECT_EQ(redRows(33), low);                     // still low over step 1
  EXPECT_EQ(redRows(99), low);                     // low again after the falling edge
  EXPECT_GT(redRows(44).size(), 10u);              // the rising edge at boundary 2
  // The last step ends at 110 with no further value to change to, so the space between the two
  // levels stays transparent near it.
  EXPECT_EQ(at(108, (low[0] + high[0]) / 2), 0u);  // no edge at the last boundary
  // The box fill of lane 1 and a gap at step 3.
  bool fill = false, gapFill = false;
  for (int32_t y = 30; y < 60; ++y) {
    fill |= at(10, y) == 0xFF00FF00u;
    gapFill |= at(76, y) == 0xFF00FF00u;
  }
  EXPECT_TRUE(fill);
  EXPECT_FALSE(gapFill);
}

// Three steps of 110 / 3 = 36.7 pixels put x 5, 40 and 80 in steps 0, 1 and 2. "7" is past the two
// pages and shows the last one. The probe at row 2 falls in the 4 pixels kept free above the box,
// so it stays transparent.
TEST_F(Chart, TimeChartBoxesTilePicturePages) {
  // Texts "00", "01", "7" over three steps: pages 0, 1 and the last page (1), tiled from each box's corner.
  RegisterImageKinds();
  TreeRenderServices renderer;
  // The renderer is installed only for this test, and is declared before the slot so that it
  // outlives the slot's pointer.
  platform::ScopedService<RenderSlot, RenderServices> installed(&renderer);
  testing::AddTwoPagePicture(*part, 10, 10, kRed, kBlue);
  Cells(1, {"00", "01", "7"});
  TableLayer& l = OnlyLayer(dtTimeChart);
  l.linetype = 0;
  l.imgtype = 2;
  l.imgname = "pic";
  l.imgsize = 4;
  l.xhidescale = l.yhidescale = l.xhidelattice = l.yhidelattice = 1;
  l.walltype = 0;
  table->settings.backtype = 0;
  table->settings.framelinetype = 0;
  part->width = 110;
  part->height = 60;
  const std::unique_ptr<TImg> image = Rendered();
  ASSERT_TRUE(reports.lines.empty());
  struct Probe {
    int32_t x, y;
    uint32_t pixel;
  };
  for (const Probe& p : {Probe{5, 10, kRed}, Probe{40, 10, kBlue}, Probe{80, 10, kBlue}, Probe{40, 2, 0u}})
    EXPECT_EQ(image->Row(p.y)[p.x], p.pixel) << p.x << "," << p.y;
}

// --- Golden pictures ---

struct GoldenCase {
  // Also names the picture file, "chart_" + name + ".png", so changing it needs the file renamed
  // too.
  const char* name;
  int32_t type;
  // Called after the common titles and columns are set, so a case can replace any of them.
  std::function<void(TableSettings&, TableLayer&)> setup;
  // Row names other than the week days.
  std::vector<std::string> names = {};
};

// Texts are the pixels that change with the font colour; everything else must match exactly.
TEST_F(Chart, ChartsMatchTheirGoldens) {
  constexpr double kGlyphTolerance = 0.10;
  RegisterImageKinds();
  testing::AddTwoPagePicture(*part, 6, 6, 0xFFFFA000, 0xFF00A0FF);
  const auto none = [](TableSettings&, TableLayer&) {};
  const auto withPicture = [](TableSettings&, TableLayer& l) {
    l.imgtype = 2;
    l.imgname = "pic";
    l.imgsize = 6;
  };
  const std::vector<GoldenCase> cases = {
      {"line", dtLineChart, none},
      {"line_horizontal", dtLineChart, [](TableSettings&, TableLayer& l) { l.horzdisp = 1; }},
      {"line_dashed_inner", dtLineChart,
       [](TableSettings& s, TableLayer& l) {
         l.linetype = 2;
         l.linewidth = 3;
         l.xinnerscale = 1;
         s.hsublinecount = 1;
         s.sublinetype = 3;
         s.sublinewidth = 1;
       }},
      {"line_stacked", dtLineChart, [](TableSettings&, TableLayer& l) { l.stack = 1; }},
      {"area", dtAreaChart, [](TableSettings&, TableLayer& l) { l.imgtype = 1; }},
      {"area_stacked", dtAreaChart,
       [](TableSettings&, TableLayer& l) {
         l.stack = 1;
         l.imgtype = 1;
       }},
      {"area_picture", dtAreaChart, withPicture},
      {"area_horizontal", dtAreaChart,
       [](TableSettings&, TableLayer& l) {
         l.horzdisp = 1;
         l.imgtype = 1;
       }},
      {"bar", dtBarChart, none},
      {"bar_horizontal", dtBarChart,
       [](TableSettings&, TableLayer& l) {
         l.horzdisp = 1;
         l.xinnerscale = 0;
         l.yinnerscale = 1;
       }},
      {"bar_stacked", dtBarChart, [](TableSettings&, TableLayer& l) { l.stack = 1; }},
      {"bar_colour_by_row", dtBarChart,
       [](TableSettings&, TableLayer& l) {
         l.changecolor1 = 1;
         l.changecolor2 = 0;
       }},
      {"bar_picture", dtBarChart, withPicture},
      {"bar_outline_only", dtBarChart,
       [](TableSettings&, TableLayer& l) {
         l.imgtype = 0;
         l.linetype = 1;
         l.linewidth = 3;
       }},
      {"time", dtTimeChart,
       [](TableSettings&, TableLayer& l) {
         l.imgtype = 1;
         l.linetype = 1;
       }},
      {"line_dash_dot_axes_opposite", dtLineChart,
       [](TableSettings&, TableLayer& l) {
         l.linetype = 4;
         l.linewidth = 2;
         l.xdispaxispos = 100;
         l.ydispaxispos = 100;
       }},
      {"line_dash_dot_dot_horizontal", dtLineChart,
       [](TableSettings&, TableLayer& l) {
         l.linetype = 5;
         l.horzdisp = 1;
       }},
      {"bar_rotated_labels", dtBarChart, none, {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}},
      {"bar_number_names",
       dtBarChart,
       [](TableSettings&, TableLayer& l) { l.xscalefmt = "0.0"; },
       {"1", "2", "3", "x", "5"}},
  };
  for (const GoldenCase& c : cases) {
    reports.lines.clear();
    table->settings = TableSettings{};
    table->settings.fontsize = 9;
    // The margins are fields of the table, not of its settings, so resetting the settings does not
    // cover them.
    table->marginleft = 40;
    table->marginbottom = 60;
    table->margintop = 10;
    table->marginright = 10;
    if (c.type == dtTimeChart)
      Cells(2, {"0", "A", "1", "A", "1", "B", "0", "", "0", "B"});
    else {
      std::vector<std::string> cells = {"Mon", "3",   "5", "Tue", "-2",  "8", "Wed", "6",
                                        "1",   "Thu", "4", "",    "Fri", "7", "3"};
      // Three texts make a row, so index 3 * r is the name in row r: 0, 3, 6, 9 and 12.
      for (size_t r = 0; r < c.names.size(); ++r) cells[3 * r] = c.names[r];
      Cells(3, cells);
    }
    TableLayer& l = OnlyLayer(c.type);
    if (c.type != dtTimeChart) {
      // Column 0 holds the names, so the series start at column 1. colname counts from 1, and its
      // 1 means that first column.
      l.cols = 1;
      l.colname = 1;
    }
    l.xtitle = "Day";
    l.ytitle = "Value";
    l.xtitlesize = l.ytitlesize = 9;
    c.setup(table->settings, l);
    const std::unique_ptr<TImg> image = Rendered();
    ASSERT_TRUE(reports.lines.empty()) << c.name << ": " << reports.lines.front();
    // Changed only after the first picture is made; the next case starts from fresh settings
    // again.
    table->settings.fontcolor = 0x00FF00;
    const std::unique_ptr<TImg> recoloured = Rendered();
    const std::string path = std::string(QUILLORY_FIXTURES) + "/tables/chart_" + c.name + ".png";
    // With this variable set, the files are rewritten before they are loaded, so the comparison
    // below is against the pictures just made.
    if (std::getenv("QUILLORY_WRITE_GOLDENS")) {
      ASSERT_TRUE(image->SavePngFile(path, true));
    }
    TImg golden(1, 1);
    ASSERT_TRUE(golden.LoadPngFile(path)) << c.name;
    // These must stop the test at once: the loop below uses one index for all three images, and a
    // smaller golden would be read past its end.
    ASSERT_EQ(golden.width(), image->width());
    ASSERT_EQ(golden.height(), image->height());
    size_t glyphPixels = 0, glyphMisses = 0, misses = 0;
    for (size_t i = 0; i < static_cast<size_t>(image->width()) * image->height(); ++i) {
      const bool same = image->pixels()[i] == golden.pixels()[i];
      if (image->pixels()[i] != recoloured->pixels()[i]) {
        ++glyphPixels;
        glyphMisses += same ? 0 : 1;
      } else {
        misses += same ? 0 : 1;
      }
    }
    EXPECT_EQ(misses, 0u) << c.name;
    // Shows that the titles and scale texts were drawn at all; with no text pixels the tolerance
    // would hold for 0 misses out of 0.
    EXPECT_GT(glyphPixels, 100u) << c.name;
    // The allowance grows with the amount of text: of 500 text pixels, 50 may differ.
    EXPECT_LE(static_cast<double>(glyphMisses), kGlyphTolerance * static_cast<double>(glyphPixels)) << c.name;
  }
}

}  // namespace
}  // namespace quillory::chart_test
