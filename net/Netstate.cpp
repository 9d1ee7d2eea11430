// The sharing state machine of `TNetF`: starting, serving on the first free port, joining and
// reconnecting, the two polls of every tick, stopping and resetting, the status word and the input hold.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Clock.h"
#include "core/Msgbox.h"
#include "core/Procutil.h"
#include "core/Progress.h"
#include "journal/Recobj.h"
#include "journal/Services.h"
#include "net/Netf.h"
#include "shell/Services.h"
#include "whiteboard/Boardsettings.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

constexpr int32_t kPortTries = 6;  // port 0 three times, then ports 1 to 3
constexpr uint32_t kPortTryIntervalMs = 1000;
constexpr uint32_t kConnectTimeOutMs = 5000;
constexpr uint32_t kStatusIntervalMs = 200;
constexpr int32_t kFlushPasses = 1000;
constexpr int32_t kFlushProgressFrom = 100;
constexpr uint8_t kDeferredStreamByte = 0x60;  // type 6 below 16 MiB: applied after the tick's receiving

TRecObjData* JournalDataOf(TObj* part) {
  return part ? dynamic_cast<TRecObjData*>(part->kindData.get()) : nullptr;
}

// Marks the form as inside a network poll or a flush while it lives: no question is asked there.
class PollScope {
 public:
  explicit PollScope(int32_t& depth) : depth_(depth) { ++depth_; }
  ~PollScope() { --depth_; }
  PollScope(const PollScope&) = delete;
  PollScope& operator=(const PollScope&) = delete;

 private:
  int32_t& depth_;
};

// A server poll step this long, or this long between two polls, is written to the standard error: a
// keep-alive waits that long for its answer.
constexpr int64_t kSlowStepNs = 100'000'000;
constexpr int64_t kSlowGapNs = 500'000'000;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The steps of one server poll, named as they begin; when the poll ends, its longest step and the time
// since the poll before (counted while boards may be connected) are written out if either is slow.
// Costs two clock reads a step otherwise.
class PollSteps {
 public:
  PollSteps(int64_t& lastEnd, bool connected)
      : lastEnd_(lastEnd), connected_(connected), begin_(SteadyNs()), stepBegin_(begin_) {}
  ~PollSteps() {
    Begin(nullptr);
    const int64_t gap = lastEnd_ != 0 && connected_ ? begin_ - lastEnd_ : 0;
    lastEnd_ = SteadyNs();
    if (longestNs_ >= kSlowStepNs || gap >= kSlowGapNs)
      std::fprintf(stderr, "net: slow tick: step %s took %lld ms; %lld ms since the tick before\n",
                   longest_ ? longest_ : "-", static_cast<long long>(longestNs_ / 1'000'000),
                   static_cast<long long>(gap / 1'000'000));
  }
  PollSteps(const PollSteps&) = delete;
  PollSteps& operator=(const PollSteps&) = delete;
  // Ends the step running and begins `name` (none: the poll ends).
  void Begin(const char* name) {
    const int64_t now = SteadyNs();
    if (step_ && now - stepBegin_ > longestNs_) {
      longestNs_ = now - stepBegin_;
      longest_ = step_;
    }
    step_ = name;
    stepBegin_ = now;
  }

 private:
  int64_t& lastEnd_;
  bool connected_;
  int64_t begin_;
  int64_t stepBegin_;
  const char* step_ = nullptr;
  const char* longest_ = nullptr;
  int64_t longestNs_ = 0;
};

// One activity counter step: 1, 2, 3, 1 ... while active; after activity it runs on to 3 and falls to 0.
void StepActivity(int32_t& counter, bool& flag) {
  if (flag)
    counter = counter >= 3 ? 1 : counter + 1;
  else if (counter != 0)
    counter = counter >= 3 ? 0 : counter + 1;
  flag = false;
}

}  // namespace

void TNetF::TakeSettings(const BoardSettings& settings) {
  ServeAtStart = settings.NetStartService;
  JoinAtStart = settings.NetConnectAtStart;
  AutoReconnect = !settings.NetNoReconnect;
  TimeOutSeconds = std::max(1, settings.CheckTimeout);
  HoldSetting = settings.UpdatePause;
  SendBackground = !settings.NetNoBackground;
  BackgroundInterval = settings.BackgroundInterval;
  SharingPorts = settings.NetPorts;
  LinkNameSetting = settings.LinkName;
  ListLinkName = !settings.NetNotListed;
  WriteShareInfo = settings.NetShareFile;
  HideRunErrors = settings.SilenceScriptErrors;
  SendPanelOptions = settings.SendPanelOptions;
}

void TNetF::SleepMs(uint32_t ms) {
  if (Sleeper) {
    Sleeper(ms);
    return;
  }
  const timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

// --- Start ---

void TNetF::Start(TObj* root, const std::string& documentPath, bool newBoard) {
  if (const TKRExeDM* engine = ExeDM()) TakeSettings(engine->Settings);
  Root = root;
  State = 0;
  Station = 0;
  ShareOpen = false;
  ClientReader.reset();
  GlobalRecord = NetServerRecord{};
  FillServerRecord();
  CreateJournalParts();
  sharePath_ = ShareInfoPath(documentPath, ShellService().DataFolder());
  if (!newBoard && access(sharePath_.c_str(), F_OK) == 0 && ReadShareInfoFile(sharePath_)) {
    State = 5;
    return;
  }
  if (JoinAtStart) {
    if (IsJoined()) StopSession();
    const std::string link = LinkNameSetting.substr(0, 1024);
    const size_t colon = link.find(':');
    // Without an address the user chooses in the sharing panel, which starts the share by itself
    // after its countdown.
    if (colon == std::string::npos) {
      AutoStart = true;
      AutoStartTime = TickCount();
      ShowSharingDialog();
      return;
    }
    NetServerRecord record;
    record.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize,
                   link.substr(0, std::min<size_t>(colon, 256)));
    record.SetInt(serverrecord::kPort, std::atoi(link.c_str() + colon + 1));
    JoinServer(record);
    return;
  }
  if (ServeAtStart) {
    WriteShareInfoFile(sharePath_);
    State = 2;
  }
}

// --- State step ---

void TNetF::StepSharingState() {
  switch (State) {
    case 2:
      if (sink_) sink_->PrepareQuestions();
      State = 3;
      TryIndex = -1;
      TryTime = TickCount();
      break;
    case 3:
      StepTryPorts();
      break;
    case 5:
      ConnectTime = TickCount();
      sockets_.SockClientClose();
      JoinedAddress = GlobalRecord.AddressText();
      JoinedPort = GlobalRecord.Port();
      SetClientConnection(true, JoinedAddress, JoinedPort);
      State = 6;
      break;
    case 6:
    case 7:
      StepConnecting();
      break;
    default:
      break;
  }
  if (State == 1) RemoveShareInfoFile();
}

void TNetF::StepTryPorts() {
  if (!sockets_.SockIsListening() && (TryIndex == -1 || TickCount() - TryTime > kPortTryIntervalMs)) {
    if (++TryIndex >= kPortTries) {
      State = 1;
      if (!HideRunErrors) {
        LogMessage("ネットワークのポート番号の空きが見つかりません。");
        LogMessage("ネットワーク共有の開始に失敗しました。");
      }
      return;
    }
    TryTime = TickCount();
    SharingPort = SharingPorts[static_cast<size_t>(TryIndex < 3 ? 0 : TryIndex - 2)];
    // The datagram port must be ours too: discovery answers and page fragments come in on it.
    if (OpenSharingDatagramSocket()) sockets_.SockListen(SharingPort);
    if (!sockets_.SockIsListening()) TryTime = TickCount();
  }
  if (!sockets_.SockIsListening()) return;
  ListenTime = TickCount();
  FillServerRecord();
  GlobalRecord.SetInt(serverrecord::kPort, SharingPort);
  GlobalRecord.UpdateChecksum();
  RewriteShareInfoFile();
  CloseReplySocket();
  State = 4;
  BoardsJoined = false;
  if (Root) Root->EnsurePageIds();
  AnnounceAddress();
}

void TNetF::StepConnecting() {
  const uint32_t now = TickCount();
  if (sockets_.SockClientIsConnected()) {
    ClientQueue.Clear();
    ClientReader = std::make_unique<NetFrameReader>(Budget);
    JournalService().ClearUndoJournal();
    State = 8;
    LastReceive = LastKeepAlive = now;
    QueueTextFrame(ClientQueue, "?HostName." + HostName);
    return;
  }
  if (now - ConnectTime <= kConnectTimeOutMs) return;
  if (!joinPath_.empty()) unlink(joinPath_.c_str());  // the file named a server that is gone
  if (HoldsShareInfoFile()) {
    // This board wrote the file it joined through: it serves in its place.
    const std::string path = ownFilePath_;
    RemoveShareInfoFile();
    GlobalRecord = NetServerRecord{};
    FillServerRecord();
    WriteShareInfoFile(path);
    joinPath_.clear();
    State = 2;
    return;
  }
  joinPath_.clear();
  ConnectTime = now;
  SetClientConnection(false, {}, 0);
  SetClientConnection(true, JoinedAddress, JoinedPort);
  State = 7;
  ErrorIndicator = true;
}

// --- Polls ---

void TNetF::PollServer() {
  PollSteps steps(lastPollEnd_, State == 4 || State == 9);
  steps.Begin("questions");
  PostQuestions();
  const PollScope scope(pollDepth_);
  steps.Begin("accept");
  AcceptBoard();
  steps.Begin("pending");
  PollPendingBoards();
  steps.Begin("transfers");
  StepTransfers();
  steps.Begin("datagrams");
  try {
    PollDatagrams();
  } catch (const std::exception&) {
    ShowErrorMessage("ネットワークのエラー(5)が発生しました。");
    State = 1;
  }
  if (State != 4) return;
  steps.Begin("boards");
  try {
    for (size_t i = 0; i < Boards.size(); ++i) {
      TNetClientData* board = Boards[i].get();
      if (!board) continue;
      if (board->Connected) {
        // A board the user stopped is heard no more while its quit goes out.
        if (board->Stopped) continue;
        board->ReceiveServing(*this);
        if (State != 4) return;
      } else {
        // A peer that closed or broke its connection goes at once; the share goes on.
        FreeBoard(i);
      }
    }
    steps.Begin("send");
    for (auto& board : Boards)
      if (board) board->SendPending(Sent);
    DropOverfullBoards();
  } catch (const std::exception&) {
    ShowErrorMessage("ネットワークのエラー(6)が発生しました。");
    State = 1;
    return;
  }
  steps.Begin("dispatch");
  DispatchReceivedFrames();
  if (State != 4) return;
  steps.Begin("answers");
  AnswerStreamRequests();
}

void TNetF::AnswerStreamRequests() {
  for (auto& board : Boards) {
    if (!board) continue;
    for (int32_t i = 0; i < kAnswersPerTick && board->SendQueue.Backlog() < kAnswerBacklog; ++i) {
      const std::optional<std::string> name = board->Share.TakeRequestedName();
      if (!name) break;
      if (std::optional<NetBytes> answer = Shared->AnswerStreamRequest(*name))
        board->Queue(MakeNetBlock(std::move(*answer)));
    }
  }
}

void TNetF::DispatchReceivedFrames() {
  const uint32_t begin = TickCount();
  while (!ReceivedFrames.empty() && State == 4 && TickCount() - begin < kDispatchStepMs) {
    ReceivedFrame item = std::move(ReceivedFrames.front());
    ReceivedFrames.pop_front();
    const auto slot =
        std::find_if(Boards.begin(), Boards.end(), [&](const auto& b) { return b.get() == item.board; });
    if (slot == Boards.end() || !item.board->Connected) continue;
    if ((*item.frame)[3] == kDeferredStreamByte) {
      DeferredStreams.push_back(std::move(item.frame));
      continue;
    }
    if (DispatchFromBoard(*item.board, item.frame)) {
      const auto again =
          std::find_if(Boards.begin(), Boards.end(), [&](const auto& b) { return b.get() == item.board; });
      if (again != Boards.end()) FreeBoard(static_cast<size_t>(again - Boards.begin()));
    }
  }
}

void TNetF::DropOverfullBoards() {
  const uint32_t now = TickCount();
  for (size_t i = 0; i < Boards.size(); ++i) {
    const TNetClientData* board = Boards[i].get();
    if (!board) continue;
    // A stopped board goes once its quit is out; one that does not read it goes all the same.
    const bool stopped = board->Stopped && (board->SendQueue.Empty() || now - board->StopTime > kStopWaitMs);
    if (stopped || board->SendQueue.Backlog() > kNetQueueCap) FreeBoard(i);
  }
}

void TNetF::DropSilentBoard() {
  if (!AutoReconnect) return;
  const uint32_t now = TickCount();
  for (size_t i = 0; i < Boards.size(); ++i) {
    TNetClientData* board = Boards[i].get();
    if (!board || !board->Invited ||
        now - board->LastReceive <= 3000u * static_cast<uint32_t>(TimeOutSeconds))
      continue;
    const std::string address = board->Address;
    const int32_t port = board->Port;
    FreeBoard(i);
    if (PushAgain) PushAgain(address, port);
    return;
  }
}

void TNetF::PollSession() {
  const PollScope scope(pollDepth_);
  PollInputHold();
  try {
    switch (State) {
      case 2:
      case 3:
      case 5:
      case 6:
      case 7:
        StepSharingState();
        break;
      case 4:
        DropSilentBoard();
        SendJournalEntries();
        break;
      case 9:
        if (PollJoinedByPush()) return;
        PollJoined();
        break;
      case 8:
        PollJoined();
        break;
      default:
        break;
    }
  } catch (const std::exception&) {
    Fail();
  }
  if (TObj* receive = ReciveObj.get()) Shared->ApplyJournalLines(*receive);
  std::vector<NetBlock> deferred;
  deferred.swap(DeferredStreams);
  for (const NetBlock& frame : deferred) Shared->ApplyStreamData(*frame, false);
  ReloadReceivedParts();
  if (Shared->HasChangedParts()) Shared->FlushChangedParts();
  PollRemoteDisplay();
  UpdateActivity();
}

void TNetF::Fail() {
  State = 1;
  RemoveShareInfoFile();
}

void TNetF::ReloadReceivedParts() {
  std::vector<std::string> names;
  names.swap(Shared->PartsToReload);
  if (!Root) return;
  for (const std::string& name : names) {
    const size_t bang = name.find('!');
    if (TObj* part = Root->FindByFullPath(name.substr(0, bang))) part->ReloadContent(name, nullptr);
  }
}

void TNetF::PollJoined() {
  if (sockets_.SockClientIsOpen() || State == 9) {
    SendJournalEntries();
    SendClientQueue();
    PollClientConnection();
  }
  // A server that turned this board away (its share full) closes at once: the board tries again once
  // the connect time-out has passed since it last connected, as for a server that does not answer.
  if (State == 8 && !sockets_.SockClientIsOpen() && TickCount() - ConnectTime > kConnectTimeOutMs)
    JoinServer(GlobalRecord);
}

void TNetF::SendJournalEntries() {
  TRecObjData* send = JournalDataOf(SendObj.get());
  while (send && send->EntryCount() > 0) {
    if (State == 4) {
      if (std::any_of(Boards.begin(), Boards.end(), [this](const auto& b) { return b && SharesWith(*b); })) {
        if (NetBlock packet = TakeJournalPacket(0))
          for (auto& board : Boards)
            if (board && SharesWith(*board)) board->Queue(packet);
      }
    } else if (Station != 0) {
      ClientQueue.Push(TakeJournalPacket(Station));
    }
    send->RemoveEntries(0, false, 3);
  }
}

NetBlock TNetF::TakeJournalPacket(int32_t station) {
  TRecObjData* send = JournalDataOf(SendObj.get());
  NetBytes packet = BeginJournalFrame();
  const size_t head = packet.size();
  VectorSink sink(packet);
  ByteWriter out(sink, head);
  const uint32_t result = send->SerializeFirstEntry(out);
  if (!out.Ok() || packet.size() == head || !FinishJournalFrame(packet, result, station)) return nullptr;
  return MakeNetBlock(std::move(packet));
}

void TNetF::SendClientQueue() {
  ClientQueue.SendAll([this](const SockPiece* pieces,
                             int32_t count) { return sockets_.SockClientSendGathered(pieces, count); },
                      Sent);
}

void TNetF::PollClientConnection() {
  if (!sockets_.SockClientIsOpen()) return;
  const uint32_t now = TickCount();
  const auto interval = static_cast<uint32_t>(TimeOutSeconds);
  if (State == 8 || State == 9) {
    if (now - LastKeepAlive > interval * 1000) {
      ClientQueue.Push(MakeNetBlock(WriteLetterFrame('O')));
      LastKeepAlive = now;
    }
    if (AutoReconnect && now - LastReceive > interval * 3000) {
      if (State == 8) {
        sockets_.SockClientClose();  // the next poll joins again
        return;
      }
      LastReceive = LastKeepAlive = now;
      return;
    }
  }
  if (!ClientReader) ClientReader = std::make_unique<NetFrameReader>(Budget);
  for (;;) {
    NetFrameReader* reader = ClientReader.get();
    NetSpan frame;
    const NetFrameReader::Result r = reader->Step(
        [this](void* buffer, int32_t size) {
          const int32_t n = sockets_.SockClientReceive(buffer, size);
          if (n > 0) {
            Received = true;
            LastReceive = TickCount();
          }
          return n;
        },
        &frame);
    if (r == NetFrameReader::Result::Waiting) return;
    if (r == NetFrameReader::Result::Broken) {
      sockets_.SockClientClose();
      if (State == 9) ResetSharing();
      return;
    }
    if (frame[3] == kDeferredStreamByte) {
      DeferredStreams.push_back(MakeNetBlock(NetBytes(frame.begin(), frame.end())));
      continue;
    }
    // Set-aside streams are applied after this tick's journal lines: a frame behind one waits for the
    // next tick, or the page ink a joining board asked for would cover the strokes drawn after it.
    if (!DeferredStreams.empty()) {
      reader->Unget();
      return;
    }
    DispatchFromServer(frame);
    // A frame that ended or replaced the connection ends receiving on it.
    if (ClientReader.get() != reader || !sockets_.SockClientIsOpen()) return;
  }
}

void TNetF::UpdateActivity() {
  const uint32_t now = TickCount();
  if (now - LastStatusTime < kStatusIntervalMs && StatusWord) return;
  LastStatusTime = now;
  StepActivity(ReceiveCounter, Received);
  StepActivity(SendCounter, Sent);
  const int32_t word = ComputeStatusWord();
  if (StatusWord == word) return;
  StatusWord = word;
  if (TKRExeDM* engine = ExeDM()) engine->RefreshDialogButton();
}

int32_t TNetF::ComputeStatusWord() {
  int32_t code = 0;
  switch (State) {
    case 1:
      code = 100;
      break;
    case 2:
    case 5:
      code = 1;
      break;
    case 4:
      code = 3 | (std::any_of(Boards.begin(), Boards.end(), [](const auto& b) { return b != nullptr; })
                      ? 0
                      : 0x10000);
      break;
    case 8:
    case 9:
      code = Shared->LastRequestedName.empty() ? 4 : 2;
      break;
    case 3:
    case 6:
    case 7:
      code = 2;
      break;
    default:
      break;
  }
  if (ErrorIndicator) {
    const uint32_t now = TickCount();
    const uint32_t late = 2000u * static_cast<uint32_t>(TimeOutSeconds);
    ErrorIndicator = (State == 8 && now - LastReceive > late) || State == 7 ||
                     (State == 4 && std::any_of(Boards.begin(), Boards.end(), [&](const auto& b) {
                        return b && (now - b->LastReceive > late || b->ReceiveError);
                      }));
    if (ErrorIndicator) code = 100;
  }
  int32_t word = ReceiveCounter * 4096 + SendCounter * 256 + code;
  if (sockets_.SockIsListening()) word |= 1 << 20;
  return word;
}

// --- Input hold ---

bool TNetF::HoldsPageInput() { return Shared->InputHold; }

void TNetF::HoldIncomingPage() {
  if (Shared->InputHold || HoldSetting == 0 || !IsSharingActive()) return;
  Shared->InputHold = true;
  WhiteboardService().RefreshPageNumberButton();
}

void TNetF::ClearInputHold() {
  if (!Shared->InputHold) return;
  Shared->InputHold = false;
  Shared->DeferredPage = -1;
  WhiteboardService().RefreshPageNumberButton();
}

void TNetF::PollInputHold() {
  NetShareData& shared = *Shared;
  if (shared.InputHold && HoldSetting >= 0) {
    ShellServices& shell = ShellService();
    if (HoldSetting == 0 || (!shell.PointerButtonHeld() && TickCount() - shell.LastReleaseTick() >=
                                                               static_cast<uint32_t>(HoldSetting) * 1000)) {
      shared.InputHold = false;
      WhiteboardService().RefreshPageNumberButton();
    }
  }
  if (!shared.InputHold && shared.DeferredPage != -1) {
    if (Root && shared.DeferredPage != Root->pageIndex)
      Root->GoToPagePos(ReciveObj.get(), shared.DeferredPage, shared.DeferredPage);
    shared.DeferredPage = -1;
  }
}

// --- Journal parts ---

void TNetF::CreateJournalParts() {
  for (auto [part, name] : {std::pair{&SendObj, "RecForSend"}, std::pair{&ReciveObj, "RecForRecive"}}) {
    if (*part) continue;
    *part = TObj::CreateRoot(name, kindRecording);
    (*part)->kindData = std::make_unique<TRecObjData>(**part);
  }
}

void TNetF::FreeJournalParts() {
  SendObj.reset();
  ReciveObj.reset();
}

// --- Flushing, stopping, resetting ---

void TNetF::Flush(const char* title, const std::function<void()>& pass, const std::function<bool()>& done) {
  const PollScope scope(pollDepth_);
  bool shown = false;
  for (int32_t i = 0; i < kFlushPasses; ++i) {
    pass();
    if (done()) {
      SleepMs(100);
      break;
    }
    SleepMs(10);
    if (i >= kFlushProgressFrom) {
      if (!shown) SetProgressTitle(title, false);
      shown = true;
      UpdateProgress("ﾈｯﾄﾜｰｸ切断中、しばらくお待ち下さい。", i * 100 / kFlushPasses);
    }
  }
  if (shown) SetProgressTitle("", false);
}

void TNetF::FlushClient(bool untilClosed) {
  Flush(
      "ﾈｯﾄﾜｰｸ(ｸﾗｲｱﾝﾄ)切断中", [this] { PollSession(); },
      [this, untilClosed] {
        const bool gone = untilClosed ? !sockets_.SockClientIsOpen() : !sockets_.SockClientIsConnected();
        return gone || (ClientQueue.Empty() && !ClientQueue.Sending());
      });
}

void TNetF::FlushBoards() {
  Flush(
      "ﾈｯﾄﾜｰｸ切断中",
      [this] {
        PollServer();
        PollSession();
      },
      [this] {
        return std::none_of(Boards.begin(), Boards.end(),
                            [](const auto& b) { return b && b->Connected && !b->SendQueue.Empty(); });
      });
}

void TNetF::QueueQuitToBoards() {
  for (auto& board : Boards) {
    if (!board) continue;
    board->SendQueue.DropNotStarted();
    board->Queue(MakeNetBlock(WriteLetterFrame('Q')));
    board->SendState = 1;
    board->StationNumber = -1;
  }
}

void TNetF::CloseSharingSockets() {
  Sockets::SockCloseIfOpen(shareSock_);
  shareSock_ = -1;
}

void TNetF::ClearClientConnection() {
  ClientQueue.Clear();
  ClientReader.reset();
  sockets_.SockClientClose();
}

void TNetF::FreeAllBoards() {
  ReceivedFrames.clear();
  Boards.clear();
  PendingBoards.clear();
  BoardsJoined = false;
  // The share ends: the boards stopped in it may join the next.
  stoppedAddresses_.clear();
  turnedAway_.clear();
}

void TNetF::StopSession() {
  // The flushes poll the connection, whose frames may ask to stop again.
  if (leaving_) return;
  leaving_ = true;
  // Transfers go with the share, at the next step: one of them may be what stops it.
  for (auto& job : Transfers) job->Dropped = true;
  CloseSharingSockets();
  switch (State) {
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
      State = 0;
      break;
    case 4:
      RemoveShareInfoFile();
      if (std::none_of(Boards.begin(), Boards.end(), [](const auto& b) { return b != nullptr; })) break;
      FlushBoards();
      QueueQuitToBoards();
      // The quits go out before the boards are freed.
      FlushBoards();
      break;
    case 8:
    case 9:
      if (sockets_.SockClientIsOpen()) FlushClient(true);
      joinPath_.clear();
      if (sockets_.SockClientIsConnected()) {
        ClientQueue.PushLast(MakeNetBlock(WriteCloseFrame()));
        FlushClient(true);
      }
      break;
    default:
      break;
  }
  State = 0;
  Station = 0;
  ShareOpen = false;
  FreeAllBoards();
  DeferredStreams.clear();
  ClearClientConnection();
  sockets_.SockListenClose();
  FreeJournalParts();
  RemoveShareInfoFile();
  joinPath_.clear();
  leaving_ = false;
}

void TNetF::ResetSharing() {
  if (leaving_) return;
  leaving_ = true;
  if ((State == 8 || State == 9) && sockets_.SockClientIsOpen()) {
    FlushClient(false);
    joinPath_.clear();
    if (sockets_.SockClientIsConnected()) {
      ClientQueue.PushLast(MakeNetBlock(WriteCloseFrame()));
      FlushClient(false);
    }
  }
  sockets_.SockClientClose();
  leaving_ = false;
  if (State == 2 || State == 3 || State == 4) return;
  Station = 0;
  ClientQueue.Clear();
  ClientReader.reset();
  CreateJournalParts();
  GlobalRecord = NetServerRecord{};
  FillServerRecord();
  State = 2;
}

void TNetF::JoinServer(const NetServerRecord& record) {
  if (joining_) return;
  joining_ = true;
  const NetServerRecord server = record;  // stopping may clear the record passed in
  StopSession();
  GlobalRecord = server;
  CreateJournalParts();
  State = 5;
  joining_ = false;
}

void TNetF::DocumentReplaced(TObj* root) {
  Root = root;
  if (State == 4) {
    // Serving the new document goes on as the user had it: open or waiting, and without the boards
    // the user stopped.
    const bool open = ShareOpen;
    std::set<std::string> stopped = std::move(stoppedAddresses_);
    StopSession();
    ShareOpen = open;
    stoppedAddresses_ = std::move(stopped);
    ResetSharing();
    return;
  }
  StopSession();
}

void TNetF::RestartServingFor(TNetClientData* board) {
  std::unique_ptr<TNetClientData> kept;
  for (auto& slot : Boards)
    if (slot.get() == board) kept = std::move(slot);
  ResetSharing();
  for (int i = 0; i < 10; ++i) StepSharingState();
  if (!kept) return;
  kept->StationNumber = static_cast<int32_t>(Boards.size()) + 1;
  Boards.push_back(std::move(kept));
  BoardsJoined = true;
}

}  // namespace quillory
