// The server's side of one joined board (`TNetClientData`) and the send queues of sharing connections.
//
// A frame queued to several connections is one shared, read-only block: relaying a journal packet to
// every joined board adds a reference per board and copies nothing; the block goes when its last
// holder lets go of it. Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/Framereader.h"
#include "net/Netframe.h"
#include "net/Sharedata.h"

namespace quillory {

class TNetF;

// One frame, shared by every queue that holds it.
using NetBlock = std::shared_ptr<const NetBytes>;
// The block of `bytes`; null when memory runs out.
NetBlock MakeNetBlock(NetBytes bytes);

// A connection's frames waiting to be sent, in order, with the progress inside the first.
class NetBlockQueue {
 public:
  void Push(NetBlock block);
  bool Empty() const { return items_.empty(); }
  // Part of the first frame has gone out.
  bool Sending() const { return offset_ > 0; }
  // Bytes queued and not yet sent.
  uint64_t QueuedBytes() const { return bytes_ - offset_; }
  size_t Count() const { return items_.size(); }
  const NetBlock& Front() const { return items_.front(); }

  // Sends through `send` (data, length) -> bytes taken, 0 or less when the socket takes no more now,
  // until the queue is empty or the socket stops taking; returns the last result (1 after a complete
  // emptying). `activity` is set when bytes went out.
  template <class Send>
  int32_t SendAll(Send&& send, bool& activity) {
    while (!items_.empty()) {
      const NetBytes& item = *items_.front();
      if (offset_ < item.size()) {
        const size_t left = item.size() - offset_;
        const int32_t n = send(item.data() + offset_, static_cast<int32_t>(std::min<size_t>(left, 1 << 30)));
        if (n <= 0) return n;
        activity = true;
        offset_ += static_cast<size_t>(n);
        if (offset_ < item.size()) continue;
      }
      PopFront();
    }
    return 1;
  }

  // Drops every frame not yet begun; the one being sent stays.
  void DropNotStarted();
  void Clear();

 private:
  void PopFront();

  std::deque<NetBlock> items_;
  size_t offset_ = 0;
  uint64_t bytes_ = 0;
};

// A joined board queued more than this is dropped: it does not read, and its queue would hold the
// server's memory.
constexpr uint64_t kNetQueueLimit = uint64_t{256} << 20;

class TNetClientData {
 public:
  // Takes ownership of `socket` (connected, non-blocking); its frames draw on `budget`.
  TNetClientData(int socket, NetBufferBudget& budget);
  // Closes the socket if the board still holds it.
  ~TNetClientData();
  TNetClientData(const TNetClientData&) = delete;
  TNetClientData& operator=(const TNetClientData&) = delete;

  // Appends a frame to the send queue; a held board (send state -1) stays held.
  void Queue(NetBlock block);
  // The receive step while serving: queues the initial board request, reads frames, relays, answers
  // keep-alives, hands connect requests to `net` and everything else to its receive queue.
  void ReceiveServing(TNetF& net);
  // The receive step while joined by push: true when the caller must decide what this connection is
  // (a connect request, or the first frame that is not a control frame); nothing of it is consumed.
  // Control frames are handled at once; false with `dropped` set when one asked to drop the board.
  bool ReceiveStandby(TNetF& net, bool& dropped);
  // Sends what the socket takes now; returns the send state when there is nothing to send, else the
  // last send result.
  int32_t SendPending(bool& activity);
  // Bytes queued for this board and not sent.
  uint64_t QueuedBytes() const { return SendQueue.QueuedBytes(); }
  // Takes the socket and the reader away (the board no longer holds either).
  int ReleaseSocket();

  int Socket = -1;
  bool BoardRequestQueued = false;  // false: a board request is queued at the next receive step
  std::unique_ptr<NetFrameReader> Reader;
  int32_t SendState = -1;  // -1 held until the snapshot, 0 idle, 1 frames pending
  NetBlockQueue SendQueue;
  NetBoardShare Share;        // host name, requested names, background page
  int32_t StationNumber = 0;  // slot + 1; -1 once a quit is queued
  bool Connected = true;      // false: freed by the next server poll
  bool Invited = false;
  bool ReceiveError = false;
  uint32_t LastReceive = 0;
  std::string Address;
  int32_t Port = 0;

 private:
  // Reads the next complete frame; false when none is complete now (a broken connection clears
  // `Connected`).
  bool NextFrame(NetSpan* frame);
};

}  // namespace quillory
