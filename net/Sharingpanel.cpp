// What the sharing panel shows and does: the grid's rows, the buttons for the selected row, and the
// start, stop and row-click handlers. The dialog draws from here, so every rule holds without a window.
#include <charconv>
#include <optional>

#include "core/Clock.h"
#include "core/Msgbox.h"
#include "net/Netf.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

// The number behind a row key's letter; 0 when empty.
uint32_t RowNumber(const std::string& key) {
  uint32_t n = 0;
  std::from_chars(key.data() + 1, key.data() + key.size(), n);
  return n;
}

// The link-name box compares at most this much of its text with the rows' names.
constexpr size_t kLinkNameBoxMaxBytes = 255;

std::string Silence(uint32_t ms) { return std::to_string(ms / 1000) + "秒通信がありません"; }

}  // namespace

int32_t TNetF::SelectedEntry() const {
  const int32_t entry = SelectedRow - 1;
  return entry < 0 || entry >= static_cast<int32_t>(rows_.size()) ? 0 : entry;
}

std::vector<NetGridRow> TNetF::ServerGridRows() const {
  std::vector<NetGridRow> grid;
  const uint32_t silentAfter = 2000u * static_cast<uint32_t>(TimeOutSeconds);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const NetServerRow& row = rows_[i];
    const uint32_t n = RowNumber(row.key);
    NetGridRow out;
    out.linkName = row.record.bytes[serverrecord::kMode] == 'S' || i == 0 ? row.record.LinkName() : "????";
    out.hostName = row.record.HostNameUtf8();
    out.address = row.record.AddressText();
    if (row.record.Port() != 0) out.address += ":" + std::to_string(row.record.Port());
    switch (row.key[0]) {
      case 'H':
        out.state = IsServing() && ShareOpen ? "共有中" : "停止中";
        break;
      case 'C':
        out.state = n > silentAfter ? "不明" : ShareOpen ? "接続中" : "待機中";
        if (n > silentAfter) out.linkName = Silence(n);
        break;
      case 'L':
        if (!sockets_.SockClientIsOpen()) {
          out.state = "切断中";
          out.linkName = Silence(n);
        } else if (n > silentAfter) {
          out.state = "不明";
          out.linkName = Silence(n);
        } else {
          out.state = "接続中";
        }
        break;
      case 'S':
        break;
      default:
        out.state = "????";
    }
    grid.push_back(std::move(out));
  }
  return grid;
}

NetPanelButtons TNetF::PanelButtons() const {
  NetPanelButtons b;
  if (rows_.empty()) return b;
  const NetServerRow& row = rows_[static_cast<size_t>(SelectedEntry())];
  const bool address = LinkNameBox.find(':') != std::string::npos;
  // Other boards' rows show whether that board lists its name.
  b.listNameChecked = row.record.bytes[serverrecord::kMode] == 'S';
  switch (row.key[0]) {
    case 'H': {
      // Listening by the start-up setting is not sharing yet: the row offers to start the share.
      const bool open = IsServing() && ShareOpen;
      b.startCaption = address ? "接続開始" : open ? "接続名変更" : "共有開始";
      b.stopCaption = "共有終了";
      b.startEnabled = true;
      b.stopEnabled = open;
      b.listNameEnabled = true;
      b.listNameChecked = open ? GlobalRecord.bytes[serverrecord::kMode] == 'S' : ListLinkName;
      break;
    }
    case 'C':
      b.stopEnabled = IsServing();
      break;
    case 'L':
      b.stopEnabled = true;
      break;
    case 'S': {
      const bool named = Trimmed(LinkNameBox) == Trimmed(row.record.LinkName());
      const bool joined = State == 8 || State == 9;
      if (joined) b.startCaption = "接続先変更";
      b.startEnabled = named;
      b.stopEnabled = joined;
      b.pageButtons = named;
      break;
    }
    default:
      break;
  }
  return b;
}

void TNetF::SelectRow(int32_t row) {
  SelectedRow = row;
  ListNameBox = PanelButtons().listNameChecked.value_or(ListNameBox);
}

void TNetF::ServerInfoGridClick(int32_t row) {
  SelectRow(row);
  const std::vector<NetGridRow> grid = ServerGridRows();
  if (row >= 1 && row <= static_cast<int32_t>(grid.size())) {
    const std::string& name = grid[static_cast<size_t>(row - 1)].linkName;
    LinkNameBox = name == "????" ? "" : name;
  }
}

void TNetF::LinkNameEditChange() {
  const std::string_view text = CutUtf8(LinkNameBox, kLinkNameBoxMaxBytes);
  const size_t count = rows_.size();
  const size_t first = static_cast<size_t>(SelectedEntry());
  std::optional<size_t> match;
  for (size_t k = 0; k < count; ++k) {
    const size_t entry = (first + k) % count;
    // The countdown looks for another board of that name to join, never this one.
    if (AutoStart && entry == 0) continue;
    if (rows_[entry].record.LinkName() == text) match = entry;
  }
  if (AutoStart && match) SelectRow(static_cast<int32_t>(*match) + 1);
}

bool TNetF::JoinTypedAddress() {
  const size_t colon = LinkNameBox.find(':');
  const std::string portText = LinkNameBox.substr(colon + 1);
  int32_t port = 0;
  const auto [rest, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (error != std::errc() || rest != portText.data() + portText.size() || !IsNetPort(port)) {
    ShowErrorMessage(BadPortMessage(portText));
    return false;
  }
  // Joining replaces this board with the other's.
  if (!ShellService().OfferSaveBeforeReplace()) return false;
  if (IsJoined()) StopSession();
  NetServerRecord record = GlobalRecord;
  record.SetText(serverrecord::kCleared, serverrecord::kClearedSize, "");
  record.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize,
                 CutUtf8(LinkNameBox.substr(0, colon), serverrecord::kAddressTextSize - 1));
  record.SetInt(serverrecord::kPort, port);
  JoinServer(record);
  return true;
}

void TNetF::StartBtnClick() {
  if (rows_.empty() || !PanelButtons().startEnabled) return;
  const NetServerRow row = rows_[static_cast<size_t>(SelectedEntry())];
  if (row.key[0] == 'H') {
    LinkNameSetting = LinkNameBox;
    ListLinkName = ListNameBox;
    if (TKRExeDM* engine = ExeDM()) {
      engine->Settings.LinkName = LinkNameSetting;
      engine->Settings.NetNotListed = !ListLinkName;
    }
    GlobalRecord.SetText(serverrecord::kLinkName, serverrecord::kLinkNameSize,
                         CutUtf8(LinkNameBox, serverrecord::kLinkNameSize - 1));
    GlobalRecord.bytes[serverrecord::kMode] = ListNameBox ? 'S' : 'H';
    GlobalRecord.UpdateChecksum();
    if (LinkNameBox.find(':') != std::string::npos) {
      JoinTypedAddress();
    } else if (!IsServing()) {
      if (!sharePath_.empty()) WriteShareInfoFile(sharePath_);
      OpenShare();
      ResetSharing();
    } else {
      OpenShare();
    }
  } else if (row.key[0] == 'S' && ShellService().OfferSaveBeforeReplace()) {
    if (IsJoined()) StopSession();
    JoinServer(row.record);
  }
}

void TNetF::StopBtnClick() {
  if (rows_.empty()) return;
  const NetServerRow row = rows_[static_cast<size_t>(SelectedEntry())];
  switch (row.key[0]) {
    case 'H':
    case 'L':
      StopSession();
      return;
    case 'C': {
      if (!IsServing()) return;
      // The machine's boards all go, and it does not join again while the share lasts: a machine that
      // holds places with keep-alives would otherwise be back in five seconds.
      const std::string address = row.record.AddressText();
      stoppedAddresses_.insert(address);
      const uint32_t now = TickCount();
      const uint32_t silentAfter = 2000u * static_cast<uint32_t>(TimeOutSeconds);
      for (const auto& board : Boards) {
        if (!board || !board->Connected || board->TransferOnly || board->Address != address) continue;
        if (now - board->LastReceive > silentAfter) {
          board->Connected = false;
          continue;
        }
        // The quit goes out next, even before the board's snapshot; the board goes once it is out.
        board->SendQueue.DropNotStarted();
        board->Queue(MakeNetBlock(WriteLetterFrame('Q')));
        board->SendState = 1;
        board->StationNumber = -1;
        board->Stopped = true;
        board->StopTime = now;
      }
      return;
    }
    default:
      return;
  }
}

void TNetF::LinkNameEditEnter() {
  AutoStart = false;
  Caption = "ネットワーク接続 接続名にIPアドレス:ポート番号を指定して直接接続も可能です。";
}

void TNetF::LinkNameEditExit() {
  Caption = "ネットワーク接続 同じアクセスポイント(同じIPグループ)に接続中のボードの共有が出来ます。";
}

}  // namespace quillory
