#include "net/Netclients.h"

#include <algorithm>
#include <utility>
#include <new>

#include "core/Clock.h"
#include "net/Netf.h"
#include "net/Sockets.h"

namespace quillory {

namespace {

// A receive error makes the board count as silent at once.
constexpr uint32_t kSilentAfterError = 180000;

// A page sent, a page asked for or a list send: the frames that open a page transfer's connection.
bool IsTransferFrame(NetSpan frame) {
  return NetFrameHeaderOf(frame).Type() == uint32_t(NetFrameType::Control) && frame.size() > 4 &&
         (frame[4] == 'P' || frame[4] == 'R' || frame[4] == 'S');
}

// Pages sent unasked: what a board takes before its share opens, besides keep-alives and pushes.
bool IsPageSendFrame(NetSpan frame) { return IsTransferFrame(frame) && frame[4] != 'R'; }

// A board pushing itself: the connection is its own and never a board of this share.
bool IsConnectRequest(NetSpan frame) {
  const NetFrameHeader header = NetFrameHeaderOf(frame);
  return header.Type() == uint32_t(NetFrameType::Control) && header.Length() > 15 && frame[4] == 'C';
}

uint64_t nextSerial = 0;

}  // namespace

NetBlock MakeNetBlock(NetBytes bytes) {
  try {
    return std::make_shared<const NetBytes>(std::move(bytes));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// --- NetBlockQueue ---

void NetBlockQueue::Push(NetBlock block) {
  if (ended_ || !block || block->empty()) return;
  bytes_ += block->size();
  items_.push_back(std::move(block));
}

void NetBlockQueue::PushLast(NetBlock block) {
  Push(std::move(block));
  ended_ = true;
}

void NetBlockQueue::PopFront() {
  bytes_ -= items_.front()->size();
  items_.pop_front();
  offset_ = 0;
}

void NetBlockQueue::Advance(size_t bytes) {
  while (bytes > 0) {
    const size_t left = items_.front()->size() - offset_;
    if (bytes < left) {
      offset_ += bytes;
      return;
    }
    bytes -= left;
    PopFront();
  }
}

void NetBlockQueue::DropNotStarted() {
  const size_t keep = offset_ > 0 ? 1 : 0;
  while (items_.size() > keep) {
    bytes_ -= items_.back()->size();
    items_.pop_back();
  }
}

void NetBlockQueue::Clear() {
  items_.clear();
  offset_ = 0;
  bytes_ = 0;
  ended_ = false;
}

// --- TNetClientData ---

TNetClientData::TNetClientData(int socket, NetBufferBudget& budget)
    : Socket(socket),
      Reader(std::make_unique<NetFrameReader>(budget)),
      LastReceive(TickCount()),
      AcceptTime(LastReceive),
      Serial(++nextSerial) {}

TNetClientData::~TNetClientData() { Sockets::SockCloseIfOpen(Socket); }

int TNetClientData::ReleaseSocket() {
  const int sock = Socket;
  Socket = -1;
  return sock;
}

void TNetClientData::Queue(NetBlock block) {
  SendQueue.Push(std::move(block));
  if (SendState != -1) SendState = 1;
}

bool TNetClientData::NextFrame(NetSpan* frame) {
  if (!Reader) return false;
  const NetFrameReader::Result r = Reader->Step(
      [this](void* buffer, int32_t size) {
        if (readLeft_ <= 0) return 0;
        const int32_t n = Sockets::SockReceive(Socket, buffer, std::min(size, readLeft_));
        if (n > 0) {
          LastReceive = TickCount();
          readLeft_ -= n;
        }
        return n;
      },
      frame);
  if (r == NetFrameReader::Result::Frame) {
    PageComing = false;
    return true;
  }
  if (r == NetFrameReader::Result::Broken) {
    // A peer that closed, a broken connection or a frame no peer may send: the board goes at once
    // instead of lingering as a silent board.
    ReceiveError = true;
    LastReceive = TickCount() - kSilentAfterError;
    Connected = false;
  }
  return false;
}

void TNetClientData::ReceiveServing(TNetF& net) {
  if (PushWaits) return;
  readLeft_ = ReadAllowance();
  NetSpan frame;
  for (int32_t handled = 0; handled < kBoardFramesPerTick && Connected && AdmitPage(net) && NextFrame(&frame);
       ++handled) {
    if (!BoardRequestQueued) {
      // A connection that opens with a page transfer gets its answer alone, never the board; a board
      // that joins before the share opens waits for it. The first frame is that one whichever read of
      // the tick completes it; it is handled as any frame next.
      Reader->Unget();
      TakeFirstFrame(net, frame);
      continue;
    }
    net.Received = true;
    const NetFrameHeader header = NetFrameHeaderOf(frame);
    if (header.Type() == uint32_t(NetFrameType::Control) && header.Length() == 5 && frame[4] == 'O') {
      Queue(MakeNetBlock(WriteLetterFrame('K')));
      continue;
    }
    if (IsConnectRequest(frame)) {
      // What follows the request on this connection is the pushing board's and stays in the reader.
      // The board may be gone after the push: nothing of it is touched afterwards.
      if (const std::optional<NetControl> request = ReadControlFrame(frame))
        net.OfferPush(*this, request->station, request->port);
      return;
    }
    if (!net.ShareOpen && !IsPageSendFrame(frame)) continue;
    net.TakeBoardFrame(*this, Reader->TakeFrame());
  }
  // A sender waiting for the user's answer sends nothing meanwhile.
  if (AnswerWaits) return;
  const uint32_t silent = TickCount() - LastReceive;
  const auto interval = static_cast<uint32_t>(net.TimeOutSeconds);
  // A board keeps the connection alive every interval, whatever it does besides: one silent for three
  // has gone, and must not hold its place in the share.
  if (silent > 3000u * interval) {
    Connected = false;
    return;
  }
  if (silent <= 2000u * interval) return;
  for (const auto& other : net.Boards)
    if (other && other.get() != this && other->Address == Address) {
      Connected = false;
      return;
    }
  net.ErrorIndicator = true;
}

bool TNetClientData::ReceiveStandby(TNetF& net, bool& dropped) {
  dropped = false;
  if (PushWaits) return false;
  readLeft_ = ReadAllowance();
  for (int32_t handled = 0; handled < kBoardFramesPerTick; ++handled) {
    if (!Connected || !Reader) return false;
    // The connection is decided on as soon as a header shows that it carries more than control frames;
    // before the share opens, such frames are dropped instead.
    if (const std::optional<NetFrameHeader> pending = Reader->PendingHeader())
      if (pending->Type() != uint32_t(NetFrameType::Control) && net.ShareOpen) return true;
    NetSpan frame;
    if (!AdmitPage(net) || !NextFrame(&frame)) return false;
    if (!BoardRequestQueued) TakeFirstFrame(net, frame);
    net.Received = true;
    const NetFrameHeader header = NetFrameHeaderOf(frame);
    if (IsConnectRequest(frame)) {
      Reader->Unget();  // the caller reads it again
      return true;
    }
    if (header.Type() == uint32_t(NetFrameType::Control) && header.Length() == 5 && frame[4] == 'O') {
      Queue(MakeNetBlock(WriteLetterFrame('K')));
      continue;
    }
    if (!net.ShareOpen && !IsPageSendFrame(frame)) continue;
    if (header.Type() != uint32_t(NetFrameType::Control)) {
      Reader->Unget();
      return true;
    }
    const NetBlock block = MakeNetBlock(Reader->TakeFrame());
    if (block && net.DispatchFromBoard(*this, block)) {
      dropped = true;
      return false;
    }
  }
  return false;
}

int32_t TNetClientData::ReadAllowance() const {
  const std::optional<NetFrameHeader> pending = Reader ? Reader->PendingHeader() : std::nullopt;
  return pending && pending->Type() == uint32_t(NetFrameType::Control) && pending->Length() > kBoardControlMax
             ? kPageReadPerTick
             : kBoardReadPerTick;
}

void TNetClientData::TakeFirstFrame(TNetF& net, NetSpan frame) {
  BoardRequestQueued = true;
  TransferOnly = IsTransferFrame(frame) || IsConnectRequest(frame);
  if (net.SharesWith(*this))
    net.QueueBoardRequest(*this);
  else if (!TransferOnly)
    SendState = 0;  // waits for the share, and is answered its keep-alives meanwhile
}

bool TNetClientData::AdmitPage(TNetF& net) {
  const std::optional<NetFrameHeader> pending = Reader ? Reader->PendingHeader() : std::nullopt;
  if (PageComing || !pending || pending->Type() != uint32_t(NetFrameType::Control) ||
      pending->Length() <= kBoardControlMax)
    return true;
  switch (net.AdmitSentTransfer(*this, pending->Length())) {
    case TNetF::Admission::Wait:
      return false;
    case TNetF::Admission::Drop:
      Connected = false;
      return false;
    case TNetF::Admission::Read:
      break;
  }
  // Its silence while it waited for the answer counts for nothing.
  if (std::exchange(AnswerWaits, false)) LastReceive = TickCount();
  if (!Reader->ReceiveWhole()) {
    Connected = false;
    return false;
  }
  PageComing = true;
  return true;
}

bool TNetClientData::ReceiveFirstHeader() {
  readLeft_ = ReadAllowance();
  NetSpan frame;
  if (NextFrame(&frame)) {
    Reader->Unget();
    return true;
  }
  return Connected && Reader && Reader->PendingHeader().has_value();
}

int32_t TNetClientData::SendPending(bool& activity) {
  if (SendState < 1 || !Connected) return SendState;
  const int32_t r =
      SendQueue.SendAll([this](const SockPiece* pieces,
                               int32_t count) { return Sockets::SockSendGathered(Socket, pieces, count); },
                        activity);
  if (r < 1) return r;
  SendState = 0;
  return 0;
}

}  // namespace quillory
