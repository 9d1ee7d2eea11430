// What board sharing does with the document: the snapshot a server writes for a joining board and the
// requests the joined board sends after loading it (net/Netsnapshot.cpp); applying snapshots, stream
// frames and journal packets, and answering the streams a joined board asks for (net/Netapply.cpp); the
// queue of parts whose look changed (net/Changedparts.cpp).
//
// `TNetF` owns one `NetShareData` and drives it from its polls and dispatchers; the frames it builds go
// out through the `NetShareLinks` the sharing state gives it. Everything runs on the user-interface
// thread. Frames come from peers: every reader checks its lengths first, and nothing received opens
// or starts anything (a received snapshot, page list or execution part sets the run's launch answers
// back to asking).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Rect.h"
#include "net/Netframe.h"

namespace quillory {

class TObj;
class TPFile;

// A page's ink as sent to a joined board.
struct NetPageInk {
  NetBytes rle;
  int32_t width = 0;
  int32_t height = 0;
};

// What the shared data needs of the sharing state (`TNetF`'s state machine and joined boards).
class NetShareLinks {
 public:
  virtual ~NetShareLinks() = default;
  // The sharing state, 0 idle .. 9 joined by push.
  virtual int32_t SharingState() = 0;
  // The has-boards flag: at least one board joined this server since it started serving.
  virtual bool HasBoards() = 0;
  // Queues `frame` to every joined board as one shared block; each board whose send state is not -1
  // gets send state 1.
  virtual void QueueToAllBoards(NetBytes frame) = 0;
  // Queues `frame` on the client send queue (joined board).
  virtual void QueueToServer(NetBytes frame) = 0;
  // Remote display data, drawn beside the document and never part of it: a received frame named "?..."
  // with its two size fields, and a pointer position ("@m=" x, y) of a journal packet.
  virtual void ReceiveImageFrame(std::string_view /*name*/, NetSpan /*data*/, uint32_t /*width*/,
                                 int32_t /*height*/) {}
  virtual void MovePointer(double /*x*/, double /*y*/, bool /*hasBlock*/, uint32_t /*pageId*/,
                           int32_t /*sender*/) {}
};

// What applying shared data asks of the board window, the whiteboard engine and the run engine. The
// programs use `BoardNetHost()`; tests record the calls.
class NetBoardHost {
 public:
  virtual ~NetBoardHost() = default;
  // The running document shown in the board window; none without one.
  virtual TObj* Document() = 0;
  // Before a snapshot replaces `document`: no active part, the document's run stopped and the run
  // indicator off, the engine's page ink buffers cleared.
  virtual void StopForSnapshot(TObj& document) = 0;
  // `TKRExeDM::WriteSettings`: the board settings into "KRExeConfig.dat" of `container`.
  virtual void WriteSettings(TPFile& container) = 0;
  // After `document` was reloaded from a snapshot: event tables rebuilt, the tree prepared for the
  // run, the board window refitted (the engine takes a changed board size), the document shown and
  // the board repainted.
  virtual void SnapshotLoaded(TObj& document, bool sizeChanged) = 0;
  // The board settings read again from the document's "KRExeConfig.dat" and written back; the engine
  // restarts on the document.
  virtual void ReloadSettings(TObj& document) = 0;
  // The ink cache of `page` reloaded from "DrawData.<page>"; the current page also repainted.
  virtual void ReloadPageInk(int32_t page) = 0;
  // The ink of `page` for a joined board: the live ink of a recording on the current page, else the
  // page's cache, saved first when current; run-length coded, with the map's size. Nullopt without an
  // engine.
  virtual std::optional<NetPageInk> PageInk(int32_t page) = 0;
  // The engine's board image size, and its display size for other streams.
  virtual std::pair<int32_t, int32_t> BoardSize() = 0;
  // The engine's current view rectangle in board-image pixels.
  virtual TRect CurrentView() = 0;
  // The engine's requested view becomes `view`; when it differs from the current one the view becomes
  // it, with its zoom background, and the board is repainted.
  virtual void ApplyView(const TRect& view) = 0;
  // The run engine's speed percentage, and setting it (a received speed).
  virtual double RunSpeed() = 0;
  virtual void SetRunSpeed(double percent) = 0;
};

// The programs' host: the installed board window, engine and run engine.
NetBoardHost& BoardNetHost();

// A joined board asking for more streams than this at once is out of step: no board holds so many.
constexpr size_t kRequestedNamesMax = 65536;

// The part of a joined board's connection (`TNetClientData`) that queries and requests work on.
struct NetBoardShare {
  std::string HostName;        // from "?HostName."
  // Page ID of the background asked for: none until the board asks, and until then it is sent nothing.
  int32_t BackgroundPage = -1;
  bool BackgroundIdle = true;
  bool BackgroundCycleOpen = false;
  bool StripsWhole = false;  // all eight strip rectangles were reset to the whole strip
  // Per background strip: what the board still needs of it (empty: nothing; right < left: all of it).
  std::array<TRect, 8> StripRects{};

  // Adds a requested stream name unless it waits already; false, adding nothing, when
  // `kRequestedNamesMax` names wait.
  bool AddRequestedName(std::string_view name);
  // The first waiting name, taken from the list; nullopt when none waits.
  std::optional<std::string> TakeRequestedName();
  // The names waiting for their answer, in the order they were asked for.
  const std::deque<std::string>& RequestedNames() const { return requested_; }

 private:
  std::deque<std::string> requested_;
  std::unordered_set<std::string_view> waiting_;  // views of `requested_`, for finding one at once
};

// One received journal packet, waiting for the tick's applier.
struct NetJournalLine {
  std::string text;
  uint32_t pageId = 0xFFFFF;
  int32_t station = 0;
  bool hasBlock = false;
  NetBytes block;  // the data block after its length word
};

// A snapshot is refused above this size: its frame length must fit 28 bits.
constexpr uint64_t kSnapshotMaxBytes = 0x0FFFFFFF;
// A joined board's throttle: one millisecond per this many bytes of a changed part's frame.
constexpr uint32_t kChangedPartBytesPerMs = 100;

class NetShareData {
 public:
  explicit NetShareData(NetShareLinks& links, NetBoardHost& host = BoardNetHost())
      : links_(links), host_(host) {}
  NetShareData(const NetShareData&) = delete;
  NetShareData& operator=(const NetShareData&) = delete;

  // --- Snapshot and queries, server side (Netsnapshot.cpp) ---
  // `TNetF::WriteSnapshot`: the board settings written into the document, then one snapshot frame for
  // `station` of the running document. Nullopt, with the message shown, when the document has no
  // container or the frame would not fit 28 bits. Costs the whole tree's records.
  std::optional<NetBytes> WriteSnapshot(int32_t station);
  // `TNetF::AnswerQuery`: the answer to one "?" line of `board`; the frame to queue to that board (its
  // send state 1 unless held), or nullopt when the query has none.
  std::optional<NetBytes> AnswerQuery(NetBoardShare& board, std::string_view line);
  // The "+zoom=" journal packet answering "?Zoom.".
  NetBytes ZoomAnswerFrame();

  // --- Joined board: requests (Netsnapshot.cpp) ---
  // The request list after loading a snapshot, in order: "KRExeConfig.dat", the current page's ink,
  // the shown parts' streams, the other pages' ink, the hidden parts' streams; names the container
  // cannot hold (`NetStreamNameAcceptable`) left out.
  static std::vector<std::string> BuildRequestList(TObj& document);
  // `TNetF::RequestStreams`: queues `names` to the server as one text frame (lines joined by CR LF).
  void RequestStreams(const std::vector<std::string>& names);

  // --- Applying received data (Netapply.cpp) ---
  // `TNetF::ReadSnapshot`: replaces the running document with the snapshot, requests its streams and
  // empties them. Returns the station number the frame gives this board; nullopt, with nothing
  // changed, for a frame that does not hold its layout or a root stream that does not load.
  std::optional<int32_t> ReadSnapshot(NetSpan frame);
  // `TNetF::ApplyStreamData`: one stream-data frame. `fromJoinedBoard` (server side) takes "<path>!j"
  // and "?PointerData.<n>" only. False for a frame that is malformed or not taken.
  bool ApplyStreamData(NetSpan frame, bool fromJoinedBoard);
  // Queues a journal packet for `ApplyJournalLines`; false for a frame that does not hold its layout.
  bool QueueJournalPacket(NetSpan frame);
  // `TNetF::ApplyJournalLines`: applies and empties the queued journal lines through the receive
  // journal part `receivePart` (kind 6).
  void ApplyJournalLines(TObj& receivePart);
  // `TNetF::AnswerStreamRequest` (server): the stream-data frame answering `name` (relay flag clear);
  // nullopt when the answer would not fit a frame.
  std::optional<NetBytes> AnswerStreamRequest(const std::string& name);

  // --- Changed parts (Changedparts.cpp) ---
  // `TNetF::QueueChangedPart`: appends `part` unless listed; the new entry's index, or the index + 1
  // of the entry already there.
  int32_t QueueChangedPart(TObj& part);
  // `TNetF::RemoveChangedPart`: `part` leaves the list (it is being deleted).
  void RemoveChangedPart(TObj& part);
  // `TNetF::FlushChangedParts`: while boards are joined, one "!j" frame per queued part, throttled per
  // part; with no boards the parts wait.
  void FlushChangedParts();
  // `TNetF::IsSetTopBoxLinked`: no flow of this system links a set-top box.
  static int32_t IsSetTopBoxLinked() { return 0; }
  bool HasChangedParts() const { return !changedParts_.empty(); }
  const std::vector<TObj*>& ChangedParts() const { return changedParts_; }

  // --- State the sharing poll reads and clears (`TNetF` keeps them here) ---
  bool InputHold = true;         // local input holds received view and page changes
  int32_t DeferredPage = -1;     // a received page change waiting for the hold to end
  bool SetTopBoxJoined = false;  // "?STB_V1." arrived
  // Stream names written by received data: the sharing poll reloads the part before "!".
  std::vector<std::string> PartsToReload;
  // The last name of the last request list; while set, the join is incomplete.
  std::string LastRequestedName;
  // The names this joined board asked for and has not received: plain stream names are written only
  // while asked for.
  std::unordered_set<std::string> AwaitedNames;
  std::vector<NetJournalLine> JournalLines;

 private:
  void ApplyJournalLine(NetJournalLine& line, TObj& receivePart, TObj& document);
  void ApplyZoomLine(std::string_view numbers);
  void MovePointerTo(std::string_view position, const NetJournalLine& line);
  bool WriteReceivedStream(TObj& document, const NetStream& stream);

  NetShareLinks& links_;
  NetBoardHost& host_;
  std::vector<TObj*> changedParts_;
  std::unordered_map<const TObj*, uint32_t> nextSend_;  // per part: when its look may go out again
};

// True for a stream name a peer may have written into this board's container: not empty, at most the
// container's name length, no control character, not a temporary (":" or "*") name, and a part stream
// ("!" in the name) ends in "!" and digits.
bool NetStreamNameAcceptable(std::string_view name);

}  // namespace quillory
