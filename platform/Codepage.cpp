/*
 * Converts text between UTF-8, UTF-16 and CP932, going on past input it cannot convert. The UTF-8
 * and UTF-16 directions walk code points with DecodeUtf8 and AppendUtf8. The CP932 directions hand
 * the text to iconv and take over where it stops, to write a replacement and step over the bad
 * unit. The text file functions choose the encoding from a byte-order mark or a trial decode, then
 * use the same conversions.
 */
#include "platform/Codepage.h"

#include <iconv.h>

#include <cerrno>

namespace quillory::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void Count(size_t* replaced) {
  if (replaced) ++*replaced;
}

// Decodes one code point at `i`; on an invalid unit returns kReplacement and advances by one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i, bool& valid) {
  // `i` must be below s.size(): the lead byte is read before any length check.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  valid = true;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 0;
  char32_t cp = 0;
  // The smallest code point that needs this length; a lower result is an overlong form, as C0 80
  // is for zero.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  }
  // A stray continuation byte or a lead of F8 and up leaves the length at 0 and fails here. So
  // does a sequence cut off by the end, which keeps the loop below inside `s`.
  bool ok = length != 0 && i + length <= s.size();
  for (size_t k = 1; ok && k < length; ++k) {
    ok = (byte(i + k) & 0xC0) == 0x80;
    // E3 81 82 builds 3, then 0xC1, then 0x3042.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  ok = ok && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  if (!ok) {
    valid = false;
    // Just one byte is skipped, so a valid character right after a broken lead byte is still
    // found.
    ++i;
    return kReplacement;
  }
  i += length;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One iconv conversion descriptor per thread and direction, opened on first use.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of `in` as is valid, appending to `out`; returns false at an unconvertible unit,
  // leaving `in` pointing at it.
  bool Run(std::string_view& in, std::string& out) {
    // Puts the descriptor back in its initial state, since the last run may have stopped midway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    while (!in.empty()) {
      char* src = const_cast<char*>(in.data());
      size_t srcLeft = in.size();
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      // Saved before the append, which may allocate and change errno.
      const int error = errno;
      out.append(buffer, dst - buffer);
      in.remove_prefix(in.size() - srcLeft);
      // E2BIG means that the buffer is full: its content is already appended, and the loop goes on
      // with the rest.
      if (rc == static_cast<size_t>(-1) && error != E2BIG) return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

// One per thread, because a descriptor carries conversion state that two threads must not use at
// once.
Converter& FromCp932() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& ToCp932() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

// Valid UTF-8 of `s`, each invalid unit replaced by U+FFFD.
std::string RepairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool valid = true;
    AppendUtf8(out, DecodeUtf8(s, i, valid));
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8, size_t* replaced) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    bool valid = true;
    const char32_t cp = DecodeUtf8(utf8, i, valid);
    if (!valid) Count(replaced);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into 0x3D and 0x200: D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16, size_t* replaced) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
      Count(replaced);
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view cp932, size_t* replaced) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  while (!FromCp932().Run(cp932, out)) {
    AppendUtf8(out, kReplacement);
    Count(replaced);
    // Run stopped with the bad byte in front. Dropping that one byte lets the next be tried as a
    // character of its own.
    cp932.remove_prefix(1);
  }
  return out;
}

std::string Utf8ToCp932(std::string_view utf8, size_t* replaced) {
  // Invalid UTF-8 turns into U+FFFD here, which CP932 cannot hold: it is counted once, as its "?".
  const std::string valid = RepairUtf8(utf8);
  std::string_view rest = valid;
  std::string out;
  out.reserve(valid.size());
  while (!ToCp932().Run(rest, out)) {
    // `rest` is valid UTF-8, so DecodeUtf8 serves to find the length of the character iconv
    // refused: one character, one "?".
    size_t i = 0;
    bool ok = true;
    DecodeUtf8(rest, i, ok);
    out += '?';
    Count(replaced);
    rest.remove_prefix(i);
  }
  return out;
}

std::string TextFileToUtf8(std::string_view bytes) {
  size_t replaced = 0;
  // Called for its count; the UTF-16 text is dropped. A byte-order mark decodes as the valid
  // U+FEFF, so it does not upset the test.
  Utf8ToUtf16(bytes, &replaced);
  if (replaced > 0) return Cp932ToUtf8(bytes);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

std::string MarkedTextFileToUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    size_t replaced = 0;
    const std::u16string units = Utf8ToUtf16(bytes, &replaced);
    // After a UTF-8 mark CP932 is not tried: bad bytes come out as U+FFFD.
    return replaced == 0 ? std::string(bytes) : Utf16ToUtf8(units);
  }
  const bool little = bytes.starts_with("\xFF\xFE"), big = bytes.starts_with("\xFE\xFF");
  if (!little && !big) return TextFileToUtf8(bytes);
  // Seven bytes give (7 - 2) / 2 = 2 units.
  std::u16string units((bytes.size() - 2) / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<uint8_t>(bytes[2 + 2 * i]), b = static_cast<uint8_t>(bytes[3 + 2 * i]);
    // Bytes 42 30 give 0x3042 when little-endian, 0x4230 when big-endian.
    units[i] = static_cast<char16_t>(little ? a | b << 8 : b | a << 8);
  }
  return Utf16ToUtf8(units);
}

}  // namespace quillory::platform
