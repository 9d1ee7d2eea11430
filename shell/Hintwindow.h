// `TMyHintWindow`, the program's pop-up hint: an application event filter hands it every tooltip request,
// and it shows the requesting widget's hint filtered by the board window's hint level, after the board
// settings' hint delay, cut to its first paragraph and wrapped at 320 pixels, beside the cursor.
//
// The text rules come first and touch no widget, so that they can be tried alone.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Rect.h"

namespace quillory {

class TMainForRunF;

// --- Hint texts ---

// What the first character of a hint says. Part hints are marked (7, 8, 9, 11); 8 and 11 carry a memo
// after their name line; 12 asks for no hint at all.
enum class HintMark { Unmarked, Marked, MarkedWithMemo, NoHint };

struct MarkedHint {
  HintMark mark = HintMark::Unmarked;
  std::string text;  // without the marker, trimmed of blanks and control characters at both ends
};

// Reads the marker of a raw hint text and trims the text.
MarkedHint ReadHintText(std::string_view raw);

// What pop-up level `level` shows of `hint`, nullopt for nothing: 0 nothing; 1 only the memo lines of
// hints marked with a memo; 2 only marked hints; 3 only unmarked hints; 4 unmarked hints, and the memo
// lines of hints marked with a memo; any other level every hint whole. Dropping the name line deletes
// everything up to and including the first line feed.
std::optional<std::string> HintForLevel(const MarkedHint& hint, int32_t level);

// The text up to its first blank line (two line breaks, a line feed or a backslash and "n" each, with
// nothing above a space between them), trimmed at its end.
std::string FirstHintParagraph(std::string_view text);

// The width hint lines wrap at, in pixels.
inline constexpr int32_t kHintWrapWidth = 320;

// The lines as the hint window draws them, and the width of the widest.
struct HintLines {
  std::vector<std::string> lines;
  int32_t widest = 0;
};
// The advance of one character in pixels.
using HintAdvance = std::function<int32_t(char32_t)>;
// Breaks the text at line feeds (a carriage return before one is dropped, a lone one breaks too) and at
// a backslash and "n"; a tab counts as a space; a line that would grow wider than 320 pixels breaks
// before the character that makes it so, but every line keeps at least one character.
HintLines LayOutHintText(std::string_view text, const HintAdvance& advance);

// The hint's rectangle before placement: (8, 2, widest + 16, (textSize + 2) × lines + 6).
TRect HintRect(const HintLines& lines, int32_t textSize);

// The hint's screen rectangle for cursor (x, y): the rectangle moved to 28 pixels below the cursor and
// pushed into `workArea` from the left, the right, the top and the bottom in turn. When it would then
// cover the cursor (top above y + 12 and left left of x + 8) it opens to the left of the cursor instead,
// its right edge 8 pixels before it, keeping the pushed top and bottom.
TRect PlaceHintRect(const TRect& hint, int32_t cursorX, int32_t cursorY, const TRect& workArea);

// --- The pop-up hint window ---

class TMyHintWindow final : public QWidget {
 public:
  // A hidden frameless tooltip window for `window`'s program; filters the application's events until it
  // is destroyed.
  explicit TMyHintWindow(TMainForRunF& window);
  ~TMyHintWindow() override;
  TMyHintWindow(const TMyHintWindow&) = delete;
  TMyHintWindow& operator=(const TMyHintWindow&) = delete;

  // The hint of `source` (its tooltip) is asked for at the cursor: shown, refused, or retried once the
  // hint delay has passed.
  void RequestHint(QWidget& source);
  // The screen rectangle `hint` shows in at the cursor, empty when it shows nothing now. Keeps the text
  // to draw and the cursor point it was worked out at; starts the hint delay on a first request.
  TRect CalcHintRect(const std::string& hint);
  // Whether `event` ends the hint shown: a move of 5 pixels or more from the point the hint was worked
  // out at (a smaller one only forgets the point, so the next move ends it), a button press or a key.
  bool IsHintMsg(const QEvent& event);
  // Closes the hint and drops a pending retry.
  void CancelHint();
  // The application's hints on or off (`TMainForRunF::SuspendHints`); off closes the hint shown.
  void SetShowHints(bool on);
  // The timers' handlers: a retry of the last request, and the end of the 30-second hide pause.
  void RetryTimerTimer();
  void HideTimerTimer();

  // The text drawn, its lines, and the cursor point the hint was worked out at ((-10000, -10000): none).
  std::string Text;
  HintLines Lines;
  QPoint RememberedPoint{kNoPoint, kNoPoint};
  // The tick of the first request since the last hint shown; 0 when none.
  uint32_t RequestTick = 0;
  // Set once the window painted a hint: the window-position rule keeps it above the board.
  bool Painted = false;
  // Waiting for the hint delay: the retry comes in `RetryTimer`'s interval.
  QTimer RetryTimer;
  QTimer HideTimer;

  static constexpr int32_t kNoPoint = -10000;
  // How long a hint stays when nothing ends it.
  static constexpr uint32_t kHintHidePause = 30000;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool HelpHintShown() const;
  int32_t EffectiveLevel() const;
  // Whether the left or right button is down, the run engine is in a step or a part is being inserted.
  bool HintsBlocked() const;
  bool RefusedBySource(const QWidget& source) const;
  void ActivateHint(const TRect& rect);
  // The help-hint window mirrors the hint of the widget under the pointer.
  void MirrorHint(QWidget* widget);
  int32_t Advance(char32_t c);

  TMainForRunF& window_;
  bool showHints_ = true;
  // The hint delay's rest when the last calculation waited for it, else 0.
  uint32_t delayRest_ = 0;
  uint32_t shownTick_ = 0;
  QPointer<QWidget> source_;
  // The widget the pointer moved over last.
  QPointer<QWidget> hovered_;
  std::string shownRaw_;
  QPoint lastMove_{kNoPoint, kNoPoint};
  std::string mirrored_;
  // Character advances of the hint font at `advanceSize_`.
  std::unordered_map<char32_t, int32_t> advances_;
  int32_t advanceSize_ = 0;
};

}  // namespace quillory
