// Where the script language's own parts report problems: the compile driver's error lists and the
// recording part's messages. Until those lists are built, the installed implementation receives the
// reports (the null one drops them; tests install a recording one).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Serviceslot.h"

namespace quillory {

class TObj;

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
};

class NullScriptReports : public ScriptReports {
 public:
  void AddCompileError(TObj&, int32_t, const std::string&) override {}
  void AddRecordWarning(TObj&, const std::string&, int32_t, const std::string&, int32_t) override {}
};

using ScriptReportSlot = platform::ServiceSlot<ScriptReports, NullScriptReports>;

inline ScriptReports& ScriptReport() { return ScriptReportSlot::Get(); }

}  // namespace quillory
