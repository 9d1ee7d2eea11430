// The pointer release of the pen mode: what each finished gesture means (zoom, cuts, fills, figures,
// text, overlays), the right button, the end of part copies and page drags.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Clock.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "parts/Figureobj.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Compared with squared distances such as PointerRelease::d2, so no root has to be taken. A gap of
// 47 px gives 2209 and passes, one of 48 px does not.
constexpr int64_t kClosedGap2 = 2304;  // 48 px
constexpr uint32_t kTapMs = 750;

// An integer square root that never rounds up.
int64_t IntSqrt(int64_t v) {
  // The double can be off by one for values past 2^53, so the two loops move the root to the exact
  // floor: 15 gives 3, 16 gives 4. MouseUp caps its squares at 2^62, which keeps (r + 1) squared
  // within int64.
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// Null for a null part, for another kind and for data of another type, so callers need to test the
// result alone. The data still belongs to the part.
TDrawObjData* FigureData(TObj* part) {
  if (part == nullptr || part->kind != kindFigure) return nullptr;
  return dynamic_cast<TDrawObjData*>(part->kindData.get());
}

}  // namespace

// --- Small shared steps ---

int32_t TKRExeDM::OverlayButtonAt(int32_t x, int32_t y) const {
  if (FeedbackKind == 0) return -1;
  // The count is held to the array's size, so a count that is negative or too large cannot index
  // past the rectangles.
  const int32_t count =
      std::clamp<int32_t>(FeedbackButtonCount, 0, static_cast<int32_t>(FeedbackButtonRects.size()));
  for (int32_t i = 0; i < count; ++i) {
    const TRect& b = FeedbackButtonRects[static_cast<size_t>(i)];
    // Right and bottom edges are exclusive: a button from 10 to 20 takes 10 to 19. Where buttons
    // overlap, the lower index wins.
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return i;
  }
  return -1;
}

// Two scalings in a row: window to board through ViewRect, then board to ink map. With a 1000 px
// window showing board columns 200 to 700, x = 400 becomes 200 + 400 * 500 / 1000 = 400, and an
// ink map half as wide as the board makes that 200. A step whose sizes are not positive is
// skipped. The result may lie outside the map, so callers check or clamp it before indexing.
std::pair<int32_t, int32_t> TKRExeDM::WindowToInk(int32_t x, int32_t y) const {
  double bx = x, by = y;
  if (Board && Board->width() > 0 && Board->height() > 0 && ViewRect.Width() > 0 && ViewRect.Height() > 0) {
    bx = ViewRect.left + static_cast<double>(x) * ViewRect.Width() / Board->width();
    by = ViewRect.top + static_cast<double>(y) * ViewRect.Height() / Board->height();
  }
  if (BoardWidth > 0 && BoardHeight > 0) {
    bx = bx * ink.InkWidth / BoardWidth;
    by = by * ink.InkHeight / BoardHeight;
  }
  // Far-away points stay far away without leaving the integer range.
  auto clampRound = [](double v) { return static_cast<int32_t>(std::lround(std::clamp(v, -1e9, 1e9))); };
  return {clampRound(bx), clampRound(by)};
}

// The margin of 2 px makes even an empty box come out non-empty, so emptiness has to be tested
// before the conversion, as BucketTapFill does.
TRect TKRExeDM::InkBoxToClient(const TRect& box) const {
  const TRect r = InkBoxToWindow(box);
  return {r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
}

// Straight means that no marked pixel of the cut mask lies farther from the line between press and
// release than a tolerance. It reads ink.CutMask, so it has to run before that mask is moved or
// reset; without a mask the answer is false.
bool TKRExeDM::IsOutlineStraight(const PointerRelease& r) const {
  // This is the negation of r.closed: a closed outline is never straight. The gap is tested first,
  // so 4 * r.d2 is computed for small values alone and cannot overflow.
  if (!(r.d2 > kClosedGap2 - 1 || r.diag2 <= 4 * r.d2)) return false;
  const uint8_t* mask = ink.CutMask.get();
  if (mask == nullptr || !Board || Board->width() <= 0) return false;
  const int64_t length = IntSqrt(r.d2);
  // A fifth of the length plus 8: a 100 px stroke may stray 28 px. In a view half as wide as the
  // window that becomes 14.
  const int32_t t = static_cast<int32_t>(0.2 * static_cast<double>(length) + 8);
  const double tolerance = t * (static_cast<double>(ViewRect.Width()) / Board->width());
  const auto [x0, y0] = WindowToInk(PressX, PressY);
  const auto [x1, y1] = WindowToInk(r.x, r.y);
  const double dx = x1 - x0, dy = y1 - y0;
  const double len = std::hypot(dx, dy);
  for (int32_t y = 0; y < ink.InkHeight; ++y) {
    const uint8_t* row = mask + static_cast<size_t>(y) * ink.InkWidth;
    for (int32_t x = 0; x < ink.InkWidth; ++x) {
      if (row[x] < 192) continue;
      // The cross product divided by the length is the distance to the endless line, so pixels
      // beyond either end still pass. When both ends fall on the same ink pixel, the distance to
      // that point is used.
      const double distance =
          len > 0 ? std::abs(dx * (y - y0) - dy * (x - x0)) / len : std::hypot(x - x0, y - y0);
      if (distance > tolerance) return false;
    }
  }
  return true;
}

void TKRExeDM::SendInkNotice() {
  if (InkNoticeRect.IsEmpty()) return;
  JournalService().NotifyDrawLayerChanged(&InkNoticeRect, Container ? Container->pageIndex : 0, nullptr,
                                          GestureState == 13 ? 1 : 0);
  InkNoticeStep = static_cast<uint32_t>(RunService().StepCounter());
  // Emptied once sent, so another call reports nothing until new ink has been gathered.
  InkNoticeRect = {};
}

// Drops the gesture without finishing it. The board is repainted just when a cut mask was there to
// be dropped.
void TKRExeDM::ResetGesture() {
  PointerButtons = 0;
  GestureState = 0;
  if (ink.CutMask) {
    ink.CutMask.reset();
    if (Board) InvalidateRect(Board->placeRect());
  }
}

// --- The release ---

bool TKRExeDM::MouseUp(int32_t x, int32_t y, int32_t buttons, TObj*) {
  // The order matters: an open input pad takes the release first, then pending scrubs and part
  // copies are settled, and command tools leave early. After that the last segment is drawn, the
  // gesture is measured into r, and figures in progress, the right button and toolbar buttons get
  // their turn before GestureState picks the tool's own handler.
  if (!Board) return false;
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  PointerRelease r;
  // Saved before the drags and OverlayRelease run, so that later tests still know whether an
  // overlay was open when the release began and do not answer the same tap with a new one.
  r.openOverlay = FeedbackKind;
  // Makes r.held 1 below, without which a release over an overlay button with this tool might not
  // reach OverlayRelease.
  if (Tool == 3 && run.ActivePart() != nullptr && FeedbackKind != 0 && FeedbackHit >= 0) PointerButtons = 1;
  ink.FinishPenDynamics(x, y, TickCount(), [this](int32_t px, int32_t py) { MouseDrag(px, py, 1, nullptr); });
  // While the pad is open, the release goes no further than this block, wherever it falls.
  if (InputPadMode != 0) {
    const bool inside =
        x >= InputPadRect.left && x < InputPadRect.right && y >= InputPadRect.top && y < InputPadRect.bottom;
    if (!inside) {
      CloseInputPad();
      shell.ClearPressedButtonFlags();
    } else if (InputPadMode == 3 || InputPadMode == 4) {
      InputPadRelease();
    }
    return true;
  }
  // With 256, x carries a toolbar button id instead of a coordinate. It is clamped to fit a byte,
  // the position comes from the last known pointer, and the hit test further down is skipped in
  // favour of this id.
  if (buttons == 256) {
    r.button = static_cast<uint8_t>(std::clamp(x, 0, 255));
    x = PointerX;
    y = PointerY;
  }
  ReleaseX = x;
  ReleaseY = y;
  r.x = x;
  r.y = y;
  r.tick = TickCount();
  ApplyToolGrid();
  // -1 stands for no scrub. It is restored before the page change, so GoToPagePos already runs
  // with the scrub over.
  if (ScrubBasePage != -1) {
    ScrubBasePage = -1;
    if (Container != nullptr) Container->GoToPagePos(nullptr, ScrubPage, ScrubPage);
  }
  if (DragCopyPart != nullptr) FinishDragCopy();
  if (GestureState == 104) run.SetActivePart(nullptr);
  // A copy, because the helpers below set PointerButtons to 0 while later steps still need to know
  // which button was down.
  r.held = PointerButtons;
  r.overlayHit = OverlayButtonAt(x, y);
  const bool overlayLeftRelease = FeedbackKind != 0 && r.held == 1 && r.overlayHit >= 0;
  // Tools above 13 are handled whole by CommandButtonRelease, unless the left button is let go on
  // an overlay button, which takes precedence.
  if (Tool > 13 && !overlayLeftRelease) return CommandButtonRelease(r);

  // The last segment and the notice of what the gesture drew.
  const bool dragResult = MouseDrag(x, y, r.held, nullptr);
  SendInkNotice();
  // No button was recorded as down, so there is no gesture to interpret: the drag's own result is
  // returned.
  if (r.held == 0) {
    GestureState = 0;
    return dragResult;
  }
  // Both held within int64: the ends of the 32-bit range lie 2^32 apart, and that squared is not.
  const double dx = static_cast<double>(x) - PressX, dy = static_cast<double>(y) - PressY;
  r.d2 = static_cast<int64_t>(std::min(dx * dx + dy * dy, 0x1p62));
  const TRect& box = ink.StrokeBounds;
  const double w = static_cast<double>(box.right) - box.left, h = static_cast<double>(box.bottom) - box.top;
  r.diag2 = static_cast<int64_t>(std::min(w * w + h * h, 0x1p62));
  // Closed needs a gap under 48 px and a box diagonal over twice the gap. A 30 px gap gives 4 *
  // 900 = 3600, so a 40 by 50 box (4100) is closed and a 40 by 40 box (3200) is not. The first
  // test must stay first: r.d2 can reach 2^62, and four times that overflows int64.
  r.closed = r.d2 < kClosedGap2 && 4 * r.d2 < r.diag2;

  if (FeedbackKind != 0 && r.held == 1) OverlayRelease(r);

  TDrawObjData* held = FigureData(HeldFigure);
  // Width indices 6 and 7 both divide to 3. The tool index is capped at 10, the last slot used
  // here. PolygonRelease and FigurePenRelease dereference the held figure's data without a test
  // and rely on held being non-null.
  if (held != nullptr && Settings.PenWidthIndex[std::min<size_t>(Tool, 10)] / 2 == 3)
    return PolygonRelease(r);
  if (held != nullptr) {
    const uint8_t kind = PenKind(Tool);
    if (kind == 6 || kind == 7) return FigurePenRelease(r);
  }

  // Draws back to the press point and in a small ring around it, so the outline in the mask meets
  // its start and a later flood from outside cannot leak in. Scissors with a gap of 48 px or more
  // are left open, as an open cut has its own commands. r keeps the measures taken before this.
  if (ink.CutMask && !(Tool == 3 && r.d2 >= kClosedGap2)) {
    const int32_t px = PressX, py = PressY;
    const int32_t around[6][2] = {{px, py},         {px - 1, py - 1}, {px + 1, py - 1},
                                  {px + 1, py + 1}, {px - 1, py + 1}, {px - 1, py - 1}};
    for (const auto& p : around) MouseDrag(p[0], p[1], r.held, nullptr);
  }
  if (r.held == 2 && !shell.PageStateSnapshotActive() && (GestureState == 0 || GestureState == 103) &&
      RightButtonRelease(r))
    return true;

  DialogOrRecordRelease(r);
  // States 0, 11 and 12 do not reach the toolbar, so a magnifier box or a cut that ends over a
  // button does not press it.
  if (GestureState != 0 && GestureState != 11 && GestureState != 12) {
    if (buttons != 256) r.button = ButtonAt(x, y);
    if (r.button != kNoButton && FindButtonSlot(r.button) >= 0) {
      r.taken = true;
      ToolbarButtonRelease(r);
    }
  }

  if (Settings.SwipeEnabled && SwipeState == 1 && GestureState == 0) {
    r.result = true;
    if (PageDragDirection == 1 || PageDragDirection == 2) PageDragFeedback();
  }
  switch (GestureState) {
    case 102:
      FinishTransformDrag(0);
      break;
    case 13:
      // A tap with a part selected does no more than deselect it. It takes a second quick tap,
      // with no selection and no overlay open, to start feedback 2.
      if (!MovedPastTap && run.ActivePart() != nullptr) {
        run.SetActivePart(nullptr);
      } else if (!MovedPastTap && r.tick - PressTick < kTapMs && run.ActivePart() == nullptr &&
                 r.openOverlay == 0 && !shell.DraggedPast32() && Tool == 5) {
        StartFeedback(2, x, y);
      }
      break;
    case 11:
      if (!r.taken) MagnifierRelease();
      break;
    case 12:
      // Width indices 0 and 1 are the bucket; bit 0 makes it translucent.
      if (!r.taken && PenKind(Tool) == 7 && Settings.PenWidthIndex[std::min<size_t>(Tool, 10)] <= 1) {
        BucketRelease(r);
      } else if (!r.taken && Tool == 3 && ink.CutMask) {
        ScissorsRelease(r);
      }
      break;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
      PenRelease(r);
      break;
    default:
      break;
  }
  ReclickRelease(r);
  // The returns above skip this call, so a branch that leaves early has to do its own clean-up, as
  // FigurePenRelease does with ResetGesture and EndRelease.
  EndRelease();
  return r.result;
}

// Needs DragCopyPart to be set. For a replaced copy in a parent with several pages, the shown
// placement is kept on every page.
void TKRExeDM::FinishDragCopy() {
  TObj& copy = *DragCopyPart;
  JournalServices& journal = JournalService();
  if (DragCopyReplaced && copy.parent != nullptr && copy.parent->PageCount() > 1) {
    TObj& parent = *copy.parent;
    // The undo record has to be taken before the loop changes the pages, while the structure sent
    // over the net has to be the finished one.
    journal.UndoRecordPartStructure(parent, nullptr);
    const int32_t pages = parent.PageCount();
    for (int32_t page = 0; page < pages; ++page) {
      UpdateProgress("", page * 100 / pages);
      copy.KeepShownPlacement(page);
    }
    journal.NetSendPartStructure(parent, nullptr);
    copy.MarkChanged();
  }
  ShellService().PostCommandToPart(45, &copy, 0, DragCopySource);
  // MouseUp decides by this pointer alone, so it must be cleared or the next release would finish
  // the same copy again.
  DragCopyPart = nullptr;
  DragCopySource = nullptr;
  DragCopyReplaced = false;
}

// True means the release is used up and the gesture already reset; false lets MouseUp go on with
// its other steps.
bool TKRExeDM::RightButtonRelease(PointerRelease& r) {
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  if (ButtonAt(r.x, r.y) == 13) {
    if (Container != nullptr) {
      if (Container->anim.playing == 0) {
        // Steps back one page while stopped, but not from position 0. During playback the same
        // button stops on a whole page instead.
        if (Container->pagePos > 0) run.StepPage(*Container, -1);
      } else {
        StopOnWholePage(*Container);
      }
    }
    ResetGesture();
    InvalidateRect(Board->placeRect());
    return true;
  }
  // The part pressed, else the one the arrow tool finds under the pointer.
  auto foundPart = [&] {
    TObj* found = run.GetCurrentPointer().pressed;
    if (found == nullptr && Tool != 4) {
      // The tool is swapped for the hit test alone and must be put back at once. If it is already
      // 4 and nothing was pressed, no second search is made and the result is null.
      const uint8_t tool = Tool;
      Tool = 4;
      found = shell.HitTest(PointerX, PointerY);
      Tool = tool;
    }
    return found;
  };
  if (shell.IsListBoard()) {
    // An entry of the file list offers its own operations: the request names the entry clicked.
    shell.PostCommand(9, foundPart(), 0);
    ResetGesture();
    return true;
  }
  if ((Settings.OperationFlags & 0x10) == 0) {
    TObj* found = foundPart();
    // The first right click on a part, with nothing selected, merely selects it. With a selection
    // present, the part found (or none) replaces it and command 9 is posted.
    if (run.ActivePart() == nullptr && found != nullptr) {
      run.SetActivePart(found);
    } else {
      run.SetActivePart(found);
      shell.PostCommand(9, nullptr, 0);
    }
    ResetGesture();
    if (run.ActivePart() == nullptr) StartFeedback(8, r.x, r.y);
    return true;
  }
  if ((Tool == 5 && run.ActivePart() != nullptr) || Tool == 2 || Tool == 3 || Tool == 4) {
    shell.PostCommand(9, nullptr, 0);
    ResetGesture();
    return true;
  }
  return false;
}

void TKRExeDM::MagnifierRelease() {
  ink.CutMask.reset();
  const int32_t bw = Board->width(), bh = Board->height();
  const TRect& box = ink.StrokeBounds;
  // The box may span the whole 32-bit range: its sides and centre are taken in 64 bits.
  const int64_t boxWidth = int64_t{box.right} - box.left, boxHeight = int64_t{box.bottom} - box.top;
  // A box under 32 px on both sides, or a view that is already zoomed, leaves the view as it is.
  if (!IsZoomed() && bw > 0 && bh > 0 && (boxWidth >= 32 || boxHeight >= 32)) {
    const double fx = static_cast<double>((static_cast<int64_t>(ViewRect.Width()) * boxWidth) / bw) / bw;
    const double fy = static_cast<double>((static_cast<int64_t>(ViewRect.Height()) * boxHeight) / bh) / bh;
    // A box larger than the board shows the whole board: a view beyond it would have nothing to show,
    // and the eraser, sized by the view, would grow with it.
    const double f = std::clamp(std::max(fx, fy), 0.1, 1.0);
    const int32_t nw = static_cast<int32_t>(f * bw), nh = static_cast<int32_t>(f * bh);
    const double cx = (static_cast<double>(box.left) + box.right) / 2.0;
    const double cy = (static_cast<double>(box.top) + box.bottom) / 2.0;
    const auto vx = static_cast<int64_t>(ViewRect.left + cx * ViewRect.Width() / bw);
    const auto vy = static_cast<int64_t>(ViewRect.top + cy * ViewRect.Height() / bh);
    // Centres the view on the box but keeps it on the board: with a 500 px view, a centre at 300
    // gives left 50, and one at 100 gives 0 instead of -150.
    const auto left = static_cast<int32_t>(std::clamp<int64_t>(vx - nw / 2, 0, std::max(0, bw - nw)));
    const auto top = static_cast<int32_t>(std::clamp<int64_t>(vy - nh / 2, 0, std::max(0, bh - nh)));
    const TRect old = ViewRect;
    ViewRect = {left, top, left + nw, top + nh};
    JournalService().NotifyViewChanged(ViewRect, bw, bh, nullptr, old);
    UpdateZoomBackground();
    LayoutToolbar();
    InvalidateRect(Board->placeRect());
  }
  // IsZoomed is asked again after the possible change above: a tap that leaves the board unzoomed
  // returns to the previous tool.
  if (!MovedPastTap && !IsZoomed()) SwitchTool(LastTool);
}

// --- Scissors ---

void TKRExeDM::ScissorsRelease(PointerRelease& r) {
  // Has to come before the move on the next line, which empties the mask this test reads.
  const bool straight = IsOutlineStraight(r);
  ink.CutOutlineMask = std::move(ink.CutMask);
  ink.CutOutlineWidth = ink.InkWidth;
  ink.CutOutlineHeight = ink.InkHeight;
  ink.CutOutlineRect = ink.StrokeBounds;
  // A short straight slide counts as a tap too, so a slightly shaky click selects instead of
  // cutting.
  const bool tap = !MovedPastTap || (!r.closed && straight && !MovedPastSlide);
  RunServices& run = RunService();
  if (!tap) {
    if (Container != nullptr) run.StopPlay(*Container, nullptr);
    // Closed posts 36, straight 38 and any other open cut 37. CutOutlineMask stays set on this
    // path; the tap path drops it at the end.
    ShellService().PostCommand(r.closed ? 36 : straight ? 38 : 37, nullptr, 0);
    return;
  }
  if (PartAtPress == nullptr) {
    SetButtonPressed(3, 0);
    SetTool(4);
    SetButtonPressed(4, 1);
    InvalidateRect(Board->placeRect());
  } else {
    // Climbs to the ancestor that sits directly in the container, so a tap on a nested part
    // selects the outermost one. If that one is already active, the tool changes to 4 instead.
    TObj* top = PartAtPress;
    while (top->parent != nullptr && top->parent != Container) top = top->parent;
    if (top == run.ActivePart())
      SwitchTool(4);
    else
      run.SetActivePart(top);
    ink.TakeInkSnapshot();
    StartFeedback(6, r.x, r.y);
  }
  ink.CutOutlineMask.reset();
}

// --- Bucket ---

void TKRExeDM::BucketRelease(PointerRelease& r) {
  const size_t tool = std::min<size_t>(Tool, 10);
  const bool translucent = (Settings.PenWidthIndex[tool] & 1) != 0;
  ink.StrokeInk = ColorToInkByte(Settings.PenColor[tool]);
  if (translucent) {
    // The top two bits of an ink byte are its strength, the lower six are three 2-bit colour
    // channels. Strength 1 replaces the old one here, so 0xE5 becomes 0x65; StrokeColor gets a
    // matching alpha of 0x54, about a third.
    ink.StrokeInk = (ink.StrokeInk & 0x3F) | 0x40;
    StrokeColor = (StrokeColor & 0xFFFFFF) | 0x54000000;
  }
  // Asked now because the straight branch below resets the mask.
  const bool straight = IsOutlineStraight(r);
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  uint8_t* map = ink.ActiveInkMap;
  if (!MovedPastTap) {
    BucketTapFill(r);
  } else if (map != nullptr && r.closed) {
    // The outside is marked from the map corner farthest from the outline.
    if (uint8_t* mask = ink.CutMask.get()) {
      // An outline touching the left edge starts the flood at the right one, and likewise top and
      // bottom. Pixels whose low two bits are not both set afterwards are the outline and its
      // inside, and they get the ink.
      FillMaskSpan(mask, ink.StrokeBounds.left < 1 ? w - 1 : 0, ink.StrokeBounds.top < 1 ? h - 1 : 0);
      const size_t pixels = static_cast<size_t>(w) * h;
      for (size_t o = 0; o < pixels; ++o)
        if ((mask[o] & 3) != 3) {
          map[o] = static_cast<uint8_t>(ink.StrokeInk);
          // A second plane, InkBufferSize bytes further on, flags the written pixels. Each write
          // to the map needs its flag.
          map[o + ink.InkBufferSize] = 1;
        }
    }
    InvalidateStrokeRect(ink.StrokeBounds);
    JournalService().NotifyDrawLayerChanged(&ink.StrokeBounds, Container ? Container->pageIndex : 0, nullptr,
                                            1);
  } else if (map != nullptr) {
    auto [x0, y0] = WindowToInk(PressX, PressY);
    auto [x1, y1] = WindowToInk(r.x, r.y);
    if (straight) {
      // Bands within 5 degrees of an axis become exact.
      const double angle = std::atan2(static_cast<double>(y1 - y0), static_cast<double>(x1 - x0));
      // Rounds the angle to steps of 10 degrees; adding a full turn keeps it positive. Multiples
      // of 9 are the axes: 4 degrees gives 36 and snaps to horizontal, 6 degrees gives 37 and
      // stays as drawn.
      const int32_t n = static_cast<int32_t>(
          std::floor(36 * (angle + 2 * std::numbers::pi) / (2 * std::numbers::pi) + 0.5));
      if (n % 9 == 0) {
        const double snapped = (n % 36) * 10 * std::numbers::pi / 180;
        const double length = std::hypot(x1 - x0, y1 - y0);
        x1 = x0 + static_cast<int32_t>(std::lround(length * std::cos(snapped)));
        y1 = y0 + static_cast<int32_t>(std::lround(length * std::sin(snapped)));
      }
      // The band goes into the map: dabs would go into the outline while a cut mask is set.
      ink.CutMask.reset();
      ink.SetBrushRadius(5);
      ink.StrokeBlendInk = static_cast<uint8_t>((ink.StrokeInk & 0x3F) | 0x40);
      // In half pixels; ends far off the board are brought onto the map with the brush's reach around it
      // before the band is walked, as the strokes' are.
      double bx0 = 2.0 * x0, by0 = 2.0 * y0, bx1 = 2.0 * x1, by1 = 2.0 * y1;
      // Doubled because the segment is in half pixels. A band that misses the widened box is not
      // drawn.
      const double reach = 2.0 * (ink.BrushReach + 2);
      if (ClipSegmentToBox(bx0, by0, bx1, by1, -reach, -reach, 2.0 * w + reach, 2.0 * h + reach))
        ink.DrawStrokeSegment(static_cast<int32_t>(bx0), static_cast<int32_t>(by0), static_cast<int32_t>(bx1),
                              static_cast<int32_t>(by1));
    } else {
      // An open stroke that is not straight fills the rectangle between press and release, cut to
      // the map: (10, 20) to (50, 40) fills 40 by 20 pixels.
      const int32_t left = std::clamp(std::min(x0, x1), 0, w), right = std::clamp(std::max(x0, x1), 0, w);
      const int32_t top = std::clamp(std::min(y0, y1), 0, h), bottom = std::clamp(std::max(y0, y1), 0, h);
      uint8_t* stroke = ink.StrokeMask.get();
      for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) {
          const size_t o = static_cast<size_t>(y) * w + x;
          map[o] = static_cast<uint8_t>(ink.StrokeInk);
          map[o + ink.InkBufferSize] = 1;
          if (stroke != nullptr) stroke[o] = 0xC0;
        }
    }
    InvalidateStrokeRect(ink.StrokeBounds);
    JournalService().NotifyDrawLayerChanged(&ink.StrokeBounds, Container ? Container->pageIndex : 0, nullptr,
                                            1);
  }
  if (!straight)
    StartFeedback(MovedPastTap ? 4 : 3, r.x, r.y);
  else
    StartFeedback(3, r.x, r.y);
  GestureState = 0;
}

void TKRExeDM::BucketTapFill(PointerRelease& r) {
  ShellServices& shell = ShellService();
  const TRect& box = ink.StrokeBounds;
  // The centre in 64 bits: the box may span the whole 32-bit range.
  const auto cx = static_cast<int32_t>((int64_t{box.left} + box.right) / 2);
  const auto cy = static_cast<int32_t>((int64_t{box.top} + box.bottom) / 2);
  // The fill starts at the release point, whereas the figure to paint is looked up at the centre
  // of the stroke box.
  const auto [ix, iy] = WindowToInk(r.x, r.y);
  const auto [bx, by] = WindowToInk(cx, cy);
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  uint8_t* map = ink.ActiveInkMap;
  auto inkAt = [&](int32_t x, int32_t y) -> uint8_t {
    return map != nullptr && x >= 0 && y >= 0 && x < w && y < h ? map[static_cast<size_t>(y) * w + x] : 0;
  };
  // A closed figure under the tap takes the bucket colour as its paint.
  TDrawObjData* figure = FigureData(shell.PartAtPoint(cx, cy));
  // Below 64 the strength bits are 0, so there is no ink over the figure. Where there is ink, the
  // tap works on the ink instead.
  if (figure != nullptr && figure->elements.size() >= 3 && inkAt(bx, by) < 64) {
    figure->SetPaintColor(StrokeColor);
    return;
  }
  if (map == nullptr) return;
  const size_t tool = std::min<size_t>(Tool, 10);
  const bool translucent = (Settings.PenWidthIndex[tool] & 1) != 0;
  // In a zoomed view the colours come from the page rendered at board scale.
  std::unique_ptr<TImg> stand;
  if (IsZoomed() && Container != nullptr) {
    stand = TImg::CreateInRect(0, 0, BoardWidth, BoardHeight);
    if (stand && stand->HasPixels()) {
      stand->Fill(0xFF000000 | Settings.BoardBackColor);
      RenderingSelf = true;
      const auto [zx, zy] = shell.ZoomFactors();
      DrawTreeWithoutInk(*Container, *Container, *stand, zx, zy);
      RenderingSelf = false;
      // Board now holds the rendered page and stand the real one, so from here to the swaps at the
      // end the function must not return early.
      std::swap(Board, stand);
    } else {
      stand.reset();
    }
  }
  const bool inside = ix >= 0 && iy >= 0 && ix < w && iy < h;
  uint32_t reference = inside ? InkColorAt(ix, iy) : StrokeColor;
  const uint8_t under = inkAt(ix, iy);
  // Tapping an area that already has this translucent ink makes both colours equal, so the next
  // line turns the fill into an erase.
  if (translucent && inside && under == ink.StrokeInk) StrokeColor = reference;
  // Ink 0 removes ink. Ink 0xFF is exempt unless the pixel is 0xFF already, so it can still be
  // laid over a page of similar colour.
  if (IsSimilarColor(StrokeColor, reference) && (ink.StrokeInk != 0xFF || under == 0xFF)) ink.StrokeInk = 0;
  const uint64_t plane = static_cast<uint64_t>(w) * (h + 2) + 4;
  CutWorkBuffer = AllocInkBuffer(plane);
  std::unique_ptr<TImg> clear;
  if (CutWorkBuffer && inside) {
    if (under >= 64) {
      // The fill follows the ink alone.
      clear = TImg::CreateInRect(0, 0, Board->width(), Board->height());
      if (clear && clear->HasPixels()) {
        clear->Fill(0);
        std::swap(Board, clear);
      } else {
        clear.reset();
      }
      // Read again because Board has just been exchanged for an empty image.
      reference = InkColorAt(ix, iy);
    }
    FillBox = {ix, iy, ix, iy};
    const int64_t painted = FillInkSpan(ix, iy, static_cast<uint8_t>(ink.StrokeInk), reference);
    uint8_t* fill = CutWorkBuffer.get();
    // On a 1000 by 600 map the limit is 300000 pixels. Erasing, with ink 0, is not limited.
    if (ink.StrokeInk != 0 && painted > static_cast<int64_t>(w) * h / 2) {
      // More than half the page is no fill: what was painted goes back to the snapshot.
      const uint8_t* snap = ink.SnapshotValid ? ink.InkSnapshot.get() : nullptr;
      for (int32_t y = FillBox.top; snap != nullptr && y < FillBox.bottom; ++y)
        for (int32_t x = FillBox.left; x < FillBox.right; ++x) {
          const size_t o = static_cast<size_t>(y) * w + x;
          if (fill[o] == 255) map[o] = snap[o];
        }
      // Leaves the grow and halo steps below with an empty mask to work on.
      std::memset(fill, 0, static_cast<size_t>(plane));
    }
    // Indices 0 and 1 are the ones that get here, so the opaque fill is grown and the translucent
    // one is not.
    if (Settings.PenWidthIndex[tool] != 1) GrowFillMask(fill, w, h);
    PaintFillHalo(fill, w, h, static_cast<uint8_t>(ink.StrokeInk));
    ink.InkDirty = true;
  }
  CutWorkBuffer.reset();
  // Swapped back in reverse order. The other way round, Board would end up holding the rendered
  // page instead of the real one.
  if (clear) std::swap(Board, clear);
  if (stand) std::swap(Board, stand);
  if (!FillBox.IsEmpty()) {
    TRect rect = InkBoxToClient(FillBox);
    InvalidateRect(rect);
    JournalService().NotifyDrawLayerChanged(&rect, Container ? Container->pageIndex : 0, nullptr, 1);
  }
}

// --- Pens ---

void TKRExeDM::PenRelease(PointerRelease& r) {
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  if (run.ActivePart() != nullptr) run.SetActivePart(nullptr);
  const size_t tool = std::min<size_t>(Tool, 10);
  ink.BrushRadius = ink.GetPenWidth(Tool);
  const uint8_t kind = PenKind(Tool);
  const TRect box = ink.StrokeBounds;
  // The stroke's box may span the whole 32-bit range: its sides and centre are taken in 64 bits.
  const int64_t boxWidth = int64_t{box.right} - box.left, boxHeight = int64_t{box.bottom} - box.top;
  const auto [px, py] = WindowToInk(PressX, PressY);
  const auto [rx, ry] = WindowToInk(r.x, r.y);
  // This kind leaves no ink of its own here: it posts command 66 with the pen packed into one
  // word. Colour is in the low 24 bits, the width index from bit 24, bit 31 is set, and bit 30
  // marks a drag taller than wide: colour 0x112233, index 2 and a tall drag give 0xC2112233.
  if (kind == 8) {
    ink.MarkStraightStroke(false, 2 * px, 2 * py, 2 * rx, 2 * ry);
    IsStrokeStraight();
    ink.RestorePreviewRegion();
    uint32_t word = (static_cast<uint32_t>(Settings.PenColor[tool]) & 0xFFFFFF) |
                    (static_cast<uint32_t>(Settings.PenWidthIndex[tool]) << 24) | 0x80000000u;
    if (boxHeight > boxWidth && MovedPastTap) word |= 0x40000000u;
    TObj* under = shell.PartAtPoint(static_cast<int32_t>((int64_t{box.left} + box.right) / 2),
                                    static_cast<int32_t>((int64_t{box.top} + box.bottom) / 2));
    if (!MovedPastTap) run.SetActivePart(under);
    shell.PostCommandToPart(66, nullptr, static_cast<int32_t>(word), under);
    return;
  }
  if (kind == 3 || kind == 4) {
    if (Settings.PenWidthIndex[tool] == 7) {
      // With width index 7 the pen fills what it encircles, so an open stroke leaves nothing to
      // do.
      if (!r.closed) return;
      ink.MarkStraightStroke(true, 2 * px, 2 * py, 2 * rx, 2 * ry);
      uint8_t* outline = ink.CutOutlineMask.get();
      uint8_t* map = ink.ActiveInkMap;
      if (outline == nullptr || map == nullptr) return;
      const int32_t w = ink.InkWidth, h = ink.InkHeight;
      FillMaskSpan(outline, box.left < 1 ? w - 1 : 0, box.top < 1 ? h - 1 : 0);
      const uint8_t* touched = ink.AltStrokeMask.get();
      const int32_t weight = kind == 3 ? 3 : 1;
      const uint8_t pen = ink.StrokeBlendInk;
      const size_t pixels = static_cast<size_t>(w) * h;
      for (size_t o = 0; o < pixels; ++o) {
        // Skips the flooded outside and the pixels that the stroke itself has already inked, which
        // would otherwise be mixed twice.
        if ((outline[o] & 3) == 3 || (touched != nullptr && touched[o] != 0)) continue;
        const int32_t old = map[o], a = old >> 6;
        int32_t value = std::max(a, weight) << 6;
        for (int32_t shift : {0, 2, 4}) {
          const int32_t c = (old >> shift) & 3, p = (pen >> shift) & 3;
          // A rounded average of old and pen colour, weighted by their strengths; weight is at
          // least 1, so the divisor is never 0. Old 0xC0 with pen channels of 3 at weight 1 gives
          // (0 * 3 + 3 * 1 + 2) / 4 = 1 per channel, and 0xD5 in all.
          value |= ((c * a + p * weight + (a + weight) / 2) / (a + weight)) << shift;
        }
        if (value != old) {
          map[o] = static_cast<uint8_t>(value);
          map[o + ink.InkBufferSize] = 1;
        }
      }
      InvalidateStrokeRect(box);
      JournalService().NotifyDrawLayerChanged(&box, Container ? Container->pageIndex : 0, nullptr, 1);
      ink.CutOutlineMask.reset();
      return;
    }
    ink.MarkStraightStroke(false, 2 * px, 2 * py, 2 * rx, 2 * ry);
    if (boxWidth > 0) {
      IsStrokeStraight();
      ink.RestorePreviewRegion();
      ink.CutOutlineRect = box;
      FillRuledStroke();
    }
    return;
  }
  if (kind == 5 || kind == 10) {
    // The squared gap is cut to INT32_MAX, since the parameter is passed as 32 bits and d2 can be
    // far larger.
    FinishEnclosingStroke(r.x, r.y, r.tick, r.openOverlay != 0,
                          static_cast<int32_t>(std::min<int64_t>(r.d2, INT32_MAX)));
    return;
  }
  if (!HoverOnInk && !MovedPastTap) {
    // Here closed is stricter than r.closed: the diagonal must exceed three times the gap. A
    // straight stroke that returns to its start and spans over 50 px gives feedback 5, otherwise a
    // loop that took 750 ms or more gives 4.
    if (r.tick - PressTick < kTapMs && r.openOverlay == 0) StartFeedback(3, r.x, r.y);
  } else if (r.d2 < kClosedGap2 && 9 * r.d2 < r.diag2) {
    if (IsStrokeStraight() && r.diag2 > 2500)
      StartFeedback(5, r.x, r.y);
    else if (r.tick - PressTick >= kTapMs && r.diag2 > kClosedGap2)
      StartFeedback(4, r.x, r.y);
  }
}

// --- Figure pens ---

void TKRExeDM::CompleteFigure(TObj& figure) {
  TDrawObjData* data = FigureData(&figure);
  if (data == nullptr) return;
  // The order counts: the elements are aligned and fitted first, the part's bounds are then taken
  // from that content, and the connectors are updated last, against the final bounds.
  data->AlignToStroke();
  data->FitSizeToBounds();
  const TRect content = figure.GetContentRect(false);
  figure.SetBoundsRect(content.left, content.top, content.right, content.bottom, nullptr);
  const size_t tool = std::min<size_t>(Tool, 10);
  if (!data->elements.empty() && (Settings.PenFlags[tool] & 2) != 0 && PenKind(Tool) != 7)
    data->MakeConnectable();
  for (auto& connector : figure.connectors)
    if (connector && connector->kind % 5 != 0) RunService().SnapConnector(*connector);
  figure.UpdateConnectors(nullptr);
}

bool TKRExeDM::FigurePenRelease(PointerRelease& r) {
  TObj* figure = HeldFigure;
  JournalServices& journal = JournalService();
  // A figure that was dragged, or held for more than 750 ms, is kept and saved. A quick tap takes
  // the new figure off the page again.
  if (MovedPastTap || r.tick - PressTick > kTapMs) {
    CompleteFigure(*figure);
    HeldFigure = nullptr;
    GestureState = 0;
    FigureData(figure)->Save();
    journal.NotifyPartAddedOrRemoved(nullptr, figure, figure->parent ? figure->parent->pageIndex : 0,
                                     nullptr);
    journal.NotifyPropertyChanged(*figure, SysVarCode::Alpha, nullptr, OldValue(figure->alpha), -1);
  } else {
    // Cleared before the removal, so HeldFigure does not go on pointing at a part that has left
    // the page.
    HeldFigure = nullptr;
    figure->RemoveFromPage(figure->parent ? figure->parent->pageIndex : 0, nullptr);
    RunService().SetActivePart(nullptr);
  }
  ResetGesture();
  EndRelease();
  return true;
}

// Such a figure grows over several clicks. HeldFigure stays set between them and is cleared when
// the figure is finished. MouseUp returns straight after this call, so buttons and state are reset
// here.
bool TKRExeDM::PolygonRelease(PointerRelease& r) {
  TObj* figure = HeldFigure;
  TDrawObjData& data = *FigureData(figure);
  // A reference, so its size and last element follow the deletions below.
  std::vector<FigureElement>& e = data.elements;
  const double scale = ShellService().ZoomFactors().first;
  bool finished = false;
  bool doubleClick = false;
  if (e.size() >= 3 && e[e.size() - 2].type != 2) {
    const FigureElement& last = e.back();
    const FigureElement& before = e[e.size() - 2];
    const double ddx = static_cast<int32_t>(last.x - before.x) * scale;
    const double ddy = static_cast<int32_t>(last.y - before.y) * scale;
    if (last.type == 0) {
      data.SetElement(-2, feDelete, 0, 0);
      // A quick click within 16 px of the previous point, measured at the current zoom, ends the
      // figure: at scale 2, points 7 units apart are 14 px and count, 9 units are 18 px and do
      // not.
      finished = true;
    } else if (ddx * ddx + ddy * ddy < 256 && !MovedPastTap && r.tick - PressTick < kTapMs) {
      doubleClick = true;
      data.SetElement(-2, feDelete, 0, 0);
      // Once the repeated point is gone, a type 0 element at the end has nothing following it and
      // is removed along with what precedes it. The figure then counts as finished only if nothing
      // is left.
      if (!e.empty() && e.back().type == 0) {
        data.SetElement(-2, feDelete, 0, 0);
        if (!e.empty()) {
          const bool arc = e.back().type == 2;
          data.SetElement(-2, feDelete, 0, 0);
          if (arc && !e.empty()) data.SetElement(-2, feDelete, 0, 0);
        }
        finished = e.empty();
      } else {
        finished = true;
      }
    }
  }
  if (doubleClick && e.size() > 1) {
    FigureElement& first = e.front();
    FigureElement& last = e.back();
    const double fx = last.x - first.x, fy = last.y - first.y;
    // An end within 10 units or 16 px of the start is put exactly on it, which closes the figure.
    // At scale 0.5 a gap of 20 units is 10 px and closes.
    if (fx * fx + fy * fy < 100 || fx * fx * scale * scale + fy * fy * scale * scale < 256) {
      last.x = first.x;
      last.y = first.y;
    }
  }
  // The right button ends the gesture but leaves the figure held and uncompleted, so a later click
  // can carry on.
  if (r.held == 2) {
    PointerButtons = 0;
    GestureState = 0;
    return true;
  }
  PointerButtons = 0;
  GestureState = 0;
  if (!finished) {
    // A negative count turns positive and grows by 2, so -3 becomes 5; otherwise the count follows
    // the number of elements.
    HeldFigureClicks = HeldFigureClicks < 0 ? std::abs(HeldFigureClicks) + 2 : static_cast<int32_t>(e.size());
    return true;
  }
  ShellServices& shell = ShellService();
  CompleteFigure(*figure);
  for (auto& child : figure->children)
    if (child && child->kind == kindFigure && child->alpha == 0) {
      shell.PostCommand(44, child.get(), -1);
      break;
    }
  TObj* kept = figure;
  // Fewer than two elements make no figure: command 44 is posted for it instead of saving, and the
  // selection is cleared through the null kept.
  if (e.size() < 2) {
    shell.PostCommand(44, figure, -1);
    kept = nullptr;
  } else {
    data.Save();
    JournalService().NotifyPartAddedOrRemoved(nullptr, figure, figure->parent ? figure->parent->pageIndex : 0,
                                              nullptr);
  }
  RunService().SetActivePart(kept);
  HeldFigure = nullptr;
  ink.CutMask.reset();
  ink.AltStrokeMask.reset();
  if (!HoverOnInk && kept != nullptr && r.openOverlay == 0) StartFeedback(6, r.x, r.y);
  GestureState = 0;
  return true;
}

}  // namespace quillory
