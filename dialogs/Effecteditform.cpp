/*
 * Edits a working copy of a text part's effect, effect_, and shows the outcome in a delayed
 * preview. FormShow loads the copy, FillControls writes it to the controls, and ParamDataChange
 * reads the controls back and arms a short timer whose step renders. The part's stored effect is
 * written in ApplyOk, so leaving by Cancel drops the copy. Two flags hold this together: filling_
 * mutes the control handlers while code sets the controls, and rendering_ puts off a second
 * render, OK or closing until the current render has ended. SetPart has to come before showing the
 * form.
 */
#include "dialogs/Effecteditform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "dialogs/Colorcombo.h"
#include "dialogs/Effectedit.h"
#include "dialogs/Services.h"
#include "parts/Textobj.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "run/Printlines.h"
#include "shell/Hintcombobox.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr char kGeneralHint[] =
    "画像効果の設定\n画像効果の設定を行いOKﾎﾞﾀﾝで適用（実行）を行います。ﾃｷｽﾄ部品に対しては、設定が保存され"
    "ﾃｷｽﾄ変更時に画像効果が適用されます。";
constexpr char kTextHint[] =
    "文字の枠や影の設定\n文字の枠や影の設定を行いOKﾎﾞﾀﾝで適用します。設定が保存されﾃｷｽﾄ変更時にも同じ効果が"
    "適用されます。";

// Set while a preview timer step runs in any effect editor; the step pumps messages.
bool& PreviewStepRunning() {
  static bool running = false;
  return running;
}

// Editable, so a value outside the offered list can be shown and typed; the text of the box is
// what counts, not its index.
QComboBox* EffectNumberBox(QWidget* parent, const char* name, const QStringList& items) {
  auto* box = new HintHoldingComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  box->addItems(items);
  return box;
}

// Both ends are included: 1 to 15 gives fifteen items.
QStringList EffectRange(int32_t first, int32_t last) {
  QStringList items;
  for (int32_t i = first; i <= last; ++i) items << QString::number(i);
  return items;
}

QCheckBox* EffectCheck(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(name);
  return box;
}

int32_t EffectBoxInt(const QComboBox& box) { return LeadingInteger(box.currentText().toStdString()); }

// Setting the text emits editTextChanged just as typing does, so callers that set several boxes
// raise filling_ first.
void SetEffectBoxInt(QComboBox& box, int32_t value) { box.setEditText(QString::number(value)); }

}  // namespace

// One value for all editors in the process: done() stores the tab that was open and FormShow opens
// the next showing on it.
int32_t& TEffectEditF::LastTab() {
  static int32_t lastTab = 0;
  return lastTab;
}

TEffectEditF::TEffectEditF(QWidget* owner) : QDialog(owner) {
  setObjectName("EffectEditF");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);
  BuildFirstTab();
  BuildColorTab();
  BuildTransTab();
  // Connected after the three tabs are built, because adding the first page already changes the
  // current tab and FillControls touches the controls of all three.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { FillControls(); });

  auto* zoomRow = new QHBoxLayout;
  ZoomComboBox = new HintHoldingComboBox(this);
  ZoomComboBox->setObjectName("ZoomComboBox");
  for (const char* item : {"標準", "２倍", "３倍", "４倍", "５倍", "６倍", "７倍", "８倍"})
    ZoomComboBox->addItem(QString::fromUtf8(item));
  // activated is emitted for a choice by the user, also when the same entry is chosen again, and
  // not when code sets the index.
  connect(ZoomComboBox, &QComboBox::activated, this, [this] { ZoomComboBoxChange(); });
  UpDateLabel = new QLabel(QString::fromUtf8("画像更新中"), this);
  UpDateLabel->setObjectName("UpDateLabel");
  UpDateLabel->hide();
  zoomRow->addWidget(ZoomComboBox);
  zoomRow->addWidget(UpDateLabel);
  layout->addLayout(zoomRow);

  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setMinimumSize(400, 300);
  Image = new QLabel;
  Image->setObjectName("Image");
  // The label stretches its picture to its own size, so zooming is a matter of resizing the label;
  // the preview itself is rendered at the part's size.
  Image->setScaledContents(true);
  Image->resize(10, 10);
  ScrollBox->setWidget(Image);
  layout->addWidget(ScrollBox);

  auto* buttons = new QHBoxLayout;
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  ReExecTimer = new QTimer(this);
  ReExecTimer->setObjectName("ReExecTimer");
  // One shot, and start() on a running timer begins the wait anew: a slider dragged without a 100
  // ms pause leads to one render after it rests, not one for each value.
  ReExecTimer->setSingleShot(true);
  ReExecTimer->setInterval(100);
  connect(ReExecTimer, &QTimer::timeout, this, [this] { ReExecTimerTimer(); });
  installEventFilter(this);
  // findChildren goes down through all levels but sees just the widgets that exist now, so this
  // has to stay after the building. A control added later would need the filter installed
  // separately.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

TEffectEditF::~TEffectEditF() = default;

void TEffectEditF::BuildFirstTab() {
  // The page has no parent until addTab at the end hands it to PageControl, which then owns it and
  // the controls on it.
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  ShadowCBox = EffectCheck(page, "ShadowCBox", "影を付ける");
  ShadowAngleCBox = EffectNumberBox(page, "ShadowAngleCBox", {"0", "45", "90", "135", "180", "225", "270", "305"});
  ShadowLenCBox = EffectNumberBox(page, "ShadowLenCBox", EffectRange(1, 15));
  ShadowDrawRateCBox =
      EffectNumberBox(page, "ShadowDrawRateCBox", {"255", "224", "192", "160", "128", "96", "64", "32"});
  ShadowColorCBox = EffectCheck(page, "ShadowColorCBox", "色の指定");
  ShadowColorComboBox = colorcombo::NewColorComboBox(page, "ShadowColorComboBox");
  FrameCBox = EffectCheck(page, "FrameCBox", "枠を付ける");
  FrameOutWidthCBox = EffectNumberBox(page, "FrameOutWidthCBox", EffectRange(0, 10));
  FrameInWidthCBox = EffectNumberBox(page, "FrameInWidthCBox", EffectRange(0, 10));
  FrameLightCBox = EffectNumberBox(page, "FrameLightCBox",
                                   {"0", "20", "40", "60", "80", "100", "-20", "-40", "-60", "-80", "-100"});
  FrameShadeCBox = EffectNumberBox(page, "FrameShadeCBox", EffectRange(0, 10));
  FrameColorCBox = EffectCheck(page, "FrameColorCBox", "色の指定");
  JustFrameCBox = EffectCheck(page, "JustFrameCBox", "内部を透明にする");
  FrameColorComboBox = colorcombo::NewColorComboBox(page, "FrameColorComboBox");
  ShadeCBox = EffectCheck(page, "ShadeCBox", "画像をぼかす");
  ShadeRCBox = EffectNumberBox(page, "ShadeRCBox", EffectRange(1, 10));
  // The list reads -1, 1, 2 up to 10, without 0, so it is put together from two pieces.
  QStringList rates{"-1"};
  rates << EffectRange(1, 10);
  ShadeRateCBox = EffectNumberBox(page, "ShadeRateCBox", rates);
  ResetEffectBtn = new QPushButton(QString::fromUtf8("初期値に戻す"), page);
  ResetEffectBtn->setObjectName("ResetEffectBtn");
  // Despite its name this counts columns: the shadow controls fill grid row 0 from left to right,
  // then the frame controls fill grid row 1.
  int row = 0;
  for (QWidget* w : std::initializer_list<QWidget*>{ShadowCBox, ShadowAngleCBox, ShadowLenCBox, ShadowDrawRateCBox,
                                                    ShadowColorCBox, ShadowColorComboBox})
    grid->addWidget(w, 0, row++);
  row = 0;
  for (QWidget* w : std::initializer_list<QWidget*>{FrameCBox, FrameOutWidthCBox, FrameInWidthCBox, FrameLightCBox,
                                                    FrameShadeCBox, FrameColorCBox, JustFrameCBox,
                                                    FrameColorComboBox})
    grid->addWidget(w, 1, row++);
  grid->addWidget(ShadeCBox, 2, 0);
  grid->addWidget(ShadeRCBox, 2, 1);
  grid->addWidget(ShadeRateCBox, 2, 2);
  grid->addWidget(ResetEffectBtn, 3, 0);
  // toggled and editTextChanged also fire when code sets a control; ParamDataChange tells the two
  // cases apart by filling_.
  for (QCheckBox* box : {ShadowCBox, ShadowColorCBox, FrameCBox, FrameColorCBox, JustFrameCBox, ShadeCBox})
    connect(box, &QCheckBox::toggled, this, [this] { ParamDataChange(); });
  for (QComboBox* box : {ShadowAngleCBox, ShadowLenCBox, ShadowDrawRateCBox, FrameOutWidthCBox, FrameInWidthCBox,
                         FrameLightCBox, FrameShadeCBox, ShadeRCBox, ShadeRateCBox})
    connect(box, &QComboBox::editTextChanged, this, [this] { ParamDataChange(); });
  // The colour boxes have a handler of their own because ParamDataChange does not read colours.
  for (QComboBox* box : {ShadowColorComboBox, FrameColorComboBox})
    connect(box, &QComboBox::activated, this, [this, box] { ColorComboBoxChange(*box); });
  connect(ResetEffectBtn, &QPushButton::clicked, this, [this] { ResetEffectBtnClick(); });
  PageControl->addTab(page, QString::fromUtf8("枠,影,ぼかし"));
}

void TEffectEditF::BuildColorTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  ChangeColorCBox = EffectCheck(page, "ChangeColorCBox", "色や明るさなどを変更する");
  ColorTypeComboBox = new HintHoldingComboBox(page);
  ColorTypeComboBox->setObjectName("ColorTypeComboBox");
  for (const char* item : {"透明度、赤、青、緑を増減する", "透明度、赤、青、緑の倍率を変更する", "色を変更する",
                           "色の鮮やかさを変更する", "明るさを変更する"})
    ColorTypeComboBox->addItem(QString::fromUtf8(item));
  grid->addWidget(ChangeColorCBox, 0, 0);
  grid->addWidget(ColorTypeComboBox, 0, 1);
  for (int i = 0; i < 4; ++i) {
    // Object names count from 1 while the arrays count from 0: ColorBar[0] is named ColorBar1.
    const std::string n = std::to_string(i + 1);
    ColorLabel[i] = new QLabel(page);
    ColorLabel[i]->setObjectName(QString::fromStdString("ColorLabel" + n));
    ColorBar[i] = new QSlider(Qt::Horizontal, page);
    ColorBar[i]->setObjectName(QString::fromStdString("ColorBar" + n));
    ColorEdit[i] = new QLineEdit(page);
    ColorEdit[i]->setObjectName(QString::fromStdString("ColorEdit" + n));
    // The edit is a read-only display of the bar's value, rewritten by ParamDataChange; nothing
    // reads it back.
    ColorEdit[i]->setReadOnly(true);
    grid->addWidget(ColorLabel[i], i + 1, 0);
    grid->addWidget(ColorBar[i], i + 1, 1);
    grid->addWidget(ColorEdit[i], i + 1, 2);
    // No range is set here, since it depends on the colour type; FillControls sets it before it
    // sets the value.
    connect(ColorBar[i], &QSlider::valueChanged, this, [this] { ParamDataChange(); });
  }
  ResetColorBtn = new QPushButton(QString::fromUtf8("初期値に戻す"), page);
  ResetColorBtn->setObjectName("ResetColorBtn");
  grid->addWidget(ResetColorBtn, 5, 0);
  connect(ChangeColorCBox, &QCheckBox::toggled, this, [this] { ParamDataChange(); });
  // With activated, the setCurrentIndex call in FillControls does not come back into
  // SelectDataChange, which itself calls FillControls.
  connect(ColorTypeComboBox, &QComboBox::activated, this, [this] { SelectDataChange(); });
  connect(ResetColorBtn, &QPushButton::clicked, this, [this] { ResetColorBtnClick(); });
  PageControl->addTab(page, QString::fromUtf8("色,明るさ"));
}

void TEffectEditF::BuildTransTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  TransCBox = EffectCheck(page, "TransCBox", "画像の変形を行なう");
  TransTypeComboBox = new HintHoldingComboBox(page);
  TransTypeComboBox->setObjectName("TransTypeComboBox");
  for (const char* item : {"台形に変形する", "斜めに変形する", "波形に変形する"})
    TransTypeComboBox->addItem(QString::fromUtf8(item));
  grid->addWidget(TransCBox, 0, 0);
  grid->addWidget(TransTypeComboBox, 0, 1);
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    TransLabel[i] = new QLabel(page);
    TransLabel[i]->setObjectName(QString::fromStdString("TransLabel" + n));
    TransBar[i] = new QSlider(Qt::Horizontal, page);
    TransBar[i]->setObjectName(QString::fromStdString("TransBar" + n));
    // The transform bars share one range for the three types, so it is set once here and
    // FillControls leaves it alone.
    TransBar[i]->setRange(effectedit::kTransRange.min, effectedit::kTransRange.max);
    TransEdit[i] = new QLineEdit(page);
    TransEdit[i]->setObjectName(QString::fromStdString("TransEdit" + n));
    TransEdit[i]->setReadOnly(true);
    grid->addWidget(TransLabel[i], i + 1, 0);
    grid->addWidget(TransBar[i], i + 1, 1);
    grid->addWidget(TransEdit[i], i + 1, 2);
    connect(TransBar[i], &QSlider::valueChanged, this, [this] { ParamDataChange(); });
  }
  ResetTransBtn = new QPushButton(QString::fromUtf8("初期値に戻す"), page);
  ResetTransBtn->setObjectName("ResetTransBtn");
  grid->addWidget(ResetTransBtn, 5, 0);
  connect(TransCBox, &QCheckBox::toggled, this, [this] { ParamDataChange(); });
  connect(TransTypeComboBox, &QComboBox::activated, this, [this] { SelectDataChange(); });
  connect(ResetTransBtn, &QPushButton::clicked, this, [this] { ResetTransBtnClick(); });
  PageControl->addTab(page, QString::fromUtf8("変形"));
}

// Raises filling_, so that signals from the controls neither alter effect_ nor arm the timer until
// FormShow has loaded the effect and filled the controls. It also forgets a render in progress and
// any waiting OK or close, so call it between showings and not during one. The pointer is kept,
// not owned.
void TEffectEditF::SetPart(TObj* part) {
  part_ = part;
  filling_ = true;
  rendering_ = false;
  okPending_ = false;
  closePending_ = false;
}

void TEffectEditF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// The order matters: the effect and the zoom must be set before FillControls, which writes the
// first into the controls and sizes the picture by the second. A missing or non-text part gets the
// general hint and a queued rejection, and nothing is loaded.
void TEffectEditF::FormShow() {
  PlaceFormAtCursor(platform::IdOf(this));
  if (!part_ || part_->kind != kindText) {
    setToolTip(QString::fromUtf8(kGeneralHint));
    // Closed once the showing has finished, so a modal run ends at once.
    QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
    return;
  }
  setWindowTitle(QString::fromUtf8("文字の枠や影の設定 - ") + QString::fromStdString(part_->name));
  setToolTip(QString::fromUtf8(kTextHint));
  effect_ = effectedit::LoadPartEffect(*part_);
  {
    // Without the blocker, restoring the tab would run FillControls while zoom_ still holds the
    // value from before this showing.
    const QSignalBlocker blocker(PageControl);
    PageControl->setCurrentIndex(LastTab());
  }
  // The preview stays on the whole page the part stands on: position 2.75 gives page 2.
  page_ = static_cast<int32_t>(std::floor(part_->pagePos));
  const QSize client = ScrollBox->viewport()->size();
  zoom_ = effectedit::FitZoom(client.width(), client.height(), part_->width, part_->height);
  FillControls();
  UpDateLabel->show();
  ArmTimer();
}

// Writes effect_ to the controls and ends by reading them back, so effect_ takes on whatever the
// bars made of the values. With colour type 1, whose bars run 0 to 200, a stored -50 becomes 0 and
// a stored 300 becomes 200. It runs at each showing and at tab, type and zoom changes.
void TEffectEditF::FillControls() {
  filling_ = true;
  if (part_) {
    const QSize client = ScrollBox->viewport()->size();
    const int w = static_cast<int>(part_->width * zoom_), h = static_cast<int>(part_->height * zoom_);
    Image->resize(w, h);
    // A picture smaller than the view is centred, a larger one keeps the scrolled position. In a
    // view 400 wide, a width of 220 gives x = 90, while a width of 800 scrolled by 50 gives x =
    // -50.
    const int x = w < client.width() ? (client.width() - w) / 2 : -ScrollBox->horizontalScrollBar()->value();
    const int y = h < client.height() ? (client.height() - h) / 2 : -ScrollBox->verticalScrollBar()->value();
    Image->move(x, y);
  }
  ShadowCBox->setChecked(effect_.Shadow != 0);
  SetEffectBoxInt(*ShadowAngleCBox, effect_.ShadowAngle);
  SetEffectBoxInt(*ShadowLenCBox, effect_.ShadowLen);
  SetEffectBoxInt(*ShadowDrawRateCBox, effect_.ShadowDrawRate);
  ShadowColorCBox->setChecked(effect_.ShadowColorFlag != 0);
  colorcombo::SetColorComboIndex(*ShadowColorComboBox, effect_.ShadowColor);
  FrameCBox->setChecked(effect_.Frame != 0);
  SetEffectBoxInt(*FrameOutWidthCBox, effect_.FrameOutWidth);
  SetEffectBoxInt(*FrameInWidthCBox, effect_.FrameInWidth);
  SetEffectBoxInt(*FrameLightCBox, effect_.FrameLight);
  SetEffectBoxInt(*FrameShadeCBox, effect_.FrameShade);
  FrameColorCBox->setChecked(effect_.FrameColorFlag != 0);
  JustFrameCBox->setChecked(effect_.JustFrame != 0);
  colorcombo::SetColorComboIndex(*FrameColorComboBox, effect_.FrameColor);
  ShadeCBox->setChecked(effect_.Shade != 0);
  SetEffectBoxInt(*ShadeRCBox, effect_.ShadeR);
  SetEffectBoxInt(*ShadeRateCBox, effect_.ShadeRate);
  ChangeColorCBox->setChecked(effect_.ChangeColor != 0);
  ColorTypeComboBox->setCurrentIndex(std::clamp(effect_.ColorType, 0, 4));
  TransCBox->setChecked(effect_.Trans != 0);
  TransTypeComboBox->setCurrentIndex(std::clamp(effect_.TransType, 0, 2));
  const auto colorLabels = effectedit::ColorLabels(effect_.ColorType);
  const auto colorRanges = effectedit::ColorRanges(effect_.ColorType);
  const auto transLabels = effectedit::TransLabels(effect_.TransType);
  for (int i = 0; i < 4; ++i) {
    ColorLabel[i]->setText(QString::fromStdString(colorLabels[i]));
    // The range goes first, because a slider clips a new value to the range it has at that moment.
    // A hue increment of 300 set while the bar still ran 0 to 200 would stay at 200.
    ColorBar[i]->setRange(colorRanges[i].min, colorRanges[i].max);
    if (ColorBar[i]->value() != static_cast<int>(effect_.ColorParam[i]))
      ColorBar[i]->setValue(static_cast<int>(effect_.ColorParam[i]));
    TransLabel[i]->setText(QString::fromStdString(transLabels[i]));
    if (TransBar[i]->value() != static_cast<int>(effect_.TransParam[i]))
      TransBar[i]->setValue(static_cast<int>(effect_.TransParam[i]));
  }
  // Lowered before the call below, which would otherwise return at once and leave the number
  // fields and the preview behind.
  filling_ = false;
  ParamDataChange();
}

// Reads the controls of all tabs in one go, whichever of them changed. Four fields are left out:
// the two types come in through SelectDataChange and the two colours through ColorComboBoxChange,
// so a new control for one of those needs its own path.
void TEffectEditF::ParamDataChange() {
  if (filling_) return;
  effect_.Shadow = ShadowCBox->isChecked();
  effect_.ShadowAngle = EffectBoxInt(*ShadowAngleCBox);
  effect_.ShadowLen = EffectBoxInt(*ShadowLenCBox);
  effect_.ShadowDrawRate = EffectBoxInt(*ShadowDrawRateCBox);
  effect_.ShadowColorFlag = ShadowColorCBox->isChecked();
  effect_.Frame = FrameCBox->isChecked();
  effect_.FrameOutWidth = EffectBoxInt(*FrameOutWidthCBox);
  effect_.FrameInWidth = EffectBoxInt(*FrameInWidthCBox);
  effect_.FrameLight = EffectBoxInt(*FrameLightCBox);
  effect_.FrameShade = EffectBoxInt(*FrameShadeCBox);
  effect_.FrameColorFlag = FrameColorCBox->isChecked();
  effect_.JustFrame = JustFrameCBox->isChecked();
  effect_.Shade = ShadeCBox->isChecked();
  effect_.ShadeR = EffectBoxInt(*ShadeRCBox);
  effect_.ShadeRate = EffectBoxInt(*ShadeRateCBox);
  effect_.ChangeColor = ChangeColorCBox->isChecked();
  effect_.Trans = TransCBox->isChecked();
  for (int i = 0; i < 4; ++i) {
    effect_.ColorParam[i] = ColorBar[i]->value();
    ColorEdit[i]->setText(QString::number(ColorBar[i]->value()));
    effect_.TransParam[i] = TransBar[i]->value();
    TransEdit[i]->setText(QString::number(TransBar[i]->value()));
  }
  ArmTimer();
}

// Takes both types, then refills the controls so that labels and ranges follow. Parameters are
// carried over and clipped, not reset: going from colour type 0 to type 1 turns an increment of
// -50 into a multiplier of 0 and leaves 80 at 80.
void TEffectEditF::SelectDataChange() {
  if (filling_) return;
  effect_.ColorType = ColorTypeComboBox->currentIndex();
  effect_.TransType = TransTypeComboBox->currentIndex();
  FillControls();
}

void TEffectEditF::ColorComboBoxChange(QComboBox& box) {
  if (filling_) return;
  // The shared handler runs before the colour is read, so that whatever it leaves in the box is
  // what gets stored.
  colorcombo::ColorComboBoxChange(box, "");
  (&box == ShadowColorComboBox ? effect_.ShadowColor : effect_.FrameColor) = colorcombo::ComboColor(box);
  // Arming first raises the counter, so a render already under way drops its outdated picture. The
  // direct call then shows the colour without the timer's wait; if a render is under way, that
  // call just arms the timer again.
  ArmTimer();
  RenderPreview();
}

// Puts the reset values into the controls with the handlers muted and lets one ParamDataChange
// carry them into effect_. The settings of the other two tabs pass through unchanged.
void TEffectEditF::ResetEffectBtnClick() {
  TEffect initial;
  effectedit::ResetFirstTab(initial);
  filling_ = true;
  ShadowCBox->setChecked(false);
  SetEffectBoxInt(*ShadowAngleCBox, initial.ShadowAngle);
  SetEffectBoxInt(*ShadowLenCBox, initial.ShadowLen);
  SetEffectBoxInt(*ShadowDrawRateCBox, initial.ShadowDrawRate);
  ShadowColorCBox->setChecked(false);
  colorcombo::SetColorComboIndex(*ShadowColorComboBox, initial.ShadowColor);
  FrameCBox->setChecked(false);
  SetEffectBoxInt(*FrameOutWidthCBox, initial.FrameOutWidth);
  SetEffectBoxInt(*FrameInWidthCBox, initial.FrameInWidth);
  SetEffectBoxInt(*FrameLightCBox, initial.FrameLight);
  SetEffectBoxInt(*FrameShadeCBox, initial.FrameShade);
  FrameColorCBox->setChecked(false);
  JustFrameCBox->setChecked(false);
  colorcombo::SetColorComboIndex(*FrameColorComboBox, initial.FrameColor);
  ShadeCBox->setChecked(false);
  SetEffectBoxInt(*ShadeRCBox, initial.ShadeR);
  SetEffectBoxInt(*ShadeRateCBox, initial.ShadeRate);
  filling_ = false;
  // The colours are stored directly, since ParamDataChange does not take them from the boxes.
  effect_.ShadowColor = initial.ShadowColor;
  effect_.FrameColor = initial.FrameColor;
  ParamDataChange();
}

// Resets the four bars for the current type and keeps the type and the check box: for type 3 the
// bars go to 100, 0, 0, 0. Each bar that moves runs ParamDataChange with the later bars still at
// their old values; the last call leaves effect_ complete, and the restarted timer makes one
// render of it.
void TEffectEditF::ResetColorBtnClick() {
  const auto resets = effectedit::ColorResets(effect_.ColorType);
  for (int i = 0; i < 4; ++i) ColorBar[i]->setValue(resets[i]);
  ParamDataChange();
}

void TEffectEditF::ResetTransBtnClick() {
  for (QSlider* bar : TransBar) bar->setValue(0);
  ParamDataChange();
}

// FillControls applies the new zoom by resizing and placing the label, so the present picture is
// stretched at once. Its closing ParamDataChange also arms a new render.
void TEffectEditF::ZoomComboBoxChange() {
  if (!part_) return;
  zoom_ = effectedit::StepZoom(zoom_, ZoomComboBox->currentIndex(), ScrollBox->viewport()->height(),
                               part_->height);
  FillControls();
}

// The counter numbers the requests for a preview. RenderPreview compares it before and after its
// work to learn whether the picture is already out of date, so a change that is to be previewed
// has to come through here.
void TEffectEditF::ArmTimer() {
  ++armings_;
  ReExecTimer->start();
}

// One timer step: announce, render, and take the label away. The flag it tests and sets is shared
// by all editors, so a timer that fires while this step pumps messages cannot start a second step
// inside it.
void TEffectEditF::ReExecTimerTimer() {
  if (IsProgressActive() || PreviewStepRunning()) return;
  PreviewStepRunning() = true;
  ReExecTimer->stop();
  UpDateLabel->show();
  // Lets the label be painted before the render occupies the thread. Input is handled here too, so
  // effect_ may change before RenderPreview reads it.
  ProcessMessagesGuarded();
  RenderPreview();
  PreviewStepRunning() = false;
  // A change during the pumping or the render has armed the timer again; the label then stays up
  // for the step to come.
  if (!ReExecTimer->isActive()) UpDateLabel->hide();
}

// Renders effect_ on the kept page and shows it over the checks. A call that arrives while a
// render is running arms the timer and leaves, so the request is repeated later instead of
// nesting. OK and closing requests that came in meanwhile are carried out at the end.
void TEffectEditF::RenderPreview() {
  if (rendering_) {
    ArmTimer();
    return;
  }
  if (!part_ || part_->kind != kindText) return;
  rendering_ = true;
  // With 7 noted here and a slider moved during the render, the counter reads 8 afterwards and
  // this picture is dropped; the timer armed by that move brings the next one.
  const uint64_t armings = armings_;
  auto result = effectedit::RenderPreview(*part_, page_, effect_);
  // A change made while this rendered waits for its own preview.
  if (armings_ == armings) {
    preview_ = effectedit::OverChecks(*result);
    ShowPreview();
  }
  // Must be cleared before the waiting requests are served: done() would see it set and merely put
  // the closing off again. If OK and a close are both waiting, OK is carried out.
  rendering_ = false;
  if (okPending_) {
    okPending_ = false;
    ApplyOk();
  } else if (closePending_) {
    closePending_ = false;
    reject();
  }
}

void TEffectEditF::ShowPreview() {
  if (!preview_ || !preview_->HasPixels()) return;
  // QImage only wraps the pixels of preview_, four bytes each and rows without padding. The copy
  // below gives the label a picture of its own, which stays valid when preview_ is replaced or
  // released.
  QImage image(reinterpret_cast<const uchar*>(preview_->pixels()), preview_->width(), preview_->height(),
               preview_->width() * 4, QImage::Format_ARGB32);
  Image->setPixmap(QPixmap::fromImage(image.copy()));
}

// Stops the timer so that no further preview starts, then applies. During a render it only notes
// the wish, and RenderPreview calls ApplyOk when it has finished with the part.
void TEffectEditF::OKBtnClick() {
  if (!part_ || part_->kind != kindText) return;
  part_->SetChangeFlags(part_->changeFlags | cfAllChanged);
  ReExecTimer->stop();
  UpDateLabel->show();
  if (rendering_) {
    okPending_ = true;
    return;
  }
  ApplyOk();
}

// The effect is saved first, because accept() ends in done(), which sets effect_ back to the
// defaults. The text is rendered again after the save, and the board update is requested once the
// form has closed.
void TEffectEditF::ApplyOk() {
  if (!part_ || part_->kind != kindText) return;
  effectedit::SavePartEffect(*part_, effect_);
  if (auto* data = dynamic_cast<TTextObjData*>(part_->kindData.get())) data->Render(nullptr);
  part_->SetChangeFlags(part_->changeFlags | cfAllChanged);
  accept();
  ShellService().RequestBoardUpdate();
}

// Nothing has to be undone in the stored effect, since the edits live in effect_. During a render,
// reject() reaches done(), which puts the closing off.
void TEffectEditF::CancelBtnClick() {
  ReExecTimer->stop();
  reject();
}

// While a render runs, the event is refused and the wish noted; RenderPreview then closes the form
// through reject().
void TEffectEditF::closeEvent(QCloseEvent* event) {
  if (rendering_) {
    closePending_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Offers key presses on the form and its controls to the shell before the widget gets them. A key
// without a virtual key code goes straight on to the widget. If vk is zero after the call, the
// filter returns true and the widget never sees the key.
bool TEffectEditF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  uint16_t vk = platform::VirtualKeyOf(key->key(), key->modifiers());
  if (vk == 0) return false;
  ShellService().ForwardKeyDown(vk, platform::ShiftStateOf(key->modifiers()));
  return vk == 0;
}

// The common way out for accept() and reject(). During a render it just notes the closing, and the
// result code is not kept: the later close is a rejection, which is why OKBtnClick defers through
// okPending_ instead. Otherwise it stops the timer, so that no step runs on a closed form,
// remembers the tab, and releases the picture and the working copy before the dialog ends.
void TEffectEditF::done(int result) {
  if (rendering_) {
    closePending_ = true;
    return;
  }
  ReExecTimer->stop();
  LastTab() = PageControl->currentIndex();
  Image->clear();
  Image->resize(10, 10);
  preview_.reset();
  effect_ = TEffect();
  QDialog::done(result);
}

}  // namespace quillory
