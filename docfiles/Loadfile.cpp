#include "docfiles/Docfiles.h"

namespace quillory {

DropState& Drops() {
  static DropState state;
  return state;
}

int32_t LoadFile(const std::string&, TObj*, int32_t, int32_t, int32_t, bool, int32_t, int32_t) { return -1; }
int32_t FindNumberedSequence(const std::string& path, std::vector<std::string>& list) {
  list.assign(1, path);
  return 0;
}

}  // namespace quillory
