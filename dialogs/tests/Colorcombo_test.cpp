// The shared colour box: items and tag, the colour dialog behind the free item, and what the list and
// the closed box draw.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/Colorcombo.h"
#include "dialogs/Services.h"
#include "platform/Serviceslot.h"

namespace quillory {
namespace {

// Checks the colour box from outside: the tests build one with NewColorComboBox, choose an item or
// a colour, and read the result back through ComboColor or from drawn pixels. AnsweringColorDialog
// takes the colour dialog's place while a ScopedService holds it; it logs the caption and colour
// it is offered, then cancels when `answer` is empty or hands `answer` back. Box colours are
// 0xRRGGBB, but the dialog works in 0x00BBGGRR, so the expected values differ in byte order.
class AnsweringColorDialog : public NullDialogsServices {
 public:
  bool EditColor(const std::string& caption, uint32_t& colour) override {
    captions.push_back(caption);
    offered.push_back(colour);
    if (!answer) return false;
    colour = *answer;
    return true;
  }
  std::optional<uint32_t> answer;
  std::vector<std::string> captions;
  std::vector<uint32_t> offered;
};

TEST(ColorCombo, SetColorComboIndexPicksTheFixedItemOrTheFreeOne) {
  std::unique_ptr<QComboBox> box(colorcombo::NewColorComboBox(nullptr, "Box"));
  EXPECT_EQ(box->count(), 9);
  EXPECT_EQ(box->objectName(), "Box");
  const struct {
    uint32_t colour;
    int item;
  } cases[] = {{0x000000, 0}, {0xFF0000, 1}, {0x00FF00, 2},   {0xFFFF00, 3}, {0x0000FF, 4}, {0xFF00FF, 5},
               {0x00FFFF, 6}, {0xFFFFFF, 7}, {0x80FFFFFF, 7}, {0x808080, 8}, {0xFE0000, 8}};
  // The top byte plays no part in the match: 0x80FFFFFF picks white, item 7, and reads back as
  // 0xFFFFFF. A near miss such as 0xFE0000 goes to the free item 8 with its exact value kept.
  for (const auto& c : cases) {
    colorcombo::SetColorComboIndex(*box, c.colour);
    EXPECT_EQ(box->currentIndex(), c.item) << std::hex << c.colour;
    EXPECT_EQ(colorcombo::ComboColor(*box), c.colour & 0xFFFFFFu) << std::hex << c.colour;
  }
}

TEST(ColorCombo, TheFreeItemAsksTheColourDialogAndKeepsTheTagWhenCancelled) {
  AnsweringColorDialog dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> installed{&dialogs};
  std::unique_ptr<QComboBox> box(colorcombo::NewColorComboBox(nullptr, "Box"));
  colorcombo::SetColorComboIndex(*box, 0x123456);
  box->setCurrentIndex(colorcombo::kFreeColorItem);
  // `answer` is still empty here, so the dialog reports a cancel and the tag must stay 0x123456.
  colorcombo::ColorComboBoxChange(*box, "");
  EXPECT_EQ(colorcombo::ComboColor(*box), 0x123456u);
  dialogs.answer = 0x0000AA;  // 0x00BBGGRR: red AA
  colorcombo::ColorComboBoxChange(*box, "caption");
  EXPECT_EQ(colorcombo::ComboColor(*box), 0xAA0000u);
  // The dialog was offered the tag in its own channel order.
  EXPECT_EQ(dialogs.offered, (std::vector<uint32_t>{0x563412, 0x563412}));
  EXPECT_EQ(dialogs.captions, (std::vector<std::string>{"", "caption"}));
  // A fixed item gives its own colour without asking, so the count of offers stays at two.
  box->setCurrentIndex(4);
  colorcombo::ColorComboBoxChange(*box, "");
  EXPECT_EQ(colorcombo::ComboColor(*box), 0x0000FFu);
  EXPECT_EQ(dialogs.offered.size(), 2u);
}

// The pixel of a list row drawn at `width` x 16.
QImage DrawnRow(QComboBox& box, int row, int width) {
  QImage image(width, 16, QImage::Format_ARGB32);
  // Grey differs from the white margin and the black outline, so a pixel the delegate leaves
  // unpainted can't pass for either.
  image.fill(Qt::gray);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, width, 16);
  box.view()->itemDelegate()->paint(&painter, option, box.model()->index(row, 0));
  return image;
}

TEST(ColorCombo, TheListDrawsInsetSwatchesAndTheFreeItemAsAWhiteBox) {
  std::unique_ptr<QComboBox> box(colorcombo::NewColorComboBox(nullptr, "Box"));
  colorcombo::SetColorComboIndex(*box, 0x336699);
  const QImage red = DrawnRow(*box, 1, 60);
  EXPECT_EQ(red.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "the margin is white";
  EXPECT_EQ(red.pixel(2, 8) & 0xFFFFFF, 0x000000u) << "the outline";
  EXPECT_EQ(red.pixel(30, 8) & 0xFFFFFF, 0xFF0000u);
  const QImage free = DrawnRow(*box, 8, 60);
  EXPECT_EQ(free.pixel(2, 8) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(free.pixel(55, 8) & 0xFFFFFF, 0xFFFFFFu) << "white, not the tag's colour";
  bool text = false;
  // Scans inside the outline for one non-white pixel, so the check doesn't depend on the exact
  // shapes of the glyphs.
  for (int x = 6; x < 40; ++x)
    for (int y = 3; y < 14; ++y) text = text || (free.pixel(x, y) & 0xFFFFFF) != 0xFFFFFFu;
  EXPECT_TRUE(text) << "設定";
}

TEST(ColorCombo, TheClosedBoxShowsTheColourItStandsFor) {
  std::unique_ptr<QComboBox> box(colorcombo::NewColorComboBox(nullptr, "Box"));
  box->resize(80, 24);
  // One colour outside the fixed items and one among them, so the closed box is checked for both
  // the tag and a fixed item.
  for (uint32_t colour : {0x336699u, 0x00FF00u}) {
    colorcombo::SetColorComboIndex(*box, colour);
    const QImage face = box->grab().toImage();
    EXPECT_EQ(face.pixel(20, face.height() / 2) & 0xFFFFFF, colour) << std::hex << colour;
  }
}

}  // namespace
}  // namespace quillory
