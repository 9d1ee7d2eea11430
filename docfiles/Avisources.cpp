/*
 * Presents the export's picture and sound as two streams that describe themselves in the byte
 * layouts of the Windows AVI structures. A reader asks Info for the rate and length, ReadFormat
 * for the pixel or sample format, and then Read for the data, which passes the request to the
 * callbacks in the AviStreamContext. The stream's kind selects the branch in each of these, and a
 * result other than 0 means the request was refused.
 */
#include "docfiles/Avisources.h"

#include <cstring>

#include "core/Binio.h"

namespace quillory {

namespace {

constexpr char kVideoType[] = "vids";
constexpr char kSoundType[] = "auds";
constexpr char kVideoHandler[] = "LxQz";
constexpr char kSoundHandler[] = "WAVE";

// Writes little-endian fields into a caller's buffer at fixed offsets.
class FieldWriter {
 public:
  explicit FieldWriter(uint8_t* base) : base_(base) {}
  // The bytes go out in the machine's own order, so the little-endian layout relies on a
  // little-endian host. The caller has checked the buffer size; nothing is checked here.
  void U32(size_t offset, uint32_t v) { std::memcpy(base_ + offset, &v, 4); }
  void U16(size_t offset, uint16_t v) { std::memcpy(base_ + offset, &v, 2); }
  // The parameter accepts just literals of four characters; their closing zero is not copied.
  void Code(size_t offset, const char (&code)[5]) { std::memcpy(base_ + offset, code, 4); }
  void Name(size_t offset, const char* ascii) {
    for (size_t i = 0;; ++i) {
      // Each ASCII character widens to one 16-bit unit, and the closing zero is written before the
      // loop ends. "Video Stream." takes 28 bytes.
      U16(offset + 2 * i, uint16_t(uint8_t(ascii[i])));
      if (ascii[i] == 0) break;
    }
  }

 private:
  uint8_t* base_;
};

// Negative values become 0 and values over 32 bits become the largest one, where a plain cast
// would wrap round.
uint32_t Clamp32(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX)); }

}  // namespace

// Rounds three bytes per pixel up to a multiple of 4: a width of 101 needs 303 bytes and gets 304.
// Widening first keeps the product from overflowing 32 bits.
int64_t AviRowBytes(int32_t width) { return (int64_t{width} * 3 + 3) & ~int64_t{3}; }

std::unique_ptr<AviSourceStream> CreateAviVideoStream(const AviStreamContext& context) {
  return std::make_unique<AviSourceStream>(AviSourceStream::Kind::Video, context);
}

std::unique_ptr<AviSourceStream> CreateAviAudioStream(const AviStreamContext& context) {
  return std::make_unique<AviSourceStream>(AviSourceStream::Kind::Sound, context);
}

// AVISTREAMINFOW: 0 type, 4 handler, 8 flags, 12 caps, 16 priority and language, 20 scale, 24 rate,
// 28 start, 32 length, 36 initial frames, 40 suggested buffer, 44 quality, 48 sample size,
// 52 frame rectangle (left, top, right, bottom), 68 edit count, 72 format change count, 76 name (UTF-16).
int32_t AviSourceStream::Info(uint8_t* info, int32_t size) const {
  if (info == nullptr || size < kInfoBytes) return kAviErrBufferTooSmall;
  // Clears the whole buffer, so fields not set below read as 0, among them the left and top of the
  // frame rectangle.
  std::memset(info, 0, size_t(size));
  FieldWriter out(info);
  const AviStreamContext& c = context_;
  if (kind_ == Kind::Video) {
    out.Code(0, kVideoType);
    out.Code(4, kVideoHandler);
    out.U32(20, uint32_t(c.scale));
    out.U32(24, uint32_t(c.rate));
    out.U32(32, Clamp32(c.frames));
    out.U32(40, Clamp32(int64_t{c.height} * AviRowBytes(c.width)));
    out.U32(60, uint32_t(c.width));
    out.U32(64, uint32_t(c.height));
    out.Name(76, "Video Stream.");
    return 0;
  }
  out.Code(0, kSoundType);
  out.Code(4, kSoundHandler);
  out.U32(20, 1);
  // Without sound the rate, length and sample size stay 0, while the type and name still identify
  // the stream.
  if (c.hasSound) {
    out.U32(24, uint32_t(c.sampleRate));
    out.U32(32, Clamp32(c.samples));
    out.U32(48, uint32_t(c.channels * c.bitsPerSample / 8));
    out.U32(40, 0x8000);
  }
  out.Name(76, "Audio Stream.");
  return 0;
}

int32_t AviSourceStream::ReadFormat(uint8_t* format, int32_t& size) const {
  const int32_t needed = kind_ == Kind::Video ? 40 : 18;
  // A null buffer or a size of 0 asks how much room is needed; a second call with that room gets
  // the format.
  if (format == nullptr || size == 0) {
    size = needed;
    return 0;
  }
  if (size < needed) return kAviErrBufferTooSmall;
  FieldWriter out(format);
  const AviStreamContext& c = context_;
  if (kind_ == Kind::Video) {
    // BITMAPINFOHEADER: 0 size, 4 width, 8 height (bottom-up), 12 planes, 14 bits, 16 compression,
    // 20 image size, 32 colours used; the other fields of the caller's buffer stay.
    out.U32(0, 40);
    out.U32(4, uint32_t(c.width));
    out.U32(8, uint32_t(c.height));
    out.U16(12, 1);
    out.U16(14, 24);
    out.U32(16, 0);
    out.U32(20, Clamp32(int64_t{c.height} * AviRowBytes(c.width)));
    out.U32(32, 0);
    return 0;
  }
  // WAVEFORMATEX: 0 PCM, 2 channels, 4 rate, 8 bytes per second, 12 block, 14 bits, 16 extra bytes.
  std::memset(format, 0, size_t(size));
  // Bytes for one sample of all channels: 2 channels of 16 bits give 4, and at 44100 Hz 176400
  // bytes per second.
  const int32_t block = c.channels * c.bitsPerSample / 8;
  out.U16(0, 1);
  out.U16(2, uint16_t(c.channels));
  out.U32(4, uint32_t(c.sampleRate));
  out.U32(8, uint32_t(c.sampleRate * block));
  out.U16(12, uint16_t(block));
  out.U16(14, uint16_t(c.bitsPerSample));
  out.U16(16, 0);
  size = 18;
  return 0;
}

int32_t AviSourceStream::Read(int64_t start, int64_t count, uint8_t* buffer, int64_t size, int64_t* bytes,
                              int64_t* samples) const {
  const AviStreamContext& c = context_;
  if (kind_ == Kind::Video) {
    // One frame is read per call, whatever `count` says, and `samples` reports 1.
    if (start < 0 || start >= c.frames) return kAviErrBadParam;
    const int64_t frameBytes = int64_t{c.height} * AviRowBytes(c.width);
    // Without a buffer the call just reports sizes, and the source is not run. That matters
    // because producing a frame moves the export's clock.
    if (buffer != nullptr && size != 0) {
      if (size < frameBytes) return kAviErrBufferTooSmall;
      c.frameSource(start, buffer);
    }
    if (samples) *samples = 1;
    if (bytes) *bytes = frameBytes;
    return 0;
  }
  if (start < 0 || start >= c.samples || count < 0) return kAviErrBadParam;
  const int64_t wanted = count * c.channels * c.bitsPerSample / 8;
  if (buffer != nullptr && size != 0) {
    if (size < wanted) return kAviErrBufferTooSmall;
    // The source may leave samples it does not have untouched, so the caller should fill the
    // buffer with silence first. The counts reported below are those asked for.
    c.soundSource(start, count, buffer);
  }
  if (samples) *samples = count;
  if (bytes) *bytes = wanted;
  return 0;
}

}  // namespace quillory
