// The board settings as the pen mode reads them: the tool bar, the pens and the eraser, the grids and
// frames, and the few options the compositor and the buttons look at. The engine holds one copy with the
// standard defaults; reading and writing its stored forms ("KRExeConfig.dat", `.krs` files) come with the
// settings files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Rect.h"

namespace quillory {

// Grid groups of `GridTable`.
constexpr int32_t kGridDrawing = 0;    // shown while a pen draws ruled
constexpr int32_t kGridNormal = 3;     // shown while the grid is switched on
constexpr int32_t kGridCaptured = 11;  // frame of a captured background
constexpr int32_t kGridPageDrag = 14;  // frame of a dragged page

// Option bits of `OperationFlags`.
constexpr int32_t kOptRightSelects = 1 << 4;  // clear: the right button selects parts
constexpr int32_t kOptNoPanelOnReclick = 1 << 5;
constexpr int32_t kOptNoGestureOverlays = 1 << 6;
// --- Bar and zoom (Toolbarshow.cpp, Zoom.cpp) ---
constexpr int32_t kOptClickShowsPenButtons = 1 << 10;
// Bits of `FlagsB`.
constexpr uint8_t kFlagNoPageKeys = 1 << 0;      // page keys and wheel zoom are off
constexpr uint8_t kFlagNoCursorHiding = 1 << 7;  // the cursor is not hidden automatically

struct BoardSettings {
  // --- Tool bar ---
  int32_t ToolbarPosition = 11;          // 0..14 edge position; negative: off-screen
  int32_t ButtonSizeSetting = 4;         // 0..8 fixed sizes 70 - 5n, 9 and more a share of the edge
  int32_t ToolbarDisplayMode = 0;        // 1: hidden at start
  int32_t ToolbarAlpha = 128;            // opacity of the faces
  std::array<int32_t, 100> ButtonIds{};  // the low byte of entry i is slot i's button id
  int32_t ButtonCount = 0;               // at most 32
  // --- Grid and frames: steps, first colours, second colours, opacities by group ---
  std::array<std::array<int32_t, 16>, 4> GridTable{};
  bool GridShown = false;    // connector marks and transparent parts with the grid
  bool GridDisplay = false;  // the grid is switched on
  // --- Ink and pens, indexed by tool 5 (eraser) .. 10 ---
  bool HighResInk = true;
  int32_t EraserButtonAction = 0;
  bool SwipeEnabled = true;
  int32_t OperationFlags = 0x1400;
  uint8_t ToolOptionFlags = 0;  // bit 0x20 "道具ﾎﾞﾀﾝｸﾘｯｸでﾀﾞｲｱﾛｸﾞ"
  std::array<uint8_t, 11> PenKind{};
  std::array<int32_t, 11> PenWidthIndex{};
  std::array<int32_t, 11> PenColor{};  // 0x00RRGGBB
  std::array<int32_t, 11> PenFlags{};
  int32_t StartTool = 6;
  // --- View and board ---
  TRect ViewFractions{0, 0, 0x10000, 0x10000};
  uint32_t BoardBackColor = 0xFFFFFF;
  bool HidePointer = false;
  bool SilenceScriptErrors = false;
  bool ReportDivisionByZero = false;
  // --- Keys bound to buttons ---
  uint8_t KeyStringMode = 0;
  std::vector<std::pair<int32_t, std::string>> KeyStrings;
  // --- Strings ---
  // What a plain start opens: 0 the last saved board, 1 a new board; 2 a new board without loading a
  // settings file.
  int32_t StartMode = 0;
  std::string NewBoardName = "KR";
  std::string SaveFolder = ".\\";
  std::string OpenFolder = ".\\";
  std::string RecordingFolder = ".\\記録";
  std::string MailText;
  // --- Leaving and display (the board commands read them) ---
  // At exit: 0 ask, 1 save without asking (a new board too), 2 save a saved board without asking and ask
  // for a new one, 3 neither save nor ask. The save folder is where a new board is saved.
  int32_t AutoSaveMode = 0;
  // A page display mode change captures the desktop behind the board first.
  bool CaptureBackground = false;
  // --- Window placement ---
  int32_t Monitor = 0;  // 1-based; 0 automatic
  TRect WindowRect;     // the sizeable window's frame rectangle; empty: a default one
  // --- Bar and zoom (Toolbarshow.cpp, Zoom.cpp) ---
  uint8_t FlagsB = 0;     // flag byte B
  int32_t WheelMode = 1;  // 0 zooms, 1 does nothing, 2 turns pages
};

// The default bar 1, 2, 0, 66, 67, 3, 4, 5, 6, 7, 8, 11, 12, 13: zeroes `bytes` bytes of `ids` first and
// returns the count (14).
int32_t GetDefaultButtons(int32_t* ids, size_t bytes);

// The standard pens, eraser and grid (`TKRExeDM::LoadBuiltinPresets` with -1).
void LoadBuiltinPresets(BoardSettings& settings);

// Every field at its standard default, the default bar included.
BoardSettings StandardSettings();

}  // namespace quillory
