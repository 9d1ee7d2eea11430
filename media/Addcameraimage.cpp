/*
 * Shows a camera's live picture in a dialog and cuts a new picture out of the frame on view. A 100
 * ms timer copies the preview part's frame from the camera client into frame_, unless frozen_ is
 * set, and scales it into Image1. Mouse drags set selection_ in window coordinates, and
 * TakePicture maps that rectangle back to frame pixels. Rows in frame_ run bottom first, so
 * display and cutting both turn them over, and both apply flip_ alike. Hiding the dialog stops the
 * timer and drops the copy, so a picture must be taken before it closes.
 */
#include "media/Addcameraimage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "docfiles/Services.h"
#include "media/Captureimage.h"

namespace quillory {
namespace {

constexpr int kClientWidth = 624;
constexpr int kClientHeight = 442;
constexpr int kPanelHeight = 36;
constexpr int kTickMs = 100;
// Counted in timer ticks: 30 x 100 ms gives the 3 seconds on the button, so it has to change
// together with kTickMs.
constexpr int32_t kCountdownTicks = 30;
// The test is strictly greater, so 12 px across and 16 px down (144 + 256 = 400) starts a drag,
// while 19 px straight down (361) is still a click.
constexpr int kDragThreshold = 399;  // squared: a drag starts past 20 px
constexpr int kOutOfSight = 100000;

QString StillText(const char* text) { return QString::fromUtf8(text); }

std::unique_ptr<TAddCameraImageF>& OwnedStillForm() {
  static std::unique_ptr<TAddCameraImageF> form;
  return form;
}

QPushButton* StillButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(StillText(caption), parent);  // owned by the parent
  b->setObjectName(name);
  return b;
}

}  // namespace

// A selection outline: a dotted rectangle that lets the mouse through to the form.
class SelectionShape final : public QWidget {
 public:
  SelectionShape(QWidget* parent, const char* name, QColor colour, int width)
      : QWidget(parent), colour_(colour), width_(width) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(colour_, width_, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // With a one pixel pen the right and bottom edges would fall just outside the widget, so the
    // rectangle is shrunk by one to keep them visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  QColor colour_;
  int width_;
};

TAddCameraImageF::TAddCameraImageF() {
  setObjectName("AddCameraImageF");
  setWindowTitle(StillText("カメラ画像の取り込み"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(kClientWidth, kClientHeight);
  setMinimumSize(kClientWidth, kClientHeight);
  Image1 = new QLabel(this);  // owned by the form
  Image1->setObjectName("Image1");
  Image1->setScaledContents(true);
  Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
  Image1->move(kOutOfSight, 0);
  Shape1 = new SelectionShape(this, "Shape1", Qt::red, 2);
  Shape2 = new SelectionShape(this, "Shape2", Qt::white, 1);
  Panel1 = new QWidget(this);  // owned by the form
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(kPanelHeight);
  DeviceNoCBox = new QComboBox(Panel1);  // owned by the panel
  DeviceNoCBox->setObjectName("DeviceNoCBox");
  StopBtn = StillButton(Panel1, "StopBtn", "停止");
  StopAfert3seceBtn = StillButton(Panel1, "StopAfert3seceBtn", "３秒後に停止");
  OKBtn2 = StillButton(Panel1, "OKBtn2", "OK");
  OKBtn2->setDefault(true);
  CancelBtn = StillButton(Panel1, "CancelBtn", "キャンセル");
  OKBtn = StillButton(this, "OKBtn", "OK");
  OKBtn->hide();
  auto* bar = new QHBoxLayout(Panel1);  // owned by the panel
  bar->setContentsMargins(4, 4, 4, 4);
  for (QWidget* w : std::initializer_list<QWidget*>{DeviceNoCBox, StopBtn, StopAfert3seceBtn, OKBtn2, CancelBtn})
    bar->addWidget(w);
  auto* column = new QVBoxLayout(this);  // owned by the form
  column->setContentsMargins(0, 0, 0, 0);
  column->addStretch();
  column->addWidget(Panel1);
  UpdateDispTimer.setInterval(kTickMs);
  connect(&UpdateDispTimer, &QTimer::timeout, this, [this] { UpdateDispTimerTimer(); });
  // activated fires for a choice by the user, not for the setCurrentIndex call in FormShow.
  connect(DeviceNoCBox, &QComboBox::activated, this, [this] { DeviceNoCBoxChange(); });
  connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
  connect(StopAfert3seceBtn, &QPushButton::clicked, this, [this] { StopAfert3seceBtnClick(); });
  connect(OKBtn2, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

// The part is detached while it still exists, since preview_ is destroyed after this body.
// CaptureImageF is asked instead of CameraClient, so closing down makes no new client.
TAddCameraImageF::~TAddCameraImageF() {
  UpdateDispTimer.stop();
  if (preview_)
    if (TCaptureImageF* client = CaptureImageF()) client->DetachPart(*preview_, true);
}

int32_t TAddCameraImageF::AreaHeight() const { return height() - kPanelHeight; }

void TAddCameraImageF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TAddCameraImageF::hideEvent(QHideEvent* event) {
  FormHide();
  QDialog::hideEvent(event);
}

// Makes the preview part on first use and later moves the same part between cameras. The low byte
// of kindOptions tells which camera it is on, so asking for the same device again changes nothing.
void TAddCameraImageF::AttachPreview(int32_t device) {
  TCaptureImageF* client = CameraClient();
  if (!client) return;
  if (!preview_) {
    preview_ = TObj::CreateRoot("CameraCapture", kindPicture);
    preview_->kindOptions = static_cast<uint16_t>(device);
    client->AttachPart(*preview_);
    return;
  }
  if ((preview_->kindOptions & 0xFF) == device) return;
  client->DetachPart(*preview_, true);
  preview_->kindOptions = static_cast<uint16_t>(device);
  client->AttachPart(*preview_);
}

void TAddCameraImageF::FormShow() {
  const std::array<int32_t, 4>& words = CameraDefaults();
  const int32_t flags = words[0] == 0 ? kBuiltinCameraFlags : words[0];
  // The two flag bits are independent: 0xC00000 has both and gives 1 + 2 = 3.
  flip_ = ((flags & 0x400000) ? 1 : 0) + ((flags & 0x800000) ? 2 : 0);
  const int32_t device = words[2] & 0xFFFF;
  const std::vector<std::string> devices = TCaptureImageF::ListDevices();
  DeviceNoCBox->clear();
  for (const std::string& item : CameraListItems(devices)) DeviceNoCBox->addItem(QString::fromStdString(item));
  DeviceNoCBox->setCurrentIndex(device < DeviceNoCBox->count() ? device : 0);
  if (device < static_cast<int32_t>(devices.size())) {
    AttachPreview(device);
    busy_ = false;
    UpdateDispTimer.start();
  }
  selection_ = QRect();
  OKBtn->hide();
  frozen_ = false;
  StopBtn->setText(StillText("停止"));
  countdown_ = 0;
  StopAfert3seceBtn->setText(StillText("３秒後に停止"));
}

// With frame_ empty, TakePicture returns nothing until a new frame arrives. preview_ stays
// attached, ready for the next showing.
void TAddCameraImageF::FormHide() {
  UpdateDispTimer.stop();
  frame_.clear();
  frameW_ = frameH_ = 0;
}

// The countdown goes first, so the tick that reaches zero freezes the picture before a newer frame
// can replace the one on view. busy_ turns away a tick that arrives while another is still
// running.
void TAddCameraImageF::UpdateDispTimerTimer() {
  if (busy_) return;
  busy_ = true;
  if (countdown_ > 0) {
    --countdown_;
    // The first tick takes 30 to 29 and shows 2.9. At 0 the toggle in StopBtnClick can only
    // freeze, because frozen_ is false whenever a countdown runs.
    if (countdown_ > 0)
      StopAfert3seceBtn->setText(QString::number(countdown_ / 10) + "." + QString::number(countdown_ % 10) +
                                 StillText(" 秒後に停止"));
    else
      StopBtnClick();
  }
  if (!frozen_) {
    int32_t W = 0, H = 0;
    TCaptureImageF* client = CaptureImageF();
    const uint8_t* pixels = client && preview_ ? client->GetFrame(*preview_, W, H) : nullptr;
    if (!pixels) {
      Image1->move(kOutOfSight, Image1->y());
    } else {
      const size_t bytes = static_cast<size_t>(W) * H * 3;
      // The buffer is renewed when the pixel count changes: 640 x 480 takes 921600 bytes plus 16,
      // and 480 x 640 can reuse them.
      if (W * H != frameW_ * frameH_ || frame_.empty()) frame_.assign(bytes + 16, 0);
      std::memcpy(frame_.data(), pixels, bytes);
      frameW_ = W, frameH_ = H;
      ShowFrameCopy();
    }
  }
  // Done on each tick, so the outlines follow the picture after a resize or a click that cleared
  // the selection.
  if (selection_.isEmpty()) FrameWholePicture();
  busy_ = false;
}

// The frame copy, fitted into the area above the bar and centred, sampled to the preview's size.
void TAddCameraImageF::ShowFrameCopy() {
  const int cw = width(), ch = AreaHeight();
  if (cw <= 0 || ch <= 0 || frameW_ <= 0 || frameH_ <= 0) return;
  const double W = frameW_, H = frameH_;
  int bw, bh;
  // The larger reduction wins. A 640 x 480 frame in a 624 x 406 area has 480 / 406 = 1.18 against
  // 640 / 624 = 1.03, so the height is filled, the width becomes 541 and the left margin (624 -
  // 541) / 2 = 41.
  if (H / ch < W / cw) {
    bw = cw;
    bh = static_cast<int>(H / (W / cw) + 0.5);
  } else {
    bh = ch;
    bw = static_cast<int>(W / (H / ch) + 0.5);
  }
  bw = std::max(bw, 1), bh = std::max(bh, 1);
  const QRect placed((cw - bw) / 2, (ch - bh) / 2, bw, bh);
  if (Image1->geometry() != placed) Image1->setGeometry(placed);
  QImage bitmap(bw, bh, QImage::Format_ARGB32);
  for (int y = 0; y < bh; ++y) {
    const int64_t fy = (flip_ & 2) ? int64_t{y} * frameH_ / bh : int64_t{bh - 1 - y} * frameH_ / bh;
    const uint8_t* row = frame_.data() + static_cast<size_t>(fy) * frameW_ * 3;
    auto* out = reinterpret_cast<uint32_t*>(bitmap.scanLine(y));
    for (int x = 0; x < bw; ++x) {
      const int64_t fx = (flip_ & 1) ? int64_t{bw - 1 - x} * frameW_ / bw : int64_t{x} * frameW_ / bw;
      const uint8_t* p = row + fx * 3;
      out[x] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  }
  Image1->setPixmap(QPixmap::fromImage(bitmap));
}

void TAddCameraImageF::FrameWholePicture() {
  Shape2->setGeometry(Image1->geometry());
  Shape1->setGeometry(Image1->geometry().adjusted(-1, -1, 1, 1));
}

// Clearing the countdown also cancels a delayed stop, which would otherwise toggle the picture
// back to live later.
void TAddCameraImageF::StopBtnClick() {
  frozen_ = !frozen_;
  StopBtn->setText(StillText(frozen_ ? "再開" : "停止"));
  countdown_ = 0;
  StopAfert3seceBtn->setText(StillText("３秒後に停止"));
}

void TAddCameraImageF::StopAfert3seceBtnClick() {
  countdown_ = kCountdownTicks;
  if (frozen_) {
    frozen_ = false;
    StopBtn->setText(StillText("停止"));
  }
}

void TAddCameraImageF::DeviceNoCBoxChange() {
  const int item = DeviceNoCBox->currentIndex();
  if (!preview_ || !CaptureImageF() || item < 0 || item == (preview_->kindOptions & 0xFF)) return;
  AttachPreview(item);
}

// selection_ is kept for now: a drag replaces it, and a plain click clears it in FormMouseUp.
void TAddCameraImageF::FormMouseDown(const QPoint& p) {
  dragging_ = false;
  pressed_ = true;
  pressPoint_ = p;
  OKBtn->hide();
}

void TAddCameraImageF::FormMouseMove(const QPoint& p) {
  if (!pressed_) return;
  const QPoint d = p - pressPoint_;
  // Once set, dragging_ stays set until the next press, so moving back near the start shrinks the
  // selection and does not end the drag.
  if (!dragging_ && d.x() * d.x() + d.y() * d.y() > kDragThreshold) dragging_ = true;
  if (!dragging_) return;
  // Keeps the moving corner out of the button bar and inside the window, since Qt goes on sending
  // moves from outside while a button is held.
  const QPoint clamped(std::clamp(p.x(), 0, width()), std::clamp(p.y(), 0, AreaHeight()));
  selection_ = QRect(pressPoint_, clamped).normalized();
  Shape2->setGeometry(selection_);
  Shape1->setGeometry(selection_.adjusted(-1, -1, 1, 1));
}

void TAddCameraImageF::FormMouseUp(const QPoint&, bool leftButton) {
  if (!leftButton || !pressed_) return;
  pressed_ = false;
  if (dragging_) {
    const QRect outline = Shape1->geometry();
    OKBtn->move(outline.left() + outline.width() - OKBtn->width() + 1, outline.top() + outline.height() - OKBtn->height() + 1);
    OKBtn->show();
    OKBtn->raise();
  } else {
    selection_ = QRect();
  }
}

void TAddCameraImageF::mousePressEvent(QMouseEvent* event) { FormMouseDown(event->position().toPoint()); }
void TAddCameraImageF::mouseMoveEvent(QMouseEvent* event) { FormMouseMove(event->position().toPoint()); }
void TAddCameraImageF::mouseReleaseEvent(QMouseEvent* event) {
  FormMouseUp(event->position().toPoint(), event->button() == Qt::LeftButton);
}

// The area in frame columns and rows (rows counted from the top of the picture). With the left-right
// flip the preview shows the frame mirrored, so the area is the mirror of the selection's columns: the
// picture is then exactly the framed area, mirrored.
std::unique_ptr<TImg> TAddCameraImageF::TakePicture() const {
  if (frame_.empty() || frameW_ <= 0 || frameH_ <= 0) return nullptr;
  const int64_t W = frameW_, H = frameH_;
  int64_t left = 0, top = 0, right = W, bottom = H;
  if (!selection_.isEmpty()) {
    const QRect shown = Image1->geometry();
    if (shown.width() <= 0 || shown.height() <= 0) return nullptr;
    // Window to frame coordinates, rounded: with the picture at x 41, 541 wide, and a frame 640
    // wide, x 141 gives 100 * 640 / 541 = 118 and x 341 gives 355.
    const auto mapX = [&](int x) { return static_cast<int64_t>(std::trunc((x - shown.left()) * double(W) / shown.width() + 0.5)); };
    const auto mapY = [&](int y) { return static_cast<int64_t>(std::trunc((y - shown.top()) * double(H) / shown.height() + 0.5)); };
    const int64_t x0 = mapX(selection_.left()), x1 = mapX(selection_.left() + selection_.width());
    // Mirroring swaps the edges too: columns 118 to 355 of 640 become 640 - 355 = 285 to 640 - 118
    // = 522, so left stays below right.
    left = (flip_ & 1) ? W - x1 : x0;
    right = (flip_ & 1) ? W - x0 : x1;
    top = mapY(selection_.top());
    bottom = mapY(selection_.top() + selection_.height());
    // A selection may reach into the margins beside the picture. Clipping keeps the copy loops
    // inside frame_, and an area wholly in a margin comes out empty and gives no picture.
    left = std::max<int64_t>(left, 0), top = std::max<int64_t>(top, 0);
    right = std::min(right, W), bottom = std::min(bottom, H);
  }
  if (right <= left || bottom <= top) return nullptr;
  auto picture = std::make_unique<TImg>(static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top));
  for (int32_t r = 0; r < picture->height(); ++r) {
    const int64_t q = top + r;
    // q counts from the top as displayed, so with H 480 an unflipped frame starts at row 479 and
    // is read backwards.
    const int64_t fy = (flip_ & 2) ? q : H - 1 - q;
    const uint8_t* row = frame_.data() + static_cast<size_t>(fy) * W * 3;
    uint32_t* out = picture->Row(r);
    for (int32_t c = 0; c < picture->width(); ++c) {
      const int64_t fx = (flip_ & 1) ? right - 1 - c : left + c;
      const uint8_t* p = row + fx * 3;
      out[c] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  }
  return picture;
}

// TakePicture has to run before accept, which hides the dialog and so empties frame_ through
// FormHide. Without a picture the dialog still closes and nothing is offered.
void TAddCameraImageF::OKBtnClick() {
  const std::unique_ptr<TImg> picture = TakePicture();
  if (picture) {
    std::unique_ptr<TObj> part;
    DocfilesService().MakePicturePart(*picture, part);
    // The panel inserts copies; the part made here is only their model.
    if (part) DocfilesService().ShowPastePanel(*part, false);
  }
  accept();
}

// Null until MakeAddCameraImageF has run, and again after FreeAddCameraImageF.
TAddCameraImageF* AddCameraImageF() { return OwnedStillForm().get(); }

TAddCameraImageF& MakeAddCameraImageF() {
  if (!OwnedStillForm()) OwnedStillForm() = std::make_unique<TAddCameraImageF>();
  return *OwnedStillForm();
}

void FreeAddCameraImageF() { OwnedStillForm().reset(); }

}  // namespace quillory
