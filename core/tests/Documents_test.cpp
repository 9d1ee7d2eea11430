// The document files in tests/fixtures/documents, laid out by hand by make_documents.py: each carrier
// opens and holds the streams the script put there, old names come out in UTF-8, and the header of a new
// container matches a byte table spelled out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/Filem.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Pfile.h"
#include "core/tests/Containertest.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::documents_test {
namespace {

using testing::ReadAll;
using testing::TempDir;

std::string Fixture(const std::string& name) { return std::string(QUILLORY_FIXTURES) + "/documents/" + name; }

std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> out;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// The streams of the small board every carrier holds, besides "/".
std::map<std::string, std::string> SmallBoardStreams(const std::string& carrier) {
  static constexpr char kPhoto[] = "\xFF\xD8photo page 0\xFF\xFF\0\xFF end";
  return {{"Board/Photo!0", std::string(kPhoto, sizeof kPhoto - 1)},
          {"KRExeConfig.dat", "config of " + carrier}};
}

struct CarrierCase {
  const char* file;
  int32_t version;
  const char* signature;
  int64_t headerAt;  // where the container's header stands in the file; -1: packed, not in place
  std::string memo;  // the memo of the board in the "/" stream
  std::map<std::string, std::string> extra;  // streams besides the small board's
};

void PrintTo(const CarrierCase& c, std::ostream* os) { *os << c.file; }

// The file name without its extension: "parts571".
std::string Stem(const std::string& file) { return file.substr(0, file.find('.')); }

std::string CaseName(const ::testing::TestParamInfo<CarrierCase>& info) { return Stem(info.param.file); }

class DocumentFixtureTest : public ::testing::TestWithParam<CarrierCase> {
 protected:
  // Opens a copy of the fixture, so that nothing the container does can touch the committed file.
  std::unique_ptr<TPFile> OpenCopy(const std::string& name) {
    std::filesystem::copy_file(Fixture(name), dir / name);
    OpenResult opened = cache.OpenFile(dir / name);
    openError = opened.error;
    return std::move(opened.file);
  }

  testing::RecordingUiHost ui;
  TempDir dir;
  TFileM cache{16 << 20};
  OpenError openError = OpenError::None;  // of the last OpenCopy
};

TEST_P(DocumentFixtureTest, OpensWithTheStreamsTheScriptPutThere) {
  const CarrierCase& c = GetParam();
  auto file = OpenCopy(c.file);
  ASSERT_FALSE(file->fileName.empty());
  EXPECT_EQ(openError, OpenError::None);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(file->version, c.version);
  EXPECT_EQ(std::string(file->header.signature, 16), c.signature);

  std::map<std::string, std::string> streams = testing::StreamContents(*file);
  ASSERT_EQ(streams.count("/"), 1u);
  const std::string tree = streams["/"];
  streams.erase("/");
  std::map<std::string, std::string> expected = SmallBoardStreams(Stem(c.file));
  expected.insert(c.extra.begin(), c.extra.end());
  EXPECT_EQ(streams, expected);
  // The tree: the table size 2, then the root's record, named "Board", with this carrier's memo.
  EXPECT_EQ(tree.substr(0, 13), std::string("\x02\0\0\0\x05\0\0\0Board", 13));
  EXPECT_NE(tree.find(c.memo), std::string::npos) << c.memo;
}

TEST_P(DocumentFixtureTest, KeepsTheHeaderAsStored) {
  const CarrierCase& c = GetParam();
  auto file = OpenCopy(c.file);
  ASSERT_FALSE(file->fileName.empty());
  // Every carrier's header holds the same icon and settings as the plain file's; only the signature and
  // the directory position differ.
  const std::vector<uint8_t> plain = ReadAll(Fixture("plain.bhn"));
  const auto* header = reinterpret_cast<const uint8_t*>(&file->header);
  EXPECT_EQ(std::memcmp(header, plain.data(), 2254), 0);
  EXPECT_EQ(std::memcmp(header + 2280, plain.data() + 2280, 4096 - 2280), 0);
  if (c.headerAt >= 0) {
    const std::vector<uint8_t> bytes = ReadAll(Fixture(c.file));
    EXPECT_EQ(std::memcmp(header, bytes.data() + c.headerAt, 4096), 0);
  }
}

const CarrierCase kCarriers[] = {
    {"plain.bhn", 1000, "Lumetrixa 021000", 0, "plain", {{"a*b", "kept: star inside"}}},
    {"parts571.jpg", 1211, "Lumetrixa 021211", 0x10000, "JPEG parts 5.71", {}},
    {"parts570.jpg", 1000, "Lumetrixa 021000", -1, "JPEG parts 5.70", {}},
    // Saves wrote the current layout under whatever name was typed into their dialog.
    {"jpegparts.bhn", 1211, "Lumetrixa 021211", 0x10000, "JPEG parts under .bhn", {}},
    {"selfrun.exe", 1000, "Lumetrixa 021000", 3064, "self-running", {}},
};

INSTANTIATE_TEST_SUITE_P(Carriers, DocumentFixtureTest, ::testing::ValuesIn(kCarriers), CaseName);

TEST_F(DocumentFixtureTest, PlainHeaderFieldsStandAtTheirOffsets) {
  auto file = OpenCopy("plain.bhn");
  ASSERT_FALSE(file->fileName.empty());
  EXPECT_EQ(file->header.backgroundColor, 0x00336699u);
  EXPECT_EQ(file->header.documentFlags, 0x00000010u);
  EXPECT_EQ(file->header.documentSettings, 0x804D0005u);
  EXPECT_EQ(file->header.textSize, 3);
  EXPECT_STREQ(file->header.password, "secret");
  EXPECT_EQ(file->header.directoryOffset, 4096);
}

TEST_F(DocumentFixtureTest, SelfRunningProgramFindsTheMarkerPastItsNearMisses) {
  auto file = OpenCopy("selfrun.exe");
  ASSERT_FALSE(file->fileName.empty());
  EXPECT_TRUE(file->isProgramFile);
  EXPECT_EQ(file->markerOffset, 3000);
  EXPECT_EQ(file->programInfo.iconOffset, 0x1234);
}

// A JPEG parts file whose directory and trailer were overwritten opens as no board, without a box; it
// still shows that it is one, so that whatever reads it as a picture can say so.
TEST_F(DocumentFixtureTest, ADamagedJpegPartsFileOpensAsNoBoardButShowsItIsOne) {
  auto file = OpenCopy("damaged571.jpeg");
  EXPECT_TRUE(file->fileName.empty());
  EXPECT_TRUE(file->StreamNames().empty());
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(HoldsBoardSignature(dir / "damaged571.jpeg"));
}

// The picture in front of both JPEG parts layouts: two 8 x 8 grey blocks, 0x40 and 0xC0.
TEST_F(DocumentFixtureTest, JpegPartsPictureDecodes) {
  for (const char* name : {"parts571.jpg", "parts570.jpg"}) {
    const std::vector<uint8_t> bytes = ReadAll(Fixture(name));
    ASSERT_GT(bytes.size(), 41u);
    int32_t pictureEnd = 0;
    std::memcpy(&pictureEnd, bytes.data() + bytes.size() - 10, 4);
    ASSERT_GT(pictureEnd, 0);
    JpegPicture picture;
    ASSERT_TRUE(DecodeJpeg(bytes.data(), static_cast<size_t>(pictureEnd), picture)) << name;
    ASSERT_EQ(picture.width, 16);
    ASSERT_EQ(picture.height, 8);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(picture.pixels[static_cast<size_t>(y * 16 + x)], x < 8 ? 0xFF404040u : 0xFFC0C0C0u)
            << name << " " << x << "," << y;
    }
  }
}

// Names of versions below 980 are system-code-page bytes or UTF-16; below 800 the first ";" of a name
// becomes "!" and later ones go.
TEST_F(DocumentFixtureTest, OldNamesComeOutInUtf8) {
  struct Case {
    const char* file;
    int32_t version;
    std::map<std::string, std::string> streams;
  };
  const Case cases[] = {
      {"oldnames0799.bhn",
       799,
       {{"plain!0", "plain name"},
        {"図形～!1", "figure"},
        {"ﾒﾓ!2x", "memo with two separators"},
        {"Ünïcode😀!5", "utf-16 name"}}},
      {"oldnames0800.bhn",
       800,
       {{"plain;0", "plain name"},
        {"図形～;1", "figure"},
        {"ﾒﾓ;2;x", "memo with two separators"},
        {"Ünïcode😀;5", "utf-16 name"}}},
  };
  for (const Case& c : cases) {
    auto file = OpenCopy(c.file);
    ASSERT_FALSE(file->fileName.empty()) << c.file;
    EXPECT_EQ(file->version, c.version);
    EXPECT_EQ(testing::StreamContents(*file), c.streams) << c.file;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DocumentFixtureTest, RecordsBoardHoldsItsTwoStreams) {
  auto file = OpenCopy("records.bhn");
  ASSERT_FALSE(file->fileName.empty());
  EXPECT_EQ(file->StreamNames(), (std::vector<std::string>{"/", "Board/Ink!0"}));
}

// The header a save writes for a new container with an icon, byte for byte. The palette, pixels and
// mask come from the picture and the origin marker is this program's own constant; every other byte is
// given here.
TEST(NewContainerHeader, MatchesTheByteTable) {
  testing::RecordingUiHost ui;
  TempDir dir;
  TFileM cache{8 << 20};
  auto file = cache.OpenFile("").file;
  TImg icon(32, 32);
  icon.Fill(0xFF2080C0);
  file->SetHeaderIcon(icon);
  ASSERT_EQ(file->SaveToFile(dir / "new.krb", false), SaveResult::Saved);
  const std::vector<uint8_t> bytes = ReadAll(dir / "new.krb");
  ASSERT_EQ(bytes.size(), 4096u + 4u);

  struct Row {
    size_t offset;
    const char* bytes;
    const char* what;
  };
  const Row rows[] = {
      {0, "0000 0100 0100", "icon directory: reserved, type 1, one image"},
      {6, "20 20 00 00 0000 0000 a8080000 16000000", "icon entry: 32 x 32, 2216 bytes at 22"},
      {22, "28000000 20000000 40000000 0100 0800 00000000 00040000",
       "bitmap header: 40, 32 x 64, 8 bits, 1024"},
      {2254, "4c756d65747269786120 303231303030", "signature \"Lumetrixa 021000\""},
      {2272, "00100000 04000000", "directory at 4096, 4 bytes"},
      {2316, "00000000 ffffff00 00004d80", "flags 0, background white, settings 0x804D0000"},
  };
  // Per byte: its expected value and the row that gives it (none: 0; "free": not compared).
  std::vector<uint8_t> expected(4096, 0);
  std::vector<const char*> from(4096, "zero");
  for (size_t i = 62; i < 2238; ++i) from[i] = "free";    // palette, pixels, mask
  for (size_t i = 2328; i < 2456; ++i) from[i] = "free";  // origin marker
  for (const Row& row : rows) {
    const std::vector<uint8_t> b = Hex(row.bytes);
    for (size_t k = 0; k < b.size(); ++k) {
      expected[row.offset + k] = b[k];
      from[row.offset + k] = row.what;
    }
  }
  for (size_t i = 0; i < 4096; ++i) {
    if (std::strcmp(from[i], "free") != 0) {
      EXPECT_EQ(bytes[i], expected[i]) << "byte " << i << ": " << from[i];
    }
  }
  EXPECT_NE(std::count(bytes.begin() + 2328, bytes.begin() + 2456, 0), 128) << "origin marker";
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4096, bytes.end()), Hex("00000000")) << "no streams";
}

}  // namespace
}  // namespace quillory::documents_test
