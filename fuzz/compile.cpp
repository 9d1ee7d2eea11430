// Fuzzes the script compiler: the input is the scripts of a small part tree (fuzz/Scripttree.h), which
// is compiled only, never run. Whatever the compiler emits, a failed compile's code included, must pass
// the check of stored code.
#include <cstdint>
#include <cstdlib>

#include "fuzz/Scripttree.h"
#include "script/Codecheck.h"
#include "script/Compiler.h"

namespace {

void RequireCheckedCode(const quillory::TObj& part) {
  if (!quillory::CheckCode(part).ok) std::abort();
  for (size_t i = 0; i < part.children.size(); ++i) RequireCheckedCode(*part.children[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto root = quillory::fuzz::ScriptTreeFromInput(data, size);
  quillory::CompilePartTree(*root, false);
  RequireCheckedCode(*root);
  return 0;
}
