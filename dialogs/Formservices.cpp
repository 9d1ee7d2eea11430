#include "dialogs/Formservices.h"

#include "core/Msgbox.h"
#include "dialogs/Animeditform.h"
#include "dialogs/Changeobjf.h"
#include "dialogs/Connectoreditf.h"
#include "dialogs/Findobjf.h"
#include "dialogs/Krnewform.h"
#include "dialogs/Openmenu.h"
#include "platform/qt/Qtuihost.h"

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
  // The animation window lets go of a part that leaves the tree as well.
  if (animEdit_) animEdit_->ForgetPart(part);
}

// --- Animation window ---

TAnimEditF& FormDialogsServices::AnimEditForm() {
  if (!animEdit_) animEdit_ = std::make_unique<TAnimEditF>();
  return *animEdit_;
}

void FormDialogsServices::ShowAnimEdit(TObj& part) {
  TAnimEditF& form = AnimEditForm();
  form.SetPart(&part);
  form.show();
  form.raise();
  form.activateWindow();
}

void FormDialogsServices::AnimEditUpdateDisplay() {
  if (animEdit_ && animEdit_->isVisible()) animEdit_->UpdateDisplay(true);
}

void FormDialogsServices::SetAnimPauseButton(bool down) {
  if (animEdit_) animEdit_->SetPauseButton(down);
}

void FormDialogsServices::DeleteAnimPages() { AnimEditForm().DeleteSelectedPages(); }

void FormDialogsServices::BindPartWindows(TObj& part) {
  if (animEdit_ && animEdit_->isVisible()) animEdit_->SetPart(&part);
}

}  // namespace quillory
