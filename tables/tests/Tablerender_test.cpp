// Table rendering: the layer pass (row window, selection, margins), the background and wall types, the
// styled lines and colour ramps, the check box and the push button, the cache rules of "<part>!1" and
// "<part>!2", and the error picture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Imageobj.h"
#include "render/Render.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::tablerender_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// Records the parts entered into the run engine's list of pressed buttons.
class PressedButtons final : public NullRunServices {
 public:
  PressedButtons() : previous_(RunSlot::Install(this)) {}
  ~PressedButtons() override { RunSlot::Install(previous_); }
  void AddPressedButton(TObj& part) override { entered.push_back(&part); }
  std::vector<TObj*> entered;

 private:
  RunServices* previous_;
};

class TableRender : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = testing::AddTablePart(*root, 40, 20);
    table = std::make_unique<TTableObjData>(*part);
    table->settings.backtype = 0;
  }
  // One column of cells given top to bottom, each row 16 high and the column 64 wide.
  void Column(const std::vector<std::string>& cells) { Columns(1, cells); }
  // Cells of `columns` columns given row by row.
  void Columns(int32_t columns, const std::vector<std::string>& byRow) {
    testing::FillByRow(*table, columns, byRow);
  }
  TableLayer& OnlyLayer(int32_t disptype) {
    table->layers.assign(1, TableLayer{});
    table->layers[0].disptype = disptype;
    return table->layers[0];
  }
  // The layer pass into a fresh image of the part's size.
  std::unique_ptr<TImg> Rendered() {
    auto image = std::make_unique<TImg>(part->width, part->height);
    table->RenderLayers(*image);
    return image;
  }
  std::vector<uint8_t> Stream(char suffix) { return testing::TableStream(*root, *part, suffix); }
  void Put(char suffix, const std::vector<uint8_t>& bytes) {
    testing::PutTableStream(*root, *part, suffix, bytes);
  }
  // The part drawn at 1:1 onto a transparent board image of its size.
  std::unique_ptr<TImg> Drawn() {
    auto board = std::make_unique<TImg>(part->width, part->height);
    DrawTransform t;
    t.toLocal = t.toTarget = Affine{1, 0, 0, 0, 1, 0};
    table->Draw(*board, board->placeRect(), t, 255);
    return board;
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  testing::RecordingScriptReports reports;
  PressedButtons run;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

uint32_t At(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

// --- Styled lines ---

TEST(StyledLine, EachTypeDrawsItsStepsAtWidthsOneToThree) {
  // Steps 0..32 of each line type: '1' drawn.
  struct Case {
    int32_t linetype;
    const char* steps;
  };
  const Case cases[] = {
      {1, "111111111111111111111111111111111"}, {2, "111111110011111111001111111100111"},
      {3, "110011001100110011001100110011001"}, {4, "111111111111111100011100011111111"},
      {5, "111111111111111100011100011100011"}, {7, "111111111111111111111111111111111"},
  };
  for (const Case& c : cases) {
    for (int32_t width = 1; width <= 3; ++width) {
      SCOPED_TRACE("type " + std::to_string(c.linetype) + " width " + std::to_string(width));
      TImg image(40, 9);
      TTableObjData::DrawStyledLine(image, 34, 4, 2, 4, width, c.linetype, kRed);  // drawn from the left end
      const int32_t firstRow = width >= 2 ? 3 : 4, lastRow = width == 3 ? 5 : 4;
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t k = 0; k < 33; ++k) {
          const bool inked = y >= firstRow && y <= lastRow && c.steps[k] == '1';
          EXPECT_EQ(At(image, 2 + k, y), inked ? kRed : 0u) << "step " << k << " row " << y;
        }
      EXPECT_EQ(At(image, 1, 4), 0u);
      EXPECT_EQ(At(image, 35, 4), 0u);
    }
  }
}

TEST(StyledLine, WritesTheColourUnblendedAndSkipsTypeZeroAndPoints) {
  TImg image(10, 10);
  image.Fill(kWhite);
  TTableObjData::DrawStyledLine(image, 3, 0, 3, 9, 2, 1, 0x40112233);
  EXPECT_EQ(At(image, 2, 5), 0x40112233u);  // width 2: the centre and the pixel before it
  EXPECT_EQ(At(image, 3, 5), 0x40112233u);
  EXPECT_EQ(At(image, 4, 5), kWhite);
  TTableObjData::DrawStyledLine(image, 6, 0, 6, 9, 1, 0, kRed);
  TTableObjData::DrawStyledLine(image, 7, 7, 7, 7, 3, 1, kRed);
  EXPECT_EQ(At(image, 6, 5), kWhite);
  EXPECT_EQ(At(image, 7, 7), kWhite);
  // Lines reaching past the image are clipped, not wrapped.
  TTableObjData::DrawStyledLine(image, -50, 9, 200, 9, 255, 1, kBlue);
  EXPECT_EQ(At(image, 0, 9), kBlue);
  EXPECT_EQ(At(image, 9, 0), kBlue);
}

// --- Colour ramps ---

TEST(GradientColor, RampsByHueSaturationAndValue) {
  EXPECT_EQ(TTableObjData::GradientColor(0x000000, 0xFFFFFF, 1, 3), 0xFF7F7F7Fu);
  EXPECT_EQ(TTableObjData::GradientColor(0x123456, 0xFFFFFF, 0, 3), 0xFF123456u);
  EXPECT_EQ(TTableObjData::GradientColor(0x0000FF, 0xFF0000, 2, 1), 0xFF0000FFu);  // count below 2
  EXPECT_EQ(TTableObjData::GradientColor(0xFF0000, 0x0000FF, 4096, 4097), 0xFF0000FFu);
  // From red (hue 0) to blue (hue 2400) the hue passes green, the long way round.
  EXPECT_EQ(TTableObjData::GradientColor(0xFF0000, 0x0000FF, 1, 2), 0xFF0000FFu);
  EXPECT_EQ(TTableObjData::GradientColor(0xFF0000, 0x0000FF, 1, 3) & 0xFFFFFF, 0x00FF00u);
}

// --- Background ---

TEST_F(TableRender, APartWithoutLayersShowsItsBackgroundTypes) {
  part->width = 4;
  part->height = 4;
  table->layers.clear();
  table->settings.backcolor1 = 0x000000;
  table->settings.backcolor2 = 0xFF0000;
  struct Case {
    uint8_t backtype;
    int32_t x, y;
    uint32_t pixel;
  };
  const Case cases[] = {
      {0, 2, 2, 0},          {1, 3, 3, kBlack},     {2, 0, 0, kBlack},     {2, 3, 1, 0xFF3F0000},
      {2, 0, 2, 0xFF7F0000}, {2, 1, 3, 0xFFBF0000}, {3, 1, 0, 0xFF3F0000}, {3, 3, 2, 0xFFBF0000},
      {4, 3, 3, 0xFFBF0000}, {4, 1, 2, 0xFF5F0000}, {5, 0, 0, 0xFF5F0000}, {5, 3, 0, kBlack},
      {5, 0, 3, 0xFFBF0000},
  };
  for (const Case& c : cases) {
    table->settings.backtype = c.backtype;
    EXPECT_EQ(At(*Rendered(), c.x, c.y), c.pixel)
        << "type " << int(c.backtype) << " at " << c.x << "," << c.y;
  }
}

// --- The layer pass ---

TEST_F(TableRender, TheRowWindowIsPagedByThePagePosition) {
  Column(std::vector<std::string>(10, ""));
  struct Case {
    int32_t rows, rowe;
    double page;
    int32_t first, last;
  };
  const Case cases[] = {
      {0, 3, 0, 0, 2}, {0, 3, 1, 3, 5},  {0, 3, 3, 9, 9},   {0, 3, 1.5, 5, 7},
      {0, 0, 2, 0, 9}, {0, 11, 0, 0, 9}, {12, 0, 0, 12, 9},  // beyond the last row: nothing is shown
  };
  TableLayer& layer = OnlyLayer(99);
  for (const Case& c : cases) {
    layer.rows = c.rows;
    layer.rowe = c.rowe;
    part->pagePos = c.page;
    Rendered();
    EXPECT_EQ(table->firstrow, c.first) << c.rows << ".." << c.rowe << " at " << c.page;
    EXPECT_EQ(table->lastrow, c.last) << c.rows << ".." << c.rowe << " at " << c.page;
    EXPECT_EQ(table->renderedpagepos, c.page);
  }
}

TEST_F(TableRender, ColumnRangesSelectionAndNameColumns) {
  Columns(3, {"", "", ""});
  TableLayer& layer = OnlyLayer(99);
  struct Case {
    int32_t cols, cole, selectcol, colname;
    int32_t firstcol, lastcol, selcolumn, namecolumn;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, 2, -1, -1},
      {0, 2, 1, 3, 0, 1, 0, 2},
      {0, 9, 4, 4, 0, 2, -1, -1},
      {2, 3, 3, 1, 2, 2, 2, 0},
  };
  for (const Case& c : cases) {
    layer.cols = c.cols;
    layer.cole = c.cole;
    layer.selectcol = c.selectcol;
    layer.colname = c.colname;
    Rendered();
    EXPECT_EQ(table->firstcol, c.firstcol);
    EXPECT_EQ(table->lastcol, c.lastcol);
    EXPECT_EQ(table->selcolumn, c.selcolumn);
    EXPECT_EQ(table->namecolumn, c.namecolumn);
  }
}

TEST_F(TableRender, TheSelectionColumnShowsOnlyRowsAboveZero) {
  part->width = 20;
  part->height = 42;
  // Column 0 selects, column 1 holds values outside the range 0..10: below shows blue, above red.
  Columns(2, {"", "-5", "0", "50", "-1", "50", "0x10", "-5", "2", "50"});
  TableLayer& layer = OnlyLayer(dtTable);
  layer.selectcol = 1;
  layer.cols = 1;
  layer.linetype = 3;
  layer.ymin = "0";
  layer.ymax = "10";
  layer.linecolors = 0x0000FF;
  layer.linecolore = 0xFF0000;
  layer.yhidescale = 1;
  table->settings.framelinetype = table->settings.hlinetype = table->settings.vlinetype = 0;
  // Two rows shown ("0x10" and "2"): each takes half of the area.
  const std::unique_ptr<TImg> image = Rendered();
  EXPECT_EQ(At(*image, 10, 5), kBlue);
  EXPECT_EQ(At(*image, 10, 35), kRed);
}

TEST_F(TableRender, MarginsAreHalfPercentsOfTheImage) {
  part->width = 200;
  part->height = 100;
  table->marginleft = 20;  // 10 %
  table->margintop = 40;   // 20 %
  Column({"1"});
  TableLayer& layer = OnlyLayer(dtCheckBox);
  layer.walltype = 1;
  layer.wallcolor1 = 0x00FF00;
  table->settings.framelinetype = 0;
  const std::unique_ptr<TImg> image = Rendered();
  // The area starts at (20, 20); the check box's face one pixel further in.
  EXPECT_EQ(At(*image, 20, 50), 0u);
  EXPECT_EQ(At(*image, 21, 50), kBlack);
  EXPECT_EQ(At(*image, 100, 20), 0u);
  EXPECT_EQ(At(*image, 100, 21), kBlack);
  // The right and bottom edges are the area's last column and row.
  EXPECT_EQ(At(*image, 198, 50), kBlack);
  EXPECT_EQ(At(*image, 199, 50), 0u);
  EXPECT_EQ(table->drawnrect, (TRect{-79, -29, 98, 48}));
}

// --- Check box ---

TEST_F(TableRender, ACheckBoxIsFilledBlackFromOne) {
  TableLayer& layer = OnlyLayer(dtCheckBox);
  layer.rows = 3;  // rows and columns named by the layer do not matter
  layer.cols = 1;
  table->settings.framelinecolor = 0xFF0000;
  table->settings.framelinewidth = 2;
  struct Case {
    const char* cell;
    bool checked;
  };
  for (const Case c : {Case{"1", true},
                       {"2.5", true},
                       {"1e3", true},
                       {" +1", true},
                       {"", false},
                       {"0.99", false},
                       {"abc", false},
                       {"1,5", true}}) {
    Columns(2, {c.cell, "0", "", "", "", "", "", "", "", ""});
    const std::unique_ptr<TImg> image = Rendered();
    EXPECT_EQ(At(*image, 20, 10), c.checked ? kBlack : kWhite) << '"' << c.cell << '"';
    EXPECT_EQ(At(*image, 20, 1), kRed);  // the frame: width 2 at T + 1 covers rows 1 and 2
    EXPECT_EQ(At(*image, 20, 2), kRed);
    EXPECT_EQ(At(*image, 1, 10), kRed);
    EXPECT_EQ(At(*image, 38, 10), kRed);
    EXPECT_EQ(At(*image, 39, 10), 0u);
  }
}

TEST_F(TableRender, ACheckBoxOfTwoColoursAndOneWithAMissingPicture) {
  TableLayer& layer = OnlyLayer(dtCheckBox);
  layer.imgtype = 1;
  layer.imgcolors = 0x00FF00;
  layer.imgcolore = 0x0000FF;
  Column({"0"});
  EXPECT_EQ(At(*Rendered(), 20, 10), 0xFF00FF00u);
  Column({"1"});
  EXPECT_EQ(At(*Rendered(), 20, 10), kBlue);
  layer.imgtype = 2;
  layer.imgname = "none";
  EXPECT_EQ(At(*Rendered(), 20, 10), kBlack);
}

TEST_F(TableRender, ACheckBoxWithATwoPagePictureShowsItsPageAndNoFrame) {
  RegisterImageKinds();
  TreeRenderServices renderer;
  platform::ScopedService<RenderSlot, RenderServices> installed(&renderer);
  TObj* picture = testing::AddTwoPagePicture(*part, 37, 17, kRed, kBlue);
  TableLayer& layer = OnlyLayer(dtCheckBox);
  layer.imgtype = 2;
  layer.imgname = "pic";
  table->settings.framelinecolor = 0x00FF00;
  Column({"0"});
  std::unique_ptr<TImg> image = Rendered();
  EXPECT_EQ(At(*image, 20, 10), kRed);
  EXPECT_EQ(At(*image, 1, 10), kRed);  // no frame over the picture
  Column({"1"});
  image = Rendered();
  EXPECT_EQ(At(*image, 20, 10), kBlue);
  // A picture of one page shows only when checked, with the frame.
  picture->DeletePage(1, nullptr);
  Column({"0"});
  image = Rendered();
  EXPECT_EQ(At(*image, 20, 10), kWhite);
  EXPECT_EQ(At(*image, 1, 10), 0xFF00FF00u);
}

// --- Push button ---

TEST_F(TableRender, PushButtonWallsShiftTowardTheSecondColour) {
  TableLayer& layer = OnlyLayer(dtPushButton);
  layer.imgsize = 0;
  layer.wallcolor1 = 0xFFFFFF;
  layer.wallcolor2 = 0x000000;
  struct Case {
    uint8_t walltype;
    const char* cell;
    uint32_t face;  // the wall's top-left pixel
  };
  const Case cases[] = {
      {1, "0", 0xFFE5E5E5}, {1, "1", 0xFFBFBFBF}, {2, "0", kWhite}, {2, "1", 0xFFCCCCCC}, {0, "1", 0},
  };
  for (const Case& c : cases) {
    layer.walltype = c.walltype;
    Column({c.cell});
    EXPECT_EQ(At(*Rendered(), 1, 1), c.face) << int(c.walltype) << " " << c.cell;
  }
  EXPECT_TRUE(run.entered.empty());
}

TEST_F(TableRender, ThePushButtonBevelIsWrittenWithAlphaC0Unblended) {
  TableLayer& layer = OnlyLayer(dtPushButton);
  layer.imgsize = 2;
  layer.walltype = 1;
  layer.wallcolor1 = 0xFFFFFF;
  layer.wallcolor2 = 0x000000;
  struct Case {
    const char* cell;
    uint32_t shadow, highlight;
  };
  for (const Case c : {Case{"0", 0xC0CCCCCC, 0xC0EAEAEA}, Case{"1", 0xC0999999, 0xC0C1C1C1}}) {
    Column({c.cell});
    const std::unique_ptr<TImg> image = Rendered();
    // The face spans (1, 1) .. (38, 18); the bottom and right shadow lines of width 2 end on its edge.
    EXPECT_EQ(At(*image, 20, 17), c.shadow);
    EXPECT_EQ(At(*image, 20, 18), c.shadow);
    EXPECT_EQ(At(*image, 37, 10), c.shadow);
    EXPECT_EQ(At(*image, 38, 10), c.shadow);
    EXPECT_EQ(At(*image, 20, 1), c.highlight);
    EXPECT_EQ(At(*image, 20, 2), c.highlight);
    EXPECT_EQ(At(*image, 2, 10), c.highlight);
    // The top bevel meets the shadow on the diagonal.
    EXPECT_EQ(At(*image, 38, 1), c.highlight);
    EXPECT_EQ(At(*image, 37, 2), c.highlight);
    EXPECT_EQ(At(*image, 38, 2), c.shadow);
  }
}

TEST_F(TableRender, ANotedPressDrawsPressedAndEntersTheRunEngine) {
  TableLayer& layer = OnlyLayer(dtPushButton);
  layer.imgsize = 0;
  layer.wallcolor1 = 0xFFFFFF;
  layer.wallcolor2 = 0x000000;
  Column({"0"});
  table->pushstep = 7;
  EXPECT_EQ(At(*Rendered(), 1, 1), 0xFFBFBFBFu);
  EXPECT_EQ(run.entered, std::vector<TObj*>{part});
}

TEST_F(TableRender, PictureWallsAndBackgroundsAreStretchedAndAPressedButtonShowsPageOne) {
  RegisterImageKinds();
  TreeRenderServices renderer;
  platform::ScopedService<RenderSlot, RenderServices> installed(&renderer);
  TObj* picture = testing::AddTwoPagePicture(*part, 10, 10, kRed, kBlue);
  table->settings.backtype = 6;
  table->settings.backname = "pic";
  table->layers.clear();
  FastDrawFlag() = false;
  std::unique_ptr<TImg> image = Rendered();
  EXPECT_EQ(At(*image, 5, 5), kRed);
  EXPECT_EQ(At(*image, 30, 15), kRed);
  EXPECT_FALSE(FastDrawFlag());  // switched on only while the picture was shrunk, then restored
  table->settings.backtype = 0;
  TableLayer& layer = OnlyLayer(dtPushButton);
  layer.walltype = 6;
  layer.wallname = "pic";
  layer.imgsize = 0;
  Column({"0"});
  image = Rendered();
  EXPECT_EQ(At(*image, 20, 10), kRed);
  EXPECT_EQ(At(*image, 0, 10), 0u);
  Column({"1"});
  EXPECT_EQ(At(*Rendered(), 20, 10), kBlue);
  picture->DeletePage(1, nullptr);
  EXPECT_EQ(At(*Rendered(), 20, 10), kRed);
}

// --- Cache and errors ---

TEST_F(TableRender, DrawRendersOnceAndThenReadsTheRawCache) {
  Column({"1"});
  OnlyLayer(dtCheckBox);
  table->imagedirty = 1;
  EXPECT_EQ(At(*Drawn(), 20, 10), kBlack);
  EXPECT_EQ(table->imagedirty, 0);
  EXPECT_EQ(Stream('2').size(), 40u * 20 * 4);
  EXPECT_GT(Stream('1').size(), 5u);
  // An unchanged part is drawn from "!2" as it stands: a changed cell shows only after a change.
  table->cells[0] = "0";
  std::vector<uint8_t> raw = Stream('2');
  const uint32_t marker = 0xFF123456;
  std::memcpy(raw.data() + (10 * 40 + 20) * 4, &marker, 4);
  Put('2', raw);
  EXPECT_EQ(At(*Drawn(), 20, 10), marker);
  // "!2" of another size is not used: "!1" is.
  raw.pop_back();
  Put('2', raw);
  EXPECT_EQ(At(*Drawn(), 20, 10), kBlack);
  EXPECT_EQ(Stream('2').size(), 40u * 20 * 4);
}

TEST_F(TableRender, AScaledDrawSamplesTheCacheNearestAndRestoresTheSwitch) {
  Column({"1"});
  OnlyLayer(dtCheckBox);
  table->RenderImage(nullptr);
  TImg board(40, 20);
  DrawTransform half;
  half.toLocal = Affine{2, 0, 0, 0, 2, 0};
  half.toTarget = Affine{0.5, 0, 0, 0, 0.5, 0};
  FastDrawFlag() = false;
  table->Draw(board, board.placeRect(), half, 255);
  EXPECT_FALSE(FastDrawFlag());
  EXPECT_EQ(At(board, 20, 10), kBlack);
  EXPECT_EQ(At(board, 11, 6), kBlack);  // the face's corner pixel of the half-size part
  EXPECT_EQ(At(board, 9, 4), 0u);       // outside it
}

TEST_F(TableRender, AResizedPartFallsBackToTheKeptPictureAndAShortOneIsOneColour) {
  Column({"1"});
  OnlyLayer(dtCheckBox);
  table->RenderImage(nullptr);
  part->width = 20;
  part->height = 10;
  const std::unique_ptr<TImg> drawn = Drawn();
  EXPECT_EQ(Stream('2').size(), 20u * 10 * 4);
  EXPECT_EQ(At(*drawn, 10, 5), kBlack);  // the kept picture read at the new size
  Put('1', {0x56, 0x34, 0x12, 0xFF});    // B, G, R, A
  Put('2', {});
  EXPECT_EQ(At(*Drawn(), 3, 3), 0xFF123456u);
  // Exactly w x h x 4 bytes in "!1" are a raw picture.
  std::vector<uint8_t> raw(20 * 10 * 4, 0);
  raw[(2 * 20 + 4) * 4 + 2] = 0xFF;
  raw[(2 * 20 + 4) * 4 + 3] = 0xFF;
  Put('1', raw);
  Put('2', {});
  EXPECT_EQ(At(*Drawn(), 4, 2), kRed);
}

TEST_F(TableRender, AKeptPictureFarLargerThanThePartIsNotRead) {
  Column({"1"});
  OnlyLayer(dtCheckBox);
  table->RenderImage(nullptr);
  std::vector<uint8_t> kept = Stream('1');
  kept.resize(2 * 40 * 20 * 4 + (1 << 20) + 1, 0);
  Put('1', kept);
  Put('2', {});
  EXPECT_EQ(At(*Drawn(), 20, 10), 0u);
  EXPECT_EQ(Stream('2').size(), 40u * 20 * 4);
}

TEST_F(TableRender, PrepareForSaveRendersWhenOutOfDateAndEmptiesTheRawCache) {
  Column({"1"});
  OnlyLayer(dtCheckBox);
  table->imagedirty = 1;
  table->PrepareForSave();
  EXPECT_EQ(table->imagedirty, 0);
  EXPECT_TRUE(Stream('2').empty());
  EXPECT_GT(Stream('1').size(), 5u);
  EXPECT_EQ(At(*Drawn(), 20, 10), kBlack);
}

TEST_F(TableRender, ColumnWeightsSummingToZeroLeaveAGreyPartAndRunTimeErrorFour) {
  Columns(2, {"a", "b"});
  table->colwidths = {0, 0};
  OnlyLayer(dtTable);
  table->imagedirty = 1;
  const std::unique_ptr<TImg> drawn = Drawn();
  EXPECT_EQ(reports.lines, std::vector<std::string>{"run-time error T 4 ﾗﾝﾀｲﾑｴﾗｰ 表ｸﾞﾗﾌ ｾﾞﾛ除算ｴﾗｰ"});
  EXPECT_EQ(At(*drawn, 0, 0), 0xFF808080u);
  EXPECT_EQ(At(*drawn, 39, 19), 0xFF808080u);
  EXPECT_EQ(table->rendering, 0);
  EXPECT_EQ(table->imagedirty, 0);
  const std::vector<uint8_t> raw = Stream('2');
  ASSERT_EQ(raw.size(), 40u * 20 * 4);
  EXPECT_EQ(raw[0], 0x80);
  EXPECT_EQ(raw[3], 0xFF);
  // The kept picture is grey too, and the part stays grey without a new report until it changes.
  Put('2', {});
  EXPECT_EQ(At(*Drawn(), 20, 10), 0xFF808080u);
  EXPECT_EQ(reports.lines.size(), 1u);
}

TEST_F(TableRender, PageValuesBeyondAnIndexAreAnInvalidOperation) {
  Column(std::vector<std::string>(4, ""));
  TableLayer& layer = OnlyLayer(dtTable);
  layer.rowe = 2;
  part->pagePos = 1e300;
  table->RenderImage(nullptr);
  EXPECT_EQ(reports.lines, std::vector<std::string>{"run-time error T 4 ﾗﾝﾀｲﾑｴﾗｰ 表ｸﾞﾗﾌ 浮動小数点数値演算"});
}

TEST(TableFaults, EachFaultHasItsText) {
  EXPECT_EQ(TableFaultText(TableFault::DivByZero), "ｾﾞﾛ除算ｴﾗｰ");
  EXPECT_EQ(TableFaultText(TableFault::InvalidOp), "浮動小数点数値演算");
  EXPECT_EQ(TableFaultText(TableFault::InvalidArgument), "範囲外のﾊﾟﾗﾒｰﾀ");
  EXPECT_EQ(TableFaultText(TableFault::Overflow), "浮動小数点ｵｰﾊﾞｰﾌﾛｰ");
  EXPECT_EQ(TableFaultText(TableFault::Underflow), "浮動小数点ｱﾝﾀﾞｰﾌﾛｰ");
  EXPECT_THROW(CheckedDiv(int64_t{5}, int64_t{0}), TableRenderError);
  EXPECT_THROW(CheckedDiv(1.0, 0.0), TableRenderError);
  EXPECT_THROW(CheckedTrunc(3e9), TableRenderError);
  EXPECT_EQ(CheckedTrunc(-2.9), -2);
}

// --- Shared operations for the charts ---

TEST_F(TableRender, RampColoursFollowTheColourSwitches) {
  Columns(3, std::vector<std::string>(12, "1"));
  TableLayer& layer = OnlyLayer(99);
  layer.imgcolors = layer.linecolors = 0x000000;
  layer.imgcolore = layer.linecolore = 0xFFFFFF;
  layer.changecolor1 = 1;
  layer.changecolor2 = 1;
  Rendered();  // window: 4 rows, 3 columns
  // By row and series: item 1 of series 1 is ramp index 5 of 12.
  EXPECT_EQ(table->FillColor(layer, 1, 1), TTableObjData::GradientColor(0, 0xFFFFFF, 5, 12));
  EXPECT_EQ(table->LineColor(layer, 1, 1), TTableObjData::GradientColor(0, 0xFFFFFF, 5, 12));
  layer.changecolor1 = 0;
  Rendered();
  EXPECT_EQ(table->FillColor(layer, 2, 3), 0xFFFFFFFFu);  // by series only: index 2 of 3
  layer.changecolor2 = 0;
  Rendered();
  EXPECT_EQ(table->LineColor(layer, 2, 3), kBlack);
  // A pie showing one row ramps over two colours.
  layer.disptype = dtPieChart;
  layer.changecolor1 = 1;
  layer.rowe = 1;
  Rendered();
  EXPECT_EQ(table->FillColor(layer, 0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(table->GetCellValue(2, 3), 1);
  EXPECT_EQ(table->GetCellValue(3, 0), 0);  // beyond the cell list
}

}  // namespace
}  // namespace quillory::tablerender_test
