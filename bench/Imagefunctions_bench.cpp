// The image functions of scripts. One core, no trace, nothing recorded.
// - Picture sum: one accumulating statement "s =+= @Pic@GetImage(5, 0, 0) % 256" visits every pixel of
//   a 1920 x 1080 picture part (the blue byte of each); the baseline is the same statement over an Int
//   array as long, "s =+= a[0:2073599] % 256". Goal: the picture sum at most 2x the array sum.
// - View sample: the board's own "@GetViewImage" of radius 3 with 200 picture parts of 64 x 64 spread
//   over its 1920 x 1080, sampled where parts overlap. Goal: under 0.2 ms per call.
// Left out: compiling the scripts and decoding the picture into its read cache (once, before timing;
// the board runs, so the cache stays), and the commit of the result to watchers (none watch).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Scriptservices.h"
#include "shell/Services.h"

namespace {

using namespace quillory;

// A running board with the script language and an interpreter installed.
class Board {
 public:
  Board()
      : previousScript_(ScriptSlot::Install(&script_)),
        previousReports_(ScriptReportSlot::Install(&reports_)) {
    RegisterImageKinds();
    InstallExecDM(interp_.get());
    ModeFlags().BoardRunning = true;
  }
  ~Board() {
    ModeFlags().BoardRunning = false;
    root_.reset();
    InstallExecDM(nullptr);
    ScriptReportSlot::Install(previousReports_);
    ScriptSlot::Install(previousScript_);
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // A w x h picture part at (x, y) whose pixel (c, r) is `pixel(c, r)`.
  template <class F>
  TObj& Picture(const std::string& name, int32_t w, int32_t h, double x, double y, F pixel) {
    TObj& part = *TObj::CreateChild(*root_, name, kindPicture, -1);
    part.width = w;
    part.height = h;
    part.x = x;
    part.y = y;
    TImg image(w, h);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) image.Row(r)[c] = pixel(c, r);
    KindTable(kindPicture).SetPageImage(*part.kindData, 0, image, nullptr);
    return part;
  }
  // A part with `script`, compiled and run once.
  TObj& Add(const std::string& name, const std::string& script) {
    TObj* part = TObj::CreateChild(*root_, name, kindControl, -1);
    part->scriptData.script = script;
    CompilePart(*part, true);
    return *part;
  }
  // The code offset of `part`'s last statement.
  static int32_t LastStatement(const TObj& part) {
    int32_t last = 0;
    CodeWalker walker(part.scriptData.code);
    while (auto at = walker.Next()) last = static_cast<int32_t>(*at);
    return last;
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

constexpr int32_t kWidth = 1920, kHeight = 1080;

void RunSum(benchmark::State& state, Board& board, TObj& part) {
  const int32_t statement = Board::LastStatement(part);
  for (auto _ : state) board.Run(part, statement);
  state.counters["per_pixel"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PictureSum(benchmark::State& state) {
  Board board;
  board.Picture("Pic", kWidth, kHeight, 0, 0, [](int32_t c, int32_t r) {
    return uint32_t(0x40 + r % 64) << 24 | uint32_t(c * 5 + r) % 256;
  });
  RunSum(state, board, board.Add("P", "s = 0; s =+= @Pic@GetImage(5, 0, 0) % 256;"));
}
BENCHMARK(BM_PictureSum)->Unit(benchmark::kMillisecond);

void BM_ArraySum(benchmark::State& state) {
  Board board;
  TObj& part = board.Add("P", "int a[2073600]; s = 0; s =+= a[0:2073599] % 256;");
  RunSum(state, board, part);
}
BENCHMARK(BM_ArraySum)->Unit(benchmark::kMillisecond);

void BM_ViewSample(benchmark::State& state) {
  Board board;
  for (int32_t k = 0; k < 200; ++k)
    board.Picture("P" + std::to_string(k), 64, 64, (k * 97) % 1800 - 900, (k * 53) % 1000 - 500,
                  [k](int32_t c, int32_t r) {
                    return 0xFF000000u | uint32_t(k) << 16 | uint32_t(c) << 8 | uint32_t(r);
                  });
  TObj& root = board.Root();
  root.width = kWidth;
  root.height = kHeight;
  // The board samples itself at part 0's centre, where its neighbours overlap it.
  root.scriptData.script = "y = @GetViewImage(4, -900, -500, 3);";
  CompilePart(root, true);
  const int32_t statement = Board::LastStatement(root);
  for (auto _ : state) board.Run(root, statement);
}
BENCHMARK(BM_ViewSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
