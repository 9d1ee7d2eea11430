// Lattice, labels, axes, titles and frame of the axis charts.
#include "tables/Tableobj.h"

namespace quillory {

TRect TTableObjData::DrawAxes(TImg&, const TableSettings&, const TableLayer&, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, int32_t, const ShownRows*) {
  return {left, top, right, bottom};
}

}  // namespace quillory
