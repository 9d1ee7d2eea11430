/*
 * Checks the recording stream as a round trip in memory: the writer turns cursor states and
 * changed rows into records, and the reader must give them back or stop at the first bad one.
 * Writer and reader have to be built with the same height and stride, since the length of a rows
 * record's data follows from them and is not stored apart. The later tests take the playback side,
 * from decoding rows at each depth to finding changed bands and placing patches, and end with the
 * settings tables and the removal of a sound's DC offset.
 */
#include "media/Screenrecstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quillory::screenrecstream_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The sink holds a reference, so `out` must outlive the writer that uses it.
ScreenRecordWriter::Sink AppendTo(Bytes& out) {
  return [&out](const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); };
}

// Overwrites one 32-bit word, low byte first. The unsigned cast makes negative values plain bit
// patterns: -1 becomes four bytes of FF.
void PutWordAt(Bytes& bytes, size_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(ScreenRecordStream, WritesOnlyTheChangedRowsAndReadsThemBack) {
  CaptureBitmap frame(3, 6, 24);
  // Three pixels of 3 bytes make 9, padded to a multiple of four.
  ASSERT_EQ(frame.stride(), 12);
  std::vector<uint32_t> pixels(18, 0xFF000000);  // black: zero bytes, like the empty previous frame
  pixels[1 * 3 + 0] = 0xFF102030;
  // With row 1 above, this makes rows 1 to 3 the changed range. Row 2 is unchanged but lies
  // between them, so it is written as well.
  pixels[3 * 3 + 2] = 0xFF405060;
  frame.Store(pixels);
  Bytes stream;
  ScreenRecordWriter writer(frame.height(), frame.stride(), AppendTo(stream));
  writer.WriteCursor(100, 0, 5, 6, 0);
  EXPECT_TRUE(writer.WriteFrame(100, frame));
  // A still frame writes nothing.
  EXPECT_FALSE(writer.WriteFrame(150, frame));
  // The comparison is with the frame written last, not with the zero start frame, so only row 4
  // counts as changed now.
  pixels[4 * 3 + 1] = 0xFFFFFFFF;
  frame.Store(pixels);
  EXPECT_TRUE(writer.WriteFrame(200, frame));
  writer.WriteCursor(200, 1, 7, 8, 3);
  writer.WriteEnd();
  EXPECT_EQ(writer.byteCount(), stream.size());
  // Five records (two cursor, two rows, one end), then 3 rows and 1 row of 12 bytes each.
  EXPECT_EQ(stream.size(), 5 * kScreenRecordBytes + 3 * 12 + 1 * 12);

  // Two shapes allow the cursor indices 0 and 1, both used above.
  ScreenRecordReader reader(stream.data(), stream.size(), frame.height(), frame.stride(), 2);
  ScreenRecord r = reader.Next();
  EXPECT_EQ(r.code(), kScreenRecordCursor);
  EXPECT_EQ(r.words[3], 5);
  r = reader.Next();
  ASSERT_EQ(r.code(), kScreenRecordRows);
  // Leading and trailing rows equal to the zero start frame are left out.
  EXPECT_EQ(r.words[2], 1);
  EXPECT_EQ(r.words[3], 3);
  EXPECT_EQ(reader.rows()[2], 0x10);  // row 1, pixel 0: B, G, R
  EXPECT_EQ(reader.rows()[0], 0x30);
  r = reader.Next();
  ASSERT_EQ(r.code(), kScreenRecordRows);
  EXPECT_EQ(r.time(), 200);
  EXPECT_EQ(r.words[2], 4);
  EXPECT_EQ(r.words[3], 4);
  r = reader.Next();
  EXPECT_EQ(r.words[5], 3);
  r = reader.Next();
  EXPECT_EQ(r.code(), kScreenRecordEnd);
  // The end record carries the time and words of the record before it.
  EXPECT_EQ(r.time(), 200);
  EXPECT_EQ(r.words[2], 1);
  EXPECT_EQ(reader.position(), stream.size());
}

TEST(ScreenRecordStream, BadRecordsEndReading) {
  CaptureBitmap frame(2, 4, 32);
  frame.Store(std::vector<uint32_t>(8, 0xFFFFFFFF));
  Bytes good;
  ScreenRecordWriter writer(frame.height(), frame.stride(), AppendTo(good));
  // The good stream is a cursor record, a rows record with 4 rows of 8 bytes, and the end record.
  // Each case damages one word or cuts the tail.
  writer.WriteCursor(10, 0, 1, 1, 0);
  writer.WriteFrame(10, frame);
  writer.WriteEnd();
  const size_t rows = kScreenRecordBytes;  // the rows record's offset
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
    size_t cut;  // bytes dropped from the end
  };
  const Case cases[] = {
      {"unknown code", rows, 99, 0},
      {"first row below zero", rows + 8, -1, 0},
      {"last row below the frame", rows + 12, 4, 0},
      {"last before first", rows + 12, -1, 0},
      {"cursor index outside the shapes", 8, 1, 0},
      {"negative cursor index", 8, -5, 0},
      {"rows cut short", 0, 0, 32 + 5},
      {"time before the record before it", rows + 4, 9, 0},
  };
  for (const Case& c : cases) {
    Bytes stream = good;
    // A case that cuts bytes leaves the words intact, so that the missing tail is its only damage.
    if (c.cut == 0) PutWordAt(stream, c.at, c.value);
    stream.resize(stream.size() - c.cut);
    ScreenRecordReader reader(stream.data(), stream.size(), frame.height(), frame.stride(), 1);
    int32_t rowsRead = 0, records = 0;
    // The bound of ten records keeps a reader that never reports an end from hanging the test.
    for (ScreenRecord r = reader.Next(); r.code() != kScreenRecordEnd && records < 10; r = reader.Next()) {
      ++records;
      // Both row numbers are inclusive, hence the added one.
      if (r.code() == kScreenRecordRows) rowsRead += r.words[3] - r.words[2] + 1;
    }
    EXPECT_EQ(rowsRead, 0) << c.name;
    EXPECT_LT(records, 3) << c.name;
  }
  // Tick counts wrap: a recording across the wrap reads on.
  {
    Bytes wrapped;
    ScreenRecordWriter across(frame.height(), frame.stride(), AppendTo(wrapped));
    // As unsigned ticks -16 is 4294967280, which looks later than 16. Only the wrapped difference,
    // 32, shows the right order.
    across.WriteCursor(-16, 0, 1, 1, 0);
    across.WriteFrame(16, frame);
    across.WriteEnd();
    ScreenRecordReader reader(wrapped.data(), wrapped.size(), frame.height(), frame.stride(), 1);
    const ScreenRecord first = reader.Next();
    const ScreenRecord rowsRecord = reader.Next();
    ASSERT_EQ(rowsRecord.code(), kScreenRecordRows);
    EXPECT_EQ(ScreenRecordElapsed(first.time(), rowsRecord.time()), 32);
    EXPECT_EQ(reader.Next().code(), kScreenRecordEnd);
  }
  // A stream without its end record ends all the same.
  Bytes stream(good.begin(), good.end() - kScreenRecordBytes);
  ScreenRecordReader reader(stream.data(), stream.size(), frame.height(), frame.stride(), 1);
  EXPECT_EQ(reader.Next().code(), kScreenRecordCursor);
  EXPECT_EQ(reader.Next().code(), kScreenRecordRows);
  EXPECT_EQ(reader.Next().code(), kScreenRecordEnd);
  // Asking again after the end gives the end again, so a caller may loop without remembering that
  // it got there.
  EXPECT_EQ(reader.Next().code(), kScreenRecordEnd);
}

TEST(ScreenRecordStream, DecodesEveryScreenDepth) {
  struct Case {
    int32_t bits;
    uint32_t in, out;
  };
  // A 5-bit channel comes back with its low bits zero, so 80 stays 80 (code 16), but the highest
  // code must come back as full FF: F8 is code 31 and returns FF. At 32 bits the stored alpha of
  // 00 is replaced by FF.
  const Case cases[] = {
      {15, 0xFFFFFFFF, 0xFFFFFFFF}, {15, 0xFFFF0000, 0xFFFF0000}, {15, 0xFF808080, 0xFF808080},
      {15, 0xFF000000, 0xFF000000}, {16, 0xFF00FF00, 0xFF00FF00}, {16, 0xFF8084F8, 0xFF8084FF},
      {16, 0xFF102030, 0xFF102030}, {24, 0xFF123456, 0xFF123456}, {32, 0x00ABCDEF, 0xFFABCDEF},
  };
  for (const Case& c : cases) {
    CaptureBitmap bitmap(3, 2, c.bits);
    RowDecoder decoder(bitmap);
    bitmap.Store(std::vector<uint32_t>(6, c.in));
    uint32_t out[3] = {};
    // Reading the last pixel of the second row also catches a wrong stride or pixel size, which
    // the first pixel of row 0 would hide.
    decoder.Decode(bitmap.Row(1), 3, out);
    EXPECT_EQ(out[2], c.out) << c.bits << " bits, " << std::hex << c.in;
  }
}

std::vector<uint32_t> Blank(int32_t w, int32_t h) { return std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xFF000000); }

TEST(ScreenRecordBands, BridgesGapsOfSixteenRowsAndCutsLongBands) {
  const int32_t w = 40, h = 200;
  const std::vector<uint32_t> full = Blank(w, h);
  std::vector<uint32_t> current = full;
  const auto mark = [&](int32_t y, int32_t x) { current[static_cast<size_t>(y) * w + x] = 0xFFFFFFFF; };
  // Rows 0-1 and 18-19: a gap of 16 unchanged rows.
  mark(0, 5), mark(1, 9), mark(18, 3);
  std::vector<ChangedBand> bands = FindChangedBands(current.data(), full.data(), w, h);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].top, 0);
  // Bottom and right are exclusive: the last changed row is 18 and the rightmost changed column 9.
  EXPECT_EQ(bands[0].bottom, 19);
  EXPECT_EQ(bands[0].left, 3);
  EXPECT_EQ(bands[0].right, 10);
  // A gap of 17 rows makes two bands.
  current = full;
  mark(0, 5), mark(18, 3);
  bands = FindChangedBands(current.data(), full.data(), w, h);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[1].top, 18);
  // 100 changed rows: pieces of 32, 32 and 36, the last reaching the bottom.
  current = full;
  // The changed column moves with the row, so each piece gets column bounds of its own.
  for (int32_t y = 100; y < 200; ++y) mark(y, y % w);
  bands = FindChangedBands(current.data(), full.data(), w, h);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].bottom - bands[0].top, 32);
  EXPECT_EQ(bands[1].bottom - bands[1].top, 32);
  EXPECT_EQ(bands[2].top, 164);
  EXPECT_EQ(bands[2].bottom, 200);
  // The last piece's columns start at 164 mod 40.
  EXPECT_EQ(bands[2].left, 4);
  // Rows 100-131 and 132-163 each pass from column 39 to column 0, so their bounds span all 40
  // columns. Rows 164-199 run from column 4 to 39, which is 36 wide.
  EXPECT_EQ(ChangedArea(bands), 2 * 32 * 40 + 36 * 36);
  EXPECT_TRUE(FindChangedBands(full.data(), full.data(), w, h).empty());
}

TEST(ScreenRecordBands, PatchesAreEvenAtLeastSixteenAndCentred) {
  // A one-pixel change at (10, 20) of a 100 x 60 frame.
  PatchPlace p = PlacePatch(ChangedBand{20, 21, 10, 11}, 100, 60);
  // A margin of one pixel on each side turns the single pixel into 3 x 3, and the minimum then
  // raises the patch to 16 x 16.
  EXPECT_EQ(p.left, 9);
  EXPECT_EQ(p.top, 19);
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.height, 16);
  // The position is the patch centre measured from the frame centre: 9 + 8 - 50 = -33 across.
  // Vertically it counts upwards, so 30 - 8 - 19 = 3 lies above the middle.
  EXPECT_EQ(p.x, 8 + 9 - 50);
  EXPECT_EQ(p.y, 30 - 8 - 19);
  // At the frame's edges the margin stops at the border; odd sizes lose their lowest bit.
  p = PlacePatch(ChangedBand{0, 40, 0, 100}, 100, 60);
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.right, 100);
  EXPECT_EQ(p.bottom, 41);
  EXPECT_EQ(p.width, 100);
  // The 41 rows become 42 and the 100 columns stay 100, so a size is rounded up to even and the
  // patch may reach one row past `bottom`.
  EXPECT_EQ(p.height, 42);
}

TEST(ScreenRecordSettings, RatesLimitsAndSoundFormats) {
  const int32_t intervals[8] = {50, 67, 100, 200, 250, 333, 500, 1000};
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(CaptureInterval(k), intervals[k]) << k;
  EXPECT_EQ(FreeSpaceLimit(0), 0u);
  EXPECT_EQ(FreeSpaceLimit(268435455.0), 0u);  // would wrap to a limit of nearly 4 GiB
  // The first 268435456 bytes (256 MiB) of free space are held back and only the rest may be used.
  // The case below shows the cap at the largest signed 32-bit value.
  EXPECT_EQ(FreeSpaceLimit(268435456.0 + 1000), 1000u);
  EXPECT_EQ(FreeSpaceLimit(1e12), 2147483647u);
  struct Case {
    int32_t choice, rate, bits, channels;
  };
  // Choices count from 1, with the rate changing fastest, then the bits, then the channels. Choice
  // 5 is step 4: 4 % 3 = 1 gives 22050, 4 / 3 = 1 gives 16 bits, and below 6 it is mono.
  const Case cases[] = {{1, 11025, 8, 1}, {3, 44100, 8, 1}, {5, 22050, 16, 1}, {7, 11025, 8, 2}, {12, 44100, 16, 2}};
  for (const Case& c : cases) {
    const RecordSoundFormat f = SoundFormatForChoice(c.choice);
    EXPECT_EQ(f.rate, c.rate) << c.choice;
    EXPECT_EQ(f.bits, c.bits) << c.choice;
    EXPECT_EQ(f.channels, c.channels) << c.choice;
  }
}

TEST(ScreenRecordSound, RemovesEachChannelsMeanWithClamping) {
  // 16-bit stereo: left around +1000, right around -32000 with one sample that must clamp.
  std::vector<int16_t> samples = {1010, -32000, 990, -32768, 1000, 32767, 1000, -32000};
  Bytes buffer(samples.size() * 2);
  std::memcpy(buffer.data(), samples.data(), buffer.size());
  RemoveDcOffset(buffer.data(), buffer.size(), RecordSoundFormat{22050, 16, 2});
  std::memcpy(samples.data(), buffer.data(), buffer.size());
  // Right mean: (-32000 - 32768 + 32767 - 32000 + 2) / 4 = -15999 (truncated towards zero).
  EXPECT_EQ(samples, (std::vector<int16_t>{10, -16001, -10, -16769, 0, 32767, 0, -16001}));
  // 8-bit mono around 140.
  Bytes mono = {150, 130, 140, 255};
  // Unsigned 8-bit samples rest at 128, so each result is the sample minus the mean plus 128: 150
  // - 169 + 128 = 109.
  RemoveDcOffset(mono.data(), mono.size(), RecordSoundFormat{11025, 8, 1});
  // Mean (675 + 2) / 4 = 169.
  EXPECT_EQ(mono, (Bytes{109, 89, 99, 214}));
}

}  // namespace
}  // namespace quillory::screenrecstream_test
