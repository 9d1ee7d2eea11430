// Board hit tests: the part and the handle under a board point. Until they are built nothing is hit.
#include "shell/Mainforrun.h"

namespace quillory {

TObj* TMainForRunF::HitTest(double, double, int32_t& code, TObj*) {
  code = 0;
  return nullptr;
}
TObj* TMainForRunF::FindPartAt(double, double) { return nullptr; }
TObj* TMainForRunF::FindInputTableAt(TObj*, double, double) { return nullptr; }
TObj* TMainForRunF::FindVisiblePartAt(double, double, bool) { return nullptr; }
bool TMainForRunF::IsOnSelectedPart(int32_t, int32_t) { return false; }

}  // namespace quillory
