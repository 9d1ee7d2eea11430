/*
 * Reduces the colours of several frames to one palette and maps pixels onto it. `colours_` and
 * `weights_` are parallel arrays that serve first as the histogram, sorted by key, and after
 * BuildPalette as the palette itself, so a position in them is the index DiffuseMap hands out.
 * `dropBits_` ties the stages together: AddColors raises it when there are too many keys,
 * BuildPalette stretches the shortened channels by it, and DiffuseMap picks its cache mode from
 * it. The cache answers for one palette only, so Init has to come between two reductions.
 */
#include "core/Compresscolor.h"

#include <algorithm>
#include <limits>

#include "core/Img.h"

namespace quillory {
namespace {

constexpr size_t kCacheCells = 1 << 18;  // 6 bits per channel
constexpr uint8_t kNoTag = 255;          // matches no tag, so every cell is looked up once

int32_t Red(uint32_t c) { return int32_t(c >> 16 & 0xFF); }
int32_t Green(uint32_t c) { return int32_t(c >> 8 & 0xFF); }
int32_t Blue(uint32_t c) { return int32_t(c & 0xFF); }

int32_t SquaredDistance(int32_t r, int32_t g, int32_t b, uint32_t c) {
  const int32_t dr = r - Red(c), dg = g - Green(c), db = b - Blue(c);
  return dr * dr + dg * dg + db * db;
}

int32_t SquaredDistance(uint32_t a, uint32_t b) { return SquaredDistance(Red(a), Green(a), Blue(a), b); }

int32_t ClampChannel(int32_t v) { return std::clamp(v, 0, 255); }

// Floyd-Steinberg-like spread of one channel's error: 3/8 right, 3/8 down, the rest down-right.
void SpreadError(int32_t* current, int32_t* next, size_t at, int32_t error) {
  // The down-right share takes what the integer division leaves, so no error is lost: 10 splits
  // into 3, 3 and 4.
  const int32_t q = 3 * error / 8;
  // This row's buffer serves again as the following row's, where the first cell is only added to,
  // so used errors must be cleared.
  current[at] = 0;
  current[at + 3] += q;
  next[at] += q;
  next[at + 3] = error - 2 * q;
}

}  // namespace

void TCompressColorF::Init() {
  colours_.clear();
  weights_.clear();
  dropBits_ = 0;
  // Gives the cache its size as well; DiffuseMap indexes it without a check.
  cacheIndex_.assign(kCacheCells, kNoTag);
  cacheTag_.assign(kCacheCells, kNoTag);
}

uint32_t TCompressColorF::KeyMask() const {
  const uint32_t k = (0xFFu << dropBits_) & 0xFF;
  return k << 16 | k << 8 | k;
}

size_t TCompressColorF::FindColour(uint32_t key) const {
  return size_t(std::lower_bound(colours_.begin(), colours_.end(), key) - colours_.begin());
}

void TCompressColorF::AddWeight(uint32_t key, int64_t weight) {
  const size_t at = FindColour(key);
  if (at < colours_.size() && colours_[at] == key) {
    weights_[at] += weight;
    return;
  }
  colours_.insert(colours_.begin() + ptrdiff_t(at), key);
  weights_.insert(weights_.begin() + ptrdiff_t(at), weight);
}

void TCompressColorF::AddColors(const TImg& frame) {
  if (!frame.HasPixels()) return;
  constexpr uint32_t kNone = 0xFFFFFFFF;  // has alpha bits, so it is never a key
  uint32_t mask = KeyMask();
  uint32_t last = kNone, before = kNone;
  const uint32_t* pixels = frame.pixels();
  const size_t count = size_t(frame.width()) * size_t(frame.height());
  for (size_t i = 0; i < count; ++i) {
    const uint32_t key = pixels[i] & mask;
    // Weights count colour changes rather than pixels: in A A B A B C the first A, the first B and
    // C are counted, since `last` and `before` keep the latest two counted keys.
    if (key == last || key == before) continue;
    AddWeight(key, 1);
    before = last;
    if (colours_.size() > kMaxKeys) {
      // Ends by dropBits 5 at the latest: eight levels per channel give only 512 keys.
      while (colours_.size() > kMaxKeys) {
        ++dropBits_;
        DropPrecision();
      }
      // Keys from here on must match the new precision, and `before` still holds a key cut with
      // the old mask.
      mask = KeyMask();
      before = kNone;
    }
    last = key;
  }
}

// Clearing low bits can change the order of keys: 0x00FF00 stands before 0x010000, but with one
// bit dropped they become 0x00FE00 and 0x000000. Keys therefore go through AddWeight, which finds
// the sorted place, and are not simply appended.
void TCompressColorF::DropPrecision() {
  std::vector<uint32_t> oldColours;
  std::vector<int64_t> oldWeights;
  oldColours.swap(colours_);
  oldWeights.swap(weights_);
  const uint32_t mask = KeyMask();
  for (size_t i = 0; i < oldColours.size(); ++i) {
    // Keys that now coincide pool their weights, wherever they stood in the old order.
    AddWeight(oldColours[i] & mask, oldWeights[i]);
    if (colours_.size() > kMaxKeys) {
      colours_.swap(oldColours);
      weights_.swap(oldWeights);
      return;
    }
  }
}

int32_t TCompressColorF::BuildPalette(Palette768& palette, bool transparent) {
  // At full precision black always gets an entry, so dark text stays black.
  if (dropBits_ == 0) {
    colours_.insert(colours_.begin(), 0);
    weights_.insert(weights_.begin(), 0);
  }
  const size_t target = transparent ? 255 : 256;
  std::vector<Nearest> cache(colours_.size());
  while (colours_.size() > target) MergeNearestPair(cache);

  palette.fill(0);
  size_t entry = 0;
  if (transparent) {
    // The smallest key not in use (always below 1024: there are at most 255 keys), so that the
    // transparent entry differs from every opaque one.
    uint32_t unused = 0;
    for (const uint32_t key : colours_) {
      // Relies on ascending order: keys 0, 1 and 5 give 2.
      if (key > unused) break;
      if (key == unused) ++unused;
    }
    palette[1] = uint8_t(unused >> 8);
    palette[2] = uint8_t(unused & 0xFF);
    entry = 1;
  }
  for (const uint32_t key : colours_) {
    palette[3 * entry] = ExpandChannel(uint32_t(Red(key)));
    palette[3 * entry + 1] = ExpandChannel(uint32_t(Green(key)));
    palette[3 * entry + 2] = ExpandChannel(uint32_t(Blue(key)));
    ++entry;
  }
  return int32_t(entry);
}

uint8_t TCompressColorF::ExpandChannel(uint32_t value) const {
  if (dropBits_ == 0) return uint8_t(value);
  // The highest kept value (256 - 2^dropBits) becomes 255, the others spread linearly, rounded.
  const uint32_t highest = 256u - (1u << dropBits_);
  // With dropBits 3, 128 becomes 132 and 248 becomes 255.
  return uint8_t((value * 255 + highest / 2) / highest);
}

// Removes the entry whose loss costs least, by squared distance to its nearest neighbour times its
// weight; the neighbour takes over the weight and keeps its own colour. Neighbours are searched
// just where the cache has none, which saves comparing all pairs again on each merge.
void TCompressColorF::MergeNearestPair(std::vector<Nearest>& cache) {
  const size_t n = colours_.size();
  size_t victim = 0;
  int64_t lowest = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < n; ++i) {
    Nearest& nearest = cache[i];
    if (nearest.neighbour < 0) {
      nearest.distance = std::numeric_limits<int32_t>::max();
      for (size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        const int32_t d = SquaredDistance(colours_[i], colours_[j]);
        if (d < nearest.distance) nearest = {int32_t(j), d};
      }
    }
    const int64_t cost = int64_t(nearest.distance) * weights_[i];
    if (cost <= lowest) {  // on equal costs the later colour goes
      lowest = cost;
      victim = i;
    }
  }
  const int32_t gone = int32_t(victim);
  weights_[size_t(cache[victim].neighbour)] += weights_[victim];
  // An entry that pointed at the removed colour must search again, and indices behind it move down
  // by one. Other cached neighbours stay right, as removing a colour brings no other one closer.
  for (Nearest& nearest : cache) {
    if (nearest.neighbour == gone)
      nearest.neighbour = -1;
    else if (nearest.neighbour > gone)
      --nearest.neighbour;
  }
  colours_.erase(colours_.begin() + ptrdiff_t(victim));
  weights_.erase(weights_.begin() + ptrdiff_t(victim));
  cache.erase(cache.begin() + ptrdiff_t(victim));
}

int32_t TCompressColorF::MapPixels(const TImg& frame, uint8_t* indices, bool transparent) {
  DiffuseMap(frame, indices);
  const int32_t n = int32_t(colours_.size());
  if (!transparent) return n;
  const uint32_t* pixels = frame.pixels();
  const size_t count = frame.HasPixels() ? size_t(frame.width()) * size_t(frame.height()) : 0;
  // Index 0 is the transparent entry, so opaque indices move up by one; with at most 255 colours
  // the largest, 254, still fits the byte.
  for (size_t i = 0; i < count; ++i) indices[i] = (pixels[i] >> 24) != 0 ? uint8_t(indices[i] + 1) : 0;
  return n + 1;
}

void TCompressColorF::DiffuseMap(const TImg& frame, uint8_t* indices) {
  if (!frame.HasPixels()) return;
  const bool coarse = dropBits_ >= 2;
  const int32_t w = frame.width();
  // Two rows of (red, green, blue) errors, with room for the pixel right of the last one.
  const size_t stride = 3 * (size_t(w) + 2);
  std::vector<int32_t> errors(2 * stride, 0);
  for (int32_t y = 0; y < frame.height(); ++y) {
    int32_t* current = errors.data() + size_t(y % 2) * stride;
    int32_t* next = errors.data() + size_t((y + 1) % 2) * stride;
    const uint32_t* row = frame.Row(y);
    uint8_t* out = indices + size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = 3 * size_t(x);
      const uint32_t p = row[x];
      const int32_t r = ClampChannel(Red(p) + current[at]);
      const int32_t g = ClampChannel(Green(p) + current[at + 1]);
      const int32_t b = ClampChannel(Blue(p) + current[at + 2]);
      const size_t cell = size_t(r >> 2) << 12 | size_t(g >> 2) << 6 | size_t(b >> 2);
      // Fine keys remember which colour inside the cell they answered for; coarse ones share the cell.
      const uint8_t tag = coarse ? 0 : uint8_t((r & 3) << 4 | (g & 3) << 2 | (b & 3));
      if (cacheTag_[cell] != tag) {
        cacheIndex_[cell] = uint8_t(NearestColour(r, g, b));
        cacheTag_[cell] = tag;
      }
      const uint8_t index = cacheIndex_[cell];
      const uint32_t chosen = colours_[index];
      SpreadError(current, next, at, r - Red(chosen));
      SpreadError(current, next, at + 1, g - Green(chosen));
      SpreadError(current, next, at + 2, b - Blue(chosen));
      out[x] = index;
    }
  }
}

int32_t TCompressColorF::NearestColour(int32_t red, int32_t green, int32_t blue) const {
  int32_t best = 0;
  int32_t bestDistance = std::numeric_limits<int32_t>::max();
  // The strict comparison makes the lowest index win a tie.
  for (size_t i = 0; i < colours_.size(); ++i) {
    const int32_t d = SquaredDistance(red, green, blue, colours_[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = int32_t(i);
    }
  }
  return best;
}

void TCompressColorF::Release() {
  colours_ = {};
  weights_ = {};
  cacheIndex_ = {};
  cacheTag_ = {};
}

}  // namespace quillory
