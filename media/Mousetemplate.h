// The mouse part a screen recording may carry: a 61 x 61 picture of a mouse whose page n shows the
// buttons of bit pattern n pressed (bit 0 left, bit 1 right), with a sound child that clicks on the pages
// that show a button pressed. The program draws it itself and keeps it as a document image, which the
// page builder opens like any document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quillory {

class TObj;

// The document: a picture part "ﾏｳｽ（音入り）" of four pages, its first child the sound part.
std::unique_ptr<TObj> BuildMousePart();
// The container image of that document, made once.
const std::vector<uint8_t>& MousePartTemplate();

}  // namespace quillory
