#include "core/Store.h"

#include <sanitizer/asan_interface.h>  // its marks do nothing without the address sanitizer
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_map>

namespace quillory {
namespace {

constexpr uintptr_t kHugePage = kLargeStoreBytes;

struct FreeBlock {
  void* at;
  size_t length;
};

// The large stores this process mapped: those in use by their mapped length, the freed ones kept, oldest
// first.
struct StorePool {
  std::mutex mutex;
  std::unordered_map<void*, size_t> inUse;
  std::deque<FreeBlock> kept;
  size_t keptBytes = 0;
};

StorePool& Pool() {
  // Never destroyed: pictures held by statics are freed at exit.
  static auto* const pool = new StorePool;
  return *pool;
}

// The address sanitizer sees no malloc block here: it is told which bytes a store's owner may touch
// (the asked bytes, not the page-rounded tail) and that a kept store may be touched by no one.
void MarkInUse(void* at, size_t bytes, size_t length) {
  ASAN_UNPOISON_MEMORY_REGION(at, bytes);
  ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(at) + bytes, length - bytes);
}

// Marks stay with the addresses: a mapping that goes back to the kernel is unmarked first, so that
// whatever the kernel maps there next is not taken for a kept store.
void Unmap(void* at, size_t length) {
  ASAN_UNPOISON_MEMORY_REGION(at, length);
  munmap(at, length);
}

size_t MappedLength(size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// A new mapping of `length` bytes starting on a huge-page boundary, so that every whole huge page in it
// can be one; nullptr when the kernel has no memory for it.
void* MapStore(size_t length) {
  const size_t span = length + kHugePage;
  void* const raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t at = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (at > start) munmap(raw, at - start);
  if (start + span > at + length) munmap(reinterpret_cast<void*>(at + length), start + span - (at + length));
  // Only a hint: without huge pages the store takes ordinary ones.
  madvise(reinterpret_cast<void*>(at), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(at);
}

// Takes the smallest kept store of `length` bytes or at most a quarter more; nullptr when none fits.
void* TakeKept(StorePool& pool, size_t length) {
  auto best = pool.kept.end();
  for (auto it = pool.kept.begin(); it != pool.kept.end(); ++it)
    if (it->length >= length && it->length - length <= length / 4 &&
        (best == pool.kept.end() || it->length < best->length))
      best = it;
  if (best == pool.kept.end()) return nullptr;
  void* const at = best->at;
  try {
    pool.inUse.emplace(at, best->length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  pool.keptBytes -= best->length;
  pool.kept.erase(best);
  return at;
}

// Enters a new mapping as in use; false, with the mapping gone, when memory runs out for the entry.
bool Note(StorePool& pool, void* at, size_t length) {
  try {
    pool.inUse.emplace(at, length);
    return true;
  } catch (const std::bad_alloc&) {
    Unmap(at, length);
    return false;
  }
}

void UnmapKeptOver(StorePool& pool, size_t limit) {
  while (pool.keptBytes > limit) {
    Unmap(pool.kept.front().at, pool.kept.front().length);
    pool.keptBytes -= pool.kept.front().length;
    pool.kept.pop_front();
  }
}

void* AllocLargeStore(size_t bytes, bool clear) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  StorePool& pool = Pool();
  const size_t length = MappedLength(bytes);
  void* at = nullptr;
  {
    const std::lock_guard lock(pool.mutex);
    at = TakeKept(pool, length);
    if (at == nullptr) {
      at = MapStore(length);
      if (at == nullptr) {
        UnmapKeptOver(pool, 0);
        at = MapStore(length);
      }
      if (at == nullptr || !Note(pool, at, length)) return nullptr;
      MarkInUse(at, bytes, length);
      // A new mapping reads as zeros.
      return at;
    }
  }
  MarkInUse(at, bytes, length);
  if (clear) std::memset(at, 0, bytes);
  return at;
}

}  // namespace

void* AllocStore(size_t bytes, bool clear) {
  if (bytes >= kLargeStoreBytes) return AllocLargeStore(bytes, clear);
  return clear ? std::calloc(bytes, 1) : std::malloc(bytes);
}

void ReleaseStore(void* store) {
  // Large stores start on a huge-page boundary; a malloc block seldom does, and is looked up only then.
  if (reinterpret_cast<uintptr_t>(store) % kHugePage != 0) return std::free(store);
  StorePool& pool = Pool();
  const std::lock_guard lock(pool.mutex);
  const auto it = pool.inUse.find(store);
  if (it == pool.inUse.end()) return std::free(store);
  const size_t length = it->second;
  pool.inUse.erase(it);
  try {
    pool.kept.push_back({store, length});
  } catch (const std::bad_alloc&) {
    Unmap(store, length);
    return;
  }
  ASAN_POISON_MEMORY_REGION(store, length);
  pool.keptBytes += length;
  UnmapKeptOver(pool, kKeptFreeStoreBytes);
}

size_t KeptFreeStoreBytes() {
  StorePool& pool = Pool();
  const std::lock_guard lock(pool.mutex);
  return pool.keptBytes;
}

}  // namespace quillory
