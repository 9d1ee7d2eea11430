// The board window's side of a received transfer: pages inserted undoably, or, after the user agrees,
// the received board made the running one. Nothing received may start a program unasked, so either way
// the run's launch permission goes back to "ask". What a peer sent is read without message boxes: a
// document that does not open is one line in the message window, and no box names this machine's
// temporary files.
#include "board/Obj.h"
#include "core/Msgbox.h"
#include "core/Procutil.h"
#include "docfiles/Docfiles.h"
#include "net/Netf.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr const char* kPagesQuestion = " からページが送られてきました。\r受け取りますか？";
constexpr const char* kBoardQuestion = " からボードが送られてきました。\r現在のボードと置き換えますか？";
constexpr const char* kPushQuestion = " からボードの共有に招待されました。\r現在のボードを閉じて接続しますか？";

// A waiting sender as the question names it: its address and, when known, its host name.
std::string Named(const NetWaitingSender& sender) {
  return sender.hostName.empty() ? sender.address : sender.address + " (" + sender.hostName + ")";
}

// A transfer's size as the user reads it.
std::string SizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " バイト";
  if (bytes < uint64_t{1} << 20) return std::to_string((bytes + 1023) / 1024) + " KB";
  const uint64_t tenths = (bytes * 10 + (uint64_t{1} << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// The question about waiting senders: the first, then every sender it names while more than one waits.
std::string SendersText(const NetSendersQuestion& question) {
  const NetWaitingSender& first = question.senders.front();
  std::string text = Named(first) + " からページが送られてきました（" + SizeText(first.bytes) + "）。\r受け取りますか？";
  if (question.senders.size() > 1) {
    text += "\r\r受け取りを待っている送信元:";
    for (const NetWaitingSender& sender : question.senders) text += "\r" + Named(sender) + " " + SizeText(sender.bytes);
  }
  if (question.notShown > 0)
    text += "\rほか " + std::to_string(question.notShown) + " 件の送信元は次の問い合わせで尋ねます。";
  return text;
}

// The document a peer sent; none when it does not open.
std::unique_ptr<TObj> OpenSentDocument(NetSpan document) {
  const QuietMessageBoxes quiet;
  std::unique_ptr<TObj> received = TObj::OpenFromStream(document);
  if (!received || received->kind == 0) return nullptr;
  return received;
}

class BoardSink final : public NetTransferSink {
 public:
  void InsertReceivedPages(NetSpan document) override {
    std::unique_ptr<TObj> received = OpenSentDocument(document);
    TObj* root = ShellService().DocumentRoot();
    if (!received) LogMessage("受信したページを読み込めませんでした。");
    if (!received || !root) return;
    // Records the page list for undo before it changes.
    InsertPages(root, received.get());
    ClearLaunchAnswers();
  }

  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t pageLimit) override {
    std::unique_ptr<TObj> received = OpenSentDocument(document);
    TObj* root = ShellService().DocumentRoot();
    if (!received || !root) return std::nullopt;
    const int32_t pages = received->PageCount();
    if (pages == 0 || pages > pageLimit) return pages;
    // Pages nobody here asked for must not take the view away from the page the user is on.
    const double pos = root->pagePos;
    InsertPages(root, received.get());
    root->GoToPagePos(nullptr, root->anim.targetPage, pos);
    ClearLaunchAnswers();
    return pages;
  }

  bool AgreeToPages(const std::string& sender) override {
    return AskYesNo(sender + kPagesQuestion);
  }

  NetSendersAnswer AgreeToSenders(const NetSendersQuestion& question) override {
    const int chosen = AskYesNoAcceptAll(SendersText(question), [this](platform::WindowId box) { openBox_ = box; });
    openBox_ = 0;
    switch (chosen) {
      case platform::mrYes:
        return NetSendersAnswer::Yes;
      case platform::mrYesToAll:
        return NetSendersAnswer::All;
      default:
        return NetSendersAnswer::No;
    }
  }

  void PrepareQuestions() override {
    // Every question's words, with every digit and letter an address, a host name or a size shows.
    const std::string sender = "10.57.68.239";
    NetSendersQuestion sample;
    sample.senders = {{sender, "abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1000},
                      {sender, "", 1 << 15}, {sender, "", 1 << 25}};
    sample.notShown = 1;
    const std::string text = SendersText(sample) + "\r" + sender + kPagesQuestion + "\r" + sender + kBoardQuestion +
                             "\r" + sender + kPushQuestion;
    platform::Ui().PrepareMessageBox(platform::MsgType::Confirmation, platform::MsgButtons::YesNoAcceptAll, text);
  }

  void SendersWaitingChanged(const NetSendersQuestion& question) override {
    if (openBox_ != 0) platform::Ui().SetMessageBoxText(openBox_, SendersText(question));
  }

  bool ReplaceWithReceivedBoard(NetSpan document, const std::string& sender) override {
    // A board from the network never replaces the running one unasked.
    if (!AskYesNo(sender + kBoardQuestion)) return false;
    std::unique_ptr<TObj> received = OpenSentDocument(document);
    if (!received) {
      LogMessage(sender + " から送られてきたボードを読み込めませんでした。");
      return true;
    }
    ShellServices& shell = ShellService();
    if (!shell.OfferSaveBeforeReplace()) return false;
    ClearLaunchAnswers();
    // The switch runs from the command queue, outside the network poll that received the board.
    shell.PostSwitchDocument(received);
    return true;
  }

  bool AcceptPush(const std::string& sender) override {
    // Following a push replaces the running board with the pusher's: never unasked.
    if (!AskYesNo(sender + kPushQuestion))
      return false;
    return ShellService().OfferSaveBeforeReplace();
  }

  std::optional<NetBytes> CurrentPageDocument() override {
    TObj* root = ShellService().DocumentRoot();
    // The page leaves with the ink drawn on it so far.
    if (root) WhiteboardService().SaveAllInk();
    std::unique_ptr<TObj> page = root ? root->ExtractPage(root->pageIndex) : nullptr;
    if (!page) return std::nullopt;
    NetBytes bytes;
    page->SaveToMemoryStream(bytes, 100);
    return bytes;
  }

  std::optional<NetBytes> WholeBoardDocument() override {
    TObj* root = ShellService().DocumentRoot();
    if (!root) return std::nullopt;
    WhiteboardService().SaveAllInk();
    WhiteboardService().WriteSettings(nullptr);
    NetBytes bytes;
    root->SaveToMemoryStream(bytes, 100);
    return bytes;
  }

 private:
  platform::WindowId openBox_ = 0;  // the question about waiting senders while it is open
};

}  // namespace

NetTransferSink& BoardTransferSink() {
  static BoardSink sink;
  return sink;
}

}  // namespace quillory
