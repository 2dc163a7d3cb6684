// This file implements the three shader entities, their seeds and their
// recorders.
#include "engine/graphics/resource/HGShaderEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGVertexShaderEntity, "HGVertexShaderEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexShaderEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGFragmentShaderEntity, "HGFragmentShaderEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGFragmentShaderEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGComputeShaderEntity, "HGComputeShaderEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGComputeShaderEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGVertexShaderEntitySeed, "HGVertexShaderEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexShaderEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGFragmentShaderEntitySeed, "HGFragmentShaderEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGFragmentShaderEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGComputeShaderEntitySeed, "HGComputeShaderEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGComputeShaderEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGVertexShaderEntitySeed_KSVertexShader, "HGVertexShaderEntitySeed_KSVertexShader");
KS_RUNTIME_CLASS_BASE(KSHG::HGVertexShaderEntitySeed_KSVertexShader, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGFragmentShaderEntitySeed_KSPixelShader, "HGFragmentShaderEntitySeed_KSPixelShader");
KS_RUNTIME_CLASS_BASE(KSHG::HGFragmentShaderEntitySeed_KSPixelShader, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGComputeShaderEntitySeed_KSComputeShader, "HGComputeShaderEntitySeed_KSComputeShader");
KS_RUNTIME_CLASS_BASE(KSHG::HGComputeShaderEntitySeed_KSComputeShader, KSHG::HGEntitySeed);

namespace KSHG {

namespace {

// A new shader object with the bytecode written, the entity over it; the
// object goes again when the entity cannot be allocated.
template <class Entity, class S>
HGEntity* CreateFromBytecode(HGSystem* system, uint32_t handle, S* shader, const HGShaderBytecode& bytecode) {
  if (shader && bytecode.bytes && bytecode.size > 0)
    shader->Write(bytecode.bytes, static_cast<uint32_t>(bytecode.size));
  HGEntity* entity = HGNewEntity<Entity>(system, handle, shader);
  if (!entity) KSGR::KSReleaseGfxObject(shader);
  return entity;
}

// Reads a fixed payload and ignores it.
template <uint32_t Kind> bool SkipPayload(HGCommandBuffer& reader) {
  typename HGCommandPayload<Kind>::Values values;
  return HGCommandPayload<Kind>::Read(reader, values);
}

} // namespace

KSRF::KSRuntimeClass* HGVertexShaderEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexShaderEntity>::GetInstance();
}
KSRF::KSRuntimeClass* HGFragmentShaderEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGFragmentShaderEntity>::GetInstance();
}
KSRF::KSRuntimeClass* HGComputeShaderEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGComputeShaderEntity>::GetInstance();
}

bool HGFragmentShaderEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  switch (kind) {
  case kHGCommandFragmentShader66:
    return SkipPayload<kHGCommandFragmentShader66>(reader);
  case kHGCommandFragmentShader67:
    return SkipPayload<kHGCommandFragmentShader67>(reader);
  default:
    return HGEntity::ExecuteBasicCommand(kind, reader);
  }
}

KSRF::KSRuntimeClass* HGVertexShaderEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexShaderEntitySeed>::GetInstance();
}
HGEntity* HGVertexShaderEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return CreateFromBytecode<HGVertexShaderEntity>(system, handle, system->NewVertexShader(), bytecode);
}

KSRF::KSRuntimeClass* HGFragmentShaderEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGFragmentShaderEntitySeed>::GetInstance();
}
HGEntity* HGFragmentShaderEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return CreateFromBytecode<HGFragmentShaderEntity>(system, handle, system->NewPixelShader(), bytecode);
}

KSRF::KSRuntimeClass* HGComputeShaderEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGComputeShaderEntitySeed>::GetInstance();
}
HGEntity* HGComputeShaderEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return CreateFromBytecode<HGComputeShaderEntity>(system, handle, system->NewComputeShader(), bytecode);
}

KSRF::KSRuntimeClass* HGVertexShaderEntitySeed_KSVertexShader::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGVertexShaderEntitySeed_KSVertexShader>::GetInstance();
}
KSRF::KSRuntimeClass* HGFragmentShaderEntitySeed_KSPixelShader::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGFragmentShaderEntitySeed_KSPixelShader>::GetInstance();
}
KSRF::KSRuntimeClass* HGComputeShaderEntitySeed_KSComputeShader::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGComputeShaderEntitySeed_KSComputeShader>::GetInstance();
}

uint32_t CreateVertexShaderEntity(HGSystem* system, const void* bytecode, int32_t size) {
  return HGRecordCreate<HGVertexShaderEntitySeed>(system, {}, HGShaderBytecode{bytecode, size});
}
uint32_t CreateFragmentShaderEntity(HGSystem* system, const void* bytecode, int32_t size) {
  return HGRecordCreate<HGFragmentShaderEntitySeed>(system, {}, HGShaderBytecode{bytecode, size});
}
uint32_t CreateComputeShaderEntity(HGSystem* system, const void* bytecode, int32_t size) {
  return HGRecordCreate<HGComputeShaderEntitySeed>(system, {}, HGShaderBytecode{bytecode, size});
}

uint32_t WrapVertexShader(HGSystem* system, KSGR::KSVertexShader* shader) {
  return HGRecordCreate<HGVertexShaderEntitySeed_KSVertexShader>(system, {shader}, shader);
}
uint32_t WrapPixelShader(HGSystem* system, KSGR::KSPixelShader* shader) {
  return HGRecordCreate<HGFragmentShaderEntitySeed_KSPixelShader>(system, {shader}, shader);
}
uint32_t WrapComputeShader(HGSystem* system, KSGR::KSComputeShader* shader) {
  return HGRecordCreate<HGComputeShaderEntitySeed_KSComputeShader>(system, {shader}, shader);
}

} // namespace KSHG
