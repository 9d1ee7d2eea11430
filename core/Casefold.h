// Comparing texts without regard to case, in one fixed order that is the same on every machine whatever
// its locale: each character takes Unicode's simple case folding, so full-width letters fold as well.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// The UTF-8 text folded, as UTF-16; bytes that are no UTF-8 become U+FFFD. Texts that are equal ignoring
// case fold to equal texts; folded texts compare and search as plain UTF-16.
std::u16string FoldCase(std::string_view utf8);

}  // namespace quillory
