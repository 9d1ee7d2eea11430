// The board window's commands and guards: the items of the run-time and player menus, the position
// guard on faked monitors, the end of the desktop session in every auto-save mode, the tool windows'
// text size, file dialogs as the tracked modal window, and the slide show's page-state snapshot.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "dialogs/Formservices.h"
#include "dialogs/Hinteditform.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "run/Printform.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::windowcommands_test {
namespace {

using Log = std::vector<std::string>;

// The run engine's calls the commands make, and the speed and pause it reports.
class WindowRun final : public NullRunServices {
 public:
  // The log belongs to the fixture and the fakes share it, so calls to different services land in
  // one list in the order they were made.
  explicit WindowRun(Log& log) : log_(log) {}
  // Flips the state rather than setting it, and SetPause(true) and ToggleRootPlay end up here too.
  // One "pause" line in the log therefore stands for any of the three calls.
  void TogglePause() override {
    paused = !paused;
    log_.push_back("pause");
  }
  // Despite its name the argument is no target state: true flips the pause, false does nothing and
  // logs nothing.
  void SetPause(bool toggle) override {
    if (toggle) TogglePause();
  }
  void ToggleRootPlay() override { TogglePause(); }
  bool IsPaused() override { return paused; }
  double SpeedValue() override { return speed; }
  // Keeps the speed so that SpeedValue reports it from then on, which lets a later step find the
  // speed already set. The log shows it cut to a whole number.
  void SetSpeed(double percent, TObj*) override {
    speed = percent;
    log_.push_back("speed " + std::to_string(static_cast<int>(percent)));
  }
  void CancelPageTransition(TObj&) override { log_.push_back("end transition"); }
  // Clears the playing mark as well as logging, so code that looks at the part afterwards finds it
  // stopped. StartPlay is the counterpart and sets it again.
  void StopPlay(TObj& part, TObj*) override {
    part.anim.playing = 0;
    log_.push_back("stop play");
  }
  void StartPlay(TObj& part, int32_t loops, int32_t wait, TObj*) override {
    part.anim.playing = 1;
    log_.push_back("start play " + std::to_string(loops) + " " + std::to_string(wait));
  }
  void HidePart(TObj&) override { log_.push_back("hide"); }
  void ShowPart(TObj&) override { log_.push_back("show"); }

  bool paused = false;
  double speed = 100;

 private:
  Log& log_;
};

// Logs the part's name with each call, and for a changed property the number of its system
// variable, as in "notify Board 150".
class WindowJournal final : public NullJournalServices {
 public:
  explicit WindowJournal(Log& log) : log_(log) {}
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj*, const OldValue&, int32_t) override {
    log_.push_back("notify " + part.name + " " + std::to_string(static_cast<int>(code)));
  }
  void NetSendPartInfo(TObj& part, TObj*) override { log_.push_back("send info " + part.name); }

 private:
  Log& log_;
};

// Saving writes the board's own file, answering `saveSucceeds`; a saved name becomes the last saved one.
// The save folder resolves to `saveRoot`.
class SessionFiles final : public NullDocfilesServices {
 public:
  explicit SessionFiles(Log& log) : log_(log) {}
  // The attempt is logged before the outcome is decided, so failed saves show up too. The path is
  // the document's path at the moment of the call, which is how a test sees whether a new name was
  // put in place first. A failure returns an empty name and leaves the last saved one as it was.
  std::string SaveFile() override {
    log_.push_back("save " + CurrentDocumentPath());
    if (!saveSucceeds) return {};
    lastSaved = CurrentDocumentPath();
    return lastSaved;
  }
  std::string LastSaveFileName() override { return lastSaved; }
  // Whatever folder is asked for, the answer is the same, so a dated save lands where the test can
  // recognise and delete it.
  std::string ResolveFolderPath(const std::string&) override { return saveRoot; }

  std::string lastSaved;
  std::string saveRoot;
  bool saveSucceeds = true;

 private:
  Log& log_;
};

class SessionDialogs final : public NullDialogsServices {
 public:
  explicit SessionDialogs(Log& log) : log_(log) {}
  int32_t ShowExitPanel() override {
    log_.push_back("exit panel");
    return exitAnswer;
  }
  // The session cases use 1 for saving, 2 for discarding and -1 for cancelling, so a test that
  // sets nothing gets a cancelled panel.
  int32_t exitAnswer = -1;

 private:
  Log& log_;
};

// The MIDI player's volumes are 2048 and 1024.
class WindowMedia final : public NullMediaServices {
 public:
  explicit WindowMedia(Log& log) : log_(log) {}
  std::pair<int32_t, int32_t> MidiVolume() override { return {2048, 1024}; }
  // The levels are logged but not kept: MidiVolume goes on answering 2048 and 1024, so each click
  // in a test starts from the same pair.
  void SetMidiVolume(int32_t left, int32_t right) override {
    log_.push_back("midi volume " + std::to_string(left) + " " + std::to_string(right));
  }

 private:
  Log& log_;
};

// A running board "Board" of three pages (1000, 2000 and 3000 ms) in a shown board window, bound to the
// whiteboard engine, with the run engine, the journal, saving and the exit panel logging.
class WindowCommandsTest : public testing::ProgramServicesTest {
 protected:
  // The settings and mode flags are reached through global accessors and outlive a test, so they
  // are saved or reset before anything else. The monitors must be in place before the window is
  // made and sized. They lie side by side and span 2560 by 1024; the second rectangle of each is
  // 40 pixels shorter.
  void SetUp() override {
    savedSettings_ = ExeDM()->Settings;
    ModeFlags() = BoardModeFlags{};
    ModeFlags().BoardRunning = true;
    ui.monitors = {{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}, {{1280, 0, 2560, 1024}, {1280, 0, 2560, 984}}};
    window = std::make_unique<TMainForRunF>();
    std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
    board->SetSize(320, 240, nullptr);
    // The loop starts at 1 because the new root already has its first page; two insertions make
    // three.
    for (int32_t page = 1; page < 3; ++page) board->InsertPage(page, "", -1);
    // Ownership of the board is handed over here, and the fixture goes on with the plain pointer
    // that comes back.
    root = testing::ShowRoot(*window, std::move(board));
    root->EnsurePageIds();
    // Each page gets a different time, so a test can tell from the durations alone which page a
    // value belongs to.
    for (int32_t page = 0; page < 3; ++page) root->SetPageDuration(page, (page + 1) * 1000);
    window->resize(400, 300);
    window->show();
    ExeDM()->StartBoard(root);
    window->FormResize();
  }
  // The window goes first, while the fakes are still installed and before the settings are put
  // back, so that whatever it does to them on its way out is undone as well. The save folder
  // exists only in the session tests; the check keeps an empty path away from remove_all.
  void TearDown() override {
    window.reset();
    ExeDM()->Settings = savedSettings_;
    ModeFlags() = BoardModeFlags{};
    CurrentDocumentPath().clear();
    if (!files.saveRoot.empty()) std::filesystem::remove_all(files.saveRoot);
  }

  QAction& RunTimeItem(const char* name) { return MenuAction(*window->RunTimePopupMenu, name); }
  QAction& PlayerItem(const char* name) { return MenuAction(*window->PlayerPopupMenu, name); }
  std::vector<int32_t> Durations() const {
    std::vector<int32_t> durations;
    for (int32_t page = 0; page < root->PageCount(); ++page) durations.push_back(root->GetPageDuration(page));
    return durations;
  }
  // Empties the log while returning it, so each expectation covers just the calls since the
  // previous Take.
  Log Take() { return std::exchange(log, {}); }

  testing::RecordingUiHost ui;
  // The order of these members matters, because they are destroyed in reverse: the window first,
  // then the slots that point to the fakes, then the fakes, and last the log the fakes refer to.
  // Moving the log below a fake would hand that fake a reference to an object not yet constructed.
  Log log;
  WindowRun run{log};
  WindowJournal journal{log};
  SessionFiles files{log};
  SessionDialogs dialogs{log};
  WindowMedia media{log};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&journal};
  platform::ScopedService<DocfilesSlot, DocfilesServices> filesSlot{&files};
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  std::unique_ptr<TMainForRunF> window;
  TObj* root = nullptr;

 private:
  BoardSettings savedSettings_;
};

// --- The menus ---

TEST_F(WindowCommandsTest, PlayerMenuHoldsItsItems) {
  // Separators are left out of the list, so this pins the items and their order but not how they
  // are grouped.
  std::vector<std::string> names;
  for (const QAction* action : window->PlayerPopupMenu->actions())
    if (!action->isSeparator()) names.push_back(action->objectName().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"KRP_FullScreenMItem", "KRP_RepMItem", "SaveAVIFileMItem",
                                             "KRP_SoundUpMItem", "KRP_SoundDownMItem", "KRP_PauseMItem",
                                             "KRP_SpeedDownMItem", "KRP_SpeedUpMItem", "KRP_Zoom100MItem",
                                             "KRP_ZoomUpMItem", "KRP_ZoomDownMItem", "VersionMItem",
                                             "KRM_QuitMItem"}));
  EXPECT_EQ(PlayerItem("KRP_RepMItem").text().toStdString(), "繰り返し再生");
  // The caption is compared byte for byte: its half-width katakana are other characters than the
  // full-width ones. The & marks the letter Qt uses as the keyboard shortcut.
  EXPECT_EQ(PlayerItem("SaveAVIFileMItem").text().toStdString(), "動画ﾌｧｲﾙ保存(&S)");
  EXPECT_EQ(PlayerItem("KRM_QuitMItem").text().toStdString(), "終了(&Q)");
}

// The first five values are the state before the menu opens, the six flags after them what the
// items must show.
struct PlayerStateCase {
  const char* name;
  bool paused, playing;
  uint8_t loopCount;
  int32_t volume, speed;
  bool pauseChecked, repeatChecked, soundUp, soundDown, speedUp, speedDown;
};

class PlayerMenuStateTest : public WindowCommandsTest,
                            public ::testing::WithParamInterface<PlayerStateCase> {};

TEST_P(PlayerMenuStateTest, ItemsFollowThePlaybackAndTheLimits) {
  const PlayerStateCase& c = GetParam();
  run.paused = c.paused;
  root->anim.playing = c.playing ? 1 : 0;
  root->anim.loopCount = c.loopCount;
  window->Volume = c.volume;
  window->Speed = c.speed;
  // Emitting the signal runs the menu's refresh without opening a popup. The state has to be
  // complete by now, since the items take it over at this moment.
  Q_EMIT window->PlayerPopupMenu->aboutToShow();
  EXPECT_EQ(PlayerItem("KRP_PauseMItem").isChecked(), c.pauseChecked);
  EXPECT_EQ(PlayerItem("KRP_RepMItem").isChecked(), c.repeatChecked);
  EXPECT_FALSE(PlayerItem("KRP_FullScreenMItem").isChecked()) << "the window has its frame";
  EXPECT_EQ(PlayerItem("KRP_SoundUpMItem").isEnabled(), c.soundUp);
  EXPECT_EQ(PlayerItem("KRP_SoundDownMItem").isEnabled(), c.soundDown);
  EXPECT_EQ(PlayerItem("KRP_SpeedUpMItem").isEnabled(), c.speedUp);
  EXPECT_EQ(PlayerItem("KRP_SpeedDownMItem").isEnabled(), c.speedDown);
}

// A loop count of 0 means endless and checks the repeat item. Pause is checked for a paused run
// engine, but also for a root that is not playing at all, as in "NotPlaying", where the engine
// itself reports no pause. The limits each disable one direction: volume 100 and speed 500 the way
// up, 0 the way down.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerMenuStateTest,
    ::testing::Values(
        PlayerStateCase{"Playing", false, true, 1, 50, 100, false, false, true, true, true, true},
        PlayerStateCase{"Paused", true, true, 1, 50, 100, true, false, true, true, true, true},
        PlayerStateCase{"NotPlaying", false, false, 0, 50, 100, true, true, true, true, true, true},
        PlayerStateCase{"AtTheTop", false, true, 1, 100, 500, false, false, false, true, false, true},
        PlayerStateCase{"AtTheFloor", false, true, 1, 0, 0, false, false, true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct StepCase {
  const char* name;
  // The name as the run-time menu has it; the player's menu has the same item with KRP_ in front.
  const char* item;
  int32_t volume, speed;            // before
  int32_t volumeAfter, speedAfter;  // after the click
  Log log;
};

class PlayerStepTest : public WindowCommandsTest, public ::testing::WithParamInterface<StepCase> {};

// The player steps by 10 and clamps; a speed the run engine already has is not set again.
TEST_P(PlayerStepTest, VolumeAndSpeedItemsStepAndClamp) {
  const StepCase& c = GetParam();
  // Without the player flag these items change nothing, as the test of the full program's items
  // shows.
  ModeFlags().player = true;
  window->Volume = c.volume;
  window->Speed = c.speed;
  run.speed = c.speed;
  for (QMenu* menu : {window->RunTimePopupMenu, window->PlayerPopupMenu}) {
    const std::string name = std::string(menu == window->PlayerPopupMenu ? "KRP_" : "") + c.item;
    SCOPED_TRACE(name);
    // The start values are set again for each menu, because the click in the first menu has
    // already moved them. The engine's speed has to match the window's, or the step would be
    // judged against a stale value.
    window->Volume = c.volume;
    window->Speed = c.speed;
    run.speed = c.speed;
    MenuAction(*menu, name.c_str()).trigger();
    EXPECT_EQ(window->Volume, c.volumeAfter);
    EXPECT_EQ(window->Speed, c.speedAfter);
    EXPECT_EQ(Take(), c.log);
  }
}

// Worked through: speed 495 plus 10 is 505 and stops at 500; speed 5 less 10 is -5 and stops at 0;
// volume 95 goes to 100 the same way. At 500 another step up ends at the same speed, so neither
// "speed" nor "notify" is logged. A value of -1 means there is none, and it stays -1 instead of
// being stepped. Volume 0 still counts as a volume, so the MIDI call is made.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerStepTest,
    // The MIDI player takes its own levels again, scaled by the volume, after every item while there is
    // a volume.
    ::testing::Values(
        StepCase{"SpeedUpTo500",
                 "SpeedUpMItem",
                 50,
                 495,
                 50,
                 500,
                 {"midi volume 2048 1024", "speed 500", "notify Board 150"}},
        StepCase{"SpeedUpAt500", "SpeedUpMItem", 50, 500, 50, 500, {"midi volume 2048 1024"}},
        StepCase{"SpeedDownToZero",
                 "SpeedDownMItem",
                 50,
                 5,
                 50,
                 0,
                 {"midi volume 2048 1024", "speed 0", "notify Board 150"}},
        StepCase{"SpeedWithoutSpeed", "SpeedUpMItem", 50, -1, 50, -1, {"midi volume 2048 1024"}},
        StepCase{"VolumeUpTo100", "SoundUpMItem", 95, 100, 100, 100, {"midi volume 2048 1024"}},
        StepCase{"VolumeDownToZero", "SoundDownMItem", 5, 100, 0, 100, {"midi volume 2048 1024"}},
        StepCase{"VolumeWithoutVolume", "SoundDownMItem", -1, 100, -1, 100, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The full program's volume and speed items change nothing.
TEST_F(WindowCommandsTest, TheFullProgramsVolumeAndSpeedItemsChangeNothing) {
  // Both values start well away from their limits, so an unchanged 50 cannot be the result of
  // clamping. The empty log also shows that the MIDI levels are left alone, although there is a
  // volume.
  window->Volume = 50;
  window->Speed = 50;
  for (const char* name : {"SoundUpMItem", "SoundDownMItem", "SpeedDownMItem", "SpeedUpMItem"})
    RunTimeItem(name).trigger();
  EXPECT_EQ(window->Volume, 50);
  EXPECT_EQ(window->Speed, 50);
  EXPECT_EQ(Take(), Log{});
}

TEST_F(WindowCommandsTest, TranslucencyIsOpacity192AndGivesTheWindowItsFrame) {
  window->OptionWordA = 1;
  RunTimeItem("DispTrMItem").trigger();
  // 192 / 255 is about 0.753. The tolerance covers an opacity rounded to one of 255 steps, which
  // can be off by half a step, about 0.00196.
  EXPECT_NEAR(window->windowOpacity(), 192.0 / 255.0, 0.002);
  EXPECT_TRUE(RunTimeItem("DispTrMItem").isChecked());
  // The frame item is unchecked although the window has its frame: while the window is translucent
  // the item does not count as on.
  EXPECT_FALSE(RunTimeItem("DispBoarderMItem").isChecked());
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "frame option 1: a fixed frame";

  // The option is changed before the click because the click builds the frame anew from it. Equal
  // minimum and maximum sizes are how a Qt window is fixed, so they must differ once the frame is
  // sizeable.
  window->OptionWordA = 0;
  RunTimeItem("DispTrMItem").trigger();
  EXPECT_EQ(window->windowOpacity(), 1.0);
  EXPECT_FALSE(RunTimeItem("DispTrMItem").isChecked());
  EXPECT_NE(window->minimumSize(), window->maximumSize()) << "a sizeable frame";
}

TEST_F(WindowCommandsTest, TheFrameGoesAndComesBackWithTheClientSizeKept) {
  RunTimeItem("DispTrMItem").trigger();
  // The window is translucent with a frame at this point, so one click has to do two things: make
  // it opaque again and take the frame away.
  RunTimeItem("DispBoarderMItem").trigger();
  EXPECT_EQ(window->windowOpacity(), 1.0) << "translucency goes first";
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window->size(), QSize(400, 300));
  // Qt hides a window whose flags change, so it has to be shown again after the frame is switched.
  EXPECT_TRUE(window->isVisible());

  RunTimeItem("DispBoarderMItem").trigger();
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  // Opaque and framed again, so the item is checked now, unlike under translucency.
  EXPECT_TRUE(RunTimeItem("DispBoarderMItem").isChecked());
  EXPECT_EQ(window->size(), QSize(400, 300));
}

TEST_F(WindowCommandsTest, PauseVersionVideoAndRepeatItems) {
  RunTimeItem("PauseMItem").trigger();
  PlayerItem("KRP_PauseMItem").trigger();
  EXPECT_EQ(Take(), (Log{"pause", "pause"}));

  RunTimeItem("RuTimeVesionMItem").trigger();
  PlayerItem("VersionMItem").trigger();
  // An assertion that ends the test, because the loop below would pass without checking anything
  // if no box had been shown.
  ASSERT_EQ(ui.boxes.size(), 2u);
  for (const auto& box : ui.boxes) {
    EXPECT_EQ(box.type, platform::MsgType::Information);
    EXPECT_EQ(box.text, "KRPlayer 13.0.6\r(C) 2010 Velmora");
  }

  PlayerItem("SaveAVIFileMItem").trigger();
  // The item only queues the command; nothing in this test carries it out.
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcSaveVideo), 1);

  // The full program has no repeat; the player's flips between endless and once, and a playing root
  // restarts its count.
  root->anim.loopCount = 3;
  // The player flag is still off here, so the count stays 3. With the flag on, the first click
  // takes 3 to 0, which is endless, and the second takes 0 to 1. Since the root is playing, the
  // second click must also set the loops left to 1.
  PlayerItem("KRP_RepMItem").trigger();
  EXPECT_EQ(root->anim.loopCount, 3);
  ModeFlags().player = true;
  root->anim.playing = 1;
  PlayerItem("KRP_RepMItem").trigger();
  EXPECT_EQ(root->anim.loopCount, 0);
  PlayerItem("KRP_RepMItem").trigger();
  EXPECT_EQ(root->anim.loopCount, 1);
  EXPECT_EQ(root->anim.loopsLeft, 1);
}

// The exit items start the closing conversation: a board with editing tools leaves by the exit command.
TEST_F(WindowCommandsTest, ExitItemsStartTheClosingConversation) {
  RunTimeItem("ExitMItem").trigger();
  PlayerItem("KRM_QuitMItem").trigger();
  // One command from each menu. They only wait in the queue, which is why the window is still
  // visible afterwards.
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcExit), 2);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowCommandsTest, ZoomItemsZoomAtThePointerAndBack) {
  TKRExeDM& engine = *ExeDM();
  ASSERT_NE(engine.Board, nullptr);
  const TRect whole = engine.Board->placeRect();
  RunTimeItem("ZoomUpMItem").trigger();
  // A narrower view rectangle shows less of the board, so it means a larger zoom.
  EXPECT_LT(engine.ViewRect.Width(), whole.Width());
  RunTimeItem("Zoom100MItem").trigger();
  EXPECT_EQ(engine.ViewRect, whole);
  // One step up and one step down must end at exactly the whole board, with no remainder from
  // rounding.
  PlayerItem("KRP_ZoomUpMItem").trigger();
  PlayerItem("KRP_ZoomDownMItem").trigger();
  EXPECT_EQ(engine.ViewRect, whole);
}

TEST_F(WindowCommandsTest, TheRunTimeMenuOpensAtThePointAsked) {
  ShellService().PopupRunTimeMenu(100, 80);
  EXPECT_TRUE(window->RunTimePopupMenu->isVisible());
  EXPECT_EQ(window->RunTimePopupMenu->pos(), QPoint(100, 80));
  // Each menu is closed before the test goes on, since an open popup takes over the mouse and
  // keyboard.
  window->RunTimePopupMenu->close();
  ShellService().PopupPlayerMenu(50, 40);
  EXPECT_TRUE(window->PlayerPopupMenu->isVisible());
  window->PlayerPopupMenu->close();
}

// A right click asks for the context menu once: on a board without editing tools the window asks for it,
// with editing tools the engine does (its board menu), and during a slide show it turns a page back.
TEST_F(WindowCommandsTest, ARightClickWithoutEditingToolsAsksForTheRunTimeMenu) {
  struct Case {
    const char* name;
    bool editingTools, slideShow;
    int queued;
  };
  const Case cases[] = {{"without editing tools", false, false, 1},
                        {"with editing tools", true, false, 1},
                        {"during a slide show", false, true, 0}};
  // The queue is emptied for each case, so the count covers this click alone. Press and release
  // are both sent: if each of them asked for the menu, the count would be 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeFlags().EditingTools = c.editingTools;
    window->SlideShowActive = c.slideShow;
    while (window->Commands().Size() != 0) window->Commands().TakeFirst();
    const QPoint at(200, 150);
    QTest::mousePress(window.get(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(window.get(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcContextMenu), c.queued);
  }
  // The mark was set by hand, without a snapshot behind it, so it is taken back before the window
  // is destroyed.
  window->SlideShowActive = false;
}

// --- The position guard ---

struct GuardCase {
  const char* name;
  int32_t cx, cy;
  int32_t cxAfter, cyAfter;
};

class PositionGuardSizeTest : public WindowCommandsTest, public ::testing::WithParamInterface<GuardCase> {};

// At least the form's minimum, at most the desktop around both monitors.
TEST_P(PositionGuardSizeTest, TheSizeStaysBetweenTheMinimumAndTheDesktop) {
  window->setMinimumSize(200, 150);
  // The guard corrects the proposed position in place. The empty rectangle passed as the earlier
  // bounds has no area, so these calls leave no saved rectangle behind.
  WindowPos pos{platform::IdOf(window.get()), 0, 10, 10, GetParam().cx, GetParam().cy, 0};
  window->WindowPosChanging(pos, {});
  EXPECT_EQ(pos.cx, GetParam().cxAfter);
  EXPECT_EQ(pos.cy, GetParam().cyAfter);
}

// Each side is limited on its own: 100 by 100 becomes 200 by 150, and 3000 by 2000 becomes 2560 by
// 1024. The height limit is the monitors' full 1024, not the shorter 984. Sizes exactly on a limit
// pass unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, PositionGuardSizeTest,
                         ::testing::Values(GuardCase{"Inside", 640, 480, 640, 480},
                                           GuardCase{"BelowTheMinimum", 100, 100, 200, 150},
                                           GuardCase{"AtTheMinimum", 200, 150, 200, 150},
                                           GuardCase{"WiderThanBothMonitors", 3000, 2000, 2560, 1024},
                                           GuardCase{"AsWideAsTheDesktop", 2560, 1024, 2560, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowCommandsTest, ABorderedRunningWindowLeavesItsBoundsAsTheSavedRectangle) {
  const TRect before{100, 100, 500, 400};
  struct Case {
    const char* name;
    bool running, editing, frameless, layered;
    bool saved;
  };
  // The first case meets every condition and each of the others breaks just one, so a failure
  // names the condition at fault.
  const Case cases[] = {
      {"bordered and running", true, true, false, false, true},
      {"not running", false, true, false, false, false},
      {"without editing tools", true, false, false, false, false},
      {"borderless", true, true, true, false, false},
      {"layered", true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, or the rectangle saved by the first one would still be there in the
    // cases that must save nothing.
    ExeDM()->Settings.WindowRect = {};
    ModeFlags().BoardRunning = c.running;
    ModeFlags().EditingTools = c.editing;
    window->setWindowFlag(Qt::FramelessWindowHint, c.frameless);
    window->LayeredBoard = c.layered;
    WindowPos pos{platform::IdOf(window.get()), 0, 0, 0, 400, 300, 0};
    // What is saved is the rectangle the window is leaving, not the 400 by 300 position proposed
    // to it.
    window->WindowPosChanging(pos, before);
    EXPECT_EQ(ExeDM()->Settings.WindowRect, c.saved ? before : TRect{});
  }
  // Bounds without area are not kept.
  ModeFlags().BoardRunning = true;
  ModeFlags().EditingTools = true;
  window->setWindowFlag(Qt::FramelessWindowHint, false);
  window->LayeredBoard = false;
  ExeDM()->Settings.WindowRect = {};
  WindowPos pos{platform::IdOf(window.get()), 0, 0, 0, 400, 300, 0};
  // Left and right are both 300, so the width is 0. The other conditions for saving are met again,
  // which leaves the missing area as the sole reason to refuse.
  window->WindowPosChanging(pos, {300, 0, 300, 100});
  EXPECT_EQ(ExeDM()->Settings.WindowRect, TRect{});
}

// The window's last place is the one saved, however many moves it took to get there (a window manager
// framing the window moves it once, and the fit with the frame moves it again).
TEST_F(WindowCommandsTest, TheSavedRectangleIsWhereTheWindowWentLast) {
  ModeFlags().EditingTools = true;
  // The guard saves the bounds a move starts from. With nothing more than that, the saved
  // rectangle would lag one move behind, and the comparison after each step would fail.
  for (const QPoint to : {QPoint(40, 30), QPoint(160, 120), QPoint(300, 200)}) {
    window->move(to);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->pos(), to);
    EXPECT_EQ(ExeDM()->Settings.WindowRect, window->WindowBounds()) << to.x() << "," << to.y();
  }
}

// A borderless board window stays below the program's own named borderless panel and the hint window.
TEST_F(WindowCommandsTest, ABorderlessWindowKeepsTheZOrderUnderAnActivePanelOfItsOwn) {
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  QWidget panel(nullptr, Qt::FramelessWindowHint);
  panel.setObjectName("KRExePanel3F");
  QWidget unnamed(nullptr, Qt::FramelessWindowHint);
  QWidget framed;
  framed.setObjectName("Framed");
  const platform::WindowId panelId = platform::IdOf(&panel);
  struct Case {
    const char* name;
    platform::WindowId active;
    bool appActive;
    platform::WindowId focus;
    bool disabled;
    bool keeps;
  };
  // Again the first case meets every condition and the later ones each break one: the program is
  // inactive, nothing has the focus, the panel is disabled, or the active window is not a named
  // borderless panel.
  const Case cases[] = {
      {"own named borderless panel", panelId, true, panelId, false, true},
      {"program not active", panelId, false, panelId, false, false},
      {"no focus", panelId, true, 0, false, false},
      {"panel disabled", panelId, true, panelId, true, false},
      {"unnamed panel", platform::IdOf(&unnamed), true, panelId, false, false},
      {"framed form", platform::IdOf(&framed), true, panelId, false, false},
      {"the board window itself", platform::IdOf(window.get()), true, panelId, false, false},
      {"no active window", 0, true, panelId, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.activeWindow = c.active;
    ui.appActive = c.appActive;
    ui.focusWindow = c.focus;
    ui.disabled.clear();
    if (c.disabled) ui.disabled.insert(c.active);
    ui.forms.clear();
    // The faked host knows a window's name only from this table, so the three widgets are entered
    // with their object names; the unnamed one gets an empty name.
    for (QWidget* w : {&panel, &unnamed, &framed})
      ui.forms[platform::IdOf(w)] = {0, 0, false, w->objectName().toStdString(), 0};
    WindowPos pos{platform::IdOf(window.get()), 0, 0, 0, 400, 300, 0};
    window->WindowPosChanging(pos, {});
    // SWP_NOZORDER tells the window system to leave the stacking order alone, so the board window
    // does not rise above the panel.
    EXPECT_EQ((pos.flags & SWP_NOZORDER) != 0, c.keeps);
  }
  // A bordered board window may rise.
  window->setWindowFlag(Qt::FramelessWindowHint, false);
  // The state is that of the case that kept the order; the board window's own frame is the one
  // difference.
  ui.activeWindow = ui.focusWindow = panelId;
  ui.appActive = true;
  WindowPos pos{platform::IdOf(window.get()), 0, 0, 0, 400, 300, 0};
  window->WindowPosChanging(pos, {});
  EXPECT_EQ(pos.flags & SWP_NOZORDER, 0u);
}

// --- The end of the session ---

struct SessionCase {
  const char* name;
  int32_t mode;
  std::string file;       // the board's own file; "" a new board
  std::string lastSaved;  // "" nothing saved yet
  // Whether the user may be asked anything. When false, no exit panel appears and a save that
  // would need a name must find one itself.
  bool mayAsk;
  int32_t panelAnswer;
  bool saveSucceeds;
  Log log;  // "save @": under a new dated name (in the save folder, then in the data folder)
  bool ends;
  // Last and with a default, so only the case that turns the tools off has to name it.
  bool editingTools = true;
};

class SessionEndTest : public WindowCommandsTest, public ::testing::WithParamInterface<SessionCase> {
 protected:
  // The user's data folder, where a dated save that failed goes on, lies below the save folder here.
  void SetUp() override {
    WindowCommandsTest::SetUp();
    savedDataFolder_ = Startup().DataFolder;
    // Both folders share one root, so a dated save in either begins with the same prefix and
    // TearDown removes them together. The process number keeps test programs running side by side
    // out of each other's files.
    Startup().DataFolder = ::testing::TempDir() + "session_end_" + std::to_string(::getpid()) + "/data";
    std::filesystem::create_directories(Startup().DataFolder);
  }
  void TearDown() override {
    // The data folder is put back before the base class deletes the directory it pointed into.
    Startup().DataFolder = savedDataFolder_;
    WindowCommandsTest::TearDown();
  }

 private:
  std::string savedDataFolder_;
};

TEST_P(SessionEndTest, TheBoardIsKeptByTheAutoSaveMode) {
  const SessionCase& c = GetParam();
  // Must be the same path as the one SetUp built the data folder under; the shortening to "save @"
  // below relies on it.
  files.saveRoot = ::testing::TempDir() + "session_end_" + std::to_string(::getpid());
  std::filesystem::create_directories(files.saveRoot);
  ExeDM()->Settings.AutoSaveMode = c.mode;
  ModeFlags().EditingTools = c.editingTools;
  CurrentDocumentPath() = c.file;
  files.lastSaved = c.lastSaved;
  files.saveSucceeds = c.saveSucceeds;
  dialogs.exitAnswer = c.panelAnswer;
  // The board has unsaved changes.
  ExeDM()->NoteUnsavedChange();
  EXPECT_EQ(window->QueryEndSession(c.mayAsk), c.ends);
  // The engine outlives this test, and a failed or cancelled save leaves the change noted, so it
  // is cleared here for the next test.
  ExeDM()->ClearInkChanged();
  Log got = Take();
  // A dated name differs from run to run, so any save below the save folder is cut to "save @". A
  // save to the board's own file keeps its path.
  for (std::string& line : got)
    if (line.rfind("save " + files.saveRoot + "/", 0) == 0) line = "save @";
  EXPECT_EQ(got, c.log);
  EXPECT_EQ(window->BoardClosing, c.ends);
  // Closing and running are opposites here: a session that may not end must leave the board
  // running and usable.
  EXPECT_EQ(ModeFlags().BoardRunning, !c.ends);
  // A board saved by date has that file now; a failed save leaves it its own.
  const bool savedByDate = c.saveSucceeds && std::find(got.begin(), got.end(), "save @") != got.end();
  // rfind from position 0 tests for a prefix. A "save @" in the log is not enough, since failed
  // attempts are logged too, so the outcome of the save is taken into account.
  EXPECT_EQ(CurrentDocumentPath().rfind(files.saveRoot + "/", 0) == 0, savedByDate) << CurrentDocumentPath();
  if (!savedByDate) EXPECT_EQ(CurrentDocumentPath(), c.file);
}

// Modes 1 and 2 save, mode 3 ends without saving, mode 0 asks. If mode 0 may not ask, it saves
// under a dated name and leaves the board's file untouched. In "AFailedSaveKeepsTheSession" three
// attempts fail in turn: the own file, a dated name in the save folder, one in the data folder.
// "ModeZeroUnaskedFailedSave" logs just the last two, as the own file is not tried. In both the
// session is refused.
INSTANTIATE_TEST_SUITE_P(
    Modes, SessionEndTest,
    ::testing::Values(
        SessionCase{"ModeOneSavesUnderItsName",
                    1,
                    "/b/old.jpeg",
                    "/b/old.jpeg",
                    false,
                    0,
                    true,
                    {"save /b/old.jpeg"},
                    true},
        SessionCase{"ModeOneSavesANewBoardByDate", 1, "", "", true, 0, true, {"save @"}, true},
        // Unasked, a board whose save would ask for a name is saved by date.
        SessionCase{
            "ModeOneUnaskedSavesANewBoardByDate", 1, "", "/b/old.jpeg", false, 0, true, {"save @"}, true},
        SessionCase{"ModeOneUnaskedSavesABoardOfAnotherKindByDate",
                    1,
                    "/b/old.bhn",
                    "/b/old.jpeg",
                    false,
                    0,
                    true,
                    {"save @"},
                    true},
        SessionCase{"ModeTwoSavesANewBoardByDate", 2, "", "", true, 0, true, {"save @"}, true},
        SessionCase{"ModeTwoSavesUnderItsName",
                    2,
                    "/b/old.jpeg",
                    "/b/old.jpeg",
                    true,
                    0,
                    true,
                    {"save /b/old.jpeg"},
                    true},
        SessionCase{"ModeTwoUnaskedSavesUnderItsName",
                    2,
                    "/b/old.jpg",
                    "/b/old.jpg",
                    false,
                    0,
                    true,
                    {"save /b/old.jpg"},
                    true},
        SessionCase{
            "ModeTwoUnaskedNeverSavedSavesByDate", 2, "/b/old.jpeg", "", false, 0, true, {"save @"}, true},
        // Unasked, the work that its own file could not take goes under a dated name.
        SessionCase{"AFailedSaveKeepsTheSession",
                    1,
                    "/b/old.jpeg",
                    "/b/old.jpeg",
                    false,
                    0,
                    false,
                    {"save /b/old.jpeg", "save @", "save @"},
                    false},
        SessionCase{"ModeThreeEndsWithoutSaving", 3, "/b/old.jpeg", "/b/old.jpeg", true, 0, true, {}, true},
        SessionCase{
            "ModeThreeUnaskedEndsWithoutSaving", 3, "/b/old.jpeg", "/b/old.jpeg", false, 0, true, {}, true},
        SessionCase{"ModeZeroAsksAndSaves",
                    0,
                    "/b/old.jpeg",
                    "/b/old.jpeg",
                    true,
                    1,
                    true,
                    {"exit panel", "save /b/old.jpeg"},
                    true},
        SessionCase{
            "ModeZeroAsksAndDiscards", 0, "/b/old.jpeg", "/b/old.jpeg", true, 2, true, {"exit panel"}, true},
        SessionCase{
            "ModeZeroCancelled", 0, "/b/old.jpeg", "/b/old.jpeg", true, -1, true, {"exit panel"}, false},
        SessionCase{"ModeZeroUnaskedSavesByDateNotOverItsFile",
                    0,
                    "/b/old.jpeg",
                    "/b/old.jpeg",
                    false,
                    1,
                    true,
                    {"save @"},
                    true},
        SessionCase{"ModeZeroUnaskedFailedSave", 0, "", "", false, 1, false, {"save @", "save @"}, false},
        SessionCase{"ABoardWithoutEditingToolsIsNotSaved",
                    0,
                    "/b/old.jpeg",
                    "/b/old.jpeg",
                    false,
                    1,
                    true,
                    {},
                    true,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Text size and file dialogs ---

TEST_F(WindowCommandsTest, TextSizeBelowNineBecomesFifteenAndSizesTheMessageWindow) {
  TPrintF messages;
  PrintWindow* const previous = InstallPrintForm(&messages);
  // 8 and 9 lie on either side of the limit. A negative size takes the same way as one that is too
  // small and becomes 15.
  const std::pair<int32_t, int32_t> cases[] = {{8, 15}, {9, 9}, {24, 24}, {-3, 15}};
  for (const auto& [given, size] : cases) {
    window->SetTextSize(given);
    EXPECT_EQ(window->TextSize, size) << given;
    EXPECT_EQ(messages.Memo1->font().pixelSize(), size) << given;
  }
  // The message window is a local object, so the earlier one must be back in place before this one
  // is destroyed.
  InstallPrintForm(previous);
}

// The open part-information window takes the size too: its memos and list in characters that high, the
// list's lines two pixels more.
// The part-information window writes in the board's text size, whether it was open when the size came or
// is made after.
TEST_F(WindowCommandsTest, TextSizeSizesThePartInformationWindow) {
  // The window lists the messages of parts of the running board only.
  class RunningBoard final : public NullRunServices {
   public:
    explicit RunningBoard(TObj* root) : root_(root) {}
    TObj* RunningRoot() override { return root_; }

   private:
    TObj* root_;
  } running(root);
  // Takes the place of the fixture's run engine for this test; it is declared after the object it
  // points to and so goes before it.
  const platform::ScopedService<RunSlot, RunServices> runningSlot(&running);
  root->scriptData.script = "v = 1;\n";
  // Compiling the script gives the message list something to show. The assertion on the count
  // below makes sure there is a first item to measure.
  CompilePart(*root, false);
  for (const bool openBefore : {true, false}) {
    SCOPED_TRACE(openBefore ? "open before" : "made after");
    // Made anew in each round, so the second round really creates its window after the size was
    // set instead of finding the first one.
    FormDialogsServices forms;
    const platform::ScopedService<DialogsSlot, DialogsServices> formsSlot(&forms);
    if (openBefore) forms.ShowHintEdit(root);
    window->SetTextSize(20);
    if (!openBefore) forms.ShowHintEdit(root);
    THintEditF& form = *forms.HintEdit();
    // The line heights are only settled once the window is laid out on screen, so the test waits
    // before measuring.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.UpdateMessageList();
    ASSERT_GT(form.MsgListBox->count(), 0);
    for (const QWidget* control : {static_cast<QWidget*>(form.ObjMemo), static_cast<QWidget*>(form.EquMemo),
                                   static_cast<QWidget*>(form.MsgListBox)})
      EXPECT_EQ(control->font().pixelSize(), 20) << control->objectName().toStdString();
    EXPECT_EQ(form.MsgListBox->visualItemRect(form.MsgListBox->item(0)).height(), 22);
    // Back to 15, so the next round has to change the size to 20 and does not just find it there.
    window->SetTextSize(15);
  }
}

// The document's header carries the text size the board opens with.
TEST_F(WindowCommandsTest, TheDocumentsTextSizeComesWithItsOptions) {
  root->container = TPFile::Open(FileM(), "").file;
  ASSERT_NE(root->container, nullptr);
  // A stored 0 falls under the same limit as any size below nine and becomes 15; 12 is taken as it
  // is.
  for (const auto& [stored, size] : {std::pair<int8_t, int32_t>{12, 12}, {0, 15}}) {
    root->container->header.textSize = stored;
    window->ApplyDocumentOptions();
    // The stored size is an int8_t, which a stream would print as a character; the conversion
    // makes the message show a number.
    EXPECT_EQ(window->TextSize, size) << int{stored};
  }
}

TEST_F(WindowCommandsTest, AFileDialogIsTheTrackedModalWindowWhileItIsOpen) {
  // Stands for a window that was tracked before the dialog opened. It must come back when the
  // dialog is hidden, rather than the value dropping to 0.
  window->TrackedModalWindow = 0x10;
  QFileDialog dialog;
  // With Qt's own dialog there is a widget that is shown and hidden and has a window id to
  // compare; a native one would be outside the test's reach.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.show();
  EXPECT_EQ(window->TrackedModalWindow, platform::IdOf(&dialog));
  EXPECT_EQ(ShellService().FrontWindow(), platform::IdOf(&dialog));
  dialog.hide();
  EXPECT_EQ(window->TrackedModalWindow, 0x10u);
  EXPECT_EQ(ShellService().FrontWindow(), 0x10u);
}

// --- The slide show ---

TEST_F(WindowCommandsTest, FixedTimingPlaysEveryPageFiveSecondsAndRestoresTheirTimes) {
  // The number chooses the timing: in these tests 11 gives every page 5000 ms, 5 gives 2000, 3
  // gives 1000, 1 keeps the pages' own times and 0 does not touch playback.
  ExeDM()->Settings.SlideShow = 11;
  ExeDM()->Settings.ToolbarDisplayMode = 0;
  window->SavePageStates();
  EXPECT_TRUE(window->SlideShowActive);
  EXPECT_TRUE(ShellService().PageStateSnapshotActive());
  EXPECT_EQ(Durations(), (std::vector<int32_t>{5000, 5000, 5000}));
  EXPECT_EQ(window->WindowMode, 2);
  EXPECT_EQ(ExeDM()->Settings.ToolbarDisplayMode, 0x100);
  EXPECT_EQ(ExeDM()->Tool, 4);
  EXPECT_EQ(root->anim.loopCount, 0) << "the show plays endlessly";
  // The order counts: a running page transition ends before the root is shown afresh and started.
  // The information is sent because the loop count changed to endless.
  EXPECT_EQ(Take(), (Log{"end transition", "hide", "show", "send info Board", "start play -1 0"}));

  ShellService().RestorePageStates();
  EXPECT_FALSE(window->SlideShowActive);
  EXPECT_EQ(Durations(), (std::vector<int32_t>{1000, 2000, 3000}));
  EXPECT_EQ(ExeDM()->Settings.ToolbarDisplayMode, 0);
  EXPECT_EQ(window->WindowMode, 0);
  // The show started the root itself, so ending the show has to stop it.
  EXPECT_EQ(Take(), (Log{"end transition", "stop play"}));
  window->RestorePageStates();
  EXPECT_EQ(Take(), Log{}) << "no snapshot: nothing to end";
}

TEST_F(WindowCommandsTest, APageDeletedDuringTheShowIsSkippedWhenTimesComeBack) {
  ExeDM()->Settings.SlideShow = 3;
  window->SavePageStates();
  EXPECT_EQ(Durations(), (std::vector<int32_t>{1000, 1000, 1000}));
  root->DeletePage(1, nullptr);
  window->RestorePageStates();
  // Page 1, with 2000 ms, is gone. Giving the times back by position would put 2000 on the page
  // that moved up; the expected 3000 shows that each time finds its own page.
  EXPECT_EQ(Durations(), (std::vector<int32_t>{1000, 3000}));
}

TEST_F(WindowCommandsTest, ASecondShowRestoresTheFirstBeforeItsOwnSnapshot) {
  ExeDM()->Settings.SlideShow = 11;
  window->SavePageStates();
  ExeDM()->Settings.SlideShow = 5;
  // Started while the first show still holds its snapshot. The pages read 5000 at this point, so
  // their real times must be restored before the new snapshot is taken, or 5000 would be kept as
  // their own.
  window->SavePageStates();
  EXPECT_EQ(Durations(), (std::vector<int32_t>{2000, 2000, 2000}));
  window->RestorePageStates();
  EXPECT_EQ(Durations(), (std::vector<int32_t>{1000, 2000, 3000})) << "not the first show's 5000";
}

// Bit 16 keeps the window and the tool bar's mode; timing 0 leaves the playback alone.
TEST_F(WindowCommandsTest, BitSixteenKeepsTheWindowAndTimingZeroThePlayback) {
  // Bit 16 alone is set, so the timing part of the number is 0 and both halves of the rule are
  // tested at once.
  ExeDM()->Settings.SlideShow = 0x10000;
  ExeDM()->Settings.ToolbarDisplayMode = 3;
  const int32_t mode = window->WindowMode;
  window->SavePageStates();
  EXPECT_EQ(window->WindowMode, mode);
  EXPECT_EQ(ExeDM()->Settings.ToolbarDisplayMode, 3);
  EXPECT_EQ(Durations(), (std::vector<int32_t>{1000, 2000, 3000}));
  EXPECT_EQ(Take(), Log{});
}

TEST_F(WindowCommandsTest, APlayingRootIsStoppedAndStartedAgainAndTheTrackedWindowCloses) {
  ExeDM()->Settings.SlideShow = 1;
  root->anim.playing = 1;
  run.paused = true;
  QWidget modal;
  modal.show();
  // The show closes the tracked window and forgets it, so that no dialog stays in front of the
  // pages.
  window->TrackedModalWindow = platform::IdOf(&modal);
  window->SavePageStates();
  EXPECT_FALSE(modal.isVisible());
  EXPECT_EQ(window->TrackedModalWindow, 0u);
  EXPECT_EQ(Durations(), (std::vector<int32_t>{1000, 2000, 3000})) << "timing 1: each page's own time";
  // A playing root is stopped and started again without being hidden and shown, and no "pause"
  // line appears.
  EXPECT_EQ(Take(), (Log{"end transition", "stop play", "start play -1 0"}));
  EXPECT_TRUE(run.paused) << "only a root that did not play is un-paused";
}

TEST_F(WindowCommandsTest, ThePauseEndsForARootThatDidNotPlay) {
  ExeDM()->Settings.SlideShow = 1;
  // Already endless, so the show has no loop count to change and no "send info Board" line comes
  // between "show" and "start play".
  root->anim.loopCount = 0;
  run.paused = true;
  window->SavePageStates();
  EXPECT_FALSE(run.paused);
  EXPECT_EQ(Take(), (Log{"end transition", "pause", "hide", "show", "start play -1 0"}));
}

}  // namespace
}  // namespace quillory::windowcommands_test
