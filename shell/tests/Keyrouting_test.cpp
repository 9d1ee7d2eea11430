// Keys as the user presses them: Qt key events sent to the real board window, routed to the run
// engine, the whiteboard engine, the window's own commands and the player's, with the pen tablet's
// buttons beside them.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "player/Services.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::keyrouting_test {
namespace {

using Log = std::vector<std::string>;

// A null part logs as "none", so a cleared selection reads "active none" in the expected logs.
std::string Name(const TObj* part) { return part != nullptr ? part->name : "none"; }

// Installs itself as the whiteboard engine for as long as it lives and logs two of its calls; the
// rest keeps the behaviour of TKRExeDM. The key loggers below follow the same pattern with their
// own slots, and they share one log, so the order of lines across services can be checked.
class KeyLoggingEngine final : public TKRExeDM {
 public:
  // previous_ reads ExeDM() before the body installs this object; the other way round the engine
  // would remember itself and the destructor would put back a dying object.
  explicit KeyLoggingEngine(Log& log) : log_(log), previous_(ExeDM()) { InstallExeDM(this); }
  ~KeyLoggingEngine() override { InstallExeDM(previous_); }
  void ClearFeedback() override { log_.push_back("feedback off"); }
  void CloseInputPad() override { log_.push_back("pad closed"); }

 private:
  Log& log_;
  TKRExeDM* previous_;
};

// The run engine: logs the keys it gets and consumes those in `consumes`.
class KeyLoggingRun final : public NullRunServices {
 public:
  // Install hands back the services that were there before. previous_ is the last member declared,
  // so the object goes into the slot only once consumes, active, speed and log_ are initialised.
  explicit KeyLoggingRun(Log& log) : log_(log), previous_(RunSlot::Install(this)) {}
  ~KeyLoggingRun() override { RunSlot::Install(previous_); }
  // A press carries a character code and no shift state, so 0 goes to Take and the line gets no
  // shift part. The code differs from the one in KeyDown: the A key is 65 going down and 97 when
  // it types a small a.
  void KeyPress(TObj& target, uint16_t& key) override { Take("press", target, key, 0); }
  void KeyDown(TObj& target, uint16_t& key, ShiftState shift) override { Take("down", target, key, shift); }
  void KeyUp(TObj& target, uint16_t& key, ShiftState shift) override { Take("up", target, key, shift); }
  TObj* ActivePart() override { return active; }
  // Stores the part as well as logging it, so ActivePart answers with the new selection within the
  // same key. Tests that only want to set the scene assign `active` directly, which leaves no line
  // in the log.
  void SetActivePart(TObj* part) override {
    active = part;
    log_.push_back("active " + Name(part));
  }
  double SpeedValue() override { return speed; }
  // The log shows the speed cut to a whole number, while `speed` keeps the exact value for the
  // checks.
  void SetSpeed(double percent, TObj*) override {
    speed = percent;
    log_.push_back("speed " + std::to_string(static_cast<int>(percent)));
  }
  void TogglePause() override { log_.push_back("pause"); }
  // Goes through TogglePause, so either way of pausing leaves the same "pause" line.
  void ToggleRootPlay() override { TogglePause(); }

  // Key codes that Take sets to 0; empty by default, so keys normally travel on to the window's
  // own handling.
  std::vector<uint16_t> consumes;
  TObj* active = nullptr;
  double speed = 100;

 private:
  // Builds lines such as "run down Board 37", with " shift N" added only when a modifier is held.
  // Down and Up below build the same text, so a change of format here has to be made there too.
  void Take(const char* what, TObj& target, uint16_t& key, ShiftState shift) {
    log_.push_back(std::string("run ") + what + " " + target.name + " " + std::to_string(key) +
                   (shift != 0 ? " shift " + std::to_string(shift) : ""));
    // The key comes by reference, and 0 is how a handler tells its caller that the key is used up.
    // The line is logged first, so a consumed key still shows its real code.
    if (std::find(consumes.begin(), consumes.end(), key) != consumes.end()) key = 0;
  }
  Log& log_;
  RunServices* previous_;
};

class KeyLoggingJournal final : public NullJournalServices {
 public:
  explicit KeyLoggingJournal(Log& log) : log_(log), previous_(JournalSlot::Install(this)) {}
  ~KeyLoggingJournal() override { JournalSlot::Install(previous_); }
  bool IsRecordingPending() override { return pending; }
  void BeginPendingRecording() override {
    // Cleared at once, so the next IsRecordingPending answers false and one wait gives one
    // "recording" line.
    pending = false;
    log_.push_back("recording");
  }
  // Only the part and the numeric code are logged; the old value and the other arguments are
  // dropped, so tests can't check them through this line.
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj*, const OldValue&, int32_t) override {
    log_.push_back("notify " + part.name + " " + std::to_string(static_cast<int>(code)));
  }
  bool pending = false;

 private:
  Log& log_;
  JournalServices* previous_;
};

class KeyLoggingDialogs final : public NullDialogsServices {
 public:
  explicit KeyLoggingDialogs(Log& log) : log_(log), previous_(DialogsSlot::Install(this)) {}
  ~KeyLoggingDialogs() override { DialogsSlot::Install(previous_); }
  void WindowModeBtnClick(const std::string& sender) override { log_.push_back("window mode " + sender); }

 private:
  Log& log_;
  DialogsServices* previous_;
};

class KeyLoggingPlayer final : public NullPlayerServices {
 public:
  explicit KeyLoggingPlayer(Log& log) : log_(log), previous_(PlayerSlot::Install(this)) {}
  ~KeyLoggingPlayer() override { PlayerSlot::Install(previous_); }
  void FullScreenMItemClick() override { log_.push_back("player full screen"); }
  // Redraws of other bar parts are ignored, which keeps them out of logs that are compared whole.
  void InvalidatePlayerBar(int32_t part) override {
    if (part == 2) log_.push_back("volume shown");
  }

 private:
  Log& log_;
  PlayerServices* previous_;
};

// A running board "Board" with the parts A, B and C on its page, shown in a board window.
class KeyRoutingTest : public ::testing::Test {
 protected:
  // The mode flags are program-wide, so they are reset here and again in TearDown; otherwise
  // RunOnly or player from one test would reach the next. BoardRunning has to be true, because the
  // window drops keys while no board runs.
  void SetUp() override {
    ModeFlags() = BoardModeFlags{};
    ModeFlags().BoardRunning = true;
    window.show();
  }
  void TearDown() override { ModeFlags() = BoardModeFlags{}; }

  // Presses and releases a key on the window, as the user does.
  void Click(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // keyClick sends both the press and the release, so a log taken afterwards holds the lines of
    // both.
    QTest::keyClick(&window, key, modifiers);
  }
  // What the log holds, and empties it.
  Log Take() { return std::exchange(log, {}); }

  // The member order matters. The window comes before the root shown in it, the root before its
  // children, and the log before the loggers that refer to it. Destruction runs backwards: the
  // loggers put the former services back while log and window still exist.
  TMainForRunF window;
  TObj* document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindShell));
  // The order of creation is the order in which the Tab test expects to walk the page: A, then B,
  // then C.
  TObj* a = TObj::CreateChild(*document, "A", kindText, -1);
  TObj* b = TObj::CreateChild(*document, "B", kindText, -1);
  TObj* c = TObj::CreateChild(*document, "C", kindText, -1);
  Log log;
  // Built after the window and the parts, so nothing that happens while those are constructed
  // reaches the log.
  KeyLoggingEngine engine{log};
  KeyLoggingRun run{log};
  KeyLoggingJournal journal{log};
  KeyLoggingDialogs dialogs{log};
  KeyLoggingPlayer player{log};
};

// The line Take writes for a key going down with the root as its target: Down('A') gives "run down
// Board 65". A shift of 0 is left out, as it is there.
std::string Down(int key, int shift = 0) {
  return "run down Board " + std::to_string(key) + (shift != 0 ? " shift " + std::to_string(shift) : "");
}
std::string Up(int key, int shift = 0) {
  return "run up Board " + std::to_string(key) + (shift != 0 ? " shift " + std::to_string(shift) : "");
}

TEST_F(KeyRoutingTest, ACharacterKeyGoesDownThenTypesThenGoesUp) {
  // The whole log is compared, so the order is fixed: the run engine hears the key go down, the
  // whiteboard closes its feedback and input pad, and only then is the character 97, a small a,
  // typed.
  Click(Qt::Key_A);
  EXPECT_EQ(Take(), (Log{Down('A'), "feedback off", "pad closed", "run press Board 97", Up('A')}));
}

// Ctrl with the arrows steps the volume and the speed; the run engine hears of a changed speed.
TEST_F(KeyRoutingTest, CtrlArrowsStepVolumeAndSpeedWithinTheirLimits) {
  struct Step {
    Qt::Key key;
    // Shift makes the step 1 instead of the usual one.
    bool shift;
    int32_t volume, speed;  // after the step
  };
  struct Case {
    const char* name;
    int32_t volume, speed;
    std::vector<Step> steps;
  };
  // The normal step is 10, held to 0..100 for the volume and 0..500 for the speed: volume 95 goes
  // to 100 and not 105. Around a speed of 10 the step changes: upwards 9 goes to 10 and then 20,
  // downwards 20 goes to 10 and then 9, so the speed does not fall from 10 straight to 0. A value
  // of -1 means switched off and is not stepped at all.
  const Case cases[] = {
      {"speed crosses 10 both ways",
       50,
       9,
       {{Qt::Key_Right, false, 50, 10},
        {Qt::Key_Right, false, 50, 20},
        {Qt::Key_Left, false, 50, 10},
        {Qt::Key_Left, false, 50, 9},
        {Qt::Key_Left, false, 50, 8}}},
      {"shift steps by one",
       50,
       20,
       {{Qt::Key_Right, true, 50, 21},
        {Qt::Key_Left, true, 50, 20},
        {Qt::Key_Up, true, 51, 20},
        {Qt::Key_Down, true, 50, 20}}},
      {"volume stops at 100 and 0",
       95,
       100,
       {{Qt::Key_Up, false, 100, 100}, {Qt::Key_Up, false, 100, 100}, {Qt::Key_Down, false, 90, 100}}},
      {"volume at the floor", 5, 100, {{Qt::Key_Down, false, 0, 100}, {Qt::Key_Down, true, 0, 100}}},
      {"speed stops at 500 and 0",
       50,
       495,
       {{Qt::Key_Right, false, 50, 500}, {Qt::Key_Right, false, 50, 500}}},
      {"speed at the floor", 50, 1, {{Qt::Key_Left, false, 50, 0}, {Qt::Key_Left, false, 50, 0}}},
      {"switched off by the list board",
       -1,
       -1,
       {{Qt::Key_Up, false, -1, -1}, {Qt::Key_Right, false, -1, -1}}},
  };
  // Inside the loop `c` is the case and hides the fixture's part C.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.Volume = c.volume;
    window.Speed = c.speed;
    // The engine starts at the window's speed, because a key that finds the two apart also sets
    // the engine back, as the next test shows.
    run.speed = c.speed;
    for (const Step& s : c.steps) {
      Click(s.key, Qt::ControlModifier | (s.shift ? Qt::ShiftModifier : Qt::NoModifier));
      EXPECT_EQ(window.Volume, s.volume);
      EXPECT_EQ(window.Speed, s.speed);
      // For a switched-off speed only the window's own fields are checked.
      if (s.speed != -1) {
        EXPECT_EQ(run.speed, s.speed);
      }
    }
    // Ctrl+arrows never turn pages.
    const Log got = Take();
    EXPECT_EQ(std::count(got.begin(), got.end(), Down(vkPrior, ssCtrl)), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), Down(vkNext, ssCtrl)), 0);
  }
}

// Ctrl+Up and Ctrl+Down step the volume, yet they also compare the window's speed with the
// engine's. Equal speeds report nothing; with the engine at 30 and the window at 100, the window's
// value wins, the engine is set to 100 and one notification goes out.
TEST_F(KeyRoutingTest, ASpeedChangeIsReportedOnceAndAnEngineSpeedDifferingIsSetBack) {
  window.Speed = 100;
  run.speed = 100;
  Click(Qt::Key_Up, Qt::ControlModifier);  // speed unchanged, the same as the engine's
  Log up = Take();
  EXPECT_EQ(std::count(up.begin(), up.end(), "notify Board 150"), 0);
  run.speed = 30;  // set by a script meanwhile
  Click(Qt::Key_Down, Qt::ControlModifier);
  Log down = Take();
  EXPECT_NE(std::find(down.begin(), down.end(), "speed 100"), down.end());
  EXPECT_EQ(std::count(down.begin(), down.end(), "notify Board 150"), 1);
  EXPECT_EQ(run.speed, 100);
}

// An arrow is offered to the run engine first. If it comes back unconsumed and no part is active,
// the window sends a second key-down with the page key, so Left logs Down(vkLeft) and then
// Down(vkPrior).
TEST_F(KeyRoutingTest, ArrowsTurnPagesOnlyWithoutActivePartAndWhenNotConsumed) {
  struct Case {
    const char* name;
    Qt::Key key;
    bool activePart;
    std::vector<uint16_t> consumes;
    Log expected;  // the key-down's share of the log
  };
  const Case cases[] = {
      {"left is page up", Qt::Key_Left, false, {}, {Down(vkLeft), Down(vkPrior)}},
      {"up is page up", Qt::Key_Up, false, {}, {Down(vkUp), Down(vkPrior)}},
      {"right is page down", Qt::Key_Right, false, {}, {Down(vkRight), Down(vkNext)}},
      {"down is page down", Qt::Key_Down, false, {}, {Down(vkDown), Down(vkNext)}},
      {"an active part keeps its arrows", Qt::Key_Right, true, {}, {Down(vkRight)}},
      {"a consumed arrow turns no page", Qt::Key_Left, false, {vkLeft}, {Down(vkLeft)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.active = c.activePart ? a : nullptr;
    run.consumes = c.consumes;
    // Only the press is sent, so no key-up lines have to be listed in `expected`.
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_EQ(Take(), c.expected);
    // Nothing in this test sets them, so 100 is what the window starts with; arrows without Ctrl
    // must leave both alone.
    const int32_t volume = window.Volume, speed = window.Speed;
    EXPECT_EQ(volume, 100);
    EXPECT_EQ(speed, 100);
  }
}

TEST_F(KeyRoutingTest, AltEnterAndPauseByKeySource) {
  struct Case {
    const char* name;
    int32_t source;  // -1: the window's own key event
    bool runOnly;
    uint16_t key;
    ShiftState shift;
    bool fullScreen, pause, consumed;
  };
  // Alt+Enter changes to full screen only when the window itself got the key; forwarded, it stays
  // unconsumed for others to use. Pause works from each of the three sources. F11 means full
  // screen only in a run-only board, and only without Shift.
  const Case cases[] = {
      {"alt+enter on the window", -1, false, vkReturn, ssAlt, true, false, true},
      {"alt+enter forwarded", TMainForRunF::kKeySourceForwarded, false, vkReturn, ssAlt, false, false, false},
      {"alt+enter forwarded with the flag", TMainForRunF::kKeySourceForwardFlag, false, vkReturn, ssAlt,
       false, false, false},
      {"F11 in a run-only board", -1, true, vkF(11), 0, true, false, true},
      {"shift+F11 in a run-only board", -1, true, vkF(11), ssShift, false, false, false},
      // The whiteboard engine takes it as its pen key.
      {"F11 in an editable board", -1, false, vkF(11), 0, false, false, true},
      {"pause on the window", -1, false, vkPause, 0, false, true, true},
      {"pause forwarded", TMainForRunF::kKeySourceForwarded, false, vkPause, 0, false, true, true},
      {"pause forwarded with the flag", TMainForRunF::kKeySourceForwardFlag, false, vkPause, 0, false, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeFlags().RunOnly = c.runOnly;
    // The handlers take the key by reference and may set it to 0, so each call works on a copy and
    // the table keeps its code.
    uint16_t key = c.key;
    if (c.source < 0)
      window.FormKeyDown(key, c.shift);
    else
      window.ForwardKeyDown(nullptr, key, c.source == TMainForRunF::kKeySourceForwardFlag, c.shift);
    const Log got = Take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "window mode FullScreenBtn"), c.fullScreen ? 1 : 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), "pause"), c.pause ? 1 : 0);
    // Checked in both directions: a key the window has no use for must keep its code, so that
    // later handlers still see it.
    EXPECT_EQ(key == 0, c.consumed);
    // Forwarded keys have no target part: the run engine hears none of them.
    if (c.source >= 0) {
      EXPECT_TRUE(
          std::none_of(got.begin(), got.end(), [](const std::string& l) { return l.rfind("run ", 0) == 0; }));
    }
    // The key comes up again, so that a bar button it pressed is released.
    uint16_t up = c.key;
    window.FormKeyUp(up, c.shift);
    // Drops the lines of the release, so the next case starts with an empty log.
    Take();
  }
}

// The table above calls the handlers directly; here the key makes the whole way from a Qt event.
// The run engine must not hear of Alt+Enter, since the window uses it up first.
TEST_F(KeyRoutingTest, AltEnterAsAQtEventTogglesFullScreen) {
  Click(Qt::Key_Return, Qt::AltModifier);
  const Log got = Take();
  EXPECT_EQ(std::count(got.begin(), got.end(), "window mode FullScreenBtn"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), Down(vkReturn, ssAlt)), 0);
}

TEST_F(KeyRoutingTest, TabMovesTheActivePartThroughThePage) {
  struct Case {
    const char* name;
    TObj* active;
    bool shift;
    TObj* next;
  };
  // The walk does not wrap round. Past either end no part is active, and the next Tab enters again
  // at the first part, Shift+Tab at the last: A, B, C, none, A.
  const Case cases[] = {
      {"tab without active part", nullptr, false, a},
      {"shift+tab without active part", nullptr, true, c},
      {"tab moves on", a, false, b},
      {"shift+tab moves back", b, true, a},
      {"tab on the last part", c, false, nullptr},
      {"shift+tab on the first part", a, true, nullptr},
  };
  // From here on `c` is the case; in the table above it was still the part C.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.active = c.active;
    Click(Qt::Key_Tab, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(run.active, c.next);
    // Tab types no character: as character 9 it would be the colour dialog's Ctrl+I.
    const Log got = Take();
    EXPECT_TRUE(std::none_of(got.begin(), got.end(),
                             [](const std::string& l) { return l.rfind("run press", 0) == 0; }));
    // The queue is checked besides the log, because a typed character 9 would show up there as a
    // bcColorDialog command.
    EXPECT_EQ(window.CountQueuedCommands(nullptr, 0, BoardCommand::bcColorDialog), 0);
  }
}

TEST_F(KeyRoutingTest, TabOnAnEmptyPageLeavesNoPartActive) {
  TMainForRunF empty;
  TObj* root = testing::ShowRoot(empty, TObj::CreateRoot("Empty", kindShell));
  uint16_t key = vkTab;
  // The selection moves when Tab comes up, so routing the key-up alone is enough. With no part
  // given and the window as source, the shown root is the target, which is why the log names
  // "Empty".
  empty.RouteKeyUp(nullptr, key, 0, TMainForRunF::kKeySourceWindow);
  EXPECT_EQ(run.active, nullptr);
  // The run engine hears the key before the selection is set, and it is set to none even though
  // none was active.
  EXPECT_EQ(Take(), (Log{"run up Empty 9", "active none"}));
  (void)root;
}

TEST_F(KeyRoutingTest, AnyKeyButF5StartsAWaitingRecording) {
  for (const auto& [key, starts] : {std::pair{Qt::Key_F5, false}, std::pair{Qt::Key_F6, true},
                                    std::pair{Qt::Key_A, true}, std::pair{Qt::Key_Shift, true}}) {
    // Set anew for each key: a started recording clears it, and F5 leaves it standing.
    journal.pending = true;
    Click(key);
    const Log got = Take();
    // The line has to be the first one, since the recording must begin before the key that starts
    // it is routed. The test for an empty log comes first because front() on an empty vector is
    // undefined.
    EXPECT_EQ(!got.empty() && got.front() == "recording", starts) << key;
  }
}

// A dropped key is lost, not kept for later: neither the run engine nor the speed step sees it.
// Were Ctrl+Right handled, the speed would go from 100 to 110.
TEST_F(KeyRoutingTest, KeysAreDroppedWhileTheQueueDrainsOrNoBoardRuns) {
  window.Commands().commandBusy = true;
  Click(Qt::Key_A);
  Click(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(Take(), Log{});
  EXPECT_EQ(window.Speed, 100);
  // Cleared before the second half, so that BoardRunning alone is what stops the key there.
  window.Commands().commandBusy = false;
  ModeFlags().BoardRunning = false;
  Click(Qt::Key_A);
  EXPECT_EQ(Take(), Log{});
}

TEST_F(KeyRoutingTest, TheFileListBoardIgnoresCharactersAndF1OpensTheHelp) {
  window.ListBoard = true;
  Click(Qt::Key_A);
  // Down and up still reach the run engine; what is missing is the typed character and, with it,
  // the closing of feedback and pad.
  EXPECT_EQ(Take(), (Log{Down('A'), Up('A')}));
  EXPECT_EQ(window.Commands().Size(), 0u);
  Click(Qt::Key_F1);
  // F1 only queues the help command, so the test looks at the queue and opens no help.
  EXPECT_EQ(window.CountQueuedCommands(nullptr, 0, BoardCommand::bcHelp), 1);
}

// Ctrl+Enter never reaches the run engine: the whiteboard engine edits the part with it, and where
// the engine takes no keys it is left to the class library.
TEST_F(KeyRoutingTest, CtrlEnterIsNotARunKey) {
  // The run-only pass has to come first: the queue is not emptied between the passes, and the
  // editable pass leaves a bcEditPart in it.
  for (const bool runOnly : {true, false}) {
    SCOPED_TRACE(runOnly);
    ModeFlags().RunOnly = runOnly;
    uint16_t key = vkReturn;
    window.RouteKeyDown(nullptr, key, ssCtrl, TMainForRunF::kKeySourceWindow);
    EXPECT_EQ(Take(), Log{});
    // An untouched vkReturn means the key is left to others; 0 means the whiteboard engine used
    // it.
    EXPECT_EQ(key, runOnly ? vkReturn : 0);
    EXPECT_EQ(window.CountQueuedCommands(nullptr, 0, BoardCommand::bcEditPart), runOnly ? 0 : 1);
  }
}

// In the player the same keys go to other receivers: full screen is asked of the player services
// instead of the dialogs', and Escape does it as well.
TEST_F(KeyRoutingTest, PlayerKeys) {
  ModeFlags().player = true;
  ModeFlags().EditingTools = false;
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* command;
  };
  const Case cases[] = {
      {Qt::Key_Escape, Qt::NoModifier, "player full screen"},
      {Qt::Key_Return, Qt::AltModifier, "player full screen"},
      {Qt::Key_F11, Qt::NoModifier, "player full screen"},
      {Qt::Key_Pause, Qt::NoModifier, "pause"},
  };
  for (const Case& c : cases) {
    Click(c.key, c.modifiers);
    const Log got = Take();
    EXPECT_EQ(std::count(got.begin(), got.end(), c.command), 1) << c.command;
    // The player has neither the whiteboard's feedback nor its input pad to close.
    EXPECT_EQ(std::count(got.begin(), got.end(), "feedback off"), 0) << c.command;
    EXPECT_EQ(std::count(got.begin(), got.end(), "window mode FullScreenBtn"), 0) << c.command;
  }
  Click(Qt::Key_Up, Qt::ControlModifier);
  const Log got = Take();
  EXPECT_EQ(std::count(got.begin(), got.end(), "volume shown"), 1);
  // The volume already stands at its limit of 100, so the key changes nothing, yet the bar is
  // still asked to show it.
  EXPECT_EQ(window.Volume, 100);
}

// The player's menu commands that have keys: repeat, frame, translucency and the video save (last:
// keys wait while a command is queued).
TEST_F(KeyRoutingTest, PlayerKeysRunTheWindowsMenuCommands) {
  ModeFlags().player = true;
  ModeFlags().EditingTools = false;
  // Starts from 1 so that the 0 after Ctrl+R can only come from the key.
  document->anim.loopCount = 1;
  Click(Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(document->anim.loopCount, 0);
  Click(Qt::Key_F3);
  EXPECT_LT(window.windowOpacity(), 1.0);
  // A second F3 has to undo the first completely, back to exactly 1.0.
  Click(Qt::Key_F3);
  EXPECT_EQ(window.windowOpacity(), 1.0);
  Click(Qt::Key_F2);
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  Click(Qt::Key_S, Qt::ControlModifier);
  // The save is only queued, not run. A waiting command holds back further keys, so a key added to
  // this test belongs above this step.
  EXPECT_EQ(window.CountQueuedCommands(nullptr, 0, BoardCommand::bcSaveVideo), 1);
}

TEST_F(KeyRoutingTest, TabletButtons) {
  struct Case {
    int32_t code;
    bool player;
    uint8_t toolBefore, toolAfter;
    Log expected;
  };
  // Button 3 switches tools: 8 goes to 5, while 5 and 2 go to 6, and only a change to 6 clears the
  // active part. In the player the tool stays as it is. Buttons 7 and 9 act as a full press and
  // release of the page keys, and 9 does so in the player too; 2 and 0 do nothing.
  const Case cases[] = {
      // Taking up a pen ends the run's selection.
      {3, false, 5, 6, {"active none"}},
      {3, false, 8, 5, {}},
      {3, false, 2, 6, {"active none"}},
      {3, true, 2, 2, {}},
      {7, false, 5, 5, {Down(vkPrior), Up(vkPrior)}},
      {9, false, 5, 5, {Down(vkNext), Up(vkNext)}},
      {9, true, 5, 5, {Down(vkNext), Up(vkNext)}},
      {2, false, 5, 5, {}},
      {0, false, 5, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ModeFlags().player = c.player;
    // The logger is the installed engine, so the hook reads and changes the Tool of this very
    // object.
    engine.Tool = c.toolBefore;
    window.TabletButtonHook(c.code);
    EXPECT_EQ(engine.Tool, c.toolAfter);
    EXPECT_EQ(Take(), c.expected);
  }
}

}  // namespace
}  // namespace quillory::keyrouting_test

namespace quillory::keyrouting_test {
namespace {

using TabletButtonInkTest = testing::ProgramServicesTest;

// The first tablet button clears the shown page's ink in the full program and does nothing in the
// player.
TEST_F(TabletButtonInkTest, ButtonOneClearsThePagesInkOutsideThePlayer) {
  for (const bool player : {true, false}) {
    SCOPED_TRACE(player);
    // Opened afresh in each pass, so that both start with the board's ink in place.
    std::optional<testing::ShownBoard> board =
        testing::OpenShownBoard(QUILLORY_FIXTURES "/whiteboard/inked_board.bhn");
    ASSERT_TRUE(board.has_value());
    // Set only around the hook, so that opening the board and the check below run outside the
    // player.
    ModeFlags().player = player;
    board->window->TabletButtonHook(1);
    ModeFlags().player = false;
    // Clearing once more finds ink only where the button left it.
    EXPECT_EQ(ExeDM()->ink.ClearPageInkIfAny(), player);
  }
  ModeFlags() = BoardModeFlags{};
}

}  // namespace
}  // namespace quillory::keyrouting_test
