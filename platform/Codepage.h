// Text conversion at the program's boundaries: UTF-8 inside, UTF-16 and the system code page CP932
// where a format or protocol stores them.
//
// Rule for input that cannot be converted (the same in every direction):
// - a byte or sequence that is not valid in the source encoding (a stray UTF-8 continuation byte, a
//   truncated or overlong UTF-8 sequence, an unpaired UTF-16 surrogate, a CP932 byte that starts no
//   character or a lead byte whose trail byte is not valid) becomes U+FFFD, one for each such unit,
//   and conversion goes on with the next unit;
// - a valid character that CP932 cannot hold is written as "?".
// Each function counts these replacements in `*replaced` when it is given, so callers can tell a
// lossless conversion (count 0) from a repaired one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory::platform {

std::u16string Utf8ToUtf16(std::string_view utf8, size_t* replaced = nullptr);
std::string Utf16ToUtf8(std::u16string_view utf16, size_t* replaced = nullptr);

// CP932 (Shift_JIS with the NEC and IBM extensions of Windows) to and from UTF-8, through iconv.
std::string Cp932ToUtf8(std::string_view cp932, size_t* replaced = nullptr);
std::string Utf8ToCp932(std::string_view utf8, size_t* replaced = nullptr);

// The text of a plain text file as UTF-8: the bytes as UTF-8 (without a byte-order mark) when they decode
// cleanly, else as CP932.
std::string TextFileToUtf8(std::string_view bytes);
// The text of a text file that may begin with a byte-order mark, as UTF-8: the mark decides (UTF-8,
// UTF-16 little- or big-endian; an odd last byte of UTF-16 is dropped), else as TextFileToUtf8.
std::string MarkedTextFileToUtf8(std::string_view bytes);

}  // namespace quillory::platform
