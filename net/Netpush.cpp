// Connections entering and leaving a share: accepting boards, the connection to the server, following
// a board that pushes itself, and the queues the shared data sends through.
#include <arpa/inet.h>

#include <algorithm>

#include "core/Clock.h"
#include "core/Progress.h"
#include "net/Netf.h"

namespace quillory {

void TNetF::AcceptBoard() {
  for (int32_t i = 0; i < kAcceptsPerTick; ++i) {
    const int sock = sockets_.SockAccept();
    if (sock == -1) return;
    TakeConnection(sock, sockets_.SockLastAcceptedAddress());
  }
}

void TNetF::TakeConnection(int socket, const std::string& address) {
  in_addr peer{};
  // Only boards of the networks this machine is attached to may share with it or send it pages.
  if ((State != 4 && State != 9) || inet_pton(AF_INET, address.c_str(), &peer) != 1 ||
      !IsOnAttachedNetwork(peer.s_addr)) {
    Sockets::SockClose(socket);
    return;
  }
  // Idle connections must not keep a real board out: the one that had the longest to speak goes.
  if (PendingBoards.size() >= kPendingBoardsMax) PendingBoards.erase(PendingBoards.begin());
  auto board = std::make_unique<TNetClientData>(socket, Budget);
  board->Address = address;
  board->Port = SharingPort;
  PendingBoards.push_back(std::move(board));
}

void TNetF::PollPendingBoards() {
  if (State != 4 && State != 9) {
    PendingBoards.clear();
    return;
  }
  const uint32_t now = TickCount();
  for (size_t i = 0; i < PendingBoards.size();) {
    TNetClientData& board = *PendingBoards[i];
    const bool begun = board.ReceiveFirstHeader();
    if (!begun && board.Connected && now - board.AcceptTime <= kFirstFrameTimeOutMs) {
      ++i;
      continue;
    }
    std::unique_ptr<TNetClientData> taken = std::move(PendingBoards[i]);
    PendingBoards.erase(PendingBoards.begin() + static_cast<std::ptrdiff_t>(i));
    if (begun) JoinPendingBoard(std::move(taken));
  }
}

void TNetF::JoinPendingBoard(std::unique_ptr<TNetClientData> board) {
  const auto joined = std::count_if(Boards.begin(), Boards.end(), [](const auto& b) { return b != nullptr; });
  const auto fromAddress = std::count_if(Boards.begin(), Boards.end(), [&](const auto& b) {
    return b != nullptr && b->Address == board->Address;
  });
  const std::optional<NetFrameHeader> first = board->Reader ? board->Reader->PendingHeader() : std::nullopt;
  const bool sendsPages =
      first && first->Type() == uint32_t(NetFrameType::Control) && first->Length() > kBoardControlMax;
  const bool refused = Consent.Of(SenderOf(board->Address)) == NetConsent::Refused;
  // The user said no to that sender, or stopped its board in this share: it is told to quit as a board
  // the user stops is, so that it does not come back. A stopped board's machine may still send pages.
  if (refused || (StoppedAddress(board->Address) && !sendsPages)) {
    if (refused) LogDropped(board->Address);
    const NetBytes quit = WriteLetterFrame('Q');
    Sockets::SockSend(board->Socket, quit.data(), static_cast<int32_t>(quit.size()));
    return;
  }
  if (joined >= joinedBoardsLimit_) NoteTurnedAway(board->Address);
  // The share is full, or full for that machine: the connection closes without a word, so that the
  // board tries again later as after any lost connection, and joins once there is room.
  if (joined >= joinedBoardsLimit_ || fromAddress >= boardsPerAddress_) return;
  BoardsJoined = true;
  const auto empty = std::find(Boards.begin(), Boards.end(), nullptr);
  board->StationNumber = static_cast<int32_t>(empty - Boards.begin()) + 1;
  if (empty != Boards.end())
    *empty = std::move(board);
  else
    Boards.push_back(std::move(board));
}

void TNetF::NoteTurnedAway(const std::string& address) {
  const uint32_t now = TickCount();
  std::erase_if(turnedAway_, [now](const auto& entry) { return now - entry.second > kTurnedAwayShownMs; });
  if (turnedAway_.size() < kTurnedAwayKept || turnedAway_.count(address)) turnedAway_[address] = now;
}

std::string TNetF::ShareFullText() const {
  if (!IsServing()) return {};
  const auto joined = std::count_if(Boards.begin(), Boards.end(), [](const auto& b) { return b != nullptr; });
  if (joined < joinedBoardsLimit_) return {};
  const uint32_t now = TickCount();
  std::vector<std::string> waiting;
  for (const auto& [address, when] : turnedAway_)
    if (now - when <= kTurnedAwayShownMs) waiting.push_back(address);
  std::sort(waiting.begin(), waiting.end());
  std::string text = "満員です (" + std::to_string(joined) + " 台が接続中)。";
  if (!waiting.empty()) {
    text += "入れずに待っているボード: " + std::to_string(waiting.size()) + " 台 (";
    for (size_t i = 0; i < std::min<size_t>(waiting.size(), 3); ++i) text += (i ? ", " : "") + waiting[i];
    text += waiting.size() > 3 ? " ほか)。" : ")。";
  }
  return text +
         "一覧のボードを選んで「接続終了」を押すと、"
         "そのボードのアドレスからはこの共有が終わるまで入れません。";
}

void TNetF::SetClientConnection(bool on, const std::string& address, int32_t port) {
  if (sockets_.SockClientIsOpen() == on) return;
  if (on)
    sockets_.SockClientConnect(address, port);
  else
    sockets_.SockClientClose();
}

void TNetF::FreeBoard(size_t slot) {
  TNetClientData* board = Boards[slot].get();
  std::erase_if(ReceivedFrames, [board](const ReceivedFrame& f) { return f.board == board; });
  Boards[slot].reset();
  if (State == 4)
    BoardsJoined = std::any_of(Boards.begin(), Boards.end(), [](const auto& b) { return b != nullptr; });
}

void TNetF::JoinByPush(TNetClientData* from, int32_t station, int32_t port) {
  if (State != 4 && State != 9) return;
  std::unique_ptr<TNetClientData> taken;
  for (auto& slot : Boards)
    if (slot.get() == from) taken = std::move(slot);
  if (!taken) return;
  if (State == 4) {
    QueueQuitToBoards();
    Flush(
        "ﾈｯﾄﾜｰｸ切断中",
        [this] {
          for (auto& board : Boards)
            if (board && board->Connected) board->SendPending(Sent);
        },
        [this] {
          return std::none_of(Boards.begin(), Boards.end(),
                              [](const auto& b) { return b && b->Connected && !b->SendQueue.Empty(); });
        });
  } else {
    FlushClient(false);
  }
  RemoveShareInfoFile();
  joinPath_.clear();
  Station = station;
  BoardsJoined = true;
  State = 0;
  ClientQueue.Clear();
  // The bytes that followed the request on this connection are the pushing board's first frames.
  const int sock = taken->ReleaseSocket();
  ClientReader = std::move(taken->Reader);
  JoinedAddress = taken->Address;
  JoinedPort = port;
  GlobalRecord.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize, JoinedAddress);
  GlobalRecord.SetInt(serverrecord::kPort, port);
  taken.reset();
  FreeAllBoards();
  DeferredStreams.clear();
  fragments_ = NetFragmentList{};
  FreeJournalParts();
  CreateJournalParts();
  State = 9;
  sockets_.SockClientAdopt(sock);
  LastReceive = LastKeepAlive = TickCount();
}

bool TNetF::PollJoinedByPush() {
  for (size_t i = 0; i < Boards.size(); ++i) {
    TNetClientData* board = Boards[i].get();
    if (!board) continue;
    if (!board->Connected) {
      FreeBoard(i);
      continue;
    }
    board->SendPending(Sent);
    bool dropped = false;
    if (!board->ReceiveStandby(*this, dropped)) {
      if (dropped) FreeBoard(i);
      continue;
    }
    NetSpan frame;
    if (board->Reader->Next(&frame) == NetFrameReader::Result::Frame) {
      const NetFrameHeader header = NetFrameHeaderOf(frame);
      if (header.Type() == uint32_t(NetFrameType::Control) && header.Length() > 15 && frame[4] == 'C') {
        if (const std::optional<NetControl> request = ReadControlFrame(frame))
          OfferPush(*board, request->station, request->port);
        return true;
      }
      board->Reader->Unget();
    }
    RestartServingFor(board);
    return true;
  }
  return false;
}

void TNetF::RequestSnapshotsForAll() {
  for (auto& board : Boards)
    if (board && SharesWith(*board)) board->BoardRequestQueued = false;
}

void TNetF::QueueBoardRequest(TNetClientData& board) {
  if (NetBlock request = MakeNetBlock(WriteBoardRequestFrame()))
    ReceivedFrames.push_back({&board, std::move(request)});
}

void TNetF::OpenShare() {
  if (ShareOpen) return;
  ShareOpen = true;
  // Boards whose first frame came while the share was closed have waited for their snapshots since.
  for (auto& board : Boards) {
    if (!board || !board->BoardRequestQueued || !SharesWith(*board)) continue;
    board->SendState = -1;  // held again until its snapshot
    QueueBoardRequest(*board);
  }
}

void TNetF::QueueToAllBoards(NetBytes frame) {
  const NetBlock block = MakeNetBlock(std::move(frame));
  if (!block) return;
  for (auto& board : Boards)
    if (board && SharesWith(*board)) board->Queue(block);
}

void TNetF::QueueToServer(NetBytes frame) { ClientQueue.Push(MakeNetBlock(std::move(frame))); }

void TNetF::QueueTextFrame(NetBlockQueue& queue, const std::string& text) {
  if (std::optional<NetBytes> frame = WriteTextFrame(text)) queue.Push(MakeNetBlock(std::move(*frame)));
}

void TNetF::QueueChangedPart(TObj& part) { Shared->QueueChangedPart(part); }

void TNetF::RemoveChangedPart(TObj& part) { Shared->RemoveChangedPart(part); }

}  // namespace quillory
