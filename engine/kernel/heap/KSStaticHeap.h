#pragma once
// One process-wide heap per compile-time id, created on first use over an
// area taken from the runtime heap and registered with the heap manager.
// Static heaps are never destroyed (their blocks are freed by exit-time code
// too). The area's size is set before the first use; that is how the
// application chooses (and scales) its heap sizes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/KSNonCopyable.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"

namespace KSKRD {} // namespace KSKRD

namespace KSKR {

constexpr uint32_t KS_STATIC_HEAP_FLAGS = 128;

template <int32_t N, class Strategy> class KSStaticHeap : public KSUT::KSNonCopyable {
  static_assert(!Strategy::kTakesNodeAllocator, "a static heap's strategy keeps its records in the area");

public:
  // Takes effect at the next creation. Size 0 (the default) means no area.
  static void SetAreaSetting(uint64_t size, int32_t memoryKind) {
    areaSize_.store(size, std::memory_order_relaxed);
    memoryKind_.store(memoryKind, std::memory_order_relaxed);
  }
  static uint64_t GetAreaSize() { return areaSize_.load(std::memory_order_relaxed); }

  // The live heap, created on the first call; null when its area cannot be
  // had (a later call tries again).
  static KSStaticHeap* GetInstance() {
    KSStaticHeap* live = instance_.load(std::memory_order_acquire);
    return live ? live : Create();
  }

  // Stops the program when the heap cannot be created: a missing heap must
  // not let its users fall back on another one.
  static KSAllocator* GetAllocator() { return &Required()->allocator_; }
  static constexpr int32_t GetId() { return N; }
  static bool IsCreated() { return instance_.load(std::memory_order_acquire) != nullptr; }
  static uint64_t GetHighWaterMark() {
    KSStaticHeap* live = instance_.load(std::memory_order_acquire);
    return live ? live->strategy_.GetHighWaterMark() : 0;
  }

  // Unregisters and finalises the heap and gives its area back; the next use
  // creates it again. The program itself never releases a static heap.
  static void Release() {
    KSKR::KSScopedLock guard(*KSGetSingletonCreationMutex());
    KSStaticHeap* live = instance_.load(std::memory_order_acquire);
    if (released_ || !live) return;
    KSUnregisterHeapArea(&live->allocator_);
    if (live->strategy_.GetImplementation().Finalize()) live->strategy_.FinalizeLock();
    KSRuntimeHeapFree(live->area_);
    live->area_ = nullptr;
    instance_.store(nullptr, std::memory_order_release);
    released_ = true;
  }

  // Removes the area from the manager and finalises the heap, keeping the
  // area; true when both the heap and its lock finalised.
  bool Finalize() {
    KSUnregisterHeapArea(&allocator_);
    return strategy_.Finalize();
  }

  Strategy& GetStrategy() { return strategy_; }

  // The allocator interface, reached through the adapter. Everything but the
  // id goes through the live instance, creating it when needed.
  int32_t GetHeapId() { return N; }
  KSAllocatorCapabilities GetCapabilities(int32_t view) { return Required()->strategy_.GetCapabilities(view); }
  size_t GetTotalSize() { return Required()->strategy_.GetTotalSize(); }
  size_t GetFreeSize() { return Required()->strategy_.GetFreeSize(); }
  size_t GetLargestFreeBlockSize() { return Required()->strategy_.GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() { return Required()->strategy_.GetAllocatedBlockCount(); }
  size_t GetBlockSize(void* block) { return Required()->strategy_.GetBlockSize(block); }
  void* Allocate(size_t size) { return Required()->strategy_.Allocate(size); }
  void* AllocateAligned(size_t size, size_t alignment) {
    return Required()->strategy_.AllocateAligned(size, alignment);
  }
  void* Reallocate(void* block, size_t size) { return Required()->strategy_.Reallocate(block, size); }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) {
    return Required()->strategy_.ReallocateAligned(block, size, alignment);
  }
  void Free(void* block) { Required()->strategy_.Free(block); }
  [[noreturn]] void FreeAll() { Required()->strategy_.FreeAll(); }
  void* AllocateBack(size_t size) { return Required()->strategy_.AllocateBack(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) {
    return Required()->strategy_.AllocateBackAligned(size, alignment);
  }
  void* ReallocateBack(void* block, size_t size) { return Required()->strategy_.ReallocateBack(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    return Required()->strategy_.ReallocateBackAligned(block, size, alignment);
  }
  void FreeBack(void* block) { Required()->strategy_.FreeBack(block); }
  bool CheckHeap() { return Required()->strategy_.CheckHeap(); }
  bool Contains(void* address) { return Required()->strategy_.Contains(address); }
  bool GetNextBlockInfo(KSHeapBlockInfo* info) { return Required()->strategy_.GetNextBlockInfo(info); }
  void* CheckBlock(void* block) { return Required()->strategy_.CheckBlock(block); }
  void Lock() { Required()->strategy_.Lock(); }
  void Unlock() { Required()->strategy_.Unlock(); }

private:
  KSStaticHeap() = default;

  static KSStaticHeap* Required() {
    KSStaticHeap* live = GetInstance();
    if (!live)
      KS_PANIC("MemMan", 150, "KSStaticHeap %d could not obtain its area of %I64u bytes from the runtime heap.", N,
               GetAreaSize());
    return live;
  }

  static KSStaticHeap* Create() {
    KSKR::KSScopedLock guard(*KSGetSingletonCreationMutex());
    if (KSStaticHeap* live = instance_.load(std::memory_order_acquire)) return live;
    released_ = false;
    // Immortal: constructed once, never destroyed.
    alignas(KSStaticHeap) static unsigned char storage[sizeof(KSStaticHeap)];
    static KSStaticHeap* object = new (storage) KSStaticHeap;
    const uint64_t size = GetAreaSize();
    void* area = size ? KSRuntimeHeapAllocate(size, memoryKind_.load(std::memory_order_relaxed)) : nullptr;
    if (!area) return nullptr;
    if (!object->strategy_.Initialize(area, size)) {
      KSRuntimeHeapFree(area);
      KS_PANIC("MemMan", 173, "KSStaticHeap can not recover from failure of strategy initialization.");
    }
    object->allocator_.SetHeap(object);
    object->flags_ = KS_STATIC_HEAP_FLAGS;
    object->area_ = area;
    if (!KSRegisterHeapArea(&object->allocator_, area, size)) {
      object->strategy_.Finalize();
      object->area_ = nullptr;
      KSRuntimeHeapFree(area);
      KS_PANIC("MemMan", 184, "KSStaticHeap %d: the heap manager refused its area; blocks would not find their heap.",
               N);
    }
    instance_.store(object, std::memory_order_release);
    return object;
  }

  Strategy strategy_;
  KSKRD::HeapAllocator<KSStaticHeap> allocator_;
  uint32_t flags_ = 0;
  void* area_ = nullptr;

  static inline std::atomic<KSStaticHeap*> instance_{nullptr};
  static inline bool released_ = false;
  static inline std::atomic<uint64_t> areaSize_{0};
  static inline std::atomic<int32_t> memoryKind_{2};
};

} // namespace KSKR
