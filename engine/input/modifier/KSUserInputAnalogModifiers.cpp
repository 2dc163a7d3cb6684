// Implements the physical and virtual analog modifiers and their settings,
// and registers them.
#include "engine/input/modifier/KSUserInputAnalogModifiers.h"

#include <cmath>

#include "engine/runtime/KSPanic.h"
#include "engine/input/extension/UserInputExtensionDefinitions.h"

namespace KSUI {

namespace {

constexpr int32_t kAnalogKeys = 128;

// The modifiers index the device's arrays by these keys every frame.
void CheckKey(const char* what, int32_t key, bool allowNone) {
  if (allowNone && key == -1) return;
  if (key < 0 || key >= kAnalogKeys) KS_PANIC("KSUserInputAnalogModifier", 0, "%s key out of range: %d", what, key);
}

// Written so that NaN passes: min and max would turn it into a bound.
float Clamp(float v, float limit) {
  if (v > limit) return limit;
  if (v < -limit) return -limit;
  return v;
}

} // namespace

void KSUserInputPhysicalAnalogModifierSetting::SetAnalogModifier(int32_t key, float deadZone, int32_t pairKey,
                                                                 float pairDeadZone, float scale, float limit,
                                                                 bool rescale) {
  CheckKey("physical", key, false);
  CheckKey("physical pair", pairKey, true);
  Entry* entry = nullptr;
  for (Entry& e : entries_)
    if (e.key == key) {
      entry = &e;
      break;
    }
  if (!entry) entry = &entries_.emplace_back(Entry{key, 0, 0.0f, 0.0f, 0.0f, 0.0f, false});
  *entry = Entry{key, pairKey, deadZone, pairDeadZone, scale, limit, rescale};
}

int32_t KSUserInputVirtualAnalogModifierSetting::FindOrAddEntry(int32_t key) {
  CheckKey("virtual", key, false);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].key == key) return static_cast<int32_t>(i);
  entries_.push_back(Entry{key, -1, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f});
  return static_cast<int32_t>(entries_.size() - 1);
}

void KSUserInputVirtualAnalogModifierSetting::SetPairedDeadZone(int32_t keyA, int32_t keyB, float deadZoneA,
                                                                float deadZoneB) {
  const int32_t a = FindOrAddEntry(keyA);
  const int32_t b = FindOrAddEntry(keyB);
  Entry& ea = entries_[static_cast<size_t>(a)];
  ea.pairKey = keyB;
  ea.deadZone = deadZoneA;
  ea.pairDeadZone = deadZoneB;
  Entry& eb = entries_[static_cast<size_t>(b)];
  eb.pairKey = keyA;
  eb.deadZone = deadZoneB;
  eb.pairDeadZone = deadZoneA;
}

template <class Policy>
void KSUserInputPhysicalAnalogModifier::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>*,
                                            KSUserInputTraits<Policy>* traits, float) {
  const auto* setting = traits->template GetExtensionSetting<KSUserInputPhysicalAnalogModifierSetting>(false);
  const auto raw = device->GetRawReader();
  for (int32_t i = 0; i < setting->GetEntryCount(); ++i) {
    const KSUserInputPhysicalAnalogModifierSetting::Entry& e = setting->GetEntry(i);
    float v = raw.Analog(e.key);
    if (e.pairKey == -1) {
      // Strict: a value of exactly the dead zone is live.
      if ((0.0f < v && v < e.deadZone) || (-e.deadZone < v && v < 0.0f)) {
        v = 0.0f;
      } else if (e.rescale) {
        const float d = 1.0f - e.deadZone;
        if (d == 0.0f) {
          // Nothing is left of the range: full scale, keeping the sign.
          if (v != 0.0f && !std::isnan(v)) v = std::copysign(1.0f, v);
        } else {
          if (v >= e.deadZone)
            v = v - e.deadZone;
          else if (v <= -e.deadZone)
            v = v + e.deadZone;
          v = v / d;
        }
      }
    } else {
      const float w = raw.Analog(e.pairKey);
      if (-e.deadZone <= v && v <= e.deadZone && -e.pairDeadZone <= w && w <= e.pairDeadZone) v = 0.0f;
    }
    device->WriteRawAnalog(e.key, Clamp(v * e.scale, e.limit));
  }
}

template <class Policy>
void KSUserInputVirtualAnalogModifier::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>*,
                                           KSUserInputTraits<Policy>* traits, float) {
  const auto* setting = traits->template GetExtensionSetting<KSUserInputVirtualAnalogModifierSetting>(false);
  const int32_t count = setting->GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    const KSUserInputVirtualAnalogModifierSetting::Entry& e = setting->GetEntry(i);
    const bool unpaired = e.pairKey == -1;
    if (device->GetVirtualAnalogPositive(e.key) < e.deadZone &&
        (unpaired || device->GetVirtualAnalogPositive(e.pairKey) < e.pairDeadZone))
      device->SetVirtualAnalogPositive(e.key, 0.0f);
    if (device->GetVirtualAnalogNegative(e.key) > -e.deadZone &&
        (unpaired || device->GetVirtualAnalogNegative(e.pairKey) > -e.pairDeadZone))
      device->SetVirtualAnalogNegative(e.key, 0.0f);
  }
  for (int32_t i = 0; i < count; ++i) {
    const KSUserInputVirtualAnalogModifierSetting::Entry& e = setting->GetEntry(i);
    float h = device->GetWorkingAnalog(e.key);
    if (h != 0.0f) {
      if (e.offset > 0.0f) {
        h = h > 0.0f ? h + e.offset : h - e.offset;
      } else if (e.offset < 0.0f) {
        const float m = -e.offset;
        if (h >= m)
          h = h - m;
        else if (h <= -m)
          h = h + m;
        else
          h = 0.0f;
      }
    }
    h = h * e.scale;
    if (e.limit != 0.0f) h = Clamp(h, e.limit);
    device->SetWorkingAnalog(e.key, h);
  }
}

KS_INPUT_EXTENSION_RUN(KSUserInputPhysicalAnalogModifier);
KS_INPUT_EXTENSION_RUN(KSUserInputVirtualAnalogModifier);

} // namespace KSUI

KS_INPUT_EXTENSION_CLASSES(KSUserInputPhysicalAnalogModifier, KSUserInputPhysicalAnalogModifierSetting,
                           physicalModifierNew);
KS_INPUT_EXTENSION_CLASSES(KSUserInputVirtualAnalogModifier, KSUserInputVirtualAnalogModifierSetting,
                           virtualModifierNew);
