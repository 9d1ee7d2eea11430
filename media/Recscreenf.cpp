/*
 * Connects the capture dialog's widgets to RecScreenModel, which works out the layout, the
 * selection and the grabs. CaptureScreen drives one run: the constructor puts the other forms
 * away, CaptureDesktop fills the picture, and a modal loop follows. Pointer events on the picture
 * go to the model, which answers through the RecScreenForm overrides that move the frames, set the
 * titles or take the dialog off the screen. A still ends up in StillPart, which owns it, while a
 * recording stays under its parent part; ResultPart merely points at either one.
 */
#include "media/Recscreenf.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QScreen>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "media/Recscreenstartf.h"
#include "media/Waveservices.h"
#include "run/Services.h"
#include "shell/Hintcombobox.h"
#include "shell/Services.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {

namespace {

// A selection frame: a dotted outline that lets the pointer through to the picture.
class DottedFrame final : public QWidget {
 public:
  DottedFrame(QWidget* parent, QColor colour, int width) : QWidget(parent), colour_(colour), width_(width) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(colour_, width_, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // The rectangle is pulled in so that the pen's whole width stays inside the widget. With width
    // 1 only the right and bottom edges move by 1, because drawRect's outline reaches one pixel
    // past the rectangle's size; with width 2 each side moves by 1, since the pen is centred on
    // the line.
    painter.drawRect(rect().adjusted(width_ / 2, width_ / 2, -(width_ + 1) / 2, -(width_ + 1) / 2));
  }

 private:
  QColor colour_;
  int width_;
};

// The screen's depth as the program's windows see it.
class ScreenRecorderDesktop final : public DesktopRecorderHost {
 public:
  int32_t ScreenDepth() override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a depth of 32 is assumed.
    return screen != nullptr ? screen->depth() : 32;
  }
};

const char* const kAreaHint =
    "画面ｻｲｽﾞ\n記録する範囲を指定します。ｳｨﾝﾄﾞｳを指定してから640x480や320x240を指定することでｳｨﾝﾄﾞｳｻｲｽﾞ変更が出来ます。";
const char* const kStartHint =
    "録画開始ﾀﾞｲｱﾛｸﾞを表示\nマウスやカーソルの動きを含めた録画を行います。指定した画面範囲を録画開始ﾀﾞｲｱﾛｸﾞで指定した条件で録画します。"
    "\n\n一定時間後からの録画も可能なのでメニューを開いた状態の取込にも利用可能です。";

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int x, int w) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  button->setGeometry(x, 4, w, 24);
  return button;
}

}  // namespace

TRecScreenF::TRecScreenF(QWidget* owner, DesktopRecorderHost* host) : QDialog(owner) {
  // The program's other forms go before anything is grabbed; they come back with the dialog's end.
  hiddenForms_.Hide(this);
  // host_ is a plain pointer, so the form's own host is kept alive by ownHost_. A host passed in
  // must outlive the dialog, because the destructor still writes to it.
  if (host == nullptr) ownHost_ = std::make_unique<ScreenRecorderDesktop>();
  host_ = host != nullptr ? host : ownHost_.get();
  // The callback captures this dialog, so the destructor has to take it back from a host that
  // lives longer.
  host_->setTitle = [this](const std::string& title) { SetTitles(title); };
  // The model has to exist before the widgets: the geometry of Image1 and the size of OKBtn are
  // read from it below.
  model_ = std::make_unique<RecScreenModel>(*this, *host_);

  setWindowTitle(QString::fromUtf8("PC画面の取り込み"));
  setMinimumSize(500, 440);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setScaledContents(true);
  Image1->setGeometry(model_->ImageLeft, model_->ImageTop, model_->ImageWidth, model_->ImageHeight);
  // The label handles no selection itself; its mouse events are picked up in eventFilter.
  Image1->installEventFilter(this);
  Shape1 = new DottedFrame(this, Qt::red, 2);
  Shape1->setObjectName("Shape1");
  Shape2 = new DottedFrame(this, Qt::white, 1);
  Shape2->setObjectName("Shape2");
  Label1 = new QLabel(QString::fromUtf8("画面ｻｲｽﾞ"), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(4, 6, 50, 20);
  Label1->setToolTip(QString::fromUtf8(kAreaHint));
  // Its hint would cover the open list.
  AreaComboBox = new HintHoldingComboBox(this);
  AreaComboBox->setObjectName("AreaComboBox");
  AreaComboBox->setGeometry(56, 4, 110, 24);
  // The position in this list is what AreaComboBoxChange hands to the model, so the order of the
  // entries is part of their meaning.
  for (const char* item : {"指定範囲", "ﾓﾆﾀ全画面", "ﾀｽｸﾊﾞｰ以外", "800x600", "640x480", "320x240", "160x120"})
    AreaComboBox->addItem(QString::fromUtf8(item));
  AreaComboBox->setToolTip(QString::fromUtf8(kAreaHint));
  GetSimpleImageBtn = MakeButton(this, "GetSimpleImageBtn", "静止画像取り込み", 170, 118);
  RecScreenStartBtn = MakeButton(this, "RecScreenStartBtn", "録画開始ﾀﾞｲｱﾛｸﾞを表示", 292, 148);
  RecScreenStartBtn->setToolTip(QString::fromUtf8(kStartHint));
  CancelBtn = MakeButton(this, "CancelBtn", "ｷｬﾝｾﾙ", 444, 52);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName("OKBtn");
  QFont bold = OKBtn->font();
  bold.setBold(true);
  bold.setPixelSize(15);
  OKBtn->setFont(bold);
  OKBtn->resize(model_->OkWidth, model_->OkHeight);
  OKBtn->setToolTip(QString::fromUtf8("OKボタン（静止画像取り込み）"));
  OKBtn->hide();
  GetSimpleImageBtn->setDefault(true);

  // activated comes from a choice by the user, not from setCurrentIndex, so ShowAreaIndex does not
  // start a new selection.
  connect(AreaComboBox, &QComboBox::activated, this, [this](int) { AreaComboBoxChange(); });
  connect(GetSimpleImageBtn, &QPushButton::clicked, this, [this] { GetSimpleImageBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { GetSimpleImageBtnClick(); });
  connect(RecScreenStartBtn, &QPushButton::clicked, this, [this] { RecScreenStartBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  // The start dialog is a child of the owner, not of this dialog, so it would outlive this one if
  // the destructor did not delete it.
  start_ = new TRecScreenStartF(owner);
}

TRecScreenF::~TRecScreenF() {
  host_->setTitle = nullptr;
  delete start_;
  // The hidden forms return last, when the start dialog is already gone.
  hiddenForms_.Restore();
}

void TRecScreenF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TRecScreenF::FormShow() {
  raise();
  // FormShow runs at every show, also after HideForm and ShowForm, so the list is emptied first or
  // its entries would double.
  start_->MouseBhnComboBox->clear();
  for (const char* item : {"なし", "ﾏｳｽ", "ﾏｳｽ（音入り）", "ﾏｳｽ大", "ﾏｳｽ大（音入り）"})
    start_->MouseBhnComboBox->addItem(QString::fromUtf8(item));
  // findText gives -1 for a name that is not in the list; the max below turns that into 0, the
  // entry "なし".
  const int remembered = start_->MouseBhnComboBox->findText(QString::fromStdString(model_->MousePartName));
  start_->MouseBhnComboBox->setCurrentIndex(std::max(remembered, 0));
  // Without a window manager maximizing does nothing: the dialog takes the work area itself.
  if (const QScreen* shown = screen()) setGeometry(shown->availableGeometry());
  move(0, y());
  setWindowState(windowState() | Qt::WindowMaximized);
  GetSimpleImageBtn->setFocus();
}

void TRecScreenF::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  model_->FormResize(width(), height());
  Image1->setGeometry(model_->ImageLeft, model_->ImageTop, model_->ImageWidth, model_->ImageHeight);
}

void TRecScreenF::CaptureDesktop() {
  if (QWidget* board = parentWidget()) {
    const QRect r = board->frameGeometry();
    // The right and bottom edges are exclusive here, whereas QRect::right() is one less: a board
    // at left 100 with width 800 gives 900, not 899. Without a parent window the model keeps the
    // bounds it had.
    model_->BoardBounds = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  model_->CaptureDesktop(TheRecScreenSettings());
  ShowPicture();
  ShowChoices(RecordingChoices::From(TheRecScreenSettings()));
}

void TRecScreenF::ShowPicture() {
  const platform::ScreenGrab& grab = model_->DesktopPicture;
  // An empty grab clears the label rather than building an image from no pixels.
  if (grab.width <= 0 || grab.height <= 0) {
    Image1->clear();
    return;
  }
  // This QImage only wraps the grab's buffer, four bytes to a pixel with no padding between rows.
  // The copy below gives the pixmap pixels of its own, so a later change of DesktopPicture cannot
  // reach it.
  const QImage picture(reinterpret_cast<const uchar*>(grab.pixels.data()), grab.width, grab.height,
                       grab.width * 4, QImage::Format_RGB32);
  Image1->setPixmap(QPixmap::fromImage(picture.copy()));
}

void TRecScreenF::ShowChoices(const RecordingChoices& c) {
  TRecScreenStartF& s = *start_;
  s.MouseDispComboBox->setCurrentIndex(c.cursorDisplay);
  QRadioButton* const stops[] = {s.StopESCKeyRBtn, s.StopNumLockKeyRBtn, s.StopAfter15secRBtn, s.StopNowRBtn};
  // The mask keeps the index within the four buttons, so a stored 6 checks button 2.
  stops[c.stop & 3]->setChecked(true);
  s.StopPrKeyCBox->setChecked(c.stopOnPrintScreen);
  s.RecSoundComboBox->setCurrentIndex(c.sound);
  QRadioButton* const starts[] = {s.StartNowRBtn, s.StartAfter3secRBtn, s.StartAfterMouseRBtn};
  // A start value outside 0 to 2 leaves the start buttons as they are.
  if (c.start >= 0 && c.start < 3) starts[c.start]->setChecked(true);
  s.StartPrKeyCBox->setChecked(c.startOnPrintScreen);
  s.RecSpeedComboBox->setCurrentIndex(c.rate);
}

// Reads the start dialog back in the same button order that ShowChoices uses, so an index means
// the same in both directions. A radio group with nothing checked gives -1.
RecordingChoices TRecScreenF::Choices() const {
  const TRecScreenStartF& s = *start_;
  RecordingChoices c;
  c.start = s.StartNowRBtn->isChecked() ? 0 : s.StartAfter3secRBtn->isChecked() ? 1 : s.StartAfterMouseRBtn->isChecked() ? 2 : -1;
  c.startOnPrintScreen = s.StartPrKeyCBox->isChecked();
  c.stop = s.StopESCKeyRBtn->isChecked()       ? 0
           : s.StopNumLockKeyRBtn->isChecked() ? 1
           : s.StopAfter15secRBtn->isChecked() ? 2
           : s.StopNowRBtn->isChecked()        ? 3
                                               : -1;
  // The same stop buttons once more, this time as the enum value.
  c.stopCondition = s.StopCondition();
  c.stopOnPrintScreen = s.StopPrKeyCBox->isChecked();
  // A combo box without a current entry reports -1, which becomes the first entry here and in the
  // two lists below.
  c.rate = std::max(s.RecSpeedComboBox->currentIndex(), 0);
  c.cursorDisplay = std::max(s.MouseDispComboBox->currentIndex(), 0);
  c.sound = std::max(s.RecSoundComboBox->currentIndex(), 0);
  c.mouse = s.MouseBhnComboBox->currentIndex();
  c.mouseCaption = s.MouseBhnComboBox->currentText().toStdString();
  return c;
}

bool TRecScreenF::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Image1) return QDialog::eventFilter(watched, event);
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QDialog::eventFilter(watched, event);
  // The cast relies on the type check above, which lets just the three mouse events through. The
  // position is relative to the label, so it counts pixels of the scaled picture and not of the
  // desktop.
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const int x = static_cast<int>(mouse->position().x()), y = static_cast<int>(mouse->position().y());
  if (type == QEvent::MouseButtonPress) {
    model_->Image1MouseDown(mouse->button() == Qt::LeftButton, x, y);
  } else if (type == QEvent::MouseMove) {
    // During a move button() names no button, so the held state has to come from buttons().
    model_->Image1MouseMove((mouse->buttons() & Qt::LeftButton) != 0, x, y);
  } else if (model_->Image1MouseUp(mouse->button() == Qt::LeftButton, mouse->button() == Qt::RightButton, x, y)) {
    // The model's answer to the release decides whether it also takes the still picture at once.
    GetSimpleImageBtnClick();
  }
  return true;
}

void TRecScreenF::AreaComboBoxChange() { model_->AreaComboBoxChange(AreaComboBox->currentIndex()); }

void TRecScreenF::CancelBtnClick() { reject(); }

void TRecScreenF::GetSimpleImageBtnClick() {
  std::unique_ptr<TObj> part = model_->GetSimpleImage();
  // No picture was made, so the dialog stays open for another try.
  if (!part) return;
  Image1->clear();
  // StillPart takes the ownership; ResultPart is an alias that stays valid when CaptureScreen
  // moves the part on to its caller.
  StillPart = std::move(part);
  ResultPart = StillPart.get();
  accept();
}

void TRecScreenF::RecScreenStartBtnClick() {
  start_->move(x() + width() / 2 - start_->width() / 2, y() + height() / 2 - start_->height() / 2);
  // Returns when the start dialog has closed. Cancelling there rejects this dialog too, so the
  // user does not come back to the selection.
  ShowModalTracked(platform::IdOf(start_));
  if (start_->StartConfirmed != 0)
    OKBtnClick();
  else
    reject();
}

// Reached from the confirmed start dialog, not from the button OKBtn, whose click takes a still
// picture. Without a ParentPart the recording goes under the running root; with neither, or when
// no part results, the dialog stays open.
void TRecScreenF::OKBtnClick() {
  TObj* const parent = ParentPart != nullptr ? ParentPart : RunService().RunningRoot();
  if (parent == nullptr) return;
  // Choices() is read before the recording begins, so a show of the dialog in the meantime, which
  // refills the mouse list, cannot change them.
  TObj* part = model_->RecordScreenSequence(Choices(), *parent);
  if (part == nullptr) return;
  Image1->clear();
  ResultPart = part;
  accept();
}

// --- RecScreenForm ---

void TRecScreenF::HideForm() { hide(); }
void TRecScreenF::ShowForm() { show(); }

void TRecScreenF::LeaveScreen() {
  // The maximized state goes first, because a window manager places a maximized window itself and
  // may ignore the move.
  setWindowState(windowState() & ~Qt::WindowMaximized);
  move(-100000, y());
}

// The first non-empty title saves the original titles, later ones just replace the shown text, and
// an empty one restores the originals. After "A", "B" and "" the titles are those from before "A";
// a second "" does nothing.
void TRecScreenF::SetTitles(const std::string& title) {
  QWidget* board = parentWidget();
  if (title.empty()) {
    if (!titlesKept_) return;
    QGuiApplication::setApplicationDisplayName(appTitle_);
    if (board != nullptr) board->setWindowTitle(boardTitle_);
    titlesKept_ = false;
    return;
  }
  if (!titlesKept_) {
    appTitle_ = QGuiApplication::applicationDisplayName();
    if (board != nullptr) boardTitle_ = board->windowTitle();
    titlesKept_ = true;
  }
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
  if (board != nullptr) board->setWindowTitle(QString::fromStdString(title));
}

void TRecScreenF::ShowAreaIndex(int32_t index) {
  const QSignalBlocker quiet(AreaComboBox);
  AreaComboBox->setCurrentIndex(index);
}

void TRecScreenF::ShowSelection() {
  const platform::Rect& f = model_->Frame;
  Shape2->setGeometry(f.left, f.top, f.Width(), f.Height());
  // The red frame is one pixel larger on each side: a selection from 100 to 200 gets a red widget
  // from 99 to 201. Its two-pixel line covers 99 and 100, and the white line lies on 100.
  Shape1->setGeometry(f.left - 1, f.top - 1, f.Width() + 2, f.Height() + 2);
  // The order of the raises matters: white comes above red, and the OK button above both.
  Shape1->raise();
  Shape2->raise();
  setWindowTitle(QString::fromStdString(model_->Caption));
  OKBtn->move(model_->OkAt.x, model_->OkAt.y);
  OKBtn->setVisible(model_->OkVisible);
  if (model_->OkVisible) OKBtn->raise();
}

TObj* CaptureScreen(TObj& parent, std::unique_ptr<TObj>& loose) {
  TRecScreenF dialog(QApplication::activeWindow());
  dialog.ParentPart = &parent;
  dialog.ShowAreaIndex(0);
  // The desktop is grabbed before the dialog is first shown, so the picture does not contain it.
  dialog.CaptureDesktop();
  ShowModalTracked(platform::IdOf(&dialog));
  TObj* const result = dialog.ResultPart;
  // The still part must leave the dialog before the dialog is destroyed at the end of this
  // function. ResultPart points at the same part, so the return below gives nullptr for a still
  // and the caller gets it just once, in loose.
  loose = std::move(dialog.StillPart);
  dialog.close();
  ProcessMessagesGuarded();
  return loose ? nullptr : result;
}

TObj* WaveMediaServices::ShowScreenCaptureDialog(TObj& target, std::unique_ptr<TObj>& loose) {
  // In player mode there is no capture, and loose is left as it was.
  if (ModeFlags().player) return nullptr;
  return CaptureScreen(target, loose);
}

}  // namespace quillory
