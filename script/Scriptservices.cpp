/*
 * Forwards two service interfaces to the free functions and the interpreter that do the work.
 * Calls about a variable read or set its fields directly or go to the value operations; calls
 * about a part go on to the compile, reference and upgrade functions. The classes here keep no
 * state of their own: the interpreter is looked up at every call that runs or checks a statement,
 * so one installed or removed later takes effect at once.
 */
#include "script/Scriptservices.h"

#include <algorithm>

#include "run/Services.h"
#include "script/Bindings.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Upgrade.h"
#include "script/Values.h"

namespace quillory {

bool ScriptLanguageServices::ValueText(const TValData& value, std::string& text) {
  // The namespace qualifier is needed here and in the forwarders below: inside the class the bare
  // name finds the method first, which would call itself.
  return quillory::ValueText(value, text);
}

void ScriptLanguageServices::DestroyValue(TValData* value) {
  // A value the run engine's drain took out is no longer queued but still names its place there.
  if (value && (value->queued || value->queueSlot != TValData::kNoQueueSlot))
    RunService().DequeueChangedValue(*value);
  // Deletion comes last because the dequeue above still works on the value. A null pointer skips
  // the dequeue, and deleting it does nothing.
  delete value;
}

// The solver holds plain pointers to the blocks it has gathered until it releases them, so a block
// must outlive a solve that includes it.
void ScriptLanguageServices::DestroyEquation(TEquationData* block) { delete block; }

// The whole byte is passed on, so during a solve's gathering it can also carry vfSolverMark.
uint8_t ScriptLanguageServices::ValueFlags(const TValData& value) { return value.valueFlags; }

bool ScriptLanguageServices::HasStatementWatcher(const TValData& value) {
  // An offset of -1 marks a watcher without a statement: offsets {-1, 40} give true, {-1} alone or
  // no list gives false. Offset 0 counts as a statement.
  return value.watchers && std::any_of(value.watchers->begin(), value.watchers->end(),
                                       [](const ValueWatcher& w) { return w.codeOffset != -1; });
}

// The index is returned as stored and may be stale, so check it against the owner's connector list
// before use, as the solver does.
int32_t ScriptLanguageServices::FirstConnectorIndex(const TValData& value) { return value.firstConnector; }

void ScriptLanguageServices::SetFirstConnectorIndex(TValData& value, int32_t index) {
  value.firstConnector = index;
}

ValueElements ScriptLanguageServices::Elements(const TValData& value) {
  switch (value.type) {
    case vtDouble:
      return {0, value.doubles, {}};
    case vtInt:
      // Widening to double loses nothing, since a double holds every int32 exactly.
      return {1, std::vector<double>(value.ints.begin(), value.ints.end()), {}};
    case vtString:
      return {2, {}, value.texts};
    default:
      // Other types come back as type 0 with both lists empty, the same answer as a double
      // variable without elements.
      return {};
  }
}

// The origin part of a change is the interpreter's concern; the value operations do not need it.
void ScriptLanguageServices::FillAll(TValData& value, ExecCause cause, TObj*) { Clear(value, cause); }

void ScriptLanguageServices::Assign(TValData& value, const TValData& source, ExecCause cause, TObj*) {
  quillory::Assign(value, source, cause);
}

void ScriptLanguageServices::AssignFromPart(TValData& value, TObj& part, SysVarCode code, ExecCause cause,
                                            TObj*) {
  quillory::AssignFromPart(value, part, code, cause);
}

// --- Compile driver ---

void ScriptLanguageServices::CompilePart(TObj& part, bool run) { quillory::CompilePart(part, run); }

void ScriptLanguageServices::CompilePartTree(TObj& part, bool run) { quillory::CompilePartTree(part, run); }

void ScriptLanguageServices::RecompileDependants(TObj& part) { quillory::RecompileDependants(part); }

void ScriptLanguageServices::ClearCompileErrors(TObj& part, bool withDescendants) {
  quillory::ClearCompileErrors(part, withDescendants);
}

void ScriptLanguageServices::DetachPartFromVariables(TObj& part) { quillory::DetachPartFromVariables(part); }

void ScriptLanguageServices::ClearVariableReferences(TObj& part) { ClearReferenceEntries(part); }

void CompilerReports::AddCompileError(TObj& part, int32_t token, const std::string& message) {
  quillory::AddCompileError(part, token, message);
}

void CompilerReports::AddRecordWarning(TObj& part, const std::string& text, int32_t token,
                                       const std::string& message, int32_t tokenLength) {
  quillory::AddRecordWarning(part, text, token, message, tokenLength);
}

void CompilerReports::ReportRunTimeError(TExecDM* interp, TObj* part, int32_t code, const std::string& text) {
  // The code travels as a plain int32 through the interface; the solver, for one, casts its
  // RunErrorCode to int32 and passes a null interpreter.
  quillory::ReportRunTimeError(interp, part, static_cast<RunErrorCode>(code), text);
}

// --- Part references ---

void ScriptLanguageServices::DetachPartTreeFromVariables(TObj& part) {
  quillory::DetachPartTreeFromVariables(part);
}

void ScriptLanguageServices::RefreshReferencesToPart(TObj& part) { quillory::RefreshReferencesToPart(part); }

void ScriptLanguageServices::RefreshReferencesToPartTree(TObj& part) {
  quillory::RefreshReferencesToPartTree(part);
}

void ScriptLanguageServices::CopyVariableValues(TObj& clone, TObj& source) {
  quillory::CopyVariableValues(clone, source);
}

int32_t ScriptLanguageServices::FindSystemVariableId(const std::string& name) {
  return quillory::FindSystemVariableId(name, false);
}

void ScriptLanguageServices::Execute(TObj& program, int32_t entry, TObj* source, SysVarCode event) {
  // The event's code becomes the cause number unchanged. ExecCause has a fixed int32 base, so a
  // code without an enumerator of its own is still a valid value.
  if (TExecDM* interp = TheExecDM())
    interp->Execute(program, entry, ExecOrigin{source, nullptr}, static_cast<ExecCause>(CodeOf(event)));
}

bool ScriptLanguageServices::IsStatementStart(TObj& program, int32_t entry) {
  TExecDM* interp = TheExecDM();
  // The null test must come first. NullScriptServices answers true here instead, as it never runs
  // the entry.
  return interp != nullptr && interp->IsStatementStart(program, entry);
}

// --- Old-document script upgrades ---

void ScriptLanguageServices::ConvertOldSystemVariableNames(TObj& part) {
  quillory::ConvertOldSystemVariableNames(part);
}

void ScriptLanguageServices::ConvertOldOperators(TObj& part) { quillory::ConvertOldOperators(part); }

void ScriptLanguageServices::ConvertOldStringConcat(TObj& part, bool ask) {
  quillory::ConvertOldStringConcat(part, ask);
}

// Here the origin is a variable and the part slot stays null, the reverse of the other Execute.
// Without an interpreter nothing runs, so an equation block waiting for its coefficients keeps
// hasValues false and the solver leaves it out.
void CompilerReports::Execute(TObj& part, int32_t codeOffset, TValData* origin, ExecCause cause) {
  if (TExecDM* interp = TheExecDM()) interp->Execute(part, codeOffset, ExecOrigin{nullptr, origin}, cause);
}

}  // namespace quillory
