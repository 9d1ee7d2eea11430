// The box where two ink maps differ: the rows are compared in blocks, so differences at block edges, in
// the last column and in rows narrower than a block must all widen the box.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/Rect.h"
#include "render/Ink.h"

namespace quillory::differencebox_test {
namespace {

struct BoxCase {
  const char* name;
  int32_t width, height;
  std::vector<std::pair<int32_t, int32_t>> changed;  // (column, row)
  TRect box;
};

TEST(DifferenceBox, SpansEveryChangedByte) {
  const BoxCase cases[] = {
      {"same maps", 200, 5, {}, {}},
      {"one byte", 200, 5, {{70, 2}}, {70, 2, 71, 3}},
      {"first and last byte", 200, 5, {{0, 0}, {199, 4}}, {0, 0, 200, 5}},
      {"block edges", 200, 5, {{63, 1}, {64, 3}, {128, 3}}, {63, 1, 129, 4}},
      {"later rows widen it on both sides",
       300,
       6,
       {{150, 1}, {149, 2}, {151, 3}, {10, 5}, {290, 5}},
       {10, 1, 291, 6}},
      {"inside the box found so far", 300, 4, {{10, 0}, {200, 0}, {100, 2}}, {10, 0, 201, 3}},
      {"narrow rows", 5, 3, {{4, 1}, {2, 2}}, {2, 1, 5, 3}},
      {"one column", 1, 4, {{0, 3}}, {0, 3, 1, 4}},
  };
  for (const BoxCase& c : cases) {
    std::vector<uint8_t> a(static_cast<size_t>(c.width) * c.height, 7), b = a;
    for (const auto& [x, y] : c.changed) b[static_cast<size_t>(y) * c.width + x] = 9;
    EXPECT_EQ(DifferenceBox(a.data(), b.data(), c.width, c.height), c.box) << c.name;
  }
}

TEST(DifferenceBox, AnEmptyMapHasNoBox) {
  const uint8_t byte = 1;
  EXPECT_TRUE(DifferenceBox(&byte, &byte, 0, 1).IsEmpty());
  EXPECT_TRUE(DifferenceBox(&byte, &byte, 1, 0).IsEmpty());
}

}  // namespace
}  // namespace quillory::differencebox_test
