#pragma once
// Destroys an object that was made on a known allocator and gives its block
// back to that allocator. Owners in this module know the allocator they made
// their objects on, so they need not look the heap up by address.
#include <type_traits>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM::detail {

template <class T> void DestroyOwned(T* object, KSKR::KSAllocator* allocator) {
  if (!object) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>)
    block = dynamic_cast<void*>(object);
  else
    block = object;
  object->~T();
  allocator->Free(block);
}

} // namespace KSCM::detail
