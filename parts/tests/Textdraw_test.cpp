// Text rendering: layout by alignment with mixed sizes, vertical columns right to left, margins and the
// measuring cap, frame profiles and rounded corners against hand-computed pixels, backgrounds and their
// page-0 transition, the stored look and its raw cache, sharp text factors and the sharp-render cache,
// and golden renders on the pinned Noto CJK fonts.
#include "parts/Textdraw.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Textobj.h"
#include "parts/tests/Pixels.h"
#include "platform/Codepage.h"
#include "platform/Richtext.h"
#include "platform/Textengine.h"
#include "render/Drawkind.h"
#include "render/Render.h"

namespace quillory::textdraw_test {
namespace {

using platform::CharFormat;
using platform::RichText;
using platform::TextAlign;
using testing::Bytes;
using testing::Pixels;

constexpr uint32_t kC1 = 0xFF102030, kC2 = 0xFFA0B0C0;

// A transform that moves target pixels by (dx, dy) into the part and scales by `zoom` around the origin.
DrawTransform Zoomed(double zoom, double dx = 0, double dy = 0) {
  DrawTransform t;
  t.toLocal = {1 / zoom, 0, dx / zoom, 0, 1 / zoom, dy / zoom};
  t.toTarget = {zoom, 0, -dx, 0, zoom, -dy};
  return t;
}

// The box of pixels with non-zero alpha inside `region` of the buffer (empty when none).
TRect InkBox(const TImg& img, TRect region) {
  region = Intersect(region, {0, 0, img.width(), img.height()});
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = region.top; y < region.bottom; ++y)
    for (int32_t x = region.left; x < region.right; ++x)
      if (img.Row(y)[x] >> 24)
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
  return box.left == INT32_MAX ? TRect{} : box;
}

// The runs of columns that hold ink, left to right.
std::vector<TRect> InkColumns(const TImg& img) {
  std::vector<TRect> runs;
  bool in = false;
  for (int32_t x = 0; x <= img.width(); ++x) {
    const bool ink = x < img.width() && !InkBox(img, {x, 0, x + 1, img.height()}).IsEmpty();
    if (ink && !in) runs.push_back({x, 0, x, 0});
    if (!ink && in) runs.back().right = x;
    in = ink;
  }
  for (TRect& r : runs) r = InkBox(img, {r.left, 0, r.right, img.height()});
  return runs;
}

// Plain text in the hidden rich edit, in "ＭＳ ゴシック" at `points`.
RichText& Content(const std::u16string& text, int32_t points) {
  RichText& rich = HiddenRichEdit();
  CharFormat f;
  f.SetPoints(points);
  rich.SetDefaultFormat(f);
  rich.SetPlainText(text);
  return rich;
}

void SetPoints(RichText& rich, int32_t start, int32_t length, int32_t points) {
  rich.ChangeFormat(start, length, [points](CharFormat& f) { f.SetPoints(points); });
}

platform::TextMetrics MetricsAt(int32_t height) { return platform::FontMetrics({"ＭＳ ゴシック", height}); }

class TextDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTextKind(); }
  void SetUp() override {
    MagnifiedTextFlag() = false;
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindText, 0);
  }
  void TearDown() override { MagnifiedTextFlag() = false; }
  TTextObjData& data() { return static_cast<TTextObjData&>(*part->kindData); }
  TVFile Stream(const std::string& suffix) {
    return TVFile(root->container.get(), part->GetFullPath() + suffix);
  }
  Bytes Read(const std::string& suffix) { return Stream(suffix).ReadWhole().value_or(Bytes{}); }
  void Put(const std::string& suffix, const Bytes& b) {
    TVFile f = Stream(suffix);
    f.Clear();
    f.Write(b.data(), static_cast<int64_t>(b.size()));
  }
  // A part of w x h holding `text` in its record's default format.
  void TextPart(int32_t w, int32_t h, const std::string& text) {
    part->SetSize(w, h, nullptr);
    part->text = text;
    data().Rtf.clear();
    data().NeedRender = 1;
  }
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

// --- layout ---

struct AlignCase {
  const char* name;
  TextAlign align;
};

class Alignment : public TextDraw, public ::testing::WithParamInterface<AlignCase> {};

// "H" at 20 points then "H" at 40 points on one line: left-aligned they share the baseline, centred the
// small one is raised by half the size difference, right-aligned each baseline lies its own size below
// the line's top (y + c - A is the cell top for a baseline A below it).
TEST_P(Alignment, MixedSizesFollowTheLineRule) {
  RichText& rich = Content(u"HH", 20);
  SetPoints(rich, 1, 1, 40);
  rich.SetAlign(0, 2, GetParam().align);
  TImg img(300, 100);
  data().RenderHorizontal(img, 0, 0, 1);
  const std::vector<TRect> glyphs = InkColumns(img);
  ASSERT_EQ(glyphs.size(), 2u);
  const int32_t small = 20 * 4 / 3, large = 40 * 4 / 3;  // 26, 53
  const int32_t ascent = std::max(MetricsAt(small).ascent, MetricsAt(large).ascent);
  int32_t smallBase = 6 + ascent, largeBase = 6 + ascent;
  if (GetParam().align == TextAlign::Center) smallBase -= (large - small) / 2;
  if (GetParam().align == TextAlign::Right) smallBase = 6 + small, largeBase = 6 + large;
  EXPECT_EQ(glyphs[0].bottom, smallBase);
  EXPECT_EQ(glyphs[1].bottom, largeBase);
  // The smaller glyph is the first and shorter one.
  EXPECT_LT(glyphs[0].Height(), glyphs[1].Height());
  if (GetParam().align == TextAlign::Left) {
    EXPECT_GE(glyphs[0].left, 6);
  }
  if (GetParam().align == TextAlign::Right) {
    EXPECT_GT(glyphs[1].right, 300 - 12);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Alignment,
                         ::testing::Values(AlignCase{"left", TextAlign::Left},
                                           AlignCase{"centre", TextAlign::Center},
                                           AlignCase{"right", TextAlign::Right}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextDraw, LinesStepByTheirHeightAndLineSpace) {
  Content(u"H\r\nH", 20);
  TImg img(100, 100);
  const TRect used = data().RenderHorizontal(img, 10, 0, 1);
  const int32_t h = std::max(26, MetricsAt(26).height);
  const TRect first = InkBox(img, {0, 0, 100, 6 + h}), second = InkBox(img, {0, 6 + h, 100, 100});
  EXPECT_EQ(second.bottom - first.bottom, h + 10);
  EXPECT_EQ(used.bottom, 2 * (h + 10));
}

TEST_F(TextDraw, LinesBelowThePartAreNotDrawnButCounted) {
  Content(u"H\r\nH\r\nH", 20);
  TImg img(100, 40);
  const TRect used = data().RenderHorizontal(img, 0, 0, 1);
  const int32_t h = std::max(26, MetricsAt(26).height);
  // The second line starts at 6 + h, inside; the third would start below the picture.
  EXPECT_EQ(used.bottom, 2 * h);
}

TEST_F(TextDraw, MarginsGrowWithTheScale) {
  Content(u"H", 20);
  TImg one(200, 100), two(200, 100);
  data().RenderHorizontal(one, 0, 0, 1);
  data().RenderHorizontal(two, 0, 0, 2);
  const TRect a = InkBox(one, {0, 0, 200, 100}), b = InkBox(two, {0, 0, 200, 100});
  EXPECT_EQ(a.bottom, 6 + MetricsAt(26).ascent);
  EXPECT_EQ(b.bottom, 12 + MetricsAt(53).ascent);
  EXPECT_GE(a.left, 6);
  EXPECT_GE(b.left, 12);
  EXPECT_LT(a.left, 12);
  EXPECT_LT(b.left, 24);
}

TEST_F(TextDraw, NegativeCharSpaceOverlapsGlyphsInOnePicture) {
  Content(u"HH", 20);
  TImg apart(200, 60), overlapping(200, 60);
  data().RenderHorizontal(apart, 0, 0, 1);
  data().RenderHorizontal(overlapping, 0, -12, 1);
  EXPECT_EQ(InkColumns(apart).size(), 2u);
  EXPECT_EQ(InkColumns(overlapping).size(), 1u);
}

// Two columns of "日": the first line is the rightmost column, 6 pixels from the right edge; the second
// stands one column thickness (26) further left.
TEST_F(TextDraw, VerticalColumnsRunRightToLeft) {
  Content(u"日\r\n日", 20);
  TImg img(100, 100);
  const TRect used = data().RenderVertical(img, 0, 0, 1);
  const std::vector<TRect> columns = InkColumns(img);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_GE(columns[1].left, 100 - 6 - 26);
  EXPECT_LE(columns[1].right, 100 - 6);
  EXPECT_GE(columns[0].left, 100 - 6 - 2 * 26);
  EXPECT_LE(columns[0].right, 100 - 6 - 26);
  EXPECT_GE(columns[0].top, 6);
  EXPECT_EQ(used.right, 2 * 26);
}

TEST_F(TextDraw, VerticalUnderlineIsASideLineRightOfTheColumn) {
  RichText& rich = Content(u"日", 20);
  TImg plain(100, 100), underlined(100, 100);
  data().RenderVertical(plain, 0, 0, 1);
  rich.ChangeFormat(0, 1, [](CharFormat& f) { f.underline = true; });
  data().RenderVertical(underlined, 0, 0, 1);
  const TRect line = InkBox(underlined, {InkBox(plain, {0, 0, 100, 100}).right, 0, 100, 100});
  // Bitmap rows 0 to 26 * 6 / 24 = 6 (exclusive), four to a pixel: a full pixel at the column's right side
  // and a half-covered one inside it.
  EXPECT_EQ(line.right, 100 - 6);
  EXPECT_EQ(line.Width(), 2);
  const int32_t middle = (line.top + line.bottom) / 2;
  EXPECT_EQ(underlined.Row(middle)[93] >> 24, 255u);
  EXPECT_EQ(underlined.Row(middle)[92] >> 24, 128u);
}

// --- measuring ---

struct MeasureCase {
  const char* name;
  std::u16string text;
  int32_t points;
  int32_t charSpace, lineSpace;
  bool italic, vertical;
};

class Measure : public TextDraw, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(Measure, ExtentIsTextPlusTwoMarginsCentred) {
  const MeasureCase& c = GetParam();
  RichText& rich = Content(c.text, c.points);
  if (c.italic) rich.ChangeFormat(0, rich.Length(), [](CharFormat& f) { f.italic = true; });
  data().CharSpace = c.charSpace;
  data().LineSpace = c.lineSpace;
  data().Vertical = c.vertical;
  // Expected: per line the characters' widths and the spacing between them, half the last italic one;
  // lines of their height plus LineSpace, trailing empty lines left out; each side capped at 8192.
  const std::string font = c.vertical ? "@ＭＳ ゴシック" : "ＭＳ ゴシック";
  const int32_t px = c.points * 4 / 3;
  int64_t longest = 0, total = 0;
  int32_t lines = 0;
  size_t start = 0;
  std::u16string text = c.text;
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  while (start <= text.size()) {
    size_t end = text.find(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    int64_t width = 0;
    for (size_t i = start; i < end; ++i) {
      const int32_t w =
          platform::TextWidth({font, px, false, c.italic}, platform::Utf16ToUtf8(text.substr(i, 1)));
      width += w + (i + 1 < end ? c.charSpace : 0);
      if (i + 1 == end && c.italic) width += w / 2;
    }
    longest = std::max(longest, width);
    total += std::max(px, platform::FontMetrics({font, px, false, c.italic}).height) + c.lineSpace;
    ++lines;
    start = end + 2;
    if (total > 8192) break;
  }
  total -= c.lineSpace;
  int32_t w = static_cast<int32_t>(std::min<int64_t>(longest, 8192)) + 12;
  int32_t h = static_cast<int32_t>(std::min<int64_t>(total, 8192)) + 12;
  if (c.vertical) std::swap(w, h);
  EXPECT_EQ(data().MeasureText(true), (TRect{-(w / 2), -(h / 2), -(w / 2) + w, -(h / 2) + h}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Measure,
    ::testing::Values(MeasureCase{"one_line", u"Text", 20, 0, 0, false, false},
                      MeasureCase{"char_space", u"Text", 20, 7, 0, false, false},
                      MeasureCase{"italic_last", u"Tx", 20, 0, 0, true, false},
                      MeasureCase{"two_lines_line_space", u"ab\r\nabc", 30, 0, 9, false, false},
                      MeasureCase{"trailing_empty_lines", u"ab\r\n\r\n", 30, 0, 0, false, false},
                      MeasureCase{"vertical_exchanges", u"縦書き\r\nab", 20, 0, 4, false, true},
                      MeasureCase{"width_capped", u"ab", 20, 9000, 0, false, false},
                      MeasureCase{"height_capped_stops", u"a\r\na\r\na\r\na\r\na\r\na\r\na", 999, 0, 0, false,
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextDraw, MeasuredExtentStopsAtTheCap) {
  Content(u"a\r\na\r\na\r\na\r\na\r\na\r\na", 999);
  EXPECT_EQ(data().MeasureText(true).Height(), 8192 + 12);
}

// --- frames ---

// The band colours of a frame from the outer edge inwards, read along the middle row of a 40 x 40 frame.
std::vector<uint32_t> Band(int32_t type, int32_t width) {
  TImg img(40, 40);
  img.MovePlaceRect(0, 0);
  TTextObjData::DrawFrame(img, {0, 0, 40, 40}, type, width, 0, kC1, kC2);
  std::vector<uint32_t> band;
  for (int32_t x = 0; x < 20 && img.Row(20)[x] != 0; ++x) band.push_back(img.Row(20)[x]);
  // The right band mirrors the left one.
  for (size_t i = 0; i < band.size(); ++i) EXPECT_EQ(img.Row(20)[39 - i], band[i]) << i;
  return band;
}

struct ProfileCase {
  const char* name;
  int32_t type, width;
  std::vector<uint32_t> band;
};

class FrameProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(FrameProfile, BandsFollowTheProfileTable) {
  EXPECT_EQ(Band(GetParam().type, GetParam().width), GetParam().band);
}

// Gradient rows by hand: each channel (g x c2 + (1024 - g) x c1) / 1024.
uint32_t G(int64_t g) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8)
    out |= static_cast<uint32_t>((g * ((kC2 >> s) & 0xFF) + (1024 - g) * ((kC1 >> s) & 0xFF)) / 1024) << s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameProfile,
    ::testing::Values(ProfileCase{"solid_3", 1, 3, {kC1, kC1, kC1}},
                      ProfileCase{"above_11_is_solid", 12, 2, {kC1, kC1}},
                      ProfileCase{"type2_width4_is_3_wide", 2, 4, {kC1, kC2, kC1}},
                      ProfileCase{"type2_width6", 2, 6, {kC1, kC1, kC2, kC2, kC1, kC1}},
                      ProfileCase{"type3", 3, 5, {kC1, kC1, kC1, kC2, kC1}},
                      ProfileCase{"type4", 4, 5, {kC1, kC2, kC1, kC1, kC1}},
                      ProfileCase{"type5", 5, 5, {kC1, kC2, kC1, kC2, kC1}},
                      ProfileCase{"type6_width6_is_7_wide", 6, 6, {kC1, kC2, kC1, kC1, kC1, kC2, kC1}},
                      ProfileCase{"type7_ramp", 7, 5, {G(0), G(256), G(512), G(768), G(1024)}},
                      ProfileCase{"type7_width1_is_2", 7, 1, {G(0), G(1024)}},
                      ProfileCase{"type8", 8, 5, {G(0), G(512), G(1024), G(512), G(1024)}},
                      ProfileCase{"type9", 9, 5, {G(0), G(512), G(1024), G(512), G(0)}},
                      ProfileCase{"type10", 10, 6, {G(0), G(512), G(1024), G(1024), G(1024), G(0)}},
                      ProfileCase{"type11_tube", 11, 4, {G(0), G(886), G(1024), G(886)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameCorner, MitredWithoutRadius) {
  TImg img(10, 10);
  img.MovePlaceRect(0, 0);
  TTextObjData::DrawFrame(img, {0, 0, 10, 10}, 2, 3, 0, kC1, kC2);
  const Pixels corner = {img.Row(0)[0], img.Row(0)[1], img.Row(0)[2], img.Row(1)[0], img.Row(1)[1],
                         img.Row(1)[2], img.Row(2)[0], img.Row(2)[1], img.Row(2)[2]};
  EXPECT_EQ(corner, (Pixels{kC1, kC1, kC1, kC1, kC2, kC2, kC1, kC2, kC1}));
}

// Radius 4, solid width 2 over an opaque fill: the corner pixel goes transparent, the straight band
// keeps its colour, and (1, 1) lies -0.2426 deep: between the transparent outside and row 0 with
// G = trunc(256 x 0.7574) = 193, alpha 255 x 193 / 256 = 192.
TEST(FrameCorner, RoundedCornersCutBackgroundAndBlendTheArc) {
  const uint32_t fill = 0xFF00FF00;
  TImg img(20, 20);
  img.MovePlaceRect(0, 0);
  img.Fill(fill);
  TTextObjData::DrawFrame(img, {0, 0, 20, 20}, 1, 2, 4, kC1, kC2);
  EXPECT_EQ(img.Row(0)[0], 0u);
  EXPECT_EQ(img.Row(0)[19], 0u);
  EXPECT_EQ(img.Row(19)[0], 0u);
  EXPECT_EQ(img.Row(19)[19], 0u);
  EXPECT_EQ(img.Row(1)[1], 0xC0102030u);
  EXPECT_EQ(img.Row(18)[18], 0xC0102030u);
  EXPECT_EQ(img.Row(10)[0], kC1);
  EXPECT_EQ(img.Row(10)[1], kC1);
  EXPECT_EQ(img.Row(10)[2], fill);
  EXPECT_EQ(img.Row(0)[10], kC1);
  EXPECT_EQ(img.Row(5)[5], fill);
}

// Widths and radii read from a damaged record are drawn only where they meet the picture.
TEST(FrameCorner, HugeWidthsAndRadiiStayWithinThePicture) {
  TImg img(20, 20);
  img.MovePlaceRect(0, 0);
  TTextObjData::DrawFrame(img, {0, 0, 20, 20}, 7, INT32_MAX, 0, kC1, kC2);
  EXPECT_EQ(testing::PixelsOf(img), Pixels(400, kC1));
  // Band rows 10^9 on lie in the middle third (k = 715827882) of a type 2 band.
  const TRect huge{-1000000000, -1000000000, 1000000000, 1000000000};
  TTextObjData::DrawFrame(img, huge, 2, INT32_MAX, 0, kC1, kC2);
  EXPECT_EQ(testing::PixelsOf(img), Pixels(400, kC2));
  // With a radius as large the picture lies in the top left corner square, about 5.2 x 10^8 rows deep
  // in the arc's band: its first third.
  TTextObjData::DrawFrame(img, huge, 2, INT32_MAX, INT32_MAX, kC1, kC2);
  EXPECT_EQ(testing::PixelsOf(img), Pixels(400, kC1));
}

// --- frame and background blocks ---

TEST_F(TextDraw, BlockFillsItsAreaFramesItAndGivesTheTextAlpha) {
  part->SetSize(20, 10, nullptr);
  auto& b = *(data().BkColorData0 = std::make_unique<TTextBkColorData>());
  b.BkTypeWord = 0x80000001;
  b.BkColor = 0xFF00FF00;
  b.FrameType = 1;
  b.FrameLineSize = 1;
  b.FrameColor1 = 0xFFFF0000;
  b.FrameAddSizeL = b.FrameAddSizeR = b.FrameAddSizeT = b.FrameAddSizeB = 2;
  EXPECT_EQ(data().GetFrameRect(), (TRect{-13, -8, 13, 8}));
  TImg target(30, 20);  // centred: -15..15 x -10..10
  EXPECT_EQ(data().DrawFrameAndBackground(target, target.placeRect(), Zoomed(1), 255), 0x80);
  // The area is the part (-10..10 x -5..5) grown by the margins: -12..12 x -7..7.
  EXPECT_EQ(target.GetPixel(-12, 0), 0xFFFF0000u);
  EXPECT_EQ(target.GetPixel(11, 6), 0xFFFF0000u);
  EXPECT_EQ(target.GetPixel(-11, -6), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(-13, 0), 0u);
  EXPECT_EQ(target.GetPixel(12, 0), 0u);
}

TEST_F(TextDraw, ShadowWithoutFillIsUnderAWhiteAreaAndRoundedAway) {
  part->SetSize(20, 20, nullptr);
  auto& b = *(data().BkColorData0 = std::make_unique<TTextBkColorData>());
  b.BkTypeWord = 0xFF000000;
  b.ShadowLength = 3;
  b.ShadowColor = 0xFF0000FF;
  b.FrameType = 1;
  b.FrameLineSize = 1;
  b.FrameLineRSize = 5;
  b.FrameColor1 = 0xFF000000;
  TImg target(40, 40);
  EXPECT_EQ(data().DrawFrameAndBackground(target, target.placeRect(), Zoomed(1), 255), 255);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(target.GetPixel(12, 0), 0xFF0000FFu);  // the shadow beside the area
  EXPECT_EQ(target.GetPixel(-10, -10), 0u);        // the rounded corner
  EXPECT_EQ(target.GetPixel(9, 12), 0xFF0000FFu);  // the shadow's own edge, under the area's corner square
}

TEST_F(TextDraw, PageZeroBlockFadesTowardsTheOtherPagesBlock) {
  part->SetSize(10, 10, nullptr);
  auto& b0 = *(data().BkColorData0 = std::make_unique<TTextBkColorData>());
  b0.BkTypeWord = 0xFF000001;
  b0.BkColor = 0xFF00FF00;
  auto& b1 = *(data().BkColorData1 = std::make_unique<TTextBkColorData>());
  b1.BkTypeWord = 0x80000000;
  part->anim.defaultEffect = 0x10000;  // scroll, no timed transition: progress follows the page position
  part->pagePos = 0.25;
  TImg target(10, 10);
  // Background 0.75 x 255 + 0.25 x 0, text 0.75 x 255 + 0.25 x 128.
  EXPECT_EQ(data().DrawFrameAndBackground(target, target.placeRect(), Zoomed(1), 255), 223);
  EXPECT_EQ(target.GetPixel(0, 0), 0xBF00FF00u);
  // On the other pages only their block counts.
  part->pageIndex = 1;
  part->pagePos = 1;
  TImg other(10, 10);
  EXPECT_EQ(data().DrawFrameAndBackground(other, other.placeRect(), Zoomed(1), 255), 0x80);
  EXPECT_EQ(other.GetPixel(0, 0), 0u);
}

TEST_F(TextDraw, DamagedBlockValuesAreHeldWithinTheCoordinateRange) {
  part->SetSize(10, 10, nullptr);
  auto& b = *(data().BkColorData0 = std::make_unique<TTextBkColorData>());
  b.BkTypeWord = 0xFF000001;
  b.BkColor = 0xFF00FF00;
  b.FrameType = 11;
  b.FrameLineSize = b.FrameLineRSize = b.ShadowLength = INT32_MAX;
  b.FrameAddSizeL = b.FrameAddSizeR = b.FrameAddSizeT = b.FrameAddSizeB = 0x7FFFFFFF;
  const TRect frame = data().GetFrameRect();
  EXPECT_LE(frame.left, -(1 << 28));
  EXPECT_GE(frame.right, 1 << 28);
  TImg target(16, 16);
  EXPECT_EQ(data().DrawFrameAndBackground(target, target.placeRect(), Zoomed(1), 255), 255);
}

// --- the stored look ---

TEST_F(TextDraw, EmptyRawCacheIsRebuiltFromTheLookAndDrawn) {
  part->SetSize(4, 2, nullptr);
  data().NeedRender = 0;
  const Pixels look = {1u << 24 | 1, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000,
                       0xFF111111,   0xFF222222, 0xFF333333, 0xFF444444};
  Put("!1", testing::RawOf(look));
  Put("!2", {});
  TImg target(4, 2);
  data().Draw(target, target.placeRect(), Zoomed(1), 255);
  EXPECT_EQ(Read("!2"), testing::RawOf(look));
  EXPECT_EQ(testing::PixelsOf(target), (Pixels{0x01000001, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF111111,
                                               0xFF222222, 0xFF333333, 0xFF444444}));
  // Drawing a clipped area reads and draws only that area.
  TImg half(4, 2);
  data().Draw(half, {0, -1, 2, 1}, Zoomed(1), 255);
  EXPECT_EQ(testing::PixelsOf(half), (Pixels{0, 0, 0xFF00FF00, 0xFFFF0000, 0, 0, 0xFF333333, 0xFF444444}));
}

TEST_F(TextDraw, RawCacheRebuiltFromABlobHasTheRawSize) {
  part->SetSize(6, 3, nullptr);
  data().NeedRender = 0;
  TImg solid(6, 3);
  solid.Fill(0xFF808080);
  TVFile look = Stream("!1");
  solid.SaveToStream(&look, 100);
  Put("!2", {1, 2, 3});
  TImg target(6, 3);
  data().Draw(target, target.placeRect(), Zoomed(1), 255);
  EXPECT_EQ(Read("!2").size(), 6u * 3 * 4);
  EXPECT_EQ(target.GetPixel(0, 0) >> 24, 0xFFu);
}

// A look drawn smaller or larger covers the whole box of the part at that scale: the part of the look a
// scaled draw reads is found at every scale, not only at 1.
TEST_F(TextDraw, AScaledDrawCoversTheWholeScaledBox) {
  part->SetSize(40, 20, nullptr);
  data().NeedRender = 0;
  TImg solid(40, 20);
  solid.Fill(0xFF808080);
  TVFile look = Stream("!1");
  solid.SaveToStream(&look, 100);
  for (const double zoom : {0.3, 0.5, 2.5}) {
    SCOPED_TRACE(zoom);
    const auto w = static_cast<int32_t>(40 * zoom), h = static_cast<int32_t>(20 * zoom);
    TImg target(w, h);
    data().Draw(target, target.placeRect(), Zoomed(zoom), 255);
    // Every pixel but the ring along the edge, where the look's last pixel is blended with what lies
    // outside it (one look pixel wide).
    const auto ring = static_cast<int32_t>(std::ceil(zoom));
    int32_t bare = 0;
    for (int32_t y = ring; y < h - ring; ++y)
      for (int32_t x = ring; x < w - ring; ++x) bare += (target.Row(y)[x] >> 24) != 0xFF;
    EXPECT_EQ(bare, 0);
  }
}

TEST_F(TextDraw, RenderStoresTheLookAndTheRawCacheAndTheFirstCharactersStyle) {
  TextPart(120, 40, "Ab");
  data().Draw(*std::make_unique<TImg>(120, 40), CenteredRect(120, 40), Zoomed(1), 255);
  EXPECT_EQ(data().NeedRender, 0);
  EXPECT_EQ(data().Size, 50);
  const Bytes raw = Read("!2");
  ASSERT_EQ(raw.size(), 120u * 40 * 4);
  EXPECT_GT(Read("!1").size(), 0u);
  TImg direct(120, 40);
  data().LoadRtfToRichEdit();
  data().RenderHorizontal(direct, 0, 0, 1);
  EXPECT_EQ(std::memcmp(raw.data(), direct.pixels(), raw.size()), 0);
  data().ReleaseRenderCache();
  EXPECT_EQ(Read("!2").size(), 0u);
}

// A scroll transition (family 1, no timed transition: the progress follows the page position) moves the
// stored look while the part leaves page 0; at the page itself it stays.
TEST_F(TextDraw, AppearTransitionMovesTheTextDuringThePageChange) {
  TextPart(200, 100, "Ab");
  part->anim.defaultEffect = 0x10000;
  TImg still(200, 100), moving(200, 100);
  data().Draw(still, still.placeRect(), Zoomed(1), 255);
  part->pagePos = 0.25;
  data().Draw(moving, moving.placeRect(), Zoomed(1), 255);
  ASSERT_FALSE(InkBox(still, {0, 0, 200, 100}).IsEmpty());
  EXPECT_NE(testing::PixelsOf(still), testing::PixelsOf(moving));
  // The stored look itself is left as it was.
  part->pagePos = 0;
  TImg again(200, 100);
  data().Draw(again, again.placeRect(), Zoomed(1), 255);
  EXPECT_EQ(testing::PixelsOf(still), testing::PixelsOf(again));
}

TEST_F(TextDraw, KindTableRendersAndBoundsTheText) {
  TextPart(40, 20, "x");
  auto& b = *(data().BkColorData1 = std::make_unique<TTextBkColorData>());
  b.FrameType = 1;
  b.FrameLineSize = 3;
  b.ShadowLength = 2;
  const KindHandlers& k = KindTable(kindText);
  ASSERT_NE(k.Render, nullptr);
  k.Render(data());
  EXPECT_EQ(data().NeedRender, 0);
  EXPECT_EQ(Read("!2").size(), 40u * 20 * 4);
  EXPECT_EQ(k.GetFrameRect(data()), (TRect{-23, -13, 25, 15}));
  std::vector<std::string> moved;
  k.PrepareForSave(data(), 80, moved);
  EXPECT_TRUE(Read("!2").empty());
  EXPECT_TRUE(moved.empty());
  EXPECT_FALSE(Read("!1").empty());
  EXPECT_NE(DrawRoutineOf(kindText), nullptr);
}

// --- sharp text ---

struct SharpCase {
  const char* name;
  int32_t width, height;
  double zoom;
  int32_t factor;  // 0: the normal path
};

class SharpFactor : public TextDraw, public ::testing::WithParamInterface<SharpCase> {};

TEST_P(SharpFactor, ZoomRoundsAndIsCapped) {
  const SharpCase& c = GetParam();
  TextPart(c.width, c.height, "x");
  data().Render(nullptr);
  MagnifiedTextFlag() = true;
  TImg target(16, 16);
  data().Draw(target, target.placeRect(), Zoomed(c.zoom), 255);
  if (c.factor == 0) {
    EXPECT_EQ(data().sharpRender, nullptr);
  } else {
    ASSERT_NE(data().sharpRender, nullptr);
    EXPECT_EQ(data().sharpRender->factor, c.factor);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharpFactor,
                         ::testing::Values(SharpCase{"zoom_1_4_normal", 60, 30, 1.4, 0},
                                           SharpCase{"zoom_1_6_factor_2", 60, 30, 1.6, 2},
                                           SharpCase{"zoom_3", 60, 30, 3, 3},
                                           SharpCase{"zoom_9_limited_to_4", 60, 30, 9, 4},
                                           SharpCase{"wide_part_capped_to_2", 3000, 30, 3, 2},
                                           SharpCase{"tall_part_capped_to_2", 30, 3000, 4, 2},
                                           SharpCase{"capped_below_2_normal", 4000, 30, 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextDraw, SharpRenderIsKeptUntilTheTextChangesWithIdenticalPixels) {
  TextPart(80, 30, "Ab");
  MagnifiedTextFlag() = true;
  const DrawTransform t = Zoomed(2, 3, 5);
  TImg first(160, 60), second(160, 60), fresh(160, 60);
  data().Draw(first, first.placeRect(), t, 255);
  const TImg* kept = data().sharpRender->image.get();
  data().Draw(second, second.placeRect(), t, 255);
  EXPECT_EQ(data().sharpRender->image.get(), kept);
  EXPECT_EQ(testing::PixelsOf(first), testing::PixelsOf(second));
  data().sharpRender.reset();
  data().Draw(fresh, fresh.placeRect(), t, 255);
  EXPECT_EQ(testing::PixelsOf(first), testing::PixelsOf(fresh));
  EXPECT_FALSE(InkBox(first, {0, 0, 160, 60}).IsEmpty());
  // A changed text renders again.
  const std::vector<uint8_t> before = data().sharpRender->rtf;
  data().SetText(u"Cd", 0, nullptr);
  TImg changed(160, 60);
  data().Draw(changed, changed.placeRect(), t, 255);
  EXPECT_NE(data().sharpRender->rtf, before);
  EXPECT_NE(testing::PixelsOf(changed), testing::PixelsOf(first));
}

// --- golden renders ---

// Compares with a golden picture made by this renderer on the pinned Noto CJK fonts: at most 1 in 200
// pixels may differ by more than 48 in a channel (glyph hinting may move an edge between FreeType
// releases).
void ExpectGolden(const TImg& img, const std::string& name) {
  QImage golden(QString::fromStdString(std::string(QUILLORY_FIXTURES) + "/textdraw/" + name));
  ASSERT_FALSE(golden.isNull()) << name;
  golden = golden.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(golden.width(), img.width());
  ASSERT_EQ(golden.height(), img.height());
  int64_t off = 0;
  for (int32_t y = 0; y < img.height(); ++y) {
    const auto* g = reinterpret_cast<const uint32_t*>(golden.constScanLine(y));
    for (int32_t x = 0; x < img.width(); ++x) {
      const uint32_t a = img.Row(y)[x], b = g[x];
      for (int s = 0; s < 32; s += 8)
        if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 48) {
          ++off;
          break;
        }
    }
  }
  EXPECT_LE(off * 200, int64_t{img.width()} * img.height()) << off << " pixels differ";
}

TEST_F(TextDraw, GoldenHorizontal) {
  RichText& rich = Content(u"Quillory テキスト\r\n中央 mixed", 16);
  // The break counts one character: "中央" starts at 14, "mixed" at 17.
  SetPoints(rich, 14, 2, 24);
  rich.ChangeFormat(17, 5, [](CharFormat& f) {
    f.colour = 0xC02020;
    f.bold = true;
  });
  rich.SetAlign(14, 1, TextAlign::Center);
  TImg img(220, 70);
  data().RenderHorizontal(img, 2, 1, 1);
  ExpectGolden(img, "horizontal.png");
}

TEST_F(TextDraw, GoldenVertical) {
  RichText& rich = Content(u"縦書き、abc\r\n二列目", 16);
  rich.ChangeFormat(0, 3, [](CharFormat& f) { f.colour = 0x2040C0; });
  TImg img(70, 180);
  data().RenderVertical(img, 4, 0, 1);
  ExpectGolden(img, "vertical.png");
}

}  // namespace
}  // namespace quillory::textdraw_test
