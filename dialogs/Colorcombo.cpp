#include "dialogs/Colorcombo.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "core/Colors.h"
#include "dialogs/Services.h"
#include "shell/Hintcombobox.h"

namespace quillory::colorcombo {

namespace {

constexpr char kColorTagProperty[] = "tag";

QColor ColorSwatchColor(uint32_t rgb) {
  return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The colour item `item` of `box` stands for: its fixed colour, or the tag for the free item.
uint32_t ColorOfItem(const QComboBox& box, int32_t item) {
  return item == kFreeColorItem ? ComboColor(box) : BasicComboColor(item);
}

// A swatch: the colour with a black outline over `rect`.
void DrawColorSwatch(QPainter& painter, const QRect& rect, uint32_t rgb) {
  painter.setPen(Qt::black);
  painter.setBrush(ColorSwatchColor(rgb));
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

// The rows of the open list: each fixed colour as a swatch inset by 2 pixels, the free item as an inset
// white box with "設定".
class ColorComboItemDelegate final : public QStyledItemDelegate {
 public:
  ColorComboItemDelegate(QComboBox& box) : QStyledItemDelegate(&box), box_(box) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect rect = option.rect;
    painter->save();
    painter->fillRect(rect, Qt::white);
    const QRect inset = rect.adjusted(2, 2, -2, -2);
    if (index.row() == kFreeColorItem) {
      DrawColorSwatch(*painter, inset, 0xFFFFFF);
      painter->setPen(Qt::black);
      painter->drawText(rect.adjusted(6, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    } else {
      DrawColorSwatch(*painter, inset, ColorOfItem(box_, index.row()));
    }
    if (option.state & QStyle::State_Selected) {
      painter->setPen(QPen(option.palette.highlight(), 2));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(rect.adjusted(1, 1, -1, -1));
    }
    painter->restore();
  }

 private:
  QComboBox& box_;
};

// The closed box shows the colour it stands for over the whole item.
class DrawnColorComboBox final : public HintHoldingComboBox {
 public:
  using HintHoldingComboBox::HintHoldingComboBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect face =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0) DrawColorSwatch(painter, face, ColorOfItem(*this, currentIndex()));
  }
};

}  // namespace

QComboBox* NewColorComboBox(QWidget* parent, const char* name) {
  auto* box = new DrawnColorComboBox(parent);
  box->setObjectName(name);
  for (int32_t item = 0; item < kFreeColorItem; ++item) box->addItem(" ");
  box->addItem(QString::fromUtf8("設定"));
  box->setMaxVisibleItems(kFreeColorItem + 1);
  box->setItemDelegate(new ColorComboItemDelegate(*box));
  box->setProperty(kColorTagProperty, 0u);
  return box;
}

void SetColorComboIndex(QComboBox& box, uint32_t colour) {
  while (box.count() <= kFreeColorItem) box.addItem(" ");
  box.setProperty(kColorTagProperty, colour & 0xFFFFFFu);
  box.setCurrentIndex(ColorComboIndex(colour));
  box.update();
}

uint32_t ComboColor(const QComboBox& box) { return box.property(kColorTagProperty).toUInt() & 0xFFFFFFu; }

void ColorComboBoxChange(QComboBox& box, const char* caption) {
  const int32_t item = box.currentIndex();
  if (item < 0) return;
  if (item != kFreeColorItem) {
    box.setProperty(kColorTagProperty, BasicComboColor(item));
    return;
  }
  box.hidePopup();
  // The colour dialog works in 0x00BBGGRR.
  uint32_t colour = SwapRedBlue(ComboColor(box));
  if (DialogsService().EditColor(caption, colour))
    box.setProperty(kColorTagProperty, SwapRedBlue(colour) & 0xFFFFFFu);
  box.update();
}

}  // namespace quillory::colorcombo
