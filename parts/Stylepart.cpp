// The pieces pen and paint parts share for their brushes, tiles, previews and icons.
#include "parts/Stylepart.h"

#include <cmath>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "render/Drawkind.h"
#include "render/Render.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr int32_t kIconSize = 32;

// The rows and columns of the reduced-preview sign.
constexpr int32_t kSign[9][2] = {{26, 29}, {27, 28}, {27, 29}, {27, 30}, {28, 27},
                                 {28, 28}, {28, 29}, {28, 30}, {28, 31}};

std::string RecordName(const TObj& part) { return part.GetFullPath() + "!0"; }

TPFile* Container(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

// Half the side without its last pixel, rounded up: -10 to 11 gives 10, and -10 to 10 gives 9.5,
// so 10 too. Widening to double first keeps the subtraction from overflowing.
int32_t HalfSide(int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::ceil((static_cast<double>(hi) - lo - 1) / 2));
}

}  // namespace

std::vector<uint8_t> ReadStyleRecord(const TObj& part, size_t size) {
  TPFile* file = Container(part);
  return file ? ReadRecordBytes(*file, RecordName(part), size) : std::vector<uint8_t>{};
}

void SaveStyleRecord(const TObj& part, std::span<const uint8_t> record) {
  if (TPFile* file = Container(part)) SaveRecordIfChanged(*file, RecordName(part), record);
}

PreviewHalfSize PreviewSize(const TObj& part, double zoom) {
  DrawTransform t;
  const TRect r = part.GetBoundsRectUniform(part.parent, zoom, &t);
  PreviewHalfSize size;
  size.hw = HalfSide(r.left, r.right);
  size.hh = HalfSide(r.top, r.bottom);
  // Only the linear part is kept; the offsets c and f are left out.
  size.matrix[0] = t.toLocal.a, size.matrix[1] = t.toLocal.b;
  size.matrix[2] = t.toLocal.d, size.matrix[3] = t.toLocal.e;
  return size;
}

std::unique_ptr<TImg> EmptyStyleImage() { return TImg::CreateInRect(-1, -1, 1, 1); }

void DrawChildrenOf(TObj& part, TImg& image, double x, double y, bool keepAngle, bool opaque) {
  // A part without extent gives the children no zoom to be drawn at.
  if (part.width == 0 || part.height == 0) return;
  // The live part is altered for the draw and put back by hand, so a return added in between would
  // leave it changed.
  const uint8_t kind = part.kind;
  const double oldX = part.x, oldY = part.y, oldAngle = part.angle;
  const int32_t oldAlpha = part.alpha;
  // As a shell the part is not drawn by the routine registered for its own kind.
  part.kind = kindShell;
  part.x = x, part.y = y;
  if (!keepAngle) part.angle = 0;
  if (opaque) part.alpha = 255;
  // The zoom fits the part to the image: a part 32 wide in an image 64 wide is drawn at 2.
  DrawTreeToImage(part, part, image, -1, static_cast<double>(image.width()) / part.width,
                  static_cast<double>(image.height()) / part.height);
  part.x = oldX, part.y = oldY, part.angle = oldAngle, part.alpha = oldAlpha;
  part.kind = kind;
}

// Alpha survives: 0x80123456 recoloured with 0xFF0000 becomes 0x80FF0000.
void RecolourRgb(TImg& image, uint32_t colour) {
  if (!image.HasPixels()) return;
  uint32_t* p = image.pixels();
  for (size_t i = 0, n = static_cast<size_t>(image.width()) * image.height(); i < n; ++i)
    p[i] = (p[i] & 0xFF000000u) | (colour & 0xFFFFFFu);
}

std::unique_ptr<TImg> NewIconImage() {
  return TImg::CreateInRect(-kIconSize / 2, -kIconSize / 2, kIconSize / 2, kIconSize / 2);
}

// Two sample pixels of the share icon name its special colours: the key colour leaves the icon
// untouched, the mark colour is replaced by `mark`. Both positions must lie within 32 x 32, and
// `icon` must be at least that large, since only the share icon's size is checked.
void OverlayShareIcon(TImg& icon, int32_t index, int32_t keyRow, int32_t keyCol, int32_t markRow,
                      int32_t markCol, uint32_t mark) {
  const TImg* share = ShellService().ShareIcon(index);
  if (share == nullptr || !share->HasPixels() || !icon.HasPixels() || share->width() != kIconSize ||
      share->height() != kIconSize)
    return;
  const uint32_t key = share->Row(keyRow)[keyCol] & 0xFFFFFFu;
  const uint32_t shareMark = share->Row(markRow)[markCol] & 0xFFFFFFu;
  for (int32_t r = 0; r < kIconSize; ++r) {
    const uint32_t* src = share->Row(r);
    uint32_t* dst = icon.Row(r);
    for (int32_t c = 0; c < kIconSize; ++c) {
      const uint32_t rgb = src[c] & 0xFFFFFFu;
      // Tested before the mark, so if both samples have the same colour nothing is recoloured.
      if (rgb == key) continue;
      dst[c] = 0xFF000000u | (rgb == shareMark ? mark & 0xFFFFFFu : rgb);
    }
  }
}

// Paints a small black triangle near the lower right corner, 1, 3 and 5 pixels wide in rows 26 to
// 28. It reaches column 31, so the icon must be 32 x 32 as NewIconImage makes it.
void MarkReducedPreview(TImg& icon) {
  if (!icon.HasPixels()) return;
  for (const auto& [row, col] : kSign) icon.Row(row)[col] = 0xFF000000u;
}

void DrawIconImage(const TImg& icon, const DrawCall& call) {
  const TRect dst = Intersect(call.clip, call.target.placeRect());
  if (dst.IsEmpty()) return;
  const Affine& m = call.transform.toLocal;
  // No scaling is added: one icon pixel covers one local unit, whatever the part's size.
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  icon.DrawAffine(call.target, dst, matrix, call.alpha, 0, 0);
}

}  // namespace quillory
