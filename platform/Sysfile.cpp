#include "platform/Sysfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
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

std::function<int()>& FileChangeHook() {
  static std::function<int()> hook;
  return hook;
}

// True when the test hook fails the change about to be made, with errno set.
bool ChangeRefused() {
  const std::function<int()>& hook = FileChangeHook();
  const int error = hook ? hook() : 0;
  if (error != 0) errno = error;
  return error != 0;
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

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool UniqueFd::Close() {
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close reports an error, so it is never closed twice.
  return ::close(std::exchange(fd_, -1)) == 0;
}

UniqueFd OpenShared(const std::string& path, FileAccess access, FileShare share, FileCreate create,
                    OpenFailure* failure) {
  OpenFailure ignored;
  if (!failure) failure = &ignored;
  *failure = OpenFailure::None;
  int flags = O_CLOEXEC | (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY);
  if (create != FileCreate::OpenExisting) flags |= O_CREAT;
  UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd.valid()) {
    *failure = errno == ENOENT ? OpenFailure::NotFound : OpenFailure::Other;
    return {};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    *failure = OpenFailure::Other;
    return {};
  }
  if (!TakeShareLocks(fd.get(), access, share)) {
    *failure = OpenFailure::SharingViolation;
    return {};
  }
  if (create == FileCreate::CreateAlways && ::ftruncate(fd.get(), 0) != 0) {
    *failure = OpenFailure::Other;
    return {};
  }
  return fd;
}

namespace {

std::string UserTempFolderName() {
  const char* base = std::getenv("TMPDIR");
  std::string folder = (base && *base) ? base : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/QuilloryPro-" + std::to_string(::getuid());
}

}  // namespace

std::string UserTempFolder() {
  const std::string folder = UserTempFolderName();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}

std::string UserTempFolderInTheWay() {
  const std::string folder = UserTempFolderName();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || (S_ISDIR(st.st_mode) && st.st_uid == ::getuid())) return {};
  return folder;
}

UniqueFd CreateTempFile(const std::string& folder, const std::string& prefix, std::string* path,
                        const std::string& suffix) {
  if (folder.empty()) return {};
  std::string name = folder + "/" + prefix + "XXXXXX" + suffix;
  UniqueFd fd(::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
  if (!fd.valid()) return {};
  if (!TakeShareLocks(fd.get(), FileAccess::ReadWrite, FileShare::None)) {
    ::unlink(name.c_str());
    return {};
  }
  *path = name;
  return fd;
}

UniqueFd CreateUnnamedTempFile(const std::string& folder, const std::string& prefix, std::string* path) {
  UniqueFd fd = CreateTempFile(folder, prefix, path);
  if (fd.valid() && ::unlink(path->c_str()) != 0) return {};
  return fd;
}

namespace {

// The mode a new file gets from the process's file-creation mask.
uint32_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Writes the folder entry that names `path` to disk.
bool SyncFolderOf(const std::string& path) {
  const UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.valid() && ::fsync(folder.get()) == 0;
}

// A name beside `path` for a new file: the target's with six characters to make unique ("XXXXXX"),
// the name shortened where it would grow too long for the folder.
std::string BesideName(const std::string& path) {
  const size_t nameStart = path.rfind('/') + 1;  // 0 without a folder
  return path.substr(0, nameStart + std::min<size_t>(path.size() - nameStart, NAME_MAX - 7)) + ".XXXXXX";
}

// The names a replacement tries for its new file beside the target.
constexpr unsigned kMarkedNames = 16;
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The name beside `path` that the new file `st` of a replacement bears on its way into place, for the
// `attempt`-th try: the six characters come from the file's own device and inode and the target's
// name. A file that a killed writer left there is thereby known as ours by its name and inode alone,
// and a user's file of a like name ("lesson.jpeg.backup") never is.
std::string MarkedName(const std::string& path, const struct stat& st, unsigned attempt) {
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  const auto mix = [&hash](const void* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      hash ^= static_cast<const unsigned char*>(bytes)[i];
      hash *= 1099511628211ULL;
    }
  };
  static constexpr char kTag[] = "Quillory replacement";
  const uint64_t device = st.st_dev, inode = st.st_ino;
  const size_t nameStart = path.rfind('/') + 1;
  mix(kTag, sizeof kTag - 1);
  mix(&device, sizeof device);
  mix(&inode, sizeof inode);
  mix(&attempt, sizeof attempt);
  mix(path.data() + nameStart, path.size() - nameStart);
  std::string name = BesideName(path);
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    name[i] = kNameLetters[hash % (sizeof kNameLetters - 1)];
    hash /= sizeof kNameLetters - 1;
  }
  return name;
}

// Whether `candidate` is a new file that a replacement of `path` left beside it: a regular file of this
// user with that one name, bearing the mark of its own inode, and held by no replacement still at work
// (which keeps its share locks on the file until it is in place).
bool IsReplacementLeftover(const std::string& candidate, const std::string& path) {
  struct stat st {};
  if (::lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
      st.st_nlink != 1)
    return false;
  bool marked = false;
  for (unsigned attempt = 0; attempt < kMarkedNames && !marked; ++attempt)
    marked = MarkedName(path, st, attempt) == candidate;
  if (!marked) return false;
  const UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  return fd.valid() && ::fstat(fd.get(), &opened) == 0 && opened.st_dev == st.st_dev &&
         opened.st_ino == st.st_ino && !HeldByOthers(fd.get(), kAccessRead) &&
         !HeldByOthers(fd.get(), kAccessWrite);
}

// Removes the leftovers of replacements of `path` (a path as replacements resolve it).
void RemoveLeftoversBeside(const std::string& path) {
  const std::string beside = BesideName(path);
  const std::string start = beside.substr(0, beside.size() - 6);  // "<folder>/<name>."
  const std::string prefix = start.substr(start.rfind('/') + 1);  // "<name>."
  std::vector<std::string> candidates;
  {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(FolderOf(path).c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
        candidates.push_back(start + name.substr(prefix.size()));
    }
  }
  for (const std::string& candidate : candidates)
    if (IsReplacementLeftover(candidate, path)) ::unlink(candidate.c_str());
}

// Gives the unnamed file open as `fd` the name `path`; false with errno set (EEXIST when taken).
bool LinkInto(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;  // without /proc
}

}  // namespace

std::optional<FileReplacement> FileReplacement::Begin(const std::string& target, FileShare share,
                                                      TargetHeld held, OpenFailure* failure,
                                                      NewFileReaders readers) {
  OpenFailure ignored;
  if (!failure) failure = &ignored;
  *failure = OpenFailure::None;
  const bool ownerOnly = readers == NewFileReaders::OwnerOnly;
  // Writing through a link reaches the file it names; the replacement does the same. A private file
  // takes the link's own place instead: whoever can put a link into the folder must never choose where
  // the file goes, nor get it. Nor does another user who planted a link at the name the user chose.
  std::string path = target;
  struct stat st {};
  const bool link = ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  const bool followed = link && !ownerOnly && st.st_uid == ::getuid();
  if (followed) {
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
  }
  uint32_t mode = ownerOnly ? 0600 : NewFileMode();
  std::optional<Owner> owner;
  UniqueFd old;
  if ((followed || !link) && ::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *failure = OpenFailure::Other;
      return std::nullopt;
    }
    if (!ownerOnly) mode = st.st_mode & 07777;
    owner = Owner{st.st_uid, st.st_gid};
    if (held == TargetHeld::ByOthersRefused) {
      old = OpenShared(path, FileAccess::ReadWrite, share, FileCreate::OpenExisting, failure);
      if (!old.valid()) return std::nullopt;
    }
  }
  // The new file has no name until it is committed, so that not even a killed process leaves it
  // behind; where the file system has no unnamed files it is named beside the target at once.
  std::string beside;
  UniqueFd fd(::open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    beside = BesideName(path);
    fd = UniqueFd(::mkostemp(beside.data(), O_CLOEXEC));
    if (!fd.valid()) beside.clear();
    // It takes its marked name at once, so that a killed writer's file is known as ours later.
    struct stat made {};
    if (fd.valid() && ::fstat(fd.get(), &made) == 0) {
      for (unsigned attempt = 0; attempt < kMarkedNames; ++attempt) {
        std::string marked = MarkedName(path, made, attempt);
        if (::renameat2(AT_FDCWD, beside.c_str(), AT_FDCWD, marked.c_str(), RENAME_NOREPLACE) == 0) {
          beside = std::move(marked);
          break;
        }
        if (errno != EEXIST) break;
      }
    }
  }
  if (!fd.valid() || !TakeShareLocks(fd.get(), FileAccess::ReadWrite, share)) {
    if (!beside.empty()) ::unlink(beside.c_str());
    *failure = OpenFailure::Other;
    return std::nullopt;
  }
  return FileReplacement(std::move(path), std::move(beside), std::move(fd), std::move(old), mode, owner,
                         ownerOnly);
}

FileReplacement::~FileReplacement() {
  if (!beside_.empty()) ::unlink(beside_.c_str());
}

bool FileReplacement::Prepare() {
  if (!fd_.valid() || done_) return false;
  // Only a privileged process may give a file away; any other keeps the file its own, as a save by
  // hand would.
  if (owner_) (void)!::fchown(fd_.get(), owner_->user, owner_->group);
  // The mode after the owner: a change of owner clears the set-user and set-group bits.
  return ::fchmod(fd_.get(), mode_) == 0 && SyncFile(fd_.get());
}

bool FileReplacement::LinkBeside() {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return false;
  for (unsigned attempt = 0; attempt < kMarkedNames; ++attempt) {
    std::string name = MarkedName(target_, st, attempt);
    if (LinkInto(fd_.get(), name)) {
      beside_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool FileReplacement::Commit() {
  if (!Prepare() || (beside_.empty() && !LinkBeside()) || ChangeRefused() ||
      ::rename(beside_.c_str(), target_.c_str()) != 0)
    return false;
  beside_.clear();
  done_ = true;
  held_.Close();
  SyncFolderOf(target_);
  RemoveLeftoversBeside(target_);
  return true;
}

bool FileReplacement::CommitIfAbsent() {
  if (!Prepare() || ChangeRefused()) return false;
  if (!(beside_.empty() ? LinkInto(fd_.get(), target_) : ::link(beside_.c_str(), target_.c_str()) == 0))
    return false;
  if (!beside_.empty()) ::unlink(beside_.c_str());
  beside_.clear();
  done_ = true;
  SyncFolderOf(target_);
  RemoveLeftoversBeside(target_);
  return true;
}

void RemoveReplacementLeftovers(const std::string& target) {
  if (target.empty()) return;
  RemoveLeftoversBeside(target);
  // A replacement through a link of this user's own writes beside the file the link names.
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != ::getuid()) return;
  if (char* resolved = ::realpath(target.c_str(), nullptr)) {
    const std::string path = resolved;
    std::free(resolved);
    if (path != target) RemoveLeftoversBeside(path);
  }
}

std::optional<PathInfo> StatPath(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return PathInfo{S_ISDIR(st.st_mode), static_cast<uint32_t>(st.st_mode)};
}

bool FileExists(const std::string& path) {
  const std::optional<PathInfo> info = StatPath(path);
  return info && !info->folder;
}

bool IsWritable(const std::string& path) { return FileExists(path) && ::access(path.c_str(), W_OK) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  const std::optional<PathInfo> info = StatPath(path);
  return info && info->folder;
}

bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  return !path.empty() && MakeFolder(path);
}

bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool NameIsFree(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool IsOwnFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

void SetFileChangeHook(std::function<int()> hook) { FileChangeHook() = std::move(hook); }

bool SetFileSize(int fd, uint64_t size) {
  return !ChangeRefused() && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool SyncFile(int fd) { return !ChangeRefused() && ::fsync(fd) == 0; }

std::optional<std::vector<uint8_t>> ReadPrivateFile(const std::string& path, size_t size) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0 || st.st_size != static_cast<off_t>(size)) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(size);
  if (!ReadFully(fd.get(), bytes.data(), size, 0)) return std::nullopt;
  return bytes;
}

bool RandomBytes(std::span<uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

UniqueFd TakeLockFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {};
  return fd;
}

bool IsLockFileTaken(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // A lock file nobody holds is a leftover of a program that ended.
  return fd.valid() && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

std::string UserRuntimeFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

std::string UserConfigFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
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

uint64_t FileSize(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string LowerExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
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

int64_t ReadSome(int fd, void* dst, size_t count, uint64_t offset) {
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool WriteFully(int fd, const void* src, size_t count, uint64_t offset) {
  if (ChangeRefused()) return false;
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
