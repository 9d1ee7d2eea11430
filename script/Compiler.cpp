// Placeholder bodies until the compile driver lands.
#include "script/Compiler.h"

namespace quillory {

CompileState& TheCompileState() {
  static CompileState state;
  return state;
}

void CompilePart(TObj&, bool) {}
void CompileAgain(TObj&) {}
void RunPartCode(TObj&, bool) {}
void CompilePartTree(TObj&, bool) {}
void ClearCompileErrors(TObj&, bool) {}
void AddCompileError(TObj&, int32_t, const std::string&) {}
void AddRecordWarning(TObj&, const std::string&, int32_t, const std::string&, int32_t) {}
void DetachPartFromVariables(TObj&) {}
void ClearReferenceEntries(TObj&) {}
void RecompileDependants(TObj&) {}
void CollectRebindParts(TObj&, const std::string&, TValData&, std::vector<TObj*>&) {}
int32_t GetTokenLengthAt(TObj&, int32_t) { return 0; }
int32_t FindNameInSource(TObj&, std::string_view, int32_t, int32_t&) { return -1; }
int32_t FindIfCondition(TObj&, int32_t, int32_t&) { return 65537; }
void ReportRunTimeError(TExecDM*, TObj*, RunErrorCode, const std::string&) {}

}  // namespace quillory
