#pragma once
// Engine new and delete: objects are made on an explicit allocator and given
// back to whichever heap owns their address.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/kernel/allocator/KSAllocator.h"

KSKR::KSAllocator* KSFindHeapOfAddress(const void* address);

void* KSAllocateFrom(size_t size, size_t alignment, KSKR::KSAllocator* allocator);
void* KSAllocateFrom(size_t size, KSKR::KSAllocator* allocator);
void KSFreeTo(void* block, size_t alignment, KSKR::KSAllocator* allocator);
void KSFreeTo(void* block, KSKR::KSAllocator* allocator);
void KSDelete(void* block);

// Constructs a T in a block of the allocator; a throwing constructor gives the
// block back.
template <class T, class... Args> T* KSNewObject(KSKR::KSAllocator* allocator, Args&&... args) {
  void* block = KSAllocateFrom(sizeof(T), alignof(T), allocator);
  if (!block) return nullptr;
  try {
    return new (block) T(std::forward<Args>(args)...);
  } catch (...) {
    KSFreeTo(block, alignof(T), allocator);
    throw;
  }
}

// Finds the owner before the destructor runs, then frees through it.
template <class T> void KSDeleteObject(T* object) {
  if (!object) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>)
    block = dynamic_cast<void*>(object);
  else
    block = object;
  KSKR::KSAllocator* owner = KSFindHeapOfAddress(block);
  object->~T();
  owner->Free(block);
}
