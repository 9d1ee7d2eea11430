// The ink baseline of a journal: the copy of a page's ink layer that a recording records strokes against
// and that a recording or playback puts back under its change mask.
#include <algorithm>
#include <new>
#include <optional>

#include "board/Obj.h"
#include "core/Clock.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Orders baselines taken within the same millisecond.
uint64_t baselineSequence = 0;

bool TakenLater(const TRecObjData& a, const TRecObjData& b) {
  return a.InkTakenMs != b.InkTakenMs ? a.InkTakenMs > b.InkTakenMs : a.InkSequence > b.InkSequence;
}

}  // namespace

void TRecObjData::FreeBaseline() {
  std::vector<uint8_t>().swap(InkBase);
  InkMask = nullptr;
  InkTakenMs = 0;
  InkSequence = 0;
}

void TRecObjData::SnapshotDrawLayer(TObj* root) {
  if (!root || RunService().OfflineRunActive()) return;
  InkTick = TickCount();
  InkPage = root->pageIndex;
  const TKRDrawDataCache* cache = WhiteboardService().GetDrawDataCache(InkPage);
  FreeBaseline();
  if (!cache || !cache->InkPlane() || cache->width <= 0 || cache->height <= 0) return;
  const std::optional<uint64_t> plane = InkPlaneBytes(cache->width, cache->height);
  if (!plane) return;
  try {
    // Only the pixel bytes are copied and only the mask is cleared: the spare rows stay unused.
    InkBase.resize(*plane * 2 + 4);
  } catch (const std::bad_alloc&) {
    return;  // no baseline: strokes are not recorded
  }
  const size_t pixels = static_cast<size_t>(cache->width) * static_cast<size_t>(cache->height);
  std::copy_n(cache->InkPlane(), pixels, InkBase.data());
  InkMask = InkBase.data() + *plane;
  InkWidth = cache->width;
  InkHeight = cache->height;
  InkTakenMs = TheClock().NowMs();
  InkSequence = ++baselineSequence;
}

void TRecObjData::RestoreDrawLayer() {
  if (InkBase.empty()) return;
  WhiteboardServices& whiteboard = WhiteboardService();
  TKRDrawDataCache* cache = whiteboard.GetDrawDataCache(InkPage);
  if (!cache || !cache->InkPlane() || cache->width <= 0 || cache->height <= 0) return;
  if (cache->width != InkWidth || cache->height != InkHeight) ResizeBaseline(cache->width, cache->height);
  // Without memory for the resized baseline its pixels cannot go back onto this layer.
  if (cache->width != InkWidth || cache->height != InkHeight) return;
  const int32_t w = InkWidth, h = InkHeight;
  std::vector<uint8_t> marks;
  try {
    marks.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  uint8_t* layer = cache->InkPlane();
  TRect box{99999, 99999, 0, 0};
  for (int32_t y = 0; y < h; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) {
      const size_t k = row + static_cast<size_t>(x);
      if (!InkMask[k]) continue;
      layer[k] = InkBase[k];
      marks[k] = 1;
      if (cache->changePlane) cache->changePlane[k] = 1;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
             std::max(box.bottom, y + 1)};
    }
  }
  if (box.left < box.right) {
    ShareRestoredPixels(marks, box);
    const auto [boardWidth, boardHeight] = whiteboard.PageSize();
    if (boardWidth > 0 && boardHeight > 0 && (boardWidth != w || boardHeight != h)) {
      auto scale = [](int32_t v, int32_t to, int32_t from) {
        return static_cast<int32_t>(int64_t{v} * to / from);
      };
      box = Intersect({scale(box.left, boardWidth, w) - 2, scale(box.top, boardHeight, h) - 2,
                       scale(box.right, boardWidth, w) + 2, scale(box.bottom, boardHeight, h) + 2},
                      {0, 0, boardWidth, boardHeight});
    }
    JournalService().NotifyDrawLayerChanged(&box, InkPage, State == jsRecording ? nullptr : Part, 1);
    cache->dirty = true;
    if (Part->root && InkPage == Part->root->pageIndex)
      whiteboard.InvalidateRect(
          whiteboard.ViewToImageRect({box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}));
  }
  FreeBaseline();
}

void TRecObjData::ShareRestoredPixels(const std::vector<uint8_t>& marks, const TRect& box) {
  TCommToLXLinkF* hub = CommToLXLink();
  if (!hub) return;
  for (TObj* other : hub->GetAllRecorders()) {
    if (!other || other == Part || other->kind != kindRecording) continue;
    auto* journal = dynamic_cast<TRecObjData*>(other->kindData.get());
    if (!journal || journal->InkBase.empty() || !TakenLater(*journal, *this)) continue;
    if (journal->InkWidth != InkWidth || journal->InkHeight != InkHeight)
      journal->ResizeBaseline(InkWidth, InkHeight);
    if (journal->InkWidth != InkWidth || journal->InkHeight != InkHeight) continue;
    for (int32_t y = box.top; y < box.bottom; ++y)
      for (int32_t x = box.left; x < box.right; ++x) {
        const size_t k = static_cast<size_t>(y) * static_cast<size_t>(InkWidth) + static_cast<size_t>(x);
        if (marks[k]) journal->InkBase[k] = InkBase[k];
      }
  }
}

}  // namespace quillory
