// Fuzzes the script compiler: the bytes, split at NUL bytes, are the scripts of a root "Board", its
// children "A" and "B" and A's child "C" (missing pieces leave a script empty), so references between
// parent, children and siblings find real parts. The tree is compiled only, never run.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/Obj.h"
#include "script/Compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillory;
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* a = TObj::CreateChild(*root, "A", kindControl, -1);
  TObj* b = TObj::CreateChild(*root, "B", kindControl, -1);
  TObj* c = TObj::CreateChild(*a, "C", kindControl, -1);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (TObj* part : {root.get(), a, b, c}) {
    const size_t end = std::min(text.find('\0'), text.size());
    part->scriptData.script = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  CompilePartTree(*root, false);
  return 0;
}
