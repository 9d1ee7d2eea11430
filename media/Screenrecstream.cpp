/*
 * Turns grabbed pictures into a compact stream of changed rows and cursor events and back again.
 * CaptureBitmap packs pixels at the screen's depth, ScreenRecordWriter compares them with the last
 * frame it kept, and ScreenRecordReader checks each record before it exposes the rows for
 * RowDecoder. Writer and reader must be given the same height and stride, since the stream carries
 * neither. The free functions at the end find and place the changed regions and work out timing,
 * disk limit and sound format.
 */
#include "media/Screenrecstream.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace quillory {

namespace {

void PutWord(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

int32_t GetWord(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                              static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

// Returns -1 for 0; 0x7C00 gives 14.
int32_t HighestBit(uint32_t v) {
  int32_t index = -1;
  while (v != 0) {
    v >>= 1;
    ++index;
  }
  return index;
}

}  // namespace

// 15-bit pixels need their own case because 15 / 8 would give one byte instead of two. Five 24-bit
// pixels take 15 bytes, rounded up to 16.
int32_t ScreenRowStride(int32_t bitsPerPixel, int32_t width) {
  const int32_t bytes = bitsPerPixel == 15 ? 2 : bitsPerPixel / 8;
  return (bytes * width + 3) / 4 * 4;
}

CaptureBitmap::CaptureBitmap(int32_t width, int32_t height, int32_t bitsPerPixel)
    : width_(width),
      height_(height),
      bits_(bitsPerPixel),
      stride_(ScreenRowStride(bitsPerPixel, width)),
      bytes_(static_cast<size_t>(stride_) * static_cast<size_t>(height)) {}

// Keeps the top bits of each channel: 5-5-5 at 15 bits, 5-6-5 at 16. Pure red becomes 0x7C00 or
// 0xF800.
void CaptureBitmap::StorePixel(uint8_t* at, uint32_t argb) const {
  const uint32_t r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  if (bits_ == 15 || bits_ == 16) {
    const uint32_t v = bits_ == 15 ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3 : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    return;
  }
  at[0] = static_cast<uint8_t>(b);
  at[1] = static_cast<uint8_t>(g);
  at[2] = static_cast<uint8_t>(r);
  if (bits_ == 32) at[3] = static_cast<uint8_t>(argb >> 24);
}

// Needs width x height pixels. The padding at the end of a row is not touched and keeps its
// initial zeros, so comparing whole strides finds only pixel changes.
void CaptureBitmap::Store(const std::vector<uint32_t>& argb) {
  const int32_t bytes = bits_ == 15 ? 2 : bits_ / 8;
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* row = Row(y);
    for (int32_t x = 0; x < width_; ++x) StorePixel(row + x * bytes, argb[static_cast<size_t>(y) * width_ + x]);
  }
}

// The shift brings the mask's top bit to bit 15, so the high byte is the channel value. With mask
// 0x07E0 the shift is 5, and 0x0400 becomes 0x8000, then 128. A full channel is answered
// separately because five set bits would give only 248.
uint32_t RowDecoder::Channel::Value(uint32_t v) const {
  if (mask == 0) return 0;
  if ((v & mask) == mask) return 255;
  return (((v & mask) << shift) & 0xFFFF) >> 8;
}

// At 15 and 16 bits this overwrites the whole probe and leaves it blue, so build the decoder
// before storing a picture there. The probe needs at least one pixel.
RowDecoder::RowDecoder(CaptureBitmap& probe) : bits_(probe.bitsPerPixel()) {
  if (bits_ != 15 && bits_ != 16) return;
  const auto probeChannel = [&probe](uint32_t pure) {
    probe.Store(std::vector<uint32_t>(static_cast<size_t>(probe.width()) * probe.height(), pure));
    Channel channel;
    channel.mask = static_cast<uint32_t>(probe.Row(0)[0]) | static_cast<uint32_t>(probe.Row(0)[1]) << 8;
    channel.shift = 15 - HighestBit(channel.mask);
    return channel;
  };
  red_ = probeChannel(0xFFFF0000);
  green_ = probeChannel(0xFF00FF00);
  blue_ = probeChannel(0xFF0000FF);
}

void RowDecoder::Decode(const uint8_t* row, int32_t width, uint32_t* out) const {
  for (int32_t x = 0; x < width; ++x) {
    if (bits_ == 15 || bits_ == 16) {
      const uint32_t v = static_cast<uint32_t>(row[2 * x]) | static_cast<uint32_t>(row[2 * x + 1]) << 8;
      out[x] = 0xFF000000 | red_.Value(v) << 16 | green_.Value(v) << 8 | blue_.Value(v);
    } else {
      const uint8_t* p = row + x * (bits_ / 8);
      out[x] = 0xFF000000 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  }
}

// The previous frame starts as zeros, so rows of the first frame that are all zero bytes count as
// unchanged.
ScreenRecordWriter::ScreenRecordWriter(int32_t height, int32_t stride, Sink sink)
    : height_(height), stride_(stride), sink_(std::move(sink)), previous_(static_cast<size_t>(height) * stride) {}

void ScreenRecordWriter::Write(const ScreenRecord& record) {
  uint8_t bytes[kScreenRecordBytes];
  for (int i = 0; i < 8; ++i) PutWord(bytes + 4 * i, record.words[i]);
  sink_(bytes, sizeof bytes);
  bytes_ += sizeof bytes;
  last_ = record;
}

void ScreenRecordWriter::WriteCursor(int32_t time, int32_t cursor, int32_t x, int32_t y, int32_t buttons) {
  Write(ScreenRecord{{kScreenRecordCursor, time, cursor, x, y, buttons, 0, 0}});
}

// The frame must have the height and stride given to the constructor. Unchanged rows between the
// first and last difference are written too: changes in rows 10 and 200 store 191 rows.
bool ScreenRecordWriter::WriteFrame(int32_t time, const CaptureBitmap& frame) {
  const auto differs = [&](int32_t row) {
    return std::memcmp(frame.Row(row), previous_.data() + static_cast<size_t>(row) * stride_, stride_) != 0;
  };
  int32_t first = 0;
  while (first < height_ && !differs(first)) ++first;
  if (first == height_) return false;
  // Row first is known to differ, so the search can stop there.
  int32_t last = height_ - 1;
  while (last > first && !differs(last)) --last;
  const size_t size = static_cast<size_t>(last - first + 1) * stride_;
  uint8_t* kept = previous_.data() + static_cast<size_t>(first) * stride_;
  // Updates the kept frame before writing, because the sink is then fed from that copy.
  std::memcpy(kept, frame.Row(first), size);
  Write(ScreenRecord{{kScreenRecordRows, time, first, last, 0, 0, 0, 0}});
  sink_(kept, size);
  bytes_ += size;
  return true;
}

// With nothing written before it, the end record has time 0.
void ScreenRecordWriter::WriteEnd() {
  ScreenRecord end = last_;
  end.words[0] = kScreenRecordEnd;
  end.words[6] = end.words[7] = 0;
  Write(end);
}

ScreenRecordReader::ScreenRecordReader(const uint8_t* data, size_t size, int32_t height, int32_t stride,
                                       int32_t cursorCount)
    : data_(data), size_(size), height_(height), stride_(stride), cursorCount_(cursorCount) {}

bool ScreenRecordReader::Valid(const ScreenRecord& record) const {
  if (started_) {
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // Equal times pass.
    const uint32_t elapsed = static_cast<uint32_t>(record.time()) - firstTime_;
    if (elapsed > static_cast<uint32_t>(INT32_MAX) || elapsed < lastElapsed_) return false;
  }
  switch (record.code()) {
    case kScreenRecordEnd:
      return true;
    case kScreenRecordCursor:
      return record.words[2] >= 0 && record.words[2] < cursorCount_;
    case kScreenRecordRows: {
      const int32_t first = record.words[2], last = record.words[3];
      if (first < 0 || last < first || last >= height_) return false;
      const size_t rows = static_cast<size_t>(last - first + 1) * static_cast<size_t>(stride_);
      // Next has already moved position_ past the header, so the difference is exactly what is
      // left for rows.
      return rows <= size_ - position_;
    }
    default:
      return false;
  }
}

ScreenRecord ScreenRecordReader::Next() {
  rows_ = nullptr;
  ScreenRecord record;
  // With fewer than 32 bytes left the record stays all zero, and Valid refuses code 0.
  if (size_ - position_ >= kScreenRecordBytes) {
    for (int i = 0; i < 8; ++i) record.words[i] = GetWord(data_ + position_ + 4 * i);
    position_ += kScreenRecordBytes;
  }
  if (!Valid(record)) {
    // A bad or missing record ends reading at the time of the last good one.
    record = last_;
    record.words[0] = kScreenRecordEnd;
    // Leaves nothing to read, so each later call reports the same end.
    position_ = size_;
    return record;
  }
  if (record.code() == kScreenRecordRows) {
    // Points into the caller's data, which must outlive its use; the next call to Next clears or
    // replaces it.
    rows_ = data_ + position_;
    position_ += static_cast<size_t>(record.words[3] - record.words[2] + 1) * static_cast<size_t>(stride_);
  }
  if (!started_) firstTime_ = static_cast<uint32_t>(record.time());
  started_ = true;
  lastElapsed_ = static_cast<uint32_t>(record.time()) - firstTime_;
  last_ = record;
  return record;
}

// Works in three passes: collect bands of changed rows, cut the long ones, then narrow each piece
// to its own changed columns using the extents noted per row.
std::vector<ChangedBand> FindChangedBands(const uint32_t* current, const uint32_t* full, int32_t width,
                                          int32_t height) {
  std::vector<ChangedBand> bands;
  std::vector<int32_t> firstColumn(static_cast<size_t>(height), -1), lastColumn(static_cast<size_t>(height), -1);
  bool open = false;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* c = current + static_cast<size_t>(y) * width;
    const uint32_t* f = full + static_cast<size_t>(y) * width;
    int32_t x = 0;
    while (x < width && c[x] == f[x]) ++x;
    const bool changed = x < width;
    if (changed) {
      firstColumn[y] = x;
      // Column x differs, so this scan stops there at the latest and needs no bound.
      int32_t r = width - 1;
      while (c[r] == f[r]) --r;
      lastColumn[y] = r;
      if (!open) {
        // The bottom is exclusive. After a band ending at 10, a change in row 26 reopens it (16
        // rows between), while row 27 starts a new one.
        if (bands.empty() || bands.back().bottom < y - 16) bands.push_back(ChangedBand{y, y, 0, 0});
        open = true;
      }
    } else if (open) {
      bands.back().bottom = y;
      open = false;
    }
  }
  if (open) bands.back().bottom = height;

  std::vector<ChangedBand> pieces;
  for (ChangedBand band : bands) {
    // 100 rows become 32, 32 and 36; 49 become 32 and 17.
    while (band.bottom - band.top > 48) {
      pieces.push_back(ChangedBand{band.top, band.top + 32, 0, 0});
      band.top += 32;
    }
    pieces.push_back(band);
  }
  for (ChangedBand& piece : pieces) {
    piece.left = INT32_MAX;
    piece.right = 0;
    for (int32_t y = piece.top; y < piece.bottom; ++y) {
      // Bridged rows have no changed columns, and their -1 would pull the left edge out of the
      // frame.
      if (firstColumn[y] < 0) continue;
      piece.left = std::min(piece.left, firstColumn[y]);
      piece.right = std::max(piece.right, lastColumn[y] + 1);
    }
    if (piece.left == INT32_MAX) piece.left = piece.right;
  }
  return pieces;
}

int64_t ChangedArea(const std::vector<ChangedBand>& bands) {
  int64_t area = 0;
  for (const ChangedBand& band : bands)
    area += static_cast<int64_t>(band.bottom - band.top) * (band.right - band.left);
  return area;
}

// Adds a one-pixel border clipped to the frame, then rounds the size up to even and at least 16,
// so the size can exceed the rectangle. In a 640 x 480 frame, columns 50 to 57 and rows 100 to 110
// give left 49, top 99, size 16 x 16 and centre (-263, 133).
PatchPlace PlacePatch(const ChangedBand& band, int32_t frameWidth, int32_t frameHeight) {
  PatchPlace place;
  place.left = std::max(band.left - 1, 0);
  place.top = std::max(band.top - 1, 0);
  place.right = std::min(band.right + 1, frameWidth);
  place.bottom = std::min(band.bottom + 1, frameHeight);
  place.width = std::max((place.right - place.left + 1) & ~1, 16);
  place.height = std::max((place.bottom - place.top + 1) & ~1, 16);
  place.x = place.width / 2 + place.left - frameWidth / 2;
  place.y = frameHeight / 2 - place.height / 2 - place.top;
  return place;
}

// The rate drops by 5 up to index 2 and by 1 from index 3. Index 1 is 15 per second, 66.67 rounded
// to 67 ms.
int32_t CaptureInterval(int32_t rateIndex) {
  const int32_t k = std::clamp(rateIndex, 0, 7);
  const int32_t rate = k <= 2 ? 20 - 5 * k : 8 - k;
  return static_cast<int32_t>(1000.0 / rate + 0.5);
}

// Below 2 GiB free, 256 MiB are held back: 1 GiB free allows 805306368 bytes. From 2 GiB on the
// limit is fixed at 2^31 - 1.
uint32_t FreeSpaceLimit(double freeBytes) {
  constexpr double kReserve = 268435456.0;  // 2^28
  if (freeBytes < kReserve) return 0;
  if (freeBytes < 2147483648.0) return static_cast<uint32_t>(std::trunc(freeBytes - kReserve));
  return 2147483647u;
}

// The rate varies fastest, then the sample size, then the channels. Choice 8 gives a = 7: 22050
// Hz, 8 bits, stereo.
RecordSoundFormat SoundFormatForChoice(int32_t choice) {
  const int32_t a = std::clamp(choice, 1, 12) - 1;
  static constexpr int32_t kRates[3] = {11025, 22050, 44100};
  return RecordSoundFormat{kRates[a % 3], (a / 3) % 2 == 1 ? 16 : 8, a > 5 ? 2 : 1};
}

void RemoveDcOffset(uint8_t* buffer, size_t size, const RecordSoundFormat& format) {
  const size_t sampleBytes = format.bits == 16 ? 2 : 1;
  const size_t channels = static_cast<size_t>(std::max(format.channels, 1));
  // Bytes after the last whole frame are left as they are.
  const size_t frames = size / (sampleBytes * channels);
  if (frames == 0) return;
  const auto n = static_cast<int64_t>(frames);
  for (size_t channel = 0; channel < channels; ++channel) {
    const auto at = [&](size_t frame) { return buffer + (frame * channels + channel) * sampleBytes; };
    const auto sample = [&](size_t frame) -> int64_t {
      const uint8_t* p = at(frame);
      return sampleBytes == 2 ? static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)) : p[0];
    };
    int64_t sum = 0;
    for (size_t frame = 0; frame < frames; ++frame) sum += sample(frame);
    // Adding half the count rounds a positive mean: a sum of 522 over 4 samples gives 131.
    const int64_t mean = (sum + n / 2) / n;
    for (size_t frame = 0; frame < frames; ++frame) {
      uint8_t* p = at(frame);
      if (sampleBytes == 2) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(sample(frame) - mean, -32768, 32767)));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
      } else {
        // 8-bit samples are unsigned around 128, so that level is added back: with mean 131, 140
        // becomes 137. Clamping keeps loud samples from wrapping.
        p[0] = static_cast<uint8_t>(std::clamp<int64_t>(sample(frame) - mean + 128, 0, 255));
      }
    }
  }
}

}  // namespace quillory
