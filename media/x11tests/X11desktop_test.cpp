// The desktop as this program reads it on a real X server: grabs, other programs' windows, the cursor
// and presses made anywhere.
#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <optional>

#include "media/x11tests/X11session.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "platform/qt/Xcb.h"

namespace quillory::x11test {
namespace {

using platform::Ui;

// A skip in SetUp keeps the test body from running, so the tests below can count on a server and
// xdotool.
class X11Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PrivateDisplay().empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
};

// Pixels lie row by row with no padding: in a grab 150 wide, (10, 10) is element 10 * 150 + 10 =
// 1510. The caller keeps x and y inside the grab.
uint32_t PixelAt(const platform::ScreenGrab& grab, int x, int y) {
  return grab.pixels[static_cast<size_t>(y) * static_cast<size_t>(grab.width) + static_cast<size_t>(x)];
}

TEST_F(X11Desktop, AGrabShowsTheWindowsColourAndTheRootAroundIt) {
  HelperWindows helper({"100,80,120,90,3366cc,grab,"});
  ASSERT_TRUE(helper.ready());
  platform::ScreenGrab grab;
  // The rectangle is left, top, right, bottom, with right and bottom outside it: 240 - 90 = 150
  // wide and 180 - 70 = 110 high.
  ASSERT_TRUE(Ui().GrabScreen({90, 70, 240, 180}, grab));
  ASSERT_EQ(grab.width, 150);
  ASSERT_EQ(grab.height, 110);
  struct Case {
    int x, y;
    uint32_t rgb;
  };
  // The window at (100, 80) begins at (10, 10) in the grab and, being 120 x 90, ends at (129, 99).
  // The cases sit on both sides of those edges, so a shift of one pixel fails.
  for (const Case& c : {Case{9, 9, 0x000000}, Case{10, 10, 0x3366cc}, Case{129, 99, 0x3366cc},
                        Case{130, 99, 0x000000}, Case{129, 100, 0x000000}, Case{149, 109, 0x000000}})
    EXPECT_EQ(PixelAt(grab, c.x, c.y), c.rgb) << c.x << "," << c.y;

  // The helper answers after a round trip to the server, so the new colour is already painted when
  // the next grab is made.
  ASSERT_TRUE(helper.Recolour(0, 0xcc6633));
  ASSERT_TRUE(Ui().GrabScreen({100, 80, 101, 81}, grab));
  EXPECT_EQ(PixelAt(grab, 0, 0), 0xcc6633u) << "each grab reads the screen anew";
}

// The frame of a window is the one its window manager reports on it, read at once: Qt's own reading from
// the window's parents can stay behind a framing the manager finishes late.
TEST_F(X11Desktop, AWindowsFrameIsTheOneItsManagerReports) {
  QWidget window;
  window.setGeometry(100, 120, 200, 150);
  window.show();
  // The native window handle is null until Qt creates the window, so it is tested before
  // isExposed.
  ASSERT_TRUE(PumpUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }));
  EXPECT_EQ(platform::FrameGeometry(window), window.geometry()) << "no manager has framed it";
  // What a window manager writes on a window it has framed: left, right, top and bottom.
  xcb_connection_t* c = platform::xcb::Connection();
  ASSERT_NE(c, nullptr);
  const std::array<uint32_t, 4> extents{1, 2, 20, 5};
  // The test plays the window manager here: four 32-bit values written on the window itself.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      platform::xcb::Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4, extents.data());
  // xcb keeps requests in its own buffer; without the flush the property might not have left the
  // program yet.
  xcb_flush(c);
  // The property's order is left, right, top, bottom, while adjusted takes left, top, right,
  // bottom: {1, 2, 20, 5} becomes (-1, -20, 2, 5). The test pumps no events between the write and
  // this read.
  EXPECT_EQ(platform::FrameGeometry(window), window.geometry().adjusted(-1, -20, 2, 5));
}

TEST_F(X11Desktop, OtherProgramsWindowsComeTopmostFirstWithTitlesFramesAndState) {
  HelperWindows helper({"10,10,50,40,ff0000,plain title,", "200,30,60,50,00ff00,窓のタイトル,uf",
                        "400,10,30,30,0000ff,above,ua"});
  ASSERT_TRUE(helper.ready());
  std::vector<platform::DesktopWindow> ours;
  // Windows that are not the helper's are left out, and the order of the list is kept, as the
  // checks of stacking need it.
  for (const platform::DesktopWindow& w : Ui().DesktopWindows())
    if (std::find(helper.ids.begin(), helper.ids.end(), w.handle) != helper.ids.end()) ours.push_back(w);
  // An assertion that stops the test, since the elements are indexed below.
  ASSERT_EQ(ours.size(), 3u);
  EXPECT_EQ(ours[0].handle, helper.ids[2]) << "the last mapped lies on top";
  EXPECT_EQ(ours[1].handle, helper.ids[1]);
  EXPECT_EQ(ours[2].handle, helper.ids[0]);
  EXPECT_EQ(ours[2].title, "plain title");
  EXPECT_EQ(ours[1].title, "窓のタイトル");
  EXPECT_EQ(ours[1].client, (platform::Rect{200, 30, 260, 80}));
  // The client rectangle (200, 30, 260, 80) grows by 4 left, 20 up, 5 right and 6 down: 196, 10,
  // 265, 86.
  EXPECT_EQ(ours[1].frame, (platform::Rect{196, 10, 265, 86})) << "grown by the frame extents";
  EXPECT_EQ(ours[2].frame, ours[2].client) << "no extents, no frame";
  EXPECT_TRUE(ours[0].topmost);
  EXPECT_FALSE(ours[1].topmost);
  for (const platform::DesktopWindow& w : ours) {
    EXPECT_TRUE(w.visible) << w.title;
    // The helper writes its own process id on its windows, and it must match the one QProcess
    // knows.
    EXPECT_EQ(w.processId, helper.pid()) << w.title;
  }
}

// An empty result stands for a failed reading, so that the waits below can simply try again.
std::optional<platform::DesktopCursorShape> CursorNow() {
  platform::DesktopCursorShape shape;
  if (!Ui().DesktopCursor(shape)) return std::nullopt;
  return shape;
}

TEST_F(X11Desktop, TheCursorsShapeHotSpotAndIdentityFollowThePointer) {
  HelperWindows helper({"300,300,100,100,808080,cursor,c"});
  ASSERT_TRUE(helper.ready());
  // The pointer is parked outside the helper's window, to have the serial of another cursor to
  // compare with.
  ASSERT_TRUE(Xdotool({"mousemove", "5", "5"}));
  std::optional<platform::DesktopCursorShape> outside = CursorNow();
  ASSERT_TRUE(outside.has_value());

  ASSERT_TRUE(Xdotool({"mousemove", "350", "340"}));
  std::optional<platform::DesktopCursorShape> inside;
  // The reading is stored inside the condition, so `inside` holds the very one that ended the
  // wait. An empty one is false and stops before its serial is read.
  ASSERT_TRUE(PumpUntil([&] { return (inside = CursorNow()) && inside->serial != outside->serial; }));
  EXPECT_EQ(Ui().PointerPos(), (platform::Point{350, 340}));
  EXPECT_EQ(inside->picture.width, 16);
  EXPECT_EQ(inside->picture.height, 16);
  EXPECT_EQ(inside->picture.hotX, 3);
  EXPECT_EQ(inside->picture.hotY, 5);
  ASSERT_EQ(inside->picture.argb.size(), 256u);
  EXPECT_EQ(inside->picture.argb[0], 0xFFFFFFFFu) << "the white rows";
  // Row 11 is the last white one: 11 * 16 + 15 = 191 is its last pixel, and 12 * 16 = 192 starts
  // the first transparent row.
  EXPECT_EQ(inside->picture.argb[11 * 16 + 15], 0xFFFFFFFFu);
  EXPECT_EQ(inside->picture.argb[12 * 16] >> 24, 0u) << "outside the mask";

  // Leaving and coming back shows that the serial belongs to the shape, not to the visit.
  ASSERT_TRUE(Xdotool({"mousemove", "5", "5"}));
  ASSERT_TRUE(PumpUntil([&] { return CursorNow() && CursorNow()->serial == outside->serial; }));
  ASSERT_TRUE(Xdotool({"mousemove", "320", "320"}));
  ASSERT_TRUE(PumpUntil([&] { return CursorNow() && CursorNow()->serial != outside->serial; }));
  EXPECT_EQ(CursorNow()->serial, inside->serial) << "the same shape keeps its identity";
}

constexpr uint32_t kEveryPress = platform::kPressLeft | platform::kPressRight | platform::kPressMiddle |
                                 platform::kPressEscape | platform::kPressNumLock |
                                 platform::kPressPrintScreen;

TEST_F(X11Desktop, PressesAnywhereAreTakenOnceEach) {
  // Presses left over from earlier tests would otherwise be counted in the first case.
  ASSERT_TRUE(DropEarlierPresses());
  struct Case {
    QStringList xdotool;
    uint32_t press;
  };
  for (const Case& c :
       {Case{{"key", "Escape"}, platform::kPressEscape}, Case{{"key", "Num_Lock"}, platform::kPressNumLock},
        Case{{"key", "Print"}, platform::kPressPrintScreen}, Case{{"click", "1"}, platform::kPressLeft},
        Case{{"click", "3"}, platform::kPressRight}, Case{{"click", "2"}, platform::kPressMiddle}}) {
    const std::string name = c.xdotool.join(' ').toStdString();
    ASSERT_TRUE(Xdotool(c.xdotool)) << name;
    uint32_t taken = 0;
    // Taking clears what it returns, so the readings are gathered with OR. A stray press of
    // another kind stays in `taken` and fails the equality below.
    EXPECT_TRUE(PumpUntil([&] { return ((taken |= Ui().TakeDesktopPresses(kEveryPress)) & c.press) != 0; }))
        << name;
    EXPECT_EQ(taken, c.press) << name;
    // A second report of the press would come before a later press: once that one is in, it is alone.
    const Case marker = c.press == platform::kPressMiddle ? Case{{"click", "1"}, platform::kPressLeft}
                                                          : Case{{"click", "2"}, platform::kPressMiddle};
    ASSERT_TRUE(Xdotool(marker.xdotool)) << name;
    uint32_t after = 0;
    EXPECT_TRUE(PumpUntil([&] {
      return ((after |= Ui().TakeDesktopPresses(kEveryPress)) & marker.press) != 0;
    })) << name;
    EXPECT_EQ(after, marker.press) << name << ": taken once";
  }
  ASSERT_TRUE(Xdotool({"key", "a"}));
  ASSERT_TRUE(Xdotool({"key", "Escape"}));
  // Just Escape is asked for here, so anything the key "a" had caused would still be waiting for
  // the full mask below. Presses come in order, so by now "a" has been handled too.
  EXPECT_TRUE(PumpUntil([] { return Ui().TakeDesktopPresses(platform::kPressEscape) != 0; }));
  EXPECT_EQ(Ui().TakeDesktopPresses(kEveryPress), 0u) << "other keys are not presses of ours";
}

TEST_F(X11Desktop, ButtonsHeldAnywhereAreSeenUntilReleased) {
  struct Case {
    const char* button;
    uint32_t held;
  };
  for (const Case& c : {Case{"1", platform::kPressLeft}, Case{"3", platform::kPressRight},
                        Case{"2", platform::kPressMiddle}}) {
    ASSERT_TRUE(Xdotool({"mousedown", c.button}));
    // The state is compared whole and without pumping: exactly one button must show as held as
    // soon as xdotool returns.
    EXPECT_EQ(Ui().DesktopButtonsDown(), c.held) << c.button;
    ASSERT_TRUE(Xdotool({"mouseup", c.button}));
    EXPECT_EQ(Ui().DesktopButtonsDown(), 0u) << c.button;
  }
}

}  // namespace
}  // namespace quillory::x11test
