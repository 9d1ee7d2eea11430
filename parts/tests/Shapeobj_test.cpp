// Shape parts: the shape text, the margin rule, the stream (raw, compressed, renamed), handle resizes,
// the compression passes with the blob rule, drawing, and building and rebuilding through the figure.
#include "parts/Shapeobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "parts/tests/Pixels.h"
#include "render/Drawkind.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::shapeobj_test {
namespace {

using testing::Bytes;
using testing::ImageOf;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::Pixels;
using testing::PixelsOf;
using testing::RawOf;

// --- the shape text ---

struct NumberCase {
  const char* name;
  const char* text;
  int32_t value;
};

// GoogleTest finds this overload through the argument's namespace and uses it when it prints a
// parameter. Without it the struct would be shown as raw bytes. The other PrintTo functions below
// serve the same end.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class ShapeNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ShapeNumber, ReadsBlanksSignAndDigits) {
  EXPECT_EQ(ReadShapeNumber(GetParam().text), GetParam().value);
}

// Blanks are skipped only before the sign, so "- 3" has no digits and reads 0. Values wrap to 32
// bits: 4278190335 is 0xFF0000FF, and less 2^32 that is -16776961; 4294967297 is 2^32 + 1 and
// gives 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShapeNumber,
    ::testing::Values(NumberCase{"Plain", "12", 12}, NumberCase{"LeadingBlanks", "  \t7", 7},
                      NumberCase{"Negative", "-16776961", -16776961}, NumberCase{"Plus", "+5", 5},
                      NumberCase{"StopsAtOtherCharacter", "3px", 3}, NumberCase{"Empty", "", 0},
                      NumberCase{"NoDigits", "abc", 0}, NumberCase{"SignWithoutDigits", "- 3", 0},
                      NumberCase{"TrailingBlankEnds", "4 5", 4},
                      // a colour written unsigned reads as the same 32 bits
                      NumberCase{"UnsignedColour", "4278190335", -16776961},
                      NumberCase{"WrapsModulo2To32", "4294967297", 1}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  const char* text;
  ShapeText shape;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ShapeTextParse : public ::testing::TestWithParam<TextCase> {};

// The fields are compared one by one, so a failure names the field that went wrong. Missing, empty
// and non-numeric fields read as 0, and fields after the sixth are dropped.
TEST_P(ShapeTextParse, SplitsTheSixFields) {
  const ShapeText s = ParseShapeText(GetParam().text);
  const ShapeText& e = GetParam().shape;
  EXPECT_EQ(s.name, e.name);
  EXPECT_EQ(s.style, e.style);
  EXPECT_EQ(s.fill, e.fill);
  EXPECT_EQ(s.width, e.width);
  EXPECT_EQ(s.colour, e.colour);
  EXPECT_EQ(s.margin, e.margin);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShapeTextParse,
    ::testing::Values(TextCase{"Full", "Rect,1,0,3,-16776961,4", {"Rect", 1, 0, 3, -16776961, 4}},
                      TextCase{"NameOnly", "Ellipse", {"Ellipse", 0, 0, 0, 0, 0}},
                      TextCase{"Empty", "", {"", 0, 0, 0, 0, 0}},
                      TextCase{"EmptyFields", "Hexagon,,,,,", {"Hexagon", 0, 0, 0, 0, 0}},
                      TextCase{"BlanksInFields", "ArrowTwo, 2, 1, 8, -1, 3", {"ArrowTwo", 2, 1, 8, -1, 3}},
                      TextCase{"NoNumbers", "Line,a,b,c,d,e", {"Line", 0, 0, 0, 0, 0}},
                      TextCase{"ExtraFieldsIgnored", "Rect,0,0,1,2,3,4,5", {"Rect", 0, 0, 1, 2, 3}},
                      TextCase{"NameKeepsBlanks", " Rect ,0", {" Rect ", 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// All six fields are written even when the text that was parsed had only a name, so the margin
// always has its place after the fifth comma.
TEST(ShapeTextFormat, JoinsTheSixFieldsInDecimal) {
  EXPECT_EQ(FormatShapeText({"Pentagon", 2, 1, 10, -16776961, 7}), "Pentagon,2,1,10,-16776961,7");
  EXPECT_EQ(FormatShapeText(ParseShapeText("Rect")), "Rect,0,0,0,0,0");
}

// --- the margin rule ---

struct MarginCase {
  const char* name;
  TRect opaque;
  int32_t b, c;
  int32_t margin;
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class ShapeMargin : public ::testing::TestWithParam<MarginCase> {};

// The shape's rectangle is centred with truncated halves, and the margin is the largest overshoot
// of any side, never below 0. For 100 x 50 the sides are at -50, -25, 50 and 25, so bounds of
// {-51, -30, 52, 26} overshoot by 1, 5, 2 and 1 and give 5. For 5 x 5 the halves are 2, so a bound
// at 3 gives 1.
TEST_P(ShapeMargin, IsJustLargeEnoughForTheDrawnPixels) {
  const MarginCase& m = GetParam();
  EXPECT_EQ(ShapeMarginFor(m.opaque, m.b, m.c), m.margin);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ShapeMargin,
                         ::testing::Values(MarginCase{"Inside", {-40, -20, 40, 20}, 100, 50, 0},
                                           MarginCase{"ExactlyTheShape", {-50, -25, 50, 25}, 100, 50, 0},
                                           MarginCase{"LeftBeyond", {-52, -25, 50, 25}, 100, 50, 2},
                                           MarginCase{"RightBeyond", {-50, -25, 53, 25}, 100, 50, 3},
                                           MarginCase{"TopBeyond", {-50, -29, 50, 25}, 100, 50, 4},
                                           MarginCase{"BottomBeyond", {-50, -25, 50, 26}, 100, 50, 1},
                                           // the largest overshoot wins, whichever side has it
                                           MarginCase{"LargestSide", {-51, -30, 52, 26}, 100, 50, 5},
                                           // odd sizes: the halves are truncated
                                           MarginCase{"OddSize", {-3, -3, 3, 3}, 5, 5, 1},
                                           // no drawn pixel: bounds (0, b, 0, b) with b the canvas's bottom
                                           MarginCase{"NothingDrawn", {0, 110, 0, 110}, 100, 50, 85}),
                         [](const ::testing::TestParamInfo<MarginCase>& info) {
                           return std::string(info.param.name);
                         });

// --- the part ---

class ShapePart : public ::testing::Test {
 protected:
  // More than the shape kind is registered because building a shape goes through a temporary
  // figure. This runs again for each suite derived from ShapePart, so the registrations must bear
  // repetition.
  static void SetUpTestSuite() {
    RegisterShapeKind();
    RegisterImageKinds();
    RegisterPenKind();
    RegisterPaintKind();
    RegisterFigureKind();
  }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "S", kindShape, 0);
  }
  // Fetched anew at each call. Tests call CreateKindData again after changing the text, so do not
  // keep the reference across such a call.
  TShapeObjData& data() { return static_cast<TShapeObjData&>(*part->kindData); }
  TPFile& file() { return *root->container; }
  // Built from the current path each time, so it follows a rename of the part or the board.
  std::string Name() const { return part->GetFullPath() + "!0"; }
  // The part is w x h and its stream holds the bytes.
  void Put(int32_t w, int32_t h, const Bytes& b) {
    // The size is set directly on purpose: SetSizeCentered would also crop or pad the picture
    // stream.
    part->width = w;
    part->height = h;
    TVFile f(&file(), Name());
    f.Clear();
    f.Write(b.data(), static_cast<int64_t>(b.size()));
  }
  Bytes Stream() { return *TVFile(&file(), Name()).ReadWhole(); }
  // The whole picture as it reads now.
  Pixels Look() {
    // Reading has a side effect: a compressed picture is stored back raw. A test that wants to see
    // the blob must call Stream() before Look().
    const TRect box = data().GetPartRect();
    return PixelsOf(*data().LoadRegion(box, box));
  }
  // The blob our writer makes of `img` (the reader's own form, not the bytes under test).
  Bytes BlobOf(TImg& img, int32_t q) {
    // Tests compare against this writer at the same quality instead of fixed bytes, so q must be
    // the value given to StoreCompressed or Compress.
    TVFile s(&file(), "scratch");
    img.SaveToStream(&s, q);
    return *s.ReadWhole();
  }

  // Both are declared before root and so are destroyed after it: the board is taken down while the
  // services and the host still exist.
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

struct LoadMarginCase {
  const char* name;
  const char* text;
  int32_t margin;
};

void PrintTo(const LoadMarginCase& c, std::ostream* os) { *os << c.name; }

class ShapeLoadMargin : public ShapePart, public ::testing::WithParamInterface<LoadMarginCase> {};

TEST_P(ShapeLoadMargin, ComesFromTheSixthField) {
  part->text = GetParam().text;
  // The margin is read from the text when the kind data is created, so setting the text alone
  // would leave the old margin in force.
  CreateKindData(*part);
  EXPECT_EQ(data().margin(), GetParam().margin);
  part->width = 40;
  part->height = 30;
  // The margin is taken off on both sides: a 40 x 30 part with margin 6 holds a shape of 28 x 18.
  const int32_t m = GetParam().margin;
  EXPECT_EQ(part->GetShapeRect(), CenteredRect(40 - 2 * m, 30 - 2 * m));
}

INSTANTIATE_TEST_SUITE_P(Texts, ShapeLoadMargin,
                         ::testing::Values(LoadMarginCase{"FiveCommas", "Rect,0,0,3,-1,6", 6},
                                           LoadMarginCase{"FourCommas", "Rect,0,0,3,-1", 0},
                                           LoadMarginCase{"FieldStopsAtComma", "Rect,0,0,3,-1,4,9", 4},
                                           LoadMarginCase{"NoText", "", 0},
                                           // a margin no build writes is kept to what a build can leave
                                           LoadMarginCase{"Negative", "Rect,0,0,3,-1,-5", 0},
                                           LoadMarginCase{"Huge", "Rect,0,0,3,-1,2000000000", 10000}),
                         [](const ::testing::TestParamInfo<LoadMarginCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ShapePart, RectanglesAreCentredWithAndWithoutTheMargin) {
  part->text = "Rect,0,0,1,-1,2";
  CreateKindData(*part);
  // Width 9 spans -4 to 5, with the odd pixel on the right. Taking 2 off each side gives -2 to 3,
  // the same as centring the remaining width 5, so the two rectangles share their centre.
  part->width = 9;
  part->height = 6;
  EXPECT_EQ(data().GetPartRect(), (TRect{-4, -3, 5, 3}));
  EXPECT_EQ(data().GetInnerRect(), (TRect{-2, -1, 3, 1}));
}

TEST_F(ShapePart, TheStreamFollowsARename) {
  Put(1, 1, RawOf({kRed}));
  part->RenameObject("T", true);
  ASSERT_EQ(part->name, "T");
  EXPECT_EQ(Look(), Pixels{kRed});
  // StoreCompressed appends the name of each stream it converts, which shows here that the picture
  // is found and listed under the new path.
  std::vector<std::string> names;
  data().StoreCompressed(90, names);
  EXPECT_EQ(names, std::vector<std::string>{"Board/T!0"});
}

// --- handle resizes ---

TEST_F(ShapePart, AHandleResizeCropsOrPadsAroundTheCentre) {
  // 3 x 2 on (-1..2, -1..1)
  Put(3, 2, RawOf({kRed, kGreen, kBlue, kBlue, kGreen, kRed}));
  part->SetSizeCentered(5, 2, nullptr);
  ASSERT_EQ(part->width, 5);
  // (-2..3): one transparent column on each side
  EXPECT_EQ(Stream(), RawOf({0, kRed, kGreen, kBlue, 0, 0, kBlue, kGreen, kRed, 0}));
  // The previous picture covers columns -2 to 2, and the new one keeps -1 and 0. That leaves red
  // and green from the top row, and blue and green from the bottom row.
  part->SetSizeCentered(1, 1, nullptr);
  // SetBoundsRect keeps at least 2 pixels: (-1..1, -1..1)
  ASSERT_EQ(part->width, 2);
  EXPECT_EQ(Stream(), RawOf({kRed, kGreen, kBlue, kGreen}));
}

TEST_F(ShapePart, AResizeToThePartsOwnRectangleWritesNothing) {
  // A 2 x 1 picture needs 8 raw bytes.
  Put(2, 1, {1, 2, 3});  // not a picture of this size: anything written would change it
  data().Resize(data().GetPartRect());
  EXPECT_EQ(Stream(), (Bytes{1, 2, 3}));
}

TEST_F(ShapePart, AColourStreamIsResizedAsAFullPicture) {
  // Four bytes for a 2 x 2 part stand for one colour over the whole picture. Kept in that form,
  // the colour would also fill the new column; it is expanded first, so the column added on the
  // right stays transparent.
  Put(2, 2, RawOf({kRed}));
  part->SetSizeCentered(3, 2, nullptr);
  EXPECT_EQ(Stream(), RawOf({kRed, kRed, 0, kRed, kRed, 0}));
}

TEST_F(ShapePart, ACompressedPictureIsDecodedBeforeAResize) {
  const auto img = ImageOf(2, 2, Pixels(4, kRed));
  Put(2, 2, BlobOf(*img, 100));
  part->SetSizeCentered(2, 3, nullptr);
  const Bytes s = Stream();
  // The length is asserted first because the copy below reads 24 bytes from the stream whatever it
  // holds.
  ASSERT_EQ(s.size(), 2u * 3 * 4);
  // rows -1 and 0 keep the (nearly red) picture, the new bottom row is transparent
  uint32_t px[6];
  std::memcpy(px, s.data(), sizeof px);
  for (int i = 0; i < 4; ++i) EXPECT_GT(px[i] >> 24, 0xF0u) << i;
  EXPECT_EQ(px[4], 0u);
  EXPECT_EQ(px[5], 0u);
}

// --- reading and drawing ---

TEST_F(ShapePart, ReadingACompressedPictureStoresItRaw) {
  // Fully transparent pixels are used so that the decoded picture can be compared exactly.
  const auto img = ImageOf(3, 1, Pixels(3, 0));
  Put(3, 1, BlobOf(*img, 90));
  // Raw pixels would take 3 x 1 x 4 = 12 bytes. A blob of another length makes sure the picture
  // starts out compressed, so that the last check proves a change of form.
  ASSERT_NE(Stream().size(), 12u);
  EXPECT_EQ(Look(), Pixels(3, 0));
  EXPECT_EQ(Stream(), RawOf(Pixels(3, 0)));
}

// The two matrices have to be inverses: one shifts by -1 from target to part, the other by +1
// back. The part's top left pixel (-1, -1) therefore lands on (0, 0), and the picture covers 0 to
// 1 in both directions, leaving -1 clear.
TEST_F(ShapePart, DrawingShowsThePictureLikeAPicturePart) {
  Put(2, 2, RawOf({kRed, kGreen, kBlue, kRed}));
  TImg target(4, 4);  // (-2..2)
  // the part's centre at the target's (1, 1)
  const DrawTransform t{Affine{1, 0, -1, 0, 1, -1}, Affine{1, 0, 1, 0, 1, 1}};
  const DrawRoutine draw = DrawRoutineOf(kindShape);
  ASSERT_NE(draw, nullptr);
  draw(*part->kindData, DrawCall{target, target.placeRect(), t, 255, 1, 1, root.get()});
  EXPECT_EQ(target.GetPixel(0, 0), kRed);
  EXPECT_EQ(target.GetPixel(1, 0), kGreen);
  EXPECT_EQ(target.GetPixel(0, 1), kBlue);
  EXPECT_EQ(target.GetPixel(1, 1), kRed);
  EXPECT_EQ(target.GetPixel(-1, 0), 0u);
  EXPECT_EQ(target.GetPixel(0, -1), 0u);
}

TEST_F(ShapePart, DrawingStaysInsideTheClipAndSkipsOpacityZero) {
  Put(2, 2, RawOf(Pixels(4, kRed)));
  TImg target(4, 4);
  const DrawTransform t{Affine{1, 0, 0, 0, 1, 0}, Affine{1, 0, 0, 0, 1, 0}};
  // The clip's right edge is exclusive: column -1 is drawn and column 0 is not, although the part
  // covers both.
  data().Draw(target, {-2, -2, 0, 2}, t, 255);
  EXPECT_EQ(target.GetPixel(-1, 0), kRed);
  EXPECT_EQ(target.GetPixel(0, 0), 0u);
  target.Fill(0);
  data().Draw(target, target.placeRect(), t, 0);
  EXPECT_TRUE(target.IsTransparent());
}

// --- compression passes and the blob rule ---

TEST_F(ShapePart, ASaveMovesTheRawPictureAsideAndStoresItsBlob) {
  const auto img = ImageOf(2, 1, {kRed, kBlue});
  Put(2, 1, RawOf({kRed, kBlue}));
  std::vector<std::string> names;
  data().StoreCompressed(80, names);
  EXPECT_EQ(names, std::vector<std::string>{Name()});
  EXPECT_EQ(*TVFile(&file(), ":" + Name()).ReadWhole(), RawOf({kRed, kBlue}));
  EXPECT_EQ(Stream(), BlobOf(*img, 80));
  // a compressed picture is left as it is
  names.clear();
  data().StoreCompressed(80, names);
  EXPECT_TRUE(names.empty());
}

// The second call asks for another quality and must still change nothing, since compressing a blob
// again would start from an already decoded picture.
TEST_F(ShapePart, RecompressingReplacesOnlyARawPicture) {
  const auto img = ImageOf(2, 1, {kRed, kBlue});
  Put(2, 1, RawOf({kRed, kBlue}));
  data().Compress(60);
  const Bytes blob = BlobOf(*img, 60);
  EXPECT_EQ(Stream(), blob);
  data().Compress(10);
  EXPECT_EQ(Stream(), blob);
}

// A picture whose blob is exactly as long as its raw pixels (w x h x 4): one colour under a pattern of
// alphas, found by trying sizes and patterns with our writer.
struct RawSizedBlob {
  int32_t w = 0, h = 0;
  Pixels pixels;
};

// A stream of exactly w x h x 4 bytes is taken as raw pixels, so a blob of that length would be
// misread. Four zero bytes at the end make it 4n + 4 bytes long for a picture of n pixels. Whether
// a blob hits this length depends on the writer, so the test searches for a picture that does.
TEST_F(ShapePart, ABlobOfTheRawSizeGetsFourZeroBytesSoItIsNeverReadAsRaw) {
  constexpr uint32_t kAlphas[3] = {0x80, 0xC0, 0xFF};
  RawSizedBlob found;
  for (int32_t n = 1; n <= 6 && found.w == 0; ++n) {
    int32_t patterns = 1;
    for (int32_t i = 0; i < n; ++i) patterns *= 3;
    for (int32_t code = 0; code < patterns && found.w == 0; ++code) {
      Pixels p;
      // The base 3 digits of code pick the alphas, lowest digit first. For n = 2 and code 5 the
      // digits are 2 and 1, giving 0xFF and then 0xC0. Each n thus tries all 3^n patterns until
      // found is filled.
      for (int32_t i = 0, c = code; i < n; ++i, c /= 3) p.push_back(kAlphas[c % 3] << 24 | 0xFF0000);
      const auto img = ImageOf(n, 1, p);
      if (BlobOf(*img, 90).size() == static_cast<size_t>(n) * 4) found = {n, 1, p};
    }
  }
  // If the search finds nothing the test fails here; otherwise the rest would run on an empty
  // picture.
  ASSERT_NE(found.w, 0) << "no picture of the raw size found";
  const auto img = ImageOf(found.w, found.h, found.pixels);
  const Bytes blob = BlobOf(*img, 90);
  // Both ways of compressing have to apply the rule, so each starts again from the raw pixels.
  for (const bool forSave : {false, true}) {
    SCOPED_TRACE(forSave ? "save pass" : "recompression");
    Put(found.w, found.h, RawOf(found.pixels));
    std::vector<std::string> names;
    if (forSave)
      data().StoreCompressed(90, names);
    else
      data().Compress(90);
    Bytes expected = blob;
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(Stream(), expected);
    // read back as the blob it is, then stored raw
    const Pixels look = Look();
    // The alphas must survive exactly; the colours are not compared.
    ASSERT_EQ(look.size(), found.pixels.size());
    for (size_t i = 0; i < look.size(); ++i) EXPECT_EQ(look[i] >> 24, found.pixels[i] >> 24) << i;
    EXPECT_EQ(Stream().size(), found.pixels.size() * 4);
  }
}

// The content rectangle is the whole 20 x 18 part with its margin, not the 14 x 12 left inside it.
TEST_F(ShapePart, TheKindTableAnswersForTheShape) {
  part->text = "Rect,0,0,1,-1,3";
  CreateKindData(*part);
  const KindHandlers& k = KindTable(kindShape);
  ASSERT_NE(k.ShapeMargin, nullptr);
  EXPECT_EQ(k.ShapeMargin(*part->kindData), 3);
  part->width = 20;
  part->height = 18;
  EXPECT_EQ(k.GetContentRect(*part->kindData), CenteredRect(20, 18));
}

// --- building and rebuilding ---

class ShapeBuild : public ShapePart {
 protected:
  // Gives the part the text and rebuilds it at b x c; the picture is then the part's.
  void BuildAs(const std::string& text, int32_t b, int32_t c) {
    // The order matters: the kind data is created from the new text before the rebuild uses it.
    // Rebuild does nothing when the shape already has the size b x c. The texts here carry margin
    // 0, so after an earlier build that left a margin the part measures larger than b x c, and the
    // same size can be built again with another text.
    part->text = text;
    CreateKindData(*part);
    data().Rebuild(b, c, nullptr);
  }
  // The picture's pixel at (x, y) of the shape's own frame.
  uint32_t At(int32_t x, int32_t y) {
    // The margin grows the part equally on all sides, so the centre stays put and (x, y) means the
    // same point of the shape whatever margin the build chose.
    const TRect box = data().GetPartRect();
    return data().LoadRegion(box, box)->GetPixel(x, y);
  }
  // The most opaque pixel at (x, y) or next to it: the rasteriser's own rules place an antialiased edge
  // within a pixel of its nominal position.
  uint32_t Near(int32_t x, int32_t y) {
    const TRect box = data().GetPartRect();
    const std::unique_ptr<TImg> img = data().LoadRegion(box, box);
    // The whole pixel is kept, not just its alpha, so callers can check the stroke's colour as
    // well. With equal alphas the first one met wins.
    uint32_t best = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if (img->GetPixel(x + dx, y + dy) >> 24 > best >> 24) best = img->GetPixel(x + dx, y + dy);
    return best;
  }
  // The two tests are not opposites. On accepts a neighbour and needs half opacity, while Off
  // looks at the one pixel and needs full transparency, so close to an edge both can hold.
  bool On(int32_t x, int32_t y) { return Near(x, y) >> 24 >= 128; }
  bool Off(int32_t x, int32_t y) { return At(x, y) >> 24 == 0; }
  // The sum of the alphas of column x.
  int32_t ColumnSum(const TImg& img, int32_t x) {
    int32_t sum = 0;
    for (int32_t y = img.placeRect().top; y < img.placeRect().bottom; ++y) sum += img.GetPixel(x, y) >> 24;
    return sum;
  }
  // Whether column x holds a pixel of alpha 128 or more at a distance from 14 to 19 from the axis.
  bool ArmAt(int32_t x) {
    // Starting 14 pixels from the axis keeps the shaft out: a stroke of 6 reaches only about 3.
    // One side is enough, as the rasteriser may place the two arms slightly differently.
    const TRect box = data().GetPartRect();
    const std::unique_ptr<TImg> img = data().LoadRegion(box, box);
    for (int32_t d = 14; d <= 19; ++d)
      if (img->GetPixel(x, d) >> 24 >= 128 || img->GetPixel(x, -d) >> 24 >= 128) return true;
    return false;
  }
};

TEST_F(ShapeBuild, ARectangleFrameGetsTheMarginOfItsEdgeAndTellsTheHub) {
  BuildAs("Rect,0,0,3,-16776961,0", 100, 50);
  const ShapeText s = ParseShapeText(part->text);
  const int32_t j = data().margin();
  // Half of the 3-pixel stroke lies outside the shape, and antialiasing may add to that, so the
  // margin is checked as a range. Everything after it is derived from the value the build chose.
  EXPECT_GE(j, 1);
  EXPECT_LE(j, 3);
  // The margin is written back into the text, because that is where it is read from when the kind
  // data is next created.
  EXPECT_EQ(part->text, "Rect,0,0,3,-16776961," + std::to_string(j));
  EXPECT_EQ(s.margin, j);
  EXPECT_EQ(part->width, 100 + 2 * j);
  EXPECT_EQ(part->height, 50 + 2 * j);
  EXPECT_EQ(Stream().size(), static_cast<size_t>(part->width) * part->height * 4);
  EXPECT_EQ(Near(-50, 0), kBlue);
  EXPECT_EQ(Near(10, -25), kBlue);
  EXPECT_EQ(Near(50, 0), kBlue);
  EXPECT_EQ(Near(10, 25), kBlue);
  EXPECT_TRUE(Off(0, 0));
  EXPECT_TRUE(Off(-46, 0));
  // The notice gives the new shape rectangle without the margin, then the part handed to Rebuild,
  // "none" for null, and last the rectangle from before the build, here the 32 x 32 of the new
  // part.
  EXPECT_EQ(services.log.Starting({"textnotice:"}),
            std::vector<std::string>{"textnotice:S:63:-50,-25,50,25:none:0:-16,-16,16,16"});
}

TEST_F(ShapeBuild, RebuildingAtTheCurrentSizeDoesNothing) {
  BuildAs("Rect,0,0,3,-16776961,0", 40, 30);
  const Bytes before = Stream();
  const std::string text = part->text;
  // The first build has already sent its notice; the log is cleared so that only the second call
  // is judged.
  services.log.Clear();
  data().Rebuild(40, 30, nullptr);
  EXPECT_TRUE(services.log.Starting({"textnotice:"}).empty());
  EXPECT_EQ(Stream(), before);
  EXPECT_EQ(part->text, text);
}

// The figure used for building is removed with its streams. One left behind would show up as a
// child of the shape or stay in the board's file.
TEST_F(ShapeBuild, TheTemporaryFigureLeavesNoPartAndNoStream) {
  BuildAs("Line,1,1,4,-65536,0", 80, 20);
  EXPECT_TRUE(part->children.empty());
  for (const std::string& name : file().StreamNames())
    EXPECT_EQ(name.find("DrawObj"), std::string::npos) << name;
}

TEST_F(ShapeBuild, AJournalSizeChangeRebuildsWhileAHandleResizeOnlyCrops) {
  BuildAs("Ellipse,0,0,2,-16776961,0", 60, 60);
  const int32_t j = data().margin();
  ASSERT_TRUE(On(-30, 0));
  // Twice the margin is added so that the shape itself becomes 40 x 60. Nothing is redrawn: the
  // circle's sides at -30 and 30 are cut off, and the column at -19 shows only its empty inside.
  part->SetSizeCentered(40 + 2 * j, 60 + 2 * j, nullptr);  // crops the sides of the circle away
  EXPECT_TRUE(Off(-19, 0));
  EXPECT_EQ(part->GetShapeRect(), CenteredRect(40, 60));
  services.log.Clear();
  data().Rebuild(60, 60, root.get());
  EXPECT_TRUE(On(-30, 0));
  // The rectangle from before is the cropped 40 x 60, which shows that the resize counted as the
  // current size. That is also why a rebuild at 60 x 60 is not skipped.
  EXPECT_EQ(services.log.Starting({"textnotice:"}),
            std::vector<std::string>{"textnotice:S:63:-30,-30,30,30:Board:0:-20,-30,20,30"});
}

struct ProbeCase {
  const char* name;
  const char* text;
  std::vector<std::pair<int32_t, int32_t>> on, off;  // pixels of the 60 x 40 shape's own frame
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ShapeNames : public ShapeBuild, public ::testing::WithParamInterface<ProbeCase> {};

// Names are matched with their case, so "rect" is drawn as a line. A text without numbers has
// colour 0, whose alpha is 0, so nothing shows. The hexagon's points lie at the left and right
// ends and its flat sides at 20 x sqrt(3) / 2 = 17.3, so row -20 is empty.
TEST_P(ShapeNames, DrawTheirOutlineOrLine) {
  BuildAs(GetParam().text, 60, 40);
  for (const auto& [x, y] : GetParam().on) {
    EXPECT_TRUE(On(x, y)) << x << "," << y;
    // The alpha is masked off because an antialiased edge pixel may have the right colour without
    // being fully opaque.
    EXPECT_EQ(Near(x, y) & 0xFFFFFF, kBlue & 0xFFFFFF) << x << "," << y;
  }
  for (const auto& [x, y] : GetParam().off) EXPECT_TRUE(Off(x, y)) << x << "," << y;
}

// A 2-pixel stroke in blue; E = 30, G = 20.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeNames,
    ::testing::Values(
        ProbeCase{
            "Rect", "Rect,0,0,2,-16776961,0", {{-30, 0}, {30, 0}, {0, -20}, {0, 20}}, {{0, 0}, {-27, -17}}},
        ProbeCase{"Ellipse",
                  "Ellipse,0,0,2,-16776961,0",
                  {{-30, 0}, {30, 0}, {0, -20}, {0, 20}},
                  {{0, 0}, {-28, -18}}},
        ProbeCase{
            "Triangle", "Triangle,0,0,2,-16776961,0", {{0, -20}, {0, 20}, {-29, 20}}, {{0, 0}, {-28, -18}}},
        ProbeCase{"Pentagon", "Pentagon,0,0,2,-16776961,0", {{0, -20}}, {{0, 0}, {-28, -18}, {28, -18}}},
        ProbeCase{"Hexagon", "Hexagon,0,0,2,-16776961,0", {{30, 0}, {0, -17}, {0, 17}}, {{0, 0}, {0, -20}}},
        ProbeCase{"FilledRect", "Rect,0,1,2,-16776961,0", {{0, 0}, {-25, -15}, {-30, 0}}, {}},
        ProbeCase{"FilledEllipse", "Ellipse,0,1,2,-16776961,0", {{0, 0}, {-25, 0}}, {{-29, -19}}},
        ProbeCase{"Line", "Line,0,0,2,-16776961,0", {{0, 0}, {-29, 0}, {29, 0}}, {{0, -5}, {0, 5}}},
        ProbeCase{"OtherNameIsALine", "rect,0,0,2,-16776961,0", {{0, 0}, {-29, 0}}, {{0, -19}, {-27, -17}}},
        ProbeCase{"NoNumbersIsAnInvisibleLine", "Rect", {}, {{0, 0}, {-30, 0}}}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// Both orientations are built, so each of width and height is once the longer side. For 50 x 100
// the corner probe is (-22, -47), and (22 / 25)^2 + (47 / 50)^2 = 1.66 is well outside the
// ellipse, where a plain rectangle would have drawn pixels.
TEST_F(ShapeBuild, AnEllipseFollowsTheLongerSide) {
  for (const auto& [b, c] : {std::pair{50, 100}, {100, 50}}) {
    SCOPED_TRACE(std::to_string(b) + " x " + std::to_string(c));
    BuildAs("Ellipse,0,0,2,-16777216,0", b, c);
    const TRect box = data().GetPartRect();
    const TRect drawn = data().LoadRegion(box, box)->GetOpaqueBounds();
    // the shape's own rectangle, give or take the stroke and its antialiased edge
    EXPECT_NEAR(drawn.left, -b / 2, 3);
    EXPECT_NEAR(drawn.right, b / 2, 3);
    EXPECT_NEAR(drawn.top, -c / 2, 3);
    EXPECT_NEAR(drawn.bottom, c / 2, 3);
    EXPECT_TRUE(Off(-b / 2 + 3, -c / 2 + 3));  // the corner stays clear
  }
}

struct DashCase {
  const char* name;
  const char* text;
  int32_t dash, gap;
};

void PrintTo(const DashCase& c, std::ostream* os) { *os << c.name; }

class ShapeDashes : public ShapeBuild, public ::testing::WithParamInterface<DashCase> {};

// The line is 200 long, so the columns examined around the centre are far from both ends, where a
// dash may be cut short.
TEST_P(ShapeDashes, RepeatAlongTheLine) {
  BuildAs(GetParam().text, 200, 1);
  const TRect box = data().GetPartRect();
  const std::unique_ptr<TImg> img = data().LoadRegion(box, box);
  // in the middle of the line the columns repeat with the period, and the dash covers its share of it
  // (the brush's edges are antialiased, so the share is taken over the alphas)
  const int32_t period = GetParam().dash + GetParam().gap;
  int32_t periodSum = 0, most = 0;
  for (int32_t x = -2 * period; x < 2 * period; ++x) {
    EXPECT_EQ(ColumnSum(*img, x), ColumnSum(*img, x + period)) << x;
    most = std::max(most, ColumnSum(*img, x));
    // Only the first period is summed: with a period of 8 the loop starts at -16, and columns -16
    // to -9 are counted.
    if (x < -period) periodSum += ColumnSum(*img, x);
  }
  // A blank line would pass the repetition check with all sums at 0, and the share below would
  // divide by zero.
  ASSERT_GT(most, 0);
  // A full column counts as most, so the quotient is the dash's share of the period: 2 / 4 = 0.5
  // for width 1 and 6 / 8 = 0.75 for width 2.
  EXPECT_NEAR(double(periodSum) / (period * most), double(GetParam().dash) / period, 0.02);
  EXPECT_EQ(ColumnSum(*img, -2 * period - 1 + GetParam().dash / 2),
            ColumnSum(*img, -period - 1 + GetParam().dash / 2));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, ShapeDashes,
    ::testing::Values(DashCase{"Width1HalfOfFour", "Line,1,0,1,-16777216,0", 2, 2},
                      DashCase{"Width2ThreeQuartersOfEight", "Line,1,0,2,-16777216,0", 6, 2}),
    [](const ::testing::TestParamInfo<DashCase>& info) { return std::string(info.param.name); });

// Only closed shapes lose the dash style when filled. A line has no inside, so with the same fill
// flag it keeps style 1.
TEST_F(ShapeBuild, AFillClearsTheDashStyleOfAClosedShape) {
  BuildAs("Rect,1,1,2,-16776961,0", 60, 40);
  EXPECT_EQ(ParseShapeText(part->text).style, 0);
  for (int32_t x = -30; x < 30; ++x) EXPECT_TRUE(On(x, -20)) << x;  // a solid edge
  BuildAs("Line,1,1,2,-16776961,0", 60, 40);
  EXPECT_EQ(ParseShapeText(part->text).style, 1);
}

struct ArrowCase {
  const char* name;
  const char* text;
  bool left;
};

void PrintTo(const ArrowCase& c, std::ostream* os) { *os << c.name; }

class ShapeArrows : public ShapeBuild, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ShapeArrows, GetHeadsOfOneSizeWhateverTheWidth) {
  // Widths 1 and 6 are measured against the same positions, so a head that grew with the stroke
  // would fail. At 30 pixels behind the tip an arm is 18 x 30 / 32 = 16.9 from the axis, inside
  // the range ArmAt searches; at 40 pixels behind, the head has ended.
  for (const int32_t width : {1, 6}) {
    SCOPED_TRACE(width);
    BuildAs(std::string(GetParam().text) + "," + std::to_string(width) + ",-16777216,0", 200, 1);
    // the head's arms reach 18 pixels to each side, 32 pixels back from the tip at x = 100
    EXPECT_TRUE(ArmAt(100 - 30));
    EXPECT_FALSE(ArmAt(100 - 40));
    EXPECT_EQ(ArmAt(-100 + 30), GetParam().left);
    EXPECT_FALSE(ArmAt(-100 + 40));
    const TRect box = data().GetPartRect();
    const TRect drawn = data().LoadRegion(box, box)->GetOpaqueBounds();
    // 18 to each side, plus no more than half the stroke and its antialiased edge
    EXPECT_LE(drawn.top, -17);
    // The allowance uses integer halves: width 1 permits -21 and width 6 permits -24.
    EXPECT_GE(drawn.top, -18 - width / 2 - 3);
    EXPECT_GE(drawn.bottom, 17);
    EXPECT_LE(drawn.bottom, 18 + width / 2 + 3);
  }
}

// The names are matched by their beginning: any text after "Arrow" still gives one head on the
// right, and any text after "ArrowTwo" gives a head at both ends.
INSTANTIATE_TEST_SUITE_P(Names, ShapeArrows,
                         ::testing::Values(ArrowCase{"Arrow", "Arrow,0,0", false},
                                           ArrowCase{"ArrowWithSuffix", "ArrowRight,0,0", false},
                                           ArrowCase{"ArrowTwo", "ArrowTwo,0,0", true},
                                           ArrowCase{"ArrowTwoWithSuffix", "ArrowTwoWay,0,0", true}),
                         [](const ::testing::TestParamInfo<ArrowCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ShapeBuild, SizesAndWidthFromTheTextAreMendedAndLimited) {
  part->text = "Line,0,0,5000,-16777216,0";
  CreateKindData(*part);
  // A size of 0 is raised to 1 and a negative size counts by its absolute value, so the shape is 1
  // x 30 before the margin is added. The stroke width 5000 is cut to 1000, and the text has to
  // record the width that was really used.
  const std::unique_ptr<TImg> img = data().Build(0, -30);
  const int32_t j = data().margin();
  EXPECT_EQ(img->width(), 1 + 2 * j);
  EXPECT_EQ(img->height(), 30 + 2 * j);
  EXPECT_EQ(ParseShapeText(part->text).width, 1000);
}

}  // namespace
}  // namespace quillory::shapeobj_test
