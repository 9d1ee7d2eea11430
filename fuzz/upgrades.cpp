// Fuzzes the rewrites of older documents' scripts: the first byte chooses whether the user is asked and
// the answers (bit 0 ask, bits 1 to 4 Yes or No for each question in turn); the rest are the scripts of a
// small part tree (fuzz/Scripttree.h). Each rewrite must leave nothing for a second run of itself to do,
// and with no question declined the "+" rewrite answers 1.
#include <cstdint>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "fuzz/Scripttree.h"
#include "script/Upgrade.h"
#include "tests/fakes/RecordingUiHost.h"

namespace {

void Scripts(quillory::TObj& part, std::vector<std::string>& out) {
  out.push_back(part.scriptData.script);
  for (size_t i = 0; i < part.children.size(); ++i) Scripts(*part.children[i], out);
}

std::vector<std::string> Scripts(quillory::TObj& root) {
  std::vector<std::string> out;
  Scripts(root, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* ui = new quillory::testing::RecordingUiHost();  // answers the questions, for the whole run
  const uint8_t choice = size > 0 ? data[0] : 0;
  auto root = quillory::fuzz::ScriptTreeFromInput(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  ui->answers.clear();
  bool declined = false;
  for (int i = 1; i <= 4; ++i) {
    const bool yes = (choice >> i) & 1;
    ui->answers.push_back(yes ? quillory::platform::mrYes : quillory::platform::mrNo);
  }

  quillory::ConvertOldSystemVariableNames(*root);
  std::vector<std::string> once = Scripts(*root);
  quillory::ConvertOldSystemVariableNames(*root);
  if (Scripts(*root) != once) __builtin_trap();

  quillory::ConvertOldOperators(*root);
  once = Scripts(*root);
  quillory::ConvertOldOperators(*root);
  if (Scripts(*root) != once) __builtin_trap();

  const size_t boxesBefore = ui->boxes.size();
  const int32_t result = quillory::ConvertOldStringConcat(*root, (choice & 1) != 0);
  // Past the four scripted answers the host refuses.
  for (size_t i = 0; boxesBefore + i < ui->boxes.size(); ++i)
    declined = declined || i >= 4 || ((choice >> (1 + i)) & 1) == 0;
  if (result != (declined ? -1 : 1)) __builtin_trap();
  if (result == 1) {
    once = Scripts(*root);
    if (quillory::ConvertOldStringConcat(*root, false) != 1 || Scripts(*root) != once) __builtin_trap();
  }
  ui->boxes.clear();
  return 0;
}
