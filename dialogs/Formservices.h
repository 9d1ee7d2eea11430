// The dialogs' answers to the lower subsystems in the full program: each operation shows its form. The
// playback program keeps the null answers, as it has none of these forms.
#pragma once

#include "dialogs/Services.h"

namespace quillory {

class FormDialogsServices : public NullDialogsServices {
 public:
  FormDialogsServices();
  ~FormDialogsServices() override;
  FormDialogsServices(const FormDialogsServices&) = delete;
  FormDialogsServices& operator=(const FormDialogsServices&) = delete;

  // --- Resize dialog ---
  bool ShowChangeObjDialog(TObj& part, int32_t mode, TRect& rect) override;
};

}  // namespace quillory
