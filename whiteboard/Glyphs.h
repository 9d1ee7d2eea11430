// The glyphs of the dialog and panel controls whose pictures tool-bar buttons wear as faces: one small
// picture per control, saying its role with a shape and a character or two. Each glyph stands on a key
// colour that its top-left pixel carries, so that a face builder can key the background out.
#pragma once

#include <memory>
#include <string_view>

#include "core/Img.h"

namespace quillory {

// Side of every glyph picture.
constexpr int32_t kGlyphSize = 32;

// The opaque glyph of the control named `control` (`NewBtn`, `EraseAllBtn`, ...), placed on the centred
// rectangle; none for a control without a glyph or when memory runs out.
std::unique_ptr<TImg> ControlGlyph(std::string_view control);

}  // namespace quillory
