/*
 * Funnels every message box through one routine that creates, places, shows and destroys it, and
 * turns the modal result into the caller's answer. Placement is split in two: a grid search that
 * works on plain rectangles, and a wrapper that feeds it the pointer, the form's frame and the
 * foreign windows. Modal showing saves and restores the shell's front window, so boxes can nest. A
 * counter shared by the whole file silences the boxes while it is above zero.
 */
#include "core/Msgbox.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/Progress.h"
#include "core/Textutil.h"
#include "dialogs/Services.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

using platform::MsgButtons;
using platform::MsgType;
using platform::Rect;
using platform::Ui;

constexpr int32_t kCell = 16;
constexpr int32_t kMargin = 8;
constexpr int32_t kFarAway = -15000;
constexpr size_t kTitleLimit = 1024;

// A counter rather than a flag, so that nested QuietMessageBoxes scopes keep the boxes silent
// until the outermost one ends.
int quietDepth = 0;

int ShowBox(MsgType type, MsgButtons buttons, const std::string& text,
            const std::function<void(platform::WindowId)>& opened = {}) {
  // Comes before any side effect: a silenced box leaves the progress window and the cursor alone,
  // and `opened` is not called.
  if (quietDepth > 0) return platform::RefusingAnswer(buttons);
  // Remembered before hiding, so that a progress window that was not up is not brought up after
  // the box closes.
  const bool progressWasShown = IsProgressShown();
  if (progressWasShown) Ui().HideProgress();
  ProcessMessagesGuarded();
  Ui().SetScreenCursor(platform::crDefault);
  const platform::WindowId box = Ui().CreateMessageBox(type, buttons, text);
  PlaceFormAtCursor(box);
  Ui().SetStayOnTop(box, true);
  if (RunService().FormExists()) {
    Ui().SetActivationHandler(box, [](platform::WindowId w) { RunService().FormActivate(w); });
  }
  // Runs after placement and before the modal loop, because ShowModalTracked returns only once the
  // box is closed.
  if (opened) opened(box);
  const int result = ShowModalTracked(box);
  Ui().MoveWindow(box, kFarAway, Ui().WindowRect(box).top);
  Ui().DestroyWindow(box);
  if (progressWasShown) Ui().ShowProgress(BoardWorkArea());
  return result;
}

// Rectangles of other programs' small topmost windows.
std::vector<Rect> ForeignTopmostRects() {
  std::vector<WindowEntry> list;
  for (const auto& window : Ui().DesktopWindows()) {
    if (!CollectForeignTopmostWindows(window, list)) break;
  }
  std::vector<Rect> rects;
  for (const auto& entry : list) rects.push_back(Ui().WindowRect(entry.handle));
  return rects;
}

// Cuts a UTF-8 text to at most `limit` characters.
std::string CutCharacters(const std::string& text, size_t limit) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
    // falls at the first byte of character limit + 1 and never splits a sequence: with limit 1,
    // "あb" is cut at byte 3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
  }
  return text;
}

const char* InputPrompt(int32_t kind) {
  switch (kind) {
    case 0:
      return "新しいﾍﾟｰｼﾞ名を入力してOKﾎﾞﾀﾝを押して下さい。";
    case 1:
      return "新しい部品名を入力してOKﾎﾞﾀﾝを押して下さい。";
    case 2:
      return "名前を変更または確認してOKﾎﾞﾀﾝを押して下さい。";
    default:
      return "新しい値を入力してOKﾎﾞﾀﾝを押して下さい。";
  }
}

}  // namespace

void ShowErrorMessage(const std::string& text) { ShowBox(MsgType::Error, MsgButtons::Ok, text); }
void ShowInfoMessage(const std::string& text) { ShowBox(MsgType::Information, MsgButtons::Ok, text); }
void ShowWarningMessage(const std::string& text) { ShowBox(MsgType::Warning, MsgButtons::Ok, text); }

// The modal result is dropped, so closing the box by other means still gives mrOk.
int ShowConfirmMessage(const std::string& text) {
  ShowBox(MsgType::Confirmation, MsgButtons::Ok, text);
  return platform::mrOk;
}

bool AskYesNo(const std::string& text) {
  return ShowBox(MsgType::Confirmation, MsgButtons::YesNo, text) == platform::mrYes;
}
bool AskOkCancel(const std::string& text) {
  return ShowBox(MsgType::Confirmation, MsgButtons::OkCancel, text) == platform::mrOk;
}
bool AskYesCancel(const std::string& text) {
  return ShowBox(MsgType::Confirmation, MsgButtons::YesCancel, text) == platform::mrYes;
}
int AskYesNoCancel(const std::string& text) {
  return ShowBox(MsgType::Confirmation, MsgButtons::YesNoCancel, text);
}
int AskYesNoAll(const std::string& text) {
  return ShowBox(MsgType::Confirmation, MsgButtons::YesNoYesToAll, text);
}

int AskYesNoAcceptAll(const std::string& text, const std::function<void(platform::WindowId)>& opened) {
  return ShowBox(MsgType::Confirmation, MsgButtons::YesNoAcceptAll, text, opened);
}

QuietMessageBoxes::QuietMessageBoxes() { ++quietDepth; }
QuietMessageBoxes::~QuietMessageBoxes() { --quietDepth; }

int ShowModalTracked(platform::WindowId form) {
  auto& shell = ShellService();
  // Each call keeps its predecessor in a local, so nested modal forms unwind in the right order.
  // An inner box hands the front back to the form that opened it.
  const platform::WindowId previous = shell.FrontWindow();
  shell.SetFrontWindow(form);
  const int result = Ui().ShowModal(form);
  shell.SetFrontWindow(previous);
  return result;
}

platform::Point PlaceNear(const Rect& work, platform::Point pointer, int32_t dx, int32_t dy, int32_t w,
                          int32_t h, const std::vector<Rect>& occupied) {
  // The wanted top left corner, which centres the form on the shifted pointer. It stays the result
  // when no free block is found.
  const int32_t x0 = pointer.x + dx - w / 2;
  const int32_t y0 = pointer.y + dy - h / 2;
  platform::Point result{x0, y0};

  // Rounded up, so a partly covered cell at the right or bottom edge counts too: a work area of
  // 1920 x 1080 gives 120 x 68 cells.
  const int32_t cols = (work.right - work.left + 15) / kCell;
  const int32_t rows = (work.bottom - work.top + 15) / kCell;
  if (cols > 0 && rows > 0) {
    std::vector<uint8_t> taken(static_cast<size_t>(cols) * rows, 0);
    const int64_t halfArea = static_cast<int64_t>(work.Width()) * work.Height() / 2;
    for (const Rect& r : occupied) {
      if (static_cast<int64_t>(r.Width()) * r.Height() >= halfArea) continue;  // a full-screen program
      // Marks each cell the rectangle touches, with indices relative to the work area. Parts that
      // lie outside it are dropped by the bounds test below.
      for (int32_t o = (r.top - work.top) / kCell; o < (r.bottom - work.top + 15) / kCell; ++o) {
        for (int32_t i = (r.left - work.left) / kCell; i < (r.right - work.left + 15) / kCell; ++i) {
          if (o >= 0 && o < rows && i >= 0 && i < cols) taken[static_cast<size_t>(o) * cols + i] = 1;
        }
      }
    }
    // The form's size in whole cells, rounded up: 300 x 200 pixels need 19 x 13 cells.
    const int32_t needCols = (w + 15) / kCell;
    const int32_t needRows = (h + 15) / kCell;
    // Does no bounds check of its own; the loops below offer only blocks that fit inside the grid.
    auto blockFree = [&](int32_t o, int32_t i) {
      for (int32_t r = o; r < o + needRows; ++r) {
        for (int32_t c = i; c < i + needCols; ++c) {
          if (taken[static_cast<size_t>(r) * cols + c]) return false;
        }
      }
      return true;
    };
    int64_t best = 100000;
    for (int32_t o = 0; o + needRows <= rows; ++o) {
      for (int32_t i = 0; i + needCols <= cols; ++i) {
        if (!blockFree(o, i)) continue;
        const double ddx = x0 / kCell - (work.left / kCell + i);
        const double ddy = y0 / kCell - (work.top / kCell + o);
        // The distance in cells, cut to an integer. On a tie the block found first wins, that is
        // the upper one, then the one further left.
        const auto d = static_cast<int64_t>(std::sqrt(ddx * ddx + ddy * ddy));
        if (d >= best) continue;
        best = d;
        // Distance 0 means the wanted corner already lies in this cell, so the exact position is
        // kept instead of snapping to the grid.
        result =
            d == 0 ? platform::Point{x0, y0} : platform::Point{work.left + kCell * i, work.top + kCell * o};
      }
    }
  }
  // The right and bottom limits are applied last and win when the form is too big. With a work
  // area from 0 to 1920 and w = 1910, x first becomes 8 and then 1912 - 1910 = 2.
  if (result.x < work.left + kMargin) result.x = work.left + kMargin;
  if (result.y < work.top + kMargin) result.y = work.top + kMargin;
  if (result.x + w > work.right - kMargin) result.x = work.right - kMargin - w;
  if (result.y + h > work.bottom - kMargin) result.y = work.bottom - kMargin - h;
  return result;
}

void PlaceFormNearCursor(platform::WindowId form, int32_t dx, int32_t dy) {
  const platform::Point pointer = Ui().PointerPos();
  const std::vector<Rect> occupied = ForeignTopmostRects();
  // The pointer and the rectangles are captured by value, while the frame is read anew in each
  // run.
  const auto place = [form, pointer, dx, dy, occupied] {
    const Rect frame = Ui().WindowRect(form);
    const platform::Point at =
        PlaceNear(BoardWorkArea(), pointer, dx, dy, frame.Width(), frame.Height(), occupied);
    Ui().MoveWindow(form, at.x, at.y);
  };
  place();
  // Placed again for the pointer and windows as they were now, with the frame the form gets when shown.
  Ui().RefitWhenFramed(form, place);
}

void PlaceFormAtCursor(platform::WindowId form) { PlaceFormNearCursor(form, 0, 0); }

void ConstrainWindowPos(WindowPos& pos) {
  const std::optional<platform::FormInfo> form = Ui().GetFormInfo(pos.hwnd);
  if (!form) return;
  // The minimum is applied before the work area, so on a small monitor the work area wins over the
  // form's minimum size.
  pos.cx = std::max(pos.cx, form->minWidth);
  pos.cy = std::max(pos.cy, form->minHeight);
  const auto monitors = Ui().Monitors();
  if (!monitors.empty()) {
    pos.cx = std::min(pos.cx, monitors[0].workArea.Width());
    pos.cy = std::min(pos.cy, monitors[0].workArea.Height());
  }
  // From here on only the Z order is at stake. Forms that are not stay-on-top, and changes that
  // leave the order alone, are done.
  if (!form->stayOnTop || (pos.flags & SWP_NOZORDER) || !Ui().IsAppActive()) return;
  // The active window is always one of this program's: the host knows no other.
  const platform::WindowId active = Ui().ActiveWindow();
  if (active == 0 || active == pos.hwnd || Ui().FocusWindow() == 0 || !Ui().IsWindowEnabled(active)) return;
  if (active == ShellService().HintWindowHandle()) {
    pos.flags |= SWP_NOZORDER;
    return;
  }
  const std::optional<platform::FormInfo> activeForm = Ui().GetFormInfo(active);
  if (activeForm && activeForm->stayOnTop && !activeForm->name.empty() &&
      activeForm->owner == Ui().WindowOwner(pos.insertAfter)) {
    pos.flags |= SWP_NOZORDER;
  }
}

// The process id test leaves out this program's own windows, so its forms do not count as
// obstacles for each other.
bool CollectForeignTopmostWindows(const platform::DesktopWindow& window, std::vector<WindowEntry>& list) {
  if (window.processId != static_cast<int64_t>(getpid()) && window.visible && window.topmost) {
    list.push_back({CutCharacters(window.title, kTitleLimit), window.handle});
  }
  return true;
}

std::string InputName(const std::string& caption, const std::string& text, int32_t kind) {
  auto& dialogs = DialogsService();
  const platform::WindowId dialog = dialogs.CreateInputDlg(caption, text, InputPrompt(kind));
  // The answer when no dialog could be made: the initial text, not confirmed. For kind 2 it
  // therefore still gets the "\r" mark.
  DialogsServices::InputDlgResult answer{text, false};
  if (dialog != 0) {
    const Rect frame = Ui().WindowRect(dialog);
    const platform::Point pointer = Ui().PointerPos();
    // Centres the dialog across the pointer, with its top edge at the pointer's height.
    Ui().MoveWindow(dialog, pointer.x - frame.Width() / 2, pointer.y);
    ShowModalTracked(dialog);
    // Read before FreeInputDlg below gives the dialog up.
    answer = dialogs.GetInputDlgResult(dialog);
  }
  std::string result = answer.resultText;
  if (kind == 1) result = SanitizeObjectName(result, true);
  if (kind == 2 && !answer.okPressed) result.insert(result.begin(), '\r');
  if (dialog != 0) dialogs.FreeInputDlg(dialog);
  return result;
}

std::vector<int32_t> RichEditTabStops(int32_t widthOf40A, int32_t pixelsPerInch) {
  std::vector<int32_t> stops(40, 0);
  if (pixelsPerInch <= 0) return stops;
  // The width of 40 letters in points. The factor 0.05 below is 2/40, two letters per stop: 400
  // pixels at 96 per inch are 300 points, so the stops are 15, 30 and so on up to 600.
  const double points = static_cast<double>(widthOf40A) * 72 / pixelsPerInch;
  for (int i = 0; i < 40; ++i) stops[i] = static_cast<int32_t>(std::floor((i + 1) * points * 0.05));
  return stops;
}

}  // namespace quillory
