// The dialogs' answers to the lower subsystems in the full program: each operation shows its form. The
// playback program has of these forms only the input dialog's password prompt.
#pragma once

#include <map>
#include <memory>

#include "dialogs/Services.h"

namespace quillory {

class TAnimEditF;
class TColorEditDialogF;
class TConnectorEditF;
class TEffectEditF;
class TFindObjF;
class THintEditF;
class TKRNewF;
class TInputDlgF;
class TKRDialogF;
class TKRExeDialogF;
class TTextBkColorEditF;
class TTextEditF;

class FormDialogsServices : public DialogsServices {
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

  // --- Input dialog: a form per prompt ---
  // The value prompt, made hidden and kept until FreeInputDlg.
  platform::WindowId CreateInputDlg(const std::string& caption, const std::string& text,
                                    const std::string& prompt) override;
  InputDlgResult GetInputDlgResult(platform::WindowId dialog) override;
  void FreeInputDlg(platform::WindowId dialog) override;
  bool AskDocumentPassword(const std::string& caption, const std::string& expected,
                           const std::string& passwordFile) override;
  PageEditResult ShowPageEditDlg(int32_t current, int32_t count) override;
  void ShowSlideShowDlg() override;
  // --- Animation window (made on first use and kept) ---
  void ShowAnimEdit(TObj& part) override;
  void HidePartWindows() override;
  void AnimEditUpdateDisplay() override;
  void SetAnimPauseButton(bool down) override;
  void DeleteAnimPages() override;
  TAnimEditF& AnimEditForm();
  // --- Colour dialog: one per use; the open one forgets deleted parts ---
  bool EditColor(const std::string& caption, uint32_t& colour) override;
  void ShowColorDialog(TObj& part) override;
  void ColorDialogForgetPart(TObj& part) override;

  // --- Image effect editor: one form, made on first use and kept ---
  void ShowEffectEditor(TObj& part) override;
  TEffectEditF& EffectEditForm();

  // --- Text frame and background dialog: one form, made on first use and kept ---
  void ShowTextFrameEditor(TObj& part) override;
  TTextBkColorEditF& TextFrameEditForm();
  // --- Text editor: the global one and the engine's, each made on first use and kept ---
  void ShowTextEditor(bool engineEditor, TObj& part, TObj& textTemplate, const TRect& screenRect,
                      int32_t textStartWord) override;
  void LoadText(TObj& part) override;
  void CloseTextEditor() override;
  void FitPartToText(void* editor, TObj& part) override;
  void TextEditorApplyAndClose() override;
  void TextEditorCalcAndClose(void* editor) override;
  void TextEditorForgetPart(TObj& part) override;
  void TextEditorCaretToEnd() override;
  void BringTextEditorForward() override;
  TTextEditF& TextEditForm();
  // The global editor, when it exists.
  TTextEditF* TextEdit() const { return textEdit_.get(); }

  // --- Board command dialog: one form, made on first use and kept ---
  void ShowBoardDialog() override;
  int32_t ShowExitPanel() override;
  void BoardDialogClick(const std::string& control) override;
  void GridDispBtnClick(bool down) override;
  void WindowModeBtnClick(const std::string& sender) override;
  void SendMail() override;
  TKRDialogF& BoardDialogForm();

  // --- Settings dialog: one form, made on first use and kept ---
  void ShowSettingsDialog() override;
  void SetSettingsDialogTopmost(bool topmost) override;
  bool IsSettingsDialogVisible() override;
  TKRExeDialogF* SettingsDialog() { return settingsDialog_.get(); }
  // --- Part-information window (made on first use, kept until the services go) ---
  void ShowHintEdit(TObj* part) override;
  bool HintEditVisible() override;
  void ToggleHintEdit(TObj* part) override;
  void HintEditSetPart(TObj& part) override;
  void RaiseHintEdit() override;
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
  void SetHintEditTextSize(int32_t size) override;
  THintEditF& HintEditForm();
  // The window when it exists.
  THintEditF* HintEdit() const { return hintEdit_.get(); }

 private:
  std::unique_ptr<TAnimEditF> animEdit_;
  std::unique_ptr<TConnectorEditF> connectorEdit_;
  TColorEditDialogF* openColorDialog_ = nullptr;
  std::unique_ptr<TEffectEditF> effectEdit_;
  std::unique_ptr<TTextBkColorEditF> textFrameEdit_;
  std::unique_ptr<TFindObjF> findObj_;
  std::unique_ptr<TKRNewF> krNew_;
  // --- Text editor ---
  std::unique_ptr<TTextEditF> textEdit_;
  std::unique_ptr<TTextEditF> engineTextEdit_;
  // --- Input dialog: the value prompts made and not yet freed ---
  std::map<platform::WindowId, std::unique_ptr<TInputDlgF>> inputDlgs_;
  // --- Board command dialog ---
  std::unique_ptr<TKRDialogF> boardDialog_;
  // --- Settings dialog ---
  std::unique_ptr<TKRExeDialogF> settingsDialog_;
  // --- Part-information window ---
  std::unique_ptr<THintEditF> hintEdit_;
  int32_t hintEditTextSize_ = 15;  // the board window's text size, which the window is made with
};

// --- The playback program's answers: the password prompt of the input dialog ---
class PlayerDialogsServices final : public NullDialogsServices {
 public:
  bool AskDocumentPassword(const std::string& caption, const std::string& expected,
                           const std::string& passwordFile) override;
};

}  // namespace quillory
