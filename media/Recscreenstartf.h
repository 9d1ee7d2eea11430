// TRecScreenStartF: the conditions of a screen recording, set before it starts: when it starts and stops,
// how often the screen is compared, the cursor's display, the sound format and the mouse part. It only
// remembers whether it was confirmed; the recording reads its controls.
#pragma once

#include <QDialog>
#include <cstdint>

#include "media/Screenrecorder.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace quillory {

class TRecScreenStartF : public QDialog {
 public:
  explicit TRecScreenStartF(QWidget* owner = nullptr);

  void FormShow();
  void RecStartBtnClick();
  void CancelBtnClick();

  // The chosen stop condition (the stop key's meaning) as the capture loop takes it.
  RecordingStop StopCondition() const;

  uint8_t StartConfirmed = 0;

  QGroupBox* StartGroupBox;
  QRadioButton* StartNowRBtn;
  QRadioButton* StartAfter3secRBtn;
  QRadioButton* StartAfterMouseRBtn;
  QCheckBox* StartPrKeyCBox;
  QGroupBox* StopGroupBox;
  QRadioButton* StopESCKeyRBtn;
  QRadioButton* StopNumLockKeyRBtn;
  QRadioButton* StopAfter15secRBtn;
  QRadioButton* StopNowRBtn;
  QCheckBox* StopPrKeyCBox;
  QGroupBox* RecSpeedGroupBox;
  QComboBox* RecSpeedComboBox;
  QGroupBox* MouseCursorGroupBox;
  QComboBox* MouseDispComboBox;
  QGroupBox* SounrRecGroupBox;
  QComboBox* RecSoundComboBox;
  QGroupBox* MouseObjGroupBox;
  QComboBox* MouseBhnComboBox;
  QPushButton* RecStartBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace quillory
