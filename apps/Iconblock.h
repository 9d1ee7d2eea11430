// The icon block each program carries in its file. A self-running board is a copy of a program; the
// self-running save finds the block in that copy by the 16 bytes at offset 504 of the small icon's
// colour table and writes the board's icon over it (core/Carrier.cpp).
//
// | offset | size   | meaning                                                              |
// |      0 |     40 | bitmap header of the 32 x 32 8-bit icon image                        |
// |     40 |   1024 | colour table; bytes 504 to 519 hold the pattern the save looks for   |
// |   1064 |   1024 | pixels                                                               |
// |   2088 |    128 | mask                                                                 |
// |   2216 |     40 | (full program) bitmap header of the 256 x 256 32-bit icon image      |
// |   2256 | 262144 | (full program) pixels, bottom row first                              |
// | 264400 |   8192 | (full program) mask                                                  |
#pragma once

#include <cstdint>

namespace quillory {

struct SmallIconImage {
  uint8_t header[40];
  uint8_t palette[1024];
  uint8_t pixels[1024];
  uint8_t mask[128];
};

struct LargeIconImage {
  uint8_t header[40];
  uint8_t pixels[256 * 1024];
  uint8_t mask[256 * 32];
};

struct FullIconBlock {
  SmallIconImage small;
  LargeIconImage large;
};

constexpr void PutLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr void BitmapHeader(uint8_t* at, int32_t width, int32_t height, int bits) {
  for (int i = 0; i < 40; ++i) at[i] = 0;
  PutLe32(at, 40);
  PutLe32(at + 4, static_cast<uint32_t>(width));
  PutLe32(at + 8, static_cast<uint32_t>(height * 2));
  at[12] = 1;
  at[14] = static_cast<uint8_t>(bits);
}

constexpr SmallIconImage MakeSmallIcon() {
  SmallIconImage icon{};
  BitmapHeader(icon.header, 32, 32, 8);
  for (int i = 0; i < 256; ++i) {
    icon.palette[4 * i] = static_cast<uint8_t>(i);
    icon.palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
    icon.palette[4 * i + 2] = static_cast<uint8_t>(i / 2 + 64);
  }
  // Kept masked in the source so that only the block itself holds the plain bytes.
  constexpr uint8_t masked[16] = {0x1B, 0x3F, 0x2F, 0x26, 0x2F, 0x3A, 0x22, 0x10,
                                  0x6E, 0x38, 0x3F, 0x2C, 0x20, 0x35, 0x3C, 0x5C};
  for (int i = 0; i < 16; ++i) icon.palette[504 + i] = static_cast<uint8_t>(masked[i] ^ 0x5C);
  for (int i = 0; i < 1024; ++i) icon.pixels[i] = static_cast<uint8_t>((i % 32 + i / 32) % 200 + 1);
  return icon;
}

constexpr FullIconBlock MakeFullIconBlock() {
  FullIconBlock block{};
  block.small = MakeSmallIcon();
  BitmapHeader(block.large.header, 256, 256, 32);
  for (int i = 0; i < 256 * 1024; i += 4) PutLe32(block.large.pixels + i, 0xFF3366CCu);
  return block;
}

}  // namespace quillory
