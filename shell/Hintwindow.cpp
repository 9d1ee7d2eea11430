/*
 * Shows the tooltips of the program's widgets as pop-up hints drawn by the program itself. An
 * application-wide event filter takes Qt's tooltip requests; each one reads the text, checks the
 * hint level and the delay, lays the lines out near the pointer and then shows the hint, drops it
 * or sets a retry timer for the rest of the delay. Pointer moves, buttons, keys and a hide timer
 * end a hint, all of them through the same cancel step. While the window in `HintWinF` is visible,
 * pop-ups hold back and the hovered widget's hint goes to that window instead.
 */
#include "shell/Hintwindow.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QString>
#include <cstdlib>

#include "board/Obj.h"
#include "core/Clock.h"
#include "platform/Textengine.h"
#include "platform/Uihost.h"
#include "run/Simmain.h"
#include "shell/Hintwinf.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr char kHintFontName[] = "ＭＳ Ｐゴシック";
// The class library asks for a hint this long after the pointer came to rest; the hint delay counts
// from the pointer's rest, so it is added to the time waited.
constexpr int32_t kHintPause = 200;
// The distance a move must go from the hint's point to end the hint at once.
constexpr int32_t kHintMoveSlack = 5;

// Without the cast, the bytes of multi-byte UTF-8 characters are negative where `char` is signed
// and would be trimmed away as blanks.
bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimmedEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlankChar(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

// The length of the line break at `i` (a line feed, or a backslash and "n"), 0 when there is none.
size_t HintBreakAt(std::string_view text, size_t i) {
  // `i` must lie inside the text. The caller skips as many bytes as are returned, so a backslash
  // and its "n" go together.
  if (text[i] == '\n') return 1;
  return text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n' ? 2 : 0;
}

std::string Utf8Of(const std::u32string& text) {
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Used both for measuring in `Advance` and for drawing in `paintEvent`; with different fonts the
// box would no longer fit its lines.
platform::TextFont HintFont(int32_t textSize) { return {kHintFontName, textSize}; }

// Qt asks for a tooltip once the pointer has rested this long over a widget.
class HintPauseStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return kHintPause;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// The cast finds a style already installed, so a second hint window does not wrap it again. The
// application takes ownership of the new style, which is built on the current style's name.
void UseHintPause() {
  if (dynamic_cast<HintPauseStyle*>(QApplication::style()) == nullptr)
    QApplication::setStyle(new HintPauseStyle(QApplication::style()->name()));
}

}  // namespace

// --- Hint texts ---

MarkedHint ReadHintText(std::string_view raw) {
  MarkedHint hint;
  switch (raw.empty() ? 0 : raw.front()) {
    case 7:
    case 9:
      hint.mark = HintMark::Marked;
      break;
    case 8:
    case 11:
      hint.mark = HintMark::MarkedWithMemo;
      break;
    case 12:
      hint.mark = HintMark::NoHint;
      // Leaves before the text is filled in: this marker turns the hint off whatever follows it.
      return hint;
    default:
      break;
  }
  // The marker is a control character: trimming takes it with the blanks around it.
  hint.text = TrimmedText(std::string(raw));
  return hint;
}

// Picks what a level shows of a hint. Level 1 shows only memo lines, 2 only marked hints, 3 only
// unmarked ones, 4 unmarked hints whole and memo lines of the others; 0 shows nothing and other
// values show the full text. A `NoHint` mark counts as level 0.
std::optional<std::string> HintForLevel(const MarkedHint& hint, int32_t level) {
  const auto memoLines = [&hint] {
    // Only a real line feed separates the memo here, not a backslash and "n". "Pen\nDraws" with a
    // line feed gives "Draws"; a text without one is returned whole.
    const size_t feed = hint.text.find('\n');
    return feed == std::string::npos ? hint.text : hint.text.substr(feed + 1);
  };
  switch (hint.mark == HintMark::NoHint ? 0 : level) {
    case 0:
      return std::nullopt;
    case 1:
      if (hint.mark == HintMark::MarkedWithMemo) return memoLines();
      return std::nullopt;
    case 2:
      if (hint.mark == HintMark::Unmarked) return std::nullopt;
      return hint.text;
    case 3:
      if (hint.mark != HintMark::Unmarked) return std::nullopt;
      return hint.text;
    case 4:
      if (hint.mark == HintMark::Unmarked) return hint.text;
      if (hint.mark == HintMark::MarkedWithMemo) return memoLines();
      return std::nullopt;
    default:
      return hint.text;
  }
}

// Cuts the text at the first blank line. In "Pen", break, space, break, "Draws", the second break
// finds `openBreak` still at 3 and the result is "Pen". Carriage returns count as blanks, so CR LF
// pairs work too. A text that opens with two breaks gives an empty result.
std::string FirstHintParagraph(std::string_view text) {
  std::optional<size_t> openBreak;  // where the last line break began, while only blanks followed it
  for (size_t i = 0; i < text.size();) {
    if (const size_t length = HintBreakAt(text, i); length != 0) {
      if (openBreak) return TrimmedEnd(text.substr(0, *openBreak));
      openBreak = i;
      i += length;
      continue;
    }
    // A readable character after a break means the next line belongs to the same paragraph.
    if (!IsBlankChar(text[i])) openBreak.reset();
    ++i;
  }
  return TrimmedEnd(text);
}

// Wraps by code points, not bytes, so no multi-byte character is split. A line ends wherever the
// next character would exceed `kHintWrapWidth`, even within a word.
HintLines LayOutHintText(std::string_view text, const HintAdvance& advance) {
  const std::u32string characters = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                                        .toStdU32String();
  HintLines out;
  std::u32string line;
  int32_t width = 0;
  const auto endLine = [&] {
    out.lines.push_back(Utf8Of(line));
    out.widest = std::max(out.widest, width);
    line.clear();
    width = 0;
  };
  for (size_t i = 0; i < characters.size(); ++i) {
    char32_t c = characters[i];
    const char32_t next = i + 1 < characters.size() ? characters[i + 1] : 0;
    // The line feed that follows ends the line; counting both would add an empty one. A lone
    // carriage return still breaks.
    if (c == U'\r' && next == U'\n') continue;
    if (c == U'\n' || c == U'\r' || (c == U'\\' && next == U'n')) {
      if (c == U'\\') ++i;
      endLine();
      continue;
    }
    if (c == U'\t') c = U' ';
    const int32_t step = std::max(advance(c), 0);
    // A character wider than the whole line still gets a line of its own rather than none.
    if (!line.empty() && width + step > kHintWrapWidth) endLine();
    line += c;
    width += step;
  }
  // Closes the last line, which has no break of its own; an empty text therefore gives one empty
  // line.
  endLine();
  return out;
}

TRect HintRect(const HintLines& lines, int32_t textSize) {
  const auto count = static_cast<int32_t>(lines.lines.size());
  // Leaves 4 pixels on both sides of the text, as `paintEvent` starts drawing at 4. For a widest
  // line of 100, text size 12 and two lines this is {8, 2, 116, 34}: 108 wide and 32 high.
  return {8, 2, lines.widest + 16, (textSize + 2) * count + 6};
}

TRect PlaceHintRect(const TRect& hint, int32_t cursorX, int32_t cursorY, const TRect& workArea) {
  TRect placed = Shifted(hint, cursorX, cursorY + 28);
  if (!workArea.IsEmpty()) {
    // The right and bottom edges are checked last, so a hint larger than the work area ends flush
    // with those and runs over at the left or top.
    if (placed.left < workArea.left) placed = Shifted(placed, workArea.left - placed.left, 0);
    if (placed.right > workArea.right) placed = Shifted(placed, workArea.right - placed.right, 0);
    if (placed.top < workArea.top) placed = Shifted(placed, 0, workArea.top - placed.top);
    if (placed.bottom > workArea.bottom) placed = Shifted(placed, 0, workArea.bottom - placed.bottom);
  }
  // Pushed back from both edges, the hint would lie under the pointer and goes to its left
  // instead. With the pointer at (1900, 1070) on a 1920 x 1080 work area, a 108 x 32 hint is moved
  // to left 1812, top 1048, and from there to left 1784, right 1892.
  if (placed.top < cursorY + 12 && placed.left < cursorX + 8)
    return {cursorX - hint.Width() - 8, placed.top, cursorX - 8, placed.bottom};
  return placed;
}

// --- The pop-up hint window ---

TMyHintWindow::TMyHintWindow(TMainForRunF& window)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), window_(window) {
  setObjectName("TMyHintWindow");
  // Keeps the keyboard focus where it is when a hint appears.
  setAttribute(Qt::WA_ShowWithoutActivating);
  RetryTimer.setSingleShot(true);
  connect(&RetryTimer, &QTimer::timeout, this, [this] { RetryTimerTimer(); });
  HideTimer.setSingleShot(true);
  connect(&HideTimer, &QTimer::timeout, this, [this] { HideTimerTimer(); });
  UseHintPause();
  // Installed on the application, the filter sees the events of widgets in other windows as well,
  // before they do.
  qApp->installEventFilter(this);
}

// Needs the application object to be alive still, so the hint window has to go first.
TMyHintWindow::~TMyHintWindow() { qApp->removeEventFilter(this); }

void TMyHintWindow::RequestHint(QWidget& source) {
  const std::string raw = source.toolTip().toStdString();
  // The class library asks again while the pointer rests on the same hint: the hint shown stays.
  if (isVisible() && source_ == &source && raw == shownRaw_) return;
  source_ = &source;
  // Stopped before the checks below, so that a retry set for an earlier request cannot fire after
  // this one is refused.
  RetryTimer.stop();
  if (!showHints_ || RefusedBySource(source)) return;
  const TRect rect = CalcHintRect(raw);
  // Empty means either that the delay is still running or that there is nothing to show; only the
  // first leaves a `delayRest_` to retry after.
  if (rect.IsEmpty()) {
    hide();
    if (delayRest_ > 0) RetryTimer.start(static_cast<int>(delayRest_));
    return;
  }
  shownRaw_ = raw;
  ActivateHint(rect);
}

TRect TMyHintWindow::CalcHintRect(const std::string& hint) {
  // Cleared first, so that the other early returns below do not start a retry.
  delayRest_ = 0;
  const MarkedHint read = ReadHintText(hint);
  if (read.mark == HintMark::NoHint) return {};
  Text = read.text;
  const int32_t level = EffectiveLevel();

  const uint32_t now = TickCount();
  if (RequestTick == 0) RequestTick = now;
  // Signed difference of unsigned ticks: it stays right when the tick counter wraps. `RequestTick`
  // is 0 while no wait is running.
  const int64_t waited = std::abs(static_cast<int64_t>(static_cast<int32_t>(now - RequestTick)));
  const TKRExeDM* engine = ExeDM();
  const int64_t delay = engine != nullptr ? engine->Settings.HintDelay : 0;
  // With a delay of 800, the first request has waited 0 and leaves a rest of 600; the retry then
  // finds 600 + 200 and goes on. Delays up to `kHintPause` show the hint on the first request.
  if (waited + kHintPause < delay) {
    delayRest_ = static_cast<uint32_t>(delay - kHintPause - waited);
    return {};
  }
  RequestTick = 0;

  if (HelpHintShown()) return {};
  const std::optional<std::string> shown = HintForLevel(read, level);
  if (!shown || HintsBlocked()) return {};

  const platform::Point cursor = platform::Ui().PointerPos();
  // This point is what `IsHintMsg` later measures pointer moves from.
  if (QPoint(cursor.x, cursor.y) != RememberedPoint) {
    RememberedPoint = QPoint(cursor.x, cursor.y);
    window_.hintAnchorX = -1000;
    RequestTick = 0;
  }
  Text = FirstHintParagraph(*shown);
  // A hint with nothing left to read shows no empty box.
  if (Text.empty()) return {};
  Lines = LayOutHintText(Text, [this](char32_t c) { return Advance(c); });
  platform::Rect work;
  GetMonitorRect(window_, window_.MonitorIndex, nullptr, &work);
  return PlaceHintRect(HintRect(Lines, window_.TextSize), cursor.x, cursor.y,
                       {work.left, work.top, work.right, work.bottom});
}

// Tells whether the event ends the hint, and resets the anchor and the remembered point on the
// way. `eventFilter` calls it only while a hint is visible.
bool TMyHintWindow::IsHintMsg(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseMove: {
      const QPoint at = static_cast<const QMouseEvent&>(event).globalPosition().toPoint();
      // Qt hands one move on to the parents of the widget it reached: the same point is no new move.
      if (at == lastMove_ || at == RememberedPoint) return false;
      lastMove_ = at;
      // Measured on each axis alone: 4 right and 4 down is not far, 5 right is.
      const bool far = std::abs(at.x() - RememberedPoint.x()) >= kHintMoveSlack ||
                       std::abs(at.y() - RememberedPoint.y()) >= kHintMoveSlack;
      if (far) window_.hintAnchorX = -1000;
      // Even a short move drops the point, so the next new move is measured from `kNoPoint`.
      RememberedPoint = QPoint(kNoPoint, kNoPoint);
      return far;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (!(static_cast<const QMouseEvent&>(event).button() &
            (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)))
        return false;
      window_.hintAnchorX = -1000;
      RememberedPoint = QPoint(kNoPoint, kNoPoint);
      return true;
    case QEvent::KeyPress:
      window_.hintAnchorX = -1000;
      return true;
    default:
      return false;
  }
}

void TMyHintWindow::CancelHint() {
  RetryTimer.stop();
  HideTimer.stop();
  hide();
}

// A plain flag, not a count: one call with true ends however many suspensions came before. It
// shows no hint by itself; the next request does.
void TMyHintWindow::SetShowHints(bool on) {
  showHints_ = on;
  if (!on) CancelHint();
}

void TMyHintWindow::RetryTimerTimer() {
  // Runs the whole request again, so a tooltip, level or block changed during the wait is taken
  // into account.
  if (source_ != nullptr && source_->isVisible()) RequestHint(*source_);
}

void TMyHintWindow::HideTimerTimer() {
  if (!isVisible()) return;
  // The timer may fire a little early; the ticks since showing decide, and the timer runs again
  // for what is left.
  const uint32_t shownFor = TickCount() - shownTick_;
  if (shownFor >= kHintHidePause)
    CancelHint();
  else
    HideTimer.start(static_cast<int>(kHintHidePause - shownFor));
}

bool TMyHintWindow::eventFilter(QObject* watched, QEvent* event) {
  // Window objects and other non-widgets pass through the application filter too, and the cast
  // below is valid only for widgets.
  if (!watched->isWidgetType() || watched == this) return false;
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::ToolTip:
      // A widget without a hint leaves the request to its parent, as Qt does.
      if (widget->toolTip().isEmpty()) return false;
      RequestHint(*widget);
      // Taking the event keeps Qt from showing its own tooltip as well. The other cases return
      // false, so widgets still get their input.
      return true;
    case QEvent::MouseMove:
      MirrorHint(widget);
      if (isVisible() && IsHintMsg(*event)) CancelHint();
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
      if (isVisible() && IsHintMsg(*event)) CancelHint();
      return false;
    case QEvent::ToolTipChange:
      // The board window sets its hint as it handles the move that came here first.
      if (widget == hovered_) MirrorHint(widget);
      return false;
    case QEvent::Leave:
      // Otherwise a hint could pop up for a widget the pointer has already left.
      if (widget == source_) RetryTimer.stop();
      return false;
    default:
      return false;
  }
}

void TMyHintWindow::paintEvent(QPaintEvent*) {
  if (HelpHintShown()) return;
  Painted = true;
  const platform::Point cursor = platform::Ui().PointerPos();
  window_.hintAnchorX = cursor.x;
  window_.hintAnchorY = cursor.y;
  QImage image(size(), QImage::Format_ARGB32);
  image.fill(palette().color(QPalette::ToolTipBase).rgb());
  {
    // The block ends this painter before the text engine writes to the image's pixels directly.
    QPainter frame(&image);
    frame.setPen(Qt::black);
    // Qt's outline reaches one pixel beyond the given size, hence the minus one.
    frame.drawRect(0, 0, width() - 1, height() - 1);
  }
  platform::TextSurface surface{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height()};
  const int32_t textSize = window_.TextSize;
  for (size_t i = 0; i < Lines.lines.size(); ++i)
    platform::DrawTextLine(surface, HintFont(textSize), 4, (textSize + 2) * static_cast<int32_t>(i) + 4,
                           Lines.lines[i], 0x000000);
  QPainter(this).drawImage(0, 0, image);
}

bool TMyHintWindow::HelpHintShown() const {
  return !ModeFlags().player && window_.HintWinF != nullptr && window_.HintWinF->isVisible();
}

int32_t TMyHintWindow::EffectiveLevel() const {
  if (HelpHintShown()) return 5;
  const int32_t level = window_.HintLevel;
  // Outside the player a level above 7 turns hints off, while 6 and 7 reach the default of
  // `HintForLevel` and show the full text.
  return !ModeFlags().player && level > 7 ? 0 : level;
}

bool TMyHintWindow::HintsBlocked() const {
  if (platform::Ui().MouseButtons() & 3) return true;
  if (const TSimMainF* run = SimMain(); run != nullptr && run->tickBusy) return true;
  const TKRExeDM* engine = ExeDM();
  return engine != nullptr && engine->InsertBusy;
}

bool TMyHintWindow::RefusedBySource(const QWidget& source) const {
  // `ShowHint` governs only widgets inside the board window; those of other windows are not
  // refused here.
  return source.window() == &window_ && !window_.ShowHint;
}

void TMyHintWindow::ActivateHint(const TRect& rect) {
  setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  // Makes `IsHintMsg` compare with this hint's point instead of the last move seen during an
  // earlier hint.
  lastMove_ = RememberedPoint;
  shownTick_ = TickCount();
  show();
  // If the window is already visible, `show` does nothing, and the new text needs a repaint.
  update();
  HideTimer.start(static_cast<int>(kHintHidePause));
}

// The class library takes the hint of the nearest widget up the parents that has one.
void TMyHintWindow::MirrorHint(QWidget* widget) {
  // Recorded even while nothing is mirrored, because the `ToolTipChange` case compares against it.
  hovered_ = widget;
  if (!HelpHintShown()) return;
  QString hint;
  for (QWidget* w = widget; w != nullptr && hint.isEmpty(); w = w->isWindow() ? nullptr : w->parentWidget())
    hint = w->toolTip();
  std::string text = hint.toStdString();
  // Passes on changes only. An empty hint is a change too, so leaving a widget with a hint reaches
  // the window.
  if (text == mirrored_) return;
  mirrored_ = std::move(text);
  window_.HintWinF->ApplicationHint(mirrored_);
}

int32_t TMyHintWindow::Advance(char32_t c) {
  const int32_t textSize = window_.TextSize;
  // Cached widths hold for one text size; a change of size empties the cache before it is looked
  // up.
  if (textSize != advanceSize_) {
    advances_.clear();
    advanceSize_ = textSize;
  }
  if (const auto found = advances_.find(c); found != advances_.end()) return found->second;
  const int32_t width = platform::TextWidth(HintFont(textSize), Utf8Of(std::u32string(1, c)));
  advances_.emplace(c, width);
  return width;
}

// --- The board window's share ---

void TMainForRunF::SuspendHints(bool suspend) {
  // Before `FormCreate` has made the hint window the call has no effect and is not remembered.
  if (HintWindow != nullptr) HintWindow->SetShowHints(!suspend);
}

void TMainForRunF::CancelHint() {
  if (HintWindow != nullptr) HintWindow->CancelHint();
}

// Pop-up hints give way to the window while it is open.
void TMainForRunF::ShowHelpHintWindow() {
  if (HintWinF == nullptr || ModeFlags().player) return;
  CancelHint();
  // Also brings the window back when it was minimized.
  HintWinF->showNormal();
  HintWinF->raise();
}

}  // namespace quillory
