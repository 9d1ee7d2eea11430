#include "journal/Recarray.h"

namespace quillory {

void TRecArrayData::Reset() {
  Ranges.clear();
  Data.clear();
  StringData.clear();
}

}  // namespace quillory
