/*
 * Turns sharing details into a fixed-size server record and back, and packs that record into the
 * sharing information file. FillServerRecord cuts each text to its field's byte size, writes it
 * and updates the checksum last. ShareInfoBytes scrambles a copy of the record and writes it
 * twice; ReadShareInfo checks the file itself and leaves its content to ParseShareInfo, which
 * reverses the packing. The checksum is computed on the plain record, so unscrambling has to come
 * before checking it.
 */
#include "net/Serverrecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/Codepage.h"
#include "platform/Sysfile.h"

namespace quillory {

namespace {

// Every writer and reader of records uses these two: the checksum's byte weight and the scramble's key
// per offset. The weight is odd so that any single changed byte changes the sum.
constexpr uint32_t kChecksumWeight = 0x9E3779B1u;

// The key depends on the offset alone, so XORing with it a second time restores the byte. At
// offset 0 the key is 0x76.
uint8_t ScrambleKey(size_t offset) {
  const uint32_t x = static_cast<uint32_t>(offset) * 0x2545F491u + 0x6B43A9B5u;
  return static_cast<uint8_t>(x >> 13 ^ x >> 24);
}

}  // namespace

int32_t NetServerRecord::Int(size_t offset) const {
  uint32_t v = 0;
  // Starts at the highest byte, so the result is the same on any host: the tag 0x20110604 lies in
  // the record as 04 06 11 20. The offset is not range-checked.
  for (int i = 3; i >= 0; --i) v = v << 8 | bytes[offset + i];
  return static_cast<int32_t>(v);
}

void NetServerRecord::SetInt(size_t offset, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string NetServerRecord::Text(size_t offset, size_t size) const {
  const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
  // When the text fills its field there is no zero to find, and the field's end becomes the text's
  // end.
  const auto* end = std::find(begin, begin + size, '\0');
  return std::string(begin, end);
}

void NetServerRecord::SetText(size_t offset, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size);
  std::memcpy(bytes.data() + offset, text.data(), n);
  std::fill(bytes.begin() + offset + n, bytes.begin() + offset + size, 0);
}

std::string NetServerRecord::HostNameUtf8() const {
  return platform::Cp932ToUtf8(Text(serverrecord::kHostName, serverrecord::kHostNameSize));
}

uint32_t NetServerRecord::Address() const {
  uint32_t v;
  // Copied as it lies, without the byte ordering of Int, so the value stays in network order.
  std::memcpy(&v, bytes.data() + serverrecord::kAddress, 4);
  return v;
}

void NetServerRecord::SetAddress(uint32_t address) {
  std::memcpy(bytes.data() + serverrecord::kAddress, &address, 4);
}

uint32_t NetServerRecord::ComputeChecksum() const {
  uint32_t sum = 0;
  // Covers everything before the checksum field, so any later change, such as setting the port,
  // calls for another UpdateChecksum.
  for (size_t i = 0; i < serverrecord::kChecksum; ++i) sum += bytes[i] * kChecksumWeight;
  return sum;
}

void NetServerRecord::UpdateChecksum() {
  SetInt(serverrecord::kChecksum, static_cast<int32_t>(ComputeChecksum()));
}

bool NetServerRecord::ChecksumValid() const {
  return static_cast<uint32_t>(Int(serverrecord::kChecksum)) == ComputeChecksum();
}

void NetServerRecord::Scramble() {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= ScrambleKey(i);
}

std::string_view CutUtf8(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[n] is the first byte dropped. With a limit of 64 and a three-byte character at 62 to 64,
  // n steps back to 62.
  size_t n = bytes;
  // Back off continuation bytes so the cut falls before the start of a character.
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// Walks from the start because a CP932 trail byte can look like a lead byte or a plain letter.
// After 63 single bytes, a double-byte character does not fit 64, so the cut falls at 63.
std::string_view CutCp932(std::string_view text, size_t bytes) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<uint8_t>(text[i]);
    const size_t width = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    if (i + width > bytes || i + width > text.size()) break;
    i += width;
  }
  return text.substr(0, i);
}

// Width, height, address and port keep their previous values.
void FillServerRecord(NetServerRecord& record, const ServerRecordFill& fill) {
  using namespace serverrecord;
  record.SetInt(kTag, static_cast<int32_t>(kServerRecordTag));
  std::fill(record.bytes.begin() + kCleared, record.bytes.begin() + kCleared + kClearedSize, 0);
  record.SetText(kAddressText, kAddressTextSize, CutUtf8(fill.addressText, kAddressTextSize));
  const std::string host = platform::Utf8ToCp932(fill.hostName);
  record.SetText(kHostName, kHostNameSize, CutCp932(host, kHostNameSize));
  record.SetText(kLinkName, kLinkNameSize, CutUtf8(fill.linkName, kLinkNameSize));
  record.SetText(kText, kTextSize, "");
  record.bytes[kMode] = fill.listed ? 'S' : 'H';
  record.UpdateChecksum();
}

std::string ShareInfoPath(const std::string& documentPath, const std::string& dataFolder) {
  if (documentPath.empty()) {
    if (dataFolder.empty() || dataFolder.back() == '/') return dataFolder + ".krn";
    return dataFolder + "/.krn";
  }
  const size_t slash = documentPath.rfind('/');
  const size_t dot = documentPath.rfind('.');
  // A dot in a folder name or at the start of a file name is no extension: "/a.b/c" gives
  // "/a.b/c.krn" and "/a/.note" gives "/a/.note.krn".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? documentPath.substr(0, dot) : documentPath) + ".krn";
}

bool ParseShareInfo(std::span<const uint8_t> bytes, NetServerRecord& record) {
  if (bytes.size() != kShareInfoFileSize) return false;
  if (!std::equal(bytes.begin(), bytes.begin() + kServerRecordSize, bytes.begin() + kServerRecordSize))
    return false;
  // Decoded into a local record, so the caller's stays untouched on failure.
  NetServerRecord read;
  std::copy_n(bytes.begin(), kServerRecordSize, read.bytes.begin());
  read.Scramble();
  if (static_cast<uint32_t>(read.Int(serverrecord::kTag)) != kServerRecordTag || !read.ChecksumValid())
    return false;
  record = read;
  return true;
}

bool ReadShareInfo(const std::string& path, NetServerRecord& record) {
  // Only a regular file of exactly its size: no link followed, no device or pipe read.
  platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat st {};
  // O_NONBLOCK keeps the open from waiting on a pipe, so this check is reached. It examines the
  // opened file rather than the path, which could meanwhile name another.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != kShareInfoFileSize) return false;
  std::array<uint8_t, kShareInfoFileSize> bytes{};
  if (!platform::ReadFully(fd.get(), bytes.data(), bytes.size(), 0)) return false;
  return ParseShareInfo(bytes, record);
}

std::array<uint8_t, kShareInfoFileSize> ShareInfoBytes(const NetServerRecord& record) {
  NetServerRecord scrambled = record;
  scrambled.Scramble();
  std::array<uint8_t, kShareInfoFileSize> bytes{};
  std::copy(scrambled.bytes.begin(), scrambled.bytes.end(), bytes.begin());
  // Both copies use keys counted from offset 0, which makes them byte-for-byte equal as
  // ParseShareInfo demands.
  std::copy(scrambled.bytes.begin(), scrambled.bytes.end(), bytes.begin() + kServerRecordSize);
  return bytes;
}

}  // namespace quillory
