#pragma once
// The private heap of the engine's debugging services (memory debugger and
// thread debugger), so that their bookkeeping never disturbs the heaps they
// observe. A regular heap over a buffer the service's configuration supplies,
// guarded by its own light mutex; without a buffer every request goes to the
// runtime heap instead. A failed allocation, or any allocation while
// allocations are switched off, makes the memory debugger's heap-exhausted
// report and returns null.
//
// Builds on the regular heap, the default heap strategy, the runtime heap,
// the sync objects, the engine printf and the memory debugger's report
// channel.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/KSNonCopyable.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/debug/DebugDynamicHeap.h"

namespace KSIO {
class KSOutputStream;
}

namespace KSKR {

constexpr int32_t KS_HEAP_ID_MEMORY_DEBUGGER = 1027;
constexpr int32_t KS_HEAP_ID_THREAD_DEBUGGER = 1028;

// Block dump formats of PrintBlocks.
constexpr int32_t KS_DEBUG_HEAP_DUMP_TABLE = 5;
constexpr int32_t KS_DEBUG_HEAP_DUMP_CSV = 6;

class KSDebugHeap : public KSUT::KSNonCopyable {
public:
  using InnerHeap = DebugDynamicHeap<KSDefaultHeapStrategy<KSRegularHeap, KSSingleThreadingPolicy>>;

  explicit KSDebugHeap(int32_t heapId);
  ~KSDebugHeap() override;

  // Over (buffer, size), or on the runtime heap when both are null or zero.
  void Initialize(void* buffer, size_t size);
  void Finalize();
  bool IsInitialized();
  bool IsUsingRuntimeHeap();

  void* Allocate(size_t size);
  void* AllocateAligned(size_t size, size_t alignment);
  void* Reallocate(void* block, size_t size);
  void* ReallocateAligned(void* block, size_t size, size_t alignment);
  void Free(void* block);

  bool CheckHeap();
  size_t GetTotalSize();
  size_t GetFreeSize();
  size_t GetLargestFreeBlockSize();
  size_t GetAllocatedBlockCount();
  size_t GetBlockSize(void* block);
  bool Contains(void* address);
  bool GetNextBlockInfo(KSHeapBlockInfo* info);
  void* CheckBlock(void* block);

  // While off, every allocation is refused with the heap-exhausted report;
  // frees still work.
  void SetAllocationsOff() { allocationsOff_.store(true, std::memory_order_release); }
  void SetAllocationsOn() { allocationsOff_.store(false, std::memory_order_release); }

  // "Block ... : Heap=[Debug] Size=..." for every block in use.
  void PrintUsedBlocks(std::ostream& stream);
  void PrintUsedBlocks(KSIO::KSOutputStream* stream);
  // Every block, as a table (format 5) or comma-separated (format 6).
  void PrintBlocks(std::ostream& stream, int32_t format);
  void PrintBlocks(KSIO::KSOutputStream* stream, int32_t format);

  // The allocator interface over the whole debug heap (locked, mode-aware)
  // and over the inner heap alone (unlocked, the regular heap only).
  KSAllocator* GetAllocator() { return &allocator_; }
  KSAllocator* GetInnerAllocator() { return inner_.GetAllocator(); }

  // What the outer adapter forwards to.
  int32_t GetHeapId() { return inner_.GetHeapId(); }
  KSAllocatorCapabilities GetCapabilities(int32_t view) { return inner_.GetCapabilities(view); }
  [[noreturn]] void FreeAll() { inner_.FreeAll(); }
  void* AllocateBack(size_t size) { return Allocate(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) { return AllocateAligned(size, alignment); }
  void* ReallocateBack(void* block, size_t size) { return Reallocate(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    return ReallocateAligned(block, size, alignment);
  }
  void FreeBack(void* block) { Free(block); }
  void Lock() { mutex_.Lock(KS_INFINITE); }
  void Unlock() { mutex_.Unlock(); }

private:
  template <class Sink> void WriteUsedBlocks(Sink& sink);
  template <class Sink> void WriteBlocks(Sink& sink, int32_t format);
  void* Refused();
  void* Checked(void* block);
  void* Reallocated(void* block, size_t size, size_t alignment);

  InnerHeap inner_;
  KSPlainLightMutex mutex_;
  bool usesRuntimeHeap_ = false;
  // Initialised in runtime mode and not finalised since.
  bool runtimeActive_ = false;
  std::atomic<bool> allocationsOff_{false};
  KSKRD::HeapAllocator<KSDebugHeap> allocator_;
};

} // namespace KSKR
