// The ink snapshot (one-step undo of pens and eraser, stroke previews, regions of strokes removed again)
// and the clearing commands of the board.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// A page's window mode showing the desktop behind a transparent board window.
constexpr int32_t kDesktopWindowMode = 1;

// Background parts (captured backgrounds and the like) have a layer mode above 5.
int32_t LayerMode(const TObj& part) { return part.anim.dragFlags & 0x0F; }

// Counts only the visible rows, width * height in 64 bits. The two zero margin rows below them are
// left out, so copies and scans sized by this never touch them.
uint64_t MapPixels(const InkLayer& ink) { return static_cast<uint64_t>(ink.InkWidth) * ink.InkHeight; }

// Looks for a non-zero byte and stops at the first one found; a missing map counts as having no
// ink.
bool HasInk(const InkLayer& ink) {
  const uint8_t* map = ink.ActiveInkMap;
  return map != nullptr && std::any_of(map, map + MapPixels(ink), [](uint8_t b) { return b != 0; });
}

// The snapshot can stand in for the active map: it holds a copy of a map of the same size.
bool SnapshotUsable(const InkLayer& ink) {
  // The sizes must match because map and snapshot are addressed with the same index. With another
  // row width, one index would name two different pixels.
  return ink.SnapshotValid == 1 && ink.InkSnapshot && ink.ActiveInkMap != nullptr &&
         ink.SnapshotWidth == ink.InkWidth && ink.SnapshotHeight == ink.InkHeight;
}

// `r` becomes the rectangle holding both; an empty rectangle (left = right) holds nothing.
void GrowBy(TRect& r, const TRect& by) {
  // Emptiness is judged by left and right alone. Growing {0, 0, 4, 4} by {10, 2, 12, 3} gives {0,
  // 0, 12, 4}, which also covers the gap between them.
  if (by.left == by.right) return;
  r = r.left == r.right ? by
                        : TRect{std::min(r.left, by.left), std::min(r.top, by.top),
                                std::max(r.right, by.right), std::max(r.bottom, by.bottom)};
}

// The active cache comes first, since the ink being changed belongs to its page even if the
// container's page index differs.
int32_t ActivePage(const InkLayer& ink) {
  if (ink.ActiveCache != nullptr) return ink.ActiveCache->page;
  return ink.PageContainer != nullptr ? ink.PageContainer->pageIndex : 0;
}

// The first index in [from, to) where the rows differ, `to` when none: whole blocks are compared first.
int32_t FirstDifference(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to) {
  constexpr int32_t kBlock = 64;
  while (from < to) {
    const int32_t n = std::min(kBlock, to - from);
    // Once a block is known to differ, the byte loop inside needs no bound: it must stop within
    // that block.
    if (std::memcmp(a + from, b + from, static_cast<size_t>(n)) != 0) {
      while (a[from] == b[from]) ++from;
      return from;
    }
    from += n;
  }
  return to;
}

// One past the last index in [from, to) where the rows differ, `from` when none.
int32_t LastDifference(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to) {
  constexpr int32_t kBlock = 64;
  while (to > from) {
    const int32_t n = std::min(kBlock, to - from);
    // Blocks are taken from the end backwards, so the first one that differs holds the last
    // difference, and the byte loop stops inside it.
    if (std::memcmp(a + to - n, b + to - n, static_cast<size_t>(n)) != 0) {
      while (a[to - 1] == b[to - 1]) --to;
      return to;
    }
    to -= n;
  }
  return from;
}

}  // namespace

TRect DifferenceBox(const uint8_t* a, const uint8_t* b, int32_t width, int32_t height) {
  // The box starts inside out, so the first differing row is searched over its full width. With
  // width 8, if row 2 differs at columns 3 and 5, the sides become 3 and 6. If row 4 then differs
  // only at column 4, just columns 0..2 and 6..7 are searched, and the result is {3, 2, 6, 5}.
  TRect box{width, height, 0, 0};
  // Must come before the cast to size_t, which would turn a negative width into a huge row length.
  if (width <= 0 || height <= 0) return {};
  const auto w = static_cast<size_t>(width);
  for (int32_t j = 0; j < height; ++j) {
    const uint8_t* rowA = a + j * w;
    const uint8_t* rowB = b + j * w;
    if (std::memcmp(rowA, rowB, w) == 0) continue;
    box.top = std::min(box.top, j);
    box.bottom = j + 1;
    // Only columns outside the box found so far can widen it.
    box.left = FirstDifference(rowA, rowB, 0, box.left);
    box.right = LastDifference(rowA, rowB, box.right, width);
  }
  // When no row differed, the box is still inside out; callers get a plain empty rectangle
  // instead.
  return box.IsEmpty() ? TRect{} : box;
}

namespace {

void ReportWholePage(const InkLayer& ink) {
  JournalService().NotifyDrawLayerChanged(nullptr, ActivePage(ink), nullptr, 1);
}

// Calls `visit(index)` for every pixel where the map differs from the snapshot, comparing whole rows
// first.
template <class Visit>
void ForEachDifference(const InkLayer& ink, Visit visit) {
  // Neither the pointers nor the sizes are checked here, so callers test SnapshotUsable first.
  // `visit` may change both bytes at its index, because each index is compared only once.
  const uint8_t* map = ink.ActiveInkMap;
  const uint8_t* snap = ink.InkSnapshot.get();
  const auto w = static_cast<size_t>(ink.InkWidth);
  for (int32_t j = 0; j < ink.InkHeight; ++j) {
    const size_t row = j * w;
    if (std::memcmp(map + row, snap + row, w) == 0) continue;
    for (size_t i = row; i < row + w; ++i)
      if (map[i] != snap[i]) visit(i);
  }
}

// Zeroes the active map, marking every erased pixel, and repaints and reports the page. Nothing for a
// map without ink.
bool EraseActiveInk(InkLayer& ink) {
  if (!HasInk(ink)) return false;
  ink.InkDirty = true;
  uint8_t* map = ink.ActiveInkMap;
  for (uint64_t i = 0; i < MapPixels(ink); ++i) {
    if (map[i] == 0) continue;
    // The change byte lies one plane after the ink byte. In a 100 x 50 map InkBufferSize is 100 *
    // 52 = 5200, so pixel (3, 2) has its ink at 203 and its mark at 5403.
    map[i + ink.InkBufferSize] |= 1;
    map[i] = 0;
  }
  // This rectangle is in board units, not map pixels; the map is twice as large with `HighResInk`.
  WhiteboardService().InvalidateRect({0, 0, ink.BoardWidth, ink.BoardHeight});
  ReportWholePage(ink);
  return true;
}

// Removes from the container's current page every part that `remove` picks, the last placed first.
template <class Pick>
void RemovePlacedParts(TObj& container, Pick remove) {
  // The parts are gathered before the first removal, so no iterator into the placement list is
  // held while RemoveFromPage runs.
  std::vector<TObj*> parts;
  if (const PlacementList* list = container.PageList(container.pageIndex))
    for (auto it = list->rbegin(); it != list->rend(); ++it)
      if ((*it)->part != nullptr && remove(*(*it)->part)) parts.push_back((*it)->part);
  for (TObj* part : parts) part->RemoveFromPage(container.pageIndex, nullptr);
}

}  // namespace

void ClearPagePicture(TObj& container) {
  // The old picture is kept untouched and a copy is cleared, because the journal is given both
  // after the new one is stored.
  const auto old = ReadPagePicture(container);
  if (!old) return;
  const auto cleared = TImg::CreateCopy(*old);
  cleared->Fill(0);
  StorePagePicture(container, *cleared);
  JournalService().NotifyImageChanged(container, *cleared, container.pageIndex, nullptr, *old);
}

// The colour order is reversed between the formats: ink has blue above red, the pixel has red
// above blue. Ink 0xC3 (alpha 3, red 3) becomes 0xFFFF0000.
uint32_t InkToArgb(uint8_t ink) {
  const uint32_t a = (ink >> 6) * 85, b = ((ink >> 4) & 3) * 85, g = ((ink >> 2) & 3) * 85,
                 r = (ink & 3) * 85;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

uint8_t ArgbToInk(uint32_t p) {
  // Rounds to the nearest of four levels: 0..42 give 0, 43..127 give 1, 128..212 give 2 and
  // 213..255 give 3. The values 0, 85, 170 and 255 made by InkToArgb therefore return to the same
  // ink byte.
  auto level = [](uint32_t v) { return (v * 3 + 127) / 255; };
  return static_cast<uint8_t>((level(p >> 24) << 6) + (level(p & 255) << 4) + (level((p >> 8) & 255) << 2) +
                              level((p >> 16) & 255));
}

// Null covers every way of having no page picture: a kind without page images, no container file,
// an empty stream name, or an image without pixels.
std::unique_ptr<TImg> ReadPagePicture(TObj& container) {
  auto stream = container.kindData ? KindTable(container.kind).GetPageImageStream : nullptr;
  TPFile* file = container.root != nullptr ? container.root->container.get() : nullptr;
  if (stream == nullptr || file == nullptr) return nullptr;
  const std::string name = stream(*container.kindData, container.pageIndex);
  if (name.empty()) return nullptr;
  TVFile pixels(file, name);
  const TRect box = CenteredRect(container.width, container.height);
  auto picture = TImg::CreateFromStreamRegion(&pixels, box, box);
  if (!picture || !picture->HasPixels()) return nullptr;
  return picture;
}

// Does nothing for a kind that has no SetPageImage function.
void StorePagePicture(TObj& container, const TImg& picture) {
  if (auto set = container.kindData ? KindTable(container.kind).SetPageImage : nullptr)
    set(*container.kindData, -1, picture, nullptr);
}

void MoveBackgroundPartsIntoPicture(TObj& container, TImg& picture) {
  std::vector<TObj*> parts;
  if (const PlacementList* list = container.PageList(container.pageIndex))
    for (auto it = list->rbegin(); it != list->rend(); ++it)
      if ((*it)->part != nullptr && LayerMode(*(*it)->part) > 5) parts.push_back((*it)->part);
  const TRect& place = picture.placeRect();
  // Parts are drawn from the end of the page list to its start, so where two overlap, the one
  // nearer the start is drawn later.
  for (TObj* part : parts) {
    const TRect bounds = part->GetTreeBounds(&container, 1, 1, false, false);
    auto image = TImg::CreateInRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (!image || !image->HasPixels()) continue;
    DrawTreeToImage(*part, container, *image, -1, 1, 1);
    // Bounds are relative to the container, while DrawTo is given a rectangle counted from the
    // picture's top left corner. For a picture placed at left -500, top -400, bounds {-100, -50,
    // 100, 50} become {400, 350, 600, 450}.
    image->DrawTo(picture,
                  {bounds.left - place.left, bounds.top - place.top, bounds.right - place.left,
                   bounds.bottom - place.top},
                  255);
  }
  // Removal waits until the drawing is done and picks parts by the same layer test as the loop
  // above.
  RemovePlacedParts(container, [](const TObj& part) { return LayerMode(part) > 5; });
}

void InkLayer::PrepareSnapshotBuffers() {
  // With an unchanged size this returns at once and leaves the snapshot's contents and validity
  // alone, so it can be called before every use.
  if (SnapshotWidth == InkWidth && SnapshotHeight == InkHeight) return;
  // New buffers hold nothing of the map: a swap before the next snapshot would wipe the page's ink.
  SnapshotValid = 0;
  InkSnapshot.reset();
  StrokeMask.reset();
  // The sizes stay zero until both buffers exist. That keeps SnapshotUsable false after a failure
  // and makes the size test above fail on the next call.
  SnapshotWidth = 0;
  SnapshotHeight = 0;
  const auto plane = InkPlaneBytes(InkWidth, InkHeight);
  if (!plane) return;
  InkSnapshot = AllocInkBuffer(*plane + 4);
  StrokeMask = AllocInkBuffer(*plane + 4);
  if (!InkSnapshot || !StrokeMask) {
    // Out of memory: no snapshot, so that undo and previews do nothing; the next call tries again.
    InkSnapshot.reset();
    StrokeMask.reset();
    return;
  }
  SnapshotWidth = InkWidth;
  SnapshotHeight = InkHeight;
  // The new buffer is all zeros, so the whole map is marked as pending and the next snapshot
  // copies everything.
  SnapshotPendingRect = {0, 0, InkWidth, InkHeight};
}

void InkLayer::NoteInkChanged(const TRect& rect) { GrowBy(InkChangedRect, rect); }

// Copies only what may have changed since the last snapshot: the pending rectangle joined with
// InkChangedRect. Pixels outside both are taken to be equal already, so code that writes to the
// map must have its area noted.
void InkLayer::TakeInkSnapshot() {
  PrepareSnapshotBuffers();
  // Cleared first so that the early return below leaves no snapshot that looks usable.
  SnapshotValid = 0;
  if (!InkSnapshot || ActiveInkMap == nullptr) return;
  SnapshotValid = 1;
  GrowBy(SnapshotPendingRect, InkChangedRect);
  const TRect& p = SnapshotPendingRect;
  // Widened by one pixel on each side, then cut to the map: {10, 10, 20, 20} is copied as {9, 9,
  // 21, 21}. An empty rectangle at the origin still copies pixel (0, 0).
  const TRect copy =
      Intersect({p.left - 1, p.top - 1, p.right + 1, p.bottom + 1}, {0, 0, InkWidth, InkHeight});
  if (copy == TRect{0, 0, InkWidth, InkHeight}) {
    std::memcpy(InkSnapshot.get(), ActiveInkMap, MapPixels(*this));
  } else if (!copy.IsEmpty()) {
    for (int32_t j = copy.top; j < copy.bottom; ++j) {
      const size_t at = static_cast<size_t>(j) * InkWidth + copy.left;
      std::memcpy(InkSnapshot.get() + at, ActiveInkMap + at, copy.Width());
    }
  }
  // Emptied only after the copy; the early return above keeps the pending area for the next
  // attempt.
  SnapshotPendingRect = {};
}

// Copies every pixel without consulting the change rectangles, and leaves the pending one as it
// was.
void InkLayer::TakeFullInkSnapshot() {
  PrepareSnapshotBuffers();
  SnapshotValid = 0;
  if (!InkSnapshot || ActiveInkMap == nullptr) return;
  SnapshotValid = 1;
  std::memcpy(InkSnapshot.get(), ActiveInkMap, MapPixels(*this));
}

// Exchanging the bytes makes this its own inverse: the first call undoes the last stroke, and a
// second call brings it back.
void InkLayer::SwapInkWithSnapshot() {
  if (!SnapshotUsable(*this)) return;
  InkDirty = true;
  uint8_t* snap = InkSnapshot.get();
  ForEachDifference(*this, [&](size_t i) {
    std::swap(ActiveInkMap[i], snap[i]);
    ActiveInkMap[i + InkBufferSize] |= 1;
  });
  WhiteboardService().InvalidateInkChanges();
  ReportWholePage(*this);
}

void InkLayer::UndoInkToolStroke() {
  const int32_t tool = WhiteboardService().BoardTool();
  if (tool >= kEraserTool && tool <= kLastPenTool) SwapInkWithSnapshot();
}

// Copies one way only. The snapshot keeps its contents, so unlike a swap, calling this again does
// not bring the discarded ink back.
void InkLayer::RevertInkToSnapshot() {
  if (!SnapshotUsable(*this)) return;
  InkDirty = true;
  WhiteboardService().InvalidateInkChanges();
  const uint8_t* snap = InkSnapshot.get();
  ForEachDifference(*this, [&](size_t i) {
    ActiveInkMap[i] = snap[i];
    ActiveInkMap[i + InkBufferSize] |= 1;
  });
  PrepareSnapshotBuffers();
  ReportWholePage(*this);
}

void InkLayer::MarkStraightStroke(bool close, int32_t pressX, int32_t pressY, int32_t x, int32_t y) {
  if (close) {
    // The closing line has to be in StrokeMask before the mask is copied below.
    MarkStrokeMask(pressX, pressY, x, y);
    const auto plane = InkPlaneBytes(InkWidth, InkHeight);
    CutOutlineMask = plane ? AllocInkBuffer(2 * *plane + 4) : nullptr;
    CutOutlineWidth = CutOutlineMask ? InkWidth : 0;
    CutOutlineHeight = CutOutlineMask ? InkHeight : 0;
    // Fills only the first of the two planes; the second stays zero. StrokeMask must have been
    // allocated for the present map size, as PrepareSnapshotBuffers does.
    if (CutOutlineMask && StrokeMask) std::memcpy(CutOutlineMask.get(), StrokeMask.get(), *plane + 4);
    CutOutlineRect = StrokeBounds;
  }
  KeepPreviewRegion();
}

void InkLayer::KeepPreviewRegion() {
  PreviewRect = {};
  PreviewAfter.reset();
  PreviewBefore.reset();
  PreviewSize = {InkWidth, InkHeight};
  if (!InkSnapshot || ActiveInkMap == nullptr || SnapshotWidth != InkWidth || SnapshotHeight != InkHeight)
    return;
  const TRect box = DifferenceBox(ActiveInkMap, InkSnapshot.get(), InkWidth, InkHeight);
  if (box.IsEmpty()) return;
  // The region is packed without gaps. A box {10, 20, 14, 23} takes 4 * 3 = 12 bytes in each
  // buffer, and map pixel (11, 21) is at offset 5.
  const auto bytes = static_cast<uint64_t>(box.Width()) * box.Height();
  PreviewAfter = AllocInkBuffer(bytes);
  PreviewBefore = AllocInkBuffer(bytes);
  if (!PreviewAfter || !PreviewBefore) {
    // Out of memory: no region is kept, and restoring it later does nothing.
    PreviewAfter.reset();
    PreviewBefore.reset();
    return;
  }
  // Set only once both buffers exist, so a non-empty rectangle means that there is a region to
  // restore.
  PreviewRect = box;
  for (int32_t j = box.top; j < box.bottom; ++j) {
    const size_t from = static_cast<size_t>(j) * InkWidth + box.left;
    const size_t to = static_cast<size_t>(j - box.top) * box.Width();
    std::memcpy(PreviewAfter.get() + to, ActiveInkMap + from, box.Width());
    std::memcpy(PreviewBefore.get() + to, InkSnapshot.get() + from, box.Width());
  }
}

void InkLayer::RestorePreviewRegion() {
  if (PreviewRect.IsEmpty() || !PreviewAfter || !PreviewBefore || PreviewSize[0] != InkWidth ||
      PreviewSize[1] != InkHeight || !SnapshotUsable(*this))
    return;
  // Where the stroke changed a pixel, the snapshot takes `values` (the region before or after it).
  auto putIntoSnapshot = [&](const uint8_t* values) {
    const uint8_t* before = PreviewBefore.get();
    const uint8_t* after = PreviewAfter.get();
    const int32_t w = PreviewRect.Width();
    for (int32_t j = PreviewRect.top; j < PreviewRect.bottom; ++j)
      for (int32_t i = 0; i < w; ++i) {
        const size_t at = static_cast<size_t>(j - PreviewRect.top) * w + i;
        // The box also encloses pixels the stroke did not touch; those keep the snapshot's own
        // value.
        if (before[at] != after[at])
          InkSnapshot[static_cast<size_t>(j) * InkWidth + PreviewRect.left + i] = values[at];
      }
  };
  // Follow a pixel that was 0 before the stroke and 0xC3 after it. The snapshot first gets 0, and
  // the swap then puts 0 into the map, which removes the stroke there.
  putIntoSnapshot(PreviewBefore.get());
  SwapInkWithSnapshot();
  PrepareSnapshotBuffers();
  TakeInkSnapshot();
  // Puts the removed stroke into the fresh snapshot, 0xC3 in the example, so that the next swap
  // draws it again.
  putIntoSnapshot(PreviewAfter.get());
}

bool InkLayer::ClearPageInkIfAny() {
  // Tested before the snapshot is taken, so clearing an empty page does not overwrite the snapshot
  // that undo would need.
  if (!HasInk(*this)) return false;
  TakeInkSnapshot();
  return EraseActiveInk(*this);
}

void InkLayer::ClearPageInk() { ClearPageInkIfAny(); }

void InkLayer::ClearCommand(int32_t type) {
  TObj* container = PageContainer;
  auto clearInk = [&] {
    // Must precede the erasing: type 2 gets the cleared ink back by swapping with this snapshot.
    TakeInkSnapshot();
    EraseActiveInk(*this);
  };
  switch (type) {
    case 1:
      clearInk();
      break;
    case 2:
      SwapInkWithSnapshot();
      break;
    case 3:
      // A selected part below the document root is removed on its own, and the page is then left
      // as it is.
      if (TObj* selected = RunService().ActivePart(); selected != nullptr && selected->parent != nullptr) {
        selected->RemoveFromPage(-2, nullptr);
        break;
      }
      clearInk();
      if (container == nullptr) break;
      RemovePlacedParts(*container, [](const TObj&) { return true; });
      ClearPagePicture(*container);
      container->MarkChanged();
      break;
    case 5:
      if (container == nullptr) break;
      RemovePlacedParts(*container, [](const TObj& part) { return LayerMode(part) > 5; });
      ClearPagePicture(*container);
      WhiteboardService().SetBoardBackColor(0xFFFFFF);
      if (container->root != nullptr && container->root->container)
        container->root->container->header.backgroundColor = 0xFFFFFF;
      container->MarkChanged();
      break;
    case 7:
      if (container != nullptr) ExchangeInkAndBackground(*container);
      break;
    case 8:
      JournalService().ClearUndoJournal();
      break;
    case 10:
      clearInk();
      if (container == nullptr) break;
      // Keeps the parts of layer modes 6 and 7 and removes all others, while type 11 removes mode
      // 6 alone.
      RemovePlacedParts(*container,
                        [](const TObj& part) { return LayerMode(part) != 6 && LayerMode(part) != 7; });
      container->MarkChanged();
      break;
    case 11:
      if (container == nullptr) break;
      RemovePlacedParts(*container, [](const TObj& part) { return LayerMode(part) == 6; });
      container->MarkChanged();
      break;
    default:
      break;
  }
  // Reached by every type, also an unknown one or one that stopped for lack of a container.
  JournalService().MarkUndoStep();
}

void InkLayer::ExchangeInkAndBackground(TObj& container) {
  if (container.GetPageWindowMode(container.pageIndex) == kDesktopWindowMode) {
    // The capture comes before the window mode is reset and before the page picture is read below.
    ShellService().CaptureTransparentBackground(container);
    container.SetPageWindowMode(0, nullptr);
  }
  auto background = ReadPagePicture(container);
  // Without a page picture the ink would have nowhere to go.
  if (!background || LoadPageInk() == nullptr) return;
  TakeInkSnapshot();
  // Draws into the in-memory picture only; the stored one is read again below as the canvas for
  // the ink.
  MoveBackgroundPartsIntoPicture(container, *background);

  auto picture = ReadPagePicture(container);
  if (!picture) return;
  const auto old = TImg::CreateCopy(*picture);
  ActiveCache->Resize(picture->width(), picture->height());
  // Resizing can replace the planes, so the active map and its size are fetched again before they
  // are used.
  if (LoadPageInk() == nullptr) return;
  const int32_t pw = picture->width(), ph = picture->height();
  for (int32_t j = 0; j < ph; ++j) {
    // Takes the nearest source row, as map and picture may differ in size: with 1600 map rows and
    // 800 picture rows, row 3 reads map row 6. This loop must finish before the next one
    // overwrites the ink.
    const uint8_t* source = ActiveInkMap + static_cast<size_t>(int64_t{InkHeight} * j / ph) * InkWidth;
    uint32_t* row = picture->Row(j);
    for (int32_t i = 0; i < pw; ++i) row[i] = InkToArgb(source[int64_t{i} * InkWidth / pw]);
  }
  StorePagePicture(container, *picture);
  container.MarkChanged();

  const int32_t bw = background->width(), bh = background->height();
  for (int32_t j = 0; j < InkHeight; ++j) {
    // Reads the picture kept in memory, since the stored one has already been replaced by the ink.
    const uint32_t* source = background->Row(static_cast<int32_t>(int64_t{bh} * j / InkHeight));
    uint8_t* row = ActiveInkMap + static_cast<size_t>(j) * InkWidth;
    for (int32_t i = 0; i < InkWidth; ++i) {
      const uint8_t ink = ArgbToInk(source[int64_t{i} * bw / InkWidth]);
      // Equal pixels are skipped, so only real changes are marked and make the ink dirty.
      if (ink == row[i]) continue;
      InkDirty = true;
      row[i] = ink;
      row[i + InkBufferSize] |= 1;
    }
  }
  JournalService().NotifyImageChanged(container, *picture, container.pageIndex, nullptr, *old);
  ReportWholePage(*this);
  LoadPageInk();
}

}  // namespace quillory
