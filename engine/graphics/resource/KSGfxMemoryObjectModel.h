#pragma once
// The graphics memory-object model: classes derived from it take their memory
// from the memory-model allocator of the graphics allocator registry instead
// of the general heap. Allocation answers null when the slot is empty or the
// allocator is exhausted, so a new-expression then yields null.
//
// Threads: the model's lock is a dummy; the registered allocator itself must
// accept the threads that make and destroy such objects.
#include <cstddef>

namespace KSGR {

class KSGfxMemoryObjectModel {
public:
  virtual ~KSGfxMemoryObjectModel() = default;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

} // namespace KSGR
