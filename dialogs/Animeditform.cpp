/*
 * Shows the animation settings, page list, page times and transition of one bound part, and writes
 * the user's changes back into it. SetPart binds the part, UpdateDisplay copies its state into the
 * controls, and a 200 ms timer repeats that copy and moves the transition preview. The handlers
 * for settings and times change the part inside an AnimEditBracket, let the bracket end, and then
 * refresh. busy_ is shared by all of this: it is set while controls are filled, so that signals
 * caused by the filling are not taken for user input. A field with the keyboard focus is left
 * alone by a refresh unless the refresh is forced, which protects half-typed text. Keys go to the
 * board window first and are handled here only if it leaves them.
 */
#include "dialogs/Animeditform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <functional>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Pages.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "dialogs/Dialogform.h"
#include "journal/Services.h"
#include "platform/Keys.h"
#include "platform/Textengine.h"
#include "platform/qt/Formfit.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

const char kAnimEditFont[] = "ＭＳ Ｐゴシック";
constexpr int kAnimEditFontPixels = 12;
constexpr int kAnimEditTimerMs = 200;
constexpr int kAnimEditPreviewWidth = 64;
constexpr int kAnimEditPreviewHeight = 48;
// FillGridSelection lets the current page stand at most this many rows below the top visible row
// before it scrolls.
constexpr int kAnimEditGridRowsAbove = 6;
constexpr int32_t kAnimEditDeletePagesCommand = 23;
constexpr int kAnimEditEffectTimeMax = 16;
// Tested in anim.runFlags. It has the same value as kAnimEditMouseOver below, but that one belongs
// to anim.dragFlags, so the two must not be exchanged.
constexpr uint8_t kAnimEditShownBit = 0x10;
// Bit of anim.dragFlags above the low four bits that hold the MouseDragCBox item; writing either
// must keep the other.
constexpr uint8_t kAnimEditMouseOver = 0x10;
const char kAnimEditCaption[] = "ｱﾆﾒｰｼｮﾝ設定 -";
const char kAnimEditBoardCaption[] = "ｱﾆﾒｰｼｮﾝ設定 - (ボード)";
const char kAnimEditPartCaption[] = "ｱﾆﾒｰｼｮﾝ設定 - ";
const char kAnimEditDeleting[] = "ﾍﾟｰｼﾞ削除中";
// The two characters backslash and n break a hint's title from its body.
const char kAnimEditFormHint[] =
    "|選択した部品のｱﾆﾒｰｼｮﾝの設定を行ないます。実行時には、設定した内容でﾍﾟｰｼﾞが切り替わりｱﾆﾒｰｼｮﾝします。";
const char kAnimEditParentHint[] =
    "親部品へのﾏｳｽ操作(MouseParentMode)\\n親部品に対してのﾏｳｽ操作を設定します。"
    "複数ページに異なる位置や角度で配置してﾄﾞﾗｯｸﾞによる親部品のﾍﾟｰｼﾞ変更等も可能です。";
const char kAnimEditEffectTimeHint[] =
    "ｱﾆﾒｰｼｮﾝ効果時間(AnimEffectTime)\\nｱﾆﾒｰｼｮﾝ効果時間を設定します。"
    "ﾍﾟｰｼﾞ時間が10秒のﾍﾟｰｼﾞに対して効果時間を１秒に設定した場合は、"
    "ﾍﾟｰｼﾞ番号が0.9から1.0までの１秒間だけ効果が有効となります。MAXはﾍﾟｰｼﾞ時間の全てが効果時間になります。";
const char kAnimEditImageHint[] =
    "ｱﾆﾒｰｼｮﾝ効果プレビュー画像\\nこの画像は効果時間が０でなく、効果が設定され、"
    "ｱﾆﾒｰｼｮﾝ設定ｳｨﾝﾄﾞｳがアクティブ（選択状態）の時だけ動きます。";
const char kAnimEditAddNewHint[] =
    "新しいページを表示中のページの後ろに追加します。前に追加したい場合は、追加してから前に移動ﾎﾞﾀﾝを押して下"
    "さい。 ";
const char kAnimEditAddSameHint[] =
    "表示中のページと同じページを追加します。ページ内の部品も同じ部品としてページに配置されます。";
const char kAnimEditDeleteHint[] = "表示中のページを削除します。";
const char kAnimEditPrevHint[] = "表示中のページを１つ前に移動します。";
const char kAnimEditNextHint[] = "表示中のページを１つ後ろに移動します。";
// The position in this list is the number stored as the transition's mode in bits 16 to 23 of the
// effect word, so entries must not be reordered or have others put between them.
const char* const kAnimEditEffectModes[] = {"画像効果なし",       "スクロール",     "ワイプ（縦・横）",
                                            "ワイプ（丸・四角）", "合成・モザイク", "ランダム"};

QString AnimEditQ(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString AnimEditHint(const char* hint) { return QString::fromUtf8(hint).replace("\\n", "\n"); }

// A combo box that holds the application's hints back while its list is open, and can build its list
// just before it opens.
class AnimEditComboBox final : public QComboBox {
 public:
  explicit AnimEditComboBox(QWidget* parent) : QComboBox(parent) {}
  // The list is rebuilt by onDropDown before the base class opens it, so the popup appears with
  // its full contents. Hints are suspended first, and waiting messages are processed before the
  // rebuild.
  void showPopup() override {
    ShellService().SuspendHints(true);
    ProcessMessagesGuarded();
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
  // Ends the suspension begun in showPopup; without it the application's hints would stay held
  // back after the list closes.
  void hidePopup() override {
    QComboBox::hidePopup();
    ShellService().SuspendHints(false);
  }
  // Empty for boxes whose list needs no rebuilding. ConnectHandlers sets it for JumpPageCBox
  // alone.
  std::function<void()> onDropDown;
};

// Returns the control with its own type, so that creating, naming and storing it fit into one
// member initializer.
template <class T>
T* AnimEditNamed(T* control, const char* name) {
  control->setObjectName(name);
  return control;
}

}  // namespace

// Controls are created in the initializer list as children of the window, then given items and
// ranges, and only then connected, so that this first filling reaches no handler. Time1UpDown and
// Time2UpDown receive their edits as arguments, so the class must declare Time1Edit and Time2Edit
// before them: members are initialized in declaration order. The event filter is installed after
// the last child exists, because findChildren sees only what has been made by then.
TAnimEditF::TAnimEditF()
    : QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      // The controls are owned by the window.
      BasicGroupBox(AnimEditNamed(new QGroupBox(QString::fromUtf8("基本設定"), this), "BasicGroupBox")),
      MouseGroupBox(AnimEditNamed(new QGroupBox(QString::fromUtf8("ﾏｳｽ操作"), this), "MouseGroupBox")),
      AnimEffectGroupBox(AnimEditNamed(new QGroupBox(QString::fromUtf8("アニメーション効果(背景画像)"), this),
                                       "AnimEffectGroupBox")),
      StartAnimCBox(
          AnimEditNamed(new QCheckBox(QString::fromUtf8("表示開始時に実行"), this), "StartAnimCBox")),
      AutoAnimCBox(AnimEditNamed(new QCheckBox(QString::fromUtf8("繰り返し実行"), this), "AutoAnimCBox")),
      AutoZeroPageCBox(
          AnimEditNamed(new QCheckBox(QString::fromUtf8("先頭ﾍﾟｰｼﾞへ"), this), "AutoZeroPageCBox")),
      IntPageCBox(AnimEditNamed(new QCheckBox(QString::fromUtf8("こま送り"), this), "IntPageCBox")),
      PageMode1RBtn(AnimEditNamed(new QRadioButton(QString::fromUtf8("繰り返し動作 (0-1-2-0)"), this),
                                  "PageMode1RBtn")),
      PageMode2RBtn(
          AnimEditNamed(new QRadioButton(QString::fromUtf8("往復動作 (0-1-2-1-0)"), this), "PageMode2RBtn")),
      PageMode3RBtn(AnimEditNamed(new QRadioButton(QString::fromUtf8("最終ﾍﾟｰｼﾞまで動作 (0-1-2-2)"), this),
                                  "PageMode3RBtn")),
      LoopCountComboBox(AnimEditNamed(new AnimEditComboBox(this), "LoopCountComboBox")),
      Time1Edit(AnimEditNamed(new QLineEdit(this), "Time1Edit")),
      Time2Edit(AnimEditNamed(new QLineEdit(this), "Time2Edit")),
      Time1UpDown(MakeUpDown("Time1UpDown", Time1Edit)),
      Time2UpDown(MakeUpDown("Time2UpDown", Time2Edit)),
      AnimTypeCBox(AnimEditNamed(new AnimEditComboBox(this), "AnimTypeCBox")),
      PAnimTypeCBox(AnimEditNamed(new AnimEditComboBox(this), "PAnimTypeCBox")),
      MouseDragCBox(AnimEditNamed(new AnimEditComboBox(this), "MouseDragCBox")),
      JumpPageCBox(AnimEditNamed(new AnimEditComboBox(this), "JumpPageCBox")),
      NextPageAtCursorCBox(
          AnimEditNamed(new QCheckBox(QString::fromUtf8("ｶｰｿﾙで次ﾍﾟｰｼﾞへ"), this), "NextPageAtCursorCBox")),
      AnimRunStatusCBox(AnimEditNamed(new QCheckBox(QString::fromUtf8("実行"), this), "AnimRunStatusCBox")),
      PageTimeGrid(AnimEditNamed(new QTableWidget(this), "PageTimeGrid")),
      PageTimeEdit(AnimEditNamed(new QLineEdit(this), "PageTimeEdit")),
      TotalPageTimeEdit(AnimEditNamed(new QLineEdit(this), "TotalPageTimeEdit")),
      TimeScrollBar(AnimEditNamed(new QScrollBar(Qt::Horizontal, this), "TimeScrollBar")),
      TotalScrollBar(AnimEditNamed(new QScrollBar(Qt::Horizontal, this), "TotalScrollBar")),
      AddNewPageBtn(AnimEditNamed(new QPushButton(QString::fromUtf8("新規"), this), "AddNewPageBtn")),
      AddSamePageBtn(AnimEditNamed(new QPushButton(QString::fromUtf8("複写"), this), "AddSamePageBtn")),
      DeletePageBtn(AnimEditNamed(new QPushButton(QString::fromUtf8("削除"), this), "DeletePageBtn")),
      MoveToPrvBtn(AnimEditNamed(new QPushButton(QString::fromUtf8("前へ"), this), "MoveToPrvBtn")),
      MoveToNextBtn(AnimEditNamed(new QPushButton(QString::fromUtf8("後へ"), this), "MoveToNextBtn")),
      CloseBtn(AnimEditNamed(new QPushButton(QString::fromUtf8("閉じる"), this), "CloseBtn")),
      PauseBtn(AnimEditNamed(new QPushButton(QString::fromUtf8("一時停止"), this), "PauseBtn")),
      EffectTimeTrackBar(AnimEditNamed(new QSlider(Qt::Vertical, this), "EffectTimeTrackBar")),
      AnimEffectCBox(AnimEditNamed(new AnimEditComboBox(this), "AnimEffectCBox")),
      AnimParamCBox(AnimEditNamed(new AnimEditComboBox(this), "AnimParamCBox")),
      AnimEffectAtPageCBox(AnimEditNamed(new QCheckBox(QString::fromUtf8("ﾍﾟｰｼﾞごとに効果を設定"), this),
                                         "AnimEffectAtPageCBox")),
      AnimImage(AnimEditNamed(new QLabel(this), "AnimImage")),
      AnimTimer(AnimEditNamed(new QTimer(this), "AnimTimer")),
      preview_(kAnimEditPreviewWidth, kAnimEditPreviewHeight) {
  setObjectName("AnimEditF");
  setWindowTitle(QString::fromUtf8(kAnimEditCaption));
  setToolTip(QString::fromUtf8(kAnimEditFormHint));
  setModal(false);
  QFont font(QString::fromStdString(platform::FontFamilyFor(kAnimEditFont)));
  font.setPixelSize(kAnimEditFontPixels);
  setFont(font);

  LoopCountComboBox->setEditable(true);
  // Qt would otherwise add typed text to the list on Enter. That would break FillCountBox and
  // CBoxClick, which take positions 0 to 15 as the counts themselves.
  LoopCountComboBox->setInsertPolicy(QComboBox::NoInsert);
  LoopCountComboBox->setMaxVisibleItems(32);
  SetItems(LoopCountComboBox, LoopCountItems(0));
  SetItems(AnimTypeCBox, kAnimTypeItems);
  SetItems(PAnimTypeCBox, kParentAnimTypeItems);
  SetItems(MouseDragCBox, kMouseDragItems);
  for (const char* mode : kAnimEditEffectModes) AnimEffectCBox->addItem(QString::fromUtf8(mode));
  PAnimTypeCBox->setToolTip(AnimEditHint(kAnimEditParentHint));
  EffectTimeTrackBar->setToolTip(AnimEditHint(kAnimEditEffectTimeHint));
  // The slider value goes unscaled into the low byte of the effect word, so 0 to 16 are the stored
  // values.
  EffectTimeTrackBar->setRange(0, kAnimEditEffectTimeMax);
  EffectTimeTrackBar->setTickPosition(QSlider::TicksRight);
  EffectTimeTrackBar->setTickInterval(4);
  AnimImage->setToolTip(AnimEditHint(kAnimEditImageHint));
  AnimImage->setFixedSize(kAnimEditPreviewWidth, kAnimEditPreviewHeight);
  AddNewPageBtn->setToolTip(QString::fromUtf8(kAnimEditAddNewHint));
  AddSamePageBtn->setToolTip(QString::fromUtf8(kAnimEditAddSameHint));
  DeletePageBtn->setToolTip(QString::fromUtf8(kAnimEditDeleteHint));
  MoveToPrvBtn->setToolTip(QString::fromUtf8(kAnimEditPrevHint));
  MoveToNextBtn->setToolTip(QString::fromUtf8(kAnimEditNextHint));
  PauseBtn->setCheckable(true);
  // Push buttons in a QDialog are auto-default, so Enter would click one of them; here Enter is
  // needed to take over typed values.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  TimeScrollBar->setRange(0, kAnimScrollMax);
  TotalScrollBar->setRange(0, kAnimScrollMax);
  PageTimeGrid->setColumnCount(2);
  PageTimeGrid->setRowCount(0);
  PageTimeGrid->verticalHeader()->hide();
  PageTimeGrid->horizontalHeader()->hide();
  PageTimeGrid->horizontalHeader()->setStretchLastSection(true);
  PageTimeGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PageTimeGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // SelectedRows reduces the selection to a top and a bottom row, which describes it exactly only
  // when no row between them can be left out.
  PageTimeGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  PageTimeGrid->setWordWrap(false);
  // Sets the interval only. The timer is started when the window is activated and stopped when it
  // is hidden.
  AnimTimer->setInterval(kAnimEditTimerMs);
  ShowPreview();
  BuildLayout();
  // Must follow the filling above: the slider and scroll bars signal value changes made by code as
  // well as those made by the user.
  ConnectHandlers();
  // Every key of the window reaches the board window first.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // Taller than a 768-line screen: kept within the work area, it scrolls.
  platform::ScrollWhenTaller(*this);
  ConstrainWindowPos(*this);
}

TAnimEditF::~TAnimEditF() = default;

// Builds an up and a down button that step the given edit. Both share one lambda, which differs
// only in the captured direction and reads Ctrl and Shift at the moment of the click, so the step
// size can change while a button is held.
QWidget* TAnimEditF::MakeUpDown(const char* name, QLineEdit* edit) {
  auto* box = new QWidget(this);
  box->setObjectName(name);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const bool up : {true, false}) {
    auto* button = new QToolButton(box);
    button->setObjectName(up ? "Up" : "Down");
    button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    // A held button sends repeated clicks. Each passes through UpDownClick and EditExit, so each
    // one that changes the stored wait gets its own edit bracket.
    button->setAutoRepeat(true);
    button->setFixedSize(16, 10);
    layout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, edit, up] {
      const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
      UpDownClick(edit, up, m.testFlag(Qt::ControlModifier), m.testFlag(Qt::ShiftModifier));
    });
  }
  return box;
}

// Adding the controls to these layouts moves them from the window into their group boxes.
// UpdateDisplay relies on that: hiding the three groups hides everything that needs a part and
// leaves the pause and close buttons.
void TAnimEditF::BuildLayout() {
  auto* basic = new QGridLayout(BasicGroupBox);
  basic->addWidget(StartAnimCBox, 0, 0);
  basic->addWidget(AutoAnimCBox, 0, 1);
  basic->addWidget(AutoZeroPageCBox, 1, 0);
  basic->addWidget(IntPageCBox, 1, 1);
  basic->addWidget(PageMode1RBtn, 2, 0, 1, 2);
  basic->addWidget(PageMode2RBtn, 3, 0, 1, 2);
  basic->addWidget(PageMode3RBtn, 4, 0, 1, 2);
  basic->addWidget(LoopCountComboBox, 5, 0);
  basic->addWidget(AnimRunStatusCBox, 5, 1);
  auto* waits = new QHBoxLayout;
  waits->addWidget(Time1Edit);
  waits->addWidget(Time1UpDown);
  waits->addWidget(Time2Edit);
  waits->addWidget(Time2UpDown);
  basic->addLayout(waits, 6, 0, 1, 2);
  basic->addWidget(PageTimeGrid, 7, 0, 1, 2);
  basic->addWidget(PageTimeEdit, 8, 0);
  basic->addWidget(TimeScrollBar, 8, 1);
  basic->addWidget(TotalPageTimeEdit, 9, 0);
  basic->addWidget(TotalScrollBar, 9, 1);
  auto* pages = new QHBoxLayout;
  for (QPushButton* b : {AddNewPageBtn, AddSamePageBtn, DeletePageBtn, MoveToPrvBtn, MoveToNextBtn})
    pages->addWidget(b);
  basic->addLayout(pages, 10, 0, 1, 2);

  auto* mouse = new QVBoxLayout(MouseGroupBox);
  for (QWidget* w : std::initializer_list<QWidget*>{AnimTypeCBox, PAnimTypeCBox, MouseDragCBox, JumpPageCBox,
                                                    NextPageAtCursorCBox})
    mouse->addWidget(w);

  auto* effect = new QGridLayout(AnimEffectGroupBox);
  effect->addWidget(AnimEffectCBox, 0, 0);
  effect->addWidget(AnimParamCBox, 1, 0);
  effect->addWidget(AnimEffectAtPageCBox, 2, 0);
  effect->addWidget(EffectTimeTrackBar, 0, 1, 3, 1);
  effect->addWidget(AnimImage, 0, 2, 3, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PauseBtn);
  buttons->addStretch(1);
  buttons->addWidget(CloseBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  // The stretch factor gives extra window height to the group holding the page grid.
  layout->addWidget(BasicGroupBox, 1);
  layout->addWidget(MouseGroupBox);
  layout->addWidget(AnimEffectGroupBox);
  layout->addLayout(buttons);
}

// clicked and activated come from user actions only, while valueChanged and itemSelectionChanged
// also fire when code sets a value or selection. Handlers on the latter two therefore depend on
// the busy_ test at their start, and code that fills those controls must set busy_ first.
void TAnimEditF::ConnectHandlers() {
  for (QCheckBox* box :
       {StartAnimCBox, AutoAnimCBox, AutoZeroPageCBox, IntPageCBox, AnimRunStatusCBox, AnimEffectAtPageCBox})
    connect(box, &QCheckBox::clicked, this, [this, box] { CBoxClick(box); });
  for (QRadioButton* button : {PageMode1RBtn, PageMode2RBtn, PageMode3RBtn})
    connect(button, &QRadioButton::clicked, this, [this, button] { CBoxClick(button); });
  for (QComboBox* box : {LoopCountComboBox, AnimTypeCBox, PAnimTypeCBox, MouseDragCBox, JumpPageCBox,
                         AnimEffectCBox, AnimParamCBox})
    connect(box, &QComboBox::activated, this, [this, box] { CBoxClick(box); });
  connect(EffectTimeTrackBar, &QSlider::valueChanged, this, [this] { CBoxClick(EffectTimeTrackBar); });
  connect(NextPageAtCursorCBox, &QCheckBox::clicked, this, [this] { MouseActionRBtnClick(); });
  // The cast holds because the constructor creates this box as an AnimEditComboBox.
  static_cast<AnimEditComboBox*>(JumpPageCBox)->onDropDown = [this] { JumpPageCBoxDropDown(); };
  connect(PageTimeGrid, &QTableWidget::itemSelectionChanged, this, [this] { PageTimeGridClick(); });
  connect(PageTimeGrid, &QTableWidget::cellDoubleClicked, this, [this] { RenameCurrentPage(); });
  for (QScrollBar* bar : {TimeScrollBar, TotalScrollBar})
    connect(bar, &QScrollBar::valueChanged, this, [this, bar] { TimeScrollBarChange(bar); });
  connect(AddNewPageBtn, &QPushButton::clicked, this, [this] { AddNewPageBtnClick(); });
  connect(AddSamePageBtn, &QPushButton::clicked, this, [this] { AddSamePageBtnClick(); });
  connect(DeletePageBtn, &QPushButton::clicked, this, [this] { DeletePageBtnClick(); });
  connect(MoveToPrvBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(false); });
  connect(MoveToNextBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(true); });
  // Hides the window instead of destroying it; hideEvent then releases the pause and lets go of
  // the part.
  connect(CloseBtn, &QPushButton::clicked, this, [this] { hide(); });
  connect(PauseBtn, &QPushButton::clicked, this, [this] { PauseBtnClick(); });
  connect(AnimTimer, &QTimer::timeout, this, [this] { AnimTimerTimer(); });
}

// --- Binding and refilling ---

void TAnimEditF::SetPart(TObj* part) {
  // With no part given, a running board's root is taken, so the window has something to show. The
  // root is stored along with the part because DropPartOfEndedBoard must later judge the part
  // without reading it. Binding the same part again does nothing, not even a refresh.
  if (part == nullptr && ModeFlags().BoardRunning) part = RunService().RunningRoot();
  if (part == part_) return;
  part_ = part;
  partRoot_ = part != nullptr ? (part->root != nullptr ? part->root : part) : nullptr;
  UpdateDisplay(true);
}

// Unbinds when the given part is the shown one or one of its ancestors. The test follows the
// parent chain, so the parts must still be intact when this is called.
void TAnimEditF::ForgetPart(TObj& part) {
  if (part_ == nullptr || !part.IsSelfOrAncestorOf(part_)) return;
  part_ = nullptr;
  partRoot_ = nullptr;
  UpdateDisplay(true);
}

// The window outlives boards: a part whose document went must never be read again.
void TAnimEditF::DropPartOfEndedBoard() {
  // Compares only the stored root pointer with the roots alive now; part_ may already point to
  // freed memory and is not followed. Nothing is redrawn here, so callers must test part_ again
  // afterwards.
  if (part_ == nullptr || partRoot_ == ShellService().DocumentRoot() ||
      partRoot_ == RunService().RunningRoot())
    return;
  part_ = nullptr;
  partRoot_ = nullptr;
}

// Tells whether a refresh must keep its hands off a control. force answers false for every
// control, so stored values replace even half-typed text. The ancestor test covers controls whose
// focus sits in an inner widget, such as the line edit of the count box.
bool TAnimEditF::Focused(const QWidget* control, bool force) const {
  if (force) return false;
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && (focus == control || control->isAncestorOf(focus));
}

// Changes the state only when it differs, since the timer calls this for the same controls several
// times a second.
void TAnimEditF::SetEnabledIf(QWidget* control, bool on) {
  if (control->isEnabled() != on) control->setEnabled(on);
}

// Setting a QLineEdit's text moves its cursor and drops its selection even when the text is the
// same, so an equal text is skipped.
void TAnimEditF::SetText(QLineEdit* edit, const std::string& text) {
  const QString q = AnimEditQ(text);
  if (edit->text() != q) edit->setText(q);
}

// Adjusts the existing list instead of clearing it, so an unchanged list keeps its current item.
// Going from 17 items to 16 removes just the last one. Signals are blocked meanwhile; callers that
// need a certain item set the index afterwards.
void TAnimEditF::SetItems(QComboBox* box, const std::vector<std::string>& items) {
  const QSignalBlocker blocker(box);
  const int n = static_cast<int>(items.size());
  while (box->count() > n) box->removeItem(box->count() - 1);
  for (int i = 0; i < n; ++i) {
    const QString text = AnimEditQ(items[static_cast<size_t>(i)]);
    if (i >= box->count()) {
      box->addItem(text);
    } else if (box->itemText(i) != text) {
      box->setItemText(i, text);
    }
  }
}

// Copies the part's state into the controls and does nothing while no board runs. Unforced calls,
// such as the timer's, spare the focused fields; forced ones overwrite them. With a part bound,
// busy_ is false on return whatever it was before, so a caller must not count on keeping it set
// across this call.
void TAnimEditF::UpdateDisplay(bool force) {
  if (!ModeFlags().BoardRunning) return;
  DropPartOfEndedBoard();
  if (part_ == nullptr) {
    if (windowTitle() != QString::fromUtf8(kAnimEditCaption))
      setWindowTitle(QString::fromUtf8(kAnimEditCaption));
    for (QGroupBox* g : {BasicGroupBox, MouseGroupBox, AnimEffectGroupBox}) g->setVisible(false);
    return;
  }
  TObj& part = *part_;
  busy_ = true;
  const QString caption = part.parent == nullptr
                              ? QString::fromUtf8(kAnimEditBoardCaption)
                              : QString::fromUtf8(kAnimEditPartCaption) + AnimEditQ(part.GetPath());
  if (windowTitle() != caption) setWindowTitle(caption);
  // The last page cannot be deleted, so the button needs at least two.
  SetEnabledIf(DeletePageBtn, part.PageCount() > 1);
  SetEnabledIf(MouseDragCBox, part.parent != nullptr);
  for (QGroupBox* g : {BasicGroupBox, MouseGroupBox, AnimEffectGroupBox})
    if (g->isHidden()) g->setVisible(true);
  AnimRunStatusCBox->setChecked(part.anim.playing != 0);
  // Parts of this kind have the play, wait and mouse settings switched off. The drag box is the
  // exception: it depends only on whether the part has a parent, as does everything else in the
  // mouse group on top of the kind.
  const bool control = part.kind == kindControl;
  for (QWidget* w :
       std::initializer_list<QWidget*>{StartAnimCBox, AutoAnimCBox, LoopCountComboBox, Time1Edit, Time2Edit})
    SetEnabledIf(w, !control);
  for (QWidget* w :
       std::initializer_list<QWidget*>{AnimTypeCBox, PAnimTypeCBox, JumpPageCBox, NextPageAtCursorCBox})
    SetEnabledIf(w, !control && part.parent != nullptr);
  StartAnimCBox->setChecked(part.anim.dispAnim != 0);
  AutoAnimCBox->setChecked(part.anim.loopAnim != 0);
  if (!Focused(LoopCountComboBox, force)) FillCountBox(part.anim.loopCount);
  if (!Focused(Time1Edit, force)) SetText(Time1Edit, WaitText(part.anim.animMinWaitMs / 1000.0));
  if (!Focused(Time2Edit, force)) SetText(Time2Edit, WaitText(part.anim.animMaxWaitMs / 1000.0));
  FillGrid(part);
  const int64_t total = TotalPageTime(part);
  if (!Focused(TotalPageTimeEdit, force)) SetText(TotalPageTimeEdit, AnimTimeText(total, false));
  // setValue signals a change, and busy_ is what stops TimeScrollBarChange from writing it back.
  // The bar has only 235 positions, so a write-back would replace exact times with rounded ones.
  if (!Focused(TotalScrollBar, force)) TotalScrollBar->setValue(TimeToScrollPos(total));
  if (!Focused(PageTimeGrid, force)) FillGridSelection(part);
  UpdateSelectedTime(force);
  FillMouseBoxes(part, force);
  // The mode byte is signed and only its size selects a button: 0xFE reads as -2 and checks the
  // second one. CBoxClick keeps the sign when another mode is chosen.
  const int32_t mode = std::abs(static_cast<int8_t>(part.anim.animMode));
  // A size above 3 is replaced by 1 in the part itself, not just in what is shown.
  if (mode > 3) part.anim.animMode = 1;
  const int32_t shown = mode > 3 ? 1 : mode;
  PageMode1RBtn->setChecked(shown == 1);
  PageMode2RBtn->setChecked(shown == 2);
  PageMode3RBtn->setChecked(shown == 3);
  AutoZeroPageCBox->setChecked(part.anim.autoZeroPage != 0);
  IntPageCBox->setChecked(part.anim.stepAnim != 0);
  FillEffectControls(part, force);
  busy_ = false;
}

// Counts 0 to 15 sit at the position of the same number. A larger one uses the extra 17th item:
// for 20 the list gets "20回" at position 16.
void TAnimEditF::FillCountBox(int32_t count) {
  const std::vector<std::string> items = LoopCountItems(count);
  SetItems(LoopCountComboBox, items);
  const int index = count > 15 ? 16 : count;
  const QSignalBlocker blocker(LoopCountComboBox);
  if (LoopCountComboBox->currentIndex() != index) LoopCountComboBox->setCurrentIndex(index);
  const QString text = LoopCountComboBox->itemText(index);
  // Typed text can differ from the item although the index has not changed, so the edit text is
  // compared and reset separately.
  if (LoopCountComboBox->currentText() != text) LoopCountComboBox->setEditText(text);
}

// Compares each cell with the text last written to it, kept in rowTexts_ and timeTexts_, and
// touches only cells that differ. This keeps the timer's refresh cheap for long page lists.
void TAnimEditF::FillGrid(TObj& part) {
  const int pages = part.PageCount();
  if (PageTimeGrid->rowCount() != pages) PageTimeGrid->setRowCount(pages);
  rowTexts_.resize(static_cast<size_t>(pages));
  timeTexts_.resize(static_cast<size_t>(pages));
  for (int row = 0; row < pages; ++row) {
    const std::string texts[2] = {PageRowText(part, row), AnimTimeText(AnimPageTime(part, row), false)};
    std::string* shown[2] = {&rowTexts_[static_cast<size_t>(row)], &timeTexts_[static_cast<size_t>(row)]};
    for (int column = 0; column < 2; ++column) {
      QTableWidgetItem* item = PageTimeGrid->item(row, column);
      // Rows added by setRowCount have no items yet, so a matching stored text alone is not enough
      // to skip a cell.
      if (item != nullptr && *shown[column] == texts[column]) continue;
      if (item == nullptr) {
        // The table takes ownership of the item and deletes it with its row.
        PageTimeGrid->setItem(row, column, new QTableWidgetItem(AnimEditQ(texts[column])));
      } else {
        item->setText(AnimEditQ(texts[column]));
      }
      *shown[column] = texts[column];
    }
  }
}

// Without a selection it returns the current row, or row 0 when there is none, as currentRow is
// then -1. The rows are those of the grid, which can lag behind the part's page count, so the code
// that reads or writes page times passes them through ClampRows first.
AnimRows TAnimEditF::SelectedRows() const {
  const QList<QTableWidgetSelectionRange> ranges = PageTimeGrid->selectedRanges();
  if (ranges.isEmpty()) {
    const int row = std::max(0, PageTimeGrid->currentRow());
    return {row, row};
  }
  int top = ranges.front().topRow();
  int bottom = ranges.front().bottomRow();
  for (const QTableWidgetSelectionRange& r : ranges) {
    top = std::min(top, r.topRow());
    bottom = std::max(bottom, r.bottomRow());
  }
  return {top, bottom};
}

// Runs both inside a refresh and from PageTimeGridClick, so busy_ is put back to its earlier value
// instead of being cleared. While it is set, the selection signals raised here do not send the
// part to another page.
void TAnimEditF::SelectRows(AnimRows rows) {
  const bool wasBusy = busy_;
  busy_ = true;
  PageTimeGrid->clearSelection();
  if (PageTimeGrid->rowCount() > 0) {
    // NoUpdate moves the current cell without selecting it; the next call then selects the whole
    // range at once.
    PageTimeGrid->selectionModel()->setCurrentIndex(PageTimeGrid->model()->index(rows.top, 0),
                                                    QItemSelectionModel::NoUpdate);
    PageTimeGrid->setRangeSelected(QTableWidgetSelectionRange(rows.top, 0, rows.bottom, 1), true);
  }
  busy_ = wasBusy;
}

void TAnimEditF::FillGridSelection(TObj& part) {
  if (part.PageCount() == 0) return;
  const AnimRows rows = SelectedRows();
  if (rows.top != part.pageIndex) {
    const int row = std::clamp(part.pageIndex, 0, part.PageCount() - 1);
    QScrollBar& bar = *PageTimeGrid->verticalScrollBar();
    // The bar's value is taken as the first visible row. For page 10 any value from 4 to 10 is
    // left as it is; any other is set to 4, which puts the page six rows below the top.
    if (bar.value() > row || bar.value() < row - kAnimEditGridRowsAbove)
      bar.setValue(std::max(0, row - kAnimEditGridRowsAbove));
  }
  // Between two pages the earlier one is selected: position 2.4 selects row 2.
  const int32_t whole = static_cast<int32_t>(std::floor(part.pagePos));
  AnimRows wanted{whole, whole};
  // A selection of several pages lasts only while the part stands exactly on its first page. Rows
  // 3 to 5 stay selected at position 3, but at 3.2 they shrink to row 3.
  if (rows.top == part.pagePos && rows.bottom <= part.PageCount() - 1) wanted = {rows.top, rows.bottom};
  // SelectedRows also reports a row when nothing is selected, so the empty selection has to be
  // tested for itself.
  if (wanted.top != rows.top || wanted.bottom != rows.bottom || PageTimeGrid->selectedRanges().isEmpty())
    SelectRows(wanted);
}

// Shows the sum of the selected pages' times in the edit and on the scroll bar. Other handlers
// call it outside a refresh, so it sets busy_ itself and restores it, or moving the bar would
// start another edit.
void TAnimEditF::UpdateSelectedTime(bool force) {
  if (part_ == nullptr) return;
  const AnimRows rows = ClampRows(*part_, SelectedRows());
  const int64_t sum = SelectedTimeSum(*part_, rows.top, rows.bottom);
  const bool wasBusy = busy_;
  busy_ = true;
  if (!Focused(PageTimeEdit, force)) SetText(PageTimeEdit, AnimTimeText(sum, true));
  if (!Focused(TimeScrollBar, force)) TimeScrollBar->setValue(TimeToScrollPos(sum));
  busy_ = wasBusy;
}

void TAnimEditF::FillMouseBoxes(TObj& part, bool force) {
  const int last = static_cast<int>(kAnimTypeItems.size()) - 1;
  // A stored mode beyond the list is shown as the last item; the part keeps its value.
  AnimTypeCBox->setCurrentIndex(std::min<int>(part.GetMouseMode(), last));
  PAnimTypeCBox->setCurrentIndex(part.GetMouseParentMode());
  MouseDragCBox->setCurrentIndex(part.anim.dragFlags & 0x0F);
  NextPageAtCursorCBox->setChecked((part.anim.dragFlags & kAnimEditMouseOver) != 0);
  // While the user is in the jump box its list may be open, and rewriting item 0 would spoil the
  // choices. Otherwise item 0 just displays the stored value, and JumpPageCBoxDropDown puts the
  // real list back before it opens.
  if (Focused(JumpPageCBox, force)) return;
  const QString text = AnimEditQ(JumpPageText(part.anim.mouseJumpPage, part.parent));
  const QSignalBlocker blocker(JumpPageCBox);
  if (JumpPageCBox->count() == 0) {
    JumpPageCBox->addItem(text);
  } else if (JumpPageCBox->itemText(0) != text) {
    JumpPageCBox->setItemText(0, text);
  }
  JumpPageCBox->setCurrentIndex(0);
}

// Splits the effect word over the controls: transition time, mode and variant. The variant list
// depends on the mode, so it is rebuilt before its item is selected.
void TAnimEditF::FillEffectControls(TObj& part, bool force) {
  uint32_t w = ShownEffectWord(part);
  AnimEffectAtPageCBox->setChecked(EffectAtPageShown(part));
  if (!Focused(EffectTimeTrackBar, force))
    EffectTimeTrackBar->setValue(static_cast<int>(EffectTransitionTime(w)));
  if (!Focused(AnimEffectCBox, force)) AnimEffectCBox->setCurrentIndex(static_cast<int>(EffectKind(w)));
  if (Focused(AnimParamCBox, force)) return;
  const std::vector<std::string> items = EffectVariantItems(EffectKind(w));
  SetItems(AnimParamCBox, items);
  const QSignalBlocker blocker(AnimParamCBox);
  if (EffectParam(w) < items.size()) {
    AnimParamCBox->setCurrentIndex(static_cast<int>(EffectParam(w)));
    return;
  }
  // A variant the mode does not offer goes back to the mode's first.
  SetEffectWord(part, w & ~0xFF00u, AnimEffectAtPageCBox->isChecked());
  AnimParamCBox->setCurrentIndex(0);
}

// --- Writing settings ---

void TAnimEditF::CBoxClick(QObject* sender) {
  // One handler for the check boxes, radio buttons, combo boxes and the slider, told apart by
  // sender. busy_ stays set while it writes, because it also changes controls itself. The inner
  // block ends the edit bracket before the display and the board are updated, so both follow the
  // finished change.
  if (busy_ || part_ == nullptr) return;
  TObj& part = *part_;
  busy_ = true;
  {
    const AnimEditBracket bracket(part);
    if (sender == AutoZeroPageCBox) {
      part.anim.autoZeroPage = AutoZeroPageCBox->isChecked() ? 1 : 0;
    } else if (sender == StartAnimCBox) {
      part.anim.dispAnim = StartAnimCBox->isChecked() ? 1 : 0;
    } else if (sender == AutoAnimCBox) {
      part.anim.loopAnim = AutoAnimCBox->isChecked() ? 1 : 0;
    } else if (sender == IntPageCBox) {
      part.anim.stepAnim = IntPageCBox->isChecked() ? 1 : 0;
      // Turning stepping on drops any fraction of the position: 2.7 becomes 2.
      if (part.anim.stepAnim != 0) part.SetPagePos(std::floor(part.pagePos));
    } else if (sender == LoopCountComboBox) {
      // A text equal to one of the first 16 items gives its position as the count. Anything else
      // is read as a number and cut to one byte: "20回" gives 20, while 300 gives 44.
      const int index = LoopCountComboBox->findText(LoopCountComboBox->currentText(), Qt::MatchExactly);
      const int32_t count = index >= 0 && index <= 15
                                ? index
                                : ReadAnimCount(LoopCountComboBox->currentText().toStdString()) & 0xFF;
      part.SetLoopCount(count);
      // Puts the stored count back into the box in its standard wording, whatever was typed.
      FillCountBox(part.anim.loopCount);
    } else if (sender == MouseDragCBox) {
      // Replaces the low four bits and keeps the upper ones, which include the cursor bit written
      // by MouseActionRBtnClick.
      part.anim.dragFlags =
          static_cast<uint8_t>((part.anim.dragFlags & 0xF0) | (MouseDragCBox->currentIndex() & 0x0F));
    } else if (sender == AnimTypeCBox) {
      // The byte holds two modes, the part's own in the low four bits and the one for its parent
      // in the high four. Each branch must keep the other half: parent item 3 turns 0x21 into
      // 0x31.
      part.anim.mouseModes =
          static_cast<uint8_t>((part.anim.mouseModes & 0xF0) | (AnimTypeCBox->currentIndex() & 0x0F));
    } else if (sender == PAnimTypeCBox) {
      part.anim.mouseModes =
          static_cast<uint8_t>((part.anim.mouseModes & 0x0F) | ((PAnimTypeCBox->currentIndex() & 0x0F) << 4));
    } else if (sender == JumpPageCBox) {
      // The one-item list shows the stored value; only a choice from the dropped list changes it.
      if (JumpPageCBox->count() > 1)
        part.anim.mouseJumpPage = static_cast<int16_t>(JumpPageCBox->currentIndex() - 7);
    } else {
      // Senders without a branch of their own end up here, radio buttons included; WriteEffect
      // ignores those that are not transition controls.
      WriteEffect(sender, part);
    }
    // Read for each sender, not just the radio buttons. When the mode is unchanged the stored byte
    // is left as it is.
    const int32_t mode = PageMode1RBtn->isChecked()   ? 1
                         : PageMode2RBtn->isChecked() ? 2
                         : PageMode3RBtn->isChecked() ? 3
                                                      : 0;
    if (mode != 0) {
      const int8_t stored = static_cast<int8_t>(part.anim.animMode);
      // Keeps the sign: choosing mode 2 while -1 is stored writes -2.
      if (std::abs(stored) != mode) part.anim.animMode = static_cast<uint8_t>(stored < 0 ? -mode : mode);
      // Modes 2 and 3 allow no position past the last page, so with five pages 4.5 goes back to 4.
      // In mode 1 such a position stays.
      if (mode >= 2 && part.pagePos > part.PageCount() - 1) part.SetPagePos(part.PageCount() - 1);
    }
    if (ModeFlags().BoardRunning) WriteRunStatus(sender, part);
    part.MarkChanged();
  }
  busy_ = false;
  UpdateDisplay(false);
  if (ModeFlags().BoardRunning) ShellService().RunBoardUpdateNow();
}

void TAnimEditF::WriteEffect(QObject* sender, TObj& part) {
  // Starts from the current page's word and replaces the one byte that belongs to the sender: bits
  // 0 to 7 time, 8 to 15 variant, 16 to 23 mode. AnimEffectAtPageCBox changes no byte; it still
  // calls SetEffectWord, because its new state decides whether the word goes to the current page
  // or to all pages.
  const uint32_t w = part.GetPageEffectWord();
  uint32_t word = w;
  if (sender == EffectTimeTrackBar) {
    word = (w & ~0xFFu) | static_cast<uint32_t>(EffectTimeTrackBar->value() & 0xFF);
  } else if (sender == AnimEffectCBox) {
    word = (w & ~0xFF0000u) | (static_cast<uint32_t>(AnimEffectCBox->currentIndex() & 0xFF) << 16);
  } else if (sender == AnimParamCBox) {
    word = (w & ~0xFF00u) | (static_cast<uint32_t>(AnimParamCBox->currentIndex() & 0xFF) << 8);
  } else if (sender != AnimEffectAtPageCBox) {
    return;
  }
  SetEffectWord(part, word, AnimEffectAtPageCBox->isChecked());
}

void TAnimEditF::WriteRunStatus(QObject* sender, TObj& part) {
  // Changing the start or repeat setting first derives a new state for the run box: with start on
  // show it follows the shown bit, otherwise the repeat setting. setChecked sends no clicked
  // signal, so this does not come back through CBoxClick. Other senders, apart from the run box
  // itself, leave playback alone.
  if (sender == StartAnimCBox || sender == AutoAnimCBox)
    AnimRunStatusCBox->setChecked(part.anim.dispAnim != 0 ? (part.anim.runFlags & kAnimEditShownBit) != 0
                                                          : part.anim.loopAnim != 0);
  else if (sender != AnimRunStatusCBox)
    return;
  // Playback is started or stopped only when the box disagrees with the part's actual state.
  if (AnimRunStatusCBox->isChecked() == (part.anim.playing != 0)) return;
  if (AnimRunStatusCBox->isChecked()) {
    RunService().StartPlay(part, -1, 0, nullptr);
  } else {
    RunService().StopPlay(part, nullptr);
    // Playback can stop between two pages; this puts the part squarely on its current page.
    part.SetPagePos(part.pageIndex);
  }
}

// Writes the cursor bit of dragFlags and leaves the drag item in the low bits untouched. The
// bracket closes before the refresh.
void TAnimEditF::MouseActionRBtnClick() {
  if (busy_ || part_ == nullptr) return;
  {
    const AnimEditBracket bracket(*part_);
    if (NextPageAtCursorCBox->isChecked()) {
      part_->anim.dragFlags |= kAnimEditMouseOver;
    } else {
      part_->anim.dragFlags &= static_cast<uint8_t>(~kAnimEditMouseOver);
    }
    part_->MarkChanged();
  }
  UpdateDisplay(false);
}

// Takes over a wait time when its field is left or confirmed. Edits other than the two wait
// fields, and parts off the board, get a refresh only.
void TAnimEditF::EditExit(QLineEdit* edit) {
  if (busy_ || part_ == nullptr) return;
  if ((edit == Time1Edit || edit == Time2Edit) && IsBoardPart(*part_)) {
    uint16_t& stored = edit == Time1Edit ? part_->anim.animMinWaitMs : part_->anim.animMaxWaitMs;
    const uint16_t ms = WaitSecondsToMs(ReadAnimSeconds(edit->text().toStdString()));
    // Leaving a field unchanged opens no bracket, so passing through it with Tab adds no undo
    // step. Typing 1.25 stores 1250, and 75 is held to 60000, which still fits the 16-bit field.
    if (ms != stored) {
      const AnimEditBracket bracket(*part_);
      stored = ms;
      part_->MarkChanged();
    }
  }
  UpdateDisplay(false);
}

// Puts the stepped value into the field as text and lets EditExit read it back from there, so
// stepping and typing share one way of storing. From 1.2, up gives 1.3, or 2 with Shift.
void TAnimEditF::UpDownClick(QLineEdit* edit, bool up, bool ctrl, bool shift) {
  if (busy_ || part_ == nullptr) return;
  const double v = StepWaitSeconds(ReadAnimSeconds(edit->text().toStdString()), up, ctrl, shift);
  SetText(edit, WaitText(v));
  EditExit(edit);
  edit->selectAll();
}

// --- Page times ---

void TAnimEditF::PageTimeGridClick() {
  // Selecting rows also turns the part to the first selected page. If it does not arrive there,
  // the forced refresh moves the selection back to the page it really shows; an unforced one would
  // skip the grid, which has the focus.
  if (busy_ || part_ == nullptr || part_->PageCount() == 0) return;
  const AnimRows selected = SelectedRows();
  const AnimRows rows = ClampRows(*part_, selected);
  if (rows.top != selected.top || rows.bottom != selected.bottom) SelectRows(rows);
  if (rows.top != part_->pageIndex && !GoToRowPage(*part_, rows.top)) UpdateDisplay(true);
  UpdateSelectedTime(false);
}

// Treats the typed time as the new sum of the selected pages and scales each in proportion: for
// pages of 1000 and 3000 ms, typing 8 gives 2000 and 6000.
void TAnimEditF::PageTimeEditExit() {
  if (busy_ || part_ == nullptr) return;
  int32_t v = ReadAnimTime(PageTimeEdit->text().toStdString());
  // Whatever negative time was typed, the one stop value is stored.
  if (v < 0) v = kAnimStopTime;
  const AnimRows rows = ClampRows(*part_, SelectedRows());
  // An unchanged sum is not written, so merely leaving the field records nothing for undo.
  if (v != SelectedTimeSum(*part_, rows.top, rows.bottom)) {
    const AnimEditBracket bracket(*part_);
    ScaleSelectedTimes(*part_, rows.top, rows.bottom, v);
    NormalizePageTimes(*part_);
  }
  // Forced, because after Enter the field still has the focus and the plain refresh below would
  // leave the typed text in it.
  UpdateSelectedTime(true);
  UpdateDisplay(false);
}

// Unlike leaving the field, a step gives the stepped value itself to each selected page instead of
// sharing it out. With one page at 1000 ms, up stores 1100, and with Shift 2000.
void TAnimEditF::PageTimeEditStep(bool up, bool ctrl, bool shift) {
  if (busy_ || part_ == nullptr) return;
  const int32_t v = StepPageTime(ReadAnimTime(PageTimeEdit->text().toStdString()), up, ctrl, shift);
  const AnimRows rows = ClampRows(*part_, SelectedRows());
  {
    const AnimEditBracket bracket(*part_);
    SetSelectedTimes(*part_, rows.top, rows.bottom, v);
    NormalizePageTimes(*part_);
  }
  UpdateDisplay(false);
  UpdateSelectedTime(true);
  PageTimeEdit->selectAll();
}

// Sets the time of all pages together. The total is then read back from the part, since sharing it
// out involves rounding, and written directly, because an unforced refresh skips this field while
// it has the focus.
void TAnimEditF::TotalPageTimeEditExit() {
  if (busy_ || part_ == nullptr) return;
  {
    const AnimEditBracket bracket(*part_);
    SetTotalPageTime(*part_, ReadAnimTime(TotalPageTimeEdit->text().toStdString()));
    NormalizePageTimes(*part_);
  }
  UpdateSelectedTime(true);
  SetText(TotalPageTimeEdit, AnimTimeText(TotalPageTime(*part_), false));
  UpdateDisplay(false);
}

void TAnimEditF::TimeScrollBarChange(QScrollBar* bar) {
  if (busy_ || part_ == nullptr) return;
  const int32_t v = ScrollPosToTime(bar->value());
  if (bar == TimeScrollBar) {
    const AnimRows rows = ClampRows(*part_, SelectedRows());
    // Many times share one bar position. If the current sum already maps to this one, the exact
    // times are kept.
    if (TimeToScrollPos(SelectedTimeSum(*part_, rows.top, rows.bottom)) == bar->value()) return;
    {
      const AnimEditBracket bracket(*part_);
      ScaleSelectedTimes(*part_, rows.top, rows.bottom, v);
      NormalizePageTimes(*part_);
    }
    UpdateSelectedTime(true);
    UpdateDisplay(false);
    return;
  }
  char text[32];
  // The total bar works through the text field: 1500 ms becomes "1.5", and the stop position
  // becomes "-1", which TotalPageTimeEditExit reads back as a negative time that stops every page.
  std::snprintf(text, sizeof text, "%g", v / 1000.0);
  SetText(TotalPageTimeEdit, text);
  TotalPageTimeEditExit();
}

void TAnimEditF::JumpPageCBoxDropDown() {
  // Runs just before the list opens and replaces the box's contents with all choices, selecting
  // the stored one. Item i stands for the stored value i - 7, as CBoxClick assumes, so item 7 is
  // value 0.
  if (part_ == nullptr) return;
  const JumpPageList list = JumpPageItems(part_->anim.mouseJumpPage, part_->parent);
  const bool wasBusy = busy_;
  busy_ = true;
  SetItems(JumpPageCBox, list.items);
  const QSignalBlocker blocker(JumpPageCBox);
  JumpPageCBox->setCurrentIndex(list.selected);
  busy_ = wasBusy;
}

// --- Page operations ---

void TAnimEditF::AddNewPageBtnClick() {
  // Without an engine no page is added, but the undo step is still closed and the window
  // refreshed. The flags passed to AddPage are all that distinguishes this from
  // AddSamePageBtnClick.
  if (TKRExeDM* engine = ExeDM()) engine->AddPage(part_, false, true, false);
  JournalService().MarkUndoStep();
  UpdateDisplay(true);
}

void TAnimEditF::AddSamePageBtnClick() {
  if (TKRExeDM* engine = ExeDM()) engine->AddPage(part_, true, true, true);
  JournalService().MarkUndoStep();
  UpdateDisplay(true);
}

// Posts a command instead of calling DeleteSelectedPages, which disables this button and the whole
// window while it works.
void TAnimEditF::DeletePageBtnClick() { ShellService().PostCommand(kAnimEditDeletePagesCommand, nullptr, 0); }

// deleting_ turns away a second call while pages are still being removed. The window is disabled
// and the pump locked for the same time, so each exit added between these steps would have to undo
// them all. The board and the display are updated last, once the window is usable again.
void TAnimEditF::DeleteSelectedPages() {
  if (part_ == nullptr || deleting_) return;
  deleting_ = true;
  setEnabled(false);
  DeletePageBtn->setEnabled(false);
  LockPump();
  SetProgressTitle(kAnimEditDeleting, false);
  DeletePageRange(ExeDM(), *part_, SelectedRows());
  DeletePageBtn->setEnabled(part_->PageCount() >= 2);
  SetProgressTitle("", false);
  deleting_ = false;
  setEnabled(true);
  UnlockPump();
  ShellService().RunBoardUpdateNow();
  UpdateDisplay(true);
}

// Refreshes only when pages really moved; at either end of the list nothing has changed.
void TAnimEditF::MoveBtnClick(bool later) {
  if (part_ == nullptr) return;
  if (MoveSelectedPages(ExeDM(), *part_, ClampRows(*part_, SelectedRows()), later)) UpdateDisplay(true);
}

void TAnimEditF::RenameCurrentPage() {
  if (part_ == nullptr) return;
  RenamePage(*part_);
  UpdateDisplay(true);
}

// --- Run pause and the timer ---

void TAnimEditF::SetPauseButton(bool down) {
  // Changes only the look of the button; the run itself is paused or resumed by PauseBtnClick.
  const QSignalBlocker blocker(PauseBtn);
  PauseBtn->setChecked(down);
}

void TAnimEditF::PauseBtnClick() { RunService().TogglePause(); }

// The part is checked against the living boards before anything reads it. timerBusy_ keeps a tick
// that arrives during a refresh from starting another.
void TAnimEditF::AnimTimerTimer() {
  DropPartOfEndedBoard();
  if (IsProgressActive() || part_ == nullptr || timerBusy_) return;
  timerBusy_ = true;
  if (ModeFlags().BoardRunning) UpdateDisplay(false);
  // part_ is tested again because UpdateDisplay can unbind it. While the run is paused, Step is
  // not called, so the preview stands still too.
  if (part_ != nullptr && !RunService().IsPaused() && preview_.Step(part_->GetPageEffectWord()))
    ShowPreview();
  timerBusy_ = false;
}

void TAnimEditF::ShowPreview() {
  const TImg& image = preview_.Image();
  if (!image.HasPixels()) return;
  // This QImage only borrows the preview's pixels, in rows of width times 4 bytes without padding.
  // The copy below detaches the label's picture from the preview's own image.
  const QImage view(reinterpret_cast<const uchar*>(image.pixels()), image.width(), image.height(),
                    image.width() * 4, QImage::Format_ARGB32);
  AnimImage->setPixmap(QPixmap::fromImage(view.copy()));
}

// --- The window ---

void TAnimEditF::showEvent(QShowEvent* event) {
  // Places the window at once, and again when its frame is known, because the frame adds to the
  // size that has to fit. The forced refresh fills the controls for the part bound at that moment.
  QDialog::showEvent(event);
  PlaceFormAtCursor(platform::IdOf(this));
  // Once framed, the window is fitted to the work area with its frame first, then placed with it; after
  // the watch that asks for it has ended, as placing starts a watch anew.
  platform::Ui().RefitWhenFramed(platform::IdOf(this), [this] {
    QTimer::singleShot(0, this, [this] {
      FitWindowPos(*this);
      PlaceFormAtCursor(platform::IdOf(this));
    });
  });
  raise();
  CloseBtn->setVisible(true);
  DeletePageBtn->setVisible(true);
  UpdateDisplay(true);
}

void TAnimEditF::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A pause set from here is released with the window, since the button to end it disappears too.
  if (PauseBtn->isChecked()) {
    RunService().TogglePause();
    SetPauseButton(false);
  }
  AnimTimer->stop();
  // The handlers return early without a part, and SetPart will accept the same part again at the
  // next showing instead of taking it as already bound.
  part_ = nullptr;
}

bool TAnimEditF::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // Refreshes at once instead of waiting for the first timer interval.
    AnimTimerTimer();
    AnimTimer->start();
  } else if (event->type() == QEvent::WindowDeactivate) {
    // Switching to another window takes over what was typed in the focused edit. Dropping the
    // focus afterwards lets later refreshes write to that field again.
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        edit != nullptr && isAncestorOf(edit)) {
      if (edit == PageTimeEdit) {
        PageTimeEditExit();
      } else if (edit == TotalPageTimeEdit) {
        TotalPageTimeEditExit();
      } else {
        // For an edit other than the two wait fields, such as the one inside the count box, this
        // only refreshes.
        EditExit(edit);
      }
      edit->clearFocus();
    }
  }
  return QDialog::event(event);
}

void TAnimEditF::keyPressEvent(QKeyEvent* event) {
  // The window has no default or cancel button: Enter and Escape neither press one nor close it.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TAnimEditF::eventFilter(QObject* watched, QEvent* event) {
  // Typed values are taken over when their field loses the focus. While busy_ is set the code
  // itself is at work, and the loss is not treated as an entry.
  if (event->type() == QEvent::FocusOut && !busy_) {
    if (watched == Time1Edit || watched == Time2Edit) EditExit(static_cast<QLineEdit*>(watched));
    if (watched == PageTimeEdit) PageTimeEditExit();
    if (watched == TotalPageTimeEdit) TotalPageTimeEditExit();
    if (watched == LoopCountComboBox) CBoxClick(LoopCountComboBox);
  }
  if (event->type() == QEvent::MouseButtonPress && watched == AnimImage) AnimEffectCBox->setFocus();
  // A click into a time field selects its whole text, so that typing replaces it.
  if (event->type() == QEvent::MouseButtonRelease &&
      (watched == Time1Edit || watched == Time2Edit || watched == PageTimeEdit ||
       watched == TotalPageTimeEdit))
    static_cast<QLineEdit*>(watched)->selectAll();
  // A true result keeps the key from the control; false lets the control handle it as usual.
  if (event->type() == QEvent::KeyPress) return HandleKey(watched, *static_cast<QKeyEvent*>(event));
  return QDialog::eventFilter(watched, event);
}

// Offers a key to the board, then to the window's own fields, and finally forwards its characters
// to the board. A key handled here returns before the last stage, so its characters are not
// forwarded.
bool TAnimEditF::HandleKey(QObject* watched, QKeyEvent& event) {
  ShellServices& shell = ShellService();
  const Qt::KeyboardModifiers m = event.modifiers();
  uint16_t key = platform::VirtualKeyOf(event.key(), m);
  if (key != 0) {
    shell.ForwardKeyDown(key, platform::ShiftStateOf(m, QGuiApplication::mouseButtons()));
    // The board receives the key by reference and sets it to 0 to claim it. Later tests use the
    // value it leaves behind.
    if (key == 0) return true;
  }
  const bool ctrl = m.testFlag(Qt::ControlModifier);
  const bool shift = m.testFlag(Qt::ShiftModifier);
  auto* edit = qobject_cast<QLineEdit*>(watched);
  const bool timeEdit =
      edit == Time1Edit || edit == Time2Edit || edit == PageTimeEdit || edit == TotalPageTimeEdit;
  // The key may be reported for the box or for the line edit inside it, so both count.
  const bool countBox = watched == LoopCountComboBox || watched == LoopCountComboBox->lineEdit();
  if (key == vkUp || key == vkDown) {
    const bool up = key == vkUp;
    if (edit == Time1Edit || edit == Time2Edit) {
      UpDownClick(edit, up, ctrl, shift);
      return true;
    }
    if (edit == PageTimeEdit) {
      PageTimeEditStep(up, ctrl, shift);
      return true;
    }
    // The arrows do not step the total, but they are swallowed all the same.
    if (edit == TotalPageTimeEdit) return true;
  }
  if (key == vkReturn || key == vkEscape) {
    const bool enter = key == vkReturn;
    if (timeEdit) {
      // Escape takes back what was typed: the edit shows the stored value again.
      if (!enter) {
        // Forced, since the field has the focus and would otherwise keep the typed text.
        UpdateDisplay(true);
      } else if (edit == PageTimeEdit) {
        PageTimeEditExit();
      } else if (edit == TotalPageTimeEdit) {
        TotalPageTimeEditExit();
      } else {
        EditExit(edit);
      }
      edit->selectAll();
      return true;
    }
    if (countBox) {
      if (enter) {
        CBoxClick(LoopCountComboBox);
      } else {
        UpdateDisplay(true);
      }
      LoopCountComboBox->lineEdit()->selectAll();
      return true;
    }
    if (watched == PageTimeGrid && enter) {
      RenameCurrentPage();
      return true;
    }
  }
  // One key can yield several characters. Each is offered separately, and the first one the board
  // sets to 0 ends the handling and keeps the key from the control.
  for (const char16_t c : platform::CharactersOf(event.key(), m, event.text())) {
    uint16_t character = c;
    shell.ForwardKeyPress(character);
    if (character == 0) return true;
  }
  return false;
}

}  // namespace quillory
