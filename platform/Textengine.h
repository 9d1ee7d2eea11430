// The one text engine through which every text drawn into an image passes: fontconfig finds the font,
// HarfBuzz shapes the line and FreeType renders the glyphs, either anti-aliased into 32-bit pixels or
// monochrome into a one-bit bitmap (the 4x4-supersampled masks text parts reduce with TImg::DrawMask4x).
// Windows font names are mapped to the installed Japanese fonts through one table here; a name starting
// with "@" is the vertical variant of the font: shaped with the `vert` and `vrt2` features, full-width
// characters turned a quarter turn anticlockwise and advanced by their vertical metrics, half-width ones
// left lying, so that the line stands upright once the bitmap is turned a quarter turn clockwise.
//
// The engine keeps the fonts it opened and the monochrome glyphs it rendered for the life of the process;
// its operations may be called from any thread and take turns on one lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

namespace quillory::platform {

// The installed font family that stands in for a Windows font name ("@" ignored); other names pass
// through unchanged (fontconfig then picks its nearest match).
std::string FontFamilyFor(std::string_view windowsName);

// One entry of the font lists the editors offer: a family name and the character set its items carry
// (128 where the family covers Japanese, else 0).
struct FontFamilyEntry {
  std::string name;  // UTF-8
  uint8_t charset = 0;
  bool operator==(const FontFamilyEntry&) const = default;
};
// The installed font families and the Windows names the text engine maps, sorted by name, each once;
// names starting with "@" and names that Shift-JIS (CP932) cannot hold are left out.
std::vector<FontFamilyEntry> InstalledFontFamilies();

// A font as the class library's canvas describes it: the face name and the height in pixels, positive
// for the cell height (ascent plus descent), negative for the em height; then the style.
struct TextFont {
  std::string name;
  int32_t height = 0;
  bool bold = false, italic = false, underline = false, strikeOut = false;
};

// The canvas's text metrics of a font in whole pixels; all 0 when no usable font is found.
struct TextMetrics {
  int32_t height = 0;  // ascent plus descent
  int32_t ascent = 0;
  int32_t descent = 0;
};

// 32-bit pixels 0xAARRGGBB, rows of `width` pixels top first.
struct TextSurface {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// A one-bit bitmap in the layout of QImage::Format_Mono: rows of `stride` bytes, the leftmost pixel in
// the highest bit. Ink is written as set bits when `inkSet`, else as clear bits.
struct MonoSurface {
  uint8_t* bits = nullptr;
  int32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool inkSet = false;
};

TextMetrics FontMetrics(const TextFont& font);

// The advance width in pixels of one line of UTF-8 text (along the column for "@" fonts); 0 when no
// usable font is found.
int32_t TextWidth(const TextFont& font, std::string_view text);

// Draws one line of UTF-8 text with the top of its cell at y and its pen starting at x, blending `colour`
// (0x00RRGGBB) into the colour channels by glyph coverage; alpha bytes stay. Clipped to the surface;
// draws nothing when no usable font is found.
void DrawTextLine(TextSurface& surface, const TextFont& font, int32_t x, int32_t y, std::string_view text,
                  uint32_t colour);

// Draws one line of UTF-8 text monochrome with its pen starting at x on the baseline y, with underline and
// strike-out of the font. Clipped to the bitmap; draws nothing when no usable font is found. Glyphs come
// from the engine's cache after their first use at a size.
void DrawTextMono(MonoSurface& surface, const TextFont& font, int32_t x, int32_t baseline,
                  std::string_view text);

// Where DrawTextMono can ink `text`: a box of bitmap pixels with the pen at 0 on baseline 0 (x right, y
// down), right and bottom exclusive, that holds every glyph's bitmap and the underline and strike-out
// bars; empty (all 0) when nothing is inked or no usable font is found. Renders the glyphs into the
// engine's cache as DrawTextMono does, so that a draw that follows finds them there.
struct MonoInk {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return left >= right || top >= bottom; }
};
MonoInk MonoTextInk(const TextFont& font, std::string_view text);

}  // namespace quillory::platform
