#include "whiteboard/Boardsettings.h"

#include <cstring>

namespace quillory {
namespace {

// Colours are kept the way the settings record stores them (0x00BBGGRR); the engine draws 0x00RRGGBB.
constexpr int32_t SwapRedBlue(uint32_t bgr) {
  return static_cast<int32_t>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

constexpr int32_t kEraser = 5;
constexpr int32_t kFirstPen = 6;

// Eraser and pens 0..4: kind, width index, colour as stored, option word (bit 0 marks the pen's face).
struct PenPreset {
  uint8_t kind;
  int32_t widthIndex;
  uint32_t storedColour;
  int32_t flags;
};
constexpr PenPreset kPenPresets[] = {
    {1, 4, 0x000000, 1},  // eraser
    {1, 1, 0x000000, 1},  // black
    {1, 1, 0xFF0000, 1},  // blue
    {1, 1, 0x0000FF, 1},  // red
    {1, 1, 0x00FF00, 0},  // green
    {1, 1, 0xAAAAAA, 0},  // grey
};

// The grid and frame table of grid level 2 (step 10), column by column: step, colour 1, colour 2,
// opacity. Column 4 is left unset.
constexpr int32_t kGridStep = 10;
struct GridColumn {
  int32_t step;
  uint32_t colour1;
  uint32_t colour2;
  int32_t opacity;
};
constexpr GridColumn kGridColumns[16] = {
    {kGridStep, 0x000000FF, 0x008080FF, 64},
    {10 * kGridStep, 0x0000FF00, 0x0090FF90, 128},
    {0, 0x000000FF, 0x008080FF, 64},
    {kGridStep, 0x000000FF, 0x008080FF, 64},
    {0, 0, 0, 0},
    {0, 0xFFFF0000, 0xFFFFFFFF, 128},
    {0, 0xFF000000, 0xFFFFFFFF, 32},
    {0, 0xFFFF0000, 0xFFFFFFFF, 32},
    {0, 0xFF00FFFF, 0xFFFFFFFF, 32},
    {0, 0xFF00FF00, 0xFFFFFFFF, 32},
    {0, 0xFF0000FF, 0xFFFFFFFF, 32},
    {0, 0xFF000000, 0xFF00FF00, 128},
    {0, 0xFFC0C000, 0xFFFFFFFF, 32},
    {0, 0xFFFF00FF, 0xFFFFFFFF, 32},
    {0, 0xFF000000, 0xFFFFFFFF, 32},
    {0, 0xFF00C000, 0xFFFFFFFF, 32},
};

}  // namespace

int32_t GetDefaultButtons(int32_t* ids, size_t bytes) {
  std::memset(ids, 0, bytes);
  static constexpr int32_t kDefault[] = {1, 2, 0, 66, 67, 3, 4, 5, 6, 7, 8, 11, 12, 13};
  std::memcpy(ids, kDefault, sizeof kDefault);
  return static_cast<int32_t>(std::size(kDefault));
}

void LoadBuiltinPresets(BoardSettings& settings) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kPenPresets)); ++i) {
    const PenPreset& pen = kPenPresets[i];
    const int32_t tool = i == 0 ? kEraser : kFirstPen + i - 1;
    settings.PenKind[tool] = pen.kind;
    settings.PenWidthIndex[tool] = pen.widthIndex;
    settings.PenColor[tool] = SwapRedBlue(pen.storedColour);
    settings.PenFlags[tool] = pen.flags;
  }
  for (int32_t c = 0; c < 16; ++c) {
    const GridColumn& column = kGridColumns[c];
    settings.GridTable[0][c] = column.step;
    settings.GridTable[1][c] = static_cast<int32_t>(column.colour1);
    settings.GridTable[2][c] = static_cast<int32_t>(column.colour2);
    settings.GridTable[3][c] = column.opacity;
  }
  // Column 1 of the standard table carries the flag that shows connectors and transparent parts with
  // the grid.
  settings.GridShown = true;
}

BoardSettings StandardSettings() {
  BoardSettings settings;
  settings.ButtonCount = GetDefaultButtons(settings.ButtonIds.data(), sizeof settings.ButtonIds);
  LoadBuiltinPresets(settings);
  return settings;
}

}  // namespace quillory
