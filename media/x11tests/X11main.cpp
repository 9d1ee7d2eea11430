// The X11 test program: starts its own Xvfb, points Qt at it and runs the tests; without Xvfb or
// xdotool they skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "media/x11tests/Privatexserver.h"
#include "media/x11tests/X11session.h"
#include "platform/qt/Qtuihost.h"

namespace quillory::x11test {
namespace {

std::string& DisplayName() {
  static std::string name;
  return name;
}

}  // namespace

const std::string& PrivateDisplay() { return DisplayName(); }

}  // namespace quillory::x11test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const quillory::x11test::PrivateXServer server("1280x1024x24");
  quillory::x11test::DisplayName() = server.display();
  server.UseForQt();
  int result = 0;
  {
    QApplication app(argc, argv);
    quillory::platform::QtUiHost host;
    quillory::platform::UiHost* previous = quillory::platform::UiHostSlot::Install(&host);
    result = RUN_ALL_TESTS();
    quillory::platform::UiHostSlot::Install(previous);
  }
  return result;
}
