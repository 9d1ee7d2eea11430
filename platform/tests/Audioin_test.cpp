#include "platform/Audioin.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillory::audioin_test {
namespace {

using platform::CaptureRing;
using platform::FedInput;
using platform::PcmFormat;

// Byte i of the feed is i mod 251, so any byte tells where in the feed it came from.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  return bytes;
}

struct Collected {
  std::vector<uint8_t> bytes;
  int buffers = 0;
};

Collected CollectAll(CaptureRing& ring, uint8_t silence) {
  Collected out;
  ring.Collect(
      [&](const uint8_t* data, size_t bytes) {
        out.bytes.insert(out.bytes.end(), data, data + bytes);
        ++out.buffers;
      },
      silence);
  return out;
}

struct FedFixture : ::testing::Test {
  uint64_t now = 7000;
  FedInput input{[this] { return now; }, Counting(251 * 40)};
  PcmFormat mono8{1, 11025, 8};
};

TEST_F(FedFixture, HandsOverWholeBuffersOfTheFeedAtTheFormatsRate) {
  CaptureRing ring(128, 2048);
  auto device = input.Open(mono8, ring);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Start());
  now += 1000;  // 11025 bytes: five whole buffers
  device->CatchUp();
  EXPECT_EQ(device->BytesCaptured(), 11025u);
  const Collected got = CollectAll(ring, 128);
  ASSERT_EQ(got.buffers, 5);
  EXPECT_EQ(got.bytes, std::vector<uint8_t>(Counting(5 * 2048)));
  EXPECT_EQ(CollectAll(ring, 128).buffers, 0);  // each buffer is handed over once
}

TEST_F(FedFixture, AFullRingDropsWhatArrivesAndCollectionPutsSilenceInItsPlaceSoLaterSoundStaysInStep) {
  CaptureRing ring(4, 2048);
  auto device = input.Open(mono8, ring);
  device->Start();
  now += 7 * 2048 * 1000 / 11025 + 1;  // seven buffers arrive, nobody collects
  device->CatchUp();
  EXPECT_EQ(ring.Published(), 4u);
  EXPECT_EQ(ring.Dropped(), 3u);
  const Collected first = CollectAll(ring, 128);
  ASSERT_EQ(first.buffers, 4);
  EXPECT_EQ(first.bytes, Counting(4 * 2048));  // the stall did not overwrite what waited

  now += 2 * 2048 * 1000 / 11025 + 1;  // two more buffers after the stall
  device->CatchUp();
  const Collected second = CollectAll(ring, 128);
  ASSERT_EQ(second.buffers, 5);
  for (size_t i = 0; i < 3 * 2048; ++i) ASSERT_EQ(second.bytes[i], 128) << i;
  const std::vector<uint8_t> feed = Counting(251 * 40);
  for (size_t i = 0; i < 2 * 2048; ++i)
    ASSERT_EQ(second.bytes[3 * 2048 + i], feed[(7 * 2048 + i) % feed.size()]) << i;
}

TEST_F(FedFixture, DiscardForgetsWhatWaitsAndTheRingTakesNewSound) {
  CaptureRing ring(4, 2048);
  auto device = input.Open(mono8, ring);
  device->Start();
  now += 4 * 2048 * 1000 / 11025 + 1;
  device->CatchUp();
  ring.Discard();
  EXPECT_EQ(CollectAll(ring, 128).buffers, 0);
  now += 2048 * 1000 / 11025 + 1;
  device->CatchUp();
  EXPECT_EQ(ring.Dropped(), 0u);
  EXPECT_EQ(CollectAll(ring, 128).buffers, 1);
}

TEST_F(FedFixture, DiscardAlsoForgetsTheDropsSoNoSilenceForThemComesLater) {
  CaptureRing ring(4, 2048);
  auto device = input.Open(mono8, ring);
  device->Start();
  now += 10 * 2048 * 1000 / 11025 + 1;  // a long wait: four kept, six dropped
  device->CatchUp();
  ASSERT_EQ(ring.Dropped(), 6u);
  EXPECT_EQ(ring.Waiting(), 4u);
  ring.Discard();
  EXPECT_EQ(ring.Waiting(), 0u);
  now += 2048 * 1000 / 11025 + 1;
  device->CatchUp();
  const Collected got = CollectAll(ring, 128);
  ASSERT_EQ(got.buffers, 1);
  const std::vector<uint8_t> feed = Counting(251 * 40);
  EXPECT_EQ(got.bytes[0], feed[10 * 2048 % feed.size()]);
}

TEST(AlsaInputTest, RefusesFormatsItCannotCapture) {
  auto input = platform::MakeAlsaInput("null");
  CaptureRing ring(4, 2048);
  for (const PcmFormat& format : {PcmFormat{3, 44100, 16}, PcmFormat{2, 0, 16}, PcmFormat{1, 8000, 24}})
    EXPECT_FALSE(input->Open(format, ring)) << format.channels << " " << format.rate << " " << format.bits;
  CaptureRing odd(4, 2047);  // a buffer must hold whole frames
  EXPECT_FALSE(input->Open(PcmFormat{2, 44100, 16}, odd));
}

// ALSA's null PCM captures silence as fast as it is read, so the capture thread fills the whole ring and
// then drops; the ring the screen recording uses is as big as it will be there.
TEST(AlsaInputTest, TheCaptureThreadFillsTheRingFromTheNullDeviceThroughThePlug) {
  auto input = platform::MakeAlsaInput("null");
  CaptureRing ring(64, 4096);
  auto device = input->Open(PcmFormat{2, 22050, 16}, ring);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Start());
  for (int spin = 0; spin < 100000000 && ring.Dropped() == 0; ++spin) std::this_thread::yield();
  device->Stop();
  ASSERT_EQ(ring.Published(), 64u);
  EXPECT_GT(ring.Dropped(), 0u);
  EXPECT_GE(device->BytesCaptured(), (64 + ring.Dropped()) * 4096);
  // The drops after the last buffer wait for the next buffer to be placed before it.
  const Collected got = CollectAll(ring, 0);
  EXPECT_EQ(got.buffers, 64);
  EXPECT_EQ(got.bytes, std::vector<uint8_t>(got.bytes.size(), 0));
}

}  // namespace
}  // namespace quillory::audioin_test
