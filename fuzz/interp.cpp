// Fuzzes the interpreter: the bytes, split at NUL bytes, are the scripts of a root "Board", its children
// "A" and "B" and A's child "C" (missing pieces leave a script empty); the tree is compiled and every
// statement runs once, with the watchers, functions and events that this sets off. The clock moves
// 10 ms at every reading, so that the 30-second time-out ends every run that reads it often enough.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/Obj.h"
#include "core/Clock.h"
#include "platform/Serviceslot.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Scriptservices.h"

namespace {

using namespace quillory;

class MovingClock final : public Clock {
 public:
  uint64_t NowMs() override { return now_ += 10; }
  int64_t WallSeconds() override { return 1700000000; }

 private:
  uint64_t now_ = 100000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MovingClock clock;
  platform::ScopedService<ClockSlot, Clock> clockSlot(&clock);
  ScriptLanguageServices script;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot(&script);
  CompilerReports reports;
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot(&reports);
  auto interp = std::make_unique<TExecDM>();
  InstallExecDM(interp.get());

  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* a = TObj::CreateChild(*root, "A", kindControl, -1);
  TObj* b = TObj::CreateChild(*root, "B", kindControl, -1);
  TObj* c = TObj::CreateChild(*a, "C", kindControl, -1);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (TObj* part : {root.get(), a, b, c}) {
    const size_t end = std::min(text.find('\0'), text.size());
    part->scriptData.script = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  CompilePartTree(*root, true);
  root.reset();
  InstallExecDM(nullptr);
  TheCompileState() = CompileState();
  return 0;
}
