/*
 * Stands in for the platform's user interface in tests: code under test calls it through the
 * installed host, while the test steers and inspects it through the public fields. Queries answer
 * from fields the test fills, and commands change those fields, many also adding a line to
 * `calls`. Boxes live in two places joined by window id: `boxes` holds what was asked, `windows`
 * holds the rectangle. Modal calls, message pumps and file dialogs return at once, taking their
 * outcome from hooks or queues that the test must fill beforehand.
 */
#include "tests/fakes/RecordingUiHost.h"

#include "platform/Clipboard.h"

namespace quillory::testing {

using platform::Rect;
using platform::WindowId;

// `previous_` is the last member declared, so the fields above it are already built when Install
// publishes `this`.
RecordingUiHost::RecordingUiHost() : previous_(platform::UiHostSlot::Install(this)) {}

// Puts back the host found at construction, so nested hosts must be destroyed in reverse order of
// creation.
RecordingUiHost::~RecordingUiHost() { platform::UiHostSlot::Install(previous_); }

// A press shows only as a disabled button, which running code sees through CancelBtnEnabled. It
// does nothing while the window or button is hidden, and a later SetCancelBtn with `enabled` true
// wipes it out.
void RecordingUiHost::ClickCancel() {
  if (progress.visible && progress.cancelVisible) progress.cancelEnabled = false;
}

WindowId RecordingUiHost::CreateMessageBox(platform::MsgType type, platform::MsgButtons buttons,
                                           const std::string& text) {
  // Ids count up from the number of boxes made so far: the first is 0x1000, the second 0x1001.
  // They stay unique because boxes are not removed from the list, even when destroyed.
  const WindowId id = 0x1000 + boxes.size();
  boxes.push_back({type, buttons, text, id});
  windows[id] = {0, 0, boxSize.x, boxSize.y};
  calls.push_back("box:" + text);
  return id;
}

void RecordingUiHost::SetMessageBoxText(WindowId window, const std::string& text) {
  if (Box* box = FindBox(window)) box->text = text;
  calls.push_back("box-text:" + text);
}

int RecordingUiHost::ShowModal(WindowId window) {
  // The position is taken before the hook or queue answers, so `onShowModal` can already read
  // `placedAt`.
  if (Box* box = FindBox(window)) box->placedAt = {windows[window].left, windows[window].top};
  calls.push_back("modal");
  // The hook's answer leaves the queue untouched.
  if (onShowModal) return onShowModal(window);
  const Box* box = FindBox(window);
  if (answers.empty()) return box ? platform::RefusingAnswer(box->buttons) : platform::mrCancel;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

void RecordingUiHost::DestroyWindow(WindowId window) {
  // Only the rectangle goes; the entry in `boxes` stays for the test to read. WindowRect then
  // returns an empty rectangle and MoveWindow does nothing.
  windows.erase(window);
  calls.push_back("destroy");
}

Rect RecordingUiHost::WindowRect(WindowId window) {
  auto it = windows.find(window);
  return it == windows.end() ? Rect{} : it->second;
}

void RecordingUiHost::MoveWindow(WindowId window, int32_t x, int32_t y) {
  auto it = windows.find(window);
  if (it == windows.end()) return;
  Rect& r = it->second;
  // The size is read from the old rectangle before the assignment: {0, 0, 300, 120} moved to 50,
  // 40 becomes {50, 40, 350, 160}.
  r = {x, y, x + r.Width(), y + r.Height()};
}

void RecordingUiHost::SetStayOnTop(WindowId window, bool onTop) {
  if (Box* box = FindBox(window)) box->stayOnTop = onTop;
}

void RecordingUiHost::SetActivationHandler(WindowId window, std::function<void(WindowId)> handler) {
  if (Box* box = FindBox(window)) box->hasActivationHandler = static_cast<bool>(handler);
}

void RecordingUiHost::RefitWhenFramed(WindowId window, std::function<void()> fit) {
  // A newer fit replaces the waiting one. For a window already framed, the new fit is dropped
  // without being run.
  refits.erase(window);
  if (!framed.contains(window)) refits[window] = std::move(fit);
}

void RecordingUiHost::Frame(WindowId window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect& r = windows[window];
  // Margins of 4, 24, 4, 4 turn {0, 0, 300, 120} into {-4, -24, 304, 124}. Framing the same window
  // again grows it again.
  r = {r.left - left, r.top - top, r.right + right, r.bottom + bottom};
  framed.insert(window);
  const auto waiting = refits.find(window);
  if (waiting == refits.end()) return;
  // The fit is moved out and its entry erased before it runs, because it may itself call
  // RefitWhenFramed, which erases that entry and would destroy a function still running.
  const std::function<void()> fit = std::move(waiting->second);
  refits.erase(waiting);
  fit();
}

platform::Point RecordingUiHost::PointerPos() { return pointer; }

std::vector<platform::MonitorInfo> RecordingUiHost::Monitors() { return monitors; }

std::vector<platform::DesktopWindow> RecordingUiHost::DesktopWindows() {
  ++desktopListings;
  return desktop;
}

bool RecordingUiHost::ActivateDesktopWindow(WindowId window) {
  // Ids are written in decimal, so window 0x20 is recorded as "activate-desktop:32".
  calls.push_back("activate-desktop:" + std::to_string(window));
  return true;
}

bool RecordingUiHost::PressDesktopKey(uint16_t key) {
  calls.push_back("desktop-key:" + std::to_string(key));
  return true;
}

WindowId RecordingUiHost::ActiveWindow() { return activeWindow; }

bool RecordingUiHost::IsAppActive() { return appActive; }

WindowId RecordingUiHost::FocusWindow() { return focusWindow; }

bool RecordingUiHost::IsWindowEnabled(WindowId window) { return !disabled.contains(window); }

WindowId RecordingUiHost::WindowOwner(WindowId window) {
  auto it = owners.find(window);
  return it == owners.end() ? 0 : it->second;
}

std::optional<platform::FormInfo> RecordingUiHost::GetFormInfo(WindowId window) {
  auto it = forms.find(window);
  if (it == forms.end()) return std::nullopt;
  return it->second;
}

uint32_t RecordingUiHost::SystemColor(int index) { return platform::DefaultSystemColor(index); }

void RecordingUiHost::SetScreenCursor(platform::CursorId cursor) {
  screenCursor = cursor;
  calls.push_back("screen-cursor:" + std::to_string(cursor));
}

platform::CursorId RecordingUiHost::WindowCursor(WindowId window) {
  auto it = cursors.find(window);
  return it == cursors.end() ? platform::crDefault : it->second;
}

void RecordingUiHost::SetWindowCursor(WindowId window, platform::CursorId cursor) {
  cursors[window] = cursor;
}

WindowId RecordingUiHost::MouseCapture() { return capture; }

void RecordingUiHost::CaptureMouse(WindowId window) { capture = window; }

void RecordingUiHost::ReleaseMouseCapture() { capture = 0; }

bool RecordingUiHost::ProgressExists() { return true; }

WindowId RecordingUiHost::ProgressWindow() { return kProgressWindow; }

WindowId RecordingUiHost::ProgressCancelBtn() { return kCancelBtn; }

bool RecordingUiHost::ProgressVisible() { return progress.visible; }

void RecordingUiHost::ShowProgress(const Rect& workArea) {
  progress.visible = true;
  progress.workArea = workArea;
  calls.push_back("progress-show");
}

void RecordingUiHost::HideProgress() {
  progress.visible = false;
  calls.push_back("progress-hide");
}

void RecordingUiHost::CloseProgress() {
  // Unlike HideProgress, this also clears the caption, label, bar and repaint count, and enables
  // Cancel again, so a test must read them before the close.
  progress = {};
  calls.push_back("progress-close");
}

void RecordingUiHost::SetProgressCaption(const std::string& caption) { progress.caption = caption; }

std::string RecordingUiHost::ProgressLabel() { return progress.label; }

void RecordingUiHost::SetProgressLabel(const std::string& text) { progress.label = text; }

void RecordingUiHost::SetProgressBar(int position) { progress.bar = std::clamp(position, 0, 100); }

void RecordingUiHost::SetProgressHeight(int height) { progress.height = height; }

void RecordingUiHost::RepaintProgress(bool) { ++progress.labelRepaints; }

void RecordingUiHost::SetCancelBtn(bool visible, bool enabled) {
  progress.cancelVisible = visible;
  progress.cancelEnabled = enabled;
}

bool RecordingUiHost::CancelBtnVisible() { return progress.cancelVisible; }

bool RecordingUiHost::CancelBtnEnabled() { return progress.cancelEnabled; }

void RecordingUiHost::ProcessMessages() {
  // Counted before the hook runs, so `onPump` sees 1 on the first pump and can act on a chosen
  // one, for example by calling ClickCancel.
  ++pumps;
  if (onPump) onPump();
}

bool RecordingUiHost::ClipboardHasData() { return clipboardHasData; }

void RecordingUiHost::SetClipboardCopy(const platform::ClipboardCopy& copy) {
  calls.push_back("clipboard-copy");
  platform::PutOnClipboard(copy);
}

platform::ClipboardOffer RecordingUiHost::ClipboardContent() { return platform::ReadClipboard(); }

std::string RecordingUiHost::ClipboardPlainText() { return platform::ClipboardText(); }

std::string RecordingUiHost::ClipboardMetafile() { return platform::ClipboardMetafileBytes(); }

bool RecordingUiHost::RunFileDialog(platform::FileDialogRequest& request) {
  // Copied before the answer changes the request.
  fileDialogs.push_back(request);
  calls.push_back("file-dialog:" + request.title);
  if (fileDialogAnswers.empty()) return false;
  const FileDialogAnswer answer = fileDialogAnswers.front();
  fileDialogAnswers.pop_front();
  if (!answer.ok) return false;
  if (answer.filterIndex != 0 && answer.filterIndex != request.filterIndex) {
    request.filterIndex = answer.filterIndex;
    // This runs before the names are completed, since the callback may change `defaultExt`, which
    // is read below.
    if (request.typeChanged) request.typeChanged(request);
  }
  request.files.clear();
  for (std::string name : answer.typed) {
    if (name.find('/') == std::string::npos) name = request.initialFolder + "/" + name;
    // The search for a dot starts after the last slash so that one in a folder name does not
    // count. When saving "notes" in "/docs.old" with ".txt", `base` is 10, no dot follows, and the
    // result is "/docs.old/notes.txt". The extension is appended as it stands, so it must bring
    // its own dot.
    const size_t base = name.rfind('/') + 1;
    if (request.save && name.find('.', base) == std::string::npos) name += request.defaultExt;
    request.files.push_back(name);
  }
  return true;
}

// The pointer is good only until the next CreateMessageBox, whose push_back may move the boxes.
RecordingUiHost::Box* RecordingUiHost::FindBox(WindowId id) {
  for (Box& box : boxes) {
    if (box.id == id) return &box;
  }
  return nullptr;
}

}  // namespace quillory::testing
