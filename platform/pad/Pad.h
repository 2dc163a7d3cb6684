#pragma once
// The pad stand-in: one hub that owns every input device of the process and
// shows it consistently through four views: the pad slots (state and motor
// speeds of up to four pads), the device objects (system keyboard, system
// mouse and game controllers, each opened through an input system), the
// raw-input device list and the "Win32_PNPEntity" instances of the
// system-information stand-in. Keyboard and mouse have one model each: the
// key table turns a virtual key into its scan code, so the device-object
// keyboard state and the asynchronous key state never disagree.
//
// Input arrives through the control interface (tests) or a text tape played
// at the platform frame tick (the program). Nothing happens on its own: the
// same inputs give the same states every run.
//
// Threads: every call may come from any thread; one lock guards the hub, and
// no lock is held while a callback runs. Contracts a real input layer
// enforces are enforced here (reads before acquire, acquire before a data
// format, exclusive levels without a window, releasing below zero), and
// objects left alive are counted for teardown checks.
#include <cstdint>

#include "platform/os/window/WindowTypes.h"
#include "platform/pad/PadTypes.h"

namespace platform::pad {

// --- pad slots (XInputGetState, XInputSetState) ---

// kPadSlotSuccess with the state, kPadSlotNotConnected for an empty slot,
// kPadSlotBadArguments for a slot past 3 or a null state.
uint32_t GetPadSlotState(uint32_t slot, PadSlotState* state);
uint32_t SetPadSlotVibration(uint32_t slot, uint16_t leftMotor, uint16_t rightMotor);
// The last motor speeds sent to the slot (0, 0 before any); false past 3.
bool GetPadSlotMotorSpeeds(uint32_t slot, uint16_t* leftMotor, uint16_t* rightMotor);

// --- device objects (DirectInput8Create, IDirectInput8, IDirectInputDevice8, IDirectInputEffect) ---

class InputEffect {
public:
  virtual Result SetParameters(const EffectDesc& desc, uint32_t flags) = 0;
  virtual Result Start(uint32_t iterations, uint32_t flags) = 0;
  virtual Result Stop() = 0;
  virtual Result Unload() = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  virtual ~InputEffect() = default;
};

using ObjectCallback = bool (*)(const ObjectInstance& object, void* context); // false stops
using DeviceCallback = bool (*)(const DeviceInstance& device, void* context); // false stops

class InputDevice {
public:
  virtual Result GetCapabilities(DeviceCaps* caps) = 0;
  virtual Result GetDeviceInfo(DeviceInstance* info) = 0;
  virtual Result SetDataFormat(DataFormat format) = 0;
  // Exclusive levels need a live window; exactly one of exclusive and
  // non-exclusive, one of foreground and background.
  virtual Result SetCooperativeLevel(os::WindowHandle window, uint32_t flags) = 0;
  // kFalse when already acquired.
  virtual Result Acquire() = 0;
  // kFalse when not acquired.
  virtual Result Unacquire() = 0;
  virtual Result Poll() = 0;
  // Size must match the data format (256, 20 or 80 bytes).
  virtual Result GetDeviceState(uint32_t size, void* state) = 0;
  // Axis range of one object (by its type word) or of all axes (type 0);
  // readings are scaled into it. Not while acquired.
  virtual Result SetAxisRange(uint32_t objectType, int32_t minimum, int32_t maximum) = 0;
  virtual Result GetAxisRange(uint32_t objectType, int32_t* minimum, int32_t* maximum) = 0;
  // Dead zone and saturation (0 to 10000) of one absolute axis, kept with
  // the controller; readings here have neither. Not while acquired.
  virtual Result SetAxisDeadZone(uint32_t objectType, uint32_t deadZone, uint32_t saturation) = 0;
  // Axis mode of the whole device; only a mouse has one, and it reports
  // relative counts in either mode. Not while acquired.
  virtual Result SetRelativeAxisMode(bool relative) = 0;
  // Objects of the kinds in `typeMask` (kObjAll: every one), in offset order.
  virtual Result EnumObjects(ObjectCallback callback, void* context, uint32_t typeMask) = 0;
  // Only the constant-force effect, only on a force-feedback device.
  virtual Result CreateEffect(const Guid& effect, const EffectDesc& desc, InputEffect** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  virtual ~InputDevice() = default;
};

class InputSystem {
public:
  // Attached devices of the class, keyboard and mouse first, then the
  // controllers in plug order (pad slots among them). With
  // kEnumForceFeedback only force-feedback controllers are listed.
  virtual Result EnumDevices(DeviceClass deviceClass, DeviceCallback callback, void* context, uint32_t flags = 0) = 0;
  // kOk while the device is attached, kFalse once it is not (or never was).
  virtual Result GetDeviceStatus(const Guid& instance) = 0;
  // kErrDeviceNotRegistered for an identity no attached device has.
  virtual Result CreateDevice(const Guid& instance, InputDevice** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  virtual ~InputSystem() = default;
};

Result CreateInputSystem(InputSystem** out);

// --- asynchronous key state (GetAsyncKeyState) ---

// Bit 15: down now; bit 0: pressed since the last read by any caller (the
// read clears it). 0 for keys past 255.
int16_t GetAsyncKeyState(int32_t virtualKey);

// --- low-level keyboard hook (SetWindowsHookEx WH_KEYBOARD_LL) ---
// The filter sees every key event of the keyboard model (a side-neutral key
// already turned into its left key) before the model takes it, outside the
// hub's lock; true swallows the event: the model and the system never see
// it. One filter for the process; null removes it. Resetting the hub keeps
// it (its installer owns it).
using KeyEventFilter = bool (*)(uint32_t virtualKey, bool down, void* context);
void SetKeyEventFilter(KeyEventFilter filter, void* context);
// Key releases that reached the system (not swallowed), per key.
uint32_t SystemKeyUpCount(uint32_t virtualKey);
// SPI_SETSHOWIMEUI off: desktop-wide, only recorded here.
void HideImeUi();
bool IsImeUiHidden();

// --- key table (MapVirtualKey) ---

struct KeyTableEntry {
  uint16_t scanCode; // bit 8: the extended prefix
  uint8_t virtualKey;
  const char* name; // the tape's name of the key
};
// The table, in virtual-key order; *count receives its length.
const KeyTableEntry* GetKeyTable(uint32_t* count);
// 0 for an unknown key.
uint16_t ScanCodeOfVirtualKey(uint32_t virtualKey);
uint32_t VirtualKeyOfScanCode(uint16_t scanCode);
// The keyboard state index of a scan code: low 7 bits, 0x80 when extended.
constexpr uint8_t KeyboardIndex(uint16_t scanCode) {
  return static_cast<uint8_t>((scanCode & 0x7F) | ((scanCode & 0x100) ? 0x80 : 0));
}

// --- raw-input device list (GetRawInputDeviceList, GetRawInputDeviceInfo) ---

struct RawDevice {
  uint32_t kind = 0; // 0 mouse, 1 keyboard, 2 other
  char16_t name[96] = {};
  // The device information of a kind-2 device (RIDI_DEVICEINFO).
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};
// Devices written (at most `capacity`); the whole count when `out` is null.
uint32_t GetRawDeviceList(RawDevice* out, uint32_t capacity);

// --- pad-library providers (LoadLibrary, GetProcAddress) ---

// The nine entry points of the optional pad library. Libraries are never
// loaded from a search path: providers register in-process by name.
struct PadLibraryProvider {
  int32_t (*init)() = nullptr;
  int32_t (*open)(int32_t userId, int32_t type, int32_t index, void* parameters) = nullptr;
  int32_t (*close)(int32_t handle) = nullptr;
  int32_t (*readState)(int32_t handle, void* state) = nullptr;
  int32_t (*resetOrientation)(int32_t handle) = nullptr;
  int32_t (*setAngularVelocityDeadband)(int32_t handle, bool enable) = nullptr;
  int32_t (*setTiltCorrection)(int32_t handle, bool enable) = nullptr;
  int32_t (*setVibration)(int32_t handle, const uint8_t* motors) = nullptr;
  int32_t (*getControllerInformation)(int32_t handle, void* information) = nullptr;
};
using LibraryHandle = const void*;
// Replaces a provider of the same name; null removes it.
void RegisterPadLibraryProvider(const char* name, const PadLibraryProvider* provider);
// Null when no provider has the name ("not found").
LibraryHandle LoadPadLibrary(const char* name);
// The entry point by its exported name; null when the provider lacks it.
void* FindPadLibraryFunction(LibraryHandle library, const char* function);

// --- control ---

// Plugging and unplugging (controllers and slot pads) broadcasts the
// device-interface change to the windows registered for it, outside the
// hub's lock.
//
// Attaches or detaches the pad in a slot. An attached pad also shows as a
// controller (type 0x15, product MakeProductGuid(vendor, product)), a raw
// device whose name holds "IG_", and a "Win32_PNPEntity" instance.
void SetPadSlotConnected(uint32_t slot, bool connected);
void SetPadSlotState(uint32_t slot, const PadSlotState& state);

struct ControllerDesc {
  const char* name = "joy"; // the tape's name
  uint8_t type = kTypeGamepad;
  uint16_t vendorId = 0x1234;
  uint16_t productId = 0x0001;
  bool forceFeedback = false;
  uint8_t axisMask = 0x3F; // bit i: X, Y, Z, Rx, Ry, Rz
  uint8_t buttons = 12;    // at most 32
  bool hat = true;
  bool polled = false;
};
// Plugs a controller and answers its instance identity.
Guid PlugController(const ControllerDesc& desc);
// Unplugging makes every object of the device answer kErrUnplugged (while
// acquired: kErrInputLost first) and drops it from the enumerations.
bool UnplugController(const Guid& instance);
bool ReplugController(const Guid& instance);
// Axis values are raw in 0 to 65535; objects scale them into their range.
bool SetControllerAxis(const Guid& instance, uint32_t axis, int32_t raw);
bool SetControllerButton(const Guid& instance, uint32_t button, bool down);
// Hundredths of degrees, or 0xFFFFFFFF when centred.
bool SetControllerPov(const Guid& instance, uint32_t value);
// Guid of the controller named on a tape ("joy0", "pad1"); zero when none.
Guid FindController(const char* name);

void SetKeyDown(uint32_t virtualKey, bool down);
// Movement reaches every mouse object, each summing its own deltas until it
// reads them (clamped at the 32-bit limits); wheel steps are 120 units each.
void MoveMouse(int32_t dx, int32_t dy, int32_t wheelSteps);
void SetMouseButton(uint32_t button, bool down);
// Focus off hands the foreground to no window of the process: foreground
// objects lose their acquisition.
void SetFocus(bool focused);

// Errors injected into a device (by identity: a controller, the system
// keyboard or mouse): every read and acquire answers `result` until
// cleared with kOk. kFalse makes reads answer kFalse without data.
void InjectDeviceResult(const Guid& device, Result result);
// One step of a device object answers kErrFail while set (by identity: a
// controller, the system keyboard or mouse); the effect steps apply to the
// effects of that device. Cleared by the reset.
enum class DeviceStep : uint8_t {
  DataFormat,
  CooperativeLevel,
  Capabilities,
  EnumObjects,
  Property, // axis range, dead zone, axis mode
  Acquire,
  Poll,
  State,
  CreateEffect,
  SetParameters,
  Start,
  Stop,
};
void FailDeviceStep(const Guid& device, DeviceStep step, bool fail);

// The next input system creation fails.
void FailNextInputSystem(bool fail);
// Creating an object for the identity fails.
void FailDeviceCreation(const Guid& device, bool fail);

// Recorded device-object activity for tests.
struct EffectRecord {
  EffectDesc desc;
  uint32_t axes[8] = {};
  int32_t directions[8] = {};
  bool playing = false;
  uint32_t starts = 0;
  uint32_t stops = 0;
};
uint32_t EffectCount(const Guid& device);
bool GetEffect(const Guid& device, uint32_t index, EffectRecord* out);
uint32_t LiveDeviceObjectCount(); // input systems and device objects
uint32_t LiveEffectCount();

// Resets the hub: unplugs everything, clears the models, recordings,
// injections and the tape. Live objects must be released first.
void ResetPadHub();

} // namespace platform::pad
