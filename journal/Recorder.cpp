/*
 * Gives six recording methods of the recording part empty bodies, so calling them adds no entries
 * and leaves its state unchanged.
 */
#include "journal/Recobj.h"

namespace quillory {

void TRecObjData::StartRecording(TObj*) {}
void TRecObjData::RecordChange(TObj*, TValData*, int32_t, TObj*) {}
void TRecObjData::RecordPointer(TObj*, int32_t, int32_t) {}
void TRecObjData::RecordPlacementDifferences(TObj*, TObj*) {}
void TRecObjData::RecordDrawLayer(const TKRDrawDataCache&, const TRect&, int32_t, TObj*) {}
void TRecObjData::RecordView(const double[4], TObj*) {}

}  // namespace quillory
