#include "platform/qt/Qtuihost.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "platform/Clipboard.h"
#include "platform/qt/Desktopx11.h"
#include "platform/qt/Dropdata.h"
#include "platform/qt/Progressform.h"
#include "platform/qt/X11desktop.h"

namespace quillory::platform {
namespace {

// Whether `widget` is `window` or lies in it, in a window of its own included.
bool IsWithin(const QWidget* widget, const QWidget* window) {
  for (; widget != nullptr; widget = widget->parentWidget())
    if (widget == window) return true;
  return false;
}

QMessageBox::Icon IconOf(MsgType type) {
  switch (type) {
    case MsgType::Error:
      return QMessageBox::Critical;
    case MsgType::Information:
      return QMessageBox::Information;
    case MsgType::Warning:
      return QMessageBox::Warning;
    case MsgType::Confirmation:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return QMessageBox::Ok;
    case MsgButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesCancel:
      return QMessageBox::Yes | QMessageBox::Cancel;
    case MsgButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::YesNoYesToAll:
    case MsgButtons::YesNoAcceptAll:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll;
  }
  return QMessageBox::Ok;
}

int ModalResultOf(int standardButton) {
  switch (standardButton) {
    case QMessageBox::Ok:
      return mrOk;
    case QMessageBox::Yes:
      return mrYes;
    case QMessageBox::No:
      return mrNo;
    case QMessageBox::YesToAll:
      return mrYesToAll;
    default:
      return mrCancel;
  }
}

Rect RectOf(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

struct CursorShape {
  CursorId id;
  Qt::CursorShape shape;
};
constexpr CursorShape kCursorShapes[] = {
    {crArrow, Qt::ArrowCursor},
    {crHourGlass, Qt::WaitCursor},
    {crAppStart, Qt::BusyCursor},
    {crSizeAll, Qt::SizeAllCursor},
};

Qt::CursorShape ShapeOf(CursorId cursor) {
  for (const auto& c : kCursorShapes) {
    if (c.id == cursor) return c.shape;
  }
  return Qt::ArrowCursor;
}

// Calls a handler when its window is activated; a child of the window, so it dies with it.
class ActivationFilter final : public QObject {
 public:
  ActivationFilter(QWidget* window, std::function<void(WindowId)> handler)
      : QObject(window), handler_(std::move(handler)) {
    setObjectName("ActivationFilter");
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) handler_(IdOf(static_cast<QWidget*>(watched)));
    return false;
  }

 private:
  std::function<void(WindowId)> handler_;
};

bool Framed(const QWidget& window) { return FrameGeometry(window) != window.geometry(); }

// The window is on the screen: the window manager has mapped it where it lets it be.
bool Exposed(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle != nullptr && handle->isExposed();
}

// Fits its window again once the window manager has framed it, which moves or resizes the window; a
// child of the window, so it dies with it. A window shown again reads the frame of its last showing
// until then, which may not be the one it gets: placed with it before it is mapped, it can land where
// the window manager moves it. A window mapped where it asked to be gets no move at all: its frame is
// read from its exposure on, for a short while, and a frame found past the work area in that while is
// fitted again. It serves one showing: hiding the window ends it, and so does a newer fit asked for, a
// fit already queued included.
class FrameWatch final : public QObject {
 public:
  FrameWatch(QWidget* window, std::function<void()> fit)
      : QObject(window), window_(window), staleFrame_(Framed(*window) && !Exposed(*window)), fit_(std::move(fit)) {
    setObjectName("FrameWatch");
    window->installEventFilter(this);
    handle_ = window->windowHandle();
    if (handle_ != nullptr) handle_->installEventFilter(this);
    // Asked for once the window is on the screen, its exposure has come already.
    if (Exposed(*window)) WatchAWhile();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide) {
      Finish();
      return false;
    }
    if (type == QEvent::Expose && Exposed(*window_)) WatchAWhile();
    if ((type == QEvent::Move || type == QEvent::Resize) && Framed(*window_) && (fits_ == 0 || OffWorkArea()))
      QueueFit();
    return false;
  }

 protected:
  void timerEvent(QTimerEvent*) override {
    // The first frame of a first showing counts as soon as it is read; after that, and for a window shown
    // again, only a frame the window manager left past the work area does.
    if (Framed(*window_) && ((fits_ == 0 && !staleFrame_) || OffWorkArea())) QueueFit();
    if (++polls_ < kFramePolls) return;
    killTimer(pollTimer_);
    pollTimer_ = 0;
    if (fits_ > 0) Finish();
  }

 private:
  static constexpr int kFramePollMs = 50, kFramePolls = 40, kMostFits = 3;

  bool OffWorkArea() const {
    const QScreen* screen = window_->screen();
    return screen != nullptr && !screen->availableGeometry().contains(FrameGeometry(*window_));
  }
  void WatchAWhile() {
    polls_ = 0;
    if (pollTimer_ == 0) pollTimer_ = startTimer(kFramePollMs);
  }
  void QueueFit() {
    if (fitQueued_) return;
    fitQueued_ = true;
    // Outside the window system's event: the fit moves and resizes the window itself.
    QMetaObject::invokeMethod(
        this,
        [this] {
          fitQueued_ = false;
          fit_();
          if (++fits_ >= kMostFits) Finish();
          else WatchAWhile();  // where the window manager puts it after this fit
        },
        Qt::QueuedConnection);
  }
  void Finish() {
    window_->removeEventFilter(this);
    if (handle_ != nullptr) handle_->removeEventFilter(this);
    if (pollTimer_ != 0) killTimer(pollTimer_);
    pollTimer_ = 0;
    deleteLater();
  }

  QWidget* window_;
  QPointer<QWindow> handle_;
  const bool staleFrame_;  // the frame read when it was asked for is its last showing's
  int pollTimer_ = 0, polls_ = 0, fits_ = 0;
  bool fitQueued_ = false;
  std::function<void()> fit_;
};

// Closing a box, by its window frame or Escape, answers Cancel whatever buttons it has.
class CloseAsCancel final : public QObject {
 public:
  explicit CloseAsCancel(QMessageBox* box) : QObject(box), box_(box) { box->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    const bool escape =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (event->type() != QEvent::Close && !escape) return false;
    box_->done(QMessageBox::Cancel);
    return true;
  }

 private:
  QMessageBox* box_;
};

// Latches the mouse buttons pressed in any window of the program until they are taken.
class ButtonPressLatch final : public QObject {
 public:
  explicit ButtonPressLatch(QCoreApplication* app) : QObject(app) {
    setObjectName("ButtonPressLatch");
    app->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
      pressed |= b == Qt::LeftButton ? 1u : b == Qt::RightButton ? 2u : b == Qt::MiddleButton ? 4u : 0u;
    }
    return false;
  }
  uint32_t pressed = 0;
};

// Ends the hold on the mouse of a window that a modal window blocks, however that window runs its loop:
// the hold would take every click from the modal window. The hold is not taken back when the modal window
// closes; whoever took it gives it up as before.
class ModalGrabRelease final : public QObject {
 public:
  explicit ModalGrabRelease(QCoreApplication* app) : QObject(app) {
    setObjectName("ModalGrabRelease");
    app->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WindowBlocked) return false;
    QWidget* grabber = QWidget::mouseGrabber();
    if (grabber == nullptr) return false;
    const QWidget* window = grabber->window();
    if (watched == window || watched == window->windowHandle()) grabber->releaseMouse();
    return false;
  }
};

// The cursor id last given to a widget, kept beside it because Qt cannot tell "unset" for windows.
constexpr char kCursorProperty[] = "quilloryCursor";

// Windows system colour indices that a Qt palette role answers.
struct PaletteColor {
  int index;
  QPalette::ColorRole role;
};
constexpr PaletteColor kPaletteColors[] = {
    {5, QPalette::Base},         {8, QPalette::Text},
    {13, QPalette::Highlight},   {14, QPalette::HighlightedText},
    {15, QPalette::Button},      {16, QPalette::Dark},
    {18, QPalette::ButtonText},  {20, QPalette::Light},
    {21, QPalette::Shadow},      {22, QPalette::Midlight},
    {23, QPalette::ToolTipText}, {24, QPalette::ToolTipBase},
};

}  // namespace

std::string ToDisplayText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

WindowId IdOf(const QWidget* widget) { return reinterpret_cast<WindowId>(widget); }

QWidget* WidgetOf(WindowId window) {
  if (window == 0) return nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    if (IdOf(w) == window) return w;
  }
  return nullptr;
}

QRect FrameGeometry(const QWidget& window) {
  // Qt reads the frame from the window's parents, and can keep a reading taken before the window manager
  // finished framing the window: the manager's own report holds where it gives one.
  if (window.isWindow()) {
    if (const std::optional<std::array<int32_t, 4>> extents = X11FrameExtents(window.internalWinId())) {
      const auto [left, right, top, bottom] = *extents;
      return window.geometry().adjusted(-left, -top, right, bottom);
    }
  }
  const QRect frame = window.frameGeometry();
  return frame.contains(window.geometry()) ? frame : window.geometry();
}

QtUiHost::QtUiHost() = default;
QtUiHost::~QtUiHost() = default;

WindowId QtUiHost::CreateMessageBox(MsgType type, MsgButtons buttons, const std::string& text) {
  auto box = std::make_unique<QMessageBox>(IconOf(type), QApplication::applicationDisplayName(),
                                           QString::fromStdString(ToDisplayText(text)), ButtonsOf(buttons));
  new CloseAsCancel(box.get());  // owned by the box
  if (buttons == MsgButtons::YesNoAcceptAll) box->button(QMessageBox::YesToAll)->setText(QStringLiteral("すべて受け入れる(&A)"));
  box->ensurePolished();
  box->adjustSize();
  const WindowId id = IdOf(box.get());
  boxes_[id] = {std::move(box), buttons};
  return id;
}

void QtUiHost::SetMessageBoxText(WindowId window, const std::string& text) {
  auto it = boxes_.find(window);
  if (it == boxes_.end()) return;
  QMessageBox& box = *it->second.box;
  // An open box takes the size of its new text at once, growing from its top-left corner.
  box.setText(QString::fromStdString(ToDisplayText(text)));
  if (!box.isVisible()) {
    box.adjustSize();
    return;
  }
  const QScreen* screen = box.screen();
  if (screen == nullptr) return;
  constexpr int kMargin = 8;
  const QRect area = screen->availableGeometry().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  const QRect frame = FrameGeometry(box);
  const int dx = std::max(area.left() - frame.left(), std::min(0, area.right() - frame.right()));
  const int dy = std::max(area.top() - frame.top(), std::min(0, area.bottom() - frame.bottom()));
  if (dx != 0 || dy != 0) box.move(box.pos() + QPoint(dx, dy));
}

void QtUiHost::PrepareMessageBox(MsgType type, MsgButtons buttons, const std::string& text) {
  DestroyWindow(CreateMessageBox(type, buttons, text));
}

int QtUiHost::ShowModal(WindowId window) {
  auto it = boxes_.find(window);
  if (it != boxes_.end()) {
    const MsgButtons buttons = it->second.buttons;
    if (refusing_) return RefusingAnswer(buttons);
    QMessageBox& box = *it->second.box;
    const int chosen = ExecInFront(box);
    if (refusing_) return RefusingAnswer(buttons);
    return box.clickedButton() ? ModalResultOf(chosen) : mrCancel;
  }
  if (auto* dialog = qobject_cast<QDialog*>(WidgetOf(window))) {
    if (refusing_) return mrCancel;
    const int result = ExecInFront(*dialog);
    return refusing_ ? mrCancel : result;
  }
  return mrCancel;
}

// A window manager stacks the stay-on-top band above every other window, so a modal window outside it
// would open under an open tool window and hide its own buttons there. It keeps the band only for its loop:
// a form shown again without a loop stands where it always stood.
int QtUiHost::ExecInFront(QDialog& dialog) {
  const bool onTop = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  if (!onTop) SetStayOnTop(IdOf(&dialog), true);
  const ModalLoop loop(modalDepth_);
  const int result = dialog.exec();
  if (!onTop) SetStayOnTop(IdOf(&dialog), false);
  return result;
}

void QtUiHost::RefuseModalWindows() {
  refusing_ = true;
  // Each window's modal loop returns once the stack of loops above it has unwound.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || !window->isModal()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(window))
      dialog->reject();
    else
      window->close();
  }
}

void QtUiHost::DestroyWindow(WindowId window) { boxes_.erase(window); }

Rect QtUiHost::WindowRect(WindowId window) {
  QWidget* w = WidgetOf(window);
  return w ? RectOf(FrameGeometry(*w)) : Rect{};
}

void QtUiHost::MoveWindow(WindowId window, int32_t x, int32_t y) {
  if (QWidget* w = WidgetOf(window)) w->move(x, y);
}

// Forms change this while they are shown. setWindowFlags would make a shown window anew, hidden: a modal
// form would then run its loop out of sight, where nothing can close it. A made window takes the flag as
// it stands.
void QtUiHost::SetStayOnTop(WindowId window, bool onTop) {
  QWidget* w = WidgetOf(window);
  if (!w) return;
  QWindow* made = w->windowHandle();
  if (!made) {
    w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    return;
  }
  w->overrideWindowFlags(w->windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop));
  made->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void QtUiHost::SetActivationHandler(WindowId window, std::function<void(WindowId)> handler) {
  QWidget* w = WidgetOf(window);
  if (!w) return;
  delete w->findChild<ActivationFilter*>("ActivationFilter", Qt::FindDirectChildrenOnly);
  if (handler) new ActivationFilter(w, std::move(handler));  // owned by the window
}

void QtUiHost::RefitWhenFramed(WindowId window, std::function<void()> fit) {
  QWidget* w = WidgetOf(window);
  if (!w) return;
  delete w->findChild<FrameWatch*>("FrameWatch", Qt::FindDirectChildrenOnly);
  if (!Framed(*w) || !Exposed(*w)) new FrameWatch(w, std::move(fit));  // owned by the window
}

Point QtUiHost::PointerPos() {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

std::vector<MonitorInfo> QtUiHost::Monitors() {
  std::vector<MonitorInfo> monitors;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) monitors.push_back({RectOf(primary->geometry()), RectOf(primary->availableGeometry())});
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary)
      monitors.push_back({RectOf(screen->geometry()), RectOf(screen->availableGeometry())});
  }
  return monitors;
}

std::vector<DesktopWindow> QtUiHost::DesktopWindows() {
  if (std::optional<std::vector<DesktopWindow>> x11 = X11DesktopWindows()) return std::move(*x11);
  // Elsewhere Qt tells of this program's windows only; other programs' windows stay unknown.
  std::vector<DesktopWindow> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    windows.push_back({IdOf(w), static_cast<int64_t>(getpid()), w->isVisible(),
                       (w->windowFlags() & Qt::WindowStaysOnTopHint) != 0, w->windowTitle().toStdString(),
                       RectOf(w->frameGeometry()), RectOf(w->geometry())});
  }
  return windows;
}

bool QtUiHost::ActivateDesktopWindow(WindowId window) { return X11ActivateWindow(window); }

bool QtUiHost::PressDesktopKey(uint16_t key) { return X11PressKey(key); }

bool QtUiHost::ResizeDesktopWindow(WindowId window, int32_t width, int32_t height) {
  return X11ResizeWindow(window, width, height);
}

WindowId QtUiHost::ActiveWindow() { return IdOf(QApplication::activeWindow()); }

// --- Mouse buttons (the message window) ---
uint32_t QtUiHost::MouseButtons() {
  const Qt::MouseButtons held = QGuiApplication::mouseButtons();
  // A button held over another program's window (a click through a see-through board) counts too.
  return (held & Qt::LeftButton ? 1u : 0u) | (held & Qt::RightButton ? 2u : 0u) |
         (held & Qt::MiddleButton ? 4u : 0u) | DesktopButtonsHeld();
}

// --- Screen pixels ---
// The offscreen platform and desktops that refuse to be read give an empty grab: nothing is sampled then.
std::optional<uint32_t> QtUiHost::ScreenPixel(int32_t x, int32_t y) {
  if (QGuiApplication::screenAt(QPoint(x, y)) == nullptr) return std::nullopt;
  ScreenGrab grab;
  if (!GrabScreen({x, y, x + 1, y + 1}, grab)) return std::nullopt;
  return grab.pixels[0];
}

bool QtUiHost::GrabScreen(const Rect& area, ScreenGrab& out) {
  constexpr int32_t kMaxSide = 16384;
  const int32_t width = area.Width(), height = area.Height();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
  const QRect wanted(area.left, area.top, width, height);
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::black);
  bool any = false;
  {
    QPainter painter(&picture);
    for (QScreen* screen : QGuiApplication::screens()) {
      const QRect part = wanted.intersected(screen->geometry());
      if (part.isEmpty()) continue;
      const QPoint local = part.topLeft() - screen->geometry().topLeft();
      const QImage shot = screen->grabWindow(0, local.x(), local.y(), part.width(), part.height()).toImage();
      if (shot.isNull()) continue;
      painter.drawImage(QRect(part.topLeft() - wanted.topLeft(), part.size()), shot);
      any = true;
    }
  }
  if (!any) return false;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t row = 0; row < height; ++row) {
    const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(row));
    uint32_t* target = out.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int32_t col = 0; col < width; ++col) target[col] = line[col] & 0xFFFFFFu;
  }
  return true;
}

uint32_t QtUiHost::TakeDesktopPresses(uint32_t which) {
  return WatchDesktopPresses() ? TakeWatchedPresses(which) : 0;
}

bool QtUiHost::IsTaskBarAt(Point at) { return IsDockWindowAt(at.x, at.y); }

uint32_t QtUiHost::TakeMouseButtonPresses(uint32_t buttons) {
  if (pressLatch_.isNull()) {
    if (QCoreApplication::instance() == nullptr) return 0;
    pressLatch_ = new ButtonPressLatch(QCoreApplication::instance());  // owned by the application
  }
  auto* latch = static_cast<ButtonPressLatch*>(pressLatch_.data());
  const uint32_t taken = latch->pressed & buttons;
  latch->pressed &= ~buttons;
  return taken;
}

bool QtUiHost::IsAppActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

WindowId QtUiHost::FocusWindow() { return IdOf(QApplication::focusWidget()); }

bool QtUiHost::IsWindowEnabled(WindowId window) {
  QWidget* w = WidgetOf(window);
  return w && w->isEnabled();
}

WindowId QtUiHost::WindowOwner(WindowId window) {
  QWidget* w = WidgetOf(window);
  return w ? IdOf(w->parentWidget()) : 0;
}

std::optional<FormInfo> QtUiHost::GetFormInfo(WindowId window) {
  QWidget* w = WidgetOf(window);
  if (!w || !w->isWindow()) return std::nullopt;
  return FormInfo{w->minimumWidth(), w->minimumHeight(), (w->windowFlags() & Qt::WindowStaysOnTopHint) != 0,
                  w->objectName().toStdString(), IdOf(w->parentWidget())};
}

uint32_t QtUiHost::SystemColor(int index) {
  for (const auto& p : kPaletteColors) {
    if (p.index == index) {
      const QColor c = QApplication::palette().color(p.role);
      return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
             static_cast<uint32_t>(c.blue()) << 16;
    }
  }
  return DefaultSystemColor(index);
}

void QtUiHost::SetScreenCursor(CursorId cursor) {
  if (cursor == crDefault) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  } else if (QApplication::overrideCursor()) {
    QApplication::changeOverrideCursor(CursorOf(cursor));
  } else {
    QApplication::setOverrideCursor(CursorOf(cursor));
  }
}

CursorId QtUiHost::WindowCursor(WindowId window) {
  QWidget* w = WidgetOf(window);
  return w ? w->property(kCursorProperty).toInt() : crDefault;
}

void QtUiHost::SetWindowCursor(WindowId window, CursorId cursor) {
  QWidget* w = WidgetOf(window);
  if (!w) return;
  w->setProperty(kCursorProperty, cursor);
  if (cursor == crDefault) {
    w->unsetCursor();
  } else {
    w->setCursor(CursorOf(cursor));
  }
}

void QtUiHost::RegisterCursor(CursorId cursor, const CursorPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.argb.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    return;
  QImage image(picture.width, picture.height, QImage::Format_ARGB32);
  for (int32_t y = 0; y < picture.height; ++y)
    std::memcpy(image.scanLine(y), picture.argb.data() + static_cast<size_t>(y) * picture.width,
                static_cast<size_t>(picture.width) * 4);
  cursors_[cursor] = QCursor(QPixmap::fromImage(image), picture.hotX, picture.hotY);
}

QCursor QtUiHost::CursorOf(CursorId cursor) const {
  const auto it = cursors_.find(cursor);
  return it != cursors_.end() ? it->second : QCursor(ShapeOf(cursor));
}

WindowId QtUiHost::MouseCapture() { return IdOf(QWidget::mouseGrabber()); }

void QtUiHost::CaptureMouse(WindowId window) {
  // Only a shown widget can hold the capture, and none that an open modal window blocks: its hold would
  // take every click from the modal window.
  QWidget* w = WidgetOf(window);
  const QWidget* modal = QApplication::activeModalWidget();
  if (!w || !w->isVisible() || (modal != nullptr && !IsWithin(w, modal))) return;
  if (!modalGrabRelease_) modalGrabRelease_ = new ModalGrabRelease(QCoreApplication::instance());
  w->grabMouse();
}

void QtUiHost::ReleaseMouseCapture() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

TProgressF& QtUiHost::Progress() {
  if (!progress_) progress_ = std::make_unique<TProgressF>();
  return *progress_;
}

WindowId QtUiHost::ProgressWindow() { return IdOf(&Progress()); }

WindowId QtUiHost::ProgressCancelBtn() { return IdOf(Progress().CancelBtn); }

bool QtUiHost::ProgressVisible() { return progress_ && progress_->isVisible(); }

void QtUiHost::ShowProgress(const Rect& workArea) { Progress().FormShow(workArea); }

void QtUiHost::HideProgress() {
  if (progress_) progress_->hide();
}

void QtUiHost::CloseProgress() {
  progress_.reset();
  labelText_.clear();
}

void QtUiHost::SetProgressCaption(const std::string& caption) {
  Progress().setWindowTitle(QString::fromStdString(caption));
}

std::string QtUiHost::ProgressLabel() { return labelText_; }

void QtUiHost::SetProgressLabel(const std::string& text) {
  labelText_ = text;
  Progress().Label1->setText(QString::fromStdString(ToDisplayText(text)));
}

void QtUiHost::SetProgressBar(int position) {
  Progress().ProgressBar1->setValue(std::clamp(position, 0, 100));
}

void QtUiHost::SetProgressHeight(int height) { Progress().SetOuterHeight(height); }

void QtUiHost::RepaintProgress(bool withBar) {
  if (!progress_) return;
  progress_->Label1->repaint();
  if (withBar) progress_->ProgressBar1->repaint();
}

void QtUiHost::SetCancelBtn(bool visible, bool enabled) {
  QPushButton* button = Progress().CancelBtn;
  button->setVisible(visible);
  button->setEnabled(enabled);
}

bool QtUiHost::CancelBtnVisible() { return progress_ && !progress_->CancelBtn->isHidden(); }

bool QtUiHost::CancelBtnEnabled() { return !progress_ || progress_->CancelBtn->isEnabled(); }

void QtUiHost::ProcessMessages() { QApplication::processEvents(); }

bool QtUiHost::ClipboardHasData() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data != nullptr && OffersPasteable(*data);
}

std::string QtUiHost::ClipboardRtf() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat("text/rtf")) return {};
  const QByteArray rtf = data->data("text/rtf");
  return rtf.toStdString();
}

std::vector<std::string> QtUiHost::ClipboardFiles() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data ? ReadDropData(*data).files : std::vector<std::string>();
}

std::string QtUiHost::ClipboardPlainText() { return QApplication::clipboard()->text().toStdString(); }

void QtUiHost::SetClipboardRichText(const std::string& rtf, const std::string& plain) {
  auto data = std::make_unique<QMimeData>();
  data->setData("text/rtf", QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  data->setText(QString::fromStdString(plain));
  QApplication::clipboard()->setMimeData(data.release());  // the clipboard takes ownership
}

std::string QtUiHost::ClipboardMetafile() { return ClipboardMetafileBytes(); }

void QtUiHost::SetClipboardCopy(const ClipboardCopy& copy) { PutOnClipboard(copy); }

ClipboardOffer QtUiHost::ClipboardContent() { return ReadClipboard(); }

}  // namespace quillory::platform
