// The two frame dispatchers of a share: what the server does with a frame from a joined board, and what
// a joined board does with a frame from its server. The sender of what a server takes is the
// connection it came on, never what the frame claims.
#include <charconv>
#include <utility>

#include "core/Msgbox.h"
#include "core/Procutil.h"
#include "net/Netf.h"

namespace quillory {

namespace {

constexpr uint32_t kStationBits = 0x7FF00000;
constexpr std::string_view kZoomQuery = "?Zoom.";

void ReportUnknownFrame(uint32_t type) {
  LogMessage("ﾈｯﾄﾜｰｸ通信ｴﾗｰ(受信コマンド不明)が発生しました。" + std::to_string(type));
}

bool IsAllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The only streams a joined board may send: the look of a changed part ("<path>!j") and its pointer
// picture ("?PointerData.<n>"). Board streams and ink come from the server alone.
bool BoardMaySendStream(NetSpan frame) {
  const std::optional<NetStream> stream = ReadStreamFrame(frame);
  if (!stream) return false;
  const std::string_view name = stream->name;
  constexpr std::string_view kPointer = "?PointerData.";
  if (name.starts_with(kPointer)) return IsAllDigits(name.substr(kPointer.size()));
  return name.size() > 2 && name.ends_with("!j") && name.find('!') == name.size() - 2;
}

}  // namespace

bool TNetF::TakeBoardFrame(TNetClientData& board, NetBytes bytes) {
  if (bytes.empty()) return false;
  const uint32_t type = NetFrameHeaderOf(bytes).Type();
  if (type == uint32_t(NetFrameType::StreamData) && !BoardMaySendStream(bytes)) return false;
  // The server makes a board's request for its snapshot itself; one sent over the connection would
  // have it write the whole board again for four bytes.
  if (type == uint32_t(NetFrameType::BoardRequest)) return false;
  if (type == uint32_t(NetFrameType::Journal)) {
    // The station is the connection's: a board cannot speak for another.
    uint32_t word;
    std::memcpy(&word, bytes.data() + 4, 4);
    word = (word & ~kStationBits) | (static_cast<uint32_t>(board.StationNumber) << 20 & kStationBits);
    std::memcpy(bytes.data() + 4, &word, 4);
  }
  const NetBlock block = MakeNetBlock(std::move(bytes));
  if (!block) return false;
  // Only frames the others can use travel on: journal packets and changed-part looks, never a type
  // nobody knows.
  if ((type == uint32_t(NetFrameType::Journal) || type == uint32_t(NetFrameType::StreamData)) &&
      NetFrameRelayed(*block))
    for (auto& other : Boards)
      if (other && other.get() != &board && SharesWith(*other)) other->Queue(block);
  ReceivedFrames.push_back({&board, block});
  return true;
}

bool TNetF::DispatchFromBoard(TNetClientData& board, const NetBlock& block) {
  const NetSpan frame(*block);
  const uint32_t type = NetFrameHeaderOf(frame).Type();
  switch (type) {
    case uint32_t(NetFrameType::Control): {
      if (frame.size() == 4) return true;  // the board leaves
      const std::optional<NetControl> control = ReadControlFrame(frame);
      if (!control) return false;
      switch (control->letter) {
        case 'O':
          board.Queue(MakeNetBlock(WriteLetterFrame('K')));
          return false;
        case 'P':
          // Pages come on a connection of their own; on a sharing connection the letter means nothing.
          if (!board.TransferOnly) return false;
          TakeSentPages(board.Address, {block, control->document}, board.Answered);
          return true;
        case 'R':
          // The asking connection reads one page and closes.
          if (const std::optional<NetBytes> page = sink_ ? sink_->CurrentPageDocument() : std::nullopt)
            if (const std::optional<NetBytes> frame = WritePageFrame(*page)) {
              board.Queue(MakeNetBlock(*frame));
              board.SendState = 1;
            }
          return false;
        case 'S':
          if (control->sendKind == 'P') TakeSentPages(board.Address, {block, control->document}, board.Answered);
          if (control->sendKind == 'O') TakeSentBoard(board.Address, {block, control->document}, board.Answered);
          return true;
        default:
          return false;
      }
    }
    case uint32_t(NetFrameType::BoardRequest):
      if (std::optional<NetBytes> snapshot = Shared->WriteSnapshot(board.StationNumber)) {
        board.Queue(MakeNetBlock(std::move(*snapshot)));
        board.SendState = 1;
      }
      return false;
    case uint32_t(NetFrameType::TextLines): {
      bool inStep = true;
      bool zoomAnswered = false;
      ForEachTextLine(frame, [&](std::string_view line) {
        // A board that asks for more streams than any board holds is out of step: it goes.
        if (!line.starts_with('?')) return inStep = board.Share.AddRequestedName(line);
        // Every "?Zoom." of one frame has the same answer: it goes out once.
        if (line.starts_with(kZoomQuery) && std::exchange(zoomAnswered, true)) return true;
        if (std::optional<NetBytes> answer = Shared->AnswerQuery(board.Share, line))
          board.Queue(MakeNetBlock(std::move(*answer)));
        return true;
      });
      return !inStep;
    }
    case uint32_t(NetFrameType::StreamData):
      Shared->ApplyStreamData(frame, true);
      return false;
    case uint32_t(NetFrameType::Snapshot):
      if (State == 9) {
        QueueTextFrame(ClientQueue, "?Zoom.");
        QueueTextFrame(ClientQueue, "?Pointer.");
        if (const std::optional<int32_t> station = Shared->ReadSnapshot(frame)) Station = *station;
      }
      return false;
    case uint32_t(NetFrameType::Journal):
      Shared->QueueJournalPacket(frame);
      return false;
    default:
      ReportUnknownFrame(type);
      return false;
  }
}

void TNetF::DispatchFromServer(NetSpan frame) {
  const uint32_t type = NetFrameHeaderOf(frame).Type();
  switch (type) {
    case uint32_t(NetFrameType::Control):
      if (frame.size() < 5) {
        StopSession();
      } else if (frame[4] == 'Q' && frame.size() == 5) {
        if (State == 9)
          ResetSharing();
        else if (State == 8)
          StopSession();
      }
      return;
    case uint32_t(NetFrameType::Refusal): {
      const std::optional<NetRefusal> refusal = ReadRefusalFrame(frame);
      if (refusal && refusal->passwordMismatch) {
        if (IsJoined()) {
          ShowInfoMessage("パスワードが一致しないため、接続出来ません。");
          StopSession();
        }
        return;
      }
      ShowErrorMessage(
          "接続先のアプリケーションのバージョンが異なるため接続出来ません。\r両方を最新版にアップデートしてか"
          "ら接続して下さい。");
      return;
    }
    case uint32_t(NetFrameType::StreamData):
      Shared->ApplyStreamData(frame, false);
      return;
    case uint32_t(NetFrameType::Snapshot):
      QueueTextFrame(ClientQueue, "?Zoom.");
      QueueTextFrame(ClientQueue, "?Pointer.");
      if (const std::optional<int32_t> station = Shared->ReadSnapshot(frame)) Station = *station;
      return;
    case uint32_t(NetFrameType::Journal):
      Shared->QueueJournalPacket(frame);
      return;
    default:
      ReportUnknownFrame(type);
      return;
  }
}

}  // namespace quillory
