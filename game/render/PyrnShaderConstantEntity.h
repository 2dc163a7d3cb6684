#pragma once
// The game's shader constant entities: one render-side entity per family of
// shader constants (camera and model matrices, light, fog, scattering, water,
// ghost colouring, post-process parameters, debug and menu drawing). An
// entity owns no GPU buffer; it declares how many four-float registers of
// the vertex and pixel files its family's constants reach, so that a draw
// using them uploads enough, and it takes the per-frame update command
// (0x8032) that the shader manager records for per-frame slots. The values
// themselves are written per draw by the shader contexts and the constant
// writers. Builds on the engine's shader-constant entity.
//
// Contract: made on the render thread from a seed and never changed after
// construction; render thread only.
#include <cstdint>

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSHG {
class HGCommandBuffer;
} // namespace KSHG

namespace NS_PYRN {

// The per-frame update of a constant entity; no payload.
constexpr uint32_t kPyrnCommandShaderConstantUpdate = 0x8032;

// Main thread: records the per-frame update for the entity.
void RecordShaderConstantUpdate(KSHG::HGCommandBuffer& buffer, uint32_t handle);

class PyrnShaderConstantEntity : public KSHG::HGShaderConstantEntity {
public:
  using HGShaderConstantEntity::HGShaderConstantEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Takes 0x8032 (calls UpdateFrame); other kinds go on to the generic
  // dispatch.
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  void Apply() override {}
  virtual void UpdateFrame() = 0;

protected:
  // Raises the counts once per declared register end, in order.
  void DeclareRegisterEnds(const uint16_t* vertexEnds, int32_t vertexCount, const uint16_t* pixelEnds,
                           int32_t pixelCount);
};

// The family's classes without writers or state differ only in the
// registers their constants reach, so one template keyed by the constant
// slot the shader manager publishes the class under serves them; the
// classes' names are the aliases below. The light, fog, scattering, effect,
// post-process and ghost classes have files of their own.
template <int32_t Slot> class PyrnShaderConstantFamily final : public PyrnShaderConstantEntity {
public:
  PyrnShaderConstantFamily(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Apply() override {}
  void UpdateFrame() override {}
  // The matrix families: the first vertex register their matrices go to.
  int32_t GetStartRegister() const requires(Slot == 4 || Slot == 6 || Slot == 7);
};

// No payload: a seed is its class alone.
class PyrnShaderConstantEntitySeed : public KSHG::HGShaderConstantEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override = 0;
};

template <int32_t Slot> class PyrnShaderConstantFamilySeed final : public PyrnShaderConstantEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
};

using ShaderConstant_DbgFontEntity = PyrnShaderConstantFamily<1>;
using ShaderConstant_DbgPrimEntity = PyrnShaderConstantFamily<2>;
using ShaderConstant_MenuEntity = PyrnShaderConstantFamily<3>;
using ShaderConstant_WorldViewClipMtxEntity = PyrnShaderConstantFamily<4>;
using ShaderConstant_CameraMtxEntity = PyrnShaderConstantFamily<5>;
using ShaderConstant_LocalWorldMtxEntity = PyrnShaderConstantFamily<6>;
using ShaderConstant_LocalWorldMtx_WithPrevEntity = PyrnShaderConstantFamily<7>;
using ShaderConstant_PointLightEntity = PyrnShaderConstantFamily<12>;
using ShaderConstant_WaterEntity = PyrnShaderConstantFamily<13>;
using ShaderConstant_ToneMapEntity = PyrnShaderConstantFamily<15>;
using ShaderConstant_Normal2AlphaParamEntity = PyrnShaderConstantFamily<17>;

using ShaderConstant_DbgFontEntitySeed = PyrnShaderConstantFamilySeed<1>;
using ShaderConstant_DbgPrimEntitySeed = PyrnShaderConstantFamilySeed<2>;
using ShaderConstant_MenuEntitySeed = PyrnShaderConstantFamilySeed<3>;
using ShaderConstant_WorldViewClipMtxEntitySeed = PyrnShaderConstantFamilySeed<4>;
using ShaderConstant_CameraMtxEntitySeed = PyrnShaderConstantFamilySeed<5>;
using ShaderConstant_LocalWorldMtxEntitySeed = PyrnShaderConstantFamilySeed<6>;
using ShaderConstant_LocalWorldMtx_WithPrevEntitySeed = PyrnShaderConstantFamilySeed<7>;
using ShaderConstant_PointLightEntitySeed = PyrnShaderConstantFamilySeed<12>;
using ShaderConstant_WaterEntitySeed = PyrnShaderConstantFamilySeed<13>;
using ShaderConstant_ToneMapEntitySeed = PyrnShaderConstantFamilySeed<15>;
using ShaderConstant_Normal2AlphaParamEntitySeed = PyrnShaderConstantFamilySeed<17>;

// The seed of a family class with a file of its own.
template <class Entity> class PyrnShaderConstantClassSeed final : public PyrnShaderConstantEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<Entity>(system, handle);
  }
};

template <class Entity> KSRF::KSRuntimeClass* PyrnShaderConstantClassSeed<Entity>::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderConstantClassSeed>::GetInstance();
}

// Main thread: records the creation of the family member of the slot.
template <int32_t Slot> uint32_t CreatePyrnShaderConstantEntity(KSHG::HGSystem* system);
// The slots of the classes with files of their own, defined there.
template <> uint32_t CreatePyrnShaderConstantEntity<8>(KSHG::HGSystem* system);
template <> uint32_t CreatePyrnShaderConstantEntity<10>(KSHG::HGSystem* system);
template <> uint32_t CreatePyrnShaderConstantEntity<11>(KSHG::HGSystem* system);
template <> uint32_t CreatePyrnShaderConstantEntity<16>(KSHG::HGSystem* system);
template <> uint32_t CreatePyrnShaderConstantEntity<18>(KSHG::HGSystem* system);
template <> uint32_t CreatePyrnShaderConstantEntity<25>(KSHG::HGSystem* system);

#define PYRN_SHADER_CONSTANT_SLOTS(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(12) X(13) X(15) X(17)
#define PYRN_SHADER_CONSTANT_EXTERN(S)                                                                                 \
  extern template class PyrnShaderConstantFamily<S>;                                                                   \
  extern template class PyrnShaderConstantFamilySeed<S>;                                                               \
  extern template uint32_t CreatePyrnShaderConstantEntity<S>(KSHG::HGSystem*);
PYRN_SHADER_CONSTANT_SLOTS(PYRN_SHADER_CONSTANT_EXTERN)
#undef PYRN_SHADER_CONSTANT_EXTERN

} // namespace NS_PYRN
