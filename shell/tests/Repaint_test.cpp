// The board window's view transform, the repaint of one area, paint requests and resizing, tried on a
// shown window under the offscreen platform with the full program's services. The display list is filled
// by the tests from the renderer's own list of the page.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "render/Drawkind.h"
#include "render/Render.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::repaint_test {
namespace {

constexpr char kRepaintBoardFile[] = QUILLORY_FIXTURES "/whiteboard/inked_board.bhn";
// The fixture's 720 x 540 page carries a block of ink over these client pixels.
constexpr TRect kRepaintBoardInk{100, 100, 300, 140};

// A test kind: the part's centred box in one colour, put over the target at the effective opacity; every
// call is logged.
struct PaintedBox : KindData {
  TObj* owner = nullptr;
  uint32_t colour = 0;
};

std::vector<const TObj*>& PaintedBoxCalls() {
  static std::vector<const TObj*> calls;
  return calls;
}

// Run once by the next painted box's draw, as an event delivered by the idle pump would run.
std::function<void()>& DuringPaintedBoxDraw() {
  static std::function<void()> action;
  return action;
}

void DrawPaintedBox(KindData& data, const DrawCall& call) {
  const auto& box = static_cast<PaintedBox&>(data);
  PaintedBoxCalls().push_back(box.owner);
  if (auto action = std::exchange(DuringPaintedBoxDraw(), nullptr)) action();
  const TRect local = CenteredRect(box.owner->width, box.owner->height);
  const TRect& clip = call.clip;
  auto painted = TImg::CreateInRect(clip.left, clip.top, clip.right, clip.bottom);
  for (int32_t y = clip.top; y < clip.bottom; ++y)
    for (int32_t x = clip.left; x < clip.right; ++x) {
      const double u = call.transform.toLocal.X(x, y), v = call.transform.toLocal.Y(x, y);
      if (u >= local.left && u < local.right && v >= local.top && v < local.bottom)
        painted->Row(y - clip.top)[x - clip.left] = 0xFF000000u | box.colour;
    }
  painted->DrawTo(call.target, clip, call.alpha);
}

// The painted kinds of these tests: shapes, and the tool and control kinds the repaint treats apart.
constexpr uint8_t kPaintedKinds[] = {kindShape, kindTool, kindControl};

class RepaintTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    savedFlags_ = ModeFlags();
    board_ = testing::OpenShownBoard(kRepaintBoardFile);
    ASSERT_TRUE(board_.has_value());
    for (size_t i = 0; i < std::size(kPaintedKinds); ++i)
      savedRoutines_[i] = RegisterDrawRoutine(kPaintedKinds[i], DrawPaintedBox);
    ModeFlags().BoardRunning = false;
    PaintedBoxCalls().clear();
  }

  void TearDown() override {
    DuringPaintedBoxDraw() = nullptr;
    if (TKRExeDM* engine = ExeDM()) engine->MovingPart = nullptr;
    board_.reset();
    ViewTransform() = BoardViewTransform{};
    for (size_t i = 0; i < std::size(kPaintedKinds); ++i)
      RegisterDrawRoutine(kPaintedKinds[i], savedRoutines_[i]);
    ModeFlags() = savedFlags_;
  }

  TObj& Document() { return *board_->document; }
  TMainForRunF& Window() { return *board_->window; }

  // A child of the board root of `kind`: w x h at (x, y) turned by `angle`, painted in `colour`.
  TObj& AddBox(uint8_t kind, int32_t w, int32_t h, double x, double y, double angle, uint32_t colour,
               int32_t alpha = 255) {
    TObj* part = TObj::CreateChild(Document(), "Box", kind, -1);
    Placement& key = part->EnsurePlacement(Document().pageIndex);
    key.x = x, key.y = y, key.angle = angle, key.alpha = static_cast<int16_t>(alpha);
    part->x = x, part->y = y, part->angle = angle, part->alpha = alpha;
    part->width = w;
    part->height = h;
    auto data = std::make_unique<PaintedBox>();
    data->owner = part;
    data->colour = colour;
    part->kindData = std::move(data);
    return *part;
  }

  // The display list the tree walk would make of the page now, at the current view scale.
  void ListThePage() {
    const BoardViewTransform& view = ViewTransform();
    std::vector<DisplayItem> items;
    BuildDisplayList(Document(), Document(), -1, view.scaleX, view.scaleY, items);
    auto& list = Window().Redraw().displayList;
    list.clear();
    for (DisplayItem& item : items) {
      if (item.drawn)
        list.push_back(
            std::make_unique<BoardDisplayItem>(BoardDisplayItem{item.part, item.box, item.transform}));
      RestoreDisplayItem(item);
    }
  }

  // Repaints the client rectangle and has the engine show it; the window's colour channels.
  QImage RepaintAndGrab(const TRect& rect) {
    Window().RepaintRect(rect.left, rect.top, rect.right, rect.bottom);
    ExeDM()->PaintDirty();
    return Window().grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The renderer's picture of the page at the window's size on the board colour.
  std::unique_ptr<TImg> RendererPicture() {
    const BoardViewTransform& view = ViewTransform();
    auto picture = std::make_unique<TImg>(Window().width(), Window().height());
    picture->Fill(0xFF000000u | Document().container->header.backgroundColor);
    DrawTreeWithoutInk(Document(), Document(), *picture, view.scaleX, view.scaleY);
    return picture;
  }

  // Where the engine lays its ink and tool bar over the board: left out of picture comparisons.
  static bool UnderEngineLayers(int32_t x, int32_t y) {
    const TKRExeDM& engine = *ExeDM();
    if (x >= kRepaintBoardInk.left && x < kRepaintBoardInk.right && y >= kRepaintBoardInk.top &&
        y < kRepaintBoardInk.bottom)
      return true;
    for (int32_t slot = 0; slot < engine.Settings.ButtonCount; ++slot) {
      const TRect& r = engine.ButtonRects[slot];
      if (x >= r.left - 2 && x < r.right + 2 && y >= r.top - 2 && y < r.bottom + 2) return true;
    }
    return false;
  }

  // The largest channel difference between the window and the renderer inside `area` (outside the engine's
  // layers), and the number of pixels compared.
  std::pair<int32_t, int64_t> Difference(const QImage& shown, const TImg& expected, const TRect& area) {
    int32_t worst = 0;
    int64_t compared = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x) {
        if (UnderEngineLayers(x, y)) continue;
        const uint32_t a = shown.pixel(x, y), b = expected.Row(y)[x];
        for (int32_t shift : {0, 8, 16})
          worst = std::max(worst, std::abs(static_cast<int32_t>((a >> shift) & 0xFF) -
                                           static_cast<int32_t>((b >> shift) & 0xFF)));
        ++compared;
      }
    return {worst, compared};
  }

  std::optional<testing::ShownBoard> board_;
  BoardModeFlags savedFlags_;
  DrawRoutine savedRoutines_[std::size(kPaintedKinds)] = {};
};

// Channel differences the comparisons with the renderer allow: both draw the same parts through the same
// routines, so only rounding in the engine's copy may differ.
constexpr int32_t kRepaintTolerance = 1;

// A 40 x 40 box near the top left corner of the page (board y grows upward) and where it shows at scale 1.
constexpr double kCornerBoxX = -300, kCornerBoxY = 200;
constexpr TRect kCornerBoxClient{40, 50, 80, 90};

// --- View transform ---

TEST_F(RepaintTest, TheViewMapsThePageCentreToTheClientCentre) {
  struct Case {
    const char* name;
    int32_t width, height;
  } cases[] = {{"PageSize", 720, 540}, {"Half", 360, 270}, {"OddSizes", 501, 333}};
  for (const Case& c : cases) {
    Window().resize(c.width, c.height);
    const BoardViewTransform& view = ViewTransform();
    EXPECT_DOUBLE_EQ(view.scaleX, c.width / 720.0) << c.name;
    EXPECT_DOUBLE_EQ(view.scaleY, c.height / 540.0) << c.name;
    EXPECT_EQ(view.offsetX, -(c.width / 2)) << c.name;
    EXPECT_EQ(view.offsetY, -(c.height / 2)) << c.name;
    ShellServices& shell = ShellService();
    EXPECT_EQ(shell.ScrollOffset(), std::make_pair(view.offsetX, view.offsetY)) << c.name;
    EXPECT_EQ(shell.ZoomFactors(), std::make_pair(view.scaleX, view.scaleY)) << c.name;
    EXPECT_EQ(shell.ClientSize(), std::make_pair(c.width, c.height)) << c.name;
  }
}

// Zoomed, the view rectangle's centre lands on the client centre at the zoomed scale.
TEST_F(RepaintTest, AZoomedViewCentresTheViewRectangle) {
  TKRExeDM& engine = *ExeDM();
  engine.ViewRect = {0, 0, 360, 270};  // the upper left quarter
  BoardViewTransform& view = ViewTransform();
  view.zoomed = true;
  view.zoomX = view.zoomY = 2;
  Window().UpdateViewTransform();
  EXPECT_DOUBLE_EQ(view.scaleX, 2);
  EXPECT_DOUBLE_EQ(view.scaleY, 2);
  // The quarter's centre (180, 135) in board-image pixels is board pixel (-360, -270) at scale 2, and
  // shows at the client centre (360, 270).
  EXPECT_EQ(view.offsetX, -720);
  EXPECT_EQ(view.offsetY, -540);
  engine.ViewRect = engine.Board->placeRect();
}

// --- Repaint of an area ---

TEST_F(RepaintTest, TheWholeWindowShowsTheRenderersPictureOfThePage) {
  AddBox(kindShape, 200, 100, -150, -80, 0, 0x20A040);
  AddBox(kindShape, 120, 120, 60, 40, 0.5, 0xD02030, 160);
  AddBox(kindShape, 80, 60, 250, 180, 0, 0x3040D0);
  Window().Redraw().activeFrameRect = {};
  ListThePage();
  const QImage shown = RepaintAndGrab({0, 0, 720, 540});
  const auto expected = RendererPicture();
  const auto [worst, compared] = Difference(shown, *expected, {0, 0, 720, 540});
  EXPECT_GT(compared, 720 * 540 / 2);
  EXPECT_LE(worst, kRepaintTolerance);
  // The boxes are there: the renderer's picture is not the plain board.
  EXPECT_EQ(shown.pixel(360 - 150, 270 + 80) & 0xFFFFFF, 0x20A040u);
  EXPECT_EQ(shown.pixel(360 + 250, 270 - 180) & 0xFFFFFF, 0x3040D0u);
}

// A repaint of one area changes only that area (grown by a pixel) and draws only the parts meeting it.
TEST_F(RepaintTest, AnAreaRepaintLeavesTheRestOfTheWindowAlone) {
  TObj& left = AddBox(kindShape, 200, 100, -150, -80, 0, 0x20A040);
  TObj& right = AddBox(kindShape, 80, 60, 250, 180, 0, 0x3040D0);
  ListThePage();
  RepaintAndGrab({0, 0, 720, 540});
  const TRect area{150, 320, 250, 390};  // over the left box only
  static_cast<PaintedBox&>(*left.kindData).colour = 0xE0C010;
  static_cast<PaintedBox&>(*right.kindData).colour = 0x801090;
  PaintedBoxCalls().clear();
  const QImage shown = RepaintAndGrab(area);
  EXPECT_EQ(PaintedBoxCalls(), std::vector<const TObj*>{&left});
  const auto expected = RendererPicture();
  const TRect grown{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
  EXPECT_LE(Difference(shown, *expected, grown).first, kRepaintTolerance);
  // Outside, the left box keeps its old colour and the right box was not repainted.
  EXPECT_EQ(shown.pixel(grown.right, 350) & 0xFFFFFF, 0x20A040u);
  EXPECT_EQ(shown.pixel(area.left + 10, grown.top - 1) & 0xFFFFFF, 0x20A040u);
  EXPECT_EQ(shown.pixel(360 + 250, 270 - 180) & 0xFFFFFF, 0x3040D0u);
}

// A repaint asked for while one runs (from an event the idle pump delivers) is not entered.
TEST_F(RepaintTest, ARepaintIsNeverEnteredTwice) {
  AddBox(kindShape, 40, 40, kCornerBoxX, kCornerBoxY, 0, 0x505050);
  ListThePage();
  DuringPaintedBoxDraw() = [this] { Window().RepaintRect(0, 0, 720, 540); };
  Window().RepaintRect(0, 0, 200, 200);
  EXPECT_EQ(PaintedBoxCalls().size(), 1u);
  EXPECT_EQ(ExeDM()->Board->Row(70)[60], 0xFF505050u) << "the outer repaint finished";
  Window().RepaintRect(0, 0, 200, 200);
  EXPECT_EQ(PaintedBoxCalls().size(), 2u) << "and let the next one in";
}

TEST_F(RepaintTest, ARectangleOutsideTheClientAreaPaintsNothing) {
  AddBox(kindShape, 200, 100, -150, -80, 0, 0x20A040);
  ListThePage();
  ExeDM()->PaintDirty();
  for (const TRect& r : {TRect{720, 0, 800, 100}, TRect{-50, -50, 0, 0}, TRect{10, 10, 10, 50}}) {
    Window().RepaintRect(r.left, r.top, r.right, r.bottom);
    EXPECT_TRUE(PaintedBoxCalls().empty()) << r.left << ", " << r.top;
    EXPECT_FALSE(ExeDM()->DirtyPending) << r.left << ", " << r.top;
  }
}

// Which display items the repaint draws.
struct DrawRule {
  const char* name;
  uint8_t kind;
  bool meetsArea;
  bool moving;  // the engine moves it with the pointer tool
  bool drawn;
};

class RepaintDrawRuleTest : public RepaintTest, public ::testing::WithParamInterface<DrawRule> {};

TEST_P(RepaintDrawRuleTest, DrawsOnlyWhatTheBoardShows) {
  const DrawRule& rule = GetParam();
  TObj& part =
      AddBox(rule.kind, 40, 40, rule.meetsArea ? kCornerBoxX : -kCornerBoxX, kCornerBoxY, 0, 0x505050);
  ListThePage();
  if (rule.moving) ExeDM()->MovingPart = &part;
  Window().RepaintRect(0, 0, 200, 200);
  EXPECT_EQ(PaintedBoxCalls().size(), rule.drawn ? 1u : 0u);
}

const DrawRule kDrawRules[] = {
    {"ShapeInTheArea", kindShape, true, false, true},
    {"ShapeOutsideTheArea", kindShape, false, false, false},
    {"ToolPartInTheArea", kindTool, true, false, false},
    {"ControlInTheArea", kindControl, true, false, true},
    {"PartTheEngineMoves", kindShape, true, true, false},
};

INSTANTIATE_TEST_SUITE_P(Items, RepaintDrawRuleTest, ::testing::ValuesIn(kDrawRules),
                         [](const ::testing::TestParamInfo<DrawRule>& info) { return info.param.name; });

TEST_F(RepaintTest, ADeletedPartsItemIsSkipped) {
  AddBox(kindShape, 40, 40, kCornerBoxX, kCornerBoxY, 0, 0x505050);
  ListThePage();
  for (auto& item : Window().Redraw().displayList) item->part = nullptr;
  Window().RepaintRect(0, 0, 200, 200);
  EXPECT_TRUE(PaintedBoxCalls().empty());
}

// Tool parts lie over the ink: the engine draws them after it, while a shape stays under it; the board
// image the engine keeps holds the page without the tool.
TEST_F(RepaintTest, AToolPartShowsOverTheInkAndAShapeUnderIt) {
  // Two 40 x 40 boxes over the fixture's ink block, centred at client (150, 120) and (250, 120).
  constexpr int32_t kShapeX = 150, kToolX = 250, kY = 120;
  constexpr uint32_t kColour = 0xE0C010;
  const QImage bare = RepaintAndGrab({0, 0, 720, 540});
  const uint32_t ink = bare.pixel(kShapeX, kY) & 0xFFFFFF;
  ASSERT_NE(ink, 0x336699u) << "the fixture's ink lies there";
  AddBox(kindShape, 40, 40, kShapeX - 360, 270 - kY, 0, kColour);
  AddBox(kindTool, 40, 40, kToolX - 360, 270 - kY, 0, kColour);
  ListThePage();
  const QImage shown = RepaintAndGrab({0, 0, 720, 540});
  EXPECT_EQ(shown.pixel(kShapeX, kY) & 0xFFFFFF, ink);
  EXPECT_EQ(shown.pixel(kToolX, kY) & 0xFFFFFF, kColour);
  EXPECT_EQ(shown.pixel(kToolX, kY + 25) & 0xFFFFFF, 0x336699u) << "outside the tool";
  EXPECT_NE(ExeDM()->Board->Row(kY)[kToolX] & 0xFFFFFF, kColour) << "the board image holds no tool";
}

// --- The fill of a translucent board ---

struct LayeredFill {
  const char* name;
  int32_t windowMode;
  int32_t presentationState;
  bool zoomed;
  enum { Board, Transparent, Desktop } shows;
};

class RepaintLayeredTest : public RepaintTest, public ::testing::WithParamInterface<LayeredFill> {};

TEST_P(RepaintLayeredTest, FillsByThePagesDisplayMode) {
  const LayeredFill& fill = GetParam();
  constexpr uint32_t kDesktopColour = 0xFF123456;
  TMainForRunF& window = Window();
  window.LayeredBoard = true;
  window.PresentationState = fill.presentationState;
  window.BackgroundImage = std::make_unique<TImg>(720, 540);
  window.BackgroundImage->Fill(kDesktopColour);
  Document().SetPageWindowMode(fill.windowMode, nullptr);
  TKRExeDM& engine = *ExeDM();
  if (fill.zoomed) engine.ViewRect = {180, 135, 540, 405};
  window.RepaintRect(300, 200, 400, 300);
  const uint32_t expected = fill.shows == LayeredFill::Board         ? 0xFF000000u | 0x336699u
                            : fill.shows == LayeredFill::Transparent ? 0u
                                                                     : kDesktopColour;
  EXPECT_EQ(engine.Board->Row(250)[350], expected);
  engine.ViewRect = engine.Board->placeRect();
}

const LayeredFill kLayeredFills[] = {
    {"PlainPage", 0, 0, false, LayeredFill::Board},
    {"DesktopPage", 1, 0, false, LayeredFill::Transparent},
    {"ZoomedDesktopPage", 1, 0, true, LayeredFill::Desktop},
    {"PresentationPageWithoutShow", 2, 0, false, LayeredFill::Board},
    {"PresentationPageDuringShow", 2, 1, false, LayeredFill::Transparent},
    {"CameraPage", 3, 0, false, LayeredFill::Board},
};

INSTANTIATE_TEST_SUITE_P(Modes, RepaintLayeredTest, ::testing::ValuesIn(kLayeredFills),
                         [](const ::testing::TestParamInfo<LayeredFill>& info) { return info.param.name; });

// --- Paint requests ---

TEST_F(RepaintTest, PaintRequestsOfAnEditingBoardGoToTheEngine) {
  ModeFlags().BoardRunning = true;
  ExeDM()->PaintDirty();
  Window().FormPaint({10, 20, 30, 40});
  EXPECT_TRUE(ExeDM()->DirtyPending);
  EXPECT_EQ(ExeDM()->DirtyRect, (TRect{10, 20, 30, 40}));
  EXPECT_TRUE(Window().Redraw().pendingPaint.IsEmpty());
}

TEST_F(RepaintTest, PaintRequestsOfARunOnlyBoardWaitForThePass) {
  ModeFlags().BoardRunning = true;
  ModeFlags().EditingTools = false;
  AddBox(kindShape, 40, 40, kCornerBoxX, kCornerBoxY, 0, 0x505050);
  ListThePage();
  ExeDM()->PaintDirty();
  ModeFlags().UpdateNeeded = false;
  Window().FormPaint({10, 20, 30, 40});
  Window().FormPaint({});
  EXPECT_FALSE(ExeDM()->DirtyPending) << "nothing is painted inside the request";
  EXPECT_TRUE(PaintedBoxCalls().empty());
  EXPECT_EQ(Window().Redraw().pendingPaint, (TRect{0, 0, 720, 540}));
  EXPECT_TRUE(ModeFlags().UpdateNeeded);
}

TEST_F(RepaintTest, ImmediatePaintRepaintsARunOnlyBoardAtOnce) {
  ModeFlags().BoardRunning = true;
  ModeFlags().EditingTools = false;
  Window().Redraw().immediatePaint = true;
  AddBox(kindShape, 40, 40, kCornerBoxX, kCornerBoxY, 0, 0x505050);
  ListThePage();
  ExeDM()->PaintDirty();
  Window().FormPaint(kCornerBoxClient);
  EXPECT_EQ(PaintedBoxCalls().size(), 1u);
  EXPECT_EQ(ExeDM()->Board->Row(70)[60], 0xFF505050u) << "the engine holds the repainted box";
  EXPECT_TRUE(Window().Redraw().pendingPaint.IsEmpty());
}

TEST_F(RepaintTest, NothingIsPaintedWhileTheBoardIsNotShown) {
  struct Case {
    const char* name;
    int32_t paintState;
    bool running, closing;
  } cases[] = {{"Starting", 2, true, false}, {"NotRunning", 0, false, false}, {"Closing", 0, true, true}};
  AddBox(kindShape, 40, 40, kCornerBoxX, kCornerBoxY, 0, 0x505050);
  ListThePage();
  for (const Case& c : cases) {
    ExeDM()->PaintDirty();
    Window().PaintState = c.paintState;
    Window().BoardClosing = c.closing;
    ModeFlags().BoardRunning = c.running;
    Window().FormPaint({10, 20, 30, 40});
    EXPECT_FALSE(ExeDM()->DirtyPending) << c.name;
  }
  Window().PaintState = 2;
  Window().RepaintRect(0, 0, 720, 540);
  EXPECT_TRUE(PaintedBoxCalls().empty());
  Window().PaintState = 0;
  Window().BoardClosing = false;
}

// --- Resize ---

TEST_F(RepaintTest, AResizeEmptiesTheDisplayListAndAsksForAFullRepaint) {
  AddBox(kindShape, 40, 40, kCornerBoxX, kCornerBoxY, 0, 0x505050);
  ListThePage();
  Document().changeFlags = 0;
  ModeFlags().UpdateNeeded = false;
  Window().resize(400, 300);
  EXPECT_TRUE(Window().Redraw().displayList.empty());
  EXPECT_EQ(Document().changeFlags & (cfLayout | cfRepaint), cfLayout | cfRepaint);
  EXPECT_TRUE(ModeFlags().UpdateNeeded);
  EXPECT_EQ(ExeDM()->BoardWidth, 400);
  EXPECT_EQ(ExeDM()->BoardHeight, 300);
  EXPECT_TRUE(Window().Redraw().synthesiseMove);
}

TEST_F(RepaintTest, AHeightOfZeroIsRecordedAsOneAndRepaintsNothing) {
  AddBox(kindShape, 40, 40, kCornerBoxX, kCornerBoxY, 0, 0x505050);
  ListThePage();
  const BoardViewTransform before = ViewTransform();
  Window().setMinimumSize(0, 0);
  Window().resize(300, 0);
  ASSERT_EQ(Window().height(), 0);
  EXPECT_EQ(Window().Redraw().clientWidth, 300);
  EXPECT_EQ(Window().Redraw().clientHeight, 1);
  EXPECT_EQ(Window().Redraw().displayList.size(), 2u) << "the list is kept";
  EXPECT_EQ(ViewTransform().scaleY, before.scaleY) << "the view is kept";
  EXPECT_EQ(ExeDM()->BoardHeight, 540);
}

TEST_F(RepaintTest, TheMaximiseButtonComesAndGoesAcross100Pixels) {
  TMainForRunF& window = Window();
  struct Step {
    int32_t width;
    bool maximisable;
  } steps[] = {{150, true}, {99, false}, {100, true}, {60, false}};
  for (const Step& s : steps) {
    window.resize(s.width, 200);
    EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint), s.maximisable) << s.width;
    EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint), s.maximisable) << s.width;
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowSystemMenuHint)) << s.width;
    EXPECT_TRUE(window.isVisible()) << s.width;
  }
}

// --- Display changes ---

TEST_F(RepaintTest, AScreenChangeIsRememberedAsADisplayChange) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  Window().displayChanged = false;
  Q_EMIT screen->geometryChanged(screen->geometry());
  EXPECT_TRUE(Window().displayChanged);
}

}  // namespace
}  // namespace quillory::repaint_test
