#include "core/Vfile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Storedtext.h"
#include "platform/Sysfile.h"

namespace quillory {

namespace {

constexpr int64_t kBlock = TPFile::kBlockSize;
constexpr int32_t kMaxBlocks = 524288;  // work offsets stay below 2 GiB
constexpr int64_t kPiece = 65536;

int64_t InBlock(int32_t offset) { return offset % kBlock; }

}  // namespace

TVFile::TVFile(TPFile* owner, const std::string& name) : TVFile(owner, name, owner->GetExtentList(name)) {}

TVFile::TVFile(TPFile* owner, const std::string& name, ExtentListPtr list)
    : list_(std::move(list)), owner_(owner), name_(name) {
  generation_ = list_->generation;
  RebuildOffsets(0);
}

std::optional<TVFile> TVFile::OpenExisting(TPFile* owner, const std::string& name) {
  ExtentListPtr list = owner->FindExtentList(name);
  if (!list) return std::nullopt;
  return TVFile(owner, name, std::move(list));
}

bool TVFile::IsNamed(const std::string& name) const {
  return !Deleted() && owner_->HasStream(name) && owner_->GetExtentList(name) == list_;
}

void TVFile::Sync() {
  if (generation_ != list_->generation || ends_.size() != list_->runs.size()) {
    generation_ = list_->generation;
    RebuildOffsets(0);
  }
  if (cursor_ < 0 || static_cast<size_t>(cursor_) >= ends_.size()) cursor_ = 0;
}

void TVFile::RebuildOffsets(size_t from) {
  const auto& runs = list_->runs;
  ends_.resize(runs.size());
  int64_t end = from == 0 ? 0 : ends_[from - 1];
  for (size_t i = from; i < runs.size(); ++i) {
    end += Magnitude(runs[i].length);
    ends_[i] = end;
  }
}

void TVFile::Changed(size_t from) {
  list_->Changed();
  generation_ = list_->generation;
  RebuildOffsets(std::min(from, list_->runs.size()));
}

int64_t TVFile::GetSize() {
  if (Deleted()) return 0;
  Sync();
  if (ends_.empty()) {
    position_ = 0;
    return 0;
  }
  return ends_.back();
}

std::optional<std::vector<uint8_t>> TVFile::ReadWhole() {
  const int64_t size = GetSize();
  // Every byte of a stream lies in the base file before the end of its furthest run (each run was
  // checked against the file when the directory was read) or in the work file; a larger size is a
  // damaged directory whose runs overlap, and allocating it could exhaust memory. The runs give the
  // bound, not the base file's size on disk: a base file that was just filled may still hold its bytes
  // in the page cache.
  uint64_t baseEnd = 0;
  for (const Extent& run : list_->runs) {
    if (run.length > 0)
      baseEnd =
          std::max(baseEnd, uint64_t{static_cast<uint32_t>(run.offset)} + static_cast<uint64_t>(run.length));
  }
  const uint64_t workBytes = uint64_t{owner_->blockBitmap.size()} * 32 * TPFile::kBlockSize;
  if (size < 0 || static_cast<uint64_t>(size) > baseEnd + workBytes) return std::nullopt;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (size > 0 && !Seek(0).Read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

TVFile& TVFile::Seek(int64_t position) {
  position_ = position;
  return *this;
}

// The run that holds `position` (position < size): the cached run or the next one for sequential
// access, else a binary search.
size_t TVFile::FindExtent(int64_t position) {
  const size_t n = ends_.size();
  for (size_t i : {static_cast<size_t>(cursor_), static_cast<size_t>(cursor_) + 1}) {
    if (i < n && ends_[i] > position && RunStart(i) <= position && list_->runs[i].length != 0) {
      cursor_ = static_cast<int32_t>(i);
      return i;
    }
  }
  const auto it = std::upper_bound(ends_.begin(), ends_.end(), position);
  cursor_ = static_cast<int32_t>(it - ends_.begin());
  return static_cast<size_t>(cursor_);
}

std::pair<int, uint32_t> TVFile::RunPlace(const Extent& run, int64_t from) const {
  const bool base = run.length > 0;
  const int handle = base ? owner_->baseHandle.get() : owner_->workHandle.get();
  const int64_t at = static_cast<int64_t>(base ? static_cast<uint32_t>(run.offset) : run.offset) + from;
  return {handle, static_cast<uint32_t>(at)};
}

template <class Part>
bool TVFile::ForRuns(int64_t p, int64_t& left, uint8_t*& out, const Part& part) {
  Sync();
  const int64_t size = ends_.empty() ? 0 : ends_.back();
  while (left > 0 && p >= 0 && p < size) {
    const size_t i = FindExtent(p);
    const int64_t n = std::min(left, ends_[i] - p);
    if (!part(list_->runs[i], p - RunStart(i), out, n)) return false;
    out += n;
    p += n;
    left -= n;
  }
  return true;
}

bool TVFile::ReadRun(const Extent& run, int64_t from, void* dst, int64_t n) {
  const auto [handle, at] = RunPlace(run, from);
  if (handle < 0) return false;
  return owner_->cache().ReadAt(handle, dst, at, static_cast<uint32_t>(n));
}

bool TVFile::Read(void* buffer, int64_t count) {
  if (count <= 0) return true;
  auto* out = static_cast<uint8_t*>(buffer);
  if (Deleted()) {
    std::memset(out, 0, static_cast<size_t>(count));
    position_ += count;
    return true;
  }
  int64_t left = count;
  const bool ok = ForRuns(
      position_, left, out,
      [&](const Extent& run, int64_t from, uint8_t* dst, int64_t n) { return ReadRun(run, from, dst, n); });
  std::memset(out, 0, static_cast<size_t>(left));
  position_ += count;
  return ok;
}

void TVFile::ReadMany(std::span<ReadRange> ranges) {
  std::vector<PageSpan> spans;
  for (ReadRange& range : ranges) {
    range.ok = GatherRange(range, spans);
    position_ = range.position + range.count;
  }
  CopyPageSpans(spans);
}

// Maps one range as Read reads it, zeros included.
bool TVFile::GatherRange(const ReadRange& range, std::vector<PageSpan>& spans) {
  if (range.count <= 0) return true;
  auto* out = static_cast<uint8_t*>(range.dst);
  const auto zeros = [&](int64_t n) {
    for (; n > 0; n -= kPiece, out += kPiece)
      spans.push_back({nullptr, out, static_cast<uint32_t>(std::min(n, kPiece))});
  };
  if (Deleted()) {
    zeros(range.count);
    return true;
  }
  int64_t left = range.count;
  const bool ok =
      ForRuns(range.position, left, out, [&](const Extent& run, int64_t from, uint8_t* dst, int64_t n) {
        return GatherRun(run, from, dst, n, spans);
      });
  zeros(left);
  return ok;
}

bool TVFile::GatherRun(const Extent& run, int64_t from, uint8_t* dst, int64_t n,
                       std::vector<PageSpan>& spans) {
  auto [handle, at] = RunPlace(run, from);
  if (handle < 0) return false;
  TFileM& cache = owner_->cache();
  // A failed read leaves the run's bytes to the zeros that follow, so its pieces are dropped.
  size_t mark = spans.size();
  const auto fail = [&] {
    spans.resize(mark);
    return false;
  };
  while (n > 0) {
    const int64_t mapped = cache.MapAt(handle, dst, at, static_cast<uint32_t>(n), spans);
    if (mapped < 0) return fail();
    dst += mapped, at += static_cast<uint32_t>(mapped), n -= mapped;
    if (n == 0) break;
    // The next page takes another's place: what is mapped is copied first, then that page is read as
    // Read reads it.
    CopyPageSpans(spans);
    spans.clear();
    mark = 0;
    const int64_t piece = std::min<int64_t>(n, TFileM::kPageSize - at % TFileM::kPageSize);
    if (!cache.ReadAt(handle, dst, at, static_cast<uint32_t>(piece))) return fail();
    dst += piece, at += static_cast<uint32_t>(piece), n -= piece;
  }
  return true;
}

bool TVFile::WriteBlock(int32_t offset, const void* src, int64_t n) {
  if (!owner_->workHandle.valid()) return false;
  return owner_->cache().WriteAt(owner_->workHandle.get(), src, static_cast<uint32_t>(offset),
                                 static_cast<uint32_t>(n));
}

void TVFile::FreeBlock(int32_t offset) {
  auto& bitmap = owner_->blockBitmap;
  const int32_t block = offset / static_cast<int32_t>(kBlock);
  const size_t word = static_cast<size_t>(block) / 32;
  if (word < bitmap.size()) bitmap[word] &= ~(uint32_t{1} << (block % 32));
}

// Joins the work runs behind run i into its block while they fit; false on an I/O error.
bool TVFile::JoinFollowing(size_t i) {
  auto& runs = list_->runs;
  bool joined = false;
  while (i + 1 < runs.size() && runs[i + 1].length < 0) {
    const int64_t have = Magnitude(runs[i].length), add = Magnitude(runs[i + 1].length);
    if (have + add > kBlock - 1 || InBlock(runs[i].offset) + have + add > kBlock) break;
    uint8_t bytes[kBlock];
    if (!ReadRun(runs[i + 1], 0, bytes, add)) return false;
    if (!WriteBlock(static_cast<int32_t>(runs[i].offset + have), bytes, add)) return false;
    FreeBlock(runs[i + 1].offset);
    runs[i].length = static_cast<int32_t>(-(have + add));
    runs.erase(runs.begin() + static_cast<ptrdiff_t>(i) + 1);
    joined = true;
  }
  if (joined) Changed(i);
  return true;
}

int64_t TVFile::WriteIntoWorkRun(size_t i, int64_t p, const uint8_t* src, int64_t c, bool* ok) {
  if (!JoinFollowing(i)) {
    *ok = false;
    return 0;
  }
  const Extent run = list_->runs[i];
  const int64_t from = p - RunStart(i);
  const int64_t n = std::min(c, Magnitude(run.length) - from);
  if (!WriteBlock(static_cast<int32_t>(run.offset + from), src, n)) *ok = false;
  // The runs stay, the bytes change: copies of the content must notice.
  list_->Changed();
  generation_ = list_->generation;
  return n;
}

// Moves up to one block of a base run, from p on, into a new work block and writes into it.
int64_t TVFile::WriteIntoBaseRun(size_t i, int64_t p, const uint8_t* src, int64_t c, bool* ok) {
  auto& runs = list_->runs;
  const Extent run = runs[i];
  const int64_t start = RunStart(i), end = ends_[i];
  const int64_t cover = std::min(kBlock, end - p);
  const int64_t n = std::min(c, cover);
  uint8_t bytes[kBlock];
  if (n < cover && !ReadRun(run, p - start, bytes, cover)) {
    *ok = false;
    return 0;
  }
  std::memcpy(bytes, src, static_cast<size_t>(n));
  const int32_t block = AllocBlockFrom(owner_->blockBitmap, 0);
  if (block < 0 || !WriteBlock(block * static_cast<int32_t>(kBlock), bytes, cover)) {
    if (block >= 0) FreeBlock(block * static_cast<int32_t>(kBlock));
    *ok = false;
    return 0;
  }
  std::vector<Extent> replacement;
  if (p > start) replacement.push_back({run.offset, static_cast<int32_t>(p - start)});
  replacement.push_back({block * static_cast<int32_t>(kBlock), static_cast<int32_t>(-cover)});
  if (p + cover < end) {
    replacement.push_back(
        {static_cast<int32_t>(static_cast<uint32_t>(run.offset) + static_cast<uint32_t>(p - start + cover)),
         static_cast<int32_t>(end - p - cover)});
  }
  runs.erase(runs.begin() + static_cast<ptrdiff_t>(i));
  runs.insert(runs.begin() + static_cast<ptrdiff_t>(i), replacement.begin(), replacement.end());
  Changed(i);
  return n;
}

// Writes `n` bytes at the work offset `offset` (zeros when `src` is null).
bool TVFile::WriteBytesOrZeros(int32_t offset, const uint8_t* src, int64_t n) {
  static const uint8_t zeros[kBlock] = {};
  if (src) return WriteBlock(offset, src, n);
  for (int64_t done = 0; done < n; done += kBlock) {
    if (!WriteBlock(static_cast<int32_t>(offset + done), zeros, std::min(kBlock, n - done))) return false;
  }
  return true;
}

// Appends `c` bytes (zeros when `src` is null): first into the free end of a last work run, then into
// new blocks taken from the previous one on. Blocks are taken in the same order as one at a time, but
// each stretch of them that follows one another in the work file goes to the cache in one write, so
// the cache pages it covers whole are never read or cleared first.
bool TVFile::Append(const uint8_t* src, int64_t c) {
  auto& runs = list_->runs;
  auto& bitmap = owner_->blockBitmap;
  const size_t firstChanged = runs.empty() ? 0 : runs.size() - 1;
  int32_t lastBlock = 0;
  if (!runs.empty() && runs.back().length < 0) {
    Extent& last = runs.back();
    lastBlock = last.offset / static_cast<int32_t>(kBlock);
    const int64_t used = InBlock(last.offset) + Magnitude(last.length);
    const int64_t k = std::min(c, kBlock - used);
    if (k > 0) {
      if (!WriteBytesOrZeros(static_cast<int32_t>(last.offset + Magnitude(last.length)), src, k)) {
        Changed(firstChanged);
        return false;
      }
      last.length = static_cast<int32_t>(last.length - k);
      if (src) src += k;
      c -= k;
    }
  }
  bool ok = true;
  int32_t next = c > 0 ? AllocBlockFrom(bitmap, lastBlock) : -1;
  while (c > 0) {
    if (next < 0) {
      ok = false;
      break;
    }
    const int32_t first = next;
    int32_t count = 1;
    int64_t n = std::min(c, kBlock);
    next = -1;
    while (n < c) {
      next = AllocBlockFrom(bitmap, first + count - 1);
      if (next != first + count) break;
      next = -1;
      ++count;
      n += std::min(c - n, kBlock);
    }
    if (!WriteBytesOrZeros(first * static_cast<int32_t>(kBlock), src, n)) {
      for (int32_t b = first; b < first + count; ++b) FreeBlock(b * static_cast<int32_t>(kBlock));
      if (next >= 0) FreeBlock(next * static_cast<int32_t>(kBlock));
      ok = false;
      break;
    }
    for (int32_t b = 0; b < count; ++b) {
      const int64_t k = std::min(kBlock, n - b * kBlock);
      runs.push_back({(first + b) * static_cast<int32_t>(kBlock), static_cast<int32_t>(-k)});
    }
    lastBlock = first + count - 1;
    if (src) src += n;
    c -= n;
  }
  Changed(firstChanged);
  return ok;
}

bool TVFile::Write(const void* buffer, int64_t count) {
  if (count <= 0) return true;
  if (Deleted()) {
    position_ += count;
    return true;
  }
  Sync();
  if (position_ < 0 || position_ > kMaxSize - count) return false;
  const auto* src = static_cast<const uint8_t*>(buffer);
  int64_t p = position_, c = count;
  bool ok = true;
  int64_t size = ends_.empty() ? 0 : ends_.back();  // GetSize() would move an empty stream's position
  if (p > size) {
    if (!Append(nullptr, p - size)) return false;
    size = p;
  }
  while (ok && c > 0 && p < size) {
    const size_t i = FindExtent(p);
    const int64_t n =
        list_->runs[i].length < 0 ? WriteIntoWorkRun(i, p, src, c, &ok) : WriteIntoBaseRun(i, p, src, c, &ok);
    if (!ok) return false;
    src += n;
    p += n;
    c -= n;
  }
  if (c > 0 && !Append(src, c)) return false;
  position_ += count;
  return true;
}

void TVFile::Truncate(int64_t newSize) {
  if (Deleted()) return;
  Sync();
  if (newSize < 0) newSize = 0;
  if (ends_.empty() || newSize >= ends_.back()) return;
  auto& runs = list_->runs;
  size_t i = static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), newSize) - ends_.begin());
  const int64_t keep = newSize - RunStart(i);
  size_t firstRemoved = i;
  if (keep > 0) {
    runs[i].length = static_cast<int32_t>(runs[i].length < 0 ? -keep : keep);
    firstRemoved = i + 1;
  }
  for (size_t k = firstRemoved; k < runs.size(); ++k) {
    if (runs[k].length < 0) FreeBlock(runs[k].offset);
  }
  runs.erase(runs.begin() + static_cast<ptrdiff_t>(firstRemoved), runs.end());
  Changed(i);
}

void TVFile::Clear() {
  position_ = 0;
  if (Deleted()) return;
  auto& runs = list_->runs;
  for (const Extent& run : runs) {
    if (run.length < 0) FreeBlock(run.offset);
  }
  auto& bitmap = owner_->blockBitmap;
  if (!bitmap.empty() && bitmap.back() == 0) {
    while (!bitmap.empty() && bitmap.back() == 0) bitmap.pop_back();
  }
  runs.clear();
  Changed(0);
  cursor_ = 0;
}

// ---- blocks ----

int32_t TVFile::AllocBlockFrom(std::vector<uint32_t>& bitmap, int32_t hint) {
  size_t word = hint > 0 ? static_cast<size_t>(hint) / 32 : 0;
  // Full words are passed over a run at a time: a new stream searches from the first word, and the
  // work file of a board full of streams holds thousands of them.
  constexpr size_t kRun = 16;
  while (word + kRun <= bitmap.size()) {
    uint32_t all = 0xFFFFFFFFu;
    for (size_t i = 0; i < kRun; ++i) all &= bitmap[word + i];
    if (all != 0xFFFFFFFFu) break;
    word += kRun;
  }
  for (; word < bitmap.size(); ++word) {
    if (bitmap[word] == 0xFFFFFFFFu) continue;
    const int bit = std::countr_one(bitmap[word]);
    const int64_t block = static_cast<int64_t>(word) * 32 + bit;
    if (block >= kMaxBlocks) return -1;
    bitmap[word] |= uint32_t{1} << bit;
    return static_cast<int32_t>(block);
  }
  const int64_t block = static_cast<int64_t>(bitmap.size()) * 32;
  if (block >= kMaxBlocks) return -1;
  bitmap.push_back(1);
  return static_cast<int32_t>(block);
}

// ---- texts ----

void TVFile::WriteString(const std::string& utf8) {
  WriteInt(static_cast<int32_t>(utf8.size()));
  Write(utf8.data(), static_cast<int64_t>(utf8.size()));
}

namespace {

// The stream from its position on, for the stored-text reader. It reads as TVFile::Read does, zeros
// past the end, so a text never runs out of bytes; the stream's position follows what was read.
class StreamFromPosition final : public ByteSource {
 public:
  explicit StreamFromPosition(TVFile& file) : file_(file) {}
  uint64_t Size() const override { return std::numeric_limits<uint64_t>::max(); }
  bool ReadAt(uint64_t offset, void* dst, size_t count) const override {
    return file_.Seek(static_cast<int64_t>(offset)).Read(dst, static_cast<int64_t>(count));
  }

 private:
  TVFile& file_;
};

}  // namespace

std::string TVFile::ReadString() {
  StreamFromPosition source(*this);
  ByteReader in(source, static_cast<uint64_t>(position_));
  return ReadStoredText(in);
}

std::string TVFile::ReadAnsiString() {
  StreamFromPosition source(*this);
  ByteReader in(source, static_cast<uint64_t>(position_));
  return ReadStoredAnsiText(in);
}

// ---- whole streams ----

bool TVFile::CopyTo(TVFile* dest) {
  dest->Clear();
  const int64_t size = GetSize();
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(size, kPiece)));
  Seek(0);
  bool ok = true;
  for (int64_t done = 0; done < size;) {
    const int64_t n = std::min(kPiece, size - done);
    ok = Read(piece.data(), n) && ok;
    ok = dest->Write(piece.data(), n) && ok;
    done += n;
  }
  return ok;
}

bool TVFile::Equals(TVFile* other) {
  const int64_t size = GetSize();
  if (other->GetSize() != size) return false;
  std::vector<uint8_t> a(static_cast<size_t>(std::min(size, kPiece))), b(a.size());
  Seek(0);
  other->Seek(0);
  for (int64_t done = 0; done < size;) {
    const int64_t n = std::min(kPiece, size - done);
    if (!Read(a.data(), n) || !other->Read(b.data(), n)) return false;
    if (std::memcmp(a.data(), b.data(), static_cast<size_t>(n)) != 0) return false;
    done += n;
  }
  return true;
}

bool TVFile::EqualsBuffer(const uint8_t* memory) {
  const int64_t size = GetSize();
  std::vector<uint8_t> a(static_cast<size_t>(std::min(size, kPiece)));
  Seek(0);
  for (int64_t done = 0; done < size;) {
    const int64_t n = std::min(kPiece, size - done);
    if (!Read(a.data(), n)) return false;
    if (std::memcmp(a.data(), memory + done, static_cast<size_t>(n)) != 0) return false;
    done += n;
  }
  return true;
}

bool TVFile::ImportFile(const std::string& path, bool showError) {
  const platform::UniqueFd in = platform::OpenShared(
      path, platform::FileAccess::Read, platform::FileShare::ReadWrite, platform::FileCreate::OpenExisting);
  bool ok = in.valid();
  std::vector<uint8_t> piece(static_cast<size_t>(kPiece));
  for (uint64_t at = 0; ok;) {
    const int64_t got = platform::ReadSome(in.get(), piece.data(), piece.size(), at);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = Write(piece.data(), got);
    at += static_cast<uint64_t>(got);
  }
  if (!ok && showError) ShowErrorMessage("ﾌｧｲﾙが読めません。" + path);
  return ok;
}

bool TVFile::ExportFile(const std::string& path, bool showError) {
  std::optional<platform::FileReplacement> out = platform::FileReplacement::Begin(
      path, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
  bool ok = out.has_value();
  const int64_t size = ok ? GetSize() : 0;
  Seek(0);
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(size, kPiece)));
  for (int64_t done = 0; ok && done < size; done += kPiece) {
    const int64_t n = std::min(kPiece, size - done);
    ok = Read(piece.data(), n) &&
         platform::WriteFully(out->fd(), piece.data(), static_cast<size_t>(n), static_cast<uint64_t>(done));
  }
  ok = ok && out->Commit();
  if (!ok && showError) ShowErrorMessage("ﾌｧｲﾙに書けません。" + path);
  return ok;
}

// ---- byte source and sink ----

bool VFileBytes::ReadAt(uint64_t offset, void* dst, size_t count) const {
  const uint64_t size = Size();
  if (offset > size || count > size - offset) return false;
  file_->Seek(static_cast<int64_t>(offset));
  return file_->Read(dst, static_cast<int64_t>(count));
}

bool VFileBytes::WriteAt(uint64_t offset, const void* src, size_t count) {
  if (offset > static_cast<uint64_t>(TVFile::kMaxSize)) return false;
  file_->Seek(static_cast<int64_t>(offset));
  return file_->Write(src, static_cast<int64_t>(count));
}

// ---- rewriting a stream in place ----

VFileUpdate::VFileUpdate(TVFile& file)
    : file_(&file), heldSize_(static_cast<uint64_t>(file.GetSize())), writeFrom_(heldSize_) {}

uint64_t VFileUpdate::FirstDifference(uint64_t offset, const uint8_t* src, size_t count) {
  const uint64_t end = offset + count;
  while (offset < end) {
    if (offset < windowStart_ || offset >= windowStart_ + window_.size()) {
      // The held bytes are read a piece at a time, so many small writes share one read.
      const auto n = static_cast<size_t>(std::min<uint64_t>(kPiece, heldSize_ - offset));
      window_.resize(n);
      windowStart_ = offset;
      if (!file_->Seek(static_cast<int64_t>(offset)).Read(window_.data(), static_cast<int64_t>(n))) {
        window_.clear();
        return offset;
      }
    }
    const uint8_t* held = window_.data() + (offset - windowStart_);
    const auto n = static_cast<size_t>(std::min(end, windowStart_ + window_.size()) - offset);
    const uint8_t* mismatch = std::mismatch(src, src + n, held).first;
    if (mismatch != src + n) return offset + static_cast<uint64_t>(mismatch - src);
    src += n;
    offset += n;
  }
  return end;
}

bool VFileUpdate::WriteAt(uint64_t offset, const void* src, size_t count) {
  if (offset > static_cast<uint64_t>(TVFile::kMaxSize)) return false;
  const auto* bytes = static_cast<const uint8_t*>(src);
  end_ = std::max(end_, offset + count);
  if (offset < writeFrom_) {
    // Only held bytes are compared; the first byte past them is a difference.
    const size_t compared = static_cast<size_t>(std::min<uint64_t>(count, writeFrom_ - offset));
    const uint64_t differs = FirstDifference(offset, bytes, compared);
    if (differs == offset + count) return true;
    // At the first difference the held bytes after it are dropped, as a rewritten stream drops them;
    // a later difference before it (a writer patching what it wrote) is written in place.
    if (!changed_ && differs < heldSize_) file_->Truncate(static_cast<int64_t>(differs));
    writeFrom_ = differs;
    bytes += differs - offset;
    count -= static_cast<size_t>(differs - offset);
    offset = differs;
  }
  changed_ = true;
  return file_->Seek(static_cast<int64_t>(offset)).Write(bytes, static_cast<int64_t>(count));
}

bool VFileUpdate::Finish() {
  if (static_cast<uint64_t>(file_->GetSize()) > end_) {
    file_->Truncate(static_cast<int64_t>(end_));
    changed_ = true;
  }
  return changed_;
}

}  // namespace quillory
