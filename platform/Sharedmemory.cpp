/*
 * Creates, opens and maps POSIX shared memory objects whose names carry the user id. Create and
 * OpenReadOnly wrap the descriptor in an object before sizing or mapping, so the destructor cleans
 * up after a failure. The creator enlarges the object with Grow and readers follow with Remap;
 * both may replace the mapping through Map, after which pointers taken earlier from data() are
 * invalid.
 */
#include "platform/Sharedmemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quillory::platform {
namespace {

// O_EXCL makes a taken name fail with EEXIST, which Create needs to notice a leftover.
int CreateExclusive(const std::string& name) {
  return ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

}  // namespace

// QUILLORY_SHARED_MEMORY_SCOPE keeps programs started side by side (test programs) out of each other's
// objects, as their own runtime folders keep them off each other's links.
std::string SharedMemoryName(const std::string& name) {
  // For name "x" and user id 1000 this gives "/x Quillory-1000", and a scope "a" adds "-a".
  std::string full = "/" + name + " Quillory-" + std::to_string(::getuid());
  if (const char* scope = std::getenv("QUILLORY_SHARED_MEMORY_SCOPE"); scope != nullptr && *scope != '\0')
    full += std::string("-") + scope;
  return full;
}

SharedMemory::SharedMemory(int fd, std::string name, bool owner)
    : fd_(fd), name_(std::move(name)), owner_(owner) {}

SharedMemory::~SharedMemory() {
  if (data_) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
  // Unlinking removes only the name; readers that have the object mapped keep their memory.
  if (owner_) ::shm_unlink(name_.c_str());
}

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::string& name, size_t bytes) {
  const std::string full = SharedMemoryName(name);
  int fd = CreateExclusive(full);
  // A server that died leaves its object behind; only its own user can remove it.
  if (fd < 0 && errno == EEXIST && ::shm_unlink(full.c_str()) == 0) fd = CreateExclusive(full);
  if (fd < 0) return nullptr;
  // Ownership is set already, so a failure below also removes the name just created.
  std::unique_ptr<SharedMemory> memory(new SharedMemory(fd, full, true));
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0 || !memory->Map(bytes)) return nullptr;
  return memory;
}

std::unique_ptr<SharedMemory> SharedMemory::OpenReadOnly(const std::string& name) {
  const std::string full = SharedMemoryName(name);
  const int fd = ::shm_open(full.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  std::unique_ptr<SharedMemory> memory(new SharedMemory(fd, full, false));
  struct stat st {};
  // The size is still zero between the creator's shm_open and its ftruncate, so a reader arriving
  // then gets nothing.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || st.st_size <= 0) return nullptr;
  if (!memory->Map(static_cast<size_t>(st.st_size))) return nullptr;
  return memory;
}

std::string SharedMemory::HeldByAnotherUser(const std::string& name) {
  const std::string full = SharedMemoryName(name);
  const int fd = ::shm_open(full.c_str(), O_RDONLY | O_CLOEXEC, 0);
  // An object this user may not even read is someone else's.
  if (fd < 0) return errno == EACCES ? full : std::string();
  struct stat st {};
  const bool foreign = ::fstat(fd, &st) == 0 && st.st_uid != ::getuid();
  ::close(fd);
  return foreign ? full : std::string();
}

bool SharedMemory::Map(size_t bytes) {
  if (bytes == 0) return false;
  void* p = ::mmap(nullptr, bytes, owner_ ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return false;
  // The old mapping goes only after the new one exists, so a failure leaves data_ and size_
  // usable.
  if (data_) ::munmap(data_, size_);
  data_ = static_cast<uint8_t*>(p);
  size_ = bytes;
  return true;
}

bool SharedMemory::Grow(size_t bytes) {
  // The creator's request for no more than the present size succeeds without change; a reader
  // always gets false.
  if (!owner_ || bytes <= size_) return owner_;
  return ::ftruncate(fd_, static_cast<off_t>(bytes)) == 0 && Map(bytes);
}

bool SharedMemory::Remap() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return false;
  // An unchanged size keeps the mapping and its address.
  return static_cast<size_t>(st.st_size) == size_ || Map(static_cast<size_t>(st.st_size));
}

}  // namespace quillory::platform
