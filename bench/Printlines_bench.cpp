// The message window's speed: queuing a line must stay O(1) however many wait, and a timer tick that
// moves 10 lines into a text area of 9,990 lines must take under 1 ms, measured through the real window
// (offscreen). Left out: painting the window (the offscreen platform draws into memory only when asked)
// and the board update pass a tick may run while a board runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "run/Printform.h"
#include "run/Printlines.h"

namespace {

const std::string kLine = "|-|-Board/Group/Part12(34) x = y + 1; <<ｲﾍﾞﾝﾄ>>";

// The model alone: one queued line; the queue is emptied (outside the timing) when full.
void BM_QueueLine(benchmark::State& state) {
  quillory::PrintLines lines;
  for (auto _ : state) {
    if (!lines.Queue(kLine)) {
      state.PauseTiming();
      lines.Clear();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_QueueLine);

// The window's `AddLine` on a shown window, as the run engine calls it.
void BM_AddLine(benchmark::State& state) {
  quillory::TPrintF form;
  form.show();
  for (auto _ : state) {
    if (form.Lines().Queued().size() > quillory::PrintLines::kMaxQueued) {
      state.PauseTiming();
      form.ClearMItemClick();
      state.ResumeTiming();
    }
    form.AddLine(kLine);
  }
}
BENCHMARK(BM_AddLine);

// One tick moving 10 lines into a shown text area of 9,990 lines, which fills it: the closing line
// follows. The area is refilled between ticks.
void BM_TickIntoFullTextArea(benchmark::State& state) {
  quillory::TPrintF form;
  form.show();
  for (auto _ : state) {
    state.PauseTiming();
    form.ClearMItemClick();
    for (int i = 0; i < 9990; ++i) form.AddLine(kLine);
    while (!form.Lines().Queued().empty()) form.FlushQueue();
    for (int i = 0; i < 20; ++i) form.AddLine(kLine);
    QApplication::processEvents();
    state.ResumeTiming();
    form.FlushQueue();
  }
  if (form.Lines().TextLines().size() != quillory::PrintLines::kMaxTextLines + 1)
    state.SkipWithError("the tick did not move 10 lines");
}
BENCHMARK(BM_TickIntoFullTextArea)->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
