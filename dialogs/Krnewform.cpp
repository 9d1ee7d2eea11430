/*
 * Lays out the add dialog at fixed positions and turns clicks and drags of its large buttons into
 * calls of `RunKRNewButton`. One table supplies each button's name, texts and handler, and serves
 * both for building the form and for finding a handler by name when a drag ends. Showing the form
 * refreshes what the situation allows. Key presses are caught by an event filter on the form and
 * its children and offered to the board first.
 */
#include "dialogs/Krnewform.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "dialogs/Krnew.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "whiteboard/Dragbutton.h"

namespace quillory {
namespace {

// The modal result of ｷｬﾝｾﾙ.
constexpr int kKRNewCancelResult = 5;
// The width follows from the values below: two margins of 4, three buttons of 90 and two gaps of 8
// make 294. Change them together.
constexpr int kKRNewClientWidth = 294;
constexpr int kKRNewButtonWidth = 90;
constexpr int kKRNewButtonHeight = 56;
constexpr int kKRNewGap = 8;
constexpr int kKRNewMargin = 4;

struct KRNewButtonRow {
  const char* name;
  const char* caption;
  const char* hint;
  void (TKRNewF::*handler)();
};

// Row by row, three to a row.
const KRNewButtonRow kKRNewButtonRows[] = {
    {"NewKRBitBtn", "新規", "新規\n新しいボードを作成します。", &TKRNewF::NewKRBitBtnClick},
    {"OpenKRBitBtn", "ﾌｧｲﾙ", "開く\nファイルを選んで開きます。", &TKRNewF::OpenKRBitBtnClick},
    {"AddObjFromCBBtn", "貼付け", "貼付\nクリップボードの内容を部品として貼り付けます。",
     &TKRNewF::AddObjFromCBBtnClick},
    {"AddRecImgBtn", "画面", "画面\n画面の一部を取り込んで部品を作成します。", &TKRNewF::AddRecImgBtnClick},
    {"AddTextBitBtn", "ﾃｷｽﾄ", "ﾃｷｽﾄ\nテキスト部品を作成します。", &TKRNewF::AddTextBitBtnClick},
    {"AddSoundObjBtn", "ｻｳﾝﾄﾞ  ", "ｻｳﾝﾄﾞ\nサウンド部品を作成して録音を始めます。",
     &TKRNewF::AddSoundObjBtnClick},
    {"AddTableObjBtn", "表ｸﾞﾗﾌ", "表ｸﾞﾗﾌ\n表・グラフ部品を作成します。", &TKRNewF::AddTableObjBtnClick},
    {"AddQAPageBtn", "教材", "教材\n穴埋め問題などの教材ページを作成します。", &TKRNewF::AddQAPageBtnClick},
    {"AddRecObjBtn", "記録", "記録\n操作を記録する部品を作成します。", &TKRNewF::AddRecObjBtnClick},
};

QCheckBox* AddKRNewCheckBox(TKRNewF& form, const char* name, const char* caption, int y) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), &form);
  box->setObjectName(name);
  box->setGeometry(kKRNewMargin, y, kKRNewClientWidth - 2 * kKRNewMargin, 20);
  return box;
}

}  // namespace

// The event filters go on last, so that `findChildren` meets the buttons and check boxes made
// before.
TKRNewF::TKRNewF(QWidget* owner) : QDialog(owner) {
  setObjectName("KRNewF");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8("新規・追加"));
  int index = 0;
  for (const KRNewButtonRow& row : kKRNewButtonRows) {
    // The drag ends in screen coordinates, which are mapped to the form's because `BtnEndDrag`
    // compares them with the form's own rectangle.
    auto* button = new DragButton(this, [this, name = row.name](QPoint end) {
      const QPoint at = mapFromGlobal(end);
      BtnEndDrag(*findChild<QPushButton*>(name), at.x(), at.y());
    });
    button->setText(QString::fromUtf8(row.caption));
    button->setObjectName(row.name);
    button->setToolTip(QString::fromUtf8(row.hint));
    button->setAutoDefault(false);
    // Index 4, for example, is column 1 of row 1: x is 4 + 98 = 102 and y is 4 + 64 = 68.
    button->setGeometry(kKRNewMargin + (index % 3) * (kKRNewButtonWidth + kKRNewGap),
                        kKRNewMargin + (index / 3) * (kKRNewButtonHeight + kKRNewGap), kKRNewButtonWidth,
                        kKRNewButtonHeight);
    connect(button, &QPushButton::clicked, this, row.handler);
    // Kept because `FormShow` enables this button according to the clipboard.
    if (row.handler == &TKRNewF::AddObjFromCBBtnClick) AddObjFromCBBtn = button;
    ++index;
  }
  // The three button rows end at 4 + 3 * 64 = 196, where the first check box starts; the second is
  // at 218 and the cancel button at 244.
  const int below = kKRNewMargin + 3 * (kKRNewButtonHeight + kKRNewGap);
  UseRecScreenDllgCBox =
      AddKRNewCheckBox(*this, "UseRecScreenDllgCBox", "画面はﾀﾞｲｱﾛｸﾞを表示して選択", below);
  AtSelectObjCBox = AddKRNewCheckBox(*this, "AtSelectObjCBox", "子部品として追加", below + 22);
  AtSelectObjCBox->setToolTip(
      QString::fromUtf8("選択中部品内に作成\nﾁｪｯｸ時には、現在選択中の部品の子部品として作成します。"));
  CloseBtn = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
  CloseBtn->setObjectName("CloseBtn");
  CloseBtn->setToolTip(QString::fromUtf8("キャンセル\nこのﾀﾞｲｱﾛｸﾞを閉じて戻ります。"));
  CloseBtn->setAutoDefault(false);
  CloseBtn->setGeometry(kKRNewClientWidth - kKRNewMargin - 80, below + 48, 80, 25);
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  // `bottom()` is the last row inside the button, 268, hence the 1 before the margin: the form is
  // 273 high.
  setFixedSize(kKRNewClientWidth, CloseBtn->geometry().bottom() + 1 + kKRNewMargin);
  for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);
  installEventFilter(this);
  ConstrainWindowPos(*this);
}

// Runs at each show. The child option always starts unticked, while the screen dialog option keeps
// its state from the last use.
void TKRNewF::FormShow() {
  PlaceFormNearCursor(platform::IdOf(this), 0, height() / 5 - 40);
  CloseBtn->setFocus();
  AtSelectObjCBox->setChecked(false);
  AtSelectObjCBox->setEnabled(KRNewChildOptionEnabled());
  AddObjFromCBBtn->setEnabled(KRNewPasteEnabled());
}

bool TKRNewF::ClickButton(std::string_view control) {
  for (const KRNewButtonRow& row : kKRNewButtonRows)
    if (control == row.name) {
      (this->*row.handler)();
      return true;
    }
  return false;
}

// The check boxes are read and the action is carried out before the dialog closes.
void TKRNewF::ActAndClose(std::string_view control) {
  RunKRNewButton(control, {UseRecScreenDllgCBox->isChecked(), AtSelectObjCBox->isChecked()});
  done(platform::mrCancel);
}

// Released inside the form, a dragged button acts as if clicked; released outside, the dialog
// closes without an action.
void TKRNewF::BtnEndDrag(QPushButton& sender, int x, int y) {
  if (rect().contains(x, y) && ClickButton(sender.objectName().toStdString())) return;
  done(platform::mrCancel);
}

void TKRNewF::CloseBtnClick() { done(kKRNewCancelResult); }

// Escape and the window's close button arrive here in Qt, so they give the same result as the
// cancel button.
void TKRNewF::reject() { CloseBtnClick(); }

void TKRNewF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

bool TKRNewF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  // A key the focused control leaves passes the dialog on its way up; the board saw it already.
  QWidget* receiver = focusWidget() != nullptr ? focusWidget() : this;
  // Parents of the focused control see an unused key as well; without this test one press would be
  // forwarded several times.
  if (watched != receiver) return false;
  const auto& press = *static_cast<QKeyEvent*>(event);
  uint16_t key = platform::VirtualKeyOf(press.key(), press.modifiers());
  if (key == 0) return false;
  ShellService().ForwardKeyDown(key,
                                platform::ShiftStateOf(press.modifiers(), QGuiApplication::mouseButtons()));
  // True stops the event. `key` is 0 here only if the board used it up, as an unmapped key has
  // already been let through above.
  return key == 0;
}

}  // namespace quillory
