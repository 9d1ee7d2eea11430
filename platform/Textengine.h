// The one text engine through which every text drawn into an image passes: fontconfig finds the font,
// HarfBuzz shapes the line and FreeType renders the glyphs with anti-aliasing. Windows font names are
// mapped to the installed Japanese fonts through one table here.
//
// The engine keeps the fonts it opened for the life of the process; its operations may be called from
// any thread and take turns on one lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillory::platform {

// The installed font family that stands in for a Windows font name; other names pass through unchanged
// (fontconfig then picks its nearest match).
std::string FontFamilyFor(std::string_view windowsName);

// A font as the class library's canvas describes it: the face name and the height in pixels, positive
// for the cell height (ascent plus descent), negative for the em height.
struct TextFont {
  std::string name;
  int32_t height = 0;
};

// 32-bit pixels 0xAARRGGBB, rows of `width` pixels top first.
struct TextSurface {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// The advance width in pixels of one line of UTF-8 text; 0 when no usable font is found.
int32_t TextWidth(const TextFont& font, std::string_view text);

// Draws one line of UTF-8 text with the top of its cell at y and its pen starting at x, blending `colour`
// (0x00RRGGBB) into the colour channels by glyph coverage; alpha bytes stay. Clipped to the surface;
// draws nothing when no usable font is found.
void DrawTextLine(TextSurface& surface, const TextFont& font, int32_t x, int32_t y, std::string_view text,
                  uint32_t colour);

}  // namespace quillory::platform
