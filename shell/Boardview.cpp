#include <algorithm>
#include <memory>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Services.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Room around the run's active part for its selection frame and handles: when the part is first listed,
// and the wider margin when it changed, so that a frame left from its old size is covered too.
constexpr int32_t kActiveFrameMargin = 34;
constexpr int32_t kChangedActiveFrameMargin = 51;

TRect GrownRect(const TRect& r, int32_t d) { return {r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// The smallest rectangle holding both; an empty one adds nothing.
TRect UnitedRect(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Connection points show while the grid is on or the current pen draws on its grid.
bool ConnectionPointsShown() {
  TKRExeDM* engine = ExeDM();
  return engine != nullptr && (engine->Settings.GridDisplay || engine->GetPenGridStep() != 0);
}

// The item's rectangle and transform for its part at the view scale under `root`, with `activeMargin`
// around the run's active part and the squares of the connection points that show.
void PlaceDisplayItem(BoardDisplayItem& item, const TObj& root, int32_t activeMargin) {
  const BoardViewTransform& view = ViewTransform();
  const TObj& part = *item.part;
  item.rect = part.GetBoundsRect(&root, view.scaleX, view.scaleY, &item.transform);
  if (&part == RunService().ActivePart()) item.rect = GrownRect(item.rect, activeMargin);
  if (part.connectors.empty() || !ConnectionPointsShown()) return;
  const double zoom = (view.scaleX + view.scaleY) * 0.5;
  for (const auto& connector : part.connectors)
    item.rect = UnitedRect(item.rect, connector->DrawMark(nullptr, item.transform, zoom));
}

// A figure draws its pens and paints itself.
bool DrawnByFigure(const TObj& part) {
  return (part.kind == kindPen || part.kind == kindPaint) && part.parent != nullptr &&
         part.parent->kind == kindFigure && &part != RunService().ActivePart();
}

// Whether the walk lists `child`: a part hidden during a run that shows only under its parent is listed
// while that parent is the board root or the active part, or while it holds the active part.
bool ListedInWalk(const TObj& child, const TObj& root) {
  if (!child.hidden || !child.clipToParent || !ModeFlags().BoardRunning || child.parent == &root) return true;
  const TObj* active = RunService().ActivePart();
  return active != nullptr && (child.parent == active || child.IsSelfOrAncestorOf(active));
}

}  // namespace

bool GetsDisplayItem(const TObj& child, const TObj& root) {
  return ListedInWalk(child, root) && !DrawnByFigure(child);
}

void TMainForRunF::BeginRedrawPass() {
  redraw_.dirtyList.clear();
  BoardViewTransform& view = ViewTransform();
  const TKRExeDM* engine = ExeDM();
  const TImg* board = engine != nullptr ? engine->Board.get() : nullptr;
  const TRect viewRect = engine != nullptr ? engine->ViewRect : TRect{};
  const bool zoomed = ModeFlags().EditingTools && board != nullptr &&
                      (viewRect.Width() != board->width() || viewRect.Height() != board->height());
  bool zoomChanged = false;
  if (zoomed) {
    const double zoomX = static_cast<double>(board->width()) / viewRect.Width();
    const double zoomY = static_cast<double>(board->height()) / viewRect.Height();
    const int32_t centreX = (viewRect.left + viewRect.right) / 2;
    const int32_t centreY = (viewRect.top + viewRect.bottom) / 2;
    zoomChanged = zoomX != view.zoomX || zoomY != view.zoomY || centreX != redraw_.viewCentreX ||
                  centreY != redraw_.viewCentreY;
    view.zoomX = zoomX;
    view.zoomY = zoomY;
    redraw_.viewCentreX = centreX;
    redraw_.viewCentreY = centreY;
  }
  if (zoomed != view.zoomed || zoomChanged) {
    view.zoomed = zoomed;
    UpdateViewTransform();
    if (ShownDocument != nullptr) ShownDocument->changeFlags |= cfAllChanged;
  }
  for (const auto& item : redraw_.displayList) item->seen = false;
}

int32_t TMainForRunF::MarkPartTree(TObj* part, bool changed, int32_t position) {
  changed = changed || (part->changeFlags & cfLayout) != 0;
  part->changeFlags &= static_cast<uint8_t>(~cfRepaint);
  if (DrawnByFigure(*part)) return position;
  position = RegisterDisplayItem(part, changed, position);
  if (const PlacementList* list = part->PageList(part->pageIndex))
    for (const auto& placement : *list) {
      TObj* child = placement->part;
      if (child != nullptr && ListedInWalk(*child, *ShownDocument))
        position = MarkPartTree(child, changed, position);
    }
  return position;
}

int32_t TMainForRunF::RegisterDisplayItem(TObj* part, bool changed, int32_t position) {
  auto& list = redraw_.displayList;
  auto& dirty = redraw_.dirtyList;
  const auto found = std::find_if(list.begin() + position, list.end(),
                                  [part](const auto& item) { return item->part == part; });
  if (found == list.end()) {
    auto item = std::make_unique<BoardDisplayItem>();
    item->part = part;
    item->seen = true;
    PlaceDisplayItem(*item, *ShownDocument, kActiveFrameMargin);
    dirty.push_back(item->rect);
    list.insert(list.begin() + position, std::move(item));
    return position + 1;
  }
  BoardDisplayItem& item = **found;
  item.seen = true;
  if (changed) {
    dirty.push_back(GrownRect(item.rect, 1));
    PlaceDisplayItem(item, *ShownDocument, kChangedActiveFrameMargin);
    dirty.push_back(item.rect);
  }
  return static_cast<int32_t>(found - list.begin()) + 1;
}

void TMainForRunF::ApplyActiveFrameRule() {
  if (redraw_.activeFrameRect.IsEmpty()) return;
  const BoardViewTransform& view = ViewTransform();
  const TRect frame = Shifted(redraw_.activeFrameRect, view.offsetX, view.offsetY);  // to board pixels
  redraw_.activeFrameRect = {};
  const auto& dirty = redraw_.dirtyList;
  if (std::any_of(dirty.begin(), dirty.end(), [&frame](const TRect& r) {
        return r.left != r.right && !Intersect(GrownRect(r, 1), frame).IsEmpty();
      }))
    redraw_.dirtyList.push_back(GrownRect(frame, 1));
}

void TMainForRunF::FlushDirtyRects() {
  auto& list = redraw_.displayList;
  auto& dirty = redraw_.dirtyList;
  // Parts the walk did not meet (deleted, hidden, or placed earlier in the order) repaint where they were.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (!(*it)->seen) dirty.push_back((*it)->rect);
  std::erase_if(list, [](const auto& item) { return !item->seen; });
  // One forward pass: an area takes in every later rectangle it shares a pixel with as it grows; the
  // rectangles taken are marked by left = right = 0. Indexes, as the repaint runs the message pump.
  for (size_t i = 0; i < dirty.size(); ++i) {
    if (dirty[i].left == dirty[i].right) continue;
    TRect area = dirty[i];
    for (size_t j = i + 1; j < dirty.size(); ++j) {
      if (Intersect(area, dirty[j]).IsEmpty()) continue;
      area = UnitedRect(area, dirty[j]);
      dirty[j].left = dirty[j].right = 0;
    }
    const BoardViewTransform& view = ViewTransform();
    RepaintRect(area.left - view.offsetX, area.top - view.offsetY, area.right - view.offsetX,
                area.bottom - view.offsetY);
  }
  dirty.clear();
}

void TMainForRunF::ClearChangeFlags() {
  for (const auto& item : redraw_.displayList)
    if (item->part != nullptr && (item->part->changeFlags & cfRepaint) == 0)
      item->part->changeFlags &= static_cast<uint8_t>(~(cfLayout | cfExported));
}

void TMainForRunF::AddPendingPaintRect(const TRect& rect) {
  redraw_.pendingPaint = UnitedRect(redraw_.pendingPaint, rect);
  ModeFlags().UpdateNeeded = true;
}

void TMainForRunF::ForgetPart(TObj* part, TObj* other, int32_t code) {
  if (part == nullptr) return;
  for (const auto& item : redraw_.displayList)
    if (part->IsSelfOrAncestorOf(item->part)) item->part = nullptr;
  RunServices& run = RunService();
  if (part->IsSelfOrAncestorOf(run.ActivePart())) run.SetActivePart(nullptr);
  ForgetRunPointerPart(*part);
  if (part->IsSelfOrAncestorOf(pressedPart)) pressedPart = nullptr;
  if (part->IsSelfOrAncestorOf(hoverPart)) hoverPart = nullptr;
  if (code == -1 && other == nullptr) DialogsService().FindForgetPart(*part);
}

}  // namespace quillory
