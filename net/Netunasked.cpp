// What peers send without this board asking: pages, boards to replace it and pushes. The user is asked
// once per sender for pages sent over a connection, and for every board and push; the questions wait
// for a moment outside the network polls, so that a question never stops the server, and the board
// raises only a few of them a minute. Datagrams are taken only from senders the user agreed to.
#include <arpa/inet.h>

#include <algorithm>

#include "core/Clock.h"
#include "core/Procutil.h"
#include "net/Netf.h"

namespace quillory {

namespace {

constexpr const char* kReceived = " からページを受信しました。";
constexpr const char* kDropped = " から送られてきたデータを破棄しました。";
constexpr const char* kTooMuch = " から送られてきたデータは多すぎるため破棄しました。";
constexpr const char* kUnreadable = " から送られてきたボードを読み込めませんでした。";

constexpr uint32_t kThisMachine = 0x0100007F;  // 127.0.0.1 in network order

}  // namespace

uint32_t TNetF::SenderOf(const std::string& address) {
  in_addr a{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1) return 0;
  if (!IsOnAttachedNetwork(a.s_addr)) return a.s_addr;
  const bool own = (ntohl(a.s_addr) >> 24) == 127 ||
                   std::any_of(networks_.begin(), networks_.end(),
                               [&](const NetNetwork& n) { return n.address == a.s_addr; });
  return own ? kThisMachine : a.s_addr;
}

bool TNetF::QuestionWaitsFor(uint32_t sender) const {
  return (asking_ && askedSender_ == sender) ||
         std::any_of(Questions.begin(), Questions.end(),
                     [sender](const Question& q) { return q.sender == sender; });
}

bool TNetF::MayTakeFrom(uint32_t sender, const std::string& text, uint64_t bytes) {
  const bool arriving = std::any_of(Boards.begin(), Boards.end(), [&](const auto& board) {
    return board && board->PageComing && SenderOf(board->Address) == sender;
  });
  if (Consent.Of(sender) == NetConsent::Refused || QuestionWaitsFor(sender) || arriving) {
    LogDropped(text);
    return false;
  }
  if (!Consent.TakeTransfer(sender, bytes, TickCount())) {
    NoteUnasked(text + kTooMuch);
    return false;
  }
  return true;
}

void TNetF::TakeSentPages(const std::string& text, const NetSentDocument& document) {
  const uint32_t sender = SenderOf(text);
  if (sender == 0 || !sink_ || !MayTakeFrom(sender, text, document.bytes.size())) return;
  const NetConsent consent = Consent.Of(sender);
  if (consent == NetConsent::Agreed || consent == NetConsent::Expected) {
    InsertSentPages(sender, text, document.bytes);
    return;
  }
  QueueQuestion({Question::Kind::Pages, sender, text, document});
}

void TNetF::TakeSentBoard(const std::string& text, const NetSentDocument& document) {
  const uint32_t sender = SenderOf(text);
  if (sender == 0 || !sink_ || !MayTakeFrom(sender, text, document.bytes.size())) return;
  QueueQuestion({Question::Kind::Board, sender, text, document});
}

void TNetF::OfferPush(TNetClientData& board, int32_t station, int32_t port) {
  if (State != 4 && State != 9) return;
  // The board already followed pushes again after a silence: it is followed without a question.
  if (State == 9 && board.Address == JoinedAddress && port == JoinedPort) {
    JoinByPush(&board, station, port);
    return;
  }
  const uint32_t sender = SenderOf(board.Address);
  if (sender == 0 || Consent.Of(sender) == NetConsent::Refused || QuestionWaitsFor(sender)) {
    LogDropped(board.Address);
    board.Connected = false;
    return;
  }
  board.PushWaits = QueueQuestion({Question::Kind::Push, sender, board.Address, {}, board.Serial, station, port});
  if (!board.PushWaits) board.Connected = false;
}

bool TNetF::AdmitSentTransfer(const TNetClientData& board, uint32_t length) {
  const uint32_t sender = SenderOf(board.Address);
  const auto another = [&](const std::unique_ptr<TNetClientData>& other) {
    return other && other.get() != &board && other->PageComing && SenderOf(other->Address) == sender;
  };
  const NetConsent consent = Consent.Of(sender);
  const bool known = consent == NetConsent::Agreed || consent == NetConsent::Expected;
  // What a stranger sends is only worth reading when it can be asked about.
  const bool refused = sender == 0 || consent == NetConsent::Refused || QuestionWaitsFor(sender) ||
                       std::any_of(Boards.begin(), Boards.end(), another) || (!known && !QuestionHasRoom());
  if (refused || (!known && length > kUnaskedTransferMax) || !Consent.HasRoom(sender, length, TickCount())) {
    NoteUnasked(board.Address + (refused ? kDropped : kTooMuch));
    return false;
  }
  return true;
}

void TNetF::ExpectPagesFrom(const std::string& address) {
  const uint32_t sender = SenderOf(address);
  if (sender != 0 && Consent.Of(sender) != NetConsent::Agreed)
    Consent.Set(sender, NetConsent::Expected, TickCount());
}

void TNetF::LogDropped(const std::string& sender) { NoteUnasked(sender + kDropped); }

void TNetF::NoteUnasked(std::string line) {
  if (!asking_) {
    LogMessage(line);
  } else if (heldLines_.size() < kHeldLinesMax) {
    heldLines_.push_back(std::move(line));
  }
}

bool TNetF::TakesDatagramsFrom(uint32_t sender, const std::string& text) {
  if (Consent.Of(sender) == NetConsent::Agreed) return true;
  if (Consent.TakeDropLine(sender, TickCount())) LogDropped(text);
  return false;
}

void TNetF::InsertSentPages(uint32_t sender, const std::string& text, NetSpan document) {
  const uint32_t now = TickCount();
  const int32_t limit = Consent.PagesLeft(sender, now) + 1;
  const std::optional<int32_t> pages = sink_->InsertSentPages(document, limit);
  if (!pages) {
    NoteUnasked(text + kUnreadable);
  } else if (*pages > limit) {
    NoteUnasked(text + kTooMuch);
  } else {
    Consent.TakePages(sender, *pages, now);
    NoteUnasked(text + kReceived);
  }
}

bool TNetF::QuestionHasRoom() const {
  return Questions.size() < kQuestionsMax && Consent.HasQuestionRoom(TickCount());
}

bool TNetF::QueueQuestion(Question question) {
  uint64_t held = question.document.bytes.size();
  for (const Question& q : Questions) held += q.document.bytes.size();
  if (!QuestionHasRoom() || held > kQuestionBytesMax || !Consent.TakeQuestion(TickCount())) {
    LogDropped(question.senderText);
    return false;
  }
  Questions.push_back(std::move(question));
  PostQuestions();
  return true;
}

void TNetF::PostQuestions() {
  if (Questions.empty() || asking_ || questionPosted_ || !QuestionWaiting) return;
  questionPosted_ = true;
  QuestionWaiting();
}

void TNetF::AskWaitingQuestions() {
  questionPosted_ = false;
  if (asking_ || pollDepth_ > 0 || !sink_) return;
  asking_ = true;
  // Each question leaves the list before it is asked: the polls that run while it is open may add more,
  // and stopping the share may empty the list.
  while (!Questions.empty()) {
    Question question = std::move(Questions.front());
    Questions.pop_front();
    askedSender_ = question.sender;
    Answer(question);
  }
  asking_ = false;
  std::vector<std::string> lines;
  lines.swap(heldLines_);
  for (const std::string& line : lines) LogMessage(line);
}

TNetClientData* TNetF::BoardOfSerial(uint64_t serial) {
  for (auto& board : Boards)
    if (board && board->Serial == serial) return board.get();
  return nullptr;
}

void TNetF::Answer(Question& question) {
  const std::string& text = question.senderText;
  switch (question.kind) {
    case Question::Kind::Pages:
      if (!sink_->AgreeToPages(text)) {
        Consent.Set(question.sender, NetConsent::Refused, TickCount());
        return;
      }
      Consent.Set(question.sender, NetConsent::Agreed, TickCount());
      InsertSentPages(question.sender, text, question.document.bytes);
      return;
    case Question::Kind::Board:
      if (!sink_->ReplaceWithReceivedBoard(question.document.bytes, text))
        Consent.Set(question.sender, NetConsent::Refused, TickCount());
      return;
    case Question::Kind::Push: {
      TNetClientData* board = BoardOfSerial(question.connection);
      // The connection may have gone, or the share ended, while the question waited.
      if (!board || !board->Connected || (State != 4 && State != 9)) return;
      if (!sink_->AcceptPush(text)) {
        Consent.Set(question.sender, NetConsent::Refused, TickCount());
        board->Connected = false;
        return;
      }
      // The polls that ran while the question was open may have ended the connection or the share.
      board = BoardOfSerial(question.connection);
      if (board && board->Connected) JoinByPush(board, question.station, question.port);
      return;
    }
  }
}

}  // namespace quillory
