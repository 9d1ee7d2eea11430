// Picture parts the engine makes from pixels of the board: ink lifted, pages flattened, pieces of a split.
#pragma once

#include <cstdint>
#include <string>

namespace quillory {

class TImg;
class TObj;

// A new picture part of `parent` on its current page holding `image` at the image's size as its picture
// of `picturePage` (-1 its current one).
TObj* NewPicturePart(TObj& parent, const std::string& name, const TImg& image, int32_t picturePage = -1);

}  // namespace quillory
