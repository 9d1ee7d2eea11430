/*
 * Builds and runs a colour dialog with a sample grid, RGB and HSB pictures, numeric boxes and an
 * eyedropper. It works in two modes: EditColor edits one number that is written back on OK, and
 * EditPartColors edits the colours and transparency of a board part through targets_. Input from
 * these controls ends in SetTargetColor, which updates current_, redraws the visible page and, in
 * part mode, writes to the chosen target; the colour is then read back, so the display shows what
 * the target holds. A prepare call must come before showing, because showEvent copies the part's
 * state and hideEvent restores it.
 */
#include "dialogs/Coloreditdialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "core/Msgbox.h"
#include "dialogs/Colortargets.h"
#include "dialogs/Dialogform.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Cursors.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr uint32_t kButtonFace = 0xFF00000F;  // the system's button-face colour
// Exclusive upper bound for a sample index: 0 to 255 are real samples, and selectedSample_ must
// lie below it before it indexes ColorSamples().
constexpr int32_t kNoSample = 256;
// Shared by the sample grid and both picture views, so the panel at x 140 clears each of them by 4
// pixels.
constexpr int32_t kPictureWidth = 136, kPictureHeight = 125;
// The pages in the page control's order and the last-page numbers they stand for.
constexpr int32_t kPageOrder[3] = {kSamplePage, kRgbPage, kHsbPage};

// The top byte is forced to 0xFF, so a value with other bits up there, such as 0x80FFFFFF, still
// paints as opaque white.
QColor QtColor(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u)); }

// The inverse of kPageOrder. It is needed because page numbers and tab positions differ, and the
// swatch arrays are indexed by tab.
int32_t TabOfPage(int32_t page) {
  for (int32_t tab = 0; tab < 3; ++tab)
    if (kPageOrder[tab] == page) return tab;
  // A number that is no known page falls back to the last tab, HSB.
  return 2;
}

// Row order of the three boxes on both the RGB page and the sample page.
const ColorBox kRgbBoxes[3] = {ColorBox::Red, ColorBox::Green, ColorBox::Blue};
// The depth buttons of the RGB and the HSB page.
const char* const kDepthCaptions[2][3] = {{"赤", "緑", "青"}, {"色相", "彩度", "明度"}};
constexpr int32_t kDepthButtonWidth = 44;

// The pixels the widest depth button's caption needs beyond the form's 44 in this font: the picture
// pages, and with them the dialog, are that much wider.
int32_t DepthCaptionExtra() {
  // Starting at the design width keeps the result from going negative. If the widest caption needs
  // 52 pixels the result is 8, and the controls to the right of the depth buttons move by 8.
  int32_t width = kDepthButtonWidth;
  for (const auto& captions : kDepthCaptions)
    for (const char* caption : captions)
      width = std::max(width, QRadioButton(QString::fromUtf8(caption)).sizeHint().width());
  return width - kDepthButtonWidth;
}
const ColorBox kHsbBoxes[3] = {ColorBox::Hue, ColorBox::Saturation, ColorBox::Brightness};

}  // namespace

// A colour square; a press on it is reported.
class ColorSwatch final : public QWidget {
 public:
  ColorSwatch(QWidget* parent, const char* name, const char* hint) : QWidget(parent) {
    setObjectName(name);
    setToolTip(QString::fromUtf8(hint));
  }
  void SetColor(uint32_t rgb) {
    // painted_ lets the first call through even for black, which equals the initial colour_; later
    // calls with the same colour cost no repaint.
    if (rgb == colour_ && painted_) return;
    colour_ = rgb;
    painted_ = true;
    update();
  }
  uint32_t Color() const { return colour_; }
  // May stay empty, as it does for the current-colour swatch, where a press then does nothing.
  std::function<void()> pressed;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QtColor(colour_));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent*) override {
    if (pressed) pressed();
  }

 private:
  uint32_t colour_ = 0;
  bool painted_ = false;
};

// An RGB or HSB picture: its pixels, marker and pointer come from the picker model.
class ColorPictureView final : public QWidget {
 public:
  ColorPictureView(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(name);
    // Without tracking, Qt sends moves only while a button is down; PictureMouseMove uses the
    // moves without a button to end a stale drag.
    setMouseTracking(true);
  }
  // Composes the finished image once, with marker and pointer drawn in, so paintEvent merely
  // copies it. The pixels must hold width times height entries, stored row by row.
  void SetPicture(PickerPicture picture) {
    picture_ = std::move(picture);
    QImage image(picture_.width, picture_.height, QImage::Format_RGB32);
    // Rows are copied one at a time through scanLine, so the copy does not depend on how QImage
    // lays out its lines.
    for (int32_t y = 0; y < picture_.height; ++y)
      std::copy_n(picture_.pixels.data() + static_cast<size_t>(y) * picture_.width, picture_.width,
                  reinterpret_cast<uint32_t*>(image.scanLine(y)));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    // A black ring of radius 8 around a white one of radius 7 keeps the marker visible on both
    // dark and light colours.
    p.setPen(Qt::black);
    p.drawEllipse(QPoint(picture_.markerX, picture_.markerY), 8, 8);
    p.setPen(Qt::white);
    p.drawEllipse(QPoint(picture_.markerX, picture_.markerY), 7, 7);
    // The triangle sits just right of the plane with its tip pointing away from it. With a plane
    // width of 100 and pointerY 40 the corners are (101, 36), (109, 40) and (101, 44).
    const int32_t w = picture_.PlaneWidth(), t = picture_.pointerY;
    const QPoint pointer[3] = {{w + 1, t - 4}, {w + 9, t}, {w + 1, t + 4}};
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(pointer, 3);
    image_ = image;
    update();
  }
  const QImage& Image() const { return image_; }
  std::function<void(int32_t, int32_t)> pressed;
  std::function<void(int32_t, int32_t, bool)> moved;
  std::function<void()> released;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && pressed) pressed(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Reports the left button's state with each move, because the dialog and not the view decides
    // whether a drag is running.
    if (moved) moved(e->position().toPoint().x(), e->position().toPoint().y(), (e->buttons() & Qt::LeftButton) != 0);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (released) released();
  }

 private:
  PickerPicture picture_;
  QImage image_;
};

// The sample grid: owner-drawn cells of the process-wide samples.
class ColorSampleGrid final : public QWidget {
 public:
  explicit ColorSampleGrid(QWidget* parent) : QWidget(parent) { setObjectName("DrawGrid1"); }
  SampleGridSize grid;
  // Index of the cell drawn with the focus frame; -1 matches no cell, so none is framed.
  int32_t focused = -1;
  std::function<void(int32_t)> selected;
  std::function<void()> doubleClicked;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int32_t i = 0; i < grid.columns * grid.rows; ++i) {
      // Cells are numbered row by row: with 10 columns, index 23 is column 3 of row 2. The pitch
      // sets the spacing, while the painted square is 10 by 10.
      const QRect cell((i % grid.columns) * kSampleCellPitch, (i / grid.columns) * kSampleCellPitch, 10, 10);
      p.fillRect(cell, QtColor(SampleColor(i)));
      if (i != focused) continue;
      // Three nested frames in white, gray and black make the chosen cell stand out whatever its
      // own colour is.
      p.setBrush(Qt::NoBrush);
      p.setPen(Qt::white);
      p.drawRect(cell.adjusted(0, 0, -1, -1));
      p.setPen(Qt::gray);
      p.drawRect(cell.adjusted(1, 1, -2, -2));
      p.setPen(Qt::black);
      p.drawRect(cell.adjusted(2, 2, -3, -3));
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    const int32_t index = SampleIndexAt(grid, e->position().toPoint().x(), e->position().toPoint().y());
    // A negative index means the press hit no cell and is ignored.
    if (index >= 0 && selected) selected(index);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (doubleClicked) doubleClicked();
  }
};

namespace {

// Takes the mouse while the eyedropper samples; the pointer's moves and the release come here.
class SpoidCapture final : public QWidget {
 public:
  // The widget is a single pixel and works through mouse capture, not through its area. Its
  // enabled state doubles as the flag that sampling is running, so it starts disabled.
  SpoidCapture(QWidget* parent, TColorEditDialogF& dialog) : QWidget(parent), dialog_(dialog) {
    setObjectName("SpoidPanel");
    setGeometry(0, 0, 1, 1);
    setMouseTracking(true);
    setEnabled(false);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    // Global coordinates are needed, since captured events mostly come from outside this one-pixel
    // widget and often from outside the dialog.
    const QPoint at = e->globalPosition().toPoint();
    dialog_.SpoidPanelMouseMove(at.x(), at.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPoint at = e->globalPosition().toPoint();
    dialog_.SpoidPanelMouseUp(e->button() == Qt::LeftButton, at.x(), at.y());
  }

 private:
  TColorEditDialogF& dialog_;
};

// A numeric box at row y of a page's panel; on the sample page a plain label names it, on the picture
// pages the depth radio button beside it does.
QLineEdit* AddBox(QWidget& panel, const char* name, const char* label, int32_t x, int32_t y) {
  // A null label adds nothing, which leaves the space at the left free for the depth radio button.
  if (label != nullptr) (new QLabel(QString::fromUtf8(label), &panel))->setGeometry(4, y + 2, 40, 17);
  auto* edit = new QLineEdit(&panel);
  edit->setObjectName(name);
  edit->setGeometry(x, y, 26, 21);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

}  // namespace

// extraWidth_ is set in the initialiser list because BuildPage and BuildPartControls read it for
// their geometry.
TColorEditDialogF::TColorEditDialogF(QWidget* owner) : QDialog(owner), extraWidth_(DepthCaptionExtra()) {
  setObjectName("ColorEditDialogF");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setToolTip(QString::fromUtf8(
      "色の設定\n文字、画像、図形やグラフ等の色の設定を行ないます。複数種類の設定がある場合は対象を選択してから色の設定を行います。"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setGeometry(1, 0, 226 + extraWidth_, 154);
  PageControl1->setToolTip(QString::fromUtf8("色ｻﾝﾌﾟﾙの選択による色の設定です。"));
  PalColorSheet = BuildPage(kSamplePage);
  RgbSheet = BuildPage(kRgbPage);
  HsbSheet = BuildPage(kHsbPage);
  PageControl1->addTab(PalColorSheet, QString::fromUtf8("色ｻﾝﾌﾟﾙ"));
  PageControl1->addTab(RgbSheet, QString::fromUtf8("RGB"));
  PageControl1->addTab(HsbSheet, QString::fromUtf8("HSB"));
  // Connected after the tabs are added, since QTabWidget already emits currentChanged when the
  // first tab goes in. Giving the tab widget the focus keeps it out of the new page's edit boxes.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    PageControl1Change();
    PageControl1->setFocus();
  });
  SpoidPanel = new SpoidCapture(this, *this);
  BuildPartControls();
  OKBtn = new QPushButton(QString::fromUtf8("OK"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setGeometry(118, 156, 47, 25);
  CancelBtn = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(167, 156, 58, 25);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  // Push buttons in a QDialog are auto-default, which would let Enter pick one of these two as the
  // default button; switching it off keeps Enter for the boxes.
  OKBtn->setAutoDefault(false);
  CancelBtn->setAutoDefault(false);
  resize(387 + extraWidth_, 189);
  ConstrainWindowPos(*this);
}

TColorEditDialogF::~TColorEditDialogF() = default;

// Creates one page: the grid or picture on the left, and a panel with swatches, eyedropper button
// and three numeric boxes on the right. The widgets are stored in members as it goes, and
// RefreshVisiblePage relies on all three pages having been built.
QWidget* TColorEditDialogF::BuildPage(int32_t page) {
  auto* sheet = new QWidget;
  const char* sheetNames[3] = {"RgbSheet", "PalColorSheet", "HsbSheet"};
  sheet->setObjectName(sheetNames[page]);
  // Two numberings meet here. The page number selects the sheet and box names, listed as RGB,
  // samples, HSB, while index is the tab position, samples, RGB, HSB, and selects the swatches and
  // eyedropper buttons.
  const int32_t index = page == kSamplePage ? 0 : page == kRgbPage ? 1 : 2;
  if (page == kSamplePage) {
    DrawGrid1 = new ColorSampleGrid(sheet);
    DrawGrid1->setGeometry(0, 0, kPictureWidth, kPictureHeight);
    DrawGrid1->selected = [this](int32_t i) { SelectSample(i); };
    DrawGrid1->doubleClicked = [this] {
      QMenu menu(this);
      menu.setObjectName("PopupMenu1");
      QAction* set = menu.addAction(QString::fromUtf8("サンプルの色をｽﾎﾟｲﾄﾞで変更(&S)"));
      set->setObjectName("SettColorSampleMItem");
      QAction* reset = menu.addAction(QString::fromUtf8("サンプルの色を全て標準に戻す(&R)"));
      reset->setObjectName("ResetColorSampleMItem");
      // Hints are held back while the menu is open, and exec blocks until it closes, so the two
      // calls stay paired.
      ShellService().SuspendHints(true);
      // The offset puts the menu's corner up and left of the pointer. A dismissed menu returns
      // null, which matches neither action below.
      QAction* chosen = menu.exec(QCursor::pos() - QPoint(8, 8));
      ShellService().SuspendHints(false);
      if (chosen == set) GetColorBtnClick();
      if (chosen == reset) ResetColorSampleMItemClick();
    };
  } else {
    auto* view = new ColorPictureView(sheet, page == kRgbPage ? "RgbImage" : "HsbImage");
    view->setGeometry(0, 0, kPictureWidth, kPictureHeight);
    const bool rgb = page == kRgbPage;
    // A real press passes replay as false, so that PictureMouseDown decides afresh whether it hit
    // the plane or the bar.
    view->pressed = [this, rgb](int32_t x, int32_t y) { PictureMouseDown(rgb, x, y, false); };
    view->moved = [this, rgb](int32_t x, int32_t y, bool left) { PictureMouseMove(rgb, x, y, left); };
    view->released = [this] { PictureMouseUp(); };
    (rgb ? RgbImage : HsbImage) = view;
  }
  auto* panel = new QWidget(sheet);
  panel->setGeometry(140, 0, 82 + extraWidth_, 125);
  static const char* const kCurrentNames[3] = {"Image1", "Image2", "Image3"};
  static const char* const kOldNames[3] = {"OldColorShape1", "OldColorShape2", "OldColorShape3"};
  static const char* const kSpoidNames[3] = {"GetColorBtn1", "GetColorBtn2", "GetColorBtn3"};
  auto* currentSwatch = new ColorSwatch(panel, kCurrentNames[index], "現在の色");
  currentSwatch->setGeometry(4, 2, 30, 20);
  auto* oldSwatch = new ColorSwatch(panel, kOldNames[index], "設定前の色");
  oldSwatch->setGeometry(34, 2, 22, 21);
  oldSwatch->pressed = [this] { OldColorShapeMouseDown(); };
  // Indexed by tab position, the same index SetSwatches and SampleScreenColor derive with
  // TabOfPage.
  CurrentSwatches[static_cast<size_t>(index)] = currentSwatch;
  OldColorShapes[static_cast<size_t>(index)] = oldSwatch;
  auto* spoid = new QToolButton(panel);
  spoid->setObjectName(kSpoidNames[index]);
  spoid->setGeometry(58, 2, 22, 21);
  spoid->setText(QString::fromUtf8("✎"));
  spoid->setCheckable(true);
  spoid->setToolTip(QString::fromUtf8(
      "色の所得\n色をｽﾎﾟｲﾄﾞで取りこみます。選択中の色ｻﾝﾌﾟﾙの色も変わります。ｽﾎﾟｲﾄﾞを選んでからﾏｳｽのボタンを押しながらﾄﾞﾗｯｸﾞして離すことで別ｱﾌﾟﾘｹｰｼｮﾝからの色も所得も可能です。"));
  connect(spoid, &QToolButton::clicked, this, [this] { GetColorBtnClick(); });
  GetColorBtns[static_cast<size_t>(index)] = spoid;
  static const char* const kBoxNames[3][3] = {{"RedEdit", "GreenEdit", "BlueEdit"},
                                              {"PalREdit", "PalGEdit", "PalBEdit"},
                                              {"HEdit", "SEdit", "BEdit"}};
  static const char* const kUpDownNames[3][3] = {{"UpDownRed", "UpDownGreen", "UpDownBlue"},
                                                 {"UpDownPalR", "UpDownPalG", "UpDownPalB"},
                                                 {"UpDownH", "UpDownS", "UpDownB"}};
  static const char* const kLabels[3] = {"R", "G", "B"};
  std::array<QLineEdit*, 3>& edits = page == kSamplePage ? PalEdits : page == kRgbPage ? RgbEdits : HsbEdits;
  for (int32_t i = 0; i < 3; ++i) {
    QLineEdit* edit = AddBox(*panel, kBoxNames[page][i], page == kSamplePage ? kLabels[i] : nullptr,
                             kDepthButtonWidth + extraWidth_, 28 + 24 * i);
    const ColorBox box = page == kHsbPage ? kHsbBoxes[i] : kRgbBoxes[i];
    edits[static_cast<size_t>(i)] = edit;
    // The event filter receives just the widget, so the box's meaning travels with it as a
    // property.
    edit->setProperty("colorBox", static_cast<int>(box));
    edit->installEventFilter(this);
    // This handles leaving the box. Enter is applied in eventFilter, which swallows the key, so it
    // is not applied a second time here.
    connect(edit, &QLineEdit::editingFinished, this, [this, box, edit] {
      if (!upDownGuard_) ApplyBox(box, *edit);
    });
    // The up-down: one step past the box's number, within its range, then the box applied.
    for (int32_t step : {1, -1}) {
      auto* arrow = new QToolButton(panel);
      arrow->setObjectName(QString::fromUtf8(kUpDownNames[page][i]) + (step > 0 ? "Up" : "Down"));
      arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
      // The two arrows share the height of the row: in row 1 the upper one starts at y 52 and the
      // lower one at y 62.
      arrow->setGeometry(70 + extraWidth_, 28 + 24 * i + (step > 0 ? 0 : 10), 12, 10);
      connect(arrow, &QToolButton::clicked, this, [this, box, edit, step] { StepBox(box, *edit, step); });
    }
  }
  if (page != kSamplePage) {
    static const char* const kDepthNames[2][3] = {{"RedRBtn", "GreenRBtn", "BlueRBtn"}, {"HRBtn", "SRBtn", "BRBtn"}};
    std::array<QRadioButton*, 3>& depth = page == kRgbPage ? RgbDepthBtns : HsbDepthBtns;
    for (int32_t i = 0; i < 3; ++i) {
      auto* button = new QRadioButton(QString::fromUtf8(kDepthCaptions[page == kHsbPage][i]), panel);
      button->setObjectName(kDepthNames[page == kHsbPage][i]);
      button->setGeometry(0, 29 + 24 * i, kDepthButtonWidth + extraWidth_, 19);
      // The first channel starts as the depth axis. The buttons of one page exclude one another
      // through their common panel, so the RGB and HSB pages keep separate choices.
      button->setChecked(i == 0);
      connect(button, &QRadioButton::clicked, this, [this] { RefreshVisiblePage(); });
      depth[static_cast<size_t>(i)] = button;
    }
  }
  return sheet;
}

// Creates the controls used in part mode and leaves them hidden; EditPartColors shows them and
// EditColor hides them again.
void TColorEditDialogF::BuildPartControls() {
  TargetGroupBox = new QGroupBox(this);
  TargetGroupBox->setObjectName("TargetGroupBox");
  TargetGroupBox->setGeometry(230 + extraWidth_, 2, 93, 152);
  static const int32_t kTops[8] = {3, 22, 40, 58, 76, 94, 112, 131};
  for (int32_t i = 0; i < 8; ++i) {
    auto* button = new QRadioButton(TargetGroupBox);
    button->setObjectName(QString("TragetRBtn%1").arg(i + 1));
    button->setGeometry(4, kTops[i], 86, 18);
    button->setProperty("tag", i);
    // toggled fires for the button switched off as well as the one switched on, and also for
    // setChecked from code; reacting to "on" handles one change once.
    connect(button, &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) TargetRBtnClick(i);
    });
    TargetRBtns[static_cast<size_t>(i)] = button;
  }
  TrRateGroupBox = new QGroupBox(QString::fromUtf8("透明度"), this);
  TrRateGroupBox->setObjectName("TrRateGroupBox");
  TrRateGroupBox->setGeometry(325 + extraWidth_, 4, 56, 152);
  TrEdit = new QLineEdit(TrRateGroupBox);
  TrEdit->setObjectName("TrEdit");
  TrEdit->setGeometry(4, 18, 48, 21);
  TrEdit->installEventFilter(this);
  connect(TrEdit, &QLineEdit::editingFinished, this, [this] { TrEditExit(); });
  TrTrackBar = new QSlider(Qt::Vertical, TrRateGroupBox);
  TrTrackBar->setObjectName("TrTrackBar");
  TrTrackBar->setGeometry(16, 42, 24, 106);
  TrTrackBar->setRange(0, 255);
  TrTrackBar->setPageStep(32);
  // The slider holds 255 minus the alpha. Inverted, its zero is at the top, so full opacity is up
  // and full transparency down.
  TrTrackBar->setInvertedAppearance(true);
  connect(TrTrackBar, &QSlider::valueChanged, this, [this] { TrTrackBarChange(); });
  Tr0CheckBox = new QCheckBox(QString::fromUtf8("透明"), this);
  Tr0CheckBox->setObjectName("Tr0CheckBox");
  Tr0CheckBox->setGeometry(5, 158, 52, 20);
  connect(Tr0CheckBox, &QCheckBox::clicked, this, [this] { Tr0CheckBoxClick(); });
  OneColorCBox = new QCheckBox(QString::fromUtf8("一色"), this);
  OneColorCBox->setObjectName("OneColorCBox");
  OneColorCBox->setGeometry(60, 158, 52, 20);
  connect(OneColorCBox, &QCheckBox::clicked, this, [this] { OneColorCBoxClick(); });
  BackColotToTrColorBtn = new QPushButton(QString::fromUtf8("背景色を透明化"), this);
  BackColotToTrColorBtn->setObjectName("BackColotToTrColorBtn");
  BackColotToTrColorBtn->setGeometry(229 + extraWidth_, 156, 150, 30);
  BackColotToTrColorBtn->setToolTip(QString::fromUtf8("背景色（通常は白）を透明にします。"));
  connect(BackColotToTrColorBtn, &QPushButton::clicked, this, [this] { BackColotToTrColorBtnClick(); });
  for (QWidget* w : std::initializer_list<QWidget*>{TargetGroupBox, TrRateGroupBox, Tr0CheckBox, OneColorCBox,
                                                    BackColotToTrColorBtn})
    w->hide();
}

// --- Preparing ---

void TColorEditDialogF::EditColor(uint32_t* colour, const std::string& caption) {
  // The caller's pointer is kept until OK, so the number must outlive the dialog's use. A null
  // pointer starts at black and OK writes nothing. A former part's targets_ may still be set,
  // which is why part-mode code also tests mode_ == 2.
  mode_ = 1;
  result_ = colour;
  current_ = previous_ = colour ? *colour & 0xFFFFFF : 0;
  currentHsv_ = RgbToHsv(current_, 0);
  setWindowTitle(QString::fromStdString(caption.empty() ? std::string("色設定") : caption));
  OneColorCBox->hide();
  TrRateGroupBox->hide();
  TargetGroupBox->hide();
  Tr0CheckBox->hide();
  BackColotToTrColorBtn->hide();
  OKBtn->show();
  CancelBtn->show();
  PageControl1->move(1, 1);
  // Narrows the dialog to the page control, cutting off the area of the part controls. It comes
  // before placing, so the position is worked out with the final width.
  resize(PageControl1->width() + 4, height());
  PlaceFormAtCursor(platform::IdOf(this));
  RefreshVisiblePage();
}

// Prepares part mode: builds the targets of the part, labels the radio buttons from them and loads
// the first target's colour. Showing the dialog then takes the copy that hideEvent restores from.
void TColorEditDialogF::EditPartColors(TObj& part) {
  mode_ = 2;
  result_ = nullptr;
  setWindowTitle(QString::fromUtf8("色設定"));
  targets_ = std::make_unique<PartColorTargets>(part);
  OneColorCBox->show();
  PageControl1->move(1, 1);
  OKBtn->show();
  CancelBtn->show();
  Tr0CheckBox->show();
  TrRateGroupBox->show();
  const auto& entries = targets_->Entries();
  TargetGroupBox->setVisible(!entries.empty());
  for (size_t i = 0; i < TargetRBtns.size(); ++i) {
    QRadioButton* button = TargetRBtns[i];
    // Entry i belongs to button i. With three entries, buttons 0 to 2 are labelled and shown and
    // the other five are hidden.
    button->setVisible(i < entries.size());
    if (i >= entries.size()) continue;
    button->setText(QString::fromStdString(entries[i].name));
    button->setToolTip(QString::fromStdString(entries[i].hint));
  }
  PlaceFormNearCursor(platform::IdOf(this), width() / 2 - 10, height() / 2 - 10);
  BackColotToTrColorBtn->show();
  // If the button was not yet checked, this runs TargetRBtnClick(0) at once through toggled;
  // targets_ must therefore already be in place.
  if (!entries.empty()) TargetRBtns[0]->setChecked(true);
  SetTransparencyDisplay();
  // A value above 24 bits can't equal the masked colour that UpdateTargetDisplay compares it with,
  // so even a white target, 0xFFFFFF, counts as changed and fills both swatches.
  current_ = 0x80FFFFFF;
  UpdateTargetDisplay();
}

// Passes on that the part is going away, so it must be called while the reference is still valid;
// with no targets there is nothing to do.
void TColorEditDialogF::ForgetPart(const TObj& part) {
  if (targets_) targets_->Forget(part);
}

// --- The colour path ---

void TColorEditDialogF::SetTargetColor(uint32_t colour) {
  if (mode_ == 0) return;
  current_ = colour & 0xFFFFFF;
  RefreshVisiblePage();
  if (mode_ == 2 && targets_) targets_->WriteColor(colour);
}

// In part mode this is more than a getter: it reads the target and also brings both check boxes
// into line with it. In other cases it returns current_ unchanged.
uint32_t TColorEditDialogF::GetTargetColor() {
  if (mode_ != 2 || !targets_) return current_;
  const uint32_t colour = targets_->ReadColor();
  SetCheckBoxesFromTargets();
  return colour;
}

void TColorEditDialogF::PickColor(uint32_t colour, bool refreshBoard) {
  if (mode_ == 0) return;
  SetTargetColor(colour);
  // The target may hold something other than what was written, so the colour is read back before
  // it is displayed.
  current_ = GetTargetColor() & 0xFFFFFF;
  RefreshVisiblePage();
  // Picture drags pass false here and repaint the board once on release.
  if (refreshBoard) RefreshBoard();
}

void TColorEditDialogF::RefreshBoard() {
  if (mode_ != 2) {
    ShellService().RequestBoardUpdate();
    return;
  }
  // Opened from a deferred board command inside an update pass, the nested pass must still repaint.
  BoardModeFlags& flags = ModeFlags();
  // Lowered only from exactly 1 and put back after the update, so the enclosing pass finds its
  // flag as it left it.
  const bool lowered = flags.UpdateBusy == 1;
  if (lowered) flags.UpdateBusy = 0;
  ShellService().RunBoardUpdateNow();
  if (lowered) flags.UpdateBusy = 1;
}

// --- Pages ---

int32_t TColorEditDialogF::VisiblePage() const { return kPageOrder[std::clamp(PageControl1->currentIndex(), 0, 2)]; }

void TColorEditDialogF::ShowPage(int32_t page) { PageControl1->setCurrentIndex(TabOfPage(page)); }

void TColorEditDialogF::PageControl1Change() { RefreshVisiblePage(); }

void TColorEditDialogF::SetSwatches(int32_t page) {
  const size_t index = static_cast<size_t>(TabOfPage(page));
  OldColorShapes[index]->SetColor(previous_);
  CurrentSwatches[index]->SetColor(current_);
}

// Brings the visible page in line with current_. Hidden pages are left stale and catch up through
// PageControl1Change when their tab is chosen.
void TColorEditDialogF::RefreshVisiblePage() {
  const int32_t page = VisiblePage();
  // The former HSV goes in as the second argument, so callers that have a more exact HSV must
  // store it in currentHsv_ before refreshing.
  currentHsv_ = RgbToHsv(current_, currentHsv_);
  const std::array<QLineEdit*, 3>& edits = page == kSamplePage ? PalEdits : page == kRgbPage ? RgbEdits : HsbEdits;
  for (size_t i = 0; i < 3; ++i) {
    const ColorBox box = page == kHsbPage ? kHsbBoxes[i] : kRgbBoxes[i];
    // setText does not emit editingFinished, so filling the boxes does not start another ApplyBox.
    edits[i]->setText(QString::fromStdString(FormatColorBox(ColorBoxValue(box, current_, currentHsv_))));
  }
  SetSwatches(page);
  if (page == kSamplePage) {
    const SampleGridSize grid = SampleGridFor(DrawGrid1->width());
    if (!(grid == DrawGrid1->grid)) {
      DrawGrid1->grid = grid;
      DrawGrid1->update();
    }
    return;
  }
  // While the eyedropper runs, boxes and swatches follow the pointer but the pictures stay as they
  // are; redrawing one under the pointer would change the very pixel being sampled.
  if (SpoidActive()) return;
  const uint32_t face = ColorToRgb(kButtonFace);
  if (page == kRgbPage) {
    // With neither the second nor the third button checked, the first channel is the depth.
    const int32_t depth = RgbDepthBtns[1]->isChecked() ? 1 : RgbDepthBtns[2]->isChecked() ? 2 : 0;
    RgbImage->SetPicture(RgbPicture(RgbImage->width(), RgbImage->height(), static_cast<DepthChannel>(depth), current_, face));
  } else {
    const int32_t depth = HsbDepthBtns[1]->isChecked() ? 1 : HsbDepthBtns[2]->isChecked() ? 2 : 0;
    HsbImage->SetPicture(HsbPicture(HsbImage->width(), HsbImage->height(), static_cast<DepthChannel>(depth), currentHsv_, face));
  }
}

// --- Sample grid ---

void TColorEditDialogF::SelectSample(int32_t index) {
  DrawGrid1->focused = index;
  DrawGrid1->update();
  PickColor(SampleColor(index), true);
  // Remembered so that a later eyedropper pick on the sample page replaces this sample's colour.
  selectedSample_ = index;
  RefreshVisiblePage();
}

// Resets the sample colours and repaints the grid; the colour being edited stays as it is.
void TColorEditDialogF::ResetColorSampleMItemClick() {
  ResetColorSamples();
  DrawGrid1->update();
}

// --- Numeric boxes ---

void TColorEditDialogF::ApplyBox(ColorBox box, QLineEdit& edit) {
  const int32_t value = ReadColorBox(box, edit.text().toStdString());
  PackedHsv hsv = RgbToHsv(current_, currentHsv_);
  const uint32_t colour = ApplyColorBox(box, value, current_, hsv);
  const bool hsbBox = box == ColorBox::Hue || box == ColorBox::Saturation || box == ColorBox::Brightness;
  // Stored before SetTargetColor, because that call refreshes the page and derives the HSV from
  // currentHsv_. Afterwards the HSV is derived again from the colour read back.
  if (hsbBox) currentHsv_ = hsv;
  SetTargetColor(colour);
  current_ = GetTargetColor() & 0xFFFFFF;
  if (hsbBox) currentHsv_ = RgbToHsv(current_, hsv);
  RefreshVisiblePage();
  // The refresh replaced the text and with it the selection; selecting again lets the next typed
  // digits overwrite the number.
  edit.selectAll();
  RefreshBoard();
}

void TColorEditDialogF::StepBox(ColorBox box, QLineEdit& edit, int32_t step) {
  bool ok = false;
  const int32_t number = edit.text().trimmed().toInt(&ok);
  // The limits lie one step outside a channel's 0 to 255, and likewise for the other boxes: 255
  // stepped up gives 256 and 0 stepped down gives -1. ReadColorBox then decides which value that
  // text stands for.
  const int32_t top = box == ColorBox::Hue ? 361 : box == ColorBox::Saturation || box == ColorBox::Brightness ? 101 : 256;
  upDownGuard_ = true;
  // Text that is no number counts as 0, so stepping up from an empty box gives 1.
  edit.setText(QString::number(std::clamp((ok ? number : 0) + step, -1, top)));
  upDownGuard_ = false;
  ApplyBox(box, edit);
}

// --- Pictures ---

void TColorEditDialogF::PictureMouseDown(bool rgb, int32_t x, int32_t y, bool replay) {
  pictureDrag_ = true;
  ColorPictureView* view = rgb ? RgbImage : HsbImage;
  // Decided at the press and kept for the whole drag, so a drag begun in the bar stays with the
  // bar when the pointer strays onto the plane.
  if (!replay) barPress_ = PressInBar(view->width(), x);
  if (rgb) {
    const int32_t depth = RgbDepthBtns[1]->isChecked() ? 1 : RgbDepthBtns[2]->isChecked() ? 2 : 0;
    PickColor(RgbPress(view->width(), view->height(), static_cast<DepthChannel>(depth), current_, x, y, barPress_), false);
    return;
  }
  const int32_t depth = HsbDepthBtns[1]->isChecked() ? 1 : HsbDepthBtns[2]->isChecked() ? 2 : 0;
  const PackedHsv hsv =
      HsbPress(view->width(), view->height(), static_cast<DepthChannel>(depth), RgbToHsv(current_, currentHsv_), x, y, barPress_);
  SetTargetColor(HsvToRgb(hsv));
  current_ = GetTargetColor() & 0xFFFFFF;
  currentHsv_ = RgbToHsv(current_, hsv);
  RefreshVisiblePage();
}

void TColorEditDialogF::PictureMouseMove(bool rgb, int32_t x, int32_t y, bool leftDown) {
  // A move without the left button ends the drag, so a drag whose release never arrived does not
  // go on.
  if (!leftDown) {
    pictureDrag_ = false;
    return;
  }
  // A move counts only after a press in a picture, not when the button was pressed elsewhere.
  if (pictureDrag_) PictureMouseDown(rgb, x, y, true);
}

void TColorEditDialogF::PictureMouseUp() { RefreshBoard(); }

// previous_ itself does not change, so the starting colour can be fetched back again and again.
void TColorEditDialogF::OldColorShapeMouseDown() { PickColor(previous_, true); }

// --- Eyedropper ---

bool TColorEditDialogF::SpoidActive() const { return SpoidPanel->isEnabled(); }

// Starts sampling: the current colour is kept for an abandoned attempt, the capture widget is
// enabled and shown, and the mouse is captured last. From here on, moves and the release go to
// SpoidPanel until EndSpoid.
void TColorEditDialogF::GetColorBtnClick() {
  if (mode_ == 1) platform::Ui().SetStayOnTop(platform::IdOf(this), true);
  platform::Ui().SetScreenCursor(Cursors().CURSPD);
  colourBeforeSpoid_ = current_;
  SpoidPanel->setEnabled(true);
  SpoidPanel->show();
  // The three pages have a button each for the one eyedropper, so all are pressed together and
  // EndSpoid releases them together.
  for (QToolButton* button : GetColorBtns) button->setChecked(true);
  platform::Ui().CaptureMouse(platform::IdOf(SpoidPanel));
}

// Finds the colour at a screen point. The dialog's own swatches and samples give their exact
// stored numbers; other points are read from the screen, and an empty result means no colour could
// be read.
std::optional<uint32_t> TColorEditDialogF::SampleScreenColor(int32_t screenX, int32_t screenY) {
  const QPoint at(screenX, screenY);
  auto inside = [&at](const QWidget* w) {
    // The visibility test matters because a widget on a hidden page still maps to a place on the
    // screen and would otherwise match there.
    return w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(at);
  };
  // The swatches of the three pages lie at the same place in their panels.
  const size_t visible = static_cast<size_t>(TabOfPage(VisiblePage()));
  if (mode_ != 0) {
    if (inside(CurrentSwatches[visible])) return current_;
    if (inside(OldColorShapes[visible])) return previous_;
  }
  if (inside(DrawGrid1)) {
    const QPoint local = DrawGrid1->mapFromGlobal(at);
    const int32_t index = SampleIndexAt(DrawGrid1->grid, local.x(), local.y());
    // A prepared dialog reads only real samples there; cells past the last read white otherwise.
    if (index >= 0 && (index < kNoSample || mode_ == 0)) return SampleColor(index);
  }
  return platform::Ui().ScreenPixel(screenX, screenY);
}

// Previews the colour under the pointer in current_ and on the page; the target is not written
// until the left button is released. An unchanged colour is skipped to save the refresh.
void TColorEditDialogF::SpoidPanelMouseMove(int32_t screenX, int32_t screenY) {
  if (!SpoidActive()) return;
  const std::optional<uint32_t> colour = SampleScreenColor(screenX, screenY);
  if (!colour || *colour == current_) return;
  current_ = *colour;
  RefreshVisiblePage();
}

// Undoes what GetColorBtnClick set up for the capture, cursor and buttons. It leaves current_
// alone, so keeping or dropping the sampled colour is up to the caller.
void TColorEditDialogF::EndSpoid() {
  SpoidPanel->setEnabled(false);
  platform::Ui().ReleaseMouseCapture();
  platform::Ui().SetScreenCursor(platform::crDefault);
  for (QToolButton* button : GetColorBtns) button->setChecked(false);
}

void TColorEditDialogF::SpoidPanelMouseUp(bool leftButton, int32_t screenX, int32_t screenY) {
  if (!SpoidActive()) return;
  if (leftButton) {
    // If the last point can't be read, the colour last previewed stays and is the one taken.
    if (const std::optional<uint32_t> colour = SampleScreenColor(screenX, screenY)) current_ = *colour;
  }
  // Must come before the refreshes below, which skip the pictures while sampling is active.
  EndSpoid();
  // An abandoned sampling must not leave the colours the pointer passed over.
  if (!leftButton) current_ = colourBeforeSpoid_;
  if (leftButton) {
    SetTargetColor(current_);
    // A sample is overwritten only when its page is showing and one has been selected; on the RGB
    // and HSB pages the pick leaves the grid alone.
    if (VisiblePage() == kSamplePage && selectedSample_ >= 0 && selectedSample_ < kNoSample) {
      ColorSamples()[static_cast<size_t>(selectedSample_)] = current_;
      DrawGrid1->update();
    }
  }
  current_ = GetTargetColor() & 0xFFFFFF;
  PageControl1Change();
  RefreshBoard();
}

// --- OK, Cancel, keys, showing and hiding ---

void TColorEditDialogF::OKBtnClick() {
  if (mode_ == 1 && result_ != nullptr) *result_ = current_;
  // Complete has to run before accept(), because accept() hides the dialog and hideEvent then
  // calls Restore.
  if (mode_ == 2 && targets_) targets_->Complete();
  okPressed_ = true;
  accept();
}

// Calls the base class by name; a plain reject() would enter the override below, which calls this
// method again without end.
void TColorEditDialogF::CancelBtnClick() { QDialog::reject(); }

// Escape and the window's close button arrive here, possibly in the middle of sampling, so the
// mouse capture is given back first.
void TColorEditDialogF::reject() {
  if (SpoidActive()) EndSpoid();
  CancelBtnClick();
}

void TColorEditDialogF::keyPressEvent(QKeyEvent* event) {
  // The board's shortcuts keep working while the dialog has the focus; the dialog's own keys stay here.
  const int key = event->key();
  if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) {
    uint16_t code = platform::VirtualKeyOf(key, event->modifiers());
    ShellService().ForwardKeyDown(code, platform::ShiftStateOf(event->modifiers()));
  }
  QDialog::keyPressEvent(event);
}

// Serves the nine colour boxes and the transparency box. Returning true swallows a key; false lets
// the box handle the event as usual.
bool TColorEditDialogF::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit == nullptr) return false;
  if (event->type() == QEvent::MouseButtonRelease) {
    edit->selectAll();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  const bool isTrEdit = edit == TrEdit;
  // Has no meaning for TrEdit, which lacks the property; the branches below test isTrEdit before
  // using it.
  const ColorBox box = static_cast<ColorBox>(edit->property("colorBox").toInt());
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (isTrEdit)
      TrEditExit();
    else
      ApplyBox(box, *edit);
    return true;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    const int32_t step = key == Qt::Key_Up ? 1 : -1;
    if (isTrEdit) {
      // Text that is no number counts as 0, and TrEditExit limits the result, so 255 stepped up
      // becomes 256 and falls back to 255.
      TrEdit->setText(QString::number(TrEdit->text().trimmed().toInt() + step));
      TrEditExit();
    } else {
      bool ok = false;
      const int32_t number = edit->text().trimmed().toInt(&ok);
      upDownGuard_ = true;
      // Unlike StepBox, the arrow keys set no limit here: a typed 300 becomes 301 and goes to
      // ReadColorBox as it is.
      edit->setText(QString::number((ok ? number : 0) + step));
      upDownGuard_ = false;
      ApplyBox(box, *edit);
    }
    return true;
  }
  return false;
}

void TColorEditDialogF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  okPressed_ = false;
  // The copy is taken on showing, after the prepare call has set targets_, so it holds the part's
  // state before any edit made in the open dialog.
  if (mode_ == 2 && targets_) targets_->TakeCopy();
  ShowPage(ColorDialogLastPage());
  // ShowPage triggers a refresh only when the tab really changes, so the page is refreshed here
  // for the case that it was already the current one.
  RefreshVisiblePage();
}

// Runs however the dialog closes, after OK too. It stops a running eyedropper, hands the part back
// through Restore and remembers the page for the next showing.
void TColorEditDialogF::hideEvent(QHideEvent* event) {
  if (SpoidActive()) EndSpoid();
  if (mode_ == 2 && targets_) targets_->Restore();
  ColorDialogLastPage() = VisiblePage();
  QDialog::hideEvent(event);
}

void TColorEditDialogF::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PageControl1Change();
}

// --- Part mode ---

void TColorEditDialogF::SetCheckBoxesFromTargets() {
  const TargetChecks checks = targets_->Checks();
  checkGuard_ = true;
  Tr0CheckBox->setEnabled(checks.transparentEnabled);
  Tr0CheckBox->setChecked(checks.transparentTicked);
  Tr0CheckBox->setToolTip(QString::fromStdString(checks.transparentHint));
  OneColorCBox->setText(QString::fromStdString(checks.secondCaption));
  OneColorCBox->setToolTip(QString::fromStdString(checks.secondHint));
  OneColorCBox->setEnabled(checks.secondEnabled);
  OneColorCBox->setChecked(checks.secondTicked);
  checkGuard_ = false;
}

void TColorEditDialogF::UpdateTargetDisplay() {
  if (mode_ != 2 || !targets_) return;
  setWindowTitle(QString::fromStdString(targets_->Caption()));
  const uint32_t colour = GetTargetColor() & 0xFFFFFF;
  if (colour != current_) {
    // Both swatches take the new target's colour, so "previous" means the colour the target had
    // when it was chosen.
    current_ = previous_ = colour;
    RefreshVisiblePage();
  }
  BackColotToTrColorBtn->setEnabled(targets_->CurrentCode() == kPageTarget);
}

// Callers must make sure targets_ is set. The guard is needed because setValue emits valueChanged,
// which would write the alpha straight back. An alpha of 200 puts the slider at 55.
void TColorEditDialogF::SetTransparencyDisplay() {
  const int32_t alpha = targets_->Alpha();
  checkGuard_ = true;
  TrTrackBar->setValue(255 - alpha);
  TrEdit->setText(QString::number(alpha));
  checkGuard_ = false;
}

void TColorEditDialogF::TargetRBtnClick(int32_t index) {
  // A false result from Choose leaves the display as it is.
  if (mode_ != 2 || !targets_ || !targets_->Choose(index)) return;
  SetTransparencyDisplay();
  // No target yields this value, so the display reloads both colours from the new target.
  current_ = 0x80FFFFFF;
  UpdateTargetDisplay();
}

void TColorEditDialogF::Tr0CheckBoxClick() {
  if (checkGuard_ || mode_ != 2 || !targets_ || !Tr0CheckBox->isEnabled()) return;
  // Both ticks go along with the current colour. The colour is then read back, as the target may
  // hold a different one after the change.
  targets_->SetTransparent(Tr0CheckBox->isChecked(), OneColorCBox->isChecked(), current_);
  current_ = GetTargetColor() & 0xFFFFFF;
  RefreshVisiblePage();
  RefreshBoard();
}

void TColorEditDialogF::OneColorCBoxClick() {
  if (checkGuard_ || mode_ != 2 || !targets_ || !OneColorCBox->isEnabled()) return;
  targets_->SetSecond(OneColorCBox->isChecked(), Tr0CheckBox->isChecked(), current_);
  RefreshBoard();
}

// The one place where a changed transparency is written to the target; the edit box and its arrow
// keys come here by moving the slider.
void TColorEditDialogF::TrTrackBarChange() {
  if (checkGuard_ || mode_ != 2 || !targets_) return;
  const int32_t alpha = 255 - TrTrackBar->value();
  targets_->SetAlpha(alpha);
  checkGuard_ = true;
  TrEdit->setText(QString::number(alpha));
  // For these two targets the "transparent" tick means an alpha of 0, so it follows the slider;
  // the guard is up while it does.
  if (targets_->CurrentCode() == kPageTarget || targets_->CurrentCode() == kIllustrationTarget)
    Tr0CheckBox->setChecked(alpha == 0);
  checkGuard_ = false;
  RefreshBoard();
}

void TColorEditDialogF::TrEditExit() {
  const int32_t alpha = std::clamp(TrEdit->text().trimmed().toInt(), 0, 255);
  // Moving the slider runs TrTrackBarChange, which does the writing. If the slider already stands
  // there, nothing is written and only the text is tidied: "300" becomes 255, and empty text
  // becomes 0.
  if (TrTrackBar->value() != 255 - alpha) TrTrackBar->setValue(255 - alpha);
  TrEdit->setText(QString::number(alpha));
  TrEdit->selectAll();
}

void TColorEditDialogF::BackColotToTrColorBtnClick() {
  if (mode_ != 2 || !targets_) return;
  // A false result ends here without touching the display or the board; otherwise slider and box
  // are reloaded, since the alpha may have changed.
  if (!targets_->BackgroundToTransparent()) return;
  SetTransparencyDisplay();
  RefreshBoard();
}

}  // namespace quillory
