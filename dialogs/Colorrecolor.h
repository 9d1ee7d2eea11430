// Recolouring and transparency of pictures for the colour chooser's part mode, on plain pixel rows
// (0xAARRGGBB): means to the nearest value, hue/saturation/brightness shifts from an untouched working
// copy, and the offset search that gives a picture or a group of parts a wanted mean alpha.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillory {

// The lowest alpha that still shows (the displays here are full colour), so that a part made fully
// transparent through its mean alpha stays clickable.
inline constexpr int32_t kMinVisibleAlpha = 2;

// Mean colour (0x00RRGGBB) of the pixels with an alpha of at least 1, each channel (sum + n/2)/n; the
// colour of the first pixel when none is visible, 0 for no pixels.
uint32_t MeanVisibleColor(std::span<const uint32_t> pixels);
// Mean alpha over all pixels, (sum + n/2)/n; 0 for no pixels.
int32_t MeanAlpha(std::span<const uint32_t> pixels);

// Writes into `stored` the colours of `source` shifted by the hue, saturation and brightness difference
// between `from` and `to` (with `oneColour` every pixel takes the hue of `to`), keeping `stored`'s alphas.
// False, with nothing written, when the two differ in size or are empty. Rows are shared out over
// `threads` workers (0: as many as the machine has).
bool RecolorPixels(std::span<const uint32_t> source, std::span<uint32_t> stored, uint32_t from, uint32_t to,
                   bool oneColour, unsigned threads = 0);
// One pixel's colour as RecolorPixels converts it.
uint32_t RecolorOne(uint32_t colour, uint32_t from, uint32_t to, bool oneColour);

// How many values hold each alpha 0..255. The offset search needs nothing else, so a picture that never
// changes (the working copy) is counted once.
struct AlphaHistogram {
  std::array<int64_t, 256> counts{};
  int64_t n = 0;
};
AlphaHistogram CountAlphas(std::span<const int32_t> alphas);  // values clamped to 0..255
AlphaHistogram CountPixelAlphas(std::span<const uint32_t> pixels);
// The offset that, added to every counted alpha and clamped to 0..255, gives the mean `wanted` as near as
// eight halvings reach. `meanAtOpening` decides the search's start (below it the offset starts at -256).
int32_t SearchAlphaOffset(const AlphaHistogram& alphas, int32_t wanted, int32_t meanAtOpening);
// `stored` takes the alphas of `working` plus `offset`, capped at 255; a pixel that would fall below the
// minimum visible alpha keeps that minimum when it was visible in `working`, else becomes 0. Colours of
// `stored` stay. False, with nothing written, when the sizes differ or there are no pixels.
bool ApplyAlphaOffset(std::span<const uint32_t> working, std::span<uint32_t> stored, int32_t offset);

}  // namespace quillory
