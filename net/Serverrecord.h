// The 1036-byte server record that a discovery answer, the sharing information file and the process-wide
// global record carry, and the sharing information file itself.
//
// Byte layout (integers 32-bit little-endian; texts zero-terminated within their field, a text that fills
// its field has no terminator):
//   offset  size  field
//   0       4     version tag 537986564 (0x20110604)
//   4       256   address text, dotted IPv4
//   260     64    host name, CP932
//   324     64    link name, UTF-8
//   388     4     board width in pixels
//   392     4     board height in pixels
//   396     4     IPv4 address, network order
//   400     72    zero
//   472     1     mode letter: 'S' link name listed, 'H' hidden
//   473     43    zero
//   516     256   zero, cleared by every fill
//   772     256   text, UTF-8, written empty
//   1028    4     sharing port
//   1032    4     checksum over bytes 0..1031
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillory {

constexpr size_t kServerRecordSize = 1036;
constexpr uint32_t kServerRecordTag = 537986564;

namespace serverrecord {
constexpr size_t kTag = 0;
constexpr size_t kAddressText = 4, kAddressTextSize = 256;
constexpr size_t kHostName = 260, kHostNameSize = 64;
constexpr size_t kLinkName = 324, kLinkNameSize = 64;
constexpr size_t kWidth = 388;
constexpr size_t kHeight = 392;
constexpr size_t kAddress = 396;
constexpr size_t kMode = 472;
constexpr size_t kCleared = 516, kClearedSize = 256;
constexpr size_t kText = 772, kTextSize = 256;
constexpr size_t kPort = 1028;
constexpr size_t kChecksum = 1032;
}  // namespace serverrecord

struct NetServerRecord {
  std::array<uint8_t, kServerRecordSize> bytes{};

  int32_t Int(size_t offset) const;
  void SetInt(size_t offset, int32_t value);
  // The text of a field, read only within it.
  std::string Text(size_t offset, size_t size) const;
  // Writes `text` into the field, zero-filled behind it; `text` must already fit.
  void SetText(size_t offset, size_t size, std::string_view text);

  std::string AddressText() const { return Text(serverrecord::kAddressText, serverrecord::kAddressTextSize); }
  std::string HostNameUtf8() const;  // converted from CP932
  std::string LinkName() const { return Text(serverrecord::kLinkName, serverrecord::kLinkNameSize); }
  int32_t Port() const { return Int(serverrecord::kPort); }
  uint32_t Address() const;  // network order
  void SetAddress(uint32_t address);

  // The checksum the record's bytes 0..1031 call for, and whether the stored one matches it.
  uint32_t ComputeChecksum() const;
  void UpdateChecksum();
  bool ChecksumValid() const;
  // Applies the scramble of the sharing information file; applying it twice restores the record.
  void Scramble();

  bool operator==(const NetServerRecord&) const = default;
};

// `text` cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string_view CutUtf8(std::string_view text, size_t bytes);
// `text` (CP932) cut to at most `bytes` bytes without splitting a double-byte character.
std::string_view CutCp932(std::string_view text, size_t bytes);

// What `FillServerRecord` writes, apart from what the caller sets afterwards.
struct ServerRecordFill {
  std::string addressText;  // dotted IPv4
  std::string hostName;     // UTF-8; stored in CP932
  std::string linkName;     // UTF-8
  bool listed = true;       // mode letter 'S', else 'H'
};
void FillServerRecord(NetServerRecord& record, const ServerRecordFill& fill);

// --- The sharing information file: the record scrambled, written twice ---
constexpr size_t kShareInfoFileSize = 2 * kServerRecordSize;

// The sharing information file of a document: its path with the extension ".krn"; for a document
// without a path, ".krn" in `dataFolder`.
std::string ShareInfoPath(const std::string& documentPath, const std::string& dataFolder);

// Reads the file at `path`: only a regular file (no link followed) of exactly two records, whose two
// copies are equal, whose first copy unscrambled carries the tag and a valid checksum. False otherwise.
bool ReadShareInfo(const std::string& path, NetServerRecord& record);
// The same checks on bytes in memory.
bool ParseShareInfo(std::span<const uint8_t> bytes, NetServerRecord& record);
// The file's bytes for `record`.
std::array<uint8_t, kShareInfoFileSize> ShareInfoBytes(const NetServerRecord& record);

}  // namespace quillory
