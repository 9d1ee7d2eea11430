// Fuzzes the RTF reader: the bytes are read as a document (a "{\rtf" prefix is put in front of bytes that
// lack it, so that the fuzzer spends its time inside documents), written, and read back; the written
// document must read back to the same text and must itself be written again byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Richtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  std::string rtf(reinterpret_cast<const char*>(bytes), size);
  if (rtf.compare(0, 5, "{\\rtf") != 0) rtf.insert(0, "{\\rtf1 ");
  quillory::platform::RichText text;
  if (!text.ReadRtf(rtf)) std::abort();
  const std::string written = text.WriteRtf();
  quillory::platform::RichText back;
  if (!back.ReadRtf(written) || !(back == text) || back.WriteRtf() != written) std::abort();
  return 0;
}
