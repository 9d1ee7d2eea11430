// Pen parts: the record read from hand-laid bytes and written in stream order, defaults for missing and
// short streams, saving without rewriting an unchanged stream, the brush (soft edge, thin lines,
// recolour, back colour), the tip preview and the pen icon.
#include "parts/Penobj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Filem.h"
#include "parts/tests/Stylepart_fixture.h"

namespace quillory::penobj_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

// A record with every field distinct, in stream order.
const Bytes kFullRecord = {0x02,                    // type
                           0x05,                    // style
                           0x44, 0x33, 0x22, 0x11,  // colour 0x11223344
                           0x88, 0x77, 0x66, 0x55,  // backColour 0x55667788
                           0xF6, 0xFF,              // softness -10
                           0x01,                    // recolour
                           0x01,                    // backFlag
                           0x09,                    // reserved8
                           0x34, 0x92};             // reserved16 0x9234

// The picture kinds are registered beside the pen because the brush tests hang a picture under the
// pen. GoogleTest runs SetUpTestSuite once for each suite built on this class, such as PenRecord,
// PenTip and PenIcon, so the registrations have to bear being repeated in one process.
class PenPart : public StylePartTest {
 protected:
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterPenKind();
  }
  PenPart() : StylePartTest(kindPen, "Pen") {}
  TPenObjData& data() { return *PenDataOf(part); }
  // A picture child covering the pen in one colour.
  void AddColourChild(int32_t w, int32_t h, uint32_t colour) {
    AddPictureChild(w, h, Pixels(static_cast<size_t>(w) * h, colour));
  }
};

// --- record ---

struct RecordCase {
  const char* name;
  Bytes bytes;
  // False leaves the stream out altogether. That is a different case from an empty byte list,
  // which is still put and then read as a stream of length zero.
  bool present;
  uint8_t type, style;
  uint32_t colour, backColour;
  // From here on the members are not in stream order: a case lists softness, reserved16,
  // reserved8, recolour, backFlag, while the bytes run softness, recolour, backFlag, reserved8,
  // reserved16. The values are matched by position, so swapping two of them would still compile.
  int16_t softness, reserved16;
  uint8_t reserved8, recolour, backFlag;
};

class PenRecord : public PenPart, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(PenRecord, ReadsTheFieldsOfTheStream) {
  const RecordCase& c = GetParam();
  if (c.present) Put(c.bytes);
  data().Load();
  const TPenObjData& d = data();
  EXPECT_EQ(d.type, c.type);
  EXPECT_EQ(d.style, c.style);
  EXPECT_EQ(d.colour, c.colour);
  EXPECT_EQ(d.backColour, c.backColour);
  EXPECT_EQ(d.softness, c.softness);
  EXPECT_EQ(d.recolour, c.recolour);
  EXPECT_EQ(d.backFlag, c.backFlag);
  EXPECT_EQ(d.reserved8, c.reserved8);
  EXPECT_EQ(d.reserved16, c.reserved16);
}

// Taken by value, so kFullRecord itself stays at 17 bytes while the copy grows to 19; the two
// extra bytes must not reach any field.
Bytes Extended(Bytes b) {
  b.insert(b.end(), {0xAA, 0xBB});
  return b;
}

// Numbers are stored lowest byte first: 0x34, 0x92 is 0x9234, which as a signed 16-bit value is
// 0x9234 - 0x10000 = -0x6DCC. The short case is cut after seven bytes, so only the lowest byte of
// backColour arrives: it reads 0x88 and the fields behind it read zero.
INSTANTIATE_TEST_SUITE_P(Streams, PenRecord,
                         ::testing::Values(RecordCase{"Full", kFullRecord, true, 2, 5, 0x11223344, 0x55667788,
                                                      -10, -0x6DCC, 9, 1, 1},
                                           RecordCase{"LongerStreamReadsSeventeenBytes",
                                                      Extended(kFullRecord), true, 2, 5, 0x11223344,
                                                      0x55667788, -10, -0x6DCC, 9, 1, 1},
                                           RecordCase{"ShortStreamReadsZerosForTheRest",
                                                      Bytes(kFullRecord.begin(), kFullRecord.begin() + 7),
                                                      true, 2, 5, 0x11223344, 0x88, 0, 0, 0, 0, 0},
                                           RecordCase{"EmptyStream", {}, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                           RecordCase{"MissingStream", {}, false, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenPart, LoadingAMissingStreamEntersNoStream) {
  data().Load();
  EXPECT_FALSE(file().HasStream(RecordName()));
}

// The reserved fields are set as well, because the record has to carry them through a save like
// the others.
TEST_F(PenPart, WritesTheFieldsInStreamOrder) {
  TPenObjData& d = data();
  d.type = 2, d.style = 5, d.colour = 0x11223344, d.backColour = 0x55667788, d.softness = -10;
  d.recolour = 1, d.backFlag = 1, d.reserved8 = 9, d.reserved16 = -0x6DCC;
  d.Save();
  EXPECT_EQ(Stream(), kFullRecord);
}

TEST_F(PenPart, SavingAnUnchangedPenLeavesTheStreamUntouched) {
  Put(kFullRecord);
  data().Load();
  // Taken after Put and Load, so that only the save lies between the two readings.
  const uint64_t before = Generation();
  data().Save();
  EXPECT_EQ(Generation(), before);
  EXPECT_EQ(Stream(), kFullRecord);
  EXPECT_EQ(TVFile(FileM().scratchFile(), RecordName()).GetSize(), 0);  // the scratch copy is emptied
}

TEST_F(PenPart, SavingAChangedPenRewritesTheStream) {
  Put(kFullRecord);
  data().Load();
  data().colour = 0xFF000000;
  data().Save();
  Bytes expected = kFullRecord;
  // colour takes bytes 2 to 5, lowest first, so 0xFF000000 is stored as 0, 0, 0, 0xFF. The other
  // bytes must come back as they were loaded.
  expected[2] = 0, expected[3] = 0, expected[4] = 0, expected[5] = 0xFF;
  EXPECT_EQ(Stream(), expected);
}

TEST_F(PenPart, AShortStreamIsCompletedToSeventeenBytesOnSave) {
  // Only the type is present. The loaded fields equal what the stream gives, yet the save must
  // still write, because the stored length differs from the full record.
  Put({0x01});
  data().Load();
  data().Save();
  Bytes expected(17, 0);
  expected[0] = 1;
  EXPECT_EQ(Stream(), expected);
}

// --- brush ---

// The alpha of every row of the brush (column 0).
std::vector<uint32_t> RowAlphas(const TImg& img) {
  std::vector<uint32_t> a;
  for (int32_t i = 0; i < img.height(); ++i) a.push_back(img.Row(i)[0] >> 24);
  return a;
}

TEST_F(PenPart, TheBrushIsThePenSizeAtTheZoomWithItsChildrenRendered) {
  // At zoom 1 this size gives columns -1 to 1 and rows -2 to 1: right and bottom are exclusive,
  // and an odd size has its extra pixel on the right of the centre. A negative zoom counts by its
  // absolute value.
  part->width = 3, part->height = 4;
  AddColourChild(3, 4, 0xFF204080);
  data().type = 2;
  EXPECT_EQ(data().MakeBrush(2)->placeRect(), (TRect{-3, -4, 3, 4}));
  EXPECT_EQ(data().MakeBrush(-2.5)->placeRect(), (TRect{-4, -5, 4, 5}));  // ceil(|7.5|) by ceil(|10|)
  const std::unique_ptr<TImg> brush = data().MakeBrush(1);
  EXPECT_EQ(brush->placeRect(), (TRect{-1, -2, 2, 2}));
  for (int32_t y = -2; y < 2; ++y)
    for (int32_t x = -1; x < 2; ++x) ASSERT_EQ(brush->GetPixel(x, y), 0xFF204080u) << x << "," << y;
}

TEST_F(PenPart, SoftnessFiftyFadesTheOuterHalfOfEachHalfThickness) {
  // Eight rows make the half thickness 4. Row 0 has m = 1 and alpha 0, rows 1 and 7 have m = 0.75
  // and 255 x 0.25 / 0.5 = 127.5, cut to 127, and rows 2 and 6 have m = 0.5 and reach 255. The
  // result is lopsided because the centre is row 4, so no row at the bottom has m = 1.
  part->width = 2, part->height = 8;
  AddColourChild(2, 8, 0xFF204080);
  data().softness = 50;
  // m = |i - 4| / 4; rows with m >= 0.5 take trunc(255 (1 - m) / 0.5).
  EXPECT_EQ(RowAlphas(*data().MakeBrush(1)), (std::vector<uint32_t>{0, 127, 255, 255, 255, 255, 255, 127}));
}

TEST_F(PenPart, SoftnessZeroIsAHardEdge) {
  part->width = 2, part->height = 8;
  AddColourChild(2, 8, 0xFF204080);
  EXPECT_EQ(RowAlphas(*data().MakeBrush(1)), std::vector<uint32_t>(8, 255));
}

TEST_F(PenPart, ABrushOfTwoRowsOrFewerKeepsFullAlpha) {
  part->width = 2, part->height = 2;
  AddColourChild(2, 2, 0xFF204080);
  // Under the fading rule row 0 of two would have m = |0 - 1| / 1 = 1 and vanish, so thin brushes
  // have to be exempt from it.
  data().softness = 90;
  EXPECT_EQ(RowAlphas(*data().MakeBrush(1)), (std::vector<uint32_t>{255, 255}));
}

TEST_F(PenPart, RecolourTakesTheLineColourAndBackFlagMakesTheBrushOpaque) {
  part->width = 2, part->height = 2;
  AddColourChild(2, 2, 0x80204080);
  data().recolour = 1;
  // The colour's own alpha is 0 and must not count: the brush keeps the child's alpha 0x80 and
  // takes only the red, green and blue from here.
  data().colour = 0x00C0A060;
  EXPECT_EQ(data().MakeBrush(1)->GetPixel(0, 0), 0x80C0A060u);
  // The weights are the brush's alpha 128 and the remainder 255 - 128 = 127. For red this gives
  // (192 x 128 + 16 x 127) / 255 = 104 after truncation.
  data().backFlag = 1;
  data().backColour = 0xFF102030;
  // Each channel (c x 128 + back x 127) / 255.
  const uint32_t r = (0xC0 * 128 + 0x10 * 127) / 255, g = (0xA0 * 128 + 0x20 * 127) / 255,
                 b = (0x60 * 128 + 0x30 * 127) / 255;
  EXPECT_EQ(data().MakeBrush(1)->GetPixel(0, 0), 0xFF000000u | r << 16 | g << 8 | b);
}

TEST_F(PenPart, NoLineStyleAndZeroSizeGiveTheEmptyBrush) {
  part->width = 4, part->height = 4;
  data().style = 3;
  std::unique_ptr<TImg> brush = data().MakeBrush(1);
  EXPECT_EQ(brush->placeRect(), (TRect{-1, -1, 1, 1}));
  EXPECT_TRUE(brush->IsTransparent());
  // Back to a drawing style, so that the second half rests on the zero size alone. Both cases give
  // a transparent 2 x 2 image, not a null pointer.
  data().style = 0;
  brush = data().MakeBrush(0);
  EXPECT_EQ(brush->placeRect(), (TRect{-1, -1, 1, 1}));
  EXPECT_TRUE(brush->IsTransparent());
}

// --- tip preview ---

struct TipCase {
  const char* name;
  uint8_t type;
  uint32_t centre;  // brush pens show their children (an opaque 0x204080 picture here)
  // Alpha at (-3, -3), (-3, -2), (-3, 0), (-4, 0).
  uint32_t corner, offAxis, nearEdge, edge;
};

class PenTip : public PenPart, public ::testing::WithParamInterface<TipCase> {};

// The radius is 4. For round tips d is the distance over 4: (-3, -2) has sqrt(13) / 4 = 0.901 and
// alpha 100, while (-3, -3) lies beyond 1 and is clear. The square values fit the larger of |x|
// and |y| over 4, so both of those points have d = 0.75 and stay at 255.
TEST_P(PenTip, FollowsTheTipShape) {
  const TipCase& c = GetParam();
  part->width = 8, part->height = 8;
  AddColourChild(8, 8, 0xFF204080);
  data().type = c.type;
  const std::unique_ptr<TImg> tip = data().MakeTipPreview(1);
  ASSERT_EQ(tip->placeRect(), (TRect{-4, -4, 4, 4}));
  // Softness 0: e = 1 / 4, so the last quarter of the radius ramps down: trunc(255 (1 - d) / 0.25).
  EXPECT_EQ(tip->GetPixel(0, 0), c.centre);
  EXPECT_EQ(tip->GetPixel(-3, -3) >> 24, c.corner);
  EXPECT_EQ(tip->GetPixel(-3, -2) >> 24, c.offAxis);
  EXPECT_EQ(tip->GetPixel(-3, 0) >> 24, c.nearEdge);
  EXPECT_EQ(tip->GetPixel(-4, 0) >> 24, c.edge);
}

// The solid types show 0x00FFFF at the centre although the pen's colour is left unset and the
// child picture has another colour: their preview uses neither.
INSTANTIATE_TEST_SUITE_P(Types, PenTip,
                         ::testing::Values(TipCase{"RoundSolid", 0, 0xFF00FFFF, 0, 100, 255, 0},
                                           TipCase{"SquareSolid", 1, 0xFF00FFFF, 255, 255, 255, 0},
                                           TipCase{"RoundBrush", 2, 0xFF204080, 0, 100, 255, 0},
                                           TipCase{"SquareBrush", 3, 0xFF204080, 255, 255, 255, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenPart, ATipPreviewTakesThePartsAlphaAtThreeQuartersPlus64) {
  part->width = 8, part->height = 8;
  part->alpha = 100;
  EXPECT_EQ(data().MakeTipPreview(1)->GetPixel(0, 0) >> 24, 100u * 3 / 4 + 64);
  // Zero is an exception to the formula, which would give 0 + 64 and leave an invisible pen with a
  // visible tip.
  part->alpha = 0;
  EXPECT_EQ(data().MakeTipPreview(1)->GetPixel(0, 0) >> 24, 0u);
}

// --- icon ---

class PenIcon : public PenPart {
 protected:
  static constexpr uint32_t kKey = 0xFF00FF00, kMark = 0xFF123456, kInk = 0xFF0000FF;
  void SetUp() override {
    PenPart::SetUp();
    TImg& share = *icon.share;
    share.Fill(kKey);
    share.Row(20)[12] = kMark;
    share.Row(5)[5] = kMark;
    share.Row(6)[6] = kInk & 0x80FFFFFF;  // copied opaque
    // Styles 3 and 5 have no share icon here; PenIconMark enters the one for its own style before
    // it draws.
    for (int32_t s : {0, 2, 4}) services.shell.shareIcons[s] = &share;
  }
  void DrawIcon() { icon.Draw(kindPen, data(), *root); }
  uint32_t At(int32_t row, int32_t col) const { return icon.At(row, col); }

  IconCanvas icon;
};

// The position is given as row, then column. Subtracting 16 turns it into centred coordinates, so
// row 10, column 9 is the point (-7, -6). The pen's colour has alpha 0, yet the marks must come
// out opaque.
TEST_F(PenIcon, CopiesTheShareIconWithThePensMarkColourOverTheTip) {
  part->width = 10, part->height = 10;
  data().colour = 0x00ABCDEF;
  DrawIcon();
  EXPECT_EQ(At(20, 12), 0xFFABCDEFu);
  EXPECT_EQ(At(5, 5), 0xFFABCDEFu);
  EXPECT_EQ(At(6, 6), kInk);
  EXPECT_EQ(At(10, 9), 0xFF00FFFFu);  // the tip preview centred at (-7, -6)
  EXPECT_EQ(At(0, 0), 0u);            // key colour: transparent
  EXPECT_EQ(At(28, 31), 0u);          // no reduced-size sign
  // The flag has to be down again after a draw; left set, it would make the next DrawIcon do
  // nothing.
  EXPECT_FALSE(data().drawingIcon);
}

struct MarkCase {
  const char* name;
  uint8_t type, style, recolour;
  bool white;
};

class PenIconMark : public PenIcon, public ::testing::WithParamInterface<MarkCase> {};

// White appears for styles 2, 3 and 5, and for types 2 and 3 while recolour is 0. The colour is
// set in every case, so a white mark cannot come from an unset one.
TEST_P(PenIconMark, IsWhiteForOutlineStylesAndUncolouredBrushes) {
  const MarkCase& c = GetParam();
  services.shell.shareIcons[c.style] = icon.share.get();
  data().type = c.type, data().style = c.style, data().recolour = c.recolour;
  data().colour = 0x00ABCDEF;
  DrawIcon();
  EXPECT_EQ(At(20, 12), c.white ? 0xFFFFFFFFu : 0xFFABCDEFu);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, PenIconMark,
    ::testing::Values(MarkCase{"Style0", 0, 0, 0, false}, MarkCase{"Style2", 0, 2, 0, true},
                      MarkCase{"Style3", 1, 3, 0, true}, MarkCase{"Style4", 1, 4, 0, false},
                      MarkCase{"Style5", 0, 5, 0, true}, MarkCase{"BrushWithoutRecolour", 2, 0, 0, true},
                      MarkCase{"BrushWithRecolour", 3, 0, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenIcon, APenWiderThanTwentyUnitsShowsTheNinePixelSign) {
  part->width = 21, part->height = 10;
  DrawIcon();
  for (const auto& [r, c] : kReducedSign) EXPECT_EQ(At(r, c), 0xFF000000u) << r << "," << c;
  EXPECT_EQ(At(27, 31), 0u);
  EXPECT_EQ(At(26, 28), 0u);
}

TEST_F(PenIcon, AScaledPenIsMeasuredWithItsEffectiveScale) {
  part->width = 10, part->height = 11;
  // Neither 10 nor 11 passes the limit of 20, but 11 x 2 = 22 does, so the sign appears only if
  // the scale is counted.
  part->scaleY = 2;
  DrawIcon();
  EXPECT_EQ(At(28, 27), 0xFF000000u);
}

TEST_F(PenIcon, DrawsOnlyIntoTheIconBeingRenderedAndNotWhileDrawingIt) {
  part->width = 10, part->height = 10;
  IconTargetImage() = nullptr;
  DrawIcon();
  EXPECT_TRUE(icon.target->IsTransparent());
  // The target is put back, so in the second half nothing but the raised flag can stop the
  // drawing.
  IconTargetImage() = icon.target.get();
  data().drawingIcon = true;
  DrawIcon();
  EXPECT_TRUE(icon.target->IsTransparent());
}

// With true the pen must not touch its stream; with false it is saved first. Reload then has to
// replace the fields in memory with the newly put record.
TEST_F(PenPart, TheKindTableSavesBeforeTheRecordButNotForTheNetwork) {
  data().type = 1;
  KindTable(kindPen).WriteForRecord(data(), true);
  EXPECT_FALSE(file().HasStream(RecordName()));
  KindTable(kindPen).WriteForRecord(data(), false);
  EXPECT_EQ(Stream()[0], 1);
  Put(kFullRecord);
  KindTable(kindPen).Reload(data());
  EXPECT_EQ(data().colour, 0x11223344u);
}

}  // namespace
}  // namespace quillory::penobj_test
