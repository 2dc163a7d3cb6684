#pragma once
// The PC input manager: owns the mouse, the keyboard, four XInput pad slots
// and four DirectInput pad slots with their cast helpers, polls them once per
// frame in that order (the first keyboard or pad with input ends the frame's
// polling and becomes the current device; the mouse never ends it), opens
// DirectInput controllers as they are plugged in and closes them as they are
// pulled out, and follows the window focus and the overlay.
//
// Threads: everything runs on the main thread except AttachWindow and the two
// device-change handlers, which run on the window's thread. Those only
// publish the window and queue events; DrainDeviceEvents applies them on the
// main thread, each two platform frame ticks after the stand-in raised it, so
// a hot-plug lands in the same frame of every run.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/pad/BindingInfoMgr.h"
#include "game/pad/PcInputCast.h"
#include "game/pad/PcInputDevice.h"
#include "platform/os/window/WindowTypes.h"
#include "platform/pad/PadTypes.h"

namespace NS_PYRN {

// The overlay event of the Steam client.
constexpr int32_t kGameOverlayActivatedCallback = 331;
// A device-change event is applied this many frame ticks after it was raised.
constexpr uint64_t kDeviceEventDelayTicks = 2;
constexpr int32_t kDirectInputPadSlots = 4;
constexpr int32_t kXInputPadSlots = 4;
constexpr double kDirectInputPadDeadZone = 16383.0;

class QInputMgr {
public:
  QInputMgr() = default;
  virtual ~QInputMgr() = default;
  QInputMgr(const QInputMgr&) = delete;
  QInputMgr& operator=(const QInputMgr&) = delete;

  virtual void Initialize() = 0;
  virtual void Finalize() = 0;
  virtual void Update(void* context) = 0;
  virtual bool IsActive() const { return focusedBefore_; }
  virtual bool IsInputEnabled() const { return false; }
  virtual bool IsInputDeviceAvailable() const = 0;

  // Current device: the first of the kind in the list (unchanged without one).
  void SetCurrentKind(int32_t kind);
  int32_t GetCurrentDeviceKind() const { return currentKind_; }
  QInputDeviceBase* GetCurrentDevice() const { return current_; }
  void SetCastRange(int32_t first, int32_t last);
  bool WasKeyPressedOnCurrentDevice() const;

  int32_t GetDeviceCount() const { return static_cast<int32_t>(devices_.size()); }
  QInputDeviceBase* GetDevice(int32_t index) const { return devices_[static_cast<size_t>(index)].device.get(); }
  QMouseWindows* GetMouse() const { return mouse_; }

  // Mouse conveniences; false or nothing without a mouse.
  void SetCursorVisible(bool show);
  bool IsMouseKeyDown(int32_t code) const;
  bool IsLeftButtonDown() const { return IsMouseKeyDown(kMouseCodeBase); }
  bool IsRightButtonDown() const { return IsMouseKeyDown(kMouseCodeBase + 1); }

protected:
  struct Entry {
    std::unique_ptr<QInputDeviceBase> device;
    std::unique_ptr<QInputCastHelperBase> helper;
  };
  // Updates and casts every device in order; the first keyboard or pad that
  // saw input ends the loop unless every device is to be polled.
  void PollDevices(void* context, bool pollAll);

  std::vector<Entry> devices_;
  int32_t currentKind_ = 0;
  QInputDeviceBase* current_ = nullptr;
  bool focused_ = true;
  bool focusedBefore_ = true;
  QMouseWindows* mouse_ = nullptr;
};

class QInputMgrWindows : public QInputMgr {
public:
  using DeviceAddedHandler = std::function<void(const std::string& instanceGuid, const std::string& productGuid,
                                                const std::string& productName)>;
  using DeviceRemovedHandler = std::function<void(const std::string& instanceGuid)>;

  explicit QInputMgrWindows(bool pollAllDevices);
  ~QInputMgrWindows() override;

  void Initialize() override;
  void Finalize() override;
  bool IsInputEnabled() const override { return IsActive() && !overlayActive_; }
  bool IsInputDeviceAvailable() const override { return true; }

  // Window thread: publishes the window, registers it for HID device
  // notifications and queues one enumeration, so that a controller plugged
  // in before start is found.
  void AttachWindow(platform::os::WindowHandle window);
  void RegisterDeviceNotifications(platform::os::WindowHandle window) { AttachWindow(window); }
  // Window thread: queue an arrival or a removal; anything but a device-
  // interface arrival or removal is ignored.
  void OnDeviceArrival(uint64_t wparam, int64_t lparam);
  void OnDeviceRemoval(uint64_t wparam, int64_t lparam);
  // Main thread: applies the queued events that are due.
  void DrainDeviceEvents();
  size_t GetQueuedDeviceEventCount() const;

  void EnumerateDirectInputPads();
  void EnumerateGameControllers() { EnumerateDirectInputPads(); }
  // Whether the product (first GUID field: product << 16 | vendor) is served
  // by XInput: its raw HID device's name holds "IG_".
  static bool IsXInputDevice(const platform::pad::Guid& product);
  void RemoveDetachedDirectInputPads();
  void PollXInputConnections();
  bool IsCurrentDeviceListedModel() const;

  void OnGameOverlayActivated(bool active) { overlayActive_ = active; }
  bool IsOverlayActive() const { return overlayActive_; }
  bool AreDevicesChanged() const { return devicesChanged_; }
  platform::os::WindowHandle GetWindow() const { return window_.load(std::memory_order_acquire); }
  platform::pad::InputSystem* GetDirectInput() const { return directInput_; }
  QDirectInputPad* GetDirectInputPad(int32_t slot) const;
  QXInputPad* GetXInputPad(int32_t index) const;

  DeviceAddedHandler deviceAdded;
  DeviceRemovedHandler deviceRemoved;

protected:
  // The focus test, then the device loop while active.
  void UpdateDevices(void* context);
  void CreateDirectInput();
  void ReleaseDirectInput();
  void RegisterOverlayCallback();

  bool devicesChanged_ = false;

private:
  enum class DeviceEvent : uint8_t { Enumerate, Arrival, Removal };
  struct QueuedEvent {
    DeviceEvent kind;
    uint64_t dueTick;
  };
  void Queue(DeviceEvent kind, uint64_t dueTick);
  void Apply(DeviceEvent kind);
  static bool OnDirectInputDevice(const platform::pad::DeviceInstance& device, void* context);
  void OfferDirectInputDevice(const platform::pad::DeviceInstance& device);
  static void OnOverlayCallback(int32_t kind, const void* data, uint32_t size, void* context);

  std::atomic<platform::os::WindowHandle> window_{nullptr};
  bool overlayRegistered_ = false;
  bool overlayActive_ = false;
  bool pollAllDevices_;
  platform::pad::InputSystem* directInput_ = nullptr;
  mutable std::mutex eventLock_;
  std::vector<QueuedEvent> events_;
  std::vector<QueuedEvent> due_;
};

// The game's manager; also the device state the binding manager reads.
class QInputMgrWindowsVelmora : public QInputMgrWindows, public PcInputState {
public:
  // The binding manager must exist: the handlers add and remove its
  // DirectInput sets. Null leaves the handlers unbound.
  explicit QInputMgrWindowsVelmora(QBindingInfoMgr* bindings);
  ~QInputMgrWindowsVelmora() override;

  void Initialize() override;
  void Finalize() override;
  // Drains the device events, clears the action cells, syncs the XInput
  // binding set after a device change and polls the devices.
  void Update(void* context) override;
  bool IsActive() const override { return true; }

  // PcInputState.
  int32_t GetCurrentKind() const override { return GetCurrentDeviceKind(); }
  std::string GetCurrentPadInstanceGuid() const override;
  int32_t GetConnectedXInputPadCount() const override;
  void SetCurrentKind(int32_t kind) override { QInputMgr::SetCurrentKind(kind); }
  PcKeyState GetKeyState(int32_t deviceKind, int32_t code) const override;

private:
  QBindingInfoMgr* bindings_;
};

// The program's manager; null before the main window makes it.
extern QInputMgrWindowsVelmora* g_PcInputMgr;

// The main window's part: the PC input globals (key-binding file, binding
// manager), then the manager over them, initialised; anything made before
// is torn down first. The teardown runs the other way round.
void CreatePcInputManager();
void DestroyPcInputManager();

} // namespace NS_PYRN
