/*
 * Writes script problems and script runs as lines of text into one list, so their relative order
 * can be checked. The constructor takes over the report slot and the destructor hands it back.
 */
#include "tests/fakes/RecordingScriptReports.h"

namespace quillory::testing {

RecordingScriptReports::RecordingScriptReports() : previous_(ScriptReportSlot::Install(this)) {}

RecordingScriptReports::~RecordingScriptReports() { ScriptReportSlot::Install(previous_); }

void RecordingScriptReports::AddCompileError(TObj& part, int32_t token, const std::string& message) {
  lines.push_back("error " + part.name + " " + std::to_string(token) + " " + message);
}

void RecordingScriptReports::AddRecordWarning(TObj& part, const std::string& text, int32_t token,
                                              const std::string& message, int32_t tokenLength) {
  lines.push_back("warning " + part.name + " " + std::to_string(token) + " " + std::to_string(tokenLength) +
                  " " + message + " in " + text);
}

// The line is added before the hook runs, so whatever the hook reports in turn lands after it.
void RecordingScriptReports::Execute(TObj& part, int32_t codeOffset, TValData* origin, ExecCause cause) {
  lines.push_back("execute " + part.name + " " + std::to_string(codeOffset) + " " +
                  std::to_string(static_cast<int32_t>(cause)));
  if (onExecute) onExecute(part, codeOffset, origin);
}

// A run-time error may come without a part and then reads "none"; the other reports take a
// reference.
void RecordingScriptReports::ReportRunTimeError(TExecDM*, TObj* part, int32_t code, const std::string& text) {
  lines.push_back("run-time error " + (part ? part->name : std::string("none")) + " " + std::to_string(code) +
                  " " + text);
}

}  // namespace quillory::testing
