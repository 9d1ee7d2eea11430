#include "parts/Metaplayer.h"

#include <uemf.h>
#include <uemf_endian.h>
#include <uemf_safe.h>
#include <uwmf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "core/Binio.h"
#include "core/Picfile.h"
#include "platform/Canvas.h"
#include "platform/Codepage.h"
#include "platform/Textengine.h"

namespace quillory {
namespace {

using Bytes = std::span<const uint8_t>;
using platform::Canvas;
using platform::CanvasPoint;

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kEmfHeaderSize = 88;           // up to and including szlMillimeters
constexpr int32_t kScreenDpi = 96;
constexpr int32_t kDefaultTwipsPerInch = 1440;
constexpr size_t kMaxSaveDepth = 1024;
constexpr size_t kMaxPaletteEntries = 256;
// Nothing a picture of at most 10000 pixels a side shows lies further out; beyond this the rasteriser's
// fixed-point coordinates would overflow.
constexpr double kCoordinateLimit = 1e6;
// The largest DIB a blit decodes (128 MiB of pixels).
constexpr uint64_t kMaxDibPixels = uint64_t{1} << 25;

// 0x00BBGGRR as the metafile stores colours, to 0x00RRGGBB.
uint32_t FromColorRef(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  const int64_t p = a * b;
  const int64_t q = (p >= 0) == (c > 0) ? (std::abs(p) + std::abs(c) / 2) / std::abs(c)
                                        : -((std::abs(p) + std::abs(c) / 2) / std::abs(c));
  return static_cast<int32_t>(std::clamp<int64_t>(q, 0, INT32_MAX));
}

// --- headers ---------------------------------------------------------------------------------------

// The EMF header record (the fields the player reads; offsets from the record start):
//   0 iType (1)  4 nSize  8 rclBounds (4 x i32)  24 rclFrame (4 x i32, 0.01 mm)  40 dSignature " EMF"
//   44 nVersion  48 nBytes  52 nRecords  56 nHandles u16  58 sReserved  60 nDescription
//   64 offDescription  68 nPalEntries  72 szlDevice (2 x i32, pixels)  80 szlMillimeters (2 x i32)
struct EmfHeader {
  int32_t bounds[4] = {};
  int32_t frame[4] = {};
  uint16_t handles = 0;
  int32_t device[2] = {};
  int32_t millimetres[2] = {};
};

std::optional<EmfHeader> ReadEmfHeader(Bytes bytes) {
  MemorySource source(bytes);
  ByteReader in(source);
  const uint32_t type = in.U32();
  const uint32_t size = in.U32();
  EmfHeader h;
  for (int32_t& v : h.bounds) v = in.I32();
  for (int32_t& v : h.frame) v = in.I32();
  const uint32_t signature = in.U32();
  in.Skip(12);
  h.handles = in.U16();
  in.Skip(14);
  for (int32_t& v : h.device) v = in.I32();
  for (int32_t& v : h.millimetres) v = in.I32();
  if (!in.Ok() || type != U_EMR_HEADER || signature != kEmfSignature || size < kEmfHeaderSize)
    return std::nullopt;
  return h;
}

// The placeable header (22 bytes) and the WMF header (18 bytes) after it:
//   0 key 0x9AC6CDD7  4 hmf  6 bbox left, top, right, bottom (i16)  14 units per inch  16 reserved u32
//   20 checksum; then 22 type  24 header words  26 version  28 size in words  32 objects  34 max record
//   38 parameters
struct WmfHeader {
  int16_t bbox[4] = {};
  uint16_t inch = 0;
  uint16_t objects = 0;
  size_t recordsStart = 0;
};

std::optional<WmfHeader> ReadWmfHeader(Bytes bytes) {
  U_WMRPLACEABLE placeable{};
  U_WMRHEADER header{};
  const char* base = reinterpret_cast<const char*>(bytes.data());
  const int size = wmfheader_get(base, base + bytes.size(), &placeable, &header);
  if (size <= 0 || placeable.Key != 0x9AC6CDD7u) return std::nullopt;
  MemorySource source(bytes);
  ByteReader in(source, 6);
  WmfHeader h;
  for (int16_t& v : h.bbox) v = in.I16();
  h.inch = in.U16();
  in.Seek(32);
  h.objects = in.U16();
  if (!in.Ok()) return std::nullopt;
  h.recordsStart = static_cast<size_t>(size);
  return h;
}

// --- walkers ---------------------------------------------------------------------------------------

struct Record {
  uint32_t type = 0;  // EMF: iType; WMF: the function's low byte
  Bytes bytes;        // the whole record
};

// The record types the player reads, checked by libuemf before they are read (it warns on types it
// does not know, which are skipped unread anyway).
bool IsPlayedEmf(uint32_t type) {
  switch (type) {
    case U_EMR_HEADER:
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_SETWINDOWEXTEX:
    case U_EMR_SETWINDOWORGEX:
    case U_EMR_SETVIEWPORTEXTEX:
    case U_EMR_SETVIEWPORTORGEX:
    case U_EMR_EOF:
    case U_EMR_SETMAPMODE:
    case U_EMR_SETBKMODE:
    case U_EMR_SETPOLYFILLMODE:
    case U_EMR_SETROP2:
    case U_EMR_SETTEXTALIGN:
    case U_EMR_SETTEXTCOLOR:
    case U_EMR_SETBKCOLOR:
    case U_EMR_MOVETOEX:
    case U_EMR_EXCLUDECLIPRECT:
    case U_EMR_INTERSECTCLIPRECT:
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX:
    case U_EMR_SAVEDC:
    case U_EMR_RESTOREDC:
    case U_EMR_SELECTOBJECT:
    case U_EMR_CREATEPEN:
    case U_EMR_CREATEBRUSHINDIRECT:
    case U_EMR_DELETEOBJECT:
    case U_EMR_ELLIPSE:
    case U_EMR_RECTANGLE:
    case U_EMR_ROUNDRECT:
    case U_EMR_ARC:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    case U_EMR_SELECTPALETTE:
    case U_EMR_CREATEPALETTE:
    case U_EMR_LINETO:
    case U_EMR_ARCTO:
    case U_EMR_SETARCDIRECTION:
    case U_EMR_BEGINPATH:
    case U_EMR_ENDPATH:
    case U_EMR_CLOSEFIGURE:
    case U_EMR_FILLPATH:
    case U_EMR_STROKEANDFILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_SELECTCLIPPATH:
    case U_EMR_ABORTPATH:
    case U_EMR_EXTSELECTCLIPRGN:
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_EXTCREATEFONTINDIRECTW:
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16:
    case U_EMR_EXTCREATEPEN:
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_MASKBLT:
    case U_EMR_PLGBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      return true;
    default:
      return false;
  }
}

// Visits every record up to EOF (or the end of the bytes); false when a record's size does not fit or
// the visitor finds it damaged.
template <class Visit>
bool WalkEmf(Bytes bytes, Visit&& visit) {
  const char* base = reinterpret_cast<const char*>(bytes.data());
  const char* limit = base + bytes.size();
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t left = bytes.size() - pos;
    MemorySource source(bytes.subspan(pos));
    ByteReader in(source);
    const uint32_t type = in.U32();
    const uint32_t size = in.U32();
    if (!in.Ok() || size < 8 || size % 4 != 0 || size > left) return false;
    // libuemf knows the types up to U_EMR_MAX; later ones are skipped unread. Its last argument says the
    // record is in this machine's byte order (no swapping).
    uint32_t checkedSize = 0, checkedType = 0;
    if (type >= U_EMR_MIN && type <= U_EMR_MAX &&
        (!U_emf_record_sizeok(base + pos, limit, &checkedSize, &checkedType, 1) || checkedSize != size))
      return false;
    if (IsPlayedEmf(type) && !U_emf_record_safe(base + pos)) return false;
    if (!visit(Record{type, bytes.subspan(pos, size)})) return false;
    if (type == U_EMR_EOF) break;
    pos += size;
  }
  return true;
}

template <class Visit>
bool WalkWmf(Bytes bytes, size_t start, Visit&& visit) {
  const char* base = reinterpret_cast<const char*>(bytes.data());
  const char* limit = base + bytes.size();
  for (size_t pos = start; pos < bytes.size();) {
    const size_t left = bytes.size() - pos;
    MemorySource source(bytes.subspan(pos));
    ByteReader in(source);
    const uint64_t size = uint64_t{in.U32()} * 2;
    const uint16_t function = in.U16();
    if (!in.Ok() || size < 6 || size > left) return false;
    if (U_WMRRECSAFE_get(base + pos, limit) != size) return false;
    const uint32_t type = function & U_WMR_MASK;
    if (!visit(Record{type, bytes.subspan(pos, static_cast<size_t>(size))})) return false;
    if (type == U_WMR_EOF) break;
    pos += static_cast<size_t>(size);
  }
  return true;
}

// Palette entries: R, G, B, flags bytes each.
std::vector<uint32_t> ReadPaletteEntries(ByteReader& in, uint32_t count) {
  std::vector<uint32_t> entries;
  if (uint64_t{count} * 4 > in.Remaining()) {
    in.Fail();
    return entries;
  }
  count = std::min<uint32_t>(count, kMaxPaletteEntries);
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t r = in.U8(), g = in.U8(), b = in.U8();
    in.Skip(1);
    entries.push_back(r << 16 | g << 8 | b);
  }
  return entries;
}

// --- DIBs ------------------------------------------------------------------------------------------

// A 16-bit pixel of 5 bits each of red, green and blue as 0x00RRGGBB.
uint32_t Rgb555(uint32_t v) {
  return BitFieldChannel(v, 0x7C00, 0) << 16 | BitFieldChannel(v, 0x3E0, 0) << 8 |
         BitFieldChannel(v, 0x1F, 0);
}

// Pixel x of a line of an old device bitmap of `bits` bits a pixel: below 8 bits packed from the high
// bits of each byte, else whole bytes, the lowest first.
uint32_t PlanePixel(const uint8_t* line, uint64_t x, uint32_t bits) {
  const uint64_t bit = x * bits;
  if (bits < 8) return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  uint32_t v = 0;
  for (uint32_t i = 0; i < bits / 8; ++i) v |= uint32_t{line[bit / 8 + i]} << (8 * i);
  return v;
}

struct Dib {
  int32_t width = 0;
  int32_t height = 0;
  bool bottomUp = false;
  std::vector<uint32_t> pixels;  // rows top first, 0xFFRRGGBB
};

// The source bitmap and mask of MASKBLT and PLGBLT: the fields from iUsageSrc to cbBitsMask, which both
// records lay out alike, read into the bitmaps (none for an empty one).
struct SourceWithMask {
  std::optional<Dib> dib, mask;
  int32_t xMask = 0, yMask = 0;
};

// How the colour indexes of a DIB of up to 8 bits find their colours: by its colour table of RGB entries
// (DIB_RGB_COLORS), of 16-bit indexes into `palette` (DIB_PAL_COLORS), or with no table, the pixel
// values themselves indexing `palette` (DIB_PAL_INDICES). `table`, when given, replaces the colours
// found that way (a mono brush reads only its bits).
struct DibColours {
  uint32_t usage = U_DIB_RGB_COLORS;
  const std::vector<uint32_t>* palette = nullptr;
  const std::vector<uint32_t>* table = nullptr;
};

// The colour table of a DIB of up to 8 bits; the reader stands at its start. Indexes beyond the palette
// are black.
std::vector<uint32_t> ReadColourTable(ByteReader& in, uint32_t count, const DibColours& colours) {
  switch (colours.usage) {
    case U_DIB_PAL_COLORS: {
      std::vector<uint32_t> table;
      table.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        const uint16_t index = in.U16();
        table.push_back(colours.palette && index < colours.palette->size() ? (*colours.palette)[index] : 0);
      }
      return table;
    }
    case U_DIB_PAL_INDICES:
      return colours.palette ? *colours.palette : std::vector<uint32_t>{};
    default:
      return ReadPaletteEntries(in, count);
  }
}

// A BITMAPINFO (header of 40, 52, 56, 108 or 124 bytes, then the colours) and its bits; `bits` empty
// takes them from after the colours (a packed DIB). Uncompressed 1, 4, 8, 16 (5-5-5), 24 and 32 bits;
// the pixels are opaque unless `keepAlpha` keeps the fourth byte of 32-bit ones. Nullopt when the
// header, the colour count or the bits' size is out of range, or memory runs out.
std::optional<Dib> DecodeDib(Bytes info, Bytes bits, const DibColours& colours = {}, bool keepAlpha = false) {
  MemorySource source(info);
  ByteReader in(source);
  const uint32_t headerSize = in.U32();
  const int32_t width = in.I32();
  const int32_t height = in.I32();
  const uint16_t planes = in.U16();
  const uint16_t bitCount = in.U16();
  const uint32_t compression = in.U32();
  in.Skip(12);
  const uint32_t used = in.U32();
  if (!in.Ok() ||
      (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124))
    return std::nullopt;
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1 || compression != U_BI_RGB)
    return std::nullopt;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return std::nullopt;
  const uint64_t tableEntries = bitCount <= 8 ? (used ? used : uint64_t{1} << bitCount) : used;
  if (bitCount <= 8 && tableEntries > (uint64_t{1} << bitCount)) return std::nullopt;
  // Palette-relative tables hold 16-bit indexes, or nothing at all.
  const uint64_t entrySize =
      bitCount > 8 || (colours.usage != U_DIB_PAL_COLORS && colours.usage != U_DIB_PAL_INDICES) ? 4
      : colours.usage == U_DIB_PAL_COLORS                                                       ? 2
                                                                                                : 0;
  const uint64_t coloursEnd = headerSize + tableEntries * entrySize;
  if (coloursEnd > info.size()) return std::nullopt;
  if (bits.empty()) bits = info.subspan(static_cast<size_t>(coloursEnd));
  const uint64_t rows = static_cast<uint64_t>(std::abs(int64_t{height}));
  const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32 * 4;
  if (stride * rows > bits.size() || uint64_t{static_cast<uint32_t>(width)} * rows > kMaxDibPixels)
    return std::nullopt;

  in.Seek(headerSize);
  std::vector<uint32_t> table;
  if (bitCount <= 8)
    table =
        colours.table ? *colours.table : ReadColourTable(in, static_cast<uint32_t>(tableEntries), colours);
  Dib dib;
  dib.width = width;
  dib.height = static_cast<int32_t>(rows);
  dib.bottomUp = height > 0;
  try {
    dib.pixels.resize(static_cast<size_t>(uint64_t{static_cast<uint32_t>(width)} * rows));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* row = bits.data() + stride * (dib.bottomUp ? rows - 1 - y : y);
    uint32_t* out = dib.pixels.data() + y * static_cast<uint32_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = 0;
      uint32_t alpha = 0xFF000000u;
      switch (bitCount) {
        case 1:
        case 4:
        case 8: {
          const uint32_t bit = static_cast<uint32_t>(x) * bitCount;
          const uint32_t index = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
          c = index < table.size() ? table[index] : 0;
          break;
        }
        case 16: {
          const uint32_t v = row[x * 2] | row[x * 2 + 1] << 8;
          c = Rgb555(v);
          break;
        }
        default: {
          const uint8_t* p = row + static_cast<size_t>(x) * (bitCount / 8);
          c = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
          if (keepAlpha && bitCount == 32) alpha = uint32_t{p[3]} << 24;
        }
      }
      out[x] = alpha | c;
    }
  }
  return dib;
}

// --- the player ------------------------------------------------------------------------------------

struct GdiObject {
  enum class Kind : uint8_t { None, Pen, Brush, Font, Palette, Other };
  Kind kind = Kind::None;
  uint32_t colour = 0;  // COLORREF
  platform::PenStyle penStyle = platform::PenStyle::Solid;
  double penWidth = 0;  // logical units; 0 draws one pixel
  platform::BrushStyle brushStyle = platform::BrushStyle::Solid;
  int32_t hatch = 0;
  // A pattern brush's tile; a mono one is black and white, drawn in the text and background colours.
  std::shared_ptr<const Dib> pattern;
  bool monoPattern = false;
  int32_t fontHeight = 0;  // logical units; positive cell height, negative em height, 0 the default
  int32_t weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  std::string face;
  std::vector<uint32_t> entries;  // a palette's colours, 0x00RRGGBB
};

GdiObject MakePen(platform::PenStyle style, double width, uint32_t colour) {
  GdiObject o;
  o.kind = GdiObject::Kind::Pen;
  o.penStyle = style;
  o.penWidth = width;
  o.colour = colour;
  return o;
}

GdiObject MakeBrush(platform::BrushStyle style, uint32_t colour, int32_t hatch) {
  GdiObject o;
  o.kind = GdiObject::Kind::Brush;
  o.brushStyle = style;
  o.colour = colour;
  o.hatch = hatch;
  return o;
}

platform::PenStyle PenStyleOf(uint32_t style) {
  switch (style & U_PS_STYLE_MASK) {
    case U_PS_DASH:
      return platform::PenStyle::Dash;
    case U_PS_DOT:
      return platform::PenStyle::Dot;
    case U_PS_DASHDOT:
      return platform::PenStyle::DashDot;
    case U_PS_DASHDOTDOT:
      return platform::PenStyle::DashDotDot;
    case U_PS_NULL:
      return platform::PenStyle::Null;
    default:
      return platform::PenStyle::Solid;
  }
}

GdiObject MakePatternBrush(Dib tile, bool mono) {
  GdiObject o = MakeBrush(platform::BrushStyle::Pattern, 0, 0);
  o.pattern = std::make_shared<const Dib>(std::move(tile));
  o.monoPattern = mono;
  return o;
}

// A brush of a LOGBRUSH; pattern brushes come in records of their own, so a pattern style here fills
// nothing.
GdiObject BrushOf(uint32_t style, uint32_t colour, uint32_t hatch) {
  if (style == U_BS_SOLID) return MakeBrush(platform::BrushStyle::Solid, colour, 0);
  if (style == U_BS_HATCHED && hatch <= 5)
    return MakeBrush(platform::BrushStyle::Hatched, colour, static_cast<int32_t>(hatch));
  return MakeBrush(platform::BrushStyle::Null, 0, 0);
}

// The ternary raster operation of a blit's 32-bit code (its third byte).
uint8_t RopOfBlit(uint32_t rop) { return static_cast<uint8_t>(rop >> 16); }

// A binary raster operation (R2_BLACK 1 .. R2_WHITE 16: bit 2s + d of its value less 1 is the result
// for pen bit s and pixel bit d) as the ternary one of the canvas, where the drawn figure is the pen.
uint8_t RopOfMix(uint32_t mix) {
  const uint32_t table = mix - 1;
  uint8_t rop = 0;
  for (int i = 0; i < 8; ++i)
    if ((table >> (i & 3)) & 1) rop = static_cast<uint8_t>(rop | 1 << i);
  return rop;
}

// What SaveDC keeps: the mapping, the selected objects and the drawing settings.
struct DcState {
  uint32_t mapMode = U_MM_TEXT;
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
  GdiObject pen = MakePen(platform::PenStyle::Solid, 0, 0);
  GdiObject brush = MakeBrush(platform::BrushStyle::Solid, 0xFFFFFF, 0);
  GdiObject font;
  std::vector<uint32_t> palette;
  uint32_t textColour = 0;
  uint32_t bkColour = 0xFFFFFF;
  uint32_t bkMode = U_OPAQUE;
  uint32_t textAlign = 0;
  uint32_t fillMode = U_ALTERNATE;
  uint32_t mix = U_R2_COPYPEN;  // the binary raster operation of pens and brushes
  uint32_t arcDirection = U_AD_COUNTERCLOCKWISE;
  double curX = 0, curY = 0;
};

enum class Paint { Stroke, Fill, FillAndStroke };

// Where the output pixels of a blit take their source pixels from: the output of the source rectangle's
// top left corner, and how one whole source width and one whole source height run on the output (a
// rectangle's sides, or a parallelogram's), nearest pixel.
struct SourceMap {
  CanvasPoint origin, across, down;
  int64_t xs = 0, ys = 0, ws = 0, hs = 0;

  // The source pixel of output pixel (px, py); false outside the destination.
  bool At(int32_t px, int32_t py, int64_t& sx, int64_t& sy) const {
    const double det = across.x * down.y - across.y * down.x;
    const double qx = px + 0.5 - origin.x, qy = py + 0.5 - origin.y;
    const double u = (qx * down.y - qy * down.x) / det, v = (across.x * qy - across.y * qx) / det;
    if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return false;
    sx = xs + static_cast<int64_t>(u * static_cast<double>(ws));
    sy = ys + static_cast<int64_t>(v * static_cast<double>(hs));
    return true;
  }
};

// Output pixels of a box, within the picture.
struct PixelBox {
  int32_t x0 = 0, y0 = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// The colour of bit (x, y) of a mono mask decoded black and white; 0 outside it.
bool MaskBit(const Dib& mask, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) return false;
  return (mask.pixels[static_cast<size_t>(y * mask.width + x)] & 0xFFFFFF) != 0;
}

// A source pixel of `dib`, none outside it.
const uint32_t* DibPixel(const Dib& dib, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= dib.width || y >= dib.height) return nullptr;
  return &dib.pixels[static_cast<size_t>(y * dib.width + x)];
}

// One channel of an alpha blend: the source (premultiplied when it has its own alpha) at the constant
// alpha over the destination, which keeps what the source's effective alpha `sa` leaves.
uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t constant, uint32_t sa) {
  return std::min<uint32_t>((s * constant + d * (255 - sa) + 127) / 255, 255);
}

class Player {
 public:
  Player(uint32_t* pixels, int32_t width, int32_t height)
      : pixels_(pixels), width_(width), height_(height), canvas_(pixels, width, height) {}

  // EMF: the header's frame (or bounds) fixes where device pixels land on the output.
  bool StartEmf(const EmfHeader& h) {
    enhanced_ = true;
    for (int i = 0; i < 2; ++i)
      pixelsPerMm_[i] = h.device[i] > 0 && h.millimetres[i] > 0
                            ? static_cast<double>(h.device[i]) / h.millimetres[i]
                            : kScreenDpi / 25.4;
    double left = h.frame[0] / 100.0 * pixelsPerMm_[0], top = h.frame[1] / 100.0 * pixelsPerMm_[1];
    double w = (static_cast<double>(h.frame[2]) - h.frame[0]) / 100.0 * pixelsPerMm_[0];
    double hgt = (static_cast<double>(h.frame[3]) - h.frame[1]) / 100.0 * pixelsPerMm_[1];
    if (!(w > 0 && hgt > 0)) {
      left = h.bounds[0];
      top = h.bounds[1];
      w = static_cast<double>(h.bounds[2]) - h.bounds[0] + 1;
      hgt = static_cast<double>(h.bounds[3]) - h.bounds[1] + 1;
    }
    if (!(w > 0 && hgt > 0)) return false;
    deviceLeft_ = left;
    deviceTop_ = top;
    deviceScaleX_ = width_ / w;
    deviceScaleY_ = height_ / hgt;
    objects_.resize(h.handles);
    return true;
  }

  // WMF: the output is the viewport, the window starts as the bounding box.
  void StartWmf(const WmfHeader& h) {
    enhanced_ = false;
    dc_.winOrgX = h.bbox[0];
    dc_.winOrgY = h.bbox[1];
    dc_.winExtX = static_cast<double>(h.bbox[2]) - h.bbox[0];
    dc_.winExtY = static_cast<double>(h.bbox[3]) - h.bbox[1];
    objects_.resize(h.objects);
  }

  bool Emf(const Record& r);
  bool Wmf(const Record& r);

 private:
  // --- mapping ---
  // Output pixels per logical unit and the output of logical 0 along each axis.
  void Axis(double& kx, double& ky, double& ox, double& oy) const;
  CanvasPoint Map(double x, double y) const {
    double kx, ky, ox, oy;
    Axis(kx, ky, ox, oy);
    return {std::clamp(x * kx + ox, -kCoordinateLimit, kCoordinateLimit),
            std::clamp(y * ky + oy, -kCoordinateLimit, kCoordinateLimit)};
  }
  double ScaleX() const {
    double kx, ky, ox, oy;
    Axis(kx, ky, ox, oy);
    return std::abs(kx);
  }
  double ScaleY() const {
    double kx, ky, ox, oy;
    Axis(kx, ky, ox, oy);
    return std::abs(ky);
  }
  bool Mirrored() const {
    double kx, ky, ox, oy;
    Axis(kx, ky, ox, oy);
    return (kx < 0) != (ky < 0);
  }
  // A device pixel of the recording device (EMF regions) on the output.
  CanvasPoint MapDevice(double x, double y) const {
    return {std::clamp((x - deviceLeft_) * deviceScaleX_, -kCoordinateLimit, kCoordinateLimit),
            std::clamp((y - deviceTop_) * deviceScaleY_, -kCoordinateLimit, kCoordinateLimit)};
  }
  void SetMapMode(uint32_t mode);

  // --- colours and objects ---
  uint32_t Colour(uint32_t colorRef) const {
    if (colorRef >> 24 == 1) {
      const uint32_t index = colorRef & 0xFFFF;
      return index < dc_.palette.size() ? dc_.palette[index] : 0;
    }
    return FromColorRef(colorRef);
  }
  void Store(uint32_t index, GdiObject object) {
    if (index < objects_.size()) objects_[index] = std::move(object);
  }
  // WMF objects take the lowest free slot.
  void StoreWmf(GdiObject object) {
    for (GdiObject& slot : objects_) {
      if (slot.kind == GdiObject::Kind::None) {
        slot = std::move(object);
        return;
      }
    }
  }
  void Select(const GdiObject& object) {
    switch (object.kind) {
      case GdiObject::Kind::Pen:
        dc_.pen = object;
        break;
      case GdiObject::Kind::Brush:
        dc_.brush = object;
        break;
      case GdiObject::Kind::Font:
        dc_.font = object;
        break;
      case GdiObject::Kind::Palette:
        dc_.palette = object.entries;
        break;
      default:
        break;
    }
  }
  void SelectStock(uint32_t index);

  // --- drawing ---
  void Begin() {
    if (!inPath_) canvas_.ClearFigure();
  }
  // Starts the next segment at the current position when the path has no point yet.
  void BeginAtCurrent() {
    Begin();
    if (!inPath_ || !pathHasPoint_) canvas_.MoveTo(Map(dc_.curX, dc_.curY));
    pathHasPoint_ = true;
  }
  void Finish(Paint paint) {
    if (inPath_) return;
    PaintFigure(paint);
  }
  // The selected brush, background and fill rule onto the canvas.
  void ApplyBrush();
  void PaintFigure(Paint paint) {
    const GdiObject& pen = dc_.pen;
    canvas_.SetPen(pen.penStyle, std::min(pen.penWidth * ScaleX(), kCoordinateLimit), Colour(pen.colour));
    ApplyBrush();
    canvas_.SetRasterOp(RopOfMix(dc_.mix));
    switch (paint) {
      case Paint::Stroke:
        canvas_.StrokeFigure();
        break;
      case Paint::Fill:
        canvas_.FillFigure();
        break;
      case Paint::FillAndStroke:
        canvas_.FillAndStrokeFigure();
        break;
    }
  }
  // Points of a poly record; the reader is left damaged when they do not fit.
  std::vector<CanvasPoint> ReadPoints(ByteReader& in, uint32_t count, bool wide);
  void Poly(std::span<const CanvasPoint> points, uint32_t emfType);
  // Polylines or polygons of `counts` points each, taken in turn; false when the counts ask for more
  // points than there are.
  bool PolyPoly(std::span<const CanvasPoint> points, std::span<const uint32_t> counts, bool polygons);
  // The box (right and bottom exclusive) of a rectangle, ellipse or arc record as output corners.
  std::pair<CanvasPoint, CanvasPoint> Box(double l, double t, double r, double b) const {
    const auto [x0, x1] = std::minmax(l, r);
    const auto [y0, y1] = std::minmax(t, b);
    CanvasPoint a = Map(x0, y0), c = Map(x1, y1);
    if (a.x > c.x) std::swap(a.x, c.x);
    if (a.y > c.y) std::swap(a.y, c.y);
    return {a, {std::max(a.x, c.x - 1), std::max(a.y, c.y - 1)}};
  }
  void Rectangle(double l, double t, double r, double b);
  void Ellipse(double l, double t, double r, double b);
  void RoundRect(double l, double t, double r, double b, double cw, double ch);
  enum class ArcKind { Arc, ArcTo, Chord, Pie };
  void Arc(ArcKind kind, const double box[4], double xs, double ys, double xe, double ye);
  // Text at the logical reference point, cut by the clip and, when given, by the logical rectangle of
  // the record (ETO_CLIPPED).
  void Text(double x, double y, const std::string& utf8, const std::optional<std::array<double, 4>>& cut);
  // Draws a line of text with the top left of its cell at (left, top) on a copy of the pixels it may
  // reach, then puts the copy back through the clip.
  void ClippedTextLine(const platform::TextFont& font, int32_t left, int32_t top, int32_t width,
                       int32_t height, const std::string& utf8);
  void Clip(double l, double t, double r, double b, platform::ClipMode mode) {
    const auto [a, c] = Box(l, t, r, b);
    canvas_.ClipToRect(a, {c.x + 1, c.y + 1}, mode);
  }
  bool SaveDc() {
    if (saved_.size() >= kMaxSaveDepth) return false;
    saved_.push_back(dc_);
    canvas_.Save();
    return true;
  }
  void RestoreDc(int32_t which);
  // Draws `dib` (source rectangle in its top-first rows) onto the logical destination rectangle through
  // the blit's raster operation.
  void Blit(const Dib& dib, int64_t xs, int64_t ys, int64_t ws, int64_t hs, double xd, double yd, double wd,
            double hd, uint32_t rop);
  void FillBlit(uint32_t rop, double xd, double yd, double wd, double hd);
  // The source of the logical destination rectangle: source rectangle (xs, ys, ws, hs) on it.
  SourceMap RectMap(double xd, double yd, double wd, double hd, int64_t xs, int64_t ys, int64_t ws,
                    int64_t hs) const;
  // The output pixels `map` draws on, within the picture.
  PixelBox BoxOf(const SourceMap& map) const;
  std::vector<uint32_t> CopyBox(const PixelBox& box) const;
  // Every output pixel of `map`'s destination passes through `pixel` (its colour, the output position
  // and the source position), on a copy put back through the clip. Costs the destination's area.
  template <class Pixel>
  void Compose(const SourceMap& map, Pixel&& pixel);
  // The background colour over the logical rectangle (right and bottom exclusive), within the clip.
  void OpaqueRect(double l, double t, double r, double b);
  // The colours a DIB of the metafile takes for `usage`, from the palette selected now.
  DibColours ColoursOf(uint32_t usage) const { return {usage, &dc_.palette, nullptr}; }
  // A pattern brush of a DIB record (a mono one reads only the bits); false when the DIB is damaged.
  bool PatternBrush(Bytes info, Bytes bits, uint32_t usage, bool mono, GdiObject& brush) const;
  bool EmfBlit(ByteReader& in, const Record& r);
  // A source DIB (or a mask) of a blit record at its offsets; nullopt when it does not fit.
  std::optional<Dib> RecordDib(const Record& r, uint64_t fixedEnd, uint32_t offBmi, uint32_t cbBmi,
                               uint32_t offBits, uint32_t cbBits, const DibColours& colours,
                               bool keepAlpha = false) const;
  void AlphaBlend(const Dib& dib, const SourceMap& map, uint32_t blend);
  void TransparentBlit(const Dib& dib, const SourceMap& map, uint32_t transparent);
  bool SourceAndMask(ByteReader& in, const Record& r, bool maskAlone, SourceWithMask& read);
  bool EmfMaskBlt(ByteReader& in, const Record& r);
  bool EmfPlgBlt(ByteReader& in, const Record& r);
  bool EmfPatternBrush(ByteReader& in, const Record& r);
  // A binary raster operation of a SETROP2 record; values outside R2_BLACK .. R2_WHITE change nothing.
  void SetMix(uint32_t mix) {
    if (mix >= U_R2_BLACK && mix <= U_R2_WHITE) dc_.mix = mix;
  }
  bool EmfRegionClip(ByteReader& in);
  bool EmfText(ByteReader& in, const Record& r, bool wide);
  bool WmfBlit(ByteReader& in, const Record& r);
  bool WmfText(ByteReader& in, bool extended);
  bool WmfDibPatternBrush(ByteReader& in, const Record& r);
  bool WmfBitmapPatternBrush(ByteReader& in, const Record& r);
  uint32_t DeviceColour(uint32_t v, uint32_t bits) const;

  uint32_t* pixels_;
  int32_t width_;
  int32_t height_;
  Canvas canvas_;
  bool enhanced_ = false;
  double pixelsPerMm_[2] = {kScreenDpi / 25.4, kScreenDpi / 25.4};
  double deviceLeft_ = 0, deviceTop_ = 0, deviceScaleX_ = 1, deviceScaleY_ = 1;
  DcState dc_;
  std::vector<DcState> saved_;
  std::vector<GdiObject> objects_;
  bool inPath_ = false;
  bool pathHasPoint_ = false;
};

void Player::Axis(double& kx, double& ky, double& ox, double& oy) const {
  if (!enhanced_) {
    kx = dc_.winExtX != 0 ? width_ / dc_.winExtX : 0;
    ky = dc_.winExtY != 0 ? height_ / dc_.winExtY : 0;
    ox = -dc_.winOrgX * kx;
    oy = -dc_.winOrgY * ky;
    return;
  }
  double dx = 1, dy = 1;  // device pixels per logical unit
  switch (dc_.mapMode) {
    case U_MM_LOMETRIC:
      dx = pixelsPerMm_[0] / 10;
      dy = -pixelsPerMm_[1] / 10;
      break;
    case U_MM_HIMETRIC:
      dx = pixelsPerMm_[0] / 100;
      dy = -pixelsPerMm_[1] / 100;
      break;
    case U_MM_LOENGLISH:
      dx = pixelsPerMm_[0] * 0.254;
      dy = -pixelsPerMm_[1] * 0.254;
      break;
    case U_MM_HIENGLISH:
      dx = pixelsPerMm_[0] * 0.0254;
      dy = -pixelsPerMm_[1] * 0.0254;
      break;
    case U_MM_TWIPS:
      dx = pixelsPerMm_[0] * 25.4 / 1440;
      dy = -pixelsPerMm_[1] * 25.4 / 1440;
      break;
    case U_MM_ISOTROPIC:
    case U_MM_ANISOTROPIC:
      dx = dc_.winExtX != 0 ? dc_.vpExtX / dc_.winExtX : 0;
      dy = dc_.winExtY != 0 ? dc_.vpExtY / dc_.winExtY : 0;
      if (dc_.mapMode == U_MM_ISOTROPIC) {
        // Both axes take the smaller scale, each keeping its direction.
        const double m = std::min(std::abs(dx), std::abs(dy));
        dx = std::copysign(m, dx);
        dy = std::copysign(m, dy);
      }
      break;
    default:
      break;
  }
  kx = dx * deviceScaleX_;
  ky = dy * deviceScaleY_;
  ox = (dc_.vpOrgX - dc_.winOrgX * dx - deviceLeft_) * deviceScaleX_;
  oy = (dc_.vpOrgY - dc_.winOrgY * dy - deviceTop_) * deviceScaleY_;
}

void Player::SetMapMode(uint32_t mode) {
  if (mode < U_MM_MIN || mode > U_MM_MAX) return;
  dc_.mapMode = mode;
  if (mode == U_MM_ISOTROPIC || mode == U_MM_ANISOTROPIC) {
    dc_.winExtX = dc_.winExtY = dc_.vpExtX = dc_.vpExtY = 1;
  }
}

void Player::SelectStock(uint32_t index) {
  using platform::BrushStyle;
  using platform::PenStyle;
  static constexpr uint32_t kBrushGreys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  if (index <= 4) {
    dc_.brush = MakeBrush(BrushStyle::Solid, kBrushGreys[index], 0);
  } else if (index == 5) {
    dc_.brush = MakeBrush(BrushStyle::Null, 0, 0);
  } else if (index == 6 || index == 7) {
    dc_.pen = MakePen(PenStyle::Solid, 0, index == 6 ? 0xFFFFFF : 0);
  } else if (index == 8) {
    dc_.pen = MakePen(PenStyle::Null, 0, 0);
  } else if (index == 15) {
    dc_.palette.clear();
  } else if (index >= 10 && index <= 17) {
    dc_.font = GdiObject{};
  }
}

std::vector<CanvasPoint> Player::ReadPoints(ByteReader& in, uint32_t count, bool wide) {
  std::vector<CanvasPoint> points;
  if (uint64_t{count} * (wide ? 8 : 4) > in.Remaining()) {
    in.Fail();
    return points;
  }
  points.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const double x = wide ? in.I32() : in.I16();
    const double y = wide ? in.I32() : in.I16();
    points.push_back(Map(x, y));
  }
  return points;
}

// The single poly records of both widths, by their 32-bit EMF type.
void Player::Poly(std::span<const CanvasPoint> p, uint32_t type) {
  if (p.empty()) return;
  switch (type) {
    case U_EMR_POLYLINE:
    case U_EMR_POLYGON:
      Begin();
      canvas_.MoveTo(p[0]);
      for (size_t i = 1; i < p.size(); ++i) canvas_.LineTo(p[i]);
      if (type == U_EMR_POLYGON) canvas_.CloseFigure();
      pathHasPoint_ = true;
      Finish(type == U_EMR_POLYGON ? Paint::FillAndStroke : Paint::Stroke);
      break;
    case U_EMR_POLYBEZIER:
      Begin();
      canvas_.MoveTo(p[0]);
      for (size_t i = 1; i + 2 < p.size(); i += 3) canvas_.CubicTo(p[i], p[i + 1], p[i + 2]);
      pathHasPoint_ = true;
      Finish(Paint::Stroke);
      break;
    case U_EMR_POLYLINETO:
    case U_EMR_POLYBEZIERTO: {
      BeginAtCurrent();
      if (type == U_EMR_POLYLINETO) {
        for (const CanvasPoint& q : p) canvas_.LineTo(q);
      } else {
        for (size_t i = 0; i + 2 < p.size(); i += 3) canvas_.CubicTo(p[i], p[i + 1], p[i + 2]);
      }
      Finish(Paint::Stroke);
      break;
    }
    default:
      break;
  }
}

bool Player::PolyPoly(std::span<const CanvasPoint> points, std::span<const uint32_t> counts, bool polygons) {
  Begin();
  size_t at = 0;
  for (const uint32_t c : counts) {
    if (c > points.size() - at) return false;
    if (c == 0) continue;
    canvas_.MoveTo(points[at]);
    for (uint32_t i = 1; i < c; ++i) canvas_.LineTo(points[at + i]);
    if (polygons) canvas_.CloseFigure();
    at += c;
  }
  pathHasPoint_ = true;
  Finish(polygons ? Paint::FillAndStroke : Paint::Stroke);
  return true;
}

void Player::Rectangle(double l, double t, double r, double b) {
  const auto [a, c] = Box(l, t, r, b);
  Begin();
  canvas_.AddRect(a, c);
  Finish(Paint::FillAndStroke);
}

void Player::Ellipse(double l, double t, double r, double b) {
  const auto [a, c] = Box(l, t, r, b);
  Begin();
  canvas_.AddEllipse(a, c);
  Finish(Paint::FillAndStroke);
}

void Player::RoundRect(double l, double t, double r, double b, double cw, double ch) {
  const auto [a, c] = Box(l, t, r, b);
  Begin();
  canvas_.AddRoundRect(a, c, std::abs(cw) * ScaleX(), std::abs(ch) * ScaleY());
  Finish(Paint::FillAndStroke);
}

void Player::Arc(ArcKind kind, const double box[4], double xs, double ys, double xe, double ye) {
  const auto [a, c] = Box(box[0], box[1], box[2], box[3]);
  const double cx = (a.x + c.x) / 2, cy = (a.y + c.y) / 2;
  const CanvasPoint s = Map(xs, ys), e = Map(xe, ye);
  // Angles as the output shows them (y up, anticlockwise positive).
  const double start = std::atan2(cy - s.y, s.x - cx) * 180 / M_PI;
  const double end = std::atan2(cy - e.y, e.x - cx) * 180 / M_PI;
  double sweep = end - start;
  // The arc runs anticlockwise in logical space; a mirroring mapping turns that round on the output.
  const bool anticlockwise = (dc_.arcDirection == U_AD_COUNTERCLOCKWISE) != Mirrored();
  if (anticlockwise) {
    if (sweep <= 0) sweep += 360;
  } else if (sweep >= 0) {
    sweep -= 360;
  }
  if (kind == ArcKind::ArcTo) {
    BeginAtCurrent();
    canvas_.ArcTo(a, c, start, sweep, false);
    dc_.curX = xe;
    dc_.curY = ye;
    Finish(Paint::Stroke);
    return;
  }
  Begin();
  if (kind == ArcKind::Pie) {
    canvas_.MoveTo({cx, cy});
    canvas_.ArcTo(a, c, start, sweep, false);
  } else {
    canvas_.ArcTo(a, c, start, sweep, true);
  }
  if (kind != ArcKind::Arc) canvas_.CloseFigure();
  pathHasPoint_ = true;
  Finish(kind == ArcKind::Arc ? Paint::Stroke : Paint::FillAndStroke);
}

void Player::Text(double x, double y, const std::string& utf8,
                  const std::optional<std::array<double, 4>>& cut) {
  if (utf8.empty()) return;
  const bool updateCp = (dc_.textAlign & U_TA_UPDATECP) != 0;
  if (updateCp) {
    x = dc_.curX;
    y = dc_.curY;
  }
  platform::TextFont font;
  font.name = dc_.font.face.empty() ? "ＭＳ ゴシック" : dc_.font.face;
  // The default font is the class library's 12-point face; glyphs far larger than the picture show
  // nothing more and are capped.
  const double limit = 4.0 * std::max(width_, height_) + 16;
  font.height = dc_.font.fontHeight == 0
                    ? -16
                    : static_cast<int32_t>(std::clamp(std::lround(dc_.font.fontHeight * ScaleY()),
                                                      -std::lround(limit), std::lround(limit)));
  if (font.height == 0) return;
  font.bold = dc_.font.weight >= 600;
  font.italic = dc_.font.italic;
  font.underline = dc_.font.underline;
  font.strikeOut = dc_.font.strikeOut;
  const platform::TextMetrics metrics = platform::FontMetrics(font);
  const int32_t w = platform::TextWidth(font, utf8);
  const CanvasPoint p = Map(x, y);
  double left = p.x, top = p.y;
  const uint32_t horizontal = dc_.textAlign & U_TA_CENTER;
  if (horizontal == U_TA_CENTER)
    left -= w / 2;
  else if (horizontal == U_TA_RIGHT)
    left -= w;
  const uint32_t vertical = dc_.textAlign & U_TA_BASELINE;
  if (vertical == U_TA_BASELINE)
    top -= metrics.ascent;
  else if (vertical == U_TA_BOTTOM)
    top -= metrics.height;
  // Text is not subject to the raster operation of pens and brushes.
  canvas_.SetRasterOp(platform::kRopCopy);
  canvas_.Save();
  if (cut) Clip((*cut)[0], (*cut)[1], (*cut)[2], (*cut)[3], platform::ClipMode::Intersect);
  if (dc_.bkMode == U_OPAQUE) {
    canvas_.ClearFigure();
    canvas_.AddRect({left, top}, {left + w - 1, top + metrics.height - 1});
    canvas_.SetPen(platform::PenStyle::Null, 0, 0);
    canvas_.SetBrush(platform::BrushStyle::Solid, Colour(dc_.bkColour), 0);
    canvas_.FillFigure();
  }
  ClippedTextLine(font, static_cast<int32_t>(std::floor(left)), static_cast<int32_t>(std::floor(top)), w,
                  metrics.height, utf8);
  canvas_.Restore();
  if (updateCp && ScaleX() > 0) dc_.curX += w / ScaleX();
}

void Player::ClippedTextLine(const platform::TextFont& font, int32_t left, int32_t top, int32_t width,
                             int32_t height, const std::string& utf8) {
  // Glyphs may reach beyond their cell (italics, overhangs): a cell height of room on every side.
  const int64_t room = std::max(height, 0);
  const int64_t x0 = std::max<int64_t>(int64_t{left} - room, 0);
  const int64_t y0 = std::max<int64_t>(int64_t{top} - room, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{left} + std::max(width, 0) + room, width_);
  const int64_t y1 = std::min<int64_t>(int64_t{top} + room + room, height_);  // the cell, then the room
  if (x1 <= x0 || y1 <= y0) return;
  const auto w = static_cast<int32_t>(x1 - x0), h = static_cast<int32_t>(y1 - y0);
  std::vector<uint32_t> copy(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(pixels_ + (y0 + y) * width_ + x0, w, copy.begin() + static_cast<ptrdiff_t>(y) * w);
  platform::TextSurface surface{copy.data(), w, h};
  platform::DrawTextLine(surface, font, static_cast<int32_t>(left - x0), static_cast<int32_t>(top - y0), utf8,
                         Colour(dc_.textColour));
  canvas_.PutPixels(copy.data(), static_cast<int32_t>(x0), static_cast<int32_t>(y0), w, h);
}

void Player::RestoreDc(int32_t which) {
  const int64_t target = which < 0 ? static_cast<int64_t>(saved_.size()) + which : int64_t{which} - 1;
  if (target < 0 || target >= static_cast<int64_t>(saved_.size())) return;
  dc_ = std::move(saved_[static_cast<size_t>(target)]);
  for (size_t n = saved_.size() - static_cast<size_t>(target); n > 0; --n) canvas_.Restore();
  saved_.resize(static_cast<size_t>(target));
}

void Player::ApplyBrush() {
  const GdiObject& b = dc_.brush;
  canvas_.SetBackground(dc_.bkMode == U_OPAQUE, Colour(dc_.bkColour));
  canvas_.SetWinding(dc_.fillMode == U_WINDING);
  if (b.brushStyle != platform::BrushStyle::Pattern) {
    canvas_.SetBrush(b.brushStyle, Colour(b.colour), b.hatch);
    return;
  }
  const Dib& tile = *b.pattern;
  if (!b.monoPattern) {
    canvas_.SetPatternBrush(tile.pixels.data(), tile.width, tile.height);
    return;
  }
  // A mono pattern draws its 0 bits in the text colour and its 1 bits in the background colour.
  std::vector<uint32_t> coloured(tile.pixels);
  const uint32_t ink = Colour(dc_.textColour), paper = Colour(dc_.bkColour);
  for (uint32_t& p : coloured) p = (p & 0xFFFFFF) == 0 ? ink : paper;
  canvas_.SetPatternBrush(coloured.data(), tile.width, tile.height);
}

bool Player::PatternBrush(Bytes info, Bytes bits, uint32_t usage, bool mono, GdiObject& brush) const {
  const std::vector<uint32_t> monoBits = {0x000000, 0xFFFFFF};
  DibColours colours = ColoursOf(usage);
  if (mono) colours.table = &monoBits;
  std::optional<Dib> tile = DecodeDib(info, bits, colours);
  if (!tile) return false;
  brush = MakePatternBrush(std::move(*tile), mono);
  return true;
}

void Player::Blit(const Dib& dib, int64_t xs, int64_t ys, int64_t ws, int64_t hs, double xd, double yd,
                  double wd, double hd, uint32_t rop) {
  const int64_t x0 = std::max<int64_t>(xs, 0), y0 = std::max<int64_t>(ys, 0);
  const int64_t x1 = std::min<int64_t>(xs + ws, dib.width), y1 = std::min<int64_t>(ys + hs, dib.height);
  if (ws <= 0 || hs <= 0 || x1 <= x0 || y1 <= y0) return;
  // The destination keeps the part of the source that exists.
  const double fx = wd / static_cast<double>(ws), fy = hd / static_cast<double>(hs);
  const CanvasPoint a = Map(xd + (x0 - xs) * fx, yd + (y0 - ys) * fy);
  const CanvasPoint c = Map(xd + (x1 - xs) * fx, yd + (y1 - ys) * fy);
  const uint8_t code = RopOfBlit(rop);
  if (platform::RopUsesBrush(code)) ApplyBrush();
  canvas_.SetRasterOp(code);
  canvas_.DrawPicture(dib.pixels.data(), dib.width, dib.height, static_cast<int32_t>(x0),
                      static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0),
                      a, c);
}

// Blits without a source: the raster operation of the brush and the pixels over the rectangle. What is
// drawn there is the brush itself, so that a pattern copy is a plain fill; an operation that needs a
// source draws nothing, as does one that needs the brush when it is null.
void Player::FillBlit(uint32_t rop, double xd, double yd, double wd, double hd) {
  uint8_t code = RopOfBlit(rop);
  if (platform::RopUsesDrawn(code)) return;
  if (platform::RopUsesBrush(code)) {
    if (dc_.brush.brushStyle == platform::BrushStyle::Null) return;
    ApplyBrush();
    if (code == 0xF0) code = platform::kRopCopy;  // PATCOPY
  } else {
    // Only the rectangle's pixels count: a solid fill covers every one of them.
    canvas_.SetBrush(platform::BrushStyle::Solid, code == 0xFF ? 0xFFFFFF : 0, 0);
    if (code == 0x00 || code == 0xFF) code = platform::kRopCopy;  // BLACKNESS, WHITENESS
  }
  const CanvasPoint a = Map(xd, yd), c = Map(xd + wd, yd + hd);
  canvas_.ClearFigure();
  canvas_.AddRect({std::min(a.x, c.x), std::min(a.y, c.y)}, {std::max(a.x, c.x), std::max(a.y, c.y)});
  canvas_.SetPen(platform::PenStyle::Null, 0, 0);
  canvas_.SetRasterOp(code);
  canvas_.FillFigure();
}

SourceMap Player::RectMap(double xd, double yd, double wd, double hd, int64_t xs, int64_t ys, int64_t ws,
                          int64_t hs) const {
  const CanvasPoint a = Map(xd, yd), c = Map(xd + wd, yd + hd);
  return {a, {c.x - a.x, 0}, {0, c.y - a.y}, xs, ys, ws, hs};
}

PixelBox Player::BoxOf(const SourceMap& map) const {
  const double xs[] = {map.origin.x, map.origin.x + map.across.x, map.origin.x + map.down.x,
                       map.origin.x + map.across.x + map.down.x};
  const double ys[] = {map.origin.y, map.origin.y + map.across.y, map.origin.y + map.down.y,
                       map.origin.y + map.across.y + map.down.y};
  const auto [left, right] = std::minmax_element(std::begin(xs), std::end(xs));
  const auto [top, bottom] = std::minmax_element(std::begin(ys), std::end(ys));
  const auto x0 = static_cast<int32_t>(std::clamp(std::floor(*left), 0.0, double(width_)));
  const auto x1 = static_cast<int32_t>(std::clamp(std::ceil(*right), 0.0, double(width_)));
  const auto y0 = static_cast<int32_t>(std::clamp(std::floor(*top), 0.0, double(height_)));
  const auto y1 = static_cast<int32_t>(std::clamp(std::ceil(*bottom), 0.0, double(height_)));
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<uint32_t> Player::CopyBox(const PixelBox& box) const {
  std::vector<uint32_t> copy(static_cast<size_t>(box.w) * static_cast<size_t>(box.h));
  for (int32_t y = 0; y < box.h; ++y)
    std::copy_n(pixels_ + static_cast<ptrdiff_t>(box.y0 + y) * width_ + box.x0, box.w,
                copy.begin() + static_cast<ptrdiff_t>(y) * box.w);
  return copy;
}

template <class Pixel>
void Player::Compose(const SourceMap& map, Pixel&& pixel) {
  const PixelBox box = BoxOf(map);
  if (box.Empty()) return;
  std::vector<uint32_t> copy = CopyBox(box);
  for (int32_t y = 0; y < box.h; ++y)
    for (int32_t x = 0; x < box.w; ++x) {
      int64_t sx = 0, sy = 0;
      if (map.At(box.x0 + x, box.y0 + y, sx, sy))
        pixel(copy[static_cast<size_t>(y) * static_cast<size_t>(box.w) + static_cast<size_t>(x)], box.x0 + x,
              box.y0 + y, sx, sy);
    }
  canvas_.PutPixels(copy.data(), box.x0, box.y0, box.w, box.h);
}

void Player::OpaqueRect(double l, double t, double r, double b) {
  const CanvasPoint a = Map(l, t), c = Map(r, b);
  canvas_.ClearFigure();
  canvas_.AddRect({std::min(a.x, c.x), std::min(a.y, c.y)}, {std::max(a.x, c.x), std::max(a.y, c.y)});
  canvas_.SetPen(platform::PenStyle::Null, 0, 0);
  canvas_.SetBrush(platform::BrushStyle::Solid, Colour(dc_.bkColour), 0);
  canvas_.SetRasterOp(platform::kRopCopy);
  canvas_.FillFigure();
  canvas_.ClearFigure();
}

// The blend function's constant alpha (third byte) and, in its fourth byte, AC_SRC_ALPHA: the source's
// own alpha, by which its colours are premultiplied.
void Player::AlphaBlend(const Dib& dib, const SourceMap& map, uint32_t blend) {
  const uint32_t constant = (blend >> 16) & 0xFF;
  const bool ownAlpha = ((blend >> 24) & U_AC_SRC_ALPHA) != 0;
  Compose(map, [&](uint32_t& d, int32_t, int32_t, int64_t sx, int64_t sy) {
    const uint32_t* s = DibPixel(dib, sx, sy);
    if (s == nullptr) return;
    const uint32_t sa = ownAlpha ? ((*s >> 24) * constant + 127) / 255 : constant;
    uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0})
      out |= BlendChannel((*s >> shift) & 0xFF, (d >> shift) & 0xFF, constant, sa) << shift;
    d = out;
  });
}

void Player::TransparentBlit(const Dib& dib, const SourceMap& map, uint32_t transparent) {
  const uint32_t key = Colour(transparent);
  Compose(map, [&](uint32_t& d, int32_t, int32_t, int64_t sx, int64_t sy) {
    const uint32_t* s = DibPixel(dib, sx, sy);
    if (s != nullptr && (*s & 0xFFFFFF) != key) d = 0xFF000000u | *s;
  });
}

// --- EMF records -----------------------------------------------------------------------------------

// Offsets in the blit records (from the record start):
//   BITBLT      24 xDest 28 yDest 32 cxDest 36 cyDest 40 dwRop 44 xSrc 48 ySrc 52 xformSrc (24)
//               76 crBkColorSrc 80 iUsageSrc 84 offBmiSrc 88 cbBmiSrc 92 offBitsSrc 96 cbBitsSrc
//   STRETCHBLT  as BITBLT, then 100 cxSrc 104 cySrc; ALPHABLEND and TRANSPARENTBLT alike, with the
//               blend function or the transparent colour in place of dwRop
//   STRETCHDIBITS 24 xDest 28 yDest 32 xSrc 36 ySrc 40 cxSrc 44 cySrc 48 offBmiSrc 52 cbBmiSrc
//               56 offBitsSrc 60 cbBitsSrc 64 iUsageSrc 68 dwRop 72 cxDest 76 cyDest
bool Player::EmfBlit(ByteReader& in, const Record& r) {
  in.Seek(24);
  int32_t xd = 0, yd = 0, wd = 0, hd = 0, xs = 0, ys = 0, ws = 0, hs = 0;
  uint32_t rop = 0, usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
  if (r.type == U_EMR_STRETCHDIBITS) {
    xd = in.I32(), yd = in.I32(), xs = in.I32(), ys = in.I32(), ws = in.I32(), hs = in.I32();
    offBmi = in.U32(), cbBmi = in.U32(), offBits = in.U32(), cbBits = in.U32(), usage = in.U32();
    rop = in.U32(), wd = in.I32(), hd = in.I32();
  } else {
    xd = in.I32(), yd = in.I32(), wd = in.I32(), hd = in.I32(), rop = in.U32(), xs = in.I32(), ys = in.I32();
    in.Skip(28);
    usage = in.U32(), offBmi = in.U32(), cbBmi = in.U32(), offBits = in.U32(), cbBits = in.U32();
    ws = wd, hs = hd;
    if (r.type != U_EMR_BITBLT) ws = in.I32(), hs = in.I32();
  }
  if (!in.Ok()) return false;
  const bool blend = r.type == U_EMR_ALPHABLEND, transparent = r.type == U_EMR_TRANSPARENTBLT;
  if (cbBmi == 0) {
    // Blends and transparent copies without a source leave the pixels as they are.
    if (!blend && !transparent) FillBlit(rop, xd, yd, wd, hd);
    return true;
  }
  const std::optional<Dib> dib =
      RecordDib(r, in.Pos(), offBmi, cbBmi, offBits, cbBits, ColoursOf(usage), blend);
  if (!dib) return false;
  if (blend || transparent) {
    const SourceMap map = RectMap(xd, yd, wd, hd, xs, ys, ws, hs);
    if (blend)
      AlphaBlend(*dib, map, rop);
    else
      TransparentBlit(*dib, map, rop);
    return true;
  }
  // StretchDIBits counts source rows from the bottom of a bottom-up DIB.
  const bool fromBottom = r.type == U_EMR_STRETCHDIBITS && dib->bottomUp;
  Blit(*dib, xs, fromBottom ? int64_t{dib->height} - ys - hs : ys, ws, hs, xd, yd, wd, hd, rop);
  return true;
}

std::optional<Dib> Player::RecordDib(const Record& r, uint64_t fixedEnd, uint32_t offBmi, uint32_t cbBmi,
                                     uint32_t offBits, uint32_t cbBits, const DibColours& colours,
                                     bool keepAlpha) const {
  if (offBmi < fixedEnd || offBits < fixedEnd || uint64_t{offBmi} + cbBmi > r.bytes.size() ||
      uint64_t{offBits} + cbBits > r.bytes.size() || cbBits == 0)
    return std::nullopt;
  return DecodeDib(r.bytes.subspan(offBmi, cbBmi), r.bytes.subspan(offBits, cbBits), colours, keepAlpha);
}

// A mask of a MASKBLT or PLGBLT: its bits, 1 set and 0 clear, whatever its colours.
const std::vector<uint32_t> kMaskBits = {0x000000, 0xFFFFFF};

// From the source's xformSrc (24) on: xformSrc, crBkColorSrc, iUsageSrc, offBmiSrc, cbBmiSrc, offBitsSrc,
// cbBitsSrc, xMask, yMask, iUsageMask, offBmiMask, cbBmiMask, offBitsMask, cbBitsMask; the mask's bits
// are 1 set and 0 clear, whatever its colours; without a source the mask is read only for `maskAlone`.
// False for a record too short or a bitmap that does not fit.
bool Player::SourceAndMask(ByteReader& in, const Record& r, bool maskAlone, SourceWithMask& read) {
  in.Skip(28);
  const uint32_t usage = in.U32(), offBmi = in.U32(), cbBmi = in.U32(), offBits = in.U32(), cbBits = in.U32();
  read.xMask = in.I32();
  read.yMask = in.I32();
  in.Skip(4);
  const uint32_t offMask = in.U32(), cbMask = in.U32(), offMaskBits = in.U32(), cbMaskBits = in.U32();
  if (!in.Ok()) return false;
  if (cbBmi != 0 && !(read.dib = RecordDib(r, in.Pos(), offBmi, cbBmi, offBits, cbBits, ColoursOf(usage))))
    return false;
  return cbMask == 0 || (cbBmi == 0 && !maskAlone) ||
         (read.mask = RecordDib(r, in.Pos(), offMask, cbMask, offMaskBits, cbMaskBits,
                                {U_DIB_RGB_COLORS, nullptr, &kMaskBits}));
}

// MASKBLT: 24 xDest 28 yDest 32 cxDest 36 cyDest 40 dwRop (ROP4: the foreground operation in the third
// byte, the background one in the fourth) 44 xSrc 48 ySrc 52 xformSrc (24) 76 crBkColorSrc 80 iUsageSrc
// 84 offBmiSrc 88 cbBmiSrc 92 offBitsSrc 96 cbBitsSrc 100 xMask 104 yMask 108 iUsageMask 112 offBmiMask
// 116 cbBmiMask 120 offBitsMask 124 cbBitsMask. Where the mask's bit is 1 the foreground operation
// applies, else the background one; without a mask the foreground one everywhere.
bool Player::EmfMaskBlt(ByteReader& in, const Record& r) {
  in.Seek(24);
  const int32_t xd = in.I32(), yd = in.I32(), wd = in.I32(), hd = in.I32();
  const uint32_t rop = in.U32();
  const int32_t xs = in.I32(), ys = in.I32();
  SourceWithMask source;
  if (!SourceAndMask(in, r, true, source)) return false;
  const std::optional<Dib>& dib = source.dib;
  const std::optional<Dib>& mask = source.mask;
  const int32_t xMask = source.xMask, yMask = source.yMask;
  const auto draw = [&](uint32_t code) {
    if (dib)
      Blit(*dib, xs, ys, wd, hd, xd, yd, wd, hd, code << 16);
    else
      FillBlit(code << 16, xd, yd, wd, hd);
  };
  const uint32_t foreground = (rop >> 16) & 0xFF, background = rop >> 24;
  if (!mask) {
    draw(foreground);
    return true;
  }
  // Both operations are drawn over the same pixels through the canvas (its brush and clip); the mask
  // then picks, pixel by pixel, the result that stays.
  const SourceMap map = RectMap(xd, yd, wd, hd, 0, 0, wd, hd);
  const PixelBox box = BoxOf(map);
  if (box.Empty()) return true;
  const std::vector<uint32_t> before = CopyBox(box);
  draw(foreground);
  const std::vector<uint32_t> drawn = CopyBox(box);
  canvas_.PutPixels(before.data(), box.x0, box.y0, box.w, box.h);
  if (background != 0xAA) draw(background);  // 0xAA keeps the pixels
  Compose(map, [&](uint32_t& d, int32_t px, int32_t py, int64_t sx, int64_t sy) {
    if (MaskBit(*mask, xMask + sx, yMask + sy))
      d = drawn[static_cast<size_t>(py - box.y0) * static_cast<size_t>(box.w) +
                static_cast<size_t>(px - box.x0)];
  });
  return true;
}

// PLGBLT: 24 aptlDest (the output of the source's upper left, upper right and lower left corners, three
// points) 48 xSrc 52 ySrc 56 cxSrc 60 cySrc 64 xformSrc (24) 88 crBkColorSrc 92 iUsageSrc 96 offBmiSrc
// 100 cbBmiSrc 104 offBitsSrc 108 cbBitsSrc 112 xMask 116 yMask 120 iUsageMask 124 offBmiMask 128
// cbBmiMask 132 offBitsMask 136 cbBitsMask. A copy onto the parallelogram; with a mask only where its
// bit is 1.
bool Player::EmfPlgBlt(ByteReader& in, const Record& r) {
  in.Seek(24);
  CanvasPoint corners[3];
  for (CanvasPoint& p : corners) {
    const int32_t x = in.I32(), y = in.I32();
    p = Map(x, y);
  }
  const int32_t xs = in.I32(), ys = in.I32(), ws = in.I32(), hs = in.I32();
  SourceWithMask source;
  if (!SourceAndMask(in, r, false, source)) return false;
  if (!source.dib) return true;
  const Dib& dib = *source.dib;
  const std::optional<Dib>& mask = source.mask;
  const int32_t xMask = source.xMask, yMask = source.yMask;
  const SourceMap map{corners[0],
                      {corners[1].x - corners[0].x, corners[1].y - corners[0].y},
                      {corners[2].x - corners[0].x, corners[2].y - corners[0].y},
                      xs,
                      ys,
                      ws,
                      hs};
  Compose(map, [&](uint32_t& d, int32_t, int32_t, int64_t sx, int64_t sy) {
    const uint32_t* s = DibPixel(dib, sx, sy);
    if (s != nullptr && (!mask || MaskBit(*mask, xMask + sx - xs, yMask + sy - ys))) d = 0xFF000000u | *s;
  });
  return true;
}

// CREATEMONOBRUSH and CREATEDIBPATTERNBRUSHPT: 8 ihBrush 12 iUsage 16 offBmi 20 cbBmi 24 offBits
// 28 cbBits.
bool Player::EmfPatternBrush(ByteReader& in, const Record& r) {
  const uint32_t index = in.U32(), usage = in.U32();
  const uint32_t offBmi = in.U32(), cbBmi = in.U32(), offBits = in.U32(), cbBits = in.U32();
  if (!in.Ok() || offBmi < in.Pos() || offBits < in.Pos() || uint64_t{offBmi} + cbBmi > r.bytes.size() ||
      uint64_t{offBits} + cbBits > r.bytes.size() || cbBits == 0)
    return false;
  GdiObject brush;
  if (!PatternBrush(r.bytes.subspan(offBmi, cbBmi), r.bytes.subspan(offBits, cbBits), usage,
                    r.type == U_EMR_CREATEMONOBRUSH, brush))
    return false;
  Store(index, std::move(brush));
  return true;
}

// EXTSELECTCLIPRGN: 8 cbRgnData 12 iMode 16 RGNDATAHEADER (dwSize, iType, nCount, nRgnSize, rclBounds)
// 48 the rectangles in device pixels.
bool Player::EmfRegionClip(ByteReader& in) {
  const uint32_t cb = in.U32();
  const uint32_t mode = in.U32();
  if (!in.Ok()) return false;
  if (cb == 0) {
    if (mode == U_RGN_COPY) canvas_.ResetClip();
    return true;
  }
  in.Skip(8);
  const uint32_t count = in.U32();
  in.Skip(20);
  if (!in.Ok() || uint64_t{count} * 16 > in.Remaining()) return false;
  canvas_.ClearFigure();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t l = in.I32(), t = in.I32(), rgt = in.I32(), b = in.I32();
    canvas_.AddRect(MapDevice(l, t), MapDevice(rgt, b));
  }
  canvas_.SetWinding(true);
  switch (mode) {
    case U_RGN_AND:
      canvas_.ClipToFigure(platform::ClipMode::Intersect);
      break;
    case U_RGN_OR:
    case U_RGN_XOR:
      canvas_.ClipToFigure(platform::ClipMode::Unite);
      break;
    case U_RGN_DIFF:
      canvas_.ClipToFigure(platform::ClipMode::Exclude);
      break;
    case U_RGN_COPY:
      canvas_.ClipToFigure(platform::ClipMode::Replace);
      break;
    default:
      break;
  }
  canvas_.ClearFigure();
  return true;
}

// EXTTEXTOUTW/A: 24 iGraphicsMode 28 exScale 32 eyScale 36 ptlReference 44 nChars 48 offString
// 52 fOptions 56 rcl (absent with ETO_NO_RECT) 72 offDx. ETO_OPAQUE fills rcl with the background colour
// before the text, whatever the background mode.
bool Player::EmfText(ByteReader& in, const Record& r, bool wide) {
  in.Seek(36);
  const int32_t x = in.I32(), y = in.I32();
  const uint32_t count = in.U32();
  const uint32_t offset = in.U32();
  const uint32_t options = in.U32();
  std::optional<std::array<double, 4>> rect;
  if (!(options & U_ETO_NO_RECT))
    rect = std::array<double, 4>{double(in.I32()), double(in.I32()), double(in.I32()), double(in.I32())};
  if (!in.Ok()) return false;
  if (rect && (options & U_ETO_OPAQUE)) OpaqueRect((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]);
  const std::optional<std::array<double, 4>> cut = options & U_ETO_CLIPPED ? rect : std::nullopt;
  const uint64_t bytes = uint64_t{count} * (wide ? 2 : 1);
  if (count == 0) return true;
  if (offset < (rect ? 76u : 60u) || offset + bytes > r.bytes.size()) return false;
  std::string utf8;
  in.Seek(offset);
  if (wide) {
    std::u16string text(count, u'\0');
    for (char16_t& c : text) c = in.U16();
    utf8 = platform::Utf16ToUtf8(text);
  } else {
    std::string text(count, '\0');
    in.Bytes(text.data(), count);
    utf8 = platform::Cp932ToUtf8(text);
  }
  if (!in.Ok()) return false;
  Text(x, y, utf8, cut);
  return true;
}

bool Player::Emf(const Record& r) {
  MemorySource source(r.bytes);
  ByteReader in(source, 8);
  switch (r.type) {
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16: {
      const bool wide = r.type < U_EMR_POLYBEZIER16;
      in.Skip(16);
      const uint32_t count = in.U32();
      const std::vector<CanvasPoint> points = ReadPoints(in, count, wide);
      if (!in.Ok()) return false;
      const uint32_t type = wide ? r.type : r.type - U_EMR_POLYBEZIER16 + U_EMR_POLYBEZIER;
      Poly(points, type);
      if ((type == U_EMR_POLYLINETO || type == U_EMR_POLYBEZIERTO) && count > 0) {
        // The current position moves to the last point, read again in logical units.
        in.Seek(in.Pos() - (wide ? 8 : 4));
        dc_.curX = wide ? in.I32() : in.I16();
        dc_.curY = wide ? in.I32() : in.I16();
      }
      return in.Ok();
    }
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16: {
      const bool wide = r.type < U_EMR_POLYBEZIER16;
      const bool polygon = r.type == U_EMR_POLYPOLYGON || r.type == U_EMR_POLYPOLYGON16;
      in.Skip(16);
      const uint32_t polys = in.U32();
      const uint32_t total = in.U32();
      if (!in.Ok() || uint64_t{polys} * 4 + uint64_t{total} * (wide ? 8 : 4) > in.Remaining()) return false;
      std::vector<uint32_t> counts(polys);
      for (uint32_t& c : counts) c = in.U32();
      const std::vector<CanvasPoint> points = ReadPoints(in, total, wide);
      if (!in.Ok()) return false;
      return PolyPoly(points, counts, polygon);
    }
    case U_EMR_SETWINDOWEXTEX:
      dc_.winExtX = in.I32(), dc_.winExtY = in.I32();
      break;
    case U_EMR_SETWINDOWORGEX:
      dc_.winOrgX = in.I32(), dc_.winOrgY = in.I32();
      break;
    case U_EMR_SETVIEWPORTEXTEX:
      dc_.vpExtX = in.I32(), dc_.vpExtY = in.I32();
      break;
    case U_EMR_SETVIEWPORTORGEX:
      dc_.vpOrgX = in.I32(), dc_.vpOrgY = in.I32();
      break;
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
      const int32_t xn = in.I32(), xd = in.I32(), yn = in.I32(), yd = in.I32();
      if (!in.Ok()) return false;
      if (xd == 0 || yd == 0) break;
      double& ex = r.type == U_EMR_SCALEWINDOWEXTEX ? dc_.winExtX : dc_.vpExtX;
      double& ey = r.type == U_EMR_SCALEWINDOWEXTEX ? dc_.winExtY : dc_.vpExtY;
      ex = ex * xn / xd;
      ey = ey * yn / yd;
      break;
    }
    case U_EMR_SETMAPMODE:
      SetMapMode(in.U32());
      break;
    case U_EMR_SETBKMODE:
      dc_.bkMode = in.U32();
      break;
    case U_EMR_SETPOLYFILLMODE:
      dc_.fillMode = in.U32();
      break;
    case U_EMR_SETTEXTALIGN:
      dc_.textAlign = in.U32();
      break;
    case U_EMR_SETTEXTCOLOR:
      dc_.textColour = in.U32();
      break;
    case U_EMR_SETBKCOLOR:
      dc_.bkColour = in.U32();
      break;
    case U_EMR_SETARCDIRECTION:
      dc_.arcDirection = in.U32();
      break;
    case U_EMR_SETROP2:
      SetMix(in.U32());
      break;
    case U_EMR_MOVETOEX: {
      dc_.curX = in.I32(), dc_.curY = in.I32();
      if (inPath_) {
        canvas_.MoveTo(Map(dc_.curX, dc_.curY));
        pathHasPoint_ = true;
      }
      break;
    }
    case U_EMR_LINETO: {
      const double x = in.I32(), y = in.I32();
      if (!in.Ok()) return false;
      BeginAtCurrent();
      canvas_.LineTo(Map(x, y));
      dc_.curX = x, dc_.curY = y;
      Finish(Paint::Stroke);
      break;
    }
    case U_EMR_EXCLUDECLIPRECT:
    case U_EMR_INTERSECTCLIPRECT: {
      const int32_t l = in.I32(), t = in.I32(), rgt = in.I32(), b = in.I32();
      if (!in.Ok()) return false;
      Clip(l, t, rgt, b,
           r.type == U_EMR_EXCLUDECLIPRECT ? platform::ClipMode::Exclude : platform::ClipMode::Intersect);
      break;
    }
    case U_EMR_SAVEDC:
      return SaveDc();
    case U_EMR_RESTOREDC:
      RestoreDc(in.I32());
      break;
    case U_EMR_SELECTOBJECT:
    case U_EMR_SELECTPALETTE: {
      const uint32_t index = in.U32();
      if (index & U_STOCK_OBJECT)
        SelectStock(index & ~U_STOCK_OBJECT);
      else if (index < objects_.size())
        Select(objects_[index]);
      break;
    }
    case U_EMR_DELETEOBJECT:
      Store(in.U32(), GdiObject{});
      break;
    case U_EMR_CREATEPEN: {
      // 8 ihPen 12 lopnStyle 16 lopnWidth.x 20 lopnWidth.y 24 lopnColor
      const uint32_t index = in.U32(), style = in.U32();
      const int32_t width = in.I32();
      in.Skip(4);
      const uint32_t colour = in.U32();
      Store(index, MakePen(PenStyleOf(style), std::abs(static_cast<double>(width)), colour));
      break;
    }
    case U_EMR_EXTCREATEPEN: {
      // 8 ihPen 12 offBmi 16 cbBmi 20 offBits 24 cbBits 28 elpPenStyle 32 elpWidth 36 elpBrushStyle
      // 40 elpColor
      const uint32_t index = in.U32();
      in.Skip(16);
      const uint32_t style = in.U32(), width = in.U32(), brushStyle = in.U32(), colour = in.U32();
      const bool geometric = (style & U_PS_GEOMETRIC) != 0;
      Store(index, MakePen(brushStyle == U_BS_NULL ? platform::PenStyle::Null : PenStyleOf(style),
                           geometric ? width : 0, colour));
      break;
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
      // 8 ihBrush 12 lbStyle 16 lbColor 20 lbHatch
      const uint32_t index = in.U32(), style = in.U32(), colour = in.U32(), hatch = in.U32();
      Store(index, BrushOf(style, colour, hatch));
      break;
    }
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
      return EmfPatternBrush(in, r);
    case U_EMR_EXTCREATEFONTINDIRECTW: {
      // 8 ihFont 12 LOGFONTW: lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight (i32 each),
      // lfItalic, lfUnderline, lfStrikeOut, lfCharSet, 4 more bytes, lfFaceName (32 UTF-16 units)
      const uint32_t index = in.U32();
      GdiObject font;
      font.kind = GdiObject::Kind::Font;
      font.fontHeight = in.I32();
      in.Skip(12);
      font.weight = in.I32();
      font.italic = in.U8() != 0;
      font.underline = in.U8() != 0;
      font.strikeOut = in.U8() != 0;
      in.Skip(5);
      std::u16string face;
      for (int i = 0; i < 32; ++i) {
        const char16_t c = in.U16();
        if (c == 0) break;
        face.push_back(c);
      }
      font.face = platform::Utf16ToUtf8(face);
      if (!in.Ok()) return false;
      Store(index, std::move(font));
      break;
    }
    case U_EMR_CREATEPALETTE: {
      // 8 ihPal 12 palVersion u16 14 palNumEntries u16 16 entries
      const uint32_t index = in.U32();
      in.Skip(2);
      GdiObject palette;
      palette.kind = GdiObject::Kind::Palette;
      palette.entries = ReadPaletteEntries(in, in.U16());
      if (!in.Ok()) return false;
      Store(index, std::move(palette));
      break;
    }
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE: {
      const int32_t l = in.I32(), t = in.I32(), rgt = in.I32(), b = in.I32();
      if (!in.Ok()) return false;
      if (r.type == U_EMR_RECTANGLE)
        Rectangle(l, t, rgt, b);
      else
        Ellipse(l, t, rgt, b);
      break;
    }
    case U_EMR_ROUNDRECT: {
      const int32_t l = in.I32(), t = in.I32(), rgt = in.I32(), b = in.I32(), cw = in.I32(), ch = in.I32();
      if (!in.Ok()) return false;
      RoundRect(l, t, rgt, b, cw, ch);
      break;
    }
    case U_EMR_ARC:
    case U_EMR_ARCTO:
    case U_EMR_CHORD:
    case U_EMR_PIE: {
      double box[4];
      for (double& v : box) v = in.I32();
      const double xs = in.I32(), ys = in.I32(), xe = in.I32(), ye = in.I32();
      if (!in.Ok()) return false;
      const ArcKind kind = r.type == U_EMR_ARC     ? ArcKind::Arc
                           : r.type == U_EMR_ARCTO ? ArcKind::ArcTo
                           : r.type == U_EMR_CHORD ? ArcKind::Chord
                                                   : ArcKind::Pie;
      Arc(kind, box, xs, ys, xe, ye);
      break;
    }
    case U_EMR_BEGINPATH:
      inPath_ = true;
      pathHasPoint_ = false;
      canvas_.ClearFigure();
      break;
    case U_EMR_ENDPATH:
      inPath_ = false;
      break;
    case U_EMR_ABORTPATH:
      inPath_ = false;
      canvas_.ClearFigure();
      break;
    case U_EMR_CLOSEFIGURE:
      canvas_.CloseFigure();
      break;
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH:
      inPath_ = false;
      PaintFigure(r.type == U_EMR_FILLPATH     ? Paint::Fill
                  : r.type == U_EMR_STROKEPATH ? Paint::Stroke
                                               : Paint::FillAndStroke);
      canvas_.ClearFigure();
      break;
    case U_EMR_SELECTCLIPPATH: {
      const uint32_t mode = in.U32();
      inPath_ = false;
      canvas_.SetWinding(dc_.fillMode == U_WINDING);
      canvas_.ClipToFigure(mode == U_RGN_COPY                      ? platform::ClipMode::Replace
                           : mode == U_RGN_OR || mode == U_RGN_XOR ? platform::ClipMode::Unite
                           : mode == U_RGN_DIFF                    ? platform::ClipMode::Exclude
                                                                   : platform::ClipMode::Intersect);
      canvas_.ClearFigure();
      break;
    }
    case U_EMR_EXTSELECTCLIPRGN:
      return EmfRegionClip(in);
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      return EmfBlit(in, r);
    case U_EMR_MASKBLT:
      return EmfMaskBlt(in, r);
    case U_EMR_PLGBLT:
      return EmfPlgBlt(in, r);
    case U_EMR_EXTTEXTOUTW:
      return EmfText(in, r, true);
    case U_EMR_EXTTEXTOUTA:
      return EmfText(in, r, false);
    default:
      break;  // the header, EOF, comments (EMF+ among them) and what this player does not draw
  }
  return in.Ok();
}

// --- WMF records -----------------------------------------------------------------------------------
// Parameters follow the 6-byte record head; most come last first (y before x, bottom before top).

// DIBBITBLT     rop u32, ySrc, xSrc, [reserved when without a DIB], height, width, yDest, xDest, DIB
// DIBSTRETCHBLT rop u32, srcHeight, srcWidth, ySrc, xSrc, [reserved], destHeight, destWidth, yDest,
//               xDest, DIB
// STRETCHDIB    rop u32, usage u16, srcHeight, srcWidth, ySrc, xSrc, destHeight, destWidth, yDest, xDest,
//               DIB
bool Player::WmfBlit(ByteReader& in, const Record& r) {
  const uint32_t rop = in.U32();
  uint32_t usage = U_DIB_RGB_COLORS;
  int32_t xs = 0, ys = 0, ws = 0, hs = 0, xd = 0, yd = 0, wd = 0, hd = 0;
  // Without a DIB the record holds exactly its fixed words and one reserved word.
  const size_t fixedWithoutDib = r.type == U_WMR_DIBBITBLT ? 24 : 28;
  const bool withDib = r.type == U_WMR_STRETCHDIB || r.bytes.size() != fixedWithoutDib;
  if (r.type == U_WMR_STRETCHDIB) usage = in.U16();
  if (r.type == U_WMR_DIBBITBLT) {
    ys = in.I16(), xs = in.I16();
    if (!withDib) in.Skip(2);
    hd = hs = in.I16(), wd = ws = in.I16();
  } else {
    hs = in.I16(), ws = in.I16(), ys = in.I16(), xs = in.I16();
    if (!withDib) in.Skip(2);
    hd = in.I16(), wd = in.I16();
  }
  yd = in.I16(), xd = in.I16();
  if (!in.Ok()) return false;
  if (!withDib) {
    FillBlit(rop, xd, yd, wd, hd);
    return true;
  }
  const std::optional<Dib> dib =
      DecodeDib(r.bytes.subspan(static_cast<size_t>(in.Pos())), {}, ColoursOf(usage));
  if (!dib) return false;
  const bool fromBottom = r.type == U_WMR_STRETCHDIB && dib->bottomUp;
  Blit(*dib, xs, fromBottom ? int64_t{dib->height} - ys - hs : ys, ws, hs, xd, yd, wd, hd, rop);
  return true;
}

// DIBCREATEPATTERNBRUSH  style u16, usage u16, a packed DIB. A BS_PATTERN brush, made from an old
// device bitmap, was recorded as a DIB of RGB colours whatever the usage says.
bool Player::WmfDibPatternBrush(ByteReader& in, const Record& r) {
  const uint16_t style = in.U16(), usage = in.U16();
  if (!in.Ok()) return false;
  GdiObject brush;
  if (!PatternBrush(r.bytes.subspan(static_cast<size_t>(in.Pos())), {},
                    style == U_BS_PATTERN ? uint32_t{U_DIB_RGB_COLORS} : usage, false, brush))
    return false;
  StoreWmf(std::move(brush));
  return true;
}

// The colour of pixel value `v` of an old device bitmap of `bits` bits a pixel. Such a bitmap's colours
// are the display's: 4 bits the 16 colours of the standard palette, 8 bits the palette selected (as a
// palette-index DIB), more bits the colour itself (16 bits as 5-5-5).
uint32_t Player::DeviceColour(uint32_t v, uint32_t bits) const {
  static constexpr uint32_t kStandard16[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                             0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                             0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  switch (bits) {
    case 1:
      return v ? 0xFFFFFF : 0;
    case 4:
      return kStandard16[v & 15];
    case 8:
      return v < dc_.palette.size() ? dc_.palette[v] : 0;
    case 16:
      return Rgb555(v);
    default:
      return v & 0xFFFFFF;
  }
}

// CREATEPATTERNBRUSH  the old device bitmap's head (type, width, height, bytes per row i16, planes u8,
// bits per pixel u8, 4 unused bytes), 18 reserved bytes, then its rows top first. A row holds one line of
// each plane in turn, plane 0 first, each line a whole number of 16-bit words with its pixels packed from
// the high bits (bytes of 24 and 32 bits blue first). Plane p gives bits p x (bits per pixel) and up of a
// pixel's value, whose colour is that of a one-plane bitmap of all the planes' bits (four planes of one
// bit: the 16 standard colours). A mono bitmap draws in the text and background colours; a bitmap whose
// planes add up to no known depth fills nothing.
bool Player::WmfBitmapPatternBrush(ByteReader& in, const Record& r) {
  in.Skip(2);
  const int32_t width = in.I16(), height = in.I16();
  in.Skip(2);
  const uint32_t planes = in.U8(), bitsPixel = in.U8();
  in.Skip(22);
  if (!in.Ok()) return false;
  GdiObject brush = MakeBrush(platform::BrushStyle::Null, 0, 0);
  const uint64_t pixels =
      static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
  const uint32_t depth = planes * bitsPixel;
  const auto knownDepth = [](uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  };
  if (planes >= 1 && knownDepth(bitsPixel) && knownDepth(depth) && pixels > 0 && pixels <= kMaxDibPixels) {
    const uint64_t stride = (static_cast<uint64_t>(width) * bitsPixel + 15) / 16 * 2;
    if (stride * planes * static_cast<uint64_t>(height) > in.Remaining()) return false;
    const uint8_t* rows = r.bytes.data() + in.Pos();
    Dib tile;
    tile.width = width;
    tile.height = height;
    try {
      tile.pixels.resize(static_cast<size_t>(pixels));
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = rows + stride * planes * static_cast<uint64_t>(y);
      for (int32_t x = 0; x < width; ++x) {
        uint32_t v = 0;
        for (uint32_t p = 0; p < planes; ++p)
          v |= PlanePixel(row + stride * p, static_cast<uint64_t>(x), bitsPixel) << (p * bitsPixel);
        tile.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            0xFF000000u | DeviceColour(v, depth);
      }
    }
    brush = MakePatternBrush(std::move(tile), depth == 1);
  }
  StoreWmf(std::move(brush));
  return true;
}

// TEXTOUT     count u16, the string padded to a whole word, y, x
// EXTTEXTOUT  y, x, count u16, options u16, [rectangle 4 x i16 with ETO_OPAQUE or ETO_CLIPPED], string;
//             ETO_OPAQUE fills the rectangle with the background colour before the text
bool Player::WmfText(ByteReader& in, bool extended) {
  int32_t x = 0, y = 0;
  uint32_t count = 0;
  std::optional<std::array<double, 4>> cut, opaque;
  if (extended) {
    y = in.I16(), x = in.I16();
    count = in.U16();
    const uint16_t options = in.U16();
    if (options & (U_ETO_OPAQUE | U_ETO_CLIPPED)) {
      // left, top, right, bottom
      const double l = in.I16(), t = in.I16(), rgt = in.I16(), b = in.I16();
      if (options & U_ETO_CLIPPED) cut = std::array<double, 4>{l, t, rgt, b};
      if (options & U_ETO_OPAQUE) opaque = std::array<double, 4>{l, t, rgt, b};
    }
  } else {
    count = in.U16();
  }
  if (!in.Ok() || count > in.Remaining()) return false;
  std::string text(count, '\0');
  in.Bytes(text.data(), count);
  if (!extended) {
    in.Skip(count % 2);
    y = in.I16(), x = in.I16();
  }
  if (!in.Ok()) return false;
  if (opaque) OpaqueRect((*opaque)[0], (*opaque)[1], (*opaque)[2], (*opaque)[3]);
  Text(x, y, platform::Cp932ToUtf8(text), cut);
  return true;
}

bool Player::Wmf(const Record& r) {
  MemorySource source(r.bytes);
  ByteReader in(source, 6);
  switch (r.type) {
    case U_WMR_SETWINDOWORG:
      dc_.winOrgY = in.I16(), dc_.winOrgX = in.I16();
      break;
    case U_WMR_SETWINDOWEXT:
      dc_.winExtY = in.I16(), dc_.winExtX = in.I16();
      break;
    case U_WMR_SETBKMODE:
      dc_.bkMode = in.U16();
      break;
    case U_WMR_SETPOLYFILLMODE:
      dc_.fillMode = in.U16();
      break;
    case U_WMR_SETROP2:
      SetMix(in.U16());
      break;
    case U_WMR_SETTEXTALIGN:
      dc_.textAlign = in.U16();
      break;
    case U_WMR_SETTEXTCOLOR:
      dc_.textColour = in.U32();
      break;
    case U_WMR_SETBKCOLOR:
      dc_.bkColour = in.U32();
      break;
    case U_WMR_MOVETO:
      dc_.curY = in.I16(), dc_.curX = in.I16();
      break;
    case U_WMR_LINETO: {
      const double y = in.I16(), x = in.I16();
      if (!in.Ok()) return false;
      BeginAtCurrent();
      canvas_.LineTo(Map(x, y));
      dc_.curX = x, dc_.curY = y;
      Finish(Paint::Stroke);
      break;
    }
    case U_WMR_POLYGON:
    case U_WMR_POLYLINE: {
      const uint32_t count = in.U16();
      const std::vector<CanvasPoint> points = ReadPoints(in, count, false);
      if (!in.Ok()) return false;
      Poly(points, r.type == U_WMR_POLYGON ? U_EMR_POLYGON : U_EMR_POLYLINE);
      break;
    }
    case U_WMR_POLYPOLYGON: {
      const uint32_t polys = in.U16();
      if (!in.Ok() || uint64_t{polys} * 2 > in.Remaining()) return false;
      std::vector<uint32_t> counts(polys);
      uint64_t total = 0;
      for (uint32_t& c : counts) total += c = in.U16();
      const std::vector<CanvasPoint> points =
          ReadPoints(in, static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)), false);
      if (!in.Ok()) return false;
      return PolyPoly(points, counts, true);
    }
    case U_WMR_RECTANGLE:
    case U_WMR_ELLIPSE: {
      const int32_t b = in.I16(), rgt = in.I16(), t = in.I16(), l = in.I16();
      if (!in.Ok()) return false;
      if (r.type == U_WMR_RECTANGLE)
        Rectangle(l, t, rgt, b);
      else
        Ellipse(l, t, rgt, b);
      break;
    }
    case U_WMR_ROUNDRECT: {
      const int32_t ch = in.I16(), cw = in.I16(), b = in.I16(), rgt = in.I16(), t = in.I16(), l = in.I16();
      if (!in.Ok()) return false;
      RoundRect(l, t, rgt, b, cw, ch);
      break;
    }
    case U_WMR_ARC:
    case U_WMR_CHORD:
    case U_WMR_PIE: {
      const double ye = in.I16(), xe = in.I16(), ys = in.I16(), xs = in.I16();
      double box[4];
      box[3] = in.I16(), box[2] = in.I16(), box[1] = in.I16(), box[0] = in.I16();
      if (!in.Ok()) return false;
      Arc(r.type == U_WMR_ARC     ? ArcKind::Arc
          : r.type == U_WMR_CHORD ? ArcKind::Chord
                                  : ArcKind::Pie,
          box, xs, ys, xe, ye);
      break;
    }
    case U_WMR_EXCLUDECLIPRECT:
    case U_WMR_INTERSECTCLIPRECT: {
      const int32_t b = in.I16(), rgt = in.I16(), t = in.I16(), l = in.I16();
      if (!in.Ok()) return false;
      Clip(l, t, rgt, b,
           r.type == U_WMR_EXCLUDECLIPRECT ? platform::ClipMode::Exclude : platform::ClipMode::Intersect);
      break;
    }
    case U_WMR_SAVEDC:
      return SaveDc();
    case U_WMR_RESTOREDC:
      RestoreDc(in.I16());
      break;
    case U_WMR_SELECTOBJECT:
    case U_WMR_SELECTPALETTE: {
      const uint16_t index = in.U16();
      if (index < objects_.size()) Select(objects_[index]);
      break;
    }
    case U_WMR_DELETEOBJECT:
      Store(in.U16(), GdiObject{});
      break;
    case U_WMR_CREATEPENINDIRECT: {
      // style u16, width x i16, width y i16, colour u32
      const uint16_t style = in.U16();
      const int16_t width = in.I16();
      in.Skip(2);
      const uint32_t colour = in.U32();
      if (!in.Ok()) return false;
      StoreWmf(MakePen(PenStyleOf(style), std::abs(static_cast<double>(width)), colour));
      break;
    }
    case U_WMR_CREATEBRUSHINDIRECT: {
      // style u16, colour u32, hatch u16
      const uint16_t style = in.U16();
      const uint32_t colour = in.U32();
      const uint16_t hatch = in.U16();
      if (!in.Ok()) return false;
      StoreWmf(BrushOf(style, colour, hatch));
      break;
    }
    case U_WMR_CREATEFONTINDIRECT: {
      // height, width, escapement, orientation, weight (i16 each), italic, underline, strike-out, charset,
      // 4 more bytes, the face name (up to 32 bytes of the system code page)
      GdiObject font;
      font.kind = GdiObject::Kind::Font;
      font.fontHeight = in.I16();
      in.Skip(6);
      font.weight = in.I16();
      font.italic = in.U8() != 0;
      font.underline = in.U8() != 0;
      font.strikeOut = in.U8() != 0;
      in.Skip(5);
      if (!in.Ok()) return false;
      std::string face;
      while (face.size() < 32 && in.Remaining() > 0) {
        const char c = static_cast<char>(in.U8());
        if (c == 0) break;
        face.push_back(c);
      }
      font.face = platform::Cp932ToUtf8(face);
      StoreWmf(std::move(font));
      break;
    }
    case U_WMR_CREATEPALETTE: {
      // start u16, count u16, entries
      GdiObject palette;
      palette.kind = GdiObject::Kind::Palette;
      in.Skip(2);
      palette.entries = ReadPaletteEntries(in, in.U16());
      if (!in.Ok()) return false;
      StoreWmf(std::move(palette));
      break;
    }
    case U_WMR_DIBCREATEPATTERNBRUSH:
      return WmfDibPatternBrush(in, r);
    case U_WMR_CREATEPATTERNBRUSH:
      return WmfBitmapPatternBrush(in, r);
    case U_WMR_PATBLT: {
      // rop u32, height, width, y, x
      const uint32_t rop = in.U32();
      const int32_t h = in.I16(), w = in.I16(), y = in.I16(), x = in.I16();
      if (!in.Ok()) return false;
      FillBlit(rop, x, y, w, h);
      break;
    }
    case U_WMR_CREATEREGION: {
      GdiObject region;
      region.kind = GdiObject::Kind::Other;
      StoreWmf(std::move(region));
      break;
    }
    case U_WMR_TEXTOUT:
      return WmfText(in, false);
    case U_WMR_EXTTEXTOUT:
      return WmfText(in, true);
    case U_WMR_DIBBITBLT:
    case U_WMR_DIBSTRETCHBLT:
    case U_WMR_STRETCHDIB:
      return WmfBlit(in, r);
    default:
      break;  // EOF, mapping modes and viewports (the output is the viewport), other records
  }
  return in.Ok();
}

}  // namespace

std::optional<MetafileInfo> ReadMetafileInfo(std::span<const uint8_t> bytes) {
  MetafileInfo info;
  if (const std::optional<EmfHeader> h = ReadEmfHeader(bytes)) {
    info.enhanced = true;
    // The frame is in 0.01 mm.
    info.width = MulDiv(int64_t{h->frame[2]} - h->frame[0], kScreenDpi, 2540);
    info.height = MulDiv(int64_t{h->frame[3]} - h->frame[1], kScreenDpi, 2540);
    // EOF: 8 nPalEntries 12 offPalEntries, then the entries at that offset.
    const bool ok = WalkEmf(bytes, [&](const Record& r) {
      if (r.type != U_EMR_EOF) return true;
      MemorySource source(r.bytes);
      ByteReader in(source, 8);
      const uint32_t count = in.U32();
      const uint32_t offset = in.U32();
      if (!in.Ok()) return false;
      if (count == 0) return true;
      if (offset < 16 || offset > r.bytes.size()) return false;
      in.Seek(offset);
      info.palette = ReadPaletteEntries(in, count);
      return in.Ok();
    });
    if (!ok) return std::nullopt;
    return info;
  }
  const std::optional<WmfHeader> h = ReadWmfHeader(bytes);
  if (!h) return std::nullopt;
  const int32_t inch = h->inch ? h->inch : kDefaultTwipsPerInch;
  info.width = MulDiv(int64_t{h->bbox[2]} - h->bbox[0], kScreenDpi, inch);
  info.height = MulDiv(int64_t{h->bbox[3]} - h->bbox[1], kScreenDpi, inch);
  bool seenPalette = false;
  const bool ok = WalkWmf(bytes, h->recordsStart, [&](const Record& r) {
    if (r.type != U_WMR_CREATEPALETTE || seenPalette) return true;
    seenPalette = true;
    MemorySource source(r.bytes);
    ByteReader in(source, 8);
    info.palette = ReadPaletteEntries(in, in.U16());
    return in.Ok();
  });
  if (!ok) return std::nullopt;
  return info;
}

bool PlayMetafile(std::span<const uint8_t> bytes, uint32_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0 || !ReadMetafileInfo(bytes)) return false;
  Player player(pixels, width, height);
  if (const std::optional<EmfHeader> h = ReadEmfHeader(bytes)) {
    if (!player.StartEmf(*h)) return false;
    return WalkEmf(bytes, [&](const Record& r) { return player.Emf(r); });
  }
  const std::optional<WmfHeader> h = ReadWmfHeader(bytes);
  player.StartWmf(*h);
  return WalkWmf(bytes, h->recordsStart, [&](const Record& r) { return player.Wmf(r); });
}

}  // namespace quillory
