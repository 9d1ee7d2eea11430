// Fuzzes the message window's reading of a clicked line and its pacing of queued lines: the input is
// one line as log texts, part names and script values put it together (each of them may come from a
// document).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/Printlines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const quillory::SourceLine source = quillory::ParseSourceLine(line);
  // The path is a piece of the line.
  if (source.path.size() > line.size() || line.find(source.path) == std::string_view::npos) std::abort();
  quillory::LeadingInteger(line);
  quillory::PrintLines lines;
  lines.Queue(std::string(line));
  for (const std::string& shown : lines.MoveQueued()) {
    if (shown.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
