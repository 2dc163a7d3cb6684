#pragma once
// Entity seeds: the creation record of an entity, constructed in place in the
// payload of a create command on the recording thread and read once, by the
// replay on the render thread, which calls its CreateEntity. A seed is never
// destroyed (its bytes go with the buffer), so it holds plain values,
// handles and device-object references it hands over, nothing that needs
// destruction; and no entity may keep a pointer into it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSHG {

class HGEntitySeed {
public:
  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  // The new entity, or null when the entity heap is exhausted.
  virtual HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const;
  virtual ~HGEntitySeed() = default;
  // Called by the replay when CreateEntity returned null: drops the
  // device-object references the seed would have handed over.
  virtual void ReleaseDeviceReferences() const {}
};

// Allocates and constructs an entity of class E from the system's entity
// heap at 16-byte alignment; null when the heap is exhausted.
template <class E, class... Args> E* HGNewEntity(HGSystem* system, uint32_t handle, Args&&... args) {
  constexpr size_t alignment = alignof(E) > 16 ? alignof(E) : 16;
  void* block = KSAllocateFrom(sizeof(E), alignment, system->GetAllocator());
  if (!block) return nullptr;
  return new (block) E(system, handle, std::forward<Args>(args)...);
}

} // namespace KSHG
