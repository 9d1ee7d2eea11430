#include "platform/Tempfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace quillory::platform {

namespace {

constexpr std::string_view kRunPrefix = "run-";
constexpr std::string_view kNewPrefix = "new-";
// Folders nested deeper than this in an ended program's folder stay.
constexpr int kMaxDepth = 32;

// The names in the open folder `fd` (not "." and ".."); the descriptor stays open.
std::vector<std::string> Names(int fd) {
  std::vector<std::string> names;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

UniqueFd OpenFolder(int at, const std::string& name) {
  return UniqueFd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool IsAged(const struct stat& st, int64_t now) {
  const int64_t date = st.st_mtim.tv_sec;
  return now - date >= kTempFileAgeLimit || date - now > kTempFileAgeLimit;
}

// Removes the folder `name` in `at` with everything in it; links are removed, never followed.
bool RemoveTree(int at, const std::string& name, int depth) {
  if (depth > kMaxDepth) return false;
  const UniqueFd folder = OpenFolder(at, name);
  if (!folder.valid()) return false;
  bool all = true;
  for (const std::string& entry : Names(folder.get())) {
    struct stat st {};
    if (::fstatat(folder.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      all = false;
    } else if (S_ISDIR(st.st_mode)) {
      all = RemoveTree(folder.get(), entry, depth + 1) && all;
    } else if (::unlinkat(folder.get(), entry.c_str(), 0) != 0) {
      all = false;
    }
  }
  return all && ::unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0;
}

bool IsOwnFolder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::getuid(); }

// The folder of a program that ended: its lock file is held by nobody (or gone).
bool IsEndedProgramFolder(const std::string& path) {
  return !IsLockFileTaken(path + "/" + kTempFolderLockName);
}

void RemoveEndedProgramFolders(const std::string& base, int64_t now) {
  const UniqueFd folder = OpenFolder(AT_FDCWD, base);
  if (!folder.valid()) return;
  for (const std::string& name : Names(folder.get())) {
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnFolder(st)) continue;
    const std::string_view view = name;
    // A "new-" folder is one a starting program has not named yet; only a day-old one was left behind.
    const bool ended = view.starts_with(kRunPrefix)   ? IsEndedProgramFolder(base + "/" + name)
                       : view.starts_with(kNewPrefix) ? IsAged(st, now)
                                                      : false;
    if (ended) RemoveTree(folder.get(), name, 0);
  }
}

}  // namespace

bool RemoveAgedFiles(const std::string& folderPath, int64_t now) {
  const UniqueFd folder = OpenFolder(AT_FDCWD, folderPath);
  if (!folder.valid()) return true;
  bool all = true;
  for (const std::string& name : Names(folder.get())) {
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (IsAged(st, now) && ::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) all = false;
  }
  return all;
}

std::optional<ProcessTempFolder> ProcessTempFolder::Create(const std::string& base, int64_t now) {
  if (base.empty()) return std::nullopt;
  RemoveAgedFiles(base, now);
  RemoveEndedProgramFolders(base, now);
  // The folder gets its lock before its final name, so that no start ever sees a "run-" folder of a
  // running program without one.
  std::string staged = base + "/" + std::string(kNewPrefix) + "XXXXXX";
  if (::mkdtemp(staged.data()) == nullptr) return std::nullopt;
  UniqueFd lock = TakeLockFile(staged + "/" + kTempFolderLockName);
  const std::string path = base + "/" + std::string(kRunPrefix) + std::to_string(::getpid()) + "-" +
                           staged.substr(staged.size() - 6);
  if (!lock.valid() || ::rename(staged.c_str(), path.c_str()) != 0) {
    RemoveTree(AT_FDCWD, staged, 0);
    return std::nullopt;
  }
  return ProcessTempFolder(path, std::move(lock));
}

bool ProcessTempFolder::Remove() {
  if (path_.empty()) return true;
  const UniqueFd folder = OpenFolder(AT_FDCWD, path_);
  if (!folder.valid()) return false;
  bool all = true;
  for (const std::string& name : Names(folder.get())) {
    if (name == kTempFolderLockName) continue;
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) ||
        ::unlinkat(folder.get(), name.c_str(), 0) != 0)
      all = false;
  }
  // The lock file goes last: a kept folder stays marked alive until the process ends.
  if (!all || ::unlinkat(folder.get(), kTempFolderLockName, 0) != 0 || ::rmdir(path_.c_str()) != 0)
    return false;
  lock_.Close();
  path_.clear();
  return true;
}

std::optional<std::string>& PreparedTempFolder() {
  static std::optional<std::string> folder;
  return folder;
}

std::string TempFolderInUse() {
  if (const std::optional<std::string>& prepared = PreparedTempFolder()) return *prepared;
  return UserTempFolder();
}

}  // namespace quillory::platform
