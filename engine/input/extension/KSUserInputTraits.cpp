// The parts of the traits that name concrete settings: the default chain
// and the forwarders to the analog modifier settings.
#include "engine/input/KSUserInputMapper.h"

#include "engine/input/converter/KSUserInputConverters.h"
#include "engine/input/modifier/KSUserInputAnalogModifiers.h"

namespace KSUI {

template <class Policy> void KSUserInputTraits<Policy>::AddDefaultSettings() {
  GetExtensionSetting<KSUserInputPhysicalAnalogModifierSetting>(false);
  GetExtensionSetting<KSUserInputDirectConverterSetting>(false);
  GetExtensionSetting<KSUserInputADConverterSetting>(false);
  GetExtensionSetting<KSUserInputDAConverterSetting>(false);
  GetExtensionSetting<KSUserInputVirtualAnalogModifierSetting>(false);
}

template <class Policy>
void KSUserInputTraits<Policy>::SetPhysicalAnalogModifier(int32_t key, float deadZone, int32_t pairKey,
                                                          float pairDeadZone, float scale, float limit, bool rescale) {
  GetExtensionSetting<KSUserInputPhysicalAnalogModifierSetting>(false)->SetAnalogModifier(
      key, deadZone, pairKey, pairDeadZone, scale, limit, rescale);
}

template <class Policy>
void KSUserInputTraits<Policy>::SetPhysicalAnalogModifier(int32_t key, float deadZone, float scale, float limit,
                                                          bool rescale) {
  SetPhysicalAnalogModifier(key, deadZone, -1, 0.0f, scale, limit, rescale);
}

template <class Policy> void KSUserInputTraits<Policy>::SetVirtualDeadZone(int32_t key, float deadZone) {
  GetExtensionSetting<KSUserInputVirtualAnalogModifierSetting>(false)->SetDeadZone(key, deadZone);
}

template <class Policy> void KSUserInputTraits<Policy>::SetVirtualOffset(int32_t key, float offset) {
  GetExtensionSetting<KSUserInputVirtualAnalogModifierSetting>(false)->SetOffset(key, offset);
}

template <class Policy> void KSUserInputTraits<Policy>::SetVirtualScale(int32_t key, float scale) {
  GetExtensionSetting<KSUserInputVirtualAnalogModifierSetting>(false)->SetScale(key, scale);
}

template <class Policy> void KSUserInputTraits<Policy>::SetVirtualLimit(int32_t key, float limit) {
  GetExtensionSetting<KSUserInputVirtualAnalogModifierSetting>(false)->SetLimit(key, limit);
}

template <class Policy>
void KSUserInputTraits<Policy>::SetVirtualPairedDeadZone(int32_t keyA, int32_t keyB, float deadZone) {
  GetExtensionSetting<KSUserInputVirtualAnalogModifierSetting>(false)->SetPairedDeadZone(keyA, keyB, deadZone);
}

template <class Policy>
void KSUserInputTraits<Policy>::SetVirtualPairedDeadZone(int32_t keyA, int32_t keyB, float deadZoneA, float deadZoneB) {
  GetExtensionSetting<KSUserInputVirtualAnalogModifierSetting>(false)->SetPairedDeadZone(keyA, keyB, deadZoneA,
                                                                                         deadZoneB);
}

#define KS_INPUT_TRAITS_MEMBERS(Policy)                                                                                \
  template void KSUserInputTraits<Policy>::AddDefaultSettings();                                                       \
  template void KSUserInputTraits<Policy>::SetPhysicalAnalogModifier(int32_t, float, int32_t, float, float, float,     \
                                                                     bool);                                            \
  template void KSUserInputTraits<Policy>::SetPhysicalAnalogModifier(int32_t, float, float, float, bool);              \
  template void KSUserInputTraits<Policy>::SetVirtualDeadZone(int32_t, float);                                         \
  template void KSUserInputTraits<Policy>::SetVirtualOffset(int32_t, float);                                           \
  template void KSUserInputTraits<Policy>::SetVirtualScale(int32_t, float);                                            \
  template void KSUserInputTraits<Policy>::SetVirtualLimit(int32_t, float);                                            \
  template void KSUserInputTraits<Policy>::SetVirtualPairedDeadZone(int32_t, int32_t, float);                          \
  template void KSUserInputTraits<Policy>::SetVirtualPairedDeadZone(int32_t, int32_t, float, float)

KS_INPUT_TRAITS_MEMBERS(KSKR::KSMultiThreadingPolicy);
KS_INPUT_TRAITS_MEMBERS(KSKR::KSSingleThreadingPolicy);

} // namespace KSUI
