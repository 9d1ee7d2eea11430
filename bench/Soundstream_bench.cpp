// The sound stream's speed goals: a ten-minute 44.1 kHz 16-bit stereo WAV file imports into a
// SoundStream (read, copied into the stream, compressed through the temporary stream) in under a second,
// and the stream decodes back to plain PCM in under a second. The WAV file is in the page cache after the
// first iteration; the cost of reading it from disk is left out.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "media/Soundstream.h"
#include "media/Wavem.h"

namespace {

using quillory::TFileM;
using quillory::TVFile;
using quillory::TWaveM;
using quillory::WaveFormat;

constexpr uint32_t kRate = 44100;
constexpr int64_t kFrames = int64_t{kRate} * 600;
constexpr int64_t kDataBytes = kFrames * 4;

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qbenchXXXXXX").string();
    std::string made = ::mkdtemp(pattern.data());
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return made;
  }();
  return folder;
}

void Put32(std::ofstream& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  out.write(reinterpret_cast<const char*>(b), 4);
}

void Put16(std::ofstream& out, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  out.write(reinterpret_cast<const char*>(b), 2);
}

// Music-like material: two tones with some noise, so that both one- and two-byte codes occur.
const std::string& TenMinuteWav() {
  static const std::string path = [] {
    const std::string p = Folder() + "/ten-minutes.wav";
    std::ofstream out(p, std::ios::binary);
    out.write("RIFF", 4);
    Put32(out, static_cast<uint32_t>(36 + kDataBytes));
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, kRate);
    Put32(out, kRate * 4);
    Put16(out, 4);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, static_cast<uint32_t>(kDataBytes));
    std::mt19937 random(7);
    std::vector<int16_t> piece(2 * 4096);
    for (int64_t f = 0; f < kFrames; f += 4096) {
      for (int i = 0; i < 4096; ++i) {
        const double t = static_cast<double>(f + i) / kRate;
        const double tone = 9000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 3520 * t);
        piece[2 * i] = static_cast<int16_t>(tone + static_cast<int>(random() % 512) - 256);
        piece[2 * i + 1] = static_cast<int16_t>(-tone + static_cast<int>(random() % 512) - 256);
      }
      out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(2 * piece.size()));
    }
    return p;
  }();
  return path;
}

void BM_ImportTenMinuteWav(benchmark::State& state) {
  const std::string& path = TenMinuteWav();
  TFileM cache(64 << 20);
  auto file = cache.OpenFile("").file;
  TVFile sound(file.get(), "sound!0");
  for (auto _ : state) {
    sound.Clear();
    benchmark::DoNotOptimize(TWaveM::ImportWavFile(path, sound));
  }
  state.counters["codeMB"] = static_cast<double>(sound.GetSize()) / 1e6;
}
BENCHMARK(BM_ImportTenMinuteWav)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeTenMinuteSound(benchmark::State& state) {
  TFileM cache(64 << 20);
  auto file = cache.OpenFile("").file;
  TVFile sound(file.get(), "sound!0");
  TWaveM::ImportWavFile(TenMinuteWav(), sound);
  TVFile pcm(file.get(), "*pcm");
  for (auto _ : state) {
    WaveFormat format;
    TWaveM::DecodeSoundStream(format, sound, pcm);
  }
  state.counters["pcmMB"] = static_cast<double>(pcm.GetSize()) / 1e6;
}
BENCHMARK(BM_DecodeTenMinuteSound)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
