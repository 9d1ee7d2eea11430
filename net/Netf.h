// The networking form `TNetF`: board discovery, the server record, the sharing information file, page
// fragments over UDP, and live board sharing: the sharing state machine, the joined boards and the two
// frame dispatchers. It answers the lower subsystems' `NetServices`. Its panels come later.
//
// Everything runs on the user-interface thread from the run engine's polls and the discovery timer; no
// operation waits on the network. Time comes from `TheClock()`.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Img.h"
#include "net/Fragments.h"
#include "net/Netclients.h"
#include "net/Netframe.h"
#include "net/Peerconsent.h"
#include "net/Sendmessage.h"
#include "net/Serverrecord.h"
#include "net/Services.h"
#include "net/Sharedata.h"
#include "net/Sockets.h"
#include "net/Usbcomm.h"

namespace quillory {

struct BoardSettings;
class TObj;
class NetDialog;

// One row of the list of server records behind the sharing panel's grid: `H` this board, `C<n>` a joined
// board, `L<n>` the server joined to, `S` a server found by discovery.
struct NetServerRow {
  std::string key;
  NetServerRecord record;
};

// One row of the sharing panel's grid, as shown.
struct NetGridRow {
  std::string state, linkName, hostName, address;
};

// The sharing panel's buttons for the selected row.
struct NetPanelButtons {
  std::string startCaption = "接続開始";
  std::string stopCaption = "接続終了";
  bool startEnabled = false;
  bool stopEnabled = false;
  bool pageButtons = false;  // "１ページ送信" and "１ページ受信"
  // "接続名を一覧に表示": usable on this board's row only; the state it shows for the row (none: as it was).
  bool listNameEnabled = false;
  std::optional<bool> listNameChecked;
};

// An IPv4 network of an up interface of this machine (network order).
struct NetNetwork {
  uint32_t address = 0;
  uint32_t mask = 0;
};

// A send queue of frames: each block with its length.
using NetSendQueue = std::vector<std::pair<std::unique_ptr<uint8_t[]>, int32_t>>;

// A sender whose transfer waits for the user's answer, as the question names it.
struct NetWaitingSender {
  std::string address;   // dotted
  std::string hostName;  // as this board knows it (a joined board's or a found board's); empty when unknown
  uint64_t bytes = 0;    // what its first waiting transfer announced
};
// The question about the first of `senders`; the others wait too, oldest first.
struct NetSendersQuestion {
  std::vector<NetWaitingSender> senders;
  size_t notShown = 0;  // senders waiting beyond those named, asked about in a later question
};
enum class NetSendersAnswer { No, Yes, All };

// Where a received board goes: the board window's document operations. A document that cannot be read
// is a message-window line, never a box. The questions run outside the network polls.
class NetTransferSink {
 public:
  virtual ~NetTransferSink() = default;
  // Inserts the document's pages after the current page, undoably: pages this board asked for.
  virtual void InsertReceivedPages(NetSpan document) = 0;
  // Pages a peer sent unasked: the document's page count; its pages go in after the current page,
  // undoably, when they are no more than `pageLimit`, and the view stays on the current page. None
  // when the document cannot be read.
  virtual std::optional<int32_t> InsertSentPages(NetSpan /*document*/, int32_t /*pageLimit*/) {
    return std::nullopt;
  }
  // Asks the user whether the pages that `sender` (dotted address) sends unasked may come in for the
  // rest of the run; false: refused (also where no one can be asked).
  virtual bool AgreeToPages(const std::string& /*sender*/) { return false; }
  // Asks the user about a sender whose transfer waits unread: whether it may send for the rest of the
  // run, or whether every sender the question names may (All). By default the question about the first
  // sender alone.
  virtual NetSendersAnswer AgreeToSenders(const NetSendersQuestion& question) {
    return AgreeToPages(question.senders.front().address) ? NetSendersAnswer::Yes : NetSendersAnswer::No;
  }
  // More senders came to wait while that question is open: it shows them from now on. "All" takes the
  // senders it showed for a moment before the answer, so that the user has read each name it takes.
  virtual void SendersWaitingChanged(const NetSendersQuestion& /*question*/) {}
  // Called as this board begins to serve: lays out the questions unshown, so that what the first of them
  // needs (its fonts, above all) is loaded then, and not while it opens with boards waiting for their
  // keep-alives' answers.
  virtual void PrepareQuestions() {}
  // Asks the user, naming `sender` (dotted address), whether the document replaces the running board,
  // offering to save a changed board first, and makes it the running board when so; false: refused.
  virtual bool ReplaceWithReceivedBoard(NetSpan document, const std::string& sender) = 0;
  // Asks the user whether to follow the board at `sender` (dotted address) that pushes itself, offering
  // to save a changed board first; false: refused (also where no one can be asked).
  virtual bool AcceptPush(const std::string& /*sender*/) { return false; }
  // The current page as a one-page document, pictures at quality 100; none when there is no board.
  virtual std::optional<NetBytes> CurrentPageDocument() { return std::nullopt; }
  // The whole board with its settings, pictures at quality 100; none when there is no board.
  virtual std::optional<NetBytes> WholeBoardDocument() { return std::nullopt; }
};

// The board window's document operations for received boards (the real sink).
NetTransferSink& BoardTransferSink();

constexpr int32_t kDatagramsPerTick = 256;
constexpr int32_t kDatagramMaxBytes = 4096;
constexpr size_t kFoundBoardsMax = 256;
constexpr uint32_t kAnswerIntervalMs = 500;
constexpr uint32_t kReRequestIntervalMs = 250;
constexpr int32_t kDiscoveryIntervalMs = 100;
constexpr int32_t kDatagramPortTries = 104;
// A joined board's station number is its slot + 1 and travels in 11 bits of every journal packet; the
// page IDs a joined board makes (station x 1000 + 0..999) must stay below 0xFFFFF, the "none" ID,
// which allows 1047 stations.
constexpr int32_t kStationLimit = 1047;
// Joined boards a server takes unless told otherwise (`TNetF::SetJoinedBoardsLimit`).
constexpr int32_t kJoinedBoardsDefault = 64;
// Connections taken from the listening socket in one tick; the rest wait there for the next.
constexpr int32_t kAcceptsPerTick = 64;
// Joined boards one address may hold unless told otherwise (`TNetF::SetBoardsPerAddressLimit`): one
// machine cannot keep a class out.
constexpr int32_t kBoardsPerAddressDefault = 4;
// Connections accepted and not yet joined; a new one beyond them replaces the oldest.
constexpr size_t kPendingBoardsMax = 64;
// Questions about what peers sent unasked that wait at once, and the bytes they hold; questions about
// senders whose transfers wait unread are bounded by those transfers instead.
constexpr size_t kQuestionsMax = 8;
// Transfers of senders not agreed to that wait unread for the user's answer: from one address, and
// from all together. One beyond them is turned away.
constexpr int32_t kWaitingPerAddress = 4;
constexpr int32_t kWaitingTransfersMax = 64;
constexpr uint64_t kQuestionBytesMax = uint64_t{256} << 20;
// The waiting senders one question names, one line each (the box stays on a 768-pixel screen), and how
// long one must have been named before "All" takes it.
constexpr size_t kSendersShownMax = 20;
constexpr uint32_t kShownBeforeTakenMs = 1000;
// Lines about what peers sent that wait while a question is open; more are not written.
constexpr size_t kHeldLinesMax = 256;
// A connection whose first frame has not begun this long after it was accepted is closed: a joining
// board sends its host name at once, and gives up its own connect after as long.
constexpr uint32_t kFirstFrameTimeOutMs = 5000;
// The frames read in one tick are handled in that tick until this long has gone by; the rest wait for the
// next tick, so that the pages of a class taken at once do not keep the joined boards' keep-alives
// unanswered.
constexpr uint32_t kDispatchStepMs = 100;
// A board the user stopped goes once its quit frame is out, or after this long when it does not read.
constexpr uint32_t kStopWaitMs = 5000;
// Boards turned away by a full share are shown for this long after their last try (they try every
// five seconds), and at most this many are remembered.
constexpr uint32_t kTurnedAwayShownMs = 15000;
constexpr size_t kTurnedAwayKept = 1024;

class TNetF : public DownloadNetServices, public NetShareLinks {
 public:
  TNetF();
  ~TNetF() override;
  TNetF(const TNetF&) = delete;
  TNetF& operator=(const TNetF&) = delete;

  // --- Settings this form reads ---
  std::array<int32_t, 4> SharingPorts{55089, 55188, 55289, 55388};
  std::string LinkNameSetting;
  bool ListLinkName = true;    // "一覧に表示": mode letter 'S', else 'H'
  bool WriteShareInfo = true;  // "共有情報ﾌｧｲﾙ(.krn)作成"

  // --- State ---
  int32_t State = 0;  // 0 idle .. 9 joined by push
  int32_t SharingPort = 0;
  NetServerRecord GlobalRecord;
  int32_t BoardWidth = 0, BoardHeight = 0;  // the document's, for discovery answers
  std::string InstanceText;                 // empty

  // The own address from the host, or from an address announcement: 0 until known.
  uint32_t LocalAddress = 0;  // network order
  std::array<int32_t, 4> LocalAddressBytes{};
  std::string LocalAddressText;
  std::string HostName;

  Sockets& Socks() { return sockets_; }

  // --- Server record ---
  // Fills `record`, or the global record with none: tag, cleared area, local address text, host name,
  // link name, empty text, mode letter, checksum.
  void FillServerRecord(NetServerRecord* record = nullptr);
  void RefillServerRecord() override;
  // Reads host name and own address from the socket layer.
  void ReadLocalHostInfo();

  // --- Sharing information file ---
  // Creates the file only when absent and the setting is on; the path becomes the own file either way.
  void WriteShareInfoFile(const std::string& path);
  // Writes the global record again into the own file this board holds open (the final port once
  // listening starts); nothing without one.
  void RewriteShareInfoFile();
  // Accepts a valid file as the global record; the path becomes the join path.
  bool ReadShareInfoFile(const std::string& path);
  // After saving under `documentPath`: moves the own file beside the new document (nothing when it is
  // there already).
  void MoveRendezvousFile(const std::string& documentPath) override;
  // Closes and deletes the own file (sharing stops, fails or resets, or the form goes).
  void RemoveShareInfoFile();
  const std::string& OwnShareInfoPath() const { return ownFilePath_; }
  bool HoldsShareInfoFile() const { return ownFile_ != -1; }
  const std::string& JoinPath() const { return joinPath_; }

  // --- Discovery ---
  // The datagram socket for discovery replies on the first port that can be bound among the four
  // sharing ports and the fourth + 1 .. + 100; -1 with the last candidate in `port` when none can.
  int OpenDatagramPort(int32_t& port);
  // Rebuilds the rows and starts discovery: reply socket, broadcast, timer.
  void RefreshServerList();
  void BroadcastDiscovery();
  // The discovery timer's handler, every 100 ms while discovery runs.
  void GetServerDataTimer100Timer();
  void EndDiscovery();
  bool DiscoveryRunning() const { return timerEnabled_; }
  int32_t DiscoveryReplyPort() const { return replyPort_; }
  const std::vector<NetServerRow>& Rows() const { return rows_; }
  int32_t SelectedRow = 1;

  // The auto-start countdown of the sharing panel.
  bool AutoStart = false;
  uint32_t AutoStartTime = 0;
  std::string Caption;
  std::string LinkNameBox;
  bool ListNameBox = true;              // the state of "接続名を一覧に表示"
  std::function<void()> OnStartButton;  // the panel's start button handler

  // --- The window (Netdialog.cpp): shown modally; nothing without widgets or while it shows ---
  void ShowSharingDialog() override;
  void OpenSendPanel() override;

  // --- The sharing panel (Sharingpanel.cpp) ---
  // The entry of the selected grid row; 0 when the row lies outside the list.
  int32_t SelectedEntry() const;
  std::vector<NetGridRow> ServerGridRows() const;
  NetPanelButtons PanelButtons() const;
  // Selects grid row `row` (1: the first entry) and takes its link name into the box.
  void ServerInfoGridClick(int32_t row);
  // This board's row starts the share, renames it or joins a typed "address:port"; a found board's
  // row joins that board.
  void StartBtnClick();
  // This board's row or the joined server's ends the share; a client's row ends that client.
  void StopBtnClick();
  // The link-name box taking the focus stops the countdown and tells that an address and port join
  // directly; leaving it tells what the panel shares.
  void LinkNameEditEnter();
  void LinkNameEditExit();
  // During the countdown, a changed box selects the last other board of that exact name, looking from
  // the selected row on and wrapping around.
  void LinkNameEditChange();

  // --- The sharing datagram socket (serving) ---
  // Opens the datagram socket on the sharing port with its large receive buffer.
  bool OpenSharingDatagramSocket();
  // When this board's own address is not known, broadcasts the address announcement once.
  void AnnounceAddress();
  // Answers discovery requests, takes address announcements and collects page fragments.
  void PollDatagrams();
  // One datagram of the sharing datagram socket from `sender`, as the poll takes it.
  void HandleDatagram(NetSpan datagram, SockAddress sender);
  // One datagram of the discovery reply socket from `sender`, as the timer takes it; false when the
  // timer's tick ends with it.
  bool TakeDiscoveryAnswer(NetSpan datagram, SockAddress sender);
  // Joins the collected fragments and hands a transfer naming this board to the sink.
  void AssembleFragments();
  void SetTransferSink(NetTransferSink* sink) { sink_ = sink; }
  NetTransferSink* TransferSink() const { return sink_; }
  const NetFragmentList& Fragments() const { return fragments_; }

  // --- Frames ---
  static void QueueTextFrame(NetSendQueue& queue, const std::string& text);

 private:
  void CloseReplySocket();
  // The rows of the boards joined to this one, as copies of `own` with their address, host name and port.
  void AddClientRows(const NetServerRecord& own);
  bool ShowDialog(int panel);
  std::unique_ptr<NetDialog> dialog_;
  // Joins the "address:port" typed into the link-name box; false when refused.
  bool JoinTypedAddress();
  // Selects grid row `row` and shows that row's list-name state in the check box.
  void SelectRow(int32_t row);
  void ReceiveDiscoveryAnswers();
  void AddFoundRecord(NetServerRecord record);
  void AnswerRequest(std::string_view text, SockAddress sender);
  void TakeAnnouncedAddress(std::string_view text, SockAddress sender);
  void HandleFragment(NetSpan datagram, SockAddress sender);
  bool MayAnswer(uint32_t address);

 public:
  // Loopback, or an address on one of this machine's networks (read again at most once a second).
  bool IsOnAttachedNetwork(uint32_t address);

 private:
  void SetLocalAddress(uint32_t address);

  Sockets sockets_;
  int replySock_ = -1;
  int32_t replyPort_ = -1;
  int broadcastSock_ = -1;
  int shareSock_ = -1;
  bool timerEnabled_ = false;
  int32_t ticks_ = 0;
  std::vector<NetServerRow> rows_;

  std::unordered_map<uint32_t, uint32_t> lastAnswer_;  // asker -> time of the last answer
  // The machine's networks, read again at most once a second: reading them costs more than an answer.
  std::vector<NetNetwork> networks_;
  uint32_t networksAt_ = 0;
  bool networksRead_ = false;
  NetFragmentList fragments_;
  uint32_t lastReRequest_ = 0;
  bool reRequested_ = false;
  NetTransferSink* sink_ = nullptr;

  std::string ownFilePath_;
  int ownFile_ = -1;
  std::string joinPath_;

  // --- Sharing state (Netstate.cpp, Netclients.cpp, Netdispatch.cpp, Netpush.cpp) ---
 public:
  // The sharing settings of `BoardSettings`, as this form uses them.
  bool ServeAtStart = false;
  bool JoinAtStart = false;
  bool AutoReconnect = true;
  int32_t TimeOutSeconds = 10;  // N: keep-alive interval, time-outs at 2N and 3N
  int32_t HoldSetting = -1;     // -1 until the user pages, 0 never, else seconds after the last input
  bool SendBackground = true;
  bool HideRunErrors = false;  // "実行ｴﾗｰ表示を行わない": no message-window lines for a failed start
  void TakeSettings(const BoardSettings& settings);

  // How the flush loops of stopping, resetting and following a push wait 10 ms; tests move their clock.
  std::function<void(uint32_t ms)> Sleeper;

  // Starts sharing as the settings and the sharing information file beside `documentPath` say; `newBoard`
  // for a program started with the new-board token.
  void Start(TObj* root, const std::string& documentPath, bool newBoard) override;
  // One step of serving or joining (states 2, 3, 5, 6, 7).
  void StepSharingState();
  // The poll that runs first on every tick, also while the board is busy.
  void PollServer() override;
  // The sharing poll of every tick that is not busy.
  void PollSession() override;
  // Ends sharing; flushes joined boards or the server connection for at most 10 s first.
  void StopSession() override;
  // Leaves a joined share (flushing) and serves again; a server goes on serving.
  void ResetSharing();
  // Joins the server that `record` names (ignored while a join runs).
  void JoinServer(const NetServerRecord& record);
  // The running document was replaced by `root`: a server stops and serves again, anything else stops.
  void DocumentReplaced(TObj* root) override;
  // Leaves the share joined by push and serves `board` (taken out of the list and put back at its end).
  void RestartServingFor(TNetClientData* board);
  // Every joined board is sent a fresh snapshot.
  void RequestSnapshotsForAll() override;

  // The user opened the share: started it in the sharing panel or pushed this board. Until then a board
  // that listens (by the start-up setting, or in place of a server that did not answer) shares nothing:
  // joining boards wait without a snapshot, and only keep-alives and page transfers are taken.
  bool ShareOpen = false;
  // Opens the share; the boards waiting for it are sent their snapshots.
  void OpenShare();
  // `board` takes part in the share: it is open and the connection did not open with a page transfer.
  bool SharesWith(const TNetClientData& board) const { return ShareOpen && !board.TransferOnly; }
  // Queues `board`'s request for its snapshot, as if it had sent one.
  void QueueBoardRequest(TNetClientData& board);

  // The status word of the tool-bar button; computed by the sharing poll every 200 ms.
  std::optional<int32_t> GetStatusWord() override { return StatusWord; }
  int32_t ComputeStatusWord();
  // -1 while a share is being started (states 3 and 5), else 0.
  int32_t GetSharingRole() const { return (State == 3 || State == 5) ? -1 : 0; }
  bool IsServing() const { return State == 4; }
  bool IsSharing() const { return State == 4 || State == 9; }
  int32_t GetSharingPort() const { return SharingPort; }

  // --- NetServices ---
  bool IsJoined() override { return State == 8 || State == 9; }
  bool IsSharingActive() override { return State == 4 || IsJoined(); }
  int32_t StationNumber() override { return Station; }
  TObj* ReceivePart() override { return ReciveObj.get(); }
  TObj* SendPart() override { return SendObj.get(); }
  bool NetFormExists() override { return true; }
  bool HoldsPageInput() override;
  void ClearInputHold() override;
  void HoldIncomingPage() override;
  void QueueChangedPart(TObj& part) override;
  void RemoveChangedPart(TObj& part) override;

  // --- Serial link (net/Usbcomm.cpp): made by the first serial part, polled by the run engine ---
  bool SerialLinkExists() override { return usbComm_ != nullptr; }
  void PollSerial() override;
  void OpenPort(TObj& part, const std::string& device) override;
  void ClosePort(TObj& part) override;
  void SendTextAsByte(TObj& part) override;

 private:
  std::unique_ptr<TUSBCommF> usbComm_;

 public:
  // --- NetShareLinks ---
  int32_t SharingState() override { return State; }
  bool HasBoards() override { return BoardsJoined; }
  void QueueToAllBoards(NetBytes frame) override;
  void QueueToServer(NetBytes frame) override;

  // --- Connections ---
  // Takes the connections waiting on the listening socket, at most `kAcceptsPerTick`, as pending boards.
  void AcceptBoard();
  // A connection accepted from `address` (owned from now on) waits for its first frame as a pending
  // board; closed at once unless this board serves or is joined by push.
  void TakeConnection(int socket, const std::string& address);
  // Pending boards whose first frame has begun join (or are refused: full); those silent for
  // `kFirstFrameTimeOutMs` or broken are closed.
  void PollPendingBoards();
  // The most joined boards this server takes, 1 .. `kStationLimit`; beyond it a joining board is closed
  // without a word, so that it tries again later.
  void SetJoinedBoardsLimit(int32_t count) { joinedBoardsLimit_ = std::clamp(count, 1, kStationLimit); }
  int32_t JoinedBoardsLimit() const { return joinedBoardsLimit_; }
  // The most joined boards connected from one address, 1 .. `kStationLimit`; beyond it a joining board
  // is refused as when the share is full.
  void SetBoardsPerAddressLimit(int32_t count) { boardsPerAddress_ = std::clamp(count, 1, kStationLimit); }
  int32_t BoardsPerAddressLimit() const { return boardsPerAddress_; }
  // The user stopped a board of `address` in the sharing panel: until the share ends, a board joining
  // from there is told to quit and closed (pages it sends are asked about as any sender's).
  bool StoppedAddress(const std::string& address) const { return stoppedAddresses_.count(address) != 0; }
  // What the sharing panel says while the share is full: how many boards are joined and which were
  // turned away lately; empty while there is room.
  std::string ShareFullText() const;
  // Opens (`on`) or closes the connection to the server.
  void SetClientConnection(bool on, const std::string& address, int32_t port);
  // `from` pushed its board with a connect request and the user agreed, or it is the board already
  // followed: leave the own share and become its joined board.
  void JoinByPush(TNetClientData* from, int32_t station, int32_t port);
  // One complete frame from a joined board; true when that board must be dropped.
  bool DispatchFromBoard(TNetClientData& board, const NetBlock& frame);
  // One complete frame from the server.
  void DispatchFromServer(NetSpan frame);
  // Takes a frame a joined board received (its bytes; empty when memory ran out): stamps the sender into
  // journal packets, relays what goes to the other boards and queues it for dispatch. False when the
  // frame is not taken from a board.
  bool TakeBoardFrame(TNetClientData& board, NetBytes frame);
  // The joined board of `slot` goes; its frames still waiting for dispatch go with it.
  void FreeBoard(size_t slot);
  // Queues `text` as a text-lines frame.
  static void QueueTextFrame(NetBlockQueue& queue, const std::string& text);

  struct ReceivedFrame {
    TNetClientData* board;
    NetBlock frame;
  };

  TObj* Root = nullptr;
  std::unique_ptr<TObj> SendObj;    // "RecForSend"
  std::unique_ptr<TObj> ReciveObj;  // "RecForRecive"
  int32_t Station = 0;
  std::vector<std::unique_ptr<TNetClientData>> Boards;  // slot i: station i + 1; null: free
  // Accepted connections whose first frame has not begun, oldest first: no station, no snapshot yet.
  std::vector<std::unique_ptr<TNetClientData>> PendingBoards;
  bool BoardsJoined = false;  // a board joined since serving started
  std::deque<ReceivedFrame> ReceivedFrames;
  std::vector<NetBlock> DeferredStreams;  // type-6 frames below 16 MiB, applied after receiving
  NetBlockQueue ClientQueue;
  std::unique_ptr<NetFrameReader> ClientReader;
  NetBufferBudget Budget;
  std::string JoinedAddress;
  int32_t JoinedPort = 0;
  uint32_t LastReceive = 0, LastKeepAlive = 0, ConnectTime = 0, TryTime = 0, ListenTime = 0;
  int32_t TryIndex = -1;
  int32_t ReceiveCounter = 0, SendCounter = 0;
  bool Received = false, Sent = false;
  uint32_t LastStatusTime = 0;
  std::optional<int32_t> StatusWord;
  bool ErrorIndicator = false;  // also the warning that a joined board fell silent
  // Pushes an invited board that fell silent again (address, port): `PushBoard` unless replaced.
  std::function<void(const std::string&, int32_t)> PushAgain;

 private:
  void StepTryPorts();
  void StepConnecting();
  void PollJoined();
  // The poll in state 9; true when the tick's poll ends with it.
  bool PollJoinedByPush();
  void PollClientConnection();
  void SendClientQueue();
  void PollInputHold();
  void UpdateActivity();
  void ReloadReceivedParts();
  void DropSilentBoard();
  void DropOverfullBoards();
  // `board`'s first frame has begun: it takes a free slot, or is refused when the share is full.
  void JoinPendingBoard(std::unique_ptr<TNetClientData> board);
  void AnswerStreamRequests();
  void DispatchReceivedFrames();
  void SendJournalEntries();
  // The packet of the send journal's oldest entry, removed from the journal; null when it made none.
  NetBlock TakeJournalPacket(int32_t station);
  void CreateJournalParts();
  void FreeJournalParts();
  // Up to 1000 passes of `pass` with 10 ms sleeps until `done`, the progress window from pass 100.
  void Flush(const char* title, const std::function<void()>& pass, const std::function<bool()>& done);
  void FlushClient(bool untilClosed);
  void FlushBoards();
  void QueueQuitToBoards();
  void CloseSharingSockets();
  void ClearClientConnection();
  void FreeAllBoards();
  void SleepMs(uint32_t ms);
  void Fail();

  bool joining_ = false;
  bool leaving_ = false;  // stopping or resetting: the flushes must not start another
  // When the server poll last ended (steady clock, ns): a tick that comes late says so on the standard
  // error with its longest step.
  int64_t lastPollEnd_ = 0;
  int32_t joinedBoardsLimit_ = kJoinedBoardsDefault;
  int32_t boardsPerAddress_ = kBoardsPerAddressDefault;
  std::set<std::string> stoppedAddresses_;  // for the rest of the share
  // Addresses turned away because the share was full, with when that last happened (at most
  // `kTurnedAwayKept`, none older than `kTurnedAwayShownMs`).
  std::unordered_map<std::string, uint32_t> turnedAway_;
  void NoteTurnedAway(const std::string& address);
  std::string sharePath_;  // where the own sharing information file goes

 public:
  // --- Shared data (Netsnapshot.cpp, Netapply.cpp, Changedparts.cpp) ---
  // Made by the sharing state with the links it offers (`NetShareLinks`); none before.
  std::unique_ptr<NetShareData> Shared;

  // --- What peers send unasked (Netunasked.cpp) ---
  // Pages, boards and pushes that a peer sends without this board asking for them wait for the user's
  // answer, which is asked outside the network polls: sharing goes on while a question is open. One
  // question per sender at a time; pages a sender not agreed to sends over connections wait unread for
  // it (bounded per address and in all), what else it sends meanwhile, and anything after the user
  // refused it, is dropped with a message-window line.
  struct Question {
    enum class Kind { Pages, Board, Push };
    Kind kind = Kind::Pages;
    uint32_t sender = 0;            // `SenderOf` the address it came from
    std::string senderText;         // that address, dotted, as the user is told
    NetSentDocument document;       // Pages, Board
    uint64_t connection = 0;        // Push: the serial of the pushing board's connection
    int32_t station = 0, port = 0;  // Push: what its connect request carried
    // Pages: the sender's transfers wait unread on their connections; the first announced `bytes`.
    bool unread = false;
    uint64_t bytes = 0;
  };
  std::deque<Question> Questions;
  // The user's answers per sender, and what each sender sent in its current minute.
  NetPeerConsent Consent;
  // Called when questions wait and nothing is set to ask them: the programs have `AskWaitingQuestions`
  // run once the event loop is back, outside every tick.
  std::function<void()> QuestionWaiting;
  // Asks the waiting questions, oldest first, and acts on each answer. Inside a network poll or a flush
  // it does nothing: the next poll calls `QuestionWaiting` again.
  void AskWaitingQuestions();
  // Who sent what came from `address` (dotted), in network order: this machine's own addresses,
  // loopback among them, are one sender, whichever of them a board of this machine connects from; 0
  // for no address.
  uint32_t SenderOf(const std::string& address);
  // A question from `sender` (`SenderOf`) waits or is being asked.
  bool QuestionWaitsFor(uint32_t sender) const;
  // The pages (`P`, or `S` with `P`, or a datagram transfer) that `sender` (dotted address) sent
  // unasked: they go in after the current page, the view staying where it is, when the user agreed to
  // the sender or this board sent it pages; any other sender is asked about first, a board of this
  // board's share like any other.
  void TakeSentPages(const std::string& sender, const NetSentDocument& document, bool answered = false);
  // The board (`S` with `O`, or a datagram transfer) that `sender` sent to replace the running one:
  // asked about.
  void TakeSentBoard(const std::string& sender, const NetSentDocument& document, bool answered = false);
  // `board` pushed its board with a connect request: followed at once when it is the board already
  // followed, else asked about while its connection waits unread; refused senders' pushes are closed.
  void OfferPush(TNetClientData& board, int32_t station, int32_t port);
  // A page or board of `length` bytes begins to arrive on `board`. Read: its bytes may come. Wait: its
  // sender is one the user has not agreed to; the connection is held with nothing more read until the
  // user answers the question about the sender (which says the size), then read as memory allows. Drop,
  // with a message-window line and the refusal frame to the sender: its sender was refused, sends
  // another one on another connection or has no room left in its minute, or too many transfers wait.
  enum class Admission { Read, Wait, Drop };
  Admission AdmitSentTransfer(TNetClientData& board, uint32_t length);
  // This board sends pages to `address` (dotted): what that board sends back over a connection needs no
  // question.
  void ExpectPagesFrom(const std::string& address);
  // Fragments of a datagram transfer from `sender` (`SenderOf`) are collected only when the user agreed
  // to it when asked; those of any other sender are dropped, with a line once a minute per sender.
  bool TakesDatagramsFrom(uint32_t sender, const std::string& text);
  // The message-window line for what `sender` (dotted address) sent and this board dropped.
  void LogDropped(const std::string& sender);

 private:
  // The sender's transfer may go on: it was not refused, no question of it waits, no other transfer of
  // it arrives, and its minute has room for `bytes` (counted); false with a message-window line. A
  // transfer the user said yes to (`answered`) is counted, whatever room is left.
  bool MayTakeFrom(uint32_t sender, const std::string& text, uint64_t bytes, bool answered = false);
  // Turns `board`'s transfer away: the line, and the refusal frame that tells the sender.
  Admission TurnAway(TNetClientData& board, const char* line);
  // Who waits now for an answer, the question's sender first; at most kSendersShownMax of them named.
  NetSendersQuestion WaitingSenders(const Question& asked);
  // Asks the question about waiting senders and acts on the answer.
  void AnswerSenders(const Question& question);
  // The open question about waiting senders shows those waiting now.
  void ShowWaitingSenders();
  std::string KnownHostName(const std::string& address) const;
  // The user answered about `sender`'s waiting transfers.
  void AnswerWaiting(uint32_t sender, bool yes);
  void InsertSentPages(uint32_t sender, const std::string& text, NetSpan document, bool answered = false);
  // A transfer of `sender` waits unread on a connection that is still there.
  bool HasWaitingTransfer(uint32_t sender);
  // False, with a message-window line, when the question cannot wait: too many wait, they hold too
  // many bytes, or the board's minute has had its questions.
  bool QueueQuestion(Question question);
  // A question could be queued now.
  bool QuestionHasRoom() const;
  void Answer(Question& question);
  // Has the waiting questions asked after this tick.
  void PostQuestions();
  TNetClientData* BoardOfSerial(uint64_t serial);

  // A line about what peers sent unasked; while a question is open it waits until the questions are
  // answered, so that the message window does not come up over the question and hide its sender.
  void NoteUnasked(std::string line);

  bool asking_ = false;
  std::vector<std::string> heldLines_;  // at most kHeldLinesMax
  bool questionPosted_ = false;
  uint32_t askedSender_ = 0;  // while asking
  // While the question about waiting senders is open: that question, and since when each sender has been
  // named in it (those of its first showing count as read from the start).
  struct ShownSender {
    uint32_t sender = 0;
    uint32_t since = 0;
  };
  const Question* sendersAsked_ = nullptr;
  std::vector<ShownSender> shown_;
  int32_t pollDepth_ = 0;     // inside a network poll or a flush

 public:
  // --- Page transfers (Sendmessage.cpp) ---
  // The running jobs; each advances one step per tick of the server poll.
  std::vector<std::unique_ptr<TSendMessageData>> Transfers;
  // Starts a push of this board to the board at `address`:`port` (-1: the sharing ports in turn).
  void PushBoard(const std::string& address, int32_t port);
  // Starts a list job (state 17, 31 or 36) to `targets` ("address:port") with fresh progress.
  void StartListTransfer(uint8_t state, std::vector<std::string> targets, bool onePage, bool replace);
  // The sharing panel's page buttons: sends this board's current page to the selected row's board, or
  // fetches that board's current page.
  void TransferWithSelected(bool fetch);
  // The rows the send panel lists: found boards that show their link name.
  std::vector<const NetServerRow*> SendListRows() const;
  // A send-panel item's caption; with `details` the host name, address and port follow the link name.
  static std::string SendListCaption(const NetServerRecord& record, bool details);
  // Steps every job, last first; a finished job goes at once.
  void StepTransfers();
  // What the progress panel shows of the list jobs: its label and bar (percent -1 leaves the bar), its
  // memo lines, and whether the job ended (close enabled, stop disabled) without errors.
  void ShowTransferProgress(const TSendMessageData& job, const std::string& text, int32_t percent);
  void AppendTransferLine(const TSendMessageData& job, const std::string& text);
  void TransferFinished(bool withoutErrors);
  // The control text of a button that sends to this board: "Send," and this board's address and port
  // while it serves, else "Send".
  std::string OwnSendCommand() const;
  // Sends the current page to the board that `text` ("Send," address:port) names, asking once per
  // target; the pressed `part` carries the own command in the page that leaves.
  void SendCommand(TObj& part, const std::string& text) override;
  // The target of the running Send command, while its progress shows; empty otherwise.
  std::string SendTarget;
  // The progress panel, modally, until the Send command's transfer ends without errors or the user
  // closes it (Netdialog.cpp).
  void ShowSendProgress();
  // --- The send panel's board work (Sendpanel.cpp) ---
  // The send panel's check boxes in `SendPanelOptions`, as the board settings keep them.
  static constexpr int32_t kShowSendDetails = 0x100;       // "ホスト名とIPアドレスを表示"
  static constexpr int32_t kAddReplyButtonOption = 0x200;  // "返信用ボタンを追加する"
  int32_t SendPanelOptions = 0;
  // Keeps the check boxes' states here and in the board settings.
  void StoreSendPanelOptions(bool details, bool replyButton);
  // Puts a "送る" button that sends back to this board on the current page, unless the page has a push
  // button with a Send command already.
  void AddReplyButton();
  // Announces the current page's number to the joined boards ("強く送信").
  void SendPageNumber();
  // Asks, then has the board window send the current page by mail; false when the user declined.
  bool MailPage();
  // A see-through page takes the picture behind the board before it is sent.
  void CaptureSentBackground();

  std::string TransferCaption;  // the window's title while the progress panel shows
  std::string TransferLabel;
  int32_t TransferPercent = 0;
  std::vector<std::string> TransferMemo;
  bool TransferEnded = false;
  bool TransferDoneWithoutErrors = false;

 private:
  std::set<std::string> askedSendTargets_;
  bool steppingTransfers_ = false;

 public:
  // --- Shared background strips and remote pointers (Strips.cpp, Pointers.cpp) ---
  int32_t BackgroundInterval = 500;  // ms for all eight strips
  // Server: one strip step while serving with the background setting on.
  void SendBackgroundStrip();
  // Joined board: asks for the background of the current page when it changed.
  void RequestBackground();
  // A received type-6 frame named "?..." (a tile or a pointer look); `width` and `height` are its two
  // size fields.
  void ReceiveImageFrame(std::string_view name, NetSpan data, uint32_t width, int32_t height) override;
  TObj* GetBackgroundPart() override;
  // An "@m=" entry at (x, y) of a journal packet from `sender` on page `pageId`; `hasBlock` when the
  // packet carried a data block.
  void MovePointer(double x, double y, bool hasBlock, uint32_t pageId, int32_t sender) override;
  void HidePointers();
  void DrawPointers(TImg& target, const TRect& clip) override;
  // The pointer picture of `owner` from a "?PointerData." record; empty data: the plain pointer.
  void SetPointerLook(int32_t owner, NetSpan data);

  struct RemotePointer {
    int32_t owner = 0;
    std::unique_ptr<TObj> part;
    TRect drawn;  // in board-image pixels; empty while hidden
    double x = 0, y = 0;
  };
  std::vector<RemotePointer> Pointers;
  std::optional<uint32_t> LastPointerUpdate;  // of the last visible pointer

  // Server side of the background.
  int32_t StripIndex = 0;
  uint32_t LastStripTime = 0;
  std::array<std::unique_ptr<TImg>, 8> StoredStrips;
  bool BackgroundPresent = false;
  // Client side.
  int32_t LastBackgroundPage = -1;
  std::unique_ptr<TObj> BackgroundHolder;  // "BackImage"

 private:
  RemotePointer& PointerOf(int32_t owner);
  // The pointer's drawn rectangle at its stored position; empty without a board image.
  TRect PointerRect(const RemotePointer& pointer) const;
  // Where `pointer`'s top-left corner goes on the board image; nullopt when it cannot be placed.
  std::optional<std::pair<int64_t, int64_t>> PointerSpot(const RemotePointer& pointer) const;
  void ReceiveTile(std::string_view numbers, NetSpan data);
  // Copies the tile of `rect` (left, top, right, bottom) into the holder of a w x h background.
  void PutTile(int32_t w, int32_t h, bool stretched, std::array<int64_t, 4> rect, NetSpan data);
  void InvalidateTile(const TRect& tile, int32_t w, int32_t h);
  void QueueBackgroundRequest();
  // The sharing poll's step of the background and the pointers; a board that shares no more forgets
  // what it was shown.
  void PollRemoteDisplay();
};

std::vector<NetNetwork> NetAttachedNetworks();
// True for an address a reply may go to: loopback, or on one of `networks`.
bool NetAddressOnNetworks(uint32_t address, const std::vector<NetNetwork>& networks);
inline bool NetAddressIsAttached(uint32_t address) {
  return NetAddressOnNetworks(address, NetAttachedNetworks());
}

}  // namespace quillory
