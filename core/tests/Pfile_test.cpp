/*
 * Builds container files byte by byte, plain, behind a program's marker or inside a JPEG, opens
 * them through a TFileM cache and compares the streams read back with those put in. Edits go
 * through TVFile, and saves are judged by the result code, the open container and the file on
 * disk. The fixture shares a temporary folder, a recording message-box host and the error of the
 * last open. A container has to be closed before its file is opened again for writing, because a
 * second open of a held file comes back read-only.
 */
#include "core/Pfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "platform/Sysfile.h"
#include "tests/Childprocess.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::pfile_test {
namespace {

using testing::BuildImage;
using testing::FileNames;
using testing::FileSizeLimit;
using testing::PutI32;
using testing::ReadAll;
using testing::Streams;
using testing::TempDir;
using testing::WriteAll;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The box text for a signature that does not match. Lines are parted by "\r" and the full path
// comes first, so tests pass the same path they opened.
std::string Signature(const std::string& path) {
  return path + "\r読み込みｴﾗｰが発生しました。\r\rﾊﾞｰｼﾞｮﾝ情報が読込めません。";
}

// The box text for a version above what the carrier allows. `piece` is the wording behind the
// number; a memory image is reported with a different one, which its test searches for directly.
std::string Newer(const std::string& path, int version, const char* piece = " で作成されたﾌｧｲﾙです。\r") {
  return path + "\r読み込みｴﾗｰが発生しました。\r\r新しいﾊﾞｰｼﾞｮﾝ Ver. " + std::to_string(version) + piece +
         "最新バージョンのｱﾌﾟﾘｹｰｼｮﾝをご使用下さい。";
}

// "A!0" is longer than 65536 bytes, so reading it takes more than one 64 KB block. "empty" has no
// bytes: it is listed when a built image is opened but is gone after a save, which is why saved
// files are compared through Stored.
const Streams kStreams = {
    {"/", "root record"}, {"A!0", std::string(70000, 'a')}, {"A!1", "one"}, {"empty", ""}};

std::map<std::string, std::string> AsMap(const Streams& streams) { return {streams.begin(), streams.end()}; }

// The streams a saved file holds: those with bytes, and those with "*" in their name.
std::map<std::string, std::string> Stored(std::map<std::string, std::string> streams) {
  // "empty" is dropped, while a stream such as "x*y" stays in the list although a save writes it
  // without its bytes.
  std::erase_if(streams,
                [](const auto& s) { return s.second.empty() && s.first.find('*') == std::string::npos; });
  return streams;
}

// The trailer of a JPEG parts file: comment segment with the tag, the picture's end, the magic, EOI.
std::vector<uint8_t> Trailer(const char* tag, int32_t pictureEnd) {
  // The segment length 0x0025 is 37: 2 bytes for the length itself, 23 for the text, 4 for the tag
  // and 4 each for the picture's end and the magic. A tag of another length than "5.71" would make
  // this number wrong.
  std::vector<uint8_t> t{0xFF, 0xFE, 0x00, 0x25};
  const std::string text = std::string("Image + Lumetrixa Data ") + tag;
  t.insert(t.end(), text.begin(), text.end());
  PutI32(t, pictureEnd);
  PutI32(t, 0x33CCA55A);
  t.push_back(0xFF);
  t.push_back(0xD9);
  return t;
}

// 304 bytes: a JPEG start mark, 300 filler bytes and an end mark. That size is what the trailers
// record as the picture's end.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> p{0xFF, 0xD8};
  for (int i = 0; i < 300; ++i) p.push_back(static_cast<uint8_t>(i * 13));
  p.push_back(0xFF);
  p.push_back(0xD9);
  return p;
}

// Members are destroyed in reverse order, so the cache goes before the folder and the message-box
// host it was used with. The containers are locals of the tests and go earlier still.
class PfileTest : public ::testing::Test {
 protected:
  std::unique_ptr<TPFile> Open(const std::string& name) { return Take(cache.OpenFile(dir / name)); }
  // The container of an open; its error becomes `openError`.
  std::unique_ptr<TPFile> Take(OpenResult opened) {
    // The tests also use the container of a failed open: it is there, usually with an empty file
    // name and no streams, and `openError` tells why.
    openError = opened.error;
    return std::move(opened.file);
  }

  testing::RecordingUiHost ui;
  TempDir dir;
  TFileM cache{16 << 20};
  OpenError openError = OpenError::None;  // of the last open through Open or Take
};

TEST_F(PfileTest, EveryOtherExtensionIsAPlainContainerAtOffsetZero) {
  for (const char* name : {"doc.krb", "parts.bhn", "rec.krr", "notes.TXT", "noext"}) {
    WriteAll(dir / name, BuildImage(kStreams));
    auto file = Open(name);
    EXPECT_EQ(file->fileName, dir / name) << name;
    EXPECT_EQ(openError, OpenError::None);
    // The version is the number in the last four digits of the signature: "Lumetrixa 021000" gives
    // 1000.
    EXPECT_EQ(file->version, 1000);
    EXPECT_EQ(testing::StreamContents(*file), AsMap(kStreams)) << name;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PfileTest, EmptyFileFailsWithoutABox) {
  WriteAll(dir / "empty.krb", {});
  auto file = Open("empty.krb");
  EXPECT_TRUE(file->fileName.empty());
  EXPECT_EQ(openError, OpenError::Unreadable);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PfileTest, SignatureAndVersionRules) {
  struct Case {
    const char* signature;
    bool opens;
    std::string box;  // filled below with the path
  };
  const std::string path = dir / "v.krb";
  // A plain container opens up to version 1000: 1001 is refused with the "newer" box and 980
  // opens. One changed letter in the name gives the other box, whatever the version says.
  const Case cases[] = {
      {"Lumetrixa 021000", true, ""},
      {"Lumetrixa 021001", false, Newer(path, 1001)},
      {"Lumetrixb 021000", false, Signature(path)},
      {"Lumetrixa 020980", true, ""},
  };
  for (const auto& c : cases) {
    ui.boxes.clear();
    WriteAll(path, BuildImage(kStreams, c.signature));
    auto file = Take(cache.OpenFile(path));
    EXPECT_EQ(!file->fileName.empty(), c.opens) << c.signature;
    if (c.opens) {
      EXPECT_EQ(openError, OpenError::None);
      EXPECT_TRUE(ui.boxes.empty());
    } else {
      EXPECT_EQ(openError, OpenError::Unreadable);
      ASSERT_EQ(ui.boxes.size(), 1u) << c.signature;
      EXPECT_EQ(ui.boxes[0].text, c.box);
      EXPECT_TRUE(file->StreamNames().empty());
    }
  }
}

TEST_F(PfileTest, OldVersionsTakeConvertedNames) {
  WriteAll(dir / "old.krb", BuildImage({{"part;0;x", "p"}, {"plain", "q"}}, "Lumetrixa 020799"));
  auto file = Open("old.krb");
  EXPECT_EQ(file->version, 799);
  // In this old name the first ";" became "!" and the second was dropped; a name without ";" is
  // left as it was.
  EXPECT_EQ(file->StreamNames(), (std::vector<std::string>{"part!0x", "plain"}));
}

TEST_F(PfileTest, NamesInUtf16AndInTheSystemCodePage) {
  auto wide = BuildImage({{std::string("A\0B\0", 4), "w"}, {"z", "x"}});
  // A negative name length marks a UTF-16 name and its size counts bytes: -4 stands for the four
  // bytes of "AB". The length is overwritten at 4096 + 4, right behind the entry count at the
  // start of the directory.
  const int32_t negative = -4;
  std::memcpy(wide.data() + 4096 + 4, &negative, 4);
  WriteAll(dir / "wide.krb", wide);
  EXPECT_EQ(Open("wide.krb")->StreamNames(), (std::vector<std::string>{"AB", "z"}));
  // The bytes 0x83 0x41 are one katakana letter in Shift JIS. Version 979 still has such names and
  // version 980 has UTF-8, so the two files pin both sides of the change.
  WriteAll(dir / "sjis.krb", BuildImage({{"\x83\x41!0", "k"}}, "Lumetrixa 020979"));
  EXPECT_EQ(Open("sjis.krb")->StreamNames(), std::vector<std::string>{"ア!0"});
  WriteAll(dir / "utf8.krb", BuildImage({{"ア!0", "k"}}, "Lumetrixa 020980"));
  EXPECT_EQ(Open("utf8.krb")->StreamNames(), std::vector<std::string>{"ア!0"});
}

TEST_F(PfileTest, NameRulesOfTheDirectory) {
  const std::string name300(300, 'n'), name301(301, 'n');
  // Entries whose names begin with "*" or ":" are passed over, but a "*" further on is allowed.
  // 300 characters is the longest name; one of 301 refuses the whole file, not just its entry.
  WriteAll(dir / "n.krb", BuildImage({{"*tmp", "t"}, {":old", "o"}, {"a*b", "s"}, {name300, "long"}}));
  auto file = Open("n.krb");
  EXPECT_EQ(file->StreamNames(), (std::vector<std::string>{"a*b", name300}));
  WriteAll(dir / "m.krb", BuildImage({{"ok", "x"}, {name301, "long"}}));
  auto refused = Open("m.krb");
  EXPECT_TRUE(refused->fileName.empty());
  EXPECT_TRUE(refused->StreamNames().empty());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PfileTest, DamagedDirectoriesFailTheOpenWithoutABox) {
  const auto good = BuildImage({{"s", "abc"}});
  struct Case {
    const char* what;
    size_t at;  // offset into the image, from the directory start
    int32_t value;
  };
  // The offsets follow from the single entry "s": the count is at 0, the name length at 4, the
  // name at 8, the size of the run list at 9, the run's offset at 13 and its length at 17. A
  // longer name in `good` would move the last three.
  const Case cases[] = {
      {"huge count", 0, 0x7FFFFFFF},
      {"negative count", 0, -1},
      {"zero name length", 4, 0},
      {"name past the end", 4, 100000},
      {"extent bytes past the end", 9, 0x7FFFFFF8},
      {"extent past the file", 13, 0x7FFFFF00},
      {"negative extent length", 17, -5},
      {"extent longer than the file", 17, 1 << 20},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that just one number is wrong at a time.
    auto image = good;
    std::memcpy(image.data() + 4096 + c.at, &c.value, 4);
    WriteAll(dir / "bad.krb", image);
    auto file = Open("bad.krb");
    EXPECT_TRUE(file->fileName.empty()) << c.what;
    // The header is cleared as well, so nothing can go on reading through the damaged directory.
    EXPECT_EQ(file->header.directoryOffset, 0) << c.what;
  }
  auto dirOffset = good;
  const int32_t past = 1 << 24;
  // Overwrites the header's directory offset with 16 MB, far behind the end of this small file.
  std::memcpy(dirOffset.data() + 2272, &past, 4);
  WriteAll(dir / "bad.krb", dirOffset);
  EXPECT_TRUE(Open("bad.krb")->fileName.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

// A container of `size` bytes whose directory at 4096 lists `entries` as given, runs and all.
std::vector<uint8_t> ImageWithRuns(const std::vector<std::pair<std::string, std::vector<Extent>>>& entries,
                                   size_t size) {
  // The directory is a count, then for each entry the name's length, the name, the size of its run
  // list in bytes and the runs as pairs of offset and length. The runs are written as given,
  // without any check, so a test can state ones that no save would produce.
  std::vector<uint8_t> dir;
  PutI32(dir, static_cast<int32_t>(entries.size()));
  for (const auto& [name, runs] : entries) {
    PutI32(dir, static_cast<int32_t>(name.size()));
    dir.insert(dir.end(), name.begin(), name.end());
    PutI32(dir, static_cast<int32_t>(8 * runs.size()));
    for (const Extent& run : runs) {
      PutI32(dir, run.offset);
      PutI32(dir, run.length);
    }
  }
  ContainerHeader header{};
  std::memcpy(header.signature, "Lumetrixa 021000", 16);
  header.directoryOffset = 4096;
  header.directorySize = static_cast<int32_t>(dir.size());
  std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + 4096);
  image.insert(image.end(), dir.begin(), dir.end());
  // Fills up to `size` so that the runs have bytes to point at. The larger of the two sizes is
  // taken, since a plain resize could cut off a long directory.
  image.resize(std::max(size, image.size()), 0x5A);
  return image;
}

TEST_F(PfileTest, RunsThatShareBytesFailTheOpenWithoutABox) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<Extent>>> entries;
    bool opens;
  };
  // Ends are exclusive: 8192 + 100 = 8292 is where the next run may begin, and 8292 + 50 = 8342
  // the one after. A run at 8291 shares a single byte and refuses the file. The run {0, 0} claims
  // no bytes and so collides with nothing, not even with the header at offset 0.
  const Case cases[] = {
      {"runs that touch", {{"/", {{8192, 100}, {8292, 50}}}, {"a", {{8342, 10}, {0, 0}}}}, true},
      {"one run twice", {{"/", {{8192, 100}, {8192, 100}}}}, false},
      {"runs of two streams", {{"/", {{8192, 100}}}, {"a", {{8291, 10}}}}, false},
      {"a run inside another", {{"/", {{8192, 1000}}}, {"a", {{9000, 1}}}}, false},
  };
  for (const auto& c : cases) {
    WriteAll(dir / "runs.krb", ImageWithRuns(c.entries, 16384));
    auto file = Open("runs.krb");
    EXPECT_EQ(!file->fileName.empty(), c.opens) << c.what;
    EXPECT_EQ(file->StreamNames().empty(), !c.opens) << c.what;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PfileTest, AMebibyteWhoseRootListsTheWholeFile120000TimesDoesNotOpen) {
  // Each run lies inside the file, but together they claim 120,000 times its bytes.
  constexpr size_t kSize = 1 << 20;
  // The run list takes 960,000 bytes, so the directory still ends inside the mebibyte and its size
  // gives no ground for refusal. Added up, the runs would claim about 117 GiB for the root stream.
  const std::vector<Extent> runs(120000, Extent{0, static_cast<int32_t>(kSize)});
  WriteAll(dir / "huge.krb", ImageWithRuns({{"/", runs}}, kSize));
  auto file = Open("huge.krb");
  EXPECT_TRUE(file->fileName.empty());
  EXPECT_FALSE(file->HasStream("/"));
}

std::vector<uint8_t> ProgramFile(size_t runtimeSize, int markers, const Streams& streams) {
  std::vector<uint8_t> file(runtimeSize);
  // Stars are scattered through the runtime part so that the search meets many false beginnings of
  // the marker.
  for (size_t i = 0; i < runtimeSize; ++i) file[i] = static_cast<uint8_t>(i % 251 == 7 ? '*' : i % 97);
  for (int m = 0; m < markers; ++m) {
    // A marker block is 64 bytes: 34 of text, zeros, and the icon offset at 40. The container
    // follows at once, so with a runtime of 5000 bytes it begins at 5064. The icon offset differs
    // from block to block, which shows which one was read.
    std::vector<uint8_t> marker(64, 0);
    std::memcpy(marker.data(), "**** <<< Lumetrixa 0200J0 >>> ****", 34);
    const int32_t iconOffset = 504 + m;
    std::memcpy(marker.data() + 40, &iconOffset, 4);
    file.insert(file.end(), marker.begin(), marker.end());
    const auto image = BuildImage(streams);
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

TEST_F(PfileTest, SelfRunningProgramsOpenTheContainerBehindTheFirstMarker) {
  const Streams second = {{"/", "second"}};
  // Two complete marker and container pairs stand one behind the other. Offset 5000, icon offset
  // 504 and the streams of kStreams belong to the first.
  auto bytes = ProgramFile(5000, 1, kStreams);
  const auto more = ProgramFile(0, 1, second);
  bytes.insert(bytes.end(), more.begin(), more.end());
  WriteAll(dir / "board.EXE", bytes);
  auto file = Open("board.EXE");
  ASSERT_FALSE(file->fileName.empty());
  EXPECT_TRUE(file->isProgramFile);
  EXPECT_EQ(file->markerOffset, 5000);
  EXPECT_EQ(file->programInfo.iconOffset, 504);
  EXPECT_EQ(testing::StreamContents(*file), AsMap(kStreams));
  EXPECT_TRUE(file->baseReadOnly);  // a program file is never opened for writing
}

TEST_F(PfileTest, MarkerAcrossABlockBoundaryOrNoneIsNotFound) {
  // With 65526 bytes in front, the marker has 10 bytes in the first 64 KB block and the rest in
  // the second. A runtime of 0 stands for a plain container without a marker, which this extension
  // does not accept either.
  for (size_t runtime : {size_t{65536 - 10}, size_t{0}}) {
    auto bytes = runtime ? ProgramFile(runtime, 1, kStreams) : BuildImage(kStreams);
    WriteAll(dir / "b.bak", bytes);
    auto file = Open("b.bak");
    EXPECT_TRUE(file->fileName.empty()) << runtime;
    EXPECT_EQ(openError, OpenError::Unreadable);
  }
  EXPECT_TRUE(ui.boxes.empty());
}

std::vector<uint8_t> JpegParts571(const Streams& streams, const char* signature = "Lumetrixa 021211") {
  auto file = Picture();
  // Taken before the padding, because the trailer has to name the end of the picture and not the
  // start of the container at 0x10000.
  const auto pictureEnd = static_cast<int32_t>(file.size());
  file.resize(0x10000, 0);
  // The container's place in the file goes to BuildImage too and must equal the size the file was
  // just brought to.
  const auto image = BuildImage(streams, signature, 0x10000);
  file.insert(file.end(), image.begin(), image.end());
  const auto trailer = Trailer("5.71", pictureEnd);
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

// An older JPEG parts file carrying the container `image`.
std::vector<uint8_t> JpegParts570(const std::vector<uint8_t>& image) {
  auto file = Picture();
  const auto pictureEnd = static_cast<int32_t>(file.size());
  std::vector<uint8_t> payload;
  // A zero is put behind each 0xFF, so that container bytes cannot be taken for a JPEG mark. The
  // reader has to remove just these zeros again.
  for (uint8_t b : image) {
    payload.push_back(b);
    if (b == 0xFF) payload.push_back(0);
  }
  for (size_t at = 0; at < payload.size(); at += 16384) {
    // The segment length 0x4002 is 16386, the 16384 bytes of payload and the 2 of the length
    // itself. The last segment is filled up with zeros, so the payload's true end is not marked in
    // the file.
    file.insert(file.end(), {0xFF, 0xFE, 0x40, 0x02});
    std::vector<uint8_t> segment(16384, 0);
    std::copy_n(payload.begin() + static_cast<ptrdiff_t>(at), std::min<size_t>(16384, payload.size() - at),
                segment.begin());
    file.insert(file.end(), segment.begin(), segment.end());
  }
  const auto trailer = Trailer("5.70", pictureEnd);
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

std::vector<uint8_t> JpegParts570(const Streams& streams) { return JpegParts570(BuildImage(streams)); }

TEST_F(PfileTest, OlderJpegPartsFileWhoseRunsShareBytesIsNotCopiedOut) {
  // 400 runs over the same 16 KB would fill the work file with 6.5 MB.
  const std::vector<Extent> runs(400, Extent{4096 + 4 + 4 + 1 + 4 + 400 * 8, 16000});
  WriteAll(dir / "old.jpg", JpegParts570(ImageWithRuns({{"/", runs}}, 40000)));
  auto file = Open("old.jpg");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ﾌｧｲﾙ " + (dir / "old.jpg") + " 読み込みエラー\r読み込み出来ません。");
  EXPECT_EQ(openError, OpenError::Unreadable);
  EXPECT_TRUE(file->StreamNames().empty());
}

TEST_F(PfileTest, JpegPartsFilesOfBothLayouts) {
  Streams withFF = kStreams;
  // The hard case for the zeros put behind 0xFF: FF 00 FF FF is stored as FF 00 00 FF 00 FF 00,
  // and the zero that belongs to the data must survive. The explicit length is needed because the
  // text contains a zero byte.
  withFF.push_back({"ff", std::string("\xFF\x00\xFF\xFF", 4)});
  WriteAll(dir / "new.JPG", JpegParts571(withFF));
  auto current = Open("new.JPG");
  EXPECT_EQ(current->fileName, dir / "new.JPG");
  EXPECT_EQ(current->version, 1211);
  EXPECT_EQ(testing::StreamContents(*current), AsMap(withFF));

  WriteAll(dir / "old.jpeg", JpegParts570(withFF));
  auto older = Open("old.jpeg");
  EXPECT_FALSE(older->fileName.empty());
  EXPECT_NE(older->fileName, dir / "old.jpeg");  // moved off onto a temporary base file
  EXPECT_EQ(older->version, 1000);
  EXPECT_EQ(testing::StreamContents(*older), AsMap(withFF));
  EXPECT_TRUE(ui.boxes.empty());
}

// Saves wrote a JPEG parts file under whatever name was typed into their dialog: such a file opens by
// its trailer. A plain container stays plain however its last stream ends, a program with its marker a
// program.
TEST_F(PfileTest, AJpegPartsFileUnderAnotherCarriersNameOpensByItsTrailer) {
  const std::vector<uint8_t> trailer = Trailer("5.71", 300);
  // The last stream's bytes are themselves a trailer, so the file seems to end like a JPEG parts
  // file.
  const Streams endingInATrailer = {{"/", "root record"}, {"z", std::string(trailer.begin(), trailer.end())}};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t version;
    Streams streams;
  };
  // The version tells which way a file was opened: 1211 comes from the container inside the newer
  // JPEG layout. The plain file and the program carry a trailer at the end and still have to give
  // 1000 with their own streams.
  const Case cases[] = {
      {"parts.bhn", JpegParts571(kStreams), 1211, kStreams},
      {"parts.KRR", JpegParts571(kStreams), 1211, kStreams},
      {"parts.exe", JpegParts571(kStreams), 1211, kStreams},
      {"parts", JpegParts571(kStreams), 1211, kStreams},
      {"older.bhn", JpegParts570(kStreams), 1000, kStreams},
      {"plain.bhn", BuildImage(endingInATrailer), 1000, endingInATrailer},
      {"program.exe",
       [&] {
         std::vector<uint8_t> bytes = ProgramFile(3000, 1, kStreams);
         bytes.insert(bytes.end(), trailer.begin(), trailer.end());
         return bytes;
       }(),
       1000, kStreams},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / c.name, c.bytes);
    auto file = Open(c.name);
    EXPECT_EQ(openError, OpenError::None);
    EXPECT_FALSE(file->fileName.empty());
    EXPECT_EQ(file->version, c.version);
    EXPECT_EQ(testing::StreamContents(*file), AsMap(c.streams));
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// The signature of a board file is found wherever it stands, also across the reader's 64 KB blocks; a
// plain picture has none.
TEST_F(PfileTest, TheBoardSignatureIsFoundAnywhereInTheFile) {
  // Puts `text` behind `before` filler bytes. With 65536 - 4 the first four letters end one 64 KB
  // block and the rest begins the next; 3 x 65536 + 7 lies in the fourth block. The text without
  // its last letter must not count as found.
  const auto with = [](size_t before, const std::string& text) {
    std::vector<uint8_t> bytes(before, 'x');
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool holds;
  };
  const Case cases[] = {
      {"plain.bhn", BuildImage(kStreams), true},
      {"parts.jpg", JpegParts571(kStreams), true},
      {"older.jpg", JpegParts570(kStreams), true},
      {"across.jpg", with(65536 - 4, "Lumetrixa"), true},
      {"second.jpg", with(3 * 65536 + 7, "Lumetrixa"), true},
      {"photo.jpg", Picture(), false},
      {"cut.jpg", with(65536 - 4, "Lumetrix"), false},
      {"empty.jpg", {}, false},
  };
  for (const Case& c : cases) {
    WriteAll(dir / c.name, c.bytes);
    EXPECT_EQ(HoldsBoardSignature(dir / c.name), c.holds) << c.name;
  }
  EXPECT_FALSE(HoldsBoardSignature(dir / "missing.jpg"));
}

TEST_F(PfileTest, EveryCarrierSavesAsAPlainContainer) {
  const std::pair<const char*, std::vector<uint8_t>> carriers[] = {
      {"board.exe", ProgramFile(3000, 1, kStreams)},
      {"new.jpg", JpegParts571(kStreams)},
      {"old.jpg", JpegParts570(kStreams)},
  };
  for (const auto& [name, bytes] : carriers) {
    WriteAll(dir / name, bytes);
    auto file = Open(name);
    const std::string base = file->fileName;
    ASSERT_FALSE(base.empty()) << name;
    // With `true` the container moves onto the new file: its name and version change to those of
    // the plain container, also when it came from a file of version 1211.
    ASSERT_EQ(file->SaveToFile(dir / "out.krb", true), SaveResult::Saved) << name;
    EXPECT_EQ(file->fileName, dir / "out.krb");
    EXPECT_EQ(file->version, 1000);
    EXPECT_TRUE(std::filesystem::exists(dir / name));  // the carrier itself is left alone
    if (base != dir / name) {
      EXPECT_FALSE(std::filesystem::exists(base));  // a temporary base goes
    }
    // Closed first, so that the next line reads what is on disk and not what this container
    // remembers.
    file.reset();
    EXPECT_EQ(testing::StreamContents(*Open("out.krb")), Stored(AsMap(kStreams))) << name;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// Points TMPDIR at a folder for the life of the object.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& path) {
    // The value is copied because the pointer from getenv may not outlive the setenv that follows.
    if (const char* saved = std::getenv("TMPDIR")) saved_ = saved;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  // No value means TMPDIR was not set. The destructor then removes it, as an empty setting would
  // not be the same as none.
  std::optional<std::string> saved_;
};

// Opens containers of every kind: a plain file, an older JPEG parts file (moved onto a temporary base),
// a memory image and a refused memory image.
void OpenEveryKind(TFileM& cache, const TempDir& dir, std::vector<std::unique_ptr<TPFile>>& open) {
  // The order of the containers matters to the callers, which use them by index: 0 the plain file,
  // 1 the JPEG, 2 the memory image, 3 the refused one.
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  WriteAll(dir / "old.jpg", JpegParts570(kStreams));
  open.push_back(cache.OpenFile(dir / "doc.krb").file);
  open.push_back(cache.OpenFile(dir / "old.jpg").file);
  // Gives the second container a changed stream, so that its work file is in use and not merely
  // open.
  TVFile(open.back().get(), "A!1").Write("edit", 4);  // into the work file
  std::vector<uint8_t> image;
  VectorSink sink(image);
  open.front()->SaveToStream(sink, {});
  open.push_back(cache.NewFile(image).file);
  // 2254 is the first byte of the signature in the header, so this one letter makes the image
  // unreadable. The container opened before it was made from the unchanged bytes.
  image[2254] = 'X';
  open.push_back(cache.NewFile(image).file);
}

TEST_F(PfileTest, TemporaryFilesHaveNoNameWhileTheyAreOpen) {
  ScopedTmpDir tmp(dir.path());
  // The folder carries the user's id, so different users sharing one TMPDIR get folders of their
  // own.
  const std::string folder = dir / ("QuilloryPro-" + std::to_string(::getuid()));
  std::vector<std::unique_ptr<TPFile>> open;
  OpenEveryKind(cache, dir, open);
  ASSERT_EQ(open.size(), 4u);
  EXPECT_EQ(testing::StreamContents(*open[1])["A!1"], "edit");
  EXPECT_FALSE(open[2]->fileName.empty());
  EXPECT_TRUE(open[3]->fileName.empty());
  // Checked while all four containers are still open and in use. is_empty fails with an exception
  // when the folder is missing, so this also shows that the folder was made.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  open.clear();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Whatever holds the temporary folder's name in place of this user's own folder is named in the
// message, so that it can be cleared.
TEST_F(PfileTest, TheTemporaryFileMessageNamesWhatHoldsTheTemporaryFoldersName) {
  ScopedTmpDir tmp(dir.path());
  const std::string folder = dir / ("QuilloryPro-" + std::to_string(::getuid()));
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  std::filesystem::create_directory(dir / "mine");
  enum class InTheWay { File, Link, OthersFolder };
  // A link is refused even though it leads to a folder of this user. In each case the box has to
  // name the obstacle itself, which is the path in `folder`.
  for (const InTheWay way : {InTheWay::File, InTheWay::Link, InTheWay::OthersFolder}) {
    if (way == InTheWay::File) WriteAll(folder, {1});
    if (way == InTheWay::Link) std::filesystem::create_directory_symlink(dir / "mine", folder);
    if (way == InTheWay::OthersFolder) {
      if (::geteuid() != 0) continue;  // only the administrator can give a folder to another user
      std::filesystem::create_directory(folder);
      ASSERT_EQ(::chown(folder.c_str(), 4321, 4321), 0);
    }
    ui.boxes.clear();
    EXPECT_TRUE(Open("doc.krb")->fileName.empty());
    EXPECT_EQ(openError, OpenError::NoTempFile);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "一時ﾌｧｲﾙの作成が出来ません。\r\r" + folder);
    // Needed before the next round can put its own obstacle there. For the link this removes the
    // link and leaves the folder "mine".
    std::filesystem::remove(folder);
  }
  ui.boxes.clear();
  EXPECT_FALSE(Open("doc.krb")->fileName.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PfileTest, AKilledProcessLeavesNoTemporaryFile) {
  ScopedTmpDir tmp(dir.path());
  const auto holdContainers = [&](int ready) {
    // The child has its own cache and opens its files itself. It is killed in pause(), where no
    // destructor runs, so the empty folder seen by the parent cannot come from orderly closing.
    TFileM childCache(8 << 20);
    std::vector<std::unique_ptr<TPFile>> open;
    OpenEveryKind(childCache, dir, open);
    (void)!::write(ready, "r", 1);
    ::pause();  // killed here, with every container open
    return true;
  };
  EXPECT_TRUE(testing::RunChild(holdContainers, std::chrono::microseconds(0)).killed);
  EXPECT_TRUE(std::filesystem::is_empty(dir / ("QuilloryPro-" + std::to_string(::getuid()))));
}

TEST_F(PfileTest, JpegPartsRefusals) {
  // The same bytes open under ".krb"; under ".jpg" the trailer is required.
  WriteAll(dir / "plain.jpg", BuildImage(kStreams));  // no trailer
  EXPECT_TRUE(Open("plain.jpg")->fileName.empty());
  WriteAll(dir / "tiny.jpg", Bytes("short"));
  EXPECT_TRUE(Open("tiny.jpg")->fileName.empty());
  EXPECT_TRUE(ui.boxes.empty());

  // The newer JPEG layout has its own version limit: 1211 opens in the tests above, while 1215 is
  // refused.
  WriteAll(dir / "newer.jpg", JpegParts571(kStreams, "Lumetrixa 021215"));
  auto newer = Open("newer.jpg");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, Newer(dir / "newer.jpg", 1215));
  EXPECT_TRUE(newer->StreamNames().empty());  // the open ends on the empty work file
  EXPECT_NE(newer->fileName, dir / "newer.jpg");

  auto broken = JpegParts570(kStreams);
  // Picture() has 304 bytes, so offset 305 is the second byte of the first segment behind it.
  broken[Picture().size() + 1] = 0x00;  // the first segment does not begin 0xFF 0xFE
  WriteAll(dir / "broken.jpg", broken);
  auto unreadable = Open("broken.jpg");
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, "ﾌｧｲﾙ " + (dir / "broken.jpg") + " 読み込みエラー\r読み込み出来ません。");
  EXPECT_EQ(openError, OpenError::Unreadable);
}

TEST_F(PfileTest, FileInUseShowsTheInUseBoxOrFindsTheRendezvous) {
  WriteAll(dir / "held.krb", BuildImage(kStreams));
  // Held without sharing, unlike the read-only case of the next test. The handle must stay open
  // until the end, as both opens depend on it.
  platform::UniqueFd holder =
      platform::OpenShared(dir / "held.krb", platform::FileAccess::ReadWrite, platform::FileShare::None,
                           platform::FileCreate::OpenExisting);
  ASSERT_TRUE(holder.valid());
  auto refused = Open("held.krb");
  EXPECT_TRUE(refused->fileName.empty());
  EXPECT_EQ(openError, OpenError::InUse);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].type, platform::MsgType::Information);
  EXPECT_EQ(ui.boxes[0].text,
            "ﾌｧｲﾙ " + (dir / "held.krb") + " が開けません。\rこのﾌｧｲﾙは、他のｱﾌﾟﾘｹｰｼｮﾝが使用中です。");

  // With a file of the same name but ending in ".krn" beside the held one, the open shows no
  // further box. It ends with CannotOpen and makes the ".krn" file the current document.
  WriteAll(dir / "held.krn", Bytes("peer"));
  auto shared = Open("held.krb");
  EXPECT_EQ(openError, OpenError::CannotOpen);
  EXPECT_EQ(CurrentDocumentPath(), dir / "held.krn");
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(PfileTest, SecondOpenIsReadOnlyAndCannotBeSavedOverItsFile) {
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  // `first` has to stay open: it holds the file for writing, which is what makes the second open
  // read-only.
  auto first = Open("doc.krb");
  auto second = Open("doc.krb");
  EXPECT_FALSE(first->baseReadOnly);
  EXPECT_TRUE(second->baseReadOnly);
  EXPECT_EQ(testing::StreamContents(*second), AsMap(kStreams));
  // Refused by its own result code and a box asking for another name, before anything is written.
  // Reading through the second container works as usual.
  EXPECT_EQ(second->SaveToFile(dir / "doc.krb", false), SaveResult::OwnFileRefused);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "ﾌｧｲﾙ " + (dir / "doc.krb") +
                "\rは読み込み専用で開かれているため書き込み出来ません。\r別名で保存下さい。");
}

TEST_F(PfileTest, RenameStreamOntoAnExistingNameFreesItsBlocks) {
  TPFile* scratch = cache.scratchFile();
  TVFile(scratch, "target").Write(std::string(9000, 't').data(), 9000);
  TVFile(scratch, "source").Write("src", 3);
  // The name "target" is taken over: its 9000 bytes are given up and the three of "source" stay
  // where they are. The bitmap has one bit for each used block, so one bit left proves that the
  // old blocks were freed.
  scratch->RenameStream("source", "target");
  EXPECT_FALSE(scratch->HasStream("source"));
  EXPECT_EQ(testing::StreamContents(*scratch)["target"], "src");
  int used = 0;
  for (uint32_t w : scratch->blockBitmap) used += __builtin_popcount(w);
  EXPECT_EQ(used, 1);
  // A missing source changes nothing; in particular the stream under the target name is not
  // removed.
  scratch->RenameStream("missing", "target");
  EXPECT_EQ(testing::StreamContents(*scratch)["target"], "src");
}

TEST_F(PfileTest, ObjectStreamsOfAPartAndItsDescendantsMoveAndGoTogether) {
  // The names mark the limits of "belongs to G": "G!1" and what begins with "G/" do, while "Gx!0",
  // "G.!0" and "g/c!0" do not, so neither a shared beginning nor another letter case is enough.
  const std::vector<std::string> names = {"G!1",   "G/c!0", "G/c/d!0", "Gx!0", "G.!0",
                                          "g/c!0", "H!0",   "K!0",     "K/a!0"};
  struct Case {
    std::string op;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      // a group has no "!0" of its own: its own and its children's streams still move
      {"rename G H", {"G.!0", "Gx!0", "H!0", "H!1", "H/c!0", "H/c/d!0", "K!0", "K/a!0", "g/c!0"}},
      {"delete G children", {"G.!0", "Gx!0", "H!0", "K!0", "K/a!0", "g/c!0"}},
      {"delete K alone", {"G!1", "G.!0", "G/c!0", "G/c/d!0", "Gx!0", "H!0", "K/a!0", "g/c!0"}},
  };
  for (const auto& c : cases) {
    auto file = cache.OpenFile("").file;
    // Each stream holds its own name, so the check after the rename shows that the bytes under
    // "H/c!0" are those once called "G/c!0".
    for (const auto& n : names) TVFile(file.get(), n).Write(n.data(), static_cast<int64_t>(n.size()));
    bool hadFirstStream = false;
    if (c.op == "rename G H") file->RenameObjectStreams("G", "H");
    if (c.op == "delete G children") hadFirstStream = file->DeleteObjectStreams("G", true);
    // With `false` the children stay: "K!0" goes and "K/a!0" remains. The result tells whether the
    // object had a "!0" stream, which is true for K and false for G.
    if (c.op == "delete K alone") hadFirstStream = file->DeleteObjectStreams("K", false);
    EXPECT_EQ(file->StreamNames(), c.after) << c.op;
    if (c.op == "rename G H") {
      EXPECT_EQ(testing::StreamContents(*file)["H/c!0"], "G/c!0");
    }
    if (c.op == "delete G children") {
      EXPECT_FALSE(hadFirstStream);  // a group without "G!0": its kind data have nothing to rebind
    }
    if (c.op == "delete K alone") {
      EXPECT_TRUE(hadFirstStream);
    }
    EXPECT_TRUE(file->blockBitmap.size() <= names.size());
  }
}

TEST_F(PfileTest, PurgeAndRemoveEmptyStreams) {
  auto file = cache.OpenFile("").file;
  const std::vector<std::string> names = {"*tmp",       "a?b",        "P!12i",       "P!i", "P!12",
                                          "DrawData.2", "DrawData.3", "DrawData.-1", "Pi"};
  for (const auto& n : names) TVFile(file.get(), n).Write("x", 1);
  // Asking for the run list of an unknown name creates the entry. "zero" thus has a run without
  // bytes, and it must count as empty when the empty streams are removed.
  file->GetExtentList("zero")->runs.push_back({0, 0});
  // The owner's caches that are out of date; the container knows only its own temporary names.
  const auto stale = [](const std::string& n) { return n == "P!12i" || n == "DrawData.3"; };
  // With `false` nothing is emptied, not even what `stale` names. With `true` the streams lose
  // their bytes but stay listed until RemoveEmptyStreams takes them out.
  file->PurgeStreams(false, stale);
  for (const auto& n : names) EXPECT_EQ(TVFile(file.get(), n).GetSize(), 1) << n;
  file->PurgeStreams(true, stale);
  std::map<std::string, int64_t> sizes;
  for (const auto& n : names) sizes[n] = TVFile(file.get(), n).GetSize();
  EXPECT_EQ(sizes, (std::map<std::string, int64_t>{{"*tmp", 0},
                                                   {"a?b", 0},
                                                   {"P!12i", 0},
                                                   {"P!i", 1},
                                                   {"P!12", 1},
                                                   {"DrawData.2", 1},
                                                   {"DrawData.3", 0},
                                                   {"DrawData.-1", 1},
                                                   {"Pi", 1}}));
  // True when something was removed, so a second call straight after it gives false.
  EXPECT_TRUE(file->RemoveEmptyStreams());
  EXPECT_EQ(file->StreamNames(),
            (std::vector<std::string>{"DrawData.-1", "DrawData.2", "P!12", "P!i", "Pi"}));
  EXPECT_FALSE(file->RemoveEmptyStreams());
}

TEST_F(PfileTest, SaveOverTheOwnFileReplacesItAndTakesItAsBase) {
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  auto file = Open("doc.krb");
  // An edit inside a stream of the base file puts these bytes elsewhere and splits the stream into
  // several runs. After the save it must be a single run again.
  TVFile(file.get(), "A!0").Seek(100).Write("EDIT", 4);
  TVFile(file.get(), "new").Write("fresh", 5);
  TVFile(file.get(), "x*y").Write("gone", 4);
  auto expected = testing::StreamContents(*file);
  // A stream with "*" in its name is saved without its bytes, and the open container follows the
  // file in this.
  expected["x*y"] = "";
  ASSERT_EQ(file->SaveToFile(dir / "doc.krb", false), SaveResult::Saved);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"doc.krb"});
  EXPECT_TRUE(file->blockBitmap.empty());
  EXPECT_EQ(file->fileName, dir / "doc.krb");
  EXPECT_EQ(file->GetExtentList("A!0")->runs.size(), 1u);
  // The open container still lists "empty" after the save. Just the reopened file lacks it, hence
  // Stored further down.
  EXPECT_EQ(testing::StreamContents(*file), expected);
  file.reset();
  EXPECT_EQ(testing::StreamContents(*Open("doc.krb")), Stored(expected));
  EXPECT_TRUE(ui.boxes.empty());
}

// A save killed after it named its complete new file beside the board and before that file took the
// board's place leaves it there. The next open of the board clears it; the user's files of like names
// stay.
TEST_F(PfileTest, OpeningABoardClearsWhatAKilledSaveOfItLeftBesideIt) {
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  const auto killedSave = [&](int ready) {
    TFileM childCache(8 << 20);
    std::unique_ptr<TPFile> file = TPFile::Open(childCache, dir / "doc.krb").file;
    TVFile(file.get(), "A!1").Write("changed", 7);
    // The hook runs at file changes during the save. It waits for the moment when a second name
    // has appeared in the folder, reports that it is ready and stops there; returning 0 lets the
    // other changes go ahead. It is set in the child process, so the parent's own opens are not
    // affected.
    platform::SetFileChangeHook([&] {
      if (FileNames(dir).size() > 1) {
        (void)!::write(ready, "r", 1);
        ::pause();  // killed here
      }
      return 0;
    });
    return file->SaveToFile(dir / "doc.krb", false) == SaveResult::Saved;
  };
  ASSERT_TRUE(testing::RunChild(killedSave, std::chrono::microseconds(0)).killed);
  std::vector<std::string> names = FileNames(dir);
  ASSERT_EQ(names.size(), 2u);
  const std::string left = names[1];
  EXPECT_EQ(left.rfind("doc.krb.", 0), 0u) << left;
  EXPECT_EQ(left.size(), std::string("doc.krb.XXXXXX").size()) << left;
  // Both names look much like the leftover's, "doc.krb." and six letters. One is a copy of the
  // complete board and the other a link, and both have to survive the clearing.
  std::filesystem::copy_file(dir / left, dir / "doc.krb.backup");
  std::filesystem::create_symlink(dir / "doc.krb", dir / "doc.krb.linked");
  EXPECT_EQ(testing::StreamContents(*Open("doc.krb.backup"))["A!1"], "changed");  // the whole board

  const std::unique_ptr<TPFile> file = Open("doc.krb");
  EXPECT_EQ(openError, OpenError::None);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"doc.krb", "doc.krb.backup", "doc.krb.linked"}));
  EXPECT_EQ(testing::StreamContents(*file), AsMap(kStreams));
}

TEST_F(PfileTest, ATargetThatCannotBeMadeIsReportedAndChangesNothing) {
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  const auto before = ReadAll(dir / "doc.krb");
  auto file = Open("doc.krb");
  TVFile(file.get(), "A!1").Write("changed", 7);
  // CannotWrite means the target could not be made, and the box is shown here. The container keeps
  // its old base and its edit, so the save over the own file still succeeds afterwards.
  EXPECT_EQ(file->SaveToFile(dir / "missing/doc.krb", true), SaveResult::CannotWrite);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ﾌｧｲﾙ " + (dir / "missing/doc.krb") + " が開けません。");
  EXPECT_EQ(file->fileName, dir / "doc.krb");
  EXPECT_EQ(ReadAll(dir / "doc.krb"), before);
  EXPECT_EQ(testing::StreamContents(*file)["A!1"], "changed");
  EXPECT_EQ(file->SaveToFile(dir / "doc.krb", false), SaveResult::Saved);
  file.reset();
  EXPECT_EQ(testing::StreamContents(*Open("doc.krb"))["A!1"], "changed");
}

TEST_F(PfileTest, AFileWithTheLongestNameIsSavedOverItself) {
  // The new file is written beside the old one, but a suffix such as ".XXXXXX" behind this name
  // would make 262 bytes. The save must therefore find a shorter name for it.
  const std::string name = std::string(251, 'n') + ".krb";  // 255 bytes, the most a name may have
  WriteAll(dir / name, BuildImage(kStreams));
  auto file = Open(name);
  TVFile(file.get(), "A!1").Write("changed", 7);
  ASSERT_EQ(file->SaveToFile(dir / name, true), SaveResult::Saved);
  file.reset();
  EXPECT_EQ(testing::StreamContents(*Open(name))["A!1"], "changed");
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{name});
}

// The writers leave telling a failed write to the document save, which tells it once.
TEST_F(PfileTest, FailedWritesOfBothSavesLeaveTheOldFile) {
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  const auto before = ReadAll(dir / "doc.krb");
  auto file = Open("doc.krb");
  const std::string grown(200000, 'g');
  TVFile(file.get(), "A!1").Write(grown.data(), static_cast<int64_t>(grown.size()));
  {
    // The old size plus 8192 is too little for the 200000 new bytes, so both saves break off while
    // writing. The limit ends with this block, which lets the last save through.
    FileSizeLimit limit(before.size() + 8192);
    EXPECT_EQ(file->FastSave(), SaveResult::WriteFailed);
    EXPECT_EQ(file->SaveToFile(dir / "doc.krb", false), SaveResult::WriteFailed);
  }
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadAll(dir / "doc.krb"), before);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"doc.krb"});  // the new file went
  auto old = cache.OpenFile(dir / "doc.krb").file;
  EXPECT_EQ(testing::StreamContents(*old), AsMap(kStreams));  // the old header, directory and data still hold
  EXPECT_TRUE(testing::StreamContents(*file)["A!1"] == grown);  // and the edited container still has its edit
  EXPECT_EQ(file->SaveToFile(dir / "doc.krb", false), SaveResult::Saved);
  file.reset();
  EXPECT_TRUE(testing::StreamContents(*Open("doc.krb"))["A!1"] == grown);
}

TEST_F(PfileTest, CopyWithoutKeepLeavesTheOriginalWhole) {
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  const auto before = ReadAll(dir / "doc.krb");
  auto file = Open("doc.krb");
  TVFile(file.get(), "A!0").Truncate(10);
  // With `false` the copy is written and the container stays on its old base, so the truncation
  // reaches the copy but not doc.krb.
  ASSERT_EQ(file->SaveToFile(dir / "copy.krb", false), SaveResult::Saved);
  EXPECT_EQ(file->fileName, dir / "doc.krb");
  file.reset();
  EXPECT_EQ(ReadAll(dir / "doc.krb"), before);
  EXPECT_EQ(testing::StreamContents(*Open("copy.krb"))["A!0"], std::string(10, 'a'));
}

TEST_F(PfileTest, MemoryImagesLeaveOutWhatTheOwnerNamesAndOpenReadOnly) {
  auto file = cache.OpenFile("").file;
  for (const char* n : {"/", "P!Icon0", "BtnImgDrawData.0", "IconSysColorData.0", "a*b", "kept"}) {
    TVFile(file.get(), n).Write(n, static_cast<int64_t>(std::strlen(n)));
  }
  std::vector<uint8_t> image;
  VectorSink sink(image);
  // Answers true for a name to be left out: what contains "Icon" and what begins with "B", so
  // three of the six streams. "a*b" is kept by name and loses its bytes through the save itself.
  const auto icons = [](const std::string& n) { return n.find("Icon") != std::string::npos || n[0] == 'B'; };
  ASSERT_TRUE(file->SaveToStream(sink, icons));
  auto copy = Take(cache.NewFile(image));
  EXPECT_TRUE(copy->readOnly);
  EXPECT_FALSE(copy->fileName.empty());
  EXPECT_EQ(testing::StreamContents(*copy),
            (std::map<std::string, std::string>{{"/", "/"}, {"a*b", ""}, {"kept", "kept"}}));
  EXPECT_EQ(std::string(copy->header.signature, 16), "Lumetrixa 021000");

  auto bad = image;
  // The signature begins at 2254, and its fourteenth character is the hundreds digit of the
  // version: 021000 becomes 021900.
  bad[2254 + 13] = '9';  // version 1900
  auto refused = Take(cache.NewFile(bad));
  EXPECT_TRUE(refused->fileName.empty());
  EXPECT_EQ(openError, OpenError::Unreadable);
  ASSERT_EQ(ui.boxes.size(), 1u);
  const std::string& text = ui.boxes[0].text;
  // The text is searched and not compared whole, because what stands in front of the first line
  // break is not fixed by this test.
  EXPECT_NE(text.find("\r読み込みｴﾗｰが発生しました。\r\r新しいﾊﾞｰｼﾞｮﾝ Ver. 1900 で作成されています。\r"),
            std::string::npos);
}

// The save over the own file writes the file anew, byte for byte as a save under another name writes
// it, puts it in place and reads from it from then on; a name that is a symbolic link is saved through
// to the file it names.
TEST_F(PfileTest, FastSaveWritesTheOwnFileAnewAndTakesItAsBase) {
  auto scratch = cache.OpenFile("").file;
  const std::string big(600000, 'b');
  TVFile(scratch.get(), "big").Write(big.data(), static_cast<int64_t>(big.size()));
  TVFile(scratch.get(), "small").Write("s", 1);
  ASSERT_EQ(scratch->SaveToFile(dir / "doc.krb", true), SaveResult::Saved);
  // Closes the container so that the file can be opened for writing through the link.
  scratch.reset();
  std::filesystem::create_symlink(dir / "doc.krb", dir / "link.krb");

  auto file = Open("link.krb");
  // Lies in the middle of the 600000 bytes, so the stream has several runs until the save joins
  // them.
  TVFile(file.get(), "big").Seek(300000).Write("EDIT", 4);
  TVFile(file.get(), "added").Write("new", 3);
  const auto expected = testing::StreamContents(*file);
  // Made from the same edited container before it is saved over its own file, this copy is the
  // yardstick for the byte comparison below.
  ASSERT_EQ(file->SaveToFile(dir / "copy.krb", false), SaveResult::Saved);
  ASSERT_EQ(file->FastSave(), SaveResult::Saved);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.krb"));
  EXPECT_EQ(ReadAll(dir / "doc.krb"), ReadAll(dir / "copy.krb"));
  EXPECT_EQ(file->fileName, dir / "link.krb");
  // The new file has taken the old one's place, so the container must hold the new one. A handle
  // kept on the replaced file would still read well but would no longer be doc.krb.
  EXPECT_TRUE(platform::SameFile(file->baseHandle.get(), dir / "doc.krb"));
  EXPECT_TRUE(file->blockBitmap.empty());
  EXPECT_EQ(file->GetExtentList("big")->runs.size(), 1u);
  EXPECT_EQ(testing::StreamContents(*file), expected);
  file.reset();
  EXPECT_EQ(testing::StreamContents(*Open("doc.krb")), expected);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"copy.krb", "doc.krb", "link.krb"}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PfileTest, HeaderIconFromA32By32Image) {
  auto file = cache.OpenFile("").file;
  TImg image(32, 32);
  image.Fill(0xFF0000FF);
  file->SetHeaderIcon(image);
  // The icon stands at the very start of the header, so the header's bytes can be compared with an
  // icon file directly.
  const auto* h = reinterpret_cast<const uint8_t*>(&file->header);
  // The icon file header, its entry and the bitmap header, as an icon file holds them.
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00,              // reserved, type 1, one image
      0x20, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 32 x 32, no colour count, planes, bits
      0xA8, 0x08, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00,  // 2216 image bytes at offset 22
      0x28, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,  // header size 40, width 32
      0x40, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00,  // height 64, one plane, 8 bits
      0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,  // no compression, 1024 image bytes
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 16 zero bytes
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  // 62 is 6 + 16 bytes of icon header and entry plus 40 of bitmap header. The 2216 image bytes are
  // these 40, a palette of 1024, 32 x 32 = 1024 pixels and a mask of 128; the height of 64 counts
  // picture and mask together.
  EXPECT_EQ(std::vector<uint8_t>(h, h + 62), expected);
  std::vector<uint8_t> body(kIconBodySize);
  ASSERT_TRUE(image.QuantizeToIcon(body.data()));
  EXPECT_EQ(std::vector<uint8_t>(h + 62, h + 62 + kIconBodySize), body);
  // The first byte behind the icon is still zero, so the icon did not run over its space.
  EXPECT_EQ(h[62 + kIconBodySize], 0);
}

// The save over the own file reports its progress as a full save does.
TEST_F(PfileTest, InPlaceSaveReportsItsProgress) {
  WriteAll(dir / "doc.krb", BuildImage(kStreams));
  auto file = Open("doc.krb");
  TVFile(file.get(), "A!1").Write("x", 1);
  SetProgressTitle("保存", false);
  EXPECT_EQ(file->SaveToFile(dir / "copy.krb", false), SaveResult::Saved);
  const auto full = ui.progress;
  // Sets the bar back, so that the equal value at the end comes from FastSave and is not left over
  // from the full save.
  UpdateProgress("", 0);
  EXPECT_EQ(file->FastSave(), SaveResult::Saved);
  EXPECT_EQ(ui.progress.label, full.label);
  EXPECT_EQ(ui.progress.bar, full.bar);
  SetProgressTitle("", false);
}

}  // namespace
}  // namespace quillory::pfile_test
