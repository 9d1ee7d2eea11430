// The equation solver on a consistent system of 100 unknowns, x0 .. x99, in 100 equation blocks of one
// part: block i states sum over j of a(i,j) * xj = b(i) with every coefficient non-zero (a dense,
// diagonally dominant matrix), so that each block shares every unknown with all the others. One core.
// Goal: the solve fits one 10 ms run step.
// Each iteration is one solve as the first block's operation 42 starts it: gathering the other 99
// blocks, forming and reducing the matrix, eliminating, storing the 100 values and notifying them.
// Left out: running the 99 block statements that compute the coefficients (a stand-in hands each
// block its precomputed values, as the statements' operation 42 would) and the variables' watchers
// (there are none). The unknowns go back to 0 between solves (untimed), so every solve stores anew.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "script/Reports.h"
#include "script/Solver.h"

namespace {

using namespace quillory;

constexpr int kUnknowns = 100;

// Runs a block's statement the way its operation 42 ends: by handing the block its values.
class BlockStatements final : public NullScriptReports {
 public:
  void Execute(TObj& part, int32_t codeOffset, TValData*, ExecCause) override {
    TEquationData& block = *part.scriptData.equations[static_cast<size_t>(codeOffset)];
    const std::vector<double>& v = values[static_cast<size_t>(codeOffset)];
    Solve(block, v.data(), static_cast<int32_t>(v.size()));
  }
  std::vector<std::vector<double>> values;  // per block
};

void BM_SolveHundredUnknowns(benchmark::State& state) {
  std::unique_ptr<TObj> part = TObj::CreateBlank();
  part->name = "p";
  for (int j = 0; j < kUnknowns; ++j) {
    OwnedValue value(new TValData());
    value->owner = part.get();
    value->type = vtDouble;
    value->valueFlags = vfEquation | vfTypeFixed;
    value->dimCount = 0;
    value->doubles = {0.0};
    value->equationBlocks.emplace();
    for (int i = 0; i < kUnknowns; ++i) value->equationBlocks->push_back(i);
    part->scriptData.variables.push_back(
        {"x" + std::to_string(j), (1 << 20) | 0x1000 << 8, "", std::move(value), nullptr, nullptr});
  }
  BlockStatements statements;
  ScriptReports* previous = ScriptReportSlot::Install(&statements);
  for (int i = 0; i < kUnknowns; ++i) {
    part->scriptData.equations.emplace_back(new TEquationData(part.get()));
    TEquationData& block = *part->scriptData.equations.back();
    block.codeOffset = i;
    std::vector<double> values;
    double b = 0;
    for (int j = 0; j < kUnknowns; ++j) {
      block.variableRefs.push_back(2 * j);
      const double a = i == j ? 2.0 * kUnknowns : 1.0 + ((i * 7 + j * 13) % 10) / 10.0;
      values.push_back(a);
      b += a * (j + 1);  // the solution is xj = j + 1
    }
    values.push_back(b);
    block.coefficients.emplace(values.size(), 0.0);
    statements.values.push_back(std::move(values));
  }

  for (auto _ : state) {
    Solve(*part->scriptData.equations[0], statements.values[0].data(),
          static_cast<int32_t>(statements.values[0].size()));
    state.PauseTiming();
    if (std::fabs(part->scriptData.variables[kUnknowns - 1].ownValue->doubles[0] - kUnknowns) > 1e-9) {
      state.SkipWithError("wrong solution");
      break;
    }
    for (auto& entry : part->scriptData.variables) entry.ownValue->doubles[0] = 0;
    state.ResumeTiming();
  }
  ScriptReportSlot::Install(previous);
}
BENCHMARK(BM_SolveHundredUnknowns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
