// What lower subsystems ask of the script language. Until the script language install their implementation,
// the null one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <string>

namespace quillory {

class TObj;
class TValData;
class TEquationData;

class ScriptServices {
 public:
  virtual ~ScriptServices() = default;

  // The interpreter (TExecDM): runs the statement of `program`'s compiled code that starts at `entry`,
  // with `source` as the firing part and `cause` as the event code.
  virtual void Execute(TObj& program, int32_t entry, TObj* source, int32_t cause) = 0;
  // The compiler (TProgF).
  virtual void ClearCompileErrors(TObj& part, bool withDescendants) = 0;
  virtual void DetachPartFromVariables(TObj& part) = 0;
  virtual void DetachPartTreeFromVariables(TObj& part) = 0;
  virtual void RefreshReferencesToPart(TObj& part) = 0;
  virtual void RefreshReferencesToPartTree(TObj& part) = 0;
  virtual void CompilePartTree(TObj& part, bool run) = 0;
  virtual void RecompileDependants(TObj& part) = 0;
  virtual void ClearVariableReferences(TObj& part) = 0;
  // Script variables (TValData): the value of a string, int32 or double variable as text; false for any
  // other type.
  virtual bool ValueText(const TValData& value, std::string& text) = 0;
  // Destroys a variable or an equation block the part owns.
  virtual void DestroyValue(TValData* value) = 0;
  virtual void DestroyEquation(TEquationData* block) = 0;
};

class NullScriptServices : public ScriptServices {
 public:
  void Execute(TObj&, int32_t, TObj*, int32_t) override {}
  void ClearCompileErrors(TObj&, bool) override {}
  void DetachPartFromVariables(TObj&) override {}
  void DetachPartTreeFromVariables(TObj&) override {}
  void RefreshReferencesToPart(TObj&) override {}
  void RefreshReferencesToPartTree(TObj&) override {}
  void CompilePartTree(TObj&, bool) override {}
  void RecompileDependants(TObj&) override {}
  void ClearVariableReferences(TObj&) override {}
  bool ValueText(const TValData&, std::string&) override { return false; }
  // Without the script language no variables or equation blocks are ever made.
  void DestroyValue(TValData*) override {}
  void DestroyEquation(TEquationData*) override {}
};

using ScriptSlot = platform::ServiceSlot<ScriptServices, NullScriptServices>;

inline ScriptServices& ScriptService() { return ScriptSlot::Get(); }

}  // namespace quillory
