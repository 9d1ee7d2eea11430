/*
 * Runs the dialog that edits the frame, margins, background and shadow of a text part on a work
 * copy. Showing the form starts the copy and fills the controls. After that a change goes from the
 * boxes through ReadBoxes and ReadControls into the block of the selected page, and LoadControls
 * takes the opposite way from block to boxes. The shared flag busy_ keeps boxes written by code
 * from being read back as if the user had typed. Changes restart a short timer that renders the
 * preview, and OK applies the copy to the part before hiding the form lets go of it.
 */
#include "dialogs/Textbkcolorform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "dialogs/Colorcombo.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Hintcombobox.h"
#include "shell/Services.h"

namespace quillory {

namespace {

using textbkcolor::Controls;
using textbkcolor::Sender;

constexpr char kBkCaption[] = "ﾃｷｽﾄ枠・背景 - ";
constexpr char kBkPage0Item[] = "0ページの設定";
constexpr char kBkOtherPagesItem[] = "0ページ以外の設定";
// Shown names and their patterns alternate, separated by '|'; the patterns of one entry are
// separated by ';'.
constexpr char kBkFileFilter[] =
    "部品,画像ﾌｧｲﾙ (*.bhn,*.jpeg,*.gif,*.bmp,*.dib,*.jpg,*.png)|*.bhn;*.jpeg;*.gif;*.bmp;*.dib;*.jpg;*.png|"
    "全てのﾌｧｲﾙ (*.*)|*.*|";

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The frame width, radius, margin and shadow lists all build on it.
const QStringList& BkSizeItems() {
  static const QStringList items{"1", "2", "3", "4", "5", "10", "15", "20", "25", "30", "40", "50"};
  return items;
}

// Gives 25 items: "0", the 12 pixel sizes, then the same 12 sizes as percentages from "1%" to
// "50%".
QStringList BkMarginItems() {
  QStringList items{"0"};
  items << BkSizeItems();
  for (const QString& size : BkSizeItems()) items << size + "%";
  return items;
}

}  // namespace

// Paints one frame type as its pattern rows with the caption at the left. The item number is used
// directly as the frame type, so item 0 has an empty pattern and shows its caption alone.
void DrawFrameTypeItem(QPainter& painter, const QRect& rect, int item, const QString& text) {
  painter.save();
  painter.fillRect(rect, Qt::white);
  QFont font = painter.font();
  // A pixel size has to be above zero, so a very low rectangle still gets 1.
  font.setPixelSize(std::max(rect.height() - 2, 1));
  painter.setFont(font);
  const std::string_view pattern = textbkcolor::FramePattern(item);
  for (size_t k = 0; k < pattern.size(); ++k) {
    const std::optional<uint32_t> colour = textbkcolor::PatternRowColor(pattern[k]);
    // An undrawn row is skipped but still counted by k, which leaves its one-pixel gap in the
    // pattern.
    if (!colour) continue;
    painter.setPen(QColor::fromRgb(*colour));
    const int y = rect.top() + 2 + static_cast<int>(k);
    // QRect::right() is the last pixel inside, so adding 1 gives the outer edge. In a rectangle
    // 130 wide starting at 0 the line runs from 44 to 129 + 1 - 10 = 120.
    painter.drawLine(rect.left() + 44, y, rect.right() + 1 - 10, y);
  }
  painter.setPen(Qt::black);
  // An opaque text background covers the pattern rows where a long caption reaches into them, so
  // it stays readable.
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(Qt::white);
  const QFontMetrics metrics(font);
  // The point given to drawText is the baseline; adding the ascent puts the top of the text one
  // pixel under the top of the rectangle.
  painter.drawText(rect.left() + 2, rect.top() + 1 + metrics.ascent(), text);
  painter.restore();
}

namespace {

// Draws the rows of the open list with the same routine as the closed face. The row number serves
// as the frame type, which holds because FormShow adds the items in type order from 0.
class BkFrameTypeDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    DrawFrameTypeItem(*painter, option.rect, index.row(), index.data().toString());
    // The item is filled white whatever its state, so the selection is marked by an outline drawn
    // afterwards.
    if (option.state & QStyle::State_Selected) {
      painter->save();
      painter->setPen(QPen(option.palette.highlight(), 2));
      // Moved in by one pixel so that the pen, two pixels wide, stays inside the row and does not
      // mark its neighbours.
      painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
      painter->restore();
    }
  }
};

// The frame list shows the chosen pattern in its closed face too.
class BkFrameTypeBox final : public HintHoldingComboBox {
 public:
  using HintHoldingComboBox::HintHoldingComboBox;

 protected:
  // The style draws the box and its arrow, while its own label is left out; the pattern picture
  // takes that place.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The edit field's rectangle leaves out the arrow, which the white fill of the item would
    // otherwise cover.
    const QRect face =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The index is -1 while the list is empty, as it is until FormShow fills it; then the face
    // stays blank.
    if (currentIndex() >= 0) DrawFrameTypeItem(painter, face, currentIndex(), currentText());
  }
};

// The object name matters beyond naming: the constructor finds the box by it to attach the hint.
HintHoldingComboBox* BkBox(QWidget* parent, const char* name, const QStringList& items, bool editable) {
  auto* box = new HintHoldingComboBox(parent);
  box->setObjectName(name);
  box->setEditable(editable);
  box->addItems(items);
  return box;
}

QCheckBox* BkCheck(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(name);
  return box;
}

QGroupBox* BkGroup(QWidget* parent, const char* name, const char* caption) {
  auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
  group->setObjectName(name);
  return group;
}

std::string BkBoxText(const QComboBox& box) { return box.currentText().toStdString(); }

// Puts a text into a box without touching an editable one that already shows it. Setting the same
// text again would move the cursor to the end while the user is typing in the middle.
void BkSetBoxText(QComboBox& box, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  if (box.isEditable()) {
    if (box.currentText() != shown) box.setEditText(shown);
    return;
  }
  // A text that is not in the list gives -1 from findText, which leaves the box with nothing
  // selected.
  box.setCurrentIndex(box.findText(shown));
}

// The title and body of each control's hint.
struct BkHint {
  // The object name looked up with findChild; an entry that matches no widget is skipped.
  const char* control;
  // Null when the hint consists of the body alone.
  const char* title;
  const char* body;
};

constexpr BkHint kBkHints[] = {
    {"OkBtn", "OKボタン", "現在の設定を部品に適用してﾀﾞｲｱﾛｸﾞを閉じます。"},
    {"CancelBtn", nullptr, "設定をｷｬﾝｾﾙしてﾀﾞｲｱﾛｸﾞを閉じます。"},
    {"BkTypeComboBox", "背景種類",
     "背景は外枠までの範囲を指定した色や画像で塗ります。（背景の読込み）を選択することで、新しい背景のための"
     "子部品を"
     "追加することも可能です。"},
    {"BkTrRateComboBox", "背景透明度１",
     "背景の透明度を設定します。255が不透明で128が50%"
     "の半透明、0が透明になります。直接数値を入力することも可能です。"},
    {"BkColorComboBox", "背景色",
     "指定色で塗る場合の背景の色を設定します。背景に画像を指定した場合には透明度のみが有効になり、色の変更は"
     "行われ"
     "ません。"},
    {"BkDispTypeComboBox", "表示種類",
     "背景に塗りつぶしでなく、部品を選択した場合に有効になります。部品を背景として表示する場合に拡大して全体"
     "に表示"
     "するか、並べて表示するかを選択します。"},
    {"ShadowLengthComboBox", "影（距離）",
     "影を表示する距離を設定します。影は右下に指定した色と透明度の四角で表示されます。"},
    {"ShadowColorComboBox", "影色", "影の色を設定します。"},
    {"ShadowTrRateComboBox", "影透明度",
     "影の透明度を設定します。255が不透明で128が50%"
     "の半透明、0が透明になります。直接数値を入力することも可能です。"},
    {"TextTrRateComboBox", "文字透明度",
     "文字の透明度を設定します。0ﾍﾟｰｼﾞ以外の設定を行い透明度を設定することでｸﾘｯｸで表示を変えることが出来ます"
     "。"
     "255が不透明で128が50%の半透明、0が透明になります。直接数値を入力することも可能です。"},
    {"FrameTypeComboBox", "枠線種類", "枠線の種類を選択します。ベタ塗り以外の枠線は２色の設定が出来ます。"},
    {"FrameLineSizeComboBox", "枠線幅",
     "枠線の幅をﾋﾟｸｾﾙで指定します。指定した幅を元にして枠線種類に合わせた枠線が描かれます。直接値を入力するこ"
     "とも"
     "可能です。"},
    {"FrameTrRate1ComboBox", "枠線透明度１",
     "枠線の黒い部分の透明度を設定します。255が不透明で128が50%"
     "の半透明、0が透明になります。直接数値を入力すること"
     "も可能です。"},
    {"FrameColor1ComboBox", "枠線色１", "枠線の黒い部分の色を設定します。"},
    {"FrameColor2ComboBox", "枠線色２", "枠線の白い部分の色を設定します。"},
    {"FrameTrRate2ComboBox", "枠線透明度２",
     "枠線の白い部分の透明度を設定します。255が不透明で128が50%"
     "の半透明、0が透明になります。直接数値を入力すること"
     "も可能です。"},
    {"FrameAddSizeTComboBox", "余白（上）",
     "余白を指定します。指定した余白が外枠から文字までの間に入ります。％で指定した場合は、100%"
     "が文字部分のｻｲｽﾞと"
     "同じ余白になります。直接値を入力することも可能です。"},
    {"FrameAddSizeLComboBox", "余白（全体または左）",
     "余白を指定します。指定した余白が外枠から文字までの間に入ります。％で指定した場合は、100%"
     "が文字部分のｻｲｽﾞと"
     "同じ余白になります。直接値を入力することも可能です。"},
    {"FrameAddSizeBComboBox", "余白（下）",
     "余白を指定します。指定した余白が外枠から文字までの間に入ります。％で指定した場合は、100%"
     "が文字部分のｻｲｽﾞと"
     "同じ余白になります。直接値を入力することも可能です。"},
    {"FrameAddSizeRComboBox", "余白(右）",
     "余白を指定します。指定した余白が外枠から文字までの間に入ります。％で指定した場合は、100%"
     "が文字部分のｻｲｽﾞと"
     "同じ余白になります。直接値を入力することも可能です。"},
    {"NotSameLRTBSizeCheckBox", "個別に指定",
     "ﾁｪｯｸ時には左右上下の余白を個別に設定することが可能になります。ﾁｪｯｸなし時は４つの余白は同じ値になります"
     "。"},
    {"FrameLineRSizeComboBox", "丸",
     "枠線の四隅を丸くします。丸くする半径をﾋﾟｸｾﾙで指定します。直接値を入力することも可能です。"},
    {"SetDefaultBtn", "標準設定に戻す", "設定を枠や背景、影がない標準設定に戻します。"},
    {"UseOther0PageConfigCheckBox", "ﾍﾟｰｼﾞごとに設定を行う",
     "ﾁｪｯｸ時には、枠や背景、影をﾃｷｽﾄ部品の０ページとそれ以外のﾍﾟｰｼﾞに個別に設定します。ﾍﾟｰｼﾞを切り替える異な"
     "る背景"
     "色等が表示可能です。ﾁｪｯｸ時にはﾃｷｽﾄ部品のﾍﾟｰｼﾞ数とﾏｳｽ操作も調整されます。"},
    {"SetNextPageMouseActionCheckBox", "ｸﾘｯｸで次ﾍﾟｰｼﾞを設定",
     "ﾏｳス操作のｸﾘｯｸで次ページを設定します。この設定と0ﾍﾟｰｼﾞ以外の設定を有効にすることで、ｸﾘｯｸのたびにﾃｷｽﾄ部"
     "品の"
     "枠や背景、影を変化させることが出来ます。"},
    {"PageSelectComboBox", "設定対象ﾍﾟｰｼﾞ",
     "設定対象ﾍﾟｰｼﾞを切り替えます。0ﾍﾟｰｼﾞ以外の設定を行うがﾁｪｯｸされている場合に有効です。"},
    {"ScrollBox", "プレビュー画像", "画像効果の結果画像です。更新に時間がかかる場合もあります。"},
    {"Image", "プレビュー画像",
     "現在の設定内容の表示です。0ﾍﾟｰｼﾞ以外の設定を行うがﾁｪｯｸされている場合は、ｸﾘｯｸでﾍﾟｰｼﾞが切り替わります。1"
     "倍"
     "表示のﾁｪｯｸで表示倍率が変わります。"},
    {"DispMag1CheckBox", nullptr,
     "ﾁｪｯｸ時には１倍表示で表示します。ﾁｪｯｸなし時はプレビュー枠のサイズに調整した表示になります。"},
};

}  // namespace

// Builds the widgets once. What depends on the part, such as the background list and the ticks, is
// filled in by FormShow each time the form appears.
TTextBkColorEditF::TTextBkColorEditF(QWidget* owner) : QDialog(owner) {
  setObjectName("TextBkColorEditF");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QGridLayout(this);
  BuildFrameGroup();
  BuildBackgroundGroup();
  BuildPageGroup();
  layout->addWidget(FrameGroupBox, 0, 0);
  layout->addWidget(BkColorGroupBox, 1, 0);

  auto* right = new QVBoxLayout;
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox");
  // A fitted preview has its longer side on 200, so it goes into this box with 10 pixels to spare,
  // while a larger one-to-one picture is scrolled.
  ScrollBox->setFixedSize(210, 210);
  ScrollBox->setAlignment(Qt::AlignCenter);
  Image = new QLabel;
  Image->setObjectName("Image");
  // The label stretches the picture to its own size, so a rendered picture that differs by a pixel
  // from the fitted size still fills it.
  Image->setScaledContents(true);
  Image->setGeometry(0, 0, textbkcolor::kPreviewSide, textbkcolor::kPreviewSide);
  ScrollBox->setWidget(Image);
  DispMag1CheckBox = BkCheck(this, "DispMag1CheckBox", "１倍表示");
  right->addWidget(ScrollBox);
  right->addWidget(DispMag1CheckBox);
  layout->addLayout(right, 0, 1, 3, 1);
  layout->addWidget(PageGroupBox, 2, 0);

  auto* buttons = new QHBoxLayout;
  SetDefaultBtn = new QPushButton(QString::fromUtf8("標準設定に戻す"), this);
  SetDefaultBtn->setObjectName("SetDefaultBtn");
  OkBtn = new QPushButton("OK", this);
  OkBtn->setObjectName("OkBtn");
  CancelBtn = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(SetDefaultBtn);
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons, 3, 0, 1, 2);

  UpdateDispTimer = new QTimer(this);
  UpdateDispTimer->setObjectName("UpdateDispTimer");
  // Single shot with an interval of 100 ms: each start() begins the wait anew, so typing "128"
  // quickly renders the preview once, after the last key, and not three times.
  UpdateDispTimer->setSingleShot(true);
  UpdateDispTimer->setInterval(100);
  // Has to come after the groups are built, since findChild searches the widgets that exist by
  // now, at any depth. A title goes on a line of its own above the body.
  for (const BkHint& hint : kBkHints)
    if (auto* control = findChild<QWidget*>(hint.control))
      control->setToolTip(
          QString::fromUtf8(hint.title ? std::string(hint.title) + "\n" + hint.body : hint.body));
  // Also comes after all boxes exist, because it installs the event filter on the combo boxes it
  // finds.
  ConnectHandlers();
  resize(544, 250);
}

TTextBkColorEditF::~TTextBkColorEditF() {
  // The work copy goes while the form can still answer the notice of its deletion.
  work_.End();
}

// Lays out the frame row, the colour row and the margin group. The frame type list stays empty
// here and gets its items in FormShow.
void TTextBkColorEditF::BuildFrameGroup() {
  FrameGroupBox = BkGroup(this, "FrameGroupBox", "枠");
  auto* grid = new QGridLayout(FrameGroupBox);
  FrameTypeComboBox = new BkFrameTypeBox(FrameGroupBox);
  FrameTypeComboBox->setObjectName("FrameTypeComboBox");
  // A combo box does not take ownership of its delegate, so the box is passed as the parent and
  // deletes it.
  FrameTypeComboBox->setItemDelegate(new BkFrameTypeDelegate(FrameTypeComboBox));
  FrameTypeComboBox->setMaxVisibleItems(64);
  FrameTypeComboBox->setMinimumWidth(130);
  QStringList sizes = BkSizeItems();
  FrameLineSizeComboBox = BkBox(FrameGroupBox, "FrameLineSizeComboBox", sizes, true);
  // The radius list has an extra "0" for square corners, which the width list does not offer.
  FrameLineRSizeComboBox = BkBox(FrameGroupBox, "FrameLineRSizeComboBox", QStringList{"0"} << sizes, true);
  FrameColor1ComboBox = colorcombo::NewColorComboBox(FrameGroupBox, "FrameColor1ComboBox");
  FrameColor2ComboBox = colorcombo::NewColorComboBox(FrameGroupBox, "FrameColor2ComboBox");
  const QStringList rates{"255", "192", "128", "64", "0"};
  FrameTrRate1ComboBox = BkBox(FrameGroupBox, "FrameTrRate1ComboBox", rates, true);
  FrameTrRate2ComboBox = BkBox(FrameGroupBox, "FrameTrRate2ComboBox", rates, true);
  grid->addWidget(FrameTypeComboBox, 0, 0, 1, 2);
  grid->addWidget(new QLabel(QString::fromUtf8("幅"), FrameGroupBox), 0, 2);
  grid->addWidget(FrameLineSizeComboBox, 0, 3);
  grid->addWidget(new QLabel(QString::fromUtf8("丸"), FrameGroupBox), 0, 4);
  grid->addWidget(FrameLineRSizeComboBox, 0, 5);
  grid->addWidget(FrameColor1ComboBox, 1, 0);
  grid->addWidget(FrameTrRate1ComboBox, 1, 1);
  grid->addWidget(FrameColor2ComboBox, 1, 2, 1, 2);
  grid->addWidget(FrameTrRate2ComboBox, 1, 4, 1, 2);

  GroupBox1 = BkGroup(FrameGroupBox, "GroupBox1", "余白");
  auto* margins = new QGridLayout(GroupBox1);
  const QStringList marginItems = BkMarginItems();
  // Without individual margins this box sets all four sides. That is why it stays enabled when
  // EnableBoxes turns the other three off.
  FrameAddSizeLComboBox = BkBox(GroupBox1, "FrameAddSizeLComboBox", marginItems, true);
  FrameAddSizeTComboBox = BkBox(GroupBox1, "FrameAddSizeTComboBox", marginItems, true);
  FrameAddSizeBComboBox = BkBox(GroupBox1, "FrameAddSizeBComboBox", marginItems, true);
  FrameAddSizeRComboBox = BkBox(GroupBox1, "FrameAddSizeRComboBox", marginItems, true);
  NotSameLRTBSizeCheckBox = BkCheck(GroupBox1, "NotSameLRTBSizeCheckBox", "個別に設定");
  margins->addWidget(FrameAddSizeLComboBox, 0, 0);
  margins->addWidget(new QLabel(QString::fromUtf8("上"), GroupBox1), 0, 1);
  margins->addWidget(FrameAddSizeTComboBox, 0, 2);
  margins->addWidget(new QLabel(QString::fromUtf8("下"), GroupBox1), 0, 3);
  margins->addWidget(FrameAddSizeBComboBox, 0, 4);
  margins->addWidget(new QLabel(QString::fromUtf8("右"), GroupBox1), 0, 5);
  margins->addWidget(FrameAddSizeRComboBox, 0, 6);
  margins->addWidget(NotSameLRTBSizeCheckBox, 0, 7);
  grid->addWidget(GroupBox1, 2, 0, 1, 6);
}

void TTextBkColorEditF::BuildBackgroundGroup() {
  BkColorGroupBox = BkGroup(this, "BkColorGroupBox", "背景・影");
  auto* grid = new QGridLayout(BkColorGroupBox);
  // Empty until FillBackgroundList runs, as the items depend on the children of the part.
  BkTypeComboBox = BkBox(BkColorGroupBox, "BkTypeComboBox", {}, false);
  BkTypeComboBox->setMaxVisibleItems(64);
  BkColorComboBox = colorcombo::NewColorComboBox(BkColorGroupBox, "BkColorComboBox");
  const QStringList rates{"255", "192", "128", "64", "32", "16", "8", "4", "0"};
  BkTrRateComboBox = BkBox(BkColorGroupBox, "BkTrRateComboBox", rates, true);
  // The order is the stored value: index 0 is stretched and 1 is tiled, as Controls::dispType
  // expects.
  BkDispTypeComboBox = BkBox(BkColorGroupBox, "BkDispTypeComboBox",
                             {QString::fromUtf8("拡大表示"), QString::fromUtf8("並べて表示")}, false);
  TextTrRateComboBox = BkBox(BkColorGroupBox, "TextTrRateComboBox", rates, true);
  // The entry for no shadow has to stay first, because ShowBoxes selects it by index 0.
  ShadowLengthComboBox = BkBox(BkColorGroupBox, "ShadowLengthComboBox",
                               QStringList{QString::fromUtf8(textbkcolor::kNoShadow)} << BkSizeItems(), true);
  ShadowColorComboBox = colorcombo::NewColorComboBox(BkColorGroupBox, "ShadowColorComboBox");
  ShadowTrRateComboBox =
      BkBox(BkColorGroupBox, "ShadowTrRateComboBox", {"255", "192", "128", "64", "0"}, true);
  grid->addWidget(BkTypeComboBox, 0, 0, 1, 2);
  grid->addWidget(BkColorComboBox, 0, 2);
  grid->addWidget(BkTrRateComboBox, 0, 3);
  grid->addWidget(BkDispTypeComboBox, 0, 4);
  grid->addWidget(new QLabel(QString::fromUtf8("影 (四角)"), BkColorGroupBox), 1, 0);
  grid->addWidget(ShadowLengthComboBox, 1, 1);
  grid->addWidget(ShadowColorComboBox, 1, 2);
  grid->addWidget(ShadowTrRateComboBox, 1, 3);
  grid->addWidget(new QLabel(QString::fromUtf8("文字透明度"), BkColorGroupBox), 2, 0);
  grid->addWidget(TextTrRateComboBox, 2, 1);
}

void TTextBkColorEditF::BuildPageGroup() {
  PageGroupBox = BkGroup(this, "PageGroupBox", "ﾍﾟｰｼﾞ");
  auto* grid = new QGridLayout(PageGroupBox);
  UseOther0PageConfigCheckBox = BkCheck(PageGroupBox, "UseOther0PageConfigCheckBox", "ﾍﾟｰｼﾞごとに設定を行う");
  SetNextPageMouseActionCheckBox =
      BkCheck(PageGroupBox, "SetNextPageMouseActionCheckBox", "ｸﾘｯｸで次ﾍﾟｰｼﾞを設定");
  // The index selects the block: 0 for page 0, 1 for the other pages. The handlers compare with 1,
  // so the order must not change.
  PageSelectComboBox = BkBox(PageGroupBox, "PageSelectComboBox",
                             {QString::fromUtf8(kBkPage0Item), QString::fromUtf8(kBkOtherPagesItem)}, false);
  grid->addWidget(UseOther0PageConfigCheckBox, 0, 0);
  grid->addWidget(SetNextPageMouseActionCheckBox, 0, 1);
  grid->addWidget(PageSelectComboBox, 0, 2);
}

// Joins the controls to their handlers. The signals activated and clicked come from the user
// alone, while editTextChanged also fires when code sets a text, and that is why the handlers test
// busy_.
void TTextBkColorEditF::ConnectHandlers() {
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(SetDefaultBtn, &QPushButton::clicked, this, [this] { SetDefaultBtnClick(); });
  for (QComboBox* box : {FrameTypeComboBox, BkDispTypeComboBox})
    connect(box, &QComboBox::activated, this, [this, box] { DataChange(box); });
  for (QComboBox* box : {FrameTrRate1ComboBox, FrameTrRate2ComboBox, BkTrRateComboBox, TextTrRateComboBox,
                         ShadowTrRateComboBox}) {
    connect(box, &QComboBox::editTextChanged, this, [this, box] { RateComboBoxChange(*box); });
    // Needed beside editTextChanged because choosing the item already shown changes no text.
    // Choosing another one fires both signals; the second pass reads the same values and restarts
    // the timer.
    connect(box, &QComboBox::activated, this, [this, box] { RateComboBoxChange(*box); });
  }
  for (QComboBox* box : {FrameLineSizeComboBox, FrameLineRSizeComboBox, FrameAddSizeLComboBox,
                         FrameAddSizeRComboBox, FrameAddSizeTComboBox, FrameAddSizeBComboBox}) {
    connect(box, &QComboBox::editTextChanged, this, [this, box] { SizeComboBoxChange(*box); });
    connect(box, &QComboBox::activated, this, [this, box] { SizeComboBoxChange(*box); });
  }
  connect(ShadowLengthComboBox, &QComboBox::editTextChanged, this,
          [this] { DataChange(ShadowLengthComboBox); });
  connect(ShadowLengthComboBox, &QComboBox::activated, this, [this] { DataChange(ShadowLengthComboBox); });
  for (QComboBox* box : {FrameColor1ComboBox, FrameColor2ComboBox, BkColorComboBox, ShadowColorComboBox})
    connect(box, &QComboBox::activated, this, [this, box] { ColorComboBoxChange(*box); });
  connect(BkTypeComboBox, &QComboBox::activated, this, [this] { BkTypeComboBoxSelect(); });
  connect(NotSameLRTBSizeCheckBox, &QCheckBox::clicked, this, [this] { NotSameLRTBSizeCheckBoxClick(); });
  connect(UseOther0PageConfigCheckBox, &QCheckBox::clicked, this,
          [this] { UseOther0PageConfigCheckBoxClick(); });
  connect(PageSelectComboBox, &QComboBox::activated, this, [this] { PageSelectComboBoxSelect(); });
  connect(DispMag1CheckBox, &QCheckBox::clicked, this, [this] { DispMag1CheckBoxClick(); });
  connect(UpdateDispTimer, &QTimer::timeout, this, [this] { UpdateDispTimerTimer(); });
  for (QComboBox* box : findChildren<QComboBox*>()) {
    box->installEventFilter(this);
    // In an editable box the keys go to the inner line edit, so the filter has to sit there as
    // well to catch Return and Escape.
    if (box->lineEdit()) box->lineEdit()->installEventFilter(this);
    // An open list lets queued work run first.
    if (auto* holding = dynamic_cast<HintHoldingComboBox*>(box))
      holding->dropDown = [] { ProcessMessagesGuarded(); };
  }
  // A QLabel has no click signal; the filter turns a mouse press on it into ImageClick.
  Image->installEventFilter(this);
}

// --- Showing and hiding ---

void TTextBkColorEditF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TTextBkColorEditF::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  FormHide();
}

// Starts an editing session on part_. The work copy comes first, as the lists, ticks and boxes are
// all filled from it, and busy_ is held until the lists are complete.
void TTextBkColorEditF::FormShow() {
  busy_ = true;
  PlaceFormAtCursor(platform::IdOf(this));
  platform::Ui().SetStayOnTop(platform::IdOf(this), true);
  // Without a part, or with one that is no text part, there is nothing to edit and the form closes
  // itself.
  if (!part_ || !work_.Begin(*part_)) {
    busy_ = false;
    // Closed once the showing has finished, so a modal run ends at once.
    QMetaObject::invokeMethod(
        this, [this] { reject(); }, Qt::QueuedConnection);
    return;
  }
  DispMag1CheckBox->setChecked(false);
  UseOther0PageConfigCheckBox->setChecked(work_.PartHadOtherPagesBlock());
  SetNextPageMouseActionCheckBox->setChecked(work_.PartClicksToNextPage());
  setWindowTitle(QString::fromUtf8(kBkCaption) + QString::fromStdString(part_->name));
  // Has to be filled before LoadControls, which hands the item texts to ControlsOf to find the
  // block's background among them.
  FillBackgroundList(MayLoadBackground());
  FrameTypeComboBox->clear();
  FrameTypeComboBox->addItem(QString::fromUtf8("なし"));
  // Appended in order after the "none" item, so the list index equals the frame type: 12 items, 0
  // to 11.
  for (int32_t type = 1; type <= textbkcolor::kFrameTypes; ++type)
    FrameTypeComboBox->addItem(QString::fromUtf8("枠線") + QString::number(type));
  PageSelectComboBox->setCurrentIndex(0);
  const TTextBkColorData& first = work_.Block(false);
  // Ticked when the four margins of the page-0 block are not all equal, for example 10, 10, 5 and
  // 10. Left unticked, the next change would copy the left margin over the other three and lose
  // the 5.
  NotSameLRTBSizeCheckBox->setChecked(!(first.FrameAddSizeL == first.FrameAddSizeR &&
                                        first.FrameAddSizeL == first.FrameAddSizeT &&
                                        first.FrameAddSizeL == first.FrameAddSizeB));
  // Cleared before LoadControls, which returns at once while the flag is set.
  busy_ = false;
  LoadControls();
  UpdateDispTimer->start();
}

// Ends the session however the form was closed. A waiting redraw is stopped before the work copy
// it would draw is released.
void TTextBkColorEditF::FormHide() {
  UpdateDispTimer->stop();
  work_.End();
  Image->clear();
  Image->setGeometry(0, 0, textbkcolor::kPreviewSide, textbkcolor::kPreviewSide);
  DispMag1CheckBox->setChecked(false);
}

// The form and the work object each keep a pointer to the part, so both have to be cleared. After
// that FormShow finds no part and closes the form.
void TTextBkColorEditF::ForgetPart(const TObj& part) {
  work_.ForgetPart(part);
  if (part_ && part.IsSelfOrDescendant(part_)) part_ = nullptr;
}

// While the board runs another document, the part's children are not offered as backgrounds.
bool TTextBkColorEditF::MayLoadBackground() const {
  // The restriction concerns a running board; without one, or without a part, there is nothing to
  // compare.
  if (!ModeFlags().BoardRunning || !part_) return true;
  // Climbs to the topmost parent, which is then compared with the root of the running document.
  const TObj* root = part_;
  while (root->parent) root = root->parent;
  return root == RunService().RunningRoot();
}

// Clearing the list loses the selection, so callers set it again afterwards. Filling it triggers
// no handler, because this box is connected through activated alone.
void TTextBkColorEditF::FillBackgroundList(bool withChildren) {
  BkTypeComboBox->clear();
  for (const std::string& item : work_.BackgroundItems(withChildren))
    BkTypeComboBox->addItem(QString::fromStdString(item));
}

// Both conditions count: the page list can still stand on 1 just after per-page settings were
// unticked, until LoadControls sets it back.
bool TTextBkColorEditF::ShowsOtherPages() const {
  return UseOther0PageConfigCheckBox->isChecked() && PageSelectComboBox->currentIndex() == 1;
}

// --- Controls and blocks ---

void TTextBkColorEditF::LoadControls() {
  // Shows the selected block in the boxes, the counterpart of DataChange. It does nothing while
  // boxes are being filled or when no work copy is held.
  if (busy_ || !work_.Copy()) return;
  busy_ = true;
  if (!UseOther0PageConfigCheckBox->isChecked()) {
    // Without per-page settings the page-0 block is the one to edit, so the list is put back
    // before the block is chosen below.
    PageSelectComboBox->setCurrentIndex(0);
    Image->setCursor(Qt::ArrowCursor);
  } else {
    // The hand tells the user that a click on the preview switches the page, which ImageClick
    // allows only in this mode.
    Image->setCursor(Qt::PointingHandCursor);
  }
  std::vector<std::string> items;
  for (int i = 0; i < BkTypeComboBox->count(); ++i)
    items.push_back(BkTypeComboBox->itemText(i).toStdString());
  // The item texts go along because the block's background has to be turned into a position in
  // this particular list, whose children differ from part to part.
  ShowBoxes(textbkcolor::ControlsOf(work_.Block(PageSelectComboBox->currentIndex() == 1), items,
                                    NotSameLRTBSizeCheckBox->isChecked()));
  EnableBoxes();
  busy_ = false;
}

// Takes a plain snapshot of the boxes, with texts left as typed. Turning them into numbers is left
// to ReadControls.
Controls TTextBkColorEditF::ReadBoxes() const {
  Controls c;
  c.frameType = FrameTypeComboBox->currentIndex();
  c.frameWidth = BkBoxText(*FrameLineSizeComboBox);
  c.frameRadius = BkBoxText(*FrameLineRSizeComboBox);
  c.frameColor = {colorcombo::ComboColor(*FrameColor1ComboBox), colorcombo::ComboColor(*FrameColor2ComboBox)};
  c.frameRate = {BkBoxText(*FrameTrRate1ComboBox), BkBoxText(*FrameTrRate2ComboBox)};
  // The order is left, right, top, bottom, which differs from the left, top, bottom, right of the
  // layout. ShowBoxes uses the same indexes, so the two must change together.
  c.margin = {BkBoxText(*FrameAddSizeLComboBox), BkBoxText(*FrameAddSizeRComboBox),
              BkBoxText(*FrameAddSizeTComboBox), BkBoxText(*FrameAddSizeBComboBox)};
  c.individualMargins = NotSameLRTBSizeCheckBox->isChecked();
  c.bkItem = BkTypeComboBox->currentIndex();
  c.bkText = BkBoxText(*BkTypeComboBox);
  c.bkColor = colorcombo::ComboColor(*BkColorComboBox);
  c.bkRate = BkBoxText(*BkTrRateComboBox);
  c.dispType = BkDispTypeComboBox->currentIndex();
  c.textRate = BkBoxText(*TextTrRateComboBox);
  c.shadow = BkBoxText(*ShadowLengthComboBox);
  c.shadowColor = colorcombo::ComboColor(*ShadowColorComboBox);
  c.shadowRate = BkBoxText(*ShadowTrRateComboBox);
  return c;
}

// Callers set busy_ first. Otherwise the first text written would fire editTextChanged, and
// DataChange would read a half-filled set of boxes into the block.
void TTextBkColorEditF::ShowBoxes(const Controls& c) {
  FrameTypeComboBox->setCurrentIndex(c.frameType);
  BkSetBoxText(*FrameLineSizeComboBox, c.frameWidth);
  BkSetBoxText(*FrameLineRSizeComboBox, c.frameRadius);
  colorcombo::SetColorComboIndex(*FrameColor1ComboBox, c.frameColor[0]);
  colorcombo::SetColorComboIndex(*FrameColor2ComboBox, c.frameColor[1]);
  BkSetBoxText(*FrameTrRate1ComboBox, c.frameRate[0]);
  BkSetBoxText(*FrameTrRate2ComboBox, c.frameRate[1]);
  BkSetBoxText(*FrameAddSizeLComboBox, c.margin[0]);
  BkSetBoxText(*FrameAddSizeRComboBox, c.margin[1]);
  BkSetBoxText(*FrameAddSizeTComboBox, c.margin[2]);
  BkSetBoxText(*FrameAddSizeBComboBox, c.margin[3]);
  BkTypeComboBox->setCurrentIndex(c.bkItem);
  colorcombo::SetColorComboIndex(*BkColorComboBox, c.bkColor);
  BkSetBoxText(*BkTrRateComboBox, c.bkRate);
  BkDispTypeComboBox->setCurrentIndex(c.dispType);
  BkSetBoxText(*TextTrRateComboBox, c.textRate);
  // Selecting the item, not just setting its text, keeps the list position and the shown text in
  // step.
  if (c.shadow == textbkcolor::kNoShadow)
    ShadowLengthComboBox->setCurrentIndex(0);
  else
    BkSetBoxText(*ShadowLengthComboBox, c.shadow);
  colorcombo::SetColorComboIndex(*ShadowColorComboBox, c.shadowColor);
  BkSetBoxText(*ShadowTrRateComboBox, c.shadowRate);
}

// Called after both loading and changing, so the enabled state follows the boxes whichever way
// they were altered.
void TTextBkColorEditF::EnableBoxes() {
  const bool individual = NotSameLRTBSizeCheckBox->isChecked();
  for (QComboBox* box : {FrameAddSizeRComboBox, FrameAddSizeTComboBox, FrameAddSizeBComboBox})
    box->setEnabled(individual);
  // Items 0 and 1 are none and plain colour, for which stretching or tiling has no meaning; from 2
  // on the item is a child.
  BkDispTypeComboBox->setEnabled(BkTypeComboBox->currentIndex() > 1);
  PageSelectComboBox->setEnabled(UseOther0PageConfigCheckBox->isChecked());
}

// Tells ReadControls which feature the user touched, so that choosing a shadow colour, for
// instance, can switch on a shadow that is off. Both boxes of a frame pair give the same kind.
Sender TTextBkColorEditF::SenderOf(const QObject* sender) const {
  const std::pair<const QObject*, Sender> senders[] = {
      {FrameColor1ComboBox, Sender::FrameColor},  {FrameColor2ComboBox, Sender::FrameColor},
      {FrameTrRate1ComboBox, Sender::FrameRate},  {FrameTrRate2ComboBox, Sender::FrameRate},
      {FrameLineSizeComboBox, Sender::FrameSize}, {FrameLineRSizeComboBox, Sender::FrameSize},
      {BkColorComboBox, Sender::BkColor},         {BkTrRateComboBox, Sender::BkRate},
      {ShadowColorComboBox, Sender::ShadowColor}, {ShadowTrRateComboBox, Sender::ShadowRate}};
  for (const auto& [control, kind] : senders)
    if (control == sender) return kind;
  // Controls that switch nothing on end here, such as the margins, the text transparency and the
  // default button.
  return Sender::None;
}

// Carries a change from the boxes into the block of the selected page, then schedules the preview.
// The handlers for single boxes end here after tidying their own text.
void TTextBkColorEditF::DataChange(QObject* sender) {
  if (busy_ || !work_.Copy()) return;
  Controls c = ReadBoxes();
  // ReadControls may alter c by switching a feature on or by copying the left margin, so the state
  // as read is kept for comparison.
  const Controls before = c;
  textbkcolor::ReadControls(c, SenderOf(sender), work_.Block(PageSelectComboBox->currentIndex() == 1));
  // The boxes are written back only when ReadControls changed something, so ordinary typing is
  // left undisturbed.
  if (!(c == before)) {
    busy_ = true;
    ShowBoxes(c);
    busy_ = false;
  }
  EnableBoxes();
  UpdateDispTimer->start();
}

void TTextBkColorEditF::RateComboBoxChange(QComboBox& box) {
  if (busy_) return;
  // With "300" typed, the clamped text is "255", while "128" gives none and stays as typed.
  if (const auto clamped = textbkcolor::ClampedRateText(BkBoxText(box))) {
    // Setting the text fires editTextChanged and enters this method again; the flag makes that
    // inner call return, and DataChange then runs once below.
    busy_ = true;
    box.setEditText(QString::fromStdString(*clamped));
    busy_ = false;
  }
  DataChange(&box);
}

void TTextBkColorEditF::SizeComboBoxChange(QComboBox& box) {
  if (busy_) return;
  // A percentage outside 0 to 10000 loses its sign: "20000%" becomes "20000", while "50%" stands.
  if (const auto bare = textbkcolor::SizeTextWithoutBadPercent(BkBoxText(box))) {
    busy_ = true;
    box.setEditText(QString::fromStdString(*bare));
    busy_ = false;
  }
  DataChange(&box);
}

void TTextBkColorEditF::ColorComboBoxChange(QComboBox& box) {
  if (busy_) return;
  // Runs before DataChange, which reads the colour from the box.
  colorcombo::ColorComboBoxChange(box, "");
  DataChange(&box);
}

// --- Background, pages, preview and defaults ---

void TTextBkColorEditF::BkTypeComboBoxSelect() {
  if (busy_ || !work_.Copy()) return;
  // The last item loads a file only if loading is allowed. With none, colour, two children and the
  // load item, that is index 4 of 5. When loading is not allowed the list was filled without that
  // item, and its last entry is an ordinary choice.
  if (!MayLoadBackground() || BkTypeComboBox->currentIndex() != BkTypeComboBox->count() - 1) {
    DataChange(BkTypeComboBox);
    return;
  }
  platform::FileDialogRequest request;
  request.title = "背景ﾌｧｲﾙの読込み";
  request.initialFolder = ShellService().DataFolder();
  request.filter = kBkFileFilter;
  // Lifted while the file dialog is open, since a form that stays on top could cover it, and set
  // again whether or not a file was chosen.
  platform::Ui().SetStayOnTop(platform::IdOf(this), false);
  const bool chosen = platform::Ui().RunFileDialog(request) && !request.files.empty();
  platform::Ui().SetStayOnTop(platform::IdOf(this), true);
  // The work copy is tested again because the form may have been hidden, and the copy released,
  // while the file dialog was open.
  const std::optional<std::string> name =
      chosen && work_.Copy() ? work_.LoadBackground(request.files.front()) : std::nullopt;
  if (!name) {
    // The load item is no background: the list shows the block's own again.
    LoadControls();
    return;
  }
  // The list is rebuilt to include the new child, which is then selected by name. Selecting by
  // code does not fire activated, so DataChange is called by hand to store the choice in the
  // block.
  FillBackgroundList(true);
  BkTypeComboBox->setCurrentIndex(BkTypeComboBox->findText(QString::fromStdString(*name)));
  DataChange(BkTypeComboBox);
}

void TTextBkColorEditF::NotSameLRTBSizeCheckBoxClick() {
  if (busy_) return;
  // Loading first shows the block's own margins. Ticking the box changes no stored value;
  // unticking it goes on to DataChange, which copies the left margin to the other three sides.
  LoadControls();
  if (!NotSameLRTBSizeCheckBox->isChecked()) DataChange(NotSameLRTBSizeCheckBox);
}

void TTextBkColorEditF::UseOther0PageConfigCheckBoxClick() {
  if (busy_) return;
  const bool on = UseOther0PageConfigCheckBox->isChecked();
  // Takes the page index before LoadControls resets it. If the box is unticked while the other
  // pages are shown, their block is copied to page 0, so the settings on view are the ones kept.
  work_.SwitchPerPage(on, PageSelectComboBox->currentIndex() == 1);
  // Follows the per-page setting as a starting value; the user can still change it on its own
  // afterwards.
  SetNextPageMouseActionCheckBox->setChecked(on);
  LoadControls();
  UpdateDispTimer->start();
}

void TTextBkColorEditF::PageSelectComboBoxSelect() {
  // The page of the work copy has to follow the list, as the boxes and the preview both switch
  // with it.
  work_.ShowPage(ShowsOtherPages());
  LoadControls();
  UpdateDispTimer->start();
}

void TTextBkColorEditF::ImageClick() {
  if (!UseOther0PageConfigCheckBox->isChecked()) return;
  // 1 minus the index swaps 0 and 1. Setting the index by code does not fire activated, hence the
  // direct call of the handler.
  PageSelectComboBox->setCurrentIndex(1 - PageSelectComboBox->currentIndex());
  PageSelectComboBoxSelect();
}

void TTextBkColorEditF::DispMag1CheckBoxClick() { UpdateDispTimer->start(); }

// Renders the work copy into the preview label. It works from the state at the time the timer
// fires, so several changes in a row need one picture.
void TTextBkColorEditF::UpdateDispTimerTimer() {
  UpdateDispTimer->stop();
  if (!work_.Copy()) return;
  const auto [w, h] = work_.PreviewExtent();
  const bool oneToOne = DispMag1CheckBox->isChecked();
  // When fitted, the longer side becomes 200: a part of 400 x 100 gets zoom 0.5 and a picture of
  // 200 x 50. With one-to-one display the zoom is 1.
  const textbkcolor::PreviewFit fit = textbkcolor::FitPreview(w, h, oneToOne);
  // A one-to-one picture smaller than the box sits in its top left corner, while a fitted one is
  // centred.
  ScrollBox->setAlignment(oneToOne ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
  Image->resize(fit.width, fit.height);
  const std::unique_ptr<TImg> picture = work_.RenderPreview(ShowsOtherPages(), fit.zoom);
  // Nothing can be drawn when the bounds are empty; the label is cleared so that it does not go on
  // showing the previous picture.
  if (!picture) {
    Image->clear();
    return;
  }
  // This QImage borrows the pixels of picture, four bytes each with rows of width * 4 bytes. The
  // copy made below gives the pixmap's source its own memory, as picture is freed when the method
  // ends.
  QImage image(reinterpret_cast<const uchar*>(picture->pixels()), picture->width(), picture->height(),
               picture->width() * 4, QImage::Format_ARGB32);
  Image->setPixmap(QPixmap::fromImage(image.copy()));
}

void TTextBkColorEditF::SetDefaultBtnClick() {
  // setChecked does not emit clicked, so none of the handlers of these boxes run and SwitchPerPage
  // copies no block before the reset.
  DispMag1CheckBox->setChecked(false);
  NotSameLRTBSizeCheckBox->setChecked(false);
  UseOther0PageConfigCheckBox->setChecked(false);
  SetNextPageMouseActionCheckBox->setChecked(false);
  work_.ResetBlocks();
  LoadControls();
  // The button maps to Sender::None, so reading the default values back switches no feature on.
  DataChange(SetDefaultBtn);
  UpdateDispTimer->start();
}

// --- OK and Cancel ---

void TTextBkColorEditF::OkBtnClick() {
  // Has to come before accept(), which hides the form and through FormHide releases the work copy
  // holding the edits.
  work_.Apply(UseOther0PageConfigCheckBox->isChecked(), SetNextPageMouseActionCheckBox->isChecked());
  accept();
  ShellService().RequestBoardUpdate();
}

// Hiding the form drops the work copy, and the part keeps its former settings because Apply was
// not called.
void TTextBkColorEditF::CancelBtnClick() { reject(); }

// Serves the preview label, the combo boxes and their line edits. Events not handled here go on to
// QDialog.
bool TTextBkColorEditF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image && event->type() == QEvent::MouseButtonPress) {
    ImageClick();
    return true;
  }
  if (event->type() == QEvent::KeyPress && watched != Image) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // QDialog would take Return as its default button and Escape as cancel. Swallowing them keeps
    // a key pressed while typing a value from closing the form.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace quillory
