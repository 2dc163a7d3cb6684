// This file implements the vertex, multi-stream vertex and vertex declaration
// entities, their seeds and their recorders.
#include "engine/graphics/resource/HGVertexEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGVertexBaseEntity, "HGVertexBaseEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexBaseEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGVertexEntity, "HGVertexEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexEntity, KSHG::HGVertexBaseEntity);
KS_RUNTIME_CLASS(KSHG::HGMultiStreamVertexEntity, "HGMultiStreamVertexEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGMultiStreamVertexEntity, KSHG::HGVertexBaseEntity);
KS_RUNTIME_CLASS(KSHG::HGVertexDeclarationEntity, "HGVertexDeclarationEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexDeclarationEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGVertexDeclarationEntitySeed, "HGVertexDeclarationEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexDeclarationEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGVertexBaseEntitySeed, "HGVertexBaseEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexBaseEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGVertexEntitySeed, "HGVertexEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexEntitySeed, KSHG::HGVertexBaseEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGMultiStreamVertexEntitySeed, "HGMultiStreamVertexEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGMultiStreamVertexEntitySeed, KSHG::HGVertexBaseEntitySeed);

namespace KSHG {

namespace {

void CheckStreamCount(int32_t count) {
  if (count < 0 || count > kHGMaxVertexStreams)
    KS_PANIC("HGMultiStreamVertexEntity", __LINE__, "stream count %d outside 0 to 4", count);
}

template <class T> void Unref(T* object) {
  if (object) object->Unref();
}

} // namespace

KSRF::KSRuntimeClass* HGVertexBaseEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexBaseEntity>::GetInstance();
}

HGVertexEntity::HGVertexEntity(HGSystem* system, uint32_t handle, const HGVertexEntitySeed& seed)
    : HGVertexBaseEntity(system, handle), vertexBuffer_(seed.vertexBuffer), stride_(seed.stride),
      indexBuffer_(seed.indexBuffer) {}

HGVertexEntity::~HGVertexEntity() {
  KSGR::KSReleaseGfxObject(vertexBuffer_);
  KSGR::KSReleaseGfxObject(indexBuffer_);
}

KSRF::KSRuntimeClass* HGVertexEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexEntity>::GetInstance();
}

KSGR::KSVertexBuffer* HGVertexEntity::GetVertexBuffer(int32_t, int32_t stream, int32_t* stride) const {
  *stride = stream == 0 ? stride_ : 0;
  return stream == 0 ? vertexBuffer_ : nullptr;
}
KSGR::KSVertexBuffer* HGVertexEntity::GetVertexBuffer(int32_t, int32_t stream) const {
  return stream == 0 ? vertexBuffer_ : nullptr;
}
int32_t HGVertexEntity::GetVertexStride(int32_t, int32_t stream) const { return stream == 0 ? stride_ : 0; }

HGMultiStreamVertexEntity::HGMultiStreamVertexEntity(HGSystem* system, uint32_t handle,
                                                     const HGMultiStreamVertexEntitySeed& seed)
    : HGVertexBaseEntity(system, handle), indexBuffer_(seed.indexBuffer) {
  for (int32_t i = 0; i < kHGMaxVertexStreams; ++i) {
    streams_[i] = seed.streams[i];
    strides_[i] = seed.strides[i];
  }
}

HGMultiStreamVertexEntity::~HGMultiStreamVertexEntity() {
  for (KSGR::KSVertexBuffer*& stream : streams_)
    KSGR::KSReleaseGfxObject(stream);
  KSGR::KSReleaseGfxObject(indexBuffer_);
}

KSRF::KSRuntimeClass* HGMultiStreamVertexEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGMultiStreamVertexEntity>::GetInstance();
}

KSGR::KSVertexBuffer* HGMultiStreamVertexEntity::GetVertexBuffer(int32_t set, int32_t stream, int32_t* stride) const {
  *stride = GetVertexStride(set, stream);
  return GetVertexBuffer(set, stream);
}
KSGR::KSVertexBuffer* HGMultiStreamVertexEntity::GetVertexBuffer(int32_t, int32_t stream) const {
  return stream >= 0 && stream < kHGMaxVertexStreams ? streams_[stream] : nullptr;
}
int32_t HGMultiStreamVertexEntity::GetVertexStride(int32_t, int32_t stream) const {
  return stream >= 0 && stream < kHGMaxVertexStreams ? strides_[stream] : 0;
}

HGVertexDeclarationEntity::~HGVertexDeclarationEntity() { KSGR::KSReleaseGfxObject(declaration_); }

KSRF::KSRuntimeClass* HGVertexDeclarationEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexDeclarationEntity>::GetInstance();
}

KSRF::KSRuntimeClass* HGVertexDeclarationEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexDeclarationEntitySeed>::GetInstance();
}
HGEntity* HGVertexDeclarationEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGVertexDeclarationEntity>(system, handle, declaration);
}
void HGVertexDeclarationEntitySeed::ReleaseDeviceReferences() const { Unref(declaration); }

KSRF::KSRuntimeClass* HGVertexBaseEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexBaseEntitySeed>::GetInstance();
}

KSRF::KSRuntimeClass* HGVertexEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexEntitySeed>::GetInstance();
}
HGEntity* HGVertexEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGVertexEntity>(system, handle, *this);
}
void HGVertexEntitySeed::ReleaseDeviceReferences() const {
  Unref(vertexBuffer);
  Unref(indexBuffer);
}

HGMultiStreamVertexEntitySeed::HGMultiStreamVertexEntitySeed(KSGR::KSVertexBuffer* const* sources,
                                                             const int32_t* sourceStrides, int32_t count,
                                                             KSGR::KSIndexBuffer* indices)
    : streams(), strides(), indexBuffer(indices) {
  CheckStreamCount(count);
  for (int32_t i = 0; i < count; ++i) {
    streams[i] = sources[i];
    strides[i] = sourceStrides[i];
  }
}

KSRF::KSRuntimeClass* HGMultiStreamVertexEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGMultiStreamVertexEntitySeed>::GetInstance();
}
HGEntity* HGMultiStreamVertexEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGMultiStreamVertexEntity>(system, handle, *this);
}
void HGMultiStreamVertexEntitySeed::ReleaseDeviceReferences() const {
  for (KSGR::KSVertexBuffer* stream : streams)
    Unref(stream);
  Unref(indexBuffer);
}

uint32_t WrapVertexDeclaration(HGSystem* system, KSGR::KSVertexDeclaration* declaration) {
  return HGRecordCreate<HGVertexDeclarationEntitySeed>(system, {declaration}, declaration);
}

uint32_t CreateVertexEntity(HGSystem* system, KSGR::KSVertexBuffer* vertexBuffer, int32_t stride,
                            KSGR::KSIndexBuffer* indexBuffer) {
  return HGRecordCreate<HGVertexEntitySeed>(system, {vertexBuffer, indexBuffer}, vertexBuffer, stride, indexBuffer);
}

uint32_t CreateMultiStreamVertexEntity(HGSystem* system, KSGR::KSVertexBuffer* const* streams, const int32_t* strides,
                                       int32_t count, KSGR::KSIndexBuffer* indexBuffer) {
  CheckStreamCount(count);
  KSGR::KSVertexBuffer* taken[kHGMaxVertexStreams] = {};
  for (int32_t i = 0; i < count; ++i)
    taken[i] = streams[i];
  return HGRecordCreate<HGMultiStreamVertexEntitySeed>(system, {taken[0], taken[1], taken[2], taken[3], indexBuffer},
                                                       streams, strides, count, indexBuffer);
}

} // namespace KSHG
