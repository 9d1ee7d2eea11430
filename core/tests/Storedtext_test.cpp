/*
 * Checks three readers of length-prefixed text against bytes assembled by hand. A little-endian
 * 32-bit prefix carries a byte count plus flag bits that choose the encoding, and small helpers
 * join such a prefix to its payload. One table sends its rows to the reader their form names and
 * compares the decoded UTF-8 text, the reader's state and how far it moved. A second table covers
 * the count that the descriptor reader returns.
 */
#include "core/Storedtext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Binio.h"

namespace quillory::storedtext_test {
namespace {

// Shifts fix the byte order whatever the host: 0x40000006 becomes 06 00 00 40.
std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<uint8_t> kUtf16 = {'a', 0, 0x42, 0x30, 'c', 0};  // "aあc"
const std::vector<uint8_t> kSjis = {0x82, 0xA0, 'x'};              // "あx" in the system code page
// Worked through: 0x82 + 0 inverts to 0x7D, 0xA0 + 1 = 0xA1 to 0x5E, and 'x' 0x78 + 2 = 0x7A to
// 0x85.
const std::vector<uint8_t> kScrambled = {0x7D, 0x5E, 0x85};        // kSjis, each byte + its index, inverted

enum class Form { Stream, Old, Descriptor };

struct Case {
  const char* what;
  Form form;
  std::vector<uint8_t> bytes;
  std::string text;
  // Includes the 4 prefix bytes.
  uint64_t consumed;
  bool ok;
};

// Every form read from bytes built here, by a reader that holds exactly those bytes.
TEST(StoredText, EachPrefixSelectsItsForm) {
  // Counts are in bytes, so 0x40000006 means three UTF-16 units and 4 + 6 = 10 bytes consumed. An
  // out-of-range count leaves the reader usable just behind the prefix; one in range but longer
  // than the remaining bytes fails it. The odd descriptor count 5 consumes 9 bytes, and its lone
  // fifth byte yields no character.
  const Case cases[] = {
      {"UTF-8", Form::Stream, Concat(Le32(3), {'a', 'b', 'c'}), "abc", 7, true},
      {"empty", Form::Stream, Le32(0), "", 4, true},
      {"UTF-16 by bit 30", Form::Stream, Concat(Le32(0x40000006), kUtf16), "aあc", 10, true},
      {"legacy by bit 31", Form::Stream, Concat(Le32(0x80000003), kScrambled), "あx", 7, true},
      {"bit 30 wins over bit 31", Form::Stream, Concat(Le32(0xC0000006), kUtf16), "aあc", 10, true},
      {"UTF-16 count above 0xFFFFF: prefix only", Form::Stream, Le32(0x40100000), "", 4, true},
      {"UTF-8 count above 0xFFFFFF: prefix only", Form::Stream, Le32(0x01000000), "", 4, true},
      {"UTF-8 count beyond the bytes: damage", Form::Stream, Concat(Le32(5), {'a'}), "", 4, false},
      {"UTF-16 count beyond the bytes: damage", Form::Stream, Concat(Le32(0x40000008), kUtf16), "", 4, false},
      {"old: code page", Form::Old, Concat(Le32(3), kSjis), "あx", 7, true},
      {"old: legacy", Form::Old, Concat(Le32(0x80000003), kScrambled), "あx", 7, true},
      {"old: bit 20 alone gives nothing", Form::Old, Le32(0x00100000), "", 4, true},
      {"old: legacy count 0: prefix only", Form::Old, Le32(0x80000000), "", 4, true},
      {"descriptor: UTF-16 by bit 15", Form::Descriptor, Concat(Le32(0x8006), kUtf16), "aあc", 10, true},
      {"descriptor: odd UTF-16 count", Form::Descriptor, Concat(Le32(0x8005), kUtf16), "aあ", 9, true},
      {"descriptor: code page", Form::Descriptor, Concat(Le32(3), kSjis), "あx", 7, true},
      {"descriptor: above 65536: prefix only", Form::Descriptor, Le32(65537), "", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(c.bytes);
    ByteReader in(source);
    std::string text;
    switch (c.form) {
      case Form::Stream:
        text = ReadStoredText(in);
        break;
      case Form::Old:
        text = ReadStoredAnsiText(in);
        break;
      case Form::Descriptor:
        ReadDescriptorText(in, text);
        break;
    }
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(in.Ok(), c.ok);
    // After a failed read the position is not compared.
    if (c.ok) {
      EXPECT_EQ(in.Pos(), c.consumed);
    }
  }
}

TEST(StoredText, DescriptorTextsAnswerTheCountAsAdjusted) {
  const struct {
    uint32_t prefix;
    // With bit 15 set the upper half is ignored, so 0xFFFF8006 still gives 6. Without it the whole
    // value counts, which puts 0xFFFF0010 out of range despite its small low half.
    int32_t count;
  } cases[] = {{0x8006, 6}, {0xFFFF8006, 6}, {3, 3}, {70000, 0}, {0xFFFF0010, 0}, {0, 0}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Concat(Le32(c.prefix), std::vector<uint8_t>(8, 'z'));
    MemorySource source(bytes);
    ByteReader in(source);
    // Starts non-empty so that a zero count must be seen to clear the caller's string.
    std::string text = "old";
    EXPECT_EQ(ReadDescriptorText(in, text), c.count) << std::hex << c.prefix;
    if (c.count == 0) {
      EXPECT_EQ(text, "") << std::hex << c.prefix;
    }
  }
}

}  // namespace
}  // namespace quillory::storedtext_test
