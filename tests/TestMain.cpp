// The main of every test program: a headless Qt application (offscreen unless told otherwise), then
// GoogleTest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // The camera client starts its capture server as this very program with a "/*2" argument. A test
  // program is no server: it ends at once rather than run every test again (which could start yet
  // another server, and so on).
  if (argc > 1 && std::strncmp(argv[1], "/*2", 3) == 0) return 3;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A runtime folder of this test program's own: the board windows of test programs running side by
  // side must not find each other's link endpoints (a peer busy in its own test answers nothing and
  // costs the asker its whole wait).
  std::string runtime = (std::filesystem::temp_directory_path() / "quillory-test-XXXXXX").string();
  const bool ownRuntime = ::mkdtemp(runtime.data()) != nullptr;
  if (ownRuntime) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Camera frames of parallel test programs would otherwise meet in one shared memory object.
  setenv("QUILLORY_SHARED_MEMORY_SCOPE", std::to_string(::getpid()).c_str(), 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  if (ownRuntime) std::filesystem::remove_all(runtime, ignored);
  return result;
}
