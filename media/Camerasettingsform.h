// The camera settings dialog ("カメラ設定"): the form side of the camera client. It edits one camera
// part, or `CameraDefaults` while it has none.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "media/Camerasettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace quillory {

class TObj;

class CameraSettingsDialog : public QDialog {
 public:
  CameraSettingsDialog();

  // Fills the dialog from `part`, or from the defaults without one or with `useDefaults`; remembers it.
  void LoadSettings(TObj* part, bool useDefaults);
  // Stores the dialog into the remembered part (then forgotten), or into the defaults; closes with OK.
  void OKBtnClick();
  void CancelBtnClick();
  // The dialog shows the built-in defaults; nothing is stored before OK.
  void SetDefaultBtnClick();
  // Item 8 edits the colour in the colour editor; items 0-7 take their basic colour.
  void TrColorComboBoxSelect(int item);

  // The colour the list holds (0x00RRGGBB; -1 before the first load).
  int32_t trColorTag() const { return tag_; }
  TObj* editedPart() const { return part_; }
  CameraSettings Shown() const;

 private:
  void ShowSettings(const CameraSettings& s);
  void SetColorComboIndex(uint32_t colour);
  void SetOtherItem(QComboBox& box, int32_t item, std::pair<int32_t, int32_t> size);

  TObj* part_ = nullptr;
  int32_t tag_ = -1;
  QComboBox* DeviceNoCBox;
  QComboBox* SizeCBox;
  QComboBox* DispSizeCBox;
  QCheckBox* BackColorToTrColorCBox;
  QComboBox* TrColorComboBox;
  QCheckBox* CaptRevHCBox;
  QCheckBox* CaptRevVCBox;
  QCheckBox* AddjustSizeToScreenCBox;
  QComboBox* RecSpeedCBox;
  QComboBox* RecSizeCBox;
  QPushButton* SetDefaultBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// The one dialog, made on first use.
CameraSettingsDialog& CameraSettingsForm();
// Frees the dialog when it was made.
void FreeCameraSettingsForm();

}  // namespace quillory
