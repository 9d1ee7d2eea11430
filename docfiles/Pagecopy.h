// What the page-inserting operations and the page modes share: the board test, the ink layers moved
// with the pages and a standalone part's ink layers copied in as new pages.
#pragma once

#include <cstdint>

namespace quillory {

class TObj;

// `part` is the document the board window shows.
bool IsBoardDocument(const TObj& part);

// Moves the ink layers of `board`'s pages from `first` on up by `n` pages (the highest first); a page
// without ink empties the layer it moves to. The whiteboard's ink caches are written back and dropped
// first, so that no cache writes over a moved layer.
void ShiftPageInk(TObj& board, int32_t first, int32_t n);

// Writes the ink of `source`'s document pages sourceFirst .. sourceFirst + n - 1 as the ink of `board`'s
// pages boardFirst .. boardFirst + n - 1; a source page without ink empties the board's layer. With
// `fitAspect` a layer whose aspect ratio differs from the board's by more than 1 % is widened or
// heightened with empty pixels on both sides to the board's ratio.
void CopyPageInk(TObj& board, int32_t boardFirst, TObj& source, int32_t sourceFirst, int32_t n,
                 bool fitAspect);

}  // namespace quillory
