/*
 * Mirrors hint text into a memo and passes keys typed there on to the board window. Qt events
 * drive it: the show, resize and move overrides call the base class first, then the form's
 * handlers, while an event filter on the memo sees each key press before the memo does. Key codes
 * travel by reference, and one that comes back as 0 counts as taken. Size corrections go through
 * ConstrainPosition, whose flag keeps it from re-entering itself.
 */
#include "shell/Hintwinf.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Mainforrun.h"

namespace quillory {
namespace {

// The client area the user has shrunk the window to when giving it up.
constexpr int32_t kShrunkAway = 9;

}  // namespace

THintWinF::THintWinF(TMainForRunF& window)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), Memo(new QPlainTextEdit(this)), window_(window) {
  setObjectName("THintWinF");
  setWindowTitle(QString::fromUtf8("ヒント"));
  resize(320, 160);
  Memo->setObjectName("Memo");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The user may shrink the window away (FormResize): nothing holds it open.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  Memo->setMinimumSize(0, 0);
  layout->addWidget(Memo);
  Memo->installEventFilter(this);
}

void THintWinF::ApplicationHint(const std::string& hint) {
  // A hint that arrives while the window is hidden is dropped, not stored; FormShow fills the memo
  // afresh.
  if (!isVisible()) return;
  Memo->setPlainText(QString::fromStdString(TrimmedText(hint)));
}

void THintWinF::SetTextSize(int32_t textSize) {
  QFont font = Memo->font();
  font.setPixelSize(textSize + 2);
  Memo->setFont(font);
}

// The window was made in the stay-on-top band: it only comes to the front.
void THintWinF::FormShow() {
  raise();
  Memo->setPlainText(toolTip());
}

void THintWinF::FormResize() {
  const QSize client = size();
  // Either side is enough: 200 x 9 gives the window up, 10 x 10 keeps it.
  if (client.width() > kShrunkAway && client.height() > kShrunkAway) return;
  hide();
  if (window_.HintLevel != 0) window_.SetHintLevel(0);
}

void THintWinF::MemoKeyDown(uint16_t& key, ShiftState shift) { window_.ForwardKeyDown(this, key, true, shift); }

void THintWinF::MemoKeyPress(uint16_t& key) { window_.ForwardKeyPress(this, key, false); }

void THintWinF::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void THintWinF::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Runs first, so that FormResize judges the size left after the correction.
  ConstrainPosition();
  FormResize();
}

void THintWinF::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  ConstrainPosition();
}

// A key the board took is not typed into the memo.
bool THintWinF::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Memo || event->type() != QEvent::KeyPress) return false;
  auto* press = static_cast<QKeyEvent*>(event);
  const ShiftState shift = platform::ShiftStateOf(press->modifiers(), QGuiApplication::mouseButtons());
  bool consumed = false;
  if (uint16_t key = platform::VirtualKeyOf(press->key(), press->modifiers()); key != 0) {
    MemoKeyDown(key, shift);
    consumed = key == 0;
  }
  // Characters are forwarded even when the key itself was taken; one zeroed value, key or
  // character, keeps the whole press from the memo.
  for (const char16_t c : platform::CharactersOf(press->key(), press->modifiers(), press->text())) {
    uint16_t character = c;
    MemoKeyPress(character);
    consumed = consumed || character == 0;
  }
  return consumed;
}

void THintWinF::ConstrainPosition() {
  if (constraining_) return;
  WindowPos pos{platform::IdOf(this), 0, x(), y(), width(), height(), SWP_NOZORDER};
  ConstrainWindowPos(pos);
  // Only a changed size is applied; a changed position in `pos` is ignored.
  if (pos.cx == width() && pos.cy == height()) return;
  // resize() can re-enter through resizeEvent, which would constrain again without this flag.
  constraining_ = true;
  resize(pos.cx, pos.cy);
  constraining_ = false;
}

}  // namespace quillory
