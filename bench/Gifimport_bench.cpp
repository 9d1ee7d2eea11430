// Speed of importing an animated GIF: 100 frames of 640 x 480 (full frames of 256 colours, the picture
// moving a little from frame to frame), imported into a new picture part, against giflib alone decoding
// every frame's rows of the same file (goal: at most 3x).
//
// Both sides run on one thread from the file's bytes in memory. The import also pays for the first walk
// over the blocks, composing each frame over the canvas, and storing each page raw in the document
// container (through a page cache of 1 GiB, so that no page is evicted during an import); making the
// board and freeing it after each import are left out. The baseline reads the blocks and decodes the
// rows into one buffer, and builds no picture.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "parts/Imageobj.h"
#include "parts/tests/Gifbytes.h"

namespace quillory {
namespace {

constexpr int kW = 640, kH = 480, kFrames = 100;

const std::vector<uint8_t>& GifFile() {
  static const std::vector<uint8_t> bytes = [] {
    testing::GifLayout layout;
    layout.width = kW;
    layout.height = kH;
    layout.loops = 0;
    layout.palette.clear();
    for (int i = 0; i < 256; ++i)
      layout.palette.push_back(
          {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 7)});
    for (int f = 0; f < kFrames; ++f) {
      testing::GifFrameLayout frame;
      frame.width = kW;
      frame.height = kH;
      frame.delay = 4;
      frame.indices.resize(size_t{kW} * kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          frame.indices[size_t(y) * kW + x] = static_cast<uint8_t>((x + f * 3) / 5 + (y / 7) * 3);
      layout.frames.push_back(std::move(frame));
    }
    return testing::GifFileBytes(layout);
  }();
  return bytes;
}

void BM_ImportAnimatedGif100(benchmark::State& state) {
  TFileM cache{1u << 30};
  InstallFileM(&cache);
  RegisterImageKinds();
  const std::vector<uint8_t>& bytes = GifFile();
  for (auto _ : state) {
    state.PauseTiming();
    auto root = TObj::CreateRoot("Board", kindControl);
    TObj* part = TObj::CreateChild(*root, "P", kindPicture, 0);
    state.ResumeTiming();
    const int32_t pages =
        static_cast<TImageObjData&>(*part->kindData).ImportAnimatedGif(bytes.data(), bytes.size());
    if (pages != kFrames) state.SkipWithError("not every frame was imported");
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  InstallFileM(nullptr);
}
BENCHMARK(BM_ImportAnimatedGif100)->Unit(benchmark::kMillisecond);

struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
};

int Read(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t k = std::min(static_cast<size_t>(n), r->bytes->size() - r->pos);
  std::memcpy(out, r->bytes->data() + r->pos, k);
  r->pos += k;
  return static_cast<int>(k);
}

void BM_GiflibDecode100(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = GifFile();
  std::vector<GifPixelType> rows(size_t{kW} * kH);
  for (auto _ : state) {
    Reader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, Read, &error);
    int frames = 0;
    GifRecordType type;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
      if (type == IMAGE_DESC_RECORD_TYPE) {
        DGifGetImageDesc(gif);
        for (int y = 0; y < gif->Image.Height; ++y)
          DGifGetLine(gif, rows.data() + size_t(y) * kW, gif->Image.Width);
        ++frames;
      } else if (type == EXTENSION_RECORD_TYPE) {
        int code;
        GifByteType* block;
        DGifGetExtension(gif, &code, &block);
        while (block != nullptr) DGifGetExtensionNext(gif, &block);
      }
    }
    DGifCloseFile(gif, &error);
    if (frames != kFrames) state.SkipWithError("not every frame was decoded");
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_GiflibDecode100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
