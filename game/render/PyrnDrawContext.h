#pragma once
// The game's draw context: the framework draw context with the game's render
// state per permutation, the draw environment's managers (texture names,
// shader manager, draw-parameter banks), camera matrices shifted into the
// environment's origin, the environment-light textures of models, a swap
// between the main depth target's read-only and ordinary surfaces, and the
// flags the ordering-table collector sets while it draws. Its factory
// entity makes one for every draw list of a plan that names it.
//
// Contract: as the framework draw context, one per draw list, used by one
// thread at a time. The environment's managers are looked up once at
// construction; the environment shader context may be absent (no shader
// context is loaded yet), and then Begin and End bind nothing and the
// register writes are skipped.
#include <cstdint>
#include <string_view>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGFactoryEntity.h"
#include "engine/math/KSMatrix44.h"
#include "engine/math/KSVector.h"
#include "game/render/DrawParamManEntity.h"

namespace KSHG {
class HGShaderContextEntity;
}

namespace NS_PYRN {

class DrawEnvManEntity;
class EnvLightBankEntity;

// Settings owned by the scene renderer and the material manager that the
// light bindings read; the defaults are what the program has without them.
struct PyrnDrawContextSettings {
  int32_t lightingMode = 0;
  bool characterEnvLight = false; // "EnableChr_GIEnvLight"
  int32_t envMapOverride = -1;
  float normalStrength = 1.0f;
};
PyrnDrawContextSettings& GetPyrnDrawContextSettings();

constexpr int32_t kEnvironmentShaderContextSlot = 4;
// Texture slots of the environment-light textures.
constexpr uint32_t kSlotDiffuseA = 11;
constexpr uint32_t kSlotSpecularA = 12;
constexpr uint32_t kSlotDiffuseB = 13;
constexpr uint32_t kSlotSpecularB = 14;
// Rasterizer states: the one every permutation starts from and the
// depth-bias one.
constexpr int32_t kRasterizerDefault = 9;
constexpr int32_t kRasterizerDepthBias = 13;
// Blend states with clipPlaneActive come from the second bank.
constexpr int32_t kClipPlaneBlendBank = 30;
constexpr int32_t kBlendTargetAlpha = 59;

class PyrnDrawContext : public KSHG::HGDrawContext {
public:
  PyrnDrawContext(KSHG::HGSystem* system, KSGR::KSDrawDevice* device, uint32_t environment, uint8_t stencilOnAlphaStage,
                  uint8_t stencilOnTranslucentAlpha, uint8_t useReferenceCamera);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Begin() override;
  void End() override;
  // The permutation's render state (the framework calls it per stage).
  void BeginStage() override;

  void SetBlendState(int32_t index);
  void SetDepthStencilState(int32_t index);
  void SetRasterizerState(int32_t index);
  void SetAlphaTest(int32_t function, uint32_t reference);
  void SetShaderSetInstanced(uint32_t shaderSet) { SetShaderSet(shaderSet, instanceCount_ != 0 ? 1 : 0); }
  void SetVertexIfAlive(uint32_t vertex, int32_t key);

  // The bank of a fixed kind in an area row, or row 11's default of that
  // kind (kind 6 falls back to row 11's kind 5).
  uint32_t GetLightBank(int32_t row) const { return BankOr(row, kBankKindLight, 0); }
  uint32_t GetFogBank(int32_t row) const { return BankOr(row, kBankKindFog, 1); }
  uint32_t GetScatteringBank(int32_t row) const { return BankOr(row, kBankKindScattering, 2); }
  uint32_t GetLodBank(int32_t row) const { return BankOr(row, kBankKindLod, 3); }
  uint32_t GetSecondLightBank(int32_t row) const { return BankOr(row, kBankKindSecondLight, 0); }
  // The texture listed under the name (cut to 31 units), or
  // "SYSTEX_INVALID" for a missing or zero entry.
  uint32_t FindTexture(std::u16string_view name) const;

  void BindEnvironmentSampler(uint32_t slot);
  void BindDfgTexture(uint32_t slot);
  void BindMapLightTextures(int32_t modelLightingKind, int16_t idA, int16_t idB);
  void BindCharacterLightTextures(int16_t idA, int32_t indexA, int16_t idB, int32_t indexB);

  void UpdateCameraMatrices();
  const KSMT::KS_MATRIX44& GetShiftedView() const { return shiftedView_; }
  const KSMT::KS_MATRIX44& GetShiftedWorld() const { return shiftedWorld_; }
  const KSMT::KS_MATRIX44& GetPreviousShiftedView() const { return previousShiftedView_; }
  const KSMT::KS_MATRIX44& GetReferenceView() const { return referenceView_; }
  uint32_t GetCameraComputations() const { return cameraComputations_; }

  // Binds the main depth target's ordinary surface while its read-only one
  // is bound, and back. mainDepthTexture is render target 2's texture.
  bool BeginDepthSwap(bool force);
  void EndDepthSwap();
  void SetDepthSwapReady(bool ready) { depthSwapReady_ = ready; }

  DrawEnvManEntity* GetEnvironment() const { return environment_; }
  KSHG::HGShaderContextEntity* GetEnvironmentShaderContext() const { return environmentShaderContext_; }
  uint32_t GetDefaultBank(int32_t index) const { return defaultBanks_[index]; }
  int32_t GetAlphaFunction() const { return alphaFunction_; }
  uint32_t GetAlphaReference() const { return alphaReference_; }
  uint32_t GetInstanceCount() const { return instanceCount_; }
  void SetInstanceCount(uint32_t count) { instanceCount_ = count; }
  uint8_t IsClipPlaneActive() const { return clipPlaneActive_; }
  void SetClipPlaneActive(uint8_t active) { clipPlaneActive_ = active; }
  uint8_t IsDepthBiasActive() const { return depthBiasActive_; }
  void SetDepthBiasActive(uint8_t active) { depthBiasActive_ = active; }
  uint32_t GetLastDiffuse() const { return lastDiffuse_; }
  uint32_t GetLastSpecular() const { return lastSpecular_; }

private:
  uint32_t BankOr(int32_t row, int32_t kind, int32_t fallback) const;
  const EnvLightBankEntity* LightRecord(int16_t id) const;
  void ResetLightCache();
  // The record's texture for the index, or the one its name finds.
  uint32_t LightTexture(const EnvLightBankEntity& record, int32_t index, bool specular, bool useRecord) const;
  void BindLight(uint32_t slot, uint32_t texture);

  DrawEnvManEntity* environment_ = nullptr;
  TextureNameTableEntity* textureTable_ = nullptr;
  KSHG::HGShaderContextEntity* environmentShaderContext_ = nullptr;
  DrawParamManEntity* drawParamTable_ = nullptr;
  uint32_t defaultBanks_[4] = {};
  int16_t lastLightIdA_ = -1;
  int16_t lastLightIdB_ = -1;
  int32_t lastLightIndexA_ = -1;
  int32_t lastLightIndexB_ = -1;
  uint32_t lastDiffuse_ = 0;
  uint32_t lastSpecular_ = 0;
  uint8_t stencilOnAlphaStage_;
  uint8_t stencilOnTranslucentAlpha_;
  uint8_t useReferenceCamera_;
  uint32_t cameraMatricesHandle_ = 0;
  bool cameraMatricesValid_ = false;
  uint32_t cameraComputations_ = 0;
  KSMT::KS_MATRIX44 shiftedView_;
  KSMT::KS_MATRIX44 shiftedWorld_;
  KSMT::KS_MATRIX44 previousShiftedView_;
  KSMT::KS_MATRIX44 referenceView_;
  KSMT::KS_MATRIX44 referenceShiftedView_;
  uint32_t depthSwapColour0_ = 0;
  uint32_t depthSwapDepth_ = 0;
  uint32_t depthSwapColours_[KSGR::KSDrawContext::kColorTargets] = {};
  bool depthSwapReady_ = false;
  uint32_t instanceCount_ = 0;
  KSGR::KSRect savedViewport_ = {};
  float savedDepthRange_[2] = {0.0f, 1.0f};
  int32_t alphaFunction_ = 0;
  uint32_t alphaReference_ = 0;
  uint8_t clipPlaneActive_ = 0;
  uint8_t depthBiasActive_ = 0;
};

class PyrnDrawContextFactoryEntity : public KSHG::HGDrawContextFactoryEntity {
public:
  PyrnDrawContextFactoryEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t environment)
      : HGDrawContextFactoryEntity(system, handle), environment_(environment) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  KSHG::HGDrawContext* CreateDrawContext(KSGR::KSDrawDevice* device) override;

  // Main thread: the three commands.
  static void SetStencilOptions(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint8_t first, uint8_t second);
  static void SetReferenceCamera(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint8_t value);
  static void SetFourthOption(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint8_t value);

  uint32_t GetEnvironmentHandle() const { return environment_; }
  uint8_t GetStencilOnAlphaStage() const { return stencilOnAlphaStage_; }
  uint8_t GetStencilOnTranslucentAlpha() const { return stencilOnTranslucentAlpha_; }
  uint8_t GetUseReferenceCamera() const { return useReferenceCamera_; }
  uint8_t GetFourthOption() const { return fourthOption_; }

private:
  uint32_t environment_;
  uint8_t stencilOnAlphaStage_ = 0;
  uint8_t stencilOnTranslucentAlpha_ = 0;
  uint8_t useReferenceCamera_ = 0;
  uint8_t fourthOption_ = 0;
};

class PyrnDrawContextFactoryEntitySeed : public KSHG::HGDrawContextFactoryEntitySeed {
public:
  explicit PyrnDrawContextFactoryEntitySeed(uint32_t env) : environment(env) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  uint32_t environment;
};

enum PyrnDrawContextFactoryCommand : uint32_t {
  kPyrnCommandStencilOptions = 0x8002,
  kPyrnCommandReferenceCamera = 0x8003,
  kPyrnCommandFourthOption = 0x8004,
};

} // namespace NS_PYRN
