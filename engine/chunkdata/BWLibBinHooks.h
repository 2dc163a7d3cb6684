#pragma once
// The chunked data library's two allocation hooks and the block convention
// built on them. Every object of the library comes from AllocHook and goes
// back through FreeHook; every variable-size buffer carries a 64-bit count in
// the 8 bytes before the address the library keeps, so a buffer handed from
// one container to another still knows how large it is.
//
// The hooks are process-wide and read by any thread; replacing them is for
// tests that count or fail allocations, before any library object exists.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace BWLibBin {

using AllocHookFunction = void* (*)(size_t size);
using FreeHookFunction = void (*)(void* block);

// Default: the C run-time heap; when it stays exhausted after the run-time's
// out-of-memory handler, std::bad_alloc is raised (chunk reads catch it).
extern AllocHookFunction AllocHook;
// Default: gives the block back to the C run-time heap. Null is ignored.
extern FreeHookFunction FreeHook;

// A block of count elements of elementSize bytes behind the 8-byte count
// header; the count header holds `count`. Raises std::bad_alloc for a
// negative count or a size that does not fit in memory.
void* AllocBlock(size_t elementSize, int64_t count);
// Frees a block made by AllocBlock; null is ignored.
void FreeBlock(void* data);
// The count stored in front of a block made by AllocBlock; 0 for null.
int64_t BlockCount(const void* data);

template <class T> T* AllocArray(int64_t count) { return static_cast<T*>(AllocBlock(sizeof(T), count)); }

// A library object: storage from AllocHook, destroyed by Destroy. Raises
// what the constructor or the hook raises; nothing leaks either way.
template <class T, class... Args> T* New(Args&&... args) {
  void* storage = AllocHook(sizeof(T));
  try {
    return ::new (storage) T(std::forward<Args>(args)...);
  } catch (...) {
    FreeHook(storage);
    throw;
  }
}

template <class T> void Destroy(T* object) {
  if (!object) return;
  object->~T();
  FreeHook(object);
}

} // namespace BWLibBin
