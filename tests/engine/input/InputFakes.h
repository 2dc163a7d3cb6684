#pragma once
// Fakes for the input-core tests: a device whose hardware is a few fields,
// and extensions that count their calls (one of them carries the recorder's
// type key until the recorder exists).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/input/KSUserInput.h"

template <class Policy> class FakeDevice : public KSUID::KSUserInputDeviceImpl<Policy> {
public:
  explicit FakeDevice(KSKR::KSAllocator* allocator) : KSUID::KSUserInputDeviceImpl<Policy>(allocator) {}

  int32_t status = 0;
  bool readOk = true;
  bool connectOk = false;
  int tryConnects = 0;
  int clears = 0;
  int reads = 0;
  // Written into the working data by each read: the hardware's state.
  int32_t digitalKey = -1;
  int32_t analogKey = -1;
  float analogValue = 0.0f;
  float raw[128] = {};
  bool rawDigital[256] = {};
  bool available = true;
  // Whether mapping runs read the raw keys from a snapshot (the whole-state
  // read here asks every hook).
  bool cheapRawState = false;
  int32_t modifiers = 0;
  int cooperativeRequests = 0;
  int32_t messageAnswer = 0;
  KSUID::KSUserInputDeviceOutputInterface* output = nullptr;

  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override { return status; }
  int32_t GetDeviceKind() override { return 0; }
  int32_t GetReservedIndex() override { return -1; }
  bool ReadState() override {
    ++reads;
    if (!readOk) return false;
    if (digitalKey >= 0) this->SetWorkingDigital(digitalKey, true);
    if (analogKey >= 0) this->MergeVirtualAnalog(analogKey, analogValue);
    return true;
  }
  float GetRawAnalog(int32_t key) override { return raw[key]; }
  bool IsAnalogKeyAvailable(int32_t) override { return available; }
  void SetRawAnalog(int32_t key, float value) override { raw[key] = value; }
  bool IsRawDigitalDown(int32_t key) override { return rawDigital[key]; }
  void SetRawDigital(int32_t key, bool down) override { rawDigital[key] = down; }
  bool IsRawStateCheap() override { return cheapRawState; }
  void ClearRawState() override {
    ++clears;
    for (float& r : raw)
      r = 0.0f;
  }
  bool TryConnect() override {
    ++tryConnects;
    if (connectOk) status = 0;
    return connectOk;
  }
  bool AreModifiersDown(int32_t mask) override { return (modifiers & mask) == mask; }
  void RequestCooperativeLevelUpdate() override { ++cooperativeRequests; }
  int32_t OnWindowMessage(platform::os::WindowHandle, uint32_t, uint64_t, int64_t) override { return messageAnswer; }
  KSUID::KSUserInputDeviceOutputInterface* QueryInterface(const void*) override { return output; }
};

// Counts its updates and applications; its type key is chosen per test.
class CountingExtension : public KSUID::UserInputExtension {
public:
  explicit CountingExtension(KSUID::UserInputTypeKey key) : key_(key) {}
  int updates = 0;
  int applies = 0;
  int resets = 0;
  KSUID::UserInputTypeKey GetTypeKey() const override { return key_; }
  void Reset() override { ++resets; }
  void Apply(MultiDevice*, KSUI::KSUserInputMapper<KSKR::KSMultiThreadingPolicy>*,
             KSUI::KSUserInputTraits<KSKR::KSMultiThreadingPolicy>*, float) override {
    ++applies;
  }
  void Apply(SingleDevice*, KSUI::KSUserInputMapper<KSKR::KSSingleThreadingPolicy>*,
             KSUI::KSUserInputTraits<KSKR::KSSingleThreadingPolicy>*, float) override {
    ++applies;
  }
  void Update(SingleDevice*, float) override { ++updates; }
  void Update(MultiDevice*, float) override { ++updates; }

private:
  KSUID::UserInputTypeKey key_;
};

// Places an extension in the device's allocator, which frees it.
template <class Policy>
CountingExtension* AddCounting(KSUID::KSUserInputDeviceImpl<Policy>& device, KSUID::UserInputTypeKey key) {
  void* block = KSAllocateFrom(sizeof(CountingExtension), 8, device.GetAllocator());
  auto* e = new (block) CountingExtension(key);
  device.AppendExtension(e);
  return e;
}

// Runs a check on the device inside its mapping steps: it carries the
// recorder's type key, which runs even without a mapper.
template <class Policy> class ProbeExtension : public KSUID::UserInputExtension {
public:
  using Check = std::function<void(KSUID::KSUserInputDeviceImpl<Policy>*)>;
  explicit ProbeExtension(Check check) : check_(std::move(check)) {}
  int runs = 0;
  KSUID::UserInputTypeKey GetTypeKey() const override {
    return KSUID::UserInputTypeKeyOf<KSUI::KSUserInputRecorder>::Get();
  }
  void Update(SingleDevice* device, float) override { Run(device); }
  void Update(MultiDevice* device, float) override { Run(device); }

private:
  template <class D> void Run(D* device) {
    if constexpr (std::is_same_v<D, KSUI::KSUserInputDevice<Policy>>) {
      ++runs;
      check_(static_cast<KSUID::KSUserInputDeviceImpl<Policy>*>(device));
    }
  }
  Check check_;
};

template <class Policy>
ProbeExtension<Policy>* AddProbe(KSUID::KSUserInputDeviceImpl<Policy>& device,
                                 typename ProbeExtension<Policy>::Check check) {
  void* block = KSAllocateFrom(sizeof(ProbeExtension<Policy>), 8, device.GetAllocator());
  auto* e = new (block) ProbeExtension<Policy>(std::move(check));
  device.AppendExtension(e);
  return e;
}

// The extensions' raw reads (from a snapshot or not) against the device's
// per-key hooks, bit for bit, over the snapshot's keys and analog keys past
// them (the fake device has no bounds checks of its own).
template <class Policy> void ExpectReadsMatchHooks(KSUID::KSUserInputDeviceImpl<Policy>* d, const char* where) {
  using RawState = typename KSUID::KSUserInputDeviceImpl<Policy>::RawState;
  for (int32_t key = 0; key < RawState::kAnalogKeys + 8; ++key) {
    const float read = d->ReadRawAnalog(key), hook = d->GetRawAnalog(key);
    EXPECT_EQ(std::memcmp(&read, &hook, sizeof read), 0) << where << " analog " << key << ": " << read << " " << hook;
    EXPECT_EQ(d->ReadAnalogKeyAvailable(key), d->IsAnalogKeyAvailable(key)) << where << " available " << key;
  }
  for (int32_t key = 0; key < RawState::kDigitalKeys; ++key)
    EXPECT_EQ(d->ReadRawDigital(key), d->IsRawDigitalDown(key)) << where << " digital " << key;
}

// A device's whole-state read against its per-key hooks, bit for bit.
template <class Policy> void ExpectRawStateMatchesHooks(KSUID::KSUserInputDeviceImpl<Policy>* d, const char* where) {
  using RawState = typename KSUID::KSUserInputDeviceImpl<Policy>::RawState;
  RawState state;
  std::memset(&state, 0xA5, sizeof state);
  d->ReadRawState(&state);
  for (int32_t key = 0; key < RawState::kAnalogKeys; ++key) {
    const float hook = d->GetRawAnalog(key);
    EXPECT_EQ(std::memcmp(&state.analog[key], &hook, sizeof hook), 0) << where << " analog " << key;
    EXPECT_EQ(RawState::Test(state.available, key), d->IsAnalogKeyAvailable(key)) << where << " available " << key;
  }
  for (int32_t key = 0; key < RawState::kDigitalKeys; ++key)
    EXPECT_EQ(RawState::Test(state.digital, key), d->IsRawDigitalDown(key)) << where << " digital " << key;
}

using Policies = testing::Types<KSKR::KSMultiThreadingPolicy, KSKR::KSSingleThreadingPolicy>;

inline bool AllZero(const KSUID::VirtualInputData& data) {
  for (float v : data.GetAnalog())
    if (v != 0.0f) return false;
  for (uint64_t i = 0; i < data.GetDigital().GetByteLength() / 4; ++i)
    if (data.GetDigital().GetWords()[i] != 0) return false;
  return true;
}
