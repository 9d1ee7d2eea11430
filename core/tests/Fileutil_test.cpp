/*
 * Checks reading of typed values from a descriptor, copying of files and shortening of user paths
 * against real descriptors and files. The read tests lay out bytes by hand, put them in an
 * in-memory file and read on from one shared offset, so the order of reads matters. The copy tests
 * work in a fresh folder for each test and compare whole contents; those with progress also reset
 * the process-wide progress state around each test. Sizes are chosen around 262144 bytes, the
 * copy's chunk.
 */
#include "core/Fileutil.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Progress.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::fileutil_test {
namespace {

namespace fs = std::filesystem;

// A descriptor reading `bytes` from the start.
class MemoryFd {
 public:
  // Writing moves the offset to the end, so the constructor rewinds; without that the first read
  // would find no data.
  explicit MemoryFd(const std::vector<uint8_t>& bytes) : fd_(::memfd_create("handle", MFD_CLOEXEC)) {
    if (!bytes.empty()) {
      EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ::lseek(fd_, 0, SEEK_SET);
  }
  // The object owns the descriptor: a copy of it would close the same number twice.
  ~MemoryFd() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Low byte first: 0x8006 becomes 06 80 00 00.
std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/quillory-files-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened also reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HandleReads, NoFileYieldsZerosAndAnEmptyText) {
  uint8_t buffer[4] = {1, 2, 3, 4};
  // Without a file the full count is still returned, unlike at the end of a real file, where the
  // result is 0.
  EXPECT_EQ(ReadBytesFromHandle(-1, buffer, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), std::vector<uint8_t>(4, 0));
  uint8_t b = 9;
  int32_t i = 9;
  uint32_t u = 9;
  double d = 9;
  ReadByteFromHandle(-1, b);
  ReadInt32FromHandle(-1, i);
  ReadUInt32FromHandle(-1, u);
  ReadDoubleFromHandle(-1, d);
  // Each variable started at 9, so one left unwritten would make the sum nonzero.
  EXPECT_EQ(b + i + u + d, 0);
  std::string text = "old";
  EXPECT_EQ(ReadStringFromHandle(-1, text), 0);
  EXPECT_EQ(text, "");
}

TEST(HandleReads, TypedValuesAreLittleEndianAndShortReadsFallBackToZero) {
  std::vector<uint8_t> bytes = {0x7F};
  bytes = Concat(bytes, Le32(0xFFFFFFFE));
  double pi = 3.5;
  // Copies the double as it lies in memory, which matches the stored order on a little-endian
  // host.
  bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&pi), reinterpret_cast<uint8_t*>(&pi) + 8);
  bytes.push_back(0x01);  // one byte of a four-byte value
  MemoryFd file(bytes);
  uint8_t b = 0;
  int32_t i = 0, tail = 7;
  double d = 0;
  ReadByteFromHandle(file.fd(), b);
  ReadInt32FromHandle(file.fd(), i);
  ReadDoubleFromHandle(file.fd(), d);
  // Only the byte 01 is left; the three missing bytes count as zero, which gives 1 and not the old
  // 7.
  ReadInt32FromHandle(file.fd(), tail);
  EXPECT_EQ(b, 0x7F);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(tail, 1);
  uint8_t buffer[2];
  EXPECT_EQ(ReadBytesFromHandle(file.fd(), buffer, 2), 0);  // at the end
}

TEST(HandleReads, StringLengthsDecideTheEncodingAndRefuseWhatIsTooLong) {
  const std::vector<uint8_t> utf16 = {'a', 0, 0x42, 0x30, 'c', 0};  // "aあc"
  const std::vector<uint8_t> sjis = {0x82, 0xA0, 'x'};              // "あx" in CP932
  // `result` is the stored length in bytes, not the size of the text: "aあc" gives 6 but takes 5
  // bytes in UTF-8. `consumed` adds the 4-byte prefix. Bit 15 of the prefix selects UTF-16,
  // otherwise the bytes are CP932.
  const struct {
    std::vector<uint8_t> bytes;
    int32_t result;
    std::string text;
    size_t consumed;
  } cases[] = {
      {Concat(Le32(0x8006), utf16), 6, "aあc", 10},
      {Concat(Le32(0xFFFF8006), utf16), 6, "aあc", 10},  // only the low 15 bits count
      {Concat(Le32(0x8005), utf16), 5, "aあ", 9},        // an odd count drops the last byte
      {Concat(Le32(3), sjis), 3, "あx", 7},
      {Concat(Le32(70000), sjis), 0, "", 4},       // over 65536: nothing more is read
      {Concat(Le32(0xFFFF0010), sjis), 0, "", 4},  // negative, bit 15 clear
      {Le32(0), 0, "", 4},
      {Concat(Le32(4), {'a', 'b'}), 4, std::string("ab\0\0", 4), 6},  // short: zeros fill up
  };
  for (const auto& c : cases) {
    MemoryFd file(c.bytes);
    std::string text;
    EXPECT_EQ(ReadStringFromHandle(file.fd(), text), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(c.consumed));
  }
}

TEST(CopyFileToHandle, CopiesWholeChunksAndTheRest) {
  TempDir dir;
  for (size_t size : {size_t{0}, size_t{10}, size_t{262144}, size_t{262144 * 2 + 5}}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    WriteFile(dir / "in", bytes);
    std::FILE* in = std::fopen((dir / "in").c_str(), "rb");
    // The same output file serves every size, so it is emptied on each round.
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_TRUE(CopyFileToHandle(in, out)) << size;
    std::fclose(in);
    ::close(out);
    EXPECT_EQ(ReadFile(dir / "out"), bytes) << size;
  }
}

TEST(CopyFileToHandle, AFailedWriteIsReported) {
  TempDir dir;
  WriteFile(dir / "in", "data");
  std::FILE* in = std::fopen((dir / "in").c_str(), "rb");
  // Writing fails because of the descriptor's open mode, whatever rights the user running the test
  // has.
  const int readOnly = ::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(CopyFileToHandle(in, readOnly));
  std::fclose(in);
  ::close(readOnly);
}

class CopyWithProgress : public ::testing::Test {
 protected:
  void SetUp() override { ProgressGlobals() = ProgressState{}; }
  // Runs before the members are destroyed, so the global state is cleared while the host and clock
  // still exist.
  void TearDown() override { ProgressGlobals() = ProgressState{}; }
  testing::ManualClock clock;
  testing::RecordingUiHost host;
  TempDir dir;
};

TEST_F(CopyWithProgress, CopiesExactlyOneChunkAndReplacesTheTarget) {
  const std::string bytes(262144, 'q');
  WriteFile(dir / "src", bytes);
  WriteFile(dir / "dst", "old");
  ::chmod((dir / "dst").c_str(), 0640);
  EXPECT_TRUE(CopyFileWithProgress(dir / "src", dir / "dst"));
  EXPECT_EQ(ReadFile(dir / "dst"), bytes);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the target keeps its mode
  // Just src and dst: a leftover temporary file would make it 3.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

TEST_F(CopyWithProgress, ReportsThePercentBeforeEachChunkWhileTheWindowIsShown) {
  // Chunks of 262144, 262144 and 100 bytes, so the percentages before them are 0, 49 and 99,
  // rounded down; 100 is not reached.
  WriteFile(dir / "src", std::string(262144 * 2 + 100, 'x'));
  SetProgressTitle("複写", false);
  UpdateProgress("", -1);  // shows the window at once
  ASSERT_TRUE(IsProgressShown());
  EXPECT_TRUE(CopyFileWithProgress(dir / "src", dir / "dst"));
  EXPECT_EQ(host.progress.label, "ﾌｧｲﾙ複写中");
  EXPECT_EQ(host.progress.bar, 99);  // 524288 x 100 / 524388, before the last chunk
  SetProgressTitle("", false);
}

TEST_F(CopyWithProgress, CancelAndFailuresLeaveTheTargetAsItWas) {
  WriteFile(dir / "src", std::string(262144 * 3, 'n'));
  WriteFile(dir / "dst", "keep");
  SetProgressTitle("複写", true);
  UpdateProgress("", -1);
  // The click comes before the copy starts, so the copy has to notice a cancel that is already
  // pending.
  host.ClickCancel();
  EXPECT_FALSE(CopyFileWithProgress(dir / "src", dir / "dst"));
  EXPECT_EQ(ReadFile(dir / "dst"), "keep");
  SetProgressTitle("", false);

  EXPECT_FALSE(CopyFileWithProgress(dir / "missing", dir / "dst"));
  EXPECT_FALSE(CopyFileWithProgress(dir / "src", dir / "no-folder/dst"));
  EXPECT_EQ(ReadFile(dir / "dst"), "keep");
  // None of the three failed copies may leave a partial file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

TEST(ShortenUserPath, DropsTheFolderAboveTheDocumentsFolder) {
  testing::RecordingShell shell;
  shell.documentsFolder = "/home/kana/Documents";
  EXPECT_EQ(ShortenUserPath("/home/kana/Documents/board.krb"), "Documents/board.krb");
  EXPECT_EQ(ShortenUserPath("/home/kana/Desktop/x.krb"), "Desktop/x.krb");
  // "/home/kanako" begins with the letters of "/home/kana", but the match has to end at a whole
  // folder name.
  EXPECT_EQ(ShortenUserPath("/home/kanako/x.krb"), "/home/kanako/x.krb");
  EXPECT_EQ(ShortenUserPath("/tmp/x.krb"), "/tmp/x.krb");
  // With no documents folder known there is nothing to drop, so the path comes back unchanged.
  shell.documentsFolder = "";
  EXPECT_EQ(ShortenUserPath("/home/kana/Documents/b.krb"), "/home/kana/Documents/b.krb");
}

}  // namespace
}  // namespace quillory::fileutil_test
