// The dialogs' answers to the lower subsystems in the full program: each operation shows its form. The
// playback program keeps the null answers, as it has none of these forms.
#pragma once

#include <memory>

#include "dialogs/Services.h"

namespace quillory {

class TColorEditDialogF;
class TConnectorEditF;
class TFindObjF;
class TKRNewF;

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

  // --- New and add dialog: the tool-bar buttons' instance, made on first use and never shown ---
  void NewFormClick(const std::string& control) override;

  // --- Board operations dialog ---
  void ShowBoardOperations(intptr_t item) override;

  // --- Part search window (made on first use) ---
  bool FindObjVisible() override;
  void ShowFindObj(bool show) override;
  void FindFollowActivePart(TObj* part) override;
  void FindForgetPart(TObj& part) override;
  // The window made on first use; its selection service serves the part-information window.
  TFindObjF& FindObjForm();

  // --- Colour dialog: one per use; the open one forgets deleted parts ---
  bool EditColor(const std::string& caption, uint32_t& colour) override;
  void ShowColorDialog(TObj& part) override;
  void ColorDialogForgetPart(TObj& part) override;

 private:
  std::unique_ptr<TConnectorEditF> connectorEdit_;
  TColorEditDialogF* openColorDialog_ = nullptr;
  std::unique_ptr<TFindObjF> findObj_;
  std::unique_ptr<TKRNewF> krNew_;
};

}  // namespace quillory
