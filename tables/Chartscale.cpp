// The category and value scales of the axis charts.
#include "tables/Tableobj.h"

namespace quillory {

void TTableObjData::ComputeScales(const TableSettings&, const TableLayer&, int32_t, int32_t) {}

}  // namespace quillory
