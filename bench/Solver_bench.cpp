// The equation solver on a consistent system of 100 unknowns, x0 .. x99, in 100 equation blocks of one
// part: block i states sum over j of a(i,j) * xj = b(i) with every coefficient non-zero (a dense,
// diagonally dominant matrix), so that each block shares every unknown with all the others. One core.
// Goal: the solve fits one 10 ms run step.
// Each iteration is one solve as the first block's operation 42 starts it: gathering the other 99
// blocks, forming and reducing the matrix, eliminating, storing the 100 values and notifying them.
// Left out: running the 99 block statements that compute the coefficients (a stand-in hands each
// block its precomputed values, as the statements' operation 42 would) and the variables' watchers
// (there are none). The unknowns go back to 0 between solves (untimed), so every solve stores anew.
// BM_ScriptHundredUnknowns is the same system written as a part's script, compiled and run by the
// interpreter: each iteration changes the variable on the first equation's right-hand side, whose
// watcher runs that equation's statement, and the solve runs the other 99 statements for their
// coefficients. Left out: the compile (before the timing) and any watcher of the unknowns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Reports.h"
#include "script/Scriptservices.h"
#include "script/Solver.h"
#include "script/Values.h"

namespace {

using namespace quillory;

constexpr int kUnknowns = 100;

// A dense, diagonally dominant matrix.
double Coefficient(int i, int j) { return i == j ? 2.0 * kUnknowns : 1.0 + ((i * 7 + j * 13) % 10) / 10.0; }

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
      const double a = Coefficient(i, j);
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

// "double c, x0, ..., x99; c = 0; a(0,0) * x0 + ... = b(0) + c; ..." whose solution is xj = j + 1 while
// c is 0.
std::string HundredEquations() {
  std::string text = "double c";
  for (int j = 0; j < kUnknowns; ++j) text += ", x" + std::to_string(j);
  text += ";\nc = 0;\n";
  for (int i = 0; i < kUnknowns; ++i) {
    double b = 0;
    for (int j = 0; j < kUnknowns; ++j) {
      if (j > 0) text += " + ";
      text += std::to_string(Coefficient(i, j)) + " * x" + std::to_string(j);
      b += Coefficient(i, j) * (j + 1);
    }
    text += " = " + std::to_string(b) + (i == 0 ? " + c" : "") + ";\n";
  }
  return text;
}

void BM_ScriptHundredUnknowns(benchmark::State& state) {
  CompilerReports reports;
  ScriptReports* previous = ScriptReportSlot::Install(&reports);
  TExecDM interp;
  InstallExecDM(&interp);
  std::unique_ptr<TObj> part = TObj::CreateRoot("Board", 1);
  part->scriptData.script = HundredEquations();
  CompilePart(*part, true);
  TValData* c = part->scriptData.variables[0].Value();
  const TValData* x0 = part->scriptData.variables[1].Value();
  TValData source;
  source.type = vtDouble;
  double change = 0;
  for (auto _ : state) {
    change = change == 0 ? 1 : 0;
    source.doubles = {change};
    Assign(*c, source, ExecCause::VariableChanged);
    // x0 is 1 without c, about 1.005 with it.
    if ((std::fabs(x0->doubles[0] - 1) > 1e-3) != (change == 1)) {
      state.SkipWithError("wrong solution");
      break;
    }
  }
  InstallExecDM(nullptr);
  ScriptReportSlot::Install(previous);
}
BENCHMARK(BM_ScriptHundredUnknowns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
