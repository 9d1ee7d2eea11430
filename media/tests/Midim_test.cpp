// The MIDI player: the converter on script-made Standard MIDI Files (formats 0 and 1, running status,
// system exclusive, metas, tempo, controller 7, loops, damaged files), and the player on FluidSynth
// rendering into the silent output device.
#include "media/Midim.h"

#include <gtest/gtest.h>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "media/Wavem.h"
#include "platform/Midistream.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::midim_test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string& name) {
  std::ifstream file(std::string(QUILLORY_FIXTURES) + "/midi/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

struct StreamEvent {
  uint32_t delta;
  uint32_t word;
  bool operator==(const StreamEvent&) const = default;
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void Append(const MidiBuffer& b, std::vector<StreamEvent>& out) {
  for (int32_t i = 0; i + 12 <= b.filled; i += 12) {
    EXPECT_EQ(Le32(b.data.data() + i + 4), 0u);
    out.push_back({Le32(b.data.data() + i), Le32(b.data.data() + i + 8)});
  }
}

// Converts buffer after buffer until the end of the piece (at most `limit` buffers).
std::vector<StreamEvent> ConvertAll(SmfConverter& c, bool loop = false, int limit = 10000,
                                    int32_t* last = nullptr) {
  std::vector<StreamEvent> events;
  int32_t r = 0;
  for (int i = 0; i < limit; ++i) {
    MidiBuffer b;
    r = c.ConvertToBuffer(i == 0, b, loop);
    Append(b, events);
    if (r != SmfConverter::kFilled) break;
  }
  if (last) *last = r;
  return events;
}

TEST(SmfConverter, Format0WritesChannelMessagesAndTempoButNoSysexOrTextWithRunningStatus) {
  const Bytes file = Fixture("format0.mid");
  SmfConverter c;
  ASSERT_TRUE(c.Open(file));
  EXPECT_EQ(c.format(), 0);
  EXPECT_EQ(c.division(), 96);
  int32_t last = 0;
  const std::vector<StreamEvent> events = ConvertAll(c, false, 100, &last);
  EXPECT_EQ(last, SmfConverter::kEndOfPiece);
  const std::vector<StreamEvent> expected = {
      {0, 0x01000000u | 600000},                         // tempo, at 100 %
      {0, 0xC0},                                         // program 0
      {0, 0x40000000u | 0x64 << 16 | 0x07 << 8 | 0xB0},  // main volume carries the callback mark
      {0, 0x64 << 16 | 0x3C << 8 | 0x90},
      {96, 0x3C << 8 | 0x90},  // running status: note-on, velocity 0
      {0, 0x64 << 16 | 0x40 << 8 | 0x90},
      {48, 0x40 << 8 | 0x90}};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(c.fileTempo(), 600000u);
}

TEST(SmfConverter, Format1MergesTracksByTickTheFirstTrackFirstOnEqualTicks) {
  const Bytes file = Fixture("format1.mid");
  SmfConverter c;
  ASSERT_TRUE(c.Open(file));
  EXPECT_EQ(c.trackCount(), 3u);
  c.appliedPercent = 200;  // tempo events carry the applied percentage
  const std::vector<StreamEvent> expected = {{0, 0x01000000u | 250000},
                                             {0, 0x50 << 16 | 0x3C << 8 | 0x90},
                                             {240, 0x50 << 16 | 0x43 << 8 | 0x91},
                                             {240, 0x40 << 16 | 0x3C << 8 | 0x80},
                                             {240, 0x40 << 16 | 0x43 << 8 | 0x81},
                                             {240, 0x01000000u | 125000},
                                             {0, 0x50 << 16 | 0x3E << 8 | 0x90},
                                             {480, 0x40 << 16 | 0x3E << 8 | 0x80}};
  EXPECT_EQ(ConvertAll(c), expected);
}

// Every delta is measured from the event written before it, also where a buffer filled up or its
// time was up: the deltas add up to the tick of each event.
TEST(SmfConverter, LongPieceSplitsIntoBuffersOfAboutAQuarterSecondWithDeltasFromTheLastEventWritten) {
  const Bytes file = Fixture("long.mid");
  SmfConverter c;
  ASSERT_TRUE(c.Open(file));
  std::vector<StreamEvent> events;
  int buffers = 0;
  int32_t r = 0;
  for (; buffers < 5000 && r == 0; ++buffers) {
    MidiBuffer b;
    r = c.ConvertToBuffer(buffers == 0, b, false);
    // 240 ms at 500000 us and 96 ticks are 46 ticks: a buffer takes events until the last one written
    // lies more than that past its first, and one more.
    if (r == 0 && b.filled > 0) {
      EXPECT_LE(b.filled, 5 * 12);
    }
    Append(b, events);
  }
  EXPECT_EQ(r, SmfConverter::kEndOfPiece);
  ASSERT_EQ(events.size(), 2002u);
  uint64_t tick = 0;
  for (size_t i = 1; i < events.size(); ++i) {
    tick += events[i].delta;
    if (i <= 2000) {
      ASSERT_EQ(tick, 30 * (i - 1)) << i;
    }
  }
  EXPECT_EQ(tick, 30u * 2000);
}

TEST(SmfConverter, LoopRewindsInsideTheConversionWithoutAGap) {
  const Bytes file = Fixture("chord.mid");
  SmfConverter c;
  ASSERT_TRUE(c.Open(file));
  const std::vector<StreamEvent> once = ConvertAll(c);
  ASSERT_EQ(once.size(), 7u);
  const std::vector<StreamEvent> looped = ConvertAll(c, true, 12);
  ASSERT_GE(looped.size(), 3 * once.size());
  for (size_t i = 0; i < looped.size(); ++i) EXPECT_EQ(looped[i], once[i % once.size()]) << i;
}

TEST(SmfConverter, APieceWithoutEventsEndsEvenWhenLooping) {
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0,    0, 0,    1, 0,    96,   'M',
                'T', 'r', 'k', 0,   0, 0, 9, 0, 0xF0, 1, 0xF7, 0, 0xFF, 0x2F, 0};
  file[21] = 8;
  SmfConverter c;
  ASSERT_TRUE(c.Open(file));
  int32_t last = 0;
  EXPECT_TRUE(ConvertAll(c, true, 10, &last).empty());
  EXPECT_EQ(last, SmfConverter::kEndOfPiece);
}

TEST(SmfConverter, ADataByteWithoutRunningStatusIsCorruptNowThenBefore) {
  const Bytes file = Fixture("norunning.mid");
  SmfConverter c;
  ASSERT_TRUE(c.Open(file));
  MidiBuffer b;
  EXPECT_EQ(c.ConvertToBuffer(true, b, false), SmfConverter::kCorruptNow);
  EXPECT_EQ(c.ConvertToBuffer(false, b, false), SmfConverter::kCorruptBefore);
}

struct Damaged {
  const char* name;
  size_t offset;  // the byte changed in format0.mid (or the length it is cut to, with cut)
  uint8_t value;
  bool cut;
};

TEST(SmfConverter, RefusesFilesItCannotHoldBeforeAllocating) {
  const Damaged cases[] = {{"wrong_tag", 0, 'X', false},
                           {"header_length_5", 7, 5, false},
                           {"header_length_past_the_end", 4, 0x7F, false},
                           {"track_count_65535", 10, 0xFF, false},
                           {"division_0", 13, 0, false},
                           {"track_tag", 14, 'X', false},
                           {"track_length_past_the_end", 20, 0x40, false},
                           {"cut_inside_the_header", 12, 0, true},
                           {"cut_inside_the_track", 40, 0, true}};
  for (const Damaged& d : cases) {
    Bytes file = Fixture("format0.mid");
    if (d.cut) {
      file.resize(d.offset);
    } else {
      file[d.offset] = d.value;
      if (d.offset == 10) file[11] = 0xFF;
    }
    SmfConverter c;
    EXPECT_FALSE(c.Open(file)) << d.name;
    EXPECT_FALSE(c.IsOpen()) << d.name;
  }
}

// --- The player on FluidSynth and the silent device ---

class SpeedRun final : public NullRunServices {
 public:
  double SpeedValue() override { return speed; }
  double speed = 100;
};

class VolumeShell final : public NullShellServices {
 public:
  int32_t MasterVolume() override { return volume; }
  int32_t volume = -1;
};

// Loading the sound font takes seconds: the tests share one synthesizer.
platform::MidiStream* Synthesizer() {
  static const std::unique_ptr<platform::MidiStream> synthesizer =
      platform::MidiStream::Create(platform::kGeneralMidiFont, 44100);
  return synthesizer.get();
}

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    RunSlot::Install(&run_);
    ShellSlot::Install(&shell_);
    InstallWaveM(&module_);
    if (platform::MidiStream* s = Synthesizer()) s->SetLevels(65535, 65535);
    player_ = std::make_unique<TMidiM>(Synthesizer());
  }
  ~PlayerTest() override {
    player_.reset();
    InstallWaveM(nullptr);
    ShellSlot::Install(nullptr);
    RunSlot::Install(nullptr);
  }
  // Plays `ms` milliseconds a millisecond at a time, with a mixer pass after each. After each pass the
  // stream's thread has handed back and refilled what came back, as it keeps ahead in real time: the
  // stepped clock runs faster than that thread may be scheduled.
  void PlayMs(int ms) {
    for (int i = 0; i < ms; ++i) {
      clock_.Advance(1);
      module_.WaveTimerTimer();
      player_->stream()->WaitIdle();
    }
  }
  // The largest sample played from byte `from` on.
  int32_t Peak(size_t from = 0) const {
    int32_t peak = 0;
    for (size_t i = from; i + 1 < output_.played.size(); i += 2) {
      int16_t s;
      std::memcpy(&s, output_.played.data() + i, 2);
      peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    }
    return peak;
  }

  testing::ManualClock clock_;
  testing::RecordingUiHost ui_;
  SpeedRun run_;
  VolumeShell shell_;
  platform::SilentOutput output_{[this] { return clock_.NowMs(); }, true};
  TWaveM module_{output_};
  std::unique_ptr<TObj> part_ = TObj::CreateBlank();
  std::unique_ptr<TMidiM> player_;
};

TEST_F(PlayerTest, AShortPieceIsQueuedWholeSoundsAndEndsByItself) {
  ASSERT_NE(player_->stream(), nullptr);
  const Bytes piece = Fixture("chord.mid");
  player_->SetLoop(false);
  player_->Play(*part_, piece);
  ASSERT_TRUE(player_->IsPlaying());
  EXPECT_TRUE(player_->MidiModuleTimer().isActive());
  PlayMs(1500);
  EXPECT_GT(Peak(), 1000);
  EXPECT_EQ(player_->state(), TMidiM::kFinished);
  EXPECT_TRUE(player_->IsPlaying());  // until the timer on this thread stops it
  player_->MidiModuleTimerTimer();
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_FALSE(player_->buffersSetUp());
  EXPECT_FALSE(player_->stream()->IsOpen());
  EXPECT_FALSE(player_->MidiModuleTimer().isActive());
}

TEST_F(PlayerTest, ALoopingPieceGoesOnUntilStoppedAndStopsWithEveryBufferBack) {
  const Bytes piece = Fixture("chord.mid");
  player_->SetLoop(true);
  player_->Play(*part_, piece);
  PlayMs(3000);
  EXPECT_TRUE(player_->IsPlaying());
  EXPECT_EQ(player_->state(), TMidiM::kPlaying);
  const size_t late = output_.played.size() - 44100;  // the last quarter second
  EXPECT_GT(Peak(late), 1000);
  player_->Stop();
  // Every buffer came back before the stop gave up waiting for them.
  EXPECT_EQ(player_->buffersWithStream(), 0);
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_FALSE(player_->stream()->IsOpen());
  EXPECT_EQ(player_->state(), TMidiM::kPlaying);
}

TEST_F(PlayerTest, ALongPieceKeepsEightBuffersQueuedAndStopsMidway) {
  const Bytes piece = Fixture("long.mid");
  player_->SetLoop(false);
  player_->Play(*part_, piece);
  PlayMs(2000);
  EXPECT_TRUE(player_->IsPlaying());
  EXPECT_GT(Peak(), 1000);
  player_->Stop();
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_FALSE(player_->buffersSetUp());
}

TEST_F(PlayerTest, NoStandardMidiFileDoesNotPlay) {
  const Bytes junk(100, 0x4D);
  player_->Play(*part_, junk);
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_FALSE(player_->MidiModuleTimer().isActive());
}

TEST_F(PlayerTest, TempoTakesTheRunSpeedOnceAndSkipsValuesBelowTwo) {
  const Bytes piece = Fixture("chord.mid");
  player_->Play(*part_, piece);
  run_.speed = 200;
  player_->SetTempo(100);
  EXPECT_EQ(player_->TempoPercent, 200);
  EXPECT_EQ(player_->appliedTempoPercent(), 200);
  player_->ReapplyTempo();
  player_->ReapplyTempo();
  EXPECT_EQ(player_->appliedTempoPercent(), 200);
  run_.speed = 100;
  player_->SetTempo(1);
  EXPECT_EQ(player_->appliedTempoPercent(), 200);
  EXPECT_EQ(player_->fileTempo(), 500000);  // before the first tempo event
  player_->Stop();
}

TEST_F(PlayerTest, VolumeScalesTheSynthesizerLineByTheMasterVolume) {
  const Bytes piece = Fixture("chord.mid");
  player_->Play(*part_, piece);
  struct Case {
    int32_t left, right, master, levelL, levelR;
  };
  const Case cases[] = {{4096, 4096, -1, 65535, 65535},
                        {2048, 0, -1, 32767, 0},
                        {8192, 4096, 50, 32767, 32767},  // capped at 4096 first
                        {4096, 1024, 10, 6543, 1631}};   // 409 and 102 first
  for (const Case& c : cases) {
    shell_.volume = c.master;
    player_->SetVolume(c.left, c.right);
    int32_t l = 0, r = 0;
    player_->stream()->GetLevels(l, r);
    EXPECT_EQ(l, c.levelL) << c.left << " " << c.master;
    EXPECT_EQ(r, c.levelR) << c.right << " " << c.master;
  }
  player_->Stop();
}

TEST_F(PlayerTest, SilentWhenTheSynthesizerLineIsAtZero) {
  const Bytes piece = Fixture("chord.mid");
  player_->Play(*part_, piece);
  player_->SetVolume(0, 0);
  PlayMs(600);
  EXPECT_EQ(Peak(), 0);
  player_->Stop();
}

struct PlacementCase {
  const char* name;
  double angle;
  int32_t alpha;
  double x;
  double scaleY;
  MidiPlacement expected;
};

TEST_F(PlayerTest, PlacementSetsTempoFromTheAngleAndVolumesFromAlphaAndPlace) {
  auto root = TObj::CreateBlank();
  root->width = 999;
  const PlacementCase cases[] = {
      {"as_written", 0, 255, 0, 1, {100, 4096, 4096}},
      {"minus_pi_doubles", -std::numbers::pi, 255, 0, 1, {200, 4096, 4096}},
      {"plus_pi_halves", std::numbers::pi, 255, 0, 1, {50, 4096, 4096}},
      {"alpha_128", 0, 128, 0, 1, {100, 2056, 2056}},
      {"left_edge", 0, 255, -500, -1, {100, 8192, 0}},
      {"place_ignored_without_negative_scale_y", 0, 255, -500, 1, {100, 4096, 4096}}};
  for (const PlacementCase& c : cases) {
    TObj& part = *part_;
    part.parent = root.get();
    part.angle = c.angle;
    part.alpha = c.alpha;
    part.x = c.x;
    part.scaleY = c.scaleY;
    const MidiPlacement p = player_->FromPart(part);
    EXPECT_EQ(p.tempoPercent, c.expected.tempoPercent) << c.name;
    EXPECT_EQ(p.left, c.expected.left) << c.name;
    EXPECT_EQ(p.right, c.expected.right) << c.name;
    part.parent = nullptr;
  }
}

}  // namespace
}  // namespace quillory::midim_test
