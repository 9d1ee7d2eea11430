// Placeholder bodies until the passes land: nothing is compiled.
#include "script/Parser.h"

namespace quillory {

bool CheckTokenSequence(TObj&, const TokenList&, bool) { return true; }
void CollectIfConditions(const TokenList&, std::vector<std::string>&) {}
void BuildVariableTable(TObj&, const TokenList&, const std::vector<std::string>&) {}
void GenerateCode(TObj&, TokenList&) {}
int32_t CompileStatement(TObj&, TokenList&, int32_t, std::vector<int32_t>&, const GuardWords&) { return 0; }
bool IsEquationStatement(const TokenList&, int32_t) { return false; }
int32_t ParseArrayDims(TObj&, const TokenList&, int32_t) { return 0; }
int32_t FindTableEntry(const TObj&, std::string_view) { return -1; }
void MarkArrayNames(TokenList&) {}

}  // namespace quillory
