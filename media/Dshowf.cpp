/*
 * Binds the controls of the import dialog to a `MediaImport`, which reads the file and reports
 * back through four hooks. Loading and test play run inside the click handlers: the import calls
 * its pump hook between steps, so a second press of the same button arrives while the first call
 * is still on the stack and asks it to stop. The constructor sets the hooks before it fills the
 * fields and shows the preview; the destructor clears them, since they capture the form.
 */
#include "media/Dshowf.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <cstdio>

#include "core/Img.h"

namespace quillory {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString Rate(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.2f", rate);
  return QString::fromLatin1(text);
}

QScrollBar* MakeBar(QWidget* parent, const char* name, int minimum, int maximum, int position, QRect bounds) {
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(minimum, maximum);
  bar->setValue(position);
  bar->setGeometry(bounds);
  return bar;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect bounds) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  edit->setGeometry(bounds);
  return edit;
}

template <typename T>
T* Named(T* widget, const char* name, QRect bounds) {
  widget->setObjectName(name);
  widget->setGeometry(bounds);
  return widget;
}

}  // namespace

TDShowF::TDShowF(MediaImport& import)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      import_(import) {
  setObjectName("DShowF");
  setWindowTitle("ﾌｧｲﾙ読込");
  setFixedSize(480, 420);
  Named(new QLabel("ファイルを動画やサウンドとして読み込みます。", this), "Label1", {8, 6, 464, 20});
  Named(new QLabel("環境や種類によって読み込めない場合があります。", this), "Label2", {8, 26, 464, 20});
  Panel1 = Named(new QLabel(this), "Panel1", {8, 48, 320, 240});
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setStyleSheet("background: black");
  StartScrollBar = MakeBar(this, "StartScrollBar", 0, 100, 0, {8, 300, 300, 17});
  StartEdit = MakeEdit(this, "StartEdit", {316, 298, 80, 21});
  StopScrollBar = MakeBar(this, "StopScrollBar", 0, 100, 100, {8, 326, 300, 17});
  StopEdit = MakeEdit(this, "StopEdit", {316, 324, 80, 21});
  FpsScrollBar = MakeBar(this, "FpsScrollBar", 1, 30, 5, {8, 352, 300, 17});
  FpsEdit = MakeEdit(this, "FpsEdit", {316, 350, 80, 21});
  TimeLabel = Named(new QLabel("00:00.00 ", this), "TimeLabel", {336, 48, 136, 20});
  ActionLabel = Named(new QLabel(this), "ActionLabel", {336, 70, 136, 20});
  ActionLabel->setStyleSheet("color: red; font-weight: bold");
  PlaySoundCBox = Named(new QCheckBox("ｻｳﾝﾄﾞ再生", this), "PlaySoundCBox", {336, 96, 136, 20});
  PlaySoundCBox->setChecked(true);
  TestPlayBtn = Named(new QPushButton("ﾃｽﾄ再生開始", this), "TestPlayBtn", {336, 180, 136, 25});
  OkBtn = Named(new QPushButton("読込開始", this), "OkBtn", {160, 384, 100, 25});
  CancelBtn = Named(new QPushButton("閉じる", this), "CancelBtn", {270, 384, 100, 25});
  // Without this, Enter anywhere in the dialog could press one of the buttons and start a load by
  // accident.
  OkBtn->setAutoDefault(false);
  TestPlayBtn->setAutoDefault(false);
  CancelBtn->setAutoDefault(false);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(TestPlayBtn, &QPushButton::clicked, this, [this] { TestPlayBtnClick(); });
  // Connected after the bars have their ranges and values, so no change handler runs while
  // controls are still being created.
  connect(StartScrollBar, &QScrollBar::valueChanged, this, [this] { StartScrollBarChange(); });
  connect(StopScrollBar, &QScrollBar::valueChanged, this, [this] { StopScrollBarChange(); });
  connect(FpsScrollBar, &QScrollBar::valueChanged, this, [this] { FpsScrollBarChange(); });
  import_.onTime = [this](double t) { TimeLabel->setText(Text(MediaImport::FormatTime(t))); };
  import_.onAction = [this](const std::string& text) { ActionLabel->setText(Text(text)); };
  import_.onFrame = [this](const TImg& frame) { ShowFrame(frame); };
  // The user's presses arrive between the steps; a short rest keeps an idle wait from spinning.
  import_.pump = [] {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::usleep(200);
  };
  FormShow();
  ShowPreview();
}

TDShowF::~TDShowF() {
  import_.onTime = nullptr;
  import_.onAction = nullptr;
  import_.onFrame = nullptr;
  import_.pump = nullptr;
}

void TDShowF::ShowFor(MediaImport& import) {
  TDShowF form(import);
  form.exec();
}

// Raw bar positions: start and stop in percent of the length, the rate in thirtieths of the full
// frame rate. The import converts them.
MediaImportChoice TDShowF::Choice() const {
  return {StartScrollBar->value(), StopScrollBar->value(), FpsScrollBar->value(), PlaySoundCBox->isChecked()};
}

void TDShowF::FormShow() {
  StartEdit->setText(Text(MediaImport::FormatTime(import_.ChosenTime(StartScrollBar->value()))));
  StopEdit->setText(Text(MediaImport::FormatTime(import_.ChosenTime(StopScrollBar->value()))));
  if (import_.foundVideo) {
    FpsScrollBar->setValue(import_.InitialFpsPosition());
    // `setValue` emits nothing when the position stays the same (the bar starts at 5), so the next
    // line fills the field in that case too.
    FpsScrollBarChange();
  } else {
    FpsEdit->setStyleSheet("background: lightgray");
    FpsEdit->setEnabled(false);
    FpsScrollBar->setEnabled(false);
  }
}

void TDShowF::ShowPreview() {
  TImg frame(Panel1->width(), Panel1->height());
  if (frame.HasPixels() && import_.PreviewFirstFrame(frame)) ShowFrame(frame);
}

void TDShowF::ShowFrame(const TImg& frame) {
  // The view borrows the frame's pixels, rows of width*4 bytes without padding. The pixmap is made
  // from a copy because the import reuses its frame buffer.
  const QImage view(reinterpret_cast<const uchar*>(frame.pixels()), frame.width(), frame.height(),
                    frame.width() * 4, QImage::Format_ARGB32);
  Panel1->setPixmap(QPixmap::fromImage(view.copy()));
}

void TDShowF::SetBusy(bool busy) {
  CancelBtn->setEnabled(!busy);
}

// On the second press `Load` only sets the stop flag and returns; the first call then leaves its
// loop and goes on to `accept`. So the dialog closes after a load whether it finished, was stopped
// or failed.
void TDShowF::OkBtnClick() {
  if (import_.Loading()) {
    import_.Load(Choice());
    return;
  }
  TestPlayBtn->setEnabled(false);
  SetBusy(true);
  OkBtn->setText("読込終了");
  import_.Load(Choice());
  accept();
}

// Stops by a second press like the load, but the form stays open and its buttons come back.
void TDShowF::TestPlayBtnClick() {
  if (import_.TestPlaying()) {
    import_.TestPlay(Choice(), Panel1->width(), Panel1->height());
    return;
  }
  OkBtn->setEnabled(false);
  SetBusy(true);
  TestPlayBtn->setText("ﾃｽﾄ再生停止");
  import_.TestPlay(Choice(), Panel1->width(), Panel1->height());
  OkBtn->setEnabled(true);
  SetBusy(false);
  TestPlayBtn->setText("ﾃｽﾄ再生開始");
}

void TDShowF::CancelBtnClick() {
  import_.Cancel();
  // The call must be qualified: this class's own `reject` calls `CancelBtnClick` and would recurse
  // without end.
  QDialog::reject();
}

// Esc is the Close button's key and does nothing while the button is off (loading, test play).
void TDShowF::reject() {
  if (CancelBtn->isEnabled()) CancelBtnClick();
}

void TDShowF::closeEvent(QCloseEvent* event) {
  import_.stopflag = true;
  // While busy, closing only asks the running loop to stop, because its handler still uses the
  // form. When idle, `QDialog::closeEvent` calls `reject`, which ends in `CancelBtnClick`.
  if (import_.Loading() || import_.TestPlaying()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Start pushed past stop carries stop along. With stop at 40 and start moved to 60, stop becomes
// 60; its handler then finds 60 > 60 false, so the two handlers don't call each other forever.
void TDShowF::StartScrollBarChange() {
  if (StopScrollBar->value() < StartScrollBar->value()) StopScrollBar->setValue(StartScrollBar->value());
  StartEdit->setText(Text(MediaImport::FormatTime(import_.ChosenTime(StartScrollBar->value()))));
}

void TDShowF::StopScrollBarChange() {
  if (StartScrollBar->value() > StopScrollBar->value()) StartScrollBar->setValue(StopScrollBar->value());
  StopEdit->setText(Text(MediaImport::FormatTime(import_.ChosenTime(StopScrollBar->value()))));
}

void TDShowF::FpsScrollBarChange() {
  // With a frame rate of 30, position 5 shows 5.00 and position 30 the full rate.
  FpsEdit->setText(Rate(FpsScrollBar->value() * import_.FrameRate() / 30));
}

}  // namespace quillory
