#pragma once
// Main-thread creation of entities: each creation takes the references of
// the device objects its seed carries, allocates the handle, records the
// create command with the seed built in place, and returns the handle at
// once. Recording a creation allocates nothing on the heap.
#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/system/HGDeviceObject.h"
#include "engine/graphics/system/HGSystem.h"

namespace KSHG {

class HGSystemHolder;

// Game factories derive from this one; it reaches the system through the
// holder.
class HGEntityFactory {
public:
  explicit HGEntityFactory(HGSystemHolder* holder) : holder_(holder) {}
  HGSystemHolder* GetHolder() const { return holder_; }
  HGSystem* GetSystem() const;

private:
  HGSystemHolder* holder_;
};

// Records the creation of Seed's entity. The device objects are those the
// seed hands over (null ones are skipped); args construct the seed.
template <class Seed, class... Args>
uint32_t HGRecordCreate(HGSystem* system, std::initializer_list<HGDeviceObject*> deviceObjects, Args&&... args) {
  static_assert(std::is_base_of_v<HGEntitySeed, Seed>, "a seed derives from HGEntitySeed");
  for (HGDeviceObject* object : deviceObjects)
    if (object) object->AddDeviceReference();
  const uint32_t handle = system->GetEntityManager().AllocateHandle();
  void* record = system->GetCommandBuffer().AllocateSeed<Seed>(handle);
  new (record) Seed(std::forward<Args>(args)...);
  return handle;
}

} // namespace KSHG
