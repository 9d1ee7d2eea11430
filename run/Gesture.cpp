// Two-pointer gestures: a part moved, sized and turned by two contacts, or the board view zoomed.
//
// A part gesture works in the parent's frame (y downward) from the state at its start; the offset of the
// part from the fingers' centre is kept as a length and a direction with y upward, as part positions are.
#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "core/Mathutil.h"
#include "run/Simmain.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

constexpr double kGestureEps = 1e-10;

struct GesturePt {
  double x = 0, y = 0;
};

GesturePt ToLocal(const DrawTransform& t, double x, double y) {
  return {t.toLocal.X(x, y), t.toLocal.Y(x, y)};
}
GesturePt Mid(GesturePt a, GesturePt b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
double GestureDist(GesturePt a, GesturePt b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The record's position in client pixels (without the board offset it had).
GesturePt Client(const RunPointerState& r) { return {r.X - r.OffsetX, r.Y - r.OffsetY}; }

// The record's position moved by the change of the board offset since its event.
GesturePt OnBoardNow(const RunPointerState& r) {
  const BoardViewTransform& v = ViewTransform();
  return {r.X - r.OffsetX + v.offsetX, r.Y - r.OffsetY + v.offsetY};
}

// `angle` brought by whole turns within pi of `current`, so that fingers turned past a half turn do not
// make the part jump.
double NearTurn(double angle, double current) {
  if (angle < current - kPi) angle += (std::floor((current - kPi - angle) / (2 * kPi)) + 1) * 2 * kPi;
  if (angle > current + kPi) angle -= (std::floor((angle - current - kPi) / (2 * kPi)) + 1) * 2 * kPi;
  return angle;
}

}  // namespace

void RunPointerState::BeginGesture() {
  GestureLeader = this;
  GesturePartner = this;
  RunPointerState* partner = nullptr;
  double farthest = -1;
  for (RunPointerState* other : ShellService().StylusPointerRecords()) {
    if (other == this || other->Part != Part) continue;
    other->GestureLeader = nullptr;
    other->GesturePartner = nullptr;
    if (!other->Pressed) continue;
    const double d = (other->X - X) * (other->X - X) + (other->Y - Y) * (other->Y - Y);
    if (d > farthest) {
      farthest = d;
      partner = other;
    }
  }
  if (partner) {
    GesturePartner = partner;
    partner->GestureLeader = this;
    partner->GesturePartner = partner;
  }
  TObj* r = Part ? Part : Board;
  if (r == nullptr) return;
  GrabX = r->x;
  GrabY = r->y;
  GrabScaleX = r->scaleX;
  GrabScaleY = r->scaleY;
  GrabAngle = r->angle;
  if (r->parent == nullptr) {
    r->GetBoundsRect(Board, ViewScaleX, ViewScaleY, &ParentXform);
    PartXform = ParentXform;
    LocalXform = ParentXform;
    GestureZoom = WhiteboardService().ZoomToRect(-1, 0, 0, 0, 0);
    TRect image;
    if (!WhiteboardService().GetViewRects(GestureViewRect, image)) GestureViewRect = TRect();
    for (RunPointerState* p : {this, partner}) {
      if (p == nullptr) continue;
      const GesturePt g = Client(*p);
      p->GrabPointX = g.x;
      p->GrabPointY = g.y;
    }
    const GesturePt c = partner ? Mid({X, Y}, {partner->X, partner->Y}) : GesturePt{X, Y};
    GrabX = c.x / ViewTransform().scaleX;
    GrabY = c.y / ViewTransform().scaleY;
    return;
  }
  if (r == Board) return;
  r->parent->GetBoundsRect(Board, ViewScaleX, ViewScaleY, &ParentXform);
  r->GetBoundsRect(Board, ViewScaleX, ViewScaleY, &PartXform);
  r->GetBoundsRect(r->parent, 1, 1, &LocalXform);
  for (RunPointerState* p : {this, partner}) {
    if (p == nullptr) continue;
    const GesturePt g = ToLocal(ParentXform, p->X, p->Y);
    p->GrabPointX = g.x;
    p->GrabPointY = g.y;
  }
  const GesturePt g1{GrabPointX, GrabPointY};
  const GesturePt c = partner ? Mid(g1, {partner->GrabPointX, partner->GrabPointY}) : g1;
  const double dx = r->x - c.x, dy = r->y + c.y;
  if (std::fabs(dx) < kGestureEps && std::fabs(dy) < kGestureEps) {
    GestureDistance = 0;
    GestureAngle = 0;
  } else {
    GestureDistance = std::hypot(dx, dy);
    GestureAngle = std::atan2(dy, dx);
  }
}

void RunPointerState::UpdateGesture() {
  RunPointerState* f = GesturePartner;
  if (f == nullptr) return;
  TObj* r = Part ? Part : Board;
  if (r == nullptr) return;
  if (r == Board) {
    UpdateViewGesture();
    return;
  }
  if (r->parent == nullptr) return;
  r->parent->GetBoundsRect(Board, ViewScaleX, ViewScaleY, &ParentXform);
  const GesturePt n1 = OnBoardNow(*this), n2 = OnBoardNow(*f);
  const GesturePt c1 = ToLocal(ParentXform, n1.x, n1.y), c2 = ToLocal(ParentXform, n2.x, n2.y);
  const GesturePt g1{GrabPointX, GrabPointY}, g2{f->GrabPointX, f->GrabPointY};
  const double d0 = f == this ? 0 : GestureDist(g1, g2), d1 = f == this ? 0 : GestureDist(c1, c2);
  double ratio = 1, scaleX = GrabScaleX, scaleY = GrabScaleY, angle = GrabAngle;
  if (d0 > kGestureEps && d1 > kGestureEps) {
    ratio = d1 / d0;
    scaleX = GrabScaleX * ratio;
    scaleY = GrabScaleY * ratio;
    angle = GrabAngle + (std::atan2(g2.y - g1.y, g2.x - g1.x) - std::atan2(c2.y - c1.y, c2.x - c1.x));
    angle = NearTurn(angle, r->angle);
  }
  const double theta = angle - GrabAngle + GestureAngle;
  const GesturePt m = f == this ? c1 : Mid(c1, c2);
  const double x = m.x + ratio * GestureDistance * std::cos(theta);
  const double y = ratio * GestureDistance * std::sin(theta) - m.y;
  switch (r->anim.dragFlags & 0x0F) {
    case 1:
      scaleX = r->scaleX;
      scaleY = r->scaleY;
      angle = r->angle;
      break;
    case 2:
      scaleX = r->scaleX;
      scaleY = r->scaleY;
      break;
    case 3:
      angle = r->angle;
      break;
    default:
      break;
  }
  if (scaleX == r->scaleX && scaleY == r->scaleY && angle == r->angle && x == r->x && y == r->y) return;
  const double oldAngle = r->angle, oldSX = r->scaleX, oldSY = r->scaleY, oldX = r->x, oldY = r->y;
  r->angle = angle;
  r->scaleX = scaleX;
  r->scaleY = scaleY;
  r->x = x;
  r->y = y;
  r->CommitAngle(nullptr, &oldAngle);
  r->CommitScaleX(nullptr, &oldSX);
  r->CommitScaleY(nullptr, &oldSY);
  r->CommitX(nullptr, &oldX);
  r->CommitY(nullptr, &oldY);
}

void RunPointerState::UpdateViewGesture() {
  RunPointerState* f = GesturePartner;
  if (f == nullptr) return;
  const GesturePt p1 = Client(*this), p2 = Client(*f);
  const double d0 = f == this ? 0 : GestureDist({GrabPointX, GrabPointY}, {f->GrabPointX, f->GrabPointY});
  const double d1 = f == this ? 0 : GestureDist(p1, p2);
  double ratio = d0 <= kGestureEps || d1 <= kGestureEps ? 1 : d1 / d0;
  // Dead zones: a trembling pinch keeps the zoom, and the whole page needs a clear spread to zoom in.
  if (ratio > 0.95 && ratio < 1.05) ratio = 1;
  if (GestureZoom == 1.0 && ratio < 1.2) ratio = 1;
  const double zoom = std::clamp(ratio * GestureZoom, 1.0, 25.0);
  const GesturePt c = Mid(p1, p2);
  WhiteboardService().ZoomToRect(zoom, c.x, c.y, GrabX, GrabY);
}

}  // namespace quillory
