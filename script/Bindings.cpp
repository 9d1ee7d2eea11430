// Placeholder bodies until part references land: nothing resolves, nothing is bound.
#include "script/Bindings.h"

#include "board/Valdata.h"

namespace quillory {

ResolvedReference ResolveReference(RefKind, TObj&, const std::string&, const std::string&, int32_t&) {
  return {};
}
TValData& CreateImplicitVariable(TObj&, const std::string&) {
  static TValData none;
  return none;
}
int32_t FindVariableIndex(const TObj&, std::string_view) { return -1; }
void RegisterBindings(const std::vector<int32_t>&, TObj&, int32_t) {}
void RefreshReferencesToPart(TObj&) {}
void RefreshReferencesToPartTree(TObj&) {}
void DetachPartTreeFromVariables(TObj&) {}
void DropVariableEntry(int32_t, const std::string&, TValData&, std::vector<TObj*>*) {}
void UnbindSystemVariable(TObj&, int32_t) {}
void RemoveUnusedImplicitVariables(TObj&, const std::vector<TValData*>*) {}
void RemoveUnusedImplicitVariablesAround(TObj&, const std::vector<TValData*>&) {}
void ForgetValueReferences(TObj&, const TValData*) {}
void CopyVariableValues(TObj&, TObj&) {}
void CopyVariableValuesExcept(TObj&, TObj&, const std::vector<VariableEntry>*) {}
int32_t FindSystemVariableId(std::string_view, bool) { return 0; }

}  // namespace quillory
