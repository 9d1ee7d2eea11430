/*
 * Shifts colours by the HSB difference between two colours, and moves alphas so that their mean
 * meets a wanted value. Colour and alpha are separate passes over the stored pixels: each writes
 * its own bits and keeps the other's. Both compute from a second buffer, so repeated changes do
 * not add up as long as the caller leaves that buffer alone. For alpha, a histogram is counted
 * first, the offset is searched on it and then applied.
 */
#include "dialogs/Colorrecolor.h"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "core/Colors.h"

namespace quillory {
namespace {

constexpr int32_t kHueCircle = 3600;

int32_t Hue(PackedHsv hsv) { return static_cast<int32_t>(hsv >> 16); }
int32_t Sat(PackedHsv hsv) { return static_cast<int32_t>(hsv >> 8 & 0xFF); }
int32_t Val(PackedHsv hsv) { return static_cast<int32_t>(hsv & 0xFF); }

struct HsvShift {
  PackedHsv from, to;
  int32_t dH, dS, dV;
  bool oneColour;
};

HsvShift ShiftBetween(uint32_t from, uint32_t to, bool oneColour) {
  const PackedHsv hf = RgbToHsv(from & 0xFFFFFF, 0), ht = RgbToHsv(to & 0xFFFFFF, 0);
  return {hf, ht, Hue(ht) - Hue(hf), Sat(ht) - Sat(hf), Val(ht) - Val(hf), oneColour};
}

uint32_t Shifted(uint32_t colour, const HsvShift& s) {
  const PackedHsv h = RgbToHsv(colour & 0xFFFFFF, s.from);
  // In one-colour mode the target's hue replaces the pixel's own, while saturation and brightness
  // still move by the difference, which keeps the shading.
  int32_t hue = s.oneColour ? Hue(s.to) : Hue(h) + s.dH;
  // Two hues within the circle differ by less than 3600, so one correction is enough: 3500 + 300 =
  // 3800 becomes 200.
  if (hue < 0) hue += kHueCircle;
  if (hue >= kHueCircle) hue -= kHueCircle;
  const int32_t sat = std::clamp(Sat(h) + s.dS, 0, 255), val = std::clamp(Val(h) + s.dV, 0, 255);
  return HsvToRgb(static_cast<uint32_t>(hue) << 16 | static_cast<uint32_t>(sat) << 8 | static_cast<uint32_t>(val));
}

// Runs work(begin, count) over shards of n items on up to `threads` workers (0: as many as the machine
// has); small amounts stay on the calling thread.
template <typename Work>
void Sharded(size_t n, unsigned threads, Work work) {
  constexpr size_t kMinPerWorker = 65536;
  // hardware_concurrency may return 0, and the clamp below needs an upper bound of at least 1.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const size_t workers = std::clamp<size_t>(n / kMinPerWorker, 1, threads);
  if (workers == 1) {
    work(size_t{0}, n);
    return;
  }
  // The jthreads join when the pool goes out of scope, so the call returns after the last shard,
  // and `work`, captured by reference, outlives them.
  std::vector<std::jthread> pool;
  // For 200000 items and 8 threads this gives 3 workers with shards of 66667, 66667 and 66666.
  const size_t chunk = (n + workers - 1) / workers;
  for (size_t begin = 0; begin < n; begin += chunk)
    pool.emplace_back([&work, begin, count = std::min(chunk, n - begin)] { work(begin, count); });
}

// A run of equal colours costs one conversion.
void RecolorRange(const uint32_t* source, uint32_t* stored, size_t n, const HsvShift& s) {
  uint32_t lastIn = 0, lastOut = 0;
  // Without the flag a first pixel of black would match the initial 0 and skip its conversion.
  bool cached = false;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t colour = source[i] & 0xFFFFFF;
    if (!cached || colour != lastIn) {
      lastIn = colour;
      lastOut = Shifted(colour, s);
      cached = true;
    }
    stored[i] = (stored[i] & 0xFF000000u) | lastOut;
  }
}

}  // namespace

uint32_t MeanVisibleColor(std::span<const uint32_t> pixels) {
  if (pixels.empty()) return 0;
  uint64_t r = 0, g = 0, b = 0, n = 0;
  for (const uint32_t p : pixels) {
    if ((p >> 24) == 0) continue;
    r += p >> 16 & 0xFF;
    g += p >> 8 & 0xFF;
    b += p & 0xFF;
    ++n;
  }
  // With nothing visible, the first pixel's hidden colour stands in for the mean.
  if (n == 0) return pixels[0] & 0xFFFFFF;
  const auto mean = [n](uint64_t sum) { return static_cast<uint32_t>((sum + n / 2) / n); };
  return mean(r) << 16 | mean(g) << 8 | mean(b);
}

// Unlike MeanVisibleColor this counts fully transparent pixels too. It rounds as SearchAlphaOffset
// does, so the two means can be compared.
int32_t MeanAlpha(std::span<const uint32_t> pixels) {
  if (pixels.empty()) return 0;
  uint64_t sum = 0;
  for (const uint32_t p : pixels) sum += p >> 24;
  return static_cast<int32_t>((sum + pixels.size() / 2) / pixels.size());
}

uint32_t RecolorOne(uint32_t colour, uint32_t from, uint32_t to, bool oneColour) {
  return Shifted(colour, ShiftBetween(from, to, oneColour));
}

bool RecolorPixels(std::span<const uint32_t> source, std::span<uint32_t> stored, uint32_t from, uint32_t to,
                   bool oneColour, unsigned threads) {
  if (source.size() != stored.size() || source.empty()) return false;
  const HsvShift shift = ShiftBetween(from, to, oneColour);
  Sharded(source.size(), threads, [&](size_t begin, size_t count) {
    RecolorRange(source.data() + begin, stored.data() + begin, count, shift);
  });
  return true;
}

AlphaHistogram CountAlphas(std::span<const int32_t> alphas) {
  AlphaHistogram h;
  for (const int32_t a : alphas) ++h.counts[static_cast<size_t>(std::clamp(a, 0, 255))];
  h.n = static_cast<int64_t>(alphas.size());
  return h;
}

AlphaHistogram CountPixelAlphas(std::span<const uint32_t> pixels) {
  // Four tables, so that neighbouring pixels do not wait on one counter.
  std::array<std::array<uint32_t, 256>, 4> partial{};
  const size_t n = pixels.size(), quads = n / 4 * 4;
  for (size_t i = 0; i < quads; i += 4) {
    ++partial[0][pixels[i] >> 24];
    ++partial[1][pixels[i + 1] >> 24];
    ++partial[2][pixels[i + 2] >> 24];
    ++partial[3][pixels[i + 3] >> 24];
  }
  for (size_t i = quads; i < n; ++i) ++partial[0][pixels[i] >> 24];
  AlphaHistogram h;
  for (const auto& t : partial)
    for (size_t a = 0; a < 256; ++a) h.counts[a] += t[a];
  h.n = static_cast<int64_t>(n);
  return h;
}

// Builds the offset from steps of 128 down to 1, keeping a step unless the mean overshoots; this
// works because a larger offset never lowers the mean. One alpha of 100 with 150 wanted drops 128
// and 64, keeps 32 and 16, drops 8 and 4, and stops at 50 with the 2.
int32_t SearchAlphaOffset(const AlphaHistogram& alphas, int32_t wanted, int32_t meanAtOpening) {
  // From -256 the same additions cover -256..-1 for a decrease; from 0 they cover 0..255.
  int32_t offset = wanted < meanAtOpening ? -256 : 0;
  if (alphas.n == 0) return offset;
  for (int32_t k = 7; k >= 0; --k) {
    offset += 1 << k;
    int64_t sum = 0;
    for (int32_t a = 0; a < 256; ++a) sum += alphas.counts[static_cast<size_t>(a)] * std::clamp(a + offset, 0, 255);
    const auto mean = static_cast<int32_t>((sum + alphas.n / 2) / alphas.n);
    if (mean == wanted) break;
    if (wanted < mean) offset -= 1 << k;
  }
  return offset;
}

bool ApplyAlphaOffset(std::span<const uint32_t> working, std::span<uint32_t> stored, int32_t offset) {
  if (working.size() != stored.size() || working.empty()) return false;
  // The new alpha depends on the old one alone.
  std::array<uint32_t, 256> alphaOf{};
  for (int32_t before = 0; before < 256; ++before) {
    int32_t alpha = before + offset;
    // A pixel that was visible keeps at least kMinVisibleAlpha, while a sum this low leaves alpha
    // 0 at 0.
    if (alpha < kMinVisibleAlpha) alpha = before >= 1 ? kMinVisibleAlpha : 0;
    alphaOf[static_cast<size_t>(before)] = static_cast<uint32_t>(std::min(alpha, 255)) << 24;
  }
  for (size_t i = 0; i < working.size(); ++i) stored[i] = (stored[i] & 0xFFFFFFu) | alphaOf[working[i] >> 24];
  return true;
}

}  // namespace quillory
