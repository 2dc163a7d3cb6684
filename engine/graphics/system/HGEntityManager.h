#pragma once
// The entity table of one graphics system: one slot word per entity the
// system may hold at once, and the stack of free slot indices from which
// handles are handed out (last released, first reused).
//
// Threads: the recording (main) thread allocates handles, the render thread
// releases them and stores created entities; the table lock serialises the
// stack, and slot words are atomics. Every lookup checks the valid bit, the
// slot range, the slot's state and the generation, so a stale or made-up
// handle names nothing. Releasing a handle whose slot is not held by that
// handle stops the program.
#include <atomic>
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/system/HGEntityHandle.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "platform/os/thread/Sync.h"

namespace KSHG {

class HGSystem;

enum class HGSlotState { Invalid, Free, Reserved, Failed, Live };

class HGEntityManager {
public:
  // The tables come from the allocator at 128-byte alignment; a capacity of
  // 0, above 2^24, or tables that do not fit stop the program.
  HGEntityManager(HGSystem* system, KSKR::KSAllocator* allocator, uint32_t capacity);
  ~HGEntityManager();
  HGEntityManager(const HGEntityManager&) = delete;
  HGEntityManager& operator=(const HGEntityManager&) = delete;

  uint32_t AllocateHandle();
  void ReleaseHandle(uint32_t handle);

  // The state of the slot as seen through this handle: Invalid when the
  // handle is 0, lacks bit 31, is out of range or belongs to another
  // generation of its slot.
  HGSlotState GetSlotState(uint32_t handle) const;
  // The live entity of the handle, or null.
  HGEntity* GetEntity(uint32_t handle) const {
    if (!(handle & kHGHandleValidBit) || HGHandleIndex(handle) >= capacity_) return nullptr;
    const uint64_t word = slots_[HGHandleIndex(handle)].load(std::memory_order_acquire);
    HGEntity* entity = reinterpret_cast<HGEntity*>(static_cast<uintptr_t>(word));
    return (word & kHGSlotStateMask) == 0 && entity && entity->GetHandle() == handle ? entity : nullptr;
  }
  // Ends the reserved state of a handle: the entity, or the failed marker
  // when creation returned null. False (nothing stored) when the handle's
  // slot is not reserved.
  bool StoreEntity(uint32_t handle, HGEntity* entity);

  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetAllocatedCount() const;
  // Handles handed out since the table was made, and the most held at once:
  // a program that leaks entities frame after frame shows a growing peak
  // long before the table runs out.
  uint64_t GetAllocatedTotal() const;
  uint32_t GetPeakAllocatedCount() const;
  uint64_t GetSlotWord(uint32_t index) const { return slots_[index].load(std::memory_order_acquire); }
  HGSystem* GetSystem() const { return system_; }
  // Render thread: how many handles have been released so far. An entity
  // looked up before stays valid while this does not change.
  uint64_t GetReleaseCount() const { return releases_; }

private:
  HGSystem* system_;
  std::atomic<uint64_t>* slots_ = nullptr;
  uint32_t* freeIndices_ = nullptr;
  uint32_t capacity_;
  uint32_t allocated_ = 0;
  uint32_t peak_ = 0;
  uint64_t total_ = 0;
  // Held for a few instructions only, and never re-entered.
  mutable platform::os::FutexLock lock_;
  uint64_t releases_ = 0;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSHG
