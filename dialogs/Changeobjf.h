// `TChangeObjF`, the resize dialog: proposes a new rectangle for a part (trimmed to its visible content,
// enlarged to its visible children, doubled, or of a typed size) or for the board (doubled or typed). It
// only computes the rectangle; the caller applies it.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "core/Rect.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillory {

class TObj;

class TChangeObjF final : public QDialog {
 public:
  explicit TChangeObjF(QWidget* owner);

  // Fills the dialog for `ResizeMode` and `TargetPart` (set first) and places it at the pointer.
  void FormShow();

  // 1 part mode, 2 board mode.
  int32_t ResizeMode = 1;
  // The part or the board root; null once the user cancelled.
  TObj* TargetPart = nullptr;
  // The proposed rectangle in the part's own frame.
  TRect ResultRect;
  // The user confirmed with OK.
  bool Accepted = false;
  // Content without transparent margins, content with the visible children, the current rectangle
  // doubled, the current rectangle.
  std::array<TRect, 4> CandidateRects;

 protected:
  // Enter in a size box moves on to the next control.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape cancels.
  void reject() override;

 private:
  void ResizeRBtnClick();
  void OkBtn2Click();
  void ImgSizeCancelBtnClick();

  std::array<QRadioButton*, 4> ResizeRBtns{};
  QLineEdit* WidthEdit = nullptr;
  QLineEdit* HeightEdit = nullptr;
  QPushButton* OkBtn2 = nullptr;
  QPushButton* ImgSizeCancelBtn = nullptr;
};

// Shows the resize dialog modally for `part` in `mode` with the board window as owner; true with OK and
// the chosen rectangle in `rect`, which is left alone otherwise.
bool ShowChangeObjF(TObj& part, int32_t mode, TRect& rect);

}  // namespace quillory
