// `TInputDlgF`, the input dialog: one small stay-on-top form that asks, each on a panel of its own, for
// a value or name, a document password (optionally remembered in a file beside the document), an image
// size, a page range with what to do with it, or how to start a slide show. A caller makes one per
// prompt, fills `Data`, calls FormShow, shows it modally and reads `Data` back.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "dialogs/Inputdlgdata.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace quillory {

class TInputDlgF final : public QDialog {
 public:
  explicit TInputDlgF(QWidget* owner);

  // Shows the panel of `Data.Mode` alone, fills it, sizes the form to it, makes it topmost and places it
  // at the pointer. Clears the OK flag.
  void FormShow();
  // The value prompt's question, in place of the standard one.
  void SetPrompt(const std::string& prompt);
  // The size prompt's answer: the two edits, each held to the size range.
  std::pair<int32_t, int32_t> ImageSize() const;

  // --- Handlers ---
  void NewValEditKeyPress();
  void OKBtnClick();
  void CancelBtnClick();
  void PasswordOkBtnClick();
  void CancleBtnClick();
  void MaskEdit1KeyPress();
  void MaskEdit1Change();
  void SizeOKBtnClick();
  void SizeCancelBtnClick();
  void SizeSelectCBoxClick(const QComboBox& sender);
  void SlideShowOKBtnClick();
  void MovePageBtnClick();
  void ShufflePageBtnClick();
  void DelPageBtnClick();
  void SavePageBtnClick();

  InputDlgData Data;

 protected:
  // Enter and Escape are the dialog's own; every other key of its controls goes to the board window
  // first. The password edit keeps its keys to itself.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape and the close box cancel the shown prompt.
  void reject() override;

 private:
  QWidget* BuildInputPanel();
  QWidget* BuildPassWordPanel();
  QWidget* BuildImageSizePanel();
  QWidget* BuildShufflePanel();
  QWidget* BuildSlideShowPanel();
  void ShowPasswordPanel();
  void ShowImageSizePanel();
  void ShowShufflePanel();
  void ShowSlideShowPanel();
  // A page group's button: its operation and fields become the answer, and the dialog closes.
  void PageGroupClick(int32_t operation, std::initializer_list<const QLineEdit*> fields);
  bool ForwardKey(QKeyEvent& event);

  QStackedWidget* Panels = nullptr;
  std::array<QWidget*, 6> ModePanels{};
  // The value prompt
  QPlainTextEdit* Memo1 = nullptr;
  QLineEdit* NewValEdit = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  // The password prompts
  QLineEdit* MaskEdit1 = nullptr;
  QCheckBox* SavePasswordTextCBox = nullptr;
  QPushButton* PasswordOkBtn = nullptr;
  QPushButton* CancleBtn = nullptr;
  // The size prompt
  QLineEdit* SaveSizeWEdit = nullptr;
  QLineEdit* SaveSizeHEdit = nullptr;
  QComboBox* SizeSelectCBox = nullptr;
  QPushButton* SizeOKBtn = nullptr;
  QCheckBox* ImageSizeCBox = nullptr;
  // The page-range prompt
  QLineEdit *MoveSEdit = nullptr, *MoveEEdit = nullptr, *MoveToEdit = nullptr;
  QLineEdit *SfSEdit = nullptr, *SfEEdit = nullptr, *SfIntEdit = nullptr;
  QLineEdit *DelPageSEdit = nullptr, *DelPageEEdit = nullptr;
  QLineEdit *SaveSEdit = nullptr, *SaveEEdit = nullptr;
  QPushButton *MovePageBtn = nullptr, *ShufflePageBtn = nullptr, *DelPageBtn = nullptr, *SavePageBtn = nullptr;
  QPushButton* CancelBtn2 = nullptr;
  // The slide-show prompt
  QPlainTextEdit* Memo3 = nullptr;
  QComboBox* PageTimeCBox = nullptr;
  QCheckBox* FullScreenCBox = nullptr;
  QPushButton* SlideShowOKBtn = nullptr;
  QPushButton* SlidShowCancelBtn = nullptr;
};

// The board window, or none, as the owner of a new dialog.
QWidget* InputDlgOwner();
// The password prompt for a document, captioned `caption`, shown modally: true when the user typed
// `expected` and confirmed it. With a `passwordFile` the prompt offers, ticked, to remember the password
// there; without one it does not offer it.
bool AskPasswordWithInputDlg(const std::string& caption, const std::string& expected,
                             const std::string& passwordFile);

}  // namespace quillory
