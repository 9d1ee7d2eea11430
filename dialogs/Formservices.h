// The dialogs' answers to the lower subsystems in the full program: each operation shows its form. The
// playback program keeps the null answers, as it has none of these forms.
#pragma once

#include <memory>

#include "dialogs/Services.h"

namespace quillory {

class TConnectorEditF;

class FormDialogsServices : public NullDialogsServices {
 public:
  FormDialogsServices();
  ~FormDialogsServices() override;
  FormDialogsServices(const FormDialogsServices&) = delete;
  FormDialogsServices& operator=(const FormDialogsServices&) = delete;

  // --- Connector editor: one form, made on first use and kept ---
  void ShowConnectorEdit(TObj& part) override;

  // --- Resize dialog ---
  bool ShowChangeObjDialog(TObj& part, int32_t mode, TRect& rect) override;

 private:
  std::unique_ptr<TConnectorEditF> connectorEdit_;
};

}  // namespace quillory
