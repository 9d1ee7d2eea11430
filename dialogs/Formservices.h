// The dialogs' answers to the lower subsystems in the full program: each operation shows its form. The
// playback program keeps the null answers, as it has none of these forms.
#pragma once

#include <memory>

#include "dialogs/Services.h"

namespace quillory {

class TConnectorEditF;
class TFindObjF;
class THintEditF;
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

  // --- Part-information window (made on first use, kept until the services go) ---
  void ShowHintEdit(TObj* part) override;
  bool HintEditVisible() override;
  void ToggleHintEdit(TObj* part) override;
  void HintEditSetPart(TObj& part) override;
  void HintEditShowSourcePos(TObj& part, int32_t line, int32_t column) override;
  bool HintEditShowsPart(const TObj& part) override;
  void HintEditUpdateDisplay() override;
  void RefreshPartInfo() override;
  void BindPartWindows(TObj& part) override;
  void UpdateMessageList() override;
  void PrintErrorTrace(TExecDM& interp, const std::string& text) override;
  bool HintEditExists() override;
  void SetHintEditCaption(const std::string& caption) override;
  bool HintEditHasWatchList() override;
  void ReportWatchedChange(TExecDM& interp, const std::string& name, int32_t flags, TObj* target,
                           TValData* value, int32_t height) override;
  void SaveScripts() override;
  void LoadScripts() override;
  bool DraggedVariable(VariableDrop& drop) override;
  void VariableDropped() override;
  THintEditF& HintEditForm();
  // The window when it exists.
  THintEditF* HintEdit() const { return hintEdit_.get(); }

 private:
  std::unique_ptr<TConnectorEditF> connectorEdit_;
  std::unique_ptr<TFindObjF> findObj_;
  std::unique_ptr<TKRNewF> krNew_;
  std::unique_ptr<THintEditF> hintEdit_;
};

}  // namespace quillory
