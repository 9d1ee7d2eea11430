#include "journal/Recobj.h"

#include "board/Obj.h"
#include "core/Vfile.h"

namespace quillory {

TRecObjData::TRecObjData(TObj& part)
    : Part(&part), LastPartPage(part.pageIndex), Target(part.parent ? part.parent : &part) {}

TRecObjData::~TRecObjData() {
  if (PlayOverlay && PlayOverlay != Part) TObj::Destroy(PlayOverlay);
}

bool TRecObjData::IsEmpty() const {
  return Entries.size() < 3 || (Entries.size() == 3 && Entries[0] == kWaitRef && Entries[1] == 0);
}

}  // namespace quillory
