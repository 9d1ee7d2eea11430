// Opening a numbered sequence of 50 JPEG pictures of 1920 x 1080 as one picture part (preload mode,
// the whole sequence chosen beforehand) against decoding the same files with libjpeg-turbo alone (each
// file read into memory, then decoded into one reused pixel buffer). The goal: the sequence costs at
// most 1.3 times the plain decodes. Left out on both sides: writing the files; the sequence side also
// pays the folder search, the part's page streams and the per-page bookkeeping, which is the point.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/Jpegbaseline.h"
#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Jpeg.h"
#include "core/Picfile.h"
#include "docfiles/Docfiles.h"
#include "parts/Imageobj.h"

namespace quillory {
namespace {

constexpr int32_t kFrames = 50;
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// The sequence folder, written once per process.
const std::string& SequenceFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "seqbenchXXXXXX").string();
    std::string dir = ::mkdtemp(pattern.data());
    std::vector<uint8_t> jpeg;
    EncodeJpeg(*Photo(kWidth, kHeight, [](int32_t, int32_t) { return 255; }), 90, jpeg);
    for (int32_t i = 1; i <= kFrames; ++i) {
      std::ofstream out(dir + "/frame" + std::to_string(100 + i).substr(1) + ".jpg", std::ios::binary);
      out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    return dir;
  }();
  return folder;
}

void BM_OpenJpegSequence(benchmark::State& state) {
  TFileM cache(64 << 20);
  TFileM* previous = InstallFileM(&cache);
  RegisterImageKinds();
  Drops().SequenceLoadAnswer = 2;
  const std::string first = SequenceFolder() + "/frame01.jpg";
  for (auto _ : state) {
    LoadFile(first, nullptr, 0, 0, 0, true, 0, 1);
    std::unique_ptr<TObj> part(Drops().PreloadedPart);
    Drops().PreloadedPart = nullptr;
    if (!part || part->PageCount() != kFrames) state.SkipWithError("the sequence did not open whole");
  }
  InstallFileM(previous);
}
BENCHMARK(BM_OpenJpegSequence)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegFilesAlone(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t{kWidth} * kHeight);
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    for (int32_t i = 1; i <= kFrames; ++i) {
      ReadFileBytes(SequenceFolder() + "/frame" + std::to_string(100 + i).substr(1) + ".jpg", bytes);
      DecodeJpegBgrx(bytes.data(), bytes.size(), pixels.data(), kWidth);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DecodeJpegFilesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
