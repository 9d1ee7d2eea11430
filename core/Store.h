// Large stores (pixel stores, ink maps). Memory the process has never used costs a fault for every page
// the first time it is written, and memory given back to the kernel is new again when it returns; a board
// that decodes a picture and loads a page's ink at every page change would pay for megabytes of it at
// each change. So a large store gets a mapping of its own in huge pages where the system offers them
// (a few faults instead of thousands), and a freed one is kept for the next store of about its size.
#pragma once

#include <cstddef>

namespace quillory {

// Stores of at least this many bytes (one huge page) get a mapping of their own; smaller ones come from
// malloc.
constexpr size_t kLargeStoreBytes = size_t{2} << 20;

// Freed large stores kept for reuse, at most this many bytes; the oldest go back to the kernel first.
constexpr size_t kKeptFreeStoreBytes = size_t{64} << 20;

// A store of `bytes` bytes, zeroed when `clear`, aligned for any type; nullptr when memory runs out (after
// the kept free stores went back to the kernel and one more try).
void* AllocStore(size_t bytes, bool clear);

// Frees a store from AllocStore or from malloc (a test's allocator may have made it); ignores nullptr.
void ReleaseStore(void* store);

// The bytes of freed large stores kept for reuse.
size_t KeptFreeStoreBytes();

}  // namespace quillory
