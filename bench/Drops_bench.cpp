// Board command 11 for one dropped 4000 x 3000 JPEG picture until the drop panel is ready to show its
// part: the goal is 300 ms. Measured: the drop point, the picture file opened, decoded and stored as the
// page of a new picture part, and the panel's decision, up to the moment the panel is asked to show;
// the scripted panel then cancels, which frees the part (also inside the time, and small). Left out:
// writing the file (once per process), the Qt drop event that collects the name, and painting the panel
// window, which the part panel's own work brings.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Jpeg.h"
#include "docfiles/Docfiles.h"
#include "parts/Imageobj.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

// The dropped photo, written once into a folder of its own that goes when the program ends.
struct DroppedPicture {
  std::string dir, file;
  DroppedPicture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dropbenchXXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    std::vector<uint8_t> jpeg;
    EncodeJpeg(*Photo(kWidth, kHeight, [](int32_t, int32_t) { return 255; }), 90, jpeg);
    file = dir + "/photo.jpg";
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
  ~DroppedPicture() { std::filesystem::remove_all(dir); }
};

const std::string& DroppedPicturePath() {
  static const DroppedPicture picture;
  return picture.file;
}

// The part panel: notes when it was asked to show, then cancels.
class TimedPanelEngine final : public TKRExeDM {
 public:
  void ShowDropPanel(DropPanelRequest& request) override {
    readyAt = std::chrono::steady_clock::now();
    ready = request.part != nullptr && request.part->width == kWidth;
    request.result = -1;
  }
  std::chrono::steady_clock::time_point readyAt;
  bool ready = false;
};

void BM_DroppedJpegPanelReady(benchmark::State& state) {
  TFileM cache(64 << 20);
  TFileM* previous = InstallFileM(&cache);
  RegisterImageKinds();
  TimedPanelEngine engine;
  engine.Settings.OptionWord2 = 0x20;
  InstallExeDM(&engine);
  const std::string file = DroppedPicturePath();
  for (auto _ : state) {
    engine.ready = false;
    const auto start = std::chrono::steady_clock::now();
    Drops().PendingDropList = {file};
    OpenDroppedFiles(DropForm::Board);
    if (!engine.ready) {
      state.SkipWithError("the panel was not asked to show the picture");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(engine.readyAt - start).count());
  }
  InstallExeDM(nullptr);
  InstallFileM(previous);
}
BENCHMARK(BM_DroppedJpegPanelReady)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
