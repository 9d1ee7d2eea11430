// Fuzzes building a journal from its text: the bytes are the text of a recording part beside parts "A"
// and "A/B" and a board variable "v", with two data blocks; what builds is written back as text.
#include <cstdint>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Recobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillory;
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* rec = TObj::CreateChild(*root, "Rec", kindControl, -1);
  TObj::CreateChild(*rec, "Sound", kindControl, -1);
  TObj* a = TObj::CreateChild(*root, "A", kindControl, -1);
  TObj::CreateChild(*a, "B", kindControl, -1);
  auto* v = new TValData();
  v->owner = root.get();
  root->scriptData.variables.push_back(VariableEntry{"v", 1 << 20, "", OwnedValue(v), nullptr});
  TRecObjData journal(*rec);
  journal.Blocks.push_back(std::make_unique<TRecArrayData>());
  journal.Blocks.push_back(std::make_unique<TRecArrayData>());
  journal.Content.assign(reinterpret_cast<const char*>(data), size);
  journal.Build();
  journal.WriteText();
  return 0;
}
