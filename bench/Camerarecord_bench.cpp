// Speed of recording a camera part's 640 x 480 frame (goal: at most 1.2x libjpeg-turbo encoding the same
// frame at quality 100 alone).
//
// The recording side draws an opaque camera part whose frame is due every step: the draw writes the
// frame into its "!rec<n>" stream of a scratch container as an ImageBlob at quality 100. Its target is
// one pixel, so the copy onto the board is left out; so are the control bar (no board window shows the
// part) and the camera client. The baseline encodes the same BGRX rows with the same settings (accurate
// DCT, no smoothing, JFIF header) into memory, on one thread, and leaves out what only the blob does:
// the one-colour scan, the alpha block, the framing and writing the stream.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include "bench/Jpegbaseline.h"
#include "bench/Testpictures.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Img.h"
#include "parts/Exeobj.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kW = 640, kH = 480;

// The run engine's step counter, moved on by the benchmark.
class Steps final : public NullRunServices {
 public:
  int32_t StepCounter() override { return step; }
  int32_t step = 0;
};

// The camera part's command line, as its compiled script would hold it.
class CameraVariable final : public NullScriptServices {
 public:
  bool ValueText(const TValData&, std::string& text) override {
    text = "*CaptureImage.sys";
    return true;
  }
};

void BM_CameraFrameRecord(benchmark::State& state) {
  RegisterExeKind();
  Steps steps;
  CameraVariable script;
  platform::ScopedService<RunSlot, RunServices> run(&steps);
  platform::ScopedService<ScriptSlot, ScriptServices> scripts(&script);
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* part = TObj::CreateChild(*root, "Camera", kindExecution, 0);
  part->width = kW;
  part->height = kH;
  part->text = "0.01,640x480";
  TValData value;
  VariableEntry entry;
  entry.name = "_CommandLine$";
  entry.code = 0x100000;
  entry.refValue = &value;
  part->scriptData.variables.push_back(std::move(entry));
  auto& data = static_cast<TExeObjData&>(*part->kindData);
  data.ReopenStream();
  data.UpdateKind();
  data.SetCameraFrame(Photo(kW, kH, [](int32_t, int32_t) { return 255; }));
  data.StartRecording();
  TImg target(1, 1);
  const DrawTransform t;
  int64_t frames = 0;
  for (auto _ : state) {
    // Every 100 frames the recording starts again over the same streams, so memory stays bounded.
    if (frames % 100 == 99) {
      state.PauseTiming();
      data.TakeRecordedFrames();
      data.StartRecording();
      state.ResumeTiming();
    }
    data.Draw(target, target.placeRect(), t, 255);
    ++steps.step;
    ++frames;
  }
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_CameraFrameRecord)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboEncodeQuality100(benchmark::State& state) {
  auto src = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
  unsigned long capacity = static_cast<unsigned long>(kW) * kH * 4;
  auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeJpegBgrx(*src, 100, buffer, capacity));
    benchmark::DoNotOptimize(buffer);
  }
  std::free(buffer);
}
BENCHMARK(BM_LibjpegTurboEncodeQuality100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
