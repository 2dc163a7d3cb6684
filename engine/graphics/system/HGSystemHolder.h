#pragma once
// The record through which the game and the entity factories reach a
// graphics system, and the system's render lock: recursive by owner thread
// id and count over a plain mutex. The creating thread takes the lock at once
// and keeps it. The holder owns the system and frees it when destroyed.
#include <atomic>
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"

namespace KSHG {

class HGSystem;

class HGSystemHolder {
public:
  // Takes the system over (an engine object from a known heap) and enters
  // the render lock on the calling thread.
  explicit HGSystemHolder(HGSystem* system);
  ~HGSystemHolder();
  HGSystemHolder(const HGSystemHolder&) = delete;
  HGSystemHolder& operator=(const HGSystemHolder&) = delete;

  HGSystem* GetSystem() const { return system_; }
  bool EnterRenderLock();
  // False when the caller does not own the lock.
  bool LeaveRenderLock();
  int32_t GetOwnerThread() const { return ownerThread_.load(std::memory_order_acquire); }
  int32_t GetRecursionCount() const { return recursionCount_; }

private:
  static constexpr int32_t kNoOwner = -1;

  HGSystem* system_;
  std::atomic<int32_t> ownerThread_{kNoOwner};
  int32_t recursionCount_ = 0;
  KSKR::KSPlainMutex mutex_;
};

} // namespace KSHG
