// Implements the pad hub: the pad slots, the keyboard and mouse models, the
// controllers and the views that other stand-ins read (raw-input list,
// system-information instances), the pad-library provider registry and the
// control calls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/os/frame/FrameTick.h"
#include "platform/os/sysinfo/SystemInfo.h"
#include "platform/os/window/Window.h"
#include "platform/pad/HubState.h"
#include "platform/pad/PadTape.h"

namespace platform::pad {

namespace detail {

namespace {

// Pads in slots show as this vendor's product, as their class of pad does.
constexpr uint16_t kSlotVendor = 0x7A11;
constexpr uint16_t kSlotProduct = 0x0B01;

void AppendAscii(char16_t* out, size_t capacity, const std::string& text) {
  size_t n = 0;
  while (out[n])
    ++n;
  for (char c : text) {
    if (n + 1 >= capacity) break;
    out[n++] = static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  out[n] = 0;
}

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04X", value);
  return text;
}

// "VID_vvvv&PID_pppp", with "&IG_nn" for a pad in a slot.
std::string HardwareIds(const Controller& c) {
  std::string ids = "VID_" + Hex4(c.desc.vendorId) + "&PID_" + Hex4(c.desc.productId);
  if (c.slot >= 0) ids += "&IG_0" + std::to_string(c.slot);
  return ids;
}

void PnpSource(void*, os::WmiInstanceBuilder& out) {
  Hub& hub = GetHub();
  std::vector<std::string> ids;
  {
    std::lock_guard guard(hub.lock);
    for (const auto& c : hub.controllers)
      if (c->plugged) ids.push_back("HID\\" + HardwareIds(*c) + "\\7&2F3A&0&000" + std::to_string(ids.size()));
  }
  for (const std::string& id : ids) {
    std::u16string wide(id.begin(), id.end());
    out.AddString(u"DeviceID", wide.c_str());
    out.AddString(u"PNPClass", u"HIDClass");
    out.NextInstance();
  }
}

void TickHandler(void*) { RunTapeTick(); }

Guid SerialGuid(uint32_t base, uint32_t serial) {
  Guid g;
  g.data1 = base + serial;
  g.data2 = 0x7AD0;
  g.data3 = 0x11E0;
  const uint8_t tail[8] = {0x80, 0x01, 0x50, 0x41, 0x44, 0x48, 0x55, 0x42};
  std::memcpy(g.data4, tail, sizeof(tail));
  return g;
}

} // namespace

Hub& GetHub() {
  static Hub* const hub = [] {
    auto* h = new Hub();
    os::SubscribeFrameTick(&TickHandler, nullptr);
    os::RegisterWmiSource("Win32_PNPEntity", &PnpSource, nullptr);
    return h;
  }();
  return *hub;
}

Controller* FindControllerLocked(Hub& hub, const Guid& instance) {
  for (auto& c : hub.controllers)
    if (c->instance == instance) return c.get();
  return nullptr;
}

Controller* FindControllerByNameLocked(Hub& hub, const std::string& name) {
  for (auto& c : hub.controllers)
    if (c->name == name) return c.get();
  return nullptr;
}

void SyncSlotController(Hub& hub, uint32_t slot) {
  for (auto& c : hub.controllers) {
    if (c->slot != static_cast<int32_t>(slot)) continue;
    const PadSlotState& s = hub.slots[slot];
    c->axes[0] = s.thumbLX + 32768;
    c->axes[1] = 32767 - s.thumbLY; // device axes grow downwards
    c->axes[2] = 32767 + (s.leftTrigger - s.rightTrigger) * 128;
    c->axes[3] = s.thumbRX + 32768;
    c->axes[4] = 32767 - s.thumbRY;
    static constexpr uint16_t kOrder[] = {
        kPadA,    kPadB,     kPadX,         kPadY,         kPadLeftShoulder, kPadRightShoulder,
        kPadBack, kPadStart, kPadLeftThumb, kPadRightThumb};
    for (size_t i = 0; i < std::size(kOrder); ++i)
      c->buttons[i] = (s.buttons & kOrder[i]) != 0;
    const bool up = s.buttons & kPadUp, down = s.buttons & kPadDown, left = s.buttons & kPadLeft,
               right = s.buttons & kPadRight;
    int32_t angle = -1;
    if (up && right)
      angle = 4500;
    else if (right && down)
      angle = 13500;
    else if (down && left)
      angle = 22500;
    else if (left && up)
      angle = 31500;
    else if (up)
      angle = 0;
    else if (right)
      angle = 9000;
    else if (down)
      angle = 18000;
    else if (left)
      angle = 27000;
    c->pov = angle < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(angle);
  }
}

[[noreturn]] void ContractViolation(const char* what) {
  std::fprintf(stderr, "pad stand-in: contract broken: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

} // namespace detail

using namespace detail;

// --- pad slots ---

uint32_t GetPadSlotState(uint32_t slot, PadSlotState* state) {
  if (slot >= kPadSlotCount || !state) return kPadSlotBadArguments;
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  if (!hub.slotConnected[slot]) return kPadSlotNotConnected;
  *state = hub.slots[slot];
  return kPadSlotSuccess;
}

uint32_t SetPadSlotVibration(uint32_t slot, uint16_t leftMotor, uint16_t rightMotor) {
  if (slot >= kPadSlotCount) return kPadSlotBadArguments;
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  if (!hub.slotConnected[slot]) return kPadSlotNotConnected;
  hub.motors[slot][0] = leftMotor;
  hub.motors[slot][1] = rightMotor;
  return kPadSlotSuccess;
}

bool GetPadSlotMotorSpeeds(uint32_t slot, uint16_t* leftMotor, uint16_t* rightMotor) {
  if (slot >= kPadSlotCount || !leftMotor || !rightMotor) return false;
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  *leftMotor = hub.motors[slot][0];
  *rightMotor = hub.motors[slot][1];
  return true;
}

// Broadcasts a device change when it leaves scope: declared before the hub's
// lock guard, it runs after the lock is released, since the window stand-in
// posts under its own lock.
class DeviceChangeBroadcast {
public:
  DeviceChangeBroadcast() = default;
  DeviceChangeBroadcast(const DeviceChangeBroadcast&) = delete;
  DeviceChangeBroadcast& operator=(const DeviceChangeBroadcast&) = delete;
  ~DeviceChangeBroadcast() {
    if (raised_) os::BroadcastDeviceInterfaceChange(arrival_);
  }
  void Raise(bool arrival) {
    raised_ = true;
    arrival_ = arrival;
  }

private:
  bool raised_ = false;
  bool arrival_ = false;
};

void SetPadSlotConnected(uint32_t slot, bool connected) {
  if (slot >= kPadSlotCount) ContractViolation("pad slot past 3");
  Hub& hub = GetHub();
  DeviceChangeBroadcast broadcast;
  std::lock_guard guard(hub.lock);
  if (hub.slotConnected[slot] == connected) return;
  broadcast.Raise(connected);
  hub.slotConnected[slot] = connected;
  const Guid instance = SerialGuid(0x50AD1000u, slot);
  if (connected) {
    hub.slots[slot] = PadSlotState();
    hub.motors[slot][0] = hub.motors[slot][1] = 0;
    Controller* c = FindControllerLocked(hub, instance);
    if (!c) {
      auto made = std::make_unique<Controller>();
      c = made.get();
      hub.controllers.push_back(std::move(made));
    }
    c->instance = instance;
    c->desc = ControllerDesc();
    c->desc.type = kTypeGamepad;
    c->desc.vendorId = kSlotVendor;
    c->desc.productId = kSlotProduct;
    c->desc.axisMask = 0x1F;
    c->desc.buttons = 10;
    c->desc.hat = true;
    c->name = "pad" + std::to_string(slot);
    c->desc.name = nullptr;
    c->product = MakeProductGuid(kSlotVendor, kSlotProduct);
    c->slot = static_cast<int32_t>(slot);
    c->plugged = true;
    c->effects.clear();
    // The newest device enumerates last.
    auto it = std::find_if(hub.controllers.begin(), hub.controllers.end(), [&](const auto& p) { return p.get() == c; });
    auto keep = std::move(*it);
    hub.controllers.erase(it);
    hub.controllers.push_back(std::move(keep));
    SyncSlotController(hub, slot);
  } else {
    if (Controller* c = FindControllerLocked(hub, instance)) c->plugged = false;
    UnpluggedLocked(hub, instance);
  }
}

void SetPadSlotState(uint32_t slot, const PadSlotState& state) {
  if (slot >= kPadSlotCount) ContractViolation("pad slot past 3");
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  const uint32_t packet = hub.slots[slot].packet + 1;
  hub.slots[slot] = state;
  hub.slots[slot].packet = packet;
  SyncSlotController(hub, slot);
}

// --- controllers ---

Guid PlugController(const ControllerDesc& desc) {
  Hub& hub = GetHub();
  DeviceChangeBroadcast broadcast;
  broadcast.Raise(true);
  std::lock_guard guard(hub.lock);
  auto c = std::make_unique<Controller>();
  c->instance = SerialGuid(0x50AD2000u, hub.nextSerial);
  c->desc = desc;
  c->desc.buttons = std::min<uint8_t>(desc.buttons, 32);
  c->name = desc.name ? desc.name : "";
  if (c->name == "joy") c->name += std::to_string(hub.nextSerial);
  c->desc.name = nullptr;
  c->product = MakeProductGuid(desc.vendorId, desc.productId);
  ++hub.nextSerial;
  const Guid instance = c->instance;
  hub.controllers.push_back(std::move(c));
  return instance;
}

bool UnplugController(const Guid& instance) {
  Hub& hub = GetHub();
  DeviceChangeBroadcast broadcast;
  std::lock_guard guard(hub.lock);
  Controller* c = FindControllerLocked(hub, instance);
  if (!c || !c->plugged) return false;
  broadcast.Raise(false);
  if (c->slot >= 0) hub.slotConnected[c->slot] = false;
  c->plugged = false;
  UnpluggedLocked(hub, instance);
  return true;
}

bool ReplugController(const Guid& instance) {
  Hub& hub = GetHub();
  DeviceChangeBroadcast broadcast;
  std::lock_guard guard(hub.lock);
  Controller* c = FindControllerLocked(hub, instance);
  if (!c || c->plugged) return false;
  broadcast.Raise(true);
  c->plugged = true;
  if (c->slot >= 0) {
    hub.slotConnected[c->slot] = true;
    hub.slots[c->slot] = PadSlotState();
    SyncSlotController(hub, static_cast<uint32_t>(c->slot));
  }
  return true;
}

bool SetControllerAxis(const Guid& instance, uint32_t axis, int32_t raw) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  Controller* c = FindControllerLocked(hub, instance);
  if (!c || axis >= 6) return false;
  c->axes[axis] = std::clamp(raw, 0, 65535);
  return true;
}

bool SetControllerButton(const Guid& instance, uint32_t button, bool down) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  Controller* c = FindControllerLocked(hub, instance);
  if (!c || button >= 32) return false;
  c->buttons[button] = down;
  return true;
}

bool SetControllerPov(const Guid& instance, uint32_t value) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  Controller* c = FindControllerLocked(hub, instance);
  if (!c || (value != 0xFFFFFFFFu && value >= 36000)) return false;
  c->pov = value;
  return true;
}

Guid FindController(const char* name) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  Controller* c = name ? FindControllerByNameLocked(hub, name) : nullptr;
  return c ? c->instance : Guid();
}

// --- keyboard, mouse, focus ---

namespace {
// Shift, control and alt without a side stand for their left keys when
// pressed and for either side when read.
constexpr uint32_t kGenericModifiers[3][3] = {{0x10, 0xA0, 0xA1}, {0x11, 0xA2, 0xA3}, {0x12, 0xA4, 0xA5}};
} // namespace

void SetKeyDown(uint32_t virtualKey, bool down) {
  if (virtualKey > 255) ContractViolation("virtual key past 255");
  for (const auto& m : kGenericModifiers)
    if (virtualKey == m[0]) virtualKey = m[1];
  Hub& hub = GetHub();
  KeyEventFilter filter = nullptr;
  void* context = nullptr;
  {
    std::lock_guard guard(hub.lock);
    filter = hub.keyFilter;
    context = hub.keyFilterContext;
  }
  if (filter != nullptr && filter(virtualKey, down, context)) return;
  std::lock_guard guard(hub.lock);
  if (down && !hub.keyDown[virtualKey]) hub.keyPressed[virtualKey] = true;
  if (!down && hub.systemKeyUps[virtualKey] != std::numeric_limits<uint32_t>::max()) ++hub.systemKeyUps[virtualKey];
  hub.keyDown[virtualKey] = down;
}

void SetKeyEventFilter(KeyEventFilter filter, void* context) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  hub.keyFilter = filter;
  hub.keyFilterContext = context;
}

uint32_t SystemKeyUpCount(uint32_t virtualKey) {
  if (virtualKey > 255) return 0;
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  return hub.systemKeyUps[virtualKey];
}

void HideImeUi() {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  hub.imeUiHidden = true;
}

bool IsImeUiHidden() {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  return hub.imeUiHidden;
}

int16_t GetAsyncKeyState(int32_t virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  auto read = [&](uint32_t key) {
    int16_t state = hub.keyDown[key] ? static_cast<int16_t>(0x8000) : 0;
    if (hub.keyPressed[key]) state = static_cast<int16_t>(state | 1);
    hub.keyPressed[key] = false;
    return state;
  };
  for (const auto& m : kGenericModifiers)
    if (static_cast<uint32_t>(virtualKey) == m[0]) return static_cast<int16_t>(read(m[1]) | read(m[2]));
  return read(static_cast<uint32_t>(virtualKey));
}

void MoveMouse(int32_t dx, int32_t dy, int32_t wheelSteps) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  const int64_t wheel = std::clamp<int64_t>(int64_t{wheelSteps} * 120, INT32_MIN, INT32_MAX);
  BroadcastMouseLocked(hub, dx, dy, static_cast<int32_t>(wheel));
}

void SetMouseButton(uint32_t button, bool down) {
  if (button >= 8) ContractViolation("mouse button past 7");
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  hub.mouseButtons[button] = down;
}

void SetFocus(bool focused) {
  Hub& hub = GetHub();
  os::WindowHandle restore = nullptr;
  {
    std::lock_guard guard(hub.lock);
    if (hub.focused == focused) return;
    hub.focused = focused;
    if (!focused) {
      hub.savedForeground = os::GetForegroundWindow();
      FocusChangedLocked(hub);
    } else {
      restore = hub.savedForeground;
      hub.savedForeground = nullptr;
    }
  }
  // The window stand-in posts focus messages; called without the hub lock.
  if (!focused)
    os::SetForegroundWindow(nullptr);
  else if (restore && os::IsWindow(restore))
    os::SetForegroundWindow(restore);
}

// --- injections and records ---

void InjectDeviceResult(const Guid& device, Result result) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  if (device == kGuidSysKeyboard)
    hub.keyboardInjected = result;
  else if (device == kGuidSysMouse)
    hub.mouseInjected = result;
  else if (Controller* c = FindControllerLocked(hub, device))
    c->injected = result;
}

bool detail::StepFailsLocked(const Hub& hub, const Guid& device, DeviceStep step) {
  for (const Hub::StepFailure& f : hub.stepFailures)
    if (f.device == device) return (f.steps >> static_cast<uint32_t>(step)) & 1u;
  return false;
}

void FailDeviceStep(const Guid& device, DeviceStep step, bool fail) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  const uint32_t bit = 1u << static_cast<uint32_t>(step);
  for (Hub::StepFailure& f : hub.stepFailures) {
    if (f.device == device) {
      f.steps = fail ? (f.steps | bit) : (f.steps & ~bit);
      return;
    }
  }
  if (fail) hub.stepFailures.push_back(Hub::StepFailure{device, bit});
}

void FailNextInputSystem(bool fail) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  hub.failNextSystem = fail;
}

void FailDeviceCreation(const Guid& device, bool fail) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  if (device == kGuidSysKeyboard)
    hub.keyboardFailCreation = fail;
  else if (device == kGuidSysMouse)
    hub.mouseFailCreation = fail;
  else if (Controller* c = FindControllerLocked(hub, device))
    c->failCreation = fail;
}

uint32_t EffectCount(const Guid& device) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  Controller* c = FindControllerLocked(hub, device);
  return c ? static_cast<uint32_t>(c->effects.size()) : 0;
}

bool GetEffect(const Guid& device, uint32_t index, EffectRecord* out) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  Controller* c = FindControllerLocked(hub, device);
  if (!c || !out || index >= c->effects.size()) return false;
  *out = c->effects[index];
  out->desc.axes = nullptr;
  out->desc.directions = nullptr;
  return true;
}

uint32_t LiveEffectCount() {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  return hub.liveEffects;
}

// --- raw-input list ---

uint32_t GetRawDeviceList(RawDevice* out, uint32_t capacity) {
  Hub& hub = GetHub();
  std::vector<RawDevice> all(2);
  all[0].kind = 0;
  AppendAscii(all[0].name, std::size(all[0].name), "\\\\?\\HID#VID_7A11&PID_0C01#6&1&0#{mouse}");
  all[1].kind = 1;
  AppendAscii(all[1].name, std::size(all[1].name), "\\\\?\\HID#VID_7A11&PID_0C02#6&1&0#{keyboard}");
  {
    std::lock_guard guard(hub.lock);
    for (const auto& c : hub.controllers) {
      if (!c->plugged) continue;
      RawDevice d;
      d.kind = 2;
      d.vendorId = c->desc.vendorId;
      d.productId = c->desc.productId;
      AppendAscii(d.name, std::size(d.name), "\\\\?\\HID#" + HardwareIds(*c) + "#7&2F3A&0&0000#{hid}");
      all.push_back(d);
    }
  }
  if (!out) return static_cast<uint32_t>(all.size());
  const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(all.size()));
  std::copy_n(all.begin(), n, out);
  return n;
}

// --- pad-library providers ---

namespace {

struct ProviderEntry {
  std::string name;
  PadLibraryProvider provider;
};

std::mutex& ProviderLock() {
  static std::mutex* const lock = new std::mutex();
  return *lock;
}

std::vector<std::unique_ptr<ProviderEntry>>& Providers() {
  static auto* const providers = new std::vector<std::unique_ptr<ProviderEntry>>();
  return *providers;
}

} // namespace

void RegisterPadLibraryProvider(const char* name, const PadLibraryProvider* provider) {
  if (!name) return;
  std::lock_guard guard(ProviderLock());
  auto& all = Providers();
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e->name == name; });
  if (!provider) {
    // Handles stay valid: entries are kept, emptied.
    if (it != all.end()) (*it)->provider = PadLibraryProvider();
    if (it != all.end()) (*it)->name.clear();
    return;
  }
  if (it != all.end()) {
    (*it)->provider = *provider;
    return;
  }
  all.push_back(std::make_unique<ProviderEntry>(ProviderEntry{name, *provider}));
}

LibraryHandle LoadPadLibrary(const char* name) {
  if (!name || !*name) return nullptr;
  std::lock_guard guard(ProviderLock());
  for (const auto& e : Providers())
    if (e->name == name) return e.get();
  return nullptr;
}

void* FindPadLibraryFunction(LibraryHandle library, const char* function) {
  if (!library || !function) return nullptr;
  std::lock_guard guard(ProviderLock());
  const auto* e = static_cast<const ProviderEntry*>(library);
  const PadLibraryProvider& p = e->provider;
  const struct {
    const char* name;
    void* pointer;
  } table[] = {
      {"scePadInit", reinterpret_cast<void*>(p.init)},
      {"scePadOpen", reinterpret_cast<void*>(p.open)},
      {"scePadClose", reinterpret_cast<void*>(p.close)},
      {"scePadReadState", reinterpret_cast<void*>(p.readState)},
      {"scePadResetOrientation", reinterpret_cast<void*>(p.resetOrientation)},
      {"scePadSetAngularVelocityDeadbandState", reinterpret_cast<void*>(p.setAngularVelocityDeadband)},
      {"scePadSetTiltCorrectionState", reinterpret_cast<void*>(p.setTiltCorrection)},
      {"scePadSetVibration", reinterpret_cast<void*>(p.setVibration)},
      {"scePadGetControllerInformation", reinterpret_cast<void*>(p.getControllerInformation)},
  };
  for (const auto& entry : table)
    if (std::strcmp(entry.name, function) == 0) return entry.pointer;
  return nullptr;
}

// --- reset ---

void ResetPadHub() {
  ResetTape();
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  ForgetObjectsLocked(hub);
  hub.stepFailures.clear();
  for (uint32_t i = 0; i < kPadSlotCount; ++i) {
    hub.slotConnected[i] = false;
    hub.slots[i] = PadSlotState();
    hub.motors[i][0] = hub.motors[i][1] = 0;
  }
  hub.controllers.clear();
  hub.nextSerial = 0;
  std::fill(std::begin(hub.keyDown), std::end(hub.keyDown), false);
  std::fill(std::begin(hub.keyPressed), std::end(hub.keyPressed), false);
  std::fill(std::begin(hub.systemKeyUps), std::end(hub.systemKeyUps), 0u);
  hub.imeUiHidden = false;
  std::fill(std::begin(hub.mouseButtons), std::end(hub.mouseButtons), false);
  hub.keyboardInjected = hub.mouseInjected = kOk;
  hub.keyboardFailCreation = hub.mouseFailCreation = false;
  hub.focused = true;
  hub.savedForeground = nullptr;
  hub.failNextSystem = false;
}

} // namespace platform::pad
