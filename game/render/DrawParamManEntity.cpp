// This file implements the draw-parameter table, the environment-light
// bank's names and the texture-name table.
#include "game/render/DrawParamManEntity.h"

#include <cstdio>

#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(NS_PYRN::EnvLightBankEntity, "EnvLightBankEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::EnvLightBankEntity, KSHG::HGEntity);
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

} // namespace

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
