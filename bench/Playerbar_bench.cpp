// The player's control bar and seeking: goals under 0.5 ms for a whole 3840-pixel bar, text included, and
// under 1 s for a seek with sound 60 s into a page of the recording fixture, each on one core. The seek's
// sound ring is the silent one of the null media services: the steps of the run engine are measured, not
// the mixer.
#include <benchmark/benchmark.h>

#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "player/Playerbar.h"
#include "run/Simmain.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory {
namespace {

// A playing recording of three pages under a wide window.
class BenchBarHost final : public PlayerBarHost {
 public:
  BenchBarHost() {
    while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
    root->anim.playing = 1;
    root->anim.animPos = 1.4;
  }
  TObj* Root() override { return root.get(); }
  int32_t ClientWidth() override { return 3840; }
  int32_t ClientHeight() override { return 2160; }
  bool FullScreen() override { return false; }
  bool PointerPresent() override { return true; }
  int32_t HeldButtons() override { return 0; }
  bool RunPaused() override { return false; }
  void ToggleRunPause() override {}
  void StartPlay(int32_t, int32_t) override {}
  void SeekRoot(int32_t, int32_t, bool) override {}
  void ToggleFullScreen() override {}
  void SaveVideo() override {}
  void UpdateCaption() override {}
  int32_t Volume() override { return 70; }
  void SetVolume(int32_t) override {}
  void RepaintRectNow(const TRect&) override {}
  void SetCursor(int32_t) override {}
  std::unique_ptr<TObj> root = TObj::CreateRoot("Rec", kindControl);
};

void BM_DrawPlayerBar3840(benchmark::State& state) {
  BenchBarHost host;
  TPlayerBar bar(host);
  bar.RebuildEndTimes();
  bar.InvalidatePlayerBar(0);
  bar.tooltipActive = true;
  auto image = TImg::CreateInRect(0, 2160 - kPlayerBarHeight, 3840, 2160);
  for (auto _ : state) {
    bar.DrawPlayerBar(*image);
    benchmark::DoNotOptimize(image->Row(12)[1000]);
  }
}
BENCHMARK(BM_DrawPlayerBar3840)->Unit(benchmark::kMicrosecond);

void BM_SeekRootWithSound60s(benchmark::State& state) {
  testing::RecordingServices services;
  std::unique_ptr<TObj> root = TObj::OpenDocument(QUILLORY_FIXTURES "/documents/recording.krr");
  if (root->kind == kindShell) {
    state.SkipWithError("the recording fixture did not open");
    return;
  }
  root->SetPageDuration(1, 120000);
  services.shell.documentRoot = root.get();
  ModeFlags().BoardRunning = true;
  TSimMainF engine;
  engine.runningRoot = root.get();
  engine.StartPlay(*root, 0, 0, nullptr);
  for (auto _ : state) engine.SeekRoot(1, 60000, true);
  ModeFlags().BoardRunning = false;
}
BENCHMARK(BM_SeekRootWithSound60s)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
