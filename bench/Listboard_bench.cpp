// One update pass of the file-list board with nine 1920 x 1080 board files waiting for their
// thumbnails: the pass hands back to the main loop after its budget (goal: within 150 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "docfiles/Listboard.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// Answers only for the document root and the data folder; everything else falls to
// NullShellServices. `root` is a borrowed pointer: the benchmark's unique_ptr owns the board.
class BenchShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return root; }
  std::string DataFolder() override { return folder; }
  TObj* root = nullptr;
  std::string folder;
};

// Nine boards whose front pictures are noisy 1920 x 1080 photographs' worth of JPEG.
std::string MakeDataFolder() {
  // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a mutable
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "listbenchXXXXXX").string();
  const std::string folder = ::mkdtemp(pattern.data());
  TImg picture(1920, 1080);
  uint32_t seed = 12345;
  for (int64_t i = 0; i < int64_t{1920} * 1080; ++i) {
    seed = seed * 1664525 + 1013904223;
    // Red follows the row, green the column, and the generator's top four bits put noise of 0 to
    // 15 in blue: i = 1925 is row 1, column 5, so red 1 and green 5.
    picture.pixels()[i] = 0xFF000000 | ((i / 1920) & 0xFF) << 16 | ((i % 1920) & 0xFF) << 8 | (seed >> 28);
  }
  std::vector<uint8_t> bytes;
  EncodeJpeg(picture, 90, bytes);
  for (int i = 0; i < 9; ++i)
    std::ofstream(folder + "/board" + std::to_string(i) + ".jpeg", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return folder;
}

void BM_ListThumbnailPass(benchmark::State& state) {
  RegisterImageKinds();
  RegisterExeKind();
  RegisterTextKind();
  BenchShell shell;
  // Declared after `shell`, so it is destroyed before the object it points to.
  platform::ScopedService<ShellSlot, ShellServices> slot(&shell);
  shell.folder = MakeDataFolder();
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
  shell.root = root.get();
  int64_t loaded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Reloading the list and counting the results run with the clock paused, so only the update
    // pass is timed.
    ReloadFileList();
    state.ResumeTiming();
    UpdateListThumbnails();
    state.PauseTiming();
    for (const auto& k : *root->PageList(0))
      if (k->scaleX == 1.0 && k->part->height == 195) ++loaded;
    state.ResumeTiming();
  }
  // `loaded` adds up over all passes: 20 thumbnails in 5 passes report 4.
  state.counters["thumbnails per pass"] =
      benchmark::Counter(static_cast<double>(loaded) / static_cast<double>(state.iterations()));
  // The list state is reached through a function and outlives this call, so it is reset while
  // `root` still exists.
  ListBoard() = ListBoardState{};
  std::filesystem::remove_all(shell.folder);
}
BENCHMARK(BM_ListThumbnailPass)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
