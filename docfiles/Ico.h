// Icon files: the entry chosen from the directory, drawn over a background the way the system draws an
// icon, and the keyed picture the board takes from it. Every count, size and offset of the file is
// checked against the bytes before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Picfile.h"

namespace quillory {

// One decoded icon entry: its colour pixels (0xAARRGGBB, rows top first) and how they go onto a
// background: by alpha (PNG entries and 32-bit entries with any alpha) or by the AND mask, where a set
// bit keeps the background and the colour is then XOR-ed in.
struct IconRaster {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> colour;
  std::vector<uint8_t> andMask;  // one byte per pixel, 1 keeps the background
  bool byAlpha = false;
};

// Decodes the 32 x 32 entry of the icon file bytes, else the first entry; PNG and bitmap entries (1, 4,
// 8, 24 and 32 bits). False for anything that is no readable icon.
bool DecodeIco(const uint8_t* data, size_t size, IconRaster& out);

// Draws the icon over `dest`, which holds width x height pixels.
void DrawIconOver(const IconRaster& icon, uint32_t* dest);

// The picture of an icon file as the board takes it: the icon drawn over a background of a key value
// that no pixel of the icon drawn over black has in its low 16 bits; pixels still holding the key in
// their low 16 bits become transparent (colour kept), all others opaque. False when the bytes are no
// readable icon, or no key from 0 to 511 is free.
bool LoadIcoKeyed(const uint8_t* data, size_t size, Bitmap32& out);

}  // namespace quillory
