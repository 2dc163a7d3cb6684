// Implements the device objects of the pad stand-in: the input system, one
// device object per opened device, and the recorded effects; with the
// contract checks a real input layer applies to their callers.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/os/window/Window.h"
#include "platform/pad/HubState.h"

namespace platform::pad {

namespace detail {

namespace {

enum class Kind : uint8_t { Keyboard, Mouse, Controller };

constexpr uint32_t kFormatSize[] = {kKeyboardStateSize, sizeof(MouseState), sizeof(JoystickState)};

const Guid* const kAxisGuids[6] = {&kGuidXAxis, &kGuidYAxis, &kGuidZAxis, &kGuidRxAxis, &kGuidRyAxis, &kGuidRzAxis};
const char16_t* const kAxisNames[6] = {u"X Axis", u"Y Axis", u"Z Axis", u"X Rotation", u"Y Rotation", u"Z Rotation"};

int32_t AddClamped(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

void CopyName(char16_t* out, size_t capacity, const char16_t* text) {
  size_t i = 0;
  for (; text[i] && i + 1 < capacity; ++i)
    out[i] = text[i];
  out[i] = 0;
}

// The stand-in's objects count their references under the hub's lock, so a
// test reading the hub's books never sees one half released.
uint32_t AddReference(uint32_t& refs) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  return ++refs;
}

// Drops one reference and answers how many are left. The last one takes the
// object off the hub's books (`offBooks`, under the lock); the caller then
// deletes it.
template <class OffBooks> uint32_t DropReference(uint32_t& refs, const char* overReleased, OffBooks offBooks) {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  if (refs == 0) ContractViolation(overReleased);
  const uint32_t left = --refs;
  if (left == 0) offBooks(hub);
  return left;
}

} // namespace

class Effect;

class DeviceObject final : public InputDevice {
public:
  DeviceObject(Kind kind, const Guid& identity) : kind_(kind), identity_(identity) {
    for (int i = 0; i < 6; ++i) {
      min_[i] = 0;
      max_[i] = 65535;
    }
  }

  Result GetCapabilities(DeviceCaps* caps) override {
    if (!caps) return kErrInvalidParam;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::Capabilities)) return kErrFail;
    DeviceCaps c;
    c.flags = kCapsAttached;
    switch (kind_) {
    case Kind::Keyboard:
      c.type = kTypeKeyboard;
      c.buttons = 128;
      break;
    case Kind::Mouse:
      c.type = kTypeMouse;
      c.axes = 3;
      c.buttons = 8;
      break;
    case Kind::Controller: {
      Controller* ctl = FindControllerLocked(hub, identity_);
      if (!ctl) return kErrUnplugged;
      c.type = ctl->desc.type;
      if (!ctl->plugged) c.flags = 0;
      if (ctl->desc.polled) c.flags |= kCapsPolledDataFormat;
      if (ctl->desc.forceFeedback) c.flags |= kCapsForceFeedback;
      for (int i = 0; i < 6; ++i)
        c.axes += (ctl->desc.axisMask >> i) & 1;
      c.buttons = ctl->desc.buttons;
      c.povs = ctl->desc.hat ? 1 : 0;
      break;
    }
    }
    *caps = c;
    return kOk;
  }

  Result GetDeviceInfo(DeviceInstance* info) override {
    if (!info) return kErrInvalidParam;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    *info = DeviceInstance();
    info->instance = identity_;
    info->product = identity_;
    if (kind_ == Kind::Keyboard) {
      info->type = kTypeKeyboard;
      CopyName(info->name, std::size(info->name), u"Keyboard");
    } else if (kind_ == Kind::Mouse) {
      info->type = kTypeMouse;
      CopyName(info->name, std::size(info->name), u"Mouse");
    } else if (Controller* ctl = FindControllerLocked(hub, identity_)) {
      info->product = ctl->product;
      info->type = ctl->desc.type;
      CopyName(info->name, std::size(info->name), u"Controller");
    }
    return kOk;
  }

  Result SetDataFormat(DataFormat format) override {
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::DataFormat)) return kErrFail;
    if (acquired_) return kErrAcquired;
    const bool fits = (kind_ == Kind::Keyboard && format == DataFormat::Keyboard) ||
                      (kind_ == Kind::Mouse && format == DataFormat::Mouse) ||
                      (kind_ == Kind::Controller && format == DataFormat::Joystick);
    if (!fits) return kErrInvalidParam;
    format_ = format;
    hasFormat_ = true;
    return kOk;
  }

  Result SetCooperativeLevel(os::WindowHandle window, uint32_t flags) override {
    const bool exclusive = flags & kCoopExclusive, shared = flags & kCoopNonExclusive;
    const bool fore = flags & kCoopForeground, back = flags & kCoopBackground;
    if (exclusive == shared || fore == back) return kErrInvalidParam;
    if ((exclusive || fore) && (!window || !os::IsWindow(window))) return kErrInvalidParam;
    // The Windows key can be disabled only for a shared foreground keyboard.
    if ((flags & kCoopNoWindowsKey) && (kind_ != Kind::Keyboard || exclusive)) return kErrInvalidParam;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::CooperativeLevel)) return kErrFail;
    if (acquired_) return kErrAcquired;
    coop_ = flags;
    window_ = window;
    return kOk;
  }

  Result Acquire() override {
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::Acquire)) return kErrFail;
    if (!hasFormat_) return kErrInvalidParam;
    if (const Result blocked = BlockedLocked(hub); blocked != kOk) return blocked;
    if ((coop_ & kCoopForeground) && !hub.focused) return kErrOtherAppHasPriority;
    if (acquired_) return kFalse;
    acquired_ = true;
    lostPending_ = false;
    dx_ = dy_ = dz_ = 0;
    return kOk;
  }

  Result Unacquire() override {
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (!acquired_) return kFalse;
    acquired_ = false;
    return kOk;
  }

  Result Poll() override {
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::Poll)) return kErrFail;
    if (lostPending_) return kErrInputLost;
    if (!acquired_) return kErrNotAcquired;
    if (const Result blocked = BlockedLocked(hub); blocked != kOk) return blocked;
    Controller* ctl = kind_ == Kind::Controller ? FindControllerLocked(hub, identity_) : nullptr;
    return ctl && ctl->desc.polled ? kOk : kFalse;
  }

  Result GetDeviceState(uint32_t size, void* state) override {
    if (!state) return kErrInvalidParam;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::State)) return kErrFail;
    if (lostPending_) {
      lostPending_ = false;
      return kErrInputLost;
    }
    if (!acquired_) return kErrNotAcquired;
    if (size != kFormatSize[static_cast<int>(format_)]) return kErrInvalidParam;
    if (const Result blocked = BlockedLocked(hub); blocked != kOk) {
      if (blocked == kErrInputLost) acquired_ = false;
      return blocked;
    }
    if (InjectedLocked(hub) == kFalse) return kFalse;
    switch (kind_) {
    case Kind::Keyboard:
      ReadKeyboardLocked(hub, static_cast<uint8_t*>(state));
      break;
    case Kind::Mouse:
      ReadMouseLocked(hub, static_cast<MouseState*>(state));
      break;
    case Kind::Controller:
      ReadControllerLocked(hub, static_cast<JoystickState*>(state));
      break;
    }
    return kOk;
  }

  Result SetAxisRange(uint32_t objectType, int32_t minimum, int32_t maximum) override {
    if (minimum >= maximum) return kErrInvalidParam;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::Property)) return kErrFail;
    if (acquired_) return kErrAcquired;
    if (kind_ != Kind::Controller) return kErrUnsupported;
    if (objectType == 0) {
      for (int i = 0; i < 6; ++i) {
        min_[i] = minimum;
        max_[i] = maximum;
      }
      return kOk;
    }
    const int axis = AxisOfLocked(hub, objectType);
    if (axis < 0) return kErrInvalidParam;
    min_[axis] = minimum;
    max_[axis] = maximum;
    return kOk;
  }

  Result GetAxisRange(uint32_t objectType, int32_t* minimum, int32_t* maximum) override {
    if (!minimum || !maximum) return kErrInvalidParam;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::Property)) return kErrFail;
    if (kind_ != Kind::Controller) return kErrUnsupported;
    const int axis = AxisOfLocked(hub, objectType);
    if (axis < 0) return kErrInvalidParam;
    *minimum = min_[axis];
    *maximum = max_[axis];
    return kOk;
  }

  Result SetAxisDeadZone(uint32_t objectType, uint32_t deadZone, uint32_t saturation) override {
    if (deadZone > 10000 || saturation > 10000) return kErrInvalidParam;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::Property)) return kErrFail;
    if (acquired_) return kErrAcquired;
    if (kind_ != Kind::Controller) return kErrUnsupported;
    const int axis = AxisOfLocked(hub, objectType);
    if (axis < 0) return kErrInvalidParam;
    Controller* ctl = FindControllerLocked(hub, identity_);
    ctl->deadZone[axis] = deadZone;
    ctl->saturation[axis] = saturation;
    return kOk;
  }

  Result SetRelativeAxisMode(bool) override {
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (StepFailsLocked(hub, identity_, DeviceStep::Property)) return kErrFail;
    if (acquired_) return kErrAcquired;
    return kind_ == Kind::Mouse ? kOk : kErrUnsupported;
  }

  Result EnumObjects(ObjectCallback callback, void* context, uint32_t typeMask) override {
    if (!callback) return kErrInvalidParam;
    std::vector<ObjectInstance> objects;
    {
      Hub& hub = GetHub();
      std::lock_guard guard(hub.lock);
      if (StepFailsLocked(hub, identity_, DeviceStep::EnumObjects)) return kErrFail;
      ListObjectsLocked(hub, objects);
    }
    for (const ObjectInstance& o : objects) {
      if (typeMask != kObjAll && (o.type & typeMask) == 0) continue;
      if (!callback(o, context)) break;
    }
    return kOk;
  }

  Result CreateEffect(const Guid& effect, const EffectDesc& desc, InputEffect** out) override;

  uint32_t AddRef() override { return AddReference(refs_); }

  uint32_t Release() override {
    const uint32_t left = DropReference(refs_, "device object released more often than referenced", [this](Hub& hub) {
      auto it = std::find(hub.objects.begin(), hub.objects.end(), this);
      if (it != hub.objects.end()) hub.objects.erase(it);
    });
    if (left == 0) delete this;
    return left;
  }

  // --- hub side, under the hub lock ---
  Kind kind() const { return kind_; }
  const Guid& identity() const { return identity_; }
  void AddMouse(int32_t dx, int32_t dy, int32_t dz) {
    if (!acquired_) return;
    dx_ = AddClamped(dx_, dx);
    dy_ = AddClamped(dy_, dy);
    dz_ = AddClamped(dz_, dz);
  }
  void LoseFocus() {
    if (acquired_ && (coop_ & kCoopForeground)) {
      acquired_ = false;
      lostPending_ = true;
    }
  }
  void Unplugged() {
    if (acquired_) {
      acquired_ = false;
      lostPending_ = true;
    }
  }

private:
  ~DeviceObject() override = default;

  Result InjectedLocked(Hub& hub) const {
    if (kind_ == Kind::Keyboard) return hub.keyboardInjected;
    if (kind_ == Kind::Mouse) return hub.mouseInjected;
    Controller* ctl = FindControllerLocked(hub, identity_);
    return ctl ? ctl->injected : kErrUnplugged;
  }

  // An unplugged device or an injected error; kOk otherwise.
  Result BlockedLocked(Hub& hub) const {
    if (kind_ == Kind::Controller) {
      Controller* ctl = FindControllerLocked(hub, identity_);
      if (!ctl || !ctl->plugged) return kErrUnplugged;
    }
    const Result injected = InjectedLocked(hub);
    return Failed(injected) ? injected : kOk;
  }

  int AxisOfLocked(Hub& hub, uint32_t objectType) const {
    Controller* ctl = FindControllerLocked(hub, identity_);
    if (!ctl || (objectType & kObjAbsoluteAxis) == 0) return -1;
    const uint32_t n = ObjInstance(objectType);
    return n < 6 && ((ctl->desc.axisMask >> n) & 1) ? static_cast<int>(n) : -1;
  }

  void ListObjectsLocked(Hub& hub, std::vector<ObjectInstance>& out) const {
    if (kind_ == Kind::Keyboard) {
      uint32_t count = 0;
      const KeyTableEntry* keys = GetKeyTable(&count);
      std::vector<ObjectInstance> keyObjects;
      for (uint32_t i = 0; i < count; ++i) {
        ObjectInstance o;
        o.typeGuid = kGuidKey;
        o.offset = KeyboardIndex(keys[i].scanCode);
        o.type = kObjPushButton | MakeObjInstance(o.offset);
        keyObjects.push_back(o);
      }
      std::sort(keyObjects.begin(), keyObjects.end(),
                [](const ObjectInstance& a, const ObjectInstance& b) { return a.offset < b.offset; });
      out.insert(out.end(), keyObjects.begin(), keyObjects.end());
      return;
    }
    if (kind_ == Kind::Mouse) {
      for (uint32_t i = 0; i < 3; ++i) {
        ObjectInstance o;
        o.typeGuid = *kAxisGuids[i];
        o.offset = i * 4;
        o.type = kObjRelativeAxis | MakeObjInstance(i);
        CopyName(o.name, std::size(o.name), kAxisNames[i]);
        out.push_back(o);
      }
      for (uint32_t i = 0; i < 8; ++i) {
        ObjectInstance o;
        o.typeGuid = kGuidButton;
        o.offset = 12 + i;
        o.type = kObjPushButton | MakeObjInstance(i);
        out.push_back(o);
      }
      return;
    }
    Controller* ctl = FindControllerLocked(hub, identity_);
    if (!ctl) return;
    for (uint32_t i = 0; i < 6; ++i) {
      if (!((ctl->desc.axisMask >> i) & 1)) continue;
      ObjectInstance o;
      o.typeGuid = *kAxisGuids[i];
      o.offset = i * 4;
      // The two stick axes carry the motors of a force-feedback controller.
      o.type = kObjAbsoluteAxis | MakeObjInstance(i) | (ctl->desc.forceFeedback && i < 2 ? kObjActuator : 0);
      CopyName(o.name, std::size(o.name), kAxisNames[i]);
      out.push_back(o);
    }
    if (ctl->desc.hat) {
      ObjectInstance o;
      o.typeGuid = kGuidPov;
      o.offset = 32;
      o.type = kObjPov | MakeObjInstance(0);
      out.push_back(o);
    }
    for (uint32_t i = 0; i < ctl->desc.buttons; ++i) {
      ObjectInstance o;
      o.typeGuid = kGuidButton;
      o.offset = 48 + i;
      o.type = kObjPushButton | MakeObjInstance(i);
      out.push_back(o);
    }
  }

  void ReadKeyboardLocked(Hub& hub, uint8_t* keys) const {
    std::memset(keys, 0, kKeyboardStateSize);
    uint32_t count = 0;
    const KeyTableEntry* table = GetKeyTable(&count);
    for (uint32_t i = 0; i < count; ++i)
      if (hub.keyDown[table[i].virtualKey]) keys[KeyboardIndex(table[i].scanCode)] = 0x80;
  }

  void ReadMouseLocked(Hub& hub, MouseState* state) {
    *state = MouseState();
    state->x = dx_;
    state->y = dy_;
    state->z = dz_;
    dx_ = dy_ = dz_ = 0;
    for (int i = 0; i < 8; ++i)
      state->buttons[i] = hub.mouseButtons[i] ? 0x80 : 0;
  }

  void ReadControllerLocked(Hub& hub, JoystickState* state) const {
    *state = JoystickState();
    Controller* ctl = FindControllerLocked(hub, identity_);
    int32_t* axes[6] = {&state->x, &state->y, &state->z, &state->rx, &state->ry, &state->rz};
    for (int i = 0; i < 6; ++i) {
      if (!((ctl->desc.axisMask >> i) & 1)) continue;
      const int64_t span = int64_t{max_[i]} - min_[i];
      *axes[i] = static_cast<int32_t>(min_[i] + (int64_t{ctl->axes[i]} * span) / 65535);
    }
    if (ctl->desc.hat) state->pov[0] = ctl->pov;
    for (uint32_t i = 0; i < ctl->desc.buttons; ++i)
      state->buttons[i] = ctl->buttons[i] ? 0x80 : 0;
  }

  Kind kind_;
  Guid identity_;
  uint32_t refs_ = 1;
  bool hasFormat_ = false;
  DataFormat format_ = DataFormat::Keyboard;
  uint32_t coop_ = 0;
  os::WindowHandle window_ = nullptr;
  bool acquired_ = false;
  bool lostPending_ = false;
  int32_t min_[6];
  int32_t max_[6];

  int32_t dx_ = 0, dy_ = 0, dz_ = 0;
};

class Effect final : public InputEffect {
public:
  Effect(const Guid& device, uint32_t index) : device_(device), index_(index) {}

  Result SetParameters(const EffectDesc& desc, uint32_t flags) override {
    return With(DeviceStep::SetParameters, [&](EffectRecord& r) {
      if (flags & kEffectParamGain) r.desc.gain = desc.gain;
      return kOk;
    });
  }
  Result Start(uint32_t, uint32_t) override {
    return With(DeviceStep::Start, [](EffectRecord& r) {
      r.playing = true;
      ++r.starts;
      return kOk;
    });
  }
  Result Stop() override {
    return With(DeviceStep::Stop, [](EffectRecord& r) {
      r.playing = false;
      ++r.stops;
      return kOk;
    });
  }
  Result Unload() override {
    return With(std::nullopt, [](EffectRecord& r) {
      r.playing = false;
      return kOk;
    });
  }
  uint32_t AddRef() override { return AddReference(refs_); }
  uint32_t Release() override {
    const uint32_t left =
        DropReference(refs_, "effect released more often than referenced", [](Hub& hub) { --hub.liveEffects; });
    if (left == 0) delete this;
    return left;
  }

private:
  ~Effect() override = default;

  template <class F> Result With(std::optional<DeviceStep> step, F&& f) {
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    if (step && StepFailsLocked(hub, device_, *step)) return kErrFail;
    Controller* ctl = FindControllerLocked(hub, device_);
    if (!ctl || !ctl->plugged) return kErrUnplugged;
    if (index_ >= ctl->effects.size()) return kErrNotInitialized;
    return f(ctl->effects[index_]);
  }

  Guid device_;
  uint32_t index_;
  uint32_t refs_ = 1;
};

Result DeviceObject::CreateEffect(const Guid& effect, const EffectDesc& desc, InputEffect** out) {
  if (!out) return kErrInvalidParam;
  *out = nullptr;
  if (!(effect == kGuidConstantForce) || desc.size != 80 || desc.axisCount == 0 || desc.axisCount > 8 || !desc.axes)
    return kErrInvalidParam;
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  if (StepFailsLocked(hub, identity_, DeviceStep::CreateEffect)) return kErrFail;
  Controller* ctl = kind_ == Kind::Controller ? FindControllerLocked(hub, identity_) : nullptr;
  if (!ctl || !ctl->desc.forceFeedback) return kErrUnsupported;
  if (!ctl->plugged) return kErrUnplugged;
  EffectRecord r;
  r.desc = desc;
  for (uint32_t i = 0; i < desc.axisCount; ++i) {
    r.axes[i] = desc.axes[i];
    r.directions[i] = desc.directions ? desc.directions[i] : 0;
  }
  r.desc.axes = nullptr;
  r.desc.directions = nullptr;
  ctl->effects.push_back(r);
  *out = new Effect(identity_, static_cast<uint32_t>(ctl->effects.size() - 1));
  ++hub.liveEffects;
  return kOk;
}

namespace {

class System final : public InputSystem {
public:
  Result EnumDevices(DeviceClass deviceClass, DeviceCallback callback, void* context, uint32_t flags) override {
    if (!callback) return kErrInvalidParam;
    const bool forceFeedbackOnly = (flags & kEnumForceFeedback) != 0;
    std::vector<DeviceInstance> found;
    {
      Hub& hub = GetHub();
      std::lock_guard guard(hub.lock);
      if (!forceFeedbackOnly && (deviceClass == DeviceClass::All || deviceClass == DeviceClass::Keyboard)) {
        DeviceInstance d;
        d.instance = d.product = kGuidSysKeyboard;
        d.type = kTypeKeyboard;
        CopyName(d.name, std::size(d.name), u"Keyboard");
        found.push_back(d);
      }
      if (!forceFeedbackOnly && (deviceClass == DeviceClass::All || deviceClass == DeviceClass::Pointer)) {
        DeviceInstance d;
        d.instance = d.product = kGuidSysMouse;
        d.type = kTypeMouse;
        CopyName(d.name, std::size(d.name), u"Mouse");
        found.push_back(d);
      }
      if (deviceClass == DeviceClass::All || deviceClass == DeviceClass::GameController) {
        for (const auto& c : hub.controllers) {
          if (!c->plugged || (forceFeedbackOnly && !c->desc.forceFeedback)) continue;
          DeviceInstance d;
          d.instance = c->instance;
          d.product = c->product;
          d.type = c->desc.type;
          CopyName(d.name, std::size(d.name), u"Controller");
          found.push_back(d);
        }
      }
    }
    for (const DeviceInstance& d : found)
      if (!callback(d, context)) break;
    return kOk;
  }

  Result GetDeviceStatus(const Guid& instance) override {
    if (instance == kGuidSysKeyboard || instance == kGuidSysMouse) return kOk;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    const Controller* c = FindControllerLocked(hub, instance);
    return c && c->plugged ? kOk : kFalse;
  }

  Result CreateDevice(const Guid& instance, InputDevice** out) override {
    if (!out) return kErrInvalidParam;
    *out = nullptr;
    Hub& hub = GetHub();
    std::lock_guard guard(hub.lock);
    Kind kind;
    if (instance == kGuidSysKeyboard) {
      if (hub.keyboardFailCreation) return kErrFail;
      kind = Kind::Keyboard;
    } else if (instance == kGuidSysMouse) {
      if (hub.mouseFailCreation) return kErrFail;
      kind = Kind::Mouse;
    } else {
      Controller* c = FindControllerLocked(hub, instance);
      if (!c || !c->plugged) return kErrDeviceNotRegistered;
      if (c->failCreation) return kErrFail;
      kind = Kind::Controller;
    }
    auto* object = new DeviceObject(kind, instance);
    hub.objects.push_back(object);
    *out = object;
    return kOk;
  }

  uint32_t AddRef() override { return AddReference(refs_); }

  uint32_t Release() override {
    const uint32_t left =
        DropReference(refs_, "input system released more often than referenced", [](Hub& hub) { --hub.liveSystems; });
    if (left == 0) delete this;
    return left;
  }

private:
  ~System() override = default;
  uint32_t refs_ = 1;
};

} // namespace

void BroadcastMouseLocked(Hub& hub, int32_t dx, int32_t dy, int32_t dz) {
  for (DeviceObject* o : hub.objects)
    if (o->kind() == Kind::Mouse) o->AddMouse(dx, dy, dz);
}

void FocusChangedLocked(Hub& hub) {
  for (DeviceObject* o : hub.objects)
    o->LoseFocus();
}

void UnpluggedLocked(Hub& hub, const Guid& instance) {
  for (DeviceObject* o : hub.objects)
    if (o->identity() == instance) o->Unplugged();
}

void ForgetObjectsLocked(Hub& hub) {
  if (!hub.objects.empty() || hub.liveSystems != 0 || hub.liveEffects != 0)
    ContractViolation("pad hub reset while device objects are alive");
}

} // namespace detail

using namespace detail;

Result CreateInputSystem(InputSystem** out) {
  if (!out) return kErrInvalidParam;
  *out = nullptr;
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  if (hub.failNextSystem) {
    hub.failNextSystem = false;
    return kErrFail;
  }
  *out = new System();
  ++hub.liveSystems;
  return kOk;
}

uint32_t LiveDeviceObjectCount() {
  Hub& hub = GetHub();
  std::lock_guard guard(hub.lock);
  return hub.liveSystems + static_cast<uint32_t>(hub.objects.size());
}

} // namespace platform::pad
