#pragma once
// What an entity seed needs of a device-layer object it hands to the entity
// it creates: one reference, taken atomically by the recording thread before
// the seed is recorded and taken over by the entity (or dropped again when
// the creation fails).
namespace KSHG {

class HGDeviceObject {
public:
  virtual ~HGDeviceObject() = default;
  virtual void AddDeviceReference() = 0;
  virtual void ReleaseDeviceReference() = 0;
};

} // namespace KSHG
