// `TKRExeDialogF`, the settings dialog "設定": a tab control of six pages of option controls over the
// widget-free dialog (Krexedialog.h), the editor buttons and OK, Cancel, 保存, 読込 and 標準に戻す. Every
// change of a control goes to the model at once; the controls are filled again from it after the
// buttons that load settings.
#pragma once

#include <QDialog>
#include <map>
#include <string>

#include "dialogs/Krexedialog.h"

class QTabWidget;
class QWidget;
class QPushButton;

namespace quillory {

class TKRExeDialogF final : public QDialog {
 public:
  TKRExeDialogF(QWidget* owner, TKRExeDM& engine);

  KRExeDialog& Model() { return model_; }
  // The control named `name` (an option control, a button or a tab page); none for an unknown name.
  QWidget* Control(const std::string& name) const;
  QTabWidget* Pages() const { return pages_; }

  // `FormShow` and `FormHide` around a modal run; the dialog stays for the next use.
  int ShowSettings();
  void OKBtnClick();
  void CancelBtnClick();
  // The text editor in its standard mode on the engine's text template, made for this use, modal.
  void SetDefaultTextAttrBtnClick();

 protected:
  // Every key goes to the board window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The option page of tab `tab`, inside its scroll area.
  QWidget* Page(int32_t tab) const;
  void BuildOptions();
  void BuildButtons();
  // The controls from the model, with no change event reaching it.
  void ShowValues();
  void UpdateCaption();
  QPushButton* AddButton(QWidget* page, const char* name, const char* caption, void (KRExeDialog::*click)());

  KRExeDialog model_;
  QTabWidget* pages_ = nullptr;
  std::map<std::string, QWidget*> controls_;
};

}  // namespace quillory
