// `TOpenMenuF`, the "ボード操作" dialog of the file-list board: for one entry it offers deleting the file,
// renaming it (which also renews its date) and a desktop shortcut. Its buttons hand the matching item of
// the list's pop-up menu to the file-list board, so that dialog and menu do the same work.
#pragma once

#include <QDialog>
#include <cstdint>

class QPushButton;

namespace quillory {

class TObj;
enum class ListMenuItem : int32_t;

class TOpenMenuF final : public QDialog {
 public:
  explicit TOpenMenuF(QWidget* owner);

  // The show handler: topmost at the pointer, captioned with the entry's name ("ボード操作" without
  // one), each button enabled as the entry allows its operation.
  void FormShow();

  // The buttons' click handlers: each runs its operation on the entry and closes the dialog.
  void DeleteBtn2Click();
  void ChangeNameBtnClick();
  void MakeShortCutBtnClick();
  // Closes the dialog without operation.
  void CancelBtnClick();

  // The entry the buttons act on, set before the show; none disables every operation.
  TObj* Entry = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape is Cancel.
  void reject() override;

 private:
  // The list's pop-up menu item `item` run on the entry, which may be gone once it has run.
  void RunEntryOperation(ListMenuItem item);

  QPushButton* DeleteBtn2 = nullptr;
  QPushButton* ChangeNameBtn = nullptr;
  QPushButton* MakeShortCutBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

// Shows the dialog modally, with the board window as owner, for the entry that `part` belongs to (a
// label stands for its entry).
void ShowOpenMenuF(TObj* part);

}  // namespace quillory
