// Pointer moves of the pen mode: strokes, outlines, panning, page swipes and drags, slides from tool-bar
// buttons, part copies and figure shapes; the hover test for ink and reacting parts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Clock.h"
#include "core/Pfile.h"
#include "journal/Services.h"
#include "parts/Figureobj.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

using pointer::Contains;
using pointer::HitsPart;
using pointer::IsPen;
using pointer::kArrow;
using pointer::kEraser;
using pointer::kPartCopyMargin;
using pointer::kRedo;
using pointer::kScissors;
using pointer::kUndo;

using Cursor = ShellServices::BoardCursor;

// Sent once when a slide from the undo or redo button begins, ahead of the signed distances.
constexpr int32_t kUndoJumpMark = 0x40000004;

// Edges count as shared, so areas that merely touch meet: one ending at x 10 meets one starting
// there. DrawStrokeStep relies on this to join neighbouring ink areas.
bool Meets(const TRect& a, const TRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The corners of an empty rectangle count too. MouseDrag uses this to stretch bounds to a single
// point, and DrawStrokeStep has to test for an empty area before joining.
TRect Union(const TRect& a, const TRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Whether the part lies in `container`'s tree.
bool IsInside(const TObj* part, const TObj* container) {
  // The container itself counts as inside; a null part does not.
  for (; part != nullptr; part = part->parent)
    if (part == container) return true;
  return false;
}

// Gives null for a missing part as well as for one whose data is not a figure's, so callers need a
// single test.
TDrawObjData* FigureOf(TObj* part) {
  return part != nullptr ? dynamic_cast<TDrawObjData*>(part->kindData.get()) : nullptr;
}

}  // namespace

// The part's transform to client pixels of the board window and the hit test of a client point on it.
bool pointer::HitsPart(const TObj& part, const TObj* container, int32_t x, int32_t y, int32_t margin) {
  // GetBoundsRect is called for its transform and its rectangle is dropped. The transform is asked
  // for at the current zoom, so the point gets the scroll added but is not divided by the zoom.
  ShellServices& shell = ShellService();
  const auto [scrollX, scrollY] = shell.ScrollOffset();
  const auto [zoomX, zoomY] = shell.ZoomFactors();
  DrawTransform t;
  part.GetBoundsRect(container, zoomX, zoomY, &t);
  const double px = x + scrollX, py = y + scrollY;
  return part.HitTest(container, t.toLocal.X(px, py), t.toLocal.Y(px, py), margin, t);
}

// Cuts the segment to the box by narrowing the range t0 to t1 of its length, one border at a time.
// From x -10 to 30 in a box from 0 to 20 the range becomes 0.25 to 0.75 and the ends 0 and 20. The
// ends change only when true is returned; a miss or a coordinate that is not finite leaves them
// alone.
bool TKRExeDM::ClipSegmentToBox(double& x0, double& y0, double& x1, double& y1, double left, double top,
                                double right, double bottom) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this border: it misses the box if it lies outside, and
    // otherwise the border sets no limit. This also avoids a division by zero.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
    if (t0 > t1) return false;
  }
  // The start is copied because x0 and y0 are overwritten before the end is worked out from them.
  const double sx = x0, sy = y0;
  x0 = sx + t0 * dx;
  y0 = sy + t0 * dy;
  x1 = sx + t1 * dx;
  y1 = sy + t1 * dy;
  return true;
}

// Draws from the last point to this one, then redraws the touched area and gathers it for an ink
// notice. StrokeLastX and StrokeLastY hold the end of the previous step in view coordinates. The
// caller must have checked that Board and Container exist.
void TKRExeDM::DrawStrokeStep(int32_t x, int32_t y) {
  auto [vx, vy] = ViewPoint(x, y);
  if (GestureState >= 14 && GestureState <= 18 && PenUsesAltMode()) {
    // A locked stroke follows the axis along which the pointer is farther from the press, a tie
    // counting as horizontal. From a press at (100, 100) the point (110, 140) gives a vertical
    // line.
    const bool vertical =
        std::abs(static_cast<int64_t>(x) - PressX) < std::abs(static_cast<int64_t>(y) - PressY);
    if (vertical != (ink.AxisLockVertical != 0)) {
      ink.AxisLockVertical = vertical ? 1 : 0;
      // When the axis changes, the line drawn so far is wrong as a whole: the ink goes back to the
      // snapshot, the once-per-stroke mask is emptied and drawing starts again at the press point.
      ink.RevertInkToSnapshot();
      if (ink.AltStrokeMask)
        std::memset(ink.AltStrokeMask.get(), 0, static_cast<size_t>(ink.InkHeight + 2) * ink.InkWidth);
      std::tie(StrokeLastX, StrokeLastY) = ViewPoint(PressX, PressY);
      ink.StrokeBounds = {PressX, PressY, PressX, PressY};
    }
    if (vertical) {
      vx = StrokeLastX;
    } else {
      vy = StrokeLastY;
    }
  }
  ink.InkDirty = true;
  if (BoardWidth <= 0 || BoardHeight <= 0 || ink.InkWidth <= 0 || ink.InkHeight <= 0) return;
  // Half pixels of the map; far-away points are brought onto the map (with the brush's reach around it)
  // before the segment is walked.
  const double sx = 2.0 * ink.InkWidth / BoardWidth, sy = 2.0 * ink.InkHeight / BoardHeight;
  double x0 = StrokeLastX * sx, y0 = StrokeLastY * sy, x1 = vx * sx, y1 = vy * sy;
  // Doubled because the segment is in half pixels. The box is wider than the map by this much, so
  // a segment just outside still leaves the part of the brush that reaches in.
  const double reach = 2.0 * (ink.BrushReach + 2);
  if (ClipSegmentToBox(x0, y0, x1, y1, -reach, -reach, 2.0 * ink.InkWidth + reach,
                       2.0 * ink.InkHeight + reach))
    ink.DrawStrokeSegment(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                          static_cast<int32_t>(y1));
  if (GestureState >= 14 && GestureState <= 18) {
    // The coordinates are already in half pixels, so a factor of 5 stores tenths of a map pixel.
    // The clamp keeps the casts within 32 bits.
    StrokePoints.push_back(static_cast<int32_t>(std::clamp(vx * sx * 5, -2e9, 2e9)));
    StrokePoints.push_back(static_cast<int32_t>(std::clamp(vy * sy * 5, -2e9, 2e9)));
  }
  // Converts the brush's reach from map to board pixels, with 2 more for the truncation: reach 6
  // on a map half the board's size gives 12 + 2 = 14.
  const int32_t growY = ink.BrushReach * BoardHeight / ink.InkHeight + 2;
  const int32_t growX = ink.BrushReach * BoardWidth / ink.InkWidth + 2;
  TRect box = Intersect({std::min(StrokeLastX, vx) - growX, std::min(StrokeLastY, vy) - growY,
                         std::max(StrokeLastX, vx) + growX, std::max(StrokeLastY, vy) + growY},
                        Board->placeRect());
  // Updated before the early return, so a step that leaves the board still moves the start of the
  // next one.
  StrokeLastX = vx;
  StrokeLastY = vy;
  if (box.IsEmpty()) return;
  // The box is in view coordinates, so under zoom it is converted before the window is redrawn.
  InvalidateRect(IsZoomed() ? ViewToImageRect(box.left, box.top, box.right, box.bottom, false) : box);
  // With a cut mask the stroke is an outline and not page ink, so no notice is due.
  if (ink.CutMask) return;
  // Ink notices go out once per run step and connected area.
  const auto step = static_cast<uint32_t>(RunService().StepCounter());
  if (InkNoticeRect.IsEmpty()) {
    InkNoticeRect = box;
    InkNoticeStep = step;
  } else if (step - InkNoticeStep > 1 || !Meets(box, InkNoticeRect)) {
    JournalService().NotifyDrawLayerChanged(&InkNoticeRect, Container->pageIndex, nullptr,
                                            GestureState == 13 ? 1 : 0);
    InkNoticeRect = box;
    InkNoticeStep = step;
  } else {
    InkNoticeRect = Union(InkNoticeRect, box);
  }
}

// Decides whether a drag with the arrow or scissors becomes a page swipe. SwipeState is 0 while
// undecided, 1 once refused, 2 for a pull to the left and 3 for one to the right. A refusal lasts
// until the next press resets it, so one press cannot swing back into a swipe.
void TKRExeDM::TrackSwipe(int32_t x, int32_t y, int64_t d2) {
  ShellServices& shell = ShellService();
  RunServices& run = RunService();
  TObj* const active = run.ActivePart();
  const RunPointer pointer = run.GetCurrentPointer();
  // The press's own call (still at the press point) comes before the board window hands the press to
  // the run engine, so an empty pointer record there says nothing: the part the run engine is about to
  // drag would be copied instead. From the first move on the record tells.
  const bool afterPress = d2 != 0;
  // A drag on the selected part that the run engine has not taken over becomes a part copy; state
  // 103 waits until the pointer leaves the part.
  if (active != nullptr && afterPress && pointer.dragged == nullptr && !IsPointOnOverlay(x, y) &&
      HitsPart(*active, Container, x, y, kPartCopyMargin)) {
    GestureState = 103;
    if (shell.CurrentCursor() != Cursor::PartCopy) {
      shell.SetBoardCursor(Cursor::PartCopy);
      SwipeState = 1;
    }
  }
  if (!Settings.SwipeEnabled) SwipeState = 1;
  // A pressed part that reacts to dragging itself, or that is the selected one, keeps the page
  // from being swiped.
  if (TObj* p = pointer.pressed) {
    const int32_t dragMode = p->anim.dragFlags & 0xF;
    const int32_t mode = p->GetActiveMouseMode() >> 4;
    if ((dragMode >= 1 && dragMode <= 5) || mode == 9 || mode == 5 || p == active) SwipeState = 1;
  }
  const int32_t dx = x - PressX, dy = y - PressY;
  SwipeMinDX = std::min(SwipeMinDX, dx);
  SwipeMaxDX = std::max(SwipeMaxDX, dx);
  SwipeMinDY = std::min(SwipeMinDY, dy);
  SwipeMaxDY = std::max(SwipeMaxDY, dy);
  // A swipe has to go one way. Once the pointer has been more than 8 pixels out, coming back by
  // more than 8 refuses it: after reaching 30, a dx of 20 is too far back.
  if ((SwipeMinDX < -8 && dx > SwipeMinDX + 8) || (SwipeMaxDX > 8 && dx < SwipeMaxDX - 8) ||
      (SwipeMinDY < -8 && dy > SwipeMinDY + 8) || (SwipeMaxDY > 8 && dy < SwipeMaxDY - 8))
    SwipeState = 1;
  // A swipe needs a third of the board's width. On a board 900 wide that is 300 pixels, and a
  // mostly vertical drag is refused beyond 150.
  const int64_t t = BoardWidth / 3;
  if (std::abs(dy) > std::abs(dx) && std::abs(dy) > t / 2) SwipeState = 1;
  const bool decided = SwipeState == 2 || SwipeState == 3;
  if (d2 < t * t) {
    // The cancel distance is 4 pixels shorter than the one that decides, so trembling at the limit
    // does not undo the swipe.
    if (decided && d2 < (t - 4) * (t - 4)) {
      SwipeState = 1;
      shell.SetBoardCursor(Cursor::Default);
    }
  } else if (IsZoomed()) {
    if (decided) SwipeState = 1;
  } else {
    // Splits the circle into 16 sectors, turned by half a sector so that the axes fall mid-sector.
    // Three sectors on each side are accepted, about 34 degrees up or down from the horizontal. A
    // pull straight left lands in sector 0 and one straight right in 8.
    const auto sector = static_cast<int32_t>(
        std::floor((std::atan2(dy, dx) + std::numbers::pi + std::numbers::pi / 16) * 8 / std::numbers::pi));
    const int32_t s = ((sector % 16) + 16) % 16;
    const int32_t direction = s == 15 || s <= 1 ? 2 : s >= 7 && s <= 9 ? 3 : 0;
    if (direction != 0 && Settings.SwipeEnabled && !shell.PartDragOutActive()) {
      if (SwipeState == 0) {
        SwipeState = direction;
        shell.SetBoardCursor(Cursor::Swipe);
      } else if (decided && SwipeState != direction) {
        SwipeState = 1;
      }
    }
  }
  if (SwipeState == 0) std::tie(StrokeLastX, StrokeLastY) = ViewPoint(x, y);
  if (shell.CurrentCursor() == Cursor::Eraser)
    for (uint8_t id : {3, 4, 6, 7})
      if (IsButtonPressed(id) != 0) SetButtonPressed(id, 0);
  // BeginPageSwipe sets GestureState to 102, which stops MouseDrag from calling this method again
  // while the page follows the pointer.
  if (SwipeState == 2 || SwipeState == 3) BeginPageSwipe(x, y);
}

// Clones the selected part, either freely into the container or onto the part under the drag,
// which the copy then replaces. MoveDragCopy moves the result on the following moves.
void TKRExeDM::MakeDragCopy() {
  ShellServices& shell = ShellService();
  RunServices& run = RunService();
  TObj* const active = run.ActivePart();
  if (active == nullptr) return;
  TObj* target = shell.DragTargetPart();
  // The root and parts outside this container are no valid targets, so the copy then goes freely
  // into the container.
  if (target != nullptr && (target->parent == nullptr || !IsInside(target, Container))) target = nullptr;
  TObj* copy = nullptr;
  // Remembered because the steps below may turn the page; the position is put back at the end if
  // it changed.
  const double pagePos = Container->pagePos;
  if (target == nullptr) {
    DragCopySource = active;
    copy = &TObj::Clone(*Container, *active, -1);
    const uint8_t parentMode = copy->GetMouseParentMode();
    if (parentMode == 9 || parentMode == 5 || parentMode == 10 || parentMode == 6)
      copy->SetMouseParentMode(0, nullptr);
    // A source without a drag mode would give a copy without one, so the copy gets mode 4; a mode
    // it already has is kept.
    if ((copy->anim.dragFlags & 0xF) == 0) copy->SetMouseDragMode(4, nullptr);
  } else {
    DragCopySource = target;
    copy = &TObj::Clone(*target, *active, -1);
    copy->SetMouseDragMode(0, nullptr);
  }
  DragCopyPart = copy;
  copy->hidden = false;
  // Among the same siblings the copy goes directly above its original in the stacking order.
  if (copy->parent == active->parent && copy->parent != nullptr)
    copy->MoveInZOrder(-1, active->GetZIndex(copy->parent->pageIndex) + 1, nullptr);
  KeepApparentTransform(*copy, *active);
  if (target != nullptr && target != active) {
    target->RemoveFromPage(-2, nullptr);
    DragCopyReplaced = true;
    // The target has been removed from the page, so it must not stay on as the source of the copy.
    if (DragCopySource == target) DragCopySource = nullptr;
  }
  JournalService().NotifyPartAddedOrRemoved(nullptr, copy, copy->parent->pageIndex, nullptr);
  run.InitPartTreeForRun(*copy);
  run.PageChanged(*copy, copy->pageIndex);
  run.ShowPart(*copy);
  if (Container->pagePos != pagePos) Container->SetPagePos(pagePos);
  shell.SetBoardCursor(Cursor::CopyDrag);
}

// Puts the copy's position under the pointer. Directly in the container it is held within the
// page, so on one 800 wide x stops at 400; inside another part the point is first taken into that
// part's own frame.
void TKRExeDM::MoveDragCopy(int32_t x, int32_t y) {
  TObj* copy = DragCopyPart;
  if (copy == nullptr || copy->parent == nullptr) return;
  auto [px, py] = PagePoint(x, y);
  py = -py;  // y downwards in the container's frame
  if (copy->parent == Container) {
    px = std::clamp(px, -Container->width / 2.0, Container->width / 2.0);
    py = std::clamp(py, -Container->height / 2.0, Container->height / 2.0);
  } else {
    DrawTransform t;
    copy->parent->GetBoundsRectUniform(Container, 1.0, &t);
    std::tie(px, py) = std::pair{t.toLocal.X(px, py), t.toLocal.Y(px, py)};
  }
  copy->SetX(px);
  // Positions grow upwards while the frame used above grows downwards, hence the sign.
  copy->SetY(-py);
  copy->CommitX(nullptr, nullptr);
  copy->CommitY(nullptr, nullptr);
}

// Shapes the figure by the sign of HeldFigureClicks. At 0 the first drag lays out the whole shape,
// at n element n follows the pointer, and at -n the pointer bends element n into an arc. It also
// runs on moves without a button, so the open end follows the pointer between clicks.
void TKRExeDM::ShapeHeldFigure(int32_t x, int32_t y, int32_t buttons) {
  TDrawObjData* figure = FigureOf(HeldFigure);
  if (figure == nullptr) return;
  const auto [snapX, snapY] = SnappedPagePoint(x, y);
  const auto [freeX, freeY] = PagePoint(x, y);
  // Elements have y downwards, relative to the figure's position.
  const double fx = snapX - HeldFigure->x, fy = -(snapY - HeldFigure->y);
  // The free point is used for arcs, so that a bend is not bound to the grid as the corners are.
  const double ux = freeX - HeldFigure->x, uy = -(freeY - HeldFigure->y);
  const double sx = FigureStartX - HeldFigure->x, sy = -(FigureStartY - HeldFigure->y);
  const int64_t dx = x - PressX, dy = y - PressY;
  const int64_t d2 = dx * dx + dy * dy;
  if (d2 >= 16) MovedPastTap = true;
  const int32_t style = PenWidthIndex(Tool) / 2;
  // Styles 0 to 2 take shape after 4 pixels, the others only with a button held and after 16, so a
  // plain click can set a corner there.
  if ((style <= 2 && MovedPastTap) || (buttons != 0 && d2 >= 256)) {
    if (HeldFigureClicks == 0) {
      switch (style) {
        case 0:
          figure->SetElement(1, feLine, fx, fy);
          break;
        case 1:
          // The four elements go round the rectangle and end at the start point, which closes it.
          figure->SetElement(1, feLine, fx, sy);
          figure->SetElement(2, feLine, fx, fy);
          figure->SetElement(3, feLine, sx, fy);
          figure->SetElement(4, feLine, sx, sy);
          break;
        case 2: {
          // Centred between the press and the point: a circle through its top and bottom, stretched
          // across by the scale.
          const double w = std::abs(fx - sx), h = std::abs(fy - sy);
          // A drag of 200 by 100 gives radius 50 and scales 2 and 1. The minimum of 1 keeps a flat
          // drag from giving radius 0, and the tests on w and h avoid dividing by zero. Moving the
          // figure does no harm to the next move, as w and h depend only on the start and the
          // pointer.
          const double radius = std::max(std::min(w, h), 1.0) / 2;
          HeldFigure->SetX((FigureStartX + snapX) / 2);
          HeldFigure->SetY((FigureStartY + snapY) / 2);
          HeldFigure->scaleX = h > 0 && w > h ? w / h : 1;
          HeldFigure->scaleY = w > 0 && h > w ? h / w : 1;
          figure->SetElement(0, feLine, 0, -radius);
          figure->SetElement(1, feLine, 0, radius);
          figure->SetElement(2, feLine, 0, -radius);
          figure->SetArcPoint(1, 0, radius, false);
          break;
        }
        default:
          // Other styles read the drag's direction: within 32 pixels on either axis the shape goes
          // out to the pointer and back as an arc, and beyond that on both axes it is a rectangle.
          if (std::abs(dx) <= 32 || std::abs(dy) <= 32) {
            figure->SetElement(1, feLine, ux, uy);
            figure->SetElement(2, feLine, sx, sy);
            figure->SetArcPoint(1, ux, uy, false);
          } else {
            figure->SetElement(1, feLine, fx, sy);
            figure->SetElement(2, feLine, fx, fy);
            figure->SetElement(3, feLine, sx, fy);
            figure->SetElement(4, feLine, sx, sy);
          }
          break;
      }
    } else if (style == 3 && HeldFigureClicks > 0) {
      // Dragging after a click turns that click into a bend. The press point becomes the next
      // element and the count changes sign, so the code below sets the arc of the element that was
      // following the pointer.
      const auto [px, py] = SnappedPagePoint(PressX, PressY);
      figure->SetElement(HeldFigureClicks + 1, feLine, px - HeldFigure->x, -(py - HeldFigure->y));
      HeldFigureClicks = -HeldFigureClicks;
    }
  }
  if (HeldFigureClicks > 0) {
    figure->SetElement(HeldFigureClicks, feLine, fx, fy);
  } else if (HeldFigureClicks < 0) {
    figure->SetArcPoint(-HeldFigureClicks, ux, uy, d2 >= 1024);
  }
  // Comes last because it needs the elements as this move left them.
  figure->FitSizeToBounds();
}

// Takes moves with and without buttons, and MouseDown calls it twice for a press on the page. Pen
// width and pointer record come first, then swipes, a held figure and last the step that
// GestureState asks for. True means that the move was used.
bool TKRExeDM::MouseDrag(int32_t x, int32_t y, int32_t buttons, TObj* part) {
  std::tie(x, y) = TabletPoint(x, y);
  if (Container == nullptr || !Board || KeyPressActive != 0) return false;
  ShellServices& shell = ShellService();
  RunServices& run = RunService();
  TObj* const active = run.ActivePart();

  if (FeedbackKind != 0 && buttons == 0 && FeedbackKind != 11 && !Contains(FeedbackRect, x, y))
    ClearFeedback();
  // With a part selected the scissors ignore moves until the drag has gone far enough, so a click
  // on the part stays a click.
  if (Tool == kScissors && active != nullptr && !shell.DraggedPast32()) return false;

  // Pressure and speed pens set the radius before the move is drawn.
  double radius = -1;
  if (IsPen(Tool) && buttons != 0 && ink.BrushRadius != -1.0) {
    const uint8_t kind = PenKind(Tool);
    const int32_t pressure = shell.TabletPressure();
    const bool pressed = PressureMode >= 0 && pressure != -1;
    // Pressure 2048 with pen width 4 gives 2048 x 4 x 1.5 / 4096 = 3, so full pressure reaches one
    // and a half times the width. Kind 9 takes a level worked out from the pointer's movement when
    // there is no pressure; kind 1 then keeps its fixed width.
    if (kind == 1 && pressed) {
      radius = pressure * ink.GetPenWidth(Tool) * 1.5 / 4096;
    } else if (kind == 9) {
      int32_t level = pressure;
      if (!pressed) {
        ink.UpdatePenDynamics(x, y, TickCount(), static_cast<int32_t>(ink.GetPenWidth(Tool)));
        level = ink.GetPenDynamicsLevel();
      }
      radius = level * ink.GetPenWidth(Tool) * 1.5 / 4096;
    }
  }
  if (radius >= 0) {
    ink.SetBrushRadius(radius);
    // The old end radius becomes the new start before it is overwritten, so neighbouring segments
    // meet at the same width.
    ink.SegmentStartRadius = ink.SegmentEndRadius;
    ink.SegmentEndRadius = radius;
  } else {
    ink.SegmentStartRadius = ink.SegmentEndRadius = 0;
  }

  PointerButtons = buttons;
  // MouseDown takes its position from here when a button is pressed by id.
  PointerX = x;
  PointerY = y;
  PartUnderPointer = part;
  bool result = false;

  const int64_t dx = static_cast<int64_t>(x) - PressX, dy = static_cast<int64_t>(y) - PressY;
  const int64_t d2 = dx * dx + dy * dy;
  if (buttons == 1) {
    // The limits are 32 and 64 pixels, compared as squares. The flags are not cleared on the way
    // back, so returning to the press point does not make a drag a tap again.
    if (d2 >= 1024) MovedPastTap = true;
    if (d2 >= 4096) MovedPastSlide = true;
    if (MovedPastTap && InputPadMode != 0 && InputPadImage && !InputPadRect.IsEmpty()) {
      const TRect old = InputPadImage->placeRect();
      // Shifted from the rectangle at the press and not from the current one, so rounding and
      // repeated moves do not add up.
      const TRect moved = Shifted(InputPadRect, x - PressX, y - PressY);
      InputPadImage->MovePlaceRect(moved.left, moved.top);
      InvalidateRect(old);
      InvalidateRect(moved);
    }
    // Pulling more than 4 pixels back past the start cancels the page drag and restores the page
    // position. SwipeState 1 keeps the same press from starting another one.
    if (GestureState == 102 && ((PageDragDirection == 2 && x < SwipeStartX - 4) ||
                                (PageDragDirection == 1 && x > SwipeStartX + 4))) {
      shell.SetBoardCursor(Cursor::Default);
      SwipeState = 1;
      GestureState = 0;
      if (PagePosDragged != PagePosAtPress) {
        Container->SetPagePos(PagePosAtPress);
        PagePosDragged = PagePosAtPress;
        InvalidateRect(Board->placeRect());
      } else if (active != nullptr) {
        InvalidateRect(Board->placeRect());
      }
    }
    // Runs before the state is read below, so a swipe or part copy that begins here is already
    // handled in this move.
    if ((Tool == kArrow || Tool == kScissors) && GestureState == 0) TrackSwipe(x, y, d2);
  }

  // A held figure takes the move whatever the buttons and gesture are; the code below does not run
  // for it.
  if (HeldFigure != nullptr) {
    ShapeHeldFigure(x, y, buttons);
    return true;
  }
  if (buttons == 0) result = UpdateCursorAndHint(Tool == kArrow, part) || result;
  if (buttons == 0 || GestureState == 0) return result;

  result = true;
  // Points across the whole 32-bit range lie farther apart than an int32 counts.
  const auto distance = static_cast<int32_t>(
      std::min(std::sqrt(static_cast<double>(d2)), static_cast<double>(std::numeric_limits<int32_t>::max())));
  // The branches test this copy because some of them change GestureState, and the new state is to
  // act from the next move on.
  const int32_t state = GestureState;
  if (state == 13 && active != nullptr && !IsPointOnOverlay(x, y) &&
      HitsPart(*active, Container, x, y, kPartCopyMargin)) {
    // The eraser reached the selected part: the erasure so far is taken back and the part copied.
    GestureState = 103;
    ink.SwapInkWithSnapshot();
    shell.SetBoardCursor(Cursor::PartCopy);
    SetButtonPressed(kEraser, 0);
  } else if (state == 103 && active != nullptr) {
    // The copy is made only when the pointer is more than the margin of 28 away from the part, so
    // small moves on it do nothing.
    if (HitsPart(*active, Container, x, y, 28)) {
      if (shell.CurrentCursor() != Cursor::PartCopy) shell.SetBoardCursor(Cursor::PartCopy);
    } else {
      GestureState = 106;
      MakeDragCopy();
    }
  } else if (state == 106) {
    MoveDragCopy(x, y);
  } else if (state == 102) {
    // Half the board's width turns one page: on a board 1000 wide, 250 pixels to the left of the
    // start lead from 3 to 3.5. On the wrong side of the start the page stays where it was.
    double p = PagePosAtPress;
    if ((PageDragDirection == 2 && x > SwipeStartX) || (PageDragDirection == 1 && x < SwipeStartX))
      p = PagePosAtPress - 2.0 * (x - SwipeStartX) / std::max(BoardWidth, 1);
    p = std::max({p, 0.0, std::floor(PagePosAtPress) - 1});
    // The tiny gap keeps the position just short of the full page, while the lower limits stop at
    // page 0 and at the page before the one pressed on.
    p = std::min(p, PagePosAtPress + 1 - 1e-10);
    if (p != PagePosDragged) {
      PagePosDragged = p;
      InvalidateRect(Board->placeRect());
    }
  } else if ((state >= 2 && state <= 5 && MovedPastSlide) || (state >= 6 && state <= 9)) {
    const bool begins = state <= 5;
    // States 2 to 5 become 6 to 9 once the slide has passed 64 pixels; from then on the later
    // states run on every move with a button held.
    if (begins) GestureState = state + 4;
    if (PressedButton == kUndo || PressedButton == kRedo) {
      if (begins) JournalService().RequestUndoJump(kUndoJumpMark);
      // The distance is always counted from the press and its sign gives the direction, negative
      // for undo.
      JournalService().RequestUndoJump(PressedButton == kUndo ? -distance : distance);
    }
    if (GestureState == 6 || GestureState == 8) {
      const int32_t before = ScrubPage;
      if (begins) ScrubBasePage = ScrubPage = Container->pageIndex;
      // One page for every 32 pixels, counted from the page at the start: from page 10, 100 pixels
      // back give page 7. Both ends are held within the existing pages.
      ScrubPage = GestureState == 6 ? std::max(0, ScrubBasePage - distance / 32)
                                    : std::min(Container->PageCount() - 1, ScrubBasePage + distance / 32);
      if (ScrubPage != before) {
        DrawPageNumberButton();
        InvalidateButton(12);
      }
    }
    if (begins) {
      if (GestureState == 9) {
        SetButtonPressed(Tool, 1);
      } else if (GestureState <= 8) {
        // Adding 5 leads back to the button's id, as state 6 came from button 11 and 8 from 13.
        SetButtonPressed(static_cast<uint8_t>(GestureState + 5), 0);
      }
    }
  } else if (state == 11 && !ink.CutMask) {
    const int32_t viewW = ViewRectAtPress.Width(), viewH = ViewRectAtPress.Height();
    // The view moves against the pointer, scaled to the zoom. On a board 1000 wide with a view 500
    // wide starting at 200, a drag of 100 to the right gives -50 and a start of 150. The max in
    // the upper limit keeps it from falling below the lower one, which std::clamp requires.
    int64_t ox = (static_cast<int64_t>(PressX) - x) * viewW / std::max(BoardWidth, 1);
    int64_t oy = (static_cast<int64_t>(PressY) - y) * viewH / std::max(BoardHeight, 1);
    ox = std::clamp<int64_t>(ox, -ViewRectAtPress.left,
                             std::max(BoardWidth - ViewRectAtPress.right, -ViewRectAtPress.left));
    oy = std::clamp<int64_t>(oy, -ViewRectAtPress.top,
                             std::max(BoardHeight - ViewRectAtPress.bottom, -ViewRectAtPress.top));
    const TRect moved = Shifted(ViewRectAtPress, static_cast<int32_t>(ox), static_cast<int32_t>(oy));
    if (moved != ViewRect) {
      // ViewRect itself is not changed here; the new place goes into ZoomBackRect, and the stored
      // image is dropped because it no longer fits.
      ZoomBackRect = moved;
      ZoomBackValid = true;
      ZoomBackImage.reset();
      InvalidateRect(Board->placeRect());
    }
  } else if (((state == 11 || state == 12) && ink.CutMask) || (state >= 13 && state <= 18)) {
    DrawStrokeStep(x, y);
  }

  TRect& bounds = ink.StrokeBounds;
  bounds = Union(bounds, {x, y, x, y});
  // In 64 bits: the bounds may lie at the ends of the 32-bit range.
  const int64_t left = bounds.left, top = bounds.top, right = bounds.right, bottom = bounds.bottom;
  // Turning back by more than 8 pixels from the farthest point ends the one-way mark for good:
  // after a press at 100 and a move to 200, x 150 clears it.
  if (StrokeOneWay != 0 && ((left + 8 < x && x < PressX) || (PressX < x && x < right - 8) ||
                            (top + 8 < y && y < PressY) || (PressY < y && y < bottom - 8)))
    StrokeOneWay = 0;
  return result;
}

// Sets HoverOnPart and HoverOnInk, which MouseDown reads when the eraser is pressed on a zoomed
// view.
void TKRExeDM::MouseHover(int32_t x, int32_t y, TObj* part, int32_t hitCode) {
  if (!Board || BoardWidth <= 0 || BoardHeight <= 0) {
    HoverOnPart = part != nullptr;
    HoverOnInk = false;
    return;
  }
  if (HeldFigure != nullptr) {
    HoverOnPart = HoverOnInk = false;
    return;
  }
  TObj* const active = RunService().ActivePart();
  const bool onBar = IsPointOnToolbar(x, y);
  if ((Tool == kEraser || IsPen(Tool)) && ink.ActiveInkMap != nullptr) {
    HoverOnInk = false;
    if (onBar) {
      HoverOnPart = false;
      return;
    }
    const bool reacts = part != nullptr && (part->GetActiveMouseMode() != 0 || hitCode == 10);
    HoverOnPart = part != nullptr && (active != nullptr || reacts);
    // With the eraser or a selection only a part that reacts ends the test here; with a pen and no
    // selection HoverOnPart already means that. Otherwise the ink decides below.
    if ((Tool == kEraser || active != nullptr) ? reacts : HoverOnPart) return;
    if (HoverOnPart && active != nullptr && IsInside(part, active)) return;
    if (IsZoomed() && !HoverOnPart) {
      HoverOnInk = true;
      return;
    }
    // The search radius follows the width of tool-bar button 1, converted to map pixels: 48 on a
    // map half the board's size gives 24. Under zoom it shrinks with the view and is rounded up.
    int64_t radius = static_cast<int64_t>(std::max(ButtonRects[1].Width(), 0)) * ink.InkWidth / BoardWidth;
    auto [vx, vy] = std::pair{x, y};
    if (IsZoomed()) {
      radius =
          static_cast<int64_t>(std::ceil(static_cast<double>(radius) * ViewRect.Width() / Board->width()));
      std::tie(vx, vy) = ViewPoint(x, y);
    }
    const int64_t cx = static_cast<int64_t>(vx) * ink.InkWidth / BoardWidth;
    const int64_t cy = static_cast<int64_t>(vy) * ink.InkHeight / BoardHeight;
    // The square round the pointer is cut to the map before its rows are read, and the test inside
    // narrows it to a circle. Ink found there takes precedence over a part.
    const int64_t top = std::max<int64_t>(cy - radius, 0),
                  bottom = std::min<int64_t>(cy + radius, ink.InkHeight - 1);
    const int64_t left = std::max<int64_t>(cx - radius, 0),
                  right = std::min<int64_t>(cx + radius, ink.InkWidth - 1);
    for (int64_t iy = top; iy <= bottom; ++iy) {
      const uint8_t* row = ink.ActiveInkMap + iy * ink.InkWidth;
      for (int64_t ix = left; ix <= right; ++ix)
        if ((row[ix] & 0xC0) != 0 && (ix - cx) * (ix - cx) + (iy - cy) * (iy - cy) <= radius * radius) {
          HoverOnPart = false;
          HoverOnInk = true;
          return;
        }
    }
    return;
  }
  if (Tool == kArrow && ink.ActiveInkMap != nullptr && active == nullptr) {
    HoverOnPart = part != nullptr;
    HoverOnInk = false;
    if (onBar) {
      HoverOnPart = false;
    } else if (IsZoomed()) {
      const auto [vx, vy] = ViewPoint(x, y);
      const int64_t ix = static_cast<int64_t>(vx) * ink.InkWidth / BoardWidth;
      const int64_t iy = static_cast<int64_t>(vy) * ink.InkHeight / BoardHeight;
      // The point can lie off the board, so both indexes are checked before the map is read. Only
      // the single pixel under the pointer counts here, unlike the circle above.
      if (ix >= 0 && iy >= 0 && ix < ink.InkWidth && iy < ink.InkHeight &&
          (ink.ActiveInkMap[iy * ink.InkWidth + ix] & 0xC0) != 0)
        HoverOnPart = false;
    }
    return;
  }
  HoverOnPart = part != nullptr && (Tool == kEraser || Tool == kArrow);
  HoverOnInk = true;
  if (onBar) HoverOnPart = HoverOnInk = false;
}

// Starts the page drag that MouseDrag continues in state 102, preparing the image of the
// neighbouring page and tinting a frame round the current one.
void TKRExeDM::BeginPageSwipe(int32_t x, int32_t y) {
  if (Container == nullptr || !Board) return;
  ShellServices& shell = ShellService();
  if (SwipeState != 3) shell.CaptureTransparentBackground(*Container);
  // A pull to the left brings the next page and one to the right the previous page.
  PageDragDirection = SwipeState == 2 ? 1 : 2;
  SwipeStartX = x;
  SwipeStartY = y;
  GestureState = 102;
  ink.SaveCurrentInk();
  const int32_t w = Board->width(), h = Board->height();
  if (!PageDragImage || PageDragImage->width() != w || PageDragImage->height() != h)
    PageDragImage = TImg::CreateInRect(0, 0, w, h);
  if (!PageDragImage->HasPixels()) return;
  const int32_t page = Container->pageIndex;
  const int32_t neighbour = page + (PageDragDirection == 1 ? 1 : -1);
  // Before the first and after the last page there is no neighbour, so the image keeps just its
  // fill.
  const bool exists = neighbour >= 0 && neighbour < Container->PageCount();
  auto transparent = [&](int32_t p) {
    return shell.TranslucentDisplay() && Container->GetPageWindowMode(p) == 1;
  };
  const uint32_t background =
      Container->container ? 0xFF000000u | Container->container->header.backgroundColor : 0xFF000000u;
  // Past the last page the fill follows the current page's transparency, since there is no other
  // page to ask.
  const bool clear = exists ? transparent(neighbour) : PageDragDirection == 1 && transparent(page);
  PageDragImage->Fill(clear ? 0 : background);
  ink.DrawInkToImage(*Board, -1);
  const double zoomX = Container->width > 0 ? static_cast<double>(w) / Container->width : 1.0;
  const double zoomY = Container->height > 0 ? static_cast<double>(h) / Container->height : 1.0;
  if (exists) DrawTreeToImage(*Container, *Container, *PageDragImage, neighbour, zoomX, zoomY);
  const std::array<int32_t, 16>& alphas = Settings.GridTable[3];
  const int32_t a = alphas[kGridPageDrag] & 0xFF;
  // Boards of 24 pixels or less have no room for the frame, and an alpha of 0 must stop here
  // because the mix below divides by the sum of the alphas.
  if (w <= 24 || h <= 24 || a == 0) return;
  const auto outer = static_cast<uint32_t>(Settings.GridTable[1][kGridPageDrag]);
  const auto inner = static_cast<uint32_t>(Settings.GridTable[2][kGridPageDrag]);
  // Mixes each channel by the two alphas and keeps the larger one. A frame alpha of 85 with value
  // 255 over an opaque black pixel gives 255 x 85 / 340 = 63.
  auto tint = [&](int32_t px, int32_t py, uint32_t colour) {
    uint32_t& pixel = Board->Row(py)[px];
    const uint32_t pa = pixel >> 24;
    uint32_t out = std::max<uint32_t>(pa, static_cast<uint32_t>(a)) << 24;
    for (int shift = 0; shift < 24; shift += 8)
      out |= (((colour >> shift) & 0xFF) * a + ((pixel >> shift) & 0xFF) * pa) / (a + pa) << shift;
    pixel = out;
  };
  for (int32_t py = 0; py < h; ++py) {
    const bool band = py < 8 || py >= h - 8;
    for (int32_t px = 0; px < w; ++px) {
      if (!band && px > 8 && px < w - 8) {
        // Jumps over the untouched middle of the row; the loop's own increment then lands on w -
        // 8, where the right band begins.
        px = w - 9;
        continue;
      }
      const bool edge = py < 4 || py >= h - 4 || px < 4 || px >= w - 4;
      tint(px, py, edge ? outer : inner);
    }
  }
}

}  // namespace quillory
