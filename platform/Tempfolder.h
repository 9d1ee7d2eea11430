// The temporary folder of one running program: a private subfolder of the per-user temporary folder,
// named "run-<pid>-<random>" and marked alive by a lock file held for the life of the process, so that a
// later start can tell the folders of ended programs (whose lock nobody holds any more, even when their
// process number came back) from those of running ones. Nothing here follows a symbolic link: a link
// is removed as a name, never entered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Sysfile.h"

namespace quillory::platform {

// Seconds in the day of the age rule.
inline constexpr int64_t kTempFileAgeLimit = 24 * 60 * 60;

// The age rule: removes every entry of `folder` that is not a folder itself and whose modification time
// lies `kTempFileAgeLimit` or more before `now`, or more than that after it (seconds since 1970). False
// when one of them could not be removed.
bool RemoveAgedFiles(const std::string& folder, int64_t now);

class ProcessTempFolder {
 public:
  // Prepares `base` (the per-user temporary folder) and makes this process's subfolder in it: the age
  // rule on the files of `base`, and the folders of ended programs removed with everything in them.
  // Nothing when the subfolder cannot be made.
  static std::optional<ProcessTempFolder> Create(const std::string& base, int64_t now);

  ProcessTempFolder(ProcessTempFolder&&) noexcept = default;
  ProcessTempFolder& operator=(ProcessTempFolder&&) noexcept = default;

  const std::string& path() const { return path_; }
  // Removes every file of the subfolder and then, when that left it empty, the subfolder itself; true
  // when it is gone. A subfolder or a file that cannot be removed keeps it, still marked alive until the
  // process ends; a later start then removes it.
  bool Remove();

 private:
  ProcessTempFolder(std::string path, UniqueFd lock) : path_(std::move(path)), lock_(std::move(lock)) {}

  std::string path_;
  UniqueFd lock_;  // held while the process runs
};

// The name of the lock file in a program's temporary subfolder.
inline constexpr const char* kTempFolderLockName = ".alive";

// This process's temporary folder as start-up prepared it (empty when it could not be had), or nothing
// before that and after it was removed.
std::optional<std::string>& PreparedTempFolder();
// The folder for work files and temporary names: the prepared one once start-up prepared it, before
// that the per-user folder.
std::string TempFolderInUse();

}  // namespace quillory::platform
