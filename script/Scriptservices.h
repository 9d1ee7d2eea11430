// The script language's answers to the subsystems below it. So far it answers with its variables
// (script/Values.h); compiling and running scripts still give the null answers.
#pragma once

#include "script/Services.h"

namespace quillory {

class ScriptLanguageServices : public NullScriptServices {
 public:
  bool ValueText(const TValData& value, std::string& text) override;
  // Takes the value out of the run engine's change queue first.
  void DestroyValue(TValData* value) override;
  uint8_t ValueFlags(const TValData& value) override;
  bool HasStatementWatcher(const TValData& value) override;
  int32_t FirstConnectorIndex(const TValData& value) override;
  void SetFirstConnectorIndex(TValData& value, int32_t index) override;
  ValueElements Elements(const TValData& value) override;
  void FillAll(TValData& value, ExecCause cause, TObj* origin) override;
  void Assign(TValData& value, const TValData& source, ExecCause cause, TObj* origin) override;
  void AssignFromPart(TValData& value, TObj& part, SysVarCode code, ExecCause cause, TObj* origin) override;

  // --- Part references (script/Bindings.h) ---
  void DetachPartTreeFromVariables(TObj& part) override;
  void RefreshReferencesToPart(TObj& part) override;
  void RefreshReferencesToPartTree(TObj& part) override;
  void CopyVariableValues(TObj& clone, TObj& source) override;
  // Public system variables only.
  int32_t FindSystemVariableId(const std::string& name) override;
};

}  // namespace quillory
