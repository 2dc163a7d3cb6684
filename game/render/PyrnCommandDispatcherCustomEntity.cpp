// This file implements the frame-pacing entity: the mode command, the mode's
// installation and limiter rate, and the forwarding of the frame hooks.
#include "game/render/PyrnCommandDispatcherCustomEntity.h"

#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/PyrnFlipper.h"
#include "game/sys/PcOptionData.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnCommandDispatcherCustomEntity, "PyrnCommandDispatcherCustomEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnCommandDispatcherCustomEntity, KSHG::HGCommandDispatcherCustomEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnCommandDispatcherCustomEntitySeed, "PyrnCommandDispatcherCustomEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnCommandDispatcherCustomEntitySeed, KSHG::HGCommandDispatcherCustomEntitySeed);

namespace NS_PYRN {

namespace {

constexpr uint32_t kRate30 = 30;
constexpr uint32_t kRate60 = 60;
constexpr uint32_t kRate140 = 140;

} // namespace

PyrnCommandDispatcherCustomEntity::PyrnCommandDispatcherCustomEntity(KSHG::HGSystem* system, uint32_t handle)
    : HGCommandDispatcherCustomEntity(system, handle) {
  ApplyFrameRateMode();
}

PyrnCommandDispatcherCustomEntity::~PyrnCommandDispatcherCustomEntity() {
  // The installed entity is held by the system's reference, so the last
  // release finds it uninstalled; only the policy is left to destroy.
  KSDeleteObject(flipper_);
}

KSRF::KSRuntimeClass* PyrnCommandDispatcherCustomEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnCommandDispatcherCustomEntity>::GetInstance();
}

bool PyrnCommandDispatcherCustomEntity::ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) {
  if (kind != kPyrnCommandFrameRateMode) return HGCommandDispatcherCustomEntity::ExecuteCustomCommand(kind, reader);
  int32_t mode = 0;
  // A payload too short for the mode is consumed and changes nothing.
  if (reader.Read(mode, 4)) SetFrameRateMode(mode);
  return true;
}

void PyrnCommandDispatcherCustomEntity::SetFrameRateMode(int32_t mode) {
  if (mode == mode_) return;
  mode_ = mode;
  ApplyFrameRateMode();
}

bool PyrnCommandDispatcherCustomEntity::IsInstalled() const {
  return GetSystem()->GetCommandDispatcherCustomEntity() == this;
}

KSGR::KSPresentSystem* PyrnCommandDispatcherCustomEntity::GetLimiter() const {
  KSGR::KSDrawDevice* device = GetSystem()->GetDrawDevice();
  if (!device) return nullptr;
  KSGR::KSPresentSystem* limiter = KSGR::KSPresentSystem::Get();
  return limiter->GetDevice() == device ? limiter : nullptr;
}

void PyrnCommandDispatcherCustomEntity::ApplyFrameRateMode() {
  const PcOptionData* options = GetPcOptionData();
  const bool fullScreen = options->GetPcOption(kPcOptionWindowMode) == 0;
  const int32_t refresh = options->GetPcOption(kPcOptionRefreshRate);
  KSGR::KSPresentSystem* limiter = fullScreen ? GetLimiter() : nullptr;

  bool install = true;
  uint32_t rate = 0;
  bool vsync = false;
  switch (mode_) {
  case 0:
    rate = kRate30;
    break;
  case 1:
  case 4:
    rate = kRate60;
    vsync = true;
    break;
  case 5:
    rate = kRate140;
    break;
  default:
    install = false;
    // A negative rate from the option file runs the limiter at rate 0:
    // no vertical blanks, no waits.
    rate = refresh > 0 ? static_cast<uint32_t>(refresh) : 0;
    break;
  }

  if (install) {
    GetSystem()->SetCommandDispatcherCustomEntity(this);
  } else if (IsInstalled()) {
    GetSystem()->SetCommandDispatcherCustomEntity(nullptr);
  }
  if (limiter) {
    limiter->SetRefreshRate(rate, false);
    if (vsync) {
      limiter->RestorePresentOption();
    } else {
      limiter->ClearPresentOption();
    }
  }
  AdoptFlipper(CreatePyrnFlipper(mode_, GetSystem()->GetAllocator(), GetLimiter()));
}

void PyrnCommandDispatcherCustomEntity::AdoptFlipper(PyrnFlipper* flipper) {
  KSDeleteObject(flipper_);
  flipper_ = flipper;
}

void PyrnCommandDispatcherCustomEntity::OnCommandsReplayed(const KSHG::HGCommandReplayStats* stats) {
  if (flipper_) flipper_->OnFrameStats(stats);
}

uint32_t PyrnCommandDispatcherCustomEntity::SelectDrawPlan(uint32_t plan) {
  return flipper_ ? flipper_->SelectPlan(plan) : plan;
}

bool PyrnCommandDispatcherCustomEntity::ShouldExecuteDrawPlan() { return flipper_ ? flipper_->MayDraw() : true; }

int32_t PyrnCommandDispatcherCustomEntity::GetPresentInterval() { return flipper_ ? flipper_->PresentInterval() : 0; }

bool PyrnCommandDispatcherCustomEntity::UsesSingleVBlankWait() { return flipper_ ? flipper_->NoWait() : true; }

uint32_t PyrnCommandDispatcherCustomEntity::GetTargetVBlank(uint32_t current) {
  return flipper_ ? flipper_->TargetVblank(current) : current;
}

bool PyrnCommandDispatcherCustomEntity::ShouldPresent() { return flipper_ ? flipper_->ShouldPresent() : true; }

bool PyrnCommandDispatcherCustomEntity::GetPresentParameters(KSHG::HGPresentParameters* parameters) {
  return flipper_ ? flipper_->PresentParams(parameters) : false;
}

void PyrnCommandDispatcherCustomEntity::OnFrameEnd(const KSHG::HGFrameEndRecord* record) {
  if (flipper_) flipper_->OnFrameEnd(record);
}

KSRF::KSRuntimeClass* PyrnCommandDispatcherCustomEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnCommandDispatcherCustomEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnCommandDispatcherCustomEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnCommandDispatcherCustomEntity>(system, handle);
}

uint32_t CreatePyrnCommandDispatcherCustomEntity(KSHG::HGSystem* system) {
  return KSHG::HGRecordCreate<PyrnCommandDispatcherCustomEntitySeed>(system, {});
}

void RecordFrameRateMode(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t mode) {
  buffer.BeginCommand(kPyrnCommandFrameRateMode, handle);
  buffer.Write(mode, 4);
  buffer.EndCommand();
}

} // namespace NS_PYRN
