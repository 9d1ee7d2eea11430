// The clipboard signature of copied board parts: the picture a copy puts on the clipboard names the
// board window that keeps the copied part, so that a paste of that picture fetches the part itself.
//
// Signature bytes, written into the alpha byte of the picture's first eight pixels in scan-line order
// (top row first, continuing on the next rows when a row is shorter); a picture of fewer than eight
// pixels carries only its first bytes. The colour bytes of those pixels stay as drawn.
//
// | byte | content                                  |
// |------|------------------------------------------|
// | 0    | bits 31-24 of the board window's clip id |
// | 1    | bits 23-16                               |
// | 2    | bits 15-8                                |
// | 3    | bits 7-0                                 |
// | 4-7  | the tag "LXQZ", one byte each            |
//
// Text signature beside it: "LXQZ" followed by the clip id as a signed 32-bit decimal number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillory {

class TImg;

// Writes the signature of the window with clip id `id` into the picture's alpha bytes.
void WriteClipSignature(TImg& picture, uint32_t id);
// The text signature of clip id `id`.
std::string ClipSignatureText(uint32_t id);
// The clip id a pasted picture names, or none. With a text signature (`text` offered) only the text
// counts: its number after the tag, none when it lacks the tag or holds no such number. Without one the
// alpha bytes count when at least four were read and the tag bytes read equal the tag's.
std::optional<uint32_t> ReadClipSignature(const TImg& picture, const std::optional<std::string>& text);

}  // namespace quillory
