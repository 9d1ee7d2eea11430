#include "core/Store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quillory::store_test {
namespace {

bool AllZero(const void* store, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(store);
  return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; });
}

// Sizes around the large-store limit, odd ones included.
TEST(Store, ClearedStoresOfEverySizeAreZeroWritableAndFreed) {
  for (const size_t bytes :
       {size_t{1}, size_t{4096}, kLargeStoreBytes - 1, kLargeStoreBytes, kLargeStoreBytes * 4 + 12345}) {
    SCOPED_TRACE(bytes);
    void* store = AllocStore(bytes, true);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(store) % alignof(std::max_align_t), 0u);
    if (bytes >= kLargeStoreBytes) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(store) % kLargeStoreBytes, 0u);
    }
    EXPECT_TRUE(AllZero(store, bytes));
    std::memset(store, 0xA5, bytes);
    ReleaseStore(store);
  }
  ReleaseStore(nullptr);
}

TEST(Store, AFreedLargeStoreServesTheNextOfItsSizeClearedAgain) {
  const size_t bytes = 3 * kLargeStoreBytes + 777;
  void* first = AllocStore(bytes, false);
  ASSERT_NE(first, nullptr);
  std::memset(first, 0xA5, bytes);
  const size_t kept = KeptFreeStoreBytes();
  ReleaseStore(first);
  EXPECT_GT(KeptFreeStoreBytes(), kept);

  void* again = AllocStore(bytes, true);
  EXPECT_EQ(again, first);
  EXPECT_TRUE(AllZero(again, bytes));
  // A store much smaller than the kept one gets memory of its own.
  ReleaseStore(again);
  void* smaller = AllocStore(kLargeStoreBytes, false);
  EXPECT_NE(smaller, first);
  ReleaseStore(smaller);
}

TEST(Store, KeptFreeStoresStayWithinTheirBudget) {
  const size_t bytes = 4 * kLargeStoreBytes;
  std::vector<void*> stores;
  for (size_t held = 0; held <= kKeptFreeStoreBytes + bytes; held += bytes) {
    stores.push_back(AllocStore(bytes, false));
    ASSERT_NE(stores.back(), nullptr);
  }
  for (void* store : stores) ReleaseStore(store);
  EXPECT_LE(KeptFreeStoreBytes(), kKeptFreeStoreBytes);
  EXPECT_GT(KeptFreeStoreBytes(), kKeptFreeStoreBytes - bytes);
}

// The address sanitizer's runtime, where the program has it (the test code itself is not instrumented).
extern "C" int __asan_address_is_poisoned(const volatile void* address) __attribute__((weak));
extern "C" void* __asan_region_is_poisoned(void* begin, size_t size) __attribute__((weak));

// The sanitizer's checks reach large stores: the tail past the asked bytes and a kept store are out of
// bounds, and a store taken again is whole.
TEST(Store, TheAddressSanitizerSeesALargeStoresBoundsAndItsFreeing) {
  if (__asan_address_is_poisoned == nullptr) GTEST_SKIP() << "no address sanitizer";
  const size_t bytes = 2 * kLargeStoreBytes + 100;
  auto* store = static_cast<uint8_t*>(AllocStore(bytes, false));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(__asan_region_is_poisoned(store, bytes), nullptr);
  EXPECT_EQ(__asan_address_is_poisoned(store + bytes), 1);
  ReleaseStore(store);
  EXPECT_EQ(__asan_address_is_poisoned(store), 1);
  auto* again = static_cast<uint8_t*>(AllocStore(bytes, true));
  ASSERT_EQ(again, store);
  EXPECT_EQ(__asan_region_is_poisoned(again, bytes), nullptr);
  ReleaseStore(again);
}

// A test's allocator hands out malloc blocks, one of them perhaps on a huge-page boundary.
TEST(Store, MallocBlocksAreFreedWithFree) {
  const size_t kept = KeptFreeStoreBytes();
  ReleaseStore(std::malloc(100));
  ReleaseStore(std::calloc(kLargeStoreBytes * 2, 1));
  ReleaseStore(std::aligned_alloc(kLargeStoreBytes, kLargeStoreBytes));
  EXPECT_EQ(KeptFreeStoreBytes(), kept);
}

}  // namespace
}  // namespace quillory::store_test
