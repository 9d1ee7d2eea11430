#include "core/Vfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::vfile_test {
namespace {

using testing::BuildImage;
using testing::TempDir;

std::string Pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7 + i / 251) & 0xFF);
  return s;
}

std::string ReadWhole(TVFile& f) {
  std::string s(static_cast<size_t>(f.GetSize()), '\0');
  f.Seek(0).Read(s.data(), static_cast<int64_t>(s.size()));
  return s;
}

class VfileTest : public ::testing::Test {
 protected:
  // A container whose base file holds the stream "big" of 100 KB.
  void OpenBig() {
    testing::WriteAll(dir / "doc.krb", BuildImage({{"big", big}}));
    file = cache.OpenFile(dir / "doc.krb").file;
    ASSERT_FALSE(file->fileName.empty());
  }
  testing::RecordingUiHost ui;
  TempDir dir;
  TFileM cache{8 << 20};
  std::unique_ptr<TPFile> scratch = cache.OpenFile("").file;
  std::unique_ptr<TPFile> file;
  std::string big = Pattern(100 * 1024);
};

TEST_F(VfileTest, ReadPastEndGivesZerosAndAdvances) {
  TVFile f(scratch.get(), "s");
  f.Write("0123456789", 10);
  char out[10];
  std::memset(out, 'x', sizeof out);
  f.Seek(6).Read(out, 10);
  EXPECT_EQ(std::string(out, 10), std::string("6789") + std::string(6, '\0'));
  EXPECT_EQ(f.Position(), 16);
}

TEST_F(VfileTest, OpeningAnExistingStreamEntersNoMissingOne) {
  OpenBig();
  EXPECT_FALSE(TVFile::OpenExisting(file.get(), "none"));
  EXPECT_FALSE(file->HasStream("none"));
  std::optional<TVFile> found = TVFile::OpenExisting(file.get(), "big");
  ASSERT_TRUE(found);
  EXPECT_EQ(ReadWhole(*found), big);
  // Bound to the directory's entry itself: what it writes, a stream opened by name reads.
  found->Seek(0).Write("!", 1);
  TVFile named(file.get(), "big");
  EXPECT_EQ(named.ReadChar(), '!');
  EXPECT_TRUE(found->IsNamed("big"));
}

TEST_F(VfileTest, OneByteIntoBaseRunCopiesOneBlock) {
  OpenBig();
  TVFile f(file.get(), "big");
  f.Seek(50000).Write("!", 1);
  const auto& runs = file->GetExtentList("big")->runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_GT(runs[0].length, 0);
  EXPECT_EQ(runs[0].length, 50000);
  EXPECT_EQ(runs[1].length, -4096);
  EXPECT_EQ(runs[2].length, 100 * 1024 - 50000 - 4096);
  std::string expect = big;
  expect[50000] = '!';
  EXPECT_EQ(ReadWhole(f), expect);
}

TEST_F(VfileTest, RunShapesOfWrites) {
  struct Case {
    int64_t at;
    size_t count;
    std::vector<int32_t> lengths;
  };
  const Case cases[] = {
      {100, 20, {-120}},                  // gap and data in one block
      {0, 10000, {-4096, -4096, -1808}},  // whole blocks, then the rest
      {4000, 200, {-4096, -104}},         // zero gap fills the first block
  };
  for (const auto& c : cases) {
    TVFile f(scratch.get(), "shape" + std::to_string(c.at) + "_" + std::to_string(c.count));
    const std::string data = Pattern(c.count, 3);
    f.Seek(c.at).Write(data.data(), static_cast<int64_t>(data.size()));
    std::vector<int32_t> lengths;
    for (const auto& run : scratch->GetExtentList(f.name())->runs) lengths.push_back(run.length);
    EXPECT_EQ(lengths, c.lengths) << c.at << " " << c.count;
    EXPECT_EQ(f.Position(), c.at + static_cast<int64_t>(c.count));
    EXPECT_EQ(ReadWhole(f), std::string(static_cast<size_t>(c.at), '\0') + data);
  }
}

TEST_F(VfileTest, SmallAppendsStayAboutOneRunPerBlock) {
  TVFile f(scratch.get(), "small");
  std::string all;
  for (int i = 0; i < 3000; ++i) {
    const std::string piece = Pattern(7, i);
    f.Write(piece.data(), 7);
    all += piece;
  }
  EXPECT_EQ(scratch->GetExtentList("small")->runs.size(), (all.size() + 4095) / 4096);
  EXPECT_EQ(ReadWhole(f), all);
}

// Long writes go to the cache a stretch of blocks at a time; the stream must read back the same, from
// the cache and from the work file, whatever pieces it was written in.
TEST_F(VfileTest, StreamsWrittenInPiecesOverPageBoundariesReadBackEqual) {
  struct Case {
    const char* name;
    int64_t gap;  // zeros written first by seeking past the end
    std::vector<size_t> pieces;
  };
  const Case cases[] = {
      {"one piece of a received part stream", 0, {52428}},
      {"pages whole and a part page", 0, {2 * 65536 + 5}},
      {"pieces that end inside blocks and pages", 0, {1, 4095, 4097, 65536, 70000, 3}},
      {"a gap first", 70000, {65536, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVFile f(scratch.get(), c.name);
    std::string expected(static_cast<size_t>(c.gap), '\0');
    f.Seek(c.gap);
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const std::string piece = Pattern(c.pieces[i], static_cast<int>(i));
      ASSERT_TRUE(f.Write(piece.data(), static_cast<int64_t>(piece.size())));
      expected += piece;
    }
    // One run per block, the blocks in the order the work file hands them out.
    const auto& runs = scratch->GetExtentList(c.name)->runs;
    ASSERT_EQ(runs.size(), (expected.size() + 4095) / 4096);
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      EXPECT_EQ(runs[i].length, -4096);
      EXPECT_EQ(runs[i + 1].offset, runs[i].offset + 4096);
    }
    EXPECT_TRUE(ReadWhole(f) == expected);
    ASSERT_TRUE(cache.DropHandle(scratch->workHandle.get(), true));
    EXPECT_TRUE(ReadWhole(f) == expected);
    f.Clear();
  }
}

// Blocks freed by another stream are taken first, so a long write is split where the free blocks are
// not adjacent; a stream rewritten shorter keeps only its new bytes.
TEST_F(VfileTest, LongWritesTakeFreedBlocksInOrder) {
  TVFile a(scratch.get(), "a"), b(scratch.get(), "b"), c(scratch.get(), "c");
  const std::string three = Pattern(3 * 4096), two = Pattern(2 * 4096, 1);
  a.Write(three.data(), 3 * 4096);
  b.Write(two.data(), 2 * 4096);
  c.Write(three.data(), 3 * 4096);
  b.Clear();  // blocks 3 and 4 are free
  TVFile d(scratch.get(), "d");
  const std::string data = Pattern(5 * 4096 - 100, 2);
  ASSERT_TRUE(d.Write(data.data(), static_cast<int64_t>(data.size())));
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (const Extent& run : scratch->GetExtentList("d")->runs)
    runs.emplace_back(run.offset / 4096, run.length);
  const std::vector<std::pair<int32_t, int32_t>> expectedRuns{
      {3, -4096}, {4, -4096}, {8, -4096}, {9, -4096}, {10, -3996}};
  EXPECT_EQ(runs, expectedRuns);
  EXPECT_TRUE(ReadWhole(d) == data);
  EXPECT_TRUE(ReadWhole(c) == three);

  d.Clear();
  const std::string shorter = Pattern(5000, 3);
  ASSERT_TRUE(d.Write(shorter.data(), 5000));
  EXPECT_TRUE(ReadWhole(d) == shorter);
  ASSERT_TRUE(cache.DropHandle(scratch->workHandle.get(), true));
  EXPECT_TRUE(ReadWhole(d) == shorter);
  EXPECT_TRUE(ReadWhole(a) == three);
}

TEST_F(VfileTest, TruncateAndClearFreeBlocks) {
  TVFile f(scratch.get(), "t");
  const std::string data = Pattern(10000);
  f.Write(data.data(), 10000);
  f.Truncate(20000);
  EXPECT_EQ(f.GetSize(), 10000);
  f.Truncate(5000);
  EXPECT_EQ(ReadWhole(f), data.substr(0, 5000));
  EXPECT_EQ(scratch->GetExtentList("t")->runs.size(), 2u);
  f.Truncate(0);
  EXPECT_TRUE(scratch->GetExtentList("t")->runs.empty());
  EXPECT_TRUE(std::all_of(scratch->blockBitmap.begin(), scratch->blockBitmap.end(),
                          [](uint32_t w) { return w == 0; }));
  f.Write(data.data(), 10000);
  f.Clear();
  EXPECT_EQ(f.Position(), 0);
  EXPECT_TRUE(scratch->blockBitmap.empty());
  EXPECT_TRUE(scratch->HasStream("t"));
}

// The stamp tells a copy of a stream's bytes whether it is still what the stream holds.
TEST_F(VfileTest, TheContentStampChangesWithEveryChangeOfTheBytesOnly) {
  OpenBig();
  TVFile f(file.get(), "big"), other(file.get(), "other");
  other.Write("x", 1);
  EXPECT_NE(f.ContentStamp(), other.ContentStamp());
  const auto changes = [&](const std::function<void()>& step) {
    const uint64_t before = f.ContentStamp();
    step();
    return f.ContentStamp() != before;
  };
  char buffer[16];
  EXPECT_FALSE(changes([&] { f.Seek(10).Read(buffer, sizeof buffer); }));
  EXPECT_FALSE(changes([&] { f.GetSize(); }));
  EXPECT_TRUE(changes([&] { f.Seek(50000).Write("!", 1); }));  // into the base file's run
  EXPECT_TRUE(changes([&] { f.Seek(50001).Write("?", 1); }));  // into the work block it now has
  EXPECT_TRUE(changes([&] { f.Seek(0).Write("0123", 4); }));
  EXPECT_TRUE(changes([&] { f.Seek(0).Write("0123", 4); }));  // the same bytes again: still a write
  EXPECT_TRUE(changes([&] { f.Truncate(1000); }));
  EXPECT_TRUE(changes([&] { file->RenameStream("big", "moved"); }));
  EXPECT_TRUE(changes([&] { f.Clear(); }));
  // Another handle on the same stream writes: this one's stamp follows.
  EXPECT_TRUE(changes([&] { TVFile(file.get(), "moved").Write("abc", 3); }));
}

TEST_F(VfileTest, GetSizeOfEmptyStreamResetsPosition) {
  TVFile f(scratch.get(), "e");
  f.Seek(77);
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_EQ(f.Position(), 0);
}

TEST_F(VfileTest, DeletedStreamReadsZerosAndTakesNothing) {
  TVFile f(scratch.get(), "gone");
  f.Write("abc", 3);
  scratch->RenameStream("other", "x");  // a missing name changes nothing
  EXPECT_TRUE(f.IsNamed("gone"));
  auto list = scratch->GetExtentList("gone");
  TVFile g(scratch.get(), "victim");
  g.Write("zz", 2);
  scratch->RenameStream("gone", "victim");  // "victim" is emptied and its entry now holds f's runs
  EXPECT_TRUE(f.IsNamed("victim"));
  EXPECT_EQ(g.GetSize(), 0);
  char out[4] = {'x', 'x', 'x', 'x'};
  g.Seek(0).Read(out, 4);
  EXPECT_EQ(std::string(out, 4), std::string(4, '\0'));
  EXPECT_TRUE(g.Write("q", 1));
  EXPECT_EQ(g.Position(), 5);
  EXPECT_EQ(ReadWhole(f), "abc");
}

TEST_F(VfileTest, TextForms) {
  TVFile f(scratch.get(), "texts");
  f.WriteString("ボード");
  f.WriteString("");
  const std::u16string wide = u"abcdefgh";
  f.WriteInt(0x40000000 | 16);
  f.Write(wide.data(), 16);
  f.WriteInt(16777216);  // out of range: empty, only the prefix is consumed
  f.WriteInt(0x40000000 | 0x100000);
  f.WriteInt(7);
  f.Write("tail\x82\xa0x", 7);
  f.Seek(0);
  EXPECT_EQ(f.ReadString(), "ボード");
  EXPECT_EQ(f.ReadString(), "");
  EXPECT_EQ(f.ReadString(), "abcdefgh");
  EXPECT_EQ(f.ReadString(), "");
  EXPECT_EQ(f.Position(), 4 + 9 + 4 + 4 + 16 + 4);
  EXPECT_EQ(f.ReadString(), "");
  EXPECT_EQ(f.ReadAnsiString(), "tail\xe3\x81\x82x");
}

TEST_F(VfileTest, CopyEqualsAndFiles) {
  OpenBig();
  TVFile src(file.get(), "big");
  TVFile dst(scratch.get(), "copy");
  dst.Write("old", 3);
  EXPECT_TRUE(src.CopyTo(&dst));
  EXPECT_EQ(dst.Position(), static_cast<int64_t>(big.size()));
  EXPECT_TRUE(src.Equals(&dst));
  EXPECT_TRUE(dst.EqualsBuffer(reinterpret_cast<const uint8_t*>(big.data())));
  dst.Seek(5).Write("#", 1);
  EXPECT_FALSE(src.Equals(&dst));
  EXPECT_TRUE(src.ExportFile(dir / "out.bin", true));
  TVFile back(scratch.get(), "back");
  EXPECT_TRUE(back.ImportFile(dir / "out.bin", true));
  EXPECT_EQ(ReadWhole(back), big);
  EXPECT_FALSE(back.ImportFile(dir / "missing", true));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ﾌｧｲﾙが読めません。" + (dir / "missing"));
}

TEST_F(VfileTest, AFailedExportLeavesTheOldFile) {
  OpenBig();
  TVFile src(file.get(), "big");
  testing::WriteAll(dir / "out.bin", {'o', 'l', 'd'});
  {
    testing::FileSizeLimit limit(20000);
    EXPECT_FALSE(src.ExportFile(dir / "out.bin", true));
  }
  EXPECT_EQ(testing::ReadAll(dir / "out.bin"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(testing::FileNames(dir).size(), 2u);  // the document and out.bin
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ﾌｧｲﾙに書けません。" + (dir / "out.bin"));
}

TEST_F(VfileTest, ByteReaderAndWriterRunOverAStream) {
  TVFile f(scratch.get(), "binio");
  VFileBytes bytes(f);
  ByteWriter out(bytes);
  out.I32(-5);
  out.Text("tree");
  out.F64(2.5);
  ASSERT_TRUE(out.Ok());
  ByteReader in(bytes);
  EXPECT_EQ(in.I32(), -5);
  EXPECT_EQ(in.Text(), "tree");
  EXPECT_EQ(in.F64(), 2.5);
  EXPECT_TRUE(in.Ok());
  in.I32();
  EXPECT_FALSE(in.Ok());
}

// --- rewriting a stream in place ---

// The 100 KB base-file stream "big" rewritten through VFileUpdate with new bytes in pieces of `piece`
// bytes (after a placeholder for the first 4 bytes that is patched last, when `patchHead` is set).
struct UpdateCase {
  const char* name;
  std::string (*make)(const std::string& held);
  size_t piece;
  bool patchHead;
  bool changed;
  int64_t keptPrefix;  // bytes still in the base file's first run afterwards
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class VfileUpdate : public VfileTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(VfileUpdate, WritesOnlyFromTheFirstDifference) {
  const UpdateCase& c = GetParam();
  OpenBig();
  const std::string fresh = c.make(big);
  const uint64_t before = file->GetExtentList("big")->generation;
  TVFile f(file.get(), "big");
  VFileUpdate sink(f);
  ByteWriter out(sink);
  const size_t from = c.patchHead ? 4 : 0;
  if (c.patchHead) out.I32(0);
  for (size_t at = from; at < fresh.size(); at += c.piece)
    out.Bytes(fresh.data() + at, std::min(c.piece, fresh.size() - at));
  if (c.patchHead) {
    out.Seek(0);
    out.Bytes(fresh.data(), 4);
  }
  ASSERT_TRUE(out.Ok());
  EXPECT_EQ(sink.Finish(), c.changed);
  EXPECT_EQ(ReadWhole(f), fresh);
  EXPECT_EQ(file->GetExtentList("big")->generation != before, c.changed);
  EXPECT_EQ(file->GetExtentList("big")->runs.front().length, c.keptPrefix);
}

std::string Same(const std::string& held) { return held; }
std::string ByteChanged(const std::string& held) {
  std::string s = held;
  s[70000] = static_cast<char>(s[70000] ^ 1);
  return s;
}
std::string LastByteChanged(const std::string& held) {
  std::string s = held;
  s.back() = static_cast<char>(s.back() ^ 1);
  return s;
}
std::string Shorter(const std::string& held) { return held.substr(0, 30000); }
std::string Longer(const std::string& held) { return held + "tail"; }
std::string FirstByteChanged(const std::string& held) { return "!" + held.substr(1); }

constexpr int64_t kBig = 100 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Cases, VfileUpdate,
    ::testing::Values(UpdateCase{"SameBytesInOnePiece", Same, kBig, false, false, kBig},
                      UpdateCase{"SameBytesInSmallPieces", Same, 7, false, false, kBig},
                      // The placeholder 0 differs from the held head at its second byte.
                      UpdateCase{"HeadPatchedLastRewritesFromThePlaceholder", Same, 4096, true, true, 1},
                      UpdateCase{"ByteChangedInSmallPieces", ByteChanged, 7, false, true, 70000},
                      UpdateCase{"LastByteChanged", LastByteChanged, 1000, false, true, kBig - 1},
                      UpdateCase{"FirstByteChanged", FirstByteChanged, 1000, false, true, -4096},
                      UpdateCase{"ShorterIsCutOff", Shorter, 1000, false, true, 30000},
                      UpdateCase{"LongerIsAppended", Longer, 1000, false, true, kBig}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// A gathered read gives what reading its ranges one after another gives: the same bytes, results and
// position, and the cache left in the same state. Two twins are built by the same steps; one reads
// serially, the other gathers.
struct GatherCase {
  const char* name;
  uint64_t budget;      // of each twin's cache
  int64_t streamSize;   // of each of two streams written in alternating 4 KB pieces
  bool workUnreadable;  // the work file refuses reads once the stream is written
};

void PrintTo(const GatherCase& c, std::ostream* os) { *os << c.name; }

class VfileGather : public ::testing::TestWithParam<GatherCase> {
 protected:
  struct Twin {
    explicit Twin(const GatherCase& c) : cache(c.budget), file(cache.OpenFile("").file) {
      TVFile a(file.get(), "a"), b(file.get(), "b");
      const std::string bytes = Pattern(static_cast<size_t>(c.streamSize), 3);
      for (int64_t at = 0; at < c.streamSize; at += 4096) {
        const int64_t n = std::min<int64_t>(4096, c.streamSize - at);
        a.Write(bytes.data() + at, n);
        b.Write(bytes.data() + at, n);
      }
      if (c.workUnreadable) {
        unreadable = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::dup2(unreadable, file->workHandle.get());
      }
    }
    ~Twin() {
      if (unreadable >= 0) ::close(unreadable);
    }
    TFileM cache;
    std::unique_ptr<TPFile> file;
    int unreadable = -1;
  };

  // Rows of a picture 4400 bytes wide read in pieces of varying width and offset, then ranges across
  // the stream's end, past it and before its start.
  static std::vector<ReadRange> Ranges(int64_t size, uint8_t* out) {
    std::vector<ReadRange> ranges;
    const auto add = [&](int64_t position, int64_t count) {
      ranges.push_back({position, count, out});
      out += count;
    };
    for (int64_t r = 0; r * 4400 + 4400 <= size; ++r) add(r * 4400 + r % 7 * 13, 2000 + r * 37 % 2400);
    add(size - 100, 300);
    add(size + 50, 70);
    add(-20, 50);
    add(5, 0);
    return ranges;
  }
  static int64_t Total(const std::vector<ReadRange>& ranges) {
    int64_t total = 0;
    for (const ReadRange& r : ranges) total += r.count;
    return total;
  }

  testing::RecordingUiHost ui;
};

TEST_P(VfileGather, GivesWhatReadingTheRangesInTurnGives) {
  const GatherCase& c = GetParam();
  Twin serial(c), gathered(c);
  TVFile one(serial.file.get(), "a"), other(gathered.file.get(), "a");
  ASSERT_EQ(one.GetSize(), c.streamSize);
  ASSERT_GT(serial.file->GetExtentList("a")->runs.size(), 100u);  // blocks apart, not one run

  // Unlike fillings, so that a byte the gathered read leaves unwritten shows.
  std::vector<uint8_t> expected(4 << 20, 0xEE), got(4 << 20, 0xDD);
  std::vector<ReadRange> reads = Ranges(c.streamSize, expected.data());
  std::vector<ReadRange> gathers = Ranges(c.streamSize, got.data());
  ASSERT_LE(Total(reads), int64_t{4} << 20);
  ASSERT_GE(Total(reads), int64_t{2} << 20);  // enough to be copied on several threads
  for (ReadRange& r : reads) r.ok = one.Seek(r.position).Read(r.dst, r.count);
  other.ReadMany(gathers);

  EXPECT_TRUE(std::equal(got.begin(), got.begin() + Total(reads), expected.begin()));
  for (size_t i = 0; i < reads.size(); ++i) ASSERT_EQ(gathers[i].ok, reads[i].ok) << i;
  EXPECT_EQ(c.workUnreadable, !reads.front().ok);
  EXPECT_EQ(other.Position(), one.Position());
  EXPECT_EQ(gathered.cache.PageCount(), serial.cache.PageCount());
  EXPECT_EQ(gathered.cache.ReadCount(), serial.cache.ReadCount());
  EXPECT_EQ(gathered.cache.DirtyCount(), serial.cache.DirtyCount());
  EXPECT_EQ(gathered.cache.BytesWritten(), serial.cache.BytesWritten());
  // The next serial read finds the same pages in the same order.
  std::vector<uint8_t> after(1 << 20), afterGathered(1 << 20);
  one.Seek(0).Read(after.data(), static_cast<int64_t>(after.size()));
  other.Seek(0).Read(afterGathered.data(), static_cast<int64_t>(afterGathered.size()));
  EXPECT_TRUE(after == afterGathered);
  EXPECT_EQ(gathered.cache.BytesWritten(), serial.cache.BytesWritten());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VfileGather,
    ::testing::Values(
        // Every page resident; the last work page only partly filled.
        GatherCase{"AllPagesResident", 64 << 20, (3 << 20) + 1000, false},
        // 8 MB of work file through a 6 MB cache: the read loads pages from the work file and must
        // take the places of pages it has mapped.
        GatherCase{"PagesEvictedWhileGathering", TFileM::kMinBudget, (4 << 20) + 1000, false},
        GatherCase{"WorkFileUnreadable", TFileM::kMinBudget, (4 << 20) + 1000, true}),
    [](const ::testing::TestParamInfo<GatherCase>& info) { return std::string(info.param.name); });

TEST_F(VfileTest, GatheringADeletedStreamGivesZeros) {
  TVFile f(scratch.get(), "p!0");
  f.Write("abc", 3);
  ASSERT_TRUE(scratch->DeleteObjectStreams("p", false));
  std::vector<uint8_t> out(70000, 0xAA);
  ReadRange ranges[] = {{0, 3, out.data()}, {10, 69990, out.data() + 10}};
  f.ReadMany(ranges);
  EXPECT_TRUE(ranges[0].ok && ranges[1].ok);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 70000 - 7);
  EXPECT_EQ(f.Position(), 70000);
}

TEST_F(VfileTest, BlockAllocation) {
  std::vector<uint32_t> bitmap{0xFFFFFFFFu, 0x0000000Bu};
  EXPECT_EQ(TVFile::AllocBlockFrom(bitmap, 0), 34);
  EXPECT_EQ(TVFile::AllocBlockFrom(bitmap, 40), 36);  // block 35 is taken
  std::vector<uint32_t> full{0xFFFFFFFFu};
  EXPECT_EQ(TVFile::AllocBlockFrom(full, 0), 32);
  EXPECT_EQ(full.size(), 2u);
  EXPECT_EQ(full[1], 1u);
}

// Long runs of full words, the free block before, on and after the edges of the runs the search skips.
TEST_F(VfileTest, BlockAllocationFindsTheFirstFreeBlockBehindFullWords) {
  struct Case {
    size_t words;
    int32_t free;  // the one free block; -1 none
    int32_t hint;
  };
  for (const Case& c :
       {Case{40, 0, 0}, Case{40, 31, 0}, Case{40, 32 * 15 + 7, 0}, Case{40, 32 * 16, 0},
        Case{40, 32 * 17 + 31, 0}, Case{40, 32 * 39 + 5, 0}, Case{40, 32 * 39 + 5, 32 * 20},
        Case{40, 32 * 3, 32 * 4}, Case{40, -1, 0}, Case{16, -1, 0}, Case{17, 32 * 16 + 2, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.words << " words, free " << c.free << ", hint " << c.hint);
    std::vector<uint32_t> bitmap(c.words, 0xFFFFFFFFu);
    if (c.free >= 0) bitmap[c.free / 32] &= ~(uint32_t{1} << (c.free % 32));
    const bool reachable = c.free >= 0 && c.free / 32 >= c.hint / 32;
    const int32_t expected = reachable ? c.free : static_cast<int32_t>(c.words) * 32;
    EXPECT_EQ(TVFile::AllocBlockFrom(bitmap, c.hint), expected);
    EXPECT_EQ(bitmap.size(), reachable ? c.words : c.words + 1);
    EXPECT_TRUE(bitmap[expected / 32] & (uint32_t{1} << (expected % 32)));
  }
}

}  // namespace
}  // namespace quillory::vfile_test
