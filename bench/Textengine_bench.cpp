// Speed of text through the glyph cache: a 100-character line (Japanese and Latin mixed) at 50 points
// (66 px) drawn monochrome at 4x into a one-bit bitmap and reduced into a 32-bit image with
// TImg::DrawMask4x, as text parts render. Once as one line, once character by character (the render's
// per-character path: one engine call and one reduction per character). The cache is warm after the first
// iteration, so the figures are those of every render after a part's first; the first render of a new
// size, which rasterises each glyph once, is left out, and so is clearing the bitmap between iterations.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Img.h"
#include "platform/Textengine.h"

namespace quillory {
namespace {

constexpr int32_t kPixelSize = 66;  // 50 points at scale 1
const platform::TextFont kFont{"ＭＳ ゴシック", -4 * kPixelSize};

std::string Line() {
  std::string line;
  const char* pieces[] = {"縦書きと横書き", "Text 123 ", "あいうえお", "カタカナ", "漢字仮名交じり文"};
  for (size_t i = 0; line.size() < 1000; ++i) line += pieces[i % 5];
  // 100 characters exactly.
  size_t count = 0, end = 0;
  while (end < line.size() && count < 100) {
    const auto b = static_cast<uint8_t>(line[end]);
    end += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    ++count;
  }
  return line.substr(0, end);
}

std::vector<std::string> Characters(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size();) {
    const auto b = static_cast<uint8_t>(line[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.push_back(line.substr(i, n));
    i += n;
  }
  return out;
}

void BM_LineAt4x(benchmark::State& state) {
  const std::string line = Line();
  const platform::TextMetrics m = platform::FontMetrics(kFont);
  const int32_t w4 = platform::TextWidth(kFont, line), h4 = m.height;
  std::vector<uint8_t> bits(size_t((w4 + 7) / 8) * h4, 0xFF);
  platform::MonoSurface surface{bits.data(), (w4 + 7) / 8, w4, h4, false};
  TImg image(w4 / 4, h4 / 4);
  for (auto _ : state) {
    platform::DrawTextMono(surface, kFont, 0, m.ascent, line);
    image.DrawMask4x(bits.data(), surface.stride, 0x000000, 0, 0, w4 / 4, h4 / 4, false, false);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_LineAt4x)->Unit(benchmark::kMillisecond);

void BM_CharactersAt4x(benchmark::State& state) {
  const std::vector<std::string> chars = Characters(Line());
  const platform::TextMetrics m = platform::FontMetrics(kFont);
  const int32_t h4 = m.height, w4max = 4 * 2 * kPixelSize;
  std::vector<uint8_t> bits(size_t((w4max + 7) / 8) * h4, 0xFF);
  TImg image(chars.size() * kPixelSize, h4 / 4);
  for (auto _ : state) {
    int32_t x = 0;
    for (const std::string& c : chars) {
      const int32_t w4 = platform::TextWidth(kFont, c);
      platform::MonoSurface surface{bits.data(), (w4 + 7) / 8, w4, h4, false};
      std::memset(bits.data(), 0xFF, size_t(surface.stride) * h4);
      platform::DrawTextMono(surface, kFont, 0, m.ascent, c);
      image.DrawMask4x(bits.data(), surface.stride, 0x000000, x, 0, w4 / 4, h4 / 4, false, false);
      x += (w4 + 2) / 4 - 1;
    }
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_CharactersAt4x)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
