// `TEffectEditF`, the image effect editor of a text part: three tabs of controls that write into an
// edited copy of the part's effect, a preview of the part rendered under it (100 ms after the last
// change), OK that stores the effect and renders the part again, and Cancel that writes nothing.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

#include "render/Effect.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QTabWidget;
class QTimer;

namespace quillory {

class TImg;
class TObj;

class TEffectEditF final : public QDialog {
 public:
  explicit TEffectEditF(QWidget* owner);
  ~TEffectEditF() override;
  TEffectEditF(const TEffectEditF&) = delete;
  TEffectEditF& operator=(const TEffectEditF&) = delete;

  // Binds the part (none between uses) and resets the flags; the caller then shows the dialog.
  void SetPart(TObj* part);

  // The effect the controls describe (valid while the dialog shows), the zoom and the last preview.
  const TEffect& Effect() const { return effect_; }
  double Zoom() const { return zoom_; }
  const TImg* PreviewImage() const { return preview_.get(); }

  // Handlers.
  void ParamDataChange();
  void SelectDataChange();
  void ColorComboBoxChange(QComboBox& box);
  void ResetEffectBtnClick();
  void ResetColorBtnClick();
  void ResetTransBtnClick();
  void ZoomComboBoxChange();
  void ReExecTimerTimer();
  void OKBtnClick();
  void CancelBtnClick();

  // The last tab shown, kept for the next opening.
  static int32_t& LastTab();

  QTabWidget* PageControl = nullptr;
  QCheckBox* ShadowCBox = nullptr;
  QComboBox* ShadowAngleCBox = nullptr;
  QComboBox* ShadowLenCBox = nullptr;
  QComboBox* ShadowDrawRateCBox = nullptr;
  QCheckBox* ShadowColorCBox = nullptr;
  QComboBox* ShadowColorComboBox = nullptr;
  QCheckBox* FrameCBox = nullptr;
  QComboBox* FrameOutWidthCBox = nullptr;
  QComboBox* FrameInWidthCBox = nullptr;
  QComboBox* FrameLightCBox = nullptr;
  QComboBox* FrameShadeCBox = nullptr;
  QCheckBox* FrameColorCBox = nullptr;
  QCheckBox* JustFrameCBox = nullptr;
  QComboBox* FrameColorComboBox = nullptr;
  QCheckBox* ShadeCBox = nullptr;
  QComboBox* ShadeRCBox = nullptr;
  QComboBox* ShadeRateCBox = nullptr;
  QPushButton* ResetEffectBtn = nullptr;
  QCheckBox* ChangeColorCBox = nullptr;
  QComboBox* ColorTypeComboBox = nullptr;
  std::array<QSlider*, 4> ColorBar{};
  std::array<QLineEdit*, 4> ColorEdit{};
  std::array<QLabel*, 4> ColorLabel{};
  QPushButton* ResetColorBtn = nullptr;
  QCheckBox* TransCBox = nullptr;
  QComboBox* TransTypeComboBox = nullptr;
  std::array<QSlider*, 4> TransBar{};
  std::array<QLineEdit*, 4> TransEdit{};
  std::array<QLabel*, 4> TransLabel{};
  QPushButton* ResetTransBtn = nullptr;
  QComboBox* ZoomComboBox = nullptr;
  QScrollArea* ScrollBox = nullptr;
  QLabel* Image = nullptr;
  QLabel* UpDateLabel = nullptr;
  QTimer* ReExecTimer = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Keys reach the board window before the control that has the focus; a key it consumes goes no further.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void BuildFirstTab();
  void BuildColorTab();
  void BuildTransTab();
  void FormShow();
  void FillControls();
  void ArmTimer();
  void RenderPreview();
  void ApplyOk();
  void ShowPreview();

  TObj* part_ = nullptr;
  int32_t page_ = 0;
  TEffect effect_;
  std::unique_ptr<TImg> preview_;
  double zoom_ = 1;
  // Counts the timer's armings, so a rendering can tell a change made while it ran.
  uint64_t armings_ = 0;
  bool filling_ = true;
  bool rendering_ = false;
  bool okPending_ = false;
  bool closePending_ = false;
};

}  // namespace quillory
