// The message window offscreen: lines reach its text area tick by tick, it comes up without the focus,
// its keys go to the board window, it saves its text and queues the opening, a clicked line opens the
// part's script, and its tool bar steers the run engine.
#include "run/Printform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Progress.h"
#include "core/tests/Containertest.h"
#include "dialogs/Services.h"
#include "platform/qt/Qtuihost.h"
#include "platform/tests/Testprograms.h"
#include "run/Simmain.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/Scopedpath.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::printform_test {
namespace {

using Log = std::vector<std::string>;

// The board window as the message window reaches it: keys written down (and consumed when asked), the
// document root, the data folder.
class KeyShell final : public NullShellServices {
 public:
  // The key is logged before the check, so a key the board takes still appears in the log. Setting
  // the reference to zero is how the board tells the message window that it took the key.
  void ForwardKeyDown(uint16_t& key, ShiftState) override {
    log.push_back("down:" + std::to_string(key));
    if (key == consumeKey) key = 0;
  }
  // Key codes and characters are compared with the same consumeKey. With consumeKey 1, Ctrl+A
  // passes ForwardKeyDown under the code of its letter, and only its character, 1, is taken here.
  void ForwardKeyPress(uint16_t& key) override {
    log.push_back("press:" + std::to_string(key));
    if (key == consumeKey) key = 0;
  }
  TObj* DocumentRoot() override { return root; }
  std::string DataFolder() override { return dataFolder; }
  bool DesktopDisplayMode() override { return desktopMode; }
  void RunBoardUpdateNow() override { log.push_back("update-pass"); }
  Log log;
  // Matches no code or character the tests send, so nothing is consumed until a test sets it.
  uint16_t consumeKey = 0xffff;
  // Borrowed: a test that sets it owns the tree in its own body.
  TObj* root = nullptr;
  std::string dataFolder;
  bool desktopMode = false;
};

// Records the calls that open a part's script in the order they come, so a test also checks that
// the part is set before its source position is shown.
class PartInfoDialogs final : public NullDialogsServices {
 public:
  void HintEditSetPart(TObj& part) override { log.push_back("set-part:" + part.GetFullPath()); }
  void HintEditShowSourcePos(TObj& part, int32_t line, int32_t column) override {
    log.push_back("source:" + part.GetFullPath() + ":" + std::to_string(line) + ":" + std::to_string(column));
  }
  Log log;
};

// Members are built in declaration order. The fakes come before the form, so they exist when it is
// built and outlive it. The previous pointers come after the form, so the Install calls in the
// initializer list run once the form already exists: its constructor does not see these shell,
// dialog and file services.
class PrintFormTest : public ::testing::Test {
 protected:
  PrintFormTest()
      : previousShell_(ShellSlot::Install(&shell)),
        previousDialogs_(DialogsSlot::Install(&dialogs)),
        previousFiles_(InstallFileM(&files)) {
    // These flags and the progress state are shared by the whole process. They are reset here and
    // again in the destructor, so a test that sets BoardRunning or player does not change the next
    // one.
    ModeFlags() = BoardModeFlags();
    ProgressGlobals() = ProgressState();
    shell.dataFolder = dir.path();
  }
  ~PrintFormTest() override {
    // Runs before the members are destroyed, so the slots stop pointing at the fakes while those
    // still exist.
    InstallFileM(previousFiles_);
    DialogsSlot::Install(previousDialogs_);
    ShellSlot::Install(previousShell_);
    ModeFlags() = BoardModeFlags();
    ProgressGlobals() = ProgressState();
  }

  // Queues the lines and ticks until the queue is empty.
  void Show(const Log& lines) {
    // The loop ends only if ticks move lines. With a mouse button held or a full text area the
    // queue would stay as it is and the loop would not end, so call this with the buttons up and
    // the text below its cap.
    for (const std::string& line : lines) form.AddLine(line);
    while (!form.Lines().Queued().empty()) form.UpdateDispTimer();
  }
  std::string Text() const { return form.Memo1->toPlainText().toStdString(); }
  void Key(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
           const QString& text) {
    // sendEvent delivers the event before it returns, so the event can live on the stack and the
    // logs can be checked right after the call.
    QKeyEvent event(type, key, modifiers, text);
    QApplication::sendEvent(target, &event);
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  KeyShell shell;
  PartInfoDialogs dialogs;
  testing::TempDir dir;
  TFileM files{TFileM::kMinBudget};
  TPrintF form;

 private:
  ShellServices* previousShell_;
  DialogsServices* previousDialogs_;
  TFileM* previousFiles_;
};

// --- Lines ---

TEST_F(PrintFormTest, LinesReachTheTextAreaTickByTickAndShowTheWindow) {
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.PrintFUpdateDispTimer->isActive());
  // Three lines take two ticks: the first moves half of them rounded up, ceil(3 / 2) = 2, and the
  // second moves the last one.
  form.AddLine("first");
  form.AddLine("second");
  form.AddLine("third");
  // A hidden window asks for an immediate tick.
  EXPECT_TRUE(form.PrintFUpdateDispTimer->isActive());
  // 1 applies only while the window is hidden. Once the first tick has shown it, the timer goes on
  // at 200.
  EXPECT_EQ(form.PrintFUpdateDispTimer->interval(), 1);
  EXPECT_EQ(Text(), "");

  form.UpdateDispTimer();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.PrintFUpdateDispTimer->interval(), 200);
  EXPECT_EQ(Text(), "first\nsecond");
  form.UpdateDispTimer();
  EXPECT_EQ(Text(), "first\nsecond\nthird");
  // Nothing pending: a tick changes nothing.
  form.UpdateDispTimer();
  // Counts blocks and not only text, since an appended empty line would add a fourth block.
  EXPECT_EQ(form.Memo1->document()->blockCount(), 3);
}

// The first tick moves 10 of the 25 lines and leaves 15 waiting. That is the state in which a
// running board gets its update pass, one for the tick.
TEST_F(PrintFormTest, QueuedLinesLeftRunTheBoardUpdateOnlyWhileABoardRuns) {
  for (const bool running : {false, true}) {
    shell.log.clear();
    // Drops the 15 lines left over from the first round, so both rounds start their tick with 25.
    form.ClearMItemClick();
    ModeFlags().BoardRunning = running;
    for (int i = 0; i < 25; ++i) form.AddLine("line");
    form.UpdateDispTimer();
    EXPECT_EQ(shell.log, running ? Log{"update-pass"} : Log{}) << running;
  }
}

TEST_F(PrintFormTest, ADisabledWindowDropsLines) {
  // The check is made when a line is added: what arrives while the window is disabled is lost and
  // does not appear after enabling it again.
  form.setEnabled(false);
  form.AddLine("dropped");
  EXPECT_TRUE(form.Lines().Queued().empty());
  form.setEnabled(true);
  form.AddLine("kept");
  EXPECT_EQ(form.Lines().Queued().size(), 1u);
}

TEST_F(PrintFormTest, ShowsOnTopWithoutTakingTheFocus) {
  ModeFlags().BoardRunning = true;
  QWidget board;
  board.show();
  // Another window has to hold the focus first, or the last check could not tell whether the
  // message window took it. Activation arrives through the event loop, hence processEvents before
  // looking.
  board.activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &board);
  Show({"line"});
  QApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.windowType(), Qt::Tool);
  EXPECT_EQ(QApplication::activeWindow(), &board);
  EXPECT_EQ(form.windowTitle().toStdString(), "メッセージ");
}

// The stacking a window system gives the program's top-level windows: a window shown or raised goes on
// top of the others.
class StackingOrder final : public QObject {
 public:
  // A filter on the application object sees the events of each widget in the program's main
  // thread, so no window has to be registered by hand.
  StackingOrder() { QApplication::instance()->installEventFilter(this); }
  ~StackingOrder() override { QApplication::instance()->removeEventFilter(this); }
  StackingOrder(const StackingOrder&) = delete;
  StackingOrder& operator=(const StackingOrder&) = delete;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window != nullptr && window->isWindow() &&
        (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange)) {
      // Removing the old entry first keeps one entry per window, and the end of the list stands
      // for the top.
      std::erase(bottomFirst_, window);
      bottomFirst_.push_back(window);
    }
    // False lets the event go on to its window; the filter only watches.
    return false;
  }
  // A window that was not seen shown or raised has no place in the order, so the answer is then
  // false and not a guess.
  bool Above(const QWidget* upper, const QWidget* lower) const {
    const auto up = std::find(bottomFirst_.begin(), bottomFirst_.end(), upper);
    const auto low = std::find(bottomFirst_.begin(), bottomFirst_.end(), lower);
    return up != bottomFirst_.end() && low != bottomFirst_.end() && up > low;
  }

 private:
  // The pointers are only compared and not followed, so an entry of a destroyed window does no
  // harm.
  std::vector<const QWidget*> bottomFirst_;
};

// A line that comes while a question waits in a modal box brings the window up behind the box, whether a
// board runs or not: the window never hides the question and who asks it.
TEST_F(PrintFormTest, ComesUpBehindAnOpenModalBox) {
  // The recording host shows no real windows to stack, so the box comes from the Qt host.
  platform::QtUiHost host;
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running);
    ModeFlags().BoardRunning = running;
    // The window is visible after the first round. Hiding it makes the new line bring it up again,
    // which is the moment under test.
    form.hide();
    StackingOrder stacking;
    const platform::WindowId box =
        host.CreateMessageBox(platform::MsgType::Confirmation, platform::MsgButtons::YesNo, "192.0.2.7?");
    auto* question = qobject_cast<QDialog*>(platform::WidgetOf(box));
    ASSERT_NE(question, nullptr);
    bool shown = false, boxInFront = false;
    // ShowModal blocks until the box closes, so the work is queued beforehand and runs inside the
    // box's own event loop. The reject at its end lets ShowModal return; without it the test would
    // hang.
    QTimer::singleShot(0, [&] {
      Show({"a script's line"});
      QApplication::processEvents();
      shown = form.isVisible();
      // Kept in a variable because the box is gone by the time the results are checked.
      boxInFront = stacking.Above(question, &form);
      question->reject();
    });
    host.ShowModal(box);
    host.DestroyWindow(box);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(boxInFront);
  }
}

TEST_F(PrintFormTest, AHeldMouseButtonKeepsTheWindowDownUntilReleased) {
  // With a button held, a tick neither shows the window nor moves the line. The line stays queued
  // and the timer keeps running at 200 instead of 1, so a later tick tries again after the
  // release.
  ui.mouseButtons = 1;
  form.AddLine("line");
  form.UpdateDispTimer();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(form.Lines().DisplayPending());
  EXPECT_TRUE(form.PrintFUpdateDispTimer->isActive());
  EXPECT_EQ(form.PrintFUpdateDispTimer->interval(), 200);

  ui.mouseButtons = 0;
  form.UpdateDispTimer();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Text(), "line");
}

TEST_F(PrintFormTest, HidingStopsTheTimerAndShowingStartsIt) {
  Show({"line"});
  EXPECT_TRUE(form.PrintFUpdateDispTimer->isActive());
  form.hide();
  EXPECT_FALSE(form.PrintFUpdateDispTimer->isActive());
}

TEST_F(PrintFormTest, ClearEmptiesTextAndQueue) {
  Show({"a", "b"});
  // Added without a tick, so that Clear finds something in the queue as well as in the text area.
  form.AddLine("waiting");
  form.ClearMItemClick();
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(form.Lines().Queued().empty());
  // The shown text exists twice, in the widget and in the line list that the cap counts. Clearing
  // only the widget would leave the list to fill up.
  EXPECT_TRUE(form.Lines().TextLines().empty());
}

// --- Tool bar ---

TEST_F(PrintFormTest, ControlsCarryTheirNamesAndHints) {
  struct Case {
    QWidget* widget;
    const char* name;
    const char* toolTip;
  };
  const Case cases[] = {
      {form.ClrTextBtn, "ClrTextBtn", "クリア\nメッセージの内容をｸﾘｱします。"},
      {form.SaveTextBtn, "SaveTextBtn", "保存\nメッセージの内容をﾃｷｽﾄファイルで保存します。"},
      {form.SoundVolBtn, "SoundVolBtn", "音量調整\n音量調整を呼び出します。"},
      {form.CLKSpeedComboBox, "CLKSpeedComboBox", "実行速度\n実行速度を変更します。実行中のみ有効です。"},
      {form.PauseBtn, "PauseBtn", "一時停止\n一時停止の状態を切り替えます。"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.widget->objectName().toStdString(), c.name);
    EXPECT_EQ(c.widget->toolTip().toStdString(), c.toolTip) << c.name;
  }
  EXPECT_TRUE(form.TraceBtn->isCheckable());
  EXPECT_TRUE(form.PauseBtn->isCheckable());
  EXPECT_EQ(form.CLKSpeedComboBox->count(), 9);
  EXPECT_EQ(form.CLKSpeedComboBox->currentText().toStdString(), "100:標準");
  // The height is fixed exactly while the width is only bounded from below: the content may ask
  // for more than 420, and the window then opens at that larger minimum.
  EXPECT_EQ(form.minimumHeight(), 120);
  EXPECT_GE(form.minimumWidth(), 420);
  EXPECT_EQ(form.width(), form.minimumWidth());
}

// --- Keys ---

TEST_F(PrintFormTest, KeysOfTheTextAreaGoToTheBoardWindow) {
  Show({"line"});
  // The board gets the key code first and the character second: X gives 88 and then 120 for the
  // small letter. F5 carries no text, so it gives its code 116 and no press.
  Key(form.Memo1, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  Key(form.Memo1, QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, "");
  EXPECT_EQ(shell.log, (Log{"down:" + std::to_string('X'), "press:" + std::to_string('x'), "down:116"}));
  // The speed box's keys go too, once each, and still type into the box.
  shell.log.clear();
  QLineEdit* edit = form.CLKSpeedComboBox->lineEdit();
  edit->clear();
  // The digit 5 has the same number, 53, as code and as character. One entry of each kind shows
  // that the combo box and its line edit do not both forward the key.
  Key(edit, QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
  EXPECT_EQ(shell.log, (Log{"down:53", "press:53"}));
  EXPECT_EQ(edit->text().toStdString(), "5");
}

TEST_F(PrintFormTest, CtrlASelectsTheWholeTextUnlessTheBoardTookIt) {
  Show({"one", "two"});
  // Ctrl+A arrives as character 1. Qt separates the blocks of a selected text with U+2029 and not
  // with a line feed.
  Key(form.Memo1, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
  EXPECT_EQ(form.Memo1->textCursor().selectedText().toStdString(), "one\u2029two");
  EXPECT_NE(std::find(shell.log.begin(), shell.log.end(), "press:1"), shell.log.end());

  // Drops the first selection, so an empty selection at the end means that the second Ctrl+A
  // selected nothing.
  form.Memo1->moveCursor(QTextCursor::Start);
  shell.consumeKey = 1;
  Key(form.Memo1, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
  EXPECT_EQ(form.Memo1->textCursor().selectedText().toStdString(), "");
}

// --- Saving ---

TEST_F(PrintFormTest, SaveWritesUtf8WithCrLfAndQueuesTheOpening) {
  Show({"Board/A >> 表ﾃﾞｰﾀ", "|-Board/A(1)"});
  // The scripted answer is a bare name, and the file is then expected in the data folder that was
  // offered as the initial folder.
  ui.fileDialogAnswers.push_back({true, {"print.txt"}, 0});
  form.SaveMItemClick();
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  EXPECT_TRUE(ui.fileDialogs[0].save);
  EXPECT_EQ(ui.fileDialogs[0].fileName, "print.txt");
  EXPECT_EQ(ui.fileDialogs[0].initialFolder, dir.path());
  EXPECT_EQ(ui.fileDialogs[0].filter, "ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt");
  // The byte order mark stands once at the start, and the last line ends with CR LF like the
  // others.
  const std::string bytes =
      "\xEF\xBB\xBF"
      "Board/A >> 表ﾃﾞｰﾀ\r\n|-Board/A(1)\r\n";
  EXPECT_EQ(testing::ReadAll(dir / "print.txt"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The file is opened as the user's own command: by its path alone, no argument.
  EXPECT_EQ(files.commandQueue(), (Log{dir / "print.txt", ""}));
}

TEST_F(PrintFormTest, ACancelledOrFailedSaveQueuesNothing) {
  Show({"line"});
  form.SaveMItemClick();  // cancelled
  // The folder is not created, so writing fails after the dialog was accepted.
  ui.fileDialogAnswers.push_back({true, {dir / "missing/print.txt"}, 0});
  form.SaveMItemClick();
  EXPECT_TRUE(files.commandQueue().empty());
  // Exactly one line: the cancelled save says nothing, and the failed one reports through the
  // window's own queue with the full path.
  ASSERT_EQ(form.Lines().Queued().size(), 1u);
  EXPECT_EQ(form.Lines().Queued().front(), "ﾌｧｲﾙの書き込みに失敗しました。" + dir / "missing/print.txt");
}

// --- Clicked lines ---

TEST_F(PrintFormTest, AClickedLineOpensThePartsScriptAtItsLine) {
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj::CreateChild(*root, "A", kindControl, -1);
  // Clicked lines are resolved against this tree, which holds only Board and Board/A. Board/B in
  // the text is therefore an unknown part.
  shell.root = root.get();
  struct Case {
    const char* name;
    bool player, editingTools, desktopMode;
    // Number of the text block that gets the caret, counted from 0 in the three lines shown below.
    int block;
    Log expected;
  };
  const Case cases[] = {
      {"FullProgram", false, true, false, 1, {"set-part:Board/A", "source:Board/A:12:0"}},
      {"Player", true, true, false, 1, {}},
      {"NoEditingTools", false, false, false, 1, {}},
      {"DesktopMode", false, true, true, 1, {}},
      {"UnknownPart", false, true, false, 0, {}},
      {"LineOfNoPart", false, true, false, 2, {}},
  };
  Show({"|-Board/B(3)", "|-|-Board/A (12)", ">>text"});
  for (const Case& c : cases) {
    dialogs.log.clear();
    // All three switches are set in each round, so no case inherits the state of the one before.
    // Only a run with editing tools, outside the player and the desktop mode, opens a script.
    ModeFlags().player = c.player;
    ModeFlags().EditingTools = c.editingTools;
    shell.desktopMode = c.desktopMode;
    QTextCursor caret(form.Memo1->document()->findBlockByNumber(c.block));
    // Memo1Click takes its line from the caret, so moving the caret stands in for the mouse
    // position.
    form.Memo1->setTextCursor(caret);
    form.Memo1Click();
    EXPECT_EQ(dialogs.log, c.expected) << c.name;
  }
}

TEST_F(PrintFormTest, KeyUpOfAnUnconsumedKeyShowsTheCaretLine) {
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj::CreateChild(*root, "A", kindControl, -1);
  shell.root = root.get();
  Show({"Board/A(4) > 1"});
  Key(form.Memo1, QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier, "");
  Key(form.Memo1, QEvent::KeyRelease, Qt::Key_Home, Qt::NoModifier, "");
  EXPECT_EQ(dialogs.log, (Log{"set-part:Board/A", "source:Board/A:4:0"}));

  dialogs.log.clear();
  // The board takes Home at the press, and the release that follows must then open nothing,
  // although the caret still stands on a line with a valid part.
  shell.consumeKey = 36;  // Home
  Key(form.Memo1, QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier, "");
  Key(form.Memo1, QEvent::KeyRelease, Qt::Key_Home, Qt::NoModifier, "");
  EXPECT_TRUE(dialogs.log.empty());
}

// --- Volume control ---

Log* startedWords = nullptr;
// A plain function without captures, so it reaches the test's local list through startedWords.
int StartRecorded(const std::vector<std::string>& words) {
  *startedWords = words;
  return ENOENT;  // as when it is not installed
}

TEST_F(PrintFormTest, VolumeControlStartsFromThePathByArgumentVectorAndWaitsWhileTheWindowIsActive) {
  testing::ProgramFolder folder;
  std::filesystem::create_directory(folder / "bin");
  testing::WriteScript(folder / "bin/pavucontrol", "exit 0\n");
  // The first folder does not exist, so the search has to go on to the second entry to find the
  // program.
  const testing::ScopedPath path("/nonexistent:" + (folder / "bin"));
  Log words;
  startedWords = &words;
  form.StartProgram = &StartRecorded;
  struct Case {
    int activeSteps;  // steps after which the window stops being active; -1 never
    // Each counted pump advances the clock by 100. In the second case the window stops being
    // active at pump 3, so 3 x 100 = 300. In the first it stays active and the wait ends by itself
    // after 101 pumps, 10100.
    uint64_t waited;
  };
  // The end of the progress phase pumps once after the start, then each step pumps once.
  for (const Case c : {Case{-1, 10100}, Case{3, 300}}) {
    ui.activeWindow = platform::IdOf(&form);
    const uint64_t start = clock.now;
    int pumps = 0;
    ui.onPump = [&] {
      // The clock still stands at its start and no words are recorded until the program is
      // started, so pumps up to then are not counted.
      if (clock.now == start && words.empty()) return;  // the progress phase's own pumps
      clock.Advance(100);
      if (++pumps == c.activeSteps) ui.activeWindow = 0;
    };
    // Words left from the first round would make the check in onPump count the progress phase's
    // pumps of the second.
    words.clear();
    form.SoundVolumeMItemClick();
    EXPECT_EQ(words, Log{folder / "bin/pavucontrol"});
    EXPECT_EQ(clock.now - start, c.waited) << c.activeSteps;
    // The start returned an error, yet no message box opens and the wait still takes place.
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(IsProgressActive());
  }
  // The callback refers to locals of this test, so it must not stay with the host, which outlives
  // them.
  ui.onPump = nullptr;
}

// --- Run controls ---

class PrintFormEngineTest : public PrintFormTest {
 protected:
  // The engine is declared before the saved pointers, so it is already built when it goes into the
  // slot. The form belongs to the base class and exists even earlier.
  PrintFormEngineTest() : previousRun_(RunSlot::Install(&engine)), previousWindow_(InstallPrintForm(&form)) {
    InstallSimMain(&engine);
    root = TObj::CreateRoot("Board", kindControl);
  }
  ~PrintFormEngineTest() override {
    // The run has to end while the board, the engine and the window all still exist. The root is
    // destroyed before the engine, so a run left active would keep pointing at a deleted tree.
    engine.StopRun(true, true);
    InstallSimMain(nullptr);
    InstallPrintForm(previousWindow_);
    RunSlot::Install(previousRun_);
  }
  TSimMainF engine;
  std::unique_ptr<TObj> root;

 private:
  RunServices* previousRun_;
  PrintWindow* previousWindow_;
};

TEST_F(PrintFormEngineTest, TheEnginesLinesAndErrorRoomGoThroughTheWindow) {
  engine.AddLine("from the engine");
  ASSERT_EQ(form.Lines().Queued().size(), 1u);
  // With the first line this makes 9901 waiting lines, the smallest number at which
  // MakeRoomForError empties the queue and leaves only its notice.
  for (int i = 0; i < 9900; ++i) engine.AddLine("x");
  engine.MakeRoomForError();
  ASSERT_EQ(form.Lines().Queued().size(), 1u);
  EXPECT_EQ(form.Lines().Queued().front(), kClearedForErrorLine);

  // Without a window lines are dropped.
  InstallPrintForm(nullptr);
  engine.AddLine("dropped");
  engine.MakeRoomForError();
  InstallPrintForm(&form);
  // The size is unchanged, so neither call reached the window while none was installed.
  EXPECT_EQ(form.Lines().Queued().size(), 1u);
}

TEST_F(PrintFormEngineTest, ResetRestartsARunningBoardAndOnlyReportsOtherwise) {
  form.ResetBtnClick();
  EXPECT_EQ(form.Lines().Queued(), std::deque<std::string>{"ﾘｾｯﾄ動作は、実行中以外は出来ません。"});
  EXPECT_FALSE(engine.runActive);

  // Removes the refusal, so the next comparison sees only what the second reset writes.
  form.ClearMItemClick();
  engine.StartRun(root.get());
  clock.Advance(10);
  engine.SimMainLoopTimerTimer();
  clock.Advance(500);
  engine.SimMainLoopTimerTimer();
  // Steps must have been counted before the reset, or the zero checked afterwards would prove
  // nothing.
  ASSERT_GT(engine.stepCounter, 0u);
  form.ResetBtnClick();
  EXPECT_EQ(form.Lines().Queued(),
            std::deque<std::string>{"ﾘｾｯﾄ動作(ｱﾆﾒｰｼｮﾝ停止と@SimTime=0と実行再開）を行います。"});
  EXPECT_TRUE(ModeFlags().BoardRunning);
  // The restart keeps the same board: only the run begins again at step 0.
  EXPECT_EQ(engine.runningRoot, root.get());
  EXPECT_EQ(engine.stepCounter, 0u);
}

TEST_F(PrintFormEngineTest, TraceButtonSwitchesTheEnginesTrace) {
  EXPECT_FALSE(engine.TraceOn());
  form.TraceBtn->click();
  EXPECT_TRUE(engine.TraceOn());
  form.TraceBtn->click();
  EXPECT_FALSE(engine.TraceOn());
}

TEST_F(PrintFormEngineTest, PauseButtonAndThePauseOfTheEngineShowTheSameState) {
  engine.StartRun(root.get());
  form.PauseBtn->click();
  EXPECT_TRUE(engine.IsPaused());
  EXPECT_TRUE(form.PauseBtn->isChecked());
  // This time the change starts in the engine, and the button has to follow without pausing it
  // again.
  engine.TogglePause();
  EXPECT_FALSE(engine.IsPaused());
  EXPECT_FALSE(form.PauseBtn->isChecked());
}

TEST_F(PrintFormEngineTest, SpeedBoxTextsSetTheRunSpeed) {
  engine.StartRun(root.get());
  Show({"line"});
  QLineEdit* edit = form.CLKSpeedComboBox->lineEdit();
  struct Case {
    const char* typed;
    int key;
    const char* shown;
    double speed;
  };
  // The rows run in order on one engine. Typed 0 is raised to the lowest speed, 1. Escape does not
  // take the typed 75 and does not keep the 100 of the row before either: the speed becomes 1.
  const Case cases[] = {{"250", Qt::Key_Return, "250:高速", 250},
                        {"0", Qt::Key_Return, "1:低速", 1},
                        {"100", Qt::Key_Enter, "100:標準", 100},
                        {"75", Qt::Key_Escape, "1:低速", 1}};
  for (const Case& c : cases) {
    edit->setText(c.typed);
    // The text matches the key, as a keyboard would send it: the escape character for Escape, a
    // carriage return for both Return and Enter.
    Key(edit, QEvent::KeyPress, c.key, Qt::NoModifier, c.key == Qt::Key_Escape ? "\x1b" : "\r");
    EXPECT_EQ(form.CLKSpeedComboBox->currentText().toStdString(), c.shown) << c.typed;
    EXPECT_EQ(engine.SpeedValue(), c.speed) << c.typed;
  }
  // The engine's speed shows in the visible window.
  engine.SetSpeed(300, nullptr);
  EXPECT_EQ(form.CLKSpeedComboBox->currentText().toStdString(), "300:高速");
}

// The window reads well at its designed and its smallest size, with every speed the box can show and the
// trace and the pause switched on.
TEST_F(PrintFormEngineTest, EveryStateOfTheWindowCanBeRead) {
  engine.StartRun(root.get());
  Show({"line"});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  struct Case {
    QSize size;
    double speed;
    bool switchedOn;
  };
  // Read once the window is exposed, so the minimum is that of the window as it is really shown.
  const QSize smallest = form.minimumSize();
  for (const Case& c : {Case{{420, 266}, 100, false}, Case{smallest, 1, true}, Case{smallest, 500, false},
                        Case{smallest, 99999, true}, Case{{900, 600}, 250, true}}) {
    SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " speed " +
                 std::to_string(c.speed));
    form.resize(c.size);
    // The speed changes the text in the box, from the short 1 to the five digits of 99999, which
    // need the most room.
    engine.SetSpeed(c.speed, nullptr);
    form.TraceBtn->setChecked(c.switchedOn);
    form.ShowPause(c.switchedOn);
    // Resizing and the new texts take effect in the layout through the event loop, so the faults
    // are looked for only after it has run.
    QApplication::processEvents();
    EXPECT_EQ(testing::LayoutFaults(form), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillory::printform_test
