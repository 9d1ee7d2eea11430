/*
 * Decodes an icon file and turns it into a bitmap whose pixels are either opaque or clear.
 * DecodeIco picks one directory entry and passes its bytes to the PNG or the bitmap decoder, which
 * fill an IconRaster. Its `byAlpha` flag tells DrawIconOver whether the alpha channel or the AND
 * mask decides what shows. LoadIcoKeyed draws the icon twice, first to find a colour value it does
 * not use, then over that value to see which pixels stay uncovered.
 */
#include "docfiles/Ico.h"

#include <algorithm>
#include <span>

#include "core/Binio.h"
#include "core/Jpeg.h"

namespace quillory {

namespace {

constexpr size_t kIconDirSize = 6;
constexpr size_t kIconEntrySize = 16;
constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

struct IconEntry {
  int32_t width = 0;  // 0 in the directory stands for 256
  int32_t height = 0;
  uint32_t bytes = 0;
  uint32_t offset = 0;
};

bool IsPng(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

bool DecodePngEntry(std::span<const uint8_t> bytes, IconRaster& out) {
  Bitmap32 png;
  if (!DecodePng(bytes.data(), bytes.size(), png)) return false;
  out.width = png.width;
  out.height = png.height;
  out.colour = std::move(png.pixels);
  // No mask is filled in here; with this flag set DrawIconOver never reads one.
  out.byAlpha = true;
  return true;
}

// A bitmap entry: an info header whose height counts the colour rows and the mask rows, the palette, the
// colour rows and the 1-bit AND mask, both bottom up. The colour part goes through the BMP decoder behind
// a file header made for it.
bool DecodeBitmapEntry(std::span<const uint8_t> bytes, IconRaster& out) {
  MemorySource source(bytes);
  ByteReader r(source);
  const uint32_t headerSize = r.U32();
  const int32_t width = r.I32();
  const int32_t doubledHeight = r.I32();
  r.U16();  // planes
  const uint16_t bits = r.U16();
  const uint32_t compression = r.U32();
  r.Skip(12);  // image size, resolutions
  const uint32_t coloursUsed = r.U32();
  if (!r.Ok() || headerSize < kInfoHeaderSize || headerSize > bytes.size() || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const int32_t height = doubledHeight / 2;
  if (!PictureSizeAllowed(width, height)) return false;
  const uint64_t paletteCount =
      bits <= 8 ? (coloursUsed ? std::min<uint64_t>(coloursUsed, 256) : 1u << bits) : 0;
  const uint64_t colourStart = headerSize + paletteCount * 4;
  // Rows are padded to 32 bits. A 32 x 32 icon with 16 colours has its colour rows at 40 + 64 =
  // 104 with 16 bytes each, so the mask starts at 616 with 4 bytes per row.
  const uint64_t colourStride = (uint64_t(width) * bits + 31) / 32 * 4;
  const uint64_t maskStart = colourStart + colourStride * uint64_t(height);
  const uint64_t maskStride = (uint64_t(width) + 31) / 32 * 4;
  if (maskStart > bytes.size()) return false;
  // A mask cut short counts as absent: the whole colour shows.
  const bool hasMask = maskStride * uint64_t(height) <= bytes.size() - maskStart;

  std::vector<uint8_t> file(kBmpFileHeaderSize + static_cast<size_t>(maskStart));
  VectorSink sink(file);
  ByteWriter w(sink);
  w.U8('B');
  w.U8('M');
  w.U32(static_cast<uint32_t>(file.size()));
  w.U32(0);
  w.U32(static_cast<uint32_t>(kBmpFileHeaderSize + colourStart));
  std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(maskStart),
            file.begin() + kBmpFileHeaderSize);
  // The height of the colour rows alone, positive (bottom up).
  ByteWriter(sink, kBmpFileHeaderSize + 8).I32(height);
  Bitmap32 colour;
  if (!DecodeBmp(file.data(), file.size(), colour)) return false;

  out.width = width;
  out.height = height;
  out.colour = std::move(colour.pixels);
  // A 32-bit entry whose alpha bytes are all zero would be invisible by alpha, so its mask decides
  // instead.
  out.byAlpha = bits == 32 &&
                std::any_of(out.colour.begin(), out.colour.end(), [](uint32_t p) { return (p >> 24) != 0; });
  // Zero means the colour covers, so without a mask the icon is opaque everywhere.
  out.andMask.assign(out.colour.size(), 0);
  if (hasMask) {
    for (int32_t y = 0; y < height; ++y) {
      // Mask rows are stored bottom up, with the leftmost pixel in the highest bit: x = 10 is bit
      // 5 of byte 1.
      const uint8_t* row = bytes.data() + maskStart + maskStride * uint64_t(height - 1 - y);
      for (int32_t x = 0; x < width; ++x)
        out.andMask[size_t(y) * width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return true;
}

}  // namespace

bool DecodeIco(const uint8_t* data, size_t size, IconRaster& out) {
  out = {};
  if (!data) return false;
  const std::span<const uint8_t> file(data, size);
  MemorySource source(file);
  ByteReader r(source);
  const uint16_t reserved = r.U16();
  const uint16_t type = r.U16();
  const uint16_t count = r.U16();
  if (!r.Ok() || reserved != 0 || type != 1 || count == 0) return false;
  // The subtraction cannot wrap, since the six header bytes have been read successfully.
  if (uint64_t{count} * kIconEntrySize > size - kIconDirSize) return false;
  IconEntry chosen;
  for (uint16_t i = 0; i < count; ++i) {
    IconEntry e;
    e.width = r.U8();
    e.height = r.U8();
    r.Skip(6);  // colour count, reserved, planes, bit count
    e.bytes = r.U32();
    e.offset = r.U32();
    // The first entry is the fallback; the first one of 32 x 32 replaces it and is kept.
    if (i == 0 || (e.width == 32 && e.height == 32 && !(chosen.width == 32 && chosen.height == 32)))
      chosen = e;
  }
  // Comparing with the room left avoids adding offset and length, whose 32-bit sum could wrap.
  if (!r.Ok() || chosen.offset > size || chosen.bytes > size - chosen.offset) return false;
  const std::span<const uint8_t> entry = file.subspan(chosen.offset, chosen.bytes);
  return IsPng(entry) ? DecodePngEntry(entry, out) : DecodeBitmapEntry(entry, out);
}

// `dest` must hold as many pixels as the icon; its alpha bytes are left as they are.
void DrawIconOver(const IconRaster& icon, uint32_t* dest) {
  const size_t n = icon.colour.size();
  if (icon.byAlpha) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t s = icon.colour[i];
      const uint32_t a = s >> 24;
      uint32_t result = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF;
        const uint32_t dc = (dest[i] >> shift) & 0xFF;
        result |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
      }
      dest[i] = (dest[i] & 0xFF000000u) | result;
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    // Where the mask is set, the colour is XORed into the destination: black leaves it, white
    // inverts it. Elsewhere the colour replaces it.
    const uint32_t keep = icon.andMask[i] ? 0x00FFFFFFu : 0;
    dest[i] = (dest[i] & 0xFF000000u) | ((dest[i] & keep) ^ (icon.colour[i] & 0x00FFFFFFu));
  }
}

bool LoadIcoKeyed(const uint8_t* data, size_t size, Bitmap32& out) {
  out = {};
  IconRaster icon;
  if (!DecodeIco(data, size, icon)) return false;
  std::vector<uint32_t> pixels(icon.colour.size(), 0);
  DrawIconOver(icon, pixels.data());
  // The key is sought among the first 512 values of the low 16 bits, blue and the lowest green
  // bit. If black is used but 1 is not, the key is 1; if all are taken, loading fails.
  std::vector<bool> used(512, false);
  for (uint32_t p : pixels)
    if ((p & 0xFFFF) < 512) used[p & 0xFFFF] = true;
  const auto free = std::find(used.begin(), used.end(), false);
  if (free == used.end()) return false;
  const uint32_t key = static_cast<uint32_t>(free - used.begin());
  std::fill(pixels.begin(), pixels.end(), key);
  DrawIconOver(icon, pixels.data());
  // Pixels still showing the key were not covered and become clear. Partly covered ones become
  // opaque, mixed with the key colour.
  for (uint32_t& p : pixels) p = (p & 0x00FFFFFFu) | ((p & 0xFFFF) == key ? 0 : 0xFF000000u);
  out.width = icon.width;
  out.height = icon.height;
  out.pixels = std::move(pixels);
  return true;
}

}  // namespace quillory
