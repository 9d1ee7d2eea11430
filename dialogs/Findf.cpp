/*
 * Runs a modal dialog that finds and replaces text in a QPlainTextEdit or QTextEdit. The three
 * action buttons and Enter in either box lead to `FindBtnClick`, which tells the action from the
 * button it is given, loops over the hits and writes the outcome into the caption. No search
 * position is kept here: the editor's own text cursor is read before a search and moved to the
 * hit, so the next click goes on from there. `Execute` has to set `TargetEditor` before
 * `FormShow`, which reads the selection through it.
 */
#include "dialogs/Findf.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {
namespace {

const char* const kFindCaption = "検索・置換";

enum class FindAction { Find, Replace, ReplaceAll };

// The first occurrence of `text` starting at or after `from`, letter case ignored. An empty text has
// none: found everywhere, it would keep Replace All replacing forever.
QTextCursor FindDownwards(const QTextDocument& document, const QString& text, int from) {
  if (text.isEmpty()) return {};
  return document.find(text, from);
}

// `found` decides first; for Replace All it means that at least one occurrence was replaced.
QString FindEnding(FindAction action, bool found) {
  if (!found) return QString::fromUtf8(" が見つかりません。");
  switch (action) {
    case FindAction::Replace:
      return QString::fromUtf8(" を置換しました。");
    case FindAction::ReplaceAll:
      return QString::fromUtf8(" を全て置換しました。");
    case FindAction::Find:
      break;
  }
  return QString::fromUtf8(" を検索しました。");
}

QLineEdit* AddFindEdit(QWidget& form, const char* name, int y, const char* hint) {
  auto* edit = new QLineEdit(&form);
  edit->setObjectName(name);
  edit->setGeometry(96, y, 301, 21);
  edit->setToolTip(QString::fromUtf8(hint));
  return edit;
}

QPushButton* AddFindButton(QWidget& form, const char* name, const char* caption, int x, int width,
                           const char* hint) {
  auto* button = new QPushButton(QString::fromUtf8(caption), &form);
  button->setObjectName(name);
  button->setGeometry(x, 64, width, 25);
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

}  // namespace

TFindF::TFindF(QWidget* owner) : QDialog(owner) {
  setObjectName("FindF");
  setWindowTitle(QString::fromUtf8(kFindCaption));
  setFixedSize(405, 94);
  (new QLabel(QString::fromUtf8("検索する文字列"), this))->setGeometry(8, 10, 86, 17);
  (new QLabel(QString::fromUtf8("置換後の文字列"), this))->setGeometry(8, 38, 86, 17);
  FindEditBox =
      AddFindEdit(*this, "FindEditBox", 8, "検索する文字列を入れます。エンターキーで次を検索します。");
  ReplaceEditBox = AddFindEdit(*this, "ReplaceEditBox", 36,
                               "置換する文字列を入れます。エンターキーで置換して次へを行います。");
  FindBtn = AddFindButton(*this, "FindBtn", "次を検索(&F)", 8, 100,
                          "次を検索します。検索した文字が選択状態になります。"
                          "検索結果がこのﾀﾞｲｱﾛｸﾞのタイトルに表示されます。");
  ReplaceBtn = AddFindButton(*this, "ReplaceBtn", "置換して次へ(&R)", 112, 100,
                             "１回だけ置換して次の文字を検索します。検索した文字が選択状態になります。"
                             "置換結果がこのﾀﾞｲｱﾛｸﾞのタイトルに表示されます。");
  ReplaceAllBtn = AddFindButton(*this, "ReplaceAllBtn", "全て置換(&A)", 216, 100,
                                "先頭から全てを置換します。置換結果がこのﾀﾞｲｱﾛｸﾞのタイトルに表示されます。");
  CancelBtn = AddFindButton(*this, "CancelBtn", "閉じる", 320, 77, "ﾀﾞｲｱﾛｸﾞを閉じます。");
  // The three buttons share one handler and pass themselves, since the button is what selects the
  // action.
  for (QPushButton* action : {FindBtn, ReplaceBtn, ReplaceAllBtn})
    connect(action, &QPushButton::clicked, this, [this, action] { FindBtnClick(action); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  FindEditBox->installEventFilter(this);
  ReplaceEditBox->installEventFilter(this);
  ConstrainWindowPos(*this);
}

// `editor` must outlive the modal run: its pointer is kept and used at each click.
int TFindF::Execute(QWidget& editor) {
  TargetEditor = &editor;
  FormShow();
  return ShowModalTracked(platform::IdOf(this));
}

void TFindF::FormShow() {
  const platform::WindowId id = platform::IdOf(this);
  platform::Ui().SetStayOnTop(id, true);
  PlaceFormAtCursor(id);
  setWindowTitle(QString::fromUtf8(kFindCaption));
  const QTextCursor selection = EditorCursor();
  // Without a selection the box keeps the text of the previous search and takes the focus for
  // typing.
  if (selection.hasSelection()) {
    FindEditBox->setText(selection.selectedText());
    FindBtn->setFocus();
  } else {
    FindEditBox->setFocus();
  }
}

void TFindF::FindBtnClick(const QPushButton* sender) {
  const FindAction action = sender == ReplaceBtn      ? FindAction::Replace
                            : sender == ReplaceAllBtn ? FindAction::ReplaceAll
                                                      : FindAction::Find;
  const QString f = FindEditBox->text();
  const QString r = ReplaceEditBox->text();
  const QTextCursor selection = EditorCursor();
  bool found = false;
  // A target of neither editor class gives a null cursor without a document, and the caption then
  // says not found.
  if (const QTextDocument* document = selection.document()) {
    // With characters 4 to 7 selected, Find starts at 7 to pass the current hit, Replace at 4 so
    // that the selected hit is itself replaced, and Replace All at 0.
    int a = action == FindAction::Find      ? selection.selectionEnd()
            : action == FindAction::Replace ? selection.selectionStart()
                                            : 0;
    bool replaced = false;
    for (;;) {
      QTextCursor hit = FindDownwards(*document, f, a);
      if (hit.isNull()) {
        // Find and Replace wrap to the start once; Replace All began there.
        if (action == FindAction::ReplaceAll || a == 0) break;
        a = 0;
        hit = FindDownwards(*document, f, 0);
        if (hit.isNull()) break;
      }
      found = true;
      SetEditorCursor(hit);
      // Replace goes round twice: the first hit is replaced, the second only selected for the next
      // click. If no second hit exists, `found` is still true and the caption reports the
      // replacement.
      if (action == FindAction::Find || (action == FindAction::Replace && replaced)) break;
      const int b = hit.selectionStart();
      hit.insertText(r);
      SetEditorCursor(hit);
      // Searching on after the inserted text keeps a replacement holding the text from being replaced.
      a = b + static_cast<int>(r.size());
      replaced = true;
    }
  }
  setWindowTitle(QString::fromUtf8(kFindCaption) + QString::fromUtf8(" - \"") + f + "\"" +
                 FindEnding(action, found));
}

// The close button and the title bar both end in `reject()`, which comes through here, so
// `Closing` runs for them too.
void TFindF::done(int result) {
  if (Closing) Closing();
  QDialog::done(result);
}

bool TFindF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  FindBtnClick(watched == ReplaceEditBox ? ReplaceBtn : FindBtn);
  // Enter is consumed; passed on, it would also click the dialog's default button.
  return true;
}

QTextCursor TFindF::EditorCursor() const {
  // The two editor classes share no base that offers a text cursor, so each is tried in turn.
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(TargetEditor)) return plain->textCursor();
  if (const auto* rich = qobject_cast<const QTextEdit*>(TargetEditor)) return rich->textCursor();
  return {};
}

void TFindF::SetEditorCursor(const QTextCursor& cursor) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(TargetEditor)) plain->setTextCursor(cursor);
  if (auto* rich = qobject_cast<QTextEdit*>(TargetEditor)) rich->setTextCursor(cursor);
}

}  // namespace quillory
