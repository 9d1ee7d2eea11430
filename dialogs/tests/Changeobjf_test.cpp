// The resize dialog in part and board mode: the rectangles it proposes, the typed size, the keys, Cancel,
// and the resize command that applies its answer as one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <limits>
#include <string>

#include "board/Obj.h"
#include "core/Img.h"
#include "dialogs/Changeobjf.h"
#include "dialogs/Formservices.h"
#include "docfiles/tests/Pageboard.h"
#include "platform/Serviceslot.h"

namespace quillory::changeobjf_test {
namespace {

using testing::Pageboard;

std::string Utf8(const QString& text) { return text.toStdString(); }

TObj* PictureOn(TObj& parent, const std::string& name, int32_t page, int32_t w, int32_t h, double x,
                double y) {
  TObj* part = TObj::CreateChild(parent, name, kindPicture, page);
  part->width = w;
  part->height = h;
  part->x = x;
  part->y = y;
  part->StoreX(false, nullptr);
  part->StoreY(false, nullptr);
  return part;
}

class ResizeDialog : public ::testing::Test {
 protected:
  // The form filled for `part` in `mode`, shown so that its keys and focus work as on screen.
  void Open(TObj& part, int32_t mode) {
    form.ResizeMode = mode;
    form.TargetPart = &part;
    form.FormShow();
    form.show();
  }
  template <class Widget = QWidget>
  Widget* Control(const char* name) {
    auto* widget = form.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* Edit(const char* name) { return Control<QLineEdit>(name); }
  std::string Focus() { return Utf8(form.focusWidget()->objectName()); }
  // Chooses the typed size, types w x h and presses OK.
  void TypeAndOk(const char* w, const char* h) {
    Control<QRadioButton>("Resize4RBtn")->click();
    Edit("WidthEdit")->setText(QString::fromUtf8(w));
    Edit("HeightEdit")->setText(QString::fromUtf8(h));
    Control<QPushButton>("OkBtn2")->click();
  }

  Pageboard t{2};
  TChangeObjF form{nullptr};
};

// A picture part of 100 x 60 whose pixels are transparent outside the block (-40, -10)-(-20, 20) of its
// first page, with one child shown on its current page and one only on its other page.
TEST_F(ResizeDialog, PartModeProposesTrimmedEnclosingDoubledAndCurrentRectangles) {
  TObj* part = PictureOn(*t.board, "Photo", 0, 100, 60, 0, 0);
  part->InsertPage(1, "", -1);
  TImg image(100, 60);
  image.Fill(0);
  image.FillRect({-40, -10, -20, 20}, 0xFF00FF00);
  KindTable(part->kind).SetPageImage(*part->kindData, 0, image, nullptr);
  PictureOn(*part, "Shown", 0, 20, 10, 70, 0);
  PictureOn(*part, "OtherPage", 1, 20, 10, -300, -300);
  Open(*part, 1);
  EXPECT_EQ(Utf8(form.windowTitle()), "ｻｲｽﾞ調整・透明削除 - Photo");
  EXPECT_EQ(form.CandidateRects[0], (TRect{-40, -10, -20, 20}));
  EXPECT_EQ(form.CandidateRects[1], (TRect{-40, -10, 80, 20})) << "the child on the other page is left out";
  EXPECT_EQ(form.CandidateRects[2], (TRect{-100, -60, 100, 60}));
  EXPECT_EQ(form.CandidateRects[3], (TRect{-50, -30, 50, 30}));
  // The enclosing rectangle is proposed first, its size shown but not editable.
  EXPECT_TRUE(Control<QRadioButton>("Resize2RBtn")->isChecked());
  EXPECT_EQ(Focus(), "Resize2RBtn");
  EXPECT_EQ(form.ResultRect, form.CandidateRects[1]);
  EXPECT_EQ(Utf8(Edit("WidthEdit")->text()), "120");
  EXPECT_EQ(Utf8(Edit("HeightEdit")->text()), "30");
  EXPECT_FALSE(Edit("WidthEdit")->isEnabled());
  const char* choices[] = {"Resize1RBtn", "Resize2RBtn", "Resize3RBtn", "Resize4RBtn"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(choices[i]);
    Control<QRadioButton>(choices[i])->click();
    EXPECT_EQ(form.ResultRect, form.CandidateRects[i]);
    EXPECT_EQ(Edit("WidthEdit")->isEnabled(), i == 3);
  }
  Control<QRadioButton>("Resize3RBtn")->click();
  Control<QPushButton>("OkBtn2")->click();
  EXPECT_TRUE(form.Accepted);
  EXPECT_EQ(form.ResultRect, (TRect{-100, -60, 100, 60}));
}

struct TypedCase {
  const char* w;
  const char* h;
  TRect result;
};

// Typed sizes around the 100 x 60 rectangle (-50, -30, 50, 30): odd differences go right and down, text
// that is no integer counts as 0, and everything is kept within 1..4096.
TEST_F(ResizeDialog, ATypedSizeGrowsOrShrinksEvenlyWithinItsBounds) {
  const TypedCase cases[] = {
      {"101", "60", {-50, -30, 51, 30}},
      {"99", "60", {-50, -30, 49, 30}},
      {"100", "61", {-50, -30, 50, 31}},
      {"102", "58", {-51, -29, 51, 29}},
      {"5000", "60", {-2048, -30, 2048, 30}},
      {"4096", "4097", {-2048, -2048, 2048, 2048}},
      {"abc", "", {-1, -1, 0, 0}},
      {"0", "-7", {-1, -1, 0, 0}},
      {"12a", "1", {-1, -1, 0, 0}},
      {"1", "2", {-1, -1, 0, 1}},
  };
  TObj* part = PictureOn(*t.board, "A", 0, 100, 60, 0, 0);
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(std::string(c.w) + " x " + c.h);
    Open(*part, 1);
    TypeAndOk(c.w, c.h);
    EXPECT_TRUE(form.Accepted);
    EXPECT_EQ(form.ResultRect, c.result);
  }
}

// A rectangle wider than int32 holds, from doubling a very wide part: the doubled edges stay within
// int32, and sizing it down is worked out without overflow.
TEST_F(ResizeDialog, RectanglesBeyondInt32AreWorkedOutIn64Bits) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  TObj* part = PictureOn(*t.board, "Wide", 0, kMax, 20, 0, 0);
  Open(*part, 1);
  EXPECT_EQ(form.CandidateRects[2], (TRect{-2147483646, -20, kMax, 20}));
  Control<QRadioButton>("Resize3RBtn")->click();
  EXPECT_EQ(Utf8(Edit("WidthEdit")->text()), "42949") << "the box holds five characters";
  Control<QPushButton>("OkBtn2")->click();
  EXPECT_EQ(form.ResultRect, (TRect{-2048, -20, 2048, 20}));
  Open(*part, 1);
  TypeAndOk("300", "40");
  EXPECT_EQ(form.ResultRect, (TRect{-150, -20, 150, 20}));
}

TEST_F(ResizeDialog, EnterStepsThroughTheSizeBoxesToOkAndTabKeepsTheOrder) {
  Open(*t.board, 2);
  Control<QRadioButton>("Resize4RBtn")->click();
  Edit("WidthEdit")->setFocus();
  QTest::keyClick(Edit("WidthEdit"), Qt::Key_Return);
  EXPECT_EQ(Focus(), "HeightEdit");
  EXPECT_TRUE(form.isVisible()) << "Enter in a box is consumed";
  QTest::keyClick(Edit("HeightEdit"), Qt::Key_Return);
  EXPECT_EQ(Focus(), "OkBtn2");
  EXPECT_FALSE(form.Accepted);
  QTest::keyClick(Control("OkBtn2"), Qt::Key_Return);
  EXPECT_TRUE(form.Accepted);

  Open(*t.board, 2);
  std::vector<std::string> order{Focus()};
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
    order.push_back(Focus());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Resize4RBtn", "WidthEdit", "HeightEdit", "OkBtn2",
                                             "ImgSizeCancelBtn"}));
  // Enter on a choice presses OK.
  Control("Resize3RBtn")->setFocus();
  Control<QRadioButton>("Resize3RBtn")->click();
  QTest::keyClick(Control("Resize3RBtn"), Qt::Key_Return);
  EXPECT_TRUE(form.Accepted);
  EXPECT_EQ(form.ResultRect, (TRect{-40, -30, 40, 30}));
}

TEST_F(ResizeDialog, CancelAndEscapeLeaveNothingAccepted) {
  TObj* part = PictureOn(*t.board, "A", 0, 100, 60, 0, 0);
  Open(*part, 1);
  Control<QPushButton>("ImgSizeCancelBtn")->click();
  EXPECT_FALSE(form.Accepted);
  EXPECT_EQ(form.TargetPart, nullptr);
  EXPECT_FALSE(form.isVisible());
  Open(*part, 1);
  QTest::keyClick(Control("Resize2RBtn"), Qt::Key_Escape);
  EXPECT_FALSE(form.Accepted);
  EXPECT_EQ(form.TargetPart, nullptr);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ResizeDialog, ControlsCarryTheirCaptionsHintsAndSizes) {
  EXPECT_EQ(form.size(), QSize(265, 189));
  EXPECT_EQ(Control("ResizePanel")->size(), QSize(265, 189));
  EXPECT_EQ(Utf8(Control<QRadioButton>("Resize1RBtn")->text()), "透明部分を削除したｻｲｽﾞに調整");
  EXPECT_EQ(Utf8(Control<QRadioButton>("Resize4RBtn")->text()), "新しいｻｲｽﾞを入力して調整");
  EXPECT_EQ(Edit("WidthEdit")->maxLength(), 5);
  EXPECT_EQ(Utf8(Edit("WidthEdit")->toolTip()), "新しいサイズの幅、1～2048の設定が可能です。");
  EXPECT_EQ(Utf8(Control<QPushButton>("ImgSizeCancelBtn")->text()), "キャンセル");
  EXPECT_EQ(Utf8(Control("ImgSizeCancelBtn")->toolTip()), "キャンセルボタン\nこのﾀﾞｲｱﾛｸﾞを閉じて戻ります。");
  EXPECT_TRUE(Control<QPushButton>("OkBtn2")->isDefault());
}

// --- Through the dialogs' service ---

class ResizeService : public ::testing::Test {
 protected:
  // Each show answers with `answer` on the form.
  void Answer(std::function<void(QWidget&)> answer) {
    t.ui.onShowModal = [this, answer](platform::WindowId id) {
      auto* form = reinterpret_cast<QWidget*>(id);
      shownTitles.push_back(Utf8(form->windowTitle()));
      answer(*form);
      return 1;
    };
  }
  static void Click(QWidget& form, const char* name) { form.findChild<QAbstractButton*>(name)->click(); }

  Pageboard t{2};
  FormDialogsServices dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  std::vector<std::string> shownTitles;
};

// The board size the new-board panel and the settings ask for: only doubling and typing can be chosen.
TEST_F(ResizeService, BoardModeAsksForTheDoubledOrTypedSize) {
  bool firstTwoEnabled = true;
  Answer([&](QWidget& form) {
    firstTwoEnabled = form.findChild<QWidget*>("Resize1RBtn")->isEnabled() ||
                      form.findChild<QWidget*>("Resize2RBtn")->isEnabled();
    EXPECT_EQ(Utf8(form.findChild<QLineEdit*>("WidthEdit")->text()), "40");
    form.findChild<QLineEdit*>("WidthEdit")->setText("1024");
    form.findChild<QLineEdit*>("HeightEdit")->setText("768");
    Click(form, "OkBtn2");
  });
  TRect rect;
  ASSERT_TRUE(DialogsService().ShowChangeObjDialog(*t.board, 2, rect));
  EXPECT_EQ(rect, (TRect{-512, -384, 512, 384}));
  EXPECT_FALSE(firstTwoEnabled);
  EXPECT_EQ(shownTitles, std::vector<std::string>{"画面ｻｲｽﾞ調整"});

  Answer([](QWidget& form) {
    Click(form, "Resize3RBtn");
    Click(form, "OkBtn2");
  });
  ASSERT_TRUE(DialogsService().ShowChangeObjDialog(*t.board, 2, rect));
  EXPECT_EQ(rect, (TRect{-40, -30, 40, 30}));
}

TEST_F(ResizeService, CancelLeavesTheRectangleAlone) {
  Answer([](QWidget& form) { Click(form, "ImgSizeCancelBtn"); });
  TRect rect{1, 2, 3, 4};
  EXPECT_FALSE(DialogsService().ShowChangeObjDialog(*t.board, 2, rect));
  EXPECT_EQ(rect, (TRect{1, 2, 3, 4}));
}

// The resize command: the part takes the chosen rectangle, and one undo gives the old one back.
TEST_F(ResizeService, TheResizeCommandAppliesTheAnswerAsOneUndoStep) {
  TObj* part = PictureOn(*t.board, "A", 0, 8, 6, 5, 3);
  t.hub.MarkUndoStep();
  Answer([](QWidget& form) {
    Click(form, "Resize3RBtn");
    Click(form, "OkBtn2");
  });
  t.ExpectOneUndoStep([&] {
    t.engine.ShowResizeDialog(*part);
    EXPECT_EQ(part->width, 16);
    EXPECT_EQ(part->height, 12);
  });
  EXPECT_EQ(shownTitles.front(), "ｻｲｽﾞ調整・透明削除 - A");
  t.Undo();
  EXPECT_EQ(part->width, 8);
  EXPECT_EQ(part->height, 6);
}

}  // namespace
}  // namespace quillory::changeobjf_test
