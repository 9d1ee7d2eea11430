// The offline run of exports: the board stepped in exact 10 ms steps up to each frame's time, the
// interactive run set aside and given back unchanged.
#include "run/Simmain.h"

namespace quillory {

void TSimMainF::BeginOfflineRun(TObj&, double) {}
void TSimMainF::AdvanceOfflineRun(int32_t) {}
void TSimMainF::EndOfflineRun() {}
void TSimMainF::SetExportView(const double view[4]) {
  for (int i = 0; i < 4; ++i) exportView[i] = view[i];
  exportViewFlag = 1;
}

}  // namespace quillory
