// Speed of a picture part's first draw of a stored page: a 640 x 480 part whose page is an ImageBlob
// (quality 85, opaque) drawn 1:1 into a 640 x 480 target, against libjpeg-turbo alone decoding the
// blob's JPEG (goal: at most 1.3x).
//
// Both sides run on one thread and decode with the accurate DCT into BGRX rows. The part's side starts
// each iteration without a decode of the page (its work stream is released outside the timing) and pays
// for reading the stream, the alpha block, writing the decode into the work stream, reading the visible
// rows back and compositing them; the baseline leaves all of that out. The baseline's buffer is kept
// across iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/Jpegbaseline.h"
#include "bench/Testpictures.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "parts/Imageobj.h"

namespace quillory {
namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr int kQuality = 85;

struct StoredPage {
  StoredPage() {
    InstallFileM(&cache);
    RegisterImageKinds();
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "P", kindPicture, 0);
    part->width = kW;
    part->height = kH;
    TVFile page(root->container.get(), part->GetFullPath() + "!0");
    Photo(kW, kH, [](int32_t, int32_t) { return 255; })->SaveToStream(&page, kQuality);
    blob = *page.ReadWhole();
    data().ReopenStreams();
  }
  ~StoredPage() { InstallFileM(nullptr); }
  TImageObjData& data() { return static_cast<TImageObjData&>(*part->kindData); }
  // The JPEG inside the blob.
  std::pair<const uint8_t*, size_t> Jpeg() const {
    const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    const auto at = std::search(blob.begin() + 4, blob.end(), soi, soi + 3);
    return {&*at, static_cast<size_t>(blob.end() - at)};
  }

  TFileM cache{64 << 20};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::vector<uint8_t> blob;
};

void BM_PicturePartFirstDraw(benchmark::State& state) {
  StoredPage stored;
  TImg target(kW, kH);
  const Affine shift{1, 0, 0, 0, 1, 0};
  for (auto _ : state) {
    state.PauseTiming();
    stored.data().ReleaseWorkStreams(-1);
    target.Fill(0);
    state.ResumeTiming();
    stored.data().Draw(target, target.placeRect(), DrawTransform{shift, shift}, 255);
    benchmark::DoNotOptimize(target.pixels());
  }
}
BENCHMARK(BM_PicturePartFirstDraw)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboDecode(benchmark::State& state) {
  StoredPage stored;
  const auto [jpeg, size] = stored.Jpeg();
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    DecodeJpegBgrx(jpeg, size, pixels.data(), kW);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegTurboDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
