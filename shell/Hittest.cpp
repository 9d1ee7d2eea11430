// Board hit tests: the part and the handle under a board point. They walk the display list of the last
// repaint from the top down, with the entries of parts changed since brought up to date.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

// Scores: lower wins. A candidate that nothing makes a target keeps kNoScore; before any best exists the
// bar is high enough for the first candidate to pass.
constexpr int32_t kNoScore = 1000000;
constexpr int32_t kFirstBestScore = 1 << 28;
// Pixels around the active part that still take it, and the pixel test's radius, both at zoom 1.
constexpr double kActiveMargin = 24;
constexpr double kPixelRadius = 8;
// A line end grabs within 24 pixels (squared).
constexpr int32_t kConnectorGrab = 24 * 24;
// Bit 4 of a part's run flags: a changed part with it lists its children afresh.
constexpr uint8_t kRunFlagListed = 0x10;

// Handle codes.
constexpr int32_t kCodeNone = 0, kCodeBody = 1, kCodeTopLeft = 2, kCodeLeft = 3, kCodeBottomLeft = 4,
                  kCodeTopRight = 5, kCodeRight = 6, kCodeBottomRight = 7, kCodeTop = 8, kCodeBottom = 9,
                  kCodeInputCell = 10, kCodeConnector = 12;

struct LocalPoint {
  double x, y;
};

LocalPoint ToPart(const DrawTransform& t, double x, double y) {
  return {t.toLocal.X(x, y), t.toLocal.Y(x, y)};
}

bool InBox(const TObj& part, LocalPoint q) {
  const TRect box = CenteredRect(part.width, part.height);
  return q.x >= box.left && q.x <= box.right && q.y >= box.top && q.y <= box.bottom;
}

bool HasClickMode(const TObj& part) {
  const int32_t mode = part.anim.mouseModes & 0x0F;
  return mode >= 1 && mode <= 5;
}

bool HasDragMode(const TObj& part) { return (part.anim.dragFlags & 0x0F) != 0; }

bool IsActiveOrChild(const TObj& part, const TObj* active) {
  return active != nullptr && (&part == active || part.parent == active);
}

bool IsInputTable(const TObj& part) {
  return part.kind == kindTable && part.kindData != nullptr && TablesService().IsInputEnabled(*part.kindData);
}

// The tool part's mask at the point: 0 misses; 1, 2, 3, 4 grab it as body, right edge, top edge, left
// edge (move, turn and scale about the pivot by the regions the mask paints).
int32_t ToolMaskCode(const TObj& part, LocalPoint q) {
  const auto mask = KindTable(kindTool).HitMask;
  if (mask == nullptr || part.kindData == nullptr) return 0;
  static constexpr int32_t kCodeOfRegion[] = {kCodeNone, kCodeBody, kCodeRight, kCodeTop, kCodeLeft};
  const int32_t region = mask(*part.kindData, q.x, q.y);
  return region >= 1 && region <= 4 ? kCodeOfRegion[region] : kCodeNone;
}

// A figure whose pen is of type 2 keeps an inner box of at least 48 pixels.
bool KeepsWideInnerBox(const TObj& part) {
  const auto findPen = KindTable(kindFigure).FindPen;
  if (part.kind != kindFigure || findPen == nullptr || part.kindData == nullptr) return false;
  uint8_t type = 0;
  return findPen(*part.kindData, type) != nullptr && type == 2;
}

// The edge or corner of `part` under its own-frame point q, with handles of hx x hy pixels and kx, ky
// part units per pixel.
int32_t HandleCodeAt(const TObj& part, LocalPoint q, double hx, double hy, double kx, double ky) {
  const TRect box = CenteredRect(part.width, part.height);
  double innerW = std::max(0.0, part.width - 2 * hx * kx);
  double innerH = std::max(0.0, part.height - 2 * hy * ky);
  if (KeepsWideInnerBox(part)) {
    innerW = std::max(innerW, 48 * kx);
    innerH = std::max(innerH, 48 * ky);
  }
  const double coreW = std::max(innerW, 2 * hx * kx);
  const double coreH = std::max(innerH, 2 * hy * ky);
  const double midX = (box.left + box.right) * 0.5, midY = (box.top + box.bottom) * 0.5;
  const double dx = std::fabs(q.x - midX) - innerW * 0.5;  // beyond the inner box's edges
  const double dy = std::fabs(q.y - midY) - innerH * 0.5;
  const bool left = q.x <= midX - innerW * 0.5, right = !left && q.x >= midX + innerW * 0.5;
  const bool top = q.y <= midY - innerH * 0.5, bottom = !top && q.y >= midY + innerH * 0.5;
  const bool onX = left || right, onY = top || bottom;
  if (!onX && !onY) return kCodeBody;
  const int32_t xEdge = left ? kCodeLeft : kCodeRight;
  const int32_t yEdge = top ? kCodeTop : kCodeBottom;
  if (!onY) return xEdge;
  if (!onX) return yEdge;
  const bool beyondX = std::fabs(q.x - midX) > coreW * 0.5;
  const bool beyondY = std::fabs(q.y - midY) > coreH * 0.5;
  if (beyondX && beyondY) {
    if (left) return top ? kCodeTopLeft : kCodeBottomLeft;
    return top ? kCodeTopRight : kCodeBottomRight;
  }
  if (beyondX) return xEdge;
  if (beyondY) return yEdge;
  return dx >= dy ? xEdge : yEdge;
}

// Holds the working list for one test; nested tests share the outer one.
class WorkingListScope {
 public:
  explicit WorkingListScope(TMainForRunF& window) : window_(window) { window_.ExpandChangedItems(); }
  ~WorkingListScope() { window_.FreeTemporaryItems(); }
  WorkingListScope(const WorkingListScope&) = delete;
  WorkingListScope& operator=(const WorkingListScope&) = delete;

 private:
  TMainForRunF& window_;
};

}  // namespace

// --- The up-to-date list ---

void TMainForRunF::ExpandChangedItems() {
  if (hitDepth_++ > 0) return;
  hitItems_.clear();
  hitTemporaries_.clear();
  if (ShownDocument == nullptr) return;
  const TObj& root = *ShownDocument;
  const BoardViewTransform& view = ViewTransform();
  // An item for the part as it is now. The repaint's own items keep the place the part was drawn at, which
  // its dirty rectangles rely on: fresh items are the test's own.
  const auto freshItem = [&](TObj& part) {
    BoardDisplayItem& item = *hitTemporaries_.emplace_back(std::make_unique<BoardDisplayItem>());
    item.part = &part;
    item.rect = part.GetBoundsRect(&root, view.scaleX, view.scaleY, &item.transform);
    hitItems_.push_back(&item);
  };
  // The children on the part's current page and their subtrees, as the repaint would list them now.
  const auto listChildren = [&](auto& self, const TObj& part) -> void {
    const PlacementList* placements = part.PageList(part.pageIndex);
    if (placements == nullptr) return;
    for (const auto& placement : *placements) {
      TObj* child = placement->part;
      if (child == nullptr || !GetsDisplayItem(*child, root)) continue;
      freshItem(*child);
      self(self, *child);
    }
  };
  const auto& list = redraw_.displayList;
  for (size_t i = 0; i < list.size();) {
    BoardDisplayItem* item = list[i++].get();
    TObj* part = item->part;
    if (part == nullptr || (part->changeFlags & cfLayout) == 0 ||
        (part->anim.runFlags & kRunFlagListed) == 0) {
      hitItems_.push_back(item);
      continue;
    }
    freshItem(*part);
    listChildren(listChildren, *part);
    // The repaint listed the part's subtree right after it.
    while (i < list.size() && (list[i]->part == nullptr || part->IsSelfOrAncestorOf(list[i]->part))) ++i;
  }
}

void TMainForRunF::FreeTemporaryItems() {
  if (hitDepth_ == 0 || --hitDepth_ > 0) return;
  hitItems_.clear();
  hitTemporaries_.clear();
}

// --- HitTest ---

namespace {

// What the walk of `TMainForRunF::HitTest` settles on.
struct HitResult {
  TObj* best = nullptr;
  const BoardDisplayItem* item = nullptr;  // the item the best was found through
  int32_t score = kFirstBestScore;
  int32_t toolCode = kCodeNone;  // a tool part's mask took the point
};

// The draw of one part into a (2r) x (2r) patch centred on the point; 0 when a pixel within r is drawn.
int32_t PixelScore(std::unique_ptr<TImg>& patch, const BoardDisplayItem& item, const TObj& root, double x,
                   double y, int32_t r) {
  if (r <= 0) return kNoScore;
  const auto cx = static_cast<int32_t>(std::floor(x)), cy = static_cast<int32_t>(std::floor(y));
  if (!patch || patch->width() != 2 * r || patch->height() != 2 * r)
    patch = TImg::CreateInRect(cx - r, cy - r, cx + r, cy + r);
  if (!patch->HasPixels()) return kNoScore;
  patch->MovePlaceRect(cx - r, cy - r);
  patch->Fill(0);
  {
    PumpLockGuard lock;
    const BoardViewTransform& view = ViewTransform();
    DrawByKind(*item.part, *patch, patch->placeRect(), item.transform, root, view.scaleX, view.scaleY);
  }
  if ((patch->Row(r)[r] >> 24) != 0) return 0;
  for (int32_t j = 0; j < 2 * r; ++j) {
    const uint32_t* row = patch->Row(j);
    for (int32_t i = 0; i < 2 * r; ++i)
      if ((row[i] >> 24) != 0 && (i - r) * (i - r) + (j - r) * (j - r) <= r * r) return 0;
  }
  return kNoScore;
}

}  // namespace

TObj* TMainForRunF::HitTest(double x, double y, int32_t& code, TObj* restrict) {
  code = kCodeNone;
  try {
    TObj* const root = ShownDocument;
    TKRExeDM* const engine = ExeDM();
    const uint8_t tool = engine != nullptr ? engine->Tool : 0;
    if (root == nullptr) return nullptr;
    if (tool == pointer::kArrow && ShellService().PageStateSnapshotActive()) return nullptr;
    RunServices& run = RunService();
    // While a connector is dragged the engine's view is magnified: the pixel radius follows.
    double s = 1;
    if (run.DraggedConnector() != nullptr && engine != nullptr && engine->Board &&
        engine->ViewRect.Width() > 0)
      s = static_cast<double>(engine->Board->width()) / engine->ViewRect.Width();
    const auto r = static_cast<int32_t>(std::trunc(kPixelRadius * s));
    const BoardViewTransform& view = ViewTransform();
    if (view.zoomed) {
      const double cx = x - view.offsetX, cy = y - view.offsetY;
      if (cx <= 0 || cy <= 0 || cx >= redraw_.clientWidth || cy >= redraw_.clientHeight) return nullptr;
    }

    WorkingListScope scope(*this);
    TObj* const active = run.ActivePart();
    const bool scissors = tool == pointer::kScissors;
    const bool moved = ShellService().PointerMovedSincePress();
    TablesServices& tables = TablesService();
    HitResult hit;
    // The item of a candidate that is not the item's own part (a click target up the tree).
    const auto itemOf = [&](const TObj* part, const BoardDisplayItem* found) -> const BoardDisplayItem* {
      if (found->part == part) return found;
      for (auto it = hitItems_.rbegin(); it != hitItems_.rend(); ++it)
        if ((*it)->part == part) return *it;
      return found;
    };
    bool restricted = restrict != nullptr;
    for (auto it = hitItems_.rbegin(); it != hitItems_.rend(); ++it) {
      const BoardDisplayItem& item = **it;
      TObj* const part = item.part;
      if (part == nullptr || part == root) continue;
      if (restricted) {
        restricted = part != restrict;
        continue;
      }
      if (part->hidden && part->clipToParent && part->parent != root &&
          !(active != nullptr && (part == active || part->parent == active)))
        continue;
      const LocalPoint q = ToPart(item.transform, x, y);
      if (part == active) {
        if (!part->HitTest(root, q.x, q.y, static_cast<int32_t>(std::trunc(kActiveMargin * s)),
                           item.transform))
          continue;
        // The walk ends here; a part found inside the active one stays the best.
        const bool keep = hit.best != nullptr && part->IsSelfOrAncestorOf(hit.best) && r * r >= hit.score;
        if (!keep && hit.score > 0) hit = {part, &item, 0, kCodeNone};
        break;
      }
      if (!part->HitTest(root, q.x, q.y, part->kind == kindTable ? 1 : 0, item.transform)) continue;
      TObj* const candidate = restrict != nullptr || scissors ? part : run.GetClickTarget(root, part);
      if (candidate == nullptr) continue;
      if (part->kind == kindTool) {
        const int32_t toolCode = ToolMaskCode(*part, q);
        if (toolCode == kCodeNone) continue;
        hit = {candidate, &item, 0, toolCode};
        break;
      }
      // Scored only when the score can matter: a best of score 0 is never displaced by a score.
      const auto score = [&]() {
        int32_t value = kNoScore;
        const bool inBox = InBox(*part, q);
        if (moved && inBox)
          value = 0;
        else if ((IsActiveOrChild(*part, active) || scissors || part->kind == kindControl) && inBox)
          value = 0;
        else if (HasDragMode(*candidate) || IsInputTable(*candidate) || HasClickMode(*candidate))
          value = PixelScore(hitPatch_, item, *root, x, y, r);
        if (!scissors && part->hidden && !part->clipToParent && !IsActiveOrChild(*part, active))
          value += kNoScore;
        return value;
      };
      if (hit.best != nullptr && part->kind == kindTable && part->kindData != nullptr &&
          !part->IsSelfOrAncestorOf(active) && part->IsSelfOrAncestorOf(hit.best)) {
        const BoardDisplayItem& bestItem = *itemOf(hit.best, hit.item);
        const LocalPoint b = ToPart(bestItem.transform, x, y);
        if (tables.HasPushButtonLayer(*part->kindData) ||
            !hit.best->HitTest(root, b.x, b.y, -1, bestItem.transform)) {
          hit = {candidate, &item, score(), kCodeNone};
          continue;
        }
      }
      if (hit.best != nullptr && part->IsSelfOrAncestorOf(hit.best) && r * r >= hit.score) continue;
      if (hit.score == 0) continue;
      const int32_t value = score();
      if (value < hit.score) hit = {candidate, &item, value, kCodeNone};
    }

    TObj* const best = hit.best;
    if (best == nullptr) return nullptr;
    if (hit.toolCode != kCodeNone && best != active) {
      code = hit.toolCode;
      return best;
    }
    const BoardDisplayItem& bestItem = *itemOf(best, hit.item);
    const DrawTransform& t = bestItem.transform;
    const LocalPoint q = ToPart(t, x, y);
    if (best == hit.item->part && best->kind == kindTable && best->kindData != nullptr && active == nullptr) {
      if (tables.HitInputLayer(*best->kindData, q.x, q.y, true)) {
        code = kCodeInputCell;
        return best;
      }
      if (tables.IsInputEnabled(*best->kindData)) return nullptr;
    }
    const double kx = std::hypot(t.toLocal.a, t.toLocal.b), ky = std::hypot(t.toLocal.d, t.toLocal.e);
    code = HandleCodeAt(*best, q, redraw_.activeHandleX, redraw_.activeHandleY, kx, ky);
    if (best != active && !best->connectors.empty()) {
      int32_t nearest = kConnectorGrab;
      const int32_t end = best->HitSnapConnector(x, y, t, nearest);
      if (end >= 0) {
        code = kCodeConnector + end;
        return best;
      }
    }
    if (ModeFlags().BoardRunning && best != active) code = kCodeBody;
    return best;
  } catch (const std::exception&) {
    // A failure inside a kind's draw or mask: the point hits nothing.
    code = kCodeNone;
    return nullptr;
  }
}

// --- The finders ---

TObj* TMainForRunF::FindPartAt(double x, double y) {
  TObj* const a = RunService().ActivePart();
  if (a == nullptr || ShownDocument == nullptr) return nullptr;
  WorkingListScope scope(*this);
  bool passed = false;
  TObj* found = nullptr;
  for (auto it = hitItems_.rbegin(); it != hitItems_.rend() && found == nullptr; ++it) {
    const BoardDisplayItem& item = **it;
    TObj* const part = item.part;
    if (part == nullptr) continue;
    if (part == a) passed = true;
    const bool inside = a->IsSelfOrAncestorOf(part);
    if (!HasClickMode(*part) && !inside) continue;
    if ((!passed || part->parent != a->parent) && !inside) continue;
    if (part->kind == kindPen || part->kind == kindPaint) continue;
    const LocalPoint q = ToPart(item.transform, x, y);
    if (part->HitTest(ShownDocument, q.x, q.y, 0, item.transform)) found = part;
  }
  // Up to a child of A, or to a sibling of A lying below it.
  for (TObj* q = found; q != nullptr; q = q->parent) {
    if (q->parent == a) return q;
    if (passed && q != a && q->parent == a->parent) return q;
  }
  return nullptr;
}

TObj* TMainForRunF::FindInputTableAt(TObj* part, double x, double y) {
  if (ShownDocument == nullptr) return nullptr;
  WorkingListScope scope(*this);
  TablesServices& tables = TablesService();
  for (auto it = hitItems_.rbegin(); it != hitItems_.rend(); ++it) {
    const BoardDisplayItem& item = **it;
    TObj* const table = item.part;
    if (table == nullptr || table->kind != kindTable || table->kindData == nullptr ||
        !tables.HasValueInputLayer(*table->kindData))
      continue;
    if (part == nullptr) {
      if (tables.GetFirstDispType(*table->kindData) == 0) return table;
      continue;
    }
    if (part->IsSelfOrAncestorOf(table)) continue;
    const LocalPoint q = ToPart(item.transform, x, y);
    if (table->HitTest(ShownDocument, q.x, q.y, 0, item.transform)) return table;
  }
  return nullptr;
}

TObj* TMainForRunF::FindVisiblePartAt(double x, double y, bool textOnly) {
  if (ShownDocument == nullptr) return nullptr;
  WorkingListScope scope(*this);
  for (auto it = hitItems_.rbegin(); it != hitItems_.rend(); ++it) {
    const BoardDisplayItem& item = **it;
    TObj* const part = item.part;
    if (part == nullptr || (textOnly && part->kind != kindText && part->kind != kindTable)) continue;
    if (part->GetEffectiveAlpha(ShownDocument) <= 0) continue;
    const LocalPoint q = ToPart(item.transform, x, y);
    if (part->HitTest(ShownDocument, q.x, q.y, 0, item.transform)) return part;
  }
  return nullptr;
}

bool TMainForRunF::IsOnSelectedPart(int32_t x, int32_t y) {
  TObj* const active = RunService().ActivePart();
  if (active == nullptr || ShownDocument == nullptr) return false;
  WorkingListScope scope(*this);
  const BoardViewTransform& view = ViewTransform();
  const double bx = x + view.offsetX, by = y + view.offsetY;
  for (auto it = hitItems_.rbegin(); it != hitItems_.rend(); ++it) {
    if ((*it)->part != active) continue;
    const LocalPoint q = ToPart((*it)->transform, bx, by);
    return active->HitTest(ShownDocument, q.x, q.y, static_cast<int32_t>(kActiveMargin), (*it)->transform);
  }
  return false;
}

}  // namespace quillory
