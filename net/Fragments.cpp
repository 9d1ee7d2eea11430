/*
 * Rebuilds a transfer from numbered datagrams that may arrive in any order, and writes the
 * requests for lost ones. Receive validates each datagram and keeps it whole in one pool, with an
 * offset and a length per index. Missing and Assemble read that state without changing it, and
 * WriteReRequests turns missing indices into datagrams. A list holds one transfer at a time.
 */
#include "net/Fragments.h"

#include <algorithm>
#include <cstring>

namespace quillory {

namespace {

// Little-endian on any host: bytes 10 27 00 00 (hex) give 10000. Nothing is bounds-checked here,
// so the caller must know that offset + 4 bytes exist.
uint32_t ReadU32(NetSpan bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | bytes[offset + i];
  return v;
}

void AppendU32(NetBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool IsFragmentDatagram(NetSpan datagram) {
  return datagram.size() >= 4 && std::memcmp(datagram.data(), "LXS1", 4) == 0;
}

// After the tag come index, count, length and port, four bytes each. The length counts the whole
// datagram, header included, so a cut one is refused. Index and count above 0x7FFFFFFF turn
// negative and fail the range check.
std::optional<NetFragment> ReadFragment(NetSpan datagram) {
  if (datagram.size() < kFragmentHeaderSize || !IsFragmentDatagram(datagram)) return std::nullopt;
  const auto index = static_cast<int32_t>(ReadU32(datagram, 4));
  const auto count = static_cast<int32_t>(ReadU32(datagram, 8));
  const uint32_t length = ReadU32(datagram, 12);
  if (length != datagram.size()) return std::nullopt;
  if (count <= 0 || count > kFragmentMaxCount || index < 0 || index >= count) return std::nullopt;
  return NetFragment{index, count, static_cast<int32_t>(ReadU32(datagram, 16) & 0xFFFF)};
}

void NetFragmentList::Clear() {
  pool_.clear();
  offset_.clear();
  length_.clear();
  stored_ = 0;
  count_ = 0;
  assembled_ = false;
}

void NetFragmentList::ExpireIfIdle(uint32_t now) {
  if (stored_ != 0 && now - lastTime_ > kFragmentIdleMs) Clear();
}

NetFragmentList::Outcome NetFragmentList::Receive(NetSpan datagram, SockAddress sender, uint32_t now) {
  const std::optional<NetFragment> fragment = ReadFragment(datagram);
  if (!fragment) return Outcome::Ignored;
  // A valid duplicate also restarts the idle time; a malformed datagram does not.
  lastTime_ = now;
  // A fragment of another sender or count belongs to another transfer: it starts a new list.
  const SockAddress from{sender.address, fragment->port};
  const auto index = static_cast<size_t>(fragment->index);
  if (stored_ != 0) {
    // The same index with other bytes: a new transfer began.
    const bool otherBytes =
        index < length_.size() && length_[index] != 0 && !std::ranges::equal(Held(index), datagram);
    if (otherBytes || from.address != sender_.address || from.port != sender_.port ||
        fragment->count != count_)
      Clear();
  }
  if (stored_ == 0) {
    Clear();
    offset_.resize(static_cast<size_t>(fragment->count));
    length_.resize(static_cast<size_t>(fragment->count));
    count_ = fragment->count;
    sender_ = from;
  }
  // Length 0 marks an empty slot, since no accepted datagram is empty. A duplicate is skipped
  // here, so stored_ counts distinct indices.
  if (length_[index] == 0) {
    // The cap covers headers too, and going over it drops the whole transfer, not just this
    // fragment.
    if (pool_.size() + datagram.size() > kFragmentMaxBytes) {
      Clear();
      return Outcome::Ignored;
    }
    offset_[index] = static_cast<uint32_t>(pool_.size());
    length_[index] = static_cast<uint32_t>(datagram.size());
    pool_.insert(pool_.end(), datagram.begin(), datagram.end());
    ++stored_;
  }
  // Gaps are reported only when the last index arrives. With count 3, the order 0, 2, 1 answers
  // Stored, Missing, Complete; a repeat of 2 before 1 answers Missing again.
  if (fragment->index != count_ - 1 && stored_ != static_cast<size_t>(count_)) return Outcome::Stored;
  if (stored_ != static_cast<size_t>(count_)) return Outcome::Missing;
  // Duplicates after completion answer Stored, so Complete is given once per transfer.
  if (assembled_) return Outcome::Stored;
  assembled_ = true;
  return Outcome::Complete;
}

// Lists the lowest indices first and stops at the cap, so a badly broken transfer may need several
// rounds.
std::vector<int32_t> NetFragmentList::Missing() const {
  std::vector<int32_t> missing;
  for (size_t i = 0; i < length_.size() && missing.size() < kFragmentMaxMissing; ++i)
    if (length_[i] == 0) missing.push_back(static_cast<int32_t>(i));
  return missing;
}

std::optional<NetTransfer> NetFragmentList::Assemble() const {
  if (stored_ == 0 || stored_ != length_.size()) return std::nullopt;
  NetBytes joined;
  joined.reserve(pool_.size() - kFragmentHeaderSize * stored_);
  // The pool is in arrival order, so the parts are joined by index, each without its header.
  for (size_t i = 0; i < length_.size(); ++i) {
    const NetSpan held = Held(i);
    joined.insert(joined.end(), held.begin() + kFragmentHeaderSize, held.end());
  }
  if (joined.size() < 12) return std::nullopt;
  const uint64_t a = ReadU32(joined, 4);
  const uint64_t b = ReadU32(joined, 8);
  // The sizes must match exactly: 2 targets and a 100-byte document need 12 + 16 + 100 = 128
  // bytes. The 64-bit sum cannot wrap, and this check bounds the reserve and the reads below.
  if (joined.size() != 12 + 8 * b + a) return std::nullopt;
  NetTransfer transfer;
  transfer.kind = static_cast<char>(joined[0]);
  transfer.targets.reserve(static_cast<size_t>(b));
  for (uint64_t i = 0; i < b; ++i) {
    uint32_t address;
    // The address keeps its byte order as sent, while the port after it is read as little-endian.
    // Target 1 has them at offsets 20 and 24.
    std::memcpy(&address, joined.data() + 12 + 8 * i, 4);
    transfer.targets.push_back({address, static_cast<int32_t>(ReadU32(joined, 16 + 8 * i))});
  }
  transfer.document.assign(joined.begin() + static_cast<ptrdiff_t>(12 + 8 * b), joined.end());
  return transfer;
}

// Three indices in one datagram take 12 + 4 * 3 = 24 bytes. Indices beyond the datagram limit are
// left out, and an empty list yields no datagrams.
std::vector<NetBytes> WriteReRequests(int32_t sharingPort, const std::vector<int32_t>& missing) {
  std::vector<NetBytes> datagrams;
  for (size_t at = 0; at < missing.size() && datagrams.size() < kReRequestMaxDatagrams;
       at += kReRequestMaxIndices) {
    const size_t n = std::min(kReRequestMaxIndices, missing.size() - at);
    NetBytes out{'L', 'X', 'R', '1'};
    AppendU32(out, static_cast<uint32_t>(sharingPort));
    AppendU32(out, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) AppendU32(out, static_cast<uint32_t>(missing[at + i]));
    datagrams.push_back(std::move(out));
  }
  return datagrams;
}

}  // namespace quillory
