// Implements KSRuntimeStringAllocator: the heap on which engine code builds short-lived strings of settings keys.
#include "engine/runtime/KSRuntimeStringAllocator.h"

#include <atomic>

#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {
std::atomic<KSKR::KSAllocator*> g_stringAllocator{nullptr};
} // namespace

KSKR::KSAllocator* KSGetRuntimeStringAllocator() {
  KSKR::KSAllocator* allocator = g_stringAllocator.load(std::memory_order_acquire);
  if (allocator) return allocator;
  // Several first users may race here; they all store the same heap.
  KSKR::KSAllocator* expected = nullptr;
  g_stringAllocator.compare_exchange_strong(expected, KSGetRuntimeHeapAllocator(), std::memory_order_acq_rel);
  return g_stringAllocator.load(std::memory_order_acquire);
}

void KSSetRuntimeStringAllocator(KSKR::KSAllocator* allocator) {
  g_stringAllocator.store(allocator, std::memory_order_release);
}
