// A board of chart table parts as a user meets it: saved to a file, opened and shown in the board window
// the way the program opens boards, each chart shows the picture its golden holds; in run mode a drag on a
// bar changes the bar's cell and the picture.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tables/Tableobj.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory::chartboard_test {
namespace {

TTableObjData& TableOf(TObj& part) { return static_cast<TTableObjData&>(*part.kindData); }

void FillByRow(TTableObjData& table, int32_t columns, const std::vector<std::string>& byRow) {
  const auto rows = static_cast<int32_t>(byRow.size()) / columns;
  table.colcount = columns;
  table.rowcount = rows;
  table.colwidths.assign(static_cast<size_t>(columns), 64);
  table.rowheights.assign(static_cast<size_t>(rows), 16);
  table.cells.assign(byRow.size(), "");
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      table.cells[static_cast<size_t>(r + c * rows)] = byRow[static_cast<size_t>(r * columns + c)];
}

// The settings of the axis-chart goldens: a 200 x 140 part, font size 9, titles, margins 40/10/10/60.
TableLayer& AxisChart(TTableObjData& t, int32_t type) {
  t.settings = TableSettings{};
  t.settings.fontsize = 9;
  t.marginleft = 40;
  t.marginbottom = 60;
  t.margintop = 10;
  t.marginright = 10;
  if (type == dtTimeChart)
    FillByRow(t, 2, {"0", "A", "1", "A", "1", "B", "0", "", "0", "B"});
  else
    FillByRow(t, 3, {"Mon", "3", "5", "Tue", "-2", "8", "Wed", "6", "1", "Thu", "4", "", "Fri", "7", "3"});
  t.layers.assign(1, TableLayer{});
  TableLayer& l = t.layers[0];
  t.SetDispType(l, type);
  if (type != dtTimeChart) {
    l.cols = 1;
    l.colname = 1;
  }
  l.xtitle = "Day";
  l.ytitle = "Value";
  l.xtitlesize = l.ytitlesize = 9;
  return l;
}

// The pie golden coloured by row: a 60 x 60 part, no background and no wall.
void PieChart(TTableObjData& t) {
  t.settings.backtype = 0;
  t.layers.assign(1, TableLayer{});
  TableLayer& l = t.layers[0];
  t.SetDispType(l, dtPieChart);
  l.walltype = 0;
  l.imgcolors = 0xFF0000;
  l.imgcolore = 0x0000FF;
  l.changecolor1 = 1;
  l.linecolors = 0x202020;
  FillByRow(t, 1, {"1", "2", "3", "4"});
}

struct ChartPart {
  const char* name;
  const char* golden;
  int32_t width, height;
  double x, y;  // centre, board y upward
};

const ChartPart kCharts[] = {
    {"Line", "chart_line.png", 200, 140, -200, 140},
    {"Bar", "chart_bar.png", 200, 140, 100, 140},
    {"Time", "chart_time.png", 200, 140, -200, -100},
    {"Pie", "pie_byrow.png", 60, 60, 100, -100},
};

class ChartBoardTest : public testing::ProgramServicesTest {
 protected:
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 720;
    root->height = 540;
    for (const ChartPart& c : kCharts) {
      TObj* part = TObj::CreateChild(*root, c.name, kindTable, -1);
      part->width = c.width;
      part->height = c.height;
      part->x = c.x;
      part->y = c.y;
      part->StoreX(false, nullptr);
      part->StoreY(false, nullptr);
      TTableObjData& t = TableOf(*part);
      const std::string name = c.name;
      if (name == "Pie") {
        PieChart(t);
      } else {
        TableLayer& l = AxisChart(t, name == "Line" ? dtLineChart : name == "Bar" ? dtBarChart : dtTimeChart);
        if (name == "Time") l.imgtype = l.linetype = 1;
        // Bars take values from a drag in run mode.
        if (name == "Bar") l.inputenablemode = 1;
      }
      t.imagedirty = 1;
    }
    ASSERT_EQ(root->SaveDocument(*dir / "charts.krb", false, -1), DocSaveResult::Saved);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }

  void SetUp() override {
    board = testing::OpenShownBoard(*dir / "charts.krb");
    ASSERT_TRUE(board);
    window = board->window.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    savedTool_ = ExeDM()->Tool;
    ExeDM()->SwitchTool(pointer::kArrow);
    Show();
  }
  void TearDown() override {
    board.reset();
    if (TKRExeDM* engine = ExeDM()) engine->SwitchTool(savedTool_);
  }

  // One run step and a paint of the whole window.
  void Show() {
    RunTimerTick();
    window->RepaintRect(0, 0, window->width(), window->height());
    ExeDM()->PaintDirty();
    QCoreApplication::processEvents();
  }
  QImage Picture() { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  TObj& Part(const std::string& name) { return *board->document->FindChild(name); }

  // The client pixel of pixel (px, py) of `part`'s picture.
  QPoint Client(const TObj& part, double px, double py) {
    const BoardViewTransform& view = ViewTransform();
    DrawTransform t;
    part.GetBoundsRect(board->document, view.scaleX, view.scaleY, &t);
    const double u = px - part.width / 2.0, v = py - part.height / 2.0;
    return QPoint(static_cast<int>(std::floor(t.toTarget.X(u, v) - view.offsetX)),
                  static_cast<int>(std::floor(t.toTarget.Y(u, v) - view.offsetY)));
  }

  // The part's own rendering of its data as opened.
  std::unique_ptr<TImg> Rendered(TObj& part, int32_t fontcolor) {
    TTableObjData& t = TableOf(part);
    const int32_t before = t.settings.fontcolor;
    t.settings.fontcolor = fontcolor;
    auto image = std::make_unique<TImg>(part.width, part.height);
    t.RenderLayers(*image);
    t.settings.fontcolor = before;
    return image;
  }

  static testing::TempDir* dir;
  std::optional<testing::ShownBoard> board;
  TMainForRunF* window = nullptr;

 private:
  uint8_t savedTool_ = 0;
};
testing::TempDir* ChartBoardTest::dir = nullptr;

// `a` over the board colour `back`, per channel.
uint32_t Over(uint32_t a, uint32_t back) {
  const uint32_t alpha = a >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= (((a >> shift & 0xFF) * alpha + (back >> shift & 0xFF) * (255 - alpha) + 127) / 255) << shift;
  return out;
}

int32_t ChannelGap(uint32_t a, uint32_t b) {
  int32_t worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(
        worst, std::abs(static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF)));
  return worst;
}

struct GoldenGap {
  size_t glyphPixels = 0, glyphMisses = 0, misses = 0, goldenMisses = 0;
};

// How the window's picture of each chart differs from its golden over the board colour. Text pixels
// (those that follow the font colour in the part's own rendering) are counted apart; a pixel misses when
// a channel differs by more than `tolerance`.
class ChartGoldens : public ChartBoardTest {
 protected:
  // With `kept`, the golden goes through the coding a file keeps a part's look in first.
  GoldenGap Compare(const QImage& shown, const ChartPart& c, int32_t tolerance, bool kept) {
    TObj& part = Part(c.name);
    GoldenGap gap;
    TImg golden(1, 1);
    EXPECT_TRUE(golden.LoadPngFile(std::string(QUILLORY_FIXTURES) + "/tables/" + c.golden)) << c.name;
    if (golden.width() != part.width || golden.height() != part.height) {
      ADD_FAILURE() << c.name << ": golden of another size";
      return gap;
    }
    if (kept) {
      TVFile look(board->document->container.get(), "GoldenLook");
      golden.SaveToStream(&look, 100);
      look.Seek(0);
      EXPECT_EQ(golden.LoadFromStream(&look), 100) << c.name;
    }
    const uint32_t back = board->document->container->header.backgroundColor & 0xFFFFFF;
    const auto plain = Rendered(part, 0), recoloured = Rendered(part, 0x00FF00);
    for (int32_t y = 0; y < part.height; ++y)
      for (int32_t x = 0; x < part.width; ++x) {
        const QPoint at = Client(part, x + 0.5, y + 0.5);
        const uint32_t expected = golden.Row(y)[x];
        const uint32_t want = Over(expected, back), got = shown.pixel(at);
        const bool same = ChannelGap(got, want) <= tolerance;
        if (plain->Row(y)[x] != recoloured->Row(y)[x]) {
          ++gap.glyphPixels;
          gap.glyphMisses += same ? 0 : 1;
        } else {
          gap.misses += same ? 0 : 1;
          gap.goldenMisses += kept || plain->Row(y)[x] == expected ? 0 : 1;
        }
      }
    return gap;
  }
};

// Opened, each chart shows the look its file keeps: its golden through the file's picture coding.
TEST_F(ChartGoldens, OpenedChartsShowTheirKeptLooks) {
  constexpr int32_t kCopyTolerance = 1;
  constexpr double kGlyphTolerance = 0.10;
  const QImage shown = Picture();
  for (const ChartPart& c : kCharts) {
    const GoldenGap gap = Compare(shown, c, kCopyTolerance, true);
    EXPECT_EQ(gap.misses, 0u) << c.name;
    EXPECT_LE(static_cast<double>(gap.glyphMisses), kGlyphTolerance * static_cast<double>(gap.glyphPixels))
        << c.name;
  }
}

// Drawn again from their data, as after any change, the charts show their goldens: within the rounding
// of the window's copy outside the texts, and most text pixels too (glyphs may differ at their edges).
TEST_F(ChartGoldens, RedrawnChartsShowTheirGoldens) {
  constexpr int32_t kCopyTolerance = 1;
  constexpr double kGlyphTolerance = 0.10;
  for (const ChartPart& c : kCharts) TableOf(Part(c.name)).imagedirty = 1;
  Show();
  const QImage shown = Picture();
  for (const ChartPart& c : kCharts) {
    const GoldenGap gap = Compare(shown, c, kCopyTolerance, false);
    EXPECT_EQ(gap.goldenMisses, 0u) << c.name << ": the opened part renders its golden";
    EXPECT_EQ(gap.misses, 0u) << c.name;
    EXPECT_LE(static_cast<double>(gap.glyphMisses), kGlyphTolerance * static_cast<double>(gap.glyphPixels))
        << c.name;
  }
}

// A drag up a bar in run mode sets that one cell to a larger value, and the window shows the bar taller.
TEST_F(ChartBoardTest, ADragOnABarChangesItsCellAndPicture) {
  TObj& bar = Part("Bar");
  TTableObjData& table = TableOf(bar);
  const std::vector<std::string> before = table.cells;
  const QImage shownBefore = Picture();
  // Wednesday's first bar (6) in the middle group of the plot, pressed inside and dragged to y 15, above
  // the height of 6 (near y 31).
  const double px = 103, py = 60;
  const QPoint from = Client(bar, px, py);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(window, Client(bar, px, py - 15));
  QTest::mouseMove(window, Client(bar, px, py - 45));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, Client(bar, px, py - 45));
  Show();
  std::vector<size_t> changed;
  for (size_t i = 0; i < table.cells.size(); ++i)
    if (table.cells[i] != before[i]) changed.push_back(i);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_GT(std::stod(table.cells[changed[0]]), std::stod(before[changed[0]]));
  const QImage shownAfter = Picture();
  int64_t differing = 0;
  for (int32_t y = 0; y < bar.height; ++y)
    for (int32_t x = 0; x < bar.width; ++x) {
      const QPoint at = Client(bar, x + 0.5, y + 0.5);
      differing += shownBefore.pixel(at) != shownAfter.pixel(at) ? 1 : 0;
    }
  EXPECT_GT(differing, 20);
  // The window shows what the part now renders.
  const auto now = Rendered(bar, table.settings.fontcolor);
  const uint32_t back = board->document->container->header.backgroundColor & 0xFFFFFF;
  EXPECT_LE(ChannelGap(shownAfter.pixel(Client(bar, px, py - 15)),
                       Over(now->Row(static_cast<int32_t>(py) - 15)[static_cast<int32_t>(px)], back)),
            2);
}

}  // namespace
}  // namespace quillory::chartboard_test
