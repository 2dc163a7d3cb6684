#pragma once
// The game's shader contexts: one render-side entity per shader family
// (debug text, debug primitives, menus, models, post-process filters, model
// velocity, deferred lighting). A shader set names its context; when a draw
// binds a set whose context differs from the bound one, the draw context
// resets its upload counts and calls the context's bind, which widens them
// to the register counts of the shader-constant entities the context holds.
// Draw code then calls the context's writers, which store straight into the
// draw context's register files; nothing reaches the device before the
// commit. Builds on the engine's shader-context entity, the shader manager's
// entity (where the constants are found) and the draw environment.
//
// Contract: a context keeps no per-draw state; after construction it is
// read-only and shared by the render thread and the workers. It holds one
// reference on each constant it found at construction, dropped by its
// destructor (render thread, during replay). A constant slot that is empty
// when the context is made is simply not held.
//
// Untrusted counts: a mesh's bone count comes from an 8-bit file value but
// the vertex file holds 38 bones per palette, so palettes are cut to 38 (with
// one log line per mesh); a bone or remap index that names no bone writes
// identity rows. Point lights, sample offsets and weights, bone and cascade
// indices are cut to the registers that exist.
#include <atomic>
#include <cstdint>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/math/KSMatrixBuilders.h"
#include "engine/math/KSVector.h"
#include "game/render/PyrnGhostParamEntity.h"
#include "game/render/PyrnLightConstantEntity.h"
#include "game/render/PyrnPassShaderConstantEntity.h"

namespace NS_PYRN {

class DrawEnvManEntity;
class DrawParamManEntity;
class PyrnDrawContext;
class ShaderManEntity;

// Bones per palette the vertex file holds (c28 to c141, and c142 to c255 for
// the previous frame's palette).
constexpr int32_t kPyrnBonePaletteMax = 38;
constexpr uint32_t kPyrnBoneFirstRegister = 28;
constexpr uint32_t kPyrnPrevBoneFirstRegister = 142;
constexpr int32_t kPyrnPointLightMax = 4;
constexpr int32_t kPyrnShadowCascadeMax = 4;
constexpr int32_t kPyrnFilterSampleMax = 16;
constexpr int32_t kPyrnPointLightScaleCount = 16;

// A mesh's bone list as the mesh header gives it. The log mark is the
// mesh's own, so that an over-long palette is reported once per mesh and
// not once per draw.
struct PyrnMeshBones {
  uint8_t boneCount = 0;
  const int16_t* boneIndices = nullptr;
  mutable std::atomic<bool> overLimitLogged{false};
};

// The caller's bone array; indices outside it have no bone.
struct PyrnBonePalette {
  const KSMT::Matrix34* bones = nullptr;
  int32_t count = 0;
};

// The model's bone remap table: mesh bone index -> palette index.
struct PyrnBoneRemap {
  const int16_t* indices = nullptr;
  int32_t count = 0;
};

// What a render-side light entity tells the model writers. The light
// classes derive from it; the base answers a black light at the origin.
class PyrnPointLightSource : public KSHG::HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  virtual KSMT::KS_VECTOR4AL GetLightPosition() const { return {0, 0, 0, 1}; }
  virtual KSMT::KS_VECTOR4AL GetLightColor() const { return {0, 0, 0, 0}; }
  virtual uint8_t GetLightCategory() const { return 0; }
};

// The mesh material's values, in the material's order.
struct PyrnMaterialParamsA {
  float scalars[7] = {};
  KSMT::KS_VECTOR4AL vectors[4] = {};
};
struct PyrnMaterialParamsB {
  float scalars[15] = {};
  KSMT::KS_VECTOR4AL vectors[3] = {};
};
struct PyrnMaterialDepthState {
  bool stencilFeature = false;
  bool secondBank = false;
  uint8_t stencilValue[8] = {};
};
struct PyrnMaterialParamC82 {
  bool present = false;
  int32_t value = 0;
};
struct PyrnMaterialRange {
  float start = 0.0f;
  float end = 1.0f;
};
// Entry i of a model's data, and the override a caller may give.
struct PyrnModelParamEntry {
  KSMT::KS_VECTOR4AL first = {};
  KSMT::KS_VECTOR4AL second = {};
  float scalar = 0.0f;
  int32_t integer = 0;
};
struct PyrnModelParamOverride {
  KSMT::KS_VECTOR4AL vector = {};
  float scalar = 0.0f;
};

// Tuning values that debug pages change while draws are recorded on the
// workers: read once per use, never torn.
struct PyrnShaderContextTuning {
  std::atomic<float> lightColorScale{0.2f};
  std::atomic<bool> materialC78Full{true};
  std::atomic<float> pointLightScale[kPyrnPointLightScaleCount];
  PyrnShaderContextTuning();
};
PyrnShaderContextTuning& GetShaderContextTuning();

// Matrix stores shared by every context (single registers go through
// PyrnConstantRegisters.h). Transposed: the caller's row-major matrix goes in
// as four column registers.
void StoreVertexTransposed(KSHG::HGDrawContext* context, uint32_t reg, const KSMT::KS_MATRIX44& m);
void StorePixelTransposed(KSHG::HGDrawContext* context, uint32_t reg, const KSMT::KS_MATRIX44& m);
void StoreVertexRows34(KSHG::HGDrawContext* context, uint32_t reg, const KSMT::Matrix34& m);

// The bone-palette algorithm on a bank: rows of (parent x bone) + shift for
// each mesh bone from register first on. Returns the bones written.
int32_t WriteBonePalette(uint8_t (*bank)[16], uint32_t first, const PyrnBonePalette& bones, const PyrnMeshBones& mesh,
                         const PyrnBoneRemap* remap, const KSMT::KS_VECTOR4AL* shift, const KSMT::Matrix34* parent);

class PyrnShaderContextEntity : public KSHG::HGShaderContextEntity {
public:
  using HGShaderContextEntity::HGShaderContextEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Takes the per-frame update 0x8031 (calls UpdateFrame); every other kind is not handled.
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  virtual void UpdateFrame() = 0;

  // Bind (for the upload counts) and the per-frame update are the only
  // operations; unbind and commit are the framework's.
  static constexpr int32_t kMaxHeld = 13;
  int32_t GetHeldCount() const { return heldCount_; }
  KSHG::HGShaderConstantEntity* GetHeldConstant(int32_t index) const { return held_[index]; }

  ~PyrnShaderContextEntity() override;

protected:
  // Takes one reference on the constant of each slot (none for an empty
  // slot); the destructor drops them.
  void HoldConstants(ShaderManEntity* shaders, const int32_t* slots, int32_t count);
  // Raises the draw context's upload counts to those of the first count
  // held constants.
  void Widen(KSHG::HGDrawContext* context, int32_t count) const;

private:
  KSHG::HGShaderConstantEntity* held_[kMaxHeld] = {};
  int32_t heldCount_ = 0;
};

// The contexts the shader manager's handle leads to.
ShaderManEntity* FindShaderManEntity(KSHG::HGSystem* system);
// True when model matrices are made relative to the camera.
bool IsModelShiftActive();

class ShaderContext_DbgFontEntity final : public PyrnShaderContextEntity {
public:
  ShaderContext_DbgFontEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Bind(KSHG::HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) override;
  void UpdateFrame() override {}
  void SetViewProjMatrix(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetWorldMatrix(KSHG::HGDrawContext* context, const KSMT::Matrix34& m) const;
};

class ShaderContext_DbgPrimEntity final : public PyrnShaderContextEntity {
public:
  ShaderContext_DbgPrimEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Bind(KSHG::HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) override;
  void UpdateFrame() override {}
  void SetViewProjMatrix(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetWorldMatrix(KSHG::HGDrawContext* context, const KSMT::Matrix34& m) const;
  void SetColors(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a, const KSMT::KS_VECTOR4AL& b) const;
};

class ShaderContext_MenuEntity final : public PyrnShaderContextEntity {
public:
  ShaderContext_MenuEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Bind(KSHG::HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) override;
  void UpdateFrame() override {}
  void SetViewProjMatrix(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetWorldMatrix(KSHG::HGDrawContext* context, const KSMT::Matrix34& m) const;
  void SetFadeFactor(KSHG::HGDrawContext* context, float f, float g) const;
};

class ShaderContext_MH_FilterEntity final : public PyrnShaderContextEntity {
public:
  ShaderContext_MH_FilterEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Bind(KSHG::HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) override;
  void UpdateFrame() override {}
  void SetViewProjMatrix(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetCameraPosition(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  // One vector each, in the pixel file.
  void SetFilterParamC7(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC8(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC9(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC10(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC21(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC54(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC55(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC56(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC57(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC66(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC67(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC72(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC73(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParamC11C71(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a,
                            const KSMT::KS_VECTOR4AL& b) const;
  void SetFilterParamC12(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetFilterParams13To20(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL* p) const;
  // p holds count elements of 32 bytes; the first 16 of each go in. Counts
  // are cut to the 16 registers there are.
  void SetSampleOffsets(KSHG::HGDrawContext* context, const void* p, int32_t count) const;
  void SetSampleWeights(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL* p, int32_t count) const;
  void SetFilterMatrix(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetFilterParamC68(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a, const KSMT::KS_VECTOR4AL& b) const;
  void SetFilterParamC69C70(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a,
                            const KSMT::KS_VECTOR4AL& b) const;
  void SetFilterParamC80(KSHG::HGDrawContext* context, float value) const;
  void SetFilterFlagC81(KSHG::HGDrawContext* context, int32_t value) const;
  // The colour-correction matrix through the held depth-of-field constant
  // (PS c62-c65); false, writing nothing, without that constant.
  bool SetDofParams(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& brightness,
                    const KSMT::KS_VECTOR4AL& contrast) const;
  // PS c58-c61 = a transposed, PS c74-c77 = b transposed, PS c78 = p.
  void SetDofMatrices(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& a, const KSMT::KS_MATRIX44& b,
                      const KSMT::KS_VECTOR4AL& p) const;

private:
  ShaderConstant_DofParamEntity* dof_ = nullptr;
};

class ShaderContext_MH_DeferredLightingEntity final : public PyrnShaderContextEntity {
public:
  ShaderContext_MH_DeferredLightingEntity(KSHG::HGSystem* system, uint32_t handle);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Bind(KSHG::HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) override;
  void UpdateFrame() override {}
  void SetViewProjMatrix(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetPsMatrixC0(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  // The caller's translation row; the camera shift is added while model
  // matrices are camera-relative.
  void SetPsPositionC4(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v,
                       const KSMT::KS_VECTOR4AL& shift) const;
  void SetInvTargetSize(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetTextureSlots(KSHG::HGDrawContext* context, int32_t x, int32_t y, int32_t z) const;
  void SetLightParamC7(KSHG::HGDrawContext* context, float value) const;
  // Cascades outside 0 to 3 are ignored.
  void SetShadowCascadeMatrix(KSHG::HGDrawContext* context, int32_t index, const KSMT::KS_MATRIX44& m) const;
  void SetShadowCascadeRect(KSHG::HGDrawContext* context, int32_t index, const KSMT::KS_VECTOR4AL& rect) const;
  void SetLightParamC10(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetLightParamC8C31(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a, const KSMT::KS_VECTOR4AL& b) const;
  void SetLightParamC9(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetLightParamC32(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetLightParamC33C34(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a,
                           const KSMT::KS_VECTOR4AL& b) const;
  void SetLightParamC35C37(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a, const KSMT::KS_VECTOR4AL& b,
                           const KSMT::KS_VECTOR4AL& c) const;
  void SetLightColorAndScale(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a,
                             const KSMT::KS_VECTOR4AL& v) const;
};

// What both model contexts share: the draw environment they were made for
// (held by one reference, so it outlives them), the shader manager's
// entity, and four cached-register records for the model drawing that are
// set up here and used by nobody yet.
struct PyrnCachedRegisterRecord {
  uint8_t viewClipFirst;
  uint8_t localWorldFirst;
  uint8_t marker;
};

class ShaderContext_FlverEntity final : public PyrnShaderContextEntity {
public:
  static constexpr int32_t kHeldSlots[13] = {4, 5, 6, 8, 10, 11, 12, 13, 15, 16, 17, 19, 20};

  ShaderContext_FlverEntity(KSHG::HGSystem* system, uint32_t handle, int32_t environment);
  ~ShaderContext_FlverEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Bind(KSHG::HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) override;
  void UpdateFrame() override {}

  DrawEnvManEntity* GetEnvironment() const { return environment_; }
  ShaderManEntity* GetShaderManEntity() const { return shaders_; }
  // The draw-parameter table registered in the environment now (the table
  // may be replaced while the context lives).
  DrawParamManEntity* GetDrawParamEntity() const;
  uint8_t GetViewClipFirstRegister() const { return viewClipFirst_; }
  uint8_t GetLocalWorldFirstRegister() const { return localWorldFirst_; }
  const PyrnCachedRegisterRecord& GetCachedRecord(int32_t index) const { return cached_[index]; }

  void SetViewProjMatrix(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetPrevViewProjMatrix(KSHG::HGDrawContext*, const KSMT::KS_MATRIX44&) const {}
  void SetCameraPosition(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetVsVectorC5(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetMatrixC8(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetMatrixC12(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetShadowMatrixVS(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetVsVectorC21PsC61C62(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a,
                              const KSMT::KS_VECTOR4AL& b) const;
  void SetWorldMatrix(KSHG::HGDrawContext* context, const KSMT::Matrix34& m, bool shift) const;
  // Bone indices outside 0 to 37 are ignored.
  void SetBoneMatrix(KSHG::HGDrawContext* context, int32_t index, const KSMT::Matrix34& m) const;
  void SetBoneMatrixShifted(KSHG::HGDrawContext* context, int32_t index, const KSMT::Matrix34& m,
                            const KSMT::KS_VECTOR4AL (&shift)[3]) const;
  void SetBoneMatrices(KSHG::HGDrawContext* context, const PyrnBonePalette& bones, const PyrnMeshBones& mesh,
                       const PyrnBoneRemap* remap, bool shift, const KSMT::Matrix34* parent) const;
  void SetVsVectorC27PsC39(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetPsVectorC21C73(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& a, const KSMT::KS_VECTOR4AL& b) const;
  void SetPsVectorC22(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetPsVectorC23(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetShadowCascadeMatrix(KSHG::HGDrawContext* context, int32_t index, const KSMT::KS_MATRIX44& m) const;
  void SetShadowCascadeRect(KSHG::HGDrawContext* context, int32_t index, const KSMT::KS_VECTOR4AL& rect) const;
  void SetPsVectorC60(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetPsVectorC72(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetPsVectorC79(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetPsVectorC90(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetPsVectorC102(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetPsScalarC84(KSHG::HGDrawContext* context, float x) const;
  void SetPsScalarC87(KSHG::HGDrawContext* context, float x) const;
  void SetPsScalarC88(KSHG::HGDrawContext* context, float x) const;
  void SetPsVectorC86(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetPsIntC81(KSHG::HGDrawContext* context, int32_t n) const;
  void SetPsIntC85(KSHG::HGDrawContext* context, int32_t n) const;
  void SetPsSwitchC91(KSHG::HGDrawContext* context, bool on) const;
  void SetPsParamC89(KSHG::HGDrawContext* context, float p, float q, float r, float s) const;
  void SetPsFlagsC102(KSHG::HGDrawContext* context, int32_t n, int32_t j, int32_t k) const;
  void SetTextureSlots(KSHG::HGDrawContext* context, int32_t x, int32_t y, int32_t z, float w) const;
  void SetPsParamC101(KSHG::HGDrawContext* context, int32_t n, float x, float y) const;
  void SetPsVectorC35(KSHG::HGDrawContext* context, float x, float y) const;
  // handles[k] of n lights; n is cut to 4. A handle that names no light
  // entity counts as 0.
  void SetPointLights(KSHG::HGDrawContext* context, const uint32_t* handles, bool shift, int32_t n) const;
  void SetMaterialParamsA(KSHG::HGDrawContext* context, const PyrnMaterialParamsA& material) const;
  void SetMaterialParamsB(KSHG::HGDrawContext* context, const PyrnMaterialParamsB& material) const;
  void SetMaterialDepthState(PyrnDrawContext* context, const PyrnMaterialDepthState& material) const;
  void SetMaterialParamC82(KSHG::HGDrawContext* context, const PyrnMaterialParamC82& material) const;
  void SetMaterialRangeC74(KSHG::HGDrawContext* context, const PyrnMaterialRange& range) const;
  void SetMaterialParamC78(KSHG::HGDrawContext* context, const uint32_t (&values)[4]) const;
  void SetModelParamsC9C11(KSHG::HGDrawContext* context, const PyrnModelParamEntry& entry,
                           const PyrnModelParamOverride* override) const;
  // Writes the material's wind through the held wind constant when the
  // material enables wind; true when it did.
  bool SetWind(KSHG::HGDrawContext* context, const PyrnMaterialWind& material) const;
  void SetTexScrollZero(KSHG::HGDrawContext* context) const;
  void SetTexScroll(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetTexScrollFromTime(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL (&rows)[3], float t) const;

  // Forwarders to the held light, fog, scattering and ghost constants, with
  // the draw-parameter table of the environment. Each is false, writing
  // nothing, when the constant it needs is not held.
  bool SetDirLight(KSHG::HGDrawContext* context, const DrawParamSelection& light, float scale) const;
  bool SetDirLightAlt(KSHG::HGDrawContext* context, const DrawParamSelection& light, float scale) const;
  bool SetFog(KSHG::HGDrawContext* context, const DrawParamSelection& fog) const;
  bool SetLightScattering(KSHG::HGDrawContext* context, const DrawParamSelection& scattering) const;
  // The block of the material's entry, only when the entry carries ghost
  // parameters (an absent entry is a null block).
  bool SetGhostParam(KSHG::HGDrawContext* context, const GhostParamBlock* entryBlock, bool carriesGhost) const;
  bool SetGhostParamBlend(KSHG::HGDrawContext* context, float t, int32_t i, float w, int32_t j,
                          const GhostPositions* positions) const;
  // Row k of the ghost constant when it is enabled, else null.
  const GhostParamBlock* GetGhostParamRow(int32_t k) const;
  // (-1, -1) without the ghost constant.
  void GetGhostParamRange(int32_t k, float t, int32_t j, float& lo, float& hi) const;

private:
  void ShiftRows(KSMT::KS_VECTOR4AL (&rows)[3], bool shift) const;

  DrawEnvManEntity* environment_ = nullptr;
  ShaderManEntity* shaders_ = nullptr;
  ShaderConstant_WindParamEntity* wind_ = nullptr;
  ShaderConstant_DirLightEntity* dirLight_ = nullptr;
  ShaderConstant_FogEntity* fog_ = nullptr;
  ShaderConstant_LightScatteringEntity* scattering_ = nullptr;
  ShaderConstant_GhostParamEntity* ghost_ = nullptr;
  uint8_t viewClipFirst_ = 0;
  uint8_t localWorldFirst_ = kPyrnBoneFirstRegister;
  PyrnCachedRegisterRecord cached_[4] = {};
};

class ShaderContext_FlverVelocityEntity final : public PyrnShaderContextEntity {
public:
  static constexpr int32_t kHeldSlots[4] = {4, 5, 7, 19};

  ShaderContext_FlverVelocityEntity(KSHG::HGSystem* system, uint32_t handle, int32_t environment);
  ~ShaderContext_FlverVelocityEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Widens for slots 4, 5 and 7; the wind constant is held, not widened.
  void Bind(KSHG::HGDrawContext* context, uint32_t vertexShader, uint32_t shaderContext) override;
  void UpdateFrame() override {}

  DrawEnvManEntity* GetEnvironment() const { return environment_; }
  ShaderManEntity* GetShaderManEntity() const { return shaders_; }
  uint8_t GetLocalWorldFirstRegister() const { return localWorldFirst_; }
  const PyrnCachedRegisterRecord& GetCachedRecord(int32_t index) const { return cached_[index]; }

  void SetViewProjMatrix(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetPrevViewProjMatrix(KSHG::HGDrawContext*, const KSMT::KS_MATRIX44&) const {}
  void SetCameraPosition(KSHG::HGDrawContext* context, const KSMT::KS_MATRIX44& m) const;
  void SetWorldMatrix(KSHG::HGDrawContext* context, const KSMT::Matrix34& m, bool shift) const;
  void SetBoneMatrix(KSHG::HGDrawContext* context, int32_t index, const KSMT::Matrix34& m) const;
  void SetBoneMatrixShifted(KSHG::HGDrawContext* context, int32_t index, const KSMT::Matrix34& m,
                            const KSMT::KS_VECTOR4AL (&shift)[3]) const;
  void SetBoneMatrices(KSHG::HGDrawContext* context, const PyrnBonePalette& bones, const PyrnMeshBones& mesh,
                       const PyrnBoneRemap* remap, bool shift, const KSMT::Matrix34* parent) const;
  void SetPrevBoneMatrix(KSHG::HGDrawContext* context, int32_t index, const KSMT::Matrix34& m) const;
  void SetPrevBoneMatrixShifted(KSHG::HGDrawContext* context, int32_t index, const KSMT::Matrix34& m,
                                const KSMT::KS_VECTOR4AL (&shift)[3]) const;
  void SetBoneMatricesWithPrev(KSHG::HGDrawContext* context, const PyrnBonePalette& bones,
                               const PyrnBonePalette& previous, const PyrnMeshBones& mesh, const PyrnBoneRemap* remap,
                               bool shift, const KSMT::Matrix34* parent) const;
  void SetPsVectorC9(KSHG::HGDrawContext* context, const PyrnModelParamEntry& entry) const;
  bool SetWind(KSHG::HGDrawContext* context, const PyrnMaterialWind& material) const;
  void SetTexScrollZero(KSHG::HGDrawContext* context) const;
  void SetTexScroll(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL& v) const;
  void SetTexScrollFromTime(KSHG::HGDrawContext* context, const KSMT::KS_VECTOR4AL (&rows)[3], float t) const;

private:
  void ShiftRows(KSMT::KS_VECTOR4AL (&rows)[3], bool shift) const;

  DrawEnvManEntity* environment_ = nullptr;
  ShaderManEntity* shaders_ = nullptr;
  ShaderConstant_WindParamEntity* wind_ = nullptr;
  uint8_t viewClipFirst_ = 0;
  uint8_t localWorldFirst_ = kPyrnBoneFirstRegister;
  PyrnCachedRegisterRecord cached_[4] = {};
};

// Creation records. Only the two model contexts carry something: the
// draw-environment handle the factory took from the live manager.
class PyrnShaderContextEntitySeed : public KSHG::HGShaderContextEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override = 0;
};

#define PYRN_PLAIN_CONTEXT_SEED(Name)                                                                                  \
  class Name##Seed final : public PyrnShaderContextEntitySeed {                                                        \
  public:                                                                                                              \
    KSRF::KSRuntimeClass* GetRuntimeClass() const override;                                                            \
    KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;                              \
  };
PYRN_PLAIN_CONTEXT_SEED(ShaderContext_DbgFontEntity)
PYRN_PLAIN_CONTEXT_SEED(ShaderContext_DbgPrimEntity)
PYRN_PLAIN_CONTEXT_SEED(ShaderContext_MenuEntity)
PYRN_PLAIN_CONTEXT_SEED(ShaderContext_MH_FilterEntity)
PYRN_PLAIN_CONTEXT_SEED(ShaderContext_MH_DeferredLightingEntity)
#undef PYRN_PLAIN_CONTEXT_SEED

#define PYRN_MODEL_CONTEXT_SEED(Name)                                                                                  \
  class Name##Seed final : public PyrnShaderContextEntitySeed {                                                        \
  public:                                                                                                              \
    explicit Name##Seed(int32_t drawEnvironment) : environment(drawEnvironment) {}                                     \
    KSRF::KSRuntimeClass* GetRuntimeClass() const override;                                                            \
    KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;                              \
    int32_t environment;                                                                                               \
  };
PYRN_MODEL_CONTEXT_SEED(ShaderContext_FlverEntity)
PYRN_MODEL_CONTEXT_SEED(ShaderContext_FlverVelocityEntity)
#undef PYRN_MODEL_CONTEXT_SEED

// Main thread: record the creation of each context and return its handle.
// The model contexts take the live draw environment's handle (0 without
// one).
uint32_t CreateShaderContext_DbgFontEntity(KSHG::HGSystem* system);
uint32_t CreateShaderContext_DbgPrimEntity(KSHG::HGSystem* system);
uint32_t CreateShaderContext_MenuEntity(KSHG::HGSystem* system);
uint32_t CreateShaderContext_FlverEntity(KSHG::HGSystem* system);
uint32_t CreateShaderContext_MH_FilterEntity(KSHG::HGSystem* system);
uint32_t CreateShaderContext_FlverVelocityEntity(KSHG::HGSystem* system);
uint32_t CreateShaderContext_MH_DeferredLightingEntity(KSHG::HGSystem* system);

} // namespace NS_PYRN
