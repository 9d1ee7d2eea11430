/*
 * Turns board-sharing frames into structs and back. Writers pass a type, a total length and a fill
 * callback to Build, which puts the header word first; readers start with HasType, then cut
 * variable parts out with Slice, so names, texts, blocks and documents in the results are views
 * that live only as long as the frame's bytes. NetFrameLimitsOf and NetFrameHeaderValid judge a
 * header before its body is needed, while NetFrameInnerLengthValid and NetFrameRelayed look into a
 * frame already in memory. Journal packets can also be built in place, with BeginJournalFrame
 * before the entry is appended and FinishJournalFrame after it.
 */
#include "net/Netframe.h"

#include <cstring>
#include <new>

#include "core/Binio.h"

namespace quillory {

namespace {

constexpr uint32_t kMaxLength = kNetFrameMaxLength;
// Frames of types no one sends are reported and dropped; none needs more.
constexpr uint32_t kUnknownMax = 64 * 1024;
// Stream names and queries; a large board's whole request list fits many times.
constexpr uint32_t kTextLinesMax = 16 * 1024 * 1024;
constexpr uint32_t kRefusalMax = 256;

// Header word, flag word, height and name length, four bytes each; the name starts right after.
constexpr uint32_t kStreamHead = 16;
// Counts the header, station, root length and the entry count that follows the root, so it is the
// size of a frame with an empty root.
constexpr uint32_t kSnapshotHead = 16;
constexpr uint32_t kJournalHead = 8;
constexpr uint32_t kConnectRequestLength = 16;
constexpr uint32_t kDocumentFrameHead = 8;

// Width shares its word with the two flags below; bits 24-29 are ignored on reading and written as
// zero.
constexpr uint32_t kWidthMask = 0x00FFFFFF;
constexpr uint32_t kPartFlag = 0x40000000;
constexpr uint32_t kRelayFlag = 0x80000000;
constexpr uint32_t kStationShift = 20;
// Eleven bits, so a station in a journal word ranges from 0 to 2047.
constexpr uint32_t kStationMask = 0x7FF;

// Copies rather than casts, because a field after a name or block can start at an unaligned
// offset. The caller must already know that four bytes exist at `offset`.
uint32_t Word(NetSpan frame, size_t offset) {
  uint32_t v;
  std::memcpy(&v, frame.data() + offset, 4);
  return v;
}

void PutWord(NetBytes& bytes, size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

// The frame's bytes from `offset` to `offset + count`, when the frame holds them.
std::optional<NetSpan> Slice(NetSpan frame, uint64_t offset, uint64_t count) {
  // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that could
  // overflow. With 20 bytes and offset 16, a count of 4 fits and 5 does not; an offset equal to
  // the size is fine for a count of 0.
  if (offset > frame.size() || count > frame.size() - offset) return std::nullopt;
  return frame.subspan(offset, count);
}

std::string_view Chars(NetSpan bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The length in the header must equal the span's size, so callers pass exactly one whole frame: a
// cut-off frame or one with bytes of the next behind it is refused.
bool HasType(NetSpan frame, NetFrameType type, uint32_t minLength) {
  return frame.size() >= minLength && frame.size() >= 4 && NetFrameHeaderOf(frame).Type() == uint32_t(type) &&
         NetFrameHeaderOf(frame).Length() == frame.size();
}

// Writes a frame of `type` whose length is `length`, the header word filled, through `fill`; nullopt when
// the length exceeds the 28-bit field or memory runs out.
template <class Fill>
std::optional<NetBytes> Build(NetFrameType type, uint64_t length, Fill fill) {
  if (length > kMaxLength) return std::nullopt;
  try {
    NetBytes bytes;
    bytes.reserve(length);
    VectorSink sink(bytes);
    ByteWriter w(sink);
    w.U32(NetFrameHeader::Make(uint32_t(type), static_cast<uint32_t>(length)).word);
    fill(w);
    // A fill that wrote more or fewer bytes than announced would put the receiver out of step with
    // the stream, so such a frame is dropped here.
    if (!w.Ok() || bytes.size() != length) return std::nullopt;
    return bytes;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<NetBytes> DocumentFrame(char letter, char kind, NetSpan document) {
  return Build(NetFrameType::Control, uint64_t{kDocumentFrameHead} + document.size(), [&](ByteWriter& w) {
    w.U8(static_cast<uint8_t>(letter));
    w.U8(static_cast<uint8_t>(kind));
    w.U16(0);
    w.Bytes(document);
  });
}

}  // namespace

NetFrameLimits NetFrameLimitsOf(uint32_t type) {
  // By type: what each type holds at least, and the most it may claim.
  static constexpr NetFrameLimits kLimits[16] = {
      {4, kUnknownMax},             // 0
      {4, kMaxLength},              // 1 control: a letter, operands and possibly a whole document
      {4, kUnknownMax},             // 2
      {4, 4},                       // 3 board request: the header alone
      {4, kRefusalMax},             // 4 refusal
      {4, kTextLinesMax},           // 5 text lines
      {kStreamHead, kMaxLength},    // 6 stream data
      {kSnapshotHead, kMaxLength},  // 7 board snapshot
      {kJournalHead, kMaxLength},   // 8 journal packet
      {4, kUnknownMax},             // 9-15: never sent
      {4, kUnknownMax},
      {4, kUnknownMax},
      {4, kUnknownMax},
      {4, kUnknownMax},
      {4, kUnknownMax},
      {4, kUnknownMax},
  };
  // Type() already yields 0-15; the mask keeps the index inside the table for any other argument.
  return kLimits[type & 15];
}

// A length under 4 fails for every type, since the length counts the header word itself. A refusal
// claiming 300 bytes fails against its maximum of 256.
bool NetFrameHeaderValid(NetFrameHeader header) {
  const NetFrameLimits limits = NetFrameLimitsOf(header.Type());
  return header.Length() >= limits.min && header.Length() <= limits.max;
}

NetFrameHeader NetFrameHeaderOf(NetSpan frame) { return {Word(frame, 0)}; }

bool NetFrameInnerLengthValid(NetSpan frame) {
  if (frame.size() < kStreamHead || NetFrameHeaderOf(frame).Type() != uint32_t(NetFrameType::StreamData))
    return true;
  // The name length is compared as unsigned, so a negative one counts as huge and fails. In a
  // 20-byte frame, a name length of 4 passes and 5 does not.
  return Word(frame, 12) <= frame.size() - kStreamHead;
}

bool NetFrameRelayed(NetSpan frame) {
  if (frame.size() < 4) return false;
  const uint32_t type = NetFrameHeaderOf(frame).Type();
  if (type == uint32_t(NetFrameType::Journal)) return true;
  return type == uint32_t(NetFrameType::StreamData) && frame.size() > 8 && (Word(frame, 4) & kRelayFlag);
}

// --- Control ---

std::optional<NetControl> ReadControlFrame(NetSpan frame) {
  if (!HasType(frame, NetFrameType::Control, 4)) return std::nullopt;
  NetControl c;
  // A bare header leaves the letter 0, which means close. A longer frame whose letter byte is 0
  // reaches the default case instead and is refused.
  if (frame.size() == 4) return c;
  c.letter = static_cast<char>(frame[4]);
  switch (c.letter) {
    case 'O':
    case 'K':
    case 'Q':
      if (frame.size() != 5) return std::nullopt;
      return c;
    // Any length is accepted, because a request may be the 5-byte letter frame or the 8-byte one
    // from WritePageRequestFrame.
    case 'R':
      return c;
    case 'C':
      if (frame.size() < kConnectRequestLength) return std::nullopt;
      c.station = static_cast<int32_t>(Word(frame, 8));
      c.port = static_cast<int32_t>(Word(frame, 12));
      return c;
    case 'P':
    case 'S':
      if (frame.size() < kDocumentFrameHead) return std::nullopt;
      if (c.letter == 'S') c.sendKind = static_cast<char>(frame[5]);
      c.document = frame.subspan(kDocumentFrameHead);
      return c;
    default:
      return std::nullopt;
  }
}

NetBytes WriteCloseFrame() {
  return *Build(NetFrameType::Control, 4, [](ByteWriter&) {});
}

NetBytes WriteLetterFrame(char letter) {
  return *Build(NetFrameType::Control, 5, [&](ByteWriter& w) { w.U8(static_cast<uint8_t>(letter)); });
}

NetBytes WritePageRequestFrame() {
  return *Build(NetFrameType::Control, 8, [](ByteWriter& w) {
    w.U8('R');
    w.U8(0);
    w.U16(0);
  });
}

NetBytes WriteConnectRequestFrame(int32_t station, int32_t port) {
  return *Build(NetFrameType::Control, kConnectRequestLength, [&](ByteWriter& w) {
    w.U8('C');
    w.U8(0);
    w.U16(0);
    w.I32(station);
    w.I32(port);
  });
}

std::optional<NetBytes> WritePageFrame(NetSpan document) { return DocumentFrame('P', 0, document); }

std::optional<NetBytes> WriteListSendFrame(char kind, NetSpan document) {
  return DocumentFrame('S', kind, document);
}

NetBytes WriteBoardRequestFrame() {
  return *Build(NetFrameType::BoardRequest, 4, [](ByteWriter&) {});
}

// --- Refusal ---

std::optional<NetRefusal> ReadRefusalFrame(NetSpan frame) {
  if (!HasType(frame, NetFrameType::Refusal, 4)) return std::nullopt;
  NetRefusal r;
  if (frame.size() > 4) r.reason = static_cast<char>(frame[4]);
  // Only the exact 5-byte form counts; a longer frame starting with 'P' still reports that reason
  // but leaves this false.
  r.passwordMismatch = frame.size() == 5 && r.reason == 'P';
  return r;
}

NetBytes WriteRefusalFrame(char reason) {
  return *Build(NetFrameType::Refusal, 5, [&](ByteWriter& w) { w.U8(static_cast<uint8_t>(reason)); });
}

// --- Text lines ---

std::optional<NetBytes> WriteTextFrame(std::string_view text) {
  return Build(NetFrameType::TextLines, uint64_t{4} + text.size(),
               [&](ByteWriter& w) { w.Bytes(text.data(), text.size()); });
}

// The lines point into `frame`, which must outlive them. A body of "a\r\n\nb" gives "a" and "b".
std::vector<std::string_view> SplitTextLines(NetSpan frame) {
  std::vector<std::string_view> lines;
  ForEachTextLine(frame, [&](std::string_view line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

// --- Stream data ---

std::optional<NetStream> ReadStreamFrame(NetSpan frame) {
  if (!HasType(frame, NetFrameType::StreamData, kStreamHead)) return std::nullopt;
  NetStream s;
  const uint32_t word = Word(frame, 4);
  s.width = word & kWidthMask;
  s.partFlag = (word & kPartFlag) != 0;
  s.relay = (word & kRelayFlag) != 0;
  s.height = static_cast<int32_t>(Word(frame, 8));
  const std::optional<NetSpan> name = Slice(frame, kStreamHead, Word(frame, 12));
  if (!name) return std::nullopt;
  s.name = Chars(*name);
  // Whatever follows the name is contents, possibly nothing: a 30-byte frame with a 4-byte name
  // leaves 10 bytes from offset 20.
  s.contents = frame.subspan(kStreamHead + name->size());
  return s;
}

std::optional<NetBytes> WriteStreamFrame(const NetStream& s) {
  const uint64_t length = uint64_t{kStreamHead} + s.name.size() + s.contents.size();
  return Build(NetFrameType::StreamData, length, [&](ByteWriter& w) {
    // Masking keeps an oversized width from setting the flag bits.
    w.U32((s.width & kWidthMask) | (s.partFlag ? kPartFlag : 0) | (s.relay ? kRelayFlag : 0));
    w.I32(s.height);
    w.U32(static_cast<uint32_t>(s.name.size()));
    w.Bytes(s.name.data(), s.name.size());
    w.Bytes(s.contents);
  });
}

// --- Board snapshot ---

std::optional<NetSnapshot> ReadSnapshotFrame(NetSpan frame) {
  if (!HasType(frame, NetFrameType::Snapshot, kSnapshotHead)) return std::nullopt;
  NetSnapshot s;
  s.station = static_cast<int32_t>(Word(frame, 4));
  const std::optional<NetSpan> root = Slice(frame, 12, Word(frame, 8));
  if (!root) return std::nullopt;
  s.root = *root;
  // The extra entries are passed over, but each must lie inside the frame.
  uint64_t pos = 12 + uint64_t{root->size()};
  if (!Slice(frame, pos, 4)) return std::nullopt;
  const uint32_t count = Word(frame, pos);
  pos += 4;
  // A huge count cannot keep this running, since each entry uses up at least 8 bytes of the frame
  // and the first that does not fit ends the read.
  for (uint32_t i = 0; i < count; ++i) {
    if (!Slice(frame, pos, 8)) return std::nullopt;
    const uint32_t length = Word(frame, pos);
    if (!Slice(frame, pos + 8, length)) return std::nullopt;
    pos += 8 + uint64_t{length};
  }
  return s;
}

std::optional<NetBytes> WriteSnapshotFrame(int32_t station, NetSpan root) {
  if (root.size() > kMaxLength) return std::nullopt;
  return Build(NetFrameType::Snapshot, uint64_t{kSnapshotHead} + root.size(), [&](ByteWriter& w) {
    w.I32(station);
    w.U32(static_cast<uint32_t>(root.size()));
    w.Bytes(root);
    // The entry count must be written even when it is zero, as ReadSnapshotFrame refuses a frame
    // without it.
    w.U32(0);
  });
}

// --- Journal packet ---

std::optional<NetJournal> ReadJournalFrame(NetSpan frame) {
  if (!HasType(frame, NetFrameType::Journal, kJournalHead)) return std::nullopt;
  NetJournal j;
  const uint32_t word = Word(frame, 4);
  // The no-page value has all 20 page bits set, so it serves as the mask too. A word of 0x80300005
  // gives page 5, station 3 and a block.
  j.pageId = word & kJournalNoPage;
  j.station = static_cast<int32_t>(word >> kStationShift & kStationMask);
  uint64_t textStart = kJournalHead;
  if (word & kJournalHasBlock) {
    if (!Slice(frame, kJournalHead, 4)) return std::nullopt;
    const uint32_t d = Word(frame, kJournalHead);
    // The length includes its own word, so anything below 4 would wrap in the subtraction that
    // follows. Exactly 4 yields a block that is present but empty; 12 yields 8 bytes at offset 12,
    // with the text from offset 20.
    if (d < 4) return std::nullopt;
    const std::optional<NetSpan> block = Slice(frame, kJournalHead + 4, uint64_t{d} - 4);
    if (!block) return std::nullopt;
    j.block = *block;
    textStart = uint64_t{kJournalHead} + d;
  }
  j.text = Chars(frame.subspan(textStart));
  return j;
}

std::optional<NetBytes> WriteJournalFrame(const NetJournal& j) {
  // An empty block still costs its 4-byte length word, which lets the reader tell it from no block
  // at all.
  const uint64_t blockPart = j.block ? 4 + uint64_t{j.block->size()} : 0;
  const uint64_t length = kJournalHead + blockPart + j.text.size();
  if (blockPart > kMaxLength) return std::nullopt;
  return Build(NetFrameType::Journal, length, [&](ByteWriter& w) {
    w.U32((j.pageId & kJournalNoPage) | (uint32_t(j.station) & kStationMask) << kStationShift |
          (j.block ? kJournalHasBlock : 0));
    if (j.block) {
      w.U32(static_cast<uint32_t>(blockPart));
      w.Bytes(*j.block);
    }
    w.Bytes(j.text.data(), j.text.size());
  });
}

// Two zeroed words hold the place of header and journal word, so the entry is appended from offset
// 8 and nothing has to be moved later.
NetBytes BeginJournalFrame() { return NetBytes(kJournalHead, 0); }

// Call it once the whole entry is appended, because the header takes the packet's final size.
bool FinishJournalFrame(NetBytes& packet, uint32_t journalValue, int32_t station) {
  if (packet.size() < kJournalHead || packet.size() > kMaxLength) return false;
  PutWord(packet, 0,
          NetFrameHeader::Make(uint32_t(NetFrameType::Journal), static_cast<uint32_t>(packet.size())).word);
  // Adding merges the fields only while `journalValue` has bits 20-30 clear and the station fits
  // in 11 bits: 0x80000005 with station 3 becomes 0x80300005.
  PutWord(packet, 4, journalValue + (static_cast<uint32_t>(station) << kStationShift));
  return true;
}

}  // namespace quillory
