#pragma once
// Where the debug menu's objects live: every item and node in the game's
// shared small-object allocator (freed with its own size), label strings and
// child lists on the debug heap. Both belong to the game's memory set-up,
// which sits above this module, so the set-up supplies them through
// GetDbgMenuMemorySource; a program without that set-up has neither and can
// make no debug-menu object.
#include <cstddef>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/allocator/KSSmallObjectAllocator.h"

namespace NS_PYRN {

using DbgMenuSmallObjectAllocator = KSKR::KSSmallObjectAllocator<KSKR::KSMultiThreadingPolicy>;

struct DbgMenuMemorySource {
  DbgMenuSmallObjectAllocator* smallObjects = nullptr;
  KSKR::KSAllocator* debugHeap = nullptr;
};

// Supplied by the game's memory set-up; this module's weak default answers
// with neither allocator.
DbgMenuMemorySource GetDbgMenuMemorySource();

DbgMenuSmallObjectAllocator* GetDbgMenuSmallObjectAllocator();
KSKR::KSAllocator* GetDbgMenuHeap();

// A block for one debug-menu object (alignment 8), or null when the
// small-object allocator has none.
void* AllocateDbgMenuObject(size_t size);
// Gives back a block of AllocateDbgMenuObject with the size it was asked for.
void FreeDbgMenuObject(void* block, size_t size);
// Gives back a 48-byte block that a page builder took for an item.
void FreeSmallObject48(void* block, size_t alignment);

} // namespace NS_PYRN
