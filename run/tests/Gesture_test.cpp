// Two-pointer gestures driven through BeginGesture and UpdateGesture on pen records listed by a fake
// board window: the part's scales, angle and position, and the view's zoom requests.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "board/Obj.h"
#include "run/Simmain.h"
#include "run/tests/Dragfakes.h"

namespace quillory::gesture_test {
namespace {

using testing::DragBoard;
using testing::WindowPoint;

// Works out by plain geometry where a part must end up and compares that with what the engine made
// of the same finger positions. The fixture writes window positions straight into two pointer
// records, starts the gesture on the lead, and for each later movement rewrites both records
// before a single UpdateGesture. Movements are measured from the start points rather than from the
// last movement, so a test can go through unrelated motions in a row. A gesture begun without a
// part acts on the view, and its result is read from the zoom requests that the fake whiteboard
// collects.
constexpr double kPi = std::numbers::pi;
constexpr double kTol = 1e-9;

// A finger movement as a similarity about the fingers' start centre: scale, counter-clockwise turn on
// screen (radians), then a shift in window pixels.
struct Motion {
  double scale = 1, turn = 0, shiftX = 0, shiftY = 0;
  WindowPoint Of(WindowPoint p, WindowPoint c) const {
    const double u = p.x - c.x, v = p.y - c.y;
    const double co = std::cos(turn), si = std::sin(turn);
    // Window y grows downward, so the signs of the sine terms are swapped against the textbook
    // rotation. With a quarter turn, a point 10 right of the centre (u = 10, v = 0) goes to 10
    // above it (0, -10).
    return {c.x + shiftX + scale * (u * co + v * si), c.y + shiftY + scale * (-u * si + v * co)};
  }
};

class Gesture : public ::testing::Test {
 protected:
  // Both records are listed before BeginGesture runs; with just the lead in the list, a gesture
  // pairs the lead with itself.
  void SetUp() override { board.shell.records = {&lead, &partner}; }
  void Place(RunPointerState& r, TObj* part, WindowPoint p) {
    r.Board = board.root.get();
    r.Part = part;
    r.Pressed = 1;
    r.InGesture = 1;
    r.X = p.x;
    r.Y = p.y;
  }
  // Two fingers on `part` at its own points a and b; returns the window centre of the two.
  WindowPoint Begin(TObj* part, WindowPoint a, WindowPoint b) {
    // Both fingers are in place before the lead begins, because the gesture takes its start centre
    // and its partner from the records as they stand then.
    Place(lead, part, a);
    Place(partner, part, b);
    lead.BeginGesture();
    start1 = a;
    start2 = b;
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
  }
  void Move(const Motion& m, WindowPoint c) {
    // Takes the start points, not the current ones: the motion {1, 0, 0, 0} therefore brings the
    // fingers back to where they began.
    const WindowPoint a = m.Of(start1, c), b = m.Of(start2, c);
    lead.X = a.x;
    lead.Y = a.y;
    partner.X = b.x;
    partner.Y = b.y;
    lead.UpdateGesture();
  }

  DragBoard board;
  RunPointerState lead, partner;
  WindowPoint start1, start2;
};

TEST_F(Gesture, TwoFingersSizeTurnAndMoveThePartKeepingItsOffset) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 4);
  const WindowPoint centre = board.Window(p, 0, 0);
  // The fingers' centre lies at (10, 10) of the part, away from its origin, so scaling and turning
  // must also carry the origin around that centre.
  const WindowPoint c = Begin(&p, board.Window(p, -10, 10), board.Window(p, 30, 10));
  ASSERT_EQ(lead.GesturePartner, &partner);
  ASSERT_EQ(partner.GestureLeader, &lead);
  const Motion motions[] = {{2, 0, 0, 0}, {1, kPi / 6, 0, 0}, {1.5, -kPi / 4, 25, -15}, {1, 0, 0, 0}};
  for (const Motion& m : motions) {
    Move(m, c);
    // The part's origin has to follow the same similarity as the fingers, which is what keeps it
    // fixed between them.
    const WindowPoint expected = m.Of(centre, c);
    const WindowPoint now = board.Window(p, 0, 0);
    EXPECT_NEAR(now.x, expected.x, 1e-6) << m.scale << " " << m.turn;
    EXPECT_NEAR(now.y, expected.y, 1e-6) << m.scale << " " << m.turn;
    EXPECT_NEAR(p.scaleX, m.scale, kTol);
    EXPECT_NEAR(p.scaleY, m.scale, kTol);
    EXPECT_NEAR(p.angle, m.turn, kTol);
  }
}

TEST_F(Gesture, DragModeLimitsWhatTheGestureChanges) {
  const struct {
    uint8_t mode;
    bool scales, turns;
  } cases[] = {{1, false, false}, {2, false, true}, {3, true, false}, {5, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TObj& p = board.Part("P" + std::to_string(c.mode), 0, 0, 40, 20, c.mode);
    // The fingers lie evenly around the part's origin, so scaling and turning leave it in place
    // and the shift of 10 is the whole movement in each mode.
    const WindowPoint centre = Begin(&p, board.Window(p, -20, 0), board.Window(p, 20, 0));
    Move({2, kPi / 6, 10, 0}, centre);
    EXPECT_NEAR(p.scaleX, c.scales ? 2 : 1, kTol);
    EXPECT_NEAR(p.angle, c.turns ? kPi / 6 : 0, kTol);
    EXPECT_NEAR(board.Window(p, 0, 0).x, centre.x + 10, 1e-6);
  }
}

TEST_F(Gesture, TurningPastAHalfTurnNeverJumps) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 4);
  const WindowPoint c = Begin(&p, board.Window(p, -20, 0), board.Window(p, 20, 0));
  for (int step = 1; step <= 12; ++step) {
    // Twelve turns of 30 degrees make a full circle. At step 7 the angle must read 7/6 pi, not the
    // equal direction -5/6 pi.
    const double turn = step * kPi / 6;
    Move({1, turn, 0, 0}, c);
    EXPECT_NEAR(p.angle, turn, 1e-9) << step;
  }
}

TEST_F(Gesture, ARestingPairCommitsNothing) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 4);
  const WindowPoint c = Begin(&p, board.Window(p, -20, 0), board.Window(p, 20, 0));
  Move({1.5, 0.3, 4, 2}, c);
  const int before = board.Notices();
  // Without a notice from the first movement, the equal counts below would prove nothing.
  ASSERT_GT(before, 0);
  Move({1.5, 0.3, 4, 2}, c);
  EXPECT_EQ(board.Notices(), before);
}

TEST_F(Gesture, ALonePointerMovesThePartWithItsOffset) {
  TObj& p = board.Part("P", 0, 0, 40, 20, 4);
  board.shell.records = {&lead};
  Place(lead, &p, board.Window(p, 10, 5));
  lead.BeginGesture();
  ASSERT_EQ(lead.GesturePartner, &lead);
  lead.X += 15;
  lead.Y += 5;
  lead.UpdateGesture();
  // Grabbed at (10, 5) and moved by 15, the part goes to 15 and not to 25: the grab offset is
  // kept. Downward in the window is negative y for the part.
  EXPECT_NEAR(p.x, 15, kTol);
  EXPECT_NEAR(p.y, -5, kTol);
  EXPECT_EQ(p.scaleX, 1);
}

TEST_F(Gesture, ViewGestureDeadZonesClampAndPan) {
  const struct {
    const char* name;
    double startZoom, spread, zoom;
  } cases[] = {
      {"whole page, small spread", 1.0, 1.15, 1.0},
      {"whole page, clear spread", 1.0, 1.3, 1.3},
      {"zoomed, tremble", 2.0, 1.04, 2.0},
      {"zoomed, tremble inward", 2.0, 0.96, 2.0},
      {"zoomed, pinch below the page", 2.0, 0.3, 1},
      {"zoomed, spread past the limit", 2.0, 20, 25},
      {"zoomed, spread", 2.0, 1.5, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board.whiteboard.zoom = c.startZoom;
    board.whiteboard.zooms.clear();
    const WindowPoint centre = Begin(nullptr, {300, 200}, {400, 200});
    EXPECT_NEAR(lead.GrabX, 350, kTol);
    EXPECT_NEAR(lead.GrabY, 200, kTol);
    // The spread multiplies the start zoom: 2.0 * 1.5 gives 3.0, while 2.0 * 0.3 = 0.6 is raised
    // to 1 and 2.0 * 20 = 40 is cut to 25. Small spreads leave the zoom alone, yet the shift still
    // pans.
    Move({c.spread, 0, 30, -20}, centre);
    // One update sends one request even if the zoom stays the same, since the pan travels with it.
    ASSERT_EQ(board.whiteboard.zooms.size(), 1u);
    const auto& z = board.whiteboard.zooms[0];
    EXPECT_NEAR(z.m, c.zoom, kTol);
    EXPECT_NEAR(z.clientX, 380, 1e-9);  // the board point under the centre follows the fingers
    EXPECT_NEAR(z.clientY, 180, 1e-9);
    EXPECT_NEAR(z.pageX, 350, kTol);
    EXPECT_NEAR(z.pageY, 200, kTol);
  }
  EXPECT_EQ(lead.GestureViewRect, board.whiteboard.viewRect);
}

}  // namespace
}  // namespace quillory::gesture_test
