// Stand-ins for the playback operations that recording calls, until playback defines them.
#include "journal/Recobj.h"

namespace quillory {

void TRecObjData::BeginPlayback() {}
void TRecObjData::EndPlayback() {}
void TRecObjData::ResetToStart() {}
void TRecObjData::ForgetPartTree(TObj*) {}

}  // namespace quillory
