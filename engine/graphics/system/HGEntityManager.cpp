// This file implements the entity table: handle allocation and release, and
// the checked slot lookups.
#include "engine/graphics/system/HGEntityManager.h"

#include <new>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"

namespace KSHG {

namespace {
constexpr const char* kEntityManagerSource = "HGEntityManager";
constexpr size_t kTableAlignment = 128;
} // namespace

HGEntityManager::HGEntityManager(HGSystem* system, KSKR::KSAllocator* allocator, uint32_t capacity)
    : system_(system), capacity_(capacity), allocator_(allocator) {
  if (capacity == 0 || capacity > kHGMaxEntitySlots)
    KS_PANIC(kEntityManagerSource, __LINE__, "an entity table holds 1 to %u entities, not %u", kHGMaxEntitySlots,
             capacity);
  void* slots = KSAllocateFrom(sizeof(std::atomic<uint64_t>) * capacity, kTableAlignment, allocator);
  void* indices = KSAllocateFrom(sizeof(uint32_t) * capacity, kTableAlignment, allocator);
  if (!slots || !indices)
    KS_PANIC(kEntityManagerSource, __LINE__, "no memory for an entity table of %u entities", capacity);
  slots_ = static_cast<std::atomic<uint64_t>*>(slots);
  freeIndices_ = static_cast<uint32_t*>(indices);
  for (uint32_t i = 0; i < capacity; ++i) {
    new (&slots_[i]) std::atomic<uint64_t>(HGSlotMarker(0, kHGSlotFree));
    freeIndices_[i] = i;
  }
}

HGEntityManager::~HGEntityManager() {
  KSFreeTo(slots_, kTableAlignment, allocator_);
  KSFreeTo(freeIndices_, kTableAlignment, allocator_);
}

uint32_t HGEntityManager::AllocateHandle() {
  lock_.Lock();
  if (allocated_ >= capacity_) {
    lock_.Unlock();
    KS_PANIC(kEntityManagerSource, __LINE__,
             "The maximum number of Entity was exceeded. Please increase the number of management by "
             "HGSystemConfig::SetEntityManageNum() or decrease a simultaneous number of use.");
  }
  const uint32_t index = freeIndices_[allocated_++];
  if (allocated_ > peak_) peak_ = allocated_;
  ++total_;
  lock_.Unlock();
  // Popped, the slot belongs to this thread alone: no other thread writes a
  // slot that is not handed out.
  const uint64_t word = slots_[index].load(std::memory_order_acquire);
  if ((word & kHGSlotStateMask) != kHGSlotFree) return 0;
  slots_[index].store(word ^ (kHGSlotFree ^ kHGSlotReserved), std::memory_order_release);
  const uint32_t handle = static_cast<uint32_t>(word & 0xFF000000u) | kHGHandleValidBit | index;
  return handle;
}

void HGEntityManager::ReleaseHandle(uint32_t handle) {
  const HGSlotState state = GetSlotState(handle);
  if (state != HGSlotState::Reserved && state != HGSlotState::Failed && state != HGSlotState::Live)
    KS_PANIC(kEntityManagerSource, __LINE__,
             "ReleaseHandle(0x%08x): the handle does not hold its slot (released twice or stale)", handle);
  const uint32_t index = HGHandleIndex(handle);
  slots_[index].store(HGSlotMarker(HGHandleGeneration(handle) + 1, kHGSlotFree), std::memory_order_release);
  ++releases_;
  lock_.Lock();
  freeIndices_[--allocated_] = index;
  lock_.Unlock();
}

HGSlotState HGEntityManager::GetSlotState(uint32_t handle) const {
  if (!(handle & kHGHandleValidBit) || HGHandleIndex(handle) >= capacity_) return HGSlotState::Invalid;
  const uint64_t word = slots_[HGHandleIndex(handle)].load(std::memory_order_acquire);
  switch (word & kHGSlotStateMask) {
  case 0: {
    const HGEntity* entity = reinterpret_cast<const HGEntity*>(static_cast<uintptr_t>(word));
    return entity && entity->GetHandle() == handle ? HGSlotState::Live : HGSlotState::Invalid;
  }
  default:
    if (HGSlotGeneration(word) != HGHandleGeneration(handle)) return HGSlotState::Invalid;
    if ((word & kHGSlotStateMask) == kHGSlotFree) return HGSlotState::Free;
    return (word & kHGSlotStateMask) == kHGSlotReserved ? HGSlotState::Reserved : HGSlotState::Failed;
  }
}

bool HGEntityManager::StoreEntity(uint32_t handle, HGEntity* entity) {
  if (GetSlotState(handle) != HGSlotState::Reserved) return false;
  const uint64_t word =
      entity ? reinterpret_cast<uintptr_t>(entity) : HGSlotMarker(HGHandleGeneration(handle), kHGSlotFailed);
  slots_[HGHandleIndex(handle)].store(word, std::memory_order_release);
  return true;
}

uint32_t HGEntityManager::GetAllocatedCount() const {
  lock_.Lock();
  const uint32_t count = allocated_;
  lock_.Unlock();
  return count;
}

uint64_t HGEntityManager::GetAllocatedTotal() const {
  lock_.Lock();
  const uint64_t total = total_;
  lock_.Unlock();
  return total;
}

uint32_t HGEntityManager::GetPeakAllocatedCount() const {
  lock_.Lock();
  const uint32_t peak = peak_;
  lock_.Unlock();
  return peak;
}

} // namespace KSHG
