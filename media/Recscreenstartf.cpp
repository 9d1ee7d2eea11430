/*
 * Builds the fixed layout of the recording conditions and notes whether the user confirmed them.
 * TRecScreenF fills the controls from the settings, shows the dialog modally, then tests
 * StartConfirmed and reads the controls back. Each show resets StartConfirmed, and the start
 * button alone sets it, so every other way of closing counts as a cancel. The lists are read by
 * position, so the order of their entries carries the meaning.
 */
#include "media/Recscreenstartf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include "core/Progress.h"

namespace quillory {

namespace {

QGroupBox* MakeGroup(QWidget* parent, const char* caption, const char* hint, int x, int y, int w, int h) {
  auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
  // The size must be set before the group gets its contents, because MakeChoice and MakeList
  // derive their widths from it.
  group->setGeometry(x, y, w, h);
  if (hint) group->setToolTip(QString::fromUtf8(hint));
  return group;
}

// Radio buttons with the same parent exclude one another in Qt, so making the group the parent
// keeps the start and stop choices independent. Check boxes made here do not take part in that.
template <class Button>
Button* MakeChoice(QGroupBox* group, const char* caption, int y) {
  auto* button = new Button(QString::fromUtf8(caption), group);
  // Leaves a margin of 10 on both sides: a group 190 wide gets a button 170 wide.
  button->setGeometry(10, y, group->width() - 20, 20);
  return button;
}

QComboBox* MakeList(QGroupBox* group, std::initializer_list<const char*> items, const char* hint) {
  auto* list = new QComboBox(group);
  list->setGeometry(10, 20, group->width() - 20, 22);
  for (const char* item : items) list->addItem(QString::fromUtf8(item));
  if (hint) list->setToolTip(QString::fromUtf8(hint));
  return list;
}

}  // namespace

TRecScreenStartF::TRecScreenStartF(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8("録画-終了条件かﾀｽｸﾊﾞｰｸﾘｯｸでｱｸﾃｨﾌﾞになった時に終了します"));
  // The title bar has no close button. Escape still rejects the dialog through QDialog, with
  // StartConfirmed left at 0.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(401, 262);

  StartGroupBox = MakeGroup(this, "開始条件", "開始条件\n録画開始ボタンが押された後にこの開始条件を満たすことで録画が開始します。", 8, 4, 190, 112);
  StartNowRBtn = MakeChoice<QRadioButton>(StartGroupBox, "すぐに開始", 18);
  StartAfter3secRBtn = MakeChoice<QRadioButton>(StartGroupBox, "３秒後に開始", 40);
  StartAfterMouseRBtn = MakeChoice<QRadioButton>(StartGroupBox, "ﾏｳｽﾎﾞﾀﾝが押されてから開始", 62);
  StartPrKeyCBox = MakeChoice<QCheckBox>(StartGroupBox, "PrintScreenｷｰで開始", 86);
  // Initial values; ShowChoices in TRecScreenF replaces them with the stored settings. The
  // PrintScreen box is ticked separately from the radio choice.
  StartNowRBtn->setChecked(true);
  StartPrKeyCBox->setChecked(true);

  StopGroupBox = MakeGroup(this, "終了条件", "終了条件\n録画開始後にこの終了条件を満たすことで録画が終了します。", 204, 4, 190, 134);
  StopESCKeyRBtn = MakeChoice<QRadioButton>(StopGroupBox, "ESCｷｰまたは60秒後に終了", 18);
  StopNumLockKeyRBtn = MakeChoice<QRadioButton>(StopGroupBox, "NumLockｷｰが押されたら終了", 40);
  // Despite the member's name no 15 seconds are involved: the caption and StopCondition both make
  // this the Escape key without a time limit.
  StopAfter15secRBtn = MakeChoice<QRadioButton>(StopGroupBox, "ESCｷｰが押されたら終了", 62);
  StopNowRBtn = MakeChoice<QRadioButton>(StopGroupBox, "すぐに終了", 84);
  StopPrKeyCBox = MakeChoice<QCheckBox>(StopGroupBox, "PrintScreenｷｰで終了", 108);
  StopESCKeyRBtn->setChecked(true);
  StopPrKeyCBox->setChecked(true);

  RecSpeedGroupBox = MakeGroup(this, "録画速度 (画像変化チェック)", nullptr, 8, 120, 190, 48);
  // The choice is passed on as an index and not as a speed: "5 ﾍﾟｰｼﾞ/秒" is 3, and 0 is the
  // fastest.
  RecSpeedComboBox = MakeList(RecSpeedGroupBox,
                              {"20 ﾍﾟｰｼﾞ/秒", "15 ﾍﾟｰｼﾞ/秒", "10 ﾍﾟｰｼﾞ/秒", "5 ﾍﾟｰｼﾞ/秒", "4 ﾍﾟｰｼﾞ/秒",
                               "3 ﾍﾟｰｼﾞ/秒", "2 ﾍﾟｰｼﾞ/秒", "1 ﾍﾟｰｼﾞ/秒"},
                              "録画速度\n録画時の画面変化をチェックする速度を指定します。チェックして変化がある場合に録画ページが進みます。値が大きい場合はサイズが大きくなります。");
  MouseCursorGroupBox = MakeGroup(this, "マウスｶｰｿﾙ", nullptr, 8, 170, 190, 48);
  MouseDispComboBox = MakeList(MouseCursorGroupBox,
                               {"表示しない", "通常ｻｲｽﾞで表示", "２倍ｻｲｽﾞで表示", "３倍ｻｲｽﾞで表示", "４倍ｻｲｽﾞで表示"},
                               "ﾏｳｽｶｰｿﾙ\nﾏｳｽｶｰｿﾙを記録するかを指定します。ﾏｳｽｶｰｿﾙは、子部品として配置されます。");
  SounrRecGroupBox = MakeGroup(this, "サウンドの録音", nullptr, 204, 140, 190, 48);
  // Entry 0 means no sound; 44.1KHz with 16 bits in mono, for instance, is 6.
  RecSoundComboBox = MakeList(
      SounrRecGroupBox,
      {"ｻｳﾝﾄﾞ録音なし", "11.025KHz,8bits (電話)", "22.05KHz,8bits (ラジオ)", "44.1KHz,8bits", "11.025KHz,16bits ",
       "22.05KHz,16bits (中品質)", "44.1KHz,16bits (高品質)", "11.025KHz,8bits,ｽﾃﾚｵ", "22.05KHz,8bits,ｽﾃﾚｵ",
       "44.1KHz,8bits,ｽﾃﾚｵ", "11.025KHz,16bits,ｽﾃﾚｵ", "22.05KHz,16bits,ｽﾃﾚｵ", "44.1KHz,16bits,ｽﾃﾚｵ"},
      "録音\n録画時に、サウンドの同時記録を行うかどうかを指定します。記録時は子部品としてｻｳﾝﾄﾞ部品が作成されます。静止画の場合は無効です。");
  MouseObjGroupBox = MakeGroup(this, "マウス部品", nullptr, 204, 190, 190, 48);
  // Left empty here; TRecScreenF::FormShow fills it whenever the capture dialog is shown.
  MouseBhnComboBox = MakeList(MouseObjGroupBox, {}, nullptr);

  RecStartBtn = new QPushButton(QString::fromUtf8("録画開始 （開始条件～終了条件）"), this);
  RecStartBtn->setGeometry(8, 226, 190, 28);
  RecStartBtn->setToolTip(QString::fromUtf8(
      "録画開始\n開始条件を待ってから録画を開始します。終了条件または、ﾀｽｸﾊﾞｰでこのｱﾌﾟﾘｹｰｼｮﾝが再度選択された時に停止します。録画の一時ﾌｧｲﾙサイズが規定以上になった場合にも自動停止します。"));
  CancelBtn = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
  CancelBtn->setGeometry(300, 240, 94, 20);
  CancelBtn->setToolTip(QString::fromUtf8("ｷｬﾝｾﾙﾎﾞﾀﾝ"));
  connect(RecStartBtn, &QPushButton::clicked, this, [this] { RecStartBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TRecScreenStartF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TRecScreenStartF::FormShow() {
  raise();
  // The dialog object is reused, so a confirmation from an earlier show must not survive into one
  // that is cancelled.
  StartConfirmed = 0;
  RecStartBtn->setFocus();
}

void TRecScreenStartF::RecStartBtnClick() {
  // Set before accept(), since the caller looks at it as soon as the modal loop returns.
  StartConfirmed = 1;
  // Off the screen at once, so that the first grab does not see it.
  move(-15000, y());
  // The repaint and the message round let the move take effect before accept() returns control to
  // the caller, which starts the recording.
  repaint();
  ProcessMessagesGuarded();
  accept();
}

void TRecScreenStartF::CancelBtnClick() { reject(); }

// At most one button of the group is checked, so the order of the tests does not affect the
// result. It follows the indices 0 to 3 that TRecScreenF::Choices gives the same buttons.
RecordingStop TRecScreenStartF::StopCondition() const {
  if (StopESCKeyRBtn->isChecked()) return RecordingStop::EscapeOrMinute;
  if (StopNumLockKeyRBtn->isChecked()) return RecordingStop::NumLock;
  if (StopAfter15secRBtn->isChecked()) return RecordingStop::Escape;
  if (StopNowRBtn->isChecked()) return RecordingStop::Now;
  // No stop button chosen: only PrintScreen (when ticked) and the task bar end the recording.
  return RecordingStop::None;
}

}  // namespace quillory
