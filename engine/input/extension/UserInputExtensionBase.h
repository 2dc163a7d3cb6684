#pragma once
// The common frame of the concrete extensions and settings: type keys,
// runtime classes and the forwarding of both threading policies' Apply and
// Update to one policy-generic Run of the derived class.
#include <type_traits>

#include "engine/input/KSUserInputDevice.h"
#include "engine/input/KSUserInputMapper.h"
#include "engine/input/UserInputExtension.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSUID {

// Derived provides: template <class Policy> void Run(KSUserInputDeviceImpl<Policy>*,
// KSUI::KSUserInputMapper<Policy>*, KSUI::KSUserInputTraits<Policy>*, float).
template <class Derived> class UserInputExtensionBase : public UserInputExtension {
public:
  using Multi = KSKR::KSMultiThreadingPolicy;
  using Single = KSKR::KSSingleThreadingPolicy;

  const KSRF::KSRuntimeClass* GetRuntimeClass() const override {
    return KSRF::KSRuntimeClassImpl<Derived>::GetInstance();
  }
  UserInputTypeKey GetTypeKey() const override { return UserInputTypeKeyOf<Derived>::Get(); }
  // Every device is a KSUserInputDeviceImpl: the interface is only the
  // public face the game sees.
  void Apply(MultiDevice* device, KSUI::KSUserInputMapper<Multi>* mapper, KSUI::KSUserInputTraits<Multi>* traits,
             float dt) override {
    static_cast<Derived*>(this)->Run(static_cast<KSUserInputDeviceImpl<Multi>*>(device), mapper, traits, dt);
  }
  void Apply(SingleDevice* device, KSUI::KSUserInputMapper<Single>* mapper, KSUI::KSUserInputTraits<Single>* traits,
             float dt) override {
    static_cast<Derived*>(this)->Run(static_cast<KSUserInputDeviceImpl<Single>*>(device), mapper, traits, dt);
  }
  void Update(SingleDevice* device, float dt) override {
    auto* impl = static_cast<KSUserInputDeviceImpl<Single>*>(device);
    Apply(device, impl->GetMapper(), impl->GetTraits(), dt);
  }
  void Update(MultiDevice* device, float dt) override {
    auto* impl = static_cast<KSUserInputDeviceImpl<Multi>*>(device);
    Apply(device, impl->GetMapper(), impl->GetTraits(), dt);
  }
};

template <class Derived, class Extension> class UserInputExtensionSettingBase : public UserInputExtensionSetting {
public:
  const KSRF::KSRuntimeClass* GetRuntimeClass() const override {
    return KSRF::KSRuntimeClassImpl<Derived>::GetInstance();
  }
  UserInputTypeKey GetTypeKey() const override { return UserInputTypeKeyOf<Derived>::Get(); }
  KSRF::KSRuntimeClass* GetExtensionRuntimeClass() const override {
    return KSRF::KSRuntimeClassImpl<Extension>::GetInstance();
  }
};

// The modifier gate and the latch shared by the converters. Records are
// compared on everything but `on`; the two lists are swapped by pointer and
// the new current one emptied without giving up its storage.
template <class Record> class LatchLists {
public:
  explicit LatchLists(KSKR::KSAllocator* allocator) : first_(allocator), second_(allocator) {}
  LatchLists(const LatchLists&) = delete;
  LatchLists& operator=(const LatchLists&) = delete;

  void Swap() {
    KSUT::KSVector<Record>* previous = current_;
    current_ = previous_;
    previous_ = previous;
    current_->clear();
  }

  // Whether a context with this record's keys and masks takes effect now.
  template <class Device> bool Decide(Device* device, Record record, uint32_t flags) {
    const int32_t required = static_cast<int32_t>(record.required);
    const int32_t excluded = static_cast<int32_t>(record.excluded);
    if ((flags & 1u) == 0) return device->AreModifiersDown(required) && !device->IsAnyModifierDown(excluded);
    const Record* before = nullptr;
    for (const Record& r : *previous_)
      if (r.SameAs(record)) {
        before = &r;
        break;
      }
    // A latched decision only ever lapses; the excluded mask is not asked
    // again while the context stays active.
    record.on = before ? before->on && device->AreModifiersDown(required)
                       : device->AreModifiersDown(required) && !device->IsAnyModifierDown(excluded);
    current_->push_back(record);
    return record.on;
  }

  const KSUT::KSVector<Record>& Current() const { return *current_; }
  const KSUT::KSVector<Record>& Previous() const { return *previous_; }

private:
  KSUT::KSVector<Record> first_;
  KSUT::KSVector<Record> second_;
  KSUT::KSVector<Record>* current_ = &first_;
  KSUT::KSVector<Record>* previous_ = &second_;
};

} // namespace KSUID
