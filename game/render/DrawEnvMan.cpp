// This file implements the draw environment: the main-thread manager with
// its setters and light-probe atlases, the render-thread entity with its
// command handling and level-of-detail selection.
#include "game/render/DrawEnvMan.h"

#include <cstring>

#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/LightProbeAtlas.h"
#include "game/render/PyrnEntityFactory.h"

KS_RUNTIME_CLASS(NS_PYRN::DrawEnvManEntity, "DrawEnvManEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::DrawEnvManEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(NS_PYRN::DrawEnvManEntitySeed, "DrawEnvManEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::DrawEnvManEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::DrawParamLodSource, "DrawParamLodSource");
KS_RUNTIME_CLASS_BASE(NS_PYRN::DrawParamLodSource, KSHG::HGEntity);

namespace NS_PYRN {

namespace {

DrawEnvMan* g_drawEnvMan = nullptr;

constexpr uint64_t kCameraPayloadSize = 80;
constexpr size_t kCameraRatioOffset = 64;
constexpr size_t kCameraLodOffset = 68;

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kDrawEnvSlotCount; }

// A payload too short for the field leaves it as it was.
template <class T> void ReadInto(KSHG::HGCommandBuffer& reader, T& field, uint64_t alignment) {
  const void* at = reader.Take(sizeof(T), alignment);
  if (at) std::memcpy(&field, at, sizeof(T));
}

int32_t ClampLod(int32_t level) { return level < 0 ? 0 : level > 2 ? 2 : level; }

} // namespace

KSRF::KSRuntimeClass* DrawParamLodSource::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<DrawParamLodSource>::GetInstance();
}

bool DrawParamLodSource::GetLodRow(int32_t, float[4]) const { return false; }

DrawEnvManEntity::DrawEnvManEntity(KSHG::HGSystem* system, uint32_t handle) : HGEntity(system, handle) {
  for (KSMT::KS_MATRIX44& cascade : cascades_)
    KSMT::MatrixSetIdentity44(&cascade);
  KSMT::MatrixSetIdentity44(&cameraWorld_);
}

DrawEnvManEntity::~DrawEnvManEntity() {
  for (int32_t slot = 0; slot < kDrawEnvSlotCount; ++slot)
    Unregister(slot);
}

KSRF::KSRuntimeClass* DrawEnvManEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<DrawEnvManEntity>::GetInstance();
}

KSHG::HGEntity* DrawEnvManEntity::GetRegisteredEntity(int32_t slot) const {
  return IsSlot(slot) ? slots_[slot] : nullptr;
}

void DrawEnvManEntity::Register(uint32_t handle, int32_t slot) {
  if (!IsSlot(slot)) return;
  KSHG::HGEntity* entity = GetSystem()->GetEntity(handle);
  // The reference taken first, so re-registering the same entity keeps it.
  if (entity) entity->AddRef();
  // A replaced entity gives back the reference its registration took.
  Unregister(slot);
  slots_[slot] = entity;
}

void DrawEnvManEntity::Unregister(int32_t slot) {
  if (!IsSlot(slot) || !slots_[slot]) return;
  KSHG::HGEntity* entity = slots_[slot];
  slots_[slot] = nullptr;
  entity->Release();
}

void DrawEnvManEntity::ShiftCamera(const KSMT::KS_VECTOR4AL& position) {
  previousShift_ = currentShift_;
  currentShift_ = {-position.x, -position.y, -position.z, 0.0f};
  const float shift[3] = {currentShift_.x, currentShift_.y, currentShift_.z};
  for (int32_t row = 0; row < 3; ++row)
    shiftRows_[row] = {0.0f, 0.0f, 0.0f, shift[row]};
}

bool DrawEnvManEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  switch (kind) {
  case kDrawEnvRegister: {
    uint32_t handle = 0;
    int32_t slot = 0;
    if (reader.Read(handle, 4) && reader.Read(slot, 4)) Register(handle, slot);
    return true;
  }
  case kDrawEnvUnregister: {
    int32_t slot = 0;
    if (reader.Read(slot, 4)) Unregister(slot);
    return true;
  }
  case kDrawEnvElapsedTime:
    ReadInto(reader, elapsed_, 4);
    return true;
  case kDrawEnvCascadeMatrix: {
    int32_t index = 0;
    KSMT::KS_MATRIX44 matrix;
    if (reader.Read(index, 4) && reader.Read(matrix, 16) && index >= 0 && index < kShadowCascadeMax)
      cascades_[index] = matrix;
    return true;
  }
  case kDrawEnvShadowMapTexture:
    ReadInto(reader, shadowMap_, 4);
    return true;
  case kDrawEnvShadowParameters:
    ReadInto(reader, shadowParameters_, 16);
    return true;
  case kDrawEnvTexturePair: {
    uint32_t pair[2];
    if (reader.Read(pair, 4)) {
      textures_[0] = pair[0];
      textures_[2] = pair[1];
    }
    return true;
  }
  case kDrawEnvQuarterTexture:
    ReadInto(reader, textures_[1], 4);
    return true;
  case kDrawEnvCameraPosition: {
    KSMT::KS_VECTOR4AL position;
    if (reader.Read(position, 16)) ShiftCamera(position);
    return true;
  }
  case kDrawEnvHalfTexture:
    ReadInto(reader, textures_[3], 4);
    return true;
  case kDrawEnvProjection:
    ReadInto(reader, projection_, 16);
    return true;
  case kDrawEnvRotation:
    ReadInto(reader, rotation_, 16);
    return true;
  case kDrawEnvFrameCounter:
    ReadInto(reader, frameCounter_, 4);
    return true;
  case kDrawEnvFlag13:
    ReadInto(reader, flag13_, 1);
    return true;
  case kDrawEnvVectorPair:
    ReadInto(reader, vectors_, 16);
    return true;
  case kDrawEnvAmbientOcclusion:
    ReadInto(reader, ambientOcclusion_, 1);
    return true;
  case kDrawEnvPostProcessMode:
    ReadInto(reader, postProcess_, 1);
    return true;
  case kDrawEnvFourValues:
    ReadInto(reader, values_, 4);
    return true;
  case kDrawEnvQualityFlags:
    ReadInto(reader, quality_, 1);
    return true;
  case kDrawEnvHalfDepthTexture:
    ReadInto(reader, halfDepth_, 4);
    return true;
  case kDrawEnvFlag20:
    ReadInto(reader, flag20_, 1);
    return true;
  case kDrawEnvCamera: {
    const auto* at = static_cast<const uint8_t*>(reader.Take(kCameraPayloadSize, 16));
    if (at) {
      std::memcpy(&cameraWorld_, at, sizeof cameraWorld_);
      std::memcpy(&fovRatio_, at + kCameraRatioOffset, sizeof fovRatio_);
      std::memcpy(&lodOffset_, at + kCameraLodOffset, sizeof lodOffset_);
    }
    return true;
  }
  default:
    return HGEntity::ExecuteCustomCommand(kind, reader);
  }
}

int32_t DrawEnvManEntity::SelectLod(int32_t parameterId, int32_t current, float distance) const {
  KSHG::HGEntity* entity = slots_[kDrawEnvSlotDrawParam];
  float row[4];
  if (!entity ||
      !entity->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<DrawParamLodSource>::GetInstance()) ||
      !static_cast<DrawParamLodSource*>(entity)->GetLodRow(parameterId, row))
    return ClampLod(current);
  const float d0 = row[0], h0 = row[1], d1 = row[2], h1 = row[3];
  const int32_t offset = lodOffset_;
  int32_t level = current - offset;
  const float x = distance * fovRatio_;
  // Each level switches up later and down earlier than its neighbours, so a
  // model at a boundary does not flip every frame.
  if (level == 0) {
    level = x < d0 + h0 ? 0 : x < d1 ? 1 : 2;
  } else if (level == 1) {
    level = x < d0 - h0 ? 0 : x < d1 + h1 ? 1 : 2;
  } else {
    level = x < d0 ? 0 : x < d1 - h1 ? 1 : 2;
  }
  return ClampLod(level + offset);
}

KSRF::KSRuntimeClass* DrawEnvManEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<DrawEnvManEntitySeed>::GetInstance();
}

KSHG::HGEntity* DrawEnvManEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<DrawEnvManEntity>(system, handle);
}

void RecordDrawEnvRegister(KSHG::HGCommandBuffer& buffer, uint32_t environment, uint32_t handle, int32_t slot) {
  buffer.BeginCommand(kDrawEnvRegister, environment);
  buffer.Write(handle, 4);
  buffer.Write(slot, 4);
  buffer.EndCommand();
}

DrawEnvMan::DrawEnvMan(PyrnEntityFactory& factory) : factory_(factory), entity_(factory.CreateDrawEnvManEntity()) {}

DrawEnvMan::~DrawEnvMan() {
  for (LightProbeAtlas* atlas : atlases_)
    KSDeleteObject(atlas);
  atlases_.clear();
  for (int32_t slot = 0; slot < kDrawEnvSlotCount; ++slot)
    UnregisterEntity(slot);
  KSHG::RecordRelease(Buffer(), entity_);
  if (g_drawEnvMan == this) g_drawEnvMan = nullptr;
}

DrawEnvMan* DrawEnvMan::Create(PyrnEntityFactory& factory) {
  if (!g_drawEnvMan) g_drawEnvMan = KSNewObject<DrawEnvMan>(KSGetRuntimeHeapAllocator(), factory);
  return g_drawEnvMan;
}

void DrawEnvMan::Destroy() {
  DrawEnvMan* man = g_drawEnvMan;
  g_drawEnvMan = nullptr;
  KSDeleteObject(man);
}

DrawEnvMan* GetDrawEnvMan() { return g_drawEnvMan; }

KSHG::HGCommandBuffer& DrawEnvMan::Buffer() const { return factory_.GetSystem()->GetCommandBuffer(); }

template <class T> void DrawEnvMan::Send(uint32_t kind, const T& value, uint64_t alignment) {
  KSHG::HGCommandBuffer& buffer = Buffer();
  buffer.BeginCommand(kind, entity_);
  buffer.Write(value, alignment);
  buffer.EndCommand();
}

void DrawEnvMan::RegisterEntity(int32_t slot, uint32_t handle) {
  if (!IsSlot(slot)) return;
  slots_[slot] = handle;
  RecordDrawEnvRegister(Buffer(), entity_, handle, slot);
}

void DrawEnvMan::UnregisterEntity(int32_t slot) {
  if (!IsSlot(slot) || !slots_[slot]) return;
  Send(kDrawEnvUnregister, slot, 4);
  slots_[slot] = 0;
}

uint32_t DrawEnvMan::GetRegisteredEntity(int32_t slot) const { return IsSlot(slot) ? slots_[slot] : 0; }

void DrawEnvMan::AddElapsedTime(float seconds) {
  elapsed_ += seconds;
  Send(kDrawEnvElapsedTime, elapsed_, 4);
}

void DrawEnvMan::SetShadowCascades(int32_t count) {
  cascadeCount_ = count;
  cascadeRects_[0] = {0.0f, 0.0f, 0.5f, 0.5f};
  cascadeRects_[1] = {0.5f, 0.0f, 1.0f, 0.5f};
  cascadeRects_[2] = {0.0f, 0.5f, 0.5f, 1.0f};
  cascadeRects_[3] = {0.5f, 0.5f, 1.0f, 1.0f};
}

void DrawEnvMan::SetCascadeMatrix(int32_t index, const KSMT::KS_MATRIX44& matrix) {
  if (index < 0 || index >= kShadowCascadeMax) return;
  KSHG::HGCommandBuffer& buffer = Buffer();
  buffer.BeginCommand(kDrawEnvCascadeMatrix, entity_);
  buffer.Write(index, 4);
  buffer.Write(matrix, 16);
  buffer.EndCommand();
}

void DrawEnvMan::SetShadowMapTexture(uint32_t handle) { Send(kDrawEnvShadowMapTexture, handle, 4); }
void DrawEnvMan::SetShadowParameters(const KSMT::KS_VECTOR4AL (&parameters)[4]) {
  Send(kDrawEnvShadowParameters, parameters, 16);
}
void DrawEnvMan::SetTexturePair(uint32_t first, uint32_t second) {
  const uint32_t pair[2] = {first, second};
  Send(kDrawEnvTexturePair, pair, 4);
}
void DrawEnvMan::SetQuarterTexture(uint32_t handle) { Send(kDrawEnvQuarterTexture, handle, 4); }
void DrawEnvMan::SetCameraPosition(const KSMT::KS_VECTOR4AL& position) { Send(kDrawEnvCameraPosition, position, 16); }
void DrawEnvMan::SetHalfTexture(uint32_t handle) { Send(kDrawEnvHalfTexture, handle, 4); }
void DrawEnvMan::SetProjectionConstants(const KSMT::KS_VECTOR4AL& first, const KSMT::KS_VECTOR4AL& second) {
  const KSMT::KS_VECTOR4AL pair[2] = {first, second};
  Send(kDrawEnvProjection, pair, 16);
}
void DrawEnvMan::SetRotation(const KSMT::KS_VECTOR4AL& rotation) { Send(kDrawEnvRotation, rotation, 16); }
void DrawEnvMan::SetFrameCounter(int32_t counter) { Send(kDrawEnvFrameCounter, counter, 4); }
void DrawEnvMan::SetFlag13(uint8_t flag) { Send(kDrawEnvFlag13, flag, 1); }
void DrawEnvMan::SetVectorPair(const KSMT::KS_VECTOR4AL& first, const KSMT::KS_VECTOR4AL& second) {
  const KSMT::KS_VECTOR4AL pair[2] = {first, second};
  Send(kDrawEnvVectorPair, pair, 16);
}
void DrawEnvMan::SetAmbientOcclusion(uint8_t flag) { Send(kDrawEnvAmbientOcclusion, flag, 1); }
void DrawEnvMan::SetPostProcessMode(uint8_t flag) { Send(kDrawEnvPostProcessMode, flag, 1); }
void DrawEnvMan::SetFourValues(float a, float b, float c, float d) {
  const float values[4] = {a, b, c, d};
  Send(kDrawEnvFourValues, values, 4);
}
void DrawEnvMan::SetQualityFlags(uint8_t first, uint8_t second) {
  const uint8_t flags[2] = {first, second};
  Send(kDrawEnvQualityFlags, flags, 1);
}
void DrawEnvMan::SetHalfDepthTexture(uint32_t handle) { Send(kDrawEnvHalfDepthTexture, handle, 4); }
void DrawEnvMan::SetFlag20(uint8_t flag) { Send(kDrawEnvFlag20, flag, 1); }

void DrawEnvMan::SetCamera(const KSMT::KS_MATRIX44& world, float fovRatio, int8_t lodOffset) {
  KSHG::HGCommandBuffer& buffer = Buffer();
  buffer.BeginCommand(kDrawEnvCamera, entity_);
  auto* at = static_cast<uint8_t*>(buffer.Reserve(kCameraPayloadSize, 16));
  std::memset(at, 0, kCameraPayloadSize);
  std::memcpy(at, &world, sizeof world);
  std::memcpy(at + kCameraRatioOffset, &fovRatio, sizeof fovRatio);
  std::memcpy(at + kCameraLodOffset, &lodOffset, sizeof lodOffset);
  buffer.EndCommand();
}

LightProbeAtlas* DrawEnvMan::FindOrCreateLightProbeAtlas(int32_t format, uint32_t width, int32_t cubeCount) {
  for (LightProbeAtlas* atlas : atlases_) {
    if (!atlas->Matches(format, width)) continue;
    atlas->GetTexture()->Ref();
    return atlas;
  }
  LightProbeAtlas* atlas = KSNewObject<LightProbeAtlas>(KSGetRuntimeHeapAllocator());
  if (!atlas) return nullptr;
  atlas->Construct(factory_.GetSystem(), format, width, cubeCount > 0 ? cubeCount : kDefaultLightProbeCapacity);
  atlases_.push_back(atlas);
  return atlas;
}

int32_t DrawEnvMan::GetLightProbeAtlasValue(const void* texture, uint32_t key) {
  for (LightProbeAtlas* atlas : atlases_)
    if (texture && atlas->GetTexture() == texture) return atlas->GetSlot(key);
  return 0;
}

} // namespace NS_PYRN
