// Connector mechanics: connected parts follow each other (drag, turn, stretch), connections made and cut
// by overlapping circles, grabbing the ends of a two-ended part, and the connector markers.
#include <algorithm>
#include <cmath>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"

namespace quillory {

namespace {

// Keeps joined parts together when one of them moves, and picks by overlap which connectors join.
// DragConnected hands a connector's world position to its partners' DragTo, which shifts, turns or
// stretches the partner's part, while RotateTo turns without stretching. Both work about a pivot,
// the part's one other snap connector, and shift the part whole when there is none. World y runs
// against a part's own y, so corrections to o.y carry the opposite sign to those of o.x. World
// positions are stored, so UpdateWorldPos must run before they are trusted after a change.
constexpr double kReachedSquared = 0.01;
constexpr double kPivotSquared = 1;
constexpr double kGrabSquared = 576;
constexpr uint32_t kMarkFill = 0x40FFFFFF;
constexpr uint32_t kRelayFill = 0x40000000;
constexpr uint32_t kMarkRed = 0xFF0000;
constexpr int32_t kMarkAlpha = 192;

struct Point {
  double x, y;
};

// Where a connector of `o` lies in the world frame with the part's current fields.
Point WorldOf(const TObj& o, const TConnector& k) {
  // Scale first, then turn, then shift: the same formula as TConnector::UpdateWorldPos, but
  // returned instead of stored. That lets callers try new scales or angles without touching worldX
  // and worldY.
  const double b = k.localX * o.scaleX;
  const double c = k.localY * o.scaleY;
  if (o.angle == 0) return {b + o.x, c - o.y};
  return {b * std::cos(o.angle) + c * std::sin(o.angle) + o.x,
          -b * std::sin(o.angle) + c * std::cos(o.angle) - o.y};
}

// The only other snap connector of k's owner, when there is exactly one.
TConnector* PivotOf(const TConnector& k) {
  TConnector* pivot = nullptr;
  int32_t count = 0;
  for (auto& c : k.owner->connectors)
    if (c.get() != &k && IsSnapKind(c->kind)) {
      ++count;
      pivot = c.get();
    }
  // With two or more other snap connectors no single point can serve as hinge, so the result is
  // null and the part can only be shifted.
  return count == 1 ? pivot : nullptr;
}

// The direction of a line; 0 or pi when it runs along the x axis.
double Direction(double dy, double dx) {
  if (dy == 0) return dx > 0 ? 0 : M_PI;
  return std::atan2(dy, dx);
}

// The direction class of the pivot seen from the connector, 0..179 degrees.
int32_t DirectionDegrees(const TConnector& k, const TConnector& pivot) {
  const double dy = pivot.localY - k.localY;
  const double dx = pivot.localX - k.localX;
  const double theta = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
  // Adding 360 keeps the value positive before the remainder, and % 180 makes opposite directions
  // equal. An angle of -135 gives 225 and then 45; -10 gives 350 and then 170, which still counts
  // as nearly horizontal.
  return static_cast<int32_t>(std::trunc(theta * 180 / M_PI + 360)) % 180;
}

// Both fields are changed before the first commit, so whatever a commit sets off sees the final
// position, with the old values passed along.
void Translate(TObj& o, double dx, double dy, TObj* sender) {
  const double oldX = o.x;
  const double oldY = o.y;
  o.x += dx;
  o.y -= dy;
  o.CommitX(sender, &oldX);
  o.CommitY(sender, &oldY);
}

// Moves the part so that connector k (under the part's new scales and angle) lands on the target.
void LandOn(TObj& o, const TConnector& k, double tx, double ty) {
  const Point w = WorldOf(o, k);
  // The scales and angle must already be final, because the correction is measured with them. The
  // caller still has to commit x and y.
  o.x += tx - w.x;
  o.y -= ty - w.y;
}

// Recomputes k's world position; false when (tx, ty) is within 0.1 of it. (dx, dy) is the way left.
bool StillToGo(TConnector& k, double tx, double ty, double& dx, double& dy) {
  k.UpdateWorldPos();
  dx = tx - k.worldX;
  dy = ty - k.worldY;
  return dx * dx + dy * dy >= kReachedSquared;
}

// The pivot about which k's owner turns toward (tx, ty), with the pivot-to-target offset. Without a
// pivot the owner is moved by (dx, dy) instead; none then, and none when the target lies on the pivot.
TConnector* PivotToward(TConnector& k, double tx, double ty, double dx, double dy, TObj* sender, double& ex,
                        double& ey) {
  // Both null results tell the caller to stop: either the shift is already done and committed, or
  // the target is within one unit of the pivot and gives no usable direction.
  TConnector* pivot = PivotOf(k);
  if (pivot == nullptr) {
    Translate(*k.owner, dx, dy, sender);
    return nullptr;
  }
  pivot->UpdateWorldPos();
  ex = tx - pivot->worldX;
  ey = ty - pivot->worldY;
  return ex * ex + ey * ey <= kPivotSquared ? nullptr : pivot;
}

// Holds the mark at 1 for the length of a scope and clears it on every return path, so an early
// return cannot leave a connector blocked.
struct BusyMark {
  explicit BusyMark(uint8_t& mark) : mark_(mark) { mark_ = 1; }
  ~BusyMark() { mark_ = 0; }
  uint8_t& mark_;
};

}  // namespace

void TConnector::DragConnected(TObj* driver) {
  // Indexed with the size read anew each round, since a drag can change this list through the
  // commits it makes.
  for (size_t i = 0; i < connections.size(); ++i) {
    TConnector* q = connections[i];
    if (IsPlainKind(q->kind) || q->owner == nullptr) continue;
    // A partner is passed over when it and this connector both have connections to one and the
    // same part. In such a closed group two pulls would compete for the partner.
    bool shared = false;
    for (const TConnector* a : q->connections)
      for (const TConnector* b : connections)
        if (a->owner && a->owner == b->owner) shared = true;
    if (shared) continue;
    if (IsPlainKind(kind)) {
      // With a driver given, a plain connector pulls only parts with fewer than two snap
      // connectors; a part held at two ends is left alone. Without a driver it pulls either sort.
      if (driver == nullptr || q->owner->CountSnapConnectors() < 2) q->DragTo(worldX, worldY, driver);
    } else if (IsSnapKind(kind) && q->owner->CountSnapConnectors() == 2) {
      // When a driver is given and every non-plain connector of the partner's part is linked to
      // this part, the drag is skipped, as both ends would be pulled by the same part.
      if (driver == nullptr || owner == nullptr || !AllSnapLinkedTo(*q->owner, *owner))
        q->DragTo(worldX, worldY, driver);
    }
  }
}

void TConnector::DragTo(double tx, double ty, TObj* sender) {
  if (IsPlainKind(kind) || owner == nullptr) return;
  double dx = 0, dy = 0, ex = 0, ey = 0;
  // The distance test ends the chain of drags once the connector has arrived. The busy mark stops
  // a commit further down from dragging this same connector again while it is still being placed.
  if (!StillToGo(*this, tx, ty, dx, dy) || dragBusy) return;
  BusyMark busy(dragBusy);
  TObj& o = *owner;
  TConnector* pivot = PivotToward(*this, tx, ty, dx, dy, sender, ex, ey);
  if (pivot == nullptr) return;
  int32_t deg = DirectionDegrees(*this, *pivot);
  // A fixed snap connector is forced into the horizontal or vertical case, so it never reaches the
  // two-way stretch at the end.
  if (kind == ckSnapFixed) deg = deg >= 45 && deg <= 135 ? 90 : 0;
  const double oldX = o.x, oldY = o.y, oldAngle = o.angle, oldSX = o.scaleX, oldSY = o.scaleY;
  const bool horizontal = deg < 15 || deg > 165;
  const bool vertical = deg > 75 && deg < 105;
  if (horizontal || vertical) {
    // The component along the stretch axis is left unscaled because its scale is what is sought;
    // the other one already carries its present scale.
    const double u = (localX - pivot->localX) * (horizontal ? 1 : o.scaleX);
    const double v = (localY - pivot->localY) * (horizontal ? o.scaleY : 1);
    const double across = horizontal ? u : v;
    // Connector and pivot lie almost on one spot, so a scale would mean dividing by nearly zero.
    // The part is shifted by the pivot-to-target offset instead.
    if (across * across < kPivotSquared) {
      Translate(o, ex, ey, sender);
      return;
    }
    const double other = horizontal ? v : u;
    // Pythagoras solved for the scale: the connector must end as far from the pivot as the target
    // is. With 100 units across, nothing in the other direction and a target 200 away, s is 2. The
    // absolute value keeps the root defined when the target is nearer than the fixed component.
    double s = std::sqrt(std::fabs(ex * ex + ey * ey - other * other) / (across * across));
    double& scale = horizontal ? o.scaleX : o.scaleY;
    // A mirrored part stays mirrored, since the root gives only the size of the scale.
    if (scale < 0) s = -s;
    // Keeping the old scale means the part only turns; LandOn then moves it so that the connector
    // still meets the target.
    if (kind == ckSnapFixed) s = scale;
    const double thetaT = Direction(ey, ex);
    const double thetaL = horizontal ? Direction(v, u * s) : Direction(v * s, u);
    scale = s;
    // A line at local direction thetaL appears in the world at thetaL minus the angle, so the part
    // needs thetaL - thetaT, give or take full turns. With an old angle of 0, thetaL 0 and thetaT
    // of a quarter turn, the angle becomes minus a quarter turn. Going through the difference to
    // the old angle keeps the value close to it.
    o.angle = oldAngle - WrapAngle(thetaT - thetaL + oldAngle);
    LandOn(o, *this, tx, ty);
    o.CommitX(sender, &oldX);
    o.CommitY(sender, &oldY);
    if (horizontal)
      o.CommitScaleX(sender, &oldSX);
    else
      o.CommitScaleY(sender, &oldSY);
    o.CommitAngle(sender, &oldAngle);
    return;
  }
  const double a = o.angle;
  // The offset is turned back into the part's unrotated frame, the inverse of the turn in WorldOf,
  // so each axis can be scaled alone.
  const double p = ex * std::cos(a) - ey * std::sin(a);
  const double q = ex * std::sin(a) + ey * std::cos(a);
  // The direction is at least 15 degrees off both axes here, so neither divisor is zero. At angle
  // 0, with the pivot at local (-50, -50), the connector at (50, 50) and an offset of (200, 100),
  // the scales become 2 and 1.
  o.scaleX = p / (localX - pivot->localX);
  o.scaleY = q / (localY - pivot->localY);
  LandOn(o, *this, tx, ty);
  o.CommitX(sender, &oldX);
  o.CommitY(sender, &oldY);
  o.CommitScaleX(sender, &oldSX);
  o.CommitScaleY(sender, &oldSY);
}

// Turns the part about its pivot without changing its scales, so the connector may stop short of
// the target or beyond it. After a turn, x and y are overwritten with the point really reached;
// the early returns leave them as given.
void TConnector::RotateTo(double& x, double& y, TObj* sender) {
  if (owner == nullptr) return;
  double dx = 0, dy = 0, ex = 0, ey = 0;
  if (!StillToGo(*this, x, y, dx, dy)) return;
  TObj& o = *owner;
  TConnector* pivot = PivotToward(*this, x, y, dx, dy, sender, ex, ey);
  if (pivot == nullptr) return;
  const int32_t deg = DirectionDegrees(*this, *pivot);
  const bool vertical = deg >= 45 && deg <= 135;
  const double across = vertical ? localY - pivot->localY : localX - pivot->localX;
  if (across * across < kPivotSquared) {
    Translate(o, ex, ey, sender);
    return;
  }
  const double oldX = o.x, oldY = o.y, oldAngle = o.angle;
  const double u = (localX - pivot->localX) * o.scaleX;
  const double v = (localY - pivot->localY) * o.scaleY;
  const double newAngle = oldAngle - WrapAngle(Direction(ey, ex) - Direction(v, u) + oldAngle);
  const Point pivotBefore{pivot->worldX, pivot->worldY};
  o.angle = newAngle;
  const Point pivotAfter = WorldOf(o, *pivot);
  // Turning happens about the part's origin, which carries the pivot away. Taking back that
  // displacement puts the pivot where it was.
  o.x -= pivotAfter.x - pivotBefore.x;
  o.y += pivotAfter.y - pivotBefore.y;
  o.CommitX(sender, &oldX);
  o.CommitY(sender, &oldY);
  o.CommitAngle(sender, &oldAngle);
  const Point reached = WorldOf(o, *this);
  x = reached.x;
  y = reached.y;
}

// True also when q has no connectors other than plain ones. One connection to a non-plain
// connector of r is enough for each.
bool TConnector::AllSnapLinkedTo(const TObj& q, const TObj& r) {
  for (const auto& c : q.connectors) {
    if (IsPlainKind(c->kind)) continue;
    const bool linked = std::any_of(c->connections.begin(), c->connections.end(), [&](const TConnector* p) {
      return p->owner == &r && !IsPlainKind(p->kind);
    });
    if (!linked) return false;
  }
  return true;
}

namespace {

// Whether connector k may join connector c of a part lying above (or below) k's owner.
bool Admits(const TConnector& k, const TConnector& c, bool above) {
  const bool cReceives = c.kind == ckReceive || c.kind == ckRelay;
  // The order of the tests matters. A plain connector needs a non-plain partner above it, receive
  // and relay connectors accept only plain ones from below, and a snap connector joins anything
  // but those two, above or below.
  if (IsPlainKind(k.kind)) return !IsPlainKind(c.kind) && above;
  if (cReceives) return false;
  if (IsSnapKind(k.kind)) return true;
  if (k.kind == ckReceive || k.kind == ckRelay) return IsPlainKind(c.kind) && !above;
  return false;
}

// A missing part counts as not shown, so AutoConnect leaves a connection to an ownerless partner
// in place.
bool IsShown(const TObj* part) { return part && (part->anim.runFlags & 0x10); }

}  // namespace

void TConnector::AutoConnect(TObj* sender) {
  if (owner == nullptr || owner->parent == nullptr) return;
  const TObj& p = *owner->parent;
  const PlacementList* list = p.PageList(p.pageIndex);
  if (list == nullptr) return;
  UpdateWorldPos();
  std::vector<TConnector*> candidates;
  bool above = false;
  for (const auto& placement : *list) {
    TObj* q = placement->part;
    if (q == owner) {
      // Placements later in the list lie above the owner, so passing the owner's own entry flips
      // the side for all that follow.
      above = true;
      continue;
    }
    if (q == nullptr || q->connectors.empty()) continue;
    TConnector* best = nullptr;
    double bestF = 0;
    for (const auto& c : q->connectors) {
      if (!Admits(*this, *c, above)) continue;
      const double dx = worldX - c->worldX;
      const double dy = worldY - c->worldY;
      const int64_t reach = static_cast<int64_t>(radius) + c->radius;
      // Negative when the circles overlap, and lower the deeper they do. Radii of 10 and 10 with
      // centres 12 apart give 144 - 400 = -256. The lowest value wins, so each part offers at most
      // one candidate.
      const double f = dx * dx + dy * dy - static_cast<double>(reach * reach);
      if (f < 0 && (best == nullptr || f < bestF)) {
        best = c.get();
        bestF = f;
      }
    }
    if (best) candidates.push_back(best);
  }
  for (int32_t i = static_cast<int32_t>(connections.size()) - 1; i >= 0; --i) {
    // One cut can remove further entries, so the index is checked against the current size.
    if (i >= static_cast<int32_t>(connections.size())) continue;
    TConnector* partner = connections[i];
    if (std::find(candidates.begin(), candidates.end(), partner) != candidates.end()) continue;
    if (IsShown(owner) && IsShown(partner->owner)) Disconnect(i, sender);
  }
  for (TConnector* c : candidates)
    if (!IsConnectedTo(c)) ConnectTo(*c, sender);
}

namespace {

// The window point of a connector through the owner's transform, rounded to whole pixels.
void WindowPoint(const TConnector& k, const DrawTransform& t, int32_t& x, int32_t& y) {
  // Floor after adding a half rounds the same way on both sides of zero: 2.5 gives 3 and -2.5
  // gives -2, where a bare cast would cut toward zero.
  x = static_cast<int32_t>(std::floor(t.toTarget.X(k.localX, k.localY) + 0.5));
  y = static_cast<int32_t>(std::floor(t.toTarget.Y(k.localX, k.localY) + 0.5));
}

// The line through the marker shows the kind: a diagonal for plain, level for snap, the opposite
// diagonal for receive and relay, upright for fixed snap.
bool OnMarkLine(uint8_t kind, int32_t dx, int32_t dy) {
  if (IsPlainKind(kind)) return dx == dy;
  switch (kind) {
    case ckSnap:
      return dy == 0;
    case ckReceive:
    case ckRelay:
      return dx + dy == 0;
    case ckSnapFixed:
      return dx == 0;
    default:
      return false;
  }
}

// Coverage of the marker's red line and edges at squared distance q from the centre.
int32_t MarkCoverage(uint8_t kind, int32_t r, int64_t q, int32_t dx, int32_t dy) {
  const int64_t r2 = int64_t{r} * r;
  double v = 0;
  if (q < r2 && OnMarkLine(kind, dx, dy))
    v = 255;
  else if (q >= r2)
    v = std::trunc(255 - (std::sqrt(double(q)) - r) * 255);
  else if (kind == ckRelay)
    v = 0;
  else if (q >= int64_t{r - 1} * (r - 1))
    v = std::trunc(255 - (r - std::sqrt(double(q))) * 255);
  if (v < 0 || v > 255) v = 255;
  return static_cast<int32_t>(v);
}

}  // namespace

// The result counts snap connectors only, so it is 0 or 1 and not an index into connectors. The
// caller sets best before the first call; as it is lowered on a hit, calls over several parts can
// share it to find the nearest end.
int32_t TObj::HitSnapConnector(double x, double y, const DrawTransform& t, int32_t& best) const {
  if (connectors.empty() || CountSnapConnectors() != 2) return -1;
  int32_t result = -1;
  int32_t number = 0;
  for (const auto& k : connectors) {
    if (!IsSnapKind(k->kind)) continue;
    int32_t wx = 0, wy = 0;
    WindowPoint(*k, t, wx, wy);
    const double d2 = (x - wx) * (x - wx) + (y - wy) * (y - wy);
    // The reach is just under 24 pixels, whatever the marker's radius. On equal distance the later
    // connector wins.
    if (d2 < kGrabSquared && d2 <= best) {
      best = static_cast<int32_t>(d2);
      result = number;
    }
    ++number;
  }
  return result;
}

TRect TObj::DrawConnectorMark(TImg* image, int32_t index, const DrawTransform& t, double zoom) const {
  if (index < 0 || index >= static_cast<int32_t>(connectors.size())) return {};
  return connectors[index]->DrawMark(image, t, zoom);
}

TRect TConnector::DrawMark(TImg* image, const DrawTransform& t, double zoom) const {
  const auto r = static_cast<int32_t>(radius * zoom);
  int32_t cx = 0, cy = 0;
  WindowPoint(*this, t, cx, cy);
  TRect area{cx - r, cy - r, cx + r + 1, cy + r + 1};
  // Without an image the full, unclipped area is still returned, so the call can serve just to
  // measure the marker.
  if (image == nullptr) return area;
  area = Intersect(area, image->placeRect());
  if (area.IsEmpty() || !image->HasPixels()) return area;
  const uint32_t fill = kind == ckRelay ? kRelayFill : kMarkFill;
  const int64_t r2 = int64_t{r} * r;
  const int64_t outer = int64_t{r + 1} * (r + 1);
  for (int32_t py = area.top; py < area.bottom; ++py) {
    uint32_t* row = image->Row(py - image->placeRect().top);
    const int32_t left = image->placeRect().left;
    for (int32_t px = area.left; px < area.right; ++px) {
      const int32_t dx = px - cx;
      const int32_t dy = py - cy;
      const int64_t q = int64_t{dx} * dx + int64_t{dy} * dy;
      if (q >= outer) continue;
      uint32_t& pixel = row[px - left];
      const uint32_t before = pixel;
      if (q < r2) pixel = StampOver(before, fill);
      const int32_t v = MarkCoverage(kind, r, q, dx, dy);
      const int32_t a = v * kMarkAlpha / 255;
      // Red is laid over the pixel as it was before the fill, so the two tints do not add up. A
      // coverage of 130 gives an alpha of 130 * 192 / 255 = 97.
      if (v > 0 && a > 0) pixel = StampOver(before, (static_cast<uint32_t>(a) << 24) | kMarkRed);
    }
  }
  return area;
}

}  // namespace quillory
