// Implements VirtualMultiDevice: several devices read and merged as one.
#include "engine/input/VirtualMultiDevice.h"

#include <cmath>
#include <cstring>

namespace KSUID {

template <class Policy> int32_t VirtualMultiDevice<Policy>::GetStatus() {
  for (Base* child : children_)
    if (child->GetStatus() != 0) return -1;
  return 0;
}

template <class Policy> void VirtualMultiDevice<Policy>::AddDevice(Interface* device) {
  // Every device of the system derives from the shared implementation.
  if (device) children_.push_back(static_cast<Base*>(device));
}

template <class Policy> void VirtualMultiDevice<Policy>::RemoveDevice(Interface* device) {
  if (!device) return;
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (*it == static_cast<Base*>(device)) {
      children_.erase(it);
      return;
    }
  }
}

template <class Policy>
int32_t VirtualMultiDevice<Policy>::OnWindowMessage(platform::os::WindowHandle window, uint32_t message,
                                                    uint64_t wparam, int64_t lparam) {
  int32_t result = 0;
  for (Base* child : children_)
    if (const int32_t r = child->OnWindowMessage(window, message, wparam, lparam); r != 0) result = r;
  return result;
}

template <class Policy> float VirtualMultiDevice<Policy>::GetRawAnalog(int32_t key) {
  for (Base* child : children_) {
    const float value = child->GetRawAnalog(key);
    if (std::fabs(value) > 0.0f) return value;
  }
  return 0.0f;
}

template <class Policy> bool VirtualMultiDevice<Policy>::IsAnalogKeyAvailable(int32_t key) {
  for (Base* child : children_)
    if (!child->IsAnalogKeyAvailable(key)) return false;
  return true;
}

template <class Policy> void VirtualMultiDevice<Policy>::SetRawAnalog(int32_t key, float value) {
  for (Base* child : children_)
    child->SetRawAnalog(key, value);
  if (this->IsRawSnapshotInUse() && RawState::AnalogInRange(key)) snapshot_.analog[key] = GetRawAnalog(key);
}

template <class Policy> bool VirtualMultiDevice<Policy>::IsRawDigitalDown(int32_t key) {
  for (Base* child : children_)
    if (child->IsRawDigitalDown(key)) return true;
  return false;
}

template <class Policy> void VirtualMultiDevice<Policy>::SetRawDigital(int32_t key, bool down) {
  for (Base* child : children_)
    child->SetRawDigital(key, down);
  // A child may keep several keys in one bit: all are read again.
  if (this->IsRawSnapshotInUse()) ReadRawState(&snapshot_);
}

template <class Policy> void VirtualMultiDevice<Policy>::ClearRawState() {
  for (Base* child : children_)
    child->ClearRawState();
  if (this->IsRawSnapshotInUse()) ReadRawState(&snapshot_);
}

// The merge of GetRawAnalog, IsAnalogKeyAvailable and IsRawDigitalDown over
// whole states: a key is down when a child has it down, available when
// every child has it, and its analog value is the first non-zero one.
template <class Policy> void VirtualMultiDevice<Policy>::ReadRawState(RawState* out) {
  std::memset(out->digital, 0, sizeof out->digital);
  std::memset(out->available, 0xFF, sizeof out->available);
  std::memset(out->analog, 0, sizeof out->analog);
  RawState child;
  for (Base* c : children_) {
    c->ReadRawState(&child);
    for (int32_t i = 0; i < RawState::kDigitalKeys / 32; ++i)
      out->digital[i] |= child.digital[i];
    for (int32_t i = 0; i < RawState::kAnalogKeys / 32; ++i)
      out->available[i] &= child.available[i];
    // A key keeps the first value that passed (never a zero); until then it
    // holds +0, the answer when none passes.
    for (int32_t key = 0; key < RawState::kAnalogKeys; ++key) {
      const float mine = out->analog[key];
      const float theirs = child.analog[key];
      out->analog[key] = std::fabs(mine) > 0.0f ? mine : (std::fabs(theirs) > 0.0f ? theirs : 0.0f);
    }
  }
}

template <class Policy> bool VirtualMultiDevice<Policy>::AreModifiersDown(int32_t mask) {
  for (Base* child : children_)
    if (child->AreModifiersDown(mask)) return true;
  return false;
}

template <class Policy> bool VirtualMultiDevice<Policy>::IsAnyModifierDown(int32_t mask) {
  for (Base* child : children_)
    if (child->IsAnyModifierDown(mask)) return true;
  return false;
}

template <class Policy>
KSUserInputDeviceOutputInterface* VirtualMultiDevice<Policy>::QueryInterface(const void* typeKey) {
  for (Base* child : children_)
    if (KSUserInputDeviceOutputInterface* found = child->QueryInterface(typeKey)) return found;
  return nullptr;
}

template <class Policy> bool VirtualMultiDevice<Policy>::Update(float dt) {
  this->lock_.Lock(KSKR::KS_INFINITE);
  for (Base* child : children_)
    child->Lock();
  // The device lock is re-entrant for its owner: LockMapping takes it a
  // second time and UnlockMapping gives that back.
  const bool held = this->LockMapping();
  bool anyRead = false;
  for (Base* child : children_) {
    child->PreUpdate();
    child->SetElapsed(child->GetElapsed() + dt);
    if (child->GetStatus() != 0) {
      if (!(child->GetElapsed() > child->GetReconnectInterval())) {
        child->ResetRawState();
        continue;
      }
      child->SetElapsed(0.0f);
      if (!child->TryConnect()) {
        child->ResetRawState();
        continue;
      }
    }
    if (child->ReadState())
      anyRead = true;
    else
      child->ResetRawState();
  }
  this->ClearWorkingData();
  if (anyRead) {
    ReadRawState(&snapshot_);
    this->UseRawSnapshot(&snapshot_);
    this->RunMappingSteps(dt);
    this->UseRawSnapshot(nullptr);
  } else
    this->ResetRawState();
  this->Publish();
  this->UnlockMapping(held);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    (*it)->Unlock();
  this->lock_.Unlock();
  return anyRead;
}

template class VirtualMultiDevice<KSKR::KSMultiThreadingPolicy>;
template class VirtualMultiDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
