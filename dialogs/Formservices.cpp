#include "dialogs/Formservices.h"

#include "core/Msgbox.h"
#include "dialogs/Changeobjf.h"
#include "dialogs/Connectoreditf.h"
#include "dialogs/Findobjf.h"
#include "dialogs/Hinteditform.h"
#include "dialogs/Krnewform.h"
#include "dialogs/Openmenu.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "script/Exec.h"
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

// --- Part-information window ---

THintEditF& FormDialogsServices::HintEditForm() {
  if (!hintEdit_) {
    hintEdit_ = std::make_unique<THintEditF>();
    hintEdit_->SelectPartHook = [this](TObj& part) { FindObjForm().SelectPart(part); };
  }
  return *hintEdit_;
}

void FormDialogsServices::ShowHintEdit(TObj* part) {
  THintEditF& form = HintEditForm();
  if (form.isVisible()) form.hide();
  form.SetPart(part);
  form.show();
}

bool FormDialogsServices::HintEditVisible() { return hintEdit_ && hintEdit_->isVisible(); }

void FormDialogsServices::ToggleHintEdit(TObj* part) {
  THintEditF& form = HintEditForm();
  form.SetPart(part);
  if (!form.isVisible()) {
    form.show();
    return;
  }
  form.FormShow(false);
  form.hide();
}

void FormDialogsServices::HintEditSetPart(TObj& part) {
  THintEditF& form = HintEditForm();
  form.SetPart(&part);
  form.show();
}

void FormDialogsServices::HintEditShowSourcePos(TObj& part, int32_t line, int32_t column) {
  HintEditForm().ShowSourcePos(&part, line, column);
}

bool FormDialogsServices::HintEditShowsPart(const TObj& part) {
  return hintEdit_ && hintEdit_->GetPart() == &part;
}

void FormDialogsServices::HintEditUpdateDisplay() {
  if (hintEdit_) hintEdit_->UpdateDisplay();
}

void FormDialogsServices::RefreshPartInfo() {
  if (hintEdit_ && hintEdit_->isVisible() && !ShellService().IsMainFormDisabled())
    hintEdit_->UpdateDispTimerTimer();
}

void FormDialogsServices::BindPartWindows(TObj& part) {
  if (hintEdit_ && hintEdit_->isVisible()) hintEdit_->SetPart(&part);
}

void FormDialogsServices::UpdateMessageList() {
  if (hintEdit_ && hintEdit_->isVisible()) hintEdit_->UpdateMessageList();
}

void FormDialogsServices::PrintErrorTrace(TExecDM& interp, const std::string& text) {
  HintEditForm().PrintErrorTrace(interp, interp.GetStackHeight(), text);
}

bool FormDialogsServices::HintEditExists() { return hintEdit_ != nullptr; }

void FormDialogsServices::SetHintEditCaption(const std::string& caption) {
  if (hintEdit_) hintEdit_->setWindowTitle(QString::fromStdString(caption));
}

bool FormDialogsServices::HintEditHasWatchList() { return hintEdit_ && hintEdit_->HasWatchList(); }

void FormDialogsServices::ReportWatchedChange(TExecDM& interp, const std::string& name, int32_t flags,
                                              TObj* target, TValData* value, int32_t height) {
  if (hintEdit_) hintEdit_->TraceWatchedChange(interp, name, flags, target, value, height);
}

void FormDialogsServices::SaveScripts() { HintEditForm().SaveToFile(); }

void FormDialogsServices::LoadScripts() { HintEditForm().LoadFromFile(); }

bool FormDialogsServices::DraggedVariable(VariableDrop& drop) {
  if (!hintEdit_) return false;
  const HintVariableDrag& drag = hintEdit_->VariableDrag();
  if (drag.part == nullptr || drag.name.empty() || !HintEditIsLive(drag.part)) return false;
  drop.name = drag.name;
  drop.variableOwner = drag.part;
  drop.dims = drag.dimsFlag != 0 ? drag.dims : std::vector<int32_t>{};
  return true;
}

void FormDialogsServices::VariableDropped() {
  if (hintEdit_) hintEdit_->VariableDropped();
}

}  // namespace quillory
