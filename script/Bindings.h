// References between parts' scripts: how a written reference finds the variable or part it stands for,
// how statements are bound to what they read (watcher pairs, event bindings in document order), how the
// bindings follow renames, removals and copies, the implicit variables references create, and the
// look-ups by written name and by system name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/Scriptdata.h"
#include "script/Parser.h"

namespace quillory {

class TObj;
class TValData;

// What a reference resolves to: another part's (or an implicit) variable, or a part whose system
// variable it names; neither when unresolved.
struct ResolvedReference {
  TValData* value = nullptr;
  TObj* part = nullptr;
};

// `TProgF::ResolveReference`: `code` is the entry's system code on entry, 0 on return for a user
// variable. Leaves the reference error text in `TheCompileState()`.
ResolvedReference ResolveReference(RefKind kind, TObj& part, const std::string& qualifier,
                                   const std::string& name, int32_t& code);
// `TProgF::CreateImplicitVariable`.
TValData& CreateImplicitVariable(TObj& part, const std::string& name);
// `TProgF::FindVariableIndex`: the user-variable entry a written form names; -1.
int32_t FindVariableIndex(const TObj& part, std::string_view written);
// `TProgF::RegisterBindings`: `entries` are entry indices (first items); `codeOffset` -1 for none.
void RegisterBindings(const std::vector<int32_t>& entries, TObj& part, int32_t codeOffset);
// While one lives no part moves in its tree: a list that statements are bound into is read for document
// order once and kept in it, so that a statement binding or a part leaving the list finds its place by
// halving instead of a walk. A tree's compile holds one; nested ones share it.
class BindingOrderScope {
 public:
  BindingOrderScope();
  ~BindingOrderScope();
  BindingOrderScope(const BindingOrderScope&) = delete;
  BindingOrderScope& operator=(const BindingOrderScope&) = delete;
};

// Takes `part`'s watcher pairs out of `value`'s list; a list left empty goes.
void RemoveWatchers(TValData& value, const TObj& part);
// Takes out of `owner`'s event list the bindings whose program part is `program` (only those of `code`
// when given), last first; the run engine hears of each that leaves the running root's list.
void RemoveEventBindings(TObj& owner, const TObj& program, std::optional<SysVarCode> code);
// `TProgF::RefreshReferencesToPart` and `TProgF::RefreshReferencesToPartTree`.
void RefreshReferencesToPart(TObj& part);
void RefreshReferencesToPartTree(TObj& part);
// `TProgF::DetachPartTreeFromVariables`.
void DetachPartTreeFromVariables(TObj& part);
// `TProgF::DropVariableEntry`: after the entry at `index` naming `value` left its owner's table.
void DropVariableEntry(int32_t index, const std::string& name, TValData& value, std::vector<TObj*>* parts);
// `TProgF::UnbindSystemVariable`.
void UnbindSystemVariable(TObj& part, int32_t code);
// `TProgF::RemoveUnusedImplicitVariables` (only values in `values` when given) and its round of the
// parts around `part`; `TProgF::ForgetValueReferences`.
void RemoveUnusedImplicitVariables(TObj& part, const std::vector<TValData*>* values);
void RemoveUnusedImplicitVariablesAround(TObj& part, const std::vector<TValData*>& values);
void ForgetValueReferences(TObj& part, const TValData* value);
// `ForgetValueReferences` in every part whose references can name a value of `owner`: its parent, the
// parent's children and its own children. Called before a value that left `owner`'s table is freed.
void ForgetValueReferencesAround(TObj& owner, const TValData* value);
// `TProgF::CopyVariableValues` and `TProgF::CopyVariableValuesExcept`.
void CopyVariableValues(TObj& copy, TObj& source);
void CopyVariableValuesExcept(TObj& target, TObj& source, const std::vector<VariableEntry>* except);
// `TProgF::FindSystemVariableId`: public codes only unless `internal`; 0 none.
int32_t FindSystemVariableId(std::string_view name, bool internal);

}  // namespace quillory
