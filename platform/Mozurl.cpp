#include "platform/Mozurl.h"

#include <QString>
#include <algorithm>
#include <cstring>

namespace quillory::platform {

namespace {

// Line `index` of the text, without its end.
std::string Line(const std::u16string& units, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = units.find(u'\n', start);
    if (start == std::u16string::npos) return {};
    ++start;
  }
  const size_t end = std::min(units.find_first_of(std::u16string(u"\r\n\0", 3), start), units.size());
  // Taken unit by unit: a byte-order mark must not swap the units after the line was cut.
  return QString(reinterpret_cast<const QChar*>(units.data() + start), static_cast<qsizetype>(end - start))
      .toUtf8()
      .toStdString();
}

}  // namespace

std::pair<std::string, std::string> ParseMozUrl(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return {Line(units, 0), Line(units, 1)};
}

}  // namespace quillory::platform
