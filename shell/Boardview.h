// The board window's view of the running board: the board-to-client mapping every subsystem reads, the
// display list of the parts shown and the dirty rectangles of one repaint pass.
//
// Spaces: board units (part geometry, origin at the page centre); board pixels (board units times the
// view scale, same origin); client pixels (client = board pixel - offset).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/Geometry.h"
#include "core/Rect.h"

namespace quillory {

class TObj;

// The one process-wide mapping between board units and client pixels; written only by the board
// window's `UpdateViewTransform` and `BeginRedrawPass`.
struct BoardViewTransform {
  double scaleX = 1, scaleY = 1;     // client pixels per board unit
  int32_t offsetX = 0, offsetY = 0;  // client x = board-pixel x - offsetX
  bool zoomed = false;               // the engine shows a zoomed part of the page
  double zoomX = 1, zoomY = 1;       // board-image size / view size, kept from the last zoomed pass
};

// Defined here so that the subsystems below the board window read it without linking the shell.
inline BoardViewTransform& ViewTransform() {
  static BoardViewTransform transform;
  return transform;
}

// One shown part: its screen rectangle in board pixels (with frame and connector margins) and its
// drawing transform at the current view scale. `part` becomes null when the part is deleted.
struct BoardDisplayItem {
  TObj* part = nullptr;
  TRect rect;
  DrawTransform transform;
  bool seen = false;
};

// The board window's redraw state: display list, dirty list of one pass, the pending paint rectangle
// of window paint requests and the active part's frame at the last repaint.
struct BoardRedrawState {
  int32_t clientWidth = 1, clientHeight = 1;
  // The centre of the engine's view rectangle at the last zoomed pass.
  int32_t viewCentreX = 0, viewCentreY = 0;
  bool immediatePaint = false;
  bool synthesiseMove = false;
  // The shown parts in drawing order, back to front: a part before its children.
  std::vector<std::unique_ptr<BoardDisplayItem>> displayList;
  // Board pixels; lives within one pass. A merged entry has left = right = 0.
  std::vector<TRect> dirtyList;
  TRect pendingPaint;     // client pixels, empty when none
  TRect activeFrameRect;  // client pixels, empty when none
  // The handle sizes in pixels of the active part's frame at the last repaint that drew it (-8: the
  // plain band a frame has while no part is active).
  int32_t activeHandleX = -8, activeHandleY = -8;
};

// Whether the repaint's tree walk gives `child`, placed on its parent's current page, a display item
// (and walks its subtree): not for a pen or paint a figure draws, nor for a part hidden during a run
// that shows only under its parent, unless that parent is the board root or the active part or the part
// holds the active part.
bool GetsDisplayItem(const TObj& child, const TObj& root);

}  // namespace quillory
