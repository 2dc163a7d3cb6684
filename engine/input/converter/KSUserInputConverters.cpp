// Implements the AD, direct and DA converters and registers them with
// their settings.
#include "engine/input/converter/KSUserInputConverters.h"

#include <cmath>

#include "engine/input/extension/UserInputExtensionDefinitions.h"

namespace KSUI {

namespace {

// NaN compares false both ways, so it is never in range.
bool InRange(float v, float lower, float upper) { return lower <= v && v <= upper; }

// The most D2D rules with their key down that a run visits by the index;
// past that it walks every rule.
constexpr int32_t kPickedRules = 64;

// A rule that does not latch only asks the gate (as LatchLists::Decide does
// for it), with no record built.
template <class Context> bool Latched(const Context& c) { return (c.GetFlags() & 1u) != 0; }

template <class Gate, class Context> [[gnu::always_inline]] inline bool Allows(Gate& gate, const Context& c) {
  return gate.Allows(static_cast<int32_t>(c.GetRequiredModifiers()), static_cast<int32_t>(c.GetExcludedModifiers()));
}

} // namespace

template <class Policy>
void KSUserInputADConverter::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
                                 KSUserInputTraits<Policy>* traits, float) {
  if (!mapper) return;
  if (traits) traits->template GetExtensionSetting<KSUserInputADConverterSetting>(false);
  latch_.Swap();
  KSUID::ModifierGate gate(device);
  const auto raw = device->GetRawReader();
  uint32_t* out = device->GetWorkingData().GetDigital().GetWords();
  for (auto it = mapper->GetA2DContexts(); !it.AtEnd(); ++it) {
    const KSUID::A2DMappingContext* c = *it;
    const float v = raw.Analog(c->GetSourceKey(0));
    if (!InRange(v, c->GetLowerBound(), c->GetUpperBound())) continue;
    if (!Latched(*c)) {
      if (Allows(gate, *c)) KSUID::SetWorkingBit(out, c->GetDestinationKey());
      continue;
    }
    const LatchRecord record{c->GetDestinationKey(),    c->GetSourceKey(0),        -1,
                             c->GetRequiredModifiers(), c->GetExcludedModifiers(), false};
    if (latch_.Decide(&gate, record, c->GetFlags())) KSUID::SetWorkingBit(out, record.destination);
  }
  for (auto it = mapper->GetAA2DContexts(); !it.AtEnd(); ++it) {
    const KSUID::AA2DMappingContext* c = *it;
    const float a = raw.Analog(c->GetSourceKey(0));
    const float b = raw.Analog(c->GetSourceKey(1));
    if (!InRange(a, c->GetLowerBound(0), c->GetUpperBound(0)) || !InRange(b, c->GetLowerBound(1), c->GetUpperBound(1)))
      continue;
    if (!Latched(*c)) {
      if (Allows(gate, *c)) KSUID::SetWorkingBit(out, c->GetDestinationKey());
      continue;
    }
    const LatchRecord record{c->GetDestinationKey(),    c->GetSourceKey(0),        c->GetSourceKey(1),
                             c->GetRequiredModifiers(), c->GetExcludedModifiers(), false};
    if (latch_.Decide(&gate, record, c->GetFlags())) KSUID::SetWorkingBit(out, record.destination);
  }
}

template <class Policy>
void KSUserInputDirectConverter::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
                                     KSUserInputTraits<Policy>* traits, float) {
  if (traits) traits->template GetExtensionSetting<KSUserInputDirectConverterSetting>(false);
  if (!mapper) return;
  latch_.Swap();
  KSUID::ModifierGate gate(device);
  const auto raw = device->GetRawReader();
  uint32_t* out = device->GetWorkingData().GetDigital().GetWords();
  for (auto it = mapper->GetA2AContexts(); !it.AtEnd(); ++it) {
    const KSUID::A2AMappingContext* c = *it;
    const int32_t s = c->GetSourceKey(0);
    if (!raw.AnalogAvailable(s)) continue;
    const float x = raw.Analog(s);
    // Zero and NaN both fail this test and contribute nothing.
    if (std::fabs(x) > 0.0f) device->MergeVirtualAnalog(c->GetDestinationKey(), x);
  }
  auto fire = [&](const KSUID::D2DMappingContext* c) {
    if (!Latched(*c)) {
      if (Allows(gate, *c)) KSUID::SetWorkingBit(out, c->GetDestinationKey());
      return;
    }
    const LatchRecord record{c->GetDestinationKey(), c->GetSourceKey(0), c->GetRequiredModifiers(),
                             c->GetExcludedModifiers(), false};
    if (latch_.Decide(&gate, record, c->GetFlags())) KSUID::SetWorkingBit(out, record.destination);
  };
  // Few keys are down in a frame: with the whole digital state at hand, only
  // the rules of those keys are visited, in rule order all the same. Sorting
  // them costs more than it saves once a good share of the rules can fire.
  const uint32_t* down = raw.DigitalWords();
  if (down && mapper->CountD2DSourcesDown(down) * 4 < mapper->GetD2DCount()) {
    int32_t picked[kPickedRules];
    const int32_t count = mapper->CollectD2DWithSourcesDown(down, picked, kPickedRules);
    if (count >= 0) {
      for (int32_t i = 0; i < count; ++i)
        fire(mapper->GetD2DContext(picked[i]));
      return;
    }
  }
  for (auto it = mapper->GetD2DContexts(); !it.AtEnd(); ++it)
    if (raw.Digital((*it)->GetSourceKey(0))) fire(*it);
}

template <class Policy>
void KSUserInputDAConverter::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
                                 KSUserInputTraits<Policy>*, float) {
  if (!mapper) return;
  latch_.Swap();
  KSUID::ModifierGate gate(device);
  const auto raw = device->GetRawReader();
  for (auto it = mapper->GetD2AContexts(); !it.AtEnd(); ++it) {
    const KSUID::D2AMappingContext* c = *it;
    const int32_t s = c->GetSourceKey(0);
    if (!raw.Digital(s)) continue;
    if (!Latched(*c)) {
      if (Allows(gate, *c)) device->MergeVirtualAnalog(c->GetDestinationKey(), c->GetValue());
      continue;
    }
    const LatchRecord record{c->GetDestinationKey(), s, c->GetRequiredModifiers(), c->GetExcludedModifiers(), false};
    if (latch_.Decide(&gate, record, c->GetFlags())) device->MergeVirtualAnalog(record.destination, c->GetValue());
  }
}

KS_INPUT_EXTENSION_RUN(KSUserInputADConverter);
KS_INPUT_EXTENSION_RUN(KSUserInputDirectConverter);
KS_INPUT_EXTENSION_RUN(KSUserInputDAConverter);

} // namespace KSUI

KS_INPUT_EXTENSION_CLASSES(KSUserInputADConverter, KSUserInputADConverterSetting, adConverterNew);
KS_INPUT_EXTENSION_CLASSES(KSUserInputDirectConverter, KSUserInputDirectConverterSetting, directConverterNew);
KS_INPUT_EXTENSION_CLASSES(KSUserInputDAConverter, KSUserInputDAConverterSetting, daConverterNew);
