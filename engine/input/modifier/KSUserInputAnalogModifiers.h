#pragma once
// The two analog shapers of a device: the physical modifier rewrites the raw
// values before any rule reads them (dead zone, rescale, scale, clamp), the
// virtual modifier rewrites the virtual values the converters produced
// (dead zone per half, offset, scale, optional clamp). Both keep nothing of
// their own; their settings hold one entry per key.
#include <cstdint>

#include "engine/input/extension/UserInputExtensionBase.h"

namespace KSUI {

class KSUserInputPhysicalAnalogModifier : public KSUID::UserInputExtensionBase<KSUserInputPhysicalAnalogModifier> {
public:
  explicit KSUserInputPhysicalAnalogModifier(KSKR::KSAllocator*) {}
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);
};

class KSUserInputPhysicalAnalogModifierSetting
    : public KSUID::UserInputExtensionSettingBase<KSUserInputPhysicalAnalogModifierSetting,
                                                  KSUserInputPhysicalAnalogModifier> {
public:
  struct Entry {
    int32_t key;
    int32_t pairKey;
    float deadZone;
    float pairDeadZone;
    float scale;
    float limit;
    bool rescale;
  };

  explicit KSUserInputPhysicalAnalogModifierSetting(KSKR::KSAllocator* allocator) : entries_(allocator) {}

  // Keys are raw analog keys (0 to 127); the pair key may be -1 for none.
  void SetAnalogModifier(int32_t key, float deadZone, int32_t pairKey, float pairDeadZone, float scale, float limit,
                         bool rescale);
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const Entry& GetEntry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

private:
  KSUT::KSVector<Entry> entries_;
};

class KSUserInputVirtualAnalogModifier : public KSUID::UserInputExtensionBase<KSUserInputVirtualAnalogModifier> {
public:
  explicit KSUserInputVirtualAnalogModifier(KSKR::KSAllocator*) {}
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);
};

class KSUserInputVirtualAnalogModifierSetting
    : public KSUID::UserInputExtensionSettingBase<KSUserInputVirtualAnalogModifierSetting,
                                                  KSUserInputVirtualAnalogModifier> {
public:
  struct Entry {
    int32_t key;
    int32_t pairKey;
    float pairDeadZone;
    float deadZone;
    float scale;
    // 0: no clamp.
    float limit;
    // Positive: away from zero; negative: towards it, with a dead band.
    float offset;
  };

  explicit KSUserInputVirtualAnalogModifierSetting(KSKR::KSAllocator* allocator) : entries_(allocator) {}

  // Keys are virtual analog keys, 0 to 127.
  int32_t FindOrAddEntry(int32_t key);
  void SetDeadZone(int32_t key, float deadZone) { At(key).deadZone = deadZone; }
  void SetPairedDeadZone(int32_t keyA, int32_t keyB, float deadZone) {
    SetPairedDeadZone(keyA, keyB, deadZone, deadZone);
  }
  void SetPairedDeadZone(int32_t keyA, int32_t keyB, float deadZoneA, float deadZoneB);
  void SetOffset(int32_t key, float offset) { At(key).offset = offset; }
  void SetScale(int32_t key, float scale) { At(key).scale = scale; }
  void SetLimit(int32_t key, float limit) { At(key).limit = limit; }
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const Entry& GetEntry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

private:
  Entry& At(int32_t key) { return entries_[static_cast<size_t>(FindOrAddEntry(key))]; }

  KSUT::KSVector<Entry> entries_;
};

} // namespace KSUI
