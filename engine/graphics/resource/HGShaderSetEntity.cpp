// This file implements the constant-buffer, shader-constant, shader-context
// and shader-set entities, their seeds and their recorders.
#include "engine/graphics/resource/HGShaderSetEntity.h"

#include <algorithm>

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGConstantBufferEntity, "HGConstantBufferEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGConstantBufferEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGShaderConstantEntity, "HGShaderConstantEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGShaderConstantEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGShaderContextEntity, "HGShaderContextEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGShaderContextEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGShaderSetEntity, "HGShaderSetEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGShaderSetEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGConstantBufferEntitySeed, "HGConstantBufferEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGConstantBufferEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGConstantBufferEntitySeed_KSConstantBuffer, "HGConstantBufferEntitySeed_KSConstantBuffer");
KS_RUNTIME_CLASS_BASE(KSHG::HGConstantBufferEntitySeed_KSConstantBuffer, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGShaderConstantEntitySeed, "HGShaderConstantEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGShaderConstantEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGShaderContextEntitySeed, "HGShaderContextEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGShaderContextEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGShaderSetEntitySeed, "HGShaderSetEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGShaderSetEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {

namespace {

int32_t CheckedStage(int32_t stage) {
  if (stage < 0 || stage >= kHGDrawStageCount)
    KS_PANIC("HGShaderSetEntity", __LINE__, "draw stage %d outside 0 to 31", stage);
  return stage;
}

} // namespace

HGConstantBufferEntity::HGConstantBufferEntity(HGSystem* system, uint32_t handle,
                                               const HGConstantBufferEntitySeed& seed)
    : HGEntity(system, handle), buffer_(system->NewConstantBuffer(seed.size)), size_(seed.size) {}

HGConstantBufferEntity::HGConstantBufferEntity(HGSystem* system, uint32_t handle,
                                               const HGConstantBufferEntitySeed_KSConstantBuffer& seed)
    : HGEntity(system, handle), buffer_(seed.buffer), size_(seed.buffer ? seed.buffer->GetLength() : 0) {}

HGConstantBufferEntity::~HGConstantBufferEntity() { KSGR::KSReleaseGfxObject(buffer_); }

KSRF::KSRuntimeClass* HGConstantBufferEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGConstantBufferEntity>::GetInstance();
}

void HGConstantBufferEntity::Update(KSGR::KSDrawContext*) {}

KSRF::KSRuntimeClass* HGShaderConstantEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShaderConstantEntity>::GetInstance();
}

void HGShaderConstantEntity::Apply() {}
void HGShaderConstantEntity::ReleaseApplied() {}

void HGShaderConstantEntity::RaiseRegisterCounts(uint32_t vertexRegisters, uint32_t fragmentRegisters) {
  vertexRegisters_ = std::max(vertexRegisters_, vertexRegisters);
  fragmentRegisters_ = std::max(fragmentRegisters_, fragmentRegisters);
}

KSRF::KSRuntimeClass* HGShaderContextEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShaderContextEntity>::GetInstance();
}

void HGShaderContextEntity::Bind(HGDrawContext*, uint32_t, uint32_t) {}
void HGShaderContextEntity::Unbind() {}
void HGShaderContextEntity::PrepareDraw(HGDrawContext*) {}

KSRF::KSRuntimeClass* HGShaderSetEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShaderSetEntitySeed>::GetInstance();
}

HGEntity* HGShaderSetEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGShaderSetEntity>(system, handle, *this);
}

void HGShaderSetEntitySeed::SetVertexDeclaration(int32_t stage, uint32_t handle) {
  stages_[CheckedStage(stage)].declaration = handle;
}
uint32_t HGShaderSetEntitySeed::GetVertexDeclaration(int32_t stage) const {
  return stages_[CheckedStage(stage)].declaration;
}
void HGShaderSetEntitySeed::SetVertexShader(int32_t stage, uint32_t handle) {
  stages_[CheckedStage(stage)].vertexShader = handle;
}
uint32_t HGShaderSetEntitySeed::GetVertexShader(int32_t stage) const {
  return stages_[CheckedStage(stage)].vertexShader;
}
void HGShaderSetEntitySeed::SetFragmentShader(int32_t stage, uint32_t handle) {
  stages_[CheckedStage(stage)].fragmentShader = handle;
}
uint32_t HGShaderSetEntitySeed::GetFragmentShader(int32_t stage) const {
  return stages_[CheckedStage(stage)].fragmentShader;
}
void HGShaderSetEntitySeed::SetPermutation(int32_t stage, uint32_t declaration, uint32_t vertexShader,
                                           uint32_t fragmentShader) {
  SetVertexDeclaration(stage, declaration);
  SetVertexShader(stage, vertexShader);
  SetFragmentShader(stage, fragmentShader);
}

HGShaderSetEntity::HGShaderSetEntity(HGSystem* system, uint32_t handle, const HGShaderSetEntitySeed& seed)
    : HGEntity(system, handle) {
  const uint32_t context = seed.GetShaderContext();
  context_ = Take(context, HGFindEntity<HGShaderContextEntity>(system, context) != nullptr);
  for (int32_t stage = 0; stage < kHGDrawStageCount; ++stage) {
    const uint32_t declaration = seed.GetVertexDeclaration(stage);
    const uint32_t vertexShader = seed.GetVertexShader(stage);
    const uint32_t fragmentShader = seed.GetFragmentShader(stage);
    stages_[stage].declaration =
        Take(declaration, HGFindEntity<HGVertexDeclarationEntity>(system, declaration) != nullptr);
    stages_[stage].vertexShader =
        Take(vertexShader, HGFindEntity<HGVertexShaderEntity>(system, vertexShader) != nullptr);
    stages_[stage].fragmentShader =
        Take(fragmentShader, HGFindEntity<HGFragmentShaderEntity>(system, fragmentShader) != nullptr);
  }
}

uint32_t HGShaderSetEntity::Take(uint32_t handle, bool matches) {
  if (!matches) return 0;
  GetSystem()->AddReference(handle);
  return handle;
}

HGShaderSetEntity::~HGShaderSetEntity() {
  HGSystem* system = GetSystem();
  if (context_) system->ReleaseReference(context_);
  for (const HGShaderStage& stage : stages_)
    for (uint32_t held : {stage.declaration, stage.vertexShader, stage.fragmentShader})
      if (held) system->ReleaseReference(held);
}

KSRF::KSRuntimeClass* HGShaderSetEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShaderSetEntity>::GetInstance();
}

uint32_t HGShaderSetEntity::GetVertexDeclaration(int32_t stage, int32_t) const {
  return stages_[CheckedStage(stage)].declaration;
}
uint32_t HGShaderSetEntity::GetVertexShader(int32_t stage) const { return stages_[CheckedStage(stage)].vertexShader; }
uint32_t HGShaderSetEntity::GetFragmentShader(int32_t stage) const {
  return stages_[CheckedStage(stage)].fragmentShader;
}

void HGShaderSetEntity::GetPermutation(int32_t stage, uint32_t* context, uint32_t* vertexShader,
                                       uint32_t* fragmentShader, uint32_t* declaration, int32_t variant) const {
  *context = GetShaderContext();
  *vertexShader = GetVertexShader(stage);
  *fragmentShader = GetFragmentShader(stage);
  *declaration = GetVertexDeclaration(stage, variant);
}

KSRF::KSRuntimeClass* HGConstantBufferEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGConstantBufferEntitySeed>::GetInstance();
}
HGEntity* HGConstantBufferEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGConstantBufferEntity>(system, handle, *this);
}

KSRF::KSRuntimeClass* HGConstantBufferEntitySeed_KSConstantBuffer::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGConstantBufferEntitySeed_KSConstantBuffer>::GetInstance();
}
HGEntity* HGConstantBufferEntitySeed_KSConstantBuffer::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGConstantBufferEntity>(system, handle, *this);
}
void HGConstantBufferEntitySeed_KSConstantBuffer::ReleaseDeviceReferences() const {
  if (buffer) buffer->Unref();
}

KSRF::KSRuntimeClass* HGShaderConstantEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShaderConstantEntitySeed>::GetInstance();
}
HGEntity* HGShaderConstantEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGShaderConstantEntity>(system, handle);
}

KSRF::KSRuntimeClass* HGShaderContextEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShaderContextEntitySeed>::GetInstance();
}
HGEntity* HGShaderContextEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGShaderContextEntity>(system, handle);
}

uint32_t CreateShaderContextEntity(HGSystem* system) { return HGRecordCreate<HGShaderContextEntitySeed>(system, {}); }

uint32_t CreateShaderSetEntity(HGSystem* system, const HGShaderSetEntitySeed& seed) {
  return HGRecordCreate<HGShaderSetEntitySeed>(system, {}, seed);
}

uint32_t CreateConstantBufferEntity(HGSystem* system, int32_t size) {
  return HGRecordCreate<HGConstantBufferEntitySeed>(system, {}, size);
}

uint32_t CreateShaderConstantEntity(HGSystem* system) { return HGRecordCreate<HGShaderConstantEntitySeed>(system, {}); }

} // namespace KSHG
