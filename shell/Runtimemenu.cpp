// The board window's pop-up menus: the run-time menu of boards without editing tools and the player's
// menu, with the window commands their items run (frame, translucency, pause, repeat, volume, speed,
// zoom, version, video save, exit).
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <algorithm>
#include <initializer_list>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "player/Services.h"
#include "run/Services.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// One item of a menu: its name (the action's object name) and caption; an empty name is a separator.
struct MenuItem {
  // The click bindings and the shared click handlers find an item by this text, so a name changed
  // here must change there too.
  const char* name;
  // UTF-8 text; Qt takes the letter after "&" as the item's keyboard mnemonic.
  const char* caption;
  bool checkable;
};

// Table order is display order. Each named entry has a matching Bind call in
// CreateRunTimePopupMenu; an entry added without one would show but do nothing when clicked.
constexpr MenuItem kRunTimeMenuItems[] = {
    {"FullScreenMItem", "全画面表示(&F) F11", true},
    {"DispBoarderMItem", "ｳｨﾝﾄﾞｳ枠表示(&W)", true},
    {"DispTrMItem", "半透明表示(&T)", true},
    {"PauseMItem", "一時停止(&P)", true},
    {"", "", false},
    {"SoundUpMItem", "音量を上げる", false},
    {"SoundDownMItem", "音量を下げる", false},
    {"", "", false},
    {"SpeedDownMItem", "再生速度を遅く", false},
    {"SpeedUpMItem", "再生速度を速く", false},
    {"", "", false},
    {"Zoom100MItem", "等倍表示(&R,Ctrl 0)", false},
    {"ZoomUpMItem", "拡大(ﾎｲｰﾙ&Up,Ctrl +)", false},
    {"ZoomDownMItem", "縮小(ﾎｲｰﾙ&Dn,Ctrl -)", false},
    {"", "", false},
    {"RuTimeVesionMItem", "ﾊﾞｰｼﾞｮﾝ情報(&I）", false},
    {"ExitMItem", "終了(&Q)", false},
};

// Items that do the same work as in the run-time menu bear other names here, so the shared
// handlers test for both spellings.
constexpr MenuItem kPlayerMenuItems[] = {
    {"KRP_FullScreenMItem", "全画面表示(&F) F11", true},
    {"KRP_RepMItem", "繰り返し再生", true},
    {"SaveAVIFileMItem", "動画ﾌｧｲﾙ保存(&S)", false},
    {"", "", false},
    {"KRP_SoundUpMItem", "音量を上げる", false},
    {"KRP_SoundDownMItem", "音量を下げる", false},
    {"", "", false},
    {"KRP_PauseMItem", "一時停止(&P)", true},
    {"KRP_SpeedDownMItem", "再生速度を遅く", false},
    {"KRP_SpeedUpMItem", "再生速度を速く", false},
    {"", "", false},
    {"KRP_Zoom100MItem", "等倍表示(&R,Ctrl 0)", false},
    {"KRP_ZoomUpMItem", "拡大(ﾎｲｰﾙ&Up,Ctrl +)", false},
    {"KRP_ZoomDownMItem", "縮小(ﾎｲｰﾙ&Dn,Ctrl -)", false},
    {"", "", false},
    {"VersionMItem", "ﾊﾞｰｼﾞｮﾝ情報(&I）", false},
    {"KRM_QuitMItem", "終了(&Q)", false},
};

// The volume and speed steps of a menu click, in percent.
constexpr int32_t kVolumeStep = 10, kSpeedStep = 10;
// These limits serve twice: the click handler clamps to them, and the player's menu greys out a
// step that has reached them.
constexpr int32_t kMaxVolume = 100, kMaxSpeed = 500;
// The blend value of the translucent window, of 255.
constexpr double kTranslucentOpacity = 192.0 / 255.0;
// The document's frame option that gives the window a fixed frame.
constexpr uint32_t kFixedFrameStyle = 1;
// The layered-board option of the document (the player's frameless window shows through).
constexpr uint32_t kOptionLayeredBoard = 1u << 21;

// Lets one handler serve both menus by listing the item's name in each; a null item matches
// nothing.
bool NameIs(const QObject* item, std::initializer_list<const char*> names) {
  if (item == nullptr) return false;
  const QString name = item->objectName();
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == QLatin1String(n); });
}

// The menu becomes a child of `parent`, which deletes it. `items` is a template parameter so that
// the tables arrive as arrays, with their lengths, and the range loop can walk them.
QMenu* BuildMenu(QWidget* parent, const char* name, const auto& items) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(name);
  for (const MenuItem& item : items) {
    if (*item.name == '\0') {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(item.name);
    action->setCheckable(item.checkable);
  }
  return menu;
}

// Binds the item `name` of `menu` to `handler`.
void Bind(QMenu& menu, const char* name, auto handler) {
  // The action is looked up once, here, so the menu must already be filled. The menu's parent is
  // the connection's context: the handler, which captures that window, is dropped when the window
  // goes.
  QAction& action = MenuAction(menu, name);
  QObject::connect(&action, &QAction::triggered, menu.parent(), [handler, &action] { handler(&action); });
}

}  // namespace

// The name must exist in `menu`: the result of the search is dereferenced without a test, so a
// misspelt name fails at the first call.
QAction& MenuAction(QMenu& menu, const char* name) { return *menu.findChild<QAction*>(name); }

QMenu* TMainForRunF::CreateRunTimePopupMenu() {
  QMenu* menu = BuildMenu(this, "RunTimePopupMenu", kRunTimeMenuItems);
  // aboutToShow fires before the menu is displayed, so the item states are brought up to date on
  // each opening.
  connect(menu, &QMenu::aboutToShow, this, [this] { RunTimePopupMenuPopup(); });
  Bind(*menu, "FullScreenMItem", [this](QAction*) { FullScreenMItemClick(); });
  Bind(*menu, "DispBoarderMItem", [this](QAction*) { DispBoarderMItemClick(); });
  Bind(*menu, "DispTrMItem", [this](QAction*) { DispTrMItemClick(); });
  Bind(*menu, "PauseMItem", [this](QAction*) { KRP_PauseMItemClick(); });
  // These items share a handler, which receives the clicked action and tells from its name what to
  // do.
  for (const char* name : {"SoundUpMItem", "SoundDownMItem", "SpeedDownMItem", "SpeedUpMItem"})
    Bind(*menu, name, [this](QAction* item) { KRP_PopupMItmeClick(item); });
  for (const char* name : {"Zoom100MItem", "ZoomUpMItem", "ZoomDownMItem"})
    Bind(*menu, name, [this](QAction* item) { KRP_ZoomMItemClick(item); });
  Bind(*menu, "RuTimeVesionMItem", [this](QAction*) { VersionMItemClick(); });
  Bind(*menu, "ExitMItem", [this](QAction*) { ExitMItemClick(); });
  return menu;
}

QMenu* TMainForRunF::CreatePlayerPopupMenu() {
  QMenu* menu = BuildMenu(this, "PlayerPopupMenu", kPlayerMenuItems);
  connect(menu, &QMenu::aboutToShow, this, [this] { PlayerPopupMenuPopup(); });
  Bind(*menu, "KRP_FullScreenMItem", [this](QAction*) { FullScreenMItemClick(); });
  Bind(*menu, "KRP_RepMItem", [this](QAction*) { KRP_RepMItemClick(); });
  Bind(*menu, "SaveAVIFileMItem", [this](QAction*) { SaveAVIFileMItemClick(); });
  Bind(*menu, "KRP_PauseMItem", [this](QAction*) { KRP_PauseMItemClick(); });
  for (const char* name : {"KRP_SoundUpMItem", "KRP_SoundDownMItem", "KRP_SpeedDownMItem", "KRP_SpeedUpMItem"})
    Bind(*menu, name, [this](QAction* item) { KRP_PopupMItmeClick(item); });
  for (const char* name : {"KRP_Zoom100MItem", "KRP_ZoomUpMItem", "KRP_ZoomDownMItem"})
    Bind(*menu, name, [this](QAction* item) { KRP_ZoomMItemClick(item); });
  Bind(*menu, "VersionMItem", [this](QAction*) { VersionMItemClick(); });
  Bind(*menu, "KRM_QuitMItem", [this](QAction*) { ExitMItemClick(); });
  return menu;
}

// popup() takes screen coordinates and returns at once; the chosen item's handler runs later from
// the event loop.
void TMainForRunF::PopupRunTimeMenu(int32_t x, int32_t y) { RunTimePopupMenu->popup(QPoint(x, y)); }

void TMainForRunF::PopupPlayerMenu(int32_t x, int32_t y) { PlayerPopupMenu->popup(QPoint(x, y)); }

// Reads the window's and the document's state afresh, since both can change by other ways than
// this menu.
void TMainForRunF::PlayerPopupMenuPopup() {
  QMenu& menu = *PlayerPopupMenu;
  const TObj* root = RootDocument;
  // Pause shows checked not only for a paused run but also without a document or with a root that
  // is not playing.
  MenuAction(menu, "KRP_PauseMItem").setChecked(IsRunPaused() || root == nullptr || root->anim.playing == 0);
  // A loop count of 0 stands for endless repeat here, the value KRP_RepMItemClick toggles.
  MenuAction(menu, "KRP_RepMItem").setChecked(root != nullptr && root->anim.loopCount == 0);
  MenuAction(menu, "KRP_FullScreenMItem").setChecked(Borderless());
  MenuAction(menu, "KRP_SoundUpMItem").setEnabled(Volume < kMaxVolume);
  MenuAction(menu, "KRP_SoundDownMItem").setEnabled(Volume > 0);
  MenuAction(menu, "KRP_SpeedUpMItem").setEnabled(Speed < kMaxSpeed);
  MenuAction(menu, "KRP_SpeedDownMItem").setEnabled(Speed > 0);
}

void TMainForRunF::ExitMItemClick() { close(); }

// Gives the window its frame back, then sets its size limits from the document's option word. Only
// the low four bits select the style: 0x21 & 0x0F is 1, which fixes the size.
void TMainForRunF::SetBorderStyle() {
  SetWindowFlagsShown(Qt::FramelessWindowHint, false);
  if ((OptionWordA & 0x0F) == kFixedFrameStyle) {
    setFixedSize(size());
  } else {
    // Lifts the limits an earlier setFixedSize left; without this the window would stay
    // unresizable.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

// Toggles translucency and ends with a framed, unlayered window in both directions.
void TMainForRunF::DispTrMItemClick() {
  if (isMaximized()) FullScreenMItemClick();
  // A checkable action has already flipped its check when it runs: the window says what is on.
  const bool on = windowOpacity() >= 1.0;
  // setChecked does not emit triggered, so correcting the check here does not run this handler
  // again.
  MenuAction(*RunTimePopupMenu, "DispTrMItem").setChecked(on);
  SetLayeredMode(false);
  setWindowOpacity(on ? kTranslucentOpacity : 1.0);
  MenuAction(*RunTimePopupMenu, "DispBoarderMItem").setChecked(false);
  SetBorderStyle();
}

void TMainForRunF::DispBoarderMItemClick() {
  // Below full opacity the call computes `on` as false and so restores 1.0; the frame switch then
  // starts from an opaque window.
  if (windowOpacity() < 1.0) DispTrMItemClick();
  QAction& border = MenuAction(*RunTimePopupMenu, "DispBoarderMItem");
  // Taken before the window flags change, so that the area without the frame can be given its old
  // size afterwards.
  const QSize client = size();
  if (!Borderless()) {
    border.setChecked(false);
    // Qt needs a window shown again after its flags change, hence the hide and show around the
    // switch.
    hide();
    setWindowFlag(Qt::FramelessWindowHint, true);
    resize(client);
    if (ModeFlags().player)
      SetLayeredMode(!ShellService().PlayerControlBarInUse() && (OptionWordA & kOptionLayeredBoard) != 0);
    show();
  } else if (isMaximized()) {
    FullScreenMItemClick();
    SetLayeredMode(false);
  } else {
    border.setChecked(true);
    SetBorderStyle();
    SetLayeredMode(false);
    resize(client);
  }
}

// Serves the pause item of both menus.
void TMainForRunF::KRP_PauseMItemClick() { RunService().ToggleRootPlay(); }

void TMainForRunF::KRP_RepMItemClick() {
  // Any count other than 0 becomes 0, and 0 becomes 1: a document set to 3 goes to 0, then to 1,
  // and the 3 is not kept.
  if (!ModeFlags().player || RootDocument == nullptr) return;
  // A playing root restarts its count with the new one.
  RootDocument->SetLoopCount(RootDocument->anim.loopCount == 0 ? 1 : 0);
  UpdateCaption();
}

void TMainForRunF::SetPlayerVolume(int32_t volume) {
  // Must be set before the MIDI levels are written back below: they are stored unchanged just to
  // make the player apply the new volume.
  Volume = volume;
  // The MIDI player scales its own levels by the volume.
  MediaServices& media = MediaService();
  const auto [left, right] = media.MidiVolume();
  media.SetMidiVolume(left, right);
}

// Handles volume and speed clicks of both menus, but acts only in the playback program. A click
// changes one of the two; the other passes through with its value as it was. A value of -1 means
// that none applies and is left alone.
void TMainForRunF::KRP_PopupMItmeClick(const QObject* item) {
  if (!ModeFlags().player) return;
  if (Volume != -1) {
    int32_t volume = Volume;
    if (NameIs(item, {"SoundUpMItem", "KRP_SoundUpMItem"})) volume += kVolumeStep;
    if (NameIs(item, {"SoundDownMItem", "KRP_SoundDownMItem"})) volume -= kVolumeStep;
    // Clamping keeps the range at uneven values: 95 plus 10 gives 105 and is set to 100.
    SetPlayerVolume(std::clamp(volume, 0, kMaxVolume));
    if (ShellService().ControlBarShown()) PlayerService().InvalidatePlayerBar(2);
  }
  if (Speed != -1) {
    if (NameIs(item, {"SpeedUpMItem", "KRP_SpeedUpMItem"})) Speed += kSpeedStep;
    if (NameIs(item, {"SpeedDownMItem", "KRP_SpeedDownMItem"})) Speed -= kSpeedStep;
    Speed = std::clamp(Speed, 0, kMaxSpeed);
    RunServices& run = RunService();
    // Without a real change the engine is not set and no notice goes out: at 500 a step up gives
    // 510, is clamped back to 500 and equals the running speed.
    if (run.SpeedValue() != Speed) {
      run.SetSpeed(Speed, nullptr);
      if (RootDocument != nullptr)
        JournalService().NotifyPropertyChanged(*RootDocument, SysVarCode::SimSpeed, nullptr, {}, -1);
    }
  }
  UpdateCaption();
}

void TMainForRunF::KRP_ZoomMItemClick(const QObject* item) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  // The cursor's place at the moment of the click, in window coordinates, is the point handed to
  // the zoom, not the place where the menu was opened.
  const QPoint at = mapFromGlobal(QCursor::pos());
  if (NameIs(item, {"Zoom100MItem", "KRP_Zoom100MItem"}))
    engine->ResetZoom();
  else if (NameIs(item, {"ZoomDownMItem", "KRP_ZoomDownMItem"}))
    engine->ZoomAt(false, at.x(), at.y(), true);
  else if (NameIs(item, {"ZoomUpMItem", "KRP_ZoomUpMItem"}))
    engine->ZoomAt(true, at.x(), at.y(), true);
}

void TMainForRunF::VersionMItemClick() { ShowInfoMessage("KRPlayer 13.0.6\r(C) 2010 Velmora"); }

// Only queues the command; RunPlayerCommand later starts the save, outside the menu's click
// handling.
void TMainForRunF::SaveAVIFileMItemClick() { PostCommand(nullptr, 0, BoardCommand::bcSaveVideo); }

}  // namespace quillory
