// This file implements the gamma-ramp pass and its ramp.
#include "game/render/SetGammaRampSceneEntity.h"

#include <cmath>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(NS_PYRN::SetGammaRampSceneEntity, "SetGammaRampSceneEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::SetGammaRampSceneEntity, NS_PYRN::PyrnDrawSceneEntity);
KS_RUNTIME_CLASS(NS_PYRN::SetGammaRampSceneEntitySeed, "SetGammaRampSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::SetGammaRampSceneEntitySeed, NS_PYRN::PyrnDrawSceneEntitySeed);

namespace NS_PYRN {

namespace {

float SaneGamma(float gamma) { return std::isfinite(gamma) && gamma > 0.0f ? gamma : kDefaultGamma; }

void BuildChannel(float exponent, uint16_t* entries) {
  for (int32_t i = 0; i < 256; ++i) {
    float v = std::pow(static_cast<float>(i) / 255.0f, exponent);
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    entries[i] = static_cast<uint16_t>(static_cast<uint32_t>(v * 65535.0f + 0.5f) & 0xFF00u);
  }
}

} // namespace

void BuildGammaRamp(const GammaValues& values, KSGR::KSGammaRamp* ramp) {
  uint16_t* channels[3] = {ramp->red, ramp->green, ramp->blue};
  for (int32_t c = 0; c < 3; ++c) {
    ramp->scale[c] = SaneGamma(values.source[c]) / SaneGamma(values.display[c]);
    BuildChannel(ramp->scale[c], channels[c]);
  }
}

SetGammaRampSceneEntity::SetGammaRampSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t groupMask,
                                                 uint32_t environment)
    : PyrnDrawSceneEntity(system, handle, kGammaRampStageMask, groupMask, environment) {}

KSRF::KSRuntimeClass* SetGammaRampSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<SetGammaRampSceneEntity>::GetInstance();
}

bool SetGammaRampSceneEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  if (kind != kPyrnCommandSetGammaValues) return PyrnDrawSceneEntity::ExecuteCustomCommand(kind, reader);
  float read[6] = {};
  if (!reader.Read(read, 4)) return true;
  float* stored[6] = {&values_.source[0],  &values_.source[1],  &values_.source[2],
                      &values_.display[0], &values_.display[1], &values_.display[2]};
  for (int32_t i = 0; i < 6; ++i) {
    const float value = SaneGamma(read[i]);
    if (value != *stored[i]) dirty_ = true;
    *stored[i] = value;
  }
  return true;
}

void SetGammaRampSceneEntity::Collect(KSHG::HGDrawEntitySelector& selector) {
  selector.ResetCulling();
  KSHG::MatchDrawEntitySelectors(selector, this, 0);
}

void SetGammaRampSceneEntity::Draw(KSHG::HGDrawContext& context, uint64_t) {
  if ((GetDrawStageMask() & context.GetDrawStageBit()) == 0 || !dirty_) return;
  KSGR::KSGammaRamp ramp;
  BuildGammaRamp(values_, &ramp);
  if (KSGR::KSDrawContext* device = context.GetDeviceContext()) device->SetGammaRamp(&ramp);
  ++builds_;
  dirty_ = false;
}

KSRF::KSRuntimeClass* SetGammaRampSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<SetGammaRampSceneEntitySeed>::GetInstance();
}

KSHG::HGEntity* SetGammaRampSceneEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<SetGammaRampSceneEntity>(system, handle, groupMask, environment);
}

void RecordSetGammaValues(KSHG::HGCommandBuffer& buffer, uint32_t handle, const GammaValues& values) {
  buffer.BeginCommand(kPyrnCommandSetGammaValues, handle);
  buffer.Write(values, 4);
  buffer.EndCommand();
}

} // namespace NS_PYRN
