// This file implements the scene base, the add-order scene and their seeds.
#include "engine/graphics/draw/HGSceneEntity.h"

#include <tuple>
#include <typeinfo>

#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGSceneEntity, "HGSceneEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGSceneEntity, KSHG::HGRegionEntity);
KS_RUNTIME_CLASS(KSHG::HGAddOrderSceneEntity, "HGAddOrderSceneEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGAddOrderSceneEntity, KSHG::HGSceneEntity);
KS_RUNTIME_CLASS(KSHG::HGSceneEntitySeed, "HGSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGSceneEntitySeed, KSHG::HGRegionEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGAddOrderSceneEntitySeed, "HGAddOrderSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGAddOrderSceneEntitySeed, KSHG::HGSceneEntitySeed);

namespace KSHG {

KSRF::KSRuntimeClass* HGSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGSceneEntity>::GetInstance();
}

bool HGSceneEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  switch (kind) {
  case kHGCommandSceneHook:
    SceneHook();
    return true;
  case kHGCommandSceneAddEntity:
  case kHGCommandSceneRemoveEntity: {
    HGCommandPayload<kHGCommandSceneAddEntity>::Values values;
    if (!HGCommandPayload<kHGCommandSceneAddEntity>::Read(reader, values)) return false;
    if (kind == kHGCommandSceneAddEntity) {
      AddEntity(std::get<0>(values));
    } else {
      RemoveEntity(std::get<0>(values));
    }
    return true;
  }
  default:
    return HGRegionEntity::ExecuteBasicCommand(kind, reader);
  }
}

void HGSceneEntity::SceneHook() {}

HGAddOrderSceneEntity::HGAddOrderSceneEntity(HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask)
    : HGSceneEntity(system, handle, stageMask, groupMask),
      members_(KSKR::KSStdAllocator<HGDrawEntity*>(system->GetAllocator())),
      index_(KSKR::KSStdAllocator<HGDrawEntityCandidate>(system->GetAllocator())) {}

HGAddOrderSceneEntity::~HGAddOrderSceneEntity() {
  for (HGDrawEntity* member : members_)
    member->Release();
}

KSRF::KSRuntimeClass* HGAddOrderSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGAddOrderSceneEntity>::GetInstance();
}

void HGAddOrderSceneEntity::Collect(HGDrawEntitySelector& selector) {
  // A derived selector may reset its culling another way, so only the base
  // class takes the members that collect by masks from the index.
  const bool unculled = typeid(selector) == typeid(HGDrawEntitySelector);
  const HGDrawEntityCandidate* const first = index_.data();
  for (const HGDrawEntityCandidate* end = first + index_.size(); end != first;) {
    if (unculled && end[-1].maskRun) {
      const HGDrawEntityCandidate* run = end - end[-1].maskRun;
      selector.MatchUnculledRun(run, end);
      end = run;
      continue;
    }
    --end;
    selector.ResetCulling();
    end->entity->Collect(selector);
  }
}

void HGAddOrderSceneEntity::AddEntity(uint32_t handle) {
  HGDrawEntity* entity = HGFindEntity<HGDrawEntity>(GetSystem(), handle);
  // A scene holding a reference on itself would never die.
  if (!entity || entity == this) return;
  HGDrawEntityCandidate candidate{
      entity, entity->GetDrawStageMask(), entity->GetDrawGroupMask(), entity->GetHandle(), 0, 0};
  candidate.FollowOn(index_.empty() ? nullptr : &index_.back(), entity->CollectsByMasks());
  index_.push_back(candidate);
  members_.push_front(entity);
  entity->AddRef();
}

void HGAddOrderSceneEntity::RemoveEntity(uint32_t handle) {
  HGDrawEntity* entity = HGFindEntity<HGDrawEntity>(GetSystem(), handle);
  if (!entity) return;
  // One reference went with each listing, so each listing unlinked gives one
  // back; the last may destroy the entity, which is not touched afterwards.
  if (std::erase_if(index_, [entity](const HGDrawEntityCandidate& member) { return member.entity == entity; })) {
    // The runs around each removed listing join up.
    for (size_t i = 0; i < index_.size(); ++i)
      index_[i].FollowOn(i ? &index_[i - 1] : nullptr, index_[i].maskRun != 0);
  }
  for (size_t unlinked = members_.remove(entity); unlinked > 0; --unlinked)
    entity->Release();
}

KSRF::KSRuntimeClass* HGSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGSceneEntitySeed>::GetInstance();
}

KSRF::KSRuntimeClass* HGAddOrderSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGAddOrderSceneEntitySeed>::GetInstance();
}
HGEntity* HGAddOrderSceneEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGAddOrderSceneEntity>(system, handle, stageMask, groupMask);
}

uint32_t CreateAddOrderSceneEntity(HGSystem* system) { return HGRecordCreate<HGAddOrderSceneEntitySeed>(system, {}); }

void RecordSceneAddEntity(HGCommandBuffer& buffer, uint32_t scene, uint32_t member) {
  HGRecordCommand<kHGCommandSceneAddEntity>(buffer, scene, member);
}

void RecordSceneRemoveEntity(HGCommandBuffer& buffer, uint32_t scene, uint32_t member) {
  HGRecordCommand<kHGCommandSceneRemoveEntity>(buffer, scene, member);
}

} // namespace KSHG
