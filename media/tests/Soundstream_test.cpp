/*
 * Checks the stored sound format from both ends: WAV files and plain samples are turned into coded
 * streams, and those streams are decoded or read sample by sample again. Fixture files give the
 * exact bytes for short sounds, random walks bound the loss over long ones, and damaged headers
 * and WAV files built in memory show what is refused. The streams live in a scratch file of a
 * private cache. A stored stream is a 26-byte header followed by its data, and the header's cbSize
 * tells coded data (1) from plain data (0).
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "media/Soundcompress.h"
#include "media/Soundstream.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"
#include "shell/Services.h"

namespace quillory::soundstream_test {
namespace {

using Bytes = std::vector<uint8_t>;

std::string FixturePath(const std::string& name) { return std::string(QUILLORY_FIXTURES) + "/sound/" + name; }

// A file that cannot be opened gives an empty vector, so tests that go on to read header bytes
// depend on the fixtures being there.
Bytes Fixture(const std::string& name) {
  std::ifstream file(FixturePath(name), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The fixture WAV files of make_sound.py carry an 18-byte fmt chunk, so their data chunk's size is at
// 42 and its bytes start at 46.
Bytes WavData(const Bytes& wav) {
  // Only the low two bytes of the size are read, which is enough for fixtures with less than 64
  // KiB of data.
  const size_t size = wav[42] | wav[43] << 8;
  return Bytes(wav.begin() + 46, wav.begin() + 46 + static_cast<std::ptrdiff_t>(size));
}

class SoundStreamTest : public ::testing::Test {
 protected:
  // The running count gives each stream its own name, so streams of one test never share bytes.
  // The position is put back to 0 after filling.
  std::unique_ptr<TVFile> Stream(const Bytes& bytes = {}) {
    auto stream = std::make_unique<TVFile>(scratch_.get(), "sound" + std::to_string(++count_));
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream->Seek(0);
    return stream;
  }
  // Reads the whole stream and leaves its position at the end. A test that cares about the
  // position has to check it before calling this.
  static Bytes Contents(TVFile& stream) {
    Bytes bytes(static_cast<size_t>(stream.GetSize()));
    stream.Seek(0).Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
  }
  // The size of the stream the coder works in for a while. Tests expect 0 here once an operation
  // is done, so that no leftovers stay in the scratch file.
  int64_t TempSize() { return TVFile(scratch_.get(), kTempWaveDataName).GetSize(); }

  TFileM cache_{8 << 20};
  // Opened from cache_, so it is declared after it and is released before it.
  std::unique_ptr<TPFile> scratch_ = cache_.OpenFile("").file;
  int count_ = 0;
};

const char* const kCodedCases[] = {"edges16", "stereo16", "edges8", "stereo8"};

TEST_F(SoundStreamTest, ImportedAndWrittenStreamsHoldTheCodesByteForByte) {
  for (const std::string name : kCodedCases) {
    SCOPED_TRACE(name);
    const Bytes expected = Fixture(name + ".snd");
    // Guards the header reads below: a missing fixture would be empty, and a stream of just the
    // 26-byte header would prove nothing about the codes.
    ASSERT_GT(expected.size(), 26u);
    const Bytes pcm = WavData(Fixture(name + ".wav"));
    const WaveFormat stored = WaveFormat::FromBytes(expected.data());
    auto imported = Stream(Bytes(300, 0x77));  // what a longer stream held before is cut off
    // The import returns the length in whole milliseconds, rounded down from the plain byte count
    // and the byte rate and not from the shorter coded size.
    EXPECT_EQ(TWaveM::ImportWavFile(FixturePath(name + ".wav"), *imported),
              static_cast<int64_t>(pcm.size()) * 1000 / stored.nAvgBytesPerSec);
    EXPECT_EQ(Contents(*imported), expected);

    auto source = Stream(pcm);
    auto written = Stream(Bytes(100, 0xEE));  // the writer empties what was there
    WaveFormat format = WaveFormat::FromBytes(expected.data());
    // The writer is handed plain samples, so the format says plain. It sets the coded mark itself,
    // as the comparison with the fixture shows.
    format.cbSize = 0;
    TWaveM::WriteSoundStream(format, *source, *written);
    EXPECT_EQ(Contents(*written), expected);
    EXPECT_EQ(Contents(*source), pcm);
    EXPECT_EQ(TempSize(), 0);

    // What our writers store is never cut by the decoder's cap.
    TWaveData sound(written.get(), nullptr);
    // Offset 14 holds the bits per sample and offset 2 the channels. For 16-bit stereo the plain
    // byte count is divided by 2 and by 2 again.
    EXPECT_EQ(sound.frameCount(), static_cast<int64_t>(pcm.size()) / (expected[14] / 8) / expected[2]);
  }
}

TEST_F(SoundStreamTest, DecodingGivesTheSamplesOfTheCodes) {
  for (const std::string name : kCodedCases) {
    SCOPED_TRACE(name);
    const Bytes coded = Fixture(name + ".snd");
    auto source = Stream(coded);
    // The seven bytes put in first must be gone afterwards: decoding replaces the destination and
    // does not append.
    auto decoded = Stream(Bytes(7, 1));
    WaveFormat format;
    TWaveM::DecodeSoundStream(format, *source, *decoded);
    EXPECT_EQ(Contents(*decoded), Fixture(name + ".decoded"));
    WaveFormat expected = WaveFormat::FromBytes(coded.data());
    // The decoded data is plain, so the returned format differs from the stored one in this mark
    // alone.
    expected.cbSize = 0;
    EXPECT_EQ(format, expected);
    EXPECT_EQ(Contents(*source), coded);
  }
}

TEST_F(SoundStreamTest, ReadersAlternateChannelsOverOneCodeStream) {
  // Left 400, -32768, 0 and right -400, 32767, 0: the right channel's predictor is its own.
  auto stream = Stream(Fixture("stereo16.snd"));
  TWaveData sound(stream.get(), nullptr);
  ASSERT_EQ(sound.frameCount(), 4);
  const int32_t expected[] = {400, -400, 400, -396};
  for (int i = 0; i < 4; i += 2) {
    // Left and right are read in turn because their codes are interleaved in one stream. Each call
    // takes the next code, so skipping a side would hand its code to the other.
    EXPECT_EQ(sound.ReadSample16L(), expected[i]);
    EXPECT_EQ(sound.ReadSample16R(), expected[i + 1]);
  }
  auto nibbles = Stream(Fixture("stereo8.snd"));
  TWaveData sound8(nibbles.get(), nullptr);
  const Bytes decoded = Fixture("stereo8.decoded");
  // The 8-bit readers return values around zero, and adding 128 gives back the unsigned byte of
  // the decoded fixture.
  for (size_t i = 0; i < decoded.size(); ++i)
    EXPECT_EQ((i % 2 ? sound8.ReadSample8R() : sound8.ReadSample8L()) + 128, decoded[i]) << i;
}

TEST_F(SoundStreamTest, PlainSixteenBitStreamIsCompressedWhenOpened) {
  auto stream = Stream(Fixture("plain16.snd"));
  TWaveData sound(stream.get(), nullptr);
  // Opening leaves the position on the first code, right after the header. This has to be checked
  // before Contents moves it.
  EXPECT_EQ(stream->Position(), 26);
  EXPECT_EQ(Contents(*stream), Fixture("edges16.snd"));
  EXPECT_EQ(sound.format().cbSize, 1);
  EXPECT_EQ(TempSize(), 0);
  const Bytes decoded = Fixture("edges16.decoded");
  ASSERT_EQ(sound.frameCount(), static_cast<int64_t>(decoded.size() / 2));
  // Contents has moved the stream since it was opened, so these reads also show that the reader
  // does not rely on the position being left alone.
  for (size_t i = 0; i < decoded.size(); i += 2)
    EXPECT_EQ(sound.ReadSample16L(), static_cast<int16_t>(decoded[i] | decoded[i + 1] << 8));
  // Coded once: a second open changes nothing.
  TWaveData again(stream.get(), nullptr);
  EXPECT_EQ(Contents(*stream), Fixture("edges16.snd"));
}

TEST_F(SoundStreamTest, PlainEightBitStreamIsCodedByCompress8Only) {
  Bytes plain = Fixture("edges8.snd");
  // Keeps only the fixture's header and puts the uncoded samples behind it, which makes the plain
  // counterpart of the same sound.
  plain.resize(26);
  const Bytes pcm = WavData(Fixture("edges8.wav"));
  plain.insert(plain.end(), pcm.begin(), pcm.end());
  plain[16] = 0;  // cbSize: plain
  auto stream = Stream(plain);
  TWaveData sound(stream.get(), nullptr);
  EXPECT_EQ(sound.frameCount(), 0);  // plain 8-bit data is not read as codes
  // Compress16 leaves 8-bit sound as it is, so calling the wrong one of the two does no harm to
  // the stream.
  sound.Compress16(*stream);
  EXPECT_EQ(Contents(*stream), plain);
  // Besides rewriting the stream this updates the open sound: its frame count goes from 0 to 10
  // and it can be read at once, without opening it again.
  sound.Compress8(*stream);
  EXPECT_EQ(stream->Position(), 26);
  EXPECT_EQ(Contents(*stream), Fixture("edges8.snd"));
  EXPECT_EQ(sound.frameCount(), 10);
  EXPECT_EQ(sound.format().cbSize, 1);
  for (const uint8_t expected : Fixture("edges8.decoded")) EXPECT_EQ(sound.ReadSample8L() + 128, expected);
}

TEST_F(SoundStreamTest, WriterStoresWidthsWithoutCodesPlain) {
  // Seven bytes are not a whole number of 3-byte frames. The writer stores them unchanged and
  // records 7 as the byte count.
  const Bytes pcm = {1, 2, 3, 4, 5, 6, 7};
  auto source = Stream(pcm);
  auto destination = Stream();
  const WaveFormat format{1, 1, 8000, 24000, 3, 24, 0};
  TWaveM::WriteSoundStream(format, *source, *destination);
  const auto header = SoundHeader{format, 0, 7}.ToBytes();
  Bytes expected(header.begin(), header.end());
  expected.insert(expected.end(), pcm.begin(), pcm.end());
  EXPECT_EQ(Contents(*destination), expected);
  TWaveData sound(destination.get(), nullptr);
  // There is no reader for 24-bit samples, so the sound opens as empty, and opening does not
  // rewrite the stream either.
  EXPECT_EQ(sound.frameCount(), 0);
  EXPECT_EQ(Contents(*destination), expected);
}

TEST_F(SoundStreamTest, ImportSkipsOtherChunksAndCompletesShortFormat) {
  // LIST before fmt, a 16-byte fmt chunk, a padded chunk before data and one after it.
  auto stream = Stream();
  // 0 is a valid length here: the sound is shorter than a millisecond. A refused file would give
  // -1.
  EXPECT_EQ(TWaveM::ImportWavFile(FixturePath("chunks16.wav"), *stream), 0);
  EXPECT_EQ(Contents(*stream), Fixture("edges16.snd"));
}

// Round trips: within 3 of every 16-bit sample while steps stay below 32768; 8-bit exact while they
// stay within 127.
TEST_F(SoundStreamTest, RoundTripStaysWithinTheCodeAccuracy) {
  // A fixed seed makes each run use the same samples, so a failure can be repeated.
  std::mt19937 random(34);
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::vector<int16_t> samples(200000);
    // Each channel walks on its own level, so the steps between neighbouring samples of one
    // channel stay bounded even though the channels are interleaved.
    int32_t level[2] = {0, 0};
    for (size_t i = 0; i < samples.size(); ++i) {
      int32_t& v = level[i % channels];
      // The first 2500 of each 5000 samples move by at most 200 and the rest by at most 16000.
      // Both stay below the step of 32768 up to which the accuracy of 3 holds.
      const int32_t spread = i % 5000 < 2500 ? 200 : 16000;  // both one- and two-byte codes
      v = std::clamp<int32_t>(v + static_cast<int32_t>(random() % (2 * spread + 1)) - spread, -32768, 32767);
      samples[i] = static_cast<int16_t>(v);
    }
    Bytes pcm(2 * samples.size());
    // The copy takes the samples in the machine's byte order, which has to be little-endian to
    // match the stream.
    std::memcpy(pcm.data(), samples.data(), pcm.size());
    const WaveFormat format{1,
                            static_cast<uint16_t>(channels),
                            44100,
                            44100u * 2 * channels,
                            static_cast<uint16_t>(2 * channels),
                            16,
                            0};
    auto source = Stream(pcm);
    auto coded = Stream();
    auto decoded = Stream();
    TWaveM::WriteSoundStream(format, *source, *coded);
    WaveFormat back;
    TWaveM::DecodeSoundStream(back, *coded, *decoded);
    const Bytes out = Contents(*decoded);
    ASSERT_EQ(out.size(), pcm.size());
    int worst = 0;
    for (size_t i = 0; i < samples.size(); ++i)
      worst = std::max(worst, std::abs(static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8) - samples[i]));
    // The worst error over the whole run is compared, so an error that added up from sample to
    // sample would be caught as well.
    EXPECT_LE(worst, 3);

    Bytes pcm8(150001);  // odd: the last byte leaves a single nibble
    int32_t at[2] = {128, 128};
    for (size_t i = 0; i < pcm8.size(); ++i) {
      int32_t& v = at[i % channels];
      // random() % 255 - 127 lies between -127 and 127, just within the steps that 8-bit codes
      // keep exactly. That is why the result below is compared for equality and not with a
      // tolerance.
      v = std::clamp<int32_t>(v + static_cast<int32_t>(random() % 255) - 127, 0, 255);
      pcm8[i] = static_cast<uint8_t>(v);
    }
    const WaveFormat format8{
        1, static_cast<uint16_t>(channels), 8000, 8000u * channels, static_cast<uint16_t>(channels), 8, 0};
    auto source8 = Stream(pcm8);
    // The streams of the 16-bit round are used again, which relies on the writer and the decoder
    // each emptying their destination.
    TWaveM::WriteSoundStream(format8, *source8, *coded);
    TWaveM::DecodeSoundStream(back, *coded, *decoded);
    // A stereo stream of an odd byte count still gives back every byte the writer stored.
    EXPECT_EQ(Contents(*decoded), pcm8);
  }
}

// --- headers the decoder cannot read, and false counts ---

Bytes WithField(Bytes bytes, size_t offset, uint32_t value, int size) {
  // Writes the value with its low byte first into a copy. The offsets used below are 2 for
  // channels, 4 for the rate, 14 for bits, 16 for cbSize, 18 for the data offset and 22 for the
  // plain byte count.
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

TEST_F(SoundStreamTest, UnreadableHeaderIsAnEmptySoundAndStaysAsItIs) {
  const Bytes coded = Fixture("edges16.snd");
  const Bytes coded8 = Fixture("edges8.snd");
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"shorter than a header", Bytes(coded.begin(), coded.begin() + 25)},
      {"no channels", WithField(coded, 2, 0, 2)},
      {"three channels", WithField(coded, 2, 3, 2)},
      {"24 bits", WithField(coded, 14, 24, 2)},
      {"plain 24 bits", WithField(WithField(coded, 14, 24, 2), 16, 0, 2)},
      {"12 bits", WithField(coded, 14, 12, 2)},
      {"rate 0", WithField(coded, 4, 0, 4)},
      {"plain 8-bit data", WithField(coded8, 16, 0, 2)},
      {"negative data offset", WithField(coded, 18, 0xFFFFFFF0u, 4)},
      {"negative PCM byte count", WithField(coded, 22, 0x80000000u, 4)},
      {"data offset past the end", WithField(coded, 18, 1000, 4)},
  };
  // Each damaged header must give an empty sound without an attempt to repair or compress the
  // stream. Decoding empties its destination even then, so old bytes cannot be mistaken for the
  // result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = Stream(c.bytes);
    TWaveData sound(stream.get(), nullptr);
    EXPECT_EQ(sound.frameCount(), 0);
    EXPECT_EQ(Contents(*stream), c.bytes);
    auto decoded = Stream(Bytes(5, 1));
    WaveFormat format;
    TWaveM::DecodeSoundStream(format, *stream, *decoded);
    EXPECT_EQ(decoded->GetSize(), 0);
  }
}

TEST_F(SoundStreamTest, FalseCountIsCappedByTheCodes) {
  // 18 code bytes hold at most 18 16-bit samples or 36 8-bit ones, whatever the header claims.
  const struct {
    const char* fixture;
    int64_t frames;
    int64_t decodedBytes;
  } cases[] = {
      {"edges16.snd", 18, 36}, {"stereo16.snd", 7, 28}, {"edges8.snd", 24, 24}, {"stereo8.snd", 7, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // The header now claims the largest positive 32-bit count. Trusting it would mean reading far
    // past the data, so the frames are limited by the code bytes that are there.
    const Bytes bytes = WithField(Fixture(c.fixture), 22, 0x7FFFFFFF, 4);
    auto stream = Stream(bytes);
    TWaveData sound(stream.get(), nullptr);
    EXPECT_EQ(sound.frameCount(), c.frames);
    auto decoded = Stream();
    WaveFormat format;
    TWaveM::DecodeSoundStream(format, *stream, *decoded);
    // The decoded size follows from the capped frames: 18 mono 16-bit frames are 36 bytes, and 7
    // stereo 16-bit frames are 28.
    EXPECT_EQ(decoded->GetSize(), c.decodedBytes);
  }
}

TEST_F(SoundStreamTest, PlayerRefusesTheWritersButOpensPlainSound) {
  // The flag is global and outlives the test, so it is cleared on the last line. The checks
  // between use EXPECT, which lets the test always get there.
  ModeFlags().player = true;
  const Bytes marker(30, 0x5A);
  auto destination = Stream(marker);
  auto pcm = Stream(WavData(Fixture("edges8.wav")));
  // In player mode writing, importing and decoding leave their destination alone. Of the three
  // only the import reports it, with -1, so the marker bytes are what proves the other two.
  TWaveM::WriteSoundStream(WaveFormat::FromBytes(Fixture("edges8.snd").data()), *pcm, *destination);
  EXPECT_EQ(Contents(*destination), marker);
  EXPECT_EQ(TWaveM::ImportWavFile(FixturePath("edges8.wav"), *destination), -1);
  EXPECT_EQ(Contents(*destination), marker);
  auto coded = Stream(Fixture("edges8.snd"));
  WaveFormat format;
  TWaveM::DecodeSoundStream(format, *coded, *destination);
  EXPECT_EQ(Contents(*destination), marker);

  const Bytes plain8 = WithField(Fixture("edges8.snd"), 16, 0, 2);
  auto stream8 = Stream(plain8);
  TWaveData sound8(stream8.get(), nullptr);
  sound8.Compress8(*stream8);
  EXPECT_EQ(Contents(*stream8), plain8);

  // Opening a plain 16-bit sound still codes it in place in player mode, unlike the explicit
  // Compress8 above, because the readers work on codes.
  auto plain = Stream(Fixture("plain16.snd"));
  TWaveData sound(plain.get(), nullptr);
  EXPECT_EQ(Contents(*plain), Fixture("edges16.snd"));
  ModeFlags().player = false;
}

// --- WAV files built here byte by byte ---

void Put(Bytes& b, const char* text) { b.insert(b.end(), text, text + 4); }
// Appends the low `size` bytes of the value, lowest first, as RIFF files store their numbers.
void Put(Bytes& b, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Describes a fmt chunk whose defaults make a valid 8000 Hz 8-bit mono sound. A test names only
// the field it wants to spoil, and align and avg follow the other fields unless they are given.
struct Fmt {
  uint32_t tag = 1, channels = 1, rate = 8000, bits = 8;
  int64_t align = -1, avg = -1;  // -1: consistent with the rest
  uint32_t size = 16;            // the chunk's length; beyond 16 filled with zeros
};

Bytes FmtChunk(const Fmt& f) {
  Bytes b;
  Put(b, "fmt ");
  Put(b, f.size, 4);
  // For 16-bit stereo this gives 2 * 16 / 8 = 4 bytes per frame, and the byte rate below is the
  // rate times this value.
  const uint32_t align = f.align >= 0 ? static_cast<uint32_t>(f.align) : f.channels * f.bits / 8;
  Put(b, f.tag, 2);
  Put(b, f.channels, 2);
  Put(b, f.rate, 4);
  Put(b, f.avg >= 0 ? static_cast<uint32_t>(f.avg) : f.rate * align, 4);
  Put(b, align, 2);
  Put(b, f.bits, 2);
  // Comes to 8 + f.size in each case. A size of 14 gives 8 + 16 - 2 = 22 and cuts off the bits
  // field, while 40 gives 48 with zeros at the end.
  b.resize(8 + std::max<size_t>(f.size, 16) - (f.size < 16 ? 16 - f.size : 0), 0);
  if (f.size % 2) b.push_back(0);
  return b;
}

// The size argument lets the header claim a length the body does not have. The padding byte
// follows the real body and is not counted in the size, as RIFF asks for chunks of odd length.
Bytes Chunk(const char* id, const Bytes& body, int64_t size = -1) {
  Bytes b;
  Put(b, id);
  Put(b, size >= 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);
  return b;
}

// The size written by default covers the form name and the chunks but not the 8 bytes before them.
// A caller may pass another one to make a false claim.
Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE", int64_t size = -1) {
  Bytes body;
  Put(body, form);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  Put(b, "RIFF");
  Put(b, size >= 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Values from 128 to 134 in a repeating pattern, so the samples are valid and easy to code at any
// length.
Bytes Data(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(128 + (i % 7));
  return b;
}

// Drops the last n bytes to imitate a file that breaks off. n must not exceed the size, or the
// subtraction would wrap around.
Bytes Cut(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}

TEST_F(SoundStreamTest, ImportRefusesWhatNoDecoderReadsAndWritesNothing) {
  const Bytes d = Chunk("data", Data(100));
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty file", {}},
      {"no RIFF", Chunk("LIST", Data(20))},
      {"RIFF of another form", Riff({FmtChunk({}), d}, "AVI ")},
      {"no fmt", Riff({d})},
      {"fmt of 14 bytes", Riff({FmtChunk({.size = 14}), d})},
      {"fmt over 64 KiB", Riff({FmtChunk({.size = 65538}), d})},
      {"fmt cut by the file's end", Cut(Riff({FmtChunk({.size = 40})}), 10)},
      {"float samples", Riff({FmtChunk({.tag = 3, .bits = 32}), d})},
      {"extensible format", Riff({FmtChunk({.tag = 0xFFFE, .size = 40}), d})},
      {"no channels", Riff({FmtChunk({.channels = 0}), d})},
      {"three channels", Riff({FmtChunk({.channels = 3}), d})},
      {"24 bits", Riff({FmtChunk({.bits = 24}), d})},
      {"12 bits", Riff({FmtChunk({.bits = 12}), d})},
      {"rate 0", Riff({FmtChunk({.rate = 0}), d})},
      {"rate 192001", Riff({FmtChunk({.rate = 192001}), d})},
      {"block align 0", Riff({FmtChunk({.align = 0}), d})},
      {"block align too large", Riff({FmtChunk({.channels = 2, .bits = 16, .align = 8}), d})},
      {"byte rate 0", Riff({FmtChunk({.avg = 0}), d})},
      {"byte rate off by one", Riff({FmtChunk({.avg = 8001}), d})},
      {"no data", Riff({FmtChunk({})})},
      {"data of size 0", Riff({FmtChunk({}), Chunk("data", {})})},
      {"data before fmt", Riff({d, FmtChunk({})})},
      {"data header only, past the file", Cut(Riff({FmtChunk({}), Chunk("data", {}, 100)}), 0)},
  };
  // The destination starts with marker bytes, so the check covers the order of work too: a file
  // has to be judged completely before the destination is emptied.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes marker(40, 0x3C);
    auto destination = Stream(marker);
    EXPECT_EQ(TWaveM::ImportWavFile(MemorySource(c.file), *destination), -1);
    EXPECT_EQ(Contents(*destination), marker);
  }
  auto destination = Stream();
  // A file that does not exist is refused with the same -1 as a malformed one, and nothing is
  // created in the destination.
  EXPECT_EQ(TWaveM::ImportWavFile(FixturePath("no-such.wav"), *destination), -1);
  EXPECT_EQ(destination->GetSize(), 0);
}

TEST_F(SoundStreamTest, ImportReturnsTheLengthAndTakesWhatTheFileHolds) {
  const struct {
    const char* name;
    Bytes file;
    int64_t ms;
    int32_t pcmBytes;
    uint32_t rate;
  } cases[] = {
      {"one second", Riff({FmtChunk({}), Chunk("data", Data(8000))}), 1000, 8000, 8000},
      {"highest rate, odd data", Riff({FmtChunk({.rate = 192000}), Chunk("data", Data(19201))}), 100, 19201,
       192000},
      {"lowest rate", Riff({FmtChunk({.rate = 1}), Chunk("data", Data(3))}), 3000, 3, 1},
      {"stereo 16-bit", Riff({FmtChunk({.channels = 2, .bits = 16}), Chunk("data", Data(3200))}), 100, 3200,
       8000},
      {"RIFF size beyond the file", Riff({FmtChunk({}), Chunk("data", Data(800))}, "WAVE", 0xFFFFFFF0u), 100,
       800, 8000},
      {"data cut short by the file's end", Cut(Riff({FmtChunk({}), Chunk("data", Data(1600))}), 800), 100,
       800, 8000},
      {"fmt of 64 KiB", Riff({FmtChunk({.size = 65536}), Chunk("data", Data(80))}), 10, 80, 8000},
  };
  // The lengths are rounded down: 19201 bytes at 192000 per second give 100 ms. In the file that
  // breaks off, the chunk claims 1600 bytes but 800 are there, and those 800 at 8000 per second
  // make 100 ms.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto destination = Stream();
    EXPECT_EQ(TWaveM::ImportWavFile(MemorySource(c.file), *destination), c.ms);
    const Bytes stream = Contents(*destination);
    ASSERT_GE(stream.size(), 26u);
    const SoundHeader header = SoundHeader::FromBytes(stream.data());
    // The header holds the number of plain bytes really taken from the file, not the number its
    // data chunk claimed.
    EXPECT_EQ(header.pcmBytes, c.pcmBytes);
    EXPECT_EQ(header.format.nSamplesPerSec, c.rate);
    EXPECT_EQ(header.format.cbSize, 1);
    EXPECT_EQ(header.n, 0);
  }
}

}  // namespace
}  // namespace quillory::soundstream_test
