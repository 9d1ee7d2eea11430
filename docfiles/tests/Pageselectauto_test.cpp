// The page list's "自動" button: a slide show that is on ends, then the input dialog asks how the pages
// are to change next.
#include <gtest/gtest.h>

#include <QPushButton>
#include <string>
#include <vector>

#include "dialogs/Services.h"
#include "docfiles/Pageselect.h"
#include "docfiles/tests/Pageboard.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"

namespace quillory::pageselectauto_test {
namespace {

using testing::Pageboard;

// The board window's slide-show snapshot and the slide-show prompt, both writing into one log.
class SnapshotShell : public NullShellServices {
 public:
  explicit SnapshotShell(std::vector<std::string>& log) : log_(log) {}
  bool PageStateSnapshotActive() override { return snapshot; }
  void RestorePageStates() override {
    log_.push_back("restore");
    snapshot = false;
  }
  bool snapshot = false;

 private:
  std::vector<std::string>& log_;
};

class SlideShowPrompt : public NullDialogsServices {
 public:
  explicit SlideShowPrompt(std::vector<std::string>& log) : log_(log) {}
  void ShowSlideShowDlg() override { log_.push_back("slide-show-dialog"); }

 private:
  std::vector<std::string>& log_;
};

struct AutoCase {
  const char* name;
  bool snapshot;
  std::vector<std::string> log;
};

class PageListAutoTest : public ::testing::TestWithParam<AutoCase> {
 protected:
  Pageboard pb{3};
  std::vector<std::string> log;
  SnapshotShell shell{log};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  SlideShowPrompt prompt{log};
  platform::ScopedService<DialogsSlot, DialogsServices> promptSlot{&prompt};
};

TEST_P(PageListAutoTest, TheButtonEndsARunningShowAndAsksForTheNextOne) {
  shell.snapshot = GetParam().snapshot;
  TPageSelectF list;
  list.StartSlidShowBtn->click();
  EXPECT_EQ(log, GetParam().log);
  EXPECT_FALSE(shell.snapshot);
}

INSTANTIATE_TEST_SUITE_P(Snapshots, PageListAutoTest,
                         ::testing::Values(AutoCase{"NoShow", false, {"slide-show-dialog"}},
                                           AutoCase{"ShowRunning", true, {"restore", "slide-show-dialog"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::pageselectauto_test
