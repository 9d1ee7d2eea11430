#include "dialogs/Formservices.h"

#include "dialogs/Changeobjf.h"

namespace quillory {

FormDialogsServices::FormDialogsServices() = default;
FormDialogsServices::~FormDialogsServices() = default;

// --- Resize dialog ---

bool FormDialogsServices::ShowChangeObjDialog(TObj& part, int32_t mode, TRect& rect) {
  return ShowChangeObjF(part, mode, rect);
}

}  // namespace quillory
