// Enhanced and placeable Windows metafiles laid out byte by byte from the record layouts, for the
// metafile tests: a header, records of 32-bit (EMF) or 16-bit (WMF) words, and the closing record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace quillory::testing {

using MetaBytes = std::vector<uint8_t>;

inline void Put16(MetaBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(MetaBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Set32(MetaBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// COLORREF of 0x00RRGGBB.
constexpr uint32_t Ref(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// An EMF whose device has 1 pixel per millimetre and whose frame is w x h of those pixels, so that in
// the default mapping a logical unit is one output pixel when played onto w x h.
class EmfBytes {
 public:
  EmfBytes(int32_t w, int32_t h, int32_t frameLeft = 0, int32_t frameTop = 0) {
    Put32(b_, 1);
    Put32(b_, 108);
    for (int32_t v : {0, 0, w - 1, h - 1}) Put32(b_, static_cast<uint32_t>(v));  // rclBounds
    for (int32_t v : {frameLeft, frameTop, frameLeft + w * 100, frameTop + h * 100})
      Put32(b_, static_cast<uint32_t>(v));  // rclFrame in 0.01 mm
    Put32(b_, 0x464D4520);                  // " EMF"
    Put32(b_, 0x10000);                     // version
    Put32(b_, 0);                           // nBytes, set by Finish
    Put32(b_, 0);                           // nRecords, set by Finish
    Put16(b_, 16);                          // nHandles
    Put16(b_, 0);
    Put32(b_, 0);                                                                // nDescription
    Put32(b_, 0);                                                                // offDescription
    Put32(b_, 0);                                                                // nPalEntries, set by Finish
    for (int32_t v : {100, 100, 100, 100}) Put32(b_, static_cast<uint32_t>(v));  // device, millimetres
    for (int32_t v : {0, 0, 0, 100000, 100000}) Put32(b_, static_cast<uint32_t>(v));
    records_ = 1;
  }
  // A record of 32-bit words after its type and size.
  EmfBytes& Rec(uint32_t type, std::initializer_list<int64_t> words) {
    Put32(b_, type);
    Put32(b_, static_cast<uint32_t>(8 + words.size() * 4));
    for (int64_t w : words) Put32(b_, static_cast<uint32_t>(w));
    ++records_;
    return *this;
  }
  // A record with a payload laid by the caller (its length a multiple of 4).
  EmfBytes& Raw(uint32_t type, const MetaBytes& payload) {
    Put32(b_, type);
    Put32(b_, static_cast<uint32_t>(8 + payload.size()));
    b_.insert(b_.end(), payload.begin(), payload.end());
    ++records_;
    return *this;
  }
  // Appends EOF with the palette entries (0x00RRGGBB) and fixes the header's counts.
  MetaBytes Finish(const std::vector<uint32_t>& palette = {}) {
    Put32(b_, 14);
    Put32(b_, static_cast<uint32_t>(20 + palette.size() * 4));
    Put32(b_, static_cast<uint32_t>(palette.size()));
    Put32(b_, 16);
    for (uint32_t e : palette) Put32(b_, Ref(e));
    Put32(b_, static_cast<uint32_t>(20 + palette.size() * 4));
    ++records_;
    Set32(b_, 48, static_cast<uint32_t>(b_.size()));
    Set32(b_, 52, records_);
    Set32(b_, 68, static_cast<uint32_t>(palette.size()));
    return b_;
  }

 private:
  MetaBytes b_;
  uint32_t records_ = 0;
};

// A placeable WMF with the bounding box 0, 0, w, h: played onto w x h, a logical unit is one pixel.
class WmfBytes {
 public:
  explicit WmfBytes(int16_t w, int16_t h, uint16_t inch = 1440, uint16_t objects = 8) {
    Put32(b_, 0x9AC6CDD7);
    uint16_t words[] = {0, 0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h), inch, 0, 0};
    for (uint16_t v : words) Put16(b_, v);
    uint16_t sum = 0xCDD7 ^ 0x9AC6;
    for (uint16_t v : words) sum ^= v;
    Put16(b_, sum);
    Put16(b_, 1);  // in memory
    Put16(b_, 9);  // header words
    Put16(b_, 0x300);
    Put32(b_, 0);  // size in words, set by Finish
    Put16(b_, objects);
    Put32(b_, 0);  // largest record, set by Finish
    Put16(b_, 0);
  }
  WmfBytes& Rec(uint16_t function, std::initializer_list<int32_t> params) {
    Put32(b_, static_cast<uint32_t>(3 + params.size()));
    Put16(b_, function);
    for (int32_t p : params) Put16(b_, static_cast<uint32_t>(p) & 0xFFFF);
    largest_ = std::max<uint32_t>(largest_, static_cast<uint32_t>(3 + params.size()));
    return *this;
  }
  // A record with a payload laid by the caller (its length even).
  WmfBytes& Raw(uint16_t function, const MetaBytes& payload) {
    Put32(b_, static_cast<uint32_t>(3 + payload.size() / 2));
    Put16(b_, function);
    b_.insert(b_.end(), payload.begin(), payload.end());
    return *this;
  }
  MetaBytes Finish() {
    Rec(0, {});
    Set32(b_, 28, static_cast<uint32_t>((b_.size() - 22) / 2));
    Set32(b_, 34, largest_);
    return b_;
  }

 private:
  MetaBytes b_;
  uint32_t largest_ = 3;
};

// A BITMAPINFOHEADER of a bottom-up w x h 24-bit DIB followed by its rows (pixels 0x00RRGGBB, rows top
// first, each row padded to 4 bytes).
inline MetaBytes Dib24(int32_t w, int32_t h, const std::vector<uint32_t>& pixels) {
  MetaBytes b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y * w + x)];
      b.push_back(static_cast<uint8_t>(p));
      b.push_back(static_cast<uint8_t>(p >> 8));
      b.push_back(static_cast<uint8_t>(p >> 16));
    }
    while ((b.size() - start) % 4) b.push_back(0);
  }
  return b;
}

// A BITMAPINFOHEADER of a bottom-up w x h DIB of 1 or 8 bits a pixel naming `used` table entries, the
// table's bytes as given (RGB quads, 16-bit palette indexes, or none), then the rows of colour indexes
// (given top first, each row padded to 4 bytes).
inline MetaBytes DibIndexed(int32_t w, int32_t h, uint16_t bits, uint32_t used, const MetaBytes& table,
                            const std::vector<uint8_t>& indexes) {
  MetaBytes b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, bits);
  for (uint32_t v : {0u, 0u, 0u, 0u, used, 0u}) Put32(b, v);
  b.insert(b.end(), table.begin(), table.end());
  for (int32_t y = h - 1; y >= 0; --y) {
    MetaBytes row((static_cast<size_t>(w) * bits + 31) / 32 * 4, 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t bit = static_cast<uint32_t>(x) * bits;
      row[bit / 8] |= static_cast<uint8_t>(indexes[static_cast<size_t>(y * w + x)] << (8 - bits - bit % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

}  // namespace quillory::testing
