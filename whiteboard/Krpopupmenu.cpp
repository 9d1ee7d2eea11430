// The board's context menu: its items, their adaptation to the target part before the menu opens, the
// handlers, and the dialog launchers the menu's board commands run.
#include "whiteboard/Krpopupmenu.h"

#include <array>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "platform/Uihost.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

// Builds the board's context menu as a tree of named items, adapts it before each opening and
// carries out its commands. The tree is made once, on first use, with handlers that hold a
// reference to the engine; only the page items are made anew at an opening. Item names are the
// keys that tie the parts together: the adaptation looks items up by name, and the shared handlers
// tell from the name what was clicked. Some handlers call the engine directly, others post a
// command number to the shell. The methods at the end run the dialogs, with the undo and mode
// changes that belong around them.
TMenuItem* TMenuItem::Find(std::string_view itemName) {
  // The search goes depth first and tests an item before its children, so with equal names the
  // first in menu order wins. Null means no match.
  if (name == itemName) return this;
  for (const auto& item : items)
    if (TMenuItem* found = item->Find(itemName)) return found;
  return nullptr;
}

// The returned reference stays good while further items are added, because the list holds pointers
// and only these move when it grows. It ends when the item is removed, as happens to the page
// items.
TMenuItem& TMenuItem::Add(std::string itemName, std::string itemCaption, std::string itemShortcut) {
  auto item = std::make_unique<TMenuItem>();
  item->name = std::move(itemName);
  item->caption = std::move(itemCaption);
  item->shortcut = std::move(itemShortcut);
  items.push_back(std::move(item));
  return *items.back();
}

namespace {

// The children of `SelectPageMItem` the page items follow: the three page items and a separator.
constexpr size_t kFixedPageMenuItems = 4;

// The tool-bar button items in the menu's order and the function keys they press; the dialog button's item
// posts the board dialog's command instead.
struct ToolKeyItem {
  const char* name;
  const char* caption;
  int function;  // F1 .. F12, 0 for the dialog button
};
constexpr std::array<ToolKeyItem, 9> kToolKeyItems{{
    {"EraseClickMItem", "消しゴムﾎﾞﾀﾝ(&E)", 8},
    {"Pen0ClickMItem", "ペン０ﾎﾞﾀﾝ(&0)", 9},
    {"Pen1ClickMItem", "ペン１ﾎﾞﾀﾝ(&1)", 10},
    {"Pen2ClickMItem", "ペン２ﾎﾞﾀﾝ(&2)", 11},
    {"KRDialogMItem", "ﾀﾞｲｱﾛｸﾞﾎﾞﾀﾝ(&D)", 0},
    {"ZoomClickMItem", "虫眼鏡ﾎﾞﾀﾝ(&Z)", 4},
    {"RecClickMItem", "記録ボタン(&R)", 5},
    {"CutterClickMItem", "はさみﾎﾞﾀﾝ(&C)", 6},
    {"ArrowClickMItem", "矢印ﾎﾞﾀﾝ(&A)", 7},
}};

// A menu item whose only action is to post a board command without a part.
using MenuHandler = std::function<void(const TMenuItem&)>;
// The number is captured by value, since the handler outlives this call.
MenuHandler PostingCommand(int32_t code) {
  return [code](const TMenuItem&) { ShellService().PostCommand(code, nullptr, 0); };
}

// The run's active part when it is the board page container or lies below it, else the container.
TObj* ActivePartOrBoard(TObj* container) {
  // A part outside the container's tree is not used, so a command cannot reach something that is
  // not on this board. Without a container the result is null, which the callers test.
  TObj* active = RunService().ActivePart();
  return active != nullptr && container != nullptr && container->IsSelfOrDescendant(active) ? active
                                                                                            : container;
}

const char* EditItemCaption(uint8_t kind) {
  switch (kind) {
    case kindText:
    case kindControl:
      return "ﾃｷｽﾄ編集(&E)";
    case kindTable:
      return "表ｸﾞﾗﾌ編集(&E)";
    case kindSound:
      return "ｻｳﾝﾄﾞ編集(&E)";
    case kindRecording:
      return "記録編集(&E)";
    case kindExecution:
      return "ｶﾒﾗ設定(&E)";
    default:
      return "ﾃｷｽﾄ作成・編集(&E)";
  }
}

// These four entries are the ones `kFixedPageMenuItems` counts. Adding or removing one means
// changing that constant too, or `MakePageItems` would cut at the wrong place.
void AddPageItems(TKRExeDM& engine, TMenuItem& menu) {
  menu.Add("ZeroPageMItem", "先頭ﾍﾟｰｼﾞへ(&Z)").onClick = [&engine](const TMenuItem&) {
    engine.ZeroPageMItemClick();
  };
  menu.Add("PrvPageMItem", "前ページへ(&P)").onClick = [&engine](const TMenuItem&) {
    engine.PrvPageMItemClick();
  };
  menu.Add("NextPageMItem", "次ページへ(&N)").onClick = [&engine](const TMenuItem&) {
    if (!ModeFlags().player) engine.NextPageMItemClick();
  };
  menu.Add("", "-");
}

void AddToolItems(TKRExeDM& engine, TMenuItem& menu) {
  // One handler serves all function-key items; `ToolBtnClickMItemClick` finds the key from the
  // item's name.
  const auto press = [&engine](const TMenuItem& item) { engine.ToolBtnClickMItemClick(item); };
  for (const ToolKeyItem& tool : kToolKeyItems) {
    if (tool.function == 0)
      menu.Add(tool.name, tool.caption, "Esc").onClick = PostingCommand(0);
    else
      menu.Add(tool.name, tool.caption, "F" + std::to_string(tool.function)).onClick = press;
  }
}

void AddEditItems(TKRExeDM& engine, TMenuItem& menu) {
  menu.Add("PageDialogMItem", "ﾍﾟｰｼﾞ一覧(&P)", "Ctrl+G").onClick = [&engine](const TMenuItem&) {
    engine.PageDialogMItemClick();
  };
  menu.Add("TextEditMItem", "ﾃｷｽﾄ作成・編集(&E)", "Ctrl+Enter").onClick = PostingCommand(34);
  // Cut and copy share a handler, which gets the item so that the two can be told apart.
  const auto copy = [&engine](const TMenuItem& item) { engine.CopyMItemClick(&item); };
  menu.Add("CutMItem", "切り取り(&T)", "Ctrl+X").onClick = copy;
  menu.Add("CopyMItem", "コピー(&C)", "Ctrl+C").onClick = copy;
  menu.Add("PasteMItem", "貼り付け(&V)", "Ctrl+V").onClick = [&engine](const TMenuItem& item) {
    engine.PasteMItemClick(&item);
  };
}

// Every entry with an action here runs `ChangeMItemClick`, so the item's name is the only thing
// that says which change is meant.
void AddChangeItems(TKRExeDM& engine, TMenuItem& menu) {
  const auto change = [&engine](const TMenuItem& item) { engine.ChangeMItemClick(item); };
  const auto add = [&change](TMenuItem& parent, const char* name, const char* caption,
                             const char* shortcut = "") -> TMenuItem& {
    TMenuItem& item = parent.Add(name, caption, shortcut);
    // The handler is copied into the item. That is needed because `change` is a local, while the
    // engine it refers to lives on.
    item.onClick = change;
    return item;
  };
  TMenuItem& layer = menu.Add("LayerMItem", "ﾚｲﾔ(&L)");
  add(layer, "ZMFMItem", "一番手前のﾚｲﾔへ", "Ctrl+Shift+End").isDefault = true;
  add(layer, "ZMBMItem", "一番後ろのﾚｲﾔへ", "Ctrl+Shift+Home");
  add(layer, "ZFMItem", "１つ手前のﾚｲﾔへ", "Ctrl+Shift+Down");
  add(layer, "ZBMItem", "１つ後ろのﾚｲﾔへ", "Ctrl+Shift+Up");
  add(layer, "ZMFAllMItem", "一番手前へ(全ﾍﾟｰｼﾞ)");
  add(layer, "ZMBAllMItem", "一番後ろへ(全ﾍﾟｰｼﾞ)");

  TMenuItem& rate = menu.Add("TrRateMItem", "透明度(&D)");
  add(rate, "Tr100MItem", "不透明 (255) に設定").isDefault = true;
  add(rate, "Tr75MItem", "75% 不透明 (192) に設定");
  add(rate, "Tr50MItem", "50% 不透明 (128) に設定");
  add(rate, "Tr25MItem", "25% 不透明 (64) に設定");
  add(rate, "Tr0MItem", "完全に透明 (0) に設定");

  TMenuItem& rotate = menu.Add("RotateMItem", "回転(&R)");
  add(rotate, "Mag1AndAngle0MItem", "０度と１倍に戻す", "Ctrl+R").isDefault = true;
  add(rotate, "Angle0MItem", "０度に戻す", "Ctrl+Shift+R");
  constexpr std::array<std::pair<const char*, const char*>, 5> kAngles{
      {{"15", "１５度"}, {"45", "４５度"}, {"90", "９０度"}, {"180", "１８０度"}, {"360", "３６０度"}}};
  constexpr std::array<std::pair<const char*, const char*>, 2> kTurns{
      {{"Left", "左回転 （反時計回り）"}, {"Right", "右回転 （時計回り）"}}};
  // Two directions and five angles give ten items, named by joining the parts: "Left", "15" and
  // "MItem" make `Left15MItem`. The joined string is temporary, which is fine because the item
  // keeps its own copy.
  for (const auto& [side, caption] : kTurns) {
    // The two direction submenus have no name and no handler; they only group the angles.
    TMenuItem& turn = rotate.Add("", caption);
    for (const auto& [angle, angleCaption] : kAngles)
      add(turn, (std::string(side) + angle + "MItem").c_str(), angleCaption);
  }
  add(rotate, "ApplyMagAndAngle", "拡大縮小回転の適用(&R)", "Ctrl+Shift+M");

  TMenuItem& mag = menu.Add("MagMItem", "拡大・縮小・サイズ(&M)");
  add(mag, "Mag1MItem", "１倍に戻す").isDefault = true;
  add(mag, "Mag2MItem", "２倍に拡大");
  add(mag, "Mag05MItem", "1/2に縮小");
  add(mag, "MagHMItem", "左右反転");
  add(mag, "MagVMItem", "上下反転");
  add(mag, "ApplyMag", "拡大縮小の適用(&A)", "Ctrl+M");
  add(mag, "ResizeUsedRect", "ｻｲｽﾞ調整・透明削除(&S)", "Ctrl+T");
}

void AddViewItems(TKRExeDM& engine, TMenuItem& menu) {
  TMenuItem& view = menu.Add("ViewMItem", "表示・その他(&I)");
  view.Add("ObjInfoMItem", "部品情報ｳｨﾝﾄﾞｳ(&I)", "F2").onClick = [&engine](const TMenuItem&) {
    engine.ObjInfoMItemClick();
  };
  view.Add("AnimMItem", "ｱﾆﾒｰｼｮﾝ設定(&A)", "Ctrl+U").onClick = PostingCommand(6);
  view.Add("GridMItem", "グリッド表示(&D)", "Shift+F1").onClick = [&engine](const TMenuItem&) {
    engine.GridMItemClick();
  };
  view.Add("SimPauseMItem", "一時停止(&U)", "NumLock").onClick = [&engine](const TMenuItem&) {
    engine.SimPauseMItemClick();
  };
  view.Add("ToolBtnMItem", "道具ﾎﾞﾀﾝ表示(&T)", "F3").onClick = [&engine](const TMenuItem&) {
    engine.ToolBtnMItemClick();
  };
  view.Add("HintWinMItem", "ﾎﾟｯﾌﾟｱｯﾌﾟﾋﾝﾄ表示(&H)", "Ctrl+F1").onClick = [&engine](const TMenuItem&) {
    engine.HintWinMItemClick();
  };
  view.Add("HelpMItem", "ｵﾝﾗｲﾝﾍﾙﾌﾟを開く(&M)", "F1").onClick = [&engine](const TMenuItem&) {
    engine.HelpMItemClick();
  };
}

void AddBoardItems(TKRExeDM& engine, TMenuItem& menu) {
  TMenuItem& board = menu.Add("D1", "表示・編集関連(&D)");
  // Makes a handler for each zoom item. `item` is captured by value because it is gone once the
  // maker returns.
  const auto zoom = [&engine](int32_t item) {
    return [&engine, item](const TMenuItem&) { engine.ZoomMItemClick(item); };
  };
  board.Add("Zoom100MItem", "等倍表示(&R,Ctrl 0)", "Shift+Home").onClick = zoom(TKRExeDM::kZoom100);
  board.Add("ZoomInMItem", "拡大(ﾎｲｰﾙ&Up,Ctrl +)", "Shift+Left").onClick = zoom(TKRExeDM::kZoomIn);
  board.Add("ZoomOutMItem", "縮小(ﾎｲｰﾙ&Dn,Ctrl -)", "Shift+Right").onClick = zoom(TKRExeDM::kZoomOut);
  board.Add("FullScreenMItem", "全画面表示(&F)", "Alt+Enter").onClick = [&engine](const TMenuItem&) {
    engine.FullScreenMItemClick();
  };
  board.Add("SaveMItem", "上書き保存(&S)", "Ctrl+S").onClick = PostingCommand(8);
  board.Add("PrintMItem", "印刷(&P)", "Ctrl+P").onClick = [](const TMenuItem&) {
    ShellService().PrintMItemClick();
  };
  board.Add("UndoMItem", "ひとつ前に戻す", "Ctrl+Z").onClick = [&engine](const TMenuItem&) {
    engine.UndoMItemClick();
  };
  board.Add("RedoMItem", "やり直し", "Ctrl+Y").onClick = [&engine](const TMenuItem&) {
    engine.RedoMItemClick();
  };
  board.Add("ClearDrawDataMItem", "前面を全てクリア", "Ctrl+E").onClick = [&engine](const TMenuItem&) {
    engine.ink.ClearPageInk();
  };
  board.Add("ColorEditMItem", "色の設定(&C)", "Ctrl+I").onClick = PostingCommand(5);
  board.Add("ObjCalcOrRunMItem", "ﾃｷｽﾄを計算や表へ(&A)", "Shift+Enter").onClick =
      [&engine](const TMenuItem&) { engine.ObjCalcOrRunMItemClick(); };
  board.Add("ConnectorEditMItem", "ｺﾈｸﾀ編集(&L)", "Ctrl+L").onClick = [&engine](const TMenuItem&) {
    engine.ConnectorEditMItemClick();
  };
  board.Add("FindObjMItem", "部品検索(&F)", "Ctrl+F").onClick = [](const TMenuItem&) {
    if (ModeFlags().player) return;
    DialogsServices& dialogs = DialogsService();
    // The menu entry toggles the search window, whereas `FindObjMItemClick` only opens it.
    dialogs.ShowFindObj(!dialogs.FindObjVisible());
  };
}

// Rebuilds the page items of `target` after the fixed items: at most 4 columns of `perColumn` items.
void MakePageItems(TKRExeDM& engine, TMenuItem& menu, TObj& target, int32_t perColumn) {
  // Drops the page items of the last opening and keeps the fixed ones, so the list does not grow.
  // Any reference to an old page item ends here.
  if (menu.items.size() > kFixedPageMenuItems) menu.items.resize(kFixedPageMenuItems);
  const int32_t count = target.PageCount();
  const std::string countText = "/" + std::to_string(count) + ": ";
  const auto click = [&engine](const TMenuItem& item) { engine.PageMItemClick(item); };
  // With 54 a column, at most 216 pages are listed. A column height of 0 ends the loop before its
  // first pass, so the remainder below is never taken by zero.
  for (int32_t i = 0; i < count && i < 4 * perColumn; ++i) {
    // Pages count from 0: the third of five reads "2/5: " and its name. Only pages 0 to 9 have a
    // digit to serve as a shortcut.
    TMenuItem& item = menu.Add("", std::to_string(i) + countText + target.GetPageName(i),
                               i <= 9 ? "Ctrl+" + std::to_string(i) : std::string());
    // The tag is how `PageMItemClick` learns the page; the item has no name.
    item.tag = i;
    item.hint = "部品 " + target.name + " のページ番号を設定します。";
    item.onClick = click;
    item.checked = item.isDefault = i == target.pageIndex;
    // The first break comes one page early: with 54 a column it falls before page 53, and the next
    // before page 107.
    item.breakBefore = i % perColumn == perColumn - 1;
  }
}

}  // namespace

// The order of the calls is the order in the menu. The handlers keep a reference to `engine`, so
// the menu must not outlive it.
std::unique_ptr<TMenuItem> MakeKRPopupMenu(TKRExeDM& engine) {
  auto menu = std::make_unique<TMenuItem>();
  menu->name = "KRPopupMenu";
  AddPageItems(engine, menu->Add("SelectPageMItem", "ボードのﾍﾟｰｼﾞ(&P)"));
  AddToolItems(engine, menu->Add("ActionMItem", "道具ﾎﾞﾀﾝ(&B)"));
  AddEditItems(engine, *menu);
  AddChangeItems(engine, *menu);
  AddViewItems(engine, *menu);
  AddBoardItems(engine, *menu);
  return menu;
}

// Built once and then kept, so pointers to items other than the page items stay valid between
// openings.
TMenuItem& TKRExeDM::PopupMenu() {
  if (KRPopupMenu == nullptr) KRPopupMenu = MakeKRPopupMenu(*this);
  return *KRPopupMenu;
}

// The run's active part comes first, then the selection, then the container. A candidate that is
// not in the container's tree is replaced by the container, and without a container the result is
// null.
TObj* TKRExeDM::MenuTargetPart() {
  TObj* part = RunService().ActivePart();
  if (part == nullptr) part = Selected;
  if (part == nullptr || Container == nullptr || !Container->IsSelfOrDescendant(part)) part = Container;
  return part;
}

// The container follows the editing-tools mode alone, whatever its kind. Any other part qualifies
// by having image pages or by being of a listed kind.
bool TKRExeDM::CanEditColors(const TObj& part) const {
  if (&part == Container) return ModeFlags().EditingTools;
  if (part.HasImagePages()) return true;
  switch (part.kind) {
    case kindFigure:
    case kindControl:
    case kindRecording:
    case kindText:
    case kindSound:
    case kindMidi:
    case kindTable:
      return true;
    default:
      return false;
  }
}

void TKRExeDM::KRPopupMenuPopup() {
  if (ModeFlags().player) return;
  TMenuItem& menu = PopupMenu();
  // The result of `Find` is used without a test, so each name asked for below has to exist in the
  // built menu.
  const auto item = [&menu](std::string_view name) -> TMenuItem& { return *menu.Find(name); };
  item("SaveMItem").enabled = !ModeFlags().SelfRunningEditable;
  item("SimPauseMItem").checked = IsRunPaused();
  MenuTarget = MenuTargetPart();
  // Without a target the remaining items keep the state of the previous opening.
  if (MenuTarget == nullptr) return;
  TObj& target = *MenuTarget;
  // Items that make sense only for a part on the board, such as cut and layer, are disabled when
  // the target is the board itself.
  const bool selected = MenuTarget != Container;
  for (const char* name : {"CutMItem", "LayerMItem", "TrRateMItem", "RotateMItem"})
    item(name).enabled = selected;
  item("MagMItem").enabled = true;
  item("TextEditMItem").caption = EditItemCaption(target.kind);
  item("ObjCalcOrRunMItem").checked = RunService().IsPagePlaying(target);
  item("ToolBtnMItem").checked = ToolbarShown;
  item("ObjInfoMItem").checked = DialogsService().HintEditVisible();
  item("FindObjMItem").checked = DialogsService().FindObjVisible();
  item("GridMItem").checked = Settings.GridDisplay;
  const int32_t hintLevel = ShellService().HintLevel();
  // Only levels 1 to 7 count as showing hints, so a level of 8 leaves the item unticked even
  // though it is not 0.
  item("HintWinMItem").checked = hintLevel >= 1 && hintLevel <= 7;
  item("PasteMItem").enabled = platform::Ui().ClipboardHasData();
  item("UndoMItem").enabled = UndoAvailable;
  item("ColorEditMItem").enabled = CanEditColors(target);

  TMenuItem& pages = item("SelectPageMItem");
  pages.caption = selected ? "部品のﾍﾟｰｼﾞ(&P)" : "ﾍﾟｰｼﾞ(&P)";
  // This changes only the shortcut text shown: "Ctrl+Home" when a part is the target, plain "Home"
  // for the board.
  const std::string modifier = selected ? "Ctrl+" : "";
  item("ZeroPageMItem").shortcut = modifier + "Home";
  item("PrvPageMItem").shortcut = modifier + "PageUp";
  item("NextPageMItem").shortcut = modifier + "PageDown";
  const auto monitors = platform::Ui().Monitors();
  // The first monitor's height sets the column length at 20 pixels an item: 1080 gives 54. Without
  // a monitor it is 0 and no page is listed.
  const int32_t screenHeight = monitors.empty() ? 0 : monitors.front().bounds.Height();
  MakePageItems(*this, pages, target, screenHeight / 20);
}

// The menu has to be adapted before it is shown. It is still shown when the adaptation returned
// early.
void TKRExeDM::PopupBoardMenu(int32_t x, int32_t y) {
  KRPopupMenuPopup();
  PopupKRPopupMenu(PopupMenu(), x, y);
}

// The tag is the page number counted from 0 that `MakePageItems` stored.
void TKRExeDM::PageMItemClick(const TMenuItem& item) {
  if (TObj* part = ActivePartOrBoard(Container)) part->GoToPagePos(nullptr, item.tag, item.tag);
}

// Acts through the keyboard path, so a menu click and the function key end in the same code.
void TKRExeDM::ToolBtnClickMItemClick(const TMenuItem& item) {
  if (ModeFlags().player) return;
  for (const ToolKeyItem& tool : kToolKeyItems) {
    // The dialog button has function 0 and no key to press; its item posts a command instead.
    if (item.name != tool.name || tool.function == 0) continue;
    KeyDown(vkF(tool.function), 0, 0, nullptr);
    // The release follows the press at once, so that the key is not left held.
    KeyUp(vkF(tool.function), 0, 0, nullptr);
    return;
  }
}

void TKRExeDM::ChangeMItemClick(const TMenuItem& item) {
  if (ModeFlags().player) return;
  // Trimming to the used area has a command of its own, 27; the other changes share 26 and are
  // told apart by the item passed along. The pointer stays valid because these items are kept as
  // long as the menu.
  ShellService().PostPointerCommand(item.name == "ResizeUsedRect" ? 27 : 26, ActivePartOrBoard(Container),
                                    &item);
}

void TKRExeDM::ConnectorEditMItemClick() {
  TObj* active = RunService().ActivePart();
  ShellService().PostPointerCommand(35, nullptr, active != nullptr ? active : Container);
}

void TKRExeDM::ObjInfoMItemClick() {
  if (!ModeFlags().player) DialogsService().ToggleHintEdit(RunService().ActivePart());
}

void TKRExeDM::FindObjMItemClick() {
  if (!ModeFlags().player) DialogsService().ShowFindObj(true);
}

// The key still arrives while the item is disabled; it does nothing then.
void TKRExeDM::HintWinMItemClick() {
  if (ModeFlags().player || !PopupMenu().Find("HintWinMItem")->enabled) return;
  ShellServices& shell = ShellService();
  // Any level other than 0 is switched off, and 0 goes to 5; the earlier level is not remembered.
  shell.SetHintLevel(shell.HintLevel() != 0 ? 0 : 5);
}

void TKRExeDM::HelpMItemClick() {
  DocfilesService().ShowHelp();
  // In the player the help itself opens, but not the hint window with it.
  if (!ModeFlags().player) ShellService().ShowHelpHintWindow();
}

void TKRExeDM::ToolBtnMItemClick() {
  if (ModeFlags().player) return;
  ShowToolbar(!ToolbarShown, true);
  UpdateCursorAndHint(false, nullptr);
  // `ToolbarShown` is read again after the switch, so the time is taken only when the bar has just
  // appeared, not when it was hidden.
  if (ToolbarShown) ToolbarShowTime = TickCount();
}

// The page list shows the page the container stands on, not one it plays through.
void TKRExeDM::PageDialogMItemClick() {
  RunServices& run = RunService();
  if (Container != nullptr && run.IsPagePlaying(*Container)) {
    run.StopPlay(*Container, nullptr);
    Container->GoToPagePos(nullptr, Container->pageIndex, Container->pageIndex);
  }
  ShellService().PostCommand(7, nullptr, 0);
}

void TKRExeDM::RunBoardDialog() {
  ShellServices& shell = ShellService();
  // A held snapshot of page states is put back before the dialog opens, so the dialog works on the
  // restored pages.
  if (shell.PageStateSnapshotActive()) shell.RestorePageStates();
  DialogsService().ShowBoardDialog();
  // The program may be stopping or closing by the time the dialog returns; the pending modes are
  // then left alone.
  if (RunService().StopRequested() || shell.IsClosing()) return;
  if (shell.WindowMode() == -1 && Board != nullptr) ResetZoom();
  // -1 means that nothing is pending. A waiting mode is posted and then cleared, so it takes
  // effect once, and the window mode is posted before the page mode.
  if (PendingWindowMode != -1) {
    shell.PostCommand(33, nullptr, PendingWindowMode);
    PendingWindowMode = -1;
  }
  if (PendingPageMode != -1) {
    shell.PostCommand(64, nullptr, PendingPageMode);
    PendingPageMode = -1;
  }
}

void TKRExeDM::ShowAnimationEditor() {
  if (TObj* part = ActivePartOrBoard(Container)) DialogsService().ShowAnimEdit(*part);
}

void TKRExeDM::ShowColorEditor() {
  TObj* part = MenuTargetPart();
  // The test that enables the menu item is made again here, because the target may be a different
  // part by now.
  if (part == nullptr || !CanEditColors(*part)) return;
  // The hook is set just around the dialog. An early return added between the two calls would
  // leave it set.
  SetBusyHook(1);
  DialogsService().ShowColorDialog(*part);
  SetBusyHook(0);
}

void TKRExeDM::ShowConnectorEditor(TObj& part) {
  RunService().SetActivePart(nullptr);
  JournalServices& journal = JournalService();
  // Typing leaves its step open for the next key; the connector edit is a step of its own.
  journal.MarkUndoStep();
  // Recorded before the dialog opens, so undo returns to the connectors as they were before the
  // edit.
  journal.UndoRecordConnectors(part, nullptr);
  DialogsServices& dialogs = DialogsService();
  dialogs.ShowConnectorEdit(part);
  // Sent whatever the dialog's outcome, as its result is not read here.
  journal.NotifyConnectorsChanged(part, nullptr);
  // Closes the step, so that the next edit is not joined to the connector change.
  journal.MarkUndoStep();
  dialogs.HintEditUpdateDisplay();
}

}  // namespace quillory
