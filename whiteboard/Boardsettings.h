// `BoardSettings`: the one record of the whiteboard's user settings (tool bar, pens and eraser, grids and
// frames, window and page-background modes, hints, mail and export choices, board sharing, folders, the
// text template and the keyboard strings bound to buttons), and its stored form. The same record body
// is the document entry "KRExeConfig.dat" and, after the header "KRConfigData 1.0", a `.krs` file.
//
// Stored record (little-endian; after the first string the offsets move with the string lengths):
// | offset | size | content                                                                         |
// |      0 |    4 | mode word: byte 0 window mode (1 read as 2), byte 1 page background, byte 2 start   |
// |      4 |    4 | tool-bar position 0..14                                                         |
// |      8 |    4 | button size code + 0x01000000 (older files: without bit 24)                     |
// |     12 | 10x8 | pen slot i: old single pen code, colour 0x00BBGGRR                              |
// |     92 |  str | reply-to address; int32 reserved; option word 1; format word                   |
// |        |  str | mail body (an int32 to skip instead when format bit 17 is clear)               |
// |        |    4 | part-information window size                                                    |
// |        |  840 | settings block (table in Boardsettings.cpp)                                     |
// |        |   16 | bar display mode, grid level, message panel height; str mail destination        |
// |        |  400 | button list; entry 99 = count + 0x5B000000                                      |
// |        |    … | file type, validity marker, second marker, GIF and PNG transparency, frames per |
// |        |      | second, loop count, board size, background, flag bytes A and B, password,       |
// |        |      | hints, document option flag and byte, the template's two streams, monitor and   |
// |        |      | size choice, window rectangle, skipped block with its check word, save-on-exit, |
// |        |      | the four folder and name strings, link name, reserved string, key bindings      |
// The reader and the writer (Settingsrecord.cpp) keep every field of it in order; colours are stored
// 0x00BBGGRR and held 0x00RRGGBB, as the engine draws them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Rect.h"

namespace quillory {

class ByteReader;
class ByteWriter;

// Grid groups of `GridTable`.
constexpr int32_t kGridDrawing = 0;    // shown while a pen draws ruled
constexpr int32_t kGridNormal = 3;     // shown while the grid is switched on
constexpr int32_t kGridCaptured = 11;  // frame of a captured background
constexpr int32_t kGridPageDrag = 14;  // frame of a dragged page

// Option bits of `OperationFlags` (option word 1, bits 0..15).
constexpr int32_t kOptNoPartPopupButtons = 1 << 2;  // "部品のポップアップボタン" off
constexpr int32_t kOptRightSelects = 1 << 4;        // clear: the right button selects parts
constexpr int32_t kOptNoPanelOnReclick = 1 << 5;
constexpr int32_t kOptToolPopupButtons = 1 << 6;  // "道具のポップアップボタン" on
// --- Bar and zoom (Toolbarshow.cpp, Zoom.cpp) ---
constexpr int32_t kOptClickShowsPenButtons = 1 << 10;
constexpr int32_t kOptVideoAsAvi = 1 << 13;      // "WMVﾌｧｲﾙで動画保存" off
constexpr uint8_t kFlagNoCursorHiding = 1 << 7;  // of `FlagsB`: the cursor is not hidden automatically

// Pen slots: slot 0 the eraser (tool 5), slots 1..5 pens 0..4 (tools 6..10), slots 6..9 stored only.
// The per-pen arrays are indexed by tool, slot i at tool kFirstSlotTool + i.
constexpr int32_t kPenSlots = 10;
constexpr int32_t kFirstSlotTool = 5;
constexpr size_t kPenArraySize = kFirstSlotTool + kPenSlots;

constexpr size_t kSettingsBlockSize = 840;
constexpr int32_t kSettingsDate = 20110831;
constexpr int32_t kMaxButtonList = 100;

// The four sharing ports of a fresh record.
constexpr std::array<int32_t, 4> kDefaultNetPorts{55089, 55188, 55289, 55388};
// A port the sharing sockets can take; they would take only the low 16 bits of any other number.
constexpr bool IsNetPort(int32_t port) { return port >= 1 && port <= 65535; }
// The message that refuses the text `typed` as a port.
std::string BadPortMessage(const std::string& typed);

struct BoardSettings {
  // --- Window and page ---
  int32_t WindowMode = 0;          // 0 sizeable, 2 full screen, 4 stay-on-top window
  int32_t PageBackgroundMode = 0;  // 0 whiteboard, 1 transparent, 2 file, 3 camera
  // What a plain start opens: 0 the last saved board, 1 a new board; 2 a new board without loading a
  // settings file.
  int32_t StartMode = 0;
  // --- Tool bar ---
  int32_t ToolbarPosition = 11;          // 0..14 edge position; negative: off-screen
  int32_t ButtonSizeSetting = 4;         // 0..8 fixed sizes 70 - 5n, 9 and more a share of the edge
  int32_t ToolbarDisplayMode = 0;        // 1: hidden at start; 2..5 shown near the pointer
  int32_t ToolbarAlpha = 128;            // opacity of the faces
  std::array<int32_t, 100> ButtonIds{};  // the low byte of entry i is slot i's button id
  int32_t ButtonCount = 0;               // at most 32
  // --- Grid and frames: steps, first colours, second colours, opacities by group ---
  std::array<std::array<int32_t, 16>, 4> GridTable{};
  bool GridShown = false;    // connector marks and transparent parts with the grid
  bool GridDisplay = false;  // the grid is switched on (flag byte A bit 7)
  int32_t GridLevel = 2;     // the grid level of old files
  // --- Ink and pens, indexed by tool 5 (eraser) .. 14 (slot 9) ---
  bool HighResInk = true;  // flag byte B bit 4 clear
  int32_t EraserButtonAction = 0;
  int32_t EraserDuration = 1000;  // kept, in ms (stored in units of 500 ms)
  bool SwipeEnabled = true;       // a long sideways drag turns pages
  int32_t OperationFlags = 0x1400;
  uint8_t ToolOptionFlags = 0;  // bit 0x20 "道具ﾎﾞﾀﾝｸﾘｯｸでﾀﾞｲｱﾛｸﾞ"
  std::array<uint8_t, kPenArraySize> PenKind{};
  std::array<int32_t, kPenArraySize> PenWidthIndex{};
  std::array<int32_t, kPenArraySize> PenColor{};  // 0x00RRGGBB; stored 0x00BBGGRR
  std::array<int32_t, kPenArraySize> PenFlags{};  // the slot option words
  std::array<int32_t, kPenSlots> OldPenCodes{};   // the single pen codes of older readers
  int32_t StartTool = 6;
  // --- Mail and export ---
  std::string ReplyAddress;
  std::string MailAddress;
  std::string MailText;
  int32_t MailQuality = 10;
  int32_t MailKeptValue = 10;     // option word 1 bits 24..31
  uint32_t FormatWord = 0x70000;  // bits other than 16..18 carried through
  int32_t MailFileType = 0;       // 0..5
  bool TransparentGif = false;
  bool TransparentPng = true;
  int32_t FramesPerSecond = 10;
  int32_t LoopCount = 0;  // 0 endless
  // --- Part-information window ---
  int32_t PartInfoSize = 0;  // width x 65536 + height
  int32_t MessagePanelHeight = 0;
  // --- Kept words of the block ---
  int32_t BlockKeptValue = 2;            // block offset 12 bits 24..31
  std::array<int32_t, 4> CameraWords{};  // default camera capture settings 1..4
  bool CameraDefaultsChanged = false;    // not stored: the camera dialog changed them for the background
  int32_t SoundFormat = 0;
  int32_t SlideShow = 0;
  int32_t WheelMode = 1;  // 0 zooms, 1 nothing, 2 pages
  // --- Board sharing and remote control ---
  bool NetStartService = true;     // the sharing service starts with the program
  bool NetConnectAtStart = false;  // a connection is opened at start
  bool NetNotListed = false;
  bool NetNoBackground = false;
  bool NetNoReconnect = false;
  bool NetShareFile = false;
  // The send panel's two check boxes, kept in network flags 2: 0x100 host names and addresses shown,
  // 0x200 a reply button added to sent pages.
  int32_t SendPanelOptions = 0;
  std::array<int32_t, 4> NetPorts = kDefaultNetPorts;
  int32_t UpdatePause = -1;
  int32_t RemotePort = 0;
  int32_t OptionWord2 = 0x20;
  int32_t BackgroundInterval = 500;  // ms
  int32_t CheckTimeout = 10;         // s
  std::string LinkName;
  // --- Page list ---
  TRect PageListRect;
  int32_t PageListZoom = 0;
  // --- View and board ---
  TRect ViewFractions{0, 0, 0x10000, 0x10000};
  int32_t BoardWidth = 0;
  int32_t BoardHeight = 0;
  uint32_t BoardBackColor = 0xFFFFFF;  // 0x00RRGGBB; stored 0x00BBGGRR
  int32_t SizeChoice = 1;              // 0 custom, n item n - 1 of the size list
  bool HidePointer = false;
  bool SilenceScriptErrors = false;   // flag byte A bit 0
  bool ReportDivisionByZero = false;  // flag byte A bit 1
  // Flag bytes A and B as stored; the bits named above are taken from them and put back into them.
  uint8_t FlagsA = 0x20;
  uint8_t FlagsB = 0;
  // --- Markers ---
  int32_t ValidityMarker = -100;
  int32_t SecondMarker = -100;
  // --- Document options and hints ---
  bool PasswordRequired = false;
  std::string Password;  // as stored; never logged or shown
  int32_t HintLevel = 0;
  int32_t HintDelay = 1000;  // ms
  int32_t FontSizeIndex = 6;
  bool DocOptionFlag = true;
  int32_t DocOptionByte = 0;
  // --- Text template: copies of the template part's text-data and effect streams ---
  std::vector<uint8_t> TemplateText;
  std::vector<uint8_t> TemplateEffect;
  // --- Keys bound to buttons ---
  uint8_t KeyStringMode = 0;
  std::vector<std::pair<int32_t, std::string>> SettingsList;  // the tool-bar buttons' key strings: id, text
  // --- Strings ---
  std::string NewBoardName = "KR";
  std::string SaveFolder = ".\\";
  std::string OpenFolder = ".\\";
  std::string RecordingFolder = ".\\記録";
  // --- Leaving and display (the board commands read them) ---
  // At exit: 0 ask, 1 save without asking (a new board too), 2 save a saved board without asking and ask
  // for a new one, 3 neither save nor ask. The save folder is where a new board is saved.
  int32_t AutoSaveMode = 0;
  // A page display mode change captures the desktop behind the board first.
  bool CaptureBackground = false;
  // The settings dialog's `DispLongTimeBtnDownCBox` unchecked: a pressed calculation button is not held
  // down for the run engine's 10 steps (flag byte B bit 1).
  uint8_t ButtonHoldOff = 0;
  // --- Window placement ---
  int32_t Monitor = 0;  // 1-based; 0 automatic
  TRect WindowRect;     // the sizeable window's frame rectangle; empty: a default one
  // The block as last read, so that its reserved bytes are written back as they came.
  std::array<uint8_t, kSettingsBlockSize> Block{};

  bool PageKeysDisabled() const { return (FlagsB & 1) != 0; }
  // "ダイアログ表示なしで外からﾄﾞﾗｯｸﾞしたﾌｧｲﾙを追加" unchecked: files dragged in from outside show the drop
  // panel.
  bool ShowsDropPanel() const { return (OptionWord2 & 0x20) != 0; }
  // "新規追加以外の貼付け(Ctrl+V)時にもダイアログを表示".
  bool ShowsPastePanel() const { return (OptionWord2 & 0x40) != 0; }
  // The pen-tablet boxes of the settings dialog.
  bool SelectsPenByPressure() const { return (FlagsA & 0x04) == 0; }
  bool PrefersWinTab() const { return (FlagsA & 0x08) == 0; }
  // "音声も記録する" and "ｶｰｿﾙも記録する": a recording keeps the microphone's sound, records the mouse
  // pointer (each on while its bit is clear).
  bool RecordsSound() const { return (FlagsA & 0x10) == 0; }
  bool RecordsPointer() const { return (FlagsA & 0x20) == 0; }
  bool TwoFingerPinch() const { return (FlagsB & 0x04) != 0; }
  bool UsesStylus() const { return (FlagsB & 0x20) == 0; }
  // "計算作成時にｺﾈｸﾀ追加": new calculation parts get fixed connectors.
  bool AddsTableConnectors() const { return (FlagsB & 0x08) == 0; }
  // "WMVﾌｧｲﾙで動画保存" unchecked: videos are written as AVI.
  bool VideoAsAvi() const { return (OperationFlags & kOptVideoAsAvi) != 0; }
};

// The default bar 1, 2, 0, 66, 67, 3, 4, 5, 6, 7, 8, 11, 12, 13: zeroes `bytes` bytes of `ids` first and
// returns the count (14).
int32_t GetDefaultButtons(int32_t* ids, size_t bytes);

// The standard pens, eraser and grid (`TKRExeDM::LoadBuiltinPresets` with -1).
void LoadBuiltinPresets(BoardSettings& settings);

// Every field at its standard default, the default bar included.
BoardSettings StandardSettings();

// `TKRExeDM::SetGridDefaults`: the grid and frame table of grid level `level` (below 0: 2).
void SetGridDefaults(BoardSettings& settings, int32_t level);
// `TKRExeDM::SetNetworkDefaults`.
void SetNetworkDefaults(BoardSettings& settings);
// `TKRExeDM::ConvertOldPenCodes`: pen kinds and widths from the old single pen codes.
void ConvertOldPenCodes(BoardSettings& settings);
// `TKRExeDM::MakeOldPenCodes`: the old single pen codes from the kinds and widths.
void MakeOldPenCodes(BoardSettings& settings);

// `TKRExeDM::ResetSettings` on the record alone: the standard defaults with the preset's changes (1 easy
// operation, 2 hints; others standard). With `boardArea` (width, height) the board size, background,
// size choice, monitor and window rectangle are reset too.
void ResetBoardSettings(BoardSettings& settings, int32_t preset,
                        const std::pair<int32_t, int32_t>* boardArea);

// What reading a record met, beside the values it set.
struct SettingsReadResult {
  bool resetToStandard = false;   // validity marker 0 or no board width: the standard defaults were taken
  bool templateReplaced = false;  // the record carried template streams
};

// `TKRExeDM::ReadSettings` on bytes: one record from the reader's position, with every migration of
// older records. Bytes past the end read as zeros; damaged lengths are refused before anything is
// allocated, and from them on the rest reads as zeros. `boardArea` is the board area that a reset to the
// standard defaults takes.
SettingsReadResult ReadSettingsRecord(ByteReader& in, BoardSettings& settings,
                                      std::pair<int32_t, int32_t> boardArea);
// The header of a `.krs` file at the reader's position: true, the reader after it, when it begins with
// "KRConfigData". A first int32 of 100 or more is a file without header, so no settings file.
bool ReadSettingsFileHeader(ByteReader& in);
// `TKRExeDM::WriteSettings` on bytes: one record at the writer's position. `viewFractions`, when given,
// is stored instead of the held view (the stream belongs to the current board). Empties the reserved
// string and refreshes the old pen codes and the held block.
void WriteSettingsRecord(ByteWriter& out, BoardSettings& settings, const TRect* viewFractions);

}  // namespace quillory
