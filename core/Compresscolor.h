// Colour reduction for the animated-GIF export: the colours of one or more frames are counted into one
// histogram, reduced to a palette of at most 256 colours (or 255 plus a transparent entry) and every frame
// is mapped to palette indices with error diffusion.
//
// One reduction: Init, AddColors for every frame, BuildPalette once, MapPixels for every frame (same
// transparent flag as BuildPalette), Release. The mapping cache stays valid across the MapPixels calls of
// one reduction because the palette no longer changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillory {

class TImg;

// 256 (red, green, blue) byte triples.
using Palette768 = std::array<uint8_t, 768>;

class TCompressColorF {
 public:
  // Most keys the histogram holds before it drops a bit of precision per channel.
  static constexpr size_t kMaxKeys = 2048;

  // Starts a reduction: empty histogram, full precision, mapping cache emptied.
  void Init();
  // Counts the frame's colours (alpha ignored); a run of one colour, or of two colours alternating,
  // counts once per colour. Raises dropBits while more than kMaxKeys keys would be held. An image
  // without pixels adds nothing.
  void AddColors(const TImg& frame);
  // Reduces the histogram to 256 colours (255 with `transparent`) by merging the cheapest colour into its
  // nearest neighbour, one at a time, and writes the palette (entry 0 the transparent one when asked,
  // unused entries 0). Returns the number of palette entries. Call once, after the last AddColors.
  int32_t BuildPalette(Palette768& palette, bool transparent);
  // Writes one palette index per pixel into `indices` (width x height bytes, rows top first), dithered;
  // with `transparent`, pixels of alpha 0 get index 0. Returns the number of palette entries. Needs
  // BuildPalette first.
  int32_t MapPixels(const TImg& frame, uint8_t* indices, bool transparent);
  // Frees the histogram and the mapping cache.
  void Release();

  // The histogram (after BuildPalette: the reduced colours in palette order, without the transparent
  // entry): keys 0x00RRGGBB with the low dropBits bits of each channel cleared, ascending, and their
  // weights.
  const std::vector<uint32_t>& colours() const { return colours_; }
  const std::vector<int64_t>& weights() const { return weights_; }
  int32_t dropBits() const { return dropBits_; }

 private:
  // Nearest other colour of a histogram entry and its squared distance; neighbour -1 when not known.
  struct Nearest {
    int32_t neighbour = -1;
    int32_t distance = 0;
  };

  uint32_t KeyMask() const;
  // Index of the key, or of the first larger key (the end when none) when it is not held.
  size_t FindColour(uint32_t key) const;
  // Adds the weight to the key, inserting the key at its sorted place when it is new.
  void AddWeight(uint32_t key, int64_t weight);
  // Re-keys the histogram under the current (just lowered) precision; leaves it as it was when the keys
  // still do not fit.
  void DropPrecision();
  void MergeNearestPair(std::vector<Nearest>& cache);
  // The palette index (into colours_) of every pixel, before the transparent entry is counted.
  void DiffuseMap(const TImg& frame, uint8_t* indices);
  int32_t NearestColour(int32_t red, int32_t green, int32_t blue) const;
  // A channel value of a reduced key spread over 0..255.
  uint8_t ExpandChannel(uint32_t value) const;

  std::vector<uint32_t> colours_;
  std::vector<int64_t> weights_;  // 64 bits: a long animation counts more than 2^31 pixels
  int32_t dropBits_ = 0;
  std::vector<uint8_t> cacheIndex_;  // palette index by 6-bit key (red / 4, green / 4, blue / 4)
  std::vector<uint8_t> cacheTag_;    // what cacheIndex_ holds the answer for; 255: nothing yet
};

}  // namespace quillory
