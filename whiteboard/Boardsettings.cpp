#include "whiteboard/Boardsettings.h"

#include <algorithm>
#include <cstring>

namespace quillory {
namespace {

constexpr int32_t kEraser = 5;
constexpr int32_t kFirstPen = 6;

// Colours are stored 0x00BBGGRR; the engine draws 0x00RRGGBB.
constexpr int32_t SwapRedBlue(uint32_t bgr) {
  return static_cast<int32_t>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

// Eraser and pens 0..4: kind, width index, colour as stored, option word (bit 0 marks the pen's face).
struct PenPreset {
  uint8_t kind;
  int32_t widthIndex;
  uint32_t storedColour;
  int32_t flags;
};
constexpr PenPreset kPenPresets[] = {
    {1, 4, 0x00000F, 1},  // eraser: nothing draws in its colour, which records store as 15
    {1, 1, 0x000000, 1},  // black
    {1, 1, 0xFF0000, 1},  // blue
    {1, 1, 0x0000FF, 1},  // red
    {1, 1, 0x00FF00, 0},  // green
    {1, 1, 0xAAAAAA, 0},  // grey
};

// The grid and frame table column by column: step (in units of the level's step s; -1 for 10 x s, 0
// for none), colour 1, colour 2, opacity. Column 4 has no defaults and keeps what it holds.
struct GridColumn {
  int32_t stepKind;  // 0 none, 1 s, 10 ten times s
  uint32_t colour1;
  uint32_t colour2;
  int32_t opacity;
};
constexpr int32_t kUnsetColumn = 4;
constexpr GridColumn kGridColumns[16] = {
    {1, 0x000000FF, 0x008080FF, 64},
    {10, 0x0000FF00, 0x0090FF90, 128},
    {0, 0x000000FF, 0x008080FF, 64},
    {1, 0x000000FF, 0x008080FF, 64},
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

int32_t GridStepOfLevel(int32_t level) {
  if (level < 0) level = 2;
  if (level <= 1) return level * 2;
  if (level == 2) return 10;
  // Levels far above any the dialog offers must not overflow the step.
  return 10 * std::min(level, 100000) - 20;
}

// Old single pen codes 0..24: kind and width index.
struct OldPen {
  uint8_t kind;
  int32_t widthIndex;
};
constexpr OldPen kOldPens[25] = {
    {1, 0}, {1, 2}, {1, 4}, {1, 5}, {1, 5}, {1, 6}, {1, 7}, {2, 1}, {2, 4}, {2, 6}, {6, 3}, {7, 0}, {6, 3},
    {6, 7}, {1, 1}, {1, 3}, {4, 1}, {4, 4}, {4, 5}, {4, 6}, {5, 1}, {5, 4}, {5, 5}, {5, 6}, {8, 0},
};
constexpr int32_t kPlainPenCodes[8] = {0, 14, 1, 15, 2, 4, 5, 6};
constexpr int32_t kMarkerPenCodes[8] = {8, 8, 8, 9, 9, 9, 9, 7};

}  // namespace

int32_t GetDefaultButtons(int32_t* ids, size_t bytes) {
  std::memset(ids, 0, bytes);
  static constexpr int32_t kDefault[] = {1, 2, 0, 66, 67, 3, 4, 5, 6, 7, 8, 11, 12, 13};
  std::memcpy(ids, kDefault, sizeof kDefault);
  return static_cast<int32_t>(std::size(kDefault));
}

void SetGridDefaults(BoardSettings& settings, int32_t level) {
  const int32_t s = GridStepOfLevel(level);
  for (int32_t c = 0; c < 16; ++c) {
    if (c == kUnsetColumn) continue;
    const GridColumn& column = kGridColumns[c];
    settings.GridTable[0][c] = column.stepKind * s;
    settings.GridTable[1][c] = static_cast<int32_t>(column.colour1);
    settings.GridTable[2][c] = static_cast<int32_t>(column.colour2);
    settings.GridTable[3][c] = column.opacity;
  }
  // Column 1 of the standard table carries the flag that shows connectors and transparent parts with
  // the grid.
  settings.GridShown = true;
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
  for (int32_t row = 0; row < 4; ++row) settings.GridTable[row][kUnsetColumn] = 0;
  SetGridDefaults(settings, 2);
}

std::string BadPortMessage(const std::string& typed) {
  return "ポート番号 " + typed + " は正しくありません。\r1～65535 の番号を指定して下さい。";
}

void SetNetworkDefaults(BoardSettings& settings) {
  settings.NetStartService = true;
  settings.NetConnectAtStart = false;
  settings.NetPorts = kDefaultNetPorts;
  settings.UpdatePause = -1;
  settings.RemotePort = 0;
  settings.OptionWord2 = 0;
  settings.NetNotListed = false;
  settings.NetNoBackground = false;
  settings.NetNoReconnect = false;
  settings.NetShareFile = false;
  settings.SendPanelOptions = 0;
  settings.BackgroundInterval = 500;
  settings.CheckTimeout = 10;
  settings.LinkName.clear();
}

void ConvertOldPenCodes(BoardSettings& settings) {
  settings.PenWidthIndex[kEraser] = std::clamp(settings.OldPenCodes[0], 0, 7);
  for (int32_t slot = 1; slot < kPenSlots; ++slot) {
    const size_t tool = static_cast<size_t>(kFirstSlotTool + slot);
    int32_t code = settings.OldPenCodes[static_cast<size_t>(slot)];
    // The old variant of the three marker codes is a code of its own today.
    if (code >= 7 && code <= 9 && (settings.PenFlags[tool] & 1) != 0) code = code == 9 ? 19 : code + 9;
    const OldPen pen = code >= 0 && code < 25 ? kOldPens[code] : OldPen{0, 0};
    settings.PenKind[tool] = pen.kind;
    settings.PenWidthIndex[tool] = pen.widthIndex;
  }
}

void MakeOldPenCodes(BoardSettings& settings) {
  settings.OldPenCodes[0] = settings.PenWidthIndex[kEraser];
  for (int32_t slot = 1; slot < kPenSlots; ++slot) {
    const size_t tool = static_cast<size_t>(kFirstSlotTool + slot);
    const size_t width = static_cast<size_t>(std::clamp(settings.PenWidthIndex[tool], 0, 7));
    int32_t& code = settings.OldPenCodes[static_cast<size_t>(slot)];
    switch (settings.PenKind[tool]) {
      case 1:
      case 3:
        code = kPlainPenCodes[width];
        break;
      case 2:
      case 4:
      case 5:
      case 10:
        code = kMarkerPenCodes[width];
        break;
      case 6:
        code = width < 4 ? 10 : 13;
        break;
      case 7:
        code = 11;
        break;
      case 0:
      case 8:
        code = 14;
        break;
      default:
        break;  // kind 9 and unknown kinds keep their code
    }
  }
}

void ResetBoardSettings(BoardSettings& settings, int32_t preset,
                        const std::pair<int32_t, int32_t>* boardArea) {
  BoardSettings fresh;
  if (boardArea != nullptr) {
    fresh.BoardWidth = boardArea->first;
    fresh.BoardHeight = boardArea->second;
  } else {
    fresh.BoardWidth = settings.BoardWidth;
    fresh.BoardHeight = settings.BoardHeight;
    fresh.BoardBackColor = settings.BoardBackColor;
    fresh.SizeChoice = settings.SizeChoice;
    fresh.Monitor = settings.Monitor;
    fresh.WindowRect = settings.WindowRect;
  }
  fresh.ButtonCount = GetDefaultButtons(fresh.ButtonIds.data(), sizeof fresh.ButtonIds);
  LoadBuiltinPresets(fresh);
  SetNetworkDefaults(fresh);
  // The standard record holds the block table's value; only records older than the network settings
  // take the network defaults' 0.
  fresh.OptionWord2 = 0x20;
  MakeOldPenCodes(fresh);
  if (preset == 1) {
    fresh.ToolbarPosition = 4;
    fresh.SwipeEnabled = false;
  } else if (preset == 2) {
    fresh.HintLevel = 4;
  }
  settings = std::move(fresh);
}

BoardSettings StandardSettings() {
  BoardSettings settings;
  ResetBoardSettings(settings, -1, nullptr);
  return settings;
}

}  // namespace quillory
