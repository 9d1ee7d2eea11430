/*
 * Keeps one 1-bit image in a function-local static, made on demand and replaced only when another
 * size is asked for.
 */
#include "core/Monobmp.h"

#include <QImage>
#include <algorithm>
#include <memory>

namespace quillory {
namespace {

std::unique_ptr<QImage>& MonoBitmap() {
  static std::unique_ptr<QImage> bitmap;
  return bitmap;
}

}  // namespace

void CreateMonoBitmap() {
  if (!MonoBitmap()) MonoBitmap() = std::make_unique<QImage>(1, 1, QImage::Format_Mono);
}

void FreeMonoBitmap() { MonoBitmap().reset(); }

QImage& GetMonoBitmap(int32_t width, int32_t height) {
  CreateMonoBitmap();
  QImage& bitmap = *MonoBitmap();
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Assigns into the same QImage object, so references handed out earlier stay valid until
  // FreeMonoBitmap, but see the new size.
  if (bitmap.width() != width || bitmap.height() != height)
    bitmap = QImage(width, height, QImage::Format_Mono);
  return bitmap;
}

}  // namespace quillory
