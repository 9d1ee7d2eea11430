// `TRecEditF`, the editor of a recording part: the journal's content text in a memo that Ctrl+Enter
// builds, the build's warnings in a list whose lines select their token in the memo, the playback speed
// (kept as the part's angle) and the playback options (kept in the part's scales, animation flags, local
// flag and mouse mode). What the dialog changes reaches the edit event hub once, when it hides, as the
// part taking the place of its clone from the show, so that one undo step takes the whole visit back.
// Main thread only; shown modally.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace quillory {

class TObj;

// The playback speed in percent for a recording part's angle, 0 to 99999, and back.
int32_t SpeedOfAngle(double angle);
double AngleOfSpeed(int32_t speed);

class TRecEditF final : public QDialog {
 public:
  TRecEditF();
  ~TRecEditF() override;
  TRecEditF(const TRecEditF&) = delete;
  TRecEditF& operator=(const TRecEditF&) = delete;

  // --- The form's events ---
  // Fonts from the board font size, an undo step begun, the clone of the part, topmost at the pointer,
  // the controls filled, the part's recording or playback stopped.
  void FormShow();
  // The speed applied, an emptied journal stopped on a running board, the hub told of the change.
  void FormHide();
  void StartTimerTimer();
  // Builds when the memo's text, trimmed, differs from the text last built or loaded.
  void RecMemoExit();
  void MsgListBoxClick();
  void PlaySpeedComboBoxExit();
  void RecObjDataCBoxClick();
  void ClearMItemClick();

  // --- Own operations ---
  void LoadFromPart();
  void UpdateMessageList();
  // Clamps `speed` to 0..99999, writes it with its word into the speed box and returns it.
  int32_t SetSpeedText(int32_t speed);
  // The memo's text becomes the journal's content and is built.
  void Build();

  // --- Controls ---
  QPlainTextEdit* RecMemo = nullptr;
  QListWidget* MsgListBox = nullptr;
  QComboBox* PlaySpeedComboBox = nullptr;
  QPushButton* ClrTextBtn = nullptr;
  QPushButton* CloseBtn = nullptr;
  QCheckBox* AutoRestoreCBox = nullptr;
  QCheckBox* LoopPlayCBox = nullptr;
  QCheckBox* UseAutoPlayCBox = nullptr;
  QCheckBox* LocalCBox = nullptr;
  QCheckBox* NoMouseCBox = nullptr;
  QCheckBox* NotRestoreCBox = nullptr;
  QTimer* StartTimer = nullptr;
  QMenu* RecEditPopupMenu = nullptr;
  QAction* EquUndoMItem = nullptr;
  QAction* EquCutMItem = nullptr;
  QAction* EquCopyMItem = nullptr;
  QAction* EquPasteMItem = nullptr;
  QAction* EquSelectAllMItem = nullptr;

  // --- Fields ---
  TObj* EditedPart = nullptr;          // not owned; set by the caller
  std::unique_ptr<TObj> PartBefore;    // a clone of the part from the show
  std::string LastText;                // the memo text as last built or loaded
  bool BuildPending = false;           // Ctrl+Enter pressed: build when the key is released
  bool Updating = false;               // the controls are being filled: check-box events are ignored
  bool StartTimerRan = false;          // the start timer's tag
  uint8_t SavedMouseMode = 0;          // the mouse-mode byte when "ﾏｳｽ操作なし" was checked
  int32_t ListWidth = -1;              // the message list's client size at its last update
  int32_t ListHeight = -1;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool MemoKeyEvent(QEvent* event);
  bool MsgListKeyEvent(QEvent* event);
  bool SpeedKeyEvent(QEvent* event);
  void RecMemoContextMenu();
  void SetOptionControls(bool enabled);
};

}  // namespace quillory
