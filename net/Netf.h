// The networking form `TNetF`: for now the fields and operations of board discovery, the server record,
// the sharing information file, page fragments over UDP and the text-frame queue. Its sharing state
// machine, joined boards and panels come later.
//
// Everything runs on the user-interface thread from the run engine's polls and the discovery timer; no
// operation waits on the network. Time comes from `TheClock()`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/Fragments.h"
#include "net/Netframe.h"
#include "net/Serverrecord.h"
#include "net/Sharedata.h"
#include "net/Sockets.h"

namespace quillory {

// One row of the list of server records behind the sharing panel's grid: `H` this board, `C<n>` a joined
// board, `L<n>` the server joined to, `S` a server found by discovery.
struct NetServerRow {
  std::string key;
  NetServerRecord record;
};

// An IPv4 network of an up interface of this machine (network order).
struct NetNetwork {
  uint32_t address = 0;
  uint32_t mask = 0;
};

// A send queue of frames: each block with its length.
using NetSendQueue = std::vector<std::pair<std::unique_ptr<uint8_t[]>, int32_t>>;

// Where a received board goes: the board window's document operations.
class NetTransferSink {
 public:
  virtual ~NetTransferSink() = default;
  // Inserts the document's pages after the current page, undoably.
  virtual void InsertReceivedPages(NetSpan document) = 0;
  // Makes the document the running board, after asking the user, naming `sender` (dotted address).
  virtual void ReplaceWithReceivedBoard(NetSpan document, const std::string& sender) = 0;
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

class TNetF {
 public:
  TNetF();
  ~TNetF();
  TNetF(const TNetF&) = delete;
  TNetF& operator=(const TNetF&) = delete;

  // --- Settings this form reads ---
  std::array<int32_t, 4> SharingPorts{55089, 55188, 55289, 55388};
  std::string LinkNameSetting;
  bool ListLinkName = true;    // "一覧に表示": mode letter 'S', else 'H'
  bool WriteShareInfo = true;  // "共有情報ﾌｧｲﾙ(.krn)作成"
  std::string DataFolder;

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
  // After saving under `documentPath`: moves the own file beside the new document.
  void MoveShareInfoFile(const std::string& documentPath);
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
  std::function<void()> OnStartButton;  // the panel's start button handler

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
  const NetFragmentList& Fragments() const { return fragments_; }

  // --- Frames ---
  static void QueueTextFrame(NetSendQueue& queue, const std::string& text);

 private:
  void CloseReplySocket();
  void ReceiveDiscoveryAnswers();
  void AddFoundRecord(NetServerRecord record);
  void AnswerRequest(std::string_view text, SockAddress sender);
  void TakeAnnouncedAddress(std::string_view text, SockAddress sender);
  void HandleFragment(NetSpan datagram, SockAddress sender);
  bool MayAnswer(uint32_t address);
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

 public:
  // --- Shared data (Netsnapshot.cpp, Netapply.cpp, Changedparts.cpp) ---
  // Made by the sharing state with the links it offers (`NetShareLinks`); none before.
  std::unique_ptr<NetShareData> Shared;
};

std::vector<NetNetwork> NetAttachedNetworks();
// True for an address a reply may go to: loopback, or on one of `networks`.
bool NetAddressOnNetworks(uint32_t address, const std::vector<NetNetwork>& networks);
inline bool NetAddressIsAttached(uint32_t address) {
  return NetAddressOnNetworks(address, NetAttachedNetworks());
}

}  // namespace quillory
