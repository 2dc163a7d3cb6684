#pragma once
// The shader constants whose values come from the draw-parameter banks and
// the post-process settings: directional light, fog, light scattering, the
// effect scattering block and the colour-correction matrix. Each class keeps
// its family's register counts and adds the writers that turn bank rows and
// per-draw selections into registers of the draw context.
//
// Contract: render thread or the command worker that owns the draw context;
// the writers keep no state of their own. The fog and scattering writers
// remember the last single id they wrote in the draw context's
// shader-constant cache (first and second 32-bit values), which the draw
// context fills with 0xFE bytes whenever what was uploaded may be stale, so
// consecutive draws under the same fog or scattering write nothing. A bank
// table, bank or row that is missing gives the banks' neutral values.
#include <cstdint>

#include "engine/math/KSMatrix44.h"
#include "game/render/DrawParamManEntity.h"
#include "game/render/PyrnShaderConstantEntity.h"

namespace KSHG {
class HGDrawContext;
}

namespace NS_PYRN {

// A draw-parameter id: negative for none; bits 8 to 14 the area slot, the
// low byte the row.
inline int32_t DrawParamAreaSlot(int16_t id) { return id < 0 ? -1 : (id >> 8) & 0x7F; }

// One of a draw's light, fog and scattering selections: the current id, the
// target id and how far the blend has gone (0 current, 1 target).
struct DrawParamSelection {
  int16_t current = -1;
  int16_t target = -1;
  float weight = 0.0f;
};

// Byte offsets of the remembered ids in the draw context's cache.
constexpr size_t kLastFogIdOffset = 0;
constexpr size_t kLastScatteringIdOffset = 4;

// The bank of kind for the id's area slot, else the common slot's; the
// second light bank finally falls back to the common light bank.
const LightBankEntity* FindLightBank(const DrawParamManEntity* table, int16_t id, bool secondBank);
const FogBankEntity* FindFogBank(const DrawParamManEntity* table, int16_t id);
const LightScatteringBankEntity* FindScatteringBank(const DrawParamManEntity* table, int16_t id);

class ShaderConstant_DirLightEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_DirLightEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
  // Pixel c1 to c8 from the light bank (kind 5), scaled by s.
  void WriteLight(KSHG::HGDrawContext& context, const DrawParamManEntity* table, const DrawParamSelection& light,
                  float scale) const;
  // The same from the second light bank (kind 6), with vector 10 in c6.
  void WriteLightSecondBank(KSHG::HGDrawContext& context, const DrawParamManEntity* table,
                            const DrawParamSelection& light, float scale) const;

private:
  void Write(KSHG::HGDrawContext& context, const DrawParamManEntity* table, const DrawParamSelection& light,
             float scale, bool secondBank) const;
};

class ShaderConstant_FogEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_FogEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
  // Vertex c7 and pixel c12. A single id equal to the remembered one writes
  // nothing; a blend always writes and leaves the memory alone.
  void WriteFog(KSHG::HGDrawContext& context, const DrawParamManEntity* table, const DrawParamSelection& fog) const;
};

class ShaderConstant_LightScatteringEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_LightScatteringEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
  // The eight block vectors to vertex c8 to c15 and pixel c13 to c20, with
  // the fog writer's single-id rule.
  void WriteScattering(KSHG::HGDrawContext& context, const DrawParamManEntity* table,
                       const DrawParamSelection& scattering) const;
};

class ShaderConstant_SfxEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_SfxEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
  // Vertex c22 to c29 from the row of the bank the handle names (a handle
  // that names no scattering bank reads as a missing bank).
  void WriteScattering(KSHG::HGDrawContext& context, uint32_t bank, int32_t id) const;
  void WriteNeutralScattering(KSHG::HGDrawContext& context) const;
};

class ShaderConstant_DofParamEntity final : public PyrnShaderConstantEntity {
public:
  ShaderConstant_DofParamEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
  // Pixel c62 to c65: the transposed colour-correction matrix of brightness
  // and saturation P and contrast and hue angle (degrees) Q.
  void WriteColorMatrix(KSHG::HGDrawContext& context, const KSMT::KS_VECTOR4AL& brightness,
                        const KSMT::KS_VECTOR4AL& contrast) const;
};

// scale(P) x contrast(Q) about 0.5 x saturation(P.w) x hue rotation(Q.w).
KSMT::KS_MATRIX44 MakeColorCorrectionMatrix(const KSMT::KS_VECTOR4AL& brightness, const KSMT::KS_VECTOR4AL& contrast);

using ShaderConstant_DirLightEntitySeed = PyrnShaderConstantClassSeed<ShaderConstant_DirLightEntity>;
using ShaderConstant_FogEntitySeed = PyrnShaderConstantClassSeed<ShaderConstant_FogEntity>;
using ShaderConstant_LightScatteringEntitySeed = PyrnShaderConstantClassSeed<ShaderConstant_LightScatteringEntity>;
using ShaderConstant_SfxEntitySeed = PyrnShaderConstantClassSeed<ShaderConstant_SfxEntity>;
using ShaderConstant_DofParamEntitySeed = PyrnShaderConstantClassSeed<ShaderConstant_DofParamEntity>;

} // namespace NS_PYRN
