// Fuzzes the script compiler: the input is the scripts of a small part tree (fuzz/Scripttree.h), which
// is compiled only, never run.
#include <cstdint>

#include "fuzz/Scripttree.h"
#include "script/Compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto root = quillory::fuzz::ScriptTreeFromInput(data, size);
  quillory::CompilePartTree(*root, false);
  return 0;
}
