// The dialogs' answers to the lower subsystems in the full program: each operation shows its form. The
// playback program keeps the null answers, as it has none of these forms.
#pragma once

#include <memory>

#include "dialogs/Services.h"

namespace quillory {

class TFindObjF;

class FormDialogsServices : public NullDialogsServices {
 public:
  FormDialogsServices();
  ~FormDialogsServices() override;
  FormDialogsServices(const FormDialogsServices&) = delete;
  FormDialogsServices& operator=(const FormDialogsServices&) = delete;

  // --- Part search window (made on first use) ---
  bool FindObjVisible() override;
  void ShowFindObj(bool show) override;
  void FindFollowActivePart(TObj* part) override;
  void FindForgetPart(TObj& part) override;
  // The window made on first use; its selection service serves the part-information window.
  TFindObjF& FindObjForm();

 private:
  std::unique_ptr<TFindObjF> findObj_;
};

}  // namespace quillory
