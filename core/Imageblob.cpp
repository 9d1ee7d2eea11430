#include "core/Imageblob.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Vfile.h"

namespace quillory {

namespace {

constexpr uint8_t kFormJpeg = 'q';
constexpr uint8_t kFormColour = 'r';
constexpr uint8_t kLegacyMarker = 'M';
constexpr uint8_t kJfif[] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
// Above this many stored pixels the tolerant reader gives up on the picture.
constexpr int64_t kMaxStoredPixels = 100000000;

inline uint8_t ByteAt(const uint8_t* data, size_t end, size_t pos) { return pos < end ? data[pos] : 0; }

void WriteCount(std::vector<uint8_t>& out, uint64_t n) {
  if (n <= 254) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n <= 65279) {
    out.insert(out.end(), {0xFF, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0xFF, 0xFF, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  }
}

uint64_t ReadCount(const uint8_t* data, size_t end, size_t& pos) {
  const uint8_t first = ByteAt(data, end, pos++);
  if (first != 0xFF) return first;
  const uint8_t hi = ByteAt(data, end, pos++);
  if (hi != 0xFF) return uint64_t{hi} << 8 | ByteAt(data, end, pos++);
  uint64_t n = 0;
  for (int i = 0; i < 4; ++i) n = n << 8 | ByteAt(data, end, pos++);
  return n;
}

// The end of the run of alpha `v` that continues at pixel i of n.
size_t RunEnd(const uint32_t* p, size_t i, size_t n, uint8_t v) {
  const uint32_t alpha = uint32_t{v} << 24;
  // Eight pixels a step while all of them have the alpha; the compiler turns the step into vector code.
  for (; i + 8 <= n; i += 8) {
    uint32_t differ = 0;
    for (size_t k = 0; k < 8; ++k) differ |= p[i + k] ^ alpha;
    if (differ >> 24 != 0) break;
  }
  while (i < n && p[i] >> 24 == v) ++i;
  return i;
}

bool HasJfifAt(const uint8_t* data, size_t size, size_t start) {
  return size > start && size - start > 16 && std::memcmp(data + start + 2, kJfif, sizeof kJfif) == 0;
}

// Stream reads past the end deliver zeros and writes extend the stream with a zero gap.
void ReadAt(TVFile& stream, uint64_t offset, void* dst, uint64_t count) {
  stream.Seek(static_cast<int64_t>(offset)).Read(dst, static_cast<int64_t>(count));
}

void WriteAt(TVFile& stream, uint64_t offset, const void* src, uint64_t count) {
  stream.Seek(static_cast<int64_t>(offset)).Write(src, static_cast<int64_t>(count));
}

uint64_t RawOffset(const TRect& stored, const TRect& window, int32_t row) {
  const int64_t index =
      int64_t{window.left - stored.left} + (int64_t{window.top - stored.top} + row) * stored.Width();
  return static_cast<uint64_t>(index) * 4;
}

}  // namespace

void WriteAlphaBlock(const TImg& img, std::vector<uint8_t>& out) {
  const uint32_t* p = img.pixels();
  const size_t n = static_cast<size_t>(img.width()) * img.height();
  if (n == 0) return;
  size_t i = 0;
  bool first = true;
  while (i < n) {
    const uint8_t v = static_cast<uint8_t>(p[i] >> 24);
    const size_t j = RunEnd(p, i + 1, n, v);
    const uint64_t length = j - i;
    if (first) {
      // The seed, then the first run as a repeat of its full length.
      out.insert(out.end(), {v, v});
      WriteCount(out, length);
      first = false;
    } else {
      out.push_back(v);
      if (length > 1) {
        out.push_back(v);
        WriteCount(out, length - 1);
      }
    }
    i = j;
  }
}

// --- reading the alpha block ---

namespace {

enum class Coding { Current, Legacy };

// The runs of an alpha block of `count` values, in order.
class AlphaRuns {
 public:
  AlphaRuns(const uint8_t* data, size_t end, size_t start, uint64_t count, Coding coding)
      : data_(data),
        end_(end),
        pos_(start + 1),
        count_(count),
        coding_(coding),
        value_(ByteAt(data, end, start)) {}

  // The next run, possibly 0 values long; false when the block holds no more. Values that the data
  // ends before are 0.
  bool Next(uint8_t& value, uint64_t& length) {
    if (k_ >= count_) return false;
    if (pos_ >= end_) {
      truncated_ = true;
      return false;
    }
    return coding_ == Coding::Current ? NextCurrent(value, length) : NextLegacy(value, length);
  }

  // Reads the rest of the block; false when a repeat passes the end (current coding) or the data ends
  // inside the block (legacy coding).
  bool ReadToEnd() {
    uint8_t value = 0;
    uint64_t length = 0;
    while (Next(value, length)) {
    }
    return !pastEnd_ && !(coding_ == Coding::Legacy && truncated_);
  }
  // Where the data behind the block begins (after the marker of the legacy coding).
  size_t end() const { return pos_; }
  // The legacy coding's marker behind the block.
  uint8_t marker() const { return value_; }

 private:
  bool NextCurrent(uint8_t& value, uint64_t& length) {
    const uint8_t c = data_[pos_++];
    length = 1;
    if (c == value_) {
      length = ReadCount(data_, end_, pos_);
      if (length > count_ - k_) {
        pastEnd_ = true;
        k_ = count_;
        return false;
      }
    }
    value = value_ = c;
    k_ += length;
    return true;
  }

  // A value v, then b != v (a run of 1, b next) or v and a count n (a run of n + 1, 0 meaning 255,
  // cut at the block's end) with the next value behind it.
  bool NextLegacy(uint8_t& value, uint64_t& length) {
    const uint8_t b = data_[pos_++];
    value = value_;
    length = 1;
    if (b == value_) {
      const uint64_t n = ByteAt(data_, end_, pos_++);
      length = std::min((n == 0 ? 255 : n) + 1, count_ - k_);
      value_ = ByteAt(data_, end_, pos_++);
    } else {
      value_ = b;
    }
    k_ += length;
    return true;
  }

  const uint8_t* data_;
  size_t end_;
  size_t pos_;
  uint64_t count_;
  Coding coding_;
  uint8_t value_;  // the previous value (current coding), the next value (legacy coding)
  uint64_t k_ = 0;
  bool pastEnd_ = false;
  bool truncated_ = false;
};

// Hands out an alpha block row by row: coded row y holds values y x codedWidth .. (y + 1) x codedWidth - 1.
class AlphaRows {
 public:
  AlphaRows(const AlphaRuns& runs, int32_t codedWidth) : runs_(runs), codedWidth_(codedWidth) {}

  // Consumes the next coded row and calls put(x, n, value) for the pieces of its first `width` values
  // (width <= the coded width).
  template <class Put>
  void Next(int32_t width, Put&& put) {
    for (int64_t x = 0; x < codedWidth_;) {
      if (left_ == 0 && !Refill()) {
        value_ = 0;
        left_ = UINT64_MAX;
      }
      const auto take =
          static_cast<int64_t>(std::min<uint64_t>(left_, static_cast<uint64_t>(codedWidth_ - x)));
      if (x < width)
        put(static_cast<int32_t>(x), static_cast<int32_t>(std::min<int64_t>(x + take, width) - x), value_);
      x += take;
      left_ -= static_cast<uint64_t>(take);
    }
  }

 private:
  bool Refill() {
    while (runs_.Next(value_, left_))
      if (left_ > 0) return true;
    return false;
  }

  AlphaRuns runs_;
  int64_t codedWidth_;
  uint8_t value_ = 0;
  uint64_t left_ = 0;
};

// Gives decoded pixels, which are opaque, the alpha of a piece.
struct SetAlpha {
  uint32_t* row;
  void operator()(int32_t x, int32_t n, uint8_t value) const {
    if (value == 0xFF) return;
    const uint32_t alpha = uint32_t{value} << 24;
    for (uint32_t* p = row + x; p != row + x + n; ++p) *p = (*p & 0xFFFFFF) | alpha;
  }
};

// Gives the pixels of a piece one colour with its alpha.
struct SetColour {
  uint32_t* row;
  uint32_t rgb;
  void operator()(int32_t x, int32_t n, uint8_t value) const {
    std::fill_n(row + x, n, uint32_t{value} << 24 | rgb);
  }
};

}  // namespace

// --- raw regions ---

namespace {

// Reads the window `place` ∩ `stored` of the raw picture into the image.
void ReadWindow(TImg& img, TVFile* stream, const TRect& stored, const TRect& place) {
  const TRect win = Intersect(place, stored);
  if (!stream || win.IsEmpty() || !img.HasPixels()) return;
  const int32_t x0 = win.left - place.left, y0 = win.top - place.top;
  if (stream->GetSize() < 5) {
    uint32_t colour = 0;
    ReadAt(*stream, 0, &colour, 4);
    for (int32_t r = 0; r < win.Height(); ++r) std::fill_n(img.Row(y0 + r) + x0, win.Width(), colour);
    return;
  }
  const auto rowBytes = static_cast<uint64_t>(win.Width()) * 4;
  if (win.Width() == img.width() && win.Width() == stored.Width()) {
    ReadAt(*stream, RawOffset(stored, win, 0), img.Row(y0), rowBytes * win.Height());
    return;
  }
  for (int32_t r = 0; r < win.Height(); ++r)
    ReadAt(*stream, RawOffset(stored, win, r), img.Row(y0 + r) + x0, rowBytes);
}

}  // namespace

std::unique_ptr<TImg> TImg::CreateFromStreamRegion(TVFile* stream, const TRect& stored, const TRect& place) {
  auto img = std::make_unique<TImg>(place.Width(), place.Height());
  img->source_ = stream;
  img->storedRect_ = stored;
  if (img->HasPixels()) img->placeRect_ = place;
  ReadWindow(*img, stream, stored, img->placeRect_);
  return img;
}

void TImg::ReloadRegion(TVFile* stream, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  source_ = stream;
  storedRect_ = {left, top, right, bottom};
  quality_ = 0;
  ReadWindow(*this, stream, storedRect_, placeRect_);
}

void TImg::LoadRegion(TVFile* stream, int32_t sLeft, int32_t sTop, int32_t sRight, int32_t sBottom,
                      int32_t pLeft, int32_t pTop, int32_t pRight, int32_t pBottom) {
  source_ = stream;
  const TRect place{pLeft, pTop, pRight, pBottom};
  storedRect_ = {sLeft, sTop, sRight, sBottom};
  if (place.Width() != width_ || place.Height() != height_ || !HasPixels()) {
    if (!Allocate(place.Width(), place.Height(), true)) {
      MakeEmpty();
      return;
    }
  }
  placeRect_ = place;
  ReadWindow(*this, stream, storedRect_, placeRect_);
}

void TImg::SaveRegion(TVFile* stream, bool extraByte) {
  source_ = stream;
  const TRect win = Intersect(placeRect_, storedRect_);
  if (!stream || win.IsEmpty() || !HasPixels()) return;
  const auto total =
      static_cast<uint64_t>(storedRect_.Width()) * static_cast<uint64_t>(storedRect_.Height()) * 4;
  const int32_t x0 = win.left - placeRect_.left, y0 = win.top - placeRect_.top;
  if (win.Width() == width_ && win.Height() == height_ && win.Width() == storedRect_.Width() &&
      win.Height() == storedRect_.Height()) {
    WriteAt(*stream, 0, pixels(), total);
  } else {
    if (stream->GetSize() == 4 && total > 4) {
      // A one-colour stream becomes a full raw picture of that colour before the window goes in.
      uint32_t colour = 0;
      ReadAt(*stream, 0, &colour, 4);
      const std::vector<uint32_t> chunk(65536, colour);
      for (uint64_t at = 4; at < total;) {
        const uint64_t n = std::min<uint64_t>(total - at, chunk.size() * 4);
        WriteAt(*stream, at, chunk.data(), n);
        at += n;
      }
    }
    const auto rowBytes = static_cast<uint64_t>(win.Width()) * 4;
    for (int32_t r = 0; r < win.Height(); ++r)
      WriteAt(*stream, RawOffset(storedRect_, win, r), Row(y0 + r) + x0, rowBytes);
  }
  if (static_cast<uint64_t>(stream->GetSize()) > total) {
    stream->Truncate(static_cast<int64_t>(total));
  } else if (static_cast<uint64_t>(stream->GetSize()) < total) {
    const uint8_t zero = 0;
    WriteAt(*stream, total - 1, &zero, 1);
  }
  if (extraByte) {
    const uint8_t zero = 0;
    WriteAt(*stream, total, &zero, 1);
  }
}

// --- ImageBlob ---

namespace {

// Puts the colour of a blob's JPEG into the image where the two overlap; with `alpha` each row takes
// its alpha as it comes out of the decoder. Pixels outside the overlap are not touched.
class BlobColour final : public JpegRows {
 public:
  BlobColour(TImg& img, AlphaRows* alpha) : img_(img), alpha_(alpha) {}

  int32_t Start(int32_t width, int32_t height) override {
    width_ = width, height_ = height;
    overlapWidth_ = std::min(width, img_.width()), overlapHeight_ = std::min(height, img_.height());
    // A picture of the image's width decodes straight into it; any other through one spare row.
    if (width != img_.width()) {
      try {
        spare_.resize(static_cast<size_t>(width));
      } catch (const std::bad_alloc&) {
        return -1;
      }
    }
    return overlapHeight_;
  }
  uint32_t* Row(int32_t y) override { return width_ == img_.width() ? img_.Row(y) : spare_.data(); }
  void RowDone(int32_t y) override {
    uint32_t* row = img_.Row(y);
    if (width_ != img_.width()) std::memcpy(row, spare_.data(), static_cast<size_t>(overlapWidth_) * 4);
    if (alpha_) alpha_->Next(overlapWidth_, SetAlpha{row});
  }

  // Decodes the JPEG at `data`; false on a decoding error. A picture that must be held whole may be
  // no larger than the one a blob of the image holds.
  bool Decode(const uint8_t* data, size_t size) {
    const int64_t held = int64_t{std::max(img_.width(), 2)} * std::max(img_.height(), 2);
    return DecodeJpegRows(data, size, *this, held);
  }
  // After a decoding error: the picture is black and of the image's size.
  void Black() {
    img_.Fill(0xFF000000u);
    width_ = overlapWidth_ = img_.width(), height_ = overlapHeight_ = img_.height();
  }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t overlapWidth() const { return overlapWidth_; }
  int32_t overlapHeight() const { return overlapHeight_; }

 private:
  TImg& img_;
  AlphaRows* alpha_;
  std::vector<uint32_t> spare_;
  int32_t width_ = 0, height_ = 0, overlapWidth_ = 0, overlapHeight_ = 0;
};

// Puts the colour with each pixel's alpha into the top-left `width` x `height` of the image.
void PutColour(TImg& img, AlphaRows& alpha, uint32_t rgb, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) alpha.Next(width, SetColour{img.Row(y), rgb});
}

uint32_t ColourAt(const uint8_t* data, size_t size) {
  return uint32_t{ByteAt(data, size, 4)} << 16 | uint32_t{ByteAt(data, size, 5)} << 8 | ByteAt(data, size, 6);
}

int32_t Transparent(TImg& img) {
  img.Fill(0);
  img.SetQuality(100);
  return 100;
}

bool IsBlobHeader(const uint8_t* data, size_t size) {
  const uint8_t form = ByteAt(data, size, 3);
  return ByteAt(data, size, 0) == 0 && ByteAt(data, size, 1) == 0 &&
         (form == kFormJpeg || form == kFormColour);
}

// Reads the current blob form for the image's own size (steps shared by the memory and stream
// readers); false when it is damaged, the image then holding any part of it.
bool ReadCurrentBlob(TImg& img, const uint8_t* data, size_t size) {
  const uint8_t form = ByteAt(data, size, 3);
  img.SetQuality(form == kFormJpeg ? ByteAt(data, size, 2) : 100);
  if (!img.HasPixels()) return true;
  const size_t start = form == kFormJpeg ? 4 : 7;
  const uint64_t count = static_cast<uint64_t>(img.width()) * img.height();
  const AlphaRuns block(data, size, start, count, Coding::Current);
  AlphaRuns scan = block;
  if (!scan.ReadToEnd()) return false;
  AlphaRows alpha(block, img.width());
  if (form == kFormColour) {
    PutColour(img, alpha, ColourAt(data, size), img.width(), img.height());
    return true;
  }
  const size_t jpeg = scan.end();
  if (!HasJfifAt(data, size, jpeg)) return false;
  BlobColour colour(img, &alpha);
  return colour.Decode(data + jpeg, size - jpeg);
}

// The tolerant reader over the stream's bytes; `stream` serves the raw fallback.
int32_t ReadTolerant(TImg& img, TVFile* stream, const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  enum class Form { Jpeg, Colour, Legacy } form = Form::Legacy;
  size_t block = 0;
  int32_t storedW = img.width(), storedH = img.height();
  if (data[0] == 0 && ByteAt(data, size, 1) == 0) {
    const uint8_t b3 = ByteAt(data, size, 3);
    if (b3 == kFormJpeg) {
      form = Form::Jpeg, block = 4;
      img.SetQuality(ByteAt(data, size, 2));
    } else if (b3 == kFormColour) {
      form = Form::Colour, block = 7;
      img.SetQuality(100);
      if (size > 4) {
        storedW = data[size - 4] * 256 + data[size - 3];
        storedH = data[size - 2] * 256 + data[size - 1];
      }
    } else if (size <= 4) {
      return Transparent(img);
    }
  }
  if (!img.HasPixels()) return img.quality();

  // The colour JPEG of the 'q' form (and of an 'r' form without a stored width) fixes the stored size.
  BlobColour colour(img, nullptr);
  bool decoded = false;
  if (form == Form::Jpeg || (form == Form::Colour && storedW == 0)) {
    storedW = img.width(), storedH = img.height();
    for (size_t i = block; i + 16 < size; ++i) {
      if (data[i] != 0xD8 || std::memcmp(data + i + 1, kJfif, sizeof kJfif) != 0) continue;
      const size_t start = i - (i > 0 ? 1 : 0);
      int32_t w = 0, h = 0;
      if (ReadJpegSize(data + start, size - start, w, h) && int64_t{w} * h > kMaxStoredPixels)
        return Transparent(img);
      if (colour.Decode(data + start, size - start))
        storedW = colour.width(), storedH = colour.height();
      else
        colour.Black();
      decoded = true;
      break;
    }
  }
  const int64_t storedCount = int64_t{storedW} * storedH;
  if (storedCount < 1 || storedCount > kMaxStoredPixels) return Transparent(img);

  const Coding coding = form == Form::Legacy ? Coding::Legacy : Coding::Current;
  const AlphaRuns runs(data, size, block, static_cast<uint64_t>(storedCount), coding);
  AlphaRuns scan = runs;
  if (!scan.ReadToEnd() || (coding == Coding::Legacy && scan.marker() != kLegacyMarker)) {
    const TRect& stored = img.storedRect();
    img.ReloadRegion(stream, stored.left, stored.top, stored.right, stored.bottom);
    img.SetQuality(100);
    return 100;
  }
  AlphaRows alpha(runs, storedW);
  if (form == Form::Colour) {
    PutColour(img, alpha, ColourAt(data, size), std::min(img.width(), storedW),
              std::min(img.height(), storedH));
    return img.quality();
  }
  const size_t jpeg = std::min(scan.end(), size);
  if (!decoded && !colour.Decode(data + jpeg, size - jpeg)) colour.Black();
  for (int32_t y = 0; y < colour.overlapHeight(); ++y)
    alpha.Next(colour.overlapWidth(), SetAlpha{img.Row(y)});
  return img.quality();
}

}  // namespace

int32_t TImg::LoadFromMemory(const uint8_t* data, size_t length) {
  if (length == 0 || !data) return 0;
  if (!IsBlobHeader(data, length) || !ReadCurrentBlob(*this, data, length)) return Transparent(*this);
  return quality_;
}

int32_t TImg::LoadFromStream(TVFile* stream) {
  if (!stream) return 0;
  // A stream that cannot be read is left as it is: rewriting it would lose what it holds.
  const std::optional<std::vector<uint8_t>> bytes = stream->ReadWhole();
  if (!bytes) return Transparent(*this);
  if (bytes->empty()) return 0;
  const uint8_t* data = bytes->data();
  const size_t size = bytes->size();
  const bool header = IsBlobHeader(data, size);
  if (!header && data[0] == 0 && ByteAt(data, size, 1) == 0 && size <= 4) return Transparent(*this);
  const int32_t before = quality_;
  if (header && ReadCurrentBlob(*this, data, size)) return quality_;
  quality_ = before;
  // Repair: read whatever the stream holds, then store it in the current form. An image without pixels
  // has nothing to store, and clearing the stream then would lose the picture.
  const int32_t result = ReadTolerant(*this, stream, data, size);
  if (HasPixels()) SaveToStream(stream, 100);
  return result;
}

int32_t TImg::LoadFromStreamTolerant(TVFile* stream) {
  if (!stream) return 0;
  const std::optional<std::vector<uint8_t>> bytes = stream->ReadWhole();
  if (!bytes) return Transparent(*this);
  return ReadTolerant(*this, stream, bytes->data(), bytes->size());
}

namespace {

// The colour of every visible pixel when they all have one (black when none is visible).
std::optional<uint32_t> OneVisibleColour(const TImg& img) {
  const uint32_t* p = img.pixels();
  const size_t n = static_cast<size_t>(img.width()) * img.height();
  std::optional<uint32_t> colour;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] >> 24 == 0) continue;
    if (!colour)
      colour = p[i] & 0xFFFFFF;
    else if ((p[i] & 0xFFFFFF) != *colour)
      return std::nullopt;
  }
  return colour.value_or(0);
}

// Builds the blob of the image (which has pixels) into `blob`; returns the quality it stores, 0 when
// encoding failed.
int32_t BuildBlob(const TImg& img, int32_t quality, std::vector<uint8_t>& blob) {
  const uint64_t pixelCount = static_cast<uint64_t>(img.width()) * img.height();
  const std::optional<uint32_t> colour = OneVisibleColour(img);
  if (colour) {
    blob = {0,
            0,
            100,
            kFormColour,
            static_cast<uint8_t>(*colour >> 16),
            static_cast<uint8_t>(*colour >> 8),
            static_cast<uint8_t>(*colour)};
    WriteAlphaBlock(img, blob);
    if (blob.size() + 4 == pixelCount) blob.push_back(0);
    const int32_t w = img.width(), h = img.height();
    blob.insert(blob.end(), {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w),
                             static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)});
    return 100;
  }
  blob = {0, 0, static_cast<uint8_t>(quality), kFormJpeg};
  WriteAlphaBlock(img, blob);
  if (!EncodeJpeg(img, quality, blob)) return 0;
  if (blob.size() == pixelCount) blob.push_back(0);
  return quality;
}

// The blob being built, kept from one write to the next so that its memory need not be fetched from
// the system again; one grown beyond this is given back.
constexpr size_t kKeptBlobBytes = size_t{16} << 20;

std::vector<uint8_t>& KeptBlob() {
  thread_local std::vector<uint8_t> blob;
  return blob;
}

void TrimKeptBlob() {
  std::vector<uint8_t>& blob = KeptBlob();
  if (blob.capacity() > kKeptBlobBytes) std::vector<uint8_t>().swap(blob);
}

}  // namespace

std::span<const uint8_t> TImg::EncodeBlob(int32_t quality) {
  TrimKeptBlob();
  if (!HasPixels()) return {};
  std::vector<uint8_t>& blob = KeptBlob();
  int32_t stored = 0;
  try {
    stored = BuildBlob(*this, std::clamp(quality, 1, 100), blob);
  } catch (const std::bad_alloc&) {
    stored = 0;
  }
  if (stored == 0) return {};
  quality_ = stored;
  return blob;
}

void TImg::SaveToStream(TVFile* stream, int32_t quality) {
  if (!stream) return;
  const std::span<const uint8_t> blob = EncodeBlob(quality);
  if (blob.empty()) return;  // the stream keeps what it held
  stream->Clear();
  WriteAt(*stream, 0, blob.data(), blob.size());
  TrimKeptBlob();
}

bool AlphaBlockIsClear(const uint8_t* data, size_t size, size_t start, uint64_t count) {
  AlphaRuns runs(data, size, start, count, Coding::Current);
  uint8_t value = 0;
  uint64_t length = 0;
  while (runs.Next(value, length))
    if (length > 0 && value != 0) return false;
  return true;
}

}  // namespace quillory
