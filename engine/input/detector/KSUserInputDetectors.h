#pragma once
// The detectors: extensions that rewrite virtual digital keys after the
// converters built them. Press turns a level into edge pulses, hold withholds
// a key until it has been held long enough, repeat turns a held key into a
// pulse train, flick fires when a stick leaves home, reaches a rule's zone and
// comes back in time, and the suppressor clears keys that others suppress and
// sets combination keys. Each keeps only per-key state; what it does to which
// key is in its setting, one record per key.
#include <cstdint>

#include "engine/input/DynamicBitset.h"
#include "engine/input/extension/UserInputExtensionBase.h"

namespace KSUID {

constexpr int32_t kDetectorKeyCount = 256;

// The setters index per-key state by these keys every frame.
void CheckDetectorKey(const char* what, int64_t key);

// Records in insertion order, at most one per key.
template <class Derived, class Extension, class Info>
class UserInputVKExtensionSetting : public UserInputExtensionSettingBase<Derived, Extension> {
public:
  explicit UserInputVKExtensionSetting(KSKR::KSAllocator* allocator) : allocator_(allocator), records_(allocator) {}
  int32_t GetRecordCount() const { return static_cast<int32_t>(records_.size()); }
  const Info& GetRecord(int32_t index) const { return records_[static_cast<size_t>(index)]; }
  const KSUT::KSVector<Info>& GetRecords() const { return records_; }

protected:
  // The first record the predicate accepts, or a new one at the end.
  template <class Match> Info& FindOrAppend(Match match, const Info& fresh) {
    for (Info& r : records_)
      if (match(r)) return r;
    return records_.emplace_back(fresh);
  }

  KSKR::KSAllocator* allocator_;
  KSUT::KSVector<Info> records_;
};

// One value per virtual digital key.
template <class T> class VirtualDigitalKeyInfo {
public:
  VirtualDigitalKeyInfo(KSKR::KSAllocator* allocator, T start) : values_(kDetectorKeyCount, T(), allocator) {
    Fill(start);
  }
  virtual ~VirtualDigitalKeyInfo() = default;
  void Fill(T value) {
    for (T& v : values_)
      v = value;
  }
  T& operator[](int32_t key) { return values_[static_cast<size_t>(key)]; }
  T operator[](int32_t key) const { return values_[static_cast<size_t>(key)]; }
  // For loops over keys the setters checked: one value per key 0 to 255.
  T* Data() { return values_.data(); }

private:
  KSUT::KSVector<T> values_;
};

struct PressDetectorSettingInfo {
  // Bit 0: pulse on the press edge; bit 1: on the release edge.
  uint32_t flags;
  int32_t key;
};

struct HoldDetectorSettingInfo {
  int32_t key;
  // Not above 0 (or NaN): inactive.
  float holdTime;
};

struct RepeatDetectorSettingInfo {
  // Not above 0 (or NaN): inactive.
  float interval;
  float firstDelay;
  int32_t key;
};

struct SuppressorSettingInfo {
  static constexpr uint32_t kNoKey = 0xFFFFFFFFu;
  uint32_t keys[3];
  uint32_t target;
  uint8_t isSuppression;
  uint8_t cancelTrigger;
};

} // namespace KSUID

namespace KSUI {

struct FillipDetectorSettingInfo {
  uint32_t key;
  float homeMin0, homeMax0;
  float homeMin1, homeMax1;
  float timeLimit;
};

class KSUserInputPressDetector;
class KSUserInputHoldDetector;
class KSUserInputRepeatDetector;
class KSUserInputFillipDetector;
class KSUserInputSuppressor;

class KSUserInputPressDetectorSetting
    : public KSUID::UserInputVKExtensionSetting<KSUserInputPressDetectorSetting, KSUserInputPressDetector,
                                                KSUID::PressDetectorSettingInfo> {
public:
  using UserInputVKExtensionSetting::UserInputVKExtensionSetting;
  void SetPress(int32_t key, bool on) { SetFlag(key, 1u, on); }
  void SetRelease(int32_t key, bool on) { SetFlag(key, 2u, on); }

private:
  void SetFlag(int32_t key, uint32_t bit, bool on);
};

class KSUserInputHoldDetectorSetting
    : public KSUID::UserInputVKExtensionSetting<KSUserInputHoldDetectorSetting, KSUserInputHoldDetector,
                                                KSUID::HoldDetectorSettingInfo> {
public:
  using UserInputVKExtensionSetting::UserInputVKExtensionSetting;
  void SetHoldTime(int32_t key, float holdTime);
};

class KSUserInputRepeatDetectorSetting
    : public KSUID::UserInputVKExtensionSetting<KSUserInputRepeatDetectorSetting, KSUserInputRepeatDetector,
                                                KSUID::RepeatDetectorSettingInfo> {
public:
  using UserInputVKExtensionSetting::UserInputVKExtensionSetting;
  void SetRepeat(int32_t key, float interval, float firstDelay);
};

class KSUserInputSuppressorSetting
    : public KSUID::UserInputVKExtensionSetting<KSUserInputSuppressorSetting, KSUserInputSuppressor,
                                                KSUID::SuppressorSettingInfo> {
public:
  using UserInputVKExtensionSetting::UserInputVKExtensionSetting;
  void AddCombination(uint32_t target, uint32_t key0, uint32_t key1);
  void AddCombination(uint32_t target, uint32_t key0, uint32_t key1, uint32_t key2);
  void AddSuppression(uint32_t trigger, uint32_t target, bool cancelTrigger);
  void AddExclusion(uint32_t a, uint32_t b, bool oneWay);

private:
  void Put(const KSUID::SuppressorSettingInfo& record);
};

class KSUserInputFillipDetectorSetting
    : public KSUID::UserInputVKExtensionSetting<KSUserInputFillipDetectorSetting, KSUserInputFillipDetector,
                                                FillipDetectorSettingInfo> {
public:
  using UserInputVKExtensionSetting::UserInputVKExtensionSetting;
  // Replaces the rule of the key, or appends one.
  void SetFlick(uint32_t key, float homeMin0, float homeMax0, float homeMin1, float homeMax1, float timeLimit);
};

class KSUserInputPressDetector : public KSUID::UserInputExtensionBase<KSUserInputPressDetector> {
public:
  // 0: on in the last update, 1: off, 2: no level seen yet.
  explicit KSUserInputPressDetector(KSKR::KSAllocator* allocator) : state_(allocator, 2) {}
  void Reset() override { state_.Fill(2); }
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);

private:
  KSUID::VirtualDigitalKeyInfo<int32_t> state_;
};

class KSUserInputHoldDetector : public KSUID::UserInputExtensionBase<KSUserInputHoldDetector> {
public:
  // -1: idle; otherwise the seconds held so far.
  explicit KSUserInputHoldDetector(KSKR::KSAllocator* allocator) : timers_(allocator, -1.0f) {}
  void Reset() override { timers_.Fill(-1.0f); }
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);

private:
  KSUID::VirtualDigitalKeyInfo<float> timers_;
};

class KSUserInputRepeatDetector : public KSUID::UserInputExtensionBase<KSUserInputRepeatDetector> {
public:
  // -1: idle; otherwise the seconds left until the next pulse.
  explicit KSUserInputRepeatDetector(KSKR::KSAllocator* allocator) : timers_(allocator, -1.0f) {}
  void Reset() override { timers_.Fill(-1.0f); }
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);

private:
  KSUID::VirtualDigitalKeyInfo<float> timers_;
};

class KSUserInputFillipDetector : public KSUID::UserInputExtensionBase<KSUserInputFillipDetector> {
public:
  struct FillipDetectorState {
    uint32_t key;
    float elapsed;
    float reached;
  };

  explicit KSUserInputFillipDetector(KSKR::KSAllocator* allocator) : states_(allocator) {}
  void Reset() override;
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);
  int32_t GetStateCount() const { return static_cast<int32_t>(states_.size()); }

private:
  KSUT::KSVector<FillipDetectorState> states_;
};

class KSUserInputSuppressor : public KSUID::UserInputExtensionBase<KSUserInputSuppressor> {
public:
  explicit KSUserInputSuppressor(KSKR::KSAllocator* allocator);
  void Reset() override;
  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);

private:
  KSUID::DynamicBitset suppressed_;
  KSUID::DynamicBitset heldSuppressed_;
};

} // namespace KSUI
