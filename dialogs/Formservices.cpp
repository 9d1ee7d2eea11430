#include "dialogs/Formservices.h"

#include "core/Msgbox.h"
#include "dialogs/Changeobjf.h"
#include "dialogs/Coloreditdialog.h"
#include "dialogs/Connectoreditf.h"
#include "dialogs/Findobjf.h"
#include "dialogs/Krnewform.h"
#include "dialogs/Openmenu.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory {

FormDialogsServices::FormDialogsServices() = default;
FormDialogsServices::~FormDialogsServices() = default;

// --- Connector editor ---

void FormDialogsServices::ShowConnectorEdit(TObj& part) {
  if (!connectorEdit_) connectorEdit_ = std::make_unique<TConnectorEditF>();
  connectorEdit_->SetPart(&part);
  ShowModalTracked(platform::IdOf(connectorEdit_.get()));
  // The kept form must not hold on to a part that may go before the next use.
  connectorEdit_->SetPart(nullptr);
}

// --- Resize dialog ---

bool FormDialogsServices::ShowChangeObjDialog(TObj& part, int32_t mode, TRect& rect) {
  return ShowChangeObjF(part, mode, rect);
}

// --- New and add dialog ---

void FormDialogsServices::NewFormClick(const std::string& control) {
  if (!krNew_) krNew_ = std::make_unique<TKRNewF>(nullptr);
  krNew_->ClickButton(control);
}

// --- Board operations dialog ---

void FormDialogsServices::ShowBoardOperations(intptr_t item) { ShowOpenMenuF(reinterpret_cast<TObj*>(item)); }

// --- Part search window ---

TFindObjF& FormDialogsServices::FindObjForm() {
  if (!findObj_) findObj_ = std::make_unique<TFindObjF>();
  return *findObj_;
}

bool FormDialogsServices::FindObjVisible() { return findObj_ && findObj_->isVisible(); }

void FormDialogsServices::ShowFindObj(bool show) { FindObjForm().setVisible(show); }

void FormDialogsServices::FindFollowActivePart(TObj* part) {
  if (findObj_) findObj_->FollowActivePart(part);
}

void FormDialogsServices::FindForgetPart(TObj& part) {
  if (findObj_) findObj_->ForgetPart(part);
}

// --- Colour dialog ---

bool FormDialogsServices::EditColor(const std::string& caption, uint32_t& colour) {
  TColorEditDialogF form(platform::WidgetOf(ShellService().BoardWindowHandle()));
  uint32_t rgb = ColorToRgb(colour);
  form.EditColor(&rgb, caption);
  ShowModalTracked(platform::IdOf(&form));
  if (!form.OkPressed()) return false;
  colour = SwapRedBlue(rgb);
  return true;
}

void FormDialogsServices::ShowColorDialog(TObj& part) {
  TColorEditDialogF form(platform::WidgetOf(ShellService().BoardWindowHandle()));
  form.EditPartColors(part);
  // A board key forwarded from the open dialog may open another one over it.
  TColorEditDialogF* const outer = openColorDialog_;
  openColorDialog_ = &form;
  ShowModalTracked(platform::IdOf(&form));
  openColorDialog_ = outer;
}

void FormDialogsServices::ColorDialogForgetPart(TObj& part) {
  if (openColorDialog_) openColorDialog_->ForgetPart(part);
}

}  // namespace quillory
