// The colour chooser's pickers without widgets: the box rules, the RGB and HSB pictures checked pixel by
// pixel against their formulas, presses in plane and bar, the sample grid and the process-wide samples.
#include <gtest/gtest.h>

#include <string>

#include "core/Colors.h"
#include "dialogs/Colorpickers.h"

namespace quillory::colorpickers_test {
namespace {

// Checks the picker functions as plain calculations, with no form: text to box number, box number
// to channel, colour to picture, and pointer position back to colour. The pictures are compared
// with the scaling formulas written out again here, and the press tests run the same scales the
// other way. Colours are 0xRRGGBB. The face colour is passed into the pictures and expected back
// in the gap between the plane and the bar.
constexpr uint32_t kFace = 0xF0F0F0;

// Hue is in tenths of a degree, 0 to 3600, above one byte each for saturation and brightness.
// Nothing is masked, so a value of 256 would spill into the saturation.
PackedHsv Hsv(int32_t h, int32_t s, int32_t v) {
  return static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(s) << 8 | static_cast<uint32_t>(v);
}

TEST(ColorBoxes, TextIsReadClampedToTheBoxRange) {
  const struct {
    ColorBox box;
    const char* text;
    int32_t expected;
  } cases[] = {
      {ColorBox::Red, "300", 255}, {ColorBox::Red, "-5", 0},        {ColorBox::Red, "abc", 0},
      {ColorBox::Green, " 17", 17}, {ColorBox::Blue, "12x", 0},      {ColorBox::Blue, "", 0},
      {ColorBox::Hue, "361", 360}, {ColorBox::Hue, "360", 360},     {ColorBox::Saturation, "101", 100},
      {ColorBox::Brightness, "-1", 0}, {ColorBox::Red, "256", 255}, {ColorBox::Saturation, "50", 50},
  };
  // The whole text has to be a number, so "12x" gives 0 and not 12. A leading blank is accepted,
  // which matters because FormatColorBox pads with blanks.
  for (const auto& c : cases) EXPECT_EQ(ReadColorBox(c.box, c.text), c.expected) << c.text;
}

TEST(ColorBoxes, NumbersShowRightAlignedInThreePlaces) {
  EXPECT_EQ(FormatColorBox(5), "  5");
  EXPECT_EQ(FormatColorBox(42), " 42");
  EXPECT_EQ(FormatColorBox(255), "255");
}

TEST(ColorBoxes, HsbDisplayRoundsToDegreesAndPercent) {
  const PackedHsv hsv = Hsv(1234, 128, 1);
  EXPECT_EQ(ColorBoxValue(ColorBox::Hue, 0, hsv), 123);  // (1234 + 5) / 10
  EXPECT_EQ(ColorBoxValue(ColorBox::Saturation, 0, hsv), 50);  // (12800 + 128) / 255
  EXPECT_EQ(ColorBoxValue(ColorBox::Brightness, 0, hsv), 0);   // (100 + 128) / 255
  EXPECT_EQ(ColorBoxValue(ColorBox::Brightness, 0, Hsv(0, 0, 255)), 100);
  EXPECT_EQ(ColorBoxValue(ColorBox::Red, 0x123456, hsv), 0x12);
  EXPECT_EQ(ColorBoxValue(ColorBox::Green, 0x123456, hsv), 0x34);
  EXPECT_EQ(ColorBoxValue(ColorBox::Blue, 0x123456, hsv), 0x56);
}

TEST(ColorBoxes, ApplyingReplacesOneChannel) {
  PackedHsv hsv = 0;
  EXPECT_EQ(ApplyColorBox(ColorBox::Red, 0xAB, 0x123456, hsv), 0xAB3456u);
  EXPECT_EQ(ApplyColorBox(ColorBox::Green, 0, 0x123456, hsv), 0x120056u);
  EXPECT_EQ(ApplyColorBox(ColorBox::Blue, 255, 0x123456, hsv), 0x1234FFu);
  hsv = Hsv(600, 255, 255);
  EXPECT_EQ(ApplyColorBox(ColorBox::Hue, 360, 0, hsv), 0xFF0000u) << "hue 360 is red";
  EXPECT_EQ(hsv, Hsv(3600, 255, 255));
  hsv = Hsv(0, 255, 255);
  ApplyColorBox(ColorBox::Saturation, 50, 0, hsv);
  EXPECT_EQ(hsv, Hsv(0, 127, 255));  // 50 * 255 / 100
  // `hsv` carries over from the call before, so saturation stays 127; 33 * 255 / 100 is cut to 84.
  ApplyColorBox(ColorBox::Brightness, 33, 0, hsv);
  EXPECT_EQ(hsv, Hsv(0, 127, 84));
}

TEST(ColorBoxes, AGreyKeepsHueAndSaturationWhileOnlyBrightnessChanges) {
  PackedHsv hsv = Hsv(2400, 200, 0);  // black, remembered as a saturated blue
  const uint32_t black = HsvToRgb(hsv);
  // The old value goes in as the fallback: black alone says nothing about hue or saturation, so
  // they are taken from it.
  hsv = RgbToHsv(black, hsv);
  const uint32_t lighter = ApplyColorBox(ColorBox::Brightness, 100, black, hsv);
  // The shift drops the brightness byte and leaves hue and saturation to compare.
  EXPECT_EQ(hsv >> 8, Hsv(2400, 200, 0) >> 8);
  EXPECT_EQ(lighter, HsvToRgb(Hsv(2400, 200, 255)));
}

// Rows count down from 255 with rounding. For h = 125, row 62 gives 255 - 126 = 129 and the last
// row 124 gives 2; level 0 is reached only at y = h, which a press may use.
int32_t RowLevelOf(int32_t y, int32_t h) { return 255 - (y * 255 + h / 2) / h; }
int32_t ColumnLevelOf(int32_t x, int32_t w) { return (x * 255 + w / 2) / w; }

TEST(RgbPicture, PlaneBarGapMarkerAndPointerFollowTheFormulasForEachDepth) {
  // The right 16 columns belong to the gap and the bar, so the plane is 120 wide.
  const int32_t W = 136, H = 125, w = W - 16;
  const uint32_t colour = 0x4080C0;
  // depth, shift of depth, vertical, horizontal
  const struct {
    DepthChannel depth;
    int32_t d, v, h;
  } cases[] = {{DepthChannel::First, 16, 8, 0}, {DepthChannel::Second, 8, 16, 0}, {DepthChannel::Third, 0, 8, 16}};
  for (const auto& c : cases) {
    const PickerPicture p = RgbPicture(W, H, c.depth, colour, kFace);
    ASSERT_EQ(p.width, W);
    for (int32_t y : {0, 1, 62, 124})
      for (int32_t x : {0, 7, 60, w - 1}) {
        // The shift binds tighter than the &, so this keeps just the depth channel of the colour:
        // 0x400000 when red is the depth.
        const uint32_t expected = (colour & 0xFFu << c.d) | static_cast<uint32_t>(RowLevelOf(y, H)) << c.v |
                                  static_cast<uint32_t>(ColumnLevelOf(x, w)) << c.h;
        ASSERT_EQ(p.At(x, y), expected) << x << "," << y;
      }
    for (int32_t y : {0, 50, 124}) {
      EXPECT_EQ(p.At(w + 1, y), kFace);
      // The bar keeps the other two channels of the current colour and varies the depth channel by
      // row.
      const uint32_t bar = (colour & ~(0xFFu << c.d)) | static_cast<uint32_t>(RowLevelOf(y, H)) << c.d;
      EXPECT_EQ(p.At(w + 3, y), bar);
      EXPECT_EQ(p.At(W - 1, y), bar);
    }
    // With red as depth, blue 0xC0 puts the marker at (192 * 120 + 127) / 255 = 90. Green 0x80
    // puts it at row 125 - 63 = 62, and red 0x40 puts the pointer at 125 - 31 = 94.
    EXPECT_EQ(p.markerX, (static_cast<int32_t>(colour >> c.h & 0xFF) * w + 127) / 255);
    EXPECT_EQ(p.markerY, H - (static_cast<int32_t>(colour >> c.v & 0xFF) * H + 127) / 255);
    EXPECT_EQ(p.pointerY, H - (static_cast<int32_t>(colour >> c.d & 0xFF) * H + 127) / 255);
  }
}

TEST(HsbPicture, PlaneBarMarkerAndPointerFollowTheFormulasForEachDepth) {
  const int32_t W = 136, H = 125, w = W - 16;
  const int32_t hue = 2000, sat = 180, val = 90;
  const PackedHsv hsv = Hsv(hue, sat, val);
  // These scales round to the nearest step: r is the level counted from the top, a is a hue up to
  // 3600, and s is a saturation up to 255.
  auto r = [](int32_t y) { return (y * 255 + H / 2) / H; };
  auto a = [](int32_t x) { return (x * 3600 + w / 2) / w; };
  auto s = [](int32_t x) { return (x * 255 + w / 2) / w; };
  for (int32_t y : {0, 40, 124})
    for (int32_t x : {0, 33, w - 1}) {
      // The depth channel stays at its current value across the plane, and the other two follow
      // the column and the row.
      EXPECT_EQ(HsbPicture(W, H, DepthChannel::First, hsv, kFace).At(x, y), HsvToRgb(Hsv(hue, s(x), 255 - r(y))));
      EXPECT_EQ(HsbPicture(W, H, DepthChannel::Second, hsv, kFace).At(x, y), HsvToRgb(Hsv(a(x), sat, 255 - r(y))));
      EXPECT_EQ(HsbPicture(W, H, DepthChannel::Third, hsv, kFace).At(x, y), HsvToRgb(Hsv(a(x), 255 - r(y), val)));
    }
  const PickerPicture byHue = HsbPicture(W, H, DepthChannel::First, hsv, kFace);
  const PickerPicture bySat = HsbPicture(W, H, DepthChannel::Second, hsv, kFace);
  const PickerPicture byVal = HsbPicture(W, H, DepthChannel::Third, hsv, kFace);
  for (int32_t y : {0, 70, 124}) {
    // The hue bar is drawn at full saturation and brightness whatever the current colour is, while
    // the two bars below keep the current values of the other channels.
    EXPECT_EQ(byHue.At(W - 1, y), HsvToRgb(Hsv(3600 - (y * 3600 + H / 2) / H, 255, 255)));
    EXPECT_EQ(bySat.At(W - 1, y), HsvToRgb(Hsv(hue, 255 - r(y), val)));
    EXPECT_EQ(byVal.At(W - 1, y), HsvToRgb(Hsv(hue, sat, 255 - r(y))));
    EXPECT_EQ(byVal.At(w + 2, y), kFace);
  }
  EXPECT_EQ(byHue.markerX, (w * sat + 127) / 255);
  EXPECT_EQ(byHue.markerY, H - (H * val + 127) / 255);
  // Hue is scaled by 3600, so half of that does the rounding: (125 * 2000 + 1800) / 3600 = 69,
  // which puts the pointer at row 56.
  EXPECT_EQ(byHue.pointerY, H - (H * hue + 1800) / 3600);
  EXPECT_EQ(bySat.markerX, (w * hue + 1800) / 3600);
  // Counted from the top here, yet it agrees with the form above: brightness 90 gives row 81 both
  // as 125 - 44 and directly.
  EXPECT_EQ(bySat.markerY, (H * (255 - val) + 127) / 255);
  EXPECT_EQ(bySat.pointerY, H - (H * sat + 127) / 255);
  EXPECT_EQ(byVal.markerX, (w * hue + 1800) / 3600);
  EXPECT_EQ(byVal.markerY, (H * (255 - sat) + 127) / 255);
  EXPECT_EQ(byVal.pointerY, H - (H * val + 127) / 255);
}

TEST(PicturePress, PlaneSetsTwoChannelsBarSetsTheDepthAndPointsAreClamped) {
  const int32_t W = 136, H = 125;
  // Column 120 still counts as plane although the plane's last pixel is 119, because only x = w
  // gives the full level 255.
  EXPECT_FALSE(PressInBar(W, 120));
  EXPECT_TRUE(PressInBar(W, 121));
  // Red depth: plane gives green (vertical) and blue (horizontal), red stays.
  EXPECT_EQ(RgbPress(W, H, DepthChannel::First, 0x11FFFF, 0, 0, false), 0x11FF00u);
  EXPECT_EQ(RgbPress(W, H, DepthChannel::First, 0x110000, 500, 900, false), 0x1100FFu) << "clamped to w and H";
  EXPECT_EQ(RgbPress(W, H, DepthChannel::First, 0x112233, 130, 0, true), 0xFF2233u);
  // With blue as depth the column sets red and the row sets green, so a point clamped to (0, 0)
  // gives red 0 and green 255 and leaves blue 0x33.
  EXPECT_EQ(RgbPress(W, H, DepthChannel::Third, 0x112233, -9, -9, false), 0x00FF33u);
  // Blue depth: the bar sets blue from the row.
  EXPECT_EQ(RgbPress(W, H, DepthChannel::Third, 0x112233, 130, H, true), 0x112200u);

  const PackedHsv hsv = Hsv(1000, 100, 200);
  EXPECT_EQ(HsbPress(W, H, DepthChannel::First, hsv, 130, 0, true), Hsv(3600, 100, 200));
  EXPECT_EQ(HsbPress(W, H, DepthChannel::Second, hsv, 130, H, true), Hsv(1000, 0, 200));
  EXPECT_EQ(HsbPress(W, H, DepthChannel::Third, hsv, 130, 0, true), Hsv(1000, 100, 255));
  EXPECT_EQ(HsbPress(W, H, DepthChannel::First, hsv, 120, 0, false), Hsv(1000, 255, 255));
  // Column 60 is half of 120, hence hue 1800; row H gives brightness 0, and the depth channel
  // keeps saturation 100.
  EXPECT_EQ(HsbPress(W, H, DepthChannel::Second, hsv, 60, H, false), Hsv(1800, 100, 0));
  EXPECT_EQ(HsbPress(W, H, DepthChannel::Third, hsv, 0, 0, false), Hsv(0, 255, 200));
}

TEST(SampleGrid, ColumnsAndRowsFollowTheWidthAndCellsMapToIndices) {
  // Cells are 11 pixels apart: 136 / 11 gives 12 columns, and 256 samples then need 22 rows, the
  // last one partly filled. A width below one cell still gives one column.
  EXPECT_EQ(SampleGridFor(136), (SampleGridSize{12, 22}));
  EXPECT_EQ(SampleGridFor(176), (SampleGridSize{16, 16}));
  EXPECT_EQ(SampleGridFor(5), (SampleGridSize{1, 256}));
  const SampleGridSize grid{12, 22};
  EXPECT_EQ(SampleIndexAt(grid, 0, 0), 0);
  // The point (58, 20) is column 5 of row 1, so the index is 12 + 5 = 17.
  EXPECT_EQ(SampleIndexAt(grid, 11 * 5 + 3, 11 * 1 + 9), 17);
  // Pixel 132 would be column 12, one past the last. Without the check it would be taken for index
  // 12, the first cell of the next row.
  EXPECT_EQ(SampleIndexAt(grid, 11 * 12, 0), -1);
  EXPECT_EQ(SampleIndexAt(grid, -1, 0), -1);
}

TEST(Samples, ComeFromThePaletteAndResetPutsThemBack) {
  for (int32_t i : {0, 17, 255}) EXPECT_EQ(ColorSamples()[static_cast<size_t>(i)], PaletteIndexToColor(i));
  // ColorSamples hands out the shared table itself, so this write shows in SampleColor and lasts
  // until ResetColorSamples.
  ColorSamples()[17] = 0x123456;
  EXPECT_EQ(SampleColor(17), 0x123456u);
  // An index outside 0 to 255 reads as white.
  EXPECT_EQ(SampleColor(256), 0xFFFFFFu);
  EXPECT_EQ(SampleColor(-1), 0xFFFFFFu);
  ResetColorSamples();
  EXPECT_EQ(SampleColor(17), PaletteIndexToColor(17));
}

}  // namespace
}  // namespace quillory::colorpickers_test
