/*
 * Checks the wave mixer frame by frame against hand-coded sounds whose every sample is known in
 * advance. A stream built here becomes a TWaveData, Play mixes it into a ring of 256 blocks of 512
 * stereo frames, and the tests read either the ring or what the silent output has played. Time
 * comes from a manual clock, so nothing moves until a test advances it and runs a pass. A started
 * sound enters the ring 8 blocks after the play position, and most of the expected block numbers
 * follow from that. The failure tests put a second mixer in place of the first, on an output that
 * can refuse each step.
 */
#include <gtest/gtest.h>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "media/Soundowner.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::wavem_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The run engine as the mixer sees it: speed, offline run, message window.
class MixRun final : public NullRunServices {
 public:
  double SpeedValue() override { return speed; }
  bool OfflineRunActive() override { return offline; }
  void AddLine(const std::string& line) override { lines.push_back(line); }
  // Percent of normal speed; tests change it before making a sound, or call ResetRates to reach
  // one that is already playing.
  double speed = 100;
  bool offline = false;
  std::vector<std::string> lines;
};

class VolumeShell final : public NullShellServices {
 public:
  int32_t MasterVolume() override { return volume; }
  // With -1 the mix keeps full level: tests that never set a volume expect the source values
  // unchanged.
  int32_t volume = -1;
};

// A sound part: counts the ClearPlayer calls and checks that the sound has left the list by then.
class FakeOwner final : public SoundOwner {
 public:
  TObj& Part() override { return *part; }
  // Looks the sound up before dropping the pointer, since Slot needs it. The sound is not deleted
  // here; the pointer is just forgotten, so a test can see that the owner was told.
  void ClearPlayer() override {
    ++cleared;
    listedWhenCleared = WaveM()->Slot(player) >= 0;
    player = nullptr;
  }
  std::unique_ptr<TObj> part = TObj::CreateBlank();
  TWaveData* player = nullptr;
  int cleared = 0;
  bool listedWhenCleared = false;
};

// 16-bit codes written by hand: one byte for a delta within -96 ... 95 (units of 4), else two bytes.
void PutCode16(int32_t delta, Bytes& out) {
  // One-byte codes run from 0 to 191, so a first byte of 0xC0 or more marks the long form: 14
  // signed bits, the high six in the first byte. Delta 1 gives 97; delta 7500 gives 0xDD 0x4C;
  // delta -7500 gives 0xE2 0xB4. A delta outside -8192 ... 8191 would lose its top bits.
  if (delta >= -96 && delta <= 95) {
    out.push_back(static_cast<uint8_t>(delta + 96));
  } else {
    out.push_back(static_cast<uint8_t>(((delta >> 8) & 0x3F) | 0xC0));
    out.push_back(static_cast<uint8_t>(delta & 0xFF));
  }
}

// Lowest byte first, whatever the byte order of the machine; bits of `v` above `bytes` bytes are
// dropped.
void PutLE(Bytes& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A coded 16-bit SoundStream of `samples` (interleaved, each a multiple of 4 within +-32764).
Bytes Stream16(int channels, uint32_t rate, const std::vector<int32_t>& samples) {
  Bytes out;
  PutLE(out, 1, 2);
  PutLE(out, channels, 2);
  PutLE(out, rate, 4);
  // Unsigned arithmetic: for the false rate of 4000000000 this product wraps instead of
  // overflowing.
  PutLE(out, rate * channels * 2, 4);
  PutLE(out, channels * 2, 2);
  PutLE(out, 16, 2);
  PutLE(out, 1, 2);  // codes follow
  PutLE(out, 0, 4);
  // The size counts decoded bytes, two per sample, and not the coded bytes that follow, which may
  // be fewer.
  PutLE(out, static_cast<uint32_t>(samples.size() * 2), 4);
  // Each channel has its own predictor, starting at 0, so left and right deltas never mix. There
  // is room for two channels at most.
  int32_t p[2] = {0, 0};
  for (size_t i = 0; i < samples.size(); ++i) {
    int32_t& predictor = p[i % channels];
    // Exact because samples are multiples of 4; any other value would lose its remainder here and
    // the decoded sound would drift from `samples`.
    PutCode16((samples[i] - predictor) / 4, out);
    predictor = samples[i];
  }
  return out;
}

// Frames 4 * (k + 1) on the left and -4 * (k + 1) on the right, wrapping every 1000 frames.
std::vector<int32_t> Ramp(int frames, int channels) {
  // Starts at 4 and not 0, so that the first frame can be told from silence. Frame 999 is 4000 and
  // frame 1000 is 4 again, a delta of -999 units that also exercises the two-byte code.
  std::vector<int32_t> s;
  for (int k = 0; k < frames; ++k) {
    s.push_back(4 * (k % 1000 + 1));
    if (channels == 2) s.push_back(-4 * (k % 1000 + 1));
  }
  return s;
}

// Left then right, 4 bytes in all, the layout Played copies straight out of the output's bytes.
struct Frame {
  int16_t l;
  int16_t r;
};

// The slots are filled in the constructor body, after all members exist, and emptied in the
// destructor body, before any member goes. Member order matters as well: the output reads the
// clock, the module uses the output, and the streams lie in a scratch file of the cache, so each
// is declared after what it needs.
class WaveMixTest : public ::testing::Test {
 protected:
  WaveMixTest() {
    RunSlot::Install(&run_);
    ShellSlot::Install(&shell_);
    InstallWaveM(&module_);
  }
  ~WaveMixTest() override {
    InstallWaveM(nullptr);
    ShellSlot::Install(nullptr);
    RunSlot::Install(nullptr);
  }

  TVFile* Stream(const Bytes& bytes) {
    // The vector holds pointers, so a TVFile already handed to a sound stays where it is when more
    // are added. The running number keeps the names apart.
    streams_.push_back(std::make_unique<TVFile>(scratch_.get(), "s" + std::to_string(streams_.size())));
    streams_.back()->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return streams_.back().get();
  }
  std::unique_ptr<TWaveData> Sound(const Bytes& bytes, SoundOwner* owner = nullptr) {
    return std::make_unique<TWaveData>(Stream(bytes), owner);
  }
  // Moves the clock a millisecond at a time, with a pass after each, until the play position has
  // moved `blocks` blocks on.
  void PlayBlocks(int blocks) {
    // A block lasts 512 / 44100 s, about 11.6 ms, so 20 ms each is ample and the loop still ends
    // if the position sticks. Steps of 1 ms keep a pass from jumping over the target. `blocks`
    // must stay below 256, as a full turn of the ring looks like no move at all.
    const int32_t target = (module_.P() + blocks) % 256;
    for (int ms = 0; ms < 20 * blocks && module_.P() != target; ++ms) {
      clock_.Advance(1);
      module_.WaveTimerTimer();
    }
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(module_.P(), target);
  }
  // Frame `i` of what the silent device has played.
  Frame Played(size_t i) const {
    Frame f{};
    std::memcpy(&f, output_.played.data() + 4 * i, 4);
    return f;
  }
  static Frame At(const int16_t* block, int i) { return {block[2 * i], block[2 * i + 1]}; }

  testing::ManualClock clock_;
  testing::RecordingUiHost ui_;
  MixRun run_;
  VolumeShell shell_;
  platform::SilentOutput output_{[this] { return clock_.NowMs(); }, true};
  TWaveM module_{output_};
  TFileM cache_{8 << 20};
  std::unique_ptr<TPFile> scratch_ = cache_.OpenFile("").file;
  std::vector<std::unique_ptr<TVFile>> streams_;
};

// --- Steps ---

TEST_F(WaveMixTest, StepFollowsSampleRateAndRunSpeedAboveHundredPercent) {
  struct Case {
    uint32_t rate;
    double speed;
    int32_t step;
  };
  const Case cases[] = {{44100, 100, 4096},
                        {22050, 100, 2048},
                        {8000, 100, 743},
                        {44100, 200, 8192},  // exactly 8193: taken one lower
                        {44100, 150, 6144},
                        {44100, 50, 4096},
                        {4000000000u, 100, 256 * 4096}};  // a false rate: 256 frames per output frame
  for (const Case& c : cases) {
    run_.speed = c.speed;
    auto sound = Sound(Stream16(1, c.rate, Ramp(10, 1)));
    // The rate factor goes to double and back to 4096, its neutral value, so the expected steps
    // hold the sample rate and run speed alone.
    sound->SetRate(8192);
    sound->SetRate(4096);
    EXPECT_EQ(sound->pendingStep(), c.step) << c.rate << " Hz at " << c.speed << " %";
  }
}

// --- Sample by sample on the silent device ---

TEST_F(WaveMixTest, A44kStereoSoundIsHeardUnchangedEightBlocksAfterPlay) {
  auto sound = Sound(Stream16(2, 44100, Ramp(3000, 2)));
  sound->Play(0);
  ASSERT_TRUE(sound->playing);
  EXPECT_EQ(module_.P(), 0);
  for (int i = 0; i < 16; ++i) PlayBlocks(1);
  // 14 blocks are 7168 frames; the checks below read up to frame 8 * 512 + 2000 = 6096, so they
  // stay inside the buffer.
  ASSERT_GE(output_.played.size(), 14u * 2048);
  for (size_t i = 0; i < 8 * 512; ++i) ASSERT_EQ(Played(i).l, 0) << i;
  // Each output frame is the source frame before it.
  EXPECT_EQ(Played(8 * 512).l, 0);
  for (int k = 0; k < 2000; ++k) {
    const Frame f = Played(8 * 512 + 1 + k);
    ASSERT_EQ(f.l, 4 * (k % 1000 + 1)) << k;
    ASSERT_EQ(f.r, -4 * (k % 1000 + 1)) << k;
  }
}

TEST_F(WaveMixTest, A22kMonoSoundFillsBothChannelsWithMeansBetweenItsFrames) {
  auto sound = Sound(Stream16(1, 22050, Ramp(600, 1)));
  sound->Play(0);
  // Play fills the ring ahead at once, so the block can be read without moving the clock. A step
  // of 2048 is half a source frame: the output runs 0, 2, 4, 6, 8 and so on.
  const int16_t* block = module_.Block(8);
  // Phase 4096 decodes frame 0; then the output alternates between a frame and the mean with the next.
  EXPECT_EQ(At(block, 0).l, 0);
  EXPECT_EQ(At(block, 1).l, 2);  // (0 + 4) / 2
  for (int k = 0; k < 200; ++k) {
    ASSERT_EQ(At(block, 2 + 2 * k).l, 4 * (k + 1)) << k;
    ASSERT_EQ(At(block, 3 + 2 * k).l, (4 * (k + 1) + 4 * (k + 2)) / 2) << k;
    ASSERT_EQ(At(block, 2 + 2 * k).r, At(block, 2 + 2 * k).l);
  }
}

// An 8-bit mono stream of the triangle wave 0, 1, ... 7, 6, ... 1, 0, ... written as one nibble per delta.
int32_t Triangle(int k) { return 7 - std::abs(k % 14 - 7); }

Bytes Stream8Triangle(int frames) {
  Bytes out;
  PutLE(out, 1, 2);
  PutLE(out, 1, 2);
  PutLE(out, 44100, 4);
  PutLE(out, 44100, 4);
  PutLE(out, 1, 2);
  PutLE(out, 8, 2);
  PutLE(out, 1, 2);
  PutLE(out, 0, 4);
  PutLE(out, static_cast<uint32_t>(frames), 4);
  int32_t previous = 0;
  // Two frames go into each byte, the earlier one in the high nibble, so `frames` must be even.
  // Frames 0 and 1 give 0x01, frames 8 and 9 (both falling) give 0xFF.
  for (int k = 0; k < frames; k += 2) {
    const int32_t d0 = Triangle(k) - previous;
    const int32_t d1 = Triangle(k + 1) - Triangle(k);
    previous = Triangle(k + 1);
    out.push_back(static_cast<uint8_t>((d0 & 0x0F) << 4 | (d1 & 0x0F)));
  }
  return out;
}

TEST_F(WaveMixTest, ALoopingEightBitMonoSoundRestartsAtItsDataInBothChannels) {
  auto sound = Sound(Stream8Triangle(1000));
  sound->loop = true;
  sound->Play(0);
  // Output frame j counted from the sound's first block: j = 1000 is frame 488 of block 9.
  auto out = [&](int j) { return At(module_.Block(8 + j / 512), j % 512); };
  for (int j = 1; j < 999; ++j) {
    ASSERT_EQ(out(j).l, Triangle(j - 1) * 256) << j;
    ASSERT_EQ(out(j).r, out(j).l) << j;
  }
  // Reaching the end restarts the data at once: the frame before the last is passed over.
  EXPECT_EQ(out(999).l, Triangle(999) * 256);
  // The data ends on the value 5 and begins with a delta of 0, so hearing 0 at m = 0 also shows
  // that the predictor went back to zero with the data.
  for (int m = 0; m < 40; ++m) ASSERT_EQ(out(1000 + m).l, Triangle(m) * 256) << m;
}

TEST_F(WaveMixTest, SumsBeyondSixteenBitsClipPerSample) {
  std::vector<int32_t> loud(2000, 30000);
  auto a = Sound(Stream16(1, 44100, loud));
  auto b = Sound(Stream16(1, 44100, std::vector<int32_t>(2000, -30000)));
  auto c = Sound(Stream16(1, 44100, loud));
  a->Play(0);
  c->Play(0);
  // 30000 + 30000 is cut to 32767 in the ring itself. The third sound is then added to that cut
  // value, giving 2767 and not the 30000 of the true sum.
  EXPECT_EQ(At(module_.Block(8), 10).l, 32767);
  b->Play(0);
  EXPECT_EQ(At(module_.Block(8), 10).l, 32767 - 30000);
}

TEST_F(WaveMixTest, AShortSoundEndsItselfTwoHundredFortyOneBlocksAfterItsLastFrame) {
  auto* owner = new FakeOwner;
  std::unique_ptr<FakeOwner> ownerHolder(owner);
  // Held by a raw pointer because the sound frees itself when it ends; a unique_ptr would free it
  // a second time.
  owner->player = new TWaveData(Stream(Stream16(1, 44100, Ramp(100, 1))), owner);
  owner->player->Play(0);
  // The sound sits in block 8; the first frame heard is the silent one before frame 0.
  EXPECT_EQ(At(module_.Block(8), 1).l, 4);
  EXPECT_EQ(At(module_.Block(8), 98).l, 4 * 98);
  EXPECT_EQ(At(module_.Block(8), 99).l, 0) << "decoding the last frame ends the sound";
  PlayBlocks(1);  // mixes block 248
  EXPECT_EQ(module_.listCount(), 1);
  PlayBlocks(1);  // block 249 = 8 + 241: the sound leaves the list and frees itself
  EXPECT_EQ(module_.listCount(), 0);
  EXPECT_EQ(owner->cleared, 1);
  EXPECT_FALSE(owner->listedWhenCleared);
  EXPECT_EQ(owner->player, nullptr);
}

TEST_F(WaveMixTest, StoppingFadesLongSoundsOverOneBlockAndCutsShorterOnes) {
  // 8820 frames are 0.2 s at 44100 Hz, the shortest sound that fades; one frame less is cut.
  for (const int frames : {8820, 8819}) {
    auto sound = Sound(Stream16(1, 44100, std::vector<int32_t>(static_cast<size_t>(frames), 4000)));
    sound->Play(0);
    PlayBlocks(2);
    // Blocks from here on are rewritten by Stop; nearer ones are left alone because they are about
    // to be heard.
    const int32_t first = module_.P() + 8;
    sound->Stop(false, true);
    EXPECT_EQ(module_.listCount(), 0);
    EXPECT_EQ(At(module_.Block(first - 1), 100).l, 4000) << "the playing blocks keep the sound";
    const int16_t* faded = module_.Block(first);
    for (int i = 0; i < 512; ++i) {
      // Falls in a straight line over the block: 4000 at frame 0, 2000 at 256 and 8 at 511.
      const int expected = frames >= 8820 ? 4000 - i * 4000 / 512 : 0;
      ASSERT_EQ(At(faded, i).l, expected) << frames << " frame " << i;
    }
    for (int b = first + 1; b < first + 20; ++b) ASSERT_EQ(At(module_.Block(b), 300).l, 0) << b;
    module_.ResetMix();
  }
}

TEST_F(WaveMixTest, PauseAndResumeContinueFromTheFrameEightBlocksAhead) {
  auto sound = Sound(Stream16(1, 44100, Ramp(30000, 1)));
  sound->Play(0);
  PlayBlocks(3);
  const int32_t p = module_.P();
  sound->Pause(true);
  // Block P + 8 began with the decoder at frame P * 512.
  EXPECT_EQ(sound->pausedFrame, p * 512);
  EXPECT_FALSE(sound->playing);
  EXPECT_EQ(module_.listCount(), 0);
  PlayBlocks(2);
  sound->Pause(false);
  EXPECT_TRUE(sound->playing);
  EXPECT_EQ(sound->pausedFrame, -1);
  // Resumed 8 blocks after the play position: the frame before the paused one, then the paused one.
  const int16_t* block = module_.Block(module_.P() + 8);
  // Paused at P = 3, the frame number is 1536, so these are frames 1535 and 1536: 2144 and 2148.
  // The one-frame delay of the output carries over the pause.
  EXPECT_EQ(At(block, 0).l, 4 * ((p * 512 - 1) % 1000 + 1));
  EXPECT_EQ(At(block, 1).l, 4 * ((p * 512) % 1000 + 1));
}

TEST_F(WaveMixTest, TheThousandTwentyFourthSoundIsNotPlayed) {
  std::vector<std::unique_ptr<TWaveData>> sounds;
  const Bytes tiny = Stream16(1, 44100, {4});
  for (int i = 0; i < TWaveM::kMaxSounds; ++i) {
    sounds.push_back(Sound(tiny));
    sounds.back()->Play(0);
  }
  EXPECT_EQ(module_.listCount(), 1023);
  auto extra = Sound(tiny);
  extra->Play(0);
  EXPECT_FALSE(extra->playing);
  EXPECT_EQ(module_.Slot(extra.get()), -1);
  // Empties slot 0 but leaves the last one used, which tells the list count apart from the number
  // of sounds in it. Room appears when the last slot is freed, and the new sound still goes to
  // slot 0.
  sounds.front()->Stop(false, false);
  extra->Play(0);
  EXPECT_EQ(module_.Slot(extra.get()), -1) << "the count stays at 1023 while the last slot is used";
  sounds.back()->Stop(false, false);
  extra->Play(0);
  EXPECT_EQ(module_.Slot(extra.get()), 0) << "takes the first empty slot";
}

TEST_F(WaveMixTest, OfflineBlocksWithoutStartedOutputOnlyClearAndAdvance) {
  // A mark in the block at the play position, to show that MixBlock wipes the block it leaves and
  // returns the next.
  module_.Block(0)[5] = 77;
  const uint8_t* block = module_.MixBlock();
  EXPECT_EQ(module_.P(), 1);
  EXPECT_EQ(block, reinterpret_cast<const uint8_t*>(module_.Block(1)));
  EXPECT_EQ(module_.Block(0)[5], 0);
}

TEST_F(WaveMixTest, AnExportHearsASoundEightBlocksAfterItStarts) {
  run_.offline = true;
  auto sound = Sound(Stream16(2, 44100, Ramp(5000, 2)));
  module_.StartOutput(false);
  module_.ResetMix();
  EXPECT_FALSE(module_.deviceOpen()) << "an offline run opens no device";
  // Taken after ResetMix, so the check of the position counts just the eight blocks pulled below.
  const int32_t start = module_.P();
  sound->Play(0);
  for (int i = 1; i < 8; ++i)
    EXPECT_EQ(At(reinterpret_cast<const int16_t*>(module_.MixBlock()), 1).l, 0) << i;
  const auto* heard = reinterpret_cast<const int16_t*>(module_.MixBlock());
  EXPECT_EQ(module_.P(), (start + 8) % 256);
  EXPECT_EQ(At(heard, 1).l, 4);
  EXPECT_EQ(At(heard, 1).r, -4);
  // Pulled on: the next block continues the sound.
  EXPECT_EQ(At(reinterpret_cast<const int16_t*>(module_.MixBlock()), 0).l, 4 * 512);
}

TEST_F(WaveMixTest, ResetMixReleasesEveryPlayingSoundAndLeavesASilentRing) {
  auto owner = std::make_unique<FakeOwner>();
  owner->player = new TWaveData(Stream(Stream16(2, 44100, Ramp(5000, 2))), owner.get());
  owner->player->Play(0);
  auto unowned = Sound(Stream16(1, 44100, Ramp(5000, 1)));
  unowned->Play(0);
  module_.ResetMix();
  EXPECT_EQ(owner->cleared, 1);
  EXPECT_EQ(owner->player, nullptr);
  EXPECT_FALSE(unowned->playing);
  EXPECT_EQ(module_.listCount(), 0);
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 512; i += 97) ASSERT_EQ(At(module_.Block(b), i).l, 0) << b;
}

// --- Gains, master volume, re-mixing ---

TEST_F(WaveMixTest, MasterVolumeHalvesEveryBlockMixedAndAChangeReMixesTheNextSound) {
  shell_.volume = 50;
  auto sound = Sound(Stream16(1, 44100, std::vector<int32_t>(100000, 4000)));
  sound->Play(0);
  EXPECT_EQ(At(module_.Block(20), 7).l, 2000);
  EXPECT_FALSE(sound->remixFlag());
  shell_.volume = 100;
  // The change is noticed during a pass and marks the sound; the re-mix itself comes with the next
  // block. Both calls are needed.
  PlayBlocks(1);
  EXPECT_TRUE(sound->remixFlag()) << "the first sound to mix after the change";
  const int32_t p = module_.P();
  PlayBlocks(1);  // the re-mix, from 8 blocks after the position the pass began at
  EXPECT_FALSE(sound->remixFlag());
  EXPECT_EQ(sound->remixCountdown(), 48);
  EXPECT_EQ(At(module_.Block(p + 7), 7).l, 2000) << "the playing blocks stay";
  EXPECT_EQ(At(module_.Block(p + 8), 7).l, 4000);
  EXPECT_EQ(At(module_.Block(p + 200), 7).l, 4000);
}

TEST_F(WaveMixTest, AChangeDuringTheCountdownWaitsFortyEightBlocks) {
  auto sound = Sound(Stream16(1, 44100, std::vector<int32_t>(200000, 4000)));
  sound->Play(0);
  // 4096 is full gain, so 2048 turns 4000 into 2000 and the later 1024 turns it into 1000.
  sound->SetGains(2048, 2048);
  PlayBlocks(1);
  ASSERT_EQ(sound->remixCountdown(), 48);
  EXPECT_EQ(At(module_.Block(module_.P() + 8), 3).l, 2000);
  sound->SetGains(1024, 1024);
  // The countdown falls once per block and not once per pass: PlayBlocks runs about a dozen passes
  // for each block, yet 47 blocks bring it from 48 to 1.
  for (int i = 0; i < 47; ++i) PlayBlocks(1);
  EXPECT_EQ(sound->remixCountdown(), 1);
  EXPECT_TRUE(sound->remixFlag());
  EXPECT_EQ(At(module_.Block(module_.P() + 8), 3).l, 2000);
  const int32_t p = module_.P();
  PlayBlocks(1);
  EXPECT_FALSE(sound->remixFlag());
  EXPECT_EQ(At(module_.Block(p + 8), 3).l, 1000);
  EXPECT_EQ(At(module_.Block(p + 7), 3).l, 2000);
}

TEST_F(WaveMixTest, ResetRatesReMixesEveryPlayingSoundAtTheNewSpeed) {
  auto sound = Sound(Stream16(1, 44100, Ramp(100000, 1)));
  sound->Play(0);
  run_.speed = 200;
  module_.ResetRates();
  EXPECT_TRUE(sound->remixFlag());
  EXPECT_EQ(sound->pendingStep(), 8192);
  PlayBlocks(1);
  const int16_t* block = module_.Block(module_.P() + 8);
  EXPECT_EQ(At(block, 1).l - At(block, 0).l, 8) << "two source frames per output frame";
}

TEST_F(WaveMixTest, GainsFromThePartsAlphaAndPlace) {
  std::unique_ptr<TObj> root = TObj::CreateBlank();
  root->width = 800;
  struct Case {
    int32_t alpha;
    double scaleY;
    double x;
    int32_t left;
    int32_t right;
  };
  // The numbers agree with 6144 shared out by a pan of 0 to 200, each side limited to 4096: the
  // centre gives 6144 * 100 / 200 = 3072, and pan 199 leaves 6144 / 200 = 30 on the left.
  const Case cases[] = {
      {255, 1, -400, 3072, 3072},  // y scale >= 0: centred whatever the place
      {255, -1, -400, 4096, 0},    // far left: 6144 limited
      {255, -1, 400, 30, 4096},    // pan 199
      {255, -1, 1000, 0, 4096},
      {255, -1, std::numeric_limits<double>::quiet_NaN(), 3072, 3072},
      {255, -1, 1e300, 0, 4096},
      {1000, 1, 0, 3072, 3072},  // alpha beyond 255 counts as 255
      {0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FakeOwner owner;
    owner.part->parent = root.get();
    owner.part->alpha = c.alpha;
    owner.part->scaleY = c.scaleY;
    owner.part->x = c.x;
    auto sound = Sound(Stream16(1, 44100, Ramp(10, 1)), &owner);
    sound->UpdateFromPart();
    EXPECT_EQ(sound->pendingGains()[0], c.left) << c.alpha << " " << c.scaleY << " " << c.x;
    EXPECT_EQ(sound->pendingGains()[1], c.right) << c.alpha << " " << c.scaleY << " " << c.x;
    // The parent was set by hand, so it is taken off by hand before the part is destroyed at the
    // end of the pass.
    owner.part->parent = nullptr;
  }
}

TEST_F(WaveMixTest, RateAndLoopFromThePartsAngleAndXScale) {
  struct Case {
    double angle;
    double scaleX;
    int32_t rate;
    bool loop;
  };
  const double pi = std::numbers::pi;
  // The numbers agree with 4096 divided by 1 + angle / pi for positive angles and multiplied by 1
  // + |angle| / pi for negative ones, ending at 64 turns: 4096 / 129 = 31 and 4096 * 129. A
  // negative x scale sets the loop.
  const Case cases[] = {{0, 1, 4096, false},
                        {pi, -1, 2048, true},
                        {-pi, 1, 8192, false},
                        {std::numeric_limits<double>::quiet_NaN(), 1, 4096, false},
                        {std::numeric_limits<double>::infinity(), 1, 31, false},
                        {-1e300, 1, 129 * 4096, false}};  // 64 turns: the end of the scale
  for (const Case& c : cases) {
    FakeOwner owner;
    owner.part->angle = c.angle;
    owner.part->scaleX = c.scaleX;
    auto sound = Sound(Stream16(1, 44100, Ramp(10, 1)), &owner);
    sound->UpdateFromPart();
    EXPECT_EQ(sound->rateFactor(), c.rate) << c.angle;
    EXPECT_EQ(sound->loop, c.loop) << c.angle;
  }
}

// --- The watchdog and the module's state ---

TEST_F(WaveMixTest, TheWatchdogRunsAPassOnlyAfterASecondWithoutOne) {
  auto sound = Sound(Stream16(1, 44100, Ramp(100000, 1)));
  sound->Play(0);
  EXPECT_TRUE(module_.waveModuleTimer().isActive());
  EXPECT_EQ(module_.waveModuleTimer().interval(), 100);
  // One jump with no pass in between, unlike PlayBlocks, which would keep the watchdog quiet. The
  // timer's slot is called by hand because the manual clock does not drive Qt's timers.
  clock_.Advance(1000);
  module_.WaveModuleTimerTimer();
  EXPECT_EQ(module_.P(), 0) << "exactly a second: no pass";
  clock_.Advance(1);
  module_.WaveModuleTimerTimer();
  // 176576 / 2048 bytes per block = 86.2, so one late pass catches up on all 86 blocks.
  EXPECT_EQ(module_.P(), 86);  // 1001 ms played: 176576 bytes
  module_.SetPaused(true);
  clock_.Advance(5000);
  module_.WaveModuleTimerTimer();
  EXPECT_EQ(module_.P(), 86);
  module_.StopOutput();
  EXPECT_FALSE(module_.waveModuleTimer().isActive());
  EXPECT_FALSE(module_.started());
}

TEST_F(WaveMixTest, PausedOutputKeepsItsPositionAndPassesDoNothing) {
  auto sound = Sound(Stream16(1, 44100, Ramp(100000, 1)));
  sound->Play(0);
  PlayBlocks(4);
  module_.SetPaused(true);
  // Three seconds would be about 258 blocks; reaching block 5 after the resume shows that paused
  // time is not made up.
  clock_.Advance(3000);
  module_.WaveTimerTimer();
  EXPECT_EQ(module_.P(), 4);
  module_.SetPaused(false);
  PlayBlocks(1);
  EXPECT_EQ(module_.P(), 5);
}

// --- Boxes and log texts through a failing audio layer ---

class FailingDevice final : public platform::AudioDevice {
 public:
  FailingDevice(bool prepare, bool write, bool* done) : prepare_(prepare), write_(write), done_(done) {}
  bool Prepare(const uint8_t*, size_t, bool) override { return prepare_; }
  bool Write() override { return write_; }
  void Pause(bool) override {}
  uint64_t BytesPlayed() override { return 0; }
  // Read through a pointer, so a test can end playback after the module has taken ownership of the
  // device.
  bool Done() override { return *done_; }
  bool Reset() override { return true; }
  bool Unprepare() override { return true; }

 private:
  bool prepare_;
  bool write_;
  bool* done_;
};

class FailingOutput final : public platform::AudioOutput {
 public:
  bool HasDevice() override { return hasDevice; }
  std::unique_ptr<platform::AudioDevice> Open(const platform::PcmFormat&) override {
    // Counted before the refusal, so `opens` is the number of tries and not of devices; `opens_`
    // is the switch that allows them.
    ++opens;
    if (!opens_) return nullptr;
    return std::make_unique<FailingDevice>(prepares, writes, &done);
  }
  bool hasDevice = true;
  bool opens_ = true;
  bool prepares = true;
  bool writes = true;
  bool done = false;
  int opens = 0;
};

// The base constructor has already installed module_; this one replaces it. The destructor puts
// module_ back while failing_ still exists, so the installed pointer never refers to a destroyed
// mixer.
class WaveFailTest : public WaveMixTest {
 protected:
  WaveFailTest() { InstallWaveM(&failing_); }
  ~WaveFailTest() override { InstallWaveM(&module_); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_.boxes) texts.push_back(box.text);
    return texts;
  }
  FailingOutput out_;
  TWaveM failing_{out_};
};

TEST_F(WaveFailTest, ADeviceThatRefusesIsToldOncePerProcess) {
  out_.opens_ = false;
  auto sound = Sound(Stream16(1, 44100, Ramp(100, 1)));
  sound->Play(0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ｻｳﾝﾄﾞ再生ﾃﾞﾊﾞｲｽが開けません。"});
  EXPECT_EQ(ui_.boxes[0].type, platform::MsgType::Error);
  EXPECT_TRUE(failing_.started()) << "no further open until output is stopped";
  sound->Play(0);
  EXPECT_EQ(out_.opens, 1);
  failing_.StopOutput();
  sound->Play(0);
  EXPECT_EQ(out_.opens, 2);
  EXPECT_EQ(ui_.boxes.size(), 1u);
}

TEST_F(WaveFailTest, WithoutAnyDeviceNothingIsOpenedOrShownAndMixingGoesOn) {
  out_.hasDevice = false;
  auto sound = Sound(Stream16(1, 44100, Ramp(2000, 1)));
  sound->Play(0);
  EXPECT_EQ(out_.opens, 0);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(failing_.started());
  // With no device the position moves by MixBlock alone; eight calls bring it to the block where
  // the sound begins.
  for (int i = 0; i < 8; ++i) failing_.MixBlock();
  EXPECT_EQ(At(failing_.Block(failing_.P()), 1).l, 4);
}

TEST_F(WaveFailTest, HeaderFailuresGoToTheMessageWindow) {
  out_.prepares = false;
  out_.writes = false;
  failing_.StartOutput(true);
  EXPECT_EQ(run_.lines, (std::vector<std::string>{">>Err WaveOutPrepareHeader", ">>Err WaveOutWrite"}));
  EXPECT_TRUE(failing_.deviceOpen()) << "the device stays open, silent";
  run_.lines.clear();
  out_.done = true;  // the device stopped by itself: written again, which fails
  failing_.WaveTimerTimer();
  // The trailing space sets this text apart from the one at the start, so the test can tell which
  // of the two writes failed.
  EXPECT_EQ(run_.lines, std::vector<std::string>{">>Err WaveOutWrite "});
}

TEST_F(WaveFailTest, TheEditorsOutputWarnsEveryTimeItsDeviceRefuses) {
  out_.opens_ = false;
  // 128 is the midpoint of unsigned 8-bit samples, half a second of silence at 8000 Hz.
  TVFile* pcm = Stream(Bytes(4000, 128));
  const WaveFormat format{1, 1, 8000, 8000, 1, 8, 0};
  failing_.PlayPcm(format, *pcm, 0, 4000, false);
  failing_.PlayPcm(format, *pcm, 0, 4000, true);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>(2, "ｻｳﾝﾄﾞ出力ﾃﾞﾊﾞｲｽが開けません。")));
  EXPECT_EQ(ui_.boxes[0].type, platform::MsgType::Warning);
}

}  // namespace
}  // namespace quillory::wavem_test
