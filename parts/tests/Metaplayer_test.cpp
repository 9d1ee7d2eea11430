// The metafile player on enhanced and placeable Windows metafiles laid out byte by byte: each kind of
// record drawn to the pixels it should cover, the metafile's own size and palette, and damaged records
// (sizes, counts, offsets, DIB headers) refused without a crash.
#include "parts/Metaplayer.h"

#include <gtest/gtest.h>

#include <array>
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
// Handles with the top bit set name stock objects, which need no create record. The type is 64
// bits wide so that such handles and negative numbers can stand in the same parameter list.
constexpr int64_t kNullPen = 0x80000008;
constexpr int64_t kNullBrush = 0x80000005;

// The three channels differ from each other and from the drawing colours, so an untouched pixel,
// or one with red and blue swapped, is easy to tell.
constexpr uint32_t kBack = 0xFF123456;
// The metafiles and the output are both 40 x 40, so one unit is one pixel unless a case changes
// the mapping.
constexpr int32_t kSide = 40;

struct Played {
  bool ok = false;
  std::vector<uint32_t> pixels;
  // Rows are stored top first without gaps: (5, 2) is element 85. The index is not checked, so
  // expected points must lie within 0 to 39.
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * kSide + x)]; }
};

Played Play(const MetaBytes& bytes) {
  Played p;
  // The player draws over whatever the buffer holds, so the fill decides what untouched pixels
  // show and what the raster operations combine with.
  p.pixels.assign(kSide * kSide, kBack);
  p.ok = PlayMetafile(bytes, p.pixels.data(), kSide, kSide);
  return p;
}

// A solid brush in handle 1 and a pen (solid, one pixel) in handle 2, both selected.
EmfBytes& WithBrushAndPen(EmfBytes& e, uint32_t brush, uint32_t pen) {
  // EMF records name their handle themselves and handle 0 is reserved for the metafile, so the
  // brush takes 1 and the pen 2. The Font helper uses 3 and can be combined with these.
  return e.Rec(kCreateBrush, {1, 0, Ref(brush), 0})
      .Rec(kSelectObject, {1})
      .Rec(kCreatePen, {2, 0, 0, 0, Ref(pen)})
      .Rec(kSelectObject, {2});
}

// The colours are given top row first: red, green, then blue, yellow. Each row of 6 bytes is
// padded to 8, so the DIB is 40 + 16 = 56 bytes long.
MetaBytes Dib2x2() { return Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00}); }

// STRETCHDIBITS drawing the whole DIB (its BITMAPINFO `infoBytes` long) onto (x, y, w, h).
MetaBytes StretchDiBits(const MetaBytes& dib, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dibW,
                        int32_t dibH, uint32_t rop = 0x00CC0020, uint32_t usage = 0,
                        uint32_t infoBytes = 40) {
  // The fixed fields take 72 bytes, and with the 8 bytes of type and size that Raw puts in front
  // the DIB starts at 80. Offsets in the record count from its very start, not from this payload.
  MetaBytes p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  // Destination corner, source corner, then source size. The destination size comes at the very
  // end of the fields, so it is written after the operation.
  for (int32_t v : {x, y, 0, 0, dibW, dibH}) Put32(p, static_cast<uint32_t>(v));
  Put32(p, 80);
  Put32(p, infoBytes);
  // The bits follow the header and colour table directly: for the 2 x 2 DIB they start at 120 and
  // are 16 bytes long.
  Put32(p, 80 + infoBytes);
  Put32(p, static_cast<uint32_t>(dib.size() - infoBytes));
  Put32(p, usage);
  Put32(p, rop);
  Put32(p, static_cast<uint32_t>(w));
  Put32(p, static_cast<uint32_t>(h));
  p.insert(p.end(), dib.begin(), dib.end());
  return p;
}

// EXTTEXTOUTW of `text` (ASCII) at (x, y), with its advances, its options and rectangle.
MetaBytes TextOutW(int32_t x, int32_t y, const std::string& text, uint32_t options = 0,
                   std::array<int32_t, 4> rect = {}) {
  MetaBytes p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  // This is the compatible graphics mode, followed by two scale fields left at 0 and then the
  // reference point.
  Put32(p, 1);
  Put32(p, 0);
  Put32(p, 0);
  Put32(p, static_cast<uint32_t>(x));
  Put32(p, static_cast<uint32_t>(y));
  Put32(p, static_cast<uint32_t>(text.size()));
  // The text takes two bytes a character and is padded to whole words, because the advances after
  // it must be aligned. Three characters take 6 bytes and are padded to 8; an empty text takes
  // none.
  const uint32_t stringBytes = static_cast<uint32_t>((text.size() * 2 + 3) / 4 * 4);
  Put32(p, 76);
  Put32(p, options);
  for (int32_t v : rect) Put32(p, static_cast<uint32_t>(v));
  // The fixed fields end at 76 from the start of the record, so the characters begin there and the
  // advances right after their padding.
  Put32(p, 76 + stringBytes);
  for (char c : text) Put16(p, static_cast<uint8_t>(c));
  while (p.size() % 4) p.push_back(0);
  // One advance for each character, 8 units apart, whatever the font's own widths are.
  for (size_t i = 0; i < text.size(); ++i) Put32(p, 8);
  return p;
}

// EXTCREATEFONTINDIRECTW of a font of the em height in handle 3.
MetaBytes Font(int32_t height) {
  MetaBytes p;
  Put32(p, 3);
  // A negative height gives the em height and a positive one the cell height; the tests pass -16.
  // Width and the two angles are 0 and the weight 400 is normal.
  Put32(p, static_cast<uint32_t>(height));
  for (int i = 0; i < 3; ++i) Put32(p, 0);
  Put32(p, 400);
  Put32(p, 0);
  Put32(p, 0);
  // The face name is 32 characters of zero, so no particular font is asked for and the tests must
  // not depend on the exact shape of the letters.
  for (int i = 0; i < 32; ++i) Put16(p, 0);
  return p;
}

// A metafile and the pixels to look at after playing it. The points are picked just inside and
// just outside the edges, since most mistakes show there.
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
    // The right and bottom sides are exclusive: the blue outline lies on 10 and 29, red fills the
    // inside, and column 30 is untouched.
    WithBrushAndPen(e, 0xFF0000, 0x0000FF).Rec(kRectangle, {10, 10, 30, 30});
    cases.push_back({"rectangle_fills_inside_its_pen",
                     e.Finish(),
                     {{20, 20, R}, {10, 20, B}, {29, 20, B}, {20, 29, B}, {30, 20, kBack}, {9, 9, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreateBrush, {1, 0, Ref(0x00FF00), 0}).Rec(kSelectObject, {1}).Rec(kSelectObject, {kNullPen});
    // The 16-bit records pack a point into one word, x low and y high. The triangle is (0, 0),
    // (39, 0), (0, 39), so a point is inside when x + y is below 39: (1, 30) is, (35, 35) is not.
    e.Rec(kPolygon16, {0, 0, 0, 0, 3, 0 | (0 << 16), 39 | (0 << 16), 0 | (39 << 16)});
    cases.push_back({"polygon16_fills_a_triangle", e.Finish(), {{5, 5, G}, {1, 30, G}, {35, 35, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreatePen, {2, 0, 0, 0, Ref(0xFF0000)}).Rec(kSelectObject, {2});
    // Four bounds that are left at zero, the number of points, then the points as 32-bit pairs.
    // The rows above and below are checked so that a wider or smoothed line fails.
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
    // LineTo starts at the current position, which MoveTo sets. Without it the line would not be
    // the vertical one at x = 7.
    e.Rec(kMoveTo, {7, 2}).Rec(kLineTo, {7, 37});
    cases.push_back({"moveto_lineto", e.Finish(), {{7, 20, R}, {8, 20, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // The corner (1, 1) is about 27 from the centre (20, 20), well past the radius of 20, so the
    // brush must not reach it.
    WithBrushAndPen(e, 0x0000FF, 0x0000FF).Rec(kEllipse, {0, 0, 40, 40});
    cases.push_back(
        {"ellipse_leaves_the_corners", e.Finish(), {{20, 20, B}, {1, 1, kBack}, {38, 38, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // The quarter from 3 o'clock anticlockwise to 12 o'clock: the upper right.
    WithBrushAndPen(e, 0x00FF00, 0x00FF00).Rec(kPie, {0, 0, 40, 40, 40, 20, 20, 0});
    // (28, 12) lies right of and above the centre, in the quarter that is drawn. The other two
    // points lie in the upper left and the lower right, so a pie going the wrong way round fails.
    cases.push_back({"pie_covers_its_quarter", e.Finish(), {{28, 12, G}, {12, 12, kBack}, {28, 28, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // Mode 8 comes before the extents because the fixed modes ignore them. 400 units map to 40
    // pixels, so 100 to 300 becomes 10 to 30.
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
    // A millimetre is 10 units, so x 100 to 300 covers columns 10 to 30, and y -100 to -300 covers
    // rows 10 to 30. Without the turned axis the rectangle would lie above the picture and nothing
    // would show.
    cases.push_back({"lometric_turns_y_upwards", e.Finish(), {{20, 20, R}, {5, 5, kBack}, {35, 35, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // The red brush is selected after the save, so restoring, with -1 for the latest save, brings
    // the initial objects back: white inside and a black outline at column 10.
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
    // The clip ends before column 20. The rectangle goes to 41 because without a pen it is one
    // pixel smaller, so 41 is needed to fill all 40 columns.
    e.Rec(kIntersectClip, {0, 0, 20, 40}).Rec(kRectangle, {0, 0, 41, 41});
    cases.push_back(
        {"intersect_clip_limits_drawing", e.Finish(), {{10, 20, G}, {19, 20, G}, {20, 20, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreateBrush, {1, 0, Ref(0x0000FF), 0}).Rec(kSelectObject, {1});
    // The triangle is (10, 10), (30, 10), (30, 30), closed along its diagonal. (27, 15) is above
    // that diagonal and filled; (12, 27) is below it and stays.
    e.Rec(kBeginPath, {}).Rec(kMoveTo, {10, 10}).Rec(kLineTo, {30, 10}).Rec(kLineTo, {30, 30});
    e.Rec(kCloseFigure, {}).Rec(kEndPath, {});
    // Drawing records in a path only build it: nothing shows before the fill.
    e.Rec(kFillPath, {0, 0, 0, 0});
    cases.push_back({"path_filled", e.Finish(), {{27, 15, B}, {12, 27, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // The two pixels a side are stretched to 20, so each source pixel becomes a block of 10 x 10
    // and the points tested are the middles of the blocks.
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
    // Type 200 is a number without a known record behind it. The player has to step over it by its
    // size, as over the comment, and still draw the rectangle that follows.
    e.Raw(kComment, comment).Rec(200, {1, 2, 3});
    WithBrushAndPen(e, 0xFF0000, 0xFF0000).Rec(kRectangle, {0, 0, 5, 5});
    cases.push_back({"comments_and_unknown_records_skipped", e.Finish(), {{2, 2, R}, {20, 20, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // After the bounds come the number of polygons, the number of points in all, one count for
    // each polygon and then the points. No brush is selected, so the first triangle is white
    // inside.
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
  // A refused metafile stops the test here, so one failure is reported and not one for each pixel.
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
  // WMF create records carry no handle: a new object takes the lowest free slot. The numbers 0 and
  // 1 hold just when this comes first in the file.
  const uint32_t b = Ref(brush), p = Ref(pen);
  return w.Rec(kWCreateBrush, {0, static_cast<int32_t>(b & 0xFFFF), static_cast<int32_t>(b >> 16), 0})
      .Rec(kWSelectObject, {0})
      .Rec(kWCreatePen, {0, 0, 0, static_cast<int32_t>(p & 0xFFFF), static_cast<int32_t>(p >> 16)})
      .Rec(kWSelectObject, {1});
}

MetaBytes WmfStretchDib(const MetaBytes& dib, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dibW = 2,
                        int32_t dibH = 2, uint32_t rop = 0x00CC0020, uint16_t usage = 0) {
  MetaBytes p;
  // WMF stores the parameters of a call in reverse, so the source size and corner come before the
  // destination, and heights and y before widths and x. The operation is 32 bits and the usage 16.
  Put32(p, rop);
  Put16(p, usage);
  for (int32_t v : {dibH, dibW, 0, 0, h, w, y, x}) Put16(p, static_cast<uint32_t>(v));
  p.insert(p.end(), dib.begin(), dib.end());
  return p;
}

std::vector<PixelCase> WmfCases() {
  std::vector<PixelCase> cases;
  {
    WmfBytes w(kSide, kSide);
    // The sides come as bottom, right, top, left, so this is the square from (10, 10) to (30, 30)
    // with the same exclusive edges as in the EMF case.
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
    // Polygon points are an exception to the reversed order: the count comes first and each point
    // is x, then y.
    WmfBrushAndPen(w, 0x0000FF, 0x0000FF).Rec(kWPolygon, {3, 0, 0, 39, 0, 0, 39});
    cases.push_back({"polygon", w.Finish(), {{5, 5, B}, {35, 35, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    // The polyline gives x before y, but MoveTo and LineTo give y before x: {2, 7} is the point
    // (7, 2). The pixel (7, 20) is red just if that order is respected.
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
    // 80 units fill 40 pixels, so 20 to 60 becomes 10 to 30. (32, 32) would be red if the window
    // extent were ignored.
    cases.push_back(
        {"window_extent_scales", w.Finish(), {{12, 12, R}, {28, 28, R}, {8, 8, kBack}, {32, 32, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    // The first clip keeps columns 0 to 19 and the one after the restore 20 to 39. If the restore
    // failed to bring the old clip back, the two would have nothing in common and (30, 20) would
    // stay untouched.
    WmfBrushAndPen(w, 0x00FF00, 0x00FF00).Rec(kWSaveDc, {}).Rec(kWIntersectClip, {40, 20, 0, 0});
    w.Rec(kWRestoreDc, {-1}).Rec(kWIntersectClip, {40, 40, 0, 20}).Rec(kWRectangle, {41, 41, 0, 0});
    cases.push_back({"clip_after_restore", w.Finish(), {{30, 20, G}, {10, 20, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    // Drawn away from the origin at (20, 20), so swapped x and y or a source corner taken for the
    // destination would show at (5, 5).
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

// --- Pattern brushes, raster operations and palette DIBs ---

enum : uint32_t {
  kSetRop2 = 20,
  kSetBkColor = 25,
  kSelectPalette = 48,
  kCreatePalette = 49,
  kBitBlt = 76,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrush = 94
};
enum : uint16_t {
  kWSetBkMode = 0x0102,
  kWSetRop2 = 0x0104,
  kWSetBkColor = 0x0201,
  kWSetTextColor = 0x0209,
  kWSelectPalette = 0x0234,
  kWPatBlt = 0x061D,
  kWExtTextOut = 0x0A32,
  kWDibCreatePatternBrush = 0x0142,
  kWCreatePatternBrush = 0x01F9
};
// Bits 16 to 23 of an operation are its truth table over pattern, source and destination: 0x66 is
// source xor destination, 0x88 is and, 0x5A is pattern xor destination and 0x55 inverts the
// destination.
constexpr uint32_t kSrcInvert = 0x00660046, kSrcAnd = 0x008800C6, kPatInvert = 0x005A0049,
                   kDstInvert = 0x00550009;
constexpr uint32_t Y = 0xFFFFFF00;

// kBack (0x123456) xor'ed, and'ed or inverted.
constexpr uint32_t Xor(uint32_t rgb) { return 0xFF000000u | ((kBack ^ rgb) & 0xFFFFFF); }
// The inverse of 0x123456 is 0xEDCBA9. The alpha is set again because the operations work on the
// colour and the output has to stay opaque.
constexpr uint32_t kBackInverted = 0xFF000000u | (~kBack & 0xFFFFFF);

// CREATEDIBPATTERNBRUSHPT or CREATEMONOBRUSH of a packed DIB (its BITMAPINFO `infoBytes` long) in handle 1.
MetaBytes PatternBrushRecord(const MetaBytes& dib, uint32_t infoBytes, uint32_t usage = 0) {
  // Six words after the record's 8 bytes put the DIB at 32. For the 2 x 2 DIB with 40 bytes of
  // header the bits start at 72.
  MetaBytes p;
  for (uint32_t v :
       {1u, usage, 32u, infoBytes, 32u + infoBytes, static_cast<uint32_t>(dib.size() - infoBytes)})
    Put32(p, v);
  p.insert(p.end(), dib.begin(), dib.end());
  return p;
}

// BITBLT onto (x, 0, 10, 10) without a bitmap: bounds, destination, rop, source origin, source transform,
// source colour and usage, and four zeros for the bitmap's place.
MetaBytes BlitWithoutBitmap(int32_t x, uint32_t rop) {
  // The zero offsets and sizes at the end say that there is no bitmap. Operations that need a
  // source make no sense with it, so callers pass ones that use the destination or the brush.
  MetaBytes p;
  for (int64_t v : {0, 0, 0, 0}) Put32(p, static_cast<uint32_t>(v));
  for (int32_t v : {x, 0, 10, 10}) Put32(p, static_cast<uint32_t>(v));
  Put32(p, rop);
  for (int i = 0; i < 14; ++i) Put32(p, 0);
  return p;
}

// A 1-bit DIB 8 x 2 with the table black, white: set bits alternate, starting set in the top row.
MetaBytes MonoDib() {
  // The two table entries make the BITMAPINFO 48 bytes long, which callers must pass on as
  // `infoBytes`.
  MetaBytes table;
  for (uint32_t v : {0x000000u, 0xFFFFFFu}) Put32(table, v);
  return testing::DibIndexed(8, 2, 1, 2, table, {1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1});
}

// A 16-bit (5-5-5) DIB one row high with the given pixels.
MetaBytes Dib555(const std::vector<uint16_t>& pixels) {
  // A plain 40-byte header with compression 0, which for 16 bits means 5 bits a channel with red
  // on top. The row is padded to whole words, as a DIB requires.
  MetaBytes b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(pixels.size()));
  Put32(b, 1);
  Put16(b, 1);
  Put16(b, 16);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (uint16_t v : pixels) Put16(b, v);
  while (b.size() % 4) b.push_back(0);
  return b;
}

// An 8-bit DIB 2 x 1 whose table holds the 16-bit palette indexes 1, 0 and whose pixels are 0, 1.
MetaBytes PaletteColoursDib() {
  // The table entries are two bytes each in this usage, so the header and table take 44 bytes, not
  // 48. Pixel 0 leads to palette entry 1 and pixel 1 to entry 0, so a player that skips the table
  // draws the colours swapped.
  MetaBytes table;
  Put16(table, 1);
  Put16(table, 0);
  return testing::DibIndexed(2, 1, 8, 2, table, {0, 1});
}

std::vector<PixelCase> PaintedCases() {
  std::vector<PixelCase> cases;
  const uint32_t red = Ref(0xFF0000), blue = Ref(0x0000FF);
  {
    EmfBytes e(kSide, kSide);
    // The tile repeats every 2 pixels from (0, 0), so the parity of x and y decides the colour:
    // (21, 10) is odd, even and gives green. The points far from the origin catch a tile that is
    // started again at some other place.
    e.Raw(kCreateDibPatternBrush, PatternBrushRecord(Dib2x2(), 40));
    e.Rec(kSelectObject, {1}).Rec(kSelectObject, {kNullPen}).Rec(kRectangle, {0, 0, 41, 41});
    cases.push_back({"emf_dib_pattern_brush_tiles_from_the_origin",
                     e.Finish(),
                     {{0, 0, R}, {1, 0, G}, {0, 1, B}, {1, 1, Y}, {10, 10, R}, {21, 10, G}, {31, 31, Y}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // Set bits take the background colour and clear bits the text colour, whatever the brush's own
    // table says. The top row starts with a set bit, so (0, 0) is blue and (1, 0) red; a player
    // using the table would draw white and black.
    e.Rec(kSetTextColor, {red}).Rec(kSetBkColor, {blue});
    e.Raw(kCreateMonoBrush, PatternBrushRecord(MonoDib(), 48));
    e.Rec(kSelectObject, {1}).Rec(kSelectObject, {kNullPen}).Rec(kRectangle, {0, 0, 41, 41});
    cases.push_back({"emf_mono_brush_draws_in_the_text_and_background_colours",
                     e.Finish(),
                     {{0, 0, B}, {1, 0, R}, {0, 1, R}, {1, 1, B}, {8, 0, B}, {9, 2, R}}});
  }
  {
    WmfBytes w(kSide, kSide);
    MetaBytes brush;
    Put16(brush, 6);  // BS_DIBPATTERNPT
    Put16(brush, 0);  // DIB_RGB_COLORS
    const MetaBytes dib = Dib2x2();
    brush.insert(brush.end(), dib.begin(), dib.end());
    w.Raw(kWDibCreatePatternBrush, brush).Rec(kWSelectObject, {0});
    // Pen style 5 draws no outline, which is why the rectangle runs to 41 to cover the whole
    // output.
    w.Rec(kWCreatePen, {5, 0, 0, 0, 0}).Rec(kWSelectObject, {1}).Rec(kWRectangle, {41, 41, 0, 0});
    cases.push_back({"wmf_dib_pattern_brush", w.Finish(), {{2, 2, R}, {3, 2, G}, {2, 3, B}, {3, 3, Y}}});
  }
  {
    WmfBytes w(kSide, kSide);
    w.Rec(kWSetTextColor, {static_cast<int32_t>(red & 0xFFFF), static_cast<int32_t>(red >> 16)});
    w.Rec(kWSetBkColor, {static_cast<int32_t>(blue & 0xFFFF), static_cast<int32_t>(blue >> 16)});
    MetaBytes brush;
    // The head of an old bitmap is ten bytes, and rows are padded to two bytes, not four. 0xAA
    // starts with a set bit and 0x55 with a clear one, so the rows alternate in the background and
    // text colours.
    for (uint32_t v : {0u, 8u, 2u, 2u}) Put16(brush, v);  // type, width, height, bytes a row
    brush.push_back(1);                                   // planes
    brush.push_back(1);                                   // bits a pixel
    brush.insert(brush.end(), 4 + 18, 0);                 // unused bits pointer, reserved
    for (uint8_t v : {0xAA, 0x00, 0x55, 0x00}) brush.push_back(v);
    w.Raw(kWCreatePatternBrush, brush).Rec(kWSelectObject, {0});
    w.Rec(kWCreatePen, {5, 0, 0, 0, 0}).Rec(kWSelectObject, {1}).Rec(kWRectangle, {41, 41, 0, 0});
    cases.push_back({"wmf_mono_pattern_brush_of_an_old_bitmap",
                     w.Finish(),
                     {{2, 2, B}, {3, 2, R}, {2, 3, R}, {3, 3, B}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // Xor with green turns 0x34 into 0xCB and leaves the other channels, giving 0x12CB56. The
    // second copy keeps just the low four bits of each channel: 0x123456 and 0x0F0F0F is 0x020406.
    e.Raw(kStretchDiBits, StretchDiBits(Dib24(1, 1, {0x00FF00}), 0, 0, 10, 10, 1, 1, kSrcInvert));
    e.Raw(kStretchDiBits, StretchDiBits(Dib24(1, 1, {0x0F0F0F}), 20, 0, 10, 10, 1, 1, kSrcAnd));
    cases.push_back({"emf_blits_combine_the_dib_with_the_pixels",
                     e.Finish(),
                     {{5, 5, Xor(0x00FF00)}, {25, 5, 0xFF020406}, {15, 5, kBack}, {5, 15, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // The red brush is selected for both blits. Inverting must ignore it, while the xor turns the
    // red channel 0x12 into 0xED and leaves green and blue.
    e.Rec(kCreateBrush, {1, 0, red, 0}).Rec(kSelectObject, {1});
    e.Raw(kBitBlt, BlitWithoutBitmap(0, kDstInvert)).Raw(kBitBlt, BlitWithoutBitmap(20, kPatInvert));
    cases.push_back({"emf_blits_without_a_bitmap_invert_the_pixels_or_xor_the_brush",
                     e.Finish(),
                     {{5, 5, kBackInverted}, {25, 5, Xor(0xFF0000)}, {15, 5, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    e.Rec(kCreateBrush, {1, 0, Ref(0x00FF00), 0}).Rec(kSelectObject, {1}).Rec(kSelectObject, {kNullPen});
    // The mix applies to shapes drawn after it and stays until it is changed. Inverting ignores
    // the brush, so the second square shows the inverse of the background and no green.
    e.Rec(kSetRop2, {7}).Rec(kRectangle, {0, 0, 10, 10});   // R2_XORPEN
    e.Rec(kSetRop2, {6}).Rec(kRectangle, {20, 0, 30, 10});  // R2_NOT
    cases.push_back({"emf_setrop2_draws_shapes_by_their_mix",
                     e.Finish(),
                     {{5, 5, Xor(0x00FF00)}, {25, 5, kBackInverted}, {15, 5, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    w.Rec(kWCreateBrush, {0, static_cast<int32_t>(red & 0xFFFF), static_cast<int32_t>(red >> 16), 0})
        .Rec(kWSelectObject, {0});
    // The operation is split into low and high word, followed by height, width, y and x. It uses
    // the brush that was selected before; the mix set further down affects the rectangle alone.
    w.Rec(kWPatBlt,
          {static_cast<int32_t>(kPatInvert & 0xFFFF), static_cast<int32_t>(kPatInvert >> 16), 10, 10, 0, 0});
    w.Rec(kWCreatePen, {5, 0, 0, 0, 0}).Rec(kWSelectObject, {1});
    w.Rec(kWSetRop2, {6}).Rec(kWRectangle, {10, 30, 0, 20});
    cases.push_back({"wmf_patblt_and_setrop2",
                     w.Finish(),
                     {{5, 5, Xor(0xFF0000)}, {25, 5, kBackInverted}, {15, 5, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    MetaBytes palette;
    Put32(palette, 1);
    Put16(palette, 0x300);
    Put16(palette, 2);
    for (uint32_t v : {0x000000FFu, 0x00FF0000u}) Put32(palette, v);  // red, then blue (R, G, B, flags)
    e.Raw(kCreatePalette, palette).Rec(kSelectPalette, {1});
    // Usage 1 marks a table of palette indexes, 44 bytes with the header. Pixel 0 goes through
    // table entry 1 to blue and pixel 1 through entry 0 to red.
    e.Raw(kStretchDiBits, StretchDiBits(PaletteColoursDib(), 0, 0, 20, 10, 2, 1, 0x00CC0020, 1, 44));
    // Without a colour table the pixels index the palette themselves.
    e.Raw(kStretchDiBits, StretchDiBits(testing::DibIndexed(2, 2, 1, 0, {}, {1, 0, 0, 1}), 0, 20, 20, 20, 2,
                                        2, 0x00CC0020, 2, 40));
    // In the second DIB bit 1 is palette entry 1, blue, and bit 0 is red, so its rows read blue,
    // red and red, blue. Unlike in the first DIB, no table swaps them.
    cases.push_back(
        {"emf_dibs_of_palette_indexes_take_the_selected_palette",
         e.Finish(),
         {{5, 5, B}, {15, 5, R}, {5, 25, B}, {15, 25, R}, {5, 35, R}, {15, 35, B}, {25, 5, kBack}}});
  }
  {
    // Five-bit channels widen to the nearest 8-bit level: 16 to 132, 20 to 165 (truncated 131, 164).
    EmfBytes e(kSide, kSide);
    e.Raw(kStretchDiBits,
          StretchDiBits(Dib555({16 << 10 | 20 << 5 | 31, 1 << 10 | 30 << 5}), 0, 0, 20, 10, 2, 1));
    // 16 * 255 / 31 is 131.6, so 132 or 0x84, and 20 gives 164.5, rounded to 165 or 0xA5. In the
    // second pixel 1 becomes 8 and 30 becomes 247, or 0xF7.
    cases.push_back({"emf_dib_of_16_bits_widens_to_the_nearest_level",
                     e.Finish(),
                     {{5, 5, 0xFF84A5FF}, {15, 5, 0xFF08F700}, {5, 15, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    // Each palette entry is two words: red and green in the first, low byte first, blue and the
    // flags in the second. The palette takes slot 0 like any other object, and that slot is what
    // gets selected.
    w.Rec(kWCreatePalette, {0x300, 2, 0x00FF, 0x0000, 0x0000, 0x00FF});  // red, blue
    w.Rec(kWSelectPalette, {0});
    w.Raw(kWStretchDib, WmfStretchDib(PaletteColoursDib(), 0, 0, 20, 10, 2, 1, 0x00CC0020, 1));
    cases.push_back({"wmf_dib_of_palette_indexes_takes_the_selected_palette",
                     w.Finish(),
                     {{5, 5, B}, {15, 5, R}, {5, 15, kBack}}});
  }
  return cases;
}

class PaintedRecords : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PaintedRecords, DrawExpectedPixels) {
  const Played p = Play(GetParam().bytes);
  ASSERT_TRUE(p.ok);
  for (const auto& [x, y, colour] : GetParam().expected)
    EXPECT_EQ(p.At(x, y), colour) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, PaintedRecords, ::testing::ValuesIn(PaintedCases()),
                         [](const auto& info) { return info.param.name; });

// --- Copies of bitmaps beyond plain blits, colour pattern brushes of old bitmaps, opaque text rectangles
// (records laid out from their documented fields) ---

enum : uint32_t { kMaskBlt = 78, kPlgBlt = 79, kAlphaBlend = 114, kTransparentBlt = 116 };

// A 32-bit DIB w x 1 whose pixels are 0xAARRGGBB (premultiplied where the alpha counts).
MetaBytes Dib32Row(const std::vector<uint32_t>& pixels) {
  // Pixels of four bytes need no padding at the end of the row. The top byte is the alpha, which a
  // plain copy ignores and an alpha blend may use.
  MetaBytes b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(pixels.size()));
  Put32(b, 1);
  Put16(b, 1);
  Put16(b, 32);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (uint32_t v : pixels) Put32(b, v);
  return b;
}

// ALPHABLEND or TRANSPARENTBLT of the whole `dib` (BITMAPINFO of 40 bytes) onto (x, y, w, h): bounds,
// destination, the blend function or transparent colour, source origin and transform, background and
// usage, the DIB's offsets and sizes (after the 108 bytes of the record's fields), source size.
MetaBytes StretchedCopy(const MetaBytes& dib, int32_t dibW, int32_t dibH, int32_t x, int32_t y, int32_t w,
                        int32_t h, uint32_t word) {
  MetaBytes p;
  for (int32_t v : {0, 0, 0, 0, x, y, w, h}) Put32(p, static_cast<uint32_t>(v));
  Put32(p, word);
  for (int i = 0; i < 2 + 6 + 2; ++i) Put32(p, 0);  // source origin, transform, background, usage
  // The record's own fields end at 108. The 40 bytes of header follow, so the bits start at 148.
  for (uint32_t v : {108u, 40u, 148u, static_cast<uint32_t>(dib.size() - 40)}) Put32(p, v);
  for (int32_t v : {dibW, dibH}) Put32(p, static_cast<uint32_t>(v));
  p.insert(p.end(), dib.begin(), dib.end());
  return p;
}

// Source and mask DIB fields of MASKBLT and PLGBLT after their own fields, which end at `fixedEnd`: the
// source's usage, offsets and sizes, the mask's origin, usage, offsets and sizes, then the DIBs.
void PutSourceAndMask(MetaBytes& p, uint32_t fixedEnd, const MetaBytes& dib, const MetaBytes& mask) {
  // The mask is placed right behind the source. For MASKBLT with the 2 x 2 DIB of 56 bytes this is
  // 128 + 56 = 184, and its bits start 48 bytes later at 232.
  const uint32_t maskAt = fixedEnd + static_cast<uint32_t>(dib.size());
  for (uint32_t v : {0u, fixedEnd, 40u, fixedEnd + 40, static_cast<uint32_t>(dib.size() - 40)}) Put32(p, v);
  Put32(p, 0);  // mask origin
  Put32(p, 0);
  Put32(p, 0);  // mask usage
  if (mask.empty()) {
    // Zero offsets and sizes mean that there is no mask, which the player must take as set
    // everywhere.
    for (int i = 0; i < 4; ++i) Put32(p, 0);
  } else {
    for (uint32_t v : {maskAt, 48u, maskAt + 48, static_cast<uint32_t>(mask.size() - 48)}) Put32(p, v);
  }
  p.insert(p.end(), dib.begin(), dib.end());
  p.insert(p.end(), mask.begin(), mask.end());
}

// MASKBLT of the whole 2 x 2 `dib` onto (x, 0, 2, 2) through `mask` with the operations of `rop4`.
MetaBytes MaskBlt(const MetaBytes& dib, const MetaBytes& mask, int32_t x, uint32_t rop4) {
  MetaBytes p;
  for (int32_t v : {0, 0, 0, 0, x, 0, 2, 2}) Put32(p, static_cast<uint32_t>(v));
  // The top byte of `rop4` is the operation where the mask is clear and the lower three bytes are
  // the one where it is set: 0xAACC0020 copies the source or leaves the pixel alone.
  Put32(p, rop4);
  for (int i = 0; i < 2 + 6 + 1; ++i) Put32(p, 0);  // source origin, transform, background
  PutSourceAndMask(p, 128, dib, mask);
  return p;
}

// PLGBLT of the whole 2 x 2 `dib` with its upper left, upper right and lower left corners at `corners`.
MetaBytes PlgBlt(const MetaBytes& dib, const MetaBytes& mask, std::array<int32_t, 6> corners) {
  MetaBytes p;
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  // Three corners define the parallelogram, and the fourth follows from them. Since each corner is
  // given separately, the copy can be turned or slanted, not just stretched.
  for (int32_t v : corners) Put32(p, static_cast<uint32_t>(v));
  for (int32_t v : {0, 0, 2, 2}) Put32(p, static_cast<uint32_t>(v));
  for (int i = 0; i < 6 + 1; ++i) Put32(p, 0);  // transform, background
  PutSourceAndMask(p, 140, dib, mask);
  return p;
}

// A 1-bit 2 x 2 mask, its bits given top row first, with the table black, white.
MetaBytes Mask2x2(std::vector<uint8_t> bits) {
  MetaBytes table;
  for (uint32_t v : {0x000000u, 0xFFFFFFu}) Put32(table, v);
  return testing::DibIndexed(2, 2, 1, 2, table, bits);
}

// CREATEPATTERNBRUSH of an old device bitmap: head, reserved bytes, rows (each a line per plane).
MetaBytes OldBitmapBrush(int32_t w, int32_t h, uint8_t bits, const MetaBytes& rows, uint8_t planes = 1) {
  MetaBytes brush;
  // Each line is rounded up to whole 16-bit words: two pixels of 24 bits take 6 bytes, two of 4
  // bits take 2. With several planes this is the length of a single plane's line, not of the whole
  // row.
  const auto stride = static_cast<uint32_t>((w * bits + 15) / 16 * 2);
  for (uint32_t v : {0u, static_cast<uint32_t>(w), static_cast<uint32_t>(h), stride}) Put16(brush, v);
  brush.push_back(planes);
  brush.push_back(bits);
  brush.insert(brush.end(), 4 + 18, 0);
  brush.insert(brush.end(), rows.begin(), rows.end());
  return brush;
}

std::vector<PixelCase> CopyCases() {
  std::vector<PixelCase> cases;
  const uint32_t red = Ref(0xFF0000);
  {
    EmfBytes e(kSide, kSide);
    // The right half of the source is exactly the transparent colour, so the background stays
    // there. The area is 20 wide, and (25, 5) checks that nothing is drawn beyond it.
    e.Raw(kTransparentBlt,
          StretchedCopy(Dib24(2, 1, {0xFF0000, 0x00FF00}), 2, 1, 0, 0, 20, 10, Ref(0x00FF00)));
    cases.push_back({"transparentblt_leaves_the_transparent_colour_out",
                     e.Finish(),
                     {{5, 5, R}, {15, 5, kBack}, {25, 5, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // Half the white of the source over 0x123456: 0x12 → 137, 0x34 → 154, 0x56 → 171.
    e.Raw(kAlphaBlend, StretchedCopy(Dib24(1, 1, {0xFFFFFF}), 1, 1, 0, 0, 10, 10, 128u << 16));
    // Red premultiplied at half alpha, then a pixel of no alpha, at full constant alpha.
    e.Raw(kAlphaBlend,
          StretchedCopy(Dib32Row({0x80800000, 0x00000000}), 2, 1, 20, 0, 20, 10, 255u << 16 | 1u << 24));
    // For the second source the destination keeps 127 of 255: 128 + 18 * 127 / 255 is 137 or 0x89,
    // green 52 falls to 26 and blue 86 to 43. The red is already multiplied by its alpha; doing so
    // again would make it darker. The pixel without alpha changes nothing.
    cases.push_back({"alphablend_by_the_constant_and_by_the_source_alpha",
                     e.Finish(),
                     {{5, 5, 0xFF899AAB}, {25, 5, 0xFF891A2B}, {35, 5, kBack}, {15, 5, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // SRCCOPY where the mask is set, the pixels kept (0xAA) or blackness (0x00) where it is clear.
    e.Raw(kMaskBlt, MaskBlt(Dib2x2(), Mask2x2({1, 0, 0, 1}), 0, 0xAACC0020));
    // The same mask with 0x00 for the clear bits gives black, so keeping and blacking out are told
    // apart. The third copy has no mask, and (21, 0) and (20, 1), which the mask would have left
    // out, are drawn.
    e.Raw(kMaskBlt, MaskBlt(Dib2x2(), Mask2x2({1, 0, 0, 1}), 10, 0x00CC0020));
    e.Raw(kMaskBlt, MaskBlt(Dib2x2(), {}, 20, 0xAACC0020));
    cases.push_back({"maskblt_takes_the_foreground_operation_where_the_mask_is_set",
                     e.Finish(),
                     {{0, 0, R},
                      {1, 0, kBack},
                      {0, 1, kBack},
                      {1, 1, Y},
                      {10, 0, R},
                      {11, 0, K},
                      {10, 1, K},
                      {11, 1, Y},
                      {21, 0, G},
                      {20, 1, B}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // A quarter turn: the source's x runs down from (30, 20), its y to the left.
    e.Raw(kPlgBlt, PlgBlt(Dib2x2(), {}, {30, 0, 30, 20, 10, 0}));
    // The second copy lies 20 rows lower and its mask keeps the upper right and lower left source
    // pixels. After the turn these are green at (25, 35) and blue at (15, 25), while the places of
    // red and yellow stay untouched.
    e.Raw(kPlgBlt, PlgBlt(Dib2x2(), Mask2x2({0, 1, 1, 0}), {30, 20, 30, 40, 10, 20}));
    cases.push_back({"plgblt_copies_onto_the_parallelogram_where_the_mask_is_set",
                     e.Finish(),
                     {{25, 5, R},
                      {25, 15, G},
                      {15, 5, B},
                      {15, 15, Y},
                      {35, 5, kBack},
                      {5, 5, kBack},
                      {25, 25, kBack},
                      {25, 35, G},
                      {15, 25, B},
                      {15, 35, kBack}}});
  }
  {
    EmfBytes e(kSide, kSide);
    // Mode 1 leaves the background of text transparent, but the opaque option fills its rectangle
    // all the same. The text is empty, so the fill cannot depend on there being characters.
    e.Rec(kSetBkMode, {1}).Rec(kSetBkColor, {red});
    e.Raw(kTextOutW, TextOutW(0, 0, "", 2, {0, 0, 20, 10}));  // ETO_OPAQUE
    cases.push_back({"emf_text_opaque_rectangle_whatever_the_background_mode",
                     e.Finish(),
                     {{0, 0, R}, {19, 9, R}, {20, 5, kBack}, {5, 10, kBack}}});
  }
  {
    WmfBytes w(kSide, kSide);
    w.Rec(kWSetBkMode, {1});
    w.Rec(kWSetBkColor, {static_cast<int32_t>(red & 0xFFFF), static_cast<int32_t>(red >> 16)});
    w.Rec(kWExtTextOut, {0, 0, 0, 2, 10, 10, 30, 20});  // y, x, no characters, ETO_OPAQUE, rectangle
    cases.push_back({"wmf_text_opaque_rectangle",
                     w.Finish(),
                     {{10, 10, R}, {29, 19, R}, {30, 15, kBack}, {15, 20, kBack}}});
  }
  // Expects the brush to be the first object of the file, in slot 0, so that the empty pen made
  // here lands in slot 1. It then paints the whole output and closes the file, so it must come
  // last.
  const auto filled = [](WmfBytes& w) {
    w.Rec(kWSelectObject, {0}).Rec(kWCreatePen, {5, 0, 0, 0, 0}).Rec(kWSelectObject, {1});
    return w.Rec(kWRectangle, {41, 41, 0, 0}).Finish();
  };
  {
    WmfBytes w(kSide, kSide);
    // Rows of three bytes a pixel, blue first, padded to whole words: red, green; blue, yellow.
    w.Raw(kWCreatePatternBrush,
          OldBitmapBrush(2, 2, 24, {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF}));
    // The rows are read top first, unlike those of a DIB. (12, 13) is even, odd and so takes the
    // lower left blue, which shows that the tile repeats.
    cases.push_back({"wmf_pattern_brush_of_an_old_24_bit_bitmap",
                     filled(w),
                     {{2, 2, R}, {3, 2, G}, {2, 3, B}, {3, 3, Y}, {12, 13, B}}});
  }
  {
    WmfBytes w(kSide, kSide);
    // The standard palette's red (9) and blue (12).
    w.Raw(kWCreatePatternBrush, OldBitmapBrush(2, 1, 4, {0x9C, 0}));
    // The left pixel is in the high half of the byte. The tile is one row high, so (3, 7) is blue
    // as it would be in row 0.
    cases.push_back({"wmf_pattern_brush_of_an_old_16_colour_bitmap", filled(w), {{2, 2, R}, {3, 7, B}}});
  }
  {
    WmfBytes w(kSide, kSide);
    // Four planes of one bit, plane p bit p of the standard palette's index: red (9) and blue (12) in
    // the top row, blue and red below. Each row holds the four planes' lines, a word each.
    const MetaBytes rows = {0x80, 0, 0, 0, 0x40, 0, 0xC0, 0,   // 9 = planes 0 and 3, 12 = planes 2 and 3
                            0x40, 0, 0, 0, 0x80, 0, 0xC0, 0};  // 12, 9
    // The leftmost pixel is the top bit of each line. In the top row the left pixel is set in
    // planes 0 and 3, 1 + 8 = 9, and the right one in planes 2 and 3, 4 + 8 = 12.
    w.Raw(kWCreatePatternBrush, OldBitmapBrush(2, 2, 1, rows, 4));
    cases.push_back({"wmf_pattern_brush_of_an_old_bitmap_of_four_planes",
                     filled(w),
                     {{2, 2, R}, {3, 2, B}, {2, 3, B}, {3, 3, R}, {12, 13, B}}});
  }
  {
    WmfBytes w(kSide, kSide);
    // Three planes of 8 bits: blue, green and red bytes of one colour each.
    w.Raw(kWCreatePatternBrush, OldBitmapBrush(1, 1, 8, {0x00, 0, 0xFF, 0, 0xFF, 0}, 3));
    // The blue plane holds 0 and the green and red planes 0xFF, which makes yellow. Each plane has
    // a byte of padding, so reading the planes without it would give another colour.
    cases.push_back({"wmf_pattern_brush_of_an_old_bitmap_of_three_byte_planes", filled(w), {{2, 2, Y}}});
  }
  {
    WmfBytes w(kSide, kSide);
    MetaBytes brush;
    Put16(brush, 3);  // BS_PATTERN: the DIB is of RGB colours whatever the usage
    Put16(brush, 1);  // DIB_PAL_COLORS
    const MetaBytes dib = Dib2x2();
    brush.insert(brush.end(), dib.begin(), dib.end());
    // Usage 1 would turn the table into palette indexes, but no palette is selected and style 3
    // overrides it. The four colours must come out as they stand in the DIB.
    w.Raw(kWDibCreatePatternBrush, brush);
    cases.push_back(
        {"wmf_dib_pattern_brush_of_an_old_bitmap", filled(w), {{2, 2, R}, {3, 2, G}, {2, 3, B}, {3, 3, Y}}});
  }
  return cases;
}

class CopyRecords : public ::testing::TestWithParam<PixelCase> {};

TEST_P(CopyRecords, DrawExpectedPixels) {
  const Played p = Play(GetParam().bytes);
  ASSERT_TRUE(p.ok);
  for (const auto& [x, y, colour] : GetParam().expected)
    EXPECT_EQ(p.At(x, y), colour) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyRecords, ::testing::ValuesIn(CopyCases()),
                         [](const auto& info) { return info.param.name; });

// The pixels of the area that differ from the background.
int32_t ChangedIn(const Played& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The right and bottom limits are exclusive, so two areas sharing an edge count no pixel twice.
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
  // Alignment 0 makes (2, 20) the upper left corner of the text. The counts demand ink below and
  // to the right of it and none above row 19 or left of column 2.
  e.Rec(kSetTextAlign, {0}).Raw(kTextOutW, TextOutW(2, 20, "HH"));
  const Played p = Play(e.Finish());
  ASSERT_TRUE(p.ok);
  EXPECT_GT(ChangedIn(p, 2, 20, 40, 40), 20);
  EXPECT_EQ(ChangedIn(p, 0, 0, 40, 19), 0);
  EXPECT_EQ(ChangedIn(p, 0, 0, 2, 40), 0);
  bool red = false;
  // Looks for a pixel of pure red, since the edges of letters may be blended with the background
  // and have no colour that can be foretold.
  for (uint32_t px : p.pixels) red = red || px == R;
  EXPECT_TRUE(red);
}

TEST(MetafileText, WmfTextOutWithOpaqueBackgroundFillsTheTextCell) {
  WmfBytes w(kSide, kSide);
  const uint32_t white = Ref(0xFFFFFF);
  // No background mode is set, so the initial opaque one is in force and the cell behind the
  // letters is filled with white.
  w.Rec(kWCreateFont, {-16, 0, 0, 0, 400, 0, 0, 0, 0}).Rec(kWSelectObject, {0});
  w.Rec(0x0201, {static_cast<int32_t>(white & 0xFFFF), static_cast<int32_t>(white >> 16)});  // SETBKCOLOR
  // The character count, two characters in one word with the first in the low byte, then y and x.
  // White at (4, 11) and more than 100 changed pixels show that the cell is filled, not just the
  // strokes.
  w.Rec(kWTextOut, {2, 'H' | 'H' << 8, 10, 4});
  const Played p = Play(w.Finish());
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.At(4, 11), W);
  EXPECT_EQ(ChangedIn(p, 0, 0, 40, 9), 0);
  EXPECT_GT(ChangedIn(p, 4, 10, 40, 30), 100);
}

// Six letters of 16 pixels reach far past x = 14; the clip region, or the record's own clipping rectangle,
// cuts them there.
TEST(MetafileText, TextIsCutByTheClipRegionAndByItsClippingRectangle) {
  struct Case {
    const char* name;
    MetaBytes bytes;
  };
  constexpr int32_t kCut = 14;
  constexpr int32_t kHH = 'H' | 'H' << 8;
  // Returns a new metafile at each call with font, transparent background and text colour in
  // place, so no clip or text carries over from one case to the next.
  const auto emf = [] {
    EmfBytes e(kSide, kSide);
    e.Raw(kCreateFontW, Font(-16)).Rec(kSelectObject, {3}).Rec(kSetBkMode, {1});
    e.Rec(kSetTextColor, {Ref(0xFF0000)});
    return e;
  };
  const auto wmf = [] {
    WmfBytes w(kSide, kSide);
    w.Rec(kWCreateFont, {-16, 0, 0, 0, 400, 0, 0, 0, 0}).Rec(kWSelectObject, {0}).Rec(kWSetBkMode, {1});
    return w;
  };
  // Option 4 makes the record's rectangle cut the text, and the other pair uses the clip region.
  // In the WMF text record the position comes first, then count, options and rectangle, and the
  // characters last.
  const std::vector<Case> cases = {
      {"emf, clip region",
       emf().Rec(kIntersectClip, {0, 0, kCut, 40}).Raw(kTextOutW, TextOutW(2, 10, "HHHHHH")).Finish()},
      {"emf, clipping rectangle",
       emf().Raw(kTextOutW, TextOutW(2, 10, "HHHHHH", 4, {0, 0, kCut, 40})).Finish()},
      {"wmf, clip region",
       wmf().Rec(kWIntersectClip, {40, kCut, 0, 0}).Rec(kWTextOut, {6, kHH, kHH, kHH, 10, 2}).Finish()},
      {"wmf, clipping rectangle",
       wmf().Rec(kWExtTextOut, {10, 2, 6, 4, 0, 0, kCut, 40, kHH, kHH, kHH}).Finish()},
  };
  for (const Case& c : cases) {
    const Played p = Play(c.bytes);
    ASSERT_TRUE(p.ok) << c.name;
    // Ink left of the cut is required as well; otherwise a player that draws no text at all would
    // pass the check on the right side.
    EXPECT_GT(ChangedIn(p, 2, 0, kCut, kSide), 20) << c.name;
    EXPECT_EQ(ChangedIn(p, kCut, 0, kSide, kSide), 0) << c.name;
  }
}

TEST(MetafileInfo, EmfSizeComesFromTheFrameAndPaletteFromTheClosingRecord) {
  // A frame of 254 mm is 960 pixels at 96 per inch.
  EmfBytes e(254, 127);
  // The numbers come back without playing a record: 254 / 25.4 * 96 is 960, and half of it is 480.
  // The palette comes back in its stored order.
  const std::optional<MetafileInfo> info = ReadMetafileInfo(e.Finish({0x000001, 0x102030}));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->enhanced);
  EXPECT_EQ(info->width, 960);
  EXPECT_EQ(info->height, 480);
  EXPECT_EQ(info->palette, (std::vector<uint32_t>{0x000001, 0x102030}));
}

TEST(MetafileInfo, WmfSizeComesFromTheBoxAndUnitsAndPaletteFromItsFirstPalette) {
  // The box is 2880 units at 1440 to the inch, so 2 inches or 192 pixels, and 1 inch or 96 high.
  // In the palette words the blue value is the low byte of the second word, hence 0x000001 and
  // 0x000003.
  WmfBytes w(2880, 1440, 1440);
  w.Rec(kWCreatePalette, {0x300, 2, 0x0000, 0x0001, 0x0000, 0x0003});
  const std::optional<MetafileInfo> info = ReadMetafileInfo(w.Finish());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->enhanced);
  EXPECT_EQ(info->width, 192);
  EXPECT_EQ(info->height, 96);
  EXPECT_EQ(info->palette, (std::vector<uint32_t>{0x000001, 0x000003}));
}

// Metafiles that must be refused. Most of them start as a valid file or record with one field
// overwritten or one count too large, so a refusal points to that one check.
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
    // The EMF header is 108 bytes, so the first record starts there and its size is 4 bytes
    // further on. The true size is 24.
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
    // A size of 4 does not even cover the type and size fields. Accepting it would make the player
    // read the next record from the middle of this one.
    testing::Set32(b, 108 + 4, 4);
    cases.push_back({"emf_record_size_below_its_head", b});
  }
  // The cut at 60 bytes falls inside the header, before any record could be read.
  cases.push_back({"emf_truncated_header", FirstBytes(emf().Finish(), 60)});
  {
    MetaBytes b = emf().Finish();
    testing::Set32(b, 40, 0x12345678);
    cases.push_back({"emf_wrong_signature", b});
  }
  cases.push_back(
      {"emf_poly_count_beyond_record", emf().Rec(kPolyline, {0, 0, 0, 0, 1000, 0, 5, 39, 5}).Finish()});
  // The count is so large that four bytes a point no longer fit in 32 bits, so a length worked out
  // in that width would wrap round. The check has to hold for such counts too.
  cases.push_back(
      {"emf_poly16_count_beyond_record", emf().Rec(kPolygon16, {0, 0, 0, 0, 0x7FFFFFFF, 0, 0}).Finish()});
  // One polygon of 5 points is claimed while the record has 2 points in all. Each polygon's count
  // has to be checked against the total, not just the total against the record.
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
    // The height is at offset 8. The header stays valid, so the mistake appears when 1000 rows of
    // 8 bytes are compared with the 16 bytes that are there.
    testing::Set32(dib, 8, 1000);  // rows the bits do not hold
    cases.push_back({"dib_bits_shorter_than_rows",
                     emf().Raw(kStretchDiBits, StretchDiBits(dib, 0, 0, 5, 5, 2, 2)).Finish()});
  }
  {
    MetaBytes dib = Dib24(1, 1, {0});
    dib[14] = 8;                 // 8 bits a pixel: a palette of 256 colours should follow
    // A colour count of 0 means the full table for that depth: 256 entries of 4 bytes, 1024 bytes
    // that the record does not have.
    testing::Set32(dib, 32, 0);  // all of them
    cases.push_back({"dib_palette_beyond_record",
                     emf().Raw(kStretchDiBits, StretchDiBits(dib, 0, 0, 5, 5, 1, 1)).Finish()});
  }
  {
    MetaBytes rec = StretchDiBits(Dib2x2(), 0, 0, 5, 5, 2, 2);
    // Field offsets are counted from the start of the record, but this payload lacks the 8 bytes
    // of type and size, hence the subtraction.
    testing::Set32(rec, 48 - 8, 0x10000);  // offBmiSrc
    cases.push_back({"dib_offset_beyond_record", emf().Raw(kStretchDiBits, rec).Finish()});
  }
  {
    MetaBytes rec = TextOutW(0, 0, "ab");
    // The text needs 10000 bytes for 5000 characters, far more than the two it was laid out for.
    testing::Set32(rec, 44 - 8, 5000);  // nChars
    cases.push_back({"text_count_beyond_record", emf().Raw(kTextOutW, rec).Finish()});
  }
  {
    EmfBytes e = emf();
    // The saves are valid records, but none is restored, so the state stack would keep growing
    // with the file. Player and file have to part at this depth.
    for (int i = 0; i < 1025; ++i) e.Rec(kSaveDc, {});
    cases.push_back({"save_depth_over_the_cap", e.Finish()});
  }
  {
    MetaBytes b = WmfBytes(kSide, kSide).Rec(kWRectangle, {5, 5, 0, 0}).Finish();
    // The placeable header of 22 bytes and the WMF header of 18 put the first record at 40, and
    // its size comes first. It counts 16-bit words, so this claims 8192 bytes.
    testing::Set32(b, 40, 0x1000);
    cases.push_back({"wmf_record_past_the_end", b});
  }
  {
    MetaBytes b = WmfBytes(kSide, kSide).Rec(kWRectangle, {5, 5, 0, 0}).Finish();
    // With a size of zero the player would never move on to the next record, so it must stop with
    // a refusal.
    testing::Set32(b, 40, 0);
    cases.push_back({"wmf_record_size_zero", b});
  }
  // 500 points are claimed and the record has one. The text record after it claims 300 characters
  // and has three words in all for text and position.
  cases.push_back(
      {"wmf_polygon_count_beyond_record", WmfBytes(kSide, kSide).Rec(kWPolygon, {500, 0, 0}).Finish()});
  cases.push_back(
      {"wmf_textout_count_beyond_record", WmfBytes(kSide, kSide).Rec(kWTextOut, {300, 0, 0, 0}).Finish()});
  {
    MetaBytes dib = Dib2x2();
    // The width is at offset 4. A negative height has a meaning in a DIB, rows from the top, but a
    // negative width has none.
    testing::Set32(dib, 4, static_cast<uint32_t>(-2));  // negative width
    cases.push_back({"wmf_dib_negative_width",
                     WmfBytes(kSide, kSide).Raw(kWStretchDib, WmfStretchDib(dib, 0, 0, 5, 5)).Finish()});
  }
  cases.push_back({"not_a_metafile", MetaBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}});
  // No bytes at all: the player has to look at the length before it reads a signature.
  cases.push_back({"empty", MetaBytes{}});
  return cases;
}

class DamagedMetafile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedMetafile, IsRefused) {
  const Played p = Play(GetParam().bytes);
  // Just the result is checked. The pixels are left out because records before the damaged one may
  // already have been drawn.
  EXPECT_FALSE(p.ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedMetafile, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillory::metaplayer_test
