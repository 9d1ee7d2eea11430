#include "platform/qt/Progressform.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "platform/Textengine.h"

namespace quillory::platform {
namespace {

const char kFontName[] = "ＭＳ Ｐゴシック";
constexpr int kFontPixels = 12;
const char kBarHint[] = "おおよその進行具合を示します。";
// The backslash and the "n" stay two characters: the hint windows break the line there.
const char kCancelHint[] =
    "キャンセルボタン\\n処理を中断します。ボタンを押してから実際に中断されるまでに時間がかかる場合もあります"
    "。";

// The progress text on one line: a text longer than the line shows its start and its end around an
// ellipsis, so that a file name keeps its folder's start and its own name.
class ProgressLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    const QSize whole = QLabel::sizeHint();
    return {std::min(whole.width(), width()), whole.height()};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
  }
};

// The height a line of the label's text takes as the label lays it out.
int LineHeight(const QLabel& label) {
  return label.fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft, QStringLiteral("中")).height();
}

}  // namespace

TProgressF::TProgressF()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      Label1(new ProgressLabel(this)),  // the children are owned by the window
      ProgressBar1(new QProgressBar(this)),
      CancelBtn(new QPushButton(QString::fromUtf8("中断"), this)) {
  setObjectName("ProgressF");
  resize(247, 95);
  QFont font(QString::fromStdString(FontFamilyFor(kFontName)));
  font.setPixelSize(kFontPixels);
  setFont(font);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);

  Label1->setObjectName("Label1");
  // As tall as a line of the form's font, which may be more than the designed 12 pixels.
  Label1->setGeometry(16, 8, 217, std::max(12, LineHeight(*Label1)));

  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(40, 32, 169, 25);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);  // a smooth bar without a figure
  ProgressBar1->setToolTip(QString::fromUtf8(kBarHint));

  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(88, 64, 75, 25);
  CancelBtn->setToolTip(QString::fromUtf8(kCancelHint));
  CancelBtn->setAutoDefault(false);  // Enter does not press it; only Esc and a click do
  CancelBtn->setEnabled(false);
  CancelBtn->hide();
  connect(CancelBtn, &QPushButton::clicked, this, &TProgressF::CancelBtnClick);
}

void TProgressF::FormShow(const Rect& workArea) {
  show();  // the window system tells the frame only once the window is shown
  if (outerHeight_ > 0) SetOuterHeight(outerHeight_);
  const QRect outer = frameGeometry();
  // Integer division truncates toward zero, as the placement has always done.
  move((workArea.left + workArea.right) / 2 - outer.width() / 2,
       (workArea.top + workArea.bottom) / 2 - outer.height() / 2);
  // The window carries the stay-on-top flag from its creation; raising it puts it first in that band,
  // above a board window that stays on top too, and above every other window when the board does not.
  raise();
}

void TProgressF::CancelBtnClick() { CancelBtn->setEnabled(false); }

void TProgressF::SetOuterHeight(int height) {
  outerHeight_ = height;
  const int frame = frameGeometry().height() - geometry().height();
  resize(width(), height - frame);
}

void TProgressF::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (CancelBtn->isVisible() && CancelBtn->isEnabled()) CancelBtn->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace quillory::platform
