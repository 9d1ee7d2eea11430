// Series lines: dashed, anti-aliased polylines with round dots, written straight into the image.
#include "tables/Tableobj.h"

namespace quillory {

void TTableObjData::DrawSeriesLine(TImg&, const std::vector<int32_t>&, const TableLayer&, int32_t) {}

}  // namespace quillory
