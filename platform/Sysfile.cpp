#include "platform/Sysfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

namespace quillory::platform {

namespace {

// The share mode of an open lives in lock bytes far past any data: one byte each for "open with read
// access", "open with write access", "denies reading" and "denies writing". An open holds a shared lock
// on the bytes that describe it and tests the opposite bytes for other holders; a brief flock() keeps
// the test and the taking atomic between processes.
constexpr off_t kLockBase = 0x7FFFFFFFFFFF0000LL;
enum LockByte : off_t { kAccessRead = 0, kAccessWrite = 1, kDenyRead = 2, kDenyWrite = 3 };

bool HeldByOthers(int fd, LockByte byte) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kLockBase + byte;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool Hold(int fd, LockByte byte) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool TakeShareLocks(int fd, FileAccess access, FileShare share) {
  const bool writes = access == FileAccess::ReadWrite;
  const bool deniesRead = share == FileShare::None;
  const bool deniesWrite = share != FileShare::ReadWrite;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  bool ok = !HeldByOthers(fd, kDenyRead) && !(writes && HeldByOthers(fd, kDenyWrite)) &&
            !(deniesRead && HeldByOthers(fd, kAccessRead)) &&
            !(deniesWrite && HeldByOthers(fd, kAccessWrite));
  if (ok) {
    ok = Hold(fd, kAccessRead) && (!writes || Hold(fd, kAccessWrite)) &&
         (!deniesRead || Hold(fd, kDenyRead)) && (!deniesWrite || Hold(fd, kDenyWrite));
  }
  ::flock(fd, LOCK_UN);
  return ok;
}

}  // namespace

int OpenShared(const std::string& path, FileAccess access, FileShare share, FileCreate create,
               OpenFailure* failure) {
  OpenFailure ignored;
  if (!failure) failure = &ignored;
  *failure = OpenFailure::None;
  int flags = O_CLOEXEC | (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY);
  if (create != FileCreate::OpenExisting) flags |= O_CREAT;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    *failure = errno == ENOENT ? OpenFailure::NotFound : OpenFailure::Other;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    *failure = OpenFailure::Other;
    return -1;
  }
  if (!TakeShareLocks(fd, access, share)) {
    ::close(fd);
    *failure = OpenFailure::SharingViolation;
    return -1;
  }
  if (create == FileCreate::CreateAlways && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    *failure = OpenFailure::Other;
    return -1;
  }
  return fd;
}

bool CloseFile(int fd) { return fd >= 0 && ::close(fd) == 0; }

std::string UserTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string folder = (base && *base) ? base : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/QuilloryPro-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}

int CreateTempFile(const std::string& folder, const std::string& prefix, std::string* path) {
  if (folder.empty()) return -1;
  std::string pattern = folder + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (!TakeShareLocks(fd, FileAccess::ReadWrite, FileShare::None)) {
    ::unlink(name.data());
    ::close(fd);
    return -1;
  }
  *path = name.data();
  return fd;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (a.empty() || b.empty()) return false;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameFile(int fd, const std::string& path) {
  struct stat sa {
  }, sb{};
  if (fd < 0 || path.empty()) return false;
  if (::fstat(fd, &sa) != 0 || ::stat(path.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string LowerExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

unsigned long long PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size);
}

bool ReadFully(int fd, void* dst, size_t count, uint64_t offset) {
  auto* out = static_cast<uint8_t*>(dst);
  while (count > 0) {
    const ssize_t got = ::pread(fd, out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteFully(int fd, const void* src, size_t count, uint64_t offset) {
  const auto* in = static_cast<const uint8_t*>(src);
  while (count > 0) {
    const ssize_t put = ::pwrite(fd, in, count, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    offset += static_cast<uint64_t>(put);
    count -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace quillory::platform
