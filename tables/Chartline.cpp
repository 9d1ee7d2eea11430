// Line and area charts.
#include "tables/Tableobj.h"

namespace quillory {

void TTableObjData::DrawLineChart(TImg&, int32_t, int32_t, int32_t, int32_t, const TableSettings&, const TableLayer&,
                                  const ShownRows*, int32_t) {}
void TTableObjData::DrawAreaChart(TImg&, int32_t, int32_t, int32_t, int32_t, const TableSettings&, const TableLayer&,
                                  const ShownRows*, int32_t) {}
void TTableObjData::DrawMarkers(TImg&, const std::vector<int32_t>&, const TableLayer&, int32_t) {}
void TTableObjData::FillArea(TImg&, const std::vector<int32_t>&, const std::vector<int32_t>&, const TableLayer&,
                             int32_t, std::optional<int32_t>) {}
void TTableObjData::FillAreaSegment(TImg&, const TImg*, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t) const {}

}  // namespace quillory
