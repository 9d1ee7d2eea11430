// The board command dialog `TKRDialogF` without its widgets: what it shows when it opens, what each of
// its buttons does, and the mail of the current board. The form (Krdialogform.h) lays the controls out and
// hands its presses here.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace quillory {

class TKRExeDM;

// The state the dialog's toggles and captions take at a show.
struct KRDialogView {
  bool joined = false;       // joined to another board's shared board: its background is shown
  bool selfRunning = false;  // a self-running board: no saving, sending or settings
  int32_t pageBackground = 0;  // the background toggle down: 0 whiteboard, 1 transparent, 2 file, 3 camera
  int32_t windowMode = 0;      // the board window's mode: 0 normal, 2 full screen, 4 in front
  bool gridDown = false;
  bool hintDown = false;
  bool toolbarHidden = false;  // the tool-bar toggle reads "表示" instead of "隠す"
};

// The show's part of the engine: both requests reset, the tool bar's hidden bit brought up to date; and
// what the controls show.
KRDialogView PrepareKRDialogShow(TKRExeDM& engine);
// The background group's caption while joined or not.
std::string KRDialogGroupCaption(bool joined);

// The large buttons, `HelpBtn` and the toggles without a window of their own, run by name as the
// dialog's own buttons (the new button asks for the tool bar's "New"). False, with nothing done, for any
// other name. None of them closes the dialog: the form does that after.
bool RunKRDialogButton(std::string_view control);
// `ExitBtnClick`: by the engine's exit setting, the exit command at once or the exit panel first.
void RunKRDialogExit();
// The exit panel of the tool panels, shown modally: 1 save and end, -1 cancelled, 0 end without saving.
// A panel that cannot show answers -1.
int32_t ShowKRExitPanel();
// `WindowModeBtnClick`'s requests left in the engine for the toggle `sender`.
void RunKRDialogWindowMode(std::string_view sender);
// `GridDispBtnClick` with the button down or up.
void RunKRDialogGrid(bool down);

// --- Mail ---
// A text made safe as a mailto: value: its UTF-8 bytes below "0", the bytes a mailto: value may not hold
// and every non-ASCII byte become "%" and two lower-case hexadecimal digits.
std::string EscapeMailText(std::string_view text);
// The first free attachment path in `folder` for `base` and `extension`: as given, else with "_1" ...
// "_9999" before the extension; empty when none is free.
std::string FreeMailAttachmentPath(const std::string& folder, const std::string& base,
                                   const std::string& extension);
// The attachment name of a document without a file name: the root's name, a blank and the month, day,
// hour, minute and second as "%02d%02d_%02d%02d%02d".
std::string UnnamedAttachmentName(const std::string& rootName, const std::tm& now);
// The mail's attachment of the current board at `now`, written in the data folder's "メール送信用";
// its path, or empty (the error shown) when it cannot be named or written.
std::string MakeMailAttachment(const std::tm& now);
// `SendMail`: the current board's attachment handed to the mail program, the recipient's page or the
// note program by the mail settings.
void SendMail();
// `WaitForMailWindow`: the progress window offers Cancel while the started mail program runs, for three
// minutes at most; `programEnded` is set (on any thread) when it ends.
void WaitForMailWindow(const std::atomic<bool>& programEnded);

}  // namespace quillory
