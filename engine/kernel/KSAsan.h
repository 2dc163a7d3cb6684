#pragma once
// Tells AddressSanitizer which bytes of an engine heap are live. Heaps poison
// free and unallocated ranges and unpoison what they hand out; their own
// reads and writes of management words inside poisoned ranges go through
// KSRawLoad/KSRawStore, which the sanitizer does not check.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define KS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_ASAN 1
#endif
#endif

#ifdef KS_ASAN
#include <sanitizer/asan_interface.h>
#define KS_NO_ASAN __attribute__((no_sanitize_address))
#else
#define KS_NO_ASAN
#endif

namespace KSKR {

inline void KSAsanPoison(const void* begin, size_t size) {
#ifdef KS_ASAN
  if (size) __asan_poison_memory_region(begin, size);
#else
  (void)begin;
  (void)size;
#endif
}

inline void KSAsanUnpoison(const void* begin, size_t size) {
#ifdef KS_ASAN
  if (size) __asan_unpoison_memory_region(begin, size);
#else
  (void)begin;
  (void)size;
#endif
}

KS_NO_ASAN inline uint64_t KSRawLoad(uintptr_t address) { return *reinterpret_cast<const uint64_t*>(address); }

KS_NO_ASAN inline void KSRawStore(uintptr_t address, uint64_t value) { *reinterpret_cast<uint64_t*>(address) = value; }

} // namespace KSKR
