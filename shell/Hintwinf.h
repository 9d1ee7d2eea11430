// `THintWinF`, the help-hint window "ヒント": a sizeable tool window on top whose memo shows the hint of
// whatever the pointer is over, for as long as it is open; pop-up hints are off meanwhile. The full
// program only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/Keys.h"

class QPlainTextEdit;

namespace quillory {

class TMainForRunF;

class THintWinF final : public QWidget {
 public:
  // Hidden, on top, with an empty memo; keys typed into it go to `window`.
  explicit THintWinF(TMainForRunF& window);

  // The application's hint changed to `hint`: while the window is visible the memo shows it, trimmed of
  // blanks and control characters at both ends.
  void ApplicationHint(const std::string& hint);
  // The memo's font height: 2 pixels above the document's text size.
  void SetTextSize(int32_t textSize);

  // Handlers. Shown: on top, with the form's own hint in the memo. Resized to 9 pixels or less across or
  // down: hidden, and the pop-up hints switched off. The memo's keys: the key going down to the board
  // window with the forward flag, its characters without.
  void FormShow();
  void FormResize();
  void MemoKeyDown(uint16_t& key, ShiftState shift);
  void MemoKeyPress(uint16_t& key);

  QPlainTextEdit* const Memo;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The shared window-position rule: the size between the minimum and the work area.
  void ConstrainPosition();
  TMainForRunF& window_;
  bool constraining_ = false;
};

}  // namespace quillory
