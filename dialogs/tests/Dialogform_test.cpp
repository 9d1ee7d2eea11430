// The window-position rule the dialogs' forms share.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "dialogs/Dialogform.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {
namespace {

// A form at most as large as the work area less the 8 pixels its placement keeps clear on each side.
TEST(ConstrainWindowPosTest, ASizeStaysBetweenTheMinimumAndTheWorkAreaLessThePlacementMargin) {
  platform::QtUiHost host;
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> installed(&host);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget form;
  form.setMinimumSize(200, 100);
  ConstrainWindowPos(form);
  form.show();
  form.resize(area.width() + 500, area.height() + 300);
  EXPECT_EQ(form.frameGeometry().size(), area.size() - QSize(16, 16)) << "the frame counted";
  form.resize(300, 150);
  EXPECT_EQ(form.size(), QSize(300, 150));
}

}  // namespace
}  // namespace quillory
