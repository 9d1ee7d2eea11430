// The steps of a page transfer. Single-board jobs fail silently; list jobs count a board that fails as
// an error, write its line into the progress memo and go on with the next board.
#include "net/Sendmessage.h"

#include <charconv>

#include "core/Clock.h"
#include "net/Netf.h"

namespace quillory {

namespace {

// Splits "address:port" at its first colon; port 0 when it is no number.
std::pair<std::string, int32_t> SplitTarget(const std::string& entry) {
  const size_t colon = entry.find(':');
  if (colon == std::string::npos) return {entry, 0};
  int32_t port = 0;
  // from_chars leaves port untouched when it fails, so text that is no number, or one too large,
  // keeps the 0.
  std::from_chars(entry.data() + colon + 1, entry.data() + entry.size(), port);
  return {entry.substr(0, colon), port};
}

}  // namespace

TSendMessageData::TSendMessageData(std::string host, int32_t port, uint8_t startState)
    : Host(std::move(host)), Port(port), State(startState) {}

TSendMessageData::~TSendMessageData() { CloseSocket(); }

// Dropping the reader with the socket keeps half-read bytes of one board from being taken for the
// start of the next board's answer.
void TSendMessageData::CloseSocket() {
  Sockets::SockCloseIfOpen(Socket);
  Socket = -1;
  reader_.reset();
}

// Only starts the connection. The steps then poll SockIsWritable and measure their timeout from
// WaitStart.
void TSendMessageData::Connect() {
  CloseSocket();
  Socket = Sockets().SockConnect(Host, Port);
  WaitStart = TickCount();
}

// The caller checks that a target is left. TargetIndex then already points past the board in work,
// so it doubles as that board's number counted from 1.
void TSendMessageData::TakeNextTarget() {
  std::tie(Host, Port) = SplitTarget(TargetList[static_cast<size_t>(TargetIndex)]);
  ++TargetIndex;
}

// Fills SendBlock with the framed document and rewinds it. False means there is no sink, no
// document or no frame, and nothing has been changed.
bool TSendMessageData::PrepareDocument(TNetF& net) {
  NetTransferSink* sink = net.TransferSink();
  const bool page = State == 21 || OnePage;
  const std::optional<NetBytes> document = !sink  ? std::nullopt
                                           : page ? sink->CurrentPageDocument()
                                                  : sink->WholeBoardDocument();
  if (!document) return false;
  // State 21 sends a plain page frame. A list job sends 'O' when it is to replace and 'P'
  // otherwise, whether the document is one page or the whole board.
  const std::optional<NetBytes> frame =
      State == 21 ? WritePageFrame(*document) : WriteListSendFrame(Replace ? 'O' : 'P', *document);
  // A page or board too large for a frame is not sent.
  if (!frame) return false;
  SendBlock = *frame;
  SendOffset = 0;
  FrameLength = static_cast<int32_t>(SendBlock.size());
  return true;
}

// Returns 1 when the block is out, 0 when a rest remains for a later step, and -1 on failure.
// SendOffset carries the progress between calls.
int32_t TSendMessageData::SendSome() {
  const int32_t n = Sockets::SockSend(Socket, SendBlock.data() + SendOffset,
                                      static_cast<int32_t>(SendBlock.size()) - SendOffset);
  if (n < 0) return -1;
  SendOffset += n;
  return SendOffset == static_cast<int32_t>(SendBlock.size()) ? 1 : 0;
}

// Returns 1 with the page in received_, 0 to be called again, and -1 when the connection breaks or
// stays silent too long.
int32_t TSendMessageData::ReceivePage(TNetF& net) {
  if (!reader_) reader_ = std::make_unique<NetFrameReader>(net.Budget);
  for (;;) {
    NetSpan frame;
    bool arrived = false;
    const NetFrameReader::Result r = reader_->Step(
        [&](void* buffer, int32_t size) {
          const int32_t n = Sockets::SockReceive(Socket, buffer, size);
          arrived = arrived || n > 0;
          return n;
        },
        &frame);
    // Any bytes restart the wait, so a large page on a slow line does not time out as long as it
    // keeps arriving.
    if (arrived) WaitStart = TickCount();
    if (r == NetFrameReader::Result::Broken) return -1;
    if (r == NetFrameReader::Result::Waiting) return TickCount() - WaitStart > kTransferWaitMs ? -1 : 0;
    // Anything but the page (a keep-alive answer, another board's frame) is passed over.
    const std::optional<NetControl> control = ReadControlFrame(frame);
    if (control && control->letter == 'P') {
      // The document is copied because the frame is only a view of data obtained through the
      // reader, while the page is inserted in a later step.
      received_.assign(control->document.begin(), control->document.end());
      return 1;
    }
  }
}

// Returns 1 when the receiver refused the transfer, 0 while it is silent and -1 when the
// connection is gone. Other frames are passed over.
int32_t TSendMessageData::ReceiverVerdict(TNetF& net) {
  if (!reader_) reader_ = std::make_unique<NetFrameReader>(net.Budget);
  for (;;) {
    NetSpan frame;
    const NetFrameReader::Result r = reader_->Step(
        [&](void* buffer, int32_t size) { return Sockets::SockReceive(Socket, buffer, size); }, &frame);
    if (r == NetFrameReader::Result::Broken) return -1;
    if (r == NetFrameReader::Result::Waiting) return 0;
    if (ReadRefusalFrame(frame)) return 1;
  }
}

// Hands the page to the sink, then tells the sender that the connection may close. Without a sink
// the page is dropped, but the closing is the same.
void TSendMessageData::InsertReceived(TNetF& net) {
  if (NetTransferSink* sink = net.TransferSink()) sink->InsertReceivedPages(received_);
  received_.clear();
  SendBlock = WriteCloseFrame();
  SendOffset = 0;
  // The result is ignored: the page is already in, and the linger time counted from WaitStart ends
  // the job either way.
  SendSome();
  WaitStart = TickCount();
}

std::string TSendMessageData::Counted(const std::string& what) const {
  return std::to_string(TargetIndex) + " / " + std::to_string(TargetList.size()) + " 台目" + what;
}

int32_t TSendMessageData::Percent() const {
  const int32_t n = std::max<int32_t>(1, static_cast<int32_t>(TargetList.size()));
  // FrameLength is kept apart from SendBlock, which later holds the short close frame. It may be
  // 0, hence the test before dividing.
  const double sent = FrameLength > 0 ? static_cast<double>(SendOffset) / FrameLength : 0;
  // Each board gets an equal share of 100. With three boards and the second half sent, 33 * 0.5 +
  // 100 / 3 is 16.5 + 33, shown as 49.
  return static_cast<int32_t>((100 / n) * sent + (TargetIndex - 1) * 100 / n);
}

// Closes a list job: what did not fail counts as done. Only a send without errors is reported on
// as such; a fetch passes false even when all went well.
void TSendMessageData::Finish(TNetF& net, const char* kind, bool sending) {
  const int32_t all = static_cast<int32_t>(TargetList.size());
  const std::string summary = std::string(kind) + "終了 正常 " + std::to_string(all - Errors) + "台 エラー " +
                              std::to_string(Errors) + "台";
  net.ShowTransferProgress(*this, summary, 100);
  net.AppendTransferLine(*this, summary);
  net.TransferFinished(sending && Errors == 0);
}

// One short step of the job, chosen by the state's range. False tells the caller to discard the
// job, so a step that ends a job must return it; state 3 is a finished job and 4 a failed one.
bool TSendMessageData::Step(TNetF& net) {
  if (State >= 17 && State <= 20) return StepPush(net);
  if (State >= 21 && State <= 30) return StepSingle(net);
  if (State >= 31 && State <= 34) return StepListSend(net);
  if (State >= 36 && State <= 41) return StepListFetch(net);
  return State != 3 && State != 4;
}

bool TSendMessageData::StepSingle(TNetF& net) {
  const uint32_t waited = TickCount() - WaitStart;
  switch (State) {
    case 21:
      // The comma sets the state and yields false, which ends the job. The same form is used at
      // the other exits.
      if (!PrepareDocument(net)) return State = 4, false;
      // What the board sent to sends back (its reply button) comes without a question.
      net.ExpectPagesFrom(Host);
      Connect();
      State = 22;
      return true;
    case 25:
      SendBlock = WritePageRequestFrame();
      SendOffset = 0;
      FrameLength = static_cast<int32_t>(SendBlock.size());
      Connect();
      State = 26;
      return true;
    case 22:
    case 26:
      if (Sockets::SockIsWritable(Socket)) {
        // Sending and fetching share this wait: 22 goes on to 23 and 26 to 27.
        ++State;
        return true;
      }
      // A socket that could not be opened fails at once instead of using up the wait.
      if (Socket == -1 || waited > kTransferWaitMs) return State = 4, false;
      return true;
    case 23:
    case 27: {
      const int32_t r = SendSome();
      if (r < 0) return State = 4, false;
      if (r == 0) return true;
      // The wait starts anew here, for the page's arrival after a request or for the linger time
      // after a sent page.
      WaitStart = TickCount();
      if (State == 27) {
        SendBlock.clear();
        State = 28;
        return true;
      }
      SendBlock = WriteCloseFrame();
      SendOffset = 0;
      SendSome();
      State = 24;
      return true;
    }
    case 28: {
      const int32_t r = ReceivePage(net);
      if (r < 0) return State = 4, false;
      if (r > 0) State = 29;
      return true;
    }
    case 29:
      InsertReceived(net);
      State = 30;
      return true;
    default:  // 24, 30: the close frame has had its time
      if (waited <= kTransferLingerMs) return true;
      CloseSocket();
      return State = 3, false;
  }
}

bool TSendMessageData::StepListSend(TNetF& net) {
  // Taken before the switch, so in state 31 this still names the previous board; the error line
  // there builds the name again from the new target.
  const std::string where = " " + Host + ":" + std::to_string(Port);
  switch (State) {
    case 31:
      if (TargetIndex >= static_cast<int32_t>(TargetList.size())) {
        // The state is set before Finish, because the progress caption reads "finished" from state
        // 35.
        State = 35;
        Finish(net, "送信", true);
        return false;
      }
      TakeNextTarget();
      if (!PrepareDocument(net)) {
        ++Errors;
        net.AppendTransferLine(*this, Counted("送信 送信エラー " + Host + ":" + std::to_string(Port)));
        // The state stays 31, so the next step goes on with the next board.
        return true;
      }
      net.ExpectPagesFrom(Host);
      Connect();
      State = 32;
      return true;
    case 32:
      net.ShowTransferProgress(*this, Counted("送信 接続待ち"), -1);
      if (Sockets::SockIsWritable(Socket)) {
        State = 33;
      } else if (TickCount() - WaitStart > kTransferWaitMs) {
        CloseSocket();
        net.AppendTransferLine(*this, Counted("送信 接続タイムアウトエラー" + where));
        ++Errors;
        State = 31;
      }
      return true;
    case 33: {
      net.ShowTransferProgress(*this, Counted("送信 送信中"), Percent());
      // A refusal is looked for before each piece, so the rest of a large document is not sent in
      // vain. A broken connection is left for SendSome to report.
      const int32_t r = ReceiverVerdict(net) > 0 ? -1 : SendSome();
      if (r < 0) {
        CloseSocket();
        net.AppendTransferLine(*this, Counted("送信 送信エラー" + where));
        ++Errors;
        State = 31;
      } else if (r > 0) {
        SendBlock = WriteCloseFrame();
        // Rewinding SendOffset is needed for the new block; the old offset would point past the
        // end of the short close frame.
        SendOffset = 0;
        SendSome();
        WaitStart = TickCount();
        State = 34;
      }
      return true;
    }
    default: {  // 34
      // The document is out, but the receiver may still refuse it, which turns this board into an
      // error.
      const int32_t verdict = ReceiverVerdict(net);
      if (verdict > 0) {
        CloseSocket();
        net.AppendTransferLine(*this, Counted("送信 送信エラー" + where));
        ++Errors;
        State = 31;
        return true;
      }
      const uint32_t waited = TickCount() - WaitStart;
      // The connection stays open for the linger time at least. After that a board that has closed
      // it counts as served, while one that is still silent is given until kTransferVerdictMs to
      // refuse.
      if (waited <= kTransferLingerMs || (verdict == 0 && waited <= kTransferVerdictMs)) return true;
      net.ShowTransferProgress(*this, Counted("送信終了"), -1);
      net.AppendTransferLine(*this, Counted("送信終了"));
      CloseSocket();
      State = 31;
      return true;
    }
  }
}

bool TSendMessageData::StepListFetch(TNetF& net) {
  const std::string where = " " + Host + ":" + std::to_string(Port);
  switch (State) {
    case 36:
      if (TargetIndex >= static_cast<int32_t>(TargetList.size())) {
        // As in the send list, the state comes first so that the caption shows the end; 42 is the
        // fetch list's counterpart of 35.
        State = 42;
        Finish(net, "受信", false);
        return false;
      }
      SendBlock = WritePageRequestFrame();
      SendOffset = 0;
      FrameLength = static_cast<int32_t>(SendBlock.size());
      // The request is the same for each board, so only the target changes between rounds.
      TakeNextTarget();
      Connect();
      State = 37;
      return true;
    case 37:
      net.ShowTransferProgress(*this, Counted("受信 接続待ち"), -1);
      if (Sockets::SockIsWritable(Socket)) {
        State = 38;
      } else if (TickCount() - WaitStart > kTransferWaitMs) {
        CloseSocket();
        net.AppendTransferLine(*this, Counted("受信 接続タイムアウトエラー" + where));
        ++Errors;
        State = 36;
      }
      return true;
    case 38: {
      net.ShowTransferProgress(*this, Counted("受信 受信中"), Percent());
      const int32_t r = SendSome();
      if (r < 0) {
        CloseSocket();
        net.AppendTransferLine(*this, Counted("受信 受信エラー" + where));
        ++Errors;
        State = 36;
      } else if (r > 0) {
        SendBlock.clear();
        // The request is out; from here the wait measures the board's silence until its page
        // arrives.
        WaitStart = TickCount();
        State = 39;
      }
      return true;
    }
    case 39: {
      const int32_t r = ReceivePage(net);
      if (r < 0) {
        CloseSocket();
        return State = 4, false;
      }
      if (r > 0) State = 40;
      return true;
    }
    case 40:
      InsertReceived(net);
      State = 41;
      return true;
    default:  // 41
      // Gives the close frame time to leave before the socket is closed and the next board is
      // taken.
      if (TickCount() - WaitStart <= kTransferLingerMs) return true;
      net.ShowTransferProgress(*this, Counted("送信終了"), -1);
      net.AppendTransferLine(*this, Counted("送信終了"));
      CloseSocket();
      State = 36;
      return true;
  }
}

// Chooses the port, starts the connection and sets the next state: 18 to wait for it, or 20 to
// pause when the ports are used up.
void TSendMessageData::ConnectPush(TNetF& net) {
  CloseSocket();
  WaitStart = TickCount();
  // A board pushed to without a known port is tried on the first sharing port twice, then the next two.
  if (Port >= -4 && Port <= -1) {
    // Port -1 and -2 both give index 0, -3 gives 1 and -4 gives 2. At -5 the range is left and the
    // pause follows.
    reachedPort_ = net.SharingPorts[static_cast<size_t>(std::max(0, -Port - 2))];
  } else if (Port < 1) {
    State = 20;
    return;
  } else {
    reachedPort_ = Port;
  }
  Socket = Sockets().SockConnect(Host, reachedPort_);
  State = 18;
}

// Turns the reached connection into a board of this share. False means the request did not go out
// whole; the socket then still belongs to the job and the caller closes it.
bool TSendMessageData::HandOver(TNetF& net) {
  size_t slot = 0;
  while (slot < net.Boards.size() && net.Boards[slot]) ++slot;
  // The first free slot decides the station number: with slots 0 and 1 taken the board gets slot 2
  // and number 3. The request announces that number, so it must match the StationNumber set below.
  const NetBytes request = WriteConnectRequestFrame(static_cast<int32_t>(slot) + 1, reachedPort_);
  if (Sockets::SockSend(Socket, request.data(), static_cast<int32_t>(request.size())) !=
      static_cast<int32_t>(request.size()))
    return false;
  Port = reachedPort_;
  // The socket changes owner here. The job keeps -1, so its own CloseSocket and destructor no
  // longer reach the live connection.
  auto board = std::make_unique<TNetClientData>(std::exchange(Socket, -1), net.Budget);
  reader_.reset();
  board->Address = Host;
  board->Port = Port;
  board->Invited = true;
  board->AcceptTime = board->LastReceive = TickCount();
  // An earlier connection of the same board that broke or fell silent gives way to this one.
  const uint32_t silentAfter = 2000u * static_cast<uint32_t>(net.TimeOutSeconds);
  for (size_t i = 0; i < net.Boards.size(); ++i) {
    // The new board is not in the list yet and its slot is skipped, so it cannot be taken for its
    // own predecessor.
    const TNetClientData* other = net.Boards[i].get();
    if (i != slot && other && other->Address == Host &&
        (!other->Connected || TickCount() - other->LastReceive >= silentAfter))
      net.FreeBoard(i);
  }
  board->StationNumber = static_cast<int32_t>(slot) + 1;
  if (slot < net.Boards.size())
    net.Boards[slot] = std::move(board);
  else
    net.Boards.push_back(std::move(board));
  net.BoardsJoined = true;
  return true;
}

bool TSendMessageData::StepPush(TNetF& net) {
  switch (State) {
    case 17:
      // Pushing this board is the user's start of its share.
      net.OpenShare();
      if (TargetIndex < static_cast<int32_t>(TargetList.size())) {
        // Sharing is reset only at the first target; doing it again later would disturb the boards
        // this job has already joined.
        if (TargetIndex == 0 && !net.IsServing()) net.ResetSharing();
        TakeNextTarget();
      } else if (!net.IsServing()) {
        net.ResetSharing();
      }
      ConnectPush(net);
      return true;
    case 18:
      if (Sockets::SockIsWritable(Socket)) {
        State = 19;
      } else if (TickCount() - WaitStart > kPushWaitMs) {
        CloseSocket();
        // A negative port is a place in the search, so counting down moves on to the next
        // candidate. A known port stays as it is.
        if (Port < 1) --Port;
        State = 17;
      }
      return true;
    case 19:
      if (!HandOver(net)) {
        CloseSocket();
        // A known port that accepts the connection but not the request ends the job; in a search
        // the next candidate gets its turn.
        if (Port >= 1) return State = 4, false;
        --Port;
        State = 17;
        return true;
      }
      if (TargetList.empty()) return State = 3, false;
      net.ShowTransferProgress(*this, Counted("送信終了"), -1);
      net.AppendTransferLine(*this, Counted("送信終了"));
      if (TargetIndex < static_cast<int32_t>(TargetList.size())) {
        // The next board is connected from here directly, without passing through state 17 and its
        // opening and resetting of the share.
        TakeNextTarget();
        ConnectPush(net);
        return true;
      }
      Finish(net, "送信", true);
      return State = 3, false;
    default:  // 20: every port tried; again after a pause
      // ConnectPush set WaitStart before it found no port left, so the pause runs from there. The
      // search then starts over at -1.
      if (TickCount() - WaitStart <= kPushWaitMs) return true;
      if (Port < 0) Port = -1;
      State = 17;
      return true;
  }
}

// Only queues the job; StepTransfers makes the connection. A port of -1 starts the search through
// the sharing ports.
void TNetF::PushBoard(const std::string& address, int32_t port) {
  Transfers.push_back(std::make_unique<TSendMessageData>(address, port, 17));
}

// Here state 31 starts a send list and 36 a fetch list. The memo and end flags are cleared first,
// so the panel shows nothing of the previous transfer.
void TNetF::StartListTransfer(uint8_t state, std::vector<std::string> targets, bool onePage, bool replace) {
  auto job = std::make_unique<TSendMessageData>("", 0, state);
  job->TargetList = std::move(targets);
  job->OnePage = onePage;
  job->Replace = replace;
  job->StartTime = TickCount();
  TransferMemo.clear();
  TransferEnded = false;
  TransferDoneWithoutErrors = false;
  // Must come before the job is moved into the list, and after StartTime is set, which the
  // caption's elapsed time needs.
  ShowTransferProgress(*job, "送信開始", 0);
  Transfers.push_back(std::move(job));
}

void TNetF::TransferWithSelected(bool fetch) {
  // With no rows there is no entry to index.
  if (rows_.empty()) return;
  const NetServerRecord& record = rows_[static_cast<size_t>(SelectedEntry())].record;
  Transfers.push_back(
      std::make_unique<TSendMessageData>(record.AddressText(), record.Port(), fetch ? 25 : 21));
}

// The result points into rows_, so it must not be kept across a change of that list.
std::vector<const NetServerRow*> TNetF::SendListRows() const {
  std::vector<const NetServerRow*> listed;
  for (const NetServerRow& row : rows_)
    if (row.key == "S" && row.record.bytes[serverrecord::kMode] == 'S') listed.push_back(&row);
  return listed;
}

// With details, the link name, host name, address and port are joined; without, the first of the
// three texts that is not blank is used.
std::string TNetF::SendListCaption(const NetServerRecord& record, bool details) {
  const auto trim = [](std::string text) {
    // For a text of blanks only, find_first_not_of returns npos, and min cuts that to the length
    // so that all of it is erased.
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  if (details) {
    std::string caption = trim(record.LinkName());
    caption = trim(caption + " " + record.HostNameUtf8());
    caption = trim(caption + " " + record.AddressText());
    return caption + ":" + std::to_string(record.Port());
  }
  for (std::string text : {record.LinkName(), record.HostNameUtf8(), record.AddressText()})
    if (!trim(text).empty()) return trim(text);
  return {};
}

void TNetF::StepTransfers() {
  // A flush inside a step polls the server again; the outer pass finishes the list.
  if (steppingTransfers_) return;
  // Dropped jobs go only here, after the nested call has been turned away, so a job is not
  // destroyed while its own step is running.
  std::erase_if(Transfers, [](const auto& job) { return job->Dropped; });
  steppingTransfers_ = true;
  struct Stepped {
    // The destructor clears the flag even when a step throws; left set, it would stop all further
    // transfers.
    bool& flag;
    ~Stepped() { flag = false; }
  } stepped{steppingTransfers_};
  // Walking from the end, an erase moves only jobs already visited, and a job added by a step
  // waits for the next pass.
  for (size_t i = Transfers.size(); i-- > 0;)
    if (!Transfers[i]->Step(*this)) Transfers.erase(Transfers.begin() + static_cast<ptrdiff_t>(i));
}

namespace {

std::string Elapsed(const TSendMessageData& job) {
  return "経過時間 " + std::to_string((TickCount() - job.StartTime) / 1000) + "秒";
}

}  // namespace

// An empty text keeps the label and a negative percent keeps the bar, so waiting steps can pass -1
// without setting it back.
void TNetF::ShowTransferProgress(const TSendMessageData& job, const std::string& text, int32_t percent) {
  const bool finished = job.State == 35 || job.State == 42;
  TransferCaption = (finished ? "送信終了 " : "送信 ") + Elapsed(job);
  if (!text.empty()) TransferLabel = text;
  if (percent >= 0) TransferPercent = percent;
}

void TNetF::AppendTransferLine(const TSendMessageData& job, const std::string& text) {
  TransferMemo.push_back(text + " " + Elapsed(job));
}

void TNetF::TransferFinished(bool withoutErrors) {
  TransferEnded = true;
  // Only ever sets the flag. A failed transfer leaves it alone, which is why starting a transfer
  // has to clear it.
  if (withoutErrors) TransferDoneWithoutErrors = true;
}

}  // namespace quillory
