// Fuzzes the board settings record: the bytes as a "KRExeConfig.dat" entry, and as a `.krs` file
// (header, then the record). What was read writes a record that reads and writes again to the same bytes.
#include <cstdint>
#include <vector>

#include "core/Binio.h"
#include "whiteboard/Boardsettings.h"

namespace {

std::vector<uint8_t> Write(quillory::BoardSettings& s) {
  std::vector<uint8_t> bytes;
  quillory::VectorSink sink(bytes);
  quillory::ByteWriter out(sink);
  quillory::WriteSettingsRecord(out, s, nullptr);
  return bytes;
}

void ReadAndRewrite(quillory::ByteReader& in) {
  using namespace quillory;
  constexpr std::pair<int32_t, int32_t> kArea{1024, 768};
  BoardSettings s = StandardSettings();
  ReadSettingsRecord(in, s, kArea);
  if (s.ButtonCount < 0 || s.ButtonCount > 32) __builtin_trap();
  const std::vector<uint8_t> first = Write(s);
  BoardSettings again = StandardSettings();
  MemorySource source(first);
  ByteReader back(source);
  ReadSettingsRecord(back, again, kArea);
  if (!back.Ok() || back.Remaining() != 0) __builtin_trap();
  const std::vector<uint8_t> second = Write(again);
  BoardSettings third = StandardSettings();
  MemorySource source2(second);
  ByteReader back2(source2);
  ReadSettingsRecord(back2, third, kArea);
  if (Write(third) != second) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillory;
  MemorySource source(std::span<const uint8_t>(data, size));
  ByteReader entry(source);
  ReadAndRewrite(entry);
  ByteReader file(source);
  if (ReadSettingsFileHeader(file)) ReadAndRewrite(file);
  return 0;
}
