#pragma once
// Output towards a device: the base of every output interface a device hands
// out from QueryInterface, and the rumble interface the engine's pad embeds.
// The rumble interface drives the back end of the pad it is attached to:
// the pad slot's motors, two-motor force feedback through constant-force
// effects whose gain follows the requested level, or the pad library's own
// vibration call.
//
// Threads: attaching, detaching and the effect release run under the pad's
// lock; SetVibration runs on the pad owner's thread without a lock of its own.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "platform/pad/Pad.h"

namespace KSUID {

template <class Policy> class PadDevice;

class KSUserInputDeviceOutputInterface {
public:
  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~KSUserInputDeviceOutputInterface() = default;
};

} // namespace KSUID

namespace KSUI {

class KSUserInputDeviceRumbleInterface : public KSUID::KSUserInputDeviceOutputInterface {
public:
  using MultiPad = KSUID::PadDevice<KSKR::KSMultiThreadingPolicy>;
  using SinglePad = KSUID::PadDevice<KSKR::KSSingleThreadingPolicy>;
  using LibraryVibration = int32_t (*)(int32_t handle, const uint8_t* motors);

  KSUserInputDeviceRumbleInterface() = default;
  ~KSUserInputDeviceRumbleInterface() override;
  KSUserInputDeviceRumbleInterface(const KSUserInputDeviceRumbleInterface&) = delete;
  KSUserInputDeviceRumbleInterface& operator=(const KSUserInputDeviceRumbleInterface&) = delete;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // The key QueryInterface compares with.
  static KSRF::KSRuntimeClass* GetStaticRuntimeClass();

  // Prepares the interface for the pad's back end and, on success, stores
  // the pad; false leaves this policy's pad detached.
  bool AttachPad(MultiPad* pad);
  bool AttachPad(SinglePad* pad);
  // Releases the effects of each attached pad and forgets the pads.
  void DetachPad();

  // Levels of the first (left, large) and second (right, small) motor.
  // Repeating the last pair does nothing; a failing call still stores it.
  bool SetVibration(uint16_t first, uint16_t second);
  bool StopVibration() { return SetVibration(0, 0); }
  bool SetPadLibraryVibration(uint8_t smallLevel, uint8_t largeLevel);
  bool StopPadLibraryVibration() { return SetPadLibraryVibration(0, 0); }

  // For tests.
  bool IsAttached() const { return multiPad_ || singlePad_; }
  platform::pad::InputEffect* GetFirstEffect() const { return firstEffect_; }
  platform::pad::InputEffect* GetSecondEffect() const { return secondEffect_; }

private:
  template <class Pad> bool PrepareForPad(Pad* pad);
  template <class Pad> bool SetVibrationOn(Pad* pad, uint16_t first, uint16_t second);
  template <class Pad> bool SetLibraryVibrationOn(Pad* pad, uint8_t smallLevel, uint8_t largeLevel);
  void ReleaseEffects();
  bool CreateEffects(platform::pad::InputDevice* device);

  MultiPad* multiPad_ = nullptr;
  SinglePad* singlePad_ = nullptr;
  platform::pad::InputEffect* firstEffect_ = nullptr;
  platform::pad::InputEffect* secondEffect_ = nullptr;
  uint16_t lastFirst_ = 0;
  uint16_t lastSecond_ = 0;
  int32_t gainType_ = 0;
  int32_t motorSelectType_ = 0;
  LibraryVibration libraryVibration_ = nullptr;
};

} // namespace KSUI
