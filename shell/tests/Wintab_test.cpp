// The WinTab side of the pen-tablet module, through a fake driver: opening and its silent failures,
// the packets posted to the board window, pressure, eraser cursors and the cursor calibration.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "shell/Services.h"
#include "shell/Wintab.h"
#include "shell/tests/Programservices.h"
#include "shell/tests/Stylusfixture.h"
#include "tests/fakes/Fakewintab.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::wintab_test {
namespace {

using Strings = std::vector<std::string>;

constexpr uint32_t kChangeNone = 0, kReleased = 1u << 16, kPressed = 2u << 16;

class WinTabTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override { ModeFlags().BoardRunning = true; }
  void TearDown() override {
    window.reset();
    ModeFlags().BoardRunning = false;
  }
  // The window's first paint opens WinTab.
  testing::RecordingStylus& Open() {
    window = std::make_unique<testing::StylusWindow>();
    return window->Module();
  }
  // Posts WT_PACKET for a packet at tablet point (x, y) (screen x, 1000 - y) and lets the window take
  // it; the system cursor sits at the mapped point plus `cursorOffset` unless pinned.
  void Packet(int32_t x, int32_t y, uint32_t pressure, uint32_t buttons = kChangeNone, uint32_t cursor = 1,
              int32_t cursorOffset = 0) {
    ++serial;
    driver.packets[serial] = WinTabPacket{cursor, buttons, x, y, pressure};
    window->Module().cursor = {x + cursorOffset, 1000 - y};
    QCoreApplication::postEvent(window.get(), new WinTabPacketEvent(serial, driver.handle));
    QCoreApplication::sendPostedEvents(window.get(), WinTabPacketEvent::Type());
  }

  testing::ManualClock clock;
  testing::FakeWinTab driver;
  std::unique_ptr<testing::StylusWindow> window;
  uint32_t serial = 0;
};

// Every road that leaves WinTab closed, silently; a library without the optional "WTPacketsGet" opens.
TEST_F(WinTabTest, MissingRoads) {
  const struct {
    const char* name;
    bool present, service;
    const char* missing;
    int32_t digExt;
    bool opens;
  } cases[] = {
      {"no library", false, true, "", 1000, false},
      {"no WTInfoA", true, true, "WTInfoA", 1000, false},
      {"no WTOpenA", true, true, "WTOpenA", 1000, false},
      {"no WTClose", true, true, "WTClose", 1000, false},
      {"no WTEnable", true, true, "WTEnable", 1000, false},
      {"no WTOverlap", true, true, "WTOverlap", 1000, false},
      {"no WTPacket", true, true, "WTPacket", 1000, false},
      {"no WTQueuePacketsEx", true, true, "WTQueuePacketsEx", 1000, false},
      {"no WinTab service", true, false, "", 1000, false},
      {"no extent", true, true, "", 0, false},
      {"negative extent", true, true, "", -5, false},
      {"no WTPacketsGet", true, true, "WTPacketsGet", 1000, true},
  };
  for (const auto& c : cases) {
    driver.present = c.present;
    driver.service = c.service;
    driver.missing = {c.missing};
    driver.digitising.lcOutExtY = c.digExt;
    driver.calls.clear();
    auto& m = Open();
    EXPECT_EQ(m.wintabLibrary != nullptr, c.opens) << c.name;
    EXPECT_EQ(m.wintabContext != 0, c.opens) << c.name;
    EXPECT_EQ(m.wintabEnabled, c.opens) << c.name;
    EXPECT_EQ(driver.calls.front(), "load WinTab32.dll") << c.name;
    // A context opened with unusable extents is closed again.
    if (c.digExt <= 0) {
      EXPECT_EQ(driver.calls, (Strings{"load WinTab32.dll", "open", "enable 0", "close"}));
    }
    window.reset();
  }
}

// The record passed to "WTOpenA": the system context with the digitising context's output and the
// module's packet settings; the context is brought to the top and enabled.
TEST_F(WinTabTest, ContextRecordAndOpening) {
  driver.digitising = testing::FakeWinTab::Context(10, 20, 2000, 4000);
  driver.system = testing::FakeWinTab::Context(0, 0, 1000, 800, 0x10);
  auto& m = Open();
  const WinTabContext& c = driver.opened;
  EXPECT_EQ(c.lcOptions, 0x14u);
  EXPECT_EQ(c.lcMsgBase, 0x7FF0u);
  EXPECT_EQ(c.lcPktData, 0x5E0u);
  EXPECT_EQ(c.lcPktMode, 0x40u);
  EXPECT_EQ(c.lcMoveMask, 0x5E0u);
  EXPECT_EQ(c.lcBtnUpMask, c.lcBtnDnMask);
  EXPECT_EQ(std::tie(c.lcOutOrgX, c.lcOutOrgY, c.lcOutExtX, c.lcOutExtY), std::tuple(10, 20, 2000, 4000));
  EXPECT_EQ(driver.calls, (Strings{"load WinTab32.dll", "open", "overlap 1", "enable 1"}));
  EXPECT_DOUBLE_EQ(m.factorX, 0.5);
  EXPECT_DOUBLE_EQ(m.factorY, -0.2);
  EXPECT_EQ(m.lastPacketTick, TickCount());
  m.SetWinTab(false);
  EXPECT_EQ(driver.calls.back(), "close");
  EXPECT_EQ(m.wintabLibrary, nullptr);
  EXPECT_EQ(m.wintabContext, 0u);
}

// A pen stroke through WinTab: posted packets become the module's press, moves and release at the
// mapped point, WinTab owns the input and the window's own mouse moves are dropped meanwhile.
TEST_F(WinTabTest, PacketsDriveTheHandlers) {
  auto& m = Open();
  Packet(100, 900, 0);
  Packet(100, 900, 512, kPressed);
  Packet(110, 890, 1023);
  Packet(110, 890, 0, kReleased);
  EXPECT_EQ(m.log, (Strings{"move 100,100", "down 100,100", "move 100,100", "move 110,110", "up 110,110",
                            "move 110,110"}));
  EXPECT_EQ(m.pressures, (std::vector<int32_t>{0, 2050, 2050, 4096, 0, 0}));
  EXPECT_EQ(m.inputState, kInputWinTab);
  EXPECT_TRUE(m.OnSystemMouseMove(0, 5, 5));
  // A packet of another context is not ours.
  m.log.clear();
  QCoreApplication::postEvent(window.get(), new WinTabPacketEvent(serial, driver.handle + 1));
  QCoreApplication::sendPostedEvents(window.get(), WinTabPacketEvent::Type());
  EXPECT_TRUE(m.log.empty());
}

// Pressure in 64 bits from the driver's range; no range gives none; a driver whose pen never passes
// 1024 of a 65535 range is rescaled from the eleventh packet with the pen down, one that passes it is
// left alone for good.
TEST_F(WinTabTest, PressureAndItsCorrection) {
  const struct {
    int32_t min, max;
    uint32_t value;
    int32_t expected;
  } plain[] = {{0, 1023, 1023, 4096},
               {100, 1123, 1123, 3731},
               {0, 1000000, 600000, 2457},
               {0, 0, 500, -1},
               {0, -5, 500, -1}};
  for (const auto& c : plain) {
    driver.pressureAxis = {c.min, c.max, 0, 0};
    auto& m = Open();
    Packet(100, 900, c.value);
    EXPECT_EQ(m.pressure, c.expected) << c.max << " " << c.value;
    window.reset();
  }

  driver.pressureAxis = {0, 65535, 0, 0};
  auto& m = Open();
  Packet(100, 900, 1024, kPressed);
  for (int i = 0; i < 10; ++i) {
    Packet(100, 900, 1024);
    EXPECT_EQ(m.pressure, 64) << i;
  }
  Packet(100, 900, 1024);
  EXPECT_EQ(m.pressure, 4096);
  Packet(100, 900, 512);
  EXPECT_EQ(m.pressure, 2048);
  Packet(100, 900, 2000);
  EXPECT_EQ(m.pressureFixCount, -1);
  EXPECT_EQ(m.pressure, 125);
  Packet(100, 900, 1024);
  EXPECT_EQ(m.pressure, 64);
}

// Cursors 2, 5 and 8 are eraser ends: the tool follows the end.
TEST_F(WinTabTest, EraserCursorsSwitchTheTool) {
  auto& m = Open();
  ExeDM()->SwitchTool(7);
  ExeDM()->LastPen = 7;
  const struct {
    uint32_t cursor;
    uint8_t tool;
  } cases[] = {{1, 7}, {5, 5}, {1, 7}, {2, 5}, {4, 7}, {8, 5}, {0, 7}};
  for (const auto& c : cases) {
    Packet(100, 900, 0, kChangeNone, c.cursor);
    EXPECT_EQ(ExeDM()->Tool, c.tool) << c.cursor;
  }
  EXPECT_EQ(m.penEnd, 0);
}

// A press outside the client area moves the pointer but presses nothing.
TEST_F(WinTabTest, PressOutsideTheClientOnlyMoves) {
  auto& m = Open();
  Packet(700, 900, 500, kPressed);
  EXPECT_EQ(m.log, (Strings{"move 700,100"}));
  EXPECT_TRUE(m.penDown);
  m.log.clear();
  m.enabled = false;
  Packet(100, 900, 500, kPressed);
  EXPECT_EQ(m.log, (Strings{"move 100,100"}));
}

// A mapping that disagrees with the system cursor for 32 packets closes WinTab and keeps the mean
// difference; moving the window meanwhile starts the count again.
TEST_F(WinTabTest, CalibrationClosesWinTabAndAMovedWindowRestartsIt) {
  auto& m = Open();
  for (int i = 0; i < 31; ++i) Packet(100, 900, 0, kChangeNone, 1, 20);
  EXPECT_EQ(m.disagreeCount, 31);
  m.bounds = {50, 0, 690, 480};
  Packet(100, 900, 0, kChangeNone, 1, 20);
  EXPECT_EQ(m.disagreeCount, 1);
  ASSERT_NE(m.wintabLibrary, nullptr);
  for (int i = 0; i < 30; ++i) Packet(100, 900, 0, kChangeNone, 1, 20);
  m.log.clear();
  Packet(100, 900, 0, kChangeNone, 1, 20);
  EXPECT_EQ(m.wintabLibrary, nullptr);
  EXPECT_EQ(driver.calls.back(), "close");
  EXPECT_EQ(m.calibX, 20);
  EXPECT_EQ(m.calibY, 0);
  EXPECT_TRUE(m.log.empty()) << "the closing packet is not delivered";
  // An agreeing packet counts, and small offsets are dropped.
  m.RestartCalibration();
  m.SetWinTab(true);
  Packet(80, 900, 0, kChangeNone, 1, 20);
  EXPECT_EQ(m.agreeCount, 1);
  EXPECT_EQ(m.log.back(), "move 100,100");
}

// Losing the application's activation disables the context and forgets the pen's end; regaining it
// brings the context to the top and enables it.
TEST_F(WinTabTest, ActivationDisablesAndEnables) {
  auto& m = Open();
  Packet(100, 900, 0);
  driver.calls.clear();
  m.OnAppDeactivate();
  EXPECT_FALSE(m.wintabEnabled);
  EXPECT_EQ(m.penEnd, -1);
  m.OnAppActivate();
  EXPECT_TRUE(m.wintabEnabled);
  EXPECT_EQ(driver.calls, (Strings{"enable 0", "overlap 1", "enable 1"}));
  EXPECT_FALSE(m.Suspend());
  EXPECT_EQ(driver.calls.back(), "enable 0");
}

}  // namespace
}  // namespace quillory::wintab_test
