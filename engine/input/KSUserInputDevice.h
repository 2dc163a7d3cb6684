#pragma once
// The input device base: the public interface every device of the engine
// answers (KSUI::KSUserInputDevice) and the shared implementation
// (KSUID::KSUserInputDeviceImpl) that owns the virtual input data, the
// extension chain, the mapper slots, the reconnection pacing and the
// per-frame Update. Concrete devices supply the raw readings through the
// hooks of slots 27 to 40.
//
// Threads: Update, the traits and mapper setters and the mapper-slot
// operations run under the device lock (multi-threading policy: a light
// mutex; single: a dummy). Readers of the published keys take no lock: the
// published words and values are stored and loaded one by one atomically,
// so a reader sees each key whole, possibly from two neighbouring frames.
#include <atomic>
#include <cstdint>

#include "engine/input/UserInputExtension.h"
#include "engine/input/UserInputMapperSlot.h"
#include "engine/input/VirtualInputData.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSVector.h"
#include "platform/os/window/WindowTypes.h"

namespace KSUID {
class KSUserInputDeviceOutputInterface;
template <class Policy> class KSUserInputDeviceImpl;
} // namespace KSUID

namespace KSUI {

struct KSUserInputTouchPoint {
  int32_t id;
  float x;
  float y;
};

template <class Policy> class KSUserInputDevice {
public:
  using DigitalHook = bool (*)(int32_t key, bool* handled);
  using AnalogHook = float (*)(int32_t key, bool* handled);

  explicit KSUserInputDevice(KSKR::KSAllocator* allocator);
  virtual ~KSUserInputDevice();
  KSUserInputDevice(const KSUserInputDevice&) = delete;
  KSUserInputDevice& operator=(const KSUserInputDevice&) = delete;

  virtual int32_t GetReservedId() = 0;
  // 0: connected and readable.
  virtual int32_t GetStatus() = 0;
  // 0 pad, 1 keyboard, 2 mouse, -1 virtual and dummy.
  virtual int32_t GetDeviceKind() = 0;
  virtual int32_t GetReservedIndex() = 0;
  virtual void SetTraits(KSUserInputTraits<Policy>* traits) = 0;
  virtual void SetMapper(KSUserInputMapper<Policy>* mapper) = 0;
  virtual bool Update(float dt) = 0;
  virtual bool IsReservedStateA() = 0;
  virtual bool IsReservedStateB() = 0;
  virtual void ResetRawState() = 0;
  virtual void RemoveAllExtensions() = 0;
  virtual void PushMapperSet(int32_t slotIndex, KSUserInputMapperSet<Policy>* mapperSet, bool resetTop) = 0;
  virtual bool PopMapperSet(int32_t slotIndex, KSUserInputMapperSet<Policy>* mapperSet) = 0;
  virtual void SuspendMapperSlot(int32_t slotIndex, bool resetTop) = 0;
  virtual void ResumeMapperSlot(int32_t slotIndex) = 0;
  virtual void SetReconnectInterval(float seconds) = 0;
  virtual bool ResetOrientation() = 0;
  virtual bool SetAngularVelocityDeadband(bool enable) = 0;
  virtual bool SetTiltCorrection(bool enable) = 0;
  virtual void GetTouchPoints(KSUserInputTouchPoint* points, int32_t count) = 0;
  virtual int32_t GetMaxTouchPoints() = 0;
  virtual void SetStickDeadZoneEnabled(bool enable) = 0;
  virtual bool GetStickDeadZones(float* out) = 0;
  virtual void AddDevice(KSUserInputDevice* device) = 0;
  virtual void RemoveDevice(KSUserInputDevice* device) = 0;
  virtual int32_t OnWindowMessage(platform::os::WindowHandle window, uint32_t message, uint64_t wparam,
                                  int64_t lparam) = 0;

  // Published reads, hook first. Keys outside 0 to 127 (analog) or 0 to 255
  // (digital) answer 0 or false.
  float GetVirtualAnalog(int32_t key) const;
  bool IsVirtualDigitalDown(int32_t key) const;
  void SetMaskHookedDigital(bool mask) { maskHookedDigital_.store(mask, std::memory_order_relaxed); }
  void SetDigitalHook(DigitalHook hook) { digitalHook_.store(hook, std::memory_order_release); }
  void SetAnalogHook(AnalogHook hook) { analogHook_.store(hook, std::memory_order_release); }

  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  // Whole-state access for the owner thread (recording, tests); concurrent
  // readers use the per-key reads above.
  const KSUID::VirtualInputData& GetPublishedData() const { return published_; }
  int32_t GetExtensionCount() const { return static_cast<int32_t>(extensions_.size()); }
  KSUID::UserInputExtension* GetExtension(int32_t index) const { return extensions_[static_cast<size_t>(index)]; }
  // Takes ownership: the extension must come from this device's allocator.
  void AppendExtension(KSUID::UserInputExtension* extension) { extensions_.push_back(extension); }

protected:
  KSKR::KSAllocator* allocator_;
  KSUID::VirtualInputData published_;
  KSUT::KSVector<KSUID::UserInputExtension*> extensions_;
  std::atomic<bool> maskHookedDigital_{false};
  std::atomic<DigitalHook> digitalHook_{nullptr};
  std::atomic<AnalogHook> analogHook_{nullptr};
};

} // namespace KSUI

namespace KSUID {

// Stops the program: a working-data setter was given a key outside its range.
[[noreturn]] void WorkingKeyOutOfRange(const char* what, int32_t key);

template <class Policy> class KSUserInputDeviceImpl : public KSUI::KSUserInputDevice<Policy> {
  using Base = KSUI::KSUserInputDevice<Policy>;

public:
  static constexpr bool kMulti = std::is_same_v<Policy, KSKR::KSMultiThreadingPolicy>;

  explicit KSUserInputDeviceImpl(KSKR::KSAllocator* allocator);
  ~KSUserInputDeviceImpl() override;

  void SetTraits(KSUI::KSUserInputTraits<Policy>* traits) override;
  void SetMapper(KSUI::KSUserInputMapper<Policy>* mapper) override;
  bool Update(float dt) override;
  bool IsReservedStateA() override { return false; }
  bool IsReservedStateB() override { return false; }
  void ResetRawState() override { ClearRawState(); }
  void RemoveAllExtensions() override;
  void PushMapperSet(int32_t slotIndex, KSUI::KSUserInputMapperSet<Policy>* mapperSet, bool resetTop) override;
  bool PopMapperSet(int32_t slotIndex, KSUI::KSUserInputMapperSet<Policy>* mapperSet) override;
  void SuspendMapperSlot(int32_t slotIndex, bool resetTop) override;
  void ResumeMapperSlot(int32_t slotIndex) override;
  void SetReconnectInterval(float seconds) override { reconnectInterval_ = seconds; }
  bool ResetOrientation() override { return true; }
  bool SetAngularVelocityDeadband(bool) override { return true; }
  bool SetTiltCorrection(bool) override { return true; }
  void GetTouchPoints(KSUI::KSUserInputTouchPoint* points, int32_t count) override;
  int32_t GetMaxTouchPoints() override { return 0; }
  void SetStickDeadZoneEnabled(bool) override {}
  bool GetStickDeadZones(float*) override { return false; }
  void AddDevice(Base*) override {}
  void RemoveDevice(Base*) override {}
  int32_t OnWindowMessage(platform::os::WindowHandle, uint32_t, uint64_t, int64_t) override { return 0; }

  // --- hooks of concrete devices ---
  virtual bool ReadState() = 0;
  virtual float GetRawAnalog(int32_t key) = 0;
  virtual bool IsAnalogKeyAvailable(int32_t key) = 0;
  virtual void SetRawAnalog(int32_t key, float value) = 0;
  virtual bool IsRawDigitalDown(int32_t key) = 0;
  virtual void SetRawDigital(int32_t key, bool down) = 0;
  virtual void ClearRawState() = 0;
  virtual bool TryConnect() = 0;
  virtual void PreUpdate() {}
  virtual void PostUpdate() {}
  virtual bool AreModifiersDown(int32_t mask) { return mask == 0; }
  virtual bool IsAnyModifierDown(int32_t) { return false; }
  // Asked with an output interface's runtime class (a KSRF::KSRuntimeClass);
  // null when the device has no such output.
  virtual KSUserInputDeviceOutputInterface* QueryInterface(const void* /*runtimeClass*/) { return nullptr; }
  virtual void RequestCooperativeLevelUpdate() {}

  // --- raw reads of the extensions: the hooks' answers, from the snapshot
  // while the device keeps one. An extension's run takes one reader, so the
  // question whether there is a snapshot is asked once, not per rule; the
  // snapshot stays for the whole run. ---

  // The raw keys of the low ranges at once, each as its hook answers it:
  // all the keys the engine's devices deliver.
  struct RawState {
    static constexpr int32_t kAnalogKeys = 32;
    static constexpr int32_t kDigitalKeys = 256;
    static bool AnalogInRange(int32_t key) { return static_cast<uint32_t>(key) < static_cast<uint32_t>(kAnalogKeys); }
    static bool DigitalInRange(int32_t key) { return static_cast<uint32_t>(key) < static_cast<uint32_t>(kDigitalKeys); }
    static bool Test(const uint32_t* words, int32_t key) { return ((words[key >> 5] >> (key & 31)) & 1u) != 0; }
    static void Put(uint32_t* words, int32_t key, bool on) {
      const uint32_t bit = 1u << (key & 31);
      words[key >> 5] = on ? (words[key >> 5] | bit) : (words[key >> 5] & ~bit);
    }

    uint32_t digital[kDigitalKeys / 32];
    uint32_t available[kAnalogKeys / 32];
    float analog[kAnalogKeys];
  };
  // Asks every hook; devices whose state is plain arrays answer faster.
  virtual void ReadRawState(RawState* out);
  // True when ReadRawState costs about as much as copying the arrays: then a
  // mapping run reads the raw keys from one snapshot taken at its start
  // rather than through a hook call per rule.
  virtual bool IsRawStateCheap() { return false; }

  // For its lifetime, the raw reads of the extensions answer from a snapshot
  // taken at its start, when the device keeps none yet and its whole state
  // reads cheaply. Raw writes of extensions go through WriteRawAnalog, which
  // keeps that snapshot equal to the hooks.
  class RawSnapshotScope {
  public:
    explicit RawSnapshotScope(KSUserInputDeviceImpl* device)
        : device_(!device->rawSnapshot_ && device->IsRawStateCheap() ? device : nullptr) {
      if (!device_) return;
      device_->ReadRawState(&device_->ownSnapshot_);
      device_->rawSnapshot_ = &device_->ownSnapshot_;
    }
    ~RawSnapshotScope() {
      if (device_) device_->rawSnapshot_ = nullptr;
    }
    RawSnapshotScope(const RawSnapshotScope&) = delete;
    RawSnapshotScope& operator=(const RawSnapshotScope&) = delete;

  private:
    KSUserInputDeviceImpl* device_;
  };
  // SetRawAnalog for extensions. A device may keep a key in a form that
  // changes what other keys answer, so the whole snapshot is read again.
  void WriteRawAnalog(int32_t key, float value) {
    SetRawAnalog(key, value);
    if (rawSnapshot_ == &ownSnapshot_) ReadRawState(&ownSnapshot_);
  }

  class RawReader {
  public:
    explicit RawReader(KSUserInputDeviceImpl* device) : device_(device), snapshot_(device->rawSnapshot_) {}
    float Analog(int32_t key) const {
      return snapshot_ && RawState::AnalogInRange(key) ? snapshot_->analog[key] : device_->GetRawAnalog(key);
    }
    bool AnalogAvailable(int32_t key) const {
      return snapshot_ && RawState::AnalogInRange(key) ? RawState::Test(snapshot_->available, key)
                                                       : device_->IsAnalogKeyAvailable(key);
    }
    bool Digital(int32_t key) const {
      return snapshot_ && RawState::DigitalInRange(key) ? RawState::Test(snapshot_->digital, key)
                                                        : device_->IsRawDigitalDown(key);
    }
    // The digital keys 0 to 255 at once; null without a snapshot.
    const uint32_t* DigitalWords() const { return snapshot_ ? snapshot_->digital : nullptr; }

  private:
    KSUserInputDeviceImpl* device_;
    const RawState* snapshot_;
  };
  RawReader GetRawReader() { return RawReader(this); }
  float ReadRawAnalog(int32_t key) { return GetRawReader().Analog(key); }
  bool ReadAnalogKeyAvailable(int32_t key) { return GetRawReader().AnalogAvailable(key); }
  bool ReadRawDigital(int32_t key) { return GetRawReader().Digital(key); }

  // --- working data (under the device lock); keys out of range stop the
  // program in setters and answer 0 or false in reads. Defined here: the
  // converters and detectors call them once per rule every frame. ---
  void MergeVirtualAnalog(int32_t key, float value) {
    CheckAnalogKey(key);
    TouchHalves(key);
    float* p = positive_.data() + key;
    float* n = negative_.data() + key;
    float* working = working_->GetAnalog().data() + key;
    if (value >= 0.0f && value > *p) {
      *p = value;
      *working = *n + value;
    } else if (value < 0.0f && value < *n) {
      *n = value;
      *working = value + *p;
    } else {
      *working = *n + *p;
    }
  }
  void SetVirtualAnalogPositive(int32_t key, float value) {
    CheckAnalogKey(key);
    TouchHalves(key);
    positive_.data()[key] = value;
    working_->GetAnalog().data()[key] = value + negative_.data()[key];
  }
  void SetVirtualAnalogNegative(int32_t key, float value) {
    CheckAnalogKey(key);
    TouchHalves(key);
    negative_.data()[key] = value;
    working_->GetAnalog().data()[key] = value + positive_.data()[key];
  }
  float GetVirtualAnalogPositive(int32_t key) const { return AnalogKeyInRange(key) ? positive_.data()[key] : 0.0f; }
  float GetVirtualAnalogNegative(int32_t key) const { return AnalogKeyInRange(key) ? negative_.data()[key] : 0.0f; }
  float GetWorkingAnalog(int32_t key) const { return AnalogKeyInRange(key) ? working_->GetAnalog().data()[key] : 0.0f; }
  void SetWorkingAnalog(int32_t key, float value) {
    CheckAnalogKey(key);
    working_->GetAnalog().data()[key] = value;
  }
  bool IsWorkingDigitalOn(int32_t key) const {
    return DigitalKeyInRange(key) && working_->GetDigital().Test(static_cast<uint32_t>(key));
  }
  void SetWorkingDigital(int32_t key, bool on) {
    CheckDigitalKey(key);
    working_->GetDigital().Set(static_cast<uint32_t>(key), on);
  }
  void ClearWorkingData();

  float GetElapsed() const { return elapsed_; }
  void SetElapsed(float seconds) { elapsed_ = seconds; }
  float GetReconnectInterval() const { return reconnectInterval_; }
  KSUI::KSUserInputTraits<Policy>* GetTraits() const { return traits_; }
  KSUI::KSUserInputMapper<Policy>* GetMapper() const { return mapper_; }
  VirtualInputData& GetWorkingData() { return *working_; }
  void Lock() { lock_.Lock(KSKR::KS_INFINITE); }
  void Unlock() { lock_.Unlock(); }
  // Created on first use; the list grows with empty places up to the index.
  UserInputMapperSlot<Policy>* GetMapperSlot(int32_t slotIndex);
  int32_t GetMapperSlotCount() const { return static_cast<int32_t>(slots_.size()); }
  // Empty places stay null.
  UserInputMapperSlot<Policy>* PeekMapperSlot(int32_t slotIndex) const {
    return slotIndex >= 0 && slotIndex < GetMapperSlotCount() ? slots_[static_cast<size_t>(slotIndex)] : nullptr;
  }

protected:
  // While set, the extensions' raw reads answer from this snapshot, which
  // the device must keep equal to its hooks' answers (a device whose hooks
  // cost more than an array index: the multi-device asks each child).
  void UseRawSnapshot(const RawState* snapshot) { rawSnapshot_ = snapshot; }
  bool IsRawSnapshotInUse() const { return rawSnapshot_ != nullptr; }

  // The steps of Update after a successful read, shared with the virtual
  // multi-device: mapper slots, the extension chain, recorder and player.
  void RunMappingSteps(float dt);
  // Copies the working data into the published data.
  void Publish();
  // Device lock, then the mapper's and the traits' when both are set.
  bool LockMapping();
  void UnlockMapping(bool held);

  typename Policy::SyncObject lock_;
  float elapsed_ = 0.0f;
  float reconnectInterval_ = 1.0f;

private:
  static bool AnalogKeyInRange(int32_t key) {
    return static_cast<uint32_t>(key) < static_cast<uint32_t>(kVirtualAnalogKeyCount);
  }
  static bool DigitalKeyInRange(int32_t key) {
    return static_cast<uint32_t>(key) < static_cast<uint32_t>(kVirtualDigitalKeyCount);
  }
  static void CheckAnalogKey(int32_t key) {
    if (!AnalogKeyInRange(key)) WorkingKeyOutOfRange("analog", key);
  }
  static void CheckDigitalKey(int32_t key) {
    if (!DigitalKeyInRange(key)) WorkingKeyOutOfRange("digital", key);
  }
  void TouchHalves(int32_t key) {
    if (key < halvesLow_) halvesLow_ = key;
    if (key > halvesHigh_) halvesHigh_ = key;
  }

  const RawState* rawSnapshot_ = nullptr;
  // Filled by a RawSnapshotScope.
  RawState ownSnapshot_{};
  VirtualAnalogKeyInfo<float> positive_;
  VirtualAnalogKeyInfo<float> negative_;
  // The range of keys whose halves may be non-zero; empty when low > high.
  int32_t halvesLow_ = 0;
  int32_t halvesHigh_ = kVirtualAnalogKeyCount - 1;
  KSUT::KSVector<UserInputMapperSlot<Policy>*> slots_;
  // Multi-threading policy only: written during Update, published at its end.
  VirtualInputData* ownWorking_ = nullptr;
  VirtualInputData* working_;
  KSUI::KSUserInputTraits<Policy>* traits_ = nullptr;
  KSUI::KSUserInputMapper<Policy>* mapper_ = nullptr;
};

// The runtime-class names of the five extensions every device runs first,
// in their order. Classes not registered in this program are skipped.
extern const char* const kDefaultDeviceExtensions[5];

extern template class KSUserInputDeviceImpl<KSKR::KSMultiThreadingPolicy>;
extern template class KSUserInputDeviceImpl<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID

namespace KSUI {
extern template class KSUserInputDevice<KSKR::KSMultiThreadingPolicy>;
extern template class KSUserInputDevice<KSKR::KSSingleThreadingPolicy>;
} // namespace KSUI
