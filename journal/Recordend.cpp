#include "journal/Recobj.h"

namespace quillory {

void TRecObjData::EndRecording() {}
void TRecObjData::Stop() {}
void TRecObjData::OnPageChanged(TObj*) {}
void TRecObjData::Play() {}
void TRecObjData::RemoveSoundChildren(bool, TObj*) {}

}  // namespace quillory
