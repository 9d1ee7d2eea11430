// The small part tree that the script fuzz targets fill from their input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "board/Obj.h"
#include "board/Objkind.h"

namespace quillory::fuzz {

// A root "Board", its children "A" and "B" and A's child "C", so that references between parent,
// children and siblings find real parts. Their scripts are the pieces of the input between NUL bytes, in
// that order; missing pieces leave a script empty.
inline std::unique_ptr<TObj> ScriptTreeFromInput(const uint8_t* data, size_t size) {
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
  return root;
}

}  // namespace quillory::fuzz
