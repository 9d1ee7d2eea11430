// The wrapped carriers of a container: the self-running program (a runtime program with the container
// appended) and the JPEG parts file (a picture of the board with the container behind it), in the
// current and the older layout.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/Binio.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Fileutil.h"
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
constexpr int kIconPatternAt = 504;    // where the pattern lies inside the colour table
constexpr int kIconImageBytes = 2176;  // palette, pixels and mask of the 32 x 32 icon
constexpr int kHeaderIconAt = 62;      // the same bytes in the container header
constexpr char kWriteError[] = "ファイルの書き込みエラーが発生しました。\r\r";

// Bytes kept apart in the source so that the programs never hold them in their stored form.
std::vector<uint8_t> Unmask(std::initializer_list<uint8_t> masked, uint8_t key) {
  // Read through a volatile so that the compiler cannot fold the plain bytes into the program.
  volatile uint8_t runtimeKey = key;
  std::vector<uint8_t> bytes;
  for (uint8_t b : masked) bytes.push_back(static_cast<uint8_t>(b ^ runtimeKey));
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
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

// Opens a carrier target read-write, not shared, emptied; a sharing violation is retried up to 100
// times 100 ms apart. -1 with the message shown.
int OpenCarrierTarget(const std::string& target) {
  using namespace platform;
  for (int attempt = 0;; ++attempt) {
    OpenFailure failure = OpenFailure::None;
    const int fd =
        OpenShared(target, FileAccess::ReadWrite, FileShare::None, FileCreate::CreateAlways, &failure);
    if (fd >= 0) return fd;
    if (failure != OpenFailure::SharingViolation || attempt >= 100) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ShowErrorMessage("ﾌｧｲﾙ " + target + " が開けません。");
  return -1;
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
    if (::pread(fd, window.data() + kept, static_cast<size_t>(n), at) != n) return -1;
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

}  // namespace

std::vector<uint8_t> TPFile::SelfRunningMarker() {
  std::vector<uint8_t> marker = Unmask(
      {0x20, 0x20, 0x20, 0x20, 0x2A, 0x36, 0x36, 0x36, 0x2A, 0x46, 0x7F, 0x67, 0x6F, 0x7E, 0x78, 0x63, 0x72,
       0x6B, 0x2A, 0x3A, 0x38, 0x3A, 0x3A, 0x40, 0x3A, 0x2A, 0x34, 0x34, 0x34, 0x2A, 0x20, 0x20, 0x20, 0x20},
      0x0A);
  marker.resize(kMarkerSize, 0);
  return marker;
}

void TPFile::SetHeaderIcon(const TImg& image) {
  std::vector<uint8_t> head;
  VectorSink sink(head);
  ByteWriter out(sink);
  for (uint16_t v : {0, 1, 1}) out.U16(v);
  for (uint8_t v : {32, 32, 0, 0}) out.U8(v);
  out.U16(0);
  out.U16(0);
  out.U32(2216);
  out.U32(22);
  out.I32(40);
  out.I32(32);
  out.I32(64);
  out.U16(1);
  out.U16(8);
  out.I32(0);
  out.I32(1024);
  head.resize(kHeaderIconAt, 0);
  std::memcpy(&header, head.data(), head.size());
  image.QuantizeToIcon(reinterpret_cast<uint8_t*>(&header) + kHeaderIconAt);
}

// ---- save lists and stream bytes shared by the carriers ----

std::vector<TPFile::SaveEntry> TPFile::SaveListWithSize(int64_t* directorySize) {
  std::vector<SaveEntry> list = BuildSaveList({});
  // The JPEG parts writers leave out the names with "*" entirely.
  std::erase_if(list, [](const SaveEntry& e) { return e.noData; });
  int64_t size = 4;
  for (const SaveEntry& e : list) size += 16 + static_cast<int64_t>(e.name.size());
  *directorySize = size;
  return list;
}

bool TPFile::WriteStreams(std::vector<SaveEntry>& list, ByteSink& sink, int64_t at, int64_t fileBase,
                          int64_t* end) {
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    SaveEntry& e = list[i];
    e.start = at;
    if (e.size > 0 && (fileBase + at + e.size > 0x7FFFFFFFLL ||
                       !CopyStreamBytes(e, sink, static_cast<uint64_t>(fileBase + at)))) {
      return false;
    }
    at += e.size;
    if (i % 100 == 0) UpdateProgress("保存ﾃﾞｰﾀ作成中", static_cast<int32_t>(i * 100 / count));
  }
  *end = at;
  return true;
}

// ---- JPEG parts files ----

JpegPartsResult TPFile::SaveJpegParts(const std::string& path, const TImg* picture) {
  return SaveJpegPartsFile(path, picture, false);
}

JpegPartsResult TPFile::SaveJpegParts570(const std::string& path, const TImg* picture) {
  return SaveJpegPartsFile(path, picture, true);
}

JpegPartsResult TPFile::SaveJpegPartsFile(const std::string& path, const TImg* picture, bool old) {
  if (ModeFlags().player) return JpegPartsResult::Saved;
  LockPump();
  savePath = path;
  const bool sameFile = baseHandle >= 0 && platform::SameFile(baseHandle, path);
  const std::string target = sameFile ? ReplaceExtension(path, ".tmp") : path;
  if (sameFile) fileName = path;
  JpegPartsResult r = SaveJpegPartsTo(target, picture, old);
  // Under any spelling of the own name the finished file takes the name's place; the container keeps
  // reading the file it has open.
  if (r == JpegPartsResult::Saved && sameFile) {
    if (::rename(target.c_str(), path.c_str()) != 0) {
      ShowErrorMessage("MoveFile Err " + target + " To " + path);
      ::unlink(target.c_str());
      r = JpegPartsResult::CannotWrite;
    } else {
      platform::SyncFolderOf(path);
    }
  }
  UnlockPump();
  return r;
}

JpegPartsResult TPFile::SaveJpegPartsTo(const std::string& target, const TImg* picture, bool old) {
  const int fd = OpenCarrierTarget(target);
  if (fd < 0) return JpegPartsResult::CannotWrite;
  const auto fail = [&] {
    ShowErrorMessage(kWriteError + target);
    platform::CloseFile(fd);
    ::unlink(target.c_str());
    return JpegPartsResult::CannotWrite;
  };
  const std::vector<uint8_t> jpeg = BoardJpeg(picture, !old);
  const auto j = static_cast<int32_t>(jpeg.size());
  WriteOriginMarker();
  int64_t dirSize = 0;
  std::vector<SaveEntry> list = SaveListWithSize(&dirSize);
  std::memcpy(header.signature, "Lumetrixa 021211", 16);
  version = header.Version();
  header.directorySize = static_cast<int32_t>(dirSize);

  FdSink sink(fd);
  if (!sink.WriteAt(0, jpeg.data(), jpeg.size())) return fail();
  int64_t fileEnd = 0;
  if (!old) {
    const std::vector<uint8_t> filler = FillerSegment();
    int64_t end = 0;
    if (!sink.WriteAt(static_cast<uint64_t>(j), filler.data(), filler.size()) ||
        !WriteStreams(list, sink, kJpegDataAt, 0, &end)) {
      return fail();
    }
    header.directoryOffset = static_cast<int32_t>(end);
    std::vector<uint8_t> tail = DirectoryBytes(list, 0);
    const std::vector<uint8_t> trailer = Trailer("5.71", j);
    tail.insert(tail.end(), trailer.begin(), trailer.end());
    fileEnd = end + static_cast<int64_t>(tail.size());
    if (!sink.WriteAt(static_cast<uint64_t>(end), tail.data(), tail.size()) ||
        !sink.WriteAt(kJpegHeaderAt, &header, sizeof header)) {
      return fail();
    }
  } else {
    // The container image of the older layout: its own header copy, the directory, the streams.
    std::vector<uint8_t> image;
    VectorSink imageSink(image);
    int64_t end = 0;
    if (!WriteStreams(list, imageSink, kHeaderSize + dirSize, 0, &end)) return fail();
    ContainerHeader copy = header;
    std::memcpy(copy.signature, "Lumetrixa 021000", 16);
    copy.directoryOffset = kHeaderSize;
    copy.directorySize = static_cast<int32_t>(dirSize);
    const std::vector<uint8_t> directory = DirectoryBytes(list, 0);
    imageSink.WriteAt(0, &copy, sizeof copy);
    imageSink.WriteAt(kHeaderSize, directory.data(), directory.size());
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
    fileEnd = j + static_cast<int64_t>(packed.size());
    if (!sink.WriteAt(static_cast<uint64_t>(j), packed.data(), packed.size())) return fail();
  }
  if (::ftruncate(fd, static_cast<off_t>(fileEnd)) != 0 || ::fsync(fd) != 0) return fail();
  if (!platform::CloseFile(fd)) {
    ShowErrorMessage("CloseHandel Err");
    return JpegPartsResult::CannotWrite;
  }
  return JpegPartsResult::Saved;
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
  // Only a file in the JPEG parts layout has room for the picture in front of its header; any other
  // own file is written anew under its name.
  const uint64_t size = BaseSize();
  uint8_t last[44] = {};
  const std::vector<uint8_t> expect = Trailer("5.71", 0);
  if (baseHandle < 0 || size < kJpegDataAt ||
      ::pread(baseHandle, last, 44, static_cast<off_t>(size - 44)) != 44 ||
      std::memcmp(last + 3, expect.data(), 31) != 0) {
    if (fileName.empty()) return JpegPartsResult::Failed;
    return SaveJpegParts(fileName, picture) == JpegPartsResult::Saved ? JpegPartsResult::Saved
                                                                      : JpegPartsResult::Failed;
  }
  std::vector<uint8_t> front = BoardJpeg(picture, true);
  const auto j = static_cast<int32_t>(front.size());
  const std::vector<uint8_t> filler = FillerSegment();
  front.insert(front.end(), filler.begin(), filler.end());
  const std::vector<uint8_t> trailer = Trailer("5.71", j);
  int64_t total = 0;
  if (SaveInPlace(front, trailer, kJpegHeaderAt, &total) != 0) return JpegPartsResult::Failed;
  if (::ftruncate(baseHandle, static_cast<off_t>(endOffset)) != 0 || ::fsync(baseHandle) != 0) {
    ShowErrorMessage(kWriteError + fileName);
    return JpegPartsResult::Failed;
  }
  return JpegPartsResult::Saved;
}

// ---- self-running programs ----

SelfRunningResult TPFile::SaveSelfRunning(const std::string& path, const TPFile* running) {
  if (ModeFlags().player) return SelfRunningResult::Saved;
  LockPump();
  const SelfRunningResult r = [&] {
    savePath = path;
    programInfo = ProgramInfo{};
    std::string folder = ShellService().ProgramFolder();
    if (folder.empty()) folder = FolderOf(ProgramPath());
    std::string runtime = folder + ((header.documentFlags & kRunOnlyFlag) ? "/KRPlayer" : "/QuilloryPro");
    bool named = FileExists(runtime);
    int64_t copyLength = -1;
    if (!named) {
      if (!FileExists(ProgramPath())) {
        ShowErrorMessage("EXEﾌｧｲﾙ作成が出来ません。\r" + runtime + "が見つかりません。");
        return SelfRunningResult::NoRuntime;
      }
      runtime = ProgramPath();
    }
    if (ModeFlags().boardRunning && running && platform::SameFile(CurrentDocumentPath(), ProgramPath())) {
      // A self-running board that saves itself copies its program part, up to its own marker.
      runtime = ProgramPath();
      named = false;
      programInfo.iconOffset = running->programInfo.iconOffset;
      copyLength = running->markerOffset > 0 ? running->markerOffset : -1;
    }
    const int fd = OpenCarrierTarget(path);
    if (fd < 0) return SelfRunningResult::NoTarget;
    const auto fail = [&] {
      ShowErrorMessage("書き込みエラーが発生しました。 \r" + path);
      platform::CloseFile(fd);
      return SelfRunningResult::WriteFailed;
    };
    const int in = platform::OpenShared(runtime, platform::FileAccess::Read, platform::FileShare::ReadWrite,
                                        platform::FileCreate::OpenExisting);
    if (in < 0) return fail();
    std::vector<uint8_t> piece(kCopyPiece);
    int64_t m = 0;
    for (;;) {
      int64_t want = kCopyPiece;
      if (copyLength >= 0) want = std::min(want, copyLength - m);
      const ssize_t got = want > 0 ? ::pread(in, piece.data(), static_cast<size_t>(want), m) : 0;
      if (got < 0 || (got > 0 && !platform::WriteFully(fd, piece.data(), static_cast<size_t>(got), m))) {
        platform::CloseFile(in);
        return fail();
      }
      if (got == 0) break;
      m += got;
    }
    platform::CloseFile(in);
    if (m % 16384 > 16319) {
      const uint8_t zeros[64] = {};
      if (!platform::WriteFully(fd, zeros, 64, m)) return fail();
      m += 64;
    }
    const std::vector<uint8_t> marker = SelfRunningMarker();
    if (!platform::WriteFully(fd, marker.data(), marker.size(), m) ||
        !platform::WriteFully(fd, &programInfo, sizeof programInfo, m + kMarkerSize)) {
      return fail();
    }
    if (SaveToFile(path, false, m + kMarkerSize + static_cast<int64_t>(sizeof(ProgramInfo)), fd) !=
        SaveResult::Saved) {
      platform::CloseFile(fd);
      return SelfRunningResult::WriteFailed;
    }
    if (programInfo.iconOffset == 0 && named) {
      const int64_t p = FindLast(fd, m, IconPattern());
      if (p >= kIconPatternAt) {
        programInfo.iconOffset = static_cast<int32_t>(p - kIconPatternAt);
        if (!platform::WriteFully(fd, &programInfo, sizeof programInfo, m + kMarkerSize) ||
            !platform::WriteFully(fd, reinterpret_cast<const uint8_t*>(&header) + kHeaderIconAt,
                                  kIconImageBytes, p - kIconPatternAt)) {
          return fail();
        }
        static_assert(offsetof(ContainerHeader, palette) == kHeaderIconAt);
        if (!(header.documentFlags & kRunOnlyFlag)) WriteBoardIcon(fd, p + 1672);
      }
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) ::fchmod(fd, (st.st_mode & 07777) | S_IXUSR | S_IXGRP | S_IXOTH);
    if (::fsync(fd) != 0 || !platform::CloseFile(fd)) {
      ShowErrorMessage("書き込みエラーが発生しました。 \r" + path);
      return SelfRunningResult::WriteFailed;
    }
    return SelfRunningResult::Saved;
  }();
  UnlockPump();
  return r;
}

void TPFile::WriteBoardIcon(int fd, int64_t offset) {
  struct {
    int32_t size, width, height;
    int16_t planes, bitCount;
  } head{};
  if (::pread(fd, &head, sizeof head, offset) != static_cast<ssize_t>(sizeof head) || head.size != 40 ||
      head.width != 256 || head.height != 512 || head.bitCount != 32) {
    return;
  }
  TImg picture(256, 256);
  picture.Fill(0xFF000000 | (header.backgroundColor & 0xFFFFFF));
  if (owner) RenderService().DrawThumbnail(*owner, picture, -1);
  std::vector<uint8_t> rows(256 * 1024 + 256 * 32, 0);
  for (int y = 0; y < 256; ++y) std::memcpy(rows.data() + y * 1024, picture.Row(255 - y), 1024);
  platform::WriteFully(fd, rows.data(), rows.size(), offset + 40);
}

}  // namespace quillory
