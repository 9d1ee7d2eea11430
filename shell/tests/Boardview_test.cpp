// The board window's display list and dirty rectangles: which parts a repaint pass lists, which areas it
// repaints (seen through a window that records them instead of painting) and which change flags it keeps.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "dialogs/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingServices.h"
#include "whiteboard/Krexe.h"

namespace quillory::boardview_test {
namespace {

// A rectangle as its four edges (left, top, right, bottom), which test failures print readably.
using RectEdges = std::array<int32_t, 4>;

// Arrays let whole lists be compared with == and printed. Order is kept, so a comparison also
// checks the order of the repaints.
std::vector<RectEdges> EdgesOf(const std::vector<TRect>& rects) {
  std::vector<RectEdges> edges;
  for (const TRect& r : rects) edges.push_back({r.left, r.top, r.right, r.bottom});
  return edges;
}

// A board window that records the client areas a pass repaints instead of painting them; a test may
// act in the middle of a repaint, where the message pump would run.
class RecordingBoardWindow : public TMainForRunF {
 public:
  using TMainForRunF::TMainForRunF;
  void RepaintRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    repainted.push_back({left, top, right, bottom});
    if (duringRepaint) duringRepaint();
  }
  std::vector<TRect> repainted;
  std::function<void()> duringRepaint;
};

// The part-search window as far as the display list tells it of deleted parts.
class FindWindowRecorder : public NullDialogsServices {
 public:
  void FindForgetPart(TObj& part) override { forgotten.push_back(part.name); }
  std::vector<std::string> forgotten;
};

// The board is 400 x 300 board units shown at scale 1: client pixels are board pixels plus (200, 150).
constexpr int32_t kBoardWidth = 400, kBoardHeight = 300;

class BoardViewTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    ModeFlags().BoardRunning = false;
    window = std::make_unique<RecordingBoardWindow>();
    root = testing::ShowRoot(*window, TObj::CreateRoot("Board", kindControl));
    root->width = kBoardWidth;
    root->height = kBoardHeight;
    BoardViewTransform& view = ViewTransform();
    // The transform is shared through its accessor, so it is reset first; a zoom left by another
    // test would scale the expected areas. The offset is subtracted: board pixel 0 lands on 0 -
    // (-200) = 200, and the root fills client (0, 0) .. (400, 300).
    view = {};
    view.offsetX = -kBoardWidth / 2;
    view.offsetY = -kBoardHeight / 2;
  }
  void TearDown() override {
    ModeFlags().BoardRunning = false;
    window.reset();
  }

  // A part of size w x h centred at board pixel (cx, cy) (y down) under `parent`.
  static TObj& AddPart(TObj& parent, const char* name, int32_t cx, int32_t cy, int32_t w, int32_t h,
                       uint8_t kind = kindControl) {
    TObj& part = *TObj::CreateChild(parent, name, kind, -1);
    part.width = w;
    part.height = h;
    part.x = cx;
    // The part's y grows upward while cy grows downward, hence the sign. A 40 x 20 part at (-100,
    // 0) covers board pixels (-120, -10) .. (-80, 10), which is client (80, 140) .. (120, 160).
    part.y = -cy;
    return part;
  }

  // One repaint pass as the update pass runs it; the client areas it repainted.
  std::vector<RectEdges> RunRedrawPass() {
    window->repainted.clear();
    // The order matters. The frame rule may append to the dirty list, so it has to come before the
    // flush that empties the list. The flags are cleared last, and a change made during a repaint
    // must survive that step.
    window->BeginRedrawPass();
    window->MarkPartTree(root, false, 0);
    window->ApplyActiveFrameRule();
    window->FlushDirtyRects();
    window->ClearChangeFlags();
    return EdgesOf(window->repainted);
  }

  bool Listed(const TObj* part) const {
    for (const auto& item : window->Redraw().displayList)
      if (item->part == part) return true;
    return false;
  }

  TObj* root = nullptr;
  std::unique_ptr<RecordingBoardWindow> window;
};

TEST_F(BoardViewTest, FirstPassRepaintsTheWholeBoardAndListsPartsInTreeOrder) {
  TObj& back = AddPart(*root, "Back", -100, 0, 40, 20);
  TObj& group = AddPart(*root, "Group", 100, 0, 60, 60);
  TObj& inner = AddPart(group, "Inner", 0, 0, 10, 10);
  EXPECT_EQ(RunRedrawPass(), (std::vector<RectEdges>{{0, 0, kBoardWidth, kBoardHeight}}));
  std::vector<const TObj*> order;
  for (const auto& item : window->Redraw().displayList) order.push_back(item->part);
  EXPECT_EQ(order, (std::vector<const TObj*>{root, &back, &group, &inner}));
  EXPECT_EQ(RunRedrawPass(), std::vector<RectEdges>{}) << "nothing changed";
}

TEST_F(BoardViewTest, MovedPartRepaintsItsOldPlaceGrownByOneAndItsNewPlace) {
  TObj& part = AddPart(*root, "Part", -100, 0, 40, 20);
  // Uses up the first repaint of the whole board, which would otherwise swallow the two small
  // areas expected below.
  RunRedrawPass();
  part.x = 100;
  part.MarkChanged();
  // The old place (80, 140, 120, 160) grows by one pixel on each side; the new one, 200 pixels to
  // the right, does not. They stay apart because 121 is less than 280.
  EXPECT_EQ(RunRedrawPass(), (std::vector<RectEdges>{{79, 139, 121, 161}, {280, 140, 320, 160}}));
  EXPECT_EQ(part.changeFlags & (cfLayout | cfRepaint | cfExported), 0);
}

TEST_F(BoardViewTest, DeletedPartRepaintsItsOldPlace) {
  TObj& group = AddPart(*root, "Group", -100, 0, 40, 20);
  AddPart(group, "Inner", 0, 0, 10, 10);
  RunRedrawPass();
  group.RemoveFromPage(-1, nullptr);
  // Unlike the old place of a moved part, that of a deleted one is not grown. Inner lies inside it
  // and adds no area of its own.
  EXPECT_EQ(RunRedrawPass(), (std::vector<RectEdges>{{80, 140, 120, 160}}));
  EXPECT_EQ(window->Redraw().displayList.size(), 1u) << "only the board root is left";
}

struct MergeCase {
  const char* what;
  std::vector<TRect> dirty;          // board pixels
  std::vector<RectEdges> repainted;  // client pixels
};

// Rectangles merge only if they share a pixel; right and bottom edges are exclusive, so touching
// is not enough. For a, b, c: a and b become (0, 0, 30, 30), which now overlaps c. For c, a, b: c
// meets neither a (20 > 10) nor b (5 < 8), so it is repainted alone and is not looked at again
// when a and b unite over it.
TEST_F(BoardViewTest, DirtyRectanglesMergeInOneForwardPass) {
  const TRect a{0, 0, 10, 10}, b{8, 8, 30, 30}, c{20, 0, 30, 5};  // only a and b together meet c
  const MergeCase cases[] = {
      {"touching along an edge",
       {{0, 0, 10, 10}, {10, 0, 20, 10}},
       {{200, 150, 210, 160}, {210, 150, 220, 160}}},
      {"touching at a corner",
       {{0, 0, 10, 10}, {10, 10, 20, 20}},
       {{200, 150, 210, 160}, {210, 160, 220, 170}}},
      {"sharing one pixel", {{0, 0, 10, 10}, {9, 9, 20, 20}}, {{200, 150, 220, 170}}},
      {"chain a, b, c", {a, b, c}, {{200, 150, 230, 180}}},
      {"c before a and b stays apart", {c, a, b}, {{220, 150, 230, 155}, {200, 150, 230, 180}}},
      {"a rectangle without width is skipped", {{5, 0, 5, 10}, {-10, -10, 0, 0}}, {{190, 140, 200, 150}}},
  };
  for (const MergeCase& m : cases) {
    window->repainted.clear();
    window->Redraw().dirtyList = m.dirty;
    window->FlushDirtyRects();
    EXPECT_EQ(EdgesOf(window->repainted), m.repainted) << m.what;
    EXPECT_TRUE(window->Redraw().dirtyList.empty()) << m.what;
  }
}

struct FrameCase {
  const char* what;
  TRect dirty;
  bool frameAdded;
};

// The frame is tested after growing by one pixel, to (-1, -1, 21, 21). A dirty area starting at 20
// overlaps it, one starting at 21 does not, and one without width does not count even inside the
// frame.
TEST_F(BoardViewTest, ActiveFrameJoinsTheDirtyListWhenADirtyAreaReachesIt) {
  const TRect frame{0, 0, 20, 20};
  const FrameCase cases[] = {
      {"overlapping", {10, 10, 30, 30}, true},
      {"touching its right edge", {20, 0, 30, 10}, true},
      {"one pixel away", {21, 0, 30, 10}, false},
      {"without width", {10, 10, 10, 30}, false},
  };
  for (const FrameCase& f : cases) {
    window->Redraw().dirtyList = {f.dirty};
    // The frame is kept in client pixels but the dirty list in board pixels: (200, 150, 220, 170)
    // stands for the board's (0, 0, 20, 20), and the rule converts it back before appending.
    window->Redraw().activeFrameRect = Shifted(frame, kBoardWidth / 2, kBoardHeight / 2);
    window->ApplyActiveFrameRule();
    std::vector<TRect> expected{f.dirty};
    if (f.frameAdded) expected.push_back({-1, -1, 21, 21});
    EXPECT_EQ(EdgesOf(window->Redraw().dirtyList), EdgesOf(expected)) << f.what;
    // The rule uses the frame up whether or not it was added, so a later pass cannot apply a stale
    // one.
    EXPECT_TRUE(window->Redraw().activeFrameRect.IsEmpty()) << f.what;
  }
}

TEST_F(BoardViewTest, ActivePartGrowsBy34WhenListedAndBy51WhenChanged) {
  RunRedrawPass();
  testing::RecordingRun run;
  TObj& part = AddPart(*root, "Active", -100, 0, 40, 20);
  run.active = &part;
  EXPECT_EQ(RunRedrawPass(), (std::vector<RectEdges>{{46, 106, 154, 194}}));
  part.x = 100;
  // The new place (280, 140) .. (320, 160) grows by 51 to (229, 89) .. (371, 211). It starts right
  // of 155, so the two areas stay separate.
  part.MarkChanged();
  // The old place is the listed one (34) grown by 1; the new place has the wider margin.
  EXPECT_EQ(RunRedrawPass(), (std::vector<RectEdges>{{45, 105, 155, 195}, {229, 89, 371, 211}}));
}

struct ConnectorCase {
  const char* what;
  bool gridShown;
  RectEdges repainted;
};

// Joined covers client (180, 140) .. (220, 160). With the grid shown, the connector's inclusive
// square reaches board pixels 30 and 10, which as exclusive edges are 31 and 11, so the right edge
// becomes 231 and the bottom 161.
TEST_F(BoardViewTest, ConnectorSquaresJoinTheRectangleWhileConnectionPointsShow) {
  TKRExeDM& engine = *ExeDM();
  const bool gridBefore = engine.Settings.GridDisplay;
  const ConnectorCase cases[] = {
      // A connector of radius 10 on the part's right edge: the square (10, -10) .. (30, 10) inclusive.
      {"grid shown", true, {180, 140, 231, 161}},
      {"grid hidden", false, {180, 140, 220, 160}},
  };
  for (const ConnectorCase& c : cases) {
    SCOPED_TRACE(c.what);
    engine.Settings.GridDisplay = c.gridShown;
    // Takes in the first round's whole-board repaint and, in the second round, the removal of the
    // earlier part, so that the next pass shows the new part alone.
    RunRedrawPass();
    TObj& part = AddPart(*root, "Joined", 0, 0, 40, 20);
    part.AddConnector(20, 0, nullptr);
    EXPECT_EQ(RunRedrawPass(), std::vector<RectEdges>{c.repainted});
    part.RemoveFromPage(-1, nullptr);
  }
  engine.Settings.GridDisplay = gridBefore;
}

struct PenCase {
  const char* what;
  uint8_t parentKind, childKind;
  bool childActive, listed;
};

// A pen or paint is left out only while its parent is a figure and it is not the active part. The
// parent itself is listed in every case.
TEST_F(BoardViewTest, PensAndPaintsInsideFiguresAreNeverListed) {
  const PenCase cases[] = {
      {"pen in a figure", kindFigure, kindPen, false, false},
      {"paint in a figure", kindFigure, kindPaint, false, false},
      {"the active pen in a figure", kindFigure, kindPen, true, true},
      {"pen in a plain part", kindControl, kindPen, false, true},
      {"picture in a figure", kindFigure, kindPicture, false, true},
  };
  for (const PenCase& c : cases) {
    testing::RecordingRun run;
    TObj& parent = AddPart(*root, "Parent", 0, 0, 100, 100, c.parentKind);
    TObj& child = AddPart(parent, "Child", 0, 0, 20, 20, c.childKind);
    if (c.childActive) run.active = &child;
    RunRedrawPass();
    EXPECT_TRUE(Listed(&parent)) << c.what;
    EXPECT_EQ(Listed(&child), c.listed) << c.what;
    // The active part is let go before its parent is removed, so the run does not keep a pointer
    // into the removed subtree.
    run.active = nullptr;
    parent.RemoveFromPage(-1, nullptr);
  }
}

// The values index the table of parts in HiddenPartsFollowTheListingRules, so both must keep the
// same order.
enum class Active { None, Group, Part, Inner };

struct HiddenCase {
  const char* what;
  bool running, hidden, showsUnderParent, underRoot;
  Active active;
  bool listed;
};

// While the board runs, a part is left out if it is hidden, has clipToParent set and its parent is
// not the root, unless the parent, the part itself or a part inside it is active. One case meets
// all of this; each of the others fails a single condition.
TEST_F(BoardViewTest, HiddenPartsFollowTheListingRules) {
  const HiddenCase cases[] = {
      {"editing: a hidden part is listed", false, true, true, false, Active::None, true},
      {"running, shown", true, false, true, false, Active::None, true},
      {"running, hidden but not only under its parent", true, true, false, false, Active::None, true},
      {"running, hidden under its parent", true, true, true, false, Active::None, false},
      {"running, hidden under its parent, the parent is the board root", true, true, true, true, Active::None,
       true},
      {"running, hidden under its parent, the parent is active", true, true, true, false, Active::Group,
       true},
      {"running, hidden under its parent, itself active", true, true, true, false, Active::Part, true},
      {"running, hidden under its parent, holding the active part", true, true, true, false, Active::Inner,
       true},
  };
  for (const HiddenCase& c : cases) {
    testing::RecordingRun run;
    TObj& group = AddPart(*root, "Group", 0, 0, 100, 100);
    TObj& part = AddPart(c.underRoot ? *root : group, "Part", 0, 0, 40, 40);
    TObj& inner = AddPart(part, "Inner", 0, 0, 10, 10);
    part.hidden = c.hidden;
    part.clipToParent = c.showsUnderParent;
    TObj* const active[] = {nullptr, &group, &part, &inner};
    run.active = active[static_cast<int>(c.active)];
    ModeFlags().BoardRunning = c.running;
    RunRedrawPass();
    ModeFlags().BoardRunning = false;
    EXPECT_EQ(Listed(&part), c.listed) << c.what;
    // Leaving a part out drops its children too, although Inner is not hidden itself.
    EXPECT_EQ(Listed(&inner), c.listed) << c.what << " (its child)";
    run.active = nullptr;
    // Under the root the part is not in the group's subtree and has to be removed by itself.
    if (c.underRoot) part.RemoveFromPage(-1, nullptr);
    group.RemoveFromPage(-1, nullptr);
  }
}

TEST_F(BoardViewTest, PartChangedDuringThePassKeepsItsFlagsAndRepaintsNextPass) {
  TObj& busy = AddPart(*root, "Busy", -100, 0, 40, 20);
  TObj& calm = AddPart(*root, "Calm", 100, 0, 40, 20);
  RunRedrawPass();
  // Some area must be dirty, or RepaintRect and with it the hook would not be called. Calm
  // supplies it; Busy then changes after the marking step has gone by.
  calm.MarkChanged();
  window->duringRepaint = [&busy] { busy.MarkChanged(); };
  RunRedrawPass();
  // Without this the next pass would mark Busy again and its flags would not end up cleared.
  window->duringRepaint = nullptr;
  EXPECT_EQ(busy.changeFlags & (cfLayout | cfRepaint | cfExported), cfLayout | cfRepaint | cfExported);
  EXPECT_EQ(calm.changeFlags & (cfLayout | cfExported), 0);
  // Its old place grown by 1 holds its new one.
  EXPECT_EQ(RunRedrawPass(), (std::vector<RectEdges>{{79, 139, 121, 161}}));
  EXPECT_EQ(busy.changeFlags & (cfLayout | cfRepaint | cfExported), 0);
}

struct ForgetCase {
  const char* what;
  bool withOther;
  int32_t code;
  bool findWindowTold;
};

// ForgetPart is called directly, with the group still in the tree. The search window hears of a
// part only when the code is -1 and no other part takes its place.
TEST_F(BoardViewTest, ForgetPartDropsItsSubtreeFromTheListAndTheRun) {
  const ForgetCase cases[] = {
      {"deleted from every page", false, -1, true},
      {"replaced by another part", true, -1, false},
      {"taken off one page", false, 0, false},
  };
  for (const ForgetCase& c : cases) {
    testing::RecordingRun run;
    FindWindowRecorder findWindow;
    platform::ScopedService<DialogsSlot, DialogsServices> dialogs(&findWindow);
    TObj& group = AddPart(*root, "Group", 0, 0, 100, 100);
    TObj& inner = AddPart(group, "Inner", 0, 0, 10, 10);
    TObj& other = AddPart(*root, "Other", 100, 0, 10, 10);
    RunRedrawPass();
    // Inner, not the group, is active: forgetting a part must also clear an active part further
    // down its subtree.
    run.active = &inner;
    window->ForgetPart(&group, c.withOther ? &other : nullptr, c.code);
    EXPECT_FALSE(Listed(&group)) << c.what;
    EXPECT_FALSE(Listed(&inner)) << c.what;
    EXPECT_TRUE(Listed(&other)) << c.what;
    EXPECT_EQ(run.active, nullptr) << c.what;
    EXPECT_EQ(findWindow.forgotten,
              c.findWindowTold ? std::vector<std::string>{"Group"} : std::vector<std::string>{})
        << c.what;
    window->ForgetPart(nullptr, nullptr, -1);
    EXPECT_EQ(findWindow.forgotten.size(), c.findWindowTold ? 1u : 0u) << c.what << ": no part, nothing told";
    group.RemoveFromPage(-1, nullptr);
    other.RemoveFromPage(-1, nullptr);
    RunRedrawPass();
  }
}

struct ZoomStep {
  const char* what;
  bool EditingTools;
  TRect view;  // the engine's view rectangle over its 400 x 300 board image
  bool zoomed;
  double zoomX, zoomY;
  bool wholeBoardRepaints;
};

// The steps build on one another, each starting from the view the one before it left. A factor is
// board size over view size: a 200 x 150 view gives 400 / 200 = 2 and 300 / 150 = 2. In the last
// step the whole board is in view, yet the factors keep their old values, and nothing is repainted
// because zoomed was already false.
TEST_F(BoardViewTest, ZoomChangesRepaintTheWholeBoard) {
  TKRExeDM& engine = *ExeDM();
  engine.Board = std::make_unique<TImg>(kBoardWidth, kBoardHeight);
  const ZoomStep steps[] = {
      {"zoomed in", true, {100, 75, 300, 225}, true, 2, 2, true},
      {"the same view again", true, {100, 75, 300, 225}, true, 2, 2, false},
      {"the view moved", true, {0, 0, 200, 150}, true, 2, 2, true},
      {"the view narrowed", true, {0, 0, 100, 150}, true, 4, 2, true},
      {"the view widened by a pixel", true, {0, 0, 101, 150}, true, 400.0 / 101, 2, true},
      {"run-only boards are never zoomed", false, {0, 0, 101, 150}, false, 400.0 / 101, 2, true},
      {"back to the whole board", true, {0, 0, kBoardWidth, kBoardHeight}, false, 400.0 / 101, 2, false},
  };
  for (const ZoomStep& z : steps) {
    ModeFlags().EditingTools = z.EditingTools;
    engine.ViewRect = z.view;
    // Cleared by hand so that cfAllChanged can only come from the call below.
    root->changeFlags = 0;
    window->BeginRedrawPass();
    ModeFlags().EditingTools = true;
    EXPECT_EQ(ViewTransform().zoomed, z.zoomed) << z.what;
    EXPECT_EQ(ViewTransform().zoomX, z.zoomX) << z.what;
    EXPECT_EQ(ViewTransform().zoomY, z.zoomY) << z.what;
    EXPECT_EQ(root->changeFlags == cfAllChanged, z.wholeBoardRepaints) << z.what;
  }
  engine.Board.reset();
  engine.ViewRect = {};
}

struct PendingCase {
  const char* what;
  TRect pending, added;
  RectEdges result;
};

// Uniting takes the outermost edges: (10, 10, 20, 20) and (30, 0, 40, 5) give (10, 0, 40, 20). An
// empty request must be left out of this, as its zeros would pull the left and top edges to 0; it
// still asks for a pass.
TEST_F(BoardViewTest, PendingPaintRectangleUnitesRequestsAndAsksForAPass) {
  const PendingCase cases[] = {
      {"first request", {}, {10, 10, 20, 20}, {10, 10, 20, 20}},
      {"second request", {10, 10, 20, 20}, {30, 0, 40, 5}, {10, 0, 40, 20}},
      {"an empty request adds nothing", {10, 10, 20, 20}, {0, 0, 0, 0}, {10, 10, 20, 20}},
  };
  for (const PendingCase& c : cases) {
    ModeFlags().UpdateNeeded = false;
    window->Redraw().pendingPaint = c.pending;
    window->AddPendingPaintRect(c.added);
    EXPECT_EQ(EdgesOf({window->Redraw().pendingPaint}).front(), c.result) << c.what;
    EXPECT_TRUE(ModeFlags().UpdateNeeded) << c.what;
  }
  ModeFlags().UpdateNeeded = false;
}

}  // namespace
}  // namespace quillory::boardview_test
