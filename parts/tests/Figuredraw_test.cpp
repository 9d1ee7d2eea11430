#include "parts/Figuredraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Img.h"
#include "core/Mathutil.h"
#include "parts/Lineimage.h"

namespace quillory {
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

class FigureGolden : public testing::TestWithParam<const char*> {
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
                         testing::Values("round_caps", "square_caps", "mitre_closed", "mitre_open",
                                         "arc_5_degrees", "arc_6_degrees", "ellipse_arc", "full_disc",
                                         "odd_crossings", "brush_pen", "brush_arc_mirrored", "single_point",
                                         "round_joins_arc"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace quillory
