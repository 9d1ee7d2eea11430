// A serving board's background strips and a joined board's remote pointers, on one core.
//
// Goals, each measured beside its reference:
// - a strip step of a 1920 x 1080 camera picture without change costs at most 2x a memcmp of the strip
//   (BM_StripStepWithoutChange against BM_MemcmpOfOneStrip);
// - a 200 x 100 change for five boards adds at most 1.2x one encode of that area (the step of the strip
//   holding the change, BM_FirstStripWithChangeForFiveBoards, less the same step without a change,
//   BM_FirstStripWithoutChange, against BM_EncodeChangedArea, which encodes as the step does). Both
//   steps take turns between two camera frames in memory, equal or differing in that area, so that
//   they read the same memory and nothing but the change tells them apart;
// - twenty remote pointers add under 0.3 ms to a 1920 x 1080 compose (BM_DrawTwentyPointers).
//
// Left out: the sockets; the queued frames are dropped inside the timed loop as the send steps would
// send them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "net/Netf.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Render.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080, kStripRows = (kH + 7) / 8;

class CameraShell final : public NullShellServices {
 public:
  // The second frame differs from the first in the 200 x 100 area at (500, 10) when `changed`.
  explicit CameraShell(bool changed = false) {
    picture.Fill(0xFF406080);
    // Some detail, so that an encode is not of one colour.
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; x += 7) picture.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 31 + y * 17);
    for (int32_t y = 0; y < kH; ++y) std::memcpy(next.Row(y), picture.Row(y), size_t{kW} * 4);
    if (!changed) return;
    for (int32_t y = 10; y < 110; ++y)
      for (int32_t x = 500; x < 700; ++x) next.Row(y)[x] ^= 0x00010101u;
  }
  SharedBackground SharedBackgroundSource() override {
    return {SharedBackground::Kind::Picture, shown, kW, kH};
  }
  // The camera's next frame.
  void TakeTurns() { shown = shown == &picture ? &next : &picture; }
  TImg picture{kW, kH};
  TImg next{kW, kH};
  TImg* shown = &picture;
};

struct StripServer {
  explicit StripServer(int boards, bool changed = false) : shell(changed) {
    doc->EnsurePageIds();
    net.Root = doc.get();
    net.BackgroundInterval = 0;
    // The share is started: a board that has not started it sends its joined boards nothing.
    net.OpenShare();
    for (int i = 0; i < boards; ++i) {
      net.Boards.push_back(std::make_unique<TNetClientData>(-1, net.Budget));
      net.Boards.back()->Share.BackgroundPage = doc->GetPageId(0);
      net.Boards.back()->Share.BackgroundIdle = false;
    }
    // The first cycle sends the whole picture; what follows sends changes only.
    Cycle();
  }
  void Step() {
    net.SendBackgroundStrip();
    for (auto& board : net.Boards) {
      board->SendQueue.Clear();
      // Each board asks again as soon as a cycle ends.
      board->Share.BackgroundIdle = false;
    }
  }
  void Cycle() {
    for (int i = 0; i < 8; ++i) Step();
  }
  CameraShell shell;
  platform::ScopedService<ShellSlot, ShellServices> installed{&shell};
  std::unique_ptr<TObj> doc = TObj::CreateRoot("Board", kindShell);
  TNetF net;
};

void BM_StripStepWithoutChange(benchmark::State& state) {
  OneCpu pinned(true);
  StripServer server(1);
  for (auto _ : state) server.Step();
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kStripRows * 4);
}
BENCHMARK(BM_StripStepWithoutChange);

void BM_MemcmpOfOneStrip(benchmark::State& state) {
  OneCpu pinned(true);
  // Like the step, each compare takes the next strip of two whole pictures, so that its memory comes
  // from where the step's comes from.
  const size_t strip = size_t{kW} * kStripRows * 4;
  std::vector<uint8_t> a(strip * 8, 1), b(strip * 8, 1);
  size_t s = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcmp(a.data() + s * strip, b.data() + s * strip, strip));
    benchmark::ClobberMemory();
    s = (s + 1) % 8;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strip));
}
BENCHMARK(BM_MemcmpOfOneStrip);

// The first strip, which holds the changed area, stepped again and again.
void BM_FirstStripWithoutChange(benchmark::State& state) {
  OneCpu pinned(true);
  StripServer server(5, false);
  for (auto _ : state) {
    server.shell.TakeTurns();
    server.net.StripIndex = 0;
    server.Step();
  }
}
BENCHMARK(BM_FirstStripWithoutChange);

void BM_FirstStripWithChangeForFiveBoards(benchmark::State& state) {
  OneCpu pinned(true);
  StripServer server(5, true);
  for (auto _ : state) {
    server.shell.TakeTurns();
    server.net.StripIndex = 0;
    server.Step();
  }
}
BENCHMARK(BM_FirstStripWithChangeForFiveBoards);

void BM_EncodeChangedArea(benchmark::State& state) {
  OneCpu pinned(true);
  CameraShell shell;
  TImg area(200, 100);
  for (int32_t y = 0; y < 100; ++y) std::memcpy(area.Row(y), shell.picture.Row(10 + y) + 500, 200 * 4);
  for (auto _ : state) benchmark::DoNotOptimize(area.EncodeBlob(100).data());
}
BENCHMARK(BM_EncodeChangedArea);

// --- Pointers ---

class BoardEngine final : public NullWhiteboardServices {
 public:
  const TImg* BoardImage() override { return &board; }
  TImg board{kW, kH};
};

void BM_DrawTwentyPointers(benchmark::State& state) {
  OneCpu pinned(true);
  RegisterImageKinds();
  BoardEngine engine;
  TreeRenderServices render;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installedEngine{&engine};
  platform::ScopedService<RenderSlot, RenderServices> installedRender{&render};
  std::unique_ptr<TObj> doc = TObj::CreateRoot("Board", kindShell);
  doc->EnsurePageIds();
  doc->width = kW;
  doc->height = kH;
  TNetF net;
  net.Root = doc.get();
  for (int32_t owner = 1; owner <= 20; ++owner)
    net.MovePointer(-900 + owner * 80, 400 - owner * 35, true, static_cast<uint32_t>(doc->GetPageId(0)), owner);
  const std::unique_ptr<TImg> target = TImg::CreateFilledInRect({0, 0, kW, kH}, 0xFFFFFFFF);
  for (auto _ : state) net.DrawPointers(*target, {0, 0, kW, kH});
}
BENCHMARK(BM_DrawTwentyPointers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
