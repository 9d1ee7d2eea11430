// The board window's guards: its size and saved rectangle as it moves, the end of the desktop session,
// the text size of the tool windows, and the file dialogs as the modal window over the board.
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QSessionManager>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/Cmdline.h"
#include "core/Msgbox.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "platform/Sysfile.h"
#include "platform/qt/Qtuihost.h"
#include "run/Printform.h"
#include "shell/Hintwinf.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The smallest text size of the tool windows, and what a smaller one becomes.
constexpr int32_t kMinTextSize = 9, kDefaultTextSize = 15;
// The exit panel's answers.
constexpr int32_t kExitSave = 1, kExitCancelled = -1;

// Reports each file dialog of the program showing and hiding to the board window.
class FileDialogWatch final : public QObject {
 public:
  explicit FileDialogWatch(TMainForRunF& window) : window_(window) { qApp->installEventFilter(this); }
  ~FileDialogWatch() override { qApp->removeEventFilter(this); }
  FileDialogWatch(const FileDialogWatch&) = delete;
  FileDialogWatch& operator=(const FileDialogWatch&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow()) return false;
    if (event->type() == QEvent::Show)
      window_.FileOpenDialogShow(platform::IdOf(dialog));
    else
      window_.DialogClose();
    return false;
  }

 private:
  TMainForRunF& window_;
};

// The program's own window that a borderless board window must not rise above: the hint window, or a
// named borderless form.
bool IsOwnPanel(platform::WindowId window) {
  if (window == ShellService().HintWindowHandle()) return true;
  const std::optional<platform::FormInfo> form = platform::Ui().GetFormInfo(window);
  const QWidget* widget = platform::WidgetOf(window);
  return form && !form->name.empty() && widget != nullptr &&
         widget->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The desktop: the rectangle around every monitor; none while the system reports no monitor.
std::optional<TRect> DesktopRect() {
  const std::vector<platform::MonitorInfo> monitors = platform::Ui().Monitors();
  if (monitors.empty()) return std::nullopt;
  TRect desktop{monitors[0].bounds.left, monitors[0].bounds.top, monitors[0].bounds.right,
                monitors[0].bounds.bottom};
  for (const platform::MonitorInfo& m : monitors) {
    desktop.left = std::min(desktop.left, m.bounds.left);
    desktop.top = std::min(desktop.top, m.bounds.top);
    desktop.right = std::max(desktop.right, m.bounds.right);
    desktop.bottom = std::max(desktop.bottom, m.bounds.bottom);
  }
  return desktop;
}

// The save writes a board opened from a JPEG parts file or a recording file back into it; for any other
// board it asks for a name.
bool SavesWithoutAsking() {
  const std::string ext = platform::LowerExtension(CurrentDocumentPath());
  return ext == ".jpeg" || ext == ".jpg" || ext == ".krr";
}

}  // namespace

void TMainForRunF::WindowPosChanging(WindowPos& pos, const TRect& before) {
  const BoardModeFlags& flags = ModeFlags();
  if (flags.player && ShellService().PlayerControlBarInUse()) pos.cx = std::max(pos.cx, 300);
  pos.cx = std::max(pos.cx, minimumWidth());
  pos.cy = std::max(pos.cy, minimumHeight());
  if (const std::optional<TRect> desktop = DesktopRect()) {
    pos.cx = std::min(pos.cx, desktop->Width());
    pos.cy = std::min(pos.cy, desktop->Height());
  }

  TKRExeDM* engine = ExeDM();
  if (flags.BoardRunning && flags.EditingTools && engine != nullptr && windowState() == Qt::WindowNoState &&
      !Borderless() && !LayeredBoard && before.left < before.right)
    engine->Settings.WindowRect = before;

  // The host knows only this program's windows: an active window of another process is none.
  platform::UiHost& ui = platform::Ui();
  if (!Borderless() || (pos.flags & SWP_NOZORDER) != 0 || !ui.IsAppActive()) return;
  const platform::WindowId active = ui.ActiveWindow();
  if (active == 0 || active == platform::IdOf(this) || ui.FocusWindow() == 0 || !ui.IsWindowEnabled(active))
    return;
  if (IsOwnPanel(active)) pos.flags |= SWP_NOZORDER;
}

// Qt reports a move or resize once it is made: the guard sizes the window back into its limits, and a
// change that must keep the Z order puts the active panel back in front. The bounds the window has after
// the change are the ones kept: no later notice comes to keep them, so the bounds before it would leave
// the window's last place unsaved (the place the window manager first gave it, once the window is fitted
// again with its frame).
void TMainForRunF::GuardWindowPosition() {
  if (guardingPosition_) return;
  const TRect now = WindowBounds();
  WindowPos pos{platform::IdOf(this), 0, now.left, now.top, width(), height(), 0};
  WindowPosChanging(pos, now);
  guardingPosition_ = true;
  if (pos.cx != width() || pos.cy != height()) resize(pos.cx, pos.cy);
  if ((pos.flags & SWP_NOZORDER) != 0)
    if (QWidget* panel = platform::WidgetOf(platform::Ui().ActiveWindow())) panel->raise();
  guardingPosition_ = false;
}

void TMainForRunF::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  GuardWindowPosition();
}

void TMainForRunF::WatchSession() {
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    const bool mayAsk = manager.allowsInteraction();
    const bool ends = QueryEndSession(mayAsk);
    if (mayAsk) manager.release();
    if (!ends) manager.cancel();
  });
}

bool TMainForRunF::QueryEndSession(bool mayAsk) {
  if (!mayAsk) {
    if (!KeepBoardUnasked()) return false;
  } else if (BoardToKeep()) {
    const int32_t mode = ExeDM()->Settings.AutoSaveMode;
    if (mode == 1 || mode == 2) {
      if (!SaveUnderLastName()) return false;
    } else if (mode != 3) {
      const int32_t answer = DialogsService().ShowExitPanel();
      if (answer == kExitCancelled) return false;
      if (answer == kExitSave && !SaveUnderLastName()) return false;
    }
  }
  BoardClosing = true;
  if (RootDocument != nullptr) StopDocumentRun(*RootDocument);
  ModeFlags().BoardRunning = false;
  return true;
}

bool TMainForRunF::BoardToKeep() const {
  const BoardModeFlags& flags = ModeFlags();
  return !flags.player && flags.EditingTools && !flags.RunOnly && RootDocument != nullptr &&
         ExeDM() != nullptr;
}

bool TMainForRunF::KeepBoardUnasked(std::string* savedTo) {
  if (savedTo != nullptr) savedTo->clear();
  if (!BoardToKeep() || !ExeDM()->HasUnsavedChanges()) return true;
  const int32_t mode = ExeDM()->Settings.AutoSaveMode;
  if (mode == 3) return true;
  DocfilesServices& files = DocfilesService();
  std::string saved;
  if ((mode == 1 || mode == 2) && !files.LastSaveFileName().empty() && SavesWithoutAsking())
    saved = files.SaveFile();
  // Nobody can be asked: where the board's own file could not take the work, it goes under a dated
  // name as a board never saved does.
  if (saved.empty() && SaveUnderDatedName()) saved = CurrentDocumentPath();
  if (savedTo != nullptr) *savedTo = saved;
  return !saved.empty();
}

void TMainForRunF::SetTextSize(int32_t size) {
  TextSize = size < kMinTextSize ? kDefaultTextSize : size;
  if (HintWinF) HintWinF->SetTextSize(TextSize);
  DialogsService().SetHintEditTextSize(TextSize);
  if (auto* messages = dynamic_cast<TPrintF*>(PrintForm())) {
    QFont font = messages->Memo1->font();
    font.setPixelSize(TextSize);
    messages->Memo1->setFont(font);
  }
}

void TMainForRunF::WatchFileDialogs() { fileDialogWatch_ = std::make_unique<FileDialogWatch>(*this); }

void TMainForRunF::FileOpenDialogShow(platform::WindowId dialog) {
  PreviousModalWindow = TrackedModalWindow;
  TrackedModalWindow = dialog;
}

void TMainForRunF::DialogClose() { TrackedModalWindow = PreviousModalWindow; }

bool TMainForRunF::DisabledOrBlocked() const {
  if (!isEnabled()) return true;
  // A modal window blocks the whole program, or only the window that owns it.
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || modal == this) return false;
  if (modal->windowModality() == Qt::ApplicationModal) return true;
  const QWidget* owner = modal->parentWidget();
  return owner != nullptr && owner->window() == this;
}

void TMainForRunF::ShowAgain() {
  show();
  raise();
  activateWindow();
}

}  // namespace quillory
