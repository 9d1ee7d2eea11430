#include "dialogs/Formservices.h"

#include <QWindow>

#include "core/Msgbox.h"
#include "dialogs/Animeditform.h"
#include "dialogs/Changeobjf.h"
#include "dialogs/Coloreditdialog.h"
#include "dialogs/Connectoreditf.h"
#include "dialogs/Effecteditform.h"
#include "dialogs/Findobjf.h"
#include "dialogs/Hinteditform.h"
#include "dialogs/Inputdlg.h"
#include "dialogs/Krdialog.h"
#include "dialogs/Krdialogform.h"
#include "dialogs/Krexedialogform.h"
#include "dialogs/Krnewform.h"
#include "dialogs/Openmenu.h"
#include "dialogs/Textbkcolorform.h"
#include "dialogs/Texteditform.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "script/Exec.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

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

// --- New and add dialog ---

void FormDialogsServices::NewFormClick(const std::string& control) {
  if (!krNew_) krNew_ = std::make_unique<TKRNewF>(nullptr);
  krNew_->ClickButton(control);
}

// --- Board operations dialog ---

void FormDialogsServices::ShowBoardOperations(intptr_t item) { ShowOpenMenuF(reinterpret_cast<TObj*>(item)); }

// --- Part search window ---

TFindObjF& FormDialogsServices::FindObjForm() {
  if (!findObj_) findObj_ = std::make_unique<TFindObjF>();
  return *findObj_;
}

bool FormDialogsServices::FindObjVisible() { return findObj_ && findObj_->isVisible(); }

void FormDialogsServices::ShowFindObj(bool show) { FindObjForm().setVisible(show); }

void FormDialogsServices::FindFollowActivePart(TObj* part) {
  if (findObj_) findObj_->FollowActivePart(part);
}

void FormDialogsServices::FindForgetPart(TObj& part) {
  if (findObj_) findObj_->ForgetPart(part);
  // The animation window lets go of a part that leaves the tree as well.
  if (animEdit_) animEdit_->ForgetPart(part);
}

// --- Animation window ---

TAnimEditF& FormDialogsServices::AnimEditForm() {
  if (!animEdit_) animEdit_ = std::make_unique<TAnimEditF>();
  return *animEdit_;
}

void FormDialogsServices::ShowAnimEdit(TObj& part) {
  TAnimEditF& form = AnimEditForm();
  form.SetPart(&part);
  form.show();
  form.raise();
  form.activateWindow();
}

void FormDialogsServices::HidePartWindows() {
  if (animEdit_ && animEdit_->isVisible()) animEdit_->hide();
  if (hintEdit_ && hintEdit_->isVisible()) hintEdit_->hide();
}

void FormDialogsServices::AnimEditUpdateDisplay() {
  if (animEdit_ && animEdit_->isVisible()) animEdit_->UpdateDisplay(true);
}

void FormDialogsServices::SetAnimPauseButton(bool down) {
  if (animEdit_) animEdit_->SetPauseButton(down);
}

void FormDialogsServices::DeleteAnimPages() { AnimEditForm().DeleteSelectedPages(); }

// --- Input dialog ---

platform::WindowId FormDialogsServices::CreateInputDlg(const std::string& caption, const std::string& text,
                                                       const std::string& prompt) {
  // Kept past the calls that made it, the form has no Qt parent that could free it under the map.
  auto form = std::make_unique<TInputDlgF>(nullptr);
  form->Data.Mode = kInputValueMode;
  form->Data.ValueText = text;
  form->setWindowTitle(QString::fromStdString(caption));
  form->SetPrompt(prompt);
  form->FormShow();
  const platform::WindowId id = platform::IdOf(form.get());
  inputDlgs_[id] = std::move(form);
  return id;
}

FormDialogsServices::InputDlgResult FormDialogsServices::GetInputDlgResult(platform::WindowId dialog) {
  const auto found = inputDlgs_.find(dialog);
  if (found == inputDlgs_.end()) return {};
  return {found->second->Data.ValueText, found->second->Data.OKFlag};
}

void FormDialogsServices::FreeInputDlg(platform::WindowId dialog) { inputDlgs_.erase(dialog); }

bool FormDialogsServices::AskDocumentPassword(const std::string& caption, const std::string& expected,
                                              const std::string& passwordFile) {
  return AskPasswordWithInputDlg(caption, expected, passwordFile);
}

FormDialogsServices::PageEditResult FormDialogsServices::ShowPageEditDlg(int32_t current, int32_t count) {
  TInputDlgF form(InputDlgOwner());
  form.Data.Mode = kInputPageRangesMode;
  form.Data.CurrentPage = current;
  form.Data.PageCount = count;
  form.setWindowTitle(QString::fromUtf8("ページ編集"));
  form.FormShow();
  ShowModalTracked(platform::IdOf(&form));
  const InputDlgData& answer = form.Data;
  return {answer.PageOperation, answer.PageValues[0], answer.PageValues[1], answer.PageValues[2]};
}

void FormDialogsServices::ShowSlideShowDlg() {
  TInputDlgF form(InputDlgOwner());
  form.Data.Mode = kInputSlideShowMode;
  form.setWindowTitle(QString::fromUtf8("自動ページ更新"));
  form.FormShow();
  ShowModalTracked(platform::IdOf(&form));
}

// --- Board command dialog ---

TKRDialogF& FormDialogsServices::BoardDialogForm() {
  if (!boardDialog_) boardDialog_ = std::make_unique<TKRDialogF>(nullptr);
  return *boardDialog_;
}

void FormDialogsServices::ShowBoardDialog() {
  TKRDialogF& form = BoardDialogForm();
  ShowModalTracked(platform::IdOf(&form));
  form.FormHide();
}

int32_t FormDialogsServices::ShowExitPanel() { return ShowKRExitPanel(); }

void FormDialogsServices::BoardDialogClick(const std::string& control) {
  // Without a sender the new button opens the new and add dialog itself.
  if (control == "NewBtn") {
    if (!krNew_) krNew_ = std::make_unique<TKRNewF>(nullptr);
    ShowModalTracked(platform::IdOf(krNew_.get()));
    return;
  }
  // The tool bar's mail button is the dialog's send button.
  BoardDialogForm().ClickButton(control == "MailBitBtn" ? "SendBtn" : control);
}

void FormDialogsServices::GridDispBtnClick(bool down) { BoardDialogForm().GridDispBtnClick(down); }

void FormDialogsServices::WindowModeBtnClick(const std::string& sender) {
  BoardDialogForm().WindowModeBtnClick(sender);
}

void FormDialogsServices::SendMail() { quillory::SendMail(); }

// --- Settings dialog ---

void FormDialogsServices::ShowSettingsDialog() {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  if (!settingsDialog_) settingsDialog_ = std::make_unique<TKRExeDialogF>(nullptr, *engine);
  settingsDialog_->ShowSettings();
}

void FormDialogsServices::SetSettingsDialogTopmost(bool topmost) {
  if (settingsDialog_) platform::Ui().SetStayOnTop(platform::IdOf(settingsDialog_.get()), topmost);
}

bool FormDialogsServices::IsSettingsDialogVisible() {
  return settingsDialog_ && settingsDialog_->isVisible();
}

// --- The playback program ---

bool PlayerDialogsServices::AskDocumentPassword(const std::string& caption, const std::string& expected,
                                                const std::string& passwordFile) {
  return AskPasswordWithInputDlg(caption, expected, passwordFile);
}

// --- Colour dialog ---

bool FormDialogsServices::EditColor(const std::string& caption, uint32_t& colour) {
  TColorEditDialogF form(platform::WidgetOf(ShellService().BoardWindowHandle()));
  uint32_t rgb = ColorToRgb(colour);
  form.EditColor(&rgb, caption);
  ShowModalTracked(platform::IdOf(&form));
  if (!form.OkPressed()) return false;
  colour = SwapRedBlue(rgb);
  return true;
}

void FormDialogsServices::ShowColorDialog(TObj& part) {
  TColorEditDialogF form(platform::WidgetOf(ShellService().BoardWindowHandle()));
  form.EditPartColors(part);
  // A board key forwarded from the open dialog may open another one over it.
  TColorEditDialogF* const outer = openColorDialog_;
  openColorDialog_ = &form;
  ShowModalTracked(platform::IdOf(&form));
  openColorDialog_ = outer;
}

void FormDialogsServices::ColorDialogForgetPart(TObj& part) {
  if (openColorDialog_) openColorDialog_->ForgetPart(part);
  // The text frame dialog, as modal, stays open while scripts delete parts too.
  if (textFrameEdit_) textFrameEdit_->ForgetPart(part);
}

// --- Image effect editor ---

TEffectEditF& FormDialogsServices::EffectEditForm() {
  // Without an owner: the services own the kept form, and no window may delete it under them.
  if (!effectEdit_) effectEdit_ = std::make_unique<TEffectEditF>(nullptr);
  return *effectEdit_;
}

void FormDialogsServices::ShowEffectEditor(TObj& part) {
  TEffectEditF& form = EffectEditForm();
  form.SetPart(&part);
  ShowModalTracked(platform::IdOf(&form));
  // The kept form must not hold on to a part that may go before the next use.
  form.SetPart(nullptr);
}

// --- Text frame and background dialog ---

TTextBkColorEditF& FormDialogsServices::TextFrameEditForm() {
  // Without an owner: the services own the kept form, and no window may delete it under them.
  if (!textFrameEdit_) textFrameEdit_ = std::make_unique<TTextBkColorEditF>(nullptr);
  return *textFrameEdit_;
}

void FormDialogsServices::ShowTextFrameEditor(TObj& part) {
  TTextBkColorEditF& form = TextFrameEditForm();
  form.SetPart(&part);
  ShowModalTracked(platform::IdOf(&form));
  // The kept form must not hold on to a part that may go before the next use.
  form.SetPart(nullptr);
}

// --- Text editor ---

TTextEditF& FormDialogsServices::TextEditForm() {
  if (!textEdit_) {
    textEdit_ = std::make_unique<TTextEditF>(nullptr);
    textEdit_->SetGlobal(true);
  }
  return *textEdit_;
}

void FormDialogsServices::ShowTextEditor(bool engineEditor, TObj& part, TObj& textTemplate,
                                         const TRect& screenRect, int32_t textStartWord) {
  if (engineEditor && !engineTextEdit_) engineTextEdit_ = std::make_unique<TTextEditF>(nullptr);
  TTextEditF& form = engineEditor ? *engineTextEdit_ : TextEditForm();
  form.SetOpening(&textTemplate, screenRect, textStartWord, false);
  form.SetPart(&part);
  form.show();
  form.raise();
  form.activateWindow();
}

void FormDialogsServices::LoadText(TObj& part) {
  if (textEdit_ && textEdit_->BoundPart() == &part) textEdit_->LoadText();
}

void FormDialogsServices::CloseTextEditor() {
  if (!textEdit_) return;
  if (textEdit_->isVisible())
    textEdit_->ApplyAndClose();
  else
    textEdit_->close();
}

// A queued command may name an editor that is gone; it then does nothing.
void FormDialogsServices::FitPartToText(void* editor, TObj&) {
  if (editor == nullptr)
    TextEditForm().FitPartToText();
  else if (TTextEditF::IsLive(editor))
    static_cast<TTextEditF*>(editor)->FitPartToText();
}

void FormDialogsServices::TextEditorApplyAndClose() {
  if (textEdit_) textEdit_->ApplyAndClose();
}

void FormDialogsServices::TextEditorCalcAndClose(void* editor) {
  if (editor == nullptr) {
    if (textEdit_) textEdit_->CalcAndClose();
  } else if (TTextEditF::IsLive(editor)) {
    static_cast<TTextEditF*>(editor)->CalcAndClose();
  }
}

void FormDialogsServices::TextEditorForgetPart(TObj& part) {
  for (TTextEditF* form : {textEdit_.get(), engineTextEdit_.get()})
    if (form) form->ForgetPart(part);
}

void FormDialogsServices::TextEditorCaretToEnd() {
  for (TTextEditF* form : {textEdit_.get(), engineTextEdit_.get()})
    if (form && form->isVisible()) form->CaretToEnd();
}

void FormDialogsServices::BringTextEditorForward() {
  if (textEdit_ && textEdit_->isVisible()) textEdit_->raise();
}

// --- Part-information window ---

namespace {

// Shows `form` owned by the board window: over a full-screen board the window system keeps only the
// board's own windows in front of it. The board window is asked each time, as a change of its frame makes
// it anew.
void ShowOverBoard(QWidget& form) {
  QWidget* board = platform::WidgetOf(ShellService().BoardWindowHandle());
  form.winId();
  form.windowHandle()->setTransientParent(board != nullptr ? board->windowHandle() : nullptr);
  form.show();
}

}  // namespace

THintEditF& FormDialogsServices::HintEditForm() {
  if (!hintEdit_) {
    hintEdit_ = std::make_unique<THintEditF>(hintEditTextSize_);
    hintEdit_->SelectPartHook = [this](TObj& part) { FindObjForm().SelectPart(part); };
  }
  return *hintEdit_;
}

void FormDialogsServices::ShowHintEdit(TObj* part) {
  THintEditF& form = HintEditForm();
  if (form.isVisible()) form.hide();
  form.SetPart(part);
  ShowOverBoard(form);
}

bool FormDialogsServices::HintEditVisible() { return hintEdit_ && hintEdit_->isVisible(); }

void FormDialogsServices::ToggleHintEdit(TObj* part) {
  THintEditF& form = HintEditForm();
  form.SetPart(part);
  if (!form.isVisible()) {
    ShowOverBoard(form);
    return;
  }
  form.FormShow(false);
  form.hide();
}

void FormDialogsServices::HintEditSetPart(TObj& part) {
  THintEditF& form = HintEditForm();
  form.SetPart(&part);
  ShowOverBoard(form);
}

void FormDialogsServices::RaiseHintEdit() {
  if (hintEdit_ && hintEdit_->isVisible()) hintEdit_->raise();
}

void FormDialogsServices::HintEditShowSourcePos(TObj& part, int32_t line, int32_t column) {
  HintEditForm().ShowSourcePos(&part, line, column);
}

bool FormDialogsServices::HintEditShowsPart(const TObj& part) {
  return hintEdit_ && hintEdit_->GetPart() == &part;
}

void FormDialogsServices::HintEditUpdateDisplay() {
  if (hintEdit_) hintEdit_->UpdateDisplay();
}

void FormDialogsServices::RefreshPartInfo() {
  if (hintEdit_ && hintEdit_->isVisible() && !ShellService().IsMainFormDisabled())
    hintEdit_->UpdateDispTimerTimer();
}

// The shown part-information and animation windows follow the part.
void FormDialogsServices::BindPartWindows(TObj& part) {
  if (hintEdit_ && hintEdit_->isVisible()) hintEdit_->SetPart(&part);
  if (animEdit_ && animEdit_->isVisible()) animEdit_->SetPart(&part);
  // The text editors follow the active part too.
  for (TTextEditF* form : {textEdit_.get(), engineTextEdit_.get()})
    if (form && form->isVisible()) form->SetPart(&part);
}

void FormDialogsServices::UpdateMessageList() {
  if (hintEdit_ && hintEdit_->isVisible()) hintEdit_->UpdateMessageList();
}

void FormDialogsServices::PrintErrorTrace(TExecDM& interp, const std::string& text) {
  HintEditForm().PrintErrorTrace(interp, interp.GetStackHeight(), text);
}

bool FormDialogsServices::HintEditExists() { return hintEdit_ != nullptr; }

void FormDialogsServices::SetHintEditCaption(const std::string& caption) {
  if (hintEdit_) hintEdit_->setWindowTitle(QString::fromStdString(caption));
}

void FormDialogsServices::SetHintEditTextSize(int32_t size) {
  hintEditTextSize_ = size;
  if (hintEdit_) hintEdit_->SetTextSize(size);
}

bool FormDialogsServices::HintEditHasWatchList() { return hintEdit_ && hintEdit_->HasWatchList(); }

void FormDialogsServices::ReportWatchedChange(TExecDM& interp, const std::string& name, int32_t flags,
                                              TObj* target, TValData* value, int32_t height) {
  if (hintEdit_) hintEdit_->TraceWatchedChange(interp, name, flags, target, value, height);
}

void FormDialogsServices::SaveScripts() { HintEditForm().SaveToFile(); }

void FormDialogsServices::LoadScripts() { HintEditForm().LoadFromFile(); }

bool FormDialogsServices::DraggedVariable(VariableDrop& drop) {
  if (!hintEdit_) return false;
  const HintVariableDrag& drag = hintEdit_->VariableDrag();
  if (drag.part == nullptr || drag.name.empty() || !HintEditIsLive(drag.part)) return false;
  drop.name = drag.name;
  drop.variableOwner = drag.part;
  drop.dims = drag.dimsFlag != 0 ? drag.dims : std::vector<int32_t>{};
  return true;
}

void FormDialogsServices::VariableDropped() {
  if (hintEdit_) hintEdit_->VariableDropped();
}

}  // namespace quillory
