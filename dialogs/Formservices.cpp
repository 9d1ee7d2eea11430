#include "dialogs/Formservices.h"

#include "core/Msgbox.h"
#include "dialogs/Changeobjf.h"
#include "dialogs/Connectoreditf.h"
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

}  // namespace quillory
