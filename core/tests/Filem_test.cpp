#include "core/Filem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include "core/Pfile.h"
#include "core/tests/Containertest.h"
#include "tests/fakes/RecordingRunServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::filem_test {
namespace {

using testing::TempDir;

constexpr uint32_t kPage = TFileM::kPageSize;

class FilemTest : public ::testing::Test {
 protected:
  // A file of `pages` pages, page i filled with the byte 'a' + i.
  int MakeFile(const std::string& name, int pages, int flags = O_RDWR) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < pages; ++i) bytes.insert(bytes.end(), kPage, static_cast<uint8_t>('a' + i));
    testing::WriteAll(dir / name, bytes);
    const int fd = ::open((dir / name).c_str(), flags | O_CLOEXEC);
    fds.push_back(fd);
    return fd;
  }
  void TearDown() override {
    for (int fd : fds) ::close(fd);
  }
  char ByteAt(const std::string& name, size_t at) {
    return static_cast<char>(testing::ReadAll(dir / name).at(at));
  }

  testing::RecordingUiHost ui;
  TempDir dir;
  std::vector<int> fds;
};

TEST_F(FilemTest, RequestsSpanPagesInFileOrder) {
  TFileM cache(8 << 20);
  const int fd = MakeFile("f", 2);
  ASSERT_TRUE(cache.WriteAt(fd, "0123456789", kPage - 5, 10));
  EXPECT_EQ(cache.DirtyCount(), 2u);
  char out[12];
  ASSERT_TRUE(cache.ReadAt(fd, out, kPage - 6, 12));
  EXPECT_EQ(std::string(out, 12), "a0123456789b");
  EXPECT_EQ(ByteAt("f", kPage - 5), 'a');  // deferred
  EXPECT_TRUE(cache.DropHandle(fd, true));
  EXPECT_EQ(ByteAt("f", kPage - 5), '0');
  EXPECT_EQ(cache.PageCount(), 0u);
}

TEST_F(FilemTest, WholePageWriteDoesNotReadTheFile) {
  TFileM cache(8 << 20);
  MakeFile("w", 2);
  const int writeOnly = ::open((dir / "w").c_str(), O_WRONLY | O_CLOEXEC);
  fds.push_back(writeOnly);
  std::vector<uint8_t> page(kPage, 'z');
  EXPECT_TRUE(cache.WriteAt(writeOnly, page.data(), kPage, kPage));
  EXPECT_FALSE(cache.WriteAt(writeOnly, "x", 0, 1));  // a part page must be read first, which fails here
  EXPECT_TRUE(cache.DropHandle(writeOnly, true));
  EXPECT_EQ(ByteAt("w", kPage), 'z');
  EXPECT_EQ(ByteAt("w", 0), 'a');
}

// Bytes of a page that no write covered, before or after the file's end, read as zero and reach the
// file as zeros, also when the page's memory last held another file's bytes.
TEST_F(FilemTest, BytesNoWriteCoveredReadAndWriteBackAsZero) {
  struct Piece {
    uint32_t at;
    std::string bytes;
  };
  struct Case {
    const char* name;
    size_t fileBytes;  // the file holds this many 'q' before the writes
    std::vector<Piece> writes;
  };
  const Case cases[] = {
      {"gap in a page past the end", 0, {{100, "xyz"}}},
      {"the file ends inside the page", 1000, {{3000, "W"}}},
      {"a later write before an earlier one", 0, {{5000, "cd"}, {10, "ab"}, {20, "ef"}}},
      {"across a page boundary past the end", 0, {{kPage - 4, "01234567"}}},
      {"a whole page, then a gap in the page before it", 10, {{kPage, std::string(kPage, 'w')}, {50, "z"}}},
      {"appends meeting at the end of a page", kPage + 7, {{2 * kPage - 3, "abc"}, {2 * kPage, "def"}}},
  };
  TFileM cache(8 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pages full of another file's bytes, given back to the cache for the writes below.
    const int other = MakeFile("other", 4);
    char sink[kPage];
    for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(cache.ReadAt(other, sink, i * kPage, kPage));
    ASSERT_TRUE(cache.DropHandle(other, false));

    testing::WriteAll(dir / "z", std::vector<uint8_t>(c.fileBytes, 'q'));
    const int fd = ::open((dir / "z").c_str(), O_RDWR | O_CLOEXEC);
    fds.push_back(fd);
    std::string expected(c.fileBytes, 'q');
    for (const Piece& piece : c.writes) {
      ASSERT_TRUE(cache.WriteAt(fd, piece.bytes.data(), piece.at, static_cast<uint32_t>(piece.bytes.size())));
      const size_t pagesEnd = (piece.at + piece.bytes.size() + kPage - 1) / kPage * kPage;
      expected.resize(std::max(expected.size(), pagesEnd), '\0');
      expected.replace(piece.at, piece.bytes.size(), piece.bytes);
    }
    std::string read(expected.size(), 'r');
    ASSERT_TRUE(cache.ReadAt(fd, read.data(), 0, static_cast<uint32_t>(read.size())));
    EXPECT_TRUE(read == expected);
    ASSERT_TRUE(cache.DropHandle(fd, true));
    const std::vector<uint8_t> file = testing::ReadAll(dir / "z");
    EXPECT_TRUE(std::string(file.begin(), file.end()) == expected);
  }
}

TEST_F(FilemTest, BackgroundStepWritesBackOnlyFromSixteenDirtyPages) {
  TFileM cache(8 << 20);
  const int fd = MakeFile("d", 16);
  for (uint32_t i = 0; i < 15; ++i) cache.WriteAt(fd, "X", i * kPage, 1);
  cache.FileTimerTimer();
  EXPECT_EQ(cache.DirtyCount(), 15u);
  EXPECT_EQ(ByteAt("d", 0), 'a');
  char c;
  cache.ReadAt(fd, &c, 0, 1);  // page 0 is read: it stays cached after its write-back
  cache.WriteAt(fd, "X", 15 * kPage, 1);
  cache.FileTimerTimer();
  EXPECT_EQ(cache.DirtyCount(), 15u);
  EXPECT_EQ(ByteAt("d", 0), 'X');
  EXPECT_EQ(cache.PageCount(), 16u);
  cache.WriteAt(fd, "Y", 15 * kPage + 1, 1);  // page 15 becomes the newest again; page 1 is the oldest
  cache.WriteAt(fd, "X", 0, 1);
  cache.FileTimerTimer();
  EXPECT_EQ(ByteAt("d", kPage), 'X');
  EXPECT_EQ(cache.PageCount(), 15u);  // nobody read page 1: freed
}

TEST_F(FilemTest, PageLoadedForAReadMissEntersTheReadListOnItsNextRead) {
  TFileM cache(8 << 20);
  const int fd = MakeFile("r", 1);
  char c;
  cache.ReadAt(fd, &c, 10, 1);
  EXPECT_EQ(cache.ReadCount(), 0u);
  EXPECT_EQ(cache.PageCount(), 1u);
  cache.ReadAt(fd, &c, 20, 1);
  EXPECT_EQ(cache.ReadCount(), 1u);
  EXPECT_EQ(cache.PageCount(), 1u);
}

TEST_F(FilemTest, FullBudgetReusesPagesByTheEvictionRules) {
  TFileM cache(3 * kPage);  // below the minimum: the box, and the cache still works
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "メモリが少なすぎます。");
  EXPECT_EQ(cache.maxPages(), 3);
  // The cache asked the application to end; this test program goes on.
  QCoreApplication::removePostedEvents(QCoreApplication::instance());
  const int fd = MakeFile("e", 5);
  char c;
  for (uint32_t i = 0; i < 3; ++i) cache.ReadAt(fd, &c, i * kPage, 1);  // three untracked pages
  ::pwrite(fd, "Q", 1, 0);
  ::pwrite(fd, "Q", 1, kPage);
  cache.ReadAt(fd, &c, 3 * kPage, 1);  // both lists empty: the first page of the list is reused
  cache.ReadAt(fd, &c, 0, 1);          // page 0 comes fresh from the file, evicting page 1
  EXPECT_EQ(c, 'Q');
  cache.ReadAt(fd, &c, 2 * kPage, 1);  // page 2 is still cached
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(cache.PageCount(), 3u);
  // Dirty pages are not fewer than read pages: the oldest dirty page is written back to make room.
  cache.WriteAt(fd, "W", 3 * kPage, 1);
  cache.WriteAt(fd, "V", 2 * kPage, 1);
  cache.ReadAt(fd, &c, 4 * kPage, 1);
  EXPECT_EQ(ByteAt("e", 3 * kPage), 'W');
}

// Mapping yields the pieces a read copies: a resident page's bytes, zeros past the bytes a page holds
// (here past the file's end), and it stops before a page that would take another page's place. Pages are
// visited as a read visits them; none becomes dirty.
TEST_F(FilemTest, MappedPiecesHoldWhatAReadCopies) {
  TFileM cache(3 * kPage);  // below the minimum: the box
  QCoreApplication::removePostedEvents(QCoreApplication::instance());
  std::vector<uint8_t> bytes(2 * kPage + 1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 300);
  testing::WriteAll(dir / "m", bytes);
  const int fd = ::open((dir / "m").c_str(), O_RDONLY | O_CLOEXEC);
  fds.push_back(fd);
  struct Case {
    uint32_t offset, count;
    int64_t mapped;
    size_t pages;  // resident afterwards
  };
  const Case cases[] = {
      {10, 100, 100, 1},                            // within page 0
      {kPage - 5, 10, 10, 2},                       // across pages 0 and 1
      {2 * kPage + 900, 300, 300, 3},               // page 2 holds 1000 bytes, the rest reads zero
      {kPage, 2 * kPage, 2 * kPage, 3},             // pages 1 and 2 whole
      {2 * kPage + 10, kPage + 10, kPage - 10, 3},  // page 3 would take a resident page's place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<uint8_t> out(c.count, 0xAA), expected(c.count, 0xAA);
    for (uint32_t i = 0; i < c.mapped; ++i)
      expected[i] = c.offset + i < bytes.size() ? bytes[c.offset + i] : 0;
    std::vector<PageSpan> spans;
    EXPECT_EQ(cache.MapAt(fd, out.data(), c.offset, c.count, spans), c.mapped);
    CopyPageSpans(spans);
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(cache.PageCount(), c.pages);
    EXPECT_EQ(cache.DirtyCount(), 0u);
  }
  // The pages were ordered as reads order them: page 0, untracked, goes first.
  char c;
  ASSERT_TRUE(cache.ReadAt(fd, &c, 3 * kPage, 1));
  std::vector<PageSpan> spans;
  EXPECT_EQ(cache.MapAt(fd, reinterpret_cast<uint8_t*>(&c), 0, 1, spans), 0);
  EXPECT_EQ(cache.MapAt(fd, reinterpret_cast<uint8_t*>(&c), kPage, 1, spans), 1);
}

TEST_F(FilemTest, FailedWriteBackIsReportedWithTheContainerName) {
  TFileM cache(8 << 20);
  MakeFile("ro", 1);
  const int readOnly = ::open((dir / "ro").c_str(), O_RDONLY | O_CLOEXEC);
  fds.push_back(readOnly);
  std::vector<uint8_t> page(kPage, 'z');
  cache.WriteAt(readOnly, page.data(), 0, kPage);
  EXPECT_FALSE(cache.DropHandle(readOnly, true));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ファイルの書き込みエラーが発生しました。\r\r");
  TPFile* scratch = cache.scratchFile();
  const int work = scratch->workHandle.get();
  cache.WriteAt(work, page.data(), 0, kPage);
  ASSERT_EQ(::dup2(readOnly, work), work);  // the work file's descriptor now refuses writes
  EXPECT_FALSE(cache.DropHandle(work, true));
  EXPECT_EQ(ui.boxes.back().text, "ファイルの書き込みエラーが発生しました。\r\r" + scratch->workFileName);
}

TEST_F(FilemTest, ReadErrorFailsTheRead) {
  TFileM cache(8 << 20);
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fds.push_back(folder);
  char c;
  EXPECT_FALSE(cache.ReadAt(folder, &c, 0, 1));
  EXPECT_EQ(cache.PageCount(), 0u);
}

TEST_F(FilemTest, TimerStepDoesNothingWhileAFailedWriteBackShowsItsBox) {
  TFileM cache(8 << 20);
  int busyDuringBox = 0;
  size_t dirtyBefore = 0, dirtyAfter = 0;
  ui.onShowModal = [&](platform::WindowId) {  // the box's modal loop still ticks the timer
    busyDuringBox = cache.busyCount();
    dirtyBefore = cache.DirtyCount();
    cache.FileTimerTimer();
    dirtyAfter = cache.DirtyCount();
    return platform::mrOk;
  };
  const int readOnly = MakeFile("busy", 20, O_RDONLY);
  for (uint32_t i = 0; i < 20; ++i) cache.WriteAt(readOnly, "x", i * kPage, 1);
  cache.FileTimerTimer();
  EXPECT_GT(busyDuringBox, 0);
  EXPECT_EQ(dirtyAfter, dirtyBefore);
  EXPECT_EQ(cache.DirtyCount(), 19u);
  cache.DropHandle(readOnly, false);
}

TEST_F(FilemTest, CommandQueueRunsOnePairAtATimeAndShowsAFailureOnce) {
  testing::RecordingRunServices run;
  run.failures["bad.txt"] = "failed to open";
  TFileM cache(8 << 20);
  cache.QueueCommand("bad.txt", "1");
  cache.QueueCommand("bad.txt", "1");  // the same pair waits: not queued
  cache.QueueCommand("good.txt", "3");
  EXPECT_EQ(cache.commandQueue(), (std::vector<std::string>{"bad.txt", "1", "good.txt", "3"}));

  run.Hold();
  cache.FileTimerTimer();  // starts the first pair
  ASSERT_NE(cache.commandThread(), nullptr);
  cache.FileTimerTimer();              // still running: nothing
  cache.QueueCommand("bad.txt", "1");  // the running pair still counts
  EXPECT_EQ(cache.commandQueue().size(), 4u);
  run.Release();
  ASSERT_TRUE(cache.commandThread()->WaitFinished(60000));
  EXPECT_TRUE(ui.boxes.empty());
  cache.FileTimerTimer();  // collects: the failure text once, the pair removed
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "failed to open");
  EXPECT_EQ(cache.commandThread(), nullptr);
  EXPECT_EQ(cache.commandQueue(), (std::vector<std::string>{"good.txt", "3"}));
  cache.FileTimerTimer();  // the next pair starts on the following step
  ASSERT_TRUE(cache.commandThread()->WaitFinished(60000));
  cache.FileTimerTimer();
  cache.FileTimerTimer();
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(run.opened(), (std::vector<std::string>{"bad.txt|1", "good.txt|3"}));
  EXPECT_EQ(run.maxRunning(), 1);
}

TEST_F(FilemTest, CommandQueueDropsOnlyARequestWithTheSameCommandAndArgument) {
  testing::RecordingRunServices run;
  TFileM cache(8 << 20);
  // Another board for the same program, the same board with other switches, a name differing in case
  // only: each is a request of its own.
  const std::pair<const char*, const char*> requests[] = {
      {"/p/QuilloryPro", "/b/a.bhn"}, {"/p/QuilloryPro", "/b/b.bhn"}, {"/p/QuilloryPro", "/b/a.bhn /S3"},
      {"/p/QuilloryPro", "/b/a.bhn"}, {"/p/quillorypro", "/b/a.bhn"}, {"/p/QuilloryPro", "/b/B.bhn"},
  };
  for (const auto& [command, argument] : requests) cache.QueueCommand(command, argument);
  EXPECT_EQ(
      cache.commandQueue(),
      (std::vector<std::string>{"/p/QuilloryPro", "/b/a.bhn", "/p/QuilloryPro", "/b/b.bhn", "/p/QuilloryPro",
                                "/b/a.bhn /S3", "/p/quillorypro", "/b/a.bhn", "/p/QuilloryPro", "/b/B.bhn"}));
}

TEST_F(FilemTest, ScratchContainerIsRegisteredAndContainersUnregisterThemselves) {
  TFileM cache(8 << 20);
  ASSERT_NE(cache.scratchFile(), nullptr);
  EXPECT_EQ(cache.files(), std::vector<TPFile*>{cache.scratchFile()});
  {
    const OpenResult opened = cache.OpenFile("");
    EXPECT_EQ(cache.files().size(), 2u);
    EXPECT_EQ(opened.error, OpenError::Unreadable);
  }
  EXPECT_EQ(cache.files().size(), 1u);
}

TEST_F(FilemTest, TheClipboardIsAskedOfTheUserInterfaceHost) {
  TFileM cache(8 << 20);
  EXPECT_FALSE(cache.ClipboardHasData());
  ui.clipboardHasData = true;
  EXPECT_TRUE(cache.ClipboardHasData());
}

TEST_F(FilemTest, TheProcessInstanceCanBeReplaced) {
  TFileM replacement(8 << 20);
  TFileM* previous = InstallFileM(&replacement);
  EXPECT_EQ(&FileM(), &replacement);
  InstallFileM(previous);
  EXPECT_NE(&FileM(), &replacement);
}

}  // namespace
}  // namespace quillory::filem_test
