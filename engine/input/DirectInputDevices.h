#pragma once
// What the engine's keyboard, mouse and pad share about device objects: how
// one is given up and the registration of the three device classes with the
// input manager's makers.
#include <cstdint>

#include "platform/pad/Pad.h"

namespace KSUID {

// Every device object a device drops goes back whole: unacquired, then
// released, so that reconnection attempts do not pile up live objects.
inline void DropDirectInputDevice(platform::pad::InputDevice*& device) {
  if (!device) return;
  device->Unacquire();
  device->Release();
  device = nullptr;
}

// Makes a fresh device object for a device's id under the manager's lock,
// dropping any earlier one, and keeps it only if `setUp` succeeds with it.
template <class Manager, class SetUp>
bool ConnectDirectInputDevice(Manager* manager, int32_t deviceId, platform::pad::InputDevice*& device, SetUp setUp) {
  manager->Lock();
  DropDirectInputDevice(device);
  device = manager->CreateDirectInputDevice(manager->GetDeviceGuid(deviceId));
  const bool ok = setUp();
  if (!ok) DropDirectInputDevice(device);
  manager->Unlock();
  return ok;
}

// Lets both policies' input managers make the engine's pads, keyboards and
// mice. Called once by whoever starts input; tests call it too.
void RegisterInputDeviceMakers();

} // namespace KSUID
