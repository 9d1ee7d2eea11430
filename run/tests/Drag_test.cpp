// Run-mode drags driven through ProcessDrag from records set up as a press leaves them, with the parts'
// properties, the edit notices and the cursors checked after each step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "run/tests/Dragfakes.h"

namespace quillory::drag_test {
namespace {

using testing::DragBoard;
using testing::WindowPoint;

constexpr double kPi = std::numbers::pi;
constexpr double kTol = 1e-6;

int32_t Px(double v) { return static_cast<int32_t>(std::lround(v)); }

class Drag : public ::testing::Test {
 protected:
  // Presses the part's handle at its own point (u, v) and drags by (dx, dy) window pixels.
  RunPointerState& PressAt(TObj& part, double u, double v, int16_t handle) {
    const WindowPoint w = board.Window(part, u, v);
    px = Px(w.x);
    py = Px(w.y);
    return board.Press(part, px, py, handle);
  }
  void DragBy(double dx, double dy) { board.engine.ProcessDrag(px + Px(dx), py + Px(dy), nullptr); }

  DragBoard board;
  int32_t px = 0, py = 0;
};

TEST_F(Drag, WindowPixelsAreClampedBeforeConversion) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    int32_t out;
  } cases[] = {{3.7, 3},          {-3.7, -3},          {std::nan(""), 0},
               {inf, 1000000000}, {-inf, -1000000000}, {-5e12, -1000000000}};
  for (const auto& c : cases) {
    board.engine.ProcessDrag(c.in, -c.in);
    EXPECT_EQ(board.engine.mousePointer.LastX, c.out) << c.in;
    EXPECT_EQ(board.engine.mousePointer.LastY, -c.out) << c.in;
  }
}

TEST_F(Drag, ThirtyTwoPixelsMarkThePressAsMoved) {
  TObj& p = board.Part("P", 0, 0, 40, 40, 0);
  const struct {
    int dx, dy;
    bool moved;
  } cases[] = {{31, 0, false}, {32, 0, true}, {0, -32, true}, {22, 22, false}, {23, 23, true}};
  for (const auto& c : cases) {
    PressAt(p, 0, 0, 1);
    DragBy(c.dx, c.dy);
    EXPECT_EQ(board.engine.mousePointer.Moved != 0, c.moved) << c.dx << "," << c.dy;
  }
}

TEST_F(Drag, NothingWhileTheRunIsNotActive) {
  TObj& p = board.Part("P", 10, 20, 40, 40, 1);
  PressAt(p, 0, 0, 1);
  board.engine.runActive = false;
  DragBy(50, 50);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(board.engine.mousePointer.LastX, px);
}

TEST_F(Drag, MoveModeFollowsThePointerExactlyAlsoOnTheGrid) {
  for (int32_t grid : {0, 10}) {
    board.whiteboard.grid = grid;
    TObj& p = board.Part("P" + std::to_string(grid), 13, 17, 40, 40, 1);
    PressAt(p, 0, 0, 1);
    DragBy(7, 3);
    EXPECT_NEAR(p.x, 20, kTol) << grid;
    EXPECT_NEAR(p.y, 14, kTol) << grid;  // window y down, part y up
  }
}

TEST_F(Drag, BodyHandleSnapsToTheGridOnlyUnderTheRoot) {
  board.whiteboard.grid = 10;
  TObj& p = board.Part("P", 13, -17, 40, 40, 4);
  PressAt(p, 0, 0, 1);
  DragBy(5, 1);
  EXPECT_NEAR(p.x, 20, kTol);
  EXPECT_NEAR(p.y, -20, kTol);
  TObj& group = board.Part("G", 0, 0, 200, 200, 0);
  TObj& child = board.Part("C", 13, -17, 40, 40, 4, &group);
  PressAt(child, 0, 0, 1);
  DragBy(5, 1);
  EXPECT_NEAR(child.x, 18, kTol);
  EXPECT_NEAR(child.y, -18, kTol);
}

TEST_F(Drag, ARestingPointerCommitsNothing) {
  struct Case {
    const char* name;
    uint8_t mode;
    double u, v;
    int16_t handle;
    double dx1, dy1, dx2, dy2;
  };
  const Case cases[] = {
      {"move", 1, 0, 0, 1, 15, 5, 30, 10},         {"body", 4, 0, 0, 1, 15, 5, 30, 10},
      {"corner", 3, 20, 10, 7, 15, 5, 30, 10},     {"turn", 2, 20, 0, 6, 0, 20, 0, 30},
      {"turn snapped", 2, 20, 0, 6, 0, 20, 0, 40}, {"edge turn and stretch", 4, -20, 0, 3, -20, 0, -20, -40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TObj& p = board.Part(c.name, 0, 0, 40, 20, c.mode);
    PressAt(p, c.u, c.v, c.handle);
    DragBy(c.dx1, c.dy1);
    DragBy(c.dx2, c.dy2);
    const int before = board.Notices();
    EXPECT_GT(before, 0);
    DragBy(c.dx2, c.dy2);
    DragBy(c.dx2, c.dy2);
    EXPECT_EQ(board.Notices(), before);
    board.fakes.services.log.Clear();
  }
}

TEST_F(Drag, RightEdgeDecidesBetweenSizingAndTurningAfterSixteenPixels) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 4);
  RunPointerState& r = PressAt(p, 20, 0, 6);
  DragBy(10, 0);
  EXPECT_EQ(r.Decision, 0);
  EXPECT_NEAR(p.scaleX, 1.25, kTol);  // sizes before the decision
  DragBy(16, 2);
  EXPECT_EQ(r.Decision, -1);
  EXPECT_EQ(board.shell.cursors.back(), 5006);
  EXPECT_NEAR(p.scaleX, 1.4, kTol);
  EXPECT_NEAR(p.x, 8, kTol);  // the left edge stays

  TObj& q = board.Part("Q", 0, 0, 40, 20, 4);
  RunPointerState& s = PressAt(q, 20, 0, 6);
  DragBy(4, 0);
  EXPECT_NEAR(q.scaleX, 1.1, kTol);
  DragBy(2, -20);
  EXPECT_EQ(s.Decision, 1);
  EXPECT_EQ(s.DragMode, 2);
  EXPECT_NEAR(q.scaleX, 1.0, kTol);  // back to the press value
  EXPECT_EQ(board.shell.cursors.back(), 6006);
  EXPECT_EQ(q.angle, 0);  // the turn counts from the deciding step
  DragBy(-20, -30);
  EXPECT_NEAR(q.angle, kPi / 2 - std::atan2(20, 22), 1e-9);
}

TEST_F(Drag, LeftEdgeBeyondThePartTurnsAndStretchesAboutTheRightEdge) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 4);
  RunPointerState& r = PressAt(p, -20, 0, 3);
  DragBy(-20, 0);
  ASSERT_EQ(r.Decision, -1);
  ASSERT_NEAR(p.scaleX, 1.5, kTol);
  // Above the part: the right edge's middle (20, 0) holds, the left edge follows the pointer.
  DragBy(-20, -40);
  EXPECT_EQ(r.Rotating, 1);
  const WindowPoint right = board.Window(p, 20, 0);
  const WindowPoint left = board.Window(p, -20, 0);
  EXPECT_NEAR(right.x, px + 40, kTol);
  EXPECT_NEAR(right.y, py, kTol);
  EXPECT_NEAR(left.x, px - 20, kTol);
  EXPECT_NEAR(left.y, py - 40, kTol);
  EXPECT_NEAR(p.scaleX, std::hypot(60, 40) / 40, kTol);
}

TEST_F(Drag, TurningModeMovesByTheBodyAndSnapsAwayFromTheRadius) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 2);
  PressAt(p, 0, 0, 1);
  DragBy(15, 5);
  EXPECT_NEAR(p.x, 15, kTol);
  EXPECT_NEAR(p.y, -5, kTol);

  TObj& q = board.Part("Q", 0, 0, 40, 20, 2);
  RunPointerState& r = PressAt(q, 20, 0, 6);
  DragBy(0, 0);  // the first turning step takes the pointer's direction
  // On the circle through the press point: 20 degrees counter-clockwise, not snapped.
  const double a = 20 * kPi / 180;
  DragBy(20 * std::cos(a) - 20, -20 * std::sin(a));
  EXPECT_NEAR(q.angle, a, 0.03);
  EXPECT_EQ(r.Decision, 1);
  // 40 pixels farther out along the same direction: snapped to 15 degrees.
  DragBy(60 * std::cos(a) - 20, -60 * std::sin(a));
  EXPECT_NEAR(q.angle, 15 * kPi / 180, 1e-9);
}

TEST_F(Drag, CornerKeepsTheAspectUntilItCrossesTheOppositeSide) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 3);
  RunPointerState& r = PressAt(p, 20, 10, 7);
  DragBy(40, 4);  // x factor 2, y factor 1.2: the larger wins
  EXPECT_NEAR(p.scaleX, 2, kTol);
  EXPECT_NEAR(p.scaleY, 2, kTol);
  const WindowPoint topLeft = board.Window(p, -20, -10);
  EXPECT_NEAR(topLeft.x, px - 40, kTol);
  EXPECT_NEAR(topLeft.y, py - 20, kTol);
  // Across the left side: mirrored in x, each axis on its own.
  DragBy(-60, 10);
  EXPECT_EQ(r.KeepAspect, 0);
  EXPECT_NEAR(p.scaleX, -0.5, kTol);
  EXPECT_NEAR(p.scaleY, 1.5, kTol);
}

TEST_F(Drag, SizingNeverGoesBelowOnePixelAndIgnoresAnAxisOfNoSize) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 3);
  PressAt(p, 20, 0, 6);
  DragBy(-40, 0);  // exactly onto the opposite side
  EXPECT_NEAR(p.scaleX, -1.0 / 40, kTol);
  DragBy(-39, 0);
  EXPECT_NEAR(std::fabs(p.width * p.scaleX), 1, kTol);

  // The bounds of a part of no width give no transform: the press takes that of a part of some width at
  // the same place, as a part narrowed by a script after its press would have.
  TObj& flat = board.Part("F", 0, 0, 0, 20, 3);
  TObj& guide = board.Part("G", 0, 0, 40, 20, 0);
  RunPointerState& r = board.Press(flat, 0, 0, 7);
  guide.GetBoundsRect(board.root.get(), 1, 1, &r.PartXform);
  const WindowPoint corner = board.Window(guide, 0, 10);
  r.PressX = r.LastX = px = Px(corner.x);
  r.PressY = r.LastY = py = Px(corner.y);
  DragBy(30, 10);
  EXPECT_EQ(flat.scaleX, 1);
  EXPECT_NEAR(flat.scaleY, 1.5, kTol);
  EXPECT_TRUE(std::isfinite(flat.x) && std::isfinite(flat.y));
}

TEST_F(Drag, ConnectorHandleDragsItsOwnerToThePoint) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 4);
  p.AddConnector(20, 0, nullptr);
  p.connectors.back()->kind = ckSnap;
  TConnector& k = *p.connectors.back();
  k.UpdateWorldPos();
  const double wx = k.worldX, wy = k.worldY;
  PressAt(p, 20, 0, 12);
  DragBy(30, 20);
  k.UpdateWorldPos();
  EXPECT_NEAR(k.worldX, wx + 30, 1);
  EXPECT_NEAR(k.worldY, wy + 20, 1);
}

TEST_F(Drag, AConnectorDragTurnsASnapFixedPartnerAboutItsPivot) {
  TObj& a = board.Part("A", 0, 0, 40, 20, 4);
  TObj& b = board.Part("B", 60, 0, 40, 20, 0);
  for (const auto& [p, x, kind] :
       {std::tuple{&a, 20, ckSnap}, std::tuple{&b, 40, ckSnapFixed}, std::tuple{&b, 80, ckSnap}}) {
    p->AddConnector(x, 0, nullptr);
    p->connectors.back()->kind = kind;
    p->connectors.back()->UpdateWorldPos();
  }
  a.connectors[0]->ConnectTo(*b.connectors[0], nullptr);
  PressAt(a, 20, 0, 12);
  DragBy(0, -30);
  // B holds still at its pivot and turns its fixed end up toward the pointer; A follows the pointer.
  EXPECT_LT(b.angle, -0.1);
  EXPECT_EQ(b.scaleX, 1);
  EXPECT_EQ(b.scaleY, 1);
  b.connectors[1]->UpdateWorldPos();
  EXPECT_NEAR(b.connectors[1]->worldX, 80, 1e-6);
  EXPECT_NEAR(b.connectors[1]->worldY, 0, 1e-6);
  EXPECT_NEAR(a.y, 30, 1);
}

TEST_F(Drag, TheActivePartsBodyMoveLeavesItsSnapPartnersWhereTheyAre) {
  platform::ScopedService<RunSlot, RunServices> run{&board.engine};
  for (const bool active : {false, true}) {
    SCOPED_TRACE(active);
    const std::string n = active ? "1" : "0";
    TObj& a = board.Part("A" + n, 0, 0, 40, 20, 4);
    TObj& b = board.Part("B" + n, 60, 0, 40, 20, 0);
    // B hangs on A by one end and holds on by its other end: a snap drag of A's end stretches it.
    for (const auto& [p, x] : {std::pair{&a, 20}, std::pair{&b, 40}, std::pair{&b, 80}}) {
      p->anim.runFlags |= 0x10;
      p->AddConnector(x, 0, nullptr);
      p->connectors.back()->kind = ckSnap;
      p->connectors.back()->UpdateWorldPos();
    }
    a.connectors[0]->ConnectTo(*b.connectors[0], nullptr);
    board.engine.activePart = active ? &a : nullptr;
    PressAt(a, 0, 0, 1);
    DragBy(10, 0);
    EXPECT_NEAR(a.x, 10, kTol);
    const bool bChanged = b.x != 60 || b.angle != 0 || b.scaleX != 1 || b.scaleY != 1;
    EXPECT_EQ(bChanged, !active);
    EXPECT_EQ(board.engine.MovingPart, nullptr);
  }
  board.engine.activePart = nullptr;
}

// What the tool hook was handed last.
ToolDragRecord toolRecord;
int toolDrags = 0;

TEST_F(Drag, ToolPartsOtherThanTheActiveOneTakeTheDragThemselves) {
  KindHandlers h = KindTable(kindTool);
  h.Drag = [](KindData&, const ToolDragRecord& record) {
    toolRecord = record;
    ++toolDrags;
  };
  const KindHandlers previous = RegisterKind(kindTool, h);
  TObj& tool = board.Part("T", 10, 20, 40, 40, 1);
  tool.kind = kindTool;
  tool.kindData = std::make_unique<KindData>();
  toolDrags = 0;
  PressAt(tool, 20, 0, 6);
  DragBy(5, 7);
  EXPECT_EQ(toolDrags, 1);
  EXPECT_EQ(toolRecord.part, &tool);
  EXPECT_EQ(toolRecord.handle, 6);
  EXPECT_EQ(toolRecord.x - toolRecord.startX, 5);
  EXPECT_EQ(toolRecord.y - toolRecord.startY, 7);
  EXPECT_EQ(tool.x, 10);  // the tool moves itself
  board.engine.activePart = &tool;
  PressAt(tool, 0, 0, 1);
  DragBy(5, 7);
  EXPECT_EQ(toolDrags, 1);
  EXPECT_NEAR(tool.x, 15, kTol);
  board.engine.activePart = nullptr;
  RegisterKind(kindTool, previous);
}

// A parent of four pages whose child stands at x = 0, 100, 200, 300 on them.
class PathDrag : public Drag {
 protected:
  void SetUp() override {
    parent = &board.Part("Parent", 0, 0, 600, 400, 0);
    testing::PlayServices::AddPages(*parent, 4);
    child = &board.Part("Child", 0, 0, 20, 20, 0, parent);
    for (int32_t page = 0; page < 4; ++page) {
      Placement& k = child->EnsurePlacement(page);
      k.x = 100 * page;
      k.y = 0;
    }
    parent->SetPagePos(0);
  }
  RunPointerState& PressChild(uint8_t parentMode) {
    RunPointerState& r = PressAt(*child, 0, 0, 1);
    r.ModeByte = static_cast<uint8_t>(parentMode << 4);
    r.DragMode = 0;
    r.GrabScaleX = 0;
    r.LinkPagePos = parent->pagePos;
    const double dx = r.ParentXform.toLocal.X(px, py) - child->x;
    const double dy = r.ParentXform.toLocal.Y(px, py) + child->y;
    r.PointerAngle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
    return r;
  }
  TObj* parent = nullptr;
  TObj* child = nullptr;
};

TEST_F(PathDrag, LinkPathFollowsThePointerAndNeverReachesThePageCount) {
  PressChild(9);
  const struct {
    double dx;
    double page;
  } steps[] = {{50, 0.5}, {120, 1.2}, {250, 2.5}, {300, 3}, {500, 3}, {280, 2.8}, {-80, 0}};
  for (const auto& s : steps) {
    DragBy(s.dx, 3);
    EXPECT_NEAR(parent->pagePos, s.page, 1e-6) << s.dx;
    EXPECT_LT(parent->pagePos, parent->PageCount());
  }
}

TEST_F(PathDrag, RotateToPageFollowsWholeTurns) {
  testing::PlayServices::AddPages(*parent, 5);
  for (int32_t page = 0; page < 5; ++page) {
    Placement& k = child->EnsurePlacement(page);
    k.x = 0;
    k.y = 0;
    k.angle = page * kPi / 2;
  }
  parent->SetPagePos(0);
  child->x = 0;
  child->y = 0;
  child->angle = 0;
  PressAt(*child, 0, 0, 1);
  RunPointerState& r = board.engine.mousePointer;
  r.ModeByte = 10 << 4;
  r.DragMode = 0;
  r.LinkPagePos = parent->pagePos;
  r.PointerAngle = 0;  // pressed to the right of the centre
  // The pointer circles counter-clockwise on screen: the page follows a quarter turn per page.
  for (int step = 1; step <= 40; ++step) {
    const double a = step * kPi / 10;
    board.engine.ProcessDrag(px + Px(200 * std::cos(a)), py - Px(200 * std::sin(a)), nullptr);
    const double expected = std::fmod(step * 0.2, 4.0);
    EXPECT_NEAR(std::fmin(std::fabs(parent->pagePos - expected), std::fabs(parent->pagePos - expected - 4)),
                0, 0.05)
        << step;
  }
}

TEST_F(PathDrag, NearestPathPagePosRefinesOnlyTurningKeyframes) {
  EXPECT_EQ(board.engine.NearestPathPagePos(*child, 0.5, 1, 10, 0, 60, 0), 0.5);
  Placement& k1 = child->EnsurePlacement(1);
  k1.angle = kPi / 2;
  k1.x = 0;
  // The grab point 10 px right of the centre swings a quarter circle about (0, 0).
  const double t = board.engine.NearestPathPagePos(*child, 0.5, 1, 10, 0, 0, 10);
  EXPECT_NEAR(t, 1, 0.02);
  EXPECT_EQ(board.engine.NearestPathPagePos(*child, 1.0, 2, 10, 0, 0, 10), 1.0);
}

}  // namespace
}  // namespace quillory::drag_test
