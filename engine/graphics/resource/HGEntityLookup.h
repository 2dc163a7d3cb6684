#pragma once
// Looking an entity up by a handle that a seed or a command named: the handle
// must name a live entity whose runtime class is T's or derives from it. A
// dead, stale or wrong-class handle counts as none.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSHG {

template <class T> T* HGFindEntity(const HGSystem* system, uint32_t handle) {
  HGEntity* entity = system->GetEntity(handle);
  if (!entity || !entity->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<T>::GetInstance())) return nullptr;
  return static_cast<T*>(entity);
}

} // namespace KSHG
