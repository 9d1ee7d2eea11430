#include "dialogs/Formservices.h"

namespace quillory {

FormDialogsServices::FormDialogsServices() = default;
FormDialogsServices::~FormDialogsServices() = default;

}  // namespace quillory
