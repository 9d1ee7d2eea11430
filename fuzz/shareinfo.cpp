// Fuzzes the readers of the server record: the sharing information file's bytes and the texts of a
// record taken from them, which must stay within their fields.
#include <algorithm>
#include <cstdint>

#include "net/Serverrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillory;
  NetServerRecord record;
  const bool accepted = ParseShareInfo({data, size}, record);
  if (!accepted && size >= kServerRecordSize) std::copy_n(data, kServerRecordSize, record.bytes.begin());
  if (record.AddressText().size() > serverrecord::kAddressTextSize) __builtin_trap();
  if (record.LinkName().size() > serverrecord::kLinkNameSize) __builtin_trap();
  if (record.Text(serverrecord::kText, serverrecord::kTextSize).size() > serverrecord::kTextSize)
    __builtin_trap();
  record.HostNameUtf8();
  if (accepted && !record.ChecksumValid()) __builtin_trap();
  if (accepted) {
    // What was accepted writes back to the same bytes.
    const auto again = ShareInfoBytes(record);
    if (!std::equal(again.begin(), again.end(), data)) __builtin_trap();
  }
  return 0;
}
