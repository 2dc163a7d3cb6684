#pragma once
// The graphics allocator registry: one process-wide record of the four
// allocators the graphics device layer takes its memory from (device objects,
// shader bytecode and CPU copies of buffer contents, texture-upload staging,
// the memory-object model). The application and the graphics system fill the
// slots during start-up; the device layer reads them without a lock whenever
// it makes or frees such memory. Builds on the allocator interface and the
// singleton-creation lock.
#include <atomic>

#include "engine/kernel/allocator/KSAllocator.h"

// Slot order of the record; the names of the second and third slot differ
// between the kernel ("physical", "mapped") and the device layer ("shader
// bytecode", "texture upload"): they are the same slots.
enum KSGraphicsAllocatorSlot : int32_t {
  KS_GRAPHICS_ALLOCATOR_OBJECT = 0,
  KS_GRAPHICS_ALLOCATOR_PHYSICAL = 1,
  KS_GRAPHICS_ALLOCATOR_MAPPED = 2,
  KS_GRAPHICS_ALLOCATOR_MEMORY_MODEL = 3,
  KS_GRAPHICS_ALLOCATOR_SLOT_COUNT = 4,
  KS_GRAPHICS_ALLOCATOR_SHADER_BYTECODE = KS_GRAPHICS_ALLOCATOR_PHYSICAL,
  KS_GRAPHICS_ALLOCATOR_TEXTURE_UPLOAD = KS_GRAPHICS_ALLOCATOR_MAPPED,
};

// Zero-filled when made. Slots are atomics because the render thread fills
// the second and third while other threads may already read the first.
struct KSGraphicsAllocatorRecord {
  std::atomic<KSKR::KSAllocator*> slots[KS_GRAPHICS_ALLOCATOR_SLOT_COUNT] = {};
};

// Made on first use under the singleton-creation lock; never null.
KSGraphicsAllocatorRecord* KSGetGraphicsAllocatorRecord();
// Hands the current record out once and forgets it: null when it was already
// detached; the next KSGetGraphicsAllocatorRecord makes a fresh zeroed one.
// Records are never freed, so a detached record stays readable.
KSGraphicsAllocatorRecord* KSDetachGraphicsAllocatorRecord();

// The data-less handle through which the registry's operations are named;
// every context reaches the same record.
class KSGraphicsAllocatorContext {};

// Made on first use under the singleton-creation lock; never null.
KSGraphicsAllocatorContext* KSGetGraphicsAllocatorContext();

// Setters store the pointer in its slot; null clears the slot.
void SetObjectAllocator(KSGraphicsAllocatorContext* context, KSKR::KSAllocator* allocator);
void SetPhysicalAllocator(KSGraphicsAllocatorContext* context, KSKR::KSAllocator* allocator);
void SetMappedAllocator(KSGraphicsAllocatorContext* context, KSKR::KSAllocator* allocator);
void SetMemoryModelAllocator(KSGraphicsAllocatorContext* context, KSKR::KSAllocator* allocator);

// Getters answer null for a slot nothing was stored in.
KSKR::KSAllocator* KSGetGraphicsObjectAllocator(KSGraphicsAllocatorContext* context);
KSKR::KSAllocator* KSGetGraphicsPhysicalAllocator(KSGraphicsAllocatorContext* context);
KSKR::KSAllocator* KSGetGraphicsMappedAllocator(KSGraphicsAllocatorContext* context);
KSKR::KSAllocator* KSGetGfxMemoryModelAllocator(KSGraphicsAllocatorContext* context);

// The device layer's names for the same slots.
inline KSKR::KSAllocator* KSGetShaderBytecodeAllocator(KSGraphicsAllocatorContext* context) {
  return KSGetGraphicsPhysicalAllocator(context);
}
inline KSKR::KSAllocator* KSGetTextureUploadAllocator(KSGraphicsAllocatorContext* context) {
  return KSGetGraphicsMappedAllocator(context);
}
inline void KSSetShaderBytecodeAllocator(KSGraphicsAllocatorContext* context, KSKR::KSAllocator* allocator) {
  SetPhysicalAllocator(context, allocator);
}
inline void KSSetTextureUploadAllocator(KSGraphicsAllocatorContext* context, KSKR::KSAllocator* allocator) {
  SetMappedAllocator(context, allocator);
}
inline void KSSetGraphicsObjectAllocator(KSGraphicsAllocatorContext* context, KSKR::KSAllocator* allocator) {
  SetObjectAllocator(context, allocator);
}
inline void KSSetGfxMemoryModelAllocator(KSGraphicsAllocatorContext* context, KSKR::KSAllocator* allocator) {
  SetMemoryModelAllocator(context, allocator);
}

// For device-layer users that have no fall-back: the slot's allocator, or a
// panic naming the slot when it was never filled, instead of a null deref.
KSKR::KSAllocator* KSRequireGraphicsAllocator(KSGraphicsAllocatorSlot slot);
