// Picture parts filled at once: animated GIF import (composition, disposals, delays, loop counts, limits,
// damaged files, cancel) on files written by giflib's encoder and by a script, and pictures from recorded
// camera frames (sizes, moves, times).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "parts/Imageobj.h"
#include "parts/tests/Gifbytes.h"
#include "parts/tests/Pixels.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::gifimport_test {
namespace {

using testing::Bytes;
using testing::GifFileBytes;
using testing::GifFrameLayout;
using testing::GifLayout;
using testing::ImageOf;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::Pixels;
using testing::PixelsOf;
using testing::RawOf;

// Encodes small hand-made GIF layouts in memory, imports them into a picture part and compares the
// pixels, display times and loop count of the resulting pages with literal values. PicturePart
// sets up a board with one 2 x 2 part for each test, and Look reads a page back through the part's
// own page streams, so importing and reading are checked together. Palettes missing from a file
// and a script-made GIF come from fixture files instead. The recorded-frame tests use no GIF: they
// write blobs into "rec" streams beside the page streams and let the part turn those into pages.
constexpr uint32_t kBlack = 0xFF000000;

// A frame covering (left, top, w, h) with one index everywhere.
GifFrameLayout Solid(int left, int top, int w, int h, uint8_t index) {
  GifFrameLayout f;
  f.left = left, f.top = top, f.width = w, f.height = h;
  // GifFileBytes copies f.width indices per row out of this vector, so it must hold w * h of them.
  // Tests that overwrite single indices afterwards keep that length.
  f.indices.assign(static_cast<size_t>(w * h), index);
  return f;
}

// A w x h GIF with the four-colour palette (black, red, green, blue) and the frames.
GifLayout Gif(int w, int h, std::vector<GifFrameLayout> frames, std::optional<int> loops = {}) {
  GifLayout layout;
  layout.width = w;
  layout.height = h;
  layout.frames = std::move(frames);
  // An empty optional leaves the NETSCAPE2.0 block out of the file, which is not the same as 0,
  // where a block with count 0 is written.
  layout.loops = loops;
  return layout;
}

class PicturePart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterImageKinds(); }
  void SetUp() override {
    // The mode flags outlive a test, and some tests set BoardRunning. Resetting them here and in
    // TearDown keeps a running board from leaking into the next test.
    ModeFlags() = BoardModeFlags{};
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "P", kindPicture, 0);
    // The failing imports further down check that this starting size is still there afterwards.
    part->width = 2;
    part->height = 2;
  }
  void TearDown() override { ModeFlags() = BoardModeFlags{}; }
  // The cast is unchecked. It holds because SetUp creates the part with kindPicture, after the
  // kinds were registered for the suite.
  TImageObjData& data() { return static_cast<TImageObjData&>(*part->kindData); }
  TPFile& file() { return *root->container; }
  std::string Name(const std::string& suffix) const { return part->GetFullPath() + "!" + suffix; }
  Bytes Stream(const std::string& suffix) { return *TVFile(&file(), Name(suffix)).ReadWhole(); }
  void Put(const std::string& suffix, const Bytes& b) {
    TVFile f(&file(), Name(suffix));
    f.Clear();
    f.Write(b.data(), static_cast<int64_t>(b.size()));
  }
  // What page n shows.
  Pixels Look(int n) {
    // The box follows the part's present size, so the number of pixels returned changes when an
    // import resizes the part: a 3 x 2 GIF gives 6 pixels, top row first.
    const TRect box = CenteredRect(part->width, part->height);
    return PixelsOf(*TImg::CreateFromStreamRegion(data().GetPageImageStream(n, false), box, box));
  }
  int32_t Import(const GifLayout& layout) {
    const Bytes bytes = GifFileBytes(layout);
    // No bytes means that the encoder refused the layout. Checking it here keeps a bad layout
    // apart from an importer that returns 0 for a file it can't load.
    EXPECT_FALSE(bytes.empty());
    return data().ImportAnimatedGif(bytes.data(), bytes.size());
  }

  // Members are destroyed in reverse order, so the board held by root goes first while both
  // recorders still exist.
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

// --- animated GIF ---

using GifImport = PicturePart;

TEST_F(GifImport, ASingleFrameGivesOnePageAndStartsNothing) {
  // The board runs here as in the next test, where playing does start. The empty log at the end is
  // therefore due to the single frame and not to a stopped board.
  ModeFlags().BoardRunning = true;
  const uint8_t mouseModes = part->anim.mouseModes;
  EXPECT_EQ(Import(Gif(3, 2, {Solid(0, 0, 3, 2, 1)})), 1);
  EXPECT_EQ(part->width, 3);
  EXPECT_EQ(part->height, 2);
  EXPECT_EQ(Look(0), Pixels(6, kRed));
  EXPECT_EQ(part->anim.mouseModes, mouseModes);
  EXPECT_TRUE(services.log.Starting({"start-play:"}).empty());
}

TEST_F(GifImport, SeveralFramesSetTheMouseModeAndPlayOnARunningBoard) {
  ModeFlags().BoardRunning = true;
  EXPECT_EQ(Import(Gif(2, 2, {Solid(0, 0, 2, 2, 1), Solid(0, 0, 2, 2, 2)})), 2);
  EXPECT_EQ(part->GetMouseMode(), 4);
  // Comparing the whole filtered list, not just looking for the entry, also shows that playing was
  // started once.
  EXPECT_EQ(services.log.Starting({"start-play:"}), std::vector<std::string>{"start-play:P:-1:0:none"});
  EXPECT_EQ(Look(0), Pixels(4, kRed));
  EXPECT_EQ(Look(1), Pixels(4, kGreen));
}

TEST_F(GifImport, TransparentPixelsShowThePreviousFramesThrough) {
  GifFrameLayout over = Solid(0, 0, 2, 2, 2);
  // Index 0 is the transparent one, so the two middle pixels keep the red of the first frame while
  // 2 paints green and 3 paints blue.
  over.indices = {2, 0, 0, 3};
  over.transparent = 0;
  ASSERT_EQ(Import(Gif(2, 2, {Solid(0, 0, 2, 2, 1), over})), 2);
  EXPECT_EQ(Look(1), (Pixels{kGreen, kRed, kRed, kBlue}));
}

TEST_F(GifImport, AFrameWithoutTransparencyPaintsIndexZeroBlack) {
  // The control block is still written but names no transparent index, so 0 is an ordinary colour.
  // The frame covers the top row, and the bottom row stays red.
  GifFrameLayout over = Solid(0, 0, 2, 1, 0);
  ASSERT_EQ(Import(Gif(2, 2, {Solid(0, 0, 2, 2, 1), over})), 2);
  EXPECT_EQ(Look(1), (Pixels{kBlack, kBlack, kRed, kRed}));
}

TEST_F(GifImport, BackgroundDisposalClearsOnlyTheFramesRectangle) {
  GifFrameLayout left = Solid(0, 0, 1, 2, 2);
  left.disposal = DISPOSE_BACKGROUND;
  GifFrameLayout dot = Solid(1, 0, 1, 1, 3);
  ASSERT_EQ(Import(Gif(2, 2, {Solid(0, 0, 2, 2, 1), left, dot})), 3);
  EXPECT_EQ(Look(1), (Pixels{kGreen, kRed, kGreen, kRed}));
  // Disposal acts after its frame was shown: page 1 still has the green column, and page 2 starts
  // with that column cleared to transparent, not to a palette colour. The red at the bottom right
  // lies outside the rectangle and survives.
  EXPECT_EQ(Look(2), (Pixels{0, kBlue, 0, kRed}));
}

TEST_F(GifImport, PreviousDisposalRestoresTheCanvasOfBeforeTheFrame) {
  GifFrameLayout left = Solid(0, 0, 1, 2, 2);
  left.disposal = DISPOSE_PREVIOUS;
  GifFrameLayout dot = Solid(1, 1, 1, 1, 3);
  ASSERT_EQ(Import(Gif(2, 2, {Solid(0, 0, 2, 2, 1), left, dot})), 3);
  EXPECT_EQ(Look(1), (Pixels{kGreen, kRed, kGreen, kRed}));
  // The same green column as in the background test, but here the red under it comes back before
  // the dot is drawn.
  EXPECT_EQ(Look(2), (Pixels{kRed, kRed, kRed, kBlue}));
}

TEST_F(GifImport, DelaysBecomeDisplayTimesAndTransitionsGo) {
  GifFrameLayout zero = Solid(0, 0, 2, 2, 1), seven = Solid(0, 0, 2, 2, 2), none = Solid(0, 0, 2, 2, 3),
                 long_ = Solid(0, 0, 2, 2, 1);
  seven.delay = 7;
  none.control = false;
  // With control off this delay is not written to the file. The frame must come out at the default
  // of 100, not at 500.
  none.delay = 50;
  long_.delay = 250;
  ASSERT_EQ(Import(Gif(2, 2, {zero, seven, none, long_})), 4);
  // Hundredths of a second become milliseconds, 7 giving 70 and 250 giving 2500. A delay of 0 and
  // a missing control block both give 100.
  const int32_t expected[] = {100, 70, 100, 2500};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(part->GetPageDuration(i), expected[i]) << i;
    EXPECT_EQ(part->GetPageEffectWordAt(i), 0u) << i;
  }
}

struct LoopCase {
  const char* name;
  std::optional<int> loops;
  uint8_t loopCount;
};

// gtest picks this overload up by argument lookup and shows the case's name in failure messages.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class GifLoops : public PicturePart, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(GifLoops, SetTheLoopCountByte) {
  // No case writes 9 as its count, so the byte shows whether the import set it or left it alone.
  part->anim.loopCount = 9;
  ASSERT_EQ(Import(Gif(2, 2, {Solid(0, 0, 2, 2, 1), Solid(0, 0, 2, 2, 2)}, GetParam().loops)), 2);
  EXPECT_EQ(part->anim.loopCount, GetParam().loopCount);
}

// The count 300 is written as the bytes 44 and 1, since 300 = 256 + 44, and the part keeps the 44.
// NoBlockKeeps expects the 9 that the test body stored beforehand.
INSTANTIATE_TEST_SUITE_P(Counts, GifLoops,
                         ::testing::Values(LoopCase{"Three", 3, 3}, LoopCase{"ZeroIsEndless", 0, 0},
                                           LoopCase{"LowByteOnly", 300, 44}, LoopCase{"NoBlockKeeps", {}, 9}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(GifImport, AnIdenticalFrameIsStoredAsAnEmptyPage) {
  ASSERT_EQ(Import(Gif(2, 2, {Solid(0, 0, 2, 2, 1), Solid(0, 0, 2, 2, 1)})), 2);
  // An empty page stream shows the page before it, so the red seen on page 1 is read from page 0.
  EXPECT_TRUE(Stream("1").empty());
  EXPECT_EQ(Look(1), Pixels(4, kRed));
}

TEST_F(GifImport, InterlacedRowsLandInTheirPlaces) {
  GifFrameLayout f = Solid(0, 0, 1, 9, 0);
  for (uint8_t r = 0; r < 9; ++r) f.indices[r] = r % 4;
  // The nine rows are now written in the order 0, 8, 4, 2, 6, 1, 3, 5, 7. A reader taking them in
  // file order would put the black of row 8 into row 1, where red is expected.
  f.interlace = true;
  ASSERT_EQ(Import(Gif(1, 9, {f})), 1);
  const Pixels colours = {kBlack, kRed, kGreen, kBlue};
  Pixels expected;
  for (int r = 0; r < 9; ++r) expected.push_back(colours[r % 4]);
  ASSERT_EQ(part->width, 2);  // a part is at least 2 pixels wide
  const Pixels look = Look(0);
  // With two pixels to a row, r * 2 is the left pixel of row r, so row 8 is found at 16.
  for (int r = 0; r < 9; ++r)
    EXPECT_EQ(look[static_cast<size_t>(r) * 2], expected[static_cast<size_t>(r)]) << r;
}

TEST_F(GifImport, PixelsBeyondTheCanvasAreDropped) {
  // Of the 5 x 5 frame placed at (1, 1), just its first pixel falls on the 2 x 2 canvas.
  ASSERT_EQ(Import(Gif(2, 2, {Solid(1, 1, 5, 5, 3)})), 1);
  EXPECT_EQ(Look(0), (Pixels{0, 0, 0, kBlue}));
}

TEST_F(GifImport, AGifWiderThanTheLimitIsCut) {
  GifFrameLayout f = Solid(0, 0, 10001, 2, 1);
  f.indices[9999] = 3;
  f.indices[10000] = 2;
  ASSERT_EQ(Import(Gif(10001, 2, {f})), 1);
  EXPECT_EQ(part->width, 10000);
  const Pixels look = Look(0);
  EXPECT_EQ(look[9999], kBlue);
  // After the cut a row has 10000 pixels, so this is the first pixel of the second row. Green here
  // would mean that column 10000 of the first row was kept.
  EXPECT_EQ(look[10000], kRed);
}

// tests/fixtures/gif/nopalette.gif: 2 x 2, no colour table anywhere, two frames.
TEST_F(GifImport, AFrameWithoutPaletteIsReportedAndShowsNothing) {
  ASSERT_EQ(data().ImportAnimatedGif(std::string(QUILLORY_FIXTURES) + "/gif/nopalette.gif"), 2);
  // There is one message for each of the two frames, and the import goes on after them and still
  // counts both pages.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "GIFImageのパレット所得に失敗しました。");
  EXPECT_EQ(Look(1), Pixels(4, 0));
}

TEST_F(GifImport, BytesThatAreNoGifLeaveThePartAlone) {
  // The signature is right, but the data ends one byte into the screen descriptor. The next two
  // calls try no data at all and a path that can't be opened.
  const Bytes junk = {'G', 'I', 'F', '8', '9', 'a', 1};
  const TImg red(2, 2);
  EXPECT_EQ(data().ImportAnimatedGif(junk.data(), junk.size()), 0);
  EXPECT_EQ(data().ImportAnimatedGif(junk.data(), 0), 0);
  EXPECT_EQ(data().ImportAnimatedGif("/nonexistent/file.gif"), 0);
  EXPECT_EQ(part->width, 2);
  EXPECT_EQ(part->PageCount(), 1);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GifImport, ACanvasThatDoesNotFitInMemoryCannotBeLoaded) {
  // The 1000 x 1000 canvas needs 4000000 bytes at four bytes a pixel and is refused, while the
  // small pictures of the test still get their memory.
  const PixelAllocator previous = SetPixelAllocator([](size_t bytes, bool clear) -> void* {
    return bytes > 1000000 ? nullptr : (clear ? calloc(bytes, 1) : malloc(bytes));
  });
  const int32_t result = Import(Gif(1000, 1000, {Solid(0, 0, 1, 1, 1)}));
  // Put back before the checks, because the allocator is not part of the fixture and would stay in
  // force for later tests.
  SetPixelAllocator(previous);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(part->width, 2);
}

TEST_F(GifImport, ATruncatedFileKeepsItsCompleteFrames) {
  Bytes bytes = GifFileBytes(Gif(2, 2, {Solid(0, 0, 2, 2, 1), Solid(0, 0, 2, 2, 2), Solid(0, 0, 2, 2, 3)}));
  bytes.resize(bytes.size() - 6);  // into the last frame's data
  // The broken third frame adds no page and does not turn the whole import into a failure.
  EXPECT_EQ(data().ImportAnimatedGif(bytes.data(), bytes.size()), 2);
  EXPECT_EQ(Look(1), Pixels(4, kGreen));
}

TEST_F(GifImport, CancelKeepsThePagesSoFar) {
  GifLayout layout = Gif(2, 2, {});
  for (uint8_t i = 0; i < 6; ++i) layout.frames.push_back(Solid(0, 0, 2, 2, 1 + i % 3));
  SetProgressTitle("open", true);
  UpdateProgress("", -1);
  // The cancel is already waiting when the import starts, which then answers -1 instead of a page
  // count.
  ui.ClickCancel();
  EXPECT_EQ(Import(layout), -1);
  SetProgressTitle("", false);
  // No frame was stored before the cancel took effect: the part has the one page it began with,
  // still transparent.
  EXPECT_EQ(part->PageCount(), 1);
  EXPECT_EQ(Look(0), Pixels(4, 0));
}

// tests/fixtures/gif/cross.gif, written by make_gif.py there (its own LZW writer): 3 x 3, loop count 2; a red
// background, an interlaced green cross with transparent corners and disposal 2, a blue dot.
TEST_F(GifImport, ReadsTheScriptMadeFixture) {
  ASSERT_EQ(data().ImportAnimatedGif(std::string(QUILLORY_FIXTURES) + "/gif/cross.gif"), 3);
  EXPECT_EQ(part->anim.loopCount, 2);
  EXPECT_EQ(Look(0), Pixels(9, kRed));
  // The corners are transparent in the cross, so the red of the first frame shows there.
  EXPECT_EQ(Look(1), (Pixels{kRed, kGreen, kRed, kGreen, kGreen, kGreen, kRed, kGreen, kRed}));
  // the cross's own rectangle (all of it) cleared, then the dot
  EXPECT_EQ(Look(2), (Pixels{0, 0, 0, 0, kBlue, 0, 0, 0, 0}));
  EXPECT_EQ(part->GetPageDuration(1), 200);
}

// --- recorded frames ---

class RecordedFrames : public PicturePart {
 protected:
  // Frame i is a w x h picture of one colour stored as an ImageBlob.
  void Record(int32_t i, int32_t w, int32_t h, uint32_t colour) {
    const auto img = ImageOf(w, h, Pixels(static_cast<size_t>(w) * h, colour));
    // The tests hand the part's full path to BuildFromRecordedFrames, and frame i is looked for
    // under that path with "!rec" and the number added.
    TVFile s(&file(), Name("rec" + std::to_string(i)));
    img->SaveToStream(&s, 100);
  }
  // The width sits in the low 16 bits and the height above it: 4 x 2 gives 4 + 131072 = 131076.
  // The width must stay below 65536 and the height below 32768.
  static int32_t Packed(int32_t w, int32_t h) { return w + h * 65536; }
};

TEST_F(RecordedFrames, FramesOfThePartsSizeAreMovedUndecoded) {
  part->width = 4;
  part->height = 2;
  Record(0, 4, 2, kRed);
  Record(1, 4, 2, kBlue);
  // Read before the build, which takes the stream away. Equal bytes in page 1 afterwards show that
  // the frame was not decoded and encoded again.
  const Bytes frame1 = *TVFile(&file(), Name("rec1")).ReadWhole();
  services.run.stepCounter = 70;
  data().BuildFromRecordedFrames(part->GetFullPath(), {10, 40}, {Packed(4, 2), Packed(4, 2)}, nullptr);
  EXPECT_EQ(part->PageCount(), 2);
  EXPECT_EQ(Stream("1"), frame1);
  EXPECT_FALSE(file().HasStream(Name("rec1")));
  EXPECT_TRUE(TVFile(&file(), Name("rec0")).ReadWhole()->empty());
  EXPECT_EQ(Look(1), Pixels(8, kBlue));
  EXPECT_EQ(Look(0), Pixels(8, kRed));
  EXPECT_EQ(part->GetMouseMode(), 0);
  EXPECT_EQ(part->anim.animMode, 3);
  EXPECT_EQ(part->anim.dispAnim, 1);
}

TEST_F(RecordedFrames, CaptureGapsBecomeDisplayTimesOfAtMostASecond) {
  for (int32_t i = 0; i < 4; ++i) Record(i, 2, 2, i % 2 ? kRed : kBlue);
  services.run.stepCounter = 300;
  // the last frame lasts until now; a time running backwards (a damaged list) shows for no time
  data().BuildFromRecordedFrames(part->GetFullPath(), {0, 30, 280, 270},
                                 std::vector<int32_t>(4, Packed(2, 2)), nullptr);
  ASSERT_EQ(part->PageCount(), 4);
  // Capture times count hundredths of a second. From 0 to 30 gives 300, from 30 to 280 would give
  // 2500 and is held at 1000, from 280 to 270 gives 0, and from 270 to the counter's 300 gives
  // 300.
  const int32_t expected[] = {300, 1000, 0, 300};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(part->GetPageDuration(i), expected[i]) << i;
}

TEST_F(RecordedFrames, ASmallerFirstFrameKeepsTheShownSizeThroughTheScales) {
  TObj& parent = *root;
  parent.InsertPage(1, "", -1);
  // A second placement on the board's page 1 with a scale of its own, to see that the correction
  // reaches placements other than the first.
  part->EnsurePlacement(1).scaleX = 1.5;
  part->width = 8;
  part->height = 6;
  part->scaleX = part->scaleY = 1;
  Record(0, 4, 3, kGreen);
  Record(1, 8, 6, kBlue);  // resampled to the new size
  data().BuildFromRecordedFrames(part->GetFullPath(), {0, 5}, {Packed(4, 3), Packed(8, 6)}, nullptr);
  EXPECT_EQ(part->width, 4);
  EXPECT_EQ(part->height, 3);
  // The part shrinks from 8 x 6 to 4 x 3, so its scales double to look the same size on the board.
  // The placement on page 1 goes from 1.5 to 3 by the same factor.
  EXPECT_DOUBLE_EQ(part->scaleX, 2);
  EXPECT_DOUBLE_EQ(part->scaleY, 2);
  EXPECT_DOUBLE_EQ(part->GetPlacement(1)->scaleX, 3);
  EXPECT_EQ(Look(0), Pixels(12, kGreen));
  EXPECT_EQ(Look(1)[5], kBlue);            // resampling blends the edges with the transparent outside
  EXPECT_NE(Stream("1").size(), 12u * 4);  // stored again as a blob
}

TEST_F(RecordedFrames, RebuildingDropsThePagesThePartHad) {
  part->InsertPage(1, "", -1);
  part->InsertPage(2, "", -1);
  Record(0, 2, 2, kRed);
  data().BuildFromRecordedFrames(part->GetFullPath(), {0}, {Packed(2, 2)}, nullptr);
  // The part had three pages before the build and has as many as there are frames after it.
  EXPECT_EQ(part->PageCount(), 1);
  EXPECT_EQ(Look(0), Pixels(4, kRed));
  EXPECT_EQ(part->anim.dispAnim, 0);
}

TEST_F(RecordedFrames, NoFramesChangeNothing) {
  part->InsertPage(1, "", -1);
  data().BuildFromRecordedFrames(part->GetFullPath(), {}, {}, nullptr);
  // Times without sizes describe no complete frame, so this call too must leave both pages in
  // place.
  data().BuildFromRecordedFrames(part->GetFullPath(), {1, 2}, {}, nullptr);
  EXPECT_EQ(part->PageCount(), 2);
}

}  // namespace
}  // namespace quillory::gifimport_test
