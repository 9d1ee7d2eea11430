// The interpreter against Lua 5.4 on the same three loops, and one change fanned out to 1000 watching
// statements. One core, no trace, nothing recorded.
// - Counting: a sum over a million repetitions of an array element plus the repetition index. Script:
//   one accumulating statement whose range index makes it repeat a million times; Lua: a numeric for
//   loop doing the same reads and additions.
// - Fibonacci: 1000 numbers of a double array, each computed from the two before it.
// - Strings: a text built by joining a two-character text to it 1000 times.
// Each iteration runs the whole loop on both sides; the counter "per_repetition" divides by the loop's
// repetitions. Left out: compiling the script and loading the Lua chunk (once, before timing), and the
// script's commit to watchers (none watch these variables).
// Goal: each script loop at least as fast per repetition as Lua's.
// - Fan-out: one statement changes x; its commit runs the statement of each of 1000 parts that reads
//   x. Goal: under 1 ms per change.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Scriptservices.h"

namespace {

using namespace quillory;

// A board with the script language and an interpreter installed.
class Board {
 public:
  Board()
      : previousScript_(ScriptSlot::Install(&script_)),
        previousReports_(ScriptReportSlot::Install(&reports_)) {
    InstallExecDM(interp_.get());
  }
  ~Board() {
    root_.reset();
    InstallExecDM(nullptr);
    ScriptReportSlot::Install(previousReports_);
    ScriptSlot::Install(previousScript_);
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // A part with `script`, compiled and run once.
  TObj& Add(const std::string& name, const std::string& script) {
    TObj* part = TObj::CreateChild(*root_, name, kindControl, -1);
    part->scriptData.script = script;
    CompilePart(*part, true);
    return *part;
  }
  // The code offsets of `part`'s statements.
  static std::vector<int32_t> Statements(const TObj& part) {
    std::vector<int32_t> starts;
    CodeWalker walker(part.scriptData.code);
    while (auto at = walker.Next()) starts.push_back(static_cast<int32_t>(*at));
    return starts;
  }
  void Run(TObj& part, int32_t statement) {
    interp_->Execute(part, statement, ExecOrigin{}, ExecCause::Compiled);
  }
  TObj& Root() { return *root_; }

 private:
  ScriptLanguageServices script_;
  CompilerReports reports_;
  ScriptServices* previousScript_;
  ScriptReports* previousReports_;
  std::unique_ptr<TExecDM> interp_ = std::make_unique<TExecDM>();
  std::unique_ptr<TObj> root_ = TObj::CreateRoot("Board", kindControl);
};

// Runs the last `count` statements of `script` per iteration.
void RunScript(benchmark::State& state, const std::string& script, int count, const char* check,
               int64_t repetitions) {
  Board board;
  TObj& part = board.Add("P", script);
  const std::vector<int32_t> all = Board::Statements(part);
  const std::vector<int32_t> loop(all.end() - count, all.end());
  for (auto _ : state)
    for (int32_t statement : loop) board.Run(part, statement);
  state.SetLabel(check + std::string("=") + part.scriptData.VariableText(check).substr(0, 24));
  state.counters["per_repetition"] =
      benchmark::Counter(static_cast<double>(state.iterations() * repetitions),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs the Lua chunk's function `loop` per iteration.
void RunLua(benchmark::State& state, const char* chunk, int64_t repetitions) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, chunk) != LUA_OK) {
    state.SkipWithError(lua_tostring(lua, -1));
    lua_close(lua);
    return;
  }
  for (auto _ : state) {
    lua_getglobal(lua, "loop");
    lua_call(lua, 0, 1);
    lua_pop(lua, 1);
  }
  lua_close(lua);
  state.counters["per_repetition"] =
      benchmark::Counter(static_cast<double>(state.iterations() * repetitions),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int64_t kCount = 1000000;
constexpr int64_t kNumbers = 1000;

void BM_CountScript(benchmark::State& state) {
  RunScript(state, "double one[1];\ndouble s;\ns =+= one[0:999999] + @;\n", 1, "s", kCount);
}
void BM_CountLua(benchmark::State& state) {
  RunLua(state,
         "one = {0}\n"
         "function loop()\n"
         "  local s = 0\n"
         "  for i = 0, 999999 do s = s + (one[1] + i) end\n"
         "  return s\n"
         "end\n",
         kCount);
}

void BM_FibonacciScript(benchmark::State& state) {
  RunScript(state, "double f[1000];\nf[1] = 1;\nf[2:999] = f[0:997] + f[1:998];\nlast = #f[999];\n", 2,
            "last", kNumbers - 2);
}
void BM_FibonacciLua(benchmark::State& state) {
  RunLua(state,
         "f = {}\n"
         "function loop()\n"
         "  f[1] = 0; f[2] = 1\n"
         "  for i = 3, 1000 do f[i] = f[i - 1] + f[i - 2] end\n"
         "  return f[1000]\n"
         "end\n",
         kNumbers - 2);
}

void BM_StringsScript(benchmark::State& state) {
  // "#" reads t without watching it, so the reset does not run the loop as well.
  RunScript(state, "string t[1];\ndouble z[1];\nt[0] = \"\";\nt[0] = #t[0] !! \"ab\" !! z[0:999] * 0;\n", 2,
            "t", kNumbers);
}
void BM_StringsLua(benchmark::State& state) {
  RunLua(state,
         "function loop()\n"
         "  local t = ''\n"
         "  for i = 1, 1000 do t = t .. 'ab' .. (0 * i) end\n"
         "  return t\n"
         "end\n",
         kNumbers);
}

// Each of 1000 parts watches the root's x; the root's last statement changes x.
void BM_FanOut(benchmark::State& state) {
  Board board;
  board.Root().scriptData.script = "double x;\nx = x + 1;\n";
  CompilePart(board.Root(), true);
  for (int k = 0; k < 1000; ++k) board.Add("W" + std::to_string(k), "double y;\ny = @@x * 2 + 1;\n");
  const int32_t change = Board::Statements(board.Root()).back();
  for (auto _ : state) board.Run(board.Root(), change);
  state.SetLabel("x=" + board.Root().scriptData.VariableText("x") +
                 " W999.y=" + board.Root().children.back()->scriptData.VariableText("y"));
}

BENCHMARK(BM_CountScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibonacciScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FibonacciLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringsScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringsLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FanOut)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
