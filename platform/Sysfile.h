// Files as the system expects them: owned descriptors opened close-on-exec, Windows-style share modes
// kept as advisory open-file-description locks (so they hold between our own processes, and between two
// opens in one process), the one way to replace a file, the per-user folders, unique temporary files,
// lock files and the same-file test. Code above platform/ makes no file system calls of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillory::platform {

// An open descriptor owned by one object: closed exactly once, by Close() or when the owner goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor now (true without one); false when the system reported an error, after
  // which the descriptor is gone all the same.
  bool Close();

 private:
  int fd_ = -1;
};

enum class FileAccess { Read, ReadWrite };
// What other opens of the same file may do while this one is open.
enum class FileShare { None, Read, ReadWrite };
enum class FileCreate { OpenExisting, OpenAlways, CreateAlways };
enum class OpenFailure { None, SharingViolation, NotFound, Other };

// Opens `path` close-on-exec with `access`, refusing with SharingViolation when an open of ours holds
// the file in a way that conflicts with `access` or `share`. CreateAlways empties the file only after
// the share check passed. Returns the descriptor (its share locks go when it is closed), or none with
// `*failure` set.
UniqueFd OpenShared(const std::string& path, FileAccess access, FileShare share, FileCreate create,
                    OpenFailure* failure = nullptr);

// The per-user temporary folder "QuilloryPro-<uid>" under the system temporary directory, created 0700
// when missing; empty when it cannot be created or belongs to another user.
std::string UserTempFolder();
// The name of that folder when something else holds it (a file, a link, another user's folder), so
// that it can be cleared; empty otherwise.
std::string UserTempFolderInTheWay();

// Creates a new empty file "<prefix>XXXXXX<suffix>" in `folder`, opened read-write, not shared,
// close-on-exec; sets `*path`. None on failure.
UniqueFd CreateTempFile(const std::string& folder, const std::string& prefix, std::string* path,
                        const std::string& suffix = {});
// The same, but the file loses its name at once: it lives only as long as its descriptor, so not even
// a killed process leaves it behind. `*path` gets the name it had, for messages.
UniqueFd CreateUnnamedTempFile(const std::string& folder, const std::string& prefix, std::string* path);

// Whether the replaced file may be held by an open of ours (see FileReplacement::Begin).
enum class TargetHeld { ByOthersRefused, ByCaller };
// Who may read a replacement: whom the old file let (its mode; 0666 less the umask for a new file), or
// its owner alone.
enum class NewFileReaders { AsBefore, OwnerOnly };

// A new file written beside `target` that takes the target's place only once it is complete and on
// disk, so that a failure at any point leaves the old file as it was. The new file has no name until
// it is committed, so a killed process leaves nothing behind.
class FileReplacement {
 public:
  // Creates the new file in the target's folder (a symbolic link is followed to the file it names),
  // opened read-write and locked with `share` against later opens. With ByOthersRefused an existing
  // target must be writable and held by no open of ours that conflicts with writing it under `share`
  // (checked now and kept so until Commit); ByCaller skips that check for a file the caller itself
  // holds. Nothing with `*failure` set when the file cannot be made or the target is held. A file for
  // its owner alone gets mode 0600 (no more than 0700 whatever SetMode asks), and a symbolic link at
  // the target is replaced by it, never followed nor opened; so is a link that another user owns.
  static std::optional<FileReplacement> Begin(const std::string& target, FileShare share, TargetHeld held,
                                              OpenFailure* failure = nullptr,
                                              NewFileReaders readers = NewFileReaders::AsBefore);
  FileReplacement(FileReplacement&&) noexcept = default;
  FileReplacement& operator=(FileReplacement&&) = delete;
  // Removes the new file unless it was committed.
  ~FileReplacement();

  int fd() const { return fd_.get(); }
  // The mode bits the file gets: the old file's, or 0666 less the umask for a new one; 0600 for a file
  // for its owner alone.
  uint32_t mode() const { return mode_; }
  void SetMode(uint32_t mode) { mode_ = ownerOnly_ ? mode & 0700 : mode; }
  // Writes the new file to disk, gives it its mode and the old file's owner and group (where the
  // system lets this process), renames it over the target and writes the folder to disk. Other hard
  // links of the old file keep the old content. False leaves the target as it was and removes the new
  // file. Once the file is in place, what earlier replacements of the target left beside it is removed
  // (see RemoveReplacementLeftovers).
  bool Commit();
  // As Commit, but puts the file in place only where no file of that name exists yet (an existing one
  // is never replaced, and answers false).
  bool CommitIfAbsent();
  // The descriptor, open on the file that now bears the target's name; call after Commit.
  UniqueFd TakeFd() { return std::move(fd_); }

 private:
  // The old file's owner and group; none for a new file.
  struct Owner {
    uint32_t user, group;
  };
  FileReplacement(std::string target, std::string beside, UniqueFd fd, UniqueFd held, uint32_t mode,
                  std::optional<Owner> owner, bool ownerOnly)
      : target_(std::move(target)),
        beside_(std::move(beside)),
        fd_(std::move(fd)),
        held_(std::move(held)),
        mode_(mode),
        owner_(owner),
        ownerOnly_(ownerOnly) {}
  bool Prepare();
  bool LinkBeside();

  std::string target_;
  std::string beside_;  // the new file's name beside the target; empty while it has none, and once placed
  UniqueFd fd_;
  UniqueFd held_;  // the old file, open with our share locks until it is replaced
  uint32_t mode_;
  std::optional<Owner> owner_;
  bool ownerOnly_;
  bool done_ = false;  // committed
};

// A replacement's new file is named beside its target, "<target>.XXXXXX", only for the moment between
// being named and taking the target's place; a writer killed then leaves it there, complete. This
// removes such files beside `target` (and beside the file an own link at `target` names): only regular
// files of this user with one name whose six characters are the mark the writer drew from that very
// file, and that no replacement still at work holds. Every other file stays, whatever its name.
void RemoveReplacementLeftovers(const std::string& target);

// What the system tells of an existing path.
struct PathInfo {
  bool folder = false;
  uint32_t mode = 0;  // permission bits and file type, as stat gives them
};
// Nothing when `path` names nothing (or cannot be looked at).
std::optional<PathInfo> StatPath(const std::string& path);
// True when `path` names an existing file that is not a folder.
bool FileExists(const std::string& path);
// True when `path` names an existing file (not a folder) that this process may write.
bool IsWritable(const std::string& path);
// Removes the name `path`; false when it could not be removed.
bool RemoveFile(const std::string& path);
// Creates the folder `path` (not its parents), private to this user, when it does not exist; true when
// it exists afterwards.
bool MakeFolder(const std::string& path);
// MakeFolder for `path` and each missing folder above it; folders that exist keep their modes.
bool MakeFolders(const std::string& path);
// True when `path` names a folder of this user's own, not a link to one.
bool IsOwnFolder(const std::string& path);
// True when nothing bears the name `path`, not even a dangling link.
bool NameIsFree(const std::string& path);
// True when `path` names a regular file of this user's own, not a link to one.
bool IsOwnFile(const std::string& path);

// True when both name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
bool SameFile(int fd, const std::string& path);

// The size of the open file (0 when unknown).
uint64_t FileSize(int fd);

// The extension of the file name in `path` in lower case, with its dot ("" without one).
std::string LowerExtension(const std::string& path);

// Reads exactly `count` bytes at `offset`, going on after short reads and interrupts; false on an error
// or at the end of the file.
bool ReadFully(int fd, void* dst, size_t count, uint64_t offset);
// Reads up to `count` bytes at `offset`, going on after short reads and interrupts until the end of the
// file; the number of bytes read, or -1 on an error.
int64_t ReadSome(int fd, void* dst, size_t count, uint64_t offset);
// Writes all `count` bytes at `offset`, going on after short writes and interrupts; false on an error.
bool WriteFully(int fd, const void* src, size_t count, uint64_t offset);

// For tests: `hook` runs before every write, size change, flush and rename of a file through this
// layer, and an answer other than 0 fails that call with that errno (ENOSPC for a full disk). None,
// the default, lets every call go on.
void SetFileChangeHook(std::function<int()> hook);

// Sets the size of the open file, cutting or extending it; false on an error.
bool SetFileSize(int fd, uint64_t size);
// Writes the open file's data and size to disk; false on an error.
bool SyncFile(int fd);

// The bytes of a file that belongs to this user alone: a regular file, not a link, owned by this user,
// with no access for anyone else, of exactly `size` bytes. Nothing otherwise.
std::optional<std::vector<uint8_t>> ReadPrivateFile(const std::string& path, size_t size);
// Fills `bytes` from the system's random source; false when it cannot.
bool RandomBytes(std::span<uint8_t> bytes);

// A lock file: created private to this user when missing and locked exclusively for as long as the
// descriptor lives. None when another process holds the lock or the file cannot be made.
UniqueFd TakeLockFile(const std::string& path);
// True while some process holds the lock of the lock file at `path`.
bool IsLockFileTaken(const std::string& path);

// The user's folders by the desktop's conventions: the runtime folder (for lock files) and the
// configuration folder.
std::string UserRuntimeFolder();
std::string UserConfigFolder();

// Size of physical memory in bytes (0 when unknown).
unsigned long long PhysicalMemoryBytes();

}  // namespace quillory::platform
