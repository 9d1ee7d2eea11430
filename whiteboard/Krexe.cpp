#include "whiteboard/Krexe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/Obj.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

TKRExeDM* theEngine = nullptr;

constexpr uint8_t kPageNumberButton = 12;
constexpr uint8_t kNextPageButton = 13;
constexpr uint8_t kUndoButton = 66;
constexpr uint8_t kRedoButton = 67;

bool HasPenSettings(int32_t tool) { return tool >= 0 && tool <= kLastPenTool; }

// Ink pixel v of a side of `from` pixels on a side of `to` pixels.
int32_t ScaleInk(int32_t v, int32_t to, int32_t from) {
  return static_cast<int32_t>(static_cast<int64_t>(v) * to / from);
}

// Window pixel v of a view side [origin, origin + viewSide) stretched over `imageSide` pixels.
int32_t ViewToWindow(int32_t v, int32_t origin, int32_t imageSide, int32_t viewSide) {
  return static_cast<int32_t>(static_cast<int64_t>(v - origin) * imageSide / viewSide);
}

}  // namespace

TKRExeDM* ExeDM() { return theEngine; }
void InstallExeDM(TKRExeDM* engine) { theEngine = engine; }

TKRExeDM::TKRExeDM() { DataModuleCreate(); }
TKRExeDM::~TKRExeDM() { DataModuleDestroy(); }

// --- Life cycle and binding ---

void TKRExeDM::DataModuleCreate() {
  IconAtlas = std::make_unique<uint8_t[]>(kIconAtlasBytes);
  Settings = StandardSettings();
  BuildToolIcons();
  DecodeIconAtlas();
  NextPageButtonState = 0;
  ShellService().SetPenToolFlag(pointer::IsPen(Tool));
}

void TKRExeDM::DataModuleDestroy() {
  // The caller stored the ink it wanted kept: the caches go unsaved. Images and buffers go with the
  // members that own them.
  ink.FreeDrawDataCaches(true);
}

void TKRExeDM::StartBoard(TObj* container) {
  LoadBoardSettings(container);
  BoardWidth = BoardHeight = 1;
  ink.InkDirty = false;
  ink.InkEverChanged = false;
  unsavedChange_ = false;
  Container = container;
  ink.PageContainer = container;
  ink.BoardWidth = ink.BoardHeight = 1;
  NextPageButtonState = -1;
  LastNewPart = nullptr;
  Board = TImg::CreateInRect(0, 0, 1, 1);
  ViewRect = {0, 0, 1, 1};
  // The caches belong to the previous binding; its caller stored what it wanted kept.
  ink.FreeDrawDataCaches(true);
  ink.InkSnapshot.reset();
  ink.SnapshotWidth = ink.SnapshotHeight = 0;
  ink.SnapshotValid = 0;
  ink.StrokeMask.reset();
  ink.AltStrokeMask.reset();
  ink.CutMask.reset();
  ink.CutOutlineMask.reset();
  PageDragImage.reset();
  BuildButtonImages();
  SetButtonPressed(Tool, 1);
  // The bar is one of the editing tools: a board that only runs is shown without it, also after a board
  // that showed it.
  if (!ModeFlags().EditingTools)
    ShowToolbar(false, true);
  else if (Settings.ToolbarDisplayMode != 1)
    ShowToolbar(true, true);
}

// --- Page changes ---

void TKRExeDM::CarryActivePart(TObj& container) {
  TObj* top = RunService().ActivePart();
  while (top != nullptr && top->parent != &container) top = top->parent;
  CarriedPart = nullptr;
  if (top == nullptr || top->GetPlacement(container.pageIndex) != nullptr) return;
  JournalServices& journal = JournalService();
  journal.UndoRecordPartStructure(*top, nullptr);
  const Placement& placed =
      *container.EnsurePageList(container.pageIndex)
           .emplace_back(std::make_unique<Placement>(
               Placement{top, static_cast<int16_t>(top->alpha), 0, top->x, top->y, top->EffectiveScaleX(),
                         top->EffectiveScaleY(), top->angle, top->pagePos}));
  container.MarkChanged();
  CarriedPart = top;
  CarriedAlpha = top->alpha;
  CarriedX = placed.x;
  CarriedY = placed.y;
  CarriedScaleX = placed.scaleX;
  CarriedScaleY = placed.scaleY;
  CarriedAngle = placed.angle;
  CarriedPagePos = placed.pagePos;
  journal.NetSendPartStructure(*top, nullptr);
}

TRect TKRExeDM::InkBoxToWindow(TRect box) const {
  // Only the map's pixels have a place on the board; a box reaching far beyond it (a stroke's box from
  // a pointer far off) must not carry its edges past the int range below.
  box = Intersect(box, {0, 0, ink.InkWidth, ink.InkHeight});
  if (box.IsEmpty()) return {};
  if (ink.InkWidth != BoardWidth || ink.InkHeight != BoardHeight) {
    box = {ScaleInk(box.left, BoardWidth, ink.InkWidth) - 1,
           ScaleInk(box.top, BoardHeight, ink.InkHeight) - 1,
           ScaleInk(box.right - 1, BoardWidth, ink.InkWidth) + 2,
           ScaleInk(box.bottom - 1, BoardHeight, ink.InkHeight) + 2};
  }
  if (IsZoomed() && ViewRect.Width() > 0 && ViewRect.Height() > 0) {
    const int32_t w = Board->width();
    const int32_t h = Board->height();
    box = {ViewToWindow(box.left, ViewRect.left, w, ViewRect.Width()) - 1,
           ViewToWindow(box.top, ViewRect.top, h, ViewRect.Height()) - 1,
           ViewToWindow(box.right, ViewRect.left, w, ViewRect.Width()) + 1,
           ViewToWindow(box.bottom, ViewRect.top, h, ViewRect.Height()) + 1};
  }
  return box;
}

void TKRExeDM::PageChanged(TObj* part, int32_t oldPage) {
  if (part == nullptr || part != Container || !Board) return;
  TObj& container = *part;
  // The part carried at the last change goes again when the user left it as it was placed. Looking it
  // up in the old page's list (not through the part) also skips a part deleted since.
  TObj* const carried = CarriedPart;
  bool untouched = false;
  if (const PlacementList* list = carried ? container.PageList(oldPage) : nullptr) {
    for (const auto& p : *list) {
      if (p->part != carried) continue;
      untouched = p->x == CarriedX && p->y == CarriedY && p->scaleX == CarriedScaleX &&
                  p->scaleY == CarriedScaleY && p->angle == CarriedAngle && p->pagePos == CarriedPagePos;
      break;
    }
  }
  CarryActivePart(container);
  if (untouched) carried->RemoveFromPage(oldPage, nullptr);

  // The map shown so far, to repaint only where the new page's ink differs.
  ink.ClearSnapshotFlag();
  InkBuffer shown;
  const int32_t shownWidth = ink.InkWidth;
  const int32_t shownHeight = ink.InkHeight;
  if (ink.ActiveCache != nullptr && ink.ActiveInkMap != nullptr) {
    shown = AllocInkBuffer(static_cast<uint64_t>(shownWidth) * shownHeight);
    if (shown) std::memcpy(shown.get(), ink.ActiveInkMap, static_cast<size_t>(shownWidth) * shownHeight);
  }
  ink.SaveCurrentInk();
  ink.LoadPageInk();
  if (ink.AltStrokeMask) ink.AltStrokeMask = AllocInkBuffer(static_cast<uint64_t>(ink.InkBufferSize) + 4);

  DrawPageNumberButton();
  if (ToolbarShown) {
    InvalidateButton(kPageNumberButton);
    InvalidateButton(kNextPageButton);
  }
  ShellService().SetViewChanged();

  if (shown && ink.ActiveInkMap != nullptr && shownWidth == ink.InkWidth && shownHeight == ink.InkHeight) {
    const TRect box = DifferenceBox(shown.get(), ink.ActiveInkMap, shownWidth, shownHeight);
    if (!box.IsEmpty()) InvalidateRect(InkBoxToWindow(box));
  } else {
    InvalidateRect(Board->placeRect());
  }
}

// --- Resizing ---

void TKRExeDM::ResizeBoard(int32_t width, int32_t height) {
  GestureState = 0;
  const TRect oldImage = Board ? Board->placeRect() : TRect{};
  const TRect oldView = ViewRect;
  {
    PumpLockGuard pump;
    BoardWidth = ink.BoardWidth = width;
    BoardHeight = ink.BoardHeight = height;
    ink.SaveCurrentInk();
    ink.LoadPageInk();
    if (ViewRect == oldImage || oldImage.right <= 0 || oldImage.bottom <= 0) {
      ViewRect = {0, 0, width, height};
    } else {
      const double fx = static_cast<double>(width) / oldImage.right;
      const double fy = static_cast<double>(height) / oldImage.bottom;
      ViewRect = {static_cast<int32_t>(std::lround(ViewRect.left * fx)),
                  static_cast<int32_t>(std::lround(ViewRect.top * fy)),
                  static_cast<int32_t>(std::lround(ViewRect.right * fx)),
                  static_cast<int32_t>(std::lround(ViewRect.bottom * fy))};
    }
    Board = TImg::CreateInRect(0, 0, width, height);
    ViewRect = Intersect(ViewRect, Board->placeRect());
    LayoutToolbar();
    ink.TakeFullInkSnapshot();
  }
  JournalService().NotifyViewChanged(ViewRect, width, height, Container, oldView);
}

void TKRExeDM::ResizeView(const TImg* source, TRect area, int32_t width, int32_t height) {
  ShellServices& shell = ShellService();
  if (!shell.IsBoardWindowShown()) return;
  ResizePending = false;
  if (PaintDepth > 0) {
    InvalidateRect(area);
    return;
  }
  ++PaintDepth;
  if (width != BoardWidth || height != BoardHeight || !Board) ResizeBoard(width, height);
  const TRect given = area;
  area = Intersect(area, Board->placeRect());
  if (source != nullptr && source->HasPixels()) {
    // The source holds the given area from its first pixel; rows it lacks are left alone.
    area =
        Intersect(area, {given.left, given.top, given.left + source->width(), given.top + source->height()});
  }
  if (area.IsEmpty()) {
    --PaintDepth;
    if (DirtyPending) shell.RequestBoardUpdate();
    return;
  }
  if (source != nullptr && source->HasPixels()) {
    for (int32_t y = area.top; y < area.bottom; ++y)
      std::memcpy(Board->Row(y) + area.left, source->Row(y - given.top) + (area.left - given.left),
                  static_cast<size_t>(area.Width()) * sizeof(uint32_t));
  } else if (source == nullptr && IsZoomed()) {
    const int32_t w = Board->width();
    const int32_t h = Board->height();
    auto toView = [](int32_t v, int32_t origin, int32_t viewSide, int32_t imageSide) {
      return origin + static_cast<int32_t>(static_cast<int64_t>(v) * viewSide / imageSide);
    };
    area = Intersect({toView(area.left, ViewRect.left, ViewRect.Width(), w) - 1,
                      toView(area.top, ViewRect.top, ViewRect.Height(), h) - 1,
                      toView(area.right, ViewRect.left, ViewRect.Width(), w) + 1,
                      toView(area.bottom, ViewRect.top, ViewRect.Height(), h) + 1},
                     ViewRect);
  }
  --PaintDepth;
  InvalidateRect(area);
}

bool TKRExeDM::IsZoomed() const { return Board && ViewRect != Board->placeRect(); }

// --- WhiteboardServices ---

void TKRExeDM::LoadPageInk() { ink.LoadPageInk(); }

TObj* TKRExeDM::CurrentDocument() { return Container != nullptr ? Container->root : nullptr; }

// The page size is the page container's own, which the caller has already changed.
void TKRExeDM::TakePageSize(int32_t, int32_t) {}

uint8_t TKRExeDM::PenKind(int32_t tool) { return HasPenSettings(tool) ? Settings.PenKind[tool] : 0; }
int32_t TKRExeDM::PenWidthIndex(int32_t tool) {
  return HasPenSettings(tool) ? Settings.PenWidthIndex[tool] : 0;
}
int32_t TKRExeDM::PenFlags(int32_t tool) { return HasPenSettings(tool) ? Settings.PenFlags[tool] : 0; }

bool TKRExeDM::PenUsesAltMode() {
  switch (PenKind(Tool)) {
    case 3:
    case 4:
      return PenWidthIndex(Tool) != 7;
    case 5:
    case 10:
      return ((PenFlags(Tool) >> 8) & 0xFF) != 0;
    default:
      return false;
  }
}

uint8_t* TKRExeDM::GetObjectInkMap(TObj& root, int32_t width, int32_t height, int32_t page) {
  // The layer hands its own buffer out read-only; the journal writes a run's strokes into it.
  return const_cast<uint8_t*>(ink.GetObjectInkMap(root, width, height, page));
}

std::pair<int32_t, int32_t> TKRExeDM::PageSize() { return {BoardWidth, BoardHeight}; }

TRect TKRExeDM::RequestedView() { return ViewRequested ? RequestedViewRect : ViewRect; }

void TKRExeDM::RequestView(const TRect& rect, TObj*) {
  RequestedViewRect = rect;
  ViewRequested = true;
}

bool TKRExeDM::GetViewRects(TRect& view, TRect& viewImage) {
  if (!Board) return false;
  view = ViewRect;
  viewImage = Board->placeRect();
  return true;
}

void TKRExeDM::FreeMagnifiedView() {
  ZoomBackImage.reset();
  ZoomBackValid = false;
}

// The run engine's page change reaches the engine through PageChanged; nothing more is kept per page.
void TKRExeDM::BoardPageChanged() {}

void TKRExeDM::SetUndoRedoState(bool undo, bool redo) {
  if (undo == UndoAvailable && redo == RedoAvailable) return;
  UndoAvailable = undo;
  RedoAvailable = redo;
  FacesStale = true;
  InvalidateButton(kUndoButton);
  InvalidateButton(kRedoButton);
}

}  // namespace quillory
