// This file implements the device-layer object base: destruction through the
// allocator the object came from.
#include "engine/graphics/device/KSGfxReferenceCountObject.h"

#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"

namespace KSGR {

void KSGfxReferenceCountObject::Destroy() {
  void* block = block_;
  KSKR::KSAllocator* allocator = allocator_;
  this->~KSGfxReferenceCountObject();
  if (allocator) allocator->Free(block);
}

KSKR::KSAllocator* KSResolveGfxObjectAllocator(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSRequireGraphicsAllocator(KS_GRAPHICS_ALLOCATOR_OBJECT);
}

} // namespace KSGR
