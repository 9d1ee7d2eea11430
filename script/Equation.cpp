// Placeholder body until equation compilation lands.
#include "script/Parser.h"

namespace quillory {

int32_t CompileEquation(TObj&, TokenList&, std::vector<int32_t>&, int32_t, const GuardWords&, bool) {
  return 0;
}

}  // namespace quillory
