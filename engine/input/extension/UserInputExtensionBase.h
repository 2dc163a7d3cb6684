#pragma once
// The common frame of the concrete extensions and settings: type keys,
// runtime classes and the forwarding of both threading policies' Apply and
// Update to one policy-generic Run of the derived class.
#include <type_traits>
#include <vector>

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

// A device's modifier state as one converter run sees it: the latch's gate
// asks it once per rule, and rules almost always share one mask (most often
// 0), so the answer for the last mask asked is kept. Raw input does not
// change while a converter runs, so the answers stay those of the device.
template <class Device> class ModifierGate {
public:
  explicit ModifierGate(Device* device) : device_(device) {}
  ModifierGate(const ModifierGate&) = delete;
  ModifierGate& operator=(const ModifierGate&) = delete;

  bool AreModifiersDown(int32_t mask) {
    if (!downKnown_ || mask != downMask_) {
      downMask_ = mask;
      down_ = device_->AreModifiersDown(mask);
      downKnown_ = true;
    }
    return down_;
  }
  bool IsAnyModifierDown(int32_t mask) {
    if (!anyKnown_ || mask != anyMask_) {
      anyMask_ = mask;
      any_ = device_->IsAnyModifierDown(mask);
      anyKnown_ = true;
    }
    return any_;
  }
  // The gate of a rule that does not latch. Most rules name no modifier at
  // all, and their answer is kept apart from the masks asked last.
  bool Allows(int32_t required, int32_t excluded) {
    if ((required | excluded) == 0) {
      if (noModifiers_ < 0) noModifiers_ = device_->AreModifiersDown(0) && !device_->IsAnyModifierDown(0) ? 1 : 0;
      return noModifiers_ != 0;
    }
    return AreModifiersDown(required) && !IsAnyModifierDown(excluded);
  }

private:
  Device* device_;
  int32_t downMask_ = 0;
  int32_t anyMask_ = 0;
  bool downKnown_ = false;
  bool down_ = false;
  bool anyKnown_ = false;
  bool any_ = false;
  // -1 until asked.
  int8_t noModifiers_ = -1;
};

// Sets a working digital key through the words a run fetched once, with the
// check SetWorkingDigital makes.
inline void SetWorkingBit(uint32_t* words, int32_t key) {
  if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(kVirtualDigitalKeyCount))
    WorkingKeyOutOfRange("digital", key);
  words[key >> 5] |= 1u << (key & 31);
}

// The modifier gate and the latch shared by the converters. Records are
// compared on everything but `on`; the two lists are swapped by pointer and
// the new current one emptied without giving up its storage. A record type
// provides SameAs and a Hash that equal records share.
//
// A context finds the first equal record of the previous update. Contexts run
// in the same order every update, so the search starts after the record the
// last one found: that is the first equal record whenever the previous list
// holds no two equal records, which is tracked as the lists are built (a list
// with equal records is searched from its start). A 256-bit filter of record
// hashes per list answers most "not there" without a search.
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
    previousHasEqual_ = currentHasEqual_;
    currentHasEqual_ = false;
    cursor_ = 0;
    for (int32_t i = 0; i < 4; ++i) {
      previousFilter_[i] = currentFilter_[i];
      currentFilter_[i] = 0;
    }
  }

  // Whether a context with this record's keys and masks takes effect now.
  template <class Device> bool Decide(Device* device, const Record& record, uint32_t flags) {
    if ((flags & 1u) == 0)
      return device->AreModifiersDown(static_cast<int32_t>(record.required)) &&
             !device->IsAnyModifierDown(static_cast<int32_t>(record.excluded));
    return DecideLatched(device, record);
  }

  const KSUT::KSVector<Record>& Current() const { return *current_; }
  const KSUT::KSVector<Record>& Previous() const { return *previous_; }

private:
  static constexpr size_t kNone = ~size_t{0};

  template <class Device> bool DecideLatched(Device* device, const Record& record) {
    const int32_t required = static_cast<int32_t>(record.required);
    const int32_t excluded = static_cast<int32_t>(record.excluded);
    const uint32_t hash = record.Hash() & 255u;
    const uint64_t bit = uint64_t{1} << (hash & 63);
    const size_t found = (previousFilter_[hash >> 6] & bit) ? FindPrevious(record) : kNone;
    if (!currentHasEqual_ && (currentFilter_[hash >> 6] & bit))
      for (const Record& r : *current_)
        if (r.SameAs(record)) {
          currentHasEqual_ = true;
          break;
        }
    currentFilter_[hash >> 6] |= bit;
    bool on;
    if (found != kNone) {
      cursor_ = found + 1;
      // A latched decision only ever lapses; the excluded mask is not asked
      // again while the context stays active.
      on = previous_->data()[found].on && device->AreModifiersDown(required);
    } else {
      on = device->AreModifiersDown(required) && !device->IsAnyModifierDown(excluded);
    }
    // Within the capacity kept from earlier updates the plain vector's append
    // is enough, and small enough to be inlined.
    using Plain = std::vector<Record, typename KSUT::KSVector<Record>::allocator_type>;
    Record& added = current_->size() < current_->capacity() ? static_cast<Plain&>(*current_).emplace_back(record)
                                                            : current_->emplace_back(record);
    added.on = on;
    return on;
  }

  size_t FindPrevious(const Record& record) const {
    const Record* list = previous_->data();
    const size_t count = previous_->size();
    const size_t start = previousHasEqual_ ? 0 : cursor_;
    for (size_t i = start; i < count; ++i)
      if (list[i].SameAs(record)) return i;
    for (size_t i = 0; i < start; ++i)
      if (list[i].SameAs(record)) return i;
    return kNone;
  }

  KSUT::KSVector<Record> first_;
  KSUT::KSVector<Record> second_;
  KSUT::KSVector<Record>* current_ = &first_;
  KSUT::KSVector<Record>* previous_ = &second_;
  uint64_t currentFilter_[4] = {};
  uint64_t previousFilter_[4] = {};
  size_t cursor_ = 0;
  bool currentHasEqual_ = false;
  bool previousHasEqual_ = false;
};

} // namespace KSUID
