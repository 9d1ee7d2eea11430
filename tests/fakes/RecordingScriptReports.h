// The script language's problem reports for tests: installs itself for its life and records each
// compile error, record warning, statement run and run-time error as one line of text, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "script/Reports.h"

namespace quillory::testing {

class RecordingScriptReports final : public NullScriptReports {
 public:
  RecordingScriptReports();
  ~RecordingScriptReports() override;
  RecordingScriptReports(const RecordingScriptReports&) = delete;
  RecordingScriptReports& operator=(const RecordingScriptReports&) = delete;

  // "error <part> <token> <message>"
  void AddCompileError(TObj& part, int32_t token, const std::string& message) override;
  // "warning <part> <token> <length> <message> in <text>"
  void AddRecordWarning(TObj& part, const std::string& text, int32_t token, const std::string& message,
                        int32_t tokenLength) override;

  // --- Script variables ---
  // "execute <part> <code offset> <cause>"; then runs `onExecute` when set.
  void Execute(TObj& part, int32_t codeOffset, TValData* origin, ExecCause cause) override;
  // "run-time error <part> <code> <text>"
  void ReportRunTimeError(TExecDM*, TObj* part, int32_t code, const std::string& text) override;
  std::function<void(TObj&, int32_t, TValData*)> onExecute;

  std::vector<std::string> lines;

 private:
  ScriptReports* previous_;
};

}  // namespace quillory::testing
