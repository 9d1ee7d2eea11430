// The script language's answers to the subsystems below it: its variables (script/Values.h), the
// compile driver, the interpreter, part references and the upgrades of old documents' scripts.
#pragma once

#include "script/Reports.h"
#include "script/Services.h"

namespace quillory {

class ScriptLanguageServices : public ScriptServices {
 public:
  // --- Interpreter (script/Exec.h): runs the statement on the installed interpreter, if any ---
  void Execute(TObj& program, int32_t entry, TObj* source, SysVarCode event) override;
  // False without an installed interpreter.
  bool IsStatementStart(TObj& program, int32_t entry) override;
  bool ValueText(const TValData& value, std::string& text) override;
  // Takes the value out of the run engine's change queue first.
  void DestroyValue(TValData* value) override;
  // A block holds only its references and coefficients, which nothing else points at between solves.
  void DestroyEquation(TEquationData* block) override;
  uint8_t ValueFlags(const TValData& value) override;
  bool HasStatementWatcher(const TValData& value) override;
  int32_t FirstConnectorIndex(const TValData& value) override;
  void SetFirstConnectorIndex(TValData& value, int32_t index) override;
  ValueElements Elements(const TValData& value) override;
  void FillAll(TValData& value, ExecCause cause, TObj* origin) override;
  void Assign(TValData& value, const TValData& source, ExecCause cause, TObj* origin) override;
  void AssignFromPart(TValData& value, TObj& part, SysVarCode code, ExecCause cause, TObj* origin) override;
  // --- Compile driver (script/Compiler.h) ---
  void CompilePart(TObj& part, bool run) override;
  void CompilePartTree(TObj& part, bool run) override;
  void RecompileDependants(TObj& part) override;
  void ClearCompileErrors(TObj& part, bool withDescendants) override;
  void DetachPartFromVariables(TObj& part) override;
  void ClearVariableReferences(TObj& part) override;

  // --- Part references (script/Bindings.h) ---
  void DetachPartTreeFromVariables(TObj& part) override;
  void RefreshReferencesToPart(TObj& part) override;
  void RefreshReferencesToPartTree(TObj& part) override;
  void CopyVariableValues(TObj& clone, TObj& source) override;
  // Public system variables only.
  int32_t FindSystemVariableId(const std::string& name) override;

  // --- Old-document script upgrades (script/Upgrade.h) ---
  void ConvertOldSystemVariableNames(TObj& part) override;
  void ConvertOldOperators(TObj& part) override;
  // The opener does not use the answer: declining only leaves the scripts as they were.
  void ConvertOldStringConcat(TObj& part, bool ask) override;
};

// --- Compile driver ---
// The compiler's own lists receive the compile errors, record warnings and run-time errors; statements
// run on the installed interpreter.
class CompilerReports : public ScriptReports {
 public:
  void Execute(TObj& part, int32_t codeOffset, TValData* origin, ExecCause cause) override;
  void AddCompileError(TObj& part, int32_t token, const std::string& message) override;
  void AddRecordWarning(TObj& part, const std::string& text, int32_t token, const std::string& message,
                        int32_t tokenLength) override;
  void ReportRunTimeError(TExecDM* interp, TObj* part, int32_t code, const std::string& text) override;
};

}  // namespace quillory
