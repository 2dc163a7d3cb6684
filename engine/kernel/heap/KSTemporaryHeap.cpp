// Implements KSTemporaryHeap: every thread's private heap for short-lived memory.
#include "engine/kernel/heap/KSTemporaryHeap.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "engine/kernel/KSAsan.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/thread/Sync.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/thread/ThreadControl.h"

namespace KSKR {

constinit thread_local detail::ThreadKernelState detail::t_kernelState = {};

namespace {

constexpr const char* kTemporaryHeapSource = "KSTemporaryHeap";

KSLinearHeap& Heap() { return detail::ThreadTemporaryBlock()->heap; }

// Null when the calling thread has no heap.
KSLinearHeap* ExistingHeap() {
  detail::TemporaryHeapBlock* block = detail::t_kernelState.temporaryHeap;
  return block ? &block->heap : nullptr;
}

#ifndef NDEBUG
// Which thread owns each live temporary heap, so that a block or mark handed
// to another thread is named as such. The records live in the owners' thread
// storage; the list is only walked on the way to a refusal.
struct OwnerRecord {
  uintptr_t begin;
  uintptr_t end;
  uint32_t owner;
  OwnerRecord* next;
  OwnerRecord* previous;
};
constinit thread_local OwnerRecord t_ownerRecord = {};
constinit platform::os::FutexLock g_ownersLock;
constinit OwnerRecord* g_owners = nullptr;

void RecordOwner(const KSLinearHeap& heap) {
  OwnerRecord& r = t_ownerRecord;
  r.begin = reinterpret_cast<uintptr_t>(heap.GetBegin());
  r.end = reinterpret_cast<uintptr_t>(heap.GetEnd());
  r.owner = platform::os::CurrentThreadId();
  r.previous = nullptr;
  g_ownersLock.Lock();
  r.next = g_owners;
  if (g_owners) g_owners->previous = &r;
  g_owners = &r;
  g_ownersLock.Unlock();
}

void ForgetOwner() {
  OwnerRecord& r = t_ownerRecord;
  g_ownersLock.Lock();
  if (r.previous)
    r.previous->next = r.next;
  else if (g_owners == &r)
    g_owners = r.next;
  if (r.next) r.next->previous = r.previous;
  g_ownersLock.Unlock();
  r = {};
}
#else
void RecordOwner(const KSLinearHeap&) {}
void ForgetOwner() {}
#endif

// Gives a foreign thread's heap (a test runner's, a std::thread's) back to
// its source when the thread ends. Engine threads have destroyed theirs by
// then; the main thread's heap lives until the process ends.
struct ThreadExitGuard {
  bool armed = false;
  ~ThreadExitGuard() {
    if (armed && !platform::os::IsProcessMainThread()) KSDestroyThreadTemporaryHeap();
  }
};
thread_local ThreadExitGuard t_exitGuard;

constinit std::atomic<size_t> g_liveHeaps{0};

[[noreturn]] void ForeignBlock(int32_t line) {
  KS_PANIC("KSLinearHeap", line, "given memory block does not seem to belong here.");
}

} // namespace

void detail::CheckTemporaryOwner([[maybe_unused]] const void* address) {
#ifndef NDEBUG
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  const uint32_t self = platform::os::CurrentThreadId();
  uint32_t owner = 0;
  g_ownersLock.Lock();
  for (OwnerRecord* r = g_owners; r; r = r->next) {
    // A mark may equal the end of its heap.
    if (a >= r->begin && a <= r->end && r->owner != self) {
      owner = r->owner;
      break;
    }
  }
  g_ownersLock.Unlock();
  if (owner)
    KS_PANIC(kTemporaryHeapSource, __LINE__,
             "Temporary memory of thread %u used by thread %u: temporary blocks never cross threads.", owner, self);
#endif
}

detail::TemporaryHeapBlock* detail::CreateThreadTemporaryBlock() {
  ThreadKernelState& state = t_kernelState;
  if (state.temporaryHeap) return state.temporaryHeap;
  const uint64_t size = state.temporaryHeapSize ? state.temporaryHeapSize : KS_THREAD_TEMPORARY_DEFAULT_SIZE;
  if (size < KS_THREAD_TEMPORARY_MINIMUM_SIZE)
    KS_PANIC(kTemporaryHeapSource, 257, "Temporary heap setting is too small.");
  void* raw = KSGetTemporaryHeapSourceAllocator()->Allocate(size);
  if (!raw) KS_PANIC(kTemporaryHeapSource, 260, "Could not allocate temporary heap for thread. Out of memory.");
  auto* block = new (raw) TemporaryHeapBlock;
  block->heap.Initialize(static_cast<unsigned char*>(raw) + KS_THREAD_TEMPORARY_MINIMUM_SIZE,
                         size - KS_THREAD_TEMPORARY_MINIMUM_SIZE);
  state.temporaryHeap = block;
  state.temporaryPeak = 0;
  g_liveHeaps.fetch_add(1, std::memory_order_relaxed);
  RecordOwner(block->heap);
  t_exitGuard.armed = true;
  return block;
}

// Front allocator ---------------------------------------------------------------

size_t TemporaryAllocator::GetTotalSize() { return Heap().GetTotalSize(); }
size_t TemporaryAllocator::GetFreeSize() { return Heap().GetFreeSize(); }
size_t TemporaryAllocator::GetLargestFreeBlockSize() { return Heap().GetLargestFreeBlockSize(); }
void* TemporaryAllocator::Allocate(size_t size) { return Heap().Allocate(size); }
void* TemporaryAllocator::AllocateAligned(size_t size, size_t alignment) {
  return Heap().AllocateAligned(size, alignment);
}

void* TemporaryAllocator::Reallocate(void* block, size_t size) { return ReallocateAligned(block, size, 1); }

void* TemporaryAllocator::ReallocateAligned(void* block, size_t size, size_t alignment) {
  KSLinearHeap& heap = Heap();
  if (block) {
    // Only a live front block lies wholly below the front cursor, so only
    // from one can `size` bytes be copied without leaving the heap.
    const uintptr_t b = reinterpret_cast<uintptr_t>(block);
    if (!heap.Contains(block) || b > reinterpret_cast<uintptr_t>(heap.GetFront())) {
      detail::CheckTemporaryOwner(block);
      ForeignBlock(366);
    }
  }
  if (size == 0) return nullptr;
  void* fresh = heap.AllocateAligned(size, alignment);
  if (fresh && block) std::memmove(fresh, block, size);
  return fresh;
}

void TemporaryAllocator::Free(void* block) {
  KSLinearHeap& heap = Heap();
  if (block && !heap.Contains(block)) detail::CheckTemporaryOwner(block);
  heap.Free(block);
}

void* TemporaryAllocator::AllocateBack(size_t size) { return Heap().AllocateBack(size); }
void* TemporaryAllocator::AllocateBackAligned(size_t size, size_t alignment) {
  return Heap().AllocateBackAligned(size, alignment);
}

void* TemporaryAllocator::ReallocateBack(void* block, size_t size) { return ReallocateBackAligned(block, size, 8); }

void* TemporaryAllocator::ReallocateBackAligned(void* block, size_t size, size_t alignment) {
  KSLinearHeap& heap = Heap();
  if (!block) return heap.AllocateBackAligned(size, alignment);
  if (!heap.Contains(block)) detail::CheckTemporaryOwner(block);
  if (size == 0) {
    detail::NoteTemporaryPeak(heap);
    heap.FreeBack(block);
    return nullptr;
  }
  const size_t usable = heap.GetBackBlockUsableSize(block);
  void* fresh = heap.AllocateBackAligned(size, alignment);
  if (!fresh) return nullptr;
  // The copy takes the whole usable size, slack included.
  KSAsanUnpoison(block, usable);
  std::memcpy(fresh, block, usable < size ? usable : size);
  detail::NoteTemporaryPeak(heap);
  heap.FreeBack(block);
  return fresh;
}

void TemporaryAllocator::FreeBack(void* block) {
  KSLinearHeap& heap = Heap();
  if (block && !heap.Contains(block)) detail::CheckTemporaryOwner(block);
  detail::NoteTemporaryPeak(heap);
  heap.FreeBack(block);
}

bool TemporaryAllocator::Contains(void* address) {
  KSLinearHeap* heap = ExistingHeap();
  return heap && heap->Contains(address);
}

bool TemporaryAllocator::GetNextBlockInfo(KSHeapBlockInfo* info) {
  KSLinearHeap* heap = ExistingHeap();
  return heap && heap->GetNextBlockInfo(info);
}

void* TemporaryAllocator::CheckBlock(void* block) {
  KSLinearHeap* heap = ExistingHeap();
  return heap ? heap->CheckBlock(block) : nullptr;
}

} // namespace KSKR

KSKR::KSAllocator* KSUT::KSTemporaryMemoryTraits::GetDefaultAllocator() { return KSGetThreadTemporaryAllocator(); }

// The engine's default when the application supplies no source.
__attribute__((weak)) KSKR::KSAllocator* KSGetTemporaryHeapSourceAllocator() { return KSGetRuntimeHeapAllocator(); }

void KSSetThreadTemporaryHeapSize(uint64_t size) { KSKR::detail::t_kernelState.temporaryHeapSize = size; }

uint64_t KSGetThreadTemporaryHeapSize() { return KSKR::detail::t_kernelState.temporaryHeapSize; }

void KSCreateThreadTemporaryHeap() { KSKR::detail::ThreadTemporaryBlock(); }

void KSDestroyThreadTemporaryHeap() {
  KSKR::detail::ThreadKernelState& state = KSKR::detail::t_kernelState;
  KSKR::detail::TemporaryHeapBlock* block = state.temporaryHeap;
  if (!block) return;
  // Unhooked first: from here on address lookups no longer see the heap.
  state.temporaryHeap = nullptr;
  KSKR::ForgetOwner();
  KSKR::g_liveHeaps.fetch_sub(1, std::memory_order_relaxed);
  block->heap.Finalize();
  block->~TemporaryHeapBlock();
  KSGetTemporaryHeapSourceAllocator()->Free(block);
}

uint64_t KSGetThreadTemporaryPeakUsage() {
  KSKR::detail::TemporaryHeapBlock* block = KSKR::detail::t_kernelState.temporaryHeap;
  if (!block) return 0;
  KSKR::detail::NoteTemporaryPeak(block->heap);
  return KSKR::detail::t_kernelState.temporaryPeak;
}

size_t KSGetThreadTemporaryHeapCount() { return KSKR::g_liveHeaps.load(std::memory_order_relaxed); }

bool KSIsThreadTemporaryAddress(const void* address) {
  return KSKR::detail::ThreadTemporaryOwnerOf(address) != nullptr;
}

KSKR::KSAllocator* KSGetThreadTemporaryFrontAllocator() { return &KSKR::detail::ThreadTemporaryBlock()->front; }

KSKR::KSAllocator* KSGetThreadTemporaryAllocator() { return &KSKR::detail::ThreadTemporaryBlock()->back; }

namespace {
KSKR::TemporaryAllocator& Front() { return KSKR::detail::ThreadTemporaryBlock()->front; }
} // namespace

void* KSReallocateThreadTemporary(void* block, size_t size) { return Front().Reallocate(block, size); }
void* KSReallocateThreadTemporaryAligned(void* block, size_t size, size_t alignment) {
  return Front().ReallocateAligned(block, size, alignment);
}
void KSFreeThreadTemporary(void* block) { Front().Free(block); }
void KSFreeAllThreadTemporary() { Front().FreeAll(); }
void* KSAllocateThreadTemporaryBack(size_t size) { return Front().AllocateBack(size); }
void* KSAllocateThreadTemporaryBackAligned(size_t size, size_t alignment) {
  return Front().AllocateBackAligned(size, alignment);
}
void* KSReallocateThreadTemporaryBack(void* block, size_t size) { return Front().ReallocateBack(block, size); }
void* KSReallocateThreadTemporaryBackAligned(void* block, size_t size, size_t alignment) {
  return Front().ReallocateBackAligned(block, size, alignment);
}
void KSFreeThreadTemporaryBack(void* block) { Front().FreeBack(block); }
size_t KSGetThreadTemporaryTotalSize() { return Front().GetTotalSize(); }
size_t KSGetThreadTemporaryFreeSize() { return Front().GetFreeSize(); }
size_t KSGetThreadTemporaryLargestFreeBlockSize() { return Front().GetLargestFreeBlockSize(); }

bool KSCheckThreadTemporaryHeap() { return true; }

bool KSThreadTemporaryContains(void* address) { return KSIsThreadTemporaryAddress(address); }

bool KSGetThreadTemporaryNextBlockInfo(KSKR::KSHeapBlockInfo* info) {
  KSKR::detail::TemporaryHeapBlock* block = KSKR::detail::t_kernelState.temporaryHeap;
  return block && block->heap.GetNextBlockInfo(info);
}

void* KSCheckThreadTemporaryBlock(void* block) {
  KSKR::detail::TemporaryHeapBlock* owner = KSKR::detail::t_kernelState.temporaryHeap;
  return owner ? owner->heap.CheckBlock(block) : nullptr;
}
