#include "platform/Textengine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quillory::platform {
namespace {

// The fixed-pitch gothic faces map to the fixed-pitch Noto face, whose Latin letters are half an em wide
// as theirs are. The text image spells the gothic face without its space.
struct FontMapping {
  std::string_view windowsName, family;
};
constexpr FontMapping kFontTable[] = {
    {"ＭＳ ゴシック", "Noto Sans Mono CJK JP"}, {"ＭＳゴシック", "Noto Sans Mono CJK JP"},
    {"ＭＳ Ｐゴシック", "Noto Sans CJK JP"},    {"MS UI Gothic", "Noto Sans CJK JP"},
    {"ＭＳ 明朝", "Noto Serif CJK JP"},         {"ＭＳ Ｐ明朝", "Noto Serif CJK JP"},
};

// Outlines only, hinted: the advances come out in whole pixels as the class library's canvas gives them.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDone>;

// The FreeType library and the faces opened so far, by family; a family that could not be opened is
// remembered as null so that it is looked for once.
class Engine {
 public:
  ~Engine() {
    faces_.clear();
    if (library_) FT_Done_FreeType(library_);
  }

  std::mutex lock;

  FT_Face Face(const std::string& family) {
    auto it = faces_.find(family);
    if (it == faces_.end()) it = faces_.emplace(family, Open(family)).first;
    return it->second.get();
  }

 private:
  FacePtr Open(const std::string& family) {
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face) != 0) face = nullptr;
    }
    FcPatternDestroy(match);
    return FacePtr(face);
  }

  FT_Library library_ = nullptr;
  std::map<std::string, FacePtr> faces_;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

// Sizes the face for a canvas font height as the class library does: a positive height is the cell
// (the Windows ascent plus descent of the font), a negative one the em. Returns the ascent in pixels, or
// nothing when the size cannot be set.
std::optional<int64_t> SetHeight(FT_Face face, int32_t height) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  int64_t ascent = face->ascender, descent = -face->descender;
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) ascent = os2->usWinAscent, descent = os2->usWinDescent;
  const int64_t cell = ascent + descent, em = face->units_per_EM;
  if (cell <= 0 || em <= 0 || height == 0) return std::nullopt;
  const int64_t h = std::abs(int64_t{height});
  const int64_t unitsOfHeight = height > 0 ? cell : em;
  const int64_t em64 = (h * 64 * em + unitsOfHeight / 2) / unitsOfHeight;
  if (FT_Set_Char_Size(face, 0, em64, 72, 72) != 0) return std::nullopt;
  return (h * ascent + unitsOfHeight / 2) / unitsOfHeight;
}

// Shapes the line with the face at its size and calls glyph(index, x, y) for each glyph with its origin
// in 26.6 pixels from the pen start (y upwards); returns the advance of the line in 26.6 pixels.
template <class Glyph>
int64_t Shape(FT_Face face, std::string_view text, Glyph&& glyph) {
  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_ft_font_set_load_flags(font, kLoadFlags);
  hb_buffer_t* buffer = hb_buffer_create();
  const int length = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
  hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  int64_t pen = 0;
  for (unsigned i = 0; i < count; ++i) {
    glyph(info[i].codepoint, pen + pos[i].x_offset, int64_t{pos[i].y_offset});
    pen += pos[i].x_advance;
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  return pen;
}

uint32_t BlendChannel(uint32_t dest, uint32_t colour, uint32_t coverage) {
  return (dest * (255 - coverage) + colour * coverage + 127) / 255;
}

// Blends the colour into the surface under the 8-bit coverage of a rendered glyph at (left, top).
void BlendGlyph(TextSurface& surface, const FT_Bitmap& bitmap, int64_t left, int64_t top, uint32_t colour) {
  for (int64_t r = std::max<int64_t>(0, -top); r < bitmap.rows && top + r < surface.height; ++r) {
    const uint8_t* coverage = bitmap.buffer + r * bitmap.pitch;
    uint32_t* row = surface.pixels + (top + r) * surface.width;
    for (int64_t c = std::max<int64_t>(0, -left); c < bitmap.width && left + c < surface.width; ++c) {
      const uint32_t k = coverage[c];
      if (k == 0) continue;
      uint32_t& p = row[left + c];
      uint32_t out = p & 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8)
        out |= BlendChannel((p >> shift) & 0xFF, (colour >> shift) & 0xFF, k) << shift;
      p = out;
    }
  }
}

}  // namespace

std::string FontFamilyFor(std::string_view windowsName) {
  for (const FontMapping& m : kFontTable)
    if (m.windowsName == windowsName) return std::string(m.family);
  return std::string(windowsName);
}

int32_t TextWidth(const TextFont& font, std::string_view text) {
  Engine& engine = TheEngine();
  std::lock_guard guard(engine.lock);
  FT_Face face = engine.Face(FontFamilyFor(font.name));
  if (!face || !SetHeight(face, font.height)) return 0;
  const int64_t advance = Shape(face, text, [](uint32_t, int64_t, int64_t) {});
  return static_cast<int32_t>(std::clamp<int64_t>((advance + 32) >> 6, INT32_MIN, INT32_MAX));
}

void DrawTextLine(TextSurface& surface, const TextFont& font, int32_t x, int32_t y, std::string_view text,
                  uint32_t colour) {
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0) return;
  Engine& engine = TheEngine();
  std::lock_guard guard(engine.lock);
  FT_Face face = engine.Face(FontFamilyFor(font.name));
  if (!face) return;
  const std::optional<int64_t> ascent = SetHeight(face, font.height);
  if (!ascent) return;
  const int64_t baseline = int64_t{y} + *ascent;
  Shape(face, text, [&](uint32_t index, int64_t originX, int64_t originY) {
    if (FT_Load_Glyph(face, index, kLoadFlags | FT_LOAD_RENDER) != 0) return;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int64_t left = int64_t{x} + ((originX + 32) >> 6) + slot->bitmap_left;
    const int64_t top = baseline - ((originY + 32) >> 6) - slot->bitmap_top;
    BlendGlyph(surface, slot->bitmap, left, top, colour);
  });
}

}  // namespace quillory::platform
