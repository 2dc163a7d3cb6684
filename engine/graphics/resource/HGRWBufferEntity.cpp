// This file implements the read-write buffer entity and its two seeds.
#include "engine/graphics/resource/HGRWBufferEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/KSRWBuffer.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGRWBufferEntity, "HGRWBufferEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGRWBufferEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGRWBufferEntitySeed, "HGRWBufferEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGRWBufferEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGRWBufferEntitySeed_KSRWBuffer, "HGRWBufferEntitySeed_KSRWBuffer");
KS_RUNTIME_CLASS_BASE(KSHG::HGRWBufferEntitySeed_KSRWBuffer, KSHG::HGEntitySeed);

namespace KSHG {

HGRWBufferEntity::HGRWBufferEntity(HGSystem* system, uint32_t handle, uint32_t elementSize, uint32_t elementCount,
                                   uint32_t flags)
    : HGEntity(system, handle), totalSize_(elementSize * elementCount), elementSize_(elementSize),
      elementCount_(elementCount), flags_(flags) {
  buffer_ = KSGR::KSCreateRWBuffer(system->GetDrawDevice());
  if (buffer_) buffer_->Create(elementSize, elementCount, flags);
}

HGRWBufferEntity::HGRWBufferEntity(HGSystem* system, uint32_t handle, KSGR::KSRWBuffer* buffer)
    : HGEntity(system, handle), buffer_(buffer) {
  if (buffer_) {
    totalSize_ = buffer_->GetSize();
    elementSize_ = buffer_->GetElementSize();
    elementCount_ = buffer_->GetElementCount();
    flags_ = buffer_->GetFlags();
  }
}

HGRWBufferEntity::~HGRWBufferEntity() { KSGR::KSReleaseGfxObject(buffer_); }

KSRF::KSRuntimeClass* HGRWBufferEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGRWBufferEntity>::GetInstance();
}

void HGRWBufferEntity::Resize(uint32_t elementSize, uint32_t elementCount) {
  elementSize_ = elementSize;
  elementCount_ = elementCount;
  totalSize_ = elementSize * elementCount;
  if (buffer_) buffer_->Resize(elementSize, elementCount);
}

void HGRWBufferEntity::Upload(HGDrawContext*, const void* data, uint32_t length) {
  if (buffer_) buffer_->Upload(data, length);
}

void HGRWBufferEntity::UploadAll(HGDrawContext*, const void* data) {
  if (buffer_) buffer_->Upload(data);
}

KSRF::KSRuntimeClass* HGRWBufferEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGRWBufferEntitySeed>::GetInstance();
}

HGEntity* HGRWBufferEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGRWBufferEntity>(system, handle, elementSize_, elementCount_, flags_);
}

KSRF::KSRuntimeClass* HGRWBufferEntitySeed_KSRWBuffer::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGRWBufferEntitySeed_KSRWBuffer>::GetInstance();
}

HGEntity* HGRWBufferEntitySeed_KSRWBuffer::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGRWBufferEntity>(system, handle, buffer_);
}

void HGRWBufferEntitySeed_KSRWBuffer::ReleaseDeviceReferences() const {
  if (buffer_) buffer_->Unref();
}

uint32_t CreateRWBufferEntity(HGSystem* system, uint32_t elementSize, uint32_t elementCount, uint32_t flags) {
  return HGRecordCreate<HGRWBufferEntitySeed>(system, {}, elementSize, elementCount, flags);
}

} // namespace KSHG
