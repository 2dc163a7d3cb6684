// This file implements the draw-parameter table, the environment-light
// bank's names, the bank row operations' neutral values and blends, and the
// texture-name table.
#include "game/render/DrawParamManEntity.h"

#include <cstdio>

#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(NS_PYRN::EnvLightBankEntity, "EnvLightBankEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::EnvLightBankEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(NS_PYRN::LightBankEntity, "LightBankEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::LightBankEntity, NS_PYRN::EnvLightBankEntity);
KS_RUNTIME_CLASS(NS_PYRN::FogBankEntity, "FogBankEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::FogBankEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(NS_PYRN::LightScatteringBankEntity, "LightScatteringBankEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::LightScatteringBankEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(NS_PYRN::DrawParamManEntity, "DrawParamManEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::DrawParamManEntity, NS_PYRN::DrawParamLodSource);
KS_RUNTIME_CLASS(NS_PYRN::TextureNameTableEntity, "TextureNameTableEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::TextureNameTableEntity, KSHG::HGEntity);

namespace NS_PYRN {

namespace {

// "<prefix>_<bank>_<index:03>" or the fallback, cut to the name's 31 units.
void BuildName(const EnvLightBankEntity& bank, int32_t index, std::u16string_view prefix, std::u16string_view fallback,
               PyrnTextureName& out) {
  char16_t buffer[96];
  size_t length = 0;
  auto append = [&](std::u16string_view text) {
    for (char16_t c : text)
      if (length < std::size(buffer)) buffer[length++] = c;
  };
  if (index < 0 || index >= bank.GetRecordCount()) {
    append(fallback);
  } else {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", index);
    append(prefix);
    append(u"_");
    append(bank.GetBankName());
    append(u"_");
    for (const char* d = digits; *d; ++d)
      append(std::u16string_view(u"0123456789").substr(static_cast<size_t>(*d - '0'), 1));
  }
  out.Assign(std::u16string_view(buffer, length < 31 ? length : 31));
}

KSMT::KS_VECTOR4AL Lerp(const KSMT::KS_VECTOR4AL& from, const KSMT::KS_VECTOR4AL& to, float weight) {
  return {from.x + (to.x - from.x) * weight, from.y + (to.y - from.y) * weight, from.z + (to.z - from.z) * weight,
          from.w + (to.w - from.w) * weight};
}

// Which row a blend reads: the current one (-1), the target one (1) or both
// (0). A NaN weight reads the current row rather than spreading NaN.
int32_t BlendEnd(int32_t idA, int32_t idB, float weight) {
  if (idA == idB || !(weight > 0.0f)) return -1;
  return weight >= 1.0f ? 1 : 0;
}

} // namespace

KSRF::KSRuntimeClass* LightBankEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<LightBankEntity>::GetInstance();
}

// A bank without rows lights nothing: every vector of its block is zero.
void LightBankEntity::GetLightBlock(int32_t, LightBlock& out) const { out = LightBlock{}; }

void LightBankEntity::GetEnvColours(int32_t, EnvColours& out) const {
  for (KSMT::KS_VECTOR4AL& v : out.v)
    v = {1.0f, 0.0f, 0.0f, 0.0f};
}

void LightBankEntity::GetLightBlock(const LightBankEntity* bank, int32_t id, LightBlock& out) {
  if (bank) {
    bank->GetLightBlock(id, out);
  } else {
    out = LightBlock{};
  }
}

void LightBankEntity::GetEnvColours(const LightBankEntity* bank, int32_t id, EnvColours& out) {
  if (bank) {
    bank->GetEnvColours(id, out);
  } else {
    for (KSMT::KS_VECTOR4AL& v : out.v)
      v = {1.0f, 0.0f, 0.0f, 0.0f};
  }
}

void LightBankEntity::GetLightBlockBlended(const LightBankEntity* a, int32_t idA, const LightBankEntity* b, int32_t idB,
                                           float weight, LightBlock& out) {
  const int32_t end = BlendEnd(idA, idB, weight);
  if (end != 0) return GetLightBlock(end < 0 ? a : b, end < 0 ? idA : idB, out);
  LightBlock target;
  GetLightBlock(a, idA, out);
  GetLightBlock(b, idB, target);
  for (int32_t i = 0; i < LightBlock::kVectors; ++i)
    out.v[i] = Lerp(out.v[i], target.v[i], weight);
}

void LightBankEntity::GetEnvColoursBlended(const LightBankEntity* a, int32_t idA, const LightBankEntity* b, int32_t idB,
                                           float weight, EnvColours& out) {
  const int32_t end = BlendEnd(idA, idB, weight);
  if (end != 0) return GetEnvColours(end < 0 ? a : b, end < 0 ? idA : idB, out);
  EnvColours target;
  GetEnvColours(a, idA, out);
  GetEnvColours(b, idB, target);
  out.v[2] = target.v[0];
  out.v[3] = target.v[1];
  out.v[2].w = out.v[3].w = weight;
}

KSRF::KSRuntimeClass* FogBankEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<FogBankEntity>::GetInstance();
}

FogPair FogBankEntity::GetFogPair(int32_t) const { return {{0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}; }

FogPair FogBankEntity::GetFogPair(const FogBankEntity* bank, int32_t id) {
  return bank ? bank->GetFogPair(id) : FogPair{{0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
}

FogPair FogBankEntity::GetFogPairBlended(const FogBankEntity* a, int32_t idA, const FogBankEntity* b, int32_t idB,
                                         float weight) {
  const int32_t end = BlendEnd(idA, idB, weight);
  if (end != 0) return GetFogPair(end < 0 ? a : b, end < 0 ? idA : idB);
  const FogPair from = GetFogPair(a, idA);
  const FogPair to = GetFogPair(b, idB);
  return {Lerp(from.f0, to.f0, weight), Lerp(from.f1, to.f1, weight)};
}

KSRF::KSRuntimeClass* LightScatteringBankEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<LightScatteringBankEntity>::GetInstance();
}

void LightScatteringBankEntity::GetScatteringBlock(int32_t, ScatteringBlock& out) const {
  GetScatteringBlock(nullptr, 0, out);
}

void LightScatteringBankEntity::GetScatteringBlock(const LightScatteringBankEntity* bank, int32_t id,
                                                   ScatteringBlock& out) {
  if (bank) return bank->GetScatteringBlock(id, out);
  out = {
      {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 1, 0, 1}}};
}

void LightScatteringBankEntity::GetScatteringBlockBlended(const LightScatteringBankEntity* a, int32_t idA,
                                                          const LightScatteringBankEntity* b, int32_t idB, float weight,
                                                          ScatteringBlock& out) {
  const int32_t end = BlendEnd(idA, idB, weight);
  if (end != 0) return GetScatteringBlock(end < 0 ? a : b, end < 0 ? idA : idB, out);
  ScatteringBlock target;
  GetScatteringBlock(a, idA, out);
  GetScatteringBlock(b, idB, target);
  for (int32_t i = 0; i < ScatteringBlock::kVectors; ++i)
    out.s[i] = Lerp(out.s[i], target.s[i], weight);
}

KSRF::KSRuntimeClass* EnvLightBankEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<EnvLightBankEntity>::GetInstance();
}

void EnvLightBankEntity::BuildDiffuseName(int32_t index, PyrnTextureName& out) const {
  BuildName(*this, index, u"EnvDif", u"envLight", out);
}

void EnvLightBankEntity::BuildSpecularName(int32_t index, PyrnTextureName& out) const {
  BuildName(*this, index, u"EnvSpc", u"envLightSpc", out);
}

KSRF::KSRuntimeClass* DrawParamManEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<DrawParamManEntity>::GetInstance();
}

uint32_t DrawParamManEntity::GetBankHandle(int32_t row, int32_t kind) const {
  if (row < 0 || row >= kDrawParamAreaRows || kind < 0 || kind >= kDrawParamBankKinds) return 0;
  return banks_[row][kind];
}

KSHG::HGEntity* DrawParamManEntity::GetBank(int32_t row, int32_t kind) const {
  const uint32_t handle = GetBankHandle(row, kind);
  return handle ? KSHG::HGFindEntity<KSHG::HGEntity>(GetSystem(), handle) : nullptr;
}

void DrawParamManEntity::SetBank(int32_t row, int32_t kind, uint32_t handle) {
  if (row >= 0 && row < kDrawParamAreaRows && kind >= 0 && kind < kDrawParamBankKinds) banks_[row][kind] = handle;
}

KSRF::KSRuntimeClass* TextureNameTableEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<TextureNameTableEntity>::GetInstance();
}

uint32_t TextureNameTableEntity::Find(std::u16string_view name) const {
  for (int32_t i = 0; i < count_; ++i)
    if (std::u16string_view(names_[i].c_str()) == name) return handles_[i];
  return 0;
}

bool TextureNameTableEntity::Add(std::u16string_view name, uint32_t handle) {
  const std::u16string_view cut = name.substr(0, 31);
  for (int32_t i = 0; i < count_; ++i)
    if (std::u16string_view(names_[i].c_str()) == cut) {
      handles_[i] = handle;
      return true;
    }
  if (count_ >= kCapacity) return false;
  names_[count_].Assign(cut);
  handles_[count_++] = handle;
  return true;
}

} // namespace NS_PYRN
