/*
 * Gives TRecObjData snapshot and restore calls for the draw layer that do nothing.
 */
#include "journal/Recobj.h"

namespace quillory {

void TRecObjData::SnapshotDrawLayer(TObj*) {}
void TRecObjData::RestoreDrawLayer() {}

}  // namespace quillory
