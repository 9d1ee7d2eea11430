// Stored texts: an int32 count prefix and the bytes behind it, as UTF-8, UTF-16 or system-code-page
// text, the prefix deciding the form. Every reader of stored texts decodes them here, on a ByteReader,
// and gets UTF-8. A count that claims more than the reader holds damages the reader (readers over
// streams and descriptors deliver zeros past the end instead, so they never run out).
//
// Stream texts (`TVFile::WriteString` writes the first two forms):
// | prefix n                  | bytes behind it                                | text                         |
// | 0                         | none                                           | empty                        |
// | 1 .. 0xFFFFFF             | n                                              | UTF-8                        |
// | bit 30 set                | n & 0x0FFFFFFF, only when that is 1 .. 0xFFFFF | UTF-16, little-endian        |
// | bit 31 set, bit 30 clear  | n & 0x0FFFFFFF, only when that is 1 .. 0xFFFFF | scrambled system code page   |
// | anything else             | none                                           | empty                        |
//
// Texts of older documents: as stream texts, except that a prefix with none of bits 20..31 set counts
// 1 .. 0xFFFFF bytes of system-code-page text.
//
// Descriptor texts (the image-effect settings read from a file descriptor):
// | prefix n                  | bytes behind it                                | text                         |
// | bit 15 set                | n & 0x7FFF                                     | UTF-16, an odd byte dropped  |
// | 1 .. 65536                | n                                              | system code page             |
// | anything else             | none                                           | empty                        |
#pragma once

#include <cstdint>
#include <string>

namespace quillory {

class ByteReader;

// Reads a stream text.
std::string ReadStoredText(ByteReader& in);
// Reads a text of older documents.
std::string ReadStoredAnsiText(ByteReader& in);
// True when a stream prefix announces a UTF-16 or legacy text (bit 30 or 31 set).
constexpr bool IsWideOrLegacyPrefix(uint32_t prefix) { return (prefix & 0xC0000000u) != 0; }
// Reads the text behind a UTF-16 or legacy prefix (bit 30 or 31 of `prefix`), the prefix already read;
// a count outside 1 .. 0xFFFFF, or a prefix with neither bit, reads nothing and gives the empty text.
std::string ReadWideOrLegacyText(ByteReader& in, uint32_t prefix);
// Reads a descriptor text into `text`; returns the byte count as the prefix gave it (0 for a refused
// count, with nothing more read).
int32_t ReadDescriptorText(ByteReader& in, std::string& text);

}  // namespace quillory
