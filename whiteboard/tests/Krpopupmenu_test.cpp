// The board's context menu: its items, the adaptation to the target part before it opens (enabling, ticks,
// captions, page items in columns), the handlers, the launchers of its board commands, the player's menu
// and the menu shown as a Qt menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "platform/Keys.h"
#include "platform/Serviceslot.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Boardmenuwatch.h"
#include "whiteboard/Krpopupmenu.h"

namespace quillory::krpopupmenu_test {
namespace {

using Log = std::vector<std::string>;

using testing::BoardMenuWatch;

// A null part logs as "none", so the expected log lines can tell a command posted without a part
// from one posted for a named part.
std::string NameOf(const TObj* part) { return part != nullptr ? part->name : "none"; }

// Stands in for the shell while a test runs. What the menu asks for goes into the shared log in
// call order, and the public fields are the answers it gives, which a test sets before a click or
// a popup.
class MenuShell final : public NullShellServices {
 public:
  explicit MenuShell(Log& log) : log_(log), installed_(this) {}
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    log_.push_back("post " + std::to_string(code) + " " + NameOf(part) + " " + std::to_string(parameter));
  }
  // The address differs from run to run, so the log line holds only the word "pointer" and the
  // value goes to the pointers list. Tests that care which object was passed compare that list
  // separately.
  void PostPointerCommand(int32_t code, TObj* part, const void* parameter) override {
    pointers.push_back(parameter);
    log_.push_back("post " + std::to_string(code) + " " + NameOf(part) + " pointer");
  }
  int32_t HintLevel() override { return hintLevel; }
  // The level is stored as well as logged, so the next HintLevel call sees it. The hint item's
  // switching from 0 to 5 and back depends on this.
  void SetHintLevel(int32_t level) override {
    hintLevel = level;
    log_.push_back("hint level " + std::to_string(level));
  }
  void PrintMItemClick() override { log_.push_back("print"); }
  void ShowHelpHintWindow() override { log_.push_back("help hint window"); }
  bool PageStateSnapshotActive() override { return snapshot; }
  void RestorePageStates() override { log_.push_back("restore page states"); }
  bool IsClosing() override { return closing; }
  int32_t WindowMode() override { return windowMode; }
  void FullScreenMItemClick() override { log_.push_back("full screen"); }

  std::vector<const void*> pointers;
  int32_t hintLevel = 0;
  bool snapshot = false;
  bool closing = false;
  int32_t windowMode = 0;

 private:
  Log& log_;
  // Declared after log_, so the service is installed only once the log reference is bound, and it
  // is the last member initialised. Members are destroyed in reverse order, so it also goes first.
  platform::ScopedService<ShellSlot, ShellServices> installed_;
};

// Stands in for the run services. Tests usually assign active directly, which leaves no log line,
// while a change made by the engine goes through SetActivePart and is logged.
class MenuRun final : public NullRunServices {
 public:
  explicit MenuRun(Log& log) : log_(log), installed_(this) {}
  TObj* ActivePart() override { return active; }
  void SetActivePart(TObj* part) override {
    active = part;
    log_.push_back("active " + NameOf(part));
  }
  bool IsPaused() override { return paused; }
  // Compares identity, not names or page numbers. With playing left null no part counts as
  // playing, since a reference has no null address.
  bool IsPagePlaying(TObj& part) override { return &part == playing; }
  // Only logs the call. The playing field keeps its value, so a part goes on being reported as
  // playing after the stop.
  void StopPlay(TObj& part, TObj*) override { log_.push_back("stop play " + part.name); }
  bool StopRequested() override { return stopRequested; }
  void TogglePause() override { log_.push_back("toggle pause"); }

  TObj* active = nullptr;
  TObj* playing = nullptr;
  bool paused = false;
  bool stopRequested = false;

 private:
  Log& log_;
  platform::ScopedService<RunSlot, RunServices> installed_;
};

class MenuDialogs final : public NullDialogsServices {
 public:
  explicit MenuDialogs(Log& log) : log_(log), installed_(this) {}
  bool HintEditVisible() override { return hintEditVisible; }
  void ToggleHintEdit(TObj* part) override { log_.push_back("toggle part information " + NameOf(part)); }
  bool FindObjVisible() override { return findVisible; }
  void ShowFindObj(bool show) override { log_.push_back(show ? "show search" : "hide search"); }
  void ShowAnimEdit(TObj& part) override { log_.push_back("animation window " + part.name); }
  void ShowConnectorEdit(TObj& part) override { log_.push_back("connector editor " + part.name); }
  void ShowColorDialog(TObj& part) override { log_.push_back("colour dialog " + part.name); }
  // The callback plays the user's part: it runs while the dialog is open, after the log line, and
  // can set the modes the engine finds when the dialog returns. An empty callback is skipped
  // because calling an empty std::function throws.
  void ShowBoardDialog() override {
    log_.push_back("board dialog");
    if (onBoardDialog) onBoardDialog();
  }
  void HintEditUpdateDisplay() override { log_.push_back("part information refreshed"); }

  bool hintEditVisible = false;
  bool findVisible = false;
  std::function<void()> onBoardDialog;

 private:
  Log& log_;
  platform::ScopedService<DialogsSlot, DialogsServices> installed_;
};

class MenuJournal final : public NullJournalServices {
 public:
  explicit MenuJournal(Log& log) : log_(log), installed_(this) {}
  void UndoRecordConnectors(TObj& part, TObj*) override {
    log_.push_back("undo record connectors " + part.name);
  }
  void NotifyConnectorsChanged(TObj& part, TObj*) override {
    log_.push_back("connectors changed " + part.name);
  }
  // Logs just the two widths, new before old, so a view that goes from 100..400 to 0..600 reads
  // "view 600 from 300". The remaining arguments are not checked by these tests.
  void NotifyViewChanged(const TRect& view, int32_t, int32_t, TObj*, const TRect& old) override {
    log_.push_back("view " + std::to_string(view.Width()) + " from " + std::to_string(old.Width()));
  }

 private:
  Log& log_;
  platform::ScopedService<JournalSlot, JournalServices> installed_;
};

class MenuDocfiles final : public NullDocfilesServices {
 public:
  explicit MenuDocfiles(Log& log) : log_(log), installed_(this) {}
  void ShowHelp() override { log_.push_back("help"); }

 private:
  Log& log_;
  platform::ScopedService<DocfilesSlot, DocfilesServices> installed_;
};

// Member order matters here. The log comes first because the fakes hold references to it, and the
// clock, the fakes and the host come before the engine, so they exist when it is built and outlive
// it.
class KRPopupMenuTest : public ::testing::Test {
 protected:
  // Every test starts with the one-page board as the container, a child part whose page 0 is
  // called "Cover", and a screen 600 pixels high, which gives page columns of about 30 rows.
  KRPopupMenuTest() {
    engine.Container = root.get();
    part->SetPageName(0, "Cover");
    SetScreenHeight(600);
  }
  // The mode flags are shared by the whole process, not held by the engine. Without this reset a
  // test that turns on the player or turns off the editing tools would change the tests that run
  // after it.
  ~KRPopupMenuTest() override { ModeFlags() = BoardModeFlags{}; }

  // The name must exist in the menu, as the result is dereferenced. The reference is to the
  // engine's own item, so a test may change it, as the hint test does when it disables one.
  TMenuItem& Item(std::string_view name) {
    TMenuItem* item = engine.PopupMenu().Find(name);
    EXPECT_NE(item, nullptr) << name;
    return *item;
  }
  // Runs the item's handler as a click on it does.
  void Click(std::string_view name) {
    TMenuItem& item = Item(name);
    // An assertion that fails in a helper returns only from the helper, so the calling test
    // carries on. The enabled flag is not looked at, which lets tests run the handlers of disabled
    // items too.
    ASSERT_TRUE(item.onClick) << name;
    // The item is passed to its own handler because several handlers post it as the pointer that
    // tells the command which item was chosen.
    item.onClick(item);
  }
  // The page items after the three page commands and the separator.
  std::vector<TMenuItem*> PageItems() {
    std::vector<TMenuItem*> items;
    const auto& all = Item("SelectPageMItem").items;
    // Before the first popup the submenu holds only its fixed entries, so the loop does not run
    // and the list is empty. The player's menu test relies on that.
    for (size_t i = 4; i < all.size(); ++i) items.push_back(all[i].get());
    return items;
  }
  // One monitor 800 wide. Both of its rectangles get the same height, so the row count does not
  // depend on which of them is read.
  void SetScreenHeight(int32_t height) { screen.monitors = {{{0, 0, 800, height}, {0, 0, 800, height}}}; }
  // The count is the total wanted, not the number to add: a new part has one page, so asking for 3
  // appends two. A part that already has enough pages is left alone.
  void AddPages(TObj& target, int32_t count) {
    while (target.PageCount() < count) target.InsertPage(target.PageCount(), "", -1);
  }

  Log log;
  // Time stands still unless a test advances it, so the toolbar times can be compared for
  // equality.
  testing::ManualClock clock;
  MenuShell shell{log};
  MenuRun run{log};
  MenuDialogs dialogs{log};
  MenuJournal journal{log};
  MenuDocfiles files{log};
  testing::RecordingUiHost screen;
  TKRExeDM engine;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  // A plain pointer to a child created under root. The fixture never deletes it itself, and it
  // must not be used once root is gone.
  TObj* part = TObj::CreateChild(*root, "Part", kindText, -1);
};

// One expected item: the name of the menu that directly holds it, its own name, its caption and
// its shortcut. An empty shortcut means the item shows none.
struct ItemCase {
  const char* parent;
  const char* name;
  const char* caption;
  const char* shortcut;
};

// Checks the menu as it is first made, before any popup adapts it. That is why the page submenu
// still has its long caption here and its page commands have no keys, unlike in the tests that
// call KRPopupMenuPopup.
TEST_F(KRPopupMenuTest, EveryItemHasItsCaptionShortcutAndPlace) {
  // The captions mix half-width and full-width characters, and the comparison is exact.
  // Normalising the text on either side, for example by an editor or a converter, would make these
  // rows fail.
  const ItemCase cases[] = {
      {"KRPopupMenu", "SelectPageMItem", "ボードのﾍﾟｰｼﾞ(&P)", ""},
      {"SelectPageMItem", "ZeroPageMItem", "先頭ﾍﾟｰｼﾞへ(&Z)", ""},
      {"SelectPageMItem", "PrvPageMItem", "前ページへ(&P)", ""},
      {"SelectPageMItem", "NextPageMItem", "次ページへ(&N)", ""},
      {"KRPopupMenu", "ActionMItem", "道具ﾎﾞﾀﾝ(&B)", ""},
      {"ActionMItem", "EraseClickMItem", "消しゴムﾎﾞﾀﾝ(&E)", "F8"},
      {"ActionMItem", "Pen0ClickMItem", "ペン０ﾎﾞﾀﾝ(&0)", "F9"},
      {"ActionMItem", "Pen1ClickMItem", "ペン１ﾎﾞﾀﾝ(&1)", "F10"},
      {"ActionMItem", "Pen2ClickMItem", "ペン２ﾎﾞﾀﾝ(&2)", "F11"},
      {"ActionMItem", "KRDialogMItem", "ﾀﾞｲｱﾛｸﾞﾎﾞﾀﾝ(&D)", "Esc"},
      {"ActionMItem", "ZoomClickMItem", "虫眼鏡ﾎﾞﾀﾝ(&Z)", "F4"},
      {"ActionMItem", "RecClickMItem", "記録ボタン(&R)", "F5"},
      {"ActionMItem", "CutterClickMItem", "はさみﾎﾞﾀﾝ(&C)", "F6"},
      {"ActionMItem", "ArrowClickMItem", "矢印ﾎﾞﾀﾝ(&A)", "F7"},
      {"KRPopupMenu", "PageDialogMItem", "ﾍﾟｰｼﾞ一覧(&P)", "Ctrl+G"},
      {"KRPopupMenu", "TextEditMItem", "ﾃｷｽﾄ作成・編集(&E)", "Ctrl+Enter"},
      {"KRPopupMenu", "CutMItem", "切り取り(&T)", "Ctrl+X"},
      {"KRPopupMenu", "CopyMItem", "コピー(&C)", "Ctrl+C"},
      {"KRPopupMenu", "PasteMItem", "貼り付け(&V)", "Ctrl+V"},
      {"KRPopupMenu", "LayerMItem", "ﾚｲﾔ(&L)", ""},
      {"LayerMItem", "ZMFMItem", "一番手前のﾚｲﾔへ", "Ctrl+Shift+End"},
      {"LayerMItem", "ZMBMItem", "一番後ろのﾚｲﾔへ", "Ctrl+Shift+Home"},
      {"LayerMItem", "ZFMItem", "１つ手前のﾚｲﾔへ", "Ctrl+Shift+Down"},
      {"LayerMItem", "ZBMItem", "１つ後ろのﾚｲﾔへ", "Ctrl+Shift+Up"},
      {"LayerMItem", "ZMFAllMItem", "一番手前へ(全ﾍﾟｰｼﾞ)", ""},
      {"LayerMItem", "ZMBAllMItem", "一番後ろへ(全ﾍﾟｰｼﾞ)", ""},
      {"KRPopupMenu", "TrRateMItem", "透明度(&D)", ""},
      {"TrRateMItem", "Tr100MItem", "不透明 (255) に設定", ""},
      {"TrRateMItem", "Tr75MItem", "75% 不透明 (192) に設定", ""},
      {"TrRateMItem", "Tr50MItem", "50% 不透明 (128) に設定", ""},
      {"TrRateMItem", "Tr25MItem", "25% 不透明 (64) に設定", ""},
      {"TrRateMItem", "Tr0MItem", "完全に透明 (0) に設定", ""},
      {"KRPopupMenu", "RotateMItem", "回転(&R)", ""},
      {"RotateMItem", "Mag1AndAngle0MItem", "０度と１倍に戻す", "Ctrl+R"},
      {"RotateMItem", "Angle0MItem", "０度に戻す", "Ctrl+Shift+R"},
      {"RotateMItem", "ApplyMagAndAngle", "拡大縮小回転の適用(&R)", "Ctrl+Shift+M"},
      {"KRPopupMenu", "MagMItem", "拡大・縮小・サイズ(&M)", ""},
      {"MagMItem", "Mag1MItem", "１倍に戻す", ""},
      {"MagMItem", "Mag2MItem", "２倍に拡大", ""},
      {"MagMItem", "Mag05MItem", "1/2に縮小", ""},
      {"MagMItem", "MagHMItem", "左右反転", ""},
      {"MagMItem", "MagVMItem", "上下反転", ""},
      {"MagMItem", "ApplyMag", "拡大縮小の適用(&A)", "Ctrl+M"},
      {"MagMItem", "ResizeUsedRect", "ｻｲｽﾞ調整・透明削除(&S)", "Ctrl+T"},
      {"KRPopupMenu", "ViewMItem", "表示・その他(&I)", ""},
      {"ViewMItem", "ObjInfoMItem", "部品情報ｳｨﾝﾄﾞｳ(&I)", "F2"},
      {"ViewMItem", "AnimMItem", "ｱﾆﾒｰｼｮﾝ設定(&A)", "Ctrl+U"},
      {"ViewMItem", "GridMItem", "グリッド表示(&D)", "Shift+F1"},
      {"ViewMItem", "SimPauseMItem", "一時停止(&U)", "NumLock"},
      {"ViewMItem", "ToolBtnMItem", "道具ﾎﾞﾀﾝ表示(&T)", "F3"},
      {"ViewMItem", "HintWinMItem", "ﾎﾟｯﾌﾟｱｯﾌﾟﾋﾝﾄ表示(&H)", "Ctrl+F1"},
      {"ViewMItem", "HelpMItem", "ｵﾝﾗｲﾝﾍﾙﾌﾟを開く(&M)", "F1"},
      {"KRPopupMenu", "D1", "表示・編集関連(&D)", ""},
      {"D1", "Zoom100MItem", "等倍表示(&R,Ctrl 0)", "Shift+Home"},
      {"D1", "ZoomInMItem", "拡大(ﾎｲｰﾙ&Up,Ctrl +)", "Shift+Left"},
      {"D1", "ZoomOutMItem", "縮小(ﾎｲｰﾙ&Dn,Ctrl -)", "Shift+Right"},
      {"D1", "FullScreenMItem", "全画面表示(&F)", "Alt+Enter"},
      {"D1", "SaveMItem", "上書き保存(&S)", "Ctrl+S"},
      {"D1", "PrintMItem", "印刷(&P)", "Ctrl+P"},
      {"D1", "UndoMItem", "ひとつ前に戻す", "Ctrl+Z"},
      {"D1", "RedoMItem", "やり直し", "Ctrl+Y"},
      {"D1", "ClearDrawDataMItem", "前面を全てクリア", "Ctrl+E"},
      {"D1", "ColorEditMItem", "色の設定(&C)", "Ctrl+I"},
      {"D1", "ObjCalcOrRunMItem", "ﾃｷｽﾄを計算や表へ(&A)", "Shift+Enter"},
      {"D1", "ConnectorEditMItem", "ｺﾈｸﾀ編集(&L)", "Ctrl+L"},
      {"D1", "FindObjMItem", "部品検索(&F)", "Ctrl+F"},
  };
  for (const ItemCase& c : cases) {
    TMenuItem& parent = Item(c.parent);
    // Looks only among the direct children of the expected parent, so an item that exists but sits
    // in the wrong submenu fails here. The assertion below has to come before the iterator is
    // dereferenced.
    const auto it = std::find_if(parent.items.begin(), parent.items.end(),
                                 [&c](const auto& item) { return item->name == c.name; });
    ASSERT_NE(it, parent.items.end()) << c.name << " in " << c.parent;
    EXPECT_EQ((*it)->caption, c.caption) << c.name;
    EXPECT_EQ((*it)->shortcut, c.shortcut) << c.name;
  }
  // The items of each submenu come in the table's order.
  std::vector<std::string> top;
  for (const auto& item : engine.PopupMenu().items) top.push_back(item->name);
  // The whole list of names is compared, so an item added to, removed from or moved within the top
  // level fails, even if it has no row in the table.
  EXPECT_EQ(top,
            (std::vector<std::string>{"SelectPageMItem", "ActionMItem", "PageDialogMItem", "TextEditMItem",
                                      "CutMItem", "CopyMItem", "PasteMItem", "LayerMItem", "TrRateMItem",
                                      "RotateMItem", "MagMItem", "ViewMItem", "D1"}));
  for (const char* name : {"ZMFMItem", "Tr100MItem", "Mag1AndAngle0MItem", "Mag1MItem"})
    EXPECT_TRUE(Item(name).isDefault) << name;
}

// The ten turn items are built from a direction and an angle, so they are checked in a loop
// instead of being listed in the table above.
TEST_F(KRPopupMenuTest, TheTurnSubmenusHoldFiveAnglesEach) {
  TMenuItem& rotate = Item("RotateMItem");
  ASSERT_EQ(rotate.items.size(), 5u);
  const char* angles[] = {"１５度", "４５度", "９０度", "１８０度", "３６０度"};
  const char* names[] = {"15", "45", "90", "180", "360"};
  for (int side = 0; side < 2; ++side) {
    // The two turn submenus are the third and fourth entries of the rotation menu: index 2 turns
    // left and index 3 turns right.
    TMenuItem& turn = *rotate.items[2 + side];
    EXPECT_EQ(turn.caption, side == 0 ? "左回転 （反時計回り）" : "右回転 （時計回り）");
    ASSERT_EQ(turn.items.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      // The name is put together from the parts, for example "Left" + "90" + "MItem" gives
      // Left90MItem, the name under which another test clicks it.
      EXPECT_EQ(turn.items[i]->name, std::string(side == 0 ? "Left" : "Right") + names[i] + "MItem");
      EXPECT_EQ(turn.items[i]->caption, angles[i]);
    }
  }
}

// With no active and no selected part the target falls back to the board itself. Cutting, layers,
// transparency and rotation are then disabled, while sizing and copying stay available.
TEST_F(KRPopupMenuTest, OnTheBoardThePartItemsAreDisabledAndThePageKeysArePlain) {
  engine.KRPopupMenuPopup();
  EXPECT_EQ(engine.MenuTarget, root.get());
  for (const char* name : {"CutMItem", "LayerMItem", "TrRateMItem", "RotateMItem"})
    EXPECT_FALSE(Item(name).enabled) << name;
  EXPECT_TRUE(Item("MagMItem").enabled);
  EXPECT_TRUE(Item("CopyMItem").enabled);
  EXPECT_EQ(Item("SelectPageMItem").caption, "ﾍﾟｰｼﾞ(&P)");
  EXPECT_EQ(Item("ZeroPageMItem").shortcut, "Home");
  EXPECT_EQ(Item("PrvPageMItem").shortcut, "PageUp");
  EXPECT_EQ(Item("NextPageMItem").shortcut, "PageDown");
  EXPECT_EQ(Item("TextEditMItem").caption, "ﾃｷｽﾄ作成・編集(&E)");
}

// The same popup with a part as the target: its page commands are shown with Ctrl, while the
// board's use the bare keys, so the two sets of keys stay distinct.
TEST_F(KRPopupMenuTest, ASelectedPartEnablesThePartItemsAndTakesThePageKeysWithCtrl) {
  AddPages(*part, 3);
  engine.SetSelectedPart(part);
  engine.KRPopupMenuPopup();
  EXPECT_EQ(engine.MenuTarget, part);
  for (const char* name : {"CutMItem", "LayerMItem", "TrRateMItem", "RotateMItem", "MagMItem"})
    EXPECT_TRUE(Item(name).enabled) << name;
  EXPECT_EQ(Item("SelectPageMItem").caption, "部品のﾍﾟｰｼﾞ(&P)");
  EXPECT_EQ(Item("ZeroPageMItem").shortcut, "Ctrl+Home");
  EXPECT_EQ(Item("PrvPageMItem").shortcut, "Ctrl+PageUp");
  EXPECT_EQ(Item("NextPageMItem").shortcut, "Ctrl+PageDown");
  ASSERT_EQ(PageItems().size(), 3u);
  // The caption is the page index counted from zero, the page count, then the page name. Page 0 of
  // 3 with the name set by the fixture gives "0/3: Cover".
  EXPECT_EQ(PageItems()[0]->caption, "0/3: Cover");
  EXPECT_EQ(PageItems()[0]->hint, "部品 Part のページ番号を設定します。");

  // Back on the board the part items are disabled again.
  engine.SetSelectedPart(nullptr);
  // The second popup must undo what the first one did. The page items drop from the part's three
  // to the board's one, which shows that the list is rebuilt and not added to.
  engine.KRPopupMenuPopup();
  EXPECT_FALSE(Item("CutMItem").enabled);
  EXPECT_EQ(Item("SelectPageMItem").caption, "ﾍﾟｰｼﾞ(&P)");
  EXPECT_EQ(PageItems().size(), 1u);
}

// Covers the choice of target step by step: the active part first, then the selected one, then the
// board, and null when there is no board.
TEST_F(KRPopupMenuTest, TheActivePartComesBeforeTheSelectedOneAndAPartOutsideTheBoardGivesTheBoard) {
  TObj* other = TObj::CreateChild(*root, "Other", kindFigure, -1);
  // A separate root that is not under the engine's container, so it counts as a part outside the
  // board.
  std::unique_ptr<TObj> elsewhere = TObj::CreateRoot("Elsewhere", kindShell);
  engine.SetSelectedPart(other);
  run.active = part;
  EXPECT_EQ(engine.MenuTargetPart(), part);
  run.active = elsewhere.get();
  // An active part from elsewhere gives the board, even though Other is still selected. The
  // selected part is considered only when there is no active part at all.
  EXPECT_EQ(engine.MenuTargetPart(), root.get());
  run.active = nullptr;
  EXPECT_EQ(engine.MenuTargetPart(), other);
  engine.SetSelectedPart(elsewhere.get());
  EXPECT_EQ(engine.MenuTargetPart(), root.get());
  engine.Container = nullptr;
  EXPECT_EQ(engine.MenuTargetPart(), nullptr);
  engine.KRPopupMenuPopup();  // no board: nothing to adapt to, and no fault
}

TEST_F(KRPopupMenuTest, TheEditItemIsNamedByTheTargetsKind) {
  const std::pair<uint8_t, const char*> cases[] = {
      {kindText, "ﾃｷｽﾄ編集(&E)"},         {kindControl, "ﾃｷｽﾄ編集(&E)"},       {kindTable, "表ｸﾞﾗﾌ編集(&E)"},
      {kindSound, "ｻｳﾝﾄﾞ編集(&E)"},       {kindRecording, "記録編集(&E)"},     {kindExecution, "ｶﾒﾗ設定(&E)"},
      {kindFigure, "ﾃｷｽﾄ作成・編集(&E)"}, {kindPicture, "ﾃｷｽﾄ作成・編集(&E)"},
  };
  for (const auto& [kind, caption] : cases) {
    // Each kind gets a new child made the active part, so the popup picks it as the target. The
    // children stay under root until the fixture ends, which does no harm as only the active one
    // counts.
    run.active = TObj::CreateChild(*root, "Kind" + std::to_string(kind), kind, -1);
    engine.KRPopupMenuPopup();
    // The cast matters for the failure message: kind is a uint8_t, which would be printed as a
    // character and not as a number.
    EXPECT_EQ(Item("TextEditMItem").caption, caption) << int(kind);
  }
}

// Eight kinds allow the colour item and four do not. For the board itself the answer depends on
// the editing tools flag and not on a kind.
TEST_F(KRPopupMenuTest, TheColourItemIsEnabledForKindsWithColours) {
  const std::pair<uint8_t, bool> cases[] = {
      {kindFigure, true}, {kindControl, true}, {kindRecording, true}, {kindText, true},
      {kindSound, true},  {kindMidi, true},    {kindTable, true},     {kindPicture, true},
      {kindPen, false},   {kindPaint, false},  {kindShape, false},    {kindMetafile, false},
  };
  for (const auto& [kind, enabled] : cases) {
    run.active = TObj::CreateChild(*root, "Kind" + std::to_string(kind), kind, -1);
    engine.KRPopupMenuPopup();
    EXPECT_EQ(Item("ColorEditMItem").enabled, enabled) << int(kind);
  }
  run.active = nullptr;
  engine.KRPopupMenuPopup();
  EXPECT_TRUE(Item("ColorEditMItem").enabled) << "the board with the editing tools";
  // With no part as the target, switching this flag off is the only change between the two popups,
  // so the disabled item can only come from it. The fixture's destructor puts the flag back.
  ModeFlags().EditingTools = false;
  engine.KRPopupMenuPopup();
  EXPECT_FALSE(Item("ColorEditMItem").enabled) << "the board without the editing tools";
}

// The first popup shows that all seven ticks are off by default. Then every source is switched on
// at once, and the next popup must tick them all.
TEST_F(KRPopupMenuTest, TicksFollowTheWindowsTheBarTheGridTheHintsAndTheRun) {
  engine.KRPopupMenuPopup();
  for (const char* name : {"ObjCalcOrRunMItem", "ToolBtnMItem", "ObjInfoMItem", "FindObjMItem", "GridMItem",
                           "HintWinMItem", "SimPauseMItem"})
    EXPECT_FALSE(Item(name).checked) << name;
  // The run item's tick asks whether the menu's target is playing. The target here is the board,
  // so the board has to be the playing part.
  run.playing = root.get();
  engine.ToolbarShown = true;
  dialogs.hintEditVisible = true;
  dialogs.findVisible = true;
  engine.Settings.GridDisplay = true;
  shell.hintLevel = 5;
  run.paused = true;
  engine.KRPopupMenuPopup();
  for (const char* name : {"ObjCalcOrRunMItem", "ToolBtnMItem", "ObjInfoMItem", "FindObjMItem", "GridMItem",
                           "HintWinMItem", "SimPauseMItem"})
    EXPECT_TRUE(Item(name).checked) << name;
  // Hint levels from 1 to 7 count as on, and both 0 and 8 count as off. Each level needs its own
  // popup, because the tick is set when the menu is adapted and not when the level changes.
  for (const auto& [level, ticked] : {std::pair{1, true}, {7, true}, {8, false}, {0, false}}) {
    shell.hintLevel = level;
    engine.KRPopupMenuPopup();
    EXPECT_EQ(Item("HintWinMItem").checked, ticked) << level;
  }
}

// Paste and undo start disabled and become enabled with clipboard data and an undo step. Save goes
// the other way: it is enabled by default and disabled in the self-running editable mode.
TEST_F(KRPopupMenuTest, PasteUndoAndSaveFollowTheClipboardTheJournalAndTheProgramKind) {
  engine.KRPopupMenuPopup();
  EXPECT_FALSE(Item("PasteMItem").enabled);
  EXPECT_FALSE(Item("UndoMItem").enabled);
  EXPECT_TRUE(Item("SaveMItem").enabled);
  screen.clipboardHasData = true;
  engine.UndoAvailable = true;
  ModeFlags().SelfRunningEditable = true;
  engine.KRPopupMenuPopup();
  EXPECT_TRUE(Item("PasteMItem").enabled);
  EXPECT_TRUE(Item("UndoMItem").enabled);
  EXPECT_FALSE(Item("SaveMItem").enabled);
}

// The clipboard as the program's host reads it: files count, an internet shortcut alone does not.
TEST_F(KRPopupMenuTest, PasteIsEnabledForFilesButNotForAnInternetShortcutAlone) {
  platform::QtUiHost host;
  // For this test the real Qt host takes the place of the recording one, so the paste item is
  // decided from the actual application clipboard and not from the clipboardHasData field.
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> installed(&host);
  auto files = std::make_unique<QMimeData>();
  files->setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
  // The clipboard takes ownership of the data passed to it, so the unique pointer has to release
  // it or the object would be deleted twice.
  QApplication::clipboard()->setMimeData(files.release());
  engine.KRPopupMenuPopup();
  EXPECT_TRUE(Item("PasteMItem").enabled);
  auto link = std::make_unique<QMimeData>();
  // The text is stored with two bytes a character, so every second byte is zero. The length must
  // be given, 11 characters times 2 = 22, because a QByteArray built from the literal alone would
  // end at the first zero.
  link->setData("text/x-moz-url", QByteArray("h\0t\0t\0p\0:\0/\0/\0a\0.\0j\0p\0", 22));
  QApplication::clipboard()->setMimeData(link.release());
  engine.KRPopupMenuPopup();
  EXPECT_FALSE(Item("PasteMItem").enabled);
  // The clipboard belongs to the application and outlives the test, so it is emptied to keep the
  // link out of later tests.
  QApplication::clipboard()->clear();
}

// Twelve pages are enough to cross the limit of the digit keys: pages 0 to 9 have Ctrl with their
// digit, and pages 10 and 11 have no shortcut.
TEST_F(KRPopupMenuTest, APageItemPerPageWithItsNumberCountNameShortcutAndTick) {
  AddPages(*root, 12);
  root->SetPageName(3, "Intro");
  root->pageIndex = 3;
  engine.KRPopupMenuPopup();
  const std::vector<TMenuItem*> items = PageItems();
  ASSERT_EQ(items.size(), 12u);
  for (int32_t i = 0; i < 12; ++i) {
    const TMenuItem& item = *items[i];
    EXPECT_EQ(item.tag, i);
    EXPECT_EQ(item.caption, std::to_string(i) + "/12: " + root->GetPageName(i));
    EXPECT_EQ(item.shortcut, i <= 9 ? "Ctrl+" + std::to_string(i) : "") << i;
    // The current page, taken from pageIndex, is both ticked and the default item. The other
    // eleven must have neither mark.
    EXPECT_EQ(item.checked, i == 3) << i;
    EXPECT_EQ(item.isDefault, i == 3) << i;
    EXPECT_FALSE(item.breakBefore) << i;
    EXPECT_EQ(item.hint, "部品 Board のページ番号を設定します。");
  }
  EXPECT_EQ(items[3]->caption, "3/12: Intro");
  // PageItems skips four entries, so this confirms that the fourth is the separator and not a page
  // item that the loop above would have missed.
  EXPECT_TRUE(Item("SelectPageMItem").items[3]->IsSeparator());
}

// A number of pages and a screen height, with the number of page items listed and the page numbers
// of the items that start a new column.
struct ColumnCase {
  int32_t pages;
  int32_t screenHeight;
  size_t items;
  std::vector<int32_t> breaks;
};

// A column has a row for every 20 pixels of height, so 600 gives 30. Breaks come one item early,
// at 29, 59 and 89, and the list stops at four times 30 = 120 items even for 150 pages. A height
// of 40 gives two rows and breaks at 1 and 3.
TEST_F(KRPopupMenuTest, PageItemsBreakIntoAtMostFourColumnsOfTheScreensHeight) {
  const ColumnCase cases[] = {
      {100, 600, 100, {29, 59, 89}},
      {150, 600, 120, {29, 59, 89, 119}},
      {30, 600, 30, {29}},
      {29, 600, 29, {}},
      {10, 19, 0, {}},  // a screen below 20 pixels lists no page
      {5, 40, 5, {1, 3}},
  };
  for (const ColumnCase& c : cases) {
    // A new board for each case, since AddPages can only add pages and the cases go from many to
    // few. It is destroyed at the end of the turn, while the engine still points to it.
    std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindShell);
    AddPages(*board, c.pages);
    engine.Container = board.get();
    SetScreenHeight(c.screenHeight);
    engine.KRPopupMenuPopup();
    const std::vector<TMenuItem*> items = PageItems();
    EXPECT_EQ(items.size(), c.items) << c.pages << " on " << c.screenHeight;
    std::vector<int32_t> breaks;
    for (const TMenuItem* item : items)
      if (item->breakBefore) breaks.push_back(item->tag);
    EXPECT_EQ(breaks, c.breaks) << c.pages << " on " << c.screenHeight;
  }
  // The last case's board is already destroyed here, so the engine is pointed back to the
  // fixture's board, which is still alive.
  engine.Container = root.get();
}

// The page to turn comes from the item, but the part to turn is looked up when the item is
// clicked. The same item therefore turns the board first and then, with no new popup, the part
// that has become active.
TEST_F(KRPopupMenuTest, APageItemTurnsTheActivePartOrElseTheBoard) {
  AddPages(*root, 5);
  AddPages(*part, 4);
  engine.KRPopupMenuPopup();
  TMenuItem& third = *PageItems()[2];
  third.onClick(third);
  EXPECT_EQ(root->pagePos, 2);
  run.active = part;
  third.onClick(third);
  EXPECT_EQ(part->pagePos, 2);
  std::unique_ptr<TObj> elsewhere = TObj::CreateRoot("Elsewhere", kindShell);
  AddPages(*elsewhere, 5);
  run.active = elsewhere.get();
  TMenuItem& last = *PageItems()[4];
  last.onClick(last);
  // An active part outside the board is left on its page and the board turns instead, by the same
  // rule as for the menu's target.
  EXPECT_EQ(elsewhere->pagePos, 0);
  EXPECT_EQ(root->pagePos, 4);
}

// These commands carry neither a part nor a parameter, even though a part is active. The log must
// hold exactly one line for each click.
TEST_F(KRPopupMenuTest, ItemsThatPostTheirBoardCommands) {
  run.active = part;
  const std::pair<const char*, const char*> cases[] = {
      {"KRDialogMItem", "post 0 none 0"}, {"TextEditMItem", "post 34 none 0"},
      {"AnimMItem", "post 6 none 0"},     {"ColorEditMItem", "post 5 none 0"},
      {"SaveMItem", "post 8 none 0"},     {"PageDialogMItem", "post 7 none 0"},
  };
  for (const auto& [name, posted] : cases) {
    log.clear();
    Click(name);
    EXPECT_EQ(log, Log{posted}) << name;
  }
}

// Tells apart items that share a command code. Cut and copy both post 48, and the layer,
// transparency, turn and size items all post 26, so only the pointer to the item shows which one
// was chosen.
TEST_F(KRPopupMenuTest, ItemsThatPassThemselvesOrTheEngineWithTheirCommand) {
  struct PointerCase {
    const char* name;
    const char* posted;
    const void* pointer;
  };
  run.active = part;
  // The pointer is the item itself in most rows. Paste passes the engine, and the connector item
  // passes the active part while its part argument stays "none".
  const PointerCase cases[] = {
      {"CutMItem", "post 48 none pointer", &Item("CutMItem")},
      {"CopyMItem", "post 48 none pointer", &Item("CopyMItem")},
      {"PasteMItem", "post 25 none pointer", &engine},
      {"ZMFMItem", "post 26 Part pointer", &Item("ZMFMItem")},
      {"ZMBAllMItem", "post 26 Part pointer", &Item("ZMBAllMItem")},
      {"Tr50MItem", "post 26 Part pointer", &Item("Tr50MItem")},
      {"Left90MItem", "post 26 Part pointer", &Item("Left90MItem")},
      {"Right360MItem", "post 26 Part pointer", &Item("Right360MItem")},
      {"ApplyMagAndAngle", "post 26 Part pointer", &Item("ApplyMagAndAngle")},
      {"Mag05MItem", "post 26 Part pointer", &Item("Mag05MItem")},
      {"ApplyMag", "post 26 Part pointer", &Item("ApplyMag")},
      {"ResizeUsedRect", "post 27 Part pointer", &Item("ResizeUsedRect")},
      {"ConnectorEditMItem", "post 35 none pointer", part},
  };
  for (const PointerCase& c : cases) {
    log.clear();
    shell.pointers.clear();
    Click(c.name);
    EXPECT_EQ(log, Log{c.posted}) << c.name;
    ASSERT_EQ(shell.pointers.size(), 1u) << c.name;
    EXPECT_EQ(shell.pointers[0], c.pointer) << c.name;
  }
  // Without an active part in the board, the change goes to the board and the connectors are the board's.
  run.active = nullptr;
  log.clear();
  shell.pointers.clear();
  Click("Tr0MItem");
  Click("ConnectorEditMItem");
  // Both clicks fall back to the board, but in different places: the transparency item names it as
  // the command's part, while the connector item passes it as the pointer, checked in the next
  // line.
  EXPECT_EQ(log, (Log{"post 26 Board pointer", "post 35 none pointer"}));
  EXPECT_EQ(shell.pointers[1], root.get());
}

// The connector key reached the connector editor's command with the part where the command reads no part.
TEST_F(KRPopupMenuTest, TheConnectorKeyPassesThePartAsTheCommandsParameter) {
  run.active = part;
  // The key has to give the same result as the menu item: no part in the command, and the active
  // part as its pointer.
  EXPECT_TRUE(engine.KeyPress(12, 0));
  EXPECT_EQ(log, Log{"post 35 none pointer"});
  ASSERT_EQ(shell.pointers.size(), 1u);
  EXPECT_EQ(shell.pointers[0], part);
}

// Playback has left the board between two pages, at 2.5. Opening the page list first stops it,
// then posts the dialog's command, and the position ends on the whole page 2 given by pageIndex.
TEST_F(KRPopupMenuTest, ThePageListStopsTheBoardsPlaybackOnItsPage) {
  AddPages(*root, 4);
  root->pageIndex = 2;
  root->StorePagePos(2.5);
  run.playing = root.get();
  Click("PageDialogMItem");
  EXPECT_EQ(log, (Log{"stop play Board", "post 7 none 0"}));
  EXPECT_EQ(root->pagePos, 2);
}

// These handlers call their service directly and post no command. Help makes two calls here, the
// second for the hint window, which the player's menu leaves out.
TEST_F(KRPopupMenuTest, ItemsThatActAtOnce) {
  run.active = part;
  const std::pair<const char*, Log> cases[] = {
      {"ObjInfoMItem", {"toggle part information Part"}},
      {"HelpMItem", {"help", "help hint window"}},
      {"PrintMItem", {"print"}},
      {"SimPauseMItem", {"toggle pause"}},
      {"FullScreenMItem", {"full screen"}},
  };
  for (const auto& [name, calls] : cases) {
    log.clear();
    Click(name);
    EXPECT_EQ(log, calls) << name;
  }
}

TEST_F(KRPopupMenuTest, TheSearchItemSwitchesTheWindowWhileItsKeyOnlyShowsIt) {
  Click("FindObjMItem");
  dialogs.findVisible = true;
  Click("FindObjMItem");
  // Called straight on the engine, not through the item's handler. The window is still marked
  // visible, yet the result is "show search", where the item would have hidden it.
  engine.FindObjMItemClick();
  EXPECT_EQ(log, (Log{"show search", "hide search", "show search"}));
}

// Level 0 goes to 5, and level 5 goes to 0. Level 3 also goes to 0, so switching off does not need
// the level that switching on had set.
TEST_F(KRPopupMenuTest, TheHintItemSwitchesBetweenNoHintsAndLevelFiveOnlyWhileEnabled) {
  Click("HintWinMItem");
  Click("HintWinMItem");
  shell.hintLevel = 3;
  Click("HintWinMItem");
  EXPECT_EQ(log, (Log{"hint level 5", "hint level 0", "hint level 0"}));
  log.clear();
  Item("HintWinMItem").enabled = false;
  // The engine's method checks the item's enabled flag itself, so a call that does not come from
  // the menu is stopped as well.
  engine.HintWinMItemClick();
  EXPECT_TRUE(log.empty());
}

TEST_F(KRPopupMenuTest, TheBarItemShowsAndHidesTheBarAndRestartsItsClock) {
  engine.Board = TImg::CreateInRect(0, 0, 600, 300);
  engine.ViewRect = engine.Board->placeRect();
  // Moves the clock away from its starting value, so a show time that was never set could not pass
  // for the current time.
  clock.Advance(5000);
  Click("ToolBtnMItem");
  EXPECT_TRUE(engine.ToolbarShown);
  EXPECT_EQ(engine.ToolbarShowTime, TickCount());
  clock.Advance(100);
  Click("ToolBtnMItem");
  EXPECT_FALSE(engine.ToolbarShown);
  // Hiding the bar leaves its show time alone: it is still the time of the first click, 100 before
  // now.
  EXPECT_EQ(engine.ToolbarShowTime, TickCount() - 100);
}

// The tool items work through the toolbar's buttons, so the test first sets up a full bar: seven
// slots with the tool ids 2 to 8, each 50 wide along the bottom of a 600 by 300 board. Slot 3, for
// example, holds id 5 at 150..200.
TEST_F(KRPopupMenuTest, AToolItemActsAsItsFunctionKeyPressedAndReleased) {
  engine.Board = TImg::CreateInRect(0, 0, 600, 300);
  engine.ViewRect = engine.Board->placeRect();
  const int32_t ids[] = {2, 3, 4, 5, 6, 7, 8};
  for (int32_t slot = 0; slot < 7; ++slot) {
    engine.Settings.ButtonIds[slot] = ids[slot];
    engine.ButtonRects[slot] = {50 * slot, 250, 50 * slot + 50, 300};
  }
  engine.Settings.ButtonCount = 7;
  engine.ToolbarShown = true;
  const std::pair<const char*, uint8_t> cases[] = {
      {"ZoomClickMItem", 2}, {"CutterClickMItem", 3}, {"ArrowClickMItem", 4}, {"EraseClickMItem", 5},
      {"Pen0ClickMItem", 6}, {"Pen1ClickMItem", 7},   {"Pen2ClickMItem", 8},
  };
  for (const auto& [name, tool] : cases) {
    // Every case starts from tool 6 with its button pressed, so each click is a switch from the
    // same known state and the order of the cases does not matter.
    engine.Tool = 6;
    engine.SetButtonPressed(6, 1);
    Click(name);
    EXPECT_EQ(engine.Tool, tool) << name;
    EXPECT_EQ(engine.KeyPressActive, 0) << name << ": the key went up again";
    // Releases all buttons, so the one pressed by this case is not still down when the next
    // begins.
    for (int32_t slot = 0; slot < 7; ++slot) engine.ButtonStates[slot] = 0;
  }
}

// Follows the full course: saved page states are restored before the dialog opens, then the view
// is reset, then the pending modes are posted, window mode before page mode.
TEST_F(KRPopupMenuTest, TheBoardDialogRestoresTheSnapshotResetsTheZoomAndPostsThePendingModes) {
  engine.Board = TImg::CreateInRect(0, 0, 600, 300);
  engine.ViewRect = {100, 50, 400, 200};
  shell.snapshot = true;
  // The zoom is reset only in this window mode. The next test runs the same dialog with the mode
  // left at 0 and keeps its zoomed view.
  shell.windowMode = -1;
  dialogs.onBoardDialog = [this] {
    engine.PendingWindowMode = 2;
    engine.PendingPageMode = 1;
  };
  engine.RunBoardDialog();
  EXPECT_EQ(log, (Log{"restore page states", "board dialog", "view 600 from 300", "post 33 none 2",
                      "post 64 none 1"}));
  // A pending mode of -1 means that nothing is waiting. Both go back to it once posted, so a later
  // dialog does not post them again.
  EXPECT_EQ(engine.PendingWindowMode, -1);
  EXPECT_EQ(engine.PendingPageMode, -1);
  EXPECT_EQ(engine.ViewRect, engine.Board->placeRect());
}

TEST_F(KRPopupMenuTest, TheBoardDialogKeepsAZoomInAWindowModeAndNothingFollowsAStopOrAClose) {
  engine.Board = TImg::CreateInRect(0, 0, 600, 300);
  const TRect zoomed{100, 50, 400, 200};
  engine.ViewRect = zoomed;
  // One mode is pending before the dialog and the other is set while it is open. Both are posted
  // afterwards, so it does not matter when a mode was requested.
  engine.PendingWindowMode = 2;
  dialogs.onBoardDialog = [this] { engine.PendingPageMode = 1; };
  engine.RunBoardDialog();
  EXPECT_EQ(log, (Log{"board dialog", "post 33 none 2", "post 64 none 1"}));
  EXPECT_EQ(engine.ViewRect, zoomed);

  // Now the window mode that would reset the zoom is set, so an unchanged view below can only be
  // due to the stop or the close.
  shell.windowMode = -1;
  // The first turn requests a stop and the second closes the program. In both, the engine returns
  // right after the dialog, and the pending window mode keeps its 2 instead of being posted and
  // cleared.
  for (int stop = 0; stop < 2; ++stop) {
    log.clear();
    run.stopRequested = stop == 0;
    shell.closing = stop == 1;
    engine.PendingWindowMode = 2;
    engine.RunBoardDialog();
    EXPECT_EQ(log, Log{"board dialog"});
    EXPECT_EQ(engine.ViewRect, zoomed);
    EXPECT_EQ(engine.PendingWindowMode, 2);
  }
}

// Three calls in turn: an active part in the board, one outside it, and none. Only the first gets
// its own window, and the other two fall back to the board.
TEST_F(KRPopupMenuTest, TheAnimationWindowShowsTheActivePartInTheBoardElseTheBoard) {
  run.active = part;
  engine.ShowAnimationEditor();
  std::unique_ptr<TObj> elsewhere = TObj::CreateRoot("Elsewhere", kindShell);
  run.active = elsewhere.get();
  engine.ShowAnimationEditor();
  run.active = nullptr;
  engine.ShowAnimationEditor();
  EXPECT_EQ(log, (Log{"animation window Part", "animation window Board", "animation window Board"}));
}

TEST_F(KRPopupMenuTest, TheColourDialogOpensForTheMenusTargetWhenItHasColours) {
  engine.SetSelectedPart(part);
  engine.ShowColorEditor();
  engine.SetSelectedPart(TObj::CreateChild(*root, "Pen", kindPen, -1));
  engine.ShowColorEditor();
  engine.SetSelectedPart(nullptr);
  engine.ShowColorEditor();
  ModeFlags().EditingTools = false;
  engine.ShowColorEditor();
  // Four calls leave two lines. The pen has no colours, and the board has none to offer without
  // the editing tools, so neither opens a dialog.
  EXPECT_EQ(log, (Log{"colour dialog Part", "colour dialog Board"}));
}

// The order is the point: the active part is given up first, the connectors are recorded for undo
// before the editor can change them, and the change is announced and the information window
// refreshed only after it has closed.
TEST_F(KRPopupMenuTest, TheConnectorEditorRecordsTheConnectorsAroundItsShowing) {
  run.active = part;
  engine.ShowConnectorEditor(*part);
  EXPECT_EQ(log, (Log{"active none", "undo record connectors Part", "connector editor Part",
                      "connectors changed Part", "part information refreshed"}));
}

// In the player the popup leaves the menu untouched. The long caption stays and no page items
// appear in spite of three pages. Items are not disabled either, so it is the handlers that have
// to refuse the editing actions.
TEST_F(KRPopupMenuTest, ThePlayersMenuStaysAsMadeAndItsEditingHandlersDoNothing) {
  ModeFlags().player = true;
  AddPages(*root, 3);
  run.active = part;
  engine.KRPopupMenuPopup();
  EXPECT_EQ(Item("SelectPageMItem").caption, "ボードのﾍﾟｰｼﾞ(&P)");
  EXPECT_TRUE(PageItems().empty());
  EXPECT_TRUE(Item("CutMItem").enabled);
  for (const char* name :
       {"ObjInfoMItem", "FindObjMItem", "ZMFMItem", "Tr0MItem", "ResizeUsedRect", "HintWinMItem",
        "Pen1ClickMItem", "CutMItem", "CopyMItem", "NextPageMItem", "ToolBtnMItem"}) {
    Click(name);
    // The log is not cleared between the names, so a single call by any handler would show. The
    // front of the log is read only when the expectation fails, and then the log has at least one
    // line.
    EXPECT_TRUE(log.empty()) << name << ": " << log.front();
  }
  EXPECT_FALSE(engine.ToolbarShown);
  // These items still act in the player, so the player flag does not block every handler, only
  // those in the list above.
  const std::pair<const char*, const char*> posting[] = {
      {"TextEditMItem", "post 34 none 0"},
      {"KRDialogMItem", "post 0 none 0"},
      {"PasteMItem", "post 25 none pointer"},
      {"AnimMItem", "post 6 none 0"},
      {"ColorEditMItem", "post 5 none 0"},
      {"SaveMItem", "post 8 none 0"},
      {"ConnectorEditMItem", "post 35 none pointer"},
      {"PageDialogMItem", "post 7 none 0"},
      {"PrintMItem", "print"},
      {"SimPauseMItem", "toggle pause"},
  };
  for (const auto& [name, posted] : posting) {
    log.clear();
    Click(name);
    EXPECT_EQ(log, Log{posted}) << name;
  }
  log.clear();
  Click("HelpMItem");
  EXPECT_EQ(log, Log{"help"});
}

// --- The menu shown ---

QAction* ActionNamed(QMenu& menu, const char* name) { return menu.findChild<QAction*>(name); }

TEST_F(KRPopupMenuTest, TheShownMenuCarriesTextsStatesAndNoShortcuts) {
  engine.Settings.GridDisplay = true;
  engine.KRPopupMenuPopup();
  const std::unique_ptr<QMenu> menu = BuildPopupQMenu(engine.PopupMenu());
  EXPECT_EQ(menu->objectName(), "KRPopupMenu");
  // The shortcut follows the caption after a tab, which Qt menus draw as a separate column. The
  // action's real shortcut stays empty, so Qt does not react to the key itself and the text is for
  // display only.
  const std::pair<const char*, const char*> texts[] = {
      {"CutMItem", "切り取り(&T)\tCtrl+X"},
      {"PasteMItem", "貼り付け(&V)\tCtrl+V"},
      {"GridMItem", "グリッド表示(&D)\tShift+F1"},
      {"Tr75MItem", "75% 不透明 (192) に設定"},
      {"ZoomInMItem", "拡大(ﾎｲｰﾙ&Up,Ctrl +)\tShift+Left"},
  };
  for (const auto& [name, text] : texts) {
    QAction* action = ActionNamed(*menu, name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_EQ(action->text().toStdString(), text) << name;
    EXPECT_TRUE(action->shortcut().isEmpty()) << name;
  }
  EXPECT_FALSE(ActionNamed(*menu, "CutMItem")->isEnabled());
  EXPECT_TRUE(ActionNamed(*menu, "CopyMItem")->isEnabled());
  EXPECT_FALSE(ActionNamed(*menu, "LayerMItem")->isEnabled()) << "a submenu's action";
  EXPECT_TRUE(ActionNamed(*menu, "GridMItem")->isChecked());
  EXPECT_FALSE(ActionNamed(*menu, "ToolBtnMItem")->isChecked());
  // The submenu and the action that opens it share a name. Asking for a QMenu here and for a
  // QAction in ActionNamed is what tells them apart.
  QMenu* layer = menu->findChild<QMenu*>("LayerMItem");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->defaultAction(), ActionNamed(*menu, "ZMFMItem"));
  EXPECT_EQ(layer->title().toStdString(), "ﾚｲﾔ(&L)");

  // A chosen action runs the item's handler.
  ActionNamed(*menu, "KRDialogMItem")->trigger();
  EXPECT_EQ(log, Log{"post 0 none 0"});
}

// Once page items break into columns, they are no longer separate menu actions but buttons in one
// grid. With 100 pages on a 600 pixel screen all of them sit in a single widget action.
TEST_F(KRPopupMenuTest, TheShownPageItemsAreAGridOfTheirColumns) {
  AddPages(*root, 100);
  root->pageIndex = 31;
  engine.KRPopupMenuPopup();
  const std::unique_ptr<QMenu> menu = BuildPopupQMenu(engine.PopupMenu());
  QMenu* pages = menu->findChild<QMenu*>("SelectPageMItem");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->title().toStdString(), "ﾍﾟｰｼﾞ(&P)");
  const QList<QAction*> actions = pages->actions();
  // Three page commands, the separator and the one action that holds the whole grid.
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(actions[0]->text().toStdString(), "先頭ﾍﾟｰｼﾞへ(&Z)\tHome");
  EXPECT_EQ(actions[2]->text().toStdString(), "次ページへ(&N)\tPageDown");
  EXPECT_TRUE(actions[3]->isSeparator());
  auto* gridAction = qobject_cast<QWidgetAction*>(actions[4]);
  ASSERT_NE(gridAction, nullptr);
  auto* layout = qobject_cast<QGridLayout*>(gridAction->defaultWidget()->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->columnCount(), 4);
  // Gives null for an empty cell as well as for one that holds something other than a tool button,
  // so the check below the end of each column can use it too.
  const auto buttonAt = [layout](int row, int column) {
    QLayoutItem* cell = layout->itemAtPosition(row, column);
    return cell != nullptr ? qobject_cast<QToolButton*>(cell->widget()) : nullptr;
  };
  // 29, 30, 30 and 11 pages in the four columns.
  const int lengths[] = {29, 30, 30, 11};
  int page = 0;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < lengths[column]; ++row, ++page) {
      QToolButton* button = buttonAt(row, column);
      ASSERT_NE(button, nullptr) << page;
      EXPECT_TRUE(button->text().startsWith(QString::number(page) + "/100: ")) << page;
      EXPECT_EQ(button->isChecked(), page == 31) << page;
      EXPECT_EQ(button->font().bold(), page == 31) << page;
    }
    // The cell just below the last page of a column must be empty, which fixes the column's length
    // and not only its contents.
    EXPECT_EQ(buttonAt(lengths[column], column), nullptr) << column;
  }
  EXPECT_TRUE(buttonAt(0, 0)->text().endsWith("Ctrl+0"));
  EXPECT_TRUE(buttonAt(9, 0)->text().endsWith("Ctrl+9"));
  EXPECT_FALSE(buttonAt(10, 0)->text().contains("Ctrl"));

  // The columns start at pages 0, 29, 59 and 89, so row 2 of column 1 is 29 + 2 = 31 and row 5 of
  // column 2 is 59 + 5 = 64. The later click decides the board's page.
  buttonAt(2, 1)->click();  // page 31
  buttonAt(5, 2)->click();  // page 64
  EXPECT_EQ(root->pagePos, 64);
}

// The page grid can be read as the menu shows it: every page's caption whole, the current page's in bold.
TEST_F(KRPopupMenuTest, ThePageGridCanBeReadAsItShows) {
  AddPages(*root, 100);
  // Only every seventh page gets this longer name, so the grid has captions of different widths
  // next to each other, which is where cut-off text would show.
  for (int32_t page = 0; page < 100; page += 7) root->SetPageName(page, "ページの名前 " + std::to_string(page));
  root->pageIndex = 31;
  engine.KRPopupMenuPopup();
  const std::unique_ptr<QMenu> menu = BuildPopupQMenu(engine.PopupMenu());
  QMenu* pages = menu->findChild<QMenu*>("SelectPageMItem");
  ASSERT_NE(pages, nullptr);
  auto* gridAction = qobject_cast<QWidgetAction*>(pages->actions().back());
  ASSERT_NE(gridAction, nullptr);
  // The page items have no names of their own; the check reads named controls.
  const QList<QToolButton*> buttons = gridAction->defaultWidget()->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 100);
  for (int i = 0; i < buttons.size(); ++i) buttons[i]->setObjectName(QString("PageItem%1").arg(i));
  // The menu is really shown and the test waits for its window, because the buttons get their
  // final sizes only when the layout has been applied.
  pages->popup(QPoint(0, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pages));
  EXPECT_EQ(testing::LayoutFaults(*gridAction->defaultWidget()), std::vector<std::string>{});
  pages->close();
}

// Three pages fit in one column, so no item starts a new one and each page is an ordinary action:
// three commands, the separator and three pages make seven.
TEST_F(KRPopupMenuTest, AFewPagesNeedNoGrid) {
  AddPages(*root, 3);
  engine.KRPopupMenuPopup();
  const std::unique_ptr<QMenu> menu = BuildPopupQMenu(engine.PopupMenu());
  QMenu* pages = menu->findChild<QMenu*>("SelectPageMItem");
  ASSERT_NE(pages, nullptr);
  const QList<QAction*> actions = pages->actions();
  ASSERT_EQ(actions.size(), 7);
  // Index 5 is page 1, as the pages begin at index 4. Here the shortcut is joined by a tab like
  // that of any other item.
  EXPECT_EQ(actions[5]->text().toStdString(), "1/3: " + root->GetPageName(1) + "\tCtrl+1");
  actions[6]->trigger();
  EXPECT_EQ(root->pagePos, 2);
}

TEST_F(KRPopupMenuTest, TheBoardMenuOpensAdaptedAtThePoint) {
  engine.SetSelectedPart(part);
  // The watch is set up before the menu opens, because the menu is shown inside the next call and
  // has to be noticed there.
  BoardMenuWatch watch;
  engine.PopupBoardMenu(20, 30);
  EXPECT_TRUE(watch.shown);
  // The test itself never calls KRPopupMenuPopup, so the target and the part's caption show that
  // opening the menu adapts it first.
  EXPECT_EQ(engine.MenuTarget, part);
  EXPECT_EQ(Item("SelectPageMItem").caption, "部品のﾍﾟｰｼﾞ(&P)");
}

}  // namespace
}  // namespace quillory::krpopupmenu_test
