// The container's speed goals: O(1) lookups of cached pages, sequential stream reads in large and 4 KB
// pieces against pread of the same hot file, and the time of a save over the own file after a small
// edit of a large document (which writes the whole file anew, so that a crash never breaks it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "platform/Uihost.h"

namespace {

using quillory::TFileM;
using quillory::TPFile;
using quillory::TVFile;

constexpr int64_t kBig = 256LL << 20;
constexpr int64_t kPiece = 64 * 1024;

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qbenchXXXXXX").string();
    std::string made = ::mkdtemp(pattern.data());
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return made;
  }();
  return folder;
}

// A document file with one 256 MiB stream "big" (and a small "/"), made once.
const std::string& BigDocument() {
  static const std::string path = [] {
    const std::string p = Folder() + "/big.krb";
    TFileM cache(64 << 20);
    auto file = cache.OpenFile("").file;
    TVFile big(file.get(), "big");
    std::vector<uint8_t> piece(kPiece);
    for (int64_t at = 0; at < kBig; at += kPiece) {
      for (size_t i = 0; i < piece.size(); i += 64) piece[i] = static_cast<uint8_t>(at / kPiece + i);
      big.Write(piece.data(), kPiece);
    }
    TVFile(file.get(), "/").Write("root", 4);
    file->SaveToFile(p, false);
    return p;
  }();
  return path;
}

void BM_CachedPageLookup(benchmark::State& state) {
  const auto pages = static_cast<uint32_t>(state.range(0));
  TFileM cache(128 << 20);
  const std::string path = Folder() + "/pages";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  (void)!::ftruncate(fd, static_cast<off_t>(pages) * TFileM::kPageSize);
  uint8_t byte = 0;
  for (uint32_t p = 0; p < pages; ++p) {
    cache.ReadAt(fd, &byte, p * TFileM::kPageSize, 1);
    cache.ReadAt(fd, &byte, p * TFileM::kPageSize, 1);  // now in the read list
  }
  std::mt19937 rng(1);
  std::vector<uint32_t> order(4096);
  for (auto& o : order) o = static_cast<uint32_t>(rng() % pages) * TFileM::kPageSize + 17;
  size_t i = 0;
  for (auto _ : state) {
    cache.ReadAt(fd, &byte, order[i++ & 4095], 1);
    benchmark::DoNotOptimize(byte);
  }
  cache.DropHandle(fd, false);
  ::close(fd);
}
BENCHMARK(BM_CachedPageLookup)->RangeMultiplier(4)->Range(16, 2048);

// Sequential reads of the 256 MiB stream in pieces of range(0) bytes: pread of the file straight from
// the system's cache against TVFile through the container's page cache. Both sides read the same bytes
// on one thread after one untimed pass, so the file is in the system's cache and the page memory has
// been touched; what TVFile adds is its run lookup and the copy through its pages. Opening the file
// and the container is left out.
void BM_SequentialRead_pread(benchmark::State& state) {
  const int64_t piece = state.range(0);
  const int fd = ::open(BigDocument().c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<uint8_t> buffer(static_cast<size_t>(piece));
  const int64_t start = static_cast<int64_t>(std::filesystem::file_size(BigDocument())) - kBig;
  const auto pass = [&] {
    for (int64_t at = 0; at < kBig; at += piece) {
      benchmark::DoNotOptimize(::pread(fd, buffer.data(), static_cast<size_t>(piece), start + at));
    }
  };
  pass();
  for (auto _ : state) pass();
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * kBig);
}
BENCHMARK(BM_SequentialRead_pread)->Arg(64 << 10)->Arg(4 << 10)->Unit(benchmark::kMillisecond);

void BM_SequentialRead_TVFile(benchmark::State& state) {
  const int64_t piece = state.range(0);
  // The default budget (128 MiB at most, half the stream), kept across runs.
  static TFileM cache;
  static std::unique_ptr<TPFile> file = cache.OpenFile(BigDocument()).file;
  std::vector<uint8_t> buffer(static_cast<size_t>(piece));
  const auto pass = [&] {
    TVFile stream(file.get(), "big");
    for (int64_t at = 0; at < kBig; at += piece) stream.Read(buffer.data(), piece);
    benchmark::DoNotOptimize(buffer.data());
  };
  pass();
  for (auto _ : state) pass();
  state.SetBytesProcessed(state.iterations() * kBig);
}
BENCHMARK(BM_SequentialRead_TVFile)->Arg(64 << 10)->Arg(4 << 10)->Unit(benchmark::kMillisecond);

void BM_FastSaveAfterSmallEdit(benchmark::State& state) {
  const std::string path = Folder() + "/edit.krb";
  std::filesystem::copy_file(BigDocument(), path, std::filesystem::copy_options::overwrite_existing);
  TFileM cache(64 << 20);
  auto file = cache.OpenFile(path).file;
  std::mt19937 rng(2);
  std::vector<uint8_t> edit(4096, 0x5A);
  for (auto _ : state) {
    TVFile(file.get(), "big").Seek(static_cast<int64_t>(rng() % (kBig - 4096))).Write(edit.data(), 4096);
    benchmark::DoNotOptimize(file->FastSave());
  }
  state.counters["bytes_written_per_save"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_FastSaveAfterSmallEdit)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
