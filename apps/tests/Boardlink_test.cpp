// Two built QuilloryPro programs started as children under the offscreen platform with one runtime and
// one temporary folder: each is found by its window id and answers this process, a peer of the same
// user, over the link.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/tests/Programprocess.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Procutil.h"
#include "core/tests/Containertest.h"
#include "platform/Locallink.h"
#include "platform/Sysfile.h"
#include "shell/Siblinglink.h"
#include "shell/tests/Linkpeer.h"
#include "shell/tests/Programservices.h"

namespace quillory::boardlink_test {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TwoBoardsLinkTest : public testing::ProgramServicesTest {
 protected:
  // Starts the program on a copy of the inked board and waits for its first paint.
  void Start(const std::string& name) {
    const std::string board = dir / (name + ".bhn");
    testing::WriteAll(board, testing::ReadAll(QUILLORY_FIXTURES "/whiteboard/inked_board.bhn"));
    auto child = std::make_unique<testing::ProgramProcess>(dir.path());
    ASSERT_TRUE(child->Start(QUILLORY_PRO_PROGRAM, {QString::fromStdString(board)}));
    ASSERT_TRUE(child->WaitForLine("ready")) << child->Errors();
    children.push_back(std::move(child));
  }

  // The ids of the board windows listening in the shared runtime folder.
  static std::vector<uint32_t> WindowIds() {
    std::vector<uint32_t> ids;
    for (const std::string& endpoint : platform::LinkEndpoints()) {
      uint32_t id = 0;
      std::from_chars(endpoint.data(), endpoint.data() + endpoint.size(), id);
      if (id != 0 && IsWindowMutexTaken(id)) ids.push_back(id);
    }
    return ids;
  }

  testing::TempDir dir;
  ScopedVariable runtime{"XDG_RUNTIME_DIR", dir / "run"};
  ScopedVariable temp{"TMPDIR", dir / "tmp"};
  std::vector<std::unique_ptr<testing::ProgramProcess>> children;
};

TEST_F(TwoBoardsLinkTest, EachWindowAnswersItsPeers) {
  Start("first");
  Start("second");
  const std::vector<uint32_t> ids = WindowIds();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  for (const uint32_t id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(testing::AskBoardWindow(id, kFromLumetrixaMsg, kLinkModeQuery, {}), LinkModeEditor);
    EXPECT_EQ(testing::AskBoardWindow(id, kMinimizeAppMsg, 0, {}), 1u);
    EXPECT_EQ(testing::AskBoardWindow(id, kDropObjToWindowMsg, 0, {}), LinkReplyReady);
    // No copy was made in that window: nothing to save, no file.
    const std::string clip = platform::UserTempFolder() + "/" + ClipObjFileName(id);
    EXPECT_EQ(testing::AskBoardWindow(id, kSaveClipObjToFileMsg, 0, clip), 0u);
    EXPECT_FALSE(fs::exists(clip));
  }
  // This process hands a part over as a board window would: its mutex taken, its file in the shared
  // temporary folder.
  constexpr uint32_t kSender = 777;
  std::unique_ptr<WindowMutex> sender = CreateWindowMutex(kSender);
  ASSERT_NE(sender, nullptr);
  const std::string part = platform::UserTempFolder() + "/" + DropObjFileName(kSender);
  ASSERT_EQ(TObj::CreateRoot("Handed", kindControl)->SaveDocument(part, false, -1), DocSaveResult::Saved);
  EXPECT_EQ(testing::AskBoardWindow(ids[0], kDropObjToWindowMsg, 0, part), LinkReplyDone);
  // The same file under a name that is not the sender's is refused.
  const std::string renamed = platform::UserTempFolder() + "/" + DropObjFileName(kSender + 1);
  fs::copy_file(part, renamed);
  EXPECT_EQ(testing::AskBoardWindow(ids[1], kDropObjToWindowMsg, 0, renamed), 0u);
  // A window that was asked to stop its run ends; the other goes on answering.
  EXPECT_EQ(testing::AskBoardWindow(ids[1], kFromLumetrixaMsg, kLinkStopRun, {}), 0u);
  EXPECT_EQ(testing::AskBoardWindow(ids[0], kMinimizeAppMsg, 0, {}), 1u);
}

}  // namespace
}  // namespace quillory::boardlink_test
