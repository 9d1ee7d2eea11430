/*
 * Describes this board in a server record, offers that record to others by datagram and file, and
 * finds other boards the same way. `RefreshServerList` opens the reply socket, broadcasts a
 * request and enables the timer, whose ticks collect answers into `rows_` and ask again. On the
 * answering side, `PollDatagrams` reads the sharing socket once it is open and sorts what comes
 * into requests, address announcements and fragments of sent pages. `GlobalRecord` links these
 * paths: it is filled from the own settings or read from a joining file, and it decides which
 * answers and transfers concern this board.
 */
#include "net/Netf.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "board/Obj.h"
#include "core/Clock.h"
#include "net/Netdialog.h"
#include "platform/Codepage.h"
#include "platform/Sysfile.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

// After the marker come the reply port, a line break and, if boards are known, the asked port, a
// colon and raw address bytes. `AnswerRequest` takes the first colon of the text as the marker's
// end, so the marker may hold no other.
constexpr std::string_view kRequestMarker = "GetServerInfo.WhiteBoard.LX0001:";
constexpr std::string_view kAnnounceMarker = "GetServerInfo.WhiteBoard.LX0002:";

// The decimal number at the start of `text` (after spaces), or nullopt.
std::optional<int64_t> LeadingNumber(std::string_view text) {
  // What follows the digits is ignored: "  6000:abc" gives 6000. A number too large for 64 bits
  // gives nullopt, like text without digits.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + i) return std::nullopt;
  return value;
}

// The text of a datagram: its bytes up to the first zero.
std::string_view DatagramText(NetSpan datagram) {
  // The result points into the datagram's buffer and is valid only as long as that is. Without a
  // zero the whole datagram is the text.
  const auto* begin = reinterpret_cast<const char*>(datagram.data());
  return std::string_view(begin,
                          static_cast<size_t>(std::find(begin, begin + datagram.size(), '\0') - begin));
}

// The result is in network byte order, as in `SockAddress`, so the two compare directly. An empty
// or malformed text gives nullopt.
std::optional<uint32_t> ParseAddress(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return a.s_addr;
}

}  // namespace

// When the system cannot list its interfaces the result is empty, and `NetAddressOnNetworks` then
// accepts loopback addresses only.
std::vector<NetNetwork> NetAttachedNetworks() {
  std::vector<NetNetwork> networks;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return networks;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface can come without an address, so the pointers are tested before the family is
    // read.
    if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
      continue;
    networks.push_back({reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr,
                        reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr});
  }
  freeifaddrs(list);
  return networks;
}

bool NetAddressOnNetworks(uint32_t address, const std::vector<NetNetwork>& networks) {
  if ((ntohl(address) >> 24) == 127) return true;
  return std::any_of(networks.begin(), networks.end(),
                     [address](const NetNetwork& n) { return (n.address & n.mask) == (address & n.mask); });
}

TNetF::TNetF() : Shared(std::make_unique<NetShareData>(*this)) {
  // The hook holds this object's address, so the form must stay where it was constructed.
  PushAgain = [this](const std::string& address, int32_t port) { PushBoard(address, port); };
}

TNetF::~TNetF() {
  // An exception leaving a destructor would end the program, and the file and sockets below must
  // be released even when stopping the session fails.
  try {
    StopSession();
  } catch (const std::exception&) {
    // The form goes whatever the network says.
  }
  EndDiscovery();
  RemoveShareInfoFile();
  Sockets::SockCloseIfOpen(broadcastSock_);
  Sockets::SockCloseIfOpen(shareSock_);
}

// --- Server record ---

void TNetF::ReadLocalHostInfo() {
  std::string name, text;
  uint32_t address = 0;
  if (sockets_.SockLocalHostInfo(name, text, &address) != 0) return;
  HostName = name;
  // Without an address text the local address stays as it was; `AnnounceAddress` can still find it
  // out.
  if (!text.empty()) SetLocalAddress(address);
}

void TNetF::SetLocalAddress(uint32_t address) {
  LocalAddress = address;
  const auto* b = reinterpret_cast<const uint8_t*>(&address);
  for (int i = 0; i < 4; ++i) LocalAddressBytes[i] = b[i];
  LocalAddressText = SockAddressText(address);
}

void TNetF::FillServerRecord(NetServerRecord* record) {
  // The qualified name reaches the free function; unqualified, the call would find this member
  // instead. A null `record` means `GlobalRecord`.
  quillory::FillServerRecord(record ? *record : GlobalRecord,
                             {LocalAddressText, HostName, LinkNameSetting, ListLinkName});
}

void TNetF::RefillServerRecord() {
  // Outside serving, `GlobalRecord` may describe the server joined to, and the own settings must
  // not overwrite it.
  if (!IsServing()) return;
  if (const TKRExeDM* engine = ExeDM()) {
    LinkNameSetting = engine->Settings.LinkName;
    ListLinkName = !engine->Settings.NetNotListed;
  }
  FillServerRecord();
}

// --- Sharing information file ---

void TNetF::WriteShareInfoFile(const std::string& path) {
  if (!WriteShareInfo) return;
  // Remembered even when the creation fails, so that stopping deletes whatever stands there as ours.
  ownFilePath_ = path;
  // With O_EXCL the creation fails if anything, even a link, already has the name, so a descriptor
  // kept here stands for a file made by this board.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd == -1) return;  // present already, or not creatable: nothing written, nothing held
  const auto bytes = ShareInfoBytes(GlobalRecord);
  if (!platform::WriteFully(fd, bytes.data(), bytes.size(), 0)) {
    close(fd);
    return;
  }
  platform::SyncFile(fd);
  // The descriptor stays open: rewriting and moving go through it, and any value but -1 marks the
  // file as this board's to delete.
  ownFile_ = fd;
}

void TNetF::RewriteShareInfoFile() {
  if (ownFile_ == -1) return;
  const auto bytes = ShareInfoBytes(GlobalRecord);
  // The bytes overwrite the old ones from offset 0 without truncation, which relies on the record
  // keeping its length.
  if (platform::WriteFully(ownFile_, bytes.data(), bytes.size(), 0)) platform::SyncFile(ownFile_);
}

bool TNetF::ReadShareInfoFile(const std::string& path) {
  // The path is kept even if reading fails, whereas `GlobalRecord` changes only after a complete
  // read.
  joinPath_ = path;
  NetServerRecord record;
  if (!ReadShareInfo(path, record)) return false;
  GlobalRecord = record;
  return true;
}

// Makes the new file complete and synced before the old one goes, so a failure at any step leaves
// the old file and its descriptor in use.
void TNetF::MoveRendezvousFile(const std::string& documentPath) {
  if (ownFile_ == -1) return;
  const std::string target = ShareInfoPath(documentPath, ShellService().DataFolder());
  // Saved again in place, or under another extension: the file is where it belongs.
  std::error_code notThere;
  // Compares the files themselves, not the spelling of their paths. A target that does not exist
  // yet counts as different, and the move goes on.
  if (std::filesystem::equivalent(target, ownFilePath_, notThere)) return;
  std::array<uint8_t, kShareInfoFileSize> bytes{};
  bool ok = platform::ReadFully(ownFile_, bytes.data(), bytes.size(), 0);
  int fd = -1;
  if (ok) {
    // Never over an existing file or through a link at the new place.
    fd = open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    ok = fd != -1 && platform::WriteFully(fd, bytes.data(), bytes.size(), 0) && platform::SyncFile(fd);
  }
  if (!ok) {
    // An open descriptor means this call created the target, so it may be deleted. If the creation
    // failed, whatever stands there is left alone.
    if (fd != -1) {
      close(fd);
      unlink(target.c_str());
    }
    RunService().AddLine("ﾌｧｲﾙの書き込みに失敗しました。" + target);
    return;
  }
  close(ownFile_);
  unlink(ownFilePath_.c_str());
  ownFile_ = fd;
  ownFilePath_ = target;
}

void TNetF::RemoveShareInfoFile() {
  // The descriptor decides, not the remembered path: if creating the file failed, there is nothing
  // to delete and only the path is cleared.
  if (ownFile_ != -1) {
    close(ownFile_);
    ownFile_ = -1;
    // Only the file this board created is deleted, never one that was there before.
    unlink(ownFilePath_.c_str());
  }
  ownFilePath_.clear();
}

// --- Discovery ---

int TNetF::OpenDatagramPort(int32_t& port) {
  for (int32_t i = 0; i < kDatagramPortTries; ++i) {
    // The four sharing ports come first, then the numbers after the last one: try 4 takes
    // `SharingPorts[3]` + 1, try 5 takes + 2. The caller's `port` is left at the one opened.
    port = i <= 3 ? SharingPorts[static_cast<size_t>(i)] : SharingPorts[3] + (i - 3);
    const int sock = sockets_.SockUdpOpen(port);
    if (sock != -1) return sock;
  }
  return -1;
}

void TNetF::BroadcastDiscovery() {
  for (const int32_t port : SharingPorts) {
    std::string known;
    for (const NetServerRow& row : rows_) {
      const uint32_t address = row.record.Address();
      const auto* b = reinterpret_cast<const uint8_t*>(&address);
      if (row.record.Port() == port && b[0] == 192 && b[1] == 168) known.push_back(static_cast<char>(b[3]));
    }
    std::string text = std::string(kRequestMarker) + std::to_string(replyPort_) + "\n";
    // With reply port 5001 and asked port 6000 the marker is followed by "5001", a line break,
    // "6000:" and the known bytes. The send length includes the closing zero, where `DatagramText`
    // stops.
    if (!known.empty()) text += std::to_string(port) + ":" + known;
    // The known-address bytes go out raw, one byte each; the rest is plain ASCII in any code page.
    sockets_.SockUdpSend(broadcastSock_, port, text.c_str(), static_cast<int32_t>(text.size() + 1), nullptr);
  }
}

void TNetF::RefreshServerList() {
  rows_.clear();
  NetServerRow own{"H", {}};
  if (State == 4 || State == 9) {
    own.record = GlobalRecord;
    // `AnswerRequest` leaves the last asker's address in `GlobalRecord`, so the row's copy gets
    // this machine's own back.
    own.record.SetAddress(LocalAddress);
  } else {
    // The flag is raised for this one fill, so that the own row is made as a listed one whatever
    // the setting, and then put back.
    const bool listed = ListLinkName;
    ListLinkName = true;
    FillServerRecord(&own.record);
    ListLinkName = listed;
  }
  rows_.push_back(own);
  if (State == 4) AddClientRows(own.record);
  if (State == 7 || State == 8 || State == 9) rows_.push_back({"L0", GlobalRecord});
  // Rows count from 1 here: the own row is 1, and in these states the joined server's `L0` row
  // directly follows it as 2.
  SelectedRow = (State == 7 || State == 8 || State == 9) ? 2 : 1;
  LinkNameBox = (State == 4 || State >= 7) ? GlobalRecord.LinkName() : LinkNameSetting;
  ListNameBox = PanelButtons().listNameChecked.value_or(ListNameBox);
  CloseReplySocket();
  // Must come before the broadcast, since the request carries the `replyPort_` set here.
  replySock_ = OpenDatagramPort(replyPort_);
  if (broadcastSock_ == -1) broadcastSock_ = sockets_.SockUdpOpenBroadcast();
  BroadcastDiscovery();
  ticks_ = 0;
  timerEnabled_ = true;
}

void TNetF::AddClientRows(const NetServerRecord& own) {
  // The key holds the milliseconds since the board was last heard, such as "C1500". The unsigned
  // difference stays right when the tick counter wraps.
  const uint32_t now = TickCount();
  for (const auto& board : Boards) {
    if (!board || !board->Connected || board->TransferOnly) continue;
    NetServerRow row{"C" + std::to_string(now - board->LastReceive), own};
    // The row starts as a copy of the own record, so fields not set here keep the server's values.
    // The checksum comes last because the port is set after the fill.
    quillory::FillServerRecord(row.record, {board->Address, board->Share.HostName, own.LinkName(),
                                            own.bytes[serverrecord::kMode] == 'S'});
    row.record.SetInt(serverrecord::kPort, board->Port);
    row.record.UpdateChecksum();
    rows_.push_back(std::move(row));
  }
}

void TNetF::CloseReplySocket() {
  Sockets::SockCloseIfOpen(replySock_);
  replySock_ = -1;
}

// The broadcast socket stays open for `AnnounceAddress` and the next refresh; the destructor
// closes it.
void TNetF::EndDiscovery() {
  CloseReplySocket();
  timerEnabled_ = false;
  rows_.clear();
}

void TNetF::GetServerDataTimer100Timer() {
  if (!timerEnabled_) return;
  if (AutoStart) {
    const uint32_t elapsed = TickCount() - AutoStartTime;
    // After 3400 ms the caption says 7 seconds, since the division drops the fraction.
    Caption = "ネットワーク接続開始 (約 " + std::to_string(10 - static_cast<int32_t>(elapsed / 1000)) +
              " 秒後に自動で開始または閉じます)";
    if (elapsed > 9999) {
      // Cleared before the handler runs, so the automatic start happens once even if the handler
      // leads back here.
      AutoStart = false;
      if (OnStartButton) OnStartButton();
      // The handler may have ended discovery, in which case there is no reply socket left to read.
      if (!timerEnabled_) return;
    }
  }
  ReceiveDiscoveryAnswers();
  // Repeats the request about once a second; an interval of 100 ms would make it every tenth tick.
  // The interval must not exceed 1000, or the divisor becomes zero.
  if (++ticks_ % (1000 / kDiscoveryIntervalMs) == 0) BroadcastDiscovery();
}

void TNetF::ReceiveDiscoveryAnswers() {
  std::array<uint8_t, kDatagramMaxBytes> buffer;
  // The limit keeps a flood of datagrams from holding up the window; the rest waits for the next
  // tick.
  for (int32_t n = 0; n < kDatagramsPerTick; ++n) {
    SockAddress sender;
    const int32_t length = Sockets::SockUdpReceive(replySock_, buffer.data(), kDatagramMaxBytes, &sender);
    if (length < 0) return;
    if (!TakeDiscoveryAnswer(NetSpan(buffer.data(), static_cast<size_t>(length)), sender)) return;
  }
}

// Returns false to end this tick's reading, which only the joined server's answer does. Datagrams
// of another size and boards already listed are skipped and reading goes on.
bool TNetF::TakeDiscoveryAnswer(NetSpan datagram, SockAddress sender) {
  if (datagram.size() != kServerRecordSize) return true;
  NetServerRecord record;
  std::copy_n(datagram.begin(), kServerRecordSize, record.bytes.begin());
  // The record arrives with the asker's address in it, as `AnswerRequest` writes it, so text and
  // number are both set from the actual sender.
  record.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize, SockAddressText(sender.address));
  record.SetAddress(sender.address);
  const std::string address = record.AddressText();
  // The server joined to is checked before the duplicates: its own `L` row would otherwise always
  // swallow its answer and its new link name.
  if (State >= 7 && address == GlobalRecord.AddressText() && record.Port() == GlobalRecord.Port()) {
    const std::string link = record.LinkName();
    GlobalRecord.SetText(serverrecord::kLinkName, serverrecord::kLinkNameSize, link);
    for (NetServerRow& row : rows_)
      if (row.key[0] == 'L') row.record.SetText(serverrecord::kLinkName, serverrecord::kLinkNameSize, link);
    return false;
  }
  // Repeated answers are normal: boards outside 192.168 are never named as known in the request,
  // so they answer later broadcasts too.
  const bool listed = std::any_of(rows_.begin(), rows_.end(), [&](const NetServerRow& row) {
    return row.record.AddressText() == address && row.record.Port() == record.Port();
  });
  if (listed) return true;
  AddFoundRecord(record);
  return true;
}

void TNetF::AddFoundRecord(NetServerRecord record) {
  // Only found boards count towards the limit, not the own, client or joined server rows.
  const auto found =
      std::count_if(rows_.begin(), rows_.end(), [](const NetServerRow& r) { return r.key == "S"; });
  if (static_cast<size_t>(found) >= kFoundBoardsMax) return;
  rows_.push_back({"S", record});
  // Two rows mean this is the first board beside the own one; it is preselected unless a link name
  // is already in the box.
  if (LinkNameBox.empty() && rows_.size() == 2) SelectedRow = 2;
}

// --- The sharing datagram socket ---

bool TNetF::OpenSharingDatagramSocket() {
  // The old socket goes first, as it may still hold the port about to be opened.
  Sockets::SockCloseIfOpen(shareSock_);
  shareSock_ = sockets_.SockUdpOpen(SharingPort);
  if (shareSock_ == -1) return false;
  Sockets::SockReceiveBufferSize(shareSock_, 4000000);
  return true;
}

// Finds out this machine's address by broadcasting to its own sharing port: the copy that comes
// back through `PollDatagrams` shows the address as its sender. `InstanceText` tells it from other
// boards' announcements.
void TNetF::AnnounceAddress() {
  if (LocalAddressBytes[0] != 0) return;
  if (broadcastSock_ == -1) broadcastSock_ = sockets_.SockUdpOpenBroadcast();
  const std::string text = std::string(kAnnounceMarker) + "\n" + InstanceText;
  sockets_.SockUdpSend(broadcastSock_, SharingPort, text.c_str(), static_cast<int32_t>(text.size() + 1),
                       nullptr);
}

void TNetF::PollDatagrams() {
  if (shareSock_ == -1) return;
  fragments_.ExpireIfIdle(TickCount());
  std::array<uint8_t, kDatagramMaxBytes> buffer;
  for (int32_t n = 0; n < kDatagramsPerTick; ++n) {
    SockAddress sender;
    const int32_t length = Sockets::SockUdpReceive(shareSock_, buffer.data(), kDatagramMaxBytes, &sender);
    if (length < 0) return;
    HandleDatagram(NetSpan(buffer.data(), static_cast<size_t>(length)), sender);
  }
}

void TNetF::HandleDatagram(NetSpan datagram, SockAddress sender) {
  if (!datagram.empty() && datagram[0] == 'L') {
    HandleFragment(datagram, sender);
    return;
  }
  // Fragments have already branched off, so this limit binds text datagrams only.
  if (datagram.size() >= kDatagramMaxBytes - 1) return;
  const std::string_view text = DatagramText(datagram);
  if (text.find(kRequestMarker) != std::string_view::npos) {
    AnswerRequest(text, sender);
  } else if (const size_t at = text.find(kAnnounceMarker); at != std::string_view::npos) {
    TakeAnnouncedAddress(text.substr(at + kAnnounceMarker.size()), sender);
  }
}

bool TNetF::IsOnAttachedNetwork(uint32_t address) {
  const uint32_t now = TickCount();
  // The interface list is read again after a second at the earliest. `networksRead_` forces the
  // first read whatever the tick counter says, and loopback needs no list.
  if ((ntohl(address) >> 24) != 127 && (!networksRead_ || now - networksAt_ >= 1000)) {
    networks_ = NetAttachedNetworks();
    networksAt_ = now;
    networksRead_ = true;
  }
  return NetAddressOnNetworks(address, networks_);
}

// A yes also records the time, so ask only when the answer will really be sent. An asker answered
// at tick 5000 gets nothing more before 5000 + `kAnswerIntervalMs`.
bool TNetF::MayAnswer(uint32_t address) {
  if (!IsOnAttachedNetwork(address)) return false;
  const uint32_t now = TickCount();
  // Forget askers whose interval has passed, so the table stays as small as the recent askers.
  if (lastAnswer_.size() > 1024)
    std::erase_if(lastAnswer_, [now](const auto& entry) { return now - entry.second >= kAnswerIntervalMs; });
  const auto it = lastAnswer_.find(address);
  if (it != lastAnswer_.end() && now - it->second < kAnswerIntervalMs) return false;
  lastAnswer_[address] = now;
  return true;
}

void TNetF::AnswerRequest(std::string_view text, SockAddress sender) {
  const size_t colon = text.find(':');
  const std::optional<int64_t> replyPort = LeadingNumber(text.substr(colon + 1));
  if (!replyPort || *replyPort <= 0 || *replyPort > 65535) return;
  if (const size_t lineBreak = text.find('\n'); lineBreak != std::string_view::npos) {
    const std::string_view rest = text.substr(lineBreak + 1);
    const std::optional<int64_t> port = LeadingNumber(rest);
    const size_t knownAt = rest.find(':');
    // Silence needs both the own port and the own last address byte in the list; a list for
    // another port does not count.
    if (port && knownAt != std::string_view::npos && *port == SharingPort &&
        rest.substr(knownAt + 1).find(static_cast<char>(LocalAddressBytes[3])) != std::string_view::npos)
      return;  // the asker knows this board already
  }
  if (!MayAnswer(sender.address)) return;
  // Size and port are set for each answer, so it carries the current values. The checksum is made
  // after the last of them.
  GlobalRecord.SetInt(serverrecord::kWidth, BoardWidth);
  GlobalRecord.SetInt(serverrecord::kHeight, BoardHeight);
  GlobalRecord.SetInt(serverrecord::kPort, SharingPort);
  GlobalRecord.SetAddress(sender.address);
  GlobalRecord.UpdateChecksum();
  Sockets::SockSendToAddress(shareSock_, sender.address, static_cast<int32_t>(*replyPort),
                             GlobalRecord.bytes.data(), static_cast<int32_t>(kServerRecordSize));
}

void TNetF::TakeAnnouncedAddress(std::string_view text, SockAddress sender) {
  // The line break must directly follow the marker and the rest equal `InstanceText` exactly, or
  // another board's address would be taken for this one's.
  if (text.empty() || text[0] != '\n' || text.substr(1) != InstanceText) return;
  if (LocalAddressBytes[0] != 0) return;
  SetLocalAddress(sender.address);
}

void TNetF::HandleFragment(NetSpan datagram, SockAddress sender) {
  // As for connections: only boards of the networks this machine is attached to may send it pages.
  if (!IsOnAttachedNetwork(sender.address)) return;
  const std::optional<NetFragment> fragment = ReadFragment(datagram);
  if (!fragment) return;
  // Our own transfer coming back to us.
  const std::optional<uint32_t> server = ParseAddress(GlobalRecord.AddressText());
  if (fragment->port == replyPort_ && server && *server == sender.address) return;
  // Anyone can send a datagram in another's name: nothing of it is collected, and no re-request goes
  // out, unless the user agreed to that sender.
  const std::string text = SockAddressText(sender.address);
  if (!TakesDatagramsFrom(SenderOf(text), text)) return;
  const uint32_t now = TickCount();
  switch (fragments_.Receive(datagram, sender, now)) {
    case NetFragmentList::Outcome::Missing: {
      // However many datagrams report gaps, requests go out at most once per interval, counted
      // over all senders together. `reRequested_` lets the first through at any tick value.
      if (reRequested_ && now - lastReRequest_ < kReRequestIntervalMs) return;
      reRequested_ = true;
      lastReRequest_ = now;
      // To the datagram's sender only, never to an address named inside the fragment.
      for (const NetBytes& request : WriteReRequests(SharingPort, fragments_.Missing()))
        Sockets::SockSendToAddress(shareSock_, sender.address, fragment->port, request.data(),
                                   static_cast<int32_t>(request.size()));
      return;
    }
    case NetFragmentList::Outcome::Complete:
      AssembleFragments();
      return;
    default:
      return;
  }
}

// One transfer can name several targets; it is taken only if the address text and port of
// `GlobalRecord` are among them. If that text is no valid address, the transfer is dropped.
void TNetF::AssembleFragments() {
  std::optional<NetTransfer> transfer = fragments_.Assemble();
  if (!transfer || !sink_) return;
  const std::optional<uint32_t> self = ParseAddress(GlobalRecord.AddressText());
  const bool named =
      self && std::any_of(transfer->targets.begin(), transfer->targets.end(), [&](const SockAddress& t) {
        return t.address == *self && t.port == GlobalRecord.Port();
      });
  if (!named) return;
  const std::string sender = SockAddressText(fragments_.Sender().address);
  const NetBlock block = MakeNetBlock(std::move(transfer->document));
  if (!block) return;
  if (transfer->kind == 'P') {
    // The block travels with the view of its bytes, so that the receiver can keep the document
    // alive.
    TakeSentPages(sender, {block, *block});
  } else if (transfer->kind == 'O') {
    TakeSentBoard(sender, {block, *block});
  }
}

// --- Frames ---

void TNetF::QueueTextFrame(NetSendQueue& queue, const std::string& text) {
  // The length counts the four header bytes: "?Zoom." makes 10. A text too long for one frame is
  // dropped without a message.
  const auto length = static_cast<uint32_t>(text.size() + 4);
  if (length > kNetFrameMaxLength) return;
  auto block = std::make_unique<uint8_t[]>(length);
  const uint32_t word = NetFrameHeader::Make(static_cast<uint32_t>(NetFrameType::TextLines), length).word;
  // The header word goes out lowest byte first on any machine: 0x00A1B2C3 becomes C3 B2 A1 00.
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(word >> (8 * i));
  std::memcpy(block.get() + 4, text.data(), text.size());
  queue.emplace_back(std::move(block), static_cast<int32_t>(length));
}

}  // namespace quillory
