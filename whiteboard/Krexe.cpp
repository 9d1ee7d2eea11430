#include "whiteboard/Krexe.h"

namespace quillory {
namespace {
TKRExeDM* theEngine = nullptr;
}  // namespace

TKRExeDM* ExeDM() { return theEngine; }
void InstallExeDM(TKRExeDM* engine) { theEngine = engine; }

TKRExeDM::TKRExeDM() { DataModuleCreate(); }
TKRExeDM::~TKRExeDM() { DataModuleDestroy(); }

void TKRExeDM::DataModuleCreate() {}
void TKRExeDM::DataModuleDestroy() {}
void TKRExeDM::StartBoard(TObj*) {}
void TKRExeDM::PageChanged(TObj*, int32_t) {}
void TKRExeDM::ResizeView(const TImg*, TRect, int32_t, int32_t) {}
void TKRExeDM::LoadBoardSettings() {}
bool TKRExeDM::IsZoomed() const { return Board && ViewRect != Board->placeRect(); }

void TKRExeDM::LoadPageInk() {}
TObj* TKRExeDM::CurrentDocument() { return nullptr; }
void TKRExeDM::WriteSettings(TPFile*) {}
void TKRExeDM::TakePageSize(int32_t, int32_t) {}
void TKRExeDM::ResetZoom() {}
TObj* TKRExeDM::FindTextTemplate(TObj&) { return nullptr; }
uint8_t TKRExeDM::PenKind(int32_t) { return 0; }
int32_t TKRExeDM::PenWidthIndex(int32_t) { return 0; }
int32_t TKRExeDM::PenFlags(int32_t) { return 0; }
int32_t TKRExeDM::GetEraserSize() { return 1; }
bool TKRExeDM::PenUsesAltMode() { return false; }
void TKRExeDM::InvalidateInkChanges() {}
uint8_t* TKRExeDM::GetObjectInkMap(TObj&, int32_t, int32_t, int32_t) { return nullptr; }
std::pair<int32_t, int32_t> TKRExeDM::PageSize() { return {0, 0}; }
TRect TKRExeDM::RequestedView() { return ViewRect; }
void TKRExeDM::RequestView(const TRect&, TObj*) {}
bool TKRExeDM::GetViewRects(TRect&, TRect&) { return false; }
void TKRExeDM::FreeMagnifiedView() {}
void TKRExeDM::BoardPageChanged() {}
void TKRExeDM::SetUndoRedoState(bool, bool) {}

}  // namespace quillory
