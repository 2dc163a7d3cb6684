// This file implements the shader manager's render-side entity and its
// eight table commands.
#include "game/render/ShaderManEntity.h"

#include <tuple>

#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/system/HGPayload.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(NS_PYRN::ShaderManEntity, "ShaderManEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderManEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(NS_PYRN::ShaderManEntitySeed, "ShaderManEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderManEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {
using ShaderManSetPayload = HGPayloadLayout<HGField<uint32_t, 4>, HGField<int32_t, 4>>;
using ShaderManClearPayload = HGPayloadLayout<HGField<int32_t, 4>>;
template <> struct HGCommandPayload<NS_PYRN::kShaderManCommandSetShaderSet> : ShaderManSetPayload {};
template <> struct HGCommandPayload<NS_PYRN::kShaderManCommandReleaseShaderSet> : ShaderManClearPayload {};
template <> struct HGCommandPayload<NS_PYRN::kShaderManCommandSetShaderConstant> : ShaderManSetPayload {};
template <> struct HGCommandPayload<NS_PYRN::kShaderManCommandReleaseShaderConstant> : ShaderManClearPayload {};
template <> struct HGCommandPayload<NS_PYRN::kShaderManCommandSetShaderContext> : ShaderManSetPayload {};
template <> struct HGCommandPayload<NS_PYRN::kShaderManCommandReleaseShaderContext> : ShaderManClearPayload {};
template <> struct HGCommandPayload<NS_PYRN::kShaderManCommandSetComputeShader> : ShaderManSetPayload {};
template <> struct HGCommandPayload<NS_PYRN::kShaderManCommandReleaseComputeShader> : ShaderManClearPayload {};
} // namespace KSHG

namespace NS_PYRN {

namespace {

template <int32_t N> bool InRange(int32_t index) { return index >= 0 && index < N; }

template <class T, int32_t N> T* Entry(T* const (&table)[N], int32_t index) {
  return InRange<N>(index) ? table[index] : nullptr;
}

} // namespace

KSRF::KSRuntimeClass* ShaderManEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderManEntity>::GetInstance();
}

template <class T, int32_t N> bool ShaderManEntity::SetOwned(T* (&table)[N], KSHG::HGCommandBuffer& reader) {
  KSHG::ShaderManSetPayload::Values values;
  if (!KSHG::ShaderManSetPayload::Read(reader, values)) return true;
  const auto [handle, index] = values;
  if (!InRange<N>(index)) return true;
  T* entity = KSHG::HGFindEntity<T>(GetSystem(), handle);
  // The entry owns a reference: one it held already would otherwise be lost.
  if (table[index] && table[index] != entity) table[index]->Release();
  table[index] = entity;
  return true;
}

template <class T, int32_t N> bool ShaderManEntity::ReleaseOwned(T* (&table)[N], KSHG::HGCommandBuffer& reader) {
  KSHG::ShaderManClearPayload::Values values;
  if (!KSHG::ShaderManClearPayload::Read(reader, values)) return true;
  const int32_t index = std::get<0>(values);
  if (!InRange<N>(index)) return true;
  if (T* entity = table[index]) {
    table[index] = nullptr;
    entity->Release();
  }
  return true;
}

bool ShaderManEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  switch (kind) {
  case kShaderManCommandSetShaderSet:
    return SetOwned(sets_, reader);
  case kShaderManCommandReleaseShaderSet:
    return ReleaseOwned(sets_, reader);
  case kShaderManCommandSetShaderConstant:
    return SetOwned(constants_, reader);
  case kShaderManCommandReleaseShaderConstant:
    return ReleaseOwned(constants_, reader);
  case kShaderManCommandSetShaderContext:
    return SetOwned(contexts_, reader);
  case kShaderManCommandReleaseShaderContext:
    return ReleaseOwned(contexts_, reader);
  case kShaderManCommandSetComputeShader: {
    KSHG::ShaderManSetPayload::Values values;
    if (KSHG::ShaderManSetPayload::Read(reader, values)) {
      const auto [handle, slot] = values;
      if (InRange<kComputeProgramSlotCount>(slot)) computeShaders_[slot] = handle;
    }
    return true;
  }
  case kShaderManCommandReleaseComputeShader: {
    // The capsule owns the entity: the entry only forgets it.
    KSHG::ShaderManClearPayload::Values values;
    if (KSHG::ShaderManClearPayload::Read(reader, values)) {
      const int32_t slot = std::get<0>(values);
      if (InRange<kComputeProgramSlotCount>(slot)) computeShaders_[slot] = 0;
    }
    return true;
  }
  default:
    return false;
  }
}

KSHG::HGShaderSetEntity* ShaderManEntity::GetShaderSet(int32_t setIndex) const { return Entry(sets_, setIndex); }
KSHG::HGShaderConstantEntity* ShaderManEntity::GetShaderConstant(int32_t slot) const { return Entry(constants_, slot); }
KSHG::HGShaderContextEntity* ShaderManEntity::GetShaderContext(int32_t slot) const { return Entry(contexts_, slot); }

KSHG::HGComputeShaderEntity* ShaderManEntity::GetComputeShader(int32_t slot) const {
  if (!InRange<kComputeProgramSlotCount>(slot) || !computeShaders_[slot]) return nullptr;
  return KSHG::HGFindEntity<KSHG::HGComputeShaderEntity>(GetSystem(), computeShaders_[slot]);
}

KSRF::KSRuntimeClass* ShaderManEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderManEntitySeed>::GetInstance();
}
KSHG::HGEntity* ShaderManEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<ShaderManEntity>(system, handle);
}

} // namespace NS_PYRN
