// Message boxes, modal showing and placement near the pointer. Every box is modal, stays on top, opens
// near the mouse pointer (the user stands where the pointer is on a large board), keeps clear of other
// programs' small topmost windows, and hides the progress window while it is open. None of these
// routines fails. User-interface thread only; each box runs a modal event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Uihost.h"

namespace quillory {

// Boxes with an OK button only.
void ShowErrorMessage(const std::string& text);
void ShowInfoMessage(const std::string& text);
void ShowWarningMessage(const std::string& text);
// A confirmation with OK only; always 1.
int ShowConfirmMessage(const std::string& text);
// Confirmations; true for the first button.
bool AskYesNo(const std::string& text);
bool AskOkCancel(const std::string& text);
bool AskYesCancel(const std::string& text);
// The modal result: 6 Yes, 7 No, 2 Cancel (also when the box is closed).
int AskYesNoCancel(const std::string& text);
// The modal result: 6 Yes, 7 No, 10 Yes to All, 2 when the box is closed.
int AskYesNoAll(const std::string& text);
// The modal result: 6 Yes, 7 No, 10 "すべて受け入れる(A)", 2 when the box is closed. `opened` is given the
// box as it opens; its text may change while it is open (`platform::UiHost::SetMessageBoxText`).
int AskYesNoAcceptAll(const std::string& text, const std::function<void(platform::WindowId)>& opened = {});

// While one lives, message boxes are not shown: each gets its refusing answer (OK for a box with OK
// only). For reading what a peer sent, whose failure the reader reports in a line of its own and
// whose messages would name this machine's temporary files.
class QuietMessageBoxes {
 public:
  QuietMessageBoxes();
  ~QuietMessageBoxes();
  QuietMessageBoxes(const QuietMessageBoxes&) = delete;
  QuietMessageBoxes& operator=(const QuietMessageBoxes&) = delete;
};

// Shows `form` modally while the board window's `frontWindow` names it; returns the modal result.
int ShowModalTracked(platform::WindowId form);

// Moves `form` near the pointer (offset by dx, dy), onto the 16-pixel grid clear of other programs'
// small topmost windows, and 8 pixels inside the work area of the board window's monitor.
void PlaceFormNearCursor(platform::WindowId form, int32_t dx, int32_t dy);
void PlaceFormAtCursor(platform::WindowId form);

// The placement rule itself: where a w x h form goes for the pointer at `pointer` + (dx, dy) in
// `workArea`, given the rectangles of the windows to keep clear of.
platform::Point PlaceNear(const platform::Rect& workArea, platform::Point pointer, int32_t dx, int32_t dy,
                          int32_t w, int32_t h, const std::vector<platform::Rect>& occupied);

// The position record of a form's "window position changing" message.
struct WindowPos {
  platform::WindowId hwnd = 0;
  platform::WindowId insertAfter = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t flags = 0;
};
// The flag of a position change that leaves the Z order alone.
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
// The handler forms route that message to: keeps the size between the form's minimum and the primary
// work area, and keeps an active stay-on-top form from being put in front of the board's hint window or
// of the program's named stay-on-top tool windows of the same owner.
void ConstrainWindowPos(WindowPos& pos);

// One entry of a list of windows: its title and its handle.
struct WindowEntry {
  std::string title;
  platform::WindowId handle = 0;
};
// The enumeration step: adds a window of another process that is visible and topmost (its title cut
// to 1024 characters); always true, to go on.
bool CollectForeignTopmostWindows(const platform::DesktopWindow& window, std::vector<WindowEntry>& list);

// A modal input dialog at the pointer for a page name (kind 0), part name (1), rename (2) or value
// (other kinds). Gives the edited text, the initial text when cancelled; kind 1 passes the result
// through SanitizeObjectName with the warning; kind 2 puts "\r" in front unless OK was pressed.
std::string InputName(const std::string& caption, const std::string& text, int32_t kind);

// The 40 tab stops of a rich-edit memo in points, one every two widths of "A", from the width in pixels
// of 40 letters "A" in the memo's font and the font's pixels per inch.
std::vector<int32_t> RichEditTabStops(int32_t widthOf40A, int32_t pixelsPerInch);

}  // namespace quillory
