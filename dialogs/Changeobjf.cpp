/*
 * Runs a modal dialog that resizes a part or the board and hands back a rectangle, leaving the
 * part itself alone. The caller sets the mode and the target first, then FormShow works out one
 * candidate rectangle per radio button. Picking a button copies its candidate into ResultRect and
 * writes its size into the two edit boxes. OK reads the size back from those boxes, so their text,
 * not the chosen candidate alone, decides the final rectangle. Accepted tells the caller whether
 * there is a result to use.
 */
#include "dialogs/Changeobjf.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <limits>
#include <optional>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// In this mode only doubling and typing a size are offered; any other value is treated as resizing
// a part.
constexpr int32_t kBoardResizeMode = 2;
// Index into both ResizeRBtns and CandidateRects, so the order of the buttons and of the
// candidates must stay the same.
constexpr int kTypedRBtn = 3;
// Typed sizes are kept within these bounds (the hints name 2048).
constexpr int64_t kMinTypedSize = 1;
constexpr int64_t kMaxTypedSize = 4096;

// The clamp has to come before the cast, because a value outside int32 would not survive the
// narrowing.
int32_t SaturatedEdge(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Edges are worked out in 64 bits, so that a rectangle wider than int32 holds still gives a rectangle
// of int32 edges.
TRect SaturatedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return {SaturatedEdge(left), SaturatedEdge(top), SaturatedEdge(right), SaturatedEdge(bottom)};
}

// One operand is widened before the subtraction; in 32 bits, edges of -2000000000 and 2000000000
// would overflow.
int64_t RectWidth64(const TRect& r) { return int64_t{r.right} - r.left; }
int64_t RectHeight64(const TRect& r) { return int64_t{r.bottom} - r.top; }

// Twice the size around the same centre.
TRect DoubledRect(const TRect& r) {
  return SaturatedRect(2 * int64_t{r.left}, 2 * int64_t{r.top}, 2 * int64_t{r.right}, 2 * int64_t{r.bottom});
}

// `r` grown or shrunk evenly to w x h; an odd difference goes to the right and bottom edges.
TRect ResizedAround(const TRect& r, int64_t w, int64_t h) {
  // Worked example: 0..10 resized to 13 gives dw = 3 and dw / 2 = 1, so the edges become -1..12.
  // Shrinking to 7 gives dw = -3 and dw / 2 = -1, so they become 1..8.
  const int64_t dw = w - RectWidth64(r);
  const int64_t dh = h - RectHeight64(r);
  return SaturatedRect(r.left - dw / 2, r.top - dh / 2, r.right + dw - dw / 2, r.bottom + dh - dh / 2);
}

// A size box's integer (0 when it holds no integer) within the typed-size bounds.
int64_t TypedSize(const QLineEdit& edit) {
  bool ok = false;
  const int value = edit.text().toInt(&ok);
  // Empty or non-numeric text counts as 0 and so becomes 1, while 5000 becomes 4096.
  return std::clamp<int64_t>(ok ? value : 0, kMinTypedSize, kMaxTypedSize);
}

bool BoardWindowStaysOnTop() {
  const std::optional<platform::FormInfo> board =
      platform::Ui().GetFormInfo(ShellService().BoardWindowHandle());
  // With no form info for the board window the answer is false, and the dialog then goes topmost.
  return board && board->stayOnTop;
}

QLineEdit* AddSizeEdit(QWidget& box, const char* name, const char* label, int x, const char* hint) {
  (new QLabel(QString::fromUtf8(label), &box))->setGeometry(x, 22, 28, 17);
  auto* edit = new QLineEdit(&box);
  edit->setObjectName(name);
  edit->setGeometry(x + 30, 20, 64, 21);
  edit->setMaxLength(5);
  edit->setToolTip(QString::fromUtf8(hint));
  return edit;
}

QPushButton* AddResizeButton(QWidget& panel, const char* name, const char* caption, int x, const char* hint) {
  auto* button = new QPushButton(QString::fromUtf8(caption), &panel);
  button->setObjectName(name);
  button->setGeometry(x, 156, 80, 25);
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

}  // namespace

TChangeObjF::TChangeObjF(QWidget* owner) : QDialog(owner) {
  setObjectName("ChangeObjF");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* panel = new QWidget(this);
  panel->setObjectName("ResizePanel");
  panel->setGeometry(0, 0, 265, 189);
  panel->setToolTip(QString::fromUtf8("新しいサイズです。値を確認・編集してからＯＫボタンを押して下さい。"));
  const struct {
    const char* name;
    const char* caption;
    const char* hint;
  } choices[] = {
      {"Resize1RBtn", "透明部分を削除したｻｲｽﾞに調整",
       "透明部分を削除したｻｲｽﾞに調整します。透明部分は、全てのページに対してチェックされます。"},
      {"Resize2RBtn", "表示中の子部品を含むｻｲｽﾞに調整",
       "表示中の子部品を含んだｻｲｽﾞに調整します。別ページにある子部品については対象外になります。"},
      {"Resize3RBtn", "今のｻｲｽﾞの２倍に拡大",
       "今のｻｲｽﾞの２倍のｻｲｽﾞに拡大します。今のｻｲｽﾞに対して上下左右に均等にｻｲｽﾞが拡大されます。"},
      {"Resize4RBtn", "新しいｻｲｽﾞを入力して調整",
       "新しいｻｲｽﾞを入力して調整。今のｻｲｽﾞに対して上下左右に均等にｻｲｽﾞが調整されます。"},
  };
  // The buttons share one parent, so Qt keeps them mutually exclusive. The index i ties each one
  // to the candidate rectangle in the same place.
  for (size_t i = 0; i < ResizeRBtns.size(); ++i) {
    auto* choice = new QRadioButton(QString::fromUtf8(choices[i].caption), panel);
    choice->setObjectName(choices[i].name);
    choice->setGeometry(8, 8 + 22 * static_cast<int>(i), 249, 20);
    choice->setToolTip(QString::fromUtf8(choices[i].hint));
    connect(choice, &QRadioButton::clicked, this, [this] { ResizeRBtnClick(); });
    ResizeRBtns[i] = choice;
  }
  auto* sizeBox = new QGroupBox(QString::fromUtf8("新しいｻｲｽﾞ"), panel);
  sizeBox->setGeometry(8, 98, 249, 50);
  WidthEdit = AddSizeEdit(*sizeBox, "WidthEdit", "幅", 8, "新しいサイズの幅、1～2048の設定が可能です。");
  HeightEdit =
      AddSizeEdit(*sizeBox, "HeightEdit", "高さ", 128, "新しいサイズの高さ、1～2048の設定が可能です。");
  OkBtn2 = AddResizeButton(*panel, "OkBtn2", "OK", 88, "OKボタン");
  OkBtn2->setDefault(true);
  ImgSizeCancelBtn = AddResizeButton(*panel, "ImgSizeCancelBtn", "キャンセル", 177,
                                     "キャンセルボタン\nこのﾀﾞｲｱﾛｸﾞを閉じて戻ります。");
  connect(OkBtn2, &QPushButton::clicked, this, [this] { OkBtn2Click(); });
  connect(ImgSizeCancelBtn, &QPushButton::clicked, this, [this] { ImgSizeCancelBtnClick(); });
  // Return in a size box must reach eventFilter first; otherwise the dialog would press its
  // default button, OK.
  WidthEdit->installEventFilter(this);
  HeightEdit->installEventFilter(this);
  setFixedSize(panel->size());
  ConstrainWindowPos(*this);
}

// ResizeMode and TargetPart must be set before this call, since the target is dereferenced in both
// modes.
void TChangeObjF::FormShow() {
  Accepted = false;
  const platform::WindowId id = platform::IdOf(this);
  // Over a board window that stays on top itself, the dialog gives up its own topmost state.
  platform::Ui().SetStayOnTop(id, !BoardWindowStaysOnTop());
  QRadioButton* chosen = nullptr;
  if (ResizeMode == kBoardResizeMode) {
    setWindowTitle(QString::fromUtf8("画面ｻｲｽﾞ調整"));
    const TRect board = TargetPart->GetShapeRect();
    // The first two entries only fill their places, as their buttons are disabled below.
    CandidateRects = {board, board, DoubledRect(board), board};
    ResizeRBtns[0]->setEnabled(false);
    ResizeRBtns[1]->setEnabled(false);
    chosen = ResizeRBtns[kTypedRBtn];
  } else {
    setWindowTitle(QString::fromUtf8("ｻｲｽﾞ調整・透明削除 - ") + QString::fromStdString(TargetPart->name));
    const TRect current = TargetPart->GetShapeRect();
    CandidateRects = {TargetPart->GetContentRect(false), TargetPart->GetContentRect(true),
                      DoubledRect(current), current};
    chosen = ResizeRBtns[1];
  }
  chosen->setChecked(true);
  chosen->setFocus();
  // setChecked does not emit clicked, so the handler is called directly to fill ResultRect and the
  // size boxes.
  ResizeRBtnClick();
  PlaceFormAtCursor(id);
}

void TChangeObjF::ResizeRBtnClick() {
  // Falls back to the typed entry if no button is checked.
  size_t chosen = kTypedRBtn;
  for (size_t i = 0; i < ResizeRBtns.size(); ++i)
    if (ResizeRBtns[i]->isChecked()) chosen = i;
  ResultRect = CandidateRects[chosen];
  const bool typed = chosen == kTypedRBtn;
  WidthEdit->setEnabled(typed);
  HeightEdit->setEnabled(typed);
  // The boxes are filled for every choice, even when disabled, because OkBtn2Click reads them
  // whichever button is checked.
  WidthEdit->setText(QString::number(RectWidth64(ResultRect)));
  HeightEdit->setText(QString::number(RectHeight64(ResultRect)));
}

void TChangeObjF::OkBtn2Click() {
  // The 1 to 4096 limits therefore apply to every choice: a doubled width of 6000 comes back as
  // 4096, taken evenly from both sides.
  ResultRect = ResizedAround(ResultRect, TypedSize(*WidthEdit), TypedSize(*HeightEdit));
  Accepted = true;
  accept();
}

void TChangeObjF::ImgSizeCancelBtnClick() {
  // The target is dropped here, so it has to be set again before another FormShow.
  TargetPart = nullptr;
  // The qualified call matters: a plain reject() would come back through the override below and
  // recurse without end.
  QDialog::reject();
}

// Escape reaches the dialog through reject(), so it takes the same path as the cancel button.
void TChangeObjF::reject() { ImgSizeCancelBtnClick(); }

// Return or Enter moves from the width to the height and then to OK, without accepting yet.
// Returning true uses up the key; every other event passes on to the box.
bool TChangeObjF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  if (watched == WidthEdit)
    HeightEdit->setFocus();
  else
    OkBtn2->setFocus();
  return true;
}

// Returns true and writes `rect` only after OK; on cancel `rect` keeps its old value. The form
// holds a plain pointer to `part`, which must stay alive while the dialog is open.
bool ShowChangeObjF(TObj& part, int32_t mode, TRect& rect) {
  TChangeObjF form(platform::WidgetOf(ShellService().BoardWindowHandle()));
  form.ResizeMode = mode;
  form.TargetPart = &part;
  form.FormShow();
  ShowModalTracked(platform::IdOf(&form));
  if (!form.Accepted) return false;
  rect = form.ResultRect;
  return true;
}

}  // namespace quillory
