/*
 * Lays a half-transparent frameless window over the screen for the user to move and size, and
 * makes a picture part of what lies beneath it. CutScreen runs it modally and takes ResultPart
 * out. The mouse handlers pass pointer positions to cutter_, which works out the rectangle that
 * becomes the window's new geometry. The OK button hides the window, lets the screen settle and
 * grabs the place where it stood. ResultPart is set just after a successful grab, so closing the
 * window in another way yields a null part.
 */
#include "media/Recscreenbycutterf.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Procutil.h"
#include "core/Progress.h"
#include "core/Screengrab.h"
#include "parts/Imageobj.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kCutterWidth = 320, kCutterHeight = 240, kCutterHandleSide = 50;
constexpr int32_t kCutterButtonWidth = 100, kCutterButtonHeight = 50;
constexpr int32_t kCutterAlpha = 128;

// Screen coordinates are needed because the window moves during the drag; a position relative to
// it would shift along with it.
platform::Point CutterPointer(const QMouseEvent& event) {
  const QPoint at = event.globalPosition().toPoint();
  return {at.x(), at.y()};
}

// A corner mark: two strokes along the corner's edges, drawn on nothing, so the cyan shows around it.
QPixmap CutterHandleArtwork(CutterHandle corner) {
  QPixmap picture(kCutterHandleSide, kCutterHandleSide);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QPen(QColor(0, 64, 160), 6, Qt::SolidLine, Qt::SquareCap));
  const bool left = corner == CutterHandle::LT || corner == CutterHandle::LB;
  const bool top = corner == CutterHandle::LT || corner == CutterHandle::RT;
  // The pen is 6 wide, so its centre keeps 3 pixels from the left or top edge and lies at 46 of 50
  // on the far side; the strokes then stay within the picture.
  const int x = left ? 3 : kCutterHandleSide - 4, y = top ? 3 : kCutterHandleSide - 4;
  const int reach = kCutterHandleSide - 10;
  painter.drawLine(x, y, left ? x + reach : x - reach, y);
  painter.drawLine(x, y, x, top ? y + reach : y - reach);
  return picture;
}

// A corner handle: its button presses, moves and releases go to the cutter as the handle's.
class CutterCorner final : public QLabel {
 public:
  CutterCorner(TRecScreenByCutterF& cutter, const char* name, CutterHandle corner)
      : QLabel(&cutter), cutter_(cutter), corner_(corner) {
    setObjectName(name);
    setFixedSize(kCutterHandleSide, kCutterHandleSide);
    setPixmap(CutterHandleArtwork(corner));
    // The left top and right bottom corners lie on the same diagonal and share a cursor; the other
    // two take the opposite one.
    setCursor(corner == CutterHandle::LT || corner == CutterHandle::RB ? Qt::SizeFDiagCursor
                                                                       : Qt::SizeBDiagCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { cutter_.ImageRBMouseDown(CutterPointer(*event)); }
  // Qt sends moves just while a button is held unless mouse tracking is on. The corner goes along
  // because it decides which edges follow the pointer.
  void mouseMoveEvent(QMouseEvent* event) override {
    cutter_.ImageRBMouseMove(corner_, CutterPointer(*event));
  }
  void mouseReleaseEvent(QMouseEvent*) override { cutter_.ImageRBMouseUp(); }

 private:
  TRecScreenByCutterF& cutter_;
  CutterHandle corner_;
};

}  // namespace

TRecScreenByCutterF::TRecScreenByCutterF(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setMinimumSize(ScreenCutter::kMinWidth, ScreenCutter::kMinHeight);
  resize(kCutterWidth, kCutterHeight);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::cyan);
  setPalette(colours);
  setAutoFillBackground(true);
  // An opacity of 128 / 255, about one half, lets the user see what is being framed.
  setWindowOpacity(kCutterAlpha / 255.0);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->geometry();
    // Centred on the primary screen: at 1920 x 1080 and origin 0,0 the window goes to 800,420.
    move(desk.left() + (desk.width() - kCutterWidth) / 2, desk.top() + (desk.height() - kCutterHeight) / 2);
  }

  // The handles and the button are children of the dialog, which deletes them; the pointers must
  // not be deleted by hand.
  ImageLT = new CutterCorner(*this, "ImageLT", CutterHandle::LT);
  ImageRT = new CutterCorner(*this, "ImageRT", CutterHandle::RT);
  ImageLB = new CutterCorner(*this, "ImageLB", CutterHandle::LB);
  ImageRB = new CutterCorner(*this, "ImageRB", CutterHandle::RB);
  OKBtn =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QString::fromUtf8("取り込み"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setFixedSize(kCutterButtonWidth, kCutterButtonHeight);
  QFont bold = OKBtn->font();
  bold.setBold(true);
  bold.setPixelSize(15);
  OKBtn->setFont(bold);
  OKBtn->setToolTip(QString::fromUtf8("OKボタン（静止画像取り込み）"));
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  // Needed here because Qt holds back the resize event of a hidden widget until it is shown. That
  // also means the handles exist by the time resizeEvent places them.
  PlaceHandles();
  CentreOKBtn();
  HiddenForms.Hide(this);
}

TRecScreenByCutterF::~TRecScreenByCutterF() = default;

void TRecScreenByCutterF::FormShow() {
  CentreOKBtn();
  raise();
}

// The bounds at the press are handed over with the pointer, as the starting point from which the
// drag's rectangles are worked out.
void TRecScreenByCutterF::FormMouseDown(platform::Point pointer) { cutter_.Press(pointer, Bounds()); }

void TRecScreenByCutterF::FormMouseMove(platform::Point pointer) {
  if (!cutter_.dragging()) return;
  // Dragging the body changes the place alone, so just the corner of the rectangle is used and the
  // size is left as it is.
  const platform::Rect r = cutter_.DraggedBounds(CutterHandle::Body, pointer);
  move(r.left, r.top);
}

void TRecScreenByCutterF::FormMouseUp() { cutter_.Release(); }

void TRecScreenByCutterF::ImageRBMouseDown(platform::Point pointer) { FormMouseDown(pointer); }

void TRecScreenByCutterF::ImageRBMouseMove(CutterHandle handle, platform::Point pointer) {
  if (!cutter_.dragging()) return;
  const platform::Rect r = cutter_.DraggedBounds(handle, pointer);
  // A corner can change both place and size, so they are set in one step. The resize event moves
  // the handles but not the button, which is why the button is centred next.
  setGeometry(r.left, r.top, r.Width(), r.Height());
  CentreOKBtn();
}

void TRecScreenByCutterF::ImageRBMouseUp() { FormMouseUp(); }

void TRecScreenByCutterF::OKBtnClick() {
  // Size and place are read while the window is still up, as they tell the grab where to look once
  // it is hidden.
  const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
  const QPoint at = pos();
  // The rectangle leaves the screen first: the picture is what lies under it, not the cyan.
  setWindowOpacity(0.0);
  hide();
  // Hiding does not clear the screen at once; a grab without this pause could still catch the
  // window.
  LetScreenSettle();
  std::unique_ptr<TObj> part = TObj::CreateRoot("Image", kindPicture);
  part->SetSizeCentered(w, h, nullptr);
  TImg picture(w, h);
  if (!GrabScreenInto(at.x(), at.y(), picture)) {
    // A picture of nothing would pass for the screen; the user sees that nothing came instead.
    LogMessage("The screen cutter could not read the screen");
    close();
    return;
  }
  // The cast is unchecked and relies on a part created with kindPicture carrying TImageObjData;
  // change the kind and the cast together.
  static_cast<TImageObjData&>(*part->kindData).SetPageImage(0, &picture, nullptr);
  // Handed over last, so that a non-null ResultPart means a finished picture.
  ResultPart = std::move(part);
  close();
}

void TRecScreenByCutterF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TRecScreenByCutterF::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceHandles();
}

void TRecScreenByCutterF::mousePressEvent(QMouseEvent* event) { FormMouseDown(CutterPointer(*event)); }
void TRecScreenByCutterF::mouseMoveEvent(QMouseEvent* event) { FormMouseMove(CutterPointer(*event)); }
void TRecScreenByCutterF::mouseReleaseEvent(QMouseEvent*) { FormMouseUp(); }

void TRecScreenByCutterF::CentreOKBtn() {
  const platform::Point at = CentredButton(Bounds(), OKBtn->width(), OKBtn->height());
  OKBtn->move(at.x, at.y);
}

// The handles keep to their corners as the cutter changes size.
void TRecScreenByCutterF::PlaceHandles() {
  // The corners' offsets from the far edges: a window of 320 x 240 gives 270 and 190.
  const int right = width() - kCutterHandleSide, bottom = height() - kCutterHandleSide;
  ImageLT->move(0, 0);
  ImageRT->move(right, 0);
  ImageLB->move(0, bottom);
  ImageRB->move(right, bottom);
}

platform::Rect TRecScreenByCutterF::Bounds() const {
  const QRect g = geometry();
  // Worked out from the width and height because QRect::right() and bottom() are one less than
  // left + width and top + height, while this rectangle's edges are exclusive.
  return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

std::unique_ptr<TObj> CutScreen() {
  // Widgets need a QApplication; under a plain core or GUI application there is no dialog to show
  // and the result is null.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  TRecScreenByCutterF cutter(platform::WidgetOf(ShellService().BoardWindowHandle()));
  ShowModalTracked(platform::IdOf(&cutter));
  // Moved out before the dialog is destroyed at the end of the function, which would take the part
  // with it.
  std::unique_ptr<TObj> taken = std::move(cutter.ResultPart);
  cutter.close();
  // Lets the pending events of the closing window run before the caller goes on.
  ProcessMessagesGuarded();
  return taken;
}

}  // namespace quillory
