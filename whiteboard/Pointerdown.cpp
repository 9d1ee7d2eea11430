// The pointer press of the pen mode: tool-bar and overlay buttons, tool switches by the right and middle
// buttons, and the start of each tool's gesture.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "parts/Figureobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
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
using pointer::kMagnifier;
using pointer::kPartCopyMargin;
using pointer::kRedo;
using pointer::kScissors;
using pointer::kUndo;

// Pointer positions are kept within this distance of the window, so that differences and squares of
// positions stay exact in the handlers' integer arithmetic; nothing on a board lies so far out.
constexpr double kFarLimit = 1 << 24;

// The clamp comes before lround, whose result is unspecified when the rounded value does not fit
// its type; 1e12 comes back as 16777216. A NaN or infinite value becomes 0.
int32_t ToPixel(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(v, -kFarLimit, kFarLimit)));
}

// The figure pen's part: a "Draw" figure under the page container with a "Pen" child (and a "Paint" child
// for the filled kind), hidden when the container's own figure already strokes (fills) in that colour.
TObj* CreateHeldFigure(TObj& container, uint8_t kind, int32_t widthIndex, int32_t penColour) {
  // The parts made here are children created through TObj::CreateChild; the caller then sets the
  // figure's position and its first element.
  TObj* figure = TObj::CreateChild(container, "Draw", kindFigure, -2);
  figure->SetMouseDragMode(4, nullptr);
  auto* containerFigure = dynamic_cast<TDrawObjData*>(container.kindData.get());
  TObj* pen = TObj::CreateChild(*figure, "Pen", kindPen, -2);
  const double scale = kind == 6 && widthIndex % 2 == 0 ? 0.09375 : 0.21875;
  pen->scaleX = pen->scaleY = scale;
  // For a colour with a zero top byte the unsigned subtraction wraps round to full alpha:
  // 0x00123456 becomes 0xFF123456.
  const uint32_t penArgb = static_cast<uint32_t>(penColour) - 0x1000000u;
  if (TPenObjData* data = PenDataOf(pen)) {
    data->colour = penArgb;
    data->Save();
  }
  TObj* containerPen = containerFigure != nullptr ? containerFigure->FindPen() : nullptr;
  const TPenObjData* containerPenData = PenDataOf(containerPen);
  pen->hidden = !(containerPenData != nullptr && containerPenData->colour == penArgb);
  if (kind == 7) {
    TObj* paint = TObj::CreateChild(*figure, "Paint", kindPaint, -2);
    const uint32_t paintArgb = static_cast<uint32_t>(penColour) | 0xFF000000u;
    if (TPaintObjData* data = PaintDataOf(paint)) {
      data->colour = paintArgb;
      data->Save();
    }
    TObj* containerPaint = containerFigure != nullptr ? containerFigure->FindPaint() : nullptr;
    const TPaintObjData* containerPaintData = PaintDataOf(containerPaint);
    paint->hidden = !(containerPaintData != nullptr && containerPaintData->colour == paintArgb);
    // An odd width index makes pen and paint translucent alike; an even one leaves their alpha as
    // created. This applies to kind 7 only.
    if (widthIndex % 2 == 1) pen->alpha = paint->alpha = 170;
  }
  return figure;
}

}  // namespace

// Adds the tablet's offset in double, so the sum cannot overflow, and rounds through ToPixel. An
// offset that is not finite counts as 0 on its own axis: x 100 with an offset of 0.6 gives 101.
std::pair<int32_t, int32_t> TKRExeDM::TabletPoint(int32_t x, int32_t y) {
  const auto [dx, dy] = ShellService().TabletOffset();
  return {ToPixel(x + (std::isfinite(dx) ? dx : 0)), ToPixel(y + (std::isfinite(dy) ? dy : 0))};
}

// Adds the scroll, divides by the zoom and flips y, so that page coordinates grow upwards. With
// scroll (-400, -300) and zoom 2 the client point (500, 200) becomes (50, 50). A zoom of 0 counts
// as 1 to keep the division valid.
std::pair<double, double> TKRExeDM::PagePoint(int32_t x, int32_t y) {
  ShellServices& shell = ShellService();
  const auto [scrollX, scrollY] = shell.ScrollOffset();
  const auto [zoomX, zoomY] = shell.ZoomFactors();
  return {(x + scrollX) / (zoomX != 0 ? zoomX : 1.0), -(y + scrollY) / (zoomY != 0 ? zoomY : 1.0)};
}

// Rounds the page point to the nearest multiple of the pen grid step; halves go away from zero, so
// with step 10 the value 15 gives 20 and -15 gives -20. A step of 0 or less rounds to whole units.
std::pair<double, double> TKRExeDM::SnappedPagePoint(int32_t x, int32_t y) {
  auto [px, py] = PagePoint(x, y);
  const double step = GetPenGridStep() > 0 ? GetPenGridStep() : 1;
  return {std::round(px / step) * step, std::round(py / step) * step};
}

// Maps a window point into the part of the board that the zoom shows. With a board 1000 wide and a
// view that starts at 200 and is 500 wide, x 300 gives 200 + 150 = 350. Without zoom the point
// comes back unchanged. The products are taken in 64 bits because far-off points would overflow
// 32.
std::pair<int32_t, int32_t> TKRExeDM::ViewPoint(int32_t x, int32_t y) const {
  if (!IsZoomed() || !Board || Board->width() <= 0 || Board->height() <= 0) return {x, y};
  return {ViewRect.left + static_cast<int32_t>(static_cast<int64_t>(ViewRect.Width()) * x / Board->width()),
          ViewRect.top + static_cast<int32_t>(static_cast<int64_t>(ViewRect.Height()) * y / Board->height())};
}

// Tries the takers of a press in a fixed order: the input pad, the scissors over a selected part,
// the right button, the middle button, the tool-bar buttons and last a gesture on the page. What
// the press began is left in GestureState, which MouseDrag reads on the following moves.
bool TKRExeDM::MouseDown(int32_t x, int32_t y, int32_t buttons, TObj* part) {
  std::tie(x, y) = TabletPoint(x, y);
  if (Container == nullptr || !Board) return false;
  ShellServices& shell = ShellService();
  RunServices& run = RunService();
  TObj* const active = run.ActivePart();

  // The open input pad takes the whole press, inside or outside its picture. Its rectangle is kept
  // as of the press because MouseDrag shifts that copy by the pointer's way since then.
  if (InputPadMode != 0 && InputPadImage) {
    PressX = x;
    PressY = y;
    MovedPastTap = MovedPastSlide = false;
    InputPadRect = InputPadImage->placeRect();
    if (!Contains(InputPadRect, x, y)) {
      CloseInputPad();
    } else {
      InputPadPress(x, y);
    }
    return true;
  }

  // Records which overlay button lies under the press, the first match winning and -1 standing for
  // none. The count is clamped so that the index stays within 0 to 8.
  auto hitOverlay = [&] {
    if (FeedbackKind == 0) return;
    FeedbackHit = -1;
    for (int32_t i = 0; i < std::clamp(FeedbackButtonCount, 0, 9); ++i)
      if (Contains(FeedbackButtonRects[i], x, y)) {
        FeedbackHit = i;
        InvalidateRect(FeedbackButtonRects[i]);
        break;
      }
  };
  // With a part selected, a scissors press off the tool bar returns false before any press state
  // is reset, so no gesture begins from it.
  if (Tool == kScissors && active != nullptr) {
    hitOverlay();
    if (buttons & 2) PointerButtons += 2;
    if (!IsPointOnToolbar(x, y)) return false;
  }

  ink.ResetPenDynamics(x, y, TickCount());

  // A buttons value of 256 means that x carries a tool-bar button's id. The id is put aside before
  // x and y are replaced by the last pointer position, and the press goes on as a left one.
  // GestureState is cleared because the left-button branch below runs only at 0.
  const bool idPress = buttons == 256;
  const int32_t pressedId = x;
  if (idPress) {
    buttons = 1;
    x = PointerX;
    y = PointerY;
    GestureState = 0;
  }

  CursorAtPress = static_cast<int32_t>(shell.CurrentCursor());
  StrokeOneWay = 1;
  // The press point must be set before the MouseDrag call below, which measures its distances from
  // it.
  PressX = x;
  PressY = y;
  PagePosAtPress = PagePosDragged = Container->pagePos;
  ViewRectAtPress = ViewRect;
  if (Tool >= 3 && Tool <= 10) LastTool = Tool;
  PartAtPress = part;
  ScrubBasePage = -1;
  // MouseDrag reads the tablet's pressure only while this is 0 or more, so -1 switches pressure
  // off for the whole gesture.
  PressureMode = (PenFlags(Tool) & 1) != 0 ? 1 : -1;
  // Brings the pointer to the press point while the earlier buttons still count; the new ones are
  // recorded only afterwards.
  const bool result = MouseDrag(x, y, PointerButtons, part);
  // Left and right held together act as the middle button, which picks the next pen.
  if ((buttons & 3) == 3) buttons = 4;
  PointerButtons = buttons;
  PressTick = TickCount();
  MovedPastTap = MovedPastSlide = false;
  PageDragDirection = -1;
  // The swipe record is cleared after the MouseDrag call above, since that call can still reach
  // TrackSwipe with the earlier buttons and change it.
  SwipeState = 0;
  SwipeMinDX = SwipeMaxDX = SwipeMinDY = SwipeMaxDY = 0;
  EraserReclickUndo = ReclickWhileZoomed = 0;
  ink.InkTouched = 0;

  if (buttons == 2) {
    const uint8_t oldTool = Tool;
    // While a figure is held, the right button takes back instead of switching tools. Below two
    // clicks the whole figure goes, and PartAtPress is cleared first if it points to it; from two
    // clicks on one element is deleted and the count drops by one.
    if (HeldFigure != nullptr) {
      if (HeldFigureClicks < 2) {
        if (PartAtPress == HeldFigure) PartAtPress = nullptr;
        HeldFigure->RemoveFromPage(-2, nullptr);
        HeldFigure = nullptr;
      } else {
        if (auto* figure = dynamic_cast<TDrawObjData*>(HeldFigure->kindData.get()))
          figure->SetElement(-2, feDelete, 0, 0);
        --HeldFigureClicks;
      }
    } else if (IsPointOnToolbar(x, y) || Tool == kMagnifier || Tool == kArrow || Tool == kScissors) {
      return true;
    } else if (Tool == kEraser) {
      // The right button toggles between the eraser and the last pen, but a selected part keeps
      // the eraser in place.
      if (active == nullptr) {
        SetButtonPressed(kEraser, 0);
        SetButtonPressed(LastPen, 1);
        SetTool(LastPen);
      }
    } else if (IsPen(Tool)) {
      SetButtonPressed(Tool, -1);
      SetTool(kEraser);
      SetButtonPressed(kEraser, 1);
    }
    BuildButtonImages();
    if (Tool != oldTool) {
      InvalidateButton(oldTool);
      InvalidateButton(Tool);
    }
    UpdateSelectionColour();
    UpdateCursorAndHint(Tool == kArrow, part);
    return true;
  }
  if (buttons & 4) {
    SelectNextPen();
    UpdateSelectionColour();
    UpdateCursorAndHint(Tool == kArrow, part);
    return true;
  }

  if (buttons == 1 && GestureState == 0) {
    hitOverlay();
    int32_t hitSlot = -1;
    // The clamp to kMaxButtons bounds the index into the button arrays whatever count the settings
    // hold.
    const int32_t slots = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
    for (int32_t slot = 0; slot < slots; ++slot) {
      const auto id = static_cast<uint8_t>(Settings.ButtonIds[slot]);
      // A press by id looks only for the slot with that id; rectangles and the tool bar's
      // visibility play no part.
      if (idPress) {
        if (id == pressedId) {
          hitSlot = slot;
          break;
        }
        continue;
      }
      // A selected part under the pointer wins over a button at the same place and ends the
      // search.
      if (shell.IsOnSelectedPart(x, y)) break;
      if (ToolbarShown && (Contains(ButtonRects[slot], x, y) || Contains(ButtonRects2[slot], x, y))) {
        hitSlot = slot;
        break;
      }
    }
    if (hitSlot >= 0) {
      const auto id = static_cast<uint8_t>(Settings.ButtonIds[hitSlot]);
      const uint8_t oldTool = Tool;
      PressedButton = id;
      if (id == 0 || id == 1 || (id >= 11 && id <= 13)) {
        SetButtonPressed(id, 1);
        // Ids 11 to 13 give states 2 to 4. MouseDrag raises these by 4 once the pointer has slid
        // far enough, so id 13 goes from 4 to 8.
        GestureState = id == 0 ? 101 : id == 1 ? 1 : id - 9;
      } else if (id == kUndo || id == kRedo) {
        if (id == kUndo ? UndoAvailable : RedoAvailable) {
          SetButtonPressed(id, 1);
          SetTool(id);
          GestureState = 5;
        } else {
          // The state for an unavailable undo or redo is nonzero, so the press is used up and no
          // stroke starts beneath the button.
          GestureState = -1;
        }
      } else if (id == Tool) {
        // Pressing the button of the pen already in use drops the selection and discards a held
        // figure.
        if (IsPen(Tool)) {
          run.SetActivePart(nullptr);
          if (HeldFigure != nullptr) {
            HeldFigure->RemoveFromPage(-2, nullptr);
            HeldFigure = nullptr;
          }
          SetButtonPressed(id, 0);
        }
        if (Tool == kEraser) EraserReclickUndo = ink.SnapshotValid;
        if (Tool > 2 && IsZoomed()) ReclickWhileZoomed = 1;
        // State 5 waits for a slide before MouseDrag acts on it, while 9 is the state that such a
        // slide leads to.
        GestureState = (Settings.OperationFlags & kOptNoPanelOnReclick) != 0 || KeyPressActive != 0 ? 5 : 9;
      } else {
        SetButtonPressed(Tool, 0);
        // With action 2 the eraser button clears the page's ink at once and the current tool
        // stays.
        if (id == kEraser && Settings.EraserButtonAction == 2) {
          ink.ClearPageInkIfAny();
        } else {
          SetTool(id);
          SetButtonPressed(id, -1);
        }
        GestureState = 5;
      }
      InvalidateRect(ButtonRects[hitSlot]);
      InvalidateRect(ButtonRects2[hitSlot]);
      if (const int32_t oldSlot = FindButtonSlot(oldTool); oldSlot >= 0) {
        InvalidateRect(ButtonRects[oldSlot]);
        InvalidateRect(ButtonRects2[oldSlot]);
      }
    }

    const uint8_t penKind = PenKind(Tool);
    // Runs after the button handling, so a pen picked by this very press already sets the colour.
    // Kind 2 strokes at alpha 0x80, the other kinds at full alpha.
    if (IsPen(Tool))
      StrokeColor = (static_cast<uint32_t>(Settings.PenColor[Tool]) & 0xFFFFFF) |
                    (penKind == 2 ? 0x80000000u : 0xFF000000u);

    if (GestureState == 0) {
      // Kind 7 splits by its width index: 0 and 1 are the bucket, which outlines an area, and from
      // 2 on it draws figures like kind 6.
      const bool figurePen = IsPen(Tool) && (penKind == 6 || (penKind == 7 && PenWidthIndex(Tool) / 2 != 0));
      const bool bucket = IsPen(Tool) && penKind == 7 && PenWidthIndex(Tool) / 2 == 0;
      if (Tool == kEraser && !HoverOnPart && !HoverOnInk && active == nullptr && IsZoomed()) {
        ink.ClearSnapshotFlag();
      } else if (Tool > 4) {
        shell.SetStrokeInProgress(true);
        // The snapshot must hold the ink from before the stroke: DrawStrokeStep goes back to it
        // when a locked stroke changes its axis, and MouseDrag swaps it in when the eraser reaches
        // the selected part.
        ink.TakeInkSnapshot();
        if (ink.StrokeMask)
          std::fill_n(ink.StrokeMask.get(), static_cast<size_t>(ink.InkWidth) * ink.InkHeight, 0);
      }
      // Dabs mark a change plane behind the mask as behind a map; a mask kept from another page could
      // be of another size, so each outline gets a fresh one.
      auto allocCutMask = [&] {
        ink.CutMask = AllocInkBuffer(2 * static_cast<uint64_t>(ink.InkBufferSize) + 4);
      };
      if (Tool == kScissors) {
        allocCutMask();
        GestureState = 12;
      } else if (Tool == kMagnifier) {
        // Unzoomed, the magnifier outlines an area and needs a mask; zoomed, the missing mask is
        // what tells MouseDrag to pan instead.
        if (!IsZoomed()) allocCutMask();
        GestureState = 11;
      } else if (Tool == kEraser) {
        GestureState = 13;
      } else if (IsPen(Tool)) {
        // On the selected part the pen starts the eraser's way into a copy of the part; elsewhere it
        // draws, and the release lets the selection go.
        GestureState =
            active != nullptr && HitsPart(*active, Container, x, y, kPartCopyMargin) ? 13 : 8 + Tool;
      }

      // The brush of the gesture.
      if (GestureState == 13) {
        // State 13 can also come from a pen pressed on the selected part, so the width is asked
        // for the eraser and not for Tool. Ink 0 is the empty ink byte.
        ink.BrushRadius = ink.GetPenWidth(kEraser);
        ink.StrokeInk = 0;
        shell.SetBoardCursor(ShellServices::BoardCursor::Eraser);
      } else if (GestureState >= 14 && GestureState <= 18) {
        ink.BrushRadius = ink.GetPenWidth(Tool);
        ink.StrokeInk = ColorToInkByte(Settings.PenColor[Tool]);
        if (Settings.HidePointer)
          shell.SetBoardCursor(ShellServices::BoardCursor::Hidden);
        else if ((penKind >= 1 && penKind <= 5) || penKind == 9 || penKind == 10)
          shell.SetBoardCursor(ShellServices::BoardCursor::Pen);
      }
      if (figurePen) {
        const auto [sx, sy] = SnappedPagePoint(x, y);
        // Only the first press creates the figure; later presses find it held and just move the
        // start point below. Element 0 sits at the figure's own origin, which is the snapped press
        // point.
        if (HeldFigure == nullptr) {
          run.StopPlay(*Container, nullptr);
          HeldFigure = CreateHeldFigure(*Container, penKind, PenWidthIndex(Tool), Settings.PenColor[Tool]);
          HeldFigure->SetX(sx);
          HeldFigure->SetY(sy);
          if (auto* figure = dynamic_cast<TDrawObjData*>(HeldFigure->kindData.get()))
            figure->SetElement(0, feLine, 0, 0);
          HeldFigureClicks = 0;
        }
        FigureStartX = static_cast<int32_t>(sx);
        FigureStartY = static_cast<int32_t>(sy);
      } else if (bucket) {
        allocCutMask();
        // Overrides the pen state chosen above, so that the bucket's drag draws an outline into
        // the mask and no ink.
        GestureState = 12;
      }
      if (GestureState >= 14 && GestureState <= 18) ink.BrushRadius = ink.GetPenWidth(Tool);
      // The limits are kept as squares to be compared with squared distances. Radius 4 gives a
      // reach of 6, an outer limit of 16, an inner one of 9 and an edge of 12.25.
      const double r = ink.BrushRadius;
      if (r >= 1) {
        ink.BrushReach = static_cast<int32_t>(std::lround(r + 2));
        ink.BrushOuterSq = r * r;
        ink.BrushInnerSq = (r - 1) * (r - 1);
        ink.BrushEdgeSq = (r - 0.5) * (r - 0.5);
      } else {
        ink.BrushReach = 3;
        ink.BrushOuterSq = ink.BrushInnerSq = ink.BrushEdgeSq = 0;
      }
      if (GestureState >= 14 && GestureState <= 18) {
        // Keeps the six colour bits and sets alpha level 1: ink 0xD5 gives 0x55. Kind 3 then
        // raises it to level 3.
        ink.StrokeBlendInk = static_cast<uint8_t>((ink.StrokeInk & 0x3F) | 0x40);
        // Translucent and ruled pens paint each pixel once per stroke, which their mask keeps track of.
        const bool once = (penKind >= 2 && penKind <= 5) || penKind == 10;
        // No squared distance is below zero, so a limit of -1 leaves no pixel inside the inner and
        // edge circles.
        if (once) ink.BrushInnerSq = ink.BrushEdgeSq = -1.0;
        if (penKind == 3) ink.StrokeBlendInk |= 0xC0;
        ink.AltStrokeMask = once ? AllocInkBuffer(static_cast<uint64_t>(ink.InkBufferSize) + 4) : nullptr;
      } else if (ink.StrokeInk == 0) {
        ink.StrokeBlendInk = 0;
        ink.BrushInnerSq = ink.BrushEdgeSq = ink.BrushOuterSq;
        StrokeColor = 0;
      }
      // Must come after the branches above, which may have set the brush from ink left by an
      // earlier gesture. Outlines get a fixed brush, with a reach of 5 on the normal map and 7 on
      // the fine one.
      if (GestureState == 11 || GestureState == 12) {
        const bool high = Settings.HighResInk;
        ink.BrushRadius = high ? 5 : 3;
        ink.BrushOuterSq = high ? 25 : 9;
        ink.BrushInnerSq = high ? 4 : 1;
        ink.BrushReach = static_cast<int32_t>(std::lround(ink.BrushRadius + 2));
        ink.BrushEdgeSq = ink.BrushInnerSq;
        ink.StrokeInk = 0xC0;
        ink.StrokeBlendInk = 0x70;
      }

      const auto [vx, vy] = ViewPoint(x, y);
      // The stroke's bounds are in window pixels, while the last point is in view coordinates as
      // DrawStrokeStep expects.
      ink.StrokeBounds = {x, y, x, y};
      StrokeLastX = vx;
      StrokeLastY = vy;
      // The swap keeps the previous stroke's points and lets the new stroke reuse the older
      // buffer.
      std::swap(StrokePoints, StrokePointsPrev);
      StrokePoints.clear();
      // This second call carries the new buttons and the finished brush, so a press without a move
      // already leaves a mark.
      MouseDrag(x, y, buttons, part);
      return result;
    }
  }
  if (GestureState != 0) {
    std::tie(StrokeLastX, StrokeLastY) = ViewPoint(x, y);
    return true;
  }
  return result;
}

// Takes the top two bits of each colour byte and sets full alpha. The low byte goes to bits 4 and
// 5, the middle one to 2 and 3, the high one to 0 and 1: 0x00FF8040 gives 0xDB. Values are cut,
// not rounded, so 0x3F gives level 0.
int32_t TKRExeDM::ColorToInkByte(int32_t colour) {
  const uint32_t c = static_cast<uint32_t>(colour);
  return static_cast<int32_t>((((c >> 6) & 3) << 4) | (((c >> 14) & 3) << 2) | ((c >> 22) & 3) | 0xC0);
}

}  // namespace quillory
