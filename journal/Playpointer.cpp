// The recorded pointer during playback: a copy of the recording part's pointer picture, moved by pointer
// entries and drawn on top of the board or an export frame, never placed on the board itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "board/Obj.h"
#include "core/Img.h"
#include "journal/Recobj.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Boardview.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// Pointer entries with this x carry a cursor shape in y; at or below kRemoteItemX they address the
// remote pointer items of a shared board.
constexpr int32_t kCursorShapeX = -16100;
constexpr int32_t kRemoteItemX = -15001;

TObj* BoardOf(TObj& part) { return part.root != nullptr ? part.root : &part; }

int32_t Trunc(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0 ? 2147483647 : -2147483647 - 1;
  return static_cast<int32_t>(v);
}

TRect Grown(const TRect& r, int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// The first hidden child that is not a sound part: the pointer picture ("$Pointer").
TObj* PointerSource(TObj& part) {
  for (const auto& child : part.children)
    if (child->hidden && child->kind != kindSound) return child.get();
  return nullptr;
}

// The copy's bounds at the scales, its top-left corner put at (x, y).
TRect PointerRectAt(TObj& copy, int32_t x, int32_t y, double scaleX, double scaleY) {
  const double sx = std::abs(copy.scaleX) * scaleX;
  const double sy = std::abs(copy.scaleY) * scaleY;
  const TRect bounds = copy.GetTreeBounds(&copy, sx, sy, false, false);
  return Shifted(bounds, x + Trunc(copy.width * sx * 0.5), y + Trunc(copy.height * sy * 0.5));
}

// The copy rendered at `page` into `rect` of `target` (placed coordinates) where it meets `clip`.
void DrawPointerCopy(TObj& copy, int32_t page, double scaleX, double scaleY, const TRect& rect,
                     const TRect& clip, TImg& target) {
  const TRect visible = Intersect(rect, clip);
  if (visible.IsEmpty()) return;
  const std::unique_ptr<TImg> image = TImg::CreateInRect(rect.left, rect.top, rect.right, rect.bottom);
  if (!image->HasPixels()) return;
  image->Fill(0);
  const double sx = std::abs(copy.scaleX) * scaleX;
  const double sy = std::abs(copy.scaleY) * scaleY;
  RenderService().DrawTreeToImage(copy, copy, *image, page, sx, sy, false);
  image->DrawTo(target, rect, 255);
}

}  // namespace

int32_t TRecObjData::PointerPage() const {
  const int32_t pages = PlayOverlay != nullptr ? PlayOverlay->PageCount() : 0;
  return std::clamp(PlayDrawPage, 0, std::max(pages - 1, 0));
}

TRect TRecObjData::PointerClientRect() {
  const BoardViewTransform& t = ViewTransform();
  const int32_t x = Trunc(PlayPointerX * t.scaleX - t.offsetX);
  const int32_t y = Trunc(-PlayPointerY * t.scaleY - t.offsetY);
  return PointerRectAt(*PlayOverlay, x, y, t.scaleX, t.scaleY);
}

void TRecObjData::ApplyPointer(JournalValue value) {
  const int32_t x = PointX(value);
  const int32_t y = PointY(value);
  if (x == kCursorShapeX) {
    PlayDrawPage = y;
    return;
  }
  // Remote pointer items have no drawing of their own here.
  if (x <= kRemoteItemX) return;
  WhiteboardServices& engine = WhiteboardService();
  TRect view, viewImage;
  if (!engine.GetViewRects(view, viewImage)) return;
  TObj* board = BoardOf(*Part);
  if (PlayOverlay == nullptr) {
    TObj* source = PointerSource(*Part);
    if (source == nullptr) return;
    PlayOverlay = TObj::Clone(*source, false, -1).release();
    RunService().MarkPartShown(*PlayOverlay);
    if (!PlayDrawRect.IsEmpty() && board == engine.CurrentDocument()) engine.InvalidateRect(PlayDrawRect);
    PlayDrawRect = TRect();
  }
  double px = x;
  double py = y;
  TObj* parent = Part->parent;
  if (parent != nullptr && parent != board && board->width > 0 && board->height > 0) {
    // Recorded on the parent's own area: scaled to it and carried through its placement to the board,
    // whose frames count y downward.
    px *= static_cast<double>(parent->width) / board->width;
    py = -py * parent->height / board->height;
    parent->LocalToAncestor(board, &px, &py, 1);
    py = -py;
  }
  PlayPointerX = Trunc(px - std::abs(PlayOverlay->EffectiveScaleX()) * PlayOverlay->width * 0.5);
  PlayPointerY = Trunc(py + std::abs(PlayOverlay->EffectiveScaleY()) * PlayOverlay->height * 0.5);
  const TRect shown = Grown(PointerClientRect(), 1);
  RunServices& run = RunService();
  if (run.OfflineRunActive() && board == run.RunningRoot()) {
    board->SetChangeFlags(board->changeFlags | 0x40);
  } else {
    if (!PlayDrawRect.IsEmpty() && board == engine.CurrentDocument()) engine.InvalidateRect(PlayDrawRect);
    engine.InvalidateRect(shown);
  }
  PlayDrawRect = shown;
}

void TRecObjData::DrawPointerOnBoard(TImg& image, const TRect& area) {
  if (PlayOverlay == nullptr) return;
  TRect view, viewImage;
  if (!WhiteboardService().GetViewRects(view, viewImage)) return;
  const TRect rect = PointerClientRect();
  PlayDrawRect =
      PlayDrawRect.IsEmpty()
          ? rect
          : TRect{std::min(PlayDrawRect.left, rect.left), std::min(PlayDrawRect.top, rect.top),
                  std::max(PlayDrawRect.right, rect.right), std::max(PlayDrawRect.bottom, rect.bottom)};
  const BoardViewTransform& t = ViewTransform();
  DrawPointerCopy(*PlayOverlay, PointerPage(), t.scaleX, t.scaleY, rect, Intersect(area, image.placeRect()),
                  image);
}

void TRecObjData::DrawPointerInFrame(TImg& frame) {
  if (PlayOverlay == nullptr) return;
  TObj* board = BoardOf(*Part);
  if (board->width <= 0 || board->height <= 0) return;
  const TRect frameRect = frame.placeRect();
  const int32_t fw = frameRect.Width(), fh = frameRect.Height();
  double view[4];
  int32_t x, y;
  double scaleX, scaleY;
  if (RunService().ViewZoomRect(view) && view[2] > view[0] && view[3] > view[1]) {
    const int32_t w = Trunc(fw / (view[2] - view[0]));
    const int32_t h = Trunc(fh / (view[3] - view[1]));
    const int32_t ox = Trunc((view[0] + view[2]) * w * 0.5 - w / 2);
    const int32_t oy = Trunc((view[1] + view[3]) * h * 0.5 - h / 2);
    x = Trunc(static_cast<double>(PlayPointerX) * w / board->width - ox);
    y = Trunc(-static_cast<double>(PlayPointerY) * h / board->height - oy);
    scaleX = static_cast<double>(w) / board->width;
    scaleY = static_cast<double>(h) / board->height;
  } else {
    x = Trunc(static_cast<double>(PlayPointerX) * fw / board->width);
    y = Trunc(-static_cast<double>(PlayPointerY) * fh / board->height);
    scaleX = static_cast<double>(fw) / board->width;
    scaleY = static_cast<double>(fh) / board->height;
  }
  const TRect rect = PointerRectAt(*PlayOverlay, x + frameRect.left, y + frameRect.top, scaleX, scaleY);
  DrawPointerCopy(*PlayOverlay, PointerPage(), scaleX, scaleY, rect, frameRect, frame);
}

void TRecObjData::FreePointerCopy() {
  // The copy is a root of its own (Clone without parent) unless it is the part itself.
  if (PlayOverlay != nullptr && PlayOverlay != Part && PlayOverlay->parent == nullptr)
    std::unique_ptr<TObj>{PlayOverlay}.reset();
  PlayOverlay = nullptr;
}

void TRecObjData::DropPointerCopy() {
  FreePointerCopy();
  if (!PlayDrawRect.IsEmpty()) WhiteboardService().InvalidateRect(PlayDrawRect);
  PlayDrawRect = TRect();
}

}  // namespace quillory
