// This file implements the ghost-look constants: the slot command, the two
// selectors and the ghost colour and ghost light writers.
#include "game/render/PyrnGhostParamEntity.h"

#include <cmath>
#include <iterator>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/system/HGPayload.h"
#include "game/render/PyrnConstantRegisters.h"

namespace KSHG {
template <>
struct HGCommandPayload<NS_PYRN::kPyrnCommandSetGhostSlot>
    : HGPayloadLayout<HGField<int32_t, 4>, HGAddressField<const NS_PYRN::GhostParamBlock*>> {};
} // namespace KSHG

KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_GhostParamEntity, "ShaderConstant_GhostParamEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_GhostParamEntity, NS_PYRN::PyrnShaderConstantEntity);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_GhostParamEntitySeed, "ShaderConstant_GhostParamEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_GhostParamEntitySeed, NS_PYRN::PyrnShaderConstantEntitySeed);

namespace NS_PYRN {

namespace {

using KSMT::KS_VECTOR4AL;

constexpr uint16_t kGhostPixelEnds[] = {37, 38, 39, 77, 78};
constexpr uint32_t kEdgeColorRegister = 36;
constexpr uint32_t kTexColorRegister = 37;
constexpr uint32_t kGhostControlRegister = 38;
constexpr uint32_t kGhostLightPositionRegister = 76;
constexpr uint32_t kGhostLightColorRegister = 77;

constexpr float kPi = 3.14159265358979f;
constexpr float kPulseCycle = 2.5f;
struct PulseSegment {
  float duration;
  float amplitude;
};
// Ended by a zero duration.
constexpr PulseSegment kPulse[] = {{1.0f, 0.3f}, {0.4f, 0.2f}, {0.6f, 0.3f}, {0.2f, 0.1f}, {0.3f, 0.2f}, {0.0f, 0.0f}};

// Below this horizontal distance the light sits on the model; up to the
// second it is pulled in towards it.
constexpr float kGhostLightNear = 0.1f;
constexpr float kGhostLightFull = 0.5f;
constexpr float kFadeEpsilon = 0.00001f;
constexpr float kFlatFade = 100000.0f;

KS_VECTOR4AL Lerp(const KS_VECTOR4AL& from, const KS_VECTOR4AL& to, float weight) {
  return {from.x + (to.x - from.x) * weight, from.y + (to.y - from.y) * weight, from.z + (to.z - from.z) * weight,
          from.w + (to.w - from.w) * weight};
}
float Lerp(float from, float to, float weight) { return from + (to - from) * weight; }

bool Finite(const KS_VECTOR4AL& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

float FalloffAsFloat() { return static_cast<float>(PointLightFalloffMode().load(std::memory_order_relaxed)); }

} // namespace

std::atomic<int32_t>& PointLightFalloffMode() {
  static std::atomic<int32_t> mode{kDefaultPointLightFalloffMode};
  return mode;
}

float GhostLightPulse(float t) {
  if (!std::isfinite(t)) return 1.0f;
  float tau = std::fmod(t, kPulseCycle);
  if (tau < 0.0f) tau += kPulseCycle;
  for (const PulseSegment& segment : kPulse) {
    if (segment.duration == 0.0f) break;
    if (tau < segment.duration)
      return 1.0f + segment.amplitude * (0.5f - 0.5f * std::cos(2.0f * kPi * tau / segment.duration));
    tau -= segment.duration;
  }
  return 1.0f;
}

ShaderConstant_GhostParamEntity::ShaderConstant_GhostParamEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(nullptr, 0, kGhostPixelEnds, static_cast<int32_t>(std::size(kGhostPixelEnds)));
}

KSRF::KSRuntimeClass* ShaderConstant_GhostParamEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderConstant_GhostParamEntity>::GetInstance();
}

bool ShaderConstant_GhostParamEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  if (kind != kPyrnCommandSetGhostSlot) return PyrnShaderConstantEntity::ExecuteCustomCommand(kind, reader);
  KSHG::HGCommandPayload<kPyrnCommandSetGhostSlot>::Values values;
  if (!KSHG::HGCommandPayload<kPyrnCommandSetGhostSlot>::Read(reader, values)) return true;
  const auto [slot, block] = values;
  if (slot >= 0 && slot < kGhostSlotCount) slots_[slot] = block;
  return true;
}

int32_t ShaderConstant_GhostParamEntity::IsGhostDraw(int32_t characterType, int32_t phantomKind, bool iron) {
  switch (characterType) {
  case 0:
  case 8:
    return iron ? 1 : 0;
  case 1:
  case 2:
  case 3:
  case 4:
  case 10:
  case 11:
  case 12:
  case 13:
    return 1;
  default:
    return phantomKind >= 1 && phantomKind <= 3 ? 1 : 0;
  }
}

int32_t ShaderConstant_GhostParamEntity::SelectGhostSlot(int32_t characterType, int32_t vowType, int32_t playerSelector,
                                                         int32_t phantomKind, bool iron) {
  auto pick = [iron](int32_t withIron, int32_t without) { return iron ? withIron : without; };
  switch (characterType) {
  case 0:
  case 8:
  case 13:
    return pick(6, 0);
  case 1:
    return vowType == 3 ? pick(17, 16) : pick(7, 2);
  case 2:
    switch (playerSelector) {
    case 1:
    case 5:
      return pick(7, 2);
    case 4:
    case 10:
      return pick(21, 20);
    case 7:
    case 8:
    case 9:
    case 11:
      return pick(19, 18);
    default:
      return pick(8, 3);
    }
  case 3:
  case 4:
    return 4;
  case 10:
    return 5;
  case 11:
    return 1;
  case 12:
    return pick(21, 20);
  default:
    switch (phantomKind) {
    case 1:
      return 9;
    case 2:
      return 10;
    case 3:
      return 3;
    default:
      return 0;
    }
  }
}

const GhostParamBlock* ShaderConstant_GhostParamEntity::GetSlotBlock(int32_t slot) const {
  return slot >= 0 && slot < kGhostSlotCount ? slots_[slot] : nullptr;
}

const GhostParamBlock* ShaderConstant_GhostParamEntity::GetGhostParamRow(int32_t slot) const {
  const GhostParamBlock* block = GetSlotBlock(slot);
  return block && (block->flags & kGhostParamRowEnabled) ? block : nullptr;
}

void ShaderConstant_GhostParamEntity::GetGhostParamRange(int32_t k, float t, int32_t j, float& lo, float& hi) const {
  lo = hi = -1.0f;
  if (k == 0) return;
  const GhostParamBlock* rowK = GetGhostParamRow(k);
  if (t >= 1.0f || j == 0) {
    if (!rowK) return;
    lo = rowK->overrideRoughness;
    hi = rowK->overrideMetalness;
    return;
  }
  const GhostParamBlock* rowJ = GetGhostParamRow(j);
  if (!rowK || !rowJ) return;
  // As in the ghost writer, a blend factor that is not a number is 0.
  if (std::isnan(t)) t = 0.0f;
  lo = (rowK->overrideRoughness - rowJ->overrideRoughness) * t + rowJ->overrideRoughness;
  hi = (rowK->overrideMetalness - rowJ->overrideMetalness) * t + rowJ->overrideMetalness;
}

void ShaderConstant_GhostParamEntity::WriteGhost(KSHG::HGDrawContext& context, float t, int32_t i, float w, int32_t j,
                                                 const GhostPositions* positions) const {
  // A time or weight that is not a number would reach every register; such
  // a draw is taken as at time 0 and weight 0.
  if (!std::isfinite(t)) t = 0.0f;
  if (std::isnan(w)) w = 0.0f;
  const float falloff = FalloffAsFloat();
  if (i == 0) {
    WritePixelRegister(context, kEdgeColorRegister, {0.0f, 0.0f, 0.0f, w});
    WritePixelRegister(context, kTexColorRegister, {0.0f, 0.0f, 0.0f, w});
    WritePixelRegister(context, kGhostControlRegister, {0.0f, falloff, 0.0f, 0.0f});
    WriteGhostLight(context, nullptr, t, positions);
    return;
  }
  const float pulse = i == kGhostSlotTreasure ? 0.75f - 0.25f * std::cos(kPi * t) : 1.0f;
  const GhostParamBlock* blockI = GetSlotBlock(i);
  if (w >= 1.0f || j == 0) {
    if (blockI) {
      WritePixelRegister(context, kEdgeColorRegister, blockI->edgeColor);
      WritePixelRegister(context, kTexColorRegister, blockI->texColor);
      WritePixelRegister(context, kGhostControlRegister, {w >= 1.0f ? pulse : pulse * w * w, falloff, 0.0f, 0.0f});
    } else if (w < 1.0f) {
      // A fading draw of an empty slot keeps what the previous draw left.
      return;
    }
    WriteGhostLight(context, blockI, t, positions);
    return;
  }
  const GhostParamBlock* blockJ = GetSlotBlock(j);
  if (!blockI || !blockJ) return;
  WritePixelRegister(context, kEdgeColorRegister, Lerp(blockJ->edgeColor, blockI->edgeColor, w));
  WritePixelRegister(context, kTexColorRegister, Lerp(blockJ->texColor, blockI->texColor, w));
  WritePixelRegister(context, kGhostControlRegister, {pulse, falloff, 0.0f, 0.0f});
  GhostParamBlock blended = *blockJ;
  blended.lightPosOffset = Lerp(blockJ->lightPosOffset, blockI->lightPosOffset, w);
  blended.lightColor = Lerp(blockJ->lightColor, blockI->lightColor, w);
  blended.lightColorPower = Lerp(blockJ->lightColorPower, blockI->lightColorPower, w);
  blended.lightFadeStart = Lerp(blockJ->lightFadeStart, blockI->lightFadeStart, w);
  blended.lightFadeEnd = Lerp(blockJ->lightFadeEnd, blockI->lightFadeEnd, w);
  WriteGhostLight(context, &blended, t, positions);
}

void ShaderConstant_GhostParamEntity::WriteGhostLight(KSHG::HGDrawContext& context, const GhostParamBlock* block,
                                                      float t, const GhostPositions* positions) const {
  // Positions that are not finite place no light, as missing ones do.
  if (!block || !positions || !Finite(positions->viewpoint) || !Finite(positions->model)) {
    WritePixelRegister(context, kGhostLightPositionRegister, {0.0f, 0.0f, 0.0f, 1.0f});
    WritePixelRegister(context, kGhostLightColorRegister, {0.0f, 0.0f, 0.0f, 1.0f});
    return;
  }
  const KS_VECTOR4AL& eye = positions->viewpoint;
  const KS_VECTOR4AL& model = positions->model;
  const float dx = eye.x - model.x, dz = eye.z - model.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  KS_VECTOR4AL light = model;
  if (d >= kGhostLightNear) {
    const KS_VECTOR4AL& offset = block->lightPosOffset;
    const float r = std::sqrt(offset.x * offset.x + offset.z * offset.z);
    float u = dx * r / d, v = dz * r / d;
    if (d < kGhostLightFull) {
      const float pull = (d - kGhostLightNear) / (kGhostLightFull - kGhostLightNear);
      u *= pull;
      v *= pull;
    }
    light = {model.x + u, model.y + offset.y, model.z + v, model.w};
  }
  const float fade = block->lightFadeEnd - block->lightFadeStart;
  const float inverseFade = std::fabs(fade) > kFadeEpsilon ? 1.0f / fade : kFlatFade;
  const float k = GhostLightPulse(t) * block->lightColorPower;
  WritePixelRegister(context, kGhostLightPositionRegister, {light.x, light.y, light.z, inverseFade});
  WritePixelRegister(context, kGhostLightColorRegister,
                     {Linearise(k * block->lightColor.x), Linearise(k * block->lightColor.y),
                      Linearise(k * block->lightColor.z), block->lightFadeEnd});
}

void ShaderConstant_GhostParamEntity::WriteGhostBlock(KSHG::HGDrawContext& context,
                                                      const GhostParamBlock* block) const {
  if (!block) return;
  WritePixelRegister(context, kEdgeColorRegister, block->edgeColor);
  WritePixelRegister(context, kTexColorRegister, block->texColor);
  WritePixelRegister(context, kGhostControlRegister, {1.0f, FalloffAsFloat(), 0.0f, 0.0f});
  WritePixelRegister(context, kGhostLightPositionRegister, {0.0f, 0.0f, 0.0f, 1.0f});
  WritePixelRegister(context, kGhostLightColorRegister, {0.0f, 0.0f, 0.0f, 1.0f});
}

void RecordGhostSlot(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t slot, const GhostParamBlock* block) {
  KSHG::HGRecordCommand<kPyrnCommandSetGhostSlot>(buffer, handle, slot, block);
}

template <> uint32_t CreatePyrnShaderConstantEntity<16>(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderConstant_GhostParamEntitySeed>(system, {});
}

} // namespace NS_PYRN
