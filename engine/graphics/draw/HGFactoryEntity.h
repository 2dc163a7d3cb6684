#pragma once
// Factory entities: a draw plan names, by handle, the factory of its draw
// context and the collector factory of each target-scene node, so the game
// can substitute its own draw context and draw lists. The framework's
// factories make a plain draw context and the three collectors.
//
// Contract: immutable after creation, render side only; what they make
// lives for one plan execution. A null result (memory exhausted) makes the
// caller fall back: a plain draw context, an add-order collector.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSGR {
class KSDrawDevice;
}

namespace KSHG {

class HGDrawContext;
class HGDrawEntityCollector;
class HGDrawEntityItemBuffer;

class HGFactoryEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGDrawContextFactoryEntity : public HGFactoryEntity {
public:
  using HGFactoryEntity::HGFactoryEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // A new context from the system allocator; null when it is exhausted.
  virtual HGDrawContext* CreateDrawContext(KSGR::KSDrawDevice* device);
};

class HGDrawEntityCollectorFactoryEntity : public HGFactoryEntity {
public:
  using HGFactoryEntity::HGFactoryEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // A new collector from the system allocator, owned by the caller.
  virtual HGDrawEntityCollector* CreateCollector(HGDrawEntityItemBuffer* items) = 0;
};

class HGDrawEntityOrderingTableCollectorFactoryEntity : public HGDrawEntityCollectorFactoryEntity {
public:
  HGDrawEntityOrderingTableCollectorFactoryEntity(HGSystem* system, uint32_t handle, int32_t buckets, float nearDepth,
                                                  float farDepth)
      : HGDrawEntityCollectorFactoryEntity(system, handle), bucketCount_(buckets), near_(nearDepth), far_(farDepth) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGDrawEntityCollector* CreateCollector(HGDrawEntityItemBuffer* items) override;

  int32_t GetBucketCount() const { return bucketCount_; }
  float GetNearDepth() const { return near_; }
  float GetFarDepth() const { return far_; }

private:
  int32_t bucketCount_;
  float near_;
  float far_;
};

class HGDrawEntityAddOrderCollectorFactoryEntity : public HGDrawEntityCollectorFactoryEntity {
public:
  using HGDrawEntityCollectorFactoryEntity::HGDrawEntityCollectorFactoryEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGDrawEntityCollector* CreateCollector(HGDrawEntityItemBuffer* items) override;
};

class HGDrawEntityRegionTreeCollectorFactoryEntity : public HGDrawEntityCollectorFactoryEntity {
public:
  using HGDrawEntityCollectorFactoryEntity::HGDrawEntityCollectorFactoryEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGDrawEntityCollector* CreateCollector(HGDrawEntityItemBuffer* items) override;
};

class HGFactoryEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

class HGDrawContextFactoryEntitySeed : public HGFactoryEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// The collector factory is abstract: this seed makes a plain factory, which
// a selector treats as no collector factory.
class HGDrawEntityCollectorFactoryEntitySeed : public HGFactoryEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGDrawEntityOrderingTableCollectorFactoryEntitySeed : public HGDrawEntityCollectorFactoryEntitySeed {
public:
  HGDrawEntityOrderingTableCollectorFactoryEntitySeed(int32_t buckets, float nearZ, float farZ)
      : bucketCount(buckets), nearDepth(nearZ), farDepth(farZ) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  int32_t bucketCount;
  float nearDepth;
  float farDepth;
};

class HGDrawEntityAddOrderCollectorFactoryEntitySeed : public HGDrawEntityCollectorFactoryEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

class HGDrawEntityRegionTreeCollectorFactoryEntitySeed : public HGDrawEntityCollectorFactoryEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// Main thread.
uint32_t CreateDrawContextFactoryEntity(HGSystem* system);
uint32_t CreateOrderingTableCollectorFactoryEntity(HGSystem* system, int32_t bucketCount, float nearDepth,
                                                   float farDepth);
uint32_t CreateAddOrderCollectorFactoryEntity(HGSystem* system);
uint32_t CreateRegionTreeCollectorFactoryEntity(HGSystem* system);
// The names that follow the seed classes.
inline uint32_t CreateDrawEntityOrderingTableCollectorFactoryEntity(HGSystem* system, int32_t bucketCount,
                                                                    float nearDepth, float farDepth) {
  return CreateOrderingTableCollectorFactoryEntity(system, bucketCount, nearDepth, farDepth);
}
inline uint32_t CreateDrawEntityAddOrderCollectorFactoryEntity(HGSystem* system) {
  return CreateAddOrderCollectorFactoryEntity(system);
}
inline uint32_t CreateDrawEntityRegionTreeCollectorFactoryEntity(HGSystem* system) {
  return CreateRegionTreeCollectorFactoryEntity(system);
}

} // namespace KSHG
