// JPEG bytes laid out by hand from the format's markers, so that the decoders are tested on data our
// encoder did not make: a greyscale picture whose every 8 x 8 block is mid-grey (DC difference 0, no
// AC), coded with one-code Huffman tables: two bits a block, one in a progressive DC-only scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillory::testing {

struct HandJpeg {
  uint16_t width = 8;
  uint16_t height = 8;
  bool progressive = false;
  size_t blocks = SIZE_MAX;  // blocks of coded data present (all by default)
  bool endMarker = true;

  // The decoded colour of every pixel.
  static constexpr uint32_t kGrey = 0xFF808080u;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b = {0xFF, 0xD8,  // start of image
                              0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});  // quantisation table 0: all 1
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, static_cast<uint8_t>(progressive ? 0xC2 : 0xC0), 0x00, 0x0B, 8,
                       static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                       static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    // DC table 0: the one code '0' for difference category 0; AC table 0: the one code '0' for EOB.
    for (uint8_t table : {0x00, 0x10}) {
      if (progressive && table == 0x10) break;
      b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, table, 1});
      b.insert(b.end(), 15, 0);
      b.push_back(0);
    }
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, static_cast<uint8_t>(progressive ? 0 : 63), 0});
    const size_t all = size_t{(width + 7u) / 8u} * ((height + 7u) / 8u);
    const size_t bits = (blocks < all ? blocks : all) * (progressive ? 1 : 2);
    b.insert(b.end(), bits / 8, 0);
    if (bits % 8 != 0) b.push_back(static_cast<uint8_t>(0xFF >> (bits % 8)));  // padded with 1 bits
    if (endMarker) b.insert(b.end(), {0xFF, 0xD9});
    return b;
  }
};

}  // namespace quillory::testing
