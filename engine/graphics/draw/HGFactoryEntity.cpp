// This file implements the factory entities, their seeds and creators, and
// the system's choice of a plan's draw context.
#include "engine/graphics/draw/HGFactoryEntity.h"

#include <new>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntityCollector.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGFactoryEntity, "HGFactoryEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGFactoryEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawContextFactoryEntity, "HGDrawContextFactoryEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawContextFactoryEntity, KSHG::HGFactoryEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityCollectorFactoryEntity, "HGDrawEntityCollectorFactoryEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityCollectorFactoryEntity, KSHG::HGFactoryEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityOrderingTableCollectorFactoryEntity,
                 "HGDrawEntityOrderingTableCollectorFactoryEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityOrderingTableCollectorFactoryEntity, KSHG::HGDrawEntityCollectorFactoryEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityAddOrderCollectorFactoryEntity, "HGDrawEntityAddOrderCollectorFactoryEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityAddOrderCollectorFactoryEntity, KSHG::HGDrawEntityCollectorFactoryEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityRegionTreeCollectorFactoryEntity, "HGDrawEntityRegionTreeCollectorFactoryEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityRegionTreeCollectorFactoryEntity, KSHG::HGDrawEntityCollectorFactoryEntity);
KS_RUNTIME_CLASS(KSHG::HGFactoryEntitySeed, "HGFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGFactoryEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawContextFactoryEntitySeed, "HGDrawContextFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawContextFactoryEntitySeed, KSHG::HGFactoryEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityCollectorFactoryEntitySeed, "HGDrawEntityCollectorFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityCollectorFactoryEntitySeed, KSHG::HGFactoryEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityOrderingTableCollectorFactoryEntitySeed,
                 "HGDrawEntityOrderingTableCollectorFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityOrderingTableCollectorFactoryEntitySeed,
                      KSHG::HGDrawEntityCollectorFactoryEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityAddOrderCollectorFactoryEntitySeed,
                 "HGDrawEntityAddOrderCollectorFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityAddOrderCollectorFactoryEntitySeed,
                      KSHG::HGDrawEntityCollectorFactoryEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawEntityRegionTreeCollectorFactoryEntitySeed,
                 "HGDrawEntityRegionTreeCollectorFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntityRegionTreeCollectorFactoryEntitySeed,
                      KSHG::HGDrawEntityCollectorFactoryEntitySeed);

namespace KSHG {

namespace {

template <class C, class... Args> C* NewCollector(HGSystem* system, Args&&... args) {
  void* block = KSAllocateFrom(sizeof(C), alignof(C), system->GetAllocator());
  return block ? new (block) C(std::forward<Args>(args)...) : nullptr;
}

} // namespace

KSRF::KSRuntimeClass* HGFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGFactoryEntity>::GetInstance();
}

KSRF::KSRuntimeClass* HGDrawContextFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawContextFactoryEntity>::GetInstance();
}

HGDrawContext* HGDrawContextFactoryEntity::CreateDrawContext(KSGR::KSDrawDevice* device) {
  return HGNewDrawContext(GetSystem(), device);
}

KSRF::KSRuntimeClass* HGDrawEntityCollectorFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityCollectorFactoryEntity>::GetInstance();
}

KSRF::KSRuntimeClass* HGDrawEntityOrderingTableCollectorFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityOrderingTableCollectorFactoryEntity>::GetInstance();
}

HGDrawEntityCollector* HGDrawEntityOrderingTableCollectorFactoryEntity::CreateCollector(HGDrawEntityItemBuffer* items) {
  const int32_t count = bucketCount_ < 1 ? 1 : bucketCount_;
  KSKR::KSAllocator* allocator = GetSystem()->GetAllocator();
  auto** buckets = static_cast<HGDrawEntityItem**>(
      KSAllocateFrom(sizeof(HGDrawEntityItem*) * static_cast<size_t>(count), alignof(HGDrawEntityItem*), allocator));
  if (!buckets) return nullptr;
  HGDrawEntityCollector* collector =
      NewCollector<HGDrawEntityOrderingTableCollector>(GetSystem(), items, buckets, count, near_, far_);
  // Without the collector nobody would own the bucket array.
  if (!collector) KSFreeTo(buckets, alignof(HGDrawEntityItem*), allocator);
  return collector;
}

KSRF::KSRuntimeClass* HGDrawEntityAddOrderCollectorFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityAddOrderCollectorFactoryEntity>::GetInstance();
}

HGDrawEntityCollector* HGDrawEntityAddOrderCollectorFactoryEntity::CreateCollector(HGDrawEntityItemBuffer* items) {
  return NewCollector<HGDrawEntityAddOrderCollector>(GetSystem(), items);
}

KSRF::KSRuntimeClass* HGDrawEntityRegionTreeCollectorFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityRegionTreeCollectorFactoryEntity>::GetInstance();
}

HGDrawEntityCollector* HGDrawEntityRegionTreeCollectorFactoryEntity::CreateCollector(HGDrawEntityItemBuffer* items) {
  return NewCollector<HGDrawEntityRegionTreeCollector>(GetSystem(), items, GetSystem()->GetAllocator());
}

KSRF::KSRuntimeClass* HGFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGFactoryEntitySeed>::GetInstance();
}
HGEntity* HGFactoryEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGFactoryEntity>(system, handle);
}

KSRF::KSRuntimeClass* HGDrawContextFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawContextFactoryEntitySeed>::GetInstance();
}
HGEntity* HGDrawContextFactoryEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawContextFactoryEntity>(system, handle);
}

KSRF::KSRuntimeClass* HGDrawEntityCollectorFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityCollectorFactoryEntitySeed>::GetInstance();
}

KSRF::KSRuntimeClass* HGDrawEntityOrderingTableCollectorFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityOrderingTableCollectorFactoryEntitySeed>::GetInstance();
}
HGEntity* HGDrawEntityOrderingTableCollectorFactoryEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawEntityOrderingTableCollectorFactoryEntity>(system, handle, bucketCount, nearDepth, farDepth);
}

KSRF::KSRuntimeClass* HGDrawEntityAddOrderCollectorFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityAddOrderCollectorFactoryEntitySeed>::GetInstance();
}
HGEntity* HGDrawEntityAddOrderCollectorFactoryEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawEntityAddOrderCollectorFactoryEntity>(system, handle);
}

KSRF::KSRuntimeClass* HGDrawEntityRegionTreeCollectorFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntityRegionTreeCollectorFactoryEntitySeed>::GetInstance();
}
HGEntity* HGDrawEntityRegionTreeCollectorFactoryEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawEntityRegionTreeCollectorFactoryEntity>(system, handle);
}

uint32_t CreateDrawContextFactoryEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawContextFactoryEntitySeed>(system, {});
}
uint32_t CreateOrderingTableCollectorFactoryEntity(HGSystem* system, int32_t bucketCount, float nearDepth,
                                                   float farDepth) {
  return HGRecordCreate<HGDrawEntityOrderingTableCollectorFactoryEntitySeed>(system, {}, bucketCount, nearDepth,
                                                                             farDepth);
}
uint32_t CreateAddOrderCollectorFactoryEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawEntityAddOrderCollectorFactoryEntitySeed>(system, {});
}
uint32_t CreateRegionTreeCollectorFactoryEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawEntityRegionTreeCollectorFactoryEntitySeed>(system, {});
}

HGDrawContext* HGSystem::CreateDrawContext(uint32_t factoryHandle) {
  HGDrawContextFactoryEntity* factory =
      factoryHandle ? HGFindEntity<HGDrawContextFactoryEntity>(this, factoryHandle) : nullptr;
  HGDrawContext* context = factory ? factory->CreateDrawContext(GetDrawDevice()) : nullptr;
  return context ? context : HGNewDrawContext(this, GetDrawDevice());
}

} // namespace KSHG
