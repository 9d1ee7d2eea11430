#include "parts/Figuredraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Mathutil.h"
#include "parts/Figureobj.h"
#include "parts/Lineimage.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "render/Drawkind.h"

namespace quillory::figuredraw_test {
namespace {

// A golden case of tests/fixtures/figuredraw, written by make_figuredraw.py there from the drawing rules
// alone (its own record preparation, fill and stroke coverage): the inputs, then the expected fill mask
// and stroke pixels. Compared exactly: the rules are integer coverage over the same double arithmetic.
struct GoldenCase {
  TRect place;
  DrawTransform transform;
  int32_t penType = 0;
  uint32_t colour = 0;
  int32_t stampWidth = 1, stampHeight = 1;
  double drawStrokeHeight = 1;
  bool upright = true;
  int32_t brushWidth = 0, brushHeight = 0;
  std::vector<uint32_t> brush;
  std::vector<FigureDrawRecord> records;
  int32_t elementCount = 0;
  std::vector<std::string> mask;  // '#' inside
  std::vector<uint32_t> pixels;   // empty: the case has no stroke
};

std::vector<uint32_t> ReadHexRows(std::istream& in, int32_t rows, int32_t columns) {
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < rows * columns; ++i) {
    std::string word;
    in >> word;
    out.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
  }
  return out;
}

GoldenCase LoadCase(const std::string& name) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/figuredraw/" + name + ".fig");
  EXPECT_TRUE(in.good()) << name;
  GoldenCase c;
  std::string key;
  while (in >> key) {
    if (key == "#") {
      std::getline(in, key);
    } else if (key == "place") {
      in >> c.place.left >> c.place.top >> c.place.right >> c.place.bottom;
    } else if (key == "forward" || key == "inverse") {
      Affine& m = key == "forward" ? c.transform.toTarget : c.transform.toLocal;
      in >> m.a >> m.b >> m.c >> m.d >> m.e >> m.f;
    } else if (key == "pen") {
      std::string colour;
      int32_t upright = 1;
      in >> c.penType >> colour >> c.stampWidth >> c.stampHeight >> c.drawStrokeHeight >> upright;
      c.colour = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
      c.upright = upright != 0;
    } else if (key == "brush") {
      in >> c.brushWidth >> c.brushHeight;
      c.brush = ReadHexRows(in, c.brushHeight, c.brushWidth);
    } else if (key == "elements") {
      in >> c.elementCount;
      c.records.assign(c.elementCount + 2, FigureDrawRecord{});
      for (int32_t i = 0; i < c.elementCount; ++i) {
        int32_t type = 0;
        in >> type >> c.records[i].x >> c.records[i].y;
        c.records[i].type = static_cast<uint8_t>(type);
      }
    } else if (key == "mask") {
      c.mask.resize(c.place.Height());
      for (std::string& row : c.mask) in >> row;
    } else if (key == "pixels") {
      c.pixels = ReadHexRows(in, c.place.Height(), c.place.Width());
    }
  }
  return c;
}

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const std::vector<uint32_t>& want, const uint32_t* got, int32_t width) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) {
      std::ostringstream s;
      s << "first difference at (" << i % width << ", " << i / width << "): want " << std::hex << want[i]
        << " got " << got[i];
      return s.str();
    }
  }
  return "";
}

class FigureGolden : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { BuildSqrtTable(); }
};

TEST_P(FigureGolden, MatchesTheRulesExactly) {
  GoldenCase c = LoadCase(GetParam());
  ASSERT_GT(c.elementCount, 0);
  MapDrawRecords(c.records, c.elementCount, c.transform.toTarget);
  const FigurePath path =
      PrepareDrawRecords(c.records, c.elementCount, c.transform.toTarget, c.drawStrokeHeight);

  if (!c.mask.empty()) {
    FillMask mask;
    ASSERT_TRUE(FillPathMask(c.records, c.elementCount, c.transform, c.place, mask));
    std::vector<std::string> got(c.place.Height());
    for (int32_t y = 0; y < c.place.Height(); ++y)
      for (int32_t x = 0; x < c.place.Width(); ++x)
        got[y] += mask.bytes[static_cast<size_t>(y) * c.place.Width() + x] == 255 ? '#' : '.';
    EXPECT_EQ(got, c.mask);
  }

  if (!c.pixels.empty()) {
    LinePen pen;
    pen.hasPen = true;
    pen.type = c.penType;
    pen.colour = c.colour;
    pen.stampWidth = c.stampWidth;
    pen.stampHeight = c.stampHeight;
    if (!c.brush.empty()) {
      pen.brush = std::make_unique<TImg>(c.brushWidth, c.brushHeight);
      std::copy(c.brush.begin(), c.brush.end(), pen.brush->pixels());
    }
    auto image = TImg::CreateInRect(c.place.left, c.place.top, c.place.right, c.place.bottom);
    TLineImage line(std::move(pen), c.elementCount, path.closed);
    line.upright = c.upright;
    line.drawStrokeHeight = c.drawStrokeHeight;
    line.target = image.get();
    TRect lastPiece;
    DrawStroke(line, c.records, path, c.transform.toTarget, lastPiece);
    const std::vector<uint32_t> got(image->pixels(), image->pixels() + c.pixels.size());
    EXPECT_EQ(got, c.pixels) << FirstDifference(c.pixels, image->pixels(), c.place.Width());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FigureGolden,
                         ::testing::Values("round_caps", "square_caps", "mitre_closed", "mitre_open",
                                           "arc_5_degrees", "arc_6_degrees", "ellipse_arc", "full_disc",
                                           "odd_crossings", "brush_pen", "brush_arc_mirrored", "single_point",
                                           "round_joins_arc"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// --- the figure part's drawing: pen and paint children, fill under stroke, the registry ---

constexpr uint32_t kFillColour = 0xFF3060F0;

// An image of the golden case's rectangle.
std::unique_ptr<TImg> CaseImage(const GoldenCase& c) {
  return TImg::CreateInRect(c.place.left, c.place.top, c.place.right, c.place.bottom);
}

// What the golden case shows with a solid opaque fill under its stroke: the mask filled, then the
// stroke's own image laid over it.
std::unique_ptr<TImg> ExpectedPicture(const GoldenCase& c, bool fill, bool stroke) {
  auto picture = CaseImage(c);
  if (fill)
    for (int32_t y = 0; y < c.place.Height(); ++y)
      for (int32_t x = 0; x < c.place.Width(); ++x)
        if (c.mask[y][x] == '#') picture->Row(y)[x] = kFillColour;
  if (stroke) {
    auto lines = CaseImage(c);
    std::copy(c.pixels.begin(), c.pixels.end(), lines->pixels());
    lines->DrawTo(*picture, lines->placeRect(), 255);
  }
  return picture;
}

std::vector<uint32_t> PixelsOf(const TImg& img) {
  return {img.pixels(), img.pixels() + static_cast<size_t>(img.width()) * img.height()};
}

class FigureDrawing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterFigureKind();
    RegisterPenKind();
    RegisterPaintKind();
  }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 200;
    root->height = 100;
    fig = TObj::CreateChild(*root, "F", kindFigure, 0);
  }
  TDrawObjData& Figure() { return *static_cast<TDrawObjData*>(fig->kindData.get()); }
  void SetElements(const GoldenCase& c) {
    for (int32_t i = 0; i < c.elementCount; ++i)
      Figure().SetElement(i, c.records[i].type, c.records[i].x, c.records[i].y);
  }
  // A round pen of the golden case's stamp and colour (alpha from the colour's top byte).
  TObj* AddPen(const GoldenCase& c) {
    TObj* pen = TObj::CreateChild(*fig, "Pen", kindPen, 0);
    pen->width = c.stampWidth;
    pen->height = c.stampHeight;
    pen->alpha = static_cast<int32_t>(c.colour >> 24);
    TPenObjData& data = *PenDataOf(pen);
    data.type = static_cast<uint8_t>(c.penType);
    data.colour = c.colour & 0xFFFFFF;
    return pen;
  }
  TObj* AddPaint() {
    TObj* paint = TObj::CreateChild(*fig, "Paint", kindPaint, 0);
    paint->alpha = 255;
    TPaintObjData& data = *PaintDataOf(paint);
    data.colour = kFillColour & 0xFFFFFF;
    return paint;
  }
  std::unique_ptr<TImg> Rendered(const GoldenCase& c) {
    auto image = CaseImage(c);
    Figure().Render(*image, c.transform, 1, 1, root.get());
    return image;
  }

  std::unique_ptr<TObj> root;
  TObj* fig = nullptr;
};

// A translucent stroke over an opaque fill: the stroke's keep-the-higher-alpha rule works on an empty
// image of its own, which is then laid over the fill (ORed into the fill directly it would vanish).
TEST_F(FigureDrawing, StrokeLiesOverTheFill) {
  const GoldenCase c = LoadCase("round_joins_arc");
  SetElements(c);
  AddPen(c);
  AddPaint();
  EXPECT_EQ(PixelsOf(*Rendered(c)), PixelsOf(*ExpectedPicture(c, true, true)));
}

struct Visibility {
  const char* name;
  uint8_t paintSubMode;
  int32_t paintAlpha;
  uint8_t penStyle;
  int32_t penAlpha;
  bool fill, stroke;
};

class FigureVisibility : public FigureDrawing, public ::testing::WithParamInterface<Visibility> {};

// Sub-mode 3 or alpha 0 hides the fill, style 3 or alpha 0 the stroke; the rest still draws.
TEST_P(FigureVisibility, HiddenFillOrStrokeDrawsNothing) {
  const Visibility& v = GetParam();
  const GoldenCase c = LoadCase("round_joins_arc");
  SetElements(c);
  TObj* pen = AddPen(c);
  PenDataOf(pen)->style = v.penStyle;
  pen->alpha = v.penAlpha;
  TObj* paint = AddPaint();
  PaintDataOf(paint)->subMode = v.paintSubMode;
  paint->alpha = v.paintAlpha;
  EXPECT_EQ(PixelsOf(*Rendered(c)), PixelsOf(*ExpectedPicture(c, v.fill, v.stroke)));
}

INSTANTIATE_TEST_SUITE_P(Cases, FigureVisibility,
                         ::testing::Values(Visibility{"both", 0, 255, 0, 0x80, true, true},
                                           Visibility{"paint_sub_mode_3", 3, 255, 0, 0x80, false, true},
                                           Visibility{"paint_alpha_0", 0, 0, 0, 0x80, false, true},
                                           Visibility{"pen_style_3", 0, 255, 3, 0x80, true, false},
                                           Visibility{"pen_alpha_0", 1, 255, 0, 0, true, false}),
                         [](const ::testing::TestParamInfo<Visibility>& info) {
                           return std::string(info.param.name);
                         });

// Everything the render changes lies in the box it reports, which the draw routine alone lays over the
// target.
TEST_P(FigureVisibility, RenderedPixelsLieInTheReportedBox) {
  const Visibility& v = GetParam();
  const GoldenCase c = LoadCase("round_joins_arc");
  SetElements(c);
  TObj* pen = AddPen(c);
  PenDataOf(pen)->style = v.penStyle;
  pen->alpha = v.penAlpha;
  TObj* paint = AddPaint();
  PaintDataOf(paint)->subMode = v.paintSubMode;
  paint->alpha = v.paintAlpha;
  auto image = CaseImage(c);
  const TRect box = Figure().Render(*image, c.transform, 1, 1, root.get());
  EXPECT_EQ(PixelsOf(*image), PixelsOf(*ExpectedPicture(c, v.fill, v.stroke)));
  int32_t outside = 0;
  for (int32_t y = c.place.top; y < c.place.bottom; ++y)
    for (int32_t x = c.place.left; x < c.place.right; ++x)
      if (image->GetPixel(x, y) != 0 && !(x >= box.left && x < box.right && y >= box.top && y < box.bottom))
        ++outside;
  EXPECT_EQ(outside, 0);
  EXPECT_FALSE(box.IsEmpty());
}

// The registered draw routine renders only the clip and lays it over the target at the item's opacity.
TEST_F(FigureDrawing, DrawRoutineCompositesTheClipAtTheOpacity) {
  const GoldenCase c = LoadCase("mitre_closed");
  SetElements(c);
  AddPen(c);
  AddPaint();
  const auto whole = Rendered(c);
  const TRect clip{10, 5, 30, 25};
  auto expected = CaseImage(c);
  expected->Fill(0xFFFFFFFF);
  auto part = TImg::CreateInRect(clip.left, clip.top, clip.right, clip.bottom);
  whole->DrawTo(*part, whole->placeRect(), 255);
  part->DrawTo(*expected, clip, 128);

  auto target = CaseImage(c);
  target->Fill(0xFFFFFFFF);
  const DrawRoutine draw = DrawRoutineOf(kindFigure);
  ASSERT_NE(draw, nullptr);
  draw(*fig->kindData, DrawCall{*target, clip, c.transform, 128, 1, 1, root.get()});
  EXPECT_EQ(PixelsOf(*target), PixelsOf(*expected));
}

// Arcs that cannot be drawn as arcs (first, last, after an arc) become lines in the element list; an arc
// drawn as a line because it is nearly straight stays an arc there.
TEST_F(FigureDrawing, ArcsAtTheEndsBecomeLineElements) {
  Figure().SetElement(0, feArc, -10, 0);
  Figure().SetElement(1, feArc, 0, -0.1);
  Figure().SetElement(2, feArc, 3, 5);
  Figure().SetElement(3, feLine, 10, 2);
  Figure().SetElement(4, feArc, 12, 0);
  auto image = TImg::CreateInRect(-20, -20, 20, 20);
  const DrawTransform t{{1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}};
  Figure().Render(*image, t, 1, 1, root.get());
  std::vector<uint8_t> types;
  for (const FigureElement& e : Figure().elements) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<uint8_t>{feLine, feArc, feLine, feLine, feLine}));
}

// A single move element strokes nothing; a single line element leaves the half dot of the golden case.
TEST_F(FigureDrawing, SingleMoveElementStrokesNothing) {
  GoldenCase c = LoadCase("single_point");
  c.records[0].type = feMove;
  SetElements(c);
  AddPen(c);
  EXPECT_TRUE(Rendered(c)->IsTransparent());
}

// A segment towards a point that is not a number (from a damaged document) covers no pixel.
TEST_F(FigureDrawing, ElementsThatAreNotNumbersDrawNothing) {
  GoldenCase c = LoadCase("round_caps");
  c.records[1].x = std::nan("");
  SetElements(c);
  AddPen(c);
  EXPECT_TRUE(Rendered(c)->IsTransparent());
}

// A comb of 600 teeth puts 1200 crossings on each of its rows; each tooth fills its three columns.
TEST(FigureFill, MoreThanAThousandCrossingsOnARowFill) {
  constexpr int32_t kTeeth = 600;
  std::vector<FigureDrawRecord> records(4 * kTeeth + 2);
  for (int32_t k = 0; k < kTeeth; ++k) {
    const double x = 4.0 * k;
    const double xs[4] = {x, x, x + 2, x + 2}, ys[4] = {0, 10, 10, 0};
    for (int32_t j = 0; j < 4; ++j) {
      records[4 * k + j].type = feLine;
      records[4 * k + j].x = xs[j];
      records[4 * k + j].y = ys[j];
    }
  }
  const int32_t n = 4 * kTeeth;
  const DrawTransform t{{1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}};
  MapDrawRecords(records, n, t.toTarget);
  PrepareDrawRecords(records, n, t.toTarget, 1);
  const TRect place{0, 0, 4 * kTeeth, 12};
  FillMask mask;
  ASSERT_TRUE(FillPathMask(records, n, t, place, mask));
  EXPECT_EQ(mask.firstRow, 1);
  EXPECT_EQ(mask.lastRow, 10);
  int32_t wrong = 0;
  for (int32_t y = 0; y < place.Height(); ++y)
    for (int32_t x = 0; x < place.Width(); ++x) {
      const bool inside = y >= 1 && y <= 10 && x % 4 != 3;
      wrong += (mask.bytes[static_cast<size_t>(y) * place.Width() + x] == 255) != inside;
    }
  EXPECT_EQ(wrong, 0);
}

// --- wide strokes on arcs: each arc piece evaluates only the rows' stretches it can keep ---

namespace wide_arc {

struct ArcCase {
  const char* name;
  std::vector<std::pair<uint8_t, PointD>> elements;  // type, point
  double scaleY;                                     // the target's vertical scale (an ellipse)
};

const ArcCase kArcs[] = {
    {"circle", {{0, {-64, 0}}, {2, {64, 0}}, {0, {-64, 0}}}, 1},
    {"ellipse", {{0, {-64, 0}}, {2, {64, 0}}, {0, {-64, 0}}}, 0.4},
    {"open_half", {{0, {-60, 10}}, {2, {0, -50}}, {1, {60, 10}}}, 1},
    {"arc_then_lines", {{0, {-50, 0}}, {2, {0, 40}}, {1, {50, 0}}, {1, {0, -60}}, {1, {-50, 0}}}, 1},
    {"flipped_bend", {{0, {-70, -20}}, {2, {0, 30}}, {1, {70, -20}}, {1, {90, 40}}}, 1},
};

// Strokes the arc with a pen of `type` and thickness `width` into a `side` x `side` target centred on
// the path; `wholeBoxes` takes the plain evaluation of every pixel of every piece box.
struct Stroked {
  std::vector<uint32_t> pixels;
  int64_t evaluated = 0;
};
Stroked StrokeArc(const ArcCase& c, int32_t type, int32_t width, int32_t side, bool wholeBoxes) {
  const int32_t n = static_cast<int32_t>(c.elements.size());
  std::vector<FigureDrawRecord> records(n + 2);
  for (int32_t i = 0; i < n; ++i) {
    records[i].type = c.elements[i].first;
    records[i].x = c.elements[i].second.x;
    records[i].y = c.elements[i].second.y;
  }
  Affine toTarget;
  toTarget.a = 1, toTarget.e = c.scaleY;
  MapDrawRecords(records, n, toTarget);
  const FigurePath path = PrepareDrawRecords(records, n, toTarget, width);
  LinePen pen;
  pen.hasPen = true;
  pen.type = type;
  pen.colour = 0xFF204080;
  pen.stampWidth = 24;
  pen.stampHeight = width;
  if (type >= 2) {
    // A dash: two thirds of each period in the colour.
    pen.brush = std::make_unique<TImg>(24, width);
    for (int32_t y = 0; y < width; ++y)
      for (int32_t x = 0; x < 16; ++x) pen.brush->Row(y)[x] = 0xFF802010;
  }
  auto image = TImg::CreateInRect(-side / 2, -side / 2, side - side / 2, side - side / 2);
  TLineImage line(std::move(pen), n, path.closed);
  line.drawStrokeHeight = width;
  line.target = image.get();
  line.wholeBoxes = wholeBoxes;
  TRect lastPiece;
  DrawStroke(line, records, path, toTarget, lastPiece);
  return {PixelsOf(*image), line.evaluated};
}

class WideArcStroke : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {
 protected:
  static void SetUpTestSuite() { BuildSqrtTable(); }
};

// Round (0), square (1) and brush (2) pens, thin to far wider than the arcs' radii: the same pixels as
// evaluating every pixel of each piece's box.
TEST_P(WideArcStroke, PaintsWhatEveryPixelOfThePieceBoxesPaints) {
  const auto [type, width] = GetParam();
  for (const ArcCase& c : kArcs) {
    SCOPED_TRACE(c.name);
    const Stroked plain = StrokeArc(c, type, width, 300, true);
    const Stroked spans = StrokeArc(c, type, width, 300, false);
    ASSERT_EQ(spans.pixels.size(), plain.pixels.size());
    EXPECT_TRUE(spans.pixels == plain.pixels) << FirstDifference(plain.pixels, spans.pixels.data(), 300);
    EXPECT_LE(spans.evaluated, plain.evaluated);
    EXPECT_GT(std::count_if(plain.pixels.begin(), plain.pixels.end(), [](uint32_t p) { return p != 0; }), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(PensAndWidths, WideArcStroke,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(1, 3, 16, 63, 64, 65, 130, 400)));

// A circle of radius 64 stroked 1000 pixels wide into a target it fills: each of its 32 pieces has a box
// nearly as large as the target, yet the stroke evaluates few more pixels than the target holds.
TEST(WideArcStrokeWork, StaysWithinTwiceTheTarget) {
  BuildSqrtTable();
  const int32_t side = 1200;
  for (const int32_t type : {0, 1}) {
    const Stroked s = StrokeArc(kArcs[0], type, 1000, side, false);
    EXPECT_LE(s.evaluated, 2 * int64_t{side} * side) << "pen type " << type;
    EXPECT_GT(std::count(s.pixels.begin(), s.pixels.end(), 0xFF204080u), 500000) << "pen type " << type;
  }
}

}  // namespace wide_arc

}  // namespace
}  // namespace quillory::figuredraw_test
