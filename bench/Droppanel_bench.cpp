// Board command 11 for one dropped 4000 x 3000 JPEG picture until the drop panel shows with its
// previews drawn: the goal is 300 ms. Measured: the drop, the picture opened, decoded and stored as a
// new picture part, the panel laid out, the board's and the picture's previews rendered, and the form
// shown by its modal loop; the first turn of that loop notes the time and closes the panel, which
// frees the part. Left out: writing the file (once per process) and the Qt drop event.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Programmain.h"
#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Jpeg.h"
#include "docfiles/Docfiles.h"
#include "parts/Imageobj.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

// The dropped photo, written once into a folder of its own that goes when the program ends.
struct DroppedPicture {
  std::string dir, file;
  DroppedPicture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "droppanelbenchXXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    std::vector<uint8_t> jpeg;
    EncodeJpeg(*Photo(kWidth, kHeight, [](int32_t, int32_t) { return 255; }), 90, jpeg);
    file = dir + "/photo.jpg";
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
  ~DroppedPicture() { std::filesystem::remove_all(dir); }
};

// The board window as far as a drop needs it: its document.
class BoardShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return root; }
  std::pair<int32_t, int32_t> ClientSize() override { return {1280, 800}; }
  TObj* root = nullptr;
};

// Waits for the shown panel, notes the time and whether the source's preview is drawn, and closes it.
void ClosePanelWhenShown(std::chrono::steady_clock::time_point& shownAt, bool& previewDrawn) {
  QTimer::singleShot(0, [&shownAt, &previewDrawn] {
    auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (panel == nullptr || panel->objectName() != "KRExePanel3F" || !panel->isVisible())
      return ClosePanelWhenShown(shownAt, previewDrawn);
    shownAt = std::chrono::steady_clock::now();
    auto* source = panel->findChild<QPushButton*>("SrcImgBitBtn");
    previewDrawn = source != nullptr && !source->icon().isNull();
    panel->reject();
  });
}

void BM_DroppedJpegPanelShown(benchmark::State& state) {
  static const DroppedPicture picture;
  TFileM cache(64 << 20);
  TFileM* previous = InstallFileM(&cache);
  RegisterImageKinds();
  auto board = TObj::CreateRoot("Board", kindPicture);
  board->width = 1280;
  board->height = 800;
  BoardShell shell;
  shell.root = board.get();
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  TKRExeDM& engine = *ExeDM();
  engine.Settings.OptionWord2 = 0x20;
  engine.StartBoard(board.get());
  for (auto _ : state) {
    std::chrono::steady_clock::time_point shownAt;
    bool previewDrawn = false;
    ClosePanelWhenShown(shownAt, previewDrawn);
    const auto start = std::chrono::steady_clock::now();
    Drops().PendingDropList = {picture.file};
    OpenDroppedFiles(DropForm::Board);
    if (!previewDrawn) {
      state.SkipWithError("the drop panel did not show the picture");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(shownAt - start).count());
  }
  engine.StartBoard(nullptr);
  InstallFileM(previous);
}
BENCHMARK(BM_DroppedJpegPanelShown)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

QUILLORY_PROGRAM_BENCHMARK_MAIN();
