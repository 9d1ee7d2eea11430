// The tool option panels that a second click on the current tool's button opens: the panel is filled
// from the tool's settings, shown modally, and its choice applied.
#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Colors.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel.h"
#include "whiteboard/Krexepanel3.h"

namespace quillory {

namespace {

constexpr uint8_t kScissorsToolId = 3;
constexpr uint8_t kEraserToolId = 5;
constexpr uint8_t kFirstPenToolId = 6;
constexpr uint8_t kLastPenToolId = 10;
// Parts whose drag mode is this or above lie in the page background.
constexpr uint8_t kFirstBackgroundDragMode = 5;

// A part of the board's current page lies in the background.
bool HasBackgroundPart(const TObj& board) {
  if (const PlacementList* list = board.PageList(board.pageIndex))
    for (const auto& key : *list)
      if (key->part != nullptr && (key->part->anim.dragFlags & 0x0F) >= kFirstBackgroundDragMode) return true;
  return false;
}

}  // namespace

void TKRExeDM::ShowToolPanel(int32_t) {
  if (Tool == kScissorsToolId) {
    ShowCutActionsPanel();
    return;
  }
  // The playback program has no pen or eraser panel.
  if (ModeFlags().player) return;
  if (Tool == kEraserToolId) {
    ShowEraserPanel();
  } else if (Tool >= kFirstPenToolId && Tool <= kLastPenToolId) {
    ShowPenPanel();
  }
}

EraseSituation TKRExeDM::CurrentEraseSituation() {
  const PanelSituation board = CurrentPanelSituation(*this, nullptr);
  EraseSituation situation;
  situation.frontEmpty = board.frontEmpty;
  situation.backgroundEmpty = board.backgroundEmpty && (board.board == nullptr || !HasBackgroundPart(*board.board));
  situation.pageWindowMode = board.board != nullptr && board.board->GetPageWindowMode(board.board->pageIndex) != 0;
  situation.undoOrRedo = UndoAvailable || RedoAvailable;
  situation.activePart = RunService().ActivePart() != nullptr;
  return situation;
}

void TKRExeDM::ShowEraserPanel() {
  TKRExePanel& panel = KRExePanel();
  panel.ResetResult();
  panel.PanelMode = kErasePanelMode;
  panel.PanelResult = -1;
  panel.PenKind = 0;
  panel.SizeIndex = Settings.PenWidthIndex[kEraserToolId];
  panel.CurColor = ColorToRgb(static_cast<uint32_t>(Settings.PenColor[kEraserToolId]));
  // A panel that could not be asked changes nothing.
  if (!ShowKRExePanel(panel, CurrentEraseSituation())) return;
  if (panel.PanelResult != -1) ClearCommand(panel.PanelResult);
  Settings.PenKind[kEraserToolId] = static_cast<uint8_t>(panel.PenKind);
  Settings.PenWidthIndex[kEraserToolId] = panel.SizeIndex;
  WriteSettings(nullptr);
}

void TKRExeDM::ShowPenPanel() {
  TKRExePanel& panel = KRExePanel();
  panel.ResetResult();
  panel.PanelResult = -1;
  panel.PenKind = Settings.PenKind[Tool];
  panel.SizeIndex = Settings.PenWidthIndex[Tool];
  panel.PenOptions = Settings.PenFlags[Tool];
  panel.CurColor = ColorToRgb(static_cast<uint32_t>(Settings.PenColor[Tool]));
  if (!ShowKRExePanel(panel, EraseSituation{})) return;
  if (panel.PanelResult != -1) {
    Settings.PenColor[Tool] = static_cast<int32_t>(SwapRedBlue(panel.CurColor));
    Settings.PenKind[Tool] = static_cast<uint8_t>(panel.PenKind);
    Settings.PenWidthIndex[Tool] = panel.SizeIndex;
    Settings.PenFlags[Tool] = panel.PenOptions;
    ApplyToolGrid();
  }
  WriteSettings(nullptr);
  BuildButtonImages();
  InvalidateButton(Tool);
}

}  // namespace quillory
