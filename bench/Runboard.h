// The run engine with the script language installed, around a board of its own: what the run-mode
// benchmarks share. The slots it fills get their previous services back when it goes.
#pragma once

#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "script/Exec.h"
#include "script/Reports.h"
#include "script/Scriptservices.h"
#include "tests/fakes/ManualClock.h"

namespace quillory {

struct RunEngineBoard {
  RunEngineBoard() {
    InstallExecDM(interp.get());
    InstallSimMain(&engine);
  }
  // Stops the run before the board goes, so that no running list points into it.
  ~RunEngineBoard() {
    engine.StopRun(true, true);
    root.reset();
    InstallSimMain(nullptr);
    InstallExecDM(nullptr);
  }
  RunEngineBoard(const RunEngineBoard&) = delete;
  RunEngineBoard& operator=(const RunEngineBoard&) = delete;

  testing::ManualClock clock;
  ScriptLanguageServices script;
  CompilerReports reports;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot{&reports};
  std::unique_ptr<TExecDM> interp = std::make_unique<TExecDM>();
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
};

}  // namespace quillory
