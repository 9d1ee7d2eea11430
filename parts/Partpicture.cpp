// A part's raw-or-compressed picture stream: region reads, resizes, the compression passes and drawing.
#include "parts/Partpicture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "board/Geometry.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"

namespace quillory {

namespace {

// A real coordinate brought into a range where pixel arithmetic cannot overflow (NaN gives 0).
int32_t PictureToPixel(double v) {
  constexpr double kLimit = 1 << 30;
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -kLimit, kLimit));
}

// The box around the four corners of `r` mapped through `m` and shifted by (ox, oy): floor - 1 at the
// low sides, ceil + `highPad` at the high ones.
TRect MappedBox(const TRect& r, const Affine& m, double ox, double oy, int32_t highPad) {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const auto& [px, py] :
       {std::pair{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
    const double x = m.X(px, py) + ox, y = m.Y(px, py) + oy;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return {PictureToPixel(std::floor(x0)) - 1, PictureToPixel(std::floor(y0)) - 1,
          PictureToPixel(std::ceil(x1)) + highPad, PictureToPixel(std::ceil(y1)) + highPad};
}

// The region a draw reads, kept between draws so that a view drawn again reuses its memory and, while the
// raw picture is unchanged, the rows it read; pictures are drawn on the user-interface thread only.
struct DrawScratch {
  TImg img;
  // What the rows of `img` were read from: a stream's content stamp (one state of one stream's bytes,
  // never 0), the picture's size and the box of it that `img` is placed on. Stamp 0 keeps nothing.
  uint64_t stamp = 0;
  int32_t w = 0, h = 0;
  TRect box;
  // Per row of `img`, the picture columns [first, second) it holds.
  std::vector<std::pair<int32_t, int32_t>> held;
  // The reads a draw plans before it makes them all at once, and the row of each.
  std::vector<ReadRange> reads;
  std::vector<int32_t> readRows;

  // Whether `img` holds what it read of these bytes on a box taking in `b`.
  bool Holds(uint64_t s, int32_t pw, int32_t ph, const TRect& b) const {
    return stamp != 0 && stamp == s && w == pw && h == ph && Intersect(box, b) == b;
  }
  void Keep(uint64_t s, int32_t pw, int32_t ph, const TRect& b) {
    stamp = s, w = pw, h = ph, box = b;
    held.assign(static_cast<size_t>(b.Height()), {0, 0});
  }
  void Forget() { stamp = 0; }
};

DrawScratch& Scratch() {
  static DrawScratch scratch;
  return scratch;
}

// Plans the reads of the columns [x0, x1) of raw picture row y (w pixels wide) into scratch row `r`, only
// of what the row does not hold already; the row then holds them unless a read fails.
void PlanColumns(int32_t w, int32_t y, int32_t x0, int32_t x1, DrawScratch& s, int32_t r) {
  auto& [have0, have1] = s.held[static_cast<size_t>(r)];
  uint32_t* row = s.img.Row(r);
  const auto read = [&](int32_t from, int32_t to) {
    if (from >= to) return;
    s.reads.push_back({(int64_t{y} * w + from) * 4, int64_t{to - from} * 4, row + (from - s.box.left)});
    s.readRows.push_back(r);
  };
  if (have0 < have1 && x0 <= have1 && x1 >= have0) {
    read(x0, have0), read(have1, x1);
    have0 = std::min(have0, x0), have1 = std::max(have1, x1);
  } else {
    read(x0, x1);
    have0 = x0, have1 = x1;
  }
}

// A picture up to this size is kept whole in the scratch while its bytes stay the same, so that a view
// that moves or turns reads only the columns it adds.
constexpr int64_t kWholeScratchBytes = int64_t{64} << 20;

// Places the scratch on a box taking in `src` of the w x h picture whose bytes have `stamp`: the box it
// holds when that takes `src` in, else the whole picture when it is small enough, else `src`. False, with
// nothing kept, without memory for it.
bool PlaceScratch(DrawScratch& s, uint64_t stamp, int32_t w, int32_t h, const TRect& src) {
  if (s.Holds(stamp, w, h, src)) {
    s.img.Reshape(s.box);
    if (s.img.HasPixels()) return true;
  }
  TRect box = int64_t{w} * h * 4 <= kWholeScratchBytes ? TRect{0, 0, w, h} : src;
  s.img.Reshape(box);
  if (!s.img.HasPixels() && box != src) s.img.Reshape(box = src);
  if (!s.img.HasPixels()) {
    s.Forget();
    return false;
  }
  s.Keep(stamp, w, h, box);
  return true;
}

// Reads what the plan holds, on the row workers when it is much; a row whose read failed holds nothing.
void ReadPlanned(TVFile& stream, DrawScratch& s) {
  stream.ReadMany(s.reads);
  for (size_t i = 0; i < s.reads.size(); ++i)
    if (!s.reads[i].ok) s.held[static_cast<size_t>(s.readRows[i])] = {0, 0};
  s.reads.clear();
  s.readRows.clear();
}

// The columns of source row `y` (picture pixels) that the draw can sample: the part of the clip's
// preimage `quad` within two rows of it, widened by three columns; empty when the row is out of reach.
std::pair<int32_t, int32_t> SampledColumns(const double (&quad)[4][2], int32_t y) {
  const double lo = y - 2.0, hi = y + 3.0;
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0;
  for (int k = 0; k < 4; ++k) {
    const double* a = quad[k];
    const double* b = quad[(k + 1) % 4];
    if (a[1] >= lo && a[1] <= hi) x0 = std::min(x0, a[0]), x1 = std::max(x1, a[0]);
    for (const double v : {lo, hi}) {
      if ((a[1] - v) * (b[1] - v) >= 0 || a[1] == b[1]) continue;
      const double x = a[0] + (b[0] - a[0]) * (v - a[1]) / (b[1] - a[1]);
      x0 = std::min(x0, x), x1 = std::max(x1, x);
    }
  }
  if (x0 > x1) return {0, 0};
  return {PictureToPixel(std::floor(x0)) - 3, PictureToPixel(std::ceil(x1)) + 3};
}

}  // namespace

TPartPicture::TPartPicture(TObj& owner, const char* suffix) : owner_(&owner), suffix_(suffix) { Reopen(); }

TPartPicture::~TPartPicture() = default;

TPFile* TPartPicture::File() const { return owner_->root ? owner_->root->container.get() : nullptr; }

std::string TPartPicture::Name() const { return owner_->GetFullPath() + suffix_; }

void TPartPicture::Reopen() {
  stream_.reset();
  if (TPFile* file = File()) stream_ = std::make_unique<TVFile>(file, Name());
}

int64_t TPartPicture::RawBytes() const {
  return int64_t{std::max(owner_->width, 0)} * std::max(owner_->height, 0) * 4;
}

TRect TPartPicture::PartRect() const { return CenteredRect(owner_->width, owner_->height); }

bool TPartPicture::IsCompressed() {
  if (!stream_) return false;
  const int64_t size = stream_->GetSize();
  return size > 4 && size != RawBytes();
}

void TPartPicture::StoreRaw(TImg& image) {
  if (stream_ && image.HasPixels()) image.SaveRegion(stream_.get(), false);
}

void TPartPicture::StoreBlob(TImg& image, int32_t q) {
  image.SaveToStream(stream_.get(), q);
  // A blob as long as the raw picture would be taken for raw pixels when read.
  const int64_t size = stream_->GetSize();
  if (size == RawBytes()) stream_->Seek(size).WriteInt(0);
}

bool TPartPicture::MakeRaw(const TRect& stored) {
  if (!IsCompressed()) return true;
  std::unique_ptr<TImg> decoded = TImg::CreateInRect(stored.left, stored.top, stored.right, stored.bottom);
  if (!decoded->HasPixels()) return false;
  decoded->LoadFromStream(stream_.get());
  decoded->SaveRegion(stream_.get(), false);
  return true;
}

std::unique_ptr<TImg> TPartPicture::LoadRegion(const TRect& stored, const TRect& place) {
  if (!stream_ || !PictureSizeFits(*owner_)) return std::make_unique<TImg>();
  if (!MakeRaw(stored)) return TImg::CreateInRect(place.left, place.top, place.right, place.bottom);
  return TImg::CreateFromStreamRegion(stream_.get(), stored, place);
}

void TPartPicture::Resize(const TRect& rect) {
  const TRect box = PartRect();
  if (rect == box || !stream_) return;
  std::unique_ptr<TImg> img = LoadRegion(box, rect);
  // Without memory for the new picture the part keeps what it holds.
  if (!img->HasPixels()) return;
  img->ResizeCanvas(rect.Width(), rect.Height());
  StoreRaw(*img);
}

void TPartPicture::StoreForSave(int32_t q, std::vector<std::string>& names) {
  if (!stream_ || IsCompressed()) return;
  const TRect box = PartRect();
  const std::unique_ptr<TImg> img = LoadRegion(box, box);
  // Without memory for the picture it is saved as it is.
  if (!img->HasPixels()) return;
  const std::string name = Name();
  names.push_back(name);
  stream_.reset();
  File()->RenameStream(name, ":" + name);
  Reopen();
  StoreBlob(*img, q);
}

void TPartPicture::Compress(int32_t q) {
  if (!stream_ || IsCompressed()) return;
  const TRect box = PartRect();
  const std::unique_ptr<TImg> img = LoadRegion(box, box);
  if (img->HasPixels()) StoreBlob(*img, q);
}

void TPartPicture::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity) {
  if (opacity <= 0 || !stream_ || !PictureSizeFits(*owner_)) return;
  const TRect visible = Intersect(clip, target.placeRect());
  if (visible.IsEmpty()) return;
  const int32_t w = owner_->width, h = owner_->height;
  const TRect src = Intersect(MappedBox(visible, t.toLocal, w * 0.5, h * 0.5, 2), {0, 0, w, h});
  if (src.IsEmpty()) return;
  const TRect local{src.left - w / 2, src.top - h / 2, src.right - w / 2, src.bottom - h / 2};
  const TRect dst = Intersect(MappedBox(local, t.toTarget, 0, 0, 1), visible);
  if (dst.IsEmpty()) return;
  if (!MakeRaw({0, 0, w, h})) return;
  DrawScratch& s = Scratch();
  TImg& img = s.img;
  if (stream_->GetSize() != RawBytes()) {
    s.Forget();
    img.LoadRegion(stream_.get(), 0, 0, w, h, src.left, src.top, src.right, src.bottom);
  } else {
    // Only the columns the draw samples are read, row by row, and only those the scratch does not hold
    // from an earlier draw of the same bytes; the rest of the scratch is never sampled, so its memory is
    // kept from draw to draw as it is.
    const uint64_t stamp = stream_->ContentStamp();
    if (!PlaceScratch(s, stamp, w, h, src)) return;
    double quad[4][2];
    const int32_t cx[4] = {visible.left, visible.right, visible.right, visible.left};
    const int32_t cy[4] = {visible.top, visible.top, visible.bottom, visible.bottom};
    for (int k = 0; k < 4; ++k) {
      quad[k][0] = t.toLocal.X(cx[k], cy[k]) + w * 0.5;
      quad[k][1] = t.toLocal.Y(cx[k], cy[k]) + h * 0.5;
    }
    for (int32_t y = src.top; y < src.bottom; ++y) {
      auto [x0, x1] = SampledColumns(quad, y);
      x0 = std::max(x0, src.left), x1 = std::min(x1, src.right);
      if (x0 < x1) PlanColumns(w, y, x0, x1, s, y - s.box.top);
    }
    ReadPlanned(*stream_, s);
  }
  if (!img.HasPixels()) return;
  const Affine& m = t.toLocal;
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  img.DrawAffine(target, dst, matrix, opacity, w * 0.5, h * 0.5);
}

}  // namespace quillory
