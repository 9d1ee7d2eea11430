// `TTextBkColorEditF`, the modal dialog that decorates a whole text part: frame pattern, width, corner
// radius, two colours and transparencies, margins, a background colour or child part, a shadow, the
// characters' transparency, separately for page 0 and the other pages. It edits a work copy and shows
// it 100 ms after the last change; only OK writes into the part.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "dialogs/Textbkcolor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPainter;
class QRect;
class QString;
class QPushButton;
class QScrollArea;
class QTimer;

namespace quillory {

class TObj;

// Draws item `item` of the frame list into `rect`: white, the pattern's rows from 44 pixels in to 10
// before the end, then the item's text over them.
void DrawFrameTypeItem(QPainter& painter, const QRect& rect, int item, const QString& text);

class TTextBkColorEditF final : public QDialog {
 public:
  explicit TTextBkColorEditF(QWidget* owner);
  ~TTextBkColorEditF() override;
  TTextBkColorEditF(const TTextBkColorEditF&) = delete;
  TTextBkColorEditF& operator=(const TTextBkColorEditF&) = delete;

  // The opener sets the part before showing the dialog (none between uses).
  void SetPart(TObj* part) { part_ = part; }
  // The part is being deleted: the dialog lets go of it, and OK writes nothing.
  void ForgetPart(const TObj& part);
  const textbkcolor::TextBkColorWork& Work() const { return work_; }

  // Handlers.
  void OkBtnClick();
  void CancelBtnClick();
  void DataChange(QObject* sender);
  void RateComboBoxChange(QComboBox& box);
  void SizeComboBoxChange(QComboBox& box);
  void ColorComboBoxChange(QComboBox& box);
  void BkTypeComboBoxSelect();
  void NotSameLRTBSizeCheckBoxClick();
  void UseOther0PageConfigCheckBoxClick();
  void PageSelectComboBoxSelect();
  void ImageClick();
  void DispMag1CheckBoxClick();
  void UpdateDispTimerTimer();
  void SetDefaultBtnClick();

  QGroupBox* FrameGroupBox = nullptr;
  QComboBox* FrameTypeComboBox = nullptr;
  QComboBox* FrameLineSizeComboBox = nullptr;
  QComboBox* FrameLineRSizeComboBox = nullptr;
  QComboBox* FrameColor1ComboBox = nullptr;
  QComboBox* FrameColor2ComboBox = nullptr;
  QComboBox* FrameTrRate1ComboBox = nullptr;
  QComboBox* FrameTrRate2ComboBox = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QComboBox* FrameAddSizeLComboBox = nullptr;
  QComboBox* FrameAddSizeRComboBox = nullptr;
  QComboBox* FrameAddSizeTComboBox = nullptr;
  QComboBox* FrameAddSizeBComboBox = nullptr;
  QCheckBox* NotSameLRTBSizeCheckBox = nullptr;
  QGroupBox* BkColorGroupBox = nullptr;
  QComboBox* BkTypeComboBox = nullptr;
  QComboBox* BkColorComboBox = nullptr;
  QComboBox* BkTrRateComboBox = nullptr;
  QComboBox* BkDispTypeComboBox = nullptr;
  QComboBox* TextTrRateComboBox = nullptr;
  QComboBox* ShadowLengthComboBox = nullptr;
  QComboBox* ShadowColorComboBox = nullptr;
  QComboBox* ShadowTrRateComboBox = nullptr;
  QGroupBox* PageGroupBox = nullptr;
  QCheckBox* UseOther0PageConfigCheckBox = nullptr;
  QCheckBox* SetNextPageMouseActionCheckBox = nullptr;
  QComboBox* PageSelectComboBox = nullptr;
  QScrollArea* ScrollBox = nullptr;
  QLabel* Image = nullptr;
  QCheckBox* DispMag1CheckBox = nullptr;
  QTimer* UpdateDispTimer = nullptr;
  QPushButton* SetDefaultBtn = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Enter and Escape stay in the combo boxes; a click on the preview switches the page shown.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildFrameGroup();
  void BuildBackgroundGroup();
  void BuildPageGroup();
  void ConnectHandlers();
  void FormShow();
  void FormHide();
  void LoadControls();
  void FillBackgroundList(bool withChildren);
  bool ShowsOtherPages() const;
  textbkcolor::Controls ReadBoxes() const;
  void ShowBoxes(const textbkcolor::Controls& c);
  void EnableBoxes();
  textbkcolor::Sender SenderOf(const QObject* sender) const;
  bool MayLoadBackground() const;

  TObj* part_ = nullptr;
  textbkcolor::TextBkColorWork work_;
  bool busy_ = false;
};

}  // namespace quillory
