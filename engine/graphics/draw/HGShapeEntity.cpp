// This file implements the shape shader-constant, shader-context, draw and
// primitive draw entities, their seeds, creators and recorders.
#include "engine/graphics/draw/HGShapeEntity.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSTrace.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGShapeShaderConstantEntity, "HGShapeShaderConstantEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGShapeShaderConstantEntity, KSHG::HGShaderConstantEntity);
KS_RUNTIME_CLASS(KSHG::HGShapeShaderContextEntity, "HGShapeShaderContextEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGShapeShaderContextEntity, KSHG::HGShaderContextEntity);
KS_RUNTIME_CLASS(KSHG::HGShapeDrawEntity, "HGShapeDrawEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGShapeDrawEntity, KSHG::HGDrawEntity);
KS_RUNTIME_CLASS(KSHG::HGShapePrimitiveDrawEntity, "HGShapePrimitiveDrawEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGShapePrimitiveDrawEntity, KSHG::HGShapeDrawEntity);
KS_RUNTIME_CLASS(KSHG::HGShapeShaderConstantEntitySeed, "HGShapeShaderConstantEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGShapeShaderConstantEntitySeed, KSHG::HGShaderConstantEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGShapeShaderContextEntitySeed, "HGShapeShaderContextEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGShapeShaderContextEntitySeed, KSHG::HGShaderContextEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGShapeDrawEntitySeed, "HGShapeDrawEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGShapeDrawEntitySeed, KSHG::HGDrawEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGShapePrimitiveDrawEntitySeed, "HGShapePrimitiveDrawEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGShapePrimitiveDrawEntitySeed, KSHG::HGShapeDrawEntitySeed);

namespace KSHG {

namespace {

constexpr char kTrace[] = "HGShape";

using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;

constexpr KS_VECTOR4AL kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// A handle the entity keeps only when it names a live entity of class T;
// the kept handle carries one reference.
template <class T> uint32_t TakeHandle(HGSystem* system, uint32_t handle) {
  if (!handle || !HGFindEntity<T>(system, handle)) return 0;
  system->AddReference(handle);
  return handle;
}

void WriteTransposed(HGShaderConstantStaging& staging, uint32_t firstRegister, const KS_MATRIX44& matrix) {
  KS_MATRIX44 transposed;
  KSMT::MatrixTranspose44(&transposed, matrix);
  std::memcpy(staging.vertexBank[firstRegister], &transposed, sizeof transposed);
}

bool Fits(const HGRegion& region) { return region.GetSize() <= kHGShapeRegionStorage; }

} // namespace

HGShapeShaderConstantEntity::HGShapeShaderConstantEntity(HGSystem* system, uint32_t handle)
    : HGShaderConstantEntity(system, handle) {
  RaiseRegisterCounts(kHGShapeVertexRegisters, 0);
}

KSRF::KSRuntimeClass* HGShapeShaderConstantEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShapeShaderConstantEntity>::GetInstance();
}

// Shape drawing writes its registers itself at each draw.
void HGShapeShaderConstantEntity::Apply() {}
void HGShapeShaderConstantEntity::ReleaseApplied() {}

HGShapeShaderContextEntity::HGShapeShaderContextEntity(HGSystem* system, uint32_t handle, uint32_t constants)
    : HGShaderContextEntity(system, handle),
      constantHandle_(TakeHandle<HGShapeShaderConstantEntity>(system, constants)),
      constants_(constantHandle_ ? HGFindEntity<HGShapeShaderConstantEntity>(system, constantHandle_) : nullptr) {}

// By handle, as a release command would: whichever of the two dies first at
// teardown, nothing is touched twice.
HGShapeShaderContextEntity::~HGShapeShaderContextEntity() {
  if (constantHandle_) GetSystem()->ReleaseReference(constantHandle_);
}

KSRF::KSRuntimeClass* HGShapeShaderContextEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShapeShaderContextEntity>::GetInstance();
}

void HGShapeShaderContextEntity::Bind(HGDrawContext* context, uint32_t, uint32_t) {
  if (!constants_) return;
  HGShaderConstantStaging& staging = context->GetConstantStaging();
  staging.vertexCount = std::max(staging.vertexCount, constants_->GetVertexRegisterCount());
  staging.pixelCount = std::max(staging.pixelCount, constants_->GetFragmentRegisterCount());
}

void HGShapeShaderContextEntity::Unbind() {}

HGShapeDrawEntity::HGShapeDrawEntity(HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask)
    : HGDrawEntity(system, handle, stageMask, groupMask) {
  KSMT::MatrixSetIdentity44(&block_.world);
  block_.colour0 = kWhite;
  block_.colour1 = kWhite;
}

KSRF::KSRuntimeClass* HGShapeDrawEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShapeDrawEntity>::GetInstance();
}

bool HGShapeDrawEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  switch (kind) {
  case kHGCommandShapeSetWorldMatrix: {
    HGCommandPayload<kHGCommandShapeSetWorldMatrix>::Values values;
    if (!HGCommandPayload<kHGCommandShapeSetWorldMatrix>::Read(reader, values)) return false;
    block_.world = std::get<0>(values);
    return true;
  }
  case kHGCommandShapeSetColours: {
    HGCommandPayload<kHGCommandShapeSetColours>::Values values;
    if (!HGCommandPayload<kHGCommandShapeSetColours>::Read(reader, values)) return false;
    block_.colour0 = std::get<0>(values);
    block_.colour1 = std::get<1>(values);
    return true;
  }
  default:
    return HGDrawEntity::ExecuteBasicCommand(kind, reader);
  }
}

HGShapePrimitiveDrawEntity::HGShapePrimitiveDrawEntity(HGSystem* system, uint32_t handle,
                                                       const HGShapePrimitiveDrawEntitySeed& seed)
    : HGShapeDrawEntity(system, handle, kHGShapeStageMask, seed.groupMask),
      shaderSet_(TakeHandle<HGShaderSetEntity>(system, seed.shaderSet)),
      vertexEntity_(TakeHandle<HGVertexBaseEntity>(system, seed.vertexEntity)), spare_(seed.spareValue),
      indexCount_(seed.indexCount) {
  region_ = seed.GetRegion().CopyTo(regionStorage_);
}

HGShapePrimitiveDrawEntity::~HGShapePrimitiveDrawEntity() {
  region_->~HGRegion();
  HGSystem* system = GetSystem();
  if (shaderSet_) system->ReleaseReference(shaderSet_);
  if (vertexEntity_) system->ReleaseReference(vertexEntity_);
}

KSRF::KSRuntimeClass* HGShapePrimitiveDrawEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShapePrimitiveDrawEntity>::GetInstance();
}

void HGShapePrimitiveDrawEntity::Collect(HGDrawEntitySelector& selector) {
  selector.CullTransformed(*region_, GetWorldMatrix());
  MatchDrawEntitySelectors(selector, this, 0);
}

void HGShapePrimitiveDrawEntity::Draw(HGDrawContext& context, uint64_t user) {
  const HGCameraEntity* camera = context.GetCamera();
  if (!camera) return;
  // Copied out: a block named by a user value carries no alignment promise.
  HGShapeBlock block;
  if (user)
    std::memcpy(&block, reinterpret_cast<const void*>(static_cast<uintptr_t>(user)), sizeof block);
  else
    block = GetShapeBlock();

  context.SetShaderSet(shaderSet_, kHGShapeShaderVariant);
  context.SetVertexEntity(vertexEntity_, -1);

  HGShaderConstantStaging& staging = context.GetConstantStaging();
  KS_MATRIX44 worldView;
  KS_MATRIX44 worldViewProjection;
  KSMT::MatrixMultiply44Out(block.world, &worldView, camera->GetViewMatrix());
  KSMT::MatrixMultiply44Out(worldView, &worldViewProjection, camera->GetProjectionMatrix());
  WriteTransposed(staging, 0, worldViewProjection);
  WriteTransposed(staging, 4, block.world);
  WriteTransposed(staging, 8, camera->GetWorldMatrix());
  std::memcpy(staging.vertexBank[12], &block.colour0, sizeof block.colour0);
  std::memcpy(staging.vertexBank[13], &block.colour1, sizeof block.colour1);

  context.DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, indexCount_);
}

KSRF::KSRuntimeClass* HGShapeShaderConstantEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShapeShaderConstantEntitySeed>::GetInstance();
}
HGEntity* HGShapeShaderConstantEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGShapeShaderConstantEntity>(system, handle);
}

KSRF::KSRuntimeClass* HGShapeShaderContextEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShapeShaderContextEntitySeed>::GetInstance();
}
HGEntity* HGShapeShaderContextEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGShapeShaderContextEntity>(system, handle, constantHandle);
}

KSRF::KSRuntimeClass* HGShapeDrawEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShapeDrawEntitySeed>::GetInstance();
}
HGEntity* HGShapeDrawEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGShapeDrawEntity>(system, handle, stageMask, groupMask);
}

HGShapePrimitiveDrawEntitySeed::HGShapePrimitiveDrawEntitySeed(uint32_t stages, uint32_t groups,
                                                               uint32_t shaderSetHandle, uint32_t vertexHandle,
                                                               uint32_t spare, uint32_t indices, const HGRegion& region)
    : HGShapeDrawEntitySeed(stages, groups), shaderSet(shaderSetHandle), vertexEntity(vertexHandle), spareValue(spare),
      indexCount(indices) {
  if (!Fits(region))
    KS_PANIC("HGShapePrimitiveDrawEntitySeed", __LINE__, "a region of %llu bytes exceeds the %llu-byte storage",
             static_cast<unsigned long long>(region.GetSize()), static_cast<unsigned long long>(kHGShapeRegionStorage));
  region_ = region.CopyTo(regionStorage_);
}

HGShapePrimitiveDrawEntitySeed::HGShapePrimitiveDrawEntitySeed(const HGShapePrimitiveDrawEntitySeed& other)
    : HGShapeDrawEntitySeed(other), shaderSet(other.shaderSet), vertexEntity(other.vertexEntity),
      spareValue(other.spareValue), indexCount(other.indexCount), region_(other.region_->CopyTo(regionStorage_)) {}

KSRF::KSRuntimeClass* HGShapePrimitiveDrawEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGShapePrimitiveDrawEntitySeed>::GetInstance();
}
HGEntity* HGShapePrimitiveDrawEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGShapePrimitiveDrawEntity>(system, handle, *this);
}

uint32_t CreateShapeShaderConstantEntity(HGSystem* system) {
  return HGRecordCreate<HGShapeShaderConstantEntitySeed>(system, {});
}

uint32_t CreateShapeShaderContextEntity(HGSystem* system, uint32_t constants) {
  return HGRecordCreate<HGShapeShaderContextEntitySeed>(system, {}, constants);
}

uint32_t CreateShapePrimitiveDrawEntity(HGSystem* system, uint32_t shaderSet, uint32_t vertexEntity, uint32_t spare,
                                        uint32_t indexCount, const HGRegion& region) {
  // Refused before a handle exists: the seed's copy would overrun its storage.
  if (!Fits(region)) {
    KSTraceCategory(kTrace, "a region of %u bytes does not fit a shape seed (at most %u)",
                    static_cast<uint32_t>(region.GetSize()), static_cast<uint32_t>(kHGShapeRegionStorage));
    return 0;
  }
  return HGRecordCreate<HGShapePrimitiveDrawEntitySeed>(system, {}, 0u, kHGAllDrawGroups, shaderSet, vertexEntity,
                                                        spare, indexCount, region);
}

uint32_t CreateShapePrimitiveDrawEntity(HGSystem* system, const HGShapeDescription& description) {
  return CreateShapePrimitiveDrawEntity(system, description.GetShaderSet(), description.GetVertexEntity(),
                                        description.GetSpareValue(), description.GetIndexCount(),
                                        description.GetRegion());
}

void RecordShapeWorldMatrix(HGCommandBuffer& buffer, uint32_t shape, const KS_MATRIX44& world) {
  HGRecordCommand<kHGCommandShapeSetWorldMatrix>(buffer, shape, world);
}

void RecordShapeColours(HGCommandBuffer& buffer, uint32_t shape, const KS_VECTOR4AL& colour0,
                        const KS_VECTOR4AL& colour1) {
  HGRecordCommand<kHGCommandShapeSetColours>(buffer, shape, colour0, colour1);
}

} // namespace KSHG
