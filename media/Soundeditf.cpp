/*
 * Builds the sound editing dialog and connects its widgets to a SoundEditModel, which does the
 * work on the PCM. The form is loaded when shown and released when hidden: FormShow opens the
 * model on the part's sound and remembers the part's settings, and FormHide puts those back unless
 * OK was pressed. The option boxes write to the part at once, while the sound is written by OK
 * alone. Edits reach the screen through the model's refreshViews callback, which is DrawAll; mouse
 * moves change the selection and repaint what depends on it. RunSoundEditor runs one form modally
 * for one part.
 */
#include "media/Soundeditf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "media/Recsoundf.h"
#include "media/Services.h"
#include "media/Soundview.h"
#include "media/Wavem.h"
#include "parts/Soundobj.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// Shared by the main paint box, its images and the range of PlayProgress, so one step of the
// progress bar is one column of the wave.
constexpr int kWholeWidth = 500;
constexpr int kViewHeight = 130;
constexpr int kStartWidth = 229;
constexpr int kEndWidth = 230;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kDarkBlue = 0xFF000084;
constexpr QRgb kGreen = 0xFF008000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kLime = 0xFF00FF00;

QString EditText(const char* utf8) { return QString::fromUtf8(utf8); }

// The position in this list is the index given to EditFormatOfIndex, so the order must match its
// rates, widths and channels: entry 4 is 22050 Hz, 16 bits, mono.
const char* const kFormatNames[12] = {"11.025KHz,8bits,ﾓﾉﾗﾙ (電話品質)",
                                      "22.05KHz,8bits,ﾓﾉﾗﾙ (ラジオ品質)",
                                      "44.1KHz,8bits,ﾓﾉﾗﾙ",
                                      "11.025KHz,16bits,ﾓﾉﾗﾙ ",
                                      "22.05KHz,16bits,ﾓﾉﾗﾙ (中品質)",
                                      "44.1KHz,16bits,ﾓﾉﾗﾙ (高品質)",
                                      "11.025KHz,8bits,ｽﾃﾚｵ",
                                      "22.05KHz,8bits,ｽﾃﾚｵ",
                                      "44.1KHz,8bits,ｽﾃﾚｵ",
                                      "11.025KHz,16bits,ｽﾃﾚｵ",
                                      "22.05KHz,16bits,ｽﾃﾚｵ",
                                      "44.1KHz,16bits,ｽﾃﾚｵ"};

QCheckBox* EditCheck(QWidget* parent, const char* name, const char* caption, int x, int y, int w) {
  auto* box = new QCheckBox(EditText(caption), parent);
  box->setObjectName(name);
  box->setGeometry(x, y, w, 18);
  return box;
}

QPushButton* EditButton(QWidget* parent, const char* name, const char* caption, int x, int y, int w = 105) {
  auto* button = new QPushButton(EditText(caption), parent);
  button->setObjectName(name);
  button->setGeometry(x, y, w, 25);
  return button;
}

TSoundObjData* SoundDataOf(TObj& part) { return dynamic_cast<TSoundObjData*>(part.kindData.get()); }

std::string StreamOf(const TObj& part) { return part.GetFullPath() + "!0"; }

}  // namespace

// --- Paint boxes ---

SoundPaintBox::SoundPaintBox(QWidget* parent, const char* name, int width, int height) : QWidget(parent) {
  setObjectName(name);
  setFixedSize(width, height);
}

void SoundPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (paint) paint(painter);
}

void SoundPaintBox::mousePressEvent(QMouseEvent* event) {
  if (press) press(static_cast<int>(event->position().x()), event->button() == Qt::RightButton);
}

void SoundPaintBox::mouseMoveEvent(QMouseEvent* event) {
  // Qt keeps sending moves to the pressed widget while the button is held, so x can be negative or
  // beyond the width; the model clamps the positions made from it.
  if (drag) drag(static_cast<int>(event->position().x()));
}

void SoundPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  if (release) release(static_cast<int>(event->position().x()));
}

// --- The form ---

TSoundEditF::TSoundEditF() {
  setObjectName("SoundEditF");
  setWindowTitle(EditText("サウンド編集"));
  setFixedSize(630, 412);
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  Build();
}

// The recording dialog holds a pointer to this form, so it goes first.
TSoundEditF::~TSoundEditF() { CloseRecDialog(); }

// Runs once from the constructor, before a part or model exists, so handlers that use model_ or
// part_ test it first. The widgets are children of the form or of a group box and are deleted with
// it by Qt.
void TSoundEditF::Build() {
  auto* label2 = new QLabel(EditText("ｻｳﾝﾄﾞ形式"), this);
  label2->setObjectName("Label2");
  label2->setGeometry(8, 9, 70, 18);
  SoundTypeComboBox = new QComboBox(this);
  SoundTypeComboBox->setObjectName("SoundTypeComboBox");
  SoundTypeComboBox->setGeometry(80, 6, 230, 22);
  SoundTypeComboBox->setMaxVisibleItems(20);
  for (const char* name : kFormatNames) SoundTypeComboBox->addItem(EditText(name));
  TimeLabel = new QLabel(EditText("選択範囲 0.000 - 0.000 (0.000)"), this);
  TimeLabel->setObjectName("TimeLabel");
  TimeLabel->setGeometry(320, 9, 300, 18);
  MainPaintBox = new SoundPaintBox(this, "MainPaintBox", kWholeWidth, kViewHeight);
  MainPaintBox->move(8, 32);
  MainPaintBox->setCursor(Qt::SplitHCursor);
  MainPaintBox->setToolTip(
      EditText("ｻｳﾝﾄﾞ全体の表示です。ｸﾘｯｸやﾄﾞﾗｯｸﾞで選択範囲の指定が出来ます。右ﾎﾞﾀﾝでのﾄﾞﾗｯｸﾞの場合は位置に関"
               "係なく終了側の指定になります。"));
  PlayProgress = new QProgressBar(this);
  PlayProgress->setObjectName("PlayProgress");
  PlayProgress->setGeometry(8, 164, kWholeWidth, 8);
  PlayProgress->setRange(0, kWholeWidth);
  PlayProgress->setTextVisible(false);
  auto* startGroup = new QGroupBox(EditText(" 開始位置 "), this);
  startGroup->setObjectName("StartGroupBox");
  // The zoom views' frames hug them, leaving the room at their right to the part's options.
  startGroup->setGeometry(8, 176, 237, 176);
  StartPaintBox = new SoundPaintBox(startGroup, "StartPaintBox", kStartWidth, kViewHeight);
  StartPaintBox->move(4, 18);
  StartPaintBox->setToolTip(
      EditText("選択範囲の開始部分の表示です。クリックで選択範囲の位置を変更できます。"));
  StartScaleLabel = new QLabel(EditText("表示倍率 (1/16)"), startGroup);
  StartScaleLabel->setObjectName("StartScaleLabel");
  StartScaleLabel->setGeometry(4, 152, 100, 18);
  StartScaleScrollBar = new QScrollBar(Qt::Horizontal, startGroup);
  StartScaleScrollBar->setObjectName("StartScaleScrollBar");
  StartScaleScrollBar->setGeometry(104, 152, 129, 17);
  StartScaleScrollBar->setRange(0, 63);
  StartScaleScrollBar->setToolTip(EditText("横方向（時間軸）の表示倍率を指定します。"));
  auto* endGroup = new QGroupBox(EditText(" 終了位置 "), this);
  endGroup->setObjectName("EndGroupBox");
  endGroup->setGeometry(249, 176, 238, 176);
  EndPaintBox = new SoundPaintBox(endGroup, "EndPaintBox", kEndWidth, kViewHeight);
  EndPaintBox->move(4, 18);
  EndPaintBox->setToolTip(EditText("選択範囲の終了部分の表示です。クリックで選択範囲の位置を変更できます。"));
  EndScaleLabel = new QLabel(EditText("表示倍率 (1/16)"), endGroup);
  EndScaleLabel->setObjectName("EndScaleLabel");
  EndScaleLabel->setGeometry(4, 152, 100, 18);
  EndScaleScrollBar = new QScrollBar(Qt::Horizontal, endGroup);
  EndScaleScrollBar->setObjectName("EndScaleScrollBar");
  EndScaleScrollBar->setGeometry(104, 152, 130, 17);
  EndScaleScrollBar->setRange(0, 63);
  EndScaleScrollBar->setToolTip(StartScaleScrollBar->toolTip());
  auto* levels = new QGroupBox(this);
  levels->setObjectName("GroupBox3");
  levels->setGeometry(516, 28, 110, 164);
  struct Op {
    const char* name;
    const char* caption;
    std::function<void()> run;
  };
  const Op ops[] = {
      {"UpBtn", "音量を上げる", [this] { model_->ChangeLevel(SoundEditModel::Level::Up); }},
      {"DownBtn", "音量を下げる", [this] { model_->ChangeLevel(SoundEditModel::Level::Down); }},
      {"DownToZeroBtn", "音量０にする", [this] { model_->ChangeLevel(SoundEditModel::Level::DownToZero); }},
      {"FadeInBtn", "フェードイン", [this] { model_->ApplyFade(SoundEditModel::Fade::In); }},
      {"FadeOutBtn", "フェードアウト", [this] { model_->ApplyFade(SoundEditModel::Fade::Out); }},
      {"LPFBtn", "滑らかにする", [this] { model_->ApplyFade(SoundEditModel::Fade::Smooth); }},
      {"CutInSideBtn", "範囲内を削除", [this] { model_->ApplyCut(SoundEditModel::Cut::Inside); }},
      {"CutOutSideBtn", "範囲外を削除", [this] { model_->ApplyCut(SoundEditModel::Cut::Outside); }},
      {"DupBtn", "範囲内を複写", [this] { model_->ApplyCut(SoundEditModel::Cut::Duplicate); }},
      {"InsertBtn", "無音を挿入", [this] { model_->ApplyCut(SoundEditModel::Cut::InsertSilence); }},
  };
  // The six level buttons in their group, the four range buttons below it.
  for (int i = 0; i < 10; ++i) {
    QPushButton* button = i < 6 ? EditButton(levels, ops[i].name, ops[i].caption, 2, 3 + 26 * i)
                                : EditButton(this, ops[i].name, ops[i].caption, 518, 194 + 26 * (i - 6));
    // run is copied into the handler because ops ends with Build.
    QObject::connect(button, &QPushButton::clicked, this, [this, run = ops[i].run] {
      if (model_) run();
    });
  }
  QObject::connect(EditButton(this, "RecBtn", "読込み、録音", 8, 358), &QPushButton::clicked, this,
                   [this] { RecBtnClick(); });
  findChild<QPushButton*>("RecBtn")->setToolTip(EditText("選択位置に録音またはﾌｧｲﾙからの読込みを行います。"));
  auto* play = EditButton(this, "PlayBtn", "範囲内を再生", 118, 358);
  QObject::connect(play, &QPushButton::clicked, this, [this] { PlayBtnClick(); });
  QObject::connect(EditButton(this, "StopBtn", "停止", 228, 358, 60), &QPushButton::clicked, this,
                   [this] { StopBtnClick(); });
  QObject::connect(EditButton(this, "OkBtn", "OK", 440, 358, 90), &QPushButton::clicked, this,
                   [this] { OkBtnClick(); });
  QObject::connect(EditButton(this, "CancelBtn", "ｷｬﾝｾﾙ", 534, 358, 90), &QPushButton::clicked, this,
                   [this] { CancelBtnClick(); });
  LoopPlayCheckBox = EditCheck(this, "LoopPlayCheckBox", "繰返し再生", 296, 361, 130);
  StereoPlayCBox = EditCheck(this, "StereoPlayCBox", "部品位置で左右の音量ﾊﾞﾗﾝｽを変化させる", 8, 388, 296);
  LocalCBox = EditCheck(this, "LocalCBox", "表示なし（ﾛｰｶﾙ）", 492, 300, 134);
  NoMouseCBox = EditCheck(this, "NoMouseCBox", "ﾏｳｽ操作なし", 492, 318, 134);
  AutoPlayCBox = EditCheck(this, "AutoPlayCBox", "自動実行", 492, 336, 134);
  AdjustParentPageTimeCBox = EditCheck(this, "AdjustParentPageTimeCBox",
                                       "OKﾎﾞﾀﾝで親部品のﾍﾟｰｼﾞ時間をｻｳﾝﾄﾞに合わせる", 310, 388, 316);
  // clicked fires on the user's action and not on setChecked, so filling the boxes in FormShow
  // does not write back into the part.
  for (QCheckBox* box : {LoopPlayCheckBox, StereoPlayCBox, LocalCBox, NoMouseCBox})
    QObject::connect(box, &QCheckBox::clicked, this, [this] { CheckBoxClick(); });
  QObject::connect(AutoPlayCBox, &QCheckBox::clicked, this, [this] { AutoPlayCBoxClick(); });
  QObject::connect(AdjustParentPageTimeCBox, &QCheckBox::clicked, this,
                   [this] { AdjustParentPageTimeCBoxClick(); });
  // activated likewise leaves out setCurrentIndex, so showing the model's format does not start a
  // conversion.
  QObject::connect(SoundTypeComboBox, &QComboBox::activated, this, [this] { SoundTypeComboBoxChange(); });
  QObject::connect(StartScaleScrollBar, &QScrollBar::valueChanged, this,
                   [this] { ScaleScrollBarChange(true); });
  QObject::connect(EndScaleScrollBar, &QScrollBar::valueChanged, this,
                   [this] { ScaleScrollBarChange(false); });
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Timer1Timer adds the same 200 ms per tick to its count; the two values must change together.
  Timer1->setInterval(200);
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  StartTimer = new QTimer(this);
  StartTimer->setObjectName("StartTimer");
  StartTimer->setInterval(100);
  QObject::connect(StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });

  MainPaintBox->paint = [this](QPainter& p) { PaintMain(p); };
  MainPaintBox->press = [this](int x, bool right) { MainPaintBoxMouseDown(x, right); };
  MainPaintBox->drag = [this](int x) { MainPaintBoxMouseMove(x); };
  MainPaintBox->release = [this](int x) { MainPaintBoxMouseUp(x); };
  StartPaintBox->paint = [this](QPainter& p) { p.drawImage(0, 0, startView_); };
  StartPaintBox->press = [this](int, bool) { StopBtnClick(); };
  StartPaintBox->release = [this](int x) { StartPaintBoxMouseUp(x); };
  EndPaintBox->paint = [this](QPainter& p) { p.drawImage(0, 0, endView_); };
  EndPaintBox->press = [this](int, bool) { StopBtnClick(); };
  EndPaintBox->release = [this](int x) { EndPaintBoxMouseUp(x); };
  play->setFocus();
}

void TSoundEditF::SetPart(TObj* part) {
  part_ = part;
  loaded_ = false;
}

// --- Showing and hiding ---

void TSoundEditF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TSoundEditF::hideEvent(QHideEvent* event) {
  FormHide();
  QDialog::hideEvent(event);
}

void TSoundEditF::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
  QDialog::changeEvent(event);
}

bool TSoundEditF::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Every key goes to the board window.
    const auto* key = static_cast<QKeyEvent*>(event);
    uint16_t code = platform::VirtualKeyOf(key->key(), key->modifiers());
    ShellService().ForwardKeyDown(code, platform::ShiftStateOf(key->modifiers()));
    // The key is consumed here, so Return does not reach QDialog's default button; Escape goes on
    // and rejects the dialog.
    if (key->key() != Qt::Key_Escape) return true;
  }
  return QDialog::event(event);
}

void TSoundEditF::FormShow() {
  // A show event can come again for a form that is already loaded, for example after it was
  // minimised; loading again would throw the edits away.
  if (loaded_ || part_ == nullptr || part_->root == nullptr || !part_->root->container) return;
  PlaceFormAtCursor(platform::IdOf(this));
  setWindowTitle(EditText("ｻｳﾝﾄﾞ編集 - ") + QString::fromStdString(part_->GetPath()));
  accepted_ = false;
  dragging_ = false;
  savedMouseMode_ = 0;
  loaded_ = true;
  WaitCursorGuard wait(0);
  model_ = std::make_unique<SoundEditModel>(*part_->root->container);
  model_->stopPreview = [this] { StopBtnClick(); };
  model_->refreshViews = [this] { DrawAll(); };
  {
    // The block closes the part's stream as soon as the sound is decoded; from then on the model
    // works on its own copy.
    TVFile stream(part_->root->container.get(), StreamOf(*part_));
    model_->Load(stream);
  }
  SoundTypeComboBox->setCurrentIndex(model_->FormatIndex());
  // Set here as well as through the bars, because setValue sends no signal when a bar already
  // stands at 48. The value follows from 64 - 48 = 16.
  startScale_ = endScale_ = 16;
  StartScaleScrollBar->setValue(48);
  EndScaleScrollBar->setValue(48);
  SaveSettings();
  LoopPlayCheckBox->setChecked(saved_.loop);
  StereoPlayCBox->setChecked(saved_.pan);
  LocalCBox->setChecked(saved_.hidden);
  NoMouseCBox->setChecked((saved_.mouseModes & 0x0F) == 0);
  AutoPlayCBox->setChecked(saved_.dispAnim != 0);
  AdjustParentPageTimeCBox->setChecked((saved_.options & 1) != 0);
  DrawAll();
  // Put off to a timer, because the recording dialog is modal and would hold up this show event.
  if (recordAtOnce) StartTimer->start();
}

void TSoundEditF::SaveSettings() {
  // The part keeps these two options in the signs of its scales: a negative horizontal scale means
  // loop, a negative vertical one means that the left and right balance follows the position.
  saved_.loop = part_->EffectiveScaleX() < 0;
  saved_.pan = part_->EffectiveScaleY() < 0;
  // The box shows the combination with clipToParent, while hiddenByte keeps the bare flag for
  // RestoreSettings.
  saved_.hidden = part_->hidden && !part_->clipToParent;
  saved_.mouseModes = part_->anim.mouseModes;
  saved_.dispAnim = part_->anim.dispAnim;
  saved_.options = part_->kindOptions;
  saved_.loopCount = part_->anim.loopCount;
  saved_.hiddenByte = part_->hidden;
}

void TSoundEditF::RestoreSettings() {
  // Negating when the signs differ brings the option back and keeps the size of the scale.
  if ((part_->EffectiveScaleX() < 0) != saved_.loop) part_->SetScaleX(-part_->scaleX);
  if ((part_->EffectiveScaleY() < 0) != saved_.pan) part_->SetScaleY(-part_->scaleY);
  part_->hidden = saved_.hiddenByte;
  part_->anim.mouseModes = saved_.mouseModes;
  part_->anim.dispAnim = saved_.dispAnim;
  part_->kindOptions = saved_.options;
  part_->SetLoopCount(saved_.loopCount);
}

void TSoundEditF::FormHide() {
  if (!loaded_) return;
  // Playback was started on the model's stream, so it stops before the model is closed.
  if (TWaveM* wave = WaveM()) wave->StopPcm();
  Timer1->stop();
  StartTimer->stop();
  if (part_ != nullptr) {
    // Box clicks have already changed the part, so leaving without OK puts the saved settings
    // back.
    if (!accepted_) RestoreSettings();
    // Peers learn of the part as it now stands; the undo journal must not take it as a removal.
    JournalService().NetSendPartReplaced(*part_, *part_);
  }
  if (model_) model_->Close();
  model_.reset();
  wholeView_ = wholeOverlay_ = startView_ = endView_ = QImage();
  // RunSoundEditor compares this pointer with its part, so null reports that nothing was accepted.
  if (!accepted_) part_ = nullptr;
  loaded_ = false;
  CloseRecDialog();
}

void TSoundEditF::FormActivate() {
  if (recDialog_ && !recDialog_->isVisible()) CloseRecDialog();
}

// The dialog is freed only once its modal run has returned: until then one of its own handlers may still
// be running (loading a file runs the file dialog from inside the dialog's hiding).
void TSoundEditF::CloseRecDialog() {
  if (!recDialog_) return;
  if (recDialog_->isVisible()) recDialog_->reject();
  if (!recDialogRunning_) recDialog_.reset();
}

// --- Views ---

void TSoundEditF::DrawAll() {
  if (!model_) return;
  const int64_t frames = model_->Frames();
  // The mouse, the selection and the progress bar are converted between columns and frames with
  // this value, so it must be renewed whenever the frame count changes.
  framesPerColumn_ = WholeViewFramesPerColumn(kWholeWidth, frames);
  if (wholeView_.isNull()) {
    wholeView_ = QImage(kWholeWidth, kViewHeight, QImage::Format_ARGB32);
    wholeOverlay_ = QImage(kWholeWidth, kViewHeight, QImage::Format_ARGB32);
    startView_ = QImage(kStartWidth, kViewHeight, QImage::Format_ARGB32);
    endView_ = QImage(kEndWidth, kViewHeight, QImage::Format_ARGB32);
  }
  // The wave is drawn twice, plain and as it looks when selected; PaintMain then takes columns
  // from one or the other, so moving the selection needs no new drawing of the wave.
  wholeView_.fill(kBlack);
  wholeOverlay_.fill(kDarkBlue);
  DrawWaveColumns(wholeView_, model_->Pcm(), model_->Format(), frames, 0, framesPerColumn_, kGreen, false);
  DrawWaveColumns(wholeOverlay_, model_->Pcm(), model_->Format(), frames, 0, framesPerColumn_, kWhite, false);
  DrawZoom(startView_, model_->SelStart(), startScale_, true);
  DrawZoom(endView_, model_->SelEnd(), endScale_, false);
  UpdateTimeLabel();
  update();
  MainPaintBox->update();
  StartPaintBox->update();
  EndPaintBox->update();
}

void TSoundEditF::DrawZoom(QImage& image, int64_t around, int64_t scale, bool startView) {
  if (image.isNull() || !model_) return;
  const int half = image.width() / 2;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The selected side is dark blue: right of the middle in the start view, left of it in the end
    // view.
    for (int x = 0; x < image.width(); ++x) row[x] = (x < half) == startView ? kBlack : kDarkBlue;
  }
  // Puts the frame around into the middle column. With a half of 114, a scale of 16 and around at
  // 10000 the first column begins at 10000 - 1824 = 8176; near the start of the sound this goes
  // below 0.
  DrawWaveColumns(image, model_->Pcm(), model_->Format(), model_->Frames(), around - half * scale, scale,
                  kLime, true);
}

void TSoundEditF::PaintMain(QPainter& painter) {
  if (wholeView_.isNull() || !model_) return;
  painter.drawImage(0, 0, wholeView_);
  const int from = static_cast<int>(model_->SelStart() / framesPerColumn_);
  // The extra column keeps the one with the end visible, and an empty selection shows as one
  // column: at 100 frames per column, 1000..1999 covers columns 10 to 19.
  const int to = static_cast<int>(std::min<int64_t>(model_->SelEnd() / framesPerColumn_ + 1, kWholeWidth));
  if (to > from) painter.drawImage(from, 0, wholeOverlay_, from, 0, to - from, kViewHeight);
}

void TSoundEditF::UpdateTimeLabel() {
  if (!model_) return;
  const double rate = model_->Format().nSamplesPerSec > 0 ? model_->Format().nSamplesPerSec : 1;
  char first[64];
  char rest[96];
  std::snprintf(first, sizeof first, "選択範囲 %.2f秒 ", static_cast<double>(model_->SelStart()) / rate);
  std::snprintf(rest, sizeof rest, " - %.2f秒 ( %.2f秒)", static_cast<double>(model_->SelEnd()) / rate,
                static_cast<double>(model_->SelEnd() - model_->SelStart()) / rate);
  TimeLabel->setText(QString::fromUtf8(first) + QString::fromUtf8(rest));
}

// --- Selection with the mouse ---

void TSoundEditF::MainPaintBoxMouseDown(int x, bool right) {
  if (!model_) return;
  StopBtnClick();
  dragging_ = true;
  const int64_t pos = x * framesPerColumn_;
  const int64_t start = model_->SelStart();
  const int64_t end = model_->SelEnd();
  // The nearer edge moves, and a tie goes to the end; the right button picks the end at any
  // distance. With 1000..5000 selected, a left click at 2500 is 1500 from the start and 2500 from
  // the end, so the start moves.
  if (right || std::llabs(pos - end) <= std::llabs(pos - start)) {
    moveEnd_ = true;
    model_->Select(start, std::min(pos, model_->Frames()));
  } else {
    moveEnd_ = false;
    model_->Select(std::max<int64_t>(pos, 0), end);
  }
  MainPaintBox->update();
  UpdateTimeLabel();
}

void TSoundEditF::DragTo(int64_t pos) {
  int64_t start = model_->SelStart();
  int64_t end = model_->SelEnd();
  // moveEnd_ changes over when the pointer passes the other edge, and later moves of the same drag
  // go on with the new edge.
  if (!moveEnd_ && pos > end) {
    end = start;
    moveEnd_ = true;
  } else if (moveEnd_ && pos < start) {
    start = end;
    moveEnd_ = false;
  }
  if (moveEnd_) {
    end = std::min(pos, model_->Frames());
  } else {
    start = std::max<int64_t>(pos, 0);
  }
  model_->Select(start, end);
}

void TSoundEditF::MainPaintBoxMouseMove(int x) {
  if (!dragging_ || inMove_ || !model_) return;
  inMove_ = true;
  DragTo(x * framesPerColumn_);
  // repaint draws at once, where update would wait for the event loop, so the marking keeps up
  // with the pointer.
  MainPaintBox->repaint();
  UpdateTimeLabel();
  inMove_ = false;
}

void TSoundEditF::MainPaintBoxMouseUp(int x) {
  if (!dragging_ || !model_) return;
  DragTo(x * framesPerColumn_);
  dragging_ = false;
  DrawZoom(startView_, model_->SelStart(), startScale_, true);
  DrawZoom(endView_, model_->SelEnd(), endScale_, false);
  UpdateTimeLabel();
  MainPaintBox->update();
  StartPaintBox->update();
  EndPaintBox->update();
}

void TSoundEditF::StartPaintBoxMouseUp(int x) {
  if (!model_) return;
  // The middle column is the current start, the same 114 that DrawZoom uses, so a click at x = 124
  // with scale 16 moves it by 160 frames. The start cannot pass the end.
  const int64_t start =
      std::clamp<int64_t>(model_->SelStart() + (x - kStartWidth / 2) * startScale_, 0, model_->SelEnd());
  if (start == model_->SelStart()) return;
  model_->Select(start, model_->SelEnd());
  DrawAll();
}

void TSoundEditF::EndPaintBoxMouseUp(int x) {
  if (!model_) return;
  const int64_t end = std::clamp<int64_t>(model_->SelEnd() + (x - kEndWidth / 2) * endScale_,
                                          model_->SelStart(), model_->Frames());
  if (end == model_->SelEnd()) return;
  model_->Select(model_->SelStart(), end);
  DrawAll();
}

void TSoundEditF::ScaleScrollBarChange(bool start) {
  QScrollBar* bar = start ? StartScaleScrollBar : EndScaleScrollBar;
  int64_t& scale = start ? startScale_ : endScale_;
  // The bar runs against the scale: 0 gives 64 frames per column and 63 gives 1. scale is a
  // reference to the member, so later drawing uses the new value too.
  scale = 64 - bar->value();
  (start ? StartScaleLabel : EndScaleLabel)->setText(EditText("表示倍率 (1/") + QString::number(scale) + ")");
  if (!model_) return;
  if (start) {
    DrawZoom(startView_, model_->SelStart(), scale, true);
    StartPaintBox->update();
  } else {
    DrawZoom(endView_, model_->SelEnd(), scale, false);
    EndPaintBox->update();
  }
}

// --- Preview ---

void TSoundEditF::PlayBtnClick() {
  if (!model_ || model_->Busy()) return;
  TWaveM* wave = WaveM();
  if (wave == nullptr) return;
  wave->StopPcm();
  const int64_t bpf = model_->BytesPerFrame();
  // The player gets byte positions, so frames are multiplied by the frame size: frames 100 to 300
  // in 16-bit stereo start at byte 400 and run for 800 bytes.
  wave->PlayPcm(model_->Format(), model_->Pcm(), model_->SelStart() * bpf,
                (model_->SelEnd() - model_->SelStart()) * bpf, LoopPlayCheckBox->isChecked());
  previewMs_ = 0;
  Timer1->start();
}

void TSoundEditF::StopBtnClick() {
  if (TWaveM* wave = WaveM()) wave->StopPcm();
  Timer1->stop();
  PlayProgress->setValue(0);
}

void TSoundEditF::Timer1Timer() {
  if (!model_) return;
  previewMs_ += 200;
  // The position is estimated from the ticks and not asked of the player: at 22050 Hz two ticks
  // give 22050 * 400 / 1000 = 8820 frames past the start.
  const int64_t frame = int64_t{model_->Format().nSamplesPerSec} * previewMs_ / 1000 + model_->SelStart();
  if (frame > model_->SelEnd()) {
    Timer1->stop();
    PlayProgress->setValue(0);
    return;
  }
  PlayProgress->setValue(static_cast<int>(frame / framesPerColumn_));
}

// --- Format and options ---

void TSoundEditF::SoundTypeComboBoxChange() {
  if (!model_ || model_->Busy()) {
    // The user's choice is taken back, as the model keeps its format while an operation runs.
    if (model_) SoundTypeComboBox->setCurrentIndex(model_->FormatIndex());
    return;
  }
  model_->ConvertToChosenFormat(SoundTypeComboBox->currentIndex());
  // Ends the progress phase that ConvertToChosenFormat leaves open, also when the entry was
  // already the current one.
  SetProgressTitle("", false);
  model_->SelectAll();
  DrawAll();
}

void TSoundEditF::CheckBoxClick() {
  if (!part_) return;
  StopBtnClick();
  // Each option is compared with the part first, so a click on one box leaves the other three
  // alone. fabs keeps the size of the scale, and the box decides its sign.
  if ((part_->EffectiveScaleX() < 0) != LoopPlayCheckBox->isChecked())
    part_->SetScaleX(LoopPlayCheckBox->isChecked() ? -std::fabs(part_->scaleX) : std::fabs(part_->scaleX));
  if ((part_->EffectiveScaleY() < 0) != StereoPlayCBox->isChecked())
    part_->SetScaleY(StereoPlayCBox->isChecked() ? -std::fabs(part_->scaleY) : std::fabs(part_->scaleY));
  const bool hidden = part_->hidden && !part_->clipToParent;
  if (LocalCBox->isChecked() != hidden) {
    if (LocalCBox->isChecked()) {
      part_->hidden = true;
      // The box counts as set only while clipToParent is off, so hiding clears it.
      part_->clipToParent = false;
    } else {
      part_->hidden = false;
    }
  }
  const bool noMouse = (part_->anim.mouseModes & 0x0F) == 0;
  if (NoMouseCBox->isChecked() != noMouse) {
    if (NoMouseCBox->isChecked()) {
      // The low four bits hold the mouse modes and the high four are left alone: 0x25 becomes 0x20
      // when the box is ticked and 0x25 again when it is cleared.
      savedMouseMode_ = part_->anim.mouseModes;
      part_->anim.mouseModes &= 0xF0;
    } else {
      // If the part had no mouse mode when the form opened, there is nothing to bring back and 3
      // is used.
      const uint8_t mode = (savedMouseMode_ & 0x0F) != 0 ? (savedMouseMode_ & 0x0F) : 3;
      part_->anim.mouseModes = static_cast<uint8_t>((part_->anim.mouseModes & 0xF0) | mode);
    }
  }
  part_->MarkChanged();
}

void TSoundEditF::AutoPlayCBoxClick() {
  if (!part_) return;
  const uint8_t on = AutoPlayCBox->isChecked() ? 1 : 0;
  part_->anim.dispAnim = on;
  part_->anim.autoZeroPage = on;
  part_->MarkChanged();
}

void TSoundEditF::AdjustParentPageTimeCBoxClick() {
  if (!part_) return;
  // Bit 0 of kindOptions carries this option; the cast brings the int result back to 16 bits.
  part_->kindOptions = static_cast<uint16_t>(AdjustParentPageTimeCBox->isChecked() ? part_->kindOptions | 1
                                                                                   : part_->kindOptions & ~1);
  part_->MarkChanged();
}

// --- Recording and loading ---

void TSoundEditF::StartTimerTimer() {
  // Stopped before the modal dialog runs its own event loop, in which the timer would fire again.
  StartTimer->stop();
  RecBtnClick();
}

void TSoundEditF::RecBtnClick() {
  if (!model_ || recDialogRunning_) return;
  StopBtnClick();
  CloseRecDialog();
  recDialog_ = std::make_unique<TRecSoundF>();
  recDialog_->editor = this;
  // While the flag is set, a second click is refused and CloseRecDialog does not free the dialog
  // whose code is still running.
  recDialogRunning_ = true;
  ShowModalTracked(platform::IdOf(recDialog_.get()));
  recDialogRunning_ = false;
}

void TSoundEditF::LoadSoundFile() {
  if (!model_ || !part_) return;
  platform::FileDialogRequest request;
  request.title = "ｻｳﾝﾄﾞﾌｧｲﾙの読込み";
  request.initialFolder = part_->GetDocumentFolder();
  request.filter = "ｻｳﾝﾄﾞ ﾌｧｲﾙ (*.wav.*.wma)|*.wav;*.wma|全てのﾌｧｲﾙ (*.*)|*.*";
  request.defaultExt = ".wav";
  if (!platform::Ui().RunFileDialog(request) || request.files.empty()) return;
  const std::string path = request.files[0];
  WaitCursorGuard wait(0);
  // A part outside the document takes the file first; its stream is read below and emptied at the
  // end.
  std::unique_ptr<TObj> sound = TObj::CreateRoot("TmpSound", kindSound);
  std::unique_ptr<TObj> imported;
  TSoundObjData* data = SoundDataOf(*sound);
  if (data == nullptr || !data->LoadFile(path, 0)) {
    MediaImportResult result = MediaService().ImportMediaFile(path);
    // Takes ownership of the imported part. imported is declared outside this block because data
    // points into it until the end.
    imported.reset(result.part);
    data = imported && imported->kind == kindSound ? SoundDataOf(*imported) : nullptr;
  }
  if (data == nullptr || !data->SoundFile) {
    ShowErrorMessage("サウンド読込みエラーが発生しました。\rファイルからのサウンド読込みに失敗しました。");
    return;
  }
  TVFile decoded(part_->root->container.get(), "*RecSound");
  WaveFormat format;
  TWaveM::DecodeSoundStream(format, *data->SoundFile, decoded);
  decoded.Seek(0);
  // InsertPcm converts decoded in place, so the stream is cleared afterwards and its content not
  // used again.
  if (EditableFormat(format)) model_->InsertPcm(&format, decoded);
  decoded.Clear();
  data->SoundFile->Clear();
}

// --- OK and Cancel ---

void TSoundEditF::OkBtnClick() {
  if (!model_ || !part_) return;
  Timer1->stop();
  if (model_->SelStart() != 0 || model_->SelEnd() != model_->Frames()) {
    // Refusing keeps the form open with the whole sound selected, so a second OK goes through
    // without the question.
    if (!AskYesCancel("サウンドの一部分が選択されています。\r範囲外を削除してから更新しますか？")) {
      model_->SelectAll();
      DrawAll();
      return;
    }
    model_->ApplyCut(SoundEditModel::Cut::Outside);
  }
  // The copy for the journal is made before the new sound is written into the part.
  std::unique_ptr<TObj> before = TObj::Clone(*part_, false, -1);
  // The index is the current one, so nothing is converted; the call sets the progress title that
  // is cleared below.
  model_->ConvertToChosenFormat(model_->FormatIndex());
  if (TSoundObjData* data = SoundDataOf(*part_); data && data->SoundFile) {
    const int32_t playing = data->Reload(0);
    TWaveM::WriteSoundStream(model_->Format(), model_->Pcm(), *data->SoundFile);
    data->Reload(playing);
  }
  const int64_t frames = model_->Pcm().GetSize() / model_->BytesPerFrame();
  if (AdjustParentPageTimeCBox->isChecked() && part_->parent) {
    const double rate = model_->Format().nSamplesPerSec > 0 ? model_->Format().nSamplesPerSec : 1;
    // Milliseconds, cut to whole ones: 44100 frames at 22050 Hz give 2000.
    part_->parent->SetPageDuration(
        part_->parent->pageIndex,
        static_cast<int32_t>(std::trunc(static_cast<double>(frames) / rate * 1000)));
  }
  JournalService().NotifyPartAddedOrRemoved(before.get(), part_, -1, nullptr);
  before.reset();
  SetProgressTitle("", false);
  // accept hides the form and so runs FormHide, which would put the old settings back without this
  // flag.
  accepted_ = true;
  accept();
}

// reject hides the form with accepted_ still false, so FormHide restores the saved settings.
void TSoundEditF::CancelBtnClick() { reject(); }

// --- The opener ---

bool RunSoundEditor(TObj& part, bool recordAtOnce) {
  if (ModeFlags().player) return false;
  TSoundEditF editor;
  editor.SetPart(&part);
  editor.recordAtOnce = recordAtOnce;
  ShowModalTracked(platform::IdOf(&editor));
  return editor.Accepted() && editor.Part() == &part;
}

}  // namespace quillory
