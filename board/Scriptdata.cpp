// The script data of a part: freeing, numbering and reading its symbol table.
#include "board/Scriptdata.h"

#include "board/Valdata.h"
#include "script/Services.h"

namespace quillory {

void ValueDeleter::operator()(TValData* value) const { ScriptService().DestroyValue(value); }

void EquationDeleter::operator()(TEquationData* block) const { ScriptService().DestroyEquation(block); }

// Popping from the back fixes the order in which own variables are freed, which clear() would not
// promise.
void ScriptData::ReleaseCode() {
  code.clear();
  CodeReplaced();
  numberConsts.clear();
  stringConsts.clear();
  while (!variables.empty()) variables.pop_back();
}

std::string ScriptData::VariableText(const std::string& wanted) const {
  for (const VariableEntry& v : variables) {
    // A match without a value, or one whose text cannot be had, does not end the search: a later
    // entry of the same name may still answer.
    if (!IsUserVariable(v.code) || v.name != wanted || v.Value() == nullptr) continue;
    std::string value;
    if (ScriptService().ValueText(*v.Value(), value)) return value;
  }
  return "";
}

int32_t ScriptData::NumberOwnValues(int32_t next) {
  for (const VariableEntry& v : variables) {
    if (!IsOwnValue(v.code)) continue;
    if (v.ownValue) v.ownValue->objectNumber = next;
    // With next = 5 and three own entries, the second without a value, the first gets 5, the third
    // 7, and 8 is returned.
    ++next;
  }
  return next;
}

int32_t ScriptData::StoredEventWords() const {
  int32_t bindings = 0;
  for (const EventBinding& b : events) bindings += b.program != nullptr;
  return 3 * bindings;
}

TValData* ScriptData::VariableOfItem(int32_t item) const {
  // With three pairs, items 0, 2 and 4 pass and item 4 reads variables[2].
  if (item < 0 || item >= ItemCount() || item % 2 != 0) return nullptr;
  return variables[item / 2].Value();
}

bool ScriptData::IsUserVariableItem(int32_t item) const {
  if (item < 0 || item >= ItemCount() || item % 2 != 0) return false;
  // Only the descriptor word decides, so this can be true where VariableOfItem returns null.
  return IsUserVariable(variables[item / 2].code);
}

}  // namespace quillory
