// Fuzzes the reader of link requests from other processes: whatever it reads as a request is written
// back to the very same bytes.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>

#include "platform/Locallink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using quillory::platform::LinkRequestBytes;
  using quillory::platform::ParseLinkRequest;
  if (size > 65536) return 0;
  const std::span<const uint8_t> input(bytes, size);
  const auto request = ParseLinkRequest(input);
  if (!request) return 0;
  const auto written = LinkRequestBytes(*request);
  if (!written || !std::equal(written->begin(), written->end(), input.begin(), input.end())) std::abort();
  return 0;
}
