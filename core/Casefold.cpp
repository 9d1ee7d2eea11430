/*
 * Folds UTF-8 text through Qt's QString and copies the resulting UTF-16 units out by explicit
 * length.
 */
#include "core/Casefold.h"

#include <QString>

namespace quillory {

std::u16string FoldCase(std::string_view utf8) {
  const QString folded = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toCaseFolded();
  return {reinterpret_cast<const char16_t*>(folded.utf16()), static_cast<size_t>(folded.size())};
}

}  // namespace quillory
