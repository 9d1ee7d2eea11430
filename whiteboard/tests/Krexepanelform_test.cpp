// The pen and eraser panel's form under the offscreen platform, opened by a second click's command: the
// panel shown and its size, caption and focus, the down buttons and faces, the marker, swatch press and
// release, closing by a second click and by cancel, keys handed to the board window, the eraser panel's
// enabling, and the pointer watch's close rules on a test clock.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <string>

#include "tests/Formlayout.h"
#include "whiteboard/Krexepanel.h"
#include "whiteboard/tests/Toolpanelboard.h"

namespace quillory::krexepanelform_test {
namespace {

using testing::Toolpanelboard;

// Board `b` with pen 0 of `kind` and `size` current, its panel opened.
void OpenPen(Toolpanelboard& b, uint8_t kind, int32_t size, int32_t colour = 0) {
  b.t.engine.SwitchTool(6);
  b.t.engine.Settings.PenKind[6] = kind;
  b.t.engine.Settings.PenWidthIndex[6] = size;
  b.t.engine.Settings.PenFlags[6] = 0;
  b.t.engine.Settings.PenColor[6] = colour;
  b.t.engine.ShowToolPanel(6);
}

void OpenEraser(Toolpanelboard& b, int32_t size = 3) {
  b.t.engine.SwitchTool(5);
  b.t.engine.Settings.PenWidthIndex[5] = size;
  b.t.engine.ShowToolPanel(5);
}

TEST(PenPanelFormTest, ThePenPanelShowsItsKindSizeAndColour) {
  Toolpanelboard b;
  QWidget* focused = nullptr;
  bool sizeDown = false, kindDown = false, otherKindDown = true;
  QString group, size8;
  QPoint marker;
  bool optionShown = true;
  b.answer = [&] {
    focused = b.form->focusWidget();
    kindDown = b.Child("PenType3Btn")->isChecked();
    otherKindDown = b.Child("PenType1Btn")->isChecked();
    sizeDown = b.Child("PenSize5Btn")->isChecked();
    group = b.Child<QGroupBox>("PenSizeGroupBox")->title();
    size8 = b.Child("PenSize8Btn")->text();
    marker = b.Child<QWidget>("PenColorCurShape")->pos();
    optionShown = !b.Child("PenOptionBtn")->isHidden();
  };
  OpenPen(b, 4, 4, 0x00FF0000);
  ASSERT_NE(b.form, nullptr);
  EXPECT_EQ(b.form->windowTitle().toStdString(), "ペン・バケツ");
  EXPECT_EQ(b.form->size(), QSize(379, 316));
  QWidget* pen = b.form->findChild<QWidget*>("PenPanel");
  EXPECT_FALSE(pen->isHidden());
  EXPECT_EQ(pen->pos(), QPoint(0, 0));
  EXPECT_TRUE(b.form->findChild<QWidget*>("ErasePanel")->isHidden());
  EXPECT_TRUE(b.form->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(b.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), "PenConfigCancelBtn");
  EXPECT_TRUE(kindDown);
  EXPECT_FALSE(otherKindDown);
  EXPECT_TRUE(sizeDown);
  EXPECT_EQ(group.toStdString(), "サイズ");
  EXPECT_EQ(size8.toStdString(), "◆");
  // Pure red: row 3, column 0.
  EXPECT_EQ(marker, QPoint(115 + 6, 3 * 32 + 14));
  EXPECT_FALSE(optionShown) << "the straight marker has no option";
  EXPECT_TRUE(b.panelOpenWhileShown);
  EXPECT_FALSE(b.shell.panelOpen) << "the flag goes with the panel";
  EXPECT_LT(b.form->x(), -10000) << "a hidden panel is parked off the screen";
}

TEST(PenPanelFormTest, ASecondClickOnTheKindClosesAndCommits) {
  Toolpanelboard b;
  bool closedByFirst = true, closedBySecond = false;
  b.answer = [&] {
    b.form->show();
    b.Child("PenType6Btn")->click();
    closedByFirst = !b.form->isVisible();
    b.Child("PenType6Btn")->click();
    closedBySecond = !b.form->isVisible();
  };
  OpenPen(b, 1, 3);
  EXPECT_FALSE(closedByFirst);
  EXPECT_TRUE(closedBySecond);
  EXPECT_EQ(b.t.engine.Settings.PenKind[6], 6);
  EXPECT_EQ(b.t.engine.Settings.PenWidthIndex[6], 1);
}

TEST(PenPanelFormTest, CancelAndEscapeRestoreTheKindAndSize) {
  for (const bool byKey : {false, true}) {
    Toolpanelboard b;
    b.answer = [&] {
      b.form->show();
      b.Child("PenType7Btn")->click();
      if (byKey)
        QTest::keyClick(b.form, Qt::Key_Escape);
      else
        b.Child("PenConfigCancelBtn")->click();
    };
    OpenPen(b, 1, 3, 0x123456);
    EXPECT_EQ(b.t.engine.Settings.PenKind[6], 1) << byKey;
    EXPECT_EQ(b.t.engine.Settings.PenWidthIndex[6], 3) << byKey;
    EXPECT_EQ(b.t.engine.Settings.PenColor[6], 0x123456) << byKey;
  }
}

TEST(PenPanelFormTest, ASwatchPressedAndReleasedCommitsItsColour) {
  Toolpanelboard b;
  QPoint marker;
  bool openAfterPress = false;
  b.answer = [&] {
    b.form->show();
    QWidget* red = b.Child<QWidget>("Shape25");
    ASSERT_NE(red, nullptr);
    QTest::mousePress(red, Qt::LeftButton);
    openAfterPress = b.form->isVisible();
    marker = b.Child<QWidget>("PenColorCurShape")->pos();
    QTest::mouseRelease(red, Qt::LeftButton);
  };
  OpenPen(b, 1, 3, 0xFFFFFF);
  EXPECT_TRUE(openAfterPress);
  EXPECT_EQ(marker, QPoint(115 + 6, 3 * 32 + 14));
  EXPECT_FALSE(b.form->isVisible());
  EXPECT_EQ(b.t.engine.Settings.PenColor[6], 0x00FF0000) << "pure red lands as 0x00RRGGBB";
}

TEST(PenPanelFormTest, TheOptionButtonSetsItsBitAndTurnsBold) {
  Toolpanelboard b;
  bool bold = false;
  QString caption;
  b.answer = [&] {
    QPushButton* option = b.Child("PenOptionBtn");
    caption = option->text();
    option->click();
    bold = option->font().bold();
    b.Child("PenOKBtn")->click();
  };
  OpenPen(b, 6, 1);
  EXPECT_EQ(caption.toStdString(), "ｺﾈｸﾀ");
  EXPECT_TRUE(bold);
  EXPECT_EQ(b.t.engine.Settings.PenFlags[6], 2);
}

TEST(PenPanelFormTest, KeysGoOnToTheBoardWindow) {
  Toolpanelboard b;
  b.answer = [&] {
    QTest::keyClick(b.form, Qt::Key_F5);
    QTest::keyClick(b.form, Qt::Key_PageDown);
  };
  OpenPen(b, 1, 3);
  EXPECT_EQ(b.shell.keys, (std::vector<uint16_t>{0x74, 0x22}));
}

TEST(ErasePanelFormTest, TheEraserPanelShowsItsSizeAndEnablesByTheBoard) {
  Toolpanelboard b;
  bool eraseAll = true, undo = true, sizeDown = false;
  QString deleteCaption;
  QWidget* focused = nullptr;
  b.answer = [&] {
    eraseAll = b.Child("EraseAllBtn")->isEnabled();
    undo = b.Child("DeleteUndoBuffBtn")->isEnabled();
    sizeDown = b.Child("SpeedButton14")->isChecked();
    deleteCaption = b.Child("DeleteObjBtn")->text();
    focused = b.form->focusWidget();
  };
  OpenEraser(b);
  EXPECT_EQ(b.form->windowTitle().toStdString(), "消しゴム");
  EXPECT_EQ(b.form->size(), QSize(326, 252));
  EXPECT_TRUE(b.form->findChild<QWidget*>("PenPanel")->isHidden());
  EXPECT_FALSE(eraseAll) << "an empty ink map has nothing to clear";
  EXPECT_FALSE(undo) << "nothing to undo or redo";
  EXPECT_TRUE(sizeDown);
  EXPECT_EQ(deleteCaption.toStdString(), "ページをクリア");
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), "BitBtn7");

  b.t.engine.SetUndoRedoState(true, false);
  b.t.run.active = b.t.a;
  OpenEraser(b);
  EXPECT_TRUE(undo);
  EXPECT_EQ(deleteCaption.toStdString(), "選択中部品を削除");
}

// The size buttons each show one glyph in a font as high as the button (heights up to 30 in buttons 30
// high): the glyph itself, not the font's whole line, has to fit inside the button's frame.
std::string GlyphFault(const QPushButton& button) {
  const QRect ink = button.fontMetrics().tightBoundingRect(button.text());
  const int frame = 2 * button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
  if (ink.width() <= button.width() - frame && ink.height() <= button.height() - frame) return {};
  return button.objectName().toStdString() + "'s glyph is " + std::to_string(ink.width()) + "x" +
         std::to_string(ink.height()) + " in " + std::to_string(button.width()) + "x" +
         std::to_string(button.height());
}

// What makes the shown panel hard to read, the size buttons judged by their glyphs.
std::vector<std::string> PanelFaults(const QWidget& form) {
  const std::vector<std::string> intended = {
      // The form carries four buttons below both panels, never seen: other parts read their captions
      // and glyphs.
      "BitBtn11 reaches out of KRExePanelF", "BitBtn12 reaches out of KRExePanelF",
      "BitBtn13 reaches out of KRExePanelF", "SendPageNoBtn reaches out of KRExePanelF",
      "BitBtn11 overlaps BitBtn12", "BitBtn11 overlaps BitBtn13", "BitBtn11 overlaps SendPageNoBtn",
      "BitBtn12 overlaps BitBtn13", "BitBtn12 overlaps SendPageNoBtn", "BitBtn13 overlaps SendPageNoBtn",
      // The marker outlines the swatch of the current colour, black.
      "Shape1 overlaps PenColorCurShape"};
  std::vector<std::string> faults = testing::LayoutFaultsBut(form, intended);
  std::erase_if(faults, [](const std::string& f) { return f.starts_with("PenSize") && f.find(" needs ") != f.npos; });
  for (const QPushButton* button : form.findChildren<QPushButton*>(QRegularExpression("^PenSize\\dBtn$")))
    if (button->isVisibleTo(&form))
      if (std::string fault = GlyphFault(*button); !fault.empty()) faults.push_back(fault);
  return faults;
}

// Both panels can be read as they show: the pen panel for every kind of pen (each with its own size
// captions), the eraser panel with the page's and with a part's delete caption.
TEST(PenPanelFormTest, EveryPanelCanBeReadAsItShows) {
  Toolpanelboard b;
  std::vector<std::string> faults;
  b.answer = [&] {
    b.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(b.form));
    faults = PanelFaults(*b.form);
    b.form->hide();
  };
  for (uint8_t kind = 1; kind <= 10; ++kind) {
    SCOPED_TRACE("pen " + std::to_string(kind));
    faults = {"not shown"};
    OpenPen(b, kind, 4);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
  for (TObj* active : {static_cast<TObj*>(nullptr), b.t.a}) {
    SCOPED_TRACE(active != nullptr ? "eraser on a part" : "eraser");
    b.t.run.active = active;
    faults = {"not shown"};
    OpenEraser(b);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

TEST(ErasePanelFormTest, ASizeButtonKeepsItsSizeAndClearsNothing) {
  Toolpanelboard b;
  b.answer = [&] { b.Child("SpeedButton20")->click(); };
  OpenEraser(b, 2);
  EXPECT_EQ(b.t.engine.Settings.PenWidthIndex[5], 9);
  EXPECT_FALSE(b.form->isVisible());
}

// The watch closes the panel once the pointer, having been inside, leaves it or the right button is
// pressed; the pen panel then commits and the eraser panel applies nothing.
TEST(PenPanelFormTest, ThePointerWatchClosesByItsRules) {
  const struct {
    const char* name;
    bool eraser;
    platform::Point leaveBy;  // from the frame's bottom-right corner
    uint32_t held, pressed;
    bool closes;
  } cases[] = {
      {"pen panel, pointer far outside", false, {200, 200}, 0, 0, true},
      {"pen panel, 32 outside", false, {31, 31}, 0, 0, false},
      {"pen panel, left button held", false, {200, 200}, 1, 0, false},
      {"pen panel, left clicked since", false, {200, 200}, 0, 1, false},
      {"pen panel, right click", false, {-5, -5}, 0, 2, true},
      {"eraser panel, pointer far outside", true, {200, 200}, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toolpanelboard b;
    bool closed = false;
    b.answer = [&] {
      b.form->show();
      const platform::Rect frame = b.Frame();
      auto* timer = b.form->findChild<QTimer*>("DialogMouseCheckTimer");
      ASSERT_TRUE(timer->isActive());
      const auto tick = [&] { QMetaObject::invokeMethod(timer, "timeout"); };
      if (!c.eraser) b.Child("PenType7Btn")->click();  // a kind chosen before leaving
      b.ui.pointer = {frame.left + 5, frame.top + 5};
      b.clock.Advance(700);
      tick();
      b.clock.Advance(100);
      tick();
      EXPECT_TRUE(b.form->isVisible());
      b.ui.pointer = {frame.right - 1 + c.leaveBy.x, frame.bottom - 1 + c.leaveBy.y};
      b.ui.mouseButtons = c.held;
      b.ui.pressedButtons = c.pressed;
      tick();
      closed = !b.form->isVisible();
      b.form->hide();
    };
    if (c.eraser) {
      OpenEraser(b, 4);
      EXPECT_EQ(b.t.engine.Settings.PenWidthIndex[5], 4);
    } else {
      OpenPen(b, 1, 3);
      EXPECT_EQ(b.t.engine.Settings.PenKind[6], 7) << "leaving keeps the kind chosen";
    }
    EXPECT_EQ(closed, c.closes);
    EXPECT_FALSE(b.form->findChild<QTimer*>("DialogMouseCheckTimer")->isActive());
  }
}

}  // namespace
}  // namespace quillory::krexepanelform_test
