// What lower subsystems ask of the dialogs. Until the dialogs install their implementation, the null one
// below answers.
#pragma once

#include <cstdint>
#include <string>

#include "core/Msgbox.h"
#include "platform/Serviceslot.h"
#include "platform/Uihost.h"

namespace quillory {

class TExecDM;
class TObj;
class TValData;
struct TRect;
struct VariableDrop;

// The private type of a variable dragged from the part-information window; the payload stays in the
// window (DialogsServices::DraggedVariable).
inline constexpr char kVariableDragMime[] = "application/x-quillory-part-variable";

class DialogsServices {
 public:
  virtual ~DialogsServices() = default;

  // The input dialog `TInputDlgF` in its single-value mode, created hidden with `caption`, the edit box
  // and `resultText` holding `text` (all selected) and `prompt` in its memo; 0 when none can be made.
  virtual platform::WindowId CreateInputDlg(const std::string& caption, const std::string& text,
                                            const std::string& prompt) = 0;
  struct InputDlgResult {
    std::string resultText;
    bool okPressed = false;
  };
  // `resultText` and `okPressed` of a dialog made by CreateInputDlg.
  virtual InputDlgResult GetInputDlgResult(platform::WindowId dialog) = 0;
  virtual void FreeInputDlg(platform::WindowId dialog) = 0;
  // The text editor (TTextEditF) reloads its text when it is bound to `part`.
  virtual void LoadText(TObj& part) = 0;
  // --- Journal data blocks (journal/Applyblock.cpp) ---
  // `THintEditF::UpdateDisplay`: the part-information window, when open, shows its part again.
  virtual void HintEditUpdateDisplay() = 0;
  // `TAnimEditF::UpdateDisplay`: the animation window, when visible, shows its part again.
  virtual void AnimEditUpdateDisplay() = 0;
  // --- Script compiler (script/Compiler.cpp) ---
  // `THintEditF::PrintErrorTrace`: the part-information window, made when missing, writes the chain of
  // statements that led to the interpreter's run-time error, followed by `text`, to the message window.
  virtual void PrintErrorTrace(TExecDM& interp, const std::string& text) = 0;
  // --- Interpreter (script/Exec.cpp) ---
  // The part-information window exists.
  virtual bool HintEditExists() = 0;
  // Sets the part-information window's caption (the progress of a long statement).
  virtual void SetHintEditCaption(const std::string& caption) = 0;
  // The part-information window has a watch list.
  virtual bool HintEditHasWatchList() = 0;
  // `THintEditF::ReportWatchedChange`: when the variable `name` is in the watch list (a user variable
  // `value`, or the system variable of `target` whose code the flags word `flags` holds), writes the
  // nesting chain of the frames 0 .. `height` - 1 and "name = value" to the message window.
  virtual void ReportWatchedChange(TExecDM& interp, const std::string& name, int32_t flags, TObj* target,
                                   TValData* value, int32_t height) = 0;
  // --- Tool-bar button commands (whiteboard/Krbtnconfig.cpp) ---
  // The click handler of the board command dialog's control `control` (`NewBtn`, `SaveBtn`, ...), run
  // with no sender; the dialog is made when missing.
  virtual void BoardDialogClick(const std::string& control) = 0;
  // `TKRDialogF::GridDispBtnClick` with `GridDispBtn` set down or up first.
  virtual void GridDispBtnClick(bool down) = 0;
  // `TKRDialogF::WindowModeBtnClick` with the control `sender` (`PageBackKRBtn`, `NormalWindowBtn`,
  // ...); it leaves its request in the engine's `PendingWindowMode` and `PendingPageMode`.
  virtual void WindowModeBtnClick(const std::string& sender) = 0;
  // The click handler of the new and add dialog's control `control` (`NewKRBitBtn`, ...), no sender, on
  // an instance made on first use and kept without showing.
  virtual void NewFormClick(const std::string& control) = 0;
  // --- Run engine: engine ---
  // `THintEditF::UpdateDispTimerTimer`: the part-information window refreshes when it is visible.
  virtual void RefreshPartInfo() = 0;
  // The text-editor dialog, when it exists, is applied as by its OK button when visible, and closed.
  virtual void CloseTextEditor() = 0;
  // The animation settings window, when it exists, shows its pause button down or up.
  virtual void SetAnimPauseButton(bool down) = 0;
  // --- Run engine: events ---
  // Each window that exists and is visible shows `part`: the part-information window
  // (`THintEditF::SetPart`), the animation settings window (`TAnimEditF::SetPart`) and the text editor
  // (`TTextEditF::SetPart`).
  virtual void BindPartWindows(TObj& part) = 0;
  // The part-information window shows `part`.
  virtual bool HintEditShowsPart(const TObj& part) = 0;
  // `THintEditF::ShowSourcePos`: the part-information window shows `part` at line and column (-1: none).
  virtual void HintEditShowSourcePos(TObj& part, int32_t line, int32_t column) = 0;
  // --- Message window (run/Printform.cpp) ---
  // `THintEditF::SetPart`: the part-information window, made when missing, shows `part` and is shown.
  virtual void HintEditSetPart(TObj& part) = 0;
  // `THintEditF::BringToFront`: the part-information window, when shown, comes to the front.
  virtual void RaiseHintEdit() = 0;
  // `TFindObjF::FollowActivePart`: the part-search window, when it exists, follows the active part.
  virtual void FindFollowActivePart(TObj* part) = 0;
  // --- Document files: the password step ---
  // `TInputDlgF` in its password mode, captioned `caption`, shown modally: true when the user entered
  // `expected`. When its save-password box is ticked the dialog writes `passwordFile`.
  virtual bool AskDocumentPassword(const std::string& caption, const std::string& expected,
                                   const std::string& passwordFile) = 0;
  // --- Board window: display list ---
  // `TFindObjF::ForgetPart`: the part-search window, when shown, puts an empty entry in place of `part`
  // in its result list.
  virtual void FindForgetPart(TObj& part) = 0;
  // --- File-list board (shell/Runcommandsteps.cpp) ---
  // The board-operations dialog `TOpenMenuF`, shown modally for the list entry that `item` (a part under
  // the pointer) belongs to.
  virtual void ShowBoardOperations(intptr_t item) = 0;
  // --- Board commands (shell/Runcommand.cpp) ---
  // The board dialog `TKRDialogF`, shown modally.
  virtual void ShowBoardDialog() = 0;
  // `TKRDialogF::ShowExitPanel`: 1 save and end, -1 cancelled, any other value end without saving.
  virtual int32_t ShowExitPanel() = 0;
  // `TKRDialogF::SendMail`: the current board's page goes by mail.
  virtual void SendMail() = 0;
  // The colour dialog for `part`.
  virtual void ShowColorDialog(TObj& part) = 0;
  // The effect editor `TEffectEditF` and the text frame dialog `TTextBkColorEditF`, made once, shown
  // modally for `part`.
  virtual void ShowEffectEditor(TObj& part) = 0;
  virtual void ShowTextFrameEditor(TObj& part) = 0;
  // `TTextEditF::FitPartToText` with `editor`, or the global text editor (made once) when none.
  virtual void FitPartToText(void* editor, TObj& part) = 0;
  // The global text editor, when it exists: `TTextEditF::ApplyAndClose`.
  virtual void TextEditorApplyAndClose() = 0;
  // `TTextEditF::CalcAndClose` on `editor`, or on the global text editor when none (when it exists).
  virtual void TextEditorCalcAndClose(void* editor) = 0;
  // `TAnimEditF::DeleteSelectedPages` (the window made once).
  virtual void DeleteAnimPages() = 0;
  // `THintEditF::SaveToFileMItemClick`, `LoadFromFileMItemClick` without a sender.
  virtual void SaveScripts() = 0;
  virtual void LoadScripts() = 0;
  // `THintEditF::UpdateMessageList` when the part-information window exists and is visible.
  virtual void UpdateMessageList() = 0;
  // --- Dropped files and panel actions (docfiles/Drops.cpp, docfiles/Droppanel.cpp) ---
  // The settings dialog `TKRExeDialogF`, made on first use, shown modally.
  virtual void ShowSettingsDialog() = 0;
  // The part-information window `THintEditF`, made on first use (hidden first when visible), set to
  // `part` and shown.
  virtual void ShowHintEdit(TObj* part) = 0;
  // --- Page operations (whiteboard/Pageops.cpp) ---
  // What the page-edit dialog answers: the group pressed (-1 closed otherwise, 0 move, 1 shuffle,
  // 2 delete, 3 save) and its fields as typed (text that is no number reads 0): first and last page,
  // and the move target or the shuffle interval.
  struct PageEditResult {
    int32_t code = -1;
    int32_t first = 0;
    int32_t last = 0;
    int32_t third = 0;
  };
  // `TInputDlgF` in page-edit mode (mode 4) titled "ページ編集", shown modally (`ShowModalTracked`); it opens
  // with `current` in every first and last field, 0 as move target, `count` - 1 as shuffle end and 1 as
  // interval.
  virtual PageEditResult ShowPageEditDlg(int32_t current, int32_t count) = 0;
  // --- Page list (docfiles/Pageselectform.cpp) ---
  // `TInputDlgF` in its slide-show mode (mode 5) titled "自動ページ更新", shown modally (`ShowModalTracked`):
  // its start button follows the network connection again or stores the slide-show word and posts the
  // slide-show start.
  virtual void ShowSlideShowDlg() = 0;
  // --- Board context menu (whiteboard/Krpopupmenu.cpp) ---
  // The part-information window `THintEditF` exists and is visible.
  virtual bool HintEditVisible() = 0;
  // `THintEditF`, made on first use, is given `part` (`THintEditF::SetPart`); shown when hidden,
  // otherwise its show handler runs once more and it is hidden.
  virtual void ToggleHintEdit(TObj* part) = 0;
  // The part search window `TFindObjF` exists and is visible; made on first use, shown or hidden.
  virtual bool FindObjVisible() = 0;
  virtual void ShowFindObj(bool show) = 0;
  // The animation window `TAnimEditF`, made on first use, given `part` (`TAnimEditF::SetPart`) and
  // shown without blocking.
  virtual void ShowAnimEdit(TObj& part) = 0;
  // The animation window and the part-information window, where visible, are hidden.
  virtual void HidePartWindows() = 0;
  // The connector editor `TConnectorEditF`, made on first use, given `part` and three empty texts and
  // shown modally.
  virtual void ShowConnectorEdit(TObj& part) = 0;
  // --- Part editing (whiteboard/Parteditors.cpp) ---
  // The size dialog `TChangeObjF` in `mode` (1 a part, 2 the board root) for `part`, made for this use and
  // shown modally; true with OK and the chosen rectangle (left, top, right, bottom of the part's frame) in
  // `rect`.
  virtual bool ShowChangeObjDialog(TObj& part, int32_t mode, TRect& rect) = 0;
  // The text editor `TTextEditF` bound to `part` (`TTextEditF::SetPart`) and shown without blocking: the
  // global one, or with `engineEditor` the engine's own (each made on first use); it takes the text
  // template, the part's screen rectangle, the mark that the engine opened it and the text-start word.
  virtual void ShowTextEditor(bool engineEditor, TObj& part, TObj& textTemplate, const TRect& screenRect,
                              int32_t textStartWord) = 0;
  // --- Tool-bar pop-up panels (whiteboard/Krexepanel2.cpp) ---
  // `TColorEditDialogF::EditColor` captioned `caption` on `colour` (a colour value 0x00BBGGRR), shown
  // modally: true with the edited colour in `colour`, false when cancelled.
  virtual bool EditColor(const std::string& caption, uint32_t& colour) = 0;
  // The settings dialog `TKRExeDialogF`, when it exists, is made topmost or not.
  virtual void SetSettingsDialogTopmost(bool topmost) = 0;
  // Whether the settings dialog is on screen.
  virtual bool IsSettingsDialogVisible() = 0;
  // --- Run engine: deleted parts (run/Runevents.cpp) ---
  // The open colour dialog (and the text frame dialog) lets go of `part`, which is being deleted.
  virtual void ColorDialogForgetPart(TObj& part) = 0;
  // --- Variable drops on the board (shell/Oledrop.cpp) ---
  // The variable being dragged from the part-information window: its name, owner part and dimension
  // sizes go into `drop`; false when nothing can be dropped.
  virtual bool DraggedVariable(VariableDrop& drop) = 0;
  // The board made the dragged variable's table: the window forgets the drag and shows its part again.
  virtual void VariableDropped() = 0;
  // --- Text editor ---
  // The text editors let go of `part`, which is being deleted.
  virtual void TextEditorForgetPart(TObj& part) = 0;
  // A visible text editor puts its caret at the end of its text (text typed on the board went in).
  virtual void TextEditorCaretToEnd() = 0;
  // The board window's mouse-up: a visible global text editor comes forward again.
  virtual void BringTextEditorForward() = 0;
  // --- Board window: text size ---
  // The part-information window writes its memos and message list in characters of `size` pixels, with
  // list lines `size` + 2 high: at once when it exists, else from when it is made.
  virtual void SetHintEditTextSize(int32_t size) = 0;
};

class NullDialogsServices : public DialogsServices {
 public:
  // --- Dropped files and panel actions: without the dialogs nothing is shown ---
  void ShowSettingsDialog() override {}
  void ShowHintEdit(TObj*) override {}
  platform::WindowId CreateInputDlg(const std::string&, const std::string&, const std::string&) override {
    return 0;
  }
  InputDlgResult GetInputDlgResult(platform::WindowId) override { return {}; }
  void FreeInputDlg(platform::WindowId) override {}
  void LoadText(TObj&) override {}
  // --- Journal data blocks ---
  void HintEditUpdateDisplay() override {}
  void AnimEditUpdateDisplay() override {}
  // --- Script compiler ---
  void PrintErrorTrace(TExecDM&, const std::string&) override {}
  // --- Interpreter ---
  bool HintEditExists() override { return false; }
  void SetHintEditCaption(const std::string&) override {}
  bool HintEditHasWatchList() override { return false; }
  void ReportWatchedChange(TExecDM&, const std::string&, int32_t, TObj*, TValData*, int32_t) override {}
  // --- Tool-bar button commands: no dialogs yet ---
  void BoardDialogClick(const std::string&) override {}
  void GridDispBtnClick(bool) override {}
  void WindowModeBtnClick(const std::string&) override {}
  void NewFormClick(const std::string&) override {}
  // --- Run engine: engine ---
  void RefreshPartInfo() override {}
  void CloseTextEditor() override {}
  void SetAnimPauseButton(bool) override {}
  // --- Run engine: events ---
  void BindPartWindows(TObj&) override {}
  bool HintEditShowsPart(const TObj&) override { return false; }
  void HintEditShowSourcePos(TObj&, int32_t, int32_t) override {}
  // --- Message window: without the dialogs there is no window to show ---
  void HintEditSetPart(TObj&) override {}
  void RaiseHintEdit() override {}
  void FindFollowActivePart(TObj*) override {}
  // --- Document files: without the dialog no password is accepted ---
  bool AskDocumentPassword(const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  // --- Board window: display list ---
  void FindForgetPart(TObj&) override {}
  // --- File-list board: without the dialog no operation is offered ---
  void ShowBoardOperations(intptr_t) override {}
  // --- Board commands: no dialogs; without the exit panel the board stays with its work ---
  void ShowBoardDialog() override {}
  int32_t ShowExitPanel() override { return -1; }
  void SendMail() override {}
  void ShowColorDialog(TObj&) override {}
  void ShowEffectEditor(TObj&) override {}
  void ShowTextFrameEditor(TObj&) override {}
  void FitPartToText(void*, TObj&) override {}
  void TextEditorApplyAndClose() override {}
  void TextEditorCalcAndClose(void*) override {}
  void DeleteAnimPages() override {}
  void SaveScripts() override {}
  void LoadScripts() override {}
  void UpdateMessageList() override {}
  // --- Page operations: without the dialog the answer is "cancelled" ---
  PageEditResult ShowPageEditDlg(int32_t, int32_t) override { return {}; }
  // --- Page list: without the dialog no slide show starts ---
  void ShowSlideShowDlg() override {}
  // --- Board context menu: no windows yet; none shows, none is visible ---
  bool HintEditVisible() override { return false; }
  void ToggleHintEdit(TObj*) override {}
  bool FindObjVisible() override { return false; }
  void ShowFindObj(bool) override {}
  void ShowAnimEdit(TObj&) override {}
  void HidePartWindows() override {}
  void ShowConnectorEdit(TObj&) override {}
  // --- Part editing: no size dialog (cancelled), no text editor ---
  bool ShowChangeObjDialog(TObj&, int32_t, TRect&) override { return false; }
  void ShowTextEditor(bool, TObj&, TObj&, const TRect&, int32_t) override {}
  // --- Tool-bar pop-up panels: no colour editor (the colour stays), no settings dialog ---
  bool EditColor(const std::string&, uint32_t&) override { return false; }
  void SetSettingsDialogTopmost(bool) override {}
  bool IsSettingsDialogVisible() override { return false; }
  // --- Run engine: deleted parts: no colour dialog holds any ---
  void ColorDialogForgetPart(TObj&) override {}
  // --- Variable drops: without the window no variable is dragged ---
  bool DraggedVariable(VariableDrop&) override { return false; }
  void VariableDropped() override {}
  // --- Text editor: none exists ---
  void TextEditorForgetPart(TObj&) override {}
  void TextEditorCaretToEnd() override {}
  void BringTextEditorForward() override {}
  // --- Board window: text size: no window to size ---
  void SetHintEditTextSize(int32_t) override {}
};

using DialogsSlot = platform::ServiceSlot<DialogsServices, NullDialogsServices>;

inline DialogsServices& DialogsService() { return DialogsSlot::Get(); }

}  // namespace quillory
