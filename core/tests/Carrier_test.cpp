// The wrapped carriers: JPEG parts files in both layouts, the in-place JPEG parts save and self-running
// programs, each opened again by the container opener.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "core/tests/Storedfile.h"
#include "platform/Sysfile.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::carrier_test {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// The whole stream as a string. Binding enters a missing name as an empty stream, so a missing
// stream reads as "" and is in the directory afterwards; use HasStream to test for absence.
std::string Read(TPFile& file, const std::string& name) {
  TVFile f(&file, name);
  std::string s(static_cast<size_t>(f.GetSize()), '\0');
  f.Seek(0).Read(s.data(), static_cast<int64_t>(s.size()));
  return s;
}

// Replaces the stream's whole content. Without the Clear, bytes shorter than the old content would
// leave the old tail behind them; it also puts the position back to 0 for the Write.
void Put(TPFile& file, const std::string& name, const std::string& bytes) {
  TVFile f(&file, name);
  f.Clear();
  f.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The length of the JPEG picture at the front of a parts file, taken from the int32 that starts 10
// bytes before the file's end. The file must have at least 10 bytes.
int32_t TrailerPictureLength(const std::vector<uint8_t>& bytes) {
  int32_t j = 0;
  std::memcpy(&j, bytes.data() + bytes.size() - 10, 4);
  return j;
}

// A shell whose program folder the test chooses.
class ProgramFolderShell final : public NullShellServices {
 public:
  std::string ProgramFolder() override { return folder; }
  std::string folder;
};

// Gives each test a temporary folder, a container cache, a recording UI and a shell whose program
// folder it can set. The member order matters: `shellSlot` points at `shell`, and `cache` is
// destroyed before the folder its files lie in.
class CarrierTest : public ::testing::Test {
 protected:
  // A new container holding `streams`.
  std::unique_ptr<TPFile> Document(const std::vector<std::pair<std::string, std::string>>& streams) {
    // An empty name gives a new container that belongs to no file yet.
    auto file = cache.OpenFile("").file;
    for (const auto& [name, bytes] : streams) Put(*file, name, bytes);
    return file;
  }
  void ExpectStreams(TPFile& file, const std::vector<std::pair<std::string, std::string>>& streams) {
    for (const auto& [name, bytes] : streams) EXPECT_EQ(Read(file, name), bytes) << name;
  }

  testing::RecordingUiHost ui;
  ProgramFolderShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  TempDir dir;
  TFileM cache{8 << 20};
  // The sizes are 5004, 70000 and 3 bytes, which the stored-directory tests repeat as text. The
  // first stream crosses a 4 KB block and is full of 0xFF, the byte that starts a JPEG marker; the
  // second is longer than one JPEG segment can be, since its length field is 16 bits.
  const std::vector<std::pair<std::string, std::string>> streams = {{"/", std::string(5000, '\xFF') + "tree"},
                                                                    {"Board/A!0", std::string(70000, 'a')},
                                                                    {"KRExeConfig.dat", "cfg"}};
};

// The picture must decode from the first `j` bytes alone, as an ordinary JPEG viewer would see it,
// while the container opener finds the streams in the same file.
TEST_F(CarrierTest, JpegPartsFileOpensWithItsStreamsAndLeavesOutStarNames) {
  auto doc = Document(streams);
  Put(*doc, "cache*1", "temporary");
  TImg picture(200, 100);
  picture.Fill(0xFF336699);
  ASSERT_EQ(doc->SaveJpegParts(dir / "board.jpg", &picture), JpegPartsResult::Saved);

  const std::vector<uint8_t> bytes = ReadAll(dir / "board.jpg");
  const int32_t j = TrailerPictureLength(bytes);
  JpegPicture decoded;
  ASSERT_TRUE(DecodeJpeg(bytes.data(), static_cast<size_t>(j), decoded));
  EXPECT_EQ(decoded.width, 200);
  // The text is expected at the fixed offset 65536 + 2254 = 67790, which does not depend on the
  // picture's length `j`.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 0x10000 + 2254, 16),
            "Lumetrixa 021211");

  auto opened = cache.OpenFile(dir / "board.jpg").file;
  // The opener reports a failure by an empty `fileName`, not by a null container, so the tests
  // check this before they look at the streams.
  ASSERT_FALSE(opened->fileName.empty());
  ExpectStreams(*opened, streams);
  EXPECT_FALSE(opened->HasStream("cache*1"));
  // This looks at the container that was saved, not at the one opened from the new file.
  EXPECT_EQ(doc->version, 1211);
}

TEST_F(CarrierTest, LargePictureGoesDownTheQualityLadderBelowTheLimit) {
  auto doc = Document(streams);
  TImg noise(700, 700);
  uint32_t seed = 12345;
  // A fixed seed gives the same noise in each run. The shift by 8 keeps the upper 24 bits as the
  // colour, and the OR makes each pixel opaque. Noise compresses badly, which is what makes the
  // picture too large.
  for (int64_t i = 0; i < 700 * 700; ++i) {
    seed = seed * 1103515245 + 12345;
    noise.pixels()[i] = 0xFF000000 | (seed >> 8);
  }
  std::vector<uint8_t> full;
  ASSERT_TRUE(EncodeJpeg(noise, 100, full));
  // Shows that the test means something: at quality 100 the picture is over 200000 bytes, so only
  // a lower quality can bring it under 61434.
  ASSERT_GT(full.size(), 200000u);
  ASSERT_EQ(doc->SaveJpegParts(dir / "noise.jpg", &noise), JpegPartsResult::Saved);
  const std::vector<uint8_t> bytes = ReadAll(dir / "noise.jpg");
  const int32_t j = TrailerPictureLength(bytes);
  EXPECT_LT(j, 61434);
  JpegPicture decoded;
  EXPECT_TRUE(DecodeJpeg(bytes.data(), static_cast<size_t>(j), decoded));
  // The width is still 700, so the picture was made smaller by its quality and not by scaling it
  // down.
  EXPECT_EQ(decoded.width, 700);
  auto opened = cache.OpenFile(dir / "noise.jpg").file;
  ExpectStreams(*opened, streams);
}

TEST_F(CarrierTest, OlderLayoutOpensWhateverFallsOnSegmentEnds) {
  // Runs of 0xFF behind prefixes of every parity put a 0xFF on the last payload byte of some segment.
  for (size_t prefix : {0u, 1u, 2u, 3u, 4097u}) {
    const std::vector<std::pair<std::string, std::string>> mine = {
        {"/", std::string(prefix, 'p') + std::string(40000, '\xFF')},
        {"x!0", std::string(20000, '\xFF') + "end"}};
    auto doc = Document(mine);
    ASSERT_EQ(doc->SaveJpegParts570(dir / "old.jpg", nullptr), JpegPartsResult::Saved);
    auto opened = cache.OpenFile(dir / "old.jpg").file;
    ASSERT_FALSE(opened->fileName.empty()) << prefix;
    ExpectStreams(*opened, mine);
  }
}

// In this packing a 0xFF is followed by a 0x00, and the pair must lie in one segment. The image
// has 16384 bytes with the 0xFF last, so the pair would need payload bytes 16384 and 16385 of a
// segment that holds 16384.
TEST_F(CarrierTest, PackingEndsASegmentEarlyRatherThanPartAByteFromItsZero) {
  std::vector<uint8_t> image(16383, 0x11);
  image.push_back(0xFF);
  std::vector<uint8_t> out;
  VectorSink sink(out);
  ByteWriter writer(sink);
  const int state = TPFile::WritePacked(writer, image, 0);
  // The first segment has 4 header bytes and 16383 of payload; the second has its 4 header bytes
  // and the pair, 16393 bytes in all.
  ASSERT_EQ(out.size(), 4u + 16383 + 4 + 2);
  EXPECT_EQ(out[2], 0x40);
  EXPECT_EQ(out[3], 0x01);  // 16383 payload bytes and the two length bytes
  const std::vector<uint8_t> next(out.begin() + 4 + 16383, out.end());
  // The second header already gives the full length 0x4002 = 16384 + 2, although only two payload
  // bytes are written yet.
  EXPECT_EQ(next, (std::vector<uint8_t>{0xFF, 0xFE, 0x40, 0x02, 0xFF, 0x00}));
  // Equals the 4 header bytes and 2 payload bytes that the open segment has so far.
  EXPECT_EQ(state, 6);
}

TEST_F(CarrierTest, InPlaceJpegSaveKeepsTheFileAJpegPartsFile) {
  auto doc = Document(streams);
  ASSERT_EQ(doc->SaveJpegParts(dir / "board.jpg", nullptr), JpegPartsResult::Saved);
  auto opened = cache.OpenFile(dir / "board.jpg").file;
  ASSERT_FALSE(opened->fileName.empty());
  // One stream shrinks from 70000 to 9000 bytes and one is new, while "/" and "KRExeConfig.dat"
  // stay untouched, so the save has to mix changed and unchanged content.
  Put(*opened, "Board/A!0", std::string(9000, 'b'));
  Put(*opened, "new", "added");
  TImg picture(64, 64);
  picture.Fill(0xFFFF0000);
  ASSERT_EQ(opened->FastSaveJpegParts(&picture), JpegPartsResult::Saved);
  // The board holds its new file as it held the old one: others may still read it.
  EXPECT_TRUE(platform::OpenShared(dir / "board.jpg", platform::FileAccess::Read,
                                   platform::FileShare::ReadWrite, platform::FileCreate::OpenExisting)
                  .valid());
  // Closes the container first, so that what follows tests the bytes on disk and not the state it
  // holds in memory.
  opened.reset();

  const std::vector<uint8_t> bytes = ReadAll(dir / "board.jpg");
  JpegPicture decoded;
  ASSERT_TRUE(DecodeJpeg(bytes.data(), static_cast<size_t>(TrailerPictureLength(bytes)), decoded));
  EXPECT_EQ(decoded.width, 64);
  auto again = cache.OpenFile(dir / "board.jpg").file;
  ASSERT_FALSE(again->fileName.empty());
  EXPECT_EQ(Read(*again, "Board/A!0"), std::string(9000, 'b'));
  EXPECT_EQ(Read(*again, "new"), "added");
  // The stream nobody wrote to must come through the in-place save as well.
  EXPECT_EQ(Read(*again, "/"), streams[0].second);
}

// The writer leaves telling the failure to the document save, which tells it once.
TEST_F(CarrierTest, AFailedJpegSaveOverTheOwnFileLeavesTheFileAndTheContainer) {
  auto doc = Document(streams);
  ASSERT_EQ(doc->SaveJpegParts(dir / "board.jpg", nullptr), JpegPartsResult::Saved);
  const std::vector<uint8_t> before = ReadAll(dir / "board.jpg");
  auto opened = cache.OpenFile(dir / "board.jpg").file;
  // The new content goes in before the limit below is set, so only the save can meet the limit.
  Put(*opened, "Board/A!0", std::string(300000, 'b'));
  {
    // Leaves 8192 bytes of room beyond the old file, far too little for a stream that grew from
    // 70000 to 300000 bytes. The limit ends with this block, before the file is read and opened
    // again.
    testing::FileSizeLimit limit(before.size() + 8192);
    EXPECT_EQ(opened->FastSaveJpegParts(nullptr), JpegPartsResult::WriteFailed);
  }
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ReadAll(dir / "board.jpg") == before);
  // A second name here would be a temporary file that the failed save left behind.
  EXPECT_EQ(testing::FileNames(dir), std::vector<std::string>{"board.jpg"});
  // The edit must still be readable from the open container after the failure, so that the user
  // can save it elsewhere.
  EXPECT_EQ(Read(*opened, "Board/A!0"), std::string(300000, 'b'));
  opened.reset();
  auto again = cache.OpenFile(dir / "board.jpg").file;
  ASSERT_FALSE(again->fileName.empty());
  ExpectStreams(*again, streams);
}

TEST_F(CarrierTest, JpegSaveOverTheOwnFileUnderAnotherSpellingReplacesIt) {
  auto doc = Document(streams);
  ASSERT_EQ(doc->SaveJpegParts(dir / "board.jpg", nullptr), JpegPartsResult::Saved);
  auto opened = cache.OpenFile(dir / "board.jpg").file;
  Put(*opened, "KRExeConfig.dat", "changed");
  // The extra "/./" names the same file by a different string, so comparing paths as text would
  // take it for another file.
  const std::string otherSpelling = dir.path() + "/./board.jpg";
  ASSERT_EQ(opened->SaveJpegParts(otherSpelling, nullptr), JpegPartsResult::Saved);
  EXPECT_FALSE(std::filesystem::exists(dir / "board.tmp"));
  opened.reset();
  auto again = cache.OpenFile(dir / "board.jpg").file;
  EXPECT_EQ(Read(*again, "KRExeConfig.dat"), "changed");
}

// A container file the in-place saves work on: written, then opened from `path`.
std::unique_ptr<TPFile> OpenedFrom(TFileM& cache, TPFile& source, const std::string& path, bool jpeg) {
  // Gives null when the first save fails, so callers must test the pointer before they use it.
  if (jpeg ? source.SaveJpegParts(path, nullptr) != JpegPartsResult::Saved
           : source.SaveToFile(path, false) != SaveResult::Saved)
    return nullptr;
  return cache.OpenFile(path).file;
}

// The names a file stores by its bytes, each with its size.
std::string StoredNames(const std::string& path) {
  // The directory is parsed by the test's own reader and not by TPFile, so an entry the opener
  // might pass over still shows. Each stream gives "name=size" and a space, also after the last
  // one, which the expected texts repeat; "unreadable" matches none of them.
  const std::optional<testing::StoredDirectory> stored = testing::ReadStoredDirectory(ReadAll(path));
  if (!stored) return "unreadable";
  std::string names;
  for (const testing::StoredStream& s : stored->streams) names += s.name + "=" + std::to_string(s.size) + " ";
  return names;
}

// Every writer leaves out a stream moved aside for a save (":" in front) and a stream that was only
// opened, never written; a name with "*" stays listed without its bytes where the layout lists it.
TEST_F(CarrierTest, NoWriterStoresAMovedAsideOrAnEmptyStream) {
  struct Writer {
    const char* name;
    const char* target;
    std::function<bool(TFileM&, TPFile&, const std::string&)> save;
    const char* stored;
  };
  // The starred name is listed with size 0 in a plain file and is missing in a JPEG parts file;
  // neither holds its bytes.
  const char* const kFileNames = "/=5004 Board/A!0=70000 KRExeConfig.dat=3 cache*1=0 ";
  const char* const kJpegNames = "/=5004 Board/A!0=70000 KRExeConfig.dat=3 ";
  const Writer writers[] = {
      {"file", "doc.krb",
       [](TFileM&, TPFile& f, const std::string& p) { return f.SaveToFile(p, false) == SaveResult::Saved; },
       kFileNames},
      {"jpeg parts", "doc.jpg",
       [](TFileM&, TPFile& f, const std::string& p) {
         return f.SaveJpegParts(p, nullptr) == JpegPartsResult::Saved;
       },
       kJpegNames},
      {"in place", "doc.krb",
       [](TFileM& c, TPFile& f, const std::string& p) {
         auto own = OpenedFrom(c, f, p, false);
         // The streams to be left out are put in again here, since the file `own` was opened from
         // does not have them. The && stops before `own` is used when it is null. In the comma
         // chain the temporary TVFile only enters its name, and the save's result is the value.
         return own && (Put(*own, ":Board/A!0", "raw"), TVFile(own.get(), "Board/B!0"),
                        own->FastSave() == SaveResult::Saved);
       },
       kFileNames},
      {"jpeg parts in place", "doc.jpg",
       [](TFileM& c, TPFile& f, const std::string& p) {
         auto own = OpenedFrom(c, f, p, true);
         return own && (Put(*own, ":Board/A!0", "raw"), TVFile(own.get(), "Board/B!0"),
                        own->FastSaveJpegParts(nullptr) == JpegPartsResult::Saved);
       },
       kJpegNames},
  };
  for (const Writer& w : writers) {
    // Each writer gets a fresh container, so nothing an earlier save did to one can affect the
    // next.
    auto doc = Document(streams);
    Put(*doc, ":Board/A!0", "the picture moved aside");
    Put(*doc, "cache*1", "temporary");
    TVFile(doc.get(), "Board/B!0");  // opened only
    ASSERT_TRUE(w.save(cache, *doc, dir / w.target)) << w.name;
    EXPECT_EQ(StoredNames(dir / w.target), w.stored) << w.name;
    // Two writers share each target name, so without this the later one would save over the
    // earlier one's file.
    std::filesystem::remove(dir / w.target);
  }
}

// The memory image a journal or a peer receives holds the same streams as a file.
TEST_F(CarrierTest, TheMemoryImageStoresNoMovedAsideOrEmptyStream) {
  auto doc = Document(streams);
  Put(*doc, ":Board/A!0", "the picture moved aside");
  TVFile(doc.get(), "Board/B!0");
  std::vector<uint8_t> image;
  VectorSink sink(image);
  ASSERT_TRUE(doc->SaveToStream(sink, {}));
  // The image is written out unchanged because StoredNames reads from a path; this also shows that
  // the image is a complete container file.
  WriteAll(dir / "image.krb", image);
  EXPECT_EQ(StoredNames(dir / "image.krb"), "/=5004 Board/A!0=70000 KRExeConfig.dat=3 ");
}

// Saving in place over and over: an unchanged container leaves its file as it is, and one stream
// changed before every save does not make the file climb by a directory each time.
TEST_F(CarrierTest, InPlaceSavesDoNotGrowTheFile) {
  for (const bool jpeg : {false, true}) {
    SCOPED_TRACE(jpeg ? "jpeg parts" : "plain");
    const std::string path = dir / (jpeg ? "doc.jpg" : "doc.krb");
    auto doc = Document(streams);
    auto own = OpenedFrom(cache, *doc, path, jpeg);
    ASSERT_TRUE(own);
    const auto save = [&] {
      return jpeg ? own->FastSaveJpegParts(nullptr) == JpegPartsResult::Saved
                  : own->FastSave() == SaveResult::Saved;
    };
    ASSERT_TRUE(save());
    // The snapshot is taken after one in-place save, since that first one may still change the
    // file the full save wrote. From here on, saves without an edit must leave the same bytes.
    const std::vector<uint8_t> saved = ReadAll(path);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(save());
    EXPECT_TRUE(ReadAll(path) == saved) << "an unchanged container changed its file";
    std::vector<uintmax_t> sizes;
    for (int i = 0; i < 8; ++i) {
      // "settings 0" to "settings 7" are all 10 bytes long, so any steady growth comes from the
      // way of saving and not from the content.
      Put(*own, "KRExeConfig.dat", "settings " + std::to_string(i));
      ASSERT_TRUE(save());
      sizes.push_back(std::filesystem::file_size(path));
    }
    // The comparison starts from the second save, because the first edit may add to the file once.
    // By the eighth save the size must be no larger than that.
    EXPECT_LE(sizes.back(), sizes[1]) << "a changed stream made the file climb";
    own.reset();
    auto again = cache.OpenFile(path).file;
    EXPECT_EQ(Read(*again, "KRExeConfig.dat"), "settings 7");
    EXPECT_EQ(Read(*again, "Board/A!0"), streams[1].second);
  }
}

// A runtime program of `size` bytes in the program folder.
void WriteRuntime(const std::string& path, size_t size) {
  // Stands in for a real program. The pattern i * 7 modulo 256 is only filler that differs from
  // byte to byte.
  std::vector<uint8_t> program(size);
  for (size_t i = 0; i < size; ++i) program[i] = static_cast<uint8_t>(i * 7);
  WriteAll(path, program);
}

// The marker follows the program, after 64 bytes of padding when the program's size modulo 16384
// is above 16319. Size 49112 leaves 16344, so the marker moves to 49176; size 49087 leaves exactly
// 16319 and 1000 leaves 1000, so both get none.
TEST_F(CarrierTest, SelfRunningProgramPadsBeforeABoundaryAndOpens) {
  struct Case {
    size_t runtimeSize;
    bool RunOnly;
    int64_t expectMarkerAt;
  };
  for (const Case& c : {Case{16384 * 3 - 40, false, 16384 * 3 - 40 + 64},
                        Case{16384 * 3 - 65, true, 16384 * 3 - 65}, Case{1000, false, 1000}}) {
    shell.folder = dir.path();
    // Only the runtime the case needs is in the folder, so picking the wrong one could not find
    // its program. Bit 27 of the document flags, set below, selects "KRPlayer".
    WriteRuntime(dir / (c.RunOnly ? "KRPlayer" : "QuilloryPro"), c.runtimeSize);
    auto doc = Document(streams);
    if (c.RunOnly) doc->header.documentFlags |= 1u << 27;
    ASSERT_EQ(doc->SaveSelfRunning(dir / "board.exe", nullptr), SelfRunningResult::Saved);
    const std::vector<uint8_t> bytes = ReadAll(dir / "board.exe");
    const std::vector<uint8_t> marker = TPFile::SelfRunningMarker();
    ASSERT_GE(bytes.size(), static_cast<size_t>(c.expectMarkerAt) + 40);
    EXPECT_TRUE(std::equal(marker.begin(), marker.end(), bytes.begin() + c.expectMarkerAt)) << c.runtimeSize;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "board.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    auto opened = cache.OpenFile(dir / "board.exe").file;
    ASSERT_FALSE(opened->fileName.empty());
    // The opener must find the marker at the same place, both with and without padding.
    EXPECT_EQ(opened->markerOffset, c.expectMarkerAt);
    ExpectStreams(*opened, streams);
    // Both names are removed whichever was written; removing a missing file is no error. A
    // leftover would let the next case find the wrong runtime.
    std::filesystem::remove(dir / "QuilloryPro");
    std::filesystem::remove(dir / "KRPlayer");
  }
}

// A board opened from its self-running program is saved over that program: the new program takes the
// name (the open container does not hold it against its own save), and the container goes on reading
// what it opened.
TEST_F(CarrierTest, ASelfRunningProgramIsSavedOverItsOwnFile) {
  shell.folder = dir.path();
  WriteRuntime(dir / "QuilloryPro", 30000);
  ASSERT_EQ(Document(streams)->SaveSelfRunning(dir / "board.exe", nullptr), SelfRunningResult::Saved);
  auto own = cache.OpenFile(dir / "board.exe").file;
  ASSERT_FALSE(own->fileName.empty());
  Put(*own, "Board/A!0", "edited");
  // `own` still has board.exe open here, and part of its streams can only come from the old file,
  // so the save reads from the file it is about to replace.
  ASSERT_EQ(own->SaveSelfRunning(dir / "board.exe", nullptr), SelfRunningResult::Saved);
  EXPECT_EQ(Read(*own, "Board/A!0"), "edited");
  // This stream was not edited, so it shows that `own` can still read its base content after the
  // name has passed to the new file.
  EXPECT_EQ(Read(*own, "/"), streams[0].second);
  EXPECT_EQ(testing::FileNames(dir), (std::vector<std::string>{"QuilloryPro", "board.exe"}));
  EXPECT_TRUE(ui.boxes.empty());
  own.reset();
  auto opened = cache.OpenFile(dir / "board.exe").file;
  ASSERT_FALSE(opened->fileName.empty());
  ExpectStreams(*opened, {{"/", streams[0].second}, {"Board/A!0", "edited"}, {"KRExeConfig.dat", "cfg"}});
}

// Every writer of a whole board file, with the name of the file it writes.
struct Writer {
  const char* name;
  const char* target;
  std::function<bool(TPFile&, const std::string&)> save;  // true when it saved
  bool program;                                           // a self-running program
};

// The list is built once and shared by the tests that must hold for all the full-file writers. A
// new writer added here is covered by both of them; targets may repeat because those tests remove
// the file after each round.
const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"file", "other.krb",
       [](TPFile& f, const std::string& p) { return f.SaveToFile(p, false) == SaveResult::Saved; }, false},
      {"file kept", "other.krb",
       [](TPFile& f, const std::string& p) { return f.SaveToFile(p, true) == SaveResult::Saved; }, false},
      {"jpeg parts", "other.jpg",
       [](TPFile& f, const std::string& p) { return f.SaveJpegParts(p, nullptr) == JpegPartsResult::Saved; },
       false},
      {"older jpeg parts", "other.jpg",
       [](TPFile& f, const std::string& p) {
         return f.SaveJpegParts570(p, nullptr) == JpegPartsResult::Saved;
       },
       false},
      {"self-running", "other.exe",
       [](TPFile& f, const std::string& p) {
         return f.SaveSelfRunning(p, nullptr) == SelfRunningResult::Saved;
       },
       true},
  };
  return writers;
}

TEST_F(CarrierTest, EverySaveOntoAnotherFileReplacesItWholeOrNotAtAll) {
  shell.folder = dir.path();
  WriteRuntime(dir / "QuilloryPro", 30000);
  const std::vector<uint8_t> precious(3000, 'p');
  for (const Writer& w : Writers()) {
    const std::string target = dir / w.target;
    WriteAll(target, precious);
    ::chmod(target.c_str(), 0640);
    // The container and its 75007 stream bytes are made before the limit, so only the save itself
    // can fail. 20000 is below both that size and the 30000 bytes of the runtime, so every writer
    // runs into it.
    auto doc = Document(streams);
    {
      testing::FileSizeLimit limit(20000);  // every file written stops after 20000 bytes
      EXPECT_FALSE(w.save(*doc, target)) << w.name;
    }
    EXPECT_EQ(ReadAll(target), precious) << w.name;
    EXPECT_EQ(testing::FileNames(dir), (std::vector<std::string>{"QuilloryPro", w.target})) << w.name;
    // The same container is saved again once the limit is gone, which shows that a failed save
    // leaves it usable.
    ASSERT_TRUE(w.save(*doc, target)) << w.name;
    EXPECT_EQ(testing::FileNames(dir), (std::vector<std::string>{"QuilloryPro", w.target})) << w.name;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // A program gets the execute bits on top of the old mode: 0640 | 0111 = 0751.
    EXPECT_EQ(st.st_mode & 0777, w.program ? 0751u : 0640u) << w.name << ": the old file's mode";
    // Lets go of the saved container before the file is opened again, since a writer may leave it
    // bound to the new file.
    doc.reset();
    auto opened = cache.OpenFile(target).file;
    ASSERT_FALSE(opened->fileName.empty()) << w.name;
    ExpectStreams(*opened, streams);
    opened.reset();
    std::filesystem::remove(target);
  }
}

// The header of a board with a password holds it in clear: every writer makes the file its owner's
// alone, whatever the umask or an old file allowed, and a symbolic link in its place is replaced by the
// file, never followed, so that the file it names stays as it was.
TEST_F(CarrierTest, ABoardWithAPasswordIsSavedForItsOwnerAlone) {
  shell.folder = dir.path();
  WriteRuntime(dir / "QuilloryPro", 30000);
  const std::vector<uint8_t> elsewhere(100, 'e');
  WriteAll(dir / "elsewhere", elsewhere);
  ::chmod((dir / "elsewhere").c_str(), 0644);
  enum class Before { Nothing, File, Link };
  for (const Writer& w : Writers()) {
    // The three starting states test different risks: a mode left to the umask, a mode taken over
    // from the old 0664 file, and a write that goes through the link into "elsewhere".
    for (const Before before : {Before::Nothing, Before::File, Before::Link}) {
      const std::string target = dir / w.target;
      const std::string label = std::string(w.name) + " " + std::to_string(static_cast<int>(before));
      if (before == Before::File) {
        WriteAll(target, {1, 2, 3});
        ::chmod(target.c_str(), 0664);
      }
      if (before == Before::Link) std::filesystem::create_symlink(dir / "elsewhere", target);
      auto doc = Document(streams);
      std::strcpy(doc->header.password, "secret");
      ASSERT_TRUE(w.save(*doc, target)) << label;
      struct stat st {};
      // lstat looks at the name itself; stat would follow a link left in place and report a
      // regular file all the same.
      ASSERT_EQ(::lstat(target.c_str(), &st), 0) << label;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << label;
      // The mask 07777 also covers the set-id and sticky bits, so nothing beyond the owner's own
      // bits may be set.
      EXPECT_EQ(st.st_mode & 07777, w.program ? 0700u : 0600u) << label;
      EXPECT_EQ(ReadAll(dir / "elsewhere"), elsewhere) << label;
      ASSERT_EQ(::stat((dir / "elsewhere").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u) << label;
      doc.reset();
      auto opened = cache.OpenFile(target).file;
      ASSERT_FALSE(opened->fileName.empty()) << label;
      EXPECT_STREQ(opened->header.password, "secret") << label;
      ExpectStreams(*opened, streams);
      opened.reset();
      std::filesystem::remove(target);
    }
  }
}

TEST_F(CarrierTest, ATargetThatAnotherOpenHoldsIsNotReplaced) {
  auto doc = Document(streams);
  WriteAll(dir / "held.jpg", {1, 2, 3});
  // The holder shares the file for reading only, which rules out a writer; it must stay in scope
  // until the save has been tried.
  const platform::UniqueFd holder =
      platform::OpenShared(dir / "held.jpg", platform::FileAccess::Read, platform::FileShare::Read,
                           platform::FileCreate::OpenExisting);
  ASSERT_TRUE(holder.valid());
  EXPECT_EQ(doc->SaveToFile(dir / "held.jpg", false), SaveResult::CannotWrite);
  EXPECT_EQ(ReadAll(dir / "held.jpg"), (std::vector<uint8_t>{1, 2, 3}));
  // Unlike the in-place JPEG save, SaveToFile tells this failure itself, so a message box is
  // expected here.
  EXPECT_EQ(ui.boxes.back().text, "ﾌｧｲﾙ " + (dir / "held.jpg") + " が開けません。");
}

TEST_F(CarrierTest, SelfRunningProgramMadeFromTheRealProgramOpens) {
  // The path comes from the build, so this test needs the program to be built first. Its folder
  // serves as the program folder.
  const std::string program = QUILLORY_PRO_PATH;
  shell.folder = std::filesystem::path(program).parent_path().string();
  auto doc = Document(streams);
  ASSERT_EQ(doc->SaveSelfRunning(dir / "real.exe", nullptr), SelfRunningResult::Saved);
  auto opened = cache.OpenFile(dir / "real.exe").file;
  ASSERT_FALSE(opened->fileName.empty());
  // The same padding rule as for the made-up runtimes, worked out from the real program's size
  // because that changes with each build.
  EXPECT_EQ(opened->markerOffset, static_cast<int32_t>(std::filesystem::file_size(program)) +
                                      (std::filesystem::file_size(program) % 16384 > 16319 ? 64 : 0));
  ExpectStreams(*opened, streams);

  // The copy's icon block now shows the document: its small icon from the header, and the board-sized
  // one rendered on the background colour.
  const std::vector<uint8_t> bytes = ReadAll(dir / "real.exe");
  const int32_t colourTable = opened->programInfo.iconOffset;
  // The 40-byte bitmap header lies just before the colour table, so a smaller offset would make
  // the read below start before the file's first byte.
  ASSERT_GT(colourTable, 40);
  int32_t smallHeader[3];
  std::memcpy(smallHeader, bytes.data() + colourTable - 40, sizeof smallHeader);
  EXPECT_EQ(smallHeader[0], 40);
  EXPECT_EQ(smallHeader[1], 32);
  // An icon's bitmap header counts the colour rows and the mask rows together, so a picture 32
  // high is stored as 64.
  EXPECT_EQ(smallHeader[2], 64);
  EXPECT_EQ(
      std::memcmp(bytes.data() + colourTable, reinterpret_cast<const uint8_t*>(&doc->header) + 62, 2176), 0);
  // The larger icon follows the small one's 2176 bytes with a 40-byte header of its own, and its
  // first pixel comes next. It must be the background colour with full alpha; memcpy is used
  // because the offset need not be aligned.
  uint32_t firstPixel = 0;
  std::memcpy(&firstPixel, bytes.data() + colourTable + 2176 + 40, 4);
  EXPECT_EQ(firstPixel, 0xFF000000 | doc->header.backgroundColor);
}

}  // namespace
}  // namespace quillory::carrier_test
