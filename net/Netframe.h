// The frames of board sharing over TCP: the header word, the frame types, one reader and one writer per
// layout, the text-line split and the relay test, and the reader that cuts a connection's bytes into
// frames. All integers are 32-bit little-endian; texts are UTF-8 without a terminating zero.
//
// Frames come from peers: each reader checks every length against the frame in 64 bits and answers a
// frame that does not hold its layout with nullopt. Writers never make a frame longer than the 28-bit
// length field holds (nullopt then, also when memory runs out).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

using NetBytes = std::vector<uint8_t>;
using NetSpan = std::span<const uint8_t>;

// Header word: bits 0-27 frame length in bytes including this word, bits 28-31 frame type.
enum class NetFrameType : uint8_t {
  Control = 1,
  BoardRequest = 3,  // made by the server itself for each newly accepted board
  Refusal = 4,
  TextLines = 5,
  StreamData = 6,
  Snapshot = 7,
  Journal = 8,
  // 0, 2 and 9-15 are never sent; a receiver reports them as unrecognised.
};

constexpr uint32_t kNetFrameMaxLength = 0x0FFFFFFF;

struct NetFrameHeader {
  uint32_t word = 0;

  static NetFrameHeader Make(uint32_t type, uint32_t length) { return {type << 28 | length}; }
  uint32_t Length() const { return word & kNetFrameMaxLength; }
  uint32_t Type() const { return word >> 28; }
};

// The shortest and longest frame a type may have; a header outside them ends the connection.
struct NetFrameLimits {
  uint32_t min;
  uint32_t max;
};
NetFrameLimits NetFrameLimitsOf(uint32_t type);
bool NetFrameHeaderValid(NetFrameHeader header);
// False for a complete frame whose own length field runs past its end (a stream frame's name length): a
// peer that frames badly once is out of step, and its connection ends as for a bad header.
bool NetFrameInnerLengthValid(NetSpan frame);

// The header of a frame of at least 4 bytes.
NetFrameHeader NetFrameHeaderOf(NetSpan frame);

// True for the frames a server passes on unchanged to every other joined board: journal packets, and
// stream data whose relay flag is set.
bool NetFrameRelayed(NetSpan frame);

// --- Control (type 1) ---
//  length  [4]  operands                                          letter
//  4       -    -                                                 (close frame)
//  5       O/K/Q -                                                keep-alive, its answer, server quits
//  5+      R    -                                                 current page request
//  16+     C    [5..7] unused, [8] int32 station, [12] int32 port connect request (push)
//  8+      P    [5..7] zero, [8..] document                       one page
//  8+      S    [5] 'P' pages / 'O' board, [6..7] unused, [8..] document   list send
struct NetControl {
  char letter = 0;      // 0: the close frame
  int32_t station = 0;  // C
  int32_t port = 0;     // C
  char sendKind = 0;    // S
  NetSpan document;     // P, S
};
// nullopt for a letter this system does not know or whose operands the frame does not hold.
std::optional<NetControl> ReadControlFrame(NetSpan frame);
NetBytes WriteCloseFrame();
// A 5-byte frame of `letter` (O, K, Q or R).
NetBytes WriteLetterFrame(char letter);
// The 8-byte request for a board's current page.
NetBytes WritePageRequestFrame();
NetBytes WriteConnectRequestFrame(int32_t station, int32_t port);
std::optional<NetBytes> WritePageFrame(NetSpan document);
std::optional<NetBytes> WriteListSendFrame(char kind, NetSpan document);

// --- Board request (type 3): the header alone ---
NetBytes WriteBoardRequestFrame();

// --- Refusal (type 4): [4] reason letter. A joining board reads them; this system sends one only to tell
// a sender that its pages were turned away unread ---
struct NetRefusal {
  char reason = 0;                // 0 when the frame carries none
  bool passwordMismatch = false;  // exactly 5 bytes with reason 'P'
};
std::optional<NetRefusal> ReadRefusalFrame(NetSpan frame);
NetBytes WriteRefusalFrame(char reason);

// --- Text lines (type 5): [4..] UTF-8 text ---
std::optional<NetBytes> WriteTextFrame(std::string_view text);
// Calls `take` (line) -> bool with each line of a text-lines frame, split at every CR and LF, empty
// lines left out, until the frame ends or `take` answers false.
template <class Take>
void ForEachTextLine(NetSpan frame, Take&& take) {
  if (frame.size() < 4) return;
  const std::string_view body(reinterpret_cast<const char*>(frame.data()) + 4, frame.size() - 4);
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = body.size();
    if (end > start && !take(body.substr(start, end - start))) return;
    start = end + 1;
  }
}
// The lines of a text-lines frame, as `ForEachTextLine` gives them.
std::vector<std::string_view> SplitTextLines(NetSpan frame);

// --- Stream data (type 6) ---
//  [4]  uint32 bits 0-23 width, bit 30 flag for "!j" data, bit 31 relay flag
//  [8]  int32 height
//  [12] int32 n, name length
//  [16] n bytes name; [16+n..] contents
struct NetStream {
  uint32_t width = 0;  // 24 bits
  bool partFlag = false;
  bool relay = false;
  int32_t height = 0;
  std::string_view name;
  NetSpan contents;
};
std::optional<NetStream> ReadStreamFrame(NetSpan frame);
std::optional<NetBytes> WriteStreamFrame(const NetStream& stream);

// --- Board snapshot (type 7) ---
//  [4]    int32 station number given to the receiver
//  [8]    int32 a, root stream length
//  [12]   a bytes root stream "/"
//  [12+a] int32 count of extra entries, each int32 L, int32, L bytes (passed over; written as none)
struct NetSnapshot {
  int32_t station = 0;
  NetSpan root;
};
std::optional<NetSnapshot> ReadSnapshotFrame(NetSpan frame);
std::optional<NetBytes> WriteSnapshotFrame(int32_t station, NetSpan root);

// --- Journal packet (type 8) ---
//  [4]  uint32 journal word: bits 0-19 page ID (0xFFFFF none), bits 20-30 station, bit 31 block follows
//  [8]  int32 d, block length including this word (only with bit 31)
//  [12] d - 4 bytes journal data block (only with bit 31)
//  [8 or 8+d..] journal text, one entry ending with ";"
constexpr uint32_t kJournalNoPage = 0xFFFFF;
constexpr uint32_t kJournalHasBlock = 0x80000000;
struct NetJournal {
  uint32_t pageId = kJournalNoPage;
  int32_t station = 0;
  std::optional<NetSpan> block;  // the block after its length word
  std::string_view text;
};
std::optional<NetJournal> ReadJournalFrame(NetSpan frame);
std::optional<NetBytes> WriteJournalFrame(const NetJournal& packet);
// A packet is written in place: the journal appends its entry (block memory form, then text) after
// the two placeholder words, then the two words are filled from the journal's value (page ID, bit 31
// when a block was written) and the station. False, leaving the bytes as they are, when the packet is
// longer than a frame may be.
NetBytes BeginJournalFrame();
bool FinishJournalFrame(NetBytes& packet, uint32_t journalValue, int32_t station);

}  // namespace quillory
