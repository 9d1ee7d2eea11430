// The GIF file's blocks byte by byte, and the LZW data read back by giflib at every table size, across
// table resets and for long delays.
#include <gtest/gtest.h>

#include "core/Img.h"
#include "core/tests/Containertest.h"
#include "docfiles/Gifwriter.h"
#include "docfiles/tests/Gifdecode.h"

namespace quillory::gifwriter_test {
namespace {

using quillory::testing::DecodeGifWithGiflib;
using quillory::testing::TempDir;

// Entry i holds grey level i, so a table entry's red byte equals its index.
// TableSizeAtEachBoundary relies on that when it compares the table with the entry number.
Palette768 GreyPalette() {
  Palette768 p{};
  for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i);
  return p;
}

// Writes one whole-screen frame of `indices` and reads it back.
quillory::testing::DecodedGif RoundTrip(const TempDir& dir, int32_t w, int32_t h,
                                        const std::vector<uint8_t>& indices, int32_t colours,
                                        int64_t delayMs = 100) {
  // The checks here are EXPECT because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns one. Callers therefore test `ok` on the result before they
  // look at frames.
  const std::string path = dir / "t.gif";
  GifFileWriter writer;
  EXPECT_TRUE(writer.Begin(path));
  // Header and frame get the same colour count, since the frame carries no table of its own and
  // its indices point into the header's.
  writer.WriteHeader(w, h, GreyPalette(), colours);
  writer.WriteFrame(
      GifFrame{.left = 0, .top = 0, .width = w, .height = h, .delayMs = delayMs, .indices = indices},
      colours);
  EXPECT_TRUE(writer.Finish());
  return DecodeGifWithGiflib(path);
}

TEST(GifWriter, TableSizeAtEachBoundary) {
  const struct {
    // The low three bits n of `packed` give a table of 2 << n entries, and the top bit says the
    // table is present. Five colours need n = 2, which is 8 entries, and a single colour still
    // gets a table of two.
    int32_t colours;
    uint8_t packed;
  } cases[] = {{1, 0x80},  {2, 0x80},   {3, 0x81},   {4, 0x81},  {5, 0x82},  {8, 0x82},
               {9, 0x83},  {16, 0x83},  {17, 0x84},  {32, 0x84}, {33, 0x85}, {64, 0x85},
               {65, 0x86}, {128, 0x86}, {129, 0x87}, {256, 0x87}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colours);
    const std::string path = dir / "t.gif";
    GifFileWriter writer;
    ASSERT_TRUE(writer.Begin(path));
    writer.WriteHeader(300, 2, GreyPalette(), c.colours);
    ASSERT_TRUE(writer.Finish());
    const std::vector<uint8_t> bytes = quillory::testing::ReadAll(path);
    const size_t entries = size_t{2} << (c.packed & 7);
    // 13 bytes are the signature (6) and the screen description (7), then come three bytes per
    // entry and the one-byte trailer. For 5 colours that is 13 + 24 + 1 = 38. It is an ASSERT
    // because the reads below index into the bytes.
    ASSERT_EQ(bytes.size(), 13 + 3 * entries + 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    // Sizes are stored low byte first. 300 needs both bytes (44, then 1), so swapped or dropped
    // bytes would show.
    EXPECT_EQ(bytes[6] | (bytes[7] << 8), 300);
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), 2);
    EXPECT_EQ(bytes[10], c.packed);
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(bytes[12], 0);
    // Entries past the colour count are black.
    for (size_t e = 0; e < entries; ++e)
      ASSERT_EQ(bytes[13 + 3 * e], e < static_cast<size_t>(c.colours) ? e : 0) << "entry " << e;
    EXPECT_EQ(bytes.back(), 0x3B);
  }
}

TEST(GifWriter, LoopingBlockBySetting) {
  const struct {
    int32_t loops;
    // The file stores repeats after the first play, so three plays are written as 2. Zero stands
    // for endless and is written unchanged, while a single play needs no block at all.
    int32_t repeats;  // -1: no block
  } cases[] = {{0, 0}, {1, -1}, {2, 1}, {3, 2}, {10, 9}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loops);
    const std::string path = dir / "t.gif";
    GifFileWriter writer;
    ASSERT_TRUE(writer.Begin(path));
    writer.WriteHeader(1, 1, GreyPalette(), 2);
    writer.WriteLoopBlock(c.loops);
    ASSERT_TRUE(writer.Finish());
    const std::vector<uint8_t> bytes = quillory::testing::ReadAll(path);
    if (c.repeats < 0) {
      EXPECT_EQ(bytes.size(), 13 + 6 + 1u);
      continue;
    }
    // The two-colour table takes 6 bytes, so the looping block starts at 13 + 6 = 19 and fills 19
    // bytes, up to the trailer at 38.
    ASSERT_EQ(bytes.size(), 13 + 6 + 19 + 1u);
    const uint8_t expected[] = {0x21,
                                0xFF,
                                0x0B,
                                'N',
                                'E',
                                'T',
                                'S',
                                'C',
                                'A',
                                'P',
                                'E',
                                '2',
                                '.',
                                '0',
                                0x03,
                                0x01,
                                static_cast<uint8_t>(c.repeats),
                                0x00,
                                0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 19, bytes.begin() + 38),
              std::vector<uint8_t>(std::begin(expected), std::end(expected)));
  }
}

TEST(GifWriter, FrameBlocksFieldByField) {
  const struct {
    bool transparent;
    int32_t disposal;
    // Disposal sits above bit 1 and the transparency flag is bit 0: disposal 2 with transparency
    // is 2 << 2 | 1 = 0x09, and disposal 1 without it is 1 << 2 = 0x04.
    uint8_t packed;
  } cases[] = {{true, 2, 0x09}, {false, 1, 0x04}};
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    AppendGifFrame(GifFrame{.left = 3,
                            .top = 258,
                            .width = 2,
                            .height = 1,
                            .delayMs = 1230,
                            .transparent = c.transparent,
                            .disposal = c.disposal,
                            .indices = {1, 0}},
                   2, out);
    // The first 8 bytes are the graphic control block and the next 10 the image descriptor. The
    // 1230 ms delay becomes 123 hundredths, and top 258 becomes the bytes 2, 1. The closing 0x00
    // of the descriptor means no local colour table.
    const std::vector<uint8_t> head(out.begin(), out.begin() + 18);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x21, 0xF9, 0x04, c.packed, 123, 0, 0x00, 0x00, 0x2C, 3, 0, 2, 1, 2,
                                          0, 1, 0, 0x00}));
    // Two colours would fit in one bit, but GIF's LZW does not allow a code size below 2.
    EXPECT_EQ(out[18], 2) << "minimum code size is at least 2";
    EXPECT_EQ(out.back(), 0x00);
  }
}

// Random indices defeat the string table, so it fills and restarts; long runs exercise long strings.
TEST(GifWriter, LzwDataDecodesAtEveryCodeSize) {
  TempDir dir;
  // A fixed seed gives the same indices on every run, so a failure can be repeated.
  uint32_t state = 7;
  // The counts lie on and just past powers of two, where the code size changes: 16 colours fit in
  // 4 bits and 17 need 5.
  for (int32_t colours : {2, 3, 5, 16, 17, 128, 129, 256}) {
    SCOPED_TRACE(colours);
    const int32_t w = 211, h = 97;
    std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
    // The first half is noise and the second half is runs of 300 equal indices. The noise uses the
    // generator's upper bits, as its low bits repeat after short periods. The remainder by
    // `colours` keeps every index inside the table.
    for (size_t i = 0; i < indices.size(); ++i)
      indices[i] = static_cast<uint8_t>(i < indices.size() / 2
                                            ? ((state = state * 1103515245u + 12345u) >> 16) % colours
                                            : (i / 300) % colours);
    const auto gif = RoundTrip(dir, w, h, indices, colours);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.frames[0].indices, indices);
  }
}

TEST(GifWriter, DelayAboveTheLargestRepeatsTheFrame) {
  TempDir dir;
  const struct {
    // The delay field has 16 bits and counts hundredths of a second, so one frame holds at most
    // 655350 ms. 1500000 ms is 150000 hundredths, split as 65535 + 65535 + 18930.
    int64_t delayMs;
    std::vector<int32_t> delays;
  } cases[] = {{655350, {65535}}, {655360, {65535, 1}}, {1500000, {65535, 65535, 18930}}, {40, {4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delayMs);
    const auto gif = RoundTrip(dir, 4, 2, {0, 1, 1, 0, 1, 0, 0, 1}, 2, c.delayMs);
    ASSERT_TRUE(gif.ok);
    std::vector<int32_t> delays;
    for (const auto& f : gif.frames) {
      delays.push_back(f.delay);
      // Each repeated frame has to carry the full picture, not only the last or the first one.
      EXPECT_EQ(f.indices, (std::vector<uint8_t>{0, 1, 1, 0, 1, 0, 0, 1}));
    }
    EXPECT_EQ(delays, c.delays);
  }
}

TEST(GifWriter, UnwritableTargetFailsAndLeavesNoFile) {
  GifFileWriter writer;
  EXPECT_FALSE(writer.Begin("/nonexistent-folder/x.gif"));
  // The calls go on after the failed Begin on purpose: a caller may write without checking in
  // between, and Finish must still report the failure.
  writer.WriteHeader(1, 1, GreyPalette(), 2);
  EXPECT_FALSE(writer.Finish());
}

TEST(GifWriter, AlphaDitherByLevelAndParity) {
  // Row 0 is even; row 1 odd. Index parity runs along the width of 4 (so it alternates in both rows).
  const struct {
    uint32_t alpha;
    // Four patterns come out, changing between 193 and 192, 128 and 127, 64 and 63, and 15 and 14.
    // Going down, the even row loses nothing, then its odd columns, and the odd row loses its odd
    // columns, then its even ones instead, then all.
    std::array<bool, 8> kept;  // row 0 then row 1
  } cases[] = {
      {255, {1, 1, 1, 1, 1, 1, 1, 1}}, {193, {1, 1, 1, 1, 1, 1, 1, 1}}, {192, {1, 1, 1, 1, 1, 0, 1, 0}},
      {128, {1, 1, 1, 1, 1, 0, 1, 0}}, {127, {1, 0, 1, 0, 0, 1, 0, 1}}, {64, {1, 0, 1, 0, 0, 1, 0, 1}},
      {63, {1, 0, 1, 0, 0, 0, 0, 0}},  {15, {1, 0, 1, 0, 0, 0, 0, 0}},  {14, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    TImg image(4, 2);
    image.Fill((c.alpha << 24) | 0x123456);
    DitherGifAlpha(image);
    for (int i = 0; i < 8; ++i) {
      const uint32_t pixel = image.pixels()[i];
      // Only alpha may change: a dropped pixel keeps its colour with alpha 0, and a kept one keeps
      // its original alpha instead of becoming opaque.
      EXPECT_EQ(pixel & 0xFFFFFF, 0x123456u);
      EXPECT_EQ(pixel >> 24, c.kept[i] ? c.alpha : 0u) << "pixel " << i;
    }
  }
}

}  // namespace
}  // namespace quillory::gifwriter_test
