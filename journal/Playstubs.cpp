// Stand-ins for the playback operations that recording calls, until playback defines them.
#include "board/Obj.h"
#include "journal/Recobj.h"

namespace quillory {

void TRecObjData::BeginPlayback() {}
void TRecObjData::EndPlayback() {}
void TRecObjData::ResetToStart() {}
void TRecObjData::ForgetPartTree(TObj* part) {
  if (!part) return;
  ForgetReferences(part);
  for (const auto& child : part->children) ForgetPartTree(child.get());
}
void TRecObjData::LearnAddedPart(TObj*) {}

}  // namespace quillory
