// Compiling every script of a board as opening an older board does (`CompilePartTree` on the root): a
// root with 20 groups of 24 parts, 500 parts below the root, each with a 20-line script that reads its
// siblings', its parent's and its children's variables, with definitions, arrays, an "if"/"else" and
// two equations. One core. Goal: under 0.5 s per compile of the whole board.
// Each iteration compiles from the source text, lexer included. Left out: building and freeing the tree
// (timing paused) and running the statements afterwards (the interpreter's work, not the compiler's).
//
// A script of nothing but n "(" (12,500 up to 100,000): every "(" past the limit of open brackets is an
// error, kept in the part's capped error list. One core. Goal: time linear in n (the complexity line
// reads N), and under 0.1 s for 100,000; reading the whole script again for each error line made it
// quadratic (8,000 took 6.6 s, 100,000 more than 120 s).
//
// Scripts of one piece repeated up to n characters (12,500 up to 100,000), every bracket left open:
// "a(" (calls in calls), "x[" (indexes in indexes), "if(" (conditions in conditions) and "f(1," (argument
// lists in argument lists). One core. Goal: time linear in n, and under 0.1 s for 100,000; walking
// forward from every bracket, and from every statement start, to find where it closes made them
// quadratic (100,000: 5.4 s, 2.2 s, 1.8 s and 2.8 s).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/Obj.h"
#include "script/Compiler.h"
#include "script/Scriptservices.h"

namespace {

using quillory::TObj;

constexpr int kGroups = 20;
constexpr int kPartsPerGroup = 24;

std::string Name(const char* prefix, int i, int count) {
  std::string name(prefix);
  name += std::to_string((i + count) % count);
  return name;
}

// A part of a group: reads its neighbours (siblings) and its group (parent).
std::string PartScript(int k) {
  const std::string next = Name("@P", k + 1, kPartsPerGroup);
  const std::string previous = Name("@P", k - 1, kPartsPerGroup);
  return "double v, w, x, y;\n"
         "double a[3];\n"
         "int n;\n"
         "string s;\n"
         "v = " +
         next +
         "@v + @@g;\n"
         "w = " +
         previous +
         "@w * 2 + v;\n"
         "a[0] = v;\n"
         "a[1] = w + @@h;\n"
         "a[2] = a[0] * a[1];\n"
         "n = @@n + 1;\n"
         "s = \"p\" !! n !! " +
         next +
         "@s;\n"
         "if (v > 10) {\n"
         "  w = v - 10;\n"
         "} else {\n"
         "  w = v + " +
         next +
         "@w;\n"
         "}\n"
         "x + y = v;\n"
         "x - 2 * y = w;\n"
         "a[0] = Abs(@@g - v) + " +
         previous +
         "@a[1];\n"
         "n = n + @@n;\n";
}

// A group: reads its parts (children), its neighbour groups (siblings) and the root (parent).
std::string GroupScript(int g) {
  std::string text = "double g, h, t[20];\nint n;\n";
  text += "g = P0@v + P1@v + P2@v;\n";
  text += "h = @@h + @" + Name("G", g + 1, kGroups) + "@g;\n";
  text += "n = @@n * 2;\n";
  for (int i = 0; i < 15; ++i) {
    text += "t[" + std::to_string(i) + "] = " + Name("P", i, kPartsPerGroup) + "@a[1] + @" +
            Name("G", g - 1, kGroups) + "@h;\n";
  }
  return text;
}

// The root: reads its groups (children).
std::string RootScript() {
  std::string text = "double h, total;\nint n;\nh = 1.5;\nn = 3;\n";
  for (int g = 0; g < 16; ++g) text += "total = total + " + Name("G", g, kGroups) + "@g;\n";
  return text;
}

std::unique_ptr<TObj> Board() {
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  root->scriptData.script = RootScript();
  for (int g = 0; g < kGroups; ++g) {
    TObj* group = TObj::CreateChild(*root, Name("G", g, kGroups), quillory::kindControl, -1);
    group->scriptData.script = GroupScript(g);
    for (int k = 0; k < kPartsPerGroup; ++k) {
      TObj* part = TObj::CreateChild(*group, Name("P", k, kPartsPerGroup), quillory::kindControl, -1);
      part->scriptData.script = PartScript(k);
    }
  }
  return root;
}

void BM_CompileBoard(benchmark::State& state) {
  // Faults go to the board's compile-error list, which must stay empty.
  quillory::CompilerReports reports;
  quillory::platform::ScopedService<quillory::ScriptReportSlot, quillory::ScriptReports> installed(&reports);
  for (auto _ : state) {
    state.PauseTiming();
    auto root = Board();
    state.ResumeTiming();
    quillory::CompilePartTree(*root, false);
    state.PauseTiming();
    if (quillory::TheCompileState().compileError || !root->scriptRegistry.empty()) {
      state.SkipWithError("the board's scripts did not compile");
      break;
    }
    root.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CompileBoard)->Unit(benchmark::kMillisecond);

void BM_CompileNestedBrackets(benchmark::State& state) {
  quillory::CompilerReports reports;
  quillory::platform::ScopedService<quillory::ScriptReportSlot, quillory::ScriptReports> installed(&reports);
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "P", quillory::kindControl, -1);
  part->scriptData.script.assign(static_cast<size_t>(state.range(0)), '(');
  for (auto _ : state) quillory::CompilePart(*part, false);
  if (root->scriptRegistry.size() != quillory::kMaxErrorLines + 1)
    state.SkipWithError("the part's error list is not capped");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompileNestedBrackets)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// `unit` repeated up to n characters.
void CompileNested(benchmark::State& state, const std::string& unit) {
  quillory::CompilerReports reports;
  quillory::platform::ScopedService<quillory::ScriptReportSlot, quillory::ScriptReports> installed(&reports);
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "P", quillory::kindControl, -1);
  const auto n = static_cast<size_t>(state.range(0));
  std::string& script = part->scriptData.script;
  while (script.size() + unit.size() <= n) script += unit;
  for (auto _ : state) quillory::CompilePart(*part, false);
  if (root->scriptRegistry.empty()) state.SkipWithError("the script compiled without an error");
  state.SetComplexityN(state.range(0));
}
// 12,500 up to 100,000 characters, fitted against a line.
void ScriptLengths(benchmark::internal::Benchmark* b) {
  for (int64_t n : {12500, 25000, 50000, 100000}) b->Arg(n);
  b->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}
void BM_CompileNestedCalls(benchmark::State& state) { CompileNested(state, "a("); }
void BM_CompileNestedIndexes(benchmark::State& state) { CompileNested(state, "x["); }
void BM_CompileNestedConditions(benchmark::State& state) { CompileNested(state, "if("); }
void BM_CompileNestedArguments(benchmark::State& state) { CompileNested(state, "f(1,"); }
BENCHMARK(BM_CompileNestedCalls)->Apply(ScriptLengths);
BENCHMARK(BM_CompileNestedIndexes)->Apply(ScriptLengths);
BENCHMARK(BM_CompileNestedConditions)->Apply(ScriptLengths);
BENCHMARK(BM_CompileNestedArguments)->Apply(ScriptLengths);

}  // namespace

BENCHMARK_MAIN();
