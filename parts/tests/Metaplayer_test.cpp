// The metafile player on enhanced and placeable Windows metafiles laid out byte by byte: each kind of
// record drawn to the pixels it should cover, the metafile's own size and palette, and damaged records
// (sizes, counts, offsets, DIB headers) refused without a crash.
#include "parts/Metaplayer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "parts/tests/Metabytes.h"

namespace quillory::metaplayer_test {
namespace {

using testing::Dib24;
using testing::EmfBytes;
using testing::MetaBytes;
using testing::Put16;
using testing::Put32;
using testing::Ref;
using testing::WmfBytes;

// EMF record types.
enum : uint32_t {
  kPolygon = 3,
  kPolyline = 4,
  kPolyPolygon = 8,
  kSetWindowExt = 9,
  kSetViewportExt = 11,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kMoveTo = 27,
  kIntersectClip = 30,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrush = 39,
  kEllipse = 42,
  kRectangle = 43,
  kPie = 47,
  kLineTo = 54,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kComment = 70,
  kStretchDiBits = 81,
  kCreateFontW = 82,
  kTextOutW = 84,
  kPolygon16 = 86,
  kPolyline16 = 87
};
constexpr int64_t kNullPen = 0x80000008;
constexpr int64_t kNullBrush = 0x80000005;

constexpr uint32_t kBack = 0xFF123456;
constexpr int32_t kSide = 40;

struct Played {
  bool ok = false;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * kSide + x)]; }
};

Played Play(const MetaBytes& bytes) {
  Played p;
  p.pixels.assign(kSide * kSide, kBack);
  p.ok = PlayMetafile(bytes, p.pixels.data(), kSide, kSide);
  return p;
}

// A solid brush in handle 1 and a pen (solid, one pixel) in handle 2, both selected.
EmfBytes& WithBrushAndPen(EmfBytes& e, uint32_t brush, uint32_t pen) {
  return e.Rec(kCreateBrush, {1, 0, Ref(brush), 0})
      .Rec(kSelectObject, {1})
      .Rec(kCreatePen, {2, 0, 0, 0, Ref(pen)})
      .Rec(kSelectObject, {2});
}

MetaBytes Dib2x2() { return Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00}); }

// STRETCHDIBITS drawing the whole DIB onto (x, y, w, h).
MetaBytes StretchDiBits(const MetaBytes& dib, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dibW,
                        int32_t dibH) {
  MetaBytes p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  for (int32_t v : {x, y, 0, 0, dibW, dibH}) Put32(p, static_cast<uint32_t>(v));
  Put32(p, 80);
  Put32(p, 40);
  Put32(p, 120);
  Put32(p, static_cast<uint32_t>(dib.size() - 40));
  Put32(p, 0);           // DIB_RGB_COLORS
  Put32(p, 0x00CC0020);  // SRCCOPY
  Put32(p, static_cast<uint32_t>(w));
  Put32(p, static_cast<uint32_t>(h));
  p.insert(p.end(), dib.begin(), dib.end());
  return p;
}

// EXTTEXTOUTW of `text` (ASCII) at (x, y), with its advances.
MetaBytes TextOutW(int32_t x, int32_t y, const std::string& text) {
  MetaBytes p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, 1);
  Put32(p, 0);
  Put32(p, 0);
  Put32(p, static_cast<uint32_t>(x));
  Put32(p, static_cast<uint32_t>(y));
  Put32(p, static_cast<uint32_t>(text.size()));
  const uint32_t stringBytes = static_cast<uint32_t>((text.size() * 2 + 3) / 4 * 4);
  Put32(p, 76);
  Put32(p, 0);
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, 76 + stringBytes);
  for (char c : text) Put16(p, static_cast<uint8_t>(c));
  while (p.size() % 4) p.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) Put32(p, 8);
  return p;
}

// EXTCREATEFONTINDIRECTW of a font of the em height in handle 3.
MetaBytes Font(int32_t height) {
  MetaBytes p;
  Put32(p, 3);
  Put32(p, static_cast<uint32_t>(height));
  for (int i = 0; i < 3; ++i) Put32(p, 0);
  Put32(p, 400);
  Put32(p, 0);
  Put32(p, 0);
  for (int i = 0; i < 32; ++i) Put16(p, 0);
  return p;
}

struct PixelCase {
  std::string name;
  MetaBytes bytes;
  std::vector<std::tuple<int32_t, int32_t, uint32_t>> expected;  // x, y, pixel
};

std::ostream& operator<<(std::ostream& out, const PixelCase& c) { return out << c.name; }

constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;

std::vector<PixelCase> EmfCases() {
  std::vector<PixelCase> cases;
  {
    EmfBytes e(kSide, kSide);
    WithBrushAndPen(e, 0xFF0000, 0x0000FF).Rec(kRectangle, {10, 10, 30, 30});
    cases.push_back({"rectangle_fills_inside_its_pen",
                     e.Finish(),
                     {{20, 20, R}, {10, 20, B}, {29, 20, B}, {20, 29, B}, {30, 20, kBack}, {9, 9, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreateBrush, {1, 0, Ref(0x00FF00), 0}).Rec(kSelectObject, {1}).Rec(kSelectObject, {kNullPen});
    e.Rec(kPolygon16, {0, 0, 0, 0, 3, 0 | (0 << 16), 39 | (0 << 16), 0 | (39 << 16)});
    cases.push_back({"polygon16_fills_a_triangle", e.Finish(), {{5, 5, G}, {1, 30, G}, {35, 35, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreatePen, {2, 0, 0, 0, Ref(0xFF0000)}).Rec(kSelectObject, {2});
    e.Rec(kPolyline, {0, 0, 0, 0, 2, 0, 5, 39, 5});
    cases.push_back(
        {"polyline_draws_one_pixel_wide", e.Finish(), {{20, 5, R}, {20, 6, kBack}, {20, 4, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreatePen, {2, 0, 0, 0, Ref(0x0000FF)}).Rec(kSelectObject, {2});
    e.Rec(kPolyline16, {0, 0, 0, 0, 2, 0 | (30 << 16), 39 | (30 << 16)});
    cases.push_back({"polyline16_draws", e.Finish(), {{20, 30, B}, {20, 31, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreatePen, {2, 0, 0, 0, Ref(0xFF0000)}).Rec(kSelectObject, {2});
    e.Rec(kMoveTo, {7, 2}).Rec(kLineTo, {7, 37});
    cases.push_back({"moveto_lineto", e.Finish(), {{7, 20, R}, {8, 20, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    WithBrushAndPen(e, 0x0000FF, 0x0000FF).Rec(kEllipse, {0, 0, 40, 40});
    cases.push_back(
        {"ellipse_leaves_the_corners", e.Finish(), {{20, 20, B}, {1, 1, kBack}, {38, 38, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // The quarter from 3 o'clock anticlockwise to 12 o'clock: the upper right.
    WithBrushAndPen(e, 0x00FF00, 0x00FF00).Rec(kPie, {0, 0, 40, 40, 40, 20, 20, 0});
    cases.push_back({"pie_covers_its_quarter", e.Finish(), {{28, 12, G}, {12, 12, kBack}, {28, 28, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    WithBrushAndPen(e, 0xFF0000, 0xFF0000)
        .Rec(kSetMapMode, {8})
        .Rec(kSetWindowExt, {400, 400})
        .Rec(kSetViewportExt, {40, 40})
        .Rec(kRectangle, {100, 100, 300, 300});
    cases.push_back({"anisotropic_window_to_viewport",
                     e.Finish(),
                     {{11, 11, R}, {28, 28, R}, {8, 8, kBack}, {32, 32, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // Metric: 0.1 mm units, y upwards; the device has 1 pixel per millimetre.
    WithBrushAndPen(e, 0xFF0000, 0xFF0000).Rec(kSetMapMode, {2}).Rec(kRectangle, {100, -100, 300, -300});
    cases.push_back({"lometric_turns_y_upwards", e.Finish(), {{20, 20, R}, {5, 5, kBack}, {35, 35, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreateBrush, {1, 0, Ref(0xFF0000), 0})
        .Rec(kSaveDc, {})
        .Rec(kSelectObject, {1})
        .Rec(kRestoreDc, {-1})
        .Rec(kRectangle, {10, 10, 30, 30});
    cases.push_back({"restore_brings_back_the_white_brush", e.Finish(), {{20, 20, W}, {10, 20, K}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreateBrush, {1, 0, Ref(0x00FF00), 0}).Rec(kSelectObject, {1}).Rec(kSelectObject, {kNullPen});
    e.Rec(kIntersectClip, {0, 0, 20, 40}).Rec(kRectangle, {0, 0, 41, 41});
    cases.push_back(
        {"intersect_clip_limits_drawing", e.Finish(), {{10, 20, G}, {19, 20, G}, {20, 20, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreateBrush, {1, 0, Ref(0x0000FF), 0}).Rec(kSelectObject, {1});
    e.Rec(kBeginPath, {}).Rec(kMoveTo, {10, 10}).Rec(kLineTo, {30, 10}).Rec(kLineTo, {30, 30});
    e.Rec(kCloseFigure, {}).Rec(kEndPath, {});
    // Drawing records in a path only build it: nothing shows before the fill.
    e.Rec(kFillPath, {0, 0, 0, 0});
    cases.push_back({"path_filled", e.Finish(), {{27, 15, B}, {12, 27, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Raw(kStretchDiBits, StretchDiBits(Dib2x2(), 0, 0, 20, 20, 2, 2));
    cases.push_back({"stretchdibits_scales_each_pixel",
                     e.Finish(),
                     {{5, 5, R}, {15, 5, G}, {5, 15, B}, {15, 15, 0xFFFFFF00}, {25, 5, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    MetaBytes comment;
    Put32(comment, 8);
    Put32(comment, 0x2B464D45);  // "EMF+"
    Put32(comment, 0x00084001);  // an EMF+ header would follow
    e.Raw(kComment, comment).Rec(200, {1, 2, 3});
    WithBrushAndPen(e, 0xFF0000, 0xFF0000).Rec(kRectangle, {0, 0, 5, 5});
    cases.push_back({"comments_and_unknown_records_skipped", e.Finish(), {{2, 2, R}, {20, 20, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreatePen, {2, 0, 0, 0, Ref(0xFF0000)})
        .Rec(kSelectObject, {2})
        .Rec(kPolyPolygon, {0, 0, 0, 0, 2, 6, 3, 3, 0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 20, 30});
    cases.push_back({"polypolygon_draws_every_polygon", e.Finish(), {{5, 0, R}, {25, 20, R}, {2, 2, W}}});
  }
  return cases;
}

class EmfRecords : public ::testing::TestWithParam<PixelCase> {};

TEST_P(EmfRecords, DrawExpectedPixels) {
  const Played p = Play(GetParam().bytes);
  ASSERT_TRUE(p.ok);
  for (const auto& [x, y, colour] : GetParam().expected)
    EXPECT_EQ(p.At(x, y), colour) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, EmfRecords, ::testing::ValuesIn(EmfCases()),
                         [](const auto& info) { return info.param.name; });

// WMF functions.
enum : uint16_t {
  kWSetWindowOrg = 0x020B,
  kWSetWindowExt = 0x020C,
  kWRectangle = 0x041B,
  kWEllipse = 0x0418,
  kWPolygon = 0x0324,
  kWPolyline = 0x0325,
  kWMoveTo = 0x0214,
  kWLineTo = 0x0213,
  kWSaveDc = 0x001E,
  kWRestoreDc = 0x0127,
  kWSelectObject = 0x012D,
  kWCreatePen = 0x02FA,
  kWCreateBrush = 0x02FC,
  kWIntersectClip = 0x0416,
  kWStretchDib = 0x0F43,
  kWTextOut = 0x0521,
  kWCreateFont = 0x02FB,
  kWCreatePalette = 0x00F7
};

// A solid brush (object 0) and a one-pixel pen (object 1), both selected.
WmfBytes& WmfBrushAndPen(WmfBytes& w, uint32_t brush, uint32_t pen) {
  const uint32_t b = Ref(brush), p = Ref(pen);
  return w.Rec(kWCreateBrush, {0, static_cast<int32_t>(b & 0xFFFF), static_cast<int32_t>(b >> 16), 0})
      .Rec(kWSelectObject, {0})
      .Rec(kWCreatePen, {0, 0, 0, static_cast<int32_t>(p & 0xFFFF), static_cast<int32_t>(p >> 16)})
      .Rec(kWSelectObject, {1});
}

MetaBytes WmfStretchDib(const MetaBytes& dib, int32_t x, int32_t y, int32_t w, int32_t h) {
  MetaBytes p;
  Put32(p, 0x00CC0020);
  Put16(p, 0);  // DIB_RGB_COLORS
  for (int32_t v : {2, 2, 0, 0, h, w, y, x}) Put16(p, static_cast<uint32_t>(v));
  p.insert(p.end(), dib.begin(), dib.end());
  return p;
}

std::vector<PixelCase> WmfCases() {
  std::vector<PixelCase> cases;
  {
    WmfBytes w(kSide, kSide);
    WmfBrushAndPen(w, 0xFF0000, 0x0000FF).Rec(kWRectangle, {30, 30, 10, 10});
    cases.push_back({"rectangle", w.Finish(), {{20, 20, R}, {10, 20, B}, {30, 20, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    WmfBrushAndPen(w, 0x00FF00, 0x00FF00).Rec(kWEllipse, {40, 40, 0, 0});
    cases.push_back({"ellipse", w.Finish(), {{20, 20, G}, {1, 1, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    WmfBrushAndPen(w, 0x0000FF, 0x0000FF).Rec(kWPolygon, {3, 0, 0, 39, 0, 0, 39});
    cases.push_back({"polygon", w.Finish(), {{5, 5, B}, {35, 35, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    WmfBrushAndPen(w, 0, 0xFF0000)
        .Rec(kWPolyline, {2, 0, 5, 39, 5})
        .Rec(kWMoveTo, {2, 7})
        .Rec(kWLineTo, {37, 7});
    cases.push_back({"polyline_and_lineto", w.Finish(), {{20, 5, R}, {7, 20, R}, {20, 6, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    // The window doubles the units: logical 0..80 fill the output.
    WmfBrushAndPen(w, 0xFF0000, 0xFF0000)
        .Rec(kWSetWindowOrg, {0, 0})
        .Rec(kWSetWindowExt, {80, 80})
        .Rec(kWRectangle, {60, 60, 20, 20});
    cases.push_back(
        {"window_extent_scales", w.Finish(), {{12, 12, R}, {28, 28, R}, {8, 8, kBack}, {32, 32, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    WmfBrushAndPen(w, 0x00FF00, 0x00FF00).Rec(kWSaveDc, {}).Rec(kWIntersectClip, {40, 20, 0, 0});
    w.Rec(kWRestoreDc, {-1}).Rec(kWIntersectClip, {40, 40, 0, 20}).Rec(kWRectangle, {41, 41, 0, 0});
    cases.push_back({"clip_after_restore", w.Finish(), {{30, 20, G}, {10, 20, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    w.Raw(kWStretchDib, WmfStretchDib(Dib2x2(), 20, 20, 20, 20));
    cases.push_back({"stretchdib", w.Finish(), {{25, 25, R}, {35, 25, G}, {25, 35, B}, {5, 5, kBack}}});
  }
  return cases;
}

class WmfRecords : public ::testing::TestWithParam<PixelCase> {};

TEST_P(WmfRecords, DrawExpectedPixels) {
  const Played p = Play(GetParam().bytes);
  ASSERT_TRUE(p.ok);
  for (const auto& [x, y, colour] : GetParam().expected)
    EXPECT_EQ(p.At(x, y), colour) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, WmfRecords, ::testing::ValuesIn(WmfCases()),
                         [](const auto& info) { return info.param.name; });

// The pixels of the area that differ from the background.
int32_t ChangedIn(const Played& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) n += p.At(x, y) != kBack;
  return n;
}

TEST(MetafileText, EmfTextIsDrawnFromItsReferencePointInTheTextColour) {
  EmfBytes e(kSide, kSide);
  e.Raw(kCreateFontW, Font(-16))
      .Rec(kSelectObject, {3})
      .Rec(kSetBkMode, {1})
      .Rec(kSetTextColor, {Ref(0xFF0000)});
  e.Rec(kSetTextAlign, {0}).Raw(kTextOutW, TextOutW(2, 20, "HH"));
  const Played p = Play(e.Finish());
  ASSERT_TRUE(p.ok);
  EXPECT_GT(ChangedIn(p, 2, 20, 40, 40), 20);
  EXPECT_EQ(ChangedIn(p, 0, 0, 40, 19), 0);
  EXPECT_EQ(ChangedIn(p, 0, 0, 2, 40), 0);
  bool red = false;
  for (uint32_t px : p.pixels) red = red || px == R;
  EXPECT_TRUE(red);
}

TEST(MetafileText, WmfTextOutWithOpaqueBackgroundFillsTheTextCell) {
  WmfBytes w(kSide, kSide);
  const uint32_t white = Ref(0xFFFFFF);
  w.Rec(kWCreateFont, {-16, 0, 0, 0, 400, 0, 0, 0, 0}).Rec(kWSelectObject, {0});
  w.Rec(0x0201, {static_cast<int32_t>(white & 0xFFFF), static_cast<int32_t>(white >> 16)});  // SETBKCOLOR
  w.Rec(kWTextOut, {2, 'H' | 'H' << 8, 10, 4});
  const Played p = Play(w.Finish());
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.At(4, 11), W);
  EXPECT_EQ(ChangedIn(p, 0, 0, 40, 9), 0);
  EXPECT_GT(ChangedIn(p, 4, 10, 40, 30), 100);
}

TEST(MetafileInfo, EmfSizeComesFromTheFrameAndPaletteFromTheClosingRecord) {
  // A frame of 254 mm is 960 pixels at 96 per inch.
  EmfBytes e(254, 127);
  const std::optional<MetafileInfo> info = ReadMetafileInfo(e.Finish({0x000001, 0x102030}));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->enhanced);
  EXPECT_EQ(info->width, 960);
  EXPECT_EQ(info->height, 480);
  EXPECT_EQ(info->palette, (std::vector<uint32_t>{0x000001, 0x102030}));
}

TEST(MetafileInfo, WmfSizeComesFromTheBoxAndUnitsAndPaletteFromItsFirstPalette) {
  WmfBytes w(2880, 1440, 1440);
  w.Rec(kWCreatePalette, {0x300, 2, 0x0000, 0x0001, 0x0000, 0x0003});
  const std::optional<MetafileInfo> info = ReadMetafileInfo(w.Finish());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->enhanced);
  EXPECT_EQ(info->width, 192);
  EXPECT_EQ(info->height, 96);
  EXPECT_EQ(info->palette, (std::vector<uint32_t>{0x000001, 0x000003}));
}

struct DamageCase {
  std::string name;
  MetaBytes bytes;
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.name; }

MetaBytes FirstBytes(MetaBytes b, size_t n) {
  b.resize(n);
  return b;
}

std::vector<DamageCase> DamageCases() {
  std::vector<DamageCase> cases;
  const auto emf = [] { return EmfBytes(kSide, kSide); };
  {
    MetaBytes b = emf().Rec(kRectangle, {0, 0, 5, 5}).Finish();
    testing::Set32(b, 108 + 4, 0x1000);  // the rectangle claims more than is left
    cases.push_back({"emf_record_past_the_end", b});
  }
  {
    MetaBytes b = emf().Rec(kRectangle, {0, 0, 5, 5}).Finish();
    testing::Set32(b, 108 + 4, 22);
    cases.push_back({"emf_record_size_not_whole_words", b});
  }
  {
    MetaBytes b = emf().Rec(kRectangle, {0, 0, 5, 5}).Finish();
    testing::Set32(b, 108 + 4, 4);
    cases.push_back({"emf_record_size_below_its_head", b});
  }
  cases.push_back({"emf_truncated_header", FirstBytes(emf().Finish(), 60)});
  {
    MetaBytes b = emf().Finish();
    testing::Set32(b, 40, 0x12345678);
    cases.push_back({"emf_wrong_signature", b});
  }
  cases.push_back(
      {"emf_poly_count_beyond_record", emf().Rec(kPolyline, {0, 0, 0, 0, 1000, 0, 5, 39, 5}).Finish()});
  cases.push_back(
      {"emf_poly16_count_beyond_record", emf().Rec(kPolygon16, {0, 0, 0, 0, 0x7FFFFFFF, 0, 0}).Finish()});
  cases.push_back({"emf_polypolygon_counts_exceed_points",
                   emf().Rec(kPolyPolygon, {0, 0, 0, 0, 1, 2, 5, 0, 0, 1, 1}).Finish()});
  {
    MetaBytes dib = Dib2x2();
    testing::Set32(dib, 0, 41);  // no such header size
    cases.push_back({"dib_header_size_unknown",
                     emf().Raw(kStretchDiBits, StretchDiBits(dib, 0, 0, 5, 5, 2, 2)).Finish()});
  }
  {
    MetaBytes dib = Dib2x2();
    testing::Set32(dib, 8, 1000);  // rows the bits do not hold
    cases.push_back({"dib_bits_shorter_than_rows",
                     emf().Raw(kStretchDiBits, StretchDiBits(dib, 0, 0, 5, 5, 2, 2)).Finish()});
  }
  {
    MetaBytes dib = Dib24(1, 1, {0});
    dib[14] = 8;                 // 8 bits a pixel: a palette of 256 colours should follow
    testing::Set32(dib, 32, 0);  // all of them
    cases.push_back({"dib_palette_beyond_record",
                     emf().Raw(kStretchDiBits, StretchDiBits(dib, 0, 0, 5, 5, 1, 1)).Finish()});
  }
  {
    MetaBytes rec = StretchDiBits(Dib2x2(), 0, 0, 5, 5, 2, 2);
    testing::Set32(rec, 48 - 8, 0x10000);  // offBmiSrc
    cases.push_back({"dib_offset_beyond_record", emf().Raw(kStretchDiBits, rec).Finish()});
  }
  {
    MetaBytes rec = TextOutW(0, 0, "ab");
    testing::Set32(rec, 44 - 8, 5000);  // nChars
    cases.push_back({"text_count_beyond_record", emf().Raw(kTextOutW, rec).Finish()});
  }
  {
    EmfBytes e = emf();
    for (int i = 0; i < 1025; ++i) e.Rec(kSaveDc, {});
    cases.push_back({"save_depth_over_the_cap", e.Finish()});
  }
  {
    MetaBytes b = WmfBytes(kSide, kSide).Rec(kWRectangle, {5, 5, 0, 0}).Finish();
    testing::Set32(b, 40, 0x1000);
    cases.push_back({"wmf_record_past_the_end", b});
  }
  {
    MetaBytes b = WmfBytes(kSide, kSide).Rec(kWRectangle, {5, 5, 0, 0}).Finish();
    testing::Set32(b, 40, 0);
    cases.push_back({"wmf_record_size_zero", b});
  }
  cases.push_back(
      {"wmf_polygon_count_beyond_record", WmfBytes(kSide, kSide).Rec(kWPolygon, {500, 0, 0}).Finish()});
  cases.push_back(
      {"wmf_textout_count_beyond_record", WmfBytes(kSide, kSide).Rec(kWTextOut, {300, 0, 0, 0}).Finish()});
  {
    MetaBytes dib = Dib2x2();
    testing::Set32(dib, 4, static_cast<uint32_t>(-2));  // negative width
    cases.push_back({"wmf_dib_negative_width",
                     WmfBytes(kSide, kSide).Raw(kWStretchDib, WmfStretchDib(dib, 0, 0, 5, 5)).Finish()});
  }
  cases.push_back({"not_a_metafile", MetaBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}});
  cases.push_back({"empty", MetaBytes{}});
  return cases;
}

class DamagedMetafile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedMetafile, IsRefused) {
  const Played p = Play(GetParam().bytes);
  EXPECT_FALSE(p.ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedMetafile, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillory::metaplayer_test
