// This file implements the draw context: begin and end of its device
// context, stage defaults, shader-set binding with its handle caches,
// constant upload, cameras, targets and vertex entities.
#include "engine/graphics/draw/HGDrawContext.h"

#include <cstring>
#include <new>
#include <typeinfo>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDrawContext, "HGDrawContext");

namespace KSHG {

namespace {

constexpr uint32_t kColourTargets = KSGR::KSDrawContext::kColorTargets;

// Alpha-test function, depth-stencil slot and blend slot of a stage that
// has defaults.
struct StageDefaults {
  int32_t alphaFunction;
  int32_t depthStencil;
  int32_t blend;
};

bool DefaultsOfStage(int32_t stage, StageDefaults* out) {
  switch (stage) {
  case 0:
  case 8:
    *out = {0, 2, 1};
    return true;
  case 4:
    *out = {1, 2, 1};
    return true;
  case 16:
  case 24:
    *out = {1, 2, 4};
    return true;
  default:
    return false;
  }
}

} // namespace

HGDrawContext::HGDrawContext(HGSystem* system, KSGR::KSDrawDevice* device) : system_(system), device_(device) {
  for (int32_t& variant : textureVariants_)
    variant = -1;
  staging_.system = system;
  MarkConstantsStale();
}

HGDrawContext::~HGDrawContext() {
  ReleaseSavedTargets();
  staging_.vertexShader = nullptr;
  staging_.fragmentShader = nullptr;
}

KSRF::KSRuntimeClass* HGDrawContext::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawContext>::GetInstance();
}

void HGDrawContext::MarkConstantsStale() { std::memset(cacheKey_, kStaleKeyByte, sizeof cacheKey_); }

void HGDrawContext::ReleaseSavedTargets() {
  for (KSGR::KSSurface*& target : savedColour_)
    KSGR::KSReleaseGfxObject(target);
  KSGR::KSReleaseGfxObject(savedDepth_);
}

void HGDrawContext::ResetCachedState() {
  stageIndex_ = -1;
  stageBit_ = 0;
  groupMask_ = 0xFFFFFFFFu;
  vertexEntityHandle_ = 0;
  depthTarget_ = 0;
  cameraHandle_ = 0;
  shaderContextHandle_ = 0;
  declarationHandle_ = 0;
  vertexShaderHandle_ = 0;
  fragmentShaderHandle_ = 0;
  camera_ = nullptr;
  shaderContext_ = nullptr;
  vertexShader_ = nullptr;
  fragmentShader_ = nullptr;
  blendIndex_ = 1;
  depthStencilIndex_ = 0;
  rasterizerIndex_ = 2;
  lastSet_ = 0;
  lastSetStage_ = -1;
  setBound_ = false;
  // A device context starts with no textures bound.
  std::memset(textureSlots_, 0, sizeof textureSlots_);
  for (int32_t& variant : textureVariants_)
    variant = -1;
  MarkConstantsStale();
}

void HGDrawContext::Begin() {
  // Acquiring here, on the thread that walks the plan, queues the device
  // contexts in plan order whichever worker records them.
  context_ = device_ ? device_->AcquireDeferredContext() : nullptr;
  ReleaseSavedTargets();
  if (context_) {
    for (uint32_t slot = 0; slot < kColourTargets; ++slot) {
      savedColour_[slot] = context_->GetRenderTarget(slot);
      if (savedColour_[slot]) savedColour_[slot]->Ref();
    }
    savedDepth_ = context_->GetRenderTarget(kColourTargets);
    if (savedDepth_) savedDepth_->Ref();
    savedDeclaration_ = context_->GetCurrentVertexDeclaration();
  }
  ResetCachedState();
  if (context_) context_->BeginFrame();
}

void HGDrawContext::End() {
  if (!context_) return;
  context_->EndFrame();
  device_->ExecuteDeferredContexts();
  context_ = nullptr;
}

void HGDrawContext::BeginStage() {
  StageDefaults defaults;
  if (!context_ || !DefaultsOfStage(stageIndex_, &defaults)) return;
  context_->SetAlphaTest(defaults.alphaFunction, 0);
  // The device context skips a state it already has; the stencil
  // reference it binds with is always 1.
  if (KSGR::KSStandardRenderStates* shared = system_->GetSharedRenderStates()) {
    context_->SetDepthStencilState(shared->GetDepthStencilState(defaults.depthStencil));
    context_->SetBlendState(shared->GetBlendState(defaults.blend));
  }
}

void HGDrawContext::SetDrawStage(int32_t stage) {
  stageIndex_ = stage;
  stageBit_ = 1u << (static_cast<uint32_t>(stage) & 31u);
  BeginStage();
}

void HGDrawContext::UnbindShaderSet() {
  lastSet_ = 0;
  setBound_ = false;
  if (!shaderContext_) return;
  shaderContext_->Unbind();
  shaderContext_->boundVertexShader = nullptr;
  shaderContext_->boundFragmentShader = nullptr;
  MarkConstantsStale();
  shaderContextHandle_ = 0;
  shaderContext_ = nullptr;
  staging_.vertexShader = nullptr;
  staging_.fragmentShader = nullptr;
  if (vertexShaderHandle_) {
    if (context_) context_->SetVertexShader(nullptr);
    vertexShaderHandle_ = 0;
    vertexShader_ = nullptr;
  }
  if (fragmentShaderHandle_) {
    if (context_) context_->SetPixelShader(nullptr);
    fragmentShaderHandle_ = 0;
    fragmentShader_ = nullptr;
  }
  if (context_) context_->SetVertexDeclaration(defaultDeclaration_);
  declarationHandle_ = 0;
}

void HGDrawContext::BindShaderSet(uint32_t handle, int32_t variant) {
  const HGShaderSetEntity* set = handle ? HGFindEntity<HGShaderSetEntity>(system_, handle) : nullptr;
  if (!set) {
    UnbindShaderSet();
    return;
  }
  // Before the first stage (and for a stage no set has) nothing is bound.
  if (stageIndex_ < 0 || stageIndex_ >= kHGDrawStages) return;
  uint32_t contextHandle, vertexShader, fragmentShader, declaration;
  if (set->GetRuntimeClass() == KSRF::KSRuntimeClassImpl<HGShaderSetEntity>::GetInstance()) {
    const HGShaderStage& stage = set->GetStageRecord(stageIndex_);
    contextHandle = set->HGShaderSetEntity::GetShaderContext();
    vertexShader = stage.vertexShader;
    fragmentShader = stage.fragmentShader;
    declaration = stage.declaration;
  } else {
    set->GetPermutation(stageIndex_, &contextHandle, &vertexShader, &fragmentShader, &declaration, variant);
  }
  if (contextHandle != shaderContextHandle_) BindShaderContext(contextHandle, vertexShader);
  if (shaderContext_) BindShaders(vertexShader, fragmentShader);
  if (declaration != declarationHandle_) BindDeclaration(declaration);
  lastSet_ = handle;
  lastSetStage_ = stageIndex_;
  lastSetVariant_ = variant;
  setBound_ = true;
}

void HGDrawContext::BindShaderContext(uint32_t handle, uint32_t vertexShader) {
  if (shaderContext_) {
    shaderContext_->Unbind();
    shaderContext_->boundVertexShader = nullptr;
    shaderContext_->boundFragmentShader = nullptr;
  }
  shaderContextHandle_ = 0;
  shaderContext_ = nullptr;
  HGShaderContextEntity* next = handle ? HGFindEntity<HGShaderContextEntity>(system_, handle) : nullptr;
  if (!next) return;
  shaderContextHandle_ = handle;
  shaderContext_ = next;
  staging_.vertexCount = 0;
  staging_.pixelCount = 0;
  next->Bind(this, vertexShader, handle);
  MarkConstantsStale();
}

void HGDrawContext::BindShaders(uint32_t vertexShader, uint32_t fragmentShader) {
  if (vertexShader != vertexShaderHandle_) {
    vertexShader_ = vertexShader ? HGFindEntity<HGVertexShaderEntity>(system_, vertexShader) : nullptr;
    vertexShaderHandle_ = vertexShader;
    if (context_) context_->SetVertexShader(vertexShader_ ? vertexShader_->GetShader() : nullptr);
  }
  if (fragmentShader != fragmentShaderHandle_) {
    fragmentShader_ = fragmentShader ? HGFindEntity<HGFragmentShaderEntity>(system_, fragmentShader) : nullptr;
    fragmentShaderHandle_ = fragmentShader;
    if (context_) context_->SetPixelShader(fragmentShader_ ? fragmentShader_->GetShader() : nullptr);
    MarkConstantsStale();
  }
  shaderContext_->boundVertexShader = vertexShader_;
  shaderContext_->boundFragmentShader = fragmentShader_;
  staging_.vertexShader = vertexShader_;
  staging_.fragmentShader = fragmentShader_;
}

void HGDrawContext::BindDeclaration(uint32_t handle) {
  KSGR::KSVertexDeclaration* declaration = defaultDeclaration_;
  if (handle) {
    const HGVertexDeclarationEntity* entity = HGFindEntity<HGVertexDeclarationEntity>(system_, handle);
    declaration = entity ? entity->GetDeclaration() : nullptr;
  }
  declarationHandle_ = handle;
  if (context_) context_->SetVertexDeclaration(declaration);
}

void HGDrawContext::CommitShaderConstants() {
  // Without a shader context there is nothing to update, but what is staged
  // still goes up.
  if (shaderContext_) shaderContext_->PrepareDraw(this);
  if (!context_) return;
  if (staging_.vertexShader && staging_.vertexShader->GetShader())
    context_->SetVSConstants(staging_.vertexBank, staging_.vertexCount);
  if (staging_.fragmentShader && staging_.fragmentShader->GetShader())
    context_->SetPSConstants(staging_.pixelBank, staging_.pixelCount);
}

void HGDrawContext::SetCamera(uint32_t handle) {
  if (handle == cameraHandle_) return;
  cameraHandle_ = handle;
  camera_ = handle ? HGFindEntity<HGCameraEntity>(system_, handle) : nullptr;
}

void HGDrawContext::SetTargetSurfaces(const uint32_t colour[kColourTargets], uint32_t depth) {
  KSGR::KSSurface* surfaces[KSGR::KSDrawContext::kTargetSlots] = {};
  uint32_t* handles[KSGR::KSDrawContext::kTargetSlots] = {&colourTargets_[0], &colourTargets_[1], &colourTargets_[2],
                                                          &colourTargets_[3], &depthTarget_};
  const uint32_t wanted[KSGR::KSDrawContext::kTargetSlots] = {colour[0], colour[1], colour[2], colour[3], depth};
  for (uint32_t slot = 0; slot < KSGR::KSDrawContext::kTargetSlots; ++slot) {
    HGSurfaceEntity* entity = wanted[slot] ? HGFindEntity<HGSurfaceEntity>(system_, wanted[slot]) : nullptr;
    surfaces[slot] = entity ? entity->AcquireSurface() : nullptr;
    // A handle that names no surface entity is remembered as none, so the
    // restore does not release what was never acquired.
    *handles[slot] = entity ? wanted[slot] : 0;
  }
  if (context_) context_->SetRenderTargets(surfaces);
}

void HGDrawContext::RestoreTargetSurfaces() {
  uint32_t* handles[KSGR::KSDrawContext::kTargetSlots] = {&colourTargets_[0], &colourTargets_[1], &colourTargets_[2],
                                                          &colourTargets_[3], &depthTarget_};
  for (uint32_t* handle : handles) {
    if (!*handle) continue;
    if (HGSurfaceEntity* entity = HGFindEntity<HGSurfaceEntity>(system_, *handle)) entity->ReleaseSurface();
    *handle = 0;
  }
  KSGR::KSSurface* saved[KSGR::KSDrawContext::kTargetSlots] = {savedColour_[0], savedColour_[1], savedColour_[2],
                                                               savedColour_[3], savedDepth_};
  if (context_) context_->SetRenderTargets(saved);
  std::memset(textureSlots_, 0, sizeof textureSlots_);
}

void HGDrawContext::SetVertexEntity(uint32_t handle, int32_t set) {
  vertexEntityHandle_ = handle;
  if (!context_) return;
  const HGVertexBaseEntity* entity = handle ? HGFindEntity<HGVertexBaseEntity>(system_, handle) : nullptr;
  if (!entity) {
    for (uint32_t stream = 0; stream < KSGR::KSDrawContext::kStreams; ++stream)
      context_->SetStreamSource(stream, nullptr, 0, 0);
    context_->SetIndexBuffer(nullptr);
    return;
  }
  for (uint32_t stream = 0; stream < KSGR::KSDrawContext::kStreams; ++stream) {
    int32_t stride = 0;
    if (KSGR::KSVertexBuffer* buffer = entity->GetVertexBuffer(set, static_cast<int32_t>(stream), &stride))
      context_->SetStreamSource(stream, buffer, static_cast<uint32_t>(stride), 0);
  }
  context_->SetIndexBuffer(entity->GetIndexBuffer(set));
}

bool HGDrawContext::HasVertexProgram() const {
  if (!setBound_) return true;
  // Bytecode the device refused leaves a shader object without a program.
  return vertexShader_ && vertexShader_->GetShader() && vertexShader_->GetShader()->IsValid();
}

void HGDrawContext::DrawIndexedPrimitive(int32_t primitiveType, uint32_t indexCount) {
  // A draw without a vertex program has no defined result on the device.
  if (!HasVertexProgram()) return;
  CommitShaderConstants();
  if (context_) context_->DrawIndexed(primitiveType, indexCount);
}

bool HGDrawContext::BeginUserPrimitives(uint32_t vertexBytes, uint32_t indexCount, void** vertices,
                                        uint16_t** indices) {
  if (!vertices) return false;
  *vertices = nullptr;
  if (indices) *indices = nullptr;
  if (!HasVertexProgram() || !context_) return false;
  CommitShaderConstants();
  // The device context refuses more bytes than its raw buffer holds.
  return context_->BeginUserPrimitives(vertexBytes, indices ? indexCount : 0, vertices, indices);
}

bool HGDrawContext::EndUserPrimitives(int32_t primitiveType, uint32_t indexCount, uint32_t vertexResourceSlot) {
  if (!context_ || !HasVertexProgram()) return false;
  return context_->EndUserPrimitives(primitiveType, indexCount, vertexResourceSlot);
}

void HGDrawContext::SetTexture(uint32_t slot, uint32_t handle) {
  if (slot >= kHGTextureSlots) return;
  // A slot only ever holds the handle of a live texture entity, and none dies
  // while a plan runs: the same handle again needs no lookup.
  if (handle == textureSlots_[slot] && textureVariants_[slot] == -1) return;
  HGTextureEntity* entity = handle ? HGFindEntity<HGTextureEntity>(system_, handle) : nullptr;
  const uint32_t bound = entity ? handle : 0;
  if (bound == textureSlots_[slot] && textureVariants_[slot] == -1) return;
  textureSlots_[slot] = bound;
  textureVariants_[slot] = -1;
  if (context_) context_->SetPixelTexture(slot, entity ? entity->GetTexture() : nullptr);
}

void HGDrawContext::SetViewport(const KSGR::KSRect& rect, float minDepth, float maxDepth) {
  if (context_) context_->SetViewport(rect.left, rect.top, rect.right, rect.bottom, minDepth, maxDepth);
}

void HGDrawContext::SetScissorBox(const KSGR::KSRect& rect) {
  if (context_) context_->SetScissorRect(rect);
}

HGDrawContext* HGNewDrawContext(HGSystem* system, KSGR::KSDrawDevice* device) {
  void* block = system->TakeDrawContextBlock();
  return block ? new (block) HGDrawContext(system, device) : nullptr;
}

void HGDestroyDrawContext(HGDrawContext* context) {
  if (!context) return;
  // Plain contexts come from their system's blocks; a derived one was made
  // by its own factory.
  if (typeid(*context) != typeid(HGDrawContext)) {
    KSDeleteObject(context);
    return;
  }
  HGSystem* system = context->GetSystem();
  context->~HGDrawContext();
  system->GiveBackDrawContextBlock(context);
}

} // namespace KSHG
