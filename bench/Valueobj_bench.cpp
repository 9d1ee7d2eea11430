// Calculating the text part "a*b+c*d" into a display with its four input tables
// (TSimMainF::CalcTextPart), against the goal of 50 ms. Each iteration starts a fresh board with the text part; making,
// starting, stopping and freeing the board are not timed.
// Left out: text rendering (no text engine is registered, so text parts keep their sizes) and the
// edit event hub, network and part-information window, whose null services answer every notice.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "parts/Textobj.h"
#include "run/Simmain.h"
#include "run/Valueobj.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Scriptservices.h"
#include "tables/Services.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

void BM_CalcTextPartDisplayWithFourInputs(benchmark::State& state) {
  static TFileM* cache = [] {
    auto* fileM = new TFileM(8 << 20);
    InstallFileM(fileM);
    return fileM;
  }();
  (void)cache;
  RegisterTextKind();
  RegisterTableKind();
  TablesSlot::Install(&TableServices());
  ScriptLanguageServices script;
  ScriptSlot::Install(&script);
  CompilerReports reports;
  ScriptReportSlot::Install(&reports);
  auto interp = std::make_unique<TExecDM>();
  InstallExecDM(interp.get());
  TSimMainF engine;
  RunSlot::Install(&engine);
  InstallSimMain(&engine);

  for (auto _ : state) {
    state.PauseTiming();
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 1920;
    root->height = 1080;
    root->scriptData.script = "a = 2; b = 3; c = 4; d = 5;";
    CompilePart(*root, true);
    engine.StartRun(root.get());
    TObj* part = TObj::CreateChild(*root, "T", kindText, -1);
    SetLabelText(*part, "a*b+c*d", 20, 0);
    state.ResumeTiming();
    engine.CalcTextPart(*part);
    state.PauseTiming();
    if (root->children.size() != 5) state.SkipWithError("not a display with four input tables");
    engine.StopRun(true, true);
    engine.RunDeferredDeletes();
    root.reset();
    state.ResumeTiming();
  }
  InstallSimMain(nullptr);
  RunSlot::Install(nullptr);
  InstallExecDM(nullptr);
  ScriptReportSlot::Install(nullptr);
  ScriptSlot::Install(nullptr);
  TablesSlot::Install(nullptr);
}
BENCHMARK(BM_CalcTextPartDisplayWithFourInputs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
