#pragma once
// The draw context of one draw-plan execution: the render-side object
// through which plan nodes, collectors and draw entities issue device work.
// It wraps one deferred device context taken from the draw device at Begin
// and handed back for execution at End, and caches, by entity handle, what
// it bound (shader context, shaders, declaration, camera, targets, vertex
// entity) so that only changes reach the device.
//
// Contract: used by one thread at a time (the render thread, or the HG
// worker a deferred part of a plan was handed to). Made per plan execution
// and destroyed after End. It owns one reference on each saved target and
// nothing else; entities are looked up by handle and not referenced. A
// handle that names no live entity of the expected class counts as none.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/device/KSDrawContext.h"

namespace KSRF {
class KSRuntimeClass;
}

namespace KSGR {
class KSDrawDevice;
class KSVertexDeclaration;
class KSSurface;
} // namespace KSGR

namespace KSHG {

class HGCameraEntity;
class HGFragmentShaderEntity;
class HGShaderContextEntity;
class HGSystem;
class HGVertexShaderEntity;

constexpr int32_t kHGDrawStages = 32;
constexpr uint32_t kHGConstantRegisters = 256;
constexpr uint32_t kHGTextureSlots = 16;

// The shader constants collected for the next draw. Shader-context and
// shader-constant entities fill the banks and raise the counts; the draw
// context resets the counts and uploads.
struct alignas(16) HGShaderConstantStaging {
  HGSystem* system = nullptr;
  HGVertexShaderEntity* vertexShader = nullptr;
  HGFragmentShaderEntity* fragmentShader = nullptr;
  alignas(16) uint8_t vertexBank[kHGConstantRegisters][16] = {};
  uint32_t vertexCount = 0;
  alignas(16) uint8_t pixelBank[kHGConstantRegisters][16] = {};
  uint32_t pixelCount = 0;
};

class HGDrawContext {
public:
  static constexpr size_t kAlignment = 128;
  static constexpr size_t kCacheKeyBytes = 32;
  static constexpr uint8_t kStaleKeyByte = 0xFE;

  HGDrawContext(HGSystem* system, KSGR::KSDrawDevice* device);
  HGDrawContext(const HGDrawContext&) = delete;
  HGDrawContext& operator=(const HGDrawContext&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~HGDrawContext();
  // Takes a deferred device context (queued for execution in this order),
  // saves its targets and declaration, resets the cached state and begins
  // the device frame. Without a device context (the pool could not make
  // one) every device operation does nothing until End.
  virtual void Begin();
  // Closes the device context and lets the draw device execute the queued
  // contexts that are complete.
  virtual void End();
  // The default render states of the current stage.
  virtual void BeginStage();
  void ApplyPermutationState() { BeginStage(); }

  // Binds a shader set's permutation for the current stage; 0 unbinds. The
  // set bound last, again for the same stage and variant, costs a compare.
  void SetShaderSet(uint32_t handle, int32_t variant) {
    if (handle != 0 && handle == lastSet_ && stageIndex_ == lastSetStage_ && variant == lastSetVariant_) return;
    BindShaderSet(handle, variant);
  }
  void CommitShaderConstants();
  void SetCamera(uint32_t handle);
  void SetTargetSurfaces(const uint32_t colour[KSGR::KSDrawContext::kColorTargets], uint32_t depth);
  void RestoreTargetSurfaces();
  void SetSurfaces(const uint32_t colour[KSGR::KSDrawContext::kColorTargets], uint32_t depth) {
    SetTargetSurfaces(colour, depth);
  }
  void RestoreSurfaces() { RestoreTargetSurfaces(); }
  // Binds the streams every time, even for the handle bound last: a vertex
  // bank may answer another buffer for the same handle.
  void SetVertexEntity(uint32_t handle, int32_t set);
  void SetVertex(uint32_t handle, int32_t key) { SetVertexEntity(handle, key); }
  // Binds a texture entity's texture (its whole default view) to a pixel
  // slot; the texture bound last to that slot costs a compare. A slot past
  // the last is ignored; a handle that names no texture entity binds none.
  void SetTexture(uint32_t slot, uint32_t handle);
  // Draws are skipped, not sent, while the bound shader set's permutation
  // has no vertex program (an empty slot or bytecode the device refused).
  void DrawIndexedPrimitive(int32_t primitiveType, uint32_t indexCount);
  // Commits the constants and maps room for vertexBytes of vertices (and
  // indexCount 16-bit indices when indices is given). False, with nothing
  // mapped, when vertices is null, the bytes rounded up to 16 exceed
  // 32767, a draw would be skipped or no device context is held.
  bool BeginUserPrimitives(uint32_t vertexBytes, uint32_t indexCount, void** vertices, uint16_t** indices);
  // Unmaps, binds the vertices as a vertex-shader resource at the slot and
  // draws the indices.
  bool EndUserPrimitives(int32_t primitiveType, uint32_t indexCount, uint32_t vertexResourceSlot);
  // True when a draw now would reach the device with a vertex program, or
  // no shader set decides the programs.
  bool HasVertexProgram() const;
  void SetViewport(const KSGR::KSRect& rect, float minDepth, float maxDepth);
  void SetScissorBox(const KSGR::KSRect& rect);
  void SetDrawStage(int32_t stage);
  void SetPermutation(int32_t permutation) { SetDrawStage(permutation); }
  void SetDrawGroupMask(uint32_t mask) { groupMask_ = mask; }

  HGSystem* GetSystem() const { return system_; }
  KSGR::KSDrawDevice* GetDrawDevice() const { return device_; }
  KSGR::KSDrawContext* GetDeviceContext() const { return context_; }
  int32_t GetDrawStage() const { return stageIndex_; }
  uint32_t GetDrawStageBit() const { return stageBit_; }
  uint32_t GetDrawGroupMask() const { return groupMask_; }
  uint32_t GetCameraHandle() const { return cameraHandle_; }
  HGCameraEntity* GetCamera() const { return camera_; }
  uint32_t GetShaderContextHandle() const { return shaderContextHandle_; }
  HGShaderContextEntity* GetShaderContext() const { return shaderContext_; }
  uint32_t GetVertexShaderHandle() const { return vertexShaderHandle_; }
  uint32_t GetFragmentShaderHandle() const { return fragmentShaderHandle_; }
  uint32_t GetVertexDeclarationHandle() const { return declarationHandle_; }
  uint32_t GetVertexEntityHandle() const { return vertexEntityHandle_; }
  uint32_t GetColourTargetHandle(uint32_t slot) const { return colourTargets_[slot]; }
  uint32_t GetDepthTargetHandle() const { return depthTarget_; }
  uint32_t GetTextureSlotHandle(uint32_t slot) const { return textureSlots_[slot]; }
  int32_t GetTextureSlotVariant(uint32_t slot) const { return textureVariants_[slot]; }
  HGShaderConstantStaging& GetConstantStaging() { return staging_; }
  const uint8_t* GetConstantCacheKey() const { return cacheKey_; }
  // The shader-constant entities remember here what they uploaded last.
  uint8_t* GetShaderConstantCache() { return cacheKey_; }
  int32_t GetBlendIndex() const { return blendIndex_; }
  int32_t GetDepthStencilIndex() const { return depthStencilIndex_; }
  int32_t GetRasterizerIndex() const { return rasterizerIndex_; }
  KSGR::KSSurface* GetSavedColourTarget(uint32_t slot) const { return savedColour_[slot]; }
  KSGR::KSSurface* GetSavedDepthSurface() const { return savedDepth_; }
  KSGR::KSVertexDeclaration* GetSavedVertexDeclaration() const { return savedDeclaration_; }

protected:
  void SetDefaultVertexDeclaration(KSGR::KSVertexDeclaration* declaration) { defaultDeclaration_ = declaration; }
  void MarkConstantsStale();
  // What derived contexts bind into texture slots.
  uint32_t textureSlots_[kHGTextureSlots] = {};
  int32_t textureVariants_[kHGTextureSlots];
  int32_t blendIndex_ = 1;
  int32_t depthStencilIndex_ = 0;
  int32_t rasterizerIndex_ = 2;

private:
  void BindShaderSet(uint32_t handle, int32_t variant);
  void UnbindShaderSet();
  void BindShaderContext(uint32_t handle, uint32_t vertexShader);
  void BindShaders(uint32_t vertexShader, uint32_t fragmentShader);
  void BindDeclaration(uint32_t handle);
  void ReleaseSavedTargets();
  void ResetCachedState();

  HGSystem* system_;
  KSGR::KSDrawDevice* device_;
  KSGR::KSDrawContext* context_ = nullptr;
  int32_t stageIndex_ = -1;
  uint32_t stageBit_ = 0;
  uint32_t groupMask_ = 0xFFFFFFFFu;
  uint32_t colourTargets_[KSGR::KSDrawContext::kColorTargets] = {};
  uint32_t depthTarget_ = 0;
  uint32_t cameraHandle_ = 0;
  uint32_t shaderContextHandle_ = 0;
  uint32_t declarationHandle_ = 0;
  uint32_t vertexShaderHandle_ = 0;
  uint32_t fragmentShaderHandle_ = 0;
  uint32_t vertexEntityHandle_ = 0;
  HGCameraEntity* camera_ = nullptr;
  HGShaderContextEntity* shaderContext_ = nullptr;
  HGVertexShaderEntity* vertexShader_ = nullptr;
  HGFragmentShaderEntity* fragmentShader_ = nullptr;
  KSGR::KSSurface* savedColour_[KSGR::KSDrawContext::kColorTargets] = {};
  KSGR::KSSurface* savedDepth_ = nullptr;
  KSGR::KSVertexDeclaration* defaultDeclaration_ = nullptr;
  KSGR::KSVertexDeclaration* savedDeclaration_ = nullptr;
  // The last set bound, with the stage and variant it was bound for: a set
  // never changes after creation and no entity dies while a plan runs, so
  // binding it again for the same stage and variant changes nothing.
  uint32_t lastSet_ = 0;
  int32_t lastSetStage_ = -1;
  int32_t lastSetVariant_ = 0;
  // A shader set decides the programs: set by a bind for a valid stage,
  // cleared by Begin and by unbinding.
  bool setBound_ = false;
  HGShaderConstantStaging staging_;
  uint8_t cacheKey_[kCacheKeyBytes];
};

// A plain draw context from the system allocator at 128-byte alignment;
// null when the allocator is exhausted.
HGDrawContext* HGNewDrawContext(HGSystem* system, KSGR::KSDrawDevice* device);
// Destroys a draw context of any class and frees it to the heap that owns
// its memory; null does nothing.
void HGDestroyDrawContext(HGDrawContext* context);

} // namespace KSHG
