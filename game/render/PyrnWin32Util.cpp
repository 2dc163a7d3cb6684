// This file implements the display-mode entity with its three commands and
// the flip-wait scene entity.
#include "game/render/PyrnWin32Util.h"

#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "platform/pad/Pad.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnWin32UtilEntity, "PyrnWin32UtilEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnWin32UtilEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnWin32UtilEntitySeed, "PyrnWin32UtilEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnWin32UtilEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(NS_PYRN::DbgDisableFlipWaitSceneEntity, "DbgDisableFlipWaitSceneEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::DbgDisableFlipWaitSceneEntity, NS_PYRN::PyrnDrawSceneEntity);
KS_RUNTIME_CLASS(NS_PYRN::DbgDisableFlipWaitSceneEntitySeed, "DbgDisableFlipWaitSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::DbgDisableFlipWaitSceneEntitySeed, NS_PYRN::PyrnDrawSceneEntitySeed);

namespace NS_PYRN {

namespace {

uint8_t IsDown(int32_t virtualKey) {
  return (static_cast<uint16_t>(platform::pad::GetAsyncKeyState(virtualKey)) & 0x8000u) ? 1 : 0;
}

} // namespace

PyrnWin32UtilEntity::PyrnWin32UtilEntity(KSHG::HGSystem* system, uint32_t handle, PyrnGameWindow* window)
    : HGEntity(system, handle), window_(window) {}

KSRF::KSRuntimeClass* PyrnWin32UtilEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnWin32UtilEntity>::GetInstance();
}

bool PyrnWin32UtilEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  switch (kind) {
  case kPyrnCommandSetWin32Util: {
    uint64_t address = 0;
    if (!reader.Read(address, 8)) return true;
    record_ = reinterpret_cast<PyrnWin32Util*>(static_cast<uintptr_t>(address));
    if (record_) *record_ = PyrnWin32Util{};
    return true;
  }
  case kPyrnCommandSampleMouseButtons:
    if (record_) {
      record_->left = IsDown(kVirtualKeyLeftButton);
      record_->right = IsDown(kVirtualKeyRightButton);
      record_->middle = IsDown(kVirtualKeyMiddleButton);
    }
    return true;
  case kPyrnCommandSetDisplayMode: {
    int32_t mode = 0;
    KSGR::KSDisplayMode record;
    if (reader.Read(mode, 4) && reader.Read(record, 4) && window_)
      window_->ApplyDisplayMode(GetSystem()->GetDrawDevice(), mode, record);
    return true;
  }
  default:
    return HGEntity::ExecuteCustomCommand(kind, reader);
  }
}

KSRF::KSRuntimeClass* PyrnWin32UtilEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnWin32UtilEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnWin32UtilEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnWin32UtilEntity>(system, handle, window);
}

void RecordSetWin32Util(KSHG::HGCommandBuffer& buffer, uint32_t handle, PyrnWin32Util* record) {
  buffer.BeginCommand(kPyrnCommandSetWin32Util, handle);
  buffer.Write(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record)), 8);
  buffer.EndCommand();
}

void RecordSampleMouseButtons(KSHG::HGCommandBuffer& buffer, uint32_t handle) {
  buffer.BeginCommand(kPyrnCommandSampleMouseButtons, handle);
  buffer.EndCommand();
}

void RecordSetDisplayMode(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t mode,
                          const KSGR::KSDisplayMode& record) {
  buffer.BeginCommand(kPyrnCommandSetDisplayMode, handle);
  buffer.Write(mode, 4);
  buffer.Write(record, 4);
  buffer.EndCommand();
}

DbgDisableFlipWaitSceneEntity::DbgDisableFlipWaitSceneEntity(KSHG::HGSystem* system, uint32_t handle,
                                                             uint32_t groupMask, uint32_t environment)
    : PyrnDrawSceneEntity(system, handle, kFlipWaitStageMask, groupMask, environment) {}

KSRF::KSRuntimeClass* DbgDisableFlipWaitSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<DbgDisableFlipWaitSceneEntity>::GetInstance();
}

bool DbgDisableFlipWaitSceneEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  if (kind != kPyrnCommandSetDisableFlipWait) return PyrnDrawSceneEntity::ExecuteCustomCommand(kind, reader);
  uint8_t flag = 0;
  if (reader.Read(flag, 1)) disableFlipWait_ = flag;
  return true;
}

void DbgDisableFlipWaitSceneEntity::Collect(KSHG::HGDrawEntitySelector& selector) {
  selector.ResetCulling();
  KSHG::MatchDrawEntitySelectors(selector, this, 0);
}

KSRF::KSRuntimeClass* DbgDisableFlipWaitSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<DbgDisableFlipWaitSceneEntitySeed>::GetInstance();
}

KSHG::HGEntity* DbgDisableFlipWaitSceneEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<DbgDisableFlipWaitSceneEntity>(system, handle, groupMask, environment);
}

void RecordSetDisableFlipWait(KSHG::HGCommandBuffer& buffer, uint32_t handle, uint8_t flag) {
  buffer.BeginCommand(kPyrnCommandSetDisableFlipWait, handle);
  buffer.Write(flag, 1);
  buffer.EndCommand();
}

} // namespace NS_PYRN
