// Our own player of the metafiles metafile parts keep: enhanced metafiles (EMF) and placeable Windows
// metafiles (WMF), drawn through platform::Canvas for the subset of the GDI that real files use: header
// and frame, mapping modes, window and viewport, save and restore, pens, brushes (solid, hatched and
// pattern, also from old device bitmaps), fonts, palettes, lines, polylines, polygons and Bezier curves
// in 16- and 32-bit coordinates, rectangles, ellipses, arcs, chords and pies, paths, clipping, text
// through the text engine cut by the clip (with its opaque rectangle), DIB blits (colours by RGB or by
// palette index) plain, masked, onto parallelograms, with a transparent colour and alpha-blended, and
// the raster operations of blits and of pens and brushes. Other records are skipped; EMF+ records, which
// live in comments, are ignored with them.
//
// The walker checks every record's size against the bytes left, then the record checks of libuemf, before
// a record is read; every count, offset and DIB header inside a record is checked before it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillory {

// What a metafile says about itself.
struct MetafileInfo {
  bool enhanced = false;
  // The drawing's own size in screen pixels (96 per inch), at least 0.
  int32_t width = 0;
  int32_t height = 0;
  // The palette entries (0x00RRGGBB, at most 256): an EMF's closing palette, a WMF's first created
  // palette; none when the metafile carries none.
  std::vector<uint32_t> palette;
};

// Reads the header of an EMF or a placeable WMF and walks its records; nullopt when the bytes are not
// such a metafile or a record's size does not fit.
std::optional<MetafileInfo> ReadMetafileInfo(std::span<const uint8_t> bytes);

// Plays the metafile stretched onto width x height pixels (0xAARRGGBB, rows top first), which keep what
// they held where nothing is drawn. False for bytes ReadMetafileInfo refuses and for a damaged record
// met while playing (count, offset or DIB header out of range); the pixels may then hold the records
// drawn before it. Drawing one record costs at most about its area in pixels.
bool PlayMetafile(std::span<const uint8_t> bytes, uint32_t* pixels, int32_t width, int32_t height);

}  // namespace quillory
