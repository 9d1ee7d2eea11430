// Paint parts: the record read from hand-laid bytes and written in stream order, defaults, saving
// without rewriting an unchanged stream, every fill against the golden pictures of
// tests/fixtures/paint (computed by make_fills.py there from the fill rules alone, compared exactly),
// the cases that fill nothing, the preview and the bucket icon.
#include "parts/Paintobj.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Filem.h"
#include "parts/tests/Stylepart_fixture.h"

namespace quillory::paintobj_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

// Fourteen bytes, with the colours stored low byte first. The mode is a signed byte: 0x82 is 130,
// and 130 - 256 = -126. Apart from the two flags at the end the values differ, so fields read in
// the wrong order show up.
const Bytes kFullRecord = {0x82,                    // mode -126
                           0x02,                    // subMode
                           0x44, 0x33, 0x22, 0x11,  // colour 0x11223344
                           0x88, 0x77, 0x66, 0x55,  // colour2 0x55667788
                           0x0A, 0x0B,              // reserved
                           0x01,                    // useColour1
                           0x01};                   // twoColour

class PaintPart : public StylePartTest {
 protected:
  // The image kinds are needed too, because the pattern tests hang a picture under the paint part.
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterPaintKind();
  }
  PaintPart() : StylePartTest(kindPaint, "Paint") {}
  TPaintObjData& data() { return *PaintDataOf(part); }
};

// --- record ---

struct RecordCase {
  const char* name;
  Bytes bytes;
  // Tells a stream that exists but is empty from one that was never written; bytes is empty in
  // both cases.
  bool present;
  int8_t mode;
  uint8_t subMode;
  uint32_t colour, colour2;
  uint8_t reserved1, reserved2, useColour1, twoColour;
};

class PaintRecord : public PaintPart, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(PaintRecord, ReadsTheFieldsOfTheStream) {
  const RecordCase& c = GetParam();
  if (c.present) Put(c.bytes);
  data().Load();
  const TPaintObjData& d = data();
  EXPECT_EQ(d.mode, c.mode);
  EXPECT_EQ(d.subMode, c.subMode);
  EXPECT_EQ(d.colour, c.colour);
  EXPECT_EQ(d.colour2, c.colour2);
  EXPECT_EQ(d.reserved1, c.reserved1);
  EXPECT_EQ(d.reserved2, c.reserved2);
  EXPECT_EQ(d.useColour1, c.useColour1);
  EXPECT_EQ(d.twoColour, c.twoColour);
}

// The short stream ends after three bytes: mode, subMode and the lowest byte of colour. So colour
// reads as 0x00000044 and each later field as zero. Empty and missing streams both give an
// all-zero record.
INSTANTIATE_TEST_SUITE_P(Streams, PaintRecord,
                         ::testing::Values(RecordCase{"Full", kFullRecord, true, -126, 2, 0x11223344,
                                                      0x55667788, 10, 11, 1, 1},
                                           RecordCase{"ShortStreamReadsZerosForTheRest",
                                                      Bytes(kFullRecord.begin(), kFullRecord.begin() + 3),
                                                      true, -126, 2, 0x44, 0, 0, 0, 0, 0},
                                           RecordCase{"EmptyStream", {}, true, 0, 0, 0, 0, 0, 0, 0, 0},
                                           RecordCase{"MissingStream", {}, false, 0, 0, 0, 0, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaintPart, WritesTheFieldsInStreamOrder) {
  TPaintObjData& d = data();
  d.mode = -126, d.subMode = 2, d.colour = 0x11223344, d.colour2 = 0x55667788;
  d.reserved1 = 10, d.reserved2 = 11, d.useColour1 = 1, d.twoColour = 1;
  d.Save();
  EXPECT_EQ(Stream(), kFullRecord);
}

// The generation number shows whether the stream was rewritten, even with identical bytes. The
// empty scratch stream shows that the skipped save left nothing behind there either. Changing one
// field must then cause a real write, with subMode landing in byte 1.
TEST_F(PaintPart, SavingAnUnchangedPaintPartLeavesTheStreamUntouched) {
  Put(kFullRecord);
  data().Load();
  const uint64_t before = Generation();
  data().Save();
  EXPECT_EQ(Generation(), before);
  EXPECT_EQ(Stream(), kFullRecord);
  EXPECT_EQ(TVFile(FileM().scratchFile(), RecordName()).GetSize(), 0);
  data().subMode = 3;
  data().Save();
  EXPECT_NE(Generation(), before);
  EXPECT_EQ(Stream()[1], 3);
}

// --- fills ---

constexpr int32_t kW = 24, kH = 20;

// The target, mask and figure box of make_fills.py.
std::unique_ptr<TImg> FillTarget() {
  // Only the right half is painted, with an opaque colour; the left half keeps what a new image
  // holds. Each fill is thus checked over two different backgrounds.
  auto img = std::make_unique<TImg>(kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = kW / 2; x < kW; ++x) img->Row(y)[x] = 0xFF336699;
  return img;
}

// One byte per pixel, row after row, kW bytes to a row. The figure covers x 2 to 21 and y 2 to 17
// at full strength. A half-strength rim runs along its left and top sides only, so a mirrored or
// shifted mask would not match the golden pictures.
Bytes FillMask() {
  Bytes m(kW * kH, 0);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      if (x >= 2 && x < 22 && y >= 2 && y < 18)
        m[y * kW + x] = 255;
      else if ((x == 1 && y >= 1 && y < 19) || (y == 1 && x >= 1 && x < 23))
        m[y * kW + x] = 128;
    }
  return m;
}

// Describes the full-strength box of FillMask: left 2, last row 17, 20 wide and 16 high, with its
// middle at 2 + 20 / 2 = 12 and 2 + 16 / 2 = 10. The last value is the zoom. Change it together
// with the mask and the golden pictures.
constexpr PaintFillArea kArea{12, 10, 2, 17, 20, 16, 1.0};

// The bytes are copied as they lie in the file, four to a pixel, so they must be in the machine's
// own byte order. A missing file gives an empty result, which the caller has to check for.
Pixels Golden(const std::string& name) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/paint/" + name + ".bin", std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Pixels p(bytes.size() / 4);
  std::memcpy(p.data(), bytes.data(), p.size() * 4);
  return p;
}

// Returns a copy, so a picture taken before a fill stays as it was when the image changes.
Pixels PixelsOf(const TImg& img) {
  return Pixels(img.pixels(), img.pixels() + static_cast<size_t>(img.width()) * img.height());
}

// The sizes are compared first, which keeps the index inside both pictures. The position follows
// from the row length: index 245 is column 245 % 24 = 5 in row 245 / 24 = 10.
std::string FirstDifference(const Pixels& got, const Pixels& want) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "first difference at (%d, %d): %08X, expected %08X", int(i % kW),
                    int(i / kW), got[i], want[i]);
      return text;
    }
  return "same";
}

// The angle, alpha and scaleX are set on the part; the mode, colours and flags go into its paint
// data.
struct FillCase {
  const char* name;  // the fixture
  int8_t mode;
  double angle;
  uint32_t colour, colour2;
  uint8_t useColour1, twoColour;
  int32_t alpha;
  double scaleX;
};

class PaintFill : public PaintPart, public ::testing::WithParamInterface<FillCase> {};

TEST_P(PaintFill, MatchesTheGoldenPicture) {
  const FillCase& c = GetParam();
  // The part has the size of the picture below it, which serves as the pattern tile. Its eight
  // pixels mix opaque, partly transparent and clear ones, so the pattern cases also check how the
  // tile's own alpha is blended.
  part->width = 4, part->height = 2;
  AddPictureChild(
      4, 2, {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x00000000, 0x40FFFFFF, 0xFF102030, 0xC0C08040, 0xFF000000});
  part->angle = c.angle, part->alpha = c.alpha, part->scaleX = c.scaleX;
  TPaintObjData& d = data();
  d.mode = c.mode, d.colour = c.colour, d.colour2 = c.colour2, d.useColour1 = c.useColour1;
  d.twoColour = c.twoColour;
  d.subMode = 1;  // any sub-mode but 3 fills alike
  const std::unique_ptr<TImg> target = FillTarget();
  const Bytes mask = FillMask();
  d.Fill(*target, mask.data(), kArea);
  const Pixels want = Golden(c.name);
  // Stops here when the golden file is absent or cut short, so the failure names the fixture and
  // not a pixel.
  ASSERT_EQ(want.size(), size_t{kW * kH}) << "fixture missing";
  EXPECT_EQ(PixelsOf(*target), want) << FirstDifference(PixelsOf(*target), want);
  EXPECT_EQ(part->angle, c.angle);  // the tile render restores the part
  EXPECT_EQ(part->kind, kindPaint);
}

// Each name is also the file name of a golden picture, so renaming a case means renaming its
// fixture. The cases cover modes 0 to 5, and some use an alpha below 255 to check partial opacity.
INSTANTIATE_TEST_SUITE_P(
    Modes, PaintFill,
    ::testing::Values(FillCase{"solid", 0, 0.0, 0x00C08040, 0, 0, 0, 200, 1},
                      FillCase{"linear", 1, 0.0, 0x000000FF, 0, 0, 0, 255, 1},
                      FillCase{"linear_turned_two", 1, 0.5, 0x00FF0000, 0x000000FF, 0, 1, 255, 1},
                      FillCase{"linear_weighted", 1, 0.0, 0x00FF8000, 0, 0, 0, 255, 2},
                      FillCase{"square_two", 2, 0.0, 0x0000FF00, 0x00FF00FF, 0, 1, 180, 1},
                      FillCase{"radial_two", 3, 0.0, 0x00FFFFFF, 0x00200040, 0, 1, 255, 1},
                      FillCase{"radial", 3, 0.7, 0x00FF0000, 0, 0, 0, 255, 1},
                      FillCase{"pattern_turned", 4, 0.3, 0, 0, 0, 0, 255, 1},
                      FillCase{"pattern_colour_two", 5, 0.0, 0x0000C0FF, 0x00402000, 1, 1, 220, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct NothingCase {
  const char* name;
  int8_t mode;
  uint8_t subMode;
  PaintFillArea area;
};

class PaintFillsNothing : public PaintPart, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(PaintFillsNothing, LeavesTheTargetAsItWas) {
  const NothingCase& c = GetParam();
  part->width = 4, part->height = 2;
  // The opaque red picture and the red colour give every mode something visible to draw, so an
  // unchanged target cannot come from an empty tile or a black fill.
  AddPictureChild(4, 2, Pixels(8, 0xFFFF0000));
  data().mode = c.mode, data().subMode = c.subMode, data().colour = 0xFF0000;
  const std::unique_ptr<TImg> target = FillTarget();
  const Pixels before = PixelsOf(*target);
  const Bytes mask = FillMask();
  data().Fill(*target, mask.data(), c.area);
  EXPECT_EQ(PixelsOf(*target), before);
}

constexpr PaintFillArea kNoWidth{12, 10, 2, 17, 0, 16, 1.0};
constexpr PaintFillArea kNoZoom{12, 10, 2, 17, 20, 16, 0.0};

// The mode is a signed byte, so 128 arrives as -128 and 255 as -1, and neither draws. The last two
// cases leave mode and sub-mode valid and take away the extent: no width for the square gradient,
// no zoom for the pattern.
INSTANTIATE_TEST_SUITE_P(Cases, PaintFillsNothing,
                         ::testing::Values(NothingCase{"SubModeThree", 0, 3, kArea},
                                           NothingCase{"ModeByte128", -128, 0, kArea},
                                           NothingCase{"ModeByte255", -1, 0, kArea},
                                           NothingCase{"GradientOfZeroExtent", 2, 0, kNoWidth},
                                           NothingCase{"PatternOfZeroTile", 4, 0, kNoZoom}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same zero-width area that stops mode 2 does not stop a turned linear gradient, which takes
// the larger side: 16 from the height. The sampled pixel lies in the full-strength box and in the
// unpainted left half of the target.
TEST_F(PaintPart, ATurnedGradientOfZeroWidthStillFillsOverTheLargerSide) {
  data().mode = 1, data().colour = 0xFF0000;
  part->angle = 1;
  const std::unique_ptr<TImg> target = FillTarget();
  const Bytes mask = FillMask();
  data().Fill(*target, mask.data(), kNoWidth);
  EXPECT_NE(target->Row(10)[5], 0u);
}

// --- preview and icon ---

TEST_F(PaintPart, TheGradientPreviewBlendsFromTheColourToGreyOrTheSecondColour) {
  data().colour = 0x00FF0000;
  data().mode = 0;
  std::unique_ptr<TImg> p = data().MakePreview(1);
  // The preview is 33 pixels square, and GetPixel counts from its middle, so (16, 16) is the last
  // pixel at the bottom right.
  EXPECT_EQ(p->placeRect(), (TRect{-16, -16, 17, 17}));
  EXPECT_EQ(p->GetPixel(16, 16), 0xFFFF0000u);
  data().mode = 1;
  p = data().MakePreview(1);
  EXPECT_EQ(p->GetPixel(0, -16), 0xFFFF0000u);  // t = 1
  EXPECT_EQ(p->GetPixel(0, 0), 0xFFBF4040u);    // t = 0.5: 128 x 0.5 + 0.5 x 255
  EXPECT_EQ(p->GetPixel(0, 16), 0xFF808080u);   // t = 0
  // With twoColour set, the end at t = 0 takes the second colour instead of grey.
  data().twoColour = 1, data().colour2 = 0x000000FF;
  EXPECT_EQ(data().MakePreview(1)->GetPixel(0, 16), 0xFF0000FFu);
  data().twoColour = 0, data().mode = 3;
  p = data().MakePreview(1);
  EXPECT_EQ(p->GetPixel(0, 0), 0xFFFF0000u);
  // 15 of 16 steps from the middle leave t = 1 - 15 / 16 = 0.0625, and 0.0625 x 2550 = 159.4 gives
  // alpha 0x9F. Red is 255 x 0.0625 + 128 x 0.9375 = 135.9, cut to 0x87; green and blue are 120,
  // or 0x78.
  EXPECT_EQ(p->GetPixel(15, 0), 0x9F877878u);  // t = 0.0625 < 0.1: alpha trunc(t x 2550)
  EXPECT_EQ(p->GetPixel(16, 16), 0u);          // beyond the circle
  data().mode = 2;
  // An eighth of a turn points a side of the square at this corner. The corner is 16 x 1.414 =
  // 22.6 from the middle, while the side is only 16 away.
  part->angle = 0.7853981633974483;
  EXPECT_EQ(data().MakePreview(1)->GetPixel(16, 16), 0u);  // the turned square's corner is outside
}

TEST_F(PaintPart, ThePatternPreviewIsLaidOverTheSecondColour) {
  part->width = 4, part->height = 2;
  AddPictureChild(4, 2, Pixels(8, 0x80FF0000));
  data().mode = 4, data().useColour1 = 1, data().colour = 0x0000FF00;
  std::unique_ptr<TImg> p = data().MakePreview(1);
  ASSERT_EQ(p->placeRect(), (TRect{-2, -1, 2, 1}));
  // useColour1 replaces the tile's colour but keeps its alpha: 0x80FF0000 becomes 0x8000FF00.
  EXPECT_EQ(p->GetPixel(0, 0), 0x8000FF00u);
  data().twoColour = 1, data().colour2 = 0x000000FF;
  p = data().MakePreview(1);
  EXPECT_EQ(p->GetPixel(-2, -1), StampOver(0xFF0000FF, 0x8000FF00));
}

class PaintIcon : public PaintPart {
 protected:
  // kKey fills the share icon and gives way to the paint preview. kMark stands for the pixels that
  // are recoloured to show the level.
  static constexpr uint32_t kKey = 0xFF00FF00, kMark = 0xFF123456;
  void SetUp() override {
    PaintPart::SetUp();
    TImg& share = *icon.share;
    share.Fill(kKey);
    share.Row(15)[8] = kMark;
    share.Row(2)[3] = kMark;
    // An ordinary colour with zero alpha, to show that such a pixel still comes out opaque in the
    // finished icon.
    share.Row(3)[3] = 0x00ABCDEF;
  }
  void DrawIcon() { icon.Draw(kindPaint, data(), *root); }
  uint32_t At(int32_t row, int32_t col) const { return icon.At(row, col); }

  IconCanvas icon;
};

struct IconCase {
  const char* name;
  uint8_t subMode;
  int32_t alpha;
  uint32_t mark;
};

class PaintIconMark : public PaintIcon, public ::testing::WithParamInterface<IconCase> {};

TEST_P(PaintIconMark, UsesShareIconThirteenPlusSubModeWithACyanLevelMark) {
  const IconCase& c = GetParam();
  // The sub-mode picks the share icon, so sub-mode 3 looks up number 16. The table holds a plain
  // pointer, and the image stays owned by the canvas.
  services.shell.shareIcons[13 + c.subMode] = icon.share.get();
  data().subMode = c.subMode, data().colour = 0x00C08040;
  part->alpha = c.alpha;
  DrawIcon();
  EXPECT_EQ(At(15, 8), c.mark);
  EXPECT_EQ(At(2, 3), c.mark);
  EXPECT_EQ(At(3, 3), 0xFFABCDEFu);
  EXPECT_EQ(At(16, 16), 0xFFC08040u);  // the solid preview under the key colour
  EXPECT_EQ(At(28, 31), 0xFFC08040u);  // no reduced-size sign for solid paint
}

// The mark's green and blue are the top byte of k x 257 + 16448. For alpha 255 the sum is 65535,
// giving 0xFF; for alpha 100, k = 75 gives 35723, or 0x8B. Alpha 0 is a case of its own: the sum
// would still leave 0x40, yet the mark is black.
INSTANTIATE_TEST_SUITE_P(
    Marks, PaintIconMark,
    ::testing::Values(IconCase{"Opaque", 0, 255, 0xFF00FFFF},  // k = 191: 191 x 257 + 16448
                      IconCase{"Alpha100", 1, 100, 0xFF008B8B}, IconCase{"Invisible", 2, 0, 0xFF000000},
                      IconCase{"NoFillUsesIcon16", 3, 255, 0xFF00FFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaintIcon, AWidePatternIsReducedAndShowsTheSign) {
  part->width = 40, part->height = 4;
  data().mode = 4;
  DrawIcon();
  for (const auto& [r, c] : kReducedSign) EXPECT_EQ(At(r, c), 0xFF000000u) << r << "," << c;
  // The flag must be down again once the icon is finished, or later drawing would still be treated
  // as part of an icon.
  EXPECT_FALSE(data().drawingIcon);
}

TEST_F(PaintIcon, DrawsOnlyIntoTheIconBeingRendered) {
  // Clears the current icon image through the returned reference. Drawing must then leave the
  // canvas's target alone.
  IconTargetImage() = nullptr;
  DrawIcon();
  EXPECT_TRUE(icon.target->IsTransparent());
}

}  // namespace
}  // namespace quillory::paintobj_test
