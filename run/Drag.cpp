// Run-mode drags: moving, sizing and turning parts, connector drags, link-path and rotate-to-page drags.
//
// Frames: window pixels and part-local points grow downward, part positions and keyframes in the parent
// grow upward. `GrabX`/`GrabY` hold the press position window-style (y negated), so every position
// written back into a part negates y once more.
#include <algorithm>
#include <cmath>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "board/Scriptdata.h"
#include "board/Sysvar.h"
#include "core/Mathutil.h"
#include "run/Simmain.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Turns pointer positions into committed changes of the dragged part or of its parent's page
// position. ProcessDrag updates the pointer record, then chooses the kind of drag from the part's
// kind, the upper half of ModeByte and DragMode. Moving and sizing start from the values stored at
// the press, so rounding does not build up from step to step. Turning adds up direction changes in
// GrabAngle instead, which lets a drag pass through more than one full turn. New values are
// written into the part first and committed afterwards with the old ones passed along.
constexpr double kEps = 1e-10;
constexpr int32_t kSizingCursor = -1;
constexpr int32_t kTurningCursor = -2;

struct Pt {
  double x = 0, y = 0;
};

Pt Apply(const Affine& m, double x, double y) { return {m.X(x, y), m.Y(x, y)}; }
// Leaves out the translation, so it suits displacements, while Apply maps points.
Pt Linear(const Affine& m, double dx, double dy) { return {m.a * dx + m.b * dy, m.d * dx + m.e * dy}; }
double Dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A change of direction brought into (-pi, pi].
double WrapTurn(double d) {
  d = std::remainder(d, 2 * kPi);
  return d <= -kPi ? d + 2 * kPi : d;
}

// Adds the pointer's change of direction `a` since the last step to the accumulated drag angle.
void AccumulateTurn(RunPointerState& r, double a) {
  // 1e10 marks that no direction is known yet: the first step then becomes the reference and adds
  // no turn. A later step from 3.1 to -3.1 adds about 0.08, not -6.2, because of the wrap.
  if (r.PointerAngle == 1e10) r.PointerAngle = a;
  const double change = WrapTurn(a - r.PointerAngle);
  r.PointerAngle = a;
  r.GrabAngle += change;
}

// Rounds to the nearest multiple of g, halves upward: with g = 10, 25 gives 30 and -25 gives -20.
// The callers make sure that g is above 0.
double SnapToGrid(double v, int32_t g) { return g * std::floor(v / g + 0.5); }

// A scale whose axis of `size` pixels stays at one pixel or more; 0 counts as negative. An axis of no
// size keeps the scale (there is no pixel to keep).
double AtLeastOnePixel(double s, int32_t size) {
  // With a size of 200, a scale of 0.001 becomes 0.005 and -0.001 becomes -0.005, so a mirrored
  // part stays mirrored.
  if (size == 0 || std::fabs(size * s) >= 1) return s;
  return s > 0 ? 1.0 / size : -1.0 / size;
}

// Sets and commits the position (y window-style) when it moved by more than the tolerance.
void CommitPosition(TObj& d, double x, double yDown) {
  // Both fields are set before the first commit, so CommitX already runs with the new y in place.
  const double oldX = d.x, oldY = d.y;
  d.x = x;
  d.y = -yDown;
  d.CommitX(nullptr, &oldX);
  d.CommitY(nullptr, &oldY);
}

void CommitAngleValue(TObj& d, double angle) {
  if (std::fabs(d.angle - angle) <= kEps) return;
  const double old = d.angle;
  d.angle = angle;
  d.CommitAngle(nullptr, &old);
}

// While alive, `MovingPart` names the active part whose move is being committed.
class MovingScope {
 public:
  MovingScope(TObj*& slot, TObj* part, bool active) : slot_(slot) {
    if (active) slot_ = part;
  }
  // Clears the slot even if this scope never set it, so scopes must not be nested on the same
  // slot.
  ~MovingScope() { slot_ = nullptr; }
  MovingScope(const MovingScope&) = delete;
  MovingScope& operator=(const MovingScope&) = delete;

 private:
  TObj*& slot_;
};

// The board-window cursor for the grabbed handle, set only when the shown one differs.
void ShowHandleCursor(const RunPointerState& r, TObj& d, int32_t kind) {
  ShellServices& shell = ShellService();
  const platform::CursorId cursor = shell.SizingCursor(d, r.Board, r.GrabHandle, kind);
  if (cursor != 0 && cursor != shell.BoardCursorId()) shell.SetBoardCursorId(cursor);
}

// The path point of the grab point (gx, gy; y downward) under a keyframe, in the parent's frame, y upward.
Pt PathPoint(const Placement& k, double gx, double gy) {
  // The grab point's y is negated before the rotation, which works with y upward. Grab point (3,
  // 4) under an unscaled, unturned keyframe at (10, 10) gives (13, 6).
  const double u = gx * k.scaleX, v = -gy * k.scaleY;
  const double c = std::cos(k.angle), s = std::sin(k.angle);
  return {u * c - v * s + k.x, u * s + v * c + k.y};
}

// The distance of q from the segment a..b and the length along it to the nearest point.
struct Projection {
  double distance = 0, along = 0, length = 0;
};

Projection Project(Pt q, Pt a, Pt b) {
  Projection p;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // The two points must differ, since the length is a divisor below; the callers check this. For q
  // = (3, 4) and a segment from (0, 0) to (10, 0), along is 3 and distance is 4.
  p.length = std::hypot(dx, dy);
  const double t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / p.length;
  if (t <= 0) {
    p.distance = Dist(q, a);
    p.along = 0;
  } else if (t >= p.length) {
    p.distance = Dist(q, b);
    p.along = p.length;
  } else {
    p.distance = std::fabs((q.x - a.x) * dy - (q.y - a.y) * dx) / p.length;
    p.along = t;
  }
  // Values within the tolerance of an end become exactly that end, so callers get whole pages
  // there.
  if (std::fabs(p.along) <= kEps) p.along = 0;
  if (std::fabs(p.along - p.length) <= kEps) p.along = p.length;
  return p;
}

// --- Handle drags ---

// The scale factors and fixed point of one sizing step, in D's own frame (y down, origin at the centre).
struct Sizing {
  double scaleX = 0, scaleY = 0;
  double fx = 1, fy = 1;
  Pt fixed;
  Pt mirror;  // the middle of the grabbed edge (turning while sizing)
  bool acrossX = true;
};

// Factor for a handle at `a` (half a side, signed) dragged by h; none for an axis of no size.
double Factor(double a, double h) { return a == 0 ? 1.0 : (a + h) / a; }

void DragToolPart(RunPointerState& r, TObj& d, int32_t x, int32_t y) {
  // Kinds without a Drag function ignore the drag. The others receive the press state together
  // with the present point, and so can work from the press.
  const auto drag = KindTable(d.kind).Drag;
  if (drag == nullptr || !d.kindData) return;
  ToolDragRecord t;
  t.handle = r.GrabHandle;
  t.part = &d;
  t.startX = r.PressX;
  t.startY = r.PressY;
  t.x = x;
  t.y = y;
  t.toParent = r.ParentXform.toLocal;
  t.partX = r.GrabX;
  t.partY = r.GrabY;
  t.scaleX = r.GrabScaleX;
  t.scaleY = r.GrabScaleY;
  t.angle = r.GrabAngle;
  drag(*d.kindData, t);
}

// --- Handle drags (drag modes 2 to 5) ---

void DecideSizeOrTurn(RunPointerState& r, TObj& d, int32_t x, int32_t y, double hx, double hy) {
  // Once made, the decision holds for the following steps, so the drag does not flip between
  // sizing and turning.
  if (r.Decision != 0) return;
  if (r.DragMode == 3) {
    r.Rotating = 0;
    r.Decision = -1;
    ShowHandleCursor(r, d, kSizingCursor);
    return;
  }
  if (r.DragMode == 2) {
    r.Decision = -1;
    ShowHandleCursor(r, d, kSizingCursor);
    return;
  }
  const int64_t mx = int64_t{x} - r.PressX, my = int64_t{y} - r.PressY;
  // Below 16 pixels of travel (16 * 16 = 256) the choice stays open, and SizeOrTurn goes on sizing
  // meanwhile.
  if (mx * mx + my * my < 256) return;
  const Affine& t = r.PartXform.toTarget;
  // The column lengths are window pixels per local unit, so both directions are compared as seen
  // on screen. Handle 3 dragged 20 pixels sideways and 5 down sizes; 5 sideways and 20 down turns.
  // Corner handles keep `sizes` true.
  const double sx = std::hypot(t.a, t.d), sy = std::hypot(t.b, t.e);
  const double along = std::fabs(hx * sx), across = std::fabs(hy * sy);
  const int16_t handle = r.GrabHandle;
  bool sizes = true;
  if (handle == 8 || handle == 9)
    sizes = along <= across;
  else if (handle == 3 || handle == 6)
    sizes = along > across;
  if (sizes) {
    r.Decision = -1;
    ShowHandleCursor(r, d, kSizingCursor);
    return;
  }
  r.Decision = 1;
  ShowHandleCursor(r, d, kTurningCursor);
  // Mode 2 sends this and the following steps to TurnByHandle. The undecided steps have already
  // stretched the part along the handle's axis, so that scale goes back to its press value.
  r.DragMode = 2;
  if (handle == 8 || handle == 9) {
    const double old = d.scaleY;
    d.scaleY = r.PressScaleY;
    d.CommitScaleY(nullptr, &old);
  } else {
    const double old = d.scaleX;
    d.scaleX = r.PressScaleX;
    d.CommitScaleX(nullptr, &old);
  }
}

void ApplySizing(RunPointerState& r, TObj& d, double scaleX, double scaleY, double fx, double fy) {
  // The limit is applied before the position is worked out, so the fixed point also holds at the
  // smallest size.
  scaleX = AtLeastOnePixel(scaleX, d.width);
  scaleY = AtLeastOnePixel(scaleY, d.height);
  // Where the fixed point was at the press, and where it lands under the new scales.
  const double c = std::cos(d.angle), sn = std::sin(d.angle);
  // The signs differ from the usual rotation because the part's angle counts with y upward, while
  // u and v have y downward.
  auto turned = [&](double u, double v) { return Pt{u * c + v * sn, -u * sn + v * c}; };
  const Pt was = turned(fx * r.GrabScaleX, fy * r.GrabScaleY);
  const Pt lands = turned(fx * scaleX, fy * scaleY);
  // Moves the centre by what the fixed point would otherwise shift. For a width of 100 centred at
  // 0, pulled at the right edge to scale 1.2, the left edge goes from -50 to -60, so the centre
  // moves to 10 and the left edge stays at -50.
  const double nx = r.GrabX + was.x - lands.x, ny = r.GrabY + was.y - lands.y;
  if (scaleX == d.scaleX && scaleY == d.scaleY && std::fabs(nx - d.x) <= kEps && std::fabs(-ny - d.y) <= kEps)
    return;
  const double oldSX = d.scaleX, oldSY = d.scaleY;
  d.scaleX = scaleX;
  d.scaleY = scaleY;
  d.CommitScaleX(nullptr, &oldSX);
  d.CommitScaleY(nullptr, &oldSY);
  CommitPosition(d, nx, ny);
}

void TurnByHandle(RunPointerState& r, TObj& d, int32_t x, int32_t y) {
  r.KeepAspect = 0;
  const Pt p = Apply(r.ParentXform.toLocal, x, y);
  const double dx = p.x - r.GrabX, dy = p.y - r.GrabY;
  // At the centre itself the pointer has no direction, so the angle is left alone.
  if (dx == 0 && dy == 0) return;
  AccumulateTurn(r, std::atan2(dy, dx));
  // The distance to the centre decides whether the turn snaps; a resting pointer then commits nothing.
  const Pt centre = Apply(r.PartXform.toTarget, 0, 0);
  const double pressDist = Dist({double(r.PressX), double(r.PressY)}, centre);
  const double nowDist = Dist({double(x), double(y)}, centre);
  if (std::fabs(pressDist - nowDist) > 24) {
    // Rounds to steps of 15 degrees: 20 degrees becomes 15 and 23 becomes 30. GrabAngle itself
    // stays unrounded, so free turning resumes once the pointer is back within 24 pixels of its
    // press distance.
    const double snapped = std::floor((r.GrabAngle + kPi / 24) * 12 / kPi) * kPi / 12;
    CommitAngleValue(d, -snapped);
    return;
  }
  CommitAngleValue(d, -r.GrabAngle);
  ShowHandleCursor(r, d, kTurningCursor);
  r.Decision = 1;
}

void TurnAndStretch(RunPointerState& r, TObj& d, int32_t x, int32_t y, double fx, double fy, double mx,
                    double my, bool acrossX) {
  // a is the middle of the edge that holds still and b the middle of the grabbed one, both in the
  // parent's frame.
  const Pt a = Apply(r.LocalXform.toTarget, fx, fy);
  const Pt b = Apply(r.LocalXform.toTarget, mx, my);
  const Pt p = Apply(r.ParentXform.toLocal, x, y);
  // Without these checks the direction would be undefined, or the ratio would divide by zero.
  if ((p.x == a.x && p.y == a.y) || (a.x == b.x && a.y == b.y)) return;
  // Starts from the direction of the grabbed edge rather than of the pointer, so the first step
  // already turns the part toward the pointer.
  if (r.PointerAngle == 1e10) r.PointerAngle = std::atan2(b.y - a.y, b.x - a.x);
  AccumulateTurn(r, std::atan2(p.y - a.y, p.x - a.x));
  // With the edges 100 apart at the press and the pointer now 150 from the fixed one, the scale
  // becomes 1.5 times its press value.
  const double ratio = Dist(p, a) / Dist(b, a);
  double scaleX = d.scaleX, scaleY = d.scaleY;
  if (acrossX)
    scaleX = AtLeastOnePixel(ratio * r.GrabScaleX, d.width);
  else
    scaleY = AtLeastOnePixel(ratio * r.GrabScaleY, d.height);
  const double angle = -r.GrabAngle;
  // The part spans from the fixed edge to the pointer, so its centre lies halfway between them.
  const double nx = (p.x + a.x) / 2, ny = -(p.y + a.y) / 2;
  if (std::fabs(scaleX - d.scaleX) <= kEps && std::fabs(scaleY - d.scaleY) <= kEps &&
      std::fabs(angle - d.angle) <= kEps && std::fabs(nx - d.x) <= kEps && std::fabs(ny - d.y) <= kEps)
    return;
  const double oldAngle = d.angle, oldSX = d.scaleX, oldSY = d.scaleY, oldX = d.x, oldY = d.y;
  // All five values are in place before the first commit, so no commit works with a half-changed
  // placement.
  d.angle = angle;
  d.scaleX = scaleX;
  d.scaleY = scaleY;
  d.x = nx;
  d.y = ny;
  d.CommitAngle(nullptr, &oldAngle);
  d.CommitScaleX(nullptr, &oldSX);
  d.CommitScaleY(nullptr, &oldSY);
  d.CommitX(nullptr, &oldX);
  d.CommitY(nullptr, &oldY);
}

// --- Connector drags ---

void DragConnectorHandle(TSimMainF& e, RunPointerState& r, TObj& d, int32_t x, int32_t y) {
  TConnector* k = nullptr;
  // Handle 12 stands for the first connector of a snap kind, 13 for the second; other kinds are
  // not counted.
  int32_t n = r.GrabHandle - 12;
  for (const auto& c : d.connectors) {
    if (!IsSnapKind(c->kind)) continue;
    if (n-- == 0) {
      k = c.get();
      break;
    }
  }
  if (k == nullptr) return;
  Pt p = Apply(r.ParentXform.toLocal, x, y);
  if (const int32_t g = WhiteboardService().ShownGridSize(); g > 0)
    p = {SnapToGrid(p.x, g), SnapToGrid(p.y, g)};
  if (&d == e.activePart) {
    MovingScope moving(e.MovingPart, &d, true);
    k->DragTo(p.x, p.y, nullptr);
    return;
  }
  // The lowest snap-fixed connector of the net holds still and turns; the others follow the pointer.
  TConnector* anchor = k->kind == ckSnapFixed ? k : nullptr;
  int32_t lowest = 99999;
  // A copy, so the loops stay valid even if moving a connector changes the net's connections.
  const std::vector<TConnector*> partners = k->connections;
  for (TConnector* c : partners) {
    if (c->kind != ckSnapFixed || c->owner == nullptr) continue;
    const int32_t z = c->owner->GetZIndex(-1);
    // The grabbed connector's own depth is not compared: a snap-fixed partner found here takes its
    // place as anchor.
    if (z < lowest) {
      lowest = z;
      anchor = c;
    }
  }
  if (anchor) {
    double ax = p.x, ay = p.y;
    // The anchor turns before the others are dragged, and is left out of both drags below.
    anchor->RotateTo(ax, ay, nullptr);
  }
  for (TConnector* c : partners)
    if (c != anchor) c->DragTo(p.x, p.y, nullptr);
  if (k != anchor) k->DragTo(p.x, p.y, nullptr);
}

void SizeOrTurn(RunPointerState& r, TObj& d, int32_t x, int32_t y, Pt h, Pt now) {
  DecideSizeOrTurn(r, d, x, y, h.x, h.y);
  if (r.DragMode == 2) r.Rotating = 1;
  const double w = d.width, h0 = d.height;
  int16_t handle = r.GrabHandle;
  if (r.Rotating) {
    // Turning works from the middle of an edge, so these corners are treated as an edge beside
    // them; handle 2 has its own case below.
    if (handle == 4) handle = 3;
    if (handle == 5) handle = 6;
    if (handle == 7) handle = 9;
  }
  Sizing s;
  s.scaleX = d.scaleX;
  s.scaleY = d.scaleY;
  if (handle == 2 || handle == 4 || handle == 5 || handle == 7) {
    if (handle == 2 && r.Rotating) {
      s.fixed = {w / 2, h0 / 2};
    } else {
      // With y downward, handle 2 is the top left corner, 4 the bottom left, 5 the top right and 7
      // the bottom right. The opposite corner is the fixed point.
      const double ax = handle == 2 || handle == 4 ? -w / 2 : w / 2;
      const double ay = handle == 2 || handle == 5 ? -h0 / 2 : h0 / 2;
      s.fx = Factor(ax, h.x);
      s.fy = Factor(ay, h.y);
      s.scaleX = r.GrabScaleX * s.fx;
      s.scaleY = r.GrabScaleY * s.fy;
      s.fixed = {-ax, -ay};
      // A negative factor means that the pointer has crossed the opposite side. The aspect lock is
      // then dropped and is not set again in these steps.
      if ((s.fx < 0 || s.fy < 0) && r.KeepAspect) {
        r.KeepAspect = 0;
        ShowHandleCursor(r, d, kSizingCursor);
      }
    }
  } else if (handle == 3 || handle == 6 || handle == 8 || handle == 9) {
    const bool sideways = handle == 3 || handle == 6;
    r.KeepAspect = 0;
    // How far the pointer has left the strip that extends from the part in the handle's direction.
    // For a side handle on a part 40 high, a local y of 25 gives 5, and turning begins unless the
    // mode is 3.
    const double beyond = sideways ? std::fabs(now.y) - h0 / 2 : std::fabs(now.x) - w / 2;
    if (beyond > 0 && !r.Rotating && r.DragMode != 3) {
      r.Rotating = 1;
      ShowHandleCursor(r, d, kTurningCursor);
    }
    if (sideways) {
      const double ax = handle == 3 ? -w / 2 : w / 2;
      s.fx = Factor(ax, h.x);
      s.scaleX = r.GrabScaleX * s.fx;
      s.fixed = {-ax, 0};
      s.mirror = {ax, 0};
    } else {
      const double ay = handle == 8 ? -h0 / 2 : h0 / 2;
      s.fy = Factor(ay, h.y);
      s.scaleY = r.GrabScaleY * s.fy;
      s.fixed = {0, -ay};
      s.mirror = {0, ay};
      s.acrossX = false;
    }
  } else {
    return;
  }
  if (r.KeepAspect) {
    // The factor of larger magnitude wins for both axes: 1.2 and 1.5 scale both by 1.5.
    if (std::fabs(s.fx) <= std::fabs(s.fy))
      s.scaleX = r.GrabScaleX * s.fy;
    else
      s.scaleY = r.GrabScaleY * s.fx;
  }
  // An axis of no size has no handle to size it by: its scale stays.
  if (d.width == 0) s.scaleX = d.scaleX;
  if (d.height == 0) s.scaleY = d.scaleY;
  // Three outcomes: sizing about the fixed point, turning about the centre in mode 2, or otherwise
  // turning about the fixed point while stretching toward the pointer.
  if (!r.Rotating)
    ApplySizing(r, d, s.scaleX, s.scaleY, s.fixed.x, s.fixed.y);
  else if (r.DragMode == 2)
    TurnByHandle(r, d, x, y);
  else
    TurnAndStretch(r, d, x, y, s.fixed.x, s.fixed.y, s.mirror.x, s.mirror.y, s.acrossX);
}

void HandleDrag(TSimMainF& e, RunPointerState& r, TObj& d, int32_t x, int32_t y) {
  const Pt move = Linear(r.ParentXform.toLocal, x - r.PressX, y - r.PressY);
  const Pt now = Apply(r.PartXform.toLocal, x, y);
  const Pt press = Apply(r.PartXform.toLocal, r.PressX, r.PressY);
  // Half the pointer's travel, because Factor works on half sides and the opposite side holds
  // still. On a side of 100, a pull of 20 gives h = 10 and a factor of 60 / 50 = 1.2, which is 120
  // in all.
  const Pt h{(now.x - press.x) * 0.5, (now.y - press.y) * 0.5};
  if (r.GrabHandle == 1) {
    double nx = r.GrabX + move.x, ny = r.GrabY + move.y;
    const int32_t g = WhiteboardService().ShownGridSize();
    // Parts deeper in the tree move without the grid, as their coordinates belong to another
    // parent's frame.
    if (g > 0 && d.parent == e.runningRoot) {
      nx = SnapToGrid(nx, g);
      ny = SnapToGrid(ny, g);
    }
    if (nx == d.x && -ny == d.y) return;
    MovingScope moving(e.MovingPart, &d, &d == e.activePart);
    CommitPosition(d, nx, ny);
    return;
  }
  if (r.GrabHandle >= 12 && r.GrabHandle <= 1012) {
    DragConnectorHandle(e, r, d, x, y);
    return;
  }
  // The flag is off while scales are written and committed. The early returns inside SizeOrTurn
  // come back here, so the flag is put back after them too.
  const bool relative = d.relativeScale;
  d.relativeScale = false;
  SizeOrTurn(r, d, x, y, h, now);
  d.relativeScale = relative;
}

// --- Link-path drag ---

void LinkPathDrag(TSimMainF& e, RunPointerState& r, int32_t x, int32_t y) {
  TObj* d = r.DragPart;
  TObj* p = d ? d->parent : nullptr;
  if (p == nullptr) return;
  // Read again at each step, so the pointer is mapped through the parent's present placement and
  // not the one at the press.
  p->GetBoundsRect(r.PressBoard, r.ViewScaleX, r.ViewScaleY, &r.ParentXform);
  const Pt local = Apply(r.ParentXform.toLocal, x, y);
  const Pt q{local.x, -local.y};
  const int32_t count = p->PageCount();
  auto pathAt = [&](int32_t page, Pt& out) {
    const Placement* k = d->GetPlacement(page);
    if (k) out = PathPoint(*k, r.GrabPointX, r.GrabPointY);
    return k != nullptr;
  };
  // a is the current page and b the page a transition leads to, or -1 if that is out of range or
  // the part has no placement there. The swap keeps a below b.
  int32_t a = static_cast<int32_t>(p->pagePos);
  int32_t b = p->anim.targetPage;
  Pt scratch;
  if (b < 0 || b >= count || !pathAt(b, scratch)) b = -1;
  if (b >= 0 && b < a) std::swap(a, b);
  const double frac = p->pagePos - a;
  double best = 1e6, result = p->pagePos;
  int32_t endPage = -1;
  auto trySegment = [&](int32_t i, int32_t j, Pt from, Pt to) {
    double distance = 0, along = 0, length = 1;
    if (from.x == to.x && from.y == to.y) {
      distance = Dist(q, from);
      // With both ends in one place there is nothing to project on, so the end that is page a is
      // chosen, if either is.
      along = j == a ? 1 : 0;
    } else {
      const Projection pr = Project(q, from, to);
      distance = pr.distance;
      along = pr.along;
      length = pr.length;
    }
    // The additions favour segments near the current page among similar distances. With a = 2 and
    // no target page, 1 to 2 and 2 to 3 get 1 added, while 0 to 1 gets 2.
    if (j != i + 1) distance += 2;
    if (i != a) distance += 1;
    if (j != a) distance += 1;
    if (a < b && j != b) distance += 1;
    if (distance >= best) return;
    best = distance;
    endPage = j;
    // A quarter of the way from page 2 to page 3 gives 2.25. On a segment that skips pages, the
    // fraction still counts from i, and reaching the end gives j itself: from 2 to 5 the result is
    // 5, not 3.
    result = i + along / length;
    if (result > i + 1 - kEps) result = j;
    if (result >= count) result = count - kEps;
  };
  for (int32_t i = 0; i + 1 < count; ++i) {
    Pt from;
    if (!pathAt(i, from)) continue;
    // Well inside a transition, segments that do not start at page a are passed over, so the drag
    // cannot hop to a distant part of the path.
    if (!(b == -1 || i == a || frac <= 0.1 || frac >= 0.9)) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      Pt to;
      if (!pathAt(j, to)) continue;
      trySegment(i, j, from, to);
      // A transition may lead past the next page: with a = 1 and b = 4, both 1 to 2 and 1 to 4 are
      // tried. The break then ends the search at the first later page with a placement.
      if (i == a && b >= 1 && b > j && pathAt(b, to)) trySegment(i, b, from, to);
      break;
    }
  }
  if (p->anim.transitionState == 3 || best >= 1e6) return;
  result = e.NearestPathPagePos(*d, result, endPage, r.GrabPointX, r.GrabPointY, q.x, q.y);
  if (result != p->pagePos) p->GoToPagePos(nullptr, -1, result);
}

// --- Rotate-to-page drag ---

void RotateToPageDrag(RunPointerState& r, int32_t x, int32_t y) {
  TObj* d = r.DragPart;
  TObj* p = d ? d->parent : nullptr;
  if (p == nullptr) return;
  p->GetBoundsRect(r.PressBoard, r.ViewScaleX, r.ViewScaleY, &r.ParentXform);
  // LinkPagePos is the position the last step asked for. If the parent is elsewhere by now, the
  // turn starts afresh from the part's present angle.
  if (r.LinkPagePos != p->pagePos) r.GrabAngle = -d->angle;
  const Pt local = Apply(r.ParentXform.toLocal, x, y);
  const double dx = local.x - r.GrabX, dy = local.y - r.GrabY;
  if (dx == 0 && dy == 0) return;
  AccumulateTurn(r, std::atan2(dy, dx));
  double t = r.GrabAngle;
  const int32_t count = p->PageCount();
  double smallest = 0, largest = 0;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    const Placement* k = d->GetPlacement(i);
    if (k == nullptr) break;
    smallest = any ? std::min(smallest, k->angle) : k->angle;
    largest = any ? std::max(largest, k->angle) : k->angle;
    any = true;
  }
  if (any) {
    const double range = largest - smallest;
    // Keyframes that span whole turns repeat, so t is brought into their range. For angles from 0
    // to 2 pi and -t = 2 pi + 0.5, one range is added and -t becomes 0.5. The remainder is tested
    // at both ends because rounding can leave it just below a full turn.
    const double rest = std::fmod(range, 2 * kPi);
    if (range != 0 && (rest < 1e-8 || rest > 2 * kPi - 1e-8))
      t += std::floor((-t - smallest) / range) * range;
  }
  double bestE = 1e6;
  int32_t best = -1;
  for (int32_t i = 0; i < count; ++i)
    if (const Placement* k = d->GetPlacement(i); k && std::fabs(t + k->angle) < std::fabs(bestE)) {
      bestE = t + k->angle;
      best = i;
    }
  double result = p->pagePos;
  if (best >= 0) {
    int32_t direction = 0;
    double neighbourE = 0;
    for (int32_t i = best - 1; i >= 0; --i)
      if (const Placement* k = d->GetPlacement(i)) {
        const double e = t + k->angle;
        // Errors of opposite sign mean that the dragged angle lies between the two keyframes;
        // otherwise the page itself is the answer.
        if ((e < 0) != (bestE < 0) && e != 0) {
          direction = -1;
          neighbourE = e;
        }
        break;
      }
    for (int32_t i = best + 1; i < count; ++i)
      if (const Placement* k = d->GetPlacement(i)) {
        const double e = t + k->angle;
        if ((e < 0) != (bestE < 0) && e != 0 && (direction == 0 || e < neighbourE)) {
          direction = 1;
          neighbourE = e;
        }
        break;
      }
    result = best;
    if (direction != 0 && bestE != 0)
      result = best + direction * std::fabs(bestE) / (std::fabs(bestE) + std::fabs(neighbourE));
  }
  r.LinkPagePos = result;
  if (result != p->pagePos) p->GoToPagePos(nullptr, -1, result);
}

}  // namespace

void TSimMainF::ProcessDrag(double x, double y) { ProcessDrag(WholePixel(x), WholePixel(y), nullptr); }

void TSimMainF::ProcessDrag(int32_t x, int32_t y, RunPointerState* record) {
  RunPointerState& r = record ? *record : *CurrentPointerRecord();
  if (!runActive) return;
  const bool moved = x != r.LastX || y != r.LastY;
  // Stored before the move events run, so they find the new position in the record.
  r.LastX = x;
  r.LastY = y;
  if (moved) RunPointerMoveEvents();
  const int64_t mx = int64_t{x} - r.PressX, my = int64_t{y} - r.PressY;
  // Set from 32 pixels of travel on, and not cleared here when the pointer returns.
  if (mx * mx + my * my >= 1024) r.Moved = 1;
  // Read after the move events, so a change they make to the dragged part counts in this step.
  TObj* d = r.DragPart;
  if (d == nullptr) return;
  if (d->kind == kindTool && d != activePart) {
    DragToolPart(r, *d, x, y);
    return;
  }
  if (d->kind == kindTable && r.GrabHandle == 10 && d->kindData) {
    const Pt p = Apply(r.ParentXform.toLocal, x, y);
    // If the table does not take the move, it goes on to the drags below.
    if (TablesService().MouseMove(*d->kindData, p.x, p.y, x, y)) return;
  }
  const uint8_t parentMode = r.ModeByte >> 4;
  // A link-path drag continues to the DragMode step below, while a rotate-to-page drag ends here.
  if (parentMode == 5 || parentMode == 9) {
    LinkPathDrag(*this, r, x, y);
  } else if (parentMode == 6 || parentMode == 10) {
    RotateToPageDrag(r, x, y);
    return;
  }
  if (r.DragMode == 1) {
    const Pt m = Linear(r.ParentXform.toLocal, x - r.PressX, y - r.PressY);
    const double nx = r.GrabX + m.x, ny = r.GrabY + m.y;
    if (nx != d->x || -ny != d->y) CommitPosition(*d, nx, ny);
  } else if (r.DragMode >= 2 && r.DragMode <= 5) {
    HandleDrag(*this, r, *d, x, y);
  }
}

double TSimMainF::NearestPathPagePos(TObj& part, double pos, int32_t endPage, double gx, double gy, double qx,
                                     double qy) {
  const int32_t i = static_cast<int32_t>(pos);
  const double frac = pos - i;
  // At a page itself there is no curve to refine.
  if (frac < kEps || frac > 0.9999999999 || i == endPage) return pos;
  const Placement* k0 = part.GetPlacement(i);
  const Placement* k1 = part.GetPlacement(endPage);
  // With equal angles the grab point runs along a straight line, so the caller's projection is
  // already exact. A turn between the keyframes bends the path, which is followed below in ten
  // short chords.
  if (k0 == nullptr || k1 == nullptr || k0->angle == k1->angle) return pos;
  auto at = [&](double t) {
    Placement k;
    k.x = k0->x + (k1->x - k0->x) * t;
    k.y = k0->y + (k1->y - k0->y) * t;
    k.scaleX = k0->scaleX + (k1->scaleX - k0->scaleX) * t;
    k.scaleY = k0->scaleY + (k1->scaleY - k0->scaleY) * t;
    k.angle = k0->angle + (k1->angle - k0->angle) * t;
    return PathPoint(k, gx, gy);
  };
  const Pt q{qx, qy};
  double best = 1e6, result = pos;
  Pt from = at(0);
  for (int32_t n = 0; n < 10; ++n) {
    const Pt to = at((n + 1) / 10.0);
    // Chords without length are skipped, since Project divides by the length.
    if (from.x != to.x || from.y != to.y) {
      const Projection pr = Project(q, from, to);
      if (pr.distance < best) {
        best = pr.distance;
        // Halfway along the chord n = 3 after page 2 gives 2 + 0.3 + 0.05 = 2.35.
        result = i + n / 10.0 + 0.1 * (pr.along / pr.length);
      }
    }
    from = to;
  }
  return result;
}

}  // namespace quillory
