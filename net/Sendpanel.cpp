// What the send panel and the sharing panel's page-number button do to the board: the reply button a
// sent page carries, the page number announced to the joined boards, the page handed to mail, and the
// panel's two check boxes kept in the board settings.
#include <algorithm>
#include <cctype>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Sysvar.h"
#include "core/Msgbox.h"
#include "journal/Services.h"
#include "net/Netf.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// The deferred board command that sends the current page by mail.
constexpr int32_t kMailPageCommand = 63;
// The drag-mode bits of a part's drag flags: 0 keeps the caption from being dragged off its button.
constexpr uint8_t kReplyCaptionDragBits = 0x0F;
// Space around the caption inside the reply button.
constexpr int32_t kReplyButtonMargin = 16;

bool CarriesSendCommand(TObj& part) {
  if (part.kind != kindTable || part.kindData == nullptr) return false;
  if (!TablesService().HasPushButtonLayer(*part.kindData)) return false;
  std::string lower = part.text.substr(0, 4);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "send";
}

// The width of the tool bar's second button: the reply button keeps that far from the page's corner.
int32_t ReplyButtonInset() {
  const TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return 0;
  const TRect& first = engine->ButtonRects[1];
  return first.IsEmpty() ? engine->ButtonRects2[1].Width() : first.Width();
}

// The caption "送る", cloned from the board's text template; none without one.
TObj* AddReplyCaption(TObj& root, TObj& button) {
  TObj* model = WhiteboardService().FindTextTemplate(root);
  if (model == nullptr) return nullptr;
  TObj& caption = TObj::Clone(button, *model, -1);
  caption.SetX(0);
  caption.SetY(0);
  caption.scaleX = caption.scaleY = 1.0;
  caption.angle = 0;
  caption.SetAlpha(255);
  caption.anim.dragFlags &= static_cast<uint8_t>(~kReplyCaptionDragBits);
  if (auto* text = dynamic_cast<TTextObjData*>(caption.kindData.get())) {
    text->SetText(platform::Utf8ToUtf16("送る"), 0, nullptr);
    text->FlushPendingText(nullptr);
  }
  return &caption;
}

}  // namespace

void TNetF::AddReplyButton() {
  TObj* root = ShellService().DocumentRoot();
  if (root == nullptr) return;
  for (const auto& child : root->children)
    if (root->IsOnCurrentPages(child.get()) && CarriesSendCommand(*child)) return;
  const int32_t inset = ReplyButtonInset();
  TObj& button = *TObj::CreateChild(*root, "Send", kindTable, -1);
  if (button.kindData) TablesService().SetProperty(*button.kindData, "DispType", -1, "8");
  if (const TObj* caption = AddReplyCaption(*root, button))
    button.SetSizeCentered(caption->width + kReplyButtonMargin, caption->height + kReplyButtonMargin, nullptr);
  button.SetX(root->width / 2 - button.width / 2 - inset);
  button.SetY(inset - root->height / 2 + button.height / 2);
  button.scriptData.script = "if(@d){@d=0,@Set(\"Message\",@t);}\r\n";
  // The command is in place before the part is announced, so that undo and the joined boards keep it.
  button.text = OwnSendCommand();
  ScriptService().CompilePart(button, true);
  JournalService().NotifyPartAddedOrRemoved(nullptr, &button, -1, nullptr);
}

void TNetF::SendPageNumber() {
  TObj* root = ShellService().DocumentRoot();
  if (root == nullptr) return;
  JournalService().NotifyTextChanged(*root, SysVarCode::SendPageNoToBoard,
                                     std::to_string(static_cast<int32_t>(root->pagePos)), nullptr, -1, "");
}

bool TNetF::MailPage() {
  if (!AskYesCancel("ページをメールまたはアプリに送信してよろしいですか？\r")) return false;
  // The board command captures a see-through page's background once this form is out of the way.
  ShellService().PostCommand(kMailPageCommand, nullptr, 0);
  return true;
}

void TNetF::CaptureSentBackground() {
  if (TObj* root = ShellService().DocumentRoot()) ShellService().CaptureTransparentBackground(*root);
}

void TNetF::StoreSendPanelOptions(bool details, bool replyButton) {
  SendPanelOptions = (details ? kShowSendDetails : 0) | (replyButton ? kAddReplyButtonOption : 0);
  if (TKRExeDM* engine = ExeDM())
    engine->Settings.SendPanelOptions =
        (engine->Settings.SendPanelOptions & ~(kShowSendDetails | kAddReplyButtonOption)) | SendPanelOptions;
}

}  // namespace quillory
