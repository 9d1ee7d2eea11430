// TAnimEditF: the animation window. A modeless stay-on-top tool window over the model of
// dialogs/Animedit.h: every control writes into the bound part at once (there is no OK or Cancel), and a
// refill shows the part again whenever the run moves it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/Animedit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTableWidget;
class QTimer;
class QToolButton;
class QKeyEvent;

namespace quillory {

class TObj;

class TAnimEditF : public QDialog {
 public:
  TAnimEditF();
  ~TAnimEditF() override;

  // Binds `part` (none while the board runs: the running root) and refills with force when it changed.
  void SetPart(TObj* part);
  TObj* Part() const { return part_; }
  // Refills every control from the bound part; without force the focused control is left alone.
  void UpdateDisplay(bool force);
  // The summed time of the selected grid rows in `PageTimeEdit` and `TimeScrollBar`.
  void UpdateSelectedTime(bool force);
  // Deletes the pages of the grid selection (board command 23), keeping the last page.
  void DeleteSelectedPages();
  // `part` is leaving the tree: the window lets go of it when it shows it or a part below it.
  void ForgetPart(TObj& part);
  // `PauseBtn` down or up, as the run engine's pause says.
  void SetPauseButton(bool down);

  // --- Handlers (also driven by tests) ---
  void CBoxClick(QObject* sender);
  void MouseActionRBtnClick();
  void EditExit(QLineEdit* edit);
  void UpDownClick(QLineEdit* edit, bool up, bool ctrl, bool shift);
  void PageTimeGridClick();
  void PageTimeEditExit();
  void PageTimeEditStep(bool up, bool ctrl, bool shift);
  void TotalPageTimeEditExit();
  void TimeScrollBarChange(QScrollBar* bar);
  void JumpPageCBoxDropDown();
  void AddNewPageBtnClick();
  void AddSamePageBtnClick();
  void DeletePageBtnClick();
  void MoveBtnClick(bool later);
  void RenameCurrentPage();
  void PauseBtnClick();
  // One 200 ms step of `AnimTimer`: refresh and preview.
  void AnimTimerTimer();
  const AnimPreview& Preview() const { return preview_; }

  QGroupBox* const BasicGroupBox;
  QGroupBox* const MouseGroupBox;
  QGroupBox* const AnimEffectGroupBox;
  QCheckBox* const StartAnimCBox;
  QCheckBox* const AutoAnimCBox;
  QCheckBox* const AutoZeroPageCBox;
  QCheckBox* const IntPageCBox;
  QRadioButton* const PageMode1RBtn;
  QRadioButton* const PageMode2RBtn;
  QRadioButton* const PageMode3RBtn;
  QComboBox* const LoopCountComboBox;
  QLineEdit* const Time1Edit;
  QLineEdit* const Time2Edit;
  QWidget* const Time1UpDown;
  QWidget* const Time2UpDown;
  QComboBox* const AnimTypeCBox;
  QComboBox* const PAnimTypeCBox;
  QComboBox* const MouseDragCBox;
  QComboBox* const JumpPageCBox;
  QCheckBox* const NextPageAtCursorCBox;
  QCheckBox* const AnimRunStatusCBox;
  QTableWidget* const PageTimeGrid;
  QLineEdit* const PageTimeEdit;
  QLineEdit* const TotalPageTimeEdit;
  QScrollBar* const TimeScrollBar;
  QScrollBar* const TotalScrollBar;
  QPushButton* const AddNewPageBtn;
  QPushButton* const AddSamePageBtn;
  QPushButton* const DeletePageBtn;
  QPushButton* const MoveToPrvBtn;
  QPushButton* const MoveToNextBtn;
  QPushButton* const CloseBtn;
  QPushButton* const PauseBtn;
  QSlider* const EffectTimeTrackBar;
  QComboBox* const AnimEffectCBox;
  QComboBox* const AnimParamCBox;
  QCheckBox* const AnimEffectAtPageCBox;
  QLabel* const AnimImage;
  QTimer* const AnimTimer;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildLayout();
  void ConnectHandlers();
  QWidget* MakeUpDown(const char* name, QLineEdit* edit);
  AnimRows SelectedRows() const;
  void SelectRows(AnimRows rows);
  void FillGrid(TObj& part);
  void FillGridSelection(TObj& part);
  void FillCountBox(int32_t count);
  void FillMouseBoxes(TObj& part, bool force);
  void FillEffectControls(TObj& part, bool force);
  void ShowPreview();
  void WriteEffect(QObject* sender, TObj& part);
  void WriteRunStatus(QObject* sender, TObj& part);
  bool Focused(const QWidget* control, bool force) const;
  void SetEnabledIf(QWidget* control, bool on);
  void SetText(QLineEdit* edit, const std::string& text);
  void SetItems(QComboBox* box, const std::vector<std::string>& items);
  // The keys of the form: the board window first, then the control's own. True when used up.
  bool HandleKey(QObject* watched, QKeyEvent& event);
  // Lets go of the part once its document is neither shown nor run any more (the board ended).
  void DropPartOfEndedBoard();

  TObj* part_ = nullptr;
  const TObj* partRoot_ = nullptr;  // the document root of `part_` when it was bound
  bool busy_ = false;
  bool timerBusy_ = false;
  bool deleting_ = false;
  std::vector<std::string> rowTexts_;
  std::vector<std::string> timeTexts_;
  AnimPreview preview_;
};

}  // namespace quillory
