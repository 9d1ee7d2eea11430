// Named shared memory between our own processes (POSIX shared memory). The creator owns the name and
// removes it; others map it read-only and only when it belongs to the same user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillory::platform {

// The object name for `name`: "/" + name + " Quillory-<uid>", so that users never share one.
std::string SharedMemoryName(const std::string& name);

class SharedMemory {
 public:
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the object of `bytes` bytes (zeroed) for this user only (0600) and maps it read-write. A
  // leftover of this user under the same name is replaced; none when the name is taken by anyone else
  // or the memory cannot be had.
  static std::unique_ptr<SharedMemory> Create(const std::string& name, size_t bytes);
  // Opens this user's object and maps all of it read-only; none when it is missing, belongs to another
  // user or holds nothing.
  static std::unique_ptr<SharedMemory> OpenReadOnly(const std::string& name);
  // The object's full name when an object of another user holds it, which keeps this user's from being
  // made; empty otherwise.
  static std::string HeldByAnotherUser(const std::string& name);

  // The creator's mapping grows to at least `bytes` (the new part zeroed); false leaves it unchanged.
  bool Grow(size_t bytes);
  // A reader's mapping follows the object's present size; false leaves it unchanged.
  bool Remap();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  SharedMemory(int fd, std::string name, bool owner);
  bool Map(size_t bytes);

  int fd_ = -1;
  std::string name_;
  bool owner_ = false;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace quillory::platform
