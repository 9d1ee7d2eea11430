// The output mixer (media/Wavemix.cpp): one ring block of 1, 16 and 64 playing 44.1 kHz stereo sounds,
// against a plain float mix of the same sounds side by side: pre-decoded floats, linear interpolation at
// the same step, the same gains, one clip per output sample. The plain loop leaves out decoding, which
// the mixer does as it goes. Goal: the mixer at most 4x the plain loop; 64 sounds under 5 % of a block's
// 11.6 ms (580 us).
//
// Latency: Play, an un-mixing Stop and a re-mix beside 63 playing sounds, each under 5 ms. They run
// without a device (the machine has no sound card), so their timer passes mix nothing; with a device a
// pass inside them mixes only the blocks played meanwhile, which any pass would have to mix. A started or stopped sound is heard 8 blocks (93 ms) after
// the call by construction; ALSA is configured for 4 periods of 512 frames (46 ms) ahead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/Onecpu.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"
#include "platform/Audioout.h"

namespace quillory {
namespace {

constexpr int kFrames = 44100 * 5;  // 5 s per sound, looping

// A smooth stereo signal, different per sound: most codes take one byte, as with real sound.
std::vector<int16_t> Signal(int seed) {
  std::vector<int16_t> pcm(2 * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const double t = i / 44100.0;
    pcm[2 * i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * (220 + 7 * seed) * t));
    pcm[2 * i + 1] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * (330 + 5 * seed) * t));
  }
  return pcm;
}

// No output device: mixing goes on as for an export, and timer passes do nothing.
class NoOutput final : public platform::AudioOutput {
 public:
  bool HasDevice() override { return false; }
  std::unique_ptr<platform::AudioDevice> Open(const platform::PcmFormat&) override { return nullptr; }
};

class Mixer {
 public:
  explicit Mixer(int sounds) {
    InstallWaveM(&module_);
    const WaveFormat format{1, 2, 44100, 176400, 4, 16, 0};
    for (int s = 0; s < sounds; ++s) {
      const std::vector<int16_t> pcm = Signal(s);
      signals.push_back(pcm);
      TVFile plain(scratch_.get(), "*pcm");
      plain.Clear();
      plain.Write(pcm.data(), static_cast<int64_t>(pcm.size() * 2));
      streams_.push_back(std::make_unique<TVFile>(scratch_.get(), "s" + std::to_string(s)));
      TWaveM::WriteSoundStream(format, plain, *streams_.back());
      sounds_.push_back(std::make_unique<TWaveData>(streams_.back().get(), nullptr));
      sounds_.back()->loop = true;
      sounds_.back()->SetGains(3072, 2048);
      sounds_.back()->Play(0);
    }
  }
  ~Mixer() {
    sounds_.clear();
    InstallWaveM(nullptr);
  }
  TWaveM& module() { return module_; }
  TWaveData& sound(int i) { return *sounds_[static_cast<size_t>(i)]; }
  std::vector<std::vector<int16_t>> signals;

 private:
  NoOutput output_;
  TWaveM module_{output_};
  TFileM cache_{64 << 20};
  std::unique_ptr<TPFile> scratch_ = cache_.OpenFile("").file;
  std::vector<std::unique_ptr<TVFile>> streams_;
  std::vector<std::unique_ptr<TWaveData>> sounds_;
};

void BM_MixBlock(benchmark::State& state) {
  OneCpu pin(true);
  Mixer mixer(static_cast<int>(state.range(0)));
  TWaveM& module = mixer.module();
  for (auto _ : state) benchmark::DoNotOptimize(module.MixBlock());
  state.SetLabel("ring block of 512 frames");
}
BENCHMARK(BM_MixBlock)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// The same sounds pre-decoded to floats, mixed one block at a time by linear interpolation at step 1.0.
void BM_PlainFloatMix(benchmark::State& state) {
  OneCpu pin(true);
  const int count = static_cast<int>(state.range(0));
  std::vector<std::vector<float>> decoded;
  for (int s = 0; s < count; ++s) {
    const std::vector<int16_t> pcm = Signal(s);
    decoded.emplace_back(pcm.begin(), pcm.end());
  }
  const float step = 1.0f;
  const float gainL = 0.75f;
  const float gainR = 0.5f;
  std::vector<double> position(static_cast<size_t>(count), 0.0);
  std::vector<float> mixL(512);
  std::vector<float> mixR(512);
  std::vector<int16_t> block(1024);
  for (auto _ : state) {
    std::fill(mixL.begin(), mixL.end(), 0.0f);
    std::fill(mixR.begin(), mixR.end(), 0.0f);
    for (int s = 0; s < count; ++s) {
      const float* src = decoded[static_cast<size_t>(s)].data();
      double pos = position[static_cast<size_t>(s)];
      for (int i = 0; i < 512; ++i) {
        const auto k = static_cast<int>(pos);
        const auto frac = static_cast<float>(pos - k);
        const int next = k + 1 < kFrames ? k + 1 : 0;
        mixL[i] += gainL * (src[2 * k] + frac * (src[2 * next] - src[2 * k]));
        mixR[i] += gainR * (src[2 * k + 1] + frac * (src[2 * next + 1] - src[2 * k + 1]));
        pos += step;
        if (pos >= kFrames) pos -= kFrames;
      }
      position[static_cast<size_t>(s)] = pos;
    }
    for (int i = 0; i < 512; ++i) {
      block[2 * i] = static_cast<int16_t>(std::clamp(mixL[i], -32768.0f, 32767.0f));
      block[2 * i + 1] = static_cast<int16_t>(std::clamp(mixR[i], -32768.0f, 32767.0f));
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.SetLabel("ring block of 512 frames, decoding left out");
}
BENCHMARK(BM_PlainFloatMix)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// --- Latency beside 63 playing sounds (silent device) ---

void BM_PlayBeside63(benchmark::State& state) {
  Mixer mixer(64);
  TWaveData& sound = mixer.sound(63);
  for (auto _ : state) {
    state.PauseTiming();
    sound.Stop(false, false);
    state.ResumeTiming();
    sound.Play(0);
  }
}
BENCHMARK(BM_PlayBeside63)->Unit(benchmark::kMillisecond);

void BM_UnmixingStopBeside63(benchmark::State& state) {
  Mixer mixer(64);
  TWaveData& sound = mixer.sound(63);
  for (auto _ : state) {
    sound.Stop(false, true);
    state.PauseTiming();
    sound.Play(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UnmixingStopBeside63)->Unit(benchmark::kMillisecond);

// The block that carries a re-mix: every sound's block plus the one sound mixed again 240 blocks ahead.
void BM_RemixBeside63(benchmark::State& state) {
  Mixer mixer(64);
  TWaveData& sound = mixer.sound(63);
  int32_t gain = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    // Let the countdown of the last re-mix run out.
    while (sound.remixCountdown() > 1) mixer.module().MixBlock();
    gain = gain == 1000 ? 2000 : 1000;
    sound.SetGains(gain, gain);
    state.ResumeTiming();
    mixer.module().MixBlock();
  }
}
BENCHMARK(BM_RemixBeside63)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
