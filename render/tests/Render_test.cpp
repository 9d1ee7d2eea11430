// Part-tree rendering: interpolation at fractional page positions with the values restored, the
// stacking order, clip to the parent, Local parts, matrix renders, thumbnails and tiling, and what the
// board window, the whiteboard engine and the run engine add (desktop picture, background part, ink)
// through fakes. Expected pixels are worked out by hand from the test kind of render/tests/Solidkind.h,
// which paints its part's box in one colour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "platform/Serviceslot.h"
#include "render/Drawkind.h"
#include "render/Render.h"
#include "render/tests/Solidkind.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory::render_test {
namespace {

using testing::DrawSolid;
using testing::NewSolid;
using testing::SolidData;

constexpr uint8_t kSolidKind = kindShape;

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterDrawRoutine(kSolidKind, DrawSolid);
    ModeFlags().BoardRunning = false;
    root = TObj::CreateRoot("Board", kindShell);
    root->width = 200;
    root->height = 100;
  }
  void TearDown() override {
    RegisterDrawRoutine(kSolidKind, previous_);
    ModeFlags().BoardRunning = false;
  }
  TObj* Solid(TObj& parent, int32_t w, int32_t h, uint32_t colour, double x = 0, double y = 0) {
    TObj* c = NewSolid(parent, "S", kSolidKind, w, h, colour);
    Place(*c, parent.pageIndex, x, y, 255);
    return c;
  }
  // Sets the child's keyframe on `page` of its parent (made when missing).
  static void Place(TObj& c, int32_t page, double x, double y, int16_t alpha) {
    Placement* k = &c.EnsurePlacement(page);
    k->x = x;
    k->y = y;
    k->alpha = alpha;
    c.x = x;
    c.y = y;
    c.alpha = alpha;
  }
  std::unique_ptr<TObj> root;

 private:
  DrawRoutine previous_ = nullptr;
};

TEST_F(Render, FractionalPagePositionInterpolatesAndRestoresEveryValue) {
  for (int i = 0; i < 3; ++i) root->InsertPage(root->PageCount(), "p", -1);
  root->pagePos = 2;
  root->pageIndex = 2;
  TObj* c = Solid(*root, 10, 10, 0xFF0000FF);
  Place(*c, 2, 0, 0, 255);
  Place(*c, 3, 100, 0, 0);
  c->x = 7;
  c->alpha = 200;
  c->pagePos = 0;
  TImg target(200, 100);
  DrawTreeToImage(*root, *root, target, 2.25, 1, 1);
  // x = 25, alpha = trunc(0.75 * 255) = 191; the 10-wide box spans 20..29.
  EXPECT_EQ(target.GetPixel(20, 0), 0xBF0000FFu);
  EXPECT_EQ(target.GetPixel(29, -5), 0xBF0000FFu);
  EXPECT_EQ(target.GetPixel(19, 0), 0u);
  EXPECT_EQ(target.GetPixel(30, 0), 0u);
  EXPECT_EQ(c->x, 7);
  EXPECT_EQ(c->alpha, 200);
  EXPECT_EQ(c->pagePos, 0);
  EXPECT_EQ(root->pagePos, 2);
}

TEST_F(Render, LastPagePositionWrapsTowardsPageZeroAndNaNIsRepaired) {
  root->InsertPage(root->PageCount(), "p", -1);  // pages 0 and 1
  TObj* c = Solid(*root, 2, 2, 0xFF00FF00);
  Place(*c, 0, -50, 0, 255);
  Place(*c, 1, 50, 0, 255);
  c->GetPlacement(1)->pagePos = std::numeric_limits<double>::quiet_NaN();
  std::vector<DisplayItem> list;
  BuildDisplayList(*root, *root, 2, 1, 1, list);  // 2 = the page count: just below the end of page 1
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NEAR(c->x, -50, 1e-6);               // a fraction just below 1 on page 1, towards page 0
  EXPECT_EQ(c->GetPlacement(1)->pagePos, 0);  // the NaN became 0 in the keyframe too
  for (auto it = list.rbegin(); it != list.rend(); ++it) RestoreDisplayItem(*it);
  EXPECT_EQ(c->x, 50);
  EXPECT_EQ(root->pagePos, 0);
}

TEST_F(Render, PlacementOrderIsTheStackingOrderWithSubtreesFirst) {
  TObj* first = Solid(*root, 40, 40, 0xFFFF0000);
  TObj* grand = Solid(*first, 20, 20, 0xFF00FF00);
  TObj* second = Solid(*root, 30, 30, 0xFF0000FF, 10, 0);
  std::vector<DisplayItem> list;
  BuildDisplayList(*root, *root, -1, 1, 1, list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].part, first);
  EXPECT_EQ(list[2].part, grand);
  EXPECT_EQ(list[3].part, second);
  TImg target(200, 100);
  DrawTreeToImage(*root, *root, target, -1, 1, 1);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF0000FFu);    // second over the grandchild
  EXPECT_EQ(target.GetPixel(-8, 0), 0xFF00FF00u);   // grandchild over first
  EXPECT_EQ(target.GetPixel(-15, 0), 0xFFFF0000u);  // first alone
}

// A part placed twice on one page, as a damaged file may hold it, is listed at each keyframe with the z
// index of its first and takes its first keyframe's values, whatever index it remembered before.
TEST_F(Render, APartPlacedTwiceTakesItsFirstKeyframeAndItsIndexAtEachPlace) {
  Solid(*root, 4, 4, 0xFFFF0000);
  TObj* twice = Solid(*root, 4, 4, 0xFF0000FF, 10, 0);
  PlacementList& page = *root->PageList(0);
  page.push_back(std::make_unique<Placement>(*page.back()));
  page.back()->x = 30;
  page.erase(page.begin() + 1);
  page.push_back(std::make_unique<Placement>(*page.back()));
  page.back()->x = 10;
  // The keyframes: the first part's, twice at 30, twice at 10; the part remembers index 1.
  ASSERT_EQ(twice->GetPlacement(0), page[1].get());
  page.erase(page.begin());
  std::vector<DisplayItem> list;
  BuildDisplayList(*root, *root, 0, 1, 1, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].part, twice);
  EXPECT_EQ(list[1].zIndex, 0);
  EXPECT_EQ(list[2].zIndex, 0);
  EXPECT_EQ(twice->x, 30);
  EXPECT_EQ(twice->GetPlacement(0), page[0].get());
  for (auto it = list.rbegin(); it != list.rend(); ++it) RestoreDisplayItem(*it);
}

// Z indices of the parts of a page and of the parts below them: their places on their parents' pages.
TEST_F(Render, EachListedPartCarriesItsPlaceOnItsParentsPage) {
  TObj* first = Solid(*root, 40, 40, 0xFFFF0000);
  TObj* second = Solid(*root, 30, 30, 0xFF0000FF, 10, 0);
  Solid(*second, 4, 4, 0xFF000000);
  Solid(*second, 4, 4, 0xFF000000);
  first->MoveInZOrder(-1, 1, nullptr);
  std::vector<DisplayItem> list;
  BuildDisplayList(*root, *root, -1, 1, 1, list);
  std::vector<std::pair<TObj*, int32_t>> items;
  for (const DisplayItem& item : list) items.push_back({item.part, item.zIndex});
  EXPECT_EQ(items, (std::vector<std::pair<TObj*, int32_t>>{{root.get(), 0},
                                                           {second, 0},
                                                           {second->children[0].get(), 0},
                                                           {second->children[1].get(), 1},
                                                           {first, 1}}));
  for (auto it = list.rbegin(); it != list.rend(); ++it) RestoreDisplayItem(*it);
}

struct ClipCase {
  const char* name;
  bool running;
  uint32_t outside;  // the child's pixel outside the parent
};
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipToParent : public Render, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipToParent, OutsidePixelsFollowTheMode) {
  ModeFlags().BoardRunning = GetParam().running;
  TObj* parent = Solid(*root, 20, 20, 0xFF000000);
  parent->kind = kindShell;
  TObj* c = Solid(*parent, 40, 10, 0xFFFF0000);
  c->clipToParent = true;
  TImg target(200, 100);
  DrawTreeToImage(*root, *root, target, -1, 1, 1);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(target.GetPixel(9, 0), 0xFFFF0000u);
  EXPECT_EQ(target.GetPixel(15, 0), GetParam().outside);
}

INSTANTIATE_TEST_SUITE_P(Render, ClipToParent,
                         ::testing::Values(ClipCase{"Running", true, 0},
                                           ClipCase{"Editing", false, 0x7FFF0000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Render, LocalPartIsNotDrawnButItsChildrenAre) {
  TObj* local = Solid(*root, 40, 40, 0xFFFF0000);
  local->hidden = true;
  TObj* c = Solid(*local, 10, 10, 0xFF00FF00);
  (void)c;
  TImg target(200, 100);
  DrawTreeToImage(*root, *root, target, -1, 1, 1);
  EXPECT_EQ(target.GetPixel(-15, 0), 0u);
  EXPECT_EQ(target.GetPixel(0, 0) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(Render, ControlPartsDrawNothingWhileRunning) {
  const DrawRoutine old = RegisterDrawRoutine(kindControl, DrawSolid);
  TObj* control = Solid(*root, 10, 10, 0xFF123456);
  control->kind = kindControl;
  TImg editing(20, 20), running(20, 20);
  DrawTreeToImage(*root, *root, editing, -1, 1, 1);
  ModeFlags().BoardRunning = true;
  DrawTreeToImage(*root, *root, running, -1, 1, 1);
  EXPECT_EQ(editing.GetPixel(0, 0), 0xFF123456u);
  EXPECT_EQ(running.GetPixel(0, 0), 0u);
  control->kind = kSolidKind;
  RegisterDrawRoutine(kindControl, old);
}

TEST_F(Render, TurnedAndMirroredPartsMapThroughTheTransform) {
  TObj* c = Solid(*root, 20, 4, 0xFF0000FF, 0, 0);
  static_cast<SolidData&>(*c->kindData).rightColour = 0xFF00FF00;
  c->angle = M_PI / 2;
  Place(*c, 0, 0, 0, 255);
  c->GetPlacement(0)->angle = M_PI / 2;
  TImg turned(40, 40);
  DrawTreeToImage(*root, *root, turned, -1, 1, 1);
  // Counter-clockwise on screen: the long side runs vertically, its right half (u >= 0) on top.
  EXPECT_EQ(turned.GetPixel(0, -8), 0xFF00FF00u);
  EXPECT_EQ(turned.GetPixel(0, 8), 0xFF0000FFu);
  EXPECT_EQ(turned.GetPixel(8, 0), 0u);
  c->GetPlacement(0)->angle = 0;
  c->angle = 0;
  c->GetPlacement(0)->scaleX = c->scaleX = -1;
  TImg mirrored(40, 40);
  DrawTreeToImage(*root, *root, mirrored, -1, 1, 1);
  EXPECT_EQ(mirrored.GetPixel(-9, 0), 0xFF00FF00u);
  EXPECT_EQ(mirrored.GetPixel(9, 0), 0xFF0000FFu);
  EXPECT_EQ(mirrored.GetPixel(-10, 0), 0u);  // u = 10 lies outside the box
}

TEST_F(Render, MatrixWithZeroFirstEntryExchangesTheAxes) {
  root->width = 40;
  root->height = 10;
  auto data = std::make_unique<SolidData>();
  data->owner = root.get();
  root->kind = kSolidKind;
  root->kindData = std::move(data);
  TImg target(100, 100);
  const double m[6] = {0, 1, 0, 1, 0, 0};
  DrawTreeWithMatrix(*root, nullptr, target, m, -1);
  EXPECT_EQ(target.GetPixel(0, 15), 0xFF0000FFu);  // x' = v, y' = u: 10 wide, 40 high
  EXPECT_EQ(target.GetPixel(15, 0), 0u);
  EXPECT_EQ(target.placeRect(), CenteredRect(100, 100));
  TImg shifted(100, 100);
  const double moved[6] = {1, 0, 20, 0, 1, 0};
  DrawTreeWithMatrix(*root, nullptr, shifted, moved, -1);
  // u in [-20, 20) lands at x' in [0, 40).
  EXPECT_EQ(shifted.GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(shifted.GetPixel(39, 0), 0xFF0000FFu);
  EXPECT_EQ(shifted.GetPixel(-1, 0), 0u);
  EXPECT_EQ(shifted.GetPixel(40, 0), 0u);
  root->kindData.reset();
  root->kind = kindShell;
}

TEST_F(Render, ThumbnailFitsTheLongerSide) {
  Solid(*root, 200, 100, 0xFF00FF00);
  TImg target(32, 32);
  DrawThumbnail(*root, target, -1);
  // zoom 32 / 200 = 0.16: the 200 x 100 part becomes 32 x 16, centred.
  EXPECT_EQ(target.GetPixel(-16, -8), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(15, 7), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(0, -9), 0u);
  EXPECT_EQ(target.GetPixel(0, 8), 0u);
}

TEST_F(Render, TilingRepeatsThePartOnItsGrid) {
  TObj* tiled = Solid(*root, 10, 10, 0xFF000000);
  tiled->kind = kindShell;
  Solid(*tiled, 4, 4, 0xFFFF0000);  // the tile's centre 4 x 4
  TImg target(40, 40);
  DrawTiled(*tiled, target, {-20, -20, 20, 20}, -1);
  // Cells are centred on multiples of 10: centres at -20, -10, 0, 10.
  for (int32_t centre : {-10, 0, 10}) {
    EXPECT_EQ(target.GetPixel(centre, centre), 0xFFFF0000u) << centre;
    EXPECT_EQ(target.GetPixel(centre + 3, centre), 0u) << centre;
  }
}

TEST_F(Render, TransparencyTestLooksAtThePartAlone) {
  TObj* picture = Solid(*root, 4, 4, 0x00000000);
  picture->kind = kindPicture;
  const DrawRoutine old = RegisterDrawRoutine(kindPicture, DrawSolid);
  auto& data = static_cast<SolidData&>(*picture->kindData);
  data.colour = 0x00FFFFFF;
  EXPECT_TRUE(IsTransparentImage(*picture, false));
  data.colour = 0x01FFFFFF;
  EXPECT_FALSE(IsTransparentImage(*picture, false));
  EXPECT_FALSE(IsTransparentImage(*root, false));
  RegisterDrawRoutine(kindPicture, old);
  picture->kind = kSolidKind;
}

bool penDrawsItsIcon = false;
bool PenDrawsItsIcon(KindData&) { return penDrawsItsIcon; }

// A pen or paint part under a figure is left out with its subtree; elsewhere its children are listed only
// while it draws its own icon.
TEST_F(Render, PensAndPaintsUnderFiguresAreLeftOutAndShowChildrenOnlyInTheirIcon) {
  const DrawingIconQuery old = RegisterDrawingIconQuery(kindPen, PenDrawsItsIcon);
  TObj* figure = Solid(*root, 40, 40, 0xFF000000);
  figure->kind = kindFigure;
  for (uint8_t kind : {kindPen, kindPaint}) {
    TObj* tool = Solid(*figure, 10, 10, 0xFF000000);
    tool->kind = kind;
    Solid(*tool, 4, 4, 0xFF000000);
  }
  TObj* pen = Solid(*root, 10, 10, 0xFF000000);
  pen->kind = kindPen;
  TObj* stroke = Solid(*pen, 4, 4, 0xFF000000);
  const auto parts = [&] {
    std::vector<DisplayItem> list;
    BuildDisplayList(*root, *root, -1, 1, 1, list);
    std::vector<TObj*> out;
    for (const DisplayItem& item : list) out.push_back(item.part);
    return out;
  };
  EXPECT_EQ(parts(), (std::vector<TObj*>{root.get(), figure, pen}));
  penDrawsItsIcon = true;
  EXPECT_EQ(parts(), (std::vector<TObj*>{root.get(), figure, pen, stroke}));
  penDrawsItsIcon = false;
  RegisterDrawingIconQuery(kindPen, old);
}

struct EntryCase {
  const char* name;
  void (*render)(TObj& root, TImg& target);
  int32_t drawnAt;  // the centre x of the drawn child: 20 at page position 0.5 (x 0 on page 0, 40 on
                    // page 1), 7 with its current values; -1: not checked
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryPoint : public Render, public ::testing::WithParamInterface<EntryCase> {};

// Every entry point leaves the parts' values, the pump lock and the update busy counter as they were,
// and those taking a page position draw the child interpolated at it.
TEST_P(EntryPoint, RestoresEveryValueAndDrawsAtThePagePosition) {
  root->InsertPage(1, "p", -1);
  TObj* c = Solid(*root, 10, 10, 0xFF0000FF);
  Place(*c, 0, 0, 0, 255);
  Place(*c, 1, 40, 0, 255);
  c->x = 7;
  c->alpha = 200;
  TImg target(200, 100);
  GetParam().render(*root, target);
  EXPECT_EQ(c->x, 7);
  EXPECT_EQ(c->alpha, 200);
  EXPECT_EQ(c->pagePos, 0);
  EXPECT_EQ(c->pageIndex, 0);
  EXPECT_EQ(root->pagePos, 0);
  EXPECT_EQ(root->pageIndex, 0);
  EXPECT_EQ(RenderDepth(), 0);
  EXPECT_EQ(UnlockPump(), -1);  // not held
  if (GetParam().drawnAt >= 0) {
    // At its keyframes' opacity 255, or at its current 200 where the render takes the values as they are.
    EXPECT_EQ(target.GetPixel(GetParam().drawnAt, 0), GetParam().drawnAt == 7 ? 0xC80000FFu : 0xFF0000FFu);
    EXPECT_EQ(target.GetPixel(GetParam().drawnAt - 6, 0), 0u);
  }
}

constexpr double kIdentity[6] = {1, 0, 0, 0, 1, 0};

INSTANTIATE_TEST_SUITE_P(
    Render, EntryPoint,
    ::testing::Values(
        EntryCase{"DrawTreeToImage", [](TObj& r, TImg& t) { DrawTreeToImage(r, r, t, 0.5, 1, 1); }, 20},
        EntryCase{"DrawThumbnail", [](TObj& r, TImg& t) { DrawThumbnail(r, t, 1); }, -1},
        EntryCase{"DrawTreeWithoutInk", [](TObj& r, TImg& t) { DrawTreeWithoutInk(r, r, t, 1, 1); }, 7},
        EntryCase{"DrawTiled", [](TObj& r, TImg& t) { DrawTiled(r, t, t.placeRect(), 0.5); }, 20},
        EntryCase{"DrawViewToImage", [](TObj& r, TImg& t) { DrawViewToImage(r, t, 1, 1); }, 7},
        EntryCase{"DrawTreeBelowPart", [](TObj& r, TImg& t) { DrawTreeBelowPart(r, t, nullptr); }, 7},
        EntryCase{"DrawTreeWithMatrix",
                  [](TObj& r, TImg& t) { DrawTreeWithMatrix(r, nullptr, t, kIdentity, 0.5); }, 20},
        EntryCase{"DrawSelfToImage", [](TObj& r, TImg& t) { DrawSelfToImage(r, r, t, 0.5, 1, 1); }, -1},
        EntryCase{"DrawObjectsToImage", [](TObj& r, TImg& t) { DrawObjectsToImage(r, r, t, 0.5, 1, 1); },
                  20}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The board window, the whiteboard engine and the run engine, through fakes ---

constexpr uint32_t kDesktop = 0xFF102030, kInk = 0xFFAA5500;

// A board window showing `shown`, with `desktopPage` as its transparent desktop page and `background`
// behind every page.
struct FakeShell : NullShellServices {
  TObj* shown = nullptr;
  int32_t desktopPage = -1;
  TObj* background = nullptr;
  TObj* DocumentRoot() override { return shown; }
  bool IsDesktopOverlayPage(int32_t page) override { return page == desktopPage; }
  TObj* GetPageBackgroundPart(int32_t) override { return background; }
};

// An engine editing `edited` that records each ink call and paints its ink over the whole target.
struct FakeWhiteboard : NullWhiteboardServices {
  bool exists = true, forSelf = false;
  TObj* edited = nullptr;
  TImg desktop{20, 20}, board{20, 20};
  std::vector<std::string> calls;

  FakeWhiteboard() { desktop.Fill(kDesktop); }
  bool EngineExists() override { return exists; }
  bool RenderingForSelf() override { return forSelf; }
  TObj* CurrentDocument() override { return edited; }
  const TImg* DesktopImage() override { return &desktop; }
  const TImg* BoardImage() override { return &board; }
  void DrawInkToImage(TImg& target, int32_t page) override { RecordInk("live", target, page); }
  void DrawObjectInk(TObj&, TImg& target, int32_t page) override { RecordInk("offline", target, page); }
  void DrawRootInkToImage(TObj&, TImg& target, int32_t page) override { RecordInk("stored", target, page); }
  void DrawInkToPlacedImage(TImg& target) override { RecordInk("placed", target, 0); }
  void RecordInk(const std::string& kind, TImg& target, int32_t page) {
    calls.push_back(kind + " " + std::to_string(page) + " " + std::to_string(target.width()) + "x" +
                    std::to_string(target.height()));
    target.Fill(kInk);
  }
};

struct FakeRun : NullRunServices {
  bool offline = false;
  TObj* running = nullptr;
  bool OfflineRunActive() override { return offline; }
  TObj* RunningRoot() override { return running; }
};

class RenderWithBoard : public Render {
 protected:
  void SetUp() override {
    Render::SetUp();
    shell.shown = root.get();
    board.edited = root.get();
  }
  FakeShell shell;
  FakeWhiteboard board;
  FakeRun run;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&board};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
};

struct DesktopCase {
  const char* name;
  void (*change)(FakeShell&, FakeWhiteboard&);
  bool drawn;
};
void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

class DesktopImage : public RenderWithBoard, public ::testing::WithParamInterface<DesktopCase> {};

// The engine's desktop picture lies under the parts of a transparent desktop page of the shown document,
// only while every condition holds.
TEST_P(DesktopImage, LiesUnderThePartsOnlyWhenEveryConditionHolds) {
  shell.desktopPage = 0;
  GetParam().change(shell, board);
  Solid(*root, 4, 4, 0xFF0000FF);
  TImg target(20, 20);
  DrawTreeWithoutInk(*root, *root, target, 1, 1);
  EXPECT_EQ(target.GetPixel(-10, -10), GetParam().drawn ? kDesktop : 0u);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF0000FFu);
}

INSTANTIATE_TEST_SUITE_P(
    Render, DesktopImage,
    ::testing::Values(
        DesktopCase{"AllHold", [](FakeShell&, FakeWhiteboard&) {}, true},
        DesktopCase{"NoEngine", [](FakeShell&, FakeWhiteboard& b) { b.exists = false; }, false},
        DesktopCase{"EngineRendersForItself", [](FakeShell&, FakeWhiteboard& b) { b.forSelf = true; }, false},
        DesktopCase{"AnotherDocumentShown", [](FakeShell& s, FakeWhiteboard&) { s.shown = nullptr; }, false},
        DesktopCase{"NotADesktopPage", [](FakeShell& s, FakeWhiteboard&) { s.desktopPage = 1; }, false},
        DesktopCase{"BoardImageOfAnotherSize",
                    [](FakeShell&, FakeWhiteboard& b) { b.board.ResizeCanvas(21, 20); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderWithBoard, DesktopImageOnlyAtTheCurrentPagePosition) {
  shell.desktopPage = 0;
  root->InsertPage(1, "p", -1);
  auto container = TObj::CreateRoot("Container", kindShell);
  root->parent = container.get();  // a tree inside another: no ink of its own
  TImg current(20, 20), other(20, 20);
  DrawTreeToImage(*root, *root, current, 0, 1, 1);
  DrawTreeToImage(*root, *root, other, 0.5, 1, 1);
  root->parent = nullptr;
  EXPECT_EQ(current.GetPixel(0, 0), kDesktop);
  EXPECT_EQ(other.GetPixel(0, 0), 0u);
  EXPECT_TRUE(board.calls.empty());
  // Below no stop part: the engine's current ink at board scale.
  TImg below(20, 20);
  DrawTreeBelowPart(*root, below, nullptr);
  EXPECT_EQ(board.calls, std::vector<std::string>{"placed 0 20x20"});
}

struct InkCase {
  const char* name;
  bool childRoot, edited, forSelf, offline, exists;
  const char* call;  // "" for none
};
void PrintTo(const InkCase& c, std::ostream* os) { *os << c.name; }

class InkOverlay : public RenderWithBoard, public ::testing::WithParamInterface<InkCase> {};

// The first rule that applies chooses the ink; it lies over the parts.
TEST_P(InkOverlay, FollowsTheFirstRuleThatApplies) {
  const InkCase& c = GetParam();
  root->InsertPage(1, "p", -1);
  auto parent = TObj::CreateRoot("Container", kindShell);
  if (c.childRoot) root->parent = parent.get();
  board.edited = c.edited ? root.get() : nullptr;
  board.forSelf = c.forSelf;
  board.exists = c.exists;
  run.offline = c.offline;
  run.running = root.get();
  root->pagePos = 1.5;
  root->pageIndex = 1;
  Solid(*root, 20, 20, 0xFF0000FF);
  TImg target(20, 20);
  DrawTreeToImage(*root, *root, target, -1, 1, 1);
  root->parent = nullptr;
  const std::string call = c.call;
  EXPECT_EQ(board.calls, call.empty() ? std::vector<std::string>{} : std::vector<std::string>{call});
  EXPECT_EQ(target.GetPixel(0, 0), call.empty() ? 0xFF0000FFu : kInk);
}

INSTANTIATE_TEST_SUITE_P(
    Render, InkOverlay,
    ::testing::Values(InkCase{"EditedDocument", false, true, false, true, true, "live 1 20x20"},
                      InkCase{"OfflineRunWhileRenderingForSelf", false, true, true, true, true,
                              "offline 1 20x20"},
                      InkCase{"OfflineRunOfAPartTree", true, false, false, true, true, "offline 1 20x20"},
                      InkCase{"AnotherDocument", false, false, false, false, true, "stored 1 20x20"},
                      InkCase{"AnotherDocumentWhileRenderingForSelf", false, false, true, false, true, ""},
                      InkCase{"PartOfATree", true, true, false, false, true, ""},
                      InkCase{"NoEngine", false, true, false, true, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderWithBoard, ThumbnailInkKeepsThePartsAspectCentredWhileTheEditingToolsArePresent) {
  shell.shown = nullptr;
  ModeFlags().UpdateNeeded = true;
  TImg target(32, 32);
  DrawThumbnail(*root, target, -1);
  // 200 x 100 into 32 x 32: ink of 32 x 16 over rows -8..7.
  EXPECT_EQ(board.calls, std::vector<std::string>{"stored 0 32x16"});
  EXPECT_EQ(target.GetPixel(-16, -8), kInk);
  EXPECT_EQ(target.GetPixel(15, 7), kInk);
  EXPECT_EQ(target.GetPixel(0, -9), 0u);
  EXPECT_EQ(target.GetPixel(0, 8), 0u);
  EXPECT_TRUE(ModeFlags().UpdateNeeded);
  ModeFlags().UpdateNeeded = false;

  // 100 x 150: a tall part fits its height, ink 21 x 32 (21.33 to the nearest).
  root->width = 100;
  root->height = 150;
  board.calls.clear();
  DrawThumbnail(*root, target, -1);
  EXPECT_EQ(board.calls, std::vector<std::string>{"stored 0 21x32"});
  EXPECT_FALSE(ModeFlags().UpdateNeeded);

  // No ink without the editing tools, nor for a part with a parent.
  board.calls.clear();
  ModeFlags().EditingTools = false;
  DrawThumbnail(*root, target, -1);
  ModeFlags().EditingTools = true;
  TObj* child = Solid(*root, 10, 10, 0xFF00FF00);
  DrawThumbnail(*child, target, -1);
  EXPECT_TRUE(board.calls.empty());
}

TEST_F(RenderWithBoard, BackgroundPartIsFittedOrStretchedOverTheShownBoard) {
  board.exists = false;
  auto back = TObj::CreateRoot("Camera", kSolidKind);
  auto data = std::make_unique<SolidData>();
  data->owner = back.get();
  data->colour = 0xFF00FF00;
  back->kindData = std::move(data);
  back->width = 50;
  back->height = 50;
  shell.background = back.get();
  for (const bool stretched : {false, true}) {
    SCOPED_TRACE(stretched ? "stretched" : "fitted");
    back->relativeScale = stretched;
    TImg target(200, 100);
    DrawTreeToImage(*root, *root, target, -1, 1, 1);
    // Board 200 x 100: fitted scale 2 gives 100 x 100; stretched 4 x 2 gives 200 x 100.
    EXPECT_EQ(target.GetPixel(49, 0), 0xFF00FF00u);
    EXPECT_EQ(target.GetPixel(-60, 0), stretched ? 0xFF00FF00u : 0u);
    EXPECT_EQ(back->scaleX, stretched ? 4 : 2);
    EXPECT_EQ(back->scaleY, 2);
    EXPECT_EQ(back->parent, nullptr);
  }
  // A tree that is not the shown document draws no background.
  shell.shown = nullptr;
  TImg target(200, 100);
  DrawTreeToImage(*root, *root, target, -1, 1, 1);
  EXPECT_EQ(target.GetPixel(0, 0), 0u);
}

}  // namespace
}  // namespace quillory::render_test
