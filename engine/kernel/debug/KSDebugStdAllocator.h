#pragma once
// The standard-library allocator of the debuggers' own tables: every node
// lives on a debug heap, so the tables never disturb the heaps the debuggers
// observe. A table that cannot grow stops the program.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/debug/KSDebugHeap.h"

namespace KSKR {

[[noreturn]] void KSDebugStdAllocatorOutOfMemory();

template <class T> class KSDebugStdAllocator {
public:
  using value_type = T;

  explicit KSDebugStdAllocator(KSDebugHeap* heap) noexcept : heap_(heap) {}
  template <class U> KSDebugStdAllocator(const KSDebugStdAllocator<U>& other) noexcept : heap_(other.GetHeap()) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) KSDebugStdAllocatorOutOfMemory();
    void* block = heap_->AllocateAligned(n * sizeof(T), alignof(T));
    if (!block) KSDebugStdAllocatorOutOfMemory();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { heap_->Free(block); }

  KSDebugHeap* GetHeap() const { return heap_; }
  template <class U> bool operator==(const KSDebugStdAllocator<U>& other) const { return heap_ == other.GetHeap(); }

private:
  KSDebugHeap* heap_;
};

} // namespace KSKR
