/*
 * Checks that ByteWriter and ByteReader agree on one little-endian layout, over memory, a
 * temporary file and a bad descriptor. WriteSample writes values of every width in a fixed order,
 * and three tests read, measure or cut that same buffer, so a change to its order or values moves
 * the offsets they expect. The reader tests share one rule: the first damage sets an error that
 * stays, and reads after it give zero.
 */
#include "core/Binio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace quillory::binio_test {
namespace {

std::vector<uint8_t> WriteSample() {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter w(sink);
  w.I8(-2);
  w.U8(0xFE);
  w.I16(-300);
  w.U16(0xBEEF);
  w.I32(-70000);
  w.U32(0xDEADBEEF);
  w.I64(-5000000000LL);
  w.U64(0x0123456789ABCDEFULL);
  w.F64(-1.25);
  w.Text("黒板");
  w.Bytes(std::span<const uint8_t>(bytes.data(), 2));
  EXPECT_TRUE(w.Ok());
  return bytes;
}

TEST(ByteWriter, WritesLittleEndianAtTheDocumentedOffsets) {
  const auto bytes = WriteSample();
  // The numbers take 38 bytes, so the text's length stands at offset 38; 黒板 is two characters of 3
  // UTF-8 bytes, and the last two bytes make the total 50.
  ASSERT_EQ(bytes.size(), 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 8 + (4 + 6) + 2u);
  EXPECT_EQ(bytes[2], 0xD4);  // -300 = 0xFED4
  EXPECT_EQ(bytes[3], 0xFE);
  EXPECT_EQ(bytes[4], 0xEF);
  EXPECT_EQ(bytes[5], 0xBE);
  // The text's int32 length counts UTF-8 bytes.
  EXPECT_EQ(bytes[38], 6);
  EXPECT_EQ(bytes[39], 0);
}

TEST(ByteReader, ReadsBackEveryWidth) {
  const auto bytes = WriteSample();
  MemorySource source(bytes);
  ByteReader r(source);
  EXPECT_EQ(r.I8(), -2);
  EXPECT_EQ(r.U8(), 0xFE);
  EXPECT_EQ(r.I16(), -300);
  EXPECT_EQ(r.U16(), 0xBEEF);
  EXPECT_EQ(r.I32(), -70000);
  EXPECT_EQ(r.U32(), 0xDEADBEEFu);
  EXPECT_EQ(r.I64(), -5000000000LL);
  EXPECT_EQ(r.U64(), 0x0123456789ABCDEFULL);
  EXPECT_EQ(r.F64(), -1.25);
  EXPECT_EQ(r.Text(), "黒板");
  EXPECT_EQ(r.Bytes(2), (std::vector<uint8_t>{0xFE, 0xFE}));
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteReader, RefusesTruncatedInputAndStaysDamaged) {
  const auto bytes = WriteSample();
  // Cuts of 0 to 49 bytes each end inside or before some value: 38 to 41 fall in the text's
  // length, 42 to 47 in its characters.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    MemorySource source(std::span<const uint8_t>(bytes.data(), cut));
    ByteReader r(source);
    r.I8(), r.U8(), r.I16(), r.U16(), r.I32(), r.U32(), r.I64(), r.U64(), r.F64();
    r.Text();
    r.Bytes(2);
    EXPECT_FALSE(r.Ok()) << "cut at " << cut;
    EXPECT_EQ(r.error(), ByteReader::Error::Truncated);
    EXPECT_EQ(r.I32(), 0) << "reads after damage give zero";
  }
}

struct LengthCase {
  const char* name;
  std::vector<uint8_t> bytes;
  ByteReader::Error error;
};

TEST(ByteReader, TextLengthIsCheckedBeforeAllocating) {
  // The first length reads as -1, which no text can have; 0x7FFFFFFF and 3 are possible lengths
  // that ask for more than the 1 and 2 bytes left.
  const LengthCase cases[] = {
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF}, ByteReader::Error::BadLength},
      {"huge", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, ByteReader::Error::Truncated},
      {"one past what is left", {3, 0, 0, 0, 'a', 'b'}, ByteReader::Error::Truncated},
  };
  for (const auto& c : cases) {
    MemorySource source(c.bytes);
    ByteReader r(source);
    EXPECT_EQ(r.Text(), "") << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  const std::vector<uint8_t> exact{2, 0, 0, 0, 'a', 'b'};
  MemorySource source(exact);
  ByteReader r(source);
  EXPECT_EQ(r.Text(), "ab");
  EXPECT_TRUE(r.Ok());
}

TEST(ByteReader, CountChecksElementsAgainstWhatIsLeft) {
  const std::vector<uint8_t> bytes{2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  {
    MemorySource source(bytes);
    ByteReader r(source);
    // Two elements of 4 bytes fill the 8 bytes left exactly; at 5 bytes each they would need 10,
    // which gives 0 and BadLength.
    EXPECT_EQ(r.Count(4), 2u);
    EXPECT_TRUE(r.Ok());
  }
  {
    MemorySource source(bytes);
    ByteReader r(source);
    EXPECT_EQ(r.Count(5), 0u);
    EXPECT_EQ(r.error(), ByteReader::Error::BadLength);
  }
}

TEST(ByteReader, SeekPastTheEndIsDamage) {
  const std::vector<uint8_t> bytes(8);
  MemorySource source(bytes);
  ByteReader r(source);
  // Offset 8 is the end of the 8 bytes and a valid place to stand; only 9 is beyond it.
  r.Seek(8);
  EXPECT_TRUE(r.Ok());
  r.Seek(9);
  EXPECT_FALSE(r.Ok());
  ByteReader late(source, 9);
  EXPECT_FALSE(late.Ok());
}

class TempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/binio_testXXXXXX";
    fd_ = mkstemp(name);
    ASSERT_GE(fd_, 0);
    path_ = name;
  }
  void TearDown() override {
    close(fd_);
    unlink(path_.c_str());
  }
  int fd_ = -1;
  std::string path_;
};

TEST_F(TempFile, FileWriterAndReaderRoundTrip) {
  FdSink sink(fd_);
  ByteWriter w(sink);
  w.Text("stream");
  w.F64(3.5);
  // The text and the double end at 18, so this leaves a gap up to 100, and the int32 ends the file
  // at 104.
  w.Seek(100);
  w.I32(7);
  ASSERT_TRUE(w.Ok());

  auto source = FileSource::Open(path_);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->Size(), 104u);
  ByteReader r(*source);
  EXPECT_EQ(r.Text(), "stream");
  EXPECT_EQ(r.F64(), 3.5);
  r.Seek(100);
  EXPECT_EQ(r.I32(), 7);
  EXPECT_TRUE(r.Ok());
  r.I8();
  EXPECT_EQ(r.error(), ByteReader::Error::Truncated);
}

TEST_F(TempFile, FileShortenedUnderTheReaderIsAnIoError) {
  FdSink sink(fd_);
  ByteWriter w(sink);
  w.U64(1);
  w.U64(2);
  auto source = FileSource::Open(path_);
  ASSERT_TRUE(source);
  // The file shrinks from 16 to 4 bytes after the source opened it, so the failed read must count
  // as Io, not as Truncated input.
  ASSERT_EQ(ftruncate(fd_, 4), 0);
  ByteReader r(*source);
  r.U64();
  EXPECT_EQ(r.error(), ByteReader::Error::Io);
}

TEST(FileSource, MissingFileDoesNotOpen) {
  EXPECT_FALSE(FileSource::Open("/nonexistent/quillory/file"));
}

TEST(FdSink, WriteToAClosedDescriptorFails) {
  FdSink sink(-1);
  ByteWriter w(sink);
  w.I32(1);
  EXPECT_FALSE(w.Ok());
  // A failed write must not advance the position.
  EXPECT_EQ(w.Pos(), 0u);
}

}  // namespace
}  // namespace quillory::binio_test
