// Tool parts: the pivot text, the mask codes, drawing and resizing picture and mask, the save passes, and
// the drags that move, turn and scale about the pivot.
#include "parts/Toolobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/tests/Pixels.h"
#include "render/Drawkind.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::toolobj_test {
namespace {

using testing::Bytes;
using testing::ImageOf;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::Pixels;
using testing::RawOf;

constexpr double kTol = 1e-9;
constexpr double kPi = 3.14159265358979323846;

// --- the pivot text ---

struct PivotCase {
  const char* name;
  const char* text;
  double x, y;  // on a 100 x 61 tool
};

void PrintTo(const PivotCase& c, std::ostream* os) { *os << c.name; }

class Pivot : public ::testing::TestWithParam<PivotCase> {};

TEST_P(Pivot, NamesAPicturePixelInPartCoordinates) {
  const ToolPivot p = ParseToolPivot(GetParam().text, 100, 61);
  EXPECT_EQ(p.x, GetParam().x);
  EXPECT_EQ(p.y, GetParam().y);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Pivot,
    ::testing::Values(
        PivotCase{"Both", "=70,10", 20, 20}, PivotCase{"TextAround", "dial=0, 60 end", -50, -30},
        PivotCase{"Fractions", "=50.5,30.25", 0.5, -0.25}, PivotCase{"SignsAndBlanks", "= -10,\t+5", -60, 25},
        // the decimal point is a point whatever the locale
        PivotCase{"NoDecimalComma", "=10,5,5", -40, 25}, PivotCase{"NoEquals", "70,10", 0, 0},
        PivotCase{"NoComma", "=70", 20, 0}, PivotCase{"NoNumberAfterEquals", "=x,10", 0, 20},
        PivotCase{"NoNumberAfterComma", "=70,y", 20, 0}, PivotCase{"Empty", "", 0, 0},
        // the comma counts only after the "="
        PivotCase{"CommaBeforeEquals", "a,b=70", 20, 0}, PivotCase{"Exponent", "=1e2,0", 50, 30}),
    [](const ::testing::TestParamInfo<PivotCase>& info) { return std::string(info.param.name); });

// --- the part ---

class ToolPart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterToolKind(); }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindTool, 0);
  }
  TToolObjData& data() { return static_cast<TToolObjData&>(*part->kindData); }
  TPFile& file() { return *root->container; }
  std::string Name(const char* suffix) const { return part->GetFullPath() + suffix; }
  void Size(int32_t w, int32_t h) {
    part->width = w;
    part->height = h;
  }
  void Put(const char* suffix, const Bytes& b) {
    TVFile f(&file(), Name(suffix));
    f.Clear();
    f.Write(b.data(), static_cast<int64_t>(b.size()));
  }
  Bytes Stream(const std::string& name) { return *TVFile(&file(), name).ReadWhole(); }
  // Sizes the part w x h and stores a raw picture of opaque hashed pixels; returns that picture.
  std::unique_ptr<TImg> StoreHashedPicture(int32_t w, int32_t h) {
    Size(w, h);
    Pixels p;
    for (int32_t i = 0; i < w * h; ++i) p.push_back(0xFF000000u | uint32_t(i * 2654435761u >> 8));
    Put("!0", RawOf(p));
    auto whole = std::make_unique<TImg>(w, h);
    std::memcpy(whole->pixels(), p.data(), p.size() * 4);
    whole->MovePlaceRect(0, 0);
    return whole;
  }
  Bytes BlobOf(TImg& img, int32_t q) {
    TVFile s(&file(), "scratch");
    img.SaveToStream(&s, q);
    return *s.ReadWhole();
  }
  // The mask is one row of pixels of the given alphas.
  void MaskAlphas(const std::vector<uint32_t>& alphas) {
    Size(static_cast<int32_t>(alphas.size()), 1);
    Pixels p;
    for (const uint32_t a : alphas) p.push_back(a << 24 | 0x123456);
    Put("!1", RawOf(p));
  }
  std::vector<std::string> Notices() { return services.log.Starting({"notice:"}); }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

TEST_F(ToolPart, MaskAlphasGiveTheirCodes) {
  MaskAlphas({0, 1, 252, 253, 254, 255});
  // column c covers x from c - 3 to c - 2 (w / 2 = 3)
  const int32_t expected[] = {0, 1, 1, 4, 3, 2};
  for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(data().HitCode(c - 3 + 0.5, 0.25), expected[c]) << c;
  const auto mask = KindTable(kindTool).HitMask;
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask(data(), 2.9, 0), 2);
}

TEST_F(ToolPart, PointsOutsideThePictureAreNoHit) {
  MaskAlphas({255, 255, 255, 255});
  for (const auto& [x, y] : {std::pair{-2.01, 0.0}, {2.0, 0.0}, {0.0, -0.01}, {0.0, 1.0}, {NAN, 0.0}})
    EXPECT_EQ(data().HitCode(x, y), 0) << x << "," << y;
  EXPECT_EQ(data().HitCode(-2, 0), 2);
  EXPECT_EQ(data().HitCode(1.99, 0.99), 2);
}

TEST_F(ToolPart, AMaskOfOneColourCodesEveryPixel) {
  Size(3, 3);
  Put("!1", {0, 0, 0, 254});
  EXPECT_EQ(data().HitCode(-1, -1), 3);
  EXPECT_EQ(data().HitCode(1, 1), 3);
}

TEST_F(ToolPart, DrawingShowsThePictureNotTheMask) {
  Size(2, 2);
  Put("!0", RawOf({kRed, kGreen, kBlue, kRed}));
  Put("!1", RawOf(Pixels(4, 0xFF000000)));
  TImg target(4, 4);  // (-2..2)
  const DrawTransform t{Affine{1, 0, -1, 0, 1, -1}, Affine{1, 0, 1, 0, 1, 1}};
  const DrawRoutine draw = DrawRoutineOf(kindTool);
  ASSERT_NE(draw, nullptr);
  draw(*part->kindData, DrawCall{target, target.placeRect(), t, 255, 1, 1, root.get()});
  EXPECT_EQ(target.GetPixel(0, 0), kRed);
  EXPECT_EQ(target.GetPixel(1, 0), kGreen);
  EXPECT_EQ(target.GetPixel(0, 1), kBlue);
  EXPECT_EQ(target.GetPixel(1, 1), kRed);
  EXPECT_EQ(target.GetPixel(-1, 0), 0u);
}

// Drawing reads only what lands in the clip, and draws exactly what the affine draw of the whole
// picture draws there: turned and scaled, clipped, drawn twice through the kept scratch.
TEST_F(ToolPart, ATurnedDrawMatchesTheAffineDrawOfTheWholePicture) {
  constexpr int32_t w = 41, h = 30;
  const std::unique_ptr<TImg> whole = StoreHashedPicture(w, h);
  for (const double angle : {0.5236, -2.0, 3.0}) {
    SCOPED_TRACE(angle);
    const double c = std::cos(angle) * 1.3, s = std::sin(angle) * 1.3;
    DrawTransform t;
    t.toTarget = {c, s, 3, -s, c, -2};
    t.toLocal = InverseOf(t.toTarget);
    const TRect clip{-20, -14, 17, 9};
    TImg drawn(48, 40), expected(48, 40);
    data().Draw(drawn, clip, t, 255);
    drawn.Fill(0);
    data().Draw(drawn, clip, t, 255);
    const double m[6] = {t.toLocal.a, t.toLocal.b, t.toLocal.c, t.toLocal.d, t.toLocal.e, t.toLocal.f};
    whole->DrawAffine(expected, clip, m, 255, w * 0.5, h * 0.5);
    ASSERT_FALSE(expected.IsTransparent());
    EXPECT_EQ(testing::PixelsOf(drawn), testing::PixelsOf(expected));
  }
}

// A picture large enough that a draw copies its rows on several threads, drawn at turns that change
// the box it reads (so each draw reads the columns its view adds to what the scratch holds), shows what
// the affine draw of the whole picture shows.
TEST_F(ToolPart, ALargeDrawAtChangingTurnsMatchesTheAffineDrawOfTheWholePicture) {
  constexpr int32_t w = 1400, h = 1000;
  const std::unique_ptr<TImg> whole = StoreHashedPicture(w, h);
  TImg drawn(1200, 1200), expected(1200, 1200);
  for (const double angle : {kPi / 6, kPi / 6 + kPi / 360, 0.1, kPi / 6}) {
    SCOPED_TRACE(angle);
    DrawTransform t;
    t.toTarget = {std::cos(angle), std::sin(angle), 0, -std::sin(angle), std::cos(angle), 0};
    t.toLocal = InverseOf(t.toTarget);
    drawn.Fill(0);
    expected.Fill(0);
    data().Draw(drawn, drawn.placeRect(), t, 255);
    const double m[6] = {t.toLocal.a, t.toLocal.b, t.toLocal.c, t.toLocal.d, t.toLocal.e, t.toLocal.f};
    whole->DrawAffine(expected, expected.placeRect(), m, 255, w * 0.5, h * 0.5);
    ASSERT_TRUE(testing::PixelsOf(drawn) == testing::PixelsOf(expected));
  }
}

// A draw keeps the rows it read for the next draw of the same bytes. Between two draws something
// changes; each draw shows exactly what the affine draw of the whole picture, as the stream then holds
// it, draws.
enum class Between {
  PixelsWritten,
  StreamRewritten,
  OtherPartDrawn,
  SizeSwapped,
  ClipTurnedTallOverTheSameBox
};

struct RedrawCase {
  const char* name;
  Between change;
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class ToolRedraw : public ToolPart, public ::testing::WithParamInterface<RedrawCase> {
 protected:
  static Pixels Noise(int32_t n, uint32_t seed) {
    Pixels p;
    for (int32_t i = 0; i < n; ++i) p.push_back(0xFF000000u | uint32_t((i + seed) * 2654435761u >> 8));
    return p;
  }
  // Draws the part's picture at a 30 degree turn, scaled by 1.3, into a cleared target within `clip`
  // and expects the affine draw of the whole picture the stream holds.
  void DrawAndCompare(TObj& owner, const TRect& clip) {
    auto& tool = static_cast<TToolObjData&>(*owner.kindData);
    const int32_t w = owner.width, h = owner.height;
    const Bytes bytes = *TVFile(&file(), tool.picture().Name()).ReadWhole();
    ASSERT_EQ(bytes.size(), size_t(w) * h * 4);
    TImg whole(w, h);
    std::memcpy(whole.pixels(), bytes.data(), bytes.size());
    whole.MovePlaceRect(0, 0);
    const double c = std::cos(kPi / 6) * 1.3, s = std::sin(kPi / 6) * 1.3;
    DrawTransform t;
    t.toTarget = {c, s, 3, -s, c, -2};
    t.toLocal = InverseOf(t.toTarget);
    TImg drawn(80, 80), expected(80, 80);
    tool.Draw(drawn, clip, t, 255);
    const double m[6] = {t.toLocal.a, t.toLocal.b, t.toLocal.c, t.toLocal.d, t.toLocal.e, t.toLocal.f};
    whole.DrawAffine(expected, clip, m, 255, w * 0.5, h * 0.5);
    ASSERT_FALSE(expected.IsTransparent());
    EXPECT_EQ(testing::PixelsOf(drawn), testing::PixelsOf(expected));
  }
};

TEST_P(ToolRedraw, ShowsThePictureAsTheStreamHoldsItAtEachDraw) {
  constexpr int32_t w = 41, h = 30;
  Size(w, h);
  Put("!0", RawOf(Noise(w * h, 0)));
  // A wide clip and a tall one about the picture's centre: both read the whole picture's box, but not
  // the same columns of it.
  const TRect wide{-30, -22, 36, 18}, tall{-17, -35, 23, 31};
  DrawAndCompare(*part, wide);
  TRect clip = wide;
  switch (GetParam().change) {
    case Between::PixelsWritten: {
      const Pixels row = Noise(9, 77);
      TVFile(&file(), Name("!0")).Seek((15 * w + 16) * 4).Write(row.data(), 9 * 4);
      break;
    }
    case Between::StreamRewritten:
      Put("!0", RawOf(Noise(w * h, 5)));
      break;
    case Between::OtherPartDrawn: {
      TObj& other = *TObj::CreateChild(*root, "U", kindTool, 0);
      other.width = w;
      other.height = h;
      TVFile(&file(), other.GetFullPath() + "!0").Write(RawOf(Noise(w * h, 9)).data(), w * h * 4);
      DrawAndCompare(other, wide);
      break;
    }
    case Between::SizeSwapped:
      Size(h, w);
      break;
    case Between::ClipTurnedTallOverTheSameBox:
      clip = tall;
      break;
  }
  DrawAndCompare(*part, clip);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ToolRedraw,
    ::testing::Values(RedrawCase{"PixelsWritten", Between::PixelsWritten},
                      RedrawCase{"StreamRewritten", Between::StreamRewritten},
                      RedrawCase{"OtherPartDrawn", Between::OtherPartDrawn},
                      RedrawCase{"SizeSwapped", Between::SizeSwapped},
                      RedrawCase{"ClipTurnedTallOverTheSameBox", Between::ClipTurnedTallOverTheSameBox}),
    [](const ::testing::TestParamInfo<RedrawCase>& info) { return std::string(info.param.name); });

TEST_F(ToolPart, ACompressedPictureTurnsRawAtItsFirstDrawAndIsCompressedOnlyInTheSavedFile) {
  Size(4, 2);
  const auto picture = ImageOf(4, 2, Pixels(8, kRed));
  const auto mask = ImageOf(4, 2, Pixels(8, 0xFF000000));
  Put("!0", BlobOf(*picture, 90));
  Put("!1", BlobOf(*mask, 90));
  ASSERT_NE(Stream(Name("!0")).size(), 32u);
  TImg target(4, 2);
  data().Draw(target, target.placeRect(), {Affine{1, 0, 0, 0, 1, 0}, Affine{1, 0, 0, 0, 1, 0}}, 255);
  ASSERT_EQ(Stream(Name("!0")).size(), 32u);
  const Bytes raw = Stream(Name("!0"));
  std::vector<std::string> names;
  data().EncodeForSave(80, names);
  // the mask is stored compressed as it is; the raw picture is set aside for the document in memory
  EXPECT_EQ(names, std::vector<std::string>{Name("!0")});
  EXPECT_EQ(Stream(":" + Name("!0")), raw);
  EXPECT_NE(Stream(Name("!0")).size(), 32u);
  EXPECT_EQ(Stream(Name("!1")), BlobOf(*mask, 90));
}

TEST_F(ToolPart, RecompressionCompressesPictureAndMaskInPlace) {
  Size(2, 1);
  Put("!0", RawOf({kRed, kBlue}));
  Put("!1", RawOf({0xFF000000, 0x01000000}));
  data().Recompress(70);
  const auto picture = ImageOf(2, 1, {kRed, kBlue});
  const auto mask = ImageOf(2, 1, {0xFF000000, 0x01000000});
  EXPECT_EQ(Stream(Name("!0")), BlobOf(*picture, 70));
  EXPECT_EQ(Stream(Name("!1")), BlobOf(*mask, 70));
}

TEST_F(ToolPart, ResizingKeepsPicturesInPlaceAndPadsOrCrops) {
  Size(3, 2);  // (-1..2, -1..1)
  Put("!0", RawOf({kRed, kGreen, kBlue, kBlue, kGreen, kRed}));
  Put("!1", RawOf({0xFF000000, 0xFE000000, 0xFD000000, 1, 2, 3}));
  part->SetSizeCentered(5, 2, nullptr);
  ASSERT_EQ(part->width, 5);
  EXPECT_EQ(Stream(Name("!0")), RawOf({0, kRed, kGreen, kBlue, 0, 0, kBlue, kGreen, kRed, 0}));
  EXPECT_EQ(Stream(Name("!1")), RawOf({0, 0xFF000000, 0xFE000000, 0xFD000000, 0, 0, 1, 2, 3, 0}));
  // (-2..3) cut to its columns 0 and 1
  data().Resize({0, -1, 2, 1});
  EXPECT_EQ(Stream(Name("!0")), RawOf({kGreen, kBlue, kGreen, kRed}));
  EXPECT_EQ(Stream(Name("!1")), RawOf({0xFE000000, 0xFD000000, 2, 3}));
}

TEST_F(ToolPart, StreamsFollowARename) {
  Size(1, 1);
  Put("!1", RawOf({0xFF000000}));
  part->RenameObject("U", true);
  ASSERT_EQ(part->GetFullPath(), "Board/U");
  EXPECT_EQ(data().HitCode(0, 0), 2);
}

// --- drags ---

// The client pixels map to the parent's frame (y down) at half size, the parent's origin at client (200,
// 100).
const Affine kToParent{0.5, 0, -100, 0, 0.5, -50};

// The client pixel over a point of the parent's frame (y up).
std::pair<int32_t, int32_t> ClientOf(double x, double y) {
  return {static_cast<int32_t>(std::lround(x * 2 + 200)), static_cast<int32_t>(std::lround(-y * 2 + 100))};
}

class ToolDrag : public ToolPart {
 protected:
  void SetUp() override {
    ToolPart::SetUp();
    Size(100, 60);
  }
  void Place(double x, double y, double scale, double angle) {
    part->x = x;
    part->y = y;
    part->scaleX = part->scaleY = scale;
    part->angle = angle;
  }
  // A drag by `handle` from the parent point `from` to `to` (y up).
  ToolDragRecord Record(int16_t handle, std::pair<double, double> from, std::pair<double, double> to) {
    ToolDragRecord r;
    r.handle = handle;
    r.part = part;
    std::tie(r.startX, r.startY) = ClientOf(from.first, from.second);
    std::tie(r.x, r.y) = ClientOf(to.first, to.second);
    r.toParent = kToParent;
    r.partX = part->x;
    r.partY = -part->y;
    r.scaleX = part->scaleX;
    r.scaleY = part->scaleY;
    r.angle = -part->angle;
    return r;
  }
  // Where the picture pixel (X, Y) stands in the parent, by the board's own geometry (y up).
  std::pair<double, double> Board(double X, double Y) {
    DrawTransform t;
    part->GetBoundsRect(root.get(), 1, 1, &t);
    const double u = X - part->width / 2, v = Y - part->height / 2;
    return {t.toTarget.X(u, v), -t.toTarget.Y(u, v)};
  }
};

TEST_F(ToolDrag, MovingFollowsThePointerInTheParentsFrame) {
  Place(10, 20, 1, 0.3);
  const auto r = Record(1, {0, 0}, {7, -4});
  data().Drag(r);
  EXPECT_NEAR(part->x, 17, kTol);
  EXPECT_NEAR(part->y, 16, kTol);
  EXPECT_EQ(Notices().size(), 2u);
}

TEST_F(ToolDrag, MovingByZeroPixelsCommitsNothing) {
  Place(10, 20, 1, 0);
  data().Drag(Record(1, {3, 3}, {3, 3}));
  EXPECT_EQ(part->x, 10);
  EXPECT_EQ(part->y, 20);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(ToolDrag, OtherHandlesChangeNothing) {
  Place(10, 20, 1, 0);
  data().Drag(Record(9, {0, 0}, {30, 30}));
  EXPECT_TRUE(Notices().empty());
}

struct TurnCase {
  const char* name;
  int16_t handle;
  const char* text;
  double x, y, scale, angle;           // the part at the press
  std::pair<double, double> from, to;  // the pointer in the parent (y up)
  double scaleAfter, angleAfter;       // NAN: not checked
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class ToolTurn : public ToolDrag, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(ToolTurn, KeepsThePivotPixelWhereItWas) {
  const TurnCase& c = GetParam();
  part->text = c.text;
  Place(c.x, c.y, c.scale, c.angle);
  const ToolPivot p = ParseToolPivot(c.text, part->width, part->height);
  const double X = p.x + part->width / 2, Y = part->height / 2 - p.y;
  const auto before = Board(X, Y);
  data().Drag(Record(c.handle, c.from, c.to));
  const auto after = Board(X, Y);
  EXPECT_NEAR(after.first, before.first, 1e-6);
  EXPECT_NEAR(after.second, before.second, 1e-6);
  EXPECT_EQ(part->scaleX, part->scaleY);
  if (!std::isnan(c.scaleAfter)) {
    EXPECT_NEAR(part->scaleX, c.scaleAfter, 1e-6);
  }
  if (!std::isnan(c.angleAfter)) {
    EXPECT_NEAR(WrapAngle(part->angle - c.angleAfter), 0, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handles, ToolTurn,
    ::testing::Values(
        // about the centre: a quarter turn counter-clockwise
        TurnCase{"TurnAboutTheCentre", 6, "", 0, 0, 1, 0, {40, 0}, {0, 40}, 1, kPi / 2},
        // turning keeps the scale however far the pointer goes
        TurnCase{"TurnKeepsTheScale", 6, "", 0, 0, 1, 0, {40, 0}, {0, 80}, 1, kPi / 2},
        TurnCase{"ScaleKeepsTheAngle", 8, "", 0, 0, 1, 0.5, {40, 0}, {0, 80}, 2, 0.5},
        TurnCase{"TurnAndScale", 3, "", 0, 0, 1, 0, {40, 0}, {0, 80}, 2, kPi / 2},
        // a pivot at the left edge's middle of a placed, turned and scaled tool
        TurnCase{"PivotOffCentre", 6, "=0,30", 30, -10, 1.5, 0.4, {60, 10}, {20, 70}, 1.5, NAN},
        TurnCase{"PivotOffCentreScaled", 8, "=0,30", 30, -10, 1.5, 0.4, {60, 10}, {90, -5}, NAN, 0.4},
        TurnCase{"PivotOffCentreBoth", 3, "=10,5", -20, 15, 0.8, -1.2, {0, 30}, {-40, -20}, NAN, NAN},
        // a grab on the pivot itself keeps scale and angle
        TurnCase{"GrabOnThePivot", 3, "", 12, 8, 1.25, 0.7, {12, 8}, {50, 50}, 1.25, 0.7}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

TEST_F(ToolDrag, TurningCommitsEachChangedPropertyOnce) {
  Place(0, 0, 1, 0);
  data().Drag(Record(6, {40, 0}, {0, 40}));
  // the pivot is the centre, so only the angle changes
  EXPECT_EQ(Notices().size(), 1u);
}

}  // namespace
}  // namespace quillory::toolobj_test
