// This file implements the self-destructible linear heap: creation inside one
// parent block, the allocation count and the return of the block.
#include "engine/serialize/heap/SelfDestructibleLinearHeap.h"

#include <new>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/runtime/KSPanic.h"

namespace KSSZD {

namespace {
// The heap's memory starts at this alignment after its header, so that the
// largest alignment engine objects ask for costs no padding at the start.
constexpr size_t kMemoryAlignment = 16;
constexpr size_t kHeaderSize =
    (sizeof(SelfDestructibleLinearHeap) + kMemoryAlignment - 1) / kMemoryAlignment * kMemoryAlignment;
} // namespace

SelfDestructibleLinearHeap* SelfDestructibleLinearHeap::Create(KSKR::KSAllocator* parent, size_t size) {
  if (!parent || size > SIZE_MAX - kHeaderSize - kMemoryAlignment) return nullptr;
  // The parent's plain allocation is aligned to 8 at least; the slack lets
  // the header and the memory start on 16 whatever it gives.
  void* block = parent->Allocate(kHeaderSize + size + kMemoryAlignment);
  if (!block) return nullptr;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + kMemoryAlignment - 1) & ~(kMemoryAlignment - 1);
  void* memory = reinterpret_cast<void*>(at + kHeaderSize);
  return new (reinterpret_cast<void*>(at)) SelfDestructibleLinearHeap(parent, block, memory, size);
}

SelfDestructibleLinearHeap::SelfDestructibleLinearHeap(KSKR::KSAllocator* parent, void* ownBlock, void* memory,
                                                       size_t size)
    : parent_(parent), core_(memory, size), ownBlock_(ownBlock), allocator_(this), heapId_(KSNewHeapId()) {
  KSRegisterHeapArea(&allocator_, memory, size);
}

void SelfDestructibleLinearHeap::Free(void* block) {
  // A block of some other heap freed here would be lost silently and the
  // count would reach zero early, freeing objects still in use.
  if (block && !core_.Contains(block))
    KS_PANIC("SelfDestructibleLinearHeap", __LINE__,
             "A block outside this linear heap was freed to it; it belongs to another heap.");
  if (count_ > 0) --count_;
  if (count_ == 0) SelfDestruct();
}

void SelfDestructibleLinearHeap::FreeAll() {
  core_.FreeAllFront();
  SelfDestruct();
}

void SelfDestructibleLinearHeap::SelfDestruct() {
  KSUnregisterHeapArea(&allocator_);
  core_.Finalize();
  KSKR::KSAllocator* parent = parent_;
  void* block = ownBlock_;
  this->~SelfDestructibleLinearHeap();
  parent->Free(block);
}

} // namespace KSSZD
