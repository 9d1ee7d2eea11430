// Where the script language's own parts report problems: the compile driver's error lists and the
// recording part's messages; and, for the script variables, the interpreter and its run-time error
// report. The programs install `CompilerReports` (script/Scriptservices.h); the null one drops the calls
// and tests install a recording one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Serviceslot.h"
#include "script/Services.h"

namespace quillory {

class TExecDM;
class TObj;
class TValData;

class ScriptReports {
 public:
  virtual ~ScriptReports() = default;

  // `TProgF::AddCompileError`: a problem at token `token` (0-based) of `part`'s own script source; marks
  // the compile as failed.
  virtual void AddCompileError(TObj& part, int32_t token, const std::string& message) = 0;
  // `TProgF::AddRecordWarning`: a problem at token `token` (0-based) of `text`, a text of the part other
  // than its script (a journal text), whose token is `tokenLength` bytes long; marks the compile as failed.
  virtual void AddRecordWarning(TObj& part, const std::string& text, int32_t token,
                                const std::string& message, int32_t tokenLength) = 0;
  // --- Script variables (script/Values.h) ---
  // `TExecDM::Execute`: runs the statement at `codeOffset` of `part`'s compiled code because `origin`
  // changed (none: the compile driver's run after a compile).
  virtual void Execute(TObj& part, int32_t codeOffset, TValData* origin, ExecCause cause) = 0;
  // `TProgF::ReportRunTimeError`: reports run-time error `code` with its text for `part` (none: the
  // running root), with the interpreter state when there is one.
  virtual void ReportRunTimeError(TExecDM* interp, TObj* part, int32_t code, const std::string& text) = 0;
};

class NullScriptReports : public ScriptReports {
 public:
  void AddCompileError(TObj&, int32_t, const std::string&) override {}
  void AddRecordWarning(TObj&, const std::string&, int32_t, const std::string&, int32_t) override {}
  void Execute(TObj&, int32_t, TValData*, ExecCause) override {}
  void ReportRunTimeError(TExecDM*, TObj*, int32_t, const std::string&) override {}
};

using ScriptReportSlot = platform::ServiceSlot<ScriptReports, NullScriptReports>;

inline ScriptReports& ScriptReport() { return ScriptReportSlot::Get(); }

}  // namespace quillory
