// Files as the system expects them: descriptors opened close-on-exec, Windows-style share modes kept as
// advisory open-file-description locks (so they hold between our own processes, and between two opens
// in one process), the per-user temporary folder, unique temporary files and the same-file test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillory::platform {

enum class FileAccess { Read, ReadWrite };
// What other opens of the same file may do while this one is open.
enum class FileShare { None, Read, ReadWrite };
enum class FileCreate { OpenExisting, OpenAlways, CreateAlways };
enum class OpenFailure { None, SharingViolation, NotFound, Other };

// Opens `path` close-on-exec with `access`, refusing with SharingViolation when an open of ours holds
// the file in a way that conflicts with `access` or `share`. CreateAlways empties the file only after
// the share check passed. Returns the descriptor, or -1 with `*failure` set.
int OpenShared(const std::string& path, FileAccess access, FileShare share, FileCreate create,
               OpenFailure* failure = nullptr);

// Closes a descriptor from OpenShared or CreateTempFile (its share locks go with it); false on error.
bool CloseFile(int fd);

// The per-user temporary folder "QuilloryPro-<uid>" under the system temporary directory, created 0700
// when missing; empty when it cannot be created or belongs to another user.
std::string UserTempFolder();

// Creates a new empty file "<prefix>XXXXXX" in `folder`, opened read-write, not shared, close-on-exec;
// sets `*path`. -1 on failure.
int CreateTempFile(const std::string& folder, const std::string& prefix, std::string* path);

// True when both name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
bool SameFile(int fd, const std::string& path);

// The extension of the file name in `path` in lower case, with its dot ("" without one).
std::string LowerExtension(const std::string& path);

// Reads exactly `count` bytes at `offset`, going on after short reads and interrupts; false on an error
// or at the end of the file.
bool ReadFully(int fd, void* dst, size_t count, uint64_t offset);
// Writes all `count` bytes at `offset`, going on after short writes and interrupts; false on an error.
bool WriteFully(int fd, const void* src, size_t count, uint64_t offset);

// Writes the folder entry that names `path` to disk (fsync of the containing folder).
bool SyncFolderOf(const std::string& path);

// Size of physical memory in bytes (0 when unknown).
unsigned long long PhysicalMemoryBytes();

}  // namespace quillory::platform
