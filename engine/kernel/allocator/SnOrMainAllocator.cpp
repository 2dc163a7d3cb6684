// Implements SnOrMainAllocator: an allocator that answers for one heap and allocates from another.
#include "engine/kernel/allocator/SnOrMainAllocator.h"

#include "engine/runtime/KSPanic.h"

namespace {
constexpr const char* kMemManSource = "MemMan";

[[noreturn]] void Unsupported(int32_t line) { KS_PANIC(kMemManSource, line, "???"); }
} // namespace

SnOrMainAllocator::SnOrMainAllocator(KSKR::KSAllocator* queryTarget, KSKR::KSAllocator* allocationTarget)
    : query_(queryTarget), allocation_(allocationTarget) {
  if (!query_ || !allocation_) KS_PANIC(kMemManSource, 60, "SnOrMainAllocator needs both of its heaps.");
}

void* SnOrMainAllocator::Reallocate(void*, size_t) { Unsupported(84); }
void* SnOrMainAllocator::ReallocateAligned(void*, size_t, size_t) { Unsupported(88); }
void SnOrMainAllocator::Free(void*) { Unsupported(92); }
void SnOrMainAllocator::FreeAll() { Unsupported(96); }
void SnOrMainAllocator::FreeBack(void*) { Unsupported(116); }
bool SnOrMainAllocator::CheckHeap() { Unsupported(120); }
bool SnOrMainAllocator::Contains(void*) { Unsupported(124); }
bool SnOrMainAllocator::GetNextBlockInfo(KSKR::KSHeapBlockInfo*) { Unsupported(128); }
void SnOrMainAllocator::Lock() { Unsupported(132); }
void SnOrMainAllocator::Unlock() { Unsupported(136); }
