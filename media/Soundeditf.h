// `TSoundEditF`, the sound editor: the whole sound as a waveform with a selection, zoomed views of the
// selection's start and end, the preview on the editor's own output, the operations on the selection,
// recording or loading into it, the twelve formats, and six options of the part that apply at once. OK
// writes the sound back into the part as one undo step; Cancel puts the options back. Main thread only;
// shown modally.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/Soundedit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTimer;

namespace quillory {

class TObj;
class TRecSoundF;

// A paint box: paints what its owner gives and reports the mouse.
class SoundPaintBox final : public QWidget {
 public:
  SoundPaintBox(QWidget* parent, const char* name, int width, int height);
  std::function<void(QPainter&)> paint;
  std::function<void(int x, bool right)> press;
  std::function<void(int x)> drag;
  std::function<void(int x)> release;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TSoundEditF final : public QDialog {
 public:
  TSoundEditF();
  ~TSoundEditF() override;
  TSoundEditF(const TSoundEditF&) = delete;
  TSoundEditF& operator=(const TSoundEditF&) = delete;

  // The part to edit; the loaded flag is cleared.
  void SetPart(TObj* part);
  TObj* Part() const { return part_; }
  bool Accepted() const { return accepted_; }
  // Set before showing for a new sound part: the recording dialog opens once, right after showing.
  bool recordAtOnce = false;

  // --- The form's events ---
  void FormShow();
  void FormHide();
  void FormActivate();
  void MainPaintBoxMouseDown(int x, bool right);
  void MainPaintBoxMouseMove(int x);
  void MainPaintBoxMouseUp(int x);
  void StartPaintBoxMouseUp(int x);
  void EndPaintBoxMouseUp(int x);
  void ScaleScrollBarChange(bool start);
  void PlayBtnClick();
  void StopBtnClick();
  void Timer1Timer();
  void StartTimerTimer();
  void SoundTypeComboBoxChange();
  void CheckBoxClick();
  void AutoPlayCBoxClick();
  void AdjustParentPageTimeCBoxClick();
  void RecBtnClick();
  void OkBtnClick();
  void CancelBtnClick();

  // --- For the recording dialog ---
  void InsertPcm(const WaveFormat* format, TVFile& pcm) { model_->InsertPcm(format, pcm); }
  void LoadSoundFile();
  int32_t FormatIndex() const { return model_->FormatIndex(); }

  // --- Drawing ---
  void DrawAll();
  void UpdateTimeLabel();

  SoundEditModel& Model() { return *model_; }
  const QImage& WholeView() const { return wholeView_; }
  const QImage& StartView() const { return startView_; }
  const QImage& EndView() const { return endView_; }
  int64_t FramesPerColumn() const { return framesPerColumn_; }
  int64_t StartScale() const { return startScale_; }
  int64_t EndScale() const { return endScale_; }
  TRecSoundF* RecDialog() const { return recDialog_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Build();
  // The selection edge `moveEnd` names follows the mouse at frame `pos`.
  void DragTo(int64_t pos);
  void DrawZoom(QImage& image, int64_t around, int64_t scale, bool startView);
  void PaintMain(QPainter& painter);
  void SaveSettings();
  void RestoreSettings();
  void CloseRecDialog();

  TObj* part_ = nullptr;
  std::unique_ptr<SoundEditModel> model_;
  bool loaded_ = false;
  bool accepted_ = false;
  bool dragging_ = false;
  bool inMove_ = false;
  bool moveEnd_ = true;
  int64_t framesPerColumn_ = 1;
  int64_t startScale_ = 16;
  int64_t endScale_ = 16;
  int64_t previewMs_ = 0;
  uint8_t savedMouseMode_ = 0;
  // The part's settings when shown.
  struct Saved {
    bool loop = false;
    bool pan = false;
    bool hidden = false;      // the hidden box's state
    bool hiddenByte = false;  // the part's own hidden flag
    uint8_t mouseModes = 0;
    uint8_t dispAnim = 0;
    uint16_t options = 0;
    int32_t loopCount = 0;
  } saved_;
  QImage wholeView_;
  QImage wholeOverlay_;
  QImage startView_;
  QImage endView_;
  std::unique_ptr<TRecSoundF> recDialog_;
  bool recDialogRunning_ = false;  // its modal run has not returned yet

  QComboBox* SoundTypeComboBox = nullptr;
  QLabel* TimeLabel = nullptr;
  SoundPaintBox* MainPaintBox = nullptr;
  QProgressBar* PlayProgress = nullptr;
  SoundPaintBox* StartPaintBox = nullptr;
  QLabel* StartScaleLabel = nullptr;
  QScrollBar* StartScaleScrollBar = nullptr;
  SoundPaintBox* EndPaintBox = nullptr;
  QLabel* EndScaleLabel = nullptr;
  QScrollBar* EndScaleScrollBar = nullptr;
  QCheckBox* LoopPlayCheckBox = nullptr;
  QCheckBox* StereoPlayCBox = nullptr;
  QCheckBox* LocalCBox = nullptr;
  QCheckBox* NoMouseCBox = nullptr;
  QCheckBox* AutoPlayCBox = nullptr;
  QCheckBox* AdjustParentPageTimeCBox = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* StartTimer = nullptr;
};

}  // namespace quillory
