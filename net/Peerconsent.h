// What this board takes from peers that send it pages or boards it did not ask for, per sender (an IPv4
// address): whether the user agreed or refused, and what the sender sent in its current minute.
//
// A sender the user agreed to, or one this board sent pages to itself (it may reply), sends pages over a
// connection for the rest of the run without a question; one the user refused sends nothing unasked for
// the rest of the run. A datagram cannot prove where it came from: a transfer by datagrams is taken only
// from a sender the user agreed to when asked about it. Either way a sender's transfers are bounded per
// minute in pages and bytes, so that no sender can fill the board or this process's memory, and the
// questions of all senders together are asked at most a few a minute (the others wait for the next),
// so that no crowd of senders holds the board with them. Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace quillory {

// Agreed: the user said yes when asked. Expected: this board sent the sender pages, so its reply over a
// connection needs no question.
enum class NetConsent { Unknown, Expected, Agreed, Refused };

// What one sender may send unasked in a minute. A transfer counts as one page at least, so that
// transfers that bring no page are bounded too.
constexpr int32_t kSentPagesPerMinute = 100;
constexpr uint64_t kSentBytesPerMinute = uint64_t{128} << 20;
constexpr uint32_t kSentMinuteMs = 60000;
// Questions about unasked transfers that all senders together may raise in a minute.
constexpr int32_t kQuestionsPerMinute = 6;
// Lines about dropped datagram transfers that all senders together may write in a minute: a flood of
// forged sources does not fill the message window.
constexpr int32_t kDropLinesPerMinute = 10;
// Senders remembered beyond this many make the table forget those the user never answered about.
constexpr size_t kConsentPeersKept = 1024;

// Counts events in a minute that begins with the first of them, up to a most.
class NetMinuteCount {
 public:
  explicit NetMinuteCount(int32_t most) : most_(most) {}
  bool HasRoom(uint32_t now) const { return count_ < most_ || now - start_ >= kSentMinuteMs; }
  // Counts one event; false, counting nothing, when the minute has had its most.
  bool Take(uint32_t now);

 private:
  int32_t most_;
  uint32_t start_ = 0;
  int32_t count_ = 0;
};

class NetPeerConsent {
 public:
  NetConsent Of(uint32_t sender) const;
  void Set(uint32_t sender, NetConsent consent, uint32_t now);
  // `sender`'s minute has room for a transfer of `bytes`.
  bool HasRoom(uint32_t sender, uint64_t bytes, uint32_t now);
  // Counts a transfer of `bytes` from `sender` at `now` against its minute as one page; false, counting
  // nothing, when its minute has no room for it.
  bool TakeTransfer(uint32_t sender, uint64_t bytes, uint32_t now);
  // Counts a transfer of `bytes` that the user said yes to, knowing its size, whatever room is left.
  void CountTransfer(uint32_t sender, uint64_t bytes, uint32_t now);
  // The pages `sender` may still send in its minute, besides the one its transfer counted.
  int32_t PagesLeft(uint32_t sender, uint32_t now);
  // A transfer counted before brought `pages`: the pages beyond its first are counted too.
  void TakePages(uint32_t sender, int32_t pages, uint32_t now);
  // True the first time in `sender`'s minute that something of it is dropped unseen (datagrams) while
  // the board's minute has room for such a line: one line a minute per sender, not one per datagram.
  bool TakeDropLine(uint32_t sender, uint32_t now);
  // Counts a question against the board's minute; false, counting nothing, when the minute has had
  // `kQuestionsPerMinute` already.
  bool TakeQuestion(uint32_t now) { return questions_.Take(now); }
  bool HasQuestionRoom(uint32_t now) const { return questions_.HasRoom(now); }

 private:
  struct Peer {
    NetConsent consent = NetConsent::Unknown;
    uint32_t minuteStart = 0;
    int32_t pages = 0;
    uint64_t bytes = 0;
    bool dropped = false;
  };
  // The sender's entry with its minute begun again when it has passed.
  Peer& At(uint32_t sender, uint32_t now);

  std::unordered_map<uint32_t, Peer> peers_;
  NetMinuteCount questions_{kQuestionsPerMinute};
  NetMinuteCount dropLines_{kDropLinesPerMinute};
};

}  // namespace quillory
