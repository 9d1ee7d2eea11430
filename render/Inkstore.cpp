// Ink bytes in memory and in "DrawData.<page>" streams, and the page caches of the ink layer.
#include "render/Ink.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Store.h"
#include "core/Vfile.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Code goes through blocks of this size; a block is written or refilled once more than kBlockFill bytes
// are pending or read, which leaves room for one whole code (at most 6 bytes) behind the mark.
constexpr size_t kBlock = 65536;
// A code begun with 65520 bytes pending ends at 65526 at the latest, still inside the 65536 byte
// block, so neither direction has to split a code between two blocks.
constexpr size_t kBlockFill = 65520;
constexpr uint64_t kEmptyBits = 0xC0C0C0C0C0C0C0C0ull;  // the alpha bits of eight ink bytes

// Index of the first pixel from `i` that is not empty (below 64), or `count`.
uint64_t SkipEmpty(const uint8_t* pixels, uint64_t i, uint64_t count) {
  while (i + 8 <= count && (Load8(pixels + i) & kEmptyBits) == 0) i += 8;
  while (i < count && pixels[i] < 64) ++i;
  // The first loop takes eight pixels at a time and stops at a group holding some ink, or with
  // fewer than eight left; the second finds the exact pixel, so no byte at or past `count` is
  // read.
  return i;
}

// Index of the first pixel from `i` that differs from `v` (at least 64), or `count`.
uint64_t SkipEqual(const uint8_t* pixels, uint64_t i, uint64_t count, uint8_t v) {
  // Multiplying by 0x01 in each byte copies `v` into all eight bytes, so 0xC5 gives
  // 0xC5C5C5C5C5C5C5C5 and one comparison checks eight pixels.
  const uint64_t pattern = 0x0101010101010101ull * v;
  while (i + 8 <= count && Load8(pixels + i) == pattern) i += 8;
  while (i < count && pixels[i] == v) ++i;
  return i;
}

// Appends the code of a run of `length` (1 .. 2^32) pixels of `v`; returns the bytes written.
size_t PutRun(uint8_t* out, uint64_t length, uint8_t v) {
  // A lone pixel is its own code. This works because `v` is 0 or at least 64, which leaves the
  // byte values 1 to 63 free to introduce runs.
  if (length == 1) {
    out[0] = v;
    return 1;
  }
  // Storing the length less one lets a run of 2^32 pixels fit in four bytes. Zero cannot occur
  // here, so a first byte of 0 still means one empty pixel.
  const uint64_t n = length - 1;
  if (n <= 59) {
    out[0] = static_cast<uint8_t>(n);
    out[1] = v;
    return 2;
  }
  const int bytes = n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFF ? 3 : 4;
  // Lead bytes 60 to 63 announce one to four length bytes, highest first. A run of 300 has n = 299
  // = 0x012B and becomes 61, 1, 43, v.
  out[0] = static_cast<uint8_t>(59 + bytes);
  for (int k = 0; k < bytes; ++k) out[1 + k] = static_cast<uint8_t>(n >> (8 * (bytes - 1 - k)));
  out[1 + bytes] = v;
  return static_cast<size_t>(bytes) + 2;
}

class SpanSource final : public InkCodeSource {
 public:
  explicit SpanSource(std::span<const uint8_t> code) : code_(code) {}
  size_t Read(uint8_t* bytes, size_t count) override {
    const size_t n = std::min(count, code_.size() - pos_);
    if (n != 0) std::memcpy(bytes, code_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::span<const uint8_t> code_;
  size_t pos_ = 0;
};

// The rest of a stream from its position; a failed read ends the code there.
class StreamSource final : public InkCodeSource {
 public:
  // The remaining length is measured once, here, so the stream must already stand behind the width
  // and height when the source is built.
  explicit StreamSource(TVFile& stream)
      : stream_(stream), left_(std::max<int64_t>(0, stream.GetSize() - stream.Position())) {}
  size_t Read(uint8_t* bytes, size_t count) override {
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), left_));
    if (n == 0) return 0;
    // A failure is reported as zero bytes, which the decoder takes for the end of the code; the
    // pixels decoded so far are kept.
    if (!stream_.Read(bytes, static_cast<int64_t>(n))) {
      left_ = 0;
      return 0;
    }
    left_ -= static_cast<int64_t>(n);
    return n;
  }

 private:
  TVFile& stream_;
  int64_t left_;
};

class StreamSink final : public InkCodeSink {
 public:
  explicit StreamSink(TVFile& stream) : stream_(stream) {}
  bool Write(const uint8_t* bytes, size_t count) override {
    return stream_.Write(bytes, static_cast<int64_t>(count));
  }

 private:
  TVFile& stream_;
};

// The document container of the part's document, or none.
TPFile* DocumentContainerOf(const TObj& part) {
  // A part without a root is taken as the root itself. The container stays owned by that root, and
  // callers only borrow the pointer.
  const TObj* root = part.root ? part.root : &part;
  return root->container.get();
}

// Shows the container's error for a stream write it could not take.
void ReportWriteFailure(const TObj* owner) {
  if (TPFile* file = owner ? DocumentContainerOf(*owner) : nullptr)
    file->cache().ShowWorkFileWriteError(*file);
}

// Ink has two pixels per unit on each axis in high resolution mode, so an 800 x 600 page gets a
// 1600 x 1200 map.
std::pair<int32_t, int32_t> InkSizeOf(int32_t width, int32_t height) {
  const int32_t s = WhiteboardService().HighResInk() ? 2 : 1;
  return {width * s, height * s};
}

}  // namespace

// The result is null when the size does not fit size_t; a request for zero bytes asks for one
// instead.
InkBuffer AllocInkBuffer(uint64_t bytes) {
  if (bytes > std::numeric_limits<size_t>::max()) return nullptr;
  return InkBuffer(static_cast<uint8_t*>(AllocStore(std::max<uint64_t>(bytes, 1), true)));
}

// The sides are checked before the multiplication. A plane has two rows more than the map: 100 x
// 50 pixels take 100 * 52 = 5200 bytes. Pixel counts elsewhere use the plain height, so those
// spare rows are never encoded.
std::optional<uint64_t> InkPlaneBytes(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kMaxInkSide || height > kMaxInkSide) return std::nullopt;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height + 2);
}

// Turns the pixels into runs and hands them to the sink in blocks. The first refused block ends
// the work with false, and blocks already taken stay written. A count of zero succeeds without
// calling the sink.
bool EncodeInkRunCode(const uint8_t* pixels, uint64_t count, InkCodeSink& sink) {
  uint8_t block[kBlock];
  size_t pending = 0;
  uint64_t i = 0;
  while (i < count) {
    // Values below 64 have no alpha, so they are all stored as 0 and neighbouring ones join into a
    // single run even if their low bits differ.
    const uint8_t v = pixels[i] < 64 ? 0 : pixels[i];
    uint64_t end = v == 0 ? SkipEmpty(pixels, i + 1, count) : SkipEqual(pixels, i + 1, count, v);
    end = std::min(end, i + (uint64_t{1} << 32));  // the longest run a code holds
    pending += PutRun(block + pending, end - i, v);
    i = end;
    if (pending > kBlockFill) {
      if (!sink.Write(block, pending)) return false;
      pending = 0;
    }
  }
  return pending == 0 || sink.Write(block, pending);
}

// Runs of empty pixels only move the output position, so the map must be zeroed beforehand or old
// ink shows through. Code that ends early is no error: the remaining pixels are left as they were.
void DecodeInkRunCode(InkCodeSource& source, uint8_t* pixels, uint64_t count) {
  uint8_t block[kBlock + 8];
  size_t have = source.Read(block, kBlock);
  // Less than was asked for means the end, so a source may return a short count only when it has
  // nothing more to give.
  bool atEnd = have < kBlock;
  // With zeros behind the data, a run cut off before its value byte reads the value 0 and paints
  // nothing.
  std::memset(block + have, 0, sizeof block - have);
  size_t p = 0;
  uint64_t out = 0;
  while (out < count) {
    if (p > kBlockFill) {
      std::memmove(block, block + p, have - p);
      have -= p;
      p = 0;
      if (!atEnd) {
        const size_t want = kBlock - have;
        const size_t got = source.Read(block + have, want);
        have += got;
        atEnd = got < want;
      }
      std::memset(block + have, 0, sizeof block - have);
    }
    // Past the end every byte reads as 0, an empty pixel: the rest of the map stays empty.
    if (atEnd && p >= have) return;
    const uint8_t b = block[p];
    if (b == 0 || b >= 64) {
      pixels[out++] = b;
      ++p;
      continue;
    }
    uint64_t n = b;
    size_t length = 2;
    if (b >= 60) {
      const int bytes = b - 59;
      // Rebuilds the length from its bytes, highest first: 61, 1, 43 gives 1 * 256 + 43 = 299, a
      // run of 300 whose code is four bytes long with its value.
      n = 0;
      for (int k = 0; k < bytes; ++k) n = (n << 8) | block[p + 1 + k];
      length = static_cast<size_t>(bytes) + 2;
    }
    const uint8_t v = block[p + length - 1];
    // A run longer than the space left is cut, so damaged code or a size that does not match
    // cannot write behind `count` pixels.
    const uint64_t run = std::min(n + 1, count - out);
    if (v != 0) std::memset(pixels + out, v, run);
    out += run;
    p += length;
  }
}

void DecodeInkRunCode(std::span<const uint8_t> code, uint8_t* pixels, uint64_t count) {
  SpanSource source(code);
  DecodeInkRunCode(source, pixels, count);
}

// A map without visible ink, or no map at all, leaves the stream cleared, without even the size.
// Otherwise width and height come first, four bytes each, followed by the run code.
bool WriteInkStream(TVFile& stream, int32_t width, int32_t height, const uint8_t* map) {
  stream.Clear();
  const uint64_t count = map && width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
  if (SkipEmpty(map, 0, count) == count) return true;
  if (!stream.Write(&width, 4) || !stream.Write(&height, 4)) return false;
  StreamSink sink(stream);
  return EncodeInkRunCode(map, count, sink);
}

// Leaves the stream behind the two sizes, exactly where DecodeInkStream has to start, so the two
// are called in this order with no seek between them.
std::optional<std::pair<int32_t, int32_t>> ReadInkStreamSize(TVFile& stream) {
  stream.Seek(0);
  const int32_t width = stream.ReadInt();
  const int32_t height = stream.ReadInt();
  if (!InkPlaneBytes(width, height)) return std::nullopt;
  return std::pair{width, height};
}

void DecodeInkStream(TVFile& stream, uint8_t* map, uint64_t pixels) {
  StreamSource source(stream);
  DecodeInkRunCode(source, map, pixels);
}

std::optional<InkMapData> ReadInkStream(TVFile& stream) {
  const auto size = ReadInkStreamSize(stream);
  if (!size) return std::nullopt;
  InkMapData data{AllocInkBuffer(*InkPlaneBytes(size->first, size->second) + 4), size->first, size->second};
  if (!data.map) return std::nullopt;
  DecodeInkStream(stream, data.map.get(), uint64_t(data.width) * uint64_t(data.height));
  return data;
}

std::string DrawDataStreamName(int32_t page) { return "DrawData." + std::to_string(page); }

// Page -1 stands for the root's current page and -2 for no page at all. A missing container or
// stream gives no map.
std::optional<InkMapData> LoadDrawData(TObj& root, int32_t page) {
  if (page == -2) return std::nullopt;
  if (page == -1) page = root.pageIndex;
  TPFile* file = DocumentContainerOf(root);
  const std::string name = DrawDataStreamName(page);
  if (file == nullptr || !file->HasStream(name)) return std::nullopt;
  TVFile stream(file, name);
  return ReadInkStream(stream);
}

// In player mode nothing is written, yet the result is true, so callers do not treat it as a
// failure.
bool SaveDrawData(TObj& root, int32_t page, int32_t width, int32_t height, const uint8_t* map) {
  if (ModeFlags().player) return true;
  if (page == -1) page = root.pageIndex;
  TPFile* file = DocumentContainerOf(root);
  if (file == nullptr) return false;
  TVFile stream(file, DrawDataStreamName(page));
  return WriteInkStream(stream, width, height, map);
}

// --- TKRDrawDataCache ---

TKRDrawDataCache::TKRDrawDataCache(const InkLayer& layer, TObj* owner, int32_t page)
    : owner(owner), page(page), layer_(layer) {}

uint64_t TKRDrawDataCache::PlaneBytes() const { return uint64_t(width) * uint64_t(height + 2); }

// One buffer holds two planes of equal size, the ink and behind it the change marks. For 100 x 50
// that is 2 * 5200 + 4 bytes, with the change plane at offset 5200. The old buffer goes first, so
// after a failure the cache has size 0 x 0 and null pointers.
bool TKRDrawDataCache::AllocPlanes(int32_t w, int32_t h) {
  buffer.reset();
  changePlane = nullptr;
  width = height = 0;
  const auto plane = InkPlaneBytes(w, h);
  if (!plane) return false;
  buffer = AllocInkBuffer(2 * *plane + 4);
  if (!buffer) return false;
  changePlane = buffer.get() + *plane;
  width = w;
  height = h;
  return true;
}

void TKRDrawDataCache::Load() {
  dirty = false;
  TPFile* file = owner ? DocumentContainerOf(*owner) : nullptr;
  const std::string name = DrawDataStreamName(page);
  if (file != nullptr && file->HasStream(name)) {
    TVFile stream(file, name);
    if (const auto size = ReadInkStreamSize(stream)) {
      if (size->first != width || size->second != height || !buffer) {
        if (!AllocPlanes(size->first, size->second)) return;
      } else {
        // When the size is unchanged the buffer is reused, and the old pixels must be cleared
        // because the decoder skips empty runs.
        std::memset(buffer.get(), 0, uint64_t(width) * uint64_t(height));
      }
      DecodeInkStream(stream, buffer.get(), uint64_t(width) * uint64_t(height));
      return;
    }
  }
  // Without a stream of usable size the page starts as a blank map of the board's size;
  // LoadPageInk adjusts it later if the page differs.
  const auto [w, h] = layer_.BoardInkSize();
  AllocPlanes(w, h);
}

bool TKRDrawDataCache::Save() {
  if (ModeFlags().player) return true;
  TPFile* file = owner ? DocumentContainerOf(*owner) : nullptr;
  if (file == nullptr) return false;
  TVFile stream(file, DrawDataStreamName(page));
  return WriteRle(stream);
}

bool TKRDrawDataCache::WriteRle(TVFile& stream) {
  if (!WriteInkStream(stream, width, height, buffer.get())) return false;
  // The mark is cleared only after a complete write, so a failed one is tried again at the next
  // save.
  dirty = false;
  return true;
}

// With an owner the arguments are ignored and its current size is used. An unacceptable size or a
// failed scaling leaves the cache as it was.
void TKRDrawDataCache::Resize(int32_t w, int32_t h) {
  if (owner != nullptr) std::tie(w, h) = InkSizeOf(owner->width, owner->height);
  if (w == width && h == height) return;
  if (!InkPlaneBytes(w, h)) return;
  if (width > 0 && height > 0 && buffer) {
    InkBuffer resized = ResizeInkMap(buffer.get(), width, height, w, h);
    if (!resized) return;
    // The members change only once the scaled buffer exists. Moving it in frees the old one, so
    // changePlane has to be set anew, and a caller holding the old ink pointer must fetch it
    // again, as LoadPageInk does through Activate.
    buffer = std::move(resized);
    changePlane = buffer.get() + *InkPlaneBytes(w, h);
    width = w;
    height = h;
  } else {
    AllocPlanes(w, h);
  }
}

// --- InkLayer: page caches and the active map ---

InkLayer::InkLayer() = default;
InkLayer::~InkLayer() = default;

std::pair<int32_t, int32_t> InkLayer::PageInkSize() const {
  if (PageContainer != nullptr) return InkSizeOf(PageContainer->width, PageContainer->height);
  return BoardInkSize();
}

std::pair<int32_t, int32_t> InkLayer::BoardInkSize() const { return InkSizeOf(BoardWidth, BoardHeight); }

// Unsaved ink may be marked on the cache or by the layer-wide InkDirty, which belongs to the
// active page, so this is meant for the active cache.
bool InkLayer::SaveIfDirty(TKRDrawDataCache& cache) {
  if (!cache.dirty && !InkDirty) return true;
  if (!cache.Save()) return false;
  if (InkDirty) {
    InkEverChanged = true;
    InkDirty = false;
  }
  return true;
}

// The list is kept with the most recently used page in front: asking for 7 in 3, 5, 7 gives 7, 3,
// 5. The list owns the caches and the result is borrowed; a caller that keeps it must take a
// reference, or a later call may evict it.
TKRDrawDataCache* InkLayer::GetDrawDataCache(int32_t page) {
  if (!CacheList) CacheList.emplace();
  auto& list = *CacheList;
  const auto found =
      std::find_if(list.begin(), list.end(), [page](const auto& cache) { return cache->page == page; });
  if (found != list.end()) {
    std::rotate(list.begin(), found, found + 1);
    return list.front().get();
  }
  if (list.size() >= kMaxDrawDataCaches) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      TKRDrawDataCache& cache = **it;
      // A referenced cache may be the active one, whose plane is being drawn into, so the search
      // moves on toward newer pages. If every cache is referenced, none is dropped and the list
      // grows past its limit.
      if (cache.GetRefCount() != 0) continue;
      // A page whose ink cannot be written back stays in memory rather than being lost.
      if (cache.dirty && !cache.Save()) {
        ReportWriteFailure(cache.owner);
      } else {
        // A reverse iterator's base lies one element behind the one it refers to, so the step is
        // needed to erase this cache and not its neighbour.
        list.erase(std::next(it).base());
      }
      break;
    }
  }
  auto cache = std::make_unique<TKRDrawDataCache>(*this, PageContainer, page);
  cache->Load();
  list.insert(list.begin(), std::move(cache));
  return list.front().get();
}

// Points the layer at the cache's memory, so it must run again whenever the buffer was replaced.
// InkBufferSize is also the distance from a pixel to its change mark, which painting relies on.
void InkLayer::Activate(TKRDrawDataCache& cache) {
  InkWidth = cache.width;
  InkHeight = cache.height;
  ActiveInkMap = cache.InkPlane();
  InkBufferSize = static_cast<int32_t>(cache.PlaneBytes());
  PrepareSnapshotBuffers();
  SnapshotPendingRect = {0, 0, InkWidth, InkHeight};
}

TKRDrawDataCache* InkLayer::LoadPageInk() {
  if (PageContainer == nullptr) return nullptr;
  const auto [w, h] = PageInkSize();
  const int32_t page = PageContainer->pageIndex;
  if (ActiveCache == nullptr || ActiveCache->page != page) {
    // The old page gives up its reference before the new one is fetched, which makes it a
    // candidate for eviction in GetDrawDataCache.
    if (ActiveCache != nullptr && ActiveCache->GetRefCount() > 0) ActiveCache->Release();
    ActiveCache = nullptr;
    TKRDrawDataCache* cache = GetDrawDataCache(page);
    cache->AddRef();
    ActiveCache = cache;
  }
  if (ActiveCache->width != w || ActiveCache->height != h) {
    // The ink is written at its old size before it is scaled; a failed write is shown but does not
    // stop the resize.
    if (!SaveIfDirty(*ActiveCache)) ReportWriteFailure(ActiveCache->owner);
    ActiveCache->Resize(w, h);
  }
  Activate(*ActiveCache);
  return ActiveCache->buffer ? ActiveCache : nullptr;
}

void InkLayer::SaveCurrentInk() {
  if (ActiveCache == nullptr || (!ActiveCache->dirty && !InkDirty)) return;
  if (WhiteboardService().EraserButtonAction() > 2) ClearPageInkIfAny();
  // On failure both marks stay set, so the next call tries again.
  if (!ActiveCache->Save()) {
    ReportWriteFailure(ActiveCache->owner);
    return;
  }
  if (InkDirty) {
    InkEverChanged = true;
    InkDirty = false;
  }
}

void InkLayer::SaveAllInk() {
  // The active page goes first because the loop below looks only at each cache's own mark and not
  // at InkDirty.
  SaveCurrentInk();
  if (!CacheList) return;
  for (const auto& cache : *CacheList)
    if (cache->dirty && !cache->Save()) ReportWriteFailure(cache->owner);
}

// Empties the whole list, writing changed pages first unless `discard` is set. Pointers obtained
// from GetDrawDataCache are invalid afterwards.
void InkLayer::FreeDrawDataCaches(bool discard) {
  if (!CacheList) return;
  if (InkDirty && ActiveCache != nullptr && PageContainer != nullptr &&
      ActiveCache->page == PageContainer->pagePos) {
    ActiveCache->dirty = true;
    InkEverChanged = true;
    InkDirty = false;
  }
  for (const auto& cache : *CacheList) {
    // The list goes whatever happens: its page numbers no longer hold. A failed write is shown.
    if (!discard && cache->dirty && !cache->Save()) ReportWriteFailure(cache->owner);
    cache->dirty = false;
    if (cache->GetRefCount() > 0) cache->Release();
  }
  // This destroys the caches, so the two pointers into them are cleared along with it; LoadPageInk
  // then fetches the page afresh.
  CacheList.reset();
  ActiveCache = nullptr;
  ActiveInkMap = nullptr;
}

// Blanks the caches in place, both planes of each, so pointers into them stay valid. Their marks
// are cleared too, so this alone does not cause the blank maps to be written to the streams.
void InkLayer::ResetDrawDataCaches() {
  if (!CacheList) return;
  for (const auto& cache : *CacheList) {
    if (cache->buffer) std::memset(cache->buffer.get(), 0, 2 * cache->PlaneBytes());
    cache->dirty = false;
  }
}

}  // namespace quillory
