// The message window's contents without the window: the queue of lines waiting to be shown, the lines of
// the text area, the pacing of the timer that moves them, the speed box's texts and the reading of a
// clicked line. `TPrintF` (Printform.h) shows what this class holds; tests drive it without widgets.
//
// Beside it, `PrintWindow`: the face of the message window that the run engine calls, so that the
// engine stays free of widgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// The texts the window writes of its own.
inline constexpr std::string_view kTextFullLine = "---- 10000行を超えました ----";
inline constexpr std::string_view kClearedForErrorLine = "---- ｴﾗｰ表示のために行をｸﾘｱしました ----";

class PrintLines {
 public:
  // The text area takes this many message lines, then the closing line, then nothing until cleared.
  static constexpr size_t kMaxTextLines = 10000;
  // A line is dropped while more than this many wait, so the queue never exceeds 10001 lines.
  static constexpr size_t kMaxQueued = 10000;
  // A tick moves at most this many lines.
  static constexpr size_t kLinesPerTick = 10;
  // A run-time error report empties a queue of at least this many lines.
  static constexpr size_t kErrorRoomAt = 9901;

  // Queues `line` and sets display pending; false (nothing changed) when more than 10000 lines wait.
  // O(1).
  bool Queue(std::string line);
  // Makes room for a run-time error report: a queue of 9901 lines or more is replaced by one line that
  // says so.
  void MakeRoomForError();
  // One tick's move: clears display pending and moves queued lines into the text area, at most 10 and
  // never more than half a short queue (rounded up). The move that fills the text area adds the closing
  // line and empties the queue. Sets display pending again when lines remain. Returns the text-area lines
  // added, in order. A queued line with line breaks takes one text-area line per piece.
  std::vector<std::string> MoveQueued();
  // Empties the queue and the text area and sets display pending.
  void Clear();

  // What waits and what shows.
  const std::deque<std::string>& Queued() const { return queue_; }
  const std::vector<std::string>& TextLines() const { return text_; }
  bool DisplayPending() const { return displayPending_; }
  void SetDisplayPending(bool pending) { displayPending_ = pending; }

  // The text area as a file stores it: UTF-8 with a byte-order mark, each line ended by CR LF.
  std::string FileBytes() const;

 private:
  // Appends the pieces of `line` between its line breaks while the text area has room.
  void AppendToText(const std::string& line, std::vector<std::string>& added);

  std::deque<std::string> queue_;
  std::vector<std::string> text_;
  bool displayPending_ = false;
};

// --- The speed box ---
// `TPrintF::ShowSpeed`'s rule: the speed in percent clamped to 1..99999 (a NaN counts as 1).
int32_t ClampShownSpeed(double percent);
// The box's text of a clamped speed: the number and ":標準" at 100, ":低速" below, ":高速" above.
std::string SpeedBoxText(int32_t percent);
// The leading integer of a typed text: optional blanks, an optional sign and digits; 0 when it has none,
// saturated to the int32 range.
int32_t LeadingInteger(std::string_view text);

// --- Clicked lines ---
// What a line of the text area names: a part's path and a script line (0 when the line names none).
struct SourceLine {
  std::string path;
  int32_t line = 0;
  bool operator==(const SourceLine&) const = default;
};
// Reads the part path and line number of a message line: the trace's and log's leading marks ("|-",
// ">", "?", "-", blanks, "#..." up to a blank) are skipped, the path ends at the first "(" (and at a
// "=" or ">" before it), and the line number is the number after that "(". Never fails: damaged lines
// give whatever path they hold, and a line number of 0 when none can be read.
SourceLine ParseSourceLine(std::string_view text);

// --- The window as the run engine sees it ---
class PrintWindow {
 public:
  virtual ~PrintWindow() = default;
  // `TPrintF::AddLine`: queues a line, unless the window is disabled or too many lines wait.
  virtual void AddLine(const std::string& line) = 0;
  // `TPrintF::MakeRoomForError`.
  virtual void MakeRoomForError() = 0;
  // The window is visible.
  virtual bool IsShown() const = 0;
  // `TPrintF::ShowSpeed`: the speed box shows `percent` (clamped); returns what it shows.
  virtual int32_t ShowSpeed(double percent) = 0;
  // The pause button shows the pause state.
  virtual void ShowPause(bool paused) = 0;
  // The window goes off the screen (it stays, and keeps taking lines).
  virtual void HideWindow() = 0;
};

// The process's message window, or none (before start-up makes it, and in most tests).
PrintWindow* PrintForm();
// Makes `window` (or none) the process's message window; returns the one before.
PrintWindow* InstallPrintForm(PrintWindow* window);

}  // namespace quillory
