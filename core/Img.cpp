/*
 * Holds a picture as 32-bit pixels, alpha in the top byte, and creates, draws on, measures and
 * rescales it. Memory comes through one replaceable allocator, and Allocate sets the store and its
 * dimensions together, so a failed or empty picture has no pixels and zero size. Drawing calls
 * take coordinates in the space of placeRect_, clip to it and subtract its left and top to reach a
 * row. The scaling calls work from pixel indexes or 1024ths of a pixel instead. An operation that
 * replaces the store must first move the old pixels aside, because Allocate releases them.
 */
#include "core/Img.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Imgpixel.h"
#include "core/Msgbox.h"
#include "core/Store.h"
#include "docfiles/Services.h"

namespace quillory {

namespace {

PixelAllocator& CurrentAllocator() {
  static PixelAllocator allocator = AllocStore;
  return allocator;
}

inline uint32_t Alpha(uint32_t p) { return p >> 24; }

}  // namespace

bool& FastDrawFlag() {
  static bool flag = false;
  return flag;
}

// Null selects AllocStore again. The returned allocator lets a caller restore the earlier one.
// Whatever is installed must hand out memory that ReleaseStore can free, since FreeStore does not
// know which allocator was used.
PixelAllocator SetPixelAllocator(PixelAllocator allocator) {
  PixelAllocator previous = CurrentAllocator();
  CurrentAllocator() = allocator ? allocator : AllocStore;
  return previous;
}

void TImg::FreeStore::operator()(uint32_t* p) const { ReleaseStore(p); }

TImg::TImg(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  if (!Allocate(width, height, true)) return;
  placeRect_ = storedRect_ = CenteredRect(width, height);
}

TImg::~TImg() = default;

// storedRect_ and quality_ keep their values; only the store, the size and the placement are
// dropped.
void TImg::MakeEmpty() {
  pixels_.reset();
  storePixels_ = 0;
  width_ = height_ = 0;
  placeRect_ = {};
}

// The old pixels go first, even if the new request then fails. On success placeRect_ is still the
// old one, so the caller has to set it. A 10 x 10 picture takes 10 x 12 x 4 = 480 bytes and
// records storePixels_ as 120.
bool TImg::Allocate(int32_t w, int32_t h, bool clear) {
  pixels_.reset();
  storePixels_ = 0;
  width_ = height_ = 0;
  if (w <= 0 || h <= 0) return false;
  // Two spare rows follow the picture; callers may read one row past the end.
  const size_t bytes = static_cast<size_t>(w) * (static_cast<size_t>(h) + 2) * 4;
  void* store = CurrentAllocator()(bytes, clear);
  // One retry after the caches have been released; only a second failure is reported to the user.
  if (!store) {
    DocfilesService().ReleaseCaches();
    store = CurrentAllocator()(bytes, clear);
  }
  if (!store) {
    ShowErrorMessage("ﾒﾓﾘが足りません (Image)");
    MakeEmpty();
    return false;
  }
  pixels_.reset(static_cast<uint32_t*>(store));
  storePixels_ = bytes / 4;
  width_ = w;
  height_ = h;
  return true;
}

// Contents do not survive in usable form: a reused store is neither cleared nor rearranged for the
// new width.
void TImg::Reshape(const TRect& place) {
  const int32_t w = place.Width(), h = place.Height();
  if (w <= 0 || h <= 0) return MakeEmpty();
  const size_t wanted = static_cast<size_t>(w) * (static_cast<size_t>(h) + 2);
  // The store is kept while it is large enough but under twice the need. For 100 x 100, 10200
  // pixels are wanted: a store of 20399 stays, one of 20400 is replaced.
  if (!HasPixels() || wanted > storePixels_ || storePixels_ / 2 >= wanted) {
    if (!Allocate(w, h, true)) return;
  }
  width_ = w;
  height_ = h;
  placeRect_ = place;
}

std::unique_ptr<TImg> TImg::CreateScaled(int32_t width, int32_t height, const TImg& source) {
  auto img = std::make_unique<TImg>(width, height);
  if (!img->HasPixels() || !source.HasPixels()) return img;
  for (int32_t y = 0; y < height; ++y) {
    // Nearest-pixel choice, rounding down: scaling 10 rows to 4 reads rows 0, 2, 5 and 7. The
    // 64-bit product avoids overflow on large pictures.
    const uint32_t* src = source.Row(static_cast<int32_t>(int64_t{y} * source.height_ / height));
    uint32_t* dst = img->Row(y);
    for (int32_t x = 0; x < width; ++x) dst[x] = src[int64_t{x} * source.width_ / width];
  }
  return img;
}

std::unique_ptr<TImg> TImg::CreateInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  auto img = std::make_unique<TImg>(right - left, bottom - top);
  if (img->HasPixels()) img->placeRect_ = img->storedRect_ = {left, top, right, bottom};
  return img;
}

std::unique_ptr<TImg> TImg::CreateFilledInRect(const TRect& rect, uint32_t colour) {
  auto img = std::make_unique<TImg>();
  // Clearing is skipped because Fill overwrites every picture pixel right after.
  if (img->Allocate(rect.Width(), rect.Height(), false)) {
    img->placeRect_ = img->storedRect_ = rect;
    img->Fill(colour);
  }
  return img;
}

std::unique_ptr<TImg> TImg::CreateCopy(const TImg& source) {
  auto img = std::make_unique<TImg>();
  img->source_ = source.source_;
  if (!source.HasPixels() || !img->Allocate(source.width_, source.height_, false)) return img;
  std::memcpy(img->pixels(), source.pixels(), static_cast<size_t>(source.width_) * source.height_ * 4);
  img->placeRect_ = source.placeRect_;
  img->storedRect_ = source.storedRect_;
  return img;
}

TImg& TImg::Fill(uint32_t colour) {
  if (HasPixels()) std::fill_n(pixels(), static_cast<size_t>(width_) * height_, colour);
  return *this;
}

void TImg::FillRect(const TRect& rect, uint32_t colour) {
  if (!HasPixels()) return;
  const TRect r = Intersect(rect, placeRect_);
  if (r.IsEmpty()) return;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Shifting the row pointer by the left edge lets the loop index it with placement coordinates
    // directly.
    uint32_t* row = Row(y - placeRect_.top) - placeRect_.left;
    std::fill(row + r.left, row + r.right, colour);
  }
}

// Edges are taken from the unclipped rectangle, so a side that lies outside the picture is left
// out, not drawn along the border. With a picture spanning 0 to 10 and a rectangle from 5 to 20,
// the left side appears at 5 and the right side, at 19, does not.
void TImg::FrameRect(const TRect& rect, uint32_t colour) {
  if (!HasPixels()) return;
  const TRect r = Intersect(rect, placeRect_);
  if (r.IsEmpty()) return;
  const auto hline = [&](int32_t y) {
    if (y < placeRect_.top || y >= placeRect_.bottom) return;
    uint32_t* row = Row(y - placeRect_.top) - placeRect_.left;
    std::fill(row + r.left, row + r.right, colour);
  };
  const auto vline = [&](int32_t x) {
    if (x < placeRect_.left || x >= placeRect_.right) return;
    for (int32_t y = r.top; y < r.bottom; ++y) Row(y - placeRect_.top)[x - placeRect_.left] = colour;
  };
  hline(rect.top);
  hline(rect.bottom - 1);
  vline(rect.left);
  vline(rect.right - 1);
}

void TImg::FillDiamond(const TRect& rect, uint32_t colour) {
  if (!HasPixels()) return;
  const TRect r = Intersect(rect, placeRect_);
  if (r.IsEmpty()) return;
  const int32_t mid = (r.top + r.bottom) / 2;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Each row away from the middle loses one pixel at both ends. In an 8 x 8 rectangle at 0, row
    // 4 covers columns 0 to 7, row 1 covers 3 and 4, and row 0 nothing.
    const int32_t d = std::abs(y - mid);
    uint32_t* row = Row(y - placeRect_.top) - placeRect_.left;
    for (int32_t x = r.left + d; x < r.right - d; ++x) row[x] = colour;
  }
}

void TImg::FillEllipse(const TRect& rect, uint32_t colour) {
  if (!HasPixels()) return;
  const int64_t w = int64_t{rect.right} - rect.left;
  const int64_t h = int64_t{rect.bottom} - rect.top;
  if (w == 0 || h == 0) return;
  // Centre and size come from the full rectangle, so clipping cuts the ellipse without changing
  // its shape.
  const int64_t cx = (int64_t{rect.left} + rect.right) / 2;
  const int64_t cy = (int64_t{rect.top} + rect.bottom) / 2;
  const TRect r = Intersect({rect.left, rect.top, rect.right + 1, rect.bottom + 1}, placeRect_);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Distances are scaled so that half the height or width becomes 1024; the test below compares
    // with 1024 squared, 1048576.
    const int64_t fy = ((y - cy) * 2048) / h;
    uint32_t* row = Row(y - placeRect_.top) - placeRect_.left;
    for (int32_t x = r.left; x < r.right; ++x) {
      const int64_t fx = ((x - cx) * 2048) / w;
      if (fx * fx + fy * fy < 1048576) row[x] = colour;
    }
  }
}

// Blends the colour over pixels that already show something; fully transparent ones stay
// untouched, and alpha never drops.
void TImg::TintRect(const TRect& rect, uint32_t colour, int32_t opacity) {
  if (!HasPixels()) return;
  const TRect r = Intersect(rect, placeRect_);
  if (r.IsEmpty()) return;
  const int32_t a = static_cast<int32_t>(Alpha(colour)) * opacity / 255;
  if (a <= 0) return;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = Row(y - placeRect_.top) - placeRect_.left;
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t p = row[x];
      const int32_t ap = static_cast<int32_t>(Alpha(p));
      if (ap == 0) continue;
      // The old pixel's weight is what the tint leaves, reduced by its own alpha. With a = 128
      // over an opaque pixel t is 127, so a channel of 100 tinted with 200 becomes 38300 / 255 =
      // 150. Since a is above 0, the divisor a + t cannot be zero.
      const int32_t t = (255 - a) * ap / 255;
      uint32_t out = static_cast<uint32_t>(std::max(ap, a)) << 24;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t c = (colour >> shift) & 0xFF;
        const int32_t d = (p >> shift) & 0xFF;
        out |= static_cast<uint32_t>((c * a + d * t) / (a + t)) << shift;
      }
      row[x] = out;
    }
  }
}

// Outside the picture the result is 0, which a caller cannot tell from a transparent black pixel.
uint32_t TImg::GetPixel(int32_t x, int32_t y) const {
  if (!HasPixels()) return 0;
  const int64_t bx = int64_t{x} - placeRect_.left;
  const int64_t by = int64_t{y} - placeRect_.top;
  if (bx < 0 || by < 0 || bx >= width_ || by >= height_) return 0;
  return Row(static_cast<int32_t>(by))[bx];
}

bool TImg::IsTransparent() const {
  if (!HasPixels()) return true;
  const uint32_t* p = pixels();
  const size_t n = static_cast<size_t>(width_) * height_;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] >> 24) return false;
  }
  return true;
}

// The result is in placement coordinates with right and bottom exclusive. With nothing visible it
// is an empty rectangle at the bottom edge.
TRect TImg::GetOpaqueBounds() const {
  // Or-ing whole stretches of a row before looking at the alpha lets the compiler do many pixels at once.
  const auto anyVisible = [](const uint32_t* p, int32_t n) {
    uint32_t bits = 0;
    for (int32_t x = 0; x < n; ++x) bits |= p[x];
    return (bits >> 24) != 0;
  };
  int32_t top = 0;
  while (HasPixels() && top < height_ && !anyVisible(Row(top), width_)) ++top;
  if (!HasPixels() || top == height_) return {0, placeRect_.bottom, 0, placeRect_.bottom};
  int32_t bottom = height_;
  while (bottom > top && !anyVisible(Row(bottom - 1), width_)) --bottom;
  // Each row only needs looking at outside the columns already known to hold visible pixels.
  int32_t left = width_, right = 0;
  for (int32_t y = top; y < bottom; ++y) {
    const uint32_t* row = Row(y);
    // A hit guarantees a visible pixel before the old left, so the rescan from column 0 needs no
    // bounds check. The right side works the same way from the other end.
    if (anyVisible(row, left)) {
      left = 0;
      while (!(row[left] >> 24)) ++left;
    }
    if (anyVisible(row + right, width_ - right)) {
      right = width_;
      while (!(row[right - 1] >> 24)) --right;
    }
  }
  return {placeRect_.left + left, placeRect_.top + top, placeRect_.left + right, placeRect_.top + bottom};
}

// Keeps the picture centred, cropping or padding it with cleared pixels. If allocation fails, the
// old picture is lost too.
void TImg::ResizeCanvas(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) {
    MakeEmpty();
    return;
  }
  auto old = std::move(pixels_);
  const int32_t oldW = width_, oldH = height_;
  const bool originAtZero = placeRect_.left == 0;
  if (!Allocate(w, h, true)) return;
  if (old) {
    const int32_t dx = (w - oldW) / 2, dy = (h - oldH) / 2;
    // Limits the copied columns to those that land inside the new width. Going from 10 to 6, dx is
    // -2 and columns 2 to 7 move to 0 to 5; going to 14, all ten move to 2 to 11.
    const int32_t x0 = std::max(0, -dx), x1 = std::min(oldW, w - dx);
    for (int32_t y = std::max(0, -dy); y < std::min(oldH, h - dy) && x0 < x1; ++y) {
      const uint32_t* src = old.get() + static_cast<size_t>(y) * oldW;
      std::memcpy(Row(y + dy) + x0 + dx, src + x0, static_cast<size_t>(x1 - x0) * 4);
    }
  }
  placeRect_ = originAtZero ? TRect{0, 0, w, h} : CenteredRect(w, h);
  storedRect_ = placeRect_;
  quality_ = 0;
}

void TImg::Resample(int32_t w, int32_t h) {
  TImg old;
  // The old pixels move into a temporary image so that they outlive Allocate and can be read
  // through SampleBilinear.
  old.pixels_ = std::move(pixels_);
  old.width_ = width_;
  old.height_ = height_;
  if (w <= 0 || h <= 0) {
    MakeEmpty();
  } else if (Allocate(w, h, true) && old.HasPixels()) {
    for (int32_t y = 0; y < h; ++y) {
      const auto sy = static_cast<int32_t>(static_cast<double>(old.height_) * 1024.0 * y / h);
      uint32_t* row = Row(y);
      for (int32_t x = 0; x < w; ++x) {
        const auto sx = static_cast<int32_t>(static_cast<double>(old.width_) * 1024.0 * x / w);
        row[x] = old.SampleBilinear(sx, sy).pixel;
      }
    }
  }
  placeRect_ = storedRect_ = CenteredRect(width_, height_);
  quality_ = 0;
}

// Coordinates are in 1024ths of a pixel, with pixel centres at 512, 1536 and so on. Neighbours
// outside the picture count as 0, so samples near an edge mix with transparency.
BilinearSample TImg::SampleBilinear(int32_t x, int32_t y) const {
  if (!HasPixels() || x < 0 || y < 0) return {};
  // At x = 512, cx is 1 and fx is 0, exactly on pixel 0; at x = 1024, fx is 512, halfway between
  // pixels 0 and 1.
  const int32_t cx = (x + 512) / 1024, cy = (y + 512) / 1024;
  const int32_t fx = (x + 512) % 1024, fy = (y + 512) % 1024;
  if (cx > width_ || cy > height_) return {};
  const auto at = [&](int32_t px, int32_t py) -> uint32_t {
    return (px < 0 || py < 0 || px >= width_ || py >= height_) ? 0 : Row(py)[px];
  };
  const uint32_t p[4] = {at(cx - 1, cy - 1), at(cx, cy - 1), at(cx - 1, cy), at(cx, cy)};
  return pixel::Mix(p, fx, fy);
}

// Coordinates out of range give an empty sample; they are not pulled to the nearest edge.
BilinearSample TImg::SampleBilinearClamped(int32_t x, int32_t y) const {
  if (x < -1024 || y < -1024 || int64_t{x} > int64_t{width_} * 1024 || int64_t{y} > int64_t{height_} * 1024)
    return {};
  return SampleBilinear(x, y);
}

// Averages the block of source pixels behind each destination pixel in one pass. The destination
// may not be larger in either direction: that way each of its columns and rows receives at least
// one source pixel and no count is zero.
void TImg::DownscaleTo(TImg& dest) const {
  const int32_t sw = width_, sh = height_, dw = dest.width_, dh = dest.height_;
  if (!HasPixels() || !dest.HasPixels() || dw > sw || dh > sh) return;
  struct Sum {
    uint64_t count = 0, a = 0, r = 0, g = 0, b = 0;
  };
  std::vector<Sum> sums(static_cast<size_t>(dw));
  std::vector<int32_t> column(static_cast<size_t>(sw));
  for (int32_t x = 0; x < sw; ++x) column[x] = static_cast<int32_t>(int64_t{x} * dw / sw);
  int32_t b = 0;
  for (int32_t y = 0; y < sh; ++y) {
    const uint32_t* row = Row(y);
    for (int32_t x = 0; x < sw; ++x) {
      Sum& s = sums[column[x]];
      const uint32_t p = row[x];
      ++s.count;
      s.a += p >> 24;
      s.r += (p >> 16) & 0xFF;
      s.g += (p >> 8) & 0xFF;
      s.b += p & 0xFF;
    }
    // g is the output row of the next source row; when it differs from b, row b is complete.
    // Shrinking 5 rows to 2 writes row 0 after source row 2 and row 1 after source row 4.
    const auto g = static_cast<int32_t>(int64_t{y + 1} * dh / sh);
    if (g == b && y != sh - 1) continue;
    uint32_t* out = dest.Row(b);
    for (int32_t x = 0; x < dw; ++x) {
      Sum& s = sums[x];
      // Adding half the count rounds to nearest: a sum of 7 over 2 pixels gives 4.
      const uint64_t half = s.count / 2;
      out[x] = static_cast<uint32_t>((s.a + half) / s.count << 24 | (s.r + half) / s.count << 16 |
                                     (s.g + half) / s.count << 8 | (s.b + half) / s.count);
      // The sums restart from zero for the next output row.
      s = {};
    }
    b = g;
  }
}

}  // namespace quillory
