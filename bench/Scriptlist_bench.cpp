// The script list text file of a board of 500 parts (20 groups of 24 parts under the root), each with a
// 20-line script. One core. Goal: saving or loading the list under 0.5 s.
// Save: the file's text and its bytes written to a file in the temporary folder. Left out: the file
// dialog and the flush to disk of the one replace routine (disk-bound, not ours).
// Load: the bytes decoded, split and matched to the parts; "unchanged" reads the list of the board as it
// stands (nothing is compiled), "changed" a list in which every script differs, so that all 501 parts are
// compiled and run again (the compiler's share of it has its own goal in Compile_bench). Left out:
// reading the file from disk and restoring the board's scripts between iterations (timing paused).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "script/Compiler.h"
#include "script/Scriptlist.h"
#include "script/Scriptservices.h"

namespace {

using quillory::TObj;

constexpr int kGroups = 20;
constexpr int kPartsPerGroup = 24;
constexpr int kLines = 20;

std::string Script(int id, int variant) {
  std::string text;
  for (int line = 0; line < kLines; ++line)
    text += "v" + std::to_string(line) + " = " + std::to_string(id * 100 + line + variant) + "; // 部品 " +
            std::to_string(id) + "\r\n";
  return text;
}

void SetScripts(TObj& part, int& id, int variant) {
  part.scriptData.script = Script(id++, variant);
  for (const auto& child : part.children) SetScripts(*child, id, variant);
}

std::unique_ptr<TObj> Board() {
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  for (int g = 0; g < kGroups; ++g) {
    TObj* group = TObj::CreateChild(*root, "G" + std::to_string(g), quillory::kindControl, -1);
    for (int k = 0; k < kPartsPerGroup; ++k)
      TObj::CreateChild(*group, "P" + std::to_string(k), quillory::kindControl, -1);
  }
  int id = 0;
  SetScripts(*root, id, 0);
  return root;
}

std::tm Noon() {
  std::tm now{};
  now.tm_year = 124;
  now.tm_mday = 1;
  now.tm_hour = 12;
  return now;
}

void BM_SaveScriptList(benchmark::State& state) {
  auto root = Board();
  const std::string path = (std::filesystem::temp_directory_path() / "Scriptlist_bench.txt").string();
  for (auto _ : state) {
    const std::string bytes = quillory::ScriptListBytes(*root, Noon());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveScriptList)->Unit(benchmark::kMillisecond);

void BM_LoadScriptList(benchmark::State& state) {
  quillory::CompilerReports reports;
  quillory::platform::ScopedService<quillory::ScriptReportSlot, quillory::ScriptReports> installed(&reports);
  const bool changed = state.range(0) != 0;
  // Every script ends in one CR LF, the form a read script takes: a list of the board as it stands
  // changes nothing.
  auto root = Board();
  std::string bytes = quillory::ScriptListBytes(*root, Noon());
  if (changed) {
    auto other = Board();
    int id = 0;
    SetScripts(*other, id, 1);
    bytes = quillory::ScriptListBytes(*other, Noon());
  }
  for (auto _ : state) {
    state.PauseTiming();
    int id = 0;
    SetScripts(*root, id, 0);
    state.ResumeTiming();
    quillory::ApplyScriptList(*root, bytes);
  }
}
BENCHMARK(BM_LoadScriptList)->ArgName("changed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
