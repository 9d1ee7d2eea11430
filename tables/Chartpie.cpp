// The pie chart.
#include "tables/Tableobj.h"

namespace quillory {

void TTableObjData::DrawPieChart(TImg&, int32_t, int32_t, int32_t, int32_t, const TableSettings&, const TableLayer&,
                                  const ShownRows*, int32_t) {}

}  // namespace quillory
