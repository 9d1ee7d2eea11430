// The progress window: a small stay-on-top dialog with a text line, a bar and the interrupt button that
// the progress routines of core/Progress fill and show. Only the Qt user-interface host touches it.
#pragma once

#include <QDialog>

#include "platform/Uihost.h"

class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quillory::platform {

class TProgressF final : public QDialog {
 public:
  // The window as designed: client 247 x 95, the button disabled and hidden.
  TProgressF();

  // Centres the window on `workArea` (the work area of the board window's monitor) and shows it at the
  // top of the stay-on-top band, so that a stay-on-top board window cannot cover it.
  void FormShow(const Rect& workArea);
  // Pressing the button only disables it: a shown, visible and disabled button is the interrupt request
  // the running operation sees at its next progress report.
  void CancelBtnClick();
  // Sets the height of the whole window, frame included (again at the next show, when the frame of a
  // window not yet shown is unknown).
  void SetOuterHeight(int height);

  QLabel* Label1;
  QProgressBar* ProgressBar1;
  QPushButton* CancelBtn;

 protected:
  // Esc presses the button while it can be pressed.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int outerHeight_ = 0;  // 0: the designed size
};

}  // namespace quillory::platform
