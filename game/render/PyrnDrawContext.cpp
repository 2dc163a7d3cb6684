// This file implements the game's draw context and its factory entity.
#include "game/render/PyrnDrawContext.h"

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/PyrnRenderTextureEntity.h"
#include "game/render/RenderTargetManImp.h"
#include "game/render/PyrnRenderComponents.h"
#include "game/render/ShaderManEntity.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnDrawContext, "PyrnDrawContext");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnDrawContext, KSHG::HGDrawContext);
KS_RUNTIME_CLASS(NS_PYRN::PyrnDrawContextFactoryEntity, "PyrnDrawContextFactoryEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnDrawContextFactoryEntity, KSHG::HGDrawContextFactoryEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnDrawContextFactoryEntitySeed, "PyrnDrawContextFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnDrawContextFactoryEntitySeed, KSHG::HGDrawContextFactoryEntitySeed);

namespace NS_PYRN {

namespace {

// Samplers of the standard set the light and lookup textures use.
constexpr int32_t kEnvironmentSampler = 3;
constexpr int32_t kLookupSampler = 1;

// The kinds of the four row-11 defaults, in order.
constexpr int32_t kDefaultBankKinds[4] = {kBankKindLight, kBankKindFog, kBankKindScattering, kBankKindLod};

template <class T> T* RegisteredAs(DrawEnvManEntity* environment, int32_t slot) {
  KSHG::HGEntity* entity = environment ? environment->GetRegisteredEntity(slot) : nullptr;
  if (!entity || !entity->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<T>::GetInstance())) return nullptr;
  return static_cast<T*>(entity);
}

KSMT::KS_MATRIX44 Identity() {
  KSMT::KS_MATRIX44 m;
  KSMT::MatrixSetIdentity44(&m);
  return m;
}

KSMT::KS_MATRIX44 Shifted(const KSMT::KS_MATRIX44& world, const KSMT::KS_VECTOR4AL& offset) {
  KSMT::KS_MATRIX44 m = world;
  m[3].x += offset.x;
  m[3].y += offset.y;
  m[3].z += offset.z;
  return m;
}

KSMT::KS_MATRIX44 Inverse(const KSMT::KS_MATRIX44& m) {
  KSMT::KS_MATRIX44 out;
  float determinant = 0.0f;
  if (!KSMT::MatrixInverse44(&out, &determinant, m)) KSMT::MatrixSetIdentity44(&out);
  return out;
}

} // namespace

PyrnDrawContextSettings& GetPyrnDrawContextSettings() {
  static PyrnDrawContextSettings settings;
  return settings;
}

PyrnDrawContext::PyrnDrawContext(KSHG::HGSystem* system, KSGR::KSDrawDevice* device, uint32_t environment,
                                 uint8_t stencilOnAlphaStage, uint8_t stencilOnTranslucentAlpha,
                                 uint8_t useReferenceCamera)
    : HGDrawContext(system, device), stencilOnAlphaStage_(stencilOnAlphaStage),
      stencilOnTranslucentAlpha_(stencilOnTranslucentAlpha), useReferenceCamera_(useReferenceCamera),
      shiftedView_(Identity()), shiftedWorld_(Identity()), previousShiftedView_(Identity()), referenceView_(Identity()),
      referenceShiftedView_(Identity()) {
  environment_ = KSHG::HGFindEntity<DrawEnvManEntity>(system, environment);
  textureTable_ = RegisteredAs<TextureNameTableEntity>(environment_, kDrawEnvSlotTexture);
  if (ShaderManEntity* shaders = RegisteredAs<ShaderManEntity>(environment_, kDrawEnvSlotShader))
    environmentShaderContext_ = shaders->GetShaderContext(kEnvironmentShaderContextSlot);
  drawParamTable_ = RegisteredAs<DrawParamManEntity>(environment_, kDrawEnvSlotDrawParam);
  for (int32_t i = 0; i < 4; ++i)
    defaultBanks_[i] = drawParamTable_ ? drawParamTable_->GetBankHandle(kDrawParamCommonRow, kDefaultBankKinds[i]) : 0;
}

KSRF::KSRuntimeClass* PyrnDrawContext::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnDrawContext>::GetInstance();
}

void PyrnDrawContext::ResetLightCache() {
  lastLightIdA_ = lastLightIdB_ = -1;
  lastLightIndexA_ = lastLightIndexB_ = -1;
  lastDiffuse_ = lastSpecular_ = 0;
}

void PyrnDrawContext::Begin() {
  HGDrawContext::Begin();
  ResetLightCache();
  GetConstantStaging().vertexCount = 0;
  GetConstantStaging().pixelCount = 0;
  if (environmentShaderContext_) environmentShaderContext_->OnBind(this, 0, 0);
}

void PyrnDrawContext::End() {
  if (environmentShaderContext_) {
    environmentShaderContext_->OnUnbind();
    environmentShaderContext_->boundVertexShader = nullptr;
    environmentShaderContext_->boundFragmentShader = nullptr;
  }
  HGDrawContext::End();
}

void PyrnDrawContext::SetAlphaTest(int32_t function, uint32_t reference) {
  alphaFunction_ = function;
  alphaReference_ = reference;
  if (KSGR::KSDrawContext* device = GetDeviceContext()) device->SetAlphaTest(function, reference);
}

void PyrnDrawContext::SetBlendState(int32_t index) {
  if (index == blendIndex_) return;
  blendIndex_ = index;
  KSGR::KSStandardRenderStates* states = GetSystem()->GetSharedRenderStates();
  if (KSGR::KSDrawContext* device = GetDeviceContext(); device && states)
    device->SetBlendState(states->GetBlendState(index));
}

void PyrnDrawContext::SetDepthStencilState(int32_t index) {
  if (index == depthStencilIndex_) return;
  depthStencilIndex_ = index;
  KSGR::KSStandardRenderStates* states = GetSystem()->GetSharedRenderStates();
  if (KSGR::KSDrawContext* device = GetDeviceContext(); device && states)
    device->SetDepthStencilState(states->GetDepthStencilState(index));
}

void PyrnDrawContext::SetRasterizerState(int32_t index) {
  if (index == rasterizerIndex_) return;
  rasterizerIndex_ = index;
  KSGR::KSStandardRenderStates* states = GetSystem()->GetSharedRenderStates();
  if (KSGR::KSDrawContext* device = GetDeviceContext(); device && states)
    device->SetRasterizerState(states->GetRasterizerState(index));
}

void PyrnDrawContext::BeginStage() {
  SetRasterizerState(kRasterizerDefault);
  const int32_t bank = clipPlaneActive_ ? kClipPlaneBlendBank : 0;
  auto blend = [this, bank](int32_t index) { SetBlendState(index + bank); };
  switch (GetDrawStage()) {
  case 0:
  case 30:
    SetAlphaTest(0, 0);
    SetDepthStencilState(2);
    blend(0);
    break;
  case 4:
  case 31:
    SetDepthStencilState(2);
    blend(0);
    SetAlphaTest(1, 128);
    break;
  case 8:
    SetAlphaTest(0, 0);
    blend(2);
    if (stencilOnAlphaStage_) SetDepthStencilState(3);
    break;
  case 12:
    SetAlphaTest(0, 0);
    SetDepthStencilState(2);
    blend(2);
    break;
  case 16:
    SetDepthStencilState(2);
    blend(2);
    SetAlphaTest(1, 128);
    if (stencilOnTranslucentAlpha_) SetDepthStencilState(3);
    break;
  case 18:
    SetAlphaTest(0, 0);
    SetDepthStencilState(3);
    blend(7);
    break;
  case 19:
    SetBlendState(kBlendTargetAlpha);
    SetAlphaTest(0, 0);
    SetDepthStencilState(2);
    break;
  case 20:
    SetAlphaTest(1, 0);
    SetDepthStencilState(2);
    blend(2);
    break;
  case 21:
    SetAlphaTest(0, 0);
    SetDepthStencilState(3);
    blend(2);
    break;
  case 22:
    SetDepthStencilState(3);
    blend(2);
    SetAlphaTest(1, 128);
    break;
  case 24:
    SetAlphaTest(1, 0);
    SetDepthStencilState(3);
    blend(5);
    break;
  case 25:
    SetAlphaTest(1, 0);
    SetDepthStencilState(3);
    blend(4);
    break;
  case 28:
    SetAlphaTest(1, 0);
    blend(5);
    SetDepthStencilState(0);
    break;
  default:
    break;
  }
}

void PyrnDrawContext::SetVertexIfAlive(uint32_t vertex, int32_t key) {
  if (vertex != 0 && KSHG::HGFindEntity<KSHG::HGEntity>(GetSystem(), vertex)) SetVertex(vertex, key);
}

uint32_t PyrnDrawContext::BankOr(int32_t row, int32_t kind, int32_t fallback) const {
  const uint32_t bank =
      drawParamTable_ && row >= 0 && row <= kDrawParamCommonRow ? drawParamTable_->GetBankHandle(row, kind) : 0;
  return bank ? bank : defaultBanks_[fallback];
}

uint32_t PyrnDrawContext::FindTexture(std::u16string_view name) const {
  const std::u16string_view cut = name.substr(0, 31);
  const uint32_t found = textureTable_ ? textureTable_->Find(cut) : 0;
  if (found) return found;
  return textureTable_ ? textureTable_->Find(u"SYSTEX_INVALID") : 0;
}

void PyrnDrawContext::BindEnvironmentSampler(uint32_t slot) {
  KSGR::KSStandardRenderStates* states = GetSystem()->GetSharedRenderStates();
  KSGR::KSDrawContext* device = GetDeviceContext();
  if (!states || !device) return;
  KSGR::KSSamplerState11* sampler = states->GetSamplerState(kEnvironmentSampler);
  if (device->GetSamplerState(slot) != sampler) device->SetSamplerState(slot, sampler);
}

void PyrnDrawContext::BindDfgTexture(uint32_t slot) {
  KSGR::KSStandardRenderStates* states = GetSystem()->GetSharedRenderStates();
  if (KSGR::KSDrawContext* device = GetDeviceContext(); device && states)
    device->SetSamplerState(slot, states->GetSamplerState(kLookupSampler));
  SetTexture(slot, FindTexture(u"SYSTEX_DFG"));
}

const EnvLightBankEntity* PyrnDrawContext::LightRecord(int16_t id) const {
  if (!drawParamTable_) return nullptr;
  const int32_t row = id < 0 ? kDrawParamCommonRow : (id >> 8) & 0x7F;
  uint32_t handle = drawParamTable_->GetBankHandle(row, kBankKindLight);
  if (!handle) handle = drawParamTable_->GetBankHandle(kDrawParamCommonRow, kBankKindLight);
  return handle ? KSHG::HGFindEntity<EnvLightBankEntity>(GetSystem(), handle) : nullptr;
}

uint32_t PyrnDrawContext::LightTexture(const EnvLightBankEntity& record, int32_t index, bool specular,
                                       bool useRecord) const {
  if (useRecord) {
    const uint32_t own = specular ? record.GetSpecularTexture(index) : record.GetDiffuseTexture(index);
    if (own || index < 0) return own;
  }
  PyrnTextureName name;
  if (specular)
    record.BuildSpecularName(index, name);
  else
    record.BuildDiffuseName(index, name);
  return FindTexture(std::u16string_view(name.c_str()));
}

void PyrnDrawContext::BindLight(uint32_t slot, uint32_t texture) {
  BindEnvironmentSampler(slot);
  SetTexture(slot, texture);
}

void PyrnDrawContext::BindMapLightTextures(int32_t modelLightingKind, int16_t idA, int16_t idB) {
  const PyrnDrawContextSettings& settings = GetPyrnDrawContextSettings();
  if (settings.lightingMode != 3 && settings.lightingMode != 4 && modelLightingKind != 3 && !settings.characterEnvLight)
    return;
  ResetLightCache();
  const EnvLightBankEntity* recordA = LightRecord(idA);
  const EnvLightBankEntity* recordB = LightRecord(idB);
  int32_t indexA = idA < 0 ? -1 : idA & 0xFF;
  int32_t indexB = idB < 0 ? -1 : idB & 0xFF;
  if (settings.envMapOverride >= 0) indexA = indexB = settings.envMapOverride & 0xFF;
  if (!recordA || !recordB) return;
  for (bool specular : {false, true}) {
    const uint32_t textureA = LightTexture(*recordA, indexA, specular, true);
    const uint32_t textureB = idA == idB ? textureA : LightTexture(*recordB, indexB, specular, true);
    BindLight(specular ? kSlotSpecularA : kSlotDiffuseA, textureA);
    BindLight(specular ? kSlotSpecularB : kSlotDiffuseB, textureB);
  }
}

void PyrnDrawContext::BindCharacterLightTextures(int16_t idA, int32_t indexA, int16_t idB, int32_t indexB) {
  if (!GetPyrnDrawContextSettings().characterEnvLight) return;
  if (idA == lastLightIdA_ && idB == lastLightIdB_ && indexA == lastLightIndexA_ && indexB == lastLightIndexB_) {
    BindLight(kSlotDiffuseA, lastDiffuse_);
    BindLight(kSlotSpecularA, lastSpecular_);
    return;
  }
  lastLightIdA_ = idA;
  lastLightIdB_ = idB;
  lastLightIndexA_ = indexA;
  lastLightIndexB_ = indexB;
  const EnvLightBankEntity* recordA = LightRecord(idA);
  const EnvLightBankEntity* recordB = LightRecord(idB);
  if (!recordA || !recordB) return;
  const bool same = idA == idB && indexA == indexB;
  for (bool specular : {false, true}) {
    const uint32_t textureA = LightTexture(*recordA, indexA, specular, false);
    const uint32_t textureB = same ? textureA : LightTexture(*recordB, indexB, specular, false);
    (specular ? lastSpecular_ : lastDiffuse_) = textureA;
    BindLight(specular ? kSlotSpecularA : kSlotDiffuseA, textureA);
    BindLight(specular ? kSlotSpecularB : kSlotDiffuseB, textureB);
  }
}

void PyrnDrawContext::UpdateCameraMatrices() {
  const uint32_t handle = GetCameraHandle();
  KSHG::HGCameraEntity* camera = GetCamera();
  if (!camera || (cameraMatricesValid_ && handle == cameraMatricesHandle_)) return;
  const KSMT::KS_VECTOR4AL offset = environment_ ? environment_->GetCurrentShift() : KSMT::KS_VECTOR4AL{};
  cameraMatricesHandle_ = handle;
  cameraMatricesValid_ = true;
  ++cameraComputations_;
  shiftedWorld_ = Shifted(camera->GetWorldMatrix(), offset);
  shiftedView_ = Inverse(shiftedWorld_);
  previousShiftedView_ = Inverse(Shifted(camera->GetPreviousWorldMatrix(), offset));
  referenceView_ = camera->GetViewMatrix();
  referenceShiftedView_ = shiftedView_;
}

bool PyrnDrawContext::BeginDepthSwap(bool force) {
  if (!force && !depthSwapReady_) return false;
  const RenderTargetManImp* targets = GetRenderTargetMan();
  const uint32_t readOnly = targets ? targets->GetReadOnlyDepthSurface(kRenderTargetSceneDepth) : 0;
  if (readOnly == 0 || GetDepthTargetHandle() != readOnly) return false;
  for (uint32_t i = 0; i < KSGR::KSDrawContext::kColorTargets; ++i)
    depthSwapColours_[i] = GetColourTargetHandle(i);
  if (KSGR::KSDrawContext* device = GetDeviceContext()) {
    const platform::gpu::Viewport& viewport = device->GetD3DContext()->GetViewport();
    savedViewport_ = {static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                      static_cast<int32_t>(viewport.x + viewport.width),
                      static_cast<int32_t>(viewport.y + viewport.height)};
    savedDepthRange_[0] = viewport.minDepth;
    savedDepthRange_[1] = viewport.maxDepth;
  }
  depthSwapDepth_ = readOnly;
  depthSwapColour0_ = depthSwapColours_[0];
  RestoreSurfaces();
  SetSurfaces(depthSwapColours_, targets->GetSceneDepthSurface());
  SetViewport(savedViewport_, savedDepthRange_[0], savedDepthRange_[1]);
  return true;
}

void PyrnDrawContext::EndDepthSwap() {
  if (depthSwapDepth_ == 0) return;
  uint32_t colours[KSGR::KSDrawContext::kColorTargets];
  for (uint32_t i = 0; i < KSGR::KSDrawContext::kColorTargets; ++i)
    colours[i] = GetColourTargetHandle(i);
  colours[0] = depthSwapColour0_;
  RestoreSurfaces();
  SetSurfaces(colours, depthSwapDepth_);
  SetViewport(savedViewport_, savedDepthRange_[0], savedDepthRange_[1]);
  depthSwapColour0_ = 0;
  depthSwapDepth_ = 0;
}

KSRF::KSRuntimeClass* PyrnDrawContextFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnDrawContextFactoryEntity>::GetInstance();
}

bool PyrnDrawContextFactoryEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  switch (kind) {
  case kPyrnCommandStencilOptions: {
    uint8_t bytes[2] = {};
    if (reader.Read(bytes, 1)) {
      stencilOnAlphaStage_ = bytes[0];
      stencilOnTranslucentAlpha_ = bytes[1];
    }
    return true;
  }
  case kPyrnCommandReferenceCamera:
    reader.Read(useReferenceCamera_, 1);
    return true;
  case kPyrnCommandFourthOption:
    reader.Read(fourthOption_, 1);
    return true;
  default:
    return HGDrawContextFactoryEntity::ExecuteCustomCommand(kind, reader);
  }
}

KSHG::HGDrawContext* PyrnDrawContextFactoryEntity::CreateDrawContext(KSGR::KSDrawDevice* device) {
  void* block = KSAllocateFrom(sizeof(PyrnDrawContext), KSHG::HGDrawContext::kAlignment, GetSystem()->GetAllocator());
  if (!block) return nullptr;
  return new (block) PyrnDrawContext(GetSystem(), device, environment_, stencilOnAlphaStage_,
                                     stencilOnTranslucentAlpha_, useReferenceCamera_);
}

void PyrnDrawContextFactoryEntity::SetStencilOptions(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint8_t first,
                                                     uint8_t second) {
  const uint8_t bytes[2] = {first, second};
  buffer.BeginCommand(kPyrnCommandStencilOptions, handle);
  buffer.Write(bytes, 1);
  buffer.EndCommand();
}

void PyrnDrawContextFactoryEntity::SetReferenceCamera(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint8_t value) {
  buffer.BeginCommand(kPyrnCommandReferenceCamera, handle);
  buffer.Write(value, 1);
  buffer.EndCommand();
}

void PyrnDrawContextFactoryEntity::SetFourthOption(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint8_t value) {
  buffer.BeginCommand(kPyrnCommandFourthOption, handle);
  buffer.Write(value, 1);
  buffer.EndCommand();
}

KSRF::KSRuntimeClass* PyrnDrawContextFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnDrawContextFactoryEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnDrawContextFactoryEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnDrawContextFactoryEntity>(system, handle, environment);
}

} // namespace NS_PYRN
