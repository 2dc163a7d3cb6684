// Implements the input manager: its singletons, construction and teardown,
// identity claims, device creation, controller identification and the
// optional pad library.
#include "engine/input/KSUserInputManagerImpl.h"

#include <new>

#include "engine/input/PnpDeviceId.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/user/KSRegistry.h"
#include "engine/runtime/user/KSUserPreferenceService.h"
#include "platform/os/sysinfo/SystemInfo.h"
#include "platform/os/window/Window.h"

namespace KSUID {

namespace {

constexpr Guid MakeTag(uint32_t d1, uint8_t last) {
  Guid g;
  g.data1 = d1;
  g.data2 = 0x4B53;
  g.data3 = 0x5549;
  g.data4[0] = 0x8A;
  g.data4[7] = last;
  return g;
}

template <class T, class... Args> T* NewOn(KSKR::KSAllocator* allocator, Args&&... args) {
  void* block = KSAllocateFrom(sizeof(T), 8, allocator);
  if (!block) return nullptr;
  try {
    return new (block) T(std::forward<Args>(args)...);
  } catch (...) {
    KSFreeTo(block, 8, allocator);
    throw;
  }
}

template <class T> void DeleteOn(T* object, KSKR::KSAllocator* allocator) {
  if (!object) return;
  object->~T();
  KSFreeTo(object, 8, allocator);
}

template <class Policy> struct Singleton {
  static inline std::atomic<KSUserInputManagerImpl<Policy>*> instance{nullptr};
  static inline bool destroyed = false;
  static inline KSUserInputDeviceMakers<Policy> makers;
  alignas(KSUserInputManagerImpl<Policy>) static inline unsigned char storage[sizeof(KSUserInputManagerImpl<Policy>)];

  static void Destroy() {
    if (KSUserInputManagerImpl<Policy>* m = instance.exchange(nullptr)) m->~KSUserInputManagerImpl<Policy>();
    destroyed = true;
  }
};

} // namespace

const Guid kXInputTags[4] = {MakeTag(0x58490000, 0), MakeTag(0x58490000, 1), MakeTag(0x58490000, 2),
                             MakeTag(0x58490000, 3)};
const Guid kPadLibraryTags[4] = {MakeTag(0x504C0000, 0), MakeTag(0x504C0000, 1), MakeTag(0x504C0000, 2),
                                 MakeTag(0x504C0000, 3)};

template <class Policy> KSUserInputManagerImplBase<Policy>::KSUserInputManagerImplBase() {
  allocator_ = KSGetRuntimeHeapAllocator();
  lock_.Initialize();
}

template <class Policy> KSUserInputManagerImpl<Policy>* KSUserInputManagerImpl<Policy>::GetInstance() {
  using S = Singleton<Policy>;
  if (KSUserInputManagerImpl* m = S::instance.load(std::memory_order_acquire)) return m;
  KSKR::KSScopedLock creation(*KSGetSingletonCreationMutex());
  KSUserInputManagerImpl* m = S::instance.load(std::memory_order_relaxed);
  if (!m) {
    if (S::destroyed) {
      creation.Unlock();
      KS_PANIC("Core/Util/SingletonLifetimePolicies", 65, "Dead Reference Detected.");
    }
    m = new (S::storage) KSUserInputManagerImpl();
    S::instance.store(m, std::memory_order_release);
    KSSY::KSRuntime::GetInstance()->AddExitFunction(&S::Destroy, KSSY::KS_EXIT_KIND_SECOND);
  }
  return m;
}

template <class Policy> void KSUserInputManagerImpl<Policy>::SetDeviceMakers(const KSUserInputDeviceMakers<Policy>& m) {
  Singleton<Policy>::makers = m;
}

KSUserInputManagerImpl<KSKR::KSMultiThreadingPolicy>* GetInputManager() {
  return KSUserInputManagerImpl<KSKR::KSMultiThreadingPolicy>::GetInstance();
}

template <class Policy>
KSUserInputManagerImpl<Policy>::KSUserInputManagerImpl()
    : attached_(this->allocator_), claims_(this->allocator_), devices_(this->allocator_), standby_(this->allocator_),
      padHandles_(this->allocator_) {
  if (platform::pad::Failed(platform::pad::CreateInputSystem(&directInput_)) || !directInput_)
    KS_PANIC("KSUserInputManagerImpl_win32", 0, "Failed to initialize DirectInput");
  int32_t com = platform::os::ComInitialize(platform::os::ComMode::Apartment);
  if (com == platform::os::kComChangedMode) com = platform::os::ComInitialize(platform::os::ComMode::Multithreaded);
  comInitialized_ = com == platform::os::kComOk || com == platform::os::kComFalse;
  padHandles_.assign(4, 0);
}

template <class Policy> KSUserInputManagerImpl<Policy>::~KSUserInputManagerImpl() {
  Lock();
  if (padClose_)
    for (int32_t handle : padHandles_)
      padClose_(handle);
  if (comInitialized_) platform::os::ComUninitialize();
  if (directInput_) directInput_->Release();
  directInput_ = nullptr;
  Unlock();
}

// --- identities ---

template <class Policy>
bool KSUserInputManagerImpl<Policy>::IsClaimed(const KSUT::KSVector<Claim>& claims, const Guid& identity) {
  for (const Claim& c : claims)
    if (c.identity == identity) return true;
  return false;
}

template <class Policy> Guid KSUserInputManagerImpl<Policy>::GetDeviceGuid(int32_t deviceId) {
  if (deviceId == kDeviceKeyboard) return platform::pad::kGuidSysKeyboard;
  if (deviceId == kDeviceMouse) return platform::pad::kGuidSysMouse;
  if (deviceId < kDeviceFirstPad || deviceId > kDeviceLastPad) return Guid();
  int32_t n = deviceId - kDeviceFirstPad;
  for (const Claim& c : claims_) {
    if (c.deviceId == deviceId) return c.identity;
    if (c.deviceId < deviceId) --n;
  }
  for (const Guid& identity : attached_) {
    if (IsClaimed(claims_, identity)) continue;
    if (n <= 0) {
      claims_.push_back(Claim{deviceId, identity});
      return identity;
    }
    --n;
  }
  return Guid();
}

template <class Policy> void KSUserInputManagerImpl<Policy>::ReleaseDeviceGuid(const Guid& identity) {
  if (identity.IsZero() || identity == platform::pad::kGuidSysKeyboard || identity == platform::pad::kGuidSysMouse)
    return;
  for (auto it = claims_.begin(); it != claims_.end(); ++it) {
    if (it->identity == identity) {
      claims_.erase(it);
      return;
    }
  }
}

template <class Policy>
platform::pad::InputDevice* KSUserInputManagerImpl<Policy>::CreateDirectInputDevice(const Guid& identity) {
  if (identity.IsZero() || !directInput_) return nullptr;
  platform::pad::InputDevice* device = nullptr;
  if (platform::pad::Failed(directInput_->CreateDevice(identity, &device))) return nullptr;
  return device;
}

// --- devices ---

template <class Policy>
typename KSUserInputManagerImpl<Policy>::Device*
KSUserInputManagerImpl<Policy>::MakeFromDirectInput(int32_t deviceId, const Guid& identity) {
  platform::pad::InputDevice* di = CreateDirectInputDevice(identity);
  if (!di) return nullptr;
  platform::pad::DeviceCaps caps;
  const uint8_t b = platform::pad::Failed(di->GetCapabilities(&caps)) ? 0 : static_cast<uint8_t>(caps.type & 0xFF);
  const KSUserInputDeviceMakers<Policy>& makers = Singleton<Policy>::makers;
  Device* device = nullptr;
  if ((b & 0x15) == 0x15 || (b & 0x14) == 0x14 || (b & 0x18) == 0x18) {
    if (makers.pad) device = makers.pad(this, this->allocator_, deviceId, identity, di, window_);
  } else if ((b & 0x13) == 0x13) {
    if (makers.keyboard) device = makers.keyboard(this, this->allocator_, deviceId, di, window_);
  } else if ((b & 0x12) == 0x12) {
    if (makers.mouse) device = makers.mouse(this, this->allocator_, deviceId, di, window_);
  }
  // A device object that went into no device is not kept.
  if (!device) di->Release();
  return device;
}

template <class Policy>
typename KSUserInputManagerImpl<Policy>::Device* KSUserInputManagerImpl<Policy>::MakeById(int32_t deviceId) {
  const KSUserInputDeviceMakers<Policy>& makers = Singleton<Policy>::makers;
  if (deviceId == kDeviceKeyboard)
    return makers.keyboard ? makers.keyboard(this, this->allocator_, deviceId, nullptr, window_) : nullptr;
  if (deviceId == kDeviceMouse)
    return makers.mouse ? makers.mouse(this, this->allocator_, deviceId, nullptr, window_) : nullptr;
  if (deviceId >= kDeviceFirstPad && deviceId <= kDeviceLastPad)
    return makers.pad ? makers.pad(this, this->allocator_, deviceId, Guid(), nullptr, window_) : nullptr;
  if (deviceId == kDeviceVirtualMulti) return NewOn<VirtualMultiDevice<Policy>>(this->allocator_, this->allocator_);
  return nullptr;
}

template <class Policy>
typename KSUserInputManagerImpl<Policy>::Device* KSUserInputManagerImpl<Policy>::CreateDevice(int32_t deviceId) {
  const Guid identity = GetDeviceGuid(deviceId);
  Device* device = identity.IsZero() ? nullptr : MakeFromDirectInput(deviceId, identity);
  if (!device) device = MakeById(deviceId);
  if (device) devices_.push_back(device);
  return device;
}

template <class Policy>
typename KSUserInputManagerImpl<Policy>::Device*
KSUserInputManagerImpl<Policy>::CreateDeviceForUser(KSUP::KSUserID user, int32_t deviceKind) {
  KSUP::KSRegistry* registry = KSUP::KSUserPreferenceService::GetInstance()->GetRegistry(user);
  if (!registry) return nullptr;
  int32_t index = 0;
  uint64_t size = sizeof(index);
  if (!registry->GetValue(KSTX::KSString("User.UserIndex"), 1, &index, &size)) return nullptr;
  switch (deviceKind) {
  case 0:
    // A user without one of the four pad slots has no pad: its index must
    // not reach another device's id.
    if (index < 0 || index > kDeviceLastPad - kDeviceFirstPad) return nullptr;
    return CreateDevice(kDeviceFirstPad + index);
  case 1:
    return CreateDevice(kDeviceKeyboard);
  case 2:
    return CreateDevice(kDeviceMouse);
  default:
    return nullptr;
  }
}

template <class Policy> void KSUserInputManagerImpl<Policy>::DestroyDevice(Device* device) {
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if (*it == device) {
      devices_.erase(it);
      break;
    }
  }
  if (!device || device == &standby_) return;
  device->~Device();
  KSFreeTo(device, 8, this->allocator_);
}

// --- controller identification ---

template <class Policy> void KSUserInputManagerImpl<Policy>::ScanXInputPads() {
  attached_.clear();
  for (uint32_t i = 0; i < 4; ++i) {
    platform::pad::PadSlotState state;
    if (platform::pad::GetPadSlotState(i, &state) == platform::pad::kPadSlotSuccess)
      attached_.push_back(kXInputTags[i]);
  }
}

template <class Policy> void KSUserInputManagerImpl<Policy>::ScanPadLibraryPads() {
  attached_.clear();
  if (!padLibrary_) return;
  for (size_t i = 0; i < 4; ++i) {
    uint8_t information[kPadInformationSize] = {};
    if (padInformation_(padHandles_[i], information) == 0 && information[kPadInformationConnectedOffset] != 0)
      attached_.push_back(kPadLibraryTags[i]);
  }
}

template <class Policy> int32_t KSUserInputManagerImpl<Policy>::GetXInputIndex(const Guid& identity) const {
  for (int32_t i = 3; i >= 0; --i)
    if (kXInputTags[i] == identity) return i;
  return -1;
}

template <class Policy> int32_t KSUserInputManagerImpl<Policy>::GetPadLibraryHandle(const Guid& identity) const {
  for (int32_t i = 3; i >= 0; --i)
    if (kPadLibraryTags[i] == identity) return padHandles_[static_cast<size_t>(i)];
  return -1;
}

template <class Policy> void KSUserInputManagerImpl<Policy>::LoadPadLibrary() {
  if (padLibrary_) return;
  platform::pad::LibraryHandle library = platform::pad::LoadPadLibrary(kPadLibraryName);
  if (!library) return;
  auto find = [&](const char* name) { return platform::pad::FindPadLibraryFunction(library, name); };
  padInit_ = reinterpret_cast<PadInitFunction>(find("scePadInit"));
  padOpen_ = reinterpret_cast<PadOpenFunction>(find("scePadOpen"));
  padClose_ = reinterpret_cast<PadCloseFunction>(find("scePadClose"));
  padReadState_ = reinterpret_cast<PadReadStateFunction>(find("scePadReadState"));
  padResetOrientation_ = reinterpret_cast<PadResetOrientationFunction>(find("scePadResetOrientation"));
  padDeadband_ = reinterpret_cast<PadFlagFunction>(find("scePadSetAngularVelocityDeadbandState"));
  padTilt_ = reinterpret_cast<PadFlagFunction>(find("scePadSetTiltCorrectionState"));
  padVibration_ = reinterpret_cast<PadVibrationFunction>(find("scePadSetVibration"));
  padInformation_ = reinterpret_cast<PadInformationFunction>(find("scePadGetControllerInformation"));
  const bool complete = padInit_ && padOpen_ && padClose_ && padReadState_ && padResetOrientation_ && padDeadband_ &&
                        padTilt_ && padVibration_ && padInformation_;
  padLibrary_ = complete ? library : nullptr;
}

template <class Policy>
bool KSUserInputManagerImpl<Policy>::OnDirectInputDeviceFound(const platform::pad::DeviceInstance& device,
                                                              void* manager) {
  auto* self = static_cast<KSUserInputManagerImpl*>(manager);
  if (self->IsPadLibraryEnabled()) return true;
  if (self->IsXInputEnabled() && self->IsXInputController(static_cast<int32_t>(device.product.data1))) return true;
  if (device.instance == platform::pad::kGuidSysKeyboard || device.instance == platform::pad::kGuidSysMouse)
    return true;
  self->attached_.push_back(device.instance);
  return true;
}

template <class Policy> bool KSUserInputManagerImpl<Policy>::IsXInputController(int32_t productId) {
  namespace os = platform::os;
  if (!comInitialized_) return false;
  os::WmiLocator* locator = nullptr;
  os::WmiServices* services = nullptr;
  os::WmiEnumerator* list = nullptr;
  bool found = false;
  if (os::WmiCreateLocator(&locator) == os::kComOk &&
      os::WmiConnectServer(locator, u"ROOT\\CIMV2", &services) == os::kComOk &&
      os::WmiSetProxyBlanket(services) == os::kComOk &&
      os::WmiExecQuery(services, u"Win32_PNPEntity", &list) == os::kComOk) {
    while (!found) {
      os::WmiObject* batch[20] = {};
      uint32_t got = 0;
      const int32_t r = os::WmiNext(list, 10000, 20, batch, &got);
      if (r < 0 || got == 0) break;
      for (uint32_t i = 0; i < got; ++i) {
        os::WmiValue id;
        if (!found && os::WmiGet(batch[i], u"DeviceID", &id) == os::kComOk && id.kind == os::WmiValueKind::String) {
          bool ig = false;
          for (const char16_t* p = id.text; p[0] && p[1] && p[2]; ++p)
            if (p[0] == u'I' && p[1] == u'G' && p[2] == u'_') ig = true;
          if (ig && ProductIdOfDeviceId(id.text) == static_cast<uint32_t>(productId)) found = true;
        }
        os::WmiRelease(batch[i]);
      }
    }
  }
  os::WmiRelease(list);
  os::WmiRelease(services);
  os::WmiRelease(locator);
  return found;
}

// --- configuration ---

template <class Policy>
void KSUserInputManagerImpl<Policy>::Configure(platform::os::WindowHandle window, bool useXInput, bool usePadLibrary) {
  Lock();
  window_ = window;
  xinputEnabled_.store(useXInput);
  if (platform::os::GetActiveWindow() != window) applicationActive_.store(false);
  KSSY::KSPropertyTable* table = KSSY::KSRuntime::GetInstance()->GetPropertyTable();
  padForeground_.store(table->GetBool(u"Ext.UserInput.CooperativeLevel.SetForeGround.Pad", false));
  keyboardForeground_.store(table->GetBool(u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", false));
  mouseForeground_.store(table->GetBool(u"Ext.UserInput.CooperativeLevel.SetForeGround.Mouse", false));
  if (usePadLibrary != padLibraryEnabled_.load()) {
    if (usePadLibrary) {
      LoadPadLibrary();
      if (padLibrary_ && padInit_() == 0)
        for (int32_t i = 0; i < 4; ++i)
          padHandles_[static_cast<size_t>(i)] = padOpen_(i + 1, 0, 0, nullptr);
    }
    padLibraryEnabled_.store(usePadLibrary);
  }
  Unlock();
}

template <class Policy> void KSUserInputManagerImpl<Policy>::SetWindowsKeyAllowed(bool allowed) {
  Lock();
  windowsKeyAllowed_.store(allowed);
  for (Device* d : devices_)
    static_cast<KSUserInputDeviceImpl<Policy>*>(d)->RequestCooperativeLevelUpdate();
  Unlock();
}

template <class Policy> void KSUserInputManagerImpl<Policy>::SetApplicationActive(bool active) {
  Lock();
  applicationActive_.store(active);
  Unlock();
}

// --- mapping objects ---

template <class Policy> KSUserInputMapperImpl<Policy>* KSUserInputManagerImpl<Policy>::CreateMapper() {
  return NewOn<KSUserInputMapperImpl<Policy>>(this->allocator_, this->allocator_);
}

template <class Policy> KSUI::KSUserInputMapperSet<Policy>* KSUserInputManagerImpl<Policy>::CreateMapperSet() {
  return NewOn<KSUI::KSUserInputMapperSet<Policy>>(this->allocator_, this->allocator_);
}

template <class Policy> KSUserInputTraitsImpl<Policy>* KSUserInputManagerImpl<Policy>::CreateTraits() {
  return NewOn<KSUserInputTraitsImpl<Policy>>(this->allocator_, this->allocator_);
}

template <class Policy> void KSUserInputManagerImpl<Policy>::DestroyMapper(KSUI::KSUserInputMapper<Policy>* mapper) {
  DeleteOn(mapper, this->allocator_);
}

template <class Policy>
void KSUserInputManagerImpl<Policy>::DestroyMapperSet(KSUI::KSUserInputMapperSet<Policy>* mapperSet) {
  DeleteOn(mapperSet, this->allocator_);
}

template <class Policy> void KSUserInputManagerImpl<Policy>::DestroyTraits(KSUI::KSUserInputTraits<Policy>* traits) {
  DeleteOn(traits, this->allocator_);
}

template class KSUserInputManagerImplBase<KSKR::KSMultiThreadingPolicy>;
template class KSUserInputManagerImplBase<KSKR::KSSingleThreadingPolicy>;
template class KSUserInputManagerImpl<KSKR::KSMultiThreadingPolicy>;
template class KSUserInputManagerImpl<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
