#include "media/Screenrecsound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Filem.h"
#include "core/Vfile.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::screenrecsound_test {
namespace {

// 16-bit mono samples of 1000 (a DC offset with no sound) at 11025 Hz: 22050 bytes a second.
std::vector<uint8_t> OffsetFeed() {
  std::vector<uint8_t> feed(4096);
  for (size_t i = 0; i < feed.size(); i += 2) {
    feed[i] = 1000 & 0xFF;
    feed[i + 1] = 1000 >> 8;
  }
  return feed;
}

class RecordingSound : public ::testing::Test {
 protected:
  RecordingSound() : previous_(InstallFileM(&cache_)) {}
  ~RecordingSound() override { InstallFileM(previous_); }

  testing::ManualClock clock;
  platform::FedInput input{[this] { return clock.NowMs(); }, OffsetFeed()};
  TFileM cache_{16 << 20};
  TFileM* previous_;
};

TEST_F(RecordingSound, TheStartWaitsSoundIsDroppedAndTheRestLosesItsOffset) {
  ScreenRecordingSound sound(input);
  ASSERT_TRUE(sound.OpenWaveIn(4));  // 11025 Hz, 16 bits, mono
  EXPECT_EQ(input.lastFormat.rate, 11025u);
  EXPECT_EQ(input.lastFormat.bits, 16);
  EXPECT_EQ(input.lastFormat.channels, 1);
  clock.Advance(2000);  // the start wait
  sound.DropCaptured();
  clock.Advance(1000);
  TVFile out(cache_.scratchFile(), "*RecSound");
  out.Clear();
  sound.Drain(out);
  const int64_t size = out.GetSize();
  // About one second: whole buffers of what came after the drop, none of the two seconds before.
  EXPECT_GE(size, 4 * 4096);
  EXPECT_LE(size, 6 * 4096);
  const std::vector<uint8_t> bytes = *out.ReadWhole();
  EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0));
  sound.CloseWaveIn();
  EXPECT_FALSE(sound.opened());
}

TEST_F(RecordingSound, NoDeviceOrARefusalRecordsNothing) {
  ScreenRecordingSound sound(input);
  input.present = false;
  EXPECT_FALSE(sound.OpenWaveIn(12));
  input.present = true;
  input.refuse = true;
  EXPECT_FALSE(sound.OpenWaveIn(12));
  TVFile out(cache_.scratchFile(), "*RecSound");
  out.Clear();
  clock.Advance(1000);
  sound.Drain(out);
  EXPECT_EQ(out.GetSize(), 0);
}

}  // namespace
}  // namespace quillory::screenrecsound_test
