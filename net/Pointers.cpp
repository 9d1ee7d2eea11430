// The other boards' pointers: placed from the positions their journal packets carry, drawn over the
// composed board image as small picture parts that stay outside the document and the run.
#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "net/Netf.h"
#include "parts/Imageobj.h"
#include "render/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// An x at or above this means "not shown": HidePointers writes it, and MovePointer stores such a
// position without drawing it.
constexpr double kHiddenFrom = 9999;
// Positions below this carry an event for the engine's hook instead of a pointer.
constexpr double kEventBelow = -15000;
constexpr int32_t kPointerSide = 32;
// A position further out than this lies off every board: it places nothing.
constexpr double kPositionLimit = 1e12;
constexpr int64_t kRectLimit = int64_t{1} << 30;

// A picture part of 32 x 32 filled with 0. It serves a board that has sent no look yet, and one
// whose look does not open.
std::unique_ptr<TObj> PlainPointer() {
  std::unique_ptr<TObj> part = TObj::CreateRoot("$Pointer", kindPicture);
  part->name = "$Pointer";
  part->width = part->height = kPointerSide;
  if (auto* pictures = dynamic_cast<TImageObjData*>(part->kindData.get())) {
    TImg empty(kPointerSide, kPointerSide);
    empty.Fill(0);
    pictures->SetPageImage(0, &empty, nullptr);
  }
  return part;
}

// Clamps before narrowing, so a far-off position ends at the limit instead of wrapping to a
// coordinate on the board.
int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp(v, -kRectLimit, kRectLimit)); }

// Half the part's drawn size, truncated.
std::pair<int64_t, int64_t> HalfSize(const TObj& part) {
  // A mirrored part has a negative scale but still a positive size, hence fabs. A width of 33 at
  // scale 1 gives 16.
  return {static_cast<int64_t>(part.width * std::fabs(part.scaleX) / 2),
          static_cast<int64_t>(part.height * std::fabs(part.scaleY) / 2)};
}

}  // namespace

// Finds the owner's entry or appends one without a part and with an empty drawn rectangle, so an
// owner has at most one entry.
TNetF::RemotePointer& TNetF::PointerOf(int32_t owner) {
  const auto found = std::find_if(Pointers.begin(), Pointers.end(),
                                  [&](const RemotePointer& p) { return p.owner == owner; });
  if (found != Pointers.end()) return *found;
  Pointers.push_back(RemotePointer{owner, nullptr, {}, 0, 0});
  return Pointers.back();
}

// Turns a page position, with its origin in the middle and y pointing up, into a pixel of the
// board image. On a 1000 x 800 page with a 500 x 400 image, (100, 200) becomes 100 * 500 / 1000 +
// 250 = 300 and -200 * 400 / 800 + 200 = 100.
std::optional<std::pair<int64_t, int64_t>> TNetF::PointerSpot(const RemotePointer& pointer) const {
  const TImg* board = WhiteboardService().BoardImage();
  if (board == nullptr || Root == nullptr || Root->width <= 0 || Root->height <= 0) return std::nullopt;
  // This has to precede the casts: converting NaN or a double beyond int64 is undefined behaviour.
  if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y) || std::fabs(pointer.x) > kPositionLimit ||
      std::fabs(pointer.y) > kPositionLimit)
    return std::nullopt;
  const int64_t bw = board->width(), bh = board->height();
  const auto x = static_cast<int64_t>(pointer.x), y = static_cast<int64_t>(pointer.y);
  return std::pair{x * bw / Root->width + bw / 2, -y * bh / Root->height + bh / 2};
}

// The part's bounds moved to its spot and widened by a pixel on each side. DrawPointers uses the
// same offset, so the two must change together.
TRect TNetF::PointerRect(const RemotePointer& pointer) const {
  const std::optional<std::pair<int64_t, int64_t>> spot = PointerSpot(pointer);
  if (!spot || !pointer.part) return {};
  TObj& part = *pointer.part;
  const TRect bounds =
      part.GetTreeBounds(&part, std::fabs(part.scaleX), std::fabs(part.scaleY), false, false);
  const auto [halfW, halfH] = HalfSize(part);
  const int64_t dx = halfW + spot->first, dy = halfH + spot->second;
  return {Saturated(bounds.left + dx - 1), Saturated(bounds.top + dy - 1), Saturated(bounds.right + dx + 1),
          Saturated(bounds.bottom + dy + 1)};
}

void TNetF::MovePointer(double x, double y, bool hasBlock, uint32_t pageId, int32_t sender) {
  WhiteboardServices& engine = WhiteboardService();
  if (x < kEventBelow) {
    // An x of -15004 gives code 3. Events are handled before the block and sender checks and touch
    // no pointer.
    const double code = -15001 - x;
    if (std::isfinite(code) && std::fabs(code) < 2e9 && std::isfinite(y))
      engine.RemotePointerEvent(static_cast<int32_t>(code), y * 0.0001);
    return;
  }
  if (!hasBlock || sender < 0 || sender > kStationLimit) return;
  // A NaN x gets past the event test above and is caught here. A pointer on another page than the
  // one shown counts as hidden too.
  const bool visible = std::isfinite(x) && std::isfinite(y) && x < kHiddenFrom && Root != nullptr &&
                       static_cast<int32_t>(pageId) == Root->GetPageId(Root->pageIndex);
  RemotePointer& pointer = PointerOf(sender);
  if (!pointer.part) pointer.part = PlainPointer();
  pointer.x = x;
  pointer.y = y;
  // The old place is repainted even when the pointer is now hidden; otherwise its last picture
  // would stay on screen.
  if (!pointer.drawn.IsEmpty()) engine.InvalidateRect(pointer.drawn);
  pointer.drawn = {};
  if (!visible) return;
  // One time serves all pointers, and only a visible move renews it.
  LastPointerUpdate = TickCount();
  pointer.drawn = PointerRect(pointer);
  if (!pointer.drawn.IsEmpty()) engine.InvalidateRect(pointer.drawn);
}

void TNetF::HidePointers() {
  for (RemotePointer& pointer : Pointers) {
    pointer.x = pointer.y = kHiddenFrom;
    if (!pointer.drawn.IsEmpty()) WhiteboardService().InvalidateRect(pointer.drawn);
    pointer.drawn = {};
  }
}

void TNetF::DrawPointers(TImg& target, const TRect& clip) {
  if (WhiteboardService().BoardImage() == nullptr) return;
  for (RemotePointer& pointer : Pointers) {
    if (!pointer.part || pointer.drawn.IsEmpty()) continue;
    const std::optional<std::pair<int64_t, int64_t>> spot = PointerSpot(pointer);
    const TRect shown = Intersect(pointer.drawn, clip);
    if (!spot || shown.IsEmpty()) continue;
    TObj& part = *pointer.part;
    const auto [halfW, halfH] = HalfSize(part);
    const int64_t dx = halfW + spot->first, dy = halfH + spot->second;
    // Back from board pixels to the part's own coordinates: with a spot at 300 and a half width of
    // 16, a left edge of 300 becomes -16.
    const TRect local{Saturated(shown.left - dx), Saturated(shown.top - dy), Saturated(shown.right - dx),
                      Saturated(shown.bottom - dy)};
    const std::unique_ptr<TImg> picture =
        TImg::CreateInRect(local.left, local.top, local.right, local.bottom);
    if (!picture || !picture->HasPixels()) continue;
    RenderService().DrawTreeToImage(part, part, *picture, part.pagePos, std::fabs(part.scaleX),
                                    std::fabs(part.scaleY), false);
    picture->DrawTo(target, shown, 255);
  }
}

void TNetF::PollRemoteDisplay() {
  if (State == 4 && SendBackground) SendBackgroundStrip();
  if (IsJoined()) RequestBackground();
  // Three seconds without a visible move from any board hide all pointers. The reset keeps this
  // from repeating on later polls.
  if (LastPointerUpdate && TickCount() - *LastPointerUpdate > 3000) {
    LastPointerUpdate.reset();
    HidePointers();
  }
  if (!IsSharingActive()) {
    // Hiding comes before clearing, because the drawn rectangles that need repainting are lost
    // with the entries.
    HidePointers();
    Pointers.clear();
    BackgroundHolder.reset();
    LastBackgroundPage = -1;
    BackgroundPresent = false;
  }
}

void TNetF::SetPointerLook(int32_t owner, NetSpan data) {
  RemotePointer& pointer = PointerOf(owner);
  pointer.part.reset();
  // The area of the old look is repainted first, since the new look may cover less.
  if (!pointer.drawn.IsEmpty()) WhiteboardService().InvalidateRect(pointer.drawn);
  if (!data.empty()) {
    // A look that does not open is no message box: another board sent it.
    const QuietMessageBoxes quiet;
    pointer.part = TObj::OpenFromStream(data);
  }
  if (!pointer.part) pointer.part = PlainPointer();
  // A shown pointer takes its new look, which may have another size, where it stands.
  if (!pointer.drawn.IsEmpty()) {
    pointer.drawn = PointerRect(pointer);
    if (!pointer.drawn.IsEmpty()) WhiteboardService().InvalidateRect(pointer.drawn);
  }
}

}  // namespace quillory
