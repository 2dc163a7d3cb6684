// This file implements the per-thread record of held ranked locks and the
// order check.
#include "engine/kernel/thread/KSLockRank.h"

#include "engine/runtime/KSPanic.h"

namespace KSKR {

namespace {

struct HeldLock {
  const void* lock;
  int32_t rank;
  uint32_t depth;
  const char* name;
};

// Deeper nesting than this is not tracked; an operation holding this many
// ranked locks at once has bigger problems than their order.
constexpr uint32_t kMaxHeld = 16;

struct HeldLocks {
  HeldLock entries[kMaxHeld];
  uint32_t count = 0;
};

thread_local HeldLocks t_held;

HeldLock* Find(const void* lock) {
  for (uint32_t i = t_held.count; i-- > 0;)
    if (t_held.entries[i].lock == lock) return &t_held.entries[i];
  return nullptr;
}

// Counts one more hold of the lock, or records it as newly held.
void Record(const void* lock, int32_t rank, const char* name) {
  if (HeldLock* held = Find(lock))
    ++held->depth;
  else if (t_held.count < kMaxHeld)
    t_held.entries[t_held.count++] = HeldLock{lock, rank, 1, name};
}

} // namespace

void KSLockRankAcquire(const void* lock, int32_t rank, const char* name) {
  // Taking a held lock again cannot wait, whatever else is held.
  if (!Find(lock)) {
    for (uint32_t i = 0; i < t_held.count; ++i) {
      const HeldLock& held = t_held.entries[i];
      if (held.rank >= rank)
        KS_PANIC("KSLockRank", __LINE__, "Lock order violated: taking %s (rank %d) while holding %s (rank %d)",
                 name ? name : "?", static_cast<int>(rank), held.name ? held.name : "?", static_cast<int>(held.rank));
    }
  }
  Record(lock, rank, name);
}

void KSLockRankRelease(const void* lock) {
  HeldLock* held = Find(lock);
  if (!held || --held->depth > 0) return;
  const HeldLock* end = t_held.entries + t_held.count;
  for (HeldLock* next = held + 1; next < end; ++next)
    next[-1] = *next;
  --t_held.count;
}

uint32_t KSLockRankHeldCount() { return t_held.count; }

int32_t KSRankedLightMutex::TryLock() {
  const int32_t result = KSPlainLightMutex::TryLock();
  // A lock that was free cannot deadlock whatever the order, so a try only
  // records the hold.
  if constexpr (kLockRanksChecked)
    if (result == KS_SYNC_OK) Record(this, rank_, name_);
  return result;
}

} // namespace KSKR
