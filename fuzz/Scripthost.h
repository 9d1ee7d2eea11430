// The interpreter and the services that statements run through, installed for one fuzz input as the
// programs install them. The clock moves 10 ms at every reading, so that the 30-second time-out ends
// every run that reads it often enough. Nothing a script asks to open or start is opened or started.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Clock.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Scriptservices.h"

namespace quillory::fuzz {

class MovingClock final : public Clock {
 public:
  uint64_t NowMs() override { return now_ += 10; }
  int64_t WallSeconds() override { return 1700000000; }

 private:
  uint64_t now_ = 100000;
};

// The run engine's opener, through which "Load" and the part actions reach programs, files and
// addresses, answers success and opens nothing.
class InertRunServices final : public NullRunServices {
 public:
  std::string ShellOpen(const std::string&, const std::string&) override { return {}; }
};

class ScriptHost {
 public:
  ScriptHost() { InstallExecDM(interp_.get()); }
  ~ScriptHost() {
    InstallExecDM(nullptr);
    TheCompileState() = CompileState();
  }
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  TExecDM& Interp() { return *interp_; }

 private:
  MovingClock clock_;
  InertRunServices run_;
  platform::ScopedService<RunSlot, RunServices> runSlot_{&run_};
  platform::ScopedService<ClockSlot, Clock> clockSlot_{&clock_};
  ScriptLanguageServices script_;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot_{&script_};
  CompilerReports reports_;
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot_{&reports_};
  std::unique_ptr<TExecDM> interp_ = std::make_unique<TExecDM>();
};

}  // namespace quillory::fuzz
