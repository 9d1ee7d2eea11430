// The bar chart.
#include "tables/Tableobj.h"

namespace quillory {

void TTableObjData::DrawBarChart(TImg&, int32_t, int32_t, int32_t, int32_t, const TableSettings&, const TableLayer&,
                                  const ShownRows*, int32_t) {}
void TTableObjData::FillBars(TImg&, const std::vector<int32_t>&, const std::vector<int32_t>&, const TableLayer&,
                             int32_t, std::optional<int32_t>) {}
void TTableObjData::OutlineBars(TImg&, const std::vector<int32_t>&, const std::vector<int32_t>&,
                                const TableLayer&, int32_t) {}

}  // namespace quillory
