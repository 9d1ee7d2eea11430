// The record stream of a screen recording and the pixel work around it: the capture loop writes it (only
// the rows that changed since the previous grab, and the cursor and buttons when they change), the page
// builder reads it back, decodes the rows and finds the bands of a frame that changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillory {

inline constexpr int32_t kScreenRecordCursor = 67;  // 'C'
inline constexpr int32_t kScreenRecordRows = 73;    // 'I'
inline constexpr int32_t kScreenRecordEnd = 64;
inline constexpr size_t kScreenRecordBytes = 32;

// One 32-byte record: eight little-endian words. A cursor record holds the cursor index, x, y and the
// buttons in words 2..5; a rows record the first and last changed row in words 2 and 3.
struct ScreenRecord {
  int32_t words[8] = {};
  int32_t code() const { return words[0]; }
  int32_t time() const { return words[1]; }
};

// Bytes of one row: a whole number of 32-bit words.
int32_t ScreenRowStride(int32_t bitsPerPixel, int32_t width);

// The rectangle grabbed at the screen's depth (15, 16, 24 or 32 bits), rows top first, each ScreenRowStride
// bytes: what the rows records carry.
class CaptureBitmap {
 public:
  CaptureBitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
  // Stores opaque 0xAARRGGBB pixels (width x height, rows top first) in the bitmap's format.
  void Store(const std::vector<uint32_t>& argb);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t bitsPerPixel() const { return bits_; }
  int32_t stride() const { return stride_; }
  const uint8_t* Row(int32_t y) const { return bytes_.data() + static_cast<size_t>(y) * stride_; }
  uint8_t* Row(int32_t y) { return bytes_.data() + static_cast<size_t>(y) * stride_; }

 private:
  void StorePixel(uint8_t* at, uint32_t argb) const;
  int32_t width_, height_, bits_, stride_;
  std::vector<uint8_t> bytes_;
};

// Turns rows of a capture bitmap's format into opaque 0xFFRRGGBB pixels. The 15- and 16-bit channel
// masks are probed by storing pure red, green and blue in the bitmap's first pixel.
class RowDecoder {
 public:
  explicit RowDecoder(CaptureBitmap& probe);
  void Decode(const uint8_t* row, int32_t width, uint32_t* out) const;

 private:
  struct Channel {
    uint32_t mask = 0;
    int32_t shift = 0;
    uint32_t Value(uint32_t v) const;
  };
  int32_t bits_;
  Channel red_, green_, blue_;
};

// Writes a recording's records, keeping the previous frame to find the changed rows. `sink` receives the
// bytes; byteCount() is their total.
class ScreenRecordWriter {
 public:
  using Sink = std::function<void(const uint8_t* data, size_t size)>;
  ScreenRecordWriter(int32_t height, int32_t stride, Sink sink);
  void WriteCursor(int32_t time, int32_t cursor, int32_t x, int32_t y, int32_t buttons);
  // Writes the rows from the first to the last that differ from the previous frame, nothing when none
  // does; true when a rows record was written.
  bool WriteFrame(int32_t time, const CaptureBitmap& frame);
  // The end record: the time and words of the record written before it.
  void WriteEnd();
  uint64_t byteCount() const { return bytes_; }

 private:
  void Write(const ScreenRecord& record);
  int32_t height_, stride_;
  Sink sink_;
  std::vector<uint8_t> previous_;
  ScreenRecord last_;
  uint64_t bytes_ = 0;
};

// Reads a stream back record by record, checking each against the frame and the stream: a record with an
// unknown code, a cursor index outside the known shapes, rows outside the frame, rows the stream does not
// hold, or a time before the record's predecessor or more than 2^31 - 1 ms after the first record (tick
// counts wrap, so times compare by difference) is reported as the end.
class ScreenRecordReader {
 public:
  ScreenRecordReader(const uint8_t* data, size_t size, int32_t height, int32_t stride, int32_t cursorCount);
  // The next record; for a rows record its rows follow at rows(). An end record when the stream is bad or
  // used up.
  ScreenRecord Next();
  const uint8_t* rows() const { return rows_; }
  size_t position() const { return position_; }

 private:
  bool Valid(const ScreenRecord& record) const;
  const uint8_t* data_;
  size_t size_, position_ = 0;
  int32_t height_, stride_, cursorCount_;
  const uint8_t* rows_ = nullptr;
  ScreenRecord last_;
  bool started_ = false;
  uint32_t firstTime_ = 0, lastElapsed_ = 0;
};

// Milliseconds from tick `from` to tick `to` of one recording (the reader keeps them within 2^31 - 1).
inline int32_t ScreenRecordElapsed(int32_t from, int32_t to) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// A band of changed rows [top, bottom) and the columns [left, right) that changed in it.
struct ChangedBand {
  int32_t top = 0, bottom = 0, left = 0, right = 0;
};
// The bands where `current` differs from `full` (both width x height): gaps of at most 16 unchanged rows
// are bridged, bands longer than 48 rows are cut into pieces of 32 with a last piece of 17 to 48.
std::vector<ChangedBand> FindChangedBands(const uint32_t* current, const uint32_t* full, int32_t width,
                                          int32_t height);
int64_t ChangedArea(const std::vector<ChangedBand>& bands);

// The patch over a band: its rectangle in the frame and its size (even, at least 16 each way), and the
// centre of the patch part relative to the frame's centre, y upwards.
struct PatchPlace {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
};
PatchPlace PlacePatch(const ChangedBand& band, int32_t frameWidth, int32_t frameHeight);

// Milliseconds between frames for the check-rate choice 0..7 (20, 15, 10, 5, 4, 3, 2, 1 per second).
int32_t CaptureInterval(int32_t rateIndex);
// The byte count the recording's scratch stream may reach with `freeBytes` free on its disk. Under 256 MiB
// free the limit is 0 (one frame, then the disk message) rather than a negative number wrapping to a huge one.
uint32_t FreeSpaceLimit(double freeBytes);

// The PCM format of the sound-format choice 1..12.
struct RecordSoundFormat {
  int32_t rate = 0, bits = 0, channels = 0;
};
RecordSoundFormat SoundFormatForChoice(int32_t choice);
// Removes each channel's mean from one buffer of interleaved samples, in place.
void RemoveDcOffset(uint8_t* buffer, size_t size, const RecordSoundFormat& format);

}  // namespace quillory
