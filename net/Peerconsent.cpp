/*
 * Keeps one entry per sender: the user's answer and what its current minute has counted. Except
 * for the lookup in Of, access goes through At, which restarts a passed minute before its counts
 * are used. A transfer first counts as one page; TakePages adds the rest.
 */
#include "net/Peerconsent.h"

#include <algorithm>

namespace quillory {

NetConsent NetPeerConsent::Of(uint32_t sender) const {
  const auto it = peers_.find(sender);
  return it == peers_.end() ? NetConsent::Unknown : it->second.consent;
}

void NetPeerConsent::Set(uint32_t sender, NetConsent consent, uint32_t now) {
  At(sender, now).consent = consent;
}

NetPeerConsent::Peer& NetPeerConsent::At(uint32_t sender, uint32_t now) {
  // Forgetting every sender the user never answered about at once keeps the table small for the next
  // thousand senders: under a flood of forged sources no sender costs a walk over the table.
  if (peers_.size() >= kConsentPeersKept && !peers_.contains(sender))
    std::erase_if(peers_, [](const auto& entry) { return entry.second.consent == NetConsent::Unknown; });
  const auto [it, added] = peers_.try_emplace(sender);
  Peer& peer = it->second;
  // Unsigned subtraction stays right when the tick count wraps. The consent outlives the minute.
  if (added || now - peer.minuteStart >= kSentMinuteMs) {
    peer.minuteStart = now;
    peer.pages = 0;
    peer.bytes = 0;
    peer.dropped = false;
  }
  return peer;
}

bool NetPeerConsent::HasRoom(uint32_t sender, uint64_t bytes, uint32_t now) {
  const Peer& peer = At(sender, now);
  // The subtraction cannot wrap, as both counting methods keep bytes within the limit.
  return peer.pages < kSentPagesPerMinute && bytes <= kSentBytesPerMinute - peer.bytes;
}

bool NetPeerConsent::TakeTransfer(uint32_t sender, uint64_t bytes, uint32_t now) {
  if (!HasRoom(sender, bytes, now)) return false;
  Peer& peer = At(sender, now);
  ++peer.pages;
  peer.bytes += bytes;
  return true;
}

void NetPeerConsent::CountTransfer(uint32_t sender, uint64_t bytes, uint32_t now) {
  Peer& peer = At(sender, now);
  peer.pages = std::min(kSentPagesPerMinute, peer.pages + 1);
  // Capping both the transfer and the sum fills the minute without overflow: 100 MiB plus 200 MiB
  // gives 128 MiB.
  peer.bytes = std::min(kSentBytesPerMinute, peer.bytes + std::min(bytes, kSentBytesPerMinute));
}

int32_t NetPeerConsent::PagesLeft(uint32_t sender, uint32_t now) {
  return std::max(0, kSentPagesPerMinute - At(sender, now).pages);
}

void NetPeerConsent::TakePages(uint32_t sender, int32_t pages, uint32_t now) {
  Peer& peer = At(sender, now);
  // The first page is already counted: 5 pages add 4, and 0 or 1 add none.
  peer.pages = std::min(kSentPagesPerMinute, peer.pages + std::max(0, pages - 1));
}

bool NetPeerConsent::TakeDropLine(uint32_t sender, uint32_t now) {
  Peer& peer = At(sender, now);
  // Checking the sender first keeps its repeats from using up the shared lines.
  if (peer.dropped || !dropLines_.Take(now)) return false;
  peer.dropped = true;
  return true;
}

bool NetMinuteCount::Take(uint32_t now) {
  if (!HasRoom(now)) return false;
  // With nothing counted yet, start_ means nothing, so the first event sets it.
  if (count_ == 0 || now - start_ >= kSentMinuteMs) {
    start_ = now;
    count_ = 0;
  }
  ++count_;
  return true;
}

}  // namespace quillory
