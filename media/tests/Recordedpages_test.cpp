// Recording streams written as the capture loop writes them, turned into the pages of a recording part.
#include "media/Recordedpages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "media/Screenrecstream.h"
#include "media/Soundstream.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::recordedpages_test {
namespace {

using Frame = std::vector<uint32_t>;
constexpr uint32_t kGrey = 0xFF808080, kRed = 0xFFFF0000;

// A test calls Start, writes cursors and grabs, then calls Build; the other helpers read the
// finished part. The pointer in a record is in screen coordinates and the recorded rectangle
// starts at (100, 50), so a pointer at (110, 60) is pixel (10, 10) of the recording.
class RecordedPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterSoundKind();
  }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    screen.left = 100;
    screen.top = 50;
    platform::CursorPicture arrow;
    arrow.width = arrow.height = 32;
    arrow.hotX = 2, arrow.hotY = 3;
    arrow.argb.assign(32 * 32, 0);
    arrow.argb[0] = 0xFF000000;
    screen.cursors.push_back(arrow);
  }
  // The recording part of w x h and the writer of its stream.
  void Start(int32_t w, int32_t h) {
    part = TObj::CreateChild(*root, "Rec", kindPicture, 0);
    part->SetSizeCentered(w, h, nullptr);
    bitmap = std::make_unique<CaptureBitmap>(w, h, 32);
    // The bytes gather in stream, which Start doesn't empty: a test that starts a second recording
    // has to clear it first, or the builder would read the old one again.
    writer = std::make_unique<ScreenRecordWriter>(
        h, bitmap->stride(), [this](const uint8_t* d, size_t n) { stream.insert(stream.end(), d, d + n); });
  }
  void Grab(int32_t time, const Frame& frame) {
    bitmap->Store(frame);
    writer->WriteFrame(time, *bitmap);
  }
  Frame Filled(uint32_t c) const { return Frame(static_cast<size_t>(part->width) * part->height, c); }
  // `base` with a 3 x 3 square of `c` at (x, y).
  Frame Square(Frame base, int32_t x, int32_t y, uint32_t c) const {
    // There is no bounds check: x + 2 and y + 2 have to lie inside the frame, else the square
    // would run into the next row or past the end.
    for (int32_t dy = 0; dy < 3; ++dy)
      for (int32_t dx = 0; dx < 3; ++dx) base[static_cast<size_t>(y + dy) * part->width + x + dx] = c;
    return base;
  }
  // Ends the stream, so it is called once for each Start. The builder is returned for tests that
  // read its hot spot codes; the pages themselves are in part.
  RecordedPageBuilder Build() {
    writer->WriteEnd();
    RecordedPageBuilder builder(*part, screen);
    builder.BuildRecordedPages(stream.data(), stream.size());
    return builder;
  }
  // Gives the page's own picture row by row, without the children placed on it, so a patch or a
  // cursor doesn't show up here.
  Frame Look(int32_t page) {
    const std::unique_ptr<TImg> img = static_cast<TImageObjData&>(*part->kindData).PagePicture(page);
    Frame out;
    for (int32_t y = 0; y < img->height(); ++y) out.insert(out.end(), img->Row(y), img->Row(y) + img->width());
    return out;
  }
  std::vector<int32_t> Durations() {
    std::vector<int32_t> out;
    for (int32_t p = 0; p < part->PageCount(); ++p) out.push_back(part->GetPageDuration(p));
    return out;
  }
  std::vector<std::string> ChildrenOnPage(int32_t p) {
    std::vector<std::string> out;
    if (const PlacementList* list = part->PageList(p))
      for (const auto& k : *list) out.push_back(k->part->name);
    return out;
  }
  // Adds each test for the prefix Image_ as 0 or 1. It counts children, not placements, so a patch
  // shown on several pages counts once.
  int32_t Patches() {
    int32_t n = 0;
    for (const auto& child : part->children) n += child->name.rfind("Image_", 0) == 0;
    return n;
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  RecordedScreen screen;
  std::unique_ptr<CaptureBitmap> bitmap;
  std::unique_ptr<ScreenRecordWriter> writer;
  std::vector<uint8_t> stream;
};

TEST_F(RecordedPages, FirstPageIsAFullPictureEvenWithoutRows) {
  Start(40, 20);
  // Durations come from differences between record times, not from the times themselves: 1050 -
  // 1000 gives the first page its 50 ms.
  writer->WriteCursor(1000, 0, 110, 60, 0);
  writer->WriteCursor(1050, 0, 112, 60, 0);
  Build();
  ASSERT_EQ(part->PageCount(), 2);
  EXPECT_EQ(Look(0), Filled(0xFF000000));
  // Every group made a page: the last page lasts 0 ms.
  EXPECT_EQ(Durations(), (std::vector<int32_t>{50, 0}));
  TObj* cursor = part->FindChild("CursorImg");
  ASSERT_NE(cursor, nullptr);
  EXPECT_FALSE(cursor->hidden);
}

TEST_F(RecordedPages, SmallChangesArePatchesReusedWhenALookComesBack) {
  Start(64, 48);
  const Frame a = Filled(kGrey), b = Square(a, 20, 10, kRed);
  writer->WriteCursor(0, 0, 110, 60, 0);
  Grab(0, a);
  Grab(100, b);
  Grab(200, a);
  Grab(300, b);
  Build();
  ASSERT_EQ(part->PageCount(), 4);
  // The patch page keeps no picture of its own: it shows the last full one under the patch.
  EXPECT_EQ(Look(1), a);
  EXPECT_EQ(Patches(), 1);
  TObj* patch = part->FindChild("Image_0");
  ASSERT_NE(patch, nullptr);
  // The changed square is just 3 pixels wide; the patch is wider, at an even width of at least 16.
  EXPECT_EQ(patch->width % 2, 0);
  EXPECT_GE(patch->width, 16);
  const auto onPage = [&](int32_t p) {
    const std::vector<std::string> names = ChildrenOnPage(p);
    return std::count(names.begin(), names.end(), "Image_0");
  };
  EXPECT_EQ(onPage(1), 1);
  // Back to the full picture's look: the earlier patch is dropped from the page.
  EXPECT_EQ(onPage(2), 0);
  EXPECT_EQ(onPage(3), 1);
  // The patch shows the changed square at its place: its top-left pixel is the frame's (19, 9).
  const std::unique_ptr<TImg> face = static_cast<TImageObjData&>(*patch->kindData).PagePicture(0);
  // Frame pixel (19, 9) lies one left of and one above the square, hence grey; (1, 1) in the patch
  // is frame pixel (20, 10), the square's first red one.
  EXPECT_EQ(face->Row(0)[0], kGrey);
  EXPECT_EQ(face->Row(1)[1], kRed);
  // The patch's centre is measured from the part's centre, y upwards; 32 and 24 are half the
  // frame. A patch 16 wide would stand at x = 8 + 19 - 32 = -5.
  EXPECT_EQ(patch->x, patch->width / 2 + 19 - 32);
  EXPECT_EQ(patch->y, 24 - patch->height / 2 - 9);
}

TEST_F(RecordedPages, LargeChangesAndHugeFramesStoreFullPictures) {
  struct Case {
    int32_t w, h;
    bool wholeFrame;
  };
  // The first case turns the whole frame red. The second changes one pixel of a frame 4100 wide,
  // which still gets a full picture and no patch.
  for (const Case c : {Case{64, 48, true}, Case{4100, 2, false}}) {
    SCOPED_TRACE(c.w);
    stream.clear();
    Start(c.w, c.h);
    const Frame a = Filled(kGrey);
    const Frame b = c.wholeFrame ? Filled(kRed) : a;
    Frame changed = b;
    changed[1] = kRed;
    Grab(0, a);
    Grab(40, changed);
    Build();
    ASSERT_EQ(part->PageCount(), 2);
    EXPECT_EQ(Look(1), changed);
    EXPECT_EQ(Patches(), 0);
    TObj::Destroy(part);
  }
}

TEST_F(RecordedPages, PointerOnlyGroupsMakePagesOnlyWithTheCursorShown) {
  struct Case {
    int32_t display;
    std::vector<int32_t> durations;
  };
  // Groups lie at 0, 100 and 200 ms, the middle one with a pointer move alone. With the cursor
  // shown it makes a page of its own, so there are three; without it the two grabs make two.
  for (const Case& c : {Case{0, {100, 100}}, Case{1, {100, 100, 0}}}) {
    SCOPED_TRACE(c.display);
    stream.clear();
    Start(32, 32);
    screen.cursorDisplay = c.display;
    writer->WriteCursor(0, 0, 110, 60, 0);
    Grab(0, Filled(kGrey));
    writer->WriteCursor(100, 0, 120, 70, 0);
    Grab(200, Filled(kRed));
    Build();
    EXPECT_EQ(Durations(), c.durations);
    EXPECT_EQ(part->FindChild("CursorImg")->hidden, c.display == 0);
    TObj::Destroy(part);
  }
}

TEST_F(RecordedPages, CursorPagesCarryClampedHotSpotsAndFollowThePointer) {
  screen.cursors[0]->hotX = 40;  // outside the 32 x 32 picture
  screen.cursors[0]->hotY = 5;
  screen.cursors.push_back(std::nullopt);  // a hidden cursor
  Start(64, 48);
  writer->WriteCursor(0, 0, 130, 70, 0);
  writer->WriteCursor(50, 1, 140, 70, 0);
  RecordedPageBuilder builder = Build();
  // The x of 40 is held to 31, the picture's last column, and 3105 is 31 * 100 + 5; the empty
  // cursor gives -1.
  EXPECT_EQ(builder.hotSpotCodes(), (std::vector<int32_t>{3105, -1}));
  TObj* cursor = part->FindChild("CursorImg");
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->PageCount(), 2);
  // The hot spot (31, 5) lies on the pointer (130, 70) of a rectangle at (100, 50).
  part->SetPagePos(0);
  // SetPagePos has moved the children to their places on that page. The picture's left edge is 130
  // - 31 - 100 = -1 in the recording, so its centre lies at x = -1 - 32 + 16 = -17; likewise y =
  // 24 - 15 - 16 = -7.
  EXPECT_EQ(cursor->x, (130 - 31 - 100 - 32) + 16);
  EXPECT_EQ(cursor->y, (24 - (70 - 5 - 50)) - 16);
  // A hidden cursor keeps the last hot spot.
  part->SetPagePos(1);
  EXPECT_EQ(cursor->x, (140 - 31 - 100 - 32) + 16);
  EXPECT_EQ(cursor->pagePos, 1);
}

TEST_F(RecordedPages, ABadRecordEndsBuildingWithThePagesMadeSoFar) {
  Start(32, 16);
  Grab(0, Filled(kGrey));
  Grab(30, Filled(kRed));
  // Build isn't used here, because the stream has to be damaged after its end is written and
  // before the pages are built.
  writer->WriteEnd();
  // The second rows record claims rows beyond the frame.
  const size_t second = kScreenRecordBytes + 16 * static_cast<size_t>(bitmap->stride());
  // The first record is followed by all 16 rows of the frame, so the second record begins right
  // after them.
  stream[second + 12] = 99;
  RecordedPageBuilder builder(*part, screen);
  builder.BuildRecordedPages(stream.data(), stream.size());
  ASSERT_EQ(part->PageCount(), 1);
  EXPECT_EQ(Look(0), Filled(kGrey));
}

TEST_F(RecordedPages, AFinishedRecordingPlaysOnceAndItsSoundStartsWithTheFirstRecordedPage) {
  TFileM cache{16 << 20};
  // The test puts in its own TFileM, whose scratch file also holds the samples, and restores the
  // earlier one at the end, before cache goes.
  TFileM* previous = InstallFileM(&cache);
  for (const bool withSound : {false, true}) {
    SCOPED_TRACE(withSound);
    stream.clear();
    Start(32, 16);
    Grab(0, Filled(kGrey));
    Grab(100, Filled(kRed));
    Build();
    ASSERT_EQ(part->PageCount(), 2);
    TVFile pcm(cache.scratchFile(), "*RecSound");
    pcm.Clear();
    // 2205 bytes at 11025 a second are 0.2 s of 8-bit mono; 128 is the middle of the unsigned
    // range, which is silence.
    const std::vector<uint8_t> samples(2205, 128);
    pcm.Write(samples.data(), static_cast<int64_t>(samples.size()));
    WaveFormat format;
    format.nChannels = 1;
    format.nSamplesPerSec = 11025;
    format.nAvgBytesPerSec = 11025;
    format.nBlockAlign = 1;
    format.wBitsPerSample = 8;
    FinishRecordingPart(*part, &format, withSound ? &pcm : nullptr);
    EXPECT_EQ(part->pagePos, 0);
    EXPECT_EQ(part->anim.animMode, 3);
    EXPECT_EQ(part->anim.loopCount, 1);
    EXPECT_EQ(part->anim.autoZeroPage, 1);
    TObj* sound = part->FindChild("Sound");
    if (!withSound) {
      EXPECT_EQ(sound, nullptr);
      TObj::Destroy(part);
      continue;
    }
    // With sound, a lead-in page comes in front: the recorded pages move from 0 and 1 to 1 and 2,
    // and the lead-in shows the same picture as the first of them.
    ASSERT_EQ(part->PageCount(), 3);
    EXPECT_EQ(Look(0), Look(1));
    EXPECT_EQ(Look(2), Filled(kRed));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->hidden);
    EXPECT_EQ(sound->anim.dispAnim, 1);
    const auto count = [&](int32_t p, const char* name) {
      const std::vector<std::string> n = ChildrenOnPage(p);
      return std::count(n.begin(), n.end(), name);
    };
    EXPECT_EQ(count(0, "Sound"), 0);
    // Page 1 is now the first recorded page. The sound is placed there alone, so turning from the
    // lead-in to it is what brings the sound in.
    EXPECT_EQ(count(1, "Sound"), 1);
    EXPECT_EQ(count(2, "Sound"), 0);
    // The lead-in repeats the cursor of the first page.
    EXPECT_EQ(count(0, "CursorImg"), 1);
    EXPECT_EQ(count(1, "CursorImg"), 1);
    auto* data = dynamic_cast<TSoundObjData*>(sound->kindData.get());
    ASSERT_TRUE(data && data->SoundFile);
    EXPECT_GT(data->SoundFile->GetSize(), static_cast<int64_t>(WaveFormat::kSize));
    TObj::Destroy(part);
  }
  InstallFileM(previous);
}

}  // namespace
}  // namespace quillory::recordedpages_test
