// Tool selection: the current tool with its side effects, the grid that goes with it, the next pen, and
// the cursor and hint chosen for the pointer position.
#include <algorithm>
#include <optional>

#include "board/Obj.h"
#include "core/Clock.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

namespace cur = BoardCursorIds;

constexpr uint8_t kMagnifierTool = 2;
constexpr uint8_t kScissorsTool = 3;
constexpr uint8_t kArrowTool = 4;
constexpr uint32_t kScissorsFrameColour = 0xFF0000;  // 0x00BBGGRR: blue
constexpr int32_t kNoGridColumn = 255;
// The pen cursor keeps its dot this long after a release near the pointer.
constexpr uint32_t kDotAfterReleaseMs = 2000;
constexpr uint32_t kMarkerAfterReleaseMs = 1000;
constexpr int64_t kNearReleaseDistance2 = 48 * 48;

bool IsPen(uint8_t tool) { return tool >= 6 && tool <= 10; }
bool IsPenOrEraser(uint8_t id) { return id >= 5 && id <= 10; }

int32_t SlotCount(const TKRExeDM& dm) { return std::clamp(dm.Settings.ButtonCount, 0, kMaxButtons); }
uint8_t SlotId(const TKRExeDM& dm, int32_t slot) { return static_cast<uint8_t>(dm.Settings.ButtonIds[slot]); }

bool ToolContains(const TRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The edge zone of one copy of a hidden bar: the band from the board's edge to the first slot's far side.
bool InEdgeZone(const TKRExeDM& dm, const std::array<TRect, kMaxButtons>& rects, int32_t x, int32_t y) {
  if (SlotCount(dm) < 1 || rects[0].IsEmpty() || !dm.Board) return false;
  const TRect& first = rects[0];
  const bool horizontal = SlotCount(dm) >= 2 && rects[1].top == first.top;
  if (horizontal) {
    const bool upper = first.top + first.bottom < dm.Board->height();
    return upper ? y <= first.bottom : y >= first.top;
  }
  const bool left = first.left + first.right < dm.Board->width();
  return left ? x <= first.right : x >= first.left;
}

// The bar positions that carry a second copy on the opposite edge.
bool HasMirrorBar(int32_t position) { return position == 4 || position == 5 || position == 8; }

}  // namespace

uint8_t TKRExeDM::SetTool(uint8_t tool) {
  const uint8_t old = Tool;
  if (tool == Tool || !ModeFlags().EditingTools || ModeFlags().player) return old;
  // The generated file-list board keeps the board's start tool: its arrow is no choice of the user.
  if (ModeFlags().BoardRunning && !ShellService().IsListBoard()) Settings.StartTool = tool;
  DropHeldPart();
  Tool = tool;
  // A pen or the scissors end the run-mode selection.
  if (IsPen(tool)) LastPen = tool;
  if (IsPen(tool) || tool == kScissorsTool) RunService().SetActivePart(nullptr);
  if (tool != kArrowTool && tool != kEraserTool) HoverOnPart = false;
  UpdateSelectionColour();
  ApplyToolGrid();
  // Only the arrow lets clicks on empty board pixels through to the windows below.
  ShellService().SetLayeredInputCapture(tool != kArrowTool);
  return old;
}

void TKRExeDM::SwitchTool(uint8_t tool) {
  if (tool == Tool || !ModeFlags().EditingTools || ModeFlags().player) return;
  DropHeldPart();
  SetButtonPressed(Tool, -1);
  InvalidateButton(Tool);
  SetButtonPressed(tool, 1);
  InvalidateButton(tool);
  SetTool(tool);
}

void TKRExeDM::SelectNextPen() {
  const int32_t count = SlotCount(*this);
  const int32_t current = FindButtonSlot(Tool);
  for (int32_t slot = current + 1; slot < count; ++slot)
    if (IsPenOrEraser(SlotId(*this, slot))) return SwitchTool(SlotId(*this, slot));
  for (int32_t slot = 0; slot < count; ++slot)
    if (IsPenOrEraser(SlotId(*this, slot))) return SwitchTool(SlotId(*this, slot));
}

// The removal tells the edit hub, which may call back here.
void TKRExeDM::DropHeldPart() {
  if (DroppingHeldPart || HeldFigure == nullptr) return;
  DroppingHeldPart = true;
  TObj* held = HeldFigure;
  HeldFigure = nullptr;
  held->RemoveFromPage(-1, nullptr);
  DroppingHeldPart = false;
}

int32_t TKRExeDM::GetPenGridStep() {
  if (!IsPen(Tool)) return 0;
  const uint8_t kind = Settings.PenKind[Tool];
  const int32_t width = Settings.PenWidthIndex[Tool];
  if ((kind != 6 && kind != 7) || (width != 6 && width != 7)) return 0;
  return std::max(Settings.GridTable[0][kGridDrawing], 1);
}

// Hidden parts are drawn half transparent while the scissors are the tool, so they are drawn again too.
void TKRExeDM::UpdateSelectionColour() {
  const uint32_t colour = Tool == kScissorsTool ? kScissorsFrameColour : 0;
  if (colour == ScissorsFrameColor) return;
  ScissorsFrameColor = colour;
  if (Container == nullptr) return;
  if (Container->hidden) Container->MarkChanged();
  for (auto& child : Container->children) child->MarkChanged();
}

void TKRExeDM::ApplyToolGrid() {
  const auto& table = Settings.GridTable;
  ToolGridState grid;
  if (GetPenGridStep() != 0) {
    grid.column = kGridDrawing;
    grid.connectors = true;
  } else if (Settings.GridDisplay) {
    grid.column = kGridNormal;
    grid.connectors = Settings.GridShown;
  }
  // A ruled pen without a drawing grid of its own shows the normal grid while the grid is on.
  if (grid.column == kGridDrawing && (table[0][kGridDrawing] <= 0 || table[3][kGridDrawing] == 0) &&
      Settings.GridDisplay)
    grid.column = kGridNormal;
  if (grid.column != kNoGridColumn) {
    grid.step = table[0][grid.column];
    grid.colour1 = table[1][grid.column];
    grid.colour2 = table[2][grid.column];
    grid.opacity = table[3][grid.column];
  }
  const ToolGridState& old = ToolGrid;
  const bool valuesChanged = grid.step != old.step || grid.colour1 != old.colour1 ||
                             grid.colour2 != old.colour2 || grid.opacity != old.opacity;
  const bool repaint = (old.opacity != 0 || grid.opacity != 0) && valuesChanged && Board;
  if (grid.connectors != old.connectors && Board && Container != nullptr)
    if (const PlacementList* page = Container->PageList(Container->pageIndex))
      for (const auto& placement : *page)
        if (placement && placement->part != nullptr && !placement->part->connectors.empty())
          placement->part->MarkChanged();
  ToolGrid = grid;
  if (repaint) InvalidateRect(Board->placeRect());
}

void TKRExeDM::GridMItemClick() {
  if (ModeFlags().player) return;
  Settings.GridDisplay = !Settings.GridDisplay;
  WriteSettings(nullptr);
  ApplyToolGrid();
}

// A forced call answers the same: only the caller tells the cases apart.
bool TKRExeDM::UpdateCursorAndHint([[maybe_unused]] bool force, TObj* part) {
  if (!Board) return false;
  ShellServices& shell = ShellService();
  const int32_t x = PointerX, y = PointerY;
  if (ModeFlags().player) {
    BuildToolHint(kNoButton, part, x, y);
    return false;
  }
  const platform::CursorId shown = shell.BoardCursorId();
  const bool runSelection = RunService().ActivePart() != nullptr;
  const bool buttonDown = PointerButtons != 0;
  std::optional<platform::CursorId> choice;
  if (Tool == kEraserTool || (IsPen(Tool) && runSelection)) {
    if (!IsZoomed()) {
      if (!HoverOnPart) choice = cur::CURKRERA;
    } else if (HoverOnPart) {
    } else if (HoverOnInk || runSelection) {
      choice = cur::CURKRERA;
    } else if (x > 0 && y > 0 && x < Board->width() && y < Board->height()) {
      choice = cur::crSizeAll;
    } else {
      choice = cur::CURKRERA;
    }
  } else if (Tool == kMagnifierTool) {
    choice = cur::CURZOOM;
  } else if (Tool == kScissorsTool) {
    choice = cur::CURCUT;
  } else if (Tool < 6 || HoverOnPart || !IsPen(Tool)) {
  } else if (Settings.PenKind[Tool] == 7) {
    choice = cur::CURPT;
  } else if (Settings.PenKind[Tool] == 6) {
    choice = cur::CURPN;
  } else {
    const uint32_t sinceRelease = TickCount() - shell.LastReleaseTick();
    if ((Settings.FlagsB & 0x40) == 0) {
      // The pointer shrinks to a dot while drawing and for a moment after a release near it.
      const auto [rx, ry] = shell.LastReleasePoint();
      // In doubles: points at the two ends of the int32 range lie 2^32 apart, squared beyond 64 bits.
      const double dx = static_cast<double>(x) - rx, dy = static_cast<double>(y) - ry;
      if (buttonDown)
        choice = cur::CURPOINT;
      else if (dx * dx + dy * dy > kNearReleaseDistance2)
        choice = cur::CURMARKER;
      else if (sinceRelease < kDotAfterReleaseMs)
        choice = shown == cur::CURPOINT ? cur::CURPOINT : cur::CURMARKER;
      else
        choice = shown == cur::CURMARKER ? cur::CURMARKER : cur::CURMARKER1;
    } else if (shown == cur::CURMARKER1 || shown == cur::CURMARKER) {
      choice = buttonDown || sinceRelease < kMarkerAfterReleaseMs ? cur::CURMARKER1 : cur::CURMARKER;
    } else {
      choice = buttonDown ? cur::CURMARKER1 : cur::CURMARKER;
    }
  }

  // A bar hidden by itself comes back when the pointer reaches its edge.
  if (!ToolbarShown && (Settings.ToolbarDisplayMode & 0xFF) != 1 &&
      (InEdgeZone(*this, ButtonRects, x, y) ||
       (HasMirrorBar(Settings.ToolbarPosition) && InEdgeZone(*this, ButtonRects2, x, y)))) {
    ShowToolbar(true, false);
    const bool chosen = UpdateCursorAndHint(true, part);
    ToolbarShowTime = TickCount();
    return chosen;
  }

  uint8_t button = kNoButton;
  if (!shell.IsOnSelectedPart(x, y)) {
    for (int32_t slot = 0; slot < SlotCount(*this); ++slot) {
      if (ToolContains(ButtonRects[slot], x, y) || ToolContains(ButtonRects2[slot], x, y)) {
        choice = cur::CURPTON;
        button = SlotId(*this, slot);
        break;
      }
    }
  }
  BuildToolHint(button, part, x, y);
  if (!choice) return false;
  if (*choice != shown) shell.SetBoardCursorId(*choice);
  return true;
}

}  // namespace quillory
