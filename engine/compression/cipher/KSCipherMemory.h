#pragma once
// How the cipher code makes, wipes and returns its objects. Objects live on
// the allocator they were made from and go back to it, so callers and tests
// that hand in a private allocator get every block back there.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSCR::detail {

// Overwrites secrets (keys, chaining state, plaintext remnants) in a way the
// compiler cannot drop as a dead store.
void WipeMemory(void* block, size_t size);

// Null when the allocator is null or refuses; never panics.
template <class T, class... Args> T* MakeOn(KSKR::KSAllocator* allocator, Args&&... args) {
  if (!allocator) return nullptr;
  return KSNewObject<T>(allocator, std::forward<Args>(args)...);
}

// Destroys an object made by MakeOn and gives its block back to the allocator.
template <class T> void DestroyOn(T* object, KSKR::KSAllocator* allocator) {
  if (!object) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>)
    block = dynamic_cast<void*>(object);
  else
    block = object;
  object->~T();
  KSFreeTo(block, allocator);
}

} // namespace KSCR::detail
