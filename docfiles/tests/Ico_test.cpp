// The icon decoder on icon files laid out by hand (tests/fixtures/docfiles/make.py): the entry chosen,
// bitmap entries with their AND mask, 32-bit entries with alpha, PNG entries, the key rule, and damaged
// directories and entries refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/Containertest.h"
#include "docfiles/Ico.h"

namespace quillory::ico_test {
namespace {

std::vector<uint8_t> IconFixtureBytes(const std::string& name) {
  return testing::ReadAll(std::string(QUILLORY_FIXTURES) + "/docfiles/" + name);
}

// A refused file is recorded as a failure but a bitmap is still returned, so the tests assert its
// size before they read pixels.
Bitmap32 KeyedIconOf(const std::string& name) {
  const std::vector<uint8_t> bytes = IconFixtureBytes(name);
  Bitmap32 out;
  EXPECT_TRUE(LoadIcoKeyed(bytes.data(), bytes.size(), out)) << name;
  return out;
}

// `at` throws when the index lies past the last pixel, which gtest reports as a failure. An x
// beyond the width is not caught that way, as it lands in a later row.
uint32_t PixelAt(const Bitmap32& b, int32_t x, int32_t y) { return b.pixels.at(size_t(y) * b.width + x); }

// The 32 by 32 entry is the second in this file, so taking the first would fail on the size. Rows
// 7 and 8 straddle the edge of the mask, columns 15 and 16 the edge between white and black. Icon
// bitmaps are stored bottom row first, so a masked top also shows that the rows were turned over.
TEST(IcoTest, TakesThe32By32EntryWithItsMask) {
  const Bitmap32 icon = KeyedIconOf("mono32.ico");
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  for (int32_t y : {0, 7}) EXPECT_EQ(PixelAt(icon, 3, y) >> 24, 0u) << "masked row " << y;
  EXPECT_EQ(PixelAt(icon, 0, 8), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(icon, 15, 31), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(icon, 16, 8), 0xFF000000u);
  EXPECT_EQ(PixelAt(icon, 31, 31), 0xFF000000u);
}

TEST(IcoTest, WithoutA32By32EntryTakesTheFirst) {
  const Bitmap32 icon = KeyedIconOf("first_only.ico");
  ASSERT_EQ(icon.width, 2);
  ASSERT_EQ(icon.height, 2);
  for (uint32_t p : icon.pixels) EXPECT_EQ(p, 0xFF0000FFu);
}

TEST(IcoTest, AlphaEntriesBlendOverTheKeyAndOnlyUntouchedKeyPixelsGoTransparent) {
  const Bitmap32 icon = KeyedIconOf("alpha.ico");
  ASSERT_EQ(icon.width, 2);
  EXPECT_EQ(PixelAt(icon, 0, 0), 0xFFFF0000u);
  // Only alpha is compared, which leaves the colour beneath a transparent pixel open.
  EXPECT_EQ(PixelAt(icon, 1, 0) >> 24, 0u);
  EXPECT_EQ(PixelAt(icon, 1, 1), 0xFF00FF00u);
  // Green at alpha 128 over key 0: half green, and opaque.
  EXPECT_EQ(PixelAt(icon, 0, 1), 0xFF008000u);
}

TEST(IcoTest, PngEntriesKeepTheirTransparency) {
  const Bitmap32 icon = KeyedIconOf("png.ico");
  ASSERT_EQ(icon.width, 2);
  ASSERT_EQ(icon.height, 1);
  EXPECT_EQ(PixelAt(icon, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(icon, 1, 0) >> 24, 0u);
}

TEST(IcoTest, DrawingUsesTheAndXorRuleOverTheBackground) {
  IconRaster icon;
  icon.width = 2;
  icon.height = 1;
  icon.colour = {0x00FFFFFF, 0x00123456};
  icon.andMask = {1, 0};
  // The top bytes differ so that the test can see them survive. For the first pixel the mask bit
  // keeps 0x000F0F, and XOR with white gives 0xFFF0F0. For the second the mask clears the colour
  // first, so XOR just puts the icon's own in. The buffer must hold width times height pixels,
  // since only a pointer is passed.
  std::vector<uint32_t> dest = {0x11000F0F, 0x22ABCDEF};
  DrawIconOver(icon, dest.data());
  EXPECT_EQ(dest[0], 0x11FFF0F0u);  // kept and inverted
  EXPECT_EQ(dest[1], 0x22123456u);  // replaced
}

// Bytes of mono32.ico changed at one place.
struct DamagedIcon {
  const char* name;
  // Most offsets aim at entry 1, the one the decoder picks, because damage to an unused entry need
  // not be noticed. 22 + 12 is that entry's data offset field, and 102 + 8 the height in its
  // bitmap header.
  size_t offset;
  std::vector<uint8_t> bytes;  // written at offset; empty with cut: the file ends at offset
  bool cut;
};

class IcoDamageTest : public ::testing::TestWithParam<DamagedIcon> {};

TEST_P(IcoDamageTest, IsRefused) {
  std::vector<uint8_t> bytes = IconFixtureBytes("mono32.ico");
  const DamagedIcon& d = GetParam();
  // Cutting comes first. A cut case has no bytes to write, so the copy then does nothing at the
  // new end. After a cut to 0, `data()` may be null, and both functions must refuse that too.
  if (d.cut) bytes.resize(d.offset);
  std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + d.offset);
  IconRaster raster;
  EXPECT_FALSE(DecodeIco(bytes.data(), bytes.size(), raster));
  Bitmap32 keyed;
  EXPECT_FALSE(LoadIcoKeyed(bytes.data(), bytes.size(), keyed));
}

// Directory at 0, entry 0 at 6 (2 x 2), entry 1 at 22 (32 x 32, 304 bytes at 102).
INSTANTIATE_TEST_SUITE_P(
    Cases, IcoDamageTest,
    ::testing::Values(DamagedIcon{"CursorType", 2, {2, 0}, false}, DamagedIcon{"NoEntries", 4, {0, 0}, false},
                      DamagedIcon{"MoreEntriesThanBytes", 4, {0xFF, 0x00}, false},
                      DamagedIcon{"OffsetBeyondFile", 22 + 12, {0xFF, 0xFF, 0, 0}, false},
                      DamagedIcon{"SizeBeyondFile", 22 + 8, {0xFF, 0xFF, 0, 0}, false},
                      DamagedIcon{"HeaderSizeTooSmall", 102, {12, 0, 0, 0}, false},
                      DamagedIcon{"HugeWidth", 102 + 4, {0xFF, 0xFF, 0xFF, 0x7F}, false},
                      DamagedIcon{"NegativeHeight", 102 + 8, {0xC0, 0xFF, 0xFF, 0xFF}, false},
                      DamagedIcon{"UnknownBitCount", 102 + 14, {3, 0}, false},
                      DamagedIcon{"Compressed", 102 + 16, {1, 0, 0, 0}, false},
                      DamagedIcon{"HugePalette", 102 + 32, {0xFF, 0xFF, 0xFF, 0xFF}, false},
                      DamagedIcon{"TruncatedDirectory", 10, {}, true}, DamagedIcon{"Empty", 0, {}, true}),
    [](const ::testing::TestParamInfo<DamagedIcon>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::ico_test
