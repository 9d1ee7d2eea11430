#include "dialogs/Colorrecolor.h"

#include <algorithm>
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
  int32_t hue = s.oneColour ? Hue(s.to) : Hue(h) + s.dH;
  if (hue < 0) hue += kHueCircle;
  if (hue >= kHueCircle) hue -= kHueCircle;
  const int32_t sat = std::clamp(Sat(h) + s.dS, 0, 255), val = std::clamp(Val(h) + s.dV, 0, 255);
  return HsvToRgb(static_cast<uint32_t>(hue) << 16 | static_cast<uint32_t>(sat) << 8 | static_cast<uint32_t>(val));
}

// A run of equal colours costs one conversion.
void RecolorRange(const uint32_t* source, uint32_t* stored, size_t n, const HsvShift& s) {
  uint32_t lastIn = 0, lastOut = 0;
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

template <typename AlphaAt>
int32_t SearchOffset(size_t n, AlphaAt alphaAt, int32_t wanted, int32_t meanAtOpening) {
  int32_t offset = wanted < meanAtOpening ? -256 : 0;
  if (n == 0) return offset;
  for (int32_t k = 7; k >= 0; --k) {
    offset += 1 << k;
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += std::clamp(alphaAt(i) + offset, 0, 255);
    const int32_t mean = static_cast<int32_t>((sum + static_cast<int64_t>(n / 2)) / static_cast<int64_t>(n));
    if (mean == wanted) break;
    if (wanted < mean) offset -= 1 << k;
  }
  return offset;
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
  if (n == 0) return pixels[0] & 0xFFFFFF;
  const auto mean = [n](uint64_t sum) { return static_cast<uint32_t>((sum + n / 2) / n); };
  return mean(r) << 16 | mean(g) << 8 | mean(b);
}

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
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // Small pictures are not worth a thread.
  constexpr size_t kMinPerWorker = 65536;
  threads = static_cast<unsigned>(std::clamp<size_t>(source.size() / kMinPerWorker, 1, threads));
  if (threads == 1) {
    RecolorRange(source.data(), stored.data(), source.size(), shift);
    return true;
  }
  std::vector<std::jthread> workers;
  const size_t chunk = (source.size() + threads - 1) / threads;
  for (size_t begin = 0; begin < source.size(); begin += chunk) {
    const size_t count = std::min(chunk, source.size() - begin);
    workers.emplace_back([&, begin, count] { RecolorRange(source.data() + begin, stored.data() + begin, count, shift); });
  }
  return true;
}

int32_t SearchAlphaOffset(std::span<const int32_t> alphas, int32_t wanted, int32_t meanAtOpening) {
  return SearchOffset(alphas.size(), [&](size_t i) { return alphas[i]; }, wanted, meanAtOpening);
}

int32_t SearchPixelAlphaOffset(std::span<const uint32_t> pixels, int32_t wanted, int32_t meanAtOpening) {
  return SearchOffset(pixels.size(), [&](size_t i) { return static_cast<int32_t>(pixels[i] >> 24); }, wanted,
                      meanAtOpening);
}

bool ApplyAlphaOffset(std::span<const uint32_t> working, std::span<uint32_t> stored, int32_t offset) {
  if (working.size() != stored.size() || working.empty()) return false;
  for (size_t i = 0; i < working.size(); ++i) {
    const int32_t before = static_cast<int32_t>(working[i] >> 24);
    int32_t alpha = before + offset;
    if (alpha < kMinVisibleAlpha) alpha = before >= 1 ? kMinVisibleAlpha : 0;
    alpha = std::min(alpha, 255);
    stored[i] = (stored[i] & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24;
  }
  return true;
}

}  // namespace quillory
