// The stored record of `BoardSettings`: its reader with the migrations of older records, and its writer.
//
// Settings block (840 bytes inside the record):
// | offset | size  | content                                                                        |
// |      0 |     8 | reserved                                                                       |
// |      8 |     4 | eraser word: bits 0..3 = 7 valid, 4..7 button action, 12..19 duration / 500 ms, |
// |        |       | bit 21 page-turn drag                                                          |
// |     12 |     4 | bits 24..31 a kept value 1..3; bits 0..23 kept                                 |
// |     16 |     8 | reserved                                                                       |
// |     24 |     4 | opacity of the unselected tool buttons                                         |
// |     28 |    12 | camera words 1..3                                                              |
// |     40 |    40 | option word of pen slots 0..9                                                  |
// |     80 |     4 | version date                                                                   |
// |     84 | 13x16 | grid quads 0..12: step, colour 1, colour 2, opacity (columns 13..15 packed     |
// |        |       | into the steps of quads 4..12)                                                 |
// |    292 |    28 | reserved                                                                       |
// |    320 |     4 | network flags: 0x20 service not started, 0x40 no connection at start          |
// |    324 |    16 | network ports 0..3                                                             |
// |    340 |     4 | update pause                                                                   |
// |    344 |     4 | reserved                                                                       |
// |    348 |     4 | sound recording format                                                         |
// |    352 |    16 | page-list window rectangle                                                     |
// |    368 |     4 | page-list zoom                                                                 |
// |    372 |     4 | remote-control port                                                            |
// |    376 |     4 | option word 2                                                                  |
// |    380 |     4 | start tool                                                                     |
// |    384 |     4 | network flags 2: bit 0 not listed, 1 no background, 2 no reconnection, 5 .krn  |
// |    388 |     4 | background sending interval (ms)                                               |
// |    392 |     4 | connection check time-out (s)                                                  |
// |    396 |     4 | camera word 4                                                                  |
// |    400 |    40 | pen slot words: 0x80000000 + width index x 256 + kind                          |
// |    440 |     4 | reserved                                                                       |
// |    444 |     4 | mouse wheel mode                                                               |
// |    448 |     4 | slide show                                                                     |
// |    452 |    16 | view fractions (16.16): left, top, right, bottom                               |
// |    468 |   372 | reserved                                                                       |
#include <algorithm>
#include <cstring>

#include "core/Binio.h"
#include "core/Colors.h"
#include "core/Storedtext.h"
#include "whiteboard/Boardsettings.h"

namespace quillory {
namespace {

// Byte offsets inside the block, not inside the whole record. Reader and writer share them, so
// moving one makes records that are already stored read wrongly.
constexpr size_t kEraserWord = 8;
constexpr size_t kKeptWord = 12;
constexpr size_t kOpacity = 24;
constexpr size_t kCameraWords = 28;
constexpr size_t kSlotOptions = 40;
constexpr size_t kDate = 80;
constexpr size_t kGridQuads = 84;
constexpr size_t kNetFlags = 320;
constexpr size_t kNetPorts = 324;
constexpr size_t kUpdatePause = 340;
constexpr size_t kSoundFormat = 348;
constexpr size_t kPageListRect = 352;
constexpr size_t kPageListZoom = 368;
constexpr size_t kRemotePort = 372;
constexpr size_t kOptionWord2 = 376;
constexpr size_t kStartTool = 380;
constexpr size_t kNetFlags2 = 384;
constexpr size_t kInterval = 388;
constexpr size_t kTimeout = 392;
constexpr size_t kCameraWord4 = 396;
constexpr size_t kPenSlotWords = 400;
constexpr size_t kWheel = 444;
constexpr size_t kSlideShow = 448;
constexpr size_t kViewFractions = 452;

// TakeGridByDate tests the first date as a lower bound and the other two for equality, while the
// network fields take kDateNetwork as a lower bound. A record dated between two of them can
// therefore get its network fields from the block and its grid from defaults.
constexpr int32_t kDateFullGrid = 20110825;
constexpr int32_t kDateNetwork = 20110811;
constexpr int32_t kDateTwelveQuads = 20100512;

// A nonzero top byte tells ReadModeAndBar that the button size already counts from the small end.
constexpr uint32_t kHeldSizeMark = 0x01000000;
// The numbering sits in the top byte of the last word of the button list. It tells the reader
// whether the ids must be renumbered and whether a count of 0 is meant.
constexpr uint32_t kOldNumbering = 0x5A;
constexpr uint32_t kNewNumbering = 0x5B;
// Check word of the skipped block: its length combined with this mask.
constexpr uint32_t kSkipMask = 0x5A3C96E1;

constexpr int32_t kMaxBarButtons = 32;

// A typed view over the raw block bytes. It holds a reference, so a Put changes the settings' own
// block at once and the view must not outlive them. Offsets are not checked here: four bytes from
// the offset must lie inside the block.
class Block {
 public:
  explicit Block(std::array<uint8_t, kSettingsBlockSize>& bytes) : bytes_(bytes) {}
  // Copying with memcpy keeps the access valid at whatever alignment the byte array has. The value
  // is taken in the machine's own byte order.
  int32_t Get(size_t offset) const {
    int32_t v;
    std::memcpy(&v, bytes_.data() + offset, 4);
    return v;
  }
  uint32_t GetU(size_t offset) const { return static_cast<uint32_t>(Get(offset)); }
  void Put(size_t offset, int32_t v) { std::memcpy(bytes_.data() + offset, &v, 4); }
  void PutU(size_t offset, uint32_t v) { Put(offset, static_cast<int32_t>(v)); }
  TRect GetRect(size_t offset) const {
    return {Get(offset), Get(offset + 4), Get(offset + 8), Get(offset + 12)};
  }
  void PutRect(size_t offset, const TRect& r) {
    Put(offset, r.left), Put(offset + 4, r.top), Put(offset + 8, r.right), Put(offset + 12, r.bottom);
  }
  // Field `field` (0 step, 1 colour 1, 2 colour 2, 3 opacity) of grid quad `quad`.
  size_t Quad(int32_t quad, int32_t field) const { return kGridQuads + 16 * quad + 4 * field; }

 private:
  std::array<uint8_t, kSettingsBlockSize>& bytes_;
};

// --- Reading ---

void ReadModeAndBar(ByteReader& in, BoardSettings& s) {
  // Three bytes share this word: 0x00010302 gives window mode 2, page background mode 3 and start
  // mode 1. The start mode may still be overruled by option word 2 in TakeNetworkByDate.
  const uint32_t mode = in.U32();
  s.WindowMode = static_cast<int32_t>(mode & 0xFF);
  // A stored window mode of 1 is taken as 2, so 1 never comes out of a read.
  if (s.WindowMode == 1) s.WindowMode = 2;
  s.PageBackgroundMode = static_cast<int32_t>((mode >> 8) & 0xFF);
  s.StartMode = static_cast<int32_t>((mode >> 16) & 0xFF);
  s.ToolbarPosition = in.I32();
  uint32_t size = in.U32();
  // Older records count the sizes from the large end.
  if ((size >> 24) == 0 && size <= 8) size = std::min<uint32_t>(size + 4, 8);
  // The mark in the top byte is dropped: 0x01000003 gives 3. Without the mark, 2 has become 6
  // above, and 7 has become 8 because of the cap.
  s.ButtonSizeSetting = static_cast<int32_t>(size & 0xFFFFFF);
}

// The pen codes are only collected here. Whether they are converted is decided in TakePenSlots, at
// the end of the read, when the block shows no newer slot words.
void ReadPenPairsAndMail(ByteReader& in, BoardSettings& s) {
  for (int32_t slot = 0; slot < kPenSlots; ++slot) {
    s.OldPenCodes[static_cast<size_t>(slot)] = in.I32();
    s.PenColor[static_cast<size_t>(kFirstSlotTool + slot)] = static_cast<int32_t>(SwapRedBlue(in.U32()));
  }
  s.ReplyAddress = ReadStoredText(in);
  // The value is not used, but the word must be consumed to keep the following fields in step. The
  // writer puts 0 here.
  in.I32();
  const uint32_t option = in.U32();
  s.OperationFlags = static_cast<int32_t>(option & 0xFFFF);
  s.MailQuality = static_cast<int32_t>((option >> 16) & 0xFF);
  s.MailKeptValue = static_cast<int32_t>(option >> 24);
  s.FormatWord = in.U32();
  // Without this format bit the top byte of the option word does not count, and 10 replaces it.
  if ((s.FormatWord & 0x40000) == 0) s.MailKeptValue = 10;
  // This bit says that a mail text is stored here. Without it a single word stands in its place
  // and has to be read past. The writer sets the bit each time, even for an empty text.
  if ((s.FormatWord & 0x20000) != 0) {
    s.MailText = ReadStoredText(in);
  } else {
    in.I32();
    s.MailText.clear();
  }
  s.PartInfoSize = in.I32();
}

// Takes the settings at the front of the block, provided the low four bits of the eraser word are
// 7. For example 0x00204017 is valid and means button action 1, 4 units or 2000 ms, and page-turn
// drag on.
void TakeEraserWord(BoardSettings& s) {
  Block b(s.Block);
  const uint32_t eraser = b.GetU(kEraserWord);
  // Without the mark none of these block fields can be relied on, so they all get defaults
  // together, including the camera words and the option word of every pen slot.
  if ((eraser & 0xF) != 7) {
    s.EraserButtonAction = 0;
    s.EraserDuration = 1000;
    s.SwipeEnabled = true;
    s.BlockKeptValue = 2;
    s.ToolbarAlpha = 128;
    s.CameraWords = {};
    for (int32_t slot = 0; slot < kPenSlots; ++slot)
      s.PenFlags[static_cast<size_t>(kFirstSlotTool + slot)] = 0;
    return;
  }
  s.EraserButtonAction = std::min<int32_t>(static_cast<int32_t>((eraser >> 4) & 0xF), 2);
  const int32_t units = static_cast<int32_t>((eraser >> 12) & 0xFF);
  // A stored 0 stands for the default of 1000 ms, not for no duration.
  s.EraserDuration = units == 0 ? 1000 : units * 500;
  s.SwipeEnabled = (eraser & 0x200000) != 0;
  const int32_t kept = static_cast<int32_t>(b.GetU(kKeptWord) >> 24);
  // Values outside 1..3 fall back to 2.
  s.BlockKeptValue = kept == 0 || kept > 3 ? 2 : kept;
  const int32_t opacity = b.Get(kOpacity);
  s.ToolbarAlpha = opacity >= 1 && opacity <= 255 ? opacity : 128;
  // The fourth camera word lies elsewhere in the block and is read by TakeNetworkByDate, which
  // checks the record's date first.
  for (size_t i = 0; i < 3; ++i) s.CameraWords[i] = b.Get(kCameraWords + 4 * i);
  for (int32_t slot = 0; slot < kPenSlots; ++slot)
    s.PenFlags[static_cast<size_t>(kFirstSlotTool + slot)] =
        b.Get(kSlotOptions + 4 * static_cast<size_t>(slot));
}

// The list has a fixed stored length whatever the number of buttons. Its last word is not an id:
// the low byte is the count and the top byte the numbering.
void ReadButtonList(ByteReader& in, BoardSettings& s) {
  std::array<int32_t, kMaxButtonList> ids{};
  in.Bytes(ids.data(), sizeof ids);
  const uint32_t last = static_cast<uint32_t>(ids[kMaxButtonList - 1]);
  const uint32_t numbering = last >> 24;
  // The bar holds 32 buttons; a longer stored list keeps its first 32.
  int32_t count = std::min<int32_t>(static_cast<int32_t>(last & 0xFF), kMaxBarButtons);
  s.ButtonIds = ids;
  // Each id is looked up once by its old value, so the replacements do not chain: 25 becomes 28
  // and stays 28, although an old 28 becomes 30. Running this twice over the same list would spoil
  // it.
  if (numbering == kOldNumbering) {
    for (int32_t i = 0; i < count; ++i) {
      int32_t& id = s.ButtonIds[static_cast<size_t>(i)];
      switch (id) {
        case 22:
        case 24:
        case 30:
          id = 26;
          break;
        case 23:
          id = 27;
          break;
        case 25:
          id = 28;
          break;
        case 26:
          id = 23;
          break;
        case 27:
          id = 29;
          break;
        case 28:
          id = 30;
          break;
        case 29:
          id = 74;
          break;
        default:
          break;
      }
    }
  }
  // An empty list is a real choice only under the new numbering. In other records a count of 0
  // means that no list was stored, and the default buttons are taken.
  if (count == 0 && numbering != kNewNumbering) {
    count = GetDefaultButtons(s.ButtonIds.data(), sizeof s.ButtonIds);
  }
  // Valid ids are 0..75. The unsigned comparison also catches negative ids, and one bad id
  // replaces the whole list by the default one.
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(s.ButtonIds[static_cast<size_t>(i)]) >= 76) {
      count = GetDefaultButtons(s.ButtonIds.data(), sizeof s.ButtonIds);
      break;
    }
  }
  s.ButtonCount = count;
}

// Grid quads 0..n - 1 into columns 0..n - 1; quad 1's bit 16 is the connector flag.
void TakeGridQuads(BoardSettings& s, int32_t n) {
  Block b(s.Block);
  for (int32_t q = 0; q < n; ++q) {
    for (int32_t f = 0; f < 3; ++f)
      s.GridTable[static_cast<size_t>(f)][static_cast<size_t>(q)] = b.Get(b.Quad(q, f));
    // The upper half is masked off because quad 1 carries the connector flag there: 0x10080 gives
    // opacity 0x80 here and sets GridShown below.
    s.GridTable[3][static_cast<size_t>(q)] = b.Get(b.Quad(q, 3)) & 0xFFFF;
  }
  if (n > 1) s.GridShown = (b.GetU(b.Quad(1, 3)) & 0x10000) != 0;
}

// Column 13 + k takes colour 1, colour 2 and opacity from the steps of quads 4 + 3k .. 6 + 3k.
void UnpackFrameColumn(BoardSettings& s, int32_t k) {
  Block b(s.Block);
  // For k = 1 the target is column 14, filled from the steps of quads 7, 8 and 9.
  const size_t column = static_cast<size_t>(13 + k);
  for (int32_t f = 0; f < 3; ++f)
    s.GridTable[static_cast<size_t>(f) + 1][column] = b.Get(b.Quad(4 + 3 * k + f, 0));
  // The packing has room for three values per column and none for a step, so the step is set to 0.
  s.GridTable[0][column] = 0;
}

// Chooses how much of the stored grid is used. Where the block holds only part of the table, the
// defaults for level 2 go in first and the stored quads then overwrite what they cover. The order
// must stay, or the defaults would wipe the stored values.
void TakeGridByDate(BoardSettings& s, int32_t date) {
  if (date >= kDateFullGrid) {
    TakeGridQuads(s, 13);
    for (int32_t k = 0; k < 3; ++k) UnpackFrameColumn(s, k);
  } else if (date == kDateNetwork) {
    // Records of this date supply column 13 but not columns 14 and 15, which keep what the
    // defaults gave them.
    SetGridDefaults(s, 2);
    TakeGridQuads(s, 13);
    UnpackFrameColumn(s, 0);
  } else if (date == kDateTwelveQuads) {
    SetGridDefaults(s, 2);
    TakeGridQuads(s, 12);
  } else {
    // Reached for all other dates below kDateFullGrid, also those between the known ones, such as
    // 20110820. GridLevel must have been read from the record by now.
    SetGridDefaults(s, s.GridLevel);
  }
}

// Takes the network fields and the other later additions to the block. It has to run after
// ReadModeAndBar, because option word 2 can replace the start mode set there.
void TakeNetworkByDate(BoardSettings& s, int32_t date) {
  if (date < kDateNetwork) {
    SetNetworkDefaults(s);
    // These two come after the defaults on purpose: a record from before the network fields must
    // neither start the service nor connect at start.
    s.NetStartService = false;
    s.NetConnectAtStart = false;
    return;
  }
  Block b(s.Block);
  const uint32_t flags = b.GetU(kNetFlags);
  // Both bits are stored inverted, so a word of 0 means that the service starts and the connection
  // is made.
  s.NetStartService = (flags & 0x20) == 0;
  s.NetConnectAtStart = (flags & 0x40) == 0;
  const uint32_t flags2 = b.GetU(kNetFlags2);
  s.NetNotListed = (flags2 & 1) != 0;
  s.NetNoBackground = (flags2 & 2) != 0;
  s.NetNoReconnect = (flags2 & 4) != 0;
  s.NetShareFile = (flags2 & 0x20) != 0;
  s.SendPanelOptions = static_cast<int32_t>(flags2 & 0x300);
  for (size_t i = 0; i < 4; ++i) {
    const int32_t port = b.Get(kNetPorts + 4 * i);
    // A port that fails the check is replaced by the default of its own position; the other ports
    // are kept.
    s.NetPorts[i] = IsNetPort(port) ? port : kDefaultNetPorts[i];
  }
  s.UpdatePause = b.Get(kUpdatePause);
  s.SoundFormat = b.Get(kSoundFormat);
  s.PageListRect = b.GetRect(kPageListRect);
  s.PageListZoom = b.Get(kPageListZoom);
  s.RemotePort = b.Get(kRemotePort);
  s.OptionWord2 = b.Get(kOptionWord2);
  // Bit 1 of the option word forces start mode 1, whatever the mode word at the start of the
  // record said.
  if ((s.OptionWord2 & 2) != 0) s.StartMode = 1;
  s.BackgroundInterval = b.Get(kInterval);
  s.CheckTimeout = b.Get(kTimeout);
  // A time-out below one second is replaced by 3.
  if (s.CheckTimeout < 1) s.CheckTimeout = 3;
  s.CameraWords[3] = b.Get(kCameraWord4);
  s.WheelMode = b.Get(kWheel);
  s.SlideShow = b.Get(kSlideShow);
}

void TakeStartToolAndView(BoardSettings& s, int32_t date) {
  Block b(s.Block);
  s.StartTool = date < kSettingsDate ? 5 : b.Get(kStartTool);
  s.ViewFractions = b.GetRect(kViewFractions);
  // 0x10000 is 1.0 in 16.16, so the replacement is the whole board. A block with zeros here ends
  // up in this case too, since left 0 is not less than right 0.
  if (s.ViewFractions.left >= s.ViewFractions.right) s.ViewFractions = {0, 0, 0x10000, 0x10000};
}

// Derives the separate settings from the two flag bytes. Bit 0x10 is inverted: when set, it turns
// high-resolution ink off. WriteSettingsRecord folds the same settings back into the bytes and
// leaves the other bits alone, so a new flag needs a change in both places.
void SyncFlagBits(BoardSettings& s) {
  s.SilenceScriptErrors = (s.FlagsA & 1) != 0;
  s.ReportDivisionByZero = (s.FlagsA & 2) != 0;
  s.GridDisplay = (s.FlagsA & 0x80) != 0;
  s.HighResInk = (s.FlagsB & 0x10) == 0;
  s.ButtonHoldOff = (s.FlagsB & 0x02) != 0 ? 1 : 0;
}

void ReadDisplayAndDocument(ByteReader& in, BoardSettings& s) {
  s.MailFileType = in.I32();
  s.ValidityMarker = in.I32();
  s.SecondMarker = in.I32();
  s.TransparentGif = in.U8() != 0;
  s.TransparentPng = in.U8() != 0;
  s.FramesPerSecond = in.I32();
  s.LoopCount = in.I32();
  s.BoardWidth = in.I32();
  s.BoardHeight = in.I32();
  s.BoardBackColor = static_cast<uint32_t>(SwapRedBlue(in.U32()));
  s.FlagsA = in.U8();
  s.FlagsB = in.U8();
  // Must follow the reading of both flag bytes, as it works on the stored fields and not on the
  // stream.
  SyncFlagBits(s);
  s.PasswordRequired = in.U8() != 0;
  s.Password = ReadStoredText(in);
  s.HintLevel = in.I32();
  // One word holds two values, delay x 1000 + font size index: 600009 is a delay of 600 and index
  // 9. A plain 9 has no delay, so the delay becomes 600.
  const int32_t hint = in.I32();
  s.HintDelay = hint / 1000;
  if (s.HintDelay < 1) s.HintDelay = 600;
  s.FontSizeIndex = hint % 1000;
  s.DocOptionFlag = in.U8() != 0;
  s.DocOptionByte = in.I32();
}

// A template stream copy: its length, and the bytes when it is not 0.
bool ReadTemplateStream(ByteReader& in, std::vector<uint8_t>& bytes) {
  // With a length of 0 the vector is left as it was, not emptied. A caller that wants no leftovers
  // clears it before the read, as TKRExeDM::ReadSettings does.
  const int32_t length = in.I32();
  if (length == 0) return false;
  // The length is checked against what is left before it is used as a size, so a damaged record
  // marks the reader as failed instead of asking for a huge buffer.
  if (length < 0 || static_cast<uint64_t>(length) > in.Remaining()) {
    in.Fail();
    return false;
  }
  bytes = in.Bytes(static_cast<uint64_t>(length));
  return true;
}

void ReadPlacementAndStrings(ByteReader& in, BoardSettings& s) {
  // The monitor is in the upper half and the size choice in the lower. 0xFFFF, a stored -1,
  // becomes 0 in either half: 0xFFFF0002 gives monitor 0 and size choice 2.
  const uint32_t choice = in.U32();
  s.Monitor = static_cast<int32_t>(choice >> 16);
  if (s.Monitor == 0xFFFF) s.Monitor = 0;
  s.SizeChoice = static_cast<int32_t>(choice & 0xFFFF);
  if (s.SizeChoice == 0xFFFF) s.SizeChoice = 0;
  // The order of the four reads is certain only because a braced list is evaluated from left to
  // right. The same reads as arguments of a function call could come in another order.
  s.WindowRect = {in.I32(), in.I32(), in.I32(), in.I32()};
  const uint32_t skipped = in.U32() & 0xFFFFFF;
  // A block whose check word does not match is not one: reading goes on after the check word.
  if (in.U32() == (skipped ^ kSkipMask)) in.Skip(skipped);
  in.I32();
  s.AutoSaveMode = in.I32();
  if (s.AutoSaveMode < 0 || s.AutoSaveMode > 3) s.AutoSaveMode = 0;
  s.NewBoardName = ReadStoredText(in);
  s.SaveFolder = ReadStoredText(in);
  s.OpenFolder = ReadStoredText(in);
  s.RecordingFolder = ReadStoredText(in);
  s.LinkName = ReadStoredText(in);
  // The text is read and dropped to reach the next field; the writer stores an empty one here.
  ReadStoredText(in);
  s.KeyStringMode = in.U8();
  // The bindings are appended below, so without this a second read into the same settings would
  // add to the old list.
  s.SettingsList.clear();
  // Each binding is at least an id and a text length.
  const uint32_t count = in.Count(8);
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    // The id gets its own statement because it must be read before the text, and the order in
    // which call arguments are evaluated is not fixed.
    const int32_t id = in.I32();
    s.SettingsList.emplace_back(id, ReadStoredText(in));
  }
}

void TakePenSlots(BoardSettings& s) {
  Block b(s.Block);
  // The top bit of the first slot's word decides for all ten slots. Without it the block has no
  // slot words and the settings rely on the old pen codes.
  if ((b.GetU(kPenSlotWords) & 0x80000000u) == 0) {
    ConvertOldPenCodes(s);
    return;
  }
  for (int32_t slot = 0; slot < kPenSlots; ++slot) {
    const uint32_t word = b.GetU(kPenSlotWords + 4 * static_cast<size_t>(slot));
    const size_t tool = static_cast<size_t>(kFirstSlotTool + slot);
    // For example 0x80000302 is kind 2 with width index 3. Kind 0 is taken as 1.
    s.PenKind[tool] = static_cast<uint8_t>(word & 0xFF) == 0 ? 1 : static_cast<uint8_t>(word & 0xFF);
    s.PenWidthIndex[tool] = static_cast<int32_t>((word >> 8) & 0xFF);
  }
}

// --- Writing ---

void FillBlock(BoardSettings& s, const TRect* viewFractions) {
  // The block is updated in place and not built anew, so bytes that no setting covers go back out
  // as they were read.
  Block b(s.Block);
  // The duration is rounded down to whole units of 500 ms: 1200 is stored as 2 units and comes
  // back as 1000. Below 500 the unit count is 0, which the reader takes as 1000.
  uint32_t eraser = 7 + static_cast<uint32_t>(s.EraserButtonAction & 0xF) * 16 +
                    (static_cast<uint32_t>(s.EraserDuration / 500) & 0xFF) * 4096;
  if (s.SwipeEnabled) eraser += 0x200000;
  b.PutU(kEraserWord, eraser);
  b.PutU(kKeptWord, b.GetU(kKeptWord) | (static_cast<uint32_t>(s.BlockKeptValue & 0xFF) << 24));
  b.Put(kOpacity, s.ToolbarAlpha);
  for (size_t i = 0; i < 3; ++i) b.Put(kCameraWords + 4 * i, s.CameraWords[i]);
  for (int32_t slot = 0; slot < kPenSlots; ++slot)
    b.Put(kSlotOptions + 4 * static_cast<size_t>(slot),
          s.PenFlags[static_cast<size_t>(kFirstSlotTool + slot)]);
  // The current date replaces the one that was read, so an older record counts as a current one
  // from its next writing on. All fields the reader expects at this date must therefore be filled
  // in here.
  b.Put(kDate, kSettingsDate);
  for (int32_t q = 0; q < 13; ++q) {
    for (int32_t f = 0; f < 4; ++f)
      b.Put(b.Quad(q, f), s.GridTable[static_cast<size_t>(f)][static_cast<size_t>(q)]);
  }
  // Must come after the loop above, which also writes the steps of quads 4..12 and would overwrite
  // the packed values. For k = 2 the steps of quads 10, 11 and 12 receive colour 1, colour 2 and
  // opacity of column 15.
  for (int32_t k = 0; k < 3; ++k) {
    for (int32_t f = 0; f < 3; ++f)
      b.Put(b.Quad(4 + 3 * k + f, 0), s.GridTable[static_cast<size_t>(f) + 1][static_cast<size_t>(13 + k)]);
  }
  // Set after the quads are written, because that loop stores quad 1's opacity word afresh and
  // would lose the flag.
  if (s.GridShown) b.PutU(b.Quad(1, 3), b.GetU(b.Quad(1, 3)) | 0x10000);
  b.PutU(kNetFlags, (s.NetStartService ? 0u : 0x20u) + (s.NetConnectAtStart ? 0u : 0x40u));
  for (size_t i = 0; i < 4; ++i) b.Put(kNetPorts + 4 * i, s.NetPorts[i]);
  b.Put(kUpdatePause, s.UpdatePause);
  b.Put(kSoundFormat, s.SoundFormat);
  b.PutRect(kPageListRect, s.PageListRect);
  b.Put(kPageListZoom, s.PageListZoom);
  b.Put(kRemotePort, s.RemotePort);
  b.Put(kOptionWord2, s.OptionWord2);
  b.Put(kStartTool, s.StartTool);
  b.PutU(kNetFlags2, (s.NetNotListed ? 1u : 0u) | (s.NetNoBackground ? 2u : 0u) |
                         (s.NetNoReconnect ? 4u : 0u) | (s.NetShareFile ? 0x20u : 0u) |
                         (static_cast<uint32_t>(s.SendPanelOptions) & 0x300u));
  b.Put(kInterval, s.BackgroundInterval);
  b.Put(kTimeout, s.CheckTimeout);
  b.Put(kCameraWord4, s.CameraWords[3]);
  for (int32_t slot = 0; slot < kPenSlots; ++slot) {
    const size_t tool = static_cast<size_t>(kFirstSlotTool + slot);
    // The top bit marks the word as valid for TakePenSlots. Kind 2 with width index 3 becomes
    // 0x80000302.
    b.PutU(kPenSlotWords + 4 * static_cast<size_t>(slot),
           0x80000000u + (static_cast<uint32_t>(s.PenWidthIndex[tool]) & 0xFF) * 256 + s.PenKind[tool]);
  }
  b.Put(kWheel, s.WheelMode);
  b.Put(kSlideShow, s.SlideShow);
  // Null keeps the fractions already in the settings. Given ones are also stored in the settings,
  // so both agree with the written record.
  if (viewFractions != nullptr) s.ViewFractions = *viewFractions;
  b.PutRect(kViewFractions, s.ViewFractions);
}

void WriteTemplateStream(ByteWriter& out, const std::vector<uint8_t>& bytes) {
  out.I32(static_cast<int32_t>(bytes.size()));
  out.Bytes(bytes);
}

}  // namespace

// Reads the fields in the exact order of WriteSettingsRecord; there are no field tags, so one read
// too many or too few shifts everything after it. The block's raw bytes come first and are
// interpreted in steps, because the grid needs GridLevel, which is stored behind the block, and
// the date inside it.
SettingsReadResult ReadSettingsRecord(ByteReader& in, BoardSettings& s,
                                      std::pair<int32_t, int32_t> boardArea) {
  SettingsReadResult result;
  ReadModeAndBar(in, s);
  ReadPenPairsAndMail(in, s);
  in.Bytes(s.Block.data(), s.Block.size());
  TakeEraserWord(s);
  s.ToolbarDisplayMode = in.I32() & 0xFF;
  s.GridLevel = in.I32();
  s.MessagePanelHeight = in.I32();
  s.MailAddress = ReadStoredText(in);
  ReadButtonList(in, s);
  const int32_t date = Block(s.Block).Get(kDate);
  TakeGridByDate(s, date);
  TakeNetworkByDate(s, date);
  TakeStartToolAndView(s, date);
  ReadDisplayAndDocument(in, s);
  // A zero marker or a width below 1 makes the record unusable up to this point, and the standard
  // preset replaces it. Reading still goes on, so the template, placement and text fields that
  // follow are taken from the record. The caller learns of the reset through the result.
  if (s.ValidityMarker == 0 || s.BoardWidth < 1) {
    ResetBoardSettings(s, 0, &boardArea);
    result.resetToStandard = true;
  }
  // Both reads are made before their results are combined. Written as one expression with ||, a
  // text stream that was present would skip the effect read and misplace all later fields.
  const bool text = ReadTemplateStream(in, s.TemplateText);
  const bool effect = ReadTemplateStream(in, s.TemplateEffect);
  result.templateReplaced = text || effect;
  ReadPlacementAndStrings(in, s);
  TakePenSlots(s);
  return result;
}

// Accepts a stream whose opening text begins with the settings file name; the version behind it is
// not compared. On success the reader stands right behind the header, where the record begins.
// After a refusal its position is not restored.
bool ReadSettingsFileHeader(ByteReader& in) {
  const uint64_t start = in.Pos();
  const int32_t first = in.I32();
  // A first word of 100 or more rules out a header before any text is read, which turns away most
  // other files early.
  if (!in.Ok() || first >= 100) return false;
  in.Seek(start);
  const std::string header = ReadStoredText(in);
  return in.Ok() && header.starts_with("KRConfigData");
}

// Besides writing, this brings derived fields in `s` up to date: the old pen codes, the block, the
// flag bytes and, when given, the view fractions. That is why `s` is not const.
void WriteSettingsRecord(ByteWriter& out, BoardSettings& s, const TRect* viewFractions) {
  out.U32(static_cast<uint32_t>(s.WindowMode & 0xFF) +
          static_cast<uint32_t>(s.PageBackgroundMode & 0xFF) * 256 +
          static_cast<uint32_t>(s.StartMode & 0xFF) * 65536);
  out.I32(s.ToolbarPosition);
  // The mark keeps the reader from converting the size again: 3 goes out as 0x01000003 and comes
  // back as 3.
  out.U32((static_cast<uint32_t>(s.ButtonSizeSetting) & 0xFFFFFF) + kHeldSizeMark);
  // Has to run before the loop, which writes the codes it prepares.
  MakeOldPenCodes(s);
  for (int32_t slot = 0; slot < kPenSlots; ++slot) {
    out.I32(s.OldPenCodes[static_cast<size_t>(slot)]);
    out.U32(static_cast<uint32_t>(
        SwapRedBlue(static_cast<uint32_t>(s.PenColor[static_cast<size_t>(kFirstSlotTool + slot)]))));
  }
  out.Text(s.ReplyAddress);
  out.I32(0);
  out.U32((static_cast<uint32_t>(s.OperationFlags) & 0xFFFF) |
          (static_cast<uint32_t>(s.MailQuality & 0xFF) << 16) |
          (static_cast<uint32_t>(s.MailKeptValue & 0xFF) << 24));
  // The three format bits are set, never added: a stored word that had them keeps its other bits.
  out.U32(s.FormatWord | 0x70000);
  out.Text(s.MailText);
  out.I32(s.PartInfoSize);
  // Has to run just before the block goes out; a setting changed after it would be missing from
  // the block.
  FillBlock(s, viewFractions);
  out.Bytes(s.Block.data(), s.Block.size());
  out.I32(s.ToolbarDisplayMode & 0xFF);
  out.I32(s.GridLevel);
  out.I32(s.MessagePanelHeight);
  out.Text(s.MailAddress);
  const int32_t count = std::clamp(s.ButtonCount, 0, kMaxBarButtons);
  // All id words are written, also those beyond the count, because the reader expects the full
  // length. The last word is left out here and carries the count instead: 12 buttons give
  // 0x5B00000C.
  for (size_t i = 0; i + 1 < kMaxButtonList; ++i) out.I32(s.ButtonIds[i]);
  out.U32(static_cast<uint32_t>(count) + (kNewNumbering << 24));
  out.I32(s.MailFileType);
  out.I32(s.ValidityMarker);
  out.I32(s.SecondMarker);
  out.U8(s.TransparentGif ? 1 : 0);
  out.U8(s.TransparentPng ? 1 : 0);
  out.I32(s.FramesPerSecond);
  out.I32(s.LoopCount);
  out.I32(s.BoardWidth);
  out.I32(s.BoardHeight);
  out.U32(static_cast<uint32_t>(SwapRedBlue(s.BoardBackColor)));
  // The bits that have a setting of their own are cleared and set again from it, so a change made
  // to the setting wins over the byte as it was read. Bits outside the masks stay.
  s.FlagsA = static_cast<uint8_t>((s.FlagsA & ~0x83) | (s.SilenceScriptErrors ? 1 : 0) |
                                  (s.ReportDivisionByZero ? 2 : 0) | (s.GridDisplay ? 0x80 : 0));
  s.FlagsB = static_cast<uint8_t>((s.FlagsB & ~0x12) | (s.HighResInk ? 0 : 0x10) |
                                  (s.ButtonHoldOff != 0 ? 0x02 : 0));
  out.U8(s.FlagsA);
  out.U8(s.FlagsB);
  out.U8(s.PasswordRequired ? 1 : 0);
  out.Text(s.Password);
  out.I32(s.HintLevel);
  // Wraps as the stored word does: the two halves came from one word, or from the dialog's small values.
  out.U32(static_cast<uint32_t>(s.HintDelay) * 1000u + static_cast<uint32_t>(s.FontSizeIndex));
  out.U8(s.DocOptionFlag ? 1 : 0);
  out.I32(s.DocOptionByte);
  WriteTemplateStream(out, s.TemplateText);
  WriteTemplateStream(out, s.TemplateEffect);
  out.U32((static_cast<uint32_t>(s.Monitor) & 0xFFFF) * 65536 +
          (static_cast<uint32_t>(s.SizeChoice) & 0xFFFF));
  out.I32(s.WindowRect.left), out.I32(s.WindowRect.top), out.I32(s.WindowRect.right),
      out.I32(s.WindowRect.bottom);
  // An empty skipped block: length 0 and the check word for it, since 0 combined with the mask is
  // the mask itself.
  out.U32(0);
  out.U32(kSkipMask);
  out.I32(0);
  out.I32(s.AutoSaveMode);
  out.Text(s.NewBoardName);
  out.Text(s.SaveFolder);
  out.Text(s.OpenFolder);
  out.Text(s.RecordingFolder);
  out.Text(s.LinkName);
  out.Text("");
  out.U8(s.KeyStringMode);
  // The count must match the pairs that follow, as the reader takes exactly that many unless the
  // stream fails.
  out.I32(static_cast<int32_t>(s.SettingsList.size()));
  for (const auto& [id, text] : s.SettingsList) {
    out.I32(id);
    out.Text(text);
  }
}

}  // namespace quillory
