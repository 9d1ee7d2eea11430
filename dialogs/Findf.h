// `TFindF`, the find and replace dialog of a text editor: searches downwards from the selection, ignoring
// letter case, and reports each result in its own caption. Replacements are edits of the editor, so the
// editor's undo takes them back.
#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QTextCursor;

namespace quillory {

class TFindF final : public QDialog {
 public:
  explicit TFindF(QWidget* owner);

  // Points the dialog at `editor` (a QPlainTextEdit or a QTextEdit) and shows it modally
  // (`ShowModalTracked`); the modal result.
  int Execute(QWidget& editor);
  // Topmost at the pointer with the plain caption; the editor's selection, when it has one, becomes the
  // text to find.
  void FormShow();
  // Find, Replace or Replace All as `sender` names it, from the editor's selection onwards; the caption
  // tells what happened.
  void FindBtnClick(const QPushButton* sender);

  // The editor searched, set before each show.
  QWidget* TargetEditor = nullptr;
  // Runs as the dialog closes, before its owner is active again: the owner of the editor keeps the
  // replacements made meanwhile, which a refresh on activation would otherwise take back.
  std::function<void()> Closing;

 protected:
  void done(int result) override;
  // Enter in a text box runs its action.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTextCursor EditorCursor() const;
  void SetEditorCursor(const QTextCursor& cursor);

  QLineEdit* FindEditBox = nullptr;
  QLineEdit* ReplaceEditBox = nullptr;
  QPushButton* FindBtn = nullptr;
  QPushButton* ReplaceBtn = nullptr;
  QPushButton* ReplaceAllBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

}  // namespace quillory
