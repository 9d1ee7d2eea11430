// Selection frames against hand-computed pictures. Each expected row is a run list over the image's
// columns from left to right: "." untouched, "o" frame colour, "w" white, "x" white then frame colour,
// "m" the layered hit mask. Over a transparent target a frame pixel of colour C at opacity w is C with
// alpha w, and "x" gives (255 + C) / 2 per channel, so the runs name the pixels exactly.
#include "render/Frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "platform/Serviceslot.h"
#include "render/Render.h"
#include "shell/Services.h"
#include "tables/Services.h"

namespace quillory::frames_test {
namespace {

constexpr uint32_t kMask = 0x04000000;

DrawTransform Scaled(double zoom) {
  DrawTransform t;
  t.toTarget = {zoom, 0, 0, 0, zoom, 0};
  t.toLocal = InverseOf(t.toTarget);
  return t;
}

std::unique_ptr<TObj> Part(int32_t w, int32_t h, uint8_t mouseModes, uint8_t dragMode) {
  auto part = TObj::CreateBlank();
  part->width = w;
  part->height = h;
  part->anim.mouseModes = mouseModes;
  part->anim.dragFlags = dragMode;
  return part;
}

uint32_t Half(uint32_t colour, uint32_t w) {
  uint32_t out = w << 24;
  for (int shift = 0; shift < 24; shift += 8) out |= ((255 + ((colour >> shift) & 0xFF)) / 2) << shift;
  return out;
}

// The run list of one row, pixels classified against what each class gives over transparency.
std::string Runs(const TImg& img, int32_t y, uint32_t colour, uint32_t w) {
  std::ostringstream out;
  char last = 0;
  int count = 0;
  const auto flush = [&] {
    if (count) out << (out.tellp() > 0 ? " " : "") << count << last;
  };
  for (int32_t x = img.placeRect().left; x < img.placeRect().right; ++x) {
    const uint32_t p = img.GetPixel(x, y);
    char c = '?';
    if (p == 0)
      c = '.';
    else if (p == ((w << 24) | (colour & 0xFFFFFF)))
      c = 'o';
    else if (p == ((w << 24) | 0xFFFFFF))
      c = 'w';
    else if (p == Half(colour, w))
      c = 'x';
    else if (p == kMask)
      c = 'm';
    if (c != last) {
      flush();
      last = c;
      count = 0;
    }
    ++count;
  }
  flush();
  return out.str();
}

struct LayeredShell : NullShellServices {
  uint32_t LayeredHitMask() override { return kMask; }
};

struct Row {
  int32_t y;
  std::string runs;
};

struct FrameCase {
  std::string name;
  int32_t w, h;
  double zoom;
  int32_t mode, width, handleW, handleH;
  TRect image;
  uint32_t opacity;
  std::vector<Row> rows;
};

std::ostream& operator<<(std::ostream& os, const FrameCase& c) { return os << c.name; }

class FrameRows : public ::testing::TestWithParam<FrameCase> {};

// Part colour blue (drag mode 4, no mouse action); identity-like transforms at the zoom.
TEST_P(FrameRows, MatchHandComputedRuns) {
  const FrameCase& c = GetParam();
  LayeredShell shell;
  platform::ScopedService<ShellSlot, ShellServices> slot(&shell);
  auto part = Part(c.w, c.h, 0, 4);
  auto img = TImg::CreateInRect(c.image.left, c.image.top, c.image.right, c.image.bottom);
  const DrawTransform t = Scaled(c.zoom);
  DrawSelectionFrame(*part, img.get(), c.image, t, c.mode, c.width, c.handleW, c.handleH);
  for (const Row& r : c.rows) EXPECT_EQ(Runs(*img, r.y, 0xFF0000FF, c.opacity), r.runs) << "row " << r.y;
}

// Band 10 x 6, n = 2 at zoom 1: Hw 5, Iu 3, Mu 4; Hh 3, Iv 1, Mv 2 (pixels). At zoom 2 the part spans
// 20 x 12 and the band stays 2 target pixels: Iu 8, Mu 9, Iv 4, Mv 5.
// Handles of a 100 x 100 part at zoom 1 (c = 24): Ou 74, Ou' 73, Iu 26, Iu' 24, Cu 24, edge 49..51,
// centre cross 1. At zoom 0.5 (50 pixels on screen, c = 1): Ou 49, Ou' 48, Iu 24, Iu' 22, Cu 1, edge
// 24..26, centre cross 1.
const FrameCase kCases[] = {
    {"band_zoom1_mode6",
     10,
     6,
     1,
     6,
     -2,
     0,
     0,
     {-6, -4, 6, 4},
     96,
     {{-4, "12."},
      {-3, "12."},
      {-2, "2. 9o 1."},
      {-1, "2. 1o 7w 1o 1."},
      {0, "2. 1o 1w 5. 1w 1o 1."},
      {1, "2. 1o 7w 1o 1."},
      {2, "2. 9o 1."},
      {3, "12."}}},
    {"band_zoom2_mode11",
     10,
     6,
     2,
     11,
     -2,
     0,
     0,
     {-12, -8, 12, 8},
     48,
     {{-6, "24."},
      {-5, "3. 19o 2."},
      {-4, "3. 1o 17w 1o 2."},
      {-3, "3. 1o 1w 15. 1w 1o 2."},
      {0, "3. 1o 1w 15. 1w 1o 2."},
      {4, "3. 1o 17w 1o 2."},
      {5, "3. 19o 2."},
      {6, "24."}}},
    {"band_zoom2_mode5",
     10,
     6,
     2,
     5,
     -2,
     0,
     0,
     {-12, -8, 12, 8},
     192,
     {{-5, "3. 19o 2."}, {-4, "3. 1o 17w 1o 2."}, {0, "3. 1o 1w 15. 1w 1o 2."}}},
    {"handles_zoom1",
     100,
     100,
     1,
     6,
     24,
     24,
     24,
     {-80, -80, 80, 80},
     48,
     {{-74, "160."},
      {-73, "7. 147o 6."},
      {-60, "7. 1o 22w 1x 25w 49o 25w 1x 22w 1o 6."},
      {-50, "7. 1o 48x 49o 48x 1o 6."},
      {-10, "7. 48o 24m 3o 24m 48o 6."},
      {0, "7. 147o 6."},
      {60, "7. 1o 22w 1x 25w 49o 25w 1x 22w 1o 6."}}},
    {"handles_zoom_half",
     100,
     100,
     0.5,
     6,
     1,
     1,
     1,
     {-52, -52, 52, 52},
     48,
     {{-49, "104."},
      {-30, "4. 1o 22w 1x 2w 45o 2w 1x 22w 1o 3."},
      {-25, "4. 1o 25x 45o 25x 1o 3."},
      {-10, "4. 25o 22m 3o 22m 25o 3."},
      {0, "4. 97o 3."}}},
    // 100000 x 100000 at zoom 0.001 (100 pixels): the products leave 32 bits from x = 132 on, where a
    // wrapped sum would put x = 300 back inside the part.
    {"giant_part_zoomed_out",
     100000,
     100000,
     0.001,
     11,
     -8,
     0,
     0,
     {-400, -1, 400, 1},
     48,
     {{0, "351. 4o 4w 83. 4w 4o 350."}}},
};

INSTANTIATE_TEST_SUITE_P(Frames, FrameRows, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FrameCase>& i) { return i.param.name; });

TEST(Frames, TurnedQuarterIsTheTransposedFrame) {
  auto part = Part(10, 6, 0, 4);
  auto straight = TImg::CreateInRect(-8, -8, 8, 8);
  auto turned = TImg::CreateInRect(-8, -8, 8, 8);
  const TRect all{-8, -8, 8, 8};
  DrawSelectionFrame(*part, straight.get(), all, Scaled(1), 6, -2, 0, 0);
  DrawTransform t;  // u = y, v = -x
  t.toLocal = {0, 1, 0, -1, 0, 0};
  t.toTarget = InverseOf(t.toLocal);
  DrawSelectionFrame(*part, turned.get(), all, t, 6, -2, 0, 0);
  for (int32_t y = -7; y < 8; ++y)
    for (int32_t x = -7; x < 8; ++x)
      ASSERT_EQ(turned->GetPixel(x, y), straight->GetPixel(y, -x)) << x << "," << y;
}

TEST(Frames, MirroredFrameIsUnchanged) {
  auto part = Part(100, 100, 0, 4);
  auto straight = TImg::CreateInRect(-80, -80, 80, 80);
  auto mirrored = TImg::CreateInRect(-80, -80, 80, 80);
  const TRect all{-80, -80, 80, 80};
  DrawSelectionFrame(*part, straight.get(), all, Scaled(1), 6, 24, 24, 24);
  DrawTransform t;
  t.toTarget = {-1, 0, 0, 0, 1, 0};
  t.toLocal = InverseOf(t.toTarget);
  DrawSelectionFrame(*part, mirrored.get(), all, t, 6, 24, 24, 24);
  for (int32_t y = -80; y < 80; ++y)
    for (int32_t x = -80; x < 80; ++x) ASSERT_EQ(mirrored->GetPixel(x, y), straight->GetPixel(x, y));
}

// Over opaque grey 0x80 at opacity 48: black (255 * 128) / 303 = 107, white (255 * 128 + 48 * 255) / 303
// = 148, white then black (255 * 148) / 303 = 124.
TEST(Frames, BlendsOverOpaquePixelsByAlphaWeights) {
  auto part = Part(100, 100, 0, 0);
  auto img = TImg::CreateInRect(-80, -80, 80, 80);
  img->Fill(0xFF808080);
  DrawSelectionFrame(*part, img.get(), {-80, -80, 80, 80}, Scaled(1), 6, 24, 24, 24);
  EXPECT_EQ(img->GetPixel(0, 0), 0xFF6B6B6Bu);
  EXPECT_EQ(img->GetPixel(-60, -60), 0xFF949494u);
  EXPECT_EQ(img->GetPixel(-50, -60), 0xFF7C7C7Cu);
  EXPECT_EQ(img->GetPixel(-10, -10), 0xFF808080u);  // inner area, not layered: untouched
  EXPECT_EQ(img->GetPixel(-79, -79), 0xFF808080u);  // beyond 24 pixels outside
}

TEST(Frames, DrawsOnlyInsideTheGrownRectangle) {
  auto part = Part(10, 6, 0, 4);
  auto img = TImg::CreateInRect(-6, -4, 6, 4);
  DrawSelectionFrame(*part, img.get(), {-3, -3, 0, 3}, Scaled(1), 6, -2, 0, 0);
  EXPECT_EQ(Runs(*img, -2, 0xFF0000FF, 96), "2. 5o 5.");  // -4..0: the rectangle grown by one
  DrawSelectionFrame(*part, nullptr, {-3, -3, 0, 3}, Scaled(1), 6, -2, 0, 0);
}

// Band opacity by mode: 192 marks, doubled 96 for drag modes 0-4 (modes 6-10), 48 otherwise; the
// handle frame keeps 48 in every selection mode.
TEST(Frames, OpacityOfEveryMode) {
  const struct {
    int32_t mode;
    uint32_t band;
  } kModes[] = {{5, 192}, {6, 96},  {7, 96},  {8, 96},  {9, 96},
                {10, 96}, {11, 48}, {12, 48}, {13, 48}, {15, 48}};
  auto part = Part(100, 100, 0, 0);
  for (const auto& m : kModes) {
    SCOPED_TRACE("mode " + std::to_string(m.mode));
    auto img = TImg::CreateInRect(-80, -80, 80, 80);
    DrawSelectionFrame(*part, img.get(), {-80, -80, 80, 80}, Scaled(1), m.mode, -8, 0, 0);
    EXPECT_EQ(img->GetPixel(-49, 0), m.band << 24);
    if (m.mode == 5) continue;
    img->Fill(0);
    DrawSelectionFrame(*part, img.get(), {-80, -80, 80, 80}, Scaled(1), m.mode, 24, 24, 24);
    EXPECT_EQ(img->GetPixel(0, 0), 48u << 24);
  }
}

// The board's selection call reaches the frame through the installed renderer: without an active part
// a band of 8 pixels, mode 10 for the default drag mode 4 (blue at opacity 96).
TEST(Frames, SelectionOfAPartDrawsItsBandThroughTheRenderer) {
  TreeRenderServices renderer;
  platform::ScopedService<RenderSlot, RenderServices> slot(&renderer);
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* part = TObj::CreateChild(*root, "A", kindControl, -1);
  part->width = 100;
  part->height = 60;
  auto img = TImg::CreateInRect(-80, -80, 80, 80);
  int32_t fx = 0, fy = 0;
  part->DrawSelectionWithChildren(img.get(), root.get(), 1, 1, &fx, &fy);
  EXPECT_EQ(fx, -8);
  EXPECT_EQ(Runs(*img, 0, 0xFF0000FF, 96), "31. 4o 4w 83. 4w 4o 30.");
  EXPECT_EQ(Runs(*img, -27, 0xFF0000FF, 96), "31. 99o 30.");
  EXPECT_EQ(Runs(*img, -25, 0xFF0000FF, 96), "31. 4o 91w 4o 30.");
}

struct InputTables : NullTablesServices {
  bool IsInputEnabled(KindData&) override { return true; }
};

struct ColourCase {
  std::string name;
  uint8_t kind, mouseModes, dragMode;
  bool tableInput;
  uint32_t colour;
};

std::ostream& operator<<(std::ostream& os, const ColourCase& c) { return os << c.name; }

class FrameColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(FrameColours, FollowMouseSettings) {
  const ColourCase& c = GetParam();
  InputTables tables;
  NullTablesServices none;
  platform::ScopedService<TablesSlot, TablesServices> slot(c.tableInput ? &tables : &none);
  auto part = Part(10, 10, c.mouseModes, c.dragMode);
  part->kind = c.kind;
  part->kindData = std::make_unique<KindData>();
  EXPECT_EQ(FrameColour(*part), c.colour);
}

const ColourCase kColours[] = {
    {"none_fixed", kindPicture, 0, 0, false, 0xFF000000},
    {"none_drag_above_5", kindPicture, 0, 6, false, 0xFF000000},
    {"mouse_mode_fixed", kindPicture, 0x01, 0, false, 0xFFFF0000},
    {"parent_mode_fixed", kindPicture, 0x10, 7, false, 0xFFFF0000},
    {"table_input_fixed", kindTable, 0, 0, true, 0xFFFF0000},
    {"table_input_on_picture", kindPicture, 0, 0, true, 0xFF000000},
    {"none_drag_1", kindPicture, 0, 1, false, 0xFF0000FF},
    {"none_drag_5", kindPicture, 0, 5, false, 0xFF0000FF},
    {"mouse_drag_3", kindPicture, 0x02, 3, false, 0xFFFF00FF},
    {"table_input_drag_2", kindTable, 0, 2, true, 0xFFFF00FF},
};

INSTANTIATE_TEST_SUITE_P(Frames, FrameColours, ::testing::ValuesIn(kColours),
                         [](const ::testing::TestParamInfo<ColourCase>& i) { return i.param.name; });

}  // namespace
}  // namespace quillory::frames_test
