#pragma once
// Value types of the pad stand-in: device identities (GUIDs and their
// 38-character text), result codes, the pad-slot state, the device-object
// records (capabilities, instances, object descriptions, effect
// descriptions) and the three fixed state layouts a device object reads
// into.
#include <cstddef>
#include <cstdint>

namespace platform::pad {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  bool IsZero() const;
  friend bool operator==(const Guid& a, const Guid& b);
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": braces, upper-case hexadecimal.
constexpr size_t kGuidTextLength = 38;
// Writes the text and a terminating zero; `out` holds 39 units.
void GuidToText(const Guid& guid, char16_t* out);
void GuidToText(const Guid& guid, char* out);
// False (and `out` untouched) unless the text is exactly that form; either
// letter case is accepted.
bool GuidFromText(const char* text, Guid* out);

// Well-known identities: the system keyboard and mouse, the object types an
// enumeration reports, the constant-force effect.
extern const Guid kGuidSysKeyboard;
extern const Guid kGuidSysMouse;
extern const Guid kGuidXAxis;
extern const Guid kGuidYAxis;
extern const Guid kGuidZAxis;
extern const Guid kGuidRxAxis;
extern const Guid kGuidRyAxis;
extern const Guid kGuidRzAxis;
extern const Guid kGuidSlider;
extern const Guid kGuidButton;
extern const Guid kGuidKey;
extern const Guid kGuidPov;
extern const Guid kGuidConstantForce;

// The product identity of a controller: {PPPPVVVV-0000-0000-0000-504944564944}.
Guid MakeProductGuid(uint16_t vendorId, uint16_t productId);

// --- results of device objects ---

using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kFalse = 1;
constexpr Result kErrFail = static_cast<int32_t>(0x80004005u);
constexpr Result kErrInvalidParam = static_cast<int32_t>(0x80070057u);
constexpr Result kErrNotAcquired = static_cast<int32_t>(0x8007000Cu);
constexpr Result kErrInputLost = static_cast<int32_t>(0x8007001Eu);
constexpr Result kErrNotInitialized = static_cast<int32_t>(0x80070015u);
constexpr Result kErrAcquired = static_cast<int32_t>(0x800700AAu);
constexpr Result kErrOtherAppHasPriority = static_cast<int32_t>(0x80070005u);
constexpr Result kErrUnplugged = static_cast<int32_t>(0x80040209u);
constexpr Result kErrDeviceNotRegistered = static_cast<int32_t>(0x80040154u);
constexpr Result kErrUnsupported = static_cast<int32_t>(0x80004001u);
constexpr inline bool Failed(Result r) { return r < 0; }

// --- pad slots ---

constexpr uint32_t kPadSlotCount = 4;
constexpr uint32_t kPadSlotSuccess = 0;
constexpr uint32_t kPadSlotNotConnected = 1167;
constexpr uint32_t kPadSlotBadArguments = 160;

// Button bits of a pad slot.
constexpr uint16_t kPadUp = 0x0001, kPadDown = 0x0002, kPadLeft = 0x0004, kPadRight = 0x0008;
constexpr uint16_t kPadStart = 0x0010, kPadBack = 0x0020, kPadLeftThumb = 0x0040, kPadRightThumb = 0x0080;
constexpr uint16_t kPadLeftShoulder = 0x0100, kPadRightShoulder = 0x0200;
constexpr uint16_t kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000;

struct PadSlotState {
  uint32_t packet = 0; // changes whenever the state changes
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  int16_t thumbLX = 0;
  int16_t thumbLY = 0;
  int16_t thumbRX = 0;
  int16_t thumbRY = 0;
};

// --- device objects ---

// Device type bytes (low byte of the type word).
constexpr uint8_t kTypeMouse = 0x12;
constexpr uint8_t kTypeKeyboard = 0x13;
constexpr uint8_t kTypeJoystick = 0x14;
constexpr uint8_t kTypeGamepad = 0x15;
constexpr uint8_t kTypeSupplemental = 0x1C;

// Enumeration classes.
enum class DeviceClass : uint8_t { All, Pointer, Keyboard, GameController };
// Enumeration flags.
constexpr uint32_t kEnumAttachedOnly = 0x1;
constexpr uint32_t kEnumForceFeedback = 0x100;

struct DeviceInstance {
  Guid instance;
  Guid product;
  uint32_t type = 0;
  char16_t name[64] = {};
};

// Capability flags.
constexpr uint32_t kCapsAttached = 0x1;
constexpr uint32_t kCapsPolledDataFormat = 0x8;
constexpr uint32_t kCapsForceFeedback = 0x100;

struct DeviceCaps {
  uint32_t size = 44;
  uint32_t flags = 0;
  uint32_t type = 0;
  uint32_t axes = 0;
  uint32_t buttons = 0;
  uint32_t povs = 0;
  uint32_t ffSamplePeriod = 0;
  uint32_t ffMinTimeResolution = 0;
  uint32_t firmwareRevision = 0;
  uint32_t hardwareRevision = 0;
  uint32_t ffDriverVersion = 0;
};
static_assert(sizeof(DeviceCaps) == 44);

// Object type bits: kind, instance number (bits 8 to 23), actuator (bit 24).
constexpr uint32_t kObjRelativeAxis = 0x1;
constexpr uint32_t kObjAbsoluteAxis = 0x2;
constexpr uint32_t kObjAxis = 0x3;
constexpr uint32_t kObjPushButton = 0x4;
constexpr uint32_t kObjButton = 0xC;
constexpr uint32_t kObjPov = 0x10;
constexpr uint32_t kObjAll = 0;
constexpr uint32_t kObjActuator = 0x01000000;
constexpr uint32_t ObjInstance(uint32_t type) { return (type >> 8) & 0xFFFF; }
constexpr uint32_t MakeObjInstance(uint32_t n) { return (n & 0xFFFF) << 8; }

struct ObjectInstance {
  Guid typeGuid;
  uint32_t offset = 0; // into the data format's state
  uint32_t type = 0;
  uint32_t flags = 0;
  char16_t name[32] = {};
};

enum class DataFormat : uint8_t { Keyboard, Mouse, Joystick };

// Joystick state: six axes, two sliders, four hats, 32 buttons (80 bytes).
struct JoystickState {
  int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
  int32_t slider[2] = {};
  uint32_t pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t buttons[32] = {};
};
static_assert(sizeof(JoystickState) == 80);

// Mouse state: relative counts and eight buttons (20 bytes).
struct MouseState {
  int32_t x = 0, y = 0, z = 0;
  uint8_t buttons[8] = {};
};
static_assert(sizeof(MouseState) == 20);

constexpr uint32_t kKeyboardStateSize = 256;

// Cooperative levels.
constexpr uint32_t kCoopExclusive = 0x1;
constexpr uint32_t kCoopNonExclusive = 0x2;
constexpr uint32_t kCoopForeground = 0x4;
constexpr uint32_t kCoopBackground = 0x8;
constexpr uint32_t kCoopNoWindowsKey = 0x10;

// Effects. The stand-in records descriptions and play state; nothing moves.
constexpr uint32_t kEffectObjectIds = 0x1;
constexpr uint32_t kEffectCartesian = 0x10;
constexpr uint32_t kEffectParamGain = 0x4;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

struct EffectDesc {
  uint32_t size = 80;
  uint32_t flags = 0;
  uint32_t duration = 0;
  uint32_t samplePeriod = 0;
  uint32_t gain = 0;
  uint32_t triggerButton = 0xFFFFFFFFu;
  uint32_t triggerRepeatInterval = 0;
  uint32_t axisCount = 0;
  const uint32_t* axes = nullptr;
  const int32_t* directions = nullptr;
  int32_t magnitude = 0; // constant force
  uint32_t startDelay = 0;
};

} // namespace platform::pad
