#include "dialogs/Formservices.h"

#include "dialogs/Findobjf.h"

namespace quillory {

FormDialogsServices::FormDialogsServices() = default;
FormDialogsServices::~FormDialogsServices() = default;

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

}  // namespace quillory
