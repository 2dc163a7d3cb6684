#pragma once
// Two devices beside the hardware ones: the virtual multi-device, which reads
// several devices (the game's pad, mouse and keyboard) in its own update and
// answers raw key queries from their merged state, and the dummy device,
// which is never connected (the input manager's stand-by device).
#include "engine/input/KSUserInputDevice.h"

namespace KSUID {

// Does not own its children. Its update holds its own lock, then every
// child's in list order, then its mapper's and traits'. A child's analog
// write changes the key it names and no other.
template <class Policy> class VirtualMultiDevice : public KSUserInputDeviceImpl<Policy> {
  using Base = KSUserInputDeviceImpl<Policy>;
  using Interface = KSUI::KSUserInputDevice<Policy>;

public:
  using RawState = typename KSUserInputDeviceImpl<Policy>::RawState;
  explicit VirtualMultiDevice(KSKR::KSAllocator* allocator) : Base(allocator), children_(allocator) {}

  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override;
  int32_t GetDeviceKind() override { return -1; }
  int32_t GetReservedIndex() override { return -1; }
  bool Update(float dt) override;
  // Null is ignored; the same device may be added twice.
  void AddDevice(Interface* device) override;
  // Removes the first occurrence.
  void RemoveDevice(Interface* device) override;
  int32_t OnWindowMessage(platform::os::WindowHandle window, uint32_t message, uint64_t wparam,
                          int64_t lparam) override;

  bool ReadState() override { return false; }
  bool TryConnect() override { return false; }
  float GetRawAnalog(int32_t key) override;
  bool IsAnalogKeyAvailable(int32_t key) override;
  void SetRawAnalog(int32_t key, float value) override;
  bool IsRawDigitalDown(int32_t key) override;
  void SetRawDigital(int32_t key, bool down) override;
  void ClearRawState() override;
  void ReadRawState(RawState* out) override;
  bool AreModifiersDown(int32_t mask) override;
  bool IsAnyModifierDown(int32_t mask) override;
  KSUserInputDeviceOutputInterface* QueryInterface(const void* typeKey) override;

  int32_t GetChildCount() const { return static_cast<int32_t>(children_.size()); }

private:
  KSUT::KSVector<Base*> children_;
  // The children's merged raw state, in use while the mapping steps run:
  // every child is locked then, and its raw state changes only through this
  // device's writes, which bring the snapshot up to date.
  RawState snapshot_;
};

template <class Policy> class DummyDevice final : public KSUserInputDeviceImpl<Policy> {
public:
  explicit DummyDevice(KSKR::KSAllocator* allocator) : KSUserInputDeviceImpl<Policy>(allocator) {}
  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override { return -2; }
  int32_t GetDeviceKind() override { return -1; }
  int32_t GetReservedIndex() override { return -1; }
  bool ReadState() override { return false; }
  bool TryConnect() override { return false; }
  float GetRawAnalog(int32_t) override { return 0.0f; }
  bool IsAnalogKeyAvailable(int32_t) override { return true; }
  void SetRawAnalog(int32_t, float) override {}
  bool IsRawDigitalDown(int32_t) override { return false; }
  void SetRawDigital(int32_t, bool) override {}
  void ClearRawState() override {}
};

extern template class VirtualMultiDevice<KSKR::KSMultiThreadingPolicy>;
extern template class VirtualMultiDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
