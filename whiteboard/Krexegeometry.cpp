#include "whiteboard/Krexe.h"

namespace quillory {

void TKRExeDM::SimPauseMItemClick() {}
void TKRExeDM::ObjCalcOrRunMItemClick() {}
void TKRExeDM::KeepApparentTransform(TObj&, TObj&) {}
bool TKRExeDM::HasPartHierarchy(const TObj*) { return false; }
void TKRExeDM::EndPageSlide() {}
int32_t TKRExeDM::GetButtonHeightInPage() const { return 0; }
void TKRExeDM::ApplyRemotePointerEvent(double) {}

}  // namespace quillory
