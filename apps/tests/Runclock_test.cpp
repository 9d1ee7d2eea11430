// The clock of a running board in the full program: parts whose scripts show "@nowtime" and "@nowdate"
// read the local time and date of the run, and follow the clock when it moves on.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "script/Compiler.h"
#include "shell/tests/Programservices.h"

namespace quillory::runclock_test {
namespace {

struct ClockBoard {
  static constexpr const char* kName = "clock.bhn";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 320;
    root->height = 240;
    for (const auto& [name, script] :
         {std::pair{"Clock", "@t = @nowtime;"}, {"Calendar", "@t = @nowdate;"}}) {
      TObj* part = TObj::CreateChild(*root, name, kindControl, -1);
      part->scriptData.script = script;
      CompilePart(*part, false);
    }
    return root;
  }
};

class RunClockTest : public testing::ShownProgramBoardTest<ClockBoard> {
 protected:
  std::string TextOf(const char* name) {
    TObj* part = board->document->FindChild(name);
    return part ? part->text : "(no part " + std::string(name) + ")";
  }
  std::tm Local() const {
    const auto now = static_cast<std::time_t>(clock.wallSeconds);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  }
  std::string TimeText() const {
    const std::tm t = Local();
    return std::to_string(t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec);
  }
  std::string DateText() const {
    const std::tm t = Local();
    return std::to_string((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
  }
};

TEST_F(RunClockTest, ScriptsShowTheLocalTimeAndDateAndFollowTheClock) {
  // Half a day apart, so that the date moves as well; the clock ticks past a 100 ms period each time.
  for (const int64_t seconds : {int64_t{1700000000}, int64_t{1700000001}, int64_t{1700043200}}) {
    clock.wallSeconds = seconds;
    Step(11);
    EXPECT_EQ(TextOf("Clock"), TimeText()) << seconds;
    EXPECT_EQ(TextOf("Calendar"), DateText()) << seconds;
  }
}

}  // namespace
}  // namespace quillory::runclock_test
