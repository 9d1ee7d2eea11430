#include "core/Imageblob.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/Filem.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Vfile.h"
#include "core/tests/Handjpeg.h"
#include "core/tests/Streamtest.h"

namespace quillory::imageblob_test {
namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<TImg> Picture(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  auto img = std::make_unique<TImg>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img->Row(y)[x] = pixel(x, y);
  return img;
}

testing::ScratchStreams& Streams() {
  static testing::ScratchStreams streams;
  return streams;
}

using testing::HandJpeg;
using testing::ScratchStreams;

Bytes Blob(TImg& img, int32_t quality = 90) {
  auto stream = Streams().Make();
  img.SaveToStream(stream.get(), quality);
  return ScratchStreams::Contents(*stream);
}

Bytes AlphaBlock(int32_t w, int32_t h, const std::function<uint8_t(int32_t)>& alpha) {
  auto img = Picture(w, h, [&](int32_t x, int32_t y) { return uint32_t{alpha(y * w + x)} << 24; });
  Bytes out;
  WriteAlphaBlock(*img, out);
  return out;
}

TEST(Imageblob, WritesTheDocumentedBytes) {
  auto two = Picture(2, 1, [](int32_t, int32_t) { return 0xFF102030u; });
  EXPECT_EQ(Blob(*two), (Bytes{0, 0, 0x64, 0x72, 0x10, 0x20, 0x30, 0xFF, 0xFF, 2, 0, 2, 0, 1}));
  EXPECT_EQ(two->quality(), 100);

  // 14 bytes would equal the pixel count: a filler byte goes before the size.
  auto fourteen = Picture(14, 1, [](int32_t, int32_t) { return 0xFF0A0B0Cu; });
  EXPECT_EQ(Blob(*fourteen), (Bytes{0, 0, 0x64, 0x72, 0x0A, 0x0B, 0x0C, 0xFF, 0xFF, 0x0E, 0, 0, 0x0E, 0, 1}));

  auto clear = Picture(3, 1, [](int32_t x, int32_t) { return 0x00FFFFFFu - x; });
  EXPECT_EQ(Blob(*clear), (Bytes{0, 0, 0x64, 0x72, 0, 0, 0, 0, 0, 3, 0, 3, 0, 1}));
}

TEST(Imageblob, AlphaBlockRunsAndCountWidths) {
  struct Case {
    int32_t w;
    std::function<uint8_t(int32_t)> alpha;
    Bytes block;
  } cases[] = {
      {1, [](int32_t) { return 255; }, {0xFF, 0xFF, 0x01}},
      {301, [](int32_t i) { return i == 0 ? 9 : 7; }, {9, 9, 1, 7, 7, 0xFF, 0x01, 0x2B}},
      {70000, [](int32_t) { return 0; }, {0, 0, 0xFF, 0xFF, 0x00, 0x01, 0x11, 0x70}},
      {254, [](int32_t) { return 5; }, {5, 5, 254}},
      {255, [](int32_t) { return 5; }, {5, 5, 0xFF, 0x00, 0xFF}},
      {65279, [](int32_t) { return 5; }, {5, 5, 0xFF, 0xFE, 0xFF}},
      {65280, [](int32_t) { return 5; }, {5, 5, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00}},
      {4, [](int32_t i) { return i % 2 ? 255 : 0; }, {0, 0, 1, 255, 0, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(AlphaBlock(c.w, 1, c.alpha), c.block) << c.w;
}

TEST(Imageblob, FormFollowsTheVisibleColours) {
  struct Case {
    uint32_t a, b;
    uint8_t form;
  } cases[] = {
      {0xFF112233, 0x80112233, 'r'},  // one colour, alphas differ
      {0xFF112233, 0x00FFFFFF, 'r'},  // transparent pixels' colours never count
      {0xFF112233, 0x01112234, 'q'},  // a second visible colour, even in one pixel
  };
  for (const Case& c : cases) {
    auto img = Picture(5, 5, [&](int32_t x, int32_t y) { return x == 4 && y == 4 ? c.b : c.a; });
    EXPECT_EQ(Blob(*img)[3], c.form) << std::hex << c.b;
  }
}

// Colours survive JPEG at quality 100 within a small error; alpha exactly.
void ExpectSamePicture(const TImg& want, const TImg& got, int32_t tolerance) {
  ASSERT_EQ(want.width(), got.width());
  for (int32_t y = 0; y < want.height(); ++y)
    for (int32_t x = 0; x < want.width(); ++x) {
      const uint32_t a = want.Row(y)[x], b = got.Row(y)[x];
      ASSERT_EQ(a >> 24, b >> 24) << x << "," << y;
      for (int shift = 0; shift <= 16; shift += 8)
        ASSERT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), tolerance) << x << "," << y;
    }
}

TEST(Imageblob, RoundTripsEveryAlphaPattern) {
  // Smooth colours, so that JPEG at quality 100 keeps them within a few levels.
  const auto gradient = [](int32_t x, int32_t y) {
    const auto triangle = [](int32_t v) {
      return uint32_t(v % 256 < 128 ? 2 * (v % 256) : 2 * (255 - v % 256));
    };
    return triangle(x) << 16 | triangle(y) << 8 | 0x40;
  };
  struct Case {
    const char* name;
    int32_t w, h;
    std::function<uint32_t(int32_t, int32_t)> pixel;
    int32_t tolerance;
  } cases[] = {
      {"opaque", 64, 48, [&](int32_t x, int32_t y) { return 0xFF000000 | gradient(x, y); }, 4},
      {"one colour", 40, 30, [](int32_t x, int32_t) { return uint32_t(x * 6) << 24 | 0x00123456; }, 0},
      // Runs of 80000 (6-byte counts), 100 (1 byte) and 300 (3 bytes).
      {"runs past every count width", 400, 450,
       [&](int32_t x, int32_t y) {
         return (y < 200 ? 0u : y < 400 ? 0xFF000000u : x < 100 ? 0x80000000u : 0x40000000u) | gradient(x, y);
       },
       4},
      {"alternating", 33, 7,
       [&](int32_t x, int32_t y) { return ((x + y) % 2 ? 0xFF000000u : 0u) | gradient(x, y); }, 4},
      {"one pixel", 1, 1, [](int32_t, int32_t) { return 0x7F00FF00u; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = Picture(c.w, c.h, c.pixel);
    auto stream = Streams().Make();
    img->SaveToStream(stream.get(), 100);
    const Bytes stored = ScratchStreams::Contents(*stream);

    TImg fromStream(c.w, c.h);
    EXPECT_EQ(fromStream.LoadFromStream(stream.get()), 100);
    ExpectSamePicture(*img, fromStream, c.tolerance);
    EXPECT_EQ(ScratchStreams::Contents(*stream), stored);  // a current blob is not rewritten

    TImg fromMemory(c.w, c.h);
    EXPECT_EQ(fromMemory.LoadFromMemory(stored.data(), stored.size()), 100);
    ExpectSamePicture(*img, fromMemory, c.tolerance);
  }
}

TEST(Imageblob, QFormKeepsItsQualityAndJfifJpeg) {
  auto img =
      Picture(16, 16, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16) << 8 | uint32_t(y); });
  const Bytes blob = Blob(*img, 37);
  EXPECT_EQ((Bytes{blob.begin(), blob.begin() + 4}), (Bytes{0, 0, 37, 'q'}));
  EXPECT_EQ(img->quality(), 37);
  // Block FF FF FF 01 00 (seed, repeat, 256 pixels), then FF D8 FF E0 00 10 "JFIF".
  EXPECT_EQ((Bytes{blob.begin() + 4, blob.begin() + 19}),
            (Bytes{0xFF, 0xFF, 0xFF, 0x01, 0x00, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'}));
  TImg back(16, 16);
  EXPECT_EQ(back.LoadFromMemory(blob.data(), blob.size()), 37);
  EXPECT_EQ(back.quality(), 37);
}

TEST(Imageblob, LoadFromMemoryAnswersDamageWithATransparentPicture) {
  auto img = Picture(4, 4, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x * 60); });
  const Bytes good = Blob(*img);
  Bytes badHeader = good;
  badHeader[1] = 1;
  Bytes repeatPastEnd = {0, 0, 100, 'r', 1, 2, 3, 0xFF, 0xFF, 17, 0, 4, 0, 4};
  Bytes noJfif = good;
  noJfif[13] ^= 0xFF;  // the 'J' of the JPEG that follows the 3-byte block FF FF 10
  Bytes shortJpeg(good.begin(), good.begin() + 20);
  const Bytes* damaged[] = {&badHeader, &repeatPastEnd, &noJfif, &shortJpeg};
  for (const Bytes* bytes : damaged) {
    TImg out(4, 4);
    out.Fill(0xFFFFFFFF);
    EXPECT_EQ(out.LoadFromMemory(bytes->data(), bytes->size()), 100);
    EXPECT_TRUE(out.IsTransparent());
  }
  TImg untouched(4, 4);
  untouched.Fill(0xFFFFFFFF);
  EXPECT_EQ(untouched.LoadFromMemory(good.data(), 0), 0);
  EXPECT_EQ(untouched.Row(0)[0], 0xFFFFFFFFu);

  // Values the data ends before are transparent.
  const Bytes cut = {0, 0, 100, 'r', 9, 8, 7, 0xFF, 0xFF, 2};
  TImg partial(2, 2);
  EXPECT_EQ(partial.LoadFromMemory(cut.data(), cut.size()), 100);
  EXPECT_EQ(partial.Row(0)[1], 0xFF090807u);
  EXPECT_EQ(partial.Row(1)[0], 0x00090807u);
}

// A 'q' blob laid out by hand: header, alpha block, JPEG.
Bytes QBlob(uint8_t quality, const Bytes& alphaBlock, const Bytes& jpeg) {
  Bytes blob = {0, 0, quality, 'q'};
  blob.insert(blob.end(), alphaBlock.begin(), alphaBlock.end());
  blob.insert(blob.end(), jpeg.begin(), jpeg.end());
  return blob;
}

// Alpha 10 + k for value k: a seed of 0, then literals 10, 11, ...
Bytes CountingAlpha(int32_t count) {
  Bytes block = {0};
  for (int32_t k = 0; k < count; ++k) block.push_back(static_cast<uint8_t>(10 + k));
  return block;
}

constexpr uint32_t kUntouched = 0x12345678u;

TEST(Imageblob, JpegOfAnotherSizeSetsOnlyTheOverlap) {
  struct Case {
    const char* name;
    uint16_t w, h;
    int32_t overlapW, overlapH;
  } cases[] = {
      {"smaller", 3, 2, 3, 2},
      {"larger", 16, 16, 5, 4},
      {"wider, shorter", 40, 2, 5, 2},
      {"narrower, taller", 2, 30, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes blob = QBlob(60, CountingAlpha(20), HandJpeg{c.w, c.h}.Bytes());
    TImg img(5, 4);
    img.Fill(kUntouched);
    EXPECT_EQ(img.LoadFromMemory(blob.data(), blob.size()), 60);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        // Pixel (x, y) takes alpha value number y x 5 + x, the image's width being the block's.
        const uint32_t want = x < c.overlapW && y < c.overlapH
                                  ? uint32_t(10 + y * 5 + x) << 24 | (HandJpeg::kGrey & 0xFFFFFF)
                                  : kUntouched;
        EXPECT_EQ(img.Row(y)[x], want) << x << "," << y;
      }
  }
}

TEST(Imageblob, TolerantReaderTakesTheStoredSizeFromTheJpeg) {
  // A 3 x 2 JPEG read tolerantly into a 5 x 4 image: six alpha values, three to a row.
  auto stream = Streams().Make(QBlob(60, CountingAlpha(6), HandJpeg{3, 2}.Bytes()));
  TImg img(5, 4);
  img.Fill(kUntouched);
  EXPECT_EQ(img.LoadFromStreamTolerant(stream.get()), 60);
  EXPECT_EQ(img.Row(0)[2], uint32_t(10 + 2) << 24 | (HandJpeg::kGrey & 0xFFFFFF));
  EXPECT_EQ(img.Row(1)[0], uint32_t(10 + 3) << 24 | (HandJpeg::kGrey & 0xFFFFFF));
  EXPECT_EQ(img.Row(1)[3], kUntouched);
  EXPECT_EQ(img.Row(2)[0], kUntouched);
}

// How much the peak memory of the process grows while `work` runs, in bytes.
int64_t PeakGrowth(const std::function<void()>& work) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  work();
  getrusage(RUSAGE_SELF, &after);
  return (int64_t{after.ru_maxrss} - before.ru_maxrss) * 1024;
}

TEST(Imageblob, JpegClaimingAHugePictureCostsOnlyThePart) {
  // A blob of under 700 bytes for a 5 x 4 part whose JPEG header claims 16384 x 16384 and holds the
  // data of the first row of blocks. Decoding it whole would take 1 GiB for the pixels alone.
  struct Case {
    const char* name;
    HandJpeg jpeg;
    bool readable;
  } cases[] = {
      {"single scan: the overlap is decoded", {16384, 16384, false, 2048}, true},
      // All of a progressive picture is held before its first row comes out: more than a part of
      // this size can need.
      {"progressive: refused", {16384, 16384, true, 2048}, false},
      {"wider than the decoders' limit", {32769, 8}, false},
      {"more pixels than the decoders' limit", {16385, 16385, false, 2049}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes blob = QBlob(75, {0xFF, 0xFF, 20}, c.jpeg.Bytes());
    TImg img(5, 4);
    img.Fill(kUntouched);
    int32_t quality = 0;
    EXPECT_LT(PeakGrowth([&] { quality = img.LoadFromMemory(blob.data(), blob.size()); }), 64 << 20);
    EXPECT_EQ(quality, c.readable ? 75 : 100);
    EXPECT_EQ(img.Row(3)[4], c.readable ? HandJpeg::kGrey : 0u);
  }
}

TEST(Imageblob, JpegCutShortIsDamaged) {
  // A 16 x 8 picture has two blocks of coded data.
  struct Case {
    const char* name;
    HandJpeg jpeg;
  } cases[] = {
      {"no coded data", {16, 8, false, 0, false}},
      {"half the coded data", {16, 8, false, 1, false}},
      {"half the coded data, then the end marker", {16, 8, false, 1}},
      {"no end marker", {16, 8, false, 2, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes blob = QBlob(75, {0xFF, 0xFF, 0xFF, 0x00, 0x80}, c.jpeg.Bytes());  // 128 opaque pixels
    TImg fromMemory(16, 8);
    EXPECT_EQ(fromMemory.LoadFromMemory(blob.data(), blob.size()), 100);
    EXPECT_TRUE(fromMemory.IsTransparent());

    // From a stream it is repaired: a JPEG that cannot be decoded gives a black picture.
    auto stream = Streams().Make(blob);
    TImg fromStream(16, 8);
    EXPECT_EQ(fromStream.LoadFromStream(stream.get()), 75);
    EXPECT_EQ(fromStream.Row(7)[15], 0xFF000000u);
    EXPECT_EQ(ScratchStreams::Contents(*stream)[3], 'r');
  }
  const Bytes whole = QBlob(75, {0xFF, 0xFF, 0xFF, 0x00, 0x80}, HandJpeg{16, 8}.Bytes());
  TImg img(16, 8);
  EXPECT_EQ(img.LoadFromMemory(whole.data(), whole.size()), 75);
  EXPECT_EQ(img.Row(7)[15], HandJpeg::kGrey);
}

TEST(Imageblob, StreamThatCannotBeReadIsLeftAlone) {
  // Runs that overlap each other: the stream claims far more bytes than its container holds.
  TFileM cache{8 << 20};
  auto container = cache.OpenFile("").file;
  const ExtentListPtr runs = container->GetExtentList("picture");
  runs->runs.assign(120000, Extent{4096, 1 << 20});
  runs->Changed();
  TVFile stream(container.get(), "picture");
  TImg img(4, 4);
  img.Fill(kUntouched);
  EXPECT_EQ(img.LoadFromStream(&stream), 100);
  EXPECT_TRUE(img.IsTransparent());
  EXPECT_EQ(runs->runs.size(), 120000u);
  img.Fill(kUntouched);
  EXPECT_EQ(img.LoadFromStreamTolerant(&stream), 100);
  EXPECT_TRUE(img.IsTransparent());
}

// A legacy picture: legacy alpha runs, the marker 'M', then a JPEG of the colour.
Bytes LegacyBlob(const TImg& colour, const Bytes& alphaRuns) {
  Bytes bytes = alphaRuns;
  bytes.push_back('M');
  Bytes jpeg;
  EncodeJpeg(colour, 100, jpeg);
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  return bytes;
}

TEST(Imageblob, LegacyPicturesAreReadAndRewrittenInTheCurrentForm) {
  auto colour = Picture(4, 1, [](int32_t x, int32_t) { return 0xFF0080C0u | uint32_t(x * 60) << 16; });
  // 255 for three pixels (a repeat with count 2), then 0 for one; 'M' follows the last value.
  auto stream = Streams().Make(LegacyBlob(*colour, {0xFF, 0xFF, 0x02, 0x00}));
  TImg img(4, 1);
  EXPECT_EQ(img.LoadFromStream(stream.get()), 0);  // the quality the image had
  EXPECT_EQ(img.quality(), 100);
  EXPECT_EQ(img.Row(0)[0] >> 24, 0xFFu);
  EXPECT_EQ(img.Row(0)[3] >> 24, 0x00u);
  EXPECT_NEAR(int((img.Row(0)[1] >> 8) & 0xFF), 0x80, 12);
  const Bytes rewritten = ScratchStreams::Contents(*stream);
  EXPECT_EQ((Bytes{rewritten.begin(), rewritten.begin() + 4}), (Bytes{0, 0, 100, 'q'}));

  TImg again(4, 1);
  EXPECT_EQ(again.LoadFromStream(stream.get()), 100);
  EXPECT_EQ(again.Row(0)[0] >> 24, 0xFFu);
}

TEST(Imageblob, AnImageWithoutPixelsLeavesADamagedStreamAlone) {
  const Bytes legacy = {0xFF, 0xFF, 0x02, 0x00, 'M', 1, 2, 3};
  auto stream = Streams().Make(legacy);
  TImg empty;
  EXPECT_EQ(empty.LoadFromStream(stream.get()), 0);
  EXPECT_EQ(ScratchStreams::Contents(*stream), legacy);
}

TEST(Imageblob, LegacyCountZeroMeans255) {
  auto colour = Picture(300, 1, [](int32_t, int32_t) { return 0xFF000000u; });
  auto stream =
      Streams().Make(LegacyBlob(*colour, {0x40, 0x40, 0x00, 0x41, 0x41, 0x2B}));  // 256 x 0x40, 44 x 0x41
  TImg img(300, 1);
  img.LoadFromStreamTolerant(stream.get());
  EXPECT_EQ(img.Row(0)[255] >> 24, 0x40u);
  EXPECT_EQ(img.Row(0)[256] >> 24, 0x41u);
  EXPECT_EQ(img.Row(0)[299] >> 24, 0x41u);
}

TEST(Imageblob, RawPicturesFallBackToTheRawReaderAndAreRepaired) {
  const uint32_t raw[6] = {0xFF010203, 0x80A0B0C0, 0xFF332211, 0x00000000, 0xFF102030, 0x01FFFFFF};
  auto stream = Streams().Make(
      Bytes(reinterpret_cast<const uint8_t*>(raw), reinterpret_cast<const uint8_t*>(raw) + 24));
  TImg img(3, 2);
  EXPECT_EQ(img.LoadFromStream(stream.get()), 100);
  EXPECT_EQ(img.quality(), 100);
  EXPECT_EQ(std::vector<uint32_t>(img.pixels(), img.pixels() + 6), std::vector<uint32_t>(raw, raw + 6));
  const Bytes rewritten = ScratchStreams::Contents(*stream);
  EXPECT_EQ((Bytes{rewritten.begin(), rewritten.begin() + 4}), (Bytes{0, 0, 100, 'q'}));
}

TEST(Imageblob, TolerantColourFormUsesTheStoredSize) {
  // A 3 x 1 'r' blob read into a 2 x 2 image: only the overlap (row 0, columns 0-1) is set.
  const Bytes blob = {0, 0, 100, 'r', 0x11, 0x22, 0x33, 0x80, 0x80, 0x03, 0, 3, 0, 1};
  auto stream = Streams().Make(blob);
  TImg img(2, 2);
  img.Fill(0x12345678);
  EXPECT_EQ(img.LoadFromStreamTolerant(stream.get()), 100);
  EXPECT_EQ(img.Row(0)[0], 0x80112233u);
  EXPECT_EQ(img.Row(0)[1], 0x80112233u);
  EXPECT_EQ(img.Row(1)[0], 0x12345678u);
}

TEST(Imageblob, ShortStreamsAndUnknownForms) {
  auto empty = Streams().Make();
  TImg img(2, 2);
  img.Fill(0xFFFFFFFF);
  EXPECT_EQ(img.LoadFromStream(empty.get()), 0);
  EXPECT_EQ(img.Row(0)[0], 0xFFFFFFFFu);
  auto unknown = Streams().Make(Bytes{0, 0, 5, 'x'});
  EXPECT_EQ(img.LoadFromStream(unknown.get()), 100);
  EXPECT_TRUE(img.IsTransparent());
  EXPECT_EQ(ScratchStreams::Contents(*unknown), (Bytes{0, 0, 5, 'x'}));
  // A stored size beyond the limit gives up on the picture.
  auto huge = Streams().Make(Bytes{0, 0, 100, 'r', 1, 2, 3, 0xFF, 0xFF, 4, 0xFF, 0xFF, 0xFF, 0xFF});
  img.Fill(0xFFFFFFFF);
  EXPECT_EQ(img.LoadFromStreamTolerant(huge.get()), 100);
  EXPECT_TRUE(img.IsTransparent());
}

// --- raw regions ---

Bytes RawPicture(int32_t w, int32_t h) {
  Bytes bytes;
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t p = 0xFF000000u | uint32_t(i);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&p), reinterpret_cast<const uint8_t*>(&p) + 4);
  }
  return bytes;
}

uint32_t RawAt(const Bytes& bytes, size_t index) {
  uint32_t p = 0;
  std::memcpy(&p, bytes.data() + index * 4, 4);
  return p;
}

TEST(Imageblob, RegionReadsTakeOnlyTheWindow) {
  auto stream = Streams().Make(RawPicture(6, 4));  // stored rect (-3, -2, 3, 2)
  auto window = TImg::CreateFromStreamRegion(stream.get(), {-3, -2, 3, 2}, {1, 0, 5, 3});
  EXPECT_EQ(window->source(), stream.get());
  // Columns 1, 2 of the window lie inside: stored columns 4, 5 of stored rows 2, 3; the rest transparent.
  EXPECT_EQ(window->Row(0)[0], 0xFF000000u | (2 * 6 + 4));
  EXPECT_EQ(window->Row(1)[1], 0xFF000000u | (3 * 6 + 5));
  EXPECT_EQ(window->Row(0)[2], 0u);
  EXPECT_EQ(window->Row(2)[0], 0u);

  TImg whole(6, 4);  // full width: the rows are read in one piece
  whole.SetQuality(50);
  whole.ReloadRegion(stream.get(), -3, -2, 3, 2);
  EXPECT_EQ(whole.Row(3)[5], 0xFF000017u);
  EXPECT_EQ(whole.quality(), 0);

  auto oneColour = Streams().Make(Bytes{1, 2, 3});  // shorter than 5 bytes: one colour, missing bytes 0
  whole.LoadRegion(oneColour.get(), 0, 0, 10, 10, 2, 2, 4, 5);
  EXPECT_EQ(whole.width(), 2);
  EXPECT_EQ(whole.placeRect(), (TRect{2, 2, 4, 5}));
  EXPECT_EQ(whole.Row(2)[1], 0x00030201u);
}

TEST(Imageblob, RegionWritesTouchOnlyTheWindowAndFixTheLength) {
  auto stream = Streams().Make(RawPicture(6, 4));
  const Bytes tail(7, 0xEE);
  stream->Seek(96).Write(tail.data(), 7);  // too long: cut to 6 x 4 x 4
  auto window = TImg::CreateInRect(-1, -1, 1, 1);
  window->Fill(0xAABBCCDD);
  window->LoadRegion(stream.get(), -3, -2, 3, 2, -1, -1, 1, 1);
  window->Fill(0xAABBCCDD);
  window->SaveRegion(stream.get(), false);
  ASSERT_EQ(ScratchStreams::Contents(*stream).size(), 96u);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*stream), 1 * 6 + 2), 0xAABBCCDDu);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*stream), 2 * 6 + 3), 0xAABBCCDDu);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*stream), 1 * 6 + 1), 0xFF000007u);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*stream), 3 * 6 + 3), 0xFF000015u);

  // A 4-byte one-colour stream becomes a full picture of the colour around the window.
  auto solid = Streams().Make(Bytes{0x10, 0x20, 0x30, 0x40});
  window->LoadRegion(solid.get(), -3, -2, 3, 2, -1, -1, 1, 1);
  window->Fill(0x01020304);
  window->SaveRegion(solid.get(), false);
  ASSERT_EQ(ScratchStreams::Contents(*solid).size(), 96u);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*solid), 0), 0x40302010u);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*solid), 23), 0x40302010u);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*solid), 1 * 6 + 2), 0x01020304u);

  // A short stream is extended; the whole picture is written at once, with the extra byte when asked.
  auto shortStream = Streams().Make(Bytes(9, 0x77));
  TImg whole(2, 2);
  whole.Fill(0x05060708);
  whole.ReloadRegion(shortStream.get(), -1, -1, 1, 1);
  whole.Fill(0x05060708);
  whole.SaveRegion(shortStream.get(), true);
  ASSERT_EQ(ScratchStreams::Contents(*shortStream).size(), 17u);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*shortStream), 3), 0x05060708u);
  EXPECT_EQ(ScratchStreams::Contents(*shortStream)[16], 0);

  auto partial = Streams().Make();
  window->LoadRegion(partial.get(), -3, -2, 3, 2, -1, -1, 1, 1);
  window->Fill(0x0A0B0C0D);
  window->SaveRegion(partial.get(), false);
  EXPECT_EQ(ScratchStreams::Contents(*partial).size(),
            96u);  // the gap before the window and the end are zero
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*partial), 0), 0u);
  EXPECT_EQ(RawAt(ScratchStreams::Contents(*partial), 1 * 6 + 2), 0x0A0B0C0Du);
}

}  // namespace
}  // namespace quillory::imageblob_test
