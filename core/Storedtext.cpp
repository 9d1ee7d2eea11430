#include "core/Storedtext.h"

#include <vector>

#include "core/Binio.h"
#include "platform/Codepage.h"

namespace quillory {

namespace {

constexpr uint32_t kWideText = 0x40000000;    // stream prefix: UTF-16 bytes follow
constexpr uint32_t kLegacyText = 0x80000000;  // stream prefix: scrambled system-code-page bytes follow
constexpr uint32_t kFormCountMask = 0x0FFFFFFF;
constexpr uint32_t kMaxFormCount = 0xFFFFF;
constexpr int32_t kMaxUtf8Count = 0xFFFFFF;
constexpr uint32_t kOldFormBits = 0xFFF00000;  // older documents: any of these marks a UTF-16 or legacy text
constexpr int32_t kDescriptorWide = 0x8000;
constexpr int32_t kDescriptorWideMask = 0x7FFF;
constexpr int32_t kMaxDescriptorCount = 65536;

// `count` bytes of the reader, or none (the reader damaged) when it holds fewer.
std::string TakeBytes(ByteReader& in, uint64_t count) {
  if (count > in.Remaining()) {
    in.Fail(ByteReader::Error::Truncated);
    return {};
  }
  std::string bytes(static_cast<size_t>(count), '\0');
  in.Bytes(bytes.data(), bytes.size());
  return in.Ok() ? bytes : std::string();
}

// Little-endian UTF-16 units; an odd last byte is dropped.
std::string FromUtf16(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                     static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return platform::Utf16ToUtf8(units);
}

// Legacy texts hid each byte by adding its position's low bits and inverting; this undoes it.
std::string Unscramble(std::string bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(~static_cast<uint8_t>(bytes[i]) - static_cast<uint8_t>(i & 0x7F));
  return bytes;
}

}  // namespace

std::string ReadWideOrLegacyText(ByteReader& in, uint32_t prefix) {
  const uint32_t count = prefix & kFormCountMask;
  const bool wide = prefix & kWideText;
  if ((!wide && !(prefix & kLegacyText)) || count < 1 || count > kMaxFormCount) return {};
  std::string bytes = TakeBytes(in, count);
  return wide ? FromUtf16(bytes) : platform::Cp932ToUtf8(Unscramble(std::move(bytes)));
}

std::string ReadStoredText(ByteReader& in) {
  const int32_t prefix = in.I32();
  if (prefix >= 1 && prefix <= kMaxUtf8Count) return TakeBytes(in, static_cast<uint64_t>(prefix));
  return ReadWideOrLegacyText(in, static_cast<uint32_t>(prefix));
}

std::string ReadStoredAnsiText(ByteReader& in) {
  const int32_t prefix = in.I32();
  if (static_cast<uint32_t>(prefix) & kOldFormBits)
    return ReadWideOrLegacyText(in, static_cast<uint32_t>(prefix));
  if (prefix < 1) return {};
  return platform::Cp932ToUtf8(TakeBytes(in, static_cast<uint64_t>(prefix)));
}

int32_t ReadDescriptorText(ByteReader& in, std::string& text) {
  text.clear();
  int32_t count = in.I32();
  if (count & kDescriptorWide) {
    count &= kDescriptorWideMask;
    text = FromUtf16(TakeBytes(in, static_cast<uint64_t>(count)));
    return count;
  }
  if (count <= 0 || count > kMaxDescriptorCount) return 0;
  text = platform::Cp932ToUtf8(TakeBytes(in, static_cast<uint64_t>(count)));
  return count;
}

}  // namespace quillory
