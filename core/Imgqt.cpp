// Exchange of pixels with the class library's bitmap (a QImage of Format_ARGB32, the same 0xAARRGGBB
// layout) and drawing onto its canvas (a QPainter).
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Img.h"

namespace quillory {

// The caller's bitmap may itself be changed, since one in another format is converted in place.
// `opaque` forces every alpha to 255; otherwise the top byte is copied as it stands.
void TImg::AssignFromBitmap(QImage& bitmap, bool opaque) {
  const int64_t count = int64_t{bitmap.width()} * bitmap.height();
  // A buffer with the same pixel count is kept even if the shape differs: a 40 x 30 image takes a
  // 60 x 20 bitmap into its 1200 pixels, which is why the size and rectangles are set anew below.
  if (HasPixels() && count != int64_t{width_} * height_) MakeEmpty();
  if (bitmap.width() <= 0 || bitmap.height() <= 0) {
    MakeEmpty();
    return;
  }
  if (bitmap.format() != QImage::Format_ARGB32 && bitmap.format() != QImage::Format_RGB32)
    bitmap.convertTo(QImage::Format_ARGB32);
  const int32_t w = bitmap.width(), h = bitmap.height();
  if (!HasPixels() && !Allocate(w, h, false)) return;
  width_ = w;
  height_ = h;
  placeRect_ = storedRect_ = CenteredRect(w, h);
  for (int32_t y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(bitmap.constScanLine(y));
    uint32_t* row = Row(y);
    if (opaque)
      for (int32_t x = 0; x < w; ++x) row[x] = line[x] | 0xFF000000u;
    else
      std::memcpy(row, line, static_cast<size_t>(w) * 4);
  }
}

// Copies only the top left part common to both; bitmap pixels beyond the image keep their values.
void TImg::AssignToBitmap(QImage& bitmap) const {
  if (!HasPixels() || bitmap.depth() != 32) return;
  const int32_t w = std::min(width_, static_cast<int32_t>(bitmap.width()));
  const int32_t h = std::min(height_, static_cast<int32_t>(bitmap.height()));
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(bitmap.scanLine(y), Row(y), static_cast<size_t>(std::max(w, 0)) * 4);
}

void TImg::DrawToCanvas(QPainter& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  const int32_t w = right - left, h = bottom - top;
  if (!HasPixels() || w <= 0 || h <= 0) return;
  std::vector<int32_t> column(static_cast<size_t>(w));
  // Nearest source column, rounded down: 100 columns stretched to 250 give i = 249 -> 99, so the
  // index stays below `width_`.
  for (int32_t i = 0; i < w; ++i) column[i] = static_cast<int32_t>(int64_t{i} * width_ / w);
  // Fills target rows [from, to) of the rectangle into `bitmap` and copies it to the canvas.
  const auto strip = [&](QImage& bitmap, int32_t from, int32_t to) {
    for (int32_t t = from; t < to; ++t) {
      // Counted from `top`, not from the strip's start, so the scaling runs on unbroken from strip
      // to strip.
      const uint32_t* src = Row(static_cast<int32_t>(int64_t{height_} * (t - top) / h));
      auto* line = reinterpret_cast<uint32_t*>(bitmap.scanLine(t - from));
      for (int32_t i = 0; i < w; ++i) line[i] = src[column[i]] | 0xFF000000u;  // colour only
    }
    canvas.drawImage(QPoint(left, from), bitmap, QRect(0, 0, w, to - from));
  };
  if (int64_t{w} * h <= 16384) {
    QImage bitmap(w, h, QImage::Format_RGB32);
    strip(bitmap, top, bottom);
    return;
  }
  QImage bitmap(w, 16, QImage::Format_RGB32);
  // Strips end at canvas rows divisible by 16, so none outgrows the bitmap: rows 10 to 40 go as
  // 10-16, 16-32 and 32-40.
  for (int32_t s = top / 16; s <= (bottom + 15) / 16 - 1; ++s) {
    const int32_t from = std::max(16 * s, top), to = std::min(16 * (s + 1), bottom);
    if (from < to) strip(bitmap, from, to);
  }
}

void TImg::DrawToCanvasRect(QPainter& canvas, const TRect& rect) const {
  DrawToCanvas(canvas, rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace quillory
