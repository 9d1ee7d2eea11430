// The MIDI stream over FluidSynth: events sound at their ticks at the tempo set, buffers come back in
// order on the stream's thread, a stop hands back every queued buffer, nothing plays before a restart,
// and the synthesizer line scales each side.
#include "platform/Midistream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace quillory::midistream_test {
namespace {

using platform::MidiStream;

// Loading the sound font takes seconds: the tests share one synthesizer.
MidiStream& Synth() {
  static const std::unique_ptr<MidiStream> synth = MidiStream::Create(platform::kGeneralMidiFont, 44100);
  return *synth;
}

void Put(std::vector<uint8_t>& out, uint32_t delta, uint32_t word) {
  for (uint32_t v : {delta, 0u, word})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Renders `frames` in blocks of 512 and returns them.
std::vector<int16_t> Render(MidiStream& s, int32_t frames) {
  std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
  for (int32_t done = 0; done < frames; done += 512)
    s.Render(out.data() + 2 * done, std::min(512, frames - done));
  return out;
}

// The first frame whose left or right sample is louder than `level`; -1 for none.
int32_t FirstSound(const std::vector<int16_t>& samples, int level = 64) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > level) return static_cast<int32_t>(i / 2);
  return -1;
}

class Stream : public ::testing::Test {
 protected:
  Stream() {
    EXPECT_TRUE(synth.Open([this](int32_t buffer) {
      std::lock_guard lock(m);
      done.push_back(buffer);
      threads.push_back(std::this_thread::get_id());
    }));
    synth.SetLevels(65535, 65535);
    Flush();
  }
  // Reverb tails of earlier tests die away while the stream is not started.
  void Flush() { Render(synth, 88200); }
  ~Stream() override { synth.Close(); }

  MidiStream& synth = Synth();
  std::mutex m;
  std::vector<int32_t> done;
  std::vector<std::thread::id> threads;
};

TEST_F(Stream, ANoteSoundsAtItsTickAtTheTempoSet) {
  struct Case {
    uint32_t tempo;
    int32_t onset;  // frames
  };
  for (const Case c : {Case{500000, 22050}, Case{250000, 11025}}) {
    synth.Close();
    ASSERT_TRUE(synth.Open(nullptr));
    Flush();
    std::vector<uint8_t> events;
    Put(events, 0, 0xC0);  // program 0
    Put(events, 96, 0x7F << 16 | 0x3C << 8 | 0x90);
    synth.SetTimeDivision(96);
    synth.SetTempo(c.tempo);
    ASSERT_TRUE(synth.Queue(0, events.data(), events.size()));
    ASSERT_TRUE(synth.Restart());
    const int32_t first = FirstSound(Render(synth, 30000));
    EXPECT_GE(first, c.onset) << c.tempo;
    EXPECT_LT(first, c.onset + 1024) << c.tempo;
  }
}

TEST_F(Stream, ATempoEventInTheStreamChangesTheTimeOfWhatFollows) {
  std::vector<uint8_t> events;
  Put(events, 0, 0x01000000u | 250000);
  Put(events, 96, 0x7F << 16 | 0x3C << 8 | 0x90);
  synth.SetTimeDivision(96);
  ASSERT_TRUE(synth.Queue(0, events.data(), events.size()));
  ASSERT_TRUE(synth.Restart());
  const int32_t first = FirstSound(Render(synth, 30000));
  EXPECT_GE(first, 11025);
  EXPECT_LT(first, 11025 + 1024);
}

TEST_F(Stream, PlayedBuffersComeBackInOrderOnTheStreamsThread) {
  std::vector<uint8_t> a, b, c;
  Put(a, 0, 0xC0);
  Put(b, 10, 0x40 << 16 | 0x3C << 8 | 0x90);
  Put(c, 10, 0x3C << 8 | 0x80);
  synth.Queue(7, a.data(), a.size());
  synth.Queue(3, b.data(), b.size());
  synth.Queue(5, c.data(), c.size());
  Render(synth, 44100);
  synth.WaitIdle();
  EXPECT_TRUE(done.empty());  // not started: nothing played
  synth.Restart();
  Render(synth, 44100);
  synth.WaitIdle();
  EXPECT_EQ(done, (std::vector<int32_t>{7, 3, 5}));
  for (const std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(Stream, AStopHandsBackEveryQueuedBufferAndNothingOfThemSounds) {
  std::vector<uint8_t> a;
  Put(a, 0, 0xC0);
  Put(a, 10, 0x7F << 16 | 0x3C << 8 | 0x90);
  synth.Queue(0, a.data(), a.size());
  synth.Queue(1, a.data(), a.size());
  ASSERT_TRUE(synth.Stop());
  synth.WaitIdle();
  EXPECT_EQ(done, (std::vector<int32_t>{0, 1}));
  synth.Restart();
  EXPECT_EQ(FirstSound(Render(synth, 8192)), -1);
}

TEST_F(Stream, TheSynthesizerLineScalesEachSide) {
  std::vector<uint8_t> a;
  Put(a, 0, 0xC0);
  Put(a, 0, 0x7F << 16 | 0x3C << 8 | 0x90);
  synth.SetLevels(0, 65535);
  int32_t l = 0, r = 0;
  synth.GetLevels(l, r);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 65535);
  synth.Queue(0, a.data(), a.size());
  synth.Restart();
  const std::vector<int16_t> out = Render(synth, 8192);
  int32_t left = 0, right = 0;
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    left = std::max(left, std::abs(static_cast<int32_t>(out[i])));
    right = std::max(right, std::abs(static_cast<int32_t>(out[i + 1])));
  }
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 1000);
}

}  // namespace
}  // namespace quillory::midistream_test
