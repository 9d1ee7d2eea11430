/*
 * Opens, edits and saves a container of named streams: a fixed header, a directory of names with
 * (offset, length) runs, and the bytes the runs point at. Opening chooses the carrier (a plain
 * container, one behind a program, or one in a JPEG), reads header and directory through the page
 * cache and leaves the stream bytes where they are. Two files then back the streams: runs of
 * positive length lie in the base file, runs of negative length in blocks of a temporary work file
 * tracked by a bitmap. Extent lists are shared pointers, so a list dropped from the directory is
 * marked deleted for whoever still holds it. A save copies the streams one behind the other into a
 * replacement file, commits it and, when the container keeps that file, points base file and runs
 * at it.
 */
#include "core/Pfile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "core/Binio.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Fileutil.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "platform/Codepage.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "shell/Services.h"

namespace quillory {

// Palette to mask must be one unbroken span of this size, because SetHeaderIcon hands
// QuantizeToIcon nothing but the start of the palette.
static_assert(offsetof(ContainerHeader, mask) + sizeof(ContainerHeader::mask) -
                  offsetof(ContainerHeader, palette) ==
              kIconBodySize);
// The header is read and written as raw memory, so its field offsets are the file format. A field
// that moves stops the build here instead of misreading existing files.
static_assert(offsetof(ContainerHeader, signature) == 2254);
static_assert(offsetof(ContainerHeader, directoryOffset) == 2272);
static_assert(offsetof(ContainerHeader, printType) == 2288);
static_assert(offsetof(ContainerHeader, printFitMode) == 2296);
static_assert(offsetof(ContainerHeader, textSize) == 2297);
static_assert(offsetof(ContainerHeader, printReverse) == 2298);
static_assert(offsetof(ContainerHeader, printMargins) == 2300);
static_assert(offsetof(ContainerHeader, documentFlags) == 2316);
static_assert(offsetof(ContainerHeader, originMarker) == 2328);
static_assert(offsetof(ContainerHeader, password) == 2456);
static_assert(offsetof(ContainerHeader, printRangeStart) == 2552);
static_assert(offsetof(ContainerHeader, printTextSize) == 2564);
static_assert(offsetof(ContainerHeader, imageExport) == 2568);
static_assert(offsetof(ContainerHeader, aviExport) == 2588);
static_assert(offsetof(ContainerHeader, unused5) == 2608);
static_assert(offsetof(ContainerHeader, clipExport) == 2612);

namespace {

// Bytes 0 to 8 identify the container and bytes 12 to 15 are the version that Version() reads,
// here 1000. WriteContainerFile copies 16 bytes, without the terminating 0.
constexpr char kSignature[] = "Lumetrixa 021000";
// Gives version 0, as the digits from byte 12 on are "00" and the "J" ends them. OpenPath compares
// the whole text to tell this form from other version 0 files.
constexpr char kOldSignature[] = "Lumetrixa_0200J0";
constexpr size_t kMarkerCompare = 35;  // the marker text and its 0 byte
// In the current JPEG layout the container header stands at this fixed file offset, whatever
// picture end the trailer names.
constexpr int64_t kJpegHeaderAt = 0x10000;
constexpr uint32_t kTrailerMagic = 0x33CCA55A;
constexpr char kTrailerText[] = "Image + Lumetrixa Data ";
constexpr int64_t kSavePiece = 512 * 1024;
constexpr char kJpegProgress[] = "JPEGﾌｧｲﾙ読込み中";
constexpr char kTempFailure[] = "一時ﾌｧｲﾙの作成が出来ません。";

// Another user may hold a folder's name; only they or the administrator can clear it, and the message
// tells them which name it is.
void ShowTempFailure(const std::string& inTheWay = platform::UserTempFolderInTheWay()) {
  ShowErrorMessage(inTheWay.empty() ? std::string(kTempFailure)
                                    : kTempFailure + std::string("\r\r") + inTheWay);
}

// Replaces the first occurrence and does not scan the inserted text, so a path that itself
// contains the placeholder is left as it is.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  const auto at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// A file read through the page cache, for the directory reader.
class CachedFile final : public ByteSource {
 public:
  // Borrows the cache and the handle; both must outlive the reader, and nothing is closed here.
  CachedFile(TFileM& cache, int handle, uint64_t size) : cache_(cache), handle_(handle), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* dst, size_t count) const override {
    // The count is compared with what is left behind the offset, since offset + count could wrap
    // around. With the size capped at 32 bits by ReadDirectory, the casts below lose nothing.
    if (offset > size_ || count > size_ - offset) return false;
    return cache_.ReadAt(handle_, dst, static_cast<uint32_t>(offset), static_cast<uint32_t>(count));
  }

 private:
  TFileM& cache_;
  int handle_;
  uint64_t size_;
};

std::string VersionMessage(const std::string& who, int32_t version, const char* piece) {
  return who + "\r読み込みｴﾗｰが発生しました。\r\r新しいﾊﾞｰｼﾞｮﾝ " + "Ver. " + std::to_string(version) + piece +
         "最新バージョンのｱﾌﾟﾘｹｰｼｮﾝをご使用下さい。";
}

std::string SignatureMessage(const std::string& who) {
  return who + "\r読み込みｴﾗｰが発生しました。\r\rﾊﾞｰｼﾞｮﾝ情報が読込めません。";
}

constexpr char kNewerFile[] = " で作成されたﾌｧｲﾙです。\r";
constexpr char kNewerImage[] = " で作成されています。\r";

// The trailer at the end of a JPEG parts file: the picture's end J and the layout's tag.
//
// | from the end | size | content                                                  |
// | 41 (39)      |    4 | 0xFF 0xFE, length 37 (high byte first): a comment segment |
// |              |   23 | "Image + Lumetrixa Data "                                |
// |              |    4 | the tag: "5.71" current layout, "5.70" older layout      |
// |              |    4 | int32 J                                                  |
// |              |    4 | 0x33CCA55A                                               |
// | 2 (none)     |    2 | 0xFF 0xD9 (the end-of-image marker may be missing)      |
struct JpegTrailer {
  int32_t pictureEnd = 0;
  std::string tag;
};

// Reads the last 44 bytes, enough for the 39-byte segment with or without the 2-byte end marker,
// and returns nothing for a shorter file or when one check fails.
std::optional<JpegTrailer> ReadJpegTrailer(int fd, uint64_t size) {
  uint8_t t[44];
  if (size < 44 || !platform::ReadFully(fd, t, 44, size - 44)) return std::nullopt;
  // The magic number's place depends on the end marker: at 38 with 0xFF 0xD9 behind it, at 40
  // without. The two cases can't be confused, as neither 0xFF nor 0xD9 occurs in the magic number.
  const int m = (t[42] == 0xFF && t[43] == 0xD9) ? 38 : 40;
  uint32_t magic;
  int32_t pictureEnd;
  std::memcpy(&magic, t + m, 4);
  std::memcpy(&pictureEnd, t + m - 4, 4);
  // Back over J (4), the tag (4), the text (23) and the segment's marker and length (4): the
  // segment starts at 3 when m is 38 and at 5 when m is 40.
  const uint8_t* segment = t + m - 4 - 31;
  // The segment length of 37 counts its own two bytes: 2 + 23 + 4 + 4 + 4. A picture end of 0 or
  // less is refused too, so callers may cast it to unsigned.
  if (magic != kTrailerMagic || segment[0] != 0xFF || segment[1] != 0xFE || segment[2] != 0 ||
      segment[3] != 37 || std::memcmp(segment + 4, kTrailerText, 23) != 0 || pictureEnd <= 0) {
    return std::nullopt;
  }
  return JpegTrailer{pictureEnd, std::string(reinterpret_cast<const char*>(segment + 4 + 23), 4)};
}

// A plain container's signature at its place in the header at offset 0.
bool HoldsPlainHeader(int fd) {
  char signature[9];
  return platform::ReadFully(fd, signature, sizeof signature, offsetof(ContainerHeader, signature)) &&
         std::memcmp(signature, "Lumetrixa", sizeof signature) == 0;
}

// The carrier of the bytes of `fd` where its name stands for a plain container or a program without
// its marker: saves wrote a JPEG parts file under whatever name was typed into their dialog (".bhn",
// ".krr", ".exe"), and such a file opens by its trailer all the same. A plain container's own header
// comes first, as its last stream may end in a trailer.
Carrier CarrierOfContent(int fd, Carrier named) {
  // A file named as a JPEG keeps that carrier even without a trailer; OpenJpegParts then deals
  // with the missing trailer.
  if (named == Carrier::JpegParts || !ReadJpegTrailer(fd, platform::FileSize(fd))) return named;
  if (named == Carrier::Plain && HoldsPlainHeader(fd)) return Carrier::Plain;
  return Carrier::JpegParts;
}

}  // namespace

// The result of making the folder is not looked at: the ownership test afterwards decides, and it
// also covers a folder that was there before. On refusal the user sees the folder's name and the
// caller gets the substitute.
std::string OwnFolderOr(const std::string& folder, const std::string& instead) {
  platform::MakeFolders(folder);
  if (platform::IsOwnFolder(folder)) return folder;
  ShowTempFailure(folder);
  return instead;
}

// Goes by the extension alone. ".bak" counts as a program, so OpenBase opens such a file for
// reading only and OpenPath searches it for the marker.
Carrier CarrierOfName(const std::string& path) {
  const std::string ext = platform::LowerExtension(path);
  if (ext == ".jpeg" || ext == ".jpg") return Carrier::JpegParts;
  if (ext == ".exe" || ext == ".bak") return Carrier::Program;
  return Carrier::Plain;
}

// Searches the whole file in 64 KB steps, with the last 8 bytes of what was searched kept in front
// of the next step. A signature split as "Lumet" and "rixa" across two steps is found that way.
// False when the file can't be opened.
bool HoldsBoardSignature(const std::string& path) {
  static constexpr char kText[] = "Lumetrixa";
  constexpr size_t kKept = sizeof kText - 2;  // a text cut by a block's end is found in the next one
  constexpr size_t kStep = 65536;
  const platform::UniqueFd fd = platform::OpenShared(
      path, platform::FileAccess::Read, platform::FileShare::ReadWrite, platform::FileCreate::OpenExisting);
  if (!fd.valid()) return false;
  std::vector<char> block(kKept + kStep);
  size_t held = 0;
  // Without an end condition: the loop ends at a match, at the end of the file or at a read error.
  for (uint64_t at = 0;; at += kStep) {
    const int64_t got = platform::ReadSome(fd.get(), block.data() + held, kStep, at);
    if (got <= 0) return false;
    const auto end = block.begin() + static_cast<ptrdiff_t>(held + static_cast<size_t>(got));
    if (std::search(block.begin(), end, kText, kText + sizeof kText - 1) != end) return true;
    // At most 8 bytes are kept, one fewer than the signature has, so the kept part can't hold a
    // whole match. The next read lands directly behind it.
    held = std::min(kKept, held + static_cast<size_t>(got));
    std::copy(end - static_cast<ptrdiff_t>(held), end, block.begin());
  }
}

// Hands out a different number on each call, from any thread, starting at 1. Relaxed order is
// enough because the numbers need to be distinct and order no other memory access.
uint64_t NextStreamGeneration() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Reads up to four digits from byte 12 and stops at the first other character: "Lumetrixa 021000"
// gives 1000, and a signature without digits there gives 0.
int32_t ContainerHeader::Version() const {
  int32_t v = 0;
  for (int i = 12; i < 16 && std::isdigit(static_cast<unsigned char>(signature[i])); ++i)
    v = v * 10 + (signature[i] - '0');
  return v;
}

// ---- construction ----

TPFile::TPFile(TFileM& cache) : cache_(cache) { ResetHeader(); }

// The object comes back on failure as well, together with the error, so the caller must look at
// the error and not at the pointer.
OpenResult TPFile::Open(TFileM& cache, const std::string& path) {
  std::unique_ptr<TPFile> file(new TPFile(cache));
  file->OpenPath(path);
  const OpenError error = file->openError_;
  // A save of this board that was killed before its new file took the board's place left that file
  // beside it; the board opened is the one to keep.
  if (error == OpenError::None && !path.empty()) platform::RemoveReplacementLeftovers(path);
  return {std::move(file), error};
}

// The signature stays zero here, and WriteContainerFile fills it in when saving. That is why the
// version is set from the constant: header.Version() would give 0.
void TPFile::ResetHeader() {
  std::memset(&header, 0, sizeof header);
  header.backgroundColor = 0xFFFFFF;
  header.documentFlags = 0;
  header.documentSettings = 0x804D0000;
  WriteOriginMarker();
  version = kCurrentVersion;
  programInfo = ProgramInfo{};
}

void TPFile::WriteOriginMarker() {
  static constexpr char kText[] = "Quillory board container / Velmora / origin of this document";
  // The text is repeated to fill the field without its terminating 0. Each byte gets 7 times its
  // index added, modulo 256, and is then inverted: "Q" (0x51) at 0 gives 0xAE, "u" (0x75) at 1
  // gives 0x83.
  for (size_t i = 0; i < sizeof header.originMarker; ++i) {
    const auto c = static_cast<uint8_t>(kText[i % (sizeof kText - 1)]);
    header.originMarker[i] = static_cast<uint8_t>(~(c + static_cast<uint8_t>(i * 7)));
  }
}

// Handle and name change only on success. A failure is shown to the user here but not recorded, so
// the caller has to call FailOpen.
bool TPFile::MakeWorkFile() {
  const std::string folder = ShellService().TempFolder();
  std::string name;
  platform::UniqueFd fd = platform::CreateUnnamedTempFile(folder, "LXR", &name);
  if (!fd.valid()) {
    ShowTempFailure();
    return false;
  }
  workHandle = std::move(fd);
  workFileName = name;
  return true;
}

// The emptied fileName is what OpenPath tests to see that reading failed; givenPath and savePath
// keep the path.
void TPFile::FailOpen(OpenError error) {
  openError_ = error;
  fileName.clear();
  readOnly = false;
}

// Puts the container into an empty state after a header or directory that can't be used.
// openError_ is not touched.
void TPFile::ClearAfterFailedRead() {
  fileName.clear();
  readOnly = false;
  std::memset(&header, 0, sizeof header);
  header.directoryOffset = 0;
  header.directorySize = 0;
  // Marked before the map is cleared: a holder of the shared list has no other sign that its
  // directory entry is gone.
  for (auto& [name, list] : directory_) list->deleted = true;
  directory_.clear();
}

uint64_t TPFile::BaseSize() const { return platform::FileSize(baseHandle.get()); }

// Tries reading and writing first, then reading alone, and records the difference in baseReadOnly.
// A failure is final when this returns false: openError_ is set and any message has been shown.
bool TPFile::OpenBase(const std::string& path, bool jpeg) {
  using platform::FileAccess;
  using platform::FileCreate;
  using platform::FileShare;
  using platform::OpenFailure;
  OpenFailure failure = OpenFailure::None;
  platform::UniqueFd fd;
  if (!isProgramFile) {  // a program file is never opened for writing
    fd = platform::OpenShared(path, FileAccess::ReadWrite, FileShare::Read, FileCreate::OpenExisting,
                              &failure);
  }
  // Set from the first attempt alone. A program file skips that attempt and therefore counts as
  // read-only, which later refuses a save over it.
  baseReadOnly = !fd.valid();
  if (!fd.valid() && jpeg) {
    // A JPEG that someone else holds is tried up to 10 times, 100 ms apart, so for about 0.9 s of
    // waiting. Any failure other than a sharing violation ends the loop at once.
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      fd = platform::OpenShared(path, FileAccess::Read, FileShare::Read, FileCreate::OpenExisting, &failure);
      if (fd.valid() || failure != OpenFailure::SharingViolation) break;
    }
  } else if (!fd.valid()) {
    // Unlike the JPEG case this lets others keep the file open for writing, so a container in use
    // elsewhere can still be read.
    fd = platform::OpenShared(path, FileAccess::Read, FileShare::ReadWrite, FileCreate::OpenExisting,
                              &failure);
  }
  if (fd.valid()) {
    baseHandle = std::move(fd);
    return true;
  }
  if (failure == OpenFailure::SharingViolation) {
    // With a ".krn" file of the same name beside the busy file, that path becomes the current
    // document and the open fails without a message box.
    const std::string rendezvous = ReplaceExtension(path, ".krn");
    if (platform::FileExists(rendezvous)) {
      CurrentDocumentPath() = rendezvous;
      FailOpen(OpenError::CannotOpen);
      return false;
    }
    ShowInfoMessage(Replace("ﾌｧｲﾙ %s が開けません。\rこのﾌｧｲﾙは、他のｱﾌﾟﾘｹｰｼｮﾝが使用中です。", "%s", path));
    FailOpen(OpenError::InUse);
    return false;
  }
  ShowErrorMessage(Replace("ﾌｧｲﾙ %s が開けません。", "%s", path));
  FailOpen(OpenError::CannotOpen);
  return false;
}

// Takes these steps in order: file attributes, work file, base file, carrier, header, directory,
// old names. A JPEG leaves the sequence early, through OpenJpegParts.
void TPFile::OpenPath(const std::string& path) {
  if (const std::optional<platform::PathInfo> info = platform::StatPath(path)) {
    attributes = static_cast<int32_t>(info->mode);
    readOnly = !platform::IsWritable(path);
  }
  const Carrier named = CarrierOfName(path);
  isProgramFile = named == Carrier::Program;
  givenPath = fileName = savePath = path;
  if (!MakeWorkFile()) {
    FailOpen(OpenError::NoTempFile);
    return;
  }
  // An empty path still gets its work file, but no base file is opened.
  if (fileName.empty()) {
    openError_ = OpenError::Unreadable;
    return;
  }
  if (!OpenBase(path, named == Carrier::JpegParts)) return;
  const int64_t marker = isProgramFile ? FindMarker() : -1;
  // A marker found in a program decides the carrier. Without one the content is asked, as a JPEG
  // parts file may carry a program's name.
  const Carrier carrier = marker >= 0 ? Carrier::Program : CarrierOfContent(baseHandle.get(), named);
  if (carrier == Carrier::JpegParts) {
    OpenJpegParts();
    return;
  }
  int64_t start = 0;
  if (carrier == Carrier::Program) {
    if (marker < 0) {
      FailOpen(OpenError::Unreadable);
      return;
    }
    markerOffset = static_cast<int32_t>(marker);
    // Distances count from the marker's first byte: the program info is at 40 and the container
    // header at 64. A marker at 200000 puts the header at 200064.
    cache_.ReadAt(baseHandle.get(), &programInfo, static_cast<uint32_t>(marker + 40), sizeof programInfo);
    start = marker + 64;
  }
  const uint64_t size = BaseSize();
  if (size <= static_cast<uint64_t>(start)) {
    FailOpen(OpenError::Unreadable);  // nothing there: refused without a box
    ClearAfterFailedRead();
    return;
  }
  if (ReadHeaderAt(start, path, kNewerFile, kCurrentVersion)) {
    // Version 0 means no digits were found. Unless the signature is the known old one, these three
    // fields are not taken from the file and get the values ResetHeader uses.
    if (version == 0 && std::memcmp(header.signature, kOldSignature, 16) != 0) {
      header.documentFlags = 0;
      header.backgroundColor = 0xFFFFFF;
      header.documentSettings = 0x804D0000;
    }
    // Offsets in the file count from the container's header, so the start is added to the
    // directory's place and, as the shift, to the runs. With the header at 200064, a run at 5000
    // is stored as 205064.
    if (!ReadDirectory(start + header.directoryOffset, start, true)) fileName.clear();
  }
  // Reached with an empty name from either failure, as FailOpen in ReadHeaderAt clears it as well.
  if (fileName.empty()) {
    ClearAfterFailedRead();
    return;
  }
  if (version < 800) ConvertOldNames();
}

// Reads the header at `start` and checks its signature and version; false with the message shown.
bool TPFile::ReadHeaderAt(int64_t start, const std::string& label, const char* newerPiece,
                          int32_t maxVersion) {
  // The cache takes 32-bit offsets, so a header that would end beyond 4 GB is not read. The zeroed
  // header then fails the signature test below, which gives a failed read the same message as a
  // foreign file.
  if (start < 0 || start > 0xFFFFFFFFLL - kHeaderSize ||
      !cache_.ReadAt(baseHandle.get(), &header, static_cast<uint32_t>(start), sizeof header)) {
    std::memset(&header, 0, sizeof header);
  }
  if (std::memcmp(header.signature, "Lumetrixa", 9) != 0) {
    ShowErrorMessage(SignatureMessage(label));
    FailOpen(OpenError::Unreadable);
    return false;
  }
  // Stored before the range check, as the directory reader and ConvertOldNames go by this field
  // for the encoding and form of names.
  version = header.Version();
  if (version > maxVersion) {
    ShowErrorMessage(VersionMessage(label, version, newerPiece));
    FailOpen(OpenError::Unreadable);
    return false;
  }
  return true;
}

// Returns the file offset of the first match, or -1 when there is none or a read fails.
int64_t TPFile::FindMarker() {
  constexpr size_t kStep = 65536;
  const std::vector<uint8_t> marker = SelfRunningMarker();
  std::vector<uint8_t> block(kStep);
  const uint64_t size = BaseSize();
  for (uint64_t at = 0; at < size; at += kStep) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kStep, size - at));
    if (!platform::ReadFully(baseHandle.get(), block.data(), n, at)) return -1;
    // The bound keeps the 35-byte comparison inside the bytes just read; the test for "*" saves
    // that comparison at most positions.
    for (size_t k = 0; k + kMarkerCompare <= n; ++k) {
      if (block[k] == '*' && std::memcmp(block.data() + k, marker.data(), kMarkerCompare) == 0) {
        return static_cast<int64_t>(at + k);
      }
    }
  }
  return -1;
}

// Reads a directory: the count, then per entry the name length, the name, the extent byte count and
// the (offset, length) pairs. Every count, length and extent is checked against the bytes that are
// there before anything is allocated, and no two runs may share a byte; false on damage.
class TPFile::DirectoryReader {
 public:
  // The extent limit is the size of the data the runs point into. It is checked after the shift
  // has been added.
  DirectoryReader(TPFile& file, const ByteSource& source, uint64_t at, uint64_t extentLimit)
      : file_(file), reader_(source, at), extentLimit_(extentLimit) {}

  // Shows `progress` with 50 + 25 % of the entries read when it is given.
  bool Read(int64_t shift, bool filter, bool nameLimit, const char* progress = nullptr) {
    const uint32_t count = reader_.Count(9);  // the smallest entry: name length, one byte, extent bytes
    for (uint32_t i = 0; i < count && reader_.Ok(); ++i) {
      if (progress) UpdateProgress(progress, static_cast<int32_t>(50 + uint64_t{i} * 25 / count));
      std::string name;
      if (!ReadName(nameLimit, &name)) return false;
      auto list = std::make_shared<ExtentList>();
      // Runs are read before the filter is applied: this moves the reader on to the next entry,
      // and the runs of filtered streams still take part in the overlap check.
      if (!ReadExtents(shift, &list->runs)) return false;
      if (filter && (name.empty() || name[0] == ':' || name[0] == '*')) continue;
      // Enter doesn't overwrite, so of two entries with the same name the first one stays.
      file_.Enter(name, std::move(list));
    }
    // By now the entries are in the file's directory, so after false the caller has to clear it.
    return reader_.Ok() && NoneOverlap();
  }

 private:
  // The sign of the length tells the encoding: negative for UTF-16, with the size in bytes,
  // positive for code page 932 before version 980 and for UTF-8 from then on. A length of 0 is
  // damage.
  bool ReadName(bool nameLimit, std::string* name) {
    const int32_t n = reader_.I32();
    if (!reader_.Ok() || n == 0 || n == INT32_MIN) return false;
    const int64_t bytes = n < 0 ? -int64_t{n} : n;
    if (nameLimit && bytes > kMaxNameBytes) return false;
    if (static_cast<uint64_t>(bytes) > reader_.Remaining()) return false;
    std::vector<uint8_t> raw = reader_.Bytes(static_cast<uint64_t>(bytes));
    if (!reader_.Ok()) return false;
    if (n < 0) {
      // An odd last byte is dropped by the division, and the copy size is computed from the units
      // so that it matches.
      std::u16string units(raw.size() / 2, u'\0');
      std::memcpy(units.data(), raw.data(), units.size() * 2);
      *name = platform::Utf16ToUtf8(units);
    } else if (file_.version < 980) {
      *name = platform::Cp932ToUtf8(std::string(raw.begin(), raw.end()));
    } else {
      name->assign(raw.begin(), raw.end());
    }
    return true;
  }

  bool ReadExtents(int64_t shift, std::vector<Extent>* runs) {
    const int32_t bytes = reader_.I32();
    if (!reader_.Ok() || bytes < 0 || static_cast<uint64_t>(bytes) > reader_.Remaining()) return false;
    runs->reserve(static_cast<size_t>(bytes) / 8);
    for (int32_t k = 0; k < bytes / 8; ++k) {
      const uint32_t offset = reader_.U32();
      const int32_t length = reader_.I32();
      if (!reader_.Ok()) return false;
      // An empty run is kept as {0, 0}. Its offset is not checked, and it takes no part in the
      // overlap check.
      if (length == 0) {
        runs->push_back({0, 0});
        continue;
      }
      // Added in 64 bits, so that a large offset plus the shift fails the limit check instead of
      // wrapping to a small valid-looking one.
      const uint64_t at = uint64_t{offset} + static_cast<uint64_t>(shift);
      if (length < 0 || at + static_cast<uint64_t>(length) > extentLimit_) return false;
      // Offsets from 2 GB up are stored as the bit pattern of a negative number: 3000000000
      // becomes -1294967296. Code that uses the offset must cast it back to uint32_t first.
      runs->push_back({static_cast<int32_t>(static_cast<uint32_t>(at)), length});
      spans_.push_back({at, at + static_cast<uint64_t>(length)});
    }
    // A byte count that is no multiple of 8 leaves 1 to 7 bytes, which are skipped so that the
    // next entry is read from its right place.
    reader_.Skip(static_cast<uint64_t>(bytes % 8));
    return reader_.Ok();
  }

  // Every byte of the file belongs to one stream at most. A directory whose runs overlap describes
  // streams larger than the file, which a whole-stream read would try to allocate.
  bool NoneOverlap() {
    // Once sorted by start, comparing neighbours is enough. The ends are exclusive: [100, 200) and
    // [200, 300) may touch, while [199, 300) behind [100, 200) is refused.
    std::sort(spans_.begin(), spans_.end());
    for (size_t i = 1; i < spans_.size(); ++i) {
      if (spans_[i].first < spans_[i - 1].second) return false;
    }
    return true;
  }

  TPFile& file_;
  ByteReader reader_;
  uint64_t extentLimit_;
  std::vector<std::pair<uint64_t, uint64_t>> spans_;  // [start, end) of every run read
};

bool TPFile::ReadDirectory(int64_t at, int64_t shift, bool filter, const char* progress) {
  // Capped to what a 32-bit offset can reach, which keeps the casts in CachedFile and in
  // ReadExtents exact.
  const uint64_t size = std::min<uint64_t>(BaseSize(), 0xFFFFFFFFull);
  // The offset comes from the file's header and may be negative or beyond the end.
  if (at < 0 || static_cast<uint64_t>(at) > size) return false;
  CachedFile source(cache_, baseHandle.get(), size);
  return DirectoryReader(*this, source, static_cast<uint64_t>(at), size).Read(shift, filter, true, progress);
}

// Turns the first ";" of a name into "!" and drops later ones: "a;b;c" becomes "a!bc". If two
// names become equal, the first in map order is kept. The map is rebuilt because its keys can't be
// changed in place.
void TPFile::ConvertOldNames() {
  std::map<std::string, ExtentListPtr> converted;
  for (auto& [name, list] : directory_) {
    std::string out;
    bool first = true;
    for (char c : name) {
      if (c != ';') {
        out += c;
      } else if (first) {
        out += '!';
        first = false;
      }
    }
    converted.emplace(std::move(out), list);
  }
  directory_ = std::move(converted);
}

// ---- JPEG parts files ----

void TPFile::OpenJpegParts() {
  const std::optional<JpegTrailer> trailer = ReadJpegTrailer(baseHandle.get(), BaseSize());
  if (!trailer) {
    ClearAfterFailedRead();
    return;
  }
  // The current layout is used in place, with the JPEG as base file. Otherwise the work file,
  // filled by ReadJpegParts570 for the older layout, takes the JPEG's place.
  if (trailer->tag == "5.71" && ReadJpegParts()) return;
  if (trailer->tag == "5.70") ReadJpegParts570(trailer->pictureEnd);
  MoveOffJpeg();
}

// Offsets in this layout count from the start of the JPEG, not from the header at 0x10000, hence
// the shift of 0. The version ceiling is also its own and not kCurrentVersion.
bool TPFile::ReadJpegParts() {
  if (!ReadHeaderAt(kJpegHeaderAt, fileName, kNewerFile, 1214)) return false;
  if (!ReadDirectory(header.directoryOffset, 0, true, kJpegProgress)) {
    for (auto& [name, list] : directory_) list->deleted = true;
    directory_.clear();
    return false;
  }
  return true;
}

namespace {

// The container image packed behind the picture of an older JPEG parts file: comment segments from
// `pictureEnd` on, each payload 0xFF followed by one byte that is dropped, up to the end-of-image
// marker. Nothing when a segment is damaged, the data end early or memory runs out.
std::optional<std::vector<uint8_t>> UnpackSegments(int fd, uint64_t size, uint64_t pictureEnd) {
  std::vector<uint8_t> file, image;
  try {
    // Read as a whole, up to 2 GB. Running out of memory here is treated like a damaged file.
    file.resize(static_cast<size_t>(std::min<uint64_t>(size, 0x7FFFFFFF)));
    image.reserve(file.size());  // the payload is never larger than the file
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (pictureEnd >= file.size() || !platform::ReadFully(fd, file.data(), file.size(), 0)) return std::nullopt;
  size_t at = static_cast<size_t>(pictureEnd);
  bool skip = false;
  for (size_t shown = 0; at + 2 <= file.size();) {
    if (at >= shown) {  // every 64 KB of the file
      UpdateProgress(kJpegProgress, static_cast<int32_t>(uint64_t{at} * 50 / file.size()));
      shown = at + 65536;
    }
    // A payload that ends in 0xFF has its dropped byte behind the segment, outside the counted
    // length. It has to be passed over before the next marker is looked for.
    if (skip) {
      ++at;
      skip = false;
      continue;
    }
    if (file[at] == 0xFF && file[at + 1] == 0xD9) return image;
    if (at + 4 > file.size() || file[at] != 0xFF || file[at + 1] != 0xFE) break;
    // The length is stored high byte first and counts its own two bytes: 0x00 0x0A is 10, which
    // leaves 8 payload bytes, starting 4 bytes behind the marker's first.
    const size_t d = static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
    if (d < 2 || at + 2 + d > file.size()) break;
    const size_t end = at + 2 + d;
    for (at += 4; at < end; ++at) {
      if (skip) {
        skip = false;
        continue;
      }
      // For example FF 00 12 in the payload gives FF 12 in the image.
      image.push_back(file[at]);
      skip = file[at] == 0xFF;
    }
  }
  return std::nullopt;
}

}  // namespace

// Unpacks the older layout's container into memory and moves its streams to the work file. It is
// half of a pair: the rewritten runs are right once MoveOffJpeg has made that work file the base
// file.
bool TPFile::ReadJpegParts570(int64_t pictureEnd) {
  const auto fail = [this](const std::string& message) {
    ShowErrorMessage(message);
    for (auto& [name, list] : directory_) list->deleted = true;
    directory_.clear();
    FailOpen(OpenError::Unreadable);
    return false;
  };
  const std::string failure = "ﾌｧｲﾙ " + fileName + " 読み込みエラー\r" + "読み込み出来ません。";
  const std::optional<std::vector<uint8_t>> unpacked =
      UnpackSegments(baseHandle.get(), BaseSize(), static_cast<uint64_t>(pictureEnd));
  if (!unpacked || unpacked->size() < sizeof header) return fail(failure);
  const std::vector<uint8_t>& image = *unpacked;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.signature, "Lumetrixa", 9) != 0) return fail(SignatureMessage(fileName));
  if (header.Version() > kCurrentVersion) return fail(VersionMessage(fileName, header.Version(), kNewerFile));
  version = header.Version();
  MemorySource source(std::span<const uint8_t>(image.data(), image.size()));
  // Offsets count from the start of the unpacked image, which is also the limit for runs. No names
  // are filtered out, and their length is bounded by the data alone.
  if (header.directoryOffset < 0 ||
      !DirectoryReader(*this, source, static_cast<uint64_t>(header.directoryOffset), image.size())
           .Read(0, false, false)) {
    return fail(failure);
  }
  // Every run moves to the work file, one behind the other. The directory reader keeps runs from
  // sharing bytes, so together they are never larger than the image.
  uint64_t to = 0;
  for (auto& [name, list] : directory_) {
    for (Extent& run : list->runs) {
      if (run.length == 0) continue;
      // The copy uses the run's old offset, so the offset is rewritten after it. Runs (5000, 300)
      // and (9000, 200) end up as (0, 300) and (300, 200); the positive lengths mark them as base
      // file runs.
      if (!cache_.WriteAt(workHandle.get(), image.data() + static_cast<uint32_t>(run.offset),
                          static_cast<uint32_t>(to), static_cast<uint32_t>(run.length))) {
        return fail(failure);
      }
      run.offset = static_cast<int32_t>(to);
      to += static_cast<uint64_t>(run.length);
    }
  }
  // Done here because OpenPath returns right after OpenJpegParts and doesn't reach its own
  // conversion.
  if (version < 800) ConvertOldNames();
  return true;
}

void TPFile::MoveOffJpeg() {
  // The cache knows files by handle number, and the system may reuse a number after the close, so
  // the pages go first.
  cache_.DropHandle(baseHandle.get(), false);
  if (!baseHandle.Close()) ShowErrorMessage("CloseHandle Err at TPFile()");
  // The old work file with its unpacked streams is now the base file and gives the container its
  // name. It is the container's own file, hence writable, and a fresh work file has to take its
  // former place.
  baseHandle = std::move(workHandle);
  baseReadOnly = false;
  fileName = workFileName;
  workFileName.clear();
  if (!MakeWorkFile()) FailOpen(OpenError::NoTempFile);
}

// ---- construction from a memory image ----

OpenResult TPFile::CreateNew(TFileM& cache, std::span<const uint8_t> image) {
  // Writes the image to a temporary file and reads header and directory back from it, so the
  // container then works like one opened from disk. Both files are temporary.
  std::unique_ptr<TPFile> file(new TPFile(cache));
  const auto result = [&file] {
    // Taken before the pointer is moved into the result; afterwards `file` is null and can't be
    // asked.
    const OpenError error = file->openError_;
    return OpenResult{std::move(file), error};
  };
  file->readOnly = true;
  if (!file->MakeWorkFile()) {
    file->FailOpen(OpenError::NoTempFile);
    return result();
  }
  std::string baseName;
  platform::UniqueFd fd = platform::CreateUnnamedTempFile(ShellService().TempFolder(), "LXR", &baseName);
  if (!fd.valid()) {
    ShowTempFailure();
    file->FailOpen(OpenError::NoTempFile);
    return result();
  }
  file->baseHandle = std::move(fd);
  file->fileName = baseName;
  FdSink sink(file->baseHandle.get());
  if (!sink.WriteAt(0, image.data(), image.size())) {
    ShowErrorMessage("ファイルの書き込みエラーが発生しました。\r\r" + baseName);
    file->FailOpen(OpenError::Unreadable);
    file->ClearAfterFailedRead();
    return result();
  }
  // The image starts with the header, so the shift is 0. The filter is off: names starting with
  // ":" or "*", which OpenPath leaves out, are kept.
  if (!file->ReadHeaderAt(0, baseName, kNewerImage, kCurrentVersion) ||
      !file->ReadDirectory(file->header.directoryOffset, 0, false)) {
    file->ClearAfterFailedRead();
    return result();
  }
  return result();
}

// ---- destruction ----

TPFile::~TPFile() {
  // The cache lets go of the container and of both handles' pages before the handles are closed.
  // The lists are marked last, for holders that outlive the container.
  cache_.ForgetFile(this);
  if (baseHandle.valid()) {
    cache_.DropHandle(baseHandle.get(), true);
    if (!baseHandle.Close()) ShowErrorMessage("CloseHandle Err at ~TPFile()");
  }
  if (workHandle.valid()) {
    cache_.DropHandle(workHandle.get(), false);
    if (!workHandle.Close()) ShowErrorMessage("一時ファイルのCloseに失敗しました。");
  }
  for (auto& [name, list] : directory_) list->deleted = true;
}

// ---- directory ----

bool TPFile::HasStream(const std::string& name) const { return directory_.count(name) != 0; }

// Creates an empty list for an unknown name, so asking adds a directory entry. FindExtentList
// returns null instead and changes nothing.
ExtentListPtr TPFile::GetExtentList(const std::string& name) {
  auto& slot = directory_[name];
  if (!slot) slot = std::make_shared<ExtentList>();
  return slot;
}

ExtentListPtr TPFile::FindExtentList(const std::string& name) const {
  const auto it = directory_.find(name);
  return it == directory_.end() ? nullptr : it->second;
}

std::vector<std::string> TPFile::StreamNames() const {
  std::vector<std::string> names;
  names.reserve(directory_.size());
  for (const auto& [name, list] : directory_) names.push_back(name);
  return names;
}

// Lists names in map order from `first` up to the one where `past` becomes true, which is left
// out. When `first` itself is not in the directory the result is empty, even if later names exist.
std::vector<std::string> TPFile::StreamNamesFrom(const std::string& first,
                                                 const std::function<bool(const std::string&)>& past) const {
  std::vector<std::string> names;
  for (auto it = directory_.find(first); it != directory_.end() && !past(it->first); ++it)
    names.push_back(it->first);
  return names;
}

void TPFile::Enter(const std::string& name, ExtentListPtr list) { directory_.emplace(name, std::move(list)); }

// Frees the work file blocks of a stream and leaves it without data; the directory entry stays.
// Runs of positive length are simply forgotten, as the bitmap doesn't cover the base file.
void TPFile::EmptyList(const ExtentListPtr& list) {
  for (const Extent& run : list->runs) {
    if (run.length >= 0) continue;
    // One bit per block, 32 to a word: block 37 is bit 5 of word 1. A block beyond the bitmap's
    // end already counts as free, since zero words are cut off at the end.
    const int32_t block = run.offset / kBlockSize;
    const size_t word = static_cast<size_t>(block) / 32;
    if (word < blockBitmap.size()) blockBitmap[word] &= ~(uint32_t{1} << (block % 32));
  }
  while (!blockBitmap.empty() && blockBitmap.back() == 0) blockBitmap.pop_back();
  list->runs.clear();
  list->Changed();
}

// An existing stream with the new name is replaced: its blocks are freed and its list is marked
// deleted. An unknown old name changes nothing.
void TPFile::RenameStream(const std::string& oldName, const std::string& newName) {
  const auto from = directory_.find(oldName);
  if (from == directory_.end()) return;
  ExtentListPtr moved = from->second;
  // Erased before the new name is looked up. Renaming a stream to its own name thus finds no
  // target and puts the same list back instead of emptying it.
  directory_.erase(from);
  const auto to = directory_.find(newName);
  if (to != directory_.end()) {
    EmptyList(to->second);
    to->second->deleted = true;
    to->second = moved;
  } else {
    directory_.emplace(newName, moved);
  }
  moved->Changed();
}

void TPFile::RenamePrefixed(const std::string& prefix, const std::string& oldPath,
                            const std::string& newPath) {
  // The names are collected first because RenameStream erases and inserts entries, which would
  // upset a walk over the map.
  std::vector<std::string> names;
  for (auto it = directory_.lower_bound(prefix); it != directory_.end() && StartsWith(it->first, prefix);
       ++it) {
    names.push_back(it->first);
  }
  // The old path is cut off and the rest kept: with "a/b" renamed to "a/c", "a/b!0" becomes
  // "a/c!0".
  for (const auto& name : names) RenameStream(name, newPath + name.substr(oldPath.size()));
}

void TPFile::RenameObjectStreams(const std::string& oldPath, const std::string& newPath) {
  if (oldPath.empty() || oldPath == newPath) return;
  // "!" leads to the object's own streams and "/" to those of its children. With the separator in
  // the prefix, renaming "a/b" leaves "a/bc!0" alone.
  RenamePrefixed(oldPath + "!", oldPath, newPath);
  RenamePrefixed(oldPath + "/", oldPath, newPath);
}

void TPFile::DeletePrefixed(const std::string& prefix) {
  // The map is sorted, so names with a common prefix stand together and the walk ends at the first
  // one without it.
  auto it = directory_.lower_bound(prefix);
  while (it != directory_.end() && StartsWith(it->first, prefix)) {
    EmptyList(it->second);
    it->second->deleted = true;
    it = directory_.erase(it);
  }
}

// Returns whether the object had its "!0" stream, which must be asked before the deletion. An
// empty path is refused, as its prefixes would be the bare separators.
bool TPFile::DeleteObjectStreams(const std::string& path, bool withChildren) {
  if (path.empty()) return false;
  const bool hadStreams = HasStream(path + "!0");
  DeletePrefixed(path + "!");
  if (withChildren) DeletePrefixed(path + "/");
  return hadStreams;
}

// Empties the streams whose names contain "*" or "?" or that the filter calls stale, but keeps
// their entries; RemoveEmptyStreams can take those out. Does nothing unless `all` is set.
void TPFile::PurgeStreams(bool all, const StreamFilter& stale) {
  if (!all) return;
  for (auto it = directory_.rbegin(); it != directory_.rend(); ++it) {
    const std::string& name = it->first;
    if (name.find_first_of("*?") != std::string::npos || (stale && stale(name))) EmptyList(it->second);
  }
}

bool TPFile::RemoveEmptyStreams() {
  bool removed = false;
  for (auto it = directory_.begin(); it != directory_.end();) {
    const auto& runs = it->second->runs;
    // True for a list without runs and for one that has runs of length 0 alone.
    if (std::none_of(runs.begin(), runs.end(), [](const Extent& e) { return e.length != 0; })) {
      it->second->deleted = true;
      it = directory_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

void TPFile::SetHeaderIcon(const TImg& image) {
  // The icon file header, its one entry and the bitmap header of a 32 x 32, 8-bit icon; bytes 46 to 61
  // stay 0.
  std::vector<uint8_t> head;
  VectorSink sink(head);
  ByteWriter out(sink);
  for (uint16_t v : {0, 1, 1}) out.U16(v);     // reserved, type icon, one image
  for (uint8_t v : {32, 32, 0, 0}) out.U8(v);  // width, height, colour count, reserved
  out.U16(0);                                  // planes
  out.U16(0);                                  // bit count
  // 40 for the bitmap header, 1024 for 256 palette entries of 4 bytes, 1024 for the 32 x 32 pixels
  // and 128 for the mask of 32 rows of 4 bytes.
  out.U32(2216);                               // image bytes
  out.U32(22);                                 // image offset
  out.I32(40);                                 // bitmap header size
  out.I32(32);                                 // width
  out.I32(64);                                 // height of pixels and mask
  out.U16(1);                                  // planes
  out.U16(8);                                  // bits per pixel
  out.I32(0);                                  // compression
  out.I32(1024);                               // image size
  head.resize(offsetof(ContainerHeader, palette), 0);
  std::memcpy(&header, head.data(), head.size());
  image.QuantizeToIcon(header.palette);
}

// Creates the file and returns just its name, so the name is already taken on disk. An empty
// string means failure, with the message already shown.
std::string TPFile::MakeTempFileName(const std::string& extension) {
  std::string name;
  if (!platform::CreateTempFile(ShellService().TempFolder(), "LXR", &name, extension).valid()) {
    ShowTempFailure();
    return {};
  }
  return name;
}

bool TPFile::FlushCache() {
  bool ok = true;
  // The call stands left of "&& ok" so that it runs in any case; in the other order a failure at
  // the base file would skip the work file.
  if (baseHandle.valid()) ok = cache_.DropHandle(baseHandle.get(), true) && ok;
  if (workHandle.valid()) ok = cache_.DropHandle(workHandle.get(), true) && ok;
  return ok;
}

// ---- saves ----

bool TPFile::IsStored(const std::string& name, const ExtentList& list) {
  if (name.empty() || name[0] == ':') return false;
  return name.find('*') != std::string::npos ||
         std::any_of(list.runs.begin(), list.runs.end(), [](const Extent& e) { return e.length != 0; });
}

std::vector<TPFile::SaveEntry> TPFile::BuildSaveList(SaveKind kind, const StreamFilter& leaveOut) const {
  std::vector<SaveEntry> list;
  for (const auto& [name, runs] : directory_) {
    if (!IsStored(name, *runs) || (leaveOut && leaveOut(name))) continue;
    const bool noData = name.find('*') != std::string::npos;
    if (noData && kind == SaveKind::JpegParts) continue;
    SaveEntry entry;
    entry.name = name;
    entry.list = runs;
    if (!noData) {
      // Work file runs have negative lengths, so the sizes are added by magnitude: runs of 1000
      // and -512 make 1512 bytes. The negation is done in 64 bits because -INT32_MIN doesn't fit
      // in 32.
      for (const Extent& run : runs->runs) entry.size += run.length < 0 ? -int64_t{run.length} : run.length;
    }
    list.push_back(std::move(entry));
  }
  return list;
}

// 4 bytes for the count, then per entry the name plus 16: name length, extent byte count and one
// (offset, length) pair. A single stream "a!0" takes 4 + 16 + 3 = 23. It must agree with what
// DirectoryBytes writes, as the streams are placed behind this size beforehand.
int64_t TPFile::DirectorySize(const std::vector<SaveEntry>& list) {
  int64_t size = 4;
  for (const SaveEntry& e : list) size += 16 + static_cast<int64_t>(e.name.size());
  return size;
}

// Copies a stream's bytes to `sink` at `at`, in pieces of at most 512 KB; false on any failed read or
// write.
bool TPFile::CopyStreamBytes(const SaveEntry& entry, ByteSink& sink, uint64_t at) {
  // Read as a stream and not by its runs, so it makes no difference here which of the two files
  // holds the bytes.
  TVFile stream(this, entry.name);
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(entry.size, kSavePiece)));
  for (int64_t done = 0; done < entry.size;) {
    const int64_t n = std::min(kSavePiece, entry.size - done);
    if (!stream.Read(piece.data(), n) ||
        !sink.WriteAt(at + static_cast<uint64_t>(done), piece.data(), static_cast<size_t>(n))) {
      return false;
    }
    done += n;
  }
  return true;
}

// Writes the streams without gaps and notes each one's start, relative to `base`, in its entry.
// Returns the offset behind the last one, or -1 on failure.
int64_t TPFile::WriteStreams(std::vector<SaveEntry>& list, ByteSink& sink, int64_t base, int64_t at,
                             int64_t limit) {
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    if (i % 100 == 0) UpdateProgress("保存ﾃﾞｰﾀ作成中", static_cast<int32_t>(i * 100 / count));
    SaveEntry& e = list[i];
    e.start = at;
    // The limit applies to the position in the target, `base` included. errno is set by hand
    // because SaveToFile reports it as the reason.
    if (e.size > 0 && base + at + e.size > limit) {
      errno = EFBIG;
      return -1;
    }
    if (e.size > 0 && !CopyStreamBytes(e, sink, static_cast<uint64_t>(base + at))) return -1;
    at += e.size;
  }
  return at;
}

// One run per stream, however scattered it was before: saving joins the pieces. Empty streams get
// offset 0.
std::vector<TPFile::DirectoryEntry> TPFile::FileEntries(const std::vector<SaveEntry>& list) {
  std::vector<DirectoryEntry> entries;
  entries.reserve(list.size());
  for (const SaveEntry& e : list)
    entries.push_back(
        {e.name, {{e.size == 0 ? 0 : static_cast<int32_t>(e.start), static_cast<int32_t>(e.size)}}});
  return entries;
}

std::vector<uint8_t> TPFile::DirectoryBytes(const std::vector<DirectoryEntry>& entries,
                                            const char* progress) {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  out.I32(static_cast<int32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const DirectoryEntry& e = entries[i];
    if (i % 100 == 0) UpdateProgress(progress, static_cast<int32_t>(50 + i * 50 / entries.size()));
    // A positive length marks the name as UTF-8, which the directory reader expects from version
    // 980 on; the signature written with it says 1000.
    out.I32(static_cast<int32_t>(e.name.size()));
    out.Bytes(e.name.data(), e.name.size());
    out.I32(static_cast<int32_t>(8 * e.runs.size()));
    for (const Extent& run : e.runs) {
      out.I32(run.offset);
      out.I32(run.length);
    }
  }
  return bytes;
}

int64_t TPFile::WriteContainerFile(std::vector<SaveEntry>& list, ContainerHeader* written, ByteSink& sink,
                                   int64_t base, int64_t limit) {
  // The directory's size is known from the names alone, so the streams can be written behind it
  // first. Its content needs the start offsets that WriteStreams fills in, and so it follows with
  // the header.
  const int64_t dirSize = DirectorySize(list);
  std::memcpy(written->signature, kSignature, 16);
  written->directoryOffset = kHeaderSize;
  written->directorySize = static_cast<int32_t>(dirSize);
  const int64_t end = WriteStreams(list, sink, base, kHeaderSize + dirSize, limit);
  if (end < 0) return -1;
  const std::vector<uint8_t> directory = DirectoryBytes(FileEntries(list), "");
  if (!sink.WriteAt(static_cast<uint64_t>(base), written, sizeof *written) ||
      !sink.WriteAt(static_cast<uint64_t>(base + kHeaderSize), directory.data(), directory.size())) {
    return -1;
  }
  return end;
}

namespace {

void ShowReadOnlyFile(const std::string& path) {
  ShowInfoMessage("ﾌｧｲﾙ " + path +
                  "\rは読み込み専用で開かれているため書き込み出来ません。\r別名で保存下さい。");
}

}  // namespace

bool TPFile::RefusedReadOnly() const {
  if (baseReadOnly) ShowReadOnlyFile(fileName);
  return baseReadOnly;
}

// Asks the file system about the path the container was opened with, whereas RefusedReadOnly goes
// by how the base file could be opened. A file that no longer exists is not reported.
bool TPFile::SaysOwnFileUnwritable() const {
  const bool unwritable =
      !givenPath.empty() && platform::FileExists(givenPath) && !platform::IsWritable(givenPath);
  if (unwritable) ShowReadOnlyFile(givenPath);
  return unwritable;
}

// A container with a password gets a new file that its owner alone can read; without one the
// readers stay as they were.
platform::NewFileReaders TPFile::SavedFileReaders() const {
  return header.password[0] != '\0' ? platform::NewFileReaders::OwnerOnly
                                    : platform::NewFileReaders::AsBefore;
}

// Writes a complete new file and puts it in place with Commit, so a failure before that leaves
// base file, runs and header fields as they were, apart from the origin marker. In player mode
// nothing is written and the result is Saved.
SaveResult TPFile::SaveToFile(const std::string& path, bool keep) {
  if (ModeFlags().player) return SaveResult::Saved;
  const bool sameFile = platform::SameFile(baseHandle.get(), path);
  if (sameFile) {
    // Replacing the own file makes the open base handle refer to the replaced one, so the
    // container has to move to the new file whatever the caller asked for.
    keep = true;
    if (RefusedReadOnly()) return SaveResult::OwnFileRefused;
  }
  WriteOriginMarker();
  // The own file is held open by this container; any other must be free for writing.
  std::optional<platform::FileReplacement> target = platform::FileReplacement::Begin(
      path, platform::FileShare::Read,
      sameFile ? platform::TargetHeld::ByCaller : platform::TargetHeld::ByOthersRefused, nullptr,
      SavedFileReaders());
  if (!target) {
    ShowErrorMessage("ﾌｧｲﾙ " + path + " が開けません。");
    return SaveResult::CannotWrite;
  }
  std::vector<SaveEntry> list = BuildSaveList(SaveKind::File, {});
  ContainerHeader written = header;  // taken over only when the save succeeds
  FdSink sink(target->fd());
  if (WriteContainerFile(list, &written, sink, 0, kFileLimit) < 0 || !target->Commit()) {
    // Read first thing after the failure, before another call can change errno.
    saveError = errno;
    return SaveResult::WriteFailed;
  }
  header = written;
  version = header.Version();
  savePath = path;
  if (keep) TakeOverSavedFile(target->TakeFd(), path, list);
  readOnly = false;
  return SaveResult::Saved;
}

// Must run after the copying is complete, as the streams were read from the old base and work
// files that are given up here.
void TPFile::TakeOverSavedFile(platform::UniqueFd fd, const std::string& path,
                               const std::vector<SaveEntry>& list) {
  if (baseHandle.valid()) {
    cache_.DropHandle(baseHandle.get(), true);
    if (!baseHandle.Close()) ShowErrorMessage("CloseHandel Err");
  }
  baseHandle = std::move(fd);
  baseReadOnly = false;
  fileName = path;
  blockBitmap.clear();
  if (workHandle.valid()) {
    cache_.DropHandle(workHandle.get(), false);
    platform::SetFileSize(workHandle.get(), 0);  // the blocks are free either way
  }
  // All lists are emptied, including those of streams that were not saved, because their old runs
  // point into files that no longer hold the data. The saved ones get their single new run below.
  for (auto& [name, runs] : directory_) {
    runs->runs.clear();
    runs->Changed();
  }
  // The entries share their lists with the directory, so this updates the directory too. A stream
  // of 700 bytes saved at 3000 becomes the one run (3000, 700).
  for (const SaveEntry& e : list) {
    if (e.size > 0)
      e.list->runs.push_back(
          {static_cast<int32_t>(static_cast<uint32_t>(e.start)), static_cast<int32_t>(e.size)});
  }
}

// Writes the same format as SaveToFile, but the container keeps its base file, its runs and, apart
// from the origin marker, its header. In player mode it returns true without writing.
bool TPFile::SaveToStream(ByteSink& sink, const StreamFilter& leaveOut) {
  if (ModeFlags().player) return true;
  WriteOriginMarker();
  std::vector<SaveEntry> list = BuildSaveList(SaveKind::File, leaveOut);
  ContainerHeader copy = header;
  const bool ok = WriteContainerFile(list, &copy, sink, 0, kFileLimit) >= 0;
  version = copy.Version();
  return ok;
}

SaveResult TPFile::FastSave() {
  // Waiting messages are handled before fileName is read, so the save uses the name as they leave
  // it.
  ProcessMessagesGuarded();
  return SaveToFile(fileName, true);
}

}  // namespace quillory
