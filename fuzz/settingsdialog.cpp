// Fuzzes the settings dialog's controls: an arbitrary settings record is read, filled into the dialog's
// controls and written back from them. A control shows every value it takes, and what the controls wrote
// fills them the same way again and writes the same record.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Binio.h"
#include "dialogs/Krexedialog.h"
#include "whiteboard/Krexe.h"

namespace {

std::vector<uint8_t> Write(quillory::BoardSettings s) {
  std::vector<uint8_t> bytes;
  quillory::VectorSink sink(bytes);
  quillory::ByteWriter out(sink);
  quillory::WriteSettingsRecord(out, s, nullptr);
  return bytes;
}

struct Shown {
  std::vector<int32_t> values;
  std::vector<std::string> texts;
  bool operator==(const Shown&) const = default;
};

Shown ShownBy(const quillory::KRExeDialog& dialog) {
  Shown shown;
  for (const quillory::OptionRow& row : quillory::OptionRows()) {
    if (row.kind == quillory::OptionKind::Text) {
      shown.texts.push_back(dialog.Text(row.name));
      continue;
    }
    const int32_t value = dialog.Value(row.name);
    const int32_t count =
        row.kind == quillory::OptionKind::Check ? 2 : static_cast<int32_t>(row.items.size());
    if (value < 0 || value >= count) __builtin_trap();
    shown.values.push_back(value);
  }
  for (const char* name :
       {quillory::kSizeBox, quillory::kMonitorBox, quillory::kPageBackBox, quillory::kWindowModeBox}) {
    const int32_t value = dialog.Value(name);
    if (value < 0 || value >= static_cast<int32_t>(dialog.Items(name).size())) __builtin_trap();
    shown.values.push_back(value);
  }
  // The wheel boxes are never both checked.
  const int32_t page = dialog.Value(quillory::kWheelPageBox), zoom = dialog.Value(quillory::kWheelZoomBox);
  if (page < 0 || page > 1 || zoom < 0 || zoom > 1 || page + zoom > 1) __builtin_trap();
  shown.values.push_back(page * 2 + zoom);
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillory;
  static TKRExeDM engine;
  static KRExeDialog dialog(engine);
  MemorySource source(std::span<const uint8_t>(data, size));
  ByteReader in(source);
  engine.Settings = StandardSettings();
  ReadSettingsRecord(in, engine.Settings, {1024, 768});
  dialog.Fill();
  dialog.UpdateData("");
  const Shown first = ShownBy(dialog);
  const std::vector<uint8_t> written = Write(engine.Settings);
  dialog.Fill();
  if (!(ShownBy(dialog) == first)) __builtin_trap();
  dialog.UpdateData("");
  if (Write(engine.Settings) != written) __builtin_trap();
  return 0;
}
