// Picture parts: the empty-page rule, storing and padding pages, the page operations, transparency and
// same-page queries on hand-made streams, the save encoding, resizing, baking, pixel reads and drawing.
#include "parts/Imageobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "parts/Exeobj.h"
#include "parts/Metafileobj.h"
#include "parts/Textobj.h"
#include "parts/Toolobj.h"
#include "parts/tests/Pixels.h"
#include "render/Drawkind.h"
#include "render/Ink.h"
#include "tests/Pixelrequests.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::imageobj_test {
namespace {

using testing::Bytes;
using testing::ImageOf;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::Pixels;
using testing::PixelsOf;
using testing::RawOf;

// Checks how picture parts store, compare, save, transform and draw their pages, mostly on stream
// bytes written by hand. ImagePart sets up a four-page part of 2 x 2 pixels with empty streams; a
// test usually puts bytes into them, calls ReopenStreams so that the part takes them up, acts, and
// then compares. Stream gives the bytes a page holds and Look gives what it shows, which differ
// because an empty stream shows the nearest earlier page. OversizedParts instead opens copies of
// board files whose parts claim huge sizes, and watches how much pixel memory is asked for.
class ImagePart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterImageKinds(); }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    for (int i = 1; i < 4; ++i) root->InsertPage(i, "", -1);
    part = TObj::CreateChild(*root, "P", kindPicture, 0);
    part->width = 2;
    part->height = 2;
    for (int i = 1; i < 4; ++i) part->InsertPage(i, "", -1);
    // Empties the four page streams whatever InsertPage stored in them, so that a test starts with
    // no picture on any page.
    for (int i = 0; i < 4; ++i) Put(i, {});
    data().ReopenStreams();
  }
  TImageObjData& data() { return static_cast<TImageObjData&>(*part->kindData); }
  TPFile& file() { return *root->container; }
  std::string Name(int n) const { return part->GetFullPath() + "!" + std::to_string(n); }
  void Put(int n, const Bytes& b) {
    TVFile f(&file(), Name(n));
    // Without the clear, a short content such as a four-byte colour would leave the tail of a
    // longer earlier one behind it.
    f.Clear();
    f.Write(b.data(), static_cast<int64_t>(b.size()));
  }
  Bytes Stream(int n) { return *TVFile(&file(), Name(n)).ReadWhole(); }
  // The picture stored at `quality` by our writer (the reader's own form, not the bytes under test).
  Bytes StoredAt(int32_t quality, const Pixels& p) {
    // The scratch stream belongs to no page, so encoding a sample leaves the part's pages as they
    // are.
    TVFile s(&file(), "scratch");
    ImageOf(2, 2, p)->SaveToStream(&s, quality);
    return *s.ReadWhole();
  }
  // What page n shows.
  Pixels Look(int n) {
    // Uses the part's size of the moment. After a direct Resize of the data, a test has to set
    // width and height itself before looking.
    const TRect box = CenteredRect(part->width, part->height);
    return PixelsOf(*TImg::CreateFromStreamRegion(data().GetPageImageStream(n, false), box, box));
  }
  // One colour at the part's present size, so the result grows with the part.
  Pixels Fill(uint32_t c) const { return Pixels(static_cast<size_t>(part->width) * part->height, c); }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

TEST_F(ImagePart, EmptyPagesShowTheNearestEarlierPageAndStoringKeepsTheLaterLooks) {
  Put(0, RawOf(Fill(kRed)));
  data().ReopenStreams();
  EXPECT_EQ(Look(3), Fill(kRed));
  // Pages 2 and 3 are empty and would turn blue with page 1. The red is therefore copied into page
  // 2 first, and page 3 can stay empty because it now reads page 2.
  data().SetPageImage(1, ImageOf(2, 2, Fill(kBlue)).get(), nullptr);
  EXPECT_EQ(Stream(2), RawOf(Fill(kRed)));  // page 2 took a copy of what it showed
  EXPECT_TRUE(Stream(3).empty());
  EXPECT_EQ(Look(1), Fill(kBlue));
  EXPECT_EQ(Look(2), Fill(kRed));
  EXPECT_EQ(Look(3), Fill(kRed));
}

// The search for an earlier picture passes pages 1 and 0 without finding any, and the result is
// clear pixels rather than an error.
TEST_F(ImagePart, AnEmptyPageZeroIsTransparent) { EXPECT_EQ(Look(2), Fill(0)); }

TEST_F(ImagePart, StoringThePreviousPicturesLookLeavesThePageEmpty) {
  Put(0, RawOf(Fill(kRed)));
  Put(1, RawOf(Fill(kBlue)));
  data().ReopenStreams();
  // The new picture equals what page 0 shows, so the blue stream is emptied instead of being
  // replaced by a second copy of the red.
  data().SetPageImage(1, ImageOf(2, 2, Fill(kRed)).get(), nullptr);
  EXPECT_TRUE(Stream(1).empty());
  EXPECT_EQ(Look(1), Fill(kRed));
}

TEST_F(ImagePart, StoringTheLookAnEmptyPageShowsLeavesItEmptyAndAnotherIsWritten) {
  Put(0, RawOf(Fill(kRed)));
  data().ReopenStreams();
  data().SetPageImage(2, ImageOf(2, 2, Fill(kRed)).get(), nullptr);
  EXPECT_TRUE(Stream(2).empty());  // it shows page 0 through the empty page 1
  EXPECT_EQ(Look(2), Fill(kRed));
  // Just the last pixel differs, so a comparison that stops early would wrongly leave the page
  // empty.
  Pixels almost = Fill(kRed);
  almost.back() = kBlue;
  data().SetPageImage(2, ImageOf(2, 2, almost).get(), nullptr);
  EXPECT_EQ(Stream(2), RawOf(almost));
  EXPECT_EQ(Look(3), Fill(kRed));  // the later page keeps its look
}

TEST_F(ImagePart, StoringNoPictureShowsThePreviousPage) {
  Put(0, RawOf(Fill(kRed)));
  Put(1, RawOf(Fill(kBlue)));
  data().ReopenStreams();
  // A null picture empties the page's stream. Page 1 falls back to the red of page 0, and page 2,
  // which had been showing the blue through it, needs a copy of its own.
  data().SetPageImage(1, nullptr, nullptr);
  EXPECT_EQ(Look(1), Fill(kRed));
  EXPECT_EQ(Look(2), Fill(kBlue));  // page 2 keeps its look
}

TEST_F(ImagePart, ALargerPictureGrowsThePartAndEveryPageIsPaddedCentred) {
  part->width = 2;
  part->height = 3;
  Put(0, RawOf({kRed, kRed, kRed, kRed, kRed, kRed}));
  data().ReopenStreams();
  // Neither size contains the other: the part is 2 x 3 and the picture 3 x 2. The part takes the
  // larger value in each direction, 3 x 3, so both the old page and the new picture need padding.
  data().SetPageImage(1, ImageOf(3, 2, Pixels(6, kBlue)).get(), nullptr);
  ASSERT_EQ(part->width, 3);
  ASSERT_EQ(part->height, 3);
  // Old 2 x 3 on the centred rectangle (-1..1, -1..2) inside (-1..2, -1..2): the new column is right.
  EXPECT_EQ(Look(0), (Pixels{kRed, kRed, 0, kRed, kRed, 0, kRed, kRed, 0}));
  // 3 x 2 on (-1..2, -1..1): the new row is at the bottom.
  EXPECT_EQ(Look(1), (Pixels{kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, 0, 0, 0}));
}

// --- transparency of hand-made streams ---

struct TransparencyCase {
  const char* name;
  // Written to page 0 as it stands, without passing through the encoder, so malformed streams can
  // be tried too.
  Bytes bytes;
  bool transparent;
};

// 'r' blob of a 2 x 2 picture: header, colour, the alpha block, width and height.
Bytes ColourBlob(const Bytes& alpha) {
  // Byte 2 holds the quality and byte 3 the letter of the form. The save tests below read the same
  // two places.
  Bytes b{0, 0, 100, 'r', 10, 20, 30};
  b.insert(b.end(), alpha.begin(), alpha.end());
  b.insert(b.end(), {0, 2, 0, 2});
  return b;
}

Bytes JpegBlob(const Bytes& alpha) {
  // The JPEG breaks off after its first four bytes and can't be decoded, so the answer has to come
  // from the alpha block in front of it.
  Bytes b{0, 0, 80, 'q'};
  b.insert(b.end(), alpha.begin(), alpha.end());
  b.insert(b.end(), {0xFF, 0xD8, 0xFF, 0xE0});
  return b;
}

void PrintTo(const TransparencyCase& c, std::ostream* os) { *os << c.name; }

class Transparency : public ImagePart, public ::testing::WithParamInterface<TransparencyCase> {};

TEST_P(Transparency, FollowsTheStreamsForm) {
  Put(0, GetParam().bytes);
  // The query gets this stream and its size directly, so the part does not have to reopen its own
  // streams after the Put.
  TVFile s(&file(), Name(0));
  EXPECT_EQ(data().IsPageTransparent(&s, s.GetSize()), GetParam().transparent);
}

// Four bytes are one colour with the alpha last: 1, 2, 3, 0 is clear and 0, 0, 0, 1 is not, faint
// as it is. RawClear has colour bits in two pixels, but alpha 0 in all four. In ColourBlobVisible
// a run of 3 clear pixels is followed by one of 0xFF. Streams too short for a colour count as
// transparent, while a header or form letter that isn't known counts as not transparent.
INSTANTIATE_TEST_SUITE_P(
    Streams, Transparency,
    ::testing::Values(TransparencyCase{"Empty", {}, true}, TransparencyCase{"ThreeBytes", {1, 2, 3}, true},
                      TransparencyCase{"ClearColour", {1, 2, 3, 0}, true},
                      TransparencyCase{"VisibleColour", {0, 0, 0, 1}, false},
                      TransparencyCase{"RawClear", RawOf({0x00FFFFFF, 0, 0x00123456, 0}), true},
                      TransparencyCase{"RawOneVisible", RawOf({0, 0, 0, 0x01000000}), false},
                      // seed 0, then 0 again: a run of 4 clear pixels
                      TransparencyCase{"ColourBlobClear", ColourBlob({0, 0, 4}), true},
                      TransparencyCase{"ColourBlobVisible", ColourBlob({0, 0, 3, 0xFF}), false},
                      TransparencyCase{"JpegBlobClear", JpegBlob({0, 0, 4}), true},
                      TransparencyCase{"JpegBlobVisible", JpegBlob({0, 0x80}), false},
                      // a run that passes the end of the data stops the reading: clear so far
                      TransparencyCase{"BlobEndingEarly", JpegBlob({0, 0}), true},
                      TransparencyCase{"UnknownType", Bytes{0, 0, 100, 'x', 0, 0, 4, 0, 0}, false},
                      TransparencyCase{"NotABlob", Bytes{1, 0, 100, 'q', 0, 0, 4, 0, 0}, false}),
    [](const ::testing::TestParamInfo<TransparencyCase>& info) { return std::string(info.param.name); });

// --- the next page's look ---

TEST_F(ImagePart, TheLastPageIsComparedWithPageZero) {
  Put(0, RawOf(Fill(kRed)));
  Put(3, RawOf(Fill(kRed)));
  data().ReopenStreams();
  // Page 3 is the last one, so the page after it is page 0, as when playing starts over.
  EXPECT_TRUE(data().IsNextPageSame(3));
  Put(3, RawOf(Fill(kBlue)));
  EXPECT_FALSE(data().IsNextPageSame(3));
  EXPECT_TRUE(data().IsNextPageSame(0));  // page 1 is empty
}

TEST_F(ImagePart, ShortTransparentStreamsCountAsTheSame) {
  Put(0, ColourBlob({0, 0, 4}));
  Put(1, Bytes{9, 9, 9, 0});
  data().ReopenStreams();
  // The blob has 14 bytes and the colour 4, with nothing alike in them. They count as the same
  // because neither shows a visible pixel.
  EXPECT_TRUE(data().IsNextPageSame(0));
}

TEST_F(ImagePart, ComparingPagesRewritesNothing) {
  Put(0, RawOf(Fill(kRed)));
  Put(1, RawOf(Fill(kBlue)));
  Put(2, Bytes{0x00, 0x00, 0xFF, 0xFF});  // the colour kRed
  data().ReopenStreams();
  EXPECT_FALSE(data().IsNextPageSame(0));
  // Blue raw pixels against a red colour: the two forms have to be compared by what they show, and
  // the next check turns the same pair into a match.
  EXPECT_FALSE(data().IsNextPageSame(1));
  Put(1, RawOf(Fill(kRed)));
  EXPECT_TRUE(data().IsNextPageSame(1));  // a colour shows what its raw pixels show
  // Encoding for a save changes kind and options. These checks, and the unchanged streams after
  // them, show that a comparison leaves the part in its working form.
  EXPECT_EQ(part->kind, kindPicture);
  EXPECT_EQ(part->kindOptions, 0);
  EXPECT_EQ(Stream(0), RawOf(Fill(kRed)));
  EXPECT_EQ(Stream(2), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
}

// --- page operations ---

TEST_F(ImagePart, DeletingAPageKeepsTheLookOfTheNextOne) {
  Put(0, RawOf(Fill(kRed)));
  Put(1, RawOf(Fill(kBlue)));
  data().ReopenStreams();
  // Page 2 holds no bytes and would fall back to the red of page 0 once page 1 is gone, so the
  // blue has to be handed on to it.
  part->DeletePage(1, nullptr);
  ASSERT_EQ(part->PageCount(), 3);
  EXPECT_EQ(Look(0), Fill(kRed));
  EXPECT_EQ(Look(1), Fill(kBlue));  // was page 2, empty, showing page 1
  EXPECT_EQ(Look(2), Fill(kBlue));
}

TEST_F(ImagePart, MovingAPageKeepsEveryLook) {
  Put(0, RawOf(Fill(kRed)));
  Put(2, RawOf(Fill(kBlue)));
  data().ReopenStreams();
  // The looks before are red, red, blue, blue, with pages 1 and 3 empty. Moving the first page to
  // the end takes away the picture page 1 was reading and puts red behind an empty page that
  // showed blue, so both need care.
  part->MovePage(0, 3, nullptr);
  EXPECT_EQ(Look(0), Fill(kRed));  // was page 1
  EXPECT_EQ(Look(1), Fill(kBlue));
  EXPECT_EQ(Look(2), Fill(kBlue));
  EXPECT_EQ(Look(3), Fill(kRed));
  // No stream under page 0's name with a star may be left over once the move is done.
  EXPECT_FALSE(file().HasStream(Name(0) + "*"));
}

TEST_F(ImagePart, InsertedPagesAreTransparentOrCopies) {
  Put(0, RawOf(Fill(kRed)));
  Put(1, RawOf(Fill(kBlue)));
  data().ReopenStreams();
  // The new page must hold clear content of its own. An empty stream here would show the red of
  // page 0.
  part->InsertPage(1, "", -1);
  part->InsertPageCopy(3, "", -1);
  ASSERT_EQ(part->PageCount(), 6);
  EXPECT_EQ(Look(0), Fill(kRed));
  EXPECT_EQ(Look(1), Fill(0));
  EXPECT_EQ(Look(2), Fill(kBlue));
  EXPECT_EQ(Look(3), Fill(kBlue));  // copy of page 2
  EXPECT_EQ(Look(4), Fill(kBlue));
  // Unlike the insertion above, this one leaves the new stream empty, so it shows the page before
  // it. The clear page that was page 1 moves on to page 2.
  data().InsertPage(0, 0);  // same source and destination: the new page 1 shows page 0
  EXPECT_TRUE(Stream(1).empty());
  EXPECT_EQ(Look(1), Fill(kRed));
  EXPECT_EQ(Look(2), Fill(0));
}

// --- saving ---

TEST_F(ImagePart, ASaveEncodesOnlyPagesAboveItsQualityAndKeepsRawPagesInMemory) {
  const Pixels mixed{kRed, kBlue, kGreen, kRed};  // one colour would be stored in the 'r' form at 100
  Bytes at80 = StoredAt(80, mixed);
  ASSERT_EQ(at80[3], 'q');
  // Same picture data, but with the quality byte set to 0, to see how the save treats that value.
  Bytes at0 = at80;
  at0[2] = 0;
  Put(0, RawOf(Fill(kBlue)));
  Put(1, at80);
  Put(2, at0);
  data().ReopenStreams();
  std::vector<std::string> names;
  // At 90 the raw page 0 is encoded, page 1 is left alone because its 80 is not above 90, and page
  // 2 with quality 0 is encoded as well. Page 3 is empty and does not appear in the list.
  data().EncodePagesForSave(90, names);
  EXPECT_EQ(names, (std::vector<std::string>{Name(0), Name(2)}));
  EXPECT_EQ(Stream(1), at80);
  EXPECT_EQ(Stream(0)[3], 'r');
  EXPECT_EQ(Stream(2)[2], 90);
  // Kind and options mark the encoded state for the time of the save. Options 1 is the passing
  // form that reopening undoes, while CompressPages sets 2, which stays.
  EXPECT_EQ(part->kind, kindStoredPicture);
  EXPECT_EQ(part->kindOptions, 1);
  // The saver's restore.
  for (const std::string& n : names) file().RenameStream(":" + n, n);
  data().ReopenStreams();
  EXPECT_EQ(part->kind, kindPicture);
  EXPECT_EQ(Stream(0), RawOf(Fill(kBlue)));
  names.clear();
  // Now page 1 is encoded too, since its quality of 80 is above 70.
  data().EncodePagesForSave(70, names);
  EXPECT_EQ(names, (std::vector<std::string>{Name(0), Name(1), Name(2)}));
  EXPECT_EQ(Stream(1)[2], 70);
}

TEST_F(ImagePart, CancelLeavesTheRemainingPagesAsTheyAre) {
  for (int i = 4; i < 12; ++i) part->InsertPage(i, "", -1);
  // The colours alternate, so neighbouring pages differ and all twelve have bytes of their own.
  for (int i = 0; i < 12; ++i) Put(i, RawOf(Fill(i % 2 ? kRed : kBlue)));
  data().ReopenStreams();
  SetProgressTitle("save", true);
  UpdateProgress("", -1);
  // The request is already waiting when encoding begins. That some pages still get encoded comes
  // from where the loop asks for it.
  ui.ClickCancel();
  std::vector<std::string> names;
  data().EncodePagesForSave(80, names);
  SetProgressTitle("", false);
  ASSERT_EQ(names.size(), 10u);  // the progress is asked from page 10 on
  EXPECT_EQ(names.back(), Name(9));
  EXPECT_EQ(Stream(9)[3], 'r');
  // The two pages behind the cancel are still raw while the ten before them are blobs, so one part
  // can hold both forms. The names list tells which pages were changed.
  EXPECT_EQ(Stream(10), RawOf(Fill(kBlue)));
  EXPECT_EQ(Stream(11), RawOf(Fill(kRed)));
}

TEST_F(ImagePart, CompressingForGoodMakesKindEight) {
  Put(0, RawOf(Fill(kBlue)));
  data().ReopenStreams();
  data().CompressPages(50);
  EXPECT_EQ(part->kind, kindStoredPicture);
  EXPECT_EQ(part->kindOptions, 2);
  EXPECT_EQ(Stream(0)[3], 'r');
  data().ReopenStreams();
  // Reopening does not turn this part back into a kindPicture as it does after a save, and its
  // pages must still be readable.
  EXPECT_EQ(part->kind, kindStoredPicture);
  EXPECT_EQ(Look(0), Fill(kBlue));
}

// --- sizes, transforms, pixels ---

TEST_F(ImagePart, ResizingCropsAndExtendsAndATakenSizeChangesNothing) {
  Put(0, RawOf({kRed, kBlue, kGreen, kRed}));
  Put(1, {});
  Put(2, Bytes{0x00, 0x00, 0xFF, 0xFF});
  data().ReopenStreams();
  part->SetSizeCentered(3, 3, nullptr);  // (-1, -1, 2, 2): one new column and row
  ASSERT_EQ(part->width, 3);
  EXPECT_EQ(Look(0), (Pixels{kRed, kBlue, 0, kGreen, kRed, 0, 0, 0, 0}));
  EXPECT_TRUE(Stream(1).empty());
  // The colour became raw pixels of the new size, transparent outside the old picture.
  EXPECT_EQ(Look(2), (Pixels{kRed, kRed, 0, kRed, kRed, 0, 0, 0, 0}));
  // The part already has this size, so the resize must leave the stored bytes identical and not
  // merely the look.
  const Bytes before = Stream(0);
  data().Resize(CenteredRect(3, 3));
  EXPECT_EQ(Stream(0), before);
  data().Resize(TRect{0, -1, 2, 0});  // the top row's right two pixels
  // Resize changes the streams but not the part's size, so the test sets it before looking. The
  // top row was red, blue, clear at x = -1, 0, 1, and the cut from 0 to 2 keeps blue and clear.
  part->width = 2, part->height = 1;
  EXPECT_EQ(Look(0), (Pixels{kBlue, 0}));
}

TEST_F(ImagePart, ABakeResamplesEveryPageThroughTheTransform) {
  Put(0, RawOf({kRed, kBlue, kGreen, 0}));
  Put(2, RawOf({kBlue, kBlue, 0, 0}));
  data().ReopenStreams();
  // The matrix turns x into -x and keeps y, so the two columns change places: red, blue over
  // green, clear becomes blue, red over clear, green. Page 2 has equal columns and looks the same
  // afterwards.
  data().BakeTransform(Affine{-1, 0, 0, 0, 1, 0}, 2, 2);  // mirrored left to right
  EXPECT_EQ(Look(0), (Pixels{kBlue, kRed, 0, kGreen}));
  EXPECT_TRUE(Stream(1).empty());
  EXPECT_EQ(Look(2), (Pixels{kBlue, kBlue, 0, 0}));
}

TEST_F(ImagePart, BakingAMirroredPartMirrorsItsPages) {
  Put(0, RawOf({kRed, kBlue, kGreen, 0}));
  data().ReopenStreams();
  part->SetScaleX(-1);
  part->BakeTransform(true, nullptr);
  // The mirroring is in the pixels now. A scale left at -1 would mirror the part a second time and
  // undo it.
  EXPECT_EQ(part->scaleX, 1);
  EXPECT_EQ(Look(0), (Pixels{kBlue, kRed, 0, kGreen}));
}

TEST_F(ImagePart, PixelQueriesClampToTheEdge) {
  Put(0, RawOf({kRed, kBlue, kGreen, 0}));
  data().ReopenStreams();
  EXPECT_EQ(data().GetPixel(1, 0), kBlue);
  // The column -5 becomes 0 and the row 9 becomes 1, which is the bottom left pixel. In the next
  // check 7 becomes 1 and -1 becomes 0, the top right one.
  EXPECT_EQ(data().GetPixel(-5, 9), kGreen);
  EXPECT_EQ(data().GetPixel(7, -1), kBlue);
  data().SetPageImage(0, ImageOf(2, 2, Fill(kRed)).get(), nullptr);
  EXPECT_EQ(data().GetPixel(1, 1), kRed);  // the store freed the cache
}

// --- drawing ---

DrawTransform Shift(double dx, double dy) {
  // The first matrix leads from the target to the part and the second one back, so the two must be
  // inverses of each other. That is why the shift is subtracted in one and added in the other.
  return {Affine{1, 0, -dx, 0, 1, -dy}, Affine{1, 0, dx, 0, 1, dy}};
}

TEST_F(ImagePart, AWholePixelShiftCopiesThePicture) {
  Put(0, RawOf({kRed, kBlue, kGreen, 0xFF123456}));
  data().ReopenStreams();
  TImg target(4, 4);  // place (-2, -2, 2, 2); the part's centre at (0, 0) puts its pixels at -1..0
  data().Draw(target, target.placeRect(), Shift(1, 1), 255);
  Pixels want(16, 0);
  // The shift moves the part's pixels from -1..0 to 0..1. The target's place starts at -2, so they
  // land in columns and rows 2 and 3, the first one at index 2 * 4 + 2 = 10.
  want[2 * 4 + 2] = kRed, want[2 * 4 + 3] = kBlue, want[3 * 4 + 2] = kGreen, want[3 * 4 + 3] = 0xFF123456;
  EXPECT_EQ(PixelsOf(target), want);
}

// A draw keeps the picture it read: whatever changes what the page shows must reach the next draw.
struct PageChange {
  // Contains spaces, which gtest does not accept in test names. The suite therefore numbers its
  // cases, and this text appears in the failure message.
  const char* name;
  // A plain function pointer is enough as the lambdas capture nothing. It gets the container and
  // the stream name too, so a case can change the bytes without the part being told.
  void (*change)(TObj& part, TPFile& file, const std::string& page0);
  Pixels want;
};

class DrawAfterChange : public ImagePart, public ::testing::WithParamInterface<PageChange> {};

TEST_P(DrawAfterChange, ShowsThePageAsItIsNow) {
  Put(0, RawOf({kRed, kBlue, kGreen, 0xFF123456}));
  Put(1, RawOf(Fill(kGreen)));
  data().ReopenStreams();
  const auto draw = [&] {
    // Sized from the part at each call, since one of the changes makes the part narrower between
    // the two draws.
    TImg target(part->width, part->height);
    data().Draw(target, target.placeRect(), Shift(0, 0), 255);
    return PixelsOf(target);
  };
  // This first draw matters: it gives the part a picture to keep. Without it the second draw would
  // read the page afresh and could not show a stale picture.
  EXPECT_EQ(draw(), (Pixels{kRed, kBlue, kGreen, 0xFF123456}));
  // ReopenStreams is not called after the change, so the draw itself has to notice it.
  GetParam().change(*part, file(), Name(0));
  EXPECT_EQ(draw(), GetParam().want) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DrawAfterChange,
    ::testing::Values(PageChange{"one pixel rewritten in place",
                                 [](TObj&, TPFile& file, const std::string& page0) {
                                   // Pixels take four bytes, so offset 4 is the second pixel of
                                   // the top row. The size of the stream stays the same, and a
                                   // check of the size alone would miss the change.
                                   TVFile(&file, page0).Seek(4).WriteDword(kGreen);
                                 },
                                 Pixels{kRed, kGreen, kGreen, 0xFF123456}},
                      PageChange{"the stream replaced by a colour",
                                 [](TObj&, TPFile& file, const std::string& page0) {
                                   TVFile s(&file, page0);
                                   s.Clear();
                                   s.WriteDword(kBlue);
                                 },
                                 Pixels(4, kBlue)},
                      PageChange{"another page shown",
                                 [](TObj& part, TPFile&, const std::string&) { part.pageIndex = 1; },
                                 Pixels(4, kGreen)},
                      PageChange{"a new picture stored",
                                 [](TObj& part, TPFile&, const std::string&) {
                                   static_cast<TImageObjData&>(*part.kindData)
                                       .SetPageImage(0, ImageOf(2, 2, Pixels(4, kRed)).get(), nullptr);
                                 },
                                 Pixels(4, kRed)},
                      PageChange{"the part cropped",
                                 [](TObj& part, TPFile&, const std::string&) {
                                   // Keeps x from -1 to 0, which is the left column with red over
                                   // green. The width is set by hand because Resize leaves it
                                   // alone.
                                   static_cast<TImageObjData&>(*part.kindData).Resize({-1, -1, 0, 1});
                                   part.width = 1;
                                 },
                                 Pixels{kRed, kGreen}}),
    [](const ::testing::TestParamInfo<PageChange>& info) { return std::to_string(info.index); });

// A stored picture is drawn from a decode the part keeps, which goes into no work stream; turned draws take
// the kept picture too. An edit of the decode and a new picture reach the next draw.
TEST_F(ImagePart, StoredPagesDrawFromAKeptDecodeThatFollowsTheirChanges) {
  const Bytes stored = StoredAt(80, {kRed, kBlue, kGreen, kRed});
  auto decode = TImg::CreateInRect(-1, -1, 1, 1);
  decode->LoadFromMemory(stored.data(), stored.size());
  // Quality 80 loses detail, so the draws are compared with a decode of the same bytes and not
  // with the four colours that went in.
  const Pixels decoded = PixelsOf(*decode);
  // target (x, y) shows part (y, -x - 1): turned a quarter clockwise on screen
  const DrawTransform turn{Affine{0, 1, 0, -1, 0, -1}, Affine{0, -1, -1, 1, 0, 0}};
  for (const bool turned : {false, true}) {
    data().ReopenStreams();
    // The round before ended with a blue picture in page 0, so the stored bytes are written again
    // for the turned draws.
    Put(0, stored);
    data().ReopenStreams();
    const auto draw = [&] {
      TImg target(2, 2);
      data().Draw(target, target.placeRect(), turned ? turn : Shift(0, 0), 255);
      return PixelsOf(target);
    };
    // The top left of the target is (-1, -1) and shows part (-1, 0), the bottom left pixel p[2].
    // The top right is (0, -1) and shows part (-1, -1), which is p[0].
    const auto shown = [&](const Pixels& p) { return turned ? Pixels{p[2], p[0], p[3], p[1]} : p; };
    EXPECT_EQ(draw(), shown(decoded)) << turned;
    // The size of 0 shows that the draw did not write its decode into this stream.
    EXPECT_EQ(TVFile(&file(), Name(0) + "i").GetSize(), 0) << turned;
    data().GetPageImageStream(0, false)->Seek(0).WriteDword(kGreen);
    Pixels edited = decoded;
    edited[0] = kGreen;
    // The three other pixels must still be the decoded ones, so the draw has to take up the edited
    // stream instead of decoding the stored blob again.
    EXPECT_EQ(draw(), shown(edited)) << turned;
    data().SetPageImage(0, ImageOf(2, 2, Pixels(4, kBlue)).get(), nullptr);
    EXPECT_EQ(draw(), shown(Pixels(4, kBlue))) << turned;
  }
}

TEST_F(ImagePart, TranslucentPixelsAndOpacityBlendOverTheTarget) {
  const uint32_t grey = 0xFF808080u;
  for (const auto& [picture, opacity] :
       {std::pair{Pixels(4, kRed), 128}, std::pair{Pixels{kRed, kRed, kRed, 0x80FF0000u}, 255}}) {
    Put(0, RawOf(picture));
    data().ReopenStreams();
    TImg target(2, 2);
    target.Fill(grey);
    data().Draw(target, target.placeRect(), Shift(0, 0), opacity);
    const Pixels got = PixelsOf(target);
    // With opacity 128 all four pixels are blended and the first is checked. In the other case the
    // picture's last pixel alone is translucent, and the opaque ones would show plain red.
    const size_t blended = opacity == 128 ? 0 : 3;
    EXPECT_EQ(got[blended] >> 24, 0xFFu);
    // Half red over grey in both cases: red is about (255 + 128) / 2 = 192 or 0xC0, and blue about
    // 128 / 2 = 64 or 0x40. One step either way is allowed for rounding.
    EXPECT_NEAR(static_cast<int>(got[blended] >> 16 & 0xFF), 0xC0, 1) << opacity;
    EXPECT_NEAR(static_cast<int>(got[blended] & 0xFF), 0x40, 1) << opacity;
  }
}

TEST_F(ImagePart, BothPictureKindsDrawThroughTheRegistry) {
  Put(0, RawOf({kRed, kBlue, kGreen, 0xFF123456}));
  data().ReopenStreams();
  // The same data object is drawn under both kinds, so the two registered routines must accept it
  // whatever the part's own kind is.
  for (const uint8_t kind : {kindPicture, kindStoredPicture}) {
    TImg target(2, 2);
    const DrawTransform t = Shift(0, 0);
    ASSERT_NE(DrawRoutineOf(kind), nullptr);
    DrawRoutineOf(kind)(data(), DrawCall{target, target.placeRect(), t, 255, 1, 1, root.get()});
    EXPECT_EQ(PixelsOf(target), (Pixels{kRed, kBlue, kGreen, 0xFF123456}));
  }
}

TEST_F(ImagePart, AQuarterTurnDrawsTheTurnedPicture) {
  Put(0, RawOf({kRed, kBlue, kGreen, 0xFF123456}));
  data().ReopenStreams();
  TImg target(2, 2);
  // target (x, y) shows part (y, -x - 1): turned a quarter clockwise on screen
  const DrawTransform t{Affine{0, 1, 0, -1, 0, -1}, Affine{0, -1, -1, 1, 0, 0}};
  data().Draw(target, target.placeRect(), t, 255);
  // Going clockwise, the left column read from bottom to top becomes the top row: green, then red.
  EXPECT_EQ(PixelsOf(target), (Pixels{kGreen, kRed, 0xFF123456, kBlue}));
}

TEST_F(ImagePart, AnUndecodablePageDrawsTransparent) {
  // A 'q' blob, all opaque, whose JPEG claims 65535 x 65535 pixels.
  Put(0,
      Bytes{0,    0,    80,   'q',  0xFF, 0xFF, 4,    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',
            'F',  0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08,
            0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9});
  data().ReopenStreams();
  TImg target(2, 2);
  // The alpha block says that all pixels are opaque, so a clear target can come just from the
  // picture failing to decode, not from its alpha.
  data().Draw(target, target.placeRect(), Shift(0, 0), 255);
  EXPECT_EQ(PixelsOf(target), Pixels(4, 0));
}

TEST_F(ImagePart, BetweenPagesTheEffectBlendsTowardsTheNextPage) {
  Put(0, RawOf(Fill(kRed)));
  Put(1, RawOf(Fill(kBlue)));
  data().ReopenStreams();
  part->SetPageEffect(4u << 16, nullptr, 0);  // family 4, variant 0: the blend, over the whole page time
  // Halfway between the pages, red and blue each weigh one half, 127.5 of 255, hence 128 with a
  // tolerance of 1. Both pages are opaque, so the alpha must stay full and green must stay 0.
  part->pagePos = 0.5;
  TImg target(2, 2);
  data().Draw(target, target.placeRect(), Shift(0, 0), 255);
  for (const uint32_t p : PixelsOf(target)) {
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), 128, 1);
    EXPECT_EQ(p >> 8 & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 1);
  }
}

TEST_F(ImagePart, KindTableNamesTheStreamAPageIsReadFrom) {
  Put(0, RawOf(Fill(kRed)));
  Put(2, {0x11, 0x22, 0x33, 0xFF});
  data().ReopenStreams();
  const auto stream = KindTable(kindPicture).GetPageImageStream;
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream(data(), 1), Name(0));  // an empty page reads the one before it
  EXPECT_EQ(stream(data(), 2), Name(2));
  // A page number below 0 gives an empty name instead of being moved to page 0.
  EXPECT_EQ(stream(data(), -1), "");
}

TEST_F(ImagePart, ClearingThePageEmptiesTheCurrentPagePictureOfThePageContainer) {
  Put(0, RawOf(Fill(kRed)));
  Put(1, RawOf(Fill(kBlue)));
  data().ReopenStreams();
  InkLayer ink;
  ink.PageContainer = part;
  ink.ClearCommand(5);
  EXPECT_EQ(Look(0), Fill(0));
  // Page 1 is not the current page and keeps its blue. It has its own bytes, so the clearing of
  // page 0 does not show through.
  EXPECT_EQ(Look(1), Fill(kBlue));
  // The full list fixes the order as well: the change of the picture is reported before the undo
  // step is made, and each happens once.
  EXPECT_EQ(services.log.Starting({"image-changed", "undo-step"}),
            (std::vector<std::string>{"image-changed:P:0:none:2x2:2x2", "undo-step"}));
}

// --- parts whose records claim more pixels than a part can have ---

class OversizedParts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The opened boards hold parts of several kinds, among them text and metafile parts, so more
    // than the picture kinds are registered here.
    RegisterImageKinds();
    RegisterToolKind();
    RegisterExeKind();
    RegisterTextKind();
    RegisterMetafileKind();
  }
  OversizedParts() : previousCache_(InstallFileM(&cache)) {}
  ~OversizedParts() override { InstallFileM(previousCache_); }

  // Opens a copy of a board whose parts claim 60000 x 60000 pixels and hold a few bytes of picture.
  std::unique_ptr<TObj> Open(const char* name = "hugepicture.bhn") {
    const std::string path = dir / name;
    // Without options copy_file throws when the target exists, so a test can open a given board
    // once. The copy lies in the test's own directory, apart from the fixtures.
    std::filesystem::copy_file(std::string(QUILLORY_FIXTURES) + "/documents/" + name, path);
    return TObj::OpenDocument(path);
  }
  // What the part draws onto an 8 x 8 transparent target centred on it.
  static Pixels Drawn(TObj& part) {
    TImg target(8, 8);
    const DrawTransform t = Shift(0, 0);
    // Goes through the registered routine of the part's kind, so the same helper serves picture,
    // text and metafile parts.
    DrawRoutineOf(part.kind)(*part.kindData, DrawCall{target, target.placeRect(), t, 255, 1, 1, part.root});
    return PixelsOf(target);
  }
  static Bytes Stream(TObj& part, const char* suffix) {
    // The suffix includes the exclamation mark, and a stream that can't be read comes back as
    // empty bytes.
    return TVFile(part.root->container.get(), part.GetFullPath() + suffix).ReadWhole().value_or(Bytes{});
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  TFileM cache{16 << 20};
  testing::PixelRequests requests;

 private:
  // Declared after cache, so the cache is fully built when the constructor installs it. The
  // destructor body puts the earlier one back before the members are destroyed.
  TFileM* previousCache_;
};

TEST_F(OversizedParts, ShowNothingWithoutAHugeStoreAndTheRestOfTheBoardOpens) {
  const std::unique_ptr<TObj> root = Open();
  ASSERT_EQ(root->kind, kindControl);
  ASSERT_EQ(root->children.size(), 6u);
  for (const std::unique_ptr<TObj>& part : root->children) {
    if (part->name == "Small") continue;
    // The claimed size is kept as the file gives it and not reduced, so drawing and pixel reads
    // have to cope with it themselves.
    ASSERT_EQ(part->width, 60000) << part->name;
    EXPECT_EQ(Drawn(*part), Pixels(64, 0)) << part->name;
    // The cast below is valid for picture kinds alone. Parts of other kinds are checked by their
    // drawing.
    if (IsPictureKind(part->kind)) {
      auto& data = static_cast<TImageObjData&>(*part->kindData);
      EXPECT_EQ(data.GetPixel(0, 0), 0u) << part->name;
      EXPECT_FALSE(data.PagePicture(0)->HasPixels()) << part->name;
    }
  }
  TObj& small = *root->children.back();
  ASSERT_EQ(small.name, "Small");
  Pixels red(64, 0);
  // The small part is 4 x 2. Centred on the 8 x 8 target it covers rows 3 and 4 and columns 2 to
  // 5.
  for (int32_t y = 3; y < 5; ++y) std::fill_n(red.begin() + y * 8 + 2, 4, kRed);
  EXPECT_EQ(Drawn(small), red);
  EXPECT_EQ(static_cast<TImageObjData&>(*small.kindData).GetPixel(3, 1), kRed);
  // The limit is 1048576, while one picture of 60000 x 60000 would have 3600000000 pixels. A
  // single attempt to make one would show here, even if it failed.
  EXPECT_LE(testing::PixelRequests::Largest(), size_t{1} << 20);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(OversizedParts, ASaveKeepsTheirPicturesAsStored) {
  const std::unique_ptr<TObj> root = Open();
  ASSERT_EQ(root->children.size(), 6u);
  std::vector<Bytes> stored;
  for (const std::unique_ptr<TObj>& part : root->children) stored.push_back(Stream(*part, "!0"));
  ASSERT_EQ(root->SaveDocument(dir / "saved.bhn", false, 50), DocSaveResult::Saved);
  const std::unique_ptr<TObj> saved = TObj::OpenDocument(dir / "saved.bhn");
  ASSERT_EQ(saved->children.size(), 6u);
  // The loop stops before the last part, Small, whose ordinary picture the save may encode. The
  // huge ones must come through byte for byte.
  for (size_t i = 0; i + 1 < stored.size(); ++i)
    EXPECT_EQ(Stream(*saved->children[i], "!0"), stored[i]) << saved->children[i]->name;
  EXPECT_LE(testing::PixelRequests::Largest(), size_t{1} << 20);
}

// Text and metafile parts render their look at the part's size and keep it like a picture.
TEST_F(OversizedParts, TextAndMetafilePartsShowNothingRenderNothingAndKeepTheirLooks) {
  const std::unique_ptr<TObj> root = Open("hugecontent.bhn");
  ASSERT_EQ(root->children.size(), 3u);
  TObj& text = *root->children[0];
  TObj& drawing = *root->children[1];
  ASSERT_EQ(text.kind, kindText);
  ASSERT_EQ(drawing.kind, kindMetafile);
  const Bytes look = Stream(text, "!1");
  ASSERT_FALSE(look.empty());
  // Both parts hold the same bytes as their look, so one copy serves for the later comparisons of
  // both.
  ASSERT_EQ(Stream(drawing, "!1"), look);
  for (TObj* part : {&text, &drawing}) {
    ASSERT_EQ(part->width, 60000) << part->name;
    EXPECT_EQ(Drawn(*part), Pixels(64, 0)) << part->name;
  }
  auto& textData = static_cast<TTextObjData&>(*text.kindData);
  auto& drawingData = static_cast<TWMFObjData&>(*drawing.kindData);
  // Rendering at the part's size is out of the question here. It must give up without replacing
  // the look that is already stored.
  textData.Render(nullptr);
  drawingData.Render();
  EXPECT_FALSE(drawingData.GetImage()->HasPixels());
  // Marks the looks as outdated, so the draws that follow have a reason to render again. They must
  // still show nothing and keep the stored bytes.
  textData.MarkChanged(nullptr);
  drawingData.MarkChanged(nullptr);
  EXPECT_EQ(Drawn(text), Pixels(64, 0));
  EXPECT_EQ(Drawn(drawing), Pixels(64, 0));
  EXPECT_EQ(Stream(text, "!1"), look);
  EXPECT_EQ(Stream(drawing, "!1"), look);

  TObj& small = *root->children[2];
  Pixels red(64, 0);
  for (int32_t y = 3; y < 5; ++y) std::fill_n(red.begin() + y * 8 + 2, 4, kRed);
  EXPECT_EQ(Drawn(small), red);
  EXPECT_LE(testing::PixelRequests::Largest(), size_t{1} << 20);
}

TEST_F(OversizedParts, ASaveKeepsTheLooksOfTextAndMetafileParts) {
  const std::unique_ptr<TObj> root = Open("hugecontent.bhn");
  ASSERT_EQ(root->children.size(), 3u);
  // Outdated looks are rendered before a save.
  static_cast<TTextObjData&>(*root->children[0]->kindData).MarkChanged(nullptr);
  // With both looks outdated the save has a reason to render them. As that can't be done at this
  // size, the old looks must be written instead of empty ones.
  static_cast<TWMFObjData&>(*root->children[1]->kindData).MarkChanged(nullptr);
  ASSERT_EQ(root->SaveDocument(dir / "saved.bhn", false, 50), DocSaveResult::Saved);
  const std::unique_ptr<TObj> saved = TObj::OpenDocument(dir / "saved.bhn");
  ASSERT_EQ(saved->children.size(), 3u);
  const Bytes look = Stream(*saved->children[0], "!1");
  EXPECT_FALSE(look.empty());
  // The two looks are equal in the fixture, so they must still agree in the saved file. The next
  // check compares with the board that is still open, which the save must not have changed either.
  EXPECT_EQ(Stream(*saved->children[1], "!1"), look);
  EXPECT_EQ(Stream(*root->children[0], "!1"), look);
  EXPECT_LE(testing::PixelRequests::Largest(), size_t{1} << 20);
}

}  // namespace
}  // namespace quillory::imageobj_test
