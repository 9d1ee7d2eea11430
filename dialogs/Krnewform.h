// `TKRNewF`, the "新規・追加" dialog: three rows of large buttons (new board, file, paste; screen image,
// text, sound; table or graph, lesson page, recording), the two options and Cancel. A large button starts
// a drag when pressed and acts when the drag ends inside the dialog (`BtnEndDrag`); its keyboard click
// acts at once. Every button closes the dialog after its action. What the buttons do is Krnew.h's.
#pragma once

#include <QDialog>
#include <string_view>

class QCheckBox;
class QPushButton;

namespace quillory {

class TKRNewF final : public QDialog {
 public:
  explicit TKRNewF(QWidget* owner);

  // The show handler: topmost near the pointer, Cancel focused, the child option cleared and offered
  // only with a selected run-mode part, the paste button only with data on the clipboard.
  void FormShow();
  // The end of a large button's drag at client point (x, y): inside the dialog the button acts; the
  // dialog closes either way.
  void BtnEndDrag(QPushButton& sender, int x, int y);
  // The click handler of the large button `control` (`NewKRBitBtn` runs `NewKRBitBtnClick`, ...), run
  // without a sender whether the dialog shows or not. False, with nothing done, when the dialog has no
  // such button.
  bool ClickButton(std::string_view control);

  // The large buttons' click handlers: each acts and closes the dialog.
  void NewKRBitBtnClick() { ActAndClose("NewKRBitBtn"); }
  void OpenKRBitBtnClick() { ActAndClose("OpenKRBitBtn"); }
  void AddObjFromCBBtnClick() { ActAndClose("AddObjFromCBBtn"); }
  void AddRecImgBtnClick() { ActAndClose("AddRecImgBtn"); }
  void AddTextBitBtnClick() { ActAndClose("AddTextBitBtn"); }
  void AddSoundObjBtnClick() { ActAndClose("AddSoundObjBtn"); }
  void AddTableObjBtnClick() { ActAndClose("AddTableObjBtn"); }
  void AddQAPageBtnClick() { ActAndClose("AddQAPageBtn"); }
  void AddRecObjBtnClick() { ActAndClose("AddRecObjBtn"); }
  // Closes the dialog without action.
  void CloseBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // The board window sees every key first, whichever control has the focus; a key it uses up goes no
  // further.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape is Cancel.
  void reject() override;

 private:
  void ActAndClose(std::string_view control);

  QPushButton* AddObjFromCBBtn = nullptr;
  QCheckBox* UseRecScreenDllgCBox = nullptr;
  QCheckBox* AtSelectObjCBox = nullptr;
  QPushButton* CloseBtn = nullptr;
};

}  // namespace quillory
