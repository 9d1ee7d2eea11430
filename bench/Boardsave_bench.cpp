// Saving a board of 40 and of 200 pages with a 1920 x 1080 photograph on each page (a JPEG of about
// 0.3 MB per page), opened from its JPEG parts file: Ctrl+S over its own file after one part moved, and
// save-as under another name. Goal: the save over the own file, which writes a complete new file and
// puts it in place, takes no longer than the save-as of the same board: both write every byte once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "parts/Imageobj.h"
#include "platform/Sysfile.h"

namespace quillory {
namespace {

constexpr int32_t kPhotoW = 1920, kPhotoH = 1080;

std::string BenchFolder() {
  static const std::string folder = [] {
    std::string f = platform::UserTempFolder() + "/boardsave-" + std::to_string(::getpid());
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

// The stored form of one photograph, encoded once.
const std::vector<uint8_t>& PhotoBlob() {
  static const std::vector<uint8_t> blob = [] {
    auto scratch = FileM().OpenFile("").file;
    TVFile stream(scratch.get(), "photo");
    Photo(kPhotoW, kPhotoH, [](int32_t, int32_t) { return 255; })->SaveToStream(&stream, 85);
    return *stream.ReadWhole();
  }();
  return blob;
}

// A board of `pages` pages, each with a picture part showing the photograph, written as a JPEG parts
// file at `path`.
void WriteBoard(const std::string& path, int32_t pages) {
  auto root = TObj::CreateRoot("Board", kindControl);
  root->width = kPhotoW;
  root->height = kPhotoH;
  for (int32_t p = 1; p < pages; ++p) root->InsertPage(p, "", -1);
  for (int32_t p = 0; p < pages; ++p) {
    TObj* photo = TObj::CreateChild(*root, "Photo" + std::to_string(p), kindPicture, p);
    photo->width = kPhotoW;
    photo->height = kPhotoH;
    TVFile stream(root->container.get(), photo->GetFullPath() + "!0");
    stream.Write(PhotoBlob().data(), static_cast<int64_t>(PhotoBlob().size()));
    photo->ReopenStreams();
  }
  root->SaveDocumentAs(path);
}

// The board of `pages` pages opened from its own JPEG parts file.
std::unique_ptr<TObj> OpenedBoard(const std::string& name, int32_t pages) {
  RegisterImageKinds();
  const std::string path = BenchFolder() + "/" + name + std::to_string(pages) + ".jpeg";
  WriteBoard(path, pages);
  auto board = TObj::OpenDocument(path);
  return board->kind == kindShell ? nullptr : std::move(board);
}

void Report(benchmark::State& state, const std::string& path) {
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_SaveOverOwnFile(benchmark::State& state) {
  auto board = OpenedBoard("own", static_cast<int32_t>(state.range(0)));
  if (!board) return state.SkipWithError("the board did not open");
  const std::string path = board->container->fileName;
  TObj* part = board->FindChild("Photo0");
  for (auto _ : state) {
    part->SetX(part->x + 1);
    if (board->SaveDocumentAs(path) != DocSaveResult::Saved) state.SkipWithError("the save failed");
  }
  Report(state, path);
}
BENCHMARK(BM_SaveOverOwnFile)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveAs(benchmark::State& state) {
  auto board = OpenedBoard("source", static_cast<int32_t>(state.range(0)));
  if (!board) return state.SkipWithError("the board did not open");
  const std::string path = BenchFolder() + "/copy.jpeg";
  for (auto _ : state) {
    if (board->SaveDocumentAs(path) != DocSaveResult::Saved) state.SkipWithError("the save failed");
  }
  Report(state, path);
}
BENCHMARK(BM_SaveAs)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(quillory::BenchFolder());
  benchmark::Shutdown();
  return 0;
}
