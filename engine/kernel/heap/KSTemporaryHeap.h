#pragma once
// Every thread's private heap for short-lived memory: a linear heap made on
// first use from the application's temporary-heap source. Its front end is a
// stack released by scopes (KSKR::KSTemporaryHeap) or marks; its back end,
// reached through a back view, holds short-lived strings and containers.
// Nothing here locks: every operation works on the calling thread's heap.
//
// One thread's heap is one block of the source:
//   [0, 32)  the linear heap's state
//   [32, 40) the front allocator (interface only)
//   [40, 56) the back view onto it
//   [56, size) the heap's area
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/allocator/KSBackAllocator.h"
#include "engine/kernel/heap/KSLinearHeap.h"
#include "engine/kernel/KSNonCopyable.h"

namespace KSKR {

constexpr uint64_t KS_THREAD_TEMPORARY_DEFAULT_SIZE = 65536;
constexpr uint64_t KS_THREAD_TEMPORARY_MINIMUM_SIZE = 56;

// The front end of the calling thread's heap, whichever thread's block the
// object lies in. Capabilities: view 0 lacks the container bit, so only the
// back view (which asks with view 1) may hold containers.
class TemporaryAllocator final : public KSAllocator {
public:
  int32_t GetHeapId() override { return KS_HEAP_ID_THREAD_TEMPORARY; }
  KSAllocatorCapabilities GetCapabilities(int32_t view) override { return view == 0 ? 0x11 : 0x33; }
  size_t GetTotalSize() override;
  size_t GetFreeSize() override;
  size_t GetLargestFreeBlockSize() override;
  size_t GetAllocatedBlockCount() override { return 0; }
  size_t GetBlockSize(void*) override { return 0; }
  void* Allocate(size_t size) override;
  void* AllocateAligned(size_t size, size_t alignment) override;
  // The front end keeps no sizes: the new block receives `size` bytes from
  // the old one, which must be a live front block.
  void* Reallocate(void* block, size_t size) override;
  void* ReallocateAligned(void* block, size_t size, size_t alignment) override;
  // Front blocks go back only with a mark; this checks the address.
  void Free(void* block) override;
  void FreeAll() override {}
  void* AllocateBack(size_t size) override;
  void* AllocateBackAligned(size_t size, size_t alignment) override;
  void* ReallocateBack(void* block, size_t size) override;
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) override;
  void FreeBack(void* block) override;
  // These four never create the heap.
  bool CheckHeap() override { return true; }
  bool Contains(void* address) override;
  bool GetNextBlockInfo(KSHeapBlockInfo* info) override;
  void* CheckBlock(void* block) override;
  void Lock() override {}
  void Unlock() override {}
};

// Gives back, when it ends, every front block taken since it began. Scopes
// nest: an inner scope's mark is never below an outer one's.
class KSTemporaryHeap : public KSUT::KSNonCopyable {
public:
  KSTemporaryHeap();
  ~KSTemporaryHeap() override;
  void* GetMark() const { return mark_; }

private:
  void* mark_;
};

namespace detail {

struct TemporaryHeapBlock {
  KSLinearHeap heap;
  TemporaryAllocator front;
  KSBackAllocator back{&front};
};
static_assert(sizeof(TemporaryHeapBlock) == KS_THREAD_TEMPORARY_MINIMUM_SIZE, "the block's management part");

// Per OS thread, zero at thread start.
struct ThreadKernelState {
  TemporaryHeapBlock* temporaryHeap;
  uint64_t temporaryHeapSize; // 0: the default
  uint64_t temporaryPeak;     // bytes in use at the fullest moment seen
  bool engineThread;
};
extern constinit thread_local ThreadKernelState t_kernelState;

TemporaryHeapBlock* CreateThreadTemporaryBlock();

inline TemporaryHeapBlock* ThreadTemporaryBlock() {
  TemporaryHeapBlock* block = t_kernelState.temporaryHeap;
  return block ? block : CreateThreadTemporaryBlock();
}

// The front allocator when the address lies in the calling thread's heap;
// null otherwise. Creates nothing and takes no lock.
inline KSAllocator* ThreadTemporaryOwnerOf(const void* address) {
  TemporaryHeapBlock* block = t_kernelState.temporaryHeap;
  return block && block->heap.Contains(address) ? &block->front : nullptr;
}

// Use only falls right before a release, so noting it there (and on a
// query) finds the peak without touching the allocation path.
inline void NoteTemporaryPeak(const KSLinearHeap& heap) {
  const uint64_t used = heap.GetTotalSize() - heap.GetFreeSize();
  if (used > t_kernelState.temporaryPeak) t_kernelState.temporaryPeak = used;
}

// Called before the heap refuses an address outside the calling thread's
// heap. Builds without NDEBUG record which thread owns every temporary heap
// and stop here when the address belongs to another thread's.
void CheckTemporaryOwner(const void* address);

} // namespace detail

} // namespace KSKR

namespace KSUT {

// Containers of short-lived data: the calling thread's temporary back view.
struct KSTemporaryMemoryTraits {
  static KSKR::KSAllocator* GetDefaultAllocator();
};

} // namespace KSUT

// Supplied by the application (the engine's weak default is the runtime
// heap): where each thread's temporary heap block comes from and goes back to.
KSKR::KSAllocator* KSGetTemporaryHeapSourceAllocator();

// Takes effect when the calling thread's heap is next created; 0 selects the
// default of 65,536 bytes.
void KSSetThreadTemporaryHeapSize(uint64_t size);
uint64_t KSGetThreadTemporaryHeapSize();
void KSCreateThreadTemporaryHeap();
void KSDestroyThreadTemporaryHeap();
// The most bytes (front and back, back headers included) the calling
// thread's heap has held at once since it was created; 0 without a heap.
uint64_t KSGetThreadTemporaryPeakUsage();
// How many threads hold a temporary heap now.
size_t KSGetThreadTemporaryHeapCount();
// Does not create the heap.
bool KSIsThreadTemporaryAddress(const void* address);

KSKR::KSAllocator* KSGetThreadTemporaryFrontAllocator();
// The back view: the allocator of temporary strings and containers.
KSKR::KSAllocator* KSGetThreadTemporaryAllocator();

inline void* KSGetThreadTemporaryMark() { return KSKR::detail::ThreadTemporaryBlock()->heap.GetFrontMark(); }

inline void KSReleaseThreadTemporaryToMark(void* mark) {
  KSKR::KSLinearHeap& heap = KSKR::detail::ThreadTemporaryBlock()->heap;
  const uintptr_t m = reinterpret_cast<uintptr_t>(mark);
  if (m < reinterpret_cast<uintptr_t>(heap.GetBegin()) || m > reinterpret_cast<uintptr_t>(heap.GetEnd()))
    KSKR::detail::CheckTemporaryOwner(mark);
  KSKR::detail::NoteTemporaryPeak(heap);
  heap.FreeUntil(mark);
}

inline void* KSAllocateThreadTemporary(size_t size) {
  return KSKR::detail::ThreadTemporaryBlock()->heap.Allocate(size);
}

inline void* KSAllocateThreadTemporaryAligned(size_t size, size_t alignment) {
  return KSKR::detail::ThreadTemporaryBlock()->heap.AllocateAligned(size, alignment);
}

// The other front-allocator operations as free functions.
void* KSReallocateThreadTemporary(void* block, size_t size);
void* KSReallocateThreadTemporaryAligned(void* block, size_t size, size_t alignment);
void KSFreeThreadTemporary(void* block);
void KSFreeAllThreadTemporary();
void* KSAllocateThreadTemporaryBack(size_t size);
void* KSAllocateThreadTemporaryBackAligned(size_t size, size_t alignment);
void* KSReallocateThreadTemporaryBack(void* block, size_t size);
void* KSReallocateThreadTemporaryBackAligned(void* block, size_t size, size_t alignment);
void KSFreeThreadTemporaryBack(void* block);
size_t KSGetThreadTemporaryTotalSize();
size_t KSGetThreadTemporaryFreeSize();
size_t KSGetThreadTemporaryLargestFreeBlockSize();
bool KSCheckThreadTemporaryHeap();
bool KSThreadTemporaryContains(void* address);
bool KSGetThreadTemporaryNextBlockInfo(KSKR::KSHeapBlockInfo* info);
void* KSCheckThreadTemporaryBlock(void* block);

inline KSKR::KSTemporaryHeap::KSTemporaryHeap() : mark_(KSGetThreadTemporaryMark()) {}
inline KSKR::KSTemporaryHeap::~KSTemporaryHeap() { KSReleaseThreadTemporaryToMark(mark_); }
