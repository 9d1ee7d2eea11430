// The message boxes through the programs' Qt host: a real QMessageBox under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/Msgbox.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory::msgboxqt_test {
namespace {

struct Seen {
  QString text;
  QPoint pos;
  bool onTop = false;
  platform::WindowId front = 0;
};

// Clicks `button` of the message box as soon as it is modal, after noting what it shows. (The helpers
// pump events before the box opens, so the click waits for the box.)
void ClickWhenShown(QMessageBox::StandardButton button, Seen* seen) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return ClickWhenShown(button, seen);
    seen->text = box->text();
    seen->pos = box->pos();
    seen->onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
    seen->front = ShellService().FrontWindow();
    box->button(button)->click();
  });
}

TEST(QtMessageBox, ShowsTheJapaneseTextWithItsLineBreaksAndReturnsTheClickedAnswer) {
  platform::QtUiHost host;
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> installed(&host);
  const std::string text =
      "ファイル「図形.krb」は変更されています。\r保存しますか？\r\r（いいえ: 変更を捨てます）";
  const struct {
    QMessageBox::StandardButton click;
    int result;
  } cases[] = {{QMessageBox::Yes, platform::mrYes},
               {QMessageBox::No, platform::mrNo},
               {QMessageBox::Cancel, platform::mrCancel}};
  for (const auto& c : cases) {
    Seen seen;
    ClickWhenShown(c.click, &seen);
    EXPECT_EQ(AskYesNoCancel(text), c.result);
    EXPECT_EQ(seen.text,
              QString::fromUtf8(
                  "ファイル「図形.krb」は変更されています。\n保存しますか？\n\n（いいえ: 変更を捨てます）"));
    EXPECT_TRUE(seen.onTop);
    EXPECT_NE(seen.front, 0u);  // the box was the front window while open
    // Placed by the pointer rule within the screen's work area.
    const platform::Rect work = host.Monitors().at(0).workArea;
    EXPECT_GE(seen.pos.x(), work.left + 8);
    EXPECT_GE(seen.pos.y(), work.top + 8);
  }
  EXPECT_EQ(ShellService().FrontWindow(), 0u);
}

}  // namespace
}  // namespace quillory::msgboxqt_test
