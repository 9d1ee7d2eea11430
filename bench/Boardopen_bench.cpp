// The full program opening a board of many sibling parts (goal: the time grows linearly with the number
// of parts; 100000 siblings open in the full program as in the player, within seconds).
//
// BM_OpenSiblings times the real start-up from a new board window to its first painted page, as
// Startup_bench does, for a board whose root holds n parts side by side on its one page. The board is
// written once per size with the program's own writer: n labels or text parts named Part, Part1 ..
// Part9999, Part10001 .., each with a script of one own variable, so that the scripts' bindings and
// copies have work to do (in the second set, a script that reads a variable of the root). Its root is a
// picture, or a control part, which the full program turns into a picture as it opens (copying the
// whole tree, kind streams and all, for the undo record). The counter "per part" shows the time per
// part, which stays flat while the open is linear.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Programmain.h"
#include "bench/Startwindow.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "script/Compiler.h"

namespace quillory {
namespace {

// The parts' script: one own variable, or one that reads a variable of the root, so that every part's
// statement is bound to that one variable.
const char* const kScripts[] = {"v = 1;", "v = @@w + 1;"};

// Writes a 640 x 480 board of `count` sibling parts of `kind` with script `script` under a root of
// `rootKind` to `path`.
void WriteBoard(const std::string& path, int32_t count, uint8_t rootKind, uint8_t kind, const char* script) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", rootKind);
  root->SetSize(640, 480, nullptr);
  for (int32_t n = 0; n < count; ++n) {
    TObj* part = TObj::CreateChild(*root, "Part", kind, 0);
    part->x = n % 600 - 300;
    part->y = n / 600 % 400 - 200;
    part->scriptData.script = script;
  }
  CompilePartTree(*root, false);
  root->SaveDocument(path, false, -1);
}

void BM_OpenSiblings(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  testing::TempDir dir;
  const std::string board = dir / "siblings.bhn";
  WriteBoard(board, count, static_cast<uint8_t>(state.range(1)), static_cast<uint8_t>(state.range(2)),
             kScripts[state.range(3)]);
  for (auto _ : state) {
    auto window = StartBoardWindow(dir / "QuilloryPro", board);
    window->repaint();
    if (window->RootDocument == nullptr ||
        window->RootDocument->children.size() != static_cast<size_t>(count))
      state.SkipWithError("the board did not open");
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["parts"] = count;
  state.counters["per part"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenSiblings)
    ->ArgsProduct({{1000, 10000, 100000}, {kindPicture, kindControl}, {kindControl, kindText}, {0}})
    ->ArgNames({"parts", "root kind", "kind", "script"})
    ->Unit(benchmark::kMillisecond);
// Copying the tree compiles it again, and each statement bound to the one variable takes its place among
// the others in document order: the compile reads the list for that order once and each statement then
// finds its place by halving, so the script adds about the same time per part at every size (n log n).
BENCHMARK(BM_OpenSiblings)
    ->ArgsProduct({{1000, 10000, 100000}, {kindControl}, {kindControl}, {1}})
    ->ArgNames({"parts", "root kind", "kind", "script"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

QUILLORY_PROGRAM_BENCHMARK_MAIN()
