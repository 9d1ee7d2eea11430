// `TPrintF`, the message window of the run mode: a stay-on-top tool window that shows log lines, script
// traces, debugging prints and run-time error reports as a timer moves them from the queue, and whose
// tool bar clears, resets the run, saves the text, opens the volume control, sets the run speed and
// switches the trace and the pause. What it holds and how lines are paced is `PrintLines`; this unit is
// its window. Both programs make one at start-up (`InstallPrintForm`).
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "run/Printlines.h"

class QComboBox;
class QPlainTextEdit;
class QTimer;
class QToolButton;

namespace quillory {

class TPrintF final : public QWidget, public PrintWindow {
 public:
  // The window as designed, hidden and enabled, its timer stopped.
  TPrintF();
  ~TPrintF() override;
  TPrintF(const TPrintF&) = delete;
  TPrintF& operator=(const TPrintF&) = delete;

  // --- The run engine's calls ---
  void AddLine(const std::string& line) override;
  void MakeRoomForError() override;
  bool IsShown() const override { return isVisible(); }
  void HideWindow() override { hide(); }
  int32_t ShowSpeed(double percent) override;
  void ShowPause(bool paused) override;

  // --- Handlers ---
  // The timer's tick: moves queued lines when display is pending.
  void UpdateDispTimer();
  // Moves one tick's lines; shows a hidden window first unless a mouse button is held.
  void FlushQueue();
  void ClearMItemClick();
  // Saves the text area to a file the user chooses, then queues its opening as the user's own command.
  void SaveMItemClick();
  // Opens the desktop's volume control and waits while this window stays active (at most 10 s).
  void SoundVolumeMItemClick();
  void ResetBtnClick();
  void TraceBtnClick();
  void PauseMItemClick();
  // Reads the speed box's text, shows it clamped and sets the run speed when it differs.
  void CLKSpeedComboBoxExit();
  // Shows the script of the part named on the caret's line in the part-information window.
  void Memo1Click();

  // What the window holds.
  const PrintLines& Lines() const { return lines_; }
  // Starts a program from its argument vector (0 when it started); tests put their own here.
  int (*StartProgram)(const std::vector<std::string>& words);

  // The controls, named as designed.
  QPlainTextEdit* Memo1;
  QWidget* Panel1;
  QToolButton* ClrTextBtn;
  QToolButton* ResetBtn;
  QToolButton* SaveTextBtn;
  QToolButton* SoundVolBtn;
  QComboBox* CLKSpeedComboBox;
  QToolButton* TraceBtn;
  QToolButton* PauseBtn;
  QTimer* PrintFUpdateDispTimer;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  // Shows the window; while a board runs, the window active before stays active, and an open modal
  // window stays in front of it.
  void ShowWithoutFocus();
  // Passes a key to the board window as a key-down and its characters as presses, as the form's key
  // preview does for every control; true when the board window or the Ctrl+A of the text area consumed
  // it.
  bool ForwardKey(QKeyEvent* event, bool selectAllOnCtrlA);
  bool Memo1KeyEvent(QEvent* event);
  bool SpeedBoxKeyPress(QKeyEvent* event);
  // Keeps the window's size and stay-on-top order within the shared rules.
  void ConstrainPosition();

  PrintLines lines_;
  bool keyConsumed_ = false;  // the last key-down of the text area went to the board window
  bool constraining_ = false;
};

}  // namespace quillory
