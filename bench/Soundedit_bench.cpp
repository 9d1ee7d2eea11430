// The sound editor's speed goals, on a ten-minute 44.1 kHz 16-bit stereo sound on one core: opening
// (decoding and drawing the views) under 2 s; louder, fade out and the conversion to 11,025 Hz mono 8-bit
// each at most 3 x TVFile::CopyTo of the same PCM (BM_CopyPcm is that yardstick, run beside them); a drag
// on the whole-sound view redrawn within 5 ms. And the microphone: PollBuffers handing 128 waiting
// buffers to 4 recording parts under 2 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "media/Recsoundforrec.h"
#include "media/Soundedit.h"
#include "media/Soundview.h"
#include "media/Wavem.h"
#include "parts/Soundobj.h"
#include "platform/Audioin.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"

namespace {

using namespace quillory;

constexpr uint32_t kRate = 44100;
constexpr int64_t kFrames = int64_t{kRate} * 600;

struct TenMinutes {
  TFileM cache{256 << 20};
  std::unique_ptr<TPFile> file = cache.OpenFile("").file;
  TVFile sound{file.get(), "sound!0"};
  TVFile pcm{file.get(), "pcm"};

  TenMinutes() {
    std::vector<int16_t> piece(2 * 4096);
    for (int64_t f = 0; f < kFrames; f += 4096) {
      for (int i = 0; i < 4096; ++i) {
        const double t = static_cast<double>(f + i) / kRate;
        const auto v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * t));
        piece[2 * i] = v;
        piece[2 * i + 1] = static_cast<int16_t>(-v);
      }
      pcm.Write(piece.data(), static_cast<int64_t>(2 * piece.size()));
    }
    TWaveM::WriteSoundStream(EditFormatOfIndex(11), pcm, sound);
  }
};

TenMinutes& Sound() {
  static TenMinutes sound;
  return sound;
}

void DrawViews(SoundEditModel& model) {
  QImage whole(500, 130, QImage::Format_ARGB32);
  QImage overlay(500, 130, QImage::Format_ARGB32);
  QImage start(229, 130, QImage::Format_ARGB32);
  QImage end(230, 130, QImage::Format_ARGB32);
  const int64_t f = WholeViewFramesPerColumn(500, model.Frames());
  DrawWaveColumns(whole, model.Pcm(), model.Format(), model.Frames(), 0, f, 0xFF008000, false);
  DrawWaveColumns(overlay, model.Pcm(), model.Format(), model.Frames(), 0, f, 0xFFFFFFFF, false);
  DrawWaveColumns(start, model.Pcm(), model.Format(), model.Frames(), -114 * 16, 16, 0xFF00FF00, true);
  DrawWaveColumns(end, model.Pcm(), model.Format(), model.Frames(), model.Frames() - 115 * 16, 16, 0xFF00FF00,
                  true);
  benchmark::DoNotOptimize(whole.constBits());
}

void BM_OpenEditor(benchmark::State& state) {
  OneCpu pin(true);
  TenMinutes& s = Sound();
  for (auto _ : state) {
    SoundEditModel model(*s.file);
    model.Load(s.sound);
    DrawViews(model);
    model.Close();
  }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyPcm(benchmark::State& state) {
  OneCpu pin(true);
  TenMinutes& s = Sound();
  TVFile copy(s.file.get(), "copy");
  for (auto _ : state) {
    copy.Clear();
    s.pcm.Seek(0);
    s.pcm.CopyTo(&copy);
  }
  copy.Clear();
}
BENCHMARK(BM_CopyPcm)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each run starts from the decoded sound, which is not timed.
template <class Operation>
void EditRun(benchmark::State& state, Operation operation) {
  OneCpu pin(true);
  TenMinutes& s = Sound();
  SoundEditModel model(*s.file);
  for (auto _ : state) {
    state.PauseTiming();
    model.Load(s.sound);
    state.ResumeTiming();
    operation(model);
  }
  model.Close();
}

void BM_Louder(benchmark::State& state) {
  EditRun(state, [](SoundEditModel& m) { m.ChangeLevel(SoundEditModel::Level::Up); });
}
BENCHMARK(BM_Louder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FadeOut(benchmark::State& state) {
  EditRun(state, [](SoundEditModel& m) { m.ApplyFade(SoundEditModel::Fade::Out); });
}
BENCHMARK(BM_FadeOut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertToTelephone(benchmark::State& state) {
  EditRun(state, [](SoundEditModel& m) { m.ConvertToChosenFormat(0); });
}
BENCHMARK(BM_ConvertToTelephone)->Unit(benchmark::kMillisecond)->UseRealTime();

// A drag repaints the whole-sound view from its two pictures.
void BM_DragRedraw(benchmark::State& state) {
  OneCpu pin(true);
  QImage whole(500, 130, QImage::Format_ARGB32);
  QImage overlay(500, 130, QImage::Format_ARGB32);
  whole.fill(0xFF000000);
  overlay.fill(0xFF000084);
  QImage screen(500, 130, QImage::Format_ARGB32);
  int x = 0;
  for (auto _ : state) {
    QPainter painter(&screen);
    painter.drawImage(0, 0, whole);
    const int from = x % 250;
    painter.drawImage(from, 0, overlay, from, 0, 250, 130);
    ++x;
  }
}
BENCHMARK(BM_DragRedraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PollBuffersToFourSlots(benchmark::State& state) {
  OneCpu pin(true);
  RegisterSoundKind();
  testing::ManualClock clock;
  TFileM cache{64 << 20};
  TFileM* previous = InstallFileM(&cache);
  ModeFlags().BoardRunning = true;
  platform::FedInput input([&clock] { return clock.NowMs(); }, std::vector<uint8_t>(4096, 7));
  {
    TRecSoundForRecF form(input, [] { return 0x22000000u | 44100; });
    auto root = TObj::CreateRoot("Board", kindControl);
    form.EnsureRunning();
    for (int i = 0; i < 4; ++i) form.AddRecording(*TObj::CreateChild(*root, "Rec", kindRecording, 0));
    // 128 buffers at 44.1 kHz 16-bit stereo; the fed device hands them over inside the collection.
    const uint64_t ms128 = 128 * 2048 * 1000 / 176400 + 1;
    clock.Advance(ms128);
    form.PollBuffers();  // the clips are made
    for (auto _ : state) {
      state.PauseTiming();
      clock.Advance(ms128);
      state.ResumeTiming();
      form.PollBuffers();
    }
  }
  ModeFlags().BoardRunning = false;
  InstallFileM(previous);
}
BENCHMARK(BM_PollBuffersToFourSlots)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
