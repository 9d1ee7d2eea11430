// Metafile parts on small EMF and WMF files laid out in the tests: the key colour (with and without a
// palette), flips, damaged drawings, loading and its size caps, the picture streams across a save and
// reopen, the recolour kept across them, and what the player leaves out.
#include "parts/Metafileobj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "parts/tests/Metabytes.h"
#include "render/Drawkind.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::metafileobj_test {
namespace {

using testing::EmfBytes;
using testing::MetaBytes;
using testing::Ref;
using testing::WmfBytes;

// Pixels read back are 0xAARRGGBB, so opaque red carries 0xFF on top, while Box takes the same
// colour without alpha as 0xFF0000.
constexpr uint32_t kRed = 0xFFFF0000;

// EMF records.
enum : uint32_t { kSelectObject = 37, kCreatePen = 38, kCreateBrush = 39, kRectangle = 43, kPolyline = 4 };

// A filled rectangle of the colour with a pen of the same colour.
EmfBytes& Box(EmfBytes& e, uint32_t colour, int32_t l, int32_t t, int32_t r, int32_t b) {
  // Handles 1 and 2 are created anew by each call, so a test may draw several boxes in one
  // metafile and each one takes its own colour. The pen matches the brush so that the outline does
  // not show, and r and b are exclusive: a box from 0 to 10 covers pixels 0 to 9.
  return e.Rec(kCreateBrush, {1, 0, Ref(colour), 0})
      .Rec(kSelectObject, {1})
      .Rec(kCreatePen, {2, 0, 0, 0, Ref(colour)})
      .Rec(kSelectObject, {2})
      .Rec(kRectangle, {l, t, r, b});
}

// 20 x 10 pixels: red in the top-left quarter, the rest left to the background.
MetaBytes RedCorner() {
  // At 20 x 10 pixels the red covers x 0 to 9 and y 0 to 4. The shape is off centre on both axes,
  // so a flip in either direction moves it to a place where the tests can tell it apart.
  EmfBytes e(20, 10);
  return Box(e, 0xFF0000, 0, 0, 10, 5).Finish();
}

// Row 0 is the top row. There is no bounds check, so callers must stay inside the image and must
// not pass one without pixels.
uint32_t At(const TImg& img, int32_t x, int32_t y) { return img.Row(y)[x]; }

// One palette and the key that MetafileKey must choose for it. The name also becomes the test's
// name, so it may hold nothing but letters, digits and underscores.
struct KeyCase {
  std::string name;
  std::vector<uint32_t> palette;
  uint32_t key;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class Key : public ::testing::TestWithParam<KeyCase> {};

// With a palette the key is searched from 1 upwards, and an entry takes the number formed by its
// low 16 bits. {1, 2} gives 3; 0xFF0001 takes 1 although its red differs, so 2 is next. Without a
// palette the key is cyan, 0xFFFF.
TEST_P(Key, IsTheSmallestNumberNoEntryTakes) { EXPECT_EQ(MetafileKey(GetParam().palette), GetParam().key); }

std::vector<uint32_t> AllTaken() {
  std::vector<uint32_t> p;
  // Fills 1 to 299, the whole range that is searched, which leaves 300 as the fallback. Red is set
  // to 0xFF here, so the case also needs red to be left out of the comparison.
  for (uint32_t k = 1; k < 300; ++k) p.push_back(0xFF0000 | k);
  return p;
}

INSTANTIATE_TEST_SUITE_P(Cases, Key,
                         ::testing::Values(KeyCase{"no_palette_is_cyan", {}, 0xFFFF},
                                           KeyCase{"pairs_0_1_and_0_2_give_0_3", {0x000001, 0x000002}, 3},
                                           KeyCase{"red_is_not_compared", {0xFF0001}, 2},
                                           KeyCase{"entries_above_299_take_nothing", {0x00FFFF, 0x000200}, 1},
                                           KeyCase{"all_taken_gives_300", AllTaken(), 300}),
                         [](const auto& info) { return info.param.name; });

// Four boxes side by side fill x 0 to 34, and the last five columns are left alone. This shows in
// one picture which drawn colours turn transparent and what happens to pixels that no record
// touched.
TEST(RenderMetafile, WithoutPaletteWhiteAndCyanBecomeTransparentAndTheRestOpaque) {
  EmfBytes e(40, 10);
  Box(e, 0xFFFFFF, 0, 0, 10, 10);
  Box(e, 0x00FFFF, 10, 0, 20, 10);
  Box(e, 0xFF0000, 20, 0, 30, 10);
  Box(e, 0x000000, 30, 0, 35, 10);
  const std::unique_ptr<TImg> img = RenderMetafile(e.Finish(), 40, 10, false, false);
  ASSERT_TRUE(img->HasPixels());
  EXPECT_EQ(img->placeRect(), (TRect{0, 0, 40, 10}));
  // Comparing with 0 checks the colour bits as well as the alpha: a pixel made transparent keeps
  // no trace of its white or cyan.
  EXPECT_EQ(At(*img, 5, 5), 0u);
  EXPECT_EQ(At(*img, 15, 5), 0u);
  EXPECT_EQ(At(*img, 25, 5), kRed);
  // Opaque black differs from a transparent pixel in its alpha alone, so this fails if black is
  // taken for an empty pixel.
  EXPECT_EQ(At(*img, 32, 5), 0xFF000000u);
  EXPECT_EQ(At(*img, 37, 5), 0u);  // never drawn: the key
}

TEST(RenderMetafile, WithPaletteTheKeyIsFreeAndWhiteStaysOpaque) {
  EmfBytes e(20, 10);
  Box(e, 0xFFFFFF, 0, 0, 10, 10);
  // The palette {1, 2} makes the key 3, which nothing in the drawing uses. White is therefore an
  // ordinary colour here, and just the undrawn right half, still filled with the key, becomes
  // transparent.
  const std::unique_ptr<TImg> img = RenderMetafile(e.Finish({0x000001, 0x000002}), 20, 10, false, false);
  EXPECT_EQ(At(*img, 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(At(*img, 15, 5), 0u);
}

TEST(RenderMetafile, FlipsMirrorEachAxis) {
  const MetaBytes bytes = RedCorner();
  const auto plain = RenderMetafile(bytes, 20, 10, false, false);
  const auto x = RenderMetafile(bytes, 20, 10, true, false);
  const auto both = RenderMetafile(bytes, 20, 10, true, true);
  EXPECT_EQ(At(*plain, 0, 0), kRed);
  EXPECT_EQ(At(*plain, 19, 9), 0u);
  // A horizontal flip sends x to 19 - x, so the red pixel of column 0 turns up in column 19 and
  // column 0 shows what had been at the empty right edge.
  EXPECT_EQ(At(*x, 19, 0), kRed);
  EXPECT_EQ(At(*x, 0, 0), 0u);
  // Both flips turn the drawing by half a turn.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t xx = 0; xx < 20; ++xx) ASSERT_EQ(At(*both, 19 - xx, 9 - y), At(*plain, xx, y));
}

TEST(RenderMetafile, ADamagedRecordGivesAnEmptyPictureNotThePartBeforeIt) {
  EmfBytes e(20, 10);
  // The box covers the whole picture before the polyline claims 1000 points with data for one. Had
  // the part drawn before the damage been kept, the picture would be solid red and not
  // transparent.
  Box(e, 0xFF0000, 0, 0, 20, 10).Rec(kPolyline, {0, 0, 0, 0, 1000, 1, 1});
  const auto img = RenderMetafile(e.Finish(), 20, 10, false, false);
  EXPECT_TRUE(img->IsTransparent());
  EXPECT_TRUE(RenderMetafile(MetaBytes{1, 2, 3}, 20, 10, false, false)->IsTransparent());
}

TEST(RenderMetafile, NoSideIsLargerThanTenThousand) {
  // The limit itself is accepted and one more is refused, on either axis, with an image that has
  // no pixels. The other side is 1 to keep the accepted picture small.
  EXPECT_TRUE(RenderMetafile(RedCorner(), 10000, 1, false, false)->HasPixels());
  EXPECT_FALSE(RenderMetafile(RedCorner(), 10001, 1, false, false)->HasPixels());
  EXPECT_FALSE(RenderMetafile(RedCorner(), 1, 10001, false, false)->HasPixels());
}

TEST(RenderMetafile, WmfDrawsWithTheSameKey) {
  WmfBytes w(20, 10);
  const uint32_t red = Ref(0xFF0000);
  // WMF parameters are 16-bit words, so a colour is split into its low and high word. The
  // rectangle's sides come in the order bottom, right, top, left: {5, 10, 0, 0} is the area from
  // (0, 0) to (10, 5). The pixel tested at (5, 2) lies well inside, away from the outline.
  w.Rec(0x02FC, {0, static_cast<int32_t>(red & 0xFFFF), static_cast<int32_t>(red >> 16), 0})
      .Rec(0x012D, {0})
      .Rec(0x041B, {5, 10, 0, 0});
  const auto img = RenderMetafile(w.Finish(), 20, 10, false, false);
  EXPECT_EQ(At(*img, 5, 2), kRed);
  EXPECT_EQ(At(*img, 15, 8), 0u);
}

// Each test gets a fresh board with one metafile part, and with its own cache in the place of the
// global one. The destructor puts the previous cache back before the members are destroyed. The
// root is declared after the cache and so goes first, while the cache still exists.
class MetafilePart : public ::testing::Test {
 protected:
  // The kind must be registered before SetUp creates a part of it. Each suite built on this
  // fixture calls this, MetafileSize too, so registering more than once in a process has to work.
  static void SetUpTestSuite() { RegisterMetafileKind(); }
  MetafilePart() : previousCache_(InstallFileM(&cache)) {}
  ~MetafilePart() override { InstallFileM(previousCache_); }
  void SetUp() override {
    // The mode flags are global. They are reset before and after each test because one test turns
    // the player mode on, which would make LoadMetafile fail in the tests that follow.
    ModeFlags() = BoardModeFlags{};
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "M", kindMetafile, 0);
  }
  void TearDown() override { ModeFlags() = BoardModeFlags{}; }

  // The cast is unchecked, so it is valid for parts of kindMetafile alone.
  static TWMFObjData& DataOf(TObj* p) { return static_cast<TWMFObjData&>(*p->kindData); }
  TWMFObjData& data() { return DataOf(part); }
  static MetaBytes Stream(TObj* p, const std::string& suffix) {
    // A stream that cannot be read gives the same empty result as one without bytes, so a test for
    // emptiness does not tell the two apart.
    return TVFile(p->root->container.get(), p->GetFullPath() + suffix).ReadWhole().value_or(MetaBytes{});
  }
  std::string FileWith(const MetaBytes& bytes) {
    // The path is the same for each call within a test, so a second call overwrites the first
    // file. Tests load the file straight away and afterwards look at the part's own "!0" stream.
    const std::string path = dir / "drawing.emf";
    testing::WriteAll(path, bytes);
    return path;
  }
  std::unique_ptr<TObj> SaveAndReopen() {
    // The result is checked without stopping, so the reopening is tried even if the save fails.
    // The first document stays open, which lets a test look at its streams after the save.
    EXPECT_EQ(root->SaveDocument(dir / "board.krb", false, -1), DocSaveResult::Saved);
    return TObj::OpenDocument(dir / "board.krb");
  }

  testing::RecordingUiHost ui;
  testing::RecordingServices services;
  testing::TempDir dir;
  TFileM cache{16 << 20};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;

 private:
  // Declared after the cache, so the cache is already built when the constructor installs it and
  // keeps the pointer that comes back.
  TFileM* previousCache_;
};

TEST_F(MetafilePart, LoadingStoresTheFileUnchangedTakesItsOwnSizeAndRenders) {
  const MetaBytes bytes = RedCorner();
  // A width and height of 0 ask for the metafile's own size. 20 / 25.4 * 96 is 75.6, which rounds
  // to 76, and 10 mm gives 37.8, rounded to 38.
  ASSERT_TRUE(data().LoadMetafile(FileWith(bytes), 0, 0));
  // 20 x 10 mm at 96 pixels per inch.
  EXPECT_EQ(part->width, 76);
  EXPECT_EQ(part->height, 38);
  // The part keeps three streams: "!0" is the file byte for byte, "!1" the stored look, and "!2"
  // the rendered pixels at four bytes each, here 76 * 38 * 4 = 11552.
  EXPECT_EQ(Stream(part, "!0"), bytes);
  EXPECT_FALSE(Stream(part, "!1").empty());
  EXPECT_EQ(Stream(part, "!2").size(), 76u * 38 * 4);
  EXPECT_EQ(data().NeedRender, 0);
  // Each bit of 0x73 must be set after a load; bits outside the mask are not looked at.
  EXPECT_EQ(part->changeFlags & 0x73, 0x73);
  const auto img = data().GetImage();
  EXPECT_EQ(At(*img, 2, 2), kRed);
  EXPECT_EQ(At(*img, 70, 30), 0u);
}

struct SizeCase {
  std::string name;
  int32_t w, h, expectW, expectH;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c) { return out << c.name; }

class MetafileSize : public MetafilePart, public ::testing::WithParamInterface<SizeCase> {};

// Each side is capped on its own and the proportions are not kept: 20000 x 500 becomes 10000 x
// 500, not 10000 x 250.
TEST_P(MetafileSize, IsCappedAtTenThousandPerSide) {
  const SizeCase& c = GetParam();
  ASSERT_TRUE(data().LoadMetafile(FileWith(RedCorner()), c.w, c.h));
  EXPECT_EQ(part->width, c.expectW);
  EXPECT_EQ(part->height, c.expectH);
}

INSTANTIATE_TEST_SUITE_P(Cases, MetafileSize,
                         ::testing::Values(SizeCase{"given", 30, 12, 30, 12},
                                           SizeCase{"wide_is_capped", 20000, 500, 10000, 500},
                                           SizeCase{"exactly_the_cap", 10000, 20, 10000, 20},
                                           SizeCase{"one_past_the_cap", 20, 10001, 20, 10000}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MetafilePart, AFileThatIsNoMetafileIsRefusedWithTheCacheEmptiedAndTheDrawingKept) {
  const MetaBytes bytes = RedCorner();
  ASSERT_TRUE(data().LoadMetafile(FileWith(bytes), 20, 10));
  // Both ways of failing are tried, a file with the wrong content and one that does not exist. The
  // rendered pixels are dropped, but the source stream and the part's size stay those of the first
  // load.
  EXPECT_FALSE(data().LoadMetafile(FileWith(MetaBytes{'n', 'o', 'p', 'e'}), 30, 30));
  EXPECT_FALSE(data().LoadMetafile(dir / "missing.emf", 30, 30));
  EXPECT_TRUE(Stream(part, "!2").empty());
  EXPECT_EQ(Stream(part, "!0"), bytes);
  EXPECT_EQ(part->width, 20);
}

TEST_F(MetafilePart, DrawingAnEmptiedCacheRebuildsItFromTheLookWithoutPlayingTheMetafile) {
  ASSERT_TRUE(data().LoadMetafile(FileWith(RedCorner()), 20, 10));
  data().ReleaseRenderCache();
  EXPECT_TRUE(Stream(part, "!2").empty());
  // A drawing that would now render differently shows that the picture came from "!1".
  TVFile zero(root->container.get(), part->GetFullPath() + "!0");
  zero.Clear();
  TImg target(20, 10);
  DrawTransform t;
  // Both transforms are the identity, written as two rows of three with the shift last, so the
  // drawing lands pixel for pixel on a target of its own size.
  t.toLocal = {1, 0, 0, 0, 1, 0};
  t.toTarget = {1, 0, 0, 0, 1, 0};
  ASSERT_NE(DrawRoutineOf(kindMetafile), nullptr);
  DrawRoutineOf(kindMetafile)(data(), DrawCall{target, target.placeRect(), t, 255, 1, 1, nullptr});
  EXPECT_EQ(Stream(part, "!2").size(), 20u * 10 * 4);
  // These coordinates count from the middle of the target, (10, 5): (-8, -3) is the pixel (2, 2)
  // in the red quarter and (5, 3) is (15, 8) in the empty part.
  EXPECT_EQ(target.GetPixel(-8, -3), kRed);
  EXPECT_EQ(target.GetPixel(5, 3), 0u);
}

// Opaque pixels within a JPEG's rounding of the colour, alpha exact.
void ExpectLooksLike(const TImg& a, const TImg& b) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x) {
      const uint32_t p = At(a, x, y), q = At(b, x, y);
      ASSERT_EQ(p >> 24, q >> 24) << x << "," << y;
      if (p >> 24 == 0) continue;
      for (int shift : {0, 8, 16})
        ASSERT_LE(std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)), 4)
            << x << "," << y;
    }
}

TEST_F(MetafilePart, ASaveEmptiesTheCacheAndTheReopenedPartShowsTheSamePicture) {
  const MetaBytes bytes = RedCorner();
  ASSERT_TRUE(data().LoadMetafile(FileWith(bytes), 20, 10));
  // Flip records the new direction and the explicit Render applies it, so the picture taken next
  // is already mirrored.
  data().Flip(true, false);
  data().Render();
  const auto before = data().GetImage();
  const auto opened = SaveAndReopen();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(Stream(part, "!2").empty());
  TObj* again = opened->FindChild("M");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->kindOptions, 16);
  EXPECT_EQ(DataOf(again).FlipX, 1);
  EXPECT_EQ(Stream(again, "!0"), bytes);
  EXPECT_TRUE(Stream(again, "!2").empty());
  // The reopened part has no rendered pixels yet, so GetImage has to produce them. Red at (19, 0)
  // shows that the flip came through once and was not applied a second time to a picture already
  // mirrored.
  const auto after = DataOf(again).GetImage();
  ExpectLooksLike(*after, *before);
  EXPECT_EQ(At(*after, 19, 0), kRed);
}

TEST_F(MetafilePart, ARecolouredPictureIsKeptAcrossSaveAndReopenUntilTheNextRender) {
  ASSERT_TRUE(data().LoadMetafile(FileWith(RedCorner()), 20, 10));
  auto blue = data().GetImage();
  // Just the visible pixels turn blue, so the transparent area stays as it was and the comparison
  // after reopening can demand the same alpha.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x)
      if (At(*blue, x, y) >> 24) blue->Row(y)[x] = 0xFF0000FF;
  data().SetImage(*blue);
  const auto opened = SaveAndReopen();
  TObj* again = opened->FindChild("M");
  ExpectLooksLike(*DataOf(again).GetImage(), *blue);
  // A flip renders the metafile again.
  DataOf(again).Flip(false, true);
  // Rendering plays the stored metafile again and replaces the recoloured look, so the blue is
  // gone. The vertical flip moves the red from row 0 to row 9.
  DataOf(again).Render();
  EXPECT_EQ(At(*DataOf(again).GetImage(), 0, 9), kRed);
}

TEST_F(MetafilePart, APictureOfAnotherSizeIsNotTaken) {
  ASSERT_TRUE(data().LoadMetafile(FileWith(RedCorner()), 20, 10));
  const MetaBytes look = Stream(part, "!1");
  // The part is 20 x 10, so a 5 x 5 picture does not fit. The stored look must stay identical byte
  // for byte.
  TImg other(5, 5);
  other.Fill(0xFF0000FF);
  data().SetImage(other);
  EXPECT_EQ(Stream(part, "!1"), look);
}

TEST_F(MetafilePart, FlipsLiveInTheKindOptions) {
  // A true argument toggles its axis and false leaves it alone. Bit 16 is the horizontal flip and
  // 32 the vertical: both set give 48, and toggling the horizontal one again leaves 32.
  data().Flip(true, true);
  EXPECT_EQ(part->kindOptions, 48);
  data().Flip(true, false);
  EXPECT_EQ(part->kindOptions, 32);
  part->kindOptions = 16;
  // A new data object takes its flips from the part's options, which is how they come back when a
  // document is opened.
  TWMFObjData fresh(*part);
  EXPECT_EQ(fresh.FlipX, 1);
  EXPECT_EQ(fresh.FlipY, 0);
}

TEST_F(MetafilePart, AChangeFromTheNetworkIsIgnoredAndOthersAreQueued) {
  TObj* other = TObj::CreateChild(*root, "N", kindControl, 1);
  // While a change from this part is being received, MarkChanged with it must neither ask for a
  // render nor queue anything. A change without a sender does both, and queues the metafile part
  // once.
  services.net.receivePart = other;
  data().MarkChanged(other);
  EXPECT_EQ(data().NeedRender, 0);
  data().MarkChanged(nullptr);
  EXPECT_EQ(data().NeedRender, 1);
  EXPECT_EQ(services.net.queued, std::vector<TObj*>({part}));
}

TEST_F(MetafilePart, ThePlayerRendersAndDrawsButNeitherLoadsNorRecolours) {
  ASSERT_TRUE(data().LoadMetafile(FileWith(RedCorner()), 20, 10));
  // The drawing is loaded before the player mode goes on, since LoadMetafile fails in that mode.
  // From here GetImage returns null, releasing the cache leaves the pixels in place, and a change
  // still asks for a render but is not sent to the network.
  ModeFlags().player = true;
  EXPECT_FALSE(data().LoadMetafile(FileWith(RedCorner()), 30, 30));
  EXPECT_EQ(data().GetImage(), nullptr);
  data().ReleaseRenderCache();
  EXPECT_FALSE(Stream(part, "!2").empty());
  data().MarkChanged(nullptr);
  EXPECT_EQ(data().NeedRender, 1);
  EXPECT_TRUE(services.net.queued.empty());
}

}  // namespace
}  // namespace quillory::metafileobj_test
