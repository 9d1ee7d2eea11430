// The sharing frame layouts against the fixtures in tests/fixtures/net, which make_frames.py writes from
// the layout tables without the program's writers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "net/Netframe.h"

namespace quillory::netframe_test {
namespace {

// Compares the writers' output with whole fixture files and runs the readers on such files too, so
// that a mistake shared by a writer and its reader still shows. A frame that cannot be read or
// written comes back as an empty optional; fixtures whose names begin with bad_ must give that.
// The journal text points into the frame it was read from, so a frame has to outlive what is read
// from it. A fixture that cannot be opened fails the test and yields no bytes.
NetBytes Fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/net/" + name + ".bin", std::ios::binary);
  EXPECT_TRUE(in) << name;
  return NetBytes(std::istreambuf_iterator<char>(in), {});
}

// This is a view without a copy, so the characters must outlive the span. The literals and the two
// constants below do.
NetSpan Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The length is given because a zero byte would otherwise end the string: 8 bytes in the first
// literal and 14 in the second make 22. The literal is split after \x03 because the d that follows
// is a hex digit and would be read as part of the escape.
const std::string kDoc(
    "QDOC\x00\x01\x02\x03"
    "document-bytes",
    22);
// The explicit 4 keeps the three zero bytes, at the first of which a plain literal would end.
const std::string kRoot = std::string("\x02\x00\x00\x00", 4) + "root-record" + "child-record";

TEST(NetframeTest, WritersMakeTheFixturesByteForByte) {
  const uint8_t block[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const struct {
    const char* fixture;
    std::optional<NetBytes> written;
  } cases[] = {
      {"close", WriteCloseFrame()},
      {"keepalive_O", WriteLetterFrame('O')},
      {"answer_K", WriteLetterFrame('K')},
      {"quit_Q", WriteLetterFrame('Q')},
      {"pagerequest_R", WriteLetterFrame('R')},
      {"connect_C", WriteConnectRequestFrame(3, 55188)},
      {"page_P", WritePageFrame(Bytes(kDoc))},
      {"listsend_SO", WriteListSendFrame('O', Bytes(kDoc))},
      {"listsend_SP", WriteListSendFrame('P', Bytes(kDoc))},
      {"boardrequest", WriteBoardRequestFrame()},
      {"text_zoom", WriteTextFrame("?Zoom.")},
      {"text_lines", WriteTextFrame("?HostName.board-a\r\n\r\nDrawData.3\n")},
      {"stream_relay", WriteStreamFrame({640, true, true, 480, "Board/T!j", Bytes("\x01\x02\x03\x04\x05")})},
      {"stream_plain", WriteStreamFrame({1920, false, false, 1080, "DrawData.3", Bytes("ink")})},
      {"stream_missing", WriteStreamFrame({0, false, false, 0, "*Board/T", {}})},
      {"snapshot", WriteSnapshotFrame(2, Bytes(kRoot))},
      {"journal_noblock", WriteJournalFrame({kJournalNoPage, 0, std::nullopt, "+zoom=0,0,1,1,100;"})},
      {"journal_block", WriteJournalFrame({0x123, 5, NetSpan(block), "obj=1;"})},
  };
  for (const auto& c : cases) {
    // A writer that refused has no bytes to compare, so the test stops here before the optional is
    // opened.
    ASSERT_TRUE(c.written) << c.fixture;
    EXPECT_EQ(*c.written, Fixture(c.fixture)) << c.fixture;
  }
  // The text frame of "?Zoom." is 10 bytes under the header word 0x5000000A.
  EXPECT_EQ(NetFrameHeaderOf(*WriteTextFrame("?Zoom.")).word, 0x5000000Au);
}

TEST(NetframeTest, ControlFramesReadTheirLetterAndOperands) {
  // The close frame carries no letter, which reads as 0.
  EXPECT_EQ(ReadControlFrame(Fixture("close"))->letter, 0);
  // The letter expected is the last character of the fixture's name, as O in keepalive_O.
  for (const char* name : {"keepalive_O", "answer_K", "quit_Q", "pagerequest_R"})
    EXPECT_EQ(ReadControlFrame(Fixture(name))->letter, name[std::string(name).size() - 1]) << name;

  const NetBytes connect = Fixture("connect_C");
  const NetControl c = *ReadControlFrame(connect);
  EXPECT_EQ(c.letter, 'C');
  EXPECT_EQ(c.station, 3);
  EXPECT_EQ(c.port, 55188);

  const NetBytes page = Fixture("page_P");
  const NetControl p = *ReadControlFrame(page);
  EXPECT_EQ(p.letter, 'P');
  EXPECT_EQ(std::string(p.document.begin(), p.document.end()), kDoc);

  const NetBytes send = Fixture("listsend_SO");
  const NetControl s = *ReadControlFrame(send);
  EXPECT_EQ(s.letter, 'S');
  EXPECT_EQ(s.sendKind, 'O');
  EXPECT_EQ(std::string(s.document.begin(), s.document.end()), kDoc);

  // A letter whose operands the frame does not hold, and letters no one sends, are left alone.
  EXPECT_FALSE(ReadControlFrame(Fixture("bad_connect_short")));
  // The header is a little-endian word, 0x10000005 here: type 1 in the top four bits and length 5,
  // the 4 header bytes included. The frame is well formed and only its letter is unknown.
  EXPECT_FALSE(ReadControlFrame(NetBytes{0x05, 0, 0, 0x10, 'Z'}));
  // O is a known letter, but it takes no operand, so one byte more makes the frame unreadable.
  EXPECT_FALSE(ReadControlFrame(NetBytes{0x06, 0, 0, 0x10, 'O', 0}));
  // A frame of another type is no control frame.
  EXPECT_FALSE(ReadControlFrame(Fixture("boardrequest")));
}

TEST(NetframeTest, RefusalsTellThePasswordFromAnyOther) {
  EXPECT_TRUE(ReadRefusalFrame(Fixture("refusal_P"))->passwordMismatch);
  const NetRefusal other = *ReadRefusalFrame(Fixture("refusal_V"));
  EXPECT_EQ(other.reason, 'V');
  EXPECT_FALSE(other.passwordMismatch);
  // A refusal of 4 bytes has no room for a reason. It is still read as a refusal, just not as one
  // about the password.
  EXPECT_FALSE(ReadRefusalFrame(NetBytes{0x04, 0, 0, 0x40})->passwordMismatch);
}

// The fixture holds an empty line between its two lines, and a CR LF pair counts as no line of its
// own. CR alone and LF alone split as well, so text made of line ends only gives no lines.
TEST(NetframeTest, TextLinesSplitAtEveryLineEndAndSkipEmptyLines) {
  const NetBytes frame = Fixture("text_lines");
  const std::vector<std::string_view> lines = SplitTextLines(frame);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "?HostName.board-a");
  EXPECT_EQ(lines[1], "DrawData.3");
  EXPECT_TRUE(SplitTextLines(*WriteTextFrame("\r\n\n\r")).empty());
  EXPECT_EQ(SplitTextLines(*WriteTextFrame("a\rb")).size(), 2u);
}

TEST(NetframeTest, StreamFramesReadTheirFlagsNameAndContents) {
  const NetBytes relay = Fixture("stream_relay");
  const NetStream s = *ReadStreamFrame(relay);
  EXPECT_EQ(s.width, 640u);
  EXPECT_TRUE(s.partFlag);
  EXPECT_TRUE(s.relay);
  EXPECT_EQ(s.height, 480);
  EXPECT_EQ(s.name, "Board/T!j");
  EXPECT_EQ(s.contents.size(), 5u);

  const NetBytes missing = Fixture("stream_missing");
  const NetStream m = *ReadStreamFrame(missing);
  // The asterisk stays part of the name; the reader does not strip it or give it a meaning.
  EXPECT_EQ(m.name, "*Board/T");
  EXPECT_TRUE(m.contents.empty());
  EXPECT_FALSE(ReadStreamFrame(Fixture("bad_stream_name")));
}

// The second fixture holds more entries than the root, and the reader must return the same root as
// without them. A damaged root, count or entry makes it refuse the whole frame.
TEST(NetframeTest, SnapshotsReadTheRootAndPassOverExtraEntries) {
  const NetBytes written = Fixture("snapshot");
  const NetSnapshot s = *ReadSnapshotFrame(written);
  EXPECT_EQ(s.station, 2);
  EXPECT_EQ(std::string(s.root.begin(), s.root.end()), kRoot);

  const NetBytes extra = Fixture("snapshot_extra");
  const NetSnapshot e = *ReadSnapshotFrame(extra);
  EXPECT_EQ(e.station, 1);
  EXPECT_EQ(std::string(e.root.begin(), e.root.end()), kRoot);
  for (const char* bad : {"bad_snapshot_root", "bad_snapshot_count", "bad_snapshot_entry"})
    EXPECT_FALSE(ReadSnapshotFrame(Fixture(bad))) << bad;
}

TEST(NetframeTest, JournalPacketsFindTheirTextWithAndWithoutBlock) {
  const NetBytes plain = Fixture("journal_noblock");
  const NetJournal p = *ReadJournalFrame(plain);
  EXPECT_EQ(p.pageId, kJournalNoPage);
  EXPECT_EQ(p.station, 0);
  EXPECT_FALSE(p.block);
  EXPECT_EQ(p.text, "+zoom=0,0,1,1,100;");
  // The text begins after 8 bytes, the header and one more word. Comparing addresses shows that it
  // lies in the frame and is not a copy.
  EXPECT_EQ(p.text.data(), reinterpret_cast<const char*>(plain.data()) + 8);

  // A block length word of 20 carries 16 bytes of block; the text starts at offset 28.
  const NetBytes withBlock = Fixture("journal_block");
  const NetJournal b = *ReadJournalFrame(withBlock);
  EXPECT_EQ(b.pageId, 0x123u);
  EXPECT_EQ(b.station, 5);
  ASSERT_TRUE(b.block);
  EXPECT_EQ(b.block->size(), 16u);
  EXPECT_EQ((*b.block)[15], 15);
  // The length word counts its own 4 bytes, hence 20 for a block of 16, and 8 + 20 = 28.
  EXPECT_EQ(b.text.data(), reinterpret_cast<const char*>(withBlock.data()) + 28);
  EXPECT_EQ(b.text, "obj=1;");

  for (const char* bad : {"bad_journal_block_long", "bad_journal_block_short", "bad_journal_block_missing"})
    EXPECT_FALSE(ReadJournalFrame(Fixture(bad))) << bad;
}

// A packet can be built in one buffer: Begin leaves room for the first 8 bytes, the caller appends
// block and text, and Finish fills in the front once the length is known.
TEST(NetframeTest, JournalPacketsAreFinishedInPlace) {
  NetBytes packet = BeginJournalFrame();
  // 0x14 is the block length word of 20, followed by 16 zero bytes that keep the place of the
  // block until the loop below fills it.
  const std::string entry = std::string("\x14\x00\x00\x00", 4) + std::string(16, '\0') + "obj=1;";
  packet.insert(packet.end(), entry.begin(), entry.end());
  // The block starts at offset 12, after the 8 bytes from Begin and the 4 of its length word.
  for (int i = 0; i < 16; ++i) packet[12 + i] = static_cast<uint8_t>(i);
  // The flag for the block is combined with the page id in one argument, and the result must equal
  // the fixture made in one go.
  ASSERT_TRUE(FinishJournalFrame(packet, kJournalHasBlock | 0x123, 5));
  EXPECT_EQ(packet, Fixture("journal_block"));

  // Four bytes cannot hold the 8 at the front of a journal packet, so Finish refuses.
  NetBytes tooShort(4, 0);
  EXPECT_FALSE(FinishJournalFrame(tooShort, 0, 0));
}

// The type is the top four bits of the header, so the last header byte 0x90 means type 9 and 0xF0
// type 15. A check of the highest bit alone would relay both along with the journal's type 8.
TEST(NetframeTest, OnlyJournalPacketsAndFlaggedStreamsAreRelayed) {
  const struct {
    NetBytes frame;
    bool relayed;
  } cases[] = {
      {Fixture("journal_noblock"), true},
      {Fixture("journal_block"), true},
      {Fixture("stream_relay"), true},
      {Fixture("stream_plain"), false},
      {Fixture("keepalive_O"), false},
      {Fixture("snapshot"), false},
      // Types no one sends have bit 31 of the header set, but are not journal packets.
      {NetBytes{0x08, 0, 0, 0x90, 0, 0, 0, 0}, false},
      {NetBytes{0x08, 0, 0, 0xF0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(NetFrameRelayed(c.frame), c.relayed) << std::hex << c.frame[3];
}

// Most limits are tried on the last length allowed and the first one beyond it. Lengths include
// the 4 header bytes, so 3 is too short even for an empty frame. For type 5 the limit is 16 << 20
// = 16777216 bytes, and one more is refused.
TEST(NetframeTest, HeadersOutsideTheirTypesLimitsAreInvalid) {
  const struct {
    uint32_t type, length;
    bool valid;
  } cases[] = {
      {1, 4, true},
      {1, 3, false},
      {1, kNetFrameMaxLength, true},
      {3, 4, true},
      {3, 5, false},
      {4, 5, true},
      {4, 257, false},
      {5, 4, true},
      {5, 16u << 20, true},
      {5, (16u << 20) + 1, false},
      {6, 15, false},
      {6, 16, true},
      {7, 15, false},
      {7, 16, true},
      {8, 7, false},
      {8, 8, true},
      {0, 4, true},
      {2, 65536, true},
      {2, 65537, false},
      {15, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NetFrameHeaderValid(NetFrameHeader::Make(c.type, c.length)), c.valid)
        << c.type << " " << c.length;
}

TEST(NetframeTest, NoFrameLongerThanTheLengthFieldIsWritten) {
  // The writers check the length before they touch the bytes, so a span that only claims its size will do.
  const uint8_t one = 0;
  const NetSpan huge(&one, kNetFrameMaxLength - 15);
  EXPECT_FALSE(WriteStreamFrame({1, false, false, 1, "n", huge}));
  EXPECT_FALSE(WritePageFrame(NetSpan(&one, kNetFrameMaxLength - 7)));
  EXPECT_FALSE(WriteSnapshotFrame(1, NetSpan(&one, kNetFrameMaxLength - 15)));
  // The front of 8 bytes, the block's length word of 4 and the block of maximum - 11 come to one
  // byte over the maximum.
  EXPECT_FALSE(WriteJournalFrame({0, 0, NetSpan(&one, kNetFrameMaxLength - 11), ""}));
  // With the 4 header bytes, a text of maximum - 3 is again one byte too long.
  EXPECT_FALSE(WriteTextFrame(std::string_view(reinterpret_cast<const char*>(&one), kNetFrameMaxLength - 3)));
}

}  // namespace
}  // namespace quillory::netframe_test
