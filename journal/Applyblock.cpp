#include "journal/Applyblock.h"

#include "board/Obj.h"

namespace quillory {

TObj* ResolveBlockPath(TObj& board, std::string_view path) {
  TObj* part = &board;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos) return nullptr;
    part = part->children.Named(path.substr(0, slash));
    if (part == nullptr) return nullptr;
    path.remove_prefix(slash + 1);
  }
  return part;
}

}  // namespace quillory
