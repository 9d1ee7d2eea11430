// What lower subsystems ask of the script language. Until the script language install their implementation,
// the null one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillory {

class TObj;
class TValData;
class TEquationData;

// The elements of a variable as connectors pass them on: `type` 0 doubles and 1 int32s (both in
// `numbers`), 2 texts.
struct ValueElements {
  int32_t type = 0;
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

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

  // Variables as connectors use them (TValData). The flag byte: bit 0 solved by an equation, bit 1
  // assigned by a statement.
  virtual uint8_t ValueFlags(const TValData& value) = 0;
  // True when one of the variable's watcher pairs names a statement.
  virtual bool HasStatementWatcher(const TValData& value) = 0;
  // The index of the first linked connector in the owner's connectors; -1 none.
  virtual int32_t FirstConnectorIndex(const TValData& value) = 0;
  virtual void SetFirstConnectorIndex(TValData& value, int32_t index) = 0;
  // The variable's elements.
  virtual ValueElements Elements(const TValData& value) = 0;
  // `TValData::FillAll`: every element 0 (1 for cause 101), notified with the cause.
  virtual void FillAll(TValData& value, int32_t cause, TObj* origin) = 0;
  // `TValData::Assign`: copies the source's elements, notified with the cause when anything changed.
  virtual void Assign(TValData& value, const TValData& source, int32_t cause, TObj* origin) = 0;
  // `TValData::AssignFromPart`: takes a system variable of `part` by code.
  virtual void AssignFromPart(TValData& value, TObj& part, int32_t code, int32_t cause, TObj* origin) = 0;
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
  uint8_t ValueFlags(const TValData&) override { return 0; }
  bool HasStatementWatcher(const TValData&) override { return false; }
  int32_t FirstConnectorIndex(const TValData&) override { return -1; }
  void SetFirstConnectorIndex(TValData&, int32_t) override {}
  ValueElements Elements(const TValData&) override { return {}; }
  void FillAll(TValData&, int32_t, TObj*) override {}
  void Assign(TValData&, const TValData&, int32_t, TObj*) override {}
  void AssignFromPart(TValData&, TObj&, int32_t, int32_t, TObj*) override {}
};

using ScriptSlot = platform::ServiceSlot<ScriptServices, NullScriptServices>;

inline ScriptServices& ScriptService() { return ScriptSlot::Get(); }

}  // namespace quillory
