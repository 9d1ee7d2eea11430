// The board window as a new user meets it: the full program's services, a board file opened the way the
// program opens the one named on its command line, and the window's picture grabbed under the offscreen
// platform.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "apps/Startup.h"
#include "core/tests/Containertest.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory {
namespace {

class BoardWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { services = InstallServices().release(); }
  static void TearDownTestSuite() {
    delete services;
    services = nullptr;
  }

  static InstalledServices* services;
};

InstalledServices* BoardWindowTest::services = nullptr;

// --- Files that are no board ---

struct RefusedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::string Name(const ::testing::TestParamInfo<RefusedFile>& info) { return info.param.name; }

class RefusedBoardTest : public BoardWindowTest, public ::testing::WithParamInterface<RefusedFile> {};

constexpr char kInkedBoard[] = QUILLORY_FIXTURES "/whiteboard/inked_board.krb";

std::vector<uint8_t> FixtureHead(size_t bytes) {
  std::vector<uint8_t> head = testing::ReadAll(kInkedBoard);
  head.resize(std::min(bytes, head.size()));
  return head;
}

TEST_P(RefusedBoardTest, IsNotShownAndTheUserIsTold) {
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  const std::string path = dir / "refused.krb";
  testing::WriteAll(path, GetParam().bytes);
  const auto board = OpenBoardWindow(path);
  EXPECT_FALSE(board.has_value());
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().type, platform::MsgType::Error);
  EXPECT_EQ(ui.boxes.back().text, "ﾌｧｲﾙ " + path + " が開けません。");
  EXPECT_EQ(ShellService().DocumentRoot(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedBoardTest,
                         ::testing::Values(RefusedFile{"Empty", {}},
                                           RefusedFile{"NotAContainer", std::vector<uint8_t>(5000, 'x')},
                                           RefusedFile{"HeaderOnly", FixtureHead(4096)},
                                           RefusedFile{"TreeCutShort", FixtureHead(4200)}),
                         Name);

}  // namespace
}  // namespace quillory
