/*
 * Moves bytes between descriptors, files and typed values, and cuts paths apart by plain string
 * search. The scalar and text reads all go through ReadBytesFromHandle and advance the
 * descriptor's own position, so a caller must ask for fields in the order they are stored.
 * CopyFileWithProgress passes explicit offsets instead, and its target changes only at Commit.
 */
#include "core/Fileutil.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "core/Binio.h"
#include "core/Progress.h"
#include "core/Storedtext.h"
#include "platform/Sysfile.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr size_t kChunk = 262144;
const char kCopyingText[] = "ﾌｧｲﾙ複写中";

template <class T>
void ReadScalar(int fd, T& value) {
  // Cleared first because a short or failed read leaves the bytes it did not deliver untouched,
  // and its result is not looked at here.
  value = T{};
  ReadBytesFromHandle(fd, &value, sizeof value);
}

}  // namespace

bool WriteBytesToHandle(int fd, const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    // A signal arrived before any byte was moved, so the same write is tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

int32_t ReadBytesFromHandle(int fd, void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (fd == -1) {
    std::memset(buffer, 0, static_cast<size_t>(count));
    return count;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  while (total < count) {
    const ssize_t got = ::read(fd, out + total, static_cast<size_t>(count - total));
    if (got < 0 && errno == EINTR) continue;
    // An error after some bytes reports those bytes; a count below the one asked for can thus mean
    // the end or an error.
    if (got < 0) return total > 0 ? total : -1;
    if (got == 0) break;
    total += static_cast<int32_t>(got);
  }
  return total;
}

void ReadByteFromHandle(int fd, uint8_t& value) { ReadScalar(fd, value); }
void ReadInt32FromHandle(int fd, int32_t& value) { ReadScalar(fd, value); }
void ReadUInt32FromHandle(int fd, uint32_t& value) { ReadScalar(fd, value); }
void ReadDoubleFromHandle(int fd, double& value) { ReadScalar(fd, value); }

namespace {

// A descriptor from where it stands, for the stored-text reader. It reads in order as the handle reads
// do, zeros past the end or for no file (-1), so a text never runs out of bytes.
class DescriptorFromPosition final : public ByteSource {
 public:
  explicit DescriptorFromPosition(int fd) : fd_(fd) {}
  uint64_t Size() const override { return std::numeric_limits<uint64_t>::max(); }
  // `offset` is always the count read so far: the reader asks for its bytes in order.
  bool ReadAt(uint64_t, void* dst, size_t count) const override {
    // This supplies the zeros past the end, since the read below fills only what the descriptor
    // still holds.
    std::memset(dst, 0, count);
    ReadBytesFromHandle(fd_, dst, static_cast<int32_t>(count));
    return true;
  }

 private:
  int fd_;
};

}  // namespace

int32_t ReadStringFromHandle(int fd, std::string& text) {
  DescriptorFromPosition source(fd);
  ByteReader in(source);
  return ReadDescriptorText(in, text);
}

bool CopyFileToHandle(std::FILE* source, int fd) {
  std::vector<uint8_t> chunk(kChunk);
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, kChunk, source);
    if (got > 0 && !WriteBytesToHandle(fd, chunk.data(), got)) return false;
    // A short chunk means end or error, and ferror tells which. A source of exactly 262144 bytes
    // takes a second round that reads 0 and writes nothing.
    if (got < kChunk) return !std::ferror(source);
  }
}

bool CopyFileWithProgress(const std::string& source, const std::string& target) {
  const platform::UniqueFd in = platform::OpenShared(
      source, platform::FileAccess::Read, platform::FileShare::ReadWrite, platform::FileCreate::OpenExisting);
  if (!in.valid()) return false;
  const uint64_t size = IsProgressShown() ? platform::FileSize(in.get()) : 0;
  // The 1 keeps the division below valid when the size was not asked for or is 0.
  const int64_t total = size > 0 ? static_cast<int64_t>(size) : 1;
  std::optional<platform::FileReplacement> out = platform::FileReplacement::Begin(
      target, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
  if (!out) return false;
  std::vector<uint8_t> chunk(kChunk);
  for (uint64_t copied = 0;;) {
    const int64_t got = platform::ReadSome(in.get(), chunk.data(), kChunk, copied);
    if (got < 0) return false;
    if (got > 0) {
      // Counts the bytes before this chunk: 524288 of 1048576 gives 50. With a total of 1 the
      // value soon outgrows int32_t, hence the cap before the cast.
      const int64_t percent = std::min<int64_t>(static_cast<int64_t>(copied) * 100 / total, INT32_MAX);
      if (UpdateProgress(kCopyingText, static_cast<int32_t>(percent))) return false;  // Cancel
      if (!platform::WriteFully(out->fd(), chunk.data(), static_cast<size_t>(got), copied)) return false;
      copied += static_cast<uint64_t>(got);
    }
    // Each earlier return skips Commit, which leaves the target as it was.
    if (got < static_cast<int64_t>(kChunk)) return out->Commit();
  }
}

std::string ShortenUserPath(const std::string& path) {
  const std::string documents = ShellService().GetDocumentsFolder();
  const size_t slash = documents.find_last_of('/');
  if (documents.empty() || slash == std::string::npos) return path;
  // The separator stays in the prefix, so "/home/u/" does not match "/home/u2/a".
  const std::string parent = documents.substr(0, slash + 1);
  return path.starts_with(parent) ? path.substr(parent.size()) : path;
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "/a.b/c" with ".txt" becomes "/a.b/c.txt".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string PathWithoutExtension(const std::string& path) {
  return path.substr(0, path.size() - PathExtension(path).size());
}

std::string PathExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A name that starts with its only dot is all extension: "/a/.cfg" gives ".cfg".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::string PathFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A file directly under the root also gives an empty folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Without a slash, rfind returns npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string PathFileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace quillory
