// Speed of one capture slot of a screen recording on an X server (goal: under 25 ms at 1920 x 1080 on
// one core): the grab of the whole screen through the desktop host, the row compare with the previous
// frame and the records written. A small window moves between slots, so every frame has changed rows.
// The bench starts its own Xvfb on the core it is pinned to; without Xvfb it says so and measures nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <cstdio>

#include "bench/Onecpu.h"
#include "media/Screenrecstream.h"
#include "media/x11tests/Privatexserver.h"
#include "media/x11tests/X11session.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

void BM_CaptureSlotOnX(benchmark::State& state) {
  x11test::HelperWindows helper({"0,0,1920,1080,336699,desk,", "100,100,40,40,ffffff,moving,"});
  if (!helper.ready()) {
    state.SkipWithError("the helper windows did not come");
    return;
  }
  const QString moving = QString::number(helper.ids[1]);
  CaptureBitmap bitmap(kW, kH, 32);
  uint64_t bytes = 0;
  ScreenRecordWriter writer(kH, bitmap.stride(), [&bytes](const uint8_t*, size_t n) { bytes += n; });
  platform::ScreenGrab grab;
  int32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int32_t x = 100 + (n * 8) % 1700, y = 100 + (n * 8) % 900;
    x11test::Xdotool({"windowmove", "--sync", moving, QString::number(x), QString::number(y)});
    state.ResumeTiming();
    if (!platform::Ui().GrabScreen({0, 0, kW, kH}, grab)) {
      state.SkipWithError("the screen could not be read");
      break;
    }
    for (uint32_t& pixel : grab.pixels) pixel |= 0xFF000000u;
    bitmap.Store(grab.pixels);
    writer.WriteCursor(n, 0, x, y, 0);
    benchmark::DoNotOptimize(writer.WriteFrame(n, bitmap));
    ++n;
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_CaptureSlotOnX)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Pinned before the server starts: the server and the helper inherit the one core.
  const quillory::OneCpu pinned(true);
  const quillory::x11test::PrivateXServer server("1920x1080x24");
  if (server.display().empty()) {
    std::puts(
        "Screengrab_bench: Xvfb or xdotool is not installed; the capture slot on an X server is not "
        "measured.");
    return 0;
  }
  server.UseForQt();
  QApplication app(argc, argv);
  quillory::platform::QtUiHost host;
  quillory::platform::UiHost* previous = quillory::platform::UiHostSlot::Install(&host);
  benchmark::RunSpecifiedBenchmarks();
  quillory::platform::UiHostSlot::Install(previous);
  benchmark::Shutdown();
  return 0;
}
