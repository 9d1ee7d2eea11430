// Ownership of a part's script variables: own ones are freed through the script language, last first;
// variables of other parts are left to their owners.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "platform/Serviceslot.h"
#include "script/Services.h"

namespace quillory::scriptdata_test {
namespace {

// Frees what it is given, noting the object number of each value it frees.
class FreeingScript final : public NullScriptServices {
 public:
  void DestroyValue(TValData* value) override {
    freed.push_back(value->objectNumber);
    delete value;
  }
  std::vector<int32_t> freed;
};

OwnedValue NumberedValue(int32_t number) {
  OwnedValue value(new TValData());
  value->objectNumber = number;
  return value;
}

TEST(ScriptDataTest, OwnVariablesAreFreedThroughTheScriptLanguageLastFirst) {
  FreeingScript script;
  platform::ScopedService<ScriptSlot, ScriptServices> slot(&script);
  TValData elsewhere;
  elsewhere.objectNumber = 9;
  ScriptData data;
  data.variables.push_back({"a", 1 << 20, "", NumberedValue(1), nullptr});
  data.variables.push_back({"r", 4 << 20, "B.v", nullptr, &elsewhere});
  data.variables.push_back({"b", 1 << 20, "", NumberedValue(2), nullptr});
  data.ReleaseCode();
  EXPECT_TRUE(data.variables.empty());
  EXPECT_EQ(script.freed, (std::vector<int32_t>{2, 1}));
}

TEST(ScriptDataTest, APartFreesItsOwnVariablesWithItself) {
  FreeingScript script;
  platform::ScopedService<ScriptSlot, ScriptServices> slot(&script);
  TValData elsewhere;
  {
    auto root = TObj::CreateRoot("Board", kindControl);
    TObj* child = TObj::CreateChild(*root, "A", kindControl, -1);
    child->scriptData.variables.push_back({"v", 1 << 20, "", NumberedValue(3), nullptr});
    child->scriptData.variables.push_back({"w", 4 << 20, "", nullptr, &elsewhere});
    root->scriptData.variables.push_back({"u", 1 << 20, "", NumberedValue(4), nullptr});
  }
  EXPECT_EQ(script.freed, (std::vector<int32_t>{4, 3}));
}

}  // namespace
}  // namespace quillory::scriptdata_test
