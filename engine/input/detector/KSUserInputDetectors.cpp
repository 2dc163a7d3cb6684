// Implements the five detectors and their settings, and registers them.
#include "engine/input/detector/KSUserInputDetectors.h"

#include "engine/runtime/KSPanic.h"
#include "engine/input/extension/UserInputExtensionDefinitions.h"

namespace KSUID {

void CheckDetectorKey(const char* what, int64_t key) {
  if (key < 0 || key >= kDetectorKeyCount) {
    KS_PANIC("KSUserInputDetector", 0, "%s key out of range: %lld", what, static_cast<long long>(key));
  }
}

} // namespace KSUID

namespace KSUI {

using KSUID::CheckDetectorKey;
using KSUID::SuppressorSettingInfo;

void KSUserInputPressDetectorSetting::SetFlag(int32_t key, uint32_t bit, bool on) {
  CheckDetectorKey("press", key);
  KSUID::PressDetectorSettingInfo& r =
      FindOrAppend([key](const KSUID::PressDetectorSettingInfo& i) { return i.key == key; }, {0u, key});
  r.flags = on ? (r.flags | bit) : (r.flags & ~bit);
}

void KSUserInputHoldDetectorSetting::SetHoldTime(int32_t key, float holdTime) {
  CheckDetectorKey("hold", key);
  FindOrAppend([key](const KSUID::HoldDetectorSettingInfo& i) { return i.key == key; }, {key, 0.0f}).holdTime =
      holdTime;
}

void KSUserInputRepeatDetectorSetting::SetRepeat(int32_t key, float interval, float firstDelay) {
  CheckDetectorKey("repeat", key);
  KSUID::RepeatDetectorSettingInfo& r =
      FindOrAppend([key](const KSUID::RepeatDetectorSettingInfo& i) { return i.key == key; }, {0.0f, 0.0f, key});
  r.interval = interval;
  r.firstDelay = firstDelay;
}

void KSUserInputSuppressorSetting::Put(const SuppressorSettingInfo& record) {
  CheckDetectorKey("suppressor target", record.target);
  for (int i = 0; i < 3; ++i) {
    // Only a suppression's trigger must name a key.
    const bool mayBeNone = record.isSuppression ? i > 0 : true;
    if (!(mayBeNone && record.keys[i] == SuppressorSettingInfo::kNoKey)) CheckDetectorKey("suppressor", record.keys[i]);
  }
  FindOrAppend(
      [&](const SuppressorSettingInfo& r) {
        return r.target == record.target && r.keys[0] == record.keys[0] && r.keys[1] == record.keys[1] &&
               r.keys[2] == record.keys[2];
      },
      record) = record;
}

void KSUserInputSuppressorSetting::AddCombination(uint32_t target, uint32_t key0, uint32_t key1) {
  AddCombination(target, key0, key1, SuppressorSettingInfo::kNoKey);
}

void KSUserInputSuppressorSetting::AddCombination(uint32_t target, uint32_t key0, uint32_t key1, uint32_t key2) {
  Put(SuppressorSettingInfo{{key0, key1, key2}, target, 0, 0});
}

void KSUserInputSuppressorSetting::AddSuppression(uint32_t trigger, uint32_t target, bool cancelTrigger) {
  Put(SuppressorSettingInfo{{trigger, SuppressorSettingInfo::kNoKey, SuppressorSettingInfo::kNoKey},
                            target,
                            1,
                            static_cast<uint8_t>(cancelTrigger ? 1 : 0)});
}

void KSUserInputSuppressorSetting::AddExclusion(uint32_t a, uint32_t b, bool oneWay) {
  AddSuppression(a, b, oneWay);
  if (!oneWay) AddSuppression(b, a, false);
}

void KSUserInputFillipDetectorSetting::SetFlick(uint32_t key, float homeMin0, float homeMax0, float homeMin1,
                                                float homeMax1, float timeLimit) {
  CheckDetectorKey("flick", key);
  const FillipDetectorSettingInfo record{key, homeMin0, homeMax0, homeMin1, homeMax1, timeLimit};
  FindOrAppend([key](const FillipDetectorSettingInfo& i) { return i.key == key; }, record) = record;
}

template <class Policy>
void KSUserInputPressDetector::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>*,
                                   KSUserInputTraits<Policy>* traits, float) {
  const auto* setting = traits->template GetExtensionSetting<KSUserInputPressDetectorSetting>(false);
  // Keys were checked by the setting's setters.
  KSUID::DynamicBitset& bits = device->GetWorkingData().GetDigital();
  int32_t* state = state_.Data();
  for (const KSUID::PressDetectorSettingInfo& r : setting->GetRecords()) {
    if (r.flags == 0) continue;
    const uint32_t key = static_cast<uint32_t>(r.key);
    const int32_t previous = state[key];
    const bool now = bits.Test(key);
    const bool pulse =
        previous != 2 && ((now && previous == 1 && (r.flags & 1u)) || (!now && previous == 0 && (r.flags & 2u)));
    bits.Set(key, pulse);
    state[key] = now ? 0 : 1;
  }
}

template <class Policy>
void KSUserInputHoldDetector::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>*,
                                  KSUserInputTraits<Policy>* traits, float dt) {
  const auto* setting = traits->template GetExtensionSetting<KSUserInputHoldDetectorSetting>(false);
  // Keys were checked by the setting's setters.
  KSUID::DynamicBitset& bits = device->GetWorkingData().GetDigital();
  float* timers = timers_.Data();
  for (const KSUID::HoldDetectorSettingInfo& r : setting->GetRecords()) {
    if (!(r.holdTime > 0.0f)) continue;
    const uint32_t key = static_cast<uint32_t>(r.key);
    float t = timers[key];
    const bool on = bits.Test(key);
    if (on)
      t = t < 0.0f ? 0.001f : t + dt;
    else if (t >= 0.0f)
      t = -1.0f;
    timers[key] = t;
    if (t < 0.0f || t < r.holdTime) bits.Set(key, false);
  }
}

template <class Policy>
void KSUserInputRepeatDetector::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>*,
                                    KSUserInputTraits<Policy>* traits, float dt) {
  const auto* setting = traits->template GetExtensionSetting<KSUserInputRepeatDetectorSetting>(false);
  // Keys were checked by the setting's setters.
  KSUID::DynamicBitset& bits = device->GetWorkingData().GetDigital();
  float* timers = timers_.Data();
  for (const KSUID::RepeatDetectorSettingInfo& r : setting->GetRecords()) {
    if (!(r.interval > 0.0f)) continue;
    const uint32_t key = static_cast<uint32_t>(r.key);
    const float t = timers[key];
    const bool on = bits.Test(key);
    if (on && t < 0.0f) {
      timers[key] = r.firstDelay;
    } else if (on && t >= 0.0f) {
      const float left = t - dt;
      if (left < 0.0f) {
        timers[key] = r.interval;
      } else {
        timers[key] = left;
        bits.Set(key, false);
      }
    } else {
      timers[key] = -1.0f;
    }
  }
}

void KSUserInputFillipDetector::Reset() {
  for (FillipDetectorState& s : states_)
    s.elapsed = s.reached = -1.0f;
}

template <class Policy>
void KSUserInputFillipDetector::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
                                    KSUserInputTraits<Policy>* traits, float dt) {
  const auto* setting = traits->template GetExtensionSetting<KSUserInputFillipDetectorSetting>(false);
  const auto raw = device->GetRawReader();
  if (!mapper || setting->GetRecordCount() == 0) return;
  for (auto it = mapper->GetAA2DContexts(); !it.AtEnd(); ++it) {
    const KSUID::AA2DMappingContext* c = *it;
    const uint32_t key = static_cast<uint32_t>(c->GetDestinationKey());
    const FillipDetectorSettingInfo* rule = nullptr;
    for (const FillipDetectorSettingInfo& r : setting->GetRecords())
      if (r.key == key) {
        rule = &r;
        break;
      }
    if (!rule) continue;
    const float x = raw.Analog(c->GetSourceKey(0));
    const float y = raw.Analog(c->GetSourceKey(1));
    const bool home = rule->homeMin0 <= x && x <= rule->homeMax0 && rule->homeMin1 <= y && y <= rule->homeMax1;
    const bool zone =
        c->GetLowerBound(0) <= x && x <= c->GetUpperBound(0) && c->GetLowerBound(1) <= y && y <= c->GetUpperBound(1);
    FillipDetectorState* state = nullptr;
    for (FillipDetectorState& s : states_)
      if (s.key == key) {
        state = &s;
        break;
      }
    if (!state) state = &states_.emplace_back(FillipDetectorState{key, -1.0f, -1.0f});
    bool fire = false;
    if (state->elapsed < 0.0f) {
      if (home) state->elapsed = 0.001f;
    } else if (state->reached < 0.0f) {
      if (home) {
        state->elapsed = 0.001f;
      } else if (state->elapsed >= rule->timeLimit) {
        state->elapsed = -1.0f;
      } else if (zone) {
        state->reached = 0.001f;
        state->elapsed = state->elapsed + dt;
      }
    } else {
      state->elapsed = state->elapsed + dt;
      if (state->elapsed >= rule->timeLimit) {
        state->elapsed = state->reached = -1.0f;
      } else if (home) {
        state->elapsed = state->reached = -1.0f;
        fire = true;
      }
    }
    device->SetWorkingDigital(static_cast<int32_t>(key), fire);
  }
}

KSUserInputSuppressor::KSUserInputSuppressor(KSKR::KSAllocator* allocator)
    : suppressed_(KSUID::kDetectorKeyCount, allocator), heldSuppressed_(KSUID::kDetectorKeyCount, allocator) {
  Reset();
}

void KSUserInputSuppressor::Reset() {
  suppressed_.Clear();
  heldSuppressed_.Clear();
}

template <class Policy>
void KSUserInputSuppressor::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>*,
                                KSUserInputTraits<Policy>* traits, float) {
  // Every key below was checked by the setting's setters.
  KSUID::DynamicBitset& working = device->GetWorkingData().GetDigital();
  uint32_t* suppressed = suppressed_.GetWords();
  uint32_t* held = heldSuppressed_.GetWords();
  uint32_t* words = working.GetWords();
  for (int32_t w = 0; w < KSUID::kDetectorKeyCount / 32; ++w) {
    // Keys suppressed in the last update that are still on are held down.
    held[w] = suppressed[w] & words[w];
    words[w] &= ~suppressed[w];
    suppressed[w] = 0;
  }
  const auto* setting = traits->template GetExtensionSetting<KSUserInputSuppressorSetting>(false);
  auto on = [&working](uint32_t k) { return k == SuppressorSettingInfo::kNoKey || working.Test(k); };
  for (const SuppressorSettingInfo& r : setting->GetRecords()) {
    if (!r.isSuppression) continue;
    const uint32_t trigger = r.keys[0];
    if (!working.Test(trigger)) continue;
    if (r.cancelTrigger && (working.Test(r.target) || heldSuppressed_.Test(r.target))) working.Set(trigger, false);
    working.Set(r.target, false);
    suppressed_.Set(r.target, true);
  }
  for (const SuppressorSettingInfo& r : setting->GetRecords()) {
    if (r.isSuppression) continue;
    if (on(r.keys[0]) && on(r.keys[1]) && on(r.keys[2])) working.Set(r.target, true);
  }
}

KS_INPUT_EXTENSION_RUN(KSUserInputPressDetector);
KS_INPUT_EXTENSION_RUN(KSUserInputHoldDetector);
KS_INPUT_EXTENSION_RUN(KSUserInputRepeatDetector);
KS_INPUT_EXTENSION_RUN(KSUserInputFillipDetector);
KS_INPUT_EXTENSION_RUN(KSUserInputSuppressor);

} // namespace KSUI

KS_INPUT_EXTENSION_CLASSES(KSUserInputPressDetector, KSUserInputPressDetectorSetting, pressDetectorNew);
KS_INPUT_EXTENSION_CLASSES(KSUserInputHoldDetector, KSUserInputHoldDetectorSetting, holdDetectorNew);
KS_INPUT_EXTENSION_CLASSES(KSUserInputRepeatDetector, KSUserInputRepeatDetectorSetting, repeatDetectorNew);
KS_INPUT_EXTENSION_CLASSES(KSUserInputFillipDetector, KSUserInputFillipDetectorSetting, fillipDetectorNew);
KS_INPUT_EXTENSION_CLASSES(KSUserInputSuppressor, KSUserInputSuppressorSetting, suppressorNew);
