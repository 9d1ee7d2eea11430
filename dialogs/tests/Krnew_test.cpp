// The new and add dialog driven as the user drives it: what it offers at show, what each large button
// posts or makes (on the page or inside the selected part), the board's earlier commands before open and
// paste, the lesson-page form, drags that end inside and outside, the keys, and the tool-bar buttons that
// use the dialog's hidden instance.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCursor>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Formservices.h"
#include "dialogs/Krnewform.h"
#include "parts/Shapeobj.h"
#include "platform/Keys.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

using KRNewLog = std::vector<std::string>;

// The board window: the commands posted to it, its update pass with the busy counter it runs at, and
// the keys it is handed (`eaten` is used up).
class KRNewShell final : public NullShellServices {
 public:
  explicit KRNewShell(KRNewLog& log) : log_(log) {}
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    log_.push_back("post " + std::to_string(code) + (part ? " part" : "") +
                   (parameter ? " " + std::to_string(parameter) : ""));
  }
  void RunBoardUpdateNow() override {
    log_.push_back("update pass at busy " + std::to_string(ModeFlags().UpdateBusy));
  }
  void ForwardKeyDown(uint16_t& key, ShiftState) override {
    keys.push_back(key);
    if (key == eaten) key = 0;
  }
  std::vector<uint16_t> keys;
  uint16_t eaten = 0;

 private:
  KRNewLog& log_;
};

class KRNewRun final : public NullRunServices {
 public:
  explicit KRNewRun(KRNewLog& log) : log_(log) {}
  TObj* ActivePart() override { return active; }
  void SetActivePart(TObj* part) override {
    active = part;
    log_.push_back(part ? "select " + part->name : "deselect");
  }
  TObj* active = nullptr;

 private:
  KRNewLog& log_;
};

// The engine of the process as the dialog finds it: it records the new parts asked of it.
class KRNewEngine final : public TKRExeDM {
 public:
  explicit KRNewEngine(KRNewLog& log) : log_(log), previous_(ExeDM()) { InstallExeDM(this); }
  ~KRNewEngine() override { InstallExeDM(previous_); }
  void InsertNewPart(int32_t code, bool asChild) override {
    log_.push_back("new part " + std::to_string(code) + (asChild ? " in the selection" : " on the page"));
  }

 private:
  KRNewLog& log_;
  TKRExeDM* previous_;
};

class KRNewTest : public ::testing::Test {
 protected:
  KRNewTest() {
    RegisterShapeKind();
    savedBusy_ = ModeFlags().UpdateBusy;
    ModeFlags().UpdateBusy = 0;
  }
  ~KRNewTest() override { ModeFlags().UpdateBusy = savedBusy_; }

  // The dialog as the user opens it.
  void Show() {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    log.clear();
  }
  template <class Widget = QPushButton>
  Widget& Control(const char* name) {
    auto* widget = form.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
  }

  KRNewLog log;
  testing::RecordingUiHost ui;
  KRNewShell shell{log};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  KRNewRun run{log};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  KRNewEngine engine{log};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShape);
  TObj* selected = TObj::CreateChild(*root, "Selected", kindShape, 0);
  TKRNewF form{nullptr};

 private:
  int32_t savedBusy_ = 0;
};

TEST_F(KRNewTest, TheShowOffersPasteWithClipboardDataAndTheChildOptionWithASelectedPart) {
  struct Case {
    bool clipboard;
    bool selection;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    ui.clipboardHasData = c.clipboard;
    run.active = c.selection ? selected : nullptr;
    Show();
    const std::string name = std::to_string(c.clipboard) + std::to_string(c.selection);
    EXPECT_EQ(Control("AddObjFromCBBtn").isEnabled(), c.clipboard) << name;
    EXPECT_EQ(Control<QCheckBox>("AtSelectObjCBox").isEnabled(), c.selection) << name;
    EXPECT_FALSE(Control<QCheckBox>("AtSelectObjCBox").isChecked()) << name;
    EXPECT_EQ(form.focusWidget(), &Control("CloseBtn")) << name;
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A tick does not outlive the show.
    if (c.selection) Control<QCheckBox>("AtSelectObjCBox").setChecked(true);
    form.hide();
  }
  EXPECT_EQ(form.windowTitle().toStdString(), "新規・追加");
  EXPECT_EQ(form.width(), 294);
  EXPECT_EQ(form.height(), Control("CloseBtn").geometry().bottom() + 1 + 4);
}

// Each large button, with the selection kept as the parent or not: the board's command or the new part,
// and the dialog closed after it.
TEST_F(KRNewTest, EachButtonPostsItsCommandOrMakesItsPartOnThePageOrInTheSelection) {
  struct Case {
    const char* button;
    bool asChild;
    bool captureDialog;
    KRNewLog expected;
  };
  const Case cases[] = {
      {"NewKRBitBtn", false, false, {"post 30"}},
      {"NewKRBitBtn", true, false, {"post 30"}},
      {"OpenKRBitBtn", false, false, {"deselect", "post 31"}},
      {"OpenKRBitBtn", true, false, {"post 31"}},
      {"AddObjFromCBBtn", false, false, {"deselect", "post 25"}},
      {"AddObjFromCBBtn", true, false, {"post 25"}},
      {"AddRecImgBtn", false, false, {"new part 5 on the page"}},
      {"AddRecImgBtn", false, true, {"new part 8 on the page"}},
      {"AddRecImgBtn", true, true, {"new part 8 in the selection"}},
      {"AddTextBitBtn", false, false, {"new part 1 on the page"}},
      {"AddTextBitBtn", true, false, {"new part 1 in the selection"}},
      {"AddSoundObjBtn", false, false, {"new part 3 on the page"}},
      {"AddSoundObjBtn", true, false, {"new part 3 in the selection"}},
      {"AddTableObjBtn", false, false, {"new part 6 on the page"}},
      {"AddTableObjBtn", true, false, {"new part 6 in the selection"}},
      {"AddRecObjBtn", false, false, {"new part 10 on the page"}},
      {"AddRecObjBtn", true, true, {"new part 10 in the selection"}},
  };
  ui.clipboardHasData = true;
  for (const Case& c : cases) {
    const std::string name =
        std::string(c.button) + (c.asChild ? " child" : "") + (c.captureDialog ? " dialog" : "");
    run.active = selected;
    Show();
    Control<QCheckBox>("AtSelectObjCBox").setChecked(c.asChild);
    Control<QCheckBox>("UseRecScreenDllgCBox").setChecked(c.captureDialog);
    Control(c.button).click();
    EXPECT_EQ(log, c.expected) << name;
    EXPECT_FALSE(form.isVisible()) << name;
    EXPECT_EQ(run.active, c.expected.front() == "deselect" ? nullptr : selected) << name;
  }
}

// Open and paste without the child option first run what the board window queued, at once and with the
// busy counter lowered, but only from inside one queued command (counter exactly 1).
TEST_F(KRNewTest, OpenAndPasteRunTheBoardsEarlierCommandsOnlyAtBusyCounterOne) {
  struct Case {
    const char* button;
    int32_t busy;
    bool asChild;
    KRNewLog expected;
  };
  const Case cases[] = {
      {"OpenKRBitBtn", 0, false, {"deselect", "post 31"}},
      {"OpenKRBitBtn", 1, false, {"deselect", "update pass at busy 0", "post 31"}},
      {"OpenKRBitBtn", 2, false, {"deselect", "post 31"}},
      {"OpenKRBitBtn", 1, true, {"post 31"}},
      {"AddObjFromCBBtn", 1, false, {"deselect", "update pass at busy 0", "post 25"}},
      {"AddObjFromCBBtn", 2, false, {"deselect", "post 25"}},
      {"AddObjFromCBBtn", 1, true, {"post 25"}},
  };
  ui.clipboardHasData = true;
  for (const Case& c : cases) {
    const std::string name =
        std::string(c.button) + " busy " + std::to_string(c.busy) + (c.asChild ? " child" : "");
    run.active = selected;
    Show();
    Control<QCheckBox>("AtSelectObjCBox").setChecked(c.asChild);
    ModeFlags().UpdateBusy = c.busy;
    Control(c.button).click();
    EXPECT_EQ(log, c.expected) << name;
    EXPECT_EQ(ModeFlags().UpdateBusy, c.busy) << name;
  }
}

TEST_F(KRNewTest, TheLessonPageButtonShowsTheLessonPageFormModallyAndCloses) {
  std::vector<std::string> shown;
  ui.onShowModal = [&](platform::WindowId window) {
    const QWidget* widget = platform::WidgetOf(window);
    shown.push_back(widget ? widget->objectName().toStdString() : "?");
    return int{platform::mrCancel};
  };
  Show();
  Control("AddQAPageBtn").click();
  EXPECT_EQ(shown, std::vector<std::string>{"ActionPageF"});
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(log.empty());
}

// A drag that ends inside the dialog runs its button's action; one that ends outside only closes.
TEST_F(KRNewTest, ADragEndingInsideActsAndOneEndingOutsideOnlyCloses) {
  struct Case {
    const char* button;
    int x, y;
    KRNewLog expected;
  };
  const int w = 294;
  const Case cases[] = {
      {"AddTextBitBtn", 0, 0, {"new part 1 on the page"}},
      {"AddTextBitBtn", w - 1, 200, {"new part 1 on the page"}},
      {"NewKRBitBtn", 150, 240, {"post 30"}},
      {"AddTextBitBtn", -1, 10, {}},
      {"AddTextBitBtn", w, 10, {}},
      {"AddTableObjBtn", 10, -1, {}},
      {"AddRecObjBtn", 10, 100000, {}},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.button) + " " + std::to_string(c.x) + "," + std::to_string(c.y);
    Show();
    form.BtnEndDrag(Control(c.button), c.x, c.y);
    EXPECT_EQ(log, c.expected) << name;
    EXPECT_FALSE(form.isVisible()) << name;
  }
}

// The press itself starts the drag; where the pointer is when it ends decides.
TEST_F(KRNewTest, PressingALargeButtonActsWhereTheDragEnds) {
  // Let go where it was pressed, as a click does.
  Show();
  QPushButton& pressed = Control("AddSoundObjBtn");
  QCursor::setPos(pressed.mapToGlobal(pressed.rect().center()));
  QTest::mousePress(&pressed, Qt::LeftButton, Qt::NoModifier, pressed.rect().center());
  EXPECT_EQ(log, KRNewLog{"new part 3 on the page"});
  EXPECT_FALSE(form.isVisible());

  // Let go off the dialog.
  Show();
  QCursor::setPos(form.mapToGlobal(QPoint(-50, -50)));
  QTest::mousePress(&pressed, Qt::LeftButton, Qt::NoModifier, pressed.rect().center());
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(form.isVisible());
}

// Keys reach the focused control only after the board window has seen them and left them.
TEST_F(KRNewTest, KeysGoToTheBoardWindowFirstWhicheverControlHasTheFocus) {
  Show();
  QWidget* focused = form.focusWidget();
  ASSERT_EQ(focused, &Control("CloseBtn"));
  QTest::keyClick(focused, Qt::Key_F5);
  Control<QCheckBox>("UseRecScreenDllgCBox").setFocus();
  QTest::keyClick(form.focusWidget(), Qt::Key_F6);
  EXPECT_EQ(shell.keys, (std::vector<uint16_t>{vkF(5), vkF(6)}));
  focused->setFocus();
  // Used up by the board: neither Escape nor Space reaches the dialog's Cancel.
  shell.eaten = vkEscape;
  QTest::keyClick(focused, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  shell.eaten = vkSpace;
  QTest::keyClick(focused, Qt::Key_Space);
  EXPECT_TRUE(form.isVisible());
  shell.eaten = 0;
  shell.keys.clear();
  QTest::keyClick(focused, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), 5);
  EXPECT_EQ(shell.keys, std::vector<uint16_t>{vkEscape}) << "seen once";
  Show();
  QTest::keyClick(form.focusWidget(), Qt::Key_Space);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), 5);
  EXPECT_TRUE(log.empty());
}

// The tool-bar buttons 31 to 38 (and the lesson-page button 75) click the dialog's controls on one
// hidden instance: nothing shows, the paste goes ahead without looking at the clipboard, and every part
// goes to the page.
TEST_F(KRNewTest, ToolBarButtonsClickTheHiddenInstanceOfTheDialog) {
  FormDialogsServices dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  TKRBtnConfigF config(engine);
  struct Case {
    uint8_t id;
    KRNewLog expected;
  };
  const Case cases[] = {
      {31, {"post 30"}},
      {32, {"deselect", "post 31"}},
      {33, {"deselect", "post 25"}},
      {34, {"new part 5 on the page"}},
      {35, {"new part 1 on the page"}},
      {36, {"new part 3 on the page"}},
      {37, {"new part 6 on the page"}},
      {38, {"new part 10 on the page"}},
  };
  ui.clipboardHasData = false;
  for (const Case& c : cases) {
    run.active = selected;
    log.clear();
    config.ExecuteButtonCommand(c.id);
    EXPECT_EQ(log, c.expected) << int{c.id};
  }
  int modal = 0;
  ui.onShowModal = [&](platform::WindowId window) {
    const QWidget* widget = platform::WidgetOf(window);
    EXPECT_EQ(widget ? widget->objectName().toStdString() : "?", "ActionPageF");
    ++modal;
    return int{platform::mrCancel};
  };
  config.ExecuteButtonCommand(75);
  EXPECT_EQ(modal, 1);
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(window->objectName() == "KRNewF" && window->isVisible());
  // A name the dialog has not does nothing.
  log.clear();
  dialogs.NewFormClick("CloseBtn");
  dialogs.NewFormClick("NoSuchBtn");
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace quillory
