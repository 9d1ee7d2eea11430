// The board window among the program's other windows, through the services the full program installs:
// the progress window over a minimised or hidden board, a board disabled or blocked by a modal window,
// the other forms a full-screen board closes and the topmost band it leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "board/Obj.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "dialogs/Texteditform.h"
#include "platform/Serviceslot.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Hintwinf.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::boardforms_test {
namespace {

constexpr char kBoardFile[] = QUILLORY_FIXTURES "/whiteboard/inked_board.bhn";

class BoardFormsTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    board_ = testing::OpenShownBoard(kBoardFile);
    ASSERT_TRUE(board_.has_value());
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  }
  void TearDown() override {
    SetProgressTitle("", false);
    ProgressGlobals().progressBusy = 0;
    board_.reset();
  }

  TMainForRunF& Window() { return *board_->window; }

  // Runs `code` with `parameter` as the update pass does.
  void Run(BoardCommand code, intptr_t parameter = 0) {
    Window().PostCommand(nullptr, parameter, code);
    const std::unique_ptr<TEventData> item = Window().Commands().TakeFirst();
    Window().RunCommand(*item);
  }

  std::optional<testing::ShownBoard> board_;
};

// --- The progress window and the board window ---

class ProgressOverBoardTest : public BoardFormsTest, public ::testing::WithParamInterface<bool> {};

// A phase that asks for the window at once shows it, but not over a minimised board; the bar follows.
TEST_P(ProgressOverBoardTest, TheProgressWindowShowsOnlyOverABoardThatIsNotMinimised) {
  const bool minimised = GetParam();
  if (minimised) Window().showMinimized();
  ASSERT_TRUE(platform::Ui().IsAppActive());
  SetProgressTitle("保存中", false);
  UpdateProgress("", -30);
  EXPECT_EQ(platform::Ui().ProgressVisible(), !minimised);
}

INSTANTIATE_TEST_SUITE_P(Board, ProgressOverBoardTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Minimised" : "Shown";
                         });

// A phase that held the board back (`EndProgressPhase` with true) gives it back enabled and shown.
TEST_F(BoardFormsTest, TheEndOfAPhaseThatHeldTheBoardEnablesAndShowsItAgain) {
  SetProgressTitle("読込中", false);
  UpdateProgress("", -50);
  ASSERT_TRUE(platform::Ui().ProgressVisible());
  Window().setEnabled(false);
  Window().hide();
  EndProgressPhase(true);
  EXPECT_TRUE(Window().isEnabled());
  EXPECT_TRUE(Window().isVisible());
  EXPECT_FALSE(platform::Ui().ProgressVisible());
}

// The next page waits while the board takes no input: disabled, or blocked by a modal window.
TEST_F(BoardFormsTest, TheNextPageWaitsWhileTheBoardIsDisabledOrBlocked) {
  enum class Hold { None, Disabled, ModalDialog, DialogOfAnotherWindow };
  struct Case {
    const char* name;
    Hold hold;
    bool turns;
  } cases[] = {{"Free", Hold::None, true},
               {"Disabled", Hold::Disabled, false},
               {"UnderAModalDialog", Hold::ModalDialog, false},
               {"BesideAnotherWindowsDialog", Hold::DialogOfAnotherWindow, true}};
  for (const Case& c : cases) {
    QWidget other;
    QDialog dialog(c.hold == Hold::DialogOfAnotherWindow ? &other : nullptr);
    if (c.hold == Hold::Disabled) Window().setEnabled(false);
    if (c.hold == Hold::ModalDialog || c.hold == Hold::DialogOfAnotherWindow) {
      dialog.setWindowModality(c.hold == Hold::ModalDialog ? Qt::ApplicationModal : Qt::WindowModal);
      if (c.hold == Hold::DialogOfAnotherWindow) other.show();
      dialog.show();
    }
    const int32_t page = board_->document->pageIndex;
    ExeDM()->NextPage();
    EXPECT_EQ(board_->document->pageIndex != page, c.turns) << c.name;
    dialog.hide();
    Window().setEnabled(true);
  }
}

// --- Other forms and the topmost band of a full-screen board ---

struct OtherFormsCase {
  const char* name;
  bool borderless, minimised;
  bool closes;
};

class OtherFormsTest : public BoardFormsTest, public ::testing::WithParamInterface<OtherFormsCase> {};

// The end of a part drag (command 13) closes the other shown and enabled forms of a borderless board that
// is not minimised; a disabled form, a pop-up menu and the help-hint window stay.
TEST_P(OtherFormsTest, TheEndOfAPartDragClosesTheOtherFormsOfAFullScreenBoard) {
  const OtherFormsCase& c = GetParam();
  if (c.borderless) Window().setWindowFlag(Qt::FramelessWindowHint, true);
  Window().show();
  if (c.minimised) Window().showMinimized();
  if (!Window().HintWinF) Window().HintWinF = std::make_unique<THintWinF>(Window());
  QWidget form(nullptr, Qt::Window);
  QDialog dialog;
  QWidget disabled(nullptr, Qt::Tool);
  QWidget popup(nullptr, Qt::Popup);
  disabled.setEnabled(false);
  for (QWidget* w :
       std::initializer_list<QWidget*>{&form, &dialog, &disabled, &popup, Window().HintWinF.get()})
    w->show();
  Run(BoardCommand::bcEndPartDrag);
  EXPECT_EQ(form.isVisible(), !c.closes);
  EXPECT_EQ(dialog.isVisible(), !c.closes);
  EXPECT_TRUE(disabled.isVisible());
  EXPECT_TRUE(Window().HintWinF->isVisible());
  Window().HintWinF->hide();
  popup.hide();
}

const OtherFormsCase kOtherFormsCases[] = {
    {"FullScreen", true, false, true},
    {"FullScreenMinimised", true, true, false},
    {"Bordered", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Boards, OtherFormsTest, ::testing::ValuesIn(kOtherFormsCases),
                         [](const ::testing::TestParamInfo<OtherFormsCase>& info) {
                           return info.param.name;
                         });

// A tool-bar button (command 59) takes a borderless board out of the topmost band, still shown where it
// was; a bordered board stays in it.
TEST_F(BoardFormsTest, AToolBarButtonTakesAFullScreenBoardOutOfTheTopmostBand) {
  // A button id no bar carries: the button itself does nothing.
  constexpr intptr_t kNoButton = 250;
  for (const bool borderless : {false, true}) {
    Window().setWindowFlag(Qt::FramelessWindowHint, borderless);
    Window().setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Window().show();
    const QRect before = Window().geometry();
    Run(BoardCommand::bcToolbarButton, kNoButton);
    EXPECT_EQ(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint), !borderless) << borderless;
    EXPECT_TRUE(Window().isVisible()) << borderless;
    EXPECT_EQ(Window().geometry(), before) << borderless;
  }
}

// --- A part action of the tool bar ---

// A part action (here: a new page) feeds a pointer move after the next repaint; one that comes in while
// the pen panel is up waits: no action runs over it.
TEST_F(BoardFormsTest, APartActionFeedsAMoveAfterTheRepaintAndWaitsWhileThePenPanelIsUp) {
  constexpr int32_t kNewPage = 6;
  TKRExeDM& engine = *ExeDM();
  const auto act = [&] {
    Window().Redraw().synthesiseMove = false;
    const int32_t pages = board_->document->PageCount();
    engine.PartEditPanel.PresetAction = kNewPage;
    engine.RunPartEditPanel(nullptr, 0);
    return std::pair{board_->document->PageCount() - pages, Window().Redraw().synthesiseMove};
  };
  EXPECT_EQ(act(), std::pair(1, true)) << "with no panel up";
  // The pen panel is made by its first showing (closed at once here), then put up without a modal loop.
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  closer.start();
  engine.ShowPenPanel();
  closer.stop();
  QWidget* panel = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "KRExePanelF") panel = w;
  ASSERT_NE(panel, nullptr);
  panel->show();
  EXPECT_EQ(act(), std::pair(0, false)) << "while the pen panel is up";
  panel->hide();
}

// --- The text editor's effect and frame buttons ---

bool IsEditorDialog(const QObject& w) {
  return w.objectName() == "EffectEditF" || w.objectName() == "TextBkColorEditF";
}

// The effect and frame dialogs shown while it lives, by name.
class ShownDialogs final : public QObject {
 public:
  ShownDialogs() { qApp->installEventFilter(this); }
  ~ShownDialogs() override { qApp->removeEventFilter(this); }
  ShownDialogs(const ShownDialogs&) = delete;
  ShownDialogs& operator=(const ShownDialogs&) = delete;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() && IsEditorDialog(*watched))
      names.push_back(watched->objectName());
    return false;
  }
  QStringList names;
};

struct EditorButtonCase {
  const char* name;
  bool effect;  // else the frame button
  bool busy;    // busy commands wait in the board window's queue
};

class EditorButtonTest : public BoardFormsTest, public ::testing::WithParamInterface<EditorButtonCase> {
 protected:
  // A host of its own: the program's host refuses modal windows for good once a test ended the session.
  platform::QtUiHost ui_;
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> uiSlot_{&ui_};
};

// While busy commands wait, the button's dialog opens at once; otherwise it comes through the queue.
TEST_P(EditorButtonTest, TheDialogOpensAtOnceWhileBusyCommandsWaitElseThroughTheQueue) {
  const EditorButtonCase& c = GetParam();
  TObj* text = TObj::CreateChild(*board_->document, "Text", kindText, -1);
  text->SetSize(200, 50, nullptr);
  text->SetObjText("text");
  DialogsService().ShowTextEditor(false, *text, ExeDM()->TextTemplatePart(), TRect{100, 100, 300, 150}, -2);
  TTextEditF* editor = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "TextEditF" && w->isVisible()) editor = static_cast<TTextEditF*>(w);
  ASSERT_NE(editor, nullptr);
  Window().Commands().commandBusy = c.busy;
  // Notes the dialog the button shows, and closes it whenever its modal loop lets the timer in.
  ShownDialogs shown;
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && IsEditorDialog(*w)) w->close();
  });
  closer.start();
  (c.effect ? editor->ConfigBtn : editor->TextBkColorEditBtn)->click();
  closer.stop();
  const QString opened = shown.names.isEmpty() ? QString() : shown.names.first();
  const BoardCommand code = c.effect ? BoardCommand::bcEffectEditor : BoardCommand::bcTextFrameEditor;
  const int32_t queued = Window().CountQueuedCommands(editor, reinterpret_cast<intptr_t>(text), code);
  EXPECT_EQ(queued, c.busy ? 0 : 1);
  EXPECT_EQ(opened.toStdString(), c.busy ? (c.effect ? "EffectEditF" : "TextBkColorEditF") : "");
  editor->hide();
  while (Window().Commands().TakeFirst()) {
  }
  Window().Commands().commandBusy = false;
}

const EditorButtonCase kEditorButtonCases[] = {
    {"EffectQueued", true, false},
    {"EffectAtOnce", true, true},
    {"FrameQueued", false, false},
    {"FrameAtOnce", false, true},
};

INSTANTIATE_TEST_SUITE_P(Buttons, EditorButtonTest, ::testing::ValuesIn(kEditorButtonCases),
                         [](const ::testing::TestParamInfo<EditorButtonCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace quillory::boardforms_test
