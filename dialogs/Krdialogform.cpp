/*
 * Lays out the command dialog's controls in code and turns clicks, drag ends, key presses and a
 * timer into commands. Clicks and drag ends meet in ClickButton, which picks the handler by the
 * control's object name, so those names tie the tables, the widget lookup and the command
 * functions together. Every show runs FormShow, which copies the board's state into the toggles
 * and starts the pointer watch; hiding stops the timer. The calls to done here pass the same
 * result, so a caller cannot tell from it which command ran.
 */
#include "dialogs/Krdialogform.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "dialogs/Krdialog.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "whiteboard/Dragbutton.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The modal result of ｷｬﾝｾﾙ.
constexpr int kKRDialogCancelResult = 6;
constexpr int kKRDialogWidth = 257;
constexpr int kKRDialogHeight = 294;
constexpr int kKRDialogMargin = 4;
constexpr int kKRDialogLargeWidth = 60;
constexpr int kKRDialogLargeHeight = 56;
constexpr int kKRDialogRowHeight = 28;
constexpr int kKRDialogCheckMs = 100;
// An x position far left of the desktop: moving there takes the dialog out of sight at once. The
// next FormShow places it near the pointer again.
constexpr int kKRDialogAway = -15000;

// `name` becomes the widget's object name, which Button and ClickButton go by; `caption` and
// `hint` are UTF-8 and need fromUtf8.
struct KRDialogControl {
  const char* name;
  const char* caption;
  const char* hint;
};

// Two rows of four.
const KRDialogControl kKRDialogLargeButtons[] = {
    {"NewBtn", "新規追加", "新規・追加\n新しいボードや部品を追加します。"},
    {"SaveBtn", "上書保存", "上書き保存（保存）\n現在のファイルに上書きで保存します。"},
    {"SaveAsBtn", "別名保存", "別名保存\n種類と名前を指定して保存します。"},
    {"ExitBtn", "終了", "終了\nボードを終了します。"},
    {"OpenBtn", "フォルダ", "フォルダを開く\nデータフォルダを開きます。"},
    {"SendBtn", "送受信", "送る\nページを送ります。"},
    {"PrintBtn", "印刷", "印刷\nページを印刷します。"},
    {"ConfigBtn", "設定", "設定\nボードの設定を変更します。"},
};
// The order is tied to `kBackgroundOf` in FormShow: camera stands third with mode 3, file fourth
// with mode 2.
const KRDialogControl kKRDialogBackToggles[] = {
    {"PageBackKRBtn", "白板", "白板"},
    {"PageBackPCBtn", "透明", "透明"},
    {"PageBackCameraBtn", "カメラ", "カメラ"},
    {"PageBackFileBtn", "ﾌｧｲﾙ", "ファイル"},
};
const KRDialogControl kKRDialogRow4[] = {
    {"NormalWindowBtn", "通常", "通常"},
    {"TopMostWindowBtn", "前面", "前面"},
    {"FullScreenBtn", "全画面", "全画面"},
    {"GridDispBtn", "ｸﾞﾘｯﾄﾞ", "ｸﾞﾘｯﾄﾞ (Shift+F1ｷｰ)"},
    {"SendToNetBtn", "共有", "共有\nﾈｯﾄﾜｰｸでの共有の開始や接続先の切換を行います。"},
};
const KRDialogControl kKRDialogRow5[] = {
    {"HideOrShowToolBtn", "隠す", "道具を約１秒で隠します。マウスが道具位置に移動で表示します。"},
    {"HelpBtn", "ﾍﾙﾌﾟ", "ﾍﾙﾌﾟ (F1ｷｰ)"},
    {"HintDispBtn", "ﾋﾝﾄ", "ﾋﾝﾄ (Ctrl+F1ｷｰ)"},
    {"CancelBtn1", "ｷｬﾝｾﾙ", "キャンセルボタン\nこのﾀﾞｲｱﾛｸﾞを閉じて戻ります。"},
};

// The background toggles count as window-mode toggles too, since both groups share
// WindowModeBtnClick. The grid and sharing toggles do not.
bool IsWindowModeToggle(std::string_view name) {
  for (const KRDialogControl& c : kKRDialogBackToggles)
    if (name == c.name) return true;
  return name == "NormalWindowBtn" || name == "TopMostWindowBtn" || name == "FullScreenBtn";
}

QPushButton* AddKRDialogButton(QWidget& parent, const KRDialogControl& control, bool toggle, QRect at) {
  auto* button = new QPushButton(QString::fromUtf8(control.caption), &parent);
  button->setObjectName(control.name);
  button->setToolTip(QString::fromUtf8(control.hint));
  button->setCheckable(toggle);
  // Buttons inside a QDialog are auto-default unless told otherwise, and Enter could then press
  // one.
  button->setAutoDefault(false);
  button->setGeometry(at);
  return button;
}

}  // namespace

TKRDialogF::TKRDialogF(QWidget* owner) : QDialog(owner) {
  // The tool bar's button table knows the large buttons by this form's name.
  setObjectName("KRDialogF");
  // CustomizeWindowHint drops the default title-bar parts, so the title and the close button have
  // to be asked for by name.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8("ダイアログ"));
  // (257 - 8) / 4 gives 62, which leaves 2 pixels between large buttons 60 wide.
  const int column = (kKRDialogWidth - 2 * kKRDialogMargin) / 4;
  int index = 0;
  for (const KRDialogControl& control : kKRDialogLargeButtons) {
    // The drag's end comes in screen coordinates and is mapped to the dialog's own. `name` points
    // to a string literal, so the stored lambda may keep the pointer.
    auto* button = new DragButton(this, [this, name = control.name](QPoint end) {
      const QPoint at = mapFromGlobal(end);
      BtnEndDrag(*Button(name), at.x(), at.y());
    });
    button->setText(QString::fromUtf8(control.caption));
    button->setObjectName(control.name);
    button->setToolTip(QString::fromUtf8(control.hint));
    button->setAutoDefault(false);
    // Index 5 falls in column 1 of row 1, at x = 4 + 62 = 66 and y = 4 + 56 = 60.
    button->setGeometry(kKRDialogMargin + (index % 4) * column, kKRDialogMargin + (index / 4) * kKRDialogLargeHeight,
                        kKRDialogLargeWidth, kKRDialogLargeHeight - 2);
    connect(button, &QPushButton::clicked, this, [this, name = control.name] { ClickButton(name); });
    ++index;
  }
  int y = kKRDialogMargin + 2 * kKRDialogLargeHeight + 4;
  PageBackGroupBox = new QGroupBox(QString::fromUtf8(KRDialogGroupCaption(false).c_str()), this);
  PageBackGroupBox->setObjectName("PageBackGroupBox");
  PageBackGroupBox->setGeometry(kKRDialogMargin, y, kKRDialogWidth - 2 * kKRDialogMargin, 56);
  index = 0;
  for (const KRDialogControl& control : kKRDialogBackToggles) {
    // These toggles are children of the group box, so their rectangles count from its corner and
    // not from the dialog's.
    QPushButton* button =
        AddKRDialogButton(*PageBackGroupBox, control, true, QRect(4 + index * column, 22, column - 4, 28));
    connect(button, &QPushButton::clicked, this, [this, name = control.name] { ClickButton(name); });
    ++index;
  }
  y += 60;
  const int fifth = (kKRDialogWidth - 2 * kKRDialogMargin) / 5;
  index = 0;
  for (const KRDialogControl& control : kKRDialogRow4) {
    QPushButton* button = AddKRDialogButton(*this, control, true,
                                            QRect(kKRDialogMargin + index * fifth, y, fifth - 2, kKRDialogRowHeight));
    connect(button, &QPushButton::clicked, this, [this, name = control.name] { ClickButton(name); });
    ++index;
  }
  y += kKRDialogRowHeight + 4;
  index = 0;
  for (const KRDialogControl& control : kKRDialogRow5) {
    const bool toggle = std::string_view(control.name) == "HideOrShowToolBtn" ||
                        std::string_view(control.name) == "HintDispBtn";
    QPushButton* button = AddKRDialogButton(*this, control, toggle,
                                            QRect(kKRDialogMargin + index * column, y, column - 2, kKRDialogRowHeight));
    connect(button, &QPushButton::clicked, this, [this, name = control.name] { ClickButton(name); });
    ++index;
  }
  setFixedSize(kKRDialogWidth, kKRDialogHeight);
  DialogMouseCheckTimer = new QTimer(this);
  DialogMouseCheckTimer->setInterval(kKRDialogCheckMs);
  connect(DialogMouseCheckTimer, &QTimer::timeout, this, [this] { DialogMouseCheckTimerTimer(); });
  // Runs after all controls exist: findChildren also reaches the toggles inside the group box, but
  // a control added later would miss the key filter.
  for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);
  installEventFilter(this);
  ConstrainWindowPos(*this);
}

// The search goes through nested children and gives null for an unknown name. Callers use the
// result directly, so pass only names from the tables.
QPushButton* TKRDialogF::Button(const char* name) const { return findChild<QPushButton*>(name); }

void TKRDialogF::SetDown(const char* name, bool down) { Button(name)->setChecked(down); }

void TKRDialogF::FormShow() {
  PlaceFormNearCursor(platform::IdOf(this), width() / 3, height() / 4);
  TKRExeDM* engine = ExeDM();
  // Without an engine the default view applies: whiteboard background, normal window, nothing held
  // down.
  const KRDialogView view = engine != nullptr ? PrepareKRDialogShow(*engine) : KRDialogView{};
  PageBackGroupBox->setTitle(QString::fromStdString(KRDialogGroupCaption(view.joined)));
  // The file toggle is left out and stays usable while joined.
  for (const char* name : {"PageBackKRBtn", "PageBackPCBtn", "PageBackCameraBtn"})
    Button(name)->setEnabled(!view.joined);
  for (size_t i = 0; i < std::size(kKRDialogBackToggles); ++i) {
    static constexpr int kBackgroundOf[] = {0, 1, 3, 2};
    SetDown(kKRDialogBackToggles[i].name, view.pageBackground == kBackgroundOf[i]);
  }
  SetDown("NormalWindowBtn", view.windowMode == 0);
  SetDown("TopMostWindowBtn", view.windowMode == 4);
  SetDown("FullScreenBtn", view.windowMode == 2);
  for (const char* name : {"SaveBtn", "SaveAsBtn", "SendBtn", "ConfigBtn"}) Button(name)->setEnabled(!view.selfRunning);
  Button("OpenBtn")->setEnabled(true);
  Button("HelpBtn")->setEnabled(true);
  // Sharing is a command and not a state, but a click leaves its checkable button down; each show
  // releases it. The tool-bar toggle below is released for the same reason.
  SetDown("SendToNetBtn", false);
  SetDown("GridDispBtn", view.gridDown);
  SetDown("HintDispBtn", view.hintDown);
  Button("HideOrShowToolBtn")->setText(QString::fromUtf8(view.toolbarHidden ? "表示" : "隠す"));
  SetDown("HideOrShowToolBtn", false);
  // With the focus on Cancel, a stray Space closes the dialog instead of running a command.
  Button("CancelBtn1")->setFocus();
  watch_.Start();
  DialogMouseCheckTimer->start();
}

void TKRDialogF::FormHide() {
  DialogMouseCheckTimer->stop();
  move(kKRDialogAway, y());
}

void TKRDialogF::DialogMouseCheckTimerTimer() {
  if (!isVisible() || !isEnabled()) return;
  const QRect frame = platform::FrameGeometry(*this);
  // QRect's right and bottom are the last pixels inside, so one is added for exclusive edges: a
  // frame 257 wide at 100 has right() 356 and passes 357.
  if (watch_.ShouldClose({frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1}))
    done(kKRDialogCancelResult);
}

void TKRDialogF::BtnEndDrag(QPushButton& sender, int x, int y) {
  // ClickButton closes the dialog itself; the done below serves a release outside the dialog or a
  // name that was refused.
  if (rect().contains(x, y) && ClickButton(sender.objectName().toStdString())) return;
  done(kKRDialogCancelResult);
}

bool TKRDialogF::ClickButton(std::string_view control) {
  if (control == "CancelBtn1") {
    done(kKRDialogCancelResult);
    return true;
  }
  if (IsWindowModeToggle(control)) {
    WindowModeBtnClick(control);
    return true;
  }
  if (control == "GridDispBtn") {
    GridDispBtnClick(Button("GridDispBtn")->isChecked());
    return true;
  }
  const bool shown = isVisible();
  // A window the button opens must not come up behind this stay-on-top dialog.
  if (shown && control != "SaveBtn" && control != "NewBtn") hide();
  // The dialog closes for an unknown name as well; only the return value tells the difference.
  const bool known = RunKRDialogButton(control);
  done(kKRDialogCancelResult);
  return known;
}

void TKRDialogF::WindowModeBtnClick(std::string_view sender) {
  if (isVisible()) {
    move(kKRDialogAway, y());
    hide();
  }
  RunKRDialogWindowMode(sender);
  done(kKRDialogCancelResult);
}

void TKRDialogF::GridDispBtnClick(bool down) {
  // A click has set the button already, but the tool bar's call has not. Here the dialog closes
  // before the command runs, unlike in WindowModeBtnClick.
  Button("GridDispBtn")->setChecked(down);
  done(kKRDialogCancelResult);
  RunKRDialogGrid(down);
}

// QDialog routes both Escape and the title bar's close button here, so both end with the cancel
// result and not with QDialog's own.
void TKRDialogF::reject() { done(kKRDialogCancelResult); }

void TKRDialogF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TKRDialogF::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Covers the hides that do not pass through FormHide, such as the one done causes.
  DialogMouseCheckTimer->stop();
}

bool TKRDialogF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto& press = *static_cast<QKeyEvent*>(event);
  // Not filtered, so the press reaches QDialog's own handling, which calls reject.
  if (press.key() == Qt::Key_Escape) return false;
  // A key the focused control leaves passes the dialog on its way up; the board saw it already.
  QWidget* receiver = focusWidget() != nullptr ? focusWidget() : this;
  if (watched != receiver) return false;
  ShellServices& shell = ShellService();
  if (uint16_t key = platform::VirtualKeyOf(press.key(), press.modifiers()); key != 0) {
    shell.ForwardKeyDown(key, platform::ShiftStateOf(press.modifiers(), QGuiApplication::mouseButtons()));
    // The board clears the key it has used. The press is then swallowed and, unlike with a
    // character below, the dialog stays open.
    if (key == 0) return true;
  }
  // The board's own keys are characters (Ctrl+S saves). One the board took has done its work there, or
  // left it for after this dialog, as a button of it would: the dialog closes.
  for (const char16_t c : platform::CharactersOf(press.key(), press.modifiers(), press.text())) {
    // A copy, because the board zeroes the character it takes and `c` is const.
    uint16_t character = c;
    shell.ForwardKeyPress(character);
    if (character == 0) {
      done(kKRDialogCancelResult);
      return true;
    }
  }
  return false;
}

}  // namespace quillory
