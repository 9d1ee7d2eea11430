// Cutting received bytes into frames: any piece sizes, read-ahead, bad headers and the shared budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "net/Framereader.h"

namespace quillory::framereader_test {
namespace {

using Result = NetFrameReader::Result;

// Feeds `bytes` to the reader in pieces of `piece` bytes and collects every frame that comes out.
std::vector<NetBytes> Reassemble(NetFrameReader& reader, const NetBytes& bytes, size_t piece,
                                 Result* last = nullptr) {
  std::vector<NetBytes> frames;
  size_t pos = 0;
  auto receive = [&](uint8_t* buffer, int32_t size) -> int32_t {
    const size_t n = std::min({piece, bytes.size() - pos, static_cast<size_t>(size)});
    std::memcpy(buffer, bytes.data() + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
  };
  NetSpan frame;
  Result r;
  // A short piece ends a step; the next step asks again, as the next tick would.
  while ((r = reader.Step(receive, &frame)) == Result::Frame || (r == Result::Waiting && pos < bytes.size()))
    if (r == Result::Frame) frames.emplace_back(frame.begin(), frame.end());
  if (last) *last = r;
  return frames;
}

NetBytes StreamFrame(size_t contents, uint8_t fill) {
  return *WriteStreamFrame({7, false, false, 9, "DrawData.1", NetSpan(NetBytes(contents, fill))});
}

TEST(FramereaderTest, FramesReassembleFromAnyPieceSize) {
  const std::vector<NetBytes> sent = {
      WriteCloseFrame(),
      *WriteTextFrame("?HostName.board\r\nDrawData.0"),
      StreamFrame(200 * 1024, 0xAB),
      WriteLetterFrame('O'),
      StreamFrame(65536 - 16 - 10, 0x11),  // exactly one read long
      *WriteJournalFrame({1, 2, std::nullopt, "x=1;"}),
  };
  NetBytes all;
  for (const NetBytes& f : sent) all.insert(all.end(), f.begin(), f.end());
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{65536}, all.size()}) {
    NetBufferBudget budget;
    NetFrameReader reader(budget);
    Result last;
    EXPECT_EQ(Reassemble(reader, all, piece, &last), sent) << piece;
    EXPECT_EQ(last, Result::Waiting);
    EXPECT_EQ(reader.Held(), 0u);
  }
}

// A page let in whole goes into one buffer of its length, taken from the budget at once: it never moves
// while it arrives, leaves the reader without a copy, and what follows it stays for the next frame.
TEST(FramereaderTest, AFrameReceivedWholeIsHandedOverWithoutACopy) {
  const NetBytes page = *WritePageFrame(NetBytes(300000, 0x5A));
  const NetBytes after = WriteLetterFrame('O');
  NetBytes all = page;
  all.insert(all.end(), after.begin(), after.end());
  for (const size_t piece : {size_t{7}, size_t{65536}}) {
    SCOPED_TRACE(piece);
    NetBufferBudget budget;
    NetFrameReader reader(budget);
    size_t pos = 0;
    size_t arrived = 20;  // what the network has brought so far: the page's head first
    const auto receive = [&](uint8_t* buffer, int32_t size) -> int32_t {
      const size_t n = std::min({piece, arrived - pos, static_cast<size_t>(size)});
      std::memcpy(buffer, all.data() + pos, n);
      pos += n;
      return static_cast<int32_t>(n);
    };
    NetSpan frame;
    while (!reader.PendingHeader()) ASSERT_EQ(reader.Step(receive, &frame), Result::Waiting);
    ASSERT_TRUE(reader.ReceiveWhole());
    EXPECT_LT(budget.Used(), page.size()) << "the budget is drawn on as the bytes arrive";
    arrived = all.size();
    Result r;
    while ((r = reader.Step(receive, &frame)) == Result::Waiting) ASSERT_LT(pos, all.size());
    ASSERT_EQ(r, Result::Frame);
    const uint8_t* where = frame.data();
    const NetBytes taken = reader.TakeFrame();
    EXPECT_EQ(taken, page);
    EXPECT_EQ(taken.data(), where) << "moved out, not copied";
    EXPECT_LT(budget.Used(), page.size()) << "its bytes left the reader's budget with it";
    ASSERT_EQ(reader.Step(receive, &frame), Result::Frame);
    EXPECT_EQ(NetBytes(frame.begin(), frame.end()), after);
  }
}

TEST(FramereaderTest, AFrameReceivedWholeBreaksTheReaderWhenItsBytesPassTheBudget) {
  const NetBytes page = *WritePageFrame(NetBytes(300000, 0x5A));
  NetBufferBudget budget(200000);
  NetFrameReader reader(budget);
  size_t pos = 0;
  const auto receive = [&](uint8_t* buffer, int32_t size) -> int32_t {
    const size_t n = std::min({size_t{4096}, page.size() - pos, static_cast<size_t>(size)});
    std::memcpy(buffer, page.data() + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
  };
  NetSpan frame;
  while (!reader.PendingHeader()) ASSERT_EQ(reader.Step(receive, &frame), Result::Waiting);
  ASSERT_TRUE(reader.ReceiveWhole());
  Result r;
  while ((r = reader.Step(receive, &frame)) == Result::Waiting) ASSERT_LE(budget.Used(), 200000u);
  EXPECT_EQ(r, Result::Broken);
  EXPECT_GT(pos, 100000u) << "read up to the budget";
  EXPECT_EQ(budget.Used(), 0u);
}

TEST(FramereaderTest, BytesPastAFrameStayForTheNext) {
  NetBufferBudget budget;
  NetFrameReader reader(budget);
  const NetBytes first = WriteLetterFrame('K');
  NetBytes bytes = first;
  const NetBytes second = *WriteTextFrame("?Zoom.");
  bytes.insert(bytes.end(), second.begin(), second.begin() + 3);
  EXPECT_EQ(Reassemble(reader, bytes, 65536), std::vector<NetBytes>{first});
  EXPECT_EQ(reader.Held(), 3u);
  const NetBytes rest(second.begin() + 3, second.end());
  EXPECT_EQ(Reassemble(reader, rest, 65536), std::vector<NetBytes>{second});
}

TEST(FramereaderTest, BadHeadersBreakTheConnection) {
  const uint32_t cases[] = {
      NetFrameHeader::Make(6, 12).word,         // below what stream data holds
      NetFrameHeader::Make(8, 4).word,          // below a journal word
      NetFrameHeader::Make(3, 8).word,          // a board request holds nothing
      NetFrameHeader::Make(5, 32u << 20).word,  // text lines above their cap
      NetFrameHeader::Make(9, 1u << 20).word,   // a type no one sends, above its cap
      NetFrameHeader::Make(1, 0).word,          // shorter than its own header
  };
  for (const uint32_t word : cases) {
    NetBufferBudget budget;
    NetFrameReader reader(budget);
    NetBytes bytes(64, 0);
    std::memcpy(bytes.data(), &word, 4);
    Result last;
    EXPECT_TRUE(Reassemble(reader, bytes, 65536, &last).empty());
    EXPECT_EQ(last, Result::Broken) << std::hex << word;
    EXPECT_TRUE(reader.Broken());
    EXPECT_EQ(budget.Used(), 0u);
  }
}

TEST(FramereaderTest, AStreamFrameWhoseNameRunsPastItBreaksTheConnection) {
  const NetBytes good = StreamFrame(0, 0);  // the name ends the frame
  const uint32_t rest = static_cast<uint32_t>(good.size() - 16);
  for (const uint32_t nameLength : {rest, rest + 1, 0xFFFFFFF0u}) {
    NetBufferBudget budget;
    NetFrameReader reader(budget);
    NetBytes bytes = good;
    std::memcpy(bytes.data() + 12, &nameLength, 4);
    const NetBytes after = WriteLetterFrame('K');
    bytes.insert(bytes.end(), after.begin(), after.end());
    Result last;
    const std::vector<NetBytes> frames = Reassemble(reader, bytes, 65536, &last);
    if (nameLength == rest) {
      EXPECT_EQ(frames.size(), 2u);
      EXPECT_EQ(last, Result::Waiting);
    } else {
      EXPECT_TRUE(frames.empty()) << nameLength;
      EXPECT_EQ(last, Result::Broken) << "no frame after it is trusted";
      EXPECT_EQ(budget.Used(), 0u);
    }
  }
}

TEST(FramereaderTest, ABufferGrowsWithTheBytesThatArriveNotWithTheClaim) {
  NetBufferBudget budget;
  NetFrameReader reader(budget);
  NetBytes bytes(1000, 0);
  const uint32_t word = NetFrameHeader::Make(6, kNetFrameMaxLength).word;
  std::memcpy(bytes.data(), &word, 4);
  Result last;
  EXPECT_TRUE(Reassemble(reader, bytes, 65536, &last).empty());
  EXPECT_EQ(last, Result::Waiting);
  EXPECT_LE(budget.Used(), 256u * 1024);
  // A megabyte later the buffer is still within twice what has arrived.
  Reassemble(reader, NetBytes(1 << 20, 0), 65536, &last);
  EXPECT_EQ(last, Result::Waiting);
  EXPECT_LE(budget.Used(), 2u * ((1u << 20) + 1000) + 65536);
}

TEST(FramereaderTest, OneBudgetLimitsAllConnections) {
  NetBufferBudget budget(1 << 20);
  NetFrameReader a(budget), b(budget);
  NetBytes part(600 * 1024, 0);
  const uint32_t word = NetFrameHeader::Make(6, 900 * 1024).word;
  std::memcpy(part.data(), &word, 4);
  Result last;
  Reassemble(a, part, 65536, &last);
  EXPECT_EQ(last, Result::Waiting);
  // The second connection cannot take what the first holds; it ends, the first goes on.
  Reassemble(b, part, 65536, &last);
  EXPECT_EQ(last, Result::Broken);
  EXPECT_EQ(Reassemble(a, NetBytes(300 * 1024, 0), 65536).size(), 1u);
}

TEST(FramereaderTest, ALargeFrameGivesItsMemoryBack) {
  NetBufferBudget budget;
  {
    NetFrameReader reader(budget);
    const NetBytes big = StreamFrame(8 << 20, 1);
    EXPECT_EQ(Reassemble(reader, big, 65536).size(), 1u);
    EXPECT_EQ(Reassemble(reader, WriteLetterFrame('K'), 65536).size(), 1u);
    EXPECT_LE(budget.Used(), 256u * 1024);
  }
  EXPECT_EQ(budget.Used(), 0u);
}

}  // namespace
}  // namespace quillory::framereader_test
