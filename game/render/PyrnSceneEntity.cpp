// This file implements the area and block scenes, the per-frame timing
// record and its entity, and the text form of a draw-group word.
#include "game/render/PyrnSceneEntity.h"

#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnAreaSceneEntity, "PyrnAreaSceneEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnAreaSceneEntity, KSHG::HGAddOrderSceneEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnAreaSceneEntitySeed, "PyrnAreaSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnAreaSceneEntitySeed, KSHG::HGAddOrderSceneEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::PyrnBlockSceneEntity, "PyrnBlockSceneEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnBlockSceneEntity, KSHG::HGAddOrderSceneEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnBlockSceneEntitySeed, "PyrnBlockSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnBlockSceneEntitySeed, KSHG::HGAddOrderSceneEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::PyrnHgInfoEntity, "PyrnHgInfoEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnHgInfoEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnHgInfoEntitySeed, "PyrnHgInfoEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnHgInfoEntitySeed, KSHG::HGEntitySeed);

namespace NS_PYRN {

namespace {

constexpr char16_t kSetBit = u'\u25A0';
constexpr char16_t kClearBit = u'\u25A1';
constexpr int32_t kAreaSceneSection = 1;

PyrnHgInfoEntity* InfoEntityOf(const DrawEnvManEntity* environment) {
  if (!environment) return nullptr;
  KSHG::HGEntity* entity = environment->GetRegisteredEntity(kDrawEnvSlotHgInfo);
  if (!entity || !entity->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<PyrnHgInfoEntity>::GetInstance()))
    return nullptr;
  return static_cast<PyrnHgInfoEntity*>(entity);
}

} // namespace

KSTX::KSWString FormatDrawGroupWord(const uint32_t words[4], int32_t index) {
  const uint32_t word = index >= 0 && index <= 3 ? words[index] : 0;
  KSTX::KSWString text;
  text.reserve(35);
  for (int32_t bit = 31; bit >= 0; --bit) {
    text.push_back((word >> bit) & 1 ? kSetBit : kClearBit);
    if (bit == 24 || bit == 16 || bit == 8) text.push_back(u' ');
  }
  return text;
}

void PyrnHgInfo::Clear() {
  for (PyrnHgSection& section : sections)
    section = PyrnHgSection{};
  gpuElapsed[0] = gpuElapsed[1] = 0;
}

void PyrnHgInfo::SetGpuElapsed(int32_t index, uint64_t start, uint64_t end) {
  if (index != 0 && index != 1) return;
  // A counter that wrapped between the two stamps: the distance through the
  // wrap, as the timestamps are 32-bit quantities.
  const uint64_t difference = start > end ? end - start - 1 : end - start;
  gpuElapsed[index] = difference & 0xFFFFFFFFu;
}

uint64_t PyrnHgInfo::GetGpuElapsed(int32_t index) const { return index == 0 || index == 1 ? gpuElapsed[index] : 0; }

PyrnHgInfoEntity::PyrnHgInfoEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t environment)
    : HGEntity(system, handle), environment_(KSHG::HGFindEntity<DrawEnvManEntity>(system, environment)) {}

KSRF::KSRuntimeClass* PyrnHgInfoEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnHgInfoEntity>::GetInstance();
}

bool PyrnHgInfoEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  switch (kind) {
  case kPyrnCommandSetHgInfoTarget: {
    uint64_t address = 0;
    if (!reader.Read(address, 8)) return true;
    // The markers are switched off: closing the open sections and copying
    // their results change nothing in the record.
    if (target_ && markers_.IsEnabled()) markers_.EndSection(0);
    target_ = reinterpret_cast<PyrnHgInfo*>(static_cast<uintptr_t>(address));
    if (target_) target_->Clear();
    return true;
  }
  case kPyrnCommandBeginHgInfoSection:
  case kPyrnCommandEndHgInfoSection: {
    int32_t id = 0;
    if (!reader.Read(id, 4)) return true;
    if (kind == kPyrnCommandBeginHgInfoSection) {
      BeginSection(id);
    } else {
      EndSection(id);
    }
    return true;
  }
  default:
    return HGEntity::ExecuteCustomCommand(kind, reader);
  }
}

KSRF::KSRuntimeClass* PyrnHgInfoEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnHgInfoEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnHgInfoEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnHgInfoEntity>(system, handle, environment);
}

void RecordSetHgInfoTarget(KSHG::HGCommandBuffer& buffer, uint32_t handle, PyrnHgInfo* info) {
  buffer.BeginCommand(kPyrnCommandSetHgInfoTarget, handle);
  buffer.Write(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info)), 8);
  buffer.EndCommand();
}

void RecordBeginHgInfoSection(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t id) {
  buffer.BeginCommand(kPyrnCommandBeginHgInfoSection, handle);
  buffer.Write(id, 4);
  buffer.EndCommand();
}

void RecordEndHgInfoSection(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t id) {
  buffer.BeginCommand(kPyrnCommandEndHgInfoSection, handle);
  buffer.Write(id, 4);
  buffer.EndCommand();
}

PyrnAreaSceneEntity::PyrnAreaSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stageMask,
                                         uint32_t groupMask, uint32_t environment, uint32_t linkedScene)
    : HGAddOrderSceneEntity(system, handle, stageMask, groupMask),
      environment_(KSHG::HGFindEntity<DrawEnvManEntity>(system, environment)),
      linked_(linkedScene ? KSHG::HGFindEntity<KSHG::HGSceneEntity>(system, linkedScene) : nullptr) {
  // A scene linked to itself would collect itself without end.
  if (linked_ == this) linked_ = nullptr;
}

KSRF::KSRuntimeClass* PyrnAreaSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnAreaSceneEntity>::GetInstance();
}

void PyrnAreaSceneEntity::Collect(KSHG::HGDrawEntitySelector& selector) {
  PyrnHgInfoEntity* info = InfoEntityOf(environment_);
  if (info) info->BeginSection(kAreaSceneSection);
  HGAddOrderSceneEntity::Collect(selector);
  if (linked_) linked_->Collect(selector);
  if (info) info->EndSection(kAreaSceneSection);
}

KSRF::KSRuntimeClass* PyrnAreaSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnAreaSceneEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnAreaSceneEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnAreaSceneEntity>(system, handle, stageMask, groupMask, environment, linkedScene);
}

PyrnBlockSceneEntity::PyrnBlockSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t stageMask,
                                           uint32_t groupMask, int32_t area, int32_t block)
    : HGAddOrderSceneEntity(system, handle, stageMask, groupMask), area_(area), block_(block) {}

KSRF::KSRuntimeClass* PyrnBlockSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnBlockSceneEntity>::GetInstance();
}

bool PyrnBlockSceneEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  if (kind != kPyrnCommandSetBlockSceneMask) return HGAddOrderSceneEntity::ExecuteCustomCommand(kind, reader);
  DrawGroupMask mask;
  if (reader.Read(mask, 4)) mask_ = mask;
  return true;
}

void PyrnBlockSceneEntity::Collect(KSHG::HGDrawEntitySelector& selector) {
  KSRF::KSRuntimeClass* gameDrawEntity = KSRF::KSRuntimeClassImpl<PyrnDrawEntity>::GetInstance();
  for (KSHG::HGDrawEntity* member : GetMembers()) {
    // Members that are not game draw entities carry no 128-bit mask: they
    // count as being in every group.
    if (member->GetRuntimeClass()->IsDerivedFrom(gameDrawEntity) &&
        static_cast<PyrnDrawEntity*>(member)->GetDrawGroupMask().Intersect(mask_).IsNone())
      continue;
    selector.ResetCulling();
    member->Collect(selector);
  }
}

KSRF::KSRuntimeClass* PyrnBlockSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnBlockSceneEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnBlockSceneEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnBlockSceneEntity>(system, handle, stageMask, groupMask, area, block);
}

void RecordSetBlockSceneMask(KSHG::HGCommandBuffer& buffer, uint32_t handle, const DrawGroupMask& mask) {
  buffer.BeginCommand(kPyrnCommandSetBlockSceneMask, handle);
  buffer.Write(mask, 4);
  buffer.EndCommand();
}

} // namespace NS_PYRN
