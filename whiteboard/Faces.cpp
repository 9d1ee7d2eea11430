#include "whiteboard/Krexe.h"

namespace quillory {

void TKRExeDM::BuildButtonImages() {}
void TKRExeDM::RefreshNextPageButton() {}
void TKRExeDM::RefreshDialogButton() {}
void TKRExeDM::DrawRecordButton(int32_t, bool) {}
void TKRExeDM::DrawPageNumberButton() {}
void TKRExeDM::RefreshMagnifierButton() {}
void TKRExeDM::DrawMagnifierButton(int32_t) {}
void TKRExeDM::SetRunIndicator(bool) {}
void TKRExeDM::RefreshPageNumberButton() {}
void TKRExeDM::FloorFace(TImg&) const {}

}  // namespace quillory
