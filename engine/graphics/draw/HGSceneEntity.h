#pragma once
// Scene entities: draw entities that hold other draw entities. A plan names
// scenes; when it runs, each scene offers its members to the selector the
// plan built for it. The add-order scene keeps its members newest first,
// holding one reference per addition, and culls each member on its own
// (the scene's own region plays no part).
//
// Contract: render side only (commands replay there, Collect runs there).
// Kind 56 adds a member, 57 removes every listing of one member and drops
// the reference each listing held; 55 calls a hook nothing implements. A handle that names
// no live draw entity is ignored, and removing a non-member drops nothing.
#include <cstdint>

#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/system/HGPayload.h"
#include "engine/runtime/container/KSList.h"
#include "engine/runtime/container/KSVector.h"

namespace KSHG {

template <> struct HGCommandPayload<kHGCommandSceneHook> : HGPayloadLayout<> {};
template <> struct HGCommandPayload<kHGCommandSceneAddEntity> : HGPayloadLayout<HGField<uint32_t, 4>> {};
template <> struct HGCommandPayload<kHGCommandSceneRemoveEntity> : HGPayloadLayout<HGField<uint32_t, 4>> {};

class HGSceneEntity : public HGRegionEntity {
public:
  using HGRegionEntity::HGRegionEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;
  virtual void SceneHook();
  virtual void AddEntity(uint32_t handle) = 0;
  virtual void RemoveEntity(uint32_t handle) = 0;

  void Clear() { SceneHook(); }
  void AddMember(uint32_t handle) { AddEntity(handle); }
  void RemoveMember(uint32_t handle) { RemoveEntity(handle); }
};

class HGAddOrderSceneEntity : public HGSceneEntity {
public:
  // The member list lives on the system allocator; one that may not hold
  // containers stops the program.
  HGAddOrderSceneEntity(HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask);
  ~HGAddOrderSceneEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Newest member first; the selector's culling is reset before each.
  void Collect(HGDrawEntitySelector& selector) override;
  void AddEntity(uint32_t handle) override;
  void RemoveEntity(uint32_t handle) override;

  const KSUT::KSList<HGDrawEntity*>& GetMembers() const { return members_; }

private:
  KSUT::KSList<HGDrawEntity*> members_;
  // What the selector needs of each member, oldest first, so that members
  // collecting by their masks are matched in runs without touching them.
  KSUT::KSVector<HGDrawEntityCandidate> index_;
};

// Creates a plain region entity: the scene class itself is abstract.
class HGSceneEntitySeed : public HGRegionEntitySeed {
public:
  using HGRegionEntitySeed::HGRegionEntitySeed;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGAddOrderSceneEntitySeed : public HGSceneEntitySeed {
public:
  using HGSceneEntitySeed::HGSceneEntitySeed;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// Main thread.
uint32_t CreateAddOrderSceneEntity(HGSystem* system);
void RecordSceneAddEntity(HGCommandBuffer& buffer, uint32_t scene, uint32_t member);
void RecordSceneRemoveEntity(HGCommandBuffer& buffer, uint32_t scene, uint32_t member);

} // namespace KSHG
