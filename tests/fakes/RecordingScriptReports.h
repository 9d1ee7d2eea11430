// The script language's problem reports for tests: installs itself for its life and records each
// compile error and record warning as one line of text, in order.
#pragma once

#include <string>
#include <vector>

#include "board/Obj.h"
#include "script/Reports.h"

namespace quillory::testing {

class RecordingScriptReports final : public NullScriptReports {
 public:
  RecordingScriptReports() : previous_(ScriptReportSlot::Install(this)) {}
  ~RecordingScriptReports() override { ScriptReportSlot::Install(previous_); }
  RecordingScriptReports(const RecordingScriptReports&) = delete;
  RecordingScriptReports& operator=(const RecordingScriptReports&) = delete;

  // "error <part> <token> <message>"
  void AddCompileError(TObj& part, int32_t token, const std::string& message) override {
    lines.push_back("error " + part.name + " " + std::to_string(token) + " " + message);
  }
  // "warning <part> <token> <length> <message> in <text>"
  void AddRecordWarning(TObj& part, const std::string& text, int32_t token, const std::string& message,
                        int32_t tokenLength) override {
    lines.push_back("warning " + part.name + " " + std::to_string(token) + " " + std::to_string(tokenLength) +
                    " " + message + " in " + text);
  }

  std::vector<std::string> lines;

 private:
  ScriptReports* previous_;
};

}  // namespace quillory::testing
