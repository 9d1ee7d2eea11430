// The colour chooser's pickers without widgets: the process-wide colour samples and last page, the rules
// of the numeric boxes, the pixels, markers and pointers of the RGB and HSB pictures, what a press in a
// picture picks, and the sample grid's geometry. Colours here are RGB values 0x00RRGGBB.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Colors.h"

namespace quillory {

// The 256 colour samples of the process, filled from the fixed palette on first use; changed only by the
// colour chooser and never stored.
std::array<uint32_t, 256>& ColorSamples();
// Every sample back to its palette colour.
void ResetColorSamples();
// A sample by index; white for an index outside 0..255.
uint32_t SampleColor(int32_t index);

// The picker page shown last in the process: 0 RGB, 1 samples, 2 HSB (the first dialog opens on HSB).
inline constexpr int32_t kRgbPage = 0, kSamplePage = 1, kHsbPage = 2;
int32_t& ColorDialogLastPage();

// --- Numeric boxes ---
enum class ColorBox { Red, Green, Blue, Hue, Saturation, Brightness };
// The box's text as an integer (0 when it is none) clamped to the box's range (hue 0..360, saturation and
// brightness 0..100, channels 0..255).
int32_t ReadColorBox(ColorBox box, const std::string& text);
// A number right-aligned in three places.
std::string FormatColorBox(int32_t value);
// The number each box shows for `rgb` and its HSB form `hsv` (hue in degrees, the others in percent).
int32_t ColorBoxValue(ColorBox box, uint32_t rgb, PackedHsv hsv);
// A box's value applied: a channel replaces that channel of `rgb`; hue, saturation and brightness
// replace theirs in `hsv` (which is updated) and give its RGB value.
uint32_t ApplyColorBox(ColorBox box, int32_t value, uint32_t rgb, PackedHsv& hsv);

// --- RGB and HSB pictures ---
// The depth (bar) channel of a picture: red, green, blue for RGB; hue, saturation, brightness for HSB.
enum class DepthChannel { First = 0, Second = 1, Third = 2 };

struct PickerPicture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // RGB values row by row; the plane, a gap of `gapColour` and the bar
  int32_t markerX = 0, markerY = 0;  // centre of the current colour's rings in the plane
  int32_t pointerY = 0;              // height of the depth pointer's tip beside the bar
  int32_t PlaneWidth() const { return width - 16; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The RGB picture of `width` x `height` for `rgb` with `depth` red, green or blue.
PickerPicture RgbPicture(int32_t width, int32_t height, DepthChannel depth, uint32_t rgb, uint32_t gapColour);
// The HSB picture for the current HSB `hsv`.
PickerPicture HsbPicture(int32_t width, int32_t height, DepthChannel depth, PackedHsv hsv, uint32_t gapColour);
// A press at (x, y): the bar when `inBar`, else the plane. A press falls into the bar when x is right of
// the plane.
bool PressInBar(int32_t width, int32_t x);
uint32_t RgbPress(int32_t width, int32_t height, DepthChannel depth, uint32_t rgb, int32_t x, int32_t y,
                  bool inBar);
PackedHsv HsbPress(int32_t width, int32_t height, DepthChannel depth, PackedHsv hsv, int32_t x, int32_t y,
                   bool inBar);

// --- Sample grid: cells of 10 pixels with 1-pixel lines ---
inline constexpr int32_t kSampleCellPitch = 11;
struct SampleGridSize {
  int32_t columns = 1, rows = 256;
  bool operator==(const SampleGridSize&) const = default;
};
SampleGridSize SampleGridFor(int32_t clientWidth);
// The sample index of the cell under (x, y), -1 outside every cell of the grid.
int32_t SampleIndexAt(const SampleGridSize& grid, int32_t x, int32_t y);

}  // namespace quillory
