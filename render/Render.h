// Part-tree rendering: the entry points that draw a tree of parts into a TImg, and the building blocks
// they share (the display list, the per-item dispatch, the background part). Every entry point runs on
// the user-interface thread, holds the message-pump lock while parts carry interpolated values, and
// leaves every part's values as they were (only the background part's scales and repaired keyframe page
// positions stay changed). The reference part's centre is the origin of the target's placement
// coordinates; zooms are target pixels per board unit; a negative page position means the root's
// current one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Rect.h"
#include "render/Services.h"

namespace quillory {

class TImg;
class TObj;

// --- Entry points ---
// The tree at `pagePos` with desktop image, background part and ink overlay.
void DrawTreeToImage(TObj& root, TObj& reference, TImg& target, double pagePos, double zoomX, double zoomY);
// The part's tree at page `page` (negative: its current one), its longer side fitted into the target,
// with the stored ink of a document root while the editing tools are present.
void DrawThumbnail(TObj& part, TImg& target, int32_t page);
// The tree at the root's current page with desktop image and background part; no ink.
void DrawTreeWithoutInk(TObj& root, TObj& reference, TImg& target, double zoomX, double zoomY);
// The part rendered once into a tile of its own size, repeated over `rect` on the grid centred on
// multiples of its size.
void DrawTiled(TObj& part, TImg& target, const TRect& rect, double pagePos);
// The board through the run view's zoom rectangle, with the offline run's ink.
void DrawViewToImage(TObj& root, TImg& target, double zoomX, double zoomY);
// The tree at zoom 1 up to (not including) `stop`; control parts skipped; without a stop part the
// whiteboard's current ink.
void DrawTreeBelowPart(TObj& root, TImg& target, TObj* stop);
// The tree through the matrix (x' = m0 u + m1 v + m2, y' = m3 u + m4 v + m5), which scales or exchanges
// the axes; `reference` none is the root.
void DrawTreeWithMatrix(TObj& root, TObj* reference, TImg& target, const double matrix[6], double pagePos);
// The part alone, without its children.
void DrawSelfToImage(TObj& part, TObj& reference, TImg& target, double pagePos, double zoomX, double zoomY);
// The parts of the tree other than the reference part; no background, no ink.
void DrawObjectsToImage(TObj& root, TObj& reference, TImg& target, double pagePos, double zoomX, double zoomY);
// Whether the part alone draws nothing visible: false for a root, a part that is not a picture, and with
// `childrenCount` a part with children.
bool IsTransparentImage(TObj& part, bool childrenCount);

// --- Building blocks ---
// Appends the items of `part` and its subtree at `pagePos` (-1: as they are), writing interpolated
// keyframe values into the parts.
void BuildDisplayList(TObj& part, TObj& reference, double pagePos, double zoomX, double zoomY,
                      std::vector<DisplayItem>& list);
// Writes the item's saved values back into its part; its page index follows the page position.
void RestoreDisplayItem(DisplayItem& item);
// Draws the board window's background part of the shown document root's page.
void DrawBackgroundPart(TObj& root, TObj& reference, TImg& target, double zoomX, double zoomY, int32_t page);
// Draws one item with the part's effective alpha, clipped to `clip` and, where the part asks, to its
// parent.
void DrawByKind(TObj& part, TImg& target, const TRect& clip, const DrawTransform& t, const TObj& reference,
                double zoomX, double zoomY);
// The same with the part's own alpha; nothing for a part without kind data.
void DrawByKindOwnAlpha(TObj& part, TImg& target, const TRect& clip, const DrawTransform& t,
                        const TObj& reference, double zoomX, double zoomY);

// While set, text parts drawn magnified above 1 render their text at that magnification.
bool& MagnifiedTextFlag();

// The renderer's implementation of RenderServices, installed at start-up.
class TreeRenderServices : public RenderServices {
 public:
  void BuildDisplayList(TObj& part, TObj& ancestor, double pagePos, double zoomX, double zoomY,
                        std::vector<DisplayItem>& list) override;
  void RestoreDisplayItem(DisplayItem& item) override;
  void DrawThumbnail(TObj& part, TImg& picture, int32_t page) override;
  void DrawTreeToImage(TObj& part, TObj& anchor, TImg& image, double pagePos, double scaleX, double scaleY,
                       bool controlsOpaque) override;
  void DrawSelfToImage(TObj& part, TImg& image) override;
  // Selection frames and icons (render/Frames.cpp, render/Icons.cpp).
  void InvalidateIcon(TObj& part) override;
  void DrawSelectionFrame(TObj& part, TImg* image, const TRect& rect, const DrawTransform& t,
                          const TObj* ancestor, int32_t style, int32_t band, int32_t frameWidthX,
                          int32_t frameWidthY) override;
};

}  // namespace quillory
