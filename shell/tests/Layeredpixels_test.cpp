// The see-through board's pixel work on hand-made pictures: composed pixels into the layered picture,
// the window's own picture out of a screen capture, the desktop bands, merges and the input region.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Img.h"
#include "shell/Layeredpixels.h"

namespace quillory::layeredpixels_test {
namespace {

// Alpha 1 without colour: as good as invisible, but not empty, so the pixel belongs to the input
// region and catches the pointer.
constexpr uint32_t kHit = 0x01000000;

// A new QImage holds undefined pixels, so it is always filled; the default 0 is fully transparent.
QImage Bitmap(int32_t w, int32_t h, uint32_t fill = 0) {
  QImage bitmap(w, h, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(fill);
  return bitmap;
}

// Reads the stored 32-bit word as it is, premultiplied. There is no check of the range, so x must
// lie within the row.
uint32_t At(const QImage& bitmap, int32_t x, int32_t y) {
  return reinterpret_cast<const uint32_t*>(bitmap.constScanLine(y))[x];
}

void Set(QImage& bitmap, int32_t x, int32_t y, uint32_t pixel) {
  reinterpret_cast<uint32_t*>(bitmap.scanLine(y))[x] = pixel;
}

// The composed picture and the capture are TImg while the layered picture is a QImage, so
// single-pixel cases need one of each.
std::unique_ptr<TImg> OnePixel(uint32_t pixel) {
  auto image = std::make_unique<TImg>(1, 1);
  image->Row(0)[0] = pixel;
  return image;
}

// --- Present: one composed pixel under a rule ---

struct PresentCase {
  std::string name;
  uint32_t source;
  LayeredPixelRule rule;
  uint32_t expected;
};

void PrintTo(const PresentCase& c, std::ostream* out) { *out << c.name; }

class PresentPixelTest : public ::testing::TestWithParam<PresentCase> {};

// The bitmap starts with a value that no case expects. A result of 0 therefore proves that the
// pixel was written, and the call must report a change in every case.
TEST_P(PresentPixelTest, BecomesThePremultipliedLayeredPixel) {
  const PresentCase& c = GetParam();
  QImage bitmap = Bitmap(1, 1, 0xDEADBEEF);
  const auto image = OnePixel(c.source);
  EXPECT_TRUE(ComposeLayeredPixels(*image, {0, 0, 1, 1}, {0, 0, 1, 1}, c.rule, bitmap));
  EXPECT_EQ(At(bitmap, 0, 0), c.expected) << std::hex << At(bitmap, 0, 0);
}

// In order: what an empty pixel becomes, the highest alpha kept, the alpha up to which a pixel is
// raised, the alpha it is raised to, and whether a key colour is used. The floor of 2 lies above
// the hit colour's alpha; left at alpha 1, a black pixel would come out as 0x01000000 and look the
// same as an empty one.
constexpr LayeredPixelRule kCapturing{kHit, 255, 1, 2, false};
constexpr LayeredPixelRule kPassing{0, 255, 1, 2, false};
// Holds alpha to 240: the opaque 0xFF804020 becomes 0xF0783C1E, since 128 * 240 / 255 is 120
// (0x78), 64 gives 60 (0x3C) and 32 gives 30 (0x1E).
constexpr LayeredPixelRule kDesktopPage{kHit, 240, 1, 2, false};
// Here the hit colour itself has alpha 4, so the floor moves up to 5 to stay above it.
constexpr LayeredPixelRule kLowDepth{0x04000000, 255, 4, 5, false};
// With a key the pixel's own alpha no longer counts: the key colour, 0x101010 in these cases,
// becomes 0 and other colours are shown opaque.
constexpr LayeredPixelRule kKeyed{0, 255, 1, 2, true};

// Channels are multiplied by alpha and divided by 255, cutting off the rest. For 0x64FF8000 alpha
// is 100, so red 255 gives 100 (0x64) and green 128 gives 50 (0x32), which makes 0x64643200.
INSTANTIATE_TEST_SUITE_P(
    Pixels, PresentPixelTest,
    ::testing::Values(PresentCase{"EmptyTakesTheHitColourWhileCapturing", 0x00FFFFFF, kCapturing, kHit},
                      PresentCase{"EmptyStaysEmptyWhenClicksPass", 0x00123456, kPassing, 0},
                      PresentCase{"OpaqueStaysAsItIs", 0xFF804020, kCapturing, 0xFF804020},
                      PresentCase{"OpaqueOnADesktopPageIsHeldTo240", 0xFF804020, kDesktopPage, 0xF0783C1E},
                      PresentCase{"TranslucentIsPremultiplied", 0x64FF8000, kCapturing, 0x64643200},
                      PresentCase{"AlphaAtTheThresholdIsRaisedToTheFloor", 0x01FFFFFF, kCapturing,
                                  0x02020202},
                      PresentCase{"AlphaJustAboveTheThresholdKeepsIt", 0x02FFFFFF, kCapturing, 0x02020202},
                      PresentCase{"AlmostOpaqueOnADesktopPage", 0xFAFFFFFF, kDesktopPage, 0xF0F0F0F0},
                      PresentCase{"LowDepthFloorsAlphaFourAtFive", 0x04FFFFFF, kLowDepth, 0x05050505},
                      PresentCase{"KeyColourIsSeeThrough", 0xFF101010, kKeyed, 0},
                      PresentCase{"KeyColourWhateverItsAlpha", 0x00101010, kKeyed, 0},
                      PresentCase{"OtherColoursShowOpaqueUnderAKey", 0x80123456, kKeyed, 0xFF123456}),
    [](const auto& info) { return info.param.name; });

// Works out each of the 65536 pairs of alpha and grey a second time in the test, once without a
// limit and once with 240, so a rounding change anywhere in the range is caught.
TEST(LayeredPresentTest, EveryAlphaAndChannelIsPremultipliedByTheIntegerRule) {
  // Row a, column c: grey c at alpha a.
  TImg image(256, 256);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) image.Row(static_cast<int32_t>(a))[c] = a << 24 | c << 16 | c << 8 | c;
  for (const uint32_t maxAlpha : {255u, 240u}) {
    QImage bitmap = Bitmap(256, 256);
    ComposeLayeredPixels(image, {0, 0, 256, 256}, {0, 0, 256, 256}, {kHit, maxAlpha, 1, 2, false}, bitmap);
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t c = 0; c < 256; ++c) {
        // Alpha 1 is raised to 2 and higher values are held to the limit. Alpha 0 also gets 2
        // here, but that is not used, as `expected` treats it apart.
        const uint32_t kept = a > 1 ? std::min(a, maxAlpha) : 2;
        // The division truncates: grey 200 at alpha 100 gives 20000 / 255 = 78.
        const uint32_t channel = c * kept / 255;
        // Three cases: empty pixels take the hit colour, opaque ones pass unchanged when there is
        // no limit, and the rest are premultiplied. Under the limit of 240 the opaque row falls
        // into the last case.
        const uint32_t expected = a == 0 ? kHit
                                  : a == 255 && maxAlpha == 255
                                      ? image.Row(255)[c]
                                      : kept << 24 | channel << 16 | channel << 8 | channel;
        ASSERT_EQ(At(bitmap, static_cast<int32_t>(c), static_cast<int32_t>(a)), expected)
            << "alpha " << a << ", channel " << c << ", limit " << maxAlpha;
      }
  }
}

TEST(LayeredPresentTest, OnlyTheBoardAreaIsWrittenAndAnUnchangedPictureReportsNoChange) {
  QImage bitmap = Bitmap(4, 3);
  TImg image(4, 3);
  image.Fill(0xFF00FF00);
  // Right and bottom are exclusive, so the board covers columns 1 and 2 of rows 0 and 1, four of
  // the twelve pixels.
  const TRect board{1, 0, 3, 2};
  EXPECT_TRUE(ComposeLayeredPixels(image, {0, 0, 4, 3}, board, kCapturing, bitmap));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(At(bitmap, x, y), board.left <= x && x < board.right && y < board.bottom ? 0xFF00FF00 : 0u)
          << x << ", " << y;
  // The same pixels are composed again; the result tells whether a pixel really changed, not
  // whether one was written.
  EXPECT_FALSE(ComposeLayeredPixels(image, {0, 0, 4, 3}, board, kCapturing, bitmap));
}

TEST(LayeredPresentTest, AnImagePlacedOffTheOriginLandsAtItsRectangle) {
  QImage bitmap = Bitmap(5, 5);
  TImg image(2, 2);
  image.Fill(0xFF0000FF);
  // The image reaches one row below the 5 by 5 bitmap: its first row lands in row 4, its second
  // would be row 5 and is cut off.
  ComposeLayeredPixels(image, {3, 4, 5, 6}, {0, 0, 5, 5}, kPassing, bitmap);
  EXPECT_EQ(At(bitmap, 3, 4), 0xFF0000FFu);
  EXPECT_EQ(At(bitmap, 4, 4), 0xFF0000FFu);
  EXPECT_EQ(At(bitmap, 2, 4), 0u);
  EXPECT_EQ(At(bitmap, 3, 3), 0u);
}

// --- Input capture: empty pixels catch the pointer or let it through ---

TEST(LayeredCaptureTest, EmptyAndHitPixelsSwapInsideTheBoardOnly) {
  QImage bitmap = Bitmap(3, 1);
  Set(bitmap, 1, 0, 0xFF112233);
  // With true, empty pixels become the hit colour; with false, the hit colour becomes empty again.
  // Pixels with a picture are left alone both ways, so capture can be switched without composing
  // the board anew.
  EXPECT_TRUE(SwapEmptyPixels(bitmap, {0, 0, 2, 1}, kHit, true));
  EXPECT_EQ(At(bitmap, 0, 0), kHit);
  EXPECT_EQ(At(bitmap, 1, 0), 0xFF112233u);
  EXPECT_EQ(At(bitmap, 2, 0), 0u) << "outside the board";
  // A second call finds nothing left to swap and reports no change.
  EXPECT_FALSE(SwapEmptyPixels(bitmap, {0, 0, 2, 1}, kHit, true));
  // The area now takes in column 2, which is empty already and stays so.
  EXPECT_TRUE(SwapEmptyPixels(bitmap, {0, 0, 3, 1}, kHit, false));
  EXPECT_EQ(At(bitmap, 0, 0), 0u);
  EXPECT_EQ(At(bitmap, 1, 0), 0xFF112233u);
}

// The hit colour counts as much as the picture: the four pixels at columns 1 and 2 of rows 0 and 1
// have different colours but form one 2 by 2 rectangle.
TEST(LayeredCaptureTest, TheInputRegionHoldsEveryPixelWithAlpha) {
  QImage bitmap = Bitmap(6, 4);
  Set(bitmap, 1, 0, kHit);
  Set(bitmap, 2, 0, 0xFF000000);
  Set(bitmap, 1, 1, kHit);
  Set(bitmap, 2, 1, 0x80404040);
  Set(bitmap, 5, 3, 0x02020202);
  const QRegion region = LayeredInputRegion(bitmap);
  QRegion expected;
  expected += QRect(1, 0, 2, 2);
  expected += QRect(5, 3, 1, 1);
  EXPECT_EQ(region, expected);
  EXPECT_TRUE(LayeredInputRegion(Bitmap(4, 4)).isEmpty());
  EXPECT_EQ(LayeredInputRegion(Bitmap(4, 4, kHit)), QRegion(0, 0, 4, 4));
}

// --- The input region of hand-made masks against the region built pixel by pixel ---

struct RegionCase {
  std::string name;
  int32_t width, height;
  uint32_t taken;  // the pixel where `isTaken` holds; elsewhere a colour without alpha
  // A plain function pointer, so the lambdas in the table can't capture anything.
  bool (*isTaken)(int32_t x, int32_t y);
};

void PrintTo(const RegionCase& c, std::ostream* out) { *out << c.name; }

// The slow reference: one rectangle for each pixel with alpha. QRegion merges neighbours into its
// own bands as they are added, so the result can be compared with a region built in larger pieces.
QRegion PixelByPixelRegion(const QImage& bitmap) {
  QRegion region;
  for (int32_t y = 0; y < bitmap.height(); ++y)
    for (int32_t x = 0; x < bitmap.width(); ++x)
      if (At(bitmap, x, y) >> 24 != 0) region += QRect(x, y, 1, 1);
  return region;
}

class InputRegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(InputRegionTest, EqualsThePixelByPixelRegion) {
  const RegionCase& c = GetParam();
  // The background is white without alpha. A region built from pixels that are merely not 0 would
  // take in the whole bitmap and fail here.
  QImage bitmap = Bitmap(c.width, c.height, 0x00FFFFFF);
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x)
      if (c.isTaken(x, y)) Set(bitmap, x, y, c.taken);
  const QRegion expected = PixelByPixelRegion(bitmap);
  const QRegion region = LayeredInputRegion(bitmap);
  EXPECT_EQ(region, expected) << region.rectCount() << " rectangles, " << expected.rectCount() << " expected";
}

// Widths and runs lie around multiples of 64, where a scan in 64-bit words could go wrong: columns
// 60 to 69 cross a boundary, 128 ends on one, 70 leaves a part word of 6 pixels and 65 one of a
// single pixel. Other masks cover widths below one word, alternate pixels and alike rows.
INSTANTIATE_TEST_SUITE_P(
    Masks, InputRegionTest,
    ::testing::Values(
        RegionCase{"NothingTaken", 70, 3, kHit, [](int32_t, int32_t) { return false; }},
        RegionCase{"EverythingTaken", 130, 4, 0xFF000000, [](int32_t, int32_t) { return true; }},
        RegionCase{"RunAcrossAWordBoundary", 130, 3, 0x80404040,
                   [](int32_t x, int32_t) { return x >= 60 && x < 70; }},
        RegionCase{"RunToTheEndOfWholeWords", 128, 2, kHit, [](int32_t x, int32_t) { return x >= 100; }},
        RegionCase{"RunToTheEndOfAPartWord", 70, 2, kHit, [](int32_t x, int32_t) { return x >= 65; }},
        RegionCase{"LastBitOfAWordAlone", 128, 2, kHit, [](int32_t x, int32_t y) { return x == 63 + y; }},
        RegionCase{"BothEdgesOfEachRow", 65, 3, kHit,
                   [](int32_t x, int32_t y) { return (x == 0 && y != 1) || x == 64; }},
        RegionCase{"NarrowerThanOneStep", 3, 4, kHit, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        RegionCase{"EveryOtherPixel", 67, 2, 0x02020202,
                   [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        RegionCase{"BandsOfAlikeRowsBetweenChanges", 100, 9, kHit,
                   [](int32_t x, int32_t y) {
                     // Rows 0 to 2 are alike, 3 and 4 take the other edge, 5 and 6 are empty, and
                     // 7 and 8 repeat the first pattern, which must give a new band and not
                     // stretch the first one across the gap.
                     return y < 3 ? x < 10 : y < 5 ? x >= 90 : y < 7 ? false : x < 10;
                   }},
        RegionCase{"HatchedLikeAPage", 200, 40, 0xFF2040C0,
                   [](int32_t x, int32_t y) { return (x + 3 * y) % 17 < 3 || (x * 7 + y) % 29 < 2; }}),
    [](const auto& info) { return info.param.name; });

TEST(LayeredCaptureTest, LoweringLeavesOnlyTheHitColourInTheArea) {
  QImage bitmap = Bitmap(3, 1, 0xFF808080);
  Set(bitmap, 0, 0, 0);
  // The picture in the area disappears, but its pixels keep alpha 1 and go on catching the
  // pointer. Column 2 lies outside the area and keeps its colour.
  EXPECT_TRUE(LowerToHitPixel(bitmap, {0, 0, 2, 1}, kHit));
  EXPECT_EQ(At(bitmap, 0, 0), 0u) << "an empty pixel stays empty";
  EXPECT_EQ(At(bitmap, 1, 0), kHit);
  EXPECT_EQ(At(bitmap, 2, 0), 0xFF808080u);
}

// --- Un-compositing: the board's own picture out of a screen capture ---

struct UncompositeCase {
  std::string name;
  uint32_t board;
  uint32_t captured;
  // Decides the alpha of the result: in mode 0 it is opaque, in mode 1 it is the board's own
  // alpha, which the merge into the background later reads.
  int32_t mode;
  uint32_t expected;
};

void PrintTo(const UncompositeCase& c, std::ostream* out) { *out << c.name; }

class UncompositeTest : public ::testing::TestWithParam<UncompositeCase> {};

TEST_P(UncompositeTest, GivesTheDesktopBehindTheBoardPixel) {
  const UncompositeCase& c = GetParam();
  QImage bitmap = Bitmap(1, 1, c.board);
  const auto capture = OnePixel(c.captured);
  // Works in place: the capture goes in as the screen with the board on it and comes out as the
  // desktop behind the board.
  UncompositeCapture(bitmap, *capture, 0, 0, c.mode, kHit);
  EXPECT_EQ(capture->Row(0)[0], c.expected) << std::hex << capture->Row(0)[0];
}

// The board's share is taken off and the rest scaled up by 255 / (255 - alpha). For board
// 0x80400000 over 0xFF806040, red is (128 - 64) * 255 / 127 = 128, green 96 * 255 / 127 = 192 and
// blue 64 * 255 / 127 = 128, so 0x80C080. Results outside 0..255 are held at the ends. An opaque
// board pixel would divide by zero and is handled apart.
INSTANTIATE_TEST_SUITE_P(
    Pixels, UncompositeTest,
    ::testing::Values(UncompositeCase{"EmptyKeepsTheDesktopWithoutAlpha", 0, 0xFF336699, 1, 0x00336699},
                      UncompositeCase{"EmptyOpaqueInModeZero", 0, 0xFF336699, 0, 0xFF336699},
                      UncompositeCase{"HitColourCountsAsEmpty", kHit, 0xFF336699, 1, 0x00336699},
                      UncompositeCase{"HalfAlphaTakesTheBoardOut", 0x80400000, 0xFF806040, 1, 0x8080C080},
                      UncompositeCase{"HalfAlphaOpaqueInModeZero", 0x80400000, 0xFF806040, 0, 0xFF80C080},
                      UncompositeCase{"BelowTheBoardIsHeldAtZero", 0x80800000, 0xFF400000, 1, 0x80000000},
                      UncompositeCase{"AboveIsHeldAt255", 0x10000000, 0xFFFFFFFF, 1, 0x10FFFFFF},
                      UncompositeCase{"OpaqueAtARowStartIsWhite", 0xFF123456, 0xFF000000, 1, 0xFFFFFFFF}),
    [](const auto& info) { return info.param.name; });

TEST(UncompositeRowTest, EveryBoardAlphaTakesItsShareOutByTheIntegerRule) {
  // Row a: board pixels of alpha a whose channel is none, half or all of a; columns: the captured channel.
  // Alpha 1 without colour is the hit colour, which counts as empty: the rows start at alpha 2.
  for (int32_t share = 0; share < 3; ++share) {
    QImage bitmap = Bitmap(256, 256);
    TImg capture(256, 256);
    // Stops at 254, as alpha 255 would make the divisor below 0; opaque pixels have their own
    // test.
    for (int32_t a = 2; a < 255; ++a) {
      // The channel never exceeds alpha, as a premultiplied pixel requires: for alpha 100 it is 0,
      // 50 and 100.
      const auto d = static_cast<uint32_t>(a * share / 2);
      for (int32_t x = 0; x < 256; ++x) {
        Set(bitmap, x, a, static_cast<uint32_t>(a) << 24 | d << 16 | d << 8 | d);
        // Multiplying by 0x010101 copies the value into the three channels, so 0x20 becomes
        // 0x202020.
        capture.Row(a)[x] = 0xFF000000u | static_cast<uint32_t>(x) * 0x010101u;
      }
    }
    UncompositeCapture(bitmap, capture, 0, 0, 1, kHit);
    for (int32_t a = 2; a < 255; ++a) {
      const int32_t d = a * share / 2;
      for (int32_t x = 0; x < 256; ++x) {
        // With alpha 100, a board channel of 50 and a captured 150 this gives 100 * 255 / 155 =
        // 164. A capture darker than the board's share goes negative and is held at 0.
        const auto c = static_cast<uint32_t>(std::clamp((x - d) * 255 / (255 - a), 0, 255));
        ASSERT_EQ(capture.Row(a)[x], static_cast<uint32_t>(a) << 24 | c * 0x010101u)
            << "alpha " << a << ", board " << d << ", captured " << x;
      }
    }
  }
}

// Nothing can be recovered behind an opaque pixel, so it repeats the last desktop colour found to
// its left. Columns 2 and 3 of row 0 both take the one from column 1, without alpha like that
// pixel.
TEST(UncompositeRowTest, OpaqueBoardPixelsTakeTheLastColourOfTheirRow) {
  QImage bitmap = Bitmap(4, 2);
  Set(bitmap, 2, 0, 0xFF000000);
  Set(bitmap, 3, 0, 0xFF000000);
  Set(bitmap, 0, 1, 0xFF000000);
  TImg capture(4, 2);
  capture.Fill(0xFF0A0B0C);
  capture.Row(0)[1] = 0xFF556677;
  UncompositeCapture(bitmap, capture, 0, 0, 1, kHit);
  EXPECT_EQ(capture.Row(0)[2], 0x00556677u);
  EXPECT_EQ(capture.Row(0)[3], 0x00556677u);
  EXPECT_EQ(capture.Row(1)[0], 0xFFFFFFFFu) << "each row starts white";
  // After the opaque start of the row, an empty board pixel again gives its own captured colour.
  EXPECT_EQ(capture.Row(1)[1], 0x000A0B0Cu);
}

TEST(UncompositeRowTest, ACaptureLowerDownUsesTheBoardRowsThereAndSkipsRowsBeyond) {
  QImage bitmap = Bitmap(2, 3);
  Set(bitmap, 0, 2, 0xFF000000);
  TImg capture(3, 2);
  capture.Fill(0xFF202020);
  // The capture begins at bitmap row 2, the last of three, so only its first row has board pixels
  // over it, and only in the bitmap's two columns.
  UncompositeCapture(bitmap, capture, 0, 2, 1, kHit);
  EXPECT_EQ(capture.Row(0)[0], 0xFFFFFFFFu) << "bitmap row 2, opaque";
  EXPECT_EQ(capture.Row(0)[1], 0x00202020u);
  EXPECT_EQ(capture.Row(0)[2], 0xFF202020u) << "a column beyond the bitmap is left alone";
  EXPECT_EQ(capture.Row(1)[0], 0xFF202020u) << "a row beyond the bitmap is left alone";
}

// --- Bands ---

struct BandCase {
  int32_t height, band, top, rows;
};

class DesktopBandTest : public ::testing::TestWithParam<BandCase> {};

// Band -1 stands for the whole height. Otherwise the height is divided by 8 and rounded up: 803
// gives bands of 101 rows, and the last one, starting at 707, gets the remaining 96. With fewer
// than 8 rows the later bands are empty: at height 5 each band has one row, and bands 5 to 7 have
// none.
TEST_P(DesktopBandTest, CoversTheWindowInEightBands) {
  const BandCase& c = GetParam();
  EXPECT_EQ(DesktopBandRows(c.height, c.band), std::make_pair(c.top, c.rows))
      << c.height << " band " << c.band;
}

INSTANTIATE_TEST_SUITE_P(Rows, DesktopBandTest,
                         ::testing::Values(BandCase{803, -1, 0, 803}, BandCase{803, 0, 0, 101},
                                           BandCase{803, 3, 303, 101}, BandCase{803, 6, 606, 101},
                                           BandCase{803, 7, 707, 96}, BandCase{800, 7, 700, 100},
                                           BandCase{5, 4, 4, 1}, BandCase{5, 5, 5, 0}, BandCase{5, 7, 7, 0},
                                           BandCase{1080, 7, 945, 135}));

TEST(DesktopBandTest, TheEightBandsMeetWithoutGapOrOverlap) {
  // Heights below, at and just above 8, then two larger ones, one that 8 does not divide and one
  // that it does.
  for (const int32_t height : {1, 7, 8, 9, 803, 1080}) {
    int32_t next = 0;
    for (int32_t band = 0; band < 8; ++band) {
      const auto [top, rows] = DesktopBandRows(height, band);
      // An empty band may start beyond the end, such as top 7 for height 5, so its top is not
      // compared.
      if (rows == 0) continue;
      EXPECT_EQ(top, next) << height << " band " << band;
      next = top + rows;
    }
    EXPECT_EQ(next, height);
  }
}

// --- Merges into the desktop background ---

struct MergeCase {
  std::string name;
  // Its alpha is that of the board over the pixel, as UncompositeCapture leaves it in mode 1.
  uint32_t captured;
  // When set, the alpha is ignored and any difference in colour counts.
  bool parked;
  bool changes;
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

class DesktopMergeTest : public ::testing::TestWithParam<MergeCase> {};

// Unless parked, each channel may differ by a margin before the background is replaced: 4 while
// the board's alpha is below 16, 12 from there on, since colours recovered from under the board
// are less exact. So 0x84 against 0x80 stays and 0x85 is taken; under alpha 0x10, 0x8C stays and
// 0x8D is taken. Under an opaque board nothing is taken.
TEST_P(DesktopMergeTest, ReplacesTheBackgroundOnlyBeyondTheNoise) {
  const MergeCase& c = GetParam();
  TImg background(1, 1);
  background.Fill(0xFF808080);
  const auto capture = OnePixel(c.captured);
  EXPECT_EQ(MergeDesktopCapture(*capture, 0, c.parked, background), c.changes);
  // The background is stored opaque, so the alpha that came with the capture is replaced by 0xFF.
  EXPECT_EQ(background.Row(0)[0], c.changes ? (c.captured | 0xFF000000u) : 0xFF808080u);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, DesktopMergeTest,
    ::testing::Values(MergeCase{"TheSameColourStays", 0x00808080, false, false},
                      MergeCase{"TheSameColourStaysWhenParked", 0x40808080, true, false},
                      MergeCase{"ParkedTakesAnyOtherColour", 0xFF818080, true, true},
                      MergeCase{"UnderOpaqueBoardIsSkipped", 0xFF000000, false, false},
                      MergeCase{"DesktopWithinFourIsNoise", 0x00848080, false, false},
                      MergeCase{"DesktopBeyondFourIsTaken", 0x00808085, false, true},
                      MergeCase{"DesktopDarkerBeyondFour", 0x00807B80, false, true},
                      MergeCase{"UnderTranslucentBoardWithinTwelveIsNoise", 0x108C8080, false, false},
                      MergeCase{"UnderTranslucentBoardBeyondTwelve", 0x108D8080, false, true},
                      MergeCase{"FaintBoardUsesTheSmallMargin", 0x0F858080, false, true}),
    [](const auto& info) { return info.param.name; });

TEST(DesktopMergeBandTest, ABandLandsAtItsRows) {
  TImg background(2, 4);
  background.Fill(0xFFFFFFFF);
  TImg capture(2, 2);
  capture.Fill(0x00102030);
  // The 2 is the background row where the capture's first row belongs, so its two rows land in
  // rows 2 and 3 and row 1 stays white.
  EXPECT_TRUE(MergeDesktopCapture(capture, 2, false, background));
  EXPECT_EQ(background.Row(1)[0], 0xFFFFFFFFu);
  EXPECT_EQ(background.Row(2)[0], 0xFF102030u);
  EXPECT_EQ(background.Row(3)[1], 0xFF102030u);
}

}  // namespace
}  // namespace quillory::layeredpixels_test
