// The interpreter and the run-time error report as the script variables call them. Until the
// interpreter exists the null answers below do nothing; tests install a recorder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Serviceslot.h"
#include "script/Services.h"

namespace quillory {

class TExecDM;
class TObj;
class TValData;

class ScriptCalls {
 public:
  virtual ~ScriptCalls() = default;
  // `TExecDM::Execute`: runs the statement at `codeOffset` of `part`'s compiled code because `origin`
  // changed.
  virtual void Execute(TObj& part, int32_t codeOffset, TValData& origin, ExecCause cause) = 0;
  // `TProgF::ReportRunTimeError`: reports run-time error `code` with its text for `part` (none: the
  // running root), with the interpreter state when there is one.
  virtual void ReportRunTimeError(TExecDM* interp, TObj* part, int32_t code, const std::string& text) = 0;
};

class NullScriptCalls : public ScriptCalls {
 public:
  void Execute(TObj&, int32_t, TValData&, ExecCause) override {}
  void ReportRunTimeError(TExecDM*, TObj*, int32_t, const std::string&) override {}
};

using ScriptCallsSlot = platform::ServiceSlot<ScriptCalls, NullScriptCalls>;

inline ScriptCalls& ScriptCall() { return ScriptCallsSlot::Get(); }

}  // namespace quillory
