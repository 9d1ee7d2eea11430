// The stored settings record: write, read and write again; the fixture files of every version-date
// family of the block (tests/fixtures/settings, laid out by make_fixtures.py from the record tables);
// the bar size, button list and old pen code migrations; damaged and short records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Binio.h"
#include "core/Storedtext.h"
#include "whiteboard/Boardsettings.h"

namespace quillory::settingsrecord_test {
namespace {

constexpr std::pair<int32_t, int32_t> kArea{1024, 768};

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/settings/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Write(BoardSettings& s) {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  WriteSettingsRecord(out, s, nullptr);
  return bytes;
}

SettingsReadResult Read(const std::vector<uint8_t>& bytes, BoardSettings& s, uint64_t from = 0) {
  MemorySource source(bytes);
  ByteReader in(source, from);
  return ReadSettingsRecord(in, s, kArea);
}

// The record of a fixture file, read after its header.
BoardSettings ReadFixture(const std::string& name, SettingsReadResult* result = nullptr) {
  const std::vector<uint8_t> bytes = Fixture(name);
  EXPECT_FALSE(bytes.empty()) << name;
  MemorySource source(bytes);
  ByteReader in(source);
  EXPECT_EQ(ReadStoredText(in), "KRConfigData 1.0") << name;
  BoardSettings s = StandardSettings();
  const SettingsReadResult r = ReadSettingsRecord(in, s, kArea);
  if (result != nullptr) *result = r;
  return s;
}

int32_t StoredInt(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// A record in which every field differs from its default.
BoardSettings EveryField() {
  BoardSettings s = StandardSettings();
  s.WindowMode = 4;
  s.PageBackgroundMode = 3;
  s.StartMode = 1;
  s.ToolbarPosition = 13;
  s.ButtonSizeSetting = 12;
  s.ToolbarDisplayMode = 5;
  s.ToolbarAlpha = 77;
  s.ButtonCount = 3;
  s.ButtonIds[0] = 70, s.ButtonIds[1] = 2, s.ButtonIds[2] = 9, s.ButtonIds[50] = 12345;
  for (size_t row = 0; row < 4; ++row)
    for (size_t c = 0; c < 16; ++c) s.GridTable[row][c] = static_cast<int32_t>(0x1000 * row + c + 1);
  s.GridShown = false;
  s.GridDisplay = true;
  s.GridLevel = 4;
  s.HighResInk = false;
  s.EraserButtonAction = 2;
  s.EraserDuration = 4500;
  s.SwipeEnabled = false;
  s.OperationFlags = 0xBEEF;
  for (size_t t = kFirstSlotTool; t < kPenArraySize; ++t) {
    s.PenKind[t] = static_cast<uint8_t>(t - 4);
    s.PenWidthIndex[t] = static_cast<int32_t>(t % 8);
    s.PenColor[t] = static_cast<int32_t>(0x102030 * t);
    s.PenFlags[t] = static_cast<int32_t>(t * 3);
  }
  s.StartTool = 9;
  s.ReplyAddress = "reply@example.org";
  s.MailAddress = "to@example.org";
  s.MailText = "本文";
  s.MailQuality = 7;
  s.MailKeptValue = 9;
  s.FormatWord = 0x70000 | 0x8001;
  s.MailFileType = 5;
  s.TransparentGif = true;
  s.TransparentPng = false;
  s.FramesPerSecond = 25;
  s.LoopCount = 3;
  s.PartInfoSize = 300 * 65536 + 200;
  s.MessagePanelHeight = 44;
  s.BlockKeptValue = 3;
  s.CameraWords = {1, 2, 3, 4};
  s.SoundFormat = 2;
  s.SlideShow = 0x10005;
  s.WheelMode = 0;
  s.NetStartService = false;
  s.NetConnectAtStart = true;
  s.NetNotListed = s.NetNoBackground = s.NetNoReconnect = s.NetShareFile = true;
  s.NetPorts = {1, 2, 3, 4};
  s.SendPanelOptions = 0x300;
  s.UpdatePause = 60;
  s.RemotePort = 7000;
  s.OptionWord2 = 0x469;
  s.BackgroundInterval = 900;
  s.CheckTimeout = 30;
  s.LinkName = "Room 1";
  s.PageListRect = {5, 6, 7, 8};
  s.PageListZoom = 3;
  s.ViewFractions = {0x1000, 0x2000, 0x3000, 0x4000};
  s.BoardWidth = 1920;
  s.BoardHeight = 1080;
  s.BoardBackColor = 0x123456;
  s.SizeChoice = 4;
  s.SilenceScriptErrors = true;
  s.ReportDivisionByZero = true;
  s.FlagsA = 0x7C;
  s.FlagsB = 0xEF;
  s.ValidityMarker = -7;
  s.SecondMarker = -8;
  s.PasswordRequired = true;
  s.Password = "abc123";
  s.HintLevel = 5;
  s.HintDelay = 400;
  s.FontSizeIndex = 12;
  s.DocOptionFlag = false;
  s.DocOptionByte = 0x5A;
  s.TemplateText = {1, 2, 3, 4, 5};
  s.TemplateEffect = {9, 8};
  s.KeyStringMode = 1;
  s.SettingsList = {{6, "a"}, {13, "Ｆ１"}};
  s.NewBoardName = "授業";
  s.SaveFolder = "save";
  s.OpenFolder = ".\\open";
  s.RecordingFolder = "";
  s.AutoSaveMode = 2;
  s.Monitor = 2;
  s.WindowRect = {10, 20, 810, 620};
  return s;
}

TEST(SettingsRecordTest, EveryFieldSurvivesWriteReadWriteByteForByte) {
  BoardSettings s = EveryField();
  const std::vector<uint8_t> first = Write(s);
  BoardSettings back = StandardSettings();
  const SettingsReadResult result = Read(first, back);
  EXPECT_FALSE(result.resetToStandard);
  EXPECT_EQ(Write(back), first);
  // The packed frame columns 13..15 and the lists come back as they were.
  for (size_t c = 13; c < 16; ++c) {
    EXPECT_EQ(back.GridTable[1][c], s.GridTable[1][c]) << c;
    EXPECT_EQ(back.GridTable[2][c], s.GridTable[2][c]) << c;
    EXPECT_EQ(back.GridTable[3][c], s.GridTable[3][c]) << c;
    EXPECT_EQ(back.GridTable[0][c], 0) << c;
  }
  EXPECT_EQ(back.SettingsList, s.SettingsList);
  EXPECT_EQ(back.TemplateText, s.TemplateText);
  EXPECT_EQ(back.TemplateEffect, s.TemplateEffect);
  EXPECT_EQ(back.PenColor, s.PenColor);
  EXPECT_EQ(back.PenKind, s.PenKind);
  EXPECT_EQ(back.PenWidthIndex, s.PenWidthIndex);
  EXPECT_EQ(back.Password, "abc123");
  EXPECT_EQ(back.WindowRect, s.WindowRect);
  EXPECT_EQ(back.ViewFractions, s.ViewFractions);
  EXPECT_EQ(back.FormatWord, s.FormatWord);
  EXPECT_FALSE(back.HighResInk);
  EXPECT_TRUE(back.GridDisplay);
}

TEST(SettingsRecordTest, StandardRecordStoresBgrPensAndSetsTheFormatBits) {
  BoardSettings s = StandardSettings();
  const std::vector<uint8_t> bytes = Write(s);
  // Pen slot i's colour at 16 + 8i, as the record stores it (0x00BBGGRR): the blue pen is 0xFF0000.
  EXPECT_EQ(StoredInt(bytes, 16 + 8 * 2), 0xFF0000);
  EXPECT_EQ(StoredInt(bytes, 16 + 8 * 3), 0x0000FF);
  // Empty reply-to address (4 bytes), reserved, option word 1, format word.
  EXPECT_EQ(StoredInt(bytes, 92 + 8), 0x0A0A1400);
  EXPECT_EQ(StoredInt(bytes, 92 + 12), 0x70000);
  BoardSettings back;
  Read(bytes, back);
  EXPECT_EQ(back.PenColor[7], 0x0000FF);  // blue as the engine draws it
  EXPECT_EQ(back.OptionWord2, 0x20);
}

// The standard record as the record tables give it, laid out by make_fixtures.py (not by our writer), for
// a board area of 1280 x 720; it carries no template streams.
std::vector<uint8_t> TableStandardRecord() {
  const std::vector<uint8_t> file = Fixture("standard.krs");
  MemorySource source(file);
  ByteReader in(source);
  EXPECT_EQ(ReadStoredText(in), "KRConfigData 1.0");
  return {file.begin() + static_cast<std::ptrdiff_t>(in.Pos()), file.end()};
}

void ExpectSameBytes(const std::vector<uint8_t>& written, const std::vector<uint8_t>& expected) {
  ASSERT_EQ(written.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(written[i], expected[i]) << "record byte " << i << ", in the int32 at " << i / 4 * 4;
}

TEST(SettingsRecordTest, StandardRecordIsTheTablesRecordByteForByte) {
  const std::pair<int32_t, int32_t> area{1280, 720};
  BoardSettings s;
  ResetBoardSettings(s, 0, &area);
  ExpectSameBytes(Write(s), TableStandardRecord());
}

TEST(SettingsRecordTest, TheTablesStandardRecordReadsAsTheStandardDefaults) {
  const std::vector<uint8_t> record = TableStandardRecord();
  // Every field starts off its default, so a field the reader leaves alone shows. The template streams
  // are emptied first, as the engine does: a record without them keeps the template's own.
  BoardSettings s = EveryField();
  s.TemplateText.clear();
  s.TemplateEffect.clear();
  const SettingsReadResult result = Read(record, s);
  EXPECT_FALSE(result.resetToStandard);
  EXPECT_FALSE(result.templateReplaced);
  constexpr size_t kEraser = kFirstSlotTool;
  EXPECT_EQ(s.PenColor[kEraser], 0x0F0000);  // stored 15
  EXPECT_EQ(s.PenKind[kEraser], 1);
  EXPECT_EQ(s.PenWidthIndex[kEraser], 4);
  EXPECT_EQ(s.BoardWidth, 1280);
  EXPECT_EQ(s.BoardHeight, 720);
  EXPECT_EQ(s.ButtonCount, 14);
  EXPECT_EQ(s.NewBoardName, "KR");
  // The reserved pen slots store kind 0, which reads as 1; written back as 0, every field is the table's.
  for (size_t t = kFirstSlotTool + 6; t < kPenArraySize; ++t) {
    EXPECT_EQ(s.PenKind[t], 1) << t;
    s.PenKind[t] = 0;
  }
  ExpectSameBytes(Write(s), record);
}

struct SizeCase {
  const char* name;
  uint32_t stored;
  int32_t code;
};

class BarSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BarSizes, OlderRecordsCountFromTheLargeEnd) {
  BoardSettings s = StandardSettings();
  s.BoardWidth = s.BoardHeight = 100;  // a record without a board width reads as the defaults
  std::vector<uint8_t> bytes = Write(s);
  std::memcpy(bytes.data() + 8, &GetParam().stored, 4);
  Read(bytes, s);
  EXPECT_EQ(s.ButtonSizeSetting, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Codes, BarSizes,
                         ::testing::Values(SizeCase{"old3", 3, 7}, SizeCase{"old0", 0, 4},
                                           SizeCase{"old8", 8, 8}, SizeCase{"old12", 12, 12},
                                           SizeCase{"held3", 0x01000003, 3},
                                           SizeCase{"held17", 0x01000011, 17}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sharing port the sockets cannot take (they would listen on its low 16 bits) reads as the default port
// of its slot; the ports at the limits are kept.
TEST(SettingsRecordTest, StoredPortsOutsideOneTo65535ReadAsTheDefaults) {
  constexpr std::array<int32_t, 4> kDefaults{55089, 55188, 55289, 55388};
  const struct {
    int32_t stored;
    bool kept;
  } cases[] = {{0, false}, {1, true}, {80, true}, {65535, true}, {65536, false}, {70000, false}, {-1, false}};
  for (const auto& c : cases) {
    BoardSettings s = StandardSettings();
    s.BoardWidth = s.BoardHeight = 100;  // a record without a board width reads as the defaults
    s.NetPorts = {c.stored, c.stored, c.stored, c.stored};
    const std::vector<uint8_t> bytes = Write(s);
    s.NetPorts = {7, 7, 7, 7};
    Read(bytes, s);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.NetPorts[i], c.kept ? c.stored : kDefaults[i]) << c.stored;
  }
}

struct PenCase {
  int32_t code;
  int32_t option;  // the slot's option word
  uint8_t kind;
  int32_t width;
};

TEST(SettingsRecordTest, OldPenCodesConvertByTheTable) {
  const PenCase cases[] = {
      {0, 0, 1, 0},  {1, 0, 1, 2},  {2, 0, 1, 4},  {3, 0, 1, 5},  {4, 0, 1, 5},  {5, 0, 1, 6},  {6, 0, 1, 7},
      {7, 0, 2, 1},  {8, 0, 2, 4},  {9, 0, 2, 6},  {7, 1, 4, 1},  {8, 1, 4, 4},  {9, 1, 4, 6},  {10, 0, 6, 3},
      {12, 0, 6, 3}, {11, 0, 7, 0}, {13, 0, 6, 7}, {14, 0, 1, 1}, {15, 0, 1, 3}, {16, 0, 4, 1}, {19, 0, 4, 6},
      {20, 0, 5, 1}, {23, 0, 5, 6}, {24, 0, 8, 0}, {25, 0, 0, 0}, {-1, 0, 0, 0},
  };
  for (const PenCase& c : cases) {
    BoardSettings s;
    s.OldPenCodes[3] = c.code;
    s.PenFlags[8] = c.option;
    ConvertOldPenCodes(s);
    EXPECT_EQ(s.PenKind[8], c.kind) << c.code << "/" << c.option;
    EXPECT_EQ(s.PenWidthIndex[8], c.width) << c.code << "/" << c.option;
  }
}

TEST(SettingsRecordTest, EraserOldCodeIsItsWidthClamped) {
  for (const auto& [code, width] : {std::pair{-3, 0}, {5, 5}, {9, 7}}) {
    BoardSettings s;
    s.OldPenCodes[0] = code;
    ConvertOldPenCodes(s);
    EXPECT_EQ(s.PenWidthIndex[5], width) << code;
  }
}

struct MakeCase {
  uint8_t kind;
  int32_t width;
  int32_t code;
};

TEST(SettingsRecordTest, OldPenCodesAreMadeForOlderReaders) {
  const MakeCase cases[] = {
      {1, 0, 0},  {1, 1, 14}, {3, 3, 15}, {1, 7, 6},  {2, 0, 8},  {4, 3, 9},  {5, 7, 7},  {10, 4, 9},
      {6, 3, 10}, {6, 4, 13}, {7, 5, 11}, {0, 2, 14}, {8, 0, 14}, {1, 99, 6}, {1, -4, 0},
  };
  for (const MakeCase& c : cases) {
    BoardSettings s;
    s.PenKind[6] = c.kind;
    s.PenWidthIndex[6] = c.width;
    MakeOldPenCodes(s);
    EXPECT_EQ(s.OldPenCodes[1], c.code) << int{c.kind} << "/" << c.width;
  }
  BoardSettings s;
  s.PenKind[6] = 9;
  s.OldPenCodes[1] = 21;
  MakeOldPenCodes(s);
  EXPECT_EQ(s.OldPenCodes[1], 21);  // kind 9 keeps its code
}

// The migrations, one fixture per version-date family and per button-list form.
struct MigrationCase {
  const char* name;
  const char* file;
  void (*check)(const BoardSettings&);
};

class Migrations : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(Migrations, ReadAsTheirFamilyReads) {
  SettingsReadResult result;
  const BoardSettings s = ReadFixture(GetParam().file, &result);
  EXPECT_FALSE(result.resetToStandard);
  GetParam().check(s);
}

void ExpectColumn(const BoardSettings& s, size_t c, int32_t step, uint32_t c1, uint32_t c2, int32_t op) {
  EXPECT_EQ(s.GridTable[0][c], step) << c;
  EXPECT_EQ(static_cast<uint32_t>(s.GridTable[1][c]), c1) << c;
  EXPECT_EQ(static_cast<uint32_t>(s.GridTable[2][c]), c2) << c;
  EXPECT_EQ(s.GridTable[3][c], op) << c;
}

void CheckCurrent(const BoardSettings& s) {
  EXPECT_EQ(s.WindowMode, 4);
  EXPECT_EQ(s.PageBackgroundMode, 2);
  EXPECT_EQ(s.StartMode, 1);  // forced by option word 2 bit 1
  EXPECT_EQ(s.ToolbarPosition, 3);
  EXPECT_EQ(s.ButtonSizeSetting, 5);
  EXPECT_EQ(s.PenColor[7], 0x0000FF);
  EXPECT_EQ(s.FormatWord, 0x70005u);
  EXPECT_EQ(s.MailText, "body");
  EXPECT_EQ(s.EraserButtonAction, 1);
  EXPECT_EQ(s.EraserDuration, 3000);
  EXPECT_TRUE(s.SwipeEnabled);
  EXPECT_EQ(s.BlockKeptValue, 3);
  EXPECT_EQ(s.ToolbarAlpha, 200);
  EXPECT_EQ(s.CameraWords, (std::array<int32_t, 4>{11, 22, 33, 44}));
  ExpectColumn(s, 2, 3, 0x110002, 0x220002, 42);
  ExpectColumn(s, 1, 20, 0x00FF00, 0x90FF90, 99);
  EXPECT_TRUE(s.GridShown);
  ExpectColumn(s, 13, 0, 0xFF112233, 0xFF445566, 77);
  ExpectColumn(s, 14, 0, 0xFF778899, 0xFFAABBCC, 88);
  ExpectColumn(s, 15, 0, 0xFF0A0B0C, 0xFF0D0E0F, 66);
  EXPECT_FALSE(s.NetStartService);
  EXPECT_TRUE(s.NetConnectAtStart);
  EXPECT_EQ(s.NetPorts, (std::array<int32_t, 4>{1001, 1002, 1003, 1004}));
  EXPECT_EQ(s.UpdatePause, 30);
  EXPECT_EQ(s.PageListRect, (TRect{10, 20, 300, 400}));
  EXPECT_EQ(s.RemotePort, 6000);
  EXPECT_TRUE(s.NetNotListed && s.NetNoBackground && s.NetNoReconnect && s.NetShareFile);
  EXPECT_EQ(s.BackgroundInterval, 250);
  EXPECT_EQ(s.CheckTimeout, 3);  // a stored 0 reads as 3
  EXPECT_EQ(s.WheelMode, 2);
  EXPECT_EQ(s.SlideShow, 0x10003);
  EXPECT_EQ(s.StartTool, 8);
  EXPECT_EQ(s.ViewFractions, (TRect{0x4000, 0x2000, 0xC000, 0xA000}));
  EXPECT_EQ(s.PenKind[5], 1);
  EXPECT_EQ(s.PenWidthIndex[5], 5);
  EXPECT_EQ(s.PenKind[6], 2);
  EXPECT_EQ(s.PenWidthIndex[6], 3);
  EXPECT_EQ(s.PenKind[12], 1);  // a stored kind 0 reads as 1
  EXPECT_EQ(s.PenWidthIndex[12], 2);
  EXPECT_EQ(s.ButtonCount, 3);
  EXPECT_EQ(s.ButtonIds[2], 6);
  EXPECT_EQ(s.SettingsList, (std::vector<std::pair<int32_t, std::string>>{{6, "a"}, {7, "あいう"}}));
  EXPECT_EQ(s.TemplateText, (std::vector<uint8_t>{'T', 'E', 'M', 'P', 'L', 'A', 'T', 'E'}));
  EXPECT_EQ(s.TemplateEffect, (std::vector<uint8_t>{'F', 'X'}));
  EXPECT_EQ(s.NewBoardName, "Lesson");
  EXPECT_EQ(s.Monitor, 2);
  EXPECT_EQ(s.SizeChoice, 3);
  EXPECT_EQ(s.WindowRect, (TRect{1, 2, 3, 4}));
}

void CheckFullGridWithoutStartTool(const BoardSettings& s) {
  ExpectColumn(s, 13, 0, 0xFF112233, 0xFF445566, 77);
  ExpectColumn(s, 15, 0, 0xFF0A0B0C, 0xFF0D0E0F, 66);
  EXPECT_EQ(s.StartTool, 5);  // before the start-tool field: the eraser
  EXPECT_EQ(s.NetPorts[0], 1001);
}

void CheckColumn13Only(const BoardSettings& s) {
  ExpectColumn(s, 2, 3, 0x110002, 0x220002, 42);
  ExpectColumn(s, 13, 0, 0xFF112233, 0xFF445566, 77);
  ExpectColumn(s, 14, 0, 0xFF000000, 0xFFFFFFFF, 32);  // defaults of level 2
  ExpectColumn(s, 15, 0, 0xFF00C000, 0xFFFFFFFF, 32);
  EXPECT_EQ(s.NetPorts[0], 1001);  // this date has the network fields
  EXPECT_EQ(s.OptionWord2, 0x22);
  EXPECT_EQ(s.StartTool, 5);
  // Old pen codes: the eraser's width, the variant marker of slot 1, and the table.
  EXPECT_EQ(s.PenWidthIndex[5], 6);
  EXPECT_EQ(s.PenKind[6], 4);
  EXPECT_EQ(s.PenWidthIndex[6], 1);
  EXPECT_EQ(s.PenKind[7], 6);
  EXPECT_EQ(s.PenWidthIndex[7], 7);
  EXPECT_EQ(s.PenKind[8], 7);
  EXPECT_EQ(s.PenKind[9], 8);
  EXPECT_EQ(s.PenKind[10], 1);
  EXPECT_EQ(s.PenWidthIndex[10], 5);
}

void CheckTwelveQuads(const BoardSettings& s) {
  ExpectColumn(s, 3, 4, 0x110003, 0x220003, 43);
  ExpectColumn(s, 12, 0, 0xFFC0C000, 0xFFFFFFFF, 32);  // quad 12 is not read at this date
  ExpectColumn(s, 13, 0, 0xFFFF00FF, 0xFFFFFFFF, 32);
  // Older than the network fields: their defaults with both automatic starts off, option word 2 = 0.
  EXPECT_FALSE(s.NetStartService);
  EXPECT_FALSE(s.NetConnectAtStart);
  EXPECT_EQ(s.NetPorts[0], 55089);
  EXPECT_EQ(s.OptionWord2, 0);
  EXPECT_EQ(s.CheckTimeout, 10);
}

void CheckUndated(const BoardSettings& s) {
  EXPECT_EQ(s.WindowMode, 2);         // a stored 1
  EXPECT_EQ(s.ButtonSizeSetting, 7);  // old size 3
  // Grid defaults of the stored level 1: step 2.
  ExpectColumn(s, 3, 2, 0x0000FF, 0x8080FF, 64);
  ExpectColumn(s, 1, 20, 0x00FF00, 0x90FF90, 128);
  EXPECT_EQ(s.StartTool, 5);
  // No eraser word: its fallbacks, and no slot option words (so code 8 is no variant).
  EXPECT_EQ(s.EraserButtonAction, 0);
  EXPECT_EQ(s.EraserDuration, 1000);
  EXPECT_TRUE(s.SwipeEnabled);
  EXPECT_EQ(s.ToolbarAlpha, 128);
  EXPECT_EQ(s.PenFlags[6], 0);
  EXPECT_EQ(s.PenWidthIndex[5], 7);  // old eraser code 9 clamped
  EXPECT_EQ(s.PenKind[6], 2);
  EXPECT_EQ(s.PenWidthIndex[6], 4);
  EXPECT_EQ(s.PenKind[8], 5);   // code 20
  EXPECT_EQ(s.PenKind[10], 0);  // unknown code 99
  // Old numbering: 22 -> 26, 26 -> 23, 29 -> 74.
  EXPECT_EQ(s.ButtonCount, 3);
  EXPECT_EQ(s.ButtonIds[0], 26);
  EXPECT_EQ(s.ButtonIds[1], 23);
  EXPECT_EQ(s.ButtonIds[2], 74);
  // Format bit 17 clear: an int32 instead of the mail body; bit 18 clear: the kept value is 10.
  EXPECT_EQ(s.MailText, "");
  EXPECT_EQ(s.MailKeptValue, 10);
  EXPECT_FALSE(s.NetStartService);
}

void CheckEmptyBar(const BoardSettings& s) { EXPECT_EQ(s.ButtonCount, 0); }

void CheckDefaultBar(const BoardSettings& s) {
  EXPECT_EQ(s.ButtonCount, 14);
  EXPECT_EQ(s.ButtonIds[0], 1);
  EXPECT_EQ(s.ButtonIds[13], 13);
  EXPECT_EQ(s.ButtonIds[14], 0);
}

void CheckFirst32(const BoardSettings& s) {
  EXPECT_EQ(s.ButtonCount, 32);
  EXPECT_EQ(s.ButtonIds[31], 11);
}

void CheckSkipped(const BoardSettings& s) {
  EXPECT_EQ(s.NewBoardName, "Skipped");
  EXPECT_EQ(s.SaveFolder, ".\\");
  EXPECT_EQ(s.RecordingFolder, ".\\記録");
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Migrations,
    ::testing::Values(MigrationCase{"current", "current_20110831.krs", CheckCurrent},
                      MigrationCase{"full_grid", "grid_20110825.krs", CheckFullGridWithoutStartTool},
                      MigrationCase{"column13_only", "grid_20110811.krs", CheckColumn13Only},
                      MigrationCase{"twelve_quads", "grid_20100512.krs", CheckTwelveQuads},
                      MigrationCase{"undated", "old_undated.krs", CheckUndated},
                      MigrationCase{"empty_bar", "empty_bar.krs", CheckEmptyBar},
                      MigrationCase{"id_76", "id_76.krs", CheckDefaultBar},
                      MigrationCase{"old_list_zero", "old_list_zero.krs", CheckDefaultBar},
                      MigrationCase{"longer_than_the_bar", "long_list.krs", CheckFirst32},
                      MigrationCase{"skip_right_check", "skip_right.krs", CheckSkipped},
                      MigrationCase{"skip_wrong_check", "skip_wrong.krs", CheckSkipped}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsRecordTest, ValidityMarkerZeroTakesTheStandardDefaultsAndReadsOn) {
  SettingsReadResult result;
  const BoardSettings s = ReadFixture("invalid_marker.krs", &result);
  EXPECT_TRUE(result.resetToStandard);
  EXPECT_EQ(s.ToolbarPosition, 11);
  EXPECT_EQ(s.StartTool, 6);
  EXPECT_EQ(s.BoardWidth, kArea.first);
  EXPECT_EQ(s.BoardHeight, kArea.second);
  EXPECT_EQ(s.PenKind[6], 1);
  EXPECT_EQ(s.PenWidthIndex[5], 4);
  EXPECT_EQ(s.ButtonCount, 14);
  // The fields after the document option byte are still read.
  EXPECT_EQ(s.NewBoardName, "Kept");
}

TEST(SettingsRecordTest, ShortAndEmptyRecordsBecomeTheStandardDefaults) {
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{4, 2, 0}}) {
    BoardSettings s = EveryField();
    const SettingsReadResult result = Read(bytes, s);
    EXPECT_TRUE(result.resetToStandard);
    EXPECT_EQ(s.ToolbarPosition, 11);
    EXPECT_EQ(s.ButtonCount, 14);
    EXPECT_EQ(s.PenColor[7], 0x0000FF);
    EXPECT_TRUE(s.SettingsList.empty());
  }
}

// A length field of a damaged record, at its offset in the standard record, set to a huge value.
TEST(SettingsRecordTest, HugeLengthsAreRefusedBeforeAllocating) {
  BoardSettings standard = StandardSettings();
  standard.SettingsList = {{6, "x"}};
  standard.TemplateText = {1};
  const std::vector<uint8_t> good = Write(standard);
  const size_t tail = good.size();
  // From the end: key text (4 + 1), id, count, flag byte, reserved string, link, four folder strings...
  const size_t keyCount = tail - 5 - 4 - 4;
  const size_t keyText = tail - 5;
  for (const size_t offset : {keyCount, keyText, size_t{92}}) {
    for (const int32_t value : {0x7FFFFFFF, -2, 0x3FFFFFFF}) {
      std::vector<uint8_t> bytes = good;
      std::memcpy(bytes.data() + offset, &value, 4);
      BoardSettings s = StandardSettings();
      Read(bytes, s);
      EXPECT_LE(s.SettingsList.size(), 1u) << offset << "/" << value;
    }
  }
}

TEST(SettingsRecordTest, DamagedTemplateLengthLeavesTheRestAsZeros) {
  BoardSettings s = EveryField();
  std::vector<uint8_t> bytes = Write(s);
  // The text template's length sits right after the document option byte; find it by its content.
  const std::vector<uint8_t> marker{5, 0, 0, 0, 1, 2, 3, 4, 5};
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  const int32_t huge = 0x7FFFFFF0;
  std::memcpy(&*at, &huge, 4);
  BoardSettings back = StandardSettings();
  Read(bytes, back);
  EXPECT_TRUE(back.TemplateText.empty());
  EXPECT_TRUE(back.SettingsList.empty());
  EXPECT_EQ(back.NewBoardName, "");
  EXPECT_EQ(back.ToolbarPosition, 13);  // what came before the damage stays read
}

TEST(SettingsRecordTest, FormatBitsAreSetNotAdded) {
  BoardSettings s = StandardSettings();
  s.FormatWord = 0x70000;
  std::vector<uint8_t> bytes = Write(s);
  EXPECT_EQ(StoredInt(bytes, 92 + 12), 0x70000);
  s.FormatWord = 0x20003;
  bytes = Write(s);
  EXPECT_EQ(StoredInt(bytes, 92 + 12), 0x70003);
}

TEST(SettingsRecordTest, ResetPresetsDifferOnlyWhereTheyShould) {
  const std::pair<int32_t, int32_t> area{640, 480};
  BoardSettings easy = EveryField();
  ResetBoardSettings(easy, 1, &area);
  EXPECT_EQ(easy.ToolbarPosition, 4);
  EXPECT_FALSE(easy.SwipeEnabled);
  EXPECT_EQ(easy.HintLevel, 0);
  EXPECT_EQ(easy.BoardWidth, 640);
  EXPECT_EQ(easy.Monitor, 0);
  EXPECT_EQ(easy.WindowRect, TRect{});
  BoardSettings hints = EveryField();
  ResetBoardSettings(hints, 2, nullptr);
  EXPECT_EQ(hints.HintLevel, 4);
  EXPECT_TRUE(hints.SwipeEnabled);
  EXPECT_EQ(hints.ToolbarPosition, 11);
  // Without the board size the board fields stay.
  EXPECT_EQ(hints.BoardWidth, 1920);
  EXPECT_EQ(hints.Monitor, 2);
  EXPECT_EQ(hints.WindowRect, (TRect{10, 20, 810, 620}));
  EXPECT_EQ(hints.OptionWord2, 0x20);
  EXPECT_TRUE(hints.SettingsList.empty());
}

}  // namespace
}  // namespace quillory::settingsrecord_test
