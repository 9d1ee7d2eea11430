// The shared 1-bit monochrome bitmap that text parts borrow for mask work. The board window makes it when
// it is created and frees it when it is destroyed.
#pragma once

#include <cstdint>

class QImage;

namespace quillory {

void CreateMonoBitmap();
void FreeMonoBitmap();
// Gives the shared bitmap the size w x h (its pixels are then undefined) and returns it; it is made
// first when missing. A negative size counts as 0.
QImage& GetMonoBitmap(int32_t width, int32_t height);

}  // namespace quillory
