#pragma once
// What the draw context reads of two managers that register in the draw
// environment: the draw-parameter table (slot 2: 12 area rows by 13 bank
// kinds, each cell a bank entity) with the environment-light bank's texture
// queries, and the texture-name table (slot 0: texture entity handles by
// name). The scene renderer and the resource managers fill them; until they
// exist the table holds no bank and every lookup falls back. The light, fog
// and scattering banks answer the row operations the constant writers call;
// the scene renderer's banks derive from them.
//
// Contract: render thread; cells and names change only while commands
// replay, between plan executions.
#include <cstdint>
#include <string_view>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/math/KSVector.h"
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

// What a light row gives the writers: three directions, their colours, two
// further colours, a fourth direction and its colour, and that colour raw.
// Vectors 6 and 7 carry the bank's global scale.
struct LightBlock {
  static constexpr int32_t kVectors = 11;
  KSMT::KS_VECTOR4AL v[kVectors];
};
// Colours 11 and 12 of the current row, then of the target row with the
// blend weight in w.
struct EnvColours {
  KSMT::KS_VECTOR4AL v[4];
};
// F0 = (first distance, second - first, 0, percentage); F1 = (r, g, b,
// percentage), colours in 0..1.
struct FogPair {
  KSMT::KS_VECTOR4AL f0;
  KSMT::KS_VECTOR4AL f1;
};
struct ScatteringBlock {
  static constexpr int32_t kVectors = 8;
  KSMT::KS_VECTOR4AL s[kVectors];
};

// The row operations of the three bank kinds the constant writers read. A
// bank answers a row id (the row is its low byte); a negative id or a row
// the bank does not hold gives the neutral values. The base classes hold no
// rows. The static forms take a bank that may be missing (the table had no
// cell even after the fallbacks) and answer the neutral values for it; the
// blended forms give the current row at weight <= 0 or for equal ids, the
// target row at weight >= 1, and the two rows' values interpolated between.
class LightBankEntity : public EnvLightBankEntity {
public:
  using EnvLightBankEntity::EnvLightBankEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  virtual void GetLightBlock(int32_t id, LightBlock& out) const;
  // {colour 11, colour 12, colour 11, colour 12} of the row, w = 0; each
  // (1, 0, 0, 0) for a missing row.
  virtual void GetEnvColours(int32_t id, EnvColours& out) const;

  static void GetLightBlock(const LightBankEntity* bank, int32_t id, LightBlock& out);
  static void GetEnvColours(const LightBankEntity* bank, int32_t id, EnvColours& out);
  static void GetLightBlockBlended(const LightBankEntity* a, int32_t idA, const LightBankEntity* b, int32_t idB,
                                   float weight, LightBlock& out);
  // {A's colour 11, A's colour 12, B's colour 11, B's colour 12}, the last
  // two with w = weight; the single-row result at the ends.
  static void GetEnvColoursBlended(const LightBankEntity* a, int32_t idA, const LightBankEntity* b, int32_t idB,
                                   float weight, EnvColours& out);
};

class FogBankEntity : public KSHG::HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // F0 = (0, 1, 0, 0), F1 = 0 for a missing row.
  virtual FogPair GetFogPair(int32_t id) const;

  static FogPair GetFogPair(const FogBankEntity* bank, int32_t id);
  static FogPair GetFogPairBlended(const FogBankEntity* a, int32_t idA, const FogBankEntity* b, int32_t idB,
                                   float weight);
};

class LightScatteringBankEntity : public KSHG::HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // A missing row gives (1,1,1,1), 0, (1,1,1,1), (1,1,0,0), (1,1,1,1),
  // (1,1,1,1), 0, (0,1,0,1).
  virtual void GetScatteringBlock(int32_t id, ScatteringBlock& out) const;

  static void GetScatteringBlock(const LightScatteringBankEntity* bank, int32_t id, ScatteringBlock& out);
  static void GetScatteringBlockBlended(const LightScatteringBankEntity* a, int32_t idA,
                                        const LightScatteringBankEntity* b, int32_t idB, float weight,
                                        ScatteringBlock& out);
};

class DrawParamManEntity : public DrawParamLodSource {
public:
  using DrawParamLodSource::DrawParamLodSource;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // The bank's handle, or 0 outside the table or for an empty cell.
  uint32_t GetBankHandle(int32_t row, int32_t kind) const;
  KSHG::HGEntity* GetBank(int32_t row, int32_t kind) const;
  // The cell's bank when it is one of the class asked for; null otherwise
  // (also for a row or kind outside the table).
  template <class Bank> Bank* GetBankAs(int32_t row, int32_t kind) const {
    const uint32_t handle = GetBankHandle(row, kind);
    return handle ? KSHG::HGFindEntity<Bank>(GetSystem(), handle) : nullptr;
  }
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
