#pragma once
// The shader constants of three effects that hold no values of their own:
// deferred lighting, glow and wind. Each only declares the vertex and pixel
// registers its shaders read, so that a shader context holding it widens
// the upload; the values come from the context writers and, for wind, from
// the writer below. Builds on the game's shader-constant entity.
//
// Contract: made on the render thread from a seed with no payload; never
// changed after construction.
#include <cstdint>

#include "game/render/PyrnShaderConstantEntity.h"

namespace KSHG {
class HGDrawContext;
class HGSystem;
} // namespace KSHG

namespace NS_PYRN {

// The wind values of a mesh material, in the material's order.
struct PyrnMaterialWind {
  bool enabled = false;
  float values[4] = {};
};

class ShaderConstant_DeferredLightingEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_DeferredLightingEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
};

class ShaderConstant_GlowEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_GlowEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
};

class ShaderConstant_WindParamEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_WindParamEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
  // VS c6 = the material's four wind values.
  void WriteWind(KSHG::HGDrawContext* context, const PyrnMaterialWind& material) const;
};

#define PYRN_PASS_CONSTANT_SEED(Name)                                                                                  \
  class Name##Seed final : public PyrnShaderConstantEntitySeed {                                                       \
  public:                                                                                                              \
    KSRF::KSRuntimeClass* GetRuntimeClass() const override;                                                            \
    KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;                              \
  };
PYRN_PASS_CONSTANT_SEED(ShaderConstant_DeferredLightingEntity)
PYRN_PASS_CONSTANT_SEED(ShaderConstant_GlowEntity)
PYRN_PASS_CONSTANT_SEED(ShaderConstant_WindParamEntity)
#undef PYRN_PASS_CONSTANT_SEED

// Main thread: record the creation and return the handle.
uint32_t CreateShaderConstant_DeferredLightingEntity(KSHG::HGSystem* system);
uint32_t CreateShaderConstant_GlowEntity(KSHG::HGSystem* system);
uint32_t CreateShaderConstant_WindParamEntity(KSHG::HGSystem* system);

} // namespace NS_PYRN
