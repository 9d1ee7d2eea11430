// `TDShowF`, the dialog "ﾌｧｲﾙ読込" of the media import: the start, stop and frame-rate bars, a test play
// and the loading, over a `MediaImport` that does the work.
#pragma once

#include <QDialog>

#include "media/Mediaimport.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace quillory {

class TImg;

class TDShowF : public QDialog {
 public:
  // The dialog for `import`, which outlives it; its hooks are bound to the controls.
  explicit TDShowF(MediaImport& import);
  ~TDShowF() override;

  // Runs the dialog modally for `import`, as `MediaImport::Dialog`.
  static void ShowFor(MediaImport& import);

  void OkBtnClick();
  void CancelBtnClick();
  void TestPlayBtnClick();
  void StartScrollBarChange();
  void StopScrollBarChange();
  void FpsScrollBarChange();
  void FormShow();

  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  QPushButton* TestPlayBtn;
  QCheckBox* PlaySoundCBox;
  QScrollBar* StartScrollBar;
  QLineEdit* StartEdit;
  QScrollBar* StopScrollBar;
  QLineEdit* StopEdit;
  QScrollBar* FpsScrollBar;
  QLineEdit* FpsEdit;
  QLabel* TimeLabel;
  QLabel* ActionLabel;
  QLabel* Panel1;

  // Esc and the window's own close act as `CancelBtn`.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  MediaImportChoice Choice() const;
  void ShowPreview();
  void ShowFrame(const TImg& frame);
  void SetBusy(bool busy);

  MediaImport& import_;
};

}  // namespace quillory
