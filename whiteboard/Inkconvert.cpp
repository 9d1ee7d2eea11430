// Ink into parts and back: "$DrawImage" parts for whole ink layers, "Image" parts per group of strokes
// or from the page background, figures from straight figure-pen gestures, and the straightness test.
#include "whiteboard/Krexe.h"

namespace quillory {

void TKRExeDM::InkToImageParts(bool) {}
void TKRExeDM::FlattenPage() {}
void TKRExeDM::FillCellRegion(uint8_t*, int32_t, int32_t, int32_t, int32_t) {}
void TKRExeDM::StrokeToFigure() {}
bool TKRExeDM::IsStrokeStraight() { return false; }

}  // namespace quillory
