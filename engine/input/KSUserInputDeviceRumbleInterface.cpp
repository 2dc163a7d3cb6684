// Implements the rumble interface: preparing for a pad's back end, the
// constant-force effects of force-feedback pads and the level changes.
#include "engine/input/KSUserInputDeviceRumbleInterface.h"

#include <algorithm>

#include "engine/input/PadDevice.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSUID::KSUserInputDeviceOutputInterface, "KSUserInputDeviceOutputInterface");
KS_RUNTIME_CLASS(KSUI::KSUserInputDeviceRumbleInterface, "KSUserInputDeviceRumbleInterface");
KS_RUNTIME_CLASS_BASE(KSUI::KSUserInputDeviceRumbleInterface, KSUID::KSUserInputDeviceOutputInterface);

namespace KSUID {

KSRF::KSRuntimeClass* KSUserInputDeviceOutputInterface::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSUserInputDeviceOutputInterface>::GetInstance();
}

} // namespace KSUID

namespace KSUI {

namespace pad = platform::pad;

namespace {

constexpr uint32_t kMaxActuators = 32;
constexpr uint32_t kEffectAxes = 8; // what one effect description carries here

int32_t IntSetting(const char16_t* key, int32_t defaultValue) {
  return KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetInt(key, defaultValue);
}

bool BoolSetting(const char16_t* key, bool defaultValue) {
  return KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetBool(key, defaultValue);
}

struct Actuators {
  uint32_t types[kMaxActuators];
  uint32_t count;
};

bool CollectActuator(const pad::ObjectInstance& object, void* context) {
  auto* found = static_cast<Actuators*>(context);
  if ((object.type & pad::kObjActuator) && found->count < kMaxActuators) found->types[found->count++] = object.type;
  return true;
}

// The axis at `index`, or axis 0 when the index is out of range.
uint32_t AxisAt(const Actuators& found, int32_t index) {
  return index >= 0 && static_cast<uint32_t>(index) < found.count ? found.types[index] : found.types[0];
}

void ReleaseEffect(pad::InputEffect*& effect) {
  if (!effect) return;
  effect->Unload();
  effect->Release();
  effect = nullptr;
}

} // namespace

KSUserInputDeviceRumbleInterface::~KSUserInputDeviceRumbleInterface() { ReleaseEffects(); }

KSRF::KSRuntimeClass* KSUserInputDeviceRumbleInterface::GetStaticRuntimeClass() {
  return KSRF::KSRuntimeClassImpl<KSUserInputDeviceRumbleInterface>::GetInstance();
}

KSRF::KSRuntimeClass* KSUserInputDeviceRumbleInterface::GetRuntimeClass() const { return GetStaticRuntimeClass(); }

// The effects are released whether or not the pad still holds its device
// object: a pad that lost the object would otherwise leave them alive.
void KSUserInputDeviceRumbleInterface::ReleaseEffects() {
  ReleaseEffect(firstEffect_);
  ReleaseEffect(secondEffect_);
}

template <class Pad> bool KSUserInputDeviceRumbleInterface::PrepareForPad(Pad* pad) {
  pad->Lock();
  bool ok = true;
  if (pad->GetPadLibraryHandle() >= 0) {
    libraryVibration_ = pad->GetManager()->GetPadVibrationFunction();
    ReleaseEffects();
  } else if (pad->GetXInputIndex() >= 0) {
    ReleaseEffects();
  } else {
    ok = pad->GetDirectInputDevice() && CreateEffects(pad->GetDirectInputDevice());
  }
  lastFirst_ = lastSecond_ = 0;
  pad->Unlock();
  return ok;
}

bool KSUserInputDeviceRumbleInterface::AttachPad(MultiPad* pad) {
  if (!PrepareForPad(pad)) return false;
  multiPad_ = pad;
  return true;
}

bool KSUserInputDeviceRumbleInterface::AttachPad(SinglePad* pad) {
  if (!PrepareForPad(pad)) return false;
  singlePad_ = pad;
  return true;
}

void KSUserInputDeviceRumbleInterface::DetachPad() {
  if (multiPad_) {
    multiPad_->Lock();
    ReleaseEffects();
    multiPad_->Unlock();
    multiPad_ = nullptr;
  }
  if (singlePad_) {
    singlePad_->Lock();
    ReleaseEffects();
    singlePad_->Unlock();
    singlePad_ = nullptr;
  }
  // Effects made for a pad that never attached go too.
  ReleaseEffects();
}

bool KSUserInputDeviceRumbleInterface::CreateEffects(pad::InputDevice* device) {
  if (firstEffect_) return true;
  gainType_ = IntSetting(u"Ext.UserInput.DirectInputRumble.GainType", 0);
  motorSelectType_ = IntSetting(u"Ext.UserInput.DirectInputRumble.MotorSelectType", 0);
  Actuators found{};
  if (device->EnumObjects(&CollectActuator, &found, pad::kObjAll) != pad::kOk || found.count == 0) return false;

  uint32_t axes[kEffectAxes] = {};
  int32_t directions[kEffectAxes] = {};
  pad::EffectDesc desc;
  desc.size = 80;
  desc.flags = pad::kEffectObjectIds | pad::kEffectCartesian;
  desc.duration = pad::kInfinite;
  desc.samplePeriod = 0;
  desc.gain = 0;
  desc.triggerButton = 0xFFFFFFFFu;
  desc.triggerRepeatInterval = 0;
  desc.magnitude = 10000;
  desc.startDelay = 0;
  desc.axes = axes;
  desc.directions = directions;
  if (motorSelectType_ == 0) {
    // One effect pushes every actuator the same way.
    desc.axisCount = std::min(found.count, kEffectAxes);
    for (uint32_t i = 0; i < desc.axisCount; ++i) {
      axes[i] = found.types[i];
      directions[i] = -1;
    }
  } else {
    desc.axisCount = 1;
    axes[0] = AxisAt(found, IntSetting(u"Ext.UserInput.DirectInputRumble.MotorLeft", 0));
    directions[0] = BoolSetting(u"Ext.UserInput.DirectInputRumble.MotorLeftNegativeDir", false) ? 1 : -1;
  }
  if (pad::Failed(device->CreateEffect(pad::kGuidConstantForce, desc, &firstEffect_)) || !firstEffect_) {
    firstEffect_ = nullptr;
    return false;
  }
  if (motorSelectType_ != 1) return true;
  axes[0] = AxisAt(found, IntSetting(u"Ext.UserInput.DirectInputRumble.MotorRight", 1));
  directions[0] = BoolSetting(u"Ext.UserInput.DirectInputRumble.MotorRightNegativeDir", false) ? 1 : -1;
  if (pad::Failed(device->CreateEffect(pad::kGuidConstantForce, desc, &secondEffect_)) || !secondEffect_) {
    // Half a pair is no use; the first goes back rather than leak.
    secondEffect_ = nullptr;
    ReleaseEffect(firstEffect_);
    return false;
  }
  return true;
}

template <class Pad> bool KSUserInputDeviceRumbleInterface::SetVibrationOn(Pad* pad, uint16_t first, uint16_t second) {
  bool ok = true;
  if (pad->GetXInputIndex() >= 0) {
    ok = pad::SetPadSlotVibration(static_cast<uint32_t>(pad->GetXInputIndex()), first, second) == 0;
  } else if (pad->GetDirectInputDevice() && firstEffect_) {
    uint32_t gain = 0;
    if (gainType_ == 0)
      gain = (uint32_t{first} + second) / 2;
    else if (gainType_ == 1)
      gain = std::max(first, second);
    const bool pair = motorSelectType_ == 1 && secondEffect_;
    const bool secondDominates = pair && first < second;
    pad::InputEffect* dominant = secondDominates ? secondEffect_ : firstEffect_;
    if (gain > 0) {
      pad::EffectDesc desc;
      desc.gain = gain * 10000 / 65535;
      if (pad::Failed(dominant->SetParameters(desc, pad::kEffectParamGain))) ok = false;
      const bool changed =
          (lastFirst_ > lastSecond_ && secondDominates) || (lastFirst_ < lastSecond_ && !secondDominates);
      if (pair && changed) {
        pad::InputEffect* other = secondDominates ? firstEffect_ : secondEffect_;
        if (pad::Failed(other->Stop())) ok = false;
        if (pad::Failed(dominant->Start(1, 0))) ok = false;
      }
    } else {
      pad::InputEffect* previous = pair && lastFirst_ < lastSecond_ ? secondEffect_ : firstEffect_;
      if (pad::Failed(previous->Stop())) ok = false;
    }
    if (lastFirst_ == 0 && lastSecond_ == 0 && pad::Failed(dominant->Start(1, 0))) ok = false;
  }
  // A library pad vibrates only through SetPadLibraryVibration.
  lastFirst_ = first;
  lastSecond_ = second;
  return ok;
}

bool KSUserInputDeviceRumbleInterface::SetVibration(uint16_t first, uint16_t second) {
  if (!multiPad_ && !singlePad_) return false;
  if (first == lastFirst_ && second == lastSecond_) return true;
  return multiPad_ ? SetVibrationOn(multiPad_, first, second) : SetVibrationOn(singlePad_, first, second);
}

template <class Pad>
bool KSUserInputDeviceRumbleInterface::SetLibraryVibrationOn(Pad* pad, uint8_t smallLevel, uint8_t largeLevel) {
  if (pad->GetPadLibraryHandle() < 0 || !libraryVibration_) return true;
  const uint8_t motors[2] = {largeLevel, smallLevel};
  return libraryVibration_(pad->GetPadLibraryHandle(), motors) == 0;
}

bool KSUserInputDeviceRumbleInterface::SetPadLibraryVibration(uint8_t smallLevel, uint8_t largeLevel) {
  if (multiPad_) return SetLibraryVibrationOn(multiPad_, smallLevel, largeLevel);
  if (singlePad_) return SetLibraryVibrationOn(singlePad_, smallLevel, largeLevel);
  return false;
}

} // namespace KSUI
