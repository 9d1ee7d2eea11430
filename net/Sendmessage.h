// One page transfer: a job that sends this board's current page (or all its pages) to other boards, or
// fetches their current page, over a connection of its own to each board's sharing port. The networking
// form advances every job by one step per tick; no step waits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Framereader.h"
#include "net/Netframe.h"

namespace quillory {

class TNetF;

// How long a job waits for a board to accept its connection, or for the next bytes of a page.
constexpr uint32_t kTransferWaitMs = 3000;
// How long the close frame is given to leave before the connection closes.
constexpr uint32_t kTransferLingerMs = 100;
// How long a list send waits, after its page left, for the receiving board to close the connection (it
// does once it took the page) or to turn the page away: a board that asks its user first holds it.
constexpr uint32_t kTransferVerdictMs = 120000;
// How long a push waits for a board to accept its connection, and before it tries the ports again.
constexpr uint32_t kPushWaitMs = 1000;

class TSendMessageData {
 public:
  TSendMessageData(std::string host, int32_t port, uint8_t startState);
  ~TSendMessageData();
  TSendMessageData(const TSendMessageData&) = delete;
  TSendMessageData& operator=(const TSendMessageData&) = delete;

  bool HasSocket() const { return Socket != -1; }
  // One step; false when the job is finished and goes.
  bool Step(TNetF& net);

  std::string Host;
  int32_t Port = 0;
  int Socket = -1;
  uint32_t WaitStart = 0;
  NetBytes SendBlock;
  int32_t SendOffset = 0;
  int32_t FrameLength = 0;
  int32_t TargetIndex = 0;
  int32_t Errors = 0;
  uint8_t State = 0;
  std::vector<std::string> TargetList;
  bool OnePage = false;
  bool Replace = false;
  uint32_t StartTime = 0;
  bool Dropped = false;  // the share stopped: the job goes at the next step

 private:
  // The frame of this job's document (state 21 or 31); false when there is none to send.
  bool PrepareDocument(TNetF& net);
  // Takes the next entry of the target list as host and port.
  void TakeNextTarget();
  void Connect();
  void CloseSocket();
  // Sends what the socket takes of the send block: 1 all sent, 0 more to send, -1 failed.
  int32_t SendSome();
  // Reads the answer to a page request: 1 a page frame is held, 0 waiting, -1 failed.
  int32_t ReceivePage(TNetF& net);
  // What the receiving board said about the page sent: 1 it turned it away (a refusal frame), -1 it
  // closed the connection, 0 nothing yet.
  int32_t ReceiverVerdict(TNetF& net);
  // Inserts the page received and sends the close frame.
  void InsertReceived(TNetF& net);
  bool StepSingle(TNetF& net);
  bool StepListSend(TNetF& net);
  bool StepListFetch(TNetF& net);
  bool StepPush(TNetF& net);
  // Starts the connect of a push to the port that `Port` selects (state 18), or waits (state 20).
  void ConnectPush(TNetF& net);
  // Hands the connection to the share as a joined board; false when the request could not be sent.
  bool HandOver(TNetF& net);
  // "k / n 台目<what>": the board being served among the list's.
  std::string Counted(const std::string& what) const;
  int32_t Percent() const;
  // The summary of a list job; `sending` jobs set the done-without-errors flag when nothing failed.
  void Finish(TNetF& net, const char* kind, bool sending);

  std::unique_ptr<NetFrameReader> reader_;
  NetBytes received_;
  int32_t reachedPort_ = 0;  // the port a push connects to
};

}  // namespace quillory
