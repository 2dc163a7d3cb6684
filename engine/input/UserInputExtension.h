#pragma once
// The base of everything a device runs over its input after reading the
// hardware (converters, modifiers, detectors, recorder, player), and of the
// settings that configure them. Type keys tell classes apart without
// reflection: equal keys mean equal classes.
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace KSUI {
template <class Policy> class KSUserInputDevice;
template <class Policy> class KSUserInputMapper;
template <class Policy> class KSUserInputTraits;
template <class Policy> class KSUserInputMapperSet;
class KSUserInputRecorder;
class KSUserInputPlayer;
} // namespace KSUI

namespace KSUID {

using UserInputTypeKey = const void*;

// The type key of a class: the address of one object per class. Works for
// classes that are only declared, so the device can name the recorder's and
// the player's keys before they exist.
template <class T> struct UserInputTypeKeyOf {
  static constexpr char object = 0;
  static UserInputTypeKey Get() { return &object; }
};

// Destroyed through its virtual destructor by whoever owns it.
class UserInputExtension {
public:
  using MultiDevice = KSUI::KSUserInputDevice<KSKR::KSMultiThreadingPolicy>;
  using SingleDevice = KSUI::KSUserInputDevice<KSKR::KSSingleThreadingPolicy>;

  virtual const KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~UserInputExtension() = default;
  // Forgets per-key state.
  virtual void Reset() {}
  virtual UserInputTypeKey GetTypeKey() const = 0;
  virtual void Apply(MultiDevice* device, KSUI::KSUserInputMapper<KSKR::KSMultiThreadingPolicy>* mapper,
                     KSUI::KSUserInputTraits<KSKR::KSMultiThreadingPolicy>* traits, float dt);
  virtual void Apply(SingleDevice* device, KSUI::KSUserInputMapper<KSKR::KSSingleThreadingPolicy>* mapper,
                     KSUI::KSUserInputTraits<KSKR::KSSingleThreadingPolicy>* traits, float dt);
  // Apply with the device's own mapper and traits.
  virtual void Update(SingleDevice* device, float dt) = 0;
  virtual void Update(MultiDevice* device, float dt) = 0;
};

class UserInputExtensionSetting {
public:
  virtual const KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~UserInputExtensionSetting() = default;
  // Differs from the key of the extension it configures.
  virtual UserInputTypeKey GetTypeKey() const = 0;
  virtual KSRF::KSRuntimeClass* GetExtensionRuntimeClass() const = 0;
};

} // namespace KSUID
