// Picture parts: page streams, their resolution and decoding, the page operations, saving and drawing.
#include "parts/Imageobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "board/Geometry.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Imageblob.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "render/Drawkind.h"
#include "render/Transitions.h"

namespace quillory {

namespace {

constexpr uint16_t kOptionForSave = 1;
constexpr uint16_t kOptionCompressed = 2;
// Streams shorter than this that are both transparent count as the same page.
constexpr int64_t kShortStream = 32;

// A real coordinate brought into a range where pixel arithmetic cannot overflow (NaN gives 0).
int32_t ImageToPixel(double v) {
  constexpr double kLimit = 1 << 30;
  if (!(v > -kLimit)) return std::isnan(v) ? 0 : -(1 << 30);
  if (v > kLimit) return 1 << 30;
  return static_cast<int32_t>(v);
}

// The box (floor - 1, ceil + 1) around the four corners of `r` mapped through `m`, plus (ox, oy).
TRect MappedBounds(const TRect& r, const Affine& m, double ox, double oy) {
  const double xs[4] = {double(r.left), double(r.right), double(r.left), double(r.right)};
  const double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (int i = 0; i < 4; ++i) {
    const double x = m.X(xs[i], ys[i]) + ox, y = m.Y(xs[i], ys[i]) + oy;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return {ImageToPixel(std::floor(x0)) - 1, ImageToPixel(std::floor(y0)) - 1, ImageToPixel(std::ceil(x1)) + 1,
          ImageToPixel(std::ceil(y1)) + 1};
}

// Replaces the stream's bytes with the image's pixels, rows top first.
void WriteRaw(TVFile& stream, const TImg& img) {
  stream.Clear();
  if (img.HasPixels()) stream.Write(img.pixels(), int64_t{img.width()} * img.height() * 4);
}

// The pictures parts keep for drawing, by their last use. Their bytes stay within one budget for the
// process: a board of many large pictures keeps the recently drawn ones and reads the others again. A
// picture larger than the budget is never kept for drawing.
constexpr int64_t kKeptBudget = int64_t{64} << 20;

struct KeptPictures {
  std::map<uint64_t, std::pair<TImageObjData*, int64_t>> byUse;  // last use -> part, bytes
  uint64_t lastUse = 0;
  int64_t bytes = 0;
};

KeptPictures& Kept() {
  // Never destroyed: parts held by other statics may still forget their pictures at exit.
  static auto* const kept = new KeptPictures;
  return *kept;
}

void ForgetKept(uint64_t& use) {
  KeptPictures& kept = Kept();
  if (const auto it = kept.byUse.find(use); it != kept.byUse.end()) {
    kept.bytes -= it->second.second;
    kept.byUse.erase(it);
  }
  use = 0;
}

// Marks `part`'s kept picture of `bytes` as the last used one and frees the least recently used others
// while the budget is exceeded.
void UseKept(TImageObjData& part, uint64_t& use, int64_t bytes) {
  KeptPictures& kept = Kept();
  if (use != 0 && use == kept.lastUse) return;
  ForgetKept(use);
  use = ++kept.lastUse;
  kept.byUse.emplace(use, std::pair{&part, bytes});
  kept.bytes += bytes;
  while (kept.bytes > kKeptBudget && kept.byUse.begin()->first != use)
    kept.byUse.begin()->second.first->FreeReadCache();
}

bool IsOpaque(const TImg& img) {
  if (!img.HasPixels()) return false;
  uint32_t alpha = 0xFF000000u;
  const uint32_t* p = img.pixels();
  for (size_t i = 0, n = static_cast<size_t>(img.width()) * img.height(); i < n; ++i) alpha &= p[i];
  return alpha == 0xFF000000u;
}

// The window `src` of an opaque picture onto `dst` of the target (of the same size, inside the target):
// at full opacity the over rule takes each source pixel as it is.
void CopyBlock(const TImg& picture, const TRect& src, TImg& target, const TRect& dst) {
  const TRect& place = target.placeRect();
  for (int32_t y = 0; y < src.Height(); ++y)
    std::memcpy(target.Row(dst.top - place.top + y) + (dst.left - place.left),
                picture.Row(src.top + y) + src.left, static_cast<size_t>(src.Width()) * 4);
}

bool SamePixels(const TImg& a, const TImg& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.HasPixels() != b.HasPixels()) return false;
  return !a.HasPixels() ||
         std::memcmp(a.pixels(), b.pixels(), static_cast<size_t>(a.width()) * a.height() * 4) == 0;
}

}  // namespace

// --- streams and pages ---

TImageObjData::TImageObjData(TObj& owner) : owner_(&owner) {
  owner.kindOptions = 0;
  BindPages(static_cast<size_t>(owner.PageCount()));
}

TImageObjData::~TImageObjData() { FreeReadCache(); }

TPFile* TImageObjData::File() const { return owner_->root ? owner_->root->container.get() : nullptr; }

std::string TImageObjData::PageName(int32_t n) const {
  return owner_->GetFullPath() + "!" + std::to_string(n);
}

int64_t TImageObjData::RawBytes() const {
  return int64_t{std::max(owner_->width, 0)} * std::max(owner_->height, 0) * 4;
}

TRect TImageObjData::Box() const { return CenteredRect(owner_->width, owner_->height); }

bool TImageObjData::IsEmpty(int32_t n) const { return pages_[static_cast<size_t>(n)].stream->GetSize() == 0; }

int32_t TImageObjData::CurrentPage() const {
  const double p = owner_->pagePos;
  return p >= 0 && p < (1 << 30) ? static_cast<int32_t>(p) : 0;
}

void TImageObjData::BindPages(size_t count) {
  pages_.clear();
  if (File() == nullptr) return;
  pages_.reserve(count);
  while (pages_.size() < count) AppendPage();
}

void TImageObjData::AppendPage() {
  Page page;
  page.stream = std::make_unique<TVFile>(File(), PageName(Length()));
  pages_.push_back(std::move(page));
}

void TImageObjData::ReopenStreams() {
  BindPages(pages_.size());
  if ((owner_->kindOptions & 3) == kOptionForSave) owner_->kind = kindPicture;
}

bool TImageObjData::IsCompressedStream(TVFile* stream) {
  const int64_t size = stream->GetSize();
  return size > 4 && size != RawBytes();
}

std::unique_ptr<TImg> TImageObjData::ReadPicture(TVFile* stream) const {
  if (!PictureSizeFits(*owner_)) return std::make_unique<TImg>();
  const TRect box = Box();
  return TImg::CreateFromStreamRegion(stream, box, box);
}

std::unique_ptr<TImg> TImageObjData::DecodePicture(TVFile* stream) const {
  if (!PictureSizeFits(*owner_)) return std::make_unique<TImg>();
  const TRect box = Box();
  std::unique_ptr<TImg> img = TImg::CreateInRect(box.left, box.top, box.right, box.bottom);
  if (!img->HasPixels()) return img;
  const std::optional<std::vector<uint8_t>> bytes = stream->ReadWhole();
  if (!bytes) return img;
  // A picture in the current form that cannot be decoded stays transparent; older forms go to the
  // tolerant reader, which stores what it could read in the current form.
  const std::vector<uint8_t>& b = *bytes;
  if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && (b[3] == 'q' || b[3] == 'r'))
    img->LoadFromMemory(b.data(), b.size());
  else
    img->LoadFromStream(stream);
  return img;
}

std::unique_ptr<TImg> TImageObjData::PagePicture(int32_t n) {
  return ReadPicture(GetPageImageStream(n, false));
}

int32_t TImageObjData::SourcePage(int32_t n) {
  while (n >= Length()) AppendPage();
  if (pages_[static_cast<size_t>(n)].read() != nullptr) return n;
  while (n > 0 && IsEmpty(n)) --n;
  return n;
}

TVFile* TImageObjData::LookStream(int32_t n, bool& stored) {
  stored = false;
  if (n < 0 || File() == nullptr) return nullptr;
  Page& page = pages_[static_cast<size_t>(SourcePage(n))];
  if (TVFile* read = page.read()) return read;
  if (IsCompressedStream(page.stream.get())) {
    stored = true;
    return page.stream.get();
  }
  page.resolved = true;
  return page.read();
}

TVFile* TImageObjData::GetPageImageStream(int32_t n, bool materialise) {
  if (n < 0 || File() == nullptr) return nullptr;
  if (materialise) MaterializePage(n);
  bool stored = false;
  TVFile* look = LookStream(n, stored);
  if (!stored) return look;
  // The decode is kept as raw rows with one extra zero byte: later reads take only the rows they need.
  const int32_t j = SourcePage(n);
  Page& page = pages_[static_cast<size_t>(j)];
  const std::unique_ptr<TImg> img = DecodePicture(look);
  page.work = std::make_unique<TVFile>(File(), PageName(j) + "i");
  WriteRaw(*page.work, *img);
  const uint8_t unchanged = 0;
  if (img->HasPixels()) page.work->Write(&unchanged, 1);
  page.resolved = true;
  return page.read();
}

void TImageObjData::ReleasePage(int32_t n) {
  if (n < 0 || n >= Length()) return;
  Page& page = pages_[static_cast<size_t>(n)];
  if (page.work) {
    // A work stream rewritten with plain pixels or a colour holds an edit of the page.
    const int64_t size = page.work->GetSize();
    if (size == 4 || size == RawBytes()) page.work->CopyTo(page.stream.get());
    page.work->Clear();
    page.work.reset();
  }
  page.resolved = false;
  const std::string work = PageName(n) + "i";
  if (File()->HasStream(work)) TVFile(File(), work).Clear();
}

void TImageObjData::ReleaseWorkStreams(int32_t n) {
  if (n != -1) return ReleasePage(n);
  for (int32_t i = 0; i < Length(); ++i) ReleasePage(i);
}

void TImageObjData::MakeTransparent(int32_t n) {
  TVFile& s = *pages_[static_cast<size_t>(n)].stream;
  s.Clear();
  s.WriteDword(0);
}

void TImageObjData::CopyPage(int32_t from, int32_t to) {
  pages_[static_cast<size_t>(from)].stream->CopyTo(pages_[static_cast<size_t>(to)].stream.get());
}

void TImageObjData::MaterializePage(int32_t n) {
  const int32_t L = Length();
  if (n == -1) {
    if (L == 0) return;
    ReleasePage(0);
    if (IsEmpty(0)) MakeTransparent(0);
    for (int32_t i = 1, reference = 0; i < L; ++i) {
      ReleasePage(i);
      if (!IsEmpty(i))
        reference = i;
      else
        CopyPage(reference, i);
    }
    return;
  }
  if (n < 0 || n >= L) return;
  ReleasePage(n);
  if (IsEmpty(n)) {
    int32_t j = n - 1;
    for (; j >= 0; --j) {
      ReleasePage(j);
      if (!IsEmpty(j)) break;
    }
    if (j >= 0)
      CopyPage(j, n);
    else
      MakeTransparent(n);
  }
  if (n < L - 1) {
    ReleasePage(n + 1);
    if (IsEmpty(n + 1)) {
      ReleasePage(n);
      CopyPage(n, n + 1);
    }
  }
}

// --- storing pictures ---

void TImageObjData::SetPageImage(int32_t n, const TImg* image, TObj* sender) {
  if (File() == nullptr) return;
  if (n < 0) n = CurrentPage();
  while (n >= Length()) AppendPage();
  MaterializePage(n);
  ReleasePage(n);
  pages_[static_cast<size_t>(n)].stream->Clear();
  if (image == nullptr) return;
  const int32_t w = owner_->width, h = owner_->height;
  if (image->width() == w && image->height() == h) {
    // A picture that the page shows while empty is not written only to be found a duplicate and dropped.
    if (RawEqualsPageBefore(n, *image)) {
      ReleasePage(n - 1);
      FreeEditImage();
      FreeReadCache();
      return;
    }
    WriteRaw(*pages_[static_cast<size_t>(n)].stream, *image);
  } else {
    const int32_t W = std::max(w, image->width()), H = std::max(h, image->height());
    if (w < W || h < H) owner_->SetSizeCentered(W, H, sender);
    // The part's size may have been limited: the picture is fitted to the size it has now.
    std::unique_ptr<TImg> padded = TImg::CreateCopy(*image);
    padded->ResizeCanvas(owner_->width, owner_->height);
    WriteRaw(*pages_[static_cast<size_t>(n)].stream, *padded);
  }
  DropDuplicatePages(n);
  FreeEditImage();
  FreeReadCache();
}

void TImageObjData::CopyPageFrom(TImageObjData& source, int32_t from, int32_t n, TObj* sender) {
  if (File() == nullptr || source.File() == nullptr || from < 0) return;
  if (&source == this || owner_->width != source.owner_->width || owner_->height != source.owner_->height) {
    // A stored picture is decoded onto its part's rectangle: another size needs the picture itself, and
    // so does a page of this part, whose streams the store below changes.
    TVFile* stream = source.GetPageImageStream(from, false);
    if (stream == nullptr) return;
    std::unique_ptr<TImg> picture = source.ReadPicture(stream);
    if (picture && picture->HasPixels()) SetPageImage(n, picture.get(), sender);
    return;
  }
  TVFile* stored = source.StoredPageStream(from);
  if (n < 0) n = CurrentPage();
  while (n >= Length()) AppendPage();
  MaterializePage(n);
  ReleasePage(n);
  TVFile& page = *pages_[static_cast<size_t>(n)].stream;
  page.Clear();
  const bool nothingStored = stored->GetSize() == 0;
  if (!nothingStored && n >= 1 && StoredBefore(n)->Equals(stored)) {
    // The look the page shows while empty is not written only to be found a duplicate and dropped.
    ReleasePage(n - 1);
  } else {
    // Nothing stored up to that page shows fully transparent, which an empty page here need not.
    if (nothingStored)
      MakeTransparent(n);
    else
      stored->CopyTo(&page);
    DropDuplicatePages(n);
  }
  FreeEditImage();
  FreeReadCache();
}

TVFile* TImageObjData::StoredPageStream(int32_t n) {
  while (n >= Length()) AppendPage();
  int32_t j = n;
  while (j > 0 && IsEmpty(j)) --j;
  Page& page = pages_[static_cast<size_t>(j)];
  if (page.work) {
    const int64_t size = page.work->GetSize();
    if (size == 4 || size == RawBytes()) return page.work.get();
  }
  return page.stream.get();
}

TVFile* TImageObjData::StoredBefore(int32_t n) {
  int32_t j = n - 1;
  while (j > 0 && IsEmpty(j)) --j;
  return pages_[static_cast<size_t>(j)].stream.get();
}

bool TImageObjData::RawEqualsPageBefore(int32_t n, const TImg& image) {
  if (n < 1 || n >= Length() || !image.HasPixels()) return false;
  TVFile& before = *StoredBefore(n);
  return before.GetSize() == int64_t{image.width()} * image.height() * 4 &&
         before.EqualsBuffer(reinterpret_cast<const uint8_t*>(image.pixels()));
}

void TImageObjData::DropDuplicatePages(int32_t n) {
  const int32_t L = Length();
  if (n == -1) {
    ReleaseAll();
    for (int32_t i = 0, reference = 0; i + 1 < L; ++i) {
      if (pages_[static_cast<size_t>(i + 1)].stream->Equals(
              pages_[static_cast<size_t>(reference)].stream.get())) {
        ReleasePage(i);
        pages_[static_cast<size_t>(i + 1)].stream->Clear();
      } else {
        reference = i + 1;
      }
    }
    return;
  }
  ReleasePage(n);
  if (n < 1 || n >= L) return;
  if (pages_[static_cast<size_t>(n)].stream->Equals(StoredBefore(n))) {
    ReleasePage(n - 1);
    pages_[static_cast<size_t>(n)].stream->Clear();
  }
}

int32_t TImageObjData::KeepCurrentPageOnly() {
  ReleaseAll();
  const int32_t L = Length();
  if (L > 0) {
    int32_t p = std::min(CurrentPage(), L - 1);
    while (p > 0 && IsEmpty(p)) --p;
    if (p != 0) CopyPage(p, 0);
    for (int32_t i = 1; i < L; ++i) pages_[static_cast<size_t>(i)].stream->Clear();
  }
  owner_->MarkChanged();
  return 1;
}

// --- page operations ---

void TImageObjData::InsertPage(int32_t s, int32_t d) {
  TPFile* file = File();
  if (file == nullptr || d < 0) return;
  while (d > Length()) AppendPage();
  const int32_t L = Length();
  if (s == d) {
    // The new page d + 1 is empty, so it shows page d.
    ReleaseAll();
    pages_.clear();
    for (int32_t i = L - 1; i >= d + 1; --i) file->RenameStream(PageName(i), PageName(i + 1));
    BindPages(static_cast<size_t>(std::max(L, d + 1)) + 1);
    pages_[static_cast<size_t>(d) + 1].stream->Clear();
    return ReopenStreams();
  }
  if (s != -1) MaterializePage(s);
  MaterializePage(d);
  std::optional<std::vector<uint8_t>> copy;
  if (s >= 0 && s < L) copy = pages_[static_cast<size_t>(s)].stream->ReadWhole();
  ReleaseAll();
  pages_.clear();
  for (int32_t i = L - 1; i >= d; --i) file->RenameStream(PageName(i), PageName(i + 1));
  BindPages(static_cast<size_t>(L) + 1);
  TVFile& page = *pages_[static_cast<size_t>(d)].stream;
  page.Clear();
  if (copy)
    page.Write(copy->data(), static_cast<int64_t>(copy->size()));
  else
    page.WriteDword(0);
  ReopenStreams();
}

void TImageObjData::DeletePage(int32_t n) {
  TPFile* file = File();
  const int32_t L = Length();
  if (file == nullptr || n < 0 || n >= L) return;
  MaterializePage(n);
  ReleaseAll();
  pages_[static_cast<size_t>(n)].stream->Clear();
  // No handle stays bound while the streams take their new names.
  pages_.clear();
  for (int32_t i = n; i < L - 1; ++i) file->RenameStream(PageName(i + 1), PageName(i));
  pages_.resize(static_cast<size_t>(L) - 1);
  ReopenStreams();
}

void TImageObjData::MovePage(int32_t from, int32_t to) {
  TPFile* file = File();
  const int32_t L = Length();
  if (file == nullptr || from < 0 || to < 0 || from >= L || to >= L || from == to) return;
  MaterializePage(-1);
  ReleaseAll();
  pages_.clear();
  const std::string parked = PageName(from) + "*";
  file->RenameStream(PageName(from), parked);
  if (from < to)
    for (int32_t a = from + 1; a <= to; ++a) file->RenameStream(PageName(a), PageName(a - 1));
  else
    for (int32_t a = from - 1; a >= to; --a) file->RenameStream(PageName(a), PageName(a + 1));
  file->RenameStream(parked, PageName(to));
  pages_.resize(static_cast<size_t>(L));
  ReopenStreams();
}

// --- sizes and transforms ---

void TImageObjData::Resize(const TRect& rect) {
  const TRect current = Box();
  if (current == rect || File() == nullptr) return;
  for (int32_t i = 0; i < Length(); ++i) {
    // A stored picture that could not be read at the part's size is read at the new size instead.
    if (IsEmpty(i) ||
        (!PictureSizeFits(*owner_) && IsCompressedStream(pages_[static_cast<size_t>(i)].stream.get())))
      continue;
    TVFile* read = GetPageImageStream(i, false);
    const std::unique_ptr<TImg> img = TImg::CreateFromStreamRegion(read, current, rect);
    // Without memory for the new picture the page keeps what it holds rather than losing it.
    if (!img->HasPixels()) continue;
    read->Clear();
    WriteRaw(*pages_[static_cast<size_t>(i)].stream, *img);
  }
  ReleaseAll();
  FreeEditImage();
  FreeReadCache();
}

void TImageObjData::BakeTransform(const Affine& t, int32_t w, int32_t h) {
  const bool fast = FastDrawFlag();
  FastDrawFlag() = false;
  TImg out(w, h);
  // The map is taken about pixel centres, so that a mirror or a quarter turn lands on whole pixels
  // instead of half a pixel off; the translation of `t` is not used.
  const double m[6] = {t.a, t.b, (t.a + t.b - 1) * 0.5, t.d, t.e, (t.d + t.e - 1) * 0.5};
  for (int32_t i = 0; out.HasPixels() && i < Length(); ++i) {
    if (IsEmpty(i)) continue;
    TVFile* read = GetPageImageStream(i, false);
    const std::unique_ptr<TImg> img = ReadPicture(read);
    if (!img->HasPixels()) continue;
    read->Clear();
    out.Fill(0);
    img->DrawAffine(out, out.placeRect(), m, 255, 0, 0);
    WriteRaw(*pages_[static_cast<size_t>(i)].stream, out);
  }
  ReleaseAll();
  FreeReadCache();
  FastDrawFlag() = fast;
}

TRect TImageObjData::GetUsedRect() {
  const TRect box = Box();
  TRect used{0, 0, 0, 0};
  for (int32_t i = 0; i < Length(); ++i) {
    if (IsEmpty(i)) continue;
    const TRect b = PagePicture(i)->GetOpaqueBounds();
    if (b.IsEmpty()) continue;
    used = used.IsEmpty() ? b
                          : TRect{std::min(used.left, b.left), std::min(used.top, b.top),
                                  std::max(used.right, b.right), std::max(used.bottom, b.bottom)};
    if (Intersect(used, box) == box) break;
  }
  return used;
}

// --- saving ---

void TImageObjData::CompressPages(int32_t q) {
  ReleaseAll();
  for (Page& page : pages_) {
    TVFile* s = page.stream.get();
    if (s->GetSize() <= 4) continue;
    std::unique_ptr<TImg> img;
    if (IsCompressedStream(s)) {
      const uint8_t stored = s->Seek(2).ReadByte();
      if (stored != 0 && q >= stored) continue;
      img = DecodePicture(s);
    } else {
      img = ReadPicture(s);
    }
    img->SaveToStream(s, q);
  }
  if (owner_->kind == kindPicture) {
    owner_->kind = kindStoredPicture;
    owner_->kindOptions = kOptionCompressed;
  }
}

void TImageObjData::EncodePagesForSave(int32_t q, std::vector<std::string>& names) {
  FlushEditImage();
  ReleaseAll();
  TPFile* file = File();
  const int32_t L = Length();
  for (int32_t i = 0; i < L; ++i) {
    TVFile* s = pages_[static_cast<size_t>(i)].stream.get();
    if (s->GetSize() <= 4) continue;
    if (i >= 10 && UpdateProgress("画像ﾃﾞｰﾀ保存中 - " + owner_->name, i * 100 / L)) break;
    const bool compressed = IsCompressedStream(s);
    if (compressed) {
      const uint8_t stored = s->Seek(2).ReadByte();
      if (stored != 0 && stored <= q) continue;
    }
    const std::unique_ptr<TImg> img = compressed ? DecodePicture(s) : ReadPicture(s);
    // Without memory for the picture the page is saved as it is.
    if (!img->HasPixels()) continue;
    const std::string name = PageName(i);
    pages_[static_cast<size_t>(i)].stream.reset();
    file->RenameStream(name, ":" + name);
    names.push_back(name);
    pages_[static_cast<size_t>(i)].stream = std::make_unique<TVFile>(file, name);
    img->SaveToStream(pages_[static_cast<size_t>(i)].stream.get(), q);
  }
  ReopenStreams();
  if (owner_->kind == kindPicture) owner_->kindOptions = kOptionForSave;
  owner_->kind = kindStoredPicture;
}

// --- queries ---

bool TImageObjData::IsPageTransparent(TVFile* stream, int64_t length) {
  if (length < 4) return true;
  if (length == 4) return stream->Seek(3).ReadByte() == 0;
  if (length == RawBytes()) {
    // Raw pixels: every fourth byte is an alpha.
    std::vector<uint8_t> chunk(1 << 16);
    stream->Seek(0);
    for (int64_t at = 0; at < length;) {
      const auto n = static_cast<int64_t>(std::min<int64_t>(length - at, static_cast<int64_t>(chunk.size())));
      if (!stream->Read(chunk.data(), n)) return false;
      for (int64_t k = 3; k < n; k += 4)
        if (chunk[static_cast<size_t>(k)] != 0) return false;
      at += n;
    }
    return true;
  }
  const std::optional<std::vector<uint8_t>> bytes = stream->ReadWhole();
  if (!bytes || bytes->size() < 4 || (*bytes)[0] != 0 || (*bytes)[1] != 0) return false;
  const uint8_t type = (*bytes)[3];
  if (type != 'q' && type != 'r') return false;
  const uint64_t pixels = static_cast<uint64_t>(RawBytes() / 4);
  return AlphaBlockIsClear(bytes->data(), bytes->size(), type == 'q' ? 4 : 7, pixels);
}

bool TImageObjData::IsNextPageSame(int32_t n) {
  const int32_t L = Length();
  if (n < 0 || n >= L) return false;
  const int32_t next = n + 1 < L ? n + 1 : 0;
  if (n + 1 < L && IsEmpty(n + 1)) return true;
  int32_t current = n;
  while (current >= 0 && IsEmpty(current)) --current;
  TVFile* nextStream = pages_[static_cast<size_t>(next)].stream.get();
  if (current < 0) return IsPageTransparent(nextStream, nextStream->GetSize());
  TVFile* currentStream = pages_[static_cast<size_t>(current)].stream.get();
  const int64_t a = currentStream->GetSize(), b = nextStream->GetSize();
  if (a < kShortStream && b < kShortStream && IsPageTransparent(currentStream, a) &&
      IsPageTransparent(nextStream, b))
    return true;
  if (currentStream->Equals(nextStream)) return true;
  // Different bytes may still show the same picture (a colour and its raw pixels, a stored picture and
  // its decode): the decoded pages are compared, never re-encoded, so viewing changes no page.
  if (a != RawBytes() || b != RawBytes()) return SamePixels(*PagePicture(current), *PagePicture(next));
  return false;
}

uint32_t TImageObjData::GetPixel(int32_t x, int32_t y) {
  const TImg* img = editImage_.get();
  if (img) {
    FreeReadCache();
  } else {
    bool stored = false;
    TVFile* s = LookStream(CurrentPage(), stored);
    if (s == nullptr) return 0;
    img = &KeptPicture(s, stored);
  }
  if (!img->HasPixels()) return 0;
  x = std::clamp(x, 0, img->width() - 1);
  y = std::clamp(y, 0, img->height() - 1);
  return img->Row(y)[x];
}

bool TImageObjData::PageEqualsImage(int32_t n, const TImg& image) {
  TVFile* s = GetPageImageStream(n, false);
  if (s == nullptr || !image.HasPixels()) return false;
  const int64_t bytes = int64_t{image.width()} * image.height() * 4;
  const int64_t size = s->GetSize();
  if (size != bytes && size != bytes + 1) return false;
  std::vector<uint8_t> row(static_cast<size_t>(image.width()) * 4);
  s->Seek(0);
  for (int32_t y = 0; y < image.height(); ++y) {
    if (!s->Read(row.data(), static_cast<int64_t>(row.size()))) return false;
    if (std::memcmp(row.data(), image.Row(y), row.size()) != 0) return false;
  }
  return true;
}

bool TImageObjData::FirstPageEquals(TImageObjData& other) {
  if (pages_.empty() || other.pages_.empty()) return false;
  return pages_[0].stream->Equals(other.pages_[0].stream.get());
}

// --- the edit image and the read cache ---

void TImageObjData::FreeReadCache() {
  ForgetKept(readCacheUse_);
  readCache_.reset();
  readCacheStamp_ = 0;
}

const TImg& TImageObjData::KeptPicture(TVFile* s, bool stored) {
  const int32_t w = owner_->width, h = owner_->height;
  if (!readCache_ || readCacheStamp_ != s->ContentStamp() || readCache_->width() != w ||
      readCache_->height() != h) {
    FreeReadCache();
    if (!PictureSizeFits(*owner_)) {
      readCache_ = std::make_unique<TImg>();
    } else if (stored) {
      readCache_ = DecodePicture(s);
      readCache_->MovePlaceRect(0, 0);
    } else {
      readCache_ = TImg::CreateFromStreamRegion(s, {0, 0, w, h}, {0, 0, w, h});
    }
    // Taken after the read: the tolerant reader rewrites a stored picture of an older form.
    readCacheStamp_ = s->ContentStamp();
    readCacheOpaque_ = IsOpaque(*readCache_);
  }
  UseKept(*this, readCacheUse_, int64_t{readCache_->width()} * readCache_->height() * 4);
  return *readCache_;
}

void TImageObjData::FreeEditImage() { editImage_.reset(); }

void TImageObjData::FlushEditImage() {
  if (!editImage_ || File() == nullptr) return;
  KeepCurrentPageOnly();
  while (Length() < 1) AppendPage();
  std::unique_ptr<TImg> img = std::move(editImage_);
  if (img->width() != owner_->width || img->height() != owner_->height)
    img->ResizeCanvas(owner_->width, owner_->height);
  WriteRaw(*pages_[0].stream, *img);
}

void TImageObjData::CopyEditImage(const TImageObjData& source) {
  editImage_ = source.editImage_ ? TImg::CreateCopy(*source.editImage_) : nullptr;
}

// --- drawing ---

void TImageObjData::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity) {
  const int32_t w = owner_->width, h = owner_->height;
  const TRect box{0, 0, w, h};
  const TRect r = Intersect(clip, target.placeRect());
  if (r.IsEmpty() || !PictureSizeFits(*owner_)) return;
  // `s` may hold a stored picture (`stored`): the kept picture decodes it, the other reads need its decode.
  TVFile* s = nullptr;
  bool stored = false;
  if (!editImage_) {
    s = LookStream(owner_->pageIndex, stored);
    if (s == nullptr) return;
    // A page that is one transparent colour shows nothing: nothing is read or decoded.
    if (s->GetSize() <= 4 && s->Seek(3).ReadByte() == 0 && owner_->GetPageEffect() == 0) return;
  }
  const Affine& m = t.toLocal;
  if (IsWholePixelShift(m)) {
    const int32_t dx = w / 2 + static_cast<int32_t>(m.c), dy = h / 2 + static_cast<int32_t>(m.f);
    const TRect src = Intersect(Shifted(r, dx, dy), box);
    if (src.IsEmpty()) return;
    const TRect dst = Shifted(src, -dx, -dy);
    const double progress = editImage_ ? 0 : TransitionProgress();
    if (editImage_) {
      editImage_->DrawPartTo(target, dst, opacity, src.left + editImage_->width() * src.top);
    } else if (progress == 0 && RawBytes() <= kKeptBudget) {
      // A picture that is only moved is drawn from its kept copy: no read of the stream per draw.
      const TImg& picture = KeptPicture(s, stored);
      if (readCacheOpaque_ && opacity >= 255)
        CopyBlock(picture, src, target, dst);
      else
        picture.DrawPartTo(target, dst, opacity, src.left + w * src.top);
    } else {
      if (stored) s = GetPageImageStream(owner_->pageIndex, false);
      const std::unique_ptr<TImg> img = TImg::CreateFromStreamRegion(s, box, src);
      TransitionStep(*img, box, src, progress);
      img->DrawTo(target, dst, opacity);
    }
    return;
  }
  TRect src = Intersect(MappedBounds(r, m, w * 0.5, h * 0.5), box);
  if (src.IsEmpty()) return;
  TRect local = Shifted(src, -(w / 2), -(h / 2));
  if (w % 2 != 0) --local.left, ++local.right;
  if (h % 2 != 0) --local.top, ++local.bottom;
  const TRect dst = Intersect(MappedBounds(local, t.toTarget, 0, 0), target.placeRect());
  if (dst.IsEmpty()) return;
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  if (editImage_) {
    // The edit image's first pixel lies at the picture's top left corner, wherever it is placed.
    editImage_->DrawAffine(target, dst, matrix, opacity, w * 0.5 + editImage_->placeRect().left,
                           h * 0.5 + editImage_->placeRect().top);
  } else if (const double progress = TransitionProgress(); progress == 0 && RawBytes() <= kKeptBudget) {
    // A turned or scaled picture samples the window of its kept copy, as it would the stream's: the
    // copy itself when the window is the whole picture.
    const TImg& picture = KeptPicture(s, stored);
    if (!picture.HasPixels()) return;
    if (src == box) return picture.DrawAffine(target, dst, matrix, opacity, w * 0.5, h * 0.5);
    const std::unique_ptr<TImg> img = TImg::CreateInRect(src.left, src.top, src.right, src.bottom);
    if (!img->HasPixels()) return;
    CopyBlock(picture, src, *img, src);
    img->DrawAffine(target, dst, matrix, opacity, w * 0.5, h * 0.5);
  } else {
    if (stored) s = GetPageImageStream(owner_->pageIndex, false);
    const std::unique_ptr<TImg> img = TImg::CreateFromStreamRegion(s, box, src);
    TransitionStep(*img, box, src, progress);
    img->DrawAffine(target, dst, matrix, opacity, w * 0.5, h * 0.5);
  }
}

double TImageObjData::TransitionProgress() const {
  if (!(owner_->pagePos - owner_->pageIndex > 1e-10) || owner_->GetPageEffect() == 0) return 0;
  const double progress = owner_->GetTransitionProgress();
  return progress > 1e-10 ? progress : 0;
}

void TImageObjData::TransitionStep(TImg& img, const TRect& box, const TRect& src, double progress) {
  if (progress == 0) return;
  const std::unique_ptr<TImg> next =
      TImg::CreateFromStreamRegion(GetPageImageStream(owner_->GetNextPage(), false), box, src);
  AnimEffectDM().DrawTransition(img, next.get(), owner_->GetPageEffectWord(), progress, owner_);
}

// --- the kind table ---

namespace {

TImageObjData& ImageData(KindData& data) { return static_cast<TImageObjData&>(data); }

}  // namespace

void RegisterImageKinds() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TImageObjData>(part); };
  k.IsNextPageSame = [](KindData& d, int32_t page) { return ImageData(d).IsNextPageSame(page); };
  k.InsertPage = [](KindData& d, int32_t source, int32_t index) { ImageData(d).InsertPage(source, index); };
  k.DeletePage = [](KindData& d, int32_t page) { ImageData(d).DeletePage(page); };
  k.MovePage = [](KindData& d, int32_t from, int32_t to) { ImageData(d).MovePage(from, to); };
  k.SetPageImage = [](KindData& d, int32_t page, const TImg& image, TObj* sender) {
    ImageData(d).SetPageImage(page, &image, sender);
  };
  k.ReopenStreams = [](KindData& d) { ImageData(d).ReopenStreams(); };
  k.WriteForRecord = [](KindData& d, bool) {
    ImageData(d).FlushEditImage();
    ImageData(d).ReleaseWorkStreams(-1);
  };
  k.WriteForCopy = [](KindData& d) { ImageData(d).ReleaseWorkStreams(-1); };
  k.PrepareForSave = [](KindData& d, int32_t quality, std::vector<std::string>& moved) {
    ImageData(d).EncodePagesForSave(quality, moved);
  };
  k.Recompress = [](KindData& d, int32_t quality) {
    ImageData(d).DropDuplicatePages(-1);
    ImageData(d).CompressPages(quality);
  };
  k.DropDuplicatePages = [](KindData& d) { ImageData(d).DropDuplicatePages(-1); };
  k.GetContentRect = [](KindData& d) { return ImageData(d).GetUsedRect(); };
  k.Resize = [](KindData& d, const TRect& rect, TObj*) { ImageData(d).Resize(rect); };
  k.KeepCurrentPageOnly = [](KindData& d) { ImageData(d).KeepCurrentPageOnly(); };
  k.ReleaseWorkStreams = [](KindData& d) { ImageData(d).ReleaseWorkStreams(-1); };
  k.Transform = [](KindData& d, const Affine& m, int32_t w, int32_t h) {
    ImageData(d).BakeTransform(m, w, h);
  };
  k.Cloned = [](KindData& d, KindData& source) { ImageData(d).CopyEditImage(ImageData(source)); };
  // Readers below the parts (page transfer, ink clearing) read a page's pixels through its stream name.
  k.GetPageImageStream = [](KindData& d, int32_t page) {
    TVFile* stream = ImageData(d).GetPageImageStream(page, false);
    return stream != nullptr ? stream->name() : std::string();
  };
  k.GetPixel = [](KindData& d, int32_t column, int32_t row) { return ImageData(d).GetPixel(column, row); };
  k.FreeReadCache = [](KindData& d) { ImageData(d).FreeReadCache(); };
  const DrawRoutine draw = [](KindData& d, const DrawCall& c) {
    ImageData(d).Draw(c.target, c.clip, c.transform, c.alpha);
  };
  for (const uint8_t kind : {kindPicture, kindStoredPicture}) {
    // Only the picture kind keeps its read cache between runs of a board.
    k.RunReset = kind == kindPicture ? +[](KindData& d) { ImageData(d).FreeReadCache(); } : nullptr;
    // Files open as picture parts through the loader only as GIFs (a cancelled import keeps its pages).
    k.LoadFile = kind == kindPicture
                     ? +[](KindData& d, const std::string& path,
                           const std::string&) { return ImageData(d).ImportAnimatedGif(path) != 0; }
                     : nullptr;
    RegisterKind(kind, k);
    RegisterDrawRoutine(kind, draw);
  }
}

}  // namespace quillory
