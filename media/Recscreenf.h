// `TRecScreenF`, the modal dialog "PC画面の取り込み": a scaled picture of the desktop taken when it
// opened, on which the user selects a rectangle by dragging, by clicking a window or from the area list,
// then takes a still picture of it or records it through the start dialog. While it exists the program's
// other visible forms are hidden, so that no grab shows them. The selection and the recording live in
// RecScreenModel; this form shows them.
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

#include "media/Formsoutofsight.h"
#include "media/Recscreen.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quillory {

class TObj;
class TRecScreenStartF;

class TRecScreenF : public QDialog, public RecScreenForm {
 public:
  // `host`: the desktop of the recording; the form's own when none is given.
  explicit TRecScreenF(QWidget* owner, DesktopRecorderHost* host = nullptr);
  ~TRecScreenF() override;

  void CaptureDesktop();
  void CancelBtnClick();
  void GetSimpleImageBtnClick();
  void RecScreenStartBtnClick();
  void OKBtnClick();
  void AreaComboBoxChange();

  // RecScreenForm
  void HideForm() override;
  void ShowForm() override;
  void LeaveScreen() override;
  void SetTitles(const std::string& title) override;
  void ShowAreaIndex(int32_t index) override;
  void ShowSelection() override;

  RecScreenModel& Model() { return *model_; }
  TRecScreenStartF& StartDialog() { return *start_; }

  TObj* ParentPart = nullptr;
  // A recording part under ParentPart, or the still picture's part, which is of its own.
  TObj* ResultPart = nullptr;
  std::unique_ptr<TObj> StillPart;

  QLabel* Image1;
  QWidget* Shape1;
  QWidget* Shape2;
  QLabel* Label1;
  QComboBox* AreaComboBox;
  QPushButton* GetSimpleImageBtn;
  QPushButton* RecScreenStartBtn;
  QPushButton* CancelBtn;
  QPushButton* OKBtn;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void ShowPicture();
  RecordingChoices Choices() const;
  void ShowChoices(const RecordingChoices& choices);

  std::unique_ptr<DesktopRecorderHost> ownHost_;
  DesktopRecorderHost* host_;
  std::unique_ptr<RecScreenModel> model_;
  TRecScreenStartF* start_;
  // The forms hidden while the dialog exists.
  FormsOutOfSight hiddenForms_;
  QString appTitle_, boardTitle_;
  bool titlesKept_ = false;
};

// The screen capture as the board's add command runs it: the dialog over the desktop, for a recording
// under `parent`. The recording part under `parent`, or none; a still picture comes back in `loose`.
TObj* CaptureScreen(TObj& parent, std::unique_ptr<TObj>& loose);

}  // namespace quillory
