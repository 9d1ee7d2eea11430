// The rewrites an older board's scripts get when it opens: 500 parts with 2 KB scripts of the old
// language (old system-variable names, GET, ":=", "+" joining strings, Japanese names and comments),
// all three rewrites over the tree, as for a board of version 200. Goal: under 50 ms.
// Left out: the question before the "+" rewrite (asked with the user's answer, it is not work), putting
// the old scripts back before each run (timing paused) and the compile that follows the rewrites.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "script/Upgrade.h"
#include "script/Vocabulary.h"

namespace {

constexpr int kParts = 500;
constexpr size_t kScriptBytes = 2048;

std::string OldScript(int seed) {
  std::string text;
  for (int i = seed; text.size() < kScriptBytes; ++i) {
    const std::string n = std::to_string(i);
    text += "// 位置の更新 " + n + "\r\n";
    text += "@POSX = 基準x" + n + " + @magx * 10; @posy = get 高さ + 1;\r\n";
    text += "表示 := \"頁 \" + @PAGENO + \" / \" + 総数; 角度 = @ANGLE * 2;\r\n";
    text += "if (@drawrate > 0) { 文 = \"値:\" + get 値" + n + "; @TEXT := 文 } /* target */\r\n";
  }
  return text;
}

void BM_UpgradeOldBoard(benchmark::State& state) {
  quillory::TheProgF();  // built once per process, before timing
  auto root = quillory::TObj::CreateRoot("Board", quillory::kindControl);
  for (int i = 0; i < kParts; ++i)
    quillory::TObj::CreateChild(*root, "Part" + std::to_string(i), quillory::kindControl, -1);
  std::vector<std::string> scripts;
  for (int i = 0; i < kParts; ++i) scripts.push_back(OldScript(i));
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < root->children.size(); ++i) root->children[i]->scriptData.script = scripts[i];
    state.ResumeTiming();
    quillory::ConvertOldSystemVariableNames(*root);
    quillory::ConvertOldOperators(*root);
    benchmark::DoNotOptimize(quillory::ConvertOldStringConcat(*root, false));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kParts *
                          static_cast<int64_t>(scripts[0].size()));
}
BENCHMARK(BM_UpgradeOldBoard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
