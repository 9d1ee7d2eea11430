// Speed of copying a camera frame into a camera part (goal: at most 3x a memcpy of the picture's bytes).
//
// A 1280 x 960 frame in shared memory goes into the 1280 x 720 picture of a part that has not yet taken
// the frame's aspect, so every row is letterboxed with bars at both sides, with both flips on. The
// baseline copies the picture's 1280 x 720 x 4 bytes with memcpy. The transparent key colour, a pass of
// its own over the picture, is measured apart.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "media/Captureimage.h"
#include "media/Captureserver.h"
#include "parts/Exeobj.h"

namespace quillory {
namespace {

constexpr int32_t kFrameW = 1280, kFrameH = 960, kPictureW = 1280, kPictureH = 720;
constexpr int32_t kBenchDevice = 240;

class BenchLink final : public CameraLink {
 public:
  platform::WindowId OwnWindow() override { return 1; }
  void Post(platform::WindowId, const CameraLinkMessage&) override {}
  std::optional<int32_t> Send(platform::WindowId, const CameraLinkMessage&) override { return FrameReadyCode; }
  platform::WindowId FindServerWindow(int32_t, int32_t) override { return 2; }
  int32_t ServerProcess(int32_t) override { return 0; }
  bool WindowExists(platform::WindowId) override { return true; }
  void ListenAsServer(int32_t) override {}
};

// A part attached to a frame in shared memory, its picture made.
struct Scene {
  explicit Scene(uint16_t options) {
    RegisterExeKind();
    memory = platform::SharedMemory::Create(CameraMemoryName(kBenchDevice), size_t{kFrameW} * kFrameH * 3 + 16);
    const CameraFrameHeader header{kFrameW, kFrameH, kBenchDevice, 0};
    std::memcpy(memory->data(), &header, sizeof header);
    for (size_t i = 16; i < memory->size(); ++i) memory->data()[i] = static_cast<uint8_t>(i * 7);
    client.StartServer = [](const std::vector<std::string>&, int32_t&) { return 1; };
    part = TObj::CreateRoot("Camera", kindExecution);
    // Sized to the frame's aspect already; its picture not yet.
    part->width = 960;
    part->height = 720;
    part->text = "ReqSize=1280,720,TrColor=255";
    part->kindOptions = static_cast<uint16_t>(kBenchDevice | options);
    client.AttachPart(*part);
    client.HandleLinkMessage({int64_t{kBenchDevice} << 16 | FrameReadyCode, 2});
    static_cast<TExeObjData&>(*part->kindData).SetCameraFrame(std::make_unique<TImg>(kPictureW, kPictureH));
  }
  ~Scene() { client.DetachPart(*part, true); }
  std::unique_ptr<platform::SharedMemory> memory;
  BenchLink link;
  TCaptureImageF client{link};
  std::unique_ptr<TObj> part;
};

void BM_CopyFrameToPart(benchmark::State& state) {
  Scene scene(kCameraFlipH | kCameraFlipV);
  for (auto _ : state) {
    scene.client.CopyFrameToPart(*scene.part);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPictureW} * kPictureH * 4);
}
BENCHMARK(BM_CopyFrameToPart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyFrameToPartWithKeyColour(benchmark::State& state) {
  Scene scene(kCameraFlipH | kCameraFlipV | kCameraTransparent);
  for (auto _ : state) {
    scene.client.CopyFrameToPart(*scene.part);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPictureW} * kPictureH * 4);
}
BENCHMARK(BM_CopyFrameToPartWithKeyColour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyPicture(benchmark::State& state) {
  std::vector<uint32_t> from(size_t{kPictureW} * kPictureH, 0x12345678), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPictureW} * kPictureH * 4);
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
