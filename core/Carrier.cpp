// The wrapped carriers of a container: the self-running program (a runtime program with the container
// appended) and the JPEG parts file (a picture of the board with the container behind it), in the
// current and the older layout.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <thread>

#include "core/Binio.h"
#include "core/Cmdline.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "platform/Sysfile.h"
#include "render/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr int32_t kJpegLimit = 61434;  // the picture must end below this, before the filler segment
constexpr int64_t kJpegHeaderAt = 0x10000;
constexpr int64_t kJpegDataAt = 0x11000;
constexpr uint32_t kTrailerMagic = 0x33CCA55A;
constexpr int kSegmentSize = 16388;  // 0xFF 0xFE, two length bytes, 16384 payload bytes
constexpr int64_t kCopyPiece = 256 * 1024;
constexpr int32_t kRunOnlyFlag = 1 << 27;
constexpr int kMarkerSize = 40;
constexpr int kIconPatternAt = 504;              // where the pattern lies inside the colour table
constexpr int kIconImageBytes = 2176;            // palette, pixels and mask of the 32 x 32 icon
constexpr int kHeaderIconAt = 62;                // the same bytes in the container header
constexpr int64_t kJpegPartsLimit = 0x7FFFFFFF;  // stored offsets are int32

// Bytes kept apart in the source so that the programs never hold them in their stored form.
std::vector<uint8_t> Unmask(std::initializer_list<uint8_t> masked, uint8_t key) {
  // Read through a volatile so that the compiler cannot fold the plain bytes into the program.
  volatile uint8_t runtimeKey = key;
  std::vector<uint8_t> bytes;
  for (uint8_t b : masked) bytes.push_back(static_cast<uint8_t>(b ^ runtimeKey));
  return bytes;
}

// Encodes a 16 x 16 picture at quality 100, the stand-in for a missing board picture.
std::vector<uint8_t> SmallJpeg() {
  TImg small(16, 16);
  small.Fill(0xFFFFFFFF);
  std::vector<uint8_t> bytes;
  EncodeJpeg(small, 100, bytes);
  return bytes;
}

// The next quality of the ladder after a JPEG of `size` bytes at `q` was too large; 0 ends it.
int32_t NextQuality(int32_t q, size_t size) {
  const bool halfFits = size / 2 < static_cast<size_t>(kJpegLimit) + 1;
  if (q == 100) {
    if (halfFits) return 90;
    return size / 3 < static_cast<size_t>(kJpegLimit) + 1 ? 50 : 30;
  }
  if (q >= 20) return q - (halfFits ? 10 : 20);
  return q - (q > 4 ? 2 : 1);
}

// The board picture as JPEG: below kJpegLimit bytes when `limited`, through the quality ladder.
std::vector<uint8_t> BoardJpeg(const TImg* picture, bool limited) {
  std::vector<uint8_t> bytes;
  if (picture == nullptr || !picture->HasPixels()) return SmallJpeg();
  for (int32_t q = 100; q > 0; q = NextQuality(q, bytes.size())) {
    bytes.clear();
    if (!EncodeJpeg(*picture, q, bytes)) break;
    if (!limited || bytes.size() < static_cast<size_t>(kJpegLimit)) return bytes;
  }
  return SmallJpeg();
}

// The comment segment behind the picture of the current layout, with its end-of-image marker.
std::vector<uint8_t> FillerSegment() {
  std::vector<uint8_t> bytes = {0xFF, 0xFE, 0x10, 0x02};
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<uint8_t>((i * 131) % 200));
  std::memcpy(bytes.data() + 4 + 2254, "Lumetrixa 021211", 16);
  bytes.push_back(0xFF);
  bytes.push_back(0xD9);
  return bytes;
}

// The 41-byte trailer: a comment segment with the tag, the picture length and the magic number.
std::vector<uint8_t> Trailer(const char* tag, int32_t pictureLength) {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  const uint8_t head[] = {0xFF, 0xFE, 0x00, 0x25};
  out.Bytes(head, 4);
  out.Bytes("Image + Lumetrixa Data ", 23);
  out.Bytes(tag, 4);
  out.I32(pictureLength);
  out.U32(kTrailerMagic);
  out.U8(0xFF);
  out.U8(0xD9);
  return bytes;
}

// The new file of a carrier, written beside `path` and shared as `share` says; a target that another
// open of ours holds is tried again up to 100 times 100 ms apart. Nothing with the message shown.
std::optional<platform::FileReplacement> OpenCarrierTarget(const std::string& path, platform::TargetHeld held,
                                                           platform::FileShare share,
                                                           platform::NewFileReaders readers) {
  using namespace platform;
  for (int attempt = 0;; ++attempt) {
    OpenFailure failure = OpenFailure::None;
    std::optional<FileReplacement> target = FileReplacement::Begin(path, share, held, &failure, readers);
    if (target) return target;
    if (failure != OpenFailure::SharingViolation || attempt >= 100) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ShowErrorMessage("ﾌｧｲﾙ " + path + " が開けません。");
  return std::nullopt;
}

// The 16 bytes that the first 32 x 32 icon image of our programs holds at offset 504 of its colour
// table.
std::vector<uint8_t> IconPattern() {
  return Unmask(
      {0x1B, 0x3F, 0x2F, 0x26, 0x2F, 0x3A, 0x22, 0x10, 0x6E, 0x38, 0x3F, 0x2C, 0x20, 0x35, 0x3C, 0x5C}, 0x5C);
}

// The last place of `pattern` in the first `limit` bytes of `fd`, read in 8 KB steps with 4 KB of the
// step before kept in front; -1 when absent or on a read error.
int64_t FindLast(int fd, int64_t limit, const std::vector<uint8_t>& pattern) {
  constexpr int64_t kStep = 8192, kKeep = 4096;
  std::vector<uint8_t> window(static_cast<size_t>(kKeep + kStep));
  int64_t found = -1;
  size_t kept = 0;
  for (int64_t at = 0; at < limit;) {
    const int64_t n = std::min(kStep, limit - at);
    if (!platform::ReadFully(fd, window.data() + kept, static_cast<size_t>(n), static_cast<uint64_t>(at)))
      return -1;
    const size_t filled = kept + static_cast<size_t>(n);
    const int64_t windowStart = at - static_cast<int64_t>(kept);
    for (size_t k = 0; k + pattern.size() <= filled; ++k) {
      if (window[k] == pattern[0] && std::memcmp(window.data() + k, pattern.data(), pattern.size()) == 0)
        found = std::max(found, windowStart + static_cast<int64_t>(k));
    }
    kept = std::min<size_t>(filled, kKeep);
    std::memmove(window.data(), window.data() + filled - kept, kept);
    at += n;
    UpdateProgress("", static_cast<int32_t>(50 + at * 50 / std::max<int64_t>(limit, 1)));
  }
  return found;
}

// The runtime program a self-running file begins with.
struct Runtime {
  std::string path;
  bool named = true;        // one of our two programs from the program folder
  int64_t copyLength = -1;  // bytes to copy; -1 = the whole file
  int32_t iconOffset = 0;   // where its icon image lies when already known
};

// KRPlayer for a run-only document, else QuilloryPro, from the program folder; else this program.
// A self-running board that saves itself (`running` is the container of the board that runs) copies
// its program part, up to its own marker. Nothing, with the message shown, when no runtime exists.
std::optional<Runtime> ChooseRuntime(uint32_t documentFlags, const TPFile* running) {
  const std::string self = ProgramPath();
  std::string folder = ShellService().ProgramFolder();
  if (folder.empty()) folder = self.substr(0, self.rfind('/'));
  Runtime runtime{folder + ((documentFlags & kRunOnlyFlag) ? "/KRPlayer" : "/QuilloryPro")};
  if (!platform::FileExists(runtime.path)) {
    if (!platform::FileExists(self)) {
      ShowErrorMessage("EXEﾌｧｲﾙ作成が出来ません。\r" + runtime.path + "が見つかりません。");
      return std::nullopt;
    }
    runtime = {self, false};
  }
  if (ModeFlags().BoardRunning && running && platform::SameFile(CurrentDocumentPath(), self)) {
    runtime = {self, false, running->markerOffset > 0 ? running->markerOffset : -1,
               running->programInfo.iconOffset};
  }
  return runtime;
}

// Copies the runtime to the start of `fd` in 256 KB pieces; its length, or -1 on a failed read or
// write.
int64_t CopyRuntime(const Runtime& runtime, int fd) {
  const platform::UniqueFd in =
      platform::OpenShared(runtime.path, platform::FileAccess::Read, platform::FileShare::ReadWrite,
                           platform::FileCreate::OpenExisting);
  if (!in.valid()) return -1;
  std::vector<uint8_t> piece(kCopyPiece);
  for (int64_t m = 0;;) {
    int64_t want = kCopyPiece;
    if (runtime.copyLength >= 0) want = std::min(want, runtime.copyLength - m);
    const int64_t got = want > 0 ? platform::ReadSome(in.get(), piece.data(), static_cast<size_t>(want),
                                                      static_cast<uint64_t>(m))
                                 : 0;
    if (got < 0 || (got > 0 && !platform::WriteFully(fd, piece.data(), static_cast<size_t>(got),
                                                     static_cast<uint64_t>(m)))) {
      return -1;
    }
    if (got == 0) return m;
    m += got;
  }
}

}  // namespace

std::vector<uint8_t> TPFile::SelfRunningMarker() {
  std::vector<uint8_t> marker = Unmask(
      {0x20, 0x20, 0x20, 0x20, 0x2A, 0x36, 0x36, 0x36, 0x2A, 0x46, 0x7F, 0x67, 0x6F, 0x7E, 0x78, 0x63, 0x72,
       0x6B, 0x2A, 0x3A, 0x38, 0x3A, 0x3A, 0x40, 0x3A, 0x2A, 0x34, 0x34, 0x34, 0x2A, 0x20, 0x20, 0x20, 0x20},
      0x0A);
  marker.resize(kMarkerSize, 0);
  return marker;
}

// ---- JPEG parts files ----

JpegPartsResult TPFile::SaveJpegParts(const std::string& path, const TImg* picture) {
  return SaveJpegPartsFile(path, picture, false, false);
}

JpegPartsResult TPFile::SaveJpegParts570(const std::string& path, const TImg* picture) {
  return SaveJpegPartsFile(path, picture, true, false);
}

JpegPartsResult TPFile::SaveJpegPartsFile(const std::string& path, const TImg* picture, bool older,
                                          bool keep) {
  if (ModeFlags().player) return JpegPartsResult::Saved;
  LockPump();
  // Under any spelling of the own name the new file takes the name's place; without `keep` the
  // container goes on reading the file it has open.
  const bool sameFile = platform::SameFile(baseHandle.get(), path);
  // A file that becomes the base file is shared for reading, as a base file opened from its name is.
  std::optional<platform::FileReplacement> target = OpenCarrierTarget(
      path, sameFile ? platform::TargetHeld::ByCaller : platform::TargetHeld::ByOthersRefused,
      keep ? platform::FileShare::Read : platform::FileShare::None, SavedFileReaders());
  const JpegPartsResult r =
      target ? WriteJpegParts(*target, picture, older, keep ? &path : nullptr) : JpegPartsResult::CannotWrite;
  if (r == JpegPartsResult::Saved) {
    savePath = path;
    if (sameFile) fileName = path;
  }
  UnlockPump();
  return r;
}

JpegPartsResult TPFile::WriteJpegParts(platform::FileReplacement& target, const TImg* picture, bool older,
                                       const std::string* keepAs) {
  const std::vector<uint8_t> jpeg = BoardJpeg(picture, !older);
  WriteOriginMarker();
  std::vector<SaveEntry> list = BuildSaveList(SaveKind::JpegParts, {});
  ContainerHeader written = header;  // taken over only when the save succeeds
  std::memcpy(written.signature, "Lumetrixa 021211", 16);
  written.directorySize = static_cast<int32_t>(DirectorySize(list));
  FdSink sink(target.fd());
  const bool ok = sink.WriteAt(0, jpeg.data(), jpeg.size()) &&
                  (older ? WriteOlderJpegParts(list, static_cast<int32_t>(jpeg.size()), sink)
                         : WriteCurrentJpegParts(list, &written, static_cast<int32_t>(jpeg.size()), sink));
  if (!ok || !target.Commit()) {
    saveError = errno;
    return JpegPartsResult::WriteFailed;
  }
  header = written;
  version = header.Version();
  if (keepAs) TakeOverSavedFile(target.TakeFd(), *keepAs, list);
  return JpegPartsResult::Saved;
}

// Behind the picture of `j` bytes: the filler segment, the header at 0x10000, the streams from 0x11000,
// the directory (file offsets) and the trailer.
bool TPFile::WriteCurrentJpegParts(std::vector<SaveEntry>& list, ContainerHeader* written, int32_t j,
                                   ByteSink& sink) {
  const std::vector<uint8_t> filler = FillerSegment();
  if (!sink.WriteAt(static_cast<uint64_t>(j), filler.data(), filler.size())) return false;
  const int64_t end = WriteStreams(list, sink, 0, kJpegDataAt, kJpegPartsLimit);
  if (end < 0) return false;
  std::vector<uint8_t> tail = DirectoryBytes(FileEntries(list), "");
  const std::vector<uint8_t> trailer = Trailer("5.71", j);
  tail.insert(tail.end(), trailer.begin(), trailer.end());
  if (end + static_cast<int64_t>(tail.size()) > kJpegPartsLimit) {
    errno = EFBIG;
    return false;
  }
  written->directoryOffset = static_cast<int32_t>(end);
  return sink.WriteAt(static_cast<uint64_t>(end), tail.data(), tail.size()) &&
         sink.WriteAt(kJpegHeaderAt, written, sizeof *written);
}

// Behind the picture of `j` bytes: the container file image packed into comment segments, the last
// one filled with 0 bytes, and the trailer.
bool TPFile::WriteOlderJpegParts(std::vector<SaveEntry>& list, int32_t j, ByteSink& sink) {
  std::vector<uint8_t> image;
  VectorSink imageSink(image);
  ContainerHeader copy = header;
  if (WriteContainerFile(list, &copy, imageSink, 0, kJpegPartsLimit) < 0) return false;
  std::vector<uint8_t> packed;
  VectorSink packedSink(packed);
  ByteWriter out(packedSink);
  const int state = WritePacked(out, image, 0);
  if (state > 0 && state < kSegmentSize) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(kSegmentSize - state), 0);
    out.Bytes(zeros.data(), zeros.size());
  }
  const std::vector<uint8_t> trailer = Trailer("5.70", j);
  out.Bytes(trailer.data(), trailer.size());
  return out.Ok() && sink.WriteAt(static_cast<uint64_t>(j), packed.data(), packed.size());
}

int TPFile::WritePacked(ByteWriter& out, std::span<const uint8_t> bytes, int state) {
  uint64_t segmentStart = out.Pos() - static_cast<uint64_t>(state == kSegmentSize ? 0 : state);
  const auto open = [&] {
    segmentStart = out.Pos();
    const uint8_t head[] = {0xFF, 0xFE, 0x40, 0x02};
    out.Bytes(head, 4);
    state = 4;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (state == 0 || state == kSegmentSize) open();
    const uint8_t b = bytes[i];
    if (b == 0xFF && state == kSegmentSize - 1) {
      // A 0xFF and its 0 byte never part: this segment ends one byte short and says so in its length.
      const uint64_t end = out.Pos();
      const uint16_t length = static_cast<uint16_t>(end - segmentStart - 2);
      out.Seek(segmentStart + 2);
      out.U8(static_cast<uint8_t>(length >> 8));
      out.U8(static_cast<uint8_t>(length & 0xFF));
      out.Seek(end);
      open();
    }
    out.U8(b);
    ++state;
    if (b == 0xFF) {
      out.U8(0);
      ++state;
    }
  }
  return state;
}

JpegPartsResult TPFile::FastSaveJpegParts(const TImg* picture) {
  if (ModeFlags().player) return JpegPartsResult::Saved;
  if (RefusedReadOnly()) return JpegPartsResult::Failed;
  return SaveJpegPartsFile(fileName, picture, false, true);
}

// ---- self-running programs ----

SelfRunningResult TPFile::SaveSelfRunning(const std::string& path, const TPFile* running) {
  if (ModeFlags().player) return SelfRunningResult::Saved;
  LockPump();
  const SelfRunningResult r = WriteSelfRunning(path, running);
  UnlockPump();
  return r;
}

SelfRunningResult TPFile::WriteSelfRunning(const std::string& path, const TPFile* running) {
  programInfo = ProgramInfo{};
  const std::optional<Runtime> runtime = ChooseRuntime(header.documentFlags, running);
  if (!runtime) return SelfRunningResult::NoRuntime;
  programInfo.iconOffset = runtime->iconOffset;
  // The own program file (a board opened from it) is held by this container, which goes on reading it
  // once the new program has taken its name.
  const bool sameFile = platform::SameFile(baseHandle.get(), path);
  std::optional<platform::FileReplacement> target = OpenCarrierTarget(
      path, sameFile ? platform::TargetHeld::ByCaller : platform::TargetHeld::ByOthersRefused,
      platform::FileShare::None, SavedFileReaders());
  if (!target) return SelfRunningResult::NoTarget;
  // A write that failed keeps its cause for the save's message.
  const auto failed = [this] {
    saveError = errno;
    return SelfRunningResult::WriteFailed;
  };
  const int64_t length = CopyRuntime(*runtime, target->fd());
  if (length < 0) return failed();
  // The 64 bytes of marker and information never cross a 16 KB boundary.
  const int64_t m = length % 16384 > 16319 ? length + 64 : length;
  const std::vector<uint8_t> marker = SelfRunningMarker();
  const std::vector<uint8_t> zeros(static_cast<size_t>(m - length), 0);
  WriteOriginMarker();
  std::vector<SaveEntry> list = BuildSaveList(SaveKind::File, {});
  ContainerHeader written = header;  // taken over only when the save succeeds
  FdSink sink(target->fd());
  if (!sink.WriteAt(static_cast<uint64_t>(length), zeros.data(), zeros.size()) ||
      !sink.WriteAt(static_cast<uint64_t>(m), marker.data(), marker.size()) ||
      !sink.WriteAt(static_cast<uint64_t>(m + kMarkerSize), &programInfo, sizeof programInfo) ||
      WriteContainerFile(list, &written, sink, m + kMarkerSize + static_cast<int64_t>(sizeof programInfo),
                         kFileLimit) < 0) {
    return failed();
  }
  if (programInfo.iconOffset == 0 && runtime->named && !PatchProgramIcon(target->fd(), m)) return failed();
  target->SetMode(target->mode() | 0111);
  if (!target->Commit()) return failed();
  header = written;
  version = header.Version();
  savePath = path;
  readOnly = false;
  return SelfRunningResult::Saved;
}

// The copied runtime's own icon shows the document: the colour table of its 32 x 32 image (found by
// its pattern before the marker at `m`) takes the header's icon, and the full program's 256 x 256
// image the board. No pattern leaves the program as it is. False on a failed write.
bool TPFile::PatchProgramIcon(int fd, int64_t m) {
  const int64_t p = FindLast(fd, m, IconPattern());
  if (p < kIconPatternAt) return true;
  static_assert(offsetof(ContainerHeader, palette) == kHeaderIconAt);
  programInfo.iconOffset = static_cast<int32_t>(p - kIconPatternAt);
  return platform::WriteFully(fd, &programInfo, sizeof programInfo, static_cast<uint64_t>(m + kMarkerSize)) &&
         platform::WriteFully(fd, header.palette, kIconImageBytes,
                              static_cast<uint64_t>(p - kIconPatternAt)) &&
         ((header.documentFlags & kRunOnlyFlag) || WriteBoardIcon(fd, p + 1672));
}

bool TPFile::WriteBoardIcon(int fd, int64_t offset) {
  // The bitmap header: size, width, height (int32 each), planes and bit count (int16 each).
  uint8_t bytes[16];
  if (offset < 0 || !platform::ReadFully(fd, bytes, sizeof bytes, static_cast<uint64_t>(offset))) return true;
  MemorySource source(std::span<const uint8_t>(bytes, sizeof bytes));
  ByteReader head(source);
  const int32_t size = head.I32(), width = head.I32(), height = head.I32();
  head.I16();
  if (size != 40 || width != 256 || height != 512 || head.I16() != 32) return true;
  TImg picture(256, 256);
  picture.Fill(0xFF000000 | (header.backgroundColor & 0xFFFFFF));
  if (owner) RenderService().DrawThumbnail(*owner, picture, -1);
  std::vector<uint8_t> rows(256 * 1024 + 256 * 32, 0);
  for (int y = 0; y < 256; ++y) std::memcpy(rows.data() + y * 1024, picture.Row(255 - y), 1024);
  return platform::WriteFully(fd, rows.data(), rows.size(), static_cast<uint64_t>(offset) + 40);
}

}  // namespace quillory
