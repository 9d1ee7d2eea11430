// The per-kind draw registry: each part kind that draws anything registers one routine at start-up;
// the part-tree renderer's dispatch (DrawByKind, render/Render.h) calls it for every display item.
#pragma once

#include <cstdint>

#include "board/Geometry.h"
#include "core/Rect.h"

namespace quillory {

class KindData;
class TImg;
class TObj;

// What the dispatch hands a kind's draw routine for one display item. A routine uses the fields its
// kind needs and draws only inside `clip`.
struct DrawCall {
  TImg& target;                    // the image drawn into (a scratch image while clipping to the parent)
  TRect clip;                      // in the target's placement coordinates, inside the target
  const DrawTransform& transform;  // the part relative to the reference part at the render's zooms
  int32_t alpha;                   // the effective opacity 0..255
  double zoomX;                    // target pixels per board unit (1 for matrix and single-part renders)
  double zoomY;
  const TObj* reference;  // the part whose centre is the target's origin
};

// Draws the part whose kind data is `data`.
using DrawRoutine = void (*)(KindData& data, const DrawCall& call);

// The draw routine of `kind`; none for a kind that draws nothing (0, 5, 9, or not registered).
DrawRoutine DrawRoutineOf(uint8_t kind);

// Makes `routine` the draw routine of `kind` (0..255) and returns the one it replaces.
DrawRoutine RegisterDrawRoutine(uint8_t kind, DrawRoutine routine);

// Whether a pen or paint part is drawing its own icon; the renderer visits such a part's children only
// then (a kind without a query: never).
using DrawingIconQuery = bool (*)(KindData& data);
DrawingIconQuery DrawingIconQueryOf(uint8_t kind);
// Makes `query` the drawing-icon query of `kind` and returns the one it replaces.
DrawingIconQuery RegisterDrawingIconQuery(uint8_t kind, DrawingIconQuery query);

}  // namespace quillory
