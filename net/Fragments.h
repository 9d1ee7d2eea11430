// Pages or a whole board that another board sends as UDP datagrams: the collected fragments, the
// indices still missing, and the transfer they form once complete.
//
// Fragment datagram (integers 32-bit little-endian):
//   [0]  "LXS1"   [4] index from 0   [8] count   [12] length of this datagram (at least 20)
//   [16] low 16 bits: the sender's port for re-requests   [20..length] payload
// The payloads joined in index order:
//   [0] kind 'P' insert the pages, 'O' make it the running board   [1..3] unused
//   [4] a, document length   [8] b, target count   [12] b x (IPv4 address in network order, port)
//   [12 + 8b] a bytes, the document
// Re-request datagram: [0] "LXR1"  [4] this board's sharing port  [8] n <= 365  [12] n indices.
//
// Datagrams come from anyone on the network: a fragment is taken only when its length field equals the
// datagram, its index lies below its count and the count and collected bytes stay under their caps.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "net/Netframe.h"
#include "net/Sockets.h"

namespace quillory {

constexpr size_t kFragmentHeaderSize = 20;
constexpr int32_t kFragmentMaxCount = 65536;
constexpr uint64_t kFragmentMaxBytes = 128ull << 20;
constexpr uint32_t kFragmentIdleMs = 30000;
constexpr size_t kFragmentMaxMissing = 1024;
constexpr size_t kReRequestMaxIndices = 365;
constexpr size_t kReRequestMaxDatagrams = 10;

// True when the datagram begins with the fragment tag.
bool IsFragmentDatagram(NetSpan datagram);

struct NetFragment {
  int32_t index = 0;
  int32_t count = 0;
  int32_t port = 0;  // the sender's port for re-requests
};
// The header of a fragment that holds its own rules, else nullopt.
std::optional<NetFragment> ReadFragment(NetSpan datagram);

struct NetTransfer {
  char kind = 0;  // 'P' or 'O'
  std::vector<SockAddress> targets;
  NetBytes document;
};

class NetFragmentList {
 public:
  enum class Outcome {
    Ignored,   // not a fragment this list takes
    Stored,    // kept (or already held); nothing more to do yet
    Missing,   // the set is not complete: `Missing()` lists what to ask for
    Complete,  // the set has just become complete: `Assemble()` once
  };
  Outcome Receive(NetSpan datagram, SockAddress sender, uint32_t now);
  // Forgets the fragments when none came for more than 30 s.
  void ExpireIfIdle(uint32_t now);
  // The indices not yet held, in order, at most 1024.
  std::vector<int32_t> Missing() const;
  // The transfer of a complete set, or nullopt when its lengths do not add up.
  std::optional<NetTransfer> Assemble() const;

  bool Empty() const { return stored_ == 0; }
  size_t StoredCount() const { return stored_; }
  SockAddress Sender() const { return sender_; }

 private:
  void Clear();

  NetSpan Held(size_t index) const { return {pool_.data() + offset_[index], length_[index]}; }

  // The fragments' bytes in arrival order, kept from one transfer to the next; by index their place.
  NetBytes pool_;
  std::vector<uint32_t> offset_;
  std::vector<uint32_t> length_;  // 0: not received
  size_t stored_ = 0;
  int32_t count_ = 0;
  SockAddress sender_;
  bool assembled_ = false;  // the completion mark
  uint32_t lastTime_ = 0;
};

// The re-request datagrams for `missing`: at most 10, each with up to 365 indices.
std::vector<NetBytes> WriteReRequests(int32_t sharingPort, const std::vector<int32_t>& missing);

}  // namespace quillory
