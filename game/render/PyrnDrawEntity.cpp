// This file implements the game's draw-entity bases, their seeds and the
// draw command buffer.
#include "game/render/PyrnDrawEntity.h"

#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/system/HGPayload.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnDrawEntity, "PyrnDrawEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnDrawEntity, KSHG::HGDrawEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnDrawEntitySeed, "PyrnDrawEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnDrawEntitySeed, KSHG::HGDrawEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::PyrnDrawSceneEntity, "PyrnDrawSceneEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnDrawSceneEntity, KSHG::HGSceneEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnDrawSceneEntitySeed, "PyrnDrawSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnDrawSceneEntitySeed, KSHG::HGSceneEntitySeed);

namespace NS_PYRN {

void CopyDrawProperties(PyrnDrawProperties& to, const PyrnDrawProperties& from) {
  const uint8_t keep = to.bytes[2] & static_cast<uint8_t>(~kDrawPropertyByte2Mask);
  to = from;
  to.bytes[2] = static_cast<uint8_t>(keep | (from.bytes[2] & kDrawPropertyByte2Mask));
}

PyrnDrawEntity::PyrnDrawEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stageMask, uint32_t groupMask,
                               uint32_t environment, const PyrnDrawProperties& properties)
    : HGDrawEntity(system, handle, stageMask, groupMask),
      environment_(KSHG::HGFindEntity<DrawEnvManEntity>(system, environment)), category_(groupMask) {
  // Only bit 0 of byte 2 comes from the seed; the rest starts clear.
  CopyDrawProperties(properties_, properties);
}

KSRF::KSRuntimeClass* PyrnDrawEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnDrawEntity>::GetInstance();
}

bool PyrnDrawEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  switch (kind) {
  case kPyrnCommandSetDrawGroupMask: {
    DrawGroupMask mask;
    if (reader.Read(mask, 4)) drawGroups_ = mask;
    return true;
  }
  case kPyrnCommandSetModelCategory: {
    uint32_t category = 0;
    if (reader.Read(category, 4)) category_ = category;
    return true;
  }
  default:
    return HGDrawEntity::ExecuteCustomCommand(kind, reader);
  }
}

void PyrnDrawEntity::Collect(KSHG::HGDrawEntitySelector&) {}

float PyrnDrawEntity::GetSortDepth(const KSMT::KS_MATRIX44&) const { return 0.0f; }

KSRF::KSRuntimeClass* PyrnDrawEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnDrawEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnDrawEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnDrawEntity>(system, handle, stageMask, groupMask, environment, properties);
}

PyrnDrawSceneEntity::PyrnDrawSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stageMask,
                                         uint32_t groupMask, uint32_t environment)
    : HGSceneEntity(system, handle, stageMask, groupMask),
      environment_(KSHG::HGFindEntity<DrawEnvManEntity>(system, environment)) {}

KSRF::KSRuntimeClass* PyrnDrawSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnDrawSceneEntity>::GetInstance();
}

KSRF::KSRuntimeClass* PyrnDrawSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnDrawSceneEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnDrawSceneEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnDrawSceneEntity>(system, handle, stageMask, groupMask, environment);
}

void RecordSetDrawGroupMask(KSHG::HGCommandBuffer& buffer, uint32_t handle, const DrawGroupMask& mask) {
  buffer.BeginCommand(kPyrnCommandSetDrawGroupMask, handle);
  buffer.Write(mask, 4);
  buffer.EndCommand();
}

void RecordSetModelCategory(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint32_t category) {
  buffer.BeginCommand(kPyrnCommandSetModelCategory, handle);
  buffer.Write(category, 4);
  buffer.EndCommand();
}

PyrnDrawCommandBuffer::PyrnDrawCommandBuffer(uint8_t mode, uint64_t capacity, KSKR::KSAllocator* allocator)
    : mode_(mode), allocator_(allocator) {
  if (capacity) Allocate(capacity);
}

PyrnDrawCommandBuffer::~PyrnDrawCommandBuffer() { Free(); }

void PyrnDrawCommandBuffer::Allocate(uint64_t capacity) {
  base_ = static_cast<uint8_t*>(KSAllocateFrom(capacity, 16, allocator_));
  if (!base_) return;
  owns_ = true;
  capacity_ = capacity;
  cursor_ = base_;
}

void PyrnDrawCommandBuffer::Free() {
  if (owns_) KSFreeTo(base_, 16, allocator_);
  owns_ = false;
  base_ = cursor_ = nullptr;
  capacity_ = 0;
}

void PyrnDrawCommandBuffer::Attach(uint64_t capacity, uint8_t* memory, uint8_t* cursor) {
  Free();
  if (capacity == 0) return;
  if (!memory) {
    Allocate(capacity);
    return;
  }
  capacity_ = capacity;
  base_ = memory;
  cursor_ = cursor ? cursor : memory;
}

} // namespace NS_PYRN
