// Implements SNAllocatorSet: the sound library.
#include "libs/sonaria/SNAllocatorSet.h"

#include <atomic>
#include <new>

#include "engine/kernel/thread/KSPlainSync.h"

namespace KSSN {

namespace {

std::atomic<SNAllocatorSet*> g_allocatorSet{nullptr};

} // namespace

SNAllocatorSet* SNGetAllocatorSet() {
  SNAllocatorSet* set = g_allocatorSet.load(std::memory_order_acquire);
  if (set) return set;
  KSKR::KSScopedLock lock(*KSGetSingletonCreationMutex());
  set = g_allocatorSet.load(std::memory_order_relaxed);
  if (!set) {
    alignas(SNAllocatorSet) static unsigned char storage[sizeof(SNAllocatorSet)];
    set = new (storage) SNAllocatorSet;
    g_allocatorSet.store(set, std::memory_order_release);
  }
  return set;
}

} // namespace KSSN
