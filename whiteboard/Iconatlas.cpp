#include "whiteboard/Krexe.h"

namespace quillory {

void TKRExeDM::DecodeIconAtlas() {}
void TKRExeDM::BuildToolIcons() {}
void TKRExeDM::DrawIcon(int32_t, TImg*) {}
void TKRExeDM::DrawToolIcon(TImg&, int32_t, bool) {}

}  // namespace quillory
