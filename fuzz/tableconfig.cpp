// Fuzzes the display settings dialog's model: the first two bytes give the length of a table part's "!0"
// stream that follows; the bytes after it are control changes and layer operations worked through the
// model. Cancel must then give back the settings block and every layer exactly as stored.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "tables/Tableconfig.h"
#include "tables/Tableobj.h"

namespace {

using quillory::TObj;
using quillory::TTableConfig;
using quillory::TTableObjData;

// The records as stored.
std::vector<uint8_t> StoredRecords(const TTableObjData& table) {
  std::vector<uint8_t> bytes(quillory::TableSettings::kSize);
  quillory::EncodeTableSettings(table.settings, bytes.data());
  for (const quillory::TableLayer& layer : table.layers) {
    const size_t at = bytes.size();
    bytes.resize(at + quillory::TableLayer::kSize);
    quillory::EncodeTableLayer(layer, bytes.data() + at);
  }
  return bytes;
}

// Reads the operation bytes one at a time; 0 once they are used up.
struct Ops {
  const uint8_t* at;
  const uint8_t* end;
  bool More() const { return at < end; }
  uint8_t Next() { return at < end ? *at++ : 0; }
};

// A text of up to seven bytes from the input, digits more often than not.
std::string TypedText(Ops& ops) {
  std::string text;
  const int length = ops.Next() % 8;
  for (int i = 0; i < length; ++i) {
    const uint8_t b = ops.Next();
    text += b < 128 ? static_cast<char>('0' + b % 10) : static_cast<char>(b % 96 + 32);
  }
  return text;
}

void ChangeControl(TTableConfig& config, const std::vector<std::string>& names, Ops& ops) {
  const std::string& name = names[ops.Next() % names.size()];
  quillory::ConfigControl& control = config.Control(name);
  switch (ops.Next() % 3) {
    case 0:
      control.index = static_cast<int8_t>(ops.Next()) % 16;
      break;
    case 1:
      control.text = TypedText(ops);
      break;
    default:
      control.checked = !control.checked;
      break;
  }
  if (name.rfind("ChartTypeBtn", 0) == 0)
    config.DispTypeChange();
  else
    config.DataChange();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size < 2 || size > (1u << 16)) return 0;
  const size_t streamSize = std::min<size_t>(size - 2, bytes[0] | bytes[1] << 8);
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "T", quillory::kindTable, 0);
  part->width = 40;
  part->height = 30;
  {
    quillory::TVFile s(root->container.get(), part->GetFullPath() + "!0");
    s.Clear();
    s.Write(bytes + 2, static_cast<int64_t>(streamSize));
  }
  TTableObjData table(*part);
  const std::vector<uint8_t> before = StoredRecords(table);
  TTableConfig config;
  config.FormShow(&table);
  std::vector<std::string> names;
  for (const auto& [name, control] : config.Controls()) names.push_back(name);
  Ops ops{bytes + 2 + streamSize, bytes + size};
  for (int steps = 0; ops.More() && steps < 64; ++steps) {
    switch (ops.Next() % 9) {
      case 0:
        config.AddButtonClick();
        break;
      case 1:
        config.DeleteButtonClick();
        break;
      case 2:
        config.LeftBtnClick();
        break;
      case 3:
        config.RightBtnClick();
        break;
      case 4:
        config.DefaultBtnClick();
        break;
      case 5:
        config.PageControlChange(ops.Next() % 8);
        break;
      case 6:
        config.ColorComboBoxChange(names[ops.Next() % names.size()], ops.Next() % 10);
        break;
      default:
        ChangeControl(config, names, ops);
        break;
    }
  }
  config.FormHide();
  if (StoredRecords(table) != before) __builtin_trap();
  return 0;
}
