// Cutting the bytes a connection receives into sharing frames.
//
// A reader may read ahead: bytes past a complete frame stay with the reader for the next one. Its buffer
// grows with the bytes that arrive, never to the length a header claims, and every reader of a process
// draws on one `NetBufferBudget`, so that peers together cannot make the process hold more than its
// limit. A header whose length lies outside its type's limits, a stream frame whose name runs past its
// end, a buffer the budget refuses and memory that runs out all break the reader: the caller ends the
// connection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "net/Netframe.h"

namespace quillory {

// The bytes held by all frame readers of a process, under one limit. It is drawn on only through
// `NetBudgetHold`s, which give back what they hold when they go.
class NetBufferBudget {
 public:
  // One frame of the largest length, and room beside it for the other connections.
  static constexpr uint64_t kDefaultLimit = uint64_t{512} << 20;

  explicit NetBufferBudget(uint64_t limit = kDefaultLimit) : limit_(limit) {}
  uint64_t Used() const { return used_; }
  uint64_t Limit() const { return limit_; }

 private:
  friend class NetBudgetHold;
  bool Reserve(uint64_t bytes);
  void Release(uint64_t bytes) { used_ -= bytes; }

  uint64_t limit_;
  uint64_t used_ = 0;
};

// A share of a budget held by one owner: whatever it holds goes back to the budget when it is cleared,
// moved from or destroyed, so that no path of a transfer, finished, broken or slow, can keep it.
class NetBudgetHold {
 public:
  NetBudgetHold() = default;
  explicit NetBudgetHold(NetBufferBudget& budget) : budget_(&budget) {}
  ~NetBudgetHold() { Clear(); }
  NetBudgetHold(NetBudgetHold&& other) noexcept
      : budget_(other.budget_), bytes_(std::exchange(other.bytes_, 0)) {}
  NetBudgetHold& operator=(NetBudgetHold&& other) noexcept {
    if (this != &other) {
      Clear();
      budget_ = other.budget_;
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  NetBudgetHold(const NetBudgetHold&) = delete;
  NetBudgetHold& operator=(const NetBudgetHold&) = delete;

  // Takes `bytes` more from the budget; false, taking nothing, when that would pass its limit.
  bool Grow(uint64_t bytes);
  // Gives `bytes` of what is held back (all of it when it holds less).
  void Shrink(uint64_t bytes);
  // Hands `bytes` of what is held (at most all of it) over to `to`, a hold of the same budget.
  void MoveTo(NetBudgetHold& to, uint64_t bytes);
  // Gives everything back.
  void Clear() { Shrink(bytes_); }
  uint64_t Bytes() const { return bytes_; }

 private:
  NetBufferBudget* budget_ = nullptr;
  uint64_t bytes_ = 0;
};

class NetFrameReader {
 public:
  enum class Result { Frame, Waiting, Broken };

  explicit NetFrameReader(NetBufferBudget& budget) : budget_(budget), bufferHold_(budget), wholeHold_(budget) {}
  ~NetFrameReader() = default;
  NetFrameReader(const NetFrameReader&) = delete;
  NetFrameReader& operator=(const NetFrameReader&) = delete;

  // The next complete frame among the bytes held, valid until the next call of any operation; Waiting
  // when more bytes are needed, Broken when the connection must end.
  Result Next(NetSpan* frame);
  // One step of receiving on a connection: the next frame held, else a call of `receive` (buffer, size)
  // -> byte count, 0 for nothing now, negative for a broken connection (the reader breaks). Waiting when
  // nothing more has arrived now; a read shorter than asked counts as having taken all there was, so the
  // step after it answers Waiting without asking again. What a read was offered comes from the budget
  // only for as long as the read; what it brought stays drawn on with the bytes.
  template <class Receive>
  Result Step(Receive&& receive, NetSpan* frame) {
    for (;;) {
      const Result r = Next(frame);
      if (r != Result::Waiting) return r;
      if (drained_) return drained_ = false, Result::Waiting;
      ReadSpace space = Space();
      if (space.bytes.empty()) return Break();
      const int32_t n = receive(space.bytes.data(), static_cast<int32_t>(space.bytes.size()));
      if (n < 0) return Break();
      if (n == 0) return Result::Waiting;
      Commit(space, static_cast<size_t>(n));
      drained_ = static_cast<size_t>(n) < space.bytes.size();
    }
  }

  // The frame last delivered is delivered again by the next call.
  void Unget() { delivered_ = 0, wholeDelivered_ = false; }
  // The header of the next frame once its 4 bytes are held, complete or not.
  std::optional<NetFrameHeader> PendingHeader() const;

  // The frame whose header is pending was let in (a page being sent): the rest of it is received into a
  // buffer set aside for its whole length, so that its bytes are never moved while they arrive over many
  // ticks and `TakeFrame` hands them over without a copy; the budget is drawn on as they arrive. False,
  // the reader broken, when memory or the budget refuses; true without a change when the frame is held
  // whole already or its header is not valid (the next call breaks the reader).
  bool ReceiveWhole();
  // The bytes of the frame last delivered, as a block of their own: moved out when it came whole, else
  // copied (empty when memory runs out). The reader goes on with the next frame.
  NetBytes TakeFrame();

  // Bytes held that no delivered frame covers.
  size_t Held() const {
    return end_ - begin_ - delivered_ + (wholeLength_ != 0 && !wholeDelivered_ ? wholeHave_ : 0);
  }
  bool Broken() const { return broken_; }

 private:
  // Where up to `kSockMaxTransfer` received bytes go next (fewer near the end of a buffer), with what
  // they may take from the budget; empty when the reader is broken or the budget refuses.
  struct ReadSpace {
    std::span<uint8_t> bytes;
    NetBudgetHold hold;  // the bytes offered to a frame received whole, until they arrive
  };
  ReadSpace Space();
  // Counts `count` bytes written at the start of `space`.
  void Commit(ReadSpace& space, size_t count);
  void DropDelivered();
  // Gives the frame received whole back to the budget.
  void ReleaseWhole();
  bool Grow(size_t capacity);
  void Compact();
  Result Break();

  NetBufferBudget& budget_;
  std::unique_ptr<uint8_t[]> buffer_;
  NetBudgetHold bufferHold_;  // the buffer's capacity
  size_t capacity_ = 0;
  size_t begin_ = 0;      // start of the bytes not yet delivered
  size_t end_ = 0;        // end of the bytes received
  size_t delivered_ = 0;  // length of the frame last delivered, dropped at the next call
  bool broken_ = false;
  bool drained_ = false;  // the last receive took less than it asked for
  // A frame received whole: its bytes so far, its length (0: none) and whether it was delivered.
  NetBytes whole_;
  size_t wholeLength_ = 0;
  size_t wholeHave_ = 0;    // bytes of it received
  NetBudgetHold wholeHold_;  // those bytes, drawn from the budget
  bool wholeDelivered_ = false;
};

}  // namespace quillory
