#include "core/Imageblob.h"

#include <algorithm>
#include <cstring>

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

// Puts values k .. k + n - 1 of alpha `v` into the plane.
void PutRun(AlphaPlane& plane, uint64_t k, uint64_t n, uint8_t v) {
  if (v == 0 || n == 0 || plane.codedWidth <= 0) return;
  const auto cw = static_cast<uint64_t>(plane.codedWidth);
  uint64_t y = k / cw, x = k % cw;
  while (n > 0 && y < static_cast<uint64_t>(plane.height)) {
    const uint64_t take = std::min(n, cw - x);
    if (x < static_cast<uint64_t>(plane.width)) {
      const uint64_t stop = std::min(x + take, static_cast<uint64_t>(plane.width));
      std::memset(plane.values.data() + y * plane.width + x, v, stop - x);
    }
    n -= take;
    x = 0;
    ++y;
  }
}

AlphaPlane NewPlane(int32_t codedWidth, const TImg& img) {
  AlphaPlane plane{codedWidth, img.width(), img.height(), {}};
  plane.values.assign(static_cast<size_t>(img.width()) * img.height(), 0);
  return plane;
}

// Gives every pixel of the image the colour with its alpha from the plane; `overlap` limits it.
void PutColour(TImg& img, const AlphaPlane& plane, uint32_t rgb, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = img.Row(y);
    const uint8_t* alpha = plane.values.data() + static_cast<size_t>(y) * img.width();
    for (int32_t x = 0; x < w; ++x) row[x] = uint32_t{alpha[x]} << 24 | rgb;
  }
}

// Copies the decoded colour (already in the image when `picture` holds no pixels) with the plane's alpha
// into the overlap of the picture and the image.
void PutJpeg(TImg& img, const JpegPicture& picture, const AlphaPlane& plane) {
  const int32_t w = std::min(img.width(), picture.width), h = std::min(img.height(), picture.height);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = img.Row(y);
    const uint32_t* src =
        picture.pixels.empty() ? row : picture.pixels.data() + static_cast<size_t>(y) * picture.width;
    const uint8_t* alpha = plane.values.data() + static_cast<size_t>(y) * img.width();
    for (int32_t x = 0; x < w; ++x) row[x] = (src[x] & 0xFFFFFF) | uint32_t{alpha[x]} << 24;
  }
}

bool HasJfifAt(const uint8_t* data, size_t size, size_t start) {
  return size > start && size - start > 16 && std::memcmp(data + start + 2, kJfif, sizeof kJfif) == 0;
}

std::vector<uint8_t> ReadAll(TVFile& stream) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(stream.GetSize(), 0)));
  if (!bytes.empty()) stream.Seek(0).Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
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
    size_t j = i + 1;
    while (j < n && static_cast<uint8_t>(p[j] >> 24) == v) ++j;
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

AlphaResult ReadAlphaBlock(const uint8_t* data, size_t end, size_t& pos, uint64_t count, AlphaPlane& plane) {
  uint8_t previous = ByteAt(data, end, pos++);
  uint64_t k = 0;
  while (k < count && pos < end) {
    const uint8_t c = data[pos++];
    if (c != previous) {
      PutRun(plane, k++, 1, c);
      previous = c;
      continue;
    }
    const uint64_t n = ReadCount(data, end, pos);
    if (n > count - k) return AlphaResult::RepeatPastEnd;
    PutRun(plane, k, n, c);
    k += n;
  }
  return AlphaResult::Ok;
}

uint8_t ReadLegacyAlphaBlock(const uint8_t* data, size_t end, size_t& pos, uint64_t count,
                             AlphaPlane& plane) {
  uint8_t v = ByteAt(data, end, pos++);
  uint64_t k = 0;
  while (k < count) {
    if (pos >= end) return 0;  // the data ends inside the block: no marker follows
    const uint8_t b = data[pos++];
    if (b != v) {
      PutRun(plane, k++, 1, v);
      v = b;
      continue;
    }
    uint64_t n = ByteAt(data, end, pos++);
    if (n == 0) n = 255;
    const uint64_t run = std::min(n + 1, count - k);
    PutRun(plane, k, run, v);
    k += run;
    v = ByteAt(data, end, pos++);
  }
  return v;
}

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

enum class BlobRead { Ok, Damaged };

}  // namespace

// Reads the current blob form for the image's own size (steps shared by the memory and stream readers).
static BlobRead ReadCurrentBlob(TImg& img, const uint8_t* data, size_t size) {
  const uint8_t form = ByteAt(data, size, 3);
  const int32_t quality = form == kFormJpeg ? ByteAt(data, size, 2) : 100;
  img.SetQuality(quality);
  if (!img.HasPixels()) return BlobRead::Ok;
  size_t pos = form == kFormJpeg ? 4 : 7;
  AlphaPlane plane = NewPlane(img.width(), img);
  const uint64_t count = static_cast<uint64_t>(img.width()) * img.height();
  if (ReadAlphaBlock(data, size, pos, count, plane) != AlphaResult::Ok) return BlobRead::Damaged;
  if (form == kFormColour) {
    const uint32_t rgb =
        uint32_t{ByteAt(data, size, 4)} << 16 | uint32_t{ByteAt(data, size, 5)} << 8 | ByteAt(data, size, 6);
    PutColour(img, plane, rgb, img.width(), img.height());
    return BlobRead::Ok;
  }
  if (!HasJfifAt(data, size, pos)) return BlobRead::Damaged;
  JpegPicture picture;
  if (!DecodeJpeg(data + pos, size - pos, picture, &img)) return BlobRead::Damaged;
  PutJpeg(img, picture, plane);
  return BlobRead::Ok;
}

static bool IsBlobHeader(const uint8_t* data, size_t size) {
  const uint8_t form = ByteAt(data, size, 3);
  return ByteAt(data, size, 0) == 0 && ByteAt(data, size, 1) == 0 &&
         (form == kFormJpeg || form == kFormColour);
}

int32_t TImg::LoadFromMemory(const uint8_t* data, size_t length) {
  if (length == 0 || !data) return 0;
  if (!IsBlobHeader(data, length) || ReadCurrentBlob(*this, data, length) != BlobRead::Ok) {
    Fill(0);
    quality_ = 100;
    return 100;
  }
  return quality_;
}

int32_t TImg::LoadFromStream(TVFile* stream) {
  if (!stream) return 0;
  const std::vector<uint8_t> bytes = ReadAll(*stream);
  if (bytes.empty()) return 0;
  const uint8_t* data = bytes.data();
  const bool zeroes = data[0] == 0 && ByteAt(data, bytes.size(), 1) == 0;
  if (zeroes && !IsBlobHeader(data, bytes.size()) && bytes.size() <= 4) {
    Fill(0);
    quality_ = 100;
    return 100;
  }
  const int32_t before = quality_;
  if (IsBlobHeader(data, bytes.size()) && ReadCurrentBlob(*this, data, bytes.size()) == BlobRead::Ok)
    return quality_;
  quality_ = before;
  // Repair: read whatever the stream holds, then store it in the current form. An image without pixels
  // has nothing to store, and clearing the stream then would lose the picture.
  const int32_t result = LoadFromStreamTolerant(stream);
  if (HasPixels()) SaveToStream(stream, 100);
  return result;
}

int32_t TImg::LoadFromStreamTolerant(TVFile* stream) {
  if (!stream) return 0;
  const std::vector<uint8_t> bytes = ReadAll(*stream);
  const size_t size = bytes.size();
  if (size == 0) return 0;
  const uint8_t* data = bytes.data();
  enum class Form { Jpeg, Colour, Legacy } form = Form::Legacy;
  size_t block = 0;
  int32_t storedW = width_, storedH = height_;
  if (data[0] == 0 && ByteAt(data, size, 1) == 0) {
    const uint8_t b3 = ByteAt(data, size, 3);
    if (b3 == kFormJpeg) {
      form = Form::Jpeg, block = 4, quality_ = ByteAt(data, size, 2);
    } else if (b3 == kFormColour) {
      form = Form::Colour, block = 7, quality_ = 100;
      if (size > 4) {
        storedW = data[size - 4] * 256 + data[size - 3];
        storedH = data[size - 2] * 256 + data[size - 1];
      }
    } else if (size <= 4) {
      Fill(0);
      quality_ = 100;
      return 100;
    }
  }
  if (!HasPixels()) return quality_;

  // The colour JPEG of the 'q' form (and of an 'r' form without a stored width) fixes the stored size.
  JpegPicture picture;
  bool decoded = false;
  if (form == Form::Jpeg || (form == Form::Colour && storedW == 0)) {
    storedW = width_, storedH = height_;
    for (size_t i = block; i + 16 < size; ++i) {
      if (data[i] != 0xD8 || std::memcmp(data + i + 1, kJfif, sizeof kJfif) != 0) continue;
      const size_t start = i - (i > 0 ? 1 : 0);
      int32_t w = 0, h = 0;
      if (ReadJpegSize(data + start, size - start, w, h) && int64_t{w} * h > kMaxStoredPixels) {
        Fill(0);
        quality_ = 100;
        return 100;
      }
      if (DecodeJpeg(data + start, size - start, picture, this))
        storedW = picture.width, storedH = picture.height;
      else
        picture = {width_, height_,
                   std::vector<uint32_t>(static_cast<size_t>(width_) * height_, 0xFF000000u)};
      decoded = true;
      break;
    }
  }
  const int64_t storedCount = int64_t{storedW} * storedH;
  if (storedCount < 1 || storedCount > kMaxStoredPixels) {
    Fill(0);
    quality_ = 100;
    return 100;
  }

  AlphaPlane plane = NewPlane(storedW, *this);
  size_t pos = block;
  bool raw = false;
  if (form == Form::Legacy) {
    raw = ReadLegacyAlphaBlock(data, size, pos, static_cast<uint64_t>(storedCount), plane) != kLegacyMarker;
  } else {
    raw = ReadAlphaBlock(data, size, pos, static_cast<uint64_t>(storedCount), plane) != AlphaResult::Ok;
  }
  if (raw) {
    ReloadRegion(stream, storedRect_.left, storedRect_.top, storedRect_.right, storedRect_.bottom);
    quality_ = 100;
    return 100;
  }
  if (form == Form::Colour) {
    const uint32_t rgb =
        uint32_t{ByteAt(data, size, 4)} << 16 | uint32_t{ByteAt(data, size, 5)} << 8 | ByteAt(data, size, 6);
    PutColour(*this, plane, rgb, std::min(width_, storedW), std::min(height_, storedH));
    return quality_;
  }
  if (!decoded && !DecodeJpeg(data + std::min(pos, size), size - std::min(pos, size), picture, this))
    picture = {width_, height_, std::vector<uint32_t>(static_cast<size_t>(width_) * height_, 0xFF000000u)};
  PutJpeg(*this, picture, plane);
  return quality_;
}

void TImg::SaveToStream(TVFile* stream, int32_t quality) {
  if (!stream || !HasPixels()) return;
  quality = std::clamp(quality, 1, 100);
  const size_t n = static_cast<size_t>(width_) * height_;
  const uint32_t* p = pixels();
  bool oneColour = true;
  uint32_t colour = 0;
  bool seen = false;
  for (size_t i = 0; i < n && oneColour; ++i) {
    if ((p[i] >> 24) == 0) continue;
    const uint32_t rgb = p[i] & 0xFFFFFF;
    if (!seen)
      colour = rgb, seen = true;
    else
      oneColour = rgb == colour;
  }
  std::vector<uint8_t> blob;
  const uint64_t pixelCount = n;
  if (oneColour) {
    blob = {0,
            0,
            100,
            kFormColour,
            static_cast<uint8_t>(colour >> 16),
            static_cast<uint8_t>(colour >> 8),
            static_cast<uint8_t>(colour)};
    WriteAlphaBlock(*this, blob);
    if (blob.size() + 4 == pixelCount) blob.push_back(0);
    blob.insert(blob.end(), {static_cast<uint8_t>(width_ >> 8), static_cast<uint8_t>(width_),
                             static_cast<uint8_t>(height_ >> 8), static_cast<uint8_t>(height_)});
    quality_ = 100;
  } else {
    blob = {0, 0, static_cast<uint8_t>(quality), kFormJpeg};
    WriteAlphaBlock(*this, blob);
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(*this, quality, jpeg)) return;  // the stream keeps what it held
    blob.insert(blob.end(), jpeg.begin(), jpeg.end());
    if (blob.size() == pixelCount) blob.push_back(0);
    quality_ = quality;
  }
  stream->Clear();
  WriteAt(*stream, 0, blob.data(), blob.size());
}

}  // namespace quillory
