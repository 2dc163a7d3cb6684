// This file implements the memory-object model's class-level allocation.
#include "engine/graphics/resource/KSGfxMemoryObjectModel.h"

#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/thread/KSSyncObject.h"

namespace KSGR {

namespace {

KSKR::KSDummySyncObject& ModelLock() {
  static KSKR::KSDummySyncObject lock;
  return lock;
}

KSKR::KSAllocator* ModelAllocator() { return KSGetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext()); }

} // namespace

void* KSGfxMemoryObjectModel::operator new(size_t size) noexcept {
  KSKR::KSScopedLock lock(ModelLock());
  KSKR::KSAllocator* allocator = ModelAllocator();
  return allocator ? allocator->Allocate(size) : nullptr;
}

void KSGfxMemoryObjectModel::operator delete(void* block) noexcept {
  if (!block) return;
  KSKR::KSScopedLock lock(ModelLock());
  if (KSKR::KSAllocator* allocator = ModelAllocator()) allocator->Free(block);
}

} // namespace KSGR
