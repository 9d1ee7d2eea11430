// The server record against the fixtures that make_records.py writes from the layout table, and the
// sharing information file on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "net/Netf.h"
#include "net/Serverrecord.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::serverrecord_test {
namespace {

namespace fs = std::filesystem;

// A missing fixture fails the test here with its name, but the helper still returns an empty
// vector, so callers must cope with zero bytes.
std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/net/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An absent file gives an empty vector and no failure of its own; the comparison with the expected
// bytes is what then fails.
std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is closed when the function returns, so the bytes are on disk before the code under
// test opens the path.
void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The record of the fixture, made through the filler.
NetServerRecord FixtureRecord() {
  // The fields set after the filler change bytes the checksum covers, so UpdateChecksum has to
  // stay the last step; a field set after it would leave a record that ChecksumValid refuses.
  NetServerRecord record;
  FillServerRecord(record, {"192.168.1.23", "教室のボード", "理科室 Ａ", true});
  record.SetInt(serverrecord::kWidth, 1920);
  record.SetInt(serverrecord::kHeight, 1080);
  // From the lowest byte up the value holds C0, A8, 01, 17, which are 192, 168, 1 and 23.
  record.SetAddress(0x1701A8C0);  // 192.168.1.23 in network order
  record.SetInt(serverrecord::kPort, 55089);
  record.UpdateChecksum();
  return record;
}

// Owns one fresh folder for a test and deletes it with all its contents at the end of the scope,
// also when an ASSERT leaves the test early.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/quillory-krn-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

TEST(ServerrecordTest, FillerWritesTheFixtureByteForByte) {
  const std::vector<uint8_t> expected = Fixture("record.bin");
  const NetServerRecord record = FixtureRecord();
  // The three-iterator std::equal below reads as many record bytes as the fixture has, so the
  // sizes must agree before it runs.
  ASSERT_EQ(expected.size(), kServerRecordSize);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record.bytes.begin()));
  EXPECT_EQ(record.HostNameUtf8(), "教室のボード");
  EXPECT_EQ(record.LinkName(), "理科室 Ａ");
  EXPECT_TRUE(record.ChecksumValid());
}

// Samples five offsets from byte 0 to byte 1031. Each round starts from a new record, so exactly
// one byte differs, and XOR with 0x80 changes that byte whatever its value was.
TEST(ServerrecordTest, EveryChangedByteFailsTheChecksum) {
  for (const size_t offset : {size_t{0}, size_t{4}, size_t{300}, size_t{473}, size_t{1031}}) {
    NetServerRecord record = FixtureRecord();
    record.bytes[offset] ^= 0x80;
    EXPECT_FALSE(record.ChecksumValid()) << offset;
  }
}

// Both fields hold 64 bytes, and a character that doesn't fit whole is dropped. The link name
// counts in UTF-8: 63 + 2 for "é" is 65, so 63 stay; 62 + 2 fits exactly; 62 + 3 for "教" is 65, so
// 62 stay. The host name is stored with two bytes for "教" and one for "ｱ", as in Shift_JIS: 63 + 2
// leaves 63, 62 + 2 gives 64, and 62 + 1 + 2 leaves 63.
TEST(ServerrecordTest, TextsAreCutAtACharacterBoundary) {
  struct Case {
    std::string link;
    std::string host;
    size_t linkBytes;
    size_t hostBytes;
  } cases[] = {
      {std::string(63, 'a') + "é", std::string(63, 'h') + "教", 63, 63},
      {std::string(62, 'a') + "é", std::string(62, 'h') + "教", 64, 64},
      {std::string(62, 'a') + "教x", std::string(62, 'h') + "ｱ教", 62, 63},
  };
  for (const Case& c : cases) {
    NetServerRecord record;
    // The filler takes the host before the link, the reverse of the order in Case. The last
    // argument is false here, which is what puts 'H' in the mode byte checked below.
    FillServerRecord(record, {"10.0.0.1", c.host, c.link, false});
    EXPECT_EQ(record.LinkName().size(), c.linkBytes) << c.link;
    EXPECT_EQ(record.LinkName(), c.link.substr(0, c.linkBytes));
    // Measures the raw stored bytes; HostNameUtf8 would give the length after conversion, where
    // "教" counts three.
    EXPECT_EQ(record.Text(serverrecord::kHostName, serverrecord::kHostNameSize).size(), c.hostBytes);
    EXPECT_EQ(record.bytes[serverrecord::kMode], 'H');
  }
}

// With 'x' in every byte there is no terminating zero, so a reader that looked only for one would
// run on into the next field. The field size has to end the text.
TEST(ServerrecordTest, ATextFillingItsFieldIsReadWithinIt) {
  NetServerRecord record;
  std::fill(record.bytes.begin(), record.bytes.end(), 'x');
  EXPECT_EQ(record.AddressText().size(), serverrecord::kAddressTextSize);
  EXPECT_EQ(record.LinkName().size(), serverrecord::kLinkNameSize);
}

TEST(ServerrecordTest, FileBytesAreTheFixtureAndTheScrambleUndoesItself) {
  const NetServerRecord record = FixtureRecord();
  const auto bytes = ShareInfoBytes(record);
  const std::vector<uint8_t> expected = Fixture("share.krn");
  // The four-iterator form also compares the lengths, so a file image longer or shorter than the
  // fixture fails.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin(), bytes.end()));
  NetServerRecord twice = record;
  twice.Scramble();
  // Without this check a Scramble that did nothing would pass the comparison after the second
  // call.
  EXPECT_NE(twice, record);
  twice.Scramble();
  EXPECT_EQ(twice, record);
}

// Each refused file made here differs from a good one in a single respect, so a refusal can be
// traced to its reason: the link points to a valid copy, and the longer file is the valid fixture
// plus one zero byte.
TEST(ServerrecordTest, ReaderAcceptsOnlyAValidRegularFileOfItsSize) {
  TempFolder folder;
  fs::copy_file(std::string(QUILLORY_FIXTURES) + "/net/share.krn", folder.path / "link-target.krn");
  fs::create_symlink(folder.path / "link-target.krn", folder.path / "link.krn");
  fs::create_directory(folder.path / "folder.krn");
  std::vector<uint8_t> longer = Fixture("share.krn");
  longer.push_back(0);
  WriteBytes(folder.path / "longer.krn", longer);
  const std::string fixtures = std::string(QUILLORY_FIXTURES) + "/net/";
  const struct {
    std::string path;
    bool accepted;
  } cases[] = {
      {fixtures + "share.krn", true},
      {fixtures + "share_changed.krn", false},
      {fixtures + "share_badsum.krn", false},
      {fixtures + "share_short.krn", false},
      {(folder.path / "longer.krn").string(), false},
      {(folder.path / "link.krn").string(), false},
      {(folder.path / "folder.krn").string(), false},
      {(folder.path / "absent.krn").string(), false},
  };
  for (const auto& c : cases) {
    NetServerRecord record;
    EXPECT_EQ(ReadShareInfo(c.path, record), c.accepted) << c.path;
    // The record is compared only after an accepted read; what a refused read leaves in it is not
    // part of this test.
    if (c.accepted) {
      EXPECT_EQ(record, FixtureRecord());
    }
  }
}

// Only a dot inside the last path component starts an extension. The dot in "a.b" belongs to a
// folder, so "board" just gains ".krn", and the leading dot of ".hidden" is part of the name. With
// no document path the result is the bare ".krn" in the data folder.
TEST(ServerrecordTest, TheFileSitsBesideTheDocument) {
  EXPECT_EQ(ShareInfoPath("/home/u/授業/理科.krb", "/data"), "/home/u/授業/理科.krn");
  EXPECT_EQ(ShareInfoPath("/home/u/a.b/board", "/data"), "/home/u/a.b/board.krn");
  EXPECT_EQ(ShareInfoPath("/home/u/.hidden", "/data"), "/home/u/.hidden.krn");
  EXPECT_EQ(ShareInfoPath("", "/data"), "/data/.krn");
}

// --- The form's own file ---

TEST(ShareinfoFileTest, CreatedWhenAbsentThenRemovedWhenSharingStops) {
  TempFolder folder;
  TNetF net;
  net.GlobalRecord = FixtureRecord();
  const std::string path = (folder.path / "board.krn").string();
  net.WriteShareInfoFile(path);
  ASSERT_TRUE(net.HoldsShareInfoFile());
  const std::vector<uint8_t> expected = Fixture("share.krn");
  EXPECT_EQ(FileBytes(path), expected);
  EXPECT_TRUE(net.ReadShareInfoFile(path));
  EXPECT_EQ(net.GlobalRecord, FixtureRecord());
  // Listening starts on another port: the held file gets the final record.
  net.GlobalRecord.SetInt(serverrecord::kPort, 55188);
  // The port changed after the last checksum; without a new one the joining side would refuse the
  // rewritten file.
  net.GlobalRecord.UpdateChecksum();
  // Takes no path: it writes to the file that WriteShareInfoFile created and still holds.
  net.RewriteShareInfoFile();
  // A second form with a record of its own, so port 55188 can only have come from the file.
  TNetF joining;
  EXPECT_TRUE(joining.ReadShareInfoFile(path));
  EXPECT_EQ(joining.GlobalRecord.Port(), 55188);
  EXPECT_EQ(joining.JoinPath(), path);
  net.RemoveShareInfoFile();
  EXPECT_FALSE(fs::exists(path));
}

TEST(ShareinfoFileTest, APresentFileOrLinkIsKeptAndNothingIsWritten) {
  TempFolder folder;
  const std::vector<uint8_t> other(2072, 0x5A);
  WriteBytes(folder.path / "present.krn", other);
  WriteBytes(folder.path / "target", other);
  fs::create_symlink(folder.path / "target", folder.path / "link.krn");
  // A link without a target looks absent to a check that follows links, yet creating a file
  // through it would make the target appear.
  fs::create_symlink(folder.path / "missing-target", folder.path / "dangling.krn");
  for (const char* name : {"present.krn", "link.krn", "dangling.krn"}) {
    TNetF net;
    net.GlobalRecord = FixtureRecord();
    const std::string path = (folder.path / name).string();
    net.WriteShareInfoFile(path);
    EXPECT_FALSE(net.HoldsShareInfoFile()) << name;
    // The form holds no file at this point, so removal must leave the path alone, although the
    // form was given it just before.
    net.RemoveShareInfoFile();
    // Nothing that was there before is deleted or written through.
    EXPECT_TRUE(fs::is_symlink(path) || FileBytes(path) == other) << name;
  }
  // For the links the loop proves only that the link itself is still there; a write through it
  // would show here or in the missing target below.
  EXPECT_EQ(FileBytes(folder.path / "target"), other);
  EXPECT_FALSE(fs::exists(folder.path / "missing-target"));
}

TEST(ShareinfoFileTest, SettingOffWritesNoFile) {
  TempFolder folder;
  TNetF net;
  // The setting is changed after construction and still counts, because it matters when the file
  // is asked for.
  net.WriteShareInfo = false;
  net.WriteShareInfoFile((folder.path / "board.krn").string());
  EXPECT_FALSE(fs::exists(folder.path / "board.krn"));
}

TEST(ShareinfoFileTest, SaveAsMovesTheFileAndAFailedMoveKeepsTheOld) {
  TempFolder folder;
  testing::RecordingRun run;
  TNetF net;
  net.GlobalRecord = FixtureRecord();
  const fs::path first = folder.path / "first.krn";
  net.WriteShareInfoFile(first.string());
  // Takes the new document path, ending in .krb, and works out the .krn beside it; the held file
  // moves there with its contents unchanged.
  net.MoveRendezvousFile((folder.path / "second.krb").string());
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(FileBytes(folder.path / "second.krn"), Fixture("share.krn"));
  EXPECT_EQ(net.OwnShareInfoPath(), (folder.path / "second.krn").string());
  EXPECT_TRUE(run.lines.empty());

  // A file at the new place is never overwritten: the move fails and the old file stays ours.
  const std::vector<uint8_t> other(10, 1);
  WriteBytes(folder.path / "third.krn", other);
  net.MoveRendezvousFile((folder.path / "third.krb").string());
  EXPECT_EQ(FileBytes(folder.path / "third.krn"), other);
  EXPECT_TRUE(fs::exists(folder.path / "second.krn"));
  // The message is read by index next, so the test must stop here if none was recorded. Exactly
  // one is expected, since the successful move reported nothing.
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0], "ﾌｧｲﾙの書き込みに失敗しました。" + (folder.path / "third.krn").string());
  // Removing second.krn after the failed move shows that the form still counts it as its own.
  net.RemoveShareInfoFile();
  EXPECT_FALSE(fs::exists(folder.path / "second.krn"));
}

// The board window's data folder, as the start of sharing reads it.
class DataFolderShell final : public NullShellServices {
 public:
  explicit DataFolderShell(std::string folder) : folder_(std::move(folder)) {}
  std::string DataFolder() override { return folder_; }

 private:
  std::string folder_;
};

// A board without a file of its own that serves from the start writes the data folder's file, where a
// board started the same way looks for it, never one in whatever folder the process runs in.
TEST(ShareinfoFileTest, ABoardWithoutAFileServesThroughTheDataFoldersFile) {
  TempFolder folder;
  DataFolderShell shell(folder.path.string());
  // Start asks the shell for the data folder, so the slot is filled first. Locals go in reverse
  // order: the form, then this registration, then the shell it points to, then the folder.
  const platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  TNetF net;
  // Must be set before Start, which decides there whether to serve and so whether to write the
  // file.
  net.ServeAtStart = true;
  net.Start(nullptr, "", false);
  EXPECT_TRUE(net.HoldsShareInfoFile());
  EXPECT_EQ(net.OwnShareInfoPath(), (folder.path / ".krn").string());
  EXPECT_TRUE(fs::exists(folder.path / ".krn"));
}

}  // namespace
}  // namespace quillory::serverrecord_test
