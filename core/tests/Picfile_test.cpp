/*
 * Checks how TImg loads and saves BMP, JPEG and PNG pictures and turns a 32 x 32 picture into an
 * icon body, along with the bare decoders DecodeBmp and DecodeJpeg. Expected values are ARGB
 * words, alpha in the top byte, taken from fixtures, from pictures computed pixel by pixel, or
 * from bytes built in memory. JPEG is lossy, so its loads are mostly compared with what DecodeJpeg
 * gives for the same bytes rather than with the source picture. Refused input is tested along with
 * what must survive it: the image's old size and pixels, or the old file on disk. Tests that write
 * files use the Picfile fixture and its temporary folder.
 */
#include "core/Picfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/tests/Containertest.h"
#include "core/tests/Handjpeg.h"
#include "core/tests/Streamtest.h"

namespace quillory::picfile_test {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const char* name) { return std::string(QUILLORY_FIXTURES) + "/pictures/" + name; }

// Copies the whole pixel block as one run, so it relies on rows following each other without
// padding. The cast comes before the multiplication so that the count is computed in size_t, not
// int32_t.
std::vector<uint32_t> Pixels(const TImg& img) {
  return {img.pixels(), img.pixels() + static_cast<size_t>(img.width()) * img.height()};
}

// Builds a w x h image by asking `pixel` for each ARGB value, row by row from the top. The caller
// owns the result.
std::unique_ptr<TImg> Picture(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  auto img = std::make_unique<TImg>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img->Row(y)[x] = pixel(x, y);
  return img;
}

// A folder of its own under the system temporary folder, removed afterwards.
class Picfile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and the test name keeps
    // tests within one process apart. TearDown can therefore delete the folder recursively without
    // touching another test's files.
    dir_ = fs::temp_directory_path() / ("quillory-picfile-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The suffix goes before the last dot of the file name. "a.b.jpg" shows that earlier dots stay in
// the name, "dir.x/a" that a dot in a folder name is no extension, and "a" that the suffix goes at
// the end when there is none.
TEST(PicfileNames, MaskFileNameInsertsBeforeTheExtension) {
  struct Case {
    const char* path;
    const char* mask;
  } cases[] = {
      {"dir/a.bmp", "dir/a_M.bmp"},
      {"a", "a_M"},
      {"dir.x/a", "dir.x/a_M"},
      {"a.b.jpg", "a.b_M.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskFileName(c.path), c.mask);
}

TEST_F(Picfile, BmpMaskSuppliesAlpha) {
  TImg img;
  ASSERT_TRUE(img.LoadBmpFile(Fixture("pic.bmp"), false));
  EXPECT_EQ(img.placeRect(), (TRect{0, 0, 3, 2}));
  EXPECT_EQ(img.storedRect(), img.placeRect());
  // The expected alpha grows by 0x11 per pixel in reading order and comes from the mask, while red
  // and green encode the position. Pixel (2, 1) is 0x55150C03: alpha 0x11 x 5, red 21, green 12,
  // blue 3. A swapped axis or channel, or a flipped row order, would change some value.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(img.Row(y)[x], uint32_t(0x11 * (x + 3 * y)) << 24 | uint32_t(10 * x + 1) << 16 |
                                   uint32_t(10 * y + 2) << 8 | 3u);

  TImg odd;  // a mask of another size is ignored
  ASSERT_TRUE(odd.LoadBmpFile(Fixture("odd.bmp"), false));
  EXPECT_EQ(odd.Row(1)[2], 0xFF150C03u);

  TImg plain;  // without a mask every pixel is opaque, also where the file has a fourth byte
  ASSERT_TRUE(plain.LoadBmpFile(Fixture("argb32.bmp"), false));
  EXPECT_EQ(Pixels(plain), (std::vector<uint32_t>{0xFF030201, 0xFF060504}));
}

// With the second argument true the file must match the image's current size. A mismatch fails and
// leaves both pixels and placement alone; a match replaces the pixels but keeps the centred
// rectangle, where loading with false gave one starting at (0, 0).
TEST_F(Picfile, BmpKeepSize) {
  TImg other(4, 4);
  other.Fill(7);
  EXPECT_FALSE(other.LoadBmpFile(Fixture("pic.bmp"), true));
  EXPECT_EQ(other.Row(0)[0], 7u);
  EXPECT_EQ(other.placeRect(), (TRect{-2, -2, 2, 2}));

  TImg same(3, 2);  // the rectangles stay
  ASSERT_TRUE(same.LoadBmpFile(Fixture("pic.bmp"), true));
  EXPECT_EQ(same.placeRect(), (TRect{-1, -1, 2, 1}));
  EXPECT_EQ(same.Row(1)[2], 0x55150C03u);

  TImg missing;
  EXPECT_FALSE(missing.LoadBmpFile(Fixture("absent.bmp"), false));
}

// DecodeBmp is called directly here, so no mask and no forced opacity interfere: argb32.bmp keeps
// its fourth byte as alpha, 0x40 and 0x00, where LoadBmpFile turns the same two pixels opaque.
TEST(PicfileBmp, DecodesEveryStoredFormat) {
  struct Case {
    const char* file;
    int32_t w, h;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"pal8.bmp",
       4,
       2,
       {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000}},
      {"rle4.bmp",
       4,
       2,
       {0xFF0000FF, 0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00}},
      {"rgb565.bmp", 2, 1, {0xFFFFFFFF, 0xFF00FF00}},
      // Narrow channels widen to the nearest 8-bit level (v x 255 / max, rounded).
      {"rgb565_levels.bmp", 2, 1, {0xFF848208, 0xFFF70484}},
      {"rgb555_levels.bmp", 2, 1, {0xFF84F729, 0xFF0884FF}},
      {"argb32.bmp", 2, 1, {0x40030201, 0x00060504}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(Fixture(c.file), bytes)) << c.file;
    Bitmap32 bmp;
    ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), bmp)) << c.file;
    EXPECT_EQ(bmp.width, c.w);
    EXPECT_EQ(bmp.height, c.h);
    EXPECT_EQ(bmp.pixels, c.pixels) << c.file;
  }
}

TEST(PicfileBmp, DamagedFilesAreRefused) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(Fixture("pic.bmp"), bytes));
  Bitmap32 bmp;
  // Dropping the last 8 bytes leaves the headers intact but the pixel data short, which has to
  // fail rather than give a partly filled picture.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 8);
  EXPECT_FALSE(DecodeBmp(cut.data(), cut.size(), bmp));
  std::vector<uint8_t> wide = bytes;
  // The width is little-endian at byte 18, after the 14-byte file header and the 4-byte info
  // header size: 0x01 + 0x80 x 256 = 32769.
  wide[18] = 0x01, wide[19] = 0x80, wide[20] = 0;  // width 32769
  EXPECT_FALSE(DecodeBmp(wide.data(), wide.size(), bmp));
  std::vector<uint8_t> header = bytes;
  header[14] = 13;  // no known info header size
  EXPECT_FALSE(DecodeBmp(header.data(), header.size(), bmp));
}

// An 8-bit RLE BMP of the given size: palette black, white; `codes` are its pixel data.
std::vector<uint8_t> Rle8Bmp(int32_t w, int32_t h, const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> b = {'B', 'M'};
  // BMP numbers are little-endian, so the low byte goes first whatever the byte order of the
  // machine running the test.
  const auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&b](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
  };
  // Pixel data starts after the 14-byte file header, the 40-byte info header and two palette
  // entries of 4 bytes: byte 62.
  const uint32_t offset = 14 + 40 + 8;
  u32(offset + static_cast<uint32_t>(codes.size())), u32(0), u32(offset);
  // Info header: its own size, width, height, one plane, 8 bits a pixel, compression 1 for 8-bit
  // RLE. The next line gives the data size, two unused resolutions and the number of palette
  // colours, 2.
  u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(8), u32(1);
  u32(static_cast<uint32_t>(codes.size())), u32(0), u32(0), u32(2), u32(0);
  u32(0), u32(0xFFFFFF);
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

// An RLE file can claim far more pixels than it has bytes, so the size it asks for is held against
// its codes. The cases sit in pairs on either side of a limit: reach in rows and columns, pixels
// per code byte, and pixels per painted pixel. Changing a code sequence shifts its limit, so the
// sizes in `cases` must then be worked out again.
TEST(PicfileBmp, RlePicturesAreBoundedByHowFarTheirCodesReachAndHowMuchTheyPaint) {
  const std::vector<uint8_t> delta = {0, 2, 0, 255};  // 255 rows up
  // Returns `codes` n times over, followed by `tail`. In the codes, {n, c} paints n pixels of
  // colour c, {0, 0} ends a line, {0, 1} ends the picture and {0, 2, dx, dy} moves right and up
  // without painting.
  const auto repeat = [](std::vector<uint8_t> codes, int n, std::vector<uint8_t> tail) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), codes.begin(), codes.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  // 16 bytes reach 4 x 255 rows above the first; 6 bytes 3 x 255 columns right of the first.
  const std::vector<uint8_t> up = repeat(delta, 3, {2, 1, 0, 1});
  // Reach is judged by the number of bytes, not by where the codes actually end: 6 bytes could be
  // three runs of 255, so column 765 is reachable and a width of 766 passes, though only 510
  // pixels are painted.
  const std::vector<uint8_t> across = repeat({255, 1}, 2, {0, 1});
  // 20 rows of 32 runs of 255 pixels: 1322 bytes painting 8160 x 20 pixels, which show up to 4096
  // pixels a byte.
  const std::vector<uint8_t> fullRows = repeat(repeat({255, 1}, 32, {0, 0}), 20, {0, 1});
  // 2200 rows of 32 pixels painted, 8802 bytes: up to 64 pixels a painted one show.
  const std::vector<uint8_t> shortRows = repeat({32, 1, 0, 0}, 2200, {0, 1});
  std::vector<uint8_t> oneShorter = shortRows;
  // Six bytes from the end is the count of the last run, before its colour, the end of line and
  // the end of picture. With 31 instead of 32, 70399 pixels are painted, and 70399 x 64 falls 64
  // short of 2048 x 2200.
  oneShorter[oneShorter.size() - 6] = 31;
  // 20 KB of ends of line, painting nothing.
  const std::vector<uint8_t> lines = repeat({0, 0}, 10240, {0, 1});
  // The limits work together. The 1322 bytes of fullRows allow 1322 x 4096 = 5414912 pixels,
  // between 8160 x 663 and 8160 x 664. The 20482 bytes of `lines` would allow 8196 x 9984 by that
  // rule, but they paint nothing, so the painted limit refuses them.
  struct Case {
    const char* name;
    int32_t w, h;
    std::vector<uint8_t> codes;
    bool decoded;
  } cases[] = {
      {"41 bytes asking for 8196 x 9984", 8196, 9984, repeat({0, 2, 255, 255}, 9, {16, 1, 0, 1, 0}), false},
      {"as many rows as the codes reach", 2, 1021, up, true},
      {"one row more", 2, 1022, up, false},
      {"as many columns as the codes reach", 766, 1, across, true},
      {"one column more", 767, 1, across, false},
      {"40 deltas asking for 8196 x 9984", 8196, 9984, repeat(delta, 40, {4, 1, 0, 1}), false},
      {"as large as 4096 pixels a code byte", 8160, 663, fullRows, true},
      {"one row more", 8160, 664, fullRows, false},
      {"as large as 64 pixels a painted one", 2048, 2200, shortRows, true},
      {"one pixel fewer painted", 2048, 2200, oneShorter, false},
      {"one row more", 2048, 2201, shortRows, false},
      {"20 KB of ends of line asking for 8196 x 9984", 8196, 9984, lines, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Rle8Bmp(c.w, c.h, c.codes);
    Bitmap32 bmp;
    EXPECT_EQ(DecodeBmp(bytes.data(), bytes.size(), bmp), c.decoded);
    if (c.decoded) {
      EXPECT_EQ(bmp.height, c.h);
    }
  }

  // A large picture its deltas skip nearly all of: the run at its top is painted, the rest left black.
  const std::vector<uint8_t> skip = repeat({0, 2, 255, 255}, 5, {0, 2, 0, 224, 3, 1, 0, 1});
  // Five deltas move 1275 right and 1275 up, a sixth 224 more, to row 1499 from the bottom, which
  // is the top row of 1500. Its 28 code bytes would allow only 114688 pixels at 4096 a byte, yet
  // 3000000 are accepted: the limits on area must not refuse pictures of this moderate size.
  const std::vector<uint8_t> bytes = Rle8Bmp(2000, 1500, skip);
  Bitmap32 bmp;
  ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), bmp));
  EXPECT_EQ(bmp.pixels[1274], 0xFF000000u);
  for (size_t x = 1275; x < 1278; ++x) EXPECT_EQ(bmp.pixels[x], 0xFFFFFFFFu) << x;
  EXPECT_EQ(bmp.pixels[1278], 0xFF000000u);
  EXPECT_EQ(bmp.pixels[size_t{1499} * 2000 + 1275], 0xFF000000u);
}

TEST_F(Picfile, JpegSavesAndLoadsWithTheFixedSettings) {
  // Alpha 0x80 goes in on purpose: JPEG has no alpha, so the picture must come back opaque.
  auto img = Picture(100, 50, [](int32_t x, int32_t y) {
    return 0x80000000u | uint32_t(2 * x) << 16 | uint32_t(4 * y) << 8 | 0x40;
  });
  ASSERT_TRUE(img->SaveJpegFile(Path("a.jpg"), 80));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(Path("a.jpg"), bytes));
  // The start marker, then an APP0 segment of length 16 holding the zero-terminated JFIF name.
  EXPECT_EQ((std::vector<uint8_t>{bytes.begin(), bytes.begin() + 11}),
            (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}));
  JpegPicture decoded;
  ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), decoded));

  TImg whole;
  ASSERT_TRUE(whole.LoadJpegFile(Path("a.jpg"), false));
  EXPECT_EQ(whole.placeRect(), (TRect{0, 0, 100, 50}));
  EXPECT_EQ(Pixels(whole), decoded.pixels);  // alpha 255 everywhere

  // With keep-size true a JPEG of another size is sampled to fit, unlike a BMP, which is refused:
  // row 3 x 50 / 10 = 15, column 7 x 100 / 10 = 70. The image keeps its own rectangle.
  TImg small(10, 10);  // row 3 takes decoded row 15, column 7 decoded column 70
  ASSERT_TRUE(small.LoadJpegFile(Path("a.jpg"), true));
  EXPECT_EQ(small.Row(3)[7], decoded.pixels[15 * 100 + 70]);
  EXPECT_EQ(small.placeRect(), (TRect{-5, -5, 5, 5}));

  // Quality -1 must write the same bytes as quality 100.
  std::vector<uint8_t> q100, qDefault;
  ASSERT_TRUE(img->SaveJpegFile(Path("q100.jpg"), 100));
  ASSERT_TRUE(img->SaveJpegFile(Path("qneg.jpg"), -1));
  ReadFileBytes(Path("q100.jpg"), q100);
  ReadFileBytes(Path("qneg.jpg"), qDefault);
  EXPECT_EQ(q100, qDefault);

  TImg unchanged(2, 2);
  // A missing file and a file that is no JPEG both leave the 2 x 2 image as it was. Saving does
  // not create missing folders.
  EXPECT_FALSE(unchanged.LoadJpegFile(Path("absent.jpg"), false));
  EXPECT_FALSE(unchanged.LoadJpegFile(Fixture("pic.bmp"), false));
  EXPECT_EQ(unchanged.width(), 2);
  EXPECT_FALSE(img->SaveJpegFile(Path("no/such/folder.jpg"), 90));
}

TEST_F(Picfile, JpegFilesCutShortOrBeyondTheLimitsAreRefused) {
  using testing::HandJpeg;
  // The HandJpeg values are width, height, progressive or not, how many 8 x 8 blocks are coded,
  // and whether the end marker is written. A 24 x 16 picture has 3 x 2 = 6 blocks, so 3 is half.
  // 16385 x 16385 is 268468225, just above 2^28 = 268435456, while each side stays below 32768.
  struct Case {
    const char* name;
    HandJpeg jpeg;
    bool readable;
  } cases[] = {
      {"whole", {24, 16}, true},
      {"progressive", {24, 16, true}, true},
      {"no coded data", {24, 16, false, 0, false}, false},
      {"half the coded data", {24, 16, false, 3, false}, false},
      {"half the coded data, then the end marker", {24, 16, false, 3}, false},
      {"progressive, half the coded data, then the end marker", {24, 16, true, 3}, false},
      {"no end marker", {24, 16, false, 6, false}, false},
      {"progressive without its end", {24, 16, true, 6, false}, false},
      {"wider than 32768", {32769, 1}, false},
      {"more than 2^28 pixels", {16385, 16385, false, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.jpeg.Bytes();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(Path("hand.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The size and fill differ from anything the file holds, so a refused load that had already
    // resized or painted the image would show.
    TImg img(2, 2);
    img.Fill(0x01020304);
    EXPECT_EQ(img.LoadJpegFile(Path("hand.jpg"), false), c.readable);
    if (c.readable) {
      EXPECT_EQ(img.width(), 24);
      EXPECT_EQ(img.Row(15)[23], HandJpeg::kGrey);
    } else {
      EXPECT_EQ(img.width(), 2);
      EXPECT_EQ(img.Row(1)[1], 0x01020304u);
    }
  }
}

TEST(PicfileJpeg, AShortFileClaimingALargePictureCostsOnlyTheRowsItHolds) {
  // 8192 x 8192 claimed, the coded data of one row of blocks present: 256 MiB if stored whole first.
  const std::vector<uint8_t> bytes = testing::HandJpeg{8192, 8192, false, 1024}.Bytes();
  JpegPicture picture;
  // ru_maxrss is the peak memory of the whole process and does not fall, so the difference is how
  // far this decode raised the peak. The limit of 64 MiB is a quarter of what the full picture
  // would need.
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_FALSE(DecodeJpeg(bytes.data(), bytes.size(), picture));
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 << 10);  // KiB
  EXPECT_TRUE(picture.pixels.empty());
}

TEST_F(Picfile, JpegMaskSuppliesAlpha) {
  auto picture = Picture(16, 8, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x * 16) << 16; });
  // The black and white halves meet at x = 8, on the border between two 8 x 8 JPEG blocks. No
  // block holds an edge, so compression hardly disturbs the levels and the bounds of 8 and 247 can
  // be tight.
  auto mask = Picture(16, 8, [](int32_t x, int32_t) { return x < 8 ? 0xFF000000u : 0xFFFFFFFFu; });
  ASSERT_TRUE(picture->SaveJpegFile(Path("p.jpg"), 100));
  ASSERT_TRUE(mask->SaveJpegFile(Path("p_M.jpg"), 100));
  std::vector<uint8_t> bytes;
  ReadFileBytes(Path("p_M.jpg"), bytes);
  JpegPicture decodedMask;
  ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), decodedMask));
  TImg img;
  ASSERT_TRUE(img.LoadJpegFile(Path("p.jpg"), false));
  // The alpha must equal the grey level of the decoded mask, read here from its blue byte, not the
  // level that was saved.
  EXPECT_EQ(img.Row(2)[1] >> 24, decodedMask.pixels[2 * 16 + 1] & 0xFF);
  EXPECT_EQ(img.Row(5)[12] >> 24, decodedMask.pixels[5 * 16 + 12] & 0xFF);
  EXPECT_LT(img.Row(2)[1] >> 24, 8u);
  EXPECT_GT(img.Row(5)[12] >> 24, 247u);

  std::ofstream(Path("p_M.jpg"), std::ios::trunc) << "not a picture";
  TImg broken;  // an unreadable mask fails the load; the picture stays, opaque
  EXPECT_FALSE(broken.LoadJpegFile(Path("p.jpg"), false));
  EXPECT_EQ(broken.width(), 16);
  EXPECT_EQ(broken.Row(2)[1] >> 24, 0xFFu);
}

TEST_F(Picfile, TinyPicturesArePaddedWithBlackAndStreamsAdvance) {
  auto one = Picture(1, 1, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  testing::ScratchStreams streams;
  auto stream = streams.Make({1, 2, 3});
  // Saving starts at the current position: the three bytes already there stay, the JPEG begins at
  // byte 3, and the position ends up just behind the last byte written.
  stream->Seek(3);
  ASSERT_TRUE(one->SaveJpegToStream(stream.get(), -1));
  const std::vector<uint8_t> bytes = testing::ScratchStreams::Contents(*stream);
  EXPECT_EQ(stream->Position(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(bytes[3], 0xFF);
  EXPECT_EQ(bytes[4], 0xD8);
  JpegPicture decoded;
  ASSERT_TRUE(DecodeJpeg(bytes.data() + 3, bytes.size() - 3, decoded));
  EXPECT_EQ(decoded.width, 2);
  EXPECT_EQ(decoded.height, 2);
  EXPECT_GT(decoded.pixels[0] & 0xFF, 0x80u);  // the white pixel, blurred by the black padding
  EXPECT_LT(decoded.pixels[3] & 0xFF, 0x80u);

  TImg empty;  // nothing to draw: a black 2 x 2 picture
  ASSERT_TRUE(empty.SaveJpegFile(Path("empty.jpg"), 90));
  TImg back;
  ASSERT_TRUE(back.LoadJpegFile(Path("empty.jpg"), false));
  EXPECT_EQ(back.width(), 2);
  EXPECT_LT(back.Row(1)[1] & 0xFF, 8u);
}

// Colour survives under alpha 0, as in 0x00FF0000. Palette entries without a listed alpha are
// opaque. In rgb16_trns.png two pixels share the 8-bit colour 0x112233 but differ in alpha, so the
// transparent colour has to be matched before samples are cut to 8 bits.
TEST(PicfilePng, TransparencyRules) {
  struct Case {
    const char* file;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"palette_trns.png", {0x00FF0000, 0x8000FF00, 0xC00000FF, 0xFF0A141E, 0xFF28323C}},
      {"grey_trns.png", {0x00404040, 0xFF808080, 0xFFFFFFFF}},
      {"grey4.png", {0xFF000000, 0xFF555555, 0xFFFFFFFF}},
      {"rgba16.png", {0xFF12569A, 0x01FF0080}},
      {"rgb16_trns.png", {0x00112233, 0xFF112233}},
  };
  for (const Case& c : cases) {
    TImg img;
    ASSERT_TRUE(img.LoadPngFile(Fixture(c.file))) << c.file;
    EXPECT_EQ(Pixels(img), c.pixels) << c.file;
  }
}

TEST(PicfilePng, InterlacedAndPlacement) {
  TImg interlaced(2, 2);  // a centred placement stays centred
  ASSERT_TRUE(interlaced.LoadPngFile(Fixture("interlaced.png")));
  // Half of 5 rounds down, so the rectangle runs from -2 to 3.
  EXPECT_EQ(interlaced.placeRect(), (TRect{-2, -2, 3, 3}));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(interlaced.Row(y)[x],
                uint32_t(50 + x + y) << 24 | uint32_t(40 * x) << 16 | uint32_t(40 * y) << 8 | 7u);

  // An image placed with its corner at (0, 0) keeps that corner when the loaded picture has
  // another size.
  auto origin = TImg::CreateInRect(0, 0, 7, 7);
  ASSERT_TRUE(origin->LoadPngFile(Fixture("rgb.png")));
  EXPECT_EQ(origin->placeRect(), (TRect{0, 0, 3, 2}));
  EXPECT_EQ(origin->Row(1)[2], 0xFF101112u);

  TImg unchanged(2, 2);
  EXPECT_FALSE(unchanged.LoadPngFile(Fixture("pic.bmp")));
  EXPECT_EQ(unchanged.width(), 2);
}

TEST_F(Picfile, PngSavesWithOrWithoutAlpha) {
  auto img = Picture(3, 2, [](int32_t x, int32_t y) {
    return uint32_t(40 * x + y) << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | 9u;
  });
  ASSERT_TRUE(img->SavePngFile(Path("a.png"), true));
  ASSERT_TRUE(img->SavePngFile(Path("b.png"), false));
  TImg withAlpha, without;
  ASSERT_TRUE(withAlpha.LoadPngFile(Path("a.png")));
  ASSERT_TRUE(without.LoadPngFile(Path("b.png")));
  EXPECT_EQ(Pixels(withAlpha), Pixels(*img));
  // Saving without alpha drops only the alpha: the colours stay even for pixel (0, 0), whose alpha
  // is 0.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Pixels(without)[i], Pixels(*img)[i] | 0xFF000000u);
  EXPECT_FALSE(img->SavePngFile(Path("no/such/folder.png"), true));
}

TEST_F(Picfile, AFailedPictureSaveLeavesTheOldFile) {
  // Scattered colours keep both encoded files well above 100 bytes, so the limit is hit. The sum
  // can pass 24 bits (at most 22416952), but the excess bit falls into the alpha byte, which is
  // already 0xFF.
  auto img =
      Picture(200, 200, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 7919 + y * 104729); });
  for (const char* name : {"old.png", "old.jpg"}) {
    std::ofstream(Path(name), std::ios::binary) << "old";
    // Set after "old" has been written and lifted at the end of each round, so it affects only the
    // save under test.
    testing::FileSizeLimit limit(100);  // every file written stops after 100 bytes
    EXPECT_FALSE(std::string(name) == "old.png" ? img->SavePngFile(Path(name), true)
                                                : img->SaveJpegFile(Path(name), 100));
    std::ifstream in(Path(name), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old") << name;
  }
}

// The icon body's palette entry i as 0xRRGGBB.
uint32_t Entry(const std::vector<uint8_t>& body, int i) {
  // Entries are stored blue, green, red and a fourth byte, which the palette test expects to be 0.
  return uint32_t(body[4 * i + 2]) << 16 | uint32_t(body[4 * i + 1]) << 8 | body[4 * i];
}

// The first 125 entries are a fixed cube of five levels per channel, index 25r + 5g + b, leaving
// room for 131 more. With 100 extra colours entries 225 to 255 must be zero; with 131 the palette
// is exactly full. The 0xEE fill exposes any entry left unwritten.
TEST(PicfileIcon, PaletteKeepsTheCubeAndAppendsVisibleColours) {
  for (int extra : {100, 131}) {
    auto img = Picture(32, 32, [&](int32_t x, int32_t y) {
      const int i = y * 32 + x;
      return i < extra ? 0xFF000000u | 0x010200u | uint32_t(i) : 0xFF000000u;
    });
    std::vector<uint8_t> body(kIconBodySize, 0xEE);
    ASSERT_TRUE(img->QuantizeToIcon(body.data()));
    EXPECT_EQ(Entry(body, 0), 0x000000u);
    EXPECT_EQ(Entry(body, 1 * 25 + 2 * 5 + 4), 0x4080FFu);  // r 1, g 2, b 4
    EXPECT_EQ(Entry(body, 125), 0x010200u);
    EXPECT_EQ(Entry(body, 124 + extra), 0x010200u | uint32_t(extra - 1));
    for (int i = 125 + extra; i < 256; ++i) ASSERT_EQ(Entry(body, i), 0u) << i;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(body[4 * i + 3], 0) << i;
    // The top-left pixel is body row 31; it is the first appended colour.
    EXPECT_EQ(body[1024 + 31 * 32 + 0], 125);
  }
}

// 125 + 132 = 257 colours, one more than fits. The loop ends on (92, 110, 100), which must move
// into slot 125 when (0, 0, 1) is dropped; the other appended colours keep their slots, so the
// indices given to their pixels stay right.
TEST(PicfileIcon, RemovesTheClosestAppendedColourAndMovesTheLastIntoItsSlot) {
  // Appended: (0, 0, 1) first, one step from the cube's black, then 131 colours at least 4 apart.
  std::vector<uint32_t> colours = {0x000001};
  for (int g : {90, 100, 110})
    for (int r = 20; r <= 240 && colours.size() < 132; r += 4)
      colours.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | 100);
  auto img = Picture(32, 32, [&](int32_t x, int32_t y) {
    const size_t i = size_t(y) * 32 + x;
    return 0xFF000000u | (i < colours.size() ? colours[i] : 0);
  });
  std::vector<uint8_t> body(kIconBodySize);
  ASSERT_TRUE(img->QuantizeToIcon(body.data()));
  EXPECT_EQ(Entry(body, 125), colours.back());
  std::set<uint32_t> palette;
  for (int i = 0; i < 256; ++i) palette.insert(Entry(body, i));
  EXPECT_EQ(palette.count(0x000001), 0u);
  // 256 distinct entries mean that exactly one colour was dropped and none was stored twice.
  EXPECT_EQ(palette.size(), 256u);
  EXPECT_EQ(body[1024 + 31 * 32 + 0], 0);    // (0, 0, 1) now shows as black
  EXPECT_EQ(body[1024 + 31 * 32 + 1], 126);  // the second appended colour kept its index
}

// In the body, palette indices start at byte 1024 and the transparency mask at 2048, with 4 bytes
// a row and the leftmost pixel in the highest bit. Both store the bottom row first, so picture row
// 0 is body row 31.
TEST(PicfileIcon, AlphaAbove25IsVisible) {
  auto img = Picture(32, 32, [](int32_t x, int32_t y) {
    if (y == 0 && x == 0) return 0x19123456u;  // alpha 25
    if (y == 0 && x == 9) return 0x1A654321u;  // alpha 26
    if (y == 31 && x == 31) return 0x00FFFFFFu;
    return 0xFF000000u;
  });
  std::vector<uint8_t> body(kIconBodySize);
  ASSERT_TRUE(img->QuantizeToIcon(body.data()));
  EXPECT_EQ(Entry(body, 125), 0x123456u);  // both colours join the palette
  EXPECT_EQ(Entry(body, 126), 0x654321u);
  EXPECT_EQ(body[1024 + 31 * 32 + 0], 0);  // transparent: index 0 and its bit
  EXPECT_EQ(body[2048 + 31 * 4 + 0], 0x80);
  EXPECT_EQ(body[1024 + 31 * 32 + 9], 126);
  // Pixel 9 would be bit 0x40 of the row's second byte; it stays clear because alpha 26 counts as
  // visible.
  EXPECT_EQ(body[2048 + 31 * 4 + 1], 0x00);
  EXPECT_EQ(body[2048 + 0 * 4 + 3], 0x01);  // bottom-right pixel: bottom row first, last bit

  // A picture that is not 32 x 32 is refused.
  TImg wrong(31, 32);
  EXPECT_FALSE(wrong.QuantizeToIcon(body.data()));
}

}  // namespace
}  // namespace quillory::picfile_test
