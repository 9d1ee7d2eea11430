// Speed of the animation window's refill while nothing changes, as its 200 ms timer runs it during a
// run: a part of 1000 named pages with a per-page time list and per-page transitions, the window bound
// and shown, each step one refill without force. Goal: under 2 ms, one core. Leaves out the window
// system (offscreen platform).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <memory>
#include <string>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "dialogs/Animeditform.h"
#include "parts/Imageobj.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kPages = 1000;

// The board window showing the document.
class RefillShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return root; }
  TObj* root = nullptr;
};

struct RefillScene {
  RefillScene() {
    InstallFileM(&cache);
    RegisterImageKinds();
    ModeFlags().BoardRunning = true;
    root = TObj::CreateRoot("Board", kindPicture);
    shell.root = root.get();
    previousShell = ShellSlot::Install(&shell);
    part = TObj::CreateChild(*root, "Pages", kindPicture, 0);
    while (part->PageCount() < kPages) part->InsertPage(part->PageCount(), "", -1);
    std::vector<int32_t> times;
    std::vector<uint32_t> words;
    for (int32_t p = 0; p < kPages; ++p) {
      part->SetPageName(p, "Page " + std::to_string(p));
      times.push_back(500 + p * 37);
      words.push_back(0x80030004u + static_cast<uint32_t>(p % 3) * 0x100u);
    }
    part->pageAttributes.pageDurations = times;
    part->pageAttributes.pageEffects = words;
    part->SetPagePos(500);
    form = std::make_unique<TAnimEditF>();
    form->SetPart(part);
    form->show();
  }
  ~RefillScene() {
    form.reset();
    ShellSlot::Install(previousShell);
    root.reset();
    ModeFlags().BoardRunning = false;
    InstallFileM(nullptr);
  }
  TFileM cache{256 << 20};
  RefillShell shell;
  ShellServices* previousShell = nullptr;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TAnimEditF> form;
};

void BM_AnimEditRefillUnchanged(benchmark::State& state) {
  RefillScene scene;
  const OneCpu pin(true);
  for (auto _ : state) {
    scene.form->UpdateDisplay(false);
    benchmark::ClobberMemory();
  }
  // The rows shown, to show that the refill ran over the whole part.
  state.counters["rows"] = scene.form->PageTimeGrid->rowCount();
}
BENCHMARK(BM_AnimEditRefillUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
