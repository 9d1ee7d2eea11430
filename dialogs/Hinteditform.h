// THintEditF: the part-information window. It shows one part of the running board (picture kind, name,
// page, flags, placement fields, memo, script) with the board's compile errors and the part's variables,
// and writes every entry back through the part's setters, undo and sharing. It has no timer: the run
// engine's tick refreshes it.
#pragma once

#include <QPoint>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/Hintedit.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
class QWidget;

namespace quillory {

class TExecDM;
class TFindF;
class TObj;
class TValData;

class THintEditF : public QWidget {
 public:
  // `textSize`: the board window's text size, in which the memos and the message list write.
  explicit THintEditF(int32_t textSize = 15);
  ~THintEditF() override;

  // --- Binding and refresh ---
  // Binds `part` (none or a part not live: the document root), committing the editors of the last one.
  void SetPart(TObj* part);
  TObj* GetPart() const { return part_; }
  void UpdateDisplay();
  // The periodic refresh: polite, leaves focused controls and both editors alone.
  void UpdateDispTimerTimer();
  // The stored size and panel height applied; with `showEvent`, placed at the cursor too.
  void FormShow(bool showEvent);
  void UpdateNameList(bool polite);
  void UpdatePageList(bool polite);
  void UpdateNumberFields(bool polite);

  // --- Entries ---
  void CommitMemo();
  // Leaving the expression editor.
  void EquMemoExit();
  // Ctrl+Enter in the expression editor.
  void BuildAndRun();
  // Binds `part` and selects its source at `line`, byte column `column` (line below 1: none).
  void ShowSourcePos(TObj* part, int32_t line, int32_t column);
  std::string GetHelpKeyword() const;
  void SaveToFile();
  void LoadFromFile();
  // The name box's Enter and Escape; the page box's Enter.
  void ObjNameCBoxEnter();
  void ObjNameCBoxEscape();
  void ObjNameCBoxSelect(int index);
  void PageCBoxEnter();
  void PageCBoxSelect(int index);
  void ChkBoxClick(int32_t box);
  void CommitField(HintField field);
  // An arrow step on a field (the up-down buttons give no Ctrl or Shift).
  void StepField(HintField field, bool up, bool ctrl, bool shift);
  void MenuItemClick(const std::string& item);
  // An item of the expression editor's menu, by its name (`EquResetMItem`, ...).
  void EditorMenuClick(const std::string& item);

  // --- Message list, watches and traces ---
  void UpdateMessageList();
  // The jump of line `index` (none selected: line 0).
  void GoToMessage(int index);
  void ToggleWatch(int index);
  // The reference lines of line `index`; a click on one is ReferenceClick.
  std::vector<std::string> ReferenceLines(int index);
  // The reference menu of line `row` at the cursor, when the line has references.
  void ShowReferenceMenu(int row);
  void ReferenceClick(const std::string& caption);
  int32_t PrintErrorTrace(TExecDM& interp, int32_t depth, const std::string& message);
  void TraceWatchedChange(TExecDM& interp, const std::string& name, int32_t flags, TObj* target,
                          TValData* value, int32_t depth);
  bool HasWatchList() const { return !watches_.Empty(); }
  // Fills the drag payload from line `index`; false when the line carries nothing to drop.
  bool BeginVariableDrag(int index);
  const HintVariableDrag& VariableDrag() const { return drag_; }
  // The board took the dropped variable.
  void VariableDropped();
  // A variable dropped on the expression editor: the connector editor for the part, as one undo step.
  void EquMemoVariableDrop();
  int32_t ErrorCount() const { return errorCount_; }
  const std::vector<HintMessageLine>& Messages() const { return messages_; }
  // Shows and activates a part another line leads to (the part search window's selection); without it
  // the part becomes the active part.
  std::function<void(TObj&)> SelectPartHook;
  bool RadiansDisplay() const { return radians_; }
  // The memos and the message list in characters of `size` pixels, list lines `size` + 2 high.
  void SetTextSize(int32_t size);

  QLabel* const IconImgPaintBox;
  QLabel* const IconName;
  QComboBox* const ObjNameCBox;
  QComboBox* const PageCBox;
  QCheckBox* const LockChkBox;
  QCheckBox* const LocalChkBox;
  QCheckBox* const ClipChkBox;
  std::array<QLineEdit*, kHintFieldCount> Edits{};
  std::array<QToolButton*, kHintFieldCount> UpButtons{};
  std::array<QToolButton*, kHintFieldCount> DownButtons{};
  std::array<QToolButton*, kHintFieldCount> MenuButtons{};  // none for the second field of a row
  QPlainTextEdit* const ObjMemo;
  QPlainTextEdit* const EquMemo;
  QSplitter* const Splitter1;
  QWidget* const MessagePanel;
  QListWidget* const MsgListBox;
  QMenu* const EquEditPopupMenu;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLeftColumn(QWidget& panel);
  void BuildEditorMenu();
  void BuildFieldRow(QWidget& panel, int y, const std::vector<HintField>& fields, const char* button,
                     const char* menu);
  QMenu* BuildFieldMenu(const char* menu);
  void SetTexts(QPlainTextEdit& editor, const std::string& text);
  void CommitExpression();
  void SetKindLabel();
  // The part's picture, drawn afresh; a click shows the part's edit panel at the cursor.
  void IconImgPaintBoxPaint();
  void IconImgPaintBoxClick();
  void SetFlagBoxes();
  bool Live() const;
  bool ForwardKey(QKeyEvent& event);
  bool NameBoxKey(QKeyEvent& event);
  bool PageBoxKey(QKeyEvent& event);
  bool OpenListKey(QComboBox& box, QKeyEvent& event);
  // The page list opens on the line of the page number typed (clamped to the pages).
  void PageCBoxDropDown();
  bool FieldKey(HintField field, QKeyEvent& event);
  bool EquMemoKey(QKeyEvent& event);
  bool MemoKey(QKeyEvent& event);
  bool MsgListKey(QKeyEvent& event);
  bool MsgListMouse(QEvent& event);
  bool MsgListDrop(QEvent& event);
  // Starts the drag of line `row`'s variable; returns once it was dropped or cancelled.
  void StartVariableDrag(int row);
  void SelectPending();
  void SplitterMoved();
  void FormDeactivate();
  void PaintMessageItem(QPainter& painter, const QRect& rect, const QString& text, bool selected) const;

  TObj* part_ = nullptr;
  bool radians_ = false;
  bool loading_ = false;  // the boxes and editors are being written from the part
  HintWatchList watches_;
  std::string pendingSelection_;
  std::string referenceBase_;
  HintVariableDrag drag_;
  int32_t lastListWidth_ = -1;
  int32_t lastListHeight_ = -1;
  int32_t lastMessageIndex_ = -1;
  int32_t errorCount_ = 0;
  int32_t messageItemHeight_ = 0;
  int pressRow_ = -1;  // the list line a left press went to, until a drag starts from it
  QPoint pressPoint_;
  std::vector<HintMessageLine> messages_;
  HintMessageCache messageCache_;
  std::unique_ptr<TFindF> findDialog_;  // made on first use
  std::array<QMenu*, kHintFieldCount> fieldMenus_{};
  friend class HintEditItemDelegate;
};

}  // namespace quillory
