// The main of every test program: a headless Qt application (offscreen unless told otherwise), then
// GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  // The camera client starts its capture server as this very program with a "/*2" argument. A test
  // program is no server: it ends at once rather than run every test again (which could start yet
  // another server, and so on).
  if (argc > 1 && std::strncmp(argv[1], "/*2", 3) == 0) return 3;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
