// What peers send without this board asking: pages, boards to replace it and pushes. The user is asked
// once per sender for pages sent over a connection, before their bytes are read, and for every board
// and push; the questions wait for a moment outside the network polls, so that a question never stops
// the server, and the board raises only a few of them a minute, the others waiting their turn with
// their senders' connections held. Datagrams are taken only from senders the user agreed to.
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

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
// The reason of the refusal frame that tells a sender its transfer was turned away unread.
constexpr char kTurnedAway = 'D';

// What one transfer the user agreed to may take: half the memory the system has available now, and what
// the read budget has left.
uint64_t MemoryForTransfer(const NetBufferBudget& budget) {
  uint64_t available = 0;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (!line.starts_with("MemAvailable:")) continue;
    std::istringstream(line.substr(13)) >> available;
    available *= 1024;
    break;
  }
  if (available == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) available = static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
  }
  return std::min(available / 2, budget.Limit() - budget.Used());
}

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

bool TNetF::MayTakeFrom(uint32_t sender, const std::string& text, uint64_t bytes, bool answered) {
  const bool arriving = !answered && std::any_of(Boards.begin(), Boards.end(), [&](const auto& board) {
    return board && board->PageComing && SenderOf(board->Address) == sender;
  });
  if (Consent.Of(sender) == NetConsent::Refused || QuestionWaitsFor(sender) || arriving) {
    LogDropped(text);
    return false;
  }
  if (answered) {
    Consent.CountTransfer(sender, bytes, TickCount());
    return true;
  }
  if (!Consent.TakeTransfer(sender, bytes, TickCount())) {
    NoteUnasked(text + kTooMuch);
    return false;
  }
  return true;
}

void TNetF::TakeSentPages(const std::string& text, const NetSentDocument& document, bool answered) {
  const uint32_t sender = SenderOf(text);
  if (sender == 0 || !sink_ || !MayTakeFrom(sender, text, document.bytes.size(), answered)) return;
  const NetConsent consent = Consent.Of(sender);
  if (consent == NetConsent::Agreed || consent == NetConsent::Expected) {
    InsertSentPages(sender, text, document.bytes, answered);
    return;
  }
  QueueQuestion({Question::Kind::Pages, sender, text, document});
}

void TNetF::TakeSentBoard(const std::string& text, const NetSentDocument& document, bool answered) {
  const uint32_t sender = SenderOf(text);
  if (sender == 0 || !sink_ || !MayTakeFrom(sender, text, document.bytes.size(), answered)) return;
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

TNetF::Admission TNetF::AdmitSentTransfer(TNetClientData& board, uint32_t length) {
  const uint32_t sender = SenderOf(board.Address);
  const NetConsent consent = Consent.Of(sender);
  if (sender == 0 || consent == NetConsent::Refused) return TurnAway(board, kDropped);
  // The user said yes knowing the size: only the memory it needs can keep it out.
  if (board.Answered) return length <= MemoryForTransfer(Budget) ? Admission::Read : TurnAway(board, kTooMuch);
  if (consent == NetConsent::Agreed || consent == NetConsent::Expected) {
    const auto another = [&](const std::unique_ptr<TNetClientData>& other) {
      return other && other.get() != &board && other->PageComing && SenderOf(other->Address) == sender;
    };
    if (std::any_of(Boards.begin(), Boards.end(), another)) return TurnAway(board, kDropped);
    if (!Consent.HasRoom(sender, length, TickCount())) return TurnAway(board, kTooMuch);
    return Admission::Read;
  }
  // A sender the user has not agreed to: nothing more of it is read before the user says yes.
  if (board.AnswerWaits) return Admission::Wait;
  int32_t fromAddress = 0, waiting = 0;
  for (const auto& other : Boards) {
    if (!other || !other->AnswerWaits) continue;
    ++waiting;
    if (other->Address == board.Address) ++fromAddress;
  }
  if (fromAddress >= kWaitingPerAddress || waiting >= kWaitingTransfersMax) return TurnAway(board, kDropped);
  board.AnswerWaits = true;
  if (!QuestionWaitsFor(sender)) {
    Question question;
    question.sender = sender;
    question.senderText = board.Address;
    question.unread = true;
    question.bytes = length;
    Questions.push_back(std::move(question));
    ShowWaitingSenders();
    PostQuestions();
  }
  return Admission::Wait;
}

TNetF::Admission TNetF::TurnAway(TNetClientData& board, const char* line) {
  NoteUnasked(board.Address + line);
  const NetBytes refusal = WriteRefusalFrame(kTurnedAway);
  Sockets::SockSend(board.Socket, refusal.data(), static_cast<int32_t>(refusal.size()));
  return Admission::Drop;
}

std::string TNetF::KnownHostName(const std::string& address) const {
  for (const auto& board : Boards)
    if (board && board->Address == address && !board->Share.HostName.empty()) return board->Share.HostName;
  for (const NetServerRow& row : rows_)
    if (row.record.AddressText() == address) return row.record.HostNameUtf8();
  return {};
}

NetSendersQuestion TNetF::WaitingSenders(const Question& asked) {
  NetSendersQuestion question;
  question.senders.push_back({asked.senderText, KnownHostName(asked.senderText), asked.bytes});
  for (const Question& q : Questions) {
    if (q.kind != Question::Kind::Pages || !q.unread || q.sender == asked.sender) continue;
    if (question.senders.size() < kSendersShownMax)
      question.senders.push_back({q.senderText, KnownHostName(q.senderText), q.bytes});
    else
      ++question.notShown;
  }
  return question;
}

void TNetF::AnswerSenders(const Question& question) {
  const NetSendersQuestion asked = WaitingSenders(question);
  // The names the question opens with count as read from the start.
  const uint32_t opened = TickCount() - kShownBeforeTakenMs;
  shown_.clear();
  for (const NetWaitingSender& waiting : asked.senders) shown_.push_back({SenderOf(waiting.address), opened});
  sendersAsked_ = &question;
  const NetSendersAnswer answer = sink_->AgreeToSenders(asked);
  sendersAsked_ = nullptr;
  if (answer == NetSendersAnswer::All) {
    // Every sender the question showed long enough to be read comes in and its own question is answered
    // with it; one named only a moment before the answer waits for a question of its own.
    const uint32_t now = TickCount();
    std::vector<uint32_t> taken;
    for (const ShownSender& s : shown_)
      if (now - s.since >= kShownBeforeTakenMs) taken.push_back(s.sender);
    std::erase_if(Questions, [&](const Question& q) {
      return q.unread && std::find(taken.begin(), taken.end(), q.sender) != taken.end();
    });
    for (const uint32_t sender : taken) AnswerWaiting(sender, true);  // the question's own sender among them
  } else {
    AnswerWaiting(question.sender, answer == NetSendersAnswer::Yes);
  }
  shown_.clear();
}

void TNetF::ShowWaitingSenders() {
  if (sendersAsked_ == nullptr || !sink_) return;
  const NetSendersQuestion waiting = WaitingSenders(*sendersAsked_);
  const uint32_t now = TickCount();
  for (const NetWaitingSender& named : waiting.senders) {
    const uint32_t sender = SenderOf(named.address);
    const auto shown = [sender](const ShownSender& s) { return s.sender == sender; };
    if (std::none_of(shown_.begin(), shown_.end(), shown)) shown_.push_back({sender, now});
  }
  sink_->SendersWaitingChanged(waiting);
}

void TNetF::AnswerWaiting(uint32_t sender, bool yes) {
  Consent.Set(sender, yes ? NetConsent::Agreed : NetConsent::Refused, TickCount());
  for (auto& board : Boards) {
    if (!board || !board->AnswerWaits || !board->Connected || SenderOf(board->Address) != sender) continue;
    if (yes) {
      board->Answered = true;
    } else {
      TurnAway(*board, kDropped);
      board->Connected = false;
    }
  }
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

void TNetF::InsertSentPages(uint32_t sender, const std::string& text, NetSpan document, bool answered) {
  const uint32_t now = TickCount();
  const int32_t limit = answered ? std::numeric_limits<int32_t>::max() : Consent.PagesLeft(sender, now) + 1;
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
  // A question about waiting senders is asked once the board's minute has room for it.
  if (Questions.front().unread && !Consent.HasQuestionRoom(TickCount())) return;
  questionPosted_ = true;
  QuestionWaiting();
}

void TNetF::AskWaitingQuestions() {
  questionPosted_ = false;
  if (asking_ || pollDepth_ > 0 || !sink_) return;
  asking_ = true;
  // Each question leaves the list before it is asked: the polls that run while it is open may add more,
  // and stopping the share may empty the list. One question a call: the board is drawn and used between
  // two answers, and the next question is posted again.
  while (!Questions.empty()) {
    const Question& front = Questions.front();
    if (front.unread && !HasWaitingTransfer(front.sender)) {
      Questions.pop_front();  // its sender went away meanwhile
      continue;
    }
    if (front.unread && !Consent.TakeQuestion(TickCount())) break;  // its turn comes in the next minute
    Question question = std::move(Questions.front());
    Questions.pop_front();
    askedSender_ = question.sender;
    Answer(question);
    break;
  }
  asking_ = false;
  std::vector<std::string> lines;
  lines.swap(heldLines_);
  for (const std::string& line : lines) LogMessage(line);
  PostQuestions();
}

bool TNetF::HasWaitingTransfer(uint32_t sender) {
  return std::any_of(Boards.begin(), Boards.end(), [&](const auto& board) {
    return board && board->AnswerWaits && board->Connected && SenderOf(board->Address) == sender;
  });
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
      if (question.unread) {
        AnswerSenders(question);
        return;
      }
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
