#include "whiteboard/Krbtnconfig.h"

#include "whiteboard/Krexe.h"

namespace quillory {

TKRBtnConfigF::TKRBtnConfigF(TKRExeDM& engine) : engine_(engine) {}
TKRBtnConfigF::~TKRBtnConfigF() = default;
void TKRBtnConfigF::BuildButtonFace(uint8_t) {}
void TKRBtnConfigF::ExecuteButtonCommand(uint8_t) {}
int32_t TKRBtnConfigF::ButtonIdByName(std::string_view) { return -1; }
void TKRBtnConfigF::ExecuteButtonCommandByName(std::string_view) {}
void TKRBtnConfigF::ShowToolPanelByName(std::string_view) {}
void TKRBtnConfigF::SetPenKindByName(std::string_view, std::string_view) {}
void TKRBtnConfigF::SetPenSizeByName(std::string_view, std::string_view) {}
void TKRBtnConfigF::SetPenColorByName(std::string_view, std::string_view) {}

TKRBtnConfigF* BtnConfig() { return nullptr; }
void FreeBtnConfig() {}

}  // namespace quillory
