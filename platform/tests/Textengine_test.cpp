#include "platform/Textengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Codepage.h"

namespace quillory::platform {
namespace {

TEST(Textengine, FontTableMapsWindowsNamesAndPassesOthersThrough) {
  EXPECT_EQ(FontFamilyFor("ＭＳ ゴシック"), "Noto Sans Mono CJK JP");
  EXPECT_EQ(FontFamilyFor("ＭＳゴシック"), "Noto Sans Mono CJK JP");
  EXPECT_EQ(FontFamilyFor("ＭＳ Ｐゴシック"), "Noto Sans CJK JP");
  EXPECT_EQ(FontFamilyFor("ＭＳ 明朝"), "Noto Serif CJK JP");
  EXPECT_EQ(FontFamilyFor("DejaVu Sans"), "DejaVu Sans");
}

TEST(Textengine, FontListIsSortedOnceEachWithTheMappedNamesAndShiftJisCharsets) {
  const std::vector<FontFamilyEntry> list = InstalledFontFamilies();
  ASSERT_FALSE(list.empty());
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].name, list[i].name);
  for (const FontFamilyEntry& entry : list) {
    EXPECT_NE(entry.name.front(), '@');
    size_t replaced = 0;
    Utf8ToCp932(entry.name, &replaced);
    EXPECT_EQ(replaced, 0u) << entry.name;
  }
  auto find = [&list](std::string_view name) {
    return std::find_if(list.begin(), list.end(), [name](const FontFamilyEntry& e) { return e.name == name; });
  };
  ASSERT_NE(find("ＭＳ ゴシック"), list.end());
  EXPECT_EQ(find("ＭＳ ゴシック")->charset, 128);
  ASSERT_NE(find("Noto Sans CJK JP"), list.end());  // the packages the build installs provide it
  EXPECT_EQ(find("Noto Sans CJK JP")->charset, 128);
}

TEST(Textengine, FixedPitchGothicHasHalfWidthLatinAndFullWidthKana) {
  // Only the fixed-pitch CJK face gives every Latin letter the same width and a kana twice that.
  const TextFont font{"ＭＳゴシック", -40};
  EXPECT_EQ(TextWidth(font, "i"), 20);
  EXPECT_EQ(TextWidth(font, "W"), 20);
  EXPECT_EQ(TextWidth(font, "あ"), 40);
  EXPECT_EQ(TextWidth(font, "iWあ"), 80);
  const TextFont proportional{"ＭＳ Ｐゴシック", -40};
  EXPECT_LT(TextWidth(proportional, "i"), TextWidth(proportional, "W"));
}

TEST(Textengine, PositiveHeightIsTheCellAndNegativeTheEm) {
  // The cell of the gothic face is taller than its em, so the same number as a cell height gives
  // smaller letters; zero gives no font at all.
  const int32_t em = TextWidth({"ＭＳゴシック", -60}, "あ");
  const int32_t cell = TextWidth({"ＭＳゴシック", 60}, "あ");
  EXPECT_EQ(em, 60);
  EXPECT_GT(cell, 30);
  EXPECT_LT(cell, 60);
  EXPECT_EQ(TextWidth({"ＭＳゴシック", 0}, "あ"), 0);
}

// Bounds of the pixels whose blue byte is below 255 on a white surface: left, top, right, bottom.
std::vector<int32_t> InkBounds(const std::vector<uint32_t>& pixels, int32_t w) {
  std::vector<int32_t> b = {w, 1 << 30, -1, -1};
  for (size_t i = 0; i < pixels.size(); ++i) {
    if ((pixels[i] & 0xFF) == 0xFF) continue;
    const auto x = static_cast<int32_t>(i % w), y = static_cast<int32_t>(i / w);
    b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
  }
  return b;
}

TEST(Textengine, DrawsBlackOntoWhiteWithinTheCellAndKeepsAlpha) {
  const int32_t w = 120, h = 60;
  std::vector<uint32_t> pixels(w * h, 0x12FFFFFFu);
  TextSurface surface{pixels.data(), w, h};
  // A full block covers its whole advance from the pen position (a full-width one in this face).
  DrawTextLine(surface, {"ＭＳゴシック", -40}, 10, 5, "█", 0x000000);
  const std::vector<int32_t> b = InkBounds(pixels, w);
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[2], 10 + 40);
  EXPECT_GE(b[1], 5);
  EXPECT_LE(b[3], 5 + 60);
  int32_t black = 0;
  for (uint32_t p : pixels) {
    EXPECT_EQ(p >> 24, 0x12u);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);  // grey only
    black += (p & 0xFFFFFF) == 0;
  }
  EXPECT_GT(black, 40 * 30);
}

TEST(Textengine, ClipsAtEveryEdge) {
  const int32_t w = 16, h = 16;
  std::vector<uint32_t> pixels(w * h, 0xFFFFFFFFu);
  TextSurface surface{pixels.data(), w, h};
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-30, -30}, {8, 8}, {-10, 4}, {4, -40}})
    DrawTextLine(surface, {"ＭＳゴシック", 80}, x, y, "あ█W", 0x000000);
  EXPECT_LT(InkBounds(pixels, w)[0], w);  // something landed, nothing outside was touched (ASan)
}

// A one-bit bitmap of the layout DrawMask4x reads, cleared to "no ink" for either polarity.
struct MonoBitmap {
  MonoBitmap(int32_t w, int32_t h, bool inkSet)
      : bits(size_t((w + 7) / 8) * h, inkSet ? 0x00 : 0xFF),
        surface{bits.data(), (w + 7) / 8, w, h, inkSet} {}
  MonoBitmap(const MonoBitmap&) = delete;
  bool Ink(int32_t x, int32_t y) const {
    const bool set = bits[size_t(y) * surface.stride + x / 8] & (0x80 >> (x % 8));
    return set == surface.inkSet;
  }
  // Inked bounds: left, top, right, bottom (empty: left = width).
  std::vector<int32_t> Bounds() const {
    std::vector<int32_t> b = {surface.width, surface.height, -1, -1};
    for (int32_t y = 0; y < surface.height; ++y)
      for (int32_t x = 0; x < surface.width; ++x)
        if (Ink(x, y))
          b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
    return b;
  }
  std::vector<uint8_t> bits;
  MonoSurface surface;
};

TEST(Textengine, MetricsOfTheCellAndTheEm) {
  // The pinned gothic face: Windows ascent 1160 and descent 288 units of an em of 1000.
  const TextMetrics em = FontMetrics({"ＭＳ ゴシック", -80});
  EXPECT_EQ(em.ascent, 93);
  EXPECT_EQ(em.descent, 23);
  EXPECT_EQ(em.height, em.ascent + em.descent);
  const TextMetrics cell = FontMetrics({"ＭＳ ゴシック", 60});
  EXPECT_EQ(cell.height, 60);
  EXPECT_EQ(cell.ascent, 48);
  EXPECT_EQ(FontMetrics({"ＭＳ ゴシック", 0}).height, 0);
  EXPECT_EQ(FontMetrics({"@ＭＳ ゴシック", -80}).ascent, 93);
}

TEST(Textengine, VerticalNamesMapLikeTheirFontAndAdvanceByVerticalMetrics) {
  EXPECT_EQ(FontFamilyFor("@ＭＳ 明朝"), "Noto Serif CJK JP");
  // Full-width characters advance by the vertical advance (one em), half-width ones lie and advance
  // as in the horizontal font.
  EXPECT_EQ(TextWidth({"@ＭＳ ゴシック", -80}, "あいう"), 240);
  EXPECT_EQ(TextWidth({"@ＭＳ ゴシック", -80}, "abc"), 120);
  EXPECT_EQ(TextWidth({"@ＭＳ ゴシック", -80}, "aあb"), 160);
  EXPECT_EQ(TextWidth({"@ＭＳ 明朝", -80}, "l"), TextWidth({"ＭＳ 明朝", -80}, "l"));
}

// Glyphs of 32768 pixels and more advance by their size as smaller ones do, across and down the column.
TEST(Textengine, WidthsOfFarAdvancingGlyphsComeOutWhole) {
  const struct {
    TextFont font;
    const char* text;
    int32_t width;
  } cases[] = {
      {{"ＭＳゴシック", -40000}, "あ", 40000},     {{"ＭＳゴシック", -40000}, "iWあ", 80000},
      {{"ＭＳゴシック", -32768}, "あ", 32768},     {{"ＭＳゴシック", -65535}, "Wあ", 98303},
      {{"ＭＳゴシック", -20000}, "あいう", 60000}, {{"@ＭＳ ゴシック", -40000}, "あい", 80000},
      {{"@ＭＳ ゴシック", -40000}, "aあb", 80000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.font.name << " " << c.font.height << " " << c.text);
    EXPECT_EQ(TextWidth(c.font, c.text), c.width);
  }
}

struct VerticalCase {
  const char* name;
  const char* text;
  bool tallInk;  // in the bitmap, before it is turned
};

void PrintTo(const VerticalCase& c, std::ostream* out) { *out << c.name; }

class TextengineVertical : public ::testing::TestWithParam<VerticalCase> {};

// "一" is a flat stroke: upright in a column it must lie turned in the bitmap. "ー" has a vertical form
// (`vert`): a tall stroke in the column, so flat again in the bitmap. Tolerance: shapes only.
TEST_P(TextengineVertical, FullWidthGlyphsAreTurnedAndSubstituted) {
  MonoBitmap horizontal(200, 120, true), vertical(200, 120, true);
  DrawTextMono(horizontal.surface, {"ＭＳ ゴシック", -80}, 10, 90, GetParam().text);
  DrawTextMono(vertical.surface, {"@ＭＳ ゴシック", -80}, 10, 90, GetParam().text);
  const std::vector<int32_t> h = horizontal.Bounds(), v = vertical.Bounds();
  EXPECT_GT(h[2] - h[0], h[3] - h[1]);  // both strokes are flat in a horizontal line
  EXPECT_EQ(v[3] - v[1] > v[2] - v[0], GetParam().tallInk);
}

INSTANTIATE_TEST_SUITE_P(Strokes, TextengineVertical,
                         ::testing::Values(VerticalCase{"KanjiOne", "一", true},
                                           VerticalCase{"LongVowelMark", "ー", false}),
                         [](const ::testing::TestParamInfo<VerticalCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Textengine, VerticalCommaMovesToTheColumnsUpperRight) {
  // Baseline 90, cell 93 up and 23 down: the column's centre line is at y 55 of the bitmap, the em box
  // of an upright glyph spans y 15..95 (±1 px). The horizontal comma sits low at the pen; the vertical
  // form sits at the upper right of its em, which the quarter turn puts at the pen and above the centre.
  MonoBitmap horizontal(200, 120, true), vertical(200, 120, true), block(200, 120, true);
  DrawTextMono(horizontal.surface, {"ＭＳ ゴシック", -80}, 10, 90, "、");
  DrawTextMono(vertical.surface, {"@ＭＳ ゴシック", -80}, 10, 90, "、");
  DrawTextMono(block.surface, {"@ＭＳ ゴシック", -80}, 10, 90, "█");
  EXPECT_GT(horizontal.Bounds()[1], 55);
  const std::vector<int32_t> v = vertical.Bounds();
  EXPECT_LT(v[2], 10 + 40);
  EXPECT_LT(v[3], 55);
  const std::vector<int32_t> b = block.Bounds();
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[2], 90);
  EXPECT_NEAR(b[1], 15, 1);
  EXPECT_NEAR(b[3], 95, 1);
}

// The ink box of a text holds every pixel DrawTextMono inks, glyphs and bars, and no more than the glyphs'
// bitmaps: drawn with the pen at (x, baseline), the inked bounds lie inside the box moved there and touch
// its edges within a pixel.
TEST(Textengine, TheInkBoxHoldsWhatTheMonochromeDrawInks) {
  const struct {
    TextFont font;
    const char* text;
  } cases[] = {
      {{"ＭＳ ゴシック", -80}, "Ag"},
      {{"ＭＳ ゴシック", -80, true, true}, "fjW"},
      {{"ＭＳ ゴシック", -80, false, false, true, true}, "ab"},
      {{"ＭＳ ゴシック", -80, false, false, true}, " "},
      {{"@ＭＳ ゴシック", -80}, "あa、"},
      {{"ＭＳ 明朝", 60}, "永"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.font.name << " " << c.text);
    const MonoInk ink = MonoTextInk(c.font, c.text);
    ASSERT_FALSE(ink.empty());
    MonoBitmap drawn(400, 240, false);
    DrawTextMono(drawn.surface, c.font, 100, 140, c.text);
    const std::vector<int32_t> b = drawn.Bounds();
    EXPECT_GE(b[0], 100 + ink.left);
    EXPECT_GE(b[1], 140 + ink.top);
    EXPECT_LE(b[2], 100 + ink.right);
    EXPECT_LE(b[3], 140 + ink.bottom);
    EXPECT_LE(b[0] - (100 + ink.left), 1);
    EXPECT_LE((100 + ink.right) - b[2], 1);
  }
  EXPECT_TRUE(MonoTextInk({"ＭＳ ゴシック", 0}, "A").empty());
}

TEST(Textengine, HalfWidthCharactersLieAsInTheHorizontalFont) {
  MonoBitmap horizontal(200, 120, true), vertical(200, 120, true);
  DrawTextMono(horizontal.surface, {"ＭＳ ゴシック", -80}, 10, 90, "Ab1");
  DrawTextMono(vertical.surface, {"@ＭＳ ゴシック", -80}, 10, 90, "Ab1");
  EXPECT_EQ(horizontal.bits, vertical.bits);
}

TEST(Textengine, MonochromeInkFollowsThePolarity) {
  MonoBitmap set(150, 120, true), cleared(150, 120, false);
  DrawTextMono(set.surface, {"ＭＳ ゴシック", -80, true, true}, 3, 90, "あW");
  DrawTextMono(cleared.surface, {"ＭＳ ゴシック", -80, true, true}, 3, 90, "あW");
  ASSERT_EQ(set.bits.size(), cleared.bits.size());
  for (size_t i = 0; i < set.bits.size(); ++i)
    ASSERT_EQ(set.bits[i], static_cast<uint8_t>(~cleared.bits[i])) << i;
  EXPECT_LT(set.Bounds()[0], 150);
}

TEST(Textengine, MonochromeBlockFillsItsAdvanceAndLinesSpanIt) {
  MonoBitmap plain(120, 120, true), lined(120, 120, true);
  DrawTextMono(plain.surface, {"ＭＳ ゴシック", -80}, 13, 90, "|");
  TextFont font{"ＭＳ ゴシック", -80};
  font.underline = font.strikeOut = true;
  DrawTextMono(lined.surface, font, 13, 90, "|");
  // Both bars run the whole advance of the half-width "|" (40 px) from the pen, one below the baseline and
  // one above it; the glyph alone touches neither end.
  int32_t fullRows = 0, below = 0;
  for (int32_t y = 0; y < 120; ++y) {
    bool full = lined.Ink(13, y) && lined.Ink(52, y) && !lined.Ink(12, y) && !lined.Ink(53, y);
    for (int32_t x = 13; full && x < 53; ++x) full = lined.Ink(x, y);
    fullRows += full;
    below += full && y > 90;
    EXPECT_FALSE(plain.Ink(13, y) || plain.Ink(52, y));
  }
  EXPECT_GE(fullRows, 2);
  EXPECT_GE(below, 1);
  EXPECT_LT(below, fullRows);
}

TEST(Textengine, MonochromeClipsAtEveryEdge) {
  MonoBitmap bitmap(21, 13, true);  // rows that end inside a byte
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-30, -30}, {8, 8}, {-13, 40}, {5, 200}})
    DrawTextMono(bitmap.surface, {"ＭＳ ゴシック", -80, false, false, true, true}, x, y, "█あW");
  for (int32_t y = 0; y < 13; ++y)
    EXPECT_EQ(bitmap.bits[size_t(y) * 3 + 2] & 0x07, 0) << y;  // the padding bits past the width stay
  EXPECT_LT(bitmap.Bounds()[0], 21);
}

TEST(Textengine, ThreadsDrawingAtOnceGetTheSameGlyphs) {
  MonoBitmap expected(400, 60, true);
  DrawTextMono(expected.surface, {"ＭＳ 明朝", -40}, 0, 45, "縦書きと横書きtext");
  std::vector<std::unique_ptr<MonoBitmap>> results;
  for (int i = 0; i < 4; ++i) results.push_back(std::make_unique<MonoBitmap>(400, 60, true));
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&r = *result] {
      for (int i = 0; i < 20; ++i)
        DrawTextMono(r.surface, {"ＭＳ 明朝", -40 - i % 3}, 0, 45, "縦書きと横書きtext");
    });
  for (std::thread& t : threads) t.join();
  for (auto& r : results) {
    std::fill(r->bits.begin(), r->bits.end(), 0);
    DrawTextMono(r->surface, {"ＭＳ 明朝", -40}, 0, 45, "縦書きと横書きtext");
    EXPECT_EQ(r->bits, expected.bits);
  }
}

}  // namespace
}  // namespace quillory::platform
