// This file implements the deferred-lighting, glow and wind shader
// constants: their register counts, the wind writer and their seeds.
#include "game/render/PyrnPassShaderConstantEntity.h"

#include <cstring>
#include <iterator>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace NS_PYRN {

namespace {

// Register ends (last register + 1) in the order the constructors raise
// them: the deferred-lighting writers read PS c3-c10, c26, c30-c32 and
// c34-c39; the glow writers PS c83, c84, c88, c89 and c91; wind VS c6.
constexpr uint16_t kDeferredLightingPixelEnds[] = {4, 5, 6, 7, 8, 9, 10, 11, 27, 31, 32, 33, 35, 36, 37, 38, 39, 40};
constexpr uint16_t kGlowPixelEnds[] = {84, 85, 89, 90, 92};
constexpr uint16_t kWindVertexEnds[] = {7};

constexpr int32_t Count(const auto& list) { return static_cast<int32_t>(std::size(list)); }

} // namespace

ShaderConstant_DeferredLightingEntity::ShaderConstant_DeferredLightingEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(nullptr, 0, kDeferredLightingPixelEnds, Count(kDeferredLightingPixelEnds));
}

ShaderConstant_GlowEntity::ShaderConstant_GlowEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(nullptr, 0, kGlowPixelEnds, Count(kGlowPixelEnds));
}

ShaderConstant_WindParamEntity::ShaderConstant_WindParamEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(kWindVertexEnds, Count(kWindVertexEnds), nullptr, 0);
}

void ShaderConstant_WindParamEntity::WriteWind(KSHG::HGDrawContext* context, const PyrnMaterialWind& material) const {
  std::memcpy(context->GetConstantStaging().vertexBank[6], material.values, sizeof material.values);
}

#define PYRN_PASS_CONSTANT_FUNCTIONS(Name)                                                                             \
  KSRF::KSRuntimeClass* Name::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<Name>::GetInstance(); }        \
  KSRF::KSRuntimeClass* Name##Seed::GetRuntimeClass() const {                                                          \
    return KSRF::KSRuntimeClassImpl<Name##Seed>::GetInstance();                                                        \
  }                                                                                                                    \
  KSHG::HGEntity* Name##Seed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {                            \
    return KSHG::HGNewEntity<Name>(system, handle);                                                                    \
  }                                                                                                                    \
  uint32_t Create##Name(KSHG::HGSystem* system) { return KSHG::HGRecordCreate<Name##Seed>(system, {}); }
PYRN_PASS_CONSTANT_FUNCTIONS(ShaderConstant_DeferredLightingEntity)
PYRN_PASS_CONSTANT_FUNCTIONS(ShaderConstant_GlowEntity)
PYRN_PASS_CONSTANT_FUNCTIONS(ShaderConstant_WindParamEntity)
#undef PYRN_PASS_CONSTANT_FUNCTIONS

} // namespace NS_PYRN

#define PYRN_PASS_CONSTANT_CLASS(Name)                                                                                 \
  KS_RUNTIME_CLASS(NS_PYRN::Name, #Name);                                                                              \
  KS_RUNTIME_CLASS_BASE(NS_PYRN::Name, NS_PYRN::PyrnShaderConstantEntity);                                             \
  KS_RUNTIME_CLASS(NS_PYRN::Name##Seed, #Name "Seed");                                                                 \
  KS_RUNTIME_CLASS_BASE(NS_PYRN::Name##Seed, NS_PYRN::PyrnShaderConstantEntitySeed);
PYRN_PASS_CONSTANT_CLASS(ShaderConstant_DeferredLightingEntity)
PYRN_PASS_CONSTANT_CLASS(ShaderConstant_GlowEntity)
PYRN_PASS_CONSTANT_CLASS(ShaderConstant_WindParamEntity)
#undef PYRN_PASS_CONSTANT_CLASS
