/*
 * Checks the silent output against a clock that the tests move by hand. The timing tests open a
 * device, prepare a buffer, call Write, add milliseconds to `now` and compare BytesPlayed with the
 * time passed at the format's byte rate. Nothing sleeps, so the counts are exact.
 */
#include "platform/Audioout.h"

#include <gtest/gtest.h>

#include <numeric>

namespace quillory::audioout_test {
namespace {

using platform::PcmFormat;
using platform::SilentOutput;

struct SilentFixture : ::testing::Test {
  uint64_t now = 5000;
  // The lambda reads `now` afresh at each call, so adding to it is all it takes to let time pass.
  SilentOutput output{[this] { return now; }, true};
};

TEST_F(SilentFixture, PositionFollowsTheClockAtTheFormatsByteRateAndStandsStillWhilePaused) {
  std::vector<uint8_t> ring(524288);
  auto device = output.Open(PcmFormat{});
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Prepare(ring.data(), ring.size(), true));
  EXPECT_EQ(device->BytesPlayed(), 0u);  // not written yet
  ASSERT_TRUE(device->Write());
  now += 10;
  // 10 ms at 176400 bytes a second, the rate of 16-bit stereo at 44100 Hz.
  EXPECT_EQ(device->BytesPlayed(), 1764u);
  device->Pause(true);
  now += 5000;
  EXPECT_EQ(device->BytesPlayed(), 1764u);
  device->Pause(false);
  now += 3000;  // past the end of the ring: the position counts on
  EXPECT_EQ(device->BytesPlayed(), 1764u + 529200u);
  EXPECT_FALSE(device->Done());
}

TEST_F(SilentFixture, KeepsEveryWholePieceInPlayingOrderAcrossTheLoop) {
  std::vector<uint8_t> ring(4 * 2048);
  // Each byte holds the number of its piece, 1 to 4, so one byte is enough to recognise a piece.
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint8_t>(i / 2048 + 1);
  auto device = output.Open(PcmFormat{});
  device->Prepare(ring.data(), ring.size(), true);
  device->Write();
  now += 11;  // 1940 bytes: no whole piece yet
  // Called for its effect: the output catches up with the clock when asked for its position.
  device->BytesPlayed();
  EXPECT_TRUE(output.played.empty());
  now += 60;  // 12524 bytes: six pieces, the ring looped once
  device->BytesPlayed();
  // Six pieces are 12288 bytes; the remaining 236 of the 12524 make no whole piece and stay out.
  ASSERT_EQ(output.played.size(), 6u * 2048);
  const uint8_t expected[] = {1, 2, 3, 4, 1, 2};
  for (size_t piece = 0; piece < 6; ++piece) EXPECT_EQ(output.played[piece * 2048], expected[piece]) << piece;
}

TEST_F(SilentFixture, AnUnloopedBufferEndsAtItsLength) {
  std::vector<uint8_t> pcm(22050);  // 8-bit mono 22050 Hz: one second
  auto device = output.Open(PcmFormat{1, 22050, 8});
  device->Prepare(pcm.data(), pcm.size(), false);
  device->Write();
  now += 500;
  EXPECT_EQ(device->BytesPlayed(), 11025u);
  EXPECT_FALSE(device->Done());
  // 2500 ms would be 55125 bytes, but without a loop the position stops at the buffer's 22050.
  now += 2000;
  EXPECT_EQ(device->BytesPlayed(), 22050u);
  EXPECT_TRUE(device->Done());
}

TEST_F(SilentFixture, RefusesAFormatWithoutBytes) {
  EXPECT_FALSE(output.Open(PcmFormat{0, 44100, 16}));
  EXPECT_FALSE(output.Open(PcmFormat{2, 0, 16}));
}

}  // namespace
}  // namespace quillory::audioout_test
