// The pop-up buttons shown after a tool click, a part selection or a page drag: which kind shows, how
// many buttons it has, where the row goes and which points belong to it. Drawing, the release actions
// and the time-out live with the compositor, the release handling and the bar's periodic check.
#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "core/Clock.h"
#include "docfiles/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

constexpr int32_t kMaxFeedbackButtons = 6;
constexpr uint32_t kLongClickMs = 750;
constexpr int32_t kFeedbackPointLimit = 32767;

bool IsPartPopupKind(int32_t kind) { return kind == 6 || kind == 8; }

int32_t RoundedPixel(double v) { return static_cast<int32_t>(std::lround(v)); }

TRect GrownRect(const TRect& r, int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

TRect UnitedRect(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool IsSelfOrInside(const TObj* part, const TObj* container) {
  for (const TObj* p = part; p != nullptr; p = p->parent)
    if (p == container) return true;
  return false;
}

}  // namespace

bool TKRExeDM::ShowsTwoToolButtons() const {
  return ShellService().TranslucentDisplay() && Container != nullptr &&
         Container->GetPageWindowMode(Container->pageIndex) == 1;
}

int32_t TKRExeDM::FeedbackButtonsOf(int32_t kind) const {
  switch (kind) {
    case 1:
    case 2:
    case 3:
      return ShowsTwoToolButtons() ? 2 : 1;
    case 5:
      return 2;
    case 6:
      return HasPartHierarchy(RunService().ActivePart()) ? 6 : 5;
    case 7:
      return 4;
    case 8:
      return 3;
    case 4:
    case 9:
    case 10:
    case 11:
      return 1;
    default:
      return 0;
  }
}

void TKRExeDM::StartFeedback(int32_t kind, int32_t x, int32_t y) {
  const int32_t count = FeedbackButtonsOf(kind);
  if (count == 0 || ModeFlags().player) return;
  const int32_t options = Settings.OperationFlags;
  if (IsPartPopupKind(kind) ? (options & kOptNoPartPopupButtons) != 0 : (options & kOptToolPopupButtons) == 0)
    return;
  ShellServices& shell = ShellService();
  if (kind != 11 && shell.PageStateSnapshotActive() && Tool == pointer::kArrow) return;
  FeedbackStartTick = TickCount() | 1;
  // The point travels packed in 16 bits a coordinate: a pointer far off the board stands at that edge.
  x = std::clamp(x, -kFeedbackPointLimit, kFeedbackPointLimit);
  y = std::clamp(y, -kFeedbackPointLimit, kFeedbackPointLimit);
  FeedbackX = x;
  FeedbackY = y;
  // Over a part that takes the click the pen shows nothing, unless the pointer is reduced to a dot that
  // is not showing.
  if (kind == 3 && HoverOnPart &&
      !(Settings.HidePointer && shell.CurrentCursor() != ShellServices::BoardCursor::Hidden))
    return;
  if (kind == 2 || kind == 3 || kind == 6 || kind == 9) ink.KeepPreviewRegion();
  FeedbackKind = static_cast<uint8_t>(kind);
  FeedbackButtonCount = count;
  PlaceFeedbackButtons(kind, count, x, y);
  FeedbackHit = -1;
}

void TKRExeDM::PlaceFeedbackButtons(int32_t kind, int32_t count, int32_t x, int32_t y) {
  // The buttons take the size of the tool bar's: slot 0's scale from face to window pixels.
  const double sx = ButtonTransforms[0][6], sy = ButtonTransforms[0][10];
  const int32_t viewWidth = Board ? Board->width() : ShellService().ClientSize().first;
  double cx = x, cy = y;
  if (cy - 100 * sy < 0) {
    cy = 100 * sy;
    const double aside = count * 50 * sx / 2 + 100 * sx;
    cx += 2 * x < viewWidth ? aside : -aside;
  }
  // Six buttons reach from 125 sx left of the point to 175 sx right of it; the whole row stays in view.
  const double leftReach = count == kMaxFeedbackButtons ? 125 * sx : count * 25 * sx;
  const double rightReach = count == kMaxFeedbackButtons ? 175 * sx : count * 25 * sx;
  cx = std::max(cx, leftReach);
  cx = std::min(cx, viewWidth - rightReach);

  FeedbackButtonRects.fill({});
  TRect bounds;
  for (int32_t i = 0; i < count; ++i) {
    const double left = kind == 11 ? 25 * sx
                        : i == 5   ? cx + 125 * sx
                                   : cx - 25 * sx * std::min(count, 5) + 50 * sx * i;
    const double top = kind == 11 ? 25 * sy : cy - 100 * sy;
    const TRect button{RoundedPixel(left), RoundedPixel(top), RoundedPixel(left + 50 * sx),
                       RoundedPixel(top + 50 * sy)};
    FeedbackButtonRects[static_cast<size_t>(i)] = button;
    bounds = UnitedRect(bounds, button);
  }
  if (!FeedbackBounds.IsEmpty()) InvalidateRect(FeedbackBounds);
  FeedbackBounds = bounds;
  InvalidateRect(FeedbackBounds);
  const int32_t margin = RoundedPixel(25 * sx);
  FeedbackRect = UnitedRect(GrownRect(bounds, margin),
                            GrownRect({FeedbackX, FeedbackY, FeedbackX + 1, FeedbackY + 1}, margin));
}

void TKRExeDM::ClearFeedback() {
  if (FeedbackKind == 0) return;
  if (!FeedbackBounds.IsEmpty()) InvalidateRect(FeedbackBounds);
  FeedbackKind = 0;
  FeedbackButtonCount = 0;
  FeedbackHit = -1;
  FeedbackBounds = {};
  FeedbackRect = {};
}

void TKRExeDM::ShowClickFeedback(TObj* part, int32_t x, int32_t y) {
  ShellServices& shell = ShellService();
  if (ModeFlags().player || shell.IsListBoard()) return;
  if (DocfilesService().HoldsDropFromOtherWindow()) {
    ClearFeedback();
    return;
  }
  if (FeedbackKind != 0 || InputPadMode != 0) return;
  TObj* active = RunService().ActivePart();
  if (active != nullptr && IsSelfOrInside(part, active)) {
    TakeInkSnapshot();
    StartFeedback(6, x, y);
    return;
  }
  if (shell.LastReleaseTick() - shell.LastPressTick() > kLongClickMs) return;
  TakeInkSnapshot();
  int32_t kind = 2;
  if (Tool == pointer::kArrow) {
    if (part != nullptr) return;
    kind = ShowsTwoToolButtons() ? 1 : 2;
  } else if (pointer::IsPen(Tool)) {
    kind = 3;
  }
  StartFeedback(kind, x, y);
}

bool TKRExeDM::IsPointOnOverlay(int32_t x, int32_t y) {
  if (ModeFlags().player) return false;
  const int32_t count = std::clamp(FeedbackButtonCount, 0, kMaxFeedbackButtons);
  if (FeedbackKind != 0)
    for (int32_t i = 0; i < count; ++i)
      if (pointer::Contains(FeedbackButtonRects[static_cast<size_t>(i)], x, y)) return true;
  return InputPadMode != 0 && InputPadImage && pointer::Contains(InputPadImage->placeRect(), x, y);
}

}  // namespace quillory
