// The interpreter and the run-time error report as a log: each call is one line; installs itself for
// its life.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "script/Scriptcalls.h"

namespace quillory::testing {

class RecordingScriptCalls final : public ScriptCalls {
 public:
  RecordingScriptCalls() : previous_(ScriptCallsSlot::Install(this)) {}
  ~RecordingScriptCalls() override { ScriptCallsSlot::Install(previous_); }

  // "execute:<part>:<code offset>:<cause>"; then runs `onExecute` when set.
  void Execute(TObj& part, int32_t codeOffset, TValData& origin, ExecCause cause) override {
    log.push_back("execute:" + part.name + ":" + std::to_string(codeOffset) + ":" +
                  std::to_string(static_cast<int32_t>(cause)));
    if (onExecute) onExecute(part, codeOffset, origin);
  }
  // "error:<part>:<code>:<text>".
  void ReportRunTimeError(TExecDM*, TObj* part, int32_t code, const std::string& text) override {
    log.push_back("error:" + (part ? part->name : std::string("none")) + ":" + std::to_string(code) + ":" + text);
  }

  std::vector<std::string> log;
  std::function<void(TObj&, int32_t, TValData&)> onExecute;

 private:
  ScriptCalls* previous_;
};

}  // namespace quillory::testing
