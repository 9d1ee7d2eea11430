// What the icon and face units share about a face image: its size check and its pixel rectangles.
#pragma once

#include <cstdint>

#include "core/Img.h"
#include "core/Rect.h"
#include "whiteboard/Krexe.h"

namespace quillory {

// A face the drawing operations draw into: 50 x 50 with pixels.
inline bool IsFace(const TImg* face) {
  return face != nullptr && face->HasPixels() && face->width() == kFaceSize && face->height() == kFaceSize;
}

// A rectangle of face pixels (x0, y0 included, x1, y1 excluded) in the face's coordinate space.
inline TRect FaceRect(const TImg& face, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Shifted({x0, y0, x1, y1}, face.placeRect().left, face.placeRect().top);
}

}  // namespace quillory
