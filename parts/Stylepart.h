// What pen and paint parts (the style parts of figures) share: rendering their children as a plain
// container, the size of their previews, and the pieces of their 32 x 32 icons.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quillory {

class TObj;
class TImg;
struct DrawCall;

// At most `size` bytes of the part's record "<path>!0" in its document container; none without a
// container or stream.
std::vector<uint8_t> ReadStyleRecord(const TObj& part, size_t size);
// Saves the record, rewriting the document's stream only where it differs.
void SaveStyleRecord(const TObj& part, std::span<const uint8_t> record);

// Half sizes of a style part's preview at `zoom`: its bounding rectangle up to its parent, each side
// minus one, halved and rounded up.
struct PreviewHalfSize {
  int32_t hw = 0;
  int32_t hh = 0;
  double matrix[4] = {0, 0, 0, 0};  // preview pixel -> part frame (x row, then y row), rotation and scale
};
PreviewHalfSize PreviewSize(const TObj& part, double zoom);

// The transparent 2 x 2 image from (-1, -1) to (1, 1) that stands for "nothing to show".
std::unique_ptr<TImg> EmptyStyleImage();

// Renders the children of `part` into `image` at the part's current page, the part drawn as a plain
// container (kind 0) at (x, y), angle 0 unless `keepAngle`, alpha 255 when `opaque`, zoomed to the image
// size over the part size; every changed field is restored afterwards. Nothing for a part of zero width
// or height.
void DrawChildrenOf(TObj& part, TImg& image, double x, double y, bool keepAngle, bool opaque);

// Every pixel's RGB becomes the colour's, alpha kept.
void RecolourRgb(TImg& image, uint32_t colour);

// The 32 x 32 icon image, transparent, from (-16, -16) to (16, 16).
std::unique_ptr<TImg> NewIconImage();
// Copies every pixel of share icon `index` whose RGB differs from the key pixel's (at keyRow, keyCol)
// onto the icon, opaque, with the icon's mark colour (the RGB at markRow, markCol) replaced by `mark`.
// Nothing without such a share icon.
void OverlayShareIcon(TImg& icon, int32_t index, int32_t keyRow, int32_t keyCol, int32_t markRow,
                      int32_t markCol, uint32_t mark);
// The small black sign in the lower right corner of an icon whose preview was reduced.
void MarkReducedPreview(TImg& icon);
// Draws the icon through the call's transform and opacity.
void DrawIconImage(const TImg& icon, const DrawCall& call);

}  // namespace quillory
