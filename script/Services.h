// What lower subsystems ask of the script language. Until the script language install their implementation,
// the null one below answers.
#pragma once

#include "board/Valdata.h"
#include "platform/Serviceslot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillory {

class TObj;
class TValData;
class TEquationData;
enum class SysVarCode : int32_t;  // board/Sysvar.h

// Why a value changes, as the interpreter's trace shows it; the causes the board model gives.
enum class ExecCause : int32_t {
  ConnectorCleared = 204,  // a connector net no longer holds a value for the variable
  ConnectorValue = 205,    // a value arrived through a connector
  // --- script variables ---
  VariableChanged = 0,  // a watched variable changed (immediate notification)
  ReplayOne = 101,      // a recording part's replay pulse: the variable becomes 1
  Compiled = 200,       // the script was compiled or updated: nobody is told
  Deferred = 206,       // a deferred store reached the variable through the run engine's queue
  RecordingPart = 210,  // a recording part applied a recorded value
  // --- equation solver ---
  EquationStatement = 201,  // the solver runs an equation block's statement for its coefficients
  EquationSolved = 203,     // the solver stored new values into the unknowns
  // --- control operations ---
  FunctionArgument = 207,   // an argument variable of a script-function call changed
  FunctionCalled = 208,     // a script function was called
  IfVariableChanged = 209,  // an if-variable changed
};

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
  // with `source` as the firing part and `event` as the cause.
  virtual void Execute(TObj& program, int32_t entry, TObj* source, SysVarCode event) = 0;
  // The interpreter's statement-start check: `entry` starts a statement of `program`'s code.
  virtual bool IsStatementStart(TObj& program, int32_t entry) = 0;
  // The compiler (TProgF).
  virtual void ClearCompileErrors(TObj& part, bool withDescendants) = 0;
  virtual void DetachPartFromVariables(TObj& part) = 0;
  virtual void DetachPartTreeFromVariables(TObj& part) = 0;
  virtual void RefreshReferencesToPart(TObj& part) = 0;
  virtual void RefreshReferencesToPartTree(TObj& part) = 0;
  virtual void CompilePartTree(TObj& part, bool run) = 0;
  // `TProgF::CompilePart`: compiles one part's script; with `run` and no error runs its initialisation.
  virtual void CompilePart(TObj& part, bool run) = 0;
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
  virtual void FillAll(TValData& value, ExecCause cause, TObj* origin) = 0;
  // `TValData::Assign`: copies the source's elements, notified with the cause when anything changed.
  virtual void Assign(TValData& value, const TValData& source, ExecCause cause, TObj* origin) = 0;
  // `TValData::AssignFromPart`: takes a system variable of `part` by code.
  virtual void AssignFromPart(TValData& value, TObj& part, SysVarCode code, ExecCause cause,
                              TObj* origin) = 0;
  // --- Clones (board/Clone.cpp) ---
  // `TProgF::CopyVariableValues`: the clone's user variables (and its children's, matched by name)
  // take the current values of the source's variables of the same name.
  virtual void CopyVariableValues(TObj& clone, TObj& source) = 0;
  // `TProgF::FindSystemVariableId`: the id of the system variable `name`; 0 when it is none.
  virtual int32_t FindSystemVariableId(const std::string& name) = 0;

  // Scripts of documents of older versions (TProgF), rewritten in the subtree before it is compiled
  // again: system variables of their old names, operators of their old spelling, and string
  // concatenation of the old syntax (`ask`: the user is asked once whether to convert).
  virtual void ConvertOldSystemVariableNames(TObj& part) = 0;
  virtual void ConvertOldOperators(TObj& part) = 0;
  virtual void ConvertOldStringConcat(TObj& part, bool ask) = 0;
};

class NullScriptServices : public ScriptServices {
 public:
  void Execute(TObj&, int32_t, TObj*, SysVarCode) override {}
  // Without an interpreter nothing runs, so no entry needs refusing.
  bool IsStatementStart(TObj&, int32_t) override { return true; }
  void ClearCompileErrors(TObj&, bool) override {}
  void DetachPartFromVariables(TObj&) override {}
  void DetachPartTreeFromVariables(TObj&) override {}
  void RefreshReferencesToPart(TObj&) override {}
  void RefreshReferencesToPartTree(TObj&) override {}
  void CompilePartTree(TObj&, bool) override {}
  void CompilePart(TObj&, bool) override {}
  void RecompileDependants(TObj&) override {}
  void ClearVariableReferences(TObj&) override {}
  bool ValueText(const TValData&, std::string&) override { return false; }
  // Without the script language only the document readers make values and equation blocks, as data.
  void DestroyValue(TValData* value) override { delete value; }
  void DestroyEquation(TEquationData* block) override { delete block; }
  uint8_t ValueFlags(const TValData&) override { return 0; }
  bool HasStatementWatcher(const TValData&) override { return false; }
  int32_t FirstConnectorIndex(const TValData&) override { return -1; }
  void SetFirstConnectorIndex(TValData&, int32_t) override {}
  ValueElements Elements(const TValData&) override { return {}; }
  void FillAll(TValData&, ExecCause, TObj*) override {}
  void Assign(TValData&, const TValData&, ExecCause, TObj*) override {}
  void AssignFromPart(TValData&, TObj&, SysVarCode, ExecCause, TObj*) override {}
  void CopyVariableValues(TObj&, TObj&) override {}
  int32_t FindSystemVariableId(const std::string&) override { return 0; }
  void ConvertOldSystemVariableNames(TObj&) override {}
  void ConvertOldOperators(TObj&) override {}
  void ConvertOldStringConcat(TObj&, bool) override {}
};

using ScriptSlot = platform::ServiceSlot<ScriptServices, NullScriptServices>;

inline ScriptServices& ScriptService() { return ScriptSlot::Get(); }

}  // namespace quillory
