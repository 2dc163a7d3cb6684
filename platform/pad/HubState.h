#pragma once
// The hub's private state, shared by its device objects, its control calls
// and its tape. Everything here is guarded by Hub::lock.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pad/Pad.h"

namespace platform::pad::detail {

struct Controller {
  Guid instance;
  Guid product;
  std::string name;
  ControllerDesc desc;
  int32_t slot = -1; // the pad slot it shows, or -1
  bool plugged = true;
  int32_t axes[6] = {32767, 32767, 32767, 32767, 32767, 32767};
  bool buttons[32] = {};
  uint32_t pov = 0xFFFFFFFFu;
  uint32_t deadZone[6] = {};
  uint32_t saturation[6] = {10000, 10000, 10000, 10000, 10000, 10000};
  std::vector<EffectRecord> effects;
  Result injected = kOk;
  bool failCreation = false;
};

class DeviceObject;

struct Hub {
  std::mutex lock;
  bool slotConnected[kPadSlotCount] = {};
  PadSlotState slots[kPadSlotCount];
  uint16_t motors[kPadSlotCount][2] = {};
  std::vector<std::unique_ptr<Controller>> controllers;
  uint32_t nextSerial = 0;
  bool keyDown[256] = {};
  bool keyPressed[256] = {};
  KeyEventFilter keyFilter = nullptr;
  void* keyFilterContext = nullptr;
  uint32_t systemKeyUps[256] = {};
  bool imeUiHidden = false;
  bool mouseButtons[8] = {};
  Result keyboardInjected = kOk;
  Result mouseInjected = kOk;
  bool keyboardFailCreation = false;
  bool mouseFailCreation = false;
  bool focused = true;
  os::WindowHandle savedForeground = nullptr;
  bool failNextSystem = false;
  struct StepFailure {
    Guid device;
    uint32_t steps = 0; // bit per DeviceStep
  };
  std::vector<StepFailure> stepFailures;
  std::vector<DeviceObject*> objects;
  uint32_t liveSystems = 0;
  uint32_t liveEffects = 0;
};

Hub& GetHub();
Controller* FindControllerLocked(Hub& hub, const Guid& instance);
bool StepFailsLocked(const Hub& hub, const Guid& device, DeviceStep step);
Controller* FindControllerByNameLocked(Hub& hub, const std::string& name);
// Mirrors a pad slot's state into its controller's axes and buttons.
void SyncSlotController(Hub& hub, uint32_t slot);
void BroadcastMouseLocked(Hub& hub, int32_t dx, int32_t dy, int32_t dz);
void FocusChangedLocked(Hub& hub);
void UnpluggedLocked(Hub& hub, const Guid& instance);
// Leaves every device object, for the reset.
void ForgetObjectsLocked(Hub& hub);
[[noreturn]] void ContractViolation(const char* what);

// The tape's per-tick step, run by the hub's frame-tick subscription.
void RunTapeTick();
void ResetTape();

} // namespace platform::pad::detail
