// The ink layer: what the user writes with the pens, one byte per pixel per page, drawn over the page's
// parts. `InkLayer` holds all of it (the page caches and the active map, the snapshot for one-step undo,
// the brush and pen dynamics of strokes, the decoded map of the run's board); the whiteboard engine owns
// one. Its operations keep the engine's names.
//
// Ink byte (one pixel):            Stream "DrawData.<page>" (little-endian):
//   bits 7-6  alpha 0..3             offset 0  int32 width  (> 0)
//   bits 5-4  blue  0..3             offset 4  int32 height (> 0)
//   bits 3-2  green 0..3             offset 8  run code of the width x height pixels, row by row
//   bits 1-0  red   0..3           A page without ink has an empty stream or none.
// A channel value c stands for c * 255 / 3. A byte below 64 is an empty pixel.
//
// Run code, each code starting with one byte b:
//   0        one empty pixel
//   1..59    n = b;                       next byte v, repeated n + 1 times
//   60       n = next byte;               then v, repeated n + 1 times
//   61..63   n = next 2..4 bytes, big-endian first; then v, repeated n + 1 times
//   64..255  one pixel of value b
// A code is at most 6 bytes long.
//
// An ink map of w x h is w * (h + 2) bytes: h rows, then two zero margin rows that resampling reads below
// the last row. A cache's map holds two such planes in one zero-filled buffer (+ 4 spare bytes): the ink
// plane, then the change plane, whose byte for a pixel lies `InkBufferSize` bytes after its ink byte.
#pragma once

#include "core/Rect.h"
#include "core/Store.h"
#include "whiteboard/Services.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillory {

class TImg;
class TObj;
class TVFile;

// The most pages whose ink stays in memory.
constexpr size_t kMaxDrawDataCaches = 12;
// Largest side of a stored map: twice the largest board side of 10000 (which also bounds the product).
constexpr int32_t kMaxInkSide = 20000;
// The eraser and the last of the pen tools.
constexpr int32_t kEraserTool = 5;
constexpr int32_t kLastPenTool = 10;

// The two alpha bits of an ink byte (0 empty .. 3 opaque).
inline int32_t InkAlpha(uint8_t ink) { return ink >> 6; }

// Eight ink bytes read as one word, whatever their alignment.
inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

struct InkBufferFree {
  void operator()(uint8_t* bytes) const { ReleaseStore(bytes); }
};
// Ink maps, planes and masks: zero-filled at allocation, freed with ReleaseStore().
using InkBuffer = std::unique_ptr<uint8_t[], InkBufferFree>;

// A zero-filled buffer of `bytes`; null when memory runs out (nothing else is changed).
InkBuffer AllocInkBuffer(uint64_t bytes);

// The smallest box holding every byte where two width x height maps differ; empty when they match. Rows
// are compared whole first, so matching maps cost about one memcmp.
TRect DifferenceBox(const uint8_t* a, const uint8_t* b, int32_t width, int32_t height);

// Bytes of one plane of a w x h map, w * (h + 2), computed in 64 bits; nullopt unless both sides are
// positive and at most kMaxInkSide.
std::optional<uint64_t> InkPlaneBytes(int64_t width, int64_t height);

// A single-plane map (with its margin rows and 4 spare bytes) and its size.
struct InkMapData {
  InkBuffer map;
  int32_t width = 0;
  int32_t height = 0;
};

// --- Run code (Inkstore.cpp) ---

// Where encoded bytes go; Write is false when the bytes could not be taken.
class InkCodeSink {
 public:
  virtual ~InkCodeSink() = default;
  virtual bool Write(const uint8_t* bytes, size_t count) = 0;
};

// Where code bytes come from: Read fills up to `count` bytes and returns how many it gave; fewer than
// asked only at the end of the code.
class InkCodeSource {
 public:
  virtual ~InkCodeSource() = default;
  virtual size_t Read(uint8_t* bytes, size_t count) = 0;
};

// Encodes `count` pixels as run code through a 64 KiB block (bytes below 64 stored as 0); false when the
// sink refused a block.
bool EncodeInkRunCode(const uint8_t* pixels, uint64_t count, InkCodeSink& sink);
// Decodes `count` pixels into `pixels`, which must be zero-filled: code that ends early leaves the rest
// empty and a run past the end is cut. The tool-bar icon atlas is decoded with it too.
void DecodeInkRunCode(InkCodeSource& source, uint8_t* pixels, uint64_t count);
void DecodeInkRunCode(std::span<const uint8_t> code, uint8_t* pixels, uint64_t count);

// --- Streams (Inkstore.cpp) ---

// Empties `stream` and writes the w x h map into it; a map without ink leaves it empty. False when the
// container could not take the bytes (the stream is then partly written).
bool WriteInkStream(TVFile& stream, int32_t width, int32_t height, const uint8_t* map);
// Reads the size at the start of `stream`; nullopt for no ink (an empty stream, a zero side) and for a
// size that fails InkPlaneBytes. Leaves the position after the size.
std::optional<std::pair<int32_t, int32_t>> ReadInkStreamSize(TVFile& stream);
// Decodes the code that follows the size into `map` (zero-filled, width * height pixels at least).
void DecodeInkStream(TVFile& stream, uint8_t* map, uint64_t pixels);
// The whole single-plane map of `stream`; nullopt for no ink or when memory runs out.
std::optional<InkMapData> ReadInkStream(TVFile& stream);

// The stream name of a page's ink: "DrawData.<page>".
std::string DrawDataStreamName(int32_t page);
// `LoadDrawData`: the ink of `page` of the document of `root` (-1: its current page, -2: none).
std::optional<InkMapData> LoadDrawData(TObj& root, int32_t page);
// `SaveDrawData`: writes the map as the ink of `page` (-1: the current page); false when the container
// could not take it. The player writes nothing.
bool SaveDrawData(TObj& root, int32_t page, int32_t width, int32_t height, const uint8_t* map);

// --- Compositing and scaling (Inkcomposite.cpp) ---

// One ink byte over one straight-alpha pixel: an empty byte leaves it, an opaque one replaces it, a
// translucent one blends over a visible pixel (alpha the larger of the two) and replaces a clear one.
void ComposeInkPixel(uint32_t& p, uint8_t d);
// Composes a map of the image's size over every pixel of the image.
void ComposeInkMap(const uint8_t* map, int32_t width, int32_t height, TImg& image);
// Composes `count` ink bytes of `map` over as many pixels, byte i over pixel i.
void ComposeInkSpan(const uint8_t* map, uint32_t* pixels, size_t count);
// A new single-plane map of W x H: box reduction when the map is at least three times as large in both
// directions, else bilinear with clamped edges; a copy when the sizes are equal. Null when memory runs
// out.
InkBuffer ScaleInkMap(const uint8_t* map, int32_t width, int32_t height, int32_t W, int32_t H);
// The map scaled to the image's size (when it differs) and composed over it.
void DrawInkMapToImage(const uint8_t* map, int32_t width, int32_t height, TImg& image);
// A new two-plane map of W x H resampled from a w0 x h0 map the way a cache is rescaled: equal neighbours
// copied, the bottom row blending toward the zero margin. Null when memory runs out.
InkBuffer ResizeInkMap(const uint8_t* map, int32_t w0, int32_t h0, int32_t W, int32_t H);

// --- Ink and pictures (Inkstroke.cpp, Inkclear.cpp), shared with the whiteboard's conversions ---
// Mixes coverage c of `blend` into `old`, which keeps its own alpha K as weight: alpha max(c, K), each
// channel (K x old + c x blend + (c + K) / 2) / (c + K).
uint8_t BlendInk(uint8_t old, uint8_t blend, int32_t c);
// An ink byte as a pixel 0xAARRGGBB: every 2-bit field times 85.
uint32_t InkToArgb(uint8_t ink);
// A pixel 0xAARRGGBB as the nearest ink byte, each channel c becoming (3c + 127) / 255.
uint8_t ArgbToInk(uint32_t pixel);
// The picture of the container's current page on its centred rectangle; none unless the container is a
// picture part with a document.
std::unique_ptr<TImg> ReadPagePicture(TObj& container);
// Stores the picture as the container's current page picture.
void StorePagePicture(TObj& container, const TImg& picture);
// `ClearPagePicture`: the container's current page picture becomes transparent black; the change is
// reported with the old picture. Nothing without a page picture.
void ClearPagePicture(TObj& container);
// Draws the background parts (layer mode above 5) of the current page into the picture, the last placed
// first, and removes them from the page.
void MoveBackgroundPartsIntoPicture(TObj& container, TImg& picture);

// `TKRDrawDataCache`: one page's ink layer held in memory.
class TKRDrawDataCache {
 public:
  // The cache of `page` of `owner`'s document (owner may be null), empty until loaded; `layer` gives the
  // board size of pages without ink.
  TKRDrawDataCache(const class InkLayer& layer, TObj* owner, int32_t page);

  // Fills the cache from "DrawData.<page>", or with an empty map of the board's ink size. When memory
  // runs out the cache is left without a map.
  void Load();
  // Writes the map to "DrawData.<page>" (nothing in the player). False when the container could not take
  // it; the cache stays dirty then.
  bool Save();
  // Empties `stream` and writes the map into it; clears the dirty flag. False as Save.
  bool WriteRle(TVFile& stream);
  // Rescales the map to (width, height), with an owner to its page size; unchanged when memory runs out.
  void Resize(int32_t width, int32_t height);
  void AddRef() { ++refCount; }
  void Release() { --refCount; }
  int32_t GetRefCount() const { return refCount; }
  // The ink plane and the size of one plane, w * (h + 2).
  uint8_t* InkPlane() const { return buffer.get(); }
  uint64_t PlaneBytes() const;

  // --- Fields ---
  TObj* owner;
  int32_t refCount = 0;
  int32_t page;
  bool dirty = false;
  InkBuffer buffer;                // ink plane, change plane, 4 spare bytes
  uint8_t* changePlane = nullptr;  // inside `buffer`
  int32_t width = 0;
  int32_t height = 0;

 private:
  bool AllocPlanes(int32_t w, int32_t h);
  const class InkLayer& layer_;
};

// The engine's ink state and its operations.
class InkLayer {
 public:
  InkLayer();
  ~InkLayer();
  InkLayer(const InkLayer&) = delete;
  InkLayer& operator=(const InkLayer&) = delete;

  // Ink map size of a page of the page container (board size without one), doubled with `HighResInk`.
  std::pair<int32_t, int32_t> PageInkSize() const;
  // Ink map size of pages without stored ink: the board size, doubled with `HighResInk`.
  std::pair<int32_t, int32_t> BoardInkSize() const;

  // --- Page caches and the active map (Inkstore.cpp) ---
  // The cache of `page` of the page container, loaded if needed; evicts the least recently used
  // unreferenced cache beyond kMaxDrawDataCaches, writing it back first when dirty (a failed write keeps
  // it and shows the container's error).
  TKRDrawDataCache* GetDrawDataCache(int32_t page);
  // Makes the page container's current page the active ink map; null when there is no page container or
  // memory runs out.
  TKRDrawDataCache* LoadPageInk();
  // Saves the active page's ink when it changed (erasing it first when the eraser button erases
  // automatically).
  void SaveCurrentInk();
  // SaveCurrentInk, then every dirty cache.
  void SaveAllInk();
  // Drops every cache, unless `discard` writing the dirty ones first.
  void FreeDrawDataCaches(bool discard);
  // Zeroes every cached map and clears every dirty flag.
  void ResetDrawDataCaches();

  // --- Compositing (Inkcomposite.cpp) ---
  // The whiteboard's ink of `page` (-1: the active map) over the whole image.
  void DrawInkToImage(TImg& image, int32_t page);
  // The stored ink of page `page` of another document over the image.
  void DrawRootInkToImage(TObj& root, TImg& image, int32_t page);
  // The ink of `page` of the run's board over the image (none: only decode), keeping the decoded map; a
  // null root only frees it.
  void DrawObjectInk(TObj* root, TImg* image, int32_t page);
  // The ink of `page` of `root` scaled to W x H; owned by the layer until the next call of this or
  // DrawObjectInk. Null when memory runs out.
  const uint8_t* GetObjectInkMap(TObj& root, int32_t W, int32_t H, int32_t page);
  // The active map, nearest pixel, into an image placed in board coordinates.
  void DrawInkToPlacedImage(TImg& image);

  // --- Strokes (Inkstroke.cpp) ---
  // `PenKind` of the current tool when it is a pen (6..10), else 0.
  uint8_t GetPenKind();
  // Stroke width of a tool; a width index outside `WidthTables` gives 1.
  double GetPenWidth(int32_t tool);
  // Sets up the brush for radius r (map pixels): none for r <= 0, a one-pixel dab of coverage 3r
  // (at least 1) for 0 < r < 1, a hard edge while `StrokeInk` is 0.
  void SetBrushRadius(double r);
  // One segment, in half pixels of the map: a dab at every step, both ends included, and its centre
  // line in `StrokeMask`. Unequal segment radii taper the dabs and leave the brush as it was.
  void DrawStrokeSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void MarkStrokeMask(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // One dab into the map, or into `CutMask` when set (which then has a change plane like a cache's
  // map); every pixel it paints gets change bit 0. Pixels outside the map are skipped.
  void DrawDab(int32_t x, int32_t y, bool first);
  void ResetPenDynamics(int32_t x, int32_t y, uint32_t time);
  void UpdatePenDynamics(int32_t x, int32_t y, uint32_t time, int32_t d);
  int32_t GetPenDynamicsLevel() const { return DynLevel; }
  // Tapers the stroke off: feeds up to 16 points to `drag` (the drag handler's left-button move).
  void FinishPenDynamics(int32_t x, int32_t y, uint32_t time,
                         const std::function<void(int32_t, int32_t)>& drag);

  // --- The script's ink line (Inkstroke.cpp) ---
  // Walks the segment (half pixels) as a stroke's and stamps the round dab of the current brush (hard or
  // soft) at every point into `target`, a map of the active map's size; its change plane is marked
  // only with `markChanges` (a map without one is left unmarked). Pixels outside the map are skipped.
  void DrawDiscLine(uint8_t* target, bool markChanges, bool hard, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1);

  // --- Snapshots, undo and clearing (Inkclear.cpp) ---
  void PrepareSnapshotBuffers();
  // The edit event hub passed on a change of the active map inside `rect` (map pixels): `InkChangedRect`
  // grows by it, so that the snapshot of the next stroke takes that part of the map anew.
  void NoteInkChanged(const TRect& rect);
  void TakeInkSnapshot();
  void TakeFullInkSnapshot();
  void ClearSnapshotFlag() { SnapshotValid = 0; }
  void SwapInkWithSnapshot();
  void UndoInkToolStroke();
  void RevertInkToSnapshot();
  // Saves the region the stroke changed; with `close` also closes the outline from the press point to
  // the current point (both in half pixels of the map) and copies it into the cut outline.
  void MarkStraightStroke(bool close, int32_t pressX, int32_t pressY, int32_t x, int32_t y);
  // Keeps the box where the map differs from the snapshot with the bytes of both (`PreviewRect`,
  // `PreviewAfter`, `PreviewBefore`); none when they match, differ in size or memory runs out.
  void KeepPreviewRegion();
  void RestorePreviewRegion();
  void ClearPageInk();
  bool ClearPageInkIfAny();
  void ClearCommand(int32_t type);
  void ClearDrawDataMItemClick() { ClearCommand(1); }

  // --- Fields: the board (set by the engine) ---
  TObj* PageContainer = nullptr;
  int32_t BoardWidth = 0;
  int32_t BoardHeight = 0;

  // --- Fields: caches and the active map ---
  std::optional<std::vector<std::unique_ptr<TKRDrawDataCache>>> CacheList;  // most recently used first
  TKRDrawDataCache* ActiveCache = nullptr;
  uint8_t* ActiveInkMap = nullptr;
  int32_t InkWidth = 0;
  int32_t InkHeight = 0;
  int32_t InkBufferSize = 0;  // w * (h + 2): from an ink byte to its change byte
  bool InkDirty = false;
  bool InkEverChanged = false;

  // --- Fields: the run board's decoded map ---
  InkBuffer OtherInkMap;
  TObj* OtherInkRoot = nullptr;  // the document it was decoded from
  int32_t OtherInkPage = -1;
  int32_t OtherInkWidth = 0;
  int32_t OtherInkHeight = 0;

  // --- Fields: brush and strokes ---
  double BrushRadius = 0;
  int32_t BrushReach = 0;
  double BrushOuterSq = 0;
  double BrushInnerSq = 0;
  double BrushEdgeSq = 0;
  int32_t StrokeInk = 0;
  uint8_t StrokeBlendInk = 0;
  double SegmentStartRadius = 0;
  double SegmentEndRadius = 0;
  uint8_t InkTouched = 0;
  uint8_t AxisLockVertical = 0;
  TRect StrokeBounds;
  InkBuffer StrokeMask;     // stroke centre line (192), map size
  InkBuffer AltStrokeMask;  // 1 where a translucent or ruled stroke already painted
  InkBuffer CutMask;        // when set, dabs paint into it instead of the map
  // Pen widths: 0..9 eraser sizes, 10..17 and 18..25 by width index, 26..33 by size index.
  std::array<double, 34> WidthTables = {1,  2, 4, 8, 12, 16, 20, 24, 28, 32, 1,  1.5, 2,  3,  5,  10, 20,
                                        30, 1, 2, 3, 5,  10, 20, 40, 2,  10, 15, 20,  25, 30, 35, 40, 45};

  // --- Fields: drop-pen dynamics ---
  int32_t DynLevel = 0;  // 0..4096
  int32_t DynLastX = 0;
  int32_t DynLastY = 0;
  int32_t DynVelX = 0;
  int32_t DynVelY = 0;
  int32_t DynSpeed = 0;
  uint32_t DynLastTime = 0;

  // --- Fields: snapshot and previews ---
  InkBuffer InkSnapshot;  // (h + 2) * w + 4
  int32_t SnapshotWidth = 0;
  int32_t SnapshotHeight = 0;
  uint8_t SnapshotValid = 0;
  TRect SnapshotPendingRect;
  TRect InkChangedRect;
  InkBuffer CutOutlineMask;  // 2 * (h + 2) * w + 4
  int32_t CutOutlineWidth = 0;
  int32_t CutOutlineHeight = 0;
  TRect CutOutlineRect;
  std::array<int32_t, 2> PreviewSize = {0, 0};
  TRect PreviewRect;
  InkBuffer PreviewAfter;
  InkBuffer PreviewBefore;

 private:
  // Writes a cache back when it or the active map is dirty; false when the container refused it.
  bool SaveIfDirty(TKRDrawDataCache& cache);
  void Activate(TKRDrawDataCache& cache);

  // Type 7 of ClearCommand: the page's ink becomes its picture and its background 64-colour ink.
  void ExchangeInkAndBackground(TObj& container);
};

}  // namespace quillory
