#include "platform/Textengine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <compare>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Codepage.h"

namespace quillory::platform {
namespace {

// The fixed-pitch gothic faces map to the fixed-pitch Noto face, whose Latin letters are half an em wide
// as theirs are. The text image spells the gothic face without its space.
struct FontMapping {
  std::string_view windowsName, family;
};
constexpr FontMapping kFontTable[] = {
    {"ＭＳ ゴシック", "Noto Sans Mono CJK JP"}, {"ＭＳゴシック", "Noto Sans Mono CJK JP"},
    {"MS Gothic", "Noto Sans Mono CJK JP"},     {"ＭＳ Ｐゴシック", "Noto Sans CJK JP"},
    {"MS PGothic", "Noto Sans CJK JP"},         {"MS UI Gothic", "Noto Sans CJK JP"},
    {"メイリオ", "Noto Sans CJK JP"},           {"Meiryo", "Noto Sans CJK JP"},
    {"ＭＳ 明朝", "Noto Serif CJK JP"},         {"MS Mincho", "Noto Serif CJK JP"},
    {"ＭＳ Ｐ明朝", "Noto Serif CJK JP"},       {"MS PMincho", "Noto Serif CJK JP"},
};

// Outlines only, hinted: the advances come out in whole pixels as the class library's canvas gives them.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
// The slant of the canvas's simulated italic, as a 16.16 shear.
constexpr FT_Fixed kItalicShear = 0x3333;  // 0.2
// Rendered monochrome glyphs kept at most; the cache starts afresh beyond this.
constexpr size_t kGlyphCacheBytes = size_t{64} << 20;

struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDone>;
struct HbFontDone {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
using HbFontPtr = std::unique_ptr<hb_font_t, HbFontDone>;

struct OpenFace {
  FacePtr face;
  HbFontPtr hb;
};

// A face set to the size and style of a TextFont.
struct SizedFace {
  FT_Face face = nullptr;
  hb_font_t* hb = nullptr;
  HbFontPtr wide;                            // owns `hb` when the size needs the exact advances
  int64_t ascent = 0, descent = 0;           // whole pixels of the cell
  bool vertical = false;                     // an "@" name
  bool emboldened = false, slanted = false;  // style the face lacks, simulated on the outline
};

// One glyph as laid out on the line, in 26.6 pixels: its pen position along the line and, for upright
// glyphs of a vertical font, the shaper's offsets from the vertical origin.
struct PlacedGlyph {
  uint32_t index = 0;
  int64_t pen = 0;
  int64_t offsetX = 0, offsetY = 0;
  bool upright = false;
};

struct GlyphKey {
  FT_Face face;
  FT_F26Dot6 size;
  uint32_t index;
  bool upright, emboldened, slanted;
  int64_t offsetX, offsetY;
  auto operator<=>(const GlyphKey&) const = default;
};

// A monochrome glyph image, rows of `pitch` bytes, leftmost pixel in the highest bit; `left` and `top` as
// FreeType gives them (from the origin, y upwards).
struct MonoGlyph {
  int32_t left = 0, top = 0, width = 0, rows = 0, pitch = 0;
  std::vector<uint8_t> bits;
};

// The FreeType library, the faces opened so far by family and weight (a face that could not be opened is
// remembered as null so that it is looked for once) and the monochrome glyph cache.
class Engine {
 public:
  ~Engine() {
    glyphs_.clear();
    faces_.clear();
    if (library_) FT_Done_FreeType(library_);
  }

  std::mutex lock;

  OpenFace* Face(const std::string& family, bool bold) {
    auto it = faces_.find({family, bold});
    if (it == faces_.end()) it = faces_.emplace(std::make_pair(family, bold), Open(family, bold)).first;
    return it->second.face ? &it->second : nullptr;
  }

  // The cached monochrome image of the glyph, rendered on first use; null when it cannot be rendered.
  const MonoGlyph* Glyph(const GlyphKey& key);

 private:
  OpenFace Open(const std::string& family, bool bold) {
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return {};
    }
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return {};
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face) != 0) face = nullptr;
    }
    FcPatternDestroy(match);
    if (!face) return {};
    OpenFace open{FacePtr(face), HbFontPtr(hb_ft_font_create_referenced(face))};
    hb_ft_font_set_load_flags(open.hb.get(), kLoadFlags);
    return open;
  }

  FT_Library library_ = nullptr;
  std::map<std::pair<std::string, bool>, OpenFace> faces_;
  std::map<GlyphKey, std::optional<MonoGlyph>> glyphs_;
  size_t glyphBytes_ = 0;
};

// The shaper's FreeType glyph advances pass through a 32-bit 16.16 number, which turns negative from
// 32768 pixels on. Faces that large take their advances from FreeType here, in 64 bits, and the rest
// (contours, extents, kerning) from the shaper's font they are made from.
hb_position_t Advance26(FT_Face face, hb_codepoint_t glyph, FT_Int32 flags) {
  FT_Fixed v = 0;
  if (FT_Get_Advance(face, glyph, flags, &v) != 0) return 0;
  return static_cast<hb_position_t>(std::clamp<int64_t>((int64_t{v} + 512) >> 10, 0, INT32_MAX));
}

void HorizontalAdvances(hb_font_t*, void* face, unsigned count, const hb_codepoint_t* glyph,
                        unsigned glyphStride, hb_position_t* advance, unsigned advanceStride, void*) {
  for (unsigned i = 0; i < count; ++i) {
    *advance = Advance26(static_cast<FT_Face>(face), *glyph, kLoadFlags);
    glyph = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(glyph) + glyphStride);
    advance = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(advance) + advanceStride);
  }
}

// Down the column: negative, as the shaper counts y upwards.
void VerticalAdvances(hb_font_t*, void* face, unsigned count, const hb_codepoint_t* glyph,
                      unsigned glyphStride, hb_position_t* advance, unsigned advanceStride, void*) {
  for (unsigned i = 0; i < count; ++i) {
    *advance = -Advance26(static_cast<FT_Face>(face), *glyph, kLoadFlags | FT_LOAD_VERTICAL_LAYOUT);
    glyph = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(glyph) + glyphStride);
    advance = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(advance) + advanceStride);
  }
}

hb_font_funcs_t* ExactAdvanceFuncs() {
  static hb_font_funcs_t* const funcs = [] {
    hb_font_funcs_t* f = hb_font_funcs_create();
    hb_font_funcs_set_glyph_h_advances_func(f, HorizontalAdvances, nullptr, nullptr);
    hb_font_funcs_set_glyph_v_advances_func(f, VerticalAdvances, nullptr, nullptr);
    hb_font_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// Whether a glyph of the face at its current size may advance by 16384 pixels or more (hinting adds a
// pixel or two at most, so that half the limit leaves room to spare).
bool MayAdvanceFar(FT_Face face) {
  const int64_t widest = std::max<int64_t>(face->max_advance_width, face->max_advance_height);
  return int64_t{face->size->metrics.x_ppem} * widest >= int64_t{16384} * face->units_per_EM;
}

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

// Sizes the face for a canvas font height as the class library does: a positive height is the cell
// (the Windows ascent plus descent of the font), a negative one the em. Nothing when the size cannot be set.
std::optional<SizedFace> Size(Engine& engine, const TextFont& font) {
  if (font.height == 0) return std::nullopt;
  OpenFace* open = engine.Face(FontFamilyFor(font.name), font.bold);
  if (!open) return std::nullopt;
  FT_Face face = open->face.get();
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  int64_t ascent = face->ascender, descent = -face->descender;
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) ascent = os2->usWinAscent, descent = os2->usWinDescent;
  const int64_t cell = ascent + descent, em = face->units_per_EM;
  if (cell <= 0 || em <= 0) return std::nullopt;
  const int64_t h = std::abs(int64_t{font.height});
  const int64_t unitsOfHeight = font.height > 0 ? cell : em;
  const int64_t em64 = (h * 64 * em + unitsOfHeight / 2) / unitsOfHeight;
  if (em64 <= 0 || em64 > INT32_MAX || FT_Set_Char_Size(face, 0, em64, 72, 72) != 0) return std::nullopt;
  hb_ft_font_changed(open->hb.get());
  SizedFace sized;
  sized.face = face;
  sized.hb = open->hb.get();
  if (MayAdvanceFar(face)) {
    // A font made from the sized one takes over its scale now; it lives as long as this size.
    sized.wide.reset(hb_font_create_sub_font(sized.hb));
    hb_font_set_funcs(sized.wide.get(), ExactAdvanceFuncs(), face, nullptr);
    sized.hb = sized.wide.get();
  }
  sized.ascent = (h * ascent + unitsOfHeight / 2) / unitsOfHeight;
  sized.descent = (h * descent + unitsOfHeight / 2) / unitsOfHeight;
  sized.vertical = !font.name.empty() && font.name[0] == '@';
  sized.emboldened = font.bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  sized.slanted = font.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  return sized;
}

// Whether a vertical font stands the character upright: the characters the system code page holds in two
// bytes (full-width), as against ASCII, Latin and half-width katakana.
bool StandsUpright(char32_t c) {
  if (c >= 0xFF61 && c <= 0xFF9F) return false;
  if (c >= 0xFFE8 && c <= 0xFFEE) return false;
  if (c >= 0x2000) return true;
  if ((c >= 0x391 && c <= 0x3C9) || (c >= 0x401 && c <= 0x451)) return true;
  switch (c) {
    case 0xA7:
    case 0xA8:
    case 0xB0:
    case 0xB1:
    case 0xB4:
    case 0xB6:
    case 0xD7:
    case 0xF7:
      return true;
    default:
      return false;
  }
}

// The code point starting at text[i] and the length of its UTF-8 sequence; a byte that starts no valid
// sequence counts as one character of its own.
std::pair<char32_t, size_t> DecodeAt(std::string_view text, size_t i) {
  const auto b = static_cast<uint8_t>(text[i]);
  const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return {0xFFFD, 1};
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto t = static_cast<uint8_t>(text[i + k]);
    if ((t >> 6) != 2) return {0xFFFD, 1};
    c = c << 6 | (t & 0x3F);
  }
  return {c, length};
}

// Shapes text[start, start + length) with the rest of the text as context and appends its glyphs from pen
// `pen`; returns the pen after the segment. Upright segments run top to bottom with `vert` and `vrt2`.
int64_t ShapeSegment(const SizedFace& sized, std::string_view text, size_t start, size_t length, bool upright,
                     int64_t pen, std::vector<PlacedGlyph>& out) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                     static_cast<int>(length));
  hb_buffer_guess_segment_properties(buffer);
  static const hb_feature_t kVertical[] = {{HB_TAG('v', 'e', 'r', 't'), 1, 0, ~0u},
                                           {HB_TAG('v', 'r', 't', '2'), 1, 0, ~0u}};
  if (upright) hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
  hb_shape(sized.hb, buffer, upright ? kVertical : nullptr, upright ? 2 : 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  for (unsigned i = 0; i < count; ++i) {
    if (upright) {
      out.push_back({info[i].codepoint, pen, int64_t{pos[i].x_offset}, int64_t{pos[i].y_offset}, true});
      pen -= pos[i].y_advance;
    } else {
      out.push_back({info[i].codepoint, pen + pos[i].x_offset, 0, int64_t{pos[i].y_offset}, false});
      pen += pos[i].x_advance;
    }
  }
  hb_buffer_destroy(buffer);
  return pen;
}

// Lays the line out; returns its advance in 26.6 pixels. A horizontal font shapes the line as one
// segment; a vertical one splits it where characters change between upright and lying.
int64_t Layout(const SizedFace& sized, std::string_view text, std::vector<PlacedGlyph>& out) {
  if (text.size() > INT_MAX) text = text.substr(0, INT_MAX);
  if (!sized.vertical) return ShapeSegment(sized, text, 0, text.size(), false, 0, out);
  int64_t pen = 0;
  size_t start = 0;
  bool upright = false;
  for (size_t i = 0; i < text.size();) {
    const auto [c, length] = DecodeAt(text, i);
    const bool u = StandsUpright(c);
    if (i > start && u != upright) {
      pen = ShapeSegment(sized, text, start, i - start, upright, pen, out);
      start = i;
    }
    upright = u;
    i += length;
  }
  if (start < text.size()) pen = ShapeSegment(sized, text, start, text.size() - start, upright, pen, out);
  return pen;
}

// Loads the glyph into the face's slot and applies the simulated style and, for upright glyphs, the
// quarter turn anticlockwise that puts the glyph's top towards the start of the line, with its vertical
// origin at the pen on the line's centre. False when the glyph has no outline.
bool LoadOutline(FT_Face face, uint32_t index, bool upright, bool emboldened, bool slanted, int64_t offsetX,
                 int64_t offsetY) {
  if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline* outline = &slot->outline;
  if (emboldened) FT_Outline_EmboldenXY(outline, std::max<FT_Pos>(face->size->metrics.x_ppem * 2, 1), 0);
  if (slanted) {
    FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
    FT_Outline_Transform(outline, &shear);
  }
  if (upright) {
    FT_Matrix turn{0, -0x10000, 0x10000, 0};
    FT_Outline_Transform(outline, &turn);
    FT_Outline_Translate(outline, static_cast<FT_Pos>(-offsetY), static_cast<FT_Pos>(offsetX));
  }
  return true;
}

const MonoGlyph* Engine::Glyph(const GlyphKey& key) {
  auto it = glyphs_.find(key);
  if (it == glyphs_.end()) {
    std::optional<MonoGlyph> glyph;
    if (LoadOutline(key.face, key.index, key.upright, key.emboldened, key.slanted, key.offsetX,
                    key.offsetY) &&
        FT_Render_Glyph(key.face->glyph, FT_RENDER_MODE_MONO) == 0) {
      const FT_GlyphSlot slot = key.face->glyph;
      const FT_Bitmap& b = slot->bitmap;
      if (b.pixel_mode == FT_PIXEL_MODE_MONO && b.pitch >= 0) {
        glyph.emplace();
        glyph->left = slot->bitmap_left, glyph->top = slot->bitmap_top;
        glyph->width = static_cast<int32_t>(b.width), glyph->rows = static_cast<int32_t>(b.rows);
        glyph->pitch = b.pitch;
        glyph->bits.assign(b.buffer, b.buffer + size_t(b.pitch) * b.rows);
      }
    }
    const size_t bytes = glyph ? glyph->bits.size() + sizeof(MonoGlyph) : sizeof(MonoGlyph);
    if (glyphBytes_ + bytes > kGlyphCacheBytes) {
      glyphs_.clear();
      glyphBytes_ = 0;
    }
    glyphBytes_ += bytes;
    it = glyphs_.emplace(key, std::move(glyph)).first;
  }
  return it->second ? &*it->second : nullptr;
}

int64_t Round26(int64_t v) { return (v + 32) >> 6; }

// The line's centre, where upright glyphs of a vertical font stand, from the baseline: halfway between the
// top and the bottom of the cell.
int64_t CentreFromBaseline(const SizedFace& sized) { return (sized.descent - sized.ascent) / 2; }

// The underline and strike-out bars as (top, thickness) from the baseline, y downwards, in pixels.
std::pair<int64_t, int64_t> UnderlineBar(const SizedFace& sized) {
  const FT_Face face = sized.face;
  const int64_t scale = face->size->metrics.y_scale;  // 16.16 from font units to 26.6
  const int64_t thickness = std::max<int64_t>(1, Round26(FT_MulFix(face->underline_thickness, scale)));
  const int64_t position = -Round26(FT_MulFix(face->underline_position, scale));
  return {position - thickness / 2, thickness};
}

std::pair<int64_t, int64_t> StrikeBar(const SizedFace& sized) {
  const FT_Face face = sized.face;
  const int64_t scale = face->size->metrics.y_scale;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (!os2 || os2->yStrikeoutSize <= 0) return {-sized.ascent / 3, UnderlineBar(sized).second};
  const int64_t thickness = std::max<int64_t>(1, Round26(FT_MulFix(os2->yStrikeoutSize, scale)));
  return {-Round26(FT_MulFix(os2->yStrikeoutPosition, scale)), thickness};
}

// Writes ink into the bits of one byte of a row: set or cleared.
void Ink(uint8_t& byte, uint8_t bits, bool inkSet) {
  if (inkSet)
    byte |= bits;
  else
    byte &= static_cast<uint8_t>(~bits);
}

// Writes the set bits of a monochrome glyph as ink with its top-left pixel at (left, top), clipped.
void BlitMono(MonoSurface& s, const MonoGlyph& g, int64_t left, int64_t top) {
  for (int32_t r = 0; r < g.rows; ++r) {
    const int64_t y = top + r;
    if (y < 0) continue;
    if (y >= s.height) break;
    const uint8_t* src = g.bits.data() + size_t(r) * g.pitch;
    uint8_t* dst = s.bits + y * s.stride;
    for (int32_t k = 0; k * 8 < g.width; ++k) {
      if (src[k] == 0) continue;
      const int64_t x = left + 8 * int64_t{k};
      const int64_t lo = std::max<int64_t>(0, -x);
      const int64_t hi = std::min<int64_t>({8, s.width - x, g.width - 8 * int64_t{k}});
      if (lo >= hi) continue;
      const auto keep = static_cast<uint8_t>((0xFFu >> lo) & (0xFFu << (8 - hi)));
      const uint8_t b = src[k] & keep;
      if (b == 0) continue;
      const int64_t xb = x >= 0 ? x / 8 : -((-x + 7) / 8);
      const int shift = static_cast<int>(x - xb * 8);
      if (xb >= 0) Ink(dst[xb], static_cast<uint8_t>(b >> shift), s.inkSet);
      if (shift > 0 && xb + 1 < s.stride) Ink(dst[xb + 1], static_cast<uint8_t>(b << (8 - shift)), s.inkSet);
    }
  }
}

// Inks the rectangle [left, right) x [top, top + rows), clipped.
void FillMono(MonoSurface& s, int64_t left, int64_t right, int64_t top, int64_t rows) {
  left = std::max<int64_t>(left, 0);
  right = std::min<int64_t>(right, s.width);
  for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(top + rows, s.height); ++y)
    for (int64_t x = left; x < right; ++x)
      Ink(s.bits[y * s.stride + x / 8], static_cast<uint8_t>(0x80u >> (x % 8)), s.inkSet);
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

int32_t ToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

std::string FontFamilyFor(std::string_view windowsName) {
  if (!windowsName.empty() && windowsName[0] == '@') windowsName.remove_prefix(1);
  for (const FontMapping& m : kFontTable)
    if (m.windowsName == windowsName) return std::string(m.family);
  return std::string(windowsName);
}

TextMetrics FontMetrics(const TextFont& font) {
  Engine& engine = TheEngine();
  std::lock_guard guard(engine.lock);
  const std::optional<SizedFace> sized = Size(engine, font);
  if (!sized) return {};
  return {ToInt32(sized->ascent + sized->descent), ToInt32(sized->ascent), ToInt32(sized->descent)};
}

int32_t TextWidth(const TextFont& font, std::string_view text) {
  Engine& engine = TheEngine();
  std::lock_guard guard(engine.lock);
  const std::optional<SizedFace> sized = Size(engine, font);
  if (!sized) return 0;
  std::vector<PlacedGlyph> glyphs;
  return ToInt32(Round26(Layout(*sized, text, glyphs)));
}

void DrawTextLine(TextSurface& surface, const TextFont& font, int32_t x, int32_t y, std::string_view text,
                  uint32_t colour) {
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0) return;
  Engine& engine = TheEngine();
  std::lock_guard guard(engine.lock);
  const std::optional<SizedFace> sized = Size(engine, font);
  if (!sized) return;
  const int64_t baseline = int64_t{y} + sized->ascent;
  std::vector<PlacedGlyph> glyphs;
  Layout(*sized, text, glyphs);
  for (const PlacedGlyph& g : glyphs) {
    if (!LoadOutline(sized->face, g.index, g.upright, sized->emboldened, sized->slanted, g.offsetX,
                     g.offsetY) ||
        FT_Render_Glyph(sized->face->glyph, FT_RENDER_MODE_NORMAL) != 0)
      continue;
    const FT_GlyphSlot slot = sized->face->glyph;
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
    const int64_t left = int64_t{x} + Round26(g.pen) + slot->bitmap_left;
    const int64_t line = g.upright ? baseline + CentreFromBaseline(*sized) : baseline - Round26(g.offsetY);
    BlendGlyph(surface, slot->bitmap, left, line - slot->bitmap_top, colour);
  }
}

namespace {

// Calls `ink(glyph, left, top)` for every monochrome glyph of `text` with its pen starting at 0 on
// baseline 0 (left and top of the glyph's bitmap, y downwards), then `bar(left, right, top, rows)` for
// the underline and strike-out bars of the font; returns nothing when no usable font is found. Holds
// the engine's lock meanwhile.
template <typename Glyph, typename Bar>
bool ForEachMonoInk(const TextFont& font, std::string_view text, Glyph ink, Bar bar) {
  Engine& engine = TheEngine();
  std::lock_guard guard(engine.lock);
  const std::optional<SizedFace> sized = Size(engine, font);
  if (!sized) return false;
  std::vector<PlacedGlyph> glyphs;
  const int64_t advance = Round26(Layout(*sized, text, glyphs));
  const FT_F26Dot6 size = sized->face->size->metrics.x_scale;
  for (const PlacedGlyph& g : glyphs) {
    const GlyphKey key{sized->face,
                       size,
                       g.index,
                       g.upright,
                       sized->emboldened,
                       sized->slanted,
                       g.upright ? g.offsetX : 0,
                       g.upright ? g.offsetY : 0};
    const MonoGlyph* glyph = engine.Glyph(key);
    if (!glyph) continue;
    const int64_t line = g.upright ? CentreFromBaseline(*sized) : -Round26(g.offsetY);
    ink(*glyph, Round26(g.pen) + glyph->left, line - glyph->top);
  }
  if (font.underline) {
    const auto [top, rows] = UnderlineBar(*sized);
    bar(int64_t{0}, advance, top, rows);
  }
  if (font.strikeOut) {
    const auto [top, rows] = StrikeBar(*sized);
    bar(int64_t{0}, advance, top, rows);
  }
  return true;
}

}  // namespace

void DrawTextMono(MonoSurface& surface, const TextFont& font, int32_t x, int32_t baseline,
                  std::string_view text) {
  if (!surface.bits || surface.width <= 0 || surface.height <= 0 || surface.stride < (surface.width + 7) / 8)
    return;
  ForEachMonoInk(
      font, text,
      [&](const MonoGlyph& glyph, int64_t left, int64_t top) {
        BlitMono(surface, glyph, int64_t{x} + left, int64_t{baseline} + top);
      },
      [&](int64_t left, int64_t right, int64_t top, int64_t rows) {
        FillMono(surface, int64_t{x} + left, int64_t{x} + right, int64_t{baseline} + top, rows);
      });
}

MonoInk MonoTextInk(const TextFont& font, std::string_view text) {
  MonoInk box{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  const auto add = [&box](int64_t left, int64_t right, int64_t top, int64_t bottom) {
    if (left >= right || top >= bottom) return;
    box = {std::min(box.left, left), std::min(box.top, top), std::max(box.right, right),
           std::max(box.bottom, bottom)};
  };
  ForEachMonoInk(
      font, text,
      [&](const MonoGlyph& glyph, int64_t left, int64_t top) {
        add(left, left + glyph.width, top, top + glyph.rows);
      },
      [&](int64_t left, int64_t right, int64_t top, int64_t rows) { add(left, right, top, top + rows); });
  return box.left <= box.right ? box : MonoInk{};
}

std::vector<FontFamilyEntry> InstalledFontFamilies() {
  constexpr uint8_t kShiftJisCharset = 128;
  std::map<std::string, uint8_t> names;
  auto add = [&names](std::string name, uint8_t charset) {
    if (name.empty() || name[0] == '@') return;
    size_t replaced = 0;
    Utf8ToCp932(name, &replaced);
    if (replaced != 0) return;
    uint8_t& kept = names[std::move(name)];
    kept = std::max(kept, charset);
  };
  for (const FontMapping& mapping : kFontTable) add(std::string(mapping.windowsName), kShiftJisCharset);
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcLangSet* langs = nullptr;
      const bool japanese = FcPatternGetLangSet(fonts->fonts[i], FC_LANG, 0, &langs) == FcResultMatch &&
                            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
      FcChar8* family = nullptr;
      for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
        add(reinterpret_cast<const char*>(family), japanese ? kShiftJisCharset : 0);
    }
    FcFontSetDestroy(fonts);
  }
  std::vector<FontFamilyEntry> list;
  list.reserve(names.size());
  for (auto& [name, charset] : names) list.push_back({name, charset});
  return list;
}

}  // namespace quillory::platform
