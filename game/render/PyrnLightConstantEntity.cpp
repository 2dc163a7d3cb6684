// This file implements the light, fog, scattering, effect and
// colour-correction constants: their register counts, bank lookups and
// writers.
#include "game/render/PyrnLightConstantEntity.h"

#include <cstring>
#include <iterator>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/math/KSMatrixBuilders.h"
#include "game/render/PyrnConstantRegisters.h"

KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_DirLightEntity, "ShaderConstant_DirLightEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_DirLightEntity, NS_PYRN::PyrnShaderConstantEntity);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_DirLightEntitySeed, "ShaderConstant_DirLightEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_DirLightEntitySeed, NS_PYRN::PyrnShaderConstantEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_FogEntity, "ShaderConstant_FogEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_FogEntity, NS_PYRN::PyrnShaderConstantEntity);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_FogEntitySeed, "ShaderConstant_FogEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_FogEntitySeed, NS_PYRN::PyrnShaderConstantEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_LightScatteringEntity, "ShaderConstant_LightScatteringEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_LightScatteringEntity, NS_PYRN::PyrnShaderConstantEntity);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_LightScatteringEntitySeed, "ShaderConstant_LightScatteringEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_LightScatteringEntitySeed, NS_PYRN::PyrnShaderConstantEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_SfxEntity, "ShaderConstant_SfxEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_SfxEntity, NS_PYRN::PyrnShaderConstantEntity);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_SfxEntitySeed, "ShaderConstant_SfxEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_SfxEntitySeed, NS_PYRN::PyrnShaderConstantEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_DofParamEntity, "ShaderConstant_DofParamEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_DofParamEntity, NS_PYRN::PyrnShaderConstantEntity);
KS_RUNTIME_CLASS(NS_PYRN::ShaderConstant_DofParamEntitySeed, "ShaderConstant_DofParamEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::ShaderConstant_DofParamEntitySeed, NS_PYRN::PyrnShaderConstantEntitySeed);

namespace NS_PYRN {

namespace {

using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;

// Register ends each class declares, in the order its constructor applies
// them (an end is the last register of a constant plus one).
constexpr uint16_t kDirLightVertexEnds[] = {27, 20, 28};
constexpr uint16_t kDirLightPixelEnds[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 12,  22,  23, 24, 74,  40, 44, 48, 52,
                                           56, 57, 58, 59, 60, 61, 73, 79, 80, 101, 102, 81, 91, 103, 83, 86, 87, 88};
constexpr uint16_t kFogVertexEnds[] = {8};
constexpr uint16_t kFogPixelEnds[] = {13};
constexpr uint16_t kScatteringVertexEnds[] = {9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint16_t kScatteringPixelEnds[] = {14, 15, 16, 17, 18, 19, 20, 21};
constexpr uint16_t kSfxVertexEnds[] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
constexpr uint16_t kDofVertexEnds[] = {73, 13, 69};
constexpr uint16_t kDofPixelEnds[] = {8,  9,  10,  11, 12, 72, 67, 68, 13, 14, 15, 16, 17, 18, 19, 20,
                                      21, 22, 23,  24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                      37, 38, 39,  40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
                                      53, 54, 108, 56, 57, 58, 62, 66, 69, 70, 71, 73, 74, 78, 79, 82};

constexpr uint32_t kDirLightFirstPixel = 1;
constexpr uint32_t kFogVertex = 7;
constexpr uint32_t kFogPixel = 12;
constexpr uint32_t kScatteringFirstVertex = 8;
constexpr uint32_t kScatteringFirstPixel = 13;
constexpr uint32_t kSfxFirstVertex = 22;
constexpr uint32_t kColorMatrixFirstPixel = 62;
constexpr float kDegreesToRadians = 0.017453292f;
// Luminance weights of the saturation matrix.
constexpr float kLumaRed = 0.3086f, kLumaGreen = 0.6094f, kLumaBlue = 0.082f;

KS_VECTOR4AL Scaled(const KS_VECTOR4AL& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w}; }

template <class Bank> const Bank* BankWithFallback(const DrawParamManEntity* table, int16_t id, int32_t kind) {
  if (!table) return nullptr;
  if (const Bank* bank = table->GetBankAs<Bank>(DrawParamAreaSlot(id), kind)) return bank;
  return table->GetBankAs<Bank>(kDrawParamCommonRow, kind);
}

// The remembered single id at the offset of the cache; the cache's stale
// bytes never equal a 16-bit id.
bool RememberedIs(KSHG::HGDrawContext& context, size_t offset, int16_t id) {
  int32_t last;
  std::memcpy(&last, context.GetShaderConstantCache() + offset, sizeof last);
  return last == id;
}

void Remember(KSHG::HGDrawContext& context, size_t offset, int16_t id) {
  const int32_t value = id;
  std::memcpy(context.GetShaderConstantCache() + offset, &value, sizeof value);
}

KS_MATRIX44 Product(const KS_MATRIX44& a, const KS_MATRIX44& b) {
  KS_MATRIX44 out;
  KSMT::MatrixMultiply44Out(a, &out, b);
  return out;
}

KS_MATRIX44 Scale(float x, float y, float z) {
  KS_MATRIX44 m;
  KSMT::MatrixSetIdentity44(&m);
  m[0].x = x;
  m[1].y = y;
  m[2].z = z;
  return m;
}

} // namespace

const LightBankEntity* FindLightBank(const DrawParamManEntity* table, int16_t id, bool secondBank) {
  if (!secondBank) return BankWithFallback<LightBankEntity>(table, id, kBankKindLight);
  if (const LightBankEntity* bank = BankWithFallback<LightBankEntity>(table, id, kBankKindSecondLight)) return bank;
  return table ? table->GetBankAs<LightBankEntity>(kDrawParamCommonRow, kBankKindLight) : nullptr;
}

const FogBankEntity* FindFogBank(const DrawParamManEntity* table, int16_t id) {
  return BankWithFallback<FogBankEntity>(table, id, kBankKindFog);
}

const LightScatteringBankEntity* FindScatteringBank(const DrawParamManEntity* table, int16_t id) {
  return BankWithFallback<LightScatteringBankEntity>(table, id, kBankKindScattering);
}

// Directional light.

ShaderConstant_DirLightEntity::ShaderConstant_DirLightEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(kDirLightVertexEnds, static_cast<int32_t>(std::size(kDirLightVertexEnds)), kDirLightPixelEnds,
                      static_cast<int32_t>(std::size(kDirLightPixelEnds)));
}

KSRF::KSRuntimeClass* ShaderConstant_DirLightEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderConstant_DirLightEntity>::GetInstance();
}

void ShaderConstant_DirLightEntity::WriteLight(KSHG::HGDrawContext& context, const DrawParamManEntity* table,
                                               const DrawParamSelection& light, float scale) const {
  Write(context, table, light, scale, false);
}

void ShaderConstant_DirLightEntity::WriteLightSecondBank(KSHG::HGDrawContext& context, const DrawParamManEntity* table,
                                                         const DrawParamSelection& light, float scale) const {
  Write(context, table, light, scale, true);
}

void ShaderConstant_DirLightEntity::Write(KSHG::HGDrawContext& context, const DrawParamManEntity* table,
                                          const DrawParamSelection& light, float scale, bool secondBank) const {
  LightBlock block;
  EnvColours colours;
  const LightBankEntity* current = FindLightBank(table, light.current, secondBank);
  if (light.current == light.target) {
    LightBankEntity::GetLightBlock(current, light.current, block);
    LightBankEntity::GetEnvColours(current, light.current, colours);
  } else {
    const LightBankEntity* target = FindLightBank(table, light.target, secondBank);
    LightBankEntity::GetLightBlockBlended(current, light.current, target, light.target, light.weight, block);
    LightBankEntity::GetEnvColoursBlended(current, light.current, target, light.target, light.weight, colours);
  }
  // Multiplying by a scale of exactly 1 changes no value, so it is not
  // skipped separately.
  const KS_VECTOR4AL out[8] = {
      Scaled(colours.v[2], scale),
      Scaled(colours.v[3], scale),
      Scaled(colours.v[0], scale),
      Scaled(colours.v[1], scale),
      block.v[8],
      Scaled(block.v[secondBank ? 10 : 9], scale),
      block.v[6],
      block.v[7],
  };
  for (uint32_t i = 0; i < std::size(out); ++i)
    WritePixelRegister(context, kDirLightFirstPixel + i, out[i]);
}

// Fog.

ShaderConstant_FogEntity::ShaderConstant_FogEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(kFogVertexEnds, static_cast<int32_t>(std::size(kFogVertexEnds)), kFogPixelEnds,
                      static_cast<int32_t>(std::size(kFogPixelEnds)));
}

KSRF::KSRuntimeClass* ShaderConstant_FogEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderConstant_FogEntity>::GetInstance();
}

void ShaderConstant_FogEntity::WriteFog(KSHG::HGDrawContext& context, const DrawParamManEntity* table,
                                        const DrawParamSelection& fog) const {
  FogPair pair;
  const bool single = fog.current == fog.target;
  if (single) {
    if (RememberedIs(context, kLastFogIdOffset, fog.current)) return;
    pair = FogBankEntity::GetFogPair(FindFogBank(table, fog.current), fog.current);
  } else {
    pair = FogBankEntity::GetFogPairBlended(FindFogBank(table, fog.current), fog.current,
                                            FindFogBank(table, fog.target), fog.target, fog.weight);
  }
  // Equal distances give a range of 0, whose inverse would be infinite.
  const float inverseRange = pair.f0.y == 0.0f ? 0.0f : 1.0f / pair.f0.y;
  WriteVertexRegister(context, kFogVertex, {pair.f0.x, inverseRange, pair.f0.z, pair.f0.w});
  WritePixelRegister(context, kFogPixel, {Linearise(pair.f1.x), Linearise(pair.f1.y), Linearise(pair.f1.z), pair.f1.w});
  if (single) Remember(context, kLastFogIdOffset, fog.current);
}

// Light scattering.

ShaderConstant_LightScatteringEntity::ShaderConstant_LightScatteringEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(kScatteringVertexEnds, static_cast<int32_t>(std::size(kScatteringVertexEnds)),
                      kScatteringPixelEnds, static_cast<int32_t>(std::size(kScatteringPixelEnds)));
}

KSRF::KSRuntimeClass* ShaderConstant_LightScatteringEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderConstant_LightScatteringEntity>::GetInstance();
}

void ShaderConstant_LightScatteringEntity::WriteScattering(KSHG::HGDrawContext& context,
                                                           const DrawParamManEntity* table,
                                                           const DrawParamSelection& scattering) const {
  ScatteringBlock block;
  const bool single = scattering.current == scattering.target;
  const LightScatteringBankEntity* current = FindScatteringBank(table, scattering.current);
  if (single) {
    if (RememberedIs(context, kLastScatteringIdOffset, scattering.current)) return;
    LightScatteringBankEntity::GetScatteringBlock(current, scattering.current, block);
  } else {
    LightScatteringBankEntity::GetScatteringBlockBlended(current, scattering.current,
                                                         FindScatteringBank(table, scattering.target),
                                                         scattering.target, scattering.weight, block);
  }
  for (uint32_t i = 0; i < ScatteringBlock::kVectors; ++i) {
    WriteVertexRegister(context, kScatteringFirstVertex + i, block.s[i]);
    WritePixelRegister(context, kScatteringFirstPixel + i, block.s[i]);
  }
  if (single) Remember(context, kLastScatteringIdOffset, scattering.current);
}

// Effect scattering.

ShaderConstant_SfxEntity::ShaderConstant_SfxEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(kSfxVertexEnds, static_cast<int32_t>(std::size(kSfxVertexEnds)), nullptr, 0);
}

KSRF::KSRuntimeClass* ShaderConstant_SfxEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderConstant_SfxEntity>::GetInstance();
}

void ShaderConstant_SfxEntity::WriteScattering(KSHG::HGDrawContext& context, uint32_t bank, int32_t id) const {
  const LightScatteringBankEntity* found =
      bank ? KSHG::HGFindEntity<LightScatteringBankEntity>(GetSystem(), bank) : nullptr;
  ScatteringBlock block;
  LightScatteringBankEntity::GetScatteringBlock(found, id, block);
  for (uint32_t i = 0; i < ScatteringBlock::kVectors; ++i)
    WriteVertexRegister(context, kSfxFirstVertex + i, block.s[i]);
}

void ShaderConstant_SfxEntity::WriteNeutralScattering(KSHG::HGDrawContext& context) const {
  static constexpr KS_VECTOR4AL kNeutral[ScatteringBlock::kVectors] = {
      {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 1, 0, 1}};
  for (uint32_t i = 0; i < ScatteringBlock::kVectors; ++i)
    WriteVertexRegister(context, kSfxFirstVertex + i, kNeutral[i]);
}

// Colour correction.

ShaderConstant_DofParamEntity::ShaderConstant_DofParamEntity(KSHG::HGSystem* system, uint32_t handle)
    : PyrnShaderConstantEntity(system, handle) {
  DeclareRegisterEnds(kDofVertexEnds, static_cast<int32_t>(std::size(kDofVertexEnds)), kDofPixelEnds,
                      static_cast<int32_t>(std::size(kDofPixelEnds)));
}

KSRF::KSRuntimeClass* ShaderConstant_DofParamEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<ShaderConstant_DofParamEntity>::GetInstance();
}

KS_MATRIX44 MakeColorCorrectionMatrix(const KS_VECTOR4AL& brightness, const KS_VECTOR4AL& contrast) {
  const KS_MATRIX44 channelScale = Scale(brightness.x, brightness.y, brightness.z);
  const KS_MATRIX44 aroundMiddle =
      Product(Product(KSMT::MakeTranslationMatrix44(-0.5f, -0.5f, -0.5f), Scale(contrast.x, contrast.y, contrast.z)),
              KSMT::MakeTranslationMatrix44(0.5f, 0.5f, 0.5f));
  const float a = brightness.w;
  const float r = (1.0f - a) * kLumaRed, g = (1.0f - a) * kLumaGreen, b = (1.0f - a) * kLumaBlue;
  KS_MATRIX44 saturation;
  saturation[0] = {r + a, r, r, 0.0f};
  saturation[1] = {g, g + a, g, 0.0f};
  saturation[2] = {b, b, b + a, 0.0f};
  saturation[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  KS_MATRIX44 hue;
  KSMT::MakeAxisRotationMatrix44(&hue, {1.0f, 1.0f, 1.0f, 0.0f}, contrast.w * kDegreesToRadians);
  return Product(Product(Product(channelScale, aroundMiddle), saturation), hue);
}

void ShaderConstant_DofParamEntity::WriteColorMatrix(KSHG::HGDrawContext& context, const KS_VECTOR4AL& brightness,
                                                     const KS_VECTOR4AL& contrast) const {
  KS_MATRIX44 transposed;
  KSMT::MatrixTranspose44(&transposed, MakeColorCorrectionMatrix(brightness, contrast));
  for (uint32_t i = 0; i < 4; ++i)
    WritePixelRegister(context, kColorMatrixFirstPixel + i, transposed[i]);
}

template <> uint32_t CreatePyrnShaderConstantEntity<8>(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderConstant_DirLightEntitySeed>(system, {});
}
template <> uint32_t CreatePyrnShaderConstantEntity<10>(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderConstant_FogEntitySeed>(system, {});
}
template <> uint32_t CreatePyrnShaderConstantEntity<11>(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderConstant_LightScatteringEntitySeed>(system, {});
}
template <> uint32_t CreatePyrnShaderConstantEntity<18>(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderConstant_DofParamEntitySeed>(system, {});
}
template <> uint32_t CreatePyrnShaderConstantEntity<25>(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<ShaderConstant_SfxEntitySeed>(system, {});
}

} // namespace NS_PYRN
