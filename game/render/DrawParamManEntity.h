#pragma once
// What the draw context reads of two managers that register in the draw
// environment: the draw-parameter table (slot 2: 12 area rows by 13 bank
// kinds, each cell a bank entity) with the environment-light bank's texture
// queries, and the texture-name table (slot 0: texture entity handles by
// name). The scene renderer and the resource managers fill them; until they
// exist the table holds no bank and every lookup falls back.
//
// Contract: render thread; cells and names change only while commands
// replay, between plan executions.
#include <cstdint>
#include <string_view>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/runtime/text/KSFixedString.h"
#include "game/render/DrawEnvMan.h"

namespace NS_PYRN {

constexpr int32_t kDrawParamAreaRows = 12;
constexpr int32_t kDrawParamCommonRow = 11;
constexpr int32_t kDrawParamBankKinds = 13;
enum DrawParamBankKind : int32_t {
  kBankKindFog = 2,
  kBankKindLight = 5,
  kBankKindSecondLight = 6,
  kBankKindScattering = 7,
  kBankKindLod = 9,
};
// Texture names are held in 31 units and a terminator.
using PyrnTextureName = KSTX::KSFixedString<char16_t, 32>;

// The environment-light bank of a row: per light index, a diffuse and a
// specular texture, and the names under which the fallback textures are
// found ("EnvDif_%s_%03d" and "EnvSpc_%s_%03d", or "envLight" and
// "envLightSpc" for an index beyond its records).
class EnvLightBankEntity : public KSHG::HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  virtual int32_t GetRecordCount() const { return 0; }
  virtual uint32_t GetDiffuseTexture(int32_t) const { return 0; }
  virtual uint32_t GetSpecularTexture(int32_t) const { return 0; }
  virtual const char16_t* GetBankName() const { return u""; }
  // Formats into 32 units and cuts to 31.
  void BuildDiffuseName(int32_t index, PyrnTextureName& out) const;
  void BuildSpecularName(int32_t index, PyrnTextureName& out) const;
};

class DrawParamManEntity : public DrawParamLodSource {
public:
  using DrawParamLodSource::DrawParamLodSource;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // The bank's handle, or 0 outside the table or for an empty cell.
  uint32_t GetBankHandle(int32_t row, int32_t kind) const;
  KSHG::HGEntity* GetBank(int32_t row, int32_t kind) const;
  // Render thread, for the owner of the banks.
  void SetBank(int32_t row, int32_t kind, uint32_t handle);

private:
  uint32_t banks_[kDrawParamAreaRows][kDrawParamBankKinds] = {};
};

class TextureNameTableEntity : public KSHG::HGEntity {
public:
  static constexpr int32_t kCapacity = 64;
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // The handle listed under the name (compared whole); 0 when absent.
  virtual uint32_t Find(std::u16string_view name) const;
  // Lists or replaces a name; false when the table is full.
  bool Add(std::u16string_view name, uint32_t handle);

private:
  PyrnTextureName names_[kCapacity];
  uint32_t handles_[kCapacity] = {};
  int32_t count_ = 0;
};

} // namespace NS_PYRN
