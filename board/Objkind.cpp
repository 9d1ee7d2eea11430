/*
 * Keeps one KindHandlers entry for each of the 256 uint8_t values; the function-local static
 * exists before any registration reads it.
 */
#include "board/Objkind.h"

#include <array>

namespace quillory {

namespace {

std::array<KindHandlers, 256>& Table() {
  static std::array<KindHandlers, 256> table;
  return table;
}

}  // namespace

const KindHandlers& KindTable(uint8_t kind) { return Table()[kind]; }

KindHandlers RegisterKind(uint8_t kind, const KindHandlers& handlers) {
  KindHandlers previous = Table()[kind];
  Table()[kind] = handlers;
  return previous;
}

}  // namespace quillory
