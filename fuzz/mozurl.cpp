// Fuzzes the reader of a dragged link's "text/x-moz-url" entry: any bytes give two lines of valid UTF-8
// that hold no line end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QString>

#include "platform/Mozurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  const auto [address, title] =
      quillory::platform::ParseMozUrl(std::string_view(reinterpret_cast<const char*>(bytes), size));
  for (const std::string* line : {&address, &title}) {
    if (line->find_first_of("\r\n") != std::string::npos) std::abort();
    if (QString::fromUtf8(line->data(), static_cast<qsizetype>(line->size())).toUtf8().toStdString() != *line)
      std::abort();
  }
  return 0;
}
