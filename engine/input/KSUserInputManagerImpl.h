#pragma once
// The engine's input manager: owns the input system and the process's
// component-model start-up, lists the attached controllers, hands their
// identities to pad device ids, creates and destroys devices by id, holds
// the flags every device consults and the optional pad library, and creates
// the mappers, mapper sets and traits the game configures. It does no
// per-frame work: devices are stepped by their owners.
//
// Threads: callers bracket every use as Lock, ClearDeviceList, operations,
// Unlock; only Configure, SetWindowsKeyAllowed, SetApplicationActive and the
// destructor take the lock themselves. Flag getters read without it.
#include <atomic>
#include <cstdint>

#include "engine/input/KSUserInputDevice.h"
#include "engine/input/KSUserInputMapper.h"
#include "engine/input/VirtualMultiDevice.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/user/KSUserId.h"
#include "platform/pad/Pad.h"

namespace KSUID {

using Guid = platform::pad::Guid;

// Device ids.
constexpr int32_t kDeviceKeyboard = 1;
constexpr int32_t kDeviceMouse = 2;
constexpr int32_t kDeviceFirstPad = 3;
constexpr int32_t kDeviceLastPad = 6;
constexpr int32_t kDeviceVirtualMulti = 7;

// The tag identities of XInput users and pad-library slots 0 to 3.
extern const Guid kXInputTags[4];
extern const Guid kPadLibraryTags[4];

constexpr const char* kPadLibraryName = "libScePad_x64.dll";

// The pad library's entry points, as its call sites use them.
using PadInitFunction = int32_t (*)();
using PadOpenFunction = int32_t (*)(int32_t userId, int32_t type, int32_t index, void* parameters);
using PadCloseFunction = int32_t (*)(int32_t handle);
using PadReadStateFunction = int32_t (*)(int32_t handle, void* state);
using PadResetOrientationFunction = int32_t (*)(int32_t handle);
using PadFlagFunction = int32_t (*)(int32_t handle, bool enable);
using PadVibrationFunction = int32_t (*)(int32_t handle, const uint8_t* motors);
using PadInformationFunction = int32_t (*)(int32_t handle, void* information);
constexpr uint32_t kPadInformationSize = 28;
constexpr uint32_t kPadInformationConnectedOffset = 12;

// How the manager makes the hardware devices. The device classes register
// their makers here; without one the manager makes no device of that kind.
// A maker allocates the device from the allocator (alignment 8) and takes
// the device object it is given (null: none); the device talks to the
// manager that made it.
template <class Policy> class KSUserInputManagerImpl;
template <class Policy> struct KSUserInputDeviceMakers {
  using Device = KSUI::KSUserInputDevice<Policy>;
  using Manager = KSUserInputManagerImpl<Policy>;
  Device* (*pad)(Manager* manager, KSKR::KSAllocator* allocator, int32_t deviceId, const Guid& identity,
                 platform::pad::InputDevice* device, platform::os::WindowHandle window) = nullptr;
  Device* (*keyboard)(Manager* manager, KSKR::KSAllocator* allocator, int32_t deviceId,
                      platform::pad::InputDevice* device, platform::os::WindowHandle window) = nullptr;
  Device* (*mouse)(Manager* manager, KSKR::KSAllocator* allocator, int32_t deviceId, platform::pad::InputDevice* device,
                   platform::os::WindowHandle window) = nullptr;
};

template <class Policy> class KSUserInputManagerImplBase {
public:
  virtual ~KSUserInputManagerImplBase() { lock_.Finalize(); }

protected:
  KSUserInputManagerImplBase();
  typename Policy::SyncObject lock_;
  KSKR::KSAllocator* allocator_;
};

template <class Policy> class KSUserInputManagerImpl : public KSUserInputManagerImplBase<Policy> {
public:
  using Device = KSUI::KSUserInputDevice<Policy>;

  // The process's manager of this policy, created on first use and
  // destroyed at runtime shutdown; asking after that stops the program.
  static KSUserInputManagerImpl* GetInstance();
  // Device makers for this policy (the device classes call it once).
  static void SetDeviceMakers(const KSUserInputDeviceMakers<Policy>& makers);

  // Built by GetInstance; tests may build their own.
  KSUserInputManagerImpl();
  ~KSUserInputManagerImpl() override;
  KSUserInputManagerImpl(const KSUserInputManagerImpl&) = delete;
  KSUserInputManagerImpl& operator=(const KSUserInputManagerImpl&) = delete;

  virtual void ClearDeviceList() { attached_.clear(); }
  virtual Device* CreateDeviceForUser(KSUP::KSUserID user, int32_t deviceKind);
  virtual Device* CreateDevice(int32_t deviceId);
  virtual void DestroyDevice(Device* device);

  void Lock() { this->lock_.Lock(KSKR::KS_INFINITE); }
  void Unlock() { this->lock_.Unlock(); }
  void LockAndClearDeviceList() {
    Lock();
    ClearDeviceList();
  }
  Guid GetDeviceGuid(int32_t deviceId);
  void ReleaseDeviceGuid(const Guid& identity);
  // Null for the zero identity or when the input system refuses.
  platform::pad::InputDevice* CreateDirectInputDevice(const Guid& identity);

  // --- controller identification ---
  void ScanXInputPads();
  void ScanPadLibraryPads();
  int32_t GetXInputIndex(const Guid& identity) const;
  int32_t GetPadLibraryHandle(const Guid& identity) const;
  void LoadPadLibrary();
  bool IsPadLibraryLoaded() const { return padLibrary_ != nullptr; }
  PadReadStateFunction GetPadReadStateFunction() const { return padReadState_; }
  PadResetOrientationFunction GetPadResetOrientationFunction() const { return padResetOrientation_; }
  PadFlagFunction GetPadAngularVelocityDeadbandFunction() const { return padDeadband_; }
  PadFlagFunction GetPadTiltCorrectionFunction() const { return padTilt_; }
  PadVibrationFunction GetPadVibrationFunction() const { return padVibration_; }
  PadInformationFunction GetPadControllerInformationFunction() const { return padInformation_; }
  // The enumeration callback: lists a controller unless a pad back end
  // other than DirectInput claims it. Always continues.
  static bool OnDirectInputDeviceFound(const platform::pad::DeviceInstance& device, void* manager);
  // Whether a product id (vendor low, product high) is an XInput controller,
  // asked of the system's device list.
  bool IsXInputController(int32_t productId);

  // --- configuration and flags ---
  void SetWindow(platform::os::WindowHandle window) { window_ = window; }
  platform::os::WindowHandle GetWindow() const { return window_; }
  void Configure(platform::os::WindowHandle window, bool useXInput, bool usePadLibrary);
  void SetWindowsKeyAllowed(bool allowed);
  void SetApplicationActive(bool active);
  bool IsXInputEnabled() const { return xinputEnabled_.load(std::memory_order_relaxed); }
  bool IsPadLibraryEnabled() const { return padLibraryEnabled_.load(std::memory_order_relaxed); }
  bool IsWindowsKeyAllowed() const { return windowsKeyAllowed_.load(std::memory_order_relaxed); }
  bool IsApplicationActive() const { return applicationActive_.load(std::memory_order_relaxed); }
  bool IsPadForeground() const { return padForeground_.load(std::memory_order_relaxed); }
  bool IsKeyboardForeground() const { return keyboardForeground_.load(std::memory_order_relaxed); }
  bool IsMouseForeground() const { return mouseForeground_.load(std::memory_order_relaxed); }
  bool IsComInitialized() const { return comInitialized_; }
  KSKR::KSAllocator* GetAllocator() const { return this->allocator_; }

  // --- mapping objects ---
  KSUserInputMapperImpl<Policy>* CreateMapper();
  KSUI::KSUserInputMapperSet<Policy>* CreateMapperSet();
  KSUserInputTraitsImpl<Policy>* CreateTraits();
  void DestroyMapper(KSUI::KSUserInputMapper<Policy>* mapper);
  void DestroyMapperSet(KSUI::KSUserInputMapperSet<Policy>* mapperSet);
  void DestroyTraits(KSUI::KSUserInputTraits<Policy>* traits);

  // For tests and the devices' connection code.
  const KSUT::KSVector<Guid>& GetAttached() const { return attached_; }
  void AddAttached(const Guid& identity) { attached_.push_back(identity); }
  int32_t GetDeviceCount() const { return static_cast<int32_t>(devices_.size()); }
  DummyDevice<Policy>* GetStandbyDevice() { return &standby_; }
  int32_t GetPadHandle(int32_t slot) const { return padHandles_[static_cast<size_t>(slot)]; }
  platform::pad::InputSystem* GetInputSystem() const { return directInput_; }

private:
  struct Claim {
    int32_t deviceId;
    Guid identity;
  };
  static bool IsClaimed(const KSUT::KSVector<Claim>& claims, const Guid& identity);
  Device* MakeFromDirectInput(int32_t deviceId, const Guid& identity);
  Device* MakeById(int32_t deviceId);

  platform::pad::InputSystem* directInput_ = nullptr;
  KSUT::KSVector<Guid> attached_;
  KSUT::KSVector<Claim> claims_;
  KSUT::KSVector<Device*> devices_;
  platform::os::WindowHandle window_ = nullptr;
  DummyDevice<Policy> standby_;
  bool comInitialized_ = false;
  std::atomic<bool> xinputEnabled_{false};
  std::atomic<bool> padLibraryEnabled_{false};
  std::atomic<bool> windowsKeyAllowed_{true};
  std::atomic<bool> applicationActive_{true};
  std::atomic<bool> padForeground_{false};
  std::atomic<bool> keyboardForeground_{false};
  std::atomic<bool> mouseForeground_{false};
  KSUT::KSVector<int32_t> padHandles_;
  platform::pad::LibraryHandle padLibrary_ = nullptr;
  PadInitFunction padInit_ = nullptr;
  PadOpenFunction padOpen_ = nullptr;
  PadCloseFunction padClose_ = nullptr;
  PadReadStateFunction padReadState_ = nullptr;
  PadResetOrientationFunction padResetOrientation_ = nullptr;
  PadFlagFunction padDeadband_ = nullptr;
  PadFlagFunction padTilt_ = nullptr;
  PadVibrationFunction padVibration_ = nullptr;
  PadInformationFunction padInformation_ = nullptr;
};

extern template class KSUserInputManagerImplBase<KSKR::KSMultiThreadingPolicy>;
extern template class KSUserInputManagerImplBase<KSKR::KSSingleThreadingPolicy>;
extern template class KSUserInputManagerImpl<KSKR::KSMultiThreadingPolicy>;
extern template class KSUserInputManagerImpl<KSKR::KSSingleThreadingPolicy>;

// The game's manager: the multi-threading one.
KSUserInputManagerImpl<KSKR::KSMultiThreadingPolicy>* GetInputManager();

} // namespace KSUID
