#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Img.h"
#include "shell/Services.h"

namespace quillory::imgbackground_test {
namespace {

using Legend = std::map<char, uint32_t>;

// A picture on (0, 0, w, h) drawn as rows of letters, each letter one pixel of the legend.
std::unique_ptr<TImg> FromRows(const std::vector<std::string_view>& rows, const Legend& legend) {
  const auto w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  auto img = TImg::CreateInRect(0, 0, w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img->Row(y)[x] = legend.at(rows[y][x]);
  return img;
}

// The picture as rows of letters of the legend ('?' for a pixel it lacks), for readable failures.
std::string ToRows(const TImg& img, const Legend& legend) {
  std::string out;
  for (int32_t y = 0; y < img.height(); ++y) {
    for (int32_t x = 0; x < img.width(); ++x) {
      char letter = '?';
      for (const auto& [c, p] : legend)
        if (p == img.Row(y)[x]) letter = c;
      out += letter;
    }
    out += '\n';
  }
  return out;
}

std::string Joined(const std::vector<std::string_view>& rows) {
  std::string out;
  for (std::string_view r : rows) (out += r) += '\n';
  return out;
}

std::vector<uint32_t> Pixels(const TImg& img) {
  return {img.pixels(), img.pixels() + size_t(img.width()) * img.height()};
}

constexpr uint32_t kBack = 0xFFC8DCF0;     // the flat background
constexpr uint32_t kSubject = 0xFFB01020;  // the subject
constexpr uint32_t kKey = 0xFF00FF00;      // a key colour

// --- ColorToAlpha ---

struct KeyCase {
  const char* name;
  uint32_t key, before, after;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ColorToAlphaCase : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ColorToAlphaCase, GivesTheUnmixedPixel) {
  auto img = TImg::CreateInRect(0, 0, 1, 1);
  img->Row(0)[0] = GetParam().before;
  img->ColorToAlpha(GetParam().key);
  EXPECT_EQ(img->Row(0)[0], GetParam().after) << std::hex << img->Row(0)[0];
}

INSTANTIATE_TEST_SUITE_P(
    Img, ColorToAlphaCase,
    ::testing::Values(
        KeyCase{"WhiteOnWhiteKeyVanishes", 0xFFFFFF, 0xFFFFFFFF, 0x00FFFFFF},
        // d = 5, a = 5 doubled to 10; 255 + (250 - 255) x 255 / 10 = 255 - 127.
        KeyCase{"NearWhiteUnmixesTowardZero", 0xFFFFFF, 0xFFFAFAFA, 0x0A808080},
        KeyCase{"BlackStaysOpaque", 0xFFFFFF, 0xFF000000, 0xFF000000},
        KeyCase{"AlphaTwoVanishes", 0xFFFFFF, 0x02123456, 0x00FFFFFF},
        // The threshold: a = 3 is dropped, a = 4 is kept (and doubled).
        KeyCase{"DistanceThreeIsKey", 0xFFFFFF, 0xFFFCFCFC, 0x00FFFFFF},
        KeyCase{"DistanceFourIsKept", 0xFFFFFF, 0xFFFBFBFB, 0x08808080},
        // Flattened over white: 155, d = 100, a = 39 doubled to 78; the channel clamps at 0.
        KeyCase{"TranslucentIsFlattenedOverTheKey", 0xFFFFFF, 0x64000000, 0x4E000000},
        // Flattened: 55, d = 200, a = 156 doubled to 312: held at the pixel's own 200.
        KeyCase{"TranslucentNeverGainsAlpha", 0xFFFFFF, 0xC8000000, 0xC8000000},
        // 255 x 255 / 200 = 325 clamps at 255.
        KeyCase{"ChannelClampsAt255", 0x000000, 0xC8FF0000, 0xC8FF0000},
        // d = 55, a = 110: 10 x 255 / 110 = 23, 20 x 255 / 110 = 46, 255 - 55 x 255 / 110 = 128.
        KeyCase{"BlueKeyUnmixesEveryChannel", 0x0000FF, 0xFF0A14C8, 0x6E172E80},
        KeyCase{"KeyAlphaByteIsIgnored", 0xAB00FF00, 0xFF00FF00, 0x0000FF00}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A deterministic spread of pixels: every alpha, varied colours.
std::unique_ptr<TImg> Noise(int32_t w, int32_t h) {
  auto img = TImg::CreateInRect(0, 0, w, h);
  uint32_t state = 12345;
  for (size_t k = 0; k < size_t(w) * h; ++k) {
    state = state * 1664525u + 1013904223u;
    img->pixels()[k] = (uint32_t(k % 256) << 24) | (state >> 8);
  }
  return img;
}

TEST(Imgbackground, ColorToAlphaNeverRaisesAlpha) {
  for (const uint32_t key : {0xFFFFFFu, 0x000000u, 0x00FF00u, 0x808080u}) {
    auto img = Noise(256, 16);
    const std::vector<uint32_t> before = Pixels(*img);
    img->ColorToAlpha(key);
    for (size_t k = 0; k < before.size(); ++k)
      ASSERT_LE(img->pixels()[k] >> 24, before[k] >> 24) << std::hex << key << " " << before[k];
  }
}

// --- RemoveOuterBackground ---

TEST(Imgbackground, SubjectOnAFlatBackground) {
  auto img = FromRows({"BBBBBBB",  //
                       "BBBBBBB",  //
                       "BBSSSBB",  //
                       "BBSSSBB",  //
                       "BBSSSBB",  //
                       "BBBBBBB",  //
                       "BBBBBBB"},
                      {{'B', kBack}, {'S', kSubject}});
  img->RemoveOuterBackground();
  // Marked pixels around each: 6 or more clear it; 5 leaves alpha 0 with the colour (the subject's
  // corners, and the picture's top-left and bottom-right corners, whose steps past the edge land on the
  // margins and on the far end of their own row), 3 two fifths.
  const Legend result = {{'.', 0}, {'k', 0x00C8DCF0}, {'z', 0x00B01020}, {'e', 0x66B01020}, {'S', kSubject}};
  const std::vector<std::string_view> expected = {"k......",  //
                                                  ".......",  //
                                                  "..zez..",  //
                                                  "..eSe..",  //
                                                  "..zez..",  //
                                                  ".......",  //
                                                  "......k"};
  EXPECT_EQ(ToRows(*img, result), Joined(expected));
  EXPECT_EQ(Pixels(*img), Pixels(*FromRows(expected, result)));
}

TEST(Imgbackground, StepsPastTheLeftAndRightEdgesLandOnTheNeighbouringRow) {
  // A step left of the first column is the last pixel of the row above, a step right of the last column
  // the first pixel of the row below: a subject against one edge is faded by the background at the other.
  auto img = FromRows({"SSBBBB",  //
                       "SSBBBB",  //
                       "SSBBBB",  //
                       "SSBBBB",  //
                       "SSBBBB"},
                      {{'B', kBack}, {'S', kSubject}});
  img->RemoveOuterBackground();
  const Legend result = {
      {'.', 0}, {'b', 0x33C8DCF0}, {'V', 0xCCB01020}, {'T', 0x99B01020}, {'U', 0x66B01020}};
  EXPECT_EQ(ToRows(*img, result), Joined({"VTb..b",  //
                                          "TU....",  //
                                          "UU....",  //
                                          "UU....",  //
                                          "UTb..b"}));

  auto mirror = FromRows({"BBBBSS", "BBBBSS", "BBBBSS", "BBBBSS", "BBBBSS"}, {{'B', kBack}, {'S', kSubject}});
  mirror->RemoveOuterBackground();
  EXPECT_EQ(ToRows(*mirror, result), Joined({"b..bTU", "....UU", "....UU", "....UT", "b..bTV"}));
}

TEST(Imgbackground, ReferenceColourComesFromTheRimInsideATransparentSurround) {
  // The border lines are transparent black, so only the rim two steps inside them can make the
  // background colour the reference.
  auto img = FromRows({"ttttttttt",  //
                       "tBBBBBBBt",  //
                       "tBBBBBBBt",  //
                       "tBBSSSBBt",  //
                       "tBBSSSBBt",  //
                       "tBBSSSBBt",  //
                       "tBBBBBBBt",  //
                       "tBBBBBBBt",  //
                       "ttttttttt"},
                      {{'t', 0}, {'B', kBack}, {'S', kSubject}});
  img->RemoveOuterBackground();
  const Legend result = {{'.', 0}, {'z', 0x00B01020}, {'e', 0x66B01020}, {'S', kSubject}};
  EXPECT_EQ(ToRows(*img, result), Joined({".........",  //
                                          ".........",  //
                                          ".........",  //
                                          "...zez...",  //
                                          "...eSe...",  //
                                          "...zez...",  //
                                          ".........",  //
                                          ".........",  //
                                          "........."}));
}

TEST(Imgbackground, OpaqueBackgroundEverywhereIsCleared) {
  // No transparent pixel: the reference comes from the border lines. The top-left and bottom-right
  // corners count five marked pixels (alpha 0, colour kept), every other pixel more.
  auto img = FromRows({"BBBBB", "BBBBB", "BBBBB", "BBBBB"}, {{'B', kBack}});
  img->RemoveOuterBackground();
  EXPECT_EQ(ToRows(*img, {{'.', 0}, {'k', 0x00C8DCF0}}), Joined({"k....", ".....", ".....", "....k"}));
}

TEST(Imgbackground, InnerBackgroundNotReachedFromTheBorderStays) {
  // A pocket of the background colour enclosed by the subject is kept whole.
  auto img = FromRows({"BBBBBBBBB",  //
                       "BSSSSSSSB",  //
                       "BSBBBBBSB",  //
                       "BSBBBBBSB",  //
                       "BSBBBBBSB",  //
                       "BSBBBBBSB",  //
                       "BSBBBBBSB",  //
                       "BSSSSSSSB",  //
                       "BBBBBBBBB"},
                      {{'B', kBack}, {'S', kSubject}});
  img->RemoveOuterBackground();
  const Legend result = {{'.', 0},          {'k', 0x00C8DCF0}, {'f', 0x66C8DCF0}, {'g', 0x33C8DCF0},
                         {'z', 0x00B01020}, {'e', 0x66B01020}, {'B', kBack}};
  // The ring's left and right columns also count the other side's ring through the row ends.
  EXPECT_EQ(ToRows(*img, result), Joined({"ggfffffg.",  //
                                          ".zeeeeez.",  //
                                          ".eBBBBBe.",  //
                                          ".eBBBBBe.",  //
                                          ".eBBBBBe.",  //
                                          ".eBBBBBe.",  //
                                          ".eBBBBBe.",  //
                                          ".zeeeeez.",  //
                                          ".gfffffgg"}));
}

struct ThresholdCase {
  const char* name;
  uint32_t centre;  // the 3 x 3 block in the middle of an opaque background
  bool cleared;     // whether the block's middle pixel ends cleared
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class RemoveThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(RemoveThreshold, DecidesBackgroundAtTheBoundary) {
  constexpr uint32_t back = 0xFF646464;  // (100, 100, 100): its own bin's colour
  auto img = FromRows({"BBBBBBB", "BBBBBBB", "BBCCCBB", "BBCCCBB", "BBCCCBB", "BBBBBBB", "BBBBBBB"},
                      {{'B', back}, {'C', GetParam().centre}});
  img->RemoveOuterBackground();
  EXPECT_EQ(img->Row(3)[3], GetParam().cleared ? 0u : GetParam().centre) << std::hex << img->Row(3)[3];
}

INSTANTIATE_TEST_SUITE_P(Img, RemoveThreshold,
                         ::testing::Values(ThresholdCase{"Red25IsBackground", 0xFF7D6464, true},
                                           ThresholdCase{"Red26IsSubject", 0xFF7E6464, false},
                                           ThresholdCase{"GreenMinus25IsBackground", 0xFF644B64, true},
                                           ThresholdCase{"GreenMinus26IsSubject", 0xFF644A64, false},
                                           ThresholdCase{"Blue25IsBackground", 0xFF64647D, true},
                                           ThresholdCase{"Blue26IsSubject", 0xFF64647E, false},
                                           ThresholdCase{"Alpha63IsPassable", 0x3F0000FF, true},
                                           ThresholdCase{"Alpha64IsSubject", 0x400000FF, false}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Imgbackground, RemovalNeverRaisesAlphaAndOnlyFadesOrClears) {
  for (const auto& [w, h] :
       std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 7}, {7, 1}, {2, 2}, {64, 48}}) {
    auto img = Noise(w, h);
    const std::vector<uint32_t> before = Pixels(*img);
    img->RemoveOuterBackground();
    for (size_t k = 0; k < before.size(); ++k) {
      const uint32_t p = img->pixels()[k];
      ASSERT_LE(p >> 24, before[k] >> 24) << w << "x" << h << " pixel " << k;
      if (p != 0) {
        ASSERT_EQ(p & 0xFFFFFF, before[k] & 0xFFFFFF) << w << "x" << h << " pixel " << k;
      }
    }
  }
}

TEST(Imgbackground, LongWindingBackgroundIsFloodedToItsFarEnd) {
  // Below a transparent top row, a band of the background colour (the rim that gives the reference)
  // leads into one corridor three pixels tall that winds through the whole picture between walls of the
  // subject, each wall open at alternate ends. Its far end is reached only along the whole corridor.
  const int32_t w = 601, h = 601;
  auto img = TImg::CreateInRect(0, 0, w, h);
  img->Fill(kSubject);
  for (int32_t x = 0; x < w; ++x) img->Row(0)[x] = 0;
  for (int32_t y = 1; y < h - 1; ++y) {
    if (y % 4 != 0)
      for (int32_t x = 1; x < w - 1; ++x) img->Row(y)[x] = kBack;
    else
      img->Row(y)[(y / 4) % 2 ? w - 2 : 1] = kBack;
  }
  img->RemoveOuterBackground();
  EXPECT_EQ(img->Row(2)[w / 2], 0u);
  EXPECT_EQ(img->Row(h - 3)[w / 2], 0u);           // the middle of the last stretch
  EXPECT_EQ(img->Row(h - 1)[w / 2], 0x66B01020u);  // the bottom wall, faded by the corridor above it
}

// --- MakeBackgroundTransparent ---

TEST(Imgbackground, FlagsChooseTheStepsAndRemovalComesFirst) {
  const std::vector<std::string_view> rows = {"BBBBBBB", "BBBBBBB", "BBSSSBB", "BBSKSBB",
                                              "BBSSSBB", "BBBBBBB", "BBBBBBB"};
  const Legend legend = {{'B', kBack}, {'S', kSubject}, {'K', kKey}};
  const uint32_t key = kKey & 0xFFFFFF;

  auto onlyRemoval = FromRows(rows, legend);
  onlyRemoval->MakeBackgroundTransparent(2, key);
  EXPECT_EQ(onlyRemoval->Row(3)[3], kKey);  // the key colour inside the subject is not background
  EXPECT_EQ(onlyRemoval->Row(1)[1], 0u);

  auto onlyKey = FromRows(rows, legend);
  onlyKey->MakeBackgroundTransparent(1, key);
  EXPECT_EQ(onlyKey->Row(3)[3], key);  // transparent key colour
  EXPECT_EQ(onlyKey->Row(1)[1] >> 24, 0xFFu);

  auto both = FromRows(rows, legend);
  both->MakeBackgroundTransparent(3, key);
  auto inTurn = FromRows(rows, legend);
  inTurn->RemoveOuterBackground();
  inTurn->ColorToAlpha(key);
  EXPECT_EQ(Pixels(*both), Pixels(*inTurn));
  EXPECT_EQ(both->Row(3)[3], key);
  EXPECT_EQ(both->Row(1)[1], key);  // cleared by the removal, then a transparent key colour
  auto reversed = FromRows(rows, legend);
  reversed->ColorToAlpha(key);
  reversed->RemoveOuterBackground();
  EXPECT_NE(Pixels(*both), Pixels(*reversed));

  auto none = FromRows(rows, legend);
  none->MakeBackgroundTransparent(0, key);
  EXPECT_EQ(Pixels(*none), Pixels(*FromRows(rows, legend)));
}

TEST(Imgbackground, EmptyImagesAndThePlayerAreLeftAlone) {
  TImg empty;
  empty.MakeBackgroundTransparent(3, 0xFFFFFF);
  EXPECT_FALSE(empty.HasPixels());

  ModeFlags().player = true;
  auto img = FromRows({"BBB", "BSB", "BBB"}, {{'B', 0xFFFFFFFF}, {'S', kSubject}});
  img->MakeBackgroundTransparent(3, 0xFFFFFF);
  ModeFlags().player = false;
  EXPECT_EQ(Pixels(*img), Pixels(*FromRows({"BBB", "BSB", "BBB"}, {{'B', 0xFFFFFFFF}, {'S', kSubject}})));
}

}  // namespace
}  // namespace quillory::imgbackground_test
