#include "whiteboard/Krexe.h"

#include <algorithm>

namespace quillory {

uint8_t TKRExeDM::SetTool(uint8_t tool) { return tool; }
void TKRExeDM::SwitchTool(uint8_t) {}
void TKRExeDM::SelectNextPen() {}
uint8_t TKRExeDM::ButtonAt(int32_t, int32_t) const { return kNoButton; }
int32_t TKRExeDM::FindButtonSlot(uint8_t id) const {
  const int32_t count = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
  for (int32_t i = 0; i < count; ++i)
    if ((Settings.ButtonIds[i] & 0xFF) == id) return i;
  return -1;
}
int32_t TKRExeDM::GetFaceIndex(uint8_t) const { return -1; }
int32_t TKRExeDM::IsButtonPressed(uint8_t) const { return 0; }
void TKRExeDM::SetButtonPressed(uint8_t, int32_t) {}
void TKRExeDM::InvalidateButton(uint8_t id) {
  const int32_t slot = FindButtonSlot(id);
  if (slot < 0) return;
  InvalidateRect(ButtonRects[slot]);
  InvalidateRect(ButtonRects2[slot]);
}
bool TKRExeDM::IsPointOnToolbar(int32_t, int32_t) const { return false; }
void TKRExeDM::ShowToolbar(bool, bool) {}
int32_t TKRExeDM::GetPenGridStep() { return 0; }
void TKRExeDM::UndoMItemClick() {}
void TKRExeDM::RedoMItemClick() {}
void TKRExeDM::AfterBoardChange() {}
void TKRExeDM::AddPage(TObj*, bool) {}
void TKRExeDM::DeleteCurrentPage() {}
void TKRExeDM::ClearCommand(int32_t) {}
void TKRExeDM::RunPartEditPanel(TObj*, int32_t) {}
void TKRExeDM::InkToImageParts(bool) {}
void TKRExeDM::FlattenPage() {}
void TKRExeDM::ShowCameraImageDialog() {}

}  // namespace quillory
