/*
 * Keeps two tables of function pointers indexed by part kind; registering replaces an entry and
 * returns the old one, so a caller can restore it.
 */
#include "render/Drawkind.h"

#include <array>

namespace quillory {
namespace {

// Built on first call, so registrations during another file's static initialisation find it ready,
// with null entries.
std::array<DrawRoutine, 256>& Routines() {
  static std::array<DrawRoutine, 256> routines{};
  return routines;
}

std::array<DrawingIconQuery, 256>& IconQueries() {
  static std::array<DrawingIconQuery, 256> queries{};
  return queries;
}

}  // namespace

DrawRoutine DrawRoutineOf(uint8_t kind) { return Routines()[kind]; }

DrawRoutine RegisterDrawRoutine(uint8_t kind, DrawRoutine routine) {
  DrawRoutine previous = Routines()[kind];
  Routines()[kind] = routine;
  return previous;
}

DrawingIconQuery DrawingIconQueryOf(uint8_t kind) { return IconQueries()[kind]; }

DrawingIconQuery RegisterDrawingIconQuery(uint8_t kind, DrawingIconQuery query) {
  DrawingIconQuery previous = IconQueries()[kind];
  IconQueries()[kind] = query;
  return previous;
}

}  // namespace quillory
