// TRecScreenByCutterF: the screen cutter, a borderless half-transparent cyan rectangle above everything
// that the user moves by its body and resizes by its corner handles; its button takes what the screen
// shows under it as a new picture part. The program's other forms keep out of sight while it exists.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "media/Formsoutofsight.h"
#include "media/Screencutter.h"

class QLabel;
class QPushButton;

namespace quillory {

class TObj;

class TRecScreenByCutterF : public QDialog {
 public:
  explicit TRecScreenByCutterF(QWidget* owner = nullptr);
  ~TRecScreenByCutterF() override;

  void FormShow();
  void FormMouseDown(platform::Point pointer);
  void FormMouseMove(platform::Point pointer);
  void FormMouseUp();
  void ImageRBMouseDown(platform::Point pointer);
  void ImageRBMouseMove(CutterHandle handle, platform::Point pointer);
  void ImageRBMouseUp();
  void OKBtnClick();

  // The picture part taken by `OKBtnClick`, a document of its own; empty otherwise.
  std::unique_ptr<TObj> ResultPart;
  // The forms put out of sight while the cutter exists.
  FormsOutOfSight HiddenForms;

  QLabel* ImageLT;
  QLabel* ImageRT;
  QLabel* ImageLB;
  QLabel* ImageRB;
  QPushButton* OKBtn;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void CentreOKBtn();
  void PlaceHandles();
  platform::Rect Bounds() const;

  ScreenCutter cutter_;
};

// Shows the screen cutter modally over the board window and answers the picture part it took, or none
// when it was closed without taking one. The part belongs to no board yet.
std::unique_ptr<TObj> CutScreen();

}  // namespace quillory
