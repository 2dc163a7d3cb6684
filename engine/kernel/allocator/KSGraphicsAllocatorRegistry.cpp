// This file implements the graphics allocator registry and its context.
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"

#include <new>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/KSPanic.h"

namespace {

constexpr const char* kSourceFile = "KSGraphicsAllocatorRegistry";

class CreationLock {
public:
  CreationLock() { KSGetSingletonCreationMutex()->Lock(KSKR::KS_INFINITE); }
  ~CreationLock() { KSGetSingletonCreationMutex()->Unlock(); }
  CreationLock(const CreationLock&) = delete;
  CreationLock& operator=(const CreationLock&) = delete;
};

// Every record ever made stays on this chain, so detached records remain
// readable (and reachable for the leak checker) until the process ends.
struct RecordNode {
  KSGraphicsAllocatorRecord record;
  RecordNode* older = nullptr;
};

std::atomic<KSGraphicsAllocatorRecord*> g_record{nullptr};
RecordNode* g_made = nullptr; // guarded by the creation lock

KSGraphicsAllocatorRecord* MakeRecord() {
  alignas(RecordNode) static unsigned char firstStorage[sizeof(RecordNode)];
  RecordNode* node = g_made ? new RecordNode : new (firstStorage) RecordNode;
  node->older = g_made;
  g_made = node;
  return &node->record;
}

void Store(KSGraphicsAllocatorSlot slot, KSKR::KSAllocator* allocator) {
  KSGetGraphicsAllocatorRecord()->slots[slot].store(allocator, std::memory_order_release);
}

KSKR::KSAllocator* Load(KSGraphicsAllocatorSlot slot) {
  return KSGetGraphicsAllocatorRecord()->slots[slot].load(std::memory_order_acquire);
}

} // namespace

KSGraphicsAllocatorRecord* KSGetGraphicsAllocatorRecord() {
  KSGraphicsAllocatorRecord* record = g_record.load(std::memory_order_acquire);
  if (record) return record;
  CreationLock lock;
  record = g_record.load(std::memory_order_relaxed);
  if (!record) {
    record = MakeRecord();
    g_record.store(record, std::memory_order_release);
  }
  return record;
}

KSGraphicsAllocatorRecord* KSDetachGraphicsAllocatorRecord() {
  CreationLock lock;
  return g_record.exchange(nullptr, std::memory_order_acq_rel);
}

KSGraphicsAllocatorContext* KSGetGraphicsAllocatorContext() {
  static std::atomic<KSGraphicsAllocatorContext*> context{nullptr};
  KSGraphicsAllocatorContext* c = context.load(std::memory_order_acquire);
  if (c) return c;
  CreationLock lock;
  c = context.load(std::memory_order_relaxed);
  if (!c) {
    alignas(KSGraphicsAllocatorContext) static unsigned char storage[sizeof(KSGraphicsAllocatorContext)];
    c = new (storage) KSGraphicsAllocatorContext;
    context.store(c, std::memory_order_release);
  }
  return c;
}

void SetObjectAllocator(KSGraphicsAllocatorContext*, KSKR::KSAllocator* allocator) {
  Store(KS_GRAPHICS_ALLOCATOR_OBJECT, allocator);
}
void SetPhysicalAllocator(KSGraphicsAllocatorContext*, KSKR::KSAllocator* allocator) {
  Store(KS_GRAPHICS_ALLOCATOR_PHYSICAL, allocator);
}
void SetMappedAllocator(KSGraphicsAllocatorContext*, KSKR::KSAllocator* allocator) {
  Store(KS_GRAPHICS_ALLOCATOR_MAPPED, allocator);
}
void SetMemoryModelAllocator(KSGraphicsAllocatorContext*, KSKR::KSAllocator* allocator) {
  Store(KS_GRAPHICS_ALLOCATOR_MEMORY_MODEL, allocator);
}

KSKR::KSAllocator* KSGetGraphicsObjectAllocator(KSGraphicsAllocatorContext*) {
  return Load(KS_GRAPHICS_ALLOCATOR_OBJECT);
}
KSKR::KSAllocator* KSGetGraphicsPhysicalAllocator(KSGraphicsAllocatorContext*) {
  return Load(KS_GRAPHICS_ALLOCATOR_PHYSICAL);
}
KSKR::KSAllocator* KSGetGraphicsMappedAllocator(KSGraphicsAllocatorContext*) {
  return Load(KS_GRAPHICS_ALLOCATOR_MAPPED);
}
KSKR::KSAllocator* KSGetGfxMemoryModelAllocator(KSGraphicsAllocatorContext*) {
  return Load(KS_GRAPHICS_ALLOCATOR_MEMORY_MODEL);
}

KSKR::KSAllocator* KSRequireGraphicsAllocator(KSGraphicsAllocatorSlot slot) {
  static constexpr const char* kNames[KS_GRAPHICS_ALLOCATOR_SLOT_COUNT] = {
      "graphics object", "shader-bytecode (physical)", "texture-upload (mapped)", "memory-model"};
  if (slot < 0 || slot >= KS_GRAPHICS_ALLOCATOR_SLOT_COUNT)
    KS_PANIC(kSourceFile, __LINE__, "Graphics allocator registry: no slot %d.", static_cast<int32_t>(slot));
  KSKR::KSAllocator* allocator = Load(slot);
  if (!allocator)
    KS_PANIC(kSourceFile, __LINE__, "Graphics allocator registry: the %s allocator is not set.", kNames[slot]);
  return allocator;
}
