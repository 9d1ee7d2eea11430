// The board window's executor: what each command asks of the subsystems, commands on deleted parts,
// leaving the board in every auto-save mode, cuts, tool-bar buttons and the playback program's table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::runcommand_test {
namespace {

using CommandLog = std::vector<std::string>;

// Points are logged as "x,y" without a space, the form the expected logs spell out, such as
// "150,200".
std::string PointText(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }

// The whiteboard engine's operations the commands call, written into the log.
class CommandLoggingEngine final : public TKRExeDM {
 public:
  // The engine in place is read into previous_ before this one is installed, and the destructor
  // puts it back. Objects that replace the engine in turn must therefore be destroyed in reverse
  // order, or an engine already gone would be reinstalled.
  explicit CommandLoggingEngine(CommandLog& log) : log_(log), previous_(ExeDM()) { InstallExeDM(this); }
  ~CommandLoggingEngine() override { InstallExeDM(previous_); }
  void UndoMItemClick() override { log_.push_back("undo"); }
  void RedoMItemClick() override { log_.push_back("redo"); }
  // Like the other overrides here, this records the request and its arguments without calling the
  // base, so a test sees what the command asked for and not the engine's own effects.
  void RunPartEditPanel(TObj* part, int32_t flag) override {
    log_.push_back("part edit " + part->name + " " + std::to_string(flag));
  }
  void StartFeedback(int32_t kind, int32_t x, int32_t y) override {
    log_.push_back("feedback " + std::to_string(kind) + " at " + PointText(x, y));
  }
  void EditPart(TObj* part) override { log_.push_back("edit " + part->name); }
  // The menu item is left out of the log, so a test on this command checks which part was handed
  // over but not which item came with it.
  void ChangePartByMenu(const TMenuItem*, TObj& part) override { log_.push_back("change " + part.name); }
  void ShowResizeDialog(TObj& part) override { log_.push_back("resize dialog " + part.name); }
  void ShowConnectorEditor(TObj& part) override { log_.push_back("connector editor " + part.name); }
  // Mode 0 is logged as the lasso and any other mode as the rectangle, with a word added for each
  // flag set. Mode 0 with both flags gives "lasso remove hide". The answer comes from
  // cutsSomething, which lets a test pretend that the cut found nothing.
  bool CutWithScissors(int32_t mode, bool removeSources, bool buildHidePart) override {
    log_.push_back(std::string(mode == 0 ? "lasso" : "rectangle") + (removeSources ? " remove" : "") +
                   (buildHidePart ? " hide" : ""));
    return cutsSomething;
  }
  void CutAroundPenStroke() override { log_.push_back("around stroke"); }
  // A null part is accepted and logged as "(none)", so feedback asked for without a part shows up
  // as a log difference instead of a crash.
  void ShowClickFeedback(TObj* part, int32_t x, int32_t y) override {
    log_.push_back("click feedback " + (part ? part->name : std::string("(none)")) + " at " +
                   PointText(x, y));
  }

  // Set to false, it makes the plain lasso report an empty cut, after which the executor is
  // expected to cut around the pen stroke.
  bool cutsSomething = true;

 private:
  CommandLog& log_;
  TKRExeDM* previous_;
};

// Stands in the run slot while it lives. Calls that are not overridden go to the null services and
// leave no trace in the log.
class CommandLoggingRun final : public NullRunServices {
 public:
  explicit CommandLoggingRun(CommandLog& log) : log_(log), previous_(RunSlot::Install(this)) {}
  ~CommandLoggingRun() override { RunSlot::Install(previous_); }
  // A query, so it is not logged; otherwise each look at the active part would show up in the
  // expected logs.
  TObj* ActivePart() override { return active; }
  // The part is stored as well as logged, so a command that sets the active part and then asks for
  // it gets the same part back.
  void SetActivePart(TObj* part) override {
    active = part;
    log_.push_back(part ? "active " + part->name : "no active part");
  }
  void RequestStop() override { log_.push_back("stop"); }
  void ControlText(TObj& part, const std::string& text) override {
    log_.push_back("control text " + text + " " + part.name);
  }

  // Tests may set this directly to start with an active part without adding an "active" line to
  // the log.
  TObj* active = nullptr;

 private:
  CommandLog& log_;
  RunServices* previous_;
};

// Saving writes the board's own file, answering `saveSucceeds`; a board without one is saved under the
// name the user gives, and a saved name becomes the last saved one. The save folder resolves to
// `saveRoot`.
class CommandLoggingFiles final : public NullDocfilesServices {
 public:
  explicit CommandLoggingFiles(CommandLog& log) : log_(log), previous_(DocfilesSlot::Install(this)) {}
  ~CommandLoggingFiles() override { DocfilesSlot::Install(previous_); }
  // The path is logged before a new name is given, so saving a board that has none leaves "save "
  // with nothing after it. A failed save returns an empty string and changes neither the current
  // path nor lastSaved.
  std::string SaveFile() override {
    log_.push_back("save " + CurrentDocumentPath());
    if (!saveSucceeds) return {};
    // Plays the user typing a name: an empty path becomes this one, and LastSaveFileName answers
    // with it from then on.
    if (CurrentDocumentPath().empty()) CurrentDocumentPath() = "/boards/given.jpeg";
    lastSaved = CurrentDocumentPath();
    return lastSaved;
  }
  void SaveFileAs(intptr_t mode, TObj& part) override {
    log_.push_back("save as " + std::to_string(mode) + " " + part.name);
  }
  std::string LastSaveFileName() override { return lastSaved; }
  // The folder asked for is ignored. Each request resolves to saveRoot, which keeps the folders
  // made on leaving the board inside the test's own directory.
  std::string ResolveFolderPath(const std::string&) override { return saveRoot; }
  void OpenDroppedFiles(void*) override { log_.push_back("open dropped"); }
  void ClearDropText() override { log_.push_back("clear drop text"); }
  void SaveRecordingAsVideo() override { log_.push_back("save video"); }
  void ShowScriptText(TObj& part, const std::string& text) override {
    log_.push_back("script text " + text + " " + part.name);
  }

  std::string lastSaved;
  std::string saveRoot;
  bool saveSucceeds = true;

 private:
  CommandLog& log_;
  DocfilesServices* previous_;
};

// The exit panel answers `exitAnswer`.
class CommandLoggingDialogs final : public NullDialogsServices {
 public:
  explicit CommandLoggingDialogs(CommandLog& log) : log_(log), previous_(DialogsSlot::Install(this)) {}
  ~CommandLoggingDialogs() override { DialogsSlot::Install(previous_); }
  int32_t ShowExitPanel() override {
    log_.push_back("exit panel");
    return exitAnswer;
  }

  // The exit cases use 1 to save and leave, 0 to leave without saving and -1 to stay on the board.
  int32_t exitAnswer = -1;

 private:
  CommandLog& log_;
  DialogsServices* previous_;
};

// A board "Board" with a part "Part" in a board window, the engine and the subsystems logging.
class BoardCommandTest : public ::testing::Test {
 protected:
  // The mode flags and the current path are global, so a player flag or a path left behind would
  // change the next test. The folder is removed only when a test has set one; the exit tests do.
  void TearDown() override {
    ModeFlags() = BoardModeFlags{};
    CurrentDocumentPath().clear();
    if (!saveRoot.empty()) std::filesystem::remove_all(saveRoot);
  }

  // Posts the command and runs it as the update pass does.
  void Run(BoardCommand code, void* data = nullptr, intptr_t param = 0, const std::string& text = {}) {
    // The command goes through the window's real queue, then the first item is taken and run at
    // once. This relies on nothing else waiting there, as the item's code is not checked.
    window.PostCommandText(data, param, text, code);
    const std::unique_ptr<TEventData> item = window.Commands().TakeFirst();
    window.RunCommand(*item);
  }
  // Commands carry a part either as the data pointer or, through this cast, as the integer
  // parameter.
  static intptr_t ParamOf(TObj* part) { return reinterpret_cast<intptr_t>(part); }

  // The order of these members matters. The document needs the window, the part needs the
  // document, and the four loggers keep a reference to the log. Destruction runs backwards, so the
  // loggers put the earlier services back before the log and the window go.
  TMainForRunF window;
  TObj* document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindShell));
  TObj* part = TObj::CreateChild(*document, "Part", kindText, -1);
  CommandLog log;
  CommandLoggingEngine engine{log};
  CommandLoggingRun run{log};
  CommandLoggingFiles files{log};
  CommandLoggingDialogs dialogs{log};
  std::string saveRoot;
};

// One command that acts on a part, with the log it should leave while the part exists. The same
// case is then run with the part deleted, where the expected log is empty.
struct PartCommandCase {
  const char* name;
  BoardCommand code;
  bool partInData;  // else in the parameter
  // It travels in whichever field the part does not use. SaveAs has the part in the parameter, so
  // its 3 is posted as the data pointer and comes out as the mode in "save as 3 Part".
  intptr_t other;   // the other field
  std::string text;
  CommandLog whileThere;
};

// Adds nothing to the fixture but the case, so each command gets a fresh window, part and log.
class PartCommandTest : public BoardCommandTest, public ::testing::WithParamInterface<PartCommandCase> {};

TEST_P(PartCommandTest, RunsOnAPartInTheBoardAndDoesNothingOnceItIsDeleted) {
  const PartCommandCase& c = GetParam();
  // Builds the same command for both halves of the test, so the part's deletion is the one
  // difference between them.
  const auto post = [&] {
    window.PostCommandText(c.partInData ? static_cast<void*>(part) : reinterpret_cast<void*>(c.other),
                           c.partInData ? c.other : ParamOf(part), c.text, c.code);
  };
  post();
  window.RunCommand(*window.Commands().TakeFirst());
  EXPECT_EQ(log, c.whileThere);

  log.clear();
  post();
  // The part is destroyed after posting, while the command is already waiting with a pointer to
  // it. The command must still be in the queue afterwards, since the next line dereferences what
  // it takes.
  TObj::Destroy(part);
  window.RunCommand(*window.Commands().TakeFirst());
  // log.front() is evaluated only when the check fails, and then the log has an entry, so reading
  // the front of an empty log cannot happen.
  EXPECT_TRUE(log.empty()) << log.front();
}

// In PartEditPanel the posted 7 does not reach the engine as it stands: the flag logged is 2.
// SelectPart posts 65536 + 2, which holds y = 1 in units of 65536 and x = 2 in the remainder,
// hence "at 2,1".
INSTANTIATE_TEST_SUITE_P(
    Commands, PartCommandTest,
    ::testing::Values(
        PartCommandCase{"PartEditPanel", BoardCommand::bcPartPanel, true, 7, "", {"part edit Part 2"}},
        PartCommandCase{"SaveAs", BoardCommand::bcSave, false, 3, "", {"save as 3 Part"}},
        PartCommandCase{"ChangePart", BoardCommand::bcChangePart, true, 0, "", {"change Part"}},
        PartCommandCase{"ResizeDialog", BoardCommand::bcResizeDialog, true, 0, "", {"resize dialog Part"}},
        PartCommandCase{"EditPart", BoardCommand::bcEditPart, false, 0, "", {"edit Part"}},
        PartCommandCase{
            "ConnectorEditor", BoardCommand::bcConnectorEditor, false, 0, "", {"connector editor Part"}},
        PartCommandCase{"SelectPart",
                        BoardCommand::bcSelectPart,
                        true,
                        65536 + 2,
                        "",
                        {"active Part", "click feedback Part at 2,1"}},
        PartCommandCase{
            "ScriptText", BoardCommand::bcScriptTextPart, false, 0, "Note", {"script text Note Part"}},
        PartCommandCase{
            "ControlText", BoardCommand::bcControlText, false, 0, "+1", {"control text +1 Part"}}),
    [](const ::testing::TestParamInfo<PartCommandCase>& info) { return std::string(info.param.name); });

TEST_F(BoardCommandTest, RenameTakesTheTextAndSkipsADeletedPart) {
  Run(BoardCommand::bcRenamePart, nullptr, ParamOf(part), "Renamed");
  EXPECT_EQ(part->name, "Renamed");
  // The second rename is queued before the part is destroyed. Afterwards the part pointer may not
  // be read, so the check looks at the document, which must have no children left.
  window.PostCommandText(nullptr, ParamOf(part), "Again", BoardCommand::bcRenamePart);
  TObj::Destroy(part);
  window.RunCommand(*window.Commands().TakeFirst());
  EXPECT_EQ(document->children.size(), 0u);
}

TEST_F(BoardCommandTest, AnExecutionPartBecomesAPictureInItsPlace) {
  // This fixture does not install the full program's services, so the test registers the kinds it
  // needs itself.
  RegisterImageKinds();
  RegisterExeKind();
  TObj* camera = TObj::CreateChild(*document, "Camera", kindExecution, -1);
  camera->width = 8;
  camera->height = 6;
  Run(BoardCommand::bcExecPartToImage, nullptr, ParamOf(camera));
  // The text part was there from the start. Three children would mean that the picture was added
  // beside the execution part instead of replacing it.
  ASSERT_EQ(document->children.size(), 2u) << "the text part and the picture";
  // The picture is looked up by kind, so the test does not depend on where it lands among the
  // children.
  const auto found = std::find_if(document->children.begin(), document->children.end(),
                                  [](const auto& child) { return child->kind == kindPicture; });
  ASSERT_NE(found, document->children.end());
  TObj* picture = found->get();
  EXPECT_EQ(picture->width, 8);
  EXPECT_TRUE(picture->kindData);
  for (const auto& child : document->children) EXPECT_NE(child->kind, kindExecution);
}

struct PackedPointCase {
  const char* name;
  intptr_t param;
  std::string feedback;
};

class SelectPartPointTest : public BoardCommandTest, public ::testing::WithParamInterface<PackedPointCase> {};

// Negative coordinates tell division from bit shifting. For -65541, division by 65536 gives y = -1
// with remainder x = -5, the expected "-5,-1". Shifting and masking would give y = -2 and x =
// 65531.
TEST_P(SelectPartPointTest, UnpacksTheFeedbackPointTowardZero) {
  Run(BoardCommand::bcSelectPart, part, GetParam().param);
  EXPECT_EQ(log, (CommandLog{"active Part", "click feedback Part at " + GetParam().feedback}));
}

INSTANTIATE_TEST_SUITE_P(
    Points, SelectPartPointTest,
    ::testing::Values(PackedPointCase{"Positive", 5 * 65536 + 3, "3,5"},
                      PackedPointCase{"Negative", -(65536 + 5), "-5,-1"},
                      // -1 stands for the last click point, which the window has not recorded yet.
                      PackedPointCase{"LastClick", -1, "0,0"}),
    [](const ::testing::TestParamInfo<PackedPointCase>& info) { return std::string(info.param.name); });

// Friday 3 May 2024, 14:07:09 UTC.
constexpr int64_t kFridayAfternoon = 1714745229;

// Fixes the time zone, the wall clock and the folders, so that names built from the date are the
// same on every machine. Time zone and data folder belong to the whole process and are put back in
// TearDown.
class ExitTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    // The value is copied into a string because setenv may invalidate the pointer getenv returned.
    // hadTz_ is kept apart from it, since an empty TZ and an unset one are different states to
    // restore.
    previousTz_ = std::getenv("TZ") ? std::getenv("TZ") : "";
    hadTz_ = std::getenv("TZ") != nullptr;
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ before any local time is worked out; TearDown does
    // the same after restoring it.
    tzset();
    clock.wallSeconds = kFridayAfternoon;
    // The process id keeps test processes running at the same time out of each other's folder.
    // Tests within one process share the name, which works because TearDown removes the folder
    // each time.
    saveRoot = ::testing::TempDir() + "cmdqueue_exit_" + std::to_string(::getpid());
    std::filesystem::create_directories(saveRoot);
    files.saveRoot = saveRoot;
    // DataFolder() is built from saveRoot, so saveRoot must be set before this line. The exchange
    // stores the old global value for TearDown.
    savedDataFolder_ = std::exchange(Startup().DataFolder, DataFolder());
    std::filesystem::create_directories(DataFolder());
  }
  void TearDown() override {
    Startup().DataFolder = savedDataFolder_;
    if (hadTz_)
      setenv("TZ", previousTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    // Comes last: the base removes saveRoot with everything in it, including the data folder,
    // which the start values no longer point to by then.
    BoardCommandTest::TearDown();
  }
  // The day folder's name holds the year, two-digit month and day, and the weekday. File names
  // inside it write the month and day without leading zeros, as in "5月3日".
  std::string DayFolder() const { return saveRoot + "/2024年05月03日(金)"; }
  // The user's own data folder, where a dated save that failed goes on.
  std::string DataFolder() const { return saveRoot + "/data"; }
  bool Ended() const { return window.BoardClosing; }

  testing::ManualClock clock;

 private:
  std::string savedDataFolder_;
  std::string previousTz_;
  bool hadTz_ = false;
};

// One way of leaving: the auto-save mode, whether the board has a file, how the save and the panel
// answer, and what must follow.
struct ExitCase {
  const char* name;
  // By the cases below, 0 asks with the exit panel, 1 saves and gives a new board a dated name, 2
  // saves a board that has a file but asks for a new one, and 3 ends without saving.
  int32_t mode;
  std::string lastSaved;  // "" never saved
  bool saveSucceeds;
  int32_t panelAnswer;
  CommandLog expected;  // "@" stands for the new name built from the date, "%" for it in the data folder
  bool ends;
};

class ExitModeTest : public ExitTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitModeTest, SavesAsksOrEndsByTheAutoSaveMode) {
  const ExitCase& c = GetParam();
  engine.Settings.AutoSaveMode = c.mode;
  // A board saved before is its own file.
  files.lastSaved = CurrentDocumentPath() = c.lastSaved;
  files.saveSucceeds = c.saveSucceeds;
  dialogs.exitAnswer = c.panelAnswer;
  // The answers above must be in place first, because the whole exit, with its panel and saves,
  // runs inside this call.
  Run(BoardCommand::bcExit);
  const std::string built = DayFolder() + "/Board 5月3日14時07分09秒.jpeg";
  // The case is constant and its values are made before SetUp chooses the folders, so the
  // placeholders are replaced in a copy here.
  CommandLog expected = c.expected;
  for (std::string& line : expected) {
    if (line == "save @") line = "save " + built;
    if (line == "save %") line = "save " + DataFolder() + "/Board 5月3日14時07分09秒.jpeg";
  }
  EXPECT_EQ(log, expected);
  EXPECT_EQ(Ended(), c.ends);
  const bool builtName = std::find(expected.begin(), expected.end(), "save " + built) != expected.end();
  // The logging file service writes nothing to disk, so a day folder can only come from the
  // executor. It must exist when a dated save was tried, even one that failed, and must not appear
  // for the other ways of leaving.
  EXPECT_EQ(std::filesystem::is_directory(DayFolder()), builtName);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExitModeTest,
    ::testing::Values(
        ExitCase{"NewBoardSavedByDate", 1, "", true, -1, {"save @", "stop"}, true},
        ExitCase{"FailedSaveKeepsTheBoard", 1, "", false, -1, {"save @", "save %"}, false},
        ExitCase{
            "SavedBoardKeepsItsName", 1, "/boards/old.krb", true, -1, {"save /boards/old.krb", "stop"}, true},
        ExitCase{"ModeTwoSavesASavedBoard",
                 2,
                 "/boards/old.krb",
                 true,
                 -1,
                 {"save /boards/old.krb", "stop"},
                 true},
        ExitCase{"ModeTwoAsksForANewBoard", 2, "", true, -1, {"exit panel"}, false},
        ExitCase{"ModeThreeEndsWithoutSaving", 3, "", true, -1, {"stop"}, true},
        // The panel's save is the save command's: a board never saved is not named from the date.
        ExitCase{"PanelSave", 0, "", true, 1, {"exit panel", "save ", "stop"}, true},
        ExitCase{"PanelSaveFails", 0, "", false, 1, {"exit panel", "save "}, false},
        ExitCase{"PanelSaveOfASavedBoard",
                 0,
                 "/boards/old.krb",
                 true,
                 1,
                 {"exit panel", "save /boards/old.krb", "stop"},
                 true},
        ExitCase{"PanelCancel", 0, "", true, -1, {"exit panel"}, false},
        ExitCase{"PanelLeave", 0, "", true, 0, {"exit panel", "stop"}, true}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

struct BoardNameCase {
  const char* name;
  std::string boardName;
  std::string savedAs;  // before the time
};

// Uses the automatic save of mode 1 on a board without a file, the case in which the board's name
// ends up in a file name.
class SavedNameTest : public ExitTest, public ::testing::WithParamInterface<BoardNameCase> {};

TEST_P(SavedNameTest, TheBoardsNameBecomesOneFileNameInTheDayFolder) {
  engine.Settings.AutoSaveMode = 1;
  document->name = GetParam().boardName;
  Run(BoardCommand::bcExit);
  const std::filesystem::path saved(files.lastSaved);
  // Comparing the parent folder shows that a separator in the board's name has not opened a
  // further folder level or climbed out of the day folder.
  EXPECT_EQ(saved.parent_path().string(), DayFolder());
  EXPECT_EQ(saved.filename().string(), GetParam().savedAs + " 5月3日14時07分09秒.jpeg");
}

// "../up\x/y" shows two rules together: each separator turns into "_", and a name that starts with
// a dot gets "_" in front, giving "_.._up_x_y". In the long name, 119 bytes and the 3 of "あ" make
// 122, over the limit of 120, so the whole character is dropped.
INSTANTIATE_TEST_SUITE_P(
    Names, SavedNameTest,
    ::testing::Values(BoardNameCase{"Separators", "../up\\x/y", "_.._up_x_y"},
                      BoardNameCase{"LeadingDot", ".hidden", "_.hidden"},
                      BoardNameCase{"ControlCharacters",
                                    "a\tb\x7F"
                                    "c",
                                    "a_b_c"},
                      BoardNameCase{"Empty", "", "_"},
                      // 120 bytes at most, cut before a character that would not fit whole.
                      BoardNameCase{"Long", std::string(119, 'a') + "あい", std::string(119, 'a')}),
    [](const ::testing::TestParamInfo<BoardNameCase>& info) { return std::string(info.param.name); });

// Without the board dialog nobody can answer the exit question: the board stays with its work, whatever
// a message box would have said, and none is shown.
TEST_F(ExitTest, WithoutTheBoardDialogTheBoardStaysWithItsWork) {
  // Empties the dialog slot for this test body alone. It is undone before the fixture's own dialog
  // logger is destroyed, so the slot is handed back in the right order.
  const platform::ScopedService<DialogsSlot, DialogsServices> boardDialogMissing(nullptr);
  testing::RecordingUiHost ui;
  // An answer is ready so that a message box, if one were shown, would be told "no"; the empty
  // list of boxes then proves that none was asked for.
  ui.answers = {platform::mrNo};
  Run(BoardCommand::bcExit);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(log, CommandLog{});
  EXPECT_FALSE(Ended());
}

// A cut command with its variant and the tool in hand. In the cases, variant 0 removes the
// sources, 1 leaves them and 3 removes them and builds the hide part.
struct CutCase {
  const char* name;
  BoardCommand code;
  intptr_t variant;
  uint8_t tool;
  bool cutsSomething;
  CommandLog expected;
};

class CutTest : public BoardCommandTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutTest, CallsTheScissorsByVariantThenShowsFeedbackOnTheActivePart) {
  const CutCase& c = GetParam();
  engine.Tool = c.tool;
  engine.cutsSomething = c.cutsSomething;
  Run(c.code, nullptr, c.variant);
  EXPECT_EQ(log, c.expected);
  log.clear();
  // Set directly on the logger, so no "active" line is added. The second run must then repeat the
  // first log and end with one feedback line, which the run without an active part must not have.
  run.active = part;
  Run(c.code, nullptr, c.variant);
  CommandLog withFeedback = c.expected;
  withFeedback.push_back("click feedback Part at 0,0");
  EXPECT_EQ(log, withFeedback);
}

// The two plain lasso cases differ only in whether the cut finds something: when it does not, the
// cut around the pen stroke must follow.
INSTANTIATE_TEST_SUITE_P(
    Variants, CutTest,
    ::testing::Values(
        CutCase{"LassoRemoving", BoardCommand::bcScissorsCut, 0, 6, true, {"lasso remove"}},
        CutCase{"PlainLasso", BoardCommand::bcScissorsCut, 1, 6, true, {"lasso"}},
        CutCase{
            "PlainLassoCuttingNothing", BoardCommand::bcScissorsCut, 1, 6, false, {"lasso", "around stroke"}},
        CutCase{"LassoHiding", BoardCommand::bcScissorsCut, 3, 6, true, {"lasso remove hide"}},
        CutCase{"RectangleHiding", BoardCommand::bcRectangleCut, 3, 6, true, {"rectangle remove hide"}},
        CutCase{"RectangleWithScissors", BoardCommand::bcRectangleCut, 0, 3, true, {"rectangle remove"}},
        CutCase{"RectangleWithAPen", BoardCommand::bcRectangleCut, 1, 6, true, {"rectangle"}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(BoardCommandTest, UndoAndRedoButtonsDoNothingElse) {
  engine.BoardWidth = 640;
  engine.BoardHeight = 480;
  const TRect reported{0, 0, 10, 10};
  // Chosen to differ from the 640 x 480 board, so that an unwanted report after undo or redo would
  // show as a changed rectangle.
  engine.ReportedBoardRect = reported;
  // Buttons 66 and 67 are undo and redo. Both must return before the step that reports the board's
  // rectangle, which button 200 reaches.
  Run(BoardCommand::bcToolbarButton, nullptr, 66);
  Run(BoardCommand::bcToolbarButton, nullptr, 67);
  EXPECT_EQ(log, (CommandLog{"undo", "redo"}));
  EXPECT_TRUE(engine.ReportedBoardRect == reported);
  // Any other button reports the board image's new rectangle while the window mode is unset.
  Run(BoardCommand::bcToolbarButton, nullptr, 200);
  EXPECT_TRUE((engine.ReportedBoardRect == TRect{0, 0, 640, 480}));
}

TEST_F(BoardCommandTest, BottomFeedbackStartsAtTheMiddleOfTheBottomEdge) {
  // The odd width pins down the rounding: 301 / 2 gives 150. The y coordinate is the full client
  // height, 200.
  window.resize(301, 200);
  Run(BoardCommand::bcBottomFeedback);
  EXPECT_EQ(log, CommandLog{"feedback 11 at 150,200"});
}

TEST_F(BoardCommandTest, ReservedAndUnknownCodesDoNothing) {
  for (const int code : {3, 22, 39, 55, 60, 62, 74, 81, 86, 255}) {
    SCOPED_TRACE("code " + std::to_string(code));
    // The part is passed in both fields along with a text, so a code that did act would find what
    // it needs and leave a trace in the log or in the part's name.
    Run(static_cast<BoardCommand>(code), part, ParamOf(part), "+1");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(part->name, "Part");
  }
}

// A code as the playback program receives it, with what the executor may do for it; an empty log
// means that the command is refused.
struct PlayerCase {
  const char* name;
  int32_t playerCode;
  bool flag;
  CommandLog expected;
};

class PlayerCommandTest : public BoardCommandTest, public ::testing::WithParamInterface<PlayerCase> {};

TEST_P(PlayerCommandTest, ThePlayerActsOnlyOnItsTable) {
  const PlayerCase& c = GetParam();
  ModeFlags().player = true;
  // The code is translated by the player's table first. Refused commands must translate too, as
  // the assertion demands, so it is RunCommand that turns them down under the player flag.
  const std::optional<BoardCommand> command = BoardCommandFromSender(c.playerCode, true);
  ASSERT_TRUE(command.has_value());
  files.lastSaved = "/boards/old.krb";
  // The part serves here as a non-null data pointer, which is how the flag reaches the command;
  // the parameter stays 0.
  Run(*command, c.flag ? part : nullptr, 0);
  EXPECT_EQ(log, c.expected);
  EXPECT_FALSE(window.BoardClosing);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PlayerCommandTest,
    ::testing::Values(PlayerCase{"VideoSave", 40, false, {"save video"}},
                      PlayerCase{"PageDisplayMode", 44, false, {}},
                      PlayerCase{"SaveWithStopFlag", 8, true, {}},
                      PlayerCase{"DroppedFilesNotOpened", 11, false, {"clear drop text"}},
                      PlayerCase{"BoardDialog", 0, false, {}}, PlayerCase{"Exit", 18, false, {}},
                      PlayerCase{"SelectPart", 47, true, {}}),
    [](const ::testing::TestParamInfo<PlayerCase>& info) { return std::string(info.param.name); });

TEST_F(BoardCommandTest, ThePlayerRenamesAsTheFullProgramDoes) {
  // TearDown resets the mode flags, so the player setting ends with this test.
  ModeFlags().player = true;
  Run(BoardCommand::bcRenamePart, nullptr, ParamOf(part), "Renamed");
  EXPECT_EQ(part->name, "Renamed");
}

}  // namespace
}  // namespace quillory::runcommand_test
