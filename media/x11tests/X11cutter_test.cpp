// The screen cutter on a real X server, moved and resized by the real pointer: its picture is the
// window under it, not its own cyan.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "board/Obj.h"
#include "core/Img.h"
#include "media/Recscreenbycutterf.h"
#include "media/x11tests/X11session.h"
#include "parts/Imageobj.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::x11test {
namespace {

// Gives the point as two separate arguments, since xdotool takes x and y as two words.
QStringList At(QPoint p) { return {QString::number(p.x()), QString::number(p.y())}; }

// Presses the left button at `from`, moves to `to` in two steps and lets go.
bool DragBy(QPoint from, QPoint to) {
  // One xdotool run carries the whole gesture, so the button stays down between the moves. The
  // stop halfway gives the cutter a motion event before the final one.
  return Xdotool(QStringList{"mousemove"} + At(from) + QStringList{"mousedown", "1", "mousemove"} +
                 At((from + to) / 2) + QStringList{"mousemove"} + At(to) + QStringList{"mouseup", "1"});
}

TEST(X11Cutter, MovedAndResizedByThePointerItTakesTheWindowUnderIt) {
  if (PrivateDisplay().empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  RegisterImageKinds();
  testing::RecordingServices services;
  HelperWindows helper({"200,150,400,300,22aa44,under,"});
  ASSERT_TRUE(helper.ready());
  // The helper has reported its windows mapped by now, so the cutter, shown later, lies above
  // them.
  TRecScreenByCutterF cutter;
  cutter.setGeometry(250, 200, 320, 240);
  cutter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cutter, 60000));
  // The drag points below come from the cutter's real place, so its geometry must have settled
  // first.
  ASSERT_TRUE(PumpUntil([&] { return cutter.geometry() == QRect(250, 200, 320, 240); }));

  // The release point lies 25 pixels in from the corner expected: 250 + 220 = 470 and 445 + 25 =
  // 470; 200 + 180 = 380 and 355 + 25 = 380. The top left corner must not move.
  ASSERT_TRUE(DragBy(cutter.ImageRB->mapToGlobal(QPoint(25, 25)), QPoint(445, 355)));
  ASSERT_TRUE(PumpUntil([&] { return cutter.size() == QSize(220, 180); }))
      << cutter.width() << "x" << cutter.height();
  EXPECT_EQ(cutter.pos(), QPoint(250, 200));
  // These are the margins that centre a 100 x 50 button in 220 x 180: (220 - 100) / 2 = 60 and
  // (180 - 50) / 2 = 65.
  EXPECT_EQ(cutter.OKBtn->pos(), QPoint(60, 65));

  // The press lands 10 pixels in from the left edge, clear of the button that starts at 60. The
  // drag of (30, 20) takes (250, 200) to (280, 220) and must leave the size alone.
  ASSERT_TRUE(DragBy(QPoint(260, 300), QPoint(290, 320)));
  ASSERT_TRUE(PumpUntil([&] { return cutter.pos() == QPoint(280, 220); })) << cutter.x() << "," << cutter.y();
  EXPECT_EQ(cutter.size(), QSize(220, 180));

  ASSERT_TRUE(Xdotool(QStringList{"mousemove"} + At(cutter.OKBtn->mapToGlobal(QPoint(50, 25))) +
                      QStringList{"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return cutter.ResultPart != nullptr; }));
  EXPECT_FALSE(cutter.isVisible());
  const std::unique_ptr<TImg> page = static_cast<TImageObjData&>(*cutter.ResultPart->kindData).PagePicture(0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->width(), 220);
  ASSERT_EQ(page->height(), 180);
  // The corners and the centre: an offset of one pixel that reached the cutter's own frame would
  // show at a corner. The cutter, at 280..499 by 220..399, lies wholly inside the helper window,
  // and the picture's pixels are opaque.
  for (const QPoint p : {QPoint(0, 0), QPoint(219, 0), QPoint(0, 179), QPoint(219, 179), QPoint(110, 90)})
    EXPECT_EQ(page->Row(p.y())[p.x()], 0xFF22AA44u) << p.x() << "," << p.y();
}

}  // namespace
}  // namespace quillory::x11test
