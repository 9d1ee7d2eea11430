// The board window's hit tests on a display list made by its own repaint pass: the handles of the active
// part, tool-part masks, line ends, the pixel test, the zoomed and running cases and the four finders.
// The run engine, the table parts and the pointer state are small fakes here.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "render/Drawkind.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory::hittest_test {
namespace {

// The board is 400 x 300 board units at scale 1: board pixels are client pixels minus (200, 150).
constexpr int32_t kBoardWidth = 400, kBoardHeight = 300;

// A repaint pass that lists parts without painting them.
class ListingBoardWindow : public TMainForRunF {
 public:
  using TMainForRunF::TMainForRunF;
  void RepaintRect(int32_t, int32_t, int32_t, int32_t) override {}
};

// The kind data of the test kinds: the part paints `painted` (board pixels) opaque, or its whole box when
// that is empty; a tool part's mask answers `region` everywhere; a table answers as its fields say.
struct TestData : KindData {
  TObj* owner = nullptr;
  TRect painted;
  int32_t region = 0;
  bool inputEnabled = false, inputLayer = false, pushButton = false;
  int32_t firstDispType = 0;
  TRect inputCell;  // own frame
};

TestData& DataOf(TObj& part) { return static_cast<TestData&>(*part.kindData); }

void DrawTestPart(KindData& data, const DrawCall& call) {
  const auto& d = static_cast<TestData&>(data);
  const TRect box = CenteredRect(d.owner->width, d.owner->height);
  for (int32_t y = call.clip.top; y < call.clip.bottom; ++y)
    for (int32_t x = call.clip.left; x < call.clip.right; ++x) {
      const double u = call.transform.toLocal.X(x + 0.5, y + 0.5),
                   v = call.transform.toLocal.Y(x + 0.5, y + 0.5);
      const bool drawn =
          d.painted.IsEmpty()
              ? u >= box.left && u < box.right && v >= box.top && v < box.bottom
              : x >= d.painted.left && x < d.painted.right && y >= d.painted.top && y < d.painted.bottom;
      if (drawn)
        call.target.Row(y - call.target.placeRect().top)[x - call.target.placeRect().left] = 0xFF0000FFu;
    }
}

int32_t TestMask(KindData& data, double, double) { return static_cast<TestData&>(data).region; }

// The run engine as far as the hit tests ask it: an active part, click targets (the part itself unless
// mapped) and a dragged connector.
class FakeRun final : public NullRunServices {
 public:
  TObj* ActivePart() override { return active; }
  TObj* GetClickTarget(TObj*, TObj* part) override {
    const auto it = targets.find(part);
    return it == targets.end() ? part : it->second;
  }
  TConnector* DraggedConnector() override { return dragged; }
  TObj* active = nullptr;
  std::map<const TObj*, TObj*> targets;
  TConnector* dragged = nullptr;
};

class FakeTables final : public NullTablesServices {
 public:
  bool IsInputEnabled(KindData& t) override { return static_cast<TestData&>(t).inputEnabled; }
  bool HasPushButtonLayer(KindData& t) override { return static_cast<TestData&>(t).pushButton; }
  bool HasValueInputLayer(KindData& t) override { return static_cast<TestData&>(t).inputLayer; }
  int32_t GetFirstDispType(KindData& t) override { return static_cast<TestData&>(t).firstDispType; }
  bool HitInputLayer(KindData& t, double x, double y, bool) override {
    const TRect& c = static_cast<TestData&>(t).inputCell;
    return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
  }
};

// The pointer state the hit tests read from the board window's services.
class FakeShell final : public NullShellServices {
 public:
  bool PageStateSnapshotActive() override { return slideShow; }
  bool PointerMovedSincePress() override { return moved; }
  bool slideShow = false, moved = false;
};

class HitTestTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    savedFlags_ = ModeFlags();
    ModeFlags().BoardRunning = false;
    window = std::make_unique<ListingBoardWindow>();
    root = testing::ShowRoot(*window, TObj::CreateRoot("Board", kindControl));
    root->width = kBoardWidth;
    root->height = kBoardHeight;
    ViewTransform() = {};
    ViewTransform().offsetX = -kBoardWidth / 2;
    ViewTransform().offsetY = -kBoardHeight / 2;
    window->Redraw().clientWidth = kBoardWidth;
    window->Redraw().clientHeight = kBoardHeight;
    previousRun_ = RunSlot::Install(&run);
    previousTables_ = TablesSlot::Install(&tables);
    windowShell = ShellSlot::Install(&shell);
    for (uint8_t kind : kTestKinds) savedDraw_.push_back(RegisterDrawRoutine(kind, DrawTestPart));
    KindHandlers tool = KindTable(kindTool);
    tool.HitMask = TestMask;
    savedTool_ = RegisterKind(kindTool, tool);
    if (TKRExeDM* engine = ExeDM()) savedTool = engine->Tool, engine->Tool = pointer::kArrow;
  }
  void TearDown() override {
    if (TKRExeDM* engine = ExeDM()) engine->Tool = savedTool;
    RegisterKind(kindTool, savedTool_);
    for (size_t i = 0; i < std::size(kTestKinds); ++i) RegisterDrawRoutine(kTestKinds[i], savedDraw_[i]);
    ShellSlot::Install(windowShell);
    TablesSlot::Install(previousTables_);
    RunSlot::Install(previousRun_);
    window.reset();
    ViewTransform() = {};
    ModeFlags() = savedFlags_;
  }

  // A part of `kind`, w x h centred at board pixel (cx, cy) (y down) under `parent`, placed on top, that
  // cannot be dragged.
  TObj& AddPart(TObj& parent, int32_t cx, int32_t cy, int32_t w, int32_t h, uint8_t kind = kindShape) {
    TObj& part = *TObj::CreateChild(parent, "Part", kind, -1);
    part.width = w;
    part.height = h;
    part.x = cx;
    part.y = -cy;
    Placement& key = part.EnsurePlacement(parent.pageIndex);
    key.x = part.x, key.y = part.y;
    part.anim.dragFlags = 0;
    if (kind == kindText) return part;  // its own kind data: its frame decides where it is hit
    auto data = std::make_unique<TestData>();
    data->owner = &part;
    part.kindData = std::move(data);
    return part;
  }

  // The repaint pass lists the page; the hit tests walk that list.
  void ListThePage() {
    window->BeginRedrawPass();
    window->MarkPartTree(root, false, 0);
    window->FlushDirtyRects();
    window->ClearChangeFlags();
  }

  // The board pixel of `part`'s own-frame point (u, v), as its display item maps it.
  std::pair<double, double> BoardPoint(const TObj& part, double u, double v) {
    for (const auto& item : window->Redraw().displayList)
      if (item->part == &part) return {item->transform.toTarget.X(u, v), item->transform.toTarget.Y(u, v)};
    ADD_FAILURE() << "no display item";
    return {0, 0};
  }

  static constexpr uint8_t kTestKinds[] = {kindShape, kindTool, kindTable};
  FakeRun run;
  FakeTables tables;
  FakeShell shell;
  std::unique_ptr<ListingBoardWindow> window;
  TObj* root = nullptr;
  uint8_t savedTool = 0;
  ShellServices* windowShell = nullptr;  // the board window's own services

 private:
  BoardModeFlags savedFlags_;
  RunServices* previousRun_ = nullptr;
  TablesServices* previousTables_ = nullptr;
  std::vector<DrawRoutine> savedDraw_;
  KindHandlers savedTool_;
};

// --- Handles of the active part ---

constexpr double kQuarterTurn = 1.5707963267948966, kTwelfthTurn = 0.5235987755982988;

struct HandleCase {
  const char* name;
  int32_t w, h;
  double angle, scaleX, scaleY;
  double u, v;  // own frame
  int32_t code;
};

// Handles of 24 pixels: a 200 x 100 part at scale 1 has the inner box [-76, 76] x [-26, 26] (and the core
// box the same); a 60 x 40 part the inner box [-6, 6] x [0, 0] and the core box [-24, 24] x [-24, 24].
// At scale x 2 a handle is 12 part units wide: inner box [-88, 88]. Codes follow the part's own frame, so
// a mirrored or turned part gives the code of its own side wherever that side shows.
const HandleCase kHandleCases[] = {
    {"centre", 200, 100, 0, 1, 1, 0, 0, 1},
    {"on the inner left edge", 200, 100, 0, 1, 1, -76, 0, 3},
    {"just inside the inner left edge", 200, 100, 0, 1, 1, -75.5, 0, 1},
    {"on the inner right edge", 200, 100, 0, 1, 1, 76, 0, 6},
    {"on the inner top edge", 200, 100, 0, 1, 1, 0, -26, 8},
    {"on the inner bottom edge", 200, 100, 0, 1, 1, 0, 26, 9},
    {"beyond the core box left and above", 200, 100, 0, 1, 1, -90, -40, 2},
    {"beyond the core box left and below", 200, 100, 0, 1, 1, -90, 40, 4},
    {"beyond the core box right and above", 200, 100, 0, 1, 1, 90, -40, 5},
    {"beyond the core box right and below", 200, 100, 0, 1, 1, 90, 40, 7},
    {"mirrored: its own left edge", 200, 100, 0, -1, 1, -76, 0, 3},
    {"mirrored: its own top-right corner", 200, 100, 0, -1, 1, 90, -40, 5},
    {"mirrored upside down: its own bottom edge", 200, 100, 0, 1, -1, 0, 26, 9},
    {"turned: inside", 200, 100, kQuarterTurn, 1, 1, -70, 20, 1},
    {"turned: its own left edge", 200, 100, kQuarterTurn, 1, 1, -80, 0, 3},
    {"turned: its own bottom-left corner", 200, 100, kQuarterTurn, 1, 1, -90, 40, 4},
    {"stretched and turned: inside the wider inner box", 200, 100, kTwelfthTurn, 2, 1, -87, 0, 1},
    {"stretched and turned: past the wider inner box", 200, 100, kTwelfthTurn, 2, 1, -89, 0, 3},
    {"stretched and turned: the top edge", 200, 100, kTwelfthTurn, 2, 1, 0, -27, 8},
    {"small: left of the inner box, nearer its side", 60, 40, 0, 1, 1, -7, 0, 3},
    {"small: beyond the core box on x only", 60, 40, 0, 1, 1, -30, 0, 3},
    {"small: beyond the core box on y only", 60, 40, 0, 1, 1, 10, 30, 9},
    {"small: beyond the core box on both", 60, 40, 0, 1, 1, -30, -30, 2},
    {"small: within the core box, farther from the top", 60, 40, 0, 1, 1, -10, -20, 8},
    {"small: within the core box, farther from the right", 60, 40, 0, 1, 1, 20, 10, 6},
};

class HandleCodes : public HitTestTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandleCodes, OfTheActivePart) {
  const HandleCase& c = GetParam();
  TObj& below = AddPart(*root, 0, 0, 300, 250);
  below.anim.mouseModes = 1;
  TObj& part = AddPart(*root, 0, 0, c.w, c.h);
  part.angle = c.angle, part.scaleX = c.scaleX, part.scaleY = c.scaleY;
  Placement& key = *part.GetPlacement(root->pageIndex);
  key.angle = c.angle, key.scaleX = c.scaleX, key.scaleY = c.scaleY;
  run.active = &part;
  ListThePage();
  window->Redraw().activeHandleX = window->Redraw().activeHandleY = 24;
  ModeFlags().BoardRunning = true;  // the active part keeps its handles while the board runs
  const auto [x, y] = BoardPoint(part, c.u, c.v);
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(x, y, code), &part);
  EXPECT_EQ(code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleCodes, ::testing::ValuesIn(kHandleCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
});

TEST_F(HitTestTest, TheActivePartTakesPointsWithinItsMarginAboveEverything) {
  TObj& active = AddPart(*root, 0, 0, 100, 60);
  TObj& above = AddPart(*root, 80, 0, 40, 40);
  above.anim.mouseModes = 1;
  run.active = &active;
  ListThePage();
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(-50 - 23, 0, code), &active) << "within the 24-pixel margin";
  EXPECT_EQ(window->HitTest(-50 - 25, 0, code), nullptr);
  EXPECT_EQ(window->HitTest(70, 0, code), &above) << "above the active part, outside it";
  TObj& child = AddPart(active, -30, 0, 20, 20);
  child.anim.mouseModes = 1;
  ListThePage();
  EXPECT_EQ(window->HitTest(-30, 0, code), &child) << "a part inside the active part stays the best";
  EXPECT_EQ(window->HitTest(20, 0, code), &active);
}

// --- Tool parts ---

struct ToolCase {
  int32_t region;  // the mask's answer
  bool toolFound;
  int32_t code;
};

class ToolMasks : public HitTestTest, public ::testing::WithParamInterface<ToolCase> {};

// A clickable part drawn above the tool part: the mask's regions still win.
TEST_P(ToolMasks, WinOverPartsAbove) {
  const ToolCase& c = GetParam();
  TObj& tool = AddPart(*root, 0, 0, 100, 100, kindTool);
  DataOf(tool).region = c.region;
  TObj& above = AddPart(*root, 0, 0, 60, 60);
  above.anim.mouseModes = 1;
  ListThePage();
  int32_t code = -1;
  TObj* found = window->HitTest(10, 10, code);
  EXPECT_EQ(found, c.toolFound ? &tool : &above);
  EXPECT_EQ(code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Regions, ToolMasks,
                         ::testing::Values(ToolCase{0, false, 1}, ToolCase{1, true, 1}, ToolCase{2, true, 6},
                                           ToolCase{3, true, 8}, ToolCase{4, true, 3}));

TEST_F(HitTestTest, AToolPartOutsideItsMaskHitsWhatLiesBelow) {
  TObj& below = AddPart(*root, 0, 0, 200, 200);
  below.anim.mouseModes = 1;
  AddPart(*root, 0, 0, 100, 100, kindTool);
  ListThePage();
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(0, 0, code), &below);
}

// --- Line ends ---

TEST_F(HitTestTest, LineEndsWithin24PixelsGiveTheirConnectorCodes) {
  TObj& line = AddPart(*root, 0, 0, 200, 20);
  line.anim.mouseModes = 1;
  for (double end : {-100.0, 100.0}) {
    auto k = std::make_unique<TConnector>();
    k->kind = ckSnap;
    k->localX = end;
    k->owner = &line;
    line.connectors.push_back(std::move(k));
  }
  ListThePage();
  struct Case {
    double x, y;
    int32_t code;
  };
  const Case cases[] = {
      {-100, 0, 12}, {-90, 5, 12}, {100, 0, 13}, {95, -5, 13}, {-76, 0, 1}, {0, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    EXPECT_EQ(window->HitTest(c.x, c.y, code), &line) << c.x;
    EXPECT_EQ(code, c.code) << c.x << "," << c.y;
  }
  // The active part's ends are left to its handles.
  run.active = &line;
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(-100, 0, code), &line);
  EXPECT_EQ(code, 1);
}

// --- The pixel test ---

struct PixelCase {
  const char* name;
  int32_t dx, dy;  // the only painted pixel of the upper part, from the point's pixel
  bool upperFound;
};

class PixelRadius : public HitTestTest, public ::testing::WithParamInterface<PixelCase> {};

// The upper part is clickable and transparent at the point; the lower one is opaque there. The upper
// one wins only when one of its pixels lies within 8 pixels of the point.
TEST_P(PixelRadius, DecidesBetweenOverlappingParts) {
  const PixelCase& c = GetParam();
  TObj& lower = AddPart(*root, 0, 0, 200, 200);
  lower.anim.mouseModes = 1;
  TObj& upper = AddPart(*root, 0, 0, 200, 200);
  upper.anim.mouseModes = 1;
  DataOf(upper).painted = {10 + c.dx, 20 + c.dy, 11 + c.dx, 21 + c.dy};
  ListThePage();
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(10.5, 20.5, code), c.upperFound ? &upper : &lower);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelRadius,
                         ::testing::Values(PixelCase{"AtThePoint", 0, 0, true},
                                           PixelCase{"Left7", -7, 0, true}, PixelCase{"Left8", -8, 0, true},
                                           PixelCase{"Left9", -9, 0, false}, PixelCase{"Above8", 0, -8, true},
                                           PixelCase{"Right7", 7, 0, true},
                                           PixelCase{"DiagonalWithin", -5, -6, true},
                                           PixelCase{"DiagonalBeyond", -6, -6, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HitTestTest, ADraggedConnectorWidensThePixelRadiusByTheEngineZoom) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  TObj& lower = AddPart(*root, 0, 0, 200, 200);
  lower.anim.mouseModes = 1;
  TObj& upper = AddPart(*root, 0, 0, 200, 200);
  upper.anim.mouseModes = 1;
  DataOf(upper).painted = {10 - 12, 20, 11 - 12, 21};
  ListThePage();
  std::unique_ptr<TImg> savedBoard = std::move(engine->Board);
  const TRect savedView = engine->ViewRect;
  engine->Board = std::make_unique<TImg>(400, 300);
  engine->ViewRect = {100, 75, 300, 225};  // magnified twice: radius 16
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(10.5, 20.5, code), &lower);
  TConnector dragged;
  run.dragged = &dragged;
  EXPECT_EQ(window->HitTest(10.5, 20.5, code), &upper);
  engine->Board = std::move(savedBoard);
  engine->ViewRect = savedView;
}

TEST_F(HitTestTest, APartWithoutClickOrDragModeNeverOutscoresOneBelowIt) {
  TObj& lower = AddPart(*root, 0, 0, 200, 200);
  lower.anim.mouseModes = 1;
  TObj& upper = AddPart(*root, 0, 0, 200, 200);  // opaque, but nothing reacts to a click on it
  ListThePage();
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(0, 0, code), &lower);
  upper.anim.dragFlags = 1;
  EXPECT_EQ(window->HitTest(0, 0, code), &upper) << "a part that can be dragged is tested by its pixels";
}

// --- Zoom, running board, slide show, restrict ---

TEST_F(HitTestTest, ZoomedAPointOutsideTheClientAreaHitsNothing) {
  TObj& part = AddPart(*root, 0, 0, 400, 300);
  part.anim.mouseModes = 1;
  ListThePage();
  ViewTransform().zoomed = true;
  struct Case {
    int32_t clientX, clientY;
    bool hit;
  };
  const Case cases[] = {{0, 100, false},   {1, 100, true},    {399, 100, true},
                        {400, 100, false}, {200, 0, false},   {200, 1, true},
                        {200, 299, true},  {200, 300, false}, {-5, -5, false}};
  for (const Case& c : cases) {
    int32_t code = -1;
    const double x = c.clientX + ViewTransform().offsetX, y = c.clientY + ViewTransform().offsetY;
    EXPECT_EQ(window->HitTest(x, y, code) != nullptr, c.hit) << c.clientX << "," << c.clientY;
  }
  ViewTransform().zoomed = false;
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(-200, -150, code), &part) << "not zoomed: the edge counts";
}

TEST_F(HitTestTest, WhileTheBoardRunsAPartOtherThanTheActiveOneIsHitOnItsBody) {
  TObj& part = AddPart(*root, 0, 0, 100, 60);
  part.anim.mouseModes = 1;
  ListThePage();
  window->Redraw().activeHandleX = window->Redraw().activeHandleY = 24;
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(-45, 0, code), &part);
  EXPECT_EQ(code, 3) << "on its left edge while editing";
  ModeFlags().BoardRunning = true;
  EXPECT_EQ(window->HitTest(-45, 0, code), &part);
  EXPECT_EQ(code, 1);
}

TEST_F(HitTestTest, ASlideShowWithTheArrowToolHitsNothing) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  TObj& part = AddPart(*root, 0, 0, 100, 60);
  part.anim.mouseModes = 1;
  ListThePage();
  shell.slideShow = true;
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(0, 0, code), nullptr);
  engine->Tool = pointer::kScissors;
  EXPECT_EQ(window->HitTest(0, 0, code), &part);
}

TEST_F(HitTestTest, ARestrictPartLeavesOnlyThePartsBelowIt) {
  TObj& bottom = AddPart(*root, 0, 0, 100, 100);
  TObj& middle = AddPart(*root, 0, 0, 100, 100);
  TObj& top = AddPart(*root, 0, 0, 100, 100);
  for (TObj* p : {&bottom, &middle, &top}) p->anim.mouseModes = 1;
  ListThePage();
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(0, 0, code), &top);
  EXPECT_EQ(window->HitTest(0, 0, code, &top), &middle);
  EXPECT_EQ(window->HitTest(0, 0, code, &middle), &bottom);
  EXPECT_EQ(window->HitTest(0, 0, code, &bottom), nullptr);
  EXPECT_EQ(code, 0);
}

TEST_F(HitTestTest, TheClickTargetIsReturnedAndNoTargetSkipsThePart) {
  TObj& lower = AddPart(*root, 0, 0, 200, 200);
  lower.anim.mouseModes = 1;
  TObj& group = AddPart(*root, 0, 0, 100, 100);
  group.anim.mouseModes = 1;
  TObj& child = AddPart(group, 0, 0, 50, 50);
  ListThePage();
  int32_t code = -1;
  run.targets[&child] = &group;
  EXPECT_EQ(window->HitTest(0, 0, code), &group);
  run.targets[&child] = nullptr;
  run.targets[&group] = nullptr;
  EXPECT_EQ(window->HitTest(0, 0, code), &lower);
}

// --- Tables ---

TEST_F(HitTestTest, ATableGivesCode10OnAnInputCellAndNothingElsewhereWhenItTakesInput) {
  TObj& below = AddPart(*root, 0, 0, 300, 200);
  below.anim.mouseModes = 1;
  TObj& table = AddPart(*root, 0, 0, 100, 100, kindTable);
  TestData& d = DataOf(table);
  d.inputEnabled = true;
  d.inputCell = {-50, -50, 0, 0};
  ListThePage();
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(-10, -10, code), &table);
  EXPECT_EQ(code, 10);
  EXPECT_EQ(window->HitTest(10, 10, code), nullptr);
  EXPECT_EQ(code, 0);
  d.inputEnabled = false;
  table.anim.mouseModes = 1;
  EXPECT_EQ(window->HitTest(10, 10, code), &table);
}

TEST_F(HitTestTest, ATableWithAPushButtonTakesOverAHitOnItsChild) {
  TObj& table = AddPart(*root, 0, 0, 100, 100, kindTable);
  table.anim.mouseModes = 1;
  TObj& label = AddPart(table, 0, 0, 40, 40);
  label.anim.mouseModes = 1;
  ListThePage();
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(0, 0, code), &label);
  DataOf(table).pushButton = true;
  EXPECT_EQ(window->HitTest(0, 0, code), &table);
}

// --- Changed parts ---

TEST_F(HitTestTest, APartMovedSinceTheRepaintIsHitAtItsNewPlaceWithItsChildren) {
  TObj& group = AddPart(*root, -100, 0, 60, 60);
  group.anim.mouseModes = 1;
  TObj& child = AddPart(group, 0, 0, 20, 20);
  child.anim.mouseModes = 1;
  ListThePage();
  group.x = 100;
  group.changeFlags |= cfLayout;
  group.anim.runFlags |= 0x10;
  int32_t code = -1;
  EXPECT_EQ(window->HitTest(100, 0, code), &child);
  EXPECT_EQ(window->HitTest(-100, 0, code), nullptr);
  const size_t listed = window->Redraw().displayList.size();
  TObj& added = AddPart(group, 20, 0, 10, 10);
  added.anim.mouseModes = 1;
  EXPECT_EQ(window->HitTest(120, 0, code), &added) << "a child the repaint has not listed yet";
  EXPECT_EQ(window->Redraw().displayList.size(), listed) << "the window's own list is left alone";
  group.anim.runFlags &= ~0x10;
  EXPECT_EQ(window->HitTest(-100, 0, code), &child) << "without the run flag: where it was drawn";
}

// --- The finders ---

TEST_F(HitTestTest, FindPartAtAnswersAChildOfTheActivePartOrASiblingBelowIt) {
  TObj& lowSibling = AddPart(*root, 100, 0, 100, 100);
  AddPart(*root, -100, 0, 100, 100);  // a sibling without a click mode
  TObj& active = AddPart(*root, 0, 0, 200, 100);
  TObj& child = AddPart(active, -50, 0, 40, 40);
  AddPart(child, 0, 0, 10, 10);  // a grandchild
  TObj& highSibling = AddPart(*root, 0, 80, 60, 60);
  for (TObj* p : {&lowSibling, &highSibling}) p->anim.mouseModes = 1;
  ListThePage();
  EXPECT_EQ(window->FindPartAt(-50, 0), nullptr) << "no active part";
  run.active = &active;
  struct Case {
    double x, y;
    TObj* found;
  };
  const Case cases[] = {
      {-50, 0, &child},       // a child of the active part
      {-50, 2, &child},       // its grandchild climbs to it
      {20, 0, nullptr},       // the active part itself
      {130, 0, &lowSibling},  // a clickable sibling below it
      {-130, 0, nullptr},     // a sibling below it without a click mode
      {0, 100, nullptr},      // a sibling above it
  };
  for (const Case& c : cases) EXPECT_EQ(window->FindPartAt(c.x, c.y), c.found) << c.x << "," << c.y;
}

TEST_F(HitTestTest, FindInputTableAtTakesTheTopmostTableWithAnInputLayer) {
  TObj& lower = AddPart(*root, 0, 0, 200, 200, kindTable);
  TObj& upper = AddPart(*root, 50, 0, 100, 100, kindTable);
  TObj& plain = AddPart(*root, 0, 0, 20, 20, kindTable);  // no input layer
  DataOf(lower).inputLayer = true;
  DataOf(upper).inputLayer = true;
  DataOf(upper).firstDispType = 8;
  ListThePage();
  EXPECT_EQ(window->FindInputTableAt(&plain, 60, 0), &upper);
  EXPECT_EQ(window->FindInputTableAt(&plain, -60, 0), &lower);
  EXPECT_EQ(window->FindInputTableAt(&upper, 60, 0), &lower) << "not in the part's own subtree";
  EXPECT_EQ(window->FindInputTableAt(&plain, 150, 120), nullptr);
  EXPECT_EQ(window->FindInputTableAt(nullptr, 150, 120), &lower) << "first layer a table; anywhere";
}

TEST_F(HitTestTest, FindVisiblePartAtSkipsTransparentPartsAndOtherKindsWhenAsked) {
  TObj& text = AddPart(*root, 0, 0, 200, 200, kindText);
  TObj& shape = AddPart(*root, 0, 0, 100, 100);
  TObj& clear = AddPart(*root, 0, 0, 50, 50);
  clear.alpha = 0;
  clear.GetPlacement(root->pageIndex)->alpha = 0;
  ListThePage();
  EXPECT_EQ(window->FindVisiblePartAt(0, 0, false), &shape);
  EXPECT_EQ(window->FindVisiblePartAt(0, 0, true), &text);
  EXPECT_EQ(window->FindVisiblePartAt(150, 120, false), root) << "only the board root lies there";
  EXPECT_EQ(window->FindVisiblePartAt(150, 120, true), nullptr);
}

TEST_F(HitTestTest, IsOnSelectedPartTestsTheClientPointWithA24PixelMargin) {
  TObj& part = AddPart(*root, 0, 0, 100, 60);
  ListThePage();
  // Client x 150 is board x -50, the part's left edge.
  EXPECT_FALSE(window->IsOnSelectedPart(150, 150)) << "no active part";
  run.active = &part;
  EXPECT_TRUE(window->IsOnSelectedPart(150 - 24, 150));
  EXPECT_FALSE(window->IsOnSelectedPart(150 - 25, 150));
  EXPECT_TRUE(window->IsOnSelectedPart(200, 150 - 30 - 24));
  EXPECT_FALSE(window->IsOnSelectedPart(200, 150 - 30 - 25));
}

TEST_F(HitTestTest, TheShellServiceHitTestTakesBoardUnits) {
  ShellSlot::Install(windowShell);
  ViewTransform().scaleX = ViewTransform().scaleY = 2;
  TObj& part = AddPart(*root, 100, 0, 40, 40);  // board pixels 160..240
  part.anim.mouseModes = 1;
  ListThePage();
  EXPECT_EQ(ShellService().HitTest(100, 0), &part) << "board unit 100 is board pixel 200";
  EXPECT_EQ(ShellService().HitTest(200, 0), nullptr);
  ShellSlot::Install(&shell);
}

}  // namespace
}  // namespace quillory::hittest_test
