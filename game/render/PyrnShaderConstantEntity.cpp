// This file implements the shader constant entities: the per-frame command,
// the register counts of every family and their runtime classes.
#include "game/render/PyrnShaderConstantEntity.h"

#include <iterator>

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/system/HGPayload.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSHG {
template <> struct HGCommandPayload<NS_PYRN::kPyrnCommandShaderConstantUpdate> : HGPayloadLayout<> {};
} // namespace KSHG

namespace NS_PYRN {

namespace {

// The register ends each family's constants declare, vertex then pixel, in
// the order its constructor applies them (an end is the last register of a
// constant plus one).
struct DeclaredEnds {
  const uint16_t* vertex;
  int32_t vertexCount;
  const uint16_t* pixel;
  int32_t pixelCount;
};

template <int32_t Slot> struct FamilyEnds;

#define PYRN_ENDS(S, V, P)                                                                                             \
  template <> struct FamilyEnds<S> {                                                                                   \
    static constexpr uint16_t vertex[] = {0, V};                                                                       \
    static constexpr uint16_t pixel[] = {0, P};                                                                        \
  };
#define PYRN_LIST(...) __VA_ARGS__

PYRN_ENDS(1, PYRN_LIST(4, 11), )
PYRN_ENDS(2, PYRN_LIST(4, 11, 14), )
PYRN_ENDS(3, PYRN_LIST(4, 31, 5), 1)
PYRN_ENDS(4, PYRN_LIST(4, 12, 16), 67)
PYRN_ENDS(5, 5, )
PYRN_ENDS(6, 142, )
PYRN_ENDS(7, PYRN_LIST(142, 256, 27), 10)
PYRN_ENDS(12, , PYRN_LIST(96, 100, 82))
PYRN_ENDS(13, PYRN_LIST(21, 22, 24, 25, 23),
          PYRN_LIST(25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 62, 63, 68, 69, 70, 71, 72, 76))
PYRN_ENDS(15, , 36)
PYRN_ENDS(17, , 75)

#undef PYRN_LIST
#undef PYRN_ENDS

// The leading 0 of each list keeps an empty list a valid array; raising to 0
// changes nothing.
template <int32_t Slot> DeclaredEnds EndsOf() {
  using E = FamilyEnds<Slot>;
  return {E::vertex, static_cast<int32_t>(std::size(E::vertex)), E::pixel, static_cast<int32_t>(std::size(E::pixel))};
}

} // namespace

void RecordShaderConstantUpdate(KSHG::HGCommandBuffer& buffer, uint32_t handle) {
  KSHG::HGRecordCommand<kPyrnCommandShaderConstantUpdate>(buffer, handle);
}

KSRF::KSRuntimeClass* PyrnShaderConstantEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderConstantEntity>::GetInstance();
}

bool PyrnShaderConstantEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  if (kind != kPyrnCommandShaderConstantUpdate) return HGShaderConstantEntity::ExecuteCustomCommand(kind, reader);
  UpdateFrame();
  return true;
}

void PyrnShaderConstantEntity::DeclareRegisterEnds(const uint16_t* vertexEnds, int32_t vertexCount,
                                                   const uint16_t* pixelEnds, int32_t pixelCount) {
  for (int32_t i = 0; i < vertexCount; ++i)
    RaiseRegisterCounts(vertexEnds[i], 0);
  for (int32_t i = 0; i < pixelCount; ++i)
    RaiseRegisterCounts(0, pixelEnds[i]);
}

KSRF::KSRuntimeClass* PyrnShaderConstantEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderConstantEntitySeed>::GetInstance();
}

template <int32_t Slot>
PyrnShaderConstantFamily<Slot>::PyrnShaderConstantFamily(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  const DeclaredEnds ends = EndsOf<Slot>();
  DeclareRegisterEnds(ends.vertex, ends.vertexCount, ends.pixel, ends.pixelCount);
}

template <int32_t Slot> KSRF::KSRuntimeClass* PyrnShaderConstantFamily<Slot>::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderConstantFamily>::GetInstance();
}

template <int32_t Slot>
int32_t PyrnShaderConstantFamily<Slot>::GetStartRegister() const requires(Slot == 4 || Slot == 6 || Slot == 7) {
  // The world-view-clip matrix sits in c0 to c3; model matrices start at c28.
  return Slot == 4 ? 0 : 28;
}

template <int32_t Slot> KSRF::KSRuntimeClass* PyrnShaderConstantFamilySeed<Slot>::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnShaderConstantFamilySeed>::GetInstance();
}

template <int32_t Slot>
KSHG::HGEntity* PyrnShaderConstantFamilySeed<Slot>::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnShaderConstantFamily<Slot>>(system, handle);
}

template <int32_t Slot> uint32_t CreatePyrnShaderConstantEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<PyrnShaderConstantFamilySeed<Slot>>(system, {});
}

#define PYRN_SHADER_CONSTANT_INSTANTIATE(S)                                                                            \
  template class PyrnShaderConstantFamily<S>;                                                                          \
  template class PyrnShaderConstantFamilySeed<S>;                                                                      \
  template uint32_t CreatePyrnShaderConstantEntity<S>(KSHG::HGSystem*);
PYRN_SHADER_CONSTANT_SLOTS(PYRN_SHADER_CONSTANT_INSTANTIATE)
#undef PYRN_SHADER_CONSTANT_INSTANTIATE

} // namespace NS_PYRN

KS_RUNTIME_CLASS(NS_PYRN::PyrnShaderConstantEntity, "PyrnShaderConstantEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnShaderConstantEntity, KSHG::HGShaderConstantEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnShaderConstantEntitySeed, "PyrnShaderConstantEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnShaderConstantEntitySeed, KSHG::HGShaderConstantEntitySeed);

#define PYRN_SHADER_CONSTANT_CLASS(Name)                                                                               \
  KS_RUNTIME_CLASS(NS_PYRN::Name, #Name);                                                                              \
  KS_RUNTIME_CLASS_BASE(NS_PYRN::Name, NS_PYRN::PyrnShaderConstantEntity);                                             \
  KS_RUNTIME_CLASS(NS_PYRN::Name##Seed, #Name "Seed");                                                                 \
  KS_RUNTIME_CLASS_BASE(NS_PYRN::Name##Seed, NS_PYRN::PyrnShaderConstantEntitySeed);
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_DbgFontEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_DbgPrimEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_MenuEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_WorldViewClipMtxEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_CameraMtxEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_LocalWorldMtxEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_LocalWorldMtx_WithPrevEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_PointLightEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_WaterEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_ToneMapEntity)
PYRN_SHADER_CONSTANT_CLASS(ShaderConstant_Normal2AlphaParamEntity)
#undef PYRN_SHADER_CONSTANT_CLASS
