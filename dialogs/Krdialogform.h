// `TKRDialogF`, the board command dialog "ダイアログ": eight large buttons (new and add, save, save as,
// exit; data folder, send, print, settings), the page-background toggles, the window-mode, grid and
// sharing toggles, the tool-bar, help and hint controls and Cancel. A large button starts a drag when
// pressed and acts when the drag ends inside the dialog (`BtnEndDrag`). What the controls do is
// Krdialog.h's.
#pragma once

#include <QDialog>
#include <string_view>

#include "whiteboard/Panelwatch.h"

class QGroupBox;
class QPushButton;
class QTimer;

namespace quillory {

class TKRDialogF final : public QDialog {
 public:
  explicit TKRDialogF(QWidget* owner);

  // The show handler: near the pointer, the requests reset and every toggle showing the board's state.
  void FormShow();
  // Leaves the screen and stops the close check.
  void FormHide();
  // The end of a large button's drag at client point (x, y): inside the dialog the button acts; the
  // dialog closes either way.
  void BtnEndDrag(QPushButton& sender, int x, int y);
  // The click of control `control` with the control as sender; false for a name the dialog lacks.
  bool ClickButton(std::string_view control);
  // The close check of the 100 ms timer.
  void DialogMouseCheckTimerTimer();
  // `WindowModeBtnClick`, `GridDispBtnClick` as the tool bar runs them, shown or not.
  void WindowModeBtnClick(std::string_view sender);
  void GridDispBtnClick(bool down);

  QTimer* DialogMouseCheckTimer = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Escape keeps to the dialog (the board would answer it by opening the dialog again) and is Cancel.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  QPushButton* Button(const char* name) const;
  void SetDown(const char* name, bool down);

  QGroupBox* PageBackGroupBox = nullptr;
  PanelPointerWatch watch_;
};

}  // namespace quillory
