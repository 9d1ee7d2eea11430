// The grid lines of the composed view, worked out once per paint and blended row by row, so that the
// compositor can blend them in its pass over the board and the ink while that row is at hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Rect.h"

namespace quillory {

// floor(n / d) for 0 <= n <= 255 d and 1 <= d <= 510, the divisions of the grid blend, by a table of
// reciprocals instead of dividing.
int32_t DivideGridSum(int32_t n, int32_t d);

// One line colour: each channel over an old pixel p (alpha A) is (p x A + colour x alpha) / (A + alpha),
// the alpha the larger of the two.
struct GridLine {
  uint32_t rgb = 0;
  uint32_t alpha = 0;
  std::array<int32_t, 4> weighed{};  // colour x alpha of blue, green, red, and 0 for the alpha byte
  float reciprocal = 0;              // of 255 + alpha, the divisor over an opaque pixel
  // Blue, green and red over an opaque pixel, each in its place of the pixel.
  std::array<std::array<uint32_t, 256>, 3> overOpaque{};
};

// Pixels of a row blended one by one, in pairs of neighbouring columns, so that vector loops take the
// pixels of a group two at a time from scattered columns: the left column of each pair, and for each of
// its two pixels its line (-1 for a pixel of no line, blended as it is) and that line's constants side by
// side. A dot in the row's last column has no right neighbour to pair with and stays apart. The arrays
// are filled up to a whole number of groups of 4 pairs with copies of the last pair, which a vector loop
// blends alike and writes back as the same values.
struct GridDots {
  size_t pairs = 0;
  std::vector<int32_t> xs;                      // the left column of each pair
  std::vector<int32_t> lines;                   // of each pixel: index of its line, or -1
  std::array<std::vector<int32_t>, 3> weighed;  // of each pixel, blue, green, red: GridLine::weighed
  std::vector<float> reciprocals;               // of each pixel: GridLine::reciprocal
  int32_t lastColumn = -1;                      // the column of a dot in the last column, or -1
  int32_t lastColumnLine = 0;                   // and its line
};

// Pixels [begin, end) of a row that one line colour covers (GridLines' line `line`).
struct GridRun {
  int32_t begin;
  int32_t end;
  int32_t line;
};

class GridLines {
 public:
  // Lines at centre + k x step across `rect` (window pixels, steps above 0): every fifth line from the
  // centre in `colour` at `opacity` (clamped to 0..255), the others at half of it, and white at half of it
  // on the pixel after each line.
  GridLines(const TRect& rect, double centreX, double centreY, double stepX, double stepY, uint32_t colour,
            int32_t opacity);
  // Blends the lines over row y of the rectangle (0 its top row); `row` points at its left pixel.
  void BlendRow(uint32_t* row, int32_t y) const;

 private:
  // A row of one line state: its long runs, and the pixels of its short runs one by one.
  struct RowLines {
    std::vector<GridRun> runs;
    GridDots dots;
  };
  std::vector<uint8_t> rowStates_;
  std::array<RowLines, 4> rows_;  // of each line state
  std::array<GridLine, 3> lines_;
  void (*blendRuns_)(uint32_t* row, const std::vector<GridRun>& runs, const std::array<GridLine, 3>& lines);
  void (*blendDots_)(uint32_t* row, const GridDots& dots, const std::array<GridLine, 3>& lines);
};

}  // namespace quillory
