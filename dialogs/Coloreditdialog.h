// `TColorEditDialogF`, the one colour chooser of the full program: a sample grid, RGB and HSB pictures,
// numeric boxes and an eyedropper. In single-colour mode it edits one colour for its caller; in part mode
// it edits the colour-like settings of one part live, target by target (dialogs/Colortargets.h).
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Colors.h"
#include "dialogs/Colorpickers.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace quillory {

class ColorPictureView;
class ColorSampleGrid;
class ColorSwatch;
class PartColorTargets;
class TObj;

class TColorEditDialogF final : public QDialog {
 public:
  explicit TColorEditDialogF(QWidget* owner);
  ~TColorEditDialogF() override;

  // Single-colour mode on `colour` (an RGB value): OK writes the chosen colour there; Cancel and the close
  // box leave it alone. An empty caption reads "色設定".
  void EditColor(uint32_t* colour, const std::string& caption);
  // Part mode on `part`: every colour-like setting of the part changes live; OK keeps the changes, Cancel
  // puts every remembered value back.
  void EditPartColors(TObj& part);
  // The run engine deleted `part`: the dialog lets go of it.
  void ForgetPart(const TObj& part);

  // The colour being edited and the one the dialog opened with (RGB values).
  uint32_t CurrentColor() const { return current_; }
  uint32_t PreviousColor() const { return previous_; }
  PackedHsv CurrentHsv() const { return currentHsv_; }
  int32_t SelectedSample() const { return selectedSample_; }
  bool OkPressed() const { return okPressed_; }
  PartColorTargets* PartTargets() const { return targets_.get(); }

  // --- Handlers (also driven by the tests) ---
  void SetTargetColor(uint32_t colour);
  // Every picker's path: the colour made current and written, read back, shown; with `refreshBoard` the
  // board repaints at once.
  void PickColor(uint32_t colour, bool refreshBoard);
  void PageControl1Change();
  void RefreshVisiblePage();
  void SelectSample(int32_t index);
  void ApplyBox(ColorBox box, QLineEdit& edit);
  void StepBox(ColorBox box, QLineEdit& edit, int32_t step);
  void PictureMouseDown(bool rgb, int32_t x, int32_t y, bool replay);
  void PictureMouseMove(bool rgb, int32_t x, int32_t y, bool leftDown);
  void PictureMouseUp();
  void OldColorShapeMouseDown();
  void GetColorBtnClick();
  void SpoidPanelMouseMove(int32_t screenX, int32_t screenY);
  void SpoidPanelMouseUp(bool leftButton, int32_t screenX, int32_t screenY);
  void ResetColorSampleMItemClick();
  bool SpoidActive() const;
  // The colour under a screen point, in the order of the dialog's own swatches, the grid, the screen;
  // nullopt when nothing can be read there.
  std::optional<uint32_t> SampleScreenColor(int32_t screenX, int32_t screenY);
  void OKBtnClick();
  void CancelBtnClick();
  void RefreshBoard();
  // Reads the target's colour (part mode) or the current one, and the check boxes with it.
  uint32_t GetTargetColor();
  // Part mode: caption, colours and the background button follow the current target.
  void UpdateTargetDisplay();
  // Part mode: the radio button of entry `index` was ticked.
  void TargetRBtnClick(int32_t index);
  void Tr0CheckBoxClick();
  void OneColorCBoxClick();
  void TrTrackBarChange();
  void TrEditExit();
  void BackColotToTrColorBtnClick();

  // Controls, named as in the form.
  QTabWidget* PageControl1 = nullptr;
  QWidget* PalColorSheet = nullptr;
  QWidget* RgbSheet = nullptr;
  QWidget* HsbSheet = nullptr;
  ColorSampleGrid* DrawGrid1 = nullptr;
  ColorPictureView* RgbImage = nullptr;
  ColorPictureView* HsbImage = nullptr;
  std::array<QLineEdit*, 3> PalEdits{};  // PalREdit, PalGEdit, PalBEdit
  std::array<QLineEdit*, 3> RgbEdits{};  // RedEdit, GreenEdit, BlueEdit
  std::array<QLineEdit*, 3> HsbEdits{};  // HEdit, SEdit, BEdit
  std::array<QRadioButton*, 3> RgbDepthBtns{};  // RedRBtn, GreenRBtn, BlueRBtn
  std::array<QRadioButton*, 3> HsbDepthBtns{};  // HRBtn, SRBtn, BRBtn
  std::array<ColorSwatch*, 3> CurrentSwatches{};  // Image1..Image3 by page (samples, RGB, HSB)
  std::array<ColorSwatch*, 3> OldColorShapes{};   // OldColorShape1..3
  std::array<QToolButton*, 3> GetColorBtns{};
  QWidget* SpoidPanel = nullptr;
  QCheckBox* Tr0CheckBox = nullptr;
  QCheckBox* OneColorCBox = nullptr;
  QGroupBox* TargetGroupBox = nullptr;
  std::array<QRadioButton*, 8> TargetRBtns{};  // TragetRBtn1..8
  QGroupBox* TrRateGroupBox = nullptr;
  QLineEdit* TrEdit = nullptr;
  QSlider* TrTrackBar = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* BackColotToTrColorBtn = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  QWidget* BuildPage(int32_t page);
  void BuildPartControls();
  void ShowPage(int32_t page);
  int32_t VisiblePage() const;
  void SetSwatches(int32_t page);
  void EndSpoid();
  void SetTransparencyDisplay();
  void SetCheckBoxesFromTargets();

  // The pixels the picture pages are wider than the form's, for the depth buttons' captions.
  const int32_t extraWidth_;
  int32_t mode_ = 0;  // 0 not prepared, 1 single colour, 2 part
  uint32_t current_ = 0;
  uint32_t previous_ = 0;
  PackedHsv currentHsv_ = 0;
  uint32_t* result_ = nullptr;
  uint32_t colourBeforeSpoid_ = 0;
  int32_t selectedSample_ = 256;
  bool pictureDrag_ = false;
  bool barPress_ = false;
  bool upDownGuard_ = false;
  bool checkGuard_ = false;
  bool okPressed_ = false;
  std::unique_ptr<PartColorTargets> targets_;
};

}  // namespace quillory
