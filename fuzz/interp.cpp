// Fuzzes the interpreter: the input is the scripts of a small part tree (fuzz/Scripttree.h), which is
// compiled and whose statements all run once, with the watchers, functions and events that this sets
// off, under the script host's clock that moves at every reading.
#include <cstdint>

#include "fuzz/Scripthost.h"
#include "fuzz/Scripttree.h"
#include "script/Compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzz::ScriptHost host;
  auto root = quillory::fuzz::ScriptTreeFromInput(data, size);
  quillory::CompilePartTree(*root, true);
  return 0;
}
