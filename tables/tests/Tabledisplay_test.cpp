// The table display: fills by value and picture, lines and frame, the placing and formatting of cell
// texts, the selected and pending cell, both titles, and a golden image of a whole table.
//
// Golden images lie in tests/fixtures/tables/. Outside the glyph areas (the pixels where the texts
// change the picture, in the golden or the new rendering) they must match exactly; inside, at most
// kGlyphTolerance of the glyph pixels may differ, as font versions may shape glyph edges differently.
// QUILLORY_WRITE_GOLDENS=1 writes the goldens anew.
#include <gtest/gtest.h>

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
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::tabledisplay_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;
constexpr double kGlyphTolerance = 0.10;

uint32_t At(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

// Pixels where ink of the blue font colour lies over a white wall.
bool Inked(uint32_t pixel) { return ((pixel >> 16) & 0xFF) < 200 && (pixel & 0xFF) > 100; }

// The bounding box of ink inside the rectangle of pixel coordinates; empty when there is none.
TRect InkBox(const TImg& image, const TRect& within) {
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = within.top; y < within.bottom; ++y)
    for (int32_t x = within.left; x < within.right; ++x)
      if (Inked(At(image, x, y)))
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
  return box.right < box.left ? TRect{} : box;
}

class TableDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = testing::AddTablePart(*root, 100, 50);
    table = std::make_unique<TTableObjData>(*part);
    table->settings.backtype = 0;
    table->settings.fontcolor = 0x0000FF;
    table->layers.assign(1, TableLayer{});
  }
  TableLayer& layer() { return table->layers[0]; }
  // Cells of `columns` columns given row by row; widths 64 and heights 16.
  void Cells(int32_t columns, const std::vector<std::string>& byRow) {
    testing::FillByRow(*table, columns, byRow);
  }
  void NoLines() {
    table->settings.framelinetype = table->settings.hlinetype = table->settings.vlinetype = 0;
  }
  std::unique_ptr<TImg> Rendered() {
    auto image = std::make_unique<TImg>(part->width, part->height);
    table->RenderLayers(*image);
    return image;
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  testing::RecordingScriptReports reports;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

// --- Fills ---

TEST_F(TableDisplay, OutOfRangeAndValueFills) {
  NoLines();
  layer().yhidescale = 1;
  layer().linetype = 3;
  layer().ymin = "0";
  layer().ymax = "10";
  layer().linecolors = 0x0000FF;
  layer().linecolore = 0xFF0000;
  layer().imgcolors = 0x000000;
  layer().imgcolore = 0xFFFFFF;
  // Rows are 12 or 13 pixels high in a 49-pixel area: centres at 6, 18, 30, 43.
  Cells(1, {"-1", "11", "5", "1,5"});
  struct Case {
    uint8_t imgtype;
    uint32_t five, oneComma;
  };
  const uint32_t ramp5 = TTableObjData::GradientColor(0, 0xFFFFFF, 2048, 4096);
  const uint32_t ramp1 = TTableObjData::GradientColor(0, 0xFFFFFF, 409, 4096);  // "1,5" reads as 1
  for (const Case c : {Case{1, ramp5, ramp1}, Case{0, kWhite, kWhite}}) {
    layer().imgtype = c.imgtype;
    const std::unique_ptr<TImg> image = Rendered();
    EXPECT_EQ(At(*image, 50, 6), kBlue);
    EXPECT_EQ(At(*image, 50, 18), kRed);
    EXPECT_EQ(At(*image, 50, 30), c.five);
    EXPECT_EQ(At(*image, 50, 43), c.oneComma);
  }
}

TEST_F(TableDisplay, WithoutARangeTheLowestShownValueTakesTheFirstColour) {
  NoLines();
  layer().yhidescale = 1;
  layer().imgtype = 1;
  layer().imgcolors = 0x00FF00;
  layer().imgcolore = 0x0000FF;
  Cells(1, {"3", "-2", "7"});
  std::unique_ptr<TImg> image = Rendered();
  EXPECT_EQ(At(*image, 50, 25), kGreen);
  EXPECT_EQ(At(*image, 50, 40), kBlue);
  Cells(1, {"4", "4", "4"});
  image = Rendered();
  EXPECT_EQ(At(*image, 50, 8), kGreen);
  EXPECT_EQ(At(*image, 50, 40), kGreen);
}

TEST_F(TableDisplay, PicturesChosenByValueTileTheCellsAndShrinkTheArea) {
  RegisterImageKinds();
  TreeRenderServices renderer;
  platform::ScopedService<RenderSlot, RenderServices> installed(&renderer);
  testing::AddTwoPagePicture(*part, 10, 10, kRed, kBlue);
  NoLines();
  table->settings.vlinetype = 1;
  table->settings.vlinewidth = 1;
  table->settings.vlinecolor = 0x00FF00;
  layer().yhidescale = 1;
  layer().imgtype = 2;
  layer().imgname = "pic";
  layer().linetype = 0;
  Cells(2, {"-3", "1", "9", "0"});
  const std::unique_ptr<TImg> image = Rendered();
  // Two columns and two rows of 10 x 10 from the area's corner; negative values show page 0, values
  // past the last page the last page.
  EXPECT_EQ(At(*image, 5, 5), kRed);
  EXPECT_EQ(At(*image, 15, 5), kBlue);
  EXPECT_EQ(At(*image, 5, 15), kBlue);
  EXPECT_EQ(At(*image, 15, 15), kRed);
  EXPECT_EQ(At(*image, 10, 3), kGreen);  // one line between the picture columns
  EXPECT_EQ(At(*image, 25, 5), 0u);      // the wall ends with the shrunk area
  EXPECT_EQ(table->drawnrect, (TRect{-50, -25, -30, -5}));
}

TEST_F(TableDisplay, NoRowsOrNoColumnsOnlyMarkTheArea) {
  Cells(1, {"1"});
  layer().rows = 5;
  std::unique_ptr<TImg> image = Rendered();
  EXPECT_TRUE(image->IsTransparent());
  layer().rows = 0;
  layer().selectcol = 1;  // the only row reads 1 in the selection column
  table->colcount = 0;
  image = Rendered();
  EXPECT_TRUE(image->IsTransparent());
  EXPECT_EQ(table->drawnrect, (TRect{-50, -25, 49, 24}));
}

// --- Lines ---

TEST_F(TableDisplay, GridLinesAndFrameFollowTheWeights) {
  layer().yhidescale = 1;
  layer().walltype = 0;
  Cells(2, {"", "", "", ""});
  table->colwidths = {1, 3};
  table->settings.hlinecolor = 0xFF0000;
  table->settings.hlinewidth = 1;
  table->settings.vlinecolor = 0x0000FF;
  table->settings.vlinewidth = 1;
  table->settings.framelinecolor = 0x00FF00;
  table->settings.framelinewidth = 1;
  const std::unique_ptr<TImg> image = Rendered();
  // The area: 99 x 49 pixels. Column 0 takes a quarter, row 1 starts halfway.
  EXPECT_EQ(At(*image, 24, 10), kBlue);
  EXPECT_EQ(At(*image, 60, 24), kRed);
  EXPECT_EQ(At(*image, 0, 10), kGreen);
  EXPECT_EQ(At(*image, 99, 10), kGreen);
  EXPECT_EQ(At(*image, 60, 0), kGreen);
  EXPECT_EQ(At(*image, 60, 49), kGreen);
  layer().yhidelattice = 1;
  layer().xhidelattice = 1;
  const std::unique_ptr<TImg> bare = Rendered();
  EXPECT_EQ(At(*bare, 24, 10), 0u);
  EXPECT_EQ(At(*bare, 60, 24), 0u);
}

// --- Texts ---

TEST_F(TableDisplay, TextsAreAlignedInTheirCellsAndNarrowCellsCentreThem) {
  part->width = 200;
  part->height = 40;
  NoLines();
  Cells(1, {"ab"});
  // Font height: 1.8 x 39 mask pixels = 70, 35 image pixels; inner margin 17.
  layer().yscalealign = 0;
  TRect box = InkBox(*Rendered(), {0, 0, 200, 40});
  EXPECT_GE(box.left, 17);
  EXPECT_LE(box.left, 22);
  layer().yscalealign = 2;
  box = InkBox(*Rendered(), {0, 0, 200, 40});
  EXPECT_LE(box.right, 199 - 17 + 1);
  EXPECT_GE(box.right, 199 - 17 - 5);
  layer().yscalealign = 1;
  const TRect centred = InkBox(*Rendered(), {0, 0, 200, 40});
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 99.5, 3);
  // Too narrow for the margins: centred even when aligned left, spilling into both neighbours.
  Cells(3, {"", "abcdefghij", ""});
  table->colwidths = {1, 1, 1};
  layer().yscalealign = 0;
  const TRect spilled = InkBox(*Rendered(), {0, 0, 200, 40});
  EXPECT_NEAR((spilled.left + spilled.right) / 2.0, 99, 3);
  EXPECT_LT(spilled.left, 60);
  EXPECT_GT(spilled.right, 140);
}

TEST_F(TableDisplay, FormatsReplaceNumbersOrEveryText) {
  NoLines();
  Cells(2, {"3", "x"});
  layer().colname = 1;  // the name column shows column 0 again
  layer().cols = 1;
  layer().yscalefmt = " 0.00 ";
  const std::unique_ptr<TImg> formatted = Rendered();
  layer().yscalefmt = "";
  table->cells = {"3.00", "x"};
  EXPECT_EQ(InkBox(*formatted, {0, 0, 100, 50}), InkBox(*Rendered(), {0, 0, 100, 50}));
  // A pattern without digits is the text of every cell, the name column included.
  table->cells = {"", ""};
  layer().yscalefmt = "●";
  const std::unique_ptr<TImg> dots = Rendered();
  EXPECT_FALSE(InkBox(*dots, {0, 0, 49, 50}).IsEmpty());
  EXPECT_FALSE(InkBox(*dots, {51, 0, 100, 50}).IsEmpty());
}

TEST_F(TableDisplay, TheSelectedCellShowsABlankOrThePendingEdit) {
  NoLines();
  Cells(1, {""});
  table->editrow = 0;
  table->editcol = 0;
  EXPECT_TRUE(InkBox(*Rendered(), {0, 0, 100, 50}).IsEmpty());
  table->editing = 1;
  table->edittext = "12";
  const TRect pending = InkBox(*Rendered(), {0, 0, 100, 50});
  table->editing = 0;
  table->cells = {"12"};
  EXPECT_FALSE(pending.IsEmpty());
  EXPECT_EQ(pending, InkBox(*Rendered(), {0, 0, 100, 50}));
}

TEST_F(TableDisplay, TitlesSitAboveAndLeftOfTheArea) {
  part->width = 200;
  part->height = 160;
  table->marginleft = 60;  // 60 pixels
  table->margintop = 50;   // 40 pixels
  NoLines();
  layer().yhidescale = 1;
  Cells(1, {""});
  layer().xtitle = "AB";
  layer().xtitlesize = 10;
  layer().ytitle = "ABCD";
  layer().ytitlesize = 10;
  const std::unique_ptr<TImg> image = Rendered();
  const TRect x = InkBox(*image, {60, 0, 200, 40});
  const TRect y = InkBox(*image, {0, 40, 70, 160});
  ASSERT_FALSE(x.IsEmpty());
  ASSERT_FALSE(y.IsEmpty());
  EXPECT_NEAR((x.left + x.right) / 2.0, 60 + 139 / 2.0, 3);  // centred over the area
  EXPECT_GT(x.Width(), x.Height());
  EXPECT_GT(y.Height(), y.Width());  // turned a quarter turn
  EXPECT_NEAR((y.top + y.bottom) / 2.0, 40 + 119 / 2.0, 3);
  EXPECT_GE(y.left, 60 - 10 - 2 - 5);
  EXPECT_LE(y.right, 62);
}

// --- Golden image ---

// The glyph areas: pixels where a rendering differs from the same table without texts.
std::vector<bool> GlyphArea(const TImg& a, const TImg& b, const TImg& plain) {
  std::vector<bool> area(static_cast<size_t>(plain.width()) * plain.height());
  for (size_t i = 0; i < area.size(); ++i)
    area[i] = a.pixels()[i] != plain.pixels()[i] || b.pixels()[i] != plain.pixels()[i];
  return area;
}

TEST_F(TableDisplay, AWholeTableMatchesItsGolden) {
  part->width = 240;
  part->height = 140;
  table->marginleft = 50;
  table->margintop = 50;
  table->settings.backtype = 2;
  table->settings.backcolor1 = 0xF0F0FF;
  table->settings.backcolor2 = 0xC0C0E0;
  table->settings.fontname = "";
  table->settings.bold = 1;
  Cells(3, {"北", "1", "2.5", "南", "-3", "12", "東", "7", "x", "西", "", "4"});
  table->colwidths = {40, 64, 64};
  table->rowheights = {16, 16, 24, 16};
  TableLayer& l = layer();
  l.colname = 1;
  l.cols = 1;
  l.imgtype = 1;
  l.imgcolors = 0xFFFFFF;
  l.imgcolore = 0xFFC040;
  l.linetype = 1;
  l.ymin = "0";
  l.linecolors = 0xC0C0C0;
  l.yscalefmt = "0.0";
  l.yscalealign = 1;
  l.xtitle = "Table";
  l.xtitlesize = 9;
  l.ytitle = "Rows";
  l.ytitlesize = 9;
  table->settings.hlinetype = 3;
  table->settings.vlinetype = 2;
  table->editrow = 3;
  table->editcol = 1;
  table->editing = 1;
  table->edittext = "9";
  const std::unique_ptr<TImg> image = Rendered();
  const std::string path = std::string(QUILLORY_FIXTURES) + "/tables/table_golden.png";
  if (std::getenv("QUILLORY_WRITE_GOLDENS")) {
    ASSERT_TRUE(image->SavePngFile(path, true));
  }
  TImg golden(1, 1);
  ASSERT_TRUE(golden.LoadPngFile(path));
  ASSERT_EQ(golden.width(), image->width());
  ASSERT_EQ(golden.height(), image->height());
  l.yhidescale = 1;
  l.xtitle = l.ytitle = "";
  const std::unique_ptr<TImg> plain = Rendered();
  const std::vector<bool> glyphs = GlyphArea(*image, golden, *plain);
  size_t glyphPixels = 0, glyphMisses = 0, misses = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const bool same = image->pixels()[i] == golden.pixels()[i];
    if (glyphs[i]) {
      ++glyphPixels;
      glyphMisses += same ? 0 : 1;
    } else {
      misses += same ? 0 : 1;
    }
  }
  EXPECT_EQ(misses, 0u);
  EXPECT_GT(glyphPixels, 200u);
  EXPECT_LE(static_cast<double>(glyphMisses), kGlyphTolerance * static_cast<double>(glyphPixels));
}

}  // namespace
}  // namespace quillory::tabledisplay_test
