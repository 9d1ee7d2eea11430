// The scissors' straight line: it splits the movable parts it crosses into a picture for each side, or,
// when it crosses none, the whole page content into two grouped pictures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Picturepart.h"

namespace quillory {

namespace {

constexpr int32_t kSplitOffBit = 1 << 8;  // of `OperationFlags`: set, the straight line splits nothing
// The low four bits of `dragFlags` hold the mode; code that writes a mode must keep the upper
// four.
constexpr uint8_t kSplitDragBits = 0x0F;
constexpr uint8_t kSplitRunState = 0x10;
constexpr uint8_t kSplitMoveResizeRotate = 4;
// Parts in this mode take no part in the page split: they are left out of the pictures and stay on
// the page.
constexpr uint8_t kCapturedBackground = 7;
// Mask bytes from here up, those with both top bits set, count as the drawn line.
constexpr uint8_t kStrokeByte = 192;

uint8_t SplitDragMode(const TObj& part) { return part.anim.dragFlags & kSplitDragBits; }
// Mode 5 is the weakest of these: such a part is split just when the line meets no part of modes 1
// to 4.
bool SplitMovable(uint8_t mode) { return mode >= 1 && mode <= 5; }

// Two points that practically coincide have no direction and get angle 0.
double SplitAngle(double dx, double dy) {
  return std::fabs(dx) < 1e-10 && std::fabs(dy) < 1e-10 ? 0 : std::atan2(dy, dx);
}

// A transform the split may map through: every coefficient finite and the linear part invertible.
bool SplitTransformUsable(const DrawTransform& t) {
  const double v[] = {t.toLocal.a,  t.toLocal.b,  t.toLocal.c,  t.toLocal.d,  t.toLocal.e,  t.toLocal.f,
                      t.toTarget.a, t.toTarget.b, t.toTarget.c, t.toTarget.d, t.toTarget.e, t.toTarget.f};
  if (!std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); })) return false;
  return std::fabs(t.toTarget.a * t.toTarget.e - t.toTarget.b * t.toTarget.d) > 1e-10;
}

// The children placed on the container's current page, in placement order.
std::vector<TObj*> SplitCandidates(TObj& container) {
  std::vector<TObj*> parts;
  if (const PlacementList* list = container.PageList(container.pageIndex))
    for (const auto& placement : *list)
      if (placement->part != nullptr) parts.push_back(placement->part);
  return parts;
}

// The content of the inclusive box of `source` as an image of that box; empty when it cannot be made.
std::unique_ptr<TImg> SplitPieceImage(const TImg& source, const TRect& box) {
  // The box includes its right and bottom pixels, while CreateInRect takes exclusive edges.
  std::unique_ptr<TImg> piece = TImg::CreateInRect(box.left, box.top, box.right + 1, box.bottom + 1);
  if (!piece->HasPixels()) return piece;
  const TRect& from = source.placeRect();
  for (int32_t y = box.top; y <= box.bottom; ++y)
    std::copy_n(source.Row(y - from.top) + (box.left - from.left), box.right - box.left + 1,
                piece->Row(y - box.top));
  return piece;
}

// Looks through the parent's pages other than the current one. The page split asks this before it
// empties a part's script, since a part that lives on elsewhere still needs it.
bool SplitPlacedElsewhere(const TObj& part) {
  if (part.parent == nullptr) return false;
  const TObj& parent = *part.parent;
  for (int32_t page = 0; page < parent.PageCount(); ++page) {
    if (page == parent.pageIndex) continue;
    if (const PlacementList* list = parent.PageList(page))
      for (const auto& placement : *list)
        if (placement->part == &part) return true;
  }
  return false;
}

// The z indexes are read for all hits before the first part is replaced; SplitPart corrects them
// with the running shift.
struct SplitHit {
  TObj* part;
  int32_t z;
};

}  // namespace

TKRExeDM::SplitLine TKRExeDM::MakeSplitLine(double x0, double y0, double x1, double y1) {
  constexpr double pi = std::numbers::pi;
  // A view without a scale gives points that are no numbers: no line, which the caller refuses.
  if (!std::isfinite(x0 + y0 + x1 + y1)) return {x0, y0, x1, y1, 0, 1};
  double theta = SplitAngle(x1 - x0, y1 - y0);
  // n is the angle in steps of 10 degrees, rounded, with a full turn added to keep it positive.
  // Multiples of 9 are the axes, so a line within about 5 degrees of one snaps to it: 87 degrees
  // gives n = 45 and becomes 90, while 80 gives 44 and stays.
  const auto n = static_cast<int64_t>(std::trunc(std::floor((theta + 2 * pi) * 18 / pi + 0.5)));
  if (n % 9 == 0) theta = static_cast<double>(n % 36) * pi / 18;
  const double length = std::hypot(x1 - x0, y1 - y0);
  SplitLine line{x0,
                 y0,
                 std::floor(std::cos(theta) * length + x0 + 0.5),
                 std::floor(std::sin(theta) * length + y0 + 0.5),
                 0,
                 1};
  // The end point was rounded to whole units, which can turn the line slightly, so sine and cosine
  // are taken again from the stored points.
  const double t = SplitAngle(line.x1 - x0, line.y1 - y0);
  line.s = std::sin(t);
  line.c = std::cos(t);
  return line;
}

// Takes the press and release points back through the view: with an offset of 100 and a scale of
// 2, pixel 60 lies at board position 80.
TKRExeDM::SplitLine TKRExeDM::ViewSplitLine() const {
  const BoardViewTransform& v = ViewTransform();
  auto bx = [&](int32_t px) { return (v.offsetX + px) / v.scaleX; };
  auto by = [&](int32_t py) { return (v.offsetY + py) / v.scaleY; };
  return MakeSplitLine(bx(PressX), by(PressY), bx(ReleaseX), by(ReleaseY));
}

bool TKRExeDM::SplitPartsAlongLine(TObj& document) {
  // The mask is moved out before the checks, so it is used up by this call even when nothing is
  // split.
  InkBuffer mask = std::move(ink.CutOutlineMask);
  const int32_t W = ink.InkWidth, H = ink.InkHeight;
  // The mask is read below with the ink map's width and height, so one made for another size is
  // refused. True is returned here too; false means that the line met no movable part and the page
  // split was called.
  if (!mask || ink.CutOutlineWidth != W || ink.CutOutlineHeight != H || Container == nullptr || W <= 0 ||
      H <= 0 || (Settings.OperationFlags & kSplitOffBit) != 0)
    return true;
  const SplitLine line = ViewSplitLine();
  // A view without a scale gives no line to split by.
  if (!std::isfinite(line.x0 + line.y0 + line.x1 + line.y1)) return true;
  TObj& board = *Container;
  RunService().SetActivePart(nullptr);

  struct Candidate {
    TObj* part;
    DrawTransform t;
  };
  std::vector<Candidate> candidates;
  for (TObj* part : SplitCandidates(board)) {
    DrawTransform t;
    part->GetBoundsRect(&board, 1, 1, &t);
    if (SplitMovable(SplitDragMode(*part)) && SplitTransformUsable(t)) candidates.push_back({part, t});
  }
  std::vector<bool> hit(candidates.size(), false);
  const int64_t bw = board.width, bh = board.height;
  for (int32_t i = 0; i < H && !candidates.empty(); ++i) {
    const uint8_t* row = mask.get() + static_cast<size_t>(i) * W;
    for (int32_t j = 0; j < W; ++j) {
      // Each pixel of the line is taken to board units and then into every candidate's own frame,
      // where the part is a box around its origin, so turned parts are tested exactly. With W =
      // 200 and a board 1000 wide, column 150 is at 50 * 1000 / 200 = 250. Overlapping parts can
      // all be hit.
      if (row[j] < kStrokeByte) continue;
      const auto px = static_cast<double>((j - W / 2) * bw / W);
      const auto py = static_cast<double>((i - H / 2) * bh / H);
      for (size_t k = 0; k < candidates.size(); ++k) {
        if (hit[k]) continue;
        const TObj& p = *candidates[k].part;
        const Affine& m = candidates[k].t.toLocal;
        const double x = m.X(px, py), y = m.Y(px, py);
        hit[k] = -(p.width / 2) < x && x < p.width / 2 && -(p.height / 2) < y && y < p.height / 2;
      }
    }
  }
  std::vector<SplitHit> hits;
  bool ordinary = false;
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (!hit[k]) continue;
    TObj& p = *candidates[k].part;
    hits.push_back({&p, p.GetZIndex(p.parent->pageIndex)});
    ordinary = ordinary || SplitDragMode(p) <= 4;
  }

  TObj* first = nullptr;
  int32_t shift = 0;
  for (const SplitHit& h : hits)
    if (!ordinary || SplitDragMode(*h.part) <= 4) SplitPart(*h.part, h.z, line, first, shift);
  // `first` stays null when no piece was made, and then the active part remains cleared.
  if (first != nullptr) {
    ScriptService().RecompileDependants(board);
    UpdateSelectionColour();
    RunService().SetActivePart(first);
  }
  if (hits.empty()) SplitPageAlongLine(document, mask.get());
  JournalService().MarkUndoStep();
  return !hits.empty();
}

void TKRExeDM::SplitPart(TObj& part, int32_t z, const SplitLine& line, TObj*& first, int32_t& shift) {
  TObj& board = *Container;
  DrawTransform t;
  part.GetBoundsRect(&board, 1, 1, &t);
  const Affine& m = t.toLocal;
  // The part is drawn at its own resolution, but never below one pixel per board unit. A part
  // shown at half size has a = 2, so it is drawn at twice the board's scale and its pieces are
  // scaled by 1/2 to match.
  const double sx = std::max({1.0, std::fabs(m.a), std::fabs(m.d)});
  const double sy = std::max({1.0, std::fabs(m.b), std::fabs(m.e)});
  TRect r = part.GetTreeBounds(&board, sx, sy, false, false);
  r = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  std::unique_ptr<TImg> a = TImg::CreateInRect(r.left, r.top, r.right, r.bottom);
  if (!a->HasPixels()) return;
  const bool wasHidden = part.hidden;
  // A hidden part would not be drawn, so it is shown for this one call and restored before
  // anything can return.
  part.hidden = false;
  DrawObjectsToImage(part, board, *a, -1, sx, sy);
  part.hidden = wasHidden;
  std::unique_ptr<TImg> b = TImg::CreateCopy(*a);
  if (!b->HasPixels()) return;

  // These boxes include their right and bottom pixels and start inside out; a side without a
  // visible pixel keeps that state and yields no piece.
  TRect boxA{r.right, r.bottom, r.left - 1, r.top - 1}, boxB = boxA;
  auto extend = [](TRect& box, int32_t x, int32_t y) {
    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
  };
  const double ox = line.x0 * sx, oy = line.y0 * sy;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* rowA = a->Row(y - r.top);
    uint32_t* rowB = b->Row(y - r.top);
    for (int32_t x = r.left; x < r.right; ++x) {
      const size_t i = static_cast<size_t>(x - r.left);
      // The sign tells the side. For a line drawn left to right s is 0 and c is 1, so rows with y
      // < oy go to the first piece; pixels exactly on the line go to the second.
      if (-line.s * (x - ox) + line.c * (y - oy) < 0) {
        rowB[i] = 0;
        if ((rowA[i] >> 24) != 0) extend(boxA, x, y);
      } else {
        rowA[i] = 0;
        if ((rowB[i] >> 24) != 0) extend(boxB, x, y);
      }
    }
  }
  // Both pieces exist before the part leaves, so that a failed allocation changes nothing.
  std::unique_ptr<TImg> pieces[2];
  const TRect* boxes[2] = {&boxA, &boxB};
  const TImg* sides[2] = {a.get(), b.get()};
  for (int k = 0; k < 2; ++k) {
    if (boxes[k]->left >= boxes[k]->right) continue;
    pieces[k] = SplitPieceImage(*sides[k], *boxes[k]);
    if (!pieces[k]->HasPixels()) return;
  }

  // Everything the pieces inherit is copied first, because the part is not touched again once it
  // has left the page.
  const std::string name = part.name;
  const std::string script = part.scriptData.script;
  const AnimSettings anim = part.anim;
  part.RemoveFromPage(-2, nullptr);
  for (int k = 0; k < 2; ++k) {
    if (!pieces[k]) continue;
    const TRect& box = *boxes[k];
    TObj* piece = NewPicturePart(board, name, *pieces[k]);
    piece->SetScaleX(1 / sx);
    piece->SetScaleY(1 / sy);
    // The middle of an inclusive box is (left + right + 1) / 2, divided by the scale to get board
    // units: 10 to 19 at sx = 2 gives 7.5. Y is negated because a part's y runs against the
    // picture rows.
    piece->SetX((box.left + box.right + 1) * 0.5 / sx);
    piece->SetY(-(box.top + box.bottom + 1) * 0.5 / sy);
    if (first == nullptr) first = piece;
    piece->scriptData.script = script;
    piece->anim = anim;
    ScriptService().CompilePart(*piece, true);
    JournalService().NotifyPartAddedOrRemoved(nullptr, piece, board.pageIndex, nullptr);
    piece->MoveInZOrder(-1, z + shift, nullptr);
    ++shift;
  }
  // One part left and its pieces came, so the parts above move by the number of pieces less one.
  // With parts at z 2 and 5, both cut in two, the pieces go to 2 and 3, then to 6 and 7.
  --shift;
}

// Returns true on every path, also when the line is too short or an image cannot be made, so the
// result does not tell whether the page changed.
bool TKRExeDM::SplitPageAlongLine(TObj& root, const uint8_t* mask) {
  const auto [clientW, clientH] = ShellService().ClientSize();
  // Pointer positions may lie far outside the window: their distance is taken in 64 bits.
  if (std::abs(int64_t{ReleaseX} - PressX) < clientW / 3 &&
      std::abs(int64_t{ReleaseY} - PressY) < clientH / 3)
    return true;
  uint8_t* map = ink.ActiveInkMap;
  const int32_t W = ink.InkWidth, H = ink.InkHeight;
  if (Container == nullptr || map == nullptr || mask == nullptr || Container->width <= 0 ||
      Container->height <= 0)
    return true;
  TObj& board = *Container;
  const double rx = static_cast<double>(W) / board.width, ry = static_cast<double>(H) / board.height;
  // Every image exists before the page changes.
  const TRect centred{-(W / 2), -(H / 2), W - W / 2, H - H / 2};
  std::unique_ptr<TImg> images[4] = {
      TImg::CreateInRect(centred.left, centred.top, centred.right, centred.bottom),
      TImg::CreateInRect(0, 0, W, H),
      TImg::CreateInRect(centred.left, centred.top, centred.right, centred.bottom),
      TImg::CreateInRect(0, 0, W, H)};
  if (!std::all_of(std::begin(images), std::end(images), [](const auto& i) { return i->HasPixels(); }))
    return true;
  // p and q take the drawn parts for the two sides, in coordinates centred on the board; k and l
  // take the ink, counted from the map's corner.
  TImg &p = *images[0], &k = *images[1], &q = *images[2], &l = *images[3];
  // This must come before the ink map is emptied below.
  ink.TakeInkSnapshot();
  RunService().SetActivePart(nullptr);
  const SplitLine line = ViewSplitLine();

  std::vector<TObj*> listA, listB, kept;
  // Keeps each part's former state, so that parts that were hidden already stay hidden after the
  // drawing.
  std::vector<std::pair<TObj*, bool>> hiddenForRender;
  auto hideForRender = [&](TObj& part) {
    hiddenForRender.push_back({&part, part.hidden});
    part.hidden = true;
  };
  for (TObj* part : SplitCandidates(root)) {
    if (SplitDragMode(*part) == kCapturedBackground) {
      hideForRender(*part);
      continue;
    }
    double xs[4], ys[4];
    part->GetCornersInAncestor(&root, xs, ys);
    // A part with no place on the board cannot be put on a side: it stays as it is.
    if (!std::all_of(xs, xs + 4, [](double v) { return std::isfinite(v); }) ||
        !std::all_of(ys, ys + 4, [](double v) { return std::isfinite(v); })) {
      kept.push_back(part);
      hideForRender(*part);
      continue;
    }
    int32_t onA = 0;
    for (int i = 0; i < 4; ++i) onA += line.SideA(xs[i], ys[i]) ? 1 : 0;
    // A part with all corners on one side is copied whole to that side and kept out of the
    // drawing. A part the line crosses is in neither list: it stays visible, is drawn into p and
    // is divided there by pixels.
    if (onA == 4 || onA == 0) {
      (onA == 4 ? listA : listB).push_back(part);
      hideForRender(*part);
    }
  }
  DrawObjectsToImage(board, board, p, -1, rx, ry);
  for (const auto& [part, wasHidden] : hiddenForRender) part->hidden = wasHidden;

  // A second plane lies InkBufferSize bytes behind the map; its lowest bit is set for each pixel
  // emptied here.
  uint8_t* changes = map + ink.InkBufferSize;
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = map + static_cast<size_t>(y) * W;
    uint32_t* out = k.Row(y);
    for (int32_t x = 0; x < W; ++x) {
      if (row[x] == 0) continue;
      // Bytes with both top bits clear leave no colour in the picture but are emptied all the
      // same. The colour must be read before the byte is zeroed.
      if ((row[x] >> 6) != 0) out[x] = InkToArgb(row[x]);
      row[x] = 0;
      changes[static_cast<size_t>(y) * W + x] |= 1;
    }
  }
  ink.InkDirty = true;
  auto splitImage = [&](TImg& from, TImg& to, int32_t dx, int32_t dy) {
    const TRect& r = from.placeRect();
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint32_t* src = from.Row(y - r.top);
      uint32_t* dst = to.Row(y - r.top);
      // dx and dy move the origin to the board's centre, and rx and ry lead back to board units:
      // with W = 800 and rx = 2, ink column 500 is at (500 - 400) / 2 = 50. Both images must have
      // the same rectangle.
      for (int32_t x = r.left; x < r.right; ++x)
        if (!line.SideA((x - dx) / rx, (y - dy) / ry)) {
          dst[x - r.left] = src[x - r.left];
          src[x - r.left] = 0;
        }
    }
  };
  splitImage(p, q, 0, 0);
  splitImage(k, l, W / 2, H / 2);

  std::vector<TObj*> pairs;
  auto makeSide = [&](const std::vector<TObj*>& list, const TImg& picture, const TImg& inkImage) -> TObj* {
    const bool pictureShown = !picture.IsTransparent(), inkShown = !inkImage.IsTransparent();
    if (list.empty() && !pictureShown && !inkShown) return nullptr;
    // Ink with nothing else on its side becomes the side's own picture instead of a child of an
    // empty one.
    const bool inkAlone = list.empty() && !pictureShown;
    TObj* side = NewPicturePart(board, "Image", inkAlone ? inkImage : picture);
    side->SetScaleX(1 / rx);
    side->SetScaleY(1 / ry);
    side->anim.dragFlags =
        static_cast<uint8_t>((side->anim.dragFlags & ~kSplitDragBits) | kSplitMoveResizeRotate);
    side->anim.runFlags |= kSplitRunState;
    std::vector<TObj*> copies;
    for (TObj* source : list) {
      TObj& copy = TObj::Clone(*side, *source, -1);
      copy.anim.dragFlags &= static_cast<uint8_t>(~kSplitDragBits);
      // The side is scaled by 1 / rx, so its children are enlarged by rx to look unchanged: with
      // rx = 2 an x of 30 is stored as 60 and shows at 30 again.
      copy.SetX(copy.x * rx);
      copy.SetY(copy.y * ry);
      copy.SetScaleX(copy.scaleX * rx);
      copy.SetScaleY(copy.scaleY * ry);
      // Sources stand at even indexes with their copies right behind them; the loops below rely on
      // this.
      pairs.push_back(source);
      pairs.push_back(&copy);
      copies.push_back(&copy);
    }
    for (TObj* copy : copies) {
      copy->StoreX(false, nullptr);
      copy->StoreY(false, nullptr);
      copy->StoreScaleX(false, nullptr);
      copy->StoreScaleY(false, nullptr);
    }
    if (inkShown && !inkAlone) {
      TObj* inkPart = NewPicturePart(*side, "Image", inkImage);
      const TRect c = inkPart->GetContentRect(false);
      inkPart->SetBoundsRect(c.left, c.top, c.right, c.bottom, nullptr);
    }
    // The bounds are taken last, when the copies and the ink are in the side.
    const TRect c = side->GetContentRect(true);
    side->SetBoundsRect(c.left, c.top, c.right, c.bottom, nullptr);
    return side;
  };
  TObj* sideA = makeSide(listA, p, k);
  TObj* sideB = makeSide(listB, q, l);

  // Both sides must be complete here, so that the list holds the copies of either side.
  TObj::CopyConnections(pairs);
  JournalServices& hub = JournalService();
  for (TObj* part : pairs)
    if (!part->connectors.empty()) hub.UndoRecordConnectors(*part, nullptr);
  // The scripts are emptied after the cloning, so the copies have theirs already.
  for (size_t i = pairs.size(); i >= 2; i -= 2) {
    TObj& source = *pairs[i - 2];
    if (!SplitPlacedElsewhere(source)) {
      source.scriptData.script.clear();
      ScriptService().CompilePart(source, false);
    }
  }
  for (size_t i = 0; i < pairs.size(); i += 2) pairs[i]->RemoveFromPage(-2, nullptr);
  // What remains includes the crossed parts, whose content is now in the pictures, so they go. The
  // list is a copy, since removing parts changes the page's own; the new sides, captured
  // backgrounds and parts without a usable place are spared.
  const std::vector<TObj*> left = SplitCandidates(board);
  for (auto it = left.rbegin(); it != left.rend(); ++it)
    if (*it != sideA && *it != sideB && SplitDragMode(**it) != kCapturedBackground &&
        std::find(kept.begin(), kept.end(), *it) == kept.end())
      (*it)->RemoveFromPage(-2, nullptr);

  if (sideA != nullptr || sideB != nullptr) {
    hub.NotifyDrawLayerChanged(nullptr, board.pageIndex, nullptr, 1);
    RunServices& run = RunService();
    for (TObj* side : {sideA, sideB}) {
      if (side == nullptr) continue;
      run.InitPartTreeForRun(*side);
      run.PageChanged(*side, side->pageIndex);
      run.ShowPart(*side);
      hub.NotifyPartAddedOrRemoved(nullptr, side, board.pageIndex, nullptr);
    }
    UpdateSelectionColour();
    // The first side becomes the active part, or the second when the first got no content.
    run.SetActivePart(sideA != nullptr ? sideA : sideB);
  }
  return true;
}

}  // namespace quillory
