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
#include "net/Sockets.h"

namespace quillory {

class TNetF;

// What a queued frame costs beside its bytes: its block, its count and its queue slot.
constexpr uint64_t kNetQueueItemCost = 64;

// One frame, shared by every queue that holds it.
using NetBlock = std::shared_ptr<const NetBytes>;
// The block of `bytes`; null when memory runs out.
NetBlock MakeNetBlock(NetBytes bytes);

// A document a peer sent: the block that holds it and where in the block it lies. What waits for the
// user's answer keeps the block, never a copy of the document.
struct NetSentDocument {
  NetBlock block;
  NetSpan bytes;
};

// A connection's frames waiting to be sent, in order, with the progress inside the first.
class NetBlockQueue {
 public:
  void Push(NetBlock block);
  // Queues `block` as the last frame of the connection: whatever is pushed after it is dropped until
  // `Clear` readies the queue for a new connection.
  void PushLast(NetBlock block);
  bool Empty() const { return items_.empty(); }
  // Part of the first frame has gone out.
  bool Sending() const { return offset_ > 0; }
  // What waits behind the first frame, each frame counted with its bookkeeping: the memory a connection
  // that stops reading makes its sender hold beyond the one frame in progress.
  uint64_t Backlog() const {
    return items_.empty() ? 0 : bytes_ - items_.front()->size() + (items_.size() - 1) * kNetQueueItemCost;
  }
  size_t Count() const { return items_.size(); }
  const NetBlock& Front() const { return items_.front(); }

  // Sends through `send` (pieces, count) -> bytes taken, 0 or less when the socket takes no more now:
  // the frames from the first on, as many as one call moves, until the queue is empty or the socket
  // stops taking; returns the last result (1 after a complete emptying). `activity` is set when bytes
  // went out.
  template <class Send>
  int32_t SendAll(Send&& send, bool& activity) {
    while (!items_.empty()) {
      SockPiece pieces[kSockMaxPieces];
      int32_t count = 0;
      size_t total = 0;
      size_t from = offset_;
      for (auto item = items_.begin();
           item != items_.end() && count < kSockMaxPieces && total < static_cast<size_t>(kSockMaxTransfer);
           ++item, from = 0) {
        const size_t take = std::min((*item)->size() - from, size_t{kSockMaxTransfer} - total);
        pieces[count++] = {(*item)->data() + from, static_cast<int32_t>(take)};
        total += take;
      }
      const int32_t n = send(pieces, count);
      if (n <= 0) return n;
      activity = true;
      Advance(static_cast<size_t>(n));
    }
    return 1;
  }

  // Drops every frame not yet begun; the one being sent stays.
  void DropNotStarted();
  void Clear();

 private:
  void PopFront();
  // `bytes` went out: finished frames leave the queue.
  void Advance(size_t bytes);

  std::deque<NetBlock> items_;
  size_t offset_ = 0;
  uint64_t bytes_ = 0;
  bool ended_ = false;
};

// A joined board with more than this waiting behind the frame it is being sent is dropped: it does not
// read, and its queue would hold the server's memory. The frame in progress is not counted, so one
// large snapshot or picture does not cost a slow board its place.
constexpr uint64_t kNetQueueCap = uint64_t{8} << 20;
// The streams a joined board asked for are answered only while less than this waits behind its frame in
// progress, and at most `kAnswersPerTick` a tick: a board's answers go out as it takes them.
constexpr uint64_t kAnswerBacklog = uint64_t{1} << 20;
constexpr int32_t kAnswersPerTick = 128;
// One receive step of a joined board reads at most this many bytes and handles at most this many
// frames; the rest waits in the socket or the reader for the next tick. A board that sends without
// pause then costs a tick about what the rest of a share in use does, and the 10 ms tick holds; a
// joined board still sends 800 KB and 600 frames a second, far beyond what its edits need.
constexpr int32_t kBoardReadPerTick = 8 * 1024;
constexpr int32_t kBoardFramesPerTick = 6;
// A control frame longer than the longest a board sends for itself (the 16-byte connect request) is a
// page or board being sent: it is read at this pace, so that a photo page arrives in a few ticks. Its
// bytes cost a copy, not the work of a board's frames.
constexpr uint32_t kBoardControlMax = 16;
constexpr int32_t kPageReadPerTick = 256 * 1024;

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
  // The receive step of a connection that is not a joined board yet: true once the header of its first
  // frame has arrived and is valid; the frame stays for the receive step. A broken connection clears
  // `Connected`.
  bool ReceiveFirstHeader();
  // Takes the socket and the reader away (the board no longer holds either).
  int ReleaseSocket();

  int Socket = -1;
  // False until the first frame is complete: then a board request is queued unless that frame opens a
  // page transfer.
  bool BoardRequestQueued = false;
  // The first frame opened a page transfer: the connection never takes part in the share.
  bool TransferOnly = false;
  std::unique_ptr<NetFrameReader> Reader;
  int32_t SendState = -1;  // -1 held until the snapshot, 0 idle, 1 frames pending
  NetBlockQueue SendQueue;
  NetBoardShare Share;        // host name, requested names, background page
  int32_t StationNumber = 0;  // slot + 1; -1 once a quit is queued
  bool Stopped = false;       // the user stopped it in the sharing panel, at `StopTime`
  uint32_t StopTime = 0;
  bool Connected = true;      // false: freed by the next server poll
  bool Invited = false;
  // The connection sent a connect request that waits for the user's answer: nothing more is read from
  // it meanwhile, so that what follows the request stays for the share it may join.
  bool PushWaits = false;
  // A page or board being sent on this connection was admitted (`TNetF::AdmitSentTransfer`).
  bool PageComing = false;
  // The transfer waits unread for the user's answer about its sender; nothing more is read meanwhile,
  // and the connection is not dropped for its silence.
  bool AnswerWaits = false;
  // The user said yes to the sender while this transfer waited: it is read as memory allows.
  bool Answered = false;
  bool ReceiveError = false;
  uint32_t LastReceive = 0;
  uint32_t AcceptTime = 0;  // when the connection was accepted
  std::string Address;
  int32_t Port = 0;
  // Names this connection while questions about it wait: no other connection of the run has it.
  const uint64_t Serial;

 private:
  // What one receive step may read: a page being sent comes faster than a board's own frames.
  int32_t ReadAllowance() const;
  // The first frame of the connection decides whether it is a board that joins, now or once the share
  // opens, or a page transfer or push.
  void TakeFirstFrame(TNetF& net, NetSpan frame);
  // Before the bytes of a page or board being sent are read, its sender must be admitted; a sender that
  // is not loses the connection, one the user is asked about waits. False when the connection is not to
  // be read now.
  bool AdmitPage(TNetF& net);
  // Reads the next complete frame; false when none is complete now (a broken connection clears
  // `Connected`) or when this tick's bytes are read.
  bool NextFrame(NetSpan* frame);

  int32_t readLeft_ = kBoardReadPerTick;  // bytes this tick's receive step may still read
};

}  // namespace quillory
