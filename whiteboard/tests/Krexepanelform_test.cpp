// The pen and eraser panel's form under the offscreen platform, opened by a second click's command: the
// panel shown and its size, caption and focus, the down buttons and faces, the marker, swatch press and
// release, closing by a second click and by cancel, keys handed to the board window, the eraser panel's
// enabling, and the pointer watch's close rules on a test clock.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QTest>
#include <QTimer>

#include <string>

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
