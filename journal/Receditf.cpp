/*
 * Runs the modal dialog that edits a recording part: its text in a memo, the build messages beside
 * it, and speed and options below. ShowRecordEditor sets EditedPart around the modal call;
 * FormShow clones the part, LoadFromPart fills the controls, and FormHide reports clone and part
 * to the hub as an undo step. In between, handlers write straight into the part, so closing
 * discards nothing they wrote. Memo text reaches the journal through Build, with LastText
 * remembering what was last loaded or built. The speed lives in the part's angle, the options in
 * its scale signs, hidden flag and animation fields.
 */
#include "journal/Receditf.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Hintcombobox.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Upper limit for both directions of the speed conversion and for typed input; a larger number is
// clamped, not rejected.
constexpr int32_t kRecEditMaxSpeed = 99999;
// The angle that stands for speed 0: the part holds still.
constexpr double kRecEditStillAngle = -1e10;
constexpr int kRecEditStartDelayMs = 100;

QString RecEditText(const char* utf8) { return QString::fromUtf8(utf8); }

std::string RecEditUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// The message list's lines: warnings (leading "*") blue, headers ("-") green, lines with "?" bold, the
// text 2 pixels from the left.
class RecEditMessageDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The base class's paint is not called, so the background and the selection highlight have to
    // be filled here before the text.
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    const QString text = index.data().toString();
    QColor colour = selected ? QColor(Qt::white) : QColor(Qt::black);
    QFont font = option.font;
    if (text.startsWith('*'))
      colour = selected ? QColor(0xFF, 0xE0, 0xE0) : QColor(0, 0, 0xFF);
    else if (text.startsWith('-'))
      colour = selected ? QColor(0, 0xFF, 0) : QColor(0, 0x80, 0);
    else if (text.startsWith('?'))
      font.setBold(true);
    // The view uses one painter for its items, so the font and pen set for this line must not leak
    // into the next.
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      text);
    painter->restore();
  }

  // The widest line sets the list's horizontal scroll range.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The 10 extra pixels cover the 2 pixel indent of paint and leave a margin on the right.
    return {QFontMetrics(option.font).horizontalAdvance(index.data().toString()) + 10, ItemHeight};
  }

  // FormShow overwrites this from the board's font size before it fills the list; every row gets
  // the same height.
  int ItemHeight = 17;
};

QCheckBox* AddRecEditCheckBox(QWidget& panel, const char* name, const char* caption, const char* hint) {
  auto* box = new QCheckBox(RecEditText(caption), &panel);
  box->setObjectName(name);
  box->setToolTip(RecEditText(hint));
  return box;
}

QPushButton* AddRecEditButton(QWidget& panel, const char* name, const char* caption, const char* hint) {
  auto* button = new QPushButton(RecEditText(caption), &panel);
  button->setObjectName(name);
  button->setToolTip(RecEditText(hint));
  // In a QDialog push buttons are auto-default, so without this the Enter key could press one of
  // them, such as the one that clears the recording.
  button->setAutoDefault(false);
  return button;
}

QAction* AddRecEditMenuItem(QMenu& menu, const char* name, const char* caption, const char* hint) {
  QAction* item = menu.addAction(RecEditText(caption));
  item->setObjectName(name);
  item->setToolTip(RecEditText(hint));
  return item;
}

// 40 tab stops, one every two widths of "A" in the memo's font.
void SetRecEditTabStops(QPlainTextEdit& memo) {
  const int dpi = memo.logicalDpiX();
  // The width of 40 letters is measured as one string and passed with the DPI; the stops come back
  // in points.
  const std::vector<int32_t> stops =
      RichEditTabStops(QFontMetrics(memo.font()).horizontalAdvance(QString(40, 'A')), dpi);
  QList<QTextOption::Tab> tabs;
  // Qt wants pixels: a stop at 36 points on a 96 DPI screen lands at 36 * 96 / 72 = 48 pixels.
  for (int32_t points : stops) tabs.append(QTextOption::Tab(points * dpi / 72.0, QTextOption::LeftTab));
  // defaultTextOption returns a copy, so the changed option has to be set back on the document.
  QTextOption option = memo.document()->defaultTextOption();
  option.setTabs(tabs);
  memo.document()->setDefaultTextOption(option);
}

// The number at the start of a text; 0 when there is none.
long RecEditLeadingNumber(const QString& text) {
  // strtol stops at the first character that is not part of the number, so "150:高速" gives 150, and
  // an empty text gives 0.
  const std::string utf8 = RecEditUtf8(text);
  return std::strtol(utf8.c_str(), nullptr, 10);
}

// The UTF-8 length of the character at `i` of `text` and how many UTF-16 units it takes.
std::pair<int, int> RecEditCharAt(const QString& text, qsizetype i) {
  // A surrogate pair is one character of 4 UTF-8 bytes in 2 units. Otherwise the code unit alone
  // decides: below 0x80 takes 1 byte, below 0x800 takes 2, the rest take 3, as most Japanese text
  // does.
  const char16_t c = text.at(i).unicode();
  if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) return {4, 2};
  return {c < 0x80 ? 1 : c < 0x800 ? 2 : 3, 1};
}

// The memo position of the line and column a message names (both 1-based; the column counts the UTF-8
// bytes the journal text has, carriage returns left out), and the end of `bytes` bytes from there.
std::pair<qsizetype, qsizetype> RecEditTokenRange(const QString& text, long line, long column, long bytes) {
  qsizetype i = 0;
  for (long l = 1; l < line && i < text.size(); ++i)
    if (text.at(i) == '\n') ++l;
  // A column past the end of its line stops at the line break and does not run into the next line.
  // A column inside a multi-byte character moves on to the character after it.
  for (long b = 1; b < column && i < text.size() && text.at(i) != '\n';) {
    const auto [size, units] = RecEditCharAt(text, i);
    if (text.at(i) != '\r') b += size;
    i += units;
  }
  qsizetype end = i;
  // Whole characters are taken until the byte count is reached, so the selection cannot split a
  // surrogate pair.
  for (long b = 0; b < bytes && end < text.size();) {
    const auto [size, units] = RecEditCharAt(text, end);
    b += size;
    end += units;
  }
  return {i, end};
}

// The line and column of a message: the number after its first "(" and the one after the "," that
// follows; none when either is missing.
std::optional<std::pair<long, long>> RecEditMessagePlace(const std::string& message) {
  const size_t open = message.find('(');
  if (open == std::string::npos) return std::nullopt;
  const size_t comma = message.find(',', open);
  if (comma == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const long line = std::strtol(message.c_str() + open + 1, &end, 10);
  // strtol returns 0 both for "0" and for no number; an end pointer that did not move tells the
  // second case apart.
  if (end == message.c_str() + open + 1) return std::nullopt;
  const long column = std::strtol(message.c_str() + comma + 1, &end, 10);
  if (end == message.c_str() + comma + 1) return std::nullopt;
  return std::make_pair(line, column);
}

std::string RecEditClockText() {
  const QTime now = QTime::currentTime();
  char text[16];
  // The hour is padded with a blank and the rest with zeros, as in " 9:05:07", so the text is
  // always 8 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%2d:%02d:%02d", now.hour(), now.minute(), now.second());
  return text;
}

}  // namespace

// Angle 0 is speed 100. Negative angles add speed linearly, 100 per half turn: -pi gives 200.
// Positive angles divide it: pi gives 100 / 2 = 50. Adding 0.5 before floor rounds to the nearest
// whole speed. A NaN angle matches neither branch and gives 100.
int32_t SpeedOfAngle(double angle) {
  double speed = 100;
  if (angle < 0)
    speed = std::floor((-angle / std::numbers::pi + 1) * 100 + 0.5);
  else if (angle > 0)
    speed = std::floor(100 / (angle / std::numbers::pi + 1) + 0.5);
  if (std::isnan(speed)) return 100;
  // Clamped while still a double, because converting a value outside the int32 range is undefined
  // behaviour.
  return static_cast<int32_t>(std::clamp(speed, 0.0, static_cast<double>(kRecEditMaxSpeed)));
}

// The two formulas meet at speed 100 with angle 0. Speed 200 gives -pi and speed 50 gives (2 - 1)
// * pi, which SpeedOfAngle turns back into 200 and 50. Speed 0 has to leave before the division.
double AngleOfSpeed(int32_t speed) {
  if (speed >= 100) return -(speed - 100) * std::numbers::pi / 100;
  if (speed > 0) return (100.0 / speed - 1) * std::numbers::pi;
  return kRecEditStillAngle;
}

TRecEditF::TRecEditF() {
  setObjectName("RecEditF");
  setWindowTitle(RecEditText("記録 -"));
  resize(360, 250);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("MemoPanel");
  RecMemo = new QPlainTextEdit(splitter);
  RecMemo->setObjectName("RecMemo");
  RecMemo->setToolTip(RecEditText(
      "記録内容\n部品名/変数=定数;や#待ち時間;(ﾏｲﾅｽは一時停止)を編集します。@MouseXや@SimTime等の常に変化するｼｽﾃﾑ"
      "変数は記録対象外です。Ctrlｷｰとｴﾝﾀｰｷｰを同時に押すことで構築が行なわれﾒｯｾｰｼﾞが更新されます。Ctrl+Aで全て選"
      "択してCtrl+Xで切り取りやCtrl+Vでの貼り付けも可能です。"));
  RecMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  MsgListBox = new QListWidget(splitter);
  MsgListBox->setObjectName("MsgListBox");
  MsgListBox->setToolTip(RecEditText("警告ﾒｯｾｰｼﾞの表示\nﾒｯｾｰｼﾞのｸﾘｯｸや上下キーでの選択で対象に移動します。"));
  MsgListBox->setItemDelegate(new RecEditMessageDelegate(MsgListBox));
  MsgListBox->setContextMenuPolicy(Qt::PreventContextMenu);

  auto* panel = new QWidget(this);
  panel->setObjectName("OptionPanel");
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(4, 2, 4, 2);
  PlaySpeedComboBox = new HintHoldingComboBox(panel);
  PlaySpeedComboBox->setObjectName("PlaySpeedComboBox");
  PlaySpeedComboBox->setEditable(true);
  // A typed speed is taken over by PlaySpeedComboBoxExit; Enter must not also add it to the list
  // of presets.
  PlaySpeedComboBox->setInsertPolicy(QComboBox::NoInsert);
  for (const char* item : {"200:高速", "175:高速", "150:高速", "125:高速", "100:標準", "75:低速", "50:低速", "25:低速"})
    PlaySpeedComboBox->addItem(RecEditText(item));
  PlaySpeedComboBox->setEditText(RecEditText("100:標準"));
  PlaySpeedComboBox->setToolTip(RecEditText(
      "再生速度\n再生速度を変更します。再生速度は記録部品の角度として設定されます。部品の角度を直接変えることでも"
      "再生速度の変更が出来ます。"));
  ClrTextBtn = AddRecEditButton(*panel, "ClrTextBtn", "記録ｸﾘｱ",
                                "クリア\n記録内容をｸﾘｱして記録開始前の状態に戻します。一度消した記録は復元出来ません。"
                                "子部品のｻｳﾝﾄﾞ部品も削除されます。");
  CloseBtn = AddRecEditButton(*panel, "CloseBtn", "閉じる", "閉じる\nこのﾀﾞｲｱﾛｸﾞを閉じます。");
  AutoRestoreCBox = AddRecEditCheckBox(
      *panel, "AutoRestoreCBox", "一時停止",
      "一時停止あり\\途中での再生停止は一時停止にします。チェックなしの場合はすぐに最初に戻します。設定はｱﾆﾒｰｼｮﾝ設定"
      "の先頭に戻すを使って行われます。この設定がなくても記録部品の表示がなくなった場合には先頭に戻ります。");
  LoopPlayCBox = AddRecEditCheckBox(
      *panel, "LoopPlayCBox", "繰返し再生",
      "繰返し再生\n繰返し再生を行います。左右反転を使用するため画面上で左右反転を行うことでも設定出来ます。");
  UseAutoPlayCBox = AddRecEditCheckBox(
      *panel, "UseAutoPlayCBox", "表示で再生開始",
      "表示で再生開始\n記録部品が表示されるたびに再生を自動で開始します。チェックなしの場合は部品が上下反転になり表示");
  LocalCBox = AddRecEditCheckBox(
      *panel, "LocalCBox", "表示なし(ﾛｰｶﾙ）",
      "表示なし(ﾛｰｶﾙ)\n部品にﾛｰｶﾙを設定して記録部品の表示をなくします。部品情報のﾛｰｶﾙと同じです。画像は表示されません"
      "が、記録や再生やﾏｳｽ操作は有効です。");
  NoMouseCBox = AddRecEditCheckBox(
      *panel, "NoMouseCBox", "ﾏｳｽ操作なし",
      "ﾏｳｽ操作なし\n部品のｸﾘｯｸでの実行（記録開始や再生開始）を無効にします。ｱﾆﾒｰｼｮﾝ設定のﾏｳｽ操作設定がｸﾘｱされます。");
  NotRestoreCBox = AddRecEditCheckBox(
      *panel, "NotRestoreCBox", "元に戻す",
      "再生後、元に戻す\\再生終了時に元の状態に戻します。チェックなしの場合は移動や描画がそのまま残ります。設定はｱﾆﾒｰ"
      "ｼｮﾝコマ送り設定を使って行われます。");
  grid->addWidget(PlaySpeedComboBox, 0, 0);
  grid->addWidget(ClrTextBtn, 0, 1);
  grid->addWidget(CloseBtn, 0, 2);
  grid->addWidget(AutoRestoreCBox, 1, 0);
  grid->addWidget(LoopPlayCBox, 1, 1);
  grid->addWidget(UseAutoPlayCBox, 1, 2);
  grid->addWidget(LocalCBox, 2, 0);
  grid->addWidget(NoMouseCBox, 2, 1);
  grid->addWidget(NotRestoreCBox, 2, 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(splitter, 1);
  layout->addWidget(panel);

  StartTimer = new QTimer(this);
  StartTimer->setObjectName("StartTimer");
  StartTimer->setSingleShot(true);
  StartTimer->setInterval(kRecEditStartDelayMs);

  RecEditPopupMenu = new QMenu(this);
  RecEditPopupMenu->setObjectName("RecEditPopupMenu");
  RecEditPopupMenu->setToolTipsVisible(true);
  EquUndoMItem = AddRecEditMenuItem(*RecEditPopupMenu, "EquUndoMItem", "元に戻す(&U)",
                                    "編集した操作を元に戻します。もう一度行うを元に戻ります。");
  RecEditPopupMenu->addSeparator();
  EquCutMItem = AddRecEditMenuItem(*RecEditPopupMenu, "EquCutMItem", "切り取り(&T)",
                                   "選択中の範囲をクリップﾎﾞｰﾄﾞに切り取ります。");
  EquCopyMItem = AddRecEditMenuItem(*RecEditPopupMenu, "EquCopyMItem", "コピー(&C)",
                                    "選択中の範囲をクリップﾎﾞｰﾄﾞにコピーします。");
  EquPasteMItem = AddRecEditMenuItem(*RecEditPopupMenu, "EquPasteMItem", "貼り付け(&P)",
                                     "クリップﾎﾞｰﾄﾞの内容をカーソル位置に貼り付けます。");
  EquSelectAllMItem =
      AddRecEditMenuItem(*RecEditPopupMenu, "EquSelectAllMItem", "全て選択(&L)", "全てのテキストを選択します。");

  connect(StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
  connect(RecMemo, &QWidget::customContextMenuRequested, this, [this] { RecMemoContextMenu(); });
  // Two signals are needed: itemClicked also fires for a click on the row already current,
  // currentRowChanged also for the arrow keys. A click on another row runs the handler twice with
  // the same result.
  connect(MsgListBox, &QListWidget::itemClicked, this, [this] { MsgListBoxClick(); });
  connect(MsgListBox, &QListWidget::currentRowChanged, this, [this] { MsgListBoxClick(); });
  connect(PlaySpeedComboBox, &QComboBox::activated, this, [this] { PlaySpeedComboBoxExit(); });
  // `clicked` comes from the user and not from setChecked, so filling the boxes in LoadFromPart
  // does not write back to the part.
  for (QCheckBox* box :
       {AutoRestoreCBox, LoopPlayCBox, UseAutoPlayCBox, LocalCBox, NoMouseCBox, NotRestoreCBox})
    connect(box, &QCheckBox::clicked, this, [this] { RecObjDataCBoxClick(); });
  connect(ClrTextBtn, &QPushButton::clicked, this, [this] { ClearMItemClick(); });
  // Reject only hides the dialog; FormHide still applies the speed and closes the undo step, so
  // this is no cancel.
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(EquUndoMItem, &QAction::triggered, RecMemo, &QPlainTextEdit::undo);
  connect(EquCutMItem, &QAction::triggered, RecMemo, &QPlainTextEdit::cut);
  connect(EquCopyMItem, &QAction::triggered, RecMemo, &QPlainTextEdit::copy);
  connect(EquPasteMItem, &QAction::triggered, RecMemo, &QPlainTextEdit::paste);
  connect(EquSelectAllMItem, &QAction::triggered, RecMemo, &QPlainTextEdit::selectAll);
  RecMemo->installEventFilter(this);
  MsgListBox->installEventFilter(this);
  PlaySpeedComboBox->installEventFilter(this);
  SetRecEditTabStops(*RecMemo);
}

TRecEditF::~TRecEditF() = default;

// --- Showing and hiding ---

void TRecEditF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. They must not reload the part or start another undo step.
  if (!event->spontaneous()) FormShow();
}

void TRecEditF::hideEvent(QHideEvent* event) {
  // FormHide runs for a real close only, while EditedPart is still set.
  if (!event->spontaneous()) FormHide();
  QDialog::hideEvent(event);
}

void TRecEditF::FormShow() {
  const int32_t size = WhiteboardService().BoardFontSize();
  QFont font = RecMemo->font();
  // Both the text and the row height follow the board's font size: size 8 gives 17 pixel text in
  // 19 pixel rows. The lower bound is there because Qt needs a pixel size above 0.
  font.setPixelSize(std::max(1, size + 9));
  RecMemo->setFont(font);
  MsgListBox->setFont(font);
  static_cast<RecEditMessageDelegate*>(MsgListBox->itemDelegate())->ItemHeight = std::max(1, size + 11);
  // The stops are measured in the memo's font, so they have to be computed again after each font
  // change.
  SetRecEditTabStops(*RecMemo);
  // The step that made the part (a recording's end) may still be open: the visit is a step of its own.
  if (EditedPart) JournalService().MarkUndoStep();
  // The state before the visit, which FormHide hands to the hub. It must be cloned before any
  // control can change the part.
  PartBefore = EditedPart ? TObj::Clone(*EditedPart, true, -1) : nullptr;
  const platform::WindowId id = platform::IdOf(this);
  platform::Ui().SetStayOnTop(id, true);
  PlaceFormAtCursor(id);
  LoadFromPart();
  // The delayed second load happens once in the life of the form, after its first show.
  if (!StartTimerRan) StartTimer->start();
  if (TRecObjData* journal = JournalOf(EditedPart)) journal->Stop();
  // The form is reused, so a mouse mode saved for the part edited before must not be restored into
  // this one.
  SavedMouseMode = 0;
}

void TRecEditF::StartTimerTimer() {
  StartTimer->stop();
  StartTimerRan = true;
  ProcessMessagesGuarded();
  LoadFromPart();
}

void TRecEditF::FormHide() {
  TRecObjData* journal = JournalOf(EditedPart);
  if (journal == nullptr) {
    PartBefore.reset();
    return;
  }
  // A speed typed but not yet confirmed is applied first, so that it belongs to the undo step
  // closed below.
  PlaySpeedComboBoxExit();
  // A recording whose text is blank counts as not recorded, so a state left over from before is
  // reset while the board runs.
  if (ModeFlags().BoardRunning && TrimmedText(journal->Content).empty() && journal->State != jsEmpty) {
    journal->Stop();
    journal->State = jsEmpty;
    EditedPart->MarkChanged();
  }
  if (PartBefore) {
    JournalServices& hub = JournalService();
    // The clone has to live until the hub has been told; only then is the step closed and the
    // clone freed.
    hub.NotifyPartAddedOrRemoved(PartBefore.get(), EditedPart, -1, nullptr);
    hub.MarkUndoStep();
    PartBefore.reset();
  }
}

// --- Filling the dialog ---

void TRecEditF::SetOptionControls(bool enabled) {
  for (QCheckBox* box :
       {AutoRestoreCBox, LoopPlayCBox, UseAutoPlayCBox, LocalCBox, NoMouseCBox, NotRestoreCBox})
    box->setEnabled(enabled);
}

void TRecEditF::LoadFromPart() {
  // Makes RecObjDataCBoxClick return at once while the controls show a half-loaded mix of old and
  // new values.
  Updating = true;
  TRecObjData* journal = JournalOf(EditedPart);
  setWindowTitle(RecEditText("記録 - ") + QString::fromStdString(journal ? EditedPart->GetPath() : ""));
  if (journal != nullptr) {
    TObj& part = *EditedPart;
    SetSpeedText(SpeedOfAngle(part.angle));
    SetOptionControls(true);
    // The two animation boxes are inverted: checked means the field is 0. RecObjDataCBoxClick
    // writes them back the same way round.
    AutoRestoreCBox->setChecked(part.anim.autoZeroPage == 0);
    NotRestoreCBox->setChecked(part.anim.stepAnim == 0);
    LoopPlayCBox->setChecked(part.scaleX < 0);
    UseAutoPlayCBox->setChecked(part.scaleY > 0);
    LocalCBox->setChecked(part.hidden);
    NoMouseCBox->setChecked((part.anim.mouseModes & 0x0F) == 0);
    RecMemo->setPlainText(QString::fromStdString(journal->Content));
    // Read back from the memo and not taken from Content, because Qt unifies the line breaks.
    // Otherwise RecMemoExit could see a difference the user never made.
    LastText = RecEditUtf8(RecMemo->toPlainText());
    if (!journal->IsEmpty()) {
      UpdateMessageList();
    } else {
      // Clearing and adding can change the current row, which would run MsgListBoxClick and move
      // the memo's cursor.
      const QSignalBlocker quiet(MsgListBox);
      MsgListBox->clear();
      MsgListBox->addItem(RecEditText("--構築前のためﾒｯｾｰｼﾞはありません-- (Ctrl+Enterで構築)"));
    }
  } else {
    SetSpeedText(100);
    SetOptionControls(false);
    for (QCheckBox* box : {LoopPlayCBox, UseAutoPlayCBox, LocalCBox, NoMouseCBox, NotRestoreCBox})
      box->setChecked(false);
    AutoRestoreCBox->setChecked(true);
    RecMemo->clear();
    LastText.clear();
    const QSignalBlocker quiet(MsgListBox);
    MsgListBox->clear();
  }
  Updating = false;
}

void TRecEditF::UpdateMessageList() {
  const std::string time = RecEditClockText();
  // Row 0 is the summary line, so message i stands in row i + 1; MsgListBoxClick relies on that
  // offset. The number beside each text is the message's `object`, 0 for the summary.
  std::vector<std::pair<std::string, int32_t>> lines;
  const TRecObjData* journal = JournalOf(EditedPart);
  const size_t n = journal && journal->Messages ? journal->Messages->size() : 0;
  if (RecMemo->toPlainText().isEmpty()) {
    lines.emplace_back("--記録内容がありません -- " + time + " (Ctrl+Enterで構築)", 0);
  } else if (n > 0) {
    lines.emplace_back("--記録内容に警告が " + std::to_string(n) + " あります " + time + " -- (Ctrl+Enterで構築)", 0);
    for (const JournalMessage& m : *journal->Messages) lines.emplace_back(m.text, m.object);
  } else {
    lines.emplace_back("--記録内容に警告はありません -- " + time + " (Ctrl+Enterで構築)", 0);
  }
  const QSignalBlocker quiet(MsgListBox);
  const QSize client = MsgListBox->viewport()->size();
  // An unchanged list keeps its items, so that its scroll position and selection stay.
  const bool inPlace = client.width() == ListWidth && client.height() == ListHeight &&
                       static_cast<size_t>(MsgListBox->count()) == lines.size();
  if (!inPlace) MsgListBox->clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    // An item constructed with the list as parent appends itself to it and is owned by it.
    QListWidgetItem* item = inPlace ? MsgListBox->item(static_cast<int>(i)) : new QListWidgetItem(MsgListBox);
    item->setText(QString::fromStdString(lines[i].first));
    item->setData(Qt::UserRole, lines[i].second);
  }
  ListWidth = client.width();
  ListHeight = client.height();
}

int32_t TRecEditF::SetSpeedText(int32_t speed) {
  // Returns the clamped speed, so the caller stores the same number the box shows. The word after
  // the colon is only for the reader; parsing stops before it.
  speed = std::clamp(speed, 0, kRecEditMaxSpeed);
  const char* word = speed == 100 ? ":標準" : speed < 100 ? ":低速" : ":高速";
  PlaySpeedComboBox->setEditText(QString::number(speed) + RecEditText(word));
  return speed;
}

// --- The memo ---

void TRecEditF::Build() {
  TRecObjData* journal = JournalOf(EditedPart);
  if (journal == nullptr) return;
  // Building works on the journal's text, so the memo goes in first. Build may rewrite Content,
  // which is why it is loaded back afterwards.
  journal->Content = RecEditUtf8(RecMemo->toPlainText());
  {
    const QSignalBlocker quiet(MsgListBox);
    MsgListBox->clear();
    MsgListBox->addItem(RecEditText("--構築中--"));
  }
  journal->Build();
  // setPlainText also drops the memo's undo history, so the user cannot undo past a build.
  RecMemo->setPlainText(QString::fromStdString(journal->Content));
  // With this the next RecMemoExit finds no change and does not build the same text again.
  LastText = RecEditUtf8(RecMemo->toPlainText());
  UpdateMessageList();
}

void TRecEditF::RecMemoExit() {
  if (JournalOf(EditedPart) == nullptr) return;
  // The texts are compared after TrimmedText, so an edit that trimming removes starts no build.
  if (TrimmedText(RecEditUtf8(RecMemo->toPlainText())) != TrimmedText(LastText)) Build();
}

bool TRecEditF::MemoKeyEvent(QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // The memo's own pop-up menu does not leave it.
    if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) RecMemoExit();
    return false;
  }
  if (event->type() == QEvent::KeyRelease) {
    // Ctrl+Enter only marks the build; it runs when a key is released. Releases made by
    // auto-repeat are skipped, so holding the keys down does not build over and over.
    if (BuildPending && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      BuildPending = false;
      Build();
    }
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // The keypad flag is masked out so that Insert on the keypad is caught like the main key.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  // No overwrite mode.
  if (key->key() == Qt::Key_Insert && modifiers == Qt::NoModifier) return true;
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (modifiers & Qt::ControlModifier)) {
    // Swallowed: a build, not a line break.
    BuildPending = true;
    return true;
  }
  return false;
}

void TRecEditF::RecMemoContextMenu() {
  EquUndoMItem->setEnabled(RecMemo->document()->isUndoAvailable());
  ShellServices& shell = ShellService();
  // exec blocks until the menu closes, so hints stay suspended for exactly that time. The offset
  // puts the pointer inside the menu's corner.
  shell.SuspendHints(true);
  RecEditPopupMenu->exec(QCursor::pos() - QPoint(8, 8));
  shell.SuspendHints(false);
}

// --- The message list ---

void TRecEditF::MsgListBoxClick() {
  if (MsgListBox->count() == 0) return;
  int row = MsgListBox->currentRow();
  if (row < 0) {
    // Selecting the first row here would otherwise call this method again through
    // currentRowChanged.
    const QSignalBlocker quiet(MsgListBox);
    MsgListBox->setCurrentRow(0);
    row = 0;
  }
  QTextCursor cursor = RecMemo->textCursor();
  const TRecObjData* journal = JournalOf(EditedPart);
  std::optional<std::pair<long, long>> place;
  // Row 0 has no message. The size check covers rows that no longer match the journal's messages.
  // Without a usable place the selection is dropped and the cursor stays where it was.
  if (row > 0 && journal && journal->Messages && journal->Messages->size() >= static_cast<size_t>(row))
    place = RecEditMessagePlace((*journal->Messages)[static_cast<size_t>(row) - 1].text);
  if (!place) {
    cursor.clearSelection();
  } else {
    // For a message with a place, `object` is the length in UTF-8 bytes of the text to select.
    const long bytes = (*journal->Messages)[static_cast<size_t>(row) - 1].object;
    const auto [start, end] = RecEditTokenRange(RecMemo->toPlainText(), place->first, place->second, bytes);
    cursor.setPosition(static_cast<int>(start));
    // The first setPosition drops the anchor at the start; keeping it here selects up to the end.
    // The memo changes only when the cursor copy is set back.
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
  }
  RecMemo->setTextCursor(cursor);
}

bool TRecEditF::MsgListKeyEvent(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Other keys go on to the list, whose arrow keys reach MsgListBoxClick through the changed row.
  if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  // The board window's shortcuts come first; a key they consume selects nothing.
  uint16_t code = platform::VirtualKeyOf(key->key(), key->modifiers());
  ShellService().ForwardKeyDown(code, platform::ShiftStateOf(key->modifiers()));
  if (code != 0) MsgListBoxClick();
  return true;
}

// --- Speed ---

void TRecEditF::PlaySpeedComboBoxExit() {
  // Runs for a picked preset, Enter, Esc, loss of focus and closing. Text without a leading number
  // counts as 0. The clamp is done on the long, so a huge number cannot wrap when narrowed to
  // int32.
  const long typed = RecEditLeadingNumber(PlaySpeedComboBox->currentText());
  const int32_t speed = SetSpeedText(static_cast<int32_t>(std::clamp<long>(typed, 0, kRecEditMaxSpeed)));
  if (QLineEdit* edit = PlaySpeedComboBox->lineEdit()) edit->selectAll();
  if (JournalOf(EditedPart) == nullptr) return;
  EditedPart->SetAngle(AngleOfSpeed(speed));
  EditedPart->MarkChanged();
}

bool TRecEditF::SpeedKeyEvent(QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // Opening the drop-down list takes the focus too, but the user is still choosing then.
    if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) PlaySpeedComboBoxExit();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Escape) {
    // Esc empties the box, which stands for speed 0, and keeps the dialog open.
    PlaySpeedComboBox->setEditText(QString());
    PlaySpeedComboBoxExit();
    return true;
  }
  // Swallowed so that the dialog does not also act on Enter.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    PlaySpeedComboBoxExit();
    return true;
  }
  return false;
}

// --- Options ---

void TRecEditF::RecObjDataCBoxClick() {
  // One handler serves all six boxes and writes every option from its box, whichever was clicked.
  // The boxes must therefore match the part, which LoadFromPart sees to.
  if (Updating || JournalOf(EditedPart) == nullptr) return;
  TObj& part = *EditedPart;
  part.anim.autoZeroPage = AutoRestoreCBox->isChecked() ? 0 : 1;
  part.anim.stepAnim = NotRestoreCBox->isChecked() ? 0 : 1;
  // Only the sign carries the option, so the size is kept: a scale of 1.5 becomes -1.5 for looped
  // playback. For the vertical scale a positive sign means that playback starts on display.
  const double sx = std::fabs(part.EffectiveScaleX());
  part.SetScaleX(LoopPlayCBox->isChecked() ? -sx : sx);
  const double sy = std::fabs(part.EffectiveScaleY());
  part.SetScaleY(UseAutoPlayCBox->isChecked() ? sy : -sy);
  part.hidden = LocalCBox->isChecked();
  // Only a change of the box moves the mode: a click on another box must not save the cleared byte over
  // the one saved when "ﾏｳｽ操作なし" was checked.
  uint8_t& mouse = part.anim.mouseModes;
  // Only the low four bits are switched. 0x25 is saved and becomes 0x20; unchecking puts the 5
  // back and gives 0x25. With nothing saved since the dialog opened, 0x20 becomes 0x23.
  if (NoMouseCBox->isChecked() && (mouse & 0x0F) != 0) {
    SavedMouseMode = mouse;
    mouse &= 0xF0;
  } else if (!NoMouseCBox->isChecked() && (mouse & 0x0F) == 0) {
    const uint8_t low = (SavedMouseMode & 0x0F) != 0 ? SavedMouseMode & 0x0F : 3;
    mouse = static_cast<uint8_t>((mouse & 0xF0) | low);
  }
  part.MarkChanged();
  // The board shows the change now, also from inside a drawing that opened the dialog.
  BoardModeFlags& flags = ModeFlags();
  // One level is taken off for the immediate update and given back after it, so the count of the
  // enclosing code stays balanced.
  const bool lowered = flags.UpdateBusy > 0;
  if (lowered) --flags.UpdateBusy;
  ShellService().RunBoardUpdateNow();
  if (lowered) ++flags.UpdateBusy;
}

// --- Clearing ---

void TRecEditF::ClearMItemClick() {
  if (JournalOf(EditedPart) == nullptr) return;
  RecMemo->clear();
  // Builds the empty text, unless the text last loaded or built was already blank.
  RecMemoExit();
  std::vector<TObj*> sounds;
  // The sounds are collected first because removing a part may change the child list being walked.
  for (const auto& child : EditedPart->children)
    if (child->kind == kindSound) sounds.push_back(child.get());
  for (auto it = sounds.rbegin(); it != sounds.rend(); ++it) (*it)->RemoveFromPage(-1, nullptr);
}

bool TRecEditF::eventFilter(QObject* watched, QEvent* event) {
  // True swallows the event; false lets the watched widget handle it as usual.
  if (watched == RecMemo) return MemoKeyEvent(event);
  if (watched == MsgListBox) return MsgListKeyEvent(event);
  if (watched == PlaySpeedComboBox) return SpeedKeyEvent(event);
  return QDialog::eventFilter(watched, event);
}

// --- The hub's part editing ---

void RecEditFormDeleter::operator()(TRecEditF* form) const { delete form; }

void TCommToLXLinkF::ShowRecordEditor(TObj& part) {
  // In player mode the dialog does not open. Otherwise it is created on first use and kept for
  // later calls.
  if (ModeFlags().player) return;
  if (!RecEditForm) RecEditForm.reset(new TRecEditF());
  // Must be set before the dialog shows, since FormShow clones and loads this part. The modal call
  // returns after the dialog has closed, so FormHide still finds it.
  RecEditForm->EditedPart = &part;
  ShowModalTracked(platform::IdOf(RecEditForm.get()));
  // The kept form must not hold on to a part that may go before the next use.
  RecEditForm->EditedPart = nullptr;
}

}  // namespace quillory
