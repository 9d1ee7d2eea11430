// Fuzzes reading a script list file: the input is the file's bytes, read into a small part tree
// (fuzz/Scripttree.h) whose parts take the sections that name them and are compiled and run under the
// script host's clock that moves at every reading.
#include <cstdint>
#include <string_view>

#include "fuzz/Scripthost.h"
#include "fuzz/Scripttree.h"
#include "script/Scriptlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzz::ScriptHost host;
  auto root = quillory::fuzz::ScriptTreeFromInput(nullptr, 0);
  quillory::TObj& asking = *root->FindByPath("A/C");
  quillory::ApplyScriptList(asking, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
