#include "net/Framereader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "net/Sockets.h"

namespace quillory {

namespace {

constexpr size_t kRead = kSockMaxTransfer;
// Room for a full read beside a partly held small frame, so small frames never make the buffer move.
constexpr size_t kMinCapacity = 2 * kRead;
// A buffer beyond this is given back once it holds little, so one large frame does not keep its memory.
constexpr size_t kKeepCapacity = size_t{4} << 20;

}  // namespace

bool NetBufferBudget::Reserve(uint64_t bytes) {
  if (bytes > limit_ - used_) return false;
  used_ += bytes;
  return true;
}

bool NetBudgetHold::Grow(uint64_t bytes) {
  if (!budget_ || !budget_->Reserve(bytes)) return false;
  bytes_ += bytes;
  return true;
}

void NetBudgetHold::Shrink(uint64_t bytes) {
  bytes = std::min(bytes, bytes_);
  if (bytes == 0) return;
  budget_->Release(bytes);
  bytes_ -= bytes;
}

void NetBudgetHold::MoveTo(NetBudgetHold& to, uint64_t bytes) {
  bytes = std::min(bytes, bytes_);
  bytes_ -= bytes;
  to.bytes_ += bytes;
}

void NetFrameReader::ReleaseWhole() {
  wholeHold_.Clear();
  if (wholeLength_ == 0) return;
  NetBytes().swap(whole_);
  wholeLength_ = wholeHave_ = 0;
  wholeDelivered_ = false;
}

bool NetFrameReader::ReceiveWhole() {
  DropDelivered();
  if (broken_ || wholeLength_ != 0 || end_ - begin_ < 4) return !broken_;
  const NetFrameHeader header = NetFrameHeaderOf(NetSpan(buffer_.get() + begin_, end_ - begin_));
  const size_t length = header.Length();
  if (!NetFrameHeaderValid(header) || end_ - begin_ >= length) return true;
  // The buffer's memory is only claimed from the system and the budget as the bytes arrive.
  if (!wholeHold_.Grow(end_ - begin_)) return Break(), false;
  try {
    whole_.reserve(length);
  } catch (const std::bad_alloc&) {
    return Break(), false;
  }
  whole_.assign(buffer_.get() + begin_, buffer_.get() + end_);
  wholeHave_ = whole_.size();
  wholeLength_ = length;
  // The reader's own buffer is made again for the frames after this one.
  buffer_.reset();
  bufferHold_.Clear();
  capacity_ = begin_ = end_ = 0;
  return true;
}

NetBytes NetFrameReader::TakeFrame() {
  if (wholeDelivered_) {
    NetBytes frame = std::move(whole_);
    whole_ = NetBytes();
    wholeHold_.Clear();
    wholeLength_ = wholeHave_ = 0;
    wholeDelivered_ = false;
    return frame;
  }
  try {
    return NetBytes(buffer_.get() + begin_, buffer_.get() + begin_ + delivered_);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

void NetFrameReader::Commit(ReadSpace& space, size_t count) {
  if (wholeLength_ != 0) {
    wholeHave_ += count;
    space.hold.MoveTo(wholeHold_, count);
    return;
  }
  end_ += count;
}

NetFrameReader::Result NetFrameReader::Next(NetSpan* frame) {
  DropDelivered();
  if (broken_) return Result::Broken;
  if (wholeLength_ != 0) {
    if (wholeHave_ < wholeLength_) return Result::Waiting;
    if (!NetFrameInnerLengthValid(whole_)) return Break();
    *frame = whole_;
    wholeDelivered_ = true;
    return Result::Frame;
  }
  const size_t held = end_ - begin_;
  if (held < 4) return Result::Waiting;
  const NetFrameHeader header = NetFrameHeaderOf(NetSpan(buffer_.get() + begin_, held));
  if (!NetFrameHeaderValid(header)) return Break();
  if (held < header.Length()) return Result::Waiting;
  const NetSpan complete(buffer_.get() + begin_, header.Length());
  if (!NetFrameInnerLengthValid(complete)) return Break();
  *frame = complete;
  delivered_ = header.Length();
  return Result::Frame;
}

std::optional<NetFrameHeader> NetFrameReader::PendingHeader() const {
  if (wholeLength_ != 0) {
    if (wholeDelivered_) return std::nullopt;
    return NetFrameHeaderOf(whole_);
  }
  const size_t start = begin_ + delivered_;
  if (broken_ || end_ - start < 4) return std::nullopt;
  return NetFrameHeaderOf(NetSpan(buffer_.get() + start, end_ - start));
}

NetFrameReader::ReadSpace NetFrameReader::Space() {
  DropDelivered();
  if (broken_) return {};
  if (wholeLength_ != 0) {
    // Within the reserved length: the buffer never moves. Only what may arrive now is cleared first and
    // drawn from the budget; a read that brings less gives the rest back.
    const size_t asked = std::min(kRead, wholeLength_ - wholeHave_);
    ReadSpace space{{}, NetBudgetHold(budget_)};
    if (!space.hold.Grow(asked)) return Break(), ReadSpace{};
    if (whole_.size() < wholeHave_ + asked) whole_.resize(wholeHave_ + asked);
    space.bytes = {whole_.data() + wholeHave_, asked};
    return space;
  }
  Compact();
  if (capacity_ - end_ < kRead) {
    // Double towards the frame's length, but never past twice what has arrived and one more read.
    size_t frameLength = 0;
    if (end_ - begin_ >= 4) frameLength = NetFrameHeaderOf(NetSpan(buffer_.get(), end_)).Length();
    const size_t towards = std::min(2 * capacity_, std::max(frameLength, end_) + kRead);
    if (!Grow(std::max({end_ + kRead, towards, kMinCapacity}))) return {};
  }
  return {{buffer_.get() + end_, std::min(kRead, capacity_ - end_)}, NetBudgetHold()};
}

void NetFrameReader::DropDelivered() {
  if (wholeDelivered_) ReleaseWhole();
  begin_ += delivered_;
  delivered_ = 0;
  if (begin_ != end_) return;
  begin_ = end_ = 0;
  if (capacity_ > kKeepCapacity) {
    buffer_.reset();
    bufferHold_.Clear();
    capacity_ = 0;
  }
}

void NetFrameReader::Compact() {
  const size_t held = end_ - begin_;
  if (capacity_ > kKeepCapacity && held <= kMinCapacity / 2) {
    // The last large frame is gone: move what is left into a small buffer.
    std::unique_ptr<uint8_t[]> small(new (std::nothrow) uint8_t[kMinCapacity]);
    if (small) {
      std::memcpy(small.get(), buffer_.get() + begin_, held);
      buffer_ = std::move(small);
      bufferHold_.Shrink(capacity_ - kMinCapacity);
      capacity_ = kMinCapacity;
      begin_ = 0;
      end_ = held;
      return;
    }
  }
  if (begin_ == 0) return;
  std::memmove(buffer_.get(), buffer_.get() + begin_, held);
  begin_ = 0;
  end_ = held;
}

bool NetFrameReader::Grow(size_t capacity) {
  if (!bufferHold_.Grow(capacity - capacity_)) return Break(), false;
  std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[capacity]);
  if (!bigger) return Break(), false;
  if (end_ > begin_) std::memcpy(bigger.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  buffer_ = std::move(bigger);
  capacity_ = capacity;
  return true;
}

NetFrameReader::Result NetFrameReader::Break() {
  broken_ = true;
  ReleaseWhole();
  buffer_.reset();
  bufferHold_.Clear();
  capacity_ = begin_ = end_ = delivered_ = 0;
  return Result::Broken;
}

}  // namespace quillory
