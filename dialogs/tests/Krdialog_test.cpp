// The board command dialog driven as the user drives it: what it shows for the board's state, when it
// closes by itself, drags that end inside and outside, what each button posts or opens, the exit by each
// exit setting and panel answer, the window-mode requests that board command 0 posts, and the mail of a
// page: its escaping, the attachment's name and the addresses the stored copy carries, the links handed
// to the desktop and the recipient question.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "dialogs/Formservices.h"
#include "dialogs/Krdialog.h"
#include "dialogs/Krdialogform.h"
#include "docfiles/Services.h"
#include "media/Services.h"
#include "net/Sendmail.h"
#include "net/Services.h"
#include "platform/Serviceslot.h"
#include "platform/Shellopen.h"
#include "platform/qt/Qtuihost.h"
#include "platform/qt/Showitems.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/Scopedpath.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

using KRDialogLog = std::vector<std::string>;
namespace fs = std::filesystem;

class KRDialogShell final : public NullShellServices {
 public:
  explicit KRDialogShell(KRDialogLog& log) : log_(log) {}
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    log_.push_back("post " + std::to_string(code) + (part ? " part" : "") +
                   (parameter ? " " + std::to_string(parameter) : ""));
  }
  void PostCommandText(int32_t code, TObj*, const std::string& text) override {
    log_.push_back("post " + std::to_string(code) + " " + text);
  }
  void PostCommandToPart(int32_t code, TObj*, int32_t data, TObj* parameter) override {
    log_.push_back("post " + std::to_string(code) + " data " + std::to_string(data) +
                   (parameter == root ? " root" : ""));
  }
  void OpenDataFolder() override { log_.push_back("data folder"); }
  void PrintMItemClick() override { log_.push_back("print"); }
  void ShowHelpHintWindow() override { log_.push_back("help hint"); }
  void SetWindowMode(int32_t mode) override { log_.push_back("window mode " + std::to_string(mode)); }
  bool RemoveBackgroundCapture(int32_t, bool) override {
    log_.push_back("remove captured background");
    return true;
  }
  TObj* DocumentRoot() override { return root; }
  std::string DataFolder() override { return dataFolder; }
  int32_t WindowMode() override { return windowMode; }
  bool IsTransparentPage() override { return layered; }
  platform::WindowId BoardWindowHandle() override { return boardWindow; }
  void ShowBoardWindow() override { log_.push_back("board shown"); }
  void CloseOtherForms() override { log_.push_back("other forms closed"); }
  int32_t HintLevel() override { return hintLevel; }
  void ForwardKeyDown(uint16_t& key, ShiftState) override { keys.push_back(key); }
  // The board takes Ctrl+S from any window and posts its save.
  void ForwardKeyPress(uint16_t& key) override {
    characters.push_back(key);
    if (key != 19) return;
    PostCommand(8, nullptr, 0);
    key = 0;
  }
  std::vector<uint16_t> keys;
  std::vector<uint16_t> characters;
  TObj* root = nullptr;
  std::string dataFolder;
  int32_t windowMode = 0;
  int32_t hintLevel = 0;
  bool layered = false;
  platform::WindowId boardWindow = 0;

 private:
  KRDialogLog& log_;
};

class KRDialogRun final : public NullRunServices {
 public:
  explicit KRDialogRun(KRDialogLog& log) : log_(log) {}
  void RequestStop() override { log_.push_back("stop"); }
  TObj* RunningRoot() override { return running; }
  TObj* running = nullptr;

 private:
  KRDialogLog& log_;
};

class KRDialogNet final : public NullNetServices {
 public:
  explicit KRDialogNet(KRDialogLog& log) : log_(log) {}
  bool IsJoined() override { return joined; }
  void ShowSharingDialog() override { log_.push_back("sharing panel"); }
  void OpenSendPanel() override { log_.push_back("send panel"); }
  bool joined = false;

 private:
  KRDialogLog& log_;
};

class KRDialogDocfiles final : public NullDocfilesServices {
 public:
  explicit KRDialogDocfiles(KRDialogLog& log) : log_(log) {}
  void ShowHelp() override { log_.push_back("help"); }
  void OpenFileDialog(bool add) override { log_.push_back(add ? "open dialog, add" : "open dialog"); }

 private:
  KRDialogLog& log_;
};

class KRDialogMedia final : public NullMediaServices {
 public:
  explicit KRDialogMedia(KRDialogLog& log) : log_(log) {}
  void StartBackgroundCamera(TObj&) override { log_.push_back("camera background"); }
  TObj* AddCameraPart(TObj& parent) override {
    log_.push_back("camera part under " + parent.name);
    return nullptr;
  }
  void ShowCameraDefaultsDialog() override { log_.push_back("camera defaults"); }

 private:
  KRDialogLog& log_;
};

// The dialogs of the full program, with the settings dialog recorded.
class KRDialogForms final : public FormDialogsServices {
 public:
  explicit KRDialogForms(KRDialogLog& log) : log_(log) {}
  void ShowSettingsDialog() override { log_.push_back("settings dialog"); }

 private:
  KRDialogLog& log_;
};

// The engine of the process; the settings it writes into a container are recorded with the addresses
// they carried.
class KRDialogEngine final : public TKRExeDM {
 public:
  explicit KRDialogEngine(KRDialogLog& log) : log_(log), previous_(ExeDM()) { InstallExeDM(this); }
  ~KRDialogEngine() override { InstallExeDM(previous_); }
  void HintWinMItemClick() override { log_.push_back("hints"); }
  void ApplyToolGrid() override { log_.push_back("tool grid"); }
  void RefreshDialogButton() override { log_.push_back("dialog button"); }
  void ShowToolbar(bool show, bool) override { log_.push_back(show ? "show tool bar" : "hide tool bar"); }
  void ShowCameraImageDialog() override { log_.push_back("camera still"); }
  void WriteSettings(TPFile*) override {
    stored.push_back(Settings.MailAddress + "|" + Settings.ReplyAddress);
  }
  std::vector<std::string> stored;

 private:
  KRDialogLog& log_;
  TKRExeDM* previous_;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class KRDialogTest : public ::testing::Test {
 protected:
  KRDialogTest() {
    ModeFlags() = BoardModeFlags{};
    std::string pattern = (fs::temp_directory_path() / "qkrdialogXXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    shell.dataFolder = folder.string();
    shell.root = root.get();
    root->width = 40;
    root->height = 30;
    ui.monitors = {{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}}};
    ui.pointer = {800, 600};
    engine.ToolbarShown = true;
  }
  ~KRDialogTest() override {
    ModeFlags() = BoardModeFlags{};
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  TKRDialogF& Form() { return dialogs.BoardDialogForm(); }
  void Show() {
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form()));
    log.clear();
  }
  QPushButton& Control(const char* name) {
    auto* button = Form().findChild<QPushButton*>(name);
    EXPECT_NE(button, nullptr) << name;
    return *button;
  }
  // A desktop opener that writes each item it gets as a line of `opened`.
  void RecordOpener() {
    const fs::path script = folder / "opener";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (folder / "opened").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    previousOpener_ = platform::InstallDesktopOpener(script.string());
  }
  std::string Opened() { return ReadText(folder / "opened"); }
  // A note program in the folder "bin" that writes the file it gets into "noted"; the folder.
  fs::path WriteNoteProgram() {
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "evernote") << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << (folder / "noted").string()
                                    << "'\n";
    fs::permissions(bin / "evernote", fs::perms::owner_all);
    return bin;
  }
  void TearDown() override {
    if (!previousOpener_.empty()) platform::InstallDesktopOpener(previousOpener_);
    platform::InstallFileManagerService(previousFileManager_);
  }
  // No file manager of the desktop the tests run on is ever asked.
  std::string previousFileManager_ = platform::InstallFileManagerService("org.quillory.tests.NoFileManager");

  KRDialogLog log;
  testing::RecordingUiHost ui;
  testing::ManualClock clock;
  KRDialogShell shell{log};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  KRDialogRun run{log};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  KRDialogNet net{log};
  platform::ScopedService<NetSlot, NetServices> netSlot{&net};
  KRDialogDocfiles files{log};
  platform::ScopedService<DocfilesSlot, DocfilesServices> filesSlot{&files};
  KRDialogMedia media{log};
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
  KRDialogForms dialogs{log};
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  KRDialogEngine engine{log};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShape);
  fs::path folder;

 private:
  std::string previousOpener_;
};

TEST_F(KRDialogTest, TheShowReflectsJoinedSelfRunningGridHintsAndToolBar) {
  struct Case {
    const char* name;
    bool joined, selfRunning, grid;
    int32_t hintLevel, toolbarMode, windowMode;
    bool toolbarShown;
    const char* toolbarCaption;
  };
  const Case cases[] = {
      {"plain", false, false, false, 0, 0, 0, true, "隠す"},
      {"joined", true, false, false, 0, 0, 0, true, "隠す"},
      {"self-running", false, true, false, 0, 0, 4, true, "隠す"},
      {"grid and hints", false, false, true, 5, 0, 2, true, "隠す"},
      {"hint level 8 is off", false, false, false, 8, 0, 0, true, "隠す"},
      {"bar hidden at start", false, false, false, 0, 1, 0, true, "表示"},
      {"no bar on screen", false, false, false, 0, 0, 0, false, "表示"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net.joined = c.joined;
    ModeFlags().SelfRunningEditable = c.selfRunning;
    engine.Settings.GridDisplay = c.grid;
    engine.Settings.ToolbarDisplayMode = c.toolbarMode;
    engine.ToolbarShown = c.toolbarShown;
    shell.hintLevel = c.hintLevel;
    shell.windowMode = c.windowMode;
    engine.PendingWindowMode = 2;
    engine.PendingPageMode = 1;
    Show();
    EXPECT_EQ(engine.PendingWindowMode, -1);
    EXPECT_EQ(engine.PendingPageMode, -1);
    EXPECT_EQ(Form().findChild<QGroupBox*>("PageBackGroupBox")->title().toStdString(),
              c.joined ? "ネットワーク接続中は接続先背景を表示" : "背景の切換、新しいページや部品の追加");
    for (const char* name : {"PageBackKRBtn", "PageBackPCBtn", "PageBackCameraBtn"})
      EXPECT_EQ(Control(name).isEnabled(), !c.joined) << name;
    EXPECT_TRUE(Control("PageBackFileBtn").isEnabled());
    for (const char* name : {"SaveBtn", "SaveAsBtn", "SendBtn", "ConfigBtn"})
      EXPECT_EQ(Control(name).isEnabled(), !c.selfRunning) << name;
    EXPECT_TRUE(Control("OpenBtn").isEnabled());
    EXPECT_EQ(Control("GridDispBtn").isChecked(), c.grid);
    EXPECT_EQ(Control("HintDispBtn").isChecked(), c.hintLevel >= 1 && c.hintLevel <= 7);
    EXPECT_EQ(Control("NormalWindowBtn").isChecked(), c.windowMode == 0);
    EXPECT_EQ(Control("TopMostWindowBtn").isChecked(), c.windowMode == 4);
    EXPECT_EQ(Control("FullScreenBtn").isChecked(), c.windowMode == 2);
    EXPECT_EQ(Control("HideOrShowToolBtn").text().toStdString(), c.toolbarCaption);
    EXPECT_FALSE(Control("SendToNetBtn").isChecked());
    Form().hide();
  }
  EXPECT_EQ(Form().windowTitle().toStdString(), "ダイアログ");
  EXPECT_EQ(Form().width(), 257);
  EXPECT_EQ(Form().height(), 294);
  EXPECT_EQ(Form().objectName().toStdString(), "KRDialogF");
}

// Nothing closes the dialog in its first 750 ms; once the pointer has been inside, leaving by more than
// 32 pixels or a right click closes it.
TEST_F(KRDialogTest, ItClosesWhenThePointerLeavesOrTheRightButtonIsPressedAfterEntering) {
  struct Case {
    const char* name;
    int dx;                 // pointer offset right of the frame after entering
    uint32_t rightPressed;  // right press latched after entering
    bool entered;
    uint64_t after;
    bool closes;
  };
  const Case cases[] = {
      {"too early", 200, 2, true, 700, false},
      {"never entered", 200, 2, false, 800, false},
      {"32 pixels out stays", 31, 0, true, 800, false},
      {"33 pixels out closes", 33, 0, true, 800, true},
      {"right click inside closes", -10, 2, true, 800, true},
      {"inside stays", -10, 0, true, 800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show();
    const QRect frame = Form().frameGeometry();
    ui.pointer = {frame.center().x(), frame.center().y()};
    clock.Advance(c.after);
    if (c.entered) Form().DialogMouseCheckTimerTimer();
    ui.pointer = {frame.right() + 1 + c.dx, frame.center().y()};
    if (c.dx < 0) ui.pointer = {frame.center().x(), frame.center().y()};
    ui.pressedButtons = c.rightPressed;
    Form().DialogMouseCheckTimerTimer();
    EXPECT_EQ(!Form().isVisible(), c.closes);
    Form().hide();
    ui.pressedButtons = 0;
  }
}

// A drag that ends inside the dialog runs its button; one that ends outside only closes it.
TEST_F(KRDialogTest, ADragEndingInsideActsAndOneEndingOutsideOnlyCloses) {
  struct Case {
    const char* button;
    int x, y;
    KRDialogLog expected;
  };
  const Case cases[] = {
      {"SaveBtn", 10, 10, {"post 8"}}, {"SaveBtn", 300, 10, {}}, {"PrintBtn", 256, 293, {"print"}},
      {"PrintBtn", 257, 100, {}},      {"OpenBtn", -1, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.x));
    Show();
    Form().BtnEndDrag(Control(c.button), c.x, c.y);
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(Form().isVisible());
  }
}

// The press itself starts the drag; where the pointer is when it ends decides.
TEST_F(KRDialogTest, PressingALargeButtonActsWhereTheDragEnds) {
  Show();
  QPushButton& pressed = Control("PrintBtn");
  QCursor::setPos(pressed.mapToGlobal(pressed.rect().center()));
  QTest::mousePress(&pressed, Qt::LeftButton, Qt::NoModifier, pressed.rect().center());
  EXPECT_EQ(log, KRDialogLog{"print"});
  EXPECT_FALSE(Form().isVisible());

  Show();
  QCursor::setPos(Form().mapToGlobal(QPoint(-50, -50)));
  QTest::mousePress(&pressed, Qt::LeftButton, Qt::NoModifier, pressed.rect().center());
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(Form().isVisible());
}

TEST_F(KRDialogTest, EachButtonPostsItsCommandOrOpensItsWindowAndCloses) {
  struct Case {
    const char* button;
    bool selfRunning;
    KRDialogLog expected;
  };
  const Case cases[] = {
      {"NewBtn", false, {"post 85 New"}},
      {"SaveBtn", false, {"post 8"}},
      {"OpenBtn", false, {"data folder"}},
      {"SendBtn", false, {"send panel", "dialog button"}},
      {"SendToNetBtn", false, {"sharing panel", "dialog button"}},
      {"PrintBtn", false, {"print"}},
      {"ConfigBtn", false, {"settings dialog"}},
      {"HelpBtn", false, {"help", "help hint"}},
      {"HintDispBtn", false, {"hints"}},
      {"GridDispBtn", false, {"tool grid"}},
      {"CancelBtn1", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ModeFlags().SelfRunningEditable = c.selfRunning;
    Show();
    Control(c.button).click();
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(Form().isVisible());
  }
  EXPECT_TRUE(engine.Settings.GridDisplay) << "the grid button was down";
}

// Keys go on to the board window; Escape is the dialog's Cancel and goes no further.
TEST_F(KRDialogTest, KeysGoToTheBoardAndEscapeCancels) {
  Show();
  QTest::keyClick(Form().focusWidget(), Qt::Key_F5);
  EXPECT_EQ(shell.keys, std::vector<uint16_t>{0x74});
  QTest::keyClick(Form().focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Form().result(), 6);
  EXPECT_EQ(shell.keys, std::vector<uint16_t>{0x74});
  EXPECT_TRUE(log.empty());
}

// Characters go on too, as X11 gives them: Ctrl+S saves the board and closes the dialog as its save button
// does; a character the board leaves keeps the dialog open.
TEST_F(KRDialogTest, CtrlSSavesTheBoardAndACharacterTheBoardLeavesKeepsTheDialog) {
  Show();
  QTest::keyClick(Form().focusWidget(), Qt::Key_A);
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(shell.characters, std::vector<uint16_t>{'a'});
  EXPECT_TRUE(log.empty());
  QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QString(QChar(19)));
  QCoreApplication::sendEvent(Form().focusWidget(), &ctrlS);
  EXPECT_EQ(shell.keys, (std::vector<uint16_t>{'A', 'S'}));
  EXPECT_EQ(shell.characters, (std::vector<uint16_t>{'a', 19}));
  EXPECT_EQ(log, KRDialogLog{"post 8"});
  EXPECT_FALSE(Form().isVisible());
}

TEST_F(KRDialogTest, HelpInASelfRunningBoardOnlyExplainsWhy) {
  ModeFlags().SelfRunningEditable = true;
  Show();
  Control("HelpBtn").click();
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(
      ui.boxes[0].text.rfind("ダイアログ\r現在、単一ﾌｧｲﾙで動作可能な実行形式Exeﾌｧｲﾙとして動作中です。", 0),
      0u);
}

TEST_F(KRDialogTest, TheToolBarToggleShowsAHiddenBarAndFlipsTheHiddenBit) {
  struct Case {
    int32_t before;
    int32_t after;
    KRDialogLog expected;
  };
  const Case cases[] = {
      {0, 0x100, {}},
      {0x100, 0, {"show tool bar"}},
      {0x101, 0, {"show tool bar"}},
      {0x3, 0x103, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    engine.Settings.ToolbarDisplayMode = c.before;
    log.clear();
    RunKRDialogButton("HideOrShowToolBtn");
    EXPECT_EQ(engine.Settings.ToolbarDisplayMode, c.after);
    EXPECT_EQ(log, c.expected);
  }
}

// The exit by the engine's exit setting: the exit command at once, or the exit panel and its answer.
TEST_F(KRDialogTest, ExitFollowsTheExitSettingAndThePanelsAnswer) {
  struct Case {
    const char* name;
    int32_t setting;
    bool named;
    const char* answer;  // the panel's button, none: the panel does not show
    KRDialogLog expected;
  };
  const Case cases[] = {
      {"ask, save and end", 0, true, "SaveAndExitBtn", {"post 8 data 1"}},
      {"ask, end", 0, false, "ExitBtn", {"stop"}},
      {"ask, cancel", 0, true, "CloseBtn", {}},
      {"save a named board", 1, true, "SaveAndExitBtn", {"post 8 data 1"}},
      {"save an unnamed board", 1, false, nullptr, {"post 18"}},
      {"save a saved board", 2, true, nullptr, {"post 18"}},
      {"neither", 3, false, nullptr, {"post 18"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.Settings.AutoSaveMode = c.setting;
    root->container->fileName = c.named ? (folder / "board.krb").string() : "";
    int shows = 0;
    ui.onShowModal = [&](platform::WindowId id) {
      if (ui.FindBox(id) != nullptr) return int{platform::mrOk};
      ++shows;
      auto* panel = reinterpret_cast<QWidget*>(id);
      if (c.answer != nullptr) panel->findChild<QPushButton*>(c.answer)->click();
      return int{platform::mrOk};
    };
    log.clear();
    RunKRDialogExit();
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(shows, c.answer != nullptr ? 1 : 0);
  }
}

// Save as asks the save-type panel and saves the board root as the chosen type; cancelled, nothing.
TEST_F(KRDialogTest, SaveAsPostsTheSaveOfTheChosenType) {
  struct Case {
    const char* answer;
    KRDialogLog expected;
  };
  const Case cases[] = {
      {"SaveType1Btn", {"post 8 data 1 root"}},
      {"SaveType3Btn", {"post 8 data 3 root"}},
      {"SaveAVITypeBtn", {"post 8 data 7 root"}},
      {"SaveCancelBtn", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ui.onShowModal = [&](platform::WindowId id) {
      if (ui.FindBox(id) != nullptr) return int{platform::mrOk};
      reinterpret_cast<QWidget*>(id)->findChild<QPushButton*>(c.answer)->click();
      return int{platform::mrOk};
    };
    Show();
    Control("SaveAsBtn").click();
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(Form().isVisible());
  }
}

// The mode toggles leave their requests; after the dialog, board command 0 posts them as 33 and 64.
TEST_F(KRDialogTest, TheModeTogglesRequestsArePostedAfterTheDialog) {
  struct Case {
    const char* toggle;
    int32_t windowMode;
    KRDialogLog expected;
  };
  const Case cases[] = {
      {"PageBackKRBtn", 0, {"post 64"}},
      {"PageBackPCBtn", 0, {"remove captured background", "post 64 1"}},
      {"PageBackFileBtn", 0, {"open dialog, add"}},
      {"NormalWindowBtn", 2, {"post 33", "post 64"}},
      {"NormalWindowBtn", 0, {"post 33 7", "post 64"}},
      {"TopMostWindowBtn", 0, {"post 33 4", "post 64"}},
      {"FullScreenBtn", 0, {"post 33 2"}},
      {"CancelBtn1", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.toggle) + " " + std::to_string(c.windowMode));
    shell.windowMode = c.windowMode;
    ui.onShowModal = [&](platform::WindowId id) {
      auto* form = reinterpret_cast<TKRDialogF*>(id);
      form->FormShow();
      form->ClickButton(c.toggle);
      return int{platform::mrCancel};
    };
    log.clear();
    engine.RunBoardDialog();
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(engine.PendingWindowMode, -1);
    EXPECT_EQ(engine.PendingPageMode, -1);
  }
}

// The camera toggle asks the camera panel: a camera part goes under the running board, the camera as
// background requests background 3, the defaults and the still capture open their dialogs, Cancel does
// nothing.
TEST_F(KRDialogTest, TheCameraToggleActsOnTheCameraPanelsChoice) {
  struct Case {
    const char* answer;
    KRDialogLog expected;
    int32_t pageRequest;
  };
  const Case cases[] = {
      {"AddCameraBtn", {"camera part under Running"}, -1},
      {"SetCameraModeBtn", {"camera background"}, 3},
      {"ConfigCameraBtn", {"camera defaults"}, -1},
      {"AddCameraImage", {"camera still"}, -1},
      {"Cancel5Btn", {}, -1},
      {"CloseBtn", {}, -1},
  };
  const std::unique_ptr<TObj> running = TObj::CreateRoot("Running", kindShape);
  run.running = running.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ui.onShowModal = [&](platform::WindowId id) {
      if (ui.FindBox(id) != nullptr) return int{platform::mrOk};
      if (auto* button = reinterpret_cast<QWidget*>(id)->findChild<QPushButton*>(c.answer)) button->click();
      return int{platform::mrOk};
    };
    engine.PendingPageMode = -1;
    log.clear();
    RunKRDialogWindowMode("PageBackCameraBtn");
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(engine.PendingPageMode, c.pageRequest);
  }
}

// The tool bar's buttons run the dialog's handlers without showing it; its new button opens the new and
// add dialog itself.
TEST_F(KRDialogTest, ToolBarButtonsRunTheHandlersWithoutShowingTheDialog) {
  struct Case {
    const char* control;
    KRDialogLog expected;
    const char* modal;  // the window shown modally, none: no window
  };
  const Case cases[] = {
      {"SaveBtn", {"post 8"}, nullptr},
      {"MailBitBtn", {"send panel", "dialog button"}, nullptr},
      {"OpenBtn", {"data folder"}, nullptr},
      {"HintDispBtn", {"hints"}, nullptr},
      {"NewBtn", {}, "KRNewF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    std::string shown;
    ui.onShowModal = [&](platform::WindowId id) {
      shown = reinterpret_cast<QWidget*>(id)->objectName().toStdString();
      return int{platform::mrCancel};
    };
    log.clear();
    dialogs.BoardDialogClick(c.control);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(shown, c.modal != nullptr ? c.modal : "");
    EXPECT_FALSE(Form().isVisible());
  }
}

// F11 and back: the board window's full-screen switch asks the dialog's toggles without showing it.
TEST_F(KRDialogTest, TheFullScreenSwitchAndBackLeaveTheirRequestsWithoutShowingTheDialog) {
  dialogs.WindowModeBtnClick("FullScreenBtn");
  EXPECT_EQ(engine.PendingWindowMode, 2);
  EXPECT_EQ(engine.PendingPageMode, -1);
  shell.windowMode = 2;
  engine.PendingWindowMode = -1;
  dialogs.WindowModeBtnClick("NormalWindowBtn");
  EXPECT_EQ(engine.PendingWindowMode, 0);
  EXPECT_EQ(engine.PendingPageMode, 0);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_TRUE(log.empty());
}

// --- Mail ---

// With the note program wanted and on the search path the attachment goes to it and no mail is made;
// without one the mail goes on.
TEST_F(KRDialogTest, TheNoteProgramOnThePathGetsTheAttachment) {
  const fs::path bin = WriteNoteProgram();
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
  RecordOpener();
  engine.Settings.MailFileType = 2;
  engine.Settings.OperationFlags = 0x1000 | 0x0002;
  shell.windowMode = 2;
  SendMail();
  // The program runs on its own; its end is not waited for, so only what the board did is looked at.
  EXPECT_TRUE(log.empty()) << "a full-screen board stays so for the note program";
  EXPECT_FALSE(fs::exists(folder / "opened")) << "no mail link";
  ::setenv("PATH", savedPath.c_str(), 1);
  SendMail();
  EXPECT_EQ(log, KRDialogLog{"window mode 0"});
  EXPECT_TRUE(fs::exists(folder / "opened"));
}

// An empty or relative entry of the search path names the current folder or one below it: a note
// program found there is never started, and the mail goes on.
TEST_F(KRDialogTest, ANoteProgramInARelativeFolderOfThePathIsNeverStarted) {
  const fs::path bin = WriteNoteProgram();
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const fs::path before = fs::current_path();
  RecordOpener();
  engine.Settings.MailFileType = 2;
  engine.Settings.OperationFlags = 0x1000 | 0x0002;
  const std::pair<std::string, fs::path> cases[] = {{"bin:", folder}, {"./bin:", folder}, {":", bin}};
  for (const auto& [entry, current] : cases) {
    fs::current_path(current);
    const testing::ScopedPath path(entry + savedPath);
    fs::remove(folder / "opened");
    log.clear();
    shell.windowMode = 2;
    SendMail();
    EXPECT_EQ(log, KRDialogLog{"window mode 0"}) << entry;
    EXPECT_TRUE(fs::exists(folder / "opened")) << entry;
  }
  fs::current_path(before);
}

TEST(KRDialogMailTest, EscapingLeavesNoByteThatCouldEndTheValue) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {" /-", "%20%2f%2d"},
      {"ab:Z09", "ab:Z09"},
      {"a?b=c&d", "a%3fb%3dc%26d"},
      {"<>[]{}\\^`|", "%3c%3e%5b%5d%7b%7d%5c%5e%60%7c"},
      {"\r\nCc: x", "%0d%0aCc:%20x"},
      {"あ", "%e3%81%82"},
      {"%", "%25"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeMailText(c.text), c.escaped) << c.text;
}

TEST(KRDialogMailTest, AnUnnamedBoardIsNamedByItsRootAndTheTime) {
  std::tm when{};
  when.tm_mon = 5;
  when.tm_mday = 13;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  EXPECT_EQ(UnnamedAttachmentName("Board", when), "Board 0613_140509");
}

TEST_F(KRDialogTest, TheAttachmentTakesTheFirstFreeNumberAndFailsAfter9999) {
  EXPECT_EQ(FreeMailAttachmentPath(folder.string(), "b", ".jpg"), (folder / "b.jpg").string());
  std::ofstream(folder / "b.jpg") << "x";
  EXPECT_EQ(FreeMailAttachmentPath(folder.string(), "b", ".jpg"), (folder / "b_1.jpg").string());
  for (int n = 1; n <= 9998; ++n) std::ofstream(folder / ("b_" + std::to_string(n) + ".jpg")) << "x";
  EXPECT_EQ(FreeMailAttachmentPath(folder.string(), "b", ".jpg"), (folder / "b_9999.jpg").string());
  std::ofstream(folder / "b_9999.jpg") << "x";
  EXPECT_EQ(FreeMailAttachmentPath(folder.string(), "b", ".jpg"), "");
  // The mail folder full of the board's names: the mail ends with the message.
  fs::rename(folder, folder.string() + "-names");
  fs::create_directories(folder);
  fs::rename(folder.string() + "-names", folder / "メール送信用");
  root->container->fileName = (folder / "b.krb").string();
  engine.Settings.MailFileType = 2;
  EXPECT_EQ(MakeMailAttachment(std::tm{}), "");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ﾌｧｲﾙの保存に失敗しました。\nメール送信用ﾌｫﾙﾀﾞ内にﾌｧｲﾙが作れません。");
}

TEST_F(KRDialogTest, EachAttachmentTypeWritesItsFileInTheMailFolder) {
  struct Case {
    int32_t type;
    const char* file;
  };
  const Case cases[] = {{0, "Board.jpeg"},  {1, "Board.jpg"}, {2, "Board_1.jpg"}, {3, "Board.gif"},
                        {4, "Board_1.gif"}, {5, "Board.png"}, {9, "Board_1.jpeg"}};
  root->container->fileName = (folder / "Board.krb").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    engine.Settings.MailFileType = c.type;
    const std::string path = MakeMailAttachment(std::tm{});
    EXPECT_EQ(path, (folder / "メール送信用" / c.file).string());
    const std::string bytes = ReadText(path);
    const std::string extension = fs::path(path).extension().string();
    const std::string magic = extension == ".png" ? "\x89PNG" : extension == ".gif" ? "GIF8" : "\xff\xd8";
    EXPECT_EQ(bytes.substr(0, magic.size()), magic);
  }
  struct stat st {};
  ASSERT_EQ(::stat((folder / "メール送信用").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "made for this user alone";
}

// A parts file holds the shown page only, unless the whole board is to be sent.
TEST_F(KRDialogTest, ThePartsFileHoldsTheShownPageUnlessTheWholeBoardGoes) {
  root->InsertPage(1, "2", 0);
  root->InsertPage(2, "3", 0);
  ASSERT_EQ(root->PageCount(), 3);
  engine.Settings.MailFileType = 0;
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    engine.Settings.OperationFlags = whole ? 0x0001 : 0;
    const std::string path = MakeMailAttachment(std::tm{});
    ASSERT_FALSE(path.empty());
    const std::unique_ptr<TObj> saved = TObj::OpenDocument(path);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->PageCount(), whole ? 3 : 1);
  }
  EXPECT_EQ(root->PageCount(), 3);
}

// The parts file carries the mail's picture quality (10 - q, marked as set); the board keeps its own.
TEST_F(KRDialogTest, ThePartsFileTakesTheMailQualityAndTheBoardKeepsItsOwn) {
  struct Case {
    int32_t quality;
    uint32_t word;
  };
  const Case cases[] = {{10, 0x10000}, {7, 0x10003}, {0, 0x1000A}, {-3, 0x1000A}, {14, 0x10000}};
  engine.Settings.MailFileType = 0;
  root->container->header.documentSettings = 0x00400005;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    engine.Settings.MailQuality = c.quality;
    const std::string path = MakeMailAttachment(std::tm{});
    const std::unique_ptr<TObj> saved = TObj::OpenDocument(path);
    ASSERT_TRUE(saved && saved->container);
    EXPECT_EQ(saved->container->header.documentSettings, c.word);
    EXPECT_EQ(root->container->header.documentSettings, 0x00400005u);
  }
}

// The stored copy carries the reply-to address as its recipient; the board's own addresses come back,
// after a failed save too.
TEST_F(KRDialogTest, TheStoredCopySwapsTheAddressesAndTheBoardGetsThemBack) {
  struct Case {
    const char* name;
    std::string reply;
    bool saveFails;
    std::string storedForTheCopy;
  };
  const Case cases[] = {
      {"swapped", "me@here", false, "me@here|to@there"},
      {"no reply-to: both empty", "", false, "|"},
      {"failed save", "me@here", true, "me@here|to@there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.Settings.MailFileType = 0;
    engine.Settings.MailAddress = "to@there";
    engine.Settings.ReplyAddress = c.reply;
    engine.stored.clear();
    const fs::path blocked = folder / "blocked";
    std::ofstream(blocked) << "a file where the data folder should be";
    shell.dataFolder = (c.saveFails ? blocked : folder).string();
    const std::string path = MakeMailAttachment(std::tm{});
    EXPECT_EQ(path.empty(), c.saveFails);
    EXPECT_EQ(engine.stored, (std::vector<std::string>{c.storedForTheCopy, "to@there|" + c.reply}));
    EXPECT_EQ(engine.Settings.MailAddress, "to@there");
    EXPECT_EQ(engine.Settings.ReplyAddress, c.reply);
  }
}

TEST_F(KRDialogTest, TheMailtoLinkEscapesSubjectBodyAndRecipientAndTheFolderOpens) {
  RecordOpener();
  engine.Settings.MailFileType = 2;
  engine.Settings.OperationFlags = 0x0002;
  engine.Settings.MailAddress = "to@there?cc=x";
  engine.Settings.MailText = "see&";
  root->container->fileName = (folder / "Board.krb").string();
  std::vector<std::string> titles;
  ui.onPump = [&] {
    const std::string& title = ProgressGlobals().progressTitle;
    if (titles.empty() || titles.back() != title) titles.push_back(title);
  };
  SendMail();
  ui.onPump = nullptr;
  // The progress window names the file while it is saved and while the link is handed over, and is gone
  // afterwards.
  const std::string attachment = (folder / "メール送信用" / "Board.jpg").string();
  EXPECT_EQ(titles,
            (std::vector<std::string>{"ﾌｧｲﾙ保存中 - " + attachment, "", "メール作成中 - " + attachment, ""}));
  EXPECT_EQ(ProgressGlobals().progressTitle, "");
  const std::string opened = Opened();
  const std::string link = opened.substr(0, opened.find('\n'));
  EXPECT_EQ(link.rfind("mailto:to@there%3fcc%3dx?SUBJECT=%5bBoard%5d%20Board%20", 0), 0u) << link;
  EXPECT_NE(link.find("&BODY=%0d%0asee%26"), std::string::npos) << link;
  EXPECT_EQ(opened.substr(opened.find('\n') + 1), (folder / "メール送信用").string() + "\n");
}

// The mail program gets subject, body and attachment as separate words, never through a shell; an
// empty recipient passes no address.
TEST_F(KRDialogTest, TheMailProgramGetsItsArgumentVector) {
  const fs::path fifo = folder / "args";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path script = folder / "mailer";
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '"
                        << fifo.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::string previous = InstallMailLauncher(script.string());
  struct Case {
    std::string recipient;
    std::string last;
  };
  const Case cases[] = {{"to@there; rm -rf ~", "to@there; rm -rf ~"}, {"", ""}};
  root->container->fileName = (folder / "Board.krb").string();
  engine.Settings.MailFileType = 2;
  engine.Settings.MailText = "$(id)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipient);
    engine.Settings.MailAddress = c.recipient;
    SendMail();
    // Opening the pipe waits for the program to write into it.
    const std::string words = ReadText(fifo);
    const std::string attachment = c.recipient.empty() ? "Board_1.jpg" : "Board.jpg";
    EXPECT_EQ(words.rfind("--utf8\n--\n--subject\n--\n[Board] Board ", 0), 0u) << words;
    EXPECT_NE(words.find("--body\n--\n\r\n$(id)\n--\n--attach\n--\n" +
                         (folder / "メール送信用" / attachment).string() + "\n--\n" +
                         (c.last.empty() ? "" : c.last + "\n--\n")),
              std::string::npos)
        << words;
    EXPECT_TRUE(words.ends_with(c.last.empty() ? attachment + "\n--\n" : c.last + "\n--\n")) << words;
  }
  InstallMailLauncher(previous);
}

// In the layered display the board steps 15000 pixels aside while the mail program runs; the wait follows
// the program to its end or stops on Cancel, and the board comes back, shown, where it was.
TEST_F(KRDialogTest, TheSeeThroughBoardStepsAsideUntilTheMailProgramEndsOrTheWaitIsCancelled) {
  const fs::path gate = folder / "gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const fs::path mark = folder / "ended";
  const fs::path script = folder / "mailer";
  // The program runs until the test opens the gate, then leaves its mark.
  std::ofstream(script) << "#!/bin/sh\nread line < '" << gate.string() << "'\ntouch '" << mark.string()
                        << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::string previous = InstallMailLauncher(script.string());
  root->container->fileName = (folder / "Board.krb").string();
  engine.Settings.MailFileType = 2;
  engine.Settings.MailAddress = "to@there";
  constexpr platform::WindowId kBoard = 0x501;
  const platform::Rect home{0, 0, 1280, 1024};
  shell.layered = true;
  shell.boardWindow = kBoard;
  shell.windowMode = 2;
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "program ended");
    fs::remove(mark);
    ui.windows[kBoard] = home;
    ui.progress = {};
    log.clear();
    std::vector<platform::Rect> whileWaiting;
    ui.onPump = [&] {
      if (ProgressGlobals().progressTitle != "ﾒｰﾙﾀﾞｲｱﾛｸﾞが閉じるのを待っています。") return;
      whileWaiting.push_back(ui.windows[kBoard]);
      if (!cancel && whileWaiting.size() == 1) std::ofstream(gate) << "go\n";
      // The progress window comes up once the wait is a second old; then Cancel is pressed.
      clock.Advance(2000);
      if (cancel && ui.progress.visible) ui.ClickCancel();
    };
    SendMail();
    ui.onPump = nullptr;
    ASSERT_FALSE(whileWaiting.empty());
    EXPECT_EQ(whileWaiting.front().left, -15000);
    EXPECT_EQ(whileWaiting.front().top, 0);
    EXPECT_EQ(ui.windows[kBoard].left, home.left);
    EXPECT_EQ(ui.windows[kBoard].top, home.top);
    // The full-screen board turned to a window for the mail program first.
    EXPECT_EQ(log, (KRDialogLog{"window mode 0", "board shown", "other forms closed"}));
    // Waiting for the program's end means its mark is there; a cancelled wait leaves it running.
    EXPECT_EQ(fs::exists(mark), !cancel);
    if (cancel) std::ofstream(gate) << "go\n";
  }
  InstallMailLauncher(previous);
}

// Outside the layered display the board stays where it is and the mail program is not waited for.
TEST_F(KRDialogTest, AnOpaqueBoardStaysInPlaceWhileTheMailGoes) {
  const fs::path script = folder / "mailer";
  std::ofstream(script) << "#!/bin/sh\nexit 0\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::string previous = InstallMailLauncher(script.string());
  root->container->fileName = (folder / "Board.krb").string();
  engine.Settings.MailFileType = 2;
  engine.Settings.MailAddress = "to@there";
  shell.boardWindow = 0x501;
  ui.windows[0x501] = {0, 0, 1280, 1024};
  log.clear();
  SendMail();
  EXPECT_EQ(ui.windows[0x501].left, 0);
  EXPECT_TRUE(log.empty()) << log.front();
  InstallMailLauncher(previous);
}

// A file manager on the session bus that records the items it is asked to show.
class KRDialogFileManager final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "ShowItems" || message.arguments().size() != 2) return false;
    shown += message.arguments().at(0).toStringList();
    connection.send(message.createReply());
    return true;
  }
  QStringList shown;
};

// A file manager on the session bus shows the attachment selected instead of its folder being opened.
TEST_F(KRDialogTest, AFileManagerOnTheBusShowsTheAttachmentInsteadOfItsFolder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
  const QString service = QString("org.quillory.tests.FileManager%1").arg(::getpid());
  KRDialogFileManager manager;
  ASSERT_TRUE(bus.registerService(service));
  ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
  platform::InstallFileManagerService(service.toStdString());
  RecordOpener();
  root->container->fileName = (folder / "Board.krb").string();
  engine.Settings.MailFileType = 2;
  engine.Settings.OperationFlags = 0x0002;
  engine.Settings.MailAddress = "to@there";
  SendMail();
  bus.unregisterObject("/org/freedesktop/FileManager1");
  bus.unregisterService(service);
  const std::string attachment = (folder / "メール送信用" / "Board.jpg").string();
  EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(QString::fromStdString(attachment)).toString()});
  const std::string opened = Opened();
  EXPECT_EQ(opened.rfind("mailto:", 0), 0u) << opened;
  EXPECT_EQ(opened.find('\n'), opened.size() - 1) << "the folder was opened too: " << opened;
}

// A recipient that is no address is opened after the question only when it is a web address.
TEST_F(KRDialogTest, ARecipientThatIsNoAddressOpensAfterTheQuestionOnlyAsAWebPage) {
  struct Case {
    const char* recipient;
    int answer;
    bool opened;
    bool failure;
  };
  const Case cases[] = {
      {"https://mail.example/compose", platform::mrYes, true, false},
      {"http://mail.example/", platform::mrYes, true, false},
      {"https://mail.example/compose", platform::mrCancel, false, false},
      {"/usr/bin/xterm", platform::mrYes, false, true},
      {"file:///etc/passwd", platform::mrYes, false, true},
  };
  RecordOpener();
  engine.Settings.MailFileType = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.recipient) + " " + std::to_string(c.answer));
    fs::remove(folder / "opened");
    ui.boxes.clear();
    ui.answers = {c.answer};
    engine.Settings.MailAddress = c.recipient;
    SendMail();
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes[0].text, std::string("メールの宛先にメールアドレス以外が設定されています。\n宛先の設定"
                                            "をURLやﾌｧｲﾙとして開きます。\n\n") +
                                    c.recipient + "\nを開いてよろしいですか？");
    const std::string opened = Opened();
    if (c.opened) EXPECT_EQ(opened, std::string(c.recipient) + "\n");
    if (c.failure) {
      ASSERT_EQ(ui.boxes.size(), 2u);
      EXPECT_EQ(ui.boxes[1].text,
                std::string(c.recipient) +
                    "\nの起動に失敗しました。\nﾌｫﾙﾀﾞを開きますので、手動で添付ﾌｧｲﾙの追加を行って下さい。");
      EXPECT_EQ(opened, (folder / "メール送信用").string() + "\n");
    }
    if (!c.opened && !c.failure) EXPECT_EQ(opened, "");
  }
}

}  // namespace
}  // namespace quillory
