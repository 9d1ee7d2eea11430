// The document container `TPFile`: a 4096-byte header, a directory of named streams and the streams'
// bytes, read in place from its base file; every change goes copy-on-write into 4 KB blocks of a scratch
// work file until a save writes a file. All file bytes pass through the page cache of `TFileM`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Sysfile.h"

namespace quillory {

class ByteSink;
class ByteWriter;
class TFileM;
class TImg;
class TObj;

// The last choices of an export dialog, stored with the document so the dialog opens as it was left.
// The dialogs range-check every field they read back: the bytes come from the file.
struct ExportSettings {
  int32_t word;   // the dialog's bit fields
  int32_t width;  // output size last used
  int32_t height;
  int32_t partWidth;  // the part's size when the fields were stored
  int32_t partHeight;
};
static_assert(sizeof(ExportSettings) == 20);

// The recording clip dialog's last choice: the area filmed and the output size.
struct ClipSettings {
  int32_t areaMode;                  // 0 whole board, 1 centred half, 2 the rectangle below
  int32_t left, top, right, bottom;  // board pixels from the page's top-left corner
  int32_t flags;                     // bit 0 transparent GIF, bit 1 no 480 rule, 8-15 frame rate, 16-31 loops
  int32_t sizePreset;
  int32_t width, height;
};
static_assert(sizeof(ClipSettings) == 36);

// The 4096 header bytes, held and stored byte for byte (the platform is little-endian).
//
// | offset | size | field                                                                        |
// |      0 |    6 | icon directory: reserved 0, type 1, count 1 (uint16 each)                     |
// |      6 |   16 | icon entry                                                                    |
// |     22 |   40 | bitmap header of the 32 x 32 icon                                             |
// |     62 | 1024 | palette (blue, green, red, 0)                                                 |
// |   1086 | 1024 | pixels, 32 x 32 palette indices                                               |
// |   2110 |  128 | mask                                                                          |
// |   2238 |   16 | 0                                                                             |
// |   2254 |   16 | signature "Lumetrixa 021000"; characters 13.. are the version digits          |
// |   2270 |    2 | 0                                                                             |
// |   2272 |    4 | directory offset (int32; from the container start, or the file start)        |
// |   2276 |    4 | directory size (int32)                                                        |
// |   2280 |    8 | carried unchanged                                                             |
// |   2288 |    8 | print type, copies (int32 each; copies 0: never printed)                       |
// |   2296 |    1 | print fit mode                                                                |
// |   2297 |    1 | text size minus 9 (int8)                                                      |
// |   2298 |    1 | print in reverse order (nonzero)                                              |
// |   2299 |    1 | carried unchanged                                                             |
// |   2300 |   16 | print margins left, right, top, bottom in mm (int32 each)                     |
// |   2316 |    4 | documentFlags (bit 27 run-only)                                               |
// |   2320 |    4 | backgroundColor 0x00RRGGBB                                                    |
// |   2324 |    4 | documentSettings                                                              |
// |   2328 |  128 | originMarker                                                                  |
// |   2456 |   32 | password (system code page, 0-terminated)                                     |
// |   2488 |   64 | carried unchanged                                                             |
// |   2552 |   16 | print range start, end, page-number position, text size in mm (int32 each)    |
// |   2568 |   20 | picture export settings (`ExportSettings`)                                    |
// |   2588 |   20 | video export settings (`ExportSettings`)                                      |
// |   2608 |    4 | carried unchanged                                                             |
// |   2612 |   36 | clip export settings (`ClipSettings`)                                         |
// |   2648 | 1448 | carried unchanged                                                             |
struct ContainerHeader {
  uint8_t iconDirectory[6];
  uint8_t iconEntry[16];
  uint8_t bitmapHeader[40];
  uint8_t palette[1024];
  uint8_t pixels[1024];
  uint8_t mask[128];
  uint8_t zero1[16];
  char signature[16];
  uint8_t zero2[2];
  int32_t directoryOffset;
  int32_t directorySize;
  uint8_t unused1[8];
  // The print dialog's last choice; read back held to the dialog's ranges, the bytes come from the file.
  int32_t printType;
  int32_t printCopies;
  uint8_t printFitMode;
  int8_t textSize;
  uint8_t printReverse;
  uint8_t unused2;
  int32_t printMargins[4];
  uint32_t documentFlags;
  uint32_t backgroundColor;
  uint32_t documentSettings;
  uint8_t originMarker[128];
  char password[32];
  uint8_t unused3[64];
  int32_t printRangeStart;  // -1 all pages, -2 the shown page
  int32_t printRangeEnd;
  int32_t printPageNumberPosition;
  int32_t printTextSize;
  ExportSettings imageExport;
  ExportSettings aviExport;
  uint8_t unused5[4];
  ClipSettings clipExport;
  uint8_t unused6[1448];

  // The version: the leading digits from signature character 13 (0 without digits).
  int32_t Version() const;
};
static_assert(sizeof(ContainerHeader) == 4096);

// The 24-byte block behind the marker of a self-running program.
struct ProgramInfo {
  int32_t iconOffset = 0;  // file offset of the colour table of the runtime's 32 x 32 icon; 0 = none
  uint8_t zero[20] = {};
};
static_assert(sizeof(ProgramInfo) == 24);

// One run of a stream: length > 0 bytes of the base file, length < 0 -length bytes of the work file
// (inside one 4 KB block), length 0 an empty run at offset 0.
struct Extent {
  int32_t offset = 0;
  int32_t length = 0;
  bool operator==(const Extent&) const = default;
};

// A value of a process-wide counter, never handed out twice.
uint64_t NextStreamGeneration();

// The run list of one directory entry, shared by the container and the streams open on it.
struct ExtentList {
  std::vector<Extent> runs;
  // Renewed on every change of the runs or of the bytes, so open streams and copies of a stream's
  // content notice; no two lists ever hold the same value.
  uint64_t generation = NextStreamGeneration();
  bool deleted = false;  // the directory no longer holds the list
  void Changed() { generation = NextStreamGeneration(); }
};
using ExtentListPtr = std::shared_ptr<ExtentList>;

class TPFile;

// A test on stream names, for what only the container's owner knows about its streams.
using StreamFilter = std::function<bool(const std::string& name)>;

// Why an open failed, by the numbers the program always gave.
enum class OpenError : uint8_t {
  None = 0,        // opened
  CannotOpen = 1,  // the file cannot be opened (also when a shared board's rendezvous file was found)
  NoTempFile = 2,  // no temporary file
  Unreadable = 3,  // content or version not readable; also the scratch container, which has no file
  InUse = 4,       // another program has the file open
};

// A container and how its open went. There is always a container: a failed open gives one with an
// empty `fileName` and an empty directory.
struct OpenResult {
  std::unique_ptr<TPFile> file;
  OpenError error = OpenError::None;
};

// How a file carries its container.
enum class Carrier : uint8_t {
  Plain,      // from offset 0
  JpegParts,  // behind a JPEG picture of the board
  Program,    // behind a runtime program and its marker
};

// The carrier a file name stands for, by its extension in any case: ".jpeg" and ".jpg" a JPEG parts
// file, ".exe" and ".bak" a self-running program, any other a plain container. The opener reads a file
// in it, and a board saved under a name the user typed is written in it.
Carrier CarrierOfName(const std::string& path);

// The folder `folder`, made with its missing parents, when it is then this user's own and no link. A
// folder of that name that another user holds, a link, or one that cannot be made is never written
// into: the temporary folder's message names it and the answer is `instead`.
std::string OwnFolderOr(const std::string& folder, const std::string& instead);

// True when the file at `path` holds the signature text of a container header or a JPEG parts trailer,
// which every board file carries and no plain picture does: a file that holds it but does not open as a
// board is a damaged board. Reads the file up to the first one.
bool HoldsBoardSignature(const std::string& path);

// What SaveToFile and FastSave answer. Every failure leaves the file on disk as it was.
enum class SaveResult : int32_t {
  Saved = 0,
  CannotWrite = -1,     // the target cannot be opened (message shown)
  OwnFileRefused = -2,  // the own file is open read-only (message shown)
  WriteFailed = -3,     // writing the new file failed; nothing shown, the save tells the user
};

// What SaveSelfRunning answers.
enum class SelfRunningResult : int32_t {
  Saved = 0,
  NoRuntime = 1,    // no runtime program found (message shown)
  WriteFailed = 2,  // writing the program failed; nothing shown, the save tells the user
  NoTarget = 3,     // the target cannot be opened (message shown)
};

// What the JPEG parts writers answer. Every failure leaves the file on disk as it was.
enum class JpegPartsResult : int32_t {
  Saved = 0,
  CannotWrite = -1,  // the target cannot be opened (message shown)
  Failed = 1,        // the own file is open read-only (message shown)
  WriteFailed = -3,  // writing the new file failed; nothing shown, the save tells the user
};

class TPFile {
 public:
  static constexpr int32_t kBlockSize = 4096;
  static constexpr int32_t kHeaderSize = 4096;
  static constexpr int32_t kCurrentVersion = 1000;
  static constexpr int kMaxNameBytes = 300;

  // Opens the container at `path` (plain, JPEG parts file or self-running program) in the carrier its
  // name stands for, or as the JPEG parts file its trailer shows under another name. Success is a
  // non-empty `fileName`; the error tells a failure, with its message shown.
  // When another process holds the file and a ".krn" file of the same name exists, that path becomes
  // CurrentDocumentPath() and no message is shown.
  // A file opened clears what killed saves of it left beside it (platform::RemoveReplacementLeftovers).
  // An empty path gives a container with only a work file (the scratch container). Work files and
  // temporary base files have no name on disk once open, so they go with their descriptors, also when
  // the process is killed.
  [[nodiscard]] static OpenResult Open(TFileM& cache, const std::string& path);
  // A container whose base file is a new temporary copy of a whole container image; `readOnly` set.
  [[nodiscard]] static OpenResult CreateNew(TFileM& cache, std::span<const uint8_t> image);
  // Writes back the base file's pages and closes both files.
  ~TPFile();
  TPFile(const TPFile&) = delete;
  TPFile& operator=(const TPFile&) = delete;

  // True when the directory holds `name`.
  bool HasStream(const std::string& name) const;
  // The entry's run list, entered empty when the name is missing.
  ExtentListPtr GetExtentList(const std::string& name);
  // The entry's run list; none when the name is missing, which stays missing.
  ExtentListPtr FindExtentList(const std::string& name) const;
  // The directory's names in their stored order.
  std::vector<std::string> StreamNames() const;
  // The names in stored order from `first` on, up to the first for which `past` holds; none when no
  // stream is named `first`. Cost: logarithmic in the streams, plus the names passed.
  std::vector<std::string> StreamNamesFrom(const std::string& first,
                                           const std::function<bool(const std::string&)>& past) const;
  // Moves a stream to `newName`, emptying a stream of that name first; a missing old name changes
  // nothing.
  void RenameStream(const std::string& oldName, const std::string& newName);
  // Renames the streams "<old>!..." of a part and "<old>/..." of its descendants to the new path.
  void RenameObjectStreams(const std::string& oldPath, const std::string& newPath);
  // Empties and deletes the streams "<path>!..." of a part and, with `withChildren`, "<path>/..." of its
  // descendants. True when the part had the stream "<path>!0" (its kind data then rebind theirs).
  bool DeleteObjectStreams(const std::string& path, bool withChildren);
  // With `all`, empties the temporary streams (names with "*" or "?") and those that `stale` names
  // (the owner's caches that are out of date); entries stay. Without `all` nothing is emptied.
  void PurgeStreams(bool all, const StreamFilter& stale);
  // Deletes the entries that hold no bytes; true when any went (streams open on them see them deleted,
  // so their users rebind).
  bool RemoveEmptyStreams();
  // A new empty file with the prefix "LXR" and the end `extension` (with its dot; none by default) in
  // the temporary folder; empty with a message on failure.
  std::string MakeTempFileName(const std::string& extension = {});
  // Writes back and drops the cached pages of both files; false when a write-back failed.
  bool FlushCache();

  // Writes the icon directory, entry and bitmap header into the header and the 32 x 32 `image`'s palette,
  // pixels and mask behind them; an image of another size leaves palette, pixels and mask unchanged.
  void SetHeaderIcon(const TImg& image);

  // --- Saves: the owner settles the directory first (PurgeStreams, RemoveEmptyStreams), once; the
  // writers write the streams IsStored takes as they stand. A file is always written whole beside its
  // target and renamed over it only once it is on disk, so that a failure or a crash at any moment
  // leaves the old file or the new one under the name. ---
  // Writes the container as a file at `path`; with `keep` (forced for the own file) the file becomes
  // the base file. Cost: every stream's bytes.
  SaveResult SaveToFile(const std::string& path, bool keep);
  // Writes the whole container image from offset 0 of `sink`, without the streams `leaveOut` names (the
  // owner's streams that a memory image does without); false when the sink failed.
  bool SaveToStream(ByteSink& sink, const StreamFilter& leaveOut);
  // Saves the container over its own file, which stays its base file: SaveToFile of `fileName` with
  // keep. Cost: every stream's bytes.
  SaveResult FastSave();
  // Fills the header's origin marker.
  void WriteOriginMarker();

  // --- Carriers (core/Carrier.cpp) ---
  // Writes a copy of the runtime program (KRPlayer for a run-only document, else QuilloryPro, from the
  // program folder; else this program) followed by the marker, `ProgramInfo` and the container, with
  // the execute bit set; written beside the target and renamed over it once complete. `running` is the
  // container of the board that runs (none when none does): when that board runs from this program's
  // own file, its program part is what is copied. The container keeps its files. Cost: the program's
  // bytes and every stream's bytes.
  SelfRunningResult SaveSelfRunning(const std::string& path, const TPFile* running);
  // Writes a JPEG parts file: `picture` as a JPEG below 61434 bytes (a 16 x 16 picture without one),
  // then the container at 0x10000; written beside the target and renamed over it once complete. The
  // container keeps its files. Saved, CannotWrite or WriteFailed.
  JpegPartsResult SaveJpegParts(const std::string& path, const TImg* picture);
  // Saves the container as a JPEG parts file over its own file (of any layout), which becomes its base
  // file. Saved, Failed (opened read-only), CannotWrite or WriteFailed.
  JpegPartsResult FastSaveJpegParts(const TImg* picture);
  // Writes a JPEG parts file in the older layout (the container image packed into comment segments
  // behind a quality-100 picture), beside the target and renamed over it once complete. Saved,
  // CannotWrite or WriteFailed.
  JpegPartsResult SaveJpegParts570(const std::string& path, const TImg* picture);
  // True, with the information box saying so, when the file the container was opened from exists and
  // this user cannot write it (a read-only file, another user's): the board is saved under another name.
  bool SaysOwnFileUnwritable() const;
  // Appends `bytes` packed into 16388-byte comment segments at `out`'s position (every 0xFF followed by
  // a 0); `state` is the number of bytes of the current segment written (0 or 16388 starts a new one).
  // Returns the new state.
  static int WritePacked(ByteWriter& out, std::span<const uint8_t> bytes, int state);
  // Writes the board's 256 x 256 picture into the icon image that starts at `offset` of the file `fd`
  // when a 32-bit 256 x 512 bitmap header stands there; nothing otherwise. False on a failed write.
  bool WriteBoardIcon(int fd, int64_t offset);
  // The marker in front of the container of a self-running program, built at run time so that the
  // programs themselves never carry it (40 bytes: the text and six 0 bytes).
  static std::vector<uint8_t> SelfRunningMarker();

  TFileM& cache() const { return cache_; }
  // Bytes of the base file (0 without one).
  uint64_t BaseSize() const;

  int32_t attributes = 0;  // the path's mode bits
  bool readOnly = false;
  int saveError = 0;  // why the last save of a file failed to write: its errno (EFBIG past the format)
  TObj* owner = nullptr;
  std::string givenPath;
  std::string fileName;      // for a temporary base file, the name it had
  std::string workFileName;  // the name the work file had, for messages
  std::string savePath;
  ContainerHeader header{};
  platform::UniqueFd baseHandle;
  platform::UniqueFd workHandle;
  std::vector<uint32_t> blockBitmap;
  bool baseReadOnly = false;
  bool isProgramFile = false;
  int32_t version = kCurrentVersion;
  ProgramInfo programInfo;
  int32_t markerOffset = 0;

 private:
  // One stream of a save list.
  struct SaveEntry {
    std::string name;
    ExtentListPtr list;
    int64_t size = 0;   // 0 for names with "*", which are listed without their bytes
    int64_t start = 0;  // where its bytes went, from the container start
  };
  // Whether any file or image of the container holds the stream: not an empty name, not a stream moved
  // aside for a save (":" in front), and not a stream without bytes, which binding a stream enters (a
  // name with "*" is stored without its bytes all the same).
  static bool IsStored(const std::string& name, const ExtentList& list);
  // Which streams a save list holds: every writer leaves out what IsStored refuses; a file lists "*"
  // names without bytes; a memory image also leaves out the icon caches; a JPEG parts file leaves out
  // the "*" names.
  enum class SaveKind { File, JpegParts };             // JPEG parts files leave out the names with "*"
  static constexpr int64_t kFileLimit = 0xFFFFFFFFLL;  // runs address a container's files below 4 GiB
  class DirectoryReader;
  explicit TPFile(TFileM& cache);

  void ResetHeader();
  bool MakeWorkFile();
  bool OpenBase(const std::string& path, bool jpeg);
  void OpenPath(const std::string& path);
  int64_t FindMarker();
  bool ReadHeaderAt(int64_t start, const std::string& label, const char* newerPiece, int32_t maxVersion);
  bool ReadDirectory(int64_t at, int64_t shift, bool filter, const char* progress = nullptr);
  void FailOpen(OpenError error);
  void ClearAfterFailedRead();
  void ConvertOldNames();
  void OpenJpegParts();
  bool ReadJpegParts();
  bool ReadJpegParts570(int64_t pictureEnd);
  void MoveOffJpeg();
  void Enter(const std::string& name, ExtentListPtr list);
  void EmptyList(const ExtentListPtr& list);
  void DeletePrefixed(const std::string& prefix);
  void RenamePrefixed(const std::string& prefix, const std::string& oldPath, const std::string& newPath);
  std::vector<SaveEntry> BuildSaveList(SaveKind kind, const StreamFilter& leaveOut) const;
  static int64_t DirectorySize(const std::vector<SaveEntry>& list);
  bool CopyStreamBytes(const SaveEntry& entry, ByteSink& sink, uint64_t at);
  // Writes the listed streams one behind the other from `base` + `at` on, recording each start from
  // `base`; the end from `base`, or -1 on a failed read or write or a stream that would end past
  // `limit`.
  int64_t WriteStreams(std::vector<SaveEntry>& list, ByteSink& sink, int64_t base, int64_t at, int64_t limit);
  // One directory entry as stored: the name and its runs.
  struct DirectoryEntry {
    std::string_view name;
    std::vector<Extent> runs;
  };
  // The entries of a save list, each stream one run (an empty one (0, 0)).
  static std::vector<DirectoryEntry> FileEntries(const std::vector<SaveEntry>& list);
  // The directory's bytes: the count, then per entry the name length, the name, 8 x the run count and
  // the runs. Shows `progress` with 50 + 50 % of the entries, at every hundredth entry.
  static std::vector<uint8_t> DirectoryBytes(const std::vector<DirectoryEntry>& entries,
                                             const char* progress);
  // Writes the container file form at `base`: the streams from 4096 + S on, then `*written` (with the
  // signature "Lumetrixa 021000" and the directory at 4096) and the directory. The end of the data from
  // `base`, or -1 as WriteStreams fails.
  int64_t WriteContainerFile(std::vector<SaveEntry>& list, ContainerHeader* written, ByteSink& sink,
                             int64_t base, int64_t limit);
  // True, with the message shown, when the own file is open read-only and cannot be saved over.
  bool RefusedReadOnly() const;
  // A file whose header holds the password in clear is for its owner's eyes only.
  platform::NewFileReaders SavedFileReaders() const;
  // The saved file `fd` becomes the base file under `path`: the old one is closed, the work file
  // emptied and every saved stream of `list` is its single run in the new file; the others are empty.
  void TakeOverSavedFile(platform::UniqueFd fd, const std::string& path, const std::vector<SaveEntry>& list);
  // With `keep` the written file becomes the base file.
  JpegPartsResult SaveJpegPartsFile(const std::string& path, const TImg* picture, bool older, bool keep);
  // `keepAs` names the written file when it becomes the base file; none leaves the container's files.
  JpegPartsResult WriteJpegParts(platform::FileReplacement& target, const TImg* picture, bool older,
                                 const std::string* keepAs);
  bool WriteCurrentJpegParts(std::vector<SaveEntry>& list, ContainerHeader* written, int32_t j,
                             ByteSink& sink);
  bool WriteOlderJpegParts(std::vector<SaveEntry>& list, int32_t j, ByteSink& sink);
  SelfRunningResult WriteSelfRunning(const std::string& path, const TPFile* running);
  bool PatchProgramIcon(int fd, int64_t m);

  TFileM& cache_;
  OpenError openError_ = OpenError::None;           // how the open went, for the factories to hand on
  std::map<std::string, ExtentListPtr> directory_;  // byte order of the names
};

}  // namespace quillory
