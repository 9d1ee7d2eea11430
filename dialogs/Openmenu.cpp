/*
 * Builds a small fixed dialog of four stacked buttons and routes three of them to the file list's
 * own menu operations for one entry. The caller sets `Entry` before showing; the show event then
 * derives the caption and the enabled buttons from it. An operation button passes the entry on as
 * the list's context part, runs the menu item and closes the dialog.
 */
#include "dialogs/Openmenu.h"

#include <QPushButton>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "docfiles/Listboard.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// The modal result of ｷｬﾝｾﾙ.
constexpr int kOpenMenuCancelResult = 6;
constexpr int kOpenMenuClientWidth = 185;
constexpr int kOpenMenuMargin = 4;
constexpr int kOpenMenuRowStep = 26;

const char kOpenMenuCaption[] = "ボード操作";

QPushButton* AddOpenMenuButton(QDialog& form, const char* name, const char* caption, const char* hint,
                               int row) {
  auto* button = new QPushButton(QString::fromUtf8(caption), &form);
  button->setObjectName(name);
  button->setToolTip(QString::fromUtf8(hint));
  // Qt makes a dialog's push buttons auto-default, so without this Enter could press a button such
  // as the delete one.
  button->setAutoDefault(false);
  button->setGeometry(kOpenMenuMargin, kOpenMenuMargin + row * kOpenMenuRowStep,
                      kOpenMenuClientWidth - 2 * kOpenMenuMargin, 25);
  return button;
}

}  // namespace

TOpenMenuF::TOpenMenuF(QWidget* owner) : QDialog(owner) {
  setObjectName("OpenMenuF");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(kOpenMenuCaption));
  DeleteBtn2 =
      AddOpenMenuButton(*this, "DeleteBtn2", "削除", "削除\nボードのファイルをゴミ箱に移動します。", 0);
  ChangeNameBtn = AddOpenMenuButton(
      *this, "ChangeNameBtn", "名前変更",
      "名前変更\nファイル名を変更します。変更せずにＯＫでも日時が更新され、一覧の前の方に移ります。", 1);
  MakeShortCutBtn =
      AddOpenMenuButton(*this, "MakeShortCutBtn", "ｼｮｰﾄｶｯﾄ",
                        "ｼｮｰﾄｶｯﾄ\nボードや設定を開くショートカットをデスクトップに作成します。", 2);
  CancelBtn =
      AddOpenMenuButton(*this, "CancelBtn", "ｷｬﾝｾﾙ", "キャンセルボタン\nこのﾀﾞｲｱﾛｸﾞを閉じて戻ります。", 3);
  connect(DeleteBtn2, &QPushButton::clicked, this, &TOpenMenuF::DeleteBtn2Click);
  connect(ChangeNameBtn, &QPushButton::clicked, this, &TOpenMenuF::ChangeNameBtnClick);
  connect(MakeShortCutBtn, &QPushButton::clicked, this, &TOpenMenuF::MakeShortCutBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TOpenMenuF::CancelBtnClick);
  // `bottom()` is the last pixel row inside the button, hence the + 1: the fourth button starts at
  // 4 + 3 * 26 = 82 and ends at row 106, which gives a height of 111.
  setFixedSize(kOpenMenuClientWidth, CancelBtn->geometry().bottom() + 1 + kOpenMenuMargin);
  ConstrainWindowPos(*this);
}

void TOpenMenuF::FormShow() {
  setWindowTitle(Entry != nullptr ? QString::fromStdString(Entry->name)
                                  : QString::fromUtf8(kOpenMenuCaption));
  const ListMenuStates states = ListMenuStatesFor(Entry);
  DeleteBtn2->setEnabled(states.remove);
  ChangeNameBtn->setEnabled(states.rename);
  MakeShortCutBtn->setEnabled(states.shortcut);
  PlaceFormAtCursor(platform::IdOf(this));
}

void TOpenMenuF::DeleteBtn2Click() { RunEntryOperation(ListMenuItem::Delete); }

void TOpenMenuF::ChangeNameBtnClick() { RunEntryOperation(ListMenuItem::Rename); }

void TOpenMenuF::MakeShortCutBtnClick() { RunEntryOperation(ListMenuItem::Shortcut); }

void TOpenMenuF::CancelBtnClick() { done(kOpenMenuCancelResult); }

// Qt calls this for Escape and for the title bar's close button, so both end with the cancel
// result rather than Qt's own 0.
void TOpenMenuF::reject() { CancelBtnClick(); }

void TOpenMenuF::RunEntryOperation(ListMenuItem item) {
  SetListContextPart(Entry);
  // Cleared before the operation runs, because deleting can destroy the entry and the dialog must
  // not keep a dangling pointer.
  Entry = nullptr;
  RunListOperation(item);
  done(platform::mrCancel);
}

void TOpenMenuF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void ShowOpenMenuF(TObj* part) {
  TOpenMenuF form(platform::WidgetOf(ShellService().BoardWindowHandle()));
  // Must precede the show, whose handler reads `Entry` for the caption and the button states.
  form.Entry = ListEntryOf(part);
  ShowModalTracked(platform::IdOf(&form));
}

}  // namespace quillory
