// The "Send" command of button parts: the current page goes to a fixed board, carrying a button that
// sends back to this one.
#include <arpa/inet.h>

#include <charconv>

#include "board/Obj.h"
#include "core/Clock.h"
#include "core/Msgbox.h"
#include "net/Netf.h"

namespace quillory {

namespace {

// A "Send," target may only name a dotted IPv4 address and a port of 1-65535: it comes from a document.
bool IsSendTarget(const std::string& target) {
  const size_t colon = target.find(':');
  if (colon == std::string::npos) return false;
  in_addr address{};
  if (inet_pton(AF_INET, target.substr(0, colon).c_str(), &address) != 1) return false;
  int32_t port = 0;
  const char* end = target.data() + target.size();
  const auto [rest, error] = std::from_chars(target.data() + colon + 1, end, port);
  return error == std::errc() && rest == end && port >= 1 && port <= 65535;
}

}  // namespace

std::string TNetF::OwnSendCommand() const {
  return IsServing() ? "Send," + GlobalRecord.AddressText() + ":" + std::to_string(GlobalRecord.Port()) : "Send";
}

void TNetF::SendCommand(TObj& part, const std::string& text) {
  const std::string own = OwnSendCommand();
  if (IsServing() && text == own) {
    ShowInfoMessage("送信先が自分自身です。\r送信をキャンセルします。");
    return;
  }
  if (std::any_of(Transfers.begin(), Transfers.end(),
                  [](const auto& job) { return job->State >= 31 && job->State <= 34; })) {
    ShowInfoMessage("現在、送信中です。\r送信が終了してから再度送信して下さい。");
    return;
  }
  const size_t comma = text.find(',');
  const std::string target = comma == std::string::npos ? text : text.substr(comma + 1);
  if (target.empty()) return;
  // Without a target the user chooses the boards in the send panel; what is sent meanwhile carries the
  // button that sends back here.
  if (target == "Send") {
    const std::string former = std::exchange(part.text, own);
    OpenSendPanel();
    part.text = former;
    return;
  }
  if (!IsSendTarget(target)) {
    ShowErrorMessage("送信先 " + target + " はIPアドレス:ポート番号ではありません。\r送信をキャンセルします。");
    return;
  }
  if (!askedSendTargets_.contains(target)) {
    if (!AskYesNo(target + " へ表示中のページを送信してよろしいですか？")) return;
    askedSendTargets_.insert(target);
  }
  AutoStart = false;
  AutoStartTime = TickCount();
  TransferMemo.clear();
  TransferEnded = false;
  TransferDoneWithoutErrors = false;
  auto job = std::make_unique<TSendMessageData>("", 0, 31);
  job->TargetList = {target};
  job->OnePage = true;
  job->StartTime = TickCount();
  ShowTransferProgress(*job, "送信開始", 0);
  // The page leaves with the first step, carrying a button that sends back here.
  const std::string former = std::exchange(part.text, own);
  const bool running = job->Step(*this);
  part.text = former;
  if (!running) return;
  Transfers.push_back(std::move(job));
  SendTarget = target;
  ShowSendProgress();
  SendTarget.clear();
  TransferDoneWithoutErrors = false;
}

}  // namespace quillory
