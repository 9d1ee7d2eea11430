#include "platform/qt/Qtuihost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace quillory::platform {
namespace {

// Clicks `button` of the box that is modal when the event loop next runs, after noting its text.
void ClickWhenShown(QMessageBox::StandardButton button, QString* text) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    *text = box->text();
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    box->button(button)->click();
  });
}

TEST(QtUiHost, MessageBoxShowsTheTextAndReturnsTheClickedAnswer) {
  struct Case {
    MsgButtons buttons;
    QMessageBox::StandardButton click;
    int result;
  };
  const Case cases[] = {
      {MsgButtons::Ok, QMessageBox::Ok, mrOk},
      {MsgButtons::YesNo, QMessageBox::No, mrNo},
      {MsgButtons::YesNoCancel, QMessageBox::Cancel, mrCancel},
      {MsgButtons::YesNoYesToAll, QMessageBox::YesToAll, mrYesToAll},
  };
  QtUiHost host;
  for (const auto& c : cases) {
    QString shown;
    ClickWhenShown(c.click, &shown);
    EXPECT_EQ(host.MessageBox(MsgType::Confirmation, c.buttons, "ファイルが見つかりません。\r確認して下さい。"),
              c.result);
    EXPECT_EQ(shown, QString::fromUtf8("ファイルが見つかりません。\n確認して下さい。"));
  }
}

TEST(QtUiHost, CancelButtonOnlyDisablesItselfAndIsPolled) {
  QtUiHost host;
  host.ProgressShow("保存", true);
  host.ProgressUpdate("ページ 1", 40);
  EXPECT_FALSE(host.ProgressCancelRequested());
  QPushButton* button = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "ProgressF") button = w->findChild<QPushButton*>("CancelBtn");
  }
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QString::fromUtf8("中断"));
  button->click();
  EXPECT_TRUE(host.ProgressCancelRequested());
  host.ProgressShow("次", true);
  EXPECT_FALSE(host.ProgressCancelRequested());
  host.ProgressHide();
  EXPECT_FALSE(host.ProgressCancelRequested());
}

TEST(DisplayText, CarriageReturnsBreakLines) {
  EXPECT_EQ(ToDisplayText("a\rb\r\nc"), "a\nb\nc");
}

}  // namespace
}  // namespace quillory::platform
