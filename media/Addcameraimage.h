// TAddCameraImageF ("カメラ画像の取り込み"): a still picture from a camera. It shows the live picture
// of the default camera through a preview part of its own, lets the user freeze it and drag a rectangle
// over it; the chosen area becomes a new picture part offered to the board through the drop panel.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace quillory {

class TObj;
class TImg;
class SelectionShape;

class TAddCameraImageF : public QDialog {
 public:
  TAddCameraImageF();
  // `FormDestroy`: the preview part leaves its camera (posted) and goes.
  ~TAddCameraImageF() override;

  void FormShow();
  void FormHide();
  void UpdateDispTimerTimer();
  void DeviceNoCBoxChange();
  void FormMouseDown(const QPoint& p);
  void FormMouseMove(const QPoint& p);
  void FormMouseUp(const QPoint& p, bool leftButton);
  // Both OK buttons: the picture of the selection (the whole frame without one) goes to the drop panel.
  void OKBtnClick();
  void StopBtnClick();
  void StopAfert3seceBtnClick();

  // The picture the taking step builds from the frame copy, or none (no copy, empty area).
  std::unique_ptr<TImg> TakePicture() const;
  TObj* previewPart() const { return preview_.get(); }
  const QRect& selection() const { return selection_; }
  bool frozen() const { return frozen_; }
  int32_t flipMode() const { return flip_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void AttachPreview(int32_t device);
  void ShowFrameCopy();
  void FrameWholePicture();
  int32_t AreaHeight() const;

  QLabel* Image1;
  SelectionShape* Shape1;
  SelectionShape* Shape2;
  QWidget* Panel1;
  QComboBox* DeviceNoCBox;
  QPushButton* StopBtn;
  QPushButton* StopAfert3seceBtn;
  QPushButton* OKBtn2;
  QPushButton* CancelBtn;
  QPushButton* OKBtn;
  QTimer UpdateDispTimer;

  std::unique_ptr<TObj> preview_;
  std::vector<uint8_t> frame_;  // W x H x 3 + 16 bytes of the last frame, bottom row first
  int32_t frameW_ = 0, frameH_ = 0;
  int32_t flip_ = 0;  // 1 left-right, 2 upside down
  QRect selection_;   // in client coordinates; empty when left = right
  bool pressed_ = false, dragging_ = false;
  QPoint pressPoint_;
  bool frozen_ = false;
  int32_t countdown_ = 0;  // ticks of 100 ms
  bool busy_ = false;
};

// The one dialog, made on first use; none before.
TAddCameraImageF* AddCameraImageF();
TAddCameraImageF& MakeAddCameraImageF();
void FreeAddCameraImageF();

}  // namespace quillory
