#pragma once
// Lock ranks: the order in which one thread may hold several locks of one
// object or subsystem. A thread may take a ranked lock only while every other
// ranked lock it holds has a lower rank; taking a lock it already holds again
// (the light mutexes are re-entrant) is always allowed. Builds with
// assertions check the order on every lock and stop the program on a
// violation, before the lock is waited for; other builds check nothing.
//
// Threads: each thread keeps its own record of what it holds; nothing is
// shared, so the check takes no lock of its own.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"

namespace KSKR {

#ifdef NDEBUG
inline constexpr bool kLockRanksChecked = false;
#else
inline constexpr bool kLockRanksChecked = true;
#endif

// Records that the calling thread takes the lock; stops the program when it
// holds another ranked lock of the same or a higher rank.
void KSLockRankAcquire(const void* lock, int32_t rank, const char* name);
// Records that the calling thread gave one hold of the lock back.
void KSLockRankRelease(const void* lock);
// Ranked locks the calling thread holds (each counted once).
uint32_t KSLockRankHeldCount();

// A light mutex with a rank. Contract: as KSPlainLightMutex; the name, kept
// by pointer, is what a violation reports.
class KSRankedLightMutex : public KSPlainLightMutex {
public:
  KSRankedLightMutex(int32_t rank, const char* name) : rank_(rank), name_(name) {}
  int32_t Lock(int32_t timeoutMicroseconds) override {
    if constexpr (kLockRanksChecked) KSLockRankAcquire(this, rank_, name_);
    return KSPlainLightMutex::Lock(timeoutMicroseconds);
  }
  int32_t TryLock() override;
  int32_t Unlock() override {
    const int32_t result = KSPlainLightMutex::Unlock();
    if constexpr (kLockRanksChecked) KSLockRankRelease(this);
    return result;
  }
  int32_t GetRank() const { return rank_; }

private:
  int32_t rank_;
  const char* name_;
};

} // namespace KSKR
