// The tool bar's behaviour: showing and hiding by the pointer watch on the test clock, moving the bar to
// the edge the dialog button is dropped on, recording parts repainted with the bar, and the hint texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Obj.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::toolbarshow_test {
namespace {

// Window, pointer and button state as plain fields, which the tests change between two passes of
// the watch. The client area and the board rectangle are both 1000 x 600 at the start, so client
// and board coordinates agree.
class BarShell final : public NullShellServices {
 public:
  bool IsBoardWindowShown() override { return true; }
  std::pair<int32_t, int32_t> CursorClientPos() override { return pointer; }
  std::pair<int32_t, int32_t> ClientSize() override { return {1000, 600}; }
  bool PointerButtonHeld() override { return held; }
  uint32_t LastPointerMoveTick() override { return lastMove; }
  bool IsBoardWindowActive() override { return active; }
  bool IsSettingsDialogVisible() override { return settingsShown; }
  bool IsDesktopOverlayPage(int32_t) override { return desktopPage; }
  TRect GetBoardRect() override { return boardRect; }

  // The pointer starts in the middle of the board, away from the edges where a bar may stand.
  std::pair<int32_t, int32_t> pointer{500, 300};
  bool held = false;
  uint32_t lastMove = 0;
  bool active = true;
  bool settingsShown = false;
  bool desktopPage = false;
  TRect boardRect{0, 0, 1000, 600};
};

// Supplies the selected part. Null means that nothing is selected, which the cursor hiding and the
// hint texts treat differently from a selection.
class BarRun final : public NullRunServices {
 public:
  TObj* ActivePart() override { return active; }
  TObj* active = nullptr;
};

class BarEngine final : public TKRExeDM {
 public:
  using TKRExeDM::InvalidateRect;
  // Collects the areas in call order, so back() is the latest repaint request. Overriding one
  // overload hides the others of that name, which is why the using declaration above brings them
  // back.
  void InvalidateRect(const TRect& rect) override { invalidated.push_back(rect); }
  void ClearFeedback() override {
    ++feedbackEnded;
    // This override replaces the base method, so it has to reset the kind itself; the watch would
    // otherwise still find a feedback running.
    FeedbackKind = 0;
  }
  std::vector<TRect> invalidated;
  int32_t feedbackEnded = 0;
};

// A 1000 x 600 board; the standard bar (14 buttons, bottom centre) shown.
class BarTest : public ::testing::Test {
 protected:
  // The steps build on one another: the pages exist before the board starts, the view has its size
  // before the bar is laid out, and the bar is forced on so that no earlier state holds it back.
  // The recorded repaints are cleared last, so the tests see just their own.
  BarTest() {
    root->width = 1000;
    root->height = 600;
    while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
    engine.StartBoard(root.get());
    engine.ResizeView(nullptr, {0, 0, 1, 1}, 1000, 600);
    engine.ShowToolbar(true, true);
    engine.invalidated.clear();
  }
  // One pass of the watch with the pointer at (x, y). Advancing the clock changes nothing by
  // itself; showing and hiding happen in such a pass.
  void Check(int32_t x, int32_t y) {
    shell.pointer = {x, y};
    engine.CheckToolbarAutoShow();
  }

  // The clock and both services come before the engine and therefore outlive it, and so does the
  // root object that the engine was started on.
  testing::ManualClock clock;
  BarShell shell;
  BarRun run;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  BarEngine engine;
};

// --- Automatic showing and hiding ---

struct AutoCase {
  const char* name;
  int32_t mode;
  uint32_t hideAfter;
};

class AutoHide : public BarTest, public ::testing::WithParamInterface<AutoCase> {};

// Time runs from the last pass inside the zone. With a limit of 1000 the passes outside come after
// 0, 999 and 1001 ms: the first two leave the bar shown, the third hides it.
TEST_P(AutoHide, HidesOnceTheTimeAfterLeavingTheZonePassedAndShowsAtOnceOnReturn) {
  const AutoCase& c = GetParam();
  engine.Settings.ToolbarDisplayMode = c.mode;
  Check(500, 590);  // on the bottom bar's zone
  ASSERT_TRUE(engine.ToolbarShown);
  Check(500, 100);
  clock.Advance(c.hideAfter - 1);
  Check(500, 100);
  EXPECT_TRUE(engine.ToolbarShown) << "a check outside the zone does not restart the time";
  // Brings the total to hideAfter + 1. If the pass just before had restarted the time, merely 2 ms
  // would have gone by and the bar would stay.
  clock.Advance(2);
  Check(500, 100);
  EXPECT_FALSE(engine.ToolbarShown);
  EXPECT_EQ(engine.Settings.ToolbarDisplayMode, c.mode) << "hiding by itself is not forced";
  // Row 599 is the last one of the board and belongs to the zone. One pass is enough to show the
  // bar again, without a delay.
  Check(500, 599);
  EXPECT_TRUE(engine.ToolbarShown);
}

INSTANTIATE_TEST_SUITE_P(Modes, AutoHide,
                         ::testing::Values(AutoCase{"OneSecond", 2, 1000}, AutoCase{"ThreeSeconds", 3, 3000},
                                           AutoCase{"FiveSeconds", 4, 5000},
                                           AutoCase{"SevenSeconds", 5, 7000},
                                           AutoCase{"TemporaryInHiddenMode", 0x101, 1000},
                                           AutoCase{"TemporaryInThreeSecondMode", 0x103, 1000},
                                           AutoCase{"TemporaryInAlwaysMode", 0x100, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// In modes 0 and 1 the watch neither hides a shown bar, even after a minute outside the zone, nor
// shows a hidden one with the pointer inside it. Both directions use unforced calls to set the
// starting state.
TEST_F(BarTest, ModesWithoutAutomaticShowingLeaveTheBarAlone) {
  for (const int32_t mode : {0, 1}) {
    engine.Settings.ToolbarDisplayMode = mode;
    engine.ShowToolbar(true, false);
    Check(500, 100);
    clock.Advance(60000);
    Check(500, 100);
    EXPECT_TRUE(engine.ToolbarShown) << mode;
    engine.ShowToolbar(false, false);
    Check(500, 590);
    EXPECT_FALSE(engine.ToolbarShown) << mode;
  }
}

// Forcing the bar on strips the 0x100 mark, so 0x101 becomes 1. Mode 1 has no automatic hiding,
// hence the bar still stands after 5 seconds, where the temporary showing would have ended after
// 1.
TEST_F(BarTest, AForcedShowEndsTheTemporaryShowing) {
  engine.Settings.ToolbarDisplayMode = 0x101;
  engine.ShowToolbar(true, true);
  EXPECT_EQ(engine.Settings.ToolbarDisplayMode, 1);
  Check(500, 100);
  clock.Advance(5000);
  Check(500, 100);
  EXPECT_TRUE(engine.ToolbarShown);
}

// The two conditions work differently. The pointer is in the zone both times, yet neither an open
// settings dialog nor an inactive window lets the bar appear; an inactive window still lets a
// shown bar run out its time.
TEST_F(BarTest, NoAutomaticChangeWhileTheSettingsDialogShowsOrInAnInactiveWindow) {
  engine.Settings.ToolbarDisplayMode = 2;
  engine.ShowToolbar(false, false);
  shell.settingsShown = true;
  Check(500, 590);
  EXPECT_FALSE(engine.ToolbarShown);
  shell.settingsShown = false;
  shell.active = false;
  Check(500, 590);
  EXPECT_FALSE(engine.ToolbarShown) << "an inactive window does not show a hidden bar";
  engine.ShowToolbar(true, false);
  Check(500, 100);
  clock.Advance(1001);
  Check(500, 100);
  EXPECT_FALSE(engine.ToolbarShown) << "but hides a shown one";
}

// A pass with the button held does two things: it keeps the bar although 5 seconds have gone by,
// and it restarts the time. The pass right after the release therefore finds 0 ms elapsed, and the
// bar needs another 1001 ms to go.
TEST_F(BarTest, AHeldButtonKeepsTheBarAndItsTime) {
  engine.Settings.ToolbarDisplayMode = 2;
  Check(500, 590);
  shell.held = true;
  clock.Advance(5000);
  Check(500, 100);
  EXPECT_TRUE(engine.ToolbarShown);
  shell.held = false;
  Check(500, 100);
  EXPECT_TRUE(engine.ToolbarShown) << "the held check refreshed the show time";
  clock.Advance(1001);
  Check(500, 100);
  EXPECT_FALSE(engine.ToolbarShown);
}

// One pointer place and whether a hidden bar at the given position must appear there.
struct ZoneCase {
  const char* name;
  int32_t position;
  int32_t x, y;
  bool shows;
};

// The zone is a strip along the whole edge, not just the part that holds buttons: x = 10 shows a
// bottom bar that stands in the centre. A two-sided bar has such a strip on both vertical edges,
// and places outside the board belong to none.
TEST_F(BarTest, TheZoneReachesFromTheBarsEdgeToItsFirstButton) {
  const ZoneCase cases[] = {{"bottom bar, low", 11, 10, 590, true},
                            {"bottom bar, middle", 11, 500, 300, false},
                            {"top bar, high", 13, 990, 5, true},
                            {"top bar, low", 13, 990, 400, false},
                            {"right bar", 0, 995, 10, true},
                            {"right bar, left side", 0, 5, 10, false},
                            {"left bar", 3, 5, 590, true},
                            {"two-sided bar, right edge", 4, 995, 300, true},
                            {"two-sided bar, middle", 4, 500, 300, false},
                            {"outside the board", 11, 500, 700, false},
                            {"two-sided vertical centre, left", 8, 3, 3, true}};
  for (const ZoneCase& c : cases) {
    engine.Settings.ToolbarPosition = c.position;
    engine.Settings.ToolbarDisplayMode = 2;
    // The forced show lays the bar out for the new position and lifts an earlier forced hiding.
    // The hiding that follows is unforced, so the pointer watch may bring the bar back.
    engine.ShowToolbar(true, true);
    engine.ShowToolbar(false, false);
    Check(c.x, c.y);
    EXPECT_EQ(engine.ToolbarShown, c.shows) << c.name;
  }
}

// The pointer stands where mode 2 would normally show the bar at once, but a forced hiding holds.
// The hidden bar also takes no clicks: ButtonAt finds no button at a place where the bar stood.
TEST_F(BarTest, ForcedHidingKeepsTheZoneFromShowingTheBar) {
  engine.Settings.ToolbarDisplayMode = 2;
  engine.ShowToolbar(false, true);
  Check(500, 595);
  EXPECT_FALSE(engine.ToolbarShown);
  EXPECT_EQ(engine.ButtonAt(500, 595), kNoButton);
}

// The cursor disappears once more than 1000 ms have passed since the last movement, so 1001 hides
// it and exactly 1000 does not. The other cases wait 5 seconds and name one condition each that
// keeps it visible.
TEST_F(BarTest, TheCursorHidesAfterASecondWithoutMovement) {
  struct CursorCase {
    const char* name;
    uint32_t sinceMove;
    uint8_t flags;
    bool selected, held;
    std::pair<int32_t, int32_t> at;
    bool hidden;
  };
  TObj* part = TObj::CreateChild(*root, "Part", kindControl, 0);
  // The last case has x = 1000, the first column outside a client area 1000 pixels wide.
  const CursorCase cases[] = {{"still", 1001, 0, false, false, {10, 10}, true},
                              {"just a second", 1000, 0, false, false, {10, 10}, false},
                              {"switched off", 5000, kFlagNoCursorHiding, false, false, {10, 10}, false},
                              {"a part selected", 5000, 0, true, false, {10, 10}, false},
                              {"button held", 5000, 0, false, true, {10, 10}, false},
                              {"outside the window", 5000, 0, false, false, {1000, 10}, false}};
  for (const CursorCase& c : cases) {
    // The shell keeps the cursor between cases, so it is set back here; a cursor hidden by the
    // case before would otherwise spoil the next.
    shell.SetBoardCursor(ShellServices::BoardCursor::Default);
    // Unsigned arithmetic wraps, so the difference to the current tick is still sinceMove when the
    // clock stands at less than that.
    shell.lastMove = static_cast<uint32_t>(clock.now) - c.sinceMove;
    engine.Settings.FlagsB = c.flags;
    run.active = c.selected ? part : nullptr;
    shell.held = c.held;
    Check(c.at.first, c.at.second);
    EXPECT_EQ(shell.CurrentCursor() == ShellServices::BoardCursor::Hidden, c.hidden) << c.name;
  }
}

// Kind 3 lives 3 seconds and kind 6 lives 10. The feedback is still there 1 ms before its time and
// ends on the exact millisecond, unlike the cursor, which needs more than its limit.
TEST_F(BarTest, AToolFeedbackEndsAfterItsTime) {
  for (const auto& [kind, life] : {std::pair<uint8_t, uint32_t>{3, 3000}, {6, 10000}}) {
    engine.FeedbackKind = kind;
    engine.FeedbackStartTick = static_cast<uint32_t>(clock.now);
    engine.feedbackEnded = 0;
    clock.Advance(life - 1);
    engine.CheckToolbarAutoShow();
    EXPECT_EQ(engine.feedbackEnded, 0) << int{kind};
    clock.Advance(1);
    engine.CheckToolbarAutoShow();
    EXPECT_EQ(engine.feedbackEnded, 1) << int{kind};
  }
}

// Hiding the bar must mark recording parts for repainting. The search goes into nested parts,
// since Rec lies inside Frame, but it stays on the current page and passes over parts of other
// kinds.
TEST_F(BarTest, ShowingAndHidingRepaintRecordingPartsAndHidingEndsTheFeedback) {
  TObj* frame = TObj::CreateChild(*root, "Frame", kindControl, 0);
  frame->InsertPage(0, "", -1);
  TObj* recording = TObj::CreateChild(*frame, "Rec", kindRecording, 0);
  TObj* other = TObj::CreateChild(*frame, "Other", kindControl, 0);
  TObj* elsewhere = TObj::CreateChild(*root, "Later", kindRecording, 1);
  // Creating and inserting parts may leave change flags behind, so they are cleared to show just
  // what the hiding sets.
  for (TObj* part : {frame, recording, other, elsewhere}) part->changeFlags = 0;
  engine.ShowToolbar(false, false);
  EXPECT_EQ(engine.feedbackEnded, 1);
  EXPECT_EQ(recording->changeFlags & 1, 1);
  EXPECT_EQ(other->changeFlags, 0);
  EXPECT_EQ(elsewhere->changeFlags, 0) << "a recording part of another page";
  // A call that asks for the state the bar is already in does nothing, so the count stays at 1.
  engine.ShowToolbar(false, false);
  EXPECT_EQ(engine.feedbackEnded, 1) << "no change, nothing ended";
}

TEST_F(BarTest, RebuildingRepaintsTheWholeBar) {
  engine.RebuildToolbar();
  ASSERT_FALSE(engine.invalidated.empty());
  const TRect& area = engine.invalidated.back();
  // A slot that equals its intersection with the area lies wholly inside it. Slots 0 and 13 are
  // the two ends of the 14 buttons, so the area spans the bar.
  for (int32_t slot : {0, 13}) EXPECT_EQ(Intersect(area, engine.ButtonRects[slot]), engine.ButtonRects[slot]);
  EXPECT_TRUE(engine.ButtonFaces[13][0] != nullptr) << "faces built";
}

// --- Moving the bar by dragging ---

// Five buttons of size code 4 (50 pixels) on a 1000 x 600 board. The drop points lie where the nearest
// position's second button would have its top-left corner, half a button down and right.
struct DragCase {
  int32_t current;
  int32_t x, y;
  int32_t result;
};

// A drop on a one-sided vertical bar's own place makes it two-sided with the same alignment: 0 to
// 4, 1 to 5, 6 to 8. On a two-sided bar's own alignment it leaves the bar on the opposite edge: 4
// dropped on the right gives 2, on the left 0. Another alignment keeps it two-sided, as 5 to 4. A
// horizontal bar dropped on its own place becomes 4, and a drop far off the board changes nothing.
TEST_F(BarTest, DroppingTheDialogButtonChoosesTheNearestEdge) {
  // 975 is the middle of a 50-pixel column on the right edge. The heights are where the second
  // button starts, with half a button kept free at the end: 600 - 25 - 250 + 50 = 375 aligned to
  // the bottom, 25 + 50 = 75 to the top, and 300 - 125 + 50 = 225 centred.
  constexpr int32_t f0x = 975, f0y = 375, f1y = 75, f6y = 225;
  const DragCase cases[] = {{0, f0x, f0y, 4},  {4, f0x, f0y, 2},    {5, f0x, f0y, 4},  {8, f0x, f0y, 4},
                            {11, f0x, f0y, 0}, {1, f0x, f1y, 5},    {5, f0x, f1y, 3},  {4, f0x, f1y, 5},
                            {2, 25, f0y, 4},   {4, 25, f0y, 0},     {3, 25, f1y, 5},   {5, 25, f1y, 1},
                            {6, f0x, f6y, 8},  {8, f0x, f6y, 7},    {4, f0x, f6y, 8},  {7, 25, f6y, 8},
                            {8, 25, f6y, 6},   {5, 25, f6y, 8},     {11, 425, 575, 4}, {4, 425, 575, 11},
                            {9, 425, 25, 14},  {14, 425, 25, 4},    {12, 775, 25, 4},  {0, 75, 575, 10},
                            {10, 775, 575, 9}, {3, 20000, 20000, 3}};
  for (const DragCase& c : cases)
    EXPECT_EQ(TKRExeDM::ToolbarEdgeAt({0, 0, 1000, 600}, 5, 4, c.current, c.x, c.y), c.result)
        << "from " << c.current << " dropped at " << c.x << "," << c.y;
}

// Dropping bar 0 on its own place gives the two-sided position 4. The whole board is repainted,
// since the old and the new bar can lie on different edges.
TEST_F(BarTest, DraggingStoresThePositionAndRepaintsTheBoard) {
  engine.Settings.ButtonCount = 5;
  engine.Settings.ToolbarPosition = 0;
  engine.DragToolbarToEdge(975, 375);
  EXPECT_EQ(engine.Settings.ToolbarPosition, 4);
  ASSERT_FALSE(engine.invalidated.empty());
  EXPECT_EQ(engine.invalidated.back(), (TRect{0, 0, 1000, 600}));
  EXPECT_GT(engine.ButtonRects2[0].left, 900) << "laid out again: the mirror bar stands on the right";

  // Cleared so that the drop far outside can be shown to cause no repaint as well as no move.
  engine.invalidated.clear();
  engine.Settings.ToolbarPosition = 14;
  engine.DragToolbarToEdge(20000, 20000);
  EXPECT_EQ(engine.Settings.ToolbarPosition, 14);
  EXPECT_TRUE(engine.invalidated.empty());

  // With no buttons there is no bar to move, so a drop that worked with five buttons leaves the
  // position alone.
  engine.Settings.ButtonCount = 0;
  engine.DragToolbarToEdge(975, 375);
  EXPECT_EQ(engine.Settings.ToolbarPosition, 14) << "no buttons, no move";
}

// The same drop is judged against two areas. On the 1000 x 600 board the nearest anchor is that of
// the centred top bar, at (425, 25). In an area of 500 x 300 the right bar's anchor is (475, 75)
// itself: five buttons and the two half-button margins fill the height of 300 exactly, so its
// three alignments coincide there and position 0 is the one returned.
TEST_F(BarTest, OnATransparentPageTheWindowsBoardAreaCounts) {
  engine.Settings.ButtonCount = 5;
  engine.Settings.ToolbarPosition = 11;
  engine.DragToolbarToEdge(475, 75);
  EXPECT_EQ(engine.Settings.ToolbarPosition, 14) << "the top bar's anchor of the whole board";
  engine.Settings.ToolbarPosition = 11;
  shell.desktopPage = true;
  shell.boardRect = {0, 0, 500, 300};
  engine.DragToolbarToEdge(475, 75);
  EXPECT_EQ(engine.Settings.ToolbarPosition, 0) << "the right bar of the smaller area";
}

// --- Hint texts ---

constexpr const char* kFigure =
    "作図はドラッグで図形を作成するか１点ごとのｸﾘｯｸで図形を作ります。1点ごとのｸﾘｯｸの場合は図形を閉じるか同じ"
    "点のｸﾘｯｸで終了です。最初のﾄﾞﾗｯｸﾞは円や四角を作成します。作図中のﾄﾞﾗｯｸﾞは進行方向ならば作図終了または矢印"
    "を作成,内側なら円弧,手前なら取り消しになります。";
// Shared by the pen button's hint and the hint without a button, which must use the same wording.
// The texts are compared byte for byte, so half-width characters and line breaks count.
constexpr const char* kBucket =
    "ﾊﾞｹﾂのｸﾘｯｸは範囲を塗ります。ただし、範囲が画面の半分以上の場合は塗りません。すでに同じ色で塗っていた場合"
    "は透明にします。ﾄﾞﾗｯｸﾞで閉じた形やＬ字形での四角、まっすぐな直線も塗れます。\n\n。Ｌ字型にﾄﾞﾗｯｸﾞすること"
    "で四角を描画してﾃｷｽﾄや背景等を隠すことや、同じ色のﾊﾞｹﾂでｸﾘｯｸして一度に透明にする使い方も出来ます。";

// These hints depend on the button id alone, not on settings, the current tool or a part. The line
// break after the button's name is part of the text.
TEST_F(BarTest, FixedButtonHintsAreExact) {
  const std::pair<uint8_t, const char*> hints[] = {
      {0,
       "記録 ﾎﾞﾀﾝ "
       "(F5ｷｰ)"
       "\n記録の開始と終了です。記録中は記録時間が表示されます。専用プレーヤーで再生や部品として配置してクリ"
       "ックで再生が出来ます。"},
      {1,
       "ﾀﾞｲｱﾛｸﾞ ﾎﾞﾀﾝ "
       "(Escｷｰ)\n保存,終了等を行うﾀﾞｲｱﾛｸﾞを開きます。ﾎﾞﾀﾝを内側や上下にﾄﾞﾗｯｸﾞして表示位置を変更出来ます。"},
      {2,
       "虫眼鏡ﾎﾞﾀﾝ "
       "(F4ｷｰ)"
       "\n斜めや範囲をﾄﾞﾗｯｸﾞして拡大表示を開始します。拡大中のこのﾎﾞﾀﾝのｸﾘｯｸで拡大解除になります。拡大中に虫"
       "眼を鏡選択してﾄﾞﾗｯｸﾞで拡大範囲の移動が出来ます。このﾎﾞﾀﾝのﾄﾞﾗｯｸﾞでグリッド表示が変わります。"},
      {3,
       "はさみﾎﾞﾀﾝ "
       "(F6ｷｰ)"
       "\nはさみで範囲を囲むかＬ字で切取りが出来ます。直線ﾄﾞﾗｯｸﾞは部品やﾍﾟｰｼﾞを分割します。部品枠内のｸﾘｯｸで固"
       "定中の部品を含めての選択が出来ます。"},
      {4,
       "矢印ﾎﾞﾀﾝ "
       "(F7ｷｰ)"
       "\n部品の移動や操作が出来ます。透明表示中のｱﾌﾟﾘｹｰｼｮﾝ操作も可能です。このﾎﾞﾀﾝのｸﾘｯｸで編集ﾀﾞｲｱﾛｸﾞを表示"
       "します。"},
      {11, "前ﾍﾟｰｼﾞﾎﾞﾀﾝ (PageUp,BackSpaceｷｰ)\n１つ前のﾍﾟｰｼﾞに戻ります。先頭ﾍﾟｰｼﾞより前には戻りません。"},
      {12,
       "ﾍﾟｰｼﾞ番号ﾎﾞﾀﾝ\nページ一覧が表示されページの追加や削除が出来ます。アニメーション中や固定中は緑や赤で表"
       "示されます。"},
      {13,
       "次ﾍﾟｰｼﾞﾎﾞﾀﾝ "
       "(PageDown,Space,Enterｷｰ)"
       "\n次のページに進みます。右クリックで前のページに戻ります。ページがない場合は新しく追加されます。"},
      {66, "元に戻す (Ctrl+Zｷｰ)\nひとつ前に戻します。ﾎﾞﾀﾝを大きくﾄﾞﾗｯｸﾞして連続で元に戻すことも出来ます。"},
      {67,
       "やり直す "
       "(Ctrl+Yｷｰ)"
       "\n元に戻すで戻した操作をやり直します。ﾎﾞﾀﾝを大きくﾄﾞﾗｯｸﾞして連続でやり直すことも出来ます。"}};
  for (const auto& [id, text] : hints) {
    engine.BuildToolHint(id, nullptr, 500, 300);
    EXPECT_EQ(engine.HintText, text) << int{id};
  }
}

// The hint is put together in a fixed order: the basic use, the page turning if swiping is
// enabled, the sentence for a click on the button, and the closing remark. Actions 1 and 2 have
// different sentences, the first speaking of a click while the button is selected; action 0 adds
// none.
TEST_F(BarTest, TheEraserButtonsHintFollowsItsSettings) {
  const std::string head =
      "消しゴムﾎﾞﾀﾝ (F8ｷｰ)\nジグザクや上下ﾄﾞﾗｯｸﾞで書いたものを消します。部品の移動や操作が出来ます。";
  const std::string turn =
      "消しｺﾞﾑを大きく左右にﾄﾞﾗｯｸﾞでﾍﾟｰｼﾞを送ります。左右のﾄﾞﾗｯｸﾞを戻してページ削除・追加・同じページボタンを"
      "表示します。";
  const std::string tail = "\n\n消しゴムの動作はﾀﾞｲｱﾛｸﾞの設定で変更出来ます。";
  struct EraserCase {
    bool swipe;
    int32_t action;
    std::string text;
  };
  const EraserCase cases[] = {{false, 0, head + tail},
                              {true, 0, head + turn + tail},
                              {true, 1, head + turn + "選択中のﾎﾞﾀﾝのｸﾘｯｸで全てｸﾘｱです。" + tail},
                              {false, 2, head + "ﾎﾞﾀﾝのｸﾘｯｸで全てｸﾘｱです。" + tail}};
  for (const EraserCase& c : cases) {
    engine.Settings.SwipeEnabled = c.swipe;
    engine.Settings.EraserButtonAction = c.action;
    engine.BuildToolHint(5, nullptr, 500, 300);
    EXPECT_EQ(engine.HintText, c.text) << c.swipe << " " << c.action;
  }
}

// Two sources meet in this text. The key comes from the button asked about, ids 6 to 10 standing
// for F9 to F13, but the explanation follows the kind of the current tool. So button 7 describes
// figures here although the kind was set for tool 6.
TEST_F(BarTest, PenButtonHintsNameTheKeyAndTheCurrentToolsKind) {
  const std::string draw = "画面内をﾄﾞﾗｯｸﾞして描画します。";
  const std::string dialog = "選択中のこのﾎﾞﾀﾝのｸﾘｯｸで色や種類のﾀﾞｲｱﾛｸﾞが表示されます。";
  struct PenCase {
    uint8_t id;
    uint8_t kind;  // of the current tool, pen 0
    int32_t options;
    std::string text;
  };
  const PenCase cases[] = {{6, 1, 0, "ﾍﾟﾝ・ﾊﾞｹﾂﾎﾞﾀﾝ (F9ｷｰ)\n" + draw + dialog},
                           {9, 1, kOptNoPanelOnReclick, "ﾍﾟﾝ・ﾊﾞｹﾂﾎﾞﾀﾝ (F12ｷｰ)\n" + draw},
                           {10, 1, 0, "ﾍﾟﾝ・ﾊﾞｹﾂﾎﾞﾀﾝ (F13ｷｰ)\n" + draw + dialog},
                           {7, 6, 0, std::string("ﾍﾟﾝ・ﾊﾞｹﾂﾎﾞﾀﾝ (F10ｷｰ)\n") + kFigure},
                           {8, 7, 0, std::string("ﾍﾟﾝ・ﾊﾞｹﾂﾎﾞﾀﾝ (F11ｷｰ)\n") + kBucket}};
  // Makes tool 6 the current one, whose kind the loop then changes through PenKind[6].
  engine.SwitchTool(6);
  for (const PenCase& c : cases) {
    engine.Settings.PenKind[6] = c.kind;
    engine.Settings.OperationFlags = c.options;
    engine.BuildToolHint(c.id, nullptr, 500, 300);
    EXPECT_EQ(engine.HintText, c.text) << int{c.id};
  }
}

// With no button under the pointer the tool decides, together with the part below the pointer, the
// options and the page. Combinations without advice give an empty text, not the previous one.
TEST_F(BarTest, ToolHintsWithoutAButton) {
  TObj* part = TObj::CreateChild(*root, "Part", kindControl, 0);
  const std::string eraser = "消しｺﾞﾑは近くに描画があれば消しなければ移動や操作を行います。";
  const std::string turn = "消しｺﾞﾑを大きく左右にﾄﾞﾗｯｸﾞでﾍﾟｰｼﾞを送ります。";
  const std::string click = "ｸﾘｯｸはﾍﾟﾝの切替えﾎﾞﾀﾝを表示します。";
  const std::string enclose =
      "ﾍﾟﾝで囲んだ場合は切り取りや削除ﾎﾞﾀﾝ、描画がない部分のｸﾘｯｸはﾍﾟﾝの切替えﾎﾞﾀﾝを表示します。";
  struct ToolCase {
    const char* name;
    uint8_t tool;
    uint8_t kind;
    int32_t options;
    bool swipe, transparent, onPart;
    std::string text;
  };
  // The eraser's text grows by one sentence for swiping and one for the click option, and vanishes
  // over a part. The arrow speaks up just on a transparent page, with the click option set and no
  // part below. The figure text has two line breaks at its end here, which the button's hint
  // lacks.
  const ToolCase cases[] = {
      {"magnifier", 2, 1, 0, true, false, true,
       "虫眼鏡のﾄﾞﾗｯｸﾞは拡大する範囲を選択します。拡大から戻るにはもう一度虫眼鏡ﾎﾞﾀﾝをｸﾘｯｸします。"},
      {"scissors", 3, 1, 0, true, false, false,
       "はさみで範囲を囲むかＬ字で切取りが出来ます。直線ﾄﾞﾗｯｸﾞは部品やﾍﾟｰｼﾞを分割します。部品枠内のｸﾘｯｸで選択"
       "や部品ﾀﾞｲｱﾛｸﾞの表示が出来ます。"},
      {"arrow on a transparent page", 4, 1, kOptClickShowsPenButtons, true, true, false,
       "矢印のｸﾘｯｸはﾍﾟﾝの切替えﾎﾞﾀﾝを表示します。透明表示部分の場合は２回ｸﾘｯｸで表示されます。"},
      {"arrow on an opaque page", 4, 1, kOptClickShowsPenButtons, true, false, false, ""},
      {"arrow without the option", 4, 1, 0, true, true, false, ""},
      {"arrow over a part", 4, 1, kOptClickShowsPenButtons, true, true, true, ""},
      {"eraser", 5, 1, 0, false, false, false, eraser},
      {"eraser turning pages, clicking", 5, 1, kOptClickShowsPenButtons, true, false, false,
       eraser + turn + click},
      {"eraser over a part", 5, 1, 0, true, false, true, ""},
      {"figure pen", 6, 6, 0, true, false, true, std::string(kFigure) + "\n\n"},
      {"bucket", 6, 7, 0, true, false, false, kBucket},
      {"pen with tool pop-up buttons", 6, 1, kOptToolPopupButtons, true, false, false, enclose},
      {"pen", 6, 1, 0, true, false, false, ""}};
  for (const ToolCase& c : cases) {
    engine.Tool = c.tool;
    engine.Settings.PenKind[6] = c.kind;
    engine.Settings.OperationFlags = c.options;
    engine.Settings.SwipeEnabled = c.swipe;
    shell.desktopPage = c.transparent;
    engine.BuildToolHint(kNoButton, c.onPart ? part : nullptr, 500, 300);
    EXPECT_EQ(engine.HintText, c.text) << c.name;
  }
}

// Order of precedence: a button comes first, then the selected part, then the tool. The
// selection's text replaces that of the scissors, yet button 40 still shows its caption while the
// part is selected.
TEST_F(BarTest, TheSelectedPartAndTheButtonsTakeOverTheToolsHint) {
  TObj* part = TObj::CreateChild(*root, "Part", kindControl, 0);
  run.active = part;
  engine.Tool = 3;
  engine.BuildToolHint(kNoButton, part, 500, 300);
  EXPECT_EQ(engine.HintText,
            "選択枠をﾄﾞﾗｯｸﾞで拡大や回転、選択枠の外から中を通って外にﾄﾞﾗｯｸﾞで部品の複写が出来ます。ﾍﾟｰｼﾞを変"
            "えて選択解除で別ﾍﾟｰｼﾞに複写が出来ます。");
  // Captions are stored by slot, not by id, so id 40 is placed in slot 20 and the count raised to
  // 21 to make that slot part of the bar.
  engine.Settings.ButtonIds[20] = 40;
  engine.Settings.ButtonCount = 21;
  engine.ButtonCaptions[20] = "Forty";
  engine.BuildToolHint(40, part, 500, 300);
  EXPECT_EQ(engine.HintText, "Forty") << "another button: its caption";
  engine.BuildToolHint(41, nullptr, 500, 300);
  EXPECT_EQ(engine.HintText, "") << "a button not on the bar has no caption";
  // Without a container the call returns before it touches HintText. This differs from having
  // nothing to say, where the text is emptied.
  engine.Container = nullptr;
  engine.HintText = "kept";
  engine.BuildToolHint(66, nullptr, 500, 300);
  EXPECT_EQ(engine.HintText, "kept") << "without a page container nothing changes";
}

// One overlay with its number of buttons, the index of the button the pointer is on, and the text
// expected for it.
struct OverlayCase {
  const char* name;
  uint8_t kind;
  int32_t count;
  int32_t button;
  std::string text;
};

// Overlay buttons win over the bar: id 66 is passed throughout, but its undo hint must not appear
// while the pointer is on an overlay button.
TEST_F(BarTest, OverlayButtonHints) {
  // The index alone does not settle the text. In kind 1 index 0 is the scissors among two buttons
  // but the pen when it stands alone, and in kind 3 the eraser has index 1 of two but index 0 of
  // three.
  const OverlayCase cases[] = {
      {"scissors of two", 1, 2, 0, "はさみに切り替えます。"},
      {"pen of two", 1, 2, 1, "ﾍﾟﾝに切り替えます。"},
      {"first of one reads as the pen", 1, 1, 0, "ﾍﾟﾝに切り替えます。"},
      {"arrow of two", 2, 2, 0, "矢印に切り替えます。"},
      {"arrow, eraser, pen: eraser", 3, 2, 1, "消しｺﾞﾑに切り替えます。"},
      {"arrow, eraser, pen: first of three", 3, 3, 0, "消しｺﾞﾑに切り替えます。"},
      {"arrow, eraser, pen: last of three", 3, 3, 2, "ﾍﾟﾝに切り替えます。"},
      {"cut", 4, 2, 1,
       "範囲を切り取り部品にします。描画があれば描画のみを切り取ります。囲んだ部品も切り取ります。"},
      {"figure", 5, 2, 0, "開始と終了の位置が近い折り返しの直線を図形にします。"},
      {"new page", 8, 3, 0, "新しいページを追加します。"},
      {"same page", 8, 3, 1, "同じページを追加します。"},
      {"delete page", 8, 3, 2, "ページを削除します。"},
      {"next pen", 9, 1, 0, "次のペンに切り替えます。"},
      {"link animation", 10, 1, 0, "リンク先をたどったアニメーションを開始します。"}};
  for (const OverlayCase& c : cases) {
    engine.FeedbackKind = c.kind;
    engine.FeedbackButtonCount = c.count;
    // Buttons 50 wide stand 100 apart, and the pointer is put 10 pixels into the chosen one:
    // button 2 spans 200 to 250 and is hit at x = 210.
    for (int32_t i = 0; i < c.count; ++i) engine.FeedbackButtonRects[i] = {100 * i, 0, 100 * i + 50, 50};
    engine.BuildToolHint(66, nullptr, 100 * c.button + 10, 10);
    EXPECT_EQ(engine.HintText, c.text) << c.name;
  }
}

// The texts of the part's pop-up describe what a click will do, so they depend on the state of the
// selected part and on how many buttons there are.
TEST_F(BarTest, PartPopupHintsNeedASelectedPart) {
  TObj* part = TObj::CreateChild(*root, "Part", kindControl, 0);
  engine.FeedbackKind = 6;
  engine.FeedbackButtonCount = 5;
  for (int32_t i = 0; i < 5; ++i) engine.FeedbackButtonRects[i] = {100 * i, 0, 100 * i + 50, 50};
  engine.Tool = 3;
  // The pointer is on button 2. With no part selected the text is emptied and does not fall back
  // to the hint of the scissors, tool 3.
  engine.BuildToolHint(kNoButton, nullptr, 210, 10);
  EXPECT_EQ(engine.HintText, "") << "no selected part: the text becomes empty";
  run.active = part;
  struct PopupCase {
    const char* name;
    int32_t button, count;
    uint8_t layer, mouse;
    bool hidden;
    std::string text;
  };
  // Button 0 steps through three states: flags 2 offer to fix the part, 6 offers to make it
  // transparent as well, and 6 on a hidden part offers movement again. Button 1 offers the
  // opposite of the current mouse mode. With six buttons, indexes 3 and 4 mean child parts and
  // drawing on top; with five they mean drawing into the background and deleting.
  const PopupCase cases[] = {
      {"locked", 0, 5, 2, 0, false, "移動なしにします。"},
      {"hidden", 0, 5, 6, 0, true, "移動ありにします。"},
      {"movable", 0, 5, 6, 0, false, "移動なしのままで透明にします。"},
      {"reacts", 1, 5, 2, 1, false, "操作なしにします。"},
      {"inert", 1, 5, 2, 0, false, "操作ありにします。"},
      {"dialog", 2, 5, 2, 0, false, "部品ダイアログを表示します。ページ追加や色の変更等が出来ます。"},
      {"child parts", 3, 6, 2, 0, false, "子部品を配置します。親部品から独立して動かせるようになります。"},
      {"draw into the background", 3, 5, 6, 0, false, "部品を背景または親部品に描画して削除します。"},
      {"topmost", 4, 6, 2, 0, false, "部品を前面に描画して削除します。描画後は消しゴムで消せます。"},
      {"delete", 4, 5, 2, 0, false, "選択中の部品を削除します。"}};
  for (const PopupCase& c : cases) {
    engine.FeedbackButtonCount = c.count;
    // The sixth rectangle is filled in for all cases, but FeedbackButtonCount decides whether it
    // belongs to the pop-up.
    engine.FeedbackButtonRects[5] = {500, 0, 550, 50};
    part->anim.dragFlags = c.layer;
    part->anim.mouseModes = c.mouse;
    part->hidden = c.hidden;
    engine.BuildToolHint(kNoButton, nullptr, 100 * c.button + 10, 10);
    EXPECT_EQ(engine.HintText, c.text) << c.name;
  }
}

}  // namespace
}  // namespace quillory::toolbarshow_test
