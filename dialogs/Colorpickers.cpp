/*
 * Translates between picker positions, box numbers and colours, in both directions. The painting
 * side and the pressing side share one set of row and column mappings and the same minimum sizes,
 * so a press on a plane pixel picks the colour painted there. RGB work replaces single bytes,
 * while HSB work stays in the packed form and converts to RGB for painting or for a box's result.
 * The sample table and the last page are the state kept between calls.
 */
#include "dialogs/Colorpickers.h"

#include <algorithm>
#include <cstdio>

namespace quillory {
namespace {

// Hue counts in tenths of a degree. The value 3600 itself occurs, at the top of the hue bar and
// from a box reading 360, so hues here run over 0..3600 inclusive.
constexpr int32_t kHueSteps = 3600;

int32_t Channel(uint32_t rgb, int32_t shift) { return static_cast<int32_t>(rgb >> shift & 0xFF); }
uint32_t WithChannel(uint32_t rgb, int32_t shift, int32_t value) {
  return (rgb & ~(0xFFu << shift)) | static_cast<uint32_t>(value) << shift;
}

int32_t HueOf(PackedHsv hsv) { return static_cast<int32_t>(hsv >> 16); }
int32_t SatOf(PackedHsv hsv) { return static_cast<int32_t>(hsv >> 8 & 0xFF); }
int32_t ValOf(PackedHsv hsv) { return static_cast<int32_t>(hsv & 0xFF); }
PackedHsv Hsv(int32_t hue, int32_t sat, int32_t val) {
  return static_cast<uint32_t>(hue) << 16 | static_cast<uint32_t>(sat) << 8 | static_cast<uint32_t>(val);
}

// Bit positions of the depth channel and the plane's vertical and horizontal channels.
struct RgbAxes {
  int32_t depth, vertical, horizontal;
};
RgbAxes AxesFor(DepthChannel depth) {
  switch (depth) {
    case DepthChannel::First:
      return {16, 8, 0};
    case DepthChannel::Second:
      return {8, 16, 0};
    case DepthChannel::Third:
      break;
  }
  return {0, 8, 16};
}

// The level of row y, 255 at the top.
int32_t RowLevel(int32_t y, int32_t height) { return 255 - (y * 255 + height / 2) / height; }
// Rounds to nearest, and x = planeWidth gives exactly 255. The last painted column can fall short:
// for a width of 100, x = 99 gives 252.
int32_t ColumnLevel(int32_t x, int32_t planeWidth) { return (x * 255 + planeWidth / 2) / planeWidth; }
int32_t ColumnHue(int32_t x, int32_t planeWidth) { return (x * kHueSteps + planeWidth / 2) / planeWidth; }
int32_t RowHue(int32_t y, int32_t height) { return kHueSteps - (y * kHueSteps + height / 2) / height; }
// The height of a level 0..255 on a picture of `height` rows, the top for 255.
int32_t LevelHeight(int32_t level, int32_t height) { return height - (level * height + 127) / 255; }

PickerPicture EmptyPicture(int32_t width, int32_t height, uint32_t gapColour) {
  PickerPicture picture;
  // The plane needs at least one column beside the 16 for gap and bar, and one row, because the
  // mappings divide by both. The picture can thus be larger than asked for.
  picture.width = std::max(width, 17);
  picture.height = std::max(height, 1);
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, gapColour);
  return picture;
}

template <typename PlanePixel, typename BarPixel>
void FillPicture(PickerPicture& picture, PlanePixel plane, BarPixel bar) {
  const int32_t w = picture.PlaneWidth();
  for (int32_t y = 0; y < picture.height; ++y) {
    uint32_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
    for (int32_t x = 0; x < w; ++x) row[x] = plane(x, y);
    const uint32_t barColour = bar(y);
    // Columns w to w + 2 keep the gap colour from EmptyPicture; the bar takes the last 13.
    for (int32_t x = w + 3; x < picture.width; ++x) row[x] = barColour;
  }
}

}  // namespace

std::array<uint32_t, 256>& ColorSamples() {
  static std::array<uint32_t, 256> samples = [] {
    std::array<uint32_t, 256> filled{};
    for (int32_t i = 0; i < 256; ++i) filled[static_cast<size_t>(i)] = PaletteIndexToColor(i);
    return filled;
  }();
  return samples;
}

void ResetColorSamples() {
  for (int32_t i = 0; i < 256; ++i) ColorSamples()[static_cast<size_t>(i)] = PaletteIndexToColor(i);
}

uint32_t SampleColor(int32_t index) {
  return index >= 0 && index < 256 ? ColorSamples()[static_cast<size_t>(index)] : 0xFFFFFF;
}

int32_t& ColorDialogLastPage() {
  static int32_t lastPage = kHsbPage;
  return lastPage;
}

// --- Numeric boxes ---

int32_t ReadColorBox(ColorBox box, const std::string& text) {
  long value = 0;
  char rest = 0;
  // The trailing %c must find nothing: "12" and "12 " convert one item and pass, "12a" and "12.5"
  // convert two and count as 0, as does an empty text.
  if (std::sscanf(text.c_str(), " %ld %c", &value, &rest) != 1) value = 0;
  const long top = box == ColorBox::Hue ? 360 : box == ColorBox::Saturation || box == ColorBox::Brightness ? 100 : 255;
  return static_cast<int32_t>(std::clamp(value, 0L, top));
}

std::string FormatColorBox(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d", value);
  return text;
}

int32_t ColorBoxValue(ColorBox box, uint32_t rgb, PackedHsv hsv) {
  switch (box) {
    case ColorBox::Red:
      return Channel(rgb, 16);
    case ColorBox::Green:
      return Channel(rgb, 8);
    case ColorBox::Blue:
      return Channel(rgb, 0);
    case ColorBox::Hue:
      return (HueOf(hsv) + 5) / 10;
    case ColorBox::Saturation:
      return (SatOf(hsv) * 100 + 128) / 255;
    case ColorBox::Brightness:
      break;
  }
  return (ValOf(hsv) * 100 + 128) / 255;
}

// Expects a value already limited by ReadColorBox. The channel boxes return before the conversion
// and leave `hsv` as it was, so the caller has to renew it.
uint32_t ApplyColorBox(ColorBox box, int32_t value, uint32_t rgb, PackedHsv& hsv) {
  switch (box) {
    case ColorBox::Red:
      return WithChannel(rgb, 16, value);
    case ColorBox::Green:
      return WithChannel(rgb, 8, value);
    case ColorBox::Blue:
      return WithChannel(rgb, 0, value);
    case ColorBox::Hue:
      hsv = Hsv(value * 10, SatOf(hsv), ValOf(hsv));
      break;
    case ColorBox::Saturation:
      // Truncating here fits the rounding in ColorBoxValue, so a percentage survives the round
      // trip: 50 stores 127, and (127 * 100 + 128) / 255 shows 50 again.
      hsv = Hsv(HueOf(hsv), value * 255 / 100, ValOf(hsv));
      break;
    case ColorBox::Brightness:
      hsv = Hsv(HueOf(hsv), SatOf(hsv), value * 255 / 100);
      break;
  }
  return HsvToRgb(hsv);
}

// --- RGB and HSB pictures ---

PickerPicture RgbPicture(int32_t width, int32_t height, DepthChannel depth, uint32_t rgb, uint32_t gapColour) {
  PickerPicture picture = EmptyPicture(width, height, gapColour);
  const int32_t w = picture.PlaneWidth(), h = picture.height;
  const RgbAxes axes = AxesFor(depth);
  const uint32_t depthBits = rgb & 0xFFu << axes.depth;
  FillPicture(
      picture,
      [&](int32_t x, int32_t y) {
        return depthBits | static_cast<uint32_t>(RowLevel(y, h)) << axes.vertical |
               static_cast<uint32_t>(ColumnLevel(x, w)) << axes.horizontal;
      },
      [&](int32_t y) { return WithChannel(rgb, axes.depth, RowLevel(y, h)); });
  // Positions run up to w and h inclusive: a horizontal channel of 255 puts the ring's centre at x
  // = w, a vertical channel of 0 at y = h, both just past the painted plane.
  picture.markerX = (Channel(rgb, axes.horizontal) * w + 127) / 255;
  picture.markerY = LevelHeight(Channel(rgb, axes.vertical), h);
  picture.pointerY = LevelHeight(Channel(rgb, axes.depth), h);
  return picture;
}

PickerPicture HsbPicture(int32_t width, int32_t height, DepthChannel depth, PackedHsv hsv, uint32_t gapColour) {
  PickerPicture picture = EmptyPicture(width, height, gapColour);
  const int32_t w = picture.PlaneWidth(), h = picture.height;
  const int32_t hue = HueOf(hsv), sat = SatOf(hsv), val = ValOf(hsv);
  switch (depth) {
    case DepthChannel::First:
      // The hue bar is painted at full saturation and brightness, so its hues still show when the
      // current colour is grey or black.
      FillPicture(
          picture, [&](int32_t x, int32_t y) { return HsvToRgb(Hsv(hue, ColumnLevel(x, w), RowLevel(y, h))); },
          [&](int32_t y) { return HsvToRgb(Hsv(RowHue(y, h), 255, 255)); });
      picture.markerX = (w * sat + 127) / 255;
      picture.markerY = LevelHeight(val, h);
      picture.pointerY = h - (h * hue + kHueSteps / 2) / kHueSteps;
      break;
    case DepthChannel::Second:
      FillPicture(
          picture, [&](int32_t x, int32_t y) { return HsvToRgb(Hsv(ColumnHue(x, w), sat, RowLevel(y, h))); },
          [&](int32_t y) { return HsvToRgb(Hsv(hue, RowLevel(y, h), val)); });
      picture.markerX = (w * hue + kHueSteps / 2) / kHueSteps;
      picture.markerY = (h * (255 - val) + 127) / 255;
      picture.pointerY = LevelHeight(sat, h);
      break;
    case DepthChannel::Third:
      FillPicture(
          picture, [&](int32_t x, int32_t y) { return HsvToRgb(Hsv(ColumnHue(x, w), RowLevel(y, h), val)); },
          [&](int32_t y) { return HsvToRgb(Hsv(hue, sat, RowLevel(y, h))); });
      picture.markerX = (w * hue + kHueSteps / 2) / kHueSteps;
      picture.markerY = (h * (255 - sat) + 127) / 255;
      picture.pointerY = LevelHeight(val, h);
      break;
  }
  return picture;
}

// The first gap column still belongs to the plane. At width 216 the plane paints 0..199, x = 200
// picks level 255, and 201 onwards counts as the bar, whose pixels begin at 203.
bool PressInBar(int32_t width, int32_t x) { return x > width - 16; }

uint32_t RgbPress(int32_t width, int32_t height, DepthChannel depth, uint32_t rgb, int32_t x, int32_t y,
                  bool inBar) {
  const int32_t w = std::max(width - 16, 1), h = std::max(height, 1);
  const RgbAxes axes = AxesFor(depth);
  // The clamp lets y reach h, where the level is exactly 0; at height 100 the last row, 99, still
  // gives 3.
  const int32_t level = RowLevel(std::clamp(y, 0, h), h);
  if (inBar) return WithChannel(rgb, axes.depth, level);
  return WithChannel(WithChannel(rgb, axes.vertical, level), axes.horizontal, ColumnLevel(std::clamp(x, 0, w), w));
}

// Edits the packed HSB form, not an RGB value, so the hue is kept while the colour is grey or
// black and RGB could not express it. The bar replaces the depth component alone, the plane the
// other two.
PackedHsv HsbPress(int32_t width, int32_t height, DepthChannel depth, PackedHsv hsv, int32_t x, int32_t y,
                   bool inBar) {
  const int32_t w = std::max(width - 16, 1), h = std::max(height, 1);
  const int32_t cy = std::clamp(y, 0, h), cx = std::clamp(x, 0, w);
  const int32_t hue = HueOf(hsv), sat = SatOf(hsv), val = ValOf(hsv);
  const int32_t level = RowLevel(cy, h);
  if (inBar) {
    switch (depth) {
      case DepthChannel::First:
        return Hsv(RowHue(cy, h), sat, val);
      case DepthChannel::Second:
        return Hsv(hue, level, val);
      case DepthChannel::Third:
        return Hsv(hue, sat, level);
    }
  }
  switch (depth) {
    case DepthChannel::First:
      return Hsv(hue, ColumnLevel(cx, w), level);
    case DepthChannel::Second:
      return Hsv(ColumnHue(cx, w), sat, level);
    case DepthChannel::Third:
      break;
  }
  return Hsv(ColumnHue(cx, w), level, val);
}

// --- Sample grid ---

SampleGridSize SampleGridFor(int32_t clientWidth) {
  // The row count rounds up so that all 256 samples fit: a client width of 200 gives 18 columns
  // and 273 / 18 = 15 rows.
  const int32_t columns = std::max(clientWidth / kSampleCellPitch, 1);
  return {columns, (columns + 255) / columns};
}

int32_t SampleIndexAt(const SampleGridSize& grid, int32_t x, int32_t y) {
  // Tested before dividing, because division truncates towards zero and x = -5 would land in
  // column 0.
  if (x < 0 || y < 0) return -1;
  const int32_t column = x / kSampleCellPitch, row = y / kSampleCellPitch;
  if (column >= grid.columns || row >= grid.rows) return -1;
  // Spare cells of the last row get an index too, up to 269 for 18 by 15; SampleColor reads those
  // as white.
  return column + row * grid.columns;
}

}  // namespace quillory
