// What the journal tests share for script variables: an own user variable added to a part's variable
// table, bare or with its elements.
#pragma once

#include <cstdint>
#include <string>

#include "board/Obj.h"
#include "board/Valdata.h"

namespace quillory::testing {

inline constexpr int32_t kOwnVariable = 1 << 20;

// The own variable `name` of `part`, of `type` and holding nothing.
inline TValData* AddOwnVariable(TObj& part, const std::string& name, uint8_t type) {
  auto* value = new TValData();
  value->type = type;
  value->owner = &part;
  part.scriptData.variables.push_back(VariableEntry{name, kOwnVariable, "", OwnedValue(value), nullptr});
  return value;
}

// The same with `n` elements in one dimension, 0 or "" by type, committed and pending alike.
inline TValData* AddOwnArray(TObj& part, const std::string& name, uint8_t type, int32_t n) {
  TValData* value = AddOwnVariable(part, name, type);
  value->elementCount = n;
  value->dims = {n, 0, 0, 0};
  value->dimCount = 1;
  value->doubles.assign(type == vtDouble ? n : 0, 0);
  value->pendingDoubles.assign(type == vtDouble ? n : 0, 0);
  value->texts.assign(type == vtString ? n : 0, "");
  value->pendingTexts.assign(type == vtString ? n : 0, "");
  return value;
}

}  // namespace quillory::testing
