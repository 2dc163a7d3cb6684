#pragma once
// The common base of every graphics device-layer object: an atomic reference
// count (from the runtime's reference-counted base, which stops the program
// on a release below zero) and the allocator the object's memory came from,
// so the last release frees it there. It is also the device-object reference
// that entity seeds hold, so an entity can take over a device object.
#include <new>
#include <utility>

#include "engine/graphics/system/HGDeviceObject.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/container/KSReferenceCountObject.h"

namespace KSGR {

// Contract: created only through KSNewGfxObject, which hands it out with one
// reference; references may be taken and dropped on any thread.
class KSGfxReferenceCountObject : public KSUT::KSReferenceCountObject, public KSHG::HGDeviceObject {
public:
  // Runs the destructor, then frees the block to the allocator it came from.
  void Destroy() override;
  ~KSGfxReferenceCountObject() override = default;

  void AddDeviceReference() override { Ref(); }
  void ReleaseDeviceReference() override { Unref(); }

  KSKR::KSAllocator* GetObjectAllocator() const { return allocator_; }

protected:
  KSGfxReferenceCountObject() = default;

private:
  template <class T, class... Args> friend T* KSNewGfxObject(KSKR::KSAllocator* allocator, Args&&... args);
  void* block_ = nullptr;
  KSKR::KSAllocator* allocator_ = nullptr;
};

// The allocator device objects come from when the caller names none: the
// registry's object allocator (a panic naming the slot when it is unset).
KSKR::KSAllocator* KSResolveGfxObjectAllocator(KSKR::KSAllocator* allocator);

// Allocates and constructs a device-layer object with one reference taken;
// null when the allocator has no room.
template <class T, class... Args> T* KSNewGfxObject(KSKR::KSAllocator* allocator, Args&&... args) {
  allocator = KSResolveGfxObjectAllocator(allocator);
  void* block = allocator->AllocateAligned(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
  if (!block) return nullptr;
  T* object = new (block) T(std::forward<Args>(args)...);
  KSGfxReferenceCountObject* base = object;
  base->block_ = block;
  base->allocator_ = allocator;
  object->Ref();
  return object;
}

// Drops one reference of a possibly null object and clears the pointer.
template <class T> void KSReleaseGfxObject(T*& object) {
  if (object) object->Unref();
  object = nullptr;
}

} // namespace KSGR
