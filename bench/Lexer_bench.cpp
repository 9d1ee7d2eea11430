// Splitting script text into tokens, as every open of an older board and every script edit does. The
// text mixes comments, strings with escapes, Japanese names, numbers, calls, part functions and ranges.
// Left out: building the vocabulary (once per process, before timing) and reporting problems (the text
// has none).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "script/Lexer.h"

namespace {

std::string ScriptText(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += "// 位置の計算 " + n + "\n";
    text += "x座標" + n + " = 幅 * 0.5 + Sin(角度" + n + ") * 半径 - 1.5e-3; /* 中心から /* 入れ子 */ */\n";
    text += "if (得点 >= 100 && 残り時間 > 0) { メッセージ = \"クリア！\\n次へ\"; }\n";
    text += "else { メッセージ = \"あと\" + Str(100 - 得点) + \"点\\t(\\x41)\"; }\n";
    text += "配列" + n + "[1:3] = 値 ? 0x1F : 2147483648; 一覧[:2] #= @p;\n";
    text += "@Set(\"color\", 255); 部品" + n + "@Run(1); 合計 += Abs(-差分[i]) ?? 0;\n";
  }
  return text;
}

void BM_Tokenize(benchmark::State& state) {
  const std::string text = ScriptText(1 << 20);
  auto part = quillory::TObj::CreateBlank();
  quillory::TheProgF();
  for (auto _ : state) {
    quillory::TokenList tokens;
    benchmark::DoNotOptimize(quillory::Tokenize(*part, tokens, nullptr, text));
    benchmark::DoNotOptimize(tokens.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Tokenize);

// Text as a journal writes it: a statement a line, short paths, small numbers, groups and waits, about one
// token per two bytes. The argument is the text's length; the time per byte should not grow with it.
std::string JournalLikeText(size_t bytes) {
  std::string text = "// \r\n// 記録作成 2026/12/14 23:05:00(1234.56sec)\r\n// \r\n";
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i % 1000 - 500);
    text += "Part/@x=" + n + ";\r\n";
    text += "Part/Child/@a=" + std::to_string(i * 0.37) + ";\r\n";
    text += "#3;\r\nPart/@m=" + std::to_string(i % 800) + "," + std::to_string(i % 600) + ";\r\n";
    text += "#200;\r\nPart/Child/@y=" + std::to_string(i % 300) + ";\r\n";
  }
  return text;
}

void BM_TokenizeJournalLike(benchmark::State& state) {
  const std::string text = JournalLikeText(static_cast<size_t>(state.range(0)));
  auto part = quillory::TObj::CreateBlank();
  quillory::TheProgF();
  for (auto _ : state) {
    quillory::TokenList tokens;
    std::vector<int32_t> positions;
    benchmark::DoNotOptimize(quillory::Tokenize(*part, tokens, &positions, text));
    benchmark::DoNotOptimize(tokens.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeJournalLike)->Arg(64 << 10)->Arg(1 << 20)->Arg(6 << 20);

}  // namespace

BENCHMARK_MAIN();
