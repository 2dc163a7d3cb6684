// Implements DbgMenuMemory: where the debug menu's objects live.
#include "game/debugmenu/DbgMenuMemory.h"

namespace NS_PYRN {

__attribute__((weak)) DbgMenuMemorySource GetDbgMenuMemorySource() { return {}; }

DbgMenuSmallObjectAllocator* GetDbgMenuSmallObjectAllocator() { return GetDbgMenuMemorySource().smallObjects; }

KSKR::KSAllocator* GetDbgMenuHeap() { return GetDbgMenuMemorySource().debugHeap; }

void* AllocateDbgMenuObject(size_t size) {
  DbgMenuSmallObjectAllocator* smallObjects = GetDbgMenuSmallObjectAllocator();
  return smallObjects ? smallObjects->Allocate(size, 8) : nullptr;
}

void FreeDbgMenuObject(void* block, size_t size) {
  if (!block) return;
  GetDbgMenuSmallObjectAllocator()->Free(block, size, 8);
}

void FreeSmallObject48(void* block, size_t alignment) {
  if (!block) return;
  GetDbgMenuSmallObjectAllocator()->Free(block, 48, alignment);
}

} // namespace NS_PYRN
