// Execution parts: the kind choice and its attachments, launchers on their page road with the base-folder
// lookup and the permission, set-up from paths and internet shortcuts, the recording text and schedule,
// the control bar, serial device names, the picture's length guard, the shortcut mark and the entries of
// the file-list board.
#include "parts/Exeobj.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "docfiles/Services.h"
#include "media/Services.h"
#include "net/Services.h"
#include "parts/Textobj.h"
#include "parts/tests/Pixels.h"
#include "platform/Serialdevice.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::exeobj_test {
namespace {

using Words = std::vector<std::string>;

// The camera client and the serial link, as what the part asks of them.
class CameraAndSerial final : public NullMediaServices {
 public:
  void CameraPartEvent(int32_t event, TObj& part) override {
    calls.push_back("camera:" + std::to_string(event) + ":" + part.name);
  }
  // One log for camera and serial calls, since SerialLink writes into it too; comparing it checks
  // the order across both services.
  Words calls;
};

// Writes into the log it is given and owns none, so that log must outlive it.
class SerialLink final : public NullNetServices {
 public:
  explicit SerialLink(Words& calls) : calls_(calls) {}
  void OpenPort(TObj& part, const std::string& device) override {
    calls_.push_back("open:" + part.name + ":" + device);
  }
  void ClosePort(TObj& part) override { calls_.push_back("close:" + part.name); }
  void SendTextAsByte(TObj& part) override { calls_.push_back("send:" + part.name + ":" + part.text); }
  void QueueChangedPart(TObj& part) override { calls_.push_back("queue:" + part.name); }

 private:
  Words& calls_;
};

// A 640 x 480 board with one 4 x 4 execution part "E" that has a page 0 and a page "on". Tests set
// the part's variables, let UpdateKind read them, switch pages and compare what the recording
// services, the question boxes and the command queue received.
class ExePart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterExeKind();
    // The text kind is needed as well, because setting up from a path can add a text part as
    // label.
    RegisterTextKind();
  }
  void SetUp() override {
    previousFiles_ = InstallFileM(&files_);
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    part = TObj::CreateChild(*root, "E", kindExecution, 0);
    part->width = 4;
    part->height = 4;
    part->InsertPage(1, "on", -1);
    // The size was set directly on the part, so its picture stream is bound again here; tests that
    // change the size later do the same.
    data().ReopenStream();
    services.shell.documentRoot = root.get();
    // Run answers are static and outlast a test, so a Yes to All given earlier would silence the
    // questions here.
    TExeObjData::ClearRunAnswers();
    // Reads `answer` at the time of each question, so a test can change its mind between two
    // launches.
    ui.onShowModal = [this](platform::WindowId) { return answer; };
  }
  // The running flag is global and would leak into the next test. The board is destroyed while
  // files_ is still the installed file manager, and only then does the previous one return.
  void TearDown() override {
    ModeFlags().BoardRunning = false;
    root.reset();
    InstallFileM(previousFiles_);
  }
  TExeObjData& data() { return static_cast<TExeObjData&>(*part->kindData); }
  // Gives the part the user variable `name` with the text `text`.
  void SetVariable(const std::string& name, const std::string& text) {
    TValData& value = values_.emplace_back();
    services.script.values.push_back({&value, text});
    VariableEntry entry;
    entry.name = name;
    entry.code = 0x100000;
    entry.refValue = &value;
    part->scriptData.variables.push_back(std::move(entry));
  }
  void Run() { ModeFlags().BoardRunning = true; }
  // Each launch adds two words, the command and then its arguments, which may be empty.
  Words Queue() const { return files_.commandQueue(); }
  // The launch questions asked, and the one asked for `command` with `arguments` by the part "E".
  Words Questions() const {
    Words texts;
    for (const auto& box : ui.boxes) texts.push_back(box.text);
    return texts;
  }
  static std::string Asked(const std::string& command, const std::string& arguments) {
    // The blank between command and arguments stays when there are no arguments, so the quoted
    // text then ends in a blank.
    return "【E】(実行部品) からの実行要求です。\n\n\"" + command + " " + arguments +
           "\"を開いてよろしいですか？\n";
  }
  // Gives an empty vector for a stream that can't be read, so a missing stream and an empty one
  // look alike to the tests.
  std::vector<uint8_t> Stream(const std::string& suffix) {
    return TVFile(root->container.get(), part->GetFullPath() + "!" + suffix)
        .ReadWhole()
        .value_or(std::vector<uint8_t>{});
  }

  TFileM files_{TFileM::kMinBudget};
  TFileM* previousFiles_ = nullptr;
  // A deque, because the script service and the variable entries keep pointers to its elements,
  // and emplace_back on a deque doesn't move them.
  std::deque<TValData> values_;
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  int answer = platform::mrYes;  // to every launch question
  // Declared before `net`, which takes a reference to its log, and before the slots, which hold
  // pointers to both until they are destroyed.
  CameraAndSerial media;
  SerialLink net{media.calls};
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot_{&media};
  platform::ScopedService<NetSlot, NetServices> netSlot_{&net};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

// --- the kind choice ---

struct KindCase {
  const char* name;
  const char* command;
  const char* device;
  const char* server;
  ExecKind kind;
};

class ExeKind : public ExePart, public ::testing::WithParamInterface<KindCase> {};

// The camera command wins over a serial device, a device wins over a TCP server, and a part with
// none of these is a launcher. The kind table must report the same kind as the part itself.
TEST_P(ExeKind, ComesFromTheVariablesInOrder) {
  const KindCase& c = GetParam();
  SetVariable("_CommandLine$", c.command);
  SetVariable("_USBDevice$", c.device);
  SetVariable("_TCPServer$", c.server);
  data().UpdateKind();
  EXPECT_EQ(data().execKind(), c.kind);
  EXPECT_EQ(KindTable(kindExecution).DisplayType(*part->kindData), c.kind);
  // Only a plain launcher counts as a part of image pages.
  EXPECT_EQ(part->HasImagePages(), c.kind == execLauncher);
}

// Cases that show the precedence also fill the lower-ranked variables: CameraAnyCase has a device
// and a server, Serial has a server. The camera name is matched without regard to case but with
// its blanks, while a device of blanks alone counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExeKind,
    ::testing::Values(KindCase{"Launcher", "a.pdf", "", "", execLauncher},
                      KindCase{"CameraAnyCase", "*captureIMAGE.sys", "COM1", "x", execCamera},
                      KindCase{"CameraUntrimmedIsNoCamera", " *CaptureImage.sys", "", "", execLauncher},
                      KindCase{"Serial", "a.pdf", " COM3 ", "x", execSerial},
                      KindCase{"BlankDeviceIsNoSerial", "", "   ", "", execLauncher},
                      KindCase{"TcpServer", "", "", " 8080", execTcpServer}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExePart, LeavingTheCameraKindDetachesAndDrawsThePlainPictureAgain) {
  Run();
  // The page is raised before the variable exists, so it is the kind update and not a page switch
  // that attaches the camera, logged as event 1.
  part->SetPagePos(1);
  SetVariable("_CommandLine$", "*CaptureImage.sys");
  data().UpdateKind();
  EXPECT_TRUE(data().cameraView());
  EXPECT_EQ(media.calls, (Words{"camera:1:E"}));
  EXPECT_EQ(Questions(), (Words{Asked("/dev/video0", "")}));
  // Without variables the part falls back to a launcher at the next update, which must detach the
  // camera with event 8.
  part->scriptData.variables.clear();
  data().UpdateKind();
  EXPECT_EQ(media.calls, (Words{"camera:1:E", "camera:8:E"}));
  EXPECT_FALSE(data().cameraView());
}

TEST_F(ExePart, ARefusedCameraIsNeverAttachedButACameraBarClickCountsAsConsent) {
  Run();
  answer = platform::mrNo;
  SetVariable("_CommandLine$", "*CaptureImage.sys");
  // At page 0 the update makes the part a camera without switching it on; the question comes with
  // page 1, and the No leaves the log empty.
  data().UpdateKind();
  part->SetPagePos(1);
  EXPECT_TRUE(media.calls.empty());
  EXPECT_EQ(Questions().size(), 1u);
  part->SetPagePos(0);
  // The bar is drawn while the camera is off; a click on its left button switches it on unasked.
  TImg target(8, 8);
  DrawTransform t;
  // The bar has to be drawn once before it can be hit, which the width check below confirms.
  data().Draw(target, target.placeRect(), t, 255);
  ASSERT_GT(data().controlBarWidth(), 0);
  // The click lands just inside the part's bottom-left corner, in board pixels.
  DrawTransform where;
  // Fills `where` with the mapping from the part's frame, centred with y down, to board pixels. In
  // a 4 x 4 part (-1.5, 1.5) is therefore half a pixel inside the bottom-left corner.
  part->GetBoundsRect(nullptr, 1, 1, &where);
  const double bx = where.toTarget.X(-1.5, 1.5), by = where.toTarget.Y(-1.5, 1.5);
  EXPECT_FALSE(data().HitControlBar(where.toTarget.X(-1.5, -40), where.toTarget.Y(-1.5, -80), true));
  // With the last argument false the bar reports the hit but does nothing, so the page stays 0;
  // with true the same point switches to page 1.
  EXPECT_TRUE(data().HitControlBar(bx, by, false));
  EXPECT_EQ(part->pageIndex, 0);
  EXPECT_TRUE(data().HitControlBar(bx, by, true));
  EXPECT_EQ(part->pageIndex, 1);
  EXPECT_EQ(media.calls, (Words{"camera:4:E"}));
  // Still the one question from before: the click attached the camera although `answer` is No.
  EXPECT_EQ(Questions().size(), 1u);
}

// The camera is switched on again and again (its page, the board's pages); the question the user
// answered Yes is not asked again in the run, for that part and device. A plain No refuses only once.
TEST_F(ExePart, AnAnsweredCameraQuestionHoldsForThePartsDeviceUntilTheRunsAnswersAreCleared) {
  // Each case switches the camera on three times, once before `between` and twice after it. Yes
  // asks once and attaches three times, No asks three times and attaches never, and clearing the
  // answers or changing the device costs one more question.
  const struct {
    const char* name;
    int answer;
    std::function<void()> between;  // after the first switch-on
    size_t questions;
    size_t attaches;
  } cases[] = {
      {"Yes", platform::mrYes, [] {}, 1, 3},
      {"No", platform::mrNo, [] {}, 3, 0},
      {"YesThenANewRun", platform::mrYes, [] { TExeObjData::ClearRunAnswers(); }, 2, 3},
      {"YesThenAnotherDevice", platform::mrYes, [this] { part->kindOptions = 1; }, 2, 3},
  };
  Run();
  SetVariable("_CommandLine$", "*CaptureImage.sys");
  data().UpdateKind();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers, device choice and both logs start fresh, so the counts belong to this case alone.
    TExeObjData::ClearRunAnswers();
    part->kindOptions = 0;
    ui.boxes.clear();
    media.calls.clear();
    answer = c.answer;
    part->SetPagePos(1);
    c.between();
    for (int i = 0; i < 2; ++i) {
      part->SetPagePos(0);
      part->SetPagePos(1);
    }
    EXPECT_EQ(Questions().size(), c.questions);
    EXPECT_EQ(std::count(media.calls.begin(), media.calls.end(), "camera:4:E"), ptrdiff_t(c.attaches));
    // Back to page 0, so that the next case's switch to page 1 is a real switch-on.
    part->SetPagePos(0);
  }
}

TEST_F(ExePart, ACameraPartTheUserAddedAttachesUnaskedEveryTime) {
  Run();
  // A No is waiting for any question, so the two attaches below can only come from the consent.
  answer = platform::mrNo;
  data().ConsentToCamera();
  SetVariable("_CommandLine$", "*CaptureImage.sys");
  data().UpdateKind();
  part->SetPagePos(1);
  part->SetPagePos(0);
  part->SetPagePos(1);
  EXPECT_EQ(media.calls, (Words{"camera:4:E", "camera:4:E"}));
  EXPECT_TRUE(Questions().empty());
}

// A camera part that became one before the run (a board being opened) or off the board (a copy kept
// for a record) attaches, after the permission, at the kind update that finds it on the running board,
// and only once; a copy that never reaches the board asks nothing.
TEST_F(ExePart, ACameraOffTheRunningBoardAttachesAtTheKindUpdateThatFindsItThere) {
  // `before` makes the part a camera where it can't attach, except in the last case, which
  // attaches and then ends the run. `reach` changes the surroundings, and the kind updates
  // afterwards have to notice.
  struct Case {
    const char* name;
    std::function<void()> before;  // the part becomes a live camera somewhere
    std::function<void()> reach;   // it reaches the running board
    Words calls;
    size_t questions;
  };
  // The page is raised before the kind update, so the part is already switched on when it becomes
  // a camera.
  const auto liveCamera = [this] {
    SetVariable("_CommandLine$", "*CaptureImage.sys");
    part->SetPagePos(1);
    data().UpdateKind();
  };
  const Case cases[] = {
      {"opened before the run", liveCamera, [this] { Run(); }, {"camera:4:E"}, 1},
      {"a copy off the board",
       [&] {
         services.shell.documentRoot = nullptr;
         Run();
         liveCamera();
       },
       [this] { services.shell.documentRoot = root.get(); },
       {"camera:4:E"},
       1},
      {"a copy that stays off the board",
       [&] {
         // With no document root the part belongs to no shown board, even though the run flag is
         // set.
         services.shell.documentRoot = nullptr;
         Run();
         liveCamera();
       },
       [] {},
       {},
       0},
      {"the run ended and began again",
       [&] {
         Run();
         liveCamera();
         ModeFlags().BoardRunning = false;
         // Ending the run detaches with event 8 but keeps page and kind, so the next run attaches
         // again with event 4 after a second question.
         data().Deactivate();
       },
       // The engine clears the run's answers as it starts a run.
       [this] {
         TExeObjData::ClearRunAnswers();
         Run();
       },
       {"camera:1:E", "camera:8:E", "camera:4:E"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeFlags().BoardRunning = false;
    // Every case gets a new board and part, as the kind and attachment of the last one would carry
    // over. The lambdas capture `this` and so act on the new `part`.
    root = TObj::CreateRoot("Board", kindControl);
    services.shell.documentRoot = root.get();
    part = TObj::CreateChild(*root, "E", kindExecution, 0);
    part->InsertPage(1, "on", -1);
    // Cleared after the old board has gone, so that anything its part logged on the way out is not
    // counted.
    media.calls.clear();
    ui.boxes.clear();
    c.before();
    c.reach();
    data().UpdateKind();
    // The second update must add neither an attach nor a question.
    data().UpdateKind();
    EXPECT_EQ(media.calls, c.calls);
    EXPECT_EQ(Questions().size(), c.questions);
  }
}

TEST_F(ExePart, ThePageBackgroundCameraIsTheBoardsOwnThoughNoPartOfItsDocument) {
  Run();
  std::unique_ptr<TObj> background = TObj::CreateRoot("E", kindExecution);
  background->InsertPage(1, "on", -1);
  // Pointing the fixture's `part` at the background lets SetVariable and data() work on it. It is
  // a root of its own and no child of the board, so only the shell's background setting ties it to
  // the board.
  part = background.get();
  services.shell.SetPageBackgroundCamera(background);
  SetVariable("_CommandLine$", "*CaptureImage.sys");
  part->SetPagePos(1);
  data().UpdateKind();
  EXPECT_EQ(media.calls, (Words{"camera:1:E"}));
}

// --- launchers ---

TEST_F(ExePart, ALauncherRunsAtPageZeroOnlyDuringARunAfterThePermission) {
  // The blanks around the command are trimmed away: the question and the queue below both hold
  // "report.pdf".
  SetVariable("_CommandLine$", "  report.pdf ");
  SetVariable("_CommandArg$", "-x \"a b\"");
  data().UpdateKind();
  part->SetPagePos(1);
  part->SetPagePos(0);
  EXPECT_TRUE(Queue().empty()) << "not running";
  EXPECT_TRUE(Questions().empty());
  Run();
  part->SetPagePos(1);
  EXPECT_TRUE(Queue().empty()) << "page 1";
  // The launch happens on the way to page 0; the switch to page 1 just before it queued nothing.
  part->SetPagePos(0);
  EXPECT_EQ(Questions(), (Words{Asked("report.pdf", "-x \"a b\"")}));
  EXPECT_EQ(Queue(), (Words{"report.pdf", "-x \"a b\""}));
  answer = platform::mrNo;
  SetVariable("_CommandArg$", "other");
  // Entry 0 is the command and entry 1 the old argument, so erasing index 1 leaves the new "other"
  // in force.
  part->scriptData.variables.erase(part->scriptData.variables.begin() + 1);
  part->SetPagePos(1);
  part->SetPagePos(0);
  EXPECT_EQ(Questions().size(), 2u);
  // Two words are one launch, the accepted one.
  EXPECT_EQ(Queue().size(), 2u) << "refused: nothing more queued";
}

// Yes to All and No to All hold for the rest of the run; a run start asks again; long lines break.
TEST_F(ExePart, YesToAllAndNoToAllHoldUntilTheNextRun) {
  Run();
  SetVariable("_CommandLine$", "a.txt");
  data().UpdateKind();
  // One launch needs both switches, since the part must leave page 0 to be able to return to it.
  const auto launch = [&] {
    part->SetPagePos(1);
    part->SetPagePos(0);
  };
  answer = platform::mrYesToAll;
  launch();
  launch();
  // The second launch is silent and also queues nothing more, so the queue holds a single pair.
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Queue(), (Words{"a.txt", ""}));
  TExeObjData::ClearRunAnswers();
  answer = 9;  // No to All
  // The command is read again at each launch, so changing the variable takes effect without a kind
  // update.
  part->scriptData.variables.clear();
  SetVariable("_CommandLine$", "b.txt");
  launch();
  launch();
  // One question for each of the two runs: No to All answers the second launch of this run by
  // itself.
  EXPECT_EQ(Questions().size(), 2u);
  EXPECT_EQ(Queue(), (Words{"a.txt", ""})) << "nothing more";
  TExeObjData::ClearRunAnswers();
  answer = platform::mrYes;
  const std::string longName(80, 'x');
  part->scriptData.variables.clear();
  SetVariable("_CommandLine$", longName);
  launch();
  // The break falls after 71 bytes of the line: the opening quote and 70 of the 80 letters come
  // first, then the other 10 and the rest of the sentence.
  const std::string line = "\"" + longName + " \"を開いてよろしいですか？";
  EXPECT_EQ(Questions().back(),
            "【E】(実行部品) からの実行要求です。\n\n" + line.substr(0, 71) + "\n" + line.substr(71) + "\n");
}

// Two separate reasons not to launch: first a command that begins with "*", then a plain command
// whose part is not on the shown board. The run flag is set for both, so it can't be what blocks
// them.
TEST_F(ExePart, StarCommandsAndPartsOfAnotherBoardNeverRun) {
  Run();
  SetVariable("_CommandLine$", "*notes.txt");
  data().UpdateKind();
  part->SetPagePos(1);
  part->SetPagePos(0);
  part->scriptData.variables.clear();
  SetVariable("_CommandLine$", "notes.txt");
  services.shell.documentRoot = nullptr;
  part->SetPagePos(1);
  part->SetPagePos(0);
  EXPECT_TRUE(Questions().empty());
  EXPECT_TRUE(Queue().empty());
}

// The server variable changes the kind, yet the part still launches its command at page 0.
TEST_F(ExePart, ATcpServerPartRunsLikeALauncher) {
  Run();
  SetVariable("_CommandLine$", "notes.txt");
  SetVariable("_TCPServer$", "8080");
  data().UpdateKind();
  ASSERT_EQ(data().execKind(), execTcpServer);
  part->SetPagePos(1);
  part->SetPagePos(0);
  EXPECT_EQ(Queue(), (Words{"notes.txt", ""}));
}

// --- the file-list board ---

// The board window showing the file-list board, the run engine and the open dialog, as the entries use
// them: every call in one log.
class ListBoardShell final : public NullShellServices {
 public:
  explicit ListBoardShell(Words& calls) : calls_(calls) {}
  TObj* DocumentRoot() override { return root; }
  bool IsListBoard() override { return true; }
  std::string ProgramFile() override { return programFile; }
  // Logs the code alone; the part and the last argument are dropped, so the tests don't check
  // them.
  void PostCommand(int32_t code, TObj*, int32_t) override {
    calls_.push_back("post:" + std::to_string(code));
  }
  TObj* root = nullptr;
  std::string programFile;

 private:
  Words& calls_;
};

class ListBoardRun final : public NullRunServices {
 public:
  explicit ListBoardRun(Words& calls) : calls_(calls) {}
  void StopPlay(TObj& part, TObj*) override { calls_.push_back("stop-play:" + part.name); }
  void RequestStop() override { calls_.push_back("request-stop"); }

 private:
  Words& calls_;
};

class ListBoardDialog final : public NullDocfilesServices {
 public:
  explicit ListBoardDialog(Words& calls) : calls_(calls) {}
  // The opening is logged even when `chosen` is empty, which tells a cancelled dialog from one
  // that never opened.
  std::string ChooseListBoardFile() override {
    calls_.push_back("open-dialog");
    return chosen;
  }
  std::string chosen;  // empty: cancelled

 private:
  Words& calls_;
};

// Replaces the fixture's shell, run and document services while it lives. The member order
// matters: the log comes before the three fakes that refer to it, and the slots come last so that
// they let go of the fakes first.
struct ListBoardServices {
  explicit ListBoardServices(TObj* root, std::string program = "/opt/quillory/QuilloryPro") {
    shell.root = root;
    shell.programFile = std::move(program);
  }
  Words calls;
  ListBoardShell shell{calls};
  ListBoardRun run{calls};
  ListBoardDialog dialog{calls};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<DocfilesSlot, DocfilesServices> dialogSlot{&dialog};
};

// One entry of the file-list board: the part's name and text, the command it runs, the program
// file and the dialog's choice.
struct ListEntryCase {
  const char* name;
  std::string partName, partText, command, programFile, chosen;
  // What follows: the calls, the document and settings-file names the board window opens next.
  Words calls;
  // The two global paths after the command; "before" and "before.krs" mean they were left
  // untouched.
  std::string document, settings;
};

class ListBoardEntry : public ExePart, public ::testing::WithParamInterface<ListEntryCase> {
 protected:
  // Both paths are global and outlast the test, so they are emptied before the fixture goes.
  void TearDown() override {
    CurrentDocumentPath().clear();
    StartSettingsPath().clear();
    ExePart::TearDown();
  }
};

// Runs one entry's command on the file-list board and checks the service calls and the two paths.
// No case may ask a question or fill the command queue, the self-running program included.
TEST_P(ListBoardEntry, SwitchesTheBoardWindowToTheChosenDocumentWithoutAsking) {
  const ListEntryCase& c = GetParam();
  ListBoardServices board(root.get(), c.programFile);
  board.dialog.chosen = c.chosen;
  // Recognisable starting values, so that a path the entry leaves alone differs from one it
  // empties.
  CurrentDocumentPath() = "before";
  StartSettingsPath() = "before.krs";
  part->name = c.partName;
  part->text = c.partText;
  // Raised before the run starts, so the page switch itself has no effect and only the direct
  // RunCommand below acts.
  part->SetPagePos(1);
  Run();
  data().RunCommand(c.command, "");
  EXPECT_EQ(board.calls, c.calls);
  EXPECT_EQ(CurrentDocumentPath(), c.document);
  EXPECT_EQ(StartSettingsPath(), c.settings);
  EXPECT_TRUE(Questions().empty());
  EXPECT_TRUE(Queue().empty());
  // Only the settings entry returns its part to page 0; the others leave it at 1, the cancelled
  // dialog and the foreign program too.
  EXPECT_EQ(part->pagePos, c.partName == "設定の変更" ? 0 : 1);
}

const std::string kProgram = "/opt/quillory/QuilloryPro";
// The call that goes with a change of document; entries that lead to the settings post command 61
// instead.
const Words kStop = {"request-stop"};

// A "?" as text or command shows that an entry is recognised by its name alone. "*" and "**" stand
// for a new and a transparent board. A settings file is told by its extension in either case: as
// an entry it gives the document "*", through the dialog "*krs".
INSTANTIATE_TEST_SUITE_P(
    Entries, ListBoardEntry,
    ::testing::Values(
        ListEntryCase{"Board", "lesson", "", "/boards/lesson.JPEG", kProgram, "", kStop,
                      "/boards/lesson.JPEG", ""},
        ListEntryCase{"NewBoard", "新しいボード", "?", "?", kProgram, "", kStop, "*", ""},
        ListEntryCase{"TransparentBoard", "透明なボード", "?", "?", kProgram, "", kStop, "**", ""},
        ListEntryCase{"ChangeSettings",
                      "設定の変更",
                      "?",
                      "?",
                      kProgram,
                      "",
                      {"stop-play:設定の変更", "post:61"},
                      "before",
                      "before.krs"},
        ListEntryCase{"SettingsEntry", "授業用", "/s/授業用.KRS", "?", kProgram, "", kStop, "*",
                      "/s/授業用.KRS"},
        ListEntryCase{"OpenDialog",
                      "ファイルを開く",
                      "?",
                      "?",
                      kProgram,
                      "/b/chosen.bhn",
                      {"open-dialog", "request-stop"},
                      "/b/chosen.bhn",
                      ""},
        ListEntryCase{"OpenDialogSettings",
                      "ファイルを開く",
                      "?",
                      "?",
                      kProgram,
                      "/s/x.krs",
                      {"open-dialog", "post:61"},
                      "*krs",
                      "/s/x.krs"},
        ListEntryCase{"OpenDialogCancelled",
                      "ファイルを開く",
                      "?",
                      "?",
                      kProgram,
                      "",
                      {"open-dialog"},
                      "before",
                      "before.krs"},
        // Another program's name (a self-running board) opens nothing in the board window's place.
        ListEntryCase{"SelfRunningProgram",
                      "lesson",
                      "",
                      "/boards/lesson.jpeg",
                      "/opt/lesson.exe",
                      "",
                      {},
                      "before",
                      "before.krs"}),
    [](const auto& info) { return info.param.name; });

// Only a command that ends in the board extension switches the window: "notes.jpg" has another one
// and "lesson.jpeg.txt" has it in the middle. Both are asked about and queued like any launch.
TEST_F(ExePart, OtherCommandsOnTheFileListBoardAskAndRunAsEverywhere) {
  ListBoardServices board(root.get());
  Run();
  data().RunCommand("notes.jpg", "");
  data().RunCommand("lesson.jpeg.txt", "");
  EXPECT_EQ(Questions().size(), 2u);
  EXPECT_EQ(Queue(), (Words{"notes.jpg", "", "lesson.jpeg.txt", ""}));
  EXPECT_TRUE(board.calls.empty());
}

// Tails are tried from the shortest up. For old\docs\report.pdf the base folder has no report.pdf,
// so docs/report.pdf is found next. A command without a match comes back unchanged, with its own
// separators.
TEST(ExeBaseFolder, TheShortestExistingTailUnderTheBaseFolderWins) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "docs");
  std::ofstream(dir / "docs/report.pdf") << "x";
  std::ofstream(dir / "other.pdf") << "x";
  // This file exists so that old\plan.pdf would be found if the whole relative text were ever
  // tried.
  std::filesystem::create_directories(dir / "old");
  std::ofstream(dir / "old/plan.pdf") << "x";
  const std::string base = dir.path();
  struct Case {
    std::string command, found;
  };
  const std::vector<Case> cases = {
      {"old\\docs\\report.pdf", base + "/docs/report.pdf"},  // report.pdf is missing, docs\report.pdf not
      {"x/y/other.pdf", base + "/other.pdf"},
      {"old\\plan.pdf", "old\\plan.pdf"},  // the whole relative text is never tried
      {"other.pdf", "other.pdf"},          // no separator: unchanged
      {"C:\\x\\other.pdf", "C:\\x\\other.pdf"},
      {"http://host/other.pdf", "http://host/other.pdf"},
      {"a?b:c/other.pdf", base + "/other.pdf"},  // the first ":" after the first "?" is no drive
      {"/abs/other.pdf", "/abs/other.pdf"},
      {"x/missing.pdf", "x/missing.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindInBaseFolder(c.command, base), c.found) << c.command;
}

// --- set-up from paths ---

TEST_F(ExePart, SetUpFromAStarNameGivesTheNameAsTargetTheUnknownIconAndNoLabel) {
  TImg icon(2, 2);
  icon.Fill(0xFF00FF00);
  // Slot 30 is the icon a name with a leading "*" receives.
  services.shell.shareIcons[30] = &icon;
  ASSERT_TRUE(data().SetupFromPath("*C:\\Data\\a \"b\"\nc.txt", ""));
  EXPECT_EQ(part->width, 64);
  // The memo shows the name after the last backslash as it is, with its quotes and line break,
  // whereas the script has to escape them.
  EXPECT_EQ(part->memo, "ｸﾘｯｸで\"a \"b\"\nc.txt\"を開きます。");
  const std::string script = part->scriptData.script;
  EXPECT_TRUE(script.starts_with("//\r\n// 実行部品は、ページ番号が０以外の場合に\r\n")) << script;
  // In the script literal each backslash is doubled, a quote gets a backslash and the line break
  // becomes \n, so the script reads back the very same name.
  EXPECT_NE(script.find("_CommandLine$ = \"C:\\\\Data\\\\a \\\"b\\\"\\nc.txt\";\r\n"), std::string::npos)
      << script;
  EXPECT_NE(script.find("@T = \"C:\\\\Data\\\\a \\\"b\\\"\\nc.txt\"; // ﾃｷｽﾄCopy用\r\n"), std::string::npos);
  EXPECT_TRUE(script.ends_with("_CommandArg$ = \"\";\r\n@R=(@P<1)?255:128;\r\n")) << script;
  EXPECT_EQ(part->PageCount(), 3);
  EXPECT_EQ(part->GetPageName(2), "OPEN");
  EXPECT_EQ(part->anim.mouseModes, 3);
  // No label text was passed, and a name with "*" makes no label of its own, unlike the shortcut
  // file in the next test.
  EXPECT_TRUE(part->children.empty());
  // The share icon at double size in the middle of a clear 64 x 64 picture.
  const std::vector<uint8_t> raw = Stream("0");
  ASSERT_EQ(raw.size(), 64u * 64 * 4);
  const auto pixel = [&](int x, int y) {
    uint32_t v;
    // Copies the four bytes instead of casting the pointer, as the byte buffer promises no
    // alignment for uint32_t.
    std::memcpy(&v, raw.data() + (size_t(y) * 64 + x) * 4, 4);
    return v;
  };
  EXPECT_EQ(pixel(0, 0), 0x00FFFFFFu);
  // The 2 x 2 icon doubled is 4 x 4, so in the 64 x 64 picture it covers 30 to 33 on both axes; 34
  // is the first clear pixel after it.
  EXPECT_EQ(pixel(30, 30), 0xFF00FF00u);
  EXPECT_EQ(pixel(33, 33), 0xFF00FF00u);
  EXPECT_EQ(pixel(34, 34), 0x00FFFFFFu);
}

TEST_F(ExePart, InternetShortcutsGiveTheirAddressAndTheLastPartAsLabel) {
  testing::TempDir dir;
  // Binary mode keeps the CR LF as written. The blanks around the address must not reach the
  // script.
  std::ofstream(dir / "site.URL", std::ios::binary)
      << "[InternetShortcut]\r\nURL=  http://example.org/docs/page.html \r\nIconIndex=0\r\n";
  ASSERT_TRUE(data().SetupFromPath(dir / "site.URL", ""));
  EXPECT_NE(part->scriptData.script.find("_CommandLine$ = \"http://example.org/docs/page.html\";"),
            std::string::npos);
  // The memo takes the last part of the address, while the label below takes the shortcut file's
  // own name.
  EXPECT_EQ(part->memo, "ｸﾘｯｸで\"page.html\"を開きます。");
  ASSERT_EQ(part->children.size(), 1u);
  const TObj& label = *part->children[0];
  EXPECT_EQ(label.name, "Label");
  EXPECT_EQ(label.kind, kindText);
  EXPECT_EQ(label.memo, part->memo);
  EXPECT_EQ(static_cast<TTextObjData&>(*label.kindData).GetText(), u"site.URL");
}

TEST_F(ExePart, AnInternetShortcutWithoutEqualsOpensNothingAndAMissingOneFails) {
  testing::TempDir dir;
  std::ofstream(dir / "empty.url", std::ios::binary) << "[InternetShortcut]\r\n";
  // A readable shortcut without a target is still a success and gives a part whose memo says that
  // it opens nothing; only an unreadable file makes the set-up fail.
  ASSERT_TRUE(data().SetupFromPath(dir / "empty.url", "Label text"));
  EXPECT_EQ(part->memo, "対象が不明のためｸﾘｯｸしても開きません。");
  EXPECT_FALSE(data().SetupFromPath(dir / "missing.url", ""));
}

TEST(ExeUrl, TheTargetFollowsTheFirstKeyAndEndsAtAControlCharacter) {
  struct Case {
    std::string bytes, target;
  };
  // "URL=" is preferred even when "url=" stands earlier, "url=" comes before any other key, and
  // failing both the first "=" counts. Blanks are trimmed, and the tab in the third case ends the
  // target at "c".
  const std::vector<Case> cases = {
      {"x=1\nurl=b\nURL=a\n", "a"},
      {"x=1\nurl= b \n", "b"},
      {"[s]\nName= c\td\n", "c"},
      {"no key", ""},
      {"URL=\x83\x65\x83\x58\x83\x67", "テスト"},  // CP932 when the bytes are no UTF-8
      {"URL=テスト", "テスト"},
      {std::string(8192, ' ') + "URL=late", ""},  // past what is read
  };
  for (const Case& c : cases) EXPECT_EQ(UrlFileTarget(c.bytes), c.target) << c.bytes;
}

// --- recording ---

TEST(ExeRecording, TheTextGivesIntervalAndSizeWithinThePart) {
  // The size is raised to at least 160 x 120 and then cut to the part: 100x50 gives 160 x 120 in a
  // large part but 100 x 100 in a part of that size. The interval is at least 0.01, and missing
  // numbers give these lowest values.
  struct Case {
    const char* text;
    int32_t w, h;
    double interval;
    int32_t width, height;
  };
  for (const Case& c :
       {Case{"0.005,100x50", 640, 480, 0.01, 160, 120}, Case{"0.005,100x50", 100, 100, 0.01, 100, 100},
        Case{"0.5,320x240", 640, 480, 0.5, 320, 240}, Case{"2", 640, 480, 2, 160, 120},
        Case{"1,1000x1000", 640, 480, 1, 640, 480}, Case{"", 640, 480, 0.01, 160, 120}}) {
    const RecordingSettings r = ParseRecordingText(c.text, c.w, c.h);
    EXPECT_DOUBLE_EQ(r.interval, c.interval) << c.text;
    EXPECT_EQ(r.width, c.width) << c.text;
    EXPECT_EQ(r.height, c.height) << c.text;
  }
}

TEST_F(ExePart, RecordingWritesAtMostAThousandFramesOnItsScheduleAndConvertsAtPageZero) {
  part->width = 200;
  part->height = 150;
  // The part is 200 x 150, so the requested 100x50 is raised to 160 x 120 and still fits.
  part->text = "0.02,100x50";
  data().ReopenStream();
  SetVariable("_CommandLine$", "*CaptureImage.sys");
  Run();
  data().UpdateKind();
  part->SetPagePos(1);
  data().SetCameraFrame(testing::ImageOf(2, 2, testing::Fill(4, testing::kRed)));
  // Recording starts at step 7 and not at 0, so the times below show that the schedule counts from
  // the start of the recording.
  services.run.stepCounter = 7;
  data().CameraButton(0);
  TImg target(8, 8);
  const DrawTransform t;
  // Draws every step: a frame every 2 steps, from the start.
  for (int32_t step = 7; step < 7 + 2 * 1000 + 10; ++step) {
    // 2010 steps would give 1005 frames at one every second step; the limit of 1000 makes step 7 +
    // 2 * 999 = 2005 the last.
    services.run.stepCounter = step;
    data().Draw(target, target.placeRect(), t, 255);
  }
  ASSERT_TRUE(data().frames());
  EXPECT_EQ(data().frames()->times.size(), 1000u);
  EXPECT_EQ(data().frames()->times[0], 7u);
  EXPECT_EQ(data().frames()->times[1], 9u);
  EXPECT_EQ(data().frames()->times[999], 7u + 1998);
  // Width in the low 16 bits, height above them.
  EXPECT_EQ(data().frames()->sizes[0], 160 + 120 * 65536);
  EXPECT_FALSE(Stream("rec999").empty());
  // Frames are numbered from 0, so "rec999" is the thousandth and nothing may follow it.
  EXPECT_TRUE(Stream("rec1000").empty());
  auto frame = std::make_unique<TImg>(160, 120);
  TVFile rec(root->container.get(), part->GetFullPath() + "!rec0");
  EXPECT_EQ(frame->LoadFromStream(&rec), 100);
  // The 2 x 2 camera picture was enlarged to the recording size, and its plain red survives the
  // encoding.
  EXPECT_EQ(frame->GetPixel(0, 0), testing::kRed);
  part->SetPagePos(0);
  EXPECT_EQ(services.log.Starting({"shell-post:"}), (Words{"shell-post:39:E:0"}));
  // Taking the frames hands them over: the part has none left afterwards.
  const std::optional<RecordedFrames> taken = data().TakeRecordedFrames();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->times.size(), 1000u);
  EXPECT_FALSE(data().frames());
}

TEST_F(ExePart, SwitchingTheCameraOffKeepsTheLastFrameAsRawPixelsAndSharesIt) {
  SetVariable("_CommandLine$", "*CaptureImage.sys");
  Run();
  data().UpdateKind();
  part->SetPagePos(1);
  // The frame has the part's own size of 4 x 4, so the stored bytes can be compared with its
  // pixels directly.
  data().SetCameraFrame(testing::ImageOf(4, 4, testing::Fill(16, testing::kBlue)));
  part->SetPagePos(0);
  EXPECT_EQ(Stream("0"), testing::RawOf(testing::Fill(16, testing::kBlue)));
  // Queueing the part for sharing is the last thing the switch-off does.
  EXPECT_EQ(media.calls.back(), "queue:E");
}

// --- serial parts ---

TEST_F(ExePart, OnlyTerminalsReachTheSerialLinkWhileThePageIsAboveZero) {
  int master = -1, slave = -1;
  // A pseudo-terminal gives a device name that really is a terminal, so the test needs no serial
  // hardware.
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string pts = ::ttyname(slave);
  Run();
  // The blanks around the name are trimmed before it reaches the link.
  SetVariable("_USBDevice$", " " + pts + " ");
  data().UpdateKind();
  part->SetPagePos(1);
  part->text = "65";
  data().OnTextChanged(SysVarCode::Text);
  // Only a change of the text itself sends a byte; this page code adds no second "send" to the
  // log.
  data().OnTextChanged(SysVarCode::PagePos);
  part->SetPagePos(0);
  EXPECT_EQ(media.calls, (Words{"open:E:" + pts, "send:E:65", "close:E"}));
  EXPECT_EQ(Questions(), (Words{Asked(pts, "")}));
  ::close(master);
  ::close(slave);

  for (const char* name : {"/dev/null", "relative", "COM0", "/tmp"}) {
    EXPECT_FALSE(platform::TerminalDevicePath(name)) << name;
  }
  media.calls.clear();
  part->scriptData.variables.clear();
  SetVariable("_USBDevice$", "/dev/null");
  // The part is still a serial part from the last update, but /dev/null is no terminal, so the
  // link hears nothing.
  part->SetPagePos(1);
  EXPECT_TRUE(media.calls.empty());
}

// A serial part whose page was above zero when its board was opened reaches the link once the run's kind
// update finds it on the running board.
TEST_F(ExePart, ASerialPartOpenedBeforeTheRunReachesTheLinkWhenTheRunBegins) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string pts = ::ttyname(slave);
  SetVariable("_USBDevice$", pts);
  // Outside a run neither the page switch nor the kind update opens the port.
  part->SetPagePos(1);
  data().UpdateKind();
  EXPECT_TRUE(media.calls.empty());
  Run();
  data().UpdateKind();
  // The repeated update finds the port already opened and must not open it or ask again.
  data().UpdateKind();
  EXPECT_EQ(media.calls, (Words{"open:E:" + pts}));
  EXPECT_EQ(Questions(), (Words{Asked(pts, "")}));
  ::close(master);
  ::close(slave);
}

TEST_F(ExePart, TheWholeDeviceTextReachesTheLinkWhenItsPortIsATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string pts = ::ttyname(slave);
  Run();
  // The settings after the port travel with it to the link; only the port is checked for being a
  // terminal and named in the question.
  SetVariable("_USBDevice$", " " + pts + ":9600,dev ");
  data().UpdateKind();
  part->SetPagePos(1);
  EXPECT_EQ(media.calls, (Words{"open:E:" + pts + ":9600,dev"}));
  // The question names the device that opens.
  EXPECT_EQ(Questions(), (Words{Asked(pts, "")}));
  ::close(master);
  ::close(slave);

  for (const char* device : {"/dev/null:9600,dev", "COM0:9600", "relative,dev"}) {
    media.calls.clear();
    services.run.lines.clear();
    // Leaves page 1 after the log was cleared, which gives the "close:E" expected below, even when
    // the open before it was refused.
    part->SetPagePos(0);
    part->scriptData.variables.clear();
    SetVariable("_USBDevice$", device);
    part->SetPagePos(1);
    EXPECT_EQ(media.calls, (Words{"close:E"})) << device;
    const std::string port = platform::SplitSerialDeviceText(device).port;
    // A refused port is reported in the run's messages by its bare name, without the settings.
    EXPECT_EQ(services.run.lines, (Words{"Board/E >> ｼﾘｱﾙﾎﾟｰﾄ " + port + " は端末ではありません。"}))
        << device;
  }
}

TEST_F(ExePart, ASerialPartLeavesTheLinkWhenItGoesAfterTheRun) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Run();
  SetVariable("_USBDevice$", ::ttyname(slave));
  data().UpdateKind();
  part->SetPagePos(1);
  // The run ends without a page switch, so the part still stands at page 1 with its port open when
  // it is destroyed.
  ModeFlags().BoardRunning = false;
  media.calls.clear();
  TObj::Destroy(part);
  EXPECT_EQ(media.calls, (Words{"close:E"}));
  ::close(master);
  ::close(slave);
}

// --- the picture ---

TEST_F(ExePart, ABlobAsLongAsRawPixelsGetsFourZeroBytesAndStillReadsAsABlob) {
  // Our writer makes a blob of exactly w*h*4 bytes for an opaque noise picture of some width (the JPEG
  // header costs more than raw pixels at small widths, noise less at large ones).
  const auto noise = [](int32_t w) {
    testing::Pixels p(size_t(w) * 8);
    // A fixed seed makes the noise the same on every call, so the picture stored later encodes to
    // exactly the size found in the search.
    uint32_t seed = 12345;
    for (uint32_t& v : p) {
      seed = seed * 1103515245u + 12345u;
      v = (seed >> 8) | 0xFF000000u;
    }
    return testing::ImageOf(w, 8, p);
  };
  // Looks for the smallest width whose blob is as long as the raw pixels; the test can't go on if
  // there is none.
  int32_t found = 0;
  for (int32_t w = 8; w <= 400 && found == 0; ++w) {
    TVFile scratch(root->container.get(), "scratch");
    noise(w)->SaveToStream(&scratch, 100);
    if (scratch.GetSize() == int64_t{w} * 8 * 4) found = w;
  }
  ASSERT_GT(found, 0);
  part->width = found;
  part->height = 8;
  data().ReopenStream();
  data().SetImage(noise(found).get());
  const std::vector<uint8_t> stored = Stream("0");
  // Length is what tells raw pixels from a blob: w * h * 4 bytes would read as raw, so four zero
  // bytes are added to make this blob differ.
  ASSERT_EQ(stored.size(), size_t(found) * 8 * 4 + 4);
  EXPECT_EQ(std::vector<uint8_t>(stored.end() - 4, stored.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Read back as a blob (colours of the stripes, not raw bytes), clamped into the picture.
  EXPECT_EQ(data().GetPixel(-5, -9) >> 24, 0xFFu);
  EXPECT_GT(data().GetPixel(0, 0) & 0xFF, 0x80u);
}

TEST_F(ExePart, TheShortcutMarkFramesThePictureAndDrawsTheArrowOnTheBackground) {
  part->width = 24;
  part->height = 24;
  data().ReopenStream();
  root->container->header.backgroundColor = 0x00123456;
  // A fully clear picture lets the background colour show wherever neither frame nor arrow is
  // drawn.
  auto image = testing::ImageOf(24, 24, testing::Fill(24 * 24, 0));
  // Centres the picture on the part's origin: -12 is half of its 24 pixels.
  image->MovePlaceRect(-12, -12);
  data().AddShortcutMark(image.get());
  const std::vector<uint8_t> raw = Stream("0");
  ASSERT_EQ(raw.size(), 24u * 24 * 4);
  const auto pixel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, raw.data() + (size_t(y) * 24 + x) * 4, 4);
    return v;
  };
  // The frame is one pixel wide, as row 1 already shows the background in the next check.
  EXPECT_EQ(pixel(23, 0), 0xFF000000u);   // the frame
  EXPECT_EQ(pixel(12, 1), 0xFF123456u);   // the background through the clear picture
  // Arrow cells are 2 x 2 pixels and start at (0, 2), so cell c of row r begins at (2c, 2 + 2r):
  // row 2, cell 4 is at (8, 6). This one lies in column 0, so the arrow covers the frame.
  EXPECT_EQ(pixel(0, 2), 0xFF808080u);    // arrow row 0, cell 0
  EXPECT_EQ(pixel(2, 4), 0xFFFFFFFFu);    // row 1, cell 1
  EXPECT_EQ(pixel(8, 6), 0xFF000000u);    // row 2, cell 4
  EXPECT_EQ(pixel(20, 22), 0xFF000000u);  // row 10
}

}  // namespace
}  // namespace quillory::exeobj_test
