// Zoom and magnifier: the stepped zoom of the wheel and the menu, zooming to a magnification around a
// point, the return to the whole page, the screen kept behind a magnified board, the eraser's size and a
// part's place on the screen, and the snap of the board to a whole page after a page drag.
#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Sysvar.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Zoom steps are powers of 1.5: log10(1.5) and its inverse.
constexpr double kLogStep = 0.1760913;
constexpr double kStepsPerDecade = 5.678872266829764;
// Eight steps reach 1.5^8, about 25.6, and the ninth, about 38.4, exceeds this limit, so ZoomAt
// refuses it. ZoomToRect does not consult the limit.
constexpr double kMaxMagnification = 26;
constexpr int32_t kPageDragState = 102;
constexpr int32_t kSnapPageCommand = 46;

// A wheel event that arrives while a step repaints must not start a second step inside it.
bool zoomStepRunning = false;

// The destructor clears the flag on each way out of ZoomAt. It clears it without looking at the
// former value, so a copy or a nested guard would end the block too early; copying is deleted and
// ZoomAt tests the flag before it makes a guard.
class ZoomStepGuard {
 public:
  ZoomStepGuard() { zoomStepRunning = true; }
  ~ZoomStepGuard() { zoomStepRunning = false; }
  ZoomStepGuard(const ZoomStepGuard&) = delete;
  ZoomStepGuard& operator=(const ZoomStepGuard&) = delete;
};

// Rounds down to an even number, for negative values too: 427.17 gives 426 and -3 gives -4.
int32_t EvenFloor(double v) {
  const auto n = static_cast<int32_t>(std::floor(v));
  return n - (n & 1);
}

int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

// A ratio of widths alone. Views have even widths, so the result is near a zoom step but seldom on
// it: a 426-pixel view of a 640-pixel board gives 1.502.
double TKRExeDM::Magnification() const {
  if (!Board || !IsZoomed() || ViewRect.Width() <= 0) return 1;
  return static_cast<double>(Board->width()) / ViewRect.Width();
}

// x and y are pixels of the board image. A menu step (explicitStep) ignores WheelMode; for the
// wheel, mode 2 turns pages and mode 1 does nothing.
void TKRExeDM::ZoomAt(bool zoomIn, int32_t x, int32_t y, bool explicitStep) {
  if (!ModeFlags().EditingTools || !Board || Settings.PageKeysDisabled() || zoomStepRunning) return;
  const ZoomStepGuard guard;
  if (!explicitStep && Settings.WheelMode == 2) {
    if (Container == nullptr) return;
    if (zoomIn && Container->pagePos > 0)
      RunService().StepPage(*Container, -1);
    else if (!zoomIn && Container->pagePos < Container->PageCount() - 1)
      RunService().StepPage(*Container, 1);
    return;
  }
  // A target still waiting in ZoomBackRect must first be taken over by CompleteZoomAnimation.
  // Until then ViewRect holds the old view, and a new step would start from the wrong
  // magnification.
  if ((!explicitStep && Settings.WheelMode == 1) || ZoomBackValid) return;

  const double W = Board->width(), H = Board->height();
  const TRect whole = Board->placeRect();
  const double m0 = Magnification();
  // Finds the image point under the pointer. With a view from 160 to 480 on a 640-pixel board, x =
  // 100 gives 160 + 100 * 320 / 640 = 210.
  const double px = ViewRect.left + x * static_cast<double>(ViewRect.Width()) / W;
  const double py = ViewRect.top + y * static_cast<double>(ViewRect.Height()) / H;
  // Rounds to the nearest whole step, so the error of even view widths does not add up over
  // several steps: 1.502 gives k = 1, and a step in then gives 2.25. A step out from k = 1 has the
  // exponent 0 and yields exactly 1, which the comparisons with 1 below rely on.
  const double k = std::floor(std::log10(m0) * kStepsPerDecade + 0.5);
  double m = std::pow(10.0, k * kLogStep + (zoomIn ? kLogStep : -kLogStep));
  if (zoomIn && m > kMaxMagnification) return;
  if (!zoomIn && m < 1) {
    if (m0 == 1) return;
    m = 1;
  }

  const int32_t width = EvenFloor(W / m + 0.5);
  const int32_t height = EvenFloor(H / m + 0.5);
  // Chooses the left edge that keeps the pointed image point under the pointer. From the whole
  // 640-pixel board with x = 400 and a new width of 426, it is 400 - 400 * 426 / 640 = 133.75,
  // rounded to 134.
  const auto left = static_cast<int32_t>(std::floor(px - x * width / W + 0.5));
  const auto top = static_cast<int32_t>(std::floor(py - y * height / H + 0.5));
  // Near the border the view stays inside the board, at the price of the pointed spot moving. The
  // inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  const int32_t l = std::clamp(left, 0, std::max(Board->width() - width, 0));
  const int32_t t = std::clamp(top, 0, std::max(Board->height() - height, 0));
  // Full size takes the board's own rectangle, because the even rounding would cut a 641-pixel
  // board to 640.
  const TRect target = m == 1 ? whole : TRect{l, t, l + width, t + height};

  // The first step in and the last step out change ViewRect at once. Steps between two zoomed
  // views only store a target, which CompleteZoomAnimation applies later.
  if ((zoomIn && m0 == 1) || (!zoomIn && m == 1)) {
    const TRect old = ViewRect;
    ViewRect = target;
    if (zoomIn) UpdateZoomBackground();
    JournalService().NotifyViewChanged(ViewRect, BoardWidth, BoardHeight, nullptr, old);
    LayoutToolbar();
  } else {
    ZoomBackRect = target;
    ZoomBackValid = true;
  }
  ZoomStartRect = whole;
  InvalidateRect(whole);
  ShellService().RequestBoardUpdate();
}

// Items other than kZoom100 and kZoomIn zoom out. The step is centred on the cursor, or on the
// middle of the window when the cursor is not over the board.
void TKRExeDM::ZoomMItemClick(int32_t item) {
  if (item == kZoom100) {
    ResetZoom();
    return;
  }
  ShellServices& shell = ShellService();
  const auto [w, h] = shell.ClientSize();
  const auto [x, y] = shell.CursorOverBoard().value_or(std::pair{w / 2, h / 2});
  ZoomAt(item == kZoomIn, x, y, true);
}

void TKRExeDM::FullScreenMItemClick() { ShellService().FullScreenMItemClick(); }

// dx and dy count from the press, so the shift is applied to ViewRectAtPress; adding it to the
// current view would count earlier moves again. ViewRect itself is left alone and the new place is
// handed over in RequestedViewRect.
void TKRExeDM::PanView(double dx, double dy) {
  if (!Board) return;
  const TRect start = ViewRectAtPress;
  const int64_t imageW = Board->width(), imageH = Board->height();
  if (start.Width() <= 0 || start.Height() <= 0 || imageW <= 0 || imageH <= 0) return;
  // The content follows the pointer: a drag to the right shows what lies further left.
  double ox = -(static_cast<double>(ViewRect.Width()) / static_cast<double>(imageW)) * dx;
  double oy = -(static_cast<double>(ViewRect.Height()) / static_cast<double>(imageH)) * dy;
  // Limits the shift to the room left at the press. A view from 160 to 480 on a 640-pixel board
  // may move by -160 to 160; a drag of 100 gives -50, so the view becomes 110 to 430. The lower
  // bound is applied last, so the left and top edges win if the view does not fit.
  ox = std::max(std::min(ox, static_cast<double>(imageW - start.right)), static_cast<double>(-start.left));
  oy = std::max(std::min(oy, static_cast<double>(imageH - start.bottom)), static_cast<double>(-start.top));
  TRect moved = Shifted(start, static_cast<int32_t>(std::trunc(ox)), static_cast<int32_t>(std::trunc(oy)));
  if (moved.left < 0) moved = Shifted(moved, -moved.left, 0);
  if (moved.top < 0) moved = Shifted(moved, 0, -moved.top);
  if (moved == ViewRect) return;
  RequestedViewRect = moved;
  ViewRequested = true;
  InvalidateRect(Board->placeRect());
}

void TKRExeDM::ResetZoom() {
  if (!IsZoomed()) return;
  const TRect old = ViewRect;
  ViewRect = Board->placeRect();
  JournalService().NotifyViewChanged(ViewRect, BoardWidth, BoardHeight, nullptr, old);
  LayoutToolbar();
  ZoomStartRect = ViewRect;
  InvalidateRect(ViewRect);
  ShellService().RequestBoardUpdate();
}

// The flag is cleared before the board is tested, so a target left without a board is dropped and
// not applied to a later one.
void TKRExeDM::CompleteZoomAnimation() {
  if (!ZoomBackValid) return;
  ZoomBackValid = false;
  if (!Board) return;
  const TRect old = ViewRect;
  // The target was computed for the board as it was then. If it no longer meets the present board
  // at all, the whole board is shown.
  ViewRect = Intersect(ZoomBackRect, Board->placeRect()).IsEmpty() ? Board->placeRect() : ZoomBackRect;
  UpdateZoomBackground();
  JournalService().NotifyViewChanged(ViewRect, BoardWidth, BoardHeight, nullptr, old);
  LayoutToolbar();
  InvalidateRect(Board->placeRect());
}

// Brings the page point (pageX, pageY) under the window point (clientX, clientY). With m = -1 it
// just reports the magnification, and a refused request returns that too; otherwise the result is
// 1. A waiting step is finished first so that m0 describes the settled view.
double TKRExeDM::ZoomToRect(double m, double clientX, double clientY, double pageX, double pageY) {
  CompleteZoomAnimation();
  const double m0 = Magnification();
  if (m == -1 || !Board) return m0;
  const int32_t W = Board->width(), H = Board->height();
  const TRect whole = Board->placeRect();
  TRect next = whole;
  double m1 = 1;
  if (m != 1) {
    // Magnifications below 1, or pages without size, have no view to show.
    if (!(m > 0) || Container == nullptr || Container->width <= 0 || Container->height <= 0) return m0;
    const int32_t w = std::max(EvenFloor(std::nearbyint(W / m + 0.5)), 2);
    // The magnification is taken again from the rounded width, so that height and position use the
    // scale really shown. For W = 640 and m = 3, w is 214 and m1 about 2.99. The minimum of 2
    // keeps this division valid for huge m.
    m1 = static_cast<double>(W) / w;
    const int32_t h = std::max(EvenFloor(std::nearbyint(H / m1 + 0.5)), 2);
    const double u = static_cast<double>(W) / Container->width * m1;
    const double v = static_cast<double>(H) / Container->height * m1;
    const double dx = pageX * u - clientX;
    const double dy = pageY * v - clientY;
    // Page coordinates count from the page centre, client ones from the window corner. With W and
    // page width 640, m1 = 2, pageX = 50 and clientX = 320, dx is -220 and cx is 370; the view
    // starts at 210, and image point 370 appears at (370 - 210) * 2 = 320.
    const double cx = (W / 2 + dx) / m1 + W / 2;
    const double cy = (H / 2 + dy) / m1 + H / 2;
    next = {Nearest(cx - w / 2), Nearest(cy - h / 2), 0, 0};
    next.right = next.left + w;
    next.bottom = next.top + h;
    if (next.right > W) next = Shifted(next, W - next.right, 0);
    if (next.bottom > H) next = Shifted(next, 0, H - next.bottom);
    if (next.left < 0) next = Shifted(next, -next.left, 0);
    if (next.top < 0) next = Shifted(next, 0, -next.top);
  }
  if (next == ViewRect) return 1;

  const bool atOnce = m >= m0 ? m0 == 1 : m1 == 1;
  if (atOnce) {
    const TRect old = ViewRect;
    ViewRect = next;
    if (m >= m0) UpdateZoomBackground();
    JournalService().NotifyViewChanged(ViewRect, BoardWidth, BoardHeight, nullptr, old);
    LayoutToolbar();
  } else {
    ZoomBackRect = next;
    ZoomBackValid = true;
  }
  ZoomStartRect = whole;
  InvalidateRect(whole);
  ShellService().RequestBoardUpdate();
  return 1;
}

// Captures once when the board becomes zoomed and keeps that picture through further steps. A call
// with the board unzoomed clears the flag, so the next zoom captures again.
void TKRExeDM::UpdateZoomBackground() {
  if (!IsZoomed()) {
    ScreenBehindCaptured = false;
  } else if (!ScreenBehindCaptured) {
    ShellService().CaptureScreenBehind();
    ScreenBehindCaptured = true;
  }
}

TRect TKRExeDM::PartScreenRect(TObj& part, bool small) {
  const BoardViewTransform& view = ViewTransform();
  TRect r = part.GetBoundsRect(Container, view.scaleX, view.scaleY, nullptr);
  double left = r.left - view.offsetX, top = r.top - view.offsetY;
  double right = r.right - view.offsetX, bottom = r.bottom - view.offsetY;
  bool fixedText = false;
  if (part.kind == kindText) {
    const KindHandlers& k = KindTable(part.kind);
    // Text without kind data or without the IsAutoSized handler counts as fixed, and keeps its
    // full rectangle even when small is asked for.
    fixedText = !(part.kindData && k.IsAutoSized && k.IsAutoSized(*part.kindData));
  }
  if (small && !fixedText) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    left = cx - 16;
    top = cy - 16;
    right = cx + 16;
    bottom = cy + 16;
  }
  ShellServices& shell = ShellService();
  const auto [sl, st] = shell.ClientToScreen(Nearest(left), Nearest(top));
  const auto [sr, sb] = shell.ClientToScreen(Nearest(right), Nearest(bottom));
  return {sl, st, sr, sb};
}

int32_t TKRExeDM::GetEraserSize() {
  // Eraser sizes are the first ten widths; an index from damaged settings erases with the thinnest.
  const int32_t index = Settings.PenWidthIndex[5];
  const double width = index >= 0 && index < 10 ? ink.WidthTables[index] : 1.0;
  int64_t size = std::lround(width);
  if (IsZoomed() && Board->width() > 0) {
    const int64_t W = Board->width();
    // Scales to image pixels and rounds to nearest in whole numbers: size 5 with a 320-pixel view
    // of 640 gives (3200 + 640) / 1280 = 3. Small sizes can reach 0 here, hence the minimum of 1
    // below.
    size = (2 * size * ViewRect.Width() + W) / (2 * W);
  }
  return static_cast<int32_t>(std::max<int64_t>(size, 1));
}

// --- Page drag ---

void TKRExeDM::FinishTransformDrag(int32_t flag) {
  // Other gestures are left running. The state is cleared before posting, so a second call for the
  // same drag posts nothing.
  if (GestureState != kPageDragState) return;
  GestureState = 0;
  ShellService().PostCommand(kSnapPageCommand, nullptr, flag);
}

// Sets a view directly without telling the journal, unlike ResetZoom. When the view changes, a
// waiting zoom target is dropped, or CompleteZoomAnimation would overwrite the restored view.
void TKRExeDM::RestoreViewRect(bool wholePage, const TRect& rect) {
  if (!Board) return;
  const TRect page = Board->placeRect();
  const TRect next = wholePage ? page : rect;
  if (next == ViewRect) return;
  ViewRect = next;
  UpdateZoomBackground();
  ZoomBackValid = false;
  InvalidateRect(page);
  ModeFlags().UpdateNeeded = true;
  LayoutToolbar();
}

void TKRExeDM::PageDragFeedback() {
  StartFeedback(8, ReleaseX, ReleaseY);
  if (Container != nullptr) Container->MarkChanged();
}

void TKRExeDM::SnapPageAfterDrag(bool force) {
  if (Container == nullptr) return;
  TObj& k = *Container;
  const double s = PagePosAtPress;
  const double q = PagePosDragged;
  // A drag from a whole page tolerates less than 0.05: from 2 to 2.03 counts as not moved. From a
  // position between pages the value must be exactly equal.
  const bool notMoved = force || (s == std::floor(s) ? std::fabs(q - s) < 0.05 : q == s);
  double t = s;
  if (!notMoved && PageDragDirection == 1) t = std::ceil(q);
  if (!notMoved && PageDragDirection == 2) t = std::floor(q);
  const double n = std::nearbyint(s);
  // One drag turns at most one page: from 2 to 4.2 in direction 1, ceil gives 5 and the clamp 3.
  // Negative targets have already become 0.
  t = std::clamp(std::max(t, 0.0), n - 1, n + 1);

  // The position is copied before SetPagePos changes it, since the journal is told the old value
  // afterwards.
  const OldPagePos old{k.pagePos, -1};
  // A target past the end goes to the last page first and leaves the next move to NextPage: with
  // three pages and t = 3, the position is set to 2.
  if (t >= k.PageCount()) {
    k.SetPagePos(k.PageCount() - 1);
    NextPage();
  } else {
    k.SetPagePos(t);
  }
  PageDragDirection = -1;
  JournalService().NotifyPropertyChanged(k, SysVarCode::PagePos, nullptr, OldValue(old), -1);
  k.MarkChanged();
  if (Board) InvalidateRect(Board->placeRect());
  ShellService().InvalidateBoard();
  if (notMoved || k.pagePos == s) PageDragFeedback();
}

}  // namespace quillory
